// The score view's layout and pages over a song of 64 measures laid out by the engine in a
// small window: page turns and the page commands, the zoom sequences and their limits,
// re-layout after a resize, the ruler-spacing commands, page view on the part's paper and
// the zoom dialog.
#include "ViewTestSupport.h"
#include "SongBytes.h"

#include "app/shell/frames/ViewCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/NavigationDlgs.h"
#include "app/view/TunewrightView.h"
#include "app/view/ZoomDlg.h"
#include "engine/layout/Layout.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/Document.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// What the view tells the user: status texts and message boxes.
class CRecordedMessages : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        boxes.push_back(text);
        return IDOK;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }
    std::vector<std::string> boxes;
    std::vector<std::string> status;
};

class PagesTest : public SongFixture {
public:
    PagesTest() {
        ViewTestApp();
        conductor->AppendMeasures(nullptr, 60, nullptr);
        track->GetMeasure(63, nullptr, true);
        for (int m = 4; m < 64; ++m)
            track->AddNote(nullptr, m * 1920, 60 + m % 12, 100, m * 1920 + 960, 64);
        song->SyncStaffArrangements(nullptr);
        song->EnableUndo(TRUE);
        m_pOldMessages = SetUserMessages(&messages);
        doc = std::make_unique<CViewSongDoc>(song.get());
        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(480, 360);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        Settle();
    }
    ~PagesTest() override {
        view->GetScore()->PauseRepagination();
        doc->RemoveView(view.get());
        view.reset();
        SetUserMessages(m_pOldMessages);
        CGoToPageRequest::s_hook = nullptr;
        CGoToMeasureRequest::s_hook = nullptr;
        CStretchRulerRequest::s_hook = nullptr;
        CGoToRehearsalMarkRequest::s_hook = nullptr;
    }

