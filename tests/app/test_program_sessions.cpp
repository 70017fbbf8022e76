// Random user sessions through the whole program offscreen, with every window and dialog
// the program installs: a MIDI file opened through the document manager, then seeded
// clicks and drags (regions and objects selected), enabled menu items triggered as a click
// triggers them, random keys, and the modal dialogs answered with OK, Next, Finish or
// Cancel. An action that adds an undo step changes the song's bytes; at the end Undo all
// gives the opening bytes and Redo all the end bytes. Every seed starts from the window
// size, bars and settings the first one found, and its log names the window and view it
// opened with. A failing seed prints its steps; QUILLORA_SESSION_SEED=n
// replays one (tests/common/RandomSession.h).
#include "tests/app/shell/AppTestEnv.h"
#include "tests/common/RandomSession.h"

#include "SmfBuild.h"
#include "SongBytes.h"

#include "app/StructureToolDialogs.h"
#include "app/devicesetup/DeviceSetupDialogs.h"
#include "app/dialogs/NewSongWizard.h"
#include "app/dialogs/ViewDialogHooks.h"
#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/midisetup/MidiSetupWindows.h"
#include "app/midisetup/PracticeDlg.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/ChildFrm.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/tools/FrameTools.h"
#include "app/view/EditTextCtl.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "app/view/StaffMarginControls.h"
#include "app/view/TunewrightView.h"
#include "Undo/src/Undotrns.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QAbstractButton>
#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

// The browser's own library (the help and web windows the sessions open) frees some of its
// objects by a base without a virtual destructor, which the address sanitizer reports as it
// closes them, as in the web view's tests.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}

namespace {

using QV::test::Bytes;
using session::Random;
using session::StepLog;

// The menu items that leave the session's document (it is closed, or another one opens),
// or the program. A session is about one song.
bool LeavesTheSession(UINT nID) {
    return nID == ID_APP_EXIT || nID == ID_FILE_CLOSE || nID == ID_FILE_NEW ||
           nID == ID_FILE_OPEN || nID == ID_WINDOW_CLOSE ||
           (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_FILE1 + 15);
}

// Two staves of a piano song: eight measures of 4/4, quarter notes in the right hand and
// half notes in the left.
Bytes PianoMidiFile() {
    using namespace QV::smf;
    Bytes right, left;
    const BYTE kMelody[] = {72, 74, 76, 77, 79, 77, 76, 74};
    for (int i = 0; i < 32; ++i) {
        const BYTE pitch = kMelody[i % 8];
        right = Cat({right, Ev(0, {0x90, pitch, 90}), Ev(480, {0x80, pitch, 0})});
    }
    const BYTE kBass[] = {48, 43, 45, 41};
    for (int i = 0; i < 16; ++i) {
        const BYTE pitch = kBass[i % 4];
        left = Cat({left, Ev(0, {0x90, pitch, 80}), Ev(960, {0x80, pitch, 0})});
    }
    const Bytes conductor = Cat({TempoMeta(0, 500000), TimeSig(0, 4, 2), kEndOfTrack});
    return Smf(1, 480,
               {conductor, Cat({MetaText(0, 3, "Right"), right, kEndOfTrack}),
                Cat({MetaText(0, 3, "Left"), left, kEndOfTrack})});
}

// The program as main() makes it: every window and dialog installed, then the application.
AppTestEnv& Program() {
    static bool bInstalled = false;
    if (!bInstalled) {
        bInstalled = true;
        InstallTools();
        InstallRecordInputWindow();
        InstallMidiSetupWindows();
        InstallDeviceSetupDialogs();
        InstallNewSongWizard();
        InstallViewDialogs();
        InstallStructureToolDialogs();
        InstallPracticeSetup();
    }
    return AppTestEnv::Get();
}

// The item of the command anywhere under the menu, its check brought up to date.
QAction* FindCommandItem(QMenu* pMenu, UINT nID) {
    Q_EMIT pMenu->aboutToShow();
    for (QAction* pAction : pMenu->actions()) {
        if (QMenu* pSub = pAction->menu()) {
            if (QAction* pFound = FindCommandItem(pSub, nID))
                return pFound;
        } else if (CCommandRouter::CommandIdOf(pAction) == nID) {
            return pAction;
        }
    }
    return nullptr;
}

// What every seed starts from, taken before the first one: the main window's size and the
// layout of its bars and docked windows, the playback tempo's percent, the settings files,
// and empty clipboards. A seed that resized the
// window (a docked window shown) or changed an option leaves it to the next otherwise, so
// that a seed replayed alone would not do what it did in its block.
class StartingState {
public:
    void TakeOrRestore(AppTestEnv& env) {
        CMainFrame& frame = env.Frame();
        const std::filesystem::path settings = std::filesystem::path(env.Base()) / "config";
        if (!m_bTaken) {
            m_bTaken = true;
            m_size = frame.size();
            m_layout = frame.saveState();
            m_files = ReadFiles(settings);
            if (CToolBarMgr* pBars = frame.GetToolBarMgr())
                m_nTempoPercent = pBars->GetMainToolBar().GetTempoPercent();
            return;
        }
        // The windows a seed opened beside the main one (help, a browser) go.
        for (QWidget* pWindow : QApplication::topLevelWidgets()) {
            if (pWindow != &frame && pWindow->isVisible() && pWindow->isWindow())
                pWindow->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::error_code error;
        std::filesystem::remove_all(settings, error);
        for (const auto& [path, bytes] : m_files) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
            std::ofstream(path, std::ios::binary) << bytes;
        }
        // What a seed copied goes with it: the next would paste it, or make a song of it.
        if (env.App().m_pClipboard != nullptr)
            env.App().m_pClipboard->Clear();
        QGuiApplication::clipboard()->clear();
        // The playback tempo's percent, which the main tool bar shows.
        if (CToolBarMgr* pBars = frame.GetToolBarMgr())
            pBars->GetMainToolBar().SetTempoPercent(m_nTempoPercent);
        frame.restoreState(m_layout);
        // The size last: what the closed windows and the bars still had to do is done.
        QApplication::processEvents();
        RestoreSize(frame);
    }

