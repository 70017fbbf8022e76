/*
 * Builds pieces whose notes, keys, meters and tuplets are known, plays them exactly or with
 * controlled deviations, and writes them as MIDI files and as text. Pieces come from note texts
 * through BuildPiece and CVoiceParser, or from rendered MIDI files through PieceFromRenderedFile,
 * which has to infer the tuplets; both ways end in SortNotes. Perform turns a piece into played
 * notes, Perturb changes a copy of them and WriteMidi saves the result, while TruthText reads the
 * piece itself and so stays the same under any perturbation. Times are absolute ticks, 480 to a
 * quarter note. Locate and MeasureStart go by the piece's meters, so these must be filled before
 * notes are parsed, keys placed or tuplets inferred.
 */
#include "tools/transcorpus/Corpus.h"

#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTKYSG.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/midifile/Import.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/File.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

namespace QV::corpus {

namespace {

constexpr int kWhole = 1920;

// ---------------------------------------------------------------- the note text

struct SParsedPitch {
    // The pitch is a MIDI note number, the letter counts from C = 0 to B = 6, and the alteration
    // runs from -2 (double flat) to 2 (double sharp).
    int pitch = 0;
    int letter = 0;
    int alter = 0;
};

// Reads a letter, up to two accidentals and one octave digit from 0 to 8, with nothing after it.
// The octave is that of the letter, not of the sounding key: "C4" gives 12 * 5 + 0 = 60, "Cb5"
// gives 72 - 1 = 71 and "B#3" gives 48 + 11 + 1 = 60. A failed parse may leave the output
// untouched, so it is only of use after true.
bool ParsePitch(const std::string& text, SParsedPitch& out) {
    static const int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
    static const std::string kLetters = "CDEFGAB";
    if (text.size() < 2) {
        return false;
    }
    const size_t letter = kLetters.find(text[0]);
    if (letter == std::string::npos) {
        return false;
    }
    size_t i = 1;
    int alter = 0;
    // Stops after two accidentals; a third one then stands where the octave digit is expected, and
    // the text is refused.
    while (i < text.size() && (text[i] == '#' || text[i] == 'b') && std::abs(alter) < 2) {
        alter += text[i] == '#' ? 1 : -1;
        ++i;
    }
    if (i + 1 != text.size() || text[i] < '0' || text[i] > '8') {
        return false;
    }
    out.letter = int(letter);
    out.alter = alter;
    out.pitch = 12 * (text[i] - '0' + 1) + kLetterSemitones[letter] + alter;
    return out.pitch >= 0 && out.pitch <= 127;
}

// "4", "8.", "2..": ticks of the value.
bool ParseValue(const std::string& text, int& ticks) {
    // Without a dot find gives npos, so the number is the whole text and the loop over the dots
    // below does not run.
    size_t dots = text.find('.');
    const std::string number = text.substr(0, dots);
    static const std::map<std::string, int> kValues = {{"1", 1920}, {"2", 960},  {"4", 480},
                                                       {"8", 240},  {"16", 120}, {"32", 60}};
    const auto it = kValues.find(number);
    if (it == kValues.end()) {
        return false;
    }
    ticks = it->second;
    // Each dot adds half of what was added before it: "8." is 240 + 120 = 360 and "2.." is 960 +
    // 480 + 240 = 1680 ticks.
    int add = ticks / 2;
    for (size_t i = number.size(); i < text.size(); ++i) {
        if (text[i] != '.') {
            return false;
        }
        ticks += add;
        add /= 2;
    }
    return true;
}

// Reads one voice of a track and appends its notes and tuplets to the piece. Tokens are split at
// white space: "|" checks a barline, "3{" and "}" enclose a tuplet, and the others are pitches
// joined by "+", or "r" for a rest, then "/" and a value, with "~" for a tie. The position moves
// on with each value, so a new parser, starting at tick 0, is needed for each voice. The piece's
// meters must be set beforehand.
class CVoiceParser {
public:
    CVoiceParser(SPiece& piece, int track, int voice)
        : m_piece(piece), m_track(track), m_voice(voice) {}

    void Parse(const std::string& text) {
        std::istringstream in(text);
        std::string token;
        while (in >> token) {
            Token(token);
        }
        if (m_bInTuplet) {
            Fail("an unclosed tuplet", "");
        }
        // A voice may end before the piece does, but not after it: the start of the measure after
        // the last one is the end of the piece.
        if (m_position > m_piece.MeasureStart(m_piece.MeasureCount())) {
            Fail("a voice longer than the piece", "");
        }
    }

private:
    // Does not return, so callers need no return after it and the compiler knows that the
    // iterators they checked are valid below. The message starts with the piece's name, since many
    // pieces are built in one run.
    [[noreturn]] void Fail(const char* what, const std::string& token) const {
        throw std::runtime_error(m_piece.name + ": " + what + (token.empty() ? "" : " at ") +
                                 token);
    }

    void Token(const std::string& token) {
        if (token == "|") {
            int measure = 0;
            int offset = 0;
            // A position on a barline is located at offset 0 of the next measure, so any other
            // offset means that the values before the barline do not fill the measure. This finds
            // a wrong value in the text near where it stands.
            m_piece.Locate(m_position, measure, offset);
            if (offset != 0 || m_bInTuplet) {
                Fail("a barline inside a measure", token);
            }
            return;
        }
        if (token.size() == 2 && token[1] == '{') {
            // How many plain values share the time of the tuplet's notes: three in the time of
            // two, and five, six or seven in the time of four. A tuplet within a tuplet is
            // refused, as there is one set of tuplet fields.
            static const std::map<char, int> kNormal = {{'3', 2}, {'5', 4}, {'6', 4}, {'7', 4}};
            const auto it = kNormal.find(token[0]);
            if (it == kNormal.end() || m_bInTuplet) {
                Fail("an unknown tuplet", token);
            }
            m_bInTuplet = true;
            m_nTupletCount = token[0] - '0';
            m_nTupletNormal = it->second;
            m_nTupletStart = m_position;
            m_nTupletRaw = 0;
            return;
        }
        if (token == "}") {
            if (!m_bInTuplet) {
                Fail("a tuplet end without start", token);
            }
            const int span = m_position - m_nTupletStart;
            int measure = 0;
            int offset = 0;
            m_piece.Locate(m_nTupletStart, measure, offset);
            // The tuplet must end on a whole tick, or the notes after it would drift off the grid.
            // Seven sixteenths pass, as 840 * 4 is divisible by 7; a lone sixteenth in "7{" fails,
            // as 480 leaves 4.
            if (m_nTupletRaw * m_nTupletNormal % m_nTupletCount != 0) {
                Fail("a tuplet of no whole length", token);
            }
            // The start is stored as an offset in its measure, and the span is the time really
            // taken, not the sum of the written values: three eighths in "3{" have a span of 480,
            // not 720.
            m_piece.tuplets.push_back({m_track, measure, offset, span, m_nTupletCount});
            m_bInTuplet = false;
            return;
        }
        const size_t slash = token.find('/');
        if (slash == std::string::npos) {
            Fail("a token without value", token);
        }
        std::string value = token.substr(slash + 1);
        const bool bTie = !value.empty() && value.back() == '~';
        if (bTie) {
            value.pop_back();
        }
        int ticks = 0;
        if (!ParseValue(value, ticks)) {
            Fail("an unknown value", token);
        }
        const int start = m_position;
        if (m_bInTuplet) {
            m_nTupletRaw += ticks;
            // The position is worked out from the tuplet's start and the written sum so far,
            // rounded to the nearest tick, so that rounding errors do not add up. Seven sixteenths
            // end at 69, 137, 206, 274, 343, 411 and exactly 480; adding a rounded 69 seven times
            // would end at 483.
            m_position = m_nTupletStart +
                         (m_nTupletRaw * m_nTupletNormal + m_nTupletCount / 2) / m_nTupletCount;
        } else {
            m_position += ticks;
        }
        const std::string pitches = token.substr(0, slash);
        // Collected apart from m_tied, because the ties into this chord are still looked up while
        // the ties out of it are gathered.
        std::map<int, size_t> stillTied;
        if (pitches != "r") {
            size_t from = 0;
            // Runs once more for an empty text after a trailing "+", which ParsePitch refuses, so
            // "C4+" is an error and not a single note.
            while (from <= pitches.size()) {
                const size_t plus = std::min(pitches.find('+', from), pitches.size());
                SParsedPitch p;
                if (!ParsePitch(pitches.substr(from, plus - from), p)) {
                    Fail("an unknown pitch", token);
                }
                const auto tied = m_tied.find(p.pitch);
                size_t index = 0;
                if (tied != m_tied.end()) {
                    index = tied->second;
                    // A tied continuation lengthens the note already there and adds none. In "C4/2
                    // D4/2~ | D4/4" the D starts at 960 and the position after its second part is
                    // 2400, so its duration becomes 1440. The note keeps the spelling of its first
                    // part.
                    m_piece.notes[index].duration = m_position - m_piece.notes[index].onset;
                } else {
                    index = m_piece.notes.size();
                    // The onset is the position before the value was added, so the notes of a
                    // chord share it. The last value marks the spelling as known, which TruthText
                    // checks before it writes a name.
                    m_piece.notes.push_back({m_track, m_voice, p.pitch, start, m_position - start,
                                             p.letter, p.alter, true});
                }
                if (bTie) {
                    // The index is kept and not a pointer, because the list of notes may move in
                    // memory as it grows. The index holds only until the notes are sorted, which
                    // happens after all voices are parsed.
                    stillTied[p.pitch] = index;
                }
                from = plus + 1;
            }
        }
        // Replaces all open ties, so a tie ends at the very next token with a value: a rest, or a
        // chord without that pitch, drops it, and the same pitch later starts a new note.
        m_tied = stillTied;
    }

