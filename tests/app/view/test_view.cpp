// The score view over a small song (four 4/4 measures, one track with two notes): the page
// painted through the off-screen picture into the window surface, the command protocol
// with undo, the scroll-bar decision and scrolling the surface.
#include "ViewTestSupport.h"
#include "SongBytes.h"

#include "app/shell/frames/EditCommands.h"
#include "app/view/EditDialogs.h"
#include "app/view/StaffMarginControls.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/Document.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QImage>
#include <QString>

#include <QHelpEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

struct ContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};

class ViewTest : public SongFixture {
public:
    ViewTest() {
        ViewTestApp();
        song->EnableUndo(TRUE);
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(640, 480);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        SpreadMeasures();
    }

    // The pages as the repagination worker leaves them now have their systems and staves
    // but no spacing yet; here each system is placed 400 logical units below the one
    // before, 800 high, and its measures are given 1200 units each.
    void SpreadMeasures() {
        CScore* pScore = view->GetScore();
        // The worker lays out the rest of the song after the first screen: let it finish
        // before the pages are changed here.
        pScore->WaitForRepaginationPause();
        pScore->PauseRepagination();
        for (int p = 0; p < pScore->GetPageCount(); ++p) {
            for (int s = 0; s < pScore->GetPage(p)->GetSystemCount(); ++s) {
                CSystem* pSystem = pScore->GetPage(p)->GetSystem(s);
                pSystem->SetPlacement(400 + 1200 * s, 0);
                pSystem->m_size = SIZE{1200 * pSystem->GetMeasureCount(), 800};
                for (int m = 0; m < pSystem->GetMeasureCount(); ++m) {
                    pSystem->GetVerticalMeasureAt(m)->m_nX = 1200 * m;
                    pSystem->GetVerticalMeasureAt(m)->m_nWidth = 1200;
                }
                for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
                    pSystem->GetStaff(i)->m_nWidth = 1200 * pSystem->GetMeasureCount();
                }
            }
        }
        view->InvalidateScore(TRUE);
    }
    ~ViewTest() override {
        doc->RemoveView(view.get());
        view.reset();
        CQLView::s_isPlaying = nullptr;
        CQLView::s_isAddMode = nullptr;
    }

    // Rows of the surface with a dark run across at least a third of its width.
    int LineRows() const {
        const QImage& image = view->Surface().Image();
        int rows = 0;
        for (int y = 0; y < image.height(); ++y) {
            int dark = 0;
            for (int x = 0; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
            rows += dark > image.width() / 3 ? 1 : 0;
        }
        return rows;
    }

    std::unique_ptr<CDurevaDC, ContextDeleter> Context() {
        return std::unique_ptr<CDurevaDC, ContextDeleter>(view->CreateDurevaDC());
    }

    // Makes the page extent exactly cx by cy device pixels and decides the bars for it.
    void SetExtent(int cx, int cy) {
        auto dc = Context();
        ASSERT_TRUE(dc);
        CPage* pPage = view->GetCurrentPage();
        const POINT offset = pPage->GetOffset();
        auto logical = [&](int device, bool bX, int off) {
            int l = (bX ? dc->UnscaleX(device) : dc->UnscaleY(device)) - off - 2;
            while ((bX ? dc->ScaleX(l + off) : dc->ScaleY(l + off)) < device) {
                ++l;
            }
            return l;
        };
        const int lx = logical(cx, true, offset.x);
        const int ly = logical(cy, false, offset.y);
        ASSERT_EQ(cx, dc->ScaleX(lx + offset.x));
        ASSERT_EQ(cy, dc->ScaleY(ly + offset.y));
        view->GetScore()->SetPageSize(lx, ly);
        view->SetupScrollBars(dc.get(), pPage, 0, 0);
    }

    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

TEST_F(ViewTest, PaintsPageOneWithItsStaffLines) {
    int nPage = 0;
    int nCount = 0;
    view->GetPageStatus(nPage, nCount);
    EXPECT_EQ(0, nPage);
    EXPECT_EQ(1, nCount);
    ASSERT_NE(nullptr, view->GetCurrentPage());
    EXPECT_EQ(nullptr, view->GetDrawnPage());

    view->PaintNow();
    EXPECT_EQ(view->GetCurrentPage(), view->GetDrawnPage());
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/view_page1.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    // Five staff lines at least (a line may be more than one pixel thick).
    EXPECT_GE(LineRows(), 5);

    // Without a score view base drawing, the page stays white: the notation is the
    // edition view's.
    CQLView bare;
    bare.resize(200, 100);
    bare.PaintNow();
    EXPECT_EQ(nullptr, bare.GetCurrentPage());
    EXPECT_EQ(RGB(255, 255, 255), bare.Surface().GetPixel(0, 0));
}

TEST_F(ViewTest, ACommandIsOneUndoStepWithTheSongsExactBytes) {
    const Bytes before = Current();
    ASSERT_TRUE(view->BeginCommand("Add note"));
    track->AddNote(Undo(), 480, 67, 80, 960, 64);
    view->GetScore()->UpdateNotation(-1, TRUE, 0);
    const Bytes after = Current();
    ASSERT_FALSE(SameBytes(before, after));
    EXPECT_EQ(view.get(), song->GetUndoManager()->GetListener());
    ExpectUndoAndRedo(*song->GetUndoManager(), *song, before, after, "plain");

    // A forced command that is cancelled leaves the song as it was and the view listening.
    ASSERT_TRUE(view->BeginCommand("Cancelled", 0, TRUE));
    EXPECT_EQ(nullptr, song->GetUndoManager()->GetListener());
    track->AddNote(Undo(), 1920, 70, 80, 480, 64);
    view->EndCommand(TRUE);
    EXPECT_TRUE(SameBytes(after, Current()));
    EXPECT_EQ(view.get(), song->GetUndoManager()->GetListener());

    // A forced command closed through the re-engraving call is an undo step too.
    ASSERT_TRUE(view->BeginCommand("Forced", 0, TRUE));
    track->AddNote(Undo(), 2400, 72, 80, 480, 64);
    view->EndCommandAndReengrave(-1, TRUE, TRUE);
    EXPECT_EQ(view.get(), song->GetUndoManager()->GetListener());
    ExpectUndoAndRedo(*song->GetUndoManager(), *song, after, Current(), "forced");

    // Refused while playing: nothing opens.
    CQLView::s_isPlaying = [] { return true; };
    EXPECT_FALSE(view->BeginCommand("Refused", 0, FALSE, TRUE));
    EXPECT_EQ(0, song->GetUndoManager()->GetDepth());
    EXPECT_TRUE(view->BeginCommand("Allowed", 0, FALSE, FALSE));
    view->EndCommand(FALSE);
}

TEST_F(ViewTest, UndoGivesTheViewBackWhereTheCommandOpenedOrClosed) {
    SetExtent(600, 2000);
    ASSERT_TRUE(view->HasVerticalBar());
    struct Case {
        BOOL bForce;
        int nExpectedY;
    };
    // Select mode: the position before the command; forced: the one at its end.
    for (const Case& c : {Case{FALSE, 120}, Case{TRUE, 300}}) {
        view->ScrollTo(0, 120, FALSE);
        ASSERT_TRUE(view->BeginCommand("Move", 0, c.bForce));
        track->AddNote(Undo(), 480, 62, 80, 240, 64);
        view->ScrollTo(0, 300, FALSE);
        view->EndCommandAndReengrave(-1, TRUE, c.bForce);
        // The re-layout keeps nothing of the command's position; undo brings one back.
        SetExtent(600, 2000);
        view->ScrollTo(0, 0, FALSE);
        ASSERT_TRUE(song->GetUndoManager()->Undo());
        EXPECT_EQ(c.nExpectedY, view->GetScrollPositions().y) << c.bForce;
    }
}

TEST_F(ViewTest, ScrollBarsFollowThePageExtent) {
    const SIZE client = view->GetFullClientSize();
    const int e = CQLView::ScrollBarExtent();
    struct Case {
        int cx, cy;
        bool bH, bV;
    };
    const Case cases[] = {
        {client.cx + 1, client.cy + 1, false, false},    // one pixel more fits
        {client.cx + 2, client.cy - e, true, false},     // two more: horizontal only
        {client.cx + 2, client.cy - e + 2, true, true},  // the bar's height now counts
        {client.cx - e + 1, client.cy + 2, false, true}, // vertical only
        {client.cx - e + 2, client.cy + 2, true, true},  // the vertical bar makes room short
        {client.cx * 3, client.cy * 3, true, true},
    };
    for (const Case& c : cases) {
        SetExtent(c.cx, c.cy);
        EXPECT_EQ(c.bH, view->HasHorizontalBar() != FALSE) << c.cx << "x" << c.cy;
        EXPECT_EQ(c.bV, view->HasVerticalBar() != FALSE) << c.cx << "x" << c.cy;
    }

    // Showing a measure scrolls to its middle, or to the start for a system's first.
    SetExtent(client.cx * 8, client.cy);
    view->ShowMeasure(2);
    {
        // Measures are 1200 wide from the system's left edge, wherever the page puts it.
        auto dc = Context();
        CSystem* pSystem = view->GetCurrentPage()->FindSystemForMeasure(0);
        const int nLeft = pSystem->GetVerticalMeasure(0)->GetAbsoluteRect(dc.get()).left;
        EXPECT_EQ(dc->ScaleX(nLeft + 3000), view->GetScrollPositions().x);
    }
    view->ShowMeasure(0);
    EXPECT_EQ(0, view->GetScrollPositions().x);

    // Page and line steps: nine tenths of the page, never below 24 and 6 vertically.
    SetExtent(client.cx * 3, client.cy * 3);
    int steps[4];
    view->GetScrollSteps(steps);
    const int hPage = client.cx - e;
    const int vPage = client.cy - e;
    EXPECT_EQ(hPage * 9 / 10, steps[1]);
    EXPECT_EQ(steps[1] / 10, steps[0]);
    EXPECT_EQ(vPage * 9 / 10, steps[3]);
    EXPECT_EQ(steps[3] / 5, steps[2]);
    view->resize(60, 40);
    QApplication::processEvents();
    SetExtent(1000, 1000);
    view->GetScrollSteps(steps);
    EXPECT_EQ(24, steps[3]);
    EXPECT_EQ(6, steps[2]);
}

TEST_F(ViewTest, ScrollingMovesTheSurfaceAndRepaintsAtTheNewOrigin) {
    SetExtent(600, 3000);
    view->PaintNow();
    const QImage before = view->Surface().Image().copy();
    ASSERT_GE(LineRows(), 5);
    int steps[4];
    view->GetScrollSteps(steps);
    const int dy = steps[2];
    ASSERT_GT(dy, 0);

    view->ScrollTo(0, dy, TRUE);
    EXPECT_EQ(-dy, view->GetScrollOrigin().y);
    const QImage moved = view->Surface().Image().copy();
    // The pixels moved up by the step; the picture is made again at the new origin and
    // agrees with the moved pixels.
    EXPECT_EQ(before.copy(0, dy, before.width(), before.height() - dy),
              moved.copy(0, 0, moved.width(), moved.height() - dy));
    view->PaintNow();
    const QImage repainted = view->Surface().Image();
    EXPECT_EQ(before.copy(0, dy, before.width(), before.height() - dy),
              repainted.copy(0, 0, repainted.width(), repainted.height() - dy));

    // Past the end the position is clamped to the range less the page (no horizontal bar
    // here, so the page is the whole height).
    ASSERT_FALSE(view->HasHorizontalBar());
    view->ScrollTo(0, 1 << 20, TRUE);
    EXPECT_EQ(3000 - view->GetFullClientSize().cy, view->GetScrollPositions().y);
    view->ScrollTo(0, -5, TRUE);
    EXPECT_EQ(0, view->GetScrollPositions().y);
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST_F(ViewTest, ThePlaybackCursorPutsBackWhatWasUnderIt) {
    view->PaintNow();
    const QImage page = view->Surface().Image().copy();
    CPlaybackCursor& cursor = view->GetPlaybackCursor();
    EXPECT_EQ(0, cursor.GetLocation().m_nMeasure);

    cursor.SetLocation(CLocation(1, 0));
    cursor.Draw(TRUE, TRUE);
    ASSERT_TRUE(cursor.IsShown());
    const int x1 = cursor.GetX();
    EXPECT_GT(cursor.GetHeight(), 0);
    EXPECT_NE(page, view->Surface().Image());
    // Moving twice without a repaint leaves no trace of the first bar.
    cursor.SetLocation(CLocation(2, 0));
    cursor.Draw(TRUE, TRUE);
    EXPECT_NE(x1, cursor.GetX());
    cursor.SetLocation(CLocation(3, 0));
    cursor.Draw(TRUE, TRUE);
    cursor.Draw(TRUE, FALSE);
    EXPECT_FALSE(cursor.IsShown());
    EXPECT_EQ(page, view->Surface().Image());

    // After a repaint the bar is forgotten: erasing does not copy a stale save-under.
    cursor.Draw(TRUE, TRUE);
    view->InvalidateScore(TRUE);
    view->Surface().FillWhite();
    cursor.Forget(view->GetCurrentPage());
    cursor.Draw(TRUE, FALSE);
    QImage white(page.size(), page.format());
    white.fill(Qt::white);
    EXPECT_EQ(white, view->Surface().Image());
}

TEST_F(ViewTest, ThePlaybackCursorsLocationRules) {
    CPlaybackCursor& cursor = view->GetPlaybackCursor();
    conductor->AppendMeasures(nullptr, 1, &k3over4); // measure 4
    struct Case {
        CLocation set;
        int nMeasure;
        int nTicks;
    };
    const Case cases[] = {
        {CLocation(4, TIMEVALUE(TIMEVALUE::kEndSentinel, 0, 0, false)), 4, 1440},
        {CLocation(3, TIMEVALUE(TIMEVALUE::kEndSentinel, 0, 0, false)), 3, 1920},
        {CLocation(1, TIMEVALUE(TIMEVALUE::kStartSentinel, 0, 0, false)), 1, 0},
        {CLocation(1, 480), 1, 480},
    };
    for (const Case& c : cases) {
        cursor.SetLocation(c.set);
        EXPECT_EQ(c.nMeasure, cursor.GetLocation().m_nMeasure);
        EXPECT_EQ(c.nTicks, cursor.GetLocation().m_offset.GetTicks());
    }
    // Playback starts no earlier than the score's first measure.
    view->GetScore()->SetFirstMeasure(1);
    cursor.SetLocation(CLocation(0, 480));
    EXPECT_EQ(1, cursor.GetLocationForPlayback().m_nMeasure);
    EXPECT_EQ(0, cursor.GetLocationForPlayback().m_offset.GetTicks());
    view->GetScore()->SetFirstMeasure(0);
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// The staff size the view draws a song with, in millimetres per staff space on paper: a
// new song names its fonts, a song made from a MIDI file names none. Either way the staves
// are the size the music font is made for, about 1.75 mm a staff space (a 7 mm staff).
TEST_F(ViewTest, StavesAreTheSizeTheMusicFontIsMadeFor) {
    auto staffSpaceMm = [](CTunewrightView* pView) {
        constexpr int kDpi = 1200;
        CDC metrics(new CMetricsDevice(kDpi, kDpi, 10000, 10000));
        CDurevaDC* pDC = CreateDurevaDC(&metrics, pView->GetMusicFontSize(), 64, 0, 0, FALSE);
        EXPECT_NE(nullptr, pDC);
        const double mm = pDC != nullptr ? pDC->Metrics().staffSpaceDev * 25.4 / kDpi : 0.0;
        DeleteDurevaDC(pDC);
        return mm;
    };
    CSong unnamed(nullptr, nullptr, nullptr, nullptr, 0, false);
    unnamed.GetConductor()->AppendMeasures(nullptr, 1, nullptr);
    unnamed.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    unnamed.SyncStaffArrangements(nullptr);
    CViewSongDoc unnamedDoc(&unnamed);
    CTunewrightView unnamedView;
    unnamedDoc.AddView(&unnamedView);
    for (CTunewrightView* pView : {view.get(), &unnamedView}) {
        const double mm = staffSpaceMm(pView);
        EXPECT_GT(mm, 1.70);
        EXPECT_LT(mm, 1.80);
    }
    unnamedDoc.RemoveView(&unnamedView);
}

TEST_F(ViewTest, StaffMarginButtonsInARowOrASquare) {
    CStaffMarginControls controls;
    const int W = CStaffMarginControls::kButtonWidth;
    const int H = CStaffMarginControls::kButtonHeight;
    auto layout = [&](int nZoom) {
        CDC metrics(new CMetricsDevice(96, 96, 640, 480));
        CDurevaDC* pDC = CreateDurevaDC(&metrics, view->GetMusicFontSize(), nZoom, 0, 0, FALSE);
        EXPECT_NE(nullptr, pDC);
        controls.ComputeLayout(pDC, song->GetStaffArrangement());
        DeleteDurevaDC(pDC);
        return controls.IsRowLayout() != FALSE;
    };
    // Staves of a normal size take the square, small staves the row.
    EXPECT_FALSE(layout(64));
    EXPECT_EQ(2 * W + 9, controls.GetTotalWidth());
    EXPECT_EQ(9 * H / 8, controls.GetOffset(3).y);
    EXPECT_EQ(W + 6, controls.GetOffset(3).x);
    EXPECT_TRUE(layout(8));
    EXPECT_EQ(4 * W + 15, controls.GetTotalWidth());
    EXPECT_EQ(3 * W + 12, controls.GetOffset(3).x);
    // A drum staff takes the row at any size.
    track->SetPercussionOptions(nullptr, true, 1, false, 0);
    EXPECT_TRUE(layout(64));
    track->SetPercussionOptions(nullptr, false, 0, false, 0);

    // Rectangles and hits on page 1's system.
    layout(64);
    std::unique_ptr<CDurevaDC, ContextDeleter> dc(view->CreateDurevaDC());
    CSystem* pSystem = view->GetCurrentPage()->GetFirstSystem();
    const RECT none = controls.GetButtonRect(62213, dc.get(), view->GetScore(), track, pSystem);
    EXPECT_TRUE(none.left == 0 && none.top == 0 && none.right == 0 && none.bottom == 0);
    const RECT setup =
        controls.GetButtonRect(ID_STAFF_SETUP, dc.get(), view->GetScore(), track, pSystem);
    EXPECT_EQ(W, setup.right - setup.left);
    EXPECT_EQ(H, setup.bottom - setup.top);
    int nId = 0;
    CTrack* pTrack = nullptr;
    CStaff* pStaff = nullptr;
    EXPECT_TRUE(controls.HitTest(setup.left + 2, setup.top + 2, dc.get(), view->GetScore(),
                                 song->GetStaffArrangement(), pSystem, &nId, &pTrack, &pStaff,
                                 nullptr));
    EXPECT_EQ(ID_STAFF_SETUP, nId);
    EXPECT_EQ(track, pTrack);
    // Between the play button and the setup button (3 pixels apart) nothing is hit.
    EXPECT_FALSE(controls.HitTest(setup.left - 2, setup.top + 2, dc.get(), view->GetScore(),
                                  song->GetStaffArrangement(), pSystem, &nId, &pTrack, &pStaff,
                                  nullptr));

    // Hiding them in one view hides them in the views made afterwards.
    controls.SetShown(FALSE);
    EXPECT_FALSE(CStaffMarginControls().IsShown());
    controls.SetShown(TRUE);
    EXPECT_TRUE(CStaffMarginControls().IsShown());
}

CStaffDescription* StaffOf(CSong& song, CTrack* pTrack) {
    POSITION pos = nullptr;
    CStaffArrangement* pArrangement = song.GetStaffArrangement();
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos))
        if (p->GetTrack() == pTrack)
            return p;
    return nullptr;
}

// The staff setup commands ask for their dialogs: command 32785 for all staves, from the
// region's or the first shown staff; the staff menu's item and the staff's setup button
// for that staff alone, the button drawn pressed while the dialog runs. What the dialog
// changed stays as one undo step with OK and is gone with Cancel, to the song's exact bytes.
TEST_F(ViewTest, TheStaffSetupCommandsOpenTheirDialogsAndCancelTakesBackTheirChanges) {
    enum How { kCommand, kMenu, kButton };
    struct Case {
        const char* what;
        How how;
        int nAnswer;
        bool bAllStaves;
        const char* label;
    } const cases[] = {
        {"all staves, cancelled", kCommand, IDCANCEL, true, nullptr},
        {"all staves", kCommand, IDOK, true, "Staff Setup"},
        {"staff menu, cancelled", kMenu, IDCANCEL, false, nullptr},
        {"staff menu", kMenu, IDOK, false, "Staff Setup (Flute)"},
        {"setup button, cancelled", kButton, IDCANCEL, false, nullptr},
        {"setup button", kButton, IDOK, false, "Staff Setup"},
    };
    CStaffDescription* staff = StaffOf(*song, track);
    ASSERT_NE(nullptr, staff);
    view->GetStaffControls().SetShown(TRUE);
    view->InvalidateScore(TRUE);
    view->PaintNow();
    const Case* pCase = nullptr;
    std::string asked;
    CTrack* pAsked = nullptr;
    int nBitmapWhileOpen = 0;
    // The dialog changes the staff's volume, as a user would, and answers.
    auto answer = [&](const char* pszWhich, CTrack* pTrack) {
        asked = pszWhich;
        pAsked = pTrack;
        nBitmapWhileOpen = view->GetStaffButtonBitmap(ID_STAFF_SETUP, staff);
        if (pTrack != nullptr)
            pTrack->SetInitialVolume(Undo(), 33);
        return pCase->nAnswer;
    };
    COneStaffSetupRequest::s_hook = [&](COneStaffSetupRequest& request) {
        return answer("one", request.m_pTrack);
    };
    CAllStavesSetupRequest::s_hook = [&](CAllStavesSetupRequest& request) {
        return answer("all", request.m_pTrack);
    };
    view->SetClickedTrack(track);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pCase = &c;
        asked.clear();
        pAsked = nullptr;
        nBitmapWhileOpen = 0;
        const Bytes before = Current();
        switch (c.how) {
        case kCommand:
            ASSERT_TRUE(view->OnCmdMsg(ID_MULTI_STAFF_SETUP, CmdCode::Command, nullptr));
            break;
        case kMenu: {
            CCmdUI ui(ID_STAFF_MENU_SETUP);
            view->OnCmdMsg(ID_STAFF_MENU_SETUP, CmdCode::UpdateUI, &ui);
            EXPECT_TRUE(ui.m_enabled.value_or(false));
            ASSERT_TRUE(view->OnCmdMsg(ID_STAFF_MENU_SETUP, CmdCode::Command, nullptr));
            break;
        }
        case kButton: {
            RECT r{};
            {
                auto dc = Context();
                r = view->GetStaffControls().GetButtonRect(ID_STAFF_SETUP, dc.get(),
                                                           view->GetScore(), track,
                                                           view->GetCurrentPage()->GetFirstSystem());
            }
            ASSERT_LT(r.left, r.right);
            EXPECT_TRUE(view->OnStaffControlPress(
                POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, FALSE, FALSE));
            EXPECT_EQ(189, nBitmapWhileOpen) << "pressed while the dialog runs";
            break;
        }
        }
        EXPECT_EQ(c.bAllStaves ? "all" : "one", asked);
        EXPECT_EQ(track, pAsked);
        EXPECT_EQ(188, view->GetStaffButtonBitmap(ID_STAFF_SETUP, staff));
        EXPECT_EQ(0, song->GetUndoManager()->GetDepth()) << "no command is left open";
        if (c.label == nullptr) {
            EXPECT_TRUE(SameBytes(before, Current()));
            continue;
        }
        const Bytes after = Current();
        ASSERT_FALSE(SameBytes(before, after));
        EXPECT_STREQ(c.label, song->GetUndoManager()->GetLastTransaction()->GetNameText());
        ExpectUndoAndRedo(*song->GetUndoManager(), *song, before, after, c.what);
        ASSERT_TRUE(song->GetUndoManager()->Undo());
    }
    COneStaffSetupRequest::s_hook = nullptr;
    CAllStavesSetupRequest::s_hook = nullptr;
}

