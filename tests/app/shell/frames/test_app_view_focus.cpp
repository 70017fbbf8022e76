// The editing tools follow the score views of the program's frame: a view's initial update
// starts from the main palette with the default tool, and a view that takes the focus from
// another activates the current tool and shows its palette; losing the focus deactivates it
// while the view still counts as the frame's score view.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/AccentTool.h"
#include "app/tools/FrameTools.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/tools/ToolTables.h"
#include "app/view/MouseModes.h"
#include "app/view/QLView.h"
#include "platform/ui/View.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The accent tool, noting each activation and deactivation with the frame's score view then.
class CRecordingAccentTool : public CAccentTool {
public:
    explicit CRecordingAccentTool(CMainFrame* pFrame) : CAccentTool(pFrame), m_pFrame(pFrame) {}
    BOOL Activate(CMainFrame* pFrame) override {
        m_calls.push_back({"Activate", m_pFrame->GetActiveScoreView()});
        return CAccentTool::Activate(pFrame);
    }
    void OnViewKillFocus() override {
        m_calls.push_back({"OnViewKillFocus", m_pFrame->GetActiveScoreView()});
    }
    void Deactivate(CMainFrame* pFrame, BOOL bQuiet) override {
        m_calls.push_back({bQuiet ? "Deactivate quiet" : "Deactivate", m_pFrame->GetActiveScoreView()});
        CAccentTool::Deactivate(pFrame, bQuiet);
    }
    struct Call {
        std::string what;
        CView* view;
        bool operator==(const Call&) const = default;
    };
    CMainFrame* m_pFrame;
    std::vector<Call> m_calls;
};

// Whether the calls hold the two in a row.
bool HasInARow(const std::vector<CRecordingAccentTool::Call>& calls,
               const CRecordingAccentTool::Call& a, const CRecordingAccentTool::Call& b) {
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        if (calls[i] == a && calls[i + 1] == b)
            return true;
    return false;
}

bool HasActivate(const std::vector<CRecordingAccentTool::Call>& calls) {
    for (const CRecordingAccentTool::Call& c : calls)
        if (c.what == "Activate")
            return true;
    return false;
}

class ViewFocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.CloseAll();
        ASSERT_NE(frame, nullptr);
        tools = dynamic_cast<CFrameTools*>(frame->GetTools());
        ASSERT_NE(tools, nullptr);
        frame->show();
        frame->activateWindow();
        // Focus events reach the views only in the active window.
        for (int i = 0; i < 100 && !frame->isActiveWindow(); ++i)
            QApplication::processEvents();
        ASSERT_TRUE(frame->isActiveWindow());
    }
    void TearDown() override {
        env.CloseAll();
        if (tools != nullptr) {
            tools->GetToolMgr().SetCurrentToolPtr(tools->GetToolMgr().GetDefaultTool());
            tools->GetToolMgr().InstallTool(ToolKind::Accent, new CAccentTool(frame));
        }
    }
    CQLView* NewScore() {
        env.App().OnFileNew();
        QApplication::processEvents();
        return dynamic_cast<CQLView*>(frame->GetActiveScoreView());
    }
    static void FocusTo(CQLView* view) {
        ASSERT_TRUE(view->isVisible());
        view->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    // The frame makes its tools, as in the program, when the application starts.
    static AppTestEnv& Env() {
        InstallTools();
        return AppTestEnv::Get();
    }
    AppTestEnv& env = Env();
    CTunewrightMainFrame* frame = dynamic_cast<CTunewrightMainFrame*>(&env.Frame());
    CFrameTools* tools = nullptr;
};