    // The first seed's window size, again while a bar that grew or shrank holds the window
    // at another one.
    void RestoreSize(CMainFrame& frame) {
        for (int i = 0; i < 5 && frame.size() != m_size; ++i) {
            frame.resize(m_size);
            QApplication::processEvents();
        }
    }

    // The program's own switches that the menus toggle (the bars and the palette, karaoke
    // line breaks, the note tool's pitch dragging, MIDI input): as the first seed found them
    // with its song open.
    void TakeOrRestoreSwitches(CMainFrame& frame) {
        static const UINT kSwitches[] = {
            ID_VIEW_MAIN_TOOLBAR,        ID_VIEW_STATUS_BAR,     ID_VIEW_PALETTE,
            ID_VIEW_KARAOKE_LINE_BREAKS, ID_TOGGLE_DRAG_NOTE_PITCHES, ID_MIDI_IGNORE_REPEATS,
            ID_MIDI_PITCH_TO_COMMAND};
        for (const UINT nID : kSwitches) {
            QAction* pItem = nullptr;
            for (QAction* pTop : frame.menuBar()->actions()) {
                if (pItem == nullptr && pTop->menu() != nullptr)
                    pItem = FindCommandItem(pTop->menu(), nID);
            }
            if (pItem == nullptr || !pItem->isCheckable())
                continue;
            const auto it = m_switches.find(nID);
            if (it == m_switches.end())
                m_switches[nID] = pItem->isChecked();
            else if (it->second != pItem->isChecked() && pItem->isEnabled())
                frame.GetRouter().Execute(nID);
        }
        QApplication::processEvents();
        RestoreSize(frame);
    }

    // The window and view the first seed opened its song with (this one's, for the first).
    const std::string& FirstOpening(const std::string& opening) {
        if (m_opening.empty())
            m_opening = opening;
        return m_opening;
    }

private:
    static std::map<std::string, std::string> ReadFiles(const std::filesystem::path& folder) {
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            files[entry.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return files;
    }
    bool m_bTaken = false;
    QSize m_size;
    QByteArray m_layout;
    std::map<std::string, std::string> m_files;
    int m_nTempoPercent = 100;
    std::map<UINT, bool> m_switches;
    std::string m_opening;
};

StartingState& SeedStart() {
    static StartingState state;
    return state;
}

class ProgramSession {
public:
    ProgramSession(AppTestEnv& env, long nSeed) : m_env(env), m_nSeed(nSeed), m_random(nSeed) {}

    void Run(int nSteps);

private:
    CMainFrame& Frame() { return m_env.Frame(); }
    CQLView* View() {
        return dynamic_cast<CQLView*>(Frame().GetActiveScoreView());
    }
    void Settle() {
        for (int i = 0; i < 3; ++i) {
            if (CQLView* pView = View()) {
                if (pView->GetScore() != nullptr)
                    pView->GetScore()->WaitForRepaginationPause();
            }
            QApplication::processEvents();
        }
    }
    void Act();
    void Click(bool bDrag);
    void MenuItem();
    void Key();
    void CollectItems(QMenu* pMenu, std::vector<QAction*>& items);
    // The newest undo step that is done (what Undo takes back), or null.
    const CUndoTransaction* NewestDone() {
        const CUndoManager& undo = m_pDoc->GetUndoManager();
        const CUndoTransaction* pRedo = undo.GetRedoTransaction();
        return pRedo != nullptr ? pRedo->GetOlder() : undo.GetNewestTransaction();
    }
    // Undo or Redo of one step as the Edit menu runs it; false when there was none.
    bool HistoryStep(bool bUndo);
    void StopPlayback();

    AppTestEnv& m_env;
    long m_nSeed;
    Random m_random;
    CQLDoc* m_pDoc = nullptr;
};

void ProgramSession::Click(bool bDrag) {
    CQLView* pView = View();
    if (pView == nullptr)
        return;
    const QRect area = pView->rect();
    auto point = [&] {
        return QPoint(m_random.Below(std::max(1, area.width())),
                      m_random.Below(std::max(1, area.height())));
    };
    const QPoint from = point();
    static const Qt::KeyboardModifiers kMods[] = {Qt::NoModifier, Qt::NoModifier,
                                                  Qt::NoModifier, Qt::ShiftModifier,
                                                  Qt::ControlModifier};
    const Qt::KeyboardModifiers mods = kMods[m_random.Below(5)];
    const std::string modText = mods == Qt::ShiftModifier     ? " with Shift"
                                : mods == Qt::ControlModifier ? " with Ctrl"
                                                              : "";
    if (!bDrag) {
        const bool bRight = m_random.Chance(8);
        StepLog::Running().Step(std::string(bRight ? "right click" : "click") + modText + " at " +
                                std::to_string(from.x()) + "," + std::to_string(from.y()));
        QTest::mouseClick(pView, bRight ? Qt::RightButton : Qt::LeftButton, mods, from);
        return;
    }
    const QPoint to = point();
    StepLog::Running().Step("drag" + modText + " from " + std::to_string(from.x()) + "," +
                            std::to_string(from.y()) + " to " + std::to_string(to.x()) + "," +
                            std::to_string(to.y()));
    QTest::mousePress(pView, Qt::LeftButton, mods, from);
    QApplication::processEvents();
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(pView, from + (to - from) * i / 3);
    QTest::mouseRelease(pView, Qt::LeftButton, mods, to);
}

void ProgramSession::CollectItems(QMenu* pMenu, std::vector<QAction*>& items) {
    // The items are brought up to date as the menu opens.
    Q_EMIT pMenu->aboutToShow();
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->isSeparator() || !pAction->isVisible() || !pAction->isEnabled())
            continue;
        if (QMenu* pSub = pAction->menu()) {
            CollectItems(pSub, items);
            continue;
        }
        const UINT nID = CCommandRouter::CommandIdOf(pAction);
        if (nID != 0 && !LeavesTheSession(nID))
            items.push_back(pAction);
    }
}

