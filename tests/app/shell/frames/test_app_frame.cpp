// The main frame's skeleton: new and opened documents, the hand-over message, dropped
// files, the repagination message, the window placement and the child frame's close.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/ChildFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"
#include "app/shell/frames/EditCommands.h"
#include "app/view/RangeSelection.h"
#include "SongBytes.h"
#include "app/view/NavigationDlgs.h"
#include "engine/song/runtime/Engine.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/Document.h"
#include "platform/ui/View.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QMdiArea>
#include <QMimeData>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

// A MIDI file of one track: nMeasures measures of four quarter notes in 4/4.
std::string LongMidiFile(int nMeasures) {
    // A quarter note takes nine bytes: four for the note on (delta, status, pitch, velocity) and
    // five for the note off, whose delta needs two bytes. In the delta 0x83 0x60 the first byte
    // gives 3 * 128 and the second 96, together 480. Pitches run from 60 to 71 and start again, so
    // they stay below 128 as MIDI data bytes must.
    std::string events;
    for (int i = 0; i < nMeasures * 4; ++i) {
        const char pitch = static_cast<char>(60 + i % 12);
        // Delta 0, note on; delta 480 (0x83 0x60), note off.
        events += std::string("\0\x90", 2) + pitch + '\x50';
        events += std::string("\x83\x60\x80", 3) + pitch + '\x40';
    }
    // The end-of-track event, which the file standard requires as a track's last. It goes in
    // before the size is taken because the track length counts it. The explicit lengths on these
    // literals keep their zero bytes, at which a plain C string would end.
    events += std::string("\0\xFF\x2F\0", 4);
    // Header chunk, then the track's tag: length 6, format 0, one track, 480 ticks a quarter
    // (0x01E0). That division is what makes a delta of 480 one beat. No time signature is written,
    // so the standard's default of 4/4 gives four notes a measure.
    std::string bytes("MThd\0\0\0\6\0\0\0\1\x01\xE0MTrk", 18);
    // The track length is written high byte first, as MIDI files need. For 300 measures it is 1200
    // * 9 + 4 = 10804, or 0x2A34, written as 00 00 2A 34.
    const size_t n = events.size();
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += static_cast<char>((n >> shift) & 0xFF);
    return bytes + events;
}

// The titles follow the order of GetChildFrames, so an index here matches the same index there. A
// child must have an active document, as its title is read without a check.
std::vector<std::string> Titles(CMainFrame& frame) {
    std::vector<std::string> titles;
    for (CMDIChildWnd* child : frame.GetChildFrames())
        titles.push_back(child->GetActiveDocument()->GetTitle());
    return titles;
}

} // namespace

// Reads the count the environment keeps from the program's start instead of counting the open
// documents now, so songs that other tests open do not enter into it.
TEST(MainFrameTest, AStartWithoutAFileMakesNoSongAndShowsTheFramesMenu) {
    AppTestEnv& env = AppTestEnv::Get();
    EXPECT_EQ(env.m_nDocumentsAfterStart, 0);
    EXPECT_EQ(env.App().GetRecentFileList()->GetSize(), 9);
    EXPECT_EQ(env.App().m_pMainWnd, &env.Frame());
}

// Collects texts from the window title, the message boxes, the engine and both file filters, then
// searches them for other names. The title is brought up to date after CloseAll, so it must be the
// program's name with no song's title in it.
TEST(MainFrameTest, EverythingTheUserReadsNamesTheProgramQuillora) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.Frame().OnUpdateFrameTitle();
    std::string filter;
    env.App().BuildOpenFileFilter(filter);
    const std::string texts[] = {
        env.Frame().windowTitle().toStdString(),
        env.App().m_strAppName, // message boxes' caption
        EngineGetApplicationName(),
        filter,
        CTunewrightApp::SaveFileFilter(),
    };
    for (const std::string& text : texts) {
        // The search is case-sensitive, hence both spellings of the file name. "Note (" with its
        // bracket catches a filter entry that goes straight from the name to its patterns.
        for (const char* other : {"Tunewright", "Brevix", "Note file", "Note File", "Note ("})
            EXPECT_EQ(text.find(other), std::string::npos) << text;
    }
    EXPECT_EQ(texts[0], "Quillora");
    EXPECT_NE(CTunewrightApp::SaveFileFilter().find("Quillora File (*.vqs)"), std::string::npos);
}

// Asks the frame for the state of commands through the same update message that menus use, with a
// score open so that a missing document is not what disables them.
TEST(MainFrameTest, CommandsWhoseDialogsAreStillToComeAreDisabled) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    QCoreApplication::processEvents();
    // An update handler may leave m_enabled unset, which counts as enabled. The test for an empty
    // optional comes first because reading its value would be undefined.
    auto enabled = [&](UINT nID) {
        CCmdUI ui(nID);
        env.Frame().OnCmdMsg(nID, CmdCode::UpdateUI, &ui);
        return !ui.m_enabled || *ui.m_enabled != FALSE;
    };
    for (UINT nID : {ID_VIEW_GO_TO_PAGE, ID_VIEW_GO_TO_MEASURE, ID_VIEW_GO_TO_REHEARSAL_MARK,
                     ID_RULER_SPACING_SPECIFY, ID_VIEW_RULER})
        EXPECT_FALSE(enabled(nID)) << nID;
    // A dialog's answer given (a script or a test) makes its command work.
    CGoToPageRequest::s_hook = [] { return CNumberDlgAnswer{IDOK, 1}; };
    EXPECT_TRUE(enabled(ID_VIEW_GO_TO_PAGE));
    // The hook is static and outlives this test. Left in place, it would keep the command enabled
    // and answer its dialog for whichever test runs next.
    CGoToPageRequest::s_hook = nullptr;
    // Commands that work stay enabled.
    EXPECT_TRUE(enabled(ID_VIEW_ZOOM_IN));
    env.CloseAll();
}