    SPiece& m_piece;
    int m_track;
    int m_voice;
    // Absolute tick where the next note starts; inside a tuplet it already holds the shortened
    // times.
    int m_position = 0;
    bool m_bInTuplet = false;
    int m_nTupletCount = 0;
    int m_nTupletNormal = 0;
    int m_nTupletStart = 0;
    // The sum of the tuplet's values as written, before they are shortened by normal / count.
    int m_nTupletRaw = 0;
    std::map<int, size_t> m_tied; // pitch to the note that goes on sounding
};

// Orders the notes by onset, then by track, then from the highest pitch down. The sort is stable,
// so two voices that strike the same pitch together keep the order in which they were parsed. It
// moves the notes, so no index into them may be kept across it.
void SortNotes(SPiece& piece) {
    std::stable_sort(piece.notes.begin(), piece.notes.end(), [](const SNote& a, const SNote& b) {
        if (a.onset != b.onset) {
            return a.onset < b.onset;
        }
        if (a.track != b.track) {
            return a.track < b.track;
        }
        return a.pitch > b.pitch;
    });
    std::sort(piece.tuplets.begin(), piece.tuplets.end(), [](const STuplet& a, const STuplet& b) {
        return std::tie(a.track, a.measure, a.start) < std::tie(b.track, b.measure, b.start);
    });
}

// ---------------------------------------------------------------- meters and keys

const METER k24 = METER::FromGroups(2, 0, 0, 0, 4);
const METER k34 = METER::FromGroups(3, 0, 0, 0, 4);
const METER k44 = METER::FromGroups(4, 0, 0, 0, 4);
const METER k68 = METER::FromGroups(6, 0, 0, 0, 8);
const METER k98 = METER::FromGroups(9, 0, 0, 0, 8);
const METER k128 = METER::FromGroups(12, 0, 0, 0, 8);

const KEYSIG kC{0, ACC_NONE};
KEYSIG Sharps(int n) {
    return KEYSIG(n, ACC_SHARP);
}
KEYSIG Flats(int n) {
    return KEYSIG(n, ACC_FLAT);
}

// Its one voice has the number 0, which HasTwoVoices does not count, whereas pieces with two
// voices in a track number them 1 and 2.
STrackText Melody(const std::string& text, int clef = CLEF_TREBLE) {
    return STrackText{"Melody", clef, {{0, text}}};
}

} // namespace

// ---------------------------------------------------------------- the piece

int SPiece::MeasureCount() const {
    int n = 0;
    for (const SMeterRun& run : meters) {
        n += run.count;
    }
    return n;
}

// Walks the runs, taking off the length of each one passed. With two measures of 4/4, two of 3/4
// and one of 6/8, measure 3 becomes 1 in the second run and is in 3/4. Measures past the end keep
// the last meter, and a piece without meters counts as 4/4, so Locate works beyond the end and
// before any run is known.
METER SPiece::MeterOf(int measure) const {
    for (const SMeterRun& run : meters) {
        if (measure < run.count) {
            return run.meter;
        }
        measure -= run.count;
    }
    return meters.empty() ? k44 : meters.back().meter;
}

// Adds up the lengths of the measures before it, so the measure count itself as argument gives the
// end of the piece.
int SPiece::MeasureStart(int measure) const {
    int tick = 0;
    for (int m = 0; m < measure; ++m) {
        tick += MeterOf(m).GetLengthTicks();
    }
    return tick;
}

// Finds the measure that holds a tick and the tick's offset in it. A tick on a barline belongs to
// the measure that starts there: 1920 in 4/4 is measure 1, offset 0. There is no upper limit, as
// MeterOf goes on with the last meter.
void SPiece::Locate(int tick, int& measure, int& offset) const {
    measure = 0;
    int start = 0;
    for (;;) {
        const int length = MeterOf(measure).GetLengthTicks();
        // A meter without length would never bring the start past the tick, so the search stops
        // there instead of running forever.
        if (tick < start + length || length <= 0) {
            break;
        }
        start += length;
        ++measure;
    }
    offset = tick - start;
}

// The last entry that starts at or before the measure wins, so the keys must be listed in the
// order of their measures. Before the first entry the key has no accidentals.
KEYSIG SPiece::KeyOf(int measure) const {
    KEYSIG key = kC;
    for (const SKeyChange& k : keys) {
        if (k.measure <= measure) {
            key = k.key;
        }
    }
    return key;
}

// Despite the list holding beats per minute, the result is in microseconds per quarter note, as
// MIDI tempo events have it: 120 gives 500000. The changes must be in the order of their ticks and
// their tempi not zero; before the first one 120 holds. The beat is a quarter in every meter, 6/8
// too.
int SPiece::TempoAt(int tick) const {
    int bpm = 120;
    for (const STempoChange& t : tempi) {
        if (t.tick <= tick) {
            bpm = t.bpm;
        }
    }
    return 60000000 / bpm;
}

double SPiece::MsToTicks(double ms, int tick) const {
    return ms * 1000.0 * 480.0 / double(TempoAt(tick));
}

bool SPiece::HasTwoVoices() const {
    return std::any_of(notes.begin(), notes.end(), [](const SNote& n) { return n.voice != 0; });
}

SPiece BuildPiece(const std::string& name, const std::string& category,
                  const std::vector<SMeterRun>& meters, const std::vector<STempoChange>& tempi,
                  const std::vector<SKeyChange>& keys, const std::vector<STrackText>& tracks) {
    // The meters are copied before any voice is parsed, since the parser checks barlines and the
    // piece's length against them. A mistake in a note text throws, so no half-read piece is
    // returned.
    SPiece piece;
    piece.name = name;
    piece.category = category;
    piece.meters = meters;
    piece.tempi = tempi;
    piece.keys = keys;
    for (size_t t = 0; t < tracks.size(); ++t) {
        piece.trackNames.push_back(tracks[t].name);
        piece.trackClefs.push_back(tracks[t].clef);
        for (const auto& [voice, text] : tracks[t].voices) {
            // The number of a track is its place in the list, so its notes, name and clef stay
            // matched by index.
            CVoiceParser(piece, int(t), voice).Parse(text);
        }
    }
    SortNotes(piece);
    return piece;
}

std::vector<SPiece> GeneratedPieces() {
    std::vector<SPiece> pieces;
    // The returned pointer goes to the newest element of a growing vector, so it may only be used
    // before the next call; that is enough to set a flag on the piece just added.
    auto add = [&](const std::string& name, const std::string& category,
                   std::vector<SMeterRun> meters, std::vector<STempoChange> tempi,
                   std::vector<SKeyChange> keys, std::vector<STrackText> tracks) {
        pieces.push_back(BuildPiece(name, category, meters, tempi, keys, tracks));
        return &pieces.back();
    };

    // Rhythm.
    add("plain", "plain", {{6, k44}}, {{0, 120}}, {{0, kC}},
        {Melody("C4/4 D4/4 E4/4 F4/4 | G4/2 A4/4 B4/4 | C5/1 | B4/8 A4/8 G4/8 F4/8 E4/4 r/4 | "
                "D4/16 E4/16 F4/16 G4/16 A4/4 G4/2 | C4/1 |")});
    add("dots", "dots", {{6, k34}}, {{0, 90}}, {{0, kC}},
        {Melody("C4/4. D4/8 E4/4 | F4/2. | G4/8. A4/16 B4/4 C5/4 | D5/2 E5/4 | "
                "C5/4.. B4/16 A4/4 | G4/2. |")});
    add("ties", "ties", {{5, k44}}, {{0, 100}}, {{0, kC}},
        {Melody("C4/2 D4/2~ | D4/4 E4/2 F4/4~ | F4/1~ | F4/2 G4/4 A4/4~ | A4/8 B4/8 C5/4 r/2 |")});
    add("syncopation", "syncopation", {{4, k44}}, {{0, 110}}, {{0, kC}},
        {Melody("C5/8 D5/4 E5/8~ E5/8 F5/4 G5/8 | A5/4 G5/8 F5/8~ F5/8 E5/8 D5/4 | "
                "C5/8 E5/4. G5/4 E5/8 C5/8 | D5/2 r/8 C5/4. |")});
    // Three eighths in the time of two last 160 ticks each, so each group fills one quarter.
    add("triplets-8", "eighth triplets", {{3, k44}}, {{0, 80}}, {{0, kC}},
        {Melody("3{ C4/8 D4/8 E4/8 } F4/4 3{ G4/8 A4/8 B4/8 } C5/4 | "
                "3{ D5/8 C5/8 B4/8 } 3{ A4/8 G4/8 F4/8 } E4/2 | C4/4 3{ E4/8 G4/8 C5/8 } E5/2 |")});
    add("triplets-16", "sixteenth triplets", {{3, k24}}, {{0, 72}}, {{0, kC}},
        {Melody("3{ C5/16 D5/16 E5/16 } F5/8 3{ G5/16 F5/16 E5/16 } D5/8 | "
                "C5/4 3{ B4/16 A4/16 G4/16 } 3{ A4/16 B4/16 C5/16 } | D5/2 |")});
    // Triplets whose notes differ in length or are partly rests: a quarter and an eighth in "3{"
    // last 320 and 160 ticks, and three quarters fill a half note, 320 each.
    add("partial-triplets", "partial triplets", {{3, k44}}, {{0, 96}}, {{0, kC}},
        {Melody("3{ C4/4 D4/8 } E4/4 3{ r/8 F4/8 G4/8 } A4/4 | 3{ B4/8 r/8 C5/8 } 3{ D5/4 E5/8 } "
                "F5/2 | 3{ G4/4 G4/4 G4/4 } C5/2 |")});
    add("quintuplets", "quintuplets", {{2, k44}}, {{0, 60}}, {{0, kC}},
        {Melody("5{ C4/16 D4/16 E4/16 F4/16 G4/16 } A4/4 5{ B4/16 A4/16 G4/16 F4/16 E4/16 } D4/4 | "
                "C4/2 5{ E4/16 F4/16 G4/16 A4/16 B4/16 } C5/4 |")});
    // Here the flag goes into the truth text, as "outside-design" in the header line, and changes
    // nothing in the notes.
    add("sextuplets", "sextuplets", {{2, k44}}, {{0, 60}}, {{0, kC}},
        {Melody("6{ C4/16 D4/16 E4/16 F4/16 G4/16 A4/16 } B4/4 C5/2 | "
                "6{ C5/16 B4/16 A4/16 G4/16 F4/16 E4/16 } D4/4 C4/2 |")})
        ->bOutsideDesign = true;
    add("septuplets", "septuplets", {{2, k44}}, {{0, 60}}, {{0, kC}},
        {Melody("7{ C4/16 D4/16 E4/16 F4/16 G4/16 A4/16 B4/16 } C5/4 r/2 | "
                "7{ C5/16 B4/16 A4/16 G4/16 F4/16 E4/16 D4/16 } C4/4 r/2 |")})
        ->bOutsideDesign = true;

    // Off-beat sixteenths with nothing on the beat, and chords a sixteenth after it.
    add("offbeat-sixteenths", "off-beat sixteenths", {{4, k44}}, {{0, 96}}, {{0, kC}},
        {Melody(
            "r/16 C4/8 E4/8 G4/8 E4/8 C4/8 E4/8 G4/8 E4/16 | "
            "r/16 B3/8 D4/8 G4/8 D4/8 B3/8 D4/8 G4/8 D4/16 | "
            "C4/16 E4+G4/4 E4+G4/4 E4+G4/4 E4+G4/8. | B3/16 D4+G4/4 D4+F4/4 D4+G4/4 D4+G4/8. |")});
    // Held notes entering a sixteenth after the held note of the other voice.
    add("staggered-entries", "staggered entries", {{4, k44}}, {{0, 120}}, {{0, kC}},
        {STrackText{"Organ",
                    CLEF_TREBLE,
                    {{1, "r/16 E5/2..~ E5/16 | r/16 F5/2..~ F5/16 | D5/1 | r/16 E5/2..~ E5/16 |"},
                     {2, "C4/1 | A3/1 | r/16 B3/2..~ B3/16 | C4/1 |"}}}});

    // Meters and tempi.
    add("meter-2-4", "meters", {{4, k24}}, {{0, 132}}, {{0, kC}},
        {Melody("G4/8 A4/8 B4/4 | C5/8 B4/8 A4/4 | G4/16 A4/16 B4/16 C5/16 D5/4 | G4/2 |")});
    add("meter-6-8", "meters", {{4, k68}}, {{0, 100}}, {{0, Sharps(2)}},
        {Melody("D4/8 E4/8 F#4/8 G4/4 A4/8 | B4/4. A4/4. | G4/8 F#4/8 E4/8 D4/4 E4/8 | D4/2. |")});
    add("meter-9-8", "meters", {{3, k98}}, {{0, 120}}, {{0, kC}},
        {Melody("C5/4 A4/8 G4/4 E4/8 D4/4 E4/8 | C4/4. E4/4. G4/4. | "
                "A4/8 G4/8 E4/8 D4/4 C4/8 D4/4. |")});
    add("meter-12-8", "meters", {{2, k128}}, {{0, 90}}, {{0, kC}},
        {Melody("C4/8 E4/8 G4/8 C5/4. B4/8 G4/8 E4/8 D4/4. | C4/2. r/4. G4/4. |")});
    add("meter-change", "meters", {{2, k44}, {2, k34}, {1, k68}}, {{0, 112}}, {{0, kC}},
        {Melody("C4/4 E4/4 G4/4 E4/4 | F4/2 D4/2 | E4/4 G4/4 C5/4 | B4/2. | "
                "A4/8 G4/8 F4/8 E4/4. |")});
    add("tempo-40", "tempi", {{3, k44}}, {{0, 40}}, {{0, kC}},
        {Melody("C4/8 D4/8 E4/4 G4/4. F4/8 | E4/2 D4/2 | C4/1 |")});
    add("tempo-200", "tempi", {{5, k34}}, {{0, 200}}, {{0, kC}},
        {Melody("C5/4 E5/4 G5/4 | C6/2. | G5/8 F5/8 E5/8 D5/8 C5/4 | B4/2 r/4 | C5/2. |")});
    // The second tempo is given by tick, not by measure: 3840 is the start of measure 2 in 4/4.
    add("tempo-change", "tempi", {{4, k44}}, {{0, 100}, {3840, 70}}, {{0, kC}},
        {Melody("E4/4 G4/4 C5/4 G4/4 | A4/4 F4/4 D4/2 | G4/8 F4/8 E4/8 D4/8 C4/2 | C4/1 |")});

    // Texture.
    add("chords", "chords", {{3, k44}}, {{0, 100}}, {{0, kC}},
        {Melody("C4+E4+G4/4 C4+F4+A4/4 B3+D4+G4/2 | C4+E4+G4+C5/2 A3+C4+F4/4 G3+B3+D4+G4/4 | "
                "C4+E4+G4/1 |")});
    add("arpeggios", "arpeggios", {{4, k34}}, {{0, 120}}, {{0, kC}},
        {Melody("C4/8 E4/8 G4/8 C5/8 G4/8 E4/8 | A3/8 C4/8 F4/8 A4/8 F4/8 C4/8 | "
                "G3/16 B3/16 D4/16 G4/16 B4/16 D5/16 G5/4. | C4+E4+G4+C5/2. |")});
    add("two-voice", "two voices", {{4, k44}}, {{0, 90}}, {{0, kC}},
        {STrackText{"Duet",
                    CLEF_TREBLE,
                    {{1, "E5/4 D5/4 C5/2 | D5/4 E5/4 F5/4 D5/4 | E5/2 D5/2 | C5/1 |"},
                     {2, "C4/2 E4/2 | G4/4 F4/4 A4/2 | G4/8 F4/8 E4/8 D4/8 B3/2 | C4/1 |"}}}});
    add("piano", "piano", {{4, k44}}, {{0, 84}}, {{0, Sharps(1)}},
        {STrackText{"Right hand",
                    CLEF_TREBLE,
                    {{0, "B4/4 A4/8 G4/8 D5/4 B4/4 | C5/4 E5/4 D5/2 | "
                         "B4/8 C5/8 D5/8 E5/8 D5/4 A4/4 | G4/1 |"}}},
         STrackText{"Left hand",
                    CLEF_BASS,
                    {{0, "G2/4 D3+G3/4 B2/4 D3+G3/4 | C3/4 E3+G3/4 D3/4 F#3+A3/4 | "
                         "G2/4 D3+B3/4 D3/4 F#3+C4/4 | G2+D3+G3/1 |"}}}});

    // Keys and events.
    add("key-d", "keys", {{4, k44}}, {{0, 100}}, {{0, Sharps(2)}},
        {Melody("D4/4 F#4/4 A4/4 D5/4 | C#5/4 B4/4 A4/2 | G4/4 E4/4 C#4/4 E4/4 | D4/1 |")});
    // The piece keeps its key, and TruthText still states it, marked as unwritten, but WriteMidi
    // leaves the key event out. Whoever reads the MIDI file has to find the three flats from the
    // notes alone.
    add("key-e-flat-unmarked", "keys", {{4, k34}}, {{0, 100}}, {{0, Flats(3)}},
        {Melody("Eb4/4 G4/4 Bb4/4 | Ab4/2 F4/4 | D4/4 F4/4 Bb4/4 | Eb5/2. |")})
        ->bWriteKeys = false;
    add("key-bass", "keys", {{4, k44}}, {{0, 92}}, {{0, Flats(1)}},
        {Melody("F2/4 A2/4 C3/4 F3/4 | Bb2/4 D3/4 C3/2 | A2/4 G2/4 E2/4 C2/4 | F2/1 |",
                CLEF_BASS)});
    // Minor keys, whose raised sixth, seventh, fourth and third are spelled as raised
    // degrees of the minor (E natural in F minor, never F flat), and chromatic passing notes
    // in major keys, rising sharp and falling flat.
    add("f-minor", "spelling", {{4, k44}}, {{0, 96}}, {{0, Flats(4)}},
        {STrackText{"Right hand",
                    CLEF_TREBLE,
                    {{0, "F4/4 G4/4 Ab4/4 Bb4/4 | C5/4 Db5/4 E5/4 F5/4 | "
                         "E5/4 C5/4 B4/4 C5/4 | Ab4/4 G4/4 E4/4 F4/4 |"}}},
         STrackText{"Left hand",
                    CLEF_BASS,
                    {{0, "F2+C3+Ab3/2 Db3+F3+Bb3/2 | C3+E3+G3/2 C3+E3+Bb3/2 | "
                         "Db3+F3+Ab3/2 D3+F3+B3/2 | C3+E3+Bb3/2 F2+C3+F3/2 |"}}}});
    add("c-minor", "spelling", {{4, k44}}, {{0, 100}}, {{0, Flats(3)}},
        {Melody("C5/8 B4/8 C5/8 D5/8 Eb5/4 D5/4 | C5/4 Ab4/4 G4/2 | "
                "F4/8 Ab4/8 B4/8 C5/8 D5/4 B4/4 | C5/8 Bb4/8 A4/8 B4/8 C5/2 |")});
    add("a-minor", "spelling", {{4, k44}}, {{0, 100}}, {{0, kC}},
        {Melody("A4/4 B4/4 C5/4 D5/4 | E5/4 F#5/4 G#5/4 A5/4 | G#5/4 E5/4 D#5/4 E5/4 | "
                "C5/4 B4/4 G#4/4 A4/4 |")});
    add("b-flat-minor", "spelling", {{5, k34}}, {{0, 100}}, {{0, Flats(5)}},
        {Melody("Bb4/4 A4/4 Bb4/4 | Db5/4 C5/4 Bb4/4 | F4/4 Gb4/4 A4/4 | Bb4/2 E4/4 | "
                "F4/4 A4/4 Bb4/4 |")});
    add("chromatic-c", "spelling", {{4, k44}}, {{0, 100}}, {{0, kC}},
        {Melody("C5/4 D5/4 D#5/4 E5/4 | E5/4 Eb5/4 D5/4 C5/4 | G4/4 G#4/4 A4/4 C5/4 | "
                "E5/4 D5/4 C5/2 |")});
    add("chromatic-a-flat", "spelling", {{4, k44}}, {{0, 100}}, {{0, Flats(4)}},
        {Melody("Ab4/4 A4/4 Bb4/4 C5/4 | Bb4/4 B4/4 C5/4 Eb5/4 | Db5/4 D5/4 Eb5/4 F5/4 | "
                "Eb5/4 E5/4 F5/4 Ab5/4 |")});
    // One text serves two pieces, with and without key events, so that they differ in nothing but
    // the written keys. The new key starts at measure 3, counted from 0, where the first F sharp
    // comes.
    const char* modulation = "C4/4 E4/4 G4/4 C5/4 | F4/4 A4/4 G4/2 | E4/4 D4/4 C4/2 | "
                             "D4/4 F#4/4 A4/4 D5/4 | G4/4 B4/4 D5/4 F#4/4 | G4/1 |";
    add("modulation", "modulation", {{6, k44}}, {{0, 100}}, {{0, kC}, {3, Sharps(1)}},
        {Melody(modulation)});
    add("modulation-unmarked", "modulation", {{6, k44}}, {{0, 100}}, {{0, kC}, {3, Sharps(1)}},
        {Melody(modulation)})
        ->bWriteKeys = false;
    // The pointer is used twice, which is fine because no piece is added after it. The truth still
    // lists the tempo of 120 and the key of one flat, both as unwritten.
    SPiece* pBare =
        add("no-events", "no key or tempo events", {{4, k44}}, {{0, 120}}, {{0, Flats(1)}},
            {Melody("F4/4 A4/4 C5/4 A4/4 | Bb4/4 G4/4 E4/2 | "
                    "F4/8 G4/8 A4/8 Bb4/8 C5/4 C4/4 | F4/1 |")});
    pBare->bWriteKeys = false;
    pBare->bWriteTempo = false;
    return pieces;
}

// Pieces in keys of five to seven accidentals, where the written name and the sounding key part:
// Cb5 in G flat major is pitch 71, as B4 is, and B#4 in C sharp major is 72, as C5 is. The octave
// in the text must follow the letter, or the note lands an octave off.
std::vector<SPiece> ManyAccidentalPieces() {
    std::vector<SPiece> pieces;
    auto add = [&](const std::string& name, KEYSIG key, const std::string& right,
                   const std::string& left) {
        pieces.push_back(BuildPiece(
            name, "spelling", {{4, METER::FromGroups(4, 0, 0, 0, 4)}}, {{0, 96}}, {{0, key}},
            {STrackText{"Right hand", CLEF_TREBLE, {{0, right}}},
             STrackText{"Left hand", CLEF_BASS, {{0, left}}}}));
    };
    // Major keys: the scale's tones, the dominant seventh and the subdominant.
    add("d-flat-major", Flats(5), "Db5/4 F5/4 Ab5/4 Gb5/4 | F5/4 Eb5/4 Db5/2 | C5/4 Eb5/4 Ab5/4 Bb5/4 | Db6/1 |",
        "Db3+Ab3+F4/2 Gb2+Bb2+Eb3/2 | Ab2+C3+Eb3/2 Ab2+C3+Gb3/2 | Bb2+Db3+F3/2 Eb2+Gb2+Bb2/2 | "
        "Db2+Ab2+Db3/1 |");
    add("g-flat-major", Flats(6), "Gb4/4 Bb4/4 Db5/4 Cb5/4 | Bb4/4 Ab4/4 Gb4/2 | F4/4 Ab4/4 Db5/4 Eb5/4 | Gb5/1 |",
        "Gb2+Db3+Bb3/2 Cb3+Eb3+Ab3/2 | Db3+F3+Ab3/2 Db3+F3+Cb4/2 | Eb3+Gb3+Bb3/2 Ab2+Cb3+Eb3/2 | "
        "Gb2+Db3+Gb3/1 |");
    add("c-flat-major", Flats(7), "Cb5/4 Eb5/4 Gb5/4 Fb5/4 | Eb5/4 Db5/4 Cb5/2 | Bb4/4 Db5/4 Gb5/4 Ab5/4 | Cb6/1 |",
        "Cb3+Gb3+Eb4/2 Fb2+Ab2+Db3/2 | Gb2+Bb2+Db3/2 Gb2+Bb2+Fb3/2 | Ab2+Cb3+Eb3/2 Db2+Fb2+Ab2/2 | "
        "Cb2+Gb2+Cb3/1 |");
    add("b-major", Sharps(5), "B4/4 D#5/4 F#5/4 E5/4 | D#5/4 C#5/4 B4/2 | A#4/4 C#5/4 F#5/4 G#5/4 | B5/1 |",
        "B2+F#3+D#4/2 E2+G#2+C#3/2 | F#2+A#2+C#3/2 F#2+A#2+E3/2 | G#2+B2+D#3/2 C#2+E2+G#2/2 | "
        "B1+F#2+B2/1 |");
    add("f-sharp-major", Sharps(6), "F#4/4 A#4/4 C#5/4 B4/4 | A#4/4 G#4/4 F#4/2 | E#4/4 G#4/4 C#5/4 D#5/4 | F#5/1 |",
        "F#2+C#3+A#3/2 B2+D#3+G#3/2 | C#3+E#3+G#3/2 C#3+E#3+B3/2 | D#3+F#3+A#3/2 G#2+B2+D#3/2 | "
        "F#2+C#3+F#3/1 |");
    add("c-sharp-major", Sharps(7), "C#5/4 E#5/4 G#5/4 F#5/4 | E#5/4 D#5/4 C#5/2 | B#4/4 D#5/4 G#5/4 A#5/4 | C#6/1 |",
        "C#3+G#3+E#4/2 F#2+A#2+D#3/2 | G#2+B#2+D#3/2 G#2+B#2+F#3/2 | A#2+C#3+E#3/2 D#2+F#2+A#2/2 | "
        "C#2+G#2+C#3/1 |");
    // Minor keys: the raised sixth and seventh (and the leading tone's double sharp).
    add("e-flat-minor", Flats(6), "Eb5/4 F5/4 Gb5/4 Ab5/4 | Bb5/4 C6/4 D6/4 Eb6/4 | D6/4 Bb5/4 A5/4 Bb5/4 | "
        "Gb5/4 F5/4 D5/4 Eb5/4 |",
        "Eb2+Bb2+Gb3/2 Cb3+Eb3+Ab3/2 | Bb2+D3+F3/2 Bb2+D3+Ab3/2 | Cb3+Eb3+Gb3/2 C3+Eb3+A3/2 | "
        "Bb2+D3+Ab3/2 Eb2+Bb2+Eb3/2 |");
    // Sounds the same pitches as the E flat minor piece above, so only the key tells how they are
    // to be spelled. A change to the notes of one should be made in the other to keep the pair
    // matched.
    add("d-sharp-minor", Sharps(6), "D#5/4 E#5/4 F#5/4 G#5/4 | A#5/4 B#5/4 C##6/4 D#6/4 | C##6/4 A#5/4 G##5/4 A#5/4 | "
        "F#5/4 E#5/4 C##5/4 D#5/4 |",
        "D#2+A#2+F#3/2 B2+D#3+G#3/2 | A#2+C##3+E#3/2 A#2+C##3+G#3/2 | B2+D#3+F#3/2 B#2+D#3+G##3/2 | "
        "A#2+C##3+G#3/2 D#2+A#2+D#3/2 |");
    return pieces;
}

// Unlike the "piano" piece with its two tracks, these put both hands as voices 1 and 2 into a
// single track, so nothing but the voice number tells the hands apart in the truth.
std::vector<SPiece> PianoTextures() {
    std::vector<SPiece> pieces;
    auto add = [&](const std::string& name, std::vector<SMeterRun> meters, int bpm, KEYSIG key,
                   const std::string& right, const std::string& left) {
        pieces.push_back(BuildPiece(name, "piano texture", meters, {{0, bpm}}, {{0, key}},
                                    {STrackText{"Piano", CLEF_TREBLE, {{1, right}, {2, left}}}}));
    };
    add("melody-and-chords", {{4, k44}}, 84, Sharps(1),
        "B4/4 A4/8 G4/8 D5/4 B4/4 | C5/4 E5/4 D5/2 | B4/8 C5/8 D5/8 E5/8 D5/4 A4/4 | G4/1 |",
        "G2/4 D3+G3/4 B2/4 D3+G3/4 | C3/4 E3+G3/4 D3/4 F#3+A3/4 | G2/4 D3+B3/4 D3/4 F#3+C4/4 | "
        "G2+D3+G3/1 |");
    add("alberti-bass", {{4, k44}}, 100, kC,
        "E5/2 G5/4 E5/4 | D5/2 F5/2 | C5/4 E5/4 D5/4 B4/4 | C5/1 |",
        "C3/8 G3/8 E3/8 G3/8 C3/8 G3/8 E3/8 G3/8 | B2/8 G3/8 D3/8 G3/8 B2/8 G3/8 D3/8 G3/8 | "
        "C3/8 A3/8 E3/8 A3/8 D3/8 G3/8 F3/8 G3/8 | C3/8 G3/8 E3/8 G3/8 C3/2 |");
    add("block-chords", {{4, k44}}, 72, kC,
        "E4+G4+C5/4 F4+A4+C5/4 D4+G4+B4/2 | E4+G4+C5/4 F4+A4+D5/4 E4+G4+C5/2 | "
        "C4+F4+A4/4 D4+F4+B4/4 C4+E4+C5/4 B3+D4+G4/4 | C4+E4+G4+C5/1 |",
        "C3/4 F2/4 G2/2 | C3/4 D3/4 C3/2 | F2/4 G2/4 A2/4 G2/4 | C2+C3/1 |");
    add("close-hands", {{4, k44}}, 90, kC,
        "G4/4 F4/4 E4/4 D4/4 | C4/2 E4/2 | F4/4 A4/4 G4/4 F4/4 | E4/1 |",
        "C3/4 E3/4 G3/4 B3/4 | A3/2 G3/2 | F3/4 D3/4 E3/4 G3/4 | C3+G3/1 |");
    add("waltz-stride", {{4, k34}}, 132, kC, "E5/2. | F5/4 E5/4 D5/4 | C5/2 G4/4 | C5/2. |",
        "C2/4 E3+G3/4 E3+G3/4 | G1/4 D3+F3+B3/4 D3+F3+B3/4 | C2/4 E3+G3/4 E3+G3/4 | C2/4 G2+C3/2 "
        "|");
    add("held-melody", {{4, k44}}, 80, Flats(1), "F5/2 E5/2 | D5/2 C5/2 | Bb4/2 A4/2 | F4/1 |",
        "F3/8 A3/8 C4/8 A3/8 C3/8 G3/8 Bb3/8 G3/8 | Bb2/8 F3/8 Bb3/8 F3/8 A2/8 F3/8 A3/8 F3/8 | "
        "G2/8 D3/8 G3/8 D3/8 C3/8 E3/8 G3/8 C4/8 | F2/8 C3/8 F3/8 A3/8 F3/2 |");
    return pieces;
}

// ---------------------------------------------------------------- rendered files

namespace {

// Whether the window [start, start + span) of the measure (offsets) holds only onsets and
// note ends on the grid of span / count, with no note crossing its edges off that grid,
// and some onset or end off the binary grid of 15 ticks.
bool IsTupletWindow(const std::vector<std::pair<int, int>>& notes, int start, int span, int count) {
    // The spans and counts InferTuplets tries divide evenly; the test keeps the step whole should
    // others be added.
    if (span % count != 0) {
        return false;
    }
    const int step = span / count;
    const int end = start + span;
    bool bOffBinary = false;
    bool bAny = false;
    for (const auto& [on, off] : notes) {
        const bool bOnInside = on >= start && on < end;
        const bool bOffInside = off > start && off < end;
        // A note that only touches the edges, or sounds through the whole window, says nothing
        // about its division and is passed over. A window with none but such notes is no tuplet.
        if (!bOnInside && !bOffInside) {
            continue;
        }
        // A bracket cannot hold part of a note, so a note that crosses an edge and has its other
        // end inside rules the window out. An eighth triplet fails in a window of 240 this way:
        // its second note runs from 160 to 320.
        if ((bOnInside && off > end) || (bOffInside && on < start)) {
            return false;
        }
        for (int t : {on, off}) {
            if (t > start && t < end) {
                if ((t - start) % step != 0) {
                    return false;
                }
                // Points on both grids, such as the middle of a beat, prove nothing, so at least
                // one must be off the binary grid. A triplet step of 160 leaves 10 when divided by
                // 15 and a quintuplet step of 96 leaves 6, while sixteenths at 120 leave 0.
                bOffBinary = bOffBinary || t % 15 != 0;
            }
        }
        bAny = true;
    }
    return bAny && bOffBinary;
}

// Finds the tuplets of a piece that has only notes, measure by measure in each track, and appends
// them. It needs the notes, track names and meters to be complete. Only groups of three and five
// are looked for.
void InferTuplets(SPiece& piece) {
    for (size_t track = 0; track < piece.trackNames.size(); ++track) {
        for (int m = 0; m < piece.MeasureCount(); ++m) {
            const int measureStart = piece.MeasureStart(m);
            const int length = piece.MeterOf(m).GetLengthTicks();
            std::vector<std::pair<int, int>> inMeasure;
            for (const SNote& n : piece.notes) {
                if (n.track == int(track) && n.onset + n.duration > measureStart &&
                    n.onset < measureStart + length) {
                    // Offsets from the barline: negative for a note held over from the measure
                    // before, and beyond the length for one that goes on into the next. The window
                    // test relies on them to see notes that cross its edges.
                    inMeasure.emplace_back(n.onset - measureStart,
                                           n.onset + n.duration - measureStart);
                }
            }
            for (int start = 0; start < length;) {
                int found = 0;
                int count = 0;
                // The shortest span comes first, so two triplets in a row become two brackets and
                // not one wide one. A span must start on a multiple of itself: one of 480 is tried
                // at 0 and 480, but not at 240.
                for (int span : {240, 480, 960}) {
                    if (start % span != 0 || start + span > length) {
                        continue;
                    }
                    for (int c : {3, 5}) {
                        if (IsTupletWindow(inMeasure, start, span, c)) {
                            found = span;
                            count = c;
                            break;
                        }
                    }
                    if (found != 0) {
                        break;
                    }
                }
                if (found != 0) {
                    piece.tuplets.push_back({int(track), m, start, found, count});
                    // Goes on behind the bracket, so the tuplets of a track never overlap. Without
                    // one the search moves on by an eighth, the shortest span.
                    start += found;
                } else {
                    start += 240;
                }
            }
        }
    }
}

std::unique_ptr<CSong> NewSong() {
    return std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
}

} // namespace

// Imports a MIDI file into a song and reads the piece back from it: first the meters, then tempi
// and keys, then the notes track by track. Such a piece has no spelling and no voices; its tuplets
// are inferred and its clefs guessed from the pitches. A file that cannot be read throws, with the
// name in front of the reason.
SPiece PieceFromRenderedFile(const std::string& name, const Bytes& file) {
    auto song = NewSong();
    // The list is emptied before the import, so that the tracks read below are those of the file.
    song->GetTrackList()->RemoveAllTracks(nullptr, true);
    CPendingNotes pending;
    ClearPendingNotes(&pending);
    try {
        CMemFile input(file.data(), file.size());
        CImportMidiFile importer(&input, song->GetTrackList(), &pending, TRUE, FALSE);
        importer.ReadHeader();
        while (importer.ReadTrack() != 0) {
        }
        importer.Finish();
    } catch (const std::exception& e) {
        throw std::runtime_error(name + ": " + e.what());
    }
    SPiece piece;
    piece.name = name;
    piece.category = "rendered tunes";
    CConductor* pConductor = song->GetConductor();
    for (int m = 0; m < pConductor->GetMeasureCount(); ++m) {
        METER meter;
        pConductor->GetMeter(meter, m);
        // Measures in a row with the same meter are joined into one run, the form in which MeterOf
        // expects them. This has to come before the events, because Locate needs the meters to
        // place a key.
        if (!piece.meters.empty() && piece.meters.back().meter == meter) {
            ++piece.meters.back().count;
        } else {
            piece.meters.push_back({1, meter});
        }
    }
    for (const CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr;
         p = p->GetNext()) {
        if (p->IsTempo()) {
            const int us = static_cast<const CEventTempo*>(p)->GetMicroseconds();
            // Half the divisor is added so that the tempo is rounded and not cut off: 545455
            // microseconds give 110, where plain division would give 109. The lower limit of 1
            // keeps a tempo of zero from dividing by zero.
            piece.tempi.push_back({p->GetTime(), (60000000 + us / 2) / std::max(us, 1)});
        } else if (p->IsKindOf(RUNTIME_CLASS(CEventKeySig))) {
            int measure = 0;
            int offset = 0;
            piece.Locate(p->GetTime(), measure, offset);
            piece.keys.push_back({measure, static_cast<const CEventKeySig*>(p)->GetKey()});
        }
    }
    POSITION pos = nullptr;
    CTrackList* pList = song->GetTrackList();
    for (CTrack* pTrack = pList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pList->GetNextTrack(pos)) {
        if (pTrack->IsConductor()) {
            continue;
        }
        // Taken before the name is added, and the name is added only when the track has notes.
        // Tracks without notes therefore get no number, and the note's track stays a valid index
        // into the names and clefs.
        const int track = int(piece.trackNames.size());
        long sum = 0;
        int count = 0;
        for (const CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext()) {
            if (!p->IsNoteOn()) {
                continue;
            }
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            // Without its end a note has no duration, so it is left out.
            if (pOn->GetNoteOff() == nullptr) {
                continue;
            }
            // The renderer starts each note one tick late and ends it in time.
            const int on = std::max(0, pOn->GetTime() - 1);
            const int off = pOn->GetNoteOff()->GetTime();
            piece.notes.push_back(
                {track, 0, pOn->GetPitch(), on, std::max(1, off - on), 0, 0, false});
            sum += pOn->GetPitch();
            ++count;
        }
        if (count == 0) {
            continue;
        }
        piece.trackNames.push_back(pTrack->GetName());
        // Bass clef when the mean pitch lies below middle C (60). Comparing the sum with 60 times
        // the count avoids a division; a mean of exactly 60 gets the treble clef.
        piece.trackClefs.push_back(sum < 60L * count ? CLEF_BASS : CLEF_TREBLE);
    }
    if (piece.meters.empty()) {
        piece.meters.push_back({1, k44});
    }
    InferTuplets(piece);
    SortNotes(piece);
    return piece;
}

// A folder that is missing or cannot be opened gives an empty list, because the error code form of
// the iterator does not throw there. A file that fails to import does throw and ends the whole
// reading.
std::vector<SPiece> RenderedPieces(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".mid") {
            paths.push_back(e.path());
        }
    }
    // Directories are listed in no fixed order, so the paths are sorted to give the same order of
    // pieces in each run.
    std::sort(paths.begin(), paths.end());
    std::vector<SPiece> pieces;
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function.
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pieces.push_back(PieceFromRenderedFile(path.stem().string(), bytes));
    }
    return pieces;
}