void ProgramSession::MenuItem() {
    std::vector<QAction*> items;
    for (QAction* pTop : Frame().menuBar()->actions()) {
        if (pTop->menu() != nullptr && pTop->isVisible() && pTop->isEnabled())
            CollectItems(pTop->menu(), items);
    }
    if (items.empty())
        return;
    QAction* pItem = m_random.Pick(items);
    const std::string text = session::ModalAnswerer::Plain(pItem->text().section('\t', 0, 0));
    const std::string what = "menu item \"" + text + "\" (" +
                             std::to_string(CCommandRouter::CommandIdOf(pItem)) + ")";
    StepLog::Running().Step(what);
    // As a click on the item: delivered by the event loop, through the program's barrier.
    QMetaObject::invokeMethod(pItem, "trigger", Qt::QueuedConnection);
    QApplication::processEvents();
}

void ProgramSession::Key() {
    CQLView* pView = View();
    if (pView == nullptr)
        return;
    struct KeyChoice {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    };
    static const KeyChoice kKeys[] = {
        {Qt::Key_Left, Qt::NoModifier, "Left"},     {Qt::Key_Right, Qt::NoModifier, "Right"},
        {Qt::Key_Up, Qt::NoModifier, "Up"},         {Qt::Key_Down, Qt::NoModifier, "Down"},
        {Qt::Key_Delete, Qt::NoModifier, "Delete"}, {Qt::Key_Escape, Qt::NoModifier, "Esc"},
        {Qt::Key_Return, Qt::NoModifier, "Enter"},  {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
        {Qt::Key_Y, Qt::ControlModifier, "Ctrl+Y"}, {Qt::Key_PageDown, Qt::NoModifier, "PgDn"},
        {Qt::Key_Home, Qt::NoModifier, "Home"},     {Qt::Key_Space, Qt::NoModifier, "Space"},
    };
    static const char kLetters[] = "abcdefgnrtqx0123456789.<>|";
    if (m_random.Chance(60)) {
        const KeyChoice& k = kKeys[m_random.Below(static_cast<int>(std::size(kKeys)))];
        StepLog::Running().Step(std::string("key ") + k.name);
        QTest::keyClick(pView, k.key, k.mods);
    } else {
        const char ch = kLetters[m_random.Below(sizeof kLetters - 1)];
        StepLog::Running().Step(std::string("key \"") + ch + "\"");
        QTest::keyClick(pView, ch);
    }
}

void ProgramSession::Act() {
    const int nRoll = m_random.Below(100);
    if (nRoll < 30) {
        Click(false);
        return;
    }
    if (nRoll < 45) {
        Click(true);
        return;
    }
    if (nRoll < 80)
        MenuItem();
    else
        Key();
}

bool ProgramSession::HistoryStep(bool bUndo) {
    CUndoManager& undo = m_pDoc->GetUndoManager();
    const bool bAny = bUndo ? m_pDoc->GetUndoableCount() > 0 : undo.GetRedoTransaction() != nullptr;
    if (!bAny)
        return false;
    Frame().GetRouter().Execute(bUndo ? ID_EDIT_UNDO_FIRST : ID_EDIT_REDO_FIRST);
    Settle();
    return true;
}

void ProgramSession::StopPlayback() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (pSystem != nullptr && pSystem->GetRecordPlayback() != nullptr &&
        pSystem->GetRecordPlayback()->IsPlaying())
        pSystem->GetRecordPlayback()->Stop(TRUE);
    Settle();
}