// Follows one flag through two new songs: the first creation maximises its window and clears the
// flag, the second finds it cleared. The menu goes with the windows, the score menu while a song
// is open and the frame's own once the last has closed.
TEST(MainFrameTest, FileNewMakesSongsAndMaximisesOnlyTheFirst) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    auto* manager = static_cast<CQLDocManager*>(env.App().GetDocManager());
    // Set here because an earlier test may have used the flag up by making a song.
    manager->m_bMaximizeNextNew = TRUE;
    CCommandRouter& router = env.Frame().GetRouter();
    EXPECT_TRUE(router.Execute(ID_FILE_NEW));
    ASSERT_EQ(env.Frame().GetChildFrames().size(), 1u);
    EXPECT_TRUE(env.Frame().GetChildFrames()[0]->isMaximized());
    EXPECT_FALSE(manager->m_bMaximizeNextNew);
    // The second is not maximised by the manager (the area shows a child that becomes
    // active as the active one was shown).
    EXPECT_TRUE(router.Execute(ID_FILE_NEW));
    std::vector<CMDIChildWnd*> children = env.Frame().GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_FALSE(manager->m_bMaximizeNextNew);
    std::vector<std::string> titles = Titles(env.Frame());
    ASSERT_EQ(titles.size(), 2u);
    // The number after "Song" is left out of the comparison, so the result does not hang on how
    // many songs were made before; the two titles just have to differ.
    EXPECT_EQ(titles[0].substr(0, 4), "Song");
    EXPECT_NE(titles[0], titles[1]);
    // Every new document is a score: the score template's.
    EXPECT_EQ(children[1]->GetActiveDocument()->GetDocTemplate(), env.App().GetScoreTemplate());
    EXPECT_EQ(env.Frame().GetShownMenuId(), IDR_SCORE_MENU);
    env.CloseAll();
    EXPECT_EQ(env.Frame().GetShownMenuId(), IDR_MAINFRAME);
    EXPECT_EQ(env.Frame().GetActiveScoreView(), nullptr);
}

// Opens files by the three ways that start outside the File menu's dialog: the message from
// another instance, a drop on the frame, and the recent-file list. The steps build on one another,
// as the window counts include what the earlier steps left open.
TEST(MainFrameTest, AFileHandedOverOrDroppedOpensOnceAndTheFirstDroppedOnly) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::string a = env.WriteFile("handed.mid", AppTestEnv::TinyMidiFile());
    std::string b = env.WriteFile("second.kar", AppTestEnv::TinyMidiFile());
    CMainFrame& frame = env.Frame();
    // The name travels by reference: AddHandOverName keeps it and returns the number that goes
    // into the message, and the frame's handler takes the name back with that number.
    EXPECT_EQ(frame.SendMessage(WM_OPEN_FILE_FROM_INSTANCE, 0, AddHandOverName(a)), 0);
    ASSERT_EQ(Titles(frame), std::vector<std::string>{"handed"});
    EXPECT_EQ(TakeHandOverName(1), ""); // the name was taken back
    // The same file again: the open document comes forward, no second window.
    frame.SendMessage(WM_OPEN_FILE_FROM_INSTANCE, 0, AddHandOverName(a));
    EXPECT_EQ(frame.GetChildFrames().size(), 1u);
    // An empty name only brings the window forward.
    frame.SendMessage(WM_OPEN_FILE_FROM_INSTANCE, 0, AddHandOverName(""));
    EXPECT_EQ(frame.GetChildFrames().size(), 1u);

    // A path longer than the old name buffer arrives whole.
    std::string longDir = env.Base() + "/files/" + std::string(200, 'a') + "/" +
                          std::string(200, 'b') + "/" + std::string(200, 'c');
    // A folder name of 200 characters is within the usual limit of 255 for one name, while the
    // three together make a path of more than 600.
    std::filesystem::create_directories(longDir);
    std::string longPath = longDir + "/long.mid";
    std::ofstream(longPath, std::ios::binary) << AppTestEnv::TinyMidiFile();
    frame.SendMessage(WM_OPEN_FILE_FROM_INSTANCE, 0, AddHandOverName(longPath));
    ASSERT_NE(frame.GetActiveDocument(), nullptr);
    // A document opened from a MIDI file carries a path in the program's own format: same folder
    // and name, with the extension exchanged.
    EXPECT_EQ(frame.GetActiveDocument()->GetPathName(), longDir + "/long.vqs");
    // Closed again so that "handed" is the one window left and the counts after the drop start
    // from 1.
    frame.GetActiveDocument()->OnCloseDocument();

    // File a is already open, so the count of 2 alone would not show whether it was handled. The
    // active title does: had a been opened after b, its window would have come forward and the
    // title would be "handed".
    frame.OnDropFiles({b, a});
    EXPECT_EQ(frame.GetChildFrames().size(), 2u);
    EXPECT_EQ(frame.GetActiveDocument()->GetTitle(), "second");
    // An empty name in first place and an empty list must both be accepted without a new window.
    frame.OnDropFiles({"", b});
    frame.OnDropFiles({});
    EXPECT_EQ(frame.GetChildFrames().size(), 2u);
    // A MIDI document shows the score documents' menu.
    EXPECT_EQ(frame.GetShownMenuId(), IDR_SCORE_MENU);

    // The recent-file list has both, newest first; a file that fails to open leaves it.
    CRecentFileList* list = env.App().GetRecentFileList();
    ASSERT_NE(list, nullptr);
    // The list keeps the path the user opened, with its MIDI extension, not the path the document
    // took on.
    EXPECT_EQ((*list)[0], b);
    // This file was never written. Adding it puts it at the head of the list, so the first
    // recent-file command tries it and fails; b is then first again, and the one message names the
    // missing file.
    env.App().AddToRecentFileList(env.Base() + "/files/gone.mid");
    env.m_messages.clear();
    EXPECT_TRUE(frame.GetRouter().Execute(ID_FILE_MRU_FILE1));
    EXPECT_EQ((*list)[0], b);
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_NE(env.m_messages[0].find("gone.mid"), std::string::npos);
    env.CloseAll();
}

