// Chord-name texts: reading, writing with the display options, the display glyphs and the
// chord-tone test.
#include "SongBytes.h"

#include "engine/engrave/Entextc.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Chordnam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using QV::CChordNameDisplayOptions;

namespace {

// Collects what ParseChordName writes. The -1 and 0 defaults differ from the results of a
// successful parse, so a field that was left unset fails the comparison.
struct Parsed {
    bool ok = false;
    int pc = -1;
    char root = 0, rootAcc = 0, bass = 0, bassAcc = 0;
    int triad = -1, extension = -1;
    CChordNameDisplayOptions choices;
};

Parsed Parse(const std::string& text) {
    Parsed p;
    p.ok = QV::ParseChordName(text, p.pc, p.root, p.rootAcc, p.bass, p.bassAcc, p.triad,
                              p.extension, &p.choices);
    return p;
}

// The five choices pick the spelling of a chord mark. The first is "dim" or "-" for the triad, the
// second "dim7", "-7" or "o", the third "m7b5" or "o/", the fourth "aug" or "+", and the fifth
// "maj7" or "ma7", numbered from 0 in that order.
CChordNameDisplayOptions Choices(int c1, int c2, int c3, int c4, int c5) {
    CChordNameDisplayOptions o;
    o.m_nChoice[0] = c1;
    o.m_nChoice[1] = c2;
    o.m_nChoice[2] = c3;
    o.m_nChoice[3] = c4;
    o.m_nChoice[4] = c5;
    return o;
}

// The pairs of triad and extension whose written text reads back as another chord: a
// seventh-with-suspended-fourth names no third, and after a diminished mark a '7' is read
// as the diminished seventh.
bool ReadsAsAnother(int triad, int extension) {
    if (extension == QV::kExtensionSeventhSuspendedFourth) {
        return triad != QV::kTriadMajor;
    }
    // "Cdim79", for example, comes back as a diminished chord with the ninth extension, and
    // "Cdim7(#9)" is not accepted at all.
    return triad == QV::kTriadDiminished &&
           (extension == QV::kExtensionSeventhNinth || extension == QV::kExtensionSeventhSharpNinth);
}

} // namespace

TEST(ChordNameText, EveryChordTypeFormatsAndReadsBack) {
    // The pitch class counts semitones from C, so G# is 8 and Bb is 10. A blank stands for no
    // accidental and, as a bass letter, for no bass.
    struct Root {
        char letter, accidental;
        int pc;
    };
    // Roots of sharp and of flat keys, and the plain ones.
    const std::vector<Root> roots = {{'C', ' ', 0}, {'F', '#', 6}, {'B', 'b', 10},
                                     {'E', 'b', 3}, {'G', '#', 8}, {'B', ' ', 11}};
    struct Bass {
        char letter, accidental;
    };
    const std::vector<Bass> basses = {{' ', ' '}, {'E', ' '}, {'D', 'b'}, {'C', '#'}};
    // The first two sets use value 0 and value 1 throughout, and the third brings in "o", the only
    // spelling with value 2. It writes "Cdim", "Co", "Cm7b5", "C+" and "Cmaj7" side by side, so a
    // choice read from the wrong place would be noticed.
    const std::vector<CChordNameDisplayOptions> choiceSets = {
        Choices(0, 0, 0, 0, 0), Choices(1, 1, 1, 1, 1), Choices(0, 2, 0, 1, 0),
        Choices(1, 0, 1, 0, 1)};
    int nChecked = 0;
    std::vector<std::string> written;
    for (const Root& r : roots) {
        for (const Bass& b : basses) {
            for (const CChordNameDisplayOptions& choices : choiceSets) {
                for (int triad = 0; triad < QV::kChordTriadCount; ++triad) {
                    for (int ext = 0; ext < QV::kChordExtensionCount; ++ext) {
                        std::string text;
                        QV::FormatChordName(text, r.letter, r.accidental, b.letter, b.accidental,
                                            triad, ext, choices);
                        const Parsed p = Parse(text);
                        // The text has been formatted and parsed by now; only the comparison is
                        // left out for pairs that cannot come back the same.
                        if (ReadsAsAnother(triad, ext)) {
                            continue;
                        }
                        ++nChecked;
                        SCOPED_TRACE(text);
                        ASSERT_TRUE(p.ok);
                        EXPECT_EQ(p.pc, r.pc);
                        EXPECT_EQ(p.root, r.letter);
                        EXPECT_EQ(p.rootAcc, r.accidental);
                        EXPECT_EQ(p.bass, b.letter);
                        EXPECT_EQ(p.bassAcc, b.accidental);
                        EXPECT_EQ(p.triad, triad);
                        EXPECT_EQ(p.extension, ext);
                        // The choices read from the text write the same text again.
                        std::string again;
                        QV::FormatChordName(again, p.root, p.rootAcc, p.bass, p.bassAcc,
                                            p.triad, p.extension, p.choices);
                        EXPECT_EQ(again, text);
                        // Only chords without a bass are collected, as the list further down names
                        // plain C chords.
                        if (r.letter == 'C' && b.letter == ' ') {
                            written.push_back(text);
                        }
                    }
                }
            }
        }
    }
    // Guards against loops that skip too much: the 96 combinations of root, bass and choices must
    // contribute more than 38 chords each on average.
    EXPECT_GT(nChecked, 6 * 4 * 4 * 38);
    // The texts of a C chord, spot-checked against what users read.
    for (const char* t : {"C", "Cm", "Cdim", "C-", "Caug", "C+", "C7", "Cm7", "Cm7b5", "Co/",
                          "Cdim7", "C-7", "Co", "Cmaj7", "Cma7", "Cm\\maj7", "C+\\ma7", "C9",
                          "C79", "Cmaj79", "Cma79", "Cm\\maj79", "C7(#9)", "Cm7(#9)", "Csus4",
                          "Cm(sus4)", "C+(sus4)", "C7sus4", "C13", "Cm13", "Cdim13", "Caug6"}) {
        EXPECT_NE(std::find(written.begin(), written.end(), t), written.end()) << t;
    }
}

