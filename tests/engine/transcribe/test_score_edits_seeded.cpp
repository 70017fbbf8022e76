// A seeded run of the score's editing commands on a transcribed tune in two voices: the
// note edits, the measure and clef edits, transpositions and the note filter, each a
// command through the score's bracket. After each one the end-of-command check has
// accepted or rolled it back, undo and redo give the exact bytes, and the song reads back
// from its bytes as it was stored. QUILLORA_EDIT_SEEDS sets how many seeds run (a few by
// default).
#include "SongBytes.h"
#include "tools/transcorpus/Quality.h"

#include "Undo/src/Undotrns.h"
#include "engine/layout/Engrsong.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/NoteFltr.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// The path is joined from the data folder macro and a fixed name. A missing or unreadable file
// shows up in SetUp as an empty read, whose failure message prints this path.
const std::string kTune = std::string(QUILLORA_TRANSCRIBE_DATA) + "/abc/two-voices-in-a-minor.mid";

// Holds a score over the fixture's song and hands the score's command begin and end to RunCommand.
// The notation is thrown away and engraved again after each command, so note head pointers last
// only until the next Reengrave.
class SeededScoreEdits : public SongFixture {
public:
    // The transcribed song is not used directly: it is turned into bytes and the fixture adopts
    // the song read from them. The score is built after that, on the adopted song, and engraved
    // once so that the first recorded bytes already follow an engraving.
    void SetUp() override {
        std::ifstream in(kTune, std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty()) << kTune;
        std::unique_ptr<CSong> transcribed = corpus::OpenAndTranscribe(file);
        AdoptSong(SongBytes(*transcribed));
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
        // Both callbacks capture the fixture, not the score, and look up the score member when
        // called. They therefore stay valid when the test makes a new score for the next seed.
        bracket.begin = [this](const char* pszLabel) { score->BeginCommand(pszLabel, 0); };
        bracket.end = [this] { return score->UpdateNotation(0, TRUE); };
        Reengrave();
    }
    // The score was built on a raw pointer to the fixture's song, so it is released here, while
    // that song still exists.
    void TearDown() override { score.reset(); }

    // Deletes all pages and engraves from measure 0 to the last. The measure count is read afresh,
    // since the command just run may have added or removed measures. Pointers from an earlier call
    // of Heads must not be used after this.
    void Reengrave() {
        score->DeleteAllPages(TRUE);
        int nRelayout = -1;
        EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, nullptr,
                    &nRelayout, 0, conductor->GetMeasureCount() - 1, nullptr);
    }

    // Walks the score's tree for note heads. The result may be empty, for example when earlier
    // commands have removed the notes, and the caller has to allow for that.
    std::vector<CNoteHead*> Heads() {
        std::vector<CNoteHead*> heads;
        CDescendentIterator it;
        for (CNotation* p =
                 score->FindFirstDescendent(&it, RUNTIME_CLASS(CNoteHead), TRUE, TRUE, TRUE);
             p != nullptr; p = score->FindNextDescendent(&it)) {
            heads.push_back(static_cast<CNoteHead*>(p));
        }
        return heads;
    }

    // The track that GetFirstTrack returns is dropped and only the position is kept, so the list
    // begins with the track after it.
    std::vector<CTrack*> Tracks() {
        std::vector<CTrack*> tracks;
        POSITION pos = nullptr;
        CTrackList* pList = song->GetTrackList();
        pList->GetFirstTrack(pos);
        for (CTrack* p = pList->GetNextTrack(pos); p != nullptr; p = pList->GetNextTrack(pos)) {
            tracks.push_back(p);
        }
        return tracks;
    }

    std::unique_ptr<CScore> score;
    CommandBracket bracket;
};

// Kinds run from 0 to 25 and the counters are sized by this. The switch has no case 18, so that
// kind takes the default branch. A new case needs a higher number here before it can be drawn.
constexpr int kKinds = 26;

// atoi gives 0 for text that is not a number, so such text falls back to 3 seeds, as do zero, a
// negative number and an unset variable.
int SeedCount() {
    const char* text = std::getenv("QUILLORA_EDIT_SEEDS");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 3;
}

