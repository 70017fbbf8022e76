// A long song's first layout engraves the measures of its first screen and leaves the rest
// to the repagination worker: the song, its pages and their drawings come out as from the
// whole engraving at once; the first pages stand while the rest is still owed; whatever
// needs the song whole (an undo step, a save, the score going) finds it whole.
#include "PageLayoutSupport.h"
#include "PageShape.h"
#include "SongBytes.h"
#include "WorkerThreads.h"

#include "engine/layout/Engrsong.h"
#include "engine/layout/Layout.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "tools/transcorpus/Corpus.h"
#include "tools/transcorpus/Quality.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

using pages::NewLayoutContext;

constexpr int kMeasures = 150;

// A piano piece. Tied: the right hand runs in dotted quarters, so that its notes are tied
// over most barlines, over quarters and halves in the left hand. Not tied: eighths in the
// right hand over chords on the beats, so that nothing crosses a barline and the first
// screen ends exactly where it is asked to.
enum class Piece { kTied, kUntied };

Bytes PieceFile(Piece kind) {
    corpus::SPiece piece;
    piece.name = "first-screen";
    piece.category = "piano";
    piece.meters = {{kMeasures, METER::FromGroups(4, 0, 0, 0, 4)}};
    piece.tempi = {{0, 120}};
    piece.keys = {{0, KEYSIG(0, ACC_NONE)}};
    piece.trackNames = {"Right hand", "Left hand"};
    piece.trackClefs = {CLEF_TREBLE, CLEF_BASS};
    static const int kScale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    if (kind == Piece::kTied) {
        for (int t = 0, i = 0; t + 720 <= kMeasures * 1920; t += 720, ++i) {
            piece.notes.push_back({0, 0, 67 + kScale[i % 8], t, 720});
        }
        for (int m = 0; m < kMeasures; ++m) {
            piece.notes.push_back({1, 0, 48 + m % 5, m * 1920, 480});
            piece.notes.push_back({1, 0, 43 + m % 3, m * 1920 + 480, 480});
            piece.notes.push_back({1, 0, 45, m * 1920 + 960, 960});
        }
    } else {
        static const int kChords[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
        for (int m = 0; m < kMeasures; ++m) {
            for (int i = 0; i < 8; ++i) {
                piece.notes.push_back({0, 0, 67 + kScale[(i * 3 + m) % 8], m * 1920 + i * 240, 240});
            }
            for (int beat = 0; beat < 4; ++beat) {
                for (int pitch : kChords[(m + beat / 2) % 4]) {
                    piece.notes.push_back({1, 0, pitch, m * 1920 + beat * 480, 480});
                }
            }
        }
    }
    return corpus::WriteMidi(piece, corpus::Perform(piece));
}

// The transcribed piece as a score file holds it (made once).
const Bytes& TranscribedBytes(Piece kind) {
    static const Bytes tied = SongBytes(*corpus::OpenAndTranscribe(PieceFile(Piece::kTied)));
    if (kind == Piece::kTied) {
        return tied;
    }
    static const Bytes untied = SongBytes(*corpus::OpenAndTranscribe(PieceFile(Piece::kUntied)));
    return untied;
}

// Holds the engraving of one measure until the score's worker is asked to stop (a command
// or the score going): what the score owes stays owed while the test looks.
class CHoldingPasses : public CEngravingPasses {
public:
    void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                           CEngravingFilter* pFilter) override {
        if (nMeasure == nHoldAt.load() && pScore.load() != nullptr) {
            bHeld = true;
            SpinUntil([&] { return pScore.load()->GetCancelEvent().Wait(0); });
        }
        CEngravingPasses::SetChordDurations(pMeasure, pConductor, nMeasure, pFilter);
    }
    std::atomic<int> nHoldAt{-1};
    std::atomic<CScore*> pScore{nullptr};
    std::atomic<bool> bHeld{false};
};

