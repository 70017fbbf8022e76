// Measure lengths: joined and split meters cover their measures exactly (over a coarser
// denominator where the count would not fit its byte, refused where no meter holds the
// length), and no command makes a measure longer than the score file can keep; a refused
// command leaves the song's bytes as they were.
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// Checks the length arithmetic on METER alone first, then through the conductor's commands on a
// whole song. The plain tests compare a meter's text and its ticks, at 1920 ticks to a whole note
// and so 15 to a 128th. The song tests build their measures with Rebuild, run a command that must
// either succeed with exact undo or be refused through ExpectRefused, and then read the measures
// back. Both kinds of refusal are told apart by the two codes below, so a command that fails for
// the wrong reason does not pass.
constexpr int kErrTooLong = 10822;
constexpr int kErrNoMeter = 10823;

METER LengthsMeter(const char* numerator, int denominator) {
    return METER(numerator, denominator, false);
}

// The numerator keeps its groups, so 191/64 and 47+48+48+48/64 are different texts although both
// last 5730 ticks.
std::string LengthsMeterText(const METER& m) {
    return m.FormatNumerator() + "/" + std::to_string(m.m_denominator);
}

TEST(MeterLengths, AJoinedMeterCoversBothMeasures) {
    struct Case {
        const char *first, *second, *joined;
    };
    // Mixed units meet in the finer one: 3/4 is 6 eighths, and with 3 more gives 9/8. In the last
    // case 7/8 is 112 128ths, and with 400 more makes 512; halved twice, that is 128/32, the first
    // count that fits a byte.
    const Case cases[] = {
        {"4/4", "4/4", "8/4"},
        {"3/4", "3/8", "9/8"},
        {"129/128", "127/128", "128/64"}, // 256 128ths do not fit the count's byte
        {"255/128", "255/128", "255/64"},
        {"16/1", "1/1", "17/1"},
        {"2+2+3/8", "200+200/128", "128/32"},
    };
    for (const Case& c : cases) {
        // Cuts at the slash, so a grouped numerator such as 2+2+3 reaches METER whole. Each text
        // must hold a slash.
        const auto meterOf = [](const std::string& text) {
            const size_t slash = text.find('/');
            return LengthsMeter(text.substr(0, slash).c_str(), std::stoi(text.substr(slash + 1)));
        };
        const METER first = meterOf(c.first);
        const METER second = meterOf(c.second);
        METER joined;
        joined.BuildFromLengths(first, second);
        EXPECT_EQ(c.joined, LengthsMeterText(joined)) << c.first << " + " << c.second;
        // The text alone would not show lost time, so the ticks are added up as well: 1440 for 3/4
        // and 720 for 3/8 must give 2160 for 9/8.
        EXPECT_EQ(first.GetLengthTicks() + second.GetLengthTicks(), joined.GetLengthTicks())
            << c.first << " + " << c.second;
    }
    // 257 128ths: an odd count does not halve, and no other denominator holds it.
    for (const auto& [first, second] : {std::pair{"129", "128"}, std::pair{"255", "2"}}) {
        // Without this, a code left by the round before could satisfy the check below.
        ClearLastError();
        METER joined;
        EXPECT_THROW(joined.BuildFromLengths(LengthsMeter(first, 128), LengthsMeter(second, 128)),
                     CNotationException);
        std::string text;
        EXPECT_EQ(kErrNoMeter, GetLastError(&text));
        EXPECT_EQ("Cannot find a meter for a measure of this length", text);
    }
}

TEST(MeterLengths, EachSplitPartCoversItsOwnLength) {
    struct Case {
        const char* numerator;
        int denominator, split;
        const char *first, *firstGrouping, *second, *secondGrouping;
    };
    // 12/4 is 5760 ticks; cut at 30, it leaves 5730, which is 191 64ths. Its beats of 48 64ths
    // stay in the grouping, with the first one short by the 64th cut off: 47+48+48+48. In the
    // second case 272 128ths remain, too many for one count, so the meter is 136/64, while the
    // grouping can stay in 128ths because each of its groups fits: 8+64+200.
    const Case cases[] = {
        {"12", 4, 30, "1/64", "1/64", "191/64", "47+48+48+48/64"},
        {"200+200", 128, 1920, "128/128", "128/128", "136/64", "8+64+200/128"},
        {"17", 1, 1920, "1/1", "1/1", "16/1", "4+4+4+4/1"},
        {"3", 128, 15, "1/128", "1/128", "2/128", "2/128"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.numerator) + "/" + std::to_string(c.denominator) +
                                 " at " + std::to_string(c.split);
        const METER meter = LengthsMeter(c.numerator, c.denominator);
        METER first, firstGrouping, second, secondGrouping;
        meter.SplitAt(TIMEVALUE(c.split), first, firstGrouping, second, secondGrouping);
        EXPECT_EQ(c.first, LengthsMeterText(first)) << what;
        EXPECT_EQ(c.firstGrouping, LengthsMeterText(firstGrouping)) << what;
        EXPECT_EQ(c.second, LengthsMeterText(second)) << what;
        EXPECT_EQ(c.secondGrouping, LengthsMeterText(secondGrouping)) << what;
        EXPECT_EQ(c.split, first.GetLengthTicks()) << what;
        // With the check above, this proves that the two parts make up the whole: 30 and 5730
        // ticks for 12/4.
        EXPECT_EQ(meter.GetLengthTicks() - c.split, second.GetLengthTicks()) << what;
    }
    // 12/4 at one 128th leaves 383 128ths, which no meter holds.
    ClearLastError();
    METER first, firstGrouping, second, secondGrouping;
    EXPECT_THROW(
        LengthsMeter("12", 4).SplitAt(TIMEVALUE(15), first, firstGrouping, second, secondGrouping),
        CNotationException);
    EXPECT_EQ(kErrNoMeter, GetLastError(nullptr));
}