TEST(ChordNameText, TheTextsThatReadAsAnotherChord) {
    // A seventh with suspended fourth has no third: its triad mark goes.
    CChordNameDisplayOptions none;
    std::string text;
    QV::FormatChordName(text, 'D', ' ', ' ', ' ', QV::kTriadMinor,
                        QV::kExtensionSeventhSuspendedFourth, none);
    // The writer still puts the "m" of the minor triad; it is the reader that answers a major one.
    EXPECT_EQ(text, "Dm7sus4");
    Parsed p = Parse(text);
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.triad, QV::kTriadMajor);
    EXPECT_EQ(p.extension, QV::kExtensionSeventhSuspendedFourth);
    // After "dim" a 7 is the diminished seventh; a "(#9)" after it is not understood.
    p = Parse("Cdim79");
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.triad, QV::kTriadDiminished);
    EXPECT_EQ(p.extension, QV::kExtensionNinth);
    EXPECT_FALSE(Parse("Cdim7(#9)").ok);
}

TEST(ChordNameText, TheGrammarsCases) {
    // Triad and extension are the plain numbers of the constants. "Cm7b5" is triad 2 with
    // extension 1, a diminished triad with an ordinary seventh, while "Cdim7" has extension 2.
    // Several rows give different spellings of one chord: "C7(#9)", "C7/#9" and "C7#9" all yield
    // extension 7.
    struct Case {
        const char* text;
        bool ok;
        int triad, extension;
        int choice; // 1-based choice to check, 0 none
        int value;
    };
    // Capitals are accepted in "CMAJ7", but a lone "M" is not a major mark, so "CM7" fails. A
    // slash right after the root asks for a bass letter, which is why "C/" and "C/X7" fail, while
    // in "Co/" it belongs to the chord mark.
    const std::vector<Case> cases = {
        {"C", true, 0, 0, 0, 0},          {"Cm7", true, 1, 1, 0, 0},
        {"Cdim", true, 2, 0, 1, 0},       {"C-", true, 2, 0, 1, 1},
        {"Co/", true, 2, 1, 3, 1},        {"Cm7b5", true, 2, 1, 3, 0},
        {"Cm7/b5", true, 2, 1, 3, 0},     {"C7sus4", true, 0, 9, 0, 0},
        {"Cmaj79", true, 0, 6, 5, 0},     {"Cmaj7/9", true, 0, 6, 5, 0},
        {"C7(#9)", true, 0, 7, 0, 0},     {"C7/#9", true, 0, 7, 0, 0},
        {"C7#9", true, 0, 7, 0, 0},       {"CMAJ7", true, 0, 3, 5, 0},
        {"CM7", false, 0, 0, 0, 0},       {"Cma79", true, 0, 6, 5, 1},
        {"Cma7/9", true, 0, 6, 5, 1},     {"C(maj7)", true, 0, 3, 5, 0},
        {"Co", true, 2, 2, 2, 2},         {"C-7", true, 2, 2, 2, 1},
        {"Cdim7", true, 2, 2, 2, 0},      {"Caug", true, 3, 0, 4, 0},
        {"C+", true, 3, 0, 4, 1},         {"C7/9", true, 0, 5, 0, 0},
        {"Csus4", true, 0, 8, 0, 0},      {"C(sus4)", true, 0, 8, 0, 0},
        {"C13", true, 0, 10, 0, 0},       {"Cm\\ma7", true, 1, 3, 5, 1},
        {"C7x", false, 0, 0, 0, 0},       {"H7", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},          {"C/", false, 0, 0, 0, 0},
        {"C/X7", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed p = Parse(c.text);
        EXPECT_EQ(p.ok, c.ok);
        // Nothing is checked about the values left behind by a text that was refused.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(p.triad, c.triad);
        EXPECT_EQ(p.extension, c.extension);
        if (c.choice != 0) {
            // The table numbers the choices from 1 so that 0 can mean no check; the array starts
            // at 0.
            EXPECT_EQ(p.choices.m_nChoice[c.choice - 1], c.value);
        }
    }
    // Lower-case letters are read as upper case.
    int pc = 0;
    char root = 0, rootAcc = 0, bass = 0, bassAcc = 0;
    std::string suffix;
    // The bass comes directly after the root, before the suffix: "c#/gbm7" splits into C#, the
    // bass Gb and the rest "m7".
    ASSERT_TRUE(QV::ParseRootAndBass("c#/gbm7", pc, root, rootAcc, bass, bassAcc, suffix));
    EXPECT_EQ(pc, 1);
    EXPECT_EQ(root, 'C');
    EXPECT_EQ(rootAcc, '#');
    EXPECT_EQ(bass, 'G');
    EXPECT_EQ(bassAcc, 'b');
    EXPECT_EQ(suffix, "m7");
    ASSERT_TRUE(QV::ParseRootAndBass("Cb", pc, root, rootAcc, bass, bassAcc, suffix));
    // C is 0 and the flat takes one away, which wraps round to 11.
    EXPECT_EQ(pc, 11);
}

TEST(ChordNameText, SuffixesAfterATriadMarkAndOtherChoices) {
    std::string s;
    QV::FormatChordSuffix(s, QV::kTriadMinor, QV::kExtensionMajorSeventh, Choices(0, 0, 0, 0, 0));
    // After a triad mark the major seventh is set off with a backslash, and the suspended fourth
    // below goes into brackets. With a major triad there is no mark, and the texts are just "maj7"
    // and "sus4".
    EXPECT_EQ(s, "m\\maj7");
    QV::FormatChordSuffix(s, QV::kTriadAugmented, QV::kExtensionSuspendedFourth,
                          Choices(0, 0, 0, 1, 0));
    EXPECT_EQ(s, "+(sus4)");
    // Other values of the augmented and major-seventh choices write no mark.
    QV::FormatChordSuffix(s, QV::kTriadAugmented, QV::kExtensionNone, Choices(0, 0, 0, 2, 0));
    EXPECT_EQ(s, "");
    QV::FormatChordSuffix(s, QV::kTriadMajor, QV::kExtensionMajorSeventh, Choices(0, 0, 0, 0, 3));
    EXPECT_EQ(s, "");
}

TEST(ChordNameText, DisplayTextGlyphs) {
    // A glyph is written as a backslash and three digits. "Bb7#9" becomes B, \079 for the flat, 7,
    // \076 for the sharp and 9. The slash of "o/" is part of its glyph \108, and a backslash in
    // the name turns the rest of the text into a bracketed part.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Bb7#9", "B\\0797\\0769"},
        {"Co/", "C\\108"},
        {"Co7", "C\\1077"},
        {"C+", "C\\111"},
        {"C-7", "C\\1107"},
        {"F#m7b5", "F\\076m7\\0795"},
        {"Cm\\maj7", "Cm(maj7)"},
        {"C+\\ma79", "C\\111(ma79)"},
        {"", ""},
    };
    for (const auto& [text, display] : cases) {
        // Starts with some text in it, so that the function has to replace the content and not
        // append to it, for an empty name as well.
        std::string out = "x";
        QV::ChordNameToDisplayText(out, text);
        EXPECT_EQ(out, display) << text;
    }
}