// ---------------------------------------------------------------- performing

const char* PerturbationName(EPerturbation kind) {
    switch (kind) {
    case EPerturbation::kExact:
        return "exact";
    case EPerturbation::kJitter5:
        return "jitter-5ms";
    case EPerturbation::kJitter10:
        return "jitter-10ms";
    case EPerturbation::kJitter20:
        return "jitter-20ms";
    case EPerturbation::kJitter40:
        return "jitter-40ms";
    case EPerturbation::kStaccato:
        return "durations-x0.5";
    case EPerturbation::kLegato:
        return "durations-x1.1";
    case EPerturbation::kRolled:
        return "rolled-30ms";
    case EPerturbation::kSwing:
        return "swing-2to1";
    }
    return "?";
}

// Plays the piece exactly as written, in the order of its notes, with velocity 96 at the start of
// a measure and 80 elsewhere. The last value keeps the written onset, which Perturb leaves alone,
// so that a shifted note can still be matched to its place in the piece.
std::vector<SPlayed> Perform(const SPiece& piece) {
    std::vector<SPlayed> played;
    for (const SNote& n : piece.notes) {
        int measure = 0;
        int offset = 0;
        piece.Locate(n.onset, measure, offset);
        played.push_back(
            {n.track, n.pitch, n.onset, n.onset + n.duration, offset == 0 ? 96 : 80, n.onset});
    }
    return played;
}

