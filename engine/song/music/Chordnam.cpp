/*
 * Translates chord-name text into codes for triad and extension and back, and judges written notes
 * against those codes. When reading, ParseRootAndBass cuts off the root and bass, and
 * ParseChordName passes the remaining suffix through a SuffixReader, first for the triad mark and
 * then for the extension. When writing, FormatChordSuffix makes the suffix and BuildChordName puts
 * root and bass before it. The display choices link both directions: parsing records which
 * spelling was used, and formatting picks its spelling from them. The interval and chord-tone
 * tests work on letter indices and accidental codes instead of text.
 */
#include "engine/song/music/Chordnam.h"

#include "platform/core/Archive.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace QV {

IMPLEMENT_SERIAL(CChordNameDisplayOptions, CObject, 513 | VERSIONABLE_SCHEMA)

CChordNameDisplayOptions&
CChordNameDisplayOptions::operator=(const CChordNameDisplayOptions& other) {
    std::copy(std::begin(other.m_nChoice), std::end(other.m_nChoice), m_nChoice);
    return *this;
}

bool CChordNameDisplayOptions::operator==(const CChordNameDisplayOptions& other) const {
    return std::equal(std::begin(m_nChoice), std::end(m_nChoice), std::begin(other.m_nChoice));
}

// The five words have no count before them, so their number and order are the stored layout.
// Values lose their upper 16 bits and are read back zero-extended: -1 returns as 65535, which
// FormatChordSuffix treats as out of range just like -1.
void CChordNameDisplayOptions::Serialize(CArchive& ar) {
    for (int& v : m_nChoice) {
        if (ar.IsStoring()) {
            ar << static_cast<WORD>(v);
        } else {
            WORD w = 0;
            ar >> w;
            v = w;
        }
    }
}

namespace {

// A note letter A to G, lower case taken as upper; 0 when the character is none.
char ChordNameLetter(char c) {
    if (c >= 'a' && c <= 'g') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    return c >= 'A' && c <= 'G' ? c : 0;
}

// The pitch classes of the letters A to G.
constexpr int kLetterPitchClass[7] = {9, 11, 0, 2, 4, 5, 7};

// The reading position in a suffix.
class SuffixReader {
public:
    // The reader keeps a reference, so the suffix string must outlive it and stay unchanged.
    explicit SuffixReader(const std::string& suffix) : m_text(suffix) {}

    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Past the end this answers '\0', so a caller can look ahead without checking the length
    // first.
    char Peek(std::size_t ahead = 0) const {
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    // Compares the next characters with the word; on a match the reader passes it. Letters
    // compare without case; the marks that stand for chords ('m', 'a', '-', 'o', '/', '+')
    // and the digits compare exactly.
    bool Matches(const char* word) {
        const std::size_t n = std::strlen(word);
        // The position grows only by the length of a matched word, so it cannot pass the end and
        // this unsigned subtraction cannot wrap.
        if (m_text.size() - m_pos < n) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const char a = m_text[m_pos + i];
            const char b = word[i];
            // Case matters just for one-character words: 'M' is not taken as the minor mark 'm',
            // while "Maj7" and "DIM" match their lower-case words.
            const bool exact = n == 1 && std::strchr("ma-o/+769", b) != nullptr;
            if (exact ? a != b
                      : std::tolower(static_cast<unsigned char>(a)) !=
                            std::tolower(static_cast<unsigned char>(b))) {
                return false;
            }
        }
        m_pos += n;
        return true;
    }

private:
    const std::string& m_text;
    std::size_t m_pos = 0;
};

// Choices are numbered from 1 here but from 0 in the array and the header's list: choice 3 is
// m_nChoice[2], the half-diminished spelling. A null pointer means the caller does not want the
// spellings.
void SetChoice(CChordNameDisplayOptions* pChoices, int nChoice, int nValue) {
    if (pChoices != nullptr) {
        pChoices->m_nChoice[nChoice - 1] = nValue;
    }
}

} // namespace

