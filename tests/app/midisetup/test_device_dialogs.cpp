// The dialogs that edit a configured device, over the test's own MIDI system: Patch Names
// (Cancel, General MIDI, copying from another bank), Device Properties (what it shows, what
// OK refuses and stores, the banks) and the configuration window's commands that open it.
#include "MidiSetupFixture.h"

#include "app/devicesetup/DevicePropertiesDlg.h"
#include "app/devicesetup/PatchNamesDlg.h"
#include "app/dialogs/PatchesCtl.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "tests/common/BuildFolders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace QV;

// An empty result means either that the bank has no such program or that the program's stored name
// is empty. Tests that must tell the two apart call FindProgram themselves and compare with null.
std::string Name(const CMidiBank* pBank, int nProgram) {
    const CMidiProgram* p = pBank->FindProgram(nProgram);
    return p != nullptr ? p->GetName() : std::string();
}

// Writes into the build's test output folder, replacing a picture left there by an earlier run. No
// expectation depends on the picture, so the callers drop the returned path.
QString Grab(QWidget& widget, const char* file) {
    const QString path = (QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/")) + QLatin1String(file);
    widget.grab().save(path);
    return path;
}

// The two banks sit on different devices and overlap only at program 5. Copying one over the other
// therefore has to remove program 0, add program 1 and rename program 5, so one comparison covers
// the three kinds of change.
class PatchNamesTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    // Each program enters the list passed as its first argument, which is why the results of new
    // are not kept. The tests find the programs again by number through the bank.
    PatchNamesTest() {
        bank = keys->AddBank(0, "Keys Bank");
        new CMidiProgram(bank->GetPrograms(), 0, "Organ");
        new CMidiProgram(bank->GetPrograms(), 5, "Harp");
        other = synth->AddBank(1, "Synth Bank");
        new CMidiProgram(other->GetPrograms(), 1, "Strings");
        new CMidiProgram(other->GetPrograms(), 5, "Choir");
    }
    // Programs 0, 1 and 5 are the numbers used by either bank, in that order. The Keys bank starts
    // as "Organ", "", "Harp" and the Synth bank as "", "Strings", "Choir".
    std::vector<std::string> Names(const CMidiBank* pBank) const {
        return {Name(pBank, 0), Name(pBank, 1), Name(pBank, 5)};
    }

    // Collects the text of each message box in shown and answers it with reply. Tests that loop
    // clear shown at the start of a pass, because the expectations compare the whole list.
    CRecordedMessages messages;
    CMidiBank* bank = nullptr;
    CMidiBank* other = nullptr;
};

TEST_F(PatchNamesTest, NamesReachTheBankOnlyWithOk) {
    // Cancel has to run first. Both passes edit the same bank, and the expectation of "Harp" below
    // holds in the second pass only if the first one stored nothing.
    for (const bool bOk : {false, true}) {
        CPatchNamesDlg dialog(bank);
        dialog.show();
        auto* pDevice = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CPatchNamesDlg::IDC_DEVICE));
        EXPECT_EQ(pDevice->currentText(), "Keys");
        // Outside copy mode the device is fixed to the owner of the edited bank, so its list shows
        // the name but takes no choice.
        EXPECT_FALSE(pDevice->isEnabled());
        EXPECT_EQ(dialog.GetPatches()->GetProgramName(5), "Harp");
        dialog.GetPatches()->SetProgramName(5, "Concert Harp");
        dialog.GetPatches()->SetProgramName(0, "");
        if (bOk)
            dialog.accept();
        else
            dialog.reject();
        // Cancel ends with Qt's own Rejected code, while OK ends with IDOK. Code that tests the
        // result must not expect IDCANCEL here.
        EXPECT_EQ(dialog.result(), bOk ? IDOK : int(QDialog::Rejected));
        EXPECT_EQ(Names(bank), bOk ? std::vector<std::string>({"", "", "Concert Harp"})
                                   : std::vector<std::string>({"Organ", "", "Harp"}));
    }
}

