// Every command of the frame, the application, the documents and the score view: its menu
// item, its keys, and whether it is enabled with no song open, on a new empty song, on a
// transcribed MIDI file and while that file plays. An enabled command always has a handler
// on its route: none is enabled and does nothing.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

struct CommandRow {
    UINT nFirst;
    UINT nLast; // a run of ids that share the row
    const char* pszMenu; // the item's text in the score documents' menus (else the frame's)
    const char* pszKeys; // the accelerator table's keys, blank-separated
    // Enabled ('E') or grayed ('_'): no song, new empty song, transcribed song, playing.
    const char* pszStates;
};

// Status panes 200, 201 and 210 are filled by their update handlers and run no command.
// Toolbar and palette ids (1001-2002, 41032, 41036) reach the frame only from bars that come
// later; those the score view handles are enabled with a song. Commands whose windows come
// later are routed and grayed; the help topics, the web site's pages, associations, recovery
// and auto-save frequency have their handlers.
const CommandRow kCommands[] = {
    // The pointer's staff and position: filled by the active score view.
    {200, 200, nullptr, nullptr, "_EEE"},
    {201, 201, nullptr, nullptr, "_EEE"},
    {210, 210, nullptr, nullptr, "EEEE"},
    {1001, 1001, nullptr, nullptr, "_EEE"},
    {1002, 1002, nullptr, nullptr, "_EEE"},
    {1003, 1003, nullptr, nullptr, "____"},
    {1005, 1005, nullptr, nullptr, "_EEE"},
    {1006, 1006, nullptr, nullptr, "____"},
    {1007, 1007, nullptr, nullptr, "EEE_"},
    {1008, 1008, nullptr, nullptr, "____"},
    {1014, 1014, nullptr, nullptr, "EEEE"},
    {1015, 1015, nullptr, nullptr, "____"},
    {1183, 1183, nullptr, nullptr, "____"},
    {1485, 1485, nullptr, nullptr, "____"},
    {1777, 1777, nullptr, nullptr, "EEEE"},
    {1778, 1778, nullptr, nullptr, "EEEE"},
    {1784, 1784, nullptr, nullptr, "_EEE"},
    {1824, 1824, nullptr, nullptr, "_EEE"},
    {2001, 2001, nullptr, nullptr, "_EEE"},
    {2002, 2002, nullptr, nullptr, "_EEE"},
    {32775, 32775, "Show &toolbar\tqstb", nullptr, "EEEE"},
    {32808, 32808, "Start playback\tSpace", nullptr, "_EEE"},
    {32809, 32809, "Start or end &recording\tCtrl + Space", "Ctrl+Space", "____"},
    {32820, 32820, "&User's Guide (documentation)", nullptr, "EEEE"},
    {32830, 32830, "Hear &metronome\tCtrl + M", "Ctrl+M", "____"},
    {32832, 32832, nullptr, nullptr, "EEE_"},
    {32833, 32833, nullptr, nullptr, "_EEE"},
    {32962, 32962, nullptr, nullptr, "____"},
    {33004, 33004, "&MIDI device configuration (setup)...\tqdc", nullptr, "____"},
    {33064, 33064, nullptr, nullptr, "____"},
    {33065, 33065, "&Technical support", nullptr, "EEEE"},
    {33867, 33867, "&Visit our web site", nullptr, "EEEE"},
    {33869, 33869, "&Turn off stuck notes\tCtrl + Shift + S", "Ctrl+Shift+S", "____"},
    {33872, 33872, "&Increase tempo\tt + Up Arrow", nullptr, "_EEE"},
    {33873, 33873, "&Decrease tempo\tt + Down Arrow", nullptr, "_EEE"},
    {33874, 33874, "Reset &tempo\tt + Enter", nullptr, "_EEE"},
    {33885, 33885, "&Quick MIDI device setup...\tqqds", nullptr, "____"},
    {33886, 33886, "M&etronome setup...", nullptr, "____"},
    {33890, 33890, "&Increase Volume\tv + Up Arrow", nullptr, "_EEE"},
    {33892, 33892, "&Decrease Volume\tv + Down Arrow", nullptr, "_EEE"},
    {33893, 33893, "Reset &Volume\tv + Enter", nullptr, "_EEE"},
    {33900, 33900, "&Edit bookmarks...", nullptr, "EEEE"},
    {33901, 33901, "&Survey", nullptr, "EEEE"},
    {34001, 34001, "Tile &horizontally", nullptr, "_EEE"},
    {34002, 34002, "Tile &vertically", nullptr, "_EEE"},
    {34750, 34750, "&Last page\tCtrl + End", "Ctrl+End", "_EEE"},
    {35016, 35016, "Show &next song or window\tCtrl + F6", nullptr, "_EEE"},
    {35100, 35100, "(No transactions ready to be undone)", "Ctrl+Z", "____"},
    {35101, 35111, nullptr, nullptr, "____"},
    {35200, 35200, nullptr, "Ctrl+Y", "____"},
    {35201, 35211, nullptr, nullptr, "____"},
    {35330, 35330, "Set playback p&osition\tp + Left Click", nullptr, "_EEE"},
    {36065, 36065, nullptr, nullptr, "____"},
    {40016, 40016, nullptr, "Ctrl+F6", "_EEE"},
    {41002, 41002, "New from &clipboard", nullptr, "____"},
    {41008, 41008, nullptr, nullptr, "_EEE"},
    {41009, 41009, nullptr, nullptr, "____"},
    {41010, 41010, nullptr, nullptr, "____"},
    {41032, 41032, nullptr, nullptr, "____"},
    {41036, 41036, nullptr, nullptr, "____"},
    {42007, 42007, "Select play-along sound...", nullptr, "____"},
    {42018, 42018, "&Ignore repeats and endings", nullptr, "EEE_"},
    {42024, 42024, "&Maximize", nullptr, "_EEE"},
    {42025, 42025, "&Associate Quillora with .MID and .VQS files...", nullptr, "EEEE"},
    {42032, 42032, "C&lear Undo History", nullptr, "____"},
    {42277, 42277, "Show &status bar\tqssb", nullptr, "EEEE"},
    {42371, 42371, "Show or hide ruler\tqsru, or qhru", nullptr, "____"},
    {42397, 42397, "Playback &highlighting options...", nullptr, "____"},
    {42398, 42398, nullptr, "Ctrl+Return Ctrl+Num+Enter", "EEEE"},
    {42403, 42403, "Start playback at current selection\tShift + Space", nullptr, "_EEE"},
    {42407, 42407, "&Edit note duration adjustment table", nullptr, "____"},
    {42700, 42700, "Enable pitch-to-command\tqpc", nullptr, "EEE_"},
    {42701, 42701, "Set up pitch-to-command...", nullptr, "____"},
    {42702, 42702, "&Quick Start Tutorial", nullptr, "EEEE"},
    {42710, 42710, nullptr, nullptr, "____"},
    {42750, 42750, "&First page\tCtrl + Home", "Ctrl+Home", "_EEE"},
    {42751, 42751, nullptr, nullptr, "_EEE"},
    {42754, 42754, "&Toggle Add/Select Mode\tEnter, Esc, or Right-Click", nullptr, "EEEE"},
    {42825, 42825, "&Keyboard Shortcuts", nullptr, "EEEE"},
    {42827, 42827, "Find &MIDI Files", nullptr, "EEEE"},
    {42828, 42828, "Enable dragging of note pitches", nullptr, "EEEE"},
    {42841, 42841, nullptr, nullptr, "EEEE"},
    {42849, 42849, "&Recover auto-saved file...\tqrec", nullptr, "EEEE"},
    {42850, 42850, "Set auto-save frequency...\tqafr", nullptr, "EEEE"},
    {42968, 42968, "&Transcription Options\tqto", nullptr, "____"},
    {43001, 43001, "Show Karaoke line breaks\tqsk", nullptr, "EEE_"},
    {43716, 43716, nullptr, nullptr, "EEEE"},
    {43717, 43717, nullptr, "Ctrl+Shift+F3 Ctrl+F7", "EEEE"},
    {43854, 43854, "Use Quillora's built-in Internet browser...", nullptr, "EEEE"},
    {43868, 43868, "Check for latest software &update", nullptr, "EEEE"},
    {57600, 57600, "&New...\tCtrl + N", "Ctrl+N", "EEEE"},
    {57601, 57601, "&Open...\tCtrl + O", "Ctrl+O", "EEEE"},
    {57604, 57604, "Save &As...", nullptr, "_EEE"},
    {57606, 57606, "P&rint setup...\tqps", nullptr, "____"},
    {57664, 57664, "&About Quillora", nullptr, "EEEE"},
};

