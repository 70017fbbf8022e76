// Meters, key signatures, clefs and accidentals, General MIDI names.
#include "engine/song/music/Notedefs.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Utility.h"
#include "platform/core/StringTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace QV {

namespace {

// Clearing the lowest set bit leaves zero for a power of two alone. The test on v comes first
// because 0 would pass the bit test; 1 counts as a power of two.
bool IsPowerOfTwo(int v) {
    return v > 0 && (v & (v - 1)) == 0;
}

// The largest power of two not above v (v >= 1).
int LargestPowerOfTwoAtMost(int v) {
    int p = 1;
    // Comparing with v / 2 instead of doubling p first keeps p from overflowing. For v = 11 the
    // limit is 5, so p goes 1, 2, 4, 8 and stops.
    while (p <= v / 2) {
        p *= 2;
    }
    return p;
}

// Counts the halvings down to 1, so 21 gives 4. Values of 1 or less give 0.
int FloorLog2(int v) {
    int k = 0;
    while (v > 1) {
        v /= 2;
        ++k;
    }
    return k;
}

// Writes all five slots, with zeros past count, so old groups never linger behind the new ones. A
// count of 0 empties the meter, and a count of up to 4 leaves a zero terminator. The source may be
// the meter's own array, since each slot is read before it is written.
void SetGroups(METER& m, const BYTE* groups, int count) {
    for (int i = 0; i < 5; ++i) {
        m.m_groups[i] = i < count ? groups[i] : 0;
    }
}

// A meter keeps its groups and its denominator in bytes.
constexpr int kMaxByteValue = 255;

// No meter with a denominator of 1 to 128 and groups of up to 255 units holds the length.
[[noreturn]] void ThrowNoMeterFits() {
    constexpr int kErrNoMeterFits = 10823;
    std::string text;
    EngineLoadString(kErrNoMeterFits, text);
    ThrowNotationError(kErrNoMeterFits, text.c_str());
}

// Halves the denominator, and the groups with it, while a group is above what a meter
// holds and every group halves exactly. False when a group still does not fit.
bool FitDenominator(int* groups, int count, int& denominator) {
    const auto tooLarge = [&] {
        for (int i = 0; i < count; ++i) {
            if (groups[i] > kMaxByteValue) {
                return true;
            }
        }
        return false;
    };
    const auto allEven = [&] {
        for (int i = 0; i < count; ++i) {
            if (groups[i] % 2 != 0) {
                return false;
            }
        }
        return true;
    };
    // Halving the groups and the denominator together keeps the length: 300 over 8 becomes 150
    // over 4. An odd denominator or an odd group ends the loop, since a further halving would not
    // be exact.
    while (tooLarge() && denominator % 2 == 0 && allEven()) {
        denominator /= 2;
        for (int i = 0; i < count; ++i) {
            groups[i] /= 2;
        }
    }
    // On failure the caller's groups and denominator may already be partly halved, so they must
    // not be used.
    return !tooLarge();
}

// Groups being built for a split, at most four, held wide until they are stored.
struct GroupList {
    // Kept as int because sums made while splitting can exceed a byte before Fitted finds a
    // denominator for them.
    int values[4] = {0, 0, 0, 0};
    int count = 0;