namespace {

// A fixed-seed Gaussian (Box-Muller over the raw 32-bit draws, the same on every
// standard library).
class CGaussian {
public:
    explicit CGaussian(uint32_t seed) : m_engine(seed) {}
    double Next() {
        // Adding a half keeps the value strictly between 0 and 1; a draw of 0 would otherwise make
        // the logarithm infinite. The two draws are separate statements, so their order, and with
        // it the result, is fixed.
        const double u1 = (double(m_engine()) + 0.5) / 4294967296.0;
        const double u2 = (double(m_engine()) + 0.5) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937 m_engine;
};

// Hashes the name byte by byte and mixes in the level, so a piece gets the same shifts in each run
// but other ones at another level. The cast to an unsigned byte gives the same hash whether char
// is signed or not; the arithmetic is meant to wrap at 32 bits.
uint32_t Seed(const std::string& name, int level) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h = (h ^ uint8_t(c)) * 16777619u;
    }
    return h ^ uint32_t(level * 7919);
}

// Eighths of a beat of a quarter-note meter played long-short: the first half of each
// beat stretched to two thirds.
int SwingTick(const SPiece& piece, int tick) {
    int measure = 0;
    int offset = 0;
    piece.Locate(tick, measure, offset);
    // Meters counted in eighths, such as 6/8, are not swung, so their ticks come back unchanged.
    if (piece.MeterOf(measure).m_denominator != 4) {
        return tick;
    }
    const int beatStart = tick - offset % 480;
    const int inBeat = offset % 480;
    // The first half of the beat runs at 4/3 of its length and the second at 2/3, meeting at 320:
    // 120 goes to 160, 240 to 320 and 360 to 400. Beats stay in place and the order of ticks is
    // kept, though near ticks in the second half may fall together.
    const int swung = inBeat <= 240 ? inBeat * 320 / 240 : 320 + (inBeat - 240) * 160 / 240;
    return beatStart + swung;
}

} // namespace