// The surface's pixels inside the device rectangle.
QImage Region(CQLView& view, const RECT& r) {
    return view.Surface().Image().copy(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

bool AllWhite(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != 0xFFFFFFFFu)
                return false;
    return true;
}

// Staff > Add staff: the new staff's clef is the one its instrument's range needs; the
// second staff of a piano under its treble staff is a bass staff.
TEST_F(ViewTest, AnAddedStaffTakesTheClefItsRangeNeeds) {
    struct Case {
        const char* what;
        int nAboveProgram;
        int nProgram; // what the user picks in the staff setup
        const char* name;
        int nClef;
    } const cases[] = {
        {"piano left hand", 0, 0, "Piano LH", CLEF_BASS},
        {"cello under a violin", 40, 42, "Cello", CLEF_BASS},
        {"flute under a piano", 0, 73, "Flute", CLEF_TREBLE},
        {"a second violin", 40, 40, "Violin 2", CLEF_TREBLE},
    };
    const Case* pCase = nullptr;
    COneStaffSetupRequest::s_hook = [&](COneStaffSetupRequest& request) {
        CUndoManager* pUndo = song->GetRecordingManager();
        request.m_pTrack->SetName(pUndo, pCase->name);
        request.m_pTrack->SetProgram(pUndo, nullptr, 0, pCase->nProgram, false);
        return IDOK;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pCase = &c;
        track->SetProgram(nullptr, nullptr, 0, c.nAboveProgram, false);
        const Bytes before = Current();
        const int nTracks = song->GetTrackList()->GetCount();
        CCmdUI ui(ID_ADD_STAFF);
        view->OnCmdMsg(ID_ADD_STAFF, CmdCode::UpdateUI, &ui);
        ASSERT_TRUE(ui.m_enabled.value_or(TRUE));
        ASSERT_TRUE(view->OnCmdMsg(ID_ADD_STAFF, CmdCode::Command, nullptr));
        ASSERT_EQ(nTracks + 1, song->GetTrackList()->GetCount());
        CTrack* pAdded = nullptr;
        POSITION pos = nullptr;
        for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos))
            if (p->GetName() == c.name)
                pAdded = p;
        ASSERT_NE(nullptr, pAdded);
        for (int m = 0; m < pAdded->GetMeasureCount(); ++m)
            EXPECT_EQ(c.nClef, pAdded->GetMeasure(m, nullptr, false)->GetClef()) << m;
        const Bytes after = Current();
        ExpectUndoAndRedo(*song->GetUndoManager(), *song, before, after, c.what);
        ASSERT_TRUE(song->GetUndoManager()->Undo());
        view->GetScore()->WaitForRepaginationPause();
    }
    COneStaffSetupRequest::s_hook = nullptr;
}