// Answers -1 for a character that is no note letter; an accidental other than '#' and 'b' counts
// as none.
int ChordNamePitchClass(char letter, char accidental) {
    const char l = ChordNameLetter(letter);
    if (l == 0) {
        return -1;
    }
    int pc = kLetterPitchClass[l - 'A'];
    if (accidental == '#') {
        pc = (pc + 1) % 12;
    } else if (accidental == 'b') {
        // Adding 11 lowers by one semitone without going negative: C flat is (0 + 11) % 12 = 11.
        pc = (pc + 11) % 12;
    }
    return pc;
}

// Cuts the text from left to right. "Bb/Dm7" gives root B with 'b', pitch class (11 + 11) % 12 =
// 10, bass D without accidental and the suffix "m7". The suffix must be a different string from
// the text, because it is cleared before the text is read.
bool ParseRootAndBass(const std::string& text, int& rootPitchClass, char& rootLetter,
                      char& rootAccidental, char& bassLetter, char& bassAccidental,
                      std::string& suffix) {
    rootPitchClass = 0;
    rootLetter = ' ';
    rootAccidental = ' ';
    bassLetter = ' ';
    bassAccidental = ' ';
    suffix.clear();
    size_t i = 0;
    const char root = text.empty() ? 0 : ChordNameLetter(text[0]);
    if (root == 0) {
        return false;
    }
    rootLetter = root;
    ++i;
    // A 'b' directly after the root letter is read as a flat, so "bb7" is B flat with the suffix
    // "7".
    if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
        rootAccidental = text[i++];
    }
    rootPitchClass = ChordNamePitchClass(rootLetter, rootAccidental);
    // The bass is looked for only here, before the suffix. In "Cm7/G" the slash comes later, so
    // "m7/G" becomes the suffix and ParseChordName answers false for it. The slash of "Co/"
    // likewise stays in the suffix, as part of the half-diminished mark.
    if (i < text.size() && text[i] == '/') {
        const char bass = i + 1 < text.size() ? ChordNameLetter(text[i + 1]) : 0;
        if (bass == 0) {
            // The root outputs are already filled at this point, while the suffix stays empty.
            return false;
        }
        bassLetter = bass;
        i += 2;
        if (i < text.size() && (text[i] == '#' || text[i] == 'b')) {
            bassAccidental = text[i++];
        }
    }
    suffix = text.substr(i);
    return true;
}