// The names that the command fills in wait for OK like typed ones, but the drum notes go into the
// bank's default patch as soon as the question is answered. That is why Cancel must be the first
// reply: after the OK pass the drum notes stay in the bank, and the last expectation would fail
// for Cancel.
TEST_F(PatchNamesTest, GeneralMidiAsksAndGivesTheDrumNotesAtOnce) {
    for (const int reply : {IDCANCEL, IDOK}) {
        messages.shown.clear();
        messages.reply = reply;
        CPatchNamesDlg dialog(bank);
        dialog.show();
        dialog.OnSetGeneralMidi();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CPatchNamesDlg::kGeneralMidiQuestion});
        // Both sides are booleans that must agree: "Harp" survives exactly when the question was
        // answered with Cancel.
        EXPECT_EQ(dialog.GetPatches()->GetProgramName(5) == "Harp", reply == IDCANCEL);
        // Program 1 has no name in this bank, so a name there after OK must have come from the
        // command. For Cancel the second operand is false and the line demands nothing.
        EXPECT_FALSE(dialog.GetPatches()->GetProgramName(1).isEmpty() && reply == IDOK);
        // Closing with Cancel drops the General MIDI names but does not take back the drum notes,
        // as the next two expectations show together.
        dialog.reject();
        EXPECT_EQ(Names(bank), std::vector<std::string>({"Organ", "", "Harp"}));
        // The result may be null when the bank has no default patch, so the pointer is tested
        // before HasDrumNotes is called.
        const CMidiProgram* pDefault = bank->GetDefaultPatch(FALSE);
        EXPECT_EQ(pDefault != nullptr && pDefault->HasDrumNotes(), reply == IDOK);
    }
}

// In copy mode the first OK or Cancel only ends that mode and returns to the edited bank. A second
// OK is needed to close the dialog and store the names, so the test accepts twice even when the
// copy itself was cancelled.
TEST_F(PatchNamesTest, CopyingFromAnotherBankAndLeavingCopyMode) {
    const struct {
        bool bCopy; // OK in copy mode, else Cancel
        std::vector<std::string> names;
    } cases[] = {{true, {"", "Strings", "Choir"}}, {false, {"Organ", "", "Harp"}}};
    for (const auto& c : cases) {
        CPatchNamesDlg dialog(bank);
        dialog.show();
        dialog.OnCopyFromOtherBank();
        EXPECT_EQ(dialog.windowTitle(), "Copy Patch Names from Another Device/Bank");
        auto* pDevices = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CPatchNamesDlg::IDC_DEVICE));
        auto* pBanks = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CPatchNamesDlg::IDC_BANK));
        ASSERT_TRUE(pDevices->isEnabled());
        // Fatal on failure, because the bank name and patch names expected next belong to the
        // synthesizer and mean nothing if another device is listed first.
        ASSERT_EQ(pDevices->itemText(0).toStdString(), synth->m_strName);
        EXPECT_EQ(pBanks->currentText(), "Synth Bank");
        EXPECT_EQ(dialog.GetPatches()->GetProgramName(1), "Strings");
        if (c.bCopy)
            dialog.accept();
        else
            dialog.reject();
        EXPECT_FALSE(dialog.IsCopyMode());
        EXPECT_TRUE(dialog.isVisible()) << "leaving copy mode keeps the dialog open";
        EXPECT_EQ(dialog.windowTitle(), "Patch Names");
        EXPECT_EQ(pBanks->currentText(), "Keys Bank");
        EXPECT_FALSE(pBanks->isEnabled());
        if (c.bCopy)
            Grab(dialog, "patch_names.png");
        dialog.accept();
        EXPECT_EQ(dialog.result(), IDOK);
        // Copying replaces the whole set instead of merging it. "Organ" at 0 disappears because
        // the source has nothing there, "Strings" arrives at 1, and "Harp" at 5 becomes "Choir".
        // After a cancelled copy the second OK stores the names the bank already had.
        EXPECT_EQ(Names(bank), c.names);
        // The source bank is only read, so it must be the same after either case.
        EXPECT_EQ(Names(other), std::vector<std::string>({"", "Strings", "Choir"}));
        // The bank outlives the dialog of each pass, so its first contents are rebuilt here.
        // Without this the Cancel case would start from the copied names and fail.
        bank->GetPrograms()->RemoveAllPrograms(FALSE);
        new CMidiProgram(bank->GetPrograms(), 0, "Organ");
        new CMidiProgram(bank->GetPrograms(), 5, "Harp");
    }
}