// The chord durations of the measures from one on throw, as a failing pass does.
class CFailingPasses : public CEngravingPasses {
public:
    void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                           CEngravingFilter* pFilter) override {
        QV_ASSERT(nMeasure < nFailFrom);
        CEngravingPasses::SetChordDurations(pMeasure, pConductor, nMeasure, pFilter);
    }
    int nFailFrom = 1 << 30;
};

// Counts the measures that the engraving runs walk to clear and build again.
class CWalkCountingPasses : public CEngravingPasses {
public:
    void ClearChangedMeasureNotation(CScore* pScore, int nFirst, int nLast) override {
        nWalked += nLast - nFirst + 1;
        CEngravingPasses::ClearChangedMeasureNotation(pScore, nFirst, nLast);
    }
    std::atomic<int> nWalked{0};
};

class FirstScreenFirstTest : public ::testing::Test {
public:
    struct CLaidOut {
        std::unique_ptr<CSong> song;
        std::unique_ptr<CScore> score;
        std::unique_ptr<CDurevaDC> dc;
    };

    ~FirstScreenFirstTest() override {
        SetOwedEngravingSizes(m_sizes);
        SetEngravingPasses(m_pPasses);
    }

    CLaidOut NewSong(Piece kind = Piece::kTied) {
        CLaidOut out;
        const Bytes& bytes = TranscribedBytes(kind);
        out.song.reset(
            CSong::LoadFromMemory(bytes.data(), bytes.size(), nullptr, nullptr, nullptr, &undo));
        EXPECT_NE(nullptr, out.song);
        out.song->EnableUndo(TRUE);
        out.score = std::make_unique<CScore>(out.song.get());
        out.dc.reset(NewLayoutContext());
        out.score->SetPageSize(out.dc->UnscaleX(816), out.dc->UnscaleY(1056));
        out.score->SetPageView(TRUE);
        return out;
    }

    // The song's first layout as the view starts it; bSplit gives the layout a context of
    // its own, so that it may leave the rest to the worker. bNewPageSize: as the view's
    // first layout, whose page size is new, every page is laid out anew.
    static int LayOut(CLaidOut& s, bool bSplit, bool bNewPageSize = false) {
        CLayoutScoreArgs args;
        args.bRelayoutAll = bNewPageSize ? TRUE : FALSE;
        if (bSplit) {
            args.makeOwnContext = [] { return NewLayoutContext(); };
        }
        return LayOutScore(s.song.get(), s.score.get(), s.dc.get(), FALSE, args);
    }

    static void Settle(CLaidOut& s) {
        s.score->WaitForRepaginationPause();
        s.score->PauseRepagination();
    }

    static std::vector<CPageShape> Shape(CScore* pScore) { return PageShapes(pScore); }

    static std::vector<std::string> Drawings(CScore* pScore) {
        std::vector<std::string> drawings;
        for (int i = 0; i < pScore->GetPageCount(); ++i) {
            auto* pDevice = new CRecordingDevice(96, 96, 816, 1056, false);
            CDC device(pDevice);
            CDurevaDC dc(&device, 120, 64, 0, 0, FALSE, FALSE);
            pScore->GetPage(i)->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0,
                                                         kSentinelOrigin.x, kSentinelOrigin.y);
            drawings.push_back(pDevice->Text());
        }
        return drawings;
    }

    // The whole engraving at once, laid out to the end.
    struct CWhole {
        Bytes bytes;
        std::vector<CPageShape> shape;
        std::vector<std::string> drawings;
    };
    const CWhole& Whole(Piece kind = Piece::kTied) {
        CWhole& whole = m_whole[static_cast<int>(kind)];
        if (whole.bytes.empty()) {
            CLaidOut s = NewSong(kind);
            RunWithTimeout("the whole layout", [&] {
                EXPECT_EQ(1, LayOut(s, false));
                Settle(s);
            });
            EXPECT_FALSE(OwesEngraving(s.score.get()));
            whole = {SongBytes(*s.song), Shape(s.score.get()), Drawings(s.score.get())};
        }
        return whole;
    }

    CUndoManager undo;
    CHoldingPasses holding;
    COwedEngravingSizes m_sizes = GetOwedEngravingSizes();
    CEngravingPasses* m_pPasses = SetEngravingPasses(nullptr);
    CWhole m_whole[2];
};

