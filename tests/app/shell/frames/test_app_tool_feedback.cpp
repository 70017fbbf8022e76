// What a tool draws as feedback (the graph palette's lanes, the layout palette's handles and
// marks) stays on the screen only while its tool is current and never reaches the paper:
// every page of the main palette chosen and left by its home button, the screen searched for
// red; then the graph palette chosen again and File > Print into a PDF, rasterised and
// searched for red.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/tools/FrameTools.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolTables.h"
#include "app/view/PrinterPageSetup.h"
#include "app/view/QLView.h"
#include "engine/notation/tree/Score.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPrinter>
#include <QToolBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Pixels of a feedback red (the lanes' red and pink, the handles' red): far more red than
// green or blue.
int RedPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 150 && qRed(p) - std::max(qGreen(p), qBlue(p)) > 60)
                ++n;
        }
    return n;
}

// The palette bar's button of the command, clicked.
bool ClickPaletteButton(CPaletteMgr& palettes, UINT nCommand) {
    QToolBar* bar = palettes.GetBar();
    if (bar == nullptr)
        return false;
    for (QAction* action : bar->actions()) {
        if (CCommandRouter::CommandIdOf(action) == nCommand && action->isEnabled()) {
            action->trigger();
            QApplication::processEvents();
            return true;
        }
    }
    return false;
}

// The home button (or the back button, on a page of the main palette that has no home) of
// the palette that shows, clicked.
bool ClickHome(CPaletteMgr& palettes) {
    for (QAction* action : palettes.GetBar()->actions()) {
        const UINT nCommand = CCommandRouter::CommandIdOf(action);
        if ((nCommand >= ID_PALETTE_HOME_FIRST && nCommand <= ID_PALETTE_HOME_LAST) ||
            (nCommand >= ID_PALETTE_BACK_FIRST && nCommand <= ID_PALETTE_BACK_LAST)) {
            action->trigger();
            QApplication::processEvents();
            return true;
        }
    }
    return false;
}

QAction* ScoreMenuItem(CMainFrame& frame, UINT nID) {
    const std::vector<QMenu*>* menus = frame.GetMenusForId(IDR_SCORE_MENU);
    if (menus == nullptr)
        return nullptr;
    for (QMenu* menu : *menus) {
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (CCommandRouter::CommandIdOf(action) == nID)
                return action;
    }
    return nullptr;
}

AppTestEnv& ToolEnv() {
    InstallTools();
    return AppTestEnv::Get();
}

// The waltz opened as `name` in the only window, its layout settled: its view and the frame's
// palettes.
void OpenWaltzInANewWindow(AppTestEnv& env, const char* name, CQLView*& view,
                           CPaletteMgr*& palettes) {
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile(
                  name, std::string(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()))),
              nullptr);
    view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<CTunewrightMainFrame*>(&env.Frame());
    ASSERT_NE(frame, nullptr);
    auto* tools = dynamic_cast<CFrameTools*>(frame->GetTools());
    ASSERT_NE(tools, nullptr);
    palettes = &tools->GetPaletteMgr();
    view->GetScore()->WaitForRepaginationPause();
    QApplication::processEvents();
}