    void Append(int value) {
        if (count < 4) {
            values[count] = value;
        }
        // Counts an append that found no room too, so count can pass 4. Code that reads the values
        // has to cap it, as StoreInto and Fitted do.
        ++count;
    }
    // The groups over the denominator as they stand (bytes, as the meter keeps them).
    void StoreInto(METER& m, int denominator) const {
        // Starts from a default meter so that slots beyond the list do not keep what m held
        // before.
        m = METER();
        for (int i = 0; i < 4 && i < count; ++i) {
            m.m_groups[i] = static_cast<BYTE>(values[i]);
        }
        m.m_denominator = static_cast<BYTE>(denominator);
    }
    // The groups over the denominator, or over a coarser one that holds them; refused when
    // none does.
    METER Fitted(int denominator) const {
        // Works on a copy, because FitDenominator changes its input and this list has to stay as
        // it was built.
        int fitted[4] = {values[0], values[1], values[2], values[3]};
        const int n = count < 4 ? count : 4;
        if (!FitDenominator(fitted, n, denominator)) {
            ThrowNoMeterFits();
        }
        GroupList list;
        for (int i = 0; i < n; ++i) {
            list.Append(fitted[i]);
        }
        METER m;
        list.StoreInto(m, denominator);
        return m;
    }
};

// ---- Default beam groupings of one-group meters below 16, by count (3 is handled apart).
struct BeamRow {
    // Holds four groups and no terminator; SetGroups, called with a count of 4, supplies the zero
    // in the fifth slot.
    BYTE groups[4];
};
// Apart from rows 0 and 3, each row adds up to its index, so regrouping keeps the length of the
// measure: 7 becomes 3+2+2. An edited row has to keep that sum.
constexpr BeamRow kBeamGroupings[16] = {
    {{0, 0, 0, 0}}, // 0: not a meter
    {{1, 0, 0, 0}}, // 1
    {{1, 1, 0, 0}}, // 2
    {{0, 0, 0, 0}}, // 3: 2+2+2 over twice the denominator
    {{1, 1, 1, 1}}, // 4
    {{3, 2, 0, 0}}, // 5
    {{3, 3, 0, 0}}, // 6
    {{3, 2, 2, 0}}, // 7
    {{2, 2, 2, 2}}, // 8
    {{3, 3, 3, 0}}, // 9
    {{3, 2, 3, 2}}, // 10
    {{3, 3, 3, 2}}, // 11
    {{3, 3, 3, 3}}, // 12
    {{4, 3, 3, 3}}, // 13
    {{4, 3, 4, 3}}, // 14
    {{4, 4, 4, 3}}, // 15
};

// ---- Keys.

// Major tonics by accidental count.
constexpr int kSharpTonics[8] = {0, 7, 2, 9, 4, 11, 6, 1}; // C G D A E B F# C#
constexpr int kFlatTonics[8] = {0, 5, 10, 3, 8, 1, 6, 11}; // C F Bb Eb Ab Db Gb Cb
// Accidental counts of the major key on each tonic pitch class (8: no such key).
constexpr int kFlatsByPitchClass[12] = {0, 5, 8, 3, 8, 1, 6, 8, 4, 8, 2, 7};
// The 8 is larger than a real count, so a plain comparison in Transpose picks the table that has a
// key. No pitch class has 8 in both tables.
constexpr int kSharpsByPitchClass[12] = {0, 7, 2, 8, 4, 8, 6, 1, 8, 3, 8, 5};

// Steps to the next pitch of the major scale, by degree above the tonic. Downward, the
// fifth (degree 7) steps a whole tone to the fourth and degree 6 a semitone to the fourth.
constexpr int kScaleStepUp[12] = {2, 1, 2, 1, 1, 2, 1, 2, 1, 2, 1, 1};
// The degrees outside the major scale (1, 3, 6, 8, 10) hold 1 in both tables, so a chromatic pitch
// moves to the scale note right beside it.
constexpr int kScaleStepDown[12] = {1, 1, 2, 1, 2, 1, 1, 2, 1, 2, 1, 2};

// Letter index of the major tonic for counts 1..6.
constexpr int kSharpTonicLetters[6] = {4, 1, 5, 2, 6, 3}; // G D A E B F#
// Indexed by count minus 1. Counts 0 and 7 need no entry, since C, C# and Cb share the letter
// index 0 that GetTonicLetter returns for them.
constexpr int kFlatTonicLetters[6] = {3, 6, 2, 5, 1, 4};  // F Bb Eb Ab Db Gb

// Key names by count 0..7 ("#" and "b" become the glyph escapes).
constexpr const char* kMajorSharpNames[8] = {"C", "G", "D", "A", "E", "B", "F#", "C#"};
// Names the relative minor of the major key with the same count: three sharps are A major or F#
// minor.
constexpr const char* kMinorSharpNames[8] = {"A", "E", "B", "F#", "C#", "G#", "D#", "A#"};
constexpr const char* kMajorFlatNames[8] = {"C", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
constexpr const char* kMinorFlatNames[8] = {"A", "D", "G", "C", "F", "Bb", "Eb", "Ab"};

// The enharmonic key pairs: (6 flats, 6 sharps), (5 flats, 7 sharps), (7 flats, 5 sharps).
constexpr KEYSIG kEnharmonicPairs[3][2] = {
    {KEYSIG(6, ACC_FLAT), KEYSIG(6, ACC_SHARP)},
    {KEYSIG(5, ACC_FLAT), KEYSIG(7, ACC_SHARP)},
    {KEYSIG(7, ACC_FLAT), KEYSIG(5, ACC_SHARP)},
};

// Spellings of each pitch class by accidental count: a letter and an accidental character
// ("#" sharp, "x" double sharp, "b" flat, "d" double flat, none for a natural). The
// rows for seven accidentals continue the pattern of the rows above them.
using SpellingTable = const char* const[8][12];
// Indexed by accidental count, then by pitch class. Each kind has a first and a second table, and
// GetNoteSpelling chooses between their entries. With three sharps, pitch class 7 is "Fx" here and
// "G" in kSharpSecond.
constexpr SpellingTable kSharpFirst = {
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
    {"C", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
    {"B#", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
    {"B#", "C#", "D", "D#", "E", "E#", "F#", "Fx", "G#", "A", "A#", "B"},
    {"B#", "C#", "Cx", "D#", "E", "E#", "F#", "Fx", "G#", "A", "A#", "B"},
    {"B#", "C#", "Cx", "D#", "E", "E#", "F#", "Fx", "G#", "Gx", "A#", "B"},
    {"B#", "C#", "Cx", "D#", "Dx", "E#", "F#", "Fx", "G#", "Gx", "A#", "B"},
    {"B#", "C#", "Cx", "D#", "Dx", "E#", "F#", "Fx", "G#", "Gx", "A#", "Ax"},
};
// The alternative for sharp keys. With few sharps it leans to flats, and these turn into sharps as
// the count grows: pitch class 3 is "Eb" up to three sharps and "D#" from four on.
constexpr SpellingTable kSharpSecond = {
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
    {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
    {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
    {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
    {"C", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
    {"B#", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B"},
};
// The first choice for flat keys starts from sharps at count 0 and takes on flats as the count
// rises, and it holds no double flats.
constexpr SpellingTable kFlatFirst = {
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"},
    {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
    {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"},
    {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
    {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"},
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
};
// The alternative for flat keys, where double flats appear from three flats on: pitch class 9 is
// "A" with two flats and "Bd" with three.
constexpr SpellingTable kFlatSecond = {
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"},
    {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb"},
    {"C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "Bd", "Bb", "Cb"},
    {"C", "Db", "Ed", "Eb", "Fb", "F", "Gb", "G", "Ab", "Bd", "Bb", "Cb"},
    {"C", "Db", "Ed", "Eb", "Fb", "F", "Gb", "Ad", "Ab", "Bd", "Bb", "Cb"},
    {"Dd", "Db", "Ed", "Eb", "Fb", "F", "Gb", "Ad", "Ab", "Bd", "Bb", "Cb"},
    {"Dd", "Db", "Ed", "Eb", "Fb", "Gd", "Gb", "Ad", "Ab", "Bd", "Bb", "Cb"},
};

// Reads the second character of a table entry, so "F#" gives '#'. A lone letter gives a space,
// which AccidentalFromCharacter maps to a natural.
char SpellingAccidental(const char* spelling) {
    return spelling[1] != '\0' ? spelling[1] : ' ';
}

int LetterIndex(char letter) {
    static constexpr char kLetters[] = "CDEFGAB";
    const char* p = std::strchr(kLetters, letter);
    // strchr also finds the terminating zero of the string, so '\0' is excluded by hand; otherwise
    // it would give index 7. A character that is not a note letter gives 0, the same as C.
    return p != nullptr && letter != '\0' ? static_cast<int>(p - kLetters) : 0;
}

int AccidentalFromCharacter(char c) {
    switch (c) {
    case ' ':
        return ACC_NATURAL;
    case '#':
        return ACC_SHARP;
    case 'b':
        return ACC_FLAT;
    case 'd':
        return ACC_DOUBLE_FLAT;
    case 'x':
        return ACC_DOUBLE_SHARP;
    default:
        return ACC_NONE;
    }
}

int PitchClassOf(int pitch) {
    // The remainder of a negative number is negative or zero in C++, so 12 is added and the
    // remainder taken again: -1 gives 11.
    return ((pitch % 12) + 12) % 12;
}

// Two keys match when their counts are equal and, unless the count is 0, their kinds.
bool SameKey(const KEYSIG& a, const KEYSIG& b) {
    return a.m_nAccidentals == b.m_nAccidentals &&
           (a.m_nAccidentals == 0 || a.m_nKind == b.m_nKind);
}

// A count outside 0 to 7 falls back to row 0, which keeps the lookups inside tables of eight rows.
int KeyRow(int count) {
    return count >= 0 && count <= 7 ? count : 0;
}

} // namespace

// ---- METER ----

METER::METER(const char* numerator, int denominator, bool bShowAsSymbol)
    : m_denominator(static_cast<BYTE>(denominator)), m_bShowAsSymbol(bShowAsSymbol ? 1 : 0) {
    // A null or empty numerator is accepted without an error and skips the parse; only text that
    // is present and malformed throws.
    if (numerator == nullptr || *numerator == '\0') {
        return;
    }
    if (!ParseNumerator(numerator)) {
        ThrowNotationError(11050, "Invalid meter numerator");
    }
}

// Reads up to four groups joined by plus signs, each from 1 to 255, so "3+2" gives the groups 3
// and 2. The groups gather in a local array and reach the meter once the whole text has passed, so
// a false result leaves the meter unchanged.
bool METER::ParseNumerator(const char* text) {
    BYTE groups[5] = {0, 0, 0, 0, 0};
    int count = 0;
    const char* part = text;
    for (;;) {
        const char* end = std::strchr(part, '+');
        const size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        if (count == 4) {
            return false; // a fifth group
        }
        char buffer[32] = {};
        // At most 31 characters are copied into the zeroed buffer, so the text stays terminated
        // however long the part is.
        std::memcpy(buffer, part, length < sizeof buffer - 1 ? length : sizeof buffer - 1);
        int value = 0; // stays 0 when the text holds no number that fits
        ReadNumber(buffer, NumberSyntax::decimal, value);
        // Also refuses empty parts, such as the one after a trailing plus, because value is still
        // 0 there. A group of 0 could not be stored, since zero ends the list.
        if (value < 1 || value > 255) {
            return false;
        }
        groups[count++] = static_cast<BYTE>(value);
        if (end == nullptr) {
            break;
        }
        part = end + 1;
    }
    SetGroups(*this, groups, count);
    m_bShowAsSymbol = 0;
    return true;
}

// Compares the denominator and the groups as written, not the length: 2+2 over 4 differs from 4
// over 4. The symbol flag takes no part.
bool METER::operator==(const METER& other) const {
    if (m_denominator != other.m_denominator) {
        return false;
    }
    for (int i = 0; i < 5; ++i) {
        if (m_groups[i] != other.m_groups[i]) {
            return false;
        }
        // Both meters end here, since the slots have just compared equal, and what lies after the
        // terminator must not count.
        if (m_groups[i] == 0) {
            return true;
        }
    }
    QV_ASSERT(false); // five groups without a terminator
    return true;
}

std::string METER::FormatNumerator() const {
    std::string text;
    const int count = GetGroupCount();
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += '+';
        }
        text += std::to_string(m_groups[i]);
    }
    return text;
}

int METER::GetNumerator() const {
    int sum = 0;
    const int count = GetGroupCount();
    for (int i = 0; i < count; ++i) {
        sum += m_groups[i];
    }
    return sum;
}

// Groups end at the first zero. The cap of 4 means that a value in the fifth slot is left out of
// the count, and so out of GetNumerator and FormatNumerator.
int METER::GetGroupCount() const {
    int count = 0;
    while (count < 4 && m_groups[count] != 0) {
        ++count;
    }
    return count;
}

// Returns the number of groups when they are all equal and 0 when they differ, so callers use it
// as a test and a count at once. A one-group meter gives 1 and a meter without groups gives 0.
int METER::GetEqualGroupCount() const {
    const int count = GetGroupCount();
    for (int i = 1; i < count; ++i) {
        if (m_groups[i] != m_groups[0]) {
            return 0;
        }
    }
    return count;
}

// The groups must be written as one: 2+2 over 4 has the length of 4/4 but does not qualify.
bool METER::IsCommonOrCutTime() const {
    return GetGroupCount() == 1 &&
           ((m_groups[0] == 4 && m_denominator == 4) || (m_groups[0] == 2 && m_denominator == 2));
}

// Accepts 3 or 1+1+1 over whatever denominator, so 3/8 is triple as well; 9/8 and 3+3+3 are not.
bool METER::IsTriple() const {
    const int count = GetGroupCount();
    if (count == 1) {
        return m_groups[0] == 3;
    }
    return count == 3 && m_groups[0] == 1 && m_groups[1] == 1 && m_groups[2] == 1;
}

bool METER::IsSimpleBeatPowerOfTwo() const {
    if (GetEqualGroupCount() == 0 || m_denominator == 0) {
        return false;
    }
    // Measures the first group in 128th notes, where 64 is a half note. It holds when a group
    // lasts a whole number of half notes: 2/4 gives 64 and passes, 3/4 gives 96 and fails, 6/4
    // gives 192 and passes.
    return (m_groups[0] * 128 / m_denominator) % 64 == 0;
}

int METER::GetBeatUnitTicks() const {
    // A whole note is 1920 ticks, so a quarter is 480 and a 128th is 15. A zero denominator gives
    // 0, and callers that divide by the unit have to guard against it.
    return m_denominator != 0 ? 1920 / m_denominator : 0;
}

int METER::GetLengthTicks() const {
    // The sum of the groups times one unit, so 6/8 is 6 * 240 = 1440 ticks.
    return GetNumerator() * GetBeatUnitTicks();
}

TIMEVALUE METER::GetLength() const {
    return TIMEVALUE(GetLengthTicks());
}

int METER::GetBeatTicks() const {
    int beat = 0;
    int pulse = 0;
    GetBeatAndPulseTicks(beat, pulse);
    return beat;
}

int METER::GetTranscriptionBeatTicks() const {
    // A denominator of 4 always uses the quarter note here, whatever beat GetBeatAndPulseTicks
    // would report.
    return m_denominator == 4 ? 480 : GetBeatTicks();
}

int METER::GetPulseTicks() const {
    int beat = 0;
    int pulse = 0;
    GetBeatAndPulseTicks(beat, pulse);
    return pulse;
}

int METER::GetPulseCount() const {
    const int pulse = GetPulseTicks();
    return pulse > 0 ? GetLengthTicks() / pulse : 0;
}

void METER::GetBeatIndexAndRemainder(int ticks, int& beatIndex, int& remainder) const {
    const int pulse = GetPulseTicks();
    const int length = GetLengthTicks();
    // A position at or past the barline is pulled back to the last tick, so the index stays inside
    // the measure. With 1920 ticks and a pulse of 480, position 1920 becomes 1919 and gives index
    // 3, remainder 479.
    if (ticks >= length) {
        ticks = length - 1;
    }
    // Without a pulse there is nothing to divide by, so the whole position is returned as the
    // remainder of beat 0.
    if (pulse <= 0) {
        beatIndex = 0;
        remainder = ticks;
        return;
    }
    beatIndex = ticks / pulse;
    remainder = ticks % pulse;
}

int METER::GetTicksFromBeat(int beatIndex, int remainder) const {
    // Multiplied in 64 bits so that a large beat index is clamped below and does not overflow
    // first.
    const std::int64_t ticks = static_cast<std::int64_t>(beatIndex) * GetPulseTicks() + remainder;
    const int length = GetLengthTicks();
    if (ticks < 0) {
        return 0;
    }
    // The barline itself is a valid result here, unlike in GetBeatIndexAndRemainder, which stops
    // one tick before it.
    return ticks > length ? length : static_cast<int>(ticks);
}

// Returns the groups under which notes are beamed, over a denominator that may differ from the
// meter's own but with the same total length. SplitAt builds on the result. Without a denominator
// it returns a default meter.
METER METER::GetBeamGrouping() const {
    METER result;
    if (m_denominator == 0) {
        return result;
    }
    const int count = GetGroupCount();
    if (count == 1 && m_groups[0] == 3) {
        // Twice the denominator must fit its byte: 3/128 is beamed 1+1+1 over 128.
        if (m_denominator * 2 > kMaxByteValue) {
            return FromGroups(1, 1, 1, 0, m_denominator);
        }
        // Three units are beamed as three pairs of the next smaller value, so 3/4 becomes 2+2+2
        // over 8. This returns before the rescaling below, so 3/2 stays 2+2+2 over 4.
        return FromGroups(2, 2, 2, 0, static_cast<BYTE>(m_denominator * 2));
    }
    if (count == 1 && m_groups[0] < 16) {
        SetGroups(result, kBeamGroupings[m_groups[0]].groups, 4);
        result.m_denominator = m_denominator;
    } else if (count == 1) {
        const int n = m_groups[0];
        // For n of 16 or more, u is a quarter of the largest power of two not above n. Three
        // groups of u follow a first group that takes the rest: 21 gives u = 4 and 9+4+4+4, and 16
        // gives 4+4+4+4. The first group lies between u and 5u - 1, so it fits a byte.
        const int u = 1 << (FloorLog2(n) - 2);
        return FromGroups(static_cast<BYTE>(n - 3 * u), static_cast<BYTE>(u), static_cast<BYTE>(u),
                          static_cast<BYTE>(u), m_denominator);
    } else {
        // The meter's own groups as stored (a meter read from a file may hold five).
        SetGroups(result, m_groups, 5);
        result.m_denominator = m_denominator;
    }
    int factor = 0;
    if (result.m_denominator == 2) {
        factor = 4;
    } else if (result.m_denominator == 4) {
        factor = 2;
    }
    // Half and quarter denominators are rewritten in eighths with the groups scaled to match: 4/4
    // comes from the table as 1+1+1+1 and leaves as 2+2+2+2 over 8. Unused slots stay zero, so the
    // terminator survives the multiplication.
    if (factor != 0) {
        result.m_denominator = 8;
        for (BYTE& g : result.m_groups) {
            g = static_cast<BYTE>(g * factor);
        }
    }
    return result;
}

// Merges two or four equal groups of 2 or of 4 into one group of the same sum: 2+2 becomes 4 and
// 4+4+4+4 becomes 16. Other groupings, such as 2+2+2, stay as they are, and so does the
// denominator.
void METER::SimplifyGroups() {
    const int count = GetGroupCount();
    const int equal = GetEqualGroupCount();
    if (equal == 0) {
        return;
    }
    const int g = m_groups[0];
    int merged = 0;
    if (g == 2 && (count == 2 || count == 4)) {
        merged = 2 * count;
    } else if (g == 4 && (count == 2 || count == 4)) {
        merged = 4 * count;
    }
    if (merged != 0) {
        const BYTE groups[1] = {static_cast<BYTE>(merged)};
        SetGroups(*this, groups, 1);
    }
}

// Groups of one unit carry no grouping, so 1+1+1 becomes a single 3 of the same length. A lone 1
// is left alone.
void METER::CollapseOnes() {
    const int count = GetGroupCount();
    if (count >= 2 && GetEqualGroupCount() == count && m_groups[0] == 1) {
        const BYTE groups[1] = {static_cast<BYTE>(count)};
        SetGroups(*this, groups, 1);
    }
}

// Drops the second half of the groups over an unchanged denominator, so 3+3+3+3 becomes 3+3. A
// single group is cleared, which leaves a meter without groups, and still returns true. False
// means an odd count above one or unequal groups, with nothing changed.
bool METER::HalveEqualGroups() {
    const int count = GetGroupCount();
    if (count == 1) {
        SetGroups(*this, m_groups, 0);
        return true;
    }
    if (count % 2 != 0 || GetEqualGroupCount() != count) {
        return false;
    }
    BYTE groups[5];
    std::memcpy(groups, m_groups, sizeof groups);
    SetGroups(*this, groups, count / 2);
    return true;
}

// Multiplies the length of the meter by divisor / factor. Each branch gives that same ratio and
// they differ in where it goes, the groups or the denominator. 6/8 with divisor 2 and factor 3
// becomes 2/4, from 1440 ticks to 960.
bool METER::ScaleDenominator(int divisor, int factor) {
    QV_ASSERT(divisor > 0 && factor > 0);
    const int count = GetGroupCount();
    bool bGroupsDivisible = true;
    for (int i = 0; i < count; ++i) {
        if (m_groups[i] % factor != 0) {
            bGroupsDivisible = false;
        }
    }
    const int d = m_denominator;
    // Preferred when the denominator divides to a power of two. If the groups do not divide by the
    // factor, the factor goes into the denominator instead: 3/4 with divisor 1 and factor 2
    // becomes 3/8.
    if (d % divisor == 0 && IsPowerOfTwo(d / divisor)) {
        if (bGroupsDivisible) {
            m_denominator = static_cast<BYTE>(d / divisor);
            for (int i = 0; i < count; ++i) {
                m_groups[i] = static_cast<BYTE>(m_groups[i] / factor);
            }
        } else {
            m_denominator = static_cast<BYTE>(d / divisor * factor);
        }
    } else if (IsPowerOfTwo(divisor) && bGroupsDivisible) {
        for (int i = 0; i < count; ++i) {
            m_groups[i] = static_cast<BYTE>(m_groups[i] / factor * divisor);
        }
    } else {
        m_denominator = static_cast<BYTE>(d * factor);
        for (int i = 0; i < count; ++i) {
            m_groups[i] = static_cast<BYTE>(m_groups[i] * divisor);
        }
    }
    return true;
}

// Makes this meter one group as long as both others together, counted in the finer of the two
// units. 3/4 and 3/8 give 1440 + 720 = 2160 ticks, which is 9 units of 240, so 9/8.
void METER::BuildFromLengths(const METER& first, const METER& second) {
    const int d =
        first.m_denominator > second.m_denominator ? first.m_denominator : second.m_denominator;
    const int total = first.GetLengthTicks() + second.GetLengthTicks();
    // Handled first because the unit 1920 / d below needs a nonzero denominator. The meter ends up
    // with no groups.
    if (d == 0 || total <= 0) {
        m_denominator = static_cast<BYTE>(d);
        SetGroups(*this, m_groups, 0);
        return;
    }
    int groups[1] = {total / (1920 / d)};
    int denominator = d;
    // Nothing has been stored yet, so a total that is not a whole number of units, or that no
    // denominator can hold, throws and leaves this meter as it was.
    if (total % (1920 / d) != 0 || !FitDenominator(groups, 1, denominator)) {
        ThrowNoMeterFits();
    }
    m_denominator = static_cast<BYTE>(denominator);
    const BYTE stored[1] = {static_cast<BYTE>(groups[0])};
    SetGroups(*this, stored, 1);
}

// Cuts the measure at a position and gives a plain one-group meter and a beam grouping for each
// side. 4/4 cut at 720 ticks works in eighths and gives 3/8 grouped 2+1 and 5/8 grouped 1+2+2.
// Throws when a part fits no meter or when its last group would be irregular.
void METER::SplitAt(const TIMEVALUE& split, METER& first, METER& firstGrouping, METER& second,
                    METER& secondGrouping) const {
    const int splitTicks = split.GetTicksFast();
    const int u = splitTicks / 15; // the split point in 1/128 notes
    // The common divisor with 4096 takes out the power of two in the split point, which leaves the
    // coarsest denominator that can express it: 720 ticks are 48 units, the divisor is 16 and d is
    // 8. When the divisor exceeds 128 this gives 0, and the meter's own denominator replaces it
    // next.
    int d = 128 / GreatestCommonDivisor(u, 4096);
    if (d < m_denominator) {
        d = m_denominator;
    }
    QV_ASSERT(d > 0);
    // The counts over d, kept wide until each value has a denominator that holds them.
    const int firstCount = d * u / 128;
    // The second count is what the first leaves of the whole measure, so the two parts add up to
    // the original length.
    const int secondCount = (GetLengthTicks() / 15) * d / 128 - firstCount;
    GroupList firstGroups;
    GroupList secondGroups;

    const METER beams = GetBeamGrouping();
    const int D = beams.m_denominator;
    const int beamGroups = beams.GetGroupCount();
    bool bMerged = false;
    int start = 0;
    // Runs to five because GetBeamGrouping can hand on a stored fifth group. The test on D
    // protects the divisions in the body.
    for (int i = 0; i < 5 && beams.m_groups[i] != 0 && D != 0; ++i) {
        const int g = beams.m_groups[i];
        const int end = start + (1920 / D) * g;
        if (end <= splitTicks) {
            // Converts the group from units of D to units of d. In 4/4 cut at 960 ticks, d is 4
            // and D is 8, so a group of 2 becomes 1.
            firstGroups.Append(g * d / D);
        } else if (start < splitTicks) {
            // The group that the split cuts.
            const int a = (splitTicks - start) * d / 1920;
            const int b = (end - splitTicks) * d / 1920;
            // A piece that is not a power of two is written as two groups, the larger first, so 3
            // becomes 2+1. From the fourth group on there is no room for an extra group, and the
            // piece stays whole.
            if (a == 0 || IsPowerOfTwo(a) || i == 3 || i == 4) {
                firstGroups.Append(a);
            } else {
                const int p = LargestPowerOfTwoAtMost(a);
                firstGroups.Append(p);
                firstGroups.Append(a - p);
            }
            // After the cut the order is mirrored, with the remainder first: 3 becomes 1+2. If the
            // cut falls in the first of four groups, three more follow, and splitting this piece
            // would make five.
            if (b != 0 && !IsPowerOfTwo(b) && !(i == 0 && beamGroups == 4)) {
                const int p = LargestPowerOfTwoAtMost(b);
                secondGroups.Append(b - p);
                secondGroups.Append(p);
            } else {
                secondGroups.Append(b);
            }
        } else if (secondGroups.count >= 4) {
            // A fifth group joins the fourth.
            secondGroups.values[3] += g * d / D;
            bMerged = true;
        } else {
            secondGroups.Append(g * d / D);
        }
        start = end;
    }
    if (bMerged) {
        const int last = secondGroups.values[3];
        // A merged last group is accepted when it is a power of two or three times one, such as 4
        // or 6; a 5 or a 7 is refused with an error.
        if (!IsPowerOfTwo(last) && !(last % 3 == 0 && IsPowerOfTwo(last / 3))) {
            METER shown;
            secondGroups.StoreInto(shown, d);
            char text[128];
            std::snprintf(text, sizeof text, "The last division of meter %s would be irregular",
                          shown.FormatNumerator().c_str());
            ThrowNotationError(27172, text);
        }
    }
    // Each part over the denominator d, or a coarser one where d would need a count above
    // what a meter holds.
    GroupList firstMeter;
    firstMeter.Append(firstCount);
    GroupList secondMeter;
    secondMeter.Append(secondCount);
    // From here on only local values are read, so an output may be this meter itself. Each part
    // finds its own denominator, so the four results need not share one.
    first = firstMeter.Fitted(d);
    second = secondMeter.Fitted(d);
    firstGrouping = firstGroups.Fitted(d);
    secondGrouping = secondGroups.Fitted(d);
    // Rescaling can leave groups of one unit: 4/4 cut in half gives 1+1 over 4 on each side, which
    // becomes a plain 2.
    firstGrouping.CollapseOnes();
    secondGrouping.CollapseOnes();
}

// Lists the positions in the measure in rising order, positive where a beat starts and negated in
// between, and returns how many were written, at most capacity. For 2+3 over 8 the list is 0,
// -240, 480, -720, -960 with a unit of 240.
int METER::GetBeatOffsets(int* offsets, int capacity, int& unit) const {
    int count = 0;
    if (GetGroupCount() != 1) {
        unit = GetBeatUnitTicks();
        int start = 0;
        for (int i = 0; i < 4 && m_groups[i] != 0; ++i) {
            for (int k = 0; k < m_groups[i] && count < capacity; ++k) {
                const int offset = start + k * unit;
                // The sign carries the beat mark, so a reader has to take the absolute value to
                // get the position. Position 0 has no sign but is always a beat, as the start of
                // the first group.
                offsets[count++] = k == 0 ? offset : -offset;
            }
            start += m_groups[i] * unit;
        }
        return count;
    }
    int beat = 0;
    int pulse = 0;
    GetBeatAndPulseTicks(beat, pulse);
    unit = pulse;
    const int length = GetLengthTicks();
    // A single group is walked in pulses, and the multiples of the beat are the positive ones. A
    // pulse of 0 would never advance t, so it ends the loop at once.
    for (int t = 0; pulse > 0 && t < length && count < capacity; t += pulse) {
        offsets[count++] = t % beat == 0 ? t : -t;
    }
    return count;
}

// Returns the length of the largest metric unit that starts at the position. In 4/4, position 0
// gives the whole measure of 1920 and position 720 gives 240. The flag turns off the whole-measure
// and three-unit levels, so that nothing above the beat unit is returned.
int METER::GetMetricUnitAt(int ticks, bool bNoMeasureOrTriple) const {
    int u = GetBeatUnitTicks();
    QV_ASSERT(u > 0);
    if (GetGroupCount() == 1 && !bNoMeasureOrTriple) {
        const int n = m_groups[0];
        if (n == 1 || IsPowerOfTwo(n)) {
            u = GetLengthTicks();
        } else if (n % 3 == 0 && ticks % (3 * u) == 0) {
            return 3 * u;
        }
    }
    if (ticks % u == 0) {
        return u;
    }
    int r = ticks % u;
    if (r % 15 == 0) {
        // On the 128th grid the unit is halved until it divides the position: 720 in a 1920
        // measure tries 960 and 480, then returns 240.
        for (int v = u / 2; v >= 15; v /= 2) {
            if (ticks % v == 0) {
                return v;
            }
        }
        return 15;
    }
    // A tuplet's subdivision: the remainder as a whole, a third or a fifth, halved until one
    // fits the unit. The halving can pass by the unit that does divide the offset (a
    // triplet on the last beat of a long measure), or find none: the largest divisor of the
    // unit that divides the offset is that subdivision, when it is on the 128th grid's
    // scale. Offsets off that scale keep the halving's answer, 15 when it found none.
    int nFound = 0;
    // With a unit of 480 and position 320, neither the unit nor three or five times it divides by
    // 320; after one halving 160 divides the unit. Halving reaches 1, which divides everything,
    // before it could reach 0, so the modulo has no zero divisor.
    for (int round = 0; round < 10; ++round) {
        if (u % r == 0) {
            nFound = r;
            break;
        }
        if ((3 * u) % r == 0) {
            nFound = r / 3;
            break;
        }
        if ((5 * u) % r == 0) {
            nFound = r / 5;
            break;
        }
        r /= 2;
    }
    if (nFound > 0 && ticks % nFound == 0) {
        return nFound;
    }
    // Position 1760 in a 1920 measure is a triplet on the last beat. The halving runs down to 6,
    // which does not divide 1760, and the common divisor gives the right 160.
    const int nCommon = std::gcd(ticks, u);
    return nCommon >= 15 ? nCommon : nFound > 0 ? nFound : 15;
}

// True at the start of a unit and at an offset inside it of 15 ticks times a power of two. With a
// unit of 480, offset 240 qualifies, while 360 is 24 times 15 and does not. The position has to
// lie before the end of the measure.
bool METER::IsOnBeatGrid(int ticks) const {
    const int u = GetBeatUnitTicks();
    int start = 0;
    for (int i = 0; i < 4 && m_groups[i] != 0; ++i) {
        const int length = m_groups[i] * u;
        if (ticks == start) {
            return true;
        }
        if (ticks < start + length) {
            const int offset = ticks - start;
            if (offset % u == 0) {
                return true;
            }
            const int r = offset % u;
            return r % 15 == 0 && IsPowerOfTwo(r / 15);
        }
        start += length;
    }
    QV_ASSERT(false); // past the last group
    return false;
}

// Ranks a position from 1, the strongest, to 4. In 4/4, position 0 gives 1, 960 gives 2, 480 and
// 1440 give 3, the half unit at 240 gives 3 and 120 gives 4. Positions past the last group give 4.
int METER::GetBeatStrength(int ticks) const {
    const int u = GetBeatUnitTicks();
    int start = 0;
    for (int i = 0; i < 4 && m_groups[i] != 0 && u > 0; ++i) {
        const int g = m_groups[i];
        const int length = g * u;
        if (ticks < start + length) {
            const int offset = ticks - start;
            if (offset == 0) {
                return 1;
            }
            if (offset % u == 0) {
                const int unitIndex = offset / u;
                // An even group has a secondary accent at its middle unit, while an odd group has
                // no middle unit, so its inner units all rank 2.
                if (g % 2 != 0 || unitIndex * 2 == g) {
                    return 2;
                }
                return 3;
            }
            return offset % u == u / 2 ? 3 : 4;
        }
        start += length;
    }
    return 4;
}

int METER::GetBeamBreakTicks() const {
    const int u = GetBeatUnitTicks();
    const int ticks = u < 240 ? u : 240;
    // The unit, capped at an eighth note, is replaced by two units when it is under an eighth of
    // the measure. 12/16 has units of 120 in 1440 ticks, and 120 is below 180, so the result is
    // 240.
    return ticks < GetLengthTicks() / 8 ? 2 * u : ticks;
}

namespace {

// Bisects [lo, hi] down to the smallest half that holds [start, end].
void BisectSpan(int& lo, int& hi, int start, int end) {
    // Each round keeps the half that contains the whole span and stops when the middle cuts it.
    // The span 480 to 960 in 0 to 1920 narrows to 0 to 960, then to 480 to 960, and 720 ends it.
    for (int round = 0;; ++round) {
        const int mid = lo + (hi - lo) / 2;
        const bool bLower = start >= lo && end <= mid;
        const bool bUpper = start >= mid && end <= hi;
        if (!bLower && !bUpper) {
            return;
        }
        QV_ASSERT(round < 10);
        if (bLower) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
}

} // namespace

// Widens start and end to the metric span that encloses them. The group that holds the start is
// found first, and then either the measure, the group or one unit is bisected. A start past the
// last group leaves both values untouched.
void METER::SplitDurationAtBeats(int& start, int& end) const {
    const int u = GetBeatUnitTicks();
    QV_ASSERT(u > 0);
    const int count = GetGroupCount();
    int groupStart = 0;
    int groupLength = 0;
    bool bFound = false;
    for (int i = 0; i < count; ++i) {
        groupLength = m_groups[i] * u;
        if (start < groupStart + groupLength) {
            bFound = true;
            break;
        }
        groupStart += groupLength;
    }
    if (!bFound) {
        return;
    }
    const bool bEqualPowerOfTwo = GetEqualGroupCount() != 0 && IsPowerOfTwo(count);
    const int groupEnd = groupStart + groupLength;
    int lo = 0;
    int hi = GetLengthTicks();
    // A span that leaves its group is measured against the whole measure. Bisecting is meaningful
    // only when the groups are equal and their number is a power of two, because the halves then
    // fall on group borders; otherwise the whole measure is the answer.
    if (end > groupEnd) {
        if (bEqualPowerOfTwo) {
            BisectSpan(lo, hi, start, end);
        }
    } else {
        // The unit of an end position is the unit that it closes.
        const int lastTick = end > start ? end - 1 : end;
        // In an irregular meter a span over several units takes the whole group, since halving the
        // group need not hit a unit border.
        if (!bEqualPowerOfTwo && (start - groupStart) / u != (lastTick - groupStart) / u) {
            lo = groupStart;
            hi = groupEnd;
        } else {
            lo = groupStart;
            hi = groupEnd;
            // A group such as 1440 ticks, 96 times 15, does not halve down to its units. In 3/4
            // the span 480 to 720 is therefore bisected from the unit 480 to 960, which gives 480
            // to 720.
            if (groupLength % 15 != 0 || !IsPowerOfTwo(groupLength / 15)) {
                // From the unit that holds the start, unless the span reaches past it.
                const int unitStart = groupStart + (start - groupStart) / u * u;
                if (end <= unitStart + u) {
                    lo = unitStart;
                    hi = unitStart + u;
                }
            }
            BisectSpan(lo, hi, start, end);
        }
    }
    start = lo;
    end = hi;
}

// Gives the step for a length from its note value, dots and tuplet. A length of 0, one above the
// measure or one that has no note value gives a single beat unit.
void METER::GetDurationForLength(TIMEVALUE& duration, int length) const {
    const int u = GetBeatUnitTicks();
    int value = 0;
    int dots = 0;
    int tuplet = 0;
    if (length == 0 || length > GetLengthTicks() ||
        !DurationToNoteValue(length, value, dots, tuplet)) {
        duration = TIMEVALUE(u);
        return;
    }
    const int base = tuplet != 0 ? u / tuplet : u;
    int ticks = 0;
    if (dots == 0) {
        if (value <= 0) {
            ticks = base;
        } else {
            ticks = tuplet != 0 ? 480 / (value * tuplet) : 480 / value;
        }
    } else {
        if (value <= 0) {
            ticks = base << dots;
        } else {
            // Each dot halves the result once more: value 2 with one dot gives 480 / 4 = 120
            // ticks. Where value is 0 or less, the branch above doubles the base for each dot
            // instead.
            ticks = tuplet != 0 ? 480 / tuplet / (value << dots) : 480 / (value << dots);
        }
    }
    duration = TIMEVALUE(ticks);
}

void METER::GetDurationName(std::string& text) const {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%i ", GetNumerator());
    text = buffer;
    switch (m_denominator) {
    case 2:
        text += "half";
        break;
    case 4:
        text += "quarter";
        break;
    case 8:
        text += "eighth";
        break;
    case 16:
        text += "sixteenth";
        break;
    case 32:
        text += "thirty-second";
        break;
    // Denominators without a word of their own are written as a number, so three units over 64
    // read "3 64th notes".
    default:
        std::snprintf(buffer, sizeof buffer, "%ith", m_denominator);
        text += buffer;
        break;
    }
    text += " notes";
}

// Writes the tempo mark as a backslash, the glyph number and the beats per minute, and returns the
// glyph. The tempo is in microseconds per quarter note: 500000 in 4/4 reads 120, and in 6/8 the
// beat is three eighths, 750000 microseconds, which reads 80.
int METER::GetTempoBeatUnit(int tempo, std::string& text) const {
    const bool bTripleGroup = GetGroupCount() == 1 && m_groups[0] % 3 == 0;
    int glyph = 213;
    // Widened before scaling, because a tempo times 3 can pass the range of int.
    std::int64_t scaled = tempo;
    if (m_denominator == 2) {
        glyph = 211;
        scaled = scaled * 2;
    } else if (m_denominator == 8) {
        glyph = bTripleGroup ? 212 : 215;
        scaled = bTripleGroup ? scaled * 3 / 2 : scaled / 2;
    } else if (m_denominator == 16) {
        glyph = bTripleGroup ? 214 : 216;
        scaled = bTripleGroup ? scaled * 3 / 4 : scaled / 4;
    }
    // A tempo of zero or less, or one that scales down to zero, shows 0 and is not divided by.
    const int bpm = scaled > 0 ? static_cast<int>(60000000 / scaled) : 0;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\\%i= %i", glyph, bpm);
    text = buffer;
    return glyph;
}

// ---- KEYSIG ----

void KEYSIG::FormatName(std::string& text, bool bMajor) const {
    const char* name = nullptr;
    // Without an accidental kind the count is ignored and the name is C or A.
    if (m_nKind == ACC_NONE) {
        name = bMajor ? "C" : "A";
    } else {
        const int row = KeyRow(m_nAccidentals);
        if (m_nKind == ACC_FLAT) {
            name = bMajor ? kMajorFlatNames[row] : kMinorFlatNames[row];
        } else {
            name = bMajor ? kMajorSharpNames[row] : kMinorSharpNames[row];
        }
    }
    text.clear();
    for (const char* p = name; *p != '\0'; ++p) {
        // The escapes carry the numbers that GetAccidentalGlyph returns for a sharp and a flat.
        // The capital B of a note name does not match 'b', so B flat major becomes "B", the escape
        // and " Major".
        if (*p == '#') {
            text += "\\076";
        } else if (*p == 'b') {
            text += "\\079";
        } else {
            text += *p;
        }
    }
    text += bMajor ? " Major" : " Minor";
}

// Moves the major tonic by the interval and picks the key on the new pitch class that has fewer
// accidentals. D major up 3 lands on pitch class 5, where one flat beats five sharps, so F major.
// Whole octaves return before anything is touched.
void KEYSIG::Transpose(int semitones) {
    const int remainder = semitones % 12;
    if (remainder == 0) {
        return;
    }
    if (m_nAccidentals < 0 || m_nAccidentals > 7) {
        m_nAccidentals = 0;
    }
    const int tonic =
        m_nKind == ACC_FLAT ? kFlatTonics[m_nAccidentals] : kSharpTonics[m_nAccidentals];
    // The remainder is at least -11, so adding 120 keeps the sum positive without changing its
    // pitch class.
    const int pc = (tonic + remainder + 120) % 12;
    const int flats = kFlatsByPitchClass[pc];
    const int sharps = kSharpsByPitchClass[pc];
    if (flats < sharps) {
        m_nAccidentals = flats;
        m_nKind = ACC_FLAT;
    } else if (sharps < flats) {
        m_nAccidentals = sharps;
        m_nKind = ACC_SHARP;
    } else if (pc == 0) {
        m_nAccidentals = 0;
    } else {
        // The counts tie at pitch classes 0 and 6 alone. At 6 both spellings have six accidentals,
        // so the direction decides: upward gives F sharp, downward G flat.
        m_nAccidentals = 6;
        m_nKind = remainder < 0 ? ACC_FLAT : ACC_SHARP;
    }
}

int KEYSIG::GetTonicPitchClass() const {
    if (m_nAccidentals == 0) {
        return 0;
    }
    const int* table = m_nKind == ACC_FLAT ? kFlatsByPitchClass : kSharpsByPitchClass;
    // Looks the count up in reverse. Counts 1 to 7 occur once in each table, so the first match is
    // the only one: seven flats give 11.
    for (int pc = 0; pc < 12; ++pc) {
        if (table[pc] == m_nAccidentals) {
            return pc;
        }
    }
    return 0;
}

// Semitones above the major tonic, from 0 to 11. In D major pitch class 1 is -1 before the wrap
// and 11 after it, the leading note.
int KEYSIG::GetPitchClassDegree(int pitchClass) const {
    return ((pitchClass - GetTonicPitchClass()) % 12 + 12) % 12;
}

// Works from pitches outside the key as well. In G major, F (65) has degree 10, so the next pitch
// is 66 upward and 64 downward.
int KEYSIG::GetNextScalePitch(int pitch, bool bUp) const {
    const int degree = GetPitchClassDegree(PitchClassOf(pitch));
    return bUp ? pitch + kScaleStepUp[degree] : pitch - kScaleStepDown[degree];
}

int KEYSIG::GetTonicMidiNote() const {
    // The range from middle C to the B above it contains each pitch class once, so the tonic is
    // found within the loop.
    for (int pitch = 60; pitch <= 71; ++pitch) {
        if (GetPitchClassDegree(pitch % 12) == 0) {
            return pitch;
        }
    }
    return 60;
}

int KEYSIG::GetTonicLetter() const {
    if (m_nAccidentals < 1 || m_nAccidentals > 6) {
        return 0;
    }
    return m_nKind == ACC_FLAT ? kFlatTonicLetters[m_nAccidentals - 1]
                               : kSharpTonicLetters[m_nAccidentals - 1];
}

// Picks the letter and accidental for a pitch from the two tables of the kind in effect. An entry
// that alone carries the wanted accidental wins; otherwise bPreferFirst decides. With three
// sharps, pitch 67 has "Fx" and "G", neither with a plain sharp, so the flag chooses.
void KEYSIG::GetNoteSpelling(int pitch, bool bPreferFirst, bool bMarkDiatonic, int& letter,
                             int& accidental, bool& bDiatonic, int kindOverride) const {
    // A nonzero override changes the tables and the wanted accidental but not the row, which still
    // comes from the key's own count.
    const int kind = kindOverride != 0 ? kindOverride : m_nKind;
    const bool bSharpPair = kind == ACC_SHARP || kind == ACC_DOUBLE_SHARP;
    const int row = KeyRow(m_nAccidentals);
    const int pc = PitchClassOf(pitch);
    const char* first = (bSharpPair ? kSharpFirst : kFlatFirst)[row][pc];
    const char* second = (bSharpPair ? kSharpSecond : kFlatSecond)[row][pc];
    char wanted = 'd';
    switch (kind) {
    case ACC_SHARP:
        wanted = '#';
        break;
    case ACC_DOUBLE_SHARP:
        wanted = 'x';
        break;
    case ACC_FLAT:
        wanted = 'b';
        break;
    case ACC_NATURAL:
        wanted = ' ';
        break;
    default:
        break;
    }
    const bool bFirstHas = SpellingAccidental(first) == wanted;
    const bool bSecondHas = SpellingAccidental(second) == wanted;
    const bool bSecondOnly = bSecondHas && !bFirstHas;
    const char* chosen =
        ((bFirstHas && !bSecondHas) || (bPreferFirst && !bSecondOnly)) ? first : second;
    letter = LetterIndex(chosen[0]);
    const int degree = GetPitchClassDegree(pc);
    bDiatonic = degree == 0 || degree == 2 || degree == 4 || degree == 5 || degree == 7 ||
                degree == 9 || degree == 11;
    // A note of the scale needs no sign beside it when bMarkDiatonic is set: F# in G major returns
    // the letter F with ACC_NONE.
    accidental = (bMarkDiatonic && bDiatonic) ? ACC_NONE
                                              : AccidentalFromCharacter(SpellingAccidental(chosen));
}

// Spells a pitch class by fixed thresholds on the key, without the tables. Pitch class 3 is D#
// from two sharps on and E flat below that.
void KEYSIG::GetDefaultSpelling(int pitchClass, int& letter, int& accidental) const {
    // At most one of the two counts is nonzero, so a sharp key fails each flat test and a flat key
    // each sharp test. A key of neither kind fails both.
    const int sharps = m_nKind == ACC_SHARP ? m_nAccidentals : 0;
    const int flats = m_nKind == ACC_FLAT ? m_nAccidentals : 0;
    // Letters C = 0 .. B = 6.
    switch (PitchClassOf(pitchClass)) {
    case 0:
        letter = 0, accidental = ACC_NATURAL;
        break;
    case 1:
        if (sharps >= 1) {
            letter = 0, accidental = ACC_SHARP;
        } else {
            letter = 1, accidental = ACC_FLAT;
        }
        break;
    case 2:
        letter = 1, accidental = ACC_NATURAL;
        break;
    case 3:
        if (sharps >= 2) {
            letter = 1, accidental = ACC_SHARP;
        } else {
            letter = 2, accidental = ACC_FLAT;
        }
        break;
    case 4:
        if (flats >= 2) {
            letter = 3, accidental = ACC_FLAT;
        } else {
            letter = 2, accidental = ACC_NATURAL;
        }
        break;
    case 5:
        letter = 3, accidental = ACC_NATURAL;
        break;
    case 6:
        if (sharps >= 1) {
            letter = 3, accidental = ACC_SHARP;
        } else {
            letter = 4, accidental = ACC_FLAT;
        }
        break;
    case 7:
        letter = 4, accidental = ACC_NATURAL;
        break;
    case 8:
        if (sharps >= 1) {
            letter = 4, accidental = ACC_SHARP;
        } else {
            letter = 5, accidental = ACC_FLAT;
        }
        break;
    case 9:
        letter = 5, accidental = ACC_NATURAL;
        break;
    case 10:
        letter = 6, accidental = ACC_FLAT;
        break;
    default: // 11
        if (flats >= 1) {
            letter = 0, accidental = ACC_FLAT;
        } else {
            letter = 6, accidental = ACC_NATURAL;
        }
        break;
    }
}

int KEYSIG::GetTonicStaffLine(int clef) const {
    // Staff steps count seven to an octave with C as 0. G major has its tonic at note 67, so 5 * 7
    // + 4 = 39, and the treble clef puts that 6 steps below its top line.
    const int step = (GetTonicMidiNote() / 12) * 7 + GetTonicLetter();
    return GetStaffLineForClef(static_cast<BYTE>(step), clef);
}

// The order does not matter: each pair is tried both ways round.
bool KEYSIG::IsEnharmonicPair(const KEYSIG& other) const {
    for (const auto& pair : kEnharmonicPairs) {
        if ((SameKey(*this, pair[0]) && SameKey(other, pair[1])) ||
            (SameKey(*this, pair[1]) && SameKey(other, pair[0]))) {
            return true;
        }
    }
    return false;
}

// Writes partner only when the key belongs to a pair; on false it keeps its old value. Six flats
// give six sharps and back.
bool KEYSIG::GetEnharmonicPartner(KEYSIG& partner) const {
    for (const auto& pair : kEnharmonicPairs) {
        if (SameKey(*this, pair[0])) {
            partner = pair[1];
            return true;
        }
        if (SameKey(*this, pair[1])) {
            partner = pair[0];
            return true;
        }
    }
    return false;
}

// ---- Clefs and accidentals ----

int GetStaffPositionForClef(int diatonicStep, int clef) {
    // Each constant is the diatonic step of the clef's top line, so the result counts steps
    // downward from it and is negative above it. In the treble clef 45 is 6 * 7 + 3, an F, and
    // gives 0.
    switch (clef) {
    case CLEF_BASS:
        return 33 - diatonicStep;
    case CLEF_TENOR:
        return 37 - diatonicStep;
    case CLEF_ALTO:
        return 39 - diatonicStep;
    case CLEF_TREBLE:
        return 45 - diatonicStep;
    case CLEF_TREBLE_8VA:
        return 52 - diatonicStep;
    case CLEF_TREBLE_8VB:
        return 38 - diatonicStep;
    case CLEF_NONE:
    case CLEF_PERCUSSION:
        return 0;
    default:
        QV_ASSERT(false);
        return 0;
    }
}

int GetStaffLineForClef(BYTE diatonicStep, int clef) {
    const int step = diatonicStep;
    // Has the same constants as GetStaffPositionForClef, and a change to one has to be made in the
    // other. The step comes in as a byte, so it lies between 0 and 255.
    switch (clef) {
    case CLEF_BASS:
        return 33 - step;
    case CLEF_TENOR:
        return 37 - step;
    case CLEF_ALTO:
        return 39 - step;
    case CLEF_TREBLE:
        return 45 - step;
    case CLEF_TREBLE_8VA:
        return 52 - step;
    case CLEF_TREBLE_8VB:
        return 38 - step;
    case CLEF_NONE:
    case CLEF_PERCUSSION:
        return 0;
    default:
        QV_ASSERT(false);
        return 0;
    }
}

int GetClefTopLinePitch(int clef) {
    // These are the MIDI notes of the top-line steps used above: treble step 45 is the F in octave
    // 6, so 6 * 12 + 5 = 77. Clefs without pitch return 0.
    switch (clef) {
    case CLEF_BASS:
        return 57;
    case CLEF_TENOR:
        return 64;
    case CLEF_ALTO:
        return 67;
    case CLEF_TREBLE:
        return 77;
    case CLEF_TREBLE_8VA:
        return 89;
    case CLEF_TREBLE_8VB:
        return 65;
    case CLEF_NONE:
    case CLEF_PERCUSSION:
        return 0;
    default:
        QV_ASSERT(false);
        return 0;
    }
}

int AccidentalFromMenuIndex(int index) {
    switch (index) {
    case 1:
        return ACC_NATURAL;
    case 2:
        return ACC_SHARP;
    case 3:
        return ACC_FLAT;
    case 4:
        return ACC_DOUBLE_FLAT;
    default:
        QV_ASSERT(false);
        return ACC_NONE;
    }
}

// For the indexes 1 to 3 this undoes AccidentalFromMenuIndex, so the two have to be changed
// together.
int MenuIndexFromAccidental(int accidental) {
    switch (accidental) {
    case ACC_SHARP:
        return 2;
    case ACC_NATURAL:
        return 1;
    case ACC_FLAT:
        return 3;
    default:
        QV_ASSERT(false);
        return ACC_NONE;
    }
}

// A code and the same code plus 24 share a glyph. Codes that match neither a case nor the variant
// test get glyph 78.
int GetAccidentalGlyph(int code) {
    switch (code) {
    case ACC_SHARP:
    case ACC_SHARP + 24:
        return 76;
    case ACC_DOUBLE_SHARP:
    case ACC_DOUBLE_SHARP + 24:
        return 77;
    case ACC_FLAT:
    case ACC_FLAT + 24:
        return 79;
    case ACC_DOUBLE_FLAT:
    case ACC_DOUBLE_FLAT + 24:
        return 80;
    default:
        if (IsAccidentalVariant8(code)) {
            // The glyph lies a fixed 72 above the code, so the variant codes and their glyphs have
            // to stay in the same order.
            return 81 + (code - 9);
        }
        return 78;
    }
}

// ---- Names and units ----

void GetGMDrumNoteRange(int& low, int& high) {
    // The bounds of the General MIDI percussion map. GetGMDrumNoteName tests the same two numbers
    // itself, so they have to agree.
    low = 35;
    high = 81;
}

void GetGMDrumNoteName(int note, std::string& text) {
    // Notes outside the range get a single space, not an empty string. Inside it the resource id
    // is 61000 plus the note, from 61035 to 61081.
    if (note < 35 || note > 81) {
        text = " ";
        return;
    }
    ::LoadString(static_cast<UINT>(61000 + note), text);
}

// Loads the string at 62000 plus id and splits it at the first semicolon; later semicolons stay in
// the second part. Text without one goes whole into both parts.
bool LoadSplitResourceString(int id, std::string& first, std::string& second) {
    std::string text;
    // LoadString returns 0 when it loads nothing. Both outputs are cleared so that a caller who
    // ignores the result does not see old text.
    if (::LoadString(static_cast<UINT>(62000 + id), text) == 0) {
        first.clear();
        second.clear();
        return false;
    }
    const size_t semicolon = text.find(';');
    if (semicolon == std::string::npos) {
        first = text;
        second = text;
    } else {
        first = text.substr(0, semicolon);
        second = text.substr(semicolon + 1);
    }
    return true;
}

// Converts between units 1 and 0 with the ratio of inches to centimetres; other pairs, equal units
// included, return the value unchanged. The cast drops the fraction, so 10 becomes 25 and 25 comes
// back as 9: repeated conversion drifts downward.
int ConvertLengthUnits(int fromUnit, int value, int toUnit) {
    if (fromUnit == 1 && toUnit == 0) {
        return static_cast<int>(value * 2.54);
    }
    if (fromUnit == 0 && toUnit == 1) {
        return static_cast<int>(value * 0.39370078740157477);
    }
    return value;
}

} // namespace QV
