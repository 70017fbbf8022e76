// File > New through the new-song wizard in the program: the four pages answered as a user
// would (with a refused measure count on the way), a picture of each page, and the song the
// document builds from the answers.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/NewSongWizard.h"
#include "app/dialogs/OneTrackSetupDlg.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/File.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/FrameWnd.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using QV::METER;

// Puts pictures into the tests' output folder of the build, where they can be looked at after a
// run.
std::string OutputPath(const std::string& name) {
    return std::string(QUILLORA_TEST_OUTPUT) + "/" + name;
}

// Writes a one-staff template song with the name and the tempo (microseconds a quarter).
void WriteTemplate(const std::string& path, const char* staff, int tempo) {
    // Declared before the song, which is given its address: locals are destroyed in reverse order,
    // so the undo manager outlives the song.
    CUndoManager undo;
    QV::CSong song(nullptr, nullptr, nullptr, &undo, 0, true);
    // Two measures are fewer than any count the wizard is asked for here, so a song that merely
    // copied the template's length would be noticed.
    song.GetConductor()->AppendMeasures(nullptr, 2, nullptr);
    QV::CTrack* pTrack = song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pTrack->SetName(nullptr, staff);
    song.GetConductor()->EnsureInitialEvents(nullptr);
    // The range of 2 * 1920 = 3840 ticks is the length of two 4/4 measures.
    song.GetConductor()->SetTempoRange(nullptr, tempo, 0, 2 * 1920, 0);
    song.SyncStaffArrangements(nullptr);
    std::string error;
    // ASSERT needs a function that returns void, and its failure leaves this helper only, not the
    // test that called it.
    ASSERT_TRUE(song.SaveToFile(path, error)) << error;
}