// The patch audition on the built-in synthesizer, rendered offline: clicking a patch sends
// its bank and program to the device's first enabled channel and makes that channel the
// controller's echo, so a key struck on the keyboard sounds there with that patch.
class PatchAuditionTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    PatchAuditionTest() : CMidiSetupSystem(true) {}
    // The setup is here and not in the constructor because GTEST_SKIP and the fatal ASSERT macros
    // return from the function they are used in, which a constructor does not allow. TearDown
    // still runs after a skip or a failed assertion.
    void SetUp() override {
        if (FindGeneralMidiSoundFont().empty())
            GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
        // The outputs as the backends now list them: the synthesizer's among them.
        UINT nSynth = midiOutGetNumDevs();
        // nSynth starts at the number of devices, which is one past the last valid index. If no
        // port has the synthesizer's name, midiOutOpen gets that invalid index and the assertion
        // below stops the test instead of playing on some other output.
        for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
            MIDIOUTCAPS caps;
            if (midiOutGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == kSoftSynthPortName)
                nSynth = i;
        }
        ASSERT_EQ(MMSYSERR_NOERROR, midiOutOpen(&out, nSynth, 0, 0, CALLBACK_NULL));
        // Puts the opened handle into the fixture's port, so that what the synth device sends
        // reaches the synthesizer. The test later compares the echo port with this same handle.
        synthPort->m_hOutput = out;
        bank = synth->AddBank(0, "Synth Bank");
        new CMidiProgram(bank->GetPrograms(), 5, "Harp");
        BOOL* channels = config->GetDeviceChannels(synth);
        ASSERT_NE(channels, nullptr);
        // Switches off channel indexes 0, 1 and 2 directly in the configuration's own array. The
        // first enabled one is then index 3, the channel the test expects for the echo and in the
        // low digit of the status bytes.
        std::fill(channels, channels + 3, FALSE);
    }
    // After a skip no output was opened, hence the null check. The port's handle is cleared as
    // well, so the fixture's own teardown does not find a handle that has been closed.
    void TearDown() override {
        if (out != nullptr) {
            midiOutReset(out);
            midiOutClose(out);
        }
        synthPort->m_hOutput = nullptr;
    }

    // The order of these members matters. The clock must exist before the object that installs its
    // address, and since members are destroyed in reverse order, the installed pointer is
    // withdrawn before the clock goes.
    CVirtualClock clock{10000};
    CScopedMidiClock useClock{&clock};
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
    HMIDIOUT out = nullptr;
    CMidiBank* bank = nullptr;
    CRecordedMessages messages;
};