std::string MenuText(CMainFrame& frame, UINT nID) {
    for (UINT nMenu : {IDR_SCORE_MENU, IDR_MAINFRAME}) {
        const std::vector<QMenu*>* menus = frame.GetMenusForId(nMenu);
        if (menus == nullptr)
            continue;
        for (QMenu* menu : *menus) {
            // The items are brought up to date as the menu opens.
            menu->popup(QPoint(0, 0));
            menu->hide();
            for (QAction* action : menu->actions())
                if (CCommandRouter::CommandIdOf(action) == nID)
                    return action->text().toStdString();
        }
    }
    return std::string();
}

std::string Keys(CMainFrame& frame, UINT nID) {
    std::string keys;
    for (const CAccelerator& entry : frame.GetAccelerators().GetTable())
        if (entry.nID == nID)
            keys += (keys.empty() ? "" : " ") + entry.key.toString().toStdString();
    return keys;
}

char State(CMainFrame& frame, UINT nID) {
    CCmdUI ui(nID);
    frame.GetRouter().Update(ui);
    return !ui.m_enabled || *ui.m_enabled ? 'E' : '_';
}

TEST(FrameCommandsTest, EachCommandHasItsItemItsKeysAndItsStateInEachSituation) {
    AppTestEnv& env = AppTestEnv::Get();
    CMainFrame& frame = env.Frame();
    std::map<UINT, std::string> states;
    auto take = [&] {
        for (const CommandRow& row : kCommands)
            for (UINT nID = row.nFirst; nID <= row.nLast; ++nID)
                states[nID] += State(frame, nID);
    };
    env.CloseAll();
    take();
    env.App().OnFileNew();
    std::map<UINT, std::pair<std::string, std::string>> items;
    for (const CommandRow& row : kCommands)
        for (UINT nID = row.nFirst; nID <= row.nLast; ++nID)
            items[nID] = {MenuText(frame, nID), Keys(frame, nID)};
    take();
    env.CloseAll();
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile(
                  "Commands.mid", std::string(std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()))),
              nullptr);
    take();
    auto* view = dynamic_cast<CQLView*>(frame.GetActiveScoreView());
    ASSERT_NE(view, nullptr);
    view->StartPlayback(0, QV::kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
    ASSERT_TRUE(QV::GetMidiSystem()->GetRecordPlayback()->IsPlaying());
    take();

    for (const CommandRow& row : kCommands) {
        for (UINT nID = row.nFirst; nID <= row.nLast; ++nID) {
            SCOPED_TRACE(nID);
            EXPECT_EQ(items[nID].first, row.pszMenu == nullptr ? "" : row.pszMenu);
            EXPECT_EQ(items[nID].second, row.pszKeys == nullptr ? "" : row.pszKeys);
            EXPECT_EQ(states[nID], row.pszStates);
            // The status panes are filled by the frame or by the active view.
            const bool bPane = nID == ID_INDICATOR_PAGE || nID == ID_INDICATOR_STAFF ||
                               nID == ID_INDICATOR_POSITION;
            if (states[nID].find('E') != std::string::npos && !bPane) {
                EXPECT_TRUE(frame.GetRouter().HasHandler(nID)) << "enabled with no handler";
            }
        }
    }
    view->StopPlayback(TRUE);
    env.CloseAll();
}

