// The play-along sound dialog, offscreen in the program: every choice is heard at once (the
// application's play-along sound follows it), Cancel gives the opening sound back, and the
// user's default comes back with the dialog's own channel.
#include "tests/app/shell/AppTestEnv.h"

#include "app/dialogs/PatchesCtl.h"
#include "app/dialogs/PlayAlongSoundDlg.h"
#include "app/dialogs/ViewDialogHooks.h"
#include "app/midisetup/MetronomeDlg.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/frames/FrameCommands.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/Device.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/UiTypes.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

// Gathers the five values that GetPlayAlongSound hands back through reference parameters. Channels
// are counted from zero, so 0 to 15 stand for the entries "1" to "16", and 16 stands for "Auto".
struct Sound {
    QV::CMidiDevice* pDevice = nullptr;
    QV::CMidiBank* pBank = nullptr;
    int nChannel = 16;
    int nProgram = 0;
    BOOL bDrum = FALSE;
};

// Asks the application's MIDI devices afresh on each call, so a check made through it sees what
// the dialog has really applied and not what its controls show.
Sound Current() {
    Sound s;
    GetAppMidiDevices().GetPlayAlongSound(s.pDevice, s.pBank, s.nChannel, s.nProgram, s.bDrum);
    return s;
}

// Puts the application's play-along sound into a known state before each test, because that sound
// is shared and outlives a single test.
class PlayAlongSoundTest : public ::testing::Test {
public:
    PlayAlongSoundTest() {
        AppTestEnv::Get();
        QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
        // With no configuration, device or bank the pointers stay null and the constructor still
        // finishes; the tests assert on them before they build a dialog.
        device = pConfig != nullptr ? pConfig->GetDefaultOutputDevice() : nullptr;
        bank = device != nullptr ? device->GetFirstBank() : nullptr;
        // Channel 2 and program 10 without drums are the starting values the tests compare
        // against.
        GetAppMidiDevices().SetPlayAlongSound(device, bank, 2, 10, FALSE, FALSE);
    }
    QV::CMidiDevice* device = nullptr;
    QV::CMidiBank* bank = nullptr;
};

TEST_F(PlayAlongSoundTest, EveryChoiceIsHeardAtOnceAndCancelGivesTheSoundBack) {
    ASSERT_NE(device, nullptr);
    ASSERT_NE(bank, nullptr);
    ASSERT_EQ(Current().nProgram, 10);
    // Built with the same values the fixture has just applied, so the opening sound that Cancel
    // must bring back is known.
    CPlayAlongSoundDlg dialog(device, bank, 2, 10, FALSE);
    dialog.show();
    EXPECT_EQ(dialog.DeviceCombo()->currentText().toStdString(), device->m_strName);
    EXPECT_EQ(dialog.BankCombo()->currentText().toStdString(), bank->m_strName);
    // The zero-based channel 2 is shown as "3".
    EXPECT_EQ(dialog.ChannelCombo()->currentText(), "3");
    EXPECT_EQ(dialog.Patches()->GetSelectedProgram(), 10);
    // A program picked in the grid, a channel, Auto, the drum check: each applied at once.
    dialog.Patches()->SelectProgram(40);
    EXPECT_EQ(Current().nProgram, 40);
    struct Case {
        const char* entry;
        // The channel expected in the application: the entry's number less one, so "5" gives 4,
        // while "Auto" gives 16.
        int nChannel;
    } const channels[] = {{"5", 4}, {"Auto", 16}, {"16", 15}};
    for (const Case& c : channels) {
        dialog.ChannelCombo()->setCurrentIndex(dialog.ChannelCombo()->findText(c.entry));
        // Qt sends activated only when a user picks an entry, not on setCurrentIndex, so the test
        // emits it by hand to imitate the pick.
        emit dialog.ChannelCombo()->activated(dialog.ChannelCombo()->currentIndex());
        EXPECT_EQ(Current().nChannel, c.nChannel) << c.entry;
    }
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CPlayAlongSoundDlg::IDC_DRUMS))->click();
    EXPECT_TRUE(Current().bDrum);
    // (The offscreen screen is lower than the dialog.)
    dialog.resize(dialog.width(), dialog.sizeHint().height());
    // QPixmap::save returns false when the file can't be written, so the output folder has to
    // exist for this check to pass.
    EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/play_along_sound.png"))));
    // By now the application holds program 40, channel 15 and drums on, so the checks on those
    // three below pass only if rejecting puts the old values back.
    dialog.reject();
    const Sound after = Current();
    EXPECT_EQ(after.pDevice, device);
    EXPECT_EQ(after.pBank, bank);
    EXPECT_EQ(after.nChannel, 2);
    EXPECT_EQ(after.nProgram, 10);
    EXPECT_FALSE(after.bDrum);
}