    // Lets the repagination worker finish and the posted messages run.
    void Settle() {
        view->GetScore()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    int PageIndex() const {
        int nPage = -1;
        int nCount = -1;
        view->GetPageStatus(nPage, nCount);
        return nPage;
    }
    int PageCount() const { return view->GetScore()->GetPageCount(); }
    void Command(UINT nID) { ASSERT_TRUE(view->OnCmdMsg(nID, CmdCode::Command, nullptr)); }
    bool Enabled(UINT nID) {
        CCmdUI ui(nID);
        EXPECT_TRUE(view->OnCmdMsg(nID, CmdCode::UpdateUI, &ui));
        return ui.m_enabled.value_or(TRUE) != FALSE;
    }
    static NumberDlgHook Answer(int nResult, int nNumber) {
        return [=] { return CNumberDlgAnswer{nResult, nNumber}; };
    }

    CRecordedMessages messages;
    CUserMessages* m_pOldMessages = nullptr;
    std::unique_ptr<CViewSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
};

TEST_F(PagesTest, NextAndPreviousPageStopAtTheEndsAndKeepThePageAfterARelayout) {
    const int nCount = PageCount();
    ASSERT_GE(nCount, 3) << "the song should need several pages in this window";
    int nPage = -1;
    int nReported = 0;
    view->GetPageStatus(nPage, nReported);
    EXPECT_EQ(0, nPage);
    EXPECT_EQ(nCount, nReported);
    EXPECT_FALSE(Enabled(ID_VIEW_PREVIOUS_PAGE));
    EXPECT_TRUE(Enabled(ID_VIEW_NEXT_PAGE));

    for (int i = 1; i < nCount + 2; ++i) {
        Command(ID_VIEW_NEXT_PAGE);
        EXPECT_EQ(std::min(i, nCount - 1), PageIndex());
        EXPECT_EQ(0, view->GetScrollPositions().y);
    }
    EXPECT_FALSE(Enabled(ID_VIEW_NEXT_PAGE));
    EXPECT_TRUE(Enabled(ID_VIEW_PREVIOUS_PAGE));
    Command(ID_VIEW_PREVIOUS_PAGE);
    EXPECT_EQ(nCount - 2, PageIndex());

    // The current page is found again from its first measure.
    const int nFirst = view->GetCurrentPageMeasure();
    view->Relayout(-1, 0, 0);
    Settle();
    EXPECT_EQ(nFirst, view->GetCurrentPageMeasure());
    EXPECT_EQ(nCount - 2, PageIndex());
}

TEST_F(PagesTest, GoToPageAndMeasureThroughTheirDialogs) {
    const int nCount = PageCount();
    ASSERT_GE(nCount, 3);
    struct Case {
        UINT nCommand;
        int nResult;
        int nNumber;
        int nPage; // expected index; -1: the last page
    } cases[] = {
        {ID_VIEW_GO_TO_PAGE, IDOK, 3, 2},
        {ID_VIEW_GO_TO_PAGE, IDCANCEL, 1, 2}, // cancelled: stays
        {ID_VIEW_GO_TO_PAGE, IDOK, 999, -1},  // beyond the count: the last page
        {ID_VIEW_GO_TO_PAGE, IDOK, 1, 0},
    };
    for (const Case& c : cases) {
        CGoToPageRequest::s_hook = Answer(c.nResult, c.nNumber);
        Command(c.nCommand);
        EXPECT_EQ(c.nPage < 0 ? nCount - 1 : c.nPage, PageIndex()) << c.nNumber;
    }
    // The page's first measure becomes the playback position.
    CGoToPageRequest::s_hook = Answer(IDOK, 2);
    Command(ID_VIEW_GO_TO_PAGE);
    EXPECT_EQ(view->GetCurrentPage()->GetFirstMeasure(),
              view->GetPlaybackCursor().GetLocation().m_nMeasure);

    // A measure number (the song numbers from its first measure number) shows its page.
    CPage* pThird = view->GetScore()->GetPage(2);
    const int nMeasure = pThird->GetFirstMeasure() + 1;
    CGoToMeasureRequest::s_hook = Answer(IDOK, nMeasure + song->GetFirstMeasureNumber());
    Command(ID_VIEW_GO_TO_MEASURE);
    EXPECT_EQ(2, PageIndex());
    EXPECT_EQ(nMeasure, view->GetPlaybackCursor().GetLocation().m_nMeasure);
    // A measure past the song's end changes nothing.
    CGoToMeasureRequest::s_hook = Answer(IDOK, 5000);
    Command(ID_VIEW_GO_TO_MEASURE);
    EXPECT_EQ(2, PageIndex());

    // A rehearsal mark's location; the least dialog answers Cancel.
    CGoToRehearsalMarkRequest::s_hook = Answer(IDOK, view->GetScore()->GetPage(1)->GetFirstMeasure());
    Command(ID_VIEW_GO_TO_REHEARSAL_MARK);
    EXPECT_EQ(1, PageIndex());
    CGoToRehearsalMarkRequest::s_hook = nullptr;
    CGoToPageRequest::s_hook = nullptr;
    Command(ID_VIEW_GO_TO_REHEARSAL_MARK);
    Command(ID_VIEW_GO_TO_PAGE);
    EXPECT_EQ(1, PageIndex());
    ASSERT_TRUE(view->GoToPage(2, FALSE, FALSE));

    // The page navigation menu's first and last page.
    const std::pair<const char*, int> items[] = {{"&Last page\tCtrl + End", nCount - 1},
                                                 {"&First page\tCtrl + Home", 0}};
    for (const auto& [pszItem, nPage] : items) {
        std::string found;
        QTimer::singleShot(0, view.get(), [pszItem, &found] {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(nullptr, pMenu);
            for (QAction* pAction : pMenu->actions()) {
                if (pAction->text() == QString::fromLatin1(pszItem)) {
                    found = pszItem;
                    pAction->trigger();
                }
            }
            pMenu->close();
        });
        Command(ID_VIEW_GO_TO_MENU);
        EXPECT_EQ(pszItem, found);
        EXPECT_EQ(nPage, PageIndex());
    }
    ASSERT_TRUE(view->GoToPage(2, FALSE, FALSE));

    // The deferred form waits for the worker and goes there through a posted message.
    EXPECT_TRUE(view->GoToPage(1, TRUE, TRUE));
    EXPECT_EQ(2, PageIndex());
    QApplication::processEvents();
    EXPECT_EQ(1, PageIndex());
}

TEST_F(PagesTest, UndoAndRedoOnALaterPageLayItOutAgainWithTheSongsExactBytes) {
    ASSERT_TRUE(view->GoToPage(1, TRUE, FALSE));
    const int nMeasure = view->GetCurrentPage()->GetFirstMeasure();
    const Bytes before = Current();
    ASSERT_TRUE(view->BeginCommand("Add note"));
    track->AddNote(Undo(), nMeasure * 1920 + 480, 72, 80, nMeasure * 1920 + 960, 64);
    view->GetScore()->UpdateNotation(-1, TRUE, 0);
    Settle();
    const Bytes after = Current();
    ASSERT_FALSE(SameBytes(before, after));
    // The document's hints after undo (8) and redo (9).
    for (const bool bUndo : {true, false, true}) {
        CUndoManager* pUndo = song->GetUndoManager();
        ASSERT_TRUE(bUndo ? pUndo->Undo() : pUndo->Redo());
        view->OnUpdate(nullptr, bUndo ? 8 : 9, nullptr);
        Settle();
        EXPECT_TRUE(SameBytes(bUndo ? before : after, Current())) << bUndo;
        EXPECT_EQ(1, PageIndex()) << bUndo;
        ASSERT_NE(nullptr, view->GetCurrentPage());
        EXPECT_EQ(nMeasure, view->GetCurrentPageMeasure());
        view->PaintNow();
        EXPECT_EQ(view->GetCurrentPage(), view->GetDrawnPage());
    }
}

TEST_F(PagesTest, ZoomInAndOutFollowTheTruncatedSequences) {
    struct Case {
        UINT nCommand;
        std::vector<int> percents;
        bool (*enabledAt)(int nPercent);
    } cases[] = {
        {ID_VIEW_ZOOM_IN,
         {125, 156, 195, 243, 303, 378, 472, 590, 737, 921},
         [](int n) { return n < 800; }},
        {ID_VIEW_ZOOM_OUT, {80, 64, 51, 40, 32, 25, 20, 16, 12}, [](int n) { return n >= 13; }},
    };
    // A window small enough that no zoom of the sequences is raised for it.
    view->resize(360, 270);
    QApplication::processEvents();
    for (const Case& c : cases) {
        Command(ID_VIEW_NO_ZOOM);
        EXPECT_EQ(100, view->GetZoomPercent());
        EXPECT_EQ(64, view->GetZoom());
        for (int nPercent : c.percents) {
            ASSERT_TRUE(Enabled(c.nCommand)) << "at " << view->GetZoomPercent();
            Command(c.nCommand);
            Settle();
            EXPECT_EQ(nPercent, view->GetZoomPercent());
            EXPECT_EQ(nPercent * 64 / 100, view->GetZoom());
            EXPECT_EQ(c.enabledAt(nPercent), Enabled(c.nCommand)) << nPercent;
        }
    }
    // A smaller zoom lays the song out on fewer pages of the same window.
    Command(ID_VIEW_NO_ZOOM);
    Settle();
    const int nAtHundred = PageCount();
    Command(ID_VIEW_ZOOM_OUT);
    Command(ID_VIEW_ZOOM_OUT);
    Settle();
    EXPECT_LT(PageCount(), nAtHundred);
}

TEST_F(PagesTest, ATooSmallZoomIsRaisedForTheWindowSize) {
    // The least percentage that keeps the window's page within 32768 logical units.
    const SIZE size = view->GetLayoutWindowSize();
    CDC* pDevice = new CDC(new CMetricsDevice(96, 96, size.cx, size.cy));
    std::unique_ptr<CDurevaDC, void (*)(CDurevaDC*)> dc(
        QV::CreateDurevaDC(pDevice, view->GetMusicFontSize(), 64, 0, 0, TRUE), DeleteDurevaDC);
    ASSERT_TRUE(dc);
    const int nLeast =
        std::max(dc->UnscaleY(size.cy) * 100 / 32768, dc->UnscaleX(size.cx) * 100 / 32768);
    dc.reset();
    ASSERT_GT(nLeast, 1) << "the window should need a least zoom";

    view->SetZoomPercent(nLeast - 1);
    Settle();
    EXPECT_EQ(nLeast, view->GetZoomPercent());
    EXPECT_EQ(nLeast * 64 / 100, view->GetZoom());
    view->SetZoomPercent(nLeast);
    Settle();
    EXPECT_EQ(nLeast, view->GetZoomPercent());
}

TEST_F(PagesTest, AResizeLaysOutAgainAndTheSameSizeOnlyShowsTheCentre) {
    const SIZE before = view->GetLayoutSize();
    EXPECT_EQ(before.cx, view->GetLayoutWindowSize().cx);
    const int nPages = PageCount();
    CPage* pFirst = view->GetScore()->GetPage(0);

    // The same size (a move) keeps the layout.
    view->OnSizeChanged(TRUE);
    EXPECT_EQ(pFirst, view->GetScore()->GetPage(0));
    EXPECT_EQ(nPages, PageCount());

    // A taller, wider window holds more on a page.
    view->resize(960, 720);
    QApplication::processEvents();
    Settle();
    EXPECT_EQ(view->GetLayoutWindowSize().cx, view->GetLayoutSize().cx);
    EXPECT_GT(view->GetLayoutSize().cx, before.cx);
    EXPECT_LT(PageCount(), nPages);
    EXPECT_EQ(0, PageIndex());

    // A size change during a handle drag is owed to the drag's end.
    view->m_bHandleDragRunning = TRUE;
    view->resize(480, 360);
    QApplication::processEvents();
    EXPECT_TRUE(view->m_bRelayoutOwed);
    EXPECT_GT(view->GetLayoutSize().cx, before.cx);
    view->m_bHandleDragRunning = FALSE;

    // No height (a window on its way to its size, as tiling makes them): nothing is laid
    // out and nothing is said; the next size lays the song out.
    const SIZE laidOut = view->GetLayoutSize();
    messages.status.clear();
    view->resize(480, 0);
    QApplication::processEvents();
    EXPECT_TRUE(messages.status.empty()) << messages.status.back();
    EXPECT_EQ(laidOut.cy, view->GetLayoutSize().cy);
    view->resize(480, 300);
    QApplication::processEvents();
    EXPECT_NE(laidOut.cy, view->GetLayoutSize().cy);
}

TEST_F(PagesTest, RulerSpacingCommandsSayTheNewSpacing) {
    const std::string kPrefix = "Stretch set to minimum of ";
    view->OnRulerSpacing(ID_RULER_SPACING_DEFAULT);
    if (view->GetRulerSpacing() != 0)
        FAIL() << "default spacing should reach 0";
    messages.status.clear();
    struct Case {
        UINT nCommand;
        int nSpacing;
        const char* pszMessage; // null: no message
    } cases[] = {
        {ID_RULER_SPACING_DEFAULT, 0, nullptr}, // already 0: nothing
        {ID_RULER_SPACING_DECREASE, 0, nullptr}, {ID_RULER_SPACING_INCREASE, 1, "1"},
        {ID_RULER_SPACING_INCREASE, 2, "2"},     {ID_RULER_SPACING_DECREASE, 1, "1"},
        {ID_RULER_SPACING_DEFAULT, 0, "0"},
    };
    for (const Case& c : cases) {
        messages.status.clear();
        Command(c.nCommand);
        EXPECT_EQ(c.nSpacing, view->GetRulerSpacing());
        if (c.pszMessage == nullptr) {
            EXPECT_TRUE(messages.status.empty());
        } else {
            ASSERT_FALSE(messages.status.empty());
            EXPECT_EQ(kPrefix + c.pszMessage + " pixels per ruler mark", messages.status.back());
        }
        EXPECT_EQ(c.nSpacing >= 1, Enabled(ID_RULER_SPACING_DECREASE));
    }
    CStretchRulerRequest::s_hook = Answer(IDOK, 12);
    Command(ID_RULER_SPACING_SPECIFY);
    EXPECT_EQ(12, view->GetRulerSpacing());
    CStretchRulerRequest::s_hook = Answer(IDCANCEL, 3);
    Command(ID_RULER_SPACING_SPECIFY);
    EXPECT_EQ(12, view->GetRulerSpacing());
}

// Page view lays the score out on the printer's page of the part's paper and orientation
// (the PDF writer's page when the system has no printer), at 96 dots an inch.
TEST_F(PagesTest, PageViewOpensOnThePartsPaper) {
    CStaffArrangement* pPart = song->GetStaffArrangement();
    struct Case {
        int nPaper;
        BOOL bPortrait;
        SIZE paper; // at 100%
    } cases[] = {{1, TRUE, {816, 1056}}, {9, TRUE, {794, 1123}}, {9, FALSE, {1123, 794}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPaper * 10 + c.bPortrait);
        pPart->SetPaperSize(nullptr, c.nPaper);
        pPart->SetPortrait(nullptr, c.bPortrait);
        messages.status.clear();
        Command(ID_VIEW_PAGE_VIEW);
        Settle();
        EXPECT_TRUE(view->IsPageView());
        EXPECT_EQ(c.paper.cx, view->GetLayoutSize().cx);
        EXPECT_EQ(c.paper.cy, view->GetLayoutSize().cy);
        EXPECT_GT(PageCount(), 0);
        // Nothing to tell: no message box, no complaint in the status bar.
        EXPECT_TRUE(messages.boxes.empty()) << messages.boxes.front();
        for (const std::string& text : messages.status)
            EXPECT_EQ(std::string::npos, text.find("Cannot determine")) << text;
        CCmdUI ui(ID_VIEW_WINDOW_VIEW);
        view->OnCmdMsg(ID_VIEW_WINDOW_VIEW, CmdCode::UpdateUI, &ui);
        EXPECT_EQ(0, ui.m_check.value_or(-1));
        Command(ID_VIEW_WINDOW_VIEW);
        Settle();
        EXPECT_FALSE(view->IsPageView());
    }
    // Refused while playing.
    CQLView::s_isPlaying = [] { return true; };
    Command(ID_VIEW_PAGE_VIEW);
    CQLView::s_isPlaying = nullptr;
    EXPECT_FALSE(view->IsPageView());
    EXPECT_TRUE(messages.boxes.empty());
}

// Page view shows the sheet as it prints: white paper with its margins, its edge, and the
// desk around it; window view has no paper.
TEST_F(PagesTest, PageViewShowsThePaperItsMarginsAndItsEdge) {
    song->GetStaffArrangement()->SetPaperSize(nullptr, 1);
    song->GetStaffArrangement()->SetPortrait(nullptr, TRUE);
    auto pixel = [&](int x, int y) {
        view->InvalidateScore(TRUE);
        return view->grab().toImage().pixelColor(x, y).rgb() & 0xFFFFFF;
    };
    view->SetZoomPercent(25);
    Settle();
    EXPECT_EQ(0xFFFFFFu, pixel(400, 320)) << "window view: no desk";
    Command(ID_VIEW_PAGE_VIEW);
    Settle();
    ASSERT_TRUE(view->IsPageView());
    view->SetZoomPercent(25);
    Settle();
    // A letter page at a quarter of its size: 204 by 264 pixels, below a strip of the desk.
    const int top = 12;
    EXPECT_EQ(0x808080u, pixel(400, 320)) << "the desk beside and below the paper";
    EXPECT_EQ(0x808080u, pixel(100, top - 4)) << "the desk above the paper";
    EXPECT_EQ(0x000000u, pixel(100, top)) << "the paper's top edge";
    EXPECT_EQ(0x000000u, pixel(204, top + 100)) << "the paper's right edge";
    EXPECT_EQ(0x000000u, pixel(100, top + 264)) << "the paper's bottom edge";
    EXPECT_EQ(0x404040u, pixel(206, top + 100)) << "its shadow";
    // The margins print white: nothing within the left and top margins.
    POINT corner{view->GetCurrentPage()->GetContentRect().left,
                 view->GetCurrentPage()->GetContentRect().top};
    {
        CDurevaDC* dc = view->CreateDurevaDC();
        dc->GetDC()->LPtoDP(&corner, 1);
        DeleteDurevaDC(dc);
    }
    ASSERT_GT(corner.x, 3);
    ASSERT_GT(corner.y, 3);
    const QImage image = view->grab().toImage();
    for (int y = top + 2; y < corner.y - 1; ++y)
        for (int x = 2; x < 200; ++x)
            ASSERT_EQ(0xFFFFFFu, image.pixelColor(x, y).rgb() & 0xFFFFFF) << x << "," << y;
    Command(ID_VIEW_WINDOW_VIEW);
    Settle();
}

// Runs the dialog with the steps done while it is open (the last one closes it).
int RunZoomDialog(CZoomDlg& dialog, std::vector<std::function<void()>> steps) {
    QTimer::singleShot(0, &dialog, [&dialog, steps] {
        for (const auto& step : steps)
            step();
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.exec();
}

TEST_F(PagesTest, TheZoomDialogChecksItsRangeAndSavesTheDefault) {
    const std::string kRange = "Please enter an integer between 10 and 1000.";
    struct Case {
        const char* pszText;
        bool bSaveAsDefault; // else OK
        bool bAccepted;
    } cases[] = {
        {"5", false, false},   {"1001", false, false}, {"5", true, false},
        {"1001", true, false}, {"150", false, true},   {"abc", false, false},
    };
    for (const Case& c : cases) {
        messages.boxes.clear();
        CZoomDlg dialog(view.get());
        dialog.m_nZoomPercentage = 100;
        const int nResult = RunZoomDialog(dialog, {[&] {
                                              EXPECT_EQ("100", dialog.Edit()->text().toStdString());
                                              dialog.Edit()->setText(c.pszText);
                                              if (c.bSaveAsDefault)
                                                  dialog.SaveAsDefaultButton()->click();
                                              else
                                                  dialog.accept();
                                          }});
        EXPECT_EQ(c.bAccepted, nResult == QDialog::Accepted) << c.pszText;
        EXPECT_EQ(c.bAccepted ? 0u : 1u, messages.boxes.size()) << c.pszText;
        if (!c.bAccepted && !messages.boxes.empty()) {
            EXPECT_EQ(std::string(c.pszText) == "abc" ? "Please enter an integer." : kRange,
                      messages.boxes.back());
        }
        if (c.bAccepted) {
            EXPECT_EQ(150, dialog.m_nZoomPercentage);
        }
    }

    // "Save As Default" then Cancel: the default is kept, the view's zoom is not changed.
    std::string folder = ::testing::TempDir() + "zoomdefaultXXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(folder.data()));
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    CZoomDlg dialog(view.get());
    dialog.m_nZoomPercentage = view->GetZoomPercent();
    const int nResult = RunZoomDialog(dialog, {[&] {
                                          dialog.Edit()->setText("250");
                                          dialog.SaveAsDefaultButton()->click();
                                          dialog.reject();
                                      }});
    EXPECT_EQ(QDialog::Rejected, nResult);
    EXPECT_EQ(250, GetShellSettings().ReadSetting("SetupOptions", "ZoomPercentage"));
    EXPECT_EQ(100, view->GetZoomPercent());
    GetShellSettings().WriteSetting("SetupOptions", "ZoomPercentage", 100);

    // The view's command opens the dialog with its percentage and takes the one chosen.
    std::string shown;
    QTimer::singleShot(0, view.get(), [&shown] {
        auto* pDialog = dynamic_cast<CZoomDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, pDialog);
        shown = pDialog->Edit()->text().toStdString();
        pDialog->Edit()->setText("150");
        pDialog->accept();
    });
    Command(ID_VIEW_ZOOM_PERCENTAGE);
    EXPECT_EQ("100", shown);
    EXPECT_EQ(150, view->GetZoomPercent());
    EXPECT_EQ(96, view->GetZoom());
}

// An engraving pass that fails on the measures from one on, as an engine assertion does.
class CFailingPasses : public CEngravingPasses {
public:
    explicit CFailingPasses(int nFrom) : m_nFrom(nFrom) {}
    void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                           CEngravingFilter* pFilter) override {
        QV_ASSERT(nMeasure < m_nFrom);
        CEngravingPasses::SetChordDurations(pMeasure, pConductor, nMeasure, pFilter);
    }
    int m_nFrom;
};

TEST_F(PagesTest, AFailedLayoutSaysSoInAMessageAndKeepsThePagesBeforeTheFailure) {
    const int nCount = PageCount();
    ASSERT_GE(nCount, 3);
    const auto lastLaidOut = [&] {
        return view->GetScore()->GetPage(PageCount() - 1)->GetLastMeasure();
    };
    ASSERT_EQ(63, lastLaidOut());
    CFailingPasses failing(40);
    CEngravingPasses* pPrevious = SetEngravingPasses(&failing);
    const auto relayoutAll = [&] {
        view->GetScore()->PauseRepagination();
        song->InvalidateAllTrackMeasures(true, nullptr);
        view->Relayout(-1, 0, 0);
        Settle();
    };
    relayoutAll();
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_NE(std::string::npos,
              messages.boxes[0].find("Quillora could not lay out the whole score"));
    std::string engineText;
    GetLastError(&engineText);
    EXPECT_FALSE(engineText.empty());
    EXPECT_NE(std::string::npos, messages.boxes[0].find(engineText)) << messages.boxes[0];
    // The pages of the measures before the failing one are laid out and shown.
    EXPECT_NE(nullptr, view->GetScore()->FindPageForMeasure(39));
    EXPECT_GE(lastLaidOut(), 39);
    EXPECT_EQ(0, PageIndex());
    // The same failure again is not told twice in a row.
    relayoutAll();
    EXPECT_EQ(1u, messages.boxes.size());
    EXPECT_NE(nullptr, view->GetScore()->FindPageForMeasure(39));
    // Once the passes work, every page comes back.
    SetEngravingPasses(pPrevious);
    relayoutAll();
    EXPECT_EQ(nCount, PageCount());
    EXPECT_EQ(63, lastLaidOut());
    EXPECT_EQ(1u, messages.boxes.size());
}

} // namespace
} // namespace QV::test