TEST_F(PatchAuditionTest, AClickedPatchSoundsOnTheEchoChannelWhenAKeyIsStruck) {
    CRecordPlayback* controller = system->GetRecordPlayback();
    ASSERT_NE(controller, nullptr);
    CPatchNamesDlg dialog(bank);
    dialog.show();
    // Capture begins before the patch is chosen, so the log holds the program change as well as
    // the notes. Started later, it would miss the first expected message.
    StartSoftSynthCapture();
    CPatchesCtl* patches = dialog.GetPatches();
    int nRow = 0;
    int nCol = 0;
    // The grid lays programs out in rows and columns, so the cell of program 5 depends on the
    // number of rows and is computed instead of being written down.
    dialogs::PatchCellOfProgram(5, patches->GetRowCount(), nRow, nCol);
    patches->SetCurrentCell(nRow, nCol);
    HMIDIOUT hEcho = nullptr;
    int nEchoChannel = -1;
    controller->GetEchoPortAndChannel(hEcho, nEchoChannel);
    EXPECT_TRUE(hEcho == out) << "the synthesizer's port is the echo";
    EXPECT_EQ(nEchoChannel, 3) << "the device's first enabled channel";

    // Middle C struck on the keyboard's channel 1 sounds on the echo channel.
    CMidiInPortBuffers keyboard(keysPort->m_hInput);
    // The buffers carry their own echo flag, and it is set before the first message so that the
    // struck key is passed on to the echo port.
    keyboard.m_bEcho = TRUE;
    // A short MIDI message is packed with the status in the low byte: 0x90 is note-on for the
    // first channel, 0x3C is key 60 and 0x7F is velocity 127. The matching release below uses
    // status 0x80 with the same key.
    HandleMidiInput(controller, keysPort->m_hInput, &keyboard, MIM_DATA, 0x7F3C90, 0);
    clock.Advance(200);
    HandleMidiInput(controller, keysPort->m_hInput, &keyboard, MIM_DATA, 0x003C80, 0);
    const std::vector<float> audio = FinishSoftSynthCapture(400);
    std::vector<DWORD> taken;
    // The mask 0xF0 removes the channel from the status byte, so control changes are left out on
    // every channel. What remains does not depend on how the device selects its banks.
    for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog())
        if ((m.dwMsg & 0xF0) != 0xB0) // the bank select's controllers, by the bank's method
            taken.push_back(m.dwMsg);
    // 0x05C3 is a program change to program 5 on channel index 3. The two notes keep their key and
    // velocity, and only their channel digit changes: 0x90 becomes 0x93 and 0x80 becomes 0x83.
    EXPECT_EQ(taken, (std::vector<DWORD>{0x05C3, 0x7F3C93, 0x003C83}));
    // One sample above 0.001 is enough. The test asks whether there is sound at all, not what it
    // sounds like.
    EXPECT_TRUE(std::any_of(audio.begin(), audio.end(), [](float f) { return f > 1e-3f; }))
        << "the key sounds";
    EXPECT_TRUE(messages.shown.empty());
}

class DevicePropertiesTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    // Drum channels are stored by index from 0, so index 9 is the channel that the dialog shows as
    // "10".
    DevicePropertiesTest() {
        gm = keys->AddBank(0, "Main");
        BOOL drums[16] = {};
        drums[9] = TRUE;
        keys->SetDrumChannels(drums);
    }
    static QLineEdit* Edit(CDialog& d, int nID) { return dynamic_cast<QLineEdit*>(d.GetDlgItem(nID)); }
    static QCheckBox* Check(CDialog& d, int nID) { return dynamic_cast<QCheckBox*>(d.GetDlgItem(nID)); }
    static QListWidget* Banks(CDialog& d) {
        return dynamic_cast<QListWidget*>(d.GetDlgItem(CDevicePropertiesDlg::IDC_BANKS));
    }
    // Qt keeps the current row and the selection as separate states, so both are set. The row must
    // exist, because item() returns null for one that does not.
    static void SelectBank(CDialog& d, int row) {
        Banks(d)->setCurrentRow(row);
        Banks(d)->item(row)->setSelected(true);
    }
    // Keeps the device's own order, which the bank test relies on to see that a default bank moves
    // to the front.
    std::vector<std::string> BankNames(const CMidiDevice* pDevice) const {
        std::vector<std::string> names;
        for (const CMidiBank* p : *pDevice->GetBanks())
            names.push_back(p->m_strName);
        return names;
    }

    CRecordedMessages messages;
    // The bank "Main", which starts without programs. The General MIDI test depends on that when
    // it expects program 0 to be null after the answer No.
    CMidiBank* gm = nullptr;
};