TEST_F(FirstScreenFirstTest, TheSplitGivesTheWholeEngravingsBytesPagesAndDrawings) {
    const CWhole& whole = Whole();
    ASSERT_GT(whole.shape.size(), 4u);
    ASSERT_EQ(kMeasures - 1, whole.shape.back().nLast);
    // The first screen and the parts: the program's sizes, a first screen of one measure,
    // parts of one measure, and parts that end inside the first page's systems.
    const COwedEngravingSizes sizes[] = {{48, 256}, {0, 1}, {5, 7}, {20, 33}};
    for (const COwedEngravingSizes& size : sizes) {
        SCOPED_TRACE(std::to_string(size.nFirstScreen) + "/" + std::to_string(size.nPart));
        SetOwedEngravingSizes(size);
        CLaidOut s = NewSong();
        RunWithTimeout("a split layout", [&] {
            ASSERT_EQ(1, LayOut(s, true));
            // The starter goes on with the first pages laid out.
            EXPECT_NE(nullptr, s.score->FindPageForMeasure(0));
            Settle(s);
        });
        EXPECT_FALSE(OwesEngraving(s.score.get()));
        EXPECT_TRUE(SameBytes(whole.bytes, SongBytes(*s.song)));
        EXPECT_EQ(whole.shape, Shape(s.score.get()));
        EXPECT_EQ(whole.drawings, Drawings(s.score.get()));
    }
}

TEST_F(FirstScreenFirstTest, AFirstScreenEndingAtAPageOrSystemStartGivesTheWholeSystems) {
    // Nothing crosses a barline: the first screen ends where it is asked to, here on the
    // first measure of a page, the first of a page's second system, and the last of a page.
    // The layout after the rest is engraved lays every page out anew, as the view's first
    // layout does: the page before the first screen's last system takes that system's
    // measure and gives it back when it overflows.
    const CWhole& whole = Whole(Piece::kUntied);
    ASSERT_GT(whole.shape.size(), 4u);
    ASSERT_GT(whole.shape[2].systemStarts.size(), 1u);
    const int ends[] = {whole.shape[2].nFirst, whole.shape[3].nFirst,
                        whole.shape[2].systemStarts[1], whole.shape[2].nLast};
    for (int nEnd : ends) {
        SCOPED_TRACE("first screen to measure " + std::to_string(nEnd));
        SetOwedEngravingSizes({nEnd, 32});
        CLaidOut s = NewSong(Piece::kUntied);
        RunWithTimeout("a split layout", [&] {
            ASSERT_EQ(1, LayOut(s, true, true));
            Settle(s);
        });
        EXPECT_FALSE(OwesEngraving(s.score.get()));
        EXPECT_EQ(whole.shape, Shape(s.score.get()));
    }
}

TEST_F(FirstScreenFirstTest, EachPartOfTheRestWalksOnlyItsOwnMeasures) {
    const CWhole& whole = Whole();
    // Parts of a few measures each: a part that walked from the song's start would walk
    // the song many times over.
    SetOwedEngravingSizes({10, 8});
    CWalkCountingPasses counting;
    SetEngravingPasses(&counting);
    CLaidOut s = NewSong();
    RunWithTimeout("a layout in parts", [&] {
        ASSERT_EQ(1, LayOut(s, true));
        Settle(s);
    });
    SetEngravingPasses(nullptr);
    EXPECT_FALSE(OwesEngraving(s.score.get()));
    EXPECT_LT(counting.nWalked.load(), 2 * kMeasures);
    EXPECT_TRUE(SameBytes(whole.bytes, SongBytes(*s.song)));
    EXPECT_EQ(whole.shape, Shape(s.score.get()));
}