TEST(ChordNameText, IntervalNotesInTheRootsMajorScale) {
    using namespace QV;
    // Letters: 0 A .. 6 G. D major: D E F# G A B C#.
    const int D = 3, E = 4, F = 5, C = 2, B = 1;
    // The arguments are the note, the root, the steps above the root counted from 0, and an
    // alteration in semitones. Two steps above D is the third, F# in D major, so F# fits with
    // alteration 0 and F with -1.
    EXPECT_TRUE(IsIntervalNote(F, kChordAccidentalSharp, D, kChordAccidentalNone, 2, 0));
    EXPECT_FALSE(IsIntervalNote(F, kChordAccidentalNone, D, kChordAccidentalNone, 2, 0));
    EXPECT_TRUE(IsIntervalNote(F, kChordAccidentalNatural, D, kChordAccidentalNone, 2, -1));
    EXPECT_TRUE(IsIntervalNote(C, kChordAccidentalSharp, D, kChordAccidentalNone, 6, 0));
    EXPECT_TRUE(IsIntervalNote(C, kChordAccidentalNone, D, kChordAccidentalNone, 6, -1));
    // A natural sign and no accidental count as the same pitch, for E as for F above.
    EXPECT_TRUE(IsIntervalNote(E, kChordAccidentalNatural, D, kChordAccidentalNone, 1, 0));
    // E is the second of D, so it cannot pass as a third; the letter has to match before
    // accidentals matter.
    EXPECT_FALSE(IsIntervalNote(E, kChordAccidentalNone, D, kChordAccidentalNone, 2, 0));
    // Bb major: the third is D, the fifth F; the augmented fifth F#; Eb's seventh D, minor Db.
    EXPECT_TRUE(IsIntervalNote(D, kChordAccidentalNone, B, kChordAccidentalFlat, 2, 0));
    EXPECT_TRUE(IsIntervalNote(F, kChordAccidentalSharp, B, kChordAccidentalFlat, 4, 1));
    EXPECT_TRUE(IsIntervalNote(D, kChordAccidentalFlat, E, kChordAccidentalFlat, 6, -1));
    // Gb minor's third is Bbb.
    EXPECT_TRUE(IsIntervalNote(B, kChordAccidentalDoubleFlat, 6, kChordAccidentalFlat, 2, -1));
    // A root accidental code other than sharp, flat or none fails.
    EXPECT_FALSE(IsIntervalNote(F, kChordAccidentalSharp, D, kChordAccidentalNatural, 2, 0));
    // Chord tones: C# is in A major, not in A minor; Bb is the seventh of C7.
    const int A = 0;
    const int G = 6;
    // The last two arguments are the triad and the extension. They decide which alterations are
    // asked for: C# over A belongs to triad 0 but not to triad 1, whose third is C.
    EXPECT_TRUE(IsChordToneOf(C, kChordAccidentalSharp, A, kChordAccidentalNone, 0, 0));
    EXPECT_FALSE(IsChordToneOf(C, kChordAccidentalSharp, A, kChordAccidentalNone, 1, 0));
    EXPECT_TRUE(IsChordToneOf(B, kChordAccidentalFlat, C, kChordAccidentalNone, 0, 1));
    // Extension 3 is the major seventh, whose note over C is B, so Bb no longer belongs.
    EXPECT_FALSE(IsChordToneOf(B, kChordAccidentalFlat, C, kChordAccidentalNone, 0, 3));
    EXPECT_TRUE(IsChordToneOf(G, kChordAccidentalSharp, C, kChordAccidentalNone, 3, 0));
    // The sharp ninth lies one step above the root and is raised, D# over C; extension 7 contains
    // it.
    EXPECT_TRUE(IsChordToneOf(D, kChordAccidentalSharp, C, kChordAccidentalNone, 0, 7));
}

