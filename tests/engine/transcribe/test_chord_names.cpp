// Naming chords from notes: the chord-template weights, chord styles in the settings file,
// and the chord-name transcription over a range of measures as one undoable command, on
// hand-made measures and on opened MIDI files.
#include "../layout/SimpleSongFixture.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/elements/ChordTemplates.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/IniList.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "engine/transcribe/ChordStyle.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/core/Profile.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

TEST(ChordTemplateWeights, TheRulesWorkedValues) {
    auto row = [](int f, int e, int v) {
        std::vector<int> w;
        for (int p = 0; p < 12; ++p) {
            w.push_back(GetChordTemplateWeight(f, e, v, p));
        }
        return w;
    };
    EXPECT_EQ(row(0, 0, 0), (std::vector<int>{224, 0, 0, 0, 160, 0, 0, 144, 0, 0, 0, 0}));
    EXPECT_EQ(row(0, 0, 3), (std::vector<int>{-64, 0, 0, 0, -53, 0, 0, -48, 0, 0, 0, 0}));
    EXPECT_EQ(GetChordTemplateWeight(1, 1, 3, 10), -30);
    EXPECT_EQ(GetChordTemplateWeight(1, 1, 3, 0), -61);
    // Fixed penalties stay as they are; an extension's tone on top weighs more.
    EXPECT_EQ(GetChordTemplateWeight(0, 3, 3, 11), -64);
    EXPECT_EQ(GetChordTemplateWeight(0, 4, 1, 2), 120);
    EXPECT_EQ(GetChordTemplateWeight(0, 4, 2, 2), 56);
    EXPECT_EQ(GetChordTemplateWeight(0, 10, 1, 9), 112);
    EXPECT_EQ(GetChordTemplateWeight(0, 10, 0, 0), 208);
    EXPECT_EQ(GetChordTemplateWeight(0, 7, 1, 3), 115);
    EXPECT_EQ(GetChordTemplateWeight(1, 7, 3, 3), -49); // (160 - 13) / 3, not fixed outside major
    // Filled once however often it is asked for.
    InitChordTemplateWeights();
    InitChordTemplateWeights();
    EXPECT_EQ(1, GetChordTemplateFillCount());
}

TEST(ChordTemplateWeights, DeviceNameBrackets) {
    std::string name = "Synth [Port 1] [A]";
    ReplaceBracketsWithParentheses(name);
    EXPECT_EQ("Synth (Port 1) [A]", name);
    name = "no brackets";
    ReplaceBracketsWithParentheses(name);
    EXPECT_EQ("no brackets", name);
}

namespace {

class ChordStyleTest : public ::testing::Test {
protected:
    std::string path = ::testing::TempDir() + "/chord-styles.ini";
    void SetUp() override { std::remove(path.c_str()); }
    void TearDown() override { std::remove(path.c_str()); }
};

std::string Rows(const CChordStyle& style) {
    std::string text;
    for (int r = 0; r < CChordStyle::kRows; ++r) {
        text += style.GetRowName(r) + ":";
        for (int c = 0; c < CChordStyle::kColumns; ++c) {
            if (style.IsEnabled(r, c)) {
                text += " " + style.GetColumnName(c);
            }
        }
        text += ";";
    }
    return text;
}

} // namespace

