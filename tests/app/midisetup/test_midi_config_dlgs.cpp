// The small dialogs of the MIDI setup on a configuration of the test's own: what each lists,
// refuses and changes. The dialogs are driven without being shown; their messages are
// recorded.
#include "MidiSetupFixture.h"

#include "app/midisetup/MidiConfigDlgs.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QV;

// Runs each dialog without showing it: a test constructs the dialog, calls OnInitDialog itself to
// fill the controls, changes controls looked up by ID, then calls accept or OnConnect and reads
// the dialog's public result and the recorded messages. The fixture supplies one manager holding
// two configurations and two devices, and googletest builds it anew for each test, so changes do
// not carry over. Within a test the list of shown messages keeps growing, so a step that compares
// the whole list depends on what was shown or cleared before it. The reply member is the answer a
// question box gets.
class MidiConfigDlgsTest : public ::testing::Test {
protected:
    MidiConfigDlgsTest() {
        // Comes before any dialog is constructed, since Qt widgets need an application object.
        MidiSetupTestApp();
        manager.Init(TRUE);
        // Passing the manager's list to the constructor is the only registration done; the dialogs
        // later list these objects, and nothing here deletes them.
        home = new CMidiDeviceConfig(manager.m_pConfigs, "Home", FALSE);
        studio = new CMidiDeviceConfig(manager.m_pConfigs, "Studio", FALSE);
        // Studio is created second but made current, so a list in creation order can be told from
        // one that puts the current configuration first.
        manager.SetCurrentConfig(studio);
        synth = new CMidiDevice(manager.m_pDevices, "Synth", TRUE, nullptr);
        // An internal device: the connection dialog, which is for external ones, must leave Synth
        // out of its device list.
        synth->m_bExternal = FALSE;
        synth->m_bOutput = TRUE;
        keys = new CMidiDevice(manager.m_pDevices, "Keys", TRUE, nullptr);
        keys->m_bExternal = TRUE;
        keys->m_bOutput = TRUE;
        // Keys plays but does not record, which is what makes connecting it to an input-only port
        // questionable.
        keys->m_bInput = FALSE;
    }

    // Registers a port that needs no hardware and marks it as detected. Tests choose the
    // directions and the internal or external kind, since the dialogs filter on them.
    CWindowsMidiPort* AddPort(const std::string& name, BOOL bIn, BOOL bOut, BOOL bExternal) {
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, name);
        pPort->m_bInput = bIn;
        pPort->m_bOutput = bOut;
        pPort->m_bExternal = bExternal;
        pPort->m_bDetected = TRUE;
        return pPort;
    }

    // Gives null when the ID has no control or the control is of another class.
    static QLineEdit* Edit(CDialog& dialog, int nID) {
        return dynamic_cast<QLineEdit*>(dialog.GetDlgItem(nID));
    }
    static QComboBox* Combo(CDialog& dialog, int nID) {
        return dynamic_cast<QComboBox*>(dialog.GetDlgItem(nID));
    }
    // Keeps the combo's order, so comparing the result checks the sorting as well as the contents.
    static QStringList Entries(QComboBox* pCombo) {
        QStringList entries;
        for (int i = 0; i < pCombo->count(); ++i)
            entries << pCombo->itemText(i);
        return entries;
    }

    // Declared ahead of the manager, so it is constructed before it and destroyed after it.
    CRecordedMessages messages;
    CMidiDeviceConfigManager manager;
    CMidiDeviceConfig* home = nullptr;
    CMidiDeviceConfig* studio = nullptr;
    CMidiDevice* synth = nullptr;
    CMidiDevice* keys = nullptr;
};