// Works in two passes over the suffix, and the second may replace the triad or extension set by
// the first. False does not mean untouched outputs: "C7x" reports the seventh and then fails on
// the unread "x".
bool ParseChordName(const std::string& text, int& rootPitchClass, char& rootLetter,
                    char& rootAccidental, char& bassLetter, char& bassAccidental, int& triad,
                    int& extension, CChordNameDisplayOptions* pChoices) {
    triad = kTriadMajor;
    extension = kExtensionNone;
    if (pChoices != nullptr) {
        // The choices are cleared before the root is checked, so text without a root also resets
        // them.
        std::fill(std::begin(pChoices->m_nChoice), std::end(pChoices->m_nChoice), 0);
    }
    std::string suffix;
    if (!ParseRootAndBass(text, rootPitchClass, rootLetter, rootAccidental, bassLetter,
                          bassAccidental, suffix)) {
        return false;
    }
    SuffixReader p(suffix);
    // 1. The triad.
    if (p.Peek() == 'm' && p.Peek(1) != 'a') {
        // An 'm' followed by 'a' does not get here; it is left for the "maj7" and "ma7" forms
        // below.
        p.Matches("m");
        triad = kTriadMinor;
        // Both spellings are tried as a whole because a plain "7" must stay unread for the second
        // pass: "m7" becomes a minor triad with a seventh, "m7b5" a diminished triad with a
        // seventh.
        if (p.Matches("7/b5") || p.Matches("7b5")) {
            triad = kTriadDiminished;
            extension = kExtensionSeventh;
            SetChoice(pChoices, 3, 0);
        }
    } else if (p.Matches("dim")) {
        triad = kTriadDiminished;
        if (p.Matches("7")) {
            // With a diminished triad the sixth code stands for the diminished seventh;
            // FormatChordSuffix and the tone table in IsChordToneOf rely on the same pairing.
            extension = kExtensionSixth;
            SetChoice(pChoices, 2, 0);
        } else {
            SetChoice(pChoices, 1, 0);
        }
    } else if (p.Matches("-")) {
        triad = kTriadDiminished;
        if (p.Matches("7")) {
            extension = kExtensionSixth;
            SetChoice(pChoices, 2, 1);
        } else {
            SetChoice(pChoices, 1, 1);
        }
    } else if (p.Matches("o")) {
        triad = kTriadDiminished;
        if (p.Matches("/")) {
            extension = kExtensionSeventh;
            SetChoice(pChoices, 3, 1);
        } else {
            // A bare "o" already means the diminished seventh, unlike "dim" and "-", which need a
            // following "7".
            extension = kExtensionSixth;
            SetChoice(pChoices, 2, 2);
        }
    } else if (p.Matches("aug")) {
        triad = kTriadAugmented;
        SetChoice(pChoices, 4, 0);
    } else if (p.Matches("+")) {
        triad = kTriadAugmented;
        SetChoice(pChoices, 4, 1);
    }
    // 2. The extension; the first form that matches wins.
    if (p.Matches("7sus4")) {
        // The longer forms starting with "7" must be tried before the plain "7". Otherwise the "7"
        // would be consumed alone and "sus4" would remain, making the parse fail.
        triad = kTriadMajor;
        extension = kExtensionSeventhSuspendedFourth;
    } else if (p.Matches("7(#9)") || p.Matches("7/#9") || p.Matches("7#9")) {
        extension = kExtensionSeventhSharpNinth;
    } else if (p.Matches("7")) {
        extension = kExtensionSeventh;
        if (p.Matches("/9") || p.Matches("9")) {
            extension = kExtensionSeventhNinth;
        }
    } else if (p.Matches("6")) {
        extension = kExtensionSixth;
    } else if (p.Matches("9")) {
        extension = kExtensionNinth;
    } else if (p.Matches("sus4") || p.Matches("(sus4)")) {
        extension = kExtensionSuspendedFourth;
    } else if (p.Matches("13")) {
        extension = kExtensionThirteenth;
    } else if (p.Matches("maj7")) {
        // This form sets the major triad whatever mark came before it. That is why
        // FormatChordSuffix puts a backslash between a triad mark and "maj7".
        triad = kTriadMajor;
        extension = kExtensionMajorSeventh;
        SetChoice(pChoices, 5, 0);
        if (p.Matches("/9") || p.Matches("9")) {
            extension = kExtensionMajorNinth;
        }
    } else if (p.Matches("ma7")) {
        // "ma79" is what the choice writes for the major ninth, so it reads back.
        triad = kTriadMajor;
        extension = kExtensionMajorSeventh;
        SetChoice(pChoices, 5, 1);
        if (p.Matches("/9") || p.Matches("9")) {
            extension = kExtensionMajorNinth;
        }
    } else {
        // The forms written after a triad mark keep that triad (a minor major seventh
        // "m\maj7" stays minor) and read their ninth as the plain forms do.
        int nChoice = -1;
        if (p.Matches("(maj7)") || p.Matches("\\maj7")) {
            nChoice = 0;
        } else if (p.Matches("(ma7)") || p.Matches("\\ma7")) {
            nChoice = 1;
        }
        // With -1 no major seventh form matched, and the extension keeps what the triad pass gave
        // it, such as the sixth code from "dim7".
        if (nChoice >= 0) {
            extension = kExtensionMajorSeventh;
            SetChoice(pChoices, 5, nChoice);
            if (p.Matches("/9") || p.Matches("9")) {
                extension = kExtensionMajorNinth;
            }
        }
    }
    // 3.
    return p.AtEnd();
}

