// Quick MIDI device setup over a MIDI system holding a configuration of the test's own: the
// built-in synthesizer and an external keyboard. Choosing a device makes it the default
// output at once, Cancel gives the old one back, OK keeps the new one; notes light the lamps
// and name the recording device; a model imported from a description file becomes a device
// connected to the chosen port.
#include "app/midisetup/QuickMidiDeviceSetupDlg.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "platform/midi/SoftSynth.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace QV;

QApplication& QuickSetupTestApp() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_midisetup";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return *static_cast<QApplication*>(QApplication::instance());
}

class CAnsweringMessages : public CUserMessages {
public:
    CAnsweringMessages() { m_pPrevious = SetUserMessages(this); }
    ~CAnsweringMessages() override { SetUserMessages(m_pPrevious); }
    int MessageBox(const std::string& text, UINT) override {
        shown.push_back(text);
        return IDOK;
    }
    void SetStatusText(const std::string& text) override { status.push_back(text); }

    std::vector<std::string> shown;
    std::vector<std::string> status;

private:
    CUserMessages* m_pPrevious = nullptr;
};

class QuickSetupTest : public ::testing::Test {
protected:
    QuickSetupTest() {
        QuickSetupTestApp();
        system = CreateMidiSystem();
        auto* pManager = new CMidiDeviceConfigManager;
        pManager->Init(TRUE);
        config = new CMidiDeviceConfig(pManager->m_pConfigs, "Home", FALSE);
        synthPort = AddPort(pManager, kSoftSynthPortName, FALSE, TRUE, FALSE);
        synthPort->m_hOutput = reinterpret_cast<HMIDIOUT__*>(0x51);
        keysPort = AddPort(pManager, "USB MIDI", TRUE, TRUE, TRUE);
        keysPort->m_hInput = reinterpret_cast<HMIDIIN__*>(0x61);
        keysPort->m_hOutput = reinterpret_cast<HMIDIOUT__*>(0x62);
        synth = new CMidiDevice(pManager->m_pDevices, kSoftSynthPortName, TRUE, nullptr);
        synth->m_bOutput = TRUE;
        synth->m_bExternal = FALSE;
        keys = new CMidiDevice(pManager->m_pDevices, "Keys", TRUE, nullptr);
        keys->m_bInput = TRUE;
        keys->m_bOutput = TRUE;
        config->GetConnections()->AddConnection(synthPort, synth);
        config->GetConnections()->AddConnection(keysPort, keys);
        config->SetDefaultOutputDevice(keys);
        system->SetConfigManager(pManager);
        pManager->SetCurrentConfig(config);
    }
    ~QuickSetupTest() override {
        std::filesystem::remove_all(folder);
        DestroyMidiSystem();
    }

    static CWindowsMidiPort* AddPort(CMidiDeviceConfigManager* pManager, const std::string& name,
                                     BOOL bIn, BOOL bOut, BOOL bExternal) {
        auto* pPort = new CWindowsMidiPort(pManager->m_pPorts, name);
        pPort->m_bInput = bIn;
        pPort->m_bOutput = bOut;
        pPort->m_bExternal = bExternal;
        pPort->m_bDetected = TRUE;
        return pPort;
    }

    void Choose(CQuickMidiDeviceSetupDlg& dialog, CMidiDevice* pDevice) {
        auto* pList = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CQuickMidiDeviceSetupDlg::IDC_DEVICES));
        pList->setCurrentIndex(pList->findText(QString::fromStdString(pDevice->m_strName)));
        dialog.OnSelectDevice();
    }

    CAnsweringMessages messages;
    CMidiSystem* system = nullptr;
    CMidiDeviceConfig* config = nullptr;
    CWindowsMidiPort* synthPort = nullptr;
    CWindowsMidiPort* keysPort = nullptr;
    CMidiDevice* synth = nullptr;
    CMidiDevice* keys = nullptr;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "quillora-quick-setup";
};

TEST_F(QuickSetupTest, AChosenDeviceIsTheDefaultAtOnceCancelGivesTheOldOneBackAndOkKeepsIt) {
    {
        CQuickMidiDeviceSetupDlg dialog(config);
        dialog.OnInitDialog();
        auto* pList = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CQuickMidiDeviceSetupDlg::IDC_DEVICES));
        ASSERT_EQ(pList->count(), 2);
        EXPECT_EQ(dialog.GetSelectedDevice(), keys); // the default when the list was filled
        Choose(dialog, synth);
        EXPECT_EQ(config->GetDefaultOutputDevice(), synth);
        dialog.reject();
        EXPECT_EQ(config->GetDefaultOutputDevice(), keys);
    }
    {
        CQuickMidiDeviceSetupDlg dialog(config);
        dialog.OnInitDialog();
        dynamic_cast<QComboBox*>(dialog.GetDlgItem(CQuickMidiDeviceSetupDlg::IDC_DEVICES))
            ->setCurrentIndex(-1);
        dialog.accept();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CQuickMidiDeviceSetupDlg::kChooseDevice});
        Choose(dialog, synth);
        dialog.accept();
        EXPECT_EQ(config->GetDefaultOutputDevice(), synth);
        EXPECT_EQ(messages.shown.size(), 1u); // no song open: no question about the staves
    }
}

