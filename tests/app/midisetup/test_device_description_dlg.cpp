// The device description dialog over the test's own MIDI system and files of its own:
// import of a described device onto a port and of a described bank into a device (with the
// refusals), export to a new manufacturer and of a bank, removal, Save As, an ".ins" file,
// and the configuration window's commands that open it.
#include "MidiSetupFixture.h"

#include "app/devicesetup/MidiDeviceDescriptionDlg.h"
#include "app/dialogs/PatchesCtl.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/DeviceDescription.h"
#include "tests/common/BuildFolders.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace QV;
using Dlg = CMidiDeviceDescriptionDlg;

// Drives the description dialog from end to end: each test opens it over a description file,
// selects an item in the configuration tree and one in the description tree, transfers, then
// checks the model, the recorded messages or the file read back. The constructor writes that file
// first, holding one described device that the live configuration no longer has. Choose makes the
// selection the dialog acts on, and Described finds the description objects to pass to it. The
// file questions and the manufacturer question are answered by hooks set on the dialog, so no test
// waits for a user.
class DescriptionDlgTest : public ::testing::Test, public CMidiSetupSystem {
protected:
    DescriptionDlgTest() {
        // A process id can come round again, so a folder left by an earlier run is cleared before
        // the description file is written. Removing a folder that is not there is no error.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // A described "Stage Piano" with one bank, made from a device that then goes.
        CMidiDevice* pModel = new CMidiDevice(manager->m_pDevices, "Stage Piano", FALSE, nullptr);
        // The bank value 3 differs from the 0 of "Keys Bank" below, so a count of banks with value
        // 3 in the keyboard finds imported ones only.
        CMidiBank* pBank = pModel->AddBank(3, "Pianos");
        new CMidiProgram(pBank->GetPrograms(), 0, "Grand");
        new CMidiProgram(pBank->GetPrograms(), 4, "Electric");
        CMidiDeviceDescriptionList list;
        // The list is local and goes with the constructor. What the tests see of "Stage Piano" is
        // what each dialog reads back from the file.
        list.AddManufacturer("Acme", file)->ExportDevice(*pModel, file, true);
        // The model has to leave the manager, because an import is refused when a device of that
        // name exists, and the first import in the test below must succeed.
        pModel->Delete();
        keys->AddBank(0, "Keys Bank");
    }
    ~DescriptionDlgTest() override { std::filesystem::remove_all(folder); }

    // Selects the tree item that stands for the object, found by its address. A null object, or
    // one the tree does not show, leaves the tree with nothing selected, which is how the tables
    // below express an empty side.
    static void Choose(QTreeWidget* pTree, const void* pObject) {
        QTreeWidgetItem* pItem = pObject != nullptr ? Dlg::FindItem(pTree, pObject) : nullptr;
        pTree->clearSelection();
        if (pItem != nullptr) {
            pTree->setCurrentItem(pItem);
            pItem->setSelected(true);
        }
    }
    // Searches the manufacturers in order and returns the first match, or null. The pointer
    // belongs to this dialog's own list, so it serves as a key for Choose on the same dialog only.
    static CDeviceDescription* Described(Dlg& d, const char* name) {
        for (const auto& pMfg : d.GetList().m_manufacturers)
            if (CDeviceDescription* p = pMfg->FindDeviceByName(name))
                return p;
        return nullptr;
    }
    static QPushButton* Button(Dlg& d, int nID) { return dynamic_cast<QPushButton*>(d.GetDlgItem(nID)); }

    CRecordedMessages messages;
    // A folder of this process's own: the test program's shards run side by side.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quillora-description-dlg-" + std::to_string(QCoreApplication::applicationPid()));
    // Built from the folder, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    std::string file = (folder / "devices.mdd").string();
};

