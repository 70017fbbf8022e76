// Voice and tie maintenance of track measures: continuations across the barline and at
// zone boundaries, voice end marks, the removal of continuations that serve nothing, and
// the range operations (clearing, closing short rests, rest regions). Every change runs
// as a command whose undo gives back the song's bytes.
#include "MeasureFixture.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/STRONG.h"

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

class VoicesTest : public MeasureFixture {
public:
    // Empties the measure; the history of earlier cases goes.
    void Reset(int nMeasure) {
        undo.Clear();
        Measure(nMeasure)->DeleteContents(nullptr);
        new CTrackMeasureZone(nullptr, Measure(nMeasure), g_tvZero, 0, 0);
    }

    void TwoVoices(int nMeasure, int nFrom, int nTo) {
        Measure(nMeasure)->SetVoiceRegion(nullptr, TIMEVALUE(nFrom), TIMEVALUE(nTo), false, 60,
                                          false, false, 0, true, true);
    }

    CTrackMeasureZone* Tuplet(int nMeasure, int nKind, int nFrom, int nTo) {
        return Measure(nMeasure)->SetZoneTuplet(nullptr, nKind, 3, TIMEVALUE(nFrom), TIMEVALUE(nTo),
                                                false, false);
    }

    CTrackMeasureSlice* Existing(int nMeasure, int nTicks) {
        return Measure(nMeasure)->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, false, false);
    }

    // The times of a measure's slices, separated by blanks.
    std::string Times(int nMeasure) const {
        std::string text;
        for (const CTrackMeasureSlice* p = Measure(nMeasure)->GetEarliestSlice(); p != nullptr;
             p = p->GetLater()) {
            text += (text.empty() ? "" : " ") + std::to_string(p->GetTime().GetTicks());
        }
        return text;
    }

    // "time:chain" for each slice of the measure that holds notes, separated by " | ".
    std::string Notes(int nMeasure) const {
        std::string text;
        for (const CTrackMeasureSlice* p = Measure(nMeasure)->GetEarliestSlice(); p != nullptr;
             p = p->GetLater()) {
            if (p->GetFirstNote() != nullptr) {
                text += (text.empty() ? "" : " | ") + std::to_string(p->GetTime().GetTicks()) +
                        ':' + Chain(p);
            }
        }
        return text;
    }
};

TEST_F(VoicesTest, NotesFromThePreviousMeasureContinueAtTimeZeroOrAreCutAtTheBarline) {
    CEngraveNote* pTied = Note(1, 960, 67, 1440);
    CEngraveNote* pCut = Note(1, 1440, 60, 960);
    Note(2, 0, 60, 480);
    ExpectExactUndo([&] { Measure(2)->ContinueNotesFromPreviousMeasure(Undo()); });
    ASSERT_NE(nullptr, pTied->GetNextPiece());
    EXPECT_EQ(Existing(2, 0), pTied->GetNextPiece()->GetTrackMeasureSlice());
    EXPECT_TRUE(pTied->GetNextPiece()->IsTiedFromPrevious());
    // Measure 2 has its own 60 at time zero: the old one ends at the barline.
    EXPECT_EQ(nullptr, pCut->GetNextPiece());
    EXPECT_EQ(CLocation(2, 0), pCut->GetRelease());
    EXPECT_EQ("0:67:0 60:0", Notes(2));
    EXPECT_TRUE(Measure(2)->HasContinuationAtStart());
    EXPECT_FALSE(Measure(1)->HasContinuationAtStart());

    // The first measure has nothing before it, but still gets its slice at time zero.
    Reset(0);
    ExpectExactUndo([&] { Measure(0)->ContinueNotesFromPreviousMeasure(Undo()); });
    EXPECT_EQ("0", Times(0));
}