TEST_F(ViewTest, StaffMarginButtonsShowTheStaffsStateLeftOfItsStaff) {
    CStaffDescription* staff = StaffOf(*song, track);
    ASSERT_NE(nullptr, staff);
    struct Case {
        const char* what;
        bool bPlay, bSolo, bPlayAlong;
        int play, solo;
    } const cases[] = {
        {"sounding", true, false, false, 160, 164},
        {"muted", false, false, false, 161, 164},
        {"soloed", true, true, false, 160, 165},
        {"play-along", true, false, true, 161, 1712},
    };
    CSystem* pSystem = view->GetCurrentPage()->GetFirstSystem();
    CStaffMarginControls& controls = view->GetStaffControls();
    // A context on the window surface only while nothing paints it.
    auto buttonRect = [&](int nId) {
        auto dc = Context();
        return controls.GetButtonRect(nId, dc.get(), view->GetScore(), track, pSystem);
    };
    controls.SetShown(TRUE);
    std::vector<QImage> playButtons;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        staff->SetPlay(nullptr, c.bPlay);
        staff->SetSolo(nullptr, c.bSolo);
        staff->SetPlayAlong(nullptr, c.bPlayAlong);
        EXPECT_EQ(c.play, view->GetStaffButtonBitmap(ID_STAFF_PLAY_MUTE, staff));
        EXPECT_EQ(c.solo, view->GetStaffButtonBitmap(ID_STAFF_SOLO, staff));
        EXPECT_EQ(188, view->GetStaffButtonBitmap(ID_STAFF_SETUP, staff));
        EXPECT_EQ(166, view->GetStaffButtonBitmap(ID_STAFF_SELECT, staff));
        view->InvalidateScore(TRUE);
        view->PaintNow();
        for (int nId = ID_STAFF_PLAY_MUTE; nId <= ID_STAFF_SELECT; ++nId) {
            EXPECT_FALSE(AllWhite(Region(*view, buttonRect(nId)))) << nId;
        }
        playButtons.push_back(Region(*view, buttonRect(ID_STAFF_PLAY_MUTE)));
    }
    EXPECT_EQ(0, view->GetStaffButtonBitmap(62213, staff));
    // The sounding and the muted staff's play buttons differ.
    EXPECT_NE(playButtons[0], playButtons[1]);
    EXPECT_EQ(playButtons[1], playButtons[3]);
    staff->SetPlayAlong(nullptr, false);
    staff->SetPlay(nullptr, true);
    view->InvalidateScore(TRUE);
    view->PaintNow();
    ASSERT_TRUE(view->Surface().Image().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/view_margin_buttons.png")));

    // Hidden controls draw nothing there.
    const RECT solo = buttonRect(ID_STAFF_SOLO);
    controls.SetShown(FALSE);
    view->InvalidateScore(TRUE);
    view->PaintNow();
    EXPECT_TRUE(AllWhite(Region(*view, solo)));
    controls.SetShown(TRUE);
}