TEST_F(MidiConfigDlgsTest, ConfigurationListsChooseTheCurrentOneOrTheOneToUpdate) {
    CMidiDeviceConfigDlg choose(&manager, studio);
    choose.OnInitDialog();
    EXPECT_EQ(Entries(Combo(choose, CMidiDeviceConfigDlg::IDC_CONFIGURATIONS)),
              QStringList({"Home", "Studio"}));
    // Index 1 is Studio, the configuration handed to the constructor.
    EXPECT_EQ(Combo(choose, CMidiDeviceConfigDlg::IDC_CONFIGURATIONS)->currentIndex(), 1);
    Combo(choose, CMidiDeviceConfigDlg::IDC_CONFIGURATIONS)->setCurrentIndex(0);
    choose.accept();
    EXPECT_EQ(choose.m_pResult, home);

    CSelectMidiConfigDlg update(&manager);
    update.OnInitDialog();
    // Here the current configuration leads, so accepting with the selection untouched returns
    // Studio.
    EXPECT_EQ(Entries(Combo(update, CSelectMidiConfigDlg::IDC_CONFIGURATIONS)),
              QStringList({"Studio", "Home"}));
    update.accept();
    EXPECT_EQ(update.m_pResult, studio);
}

TEST_F(MidiConfigDlgsTest, ConfigurationNamesRefuseCommasAndTitlesFollowTheUse) {
    struct Case {
        BOOL bNew, bClone;
        const char* title;
        const char* ok;
    } cases[] = {{TRUE, TRUE, "Save Configration As", "Save As"},
                 {TRUE, FALSE, "New Device Configuration", "Create Config"},
                 {FALSE, FALSE, "Rename Device Configuration", "OK"}};
    for (const Case& c : cases) {
        CRenameConfigDlg dialog("Home", c.bNew, c.bClone);
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
        auto* pButtons = dialog.findChild<QDialogButtonBox*>();
        // The button text may contain an ampersand marking its shortcut key, which is no part of
        // the wording under test.
        EXPECT_EQ(pButtons->button(QDialogButtonBox::Ok)->text().remove('&').toStdString(), c.ok);
    }
    CRenameConfigDlg dialog("Home", FALSE, FALSE);
    dialog.OnInitDialog();
    EXPECT_EQ(Edit(dialog, CRenameConfigDlg::IDC_NAME)->text(), "Home");
    Edit(dialog, CRenameConfigDlg::IDC_NAME)->setText("Home, upstairs");
    dialog.accept();
    // The comma is refused before the name is stored: m_strName keeps the old value, and the same
    // dialog can be corrected and accepted again.
    EXPECT_EQ(messages.shown, std::vector<std::string>{CRenameConfigDlg::kCommaMessage});
    EXPECT_EQ(dialog.m_strName, "Home");
    Edit(dialog, CRenameConfigDlg::IDC_NAME)->setText("Home upstairs");
    dialog.accept();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_strName, "Home upstairs");
}

TEST_F(MidiConfigDlgsTest, DevicesAreClonedWithTheirBanksAndRenamedToFreeNames) {
    CMidiBank* pBank = synth->AddBank(0, "General MIDI");
    // Program 0 in bank 0 is what FindProgram(0, 0) must find in the clone, showing that the copy
    // reaches below the bank.
    new CMidiProgram(pBank->GetPrograms(), 0, "Piano");
    CCloneDeviceDlg clone(synth);
    clone.OnInitDialog();
    EXPECT_EQ(Edit(clone, CCloneDeviceDlg::IDC_FROM)->text(), "Synth");
    EXPECT_FALSE(Edit(clone, CCloneDeviceDlg::IDC_FROM)->isEnabled());
    EXPECT_EQ(Edit(clone, CCloneDeviceDlg::IDC_NEW_NAME)->text(), "New Device");
    Edit(clone, CCloneDeviceDlg::IDC_NEW_NAME)->setText("Synth Two");
    clone.accept();
    // Fatal on failure, because the result is dereferenced below.
    ASSERT_NE(clone.m_pResult, nullptr);
    EXPECT_EQ(manager.FindDeviceByName("Synth Two"), clone.m_pResult);
    EXPECT_EQ(clone.m_pResult->FindProgram(0, 0)->m_strName, "Piano");

    // The order matters: all cases rename the same device, and the refused ones expect it to be
    // called Keys still, so the successful rename comes last. Synth Two is taken because of the
    // clone made above.
    struct Case {
        const char* name;
        const char* message; // null: renamed
    } cases[] = {{"", CRenameMIDIDevice::kEmptyMessage},
                 {"Synth Two", CRenameMIDIDevice::kTakenMessage},
                 {"Desk Keys", nullptr}};
    for (const Case& c : cases) {
        messages.shown.clear();
        CRenameMIDIDevice rename(&manager, keys);
        rename.OnInitDialog();
        Edit(rename, CRenameMIDIDevice::IDC_NEW_NAME)->setText(c.name);
        rename.accept();
        if (c.message != nullptr) {
            EXPECT_EQ(messages.shown, std::vector<std::string>{c.message}) << c.name;
            EXPECT_EQ(keys->m_strName, "Keys");
        } else {
            EXPECT_TRUE(messages.shown.empty());
            EXPECT_EQ(keys->m_strName, "Desk Keys");
        }
    }
}

