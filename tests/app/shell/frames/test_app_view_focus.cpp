// The editing tools follow the score views of the program's frame: a view's initial update
// starts from the main palette with the default tool, and a view that takes the focus from
// another activates the current tool and shows its palette; losing the focus deactivates it
// while the view still counts as the frame's score view.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/MidiNoteIndicator.h"
#include "app/tools/AccentTool.h"
#include "app/tools/FrameTools.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/tools/ToolTables.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/EditDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "app/view/TunewrightView.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/View.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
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

// A window that shows notes: it keeps each note it is told.
class CNoteListener : public CMidiNoteOnOffIndicatorWnd {
public:
    void OnMidiNote(int nDirection, DWORD_PTR, int nStatus, int nChannel, int nVelocity) override {
        m_notes.emplace_back(nDirection, nStatus, nChannel, nVelocity);
    }
    void* GetIndicatorWindow() override { return nullptr; }
    std::vector<std::tuple<int, int, int, int>> m_notes;
};

// The view with the focus is the note indicator: a played note reaches step-time entry in
// the second add mode unless a staff setup has the keys, and every other window that shows
// notes hears it; a note the program sent only reaches those windows.
TEST_F(ViewFocusTest, TheFocusedViewIsTheNoteIndicatorAndPassesPlayedNotesOn) {
    auto* view = dynamic_cast<CTunewrightView*>(NewScore());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(QV::GetMidiSystem(), nullptr);
    FocusTo(view);
    EXPECT_EQ(GetNoteIndicatorWindow(), static_cast<void*>(view->GetSafeHwnd()));
    CNoteListener listener;
    GetMidiInListeners().Add(&listener);
    // The step's place is the first staff, wherever the mouse pointer stands.
    QV::CTrack* pStaff = view->GetStaffArrangement()->GetFirstVisibleStaff(true)->GetTrack();
    const auto hitTest = CTunewrightView::s_stepTimeHitTest;
    CTunewrightView::s_stepTimeHitTest = [pStaff](CTunewrightView*, QV::CTrack*& pTrack,
                                                  QV::CLocation& location, int& nVoice) {
        pTrack = pStaff;
        location = QV::CLocation(0);
        nVoice = 0;
        return TRUE;
    };
    auto play = [](UINT nMessage, DWORD dwMessage) {
        PostToAppWindow(GetNoteIndicatorWindow(), nMessage, 0, dwMessage);
        QApplication::processEvents();
    };
    struct Case {
        const char* what;
        int nMode;
        bool bStaffSetup;
        UINT nMessage;
        DWORD dwMessage;
        int nHeld; // keys step-time entry holds afterwards
        std::vector<std::tuple<int, int, int, int>> heard;
    } const cases[] = {
        {"second add mode", 2, false, QV::WM_MIDI_INPUT_NOTE, 0x503C91, 1, {{0, 0x90, 1, 0x50}}},
        {"add mode", 1, false, QV::WM_MIDI_INPUT_NOTE, 0x503C91, 0, {{0, 0x90, 1, 0x50}}},
        {"a staff setup runs", 2, true, QV::WM_MIDI_INPUT_NOTE, 0x503C91, 0, {{0, 0x90, 1, 0x50}}},
        {"a controller", 2, false, QV::WM_MIDI_INPUT_NOTE, 0x4007B0, 0, {}},
        {"a note the program sent", 2, false, QV::WM_NOTE_INDICATOR, 0x503C91, 0,
         {{1, 0x90, 1, 0x50}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->GetMouseModeMgr().SetMode(c.nMode);
        ASSERT_EQ(frame->IsAddMode2() != FALSE, c.nMode == 2);
        listener.m_notes.clear();
        COneStaffSetupRequest::s_hook = [&](COneStaffSetupRequest&) {
            play(c.nMessage, c.dwMessage);
            return IDCANCEL;
        };
        if (c.bStaffSetup)
            view->SetupOneStaff(pStaff, nullptr);
        else
            play(c.nMessage, c.dwMessage);
        COneStaffSetupRequest::s_hook = nullptr;
        EXPECT_EQ(view->GetStepTimeChord().GetDownCount(), c.nHeld);
        EXPECT_EQ(listener.m_notes, c.heard);
        // The key goes up again: nothing stays held for the next case.
        play(QV::WM_MIDI_INPUT_NOTE, 0x003C81);
    }
    CTunewrightView::s_stepTimeHitTest = hitTest;
    GetMidiInListeners().Remove(&listener);
    frame->GetMouseModeMgr().OnSelectMode();
    // A closed view leaves the list of note windows.
    const CMidiNoteOnOffIndicatorWnd* pClosed = view;
    void* hClosed = view->GetSafeHwnd();
    env.CloseAll();
    for (CMidiNoteOnOffIndicatorWnd* p : GetMidiInListeners().Listeners())
        EXPECT_NE(p, pClosed);
    EXPECT_NE(GetNoteIndicatorWindow(), hClosed);
}

// "Record with two hands" from the menu and from the toolbar's button: the view's staves
// become two, then one, and the button shows which.
TEST_F(ViewFocusTest, RecordWithTwoHandsTogglesTheStavesAndTheButtonShowsThem) {
    auto* view = dynamic_cast<CTunewrightView*>(NewScore());
    ASSERT_NE(view, nullptr);
    FocusTo(view);
    CMainToolBar& bar = frame->GetToolBarMgr()->GetMainToolBar();
    auto* button = qobject_cast<QAbstractButton*>(bar.GetControl(CMainToolBar::IDC_TWO_HANDS));
    ASSERT_NE(button, nullptr);
    CCommandRouter& router = frame->GetRouter();
    for (UINT nID : {ID_RECORD_TWO_HANDS, static_cast<UINT>(CMainToolBar::IDC_TWO_HANDS)}) {
        SCOPED_TRACE(nID);
        CCmdUI ui(nID);
        router.Update(ui);
        EXPECT_NE(ui.m_enabled.value_or(TRUE), FALSE);
        view->GetRangeSelection().Clear();
        ASSERT_TRUE(router.Execute(nID));
        EXPECT_TRUE(view->IsTwoHandRegion());
        EXPECT_TRUE(button->isChecked());
        EXPECT_FALSE(view->hasFocus()) << "the focus went to the frame";
        ASSERT_TRUE(router.Execute(nID));
        EXPECT_FALSE(view->IsTwoHandRegion());
        EXPECT_TRUE(view->GetRangeSelection().IsComplete());
        EXPECT_FALSE(button->isChecked());
    }
}

} // namespace