TEST_F(QuickSetupTest, NotesLightTheLampsAndNameTheRecordingDevice) {
    CQuickMidiDeviceSetupDlg dialog(config);
    dialog.OnInitDialog();
    const auto hIn = reinterpret_cast<DWORD_PTR>(keysPort->m_hInput);
    dialog.OnMidiNote(0, 0x99, 0x90, 0, 100); // a port no connection uses
    EXPECT_FALSE(dialog.IsRecordingLampLit());
    EXPECT_EQ(dialog.GetRecordingDeviceText(), "");
    dialog.OnMidiNote(0, hIn, 0x90, 0, 100);
    EXPECT_TRUE(dialog.IsRecordingLampLit());
    EXPECT_EQ(dialog.GetRecordingDeviceText(), "Keys");
    dialog.OnMidiNote(0, hIn, 0x90, 0, 0); // velocity 0 ends the note
    EXPECT_FALSE(dialog.IsRecordingLampLit());
    // The playback lamp follows the notes sent to the chosen device only.
    dialog.OnMidiNote(1, reinterpret_cast<DWORD_PTR>(synthPort->m_hOutput), 0x90, 0, 90);
    EXPECT_FALSE(dialog.IsPlaybackLampLit());
    dialog.OnMidiNote(1, reinterpret_cast<DWORD_PTR>(keysPort->m_hOutput), 0x90, 0, 90);
    EXPECT_TRUE(dialog.IsPlaybackLampLit());
    dialog.OnPlaybackStopped();
    EXPECT_FALSE(dialog.IsPlaybackLampLit());
    dialog.reject();
}

TEST_F(QuickSetupTest, AnImportedModelBecomesADeviceOnTheChosenPortAndIsNotImportedTwice) {
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "acme.mdd").string();
    std::ofstream(path) << "[Manufacturers]\nMfg1=Acme\n[Devices for Mfg:Acme]\nDevice1=Box 9\n"
                           "[Device:Box 9]\nBank1=0,Tones\n[Bank:Box 9,Tones]\nProgram1=0,Warm\n";
    CWindowsMidiPort* pChosen = nullptr;
    auto choose = [&](CMidiDeviceConfig*, CWindowsMidiPort* pPreselected) {
        pChosen = pPreselected;
        return pPreselected;
    };
    {
        CQuickImportDeviceDlg dialog(path, FALSE, keys);
        dialog.m_choosePort = choose;
        dialog.OnInitDialog();
        auto* pModels = dynamic_cast<QListWidget*>(dialog.GetDlgItem(CQuickImportDeviceDlg::IDC_MODELS));
        ASSERT_EQ(pModels->count(), 1);
        EXPECT_EQ(pModels->item(0)->text(), "Acme: Box 9");
        dialog.accept();
        EXPECT_EQ(messages.shown, std::vector<std::string>{CQuickImportDeviceDlg::kChooseModel});
        pModels->setCurrentRow(0);
        messages.shown.clear();
        dialog.accept();
        ASSERT_NE(dialog.m_pResult, nullptr);
        EXPECT_EQ(pChosen, keysPort); // the playback device's port is offered first
        EXPECT_EQ(config->GetOutputPortOfDevice(dialog.m_pResult), keysPort);
        EXPECT_EQ(dialog.m_pResult->FindProgram(0, 0)->m_strName, "Warm");
        EXPECT_EQ(messages.shown, std::vector<std::string>{
                                      "Device 'Box 9' has been successfully imported and connected "
                                      "to Windows MIDI port 'USB MIDI'"});
    }
    messages.shown.clear();
    CQuickImportDeviceDlg again(path, FALSE, keys);
    again.m_choosePort = choose;
    again.OnInitDialog();
    dynamic_cast<QListWidget*>(again.GetDlgItem(CQuickImportDeviceDlg::IDC_MODELS))->setCurrentRow(0);
    again.accept();
    EXPECT_EQ(messages.shown, std::vector<std::string>{CQuickImportDeviceDlg::kDuplicate});
    EXPECT_EQ(again.m_pResult, nullptr);
}

} // namespace