TEST(MeterLengths, ThreeOver128IsBeamedInItsOwnUnits) {
    // Twice the denominator does not fit its byte.
    EXPECT_EQ("1+1+1/128", LengthsMeterText(LengthsMeter("3", 128).GetBeamGrouping()));
    // Here the doubled denominator still fits, so each 64th is grouped as two 128ths; 3/128 would
    // need 256, one more than a byte holds.
    EXPECT_EQ("2+2+2/128", LengthsMeterText(LengthsMeter("3", 64).GetBeamGrouping()));
}

// A song of the given meters (in place of the fixture's four 4/4 measures, before any
// command), its track holding a short note at the start of every measure.
class MeasureLengthsTest : public SongFixture {
public:
    // Needs at least one meter, because the last index is taken from the list's size. The
    // conductor and track pointers are fetched again since the old ones came from the song that is
    // dropped here.
    void Rebuild(const std::vector<METER>& meters) {
        song.reset();
        song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
        conductor = song->GetConductor();
        for (const METER& m : meters) {
            conductor->AppendMeasures(nullptr, 1, &m);
        }
        track = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        // Asks for the last measure with creation on, so that the track reaches as far as the
        // conductor before the notes go in.
        track->GetMeasure(static_cast<int>(meters.size()) - 1, nullptr, true);
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            // The start tick comes from the conductor, since measures of unequal length have no
            // fixed spacing. The pitch rises with the index, so eighteen measures get 60 to 77.
            track->AddNote(nullptr, conductor->GetConductorMeasure(i)->GetStartTick(), 60 + i, 100,
                           15, 64);
        }
        song->SyncStaffArrangements(nullptr);
    }

    // Each measure starts where the one before ends, in the conductor and the track.
    void ExpectNoGaps(const std::string& what) const {
        // Carries the end of one measure to the next: after a 128/64 from 0, the following measure
        // must start at 3840.
        int nTick = 0;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            const CConductorMeasure* m = conductor->GetConductorMeasure(i);
            EXPECT_EQ(nTick, m->GetStartTick()) << what << ": measure " << i;
            EXPECT_EQ(m->GetMeter().GetLengthTicks(), m->GetLengthTicks()) << what << ": " << i;
            EXPECT_GT(m->GetLengthTicks(), 0) << what << ": " << i;
            nTick = m->GetEndTime();
        }
        for (int i = 0; i < track->GetMeasureCount(); ++i) {
            // Compares the objects themselves, not their lengths: a track measure tied to a
            // neighbour of equal length would fail.
            EXPECT_EQ(conductor->GetConductorMeasure(i),
                      track->GetMeasure(i, nullptr, false)->GetConductorMeasure())
                << what << ": track measure " << i;
        }
    }

    std::string MeterTexts() const {
        std::string text;
        for (int i = 0; i < conductor->GetMeasureCount(); ++i) {
            text += (i > 0 ? " " : "") +
                    LengthsMeterText(conductor->GetConductorMeasure(i)->GetMeter());
        }
        return text;
    }

    // The command runs in a transaction, is refused with the code and rolled back.
    void ExpectRefused(const std::function<void()>& command, int nCode, const char* what) {
        // Taken before the command runs, so the comparison at the end also covers whatever the
        // command changed before it threw and the rollback had to restore.
        const Bytes before = Current();
        // A stale code from an earlier refusal would otherwise hide a command that throws without
        // setting its own.
        ClearLastError();
        EXPECT_EQ(Outcome::Thrown, RunCommand(command, nullptr, what)) << what;
        EXPECT_EQ(nCode, GetLastError(nullptr)) << what;
        EXPECT_TRUE(SameBytes(before, Current())) << what;
    }
};