TEST_F(VoicesTest, RebuildingVoicesSplitsNotesAtZoneBoundariesAndDropsIdleContinuations) {
    struct Case {
        const char* what;
        std::function<void(VoicesTest&)> make;
        const char* notes; // of measure 1 after RebuildVoices over the whole measure
    };
    const std::vector<Case> cases = {
        {"a triplet at 480 splits the note sounding across its start",
         [](VoicesTest& t) {
             t.Note(1, 0, 62, 960);
             t.Note(1, 0, 50, 240);
             t.Tuplet(1, 0, 480, 960);
         },
         // The shorter note's end splits the longer one too.
         "0:62:0 50:0 | 240:62:0 | 480:62:0"},
        {"a continuation where nothing starts or ends goes",
         [](VoicesTest& t) {
             t.Note(1, 0, 62, 1920);
             t.Measure(1)->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, true);
         },
         "0:62:0"},
        {"a continuation under an attack of its voice stays",
         [](VoicesTest& t) {
             t.Note(1, 0, 62, 1920);
             t.Note(1, 960, 55, 480);
         },
         "0:62:0 | 960:62:0 55:0 | 1440:62:0"},
        {"a continuation where a note of its voice ends stays",
         [](VoicesTest& t) {
             t.Note(1, 0, 62, 1920);
             t.Note(1, 0, 55, 960);
             t.Measure(1)->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, true);
         },
         "0:62:0 55:0 | 960:62:0"},
    };
    for (const Case& c : cases) {
        Reset(1);
        c.make(*this);
        ExpectExactUndo([&] { Measure(1)->RebuildVoices(Undo(), g_tvZero, TIMEVALUE(1920)); },
                        c.what);
        EXPECT_EQ(c.notes, Notes(1)) << c.what;
    }
}

TEST_F(VoicesTest, SustainedNotesSplitAtTheSlicesOfTheRange) {
    struct Case {
        bool bSkipTimeZero;
        int nFrom;
        int nTo;
        const char* notes;
    };
    // 67 sounds across 480 and 960; 60 comes from the previous measure up to 960.
    const Case cases[] = {
        {true, 0, 1920, "0:67:0 | 480:67:0 | 960:67:0"},
        {false, 0, 1920, "0:67:0 60:0 | 480:67:0 60:0 | 960:67:0"},
        {true, 480, 480, "0:67:0 | 480:67:0"},
        {true, 600, 1920, "0:67:0 | 960:67:0"},
    };
    for (const Case& c : cases) {
        Reset(0);
        Reset(1);
        Note(0, 960, 60, 1920);
        Note(1, 0, 67, 1440);
        for (int nTicks : {480, 960, 1440}) {
            Slice(1, nTicks);
        }
        ExpectExactUndo([&] {
            Measure(1)->SplitSustainedNotesInRange(Undo(), c.bSkipTimeZero, TIMEVALUE(c.nFrom),
                                                   TIMEVALUE(c.nTo));
        });
        EXPECT_EQ(c.notes, Notes(1)) << c.bSkipTimeZero << " " << c.nFrom << " " << c.nTo;
    }
}

TEST_F(VoicesTest, AContinuationThatLeavesTheSingleVoiceStays) {
    CEngraveNote* pWhole = Note(1, 0, 62, 1920);
    TwoVoices(1, 960, 1920);
    for (auto [nTicks, nVoice] : {std::pair{480, 0}, std::pair{1440, 2}}) {
        auto* pPiece = new CEngraveNote(nullptr, Slice(1, nTicks), pWhole->GetRelease(),
                                        pWhole->GetNoteOn(), nVoice);
        pPiece->SetTiedFromPrevious(nullptr, true);
    }
    ExpectExactUndo(
        [&] { Measure(1)->DeleteVoiceEngravingsInRange(Undo(), g_tvZero, TIMEVALUE(1920)); });
    EXPECT_EQ("0:62:0 | 1440:62:2", Notes(1));
    EXPECT_EQ(Existing(1, 1440), pWhole->GetNextPiece()->GetTrackMeasureSlice());
}