TEST_F(ChordStyleTest, StylesGoThroughTheSettingsFile) {
    CIniFileEnumSection list(path, "ChordStyles", "ChordStyle");
    CChordStyle style(&list);
    EXPECT_EQ("major: simple 7 6 maj7 9 79 maj79 7(#9) sus4 7sus4 13;"
              "minor: simple 7 6 maj7 9 79 maj79 7(#9) sus4 7sus4 13;"
              "dim: simple 7 6 maj7 9 79 maj79 7(#9) sus4 7sus4 13;"
              "aug: simple 7 6 maj7 9 79 maj79 7(#9) sus4 7sus4 13;",
              Rows(style));
    // The built-in style's rows, with nothing in the file.
    ASSERT_EQ(1, style.Load("Normal"));
    EXPECT_EQ("major: simple 7 6 maj7 9 79 maj79 7(#9) sus4 7sus4 13;"
              "minor: simple 7 6 9 79;dim: simple 7 6;aug: simple;",
              Rows(style));
    // Another style without a section: all clear.
    ASSERT_EQ(1, style.Load("Jazz"));
    EXPECT_EQ("major:;minor:;dim:;aug:;", Rows(style));
    // Saved with a row all clear, and read back.
    style.SetEnabled(0, 1, true);
    style.SetEnabled(1, 1, true);
    style.SetEnabled(1, 3, true);
    ASSERT_EQ(1, style.Save("Jazz"));
    EXPECT_EQ("7,maj7", GetPrivateProfileString("ChordStyle:Jazz", "minor", "?", path));
    EXPECT_EQ("", GetPrivateProfileString("ChordStyle:Jazz", "aug", "?", path));
    CChordStyle again(&list);
    ASSERT_EQ(1, again.Load("Jazz"));
    EXPECT_EQ("major: 7;minor: 7 maj7;dim:;aug:;", Rows(again));
    EXPECT_EQ(1, again.GetStyleCount());
    std::string name;
    ASSERT_TRUE(again.GetStyleName(0, name));
    EXPECT_EQ("Jazz", name);
    // A blank after a comma makes a piece that names no column.
    WritePrivateProfileString("ChordStyle:Jazz", "major", "simple, 7,6", path);
    ASSERT_EQ(1, again.Load("Jazz"));
    EXPECT_TRUE(again.IsEnabled(0, 0));
    EXPECT_FALSE(again.IsEnabled(0, 1));
    EXPECT_TRUE(again.IsEnabled(0, 2));
    EXPECT_EQ("Default", again.GetMostRecentStyleName());
    again.SetMostRecentStyleName("Jazz");
    EXPECT_EQ("Jazz", again.GetMostRecentStyleName());
    EXPECT_TRUE(again.RemoveStyleName("Jazz"));
    // Without a style list nothing is saved or loaded.
    CChordStyle none(nullptr);
    EXPECT_EQ(0, none.Save("Jazz"));
    EXPECT_EQ(0, none.Load("Jazz"));
}

namespace {

class ChordNameTranscriptionTest : public SimpleSongFixture {
protected:
    // A chord of whole notes or of notes of the given length at (measure, ticks).
    void Chord(int m, int nTicks, const std::vector<int>& pitches, int nLength = 1920) {
        for (int p : pitches) {
            Note(m, nTicks, p, nLength);
        }
    }

    // The texts of the conductor's chord names, "m:ticks text" in order.
    std::string Names() const {
        std::string text;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            CTrackMeasure* pMeasure = conductor->GetMeasure(m, nullptr, false);
            for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice()
                                                             : nullptr;
                 s != nullptr; s = s->GetLater()) {
                if (CEngraveChordName* p = s->GetOrCreateEngraveChordName(nullptr, false)) {
                    text += (text.empty() ? "" : " ") + std::to_string(m) + ":" +
                            std::to_string(s->GetTime().GetTicks()) + " " + p->GetText();
                }
            }
        }
        return text;
    }

    std::string Transcribe(int nFirst = 0, int nLast = -1) {
        CIniFileEnumSection list(::testing::TempDir() + "/no-styles.ini", "ChordStyles",
                                 "ChordStyle");
        CChordStyle style(&list);
        style.Load("Normal");
        song->BeginTransaction("Transcribe Chord Names", 0);
        before = Current();
        TranscribeChordNames(score.get(), nullptr, style, nFirst, nLast, 0);
        song->EndTransaction(0, TRUE);
        return Names();
    }

    Bytes before;
};

} // namespace

TEST_F(ChordNameTranscriptionTest, BlockChordsAreNamedAndTheCommandUndoes) {
    Chord(0, 0, {55, 59, 62, 67});
    Chord(1, 0, {48, 60, 64, 67});
    Chord(2, 0, {50, 60, 66, 69});
    Chord(3, 0, {43, 59, 62, 67});
    EXPECT_EQ("0:0 G 1:0 C 2:0 D7 3:0 G", Transcribe());
    const Bytes after = Current();
    ExpectUndoAndRedo(undo, *song, before, after, "transcribe chord names");
}

TEST_F(ChordNameTranscriptionTest, TonicAndDominantAloneImplyTheirChords) {
    // The tonic G alone is G major; the fifth D alone the dominant, D major.
    Note(0, 0, 55, 1920);
    Note(1, 0, 55, 960);
    Note(1, 960, 55, 960);
    Note(2, 0, 50, 1920);
    EXPECT_EQ("0:0 G 2:0 D", Transcribe());
}