TEST_F(DevicePropertiesTest, ShowsTheDeviceAndItsKind) {
    const struct {
        CMidiDevice* device;
        const char* kind;
        bool bPortChecksEnabled;
        bool bDefault;
    } cases[] = {{keys, "External MIDI Device", true, true},
                 {synth, "Internal Software Synth", false, false}};
    for (const auto& c : cases) {
        CDevicePropertiesDlg dialog(config, c.device);
        dialog.OnInitDialog();
        EXPECT_EQ(Edit(dialog, CDevicePropertiesDlg::IDC_NAME)->text().toStdString(), c.device->m_strName);
        EXPECT_EQ(dynamic_cast<QLabel*>(dialog.GetDlgItem(CDevicePropertiesDlg::IDC_KIND))->text(), c.kind);
        // The output and input checks can be changed for the external device only. For the
        // internal synthesizer both are disabled.
        EXPECT_EQ(Check(dialog, CDevicePropertiesDlg::IDC_OUTPUT)->isEnabled(), c.bPortChecksEnabled);
        EXPECT_EQ(Check(dialog, CDevicePropertiesDlg::IDC_INPUT)->isEnabled(), c.bPortChecksEnabled);
        EXPECT_EQ(Check(dialog, CDevicePropertiesDlg::IDC_DEFAULT)->isChecked(), c.bDefault);
        auto* pMethods = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CDevicePropertiesDlg::IDC_METHOD));
        EXPECT_EQ(pMethods->itemText(3), "Patch 100 to 127");
        // The position in the list is the stored bank select mode itself. Reordering or inserting
        // entries would change what the modes already stored in devices mean.
        EXPECT_EQ(pMethods->currentIndex(), c.device->m_nBankSelectMode);
    }
    CDevicePropertiesDlg dialog(config, keys);
    dialog.show();
    EXPECT_EQ(Edit(dialog, CDevicePropertiesDlg::IDC_DRUM_CHANNELS)->text(), "10");
    ASSERT_EQ(Banks(dialog)->count(), 1);
    std::string listed;
    // The expected text comes from the bank's own formatting, so the list must use the same call
    // with the same flags. A change to the format needs no change here.
    gm->FormatBankValue(listed, TRUE, FALSE, TRUE);
    EXPECT_EQ(Banks(dialog)->item(0)->text().toStdString(), listed);
    // Echo follows the input check, and its change is stored at once.
    EXPECT_TRUE(Check(dialog, CDevicePropertiesDlg::IDC_ECHO)->isEnabled());
    // Clicked twice: the first click clears the input check and disables echo, the second brings
    // both back. Echo must be enabled again before its own click below, since Qt ignores click()
    // on a disabled button.
    Check(dialog, CDevicePropertiesDlg::IDC_INPUT)->click();
    EXPECT_FALSE(Check(dialog, CDevicePropertiesDlg::IDC_ECHO)->isEnabled());
    Check(dialog, CDevicePropertiesDlg::IDC_INPUT)->click();
    const BOOL bEcho = keys->m_bEcho;
    Check(dialog, CDevicePropertiesDlg::IDC_ECHO)->click();
    EXPECT_NE(keys->m_bEcho, bEcho);
    Grab(dialog, "device_properties.png");
    dialog.reject();
    EXPECT_TRUE(keys->m_bInput) << "Cancel keeps the input flag";
}