// The bass is written ahead of the suffix because ParseRootAndBass expects it there. The suffix
// must not be the same string as the text, which is cleared first.
void BuildChordName(std::string& text, char rootLetter, char rootAccidental, char bassLetter,
                    char bassAccidental, const std::string& suffix) {
    text.clear();
    text += rootLetter;
    if (rootAccidental != ' ') {
        text += rootAccidental;
    }
    if (bassLetter != ' ') {
        text += '/';
        text += bassLetter;
        if (bassAccidental != ' ') {
            text += bassAccidental;
        }
    }
    text += suffix;
}

// An out-of-range choice falls back to the first spelling for the three diminished forms. For the
// augmented triad and the major seventh it leaves the mark out: with c[3] = 2 a plain augmented
// triad gives an empty suffix, which reads back as major.
void FormatChordSuffix(std::string& suffix, int triad, int extension,
                       const CChordNameDisplayOptions& choices) {
    static const char* const kDiminishedSeventh[] = {"dim7", "-7", "o"};
    static const char* const kHalfDiminished[] = {"m7b5", "o/"};
    static const char* const kDiminished[] = {"dim", "-"};
    static const char* const kAugmented[] = {"aug", "+"};
    // Indexed by the ChordExtension codes, so the order must follow that enumeration. Entries 3
    // and 6 are empty because the major seventh and major ninth depend on a choice and are written
    // separately below.
    static const char* const kExtension[kChordExtensionCount] = {
        "", "7", "6", "", "9", "79", "", "7(#9)", "sus4", "7sus4", "13"};
    suffix.clear();
    const int* c = choices.m_nChoice;
    // 1. The diminished sevenths are whole suffixes.
    if (triad == kTriadDiminished && extension == kExtensionSixth) {
        suffix = c[1] >= 0 && c[1] <= 2 ? kDiminishedSeventh[c[1]] : kDiminishedSeventh[0];
        return;
    }
    if (triad == kTriadDiminished && extension == kExtensionSeventh) {
        suffix = c[2] >= 0 && c[2] <= 1 ? kHalfDiminished[c[2]] : kHalfDiminished[0];
        return;
    }
    // 2. The triad mark, then the extension.
    if (triad == kTriadMinor) {
        suffix = "m";
    } else if (triad == kTriadDiminished) {
        suffix = c[0] >= 0 && c[0] <= 1 ? kDiminished[c[0]] : kDiminished[0];
    } else if (triad == kTriadAugmented && c[3] >= 0 && c[3] <= 1) {
        suffix = kAugmented[c[3]];
    }
    // Guards the table index below; the triad mark written so far is kept.
    if (extension < 0 || extension >= kChordExtensionCount) {
        return;
    }
    if (extension == kExtensionMajorSeventh || extension == kExtensionMajorNinth) {
        if (c[4] == 0 || c[4] == 1) {
            // The backslash keeps the triad when the text is read again: "m\maj7" stays minor,
            // whereas "mmaj7" would be parsed as major.
            if (triad != kTriadMajor) {
                suffix += '\\';
            }
            suffix += c[4] == 0 ? "maj7" : "ma7";
            if (extension == kExtensionMajorNinth) {
                suffix += '9';
            }
        }
    } else if (extension == kExtensionSuspendedFourth && triad != kTriadMajor) {
        suffix += "(sus4)";
    } else {
        suffix += kExtension[extension];
    }
}

void FormatChordName(std::string& text, char rootLetter, char rootAccidental, char bassLetter,
                     char bassAccidental, int triad, int extension,
                     const CChordNameDisplayOptions& choices) {
    std::string suffix;
    FormatChordSuffix(suffix, triad, extension, choices);
    BuildChordName(text, rootLetter, rootAccidental, bassLetter, bassAccidental, suffix);
}

