// The score view's wheel, scroll bars and Page keys over a song of several pages, with the
// process clock set by the test for the line-scroll rule; the mouse modes of the edition
// frame with their commands, check marks and cursors.
#include "ViewTestSupport.h"
#include "SongBytes.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/TunewrightView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "platform/midi/MidiClock.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/HeldKeys.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace QV::test {
namespace {

struct ScrollContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};

// Times of the process clock, in milliseconds: the view is made at kStart.
constexpr std::uint64_t kStart = 100000;

// A song of 48 measures in a small window: several pages.
class ScrollViewTest : public SongFixture {
public:
    ScrollViewTest() : scopedClock(&clock) {
        ViewTestApp();
        conductor->AppendMeasures(nullptr, 44, nullptr);
        track->GetMeasure(47, nullptr, true);
        for (int m = 4; m < 48; m += 3)
            track->AddNote(nullptr, 1920 * m, 60 + m % 12, 90, 960, 64);
        song->SyncStaffArrangements(nullptr);
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(360, 240);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        view->GetScore()->PauseRepagination();
        for (QScrollBar* pBar : view->findChildren<QScrollBar*>()) {
            (pBar->orientation() == Qt::Vertical ? vbar : hbar) = pBar;
        }
        // Past the construction's line-scroll time: page turns are allowed.
        clock.AdvanceTo(kStart + 1000);
    }
    ~ScrollViewTest() override {
        doc->RemoveView(view.get());
        view.reset();
        CHeldKeys::Instance().ReleaseAll();
    }

    int PageIndex() const { return view->GetCurrentPage()->GetIndex(); }
    int PageCount() const { return view->GetScore()->GetPageCount(); }
    int Y() const { return view->GetScrollPositions().y; }
    int Bottom() const { return vbar->maximum(); }

    // Pages of the given device height (and the window's width), on page nPage, scrolled
    // to y (-1: the bottom).
    void ShowPage(int nPage, int cy, int y) {
        ASSERT_TRUE(view->GoToPage(nPage, TRUE, FALSE));
        std::unique_ptr<CDurevaDC, ScrollContextDeleter> dc(view->CreateDurevaDC());
        ASSERT_TRUE(dc);
        CPage* pPage = view->GetCurrentPage();
        view->GetScore()->SetPageSize(dc->UnscaleX(view->GetFullClientSize().cx / 2),
                                      dc->UnscaleY(cy) - pPage->GetOffset().y);
        view->SetupScrollBars(dc.get(), pPage, 0, 0);
        if (view->HasVerticalBar())
            view->ScrollTo(0, y < 0 ? Bottom() : y, FALSE);
    }

    // A line scroll now, away from the end the page stands at, then back to where it was.
    void LineScroll() {
        const int y = Y();
        view->OnVScroll(y >= 1 ? CQLView::SB_LINEUP : CQLView::SB_LINEDOWN, 0);
        ASSERT_NE(y, Y());
        view->ScrollTo(0, y, FALSE);
    }

    CVirtualClock clock{kStart};
    CScopedMidiClock scopedClock;
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
    QScrollBar* vbar = nullptr;
    QScrollBar* hbar = nullptr;
};