// Sends the frame the messages that report on repagination and playback, first with no score open
// and then with one, and reads the result from the status bar.
TEST(MainFrameTest, RepaginationMessages) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CMainFrame& frame = env.Frame();
    // Without a score view nothing happens and the skip flag stays for the next one.
    frame.SkipNextRepaginationRedraw();
    EXPECT_EQ(frame.SendMessage(WM_REPAGINATION_DONE), 0);
    env.App().OnFileNew();
    CView* view = frame.GetActiveScoreView();
    ASSERT_NE(view, nullptr);
    frame.SendMessage(WM_REPAGINATION_DONE); // takes the skip flag: no redraw asked
    frame.SendMessage(WM_REPAGINATION_ERROR);
    EXPECT_EQ(frame.GetStatusBar()->GetMessageText(), "Error repaginating score.");
    frame.SendMessage(WM_NO_FREE_MIDI_CHANNEL);
    EXPECT_EQ(frame.GetStatusBar()->GetMessageText(),
              "No MIDI channels are available for an auto-channel track.");
    // Posted from another thread's point of view: through the handle.
    EXPECT_TRUE(PostMessage(frame.GetSafeHwnd(), WM_REPAGINATION_ERROR, 0, 0));
    // The posted message is still in the queue here. Overwriting the text now means that the error
    // text found after processEvents comes from the posted message and not from the one sent
    // earlier.
    frame.GetStatusBar()->SetStatusText("x");
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.GetStatusBar()->GetMessageText(), "Error repaginating score.");
    // Replaces the error text, which the status bar would otherwise still show in later tests.
    frame.GetStatusBar()->SetDefaultText("Ready");
    env.CloseAll();
}

// Checks when a step given to RunOnceNothingIsOwed runs: at once if no score has engraving left,
// otherwise a single time after the rest is done or its window is closed. The counter nRuns tells
// "not yet", "once" and "again" apart.
TEST(MainFrameTest, AStepOnceNothingIsOwedWaitsForTheRestOfALongSong) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CMainFrame& frame = env.Frame();
    int nRuns = 0;
    frame.RunOnceNothingIsOwed([&] { ++nRuns; });
    EXPECT_EQ(nRuns, 1);

    // The worker waits for the view's first paint before it engraves the rest: the rest
    // is owed until the window's events run.
    const QV::COwedEngravingSizes sizes = QV::GetOwedEngravingSizes();
    // The sizes are global settings, so the long wait goes into a copy and the kept originals go
    // back after the file is opened. They go back before the first ASSERT, which would leave the
    // test at once and take the long wait into the tests after it.
    QV::COwedEngravingSizes waiting = sizes;
    waiting.nFirstPaintWaitMs = 60000;
    // 300 measures give 1200 notes, long enough for the opening to leave a part for later. The
    // ASSERT on AnyScoreOwesEngraving confirms this, as without it the step would run at once and
    // the rest would prove nothing.
    const std::string path = env.WriteFile("long.mid", LongMidiFile(300));
    for (const bool bClose : {false, true}) {
        SCOPED_TRACE(bClose ? "the window closed" : "the worker done");
        QV::SetOwedEngravingSizes(waiting);
        CDocument* pDoc = env.App().OpenDocumentFile(path);
        QV::SetOwedEngravingSizes(sizes);
        ASSERT_NE(pDoc, nullptr);
        ASSERT_TRUE(QV::AnyScoreOwesEngraving());
        nRuns = 0;
        frame.RunOnceNothingIsOwed([&] { ++nRuns; });
        EXPECT_EQ(nRuns, 0);
        // A worker's message while the rest is owed runs nothing.
        frame.SendMessage(WM_REPAGINATION_DONE);
        EXPECT_EQ(nRuns, 0);
        if (bClose) {
            EXPECT_TRUE(frame.GetRouter().Execute(ID_WINDOW_CLOSE));
            // Carries out pending deletions now, so that the closed window's objects are gone
            // before the wait begins, as they would be once control returned to the program's
            // event loop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Handles events until the step has run, with 60 seconds as a bound against a hang. The
        // steady clock is used because a change of the system time cannot shorten or lengthen the
        // wait. With the window open, these passes also deliver the paint the worker waits for.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (nRuns == 0 && std::chrono::steady_clock::now() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(nRuns, 1);
        EXPECT_FALSE(QV::AnyScoreOwesEngraving());
        // One more message after the step ran: the count stays at 1, so the frame must let go of a
        // step once it has run it.
        frame.SendMessage(WM_REPAGINATION_DONE);
        EXPECT_EQ(nRuns, 1);
        env.CloseAll();
    }
}