// Goes through the text once, so the escapes it emits are not translated again: "Bbo/" becomes
// "B\079\108". The output must be a different string from the text, since it is cleared first.
void ChordNameToDisplayText(std::string& out, const std::string& text) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#') {
            out += "\\076";
        } else if (c == 'b') {
            out += "\\079";
        } else if (c == '+') {
            out += "\\111";
        } else if (c == '-') {
            out += "\\110";
        } else if (c == 'o' && i + 1 < text.size() && text[i + 1] == '/') {
            // The pair has to be tested before the single 'o', or the half-diminished mark would
            // show the other glyph followed by a slash. The extra step skips the slash.
            out += "\\108";
            ++i;
        } else if (c == 'o') {
            out += "\\107";
        } else if (c == '\\' && (text.compare(i + 1, 4, "maj7") == 0 ||
                                 text.compare(i + 1, 3, "ma7") == 0)) {
            // The major seventh after a triad mark, with its ninth, in parentheses.
            const std::size_t n = text.compare(i + 1, 4, "maj7") == 0 ? 4 : 3;
            // For "m\maj79" the backslash is at 1 and n is 4, so end starts at 6, finds the '9'
            // and moves to 7; the five characters from 2 are written as "(maj79)".
            std::size_t end = i + 1 + n;
            if (end < text.size() && text[end] == '9') {
                ++end;
            }
            out += '(';
            out += text.substr(i + 1, end - i - 1);
            out += ')';
            // Stops on the last copied character, because the loop itself adds one more.
            i = end - 1;
        } else {
            out += c;
        }
    }
}

namespace {

// The accidental code of an alteration of -2 to +2 semitones.
int AccidentalOfAlteration(int alteration) {
    // Two semitones either way are enough for IsIntervalNote: a major scale on an unaltered letter
    // needs at most one accidental per note, and a sharp or flat root shifts that by one.
    switch (alteration) {
    case -2: return kChordAccidentalDoubleFlat;
    case -1: return kChordAccidentalFlat;
    case 1: return kChordAccidentalSharp;
    case 2: return kChordAccidentalDoubleSharp;
    default: return kChordAccidentalNone;
    }
}

// A written "none" or natural.
bool IsPlain(int accidental) {
    return accidental == kChordAccidentalNone || accidental == kChordAccidentalNatural;
}

} // namespace

// Tests the spelling, not the sound: D sharp is no minor third of C, because the letter must be E.
// Steps count from 0, so 2 is the third. For root A, step 2 and alteration -1, the target letter
// is C, the scale asks for C sharp (9 + 4 - 0 = 13, which is 1 above C), and lowering it accepts C
// with a natural or no accidental.
bool IsIntervalNote(int noteLetter, int noteAccidental, int rootLetter, int rootAccidental,
                    int step, int alteration) {
    static constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};
    if (rootLetter < 0 || rootLetter > 6 || step < 0 || step > 6) {
        return false;
    }
    // 1.
    const int targetLetter = (rootLetter + step) % 7;
    if (noteLetter != targetLetter) {
        return false;
    }
    // 2. The accidental the step has in the root's major scale.
    int rootPc = kLetterPitchClass[rootLetter];
    if (rootAccidental == kChordAccidentalSharp) {
        rootPc += 1;
    } else if (rootAccidental == kChordAccidentalFlat) {
        rootPc -= 1;
    } else if (rootAccidental != kChordAccidentalNone) {
        // Only sharp, flat and none are accepted for the root; even a written natural is refused,
        // so a caller has to pass none instead.
        return false;
    }
    // Brings the difference into 0 to 11, and values above 6 then become flats. For root F and
    // step 3 it is 5 + 5 - 11 = -1, then 11, then -1 again: B flat.
    int diff = ((rootPc + kMajorScale[step] - kLetterPitchClass[targetLetter]) % 12 + 12) % 12;
    if (diff > 6) {
        diff -= 12;
    }
    const int expected = AccidentalOfAlteration(diff);
    // 3.
    if (alteration == 0) {
        return noteAccidental == expected ||
               (expected == kChordAccidentalNone && IsPlain(noteAccidental));
    }
    // The accidental expected by the scale is raised by one semitone. A step that is already
    // double sharp would need a third sharp, which has no code, so the default answers false;
    // lowering a double flat below ends the same way.
    if (alteration == 1) {
        switch (expected) {
        case kChordAccidentalSharp: return noteAccidental == kChordAccidentalDoubleSharp;
        case kChordAccidentalFlat: return IsPlain(noteAccidental);
        case kChordAccidentalDoubleFlat: return noteAccidental == kChordAccidentalFlat;
        case kChordAccidentalNone: return noteAccidental == kChordAccidentalSharp;
        default: return false;
        }
    }
    if (alteration == -1) {
        switch (expected) {
        case kChordAccidentalSharp: return IsPlain(noteAccidental);
        case kChordAccidentalDoubleSharp: return noteAccidental == kChordAccidentalSharp;
        case kChordAccidentalFlat: return noteAccidental == kChordAccidentalDoubleFlat;
        case kChordAccidentalNone: return noteAccidental == kChordAccidentalFlat;
        default: return false;
        }
    }
    return false;
}