TEST_F(DescriptionDlgTest, ImportPutsADescribedDeviceOnAPortOnceAndBanksIntoDevices) {
    Dlg dialog(file, false, true, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Import MIDI Device Description");
    // A child of a window that is not shown counts as invisible, so these two checks mean
    // something only after show().
    EXPECT_FALSE(Button(dialog, Dlg::IDC_SAVE_AS)->isVisible());
    EXPECT_FALSE(Button(dialog, Dlg::IDC_REMOVE)->isVisible());
    CDeviceDescription* pPiano = Described(dialog, "Stage Piano");
    ASSERT_NE(pPiano, nullptr);
    // Button states: a port with a device, a device with a bank; a configured bank never.
    const struct {
        const void* left;
        const void* right;
        bool bEnabled;
    } states[] = {{keysPort, pPiano, true},
                  {keys, pPiano->m_banks[0].get(), true},
                  {keys, pPiano, false},
                  {keys->GetFirstBank(), pPiano->m_banks[0].get(), false},
                  {nullptr, pPiano, false}};
    for (const auto& c : states) {
        Choose(dialog.GetConfigurationTree(), c.left);
        Choose(dialog.GetDescriptionTree(), c.right);
        EXPECT_EQ(Button(dialog, Dlg::IDC_TRANSFER)->isEnabled(), c.bEnabled);
    }
    // A described bank shows its programs.
    Choose(dialog.GetDescriptionTree(), pPiano->m_banks[0].get());
    EXPECT_EQ(dialog.GetPatches()->GetProgramName(4), "Electric");
    // The device goes onto the port and becomes the default output, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The recorder keeps adding to its list, so it is emptied before each attempt to compare
        // that attempt's messages alone.
        messages.shown.clear();
        // The second attempt picks the other port on purpose: the refusal must leave the device
        // where the first one put it, so the port expected below is keysPort both times.
        Choose(dialog.GetConfigurationTree(), attempt == 0 ? keysPort : synthPort);
        Choose(dialog.GetDescriptionTree(), pPiano);
        dialog.OnTransfer();
        CMidiDevice* pImported = manager->FindDeviceByName("Stage Piano");
        ASSERT_NE(pImported, nullptr);
        EXPECT_EQ(config->GetDefaultOutputDevice(), pImported);
        EXPECT_EQ(config->GetOutputPortOfDevice(pImported), keysPort);
        ASSERT_NE(pImported->FindBankByName("Pianos"), nullptr);
        EXPECT_EQ(pImported->FindBankByName("Pianos")->FindProgram(0)->GetName(), "Grand");
        EXPECT_EQ(messages.shown, attempt == 0 ? std::vector<std::string>{}
                                               : std::vector<std::string>{Dlg::kDeviceExists});
    }
    // A bank twice: two banks of that value.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Choose(dialog.GetConfigurationTree(), keys);
        Choose(dialog.GetDescriptionTree(), pPiano->m_banks[0].get());
        dialog.OnTransfer();
    }
    // Banks, unlike devices, are not refused as duplicates. The keyboard began with one bank of
    // value 0 and took the described one twice, so two have value 3.
    int nPianos = 0;
    for (const CMidiBank* p : *keys->GetBanks())
        nPianos += p->m_nBankValue == 3 ? 1 : 0;
    EXPECT_EQ(nPianos, 2);
    messages.shown.clear();
    Choose(dialog.GetConfigurationTree(), keys);
    Choose(dialog.GetDescriptionTree(), pPiano);
    // The button is disabled for a device over a device, as the table above checks, so the handler
    // is called directly to reach its own refusal.
    dialog.OnTransfer();
    EXPECT_EQ(messages.shown, std::vector<std::string>{Dlg::kImportWhat});
    dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/device_description_import.png")));
}