TEST_F(FirstScreenFirstTest, TheFirstPagesStandWhileTheRestIsOwed) {
    const CWhole& whole = Whole();
    SetOwedEngravingSizes({10, 16});
    SetEngravingPasses(&holding);
    CLaidOut s = NewSong();
    holding.nHoldAt = 100;
    holding.pScore = s.score.get();
    RunWithTimeout("a layout whose rest is held", [&] {
        ASSERT_EQ(1, LayOut(s, true));
        SpinUntil([&] { return holding.bHeld.load(); });
        // The worker engraves measure 100 (under the score's lock): the first pages were
        // laid out before. A pause stops it after that part, with the rest still owed.
        EXPECT_TRUE(OwesEngraving(s.score.get()));
        s.score->PauseRepagination();
        EXPECT_TRUE(OwesEngraving(s.score.get()));
        ASSERT_NE(nullptr, s.score->GetPage(0));
        EXPECT_FALSE(s.score->GetPage(0)->IsNew());
        EXPECT_EQ(0, s.score->GetPage(0)->GetFirstMeasure());
        EXPECT_LT(s.score->GetPage(0)->GetLastMeasure(), 24);
        // The next start goes on with the rest.
        holding.pScore = nullptr;
        // As the view's own start after a resize: the worker owns its context.
        EXPECT_TRUE(StartRepagination(s.score.get(), NewLayoutContext(), TRUE, 0, 0, FALSE, 0,
                                      nullptr, 0, 1, 0, 0, 0, 0));
        Settle(s);
    });
    EXPECT_FALSE(OwesEngraving(s.score.get()));
    EXPECT_TRUE(SameBytes(whole.bytes, SongBytes(*s.song)));
    EXPECT_EQ(whole.shape, Shape(s.score.get()));
}

TEST_F(FirstScreenFirstTest, AnEditWhileTheRestIsEngravedFinishesTheRestFirstAndIsUndoneExactly) {
    const CWhole& whole = Whole();
    // Each door opens while the worker engraves measure 100 of the rest, and stops it.
    struct Door {
        const char* what;
        void (*edit)(CScore* pScore, CSong* pSong);
    };
    const Door doors[] = {
        {"the score's command",
         [](CScore* pScore, CSong* pSong) {
             pScore->BeginCommand("Change Title", 0);
             pSong->SetTitle(pSong->GetRecordingManager(), "Changed");
             pScore->UpdateNotation(0, TRUE, 0);
         }},
        {"the song's transaction",
         [](CScore*, CSong* pSong) {
             pSong->BeginTransaction("Change Title", 0);
             pSong->SetTitle(pSong->GetRecordingManager(), "Changed");
             pSong->EndTransaction(0, TRUE);
         }},
    };
    SetOwedEngravingSizes({10, 16});
    SetEngravingPasses(&holding);
    for (const Door& door : doors) {
        SCOPED_TRACE(door.what);
        undo.Clear();
        CLaidOut s = NewSong();
        holding.bHeld = false;
        holding.nHoldAt = 100;
        holding.pScore = s.score.get();
        Bytes edited;
        RunWithTimeout("an edit while the rest is owed", [&] {
            ASSERT_EQ(1, LayOut(s, true));
            SpinUntil([&] { return holding.bHeld.load(); });
            door.edit(s.score.get(), s.song.get());
            EXPECT_FALSE(OwesEngraving(s.score.get()));
            edited = SongBytes(*s.song);
            ASSERT_TRUE(undo.Undo());
            EXPECT_TRUE(SameBytes(whole.bytes, SongBytes(*s.song)));
            ASSERT_TRUE(undo.Redo());
            EXPECT_TRUE(SameBytes(edited, SongBytes(*s.song)));
            holding.pScore = nullptr;
            // The next layout lays out the measures that the finishing engraved.
            EXPECT_EQ(1, LayOut(s, true));
            Settle(s);
        });
        EXPECT_EQ(whole.shape, Shape(s.score.get()));
    }
}