TEST_F(ScrollViewTest, TheWheelTurnsAPageOnlyAfterFourNotchesAtItsEnd) {
    ASSERT_GE(PageCount(), 3);
    const int cy = 3 * view->GetFullClientSize().cy;

    // At the top of page 2 one notch up never turns; the fourth does, to page 1's bottom.
    ShowPage(1, cy, 0);
    ASSERT_TRUE(view->HasVerticalBar());
    EXPECT_FALSE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_EQ(1, PageIndex());
    EXPECT_EQ(120, view->GetWheelAccumulator());
    EXPECT_FALSE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_FALSE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_TRUE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_EQ(0, PageIndex());
    EXPECT_EQ(Bottom(), Y());
    EXPECT_EQ(0, view->GetWheelAccumulator());

    // Within 500 ms of a line scroll the fourth notch does nothing; the next one after
    // that time turns.
    ShowPage(1, cy, 0);
    LineScroll();
    clock.Advance(100);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(view->OnMouseWheel(0, 120, POINT{})) << i;
    EXPECT_EQ(1, PageIndex());
    clock.Advance(400);
    EXPECT_TRUE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_EQ(0, PageIndex());

    // While the page can move the wheel scrolls it, by four line units of the drawing
    // context at most, and forgets the notches counted.
    ShowPage(1, cy, 0);
    EXPECT_FALSE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_TRUE(view->OnMouseWheel(0, -120, POINT{}));
    std::unique_ptr<CDurevaDC, ScrollContextDeleter> dc(view->CreateDurevaDC());
    EXPECT_EQ(std::min<int>(view->GetClientSize().cx / 4, 4 * dc->Metrics().staffSpaceDev), Y());
    EXPECT_GT(Y(), 0);
    EXPECT_EQ(0, view->GetWheelAccumulator());
    EXPECT_EQ(1, PageIndex());
}

TEST_F(ScrollViewTest, AWheelNotchTheOtherWayRestartsTheCount) {
    // A page that fits the window: every notch counts, in both directions.
    ShowPage(1, view->GetFullClientSize().cy / 2, 0);
    ASSERT_FALSE(view->HasVerticalBar());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(view->OnMouseWheel(0, 120, POINT{}));
    EXPECT_FALSE(view->OnMouseWheel(0, -120, POINT{}));
    EXPECT_EQ(-120, view->GetWheelAccumulator());
    EXPECT_FALSE(view->OnMouseWheel(0, -120, POINT{}));
    EXPECT_FALSE(view->OnMouseWheel(0, -120, POINT{}));
    EXPECT_EQ(1, PageIndex());
    EXPECT_TRUE(view->OnMouseWheel(0, -120, POINT{}));
    EXPECT_EQ(2, PageIndex());

    // Four notches down on the last page turn nothing.
    ShowPage(PageCount() - 1, view->GetFullClientSize().cy / 2, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(view->OnMouseWheel(0, -120, POINT{}));
    EXPECT_TRUE(view->OnMouseWheel(0, -120, POINT{}));
    EXPECT_EQ(PageCount() - 1, PageIndex());
}

TEST_F(ScrollViewTest, PageKeysScrollAScreenAndTurnAtThePagesEnds) {
    const int kLast = -1;                 // the last page
    const int kBottom = -1, kMiddle = -2; // positions
    const int kPageStep = -3, kSame = -4; // expected positions
    struct Case {
        const char* what;
        int nPage, y;
        UINT nKey;
        int nHeld; // a key held, or 0
        bool bLineScrollJustBefore;
        int nExpectedPage, nExpectedY;
        bool bHandled;
    };
    const Case cases[] = {
        {"down a screen", 1, 0, VK_NEXT, 0, false, 1, kPageStep, true},
        {"bottom: next page", 1, kBottom, VK_NEXT, 0, false, 2, 0, true},
        {"bottom after a line scroll", 1, kBottom, VK_NEXT, 0, true, 1, kSame, true},
        {"last page at the bottom", kLast, kBottom, VK_NEXT, 0, false, kLast, kSame, true},
        {"top: previous page's bottom", 1, 0, VK_PRIOR, 0, false, 0, kBottom, true},
        {"top after a line scroll", 1, 0, VK_PRIOR, 0, true, 1, 0, true},
        {"first page at the top", 0, 0, VK_PRIOR, 0, false, 0, 0, true},
        {"Shift: next page at once", 1, kMiddle, VK_NEXT, VK_SHIFT, false, 2, 0, true},
        {"P held: the default only", 1, 0, VK_NEXT, 'P', false, 1, 0, false},
    };
    const int cy = 3 * view->GetFullClientSize().cy;
    int steps[4];
    for (const Case& c : cases) {
        const int nPage = c.nPage == kLast ? PageCount() - 1 : c.nPage;
        ShowPage(nPage, cy, c.y == kMiddle ? Bottom() / 2 : c.y);
        view->GetScrollSteps(steps);
        const int yBefore = Y();
        if (c.bLineScrollJustBefore)
            LineScroll();
        if (c.nHeld != 0)
            CHeldKeys::Instance().Press(c.nHeld);
        EXPECT_EQ(c.bHandled, view->OnKeyDown(c.nKey, 1, 0) != FALSE) << c.what;
        CHeldKeys::Instance().ReleaseAll();
        EXPECT_EQ(c.nExpectedPage == kLast ? PageCount() - 1 : c.nExpectedPage, PageIndex())
            << c.what;
        const int y = c.nExpectedY == kBottom     ? Bottom()
                      : c.nExpectedY == kPageStep ? steps[3]
                      : c.nExpectedY == kSame     ? yBefore
                                                  : c.nExpectedY;
        EXPECT_EQ(y, Y()) << c.what;
        clock.Advance(1000);
    }

    // The window's key event reaches the same handler.
    ShowPage(1, cy, 0);
    view->GetScrollSteps(steps);
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &pageDown);
    EXPECT_TRUE(pageDown.isAccepted());
    EXPECT_EQ(steps[3], Y());

    // Without a vertical bar the key turns the page at once.
    ShowPage(1, view->GetFullClientSize().cy / 2, 0);
    ASSERT_FALSE(view->HasVerticalBar());
    view->ScrollByPage(TRUE);
    EXPECT_EQ(2, PageIndex());

    // So it does, from the middle of the page, while a staff's object is selected.
    ShowPage(1, cy, 0);
    view->ScrollTo(0, Bottom() / 2, FALSE);
    CDescendentIterator iter;
    CNotation* pCell =
        view->GetCurrentPage()->FindFirstDescendent(&iter, RUNTIME_CLASS(CCell), TRUE, TRUE, FALSE);
    ASSERT_NE(nullptr, pCell);
    ASSERT_NE(nullptr, pCell->GetStaffContext());
    view->GetScore()->SelectNotation(pCell, FALSE);
    view->ScrollByPage(FALSE);
    EXPECT_EQ(0, PageIndex());
    view->GetScore()->ClearSelection(FALSE);
}