std::vector<SPlayed> Perturb(const SPiece& piece, const std::vector<SPlayed>& played,
                             EPerturbation kind) {
    // The changes are made on a copy and touch only start and end, so one exact performance can
    // serve for all kinds.
    std::vector<SPlayed> out = played;
    auto jitter = [&](double sigma) {
        // The draws are taken in the order of the played notes, so the shifts are repeatable only
        // as long as that order stays the same.
        CGaussian gauss(Seed(piece.name, int(sigma)));
        // One shift for the notes of a track that begin together.
        std::map<std::pair<int, int>, int> shifts;
        for (SPlayed& p : out) {
            // Made from the start before it is moved, so that the notes of a chord find the same
            // entry and stay together. The same beat in another track gets a shift of its own.
            const auto key = std::make_pair(p.track, p.on);
            auto it = shifts.find(key);
            if (it == shifts.end()) {
                // The deviation is set in milliseconds and turned into ticks at the note's own
                // tempo, so a slow piece moves by fewer ticks than a fast one.
                const double ticks = piece.MsToTicks(sigma * gauss.Next(), p.on);
                it = shifts.emplace(key, int(std::lround(ticks))).first;
            }
            const int length = p.off - p.on;
            p.on = std::max(0, p.on + it->second);
            // The length is taken before the shift and put back after it, so a note held at tick 0
            // by the limit is not shortened.
            p.off = p.on + length;
        }
    };
    auto scale = [&](double factor) {
        for (SPlayed& p : out) {
            // Starts stay and only the ends move: a quarter of 480 ticks becomes 240 at 0.5, and
            // 528 at 1.1, which overlaps the next note by 48. At least one tick is left.
            p.off = p.on + std::max(1, int(std::lround((p.off - p.on) * factor)));
        }
    };
    switch (kind) {
    case EPerturbation::kExact:
        break;
    case EPerturbation::kJitter5:
        jitter(5);
        break;
    case EPerturbation::kJitter10:
        jitter(10);
        break;
    case EPerturbation::kJitter20:
        jitter(20);
        break;
    case EPerturbation::kJitter40:
        jitter(40);
        break;
    case EPerturbation::kStaccato:
        scale(0.5);
        break;
    case EPerturbation::kLegato:
        scale(1.1);
        break;
    case EPerturbation::kRolled: {
        // Grouped by track and start. The pointers stay good because the list neither grows nor is
        // sorted until after the switch, and the key keeps the common start while the notes are
        // being moved.
        std::map<std::pair<int, int>, std::vector<SPlayed*>> chords;
        for (SPlayed& p : out) {
            chords[{p.track, p.on}].push_back(&p);
        }
        for (auto& [key, chord] : chords) {
            // Single notes are not rolled; the test also keeps the division below from being by
            // zero.
            if (chord.size() < 2) {
                continue;
            }
            std::sort(chord.begin(), chord.end(),
                      [](const SPlayed* a, const SPlayed* b) { return a->pitch < b->pitch; });
            for (size_t k = 0; k < chord.size(); ++k) {
                // Spreads the notes evenly from the lowest to the highest, whatever their number:
                // three notes start 0, 15 and 30 ms late, which at 120 quarters a minute is 0, 14
                // and 29 ticks.
                const double ms = 30.0 * double(k) / double(chord.size() - 1);
                chord[k]->on += int(std::lround(piece.MsToTicks(ms, key.second)));
                // The ends stay together as written, unless a short note would then end before its
                // late start.
                chord[k]->off = std::max(chord[k]->off, chord[k]->on + 1);
            }
        }
        break;
    }
    case EPerturbation::kSwing:
        for (SPlayed& p : out) {
            p.on = SwingTick(piece, p.on);
            // Ends are swung like starts, so notes that joined still join: an off-beat eighth from
            // 240 to 480 becomes 320 to 480. Rounding can put both on one tick, hence the minimum
            // length.
            p.off = std::max(SwingTick(piece, p.off), p.on + 1);
        }
        break;
    }
    // The changes can move notes past each other, so the order by start is made anew; notes that
    // start together keep the order they had.
    std::stable_sort(out.begin(), out.end(),
                     [](const SPlayed& a, const SPlayed& b) { return a.on < b.on; });
    return out;
}