// The command is started as the program does it, and the pages are answered from a timer set while
// the wizard is being shown. The answers are chosen to differ from the defaults and from the
// template, so each one can be recognised in the finished song.
TEST(NewSongWizardTest, FileNewThroughTheFourPagesGivesTheAnsweredSong) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    std::string saved;
    // The folder setting is shared by the whole program. It is read here and written back once the
    // command has run, so later tests find the usual templates.
    GetShellSettings().GetTemplatesFolder(saved);
    const std::string templates = env.Base() + "/two-templates";
    std::filesystem::create_directories(templates);
    GetShellSettings().WriteTemplatesFolder(templates);
    // A minute has 60,000,000 microseconds, so 90 quarters a minute gives 666,666 after integer
    // division. Writing and checking use the same constant, which keeps the rounding equal. The
    // other template has 500,000, so the tempo tells which file was used.
    constexpr int kTempo90 = 60000000 / 90;
    WriteTemplate(templates + "/Piano.vqs", "Piano", kTempo90);
    WriteTemplate(templates + "/String Quartet.vqs", "Violin", 500000);

    // Makes File > New ask through the wizard. SetNewSongWizard(nullptr) takes it out again below,
    // so that other tests get a new document without questions.
    InstallNewSongWizard();
    std::vector<std::string> seen;
    bool bDriven = false;
    CNewSongWizard::s_shownHook = [&](CNewSongWizard& wizard) {
        // A timer of 0 runs the answers from the event loop, after the hook has returned. Naming
        // the wizard as the context drops the call if the wizard is gone by then.
        QTimer::singleShot(0, &wizard, [&] {
            // Set before anything can fail. An ASSERT in the lambda leaves only the lambda, so the
            // test itself needs this flag to know that the pages were reached at all.
            bDriven = true;
            auto grab = [&](int page) {
                const std::string path =
                    OutputPath("new_song_wizard_page" + std::to_string(page) + ".png");
                EXPECT_TRUE(wizard.grab().save(QString::fromStdString(path)));
            };
            // Page 1: 501 measures refused by the range prompt, then 32.
            ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep1);
            auto* measures = qobject_cast<QLineEdit*>(
                wizard.Step1()->Pane()->GetDlgItem(CNewSongWizardStep1::IDC_MEASURES));
            ASSERT_NE(measures, nullptr);
            EXPECT_EQ(measures->text(), "16");
            // One above the upper limit of 500. The wizard must stay on the page, and the prompt
            // is recorded in env.m_messages, which is compared after the command.
            measures->setText("501");
            wizard.next();
            EXPECT_EQ(wizard.currentId(), CNewSongWizard::kStep1);
            // 32 differs from the offered 16 and from the template's 2 measures, so the count in
            // the song can only come from this answer.
            measures->setText("32");
            grab(1);
            wizard.next();
            // Page 2: 3/4.
            ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep2);
            EXPECT_EQ(wizard.Step2()->Pane()->MeterChoices()->checkedId(), 0) << "4/4 first";
            // The button ids follow the meter choices, where 2 is 3/4. A click also sends the
            // button's clicked signal, which setChecked would not.
            wizard.Step2()->Pane()->MeterChoices()->button(2)->click();
            grab(2);
            wizard.next();
            // Page 3: the templates, "Piano" chosen as the default.
            ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep3);
            QListWidget* list = wizard.Step3()->Templates();
            // Two files were written, so two entries are expected, each shown without its ".vqs"
            // ending.
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(0)->text(), "Piano");
            EXPECT_EQ(list->item(1)->text(), "String Quartet");
            ASSERT_NE(list->currentItem(), nullptr);
            EXPECT_EQ(list->currentItem()->text(), "Piano");
            // Button 1 is the choice of a template; button 0, used in a later test, is the MIDI
            // device.
            EXPECT_TRUE(wizard.Step3()->Choice()->button(1)->isChecked());
            grab(3);
            wizard.next();
            // Page 4: E flat major, which shows C minor.
            ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep4);
            CKeyPicker& picker = wizard.Step4()->Picker();
            EXPECT_EQ(picker.Major()->currentText(), "C Major") << "no accidentals first";
            const int eFlat = picker.Major()->findText(QString::fromUtf8("E\u266D Major"));
            // findText gives -1 for a missing text, and that must not reach setCurrentIndex, where
            // it would clear the selection.
            ASSERT_GE(eFlat, 0);
            picker.Major()->setCurrentIndex(eFlat);
            // Qt sends activated only when the user picks an entry, not for setCurrentIndex, so
            // the signal is sent by hand to have the picker follow.
            emit picker.Major()->activated(eFlat);
            EXPECT_EQ(picker.Minor()->currentText(), "C Minor");
            // The spin counts flats below zero, so three flats read -3.
            EXPECT_EQ(picker.Spin()->value(), -3);
            EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
            grab(4);
            wizard.button(QWizard::FinishButton)->click();
        });
    };
    CCommandRouter& router = env.Frame().GetRouter();
    ASSERT_TRUE(router.Execute(ID_FILE_NEW));
    QCoreApplication::processEvents();
    // The hook holds references to locals of this test, so it is cleared right after the command
    // and ahead of the checks that may end the test early.
    CNewSongWizard::s_shownHook = nullptr;
    SetNewSongWizard(nullptr);
    GetShellSettings().WriteTemplatesFolder(saved);
    ASSERT_TRUE(bDriven) << "the wizard showed";
    // The whole list is compared: one prompt for the 501 and nothing from the other pages. It is
    // cleared afterwards because the environment is shared by the tests.
    EXPECT_EQ(env.m_messages, std::vector<std::string>{"Please enter an integer between 1 and 500."});
    env.m_messages.clear();

    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    ASSERT_NE(song, nullptr);
    QV::CConductor* conductor = song->GetConductor();
    ASSERT_EQ(conductor->GetMeasureCount(), 32);
    // The meter has to be on each of the 32 measures, also on those beyond the two that came with
    // the template.
    for (int i = 0; i < 32; ++i) {
        const QV::CConductorMeasure* measure = conductor->GetConductorMeasure(i);
        ASSERT_NE(measure, nullptr);
        EXPECT_EQ(measure->GetMeter(), METER::FromGroups(3, 0, 0, 0, 4)) << i;
    }
    int start = 0;
    int end = 0;
    EXPECT_EQ(conductor->FindTempoEvent(0, false, start, end), kTempo90) << "the template's tempo";
    // The template's staff, with E flat major on every measure.
    POSITION pos = nullptr;
    // This walk starts at the first staff and passes over the conductor, which is a track of the
    // list as well.
    QV::CTrack* piano = song->GetFirstTrackPosition(pos, true);
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->GetName(), "Piano");
    // The first, a middle and the last measure. Measures 15 and 31 lie beyond the template's two,
    // so they show that the key was carried into the added ones.
    for (int i : {0, 15, 31}) {
        QV::CTrackMeasure* measure = piano->GetMeasure(i, nullptr, false);
        ASSERT_NE(measure, nullptr) << i;
        EXPECT_EQ(measure->GetWrittenKey(), QV::KEYSIG(3, QV::ACC_FLAT)) << i;
    }
    // Building the song from the answers must leave no step to undo, otherwise the first Undo
    // would take the new song apart.
    EXPECT_EQ(doc->GetUndoManager().GetTransactionCount(), 0) << "a fresh history";
    env.CloseAll();
}