TEST_F(ChordNameTranscriptionTest, ARangeKeepsTheNamesOutsideIt) {
    Chord(0, 0, {55, 59, 62});
    Chord(1, 0, {48, 52, 55}, 960);
    Chord(1, 960, {45, 48, 52}, 960);
    Chord(2, 0, {50, 54, 57, 60});
    Chord(3, 0, {55, 59, 62});
    conductor->GetOrCreateEngraveChordName(0, TIMEVALUE(0), nullptr, true)->SetText(nullptr, "X");
    conductor->GetOrCreateEngraveChordName(3, TIMEVALUE(0), nullptr, true)->SetText(nullptr, "Y");
    EXPECT_EQ("0:0 X 1:0 C 1:960 Am 2:0 D7 3:0 Y", Transcribe(1, 2));
    ExpectUndoAndRedo(undo, *song, before, Current(), "a range");
}

TEST_F(ChordNameTranscriptionTest, RepeatsAndUnknownChords) {
    // The same chord in two bars is named once; two bars of a pair of pitch classes that
    // implies no chord keep one unknown-chord name.
    Chord(0, 0, {48, 55, 64, 67});
    Chord(1, 0, {48, 55, 64, 67});
    Chord(2, 0, {63, 69});
    Chord(3, 0, {63, 69});
    EXPECT_EQ("0:0 C 2:0 " + GetUnknownChordNameText(), Transcribe());
}

TEST_F(ChordNameTranscriptionTest, AHeldChordIsNamedWhereItStarts) {
    // No note starts in measure 1 or at the later beats: the chord of measure 0 stands.
    Chord(0, 0, {43, 55, 59, 62}, 3840);
    Chord(2, 0, {48, 52, 55, 60}, 960);
    EXPECT_EQ("0:0 G 2:0 C", Transcribe());
}

TEST_F(ChordNameTranscriptionTest, ChordsWhoseTonesComeLaterInTheMeasure) {
    // One measure per case: {start in the measure, pitch, length} of its notes and the
    // names it gets.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> notes;
        const char* names;
    };
    auto walkingBass = [](std::vector<int> bass, std::array<int, 4> melody) {
        std::vector<std::array<int, 3>> notes;
        for (int i = 0; i < 4; ++i) {
            notes.push_back({480 * i, bass[i], 480});
            notes.push_back({960 * (i / 2), melody[i], 960});
        }
        return notes;
    };
    auto arpeggio = [](int nBass, std::array<int, 8> line, std::array<int, 2> melody) {
        std::vector<std::array<int, 3>> notes = {{0, nBass, 1920}, {0, melody[0], 960},
                                                 {960, melody[1], 960}};
        for (int i = 0; i < 8; ++i) {
            notes.push_back({240 * i, line[i], 240});
        }
        return notes;
    };
    // A chord struck on each beat: the first one on the first two beats, the second on
    // the last two.
    auto onBeats = [](std::vector<int> first, std::vector<int> second) {
        std::vector<std::array<int, 3>> notes;
        for (int i = 0; i < 4; ++i) {
            for (int p : i < 2 ? first : second) {
                notes.push_back({480 * i, p, 480});
            }
        }
        return notes;
    };
    const std::vector<Case> cases = {
        // The first beat sounds C, E and A: the fifth comes with the third beat.
        {"C6 over a walking bass", walkingBass({36, 40, 43, 45}, {76, 81, 79, 84}), "C6"},
        {"Cm6 over a walking bass", walkingBass({36, 39, 43, 45}, {75, 81, 79, 84}), "Cm6"},
        // The ninth sounds as the second eighth of the first and third beats.
        {"Cm9 arpeggio", arpeggio(36, {51, 62, 55, 55, 51, 62, 55, 55}, {79, 75}), "Cm9"},
        // The ninth comes on the first beat, the seventh on the second.
        {"Ebmaj79 arpeggio", arpeggio(39, {55, 65, 58, 62, 62, 58, 55, 65}, {82, 79}),
         "Ebmaj79"},
        // A passing ninth in the melody over C on every beat: the measure stays C.
        {"C under a passing ninth",
         [] {
             std::vector<std::array<int, 3>> notes = {
                 {0, 76, 960}, {960, 74, 480}, {1440, 72, 480}};
             for (int i = 0; i < 4; ++i) {
                 for (int p : {48, 52, 55}) {
                     notes.push_back({480 * i, p, 480});
                 }
             }
             return notes;
         }(),
         "C"},
        // One pitch-class set on two basses.
        {"A under C, E, G", onBeats({45, 60, 64, 67}, {45, 60, 64, 67}), "Am7"},
        {"C under A, E, G", onBeats({48, 57, 64, 67}, {48, 57, 64, 67}), "C6"},
        // Two chords on two roots in a measure stay two.
        {"C then G7", onBeats({48, 64, 67}, {43, 59, 65}), "C 960 G7"},
    };
    conductor->AppendMeasures(nullptr, static_cast<int>(cases.size()) - 4, nullptr);
    std::string expected;
    for (int m = 0; m < static_cast<int>(cases.size()); ++m) {
        track->GetMeasure(m, nullptr, true);
        for (const auto& [nStart, nPitch, nLength] : cases[m].notes) {
            Note(m, nStart, nPitch, nLength);
        }
        const std::string names = cases[m].names;
        const std::size_t split = names.find(' ');
        expected += (m == 0 ? "" : " ") + std::to_string(m) + ":0 " +
                    (split == std::string::npos
                         ? names
                         : names.substr(0, split) + " " + std::to_string(m) + ":" +
                               names.substr(split + 1));
    }
    EXPECT_EQ(expected, Transcribe());
    ExpectUndoAndRedo(undo, *song, before, Current(), "names of later tones");
}

