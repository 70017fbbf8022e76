// Opening a long song in the view: the first page is shown as soon as the measures of the
// first screen are engraved and laid out, and the view paints while the repagination
// worker engraves the rest and lays the score out again.
#include "ViewTestSupport.h"
#include "SongBytes.h"

#include "app/shell/frames/PlaybackCommands.h"
#include "app/view/TunewrightView.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace QV::test {
namespace {

constexpr int kMeasures = 400;

class FirstPageTest : public SongFixture {
public:
    FirstPageTest() {
        ViewTestApp();
        conductor->AppendMeasures(nullptr, kMeasures - 4, nullptr);
        track->GetMeasure(kMeasures - 1, nullptr, true);
        for (int m = 4; m < kMeasures; ++m) {
            track->AddNote(nullptr, m * 1920, 60 + m % 12, 100, m * 1920 + 960, 64);
            // Every third measure a note tied over the barline.
            if (m % 3 == 0 && m + 1 < kMeasures) {
                track->AddNote(nullptr, m * 1920 + 1440, 67, 100, m * 1920 + 2400, 64);
            }
        }
        song->SyncStaffArrangements(nullptr);
        song->EnableUndo(TRUE);
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(480, 360);
        view->show();
        QApplication::processEvents();
    }
    ~FirstPageTest() override {
        view->GetScore()->PauseRepagination();
        doc->RemoveView(view.get());
        view.reset();
    }

    // The worker's whole run, both layouts and the engraving between them, has ended, and
    // the posted messages have run.
    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    int LastLaidOut() const { return view->GetScore()->GetLastLaidOutMeasure(); }

    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

TEST_F(FirstPageTest, TheViewPaintsWhileTheWorkerEngravesTheRest) {
    view->OnInitialUpdate();
    CScore* pScore = view->GetScore();
    ASSERT_NE(nullptr, view->GetCurrentPage());
    // The first page is there at once; the view paints it and goes on painting (taking
    // the score's lock between the worker's parts) until the worker is done. A resize
    // meanwhile starts the worker again, which goes on with what is still owed.
    view->PaintNow();
    EXPECT_EQ(view->GetCurrentPage(), view->GetDrawnPage());
    bool bResized = false;
    while (pScore->IsRepaginating()) {
        view->InvalidateScore(TRUE);
        view->PaintNow();
        QApplication::processEvents();
        if (!bResized && OwesEngraving(pScore)) {
            bResized = true;
            view->resize(500, 380);
            QApplication::processEvents();
        }
    }
    Settle();
    EXPECT_FALSE(OwesEngraving(pScore));
    EXPECT_EQ(kMeasures - 1, LastLaidOut());
    view->InvalidateScore(TRUE);
    view->PaintNow();
    ASSERT_NE(nullptr, view->GetCurrentPage());
    EXPECT_EQ(view->GetCurrentPage(), view->GetDrawnPage());
    EXPECT_EQ(0, view->GetCurrentPage()->GetFirstMeasure());
}

TEST_F(FirstPageTest, TheLastPageRightAfterOpeningIsTheSongsLast) {
    view->OnInitialUpdate();
    ASSERT_TRUE(view->OnCmdMsg(ID_VIEW_LAST_PAGE, CmdCode::Command, nullptr));
    ASSERT_NE(nullptr, view->GetCurrentPage());
    EXPECT_EQ(kMeasures - 1, view->GetCurrentPage()->GetLastMeasure());
    Settle();
}

TEST_F(FirstPageTest, AnEditRightAfterOpeningIsOneUndoStepWithTheWholeEngravingsBytes) {
    // The same song engraved whole by a view of its own: the bytes an undo gives back.
    Bytes whole;
    {
        const COwedEngravingSizes sizes = SetOwedEngravingSizes({kMeasures, 256});
        view->OnInitialUpdate();
        Settle();
        SetOwedEngravingSizes(sizes);
        EXPECT_FALSE(OwesEngraving(view->GetScore()));
        whole = Current();
        doc->RemoveView(view.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(480, 360);
        view->show();
        QApplication::processEvents();
        song->InvalidateAllTrackMeasures(true, nullptr);
    }
    view->OnInitialUpdate();
    ASSERT_TRUE(view->BeginCommand("Change Title"));
    song->SetTitle(song->GetRecordingManager(), "Changed");
    view->GetScore()->UpdateNotation(-1, TRUE, 0);
    Settle();
    EXPECT_FALSE(OwesEngraving(view->GetScore()));
    const Bytes edited = Current();
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(whole, Current()));
    ASSERT_TRUE(undo.Redo());
    EXPECT_TRUE(SameBytes(edited, Current()));
}

} // namespace
} // namespace QV::test