TEST_F(MidiConfigDlgsTest, ConnectingAnExternalDeviceChecksThePortsDirectionsAndOtherConnections) {
    {
        // With no ports added yet, the combo holds just its placeholder, which does not count as a
        // choice when connecting.
        CConnectDeviceToPortDlg dialog(studio, nullptr);
        dialog.OnInitDialog();
        EXPECT_EQ(Entries(Combo(dialog, CConnectDeviceToPortDlg::IDC_PORTS)),
                  QStringList({CConnectDeviceToPortDlg::kNoPort}));
        dialog.OnConnect();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CConnectDeviceToPortDlg::kChooseBoth});
    }
    CWindowsMidiPort* pIn = AddPort("USB In", TRUE, FALSE, TRUE);
    CWindowsMidiPort* pOut = AddPort("USB Out", FALSE, TRUE, TRUE);
    // An internal port, added to show that it stays out of the port list checked below.
    AddPort("Soft Synth", FALSE, TRUE, FALSE);
    // An input-only port for a device that does not record: asked, and No keeps the dialog.
    messages.shown.clear();
    messages.reply = IDNO;
    {
        CConnectDeviceToPortDlg dialog(studio, pIn);
        dialog.OnInitDialog();
        EXPECT_EQ(Entries(Combo(dialog, CConnectDeviceToPortDlg::IDC_PORTS)),
                  QStringList({"USB In", "USB Out"}));
        EXPECT_EQ(Entries(Combo(dialog, CConnectDeviceToPortDlg::IDC_DEVICES)), QStringList({"Keys"}));
        dialog.OnConnect();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CConnectDeviceToPortDlg::kInOnly});
        EXPECT_EQ(dialog.m_pConnection, nullptr);
    }
    // Output: connected; a second output port is then refused with the first port's name.
    messages.shown.clear();
    // The reply is still IDNO, so a needless question here would be declined and leave no
    // connection.
    CConnectDeviceToPortDlg first(studio, pOut);
    first.OnInitDialog();
    first.OnConnect();
    ASSERT_NE(first.m_pConnection, nullptr);
    EXPECT_EQ(first.m_pConnection->m_pPort, pOut);
    EXPECT_EQ(first.result(), IDOK);
    CWindowsMidiPort* pOut2 = AddPort("USB Out 2", FALSE, TRUE, TRUE);
    CConnectDeviceToPortDlg second(studio, pOut2);
    second.OnInitDialog();
    second.OnConnect();
    // The list was not cleared after the first dialog, so this also proves that the successful
    // connection showed nothing.
    EXPECT_EQ(messages.shown,
              std::vector<std::string>{"This MIDI device is already connected to the port named: USB Out"});
    EXPECT_EQ(second.m_pConnection, nullptr);
}

