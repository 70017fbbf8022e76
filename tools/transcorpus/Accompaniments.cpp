#include "tools/transcorpus/Accompaniments.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/IniList.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "engine/transcribe/ChordStyle.h"

#include <algorithm>
#include <stdexcept>

namespace QV::corpus {

namespace {

const METER k44 = METER::FromGroups(4, 0, 0, 0, 4);

// A pitch as a note token's name (flat names).
std::string PitchName(int pitch) {
    static const char* const kNames[12] = {"C",  "Db", "D",  "Eb", "E",  "F",
                                           "Gb", "G",  "Ab", "A",  "Bb", "B"};
    return std::string(kNames[pitch % 12]) + std::to_string(pitch / 12 - 1);
}

// The pitch classes of a chord above its root, in order.
std::vector<int> Intervals(int triad, int extension) {
    CChordNameDisplayOptions options;
    const int t = triad * 132 + extension * 12;
    const int mask = ChordTemplateMask(t);
    std::vector<int> intervals;
    for (int i = 0; i < 12; ++i) {
        if ((mask & (1 << i)) != 0) {
            intervals.push_back(i);
        }
    }
    return intervals;
}

struct SChord {
    int root = 0;
    int triad = 0;
    int extension = 0;
    std::string text;
};

SChord ReadSymbol(const std::string& text) {
    SChord c;
    char root = ' ', rootAcc = ' ', bass = ' ', bassAcc = ' ';
    if (!ParseChordName(text, c.root, root, rootAcc, bass, bassAcc, c.triad, c.extension,
                        nullptr)) {
        throw std::runtime_error("not a chord symbol: " + text);
    }
    c.text = text;
    return c;
}

// The chord's tones from the root at or above the floor, one of each interval, as they are
// voiced: a ninth (a sharp ninth too) above the octave, so is a thirteenth's sixth; a
// suspended chord without its third, as it is written.
std::vector<int> Voicing(const SChord& c, int floor) {
    std::vector<int> pitches;
    int base = floor + ((c.root - floor) % 12 + 12) % 12;
    const bool bSuspended = c.extension == 8 || c.extension == 9;
    for (int i : Intervals(c.triad, c.extension)) {
        if (bSuspended && i == (c.triad == 1 ? 3 : 4)) {
            continue; // the fourth takes the third's place
        }
        const bool bNinth = (i == 2 && c.extension != 8 && c.extension != 9) ||
                            (i == 3 && c.extension == 7);
        const bool bThirteenth = i == 9 && c.extension == 10;
        pitches.push_back(base + i + (bNinth || bThirteenth ? 12 : 0));
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

std::string ChordToken(const std::vector<int>& pitches, const std::string& value) {
    std::string token;
    for (int p : pitches) {
        token += (token.empty() ? "" : "+") + PitchName(p);
    }
    return token + "/" + value;
}

// A melody of half notes on the chord's upper tones.
std::string HalfNoteMelody(const SChord& c) {
    const std::vector<int> tones = Voicing(c, 67);
    return PitchName(tones[tones.size() > 2 ? 2 : 0]) + "/2 " + PitchName(tones[1]) + "/2 |";
}

SAccompaniment Make(const std::string& name, const std::string& texture, int bpm, KEYSIG key,
                    const std::vector<std::string>& symbols) {
    std::string melody;
    std::string accompaniment;
    std::string bassLine; // the held bass under the arpeggios
    std::vector<SChord> chords;
    for (const std::string& s : symbols) {
        chords.push_back(ReadSymbol(s));
    }
    for (std::size_t i = 0; i < chords.size(); ++i) {
        const SChord& c = chords[i];
        const std::vector<int> mid = Voicing(c, 48);
        const int bass = 36 + c.root;
        if (texture == "block chords") {
            std::vector<int> block = mid;
            block.insert(block.begin(), bass);
            accompaniment += ChordToken(block, "2") + " " + ChordToken(block, "2") + " | ";
            const std::vector<int> top = Voicing(c, 67);
            melody += PitchName(top[0]) + "/4 " + PitchName(top[1]) + "/4 " +
                      PitchName(top[2 % top.size()]) + "/4 " + PitchName(top[1]) + "/4 | ";
        } else if (texture == "arpeggios") {
            // Eighths through the chord over its root held in the bass: each beat a lower
            // and an upper tone, the third and the highest tone first.
            std::vector<int> line;
            const std::size_t n = mid.size();
            for (std::size_t k = 0; line.size() < 8; ++k) {
                const std::size_t lower = 1 + k % (n > 2 ? n - 2 : 1);
                line.push_back(mid[std::min(lower, n - 1)]);
                line.push_back(mid[n - 1 - k % (n > 2 ? n - 2 : 1)]);
            }
            for (int p : line) {
                accompaniment += PitchName(p) + "/8 ";
            }
            accompaniment += "| ";
            bassLine += PitchName(bass) + "/1 | ";
            melody += HalfNoteMelody(c) + " ";
        } else {
            // A walking bass on the chord's tones: root, third, fifth, and the top tone (the
            // seventh in a chord of five tones or more, whose top tone the melody has); above
            // it a melody that starts each measure on two of the chord's tones, so that every
            // tone of the chord sounds in the measure.
            const std::vector<int> low = Voicing(c, 36);
            const std::size_t n = low.size();
            const int third = n > 1 ? low[1] : low[0];
            const int fifth = n > 2 ? low[2] : low[0];
            const int last = n >= 5 ? low[3] : low.back();
            accompaniment += PitchName(low[0]) + "/4 " + PitchName(third) + "/4 " +
                             PitchName(fifth) + "/4 " + PitchName(last) + "/4 | ";
            const std::vector<int> top = Voicing(c, 64);
            // A thirteenth's ninth sounds in the melody's second pair.
            const int second = n >= 6 ? top[n - 2] : top[2 % n];
            melody += ChordToken({top[1], top.back()}, "2") + " " +
                      ChordToken({second, top[0] + 12}, "2") + " | ";
        }
    }
    SAccompaniment a;
    a.texture = texture;
    std::vector<STrackText> tracks = {STrackText{"Melody", CLEF_TREBLE, {{0, melody}}},
                                      STrackText{"Accompaniment", CLEF_BASS, {{0, accompaniment}}}};
    if (!bassLine.empty()) {
        tracks.push_back(STrackText{"Bass", CLEF_BASS, {{0, bassLine}}});
    }
    a.piece = BuildPiece(name, "accompaniment", {{static_cast<int>(chords.size()), k44}},
                         {{0, bpm}}, {{0, key}}, tracks);
    for (std::size_t i = 0; i < chords.size(); ++i) {
        a.chords.push_back({static_cast<int>(i) * 1920, chords[i].root, chords[i].triad,
                            chords[i].extension, chords[i].text});
    }
    return a;
}

} // namespace

std::string ChordTruthText(const SAccompaniment& piece) {
    std::string text = "accompaniment " + piece.piece.name + " texture \"" + piece.texture + "\"\n";
    for (const SChordSymbol& c : piece.chords) {
        int measure = 0;
        int offset = 0;
        piece.piece.Locate(c.onset, measure, offset);
        text += "chord " + std::to_string(c.onset) + " " + std::to_string(measure) + ":" +
                std::to_string(offset) + " " + c.text + "\n";
    }
    return text;
}

std::string ChordTypeName(int triad, int extension) {
    std::string text;
    FormatChordName(text, 'C', ' ', ' ', ' ', triad, extension, CChordNameDisplayOptions());
    return text;
}

std::vector<SAccompaniment> AccompanimentPieces() {
    // Progressions over the chord types the built-in style names, in sharp and flat keys.
    struct Progression {
        const char* name;
        KEYSIG key;
        std::vector<std::string> symbols;
    };
    const std::vector<Progression> progressions = {
        {"pop-in-c", KEYSIG{0, ACC_NONE}, {"C", "Am", "F", "G", "C", "Em", "Dm", "G7"}},
        {"jazz-in-bb", KEYSIG{2, ACC_FLAT}, {"Bbmaj7", "Gm7", "Cm7", "F7", "Dm7", "G7", "Cm9", "F79"}},
        {"ballad-in-d", KEYSIG{2, ACC_SHARP}, {"D", "Bm", "G6", "A7sus4", "D", "F#m7", "Em7", "Asus4"}},
        {"colours-in-eb", KEYSIG{3, ACC_FLAT}, {"Ebmaj79", "Cm6", "Fm79", "Bb13", "Eb9", "Abmaj7", "Gm", "Bb7(#9)"}},
        {"minor-in-a", KEYSIG{0, ACC_NONE}, {"Am", "Bm7b5", "E7", "Am", "Dm6", "G#dim", "Am9", "E"}},
        {"passing-in-g", KEYSIG{1, ACC_SHARP}, {"G", "Gaug", "C6", "C#dim7", "G", "E7", "A9", "D7"}},
    };
    const std::vector<std::pair<const char*, int>> textures = {
        {"block chords", 96}, {"arpeggios", 84}, {"walking bass", 112}};
    std::vector<SAccompaniment> pieces;
    for (const auto& [texture, bpm] : textures) {
        for (const Progression& p : progressions) {
            std::string name = std::string(p.name) + "-" + texture;
            std::replace(name.begin(), name.end(), ' ', '-');
            pieces.push_back(Make(name, texture, bpm, p.key, p.symbols));
        }
    }
    return pieces;
}

void MeasureChordNames(CSong& song, const SAccompaniment& piece, SChordQuality& quality) {
    CScore score(&song);
    CIniFileEnumSection list("", "ChordStyles", "ChordStyle");
    CChordStyle style(&list);
    style.Load("Normal");
    song.BeginTransaction("Transcribe Chord Names", 0);
    TranscribeChordNames(&score, nullptr, style, 0, -1, 0);
    song.EndTransaction(0, FALSE);
    // The names in order of their ticks.
    CConductor* pConductor = song.GetConductor();
    std::vector<std::pair<int, std::string>> names;
    for (int m = 0; m < pConductor->GetMeasureCount(); ++m) {
        CTrackMeasure* pMeasure = pConductor->GetMeasure(m, nullptr, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater()) {
            if (CEngraveChordName* p = s->GetOrCreateEngraveChordName(nullptr, false)) {
                CLocation at;
                s->GetLocation(at);
                names.emplace_back(pConductor->GetAbsoluteTicks(at), p->GetText());
            }
        }
    }
    for (const SChordSymbol& c : piece.chords) {
        const std::string written = ChordTypeName(c.triad, c.extension);
        std::string named = "?";
        std::string namedText = "-";
        for (const auto& [tick, text] : names) {
            if (tick > c.onset) {
                break;
            }
            namedText = text;
            int pc = 0, triad = 0, extension = 0;
            char root = ' ', rootAcc = ' ', bass = ' ', bassAcc = ' ';
            if (!ParseChordName(text, pc, root, rootAcc, bass, bassAcc, triad, extension,
                                nullptr)) {
                named = "?";
            } else {
                named = pc == c.root ? ChordTypeName(triad, extension) : "root";
            }
        }
        ++quality.chords;
        auto& type = quality.byType[written];
        ++type.first;
        if (named == written) {
            ++quality.right;
            ++type.second;
        } else {
            int measure = 0;
            int offset = 0;
            piece.piece.Locate(c.onset, measure, offset);
            quality.misses.push_back(piece.piece.name + " m" + std::to_string(measure) + " " +
                                     c.text + " -> " + namedText);
        }
        ++quality.confusion[written][named];
    }
}

} // namespace QV::corpus