TEST_F(ChordNameTranscriptionTest, ChangesOfAnAccompanimentAreNamedWhereTheyStart) {
    // One measure per case: {start in the measure, pitch, length} of its notes and the names
    // it gets ("G7sus4 960 G7": a second name at the third beat; "-": none).
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> notes;
        const char* names;
    };
    // The bass alone on the first beat, then the chord on each beat after it (a waltz's
    // "one", "two, three").
    auto bassThenChord = [](int nBass, std::vector<int> chord) {
        std::vector<std::array<int, 3>> notes = {{0, nBass, 480}};
        for (int i = 1; i < 4; ++i) {
            for (int p : chord) {
                notes.push_back({480 * i, p, 480});
            }
        }
        return notes;
    };
    auto beats = [](std::vector<std::vector<int>> chords) {
        std::vector<std::array<int, 3>> notes;
        for (int i = 0; i < 4; ++i) {
            for (int p : chords[static_cast<std::size_t>(i)]) {
                notes.push_back({480 * i, p, 480});
            }
        }
        return notes;
    };
    auto halves = [&](std::vector<int> first, std::vector<int> second) {
        return beats({first, first, second, second});
    };
    const std::vector<Case> cases = {
        // C major first and last, so that the tonic is C.
        {"C", halves({36, 48, 52, 55, 60}, {36, 48, 52, 55, 60}), "C"},
        // A chord whose bass alone on the first beat is a tone of the chord before: named on
        // that beat, not a beat late, and on the root that the bass gives to the tones that
        // read on two roots (Dm7, not F6; F#m7, not A6).
        {"Bb", halves({46, 58, 62, 65}, {46, 58, 62, 65}), "Bb"},
        {"Dm7 with its bass first", bassThenChord(38, {53, 57, 60, 62}), "Dm7"},
        {"D", halves({38, 54, 57, 62}, {38, 54, 57, 62}), "D"},
        {"F#m7 with its bass first", bassThenChord(42, {57, 61, 64, 66}), "Gbm7"},
        // A triad over its third and over its fifth keeps its bass.
        {"C over E", halves({40, 60, 64, 67}, {40, 60, 64, 67}), "C/E"},
        {"F over C", halves({36, 57, 60, 65}, {36, 57, 60, 65}), "F/C"},
        // A seventh after its suspension, and a triad after its own, are chords of their own.
        {"A7sus4 to A7", halves({45, 57, 62, 64, 67}, {45, 57, 61, 64, 67}), "A7sus4 960 A7"},
        {"Dsus4 to D", halves({38, 50, 55, 57}, {38, 50, 54, 57}), "Dsus4 960 D"},
        // So is the minor sixth chord on the last beat after the major triad on its root.
        {"Eb to Ebm6", beats({{39}, {55, 58, 63}, {55, 58, 63}, {51, 54, 58, 60}}), "Eb 1440 Ebm6"},
        {"C", halves({36, 48, 52, 55, 60}, {36, 48, 52, 55, 60}), "C"},
    };
    conductor->AppendMeasures(nullptr, static_cast<int>(cases.size()) - 4, nullptr);
    std::string expected;
    for (int m = 0; m < static_cast<int>(cases.size()); ++m) {
        track->GetMeasure(m, nullptr, true);
        for (const auto& [nStart, nPitch, nLength] : cases[m].notes) {
            Note(m, nStart, nPitch, nLength);
        }
        std::istringstream names(cases[m].names);
        std::string offset = "0";
        for (std::string word; names >> word;) {
            if (std::isdigit(static_cast<unsigned char>(word[0]))) {
                offset = word;
                continue;
            }
            expected += (expected.empty() ? "" : " ") + std::to_string(m) + ":" + offset + " " +
                        word;
        }
    }
    EXPECT_EQ(expected, Transcribe());
    ExpectUndoAndRedo(undo, *song, before, Current(), "changes of an accompaniment");
}