// Each seed runs 50 random commands while keeping the song's bytes per undo step, then walks the
// whole history back and forward against those bytes. The done and refused counts run on over all
// seeds.
TEST_F(SeededScoreEdits, EveryCommandIsDoneOrRefusedAndUndoesExactly) {
    const Bytes start = Current();
    std::vector<int> done(kKinds, 0);
    std::vector<int> refused(kKinds, 0);
    for (int nSeed = 1; nSeed <= SeedCount(); ++nSeed) {
        std::mt19937 random(static_cast<unsigned>(nSeed));
        // The song's bytes at each step of the history, each after its engraving.
        std::vector<Bytes> steps{Current()};
        // Takes a remainder instead of using a standard distribution, whose results may differ
        // between libraries. n must be above zero, which is why empty track and head lists are
        // dealt with before a pick from them.
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int i = 0; i < 50; ++i) {
            // Collected again for each command, because the engraving after the previous one
            // deleted the old heads.
            const std::vector<CNoteHead*> heads = Heads();
            const std::vector<CTrack*> tracks = Tracks();
            ASSERT_FALSE(tracks.empty());
            CNoteHead* h = heads.empty() ? nullptr : heads[static_cast<size_t>(pick(
                                                         static_cast<int>(heads.size())))];
            CTrack* pTrack = tracks[static_cast<size_t>(pick(static_cast<int>(tracks.size())))];
            const int nMeasures = conductor->GetMeasureCount();
            // Ranges from 0 to the measure count itself, so with 8 measures m can be 8, one past
            // the last. That allows an insertion at the end and gives other commands a measure
            // that does not exist; those that need a real one clamp it.
            const int m = pick(nMeasures + 1);
            // Without a note head only kinds 0 to 5 are drawn, so these cases must not use h.
            const int nKind = pick(h != nullptr ? kKinds : 6);
            const std::string what = "seed " + std::to_string(nSeed) + " command " +
                                     std::to_string(i) + " kind " + std::to_string(nKind);
            // Stays TRUE for commands whose result is not taken. For the others a FALSE counts as
            // refused even if the command bracket ended as done.
            BOOL bResult = TRUE;
            // The lambdas capture by reference and most draw their random values only when run, so
            // the command has to run within this iteration.
            std::function<void()> command;
            switch (nKind) {
            case 0:
                command = [&] { score->InsertMeasuresAt(k4over4, k4over4, m, 1 + pick(2), 0); };
                break;
            case 1:
                command = [&] { score->DeleteMeasuresAt(m, 1, 0); };
                break;
            case 2:
                // Gives 240 to 1680 ticks, all inside a 4/4 measure of 1920. A measure shortened
                // by an earlier split may end before the drawn time.
                command = [&] { score->SplitMeasure(Undo(), m, TIMEVALUE(240 * (1 + pick(7)))); };
                break;
            case 3:
                command = [&] { score->JoinMeasureWithNext(Undo(), m); };
                break;
            case 4:
                command = [&] {
                    score->SetClefFromMeasure(pTrack, std::min(m, nMeasures - 1),
                                              pick(2) != 0 ? CLEF_BASS : CLEF_TREBLE);
                };
                break;
            case 5:
                command = [&] {
                    CNoteFilter filter(song->GetStaffArrangement());
                    filter.SetCriterion(pick(7), 99);
                    filter.Apply(score.get());
                };
                break;
            case 6:
                command = [&] { bResult = h->ChangePitch(h->GetPitch() + pick(31) - 15, FALSE); };
                break;
            case 7:
                command = [&] { bResult = h->ChangeDuration(120 * pick(12), pick(3), FALSE); };
                break;
            case 8:
                command = [&] {
                    // The draws go into locals first because C++ leaves the evaluation order of
                    // function arguments open. The shift spans -480 to 480 and the delta -240 to
                    // 240, zero included in both.
                    const int nShift = 120 * (pick(9) - 4);
                    const int nDelta = 120 * (pick(5) - 2);
                    const int nMode = pick(3);
                    const BOOL bRetime = pick(2);
                    bResult = h->ShiftAttack(nShift, nDelta, nMode, bRetime, TRUE, TRUE);
                };
                break;
            case 9:
                command = [&] { bResult = h->MoveToTrack(pTrack); };
                break;
            case 10:
                command = [&] {
                    bResult = h->SetAsPerformedAttack(h->GetAttackTime() + pick(121) - 60);
                };
                break;
            case 11:
                command = [&] {
                    bResult = h->SetAsPerformedRelease(h->GetReleaseTime() + pick(121) - 60);
                };
                break;
            case 12:
                command = [&] { bResult = h->GetChord()->TransposeBy(pick(49) - 24); };
                break;
            case 13:
                command = [&] { bResult = h->GetChord()->CollapseTie(); };
                break;
            case 14:
                command = [&] { bResult = h->SetFingerPosition(pick(5), pick(5)); };
                break;
            case 15:
                command = [&] {
                    score->ClearSelection(FALSE);
                    score->SelectNotation(h, FALSE);
                    // The second head may turn out to be h again, so the selection is one or two
                    // notes.
                    if (heads.size() > 1 && pick(2) != 0) {
                        score->SelectNotation(heads[static_cast<size_t>(pick(
                                                  static_cast<int>(heads.size())))],
                                              FALSE);
                    }
                    bResult = score->ChangeVoice(pick(3));
                };
                break;
            case 16:
                command = [&] {
                    score->ClearSelection(FALSE);
                    score->SelectNotation(h, FALSE);
                    bResult = score->RemoveTuplets(Undo());
                };
                break;
            case 17:
                command = [&] {
                    score->ClearSelection(FALSE);
                    score->SelectNotation(h, FALSE);
                    if (heads.size() > 1 && pick(3) != 0) {
                        score->SelectNotation(heads[static_cast<size_t>(pick(
                                                  static_cast<int>(heads.size())))],
                                              FALSE);
                    }
                    bResult = score->CreateTuplet(Undo(), 3 + pick(3), 0);
                };
                break;
            case 19:
                command = [&] {
                    score->SetMidMeasureClef(pTrack, std::min(m, nMeasures - 1),
                                             TIMEVALUE(240 * pick(8)),
                                             pick(2) != 0 ? CLEF_BASS : CLEF_ALTO);
                };
                break;
            case 20:
                command = [&] { h->SetSpelling(pick(7)); };
                break;
            case 21:
                command = [&] {
                    // The values are not consecutive, so the shape is drawn by index; pick's 6
                    // must match the table's length.
                    static const int kShapes[] = {1, 2, 3, 4, 229, 230};
                    h->SetHeadShape(kShapes[pick(6)]);
                };
                break;
            case 22:
                command = [&] { h->SetCautionaryAccidental(pick(2)); };
                break;
            case 23:
                command = [&] {
                    // The range can reach 1680 + 960 = 2640 ticks, beyond the end of a 4/4
                    // measure, and m may lie past the last measure.
                    const int nFrom = 240 * pick(8);
                    score->AdjustSpacing(10 + pick(90), m, TIMEVALUE(nFrom),
                                         TIMEVALUE(nFrom + 240 * (1 + pick(4))));
                };
                break;
            case 24:
                command = [&] {
                    // Both ends are clamped: with 8 measures and m at 8, nEnd is 7 and the start
                    // is measure 7 too. The ticks are drawn separately, so within one measure the
                    // start can still come after the end.
                    const int nEnd = std::min(nMeasures - 1, m + pick(3));
                    score->ClearSpacingAdjustments(
                        tracks.front(), pTrack, CLocation(std::min(m, nEnd), 240 * pick(8)),
                        CLocation(nEnd, 240 * pick(9)));
                };
                break;
            case 25:
                command = [&] {
                    // The source song has its own undo manager, so making its measures adds
                    // nothing to the history under test. It is declared before the song that
                    // points to it and so outlives it.
                    CUndoManager otherUndo;
                    CSong other(CountBefore, CountAfter, &log, &otherUndo, 0, true);
                    other.GetConductor()->InsertMeasures(nullptr, k3over4, k3over4, 0,
                                                         1 + pick(2), false, false, nullptr);
                    score->ReplaceMeasuresFromSong(m, m + pick(2), &other);
                };
                break;
            // Kind 18 comes here. It only moves the selection, within a chord or to an adjacent
            // one; the location, track and flag that come back are not checked.
            default:
                command = [&] {
                    score->ClearSelection(FALSE);
                    score->SelectNotation(h, FALSE);
                    CLocation at;
                    CTrack* pTo = nullptr;
                    BOOL bChord = FALSE;
                    bResult = pick(2) != 0 ? score->SelectNeighbourNoteInChord(pick(2))
                                           : score->MoveSelectionToAdjacentChord(
                                                 pick(2), pick(2), &at, &pTo, &bChord);
                };
                break;
            }
            const Outcome outcome = RunCommand(command, [&] {
                std::unique_ptr<CSong> read = SongFromBytes(Current());
                ASSERT_NE(nullptr, read) << what;
                EXPECT_TRUE(SameBytes(Current(), SongBytes(*read))) << what;
            }, what, &bracket);
            // An ASSERT in the check lambda leaves only that lambda, so the test itself has to
            // stop here, before a broken song is engraved or recorded.
            if (HasFailure()) {
                FAIL() << what;
            }
            (outcome == Outcome::Done && bResult ? done : refused)[static_cast<size_t>(nKind)] += 1;
            // Taken before the engraving and compared after it: engraving must not add a
            // transaction of its own.
            const int nStepsBefore = undo.GetTransactionCount();
            try {
                Reengrave();
            } catch (const CNotationException&) {
                FAIL() << what << ": the engraving after it failed: " << LastErrorText();
            }
            // Keeps steps one longer than the history. With 3 transactions there are 4 entries; a
            // command that records a fourth appends its bytes, while a refused one leaves the
            // count at 3 and only refreshes the last entry. At most one entry is added per
            // command, so one that left two transactions would fail the size check after the loop.
            if (undo.GetTransactionCount() > static_cast<int>(steps.size()) - 1) {
                steps.push_back(Current());
            } else {
                steps.back() = Current();
            }
            ASSERT_EQ(nStepsBefore, undo.GetTransactionCount()) << what;
        }
        // The whole history back to the tune and forward again, engraving after every
        // step as the view does: each step gives the bytes it had, and the engraving of
        // an undone or redone song changes nothing in it.
        ASSERT_EQ(static_cast<int>(steps.size()) - 1, undo.GetTransactionCount());
        // Stops at k = 1, which compares with steps[0], the tune. With 4 entries the comparisons
        // are with steps 2, 1 and 0.
        for (size_t k = steps.size() - 1; k > 0; --k) {
            const std::string what = "seed " + std::to_string(nSeed) + " undo to step " +
                                     std::to_string(k - 1);
            ASSERT_TRUE(undo.Undo()) << what;
            EXPECT_TRUE(SameBytes(steps[k - 1], Current())) << what;
            Reengrave();
            ASSERT_TRUE(SameBytes(steps[k - 1], Current())) << what << ", engraved";
        }
        // Relies on the undo loop having gone all the way back, so the first redo has to give
        // steps[1].
        for (size_t k = 1; k < steps.size(); ++k) {
            const std::string what =
                "seed " + std::to_string(nSeed) + " redo to step " + std::to_string(k);
            ASSERT_TRUE(undo.Redo()) << what;
            EXPECT_TRUE(SameBytes(steps[k], Current())) << what;
            Reengrave();
            ASSERT_TRUE(SameBytes(steps[k], Current())) << what << ", engraved";
        }
        // The next seed starts from the tune again.
        score.reset();
        // The old score is gone by now, since it pointed to the song being replaced here. The new
        // one is set up as in SetUp, but the bracket needs no renewal.
        AdoptSong(start);
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
        Reengrave();
    }
    std::string figures;
    for (int k = 0; k < kKinds; ++k) {
        // Each kind prints as kind:done/refused, so " 3:12/5" means that kind 3 was done 12 times
        // and refused 5 times.
        figures += " " + std::to_string(k) + ":" + std::to_string(done[static_cast<size_t>(k)]) +
                   "/" + std::to_string(refused[static_cast<size_t>(k)]);
    }
    std::printf("[ figures  ] %d seeds x 50 commands, done/refused by kind:%s\n", SeedCount(),
                figures.c_str());
    // Guards against a run in which every command was refused, where the undo checks would have
    // nothing to compare. It does not ask that each kind succeeded.
    EXPECT_GT(std::accumulate(done.begin(), done.end(), 0), 0);
}

} // namespace
} // namespace QV::test