// Covers the two ways of not getting a song: Next on page 3 with nothing to select is refused with
// a prompt, and Cancel then ends the command without a document.
TEST(NewSongWizardTest, CancelMakesNoDocumentAndAnEmptyListCannotGoOn) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    const std::string empty = env.Base() + "/no-templates";
    std::filesystem::create_directories(empty);
    std::string templates;
    GetShellSettings().GetTemplatesFolder(templates);
    GetShellSettings().WriteTemplatesFolder(empty);
    // Counted before the command, so that the check at the end does not depend on what is open at
    // the start.
    const int nBefore = env.App().GetDocManager()->GetOpenDocumentCount();
    InstallNewSongWizard();
    bool bDriven = false;
    CNewSongWizard::s_shownHook = [&](CNewSongWizard& wizard) {
        QTimer::singleShot(0, &wizard, [&] {
            bDriven = true;
            // The first two pages accept their default answers, so two steps lead straight to the
            // templates.
            wizard.next();
            wizard.next();
            ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep3);
            EXPECT_EQ(wizard.Step3()->Templates()->count(), 0);
            wizard.next();
            EXPECT_EQ(wizard.currentId(), CNewSongWizard::kStep3);
            // The refused page leaves the wizard open, so the driver has to close it for the
            // command to come to its end.
            wizard.reject();
        });
    };
    env.Frame().GetRouter().Execute(ID_FILE_NEW);
    QCoreApplication::processEvents();
    CNewSongWizard::s_shownHook = nullptr;
    SetNewSongWizard(nullptr);
    GetShellSettings().WriteTemplatesFolder(templates);
    EXPECT_TRUE(bDriven);
    // Exactly one prompt: the two steps before it and Cancel must not add any.
    EXPECT_EQ(env.m_messages, std::vector<std::string>{"Please select one of the song templates."});
    env.m_messages.clear();
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), nBefore) << "Cancel: no document";
    env.CloseAll();
}

TEST(NewSongWizardTest, ASongFromTheClipboardIsMadeWithoutTheWizard) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    bool bShown = false;
    CNewSongWizard::s_shownHook = [&](CNewSongWizard& wizard) {
        bShown = true;
        // Only a way out: should the wizard open after all, it is closed again, and bShown makes
        // the test fail.
        QTimer::singleShot(0, &wizard, [&wizard] { wizard.reject(); });
    };
    // The function gives a reference to the flag, so it is assigned like a variable. The wizard
    // stays installed; only the flag holds it back for this command.
    NewSongWizardSuspended() = true;
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    NewSongWizardSuspended() = false;
    QCoreApplication::processEvents();
    CNewSongWizard::s_shownHook = nullptr;
    SetNewSongWizard(nullptr);
    EXPECT_FALSE(bShown);
    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    // The document comes with its 16 measures without any page having been answered.
    EXPECT_EQ(doc->GetSong()->GetConductor()->GetMeasureCount(), 16);
    env.CloseAll();
}