void ProgramSession::Run(int nSteps) {
    StepLog& log = StepLog::Running();
    log.Begin("program session", m_nSeed);
    session::Tally& tally = session::Tally::Process();
    session::ModalAnswerer answerer(m_random);
    m_env.CloseAll();
    SeedStart().TakeOrRestore(m_env);
    m_env.m_messages.clear();
    const Bytes file = PianoMidiFile();
    const std::string path =
        m_env.WriteFile("session.mid", std::string(file.begin(), file.end()));
    log.Step("open " + path);
    m_pDoc = dynamic_cast<CQLDoc*>(m_env.App().OpenDocumentFile(path));
    ASSERT_NE(nullptr, m_pDoc);
    Settle();
    SeedStart().TakeOrRestoreSwitches(Frame());
    Settle();
    if (CQLView* pView = View()) {
        const std::string opened =
            "window " + std::to_string(Frame().width()) + "x" +
            std::to_string(Frame().height()) + ", view " + std::to_string(pView->width()) + "x" +
            std::to_string(pView->height()) + " at " + std::to_string(pView->GetZoomPercent()) +
            "%" + (pView->IsPageView() ? ", page view" : ", scroll view");
        log.Note(opened);
        // As the first seed found it, so that a seed replayed alone does what it did here.
        EXPECT_EQ(SeedStart().FirstOpening(opened), opened)
            << "a seed before this one left the window changed\n" << log.Text();
    }
    const Bytes opening = QV::test::SongBytes(*m_pDoc->GetSong());
    const int nHistoryAtStart = m_pDoc->GetUndoableCount();
    std::vector<std::string> errors;
    size_t nSeen = 0;
    int nHistory = nHistoryAtStart;
    // The song as the last action with no command open left it: an action that adds one
    // undo step (not a Redo) must have changed it.
    CUndoManager& undo = m_pDoc->GetUndoManager();
    Bytes settled = opening;
    int nSettledHistory = nHistoryAtStart;
    const CUndoTransaction* pSettledRedo = undo.GetRedoTransaction();
    long nEmpty = 0;
    for (int nStep = 0; nStep < nSteps; ++nStep) {
        Act();
        Settle();
        if (undo.GetDepth() == 0 && (View() == nullptr || !View()->IsHandleDragRunning())) {
            Bytes now = QV::test::SongBytes(*m_pDoc->GetSong());
            const int nNow = m_pDoc->GetUndoableCount();
            if (nNow == nSettledHistory + 1 && NewestDone() != pSettledRedo && now == settled) {
                ++nEmpty;
                char name[96] = {};
                undo.GetUndoDescription(name, sizeof name);
                ADD_FAILURE() << "the undo step \"" << name << "\" changed nothing\n"
                              << log.Text();
            }
            settled = std::move(now);
            nSettledHistory = nNow;
            pSettledRedo = undo.GetRedoTransaction();
        }
        // The log names the step the action left (or the one an undo or redo reached).
        if (m_pDoc->GetUndoableCount() != nHistory) {
            nHistory = m_pDoc->GetUndoableCount();
            char name[96] = {};
            m_pDoc->GetUndoManager().GetUndoDescription(name, sizeof name);
            log.Note("undo steps: " + std::to_string(nHistory) + ", the last \"" + name + "\"");
        }
        for (; nSeen < m_env.m_messages.size(); ++nSeen) {
            const std::string& text = m_env.m_messages[nSeen];
            log.Note("message: " + text);
            if (!session::IsEngineFault(text))
                continue;
            errors.push_back(text);
            tally.Error(text, m_nSeed);
            ADD_FAILURE() << "engine error \"" << text << "\"\n" << log.Text();
        }
        // Another window came to the front (bookmarks, help, a grid): the user clicks the
        // score's window again.
        if (Frame().GetActiveDocument() != m_pDoc) {
            CMDIChildWnd* pChild = nullptr;
            for (CView* pView : m_pDoc->GetViews()) {
                if (dynamic_cast<CQLView*>(pView) != nullptr)
                    pChild = pView->GetParentFrame();
            }
            if (pChild == nullptr) {
                ADD_FAILURE() << "the session's score window is gone\n" << log.Text();
                break;
            }
            log.Note("back to the score's window");
            Frame().MDIActivate(pChild);
            Settle();
        }
        if (::testing::Test::HasFailure())
            break;
    }
    long nUndone = 0;
    if (!::testing::Test::HasFailure()) {
        StopPlayback();
        // A new mark whose end still follows the mouse is put down where it is (a click
        // would add another one).
        for (int i = 0; i < 3 && View() != nullptr && View()->IsHandleDragRunning(); ++i) {
            log.Step("release the mouse to put the new mark down");
            QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, View()->rect().center());
            Settle();
        }
        // A text still being typed is ended as the user ends it, with Esc in its editor.
        if (View() != nullptr && View()->GetTextEditor().IsOpen()) {
            log.Step("Esc in the open text editor");
            QTest::keyClick(&View()->GetTextEditor(), Qt::Key_Escape);
            Settle();
        }
        // The dialogs and menus still open are answered first; no command stays open.
        EXPECT_EQ(0, m_pDoc->GetUndoManager().GetDepth()) << log.Text();
        const Bytes end = QV::test::SongBytes(*m_pDoc->GetSong());
        log.Step("Undo all");
        // An Undo that does not go back a step (a command left open refuses it) ends the walk.
        for (int nBefore = m_pDoc->GetUndoableCount();
             nBefore > nHistoryAtStart && HistoryStep(true); ++nUndone) {
            const int nAfter = m_pDoc->GetUndoableCount();
            if (nAfter >= nBefore) {
                ADD_FAILURE() << "Undo did not go back a step after " << nUndone << " steps\n"
                              << log.Text();
                break;
            }
            nBefore = nAfter;
        }
        const ::testing::AssertionResult undone =
            QV::test::SameBytes(opening, QV::test::SongBytes(*m_pDoc->GetSong()));
        EXPECT_TRUE(undone) << "Undo all after " << nUndone << " steps\n" << log.Text();
        log.Step("Redo all");
        for (long i = 0; i < nUndone && HistoryStep(false); ++i) {
        }
        const ::testing::AssertionResult redone =
            QV::test::SameBytes(end, QV::test::SongBytes(*m_pDoc->GetSong()));
        EXPECT_TRUE(redone) << "Redo all of " << nUndone << " steps\n" << log.Text();
        tally.nInexact += (undone ? 0 : 1) + (redone ? 0 : 1);
    }
    tally.nSeeds += 1;
    tally.nSteps += nSteps;
    tally.nUndoSteps += nUndone;
    tally.nEmptySteps += nEmpty;
    session::Tally::AppendSeed("program", m_nSeed, nSteps, nUndone,
                               ::testing::Test::HasFailure() ? 1 : 0, nEmpty, errors);
    if (session::EnvNumber("QUILLORA_SESSION_SEED", 0) > 0)
        std::fputs(log.Text().c_str(), stdout);
    log.End();
    m_env.CloseAll();
}

// ---- Commands that find nothing to change

// The menu item of the text (without "&" and the typed command), anywhere in the menu bar.
QAction* FindMenuItem(QMenu* pMenu, const std::string& text) {
    Q_EMIT pMenu->aboutToShow();
    for (QAction* pAction : pMenu->actions()) {
        if (QMenu* pSub = pAction->menu()) {
            if (QAction* pFound = FindMenuItem(pSub, text))
                return pFound;
        } else if (session::ModalAnswerer::Plain(pAction->text().section('\t', 0, 0)) == text) {
            return pAction;
        }
    }
    return nullptr;
}