TEST_F(ScrollViewTest, TheScrollBarsEndsTurnPages) {
    const int cy = 3 * view->GetFullClientSize().cy;
    ShowPage(1, cy, -1);
    view->OnVScroll(CQLView::SB_PAGEDOWN, 0);
    EXPECT_EQ(2, PageIndex());
    EXPECT_EQ(0, Y());
    view->OnVScroll(CQLView::SB_LINEUP, 0);
    EXPECT_EQ(1, PageIndex());
    EXPECT_EQ(Bottom(), Y());
    // The last page's bottom and the first page's top go nowhere.
    ShowPage(PageCount() - 1, cy, -1);
    view->OnVScroll(CQLView::SB_PAGEDOWN, 0);
    EXPECT_EQ(PageCount() - 1, PageIndex());
    ShowPage(0, cy, 0);
    view->OnVScroll(CQLView::SB_PAGEUP, 0);
    EXPECT_EQ(0, PageIndex());
    EXPECT_EQ(0, Y());

    // Inside the page: the thumb, the ends and the steps, clamped.
    int steps[4];
    view->GetScrollSteps(steps);
    view->OnVScroll(CQLView::SB_THUMBTRACK, 37);
    EXPECT_EQ(37, Y());
    view->OnVScroll(CQLView::SB_LINEDOWN, 0);
    EXPECT_EQ(37 + steps[2], Y());
    view->OnVScroll(CQLView::SB_BOTTOM, 0);
    EXPECT_EQ(Bottom(), Y());
    view->OnVScroll(CQLView::SB_PAGEUP, 0);
    EXPECT_EQ(Bottom() - steps[3], Y());
    view->OnVScroll(CQLView::SB_TOP, 0);
    EXPECT_EQ(0, Y());
    EXPECT_EQ(0, PageIndex());

    // A line-down turn is refused within 500 ms of the last line scroll, counted across
    // a minute's turn of the clock (59.900 s to 60.400 s is 500 ms).
    ShowPage(1, cy, Bottom() - 1);
    clock.AdvanceTo(119900);
    view->OnVScroll(CQLView::SB_LINEDOWN, 0);
    ASSERT_EQ(Bottom(), Y());
    clock.AdvanceTo(120100);
    view->OnVScroll(CQLView::SB_LINEDOWN, 0);
    EXPECT_EQ(1, PageIndex());
    clock.AdvanceTo(120400);
    view->OnVScroll(CQLView::SB_LINEDOWN, 0);
    EXPECT_EQ(2, PageIndex());

    // The bar's own buttons reach the same handler: its page step at the bottom turns the
    // page, and the bar does not add its step after the turn.
    ShowPage(1, cy, -1);
    vbar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(2, PageIndex());
    EXPECT_EQ(0, Y());
    EXPECT_EQ(0, vbar->value());

    // Horizontally: steps and ends, clamped, and never a page turn.
    std::unique_ptr<CDurevaDC, ScrollContextDeleter> dc(view->CreateDurevaDC());
    view->GetScore()->SetPageSize(dc->UnscaleX(3 * view->GetFullClientSize().cx),
                                  view->GetScore()->GetPageHeight());
    view->SetupScrollBars(dc.get(), view->GetCurrentPage(), 0, 0);
    ASSERT_TRUE(view->HasHorizontalBar());
    view->GetScrollSteps(steps);
    view->OnHScroll(CQLView::SB_PAGEDOWN, 0);
    EXPECT_EQ(steps[1], view->GetScrollPositions().x);
    view->OnHScroll(CQLView::SB_LINEUP, 0);
    EXPECT_EQ(steps[1] - steps[0], view->GetScrollPositions().x);
    view->OnHScroll(CQLView::SB_BOTTOM, 0);
    EXPECT_EQ(hbar->maximum(), view->GetScrollPositions().x);
    view->OnHScroll(CQLView::SB_LINEDOWN, 0);
    EXPECT_EQ(hbar->maximum(), view->GetScrollPositions().x);
    view->OnHScroll(CQLView::SB_TOP, 0);
    view->OnHScroll(CQLView::SB_LINEUP, 0);
    EXPECT_EQ(0, view->GetScrollPositions().x);
    EXPECT_EQ(2, PageIndex());
}