// Staff Setup is cancelled the first time and accepted the second. nSetups counts how often it
// opened, and the tracks counted at the end show that the cancelled round left none behind.
TEST(NewSongWizardTest, TheMidiDeviceChoiceSetsUpOneStaff) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    int nSetups = 0;
    // Read by the hook through a reference on each opening, so the driver can change the answer
    // between two tries.
    int nAnswer = IDCANCEL;
    g_runOneStaffSetup = [&](COneTrackSetupDlg& dialog) {
        ++nSetups;
        dialog.show();
        if (nAnswer == IDOK) {
            // A name of its own, by which the staff is recognised in the finished song.
            qobject_cast<QLineEdit*>(dialog.GetDlgItem(COneTrackSetupDlg::IDC_NAME))->setText("Cello");
            dialog.accept();
            return IDOK;
        }
        dialog.reject();
        return IDCANCEL;
    };
    bool bDriven = false;
    CNewSongWizard::s_shownHook = [&](CNewSongWizard& wizard) {
        QTimer::singleShot(0, &wizard, [&] {
            bDriven = true;
            wizard.next();
            wizard.next();
            ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep3);
            // With the MIDI device chosen, leaving the page forward opens Staff Setup, and its
            // answer decides whether the wizard goes on.
            wizard.Step3()->Choice()->button(0)->click();
            // Staff Setup cancelled: the page stays.
            wizard.next();
            EXPECT_EQ(nSetups, 1);
            EXPECT_EQ(wizard.currentId(), CNewSongWizard::kStep3);
            // Back never opens it.
            wizard.button(QWizard::BackButton)->click();
            // The count stays at 1, since going back must not ask. Coming forward from page 2
            // afterwards only enters page 3 and does not open it either.
            EXPECT_EQ(nSetups, 1);
            EXPECT_EQ(wizard.currentId(), CNewSongWizard::kStep2);
            wizard.next();
            // OK: on to the key; forward twice made one track.
            nAnswer = IDOK;
            wizard.next();
            // Two openings in all: the cancelled one and the accepted one.
            EXPECT_EQ(nSetups, 2);
            EXPECT_EQ(wizard.currentId(), CNewSongWizard::kStep4);
            // One step up the spin: G major, one sharp.
            QTest::keyClick(wizard.Step4()->Picker().Spin(), Qt::Key_Up);
            // The spin starts at 0 for C major, so one press of Up gives 1, one sharp, and the
            // major list follows it.
            EXPECT_EQ(wizard.Step4()->Picker().Major()->currentText(), "G Major");
            wizard.button(QWizard::FinishButton)->click();
        });
    };
    ASSERT_TRUE(env.Frame().GetRouter().Execute(ID_FILE_NEW));
    QCoreApplication::processEvents();
    CNewSongWizard::s_shownHook = nullptr;
    g_runOneStaffSetup = nullptr;
    SetNewSongWizard(nullptr);
    ASSERT_TRUE(bDriven);
    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    // Counts through the track list itself, which includes the conductor, unlike the walk further
    // down that starts at the first staff. GetNextTrack moves the position on until it gives null.
    int nTracks = 0;
    POSITION walk = nullptr;
    for (QV::CTrack* p = song->GetTrackList()->GetFirstTrack(walk); p != nullptr;
         p = song->GetTrackList()->GetNextTrack(walk))
        ++nTracks;
    EXPECT_EQ(nTracks, 2) << "the conductor and one staff";
    POSITION pos = nullptr;
    QV::CTrack* staff = song->GetFirstTrackPosition(pos, true);
    ASSERT_NE(staff, nullptr);
    EXPECT_EQ(staff->GetName(), "Cello");
    EXPECT_EQ(song->GetConductor()->GetMeasureCount(), 16);
    // The first and the last of the 16 measures. The concert key is compared, as it is the key
    // that was chosen, whatever the staff's instrument does to the written one.
    for (int i : {0, 15}) {
        QV::CTrackMeasure* measure = staff->GetMeasure(i, nullptr, true);
        ASSERT_NE(measure, nullptr);
        EXPECT_EQ(measure->GetConcertKey(), QV::KEYSIG(1, QV::ACC_SHARP)) << "the key shown, " << i;
    }
    // The meter page was passed without a choice, so its default 4/4 must be in the song.
    EXPECT_EQ(song->GetConductor()->GetConductorMeasure(0)->GetMeter(), METER::FromGroups(4, 0, 0, 0, 4));
    env.m_messages.clear();
    env.CloseAll();
}

// Next, Next, the default entry "Piano", Next, G major picked from the major keys, Finish.
void DrivePianoPages(CNewSongWizard& wizard, QStringList& listed) {
    // Uses the wizard's buttons and not next(), as a user would. An ASSERT that fails here only
    // ends this helper and leaves the wizard open, which the caller has to deal with.
    wizard.button(QWizard::NextButton)->click();
    wizard.button(QWizard::NextButton)->click();
    ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep3);
    QListWidget* list = wizard.Step3()->Templates();
    // Filled before the checks that may end the helper, so the caller can still report what was
    // offered.
    for (int i = 0; i < list->count(); ++i)
        listed << list->item(i)->text();
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), "Piano");
    wizard.button(QWizard::NextButton)->click();
    ASSERT_EQ(wizard.currentId(), CNewSongWizard::kStep4);
    CKeyNameComboBox* major = wizard.Step4()->Picker().Major();
    // The number of entries bounds the key presses, so the loop also ends when "G Major" is not in
    // the list; the ASSERT below then reports it.
    for (int i = 0; i < major->count() && major->currentText() != "G Major"; ++i)
        QTest::keyClick(major, Qt::Key_Down);
    ASSERT_EQ(major->currentText(), "G Major");
    EXPECT_EQ(wizard.Step4()->Picker().Spin()->value(), 1) << "one sharp";
    wizard.grab().save(QString::fromStdString(OutputPath("new_song_piano_key.png")));
    wizard.button(QWizard::FinishButton)->click();
}