// Answers each modal dialog with the first of its buttons named in the answers (OK, or
// Next until Finish), through the event loop, and keeps the dialogs' titles.
class ButtonAnswerer {
public:
    explicit ButtonAnswerer(std::vector<std::string> answers) : m_answers(std::move(answers)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    std::vector<std::string> m_titles;

private:
    void Answer() {
        QWidget* pModal = QApplication::activeModalWidget();
        if (m_bPending || pModal == nullptr || !pModal->isVisible())
            return;
        const std::string title = session::ModalAnswerer::Plain(pModal->windowTitle());
        if (m_titles.empty() || m_titles.back() != title)
            m_titles.push_back(title);
        for (const std::string& answer : m_answers) {
            for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>()) {
                if (!pButton->isVisible() || !pButton->isEnabled() ||
                    session::ModalAnswerer::Plain(pButton->text()) != answer)
                    continue;
                m_bPending = true;
                QPointer<QAbstractButton> button(pButton);
                QMetaObject::invokeMethod(
                    &m_timer,
                    [this, button] {
                        m_bPending = false;
                        if (button != nullptr)
                            button->click();
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
    }
    std::vector<std::string> m_answers;
    QTimer m_timer;
    bool m_bPending = false;
};

// The piano song opened in the program, with what the tests of single commands share.
class ProgramCommands : public ::testing::Test {
protected:
    ProgramCommands() : env(Program()) { env.CloseAll(); }
    ~ProgramCommands() override { env.CloseAll(); }

    CQLDoc* OpenPianoSong(const std::string& name) {
        const Bytes file = PianoMidiFile();
        const std::string path = env.WriteFile(name, std::string(file.begin(), file.end()));
        auto* pDoc = dynamic_cast<CQLDoc*>(env.App().OpenDocumentFile(path));
        Settle();
        return pDoc;
    }
    CQLView* View() { return dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView()); }
    // The active view's layout ended and the window's events handled, a few times over.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            if (CQLView* pView = View())
                pView->GetScore()->WaitForRepaginationPause();
            QApplication::processEvents();
        }
    }
    // The menu bar's item of the text (without "&" and the typed command), or null.
    QAction* MenuBarItem(const std::string& text) {
        QAction* pItem = nullptr;
        for (QAction* pTop : env.Frame().menuBar()->actions()) {
            if (pItem == nullptr && pTop->menu() != nullptr)
                pItem = FindMenuItem(pTop->menu(), text);
        }
        return pItem;
    }
    // The enabled menu item triggered as a click triggers it, with no message shown.
    void TriggerQuietly(QAction* pItem) {
        ASSERT_NE(nullptr, pItem);
        ASSERT_TRUE(pItem->isEnabled());
        env.m_messages.clear();
        QMetaObject::invokeMethod(pItem, "trigger", Qt::QueuedConnection);
        Settle();
        EXPECT_TRUE(env.m_messages.empty()) << env.m_messages.front();
    }
    // A drag in the view between two points given in hundredths of its size.
    void Drag(Qt::KeyboardModifiers mods, int nFromX, int nFromY, int nToX, int nToY) {
        CQLView* pView = View();
        ASSERT_NE(nullptr, pView);
        const QRect area = pView->rect();
        const QPoint from(area.width() * nFromX / 100, area.height() * nFromY / 100);
        const QPoint to(area.width() * nToX / 100, area.height() * nToY / 100);
        QTest::mousePress(pView, Qt::LeftButton, mods, from);
        QApplication::processEvents();
        for (int i = 1; i <= 3; ++i)
            QTest::mouseMove(pView, from + (to - from) * i / 3);
        QTest::mouseRelease(pView, Qt::LeftButton, mods, to);
        Settle();
    }

    AppTestEnv& env;
};

// What the user does, then whether the song gained an undo step: a dialog answered without
// a change, a refresh, a clean-up that finds nothing to remove. None of them leaves a step,
// the song's bytes stay, and the document is not marked changed.
TEST_F(ProgramCommands, CommandsThatChangeNothingLeaveNoUndoStep) {
    CQLDoc* pDoc = OpenPianoSong("nothing.mid");
    ASSERT_NE(nullptr, pDoc);
    // A region over both staves (Ctrl and a drag), for the clean-up.
    Drag(Qt::ControlModifier, 12, 12, 88, 88);
    pDoc->SetModifiedFlag(FALSE);

    struct Case {
        const char* item;
        std::vector<std::string> answers;
        const char* dialog; // the dialog that must have been shown, or null
    };
    const Case cases[] = {
        {"Song title and authors...", {"OK"}, "Song Title and Authors"},
        {"Chord name display styles...", {"OK"}, nullptr},
        {"Transpose actual pitches...", {"Finish", "Next >", "OK"}, "Transpose"},
        {"Refresh entire score", {}, nullptr},
        {"Remove rests", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const Bytes before = QV::test::SongBytes(*pDoc->GetSong());
        const int nSteps = pDoc->GetUndoManager().GetTransactionCount();
        char nameBefore[64] = {};
        pDoc->GetUndoManager().GetUndoDescription(nameBefore, sizeof nameBefore);
        QAction* pItem = MenuBarItem(c.item);
        ASSERT_NE(nullptr, pItem);
        ASSERT_TRUE(pItem->isEnabled());
        ButtonAnswerer answerer(c.answers);
        env.m_messages.clear();
        QMetaObject::invokeMethod(pItem, "trigger", Qt::QueuedConnection);
        Settle();
        EXPECT_EQ(0, pDoc->GetUndoManager().GetDepth());
        if (c.dialog != nullptr) {
            EXPECT_NE(answerer.m_titles.end(),
                      std::find(answerer.m_titles.begin(), answerer.m_titles.end(), c.dialog));
        }
        EXPECT_TRUE(env.m_messages.empty()) << env.m_messages.front();
        EXPECT_EQ(nSteps, pDoc->GetUndoManager().GetTransactionCount());
        char name[64] = {};
        pDoc->GetUndoManager().GetUndoDescription(name, sizeof name);
        EXPECT_STREQ(nameBefore, name);
        EXPECT_TRUE(QV::test::SameBytes(before, QV::test::SongBytes(*pDoc->GetSong())));
        EXPECT_FALSE(pDoc->IsModified());
    }
}

// A drag in select mode over both staves, "." and then "double dotted" from the menu: the
// second command continues the first one's undo step, and the notes that the dot split
// over the barlines are made again. The heads on the page that showed the pieces made by
// the first command let go of them as the pieces go, and both commands undo to the song's
// opening bytes.
TEST_F(ProgramCommands, DottedThenDoubleDottedOverBothStavesIsOneStepThatUndoes) {
    CQLDoc* pDoc = OpenPianoSong("dots.mid");
    ASSERT_NE(nullptr, pDoc);
    CQLView* pView = View();
    ASSERT_NE(nullptr, pView);
    ASSERT_FALSE(env.Frame().IsAddMode());
    const Bytes opening = QV::test::SongBytes(*pDoc->GetSong());
    const int nStepsAtStart = pDoc->GetUndoableCount();
    // From the top of the view to its foot, over the middle of the first system.
    Drag(Qt::NoModifier, 57, 4, 41, 99);
    QTest::keyClick(pView, '.');
    Settle();
    ASSERT_EQ(nStepsAtStart + 1, pDoc->GetUndoableCount());
    QAction* pItem = MenuBarItem("double dotted");
    ASSERT_NE(nullptr, pItem);
    ASSERT_TRUE(pItem->isEnabled());
    QMetaObject::invokeMethod(pItem, "trigger", Qt::QueuedConnection);
    Settle();
    EXPECT_EQ(nStepsAtStart + 1, pDoc->GetUndoableCount());
    const Bytes dotted = QV::test::SongBytes(*pDoc->GetSong());
    EXPECT_FALSE(QV::test::SameBytes(opening, dotted));
    env.Frame().GetRouter().Execute(ID_EDIT_UNDO_FIRST);
    Settle();
    EXPECT_TRUE(QV::test::SameBytes(opening, QV::test::SongBytes(*pDoc->GetSong())));
    env.Frame().GetRouter().Execute(ID_EDIT_REDO_FIRST);
    Settle();
    EXPECT_TRUE(QV::test::SameBytes(dotted, QV::test::SongBytes(*pDoc->GetSong())));
}

// Notes selected with a drag, then an accidental typed: "na" (natural) on notes that are
// naturals already, with no spelling of their own, leaves the song as it was and no undo
// step (the spelling it would keep is the one the engraving gives them anyway); "ss"
// (sharp) raises them, one step that undoes to the opening bytes.
TEST_F(ProgramCommands, AnAccidentalTheNotesHaveAlreadyLeavesNoUndoStep) {
    CQLDoc* pDoc = OpenPianoSong("accidentals.mid");
    ASSERT_NE(nullptr, pDoc);
    CQLView* pView = View();
    ASSERT_NE(nullptr, pView);
    const Bytes opening = QV::test::SongBytes(*pDoc->GetSong());
    const int nStepsAtStart = pDoc->GetUndoableCount();
    Drag(Qt::ShiftModifier, 86, 57, 76, 15);
    struct Case {
        const char* keys;
        bool bStep;
    };
    for (const Case& c : {Case{"na", false}, Case{"ss", true}}) {
        SCOPED_TRACE(c.keys);
        env.m_messages.clear();
        QTest::keyClicks(pView, c.keys);
        Settle();
        EXPECT_TRUE(env.m_messages.empty()) << env.m_messages.front();
        EXPECT_EQ(nStepsAtStart + (c.bStep ? 1 : 0), pDoc->GetUndoableCount());
        EXPECT_EQ(!c.bStep, QV::test::SameBytes(opening, QV::test::SongBytes(*pDoc->GetSong())));
    }
    env.Frame().GetRouter().Execute(ID_EDIT_UNDO_FIRST);
    Settle();
    EXPECT_TRUE(QV::test::SameBytes(opening, QV::test::SongBytes(*pDoc->GetSong())));
}

// Notes clicked and Shift-dragged over both staves, then the enharmonic spelling's Raise or
// Lower from the Note menu (one letter up or down): a step is made only when the song
// changes, since a letter that no accidental spells the pitch on is dropped again by the
// engraving; each step undoes to the opening bytes.
TEST_F(ProgramCommands, AnEnharmonicSpellingStepChangesTheSongOrLeavesNoUndoStep) {
    CQLDoc* pDoc = OpenPianoSong("spelling.mid");
    ASSERT_NE(nullptr, pDoc);
    CQLView* pView = View();
    ASSERT_NE(nullptr, pView);
    const Bytes opening = QV::test::SongBytes(*pDoc->GetSong());
    const int nStepsAtStart = pDoc->GetUndoableCount();
    const QRect area = pView->rect();
    auto at = [&](int nX, int nY) {
        return QPoint(area.width() * nX / 100, area.height() * nY / 100);
    };
    QTest::mouseClick(pView, Qt::LeftButton, Qt::NoModifier, at(77, 37));
    Settle();
    Drag(Qt::ShiftModifier, 73, 12, 84, 86);
    QTest::mouseClick(pView, Qt::LeftButton, Qt::NoModifier, at(52, 12));
    Settle();
    // The spelling's Raise and Lower (the Pitch submenu has items of the same names).
    for (const UINT nID : {32941u, 32942u}) {
        SCOPED_TRACE(nID);
        QAction* pItem = nullptr;
        for (QAction* pTop : env.Frame().menuBar()->actions()) {
            if (pItem == nullptr && pTop->menu() != nullptr)
                pItem = FindCommandItem(pTop->menu(), nID);
        }
        ASSERT_NO_FATAL_FAILURE(TriggerQuietly(pItem));
        const bool bSame = QV::test::SameBytes(opening, QV::test::SongBytes(*pDoc->GetSong()));
        EXPECT_EQ(bSame ? nStepsAtStart : nStepsAtStart + 1, pDoc->GetUndoableCount());
        if (pDoc->GetUndoableCount() > nStepsAtStart) {
            env.Frame().GetRouter().Execute(ID_EDIT_UNDO_FIRST);
            Settle();
        }
        EXPECT_TRUE(QV::test::SameBytes(opening, QV::test::SongBytes(*pDoc->GetSong())));
    }
}

// A staff added, then half of a measure of it taken as the region with a Ctrl-drag: Cut and
// Clear find nothing there to take, so each leaves the song as it was and no undo step.
TEST_F(ProgramCommands, CutAndClearOfAnEmptyStaffLeaveNoUndoStep) {
    CQLDoc* pDoc = OpenPianoSong("empty-staff.mid");
    ASSERT_NE(nullptr, pDoc);
    {
        ButtonAnswerer answerer({"OK"});
        QAction* pItem = MenuBarItem("Add staff...");
        ASSERT_NE(nullptr, pItem);
        QMetaObject::invokeMethod(pItem, "trigger", Qt::QueuedConnection);
        Settle();
    }
    CQLView* pView = View();
    ASSERT_NE(nullptr, pView);
    QV::CStaffArrangement* pArrangement = pDoc->GetSong()->GetStaffArrangement();
    QV::CTrack* pAdded = nullptr;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
            pAdded = p->GetTrack();
    }
    ASSERT_NE(nullptr, pAdded);
    for (const char* item : {"Cut", "Clear"}) {
        SCOPED_TRACE(item);
        // The first half of the added staff's second measure on the page, in the window.
        QRect measure;
        {
            QV::CDurevaDC* pDC = pView->CreateDurevaDC();
            QV::CPage* pPage = pView->GetCurrentPage();
            QV::CStaff* pStaff = pPage != nullptr && pPage->GetSystemCount() > 0
                                     ? pPage->GetSystem(0)->FindStaffForTrack(pAdded)
                                     : nullptr;
            QV::CMeasure* pMeasure = pStaff != nullptr ? pStaff->GetMeasure(1) : nullptr;
            if (pMeasure != nullptr) {
                RECT r = pMeasure->CalcAbsoluteRect(pDC);
                pDC->ScaleRect(r);
                OffsetRect(&r, pDC->GetOriginX(), pDC->GetOriginY());
                measure = QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
            }
            QV::DeleteDurevaDC(pDC);
        }
        ASSERT_FALSE(measure.isEmpty());
        const QPoint from(measure.left() + 3, measure.center().y());
        const QPoint to(measure.center().x(), measure.center().y());
        QTest::mousePress(pView, Qt::LeftButton, Qt::ControlModifier, from);
        QApplication::processEvents();
        QTest::mouseMove(pView, (from + to) / 2);
        QTest::mouseMove(pView, to);
        QTest::mouseRelease(pView, Qt::LeftButton, Qt::ControlModifier, to);
        Settle();
        ASSERT_TRUE(pView->GetRangeSelection().IsComplete());
        const Bytes before = QV::test::SongBytes(*pDoc->GetSong());
        const int nSteps = pDoc->GetUndoableCount();
        QAction* pItem = MenuBarItem(item);
        ASSERT_NO_FATAL_FAILURE(TriggerQuietly(pItem));
        EXPECT_EQ(nSteps, pDoc->GetUndoableCount());
        EXPECT_TRUE(QV::test::SameBytes(before, QV::test::SongBytes(*pDoc->GetSong())));
    }
}

// Measures that hold nothing, then "Re-transcribe..." answered OK over every staff: a staff
// added, or measures inserted into the piano's staves. The staves come back as they were,
// so the command leaves the song as it was and no undo step (the copy back from the
// transcription gave each empty measure a slice that held nothing, and zones without the
// flag that no note starts in them, which only the engraving after the command put right).
TEST_F(ProgramCommands, ReTranscribingEmptyMeasuresLeavesNoUndoStep) {
    for (const char* item : {"Add staff...", "Insert (add) measures..."}) {
        SCOPED_TRACE(item);
        CQLDoc* pDoc = OpenPianoSong("retranscribe.mid");
        ASSERT_NE(nullptr, pDoc);
        {
            ButtonAnswerer answerer({"OK"});
            ASSERT_NO_FATAL_FAILURE(TriggerQuietly(MenuBarItem(item)));
        }
        const int nSteps = pDoc->GetUndoableCount();
        ASSERT_EQ(1, nSteps);
        const Bytes before = QV::test::SongBytes(*pDoc->GetSong());
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            ButtonAnswerer answerer({"OK"});
            ASSERT_NO_FATAL_FAILURE(TriggerQuietly(MenuBarItem("Re-transcribe...")));
            EXPECT_EQ(std::vector<std::string>{"Re-Transcribe"}, answerer.m_titles);
            EXPECT_EQ(0, pDoc->GetUndoManager().GetDepth());
            EXPECT_EQ(nSteps, pDoc->GetUndoableCount());
            EXPECT_TRUE(QV::test::SameBytes(before, QV::test::SongBytes(*pDoc->GetSong())));
        }
        env.CloseAll();
    }
}