namespace {

class ChordNameTransposition : public QV::test::SongFixture {};

} // namespace

TEST_F(ChordNameTransposition, TheConductorMovesRootsAndBassesOfItsChordNames) {
    using namespace QV;
    // Creates a chord name at a measure and a tick within it, then sets its text, as a user's
    // entry would look.
    auto name = [&](int m, int nTicks, const char* pszText) {
        CEngraveChordName* p =
            conductor->GetOrCreateEngraveChordName(m, TIMEVALUE(nTicks), nullptr, true);
        p->SetText(nullptr, pszText);
        return p;
    };
    CEngraveChordName* pFirst = name(0, 0, "C/Em7");
    CEngraveChordName* pSecond = name(0, 960, "Bbmaj79");
    CEngraveChordName* pThird = name(1, 0, "F#o/");
    CEngraveChordName* pOutside = name(2, 0, "G7sus4");
    CEngraveChordName* pOdd = name(1, 960, "N.C.");
    // Moves the names up two semitones in measures 0 to 1, both included, so the one in measure 2
    // stays. Root and bass move together, "C/Em7" to "D/F#m7", while the rest of the text is kept.
    // The slash of "F#o/" is not taken for a bass, and "N.C.", which is no chord name, stays as it
    // is although its measure is in the range.
    conductor->Transpose(nullptr, 2, 0, 1);
    EXPECT_EQ("D/F#m7", pFirst->GetText());
    EXPECT_EQ("Cmaj79", pSecond->GetText());
    EXPECT_EQ("G#o/", pThird->GetText());
    EXPECT_EQ("G7sus4", pOutside->GetText());
    EXPECT_EQ("N.C.", pOdd->GetText());
}