TEST_F(VoicesTest, VoiceEndMarksSitWhereTheLastPieceOfANoteEnds) {
    TwoVoices(1, 0, 1920);
    Note(1, 0, 72, 720, 1); // ends at 720, where no slice is yet
    Note(1, 0, 48, 960, 2); // ends at 960
    Note(1, 960, 47, 480, 2);
    Note(1, 1440, 74, 960, 1); // ends in the next measure
    Existing(1, 1440)->m_nVoiceEndMask = 7;
    ExpectExactUndo([&] { Measure(1)->RebuildVoiceEndMarks(Undo(), g_tvZero, TIMEVALUE(1920)); });
    EXPECT_EQ("0 720 960 1440", Times(1));
    EXPECT_EQ(1 << 1, Existing(1, 720)->m_nVoiceEndMask);
    EXPECT_EQ(1 << 2, Existing(1, 960)->m_nVoiceEndMask);
    EXPECT_EQ(1 << 2, Existing(1, 1440)->m_nVoiceEndMask);
    EXPECT_EQ(0, Existing(1, 0)->m_nVoiceEndMask);
}

TEST_F(VoicesTest, ClearingARangeKeepsTheTupletStartSliceAndLeavesOneVoice) {
    struct Case {
        int nFrom;
        int nTo;
        const char* zones;
        const char* times;
    };
    // The triplet keeps notes after 1280, so it stays and gets its start slice back; a
    // cleared measure keeps no tuplet at all. The track clears a measure in the middle of
    // its range up to eight whole notes.
    const Case cases[] = {{0, 1280, "0@0 0@960/3", "960 1280 1600"}, {0, 15360, "0@0", ""}};
    for (const Case& c : cases) {
        Reset(1);
        TwoVoices(1, 0, 960);
        Note(1, 0, 72, 960, 1);
        Note(1, 0, 48, 960, 2);
        Tuplet(1, 0, 960, 1920);
        for (int nTicks : {960, 1280, 1600}) {
            Note(1, nTicks, 67, 320);
        }
        CTrackMeasure* pMeasure = Measure(1);
        // Newest first in the list: 1500, 100, 700.
        for (int nTicks : {700, 100, 1500}) {
            new CEngraveFreeText(nullptr, pMeasure, TIMEVALUE(nTicks));
        }
        new CTrackMidMeasureClef(nullptr, TIMEVALUE(480), CLEF_BASS, pMeasure);
        ClearEngravingFlags();
        ExpectExactUndo(
            [&] { pMeasure->ClearRange(Undo(), TIMEVALUE(c.nFrom), TIMEVALUE(c.nTo)); });
        EXPECT_EQ(c.zones, Zones(1)) << c.nTo;
        EXPECT_EQ(c.times, Times(1)) << c.nTo;
        if (c.nTo == 1280) {
            EXPECT_EQ(nullptr, Existing(1, 960)->GetFirstNote());
        }
        std::string texts;
        for (const CEngraveFreeText* p = pMeasure->GetFirstFreeText(); p != nullptr;
             p = p->m_pNextText) {
            texts += std::to_string(p->m_time.GetTicks()) + ' ';
        }
        EXPECT_EQ(c.nTo == 1280 ? "1500 " : "", texts) << c.nTo;
        EXPECT_EQ(nullptr, pMeasure->GetFirstClefChange()) << c.nTo;
        EXPECT_EQ("1", Flagged()) << c.nTo;
    }
    // An empty range changes nothing.
    ExpectExactUndo([&] { Measure(1)->ClearRange(Undo(), TIMEVALUE(960), TIMEVALUE(960)); });
}