// Both staves of the piano song selected whole ("Select region..." over the part) and
// hidden: nothing is left to engrave, and the staves stay in the laid-out pages. A new
// window size lays them out again without the hidden staves, and the page drawn then holds
// nothing of them (their clefs stood in the measures' slices, on staves the new layout had
// freed).
TEST_F(ProgramCommands, HidingEveryStaffThenResizingTheWindowDrawsNoneOfThem) {
    CQLDoc* pDoc = OpenPianoSong("hidden.mid");
    ASSERT_NE(nullptr, pDoc);
    {
        ButtonAnswerer answerer({"OK"});
        ASSERT_NO_FATAL_FAILURE(TriggerQuietly(MenuBarItem("Select region...")));
    }
    ASSERT_NO_FATAL_FAILURE(TriggerQuietly(MenuBarItem("Hide staff")));
    // Right after the command, then at a new window size and back.
    const QSize size = env.Frame().size();
    for (const QSize& other : {size, size + QSize(120, 60), size}) {
        env.Frame().resize(other);
        Settle();
        CQLView* pView = View();
        ASSERT_NE(nullptr, pView);
        pView->repaint();
        QV::CPage* pPage = pView->GetCurrentPage();
        ASSERT_NE(nullptr, pPage);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            for (int k = 0; k < pPage->GetSystem(s)->GetStaffCount(); ++k)
                EXPECT_TRUE(pPage->GetSystem(s)->GetStaff(k)->IsConductorStaff()) << s << " " << k;
        }
    }
}