TEST_F(ScrollViewTest, ZOrSHeldWithTheArrowsZoomsOrSpacesTheRulerMarks) {
    struct Case {
        int nHeld;
        UINT nKey;
        int nZoom, nSpacing; // after the key
        bool bHandled;
    };
    const int nSpacing = view->GetRulerSpacing();
    const Case cases[] = {
        {'Z', VK_DOWN, 125, nSpacing, true},
        {'Z', VK_LEFT, 156, nSpacing, true},
        {'Z', VK_UP, 124, nSpacing, true},
        {'Z', VK_RETURN, 100, nSpacing, true},
        {'S', VK_RIGHT, 100, nSpacing + 1, true},
        {'S', VK_UP, 100, nSpacing + 2, true},
        {'S', VK_LEFT, 100, nSpacing + 1, true},
        {'S', VK_RETURN, 100, 0, true},
        // At spacing 0 the decrease is disabled: the key goes on (and does nothing here).
        {'S', VK_DOWN, 100, 0, false},
        {0, VK_DOWN, 100, 0, false},
    };
    for (const Case& c : cases) {
        if (c.nHeld != 0)
            CHeldKeys::Instance().Press(c.nHeld);
        EXPECT_EQ(c.bHandled, view->OnKeyDown(c.nKey, 1, 0) != FALSE) << char(c.nHeld) << c.nKey;
        CHeldKeys::Instance().ReleaseAll();
        EXPECT_EQ(c.nZoom, view->GetZoomPercent()) << char(c.nHeld) << c.nKey;
        EXPECT_EQ(c.nSpacing, view->GetRulerSpacing()) << char(c.nHeld) << c.nKey;
    }
    // Zoom in stops at 800 percent.
    view->SetZoomPercent(921);
    CHeldKeys::Instance().Press('Z');
    EXPECT_FALSE(view->OnKeyDown(VK_DOWN, 1, 0));
    CHeldKeys::Instance().ReleaseAll();
    EXPECT_EQ(921, view->GetZoomPercent());
}