TEST_F(VoicesTest, ClearRangeTakesTheClefChangeAtItsStartAndLeavesTheOneAtItsEnd) {
    Reset(1);
    CTrackMeasure* pMeasure = Measure(1);
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(480), CLEF_BASS, pMeasure);
    new CTrackMidMeasureClef(nullptr, TIMEVALUE(960), CLEF_ALTO, pMeasure);
    ExpectExactUndo([&] { pMeasure->ClearRange(Undo(), TIMEVALUE(480), TIMEVALUE(960)); });
    const CTrackMidMeasureClef* p = pMeasure->GetFirstClefChange();
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(CLEF_ALTO, p->m_nClef);
    EXPECT_EQ(nullptr, p->m_pNext);
}

TEST_F(VoicesTest, ShortRestsCloseUpToTheNextAttackOrAStrongPositionNearTheNoteEnd) {
    struct Case {
        const char* what;
        int nEnd;  // the probe note plays 0 .. nEnd in voice 0
        int nNext; // the next attack of voice 0 (-1: none)
        int nThreshold;
        bool bLengthen;
        int nExpected; // the probe note's end after the pass, in ticks of measure 1
    };
    const std::vector<Case> cases = {
        {"a gap of 60 closes up to the attack", 420, 480, 120, true, 480},
        {"a gap of 500 closes to the beat", 420, 920, 120, true, 480},
        {"the search moves back to a near strong position", 500, 1000, 120, true, 600},
        {"no position near enough", 10, 1910, 20, true, 10},
        {"without lengthening nothing moves", 420, 480, 120, false, 420},
        {"a gap of 60 up to the measure's end", 1860, -1, 120, true, 1920},
    };
    for (const Case& c : cases) {
        Reset(1);
        CEngraveNote* pProbe = Note(1, 0, 60, c.nEnd);
        if (c.nNext >= 0) {
            Note(1, c.nNext, 64, 1920 - c.nNext);
        }
        ExpectExactUndo(
            [&] {
                Measure(1)->CloseShortRests(Undo(), g_tvZero, TIMEVALUE(1920), 0, c.bLengthen,
                                            false, c.nThreshold);
            },
            c.what);
        EXPECT_EQ(CLocation(1, c.nExpected), pProbe->GetRelease()) << c.what;
    }
}

TEST_F(VoicesTest, ClosingShortRestsKeepsTupletsAndCutsContinuations) {
    // The last triplet note is not lengthened out of its tuplet.
    Tuplet(1, 0, 0, 960);
    Note(1, 0, 60, 320);
    Note(1, 320, 62, 320);
    CEngraveNote* pLast = Note(1, 640, 64, 260);
    Note(1, 1440, 65, 480);
    // A note sounding across an attack of its voice is cut there.
    CEngraveNote* pLong = Note(2, 0, 67, 960);
    Measure(2)->FindOrCreateSlice(TIMEVALUE(480), nullptr, true, true);
    Note(2, 480, 60, 480);
    ExpectExactUndo([&] {
        Measure(1)->CloseShortRests(Undo(), g_tvZero, TIMEVALUE(1920), 3, true, true, 1920);
        Measure(2)->CloseShortRests(Undo(), g_tvZero, TIMEVALUE(1920), 3, true, true, 120);
    });
    EXPECT_EQ(CLocation(1, 900), pLast->GetRelease());
    EXPECT_EQ(CLocation(2, 480), pLong->GetRelease());
    EXPECT_EQ(nullptr, pLong->GetNextPiece());
    EXPECT_EQ("0:67:0 | 480:60:0", Notes(2));
}

TEST_F(VoicesTest, ClosingShortRestsMovesNoEndInsideATupletOffItsDivision) {
    // A slice between the triplet's notes (a sound change splits what sounds across it)
    // holds a continuation: its first piece is not cut there, and the command's end accepts
    // the measure.
    Tuplet(1, 0, 0, 240);
    CEngraveNote* pFirst = Note(1, 0, 60, 160);
    Measure(1)->FindOrCreateSlice(TIMEVALUE(78), nullptr, true, true);
    ASSERT_NE(nullptr, pFirst->GetNextPiece());
    ExpectExactUndo([&] {
        Measure(1)->CloseShortRests(Undo(), g_tvZero, TIMEVALUE(1920), 3, true, true, 240);
    });
    EXPECT_NE(CLocation(1, 78), pFirst->GetRelease());
}