// A region of both staves copied, then File > New from clipboard again and again, with the
// status bar shown and hidden (the new windows then open at another size): each new song is
// laid out by its view's worker from the window's first size on, while the command replaces
// the new song's measures by the clipboard's and clears the history that holds the old ones.
// The workers finish before the history frees them, and no page of the view still shows them.
TEST_F(ProgramCommands, NewSongsFromTheClipboardWhileTheirViewsAreLaidOut) {
    ASSERT_NE(nullptr, OpenPianoSong("copied.mid"));
    auto trigger = [&](const char* text) {
        QAction* pItem = MenuBarItem(text);
        ASSERT_NE(nullptr, pItem) << text;
        ASSERT_TRUE(pItem->isEnabled()) << text;
        QMetaObject::invokeMethod(pItem, "trigger", Qt::QueuedConnection);
        QApplication::processEvents();
    };
    Drag(Qt::ControlModifier, 12, 12, 88, 88);
    trigger("Copy");
    Settle();
    for (const bool bToggleStatusBar : {false, true}) {
        SCOPED_TRACE(bToggleStatusBar ? "status bar toggled" : "status bar as it is");
        if (bToggleStatusBar) {
            trigger("Show status bar");
            Settle();
        }
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            trigger("New from clipboard");
            // The new window's first sizes come in as events, each starting a layout.
            QApplication::processEvents();
            auto* pDoc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveScoreDoc());
            ASSERT_NE(nullptr, pDoc);
            EXPECT_EQ(0, pDoc->GetUndoableCount());
            EXPECT_LT(0, pDoc->GetSong()->GetConductor()->GetMeasureCount());
        }
        Settle();
        if (bToggleStatusBar)
            trigger("Show status bar");
    }
}