// The refused cases come first because all cases share one device. They expect drum channel index
// 9 to be still set, and the last accepted case renames the device and clears its drum channels.
// The delay limits are inclusive: 2000 is stored, while 2001 and -1 are refused.
TEST_F(DevicePropertiesTest, OkRefusesBadNamesDelaysAndDrumChannels) {
    const struct {
        const char* name;
        const char* delay;
        const char* drums;
        const char* message; // null: accepted
    } cases[] = {
        {"Keys, upstairs", "0", "10", CDevicePropertiesDlg::kComma},
        {kSoftSynthPortName, "0", "10", CDevicePropertiesDlg::kNameTaken},
        {"Keys", "2001", "10", "Please enter an integer between 0 and 2000."},
        {"Keys", "-1", "10", "Please enter an integer between 0 and 2000."},
        {"Keys", "0", "-2", CDevicePropertiesDlg::kBadDrumChannels},
        {"Keys", "2000", "9,10", nullptr},
        {"Stage Keys", "15", "", nullptr},
    };
    for (const auto& c : cases) {
        messages.shown.clear();
        // Read before the dialog opens, so that a refusal can be shown to leave the name
        // untouched.
        const std::string before = keys->m_strName;
        CDevicePropertiesDlg dialog(config, keys);
        dialog.OnInitDialog();
        Edit(dialog, CDevicePropertiesDlg::IDC_NAME)->setText(c.name);
        Edit(dialog, CDevicePropertiesDlg::IDC_DELAY)->setText(c.delay);
        Edit(dialog, CDevicePropertiesDlg::IDC_DRUM_CHANNELS)->setText(c.drums);
        dialog.accept();
        SCOPED_TRACE(c.name + std::string(" ") + c.delay + " " + c.drums);
        if (c.message != nullptr) {
            // Exactly one message is expected, and the result must not be IDOK, so a refused OK
            // neither reports twice nor closes the dialog as accepted.
            EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
            EXPECT_NE(dialog.result(), IDOK);
            EXPECT_EQ(keys->m_strName, before);
            EXPECT_TRUE(keys->m_bDrumChannels[9]);
        } else {
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_EQ(dialog.result(), IDOK);
            EXPECT_EQ(keys->m_strName, c.name);
            // The stored values are turned back into text and compared with what was typed.
            // Accepted cases must therefore be written as the formatting gives them, such as
            // "9,10" without a space and a delay without leading zeros.
            EXPECT_EQ(std::to_string(keys->m_nHardwareDelay), c.delay);
            std::string drums;
            keys->FormatDrumChannels(drums);
            EXPECT_EQ(drums, c.drums);
        }
    }
}

// With no other output device the default cannot be given up: keys stays the default and nothing
// is said. With the synthesizer available it takes over, and one message names it.
TEST_F(DevicePropertiesTest, ClearingTheDefaultPicksAnotherOutputDeviceWhenThereIsOne) {
    for (const bool bOther : {false, true}) {
        messages.shown.clear();
        // Without its port's output the synthesizer is no output device.
        synthPort->m_hOutput = bOther ? reinterpret_cast<HMIDIOUT__*>(0x51) : nullptr;
        // Each pass starts with keys as the default, so the check box is set when the dialog opens
        // and clearing it is a real change.
        config->SetDefaultOutputDevice(keys);
        CDevicePropertiesDlg dialog(config, keys);
        dialog.OnInitDialog();
        Check(dialog, CDevicePropertiesDlg::IDC_DEFAULT)->setChecked(false);
        dialog.accept();
        EXPECT_EQ(config->GetDefaultOutputDevice(), bOther ? synth : keys);
        EXPECT_EQ(messages.shown.size(), bOther ? 1u : 0u);
        if (bOther) {
            EXPECT_NE(messages.shown[0].find(kSoftSynthPortName), std::string::npos);
        }
    }
    // The loop leaves the synthesizer as the default, so this dialog opens with the box clear.
    // Setting it and pressing OK brings the default back to keys.
    CDevicePropertiesDlg dialog(config, keys);
    dialog.OnInitDialog();
    Check(dialog, CDevicePropertiesDlg::IDC_DEFAULT)->setChecked(true);
    dialog.accept();
    EXPECT_EQ(config->GetDefaultOutputDevice(), keys);
}

// The device has a bank, but opening the dialog selects none. Each command must then show its own
// message and stop there, which the comparison with a list of one message proves.
TEST_F(DevicePropertiesTest, BankCommandsWithoutASelectionSayWhatToSelect) {
    const struct {
        void (CDevicePropertiesDlg::*command)();
        const char* message;
    } cases[] = {{&CDevicePropertiesDlg::OnEditBank, CDevicePropertiesDlg::kSelectToEdit},
                 {&CDevicePropertiesDlg::OnDeleteBank, CDevicePropertiesDlg::kSelectToDelete},
                 {&CDevicePropertiesDlg::OnEditPatchNames, CDevicePropertiesDlg::kSelectForNames},
                 {&CDevicePropertiesDlg::OnEditDrumNotes, CDevicePropertiesDlg::kSelectForDrums}};
    CDevicePropertiesDlg dialog(config, keys);
    dialog.OnInitDialog();
    for (const auto& c : cases) {
        messages.shown.clear();
        (dialog.*c.command)();
        EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
    }
}