// ---------------------------------------------------------------- writing

Bytes WriteMidi(const SPiece& piece, const std::vector<SPlayed>& played) {
    // Builds a song from the piece's measures, events and tracks and saves it. The notes come from
    // the performance and not from the piece, so the file holds the perturbed times under the
    // written meters.
    auto song = NewSong();
    CConductor* pConductor = song->GetConductor();
    for (const SMeterRun& run : piece.meters) {
        pConductor->AppendMeasures(nullptr, run.count, &run.meter);
    }
    if (piece.bWriteTempo) {
        for (const STempoChange& t : piece.tempi) {
            // The stored beats per minute become microseconds per quarter, the inverse of what
            // PieceFromRenderedFile does. The pointer is not kept, as the event is made for the
            // conductor's stream.
            new CEventTempo(nullptr, pConductor->GetEventStream(), t.tick, 60000000 / t.bpm, true);
        }
    }
    if (piece.bWriteKeys) {
        for (const SKeyChange& k : piece.keys) {
            new CEventKeySig(nullptr, pConductor->GetEventStream(), piece.MeasureStart(k.measure),
                             k.key, true);
        }
    }
    std::vector<CTrack*> tracks;
    // Tracks are added in the order of the names, so the track number of a played note is its
    // index here. The checked access below throws on a number without a track.
    for (const std::string& name : piece.trackNames) {
        CTrack* p = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        p->SetName(nullptr, name);
        tracks.push_back(p);
    }
    for (const SPlayed& p : played) {
        tracks.at(size_t(p.track))->AddNote(nullptr, p.on, p.pitch, p.velocity, p.off, 64);
    }
    // Comes after the tracks and notes, because the saving below is given the staff arrangement,
    // which has to match them.
    song->SyncStaffArrangements(nullptr);
    CMemFile out;
    SaveMidiFile(song->GetStaffArrangement(), song.get(), &out, nullptr, nullptr);
    return out.Detach();
}