TEST_F(DescriptionDlgTest, ExportAddsDevicesAndBanksRemovesThemAndSavesAs) {
    Dlg dialog(file, false, false, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Export MIDI Device Description");
    CDeviceDescription* pPiano = Described(dialog, "Stage Piano");
    ASSERT_NE(pPiano, nullptr);
    CDeviceManufacturer* pAcme = dialog.GetList().FindManufacturer("Acme");
    // The refusals, whatever the buttons say.
    const struct {
        const void* left;
        const void* right;
        const char* message;
    } refusals[] = {{keysPort, pAcme, Dlg::kExportWhat},
                    {nullptr, pAcme, Dlg::kExportWhat},
                    {keys, pPiano, Dlg::kExportToManufacturer},
                    {keys->GetFirstBank(), pAcme, Dlg::kExportBankToDevice}};
    // Each pair must give exactly one message. A port or an empty selection is nothing to export,
    // a device needs a manufacturer as its target, and a bank needs a described device.
    for (const auto& c : refusals) {
        messages.shown.clear();
        Choose(dialog.GetConfigurationTree(), c.left);
        Choose(dialog.GetDescriptionTree(), c.right);
        dialog.OnTransfer();
        EXPECT_EQ(messages.shown, std::vector<std::string>{c.message});
    }
    Choose(dialog.GetConfigurationTree(), keysPort);
    Choose(dialog.GetDescriptionTree(), pAcme);
    EXPECT_FALSE(Button(dialog, Dlg::IDC_TRANSFER)->isEnabled());
    EXPECT_FALSE(Button(dialog, Dlg::IDC_REMOVE)->isEnabled());
    Choose(dialog.GetDescriptionTree(), pPiano);
    EXPECT_TRUE(Button(dialog, Dlg::IDC_REMOVE)->isEnabled());

    // A device to a new manufacturer (Cancel first), and a bank into a described device.
    const auto newManufacturer = [&] {
        // The row is taken as the last child of the first top-level item and looked up at each
        // call, so no item pointer is held across a transfer.
        QTreeWidgetItem* pRoot = dialog.GetDescriptionTree()->topLevelItem(0);
        return pRoot->child(pRoot->childCount() - 1);
    };
    ASSERT_EQ(newManufacturer()->text(0), "New Manufacturer");
    bool bAnswer = false;
    // The name is filled in even when the answer is false, so the Cancel round also shows that a
    // name typed before cancelling is ignored.
    dialog.m_askManufacturer = [&](std::string& name) {
        name = "Zeta";
        return bAnswer;
    };
    // Cancel has to come first: after an accepted round "Zeta" would be in the list and its
    // absence could no longer be checked.
    for (const bool b : {false, true}) {
        bAnswer = b;
        Choose(dialog.GetConfigurationTree(), keys);
        // Choose finds items by the object behind them, while this row is known by position, so it
        // is selected by hand.
        dialog.GetDescriptionTree()->clearSelection();
        newManufacturer()->setSelected(true);
        dialog.OnTransfer();
        EXPECT_EQ(dialog.GetList().FindManufacturer("Zeta") != nullptr, b);
    }
    Choose(dialog.GetConfigurationTree(), keys->GetFirstBank());
    Choose(dialog.GetDescriptionTree(), pPiano);
    dialog.OnTransfer();
    // Every step is in the file already.
    {
        // A fresh list reads from disk, so the checks cannot be met by what the dialog merely
        // holds in memory.
        CMidiDeviceDescriptionList read;
        read.Read(file);
        ASSERT_NE(read.FindManufacturer("Zeta"), nullptr);
        EXPECT_NE(read.FindManufacturer("Zeta")->FindDeviceByName("Keys"), nullptr);
        CDeviceDescription* pReadPiano = read.FindManufacturer("Acme")->FindDeviceByName("Stage Piano");
        ASSERT_NE(pReadPiano, nullptr);
        EXPECT_NE(pReadPiano->FindBankByName("Keys Bank"), nullptr);
    }
    // Removing the piano takes it out of the file; Save As writes the rest elsewhere.
    pPiano = Described(dialog, "Stage Piano");
    Choose(dialog.GetDescriptionTree(), pPiano);
    dialog.OnRemove();
    const std::string copy = (folder / "copy.mdd").string();
    dialog.m_chooseSavePath = [&](const std::string&) { return copy; };
    dialog.OnSaveAs();
    // After Save As the dialog's path is the copy, no longer the file it was opened with.
    EXPECT_EQ(dialog.GetPath(), copy);
    // The original is read too, because the removal was written to it before Save As. In both
    // files "Acme" stays although its only device went.
    for (const std::string& path : {file, copy}) {
        CMidiDeviceDescriptionList read;
        read.Read(path);
        SCOPED_TRACE(path);
        ASSERT_NE(read.FindManufacturer("Acme"), nullptr);
        EXPECT_EQ(read.FindManufacturer("Acme")->FindDeviceByName("Stage Piano"), nullptr);
        ASSERT_NE(read.FindManufacturer("Zeta"), nullptr);
        EXPECT_NE(read.FindManufacturer("Zeta")->FindDeviceByName("Keys"), nullptr);
    }
    dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/device_description_export.png")));
}

TEST_F(DescriptionDlgTest, AnInstrumentDefinitionFileShowsItsManufacturer) {
    // The manufacturer's name comes from the file name without its extension, the first letter
    // made a capital: "roland kit.ins" gives "Roland kit".
    const std::string ins = (folder / "roland kit.ins").string();
    // Binary mode keeps the written line ends as they are, and the temporary stream closes at the
    // end of the statement, so the text is on disk before the dialog opens it.
    std::ofstream(ins, std::ios::binary) << ".Patch Names\r\n[GM]\r\n0=Piano\r\n"
                                            ".Instrument Definitions\r\n[Module]\r\nPatch[*]=GM\r\n";
    Dlg dialog(ins, true, true, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Import Cakewalk Instrument Definition");
    ASSERT_NE(dialog.GetList().FindManufacturer("Roland kit"), nullptr);
    CDeviceDescription* pModule = Described(dialog, "Module");
    ASSERT_NE(pModule, nullptr);
    ASSERT_NE(Dlg::FindItem(dialog.GetDescriptionTree(), pModule), nullptr);
    // The Patch[*] line gives the module a bank that uses the [GM] names, so program 0 shows
    // "Piano". With no bank, at() throws and the test fails.
    Choose(dialog.GetDescriptionTree(), pModule->m_banks.at(0).get());
    EXPECT_EQ(dialog.GetPatches()->GetProgramName(0), "Piano");
}

TEST_F(DescriptionDlgTest, TheWindowsImportAndExportCommandsRunTheDialog) {
    // The hooks are shared by the whole program, so a copy is kept and put back at the end. The
    // replacement refers to the local runs and must not outlive this test.
    const CDeviceDialogHooks previous = GetDeviceDialogHooks();
    auto* frame = new CMidiDeviceConfigFrameWnd;
    frame->show();
    std::vector<bool> runs;
    GetDeviceDialogHooks().description = [&](bool bImport, CMidiDeviceConfigView*) { runs.push_back(bImport); };
    CMidiDeviceConfigView* view = frame->GetView();
    for (const unsigned nID : {unsigned(ID_DEVICE_IMPORT), unsigned(ID_DEVICE_EXPORT)}) {
        ASSERT_TRUE(view->IsCommandEnabled(nID));
        view->RunCommand(nID);
    }
    // The flag tells the direction: true for the import command, then false for export, one run
    // for each.
    EXPECT_EQ(runs, std::vector<bool>({true, false}));
    delete frame;
    GetDeviceDialogHooks() = previous;
}

} // namespace