TEST_F(DevicePropertiesTest, BanksAreAddedEditedAndDeletedThroughTheirDialogs) {
    CDevicePropertiesDlg dialog(config, keys);
    dialog.OnInitDialog();
    int nAnswer = IDCANCEL;
    // Replaces the modal bank dialog. It fills in the results even when it answers Cancel, so the
    // caller has to look at the answer before using them. nAnswer is captured by reference, so
    // changing it later changes the reply.
    dialog.m_bankDialog = [&](CMidiBank* pBank, bool bNew, std::string& name, int& nValue, BOOL& bDefault) {
        // The new bank exists under this name before its dialog is asked, which is why Cancel has
        // to delete it again. For a bank that is not new the name is not checked.
        EXPECT_TRUE(!bNew || pBank->m_strName == "New MIDI Bank");
        name = "Strings";
        nValue = 130;
        bDefault = TRUE;
        return nAnswer;
    };
    dialog.OnAddBank();
    EXPECT_EQ(BankNames(keys), std::vector<std::string>{"Main"}) << "Cancel deletes the new bank";
    nAnswer = IDOK;
    dialog.OnAddBank();
    EXPECT_EQ(BankNames(keys), std::vector<std::string>({"Strings", "Main"})) << "the default comes first";
    // The value 130 comes from the bank just added. Being the default it is now first in the
    // device, ahead of "Main" with value 0.
    EXPECT_EQ(keys->GetFirstBankValue(), 130);
    EXPECT_EQ(Banks(dialog)->count(), 2);
    // Delete answered with Cancel keeps the bank, with OK removes it.
    for (const int reply : {IDCANCEL, IDOK}) {
        messages.shown.clear();
        messages.reply = reply;
        // Row 0 is "Strings", the default bank added above. It is selected again in each pass, so
        // the second question does not depend on what the first one left selected.
        SelectBank(dialog, 0);
        dialog.OnDeleteBank();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CDevicePropertiesDlg::kDeleteQuestion});
    }
    EXPECT_EQ(BankNames(keys), std::vector<std::string>{"Main"});
    // The patch names of the selected bank.
    CMidiBank* pNamed = nullptr;
    dialog.m_patchNamesDialog = [&](CMidiBank* pBank) {
        pNamed = pBank;
        return IDOK;
    };
    SelectBank(dialog, 0);
    dialog.OnEditPatchNames();
    EXPECT_EQ(pNamed, gm);
    // And its drum notes.
    CMidiBank* pDrums = nullptr;
    dialog.m_drumNotesDialog = [&](CMidiBank* pBank) {
        pDrums = pBank;
        return IDOK;
    };
    SelectBank(dialog, 0);
    dialog.OnEditDrumNotes();
    EXPECT_EQ(pDrums, gm);
}