namespace {

// A MIDI file opened as the program opens it, engraved into pages; the chord names then
// transcribed over its first measure as the view's command does, in one command.
class ChordNamesOfOpenedFileTest : public SongFixture {
protected:
    void Open(const std::string& name) {
        std::ifstream in(std::string(QUILLORA_TRANSCRIBE_DATA) + "/chordnames/" + name,
                         std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        CMemFile file(bytes.data(), bytes.size());
        // The last file's score goes before its song's tracks do.
        score.reset();
        song->EnableUndo(FALSE);
        int nKaraoke = 0;
        ASSERT_EQ(1, ImportMidiFileToOpen(&file, song.get(), nullptr, &nKaraoke));
        CTranscriptionOptions options;
        options.m_bSplitVoices = 1;
        options.m_nShortestRestKept = 7680;
        ASSERT_EQ(1, TranscribeOpenedMidiFile(&options, song.get()));
        song->EnableUndo(TRUE);
        undo.Clear();
        conductor = song->GetConductor();
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
        ASSERT_TRUE(Engrave());
    }
    BOOL Engrave() {
        int nRelayout = -1;
        return EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, nullptr,
                           &nRelayout, 0, conductor->GetMeasureCount() - 1, nullptr);
    }
    // The command's answer (1 done, 0 rolled back) and the names written.
    int Transcribe() {
        CIniFileEnumSection list(::testing::TempDir() + "/no-styles.ini", "ChordStyles",
                                 "ChordStyle");
        CChordStyle style(&list);
        style.Load("Normal");
        song->BeginTransaction("Transcribe Chord Names", 0);
        TranscribeChordNames(score.get(), nullptr, style, 0, 0, 0);
        return song->EndTransaction(0, TRUE);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        CTrackMeasure* pMeasure = conductor->GetMeasure(0, nullptr, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater()) {
            if (CEngraveChordName* p = s->GetOrCreateEngraveChordName(nullptr, false))
                names.push_back(std::to_string(s->GetTime().GetTicks()) + " " + p->GetText());
        }
        return names;
    }
    std::unique_ptr<CScore> score;
};

} // namespace

// Two triplet or sextuplet notes in the last quarter of a measure of eight quarters (no
// note starts on a step there, so no name is due), and a held note over a triplet figure
// whose first notes are twelfths (named): the command ends without an engine error, as one
// undoable step where it named chords and as none where it changed nothing, and the song
// engraves after it.
TEST_F(ChordNamesOfOpenedFileTest, FilesThatOnceStoppedTheCommandGoThroughIt) {
    struct Case {
        const char* file;
        bool bNamed;
    } const cases[] = {
        {"notedefs709_a.mid", false}, {"notedefs709_b.mid", false}, {"silent11004_a.mid", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(c.file);
        const Bytes before = Current();
        ClearLastError();
        ASSERT_NO_THROW(EXPECT_EQ(1, Transcribe()));
        // No engine assertion (its code is 1) on the way.
        std::string error;
        EXPECT_NE(1, GetLastError(&error)) << error;
        EXPECT_EQ(c.bNamed, !Names().empty());
        if (!c.bNamed) {
            // Nothing named, nothing changed: no undo step.
            EXPECT_EQ(0, undo.GetTransactionCount());
            EXPECT_TRUE(SameBytes(before, Current()));
        } else {
            ASSERT_EQ(1, undo.GetTransactionCount());
            ExpectUndoAndRedo(undo, *song, before, Current(), c.file);
        }
        EXPECT_TRUE(Engrave());
    }
}
