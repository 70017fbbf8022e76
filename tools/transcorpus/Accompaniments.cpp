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
#include <sstream>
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
    int bass = -1; // the pitch class after the slash, or -1
    std::string text;
};

SChord ReadSymbol(const std::string& text) {
    SChord c;
    char root = ' ', rootAcc = ' ', bass = ' ', bassAcc = ' ';
    if (!ParseChordName(text, c.root, root, rootAcc, bass, bassAcc, c.triad, c.extension,
                        nullptr)) {
        throw std::runtime_error("not a chord symbol: " + text);
    }
    if (bass != ' ') {
        c.bass = ChordNamePitchClass(bass, bassAcc);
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
                            chords[i].extension, chords[i].bass, chords[i].text});
    }
    return a;
}


// ---- The grooves

const METER k34 = METER::FromGroups(3, 0, 0, 0, 4);

// The chord's tones from the floor up, each at its lowest pitch at or above the floor (so
// the voicing turns with the root, as a player's hand stays in one place); a suspended
// chord without its third; a sharp ninth on top, as it is played.
std::vector<int> HandVoicing(const SChord& c, int floor) {
    std::vector<int> pitches;
    const bool bSuspended = c.extension == 8 || c.extension == 9;
    int sharpNinth = -1;
    for (int i : Intervals(c.triad, c.extension)) {
        if (bSuspended && i == (c.triad == 1 ? 3 : 4)) {
            continue;
        }
        const int pc = (c.root + i) % 12;
        const int pitch = floor + ((pc - floor) % 12 + 12) % 12;
        if (c.extension == 7 && i == 3) {
            sharpNinth = pitch;
        } else {
            pitches.push_back(pitch);
        }
    }
    std::sort(pitches.begin(), pitches.end());
    if (sharpNinth >= 0) {
        while (sharpNinth < pitches.back()) {
            sharpNinth += 12;
        }
        pitches.push_back(sharpNinth);
    }
    return pitches;
}

// The bass of the chord (the tone after the slash, else the root) from E1 up.
int BassPitch(const SChord& c) {
    const int pc = c.bass >= 0 ? c.bass : c.root;
    return 28 + ((pc - 28) % 12 + 12) % 12;
}

// The fifth above the chord's root, in the bass's octave or the one below.
int FifthBelow(const SChord& c) {
    const int pc = (c.root + (c.triad == 2 ? 6 : c.triad == 3 ? 8 : 7)) % 12;
    return 28 + ((pc - 28) % 12 + 12) % 12;
}

struct SGrooveChord {
    SChord chord;
    int beats = 0;
};

// The tokens of one beat of a groove for the chord, as the bass, the hand that plays the
// chord and the melody: b is the beat of the chord (0 its first), m the beat of the measure.
struct SBeat {
    std::string bass;
    std::string hand;
};

SBeat GrooveBeat(const std::string& groove, const std::vector<SGrooveChord>& chords,
                 std::size_t k, int b, int m) {
    const SChord& c = chords[k].chord;
    const bool bFirst = b == 0;
    const std::string hand = ChordToken(HandVoicing(c, 53), "8");
    SBeat beat;
    if (groove == "waltz") {
        // Bass on one, the chord on two and three; a change on a weak beat brings its bass.
        beat.bass = m == 0 || bFirst ? PitchName(BassPitch(c)) + "/4" : "r/4";
        beat.hand = m == 0 ? "r/4" : ChordToken(HandVoicing(c, 53), "4");
    } else if (groove == "folk") {
        // An alternating bass on one and three, the chord on two and four; a change on a
        // weak beat is struck with its bass.
        if (m % 2 == 0 || bFirst) {
            beat.bass = PitchName(m == 2 && !bFirst && c.bass < 0 ? FifthBelow(c) : BassPitch(c)) + "/4";
        } else {
            beat.bass = "r/4";
        }
        beat.hand = m % 2 == 1 || bFirst ? ChordToken(HandVoicing(c, 55), "4") : "r/4";
    } else if (groove == "swing") {
        // A walking bass: the bass, the third, the fifth, and before another chord a half
        // step above its bass; the chord short on two and four, and with every change.
        const std::vector<int> low = HandVoicing(c, BassPitch(c));
        const int nBeats = chords[k].beats;
        int pitch = BassPitch(c);
        if (b == nBeats - 1 && b > 0 && k + 1 < chords.size()) {
            pitch = BassPitch(chords[k + 1].chord) + 1;
        } else if (b % 4 == 1) {
            pitch = low[std::min<std::size_t>(1, low.size() - 1)];
        } else if (b % 4 == 2) {
            pitch = low[std::min<std::size_t>(2, low.size() - 1)];
        }
        beat.bass = PitchName(pitch) + "/4";
        beat.hand = m % 2 == 1 || bFirst ? hand + " r/8" : "r/4";
    } else if (groove == "bossa nova") {
        // The chord on the beat and off the next one (the bass is dotted, per half measure).
        beat.hand = b % 2 == 0 ? hand + " r/8" : "r/8 " + hand;
    } else { // ballad
        // Eighths up the chord (its bass and a melody note are held while it lasts).
        const std::vector<int> up = HandVoicing(c, 52);
        const std::size_t n = up.size();
        beat.hand = PitchName(up[(2 * b) % n]) + "/8 " + PitchName(up[(2 * b + 1) % n]) + "/8";
    }
    return beat;
}