TEST_F(FirstScreenFirstTest, ASaveOrTheScoreGoingFindsTheSongWhole) {
    const CWhole& whole = Whole();
    SetOwedEngravingSizes({10, 16});
    SetEngravingPasses(&holding);
    const std::string path =
        (std::filesystem::temp_directory_path() / "quillora-first-screen.vqs").string();
    for (const bool bSave : {true, false}) {
        SCOPED_TRACE(bSave ? "a save" : "the score going");
        CLaidOut s = NewSong();
        holding.bHeld = false;
        holding.nHoldAt = 100;
        holding.pScore = s.score.get();
        RunWithTimeout("a save or the score going while the rest is owed", [&] {
            ASSERT_EQ(1, LayOut(s, true));
            SpinUntil([&] { return holding.bHeld.load(); });
            if (bSave) {
                std::string error;
                ASSERT_TRUE(s.song->SaveToFile(path, error)) << error;
                EXPECT_FALSE(OwesEngraving(s.score.get()));
            } else {
                CScore* pGone = s.score.get();
                s.score.reset();
                EXPECT_FALSE(OwesEngraving(pGone));
                holding.pScore = nullptr;
                // An undo step of the song has nothing to finish.
                s.song->BeginTransaction("Change Title", 0);
                s.song->SetTitle(s.song->GetRecordingManager(), "Changed");
                s.song->EndTransaction(0, TRUE);
            }
        });
        if (bSave) {
            std::vector<BYTE> wholeFile;
            std::string error;
            CLaidOut w = NewSong();
            RunWithTimeout("the whole layout", [&] {
                ASSERT_EQ(1, LayOut(w, false));
                Settle(w);
            });
            ASSERT_TRUE(w.song->SaveToBytes(wholeFile, error));
            std::ifstream file(path, std::ios::binary);
            const std::vector<BYTE> saved((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
            EXPECT_TRUE(SameBytes(wholeFile, saved));
            std::filesystem::remove(path);
            holding.pScore = nullptr;
            Settle(s);
        }
    }
    (void)whole;
}

TEST_F(FirstScreenFirstTest, AFailureInTheRestKeepsThePagesBeforeItAndTheNextLayoutReportsIt) {
    SetOwedEngravingSizes({10, 16});
    CFailingPasses failing;
    failing.nFailFrom = 100;
    SetEngravingPasses(&failing);
    CLaidOut s = NewSong();
    RunWithTimeout("a layout whose rest fails", [&] {
        ASSERT_EQ(1, LayOut(s, true));
        Settle(s);
        // The worker engraved and laid out the measures before the failing one.
        EXPECT_FALSE(OwesEngraving(s.score.get()));
        EXPECT_GE(s.score->GetLastLaidOutMeasure(), 99);
        EXPECT_LT(s.score->GetLastLaidOutMeasure(), kMeasures - 1);
        // The next layout engraves what is left, fails as a whole layout does, and keeps
        // the pages before the failure.
        EXPECT_EQ(0, LayOut(s, true));
        std::string text;
        EXPECT_NE(0, GetLastError(&text));
        Settle(s);
        EXPECT_GE(s.score->GetLastLaidOutMeasure(), 99);
        // Once the passes work again, the whole song is laid out.
        failing.nFailFrom = 1 << 30;
        EXPECT_EQ(1, LayOut(s, true));
        Settle(s);
    });
    EXPECT_EQ(kMeasures - 1, s.score->GetLastLaidOutMeasure());
    EXPECT_TRUE(SameBytes(Whole().bytes, SongBytes(*s.song)));
}

} // namespace
} // namespace QV::test