TEST_F(VoicesTest, RestRegionsMarkTheirStartAndTheNextStart) {
    struct Case {
        int nFrom;
        int nTo;
        const char* marks; // "time=voice0 mark/voice2 mark" per slice
    };
    const Case cases[] = {
        {480, 1440, "480=1/0 960=0/0 1440=1/0"},
        {960, 1920, "480=0/1 960=1/0"},
    };
    for (const Case& c : cases) {
        Reset(1);
        Slice(1, 480)->GetOrCreateSliceVoice(2, nullptr, true)->m_nRestMark = 1;
        Slice(1, 960)->GetOrCreateSliceVoice(0, nullptr, true)->m_nRestMark = 1;
        ExpectExactUndo(
            [&] { Measure(1)->SetRestRegion(Undo(), TIMEVALUE(c.nFrom), TIMEVALUE(c.nTo), 0); });
        std::string marks;
        for (CTrackMeasureSlice* p = Measure(1)->GetEarliestSlice(); p != nullptr;
             p = p->GetLater()) {
            marks += (marks.empty() ? "" : " ") + std::to_string(p->GetTime().GetTicks()) + '=' +
                     std::to_string(p->GetRestMark(0)) + '/' + std::to_string(p->GetRestMark(2));
        }
        EXPECT_EQ(c.marks, marks) << c.nFrom;
    }
}

TEST_F(VoicesTest, SliceQueriesSeeAttacksAndSoundingNotes) {
    Note(1, 0, 60, 960);
    Measure(1)->FindOrCreateSlice(TIMEVALUE(480), nullptr, true, true);
    struct Case {
        int nTicks;
        int nVoice;
        bool bAttackOnly;
        BOOL bExpected;
    };
    const Case cases[] = {
        {0, 0, true, TRUE},    {0, 1, false, FALSE},  {480, 0, true, FALSE},  {480, 3, false, TRUE},
        {720, 0, false, TRUE}, {720, 0, true, FALSE}, {960, 0, false, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bExpected,
                  Measure(1)->FindSliceAtLocation(TIMEVALUE(c.nTicks), c.nVoice, c.bAttackOnly))
            << c.nTicks << " " << c.nVoice << " " << c.bAttackOnly;
    }
    EXPECT_FALSE(Measure(2)->FindSliceAtLocation(TIMEVALUE(100), 3, false));
}

TEST_F(VoicesTest, RangesWidenToWholeTuplets) {
    struct Case {
        const char* what;
        std::function<void(VoicesTest&)> make;
        int nFrom, nTo, nExpectedFrom, nExpectedTo;
    };
    const auto oneVoice = [](VoicesTest& t) { t.Tuplet(1, 0, 480, 960); };
    const auto twoVoices = [](VoicesTest& t) {
        t.TwoVoices(1, 0, 1920);
        t.Tuplet(1, 1, 0, 960);
        t.Tuplet(1, 2, 480, 1440);
    };
    const std::vector<Case> cases = {
        {"inside a triplet", oneVoice, 600, 700, 480, 960},
        {"up to the triplet's start", oneVoice, 0, 480, 0, 480},
        {"from inside a triplet on", oneVoice, 700, 1500, 480, 1500},
        {"both voices' triplets", twoVoices, 600, 1000, 0, 1440},
        {"no tuplet at either end", twoVoices, 1440, 1800, 1440, 1800},
    };
    for (const Case& c : cases) {
        Reset(1);
        c.make(*this);
        TIMEVALUE from(c.nFrom);
        TIMEVALUE to(c.nTo);
        Measure(1)->ExpandRangeToTuplets(from, to);
        EXPECT_EQ(TIMEVALUE(c.nExpectedFrom), from) << c.what;
        EXPECT_EQ(TIMEVALUE(c.nExpectedTo), to) << c.what;
    }
}