// Whatever tool and palette the last score left, a new score starts on the main palette
// with the default tool current.
TEST_F(ViewFocusTest, TheInitialUpdateStartsOnTheMainPaletteWithTheDefaultTool) {
    ASSERT_NE(NewScore(), nullptr);
    CToolMgr& mgr = tools->GetToolMgr();
    CTool* accent = mgr.GetTool(ToolKind::Accent);
    mgr.SetCurrentTool(accent);
    ASSERT_TRUE(tools->GetPaletteMgr().SwitchToPalette(305, 0, 0));
    ASSERT_EQ(tools->GetPaletteMgr().GetCurrentToolBar(), 305u);
    ASSERT_NE(NewScore(), nullptr);
    EXPECT_EQ(mgr.GetCurrentToolPtr(), mgr.GetDefaultTool());
    EXPECT_EQ(tools->GetPaletteMgr().GetCurrentToolBar(), IDR_MAIN_PALETTE);
    EXPECT_EQ(tools->GetPaletteMgr().GetShownToolBar(), IDR_MAIN_PALETTE);
}

// Focus moved between two score views: the view taking it becomes the last active one, the
// current tool is activated for it and the palette switches to the tool's bar; the view
// losing it stands as the frame's score view for both deactivation calls, and only there.
TEST_F(ViewFocusTest, FocusMovedBetweenTwoViewsActivatesTheToolAndSwitchesThePalette) {
    CQLView* first = NewScore();
    CQLView* second = NewScore();
    ASSERT_TRUE(first != nullptr && second != nullptr && first != second);
    CToolMgr& mgr = tools->GetToolMgr();
    auto* tool = new CRecordingAccentTool(frame);
    mgr.InstallTool(ToolKind::Accent, tool);
    // In add mode the current tool is the one the palette chose, not the selection's.
    frame->GetMouseModeMgr().OnAddMode();
    ASSERT_TRUE(frame->IsAddMode());
    FocusTo(second);
    tool->m_calls.clear();
    mgr.SetCurrentToolPtr(tool);
    ASSERT_TRUE(tools->GetPaletteMgr().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0));
    frame->SetLastActiveScoreView(second);

    FocusTo(first);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(frame->GetLastActiveScoreView(), first);
    EXPECT_EQ(tools->GetPaletteMgr().GetCurrentToolBar(),
              CPaletteMgr::ToolBarFromCommand(tool->GetCommandID()));
    using Call = CRecordingAccentTool::Call;
    // The child window's activation and the palette switch also bring the tool down and
    // up; the focus's own calls are the pair with the view that lost it.
    EXPECT_TRUE(HasInARow(tool->m_calls, Call{"OnViewKillFocus", second}, Call{"Deactivate", second}));
    EXPECT_TRUE(HasActivate(tool->m_calls));
    EXPECT_EQ(frame->GetForcedView(), nullptr);

    // Back to the second view: it was not the last active one, so the tool comes up again.
    tool->m_calls.clear();
    FocusTo(second);
    EXPECT_EQ(frame->GetLastActiveScoreView(), second);
    EXPECT_TRUE(HasInARow(tool->m_calls, Call{"OnViewKillFocus", first}, Call{"Deactivate", first}));
    EXPECT_TRUE(HasActivate(tool->m_calls));

    // The focus coming back from the frame's own window changes nothing.
    tool->m_calls.clear();
    second->clearFocus();
    QApplication::processEvents();
    second->setFocus(Qt::ActiveWindowFocusReason);
    QApplication::processEvents();
    const std::vector<Call> expected = {{"OnViewKillFocus", second}, {"Deactivate", second}};
    EXPECT_EQ(tool->m_calls, expected);

    // A closed view is forgotten by the frame.
    env.CloseAll();
    EXPECT_EQ(frame->GetLastActiveScoreView(), nullptr);
}

// The graph tool stands for the main palette when a view becomes the active one.
TEST_F(ViewFocusTest, TheGraphToolBringsTheMainPalette) {
    CQLView* first = NewScore();
    CQLView* second = NewScore();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    CToolMgr& mgr = tools->GetToolMgr();
    FocusTo(second);
    ASSERT_TRUE(tools->GetPaletteMgr().SwitchToPalette(305, 0, 0));
    frame->GetMouseModeMgr().OnAddMode();
    mgr.SetCurrentToolPtr(mgr.GetTool(ToolKind::Graph));
    tools->OnScoreViewActivated(first);
    EXPECT_EQ(tools->GetPaletteMgr().GetCurrentToolBar(), IDR_MAIN_PALETTE);
}

} // namespace