// Takes the placement text apart and puts it together again, then sends it through the settings
// and the real window. A text with nine numbers, an empty one and one without numbers must be
// refused.
TEST(MainFrameTest, WindowPlacementTextNeedsExactlyTenNumbers) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"0,1,-1,-1,-1,-1,10,20,810,620", true},
        {"2,3,-1,-1,-1,-1,0,0,100,100", true},
        {"0,1,-1,-1,-1,-1,10,20,810", false},
        {"", false},
        {"a,b,c", false},
    };
    for (const Case& c : cases) {
        CWindowPlacementText p;
        EXPECT_EQ(p.Parse(c.text) != FALSE, c.ok) << c.text;
        if (c.ok) {
            // Writing out what was read must give the same text, which shows that no number was
            // lost or changed its place.
            EXPECT_EQ(p.Format(), c.text);
        }
    }
    // Saved and restored through the settings.
    AppTestEnv& env = AppTestEnv::Get();
    CMainFrame& frame = env.Frame();
    // The last four numbers are left, top, right and bottom: 630 - 30 = 600 wide and 540 - 40 =
    // 500 high. After the round trip the differences alone are compared, so a window that was
    // moved but kept its size still passes.
    env.App().WriteProfileString("WindowAndToolBarPositions", "TestPos",
                                 "0,1,-1,-1,-1,-1,30,40,630,540");
    EXPECT_TRUE(frame.RestoreWindowPlacement("TestPos"));
    frame.SaveWindowPlacement("TestPos2");
    CWindowPlacementText saved;
    ASSERT_TRUE(
        saved.Parse(env.App().GetProfileString("WindowAndToolBarPositions", "TestPos2", "")));
    EXPECT_EQ(saved.right - saved.left, 600);
    EXPECT_EQ(saved.bottom - saved.top, 500);
    // Three numbers instead of ten: the restore must report failure when the stored text cannot be
    // read.
    env.App().WriteProfileString("WindowAndToolBarPositions", "TestPos", "1,2,3");
    EXPECT_FALSE(frame.RestoreWindowPlacement("TestPos"));
}

// Closing a score window writes the dock positions of its bars to the settings. The rule for the
// stored id is tested first by itself, then through a real close.
TEST(MainFrameTest, ClosingAScoreWindowStoresTheDockBarsAndEndsTheScoreControls) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    // The first argument is the id found for the bar, the second the fallback. Here 0 and 59423
    // give the fallback, while 59422 is stored as it is.
    EXPECT_EQ(CChildFrame::DockBarIdToStore(0, 59419), 59419);
    EXPECT_EQ(CChildFrame::DockBarIdToStore(59422, 59421), 59422);
    EXPECT_EQ(CChildFrame::DockBarIdToStore(59423, 59421), 59421);
    // A value that differs from the fallback expected at the end. Reading 59421 afterwards proves
    // that the close wrote the setting and did not just leave it.
    env.App().WriteSetting("ControlBarDockPosition", "MainPalette", 59420);
    env.App().OnFileNew();
    ASSERT_EQ(env.Frame().GetChildFrames().size(), 1u);
    // The window's close command: at once.
    EXPECT_TRUE(env.Frame().GetRouter().Execute(ID_WINDOW_CLOSE));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(env.Frame().GetChildFrames().empty());
    // Closing the one window of a document must close the document too, or it would stay open with
    // nothing to show it.
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), 0);
    // No bars are docked yet: both fall back.
    EXPECT_EQ(env.App().ReadSetting("ControlBarDockPosition", "MainToolBar"), 59419);
    EXPECT_EQ(env.App().ReadSetting("ControlBarDockPosition", "MainPalette"), 59421);
}

