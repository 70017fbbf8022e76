/*
 * Checks how MIDI device descriptions are read from and written to a profile-style text file,
 * traded with configured devices, and imported from instrument definition files. Each test puts
 * text or an export into a temporary folder, then compares the resulting tree of manufacturers,
 * devices, banks, programs and note names with expected text. Dump turns a list in memory into
 * that text, and ReadDump does the same for a list read anew from the file. Comparing the two
 * after a change shows that the file was kept in step with memory. The export tests share a
 * configured device built in their fixture, with names chosen to be too long or to contain
 * brackets and commas.
 */
#include "tests/engine/midi/ConfigFixture.h"

#include "engine/midi/config/DeviceDescription.h"
#include "engine/midi/config/Device.h"
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace QV;

// The tree as text: one line an item, indented by depth.
std::string Dump(const CMidiDeviceDescriptionList& list) {
    std::ostringstream out;
    for (const auto& pManufacturer : list.m_manufacturers) {
        out << pManufacturer->m_strName << "\n";
        for (const auto& pDevice : pManufacturer->m_devices) {
            // Flags print as 1 or 0 and the bank select method as its number, so the expected
            // trees depend on the numeric values of that enumeration.
            out << "  " << pDevice->m_strName << " method " << pDevice->m_nBankSelect << " in "
                << pDevice->m_bInput << " out " << pDevice->m_bOutput << " ext "
                << pDevice->m_bExternal << " delay " << pDevice->m_nHardwareDelay << " contrast "
                << pDevice->m_nContrastPercent << "/" << pDevice->m_nContrastCenter << "\n";
            for (const auto& pBank : pDevice->m_banks) {
                out << "    " << pBank->m_nValue << " " << pBank->m_strName << "\n";
                for (const auto& pProgram : pBank->m_programs) {
                    out << "      " << pProgram->m_nNumber << " " << pProgram->m_strName;
                    // A program may have no note names at all, in which case the pointer is null
                    // and its line ends after the name.
                    if (pProgram->m_pNoteNames != nullptr) {
                        for (const auto& pEntry : pProgram->m_pNoteNames->m_entries) {
                            out << " [" << pEntry->m_nPitch << " " << pEntry->m_strName << "]";
                        }
                    }
                    out << "\n";
                }
            }
        }
    }
    return out.str();
}

class DeviceDescriptionTest : public ::testing::Test {
protected:
    // Binary mode keeps line ends exactly as given, which the tests with \r\n depend on. The
    // temporary stream closes at the end of the statement, so the text is complete on disk before
    // a reader opens it.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder.File(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder.File(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Reads into a new list on each call, so the result reflects the file alone and nothing left
    // in memory by an earlier step.
    std::string ReadDump(const std::string& name) {
        CMidiDeviceDescriptionList list;
        EXPECT_TRUE(list.Read(folder.File(name)));
        return Dump(list);
    }

    CConfigTempFolder folder;
};