// The program comes with its templates: File > New, Next, Next, "Piano" (the default entry),
// Next, G major picked from the major keys, Finish gives two braced staves, treble and bass,
// with one sharp on every measure.
TEST(NewSongWizardTest, FileNewPianoFinishGivesABracedTwoStaffSongInTheChosenKey) {
    // The templates folder is not changed here, so the list shows what the program brings along.
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    InstallNewSongWizard();
    bool bDriven = false;
    QStringList listed;
    CNewSongWizard::s_shownHook = [&](CNewSongWizard& wizard) {
        QTimer::singleShot(0, &wizard, [&] {
            bDriven = true;
            DrivePianoPages(wizard, listed);
            // A page that did not go on leaves the wizard open: it closes, and the test fails.
            if (wizard.isVisible())
                wizard.reject();
        });
    };
    // Goes through the menu item, where the other tests give the command straight to the router.
    ASSERT_TRUE(TriggerMenuItem(env.Frame(), ID_FILE_NEW));
    QCoreApplication::processEvents();
    CNewSongWizard::s_shownHook = nullptr;
    SetNewSongWizard(nullptr);
    ASSERT_TRUE(bDriven) << "the wizard showed";
    EXPECT_TRUE(listed.contains("Piano")) << listed.join(", ").toStdString();
    // The text after << is evaluated only when the check fails. The list then has an entry, so
    // front() is not called on an empty one.
    EXPECT_TRUE(env.m_messages.empty()) << env.m_messages.front();
    env.m_messages.clear();

    auto* doc = dynamic_cast<CQLDoc*>(env.Frame().GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    QV::CSong* song = doc->GetSong();
    QV::CConductor* conductor = song->GetConductor();
    ASSERT_EQ(conductor->GetMeasureCount(), 16);
    std::vector<QV::CTrack*> staves;
    POSITION pos = nullptr;
    // Both calls share pos: the first sets it at the first staff, the second moves it on, so the
    // staves are collected in list order with the right hand first.
    for (QV::CTrack* p = song->GetFirstTrackPosition(pos, true); p != nullptr;
         p = song->GetTrackList()->GetNextTrack(pos))
        staves.push_back(p);
    // Must end the test on any other number, since the lines below use staves[0] and staves[1].
    ASSERT_EQ(staves.size(), 2u);
    EXPECT_EQ(staves[0]->GetName(), "Piano RH");
    EXPECT_EQ(staves[1]->GetName(), "Piano LH");
    const int clefs[] = {QV::CLEF_TREBLE, QV::CLEF_BASS};
    // Each staff is compared with its own clef, and every measure is checked since the clefs and
    // keys must reach all 16. Concert and written key are both one sharp, so neither staff may
    // transpose.
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 16; ++i) {
            QV::CTrackMeasure* measure = staves[s]->GetMeasure(i, nullptr, true);
            ASSERT_NE(measure, nullptr) << s << " " << i;
            EXPECT_EQ(measure->GetClef(), clefs[s]) << s << " " << i;
            // The sounding key is the one the score shows.
            EXPECT_EQ(measure->GetConcertKey(), QV::KEYSIG(1, QV::ACC_SHARP)) << s << " " << i;
            EXPECT_EQ(measure->GetWrittenKey(), QV::KEYSIG(1, QV::ACC_SHARP)) << s << " " << i;
        }
    }
    // The song's own key (the conductor's, which a MIDI file written from it carries) is the
    // chosen one too: one key signature, one sharp, major.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(conductor->GetConductorMeasure(i)->GetConcertKey(), QV::KEYSIG(1, QV::ACC_SHARP))
            << i;
    {
        // The song is written as a MIDI file into memory, and Detach hands over its bytes for the
        // search.
        CMemFile out;
        QV::SaveMidiFile(song->GetStaffArrangement(), song, &out, nullptr, nullptr);
        const std::vector<BYTE> bytes = out.Detach();
        // In a MIDI file FF 59 marks a key signature and 02 is the length of its data. The first
        // data byte is the signed number of sharps, the second is 0 for major and 1 for minor. One
        // sharp in major reads 01 00, while three flats would start with FD, which is why that
        // byte is read as signed.
        const BYTE keySig[] = {0xFF, 0x59, 0x02};
        std::vector<std::pair<int, int>> keys;
        // at[3] and at[4] are the data bytes, so a match too close to the end is left out. The
        // search goes on one byte after each match until no further one is found.
        for (auto at = std::search(bytes.begin(), bytes.end(), std::begin(keySig), std::end(keySig));
             at != bytes.end() && at + 4 < bytes.end();
             at = std::search(at + 1, bytes.end(), std::begin(keySig), std::end(keySig)))
            keys.emplace_back(static_cast<signed char>(at[3]), at[4]);
        // Comparing the whole list also demands that the key is written once and not again for
        // each measure.
        EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 0}}), keys);
    }
    // ASSERT covers both the list and its count, since the lines below use GetFirst without
    // checking it.
    QV::CEngraveBracketList* brackets = conductor->FindEngraveBracketList(0, 0);
    ASSERT_NE(brackets, nullptr) << "the brace applies from the first measure";
    ASSERT_EQ(brackets->GetCount(), 1);
    EXPECT_EQ(brackets->GetFirst()->m_nKind, 0) << "a brace";
    // The ends of the brace are compared as tracks of this song: right hand first, left hand last.
    EXPECT_EQ(brackets->GetFirst()->m_pFirstTrack, staves[0]);
    EXPECT_EQ(brackets->GetFirst()->m_pLastTrack, staves[1]);
    EXPECT_EQ(doc->GetUndoManager().GetTransactionCount(), 0) << "a fresh history";
    env.Frame().grab().save(QString::fromStdString(OutputPath("new_song_piano.png")));
    env.CloseAll();
}

