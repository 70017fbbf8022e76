// Chord names: the song's display options and the chord-name text: reading it into its root,
// bass, triad and extension, writing it back with the display options, the glyphs it is
// shown with, and which written notes are tones of a chord.
//
// A chord-name text is the root letter (A to G; a to g read as upper case) with an optional
// '#' or 'b', then an optional bass ("/", its letter, an optional '#' or 'b'), then the
// suffix: a triad mark ("m", "dim", "-", "o", "aug", "+") and an extension ("7", "6",
// "maj7", "9", "79", "maj79", "7(#9)", "sus4", "7sus4", "13" and their variants).
#pragma once

#include "platform/core/Object.h"

#include <string>

namespace QV {

// The choices of how chord names are written: five values, all 0 when made.
//  0 diminished triad "dim" / "-"; 1 diminished seventh "dim7" / "-7" / "o";
//  2 half-diminished seventh "m7b5" / "o/"; 3 augmented triad "aug" / "+";
//  4 major seventh (and ninth) "maj7" / "ma7".
class CChordNameDisplayOptions : public CObject {
    DECLARE_SERIAL(CChordNameDisplayOptions)
public:
    CChordNameDisplayOptions() = default;
    CChordNameDisplayOptions(const CChordNameDisplayOptions& other) : CObject() { *this = other; }
    CChordNameDisplayOptions& operator=(const CChordNameDisplayOptions& other);
    bool operator==(const CChordNameDisplayOptions& other) const;

    // Five 16-bit words, read back into the 32-bit values.
    void Serialize(CArchive& ar) override;

    int m_nChoice[5] = {0, 0, 0, 0, 0};
};

// Triad kinds and extension codes of a parsed chord name.
enum ChordTriad { kTriadMajor = 0, kTriadMinor = 1, kTriadDiminished = 2, kTriadAugmented = 3 };
enum ChordExtension {
    kExtensionNone = 0,
    kExtensionSeventh = 1,        // with a diminished triad the half-diminished chord
    kExtensionSixth = 2,          // with a diminished triad the diminished seventh
    kExtensionMajorSeventh = 3,
    kExtensionNinth = 4,
    kExtensionSeventhNinth = 5,
    kExtensionMajorNinth = 6,
    kExtensionSeventhSharpNinth = 7,
    kExtensionSuspendedFourth = 8,
    kExtensionSeventhSuspendedFourth = 9,
    kExtensionThirteenth = 10,
};
constexpr int kChordTriadCount = 4;
constexpr int kChordExtensionCount = 11;

// The pitch class of a letter A to G with '#', 'b' or ' '.
int ChordNamePitchClass(char letter, char accidental);

// The root and bass of a chord-name text and the suffix after them. False when the text
// starts with no root or its bass has no letter; a missing accidental or bass letter is ' '.
bool ParseRootAndBass(const std::string& text, int& rootPitchClass, char& rootLetter,
                      char& rootAccidental, char& bassLetter, char& bassAccidental,
                      std::string& suffix);

// The whole chord name; true when all of the suffix is understood. The choices, when given,
// are set to 0 and then record the spellings the text uses.
bool ParseChordName(const std::string& text, int& rootPitchClass, char& rootLetter,
                    char& rootAccidental, char& bassLetter, char& bassAccidental, int& triad,
                    int& extension, CChordNameDisplayOptions* pChoices);

// The text back from its parts: the root and its accidental, "/" and the bass when there is
// one, the suffix; blank accidentals are left out.
void BuildChordName(std::string& text, char rootLetter, char rootAccidental, char bassLetter,
                    char bassAccidental, const std::string& suffix);

// The suffix of a triad and extension as the choices write it.
void FormatChordSuffix(std::string& suffix, int triad, int extension,
                       const CChordNameDisplayOptions& choices);

// The chord name of its parts: the suffix, then BuildChordName.
void FormatChordName(std::string& text, char rootLetter, char rootAccidental, char bassLetter,
                     char bassAccidental, int triad, int extension,
                     const CChordNameDisplayOptions& choices);

// The text a chord name is drawn with: '#' and 'b' become the sharp and flat glyphs (escapes
// "\076" and "\079"), '+' "\111", '-' "\110", "o/" "\108", any other 'o' "\107". A suffix
// written after a triad mark with a leading backslash ("\maj7", "\ma7", and with a ninth)
// is shown in parentheses ("m(maj7)").
void ChordNameToDisplayText(std::string& out, const std::string& text);

// Accidental codes of written notes: 1 sharp, 2 double sharp, 3 natural, 4 flat, 5 double
// flat, 16 none.
constexpr int kChordAccidentalSharp = 1;
constexpr int kChordAccidentalDoubleSharp = 2;
constexpr int kChordAccidentalNatural = 3;
constexpr int kChordAccidentalFlat = 4;
constexpr int kChordAccidentalDoubleFlat = 5;
constexpr int kChordAccidentalNone = 16;

// Whether a written note (letter 0 = A to 6 = G, accidental code) is the given step above a
// root (letter 0..6, accidental code 1, 4 or 16) in the root's major scale, altered by
// -1, 0 or +1.
bool IsIntervalNote(int noteLetter, int noteAccidental, int rootLetter, int rootAccidental,
                    int step, int alteration);

// Whether a written note is a tone of the chord of the root, triad and extension.
bool IsChordToneOf(int noteLetter, int noteAccidental, int rootLetter, int rootAccidental,
                   int triad, int extension);

} // namespace QV