// A note held over beats and measures, tied over the barlines.
std::string HeldTokens(const std::string& pitch, int from, int beats, int nPerMeasure) {
    static const char* const kValues[5] = {"", "4", "2", "2.", "1"};
    std::string text;
    int m = from % nPerMeasure;
    while (beats > 0) {
        const int n = std::min(beats, nPerMeasure - m);
        text += pitch + "/" + kValues[n];
        beats -= n;
        m = (m + n) % nPerMeasure;
        if (beats > 0) {
            text += "~";
        }
        text += m == 0 ? " | " : " ";
    }
    return text;
}

SAccompaniment MakeGroove(const std::string& name, const std::string& groove, int bpm,
                          KEYSIG key, const std::string& chart) {
    std::vector<SGrooveChord> chords;
    std::istringstream in(chart);
    for (std::string item; in >> item;) {
        const std::size_t colon = item.rfind(':');
        chords.push_back({ReadSymbol(item.substr(0, colon)), std::stoi(item.substr(colon + 1))});
    }
    const int nPerMeasure = groove == "waltz" ? 3 : 4;
    std::string bass;
    std::string hand;
    std::string melody;
    SAccompaniment a;
    a.texture = groove;
    int beat = 0;
    for (std::size_t k = 0; k < chords.size(); ++k) {
        const SChord& c = chords[k].chord;
        a.chords.push_back({beat * 480, c.root, c.triad, c.extension, c.bass, c.text});
        if (groove == "ballad") {
            bass += HeldTokens(PitchName(BassPitch(c) + 12), beat, chords[k].beats, nPerMeasure);
            const std::vector<int> top = HandVoicing(c, 67);
            melody += HeldTokens(PitchName(top[std::min<std::size_t>(1, top.size() - 1)]), beat,
                                 chords[k].beats, nPerMeasure);
        }
        for (int b = 0; b < chords[k].beats; ++b, ++beat) {
            const int m = beat % nPerMeasure;
            const SBeat one = GrooveBeat(groove, chords, k, b, m);
            const bool bBar = (beat + 1) % nPerMeasure == 0;
            hand += one.hand + (bBar ? " | " : " ");
            if (groove == "bossa nova") {
                bass += b % 2 == 0 ? PitchName(BassPitch(c)) + "/4. " : PitchName(FifthBelow(c)) + "/8 ";
                if (bBar) {
                    bass += "| ";
                }
            } else if (groove != "ballad") {
                bass += one.bass + (bBar ? " | " : " ");
            }
        }
    }
    if (beat % nPerMeasure != 0) {
        throw std::runtime_error(name + ": the chart does not fill its last measure");
    }
    std::vector<STrackText> tracks;
    if (!melody.empty()) {
        tracks.push_back(STrackText{"Melody", CLEF_TREBLE, {{0, melody}}});
    }
    tracks.push_back(STrackText{"Chords", CLEF_BASS, {{0, hand}}});
    tracks.push_back(STrackText{"Bass", CLEF_BASS, {{0, bass}}});
    a.piece = BuildPiece(name, "accompaniment",
                         {{beat / nPerMeasure, nPerMeasure == 3 ? k34 : k44}}, {{0, bpm}},
                         {{0, key}}, tracks);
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

std::vector<SAccompaniment> GroovePieces() {
    struct Chart {
        const char* name;
        const char* groove;
        int bpm;
        KEYSIG key;
        const char* chords; // symbol:beats
    };
    const std::vector<Chart> charts = {
        {"waltz-in-bb", "waltz", 132, KEYSIG{2, ACC_FLAT},
         "Bb:3 Gm7:3 Cm7:3 F7:3 Bb/D:3 Eb:2 Ebm6:1 Bb/F:3 F7:3 "
         "Bb:3 Dm7:3 G7:3 Cm7:3 F7sus4:2 F7:1 Bb:3 Bb7:3"},
        {"waltz-in-e", "waltz", 120, KEYSIG{4, ACC_SHARP},
         "E:3 C#m7:3 F#m7:3 B7:3 E:3 Eaug:3 A:3 Amaj7:3 "
         "E/G#:3 G#m7:3 F#m7:2 B7:1 E:3 C#m:3 F#7:3 B7sus4:3"},
        {"swing-in-f", "swing", 150, KEYSIG{1, ACC_FLAT},
         "Fmaj7:4 D7:4 Gm7:4 C7:4 Am7:2 D7:2 Gm7:2 C7:2 "
         "F6:2 D79:2 G79:2 C13:2 Fmaj79:4 Bb7:4 Am7b5:2 D7(#9):2 Gm7:2 C7:2"},
        {"swing-in-db", "swing", 140, KEYSIG{5, ACC_FLAT},
         "Dbmaj7:4 Bbm7:4 Ebm7:4 Ab7:4 Fm7:2 Bb7:2 Ebm9:2 Ab13:2 "
         "Db6:4 Gbmaj7:4 Gb7:4 Dbmaj79:4"},
        {"bossa-in-d-minor", "bossa nova", 130, KEYSIG{1, ACC_FLAT},
         "Dm79:4 Dm6:4 Em7b5:4 A7(#9):4 Dm7:4 Gm7:2 C7:2 Fmaj7:4 Bbmaj7:4 "
         "E7:2 A7:2 Dm:4"},
        {"bossa-in-g", "bossa nova", 124, KEYSIG{1, ACC_SHARP},
         "Gmaj7:4 Am7:2 D7:2 Gmaj79:4 C9:4 Bm7:2 E7:2 Am9:4 D7sus4:2 D7:2 G6:4"},
        {"ballad-in-ab", "ballad", 66, KEYSIG{4, ACC_FLAT},
         "Ab:4 Ab/C:4 Db:4 Eb7sus4:2 Eb7:2 Fm7:3 Bb7:1 Db/F:2 Ebsus4:2 "
         "Eb:4 Ab/Eb:2 Eb7:2 Ab:4"},
        {"ballad-in-b", "ballad", 72, KEYSIG{5, ACC_SHARP},
         "B:4 D#m7:4 G#m7:4 E:2 F#sus4:1 F#:1 B/D#:4 Emaj7:4 C#m7:2 F#7:2 "
         "Gaug:2 B:2 B:4"},
        {"folk-in-d", "folk", 100, KEYSIG{2, ACC_SHARP},
         "D:4 G:4 A7:4 D:4 D7:4 G:4 D/F#:2 A7:2 D:4 Bm:3 E7:1 Em7:2 A7:2 D:4"},
        {"folk-in-c", "folk", 108, KEYSIG{0, ACC_NONE},
         "C:4 F:4 G7:4 C:4 C:2 C7:2 F:4 C/G:2 G7:2 C:4 Am:1 Dm7:3 G7sus4:2 G7:2 C:4"},
        {"folk-in-f-sharp", "folk", 96, KEYSIG{6, ACC_SHARP},
         "F#:4 B:4 C#7:4 F#:4 D#m:4 G#m7:2 C#7:2 F#:3 F#7:1 B:4 F#/C#:2 C#7:2 F#:4"},
    };
    std::vector<SAccompaniment> pieces;
    for (const Chart& c : charts) {
        pieces.push_back(MakeGroove(c.name, c.groove, c.bpm, c.key, c.chords));
    }
    return pieces;
}

void SChordCounts::Add(const SChordCounts& c) {
    chords += c.chords;
    root += c.root;
    triad += c.triad;
    type += c.type;
    exact += c.exact;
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
        std::string written = ChordTypeName(c.triad, c.extension);
        if (c.bass >= 0) {
            const int i = (c.bass - c.root + 12) % 12;
            written += i == 3 || i == 4 ? "/3" : i == 7 ? "/5" : "/x";
        }
        std::string named = "?";
        std::string namedText = "-";
        SChordCounts one;
        one.chords = 1;
        for (const auto& [tick, text] : names) {
            if (tick > c.onset) {
                break;
            }
            namedText = text;
            int pc = 0, triad = 0, extension = 0;
            char root = ' ', rootAcc = ' ', bass = ' ', bassAcc = ' ';
            one = SChordCounts();
            one.chords = 1;
            if (!ParseChordName(text, pc, root, rootAcc, bass, bassAcc, triad, extension,
                                nullptr)) {
                named = "?";
                continue;
            }
            const int namedBass = bass != ' ' ? ChordNamePitchClass(bass, bassAcc) : -1;
            named = pc == c.root ? ChordTypeName(triad, extension) : "root";
            if (pc == c.root && namedBass >= 0) {
                const int i = (namedBass - pc + 12) % 12;
                named += i == 3 || i == 4 ? "/3" : i == 7 ? "/5" : "/x";
            }
            one.root = pc == c.root ? 1 : 0;
            one.triad = one.root != 0 && triad == c.triad ? 1 : 0;
            one.type = one.triad != 0 && extension == c.extension ? 1 : 0;
            one.exact = one.type != 0 && namedBass == c.bass ? 1 : 0;
        }
        ++quality.chords;
        quality.right += one.type;
        quality.rootRight += one.root;
        quality.triadRight += one.triad;
        quality.exactRight += one.exact;
        quality.byType[written].Add(one);
        if (one.exact == 0) {
            int measure = 0;
            int offset = 0;
            piece.piece.Locate(c.onset, measure, offset);
            std::string around;
            for (const auto& [tick, text] : names) {
                if (tick >= c.onset - 1920 && tick < c.onset + 1920) {
                    int m = 0, o = 0;
                    piece.piece.Locate(tick, m, o);
                    around += " " + std::to_string(m) + ":" + std::to_string(o) + "=" + text;
                }
            }
            quality.misses.push_back(piece.piece.name + " m" + std::to_string(measure) + ":" +
                                     std::to_string(offset) + " " + c.text + " -> " + namedText +
                                     "   (" + around + " )");
        }
        ++quality.confusion[written][named];
    }
}

} // namespace QV::corpus