// A score view that tells whether its frame is in add mode.
class CModeProbeView : public CQLView {
public:
    using CQLView::IsFrameInAddMode;
};

TEST(MouseModes, CommandsCheckMarksCursorsAndTheRightButton) {
    ViewTestApp();
    auto* frame = new CTunewrightMainFrame;
    auto* child = new CMDIChildWnd;
    auto* view = new CModeProbeView;
    child->SetView(view);
    frame->AddChildFrame(child);
    CMouseModeMgr& modes = frame->GetMouseModeMgr();
    CCommandRouter& router = frame->GetRouter();

    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/add_mode_cursor.png";
    ASSERT_TRUE(CMouseModeMgr::AddModeCursor().pixmap().save(QString::fromStdString(png)));
    const QImage addCursor = CMouseModeMgr::AddModeCursor().pixmap().toImage();

    auto expectMode = [&](int nMode, const char* what) {
        EXPECT_EQ(nMode, modes.GetMode()) << what;
        EXPECT_EQ(nMode == 0, frame->IsSelectMode() != FALSE) << what;
        EXPECT_EQ(nMode != 0, frame->IsAddMode() != FALSE) << what;
        EXPECT_EQ(nMode == 2, frame->IsAddMode2() != FALSE) << what;
        EXPECT_EQ(nMode != 0, view->IsFrameInAddMode() != FALSE) << what;
        const UINT ids[] = {ID_SELECT_MODE, ID_ADD_MODE, ID_ADD_MODE2};
        for (int m = 0; m < 3; ++m) {
            CCmdUI ui(ids[m]);
            router.Update(ui);
            EXPECT_EQ(m == nMode ? 1 : 0, ui.m_check.value_or(-1)) << what << " " << ids[m];
        }
        if (nMode == 0) {
            EXPECT_EQ(Qt::ArrowCursor, view->cursor().shape()) << what;
        } else {
            EXPECT_EQ(Qt::BitmapCursor, view->cursor().shape()) << what;
            EXPECT_EQ(addCursor, view->cursor().pixmap().toImage()) << what;
        }
    };

    expectMode(0, "start");
    struct Step {
        UINT nID;
        int nMode;
        const char* what;
    };
    const Step steps[] = {
        {ID_TOGGLE_MOUSE_MODE, 1, "toggle from select"},
        {ID_TOGGLE_MOUSE_MODE, 0, "toggle from add"},
        {ID_ADD_MODE2, 2, "second add mode"},
        {ID_TOGGLE_MOUSE_MODE, 0, "toggle from the second add mode"},
        {ID_ADD_MODE, 1, "add mode"},
        {ID_ADD_MODE2, 2, "second add mode from add mode"},
        {ID_SELECT_MODE, 0, "select mode"},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(router.Execute(s.nID)) << s.what;
        expectMode(s.nMode, s.what);
    }

    // The palette refusing tool bar 128 leaves the mode as it was.
    UINT nAsked = 0;
    modes.m_switchPalette = [&](UINT nToolBar) {
        nAsked = nToolBar;
        return FALSE;
    };
    modes.SetMode(CMouseModeMgr::kAddMode2);
    EXPECT_EQ(IDR_ADD_MODE2_PALETTE, nAsked);
    expectMode(0, "refused from select");
    modes.OnAddMode();
    modes.SetMode(CMouseModeMgr::kAddMode2);
    expectMode(1, "refused from add");
    modes.m_switchPalette = nullptr;

    // The right button in the view toggles; F3 or R with Enter enters the second add mode.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    expectMode(0, "right button from add");
    QApplication::sendEvent(view, &press);
    expectMode(1, "right button from select");
    EXPECT_FALSE(view->OnKeyDown(VK_RETURN, 1, 0));
    expectMode(1, "Enter alone");
    for (int nHeld : {VK_F1 + 2, int('R')}) {
        modes.OnSelectMode();
        CHeldKeys::Instance().Press(nHeld);
        EXPECT_TRUE(view->OnKeyDown(VK_RETURN, 1, 0));
        CHeldKeys::Instance().ReleaseAll();
        expectMode(2, "held with Enter");
    }

    // A view that the mouse enters takes the cursor of the mode.
    auto* second = new CMDIChildWnd;
    auto* other = new CQLView;
    second->SetView(other);
    frame->AddChildFrame(second);
    other->unsetCursor();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(other, &enter);
    EXPECT_EQ(addCursor, other->cursor().pixmap().toImage());
    delete frame;
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Sixteen staves in a window far lower than one system: the window view scrolls down to
// the lower staves with the bar and the wheel.
class TallSystemTest : public SongFixture {
public:
    TallSystemTest() {
        ViewTestApp();
        for (int i = 1; i < 16; ++i) {
            CTrack* p = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
            p->SetName(nullptr, "Staff " + std::to_string(i + 1));
            p->GetMeasure(3, nullptr, true);
            p->AddNote(nullptr, 0, 48 + i * 2, 90, 960, 64);
        }
        song->SyncStaffArrangements(nullptr);
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(480, 240);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    ~TallSystemTest() override {
        doc->RemoveView(view.get());
        view.reset();
    }
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

TEST_F(TallSystemTest, TheWindowViewScrollsDownToTheLowerStaves) {
    ASSERT_NE(view->GetCurrentPage(), nullptr);
    ASSERT_EQ(view->GetScore()->GetPageCount(), 1);
    EXPECT_TRUE(view->HasVerticalBar()) << "no scroll bar for a system taller than the window";
    QScrollBar* vbar = nullptr;
    for (QScrollBar* pBar : view->findChildren<QScrollBar*>()) {
        if (pBar->orientation() == Qt::Vertical)
            vbar = pBar;
    }
    ASSERT_NE(vbar, nullptr);
    EXPECT_TRUE(vbar->isVisible());
    // The bar reaches the bottom of the last staff.
    std::unique_ptr<CDurevaDC, ScrollContextDeleter> dc(view->CreateDurevaDC());
    ASSERT_TRUE(dc);
    const CSystem* pSystem = view->GetCurrentPage()->GetLastSystem();
    ASSERT_NE(pSystem, nullptr);
    const int bottom = dc->ScaleY(view->GetCurrentPage()->GetOffset().y + pSystem->GetY() +
                                  pSystem->GetHeight());
    dc.reset();
    EXPECT_GE(vbar->maximum() + vbar->pageStep(), bottom);
    // The wheel scrolls down, then back up to the top.
    EXPECT_EQ(view->GetScrollPositions().y, 0);
    EXPECT_TRUE(view->OnMouseWheel(0, -120, POINT{10, 10}));
    EXPECT_GT(view->GetScrollPositions().y, 0);
    EXPECT_TRUE(view->OnMouseWheel(0, 120, POINT{10, 10}));
    EXPECT_EQ(view->GetScrollPositions().y, 0);
}

} // namespace
} // namespace QV::test