TEST(ToolFeedbackTest, EveryPalettePageChosenAndLeftLeavesNoRedOnTheScreenOrThePaper) {
    AppTestEnv& env = ToolEnv();
    CQLView* view = nullptr;
    CPaletteMgr* pPalettes = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWaltzInANewWindow(env, "Feedback.mid", view, pPalettes));
    CPaletteMgr& palettes = *pPalettes;

    const std::string shots = std::string(QUILLORA_TEST_OUTPUT) + "/tool-feedback";
    for (UINT nCommand : CPaletteMgr::GetPaletteButtons(IDR_MAIN_PALETTE)) {
        SCOPED_TRACE(nCommand);
        ASSERT_EQ(palettes.GetCurrentToolBar(), IDR_MAIN_PALETTE);
        ASSERT_TRUE(ClickPaletteButton(palettes, nCommand));
        EXPECT_NE(palettes.GetCurrentToolBar(), IDR_MAIN_PALETTE) << "a palette page of its own";
        ASSERT_TRUE(ClickHome(palettes));
    }
    ASSERT_EQ(palettes.GetCurrentToolBar(), IDR_MAIN_PALETTE);
    view->GetScore()->WaitForRepaginationPause();
    QApplication::processEvents();
    view->InvalidateScore(TRUE);
    view->PaintNow();
    const QImage screen = view->Surface().Image().convertToFormat(QImage::Format_RGB32);
    screen.save(QString::fromStdString(shots + "-screen.png"));
    EXPECT_EQ(RedPixels(screen), 0) << "on the screen after the palettes were left";

    // The graph palette chosen again: its lanes show while it is current, and a print made
    // meanwhile has none.
    ASSERT_TRUE(ClickPaletteButton(palettes, 42237));
    view->InvalidateScore(TRUE);
    view->PaintNow();
    EXPECT_GT(RedPixels(view->Surface().Image().convertToFormat(QImage::Format_RGB32)), 0)
        << "the graph lanes show while the graph palette is current";
    const std::string pdf = shots + ".pdf";
    std::remove(pdf.c_str());
    CPrintDialogRequest::s_hook = [&](CPrintDialogRequest& request) {
        request.m_pPrinter->setOutputFormat(QPrinter::PdfFormat);
        request.m_pPrinter->setOutputFileName(QString::fromStdString(pdf));
        request.m_nFromPage = 1;
        request.m_nToPage = 1;
        return IDOK;
    };
    QAction* print = ScoreMenuItem(env.Frame(), ID_FILE_PRINT);
    ASSERT_NE(print, nullptr);
    print->trigger();
    CPrintDialogRequest::s_hook = nullptr;
    ASSERT_EQ(0, std::system(("pdftoppm -r 100 -f 1 -l 1 -singlefile -png '" + pdf + "' '" +
                              shots + "-printed'")
                                 .c_str()))
        << "pdftoppm (poppler-utils) rasterises the print";
    const QImage paper =
        QImage(QString::fromStdString(shots + "-printed.png")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(paper.isNull());
    EXPECT_EQ(RedPixels(paper), 0) << "on the paper";
    ASSERT_TRUE(ClickHome(palettes));
    env.CloseAll();
}

// The page-text palette, chosen by its buttons in window view, shows the pages as printed,
// where page texts are added; View > Window view then leaves it for the main palette, and
// View > Page view from there keeps the main palette.
TEST(ToolFeedbackTest, ThePageTextPaletteShowsThePagesAndWindowViewLeavesIt) {
    AppTestEnv& env = ToolEnv();
    CQLView* view = nullptr;
    CPaletteMgr* pPalettes = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWaltzInANewWindow(env, "PageTexts.mid", view, pPalettes));
    CPaletteMgr& palettes = *pPalettes;
    if (view->IsPageView()) {
        ASSERT_TRUE(TriggerMenuItem(env.Frame(), ID_VIEW_WINDOW_VIEW));
    }
    ASSERT_FALSE(view->IsPageView());
    ASSERT_EQ(palettes.GetCurrentToolBar(), IDR_MAIN_PALETTE);
    ASSERT_TRUE(ClickPaletteButton(palettes, 42212));
    ASSERT_TRUE(ClickPaletteButton(palettes, 42220));
    view->GetScore()->WaitForRepaginationPause();
    QApplication::processEvents();
    EXPECT_TRUE(view->IsPageView());
    EXPECT_EQ(palettes.GetCurrentToolBar(), IDR_PAGE_TEXT_PALETTE);

    ASSERT_TRUE(TriggerMenuItem(env.Frame(), ID_VIEW_WINDOW_VIEW));
    view->GetScore()->WaitForRepaginationPause();
    QApplication::processEvents();
    EXPECT_FALSE(view->IsPageView());
    EXPECT_EQ(palettes.GetCurrentToolBar(), IDR_MAIN_PALETTE);
    ASSERT_TRUE(TriggerMenuItem(env.Frame(), ID_VIEW_PAGE_VIEW));
    view->GetScore()->WaitForRepaginationPause();
    QApplication::processEvents();
    EXPECT_TRUE(view->IsPageView());
    EXPECT_EQ(palettes.GetCurrentToolBar(), IDR_MAIN_PALETTE);
    ASSERT_TRUE(TriggerMenuItem(env.Frame(), ID_VIEW_WINDOW_VIEW));
    env.CloseAll();
}

} // namespace
