// Quick MIDI device setup over a MIDI system holding a configuration of the test's own: the
// built-in synthesizer and an external keyboard. Choosing a device makes it the default
// output at once, Cancel gives the old one back, OK keeps the new one; notes light the lamps
// and name the recording device; a model imported from a description file becomes a device
// connected to the chosen port.
#include "MidiSetupFixture.h"

#include "app/midisetup/QuickMidiDeviceSetupDlg.h"

#include <QCoreApplication>
#include <QComboBox>
#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace QV;

class QuickSetupTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    ~QuickSetupTest() override { std::filesystem::remove_all(folder); }

    void Choose(CQuickMidiDeviceSetupDlg& dialog, CMidiDevice* pDevice) {
        auto* pList = dynamic_cast<QComboBox*>(dialog.GetDlgItem(CQuickMidiDeviceSetupDlg::IDC_DEVICES));
        pList->setCurrentIndex(pList->findText(QString::fromStdString(pDevice->m_strName)));
        dialog.OnSelectDevice();
    }

    CRecordedMessages messages;
    // A folder of this process's own: the test program's shards run side by side.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quillora-quick-setup-" + std::to_string(QCoreApplication::applicationPid()));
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

// A file that holds no description (garbage, or a description file saved as UTF-16) says
// so instead of showing an empty list without a word.
TEST_F(QuickSetupTest, AFileWithoutDescriptionsSaysSo) {
    using namespace std::string_literals;
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        std::string bytes;
        BOOL bInstrumentDefinitions;
    } files[] = {
        {"garbage.mdd", "\x01\x02 not a description \xff\n"s, FALSE},
        {"wide.mdd", "\xff\xfe[\0M\0a\0n\0]\0\n\0"s, FALSE},
        {"empty.ins", "nothing here\n", TRUE},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = (folder / f.name).string();
        std::ofstream(path, std::ios::binary) << f.bytes;
        messages.shown.clear();
        CQuickImportDeviceDlg dialog(path, f.bInstrumentDefinitions, nullptr);
        dialog.OnInitDialog();
        EXPECT_EQ(messages.shown,
                  std::vector<std::string>{"No device descriptions were found in " + path + "."});
        dialog.reject();
    }
}

} // namespace