// "Enable dragging of note pitches" flips the stored setting that the note tool reads, and
// its item is checked while it is on.
TEST(FrameCommandsTest, TheNotePitchDragSwitchFlipsItsSetting) {
    AppTestEnv& env = AppTestEnv::Get();
    CMainFrame& frame = env.Frame();
    CTunewrightApp& app = env.App();
    const int nBefore = app.m_bDragNotePitches;
    for (int nStep = 1; nStep <= 2; ++nStep) {
        frame.GetRouter().Execute(ID_TOGGLE_DRAG_NOTE_PITCHES);
        const int nOn = nStep % 2 == 1 ? !nBefore : nBefore;
        EXPECT_EQ(nOn, app.m_bDragNotePitches != 0 ? 1 : 0);
        EXPECT_EQ(nOn, app.ReadSetting("SetupOptions", "DragNotePitches") != 0 ? 1 : 0);
        CCmdUI ui(ID_TOGGLE_DRAG_NOTE_PITCHES);
        frame.GetRouter().Update(ui);
        EXPECT_EQ(nOn, ui.m_check.value_or(-1));
    }
}

// The keys of the accelerator table each send one command, and every key the Parts give is
// bound: 28 keys, and the numeric pad's Enter beside the main one.
TEST(FrameCommandsTest, TheAcceleratorTableBindsEachKeyOnce) {
    const std::vector<CAccelerator>& table = MainFrameAccelerators();
    std::map<std::string, UINT> seen;
    for (const CAccelerator& entry : table) {
        const std::string key = entry.key.toString().toStdString();
        EXPECT_TRUE(seen.emplace(key, entry.nID).second) << key << " bound twice";
    }
    EXPECT_EQ(seen.size(), table.size());
    EXPECT_EQ(seen["Ctrl+Z"], ID_EDIT_UNDO_FIRST);
    EXPECT_EQ(seen["Ctrl+Y"], ID_EDIT_REDO_FIRST);
    EXPECT_EQ(seen["Shift+Del"], ID_EDIT_CUT);
    EXPECT_EQ(seen["Ctrl+X"], ID_EDIT_CUT);
    EXPECT_EQ(seen["Ctrl+F7"], ID_ERROR_REPORTS_TOGGLE);
    // The next song's window.
    EXPECT_EQ(seen["Ctrl+F6"], ID_WINDOW_NEXT);
    EXPECT_EQ(seen["Ctrl+Shift+F3"], ID_ERROR_REPORTS_TOGGLE);
}

} // namespace