// The inverse of ParsePitch for the letter numbers 0 to 6. An alteration of 0 adds nothing, 2 adds
// "##" and -1 adds "b".
std::string SpelledName(int letter, int alter, int pitch) {
    static const char kLetters[] = "CDEFGAB";
    std::string s(1, kLetters[letter]);
    s += alter > 0 ? std::string(size_t(alter), '#') : std::string(size_t(-alter), 'b');
    // The octave of the letter, so that B#3 and Cb4 keep their written octaves.
    s += std::to_string((pitch - alter) / 12 - 1);
    return s;
}

namespace {

// Without accidentals the kind does not matter and the text is "0"; otherwise the count comes
// first, as in "3b" or "2#".
std::string KeyText(const KEYSIG& key) {
    if (key.m_nAccidentals == 0) {
        return "0";
    }
    return std::to_string(key.m_nAccidentals) + (key.m_nKind == ACC_FLAT ? "b" : "#");
}

std::string ClefText(int clef) {
    return clef == CLEF_BASS ? "bass" : clef == CLEF_TREBLE ? "treble" : std::to_string(clef);
}

} // namespace

// Writes the piece as one line per fact, with tuplets and notes placed by measure and offset. Keys
// are given for each measure, not only where they change. What WriteMidi leaves out still appears,
// marked "unwritten", so a reader can tell what the file states from what must be found out.
std::string TruthText(const SPiece& piece) {
    std::ostringstream out;
    out << "piece " << piece.name << " category \"" << piece.category << "\""
        << (piece.bOutsideDesign ? " outside-design" : "") << "\n";
    for (const STempoChange& t : piece.tempi) {
        out << "tempo " << t.tick << " " << t.bpm << (piece.bWriteTempo ? "" : " unwritten")
            << "\n";
    }
    for (int m = 0; m < piece.MeasureCount(); ++m) {
        const METER meter = piece.MeterOf(m);
        out << "measure " << m << " " << meter.FormatNumerator() << "/" << int(meter.m_denominator)
            << " key " << KeyText(piece.KeyOf(m)) << (piece.bWriteKeys ? "" : " unwritten") << "\n";
    }
    for (size_t t = 0; t < piece.trackNames.size(); ++t) {
        out << "track " << t << " \"" << piece.trackNames[t] << "\" clef "
            << ClefText(piece.trackClefs[t]) << "\n";
    }
    for (const STuplet& t : piece.tuplets) {
        out << "tuplet track " << t.track << " measure " << t.measure << " start " << t.start
            << " span " << t.span << " count " << t.count << "\n";
    }
    for (const SNote& n : piece.notes) {
        int measure = 0;
        int offset = 0;
        piece.Locate(n.onset, measure, offset);
        out << "note track " << n.track << " measure " << measure << " offset " << offset
            << " pitch " << n.pitch;
        // Notes from rendered files have no known spelling, so their lines go from the pitch
        // number straight to the voice. A program that reads these lines must allow for the
        // missing name.
        if (n.bSpelled) {
            out << " " << SpelledName(n.letter, n.alter, n.pitch);
        }
        out << " voice " << n.voice << " duration " << n.duration << "\n";
    }
    return out.str();
}

} // namespace QV::corpus