// The extension counts in any case, but a name that is nothing else, ".mid", is not a MIDI file.
// Both slashes end a folder. In "/dir.v2/noext" the start name is what remains after cutting at
// the last dot, "/dir", and then dropping what precedes the name: "dir".
TEST(FileDialogTest, MidiNamesAndTheStartName) {
    struct Case {
        const char* name;
        bool midi;
        const char* start;
    } cases[] = {
        {"/songs/Song.mid", true, "Song"},
        {"a.KAR", true, "a"},
        {".mid", false, ""},
        {"song.vqs", false, "song"},
        {"x.midi", false, "x"},
        {"C:\\dir\\Tune.Mid", true, "Tune"},
        {"/dir.v2/noext", false, "dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CQLDocManager::IsMidiFileName(c.name), c.midi) << c.name;
        EXPECT_EQ(CQLDocManager::InitialFileName(c.name), c.start) << c.name;
    }
    std::string filter;
    AppTestEnv::Get().App().BuildOpenFileFilter(filter);
    // The filter is a row of description and pattern pairs, each part ended by a zero character.
    // The zeros are appended as characters because a string literal would stop at them. The pair
    // added here is the fifth, and its "*.*" comes out as "*", since in Qt's filters "*.*" would
    // miss names without a dot.
    QStringList filters = CCustomFileDialog::NameFilters(filter + std::string("All Files (*.*)") +
                                                         '\0' + "*.*" + '\0');
    ASSERT_EQ(filters.size(), 5);
    EXPECT_EQ(filters[0].toStdString(), "Quillora and MIDI files (*.mid *.kar *.vqs)");
    EXPECT_EQ(filters[4].toStdString(), "All Files (*)");
}

// Checks the order in which a dialog looks for its first folder. The document's own folder wins
// for saving, provided it exists; otherwise the last folder used is taken, and an empty result
// leaves the choice to the caller.
TEST(FileDialogStartTest, SaveAsStartsInTheDocumentsFolderElseTheLastFolderUsed) {
    AppTestEnv& env = AppTestEnv::Get();
    const std::string files = env.Base() + "/files";
    const std::string other = env.Base() + "/config";
    // The last folder is shared by the dialogs of the whole program, so it is kept and put back at
    // the end. The loop uses EXPECT, which goes on after a failure, so the restoring line is still
    // reached.
    const std::string saved = CQLDocManager::s_lastFolder;
    CQLDocManager::s_lastFolder.clear();
    struct Case {
        std::string name;
        BOOL open;
        std::string last;
        std::string start;
    } cases[] = {
        {files + "/Song.vqs", FALSE, "", files},       // the document's own folder
        {files + "/Song.vqs", FALSE, other, files},    // before the last folder used
        {"Song1", FALSE, other, other},                // a new song: the last folder used
        {"Song1", FALSE, "", ""},                      // the first dialog: the songs folder
        {files + "/gone/Song.vqs", FALSE, other, other}, // a folder that is not there
        {files + "/Song.vqs", TRUE, other, other},     // an open dialog: the last folder
    };
    for (const Case& c : cases) {
        CQLDocManager::s_lastFolder = c.last;
        EXPECT_EQ(CQLDocManager::StartFolder(c.name, c.open), c.start) << c.name;
    }
    CQLDocManager::s_lastFolder = saved;
}

// Parses argument lists set directly in the application and looks at both results: the engine's
// and application's switches, and the file name left in the command line info.
TEST(CommandLineTest, TheTwoSwitchesInAnyCaseAfterEitherSwitchCharacter) {
    CTunewrightApp& app = AppTestEnv::Get().App();
    std::vector<std::string> saved = app.m_args;
    struct Case {
        std::vector<std::string> args;
        bool trace;
        bool report;
        const char* file;
    } cases[] = {
        {{"-TRACE"}, true, false, ""},
        {{"/ReportErrors", "song.mid"}, false, true, "song.mid"},
        {{"-trace", "-reporterrors"}, true, true, ""},
        {{"/tmp/trace"}, false, false, "/tmp/trace"}, // a path, not a switch
    };
    // The switches are turned off before each case. A switch turned on by an earlier case would
    // otherwise still be on in one that expects it off.
    for (const Case& c : cases) {
        app.m_bTrace = FALSE;
        EngineSetTraceToFile(false);
        EngineSetReportErrors(false);
        app.m_args = c.args;
        CQuilloraCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(app.m_bTrace != FALSE, c.trace) << testing::PrintToString(c.args);
        EXPECT_EQ(EngineGetTraceToFile(), c.trace) << testing::PrintToString(c.args);
        EXPECT_EQ(EngineGetReportErrors(), c.report) << testing::PrintToString(c.args);
        EXPECT_EQ(info.m_strFileName, c.file) << testing::PrintToString(c.args);
    }
    EngineSetTraceToFile(false);
    EngineSetReportErrors(false);
    app.m_bTrace = FALSE;
    app.m_args = saved;
}

// Two files take part: the report itself and an empty marker beside it with ".unseen" added. A
// report without the marker gives no message; with it the first call tells the user and the second
// is silent.
TEST(StartTest, TellsOnceWhereTheLastCrashReportIs) {
    AppTestEnv& env = AppTestEnv::Get();
    const std::string folder = env.Base() + "/state/Quillora";
    const std::string report = folder + "/Quillix.dmp";
    // Without backups in the Recover folder (another test's auto-save may have left some),
    // the message names the report alone.
    ASSERT_EQ(std::system(("rm -rf '" + folder + "/Recover'").c_str()), 0);
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(report) << "Quillora crash report\n";
    env.m_messages.clear();
    env.App().TellOfLastCrash(); // a report already told of
    EXPECT_TRUE(env.m_messages.empty());

    // Opening the stream for writing is enough to create the empty marker, and the temporary
    // closes it at the end of the statement.
    std::ofstream(report + ".unseen").flush(); // what a crash leaves
    env.App().TellOfLastCrash();
    env.App().TellOfLastCrash();
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_EQ(env.m_messages[0], "Quillora ended unexpectedly the last time it ran. A crash "
                                 "report was written to " +
                                     report + ".");
    // Removes the report with its folder so that later tests do not start from the state after a
    // crash.
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
}

// The command is gray with an empty clipboard, yet Execute still reaches its handler, so the
// handler has to check the clipboard itself. The clipboard must be empty on entry; the test that
// copies staves clears it at its end for this reason.
TEST(MainFrameTest, NewFromAnEmptyClipboardSaysSoAndMakesNoSong) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.m_messages.clear();
    CCmdUI ui(ID_FILE_NEW_FROM_CLIPBOARD);
    env.Frame().GetRouter().Update(ui);
    ASSERT_TRUE(ui.m_enabled.has_value());
    EXPECT_FALSE(*ui.m_enabled);
    EXPECT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW_FROM_CLIPBOARD));
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_EQ(
        env.m_messages[0],
        "The clipboard is empty. Therefore, a new file cannot be created from the clipboard.");
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), 0);
}

// The File menu's item, as the user finds it in the menu bar of the active window.
QAction* FileMenuItem(CMainFrame& frame, UINT nID) {
    // Opens the menu before searching it, because items are added and grayed when it opens; the
    // state read afterwards is then the one a user would see. popup returns at once, so the test
    // keeps control. The result is null if no item has the id, and the action stays the menu's
    // property.
    for (QAction* top : frame.menuBar()->actions()) {
        if (top->menu() == nullptr || top->text() != QStringLiteral("&File"))
            continue;
        top->menu()->popup(QPoint(10, 10));
        QCoreApplication::processEvents();
        top->menu()->hide();
        for (QAction* action : top->menu()->actions())
            if (CCommandRouter::CommandIdOf(action) == nID)
                return action;
    }
    return nullptr;
}