// The wizard's Help button and F1 show the page that describes the step in front.
TEST(NewSongWizardTest, HelpShowsThePageThatDescribesTheStepInFront) {
    // The wizard is built directly on an empty song here. Without the File > New command neither
    // the hook nor the timer is needed, and the pages are turned from the test itself.
    AppTestEnv::Get();
    CUndoManager undo;
    QV::CSong song(nullptr, nullptr, nullptr, &undo, 0, true);
    CNewSongWizard wizard(&song, nullptr);
    wizard.show();
    // The page shown, and whether it describes the dialog of the step.
    const auto shown = [](UINT nStep) {
        // Gives back words where it could fail, so that a mismatch prints what was seen in place
        // of the expected page.
        CHelpWindow* pWindow = CHelpWindow::Current();
        if (pWindow == nullptr || !pWindow->isVisible())
            return std::string("nothing");
        const std::string page = pWindow->Browser()->source().fileName().toStdString();
        // Hidden after each look, so that the next call proves that the window was opened again
        // and was not left from the step before.
        pWindow->hide();
        std::ifstream in(pWindow->Browser()->source().toLocalFile().toStdString());
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function and not a string.
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool bDescribed =
            file.find("data-dialog-id=\"" + std::to_string(nStep) + "\"") != std::string::npos;
        // The three steps share one page, so the file name alone cannot tell them apart. The page
        // must also carry the step's own dialog id, and the name is extended when it does not.
        return page + (bDescribed ? "" : " (the step is not described)");
    };
    // An earlier test may have left the help window open, which would pass for an answer to the
    // first click.
    if (CHelpWindow* pWindow = CHelpWindow::Current())
        pWindow->hide();
    wizard.button(QWizard::HelpButton)->click();
    EXPECT_EQ("Creating_a_New_Song_File.htm", shown(CNewSongWizardStep1::IDD));
    wizard.next();
    // F1 is sent to the page in front, while the steps before and after use the button, so both
    // ways to the help are covered.
    QTest::keyClick(wizard.currentPage(), Qt::Key_F1);
    EXPECT_EQ("Creating_a_New_Song_File.htm", shown(CNewSongWizardStep2::IDD));
    wizard.next();
    wizard.button(QWizard::HelpButton)->click();
    EXPECT_EQ("Creating_a_New_Song_File.htm", shown(CNewSongWizardStep3::IDD));
    wizard.reject();
}

} // namespace