TEST_F(PlayAlongSoundTest, RestoreDefaultKeepsTheDialogsChannel) {
    ASSERT_NE(bank, nullptr);
    CPlayAlongSoundDlg dialog(device, bank, 2, 10, FALSE);
    dialog.show();
    // Saved as the default: program 24 on channel 8 with drums.
    dialog.Patches()->SelectProgram(24);
    dialog.ChannelCombo()->setCurrentIndex(dialog.ChannelCombo()->findText("8"));
    emit dialog.ChannelCombo()->activated(dialog.ChannelCombo()->currentIndex());
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CPlayAlongSoundDlg::IDC_DRUMS))->click();
    // Stores the sound now chosen in the shell settings, which are read back directly below.
    qobject_cast<QPushButton*>(dialog.GetDlgItem(CPlayAlongSoundDlg::IDC_SAVE_AS_DEFAULT))->click();
    std::string deviceName, bankName;
    int nChannel = 0, nProgram = 0, nDrum = 0;
    GetShellSettings().GetPlayAlongSound(deviceName, bankName, nChannel, nProgram, nDrum);
    EXPECT_EQ(deviceName, device->m_strName);
    EXPECT_EQ(bankName, bank->m_strName);
    // The default is saved zero-based as well: entry "8" is stored as 7.
    EXPECT_EQ(nChannel, 7);
    EXPECT_EQ(nProgram, 24);
    EXPECT_EQ(nDrum, 1);
    // Another sound on channel 4; Restore Default brings program and drums back, not the
    // channel.
    dialog.Patches()->SelectProgram(3);
    // The second click turns the drums off again, so that Restore Default has a drum setting to
    // bring back as well as a program.
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CPlayAlongSoundDlg::IDC_DRUMS))->click();
    dialog.ChannelCombo()->setCurrentIndex(dialog.ChannelCombo()->findText("4"));
    emit dialog.ChannelCombo()->activated(dialog.ChannelCombo()->currentIndex());
    qobject_cast<QPushButton*>(dialog.GetDlgItem(CPlayAlongSoundDlg::IDC_RESTORE_DEFAULT))->click();
    EXPECT_EQ(dialog.Patches()->GetSelectedProgram(), 24);
    EXPECT_EQ(Current().nProgram, 24);
    EXPECT_TRUE(Current().bDrum);
    // The saved default has channel 7, but entry "4" was chosen since, so the application must
    // stay at 3.
    EXPECT_EQ(Current().nChannel, 3) << "the dialog's channel";
    EXPECT_EQ(dialog.ChannelCombo()->currentText(), "4");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Overwrites the default saved above, so that program 24 with drums doesn't carry over into
    // later tests.
    GetShellSettings().SetPlayAlongSound("?", "?", 16, 0, 0);
}

// The frame's command runs the dialog on the remembered sound; OK keeps the choice.
TEST_F(PlayAlongSoundTest, TheFramesCommandOpensTheDialog) {
    ASSERT_NE(bank, nullptr);
    InstallViewDialogs();
    bool bShown = false;
    // Queued before the command is sent, because SendMessage doesn't return while the modal dialog
    // is open; the dialog's own event loop runs this lambda.
    QTimer::singleShot(0, [&bShown] {
        auto* dialog = dynamic_cast<CPlayAlongSoundDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        bShown = true;
        // The dialog got program 10 from the application's current sound, set in the fixture's
        // constructor.
        EXPECT_EQ(dialog->Patches()->GetSelectedProgram(), 10);
        dialog->Patches()->SelectProgram(12);
        // Ends the modal loop, which lets the SendMessage call below return.
        dialog->accept();
    });
    AppTestEnv::Get().Frame().SendMessage(WM_COMMAND, ID_SELECT_PLAY_ALONG_SOUND, 0);
    // Without this check, a lambda that never ran would take its own expectations with it
    // unnoticed.
    EXPECT_TRUE(bShown);
    EXPECT_EQ(Current().nProgram, 12);
}

// The metronome setup opened without a score view auditions on the test song, in 4/4 at 120
// quarter notes a minute; Cancel ends the audition, closes the test song's window only, and
// gives the settings back.
TEST(MetronomeWithoutViewTest, AuditionPlaysTheTestSongAndCancelClosesIt) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    ASSERT_NE(pConfig, nullptr);
    QV::CMidiDevice* pDevice = pConfig->GetDefaultOutputDevice();
    ASSERT_NE(pDevice, nullptr);
    pConfig->SetMetronomeSettings(pDevice, 9, 76, 37, 44, 108, 76, 76, 10);
    // Taken after the known settings are in place and before the dialog can change them, for the
    // comparison after Cancel.
    const CMetronomeSettings before = CMetronomeSettings::Of(pConfig);
    CMetronomeDlg dialog(pConfig, nullptr);
    dialog.show();
    // The typed loudness reaches the configuration when the audition starts, as the check for 30
    // below shows.
    qobject_cast<QLineEdit*>(dialog.GetDlgItem(CMetronomeDlg::IDC_SECONDARY_LOUDNESS))->setText("30");
    dialog.AuditionButton()->click();
    CQLView* pPlaying = dialog.PlayingView();
    ASSERT_NE(pPlaying, nullptr) << "the test song plays";
    EXPECT_TRUE(CQLView::IsSongPlaying());
    EXPECT_EQ(dialog.AuditionButton()->text(), "Stop Audition");
    EXPECT_EQ(pConfig->m_nSecondaryBeatLoudness, 30);
    QV::CSong* pSong = pPlaying->GetSong();
    ASSERT_NE(pSong, nullptr);
    QV::METER meter;
    pSong->GetConductor()->GetMeter(meter, 0);
    EXPECT_TRUE(meter == QV::METER::FromGroups(4, 0, 0, 0, 4));
    // A QPointer turns null when its object is destroyed, so the window can be watched through its
    // deletion without a dangling pointer.
    QPointer<CQLView> playing(pPlaying);
    // While the audition plays, the first reject only ends it and leaves the dialog open; the
    // second one, further down, closes the dialog.
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(CQLView::IsSongPlaying());
    // The window closes through queued events, so they are pumped for at most 200 rounds. Deferred
    // deletions are sent explicitly because processEvents alone doesn't carry them out here.
    for (int i = 0; i < 200 && !playing.isNull(); ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(playing.isNull() || !playing->isVisible()) << "the test song's window closes";
    // The settings are already back after the first reject, including the loudness of 30 that the
    // audition had written.
    EXPECT_TRUE(CMetronomeSettings::Of(pConfig) == before);
    dialog.reject();
    EXPECT_FALSE(dialog.isVisible());
    env.CloseAll();
}

} // namespace