// The octave plays no part, so a ninth is stored as step 1 and a thirteenth as step 5. A
// diminished seventh is expected in its sixth spelling: for root C that is A, not B double flat.
bool IsChordToneOf(int noteLetter, int noteAccidental, int rootLetter, int rootAccidental,
                   int triad, int extension) {
    struct Tone {
        int step;
        int alteration;
    };
    // Rows follow the ChordTriad codes. Each tone is a step counted from 0 and its change from the
    // root's major scale: {2, -1} is the minor third and {4, 1} the raised fifth.
    static constexpr Tone kTriadTones[kChordTriadCount][3] = {
        {{0, 0}, {2, 0}, {4, 0}},
        {{0, 0}, {2, -1}, {4, 0}},
        {{0, 0}, {2, -1}, {4, -1}},
        {{0, 0}, {2, 0}, {4, 1}},
    };
    // The further tones of each extension; step -1 ends a row.
    static constexpr Tone kExtensionTones[kChordExtensionCount][3] = {
        {{-1, 0}, {-1, 0}, {-1, 0}}, {{6, -1}, {-1, 0}, {-1, 0}}, {{5, 0}, {-1, 0}, {-1, 0}},
        {{6, 0}, {-1, 0}, {-1, 0}},  {{1, 0}, {-1, 0}, {-1, 0}},  {{6, -1}, {1, 0}, {-1, 0}},
        {{6, 0}, {1, 0}, {-1, 0}},   {{1, 1}, {3, -1}, {6, -1}},  {{3, 0}, {-1, 0}, {-1, 0}},
        {{3, 0}, {6, -1}, {-1, 0}},  {{5, 0}, {6, -1}, {-1, 0}},
    };
    // Both codes index the tables below, so values outside them are answered as no chord tone
    // before any lookup.
    if (triad < 0 || triad >= kChordTriadCount || extension < 0 ||
        extension >= kChordExtensionCount) {
        return false;
    }
    auto holds = [&](const Tone& t) {
        return t.step >= 0 && IsIntervalNote(noteLetter, noteAccidental, rootLetter,
                                             rootAccidental, t.step, t.alteration);
    };
    if (std::any_of(std::begin(kTriadTones[triad]), std::end(kTriadTones[triad]), holds) ||
        std::any_of(std::begin(kExtensionTones[extension]), std::end(kExtensionTones[extension]),
                    holds)) {
        return true;
    }
    // The half-diminished seventh is written as a diminished triad with the seventh: its
    // sixth step (the diminished seventh) counts too.
    return triad == kTriadDiminished && extension == kExtensionSeventh && holds({5, 0});
}

} // namespace QV