TEST_F(DevicePropertiesTest, GeneralMidiAddsChannelTenToTheDrumChannels) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"9", "9,10"}, {"1,10", "1,10"}, {"", "10"}, {"9 11", "9,10"}};
    for (const auto& c : cases) {
        // The device outlives each dialog, so the bank made by the previous case is removed before
        // the next dialog fills its list. The search is repeated after each deletion because the
        // old pointer is no longer valid.
        for (CMidiBank* pBank = keys->FindBankByName("General MIDI"); pBank != nullptr;
             pBank = keys->FindBankByName("General MIDI"))
            keys->DeleteBank(pBank);
        CDevicePropertiesDlg dialog(config, keys);
        dialog.OnInitDialog();
        Edit(dialog, CDevicePropertiesDlg::IDC_DRUM_CHANNELS)->setText(c.before);
        // With no bank selected the command creates a bank "General MIDI". Channel 10 is added
        // only when it is not there, so "1,10" is unchanged and "" becomes "10". In "9 11" the
        // space does not separate channels: 9 is kept, 11 is lost, and 10 is added.
        dialog.OnSetGeneralMidi();
        EXPECT_EQ(Edit(dialog, CDevicePropertiesDlg::IDC_DRUM_CHANNELS)->text(), c.after) << c.before;
        CMidiBank* pGm = keys->FindBankByName("General MIDI");
        ASSERT_NE(pGm, nullptr);
        EXPECT_EQ(Name(pGm, 0).empty(), false);
        EXPECT_TRUE(Banks(dialog)->currentItem() != nullptr);
    }
    // With a bank selected, the question; No leaves the bank alone.
    CDevicePropertiesDlg dialog(config, keys);
    dialog.OnInitDialog();
    // Row 0 is "Main". A selected bank is filled in place instead of a new one being created, and
    // since this overwrites its patches the command asks first.
    SelectBank(dialog, 0);
    messages.reply = IDNO;
    messages.shown.clear();
    dialog.OnSetGeneralMidi();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("for bank 'Main' with"), std::string::npos);
    EXPECT_EQ(gm->FindProgram(0), nullptr);
    // The same dialog and selection are used again, so the answer alone decides whether program 0
    // appears in the bank.
    messages.reply = IDYES;
    dialog.OnSetGeneralMidi();
    EXPECT_NE(gm->FindProgram(0), nullptr);
}

class DeviceCommandsTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    DeviceCommandsTest() {
        frame = new CMidiDeviceConfigFrameWnd;
        frame->resize(760, 320);
        frame->show();
        view = frame->GetView();
    }
    // The window is deleted here, while the MIDI system in the base class still exists. The hooks
    // are shared beyond this test and the one set below captures local variables by reference, so
    // the earlier hooks must be put back.
    ~DeviceCommandsTest() override {
        delete frame;
        GetDeviceDialogHooks() = previous;
    }

    // A copy, taken before the constructor's body runs and so before a test can replace a hook.
    CDeviceDialogHooks previous = GetDeviceDialogHooks();
    CRecordedMessages messages;
    CMidiDeviceConfigFrameWnd* frame = nullptr;
    CMidiDeviceConfigView* view = nullptr;
};

TEST_F(DeviceCommandsTest, ANewDeviceStaysOnlyWithOkAndPropertiesNeedADevice) {
    bool bAnswer = false;
    CMidiDevice* pShown = nullptr;
    // Replaces the properties dialog for both commands. pShown tells that it was opened and for
    // which device, and bAnswer plays OK or Cancel.
    GetDeviceDialogHooks().properties = [&](CMidiDeviceConfig*, CMidiDevice* pDevice, QWidget*) {
        pShown = pDevice;
        return bAnswer;
    };
    EXPECT_FALSE(view->IsCommandEnabled(ID_DEVICE_PROPERTIES));
    ASSERT_TRUE(view->IsCommandEnabled(ID_DEVICE_NEW));
    view->RunCommand(ID_DEVICE_NEW);
    // The device exists while its dialog is open and is deleted after Cancel. From here pShown may
    // only be compared with null, not followed.
    ASSERT_NE(pShown, nullptr);
    EXPECT_EQ(manager->FindDeviceByName("New Device"), nullptr) << "Cancel deletes it again";
    bAnswer = true;
    view->RunCommand(ID_DEVICE_NEW);
    CMidiDevice* pNew = manager->FindDeviceByName("New Device");
    ASSERT_NE(pNew, nullptr);
    EXPECT_TRUE(pNew->m_bExternal && pNew->m_bOutput);
    // The new device becomes the selected one, and this is what enables the Properties command,
    // which was disabled at the start.
    EXPECT_EQ(view->GetSelectedDevice(), pNew);
    // Cleared so that the comparison below proves the dialog opened again, and not just that the
    // earlier call left the same pointer.
    pShown = nullptr;
    ASSERT_TRUE(view->IsCommandEnabled(ID_DEVICE_PROPERTIES));
    view->RunCommand(ID_DEVICE_PROPERTIES);
    EXPECT_EQ(pShown, pNew);
}

} // namespace