TEST_F(MeasureLengthsTest, JoiningKeepsTheTimeMapWhole) {
    Rebuild({LengthsMeter("129", 128), LengthsMeter("127", 128), LengthsMeter("129", 128),
             LengthsMeter("128", 128), LengthsMeter("4", 4)});
    // The 4/4 handed over does not become the joined meter; 129 and 127 128ths must still give
    // 128/64. The join stays in effect afterwards, so the second join's measure 1 is the former
    // measure 2.
    ExpectExactUndo([&] { conductor->JoinMeasures(Undo(), 0, LengthsMeter("4", 4), nullptr); },
                    "join", true);
    EXPECT_EQ("128/64 129/128 128/128 4/4", MeterTexts());
    EXPECT_EQ(3840, conductor->GetConductorMeasure(0)->GetLengthTicks());
    ExpectNoGaps("join");
    // 257 128ths: refused before anything changes.
    ExpectRefused([&] { conductor->JoinMeasures(Undo(), 1, LengthsMeter("4", 4), nullptr); },
                  kErrNoMeter, "join 257 128ths");
}

TEST_F(MeasureLengthsTest, SplittingKeepsTheTimeMapWhole) {
    Rebuild({LengthsMeter("4", 4), LengthsMeter("12", 4), LengthsMeter("4", 4)});
    ExpectExactUndo([&] { conductor->SplitMeasure(Undo(), 1, TIMEVALUE(30), true); }, "split",
                    true);
    EXPECT_EQ("4/4 1/64 191/64 4/4", MeterTexts());
    ExpectNoGaps("split at 30");
    // The split before moved the long part to index 2. Its 5730 ticks less 15 leave 381 128ths, an
    // odd count above 255.
    ExpectRefused([&] { conductor->SplitMeasure(Undo(), 2, TIMEVALUE(15), true); }, kErrNoMeter,
                  "split 191/64 at 15");
}

TEST_F(MeasureLengthsTest, NoCommandMakesAMeasureTooLongToStore) {
    // 17 whole notes (32640 ticks) fit the stored word; one quarter more does not.
    Rebuild({LengthsMeter("17", 1), LengthsMeter("1", 4), LengthsMeter("4", 4)});
    // 34560 ticks, above the limit of 32767 on its own, whatever measure it is given to.
    const METER tooLong = LengthsMeter("18", 1);
    // 32640 and 480 ticks would make 33120. As each refusal leaves the bytes unchanged, the
    // commands that follow all start from the same three measures.
    ExpectRefused([&] { conductor->JoinMeasures(Undo(), 0, LengthsMeter("4", 4), nullptr); },
                  kErrTooLong, "join");
    // The three measures hold 35040 ticks together, enough to fill one whole 18/1 measure.
    ExpectRefused([&] { conductor->SetMeter(0, 2, tooLong, tooLong.GetBeamGrouping(), false); },
                  kErrTooLong, "re-bar");
    ExpectRefused(
        [&] {
            conductor->InsertMeasures(Undo(), tooLong, tooLong.GetBeamGrouping(), 1, 1, true, true,
                                      nullptr);
        },
        kErrTooLong, "insert");
    ExpectRefused([&] { conductor->AppendMeasures(Undo(), 2, &tooLong); }, kErrTooLong, "append");
    ExpectRefused(
        [&] {
            conductor->GetConductorMeasure(2)->SetMeter(Undo(), tooLong, tooLong.GetBeamGrouping());
        },
        kErrTooLong, "meter of one measure");
    std::string text;
    // Reads the message of the last refusal, since ExpectRefused clears the error only before its
    // command.
    GetLastError(&text);
    EXPECT_EQ("Cannot make a measure longer than 32767 ticks (about 17 whole notes)", text);
}

TEST_F(MeasureLengthsTest, EighteenJoinedMeasuresAreRefused) {
    Rebuild(std::vector<METER>(18, LengthsMeter("4", 4)));
    // Sixteen joins gather seventeen measures. The index stays 0 because each join brings the next
    // measure to index 1.
    for (int i = 1; i < 17; ++i) {
        ExpectExactUndo([&] { conductor->JoinMeasures(Undo(), 0, LengthsMeter("4", 4), nullptr); });
    }
    EXPECT_EQ(17 * 1920, conductor->GetConductorMeasure(0)->GetLengthTicks());
    ExpectNoGaps("joins");
    // One more 4/4 would raise 32640 ticks to 34560.
    ExpectRefused([&] { conductor->JoinMeasures(Undo(), 0, LengthsMeter("4", 4), nullptr); },
                  kErrTooLong, "eighteenth join");
    // What is kept reads back as it was written.
    EXPECT_TRUE(SameBytes(Current(), SongBytes(*SongFromBytes(Current()))));
}

} // namespace
} // namespace QV::test