// The track of the song named so, or null.
QV::CTrack* TrackNamed(QV::CSong& song, const std::string& name) {
    POSITION pos = nullptr;
    for (QV::CTrack* p = song.GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = song.GetTrackList()->GetNextTrack(pos)) {
        if (p->GetName() == name)
            return p;
    }
    return nullptr;
}

// The right hand's staff soloed with its margin button, then a command of the Staff menu
// that adds or takes away staves, on the staff chosen in its dialog: the staves that sound
// are the soloed ones, or all when no soloed staff is left, and each track's muting says so
// (a new staff's too). An undo gives the bytes before the command and a redo those after it.
TEST_F(ProgramCommands, StaffCommandsWhileAStaffPlaysSoloMuteAsTheStavesSayAndUndoExactly) {
    struct Case {
        const char* item;
        const char* staff; // chosen in the dialog
        const char* step;
        std::vector<std::pair<std::string, bool>> muted; // after the command, by track name
    };
    const Case cases[] = {
        {"Split hands", "Left", "Split Hands",
         {{"Right", false}, {"Left RH", true}, {"Left LH", true}}},
        {"Split hands", "Right", "Split Hands",
         {{"Right RH", false}, {"Right LH", false}, {"Left", false}}},
        {"Delete staff...", "Right", "Delete Staff", {{"Left", false}}},
        {"Clone staff...", "Right", "Clone Track",
         {{"Right", false}, {"Right Copy 2", true}, {"Left", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.staff);
        env.CloseAll();
        CQLDoc* pDoc = OpenPianoSong("solo-split.mid");
        ASSERT_NE(nullptr, pDoc);
        CQLView* pView = View();
        ASSERT_NE(nullptr, pView);
        QV::CSong& song = *pDoc->GetSong();
        QV::CTrack* pRight = TrackNamed(song, "Right");
        ASSERT_NE(nullptr, pRight);
        QV::CDurevaDC* pDC = pView->CreateDurevaDC();
        ASSERT_NE(nullptr, pDC);
        const RECT r = pView->GetStaffControls().GetButtonRect(
            ID_STAFF_SOLO, pDC, pView->GetScore(), pRight,
            pView->GetCurrentPage()->GetFirstSystem());
        QV::DeleteDurevaDC(pDC);
        ASSERT_LT(r.left, r.right);
        QTest::mouseClick(pView, Qt::LeftButton, Qt::NoModifier,
                          QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        Settle();
        char name[64] = {};
        pDoc->GetUndoManager().GetUndoDescription(name, sizeof name);
        ASSERT_STREQ("Change Staff Solo", name);
        ASSERT_TRUE(TrackNamed(song, "Left")->IsMuted());

        const Bytes before = QV::test::SongBytes(song);
        const int nSteps = pDoc->GetUndoableCount();
        // The dialog's staff chosen in its list, then OK.
        QTimer chooser;
        chooser.setInterval(10);
        QObject::connect(&chooser, &QTimer::timeout, [&chooser, &c] {
            QWidget* pModal = QApplication::activeModalWidget();
            QListWidget* pList =
                pModal != nullptr ? pModal->findChild<QListWidget*>() : nullptr;
            if (pList == nullptr || !pModal->isVisible())
                return;
            const QList<QListWidgetItem*> found =
                pList->findItems(QString::fromUtf8(c.staff), Qt::MatchExactly);
            if (found.isEmpty())
                return;
            pList->setCurrentItem(found.front());
            for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>()) {
                if (session::ModalAnswerer::Plain(pButton->text()) == "OK") {
                    chooser.stop();
                    QMetaObject::invokeMethod(pButton, "click", Qt::QueuedConnection);
                    return;
                }
            }
        });
        chooser.start();
        ASSERT_NO_FATAL_FAILURE(TriggerQuietly(MenuBarItem(c.item)));
        ASSERT_EQ(nSteps + 1, pDoc->GetUndoableCount());
        pDoc->GetUndoManager().GetUndoDescription(name, sizeof name);
        ASSERT_STREQ(c.step, name);
        for (const auto& [track, bMuted] : c.muted) {
            QV::CTrack* pTrack = TrackNamed(song, track);
            ASSERT_NE(nullptr, pTrack) << track;
            EXPECT_EQ(bMuted, pTrack->IsMuted()) << track;
        }
        const Bytes after = QV::test::SongBytes(song);
        for (const bool bUndo : {true, false}) {
            env.Frame().GetRouter().Execute(bUndo ? ID_EDIT_UNDO_FIRST : ID_EDIT_REDO_FIRST);
            Settle();
            EXPECT_TRUE(QV::test::SameBytes(bUndo ? before : after, QV::test::SongBytes(song)))
                << (bUndo ? "undo" : "redo");
        }
    }
}

class ProgramSessions : public ::testing::TestWithParam<session::SeedBlock> {};

TEST_P(ProgramSessions, UndoAllGivesTheOpeningBytesAndRedoAllTheEnd) {
    AppTestEnv& env = Program();
    const int nSteps = static_cast<int>(session::EnvNumber("QUILLORA_SESSION_STEPS", 20));
    for (long nSeed = GetParam().first; nSeed < GetParam().first + GetParam().count; ++nSeed) {
        ProgramSession(env, nSeed).Run(nSteps);
        if (HasFailure())
            break;
    }
    const session::Tally& tally = session::Tally::Process();
    std::printf("program sessions: %ld seeds, %ld steps, %ld steps undone and redone, "
                "%ld inexact, %ld empty\n",
                tally.nSeeds, tally.nSteps, tally.nUndoSteps, tally.nInexact, tally.nEmptySteps);
    for (const auto& [text, n] : tally.errors)
        std::printf("  %ld x \"%s\" (first: seed %ld)\n", n, text.c_str(),
                    tally.seedOfError.at(text));
}

// 200 seeds of 20 steps in CI (QUILLORA_SESSION_SEEDS for more), in 100 blocks that the
// shards share.
INSTANTIATE_TEST_SUITE_P(Seeds, ProgramSessions,
                         ::testing::ValuesIn(session::SeedBlocks(200, 100)), session::BlockName);

} // namespace