// The notes of a track: (time, pitch).
std::vector<std::pair<int, int>> NotesOf(QV::CTrack* pTrack) {
    // Walks the linked list of events from the first to the last. The check for a note on has to
    // precede the cast, as the stream may hold other kinds of events. Times are in ticks from the
    // start of the song.
    std::vector<std::pair<int, int>> notes;
    for (QV::CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            notes.emplace_back(p->GetTime(), static_cast<QV::CEventNoteOn*>(p)->GetPitch());
    return notes;
}

// Measures 2 and 3 of two staves copied with the Edit menu's Copy become a new song through
// File > New from clipboard: two staves holding the copied notes from its first measure, two
// measures long, with no undo step; the song copied from is left as it was.
TEST(MainFrameTest, NewFromClipboardMakesASongOfTheCopiedStaves) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    env.m_messages.clear();
    env.App().OnFileNew();
    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveScoreDoc());
    auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    QV::CSong* song = doc->GetSong();
    QV::CTrackList* tracks = song->GetTrackList();
    POSITION pos = nullptr;
    QV::CTrack* upper = song->GetFirstTrackPosition(pos, true);
    ASSERT_NE(upper, nullptr);
    upper->SetName(nullptr, "Flute");
    QV::CTrack* lower = tracks->AddTrack(nullptr, true, upper, false);
    lower->SetName(nullptr, "Cello");
    lower->GetMeasure(song->GetConductor()->GetMeasureCount() - 1, nullptr, true);
    song->SyncStaffArrangements(nullptr);
    // A quarter note on every beat of measures 1 to 4 (counted from 0).
    for (int nBeat = 4; nBeat < 20; ++nBeat) {
        // With 480 ticks a beat, beat 4 is tick 1920, the start of measure 1, and beat 19 is the
        // last of measure 4. The pitches repeat every four beats, so the measures look alike and
        // the two staves lie 24 semitones apart.
        upper->AddNote(nullptr, nBeat * 480, 72 + nBeat % 4, 100, nBeat * 480 + 480, 64);
        lower->AddNote(nullptr, nBeat * 480, 48 + nBeat % 4, 100, nBeat * 480 + 480, 64);
    }
    // The notes went straight into the tracks, outside any view command, so the score has to be
    // engraved anew before a selection and a copy work on it.
    view->ReengraveAll();
    // The end of the range is exclusive: from the start of measure 2 to the start of measure 4
    // covers beats 8 to 15, eight notes on each staff.
    view->GetRangeSelection().SetRange(upper, lower, QV::CLocation(2), QV::CLocation(4));
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_EDIT_COPY));
    ASSERT_FALSE(env.App().m_pClipboard->HasNoTracks());
    // Taken after the copy and compared at the end, so a change that making the new song caused in
    // the old one would show.
    const QV::test::Bytes source = QV::test::SongBytes(*song);

    QAction* item = FileMenuItem(env.Frame(), ID_FILE_NEW_FROM_CLIPBOARD);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text().toStdString(), "New from &clipboard");
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(env.m_messages.empty());
    ASSERT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), 2);
    auto* made = dynamic_cast<CQLDoc*>(env.Frame().GetActiveScoreDoc());
    ASSERT_NE(made, nullptr);
    // The new song must have become the active one. Without this check the tests below could be
    // reading the source song.
    ASSERT_NE(made, doc);
    QV::CSong* copy = made->GetSong();
    EXPECT_EQ(copy->GetConductor()->GetMeasureCount(), 2);
    std::vector<QV::CTrack*> staves;
    for (QV::CTrack* p = copy->GetFirstTrackPosition(pos, true); p != nullptr;
         p = copy->GetTrackList()->GetNextTrack(pos))
        staves.push_back(p);
    ASSERT_EQ(staves.size(), 2u);
    EXPECT_EQ(staves[0]->GetName(), "Flute");
    EXPECT_EQ(staves[1]->GetName(), "Cello");
    std::vector<std::pair<int, int>> upperNotes;
    std::vector<std::pair<int, int>> lowerNotes;
    // The copied beats 8 to 15 now start at 0. Since 8 is a multiple of 4 the pitch pattern does
    // not shift: the note of pitch 72 at tick 3840 is expected with the same pitch at tick 0.
    for (int nBeat = 0; nBeat < 8; ++nBeat) {
        upperNotes.emplace_back(nBeat * 480, 72 + nBeat % 4);
        lowerNotes.emplace_back(nBeat * 480, 48 + nBeat % 4);
    }
    EXPECT_EQ(NotesOf(staves[0]), upperNotes);
    EXPECT_EQ(NotesOf(staves[1]), lowerNotes);
    EXPECT_EQ(copy->GetViewRangeFirstMeasure(), 0);
    EXPECT_EQ(copy->GetViewRangeLastMeasure(), 1);
    EXPECT_EQ(made->GetUndoManager().GetTransactionCount(), 0);
    EXPECT_TRUE(QV::test::SameBytes(source, QV::test::SongBytes(*song)));
    // The new song is laid out and shows its staves.
    auto* madeView = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
    ASSERT_NE(madeView, nullptr);
    ASSERT_NE(madeView->GetScore(), nullptr);
    // The clipboard belongs to the application and outlasts the songs; the test of an empty
    // clipboard relies on finding nothing in it.
    env.App().m_pClipboard->Clear();
    env.CloseAll();
}