TEST(StrongestPosition, TheStrongestTickBetweenTwoTicks) {
    struct Case {
        METER meter;
        int a, b, expected;
    };
    const METER fourFour = METER::FromGroups(4, 0, 0, 0, 4);
    const METER sixEight = METER::FromGroups(6, 0, 0, 0, 8);
    const METER sevenEight = METER::FromGroups(2, 2, 3, 0, 8);
    const Case cases[] = {
        {fourFour, 100, 1700, 960},        // the half measure
        {fourFour, 100, 960, 480},         // the end is not in the range
        {fourFour, 490, 720, 600},         // no eighth inside: a sixteenth
        {sixEight, 100, 1400, 720},        // the half of a group of six eighths
        {sevenEight, 100, 1300, 480},      // the second group's start, not a later unit
        {fourFour, 1800, 5000, 1800 + 60}, // the end limited to the measure's last tick
        {fourFour, 700, 700, 700},         // an empty range answers its start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, FindStrongestPosition(c.meter, c.a, c.b)) << c.a << " " << c.b;
    }
}

// Seeded runs of voice-region, tuplet, voice and rest edits over a measure of random notes,
// each edit followed by the voice maintenance its callers run: every edit either is refused
// with the song unchanged or passes the end-of-command check, and undo and redo give the
// exact bytes.
TEST_F(VoicesTest, RunsOfVoiceAndTupletEditsStayValid) {
    for (unsigned nSeed = 1; nSeed <= 30; ++nSeed) {
        SCOPED_TRACE(nSeed);
        Reset(1);
        std::mt19937 random(nSeed);
        const auto pick = [&random](int nLow, int nHigh) {
            return std::uniform_int_distribution<int>(nLow, nHigh)(random);
        };
        // Notes on an eighth grid, no two of one pitch sounding at once.
        int nEnds[128] = {};
        for (int t = 0; t < 1920; t += 240) {
            const int nPitch = 48 + pick(0, 24);
            const int nLength = std::min(240 * pick(1, 3), 1920 - t);
            if (pick(0, 2) != 0 && nEnds[nPitch] <= t) {
                nEnds[nPitch] = t + nLength;
                Note(1, t, nPitch, nLength);
            }
        }
        std::string what;
        for (int nStep = 0; nStep < 12; ++nStep) {
            const int nKind = pick(0, 4);
            const int nFrom = 480 * pick(0, 3);
            const int nTo = std::min(nFrom + 480 * pick(1, 2), 1920);
            what += std::to_string(nKind) + ":" + std::to_string(nFrom) + "-" +
                    std::to_string(nTo) + " ";
            CTrackMeasure* m = Measure(1);
            const TIMEVALUE from(nFrom);
            const TIMEVALUE to(nTo);
            const auto command = [&] {
                switch (nKind) {
                case 0:
                    m->SetVoiceRegion(Undo(), from, to, false, 60, true, true, 0, true, true);
                    break;
                case 1:
                    m->SetSingleVoiceRegion(Undo(), from, to, true, 0);
                    break;
                case 2:
                    m->SetZoneTuplet(Undo(), pick(0, 2), 3, from, to, true, true);
                    break;
                case 3:
                    m->SetRestRegion(Undo(), from, to, 0);
                    break;
                default:
                    m->CloseShortRests(Undo(), g_tvZero, m->GetLength(), 3, true, false, 120);
                    break;
                }
                m->RebuildVoices(Undo(), g_tvZero, m->GetLength());
                m->SetModified();
            };
            if (RunCommand(command, nullptr, what) == Outcome::RefusedAtEnd) {
                // Refused by the check: only a misaligned tuplet may be the reason.
                std::string text;
                const int nCode = GetLastError(&text);
                EXPECT_TRUE(nCode >= 11001 && nCode <= 11005) << what << nCode << ' ' << text;
            }
        }
    }
}

} // namespace
} // namespace QV::test