// Each margin button names its action in a tool tip over its own rectangle; away from the
// buttons, and with the controls hidden, there is none.
TEST_F(ViewTest, StaffMarginButtonsHaveTheirToolTips) {
    CSystem* pSystem = view->GetCurrentPage()->GetFirstSystem();
    CStaffMarginControls& controls = view->GetStaffControls();
    controls.SetShown(TRUE);
    const auto buttonRect = [&](int nId) {
        auto dc = Context();
        return controls.GetButtonRect(nId, dc.get(), view->GetScore(), track, pSystem);
    };
    const std::pair<int, const char*> tips[] = {
        {ID_STAFF_PLAY_MUTE, "Play or mute"},
        {ID_STAFF_SOLO, "Solo staff while muting others"},
        {ID_STAFF_SETUP, "Staff setup"},
        {ID_STAFF_SELECT, "Select entire staff"},
    };
    for (const auto& [nId, tip] : tips) {
        const RECT button = buttonRect(nId);
        ASSERT_LT(button.left, button.right) << nId;
        std::string text;
        RECT rect{};
        const POINT centre{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
        EXPECT_EQ(nId, view->OnToolHitTest(centre, text, rect)) << nId;
        EXPECT_EQ(tip, text);
        EXPECT_EQ(button.left, rect.left) << nId;
        EXPECT_EQ(button.top, rect.top) << nId;
        // The tip event is taken over a button.
        QHelpEvent help(QEvent::ToolTip, QPoint(centre.x, centre.y),
                        view->mapToGlobal(QPoint(centre.x, centre.y)));
        EXPECT_TRUE(QApplication::sendEvent(view.get(), &help));
    }
    std::string text;
    RECT rect{};
    const RECT solo = buttonRect(ID_STAFF_SOLO);
    EXPECT_EQ(-1, view->OnToolHitTest(POINT{solo.right + 400, solo.bottom + 200}, text, rect));
    controls.SetShown(FALSE);
    EXPECT_EQ(-1, view->OnToolHitTest(POINT{(solo.left + solo.right) / 2, (solo.top + solo.bottom) / 2},
                                      text, rect));
    controls.SetShown(TRUE);
}

TEST_F(ViewTest, MarkersPointAtThePlaybackPositionTheFocusAndThePlayAlongStaff) {
    auto dc = Context();
    CPage* pPage = view->GetCurrentPage();
    CStaffDescription* staff = StaffOf(*song, track);
    ASSERT_NE(nullptr, staff);
    CQLView::s_nShowPlaybackPosition = 0;
    view->SetPlaybackPosition(CLocation(1, 0));
    view->SetFocusStaff(track, 0, dc.get());
    EXPECT_TRUE(view->GetPlaybackMarkers(dc.get(), pPage, TRUE).empty());

    CQLView::s_nShowPlaybackPosition = 1;
    staff->SetPlayAlong(nullptr, true);
    const std::vector<CQLView::CMarker> markers = view->GetPlaybackMarkers(dc.get(), pPage, TRUE);
    // The position, then the focus and the play-along staff of each system.
    ASSERT_EQ(1u + 2u * static_cast<unsigned>(pPage->GetSystemCount()), markers.size());
    CVerticalMeasure* pColumn = view->GetScore()->FindVerticalMeasure(1);
    int nLeft = 0;
    int nRight = 0;
    pColumn->GetXAtTime(dc.get(), TIMEVALUE(), &nLeft, &nRight);
    const int nStaffTop =
        pColumn->GetSystem()->FindStaffForTrack(track)->GetAbsolutePosition().y;
    const RECT& position = markers[0].rect;
    EXPECT_EQ((RECT{nLeft - 48, nStaffTop - 64, nLeft + 48, nStaffTop + 64}), position);
    EXPECT_EQ(1, markers[0].nDirection);
    EXPECT_EQ(COLORREF(0x00FF00), markers[0].fill);
    const POINT staffAt = pPage->GetFirstSystem()->FindStaffForTrack(track)->GetAbsolutePosition();
    EXPECT_EQ((RECT{staffAt.x - 224, staffAt.y + 96, staffAt.x - 96, staffAt.y + 192}),
              markers[1].rect);
    EXPECT_EQ(COLORREF(0x00FF00), markers[1].fill);
    EXPECT_EQ((RECT{staffAt.x - 224, staffAt.y + 200, staffAt.x - 96, staffAt.y + 296}),
              markers[2].rect);
    EXPECT_EQ(COLORREF(0x0000FF), markers[2].fill);
    EXPECT_EQ(3, markers[2].nDirection);
    // While playing the position marker is left out.
    EXPECT_EQ(markers.size() - 1, view->GetPlaybackMarkers(dc.get(), pPage, FALSE).size());

    // Painted: the green arrow's inside is half-toned over the page.
    RECT device = position;
    dc->GetDC()->LPtoDP(reinterpret_cast<POINT*>(&device), 2);
    dc.reset(); // the paint takes the surface
    view->InvalidateScore(TRUE);
    view->PaintNow();
    ASSERT_TRUE(view->Surface().Image().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/view_markers.png")));
    const QImage arrow = Region(*view, device);
    int green = 0;
    int white = 0;
    for (int y = arrow.height() / 4; y < arrow.height() / 2; ++y)
        for (int x = arrow.width() / 2 - 1; x <= arrow.width() / 2 + 1; ++x) {
            green += arrow.pixel(x, y) == 0xFF00FF00u ? 1 : 0;
            white += arrow.pixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
        }
    EXPECT_GT(green, 0);
    EXPECT_GT(white, 0);
    CQLView::s_nShowPlaybackPosition = 0;
    view->InvalidateScore(TRUE);
    view->PaintNow();
    const QImage plain = Region(*view, device);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            ASSERT_NE(0xFF00FF00u, plain.pixel(x, y)) << x << "," << y;
    staff->SetPlayAlong(nullptr, false);
    CQLView::s_nShowPlaybackPosition = -1;
}

// A view whose sing-along wizard and handle drags are counted.
class CCountingView : public CTunewrightView {
public:
    void OpenSingAlongPartWizard() override { ++nWizards; }
    void BeginHandleDrag(POINT point, BOOL bFirstMove) override {
        drags.push_back(point);
        bFirst = bFirstMove;
    }
    int nWizards = 0;
    std::vector<POINT> drags;
    BOOL bFirst = FALSE;
};

TEST_F(ViewTest, TheViewsOwnMessagesForSingAlongHandleDragsAndMuting) {
    CCountingView counting;
    doc->AddView(&counting);
    counting.resize(320, 240);
    counting.OnInitialUpdate();
    auto send = [&](UINT nMessage, LPARAM lParam) {
        counting.SendMessage(nMessage, 0, lParam);
    };
    // No lyrics: no wizard; lyrics: the wizard, unless the song plays.
    send(WM_PREPARE_SING_ALONG, 0);
    EXPECT_EQ(0, counting.nWizards);
    new CEventLyric(nullptr, track->GetEventStream(), 0, "la", false);
    ASSERT_TRUE(track->HasLyrics());
    CQLView::s_isPlaying = [] { return true; };
    send(WM_PREPARE_SING_ALONG, 0);
    send(WM_BEGIN_HANDLE_DRAG, static_cast<LPARAM>((40 << 16) | 30));
    EXPECT_EQ(0, counting.nWizards);
    EXPECT_TRUE(counting.drags.empty());
    CQLView::s_isPlaying = [] { return false; };
    send(WM_PREPARE_SING_ALONG, 0);
    EXPECT_EQ(1, counting.nWizards);
    send(WM_BEGIN_HANDLE_DRAG, static_cast<LPARAM>((40 << 16) | 30));
    ASSERT_EQ(1u, counting.drags.size());
    EXPECT_EQ(30, counting.drags[0].x);
    EXPECT_EQ(40, counting.drags[0].y);
    EXPECT_TRUE(counting.bFirst);

    // The muting follows the staff's play flag, and leaves no undo step.
    CStaffDescription* staff = StaffOf(*song, track);
    staff->SetPlay(nullptr, false);
    ASSERT_FALSE(track->IsMuted());
    const int nSteps = song->GetUndoManager()->GetTransactionCount();
    send(WM_TRACK_MUTING_CHANGED, 0);
    EXPECT_TRUE(track->IsMuted());
    EXPECT_EQ(nSteps, song->GetUndoManager()->GetTransactionCount());
    staff->SetPlay(nullptr, true);
    send(WM_TRACK_MUTING_CHANGED, 0);
    EXPECT_FALSE(track->IsMuted());
    doc->RemoveView(&counting);
}

} // namespace
} // namespace QV::test