TEST(MainFrameTest, TheTwoTileCommandsAndTheNextWindow) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    auto* manager = static_cast<CQLDocManager*>(env.App().GetDocManager());
    // A maximised child fills the area, and the tests compare where the windows lie, so the new
    // songs must open unmaximised.
    manager->m_bMaximizeNextNew = FALSE;
    CMainFrame& frame = env.Frame();
    env.App().OnFileNew();
    env.App().OnFileNew();
    std::vector<CMDIChildWnd*> children = frame.GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    // "Tile horizontally" (34001) sends the vertical tiling: side by side.
    frame.GetRouter().Execute(ID_WINDOW_TILE_HORIZONTALLY);
    EXPECT_EQ(children[0]->y(), children[1]->y());
    EXPECT_LT(children[0]->x(), children[1]->x());
    frame.GetRouter().Execute(ID_WINDOW_TILE_VERTICALLY);
    EXPECT_EQ(children[0]->x(), children[1]->x());
    EXPECT_LT(children[0]->y(), children[1]->y());
    CMDIChildWnd* before = frame.MDIGetActive();
    frame.GetRouter().Execute(ID_WINDOW_NEXT);
    EXPECT_NE(frame.MDIGetActive(), before);
    env.CloseAll();
}

// The Window menu, opened from the menu bar, lists the open songs after its own items,
// numbered, the active one checked; a click on another one makes that song's window the
// active one.
TEST(MainFrameTest, TheWindowMenuListsTheOpenSongsAndAClickGoesToOne) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    auto* manager = static_cast<CQLDocManager*>(env.App().GetDocManager());
    manager->m_bMaximizeNextNew = FALSE;
    CMainFrame& frame = env.Frame();
    // The click below goes to a point on the menu bar, so the frame has to be shown and wide
    // enough to lay out its items.
    frame.resize(900, 700);
    frame.show();
    env.App().OnFileNew();
    env.App().OnFileNew();
    QCoreApplication::processEvents();
    std::vector<CMDIChildWnd*> children = frame.GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    // Makes the second song active explicitly, since the check marks below are compared with index
    // 1.
    frame.MDIActivate(children[1]);
    QCoreApplication::processEvents();
    QMenu* window = nullptr;
    for (QAction* item : frame.menuBar()->actions()) {
        if (item->menu() != nullptr && item->text() == QStringLiteral("&Window"))
            window = item->menu();
    }
    ASSERT_NE(window, nullptr);
    const QPoint at = frame.menuBar()->actionGeometry(window->menuAction()).center();
    QTest::mouseClick(frame.menuBar(), Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->isVisible());
    std::vector<QAction*> listed;
    for (QAction* action : window->actions()) {
        // A listed song's text is an ampersand, its number, a space and the title, such as "&1
        // Song1". The digit sets it apart from the menu's own items, and the size test comes
        // before the look at the second character.
        if (action->text().startsWith(QLatin1Char('&')) && action->text().size() > 2 &&
            action->text()[1].isDigit())
            listed.push_back(action);
    }
    ASSERT_EQ(listed.size(), 2u);
    for (size_t i = 0; i < listed.size(); ++i) {
        // "[*]" is Qt's place for the mark of a modified document. It is part of the title as
        // stored but not of what the user reads, so it is removed before the comparison.
        QString title = children[i]->windowTitle();
        title.remove(QStringLiteral("[*]"));
        EXPECT_EQ(listed[i]->text(), QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        EXPECT_EQ(listed[i]->isChecked(), i == 1) << i;
    }
    // The picture is saved on request, when the variable names a folder; the checks do not depend
    // on it.
    if (const char* shots = std::getenv("QUILLORA_SHOTS"))
        window->grab().save(QString::fromUtf8(shots) + QStringLiteral("/window_menu.png"));
    // The first song, clicked.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      window->actionGeometry(listed[0]).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(frame.MDIGetActive(), children[0]);
    // Opened again, the list is the same two, the first now checked.
    window->popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    int nListed = 0;
    for (QAction* action : window->actions()) {
        // This time the entries are found by the property set on them, and the separator before
        // the list is passed over. A count of 2 shows that opening the menu again replaced the old
        // entries and did not add to them.
        if (action->property("quilloraWindowList").toBool() && !action->isSeparator()) {
            ++nListed;
            EXPECT_EQ(action->isChecked(), action->text().startsWith(QStringLiteral("&1 ")));
        }
    }
    EXPECT_EQ(nListed, 2);
    window->close();
    env.CloseAll();
}

namespace {

// A child frame whose view prints.
class CPrintingChildFrame : public CChildFrame {
public:
    // Claims a print job in progress without a printer, which is what makes the close button ask.
    BOOL IsViewPrinting() const override { return TRUE; }
};

} // namespace

TEST(MainFrameTest, AWindowThatPrintsAsksBeforeItClosesButNotOnItsCloseCommand) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    // The document manager keeps a template once it is added, so the template is made a single
    // time even if the test is repeated in one process.
    static CDocTemplate* printing = nullptr;
    if (printing == nullptr) {
        printing = new CMultiDocTemplate(
            999, "\nPrinting\nPrinting\nPrinting File\n.prn\n\n", [] { return new CDocument; },
            [] { return new CPrintingChildFrame; }, [] { return new CView; });
        env.App().GetDocManager()->AddDocTemplate(printing);
    }
    CMainFrame& frame = env.Frame();
    int answer = IDNO;
    // The hook holds answer by reference, so setting it to IDYES later changes the reply without a
    // new hook. The low four bits of the type select the buttons, and MB_DEFBUTTON2 makes No the
    // default, so a stray Enter does not stop the printing.
    env.App().m_messageBoxHook = [&](const std::string& text, UINT nType) {
        env.m_messages.push_back(text);
        EXPECT_EQ(nType & 0x0F, MB_YESNO);
        EXPECT_NE(nType & MB_DEFBUTTON2, 0u);
        return answer;
    };
    env.m_messages.clear();
    ASSERT_NE(printing->OpenDocumentFile(nullptr), nullptr);
    frame.GetChildFrames()[0]->close(); // the close button: asked, answered No
    ASSERT_EQ(env.m_messages.size(), 1u);
    EXPECT_EQ(env.m_messages[0].substr(0, 35), "Printing is progress for this score");
    EXPECT_EQ(frame.GetChildFrames().size(), 1u);
    answer = IDYES;
    frame.GetChildFrames()[0]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.GetChildFrames().empty());

    env.m_messages.clear();
    ASSERT_NE(printing->OpenDocumentFile(nullptr), nullptr);
    frame.GetRouter().Execute(ID_WINDOW_CLOSE); // at once, no question
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(env.m_messages.empty());
    EXPECT_TRUE(frame.GetChildFrames().empty());
    // The earlier hook refers to a local variable of this test and must not outlive it. The new
    // one refers to the shared environment alone, records the text and answers OK.
    env.App().m_messageBoxHook = [&env](const std::string& text, UINT) {
        env.m_messages.push_back(text);
        return IDOK;
    };
}