TEST_F(DeviceDescriptionTest, ReadsTheFileByItsListAndDefaultRules) {
    struct Case {
        const char* what;
        const char* file;
        const char* tree;
    };
    // In the InOut case Box has only InOut=0 and gets out 0, while Tone also has OutputDevice=1,
    // which wins. "ctl 0" in lower case matches no method and gives 0; "Patch 100 to 127" gives 3.
    // In the programs case the fallback works key by key: Program1 is in the bank's own section,
    // so "9,Never" is ignored, but Program2 comes from the older one. Values split at the first
    // comma, a number that is not one reads as 0 ("x,Odd"), and a skipped note name does not end
    // its list. Manufacturer names stop at 29 characters.
    const Case cases[] = {
        {"a gap in the numbers ends the list", "[Manufacturers]\nMfg1=Acme\nMfg3=Later\n",
         "Acme\n"},
        {"\"?\" ends a list as a missing key does", "[Manufacturers]\nMfg1=Acme\nMfg2=?x\nMfg3=B\n",
         "Acme\n"},
        {"the defaults of a device", "[Manufacturers]\nMfg1=Acme\n[Devices for Mfg:Acme]\nDevice1=Box\n",
         "Acme\n  Box method 0 in 1 out 1 ext 1 delay 0 contrast 100/64\n"},
        {"the older InOut key stands in for OutputDevice; methods compare with case",
         "[Manufacturers]\nMfg1=Acme\n[Devices for Mfg:Acme]\nDevice1=Box\nDevice2=Tone\n"
         "[Device:Box]\nInOut=0\nInputDevice=0\nBankSelect=ctl 0\nHardwareDelayMsec=12\n"
         "[Device:Tone]\nInOut=0\nOutputDevice=1\nBankSelect=Patch 100 to 127\n",
         "Acme\n  Box method 0 in 0 out 0 ext 1 delay 12 contrast 100/64\n"
         "  Tone method 3 in 1 out 1 ext 1 delay 0 contrast 100/64\n"},
        {"programs missing from the bank's section come from the older one; note names "
         "without a comma or a name are skipped",
         "[Manufacturers]\nMfg1=Acme\n[Devices for Mfg:Acme]\nDevice1=Box\n"
         "[Device:Box]\nBank1=128,Drums, Kits\nBank2=x,Odd\n"
         "[Bank:Box,Drums, Kits]\nProgram1=0,Standard, Big\n"
         "[Bank:Drums, Kits]\nProgram1=9,Never\nProgram2=16,Power\n"
         "[Box:Drums, Kits:Standard, Big]\nNoteName1=36\nNoteName2=38,Snare\nNoteName3=40,\n"
         "NoteName4=42,Hat\n",
         "Acme\n  Box method 0 in 1 out 1 ext 1 delay 0 contrast 100/64\n"
         "    128 Drums, Kits\n      0 Standard, Big [38 Snare] [42 Hat]\n      16 Power\n"
         "    0 Odd\n"},
        {"values are cut at the read limits",
         "[Manufacturers]\nMfg1=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ012\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("read.mdd", c.file);
        EXPECT_EQ(ReadDump("read.mdd"), c.tree);
    }
    // A missing file is no failure: ReadDump also expects Read to succeed here, with an empty
    // list.
    EXPECT_EQ(ReadDump("missing.mdd"), "");
}

TEST_F(DeviceDescriptionTest, TheOlderInOutKeyIsWrittenBackAsOutputDevice) {
    Write("old.mdd", "[Manufacturers]\nMfg1=Acme\n[Devices for Mfg:Acme]\nDevice1=Box\n"
                     "[Device:Box]\nInOut=0\n");
    CMidiDeviceDescriptionList list;
    list.Read(folder.File("old.mdd"));
    // Written over the file it was read from, so the old key has to be removed and not merely left
    // beside the new one.
    list.m_manufacturers[0]->m_devices[0]->Write(folder.File("old.mdd"), true);
    const std::string text = Read("old.mdd");
    // One search string over several lines fixes the order of the keys as well as their values.
    // InputDevice and ExternalDevice were absent from the file and are written out with their
    // defaults of 1.
    EXPECT_NE(text.find("[Device:Box]\nInputDevice=1\nOutputDevice=0\nExternalDevice=1\n"
                        "HardwareDelayMsec=0\nBankSelect=Normal\nContrastPercent=100\n"
                        "ContrastCenter=64\n"),
              std::string::npos)
        << text;
    // Neither InputDevice nor OutputDevice contains this text, so a match could only be the old
    // key.
    EXPECT_EQ(text.find("InOut"), std::string::npos) << text;
}

// A configured device whose names test the file's limits and separators.
class DeviceExportTest : public DeviceDescriptionTest {
protected:
    DeviceExportTest() {
        manager.Init(TRUE);
        // The brackets would clash with those around a section name, and the length exceeds the 79
        // characters that survive an export.
        device = new CMidiDevice(manager.m_pDevices, "Synth ]Module[ with a name far longer than "
                                                     "the reader reads back from the file, cut",
                                 TRUE, nullptr);
        device->m_bInput = TRUE;
        device->m_bOutput = TRUE;
        device->m_bExternal = FALSE;
        device->m_nHardwareDelay = 7;
        device->m_nBankSelectMode = CMidiDevice::kBankController0;
        // Added before bank 0, though the exported tree lists bank 0 first.
        CMidiBank* pBank = device->AddBank(129, "Pianos, Keys and a name too long for its key");
        new CMidiProgram(pBank->GetPrograms(), 0, "Grand, Bright");
        new CMidiProgram(pBank->GetPrograms(), 5, "E. Piano");
        CMidiBank* pDrums = device->AddBank(0, "Drums");
        auto* pKit = new CMidiProgram(pDrums->GetPrograms(), 128, "");
        CDrumNote* pKick = pKit->GetDrumNotes()->AddDrumNote(nullptr);
        pKick->m_strName = "Kick, Deep";
        // The playback pitch is what the export writes as the note's number; the recording pitch
        // is not set here.
        pKick->m_nPlaybackPitch = 36;
        CDrumNote* pSnare = pKit->GetDrumNotes()->AddDrumNote(nullptr);
        pSnare->m_strName = "Snare";
        pSnare->m_nPlaybackPitch = 38;
    }

    CMidiDeviceConfigManager manager;
    CMidiDevice* device = nullptr;
};

TEST_F(DeviceExportTest, AnExportedDeviceReadsBackAsItWasWrittenWithNamesCutToFit) {
    const std::string path = folder.File("export.mdd");
    CMidiDeviceDescriptionList list;
    // The blanks at both ends are dropped and the rest is cut to 29 characters, ending in "Sm".
    // Adding the full name again further down must still find this entry, so the lookup has to
    // allow for the cut.
    CDeviceManufacturer* pMaker = list.AddManufacturer("  Makers of Things Large and Small  ", path);
    CDeviceDescription* pDevice = pMaker->ExportDevice(*device, path, true);
    ASSERT_NE(pDevice, nullptr);
    // Taken from memory, before the file is read back: the names must already be cut here, or the
    // list and the file would disagree from the start.
    const std::string written = Dump(list);
    EXPECT_EQ(written,
              "Makers of Things Large and Sm\n"
              "  Synth ]Module[ with a name far longer than the reader reads back from the file, "
              "method 1 in 1 out 1 ext 0 delay 7 contrast 100/64\n"
              "    0 Drums\n      128 Default Patch [36 Kick, Deep] [38 Snare]\n"
              "    129 Pianos, Keys and a name too long\n      0 Grand, Bright\n      5 E. Piano\n");
    EXPECT_EQ(ReadDump("export.mdd"), written);

    // A second device comes before it in name order; the file follows.
    device->m_strName = "Alpha";
    // The device is matched by name, so after the rename the same object is exported as a second
    // entry.
    pMaker->ExportDevice(*device, path, false);
    EXPECT_EQ(pMaker->m_devices.front()->m_strName, "Alpha");
    EXPECT_EQ(ReadDump("export.mdd"), Dump(list));
    // Exporting a name that is there replaces it and keeps the others.
    device->AddBank(3, "More");
    pMaker->ExportDevice(*device, path, true);
    // Still two: Alpha was replaced, now with bank 3, and the Synth entry was left alone.
    EXPECT_EQ(pMaker->m_devices.size(), 2u);
    EXPECT_EQ(ReadDump("export.mdd"), Dump(list));
    // So does adding a manufacturer that is there.
    EXPECT_EQ(list.AddManufacturer("Makers of Things Large and Small", path), pMaker);
    EXPECT_EQ(ReadDump("export.mdd"), Dump(list));
}

TEST_F(DeviceExportTest, ARemovedBankLeavesNoProgramsForALaterBankOfItsName) {
    const std::string path = folder.File("remove.mdd");
    CMidiDeviceDescriptionList list;
    CDeviceDescription* pDevice = list.AddManufacturer("Acme", path)->ExportDevice(*device, path, true);
    CBankDescription* pPianos = pDevice->FindBankByValue(129);
    ASSERT_NE(pPianos, nullptr);
    // Changes the description and its file only. The configured device keeps its own bank 129.
    pDevice->RemoveBank(pPianos, path);
    const std::string text = Read("remove.mdd");
    // The raw text is searched because program sections left behind would not show in the tree
    // until a bank of the same name came back and picked them up.
    EXPECT_EQ(text.find("Grand"), std::string::npos) << text;
    EXPECT_EQ(ReadDump("remove.mdd"), Dump(list));

    // Same value and name as the removed bank, so it leads to the same section name in the file.
    // It has to start without programs, or Grand would be exported again.
    CMidiBank* pNew = device->AddBank(129, "Pianos, Keys and a name too long for its key");
    new CMidiProgram(pNew->GetPrograms(), 9, "Only");
    pDevice->ExportBank(*pNew, path);
    const std::string tree = ReadDump("remove.mdd");
    EXPECT_NE(tree.find("      9 Only\n"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("Grand"), std::string::npos) << tree;

    pDevice->m_pManufacturer->RemoveDevice(pDevice, path);
    // The colon matters: the manufacturer's "[Devices for Mfg:Acme]" does not contain "Device:",
    // so only sections of the device itself would match.
    EXPECT_EQ(Read("remove.mdd").find("Device:"), std::string::npos) << Read("remove.mdd");
    EXPECT_EQ(ReadDump("remove.mdd"), "Acme\n");
}

TEST_F(DeviceDescriptionTest, ClearingABankKeepsTheOlderSectionsProgramsForOtherDevices) {
    Write("shared.mdd", "[Manufacturers]\nMfg1=Acme\n[Devices for Mfg:Acme]\nDevice1=A\nDevice2=B\n"
                        "[Device:A]\nBank1=0,GM\n[Device:B]\nBank1=0,GM\n"
                        "[Bank:GM]\nProgram1=0,Piano\nProgram2=1,Bright\n");
    const std::string path = folder.File("shared.mdd");
    CMidiDeviceDescriptionList list;
    list.Read(path);
    // The list owns the device; this pointer is good only as long as the list holds it.
    CDeviceDescription* pA = list.m_manufacturers[0]->m_devices[0].get();
    // Bank GM has no section of A's own. Its programs come from [Bank:GM], which B reads too, so
    // removing A's bank must leave that section in the file.
    pA->RemoveBank(pA->m_banks[0].get(), path);
    EXPECT_EQ(ReadDump("shared.mdd"), "Acme\n  A method 0 in 1 out 1 ext 1 delay 0 contrast 100/64\n"
                                      "  B method 0 in 1 out 1 ext 1 delay 0 contrast 100/64\n"
                                      "    0 GM\n      0 Piano\n      1 Bright\n");
}

TEST_F(DeviceExportTest, ADescriptionBecomesAConfiguredDeviceWithItsBanksAndDrumNotes) {
    const std::string path = folder.File("config.mdd");
    CMidiDeviceDescriptionList list;
    CDeviceDescription* pDescription =
        list.AddManufacturer("Acme", path)->ExportDevice(*device, path, true);
    // Renamed in memory so that the device created from it can be told from the one already in the
    // manager.
    pDescription->m_strName = "Copy";
    // Created before the device, since the check below looks for the new device among this
    // configuration's connections.
    auto* config = new CMidiDeviceConfig(manager.m_pConfigs, "Home", FALSE);
    (void)config;
    CMidiDevice* pCopy = pDescription->CreateConfigDevice(manager, true);
    EXPECT_EQ(pCopy->m_strName, "Copy");
    EXPECT_EQ(pCopy->m_nBankSelectMode, CMidiDevice::kBankController0);
    EXPECT_FALSE(pCopy->m_bExternal);
    EXPECT_EQ(pCopy->m_nHardwareDelay, 7);
    ASSERT_NE(pCopy->FindProgram(0, 128), nullptr);
    const CDrumNote* pKick = pCopy->FindProgram(0, 128)->FindDrumNote(36, FALSE);
    ASSERT_NE(pKick, nullptr);
    EXPECT_EQ(pKick->m_strName, "Kick, Deep");
    // A description holds one pitch for each note, so the new drum note uses 36 for recording as
    // well as playback.
    EXPECT_EQ(pKick->m_nRecordingPitch, 36);
    EXPECT_EQ(pKick->m_nSymbol, 220);
    EXPECT_EQ(pCopy->FindProgram(129, 5)->m_strName, "E. Piano");
    // Unassigned in the configuration, as every new device.
    bool bUnassigned = false;
    // A connection without a port is how the configuration lists an unassigned device.
    for (const CMidiDeviceConnection* p : *config->GetConnections()) {
        bUnassigned |= p->m_pDevice == pCopy && p->m_pPort == nullptr;
    }
    EXPECT_TRUE(bUnassigned);

    CListMidiProgram shown;
    pDescription->FindBankByValue(129)->FillProgramList(&shown);
    // Stops the test on a wrong count, before GetHead is called on a list that may be empty.
    ASSERT_EQ(shown.GetCount(), 2);
    EXPECT_EQ(shown.GetHead()->m_strName, "Grand, Bright");
}

// ---- Instrument definitions

class InstrumentDefinitionTest : public DeviceDescriptionTest {
protected:
    // Dumps the list the import filled in memory; the file is not read back as a description.
    std::string Import(const std::string& name, const std::string& text) {
        Write(name, text);
        CMidiDeviceDescriptionList list;
        EXPECT_NE(list.ImportInstrumentDefinitions(folder.File(name)), nullptr);
        return Dump(list);
    }
};

TEST_F(InstrumentDefinitionTest, ImportsInstrumentsBanksProgramsAndDrumNotes) {
    // Numbers follow C notation: 0x10 is 16 and 010 is octal 8. Programs keep the file's order,
    // and 128 and note 200 are dropped as out of range, as are lines without an equals sign.
    // Patch[*] becomes bank 0. Key[0,*] puts its notes on a Default Patch numbered 128, while
    // Key[16256,5] puts them on program 5. An unknown note list or a bank the instrument lacks,
    // such as 77, changes nothing. A header without its closing bracket still starts an
    // instrument.
    const std::string crlf =
        ".Patch Names\r\n"
        "[General MIDI]\r\n0=Piano\r\n0x10=Organ\r\n010=Octal\r\n128=Too high\r\nno equals\r\n"
        "[Capital]\r\n5=Tone\r\n"
        ".Note Names\r\n"
        "[Drum Set]\r\n36=Kick\r\n38=Snare\r\n200=Nothing\r\n"
        ".Instrument Definitions\r\n"
        "before any instrument\r\n"
        "[Module A]\r\nBankSelMethod=2\r\nPatch[*]=General MIDI\r\nPatch[16256]=Capital\r\n"
        "Patch[3]General\r\nKey[0,*]=Drum Set\r\nKey[16256,5]=Drum Set\r\nKey[0,0]=Unknown\r\n"
        "Key[77,0]=Drum Set\r\n"
        "[Module B]\r\nBankSelMethod=\r\nPatch[*]=General MIDI\r\n"
        "[Module C\r\nBankSelMethod=0";
    // The manufacturer is named after the file with its first letter raised. The contrast is 0/0
    // and not the 100/64 that a description file gives by default.
    EXPECT_EQ(Import("sc-88 pro.ins", crlf),
              "Sc-88 pro\n"
              "  Module A method 2 in 1 out 1 ext 1 delay 0 contrast 0/0\n"
              "    0 General MIDI\n      0 Piano\n      16 Organ\n      8 Octal\n"
              "      128 Default Patch [36 Kick] [38 Snare]\n"
              "    16256 Capital\n      5 Tone [36 Kick] [38 Snare]\n"
              // The list fills the first bank named after it only: Module B's stays empty.
              "  Module B method 0 in 1 out 1 ext 1 delay 0 contrast 0/0\n"
              "    0 General MIDI\n"
              "  Module C method 0 in 1 out 1 ext 1 delay 0 contrast 0/0\n");
}

TEST_F(InstrumentDefinitionTest, NamesFilesAndEndsOnMissingSections) {
    struct Case {
        std::string file;
        std::string text;
        std::string tree;
    };
    // In long.ins the first piece holds 119 characters, the bracket and 118 letters, and these
    // letters become the name. The second piece, 12 letters and a bracket, does not begin like a
    // header and adds no instrument.
    const Case cases[] = {
        {"Piano.INS", ".Instrument Definitions\n[Grand]\n", "Piano\n  Grand method 0 in 1 out 1 ext 1 "
                                                           "delay 0 contrast 0/0\n"},
        {"piano.ins", "no sections at all\n", "Piano\n"},
        // Without patch names the banks stay empty and no drum notes are assigned; the
        // instruments end at the next section.
        {"x.ins", ".Instrument Definitions\n[A]\nPatch[*]=GM\nKey[0,*]=Kit\n.Note Names\n[Kit]\n1=K\n",
         "X\n  A method 0 in 1 out 1 ext 1 delay 0 contrast 0/0\n    0 GM\n"},
        // A line of more than 119 characters arrives in pieces; the last line keeps its last
        // character without a line end.
        {"long.ins",
         ".Instrument Definitions\n[" + std::string(130, 'L') + "]\n[Last]",
         "Long\n  " + std::string(118, 'L') +
             " method 0 in 1 out 1 ext 1 delay 0 contrast 0/0\n"
             "  Last method 0 in 1 out 1 ext 1 delay 0 contrast 0/0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Import(c.file, c.text), c.tree);
    }
    CMidiDeviceDescriptionList list;
    // The extension decides: neither this file nor absent.ins has been written, yet only this one
    // gives null. The absent .ins still gives a manufacturer, with no devices.
    EXPECT_EQ(list.ImportInstrumentDefinitions(folder.File("piano.mdd")), nullptr);
    EXPECT_EQ(list.ImportInstrumentDefinitions(folder.File("absent.ins"))->m_devices.size(), 0u);
    // Takes the part after the last backslash, drops the extension and raises only the first
    // letter.
    EXPECT_EQ(ManufacturerNameOfInsFile("C:\\Defs\\roland sc-88.ins"), "Roland sc-88");
}

} // namespace