TEST_F(MidiConfigDlgsTest, APortKindAgainstTheDetectedOneIsConfirmed) {
    CWindowsMidiPort* pPort = AddPort("Soft Synth", FALSE, TRUE, FALSE);
    // A question needs both a detected port and a choice that differs from the detected kind. The
    // third case agrees with detection and the fourth was never detected, so its IDNO goes unused
    // and the dialog is accepted.
    struct Case {
        BOOL bDetected, bDetectedExternal;
        bool bChooseExternal;
        int reply;
        const char* question; // null: none asked
        bool bAccepted;
    } cases[] = {
        {TRUE, FALSE, true, IDNO,
         "Are you sure that this Windows MIDI port is an external port, even though Quillora "
         "detected it differently?",
         false},
        {TRUE, FALSE, true, IDYES,
         "Are you sure that this Windows MIDI port is an external port, even though Quillora "
         "detected it differently?",
         true},
        {TRUE, FALSE, false, IDYES, nullptr, true},
        {FALSE, FALSE, true, IDNO, nullptr, true},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        messages.reply = c.reply;
        CPortPropertiesDlg dialog(pPort, c.bDetected, c.bDetectedExternal, FALSE, FALSE, TRUE);
        dialog.OnInitDialog();
        EXPECT_FALSE(dialog.GetDlgItem(CPortPropertiesDlg::IDC_OPEN_INPUT)->isEnabled());
        // Checking one radio button of an exclusive group unchecks the other, so setting the
        // wanted one is enough.
        dynamic_cast<QRadioButton*>(dialog.GetDlgItem(c.bChooseExternal ? CPortPropertiesDlg::IDC_EXTERNAL
                                                                         : CPortPropertiesDlg::IDC_INTERNAL))
            ->setChecked(true);
        dialog.accept();
        EXPECT_EQ(messages.shown.size(), c.question != nullptr ? 1u : 0u);
        // The size check above does not stop the test, and front() on an empty vector is
        // undefined, hence the second condition.
        if (c.question != nullptr && !messages.shown.empty()) {
            EXPECT_EQ(messages.shown.front(), c.question);
        }
        EXPECT_EQ(dialog.result() == IDOK, c.bAccepted);
        if (c.bAccepted) {
            EXPECT_EQ(dialog.m_nExternal, c.bChooseExternal ? 1 : 0);
        }
    }
}

TEST_F(MidiConfigDlgsTest, PortChoicesForAnImportAndThePortsToOpen) {
    CWindowsMidiPort* pZeta = AddPort("Zeta Out", FALSE, TRUE, TRUE);
    CWindowsMidiPort* pAlpha = AddPort("Alpha Out", TRUE, TRUE, TRUE);
    AddPort("Only In", TRUE, FALSE, TRUE);
    {
        CPortForImportedDeviceDlg dialog(studio, nullptr);
        dialog.OnInitDialog();
        auto* pList = dynamic_cast<QListWidget*>(dialog.GetDlgItem(CPortForImportedDeviceDlg::IDC_PORTS));
        // Zeta Out and Alpha Out; the input-only port cannot play an imported device.
        EXPECT_EQ(pList->count(), 2);
        // Nothing is selected yet, so this only shows the message; the dialog stays usable for the
        // second try.
        dialog.accept();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CPortForImportedDeviceDlg::kChoosePort});
        // This list keeps the order of creation: row 0 is Zeta Out and row 1 Alpha Out, unlike the
        // sorted list further down.
        pList->setCurrentRow(1);
        dialog.accept();
        EXPECT_EQ(dialog.m_pResult, pAlpha);
    }
    // Made before the dialog is built, so that there are connections for its check boxes to act
    // on.
    CMidiDeviceConnection* pKeysOut = studio->GetConnections()->AddConnection(pZeta, keys);
    CMidiDeviceConnection* pSynthOut = studio->GetConnections()->AddConnection(pAlpha, synth);
    CSelectPortDlg dialog(studio);
    dialog.OnInitDialog();
    auto* pOutputs = dynamic_cast<QListWidget*>(dialog.GetDlgItem(CSelectPortDlg::IDC_OUTPUTS));
    auto* pInputs = dynamic_cast<QListWidget*>(dialog.GetDlgItem(CSelectPortDlg::IDC_INPUTS));
    ASSERT_EQ(pOutputs->count(), 2);
    EXPECT_EQ(pOutputs->item(0)->text(), "Alpha Out"); // sorted by name
    // Matches the two ports added with input, Alpha Out and Only In, although Only In has no
    // connection.
    EXPECT_EQ(pInputs->count(), 2);
    for (int i = 0; i < pOutputs->count(); ++i) {
        // Outputs start out checked, so the FALSE flags expected below can only come from
        // unchecking them here.
        EXPECT_EQ(pOutputs->item(i)->checkState(), Qt::Checked);
        pOutputs->item(i)->setCheckState(Qt::Unchecked);
    }
    dialog.accept();
    // The choice is read back from the connections' own flags, which accept must have updated for
    // both ports.
    EXPECT_FALSE(pKeysOut->m_bOutput);
    EXPECT_FALSE(pSynthOut->m_bOutput);
}

} // namespace