// Without a sound server (none named, none in the runtime folder) and without a sound device
// the built-in synthesizer has no audio output: a start of playback says in the status bar
// that playback is silent, not only on the terminal.
TEST(MainFrameTest, PlaybackWithoutASoundDeviceSaysSoInTheStatusBar) {
    if (access("/dev/snd", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sound device";
    AppTestEnv& env = AppTestEnv::Get();
    CMainFrame& frame = env.Frame();
    // Copies the value, as a later setenv or unsetenv may invalidate the pointer from getenv. The
    // optional keeps "not set" apart from "set to nothing", which matters when the variables are
    // put back.
    const auto keep = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    const std::optional<std::string> oldServer = keep("PULSE_SERVER");
    const std::optional<std::string> oldRuntime = keep("XDG_RUNTIME_DIR");
    // The process id in the name keeps test runs at the same time out of each other's folder. It
    // stays empty, so no sound server's socket can be found in it.
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("quillora-no-sound-" + std::to_string(getpid()));
    std::filesystem::create_directories(runtime);
    unsetenv("PULSE_SERVER");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    std::vector<MidiPortDescription> outputs;
    GetSoftSynthBackend()->ListOutputs(outputs);
    ASSERT_EQ(outputs.size(), 1u);
    std::unique_ptr<CMidiOutputPort> port;
    ASSERT_EQ(GetSoftSynthBackend()->OpenOutput(outputs[0], port), MMSYSERR_NOERROR);
    // The synthesizer may have started before: a new bank-select mode starts it again, and
    // it chooses its output again, in this environment.
    port->SetBankSelectMode(1);
    // Two calls make sure of a change: whatever the mode was before, 1 or 0 differs from it. The
    // mode ends at 0.
    port->SetBankSelectMode(0);
    EXPECT_TRUE(SoftSynthHasNoSoundOutput());

    // A text of the test's own goes in first, so the message found next must come from the start
    // of playback.
    frame.GetStatusBar()->SetStatusText("x");
    frame.SetPlaybackActive(TRUE);
    EXPECT_EQ(frame.GetStatusBar()->GetMessageText(),
              "No sound device was found: playback is silent.");
    frame.SetPlaybackActive(FALSE);
    EXPECT_FALSE(frame.IsPlaybackActive());

    // The port is closed while the changed environment still holds, and the variables follow.
    // PULSE_SERVER was at most removed, so there is nothing to do if it was not set before, while
    // XDG_RUNTIME_DIR was given a value and must be removed in that case.
    port.reset();
    if (oldServer)
        setenv("PULSE_SERVER", oldServer->c_str(), 1);
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", oldRuntime->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(runtime);
}

// A MIDI file just opened takes the stored choice of hiding empty staves; the view keeps
// them shown for its staff controls when the stored option asks for it, in window view only.
TEST(MainFrameTest, AnOpenedMidiFileTakesTheStoredHideEmptyStavesChoice) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CQLAppSettings& settings = GetShellSettings();
    // The two stored choices are the user settings of the whole test run, so they are read here
    // and written back after the loop.
    BOOL bHideWas = FALSE;
    BOOL bOptionWas = FALSE;
    settings.GetHideEmptyStaves(bHideWas, bOptionWas);
    const std::string path = env.WriteFile("staves.mid", AppTestEnv::TinyMidiFile());
    // Goes through the four combinations of the two choices, so that one taken for the other would
    // show. The first must arrive in the song, the second in the view.
    for (const BOOL bHide : {FALSE, TRUE}) {
        for (const BOOL bOption : {FALSE, TRUE}) {
            SCOPED_TRACE(std::to_string(bHide) + std::to_string(bOption));
            settings.WriteHideEmptyStaves(bHide, bOption);
            ASSERT_NE(env.App().OpenDocumentFile(path), nullptr);
            auto* view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(bHide, view->GetSong()->IsHideEmptyStaves());
            EXPECT_EQ(bOption, view->GetHideEmptyStavesOption());
            ASSERT_TRUE(view->GetStaffControls().IsShown());
            EXPECT_EQ(bOption, view->GetScore()->IsKeepingEmptyStaves());
            view->SwitchToPageView(FALSE);
            // Engraving can go on in a worker after the switch to pages, so the test waits for its
            // pause before it asks the score.
            view->GetScore()->WaitForRepaginationPause();
            EXPECT_FALSE(view->GetScore()->IsKeepingEmptyStaves()) << "no controls on pages";
            // Closed within the loop because the same path is opened again: a document still open
            // would just come forward, without taking the newly stored choices.
            env.CloseAll();
        }
    }
    settings.WriteHideEmptyStaves(bHideWas, bOptionWas);
}
