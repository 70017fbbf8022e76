/*
 * Checks the configuration file from end to end: reading, writing, older layouts, damaged input,
 * failed saves, port detection and the handing over of content between managers. Most tests start
 * from a hand-written file kept as hex text, turn it into bytes, change some of them where needed
 * and write the result into a temporary folder. The manager loaded from there is checked by its
 * fields, by its report or by saving it again and comparing the bytes. Where loading or saving may
 * fail, a message hook collects what would be shown, so a test can count the messages; that list
 * is shared and has to be cleared before each new count.
 */
#include "tests/engine/midi/ConfigFixture.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using namespace QV;

// Everything from '#' to the end of a line is a comment; without a '#', find gives npos and substr
// keeps the whole line. The rest are hex words parted by white space, so "1F 0A # note" gives the
// bytes 0x1F and 0x0A. A word that is not hex makes stoi throw, and a file that cannot be opened
// gives an empty result.
std::vector<BYTE> ReadGoldenHex(const std::string& path) {
    std::ifstream in(path);
    std::vector<BYTE> bytes;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            bytes.push_back(static_cast<BYTE>(std::stoi(word, nullptr, 16)));
        }
    }
    return bytes;
}

// Binary mode and the stream buffer iterators keep each byte as it is, white space and line ends
// included. A missing file gives an empty vector, which then differs from the expected bytes.
std::vector<BYTE> ReadConfigBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

// Replaces a file that is already there. The stream is closed on return, so the file can be loaded
// right after the call.
void WriteConfigBytes(const std::string& path, const std::vector<BYTE>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Hex lines of 16 bytes, so that a difference shows where it is.
std::string ConfigHexLines(const std::vector<BYTE>& bytes) {
    std::string text;
    static const char* digits = "0123456789ABCDEF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        // High half first: 0x3C gives digits[3] and digits[12], the text "3C".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        text += (i % 16 == 15) ? '\n' : ' ';
    }
    return text;
}

// Ports of this machine as the capture back end lists them.
void AddConfigTestPorts(CCaptureMidiBackend& capture) {
    // The detection test relies on this mix: the brackets of the first name become parentheses,
    // the two synthesizers differ in nothing but their names, "Special Synth" carries two extra
    // numbers, and the last two entries must not become ports. Adding or dropping an entry changes
    // the port count of 4 expected there.
    capture.AddPort("Ext MIDI [1]", true, true, MOD_MIDIPORT);
    capture.AddPort("Soft Synth GS", true, false, MOD_SWSYNTH);
    capture.AddPort("Soft GPO Player", true, false, MOD_SWSYNTH);
    capture.AddPort("Special Synth", true, false, MOD_MIDIPORT, 24, 53);
    capture.AddPort("Tiny", true, true, MOD_MIDIPORT);
    capture.AddPort("MIDI Mapper", true, false, MOD_MAPPER);
}

const std::string kGoldenPath = std::string(QUILLORA_TEST_DATA) + "/midi/MidiDev-golden.hex";

TEST(ConfigFileTest, HandWrittenFileReadsAndWritesBackByteForByte) {
    CConfigTempFolder folder;
    const std::vector<BYTE> golden = ReadGoldenHex(kGoldenPath);
    // An unreadable hex file would come back empty; stopping here gives a clearer failure than the
    // load would.
    ASSERT_GT(golden.size(), 400u);
    WriteConfigBytes(folder.File("MidiDev.cfg"), golden);

    CMidiDeviceConfigManager* pManager =
        CMidiDeviceConfigManager::LoadFromFile(folder.File("MidiDev.cfg"));
    ASSERT_NE(nullptr, pManager);
    ASSERT_EQ(1u, pManager->m_pPorts->GetCount());
    const CWindowsMidiPort* pPort = pManager->m_pPorts->GetHead();
    EXPECT_EQ("Synth Port", pPort->m_strName);
    EXPECT_EQ("Synth", pPort->m_strDeviceName);
    EXPECT_TRUE(pPort->m_bDetected && pPort->m_bOutput && pPort->m_bOwnDevice);
    EXPECT_FALSE(pPort->m_bInput || pPort->m_bExternal || pPort->m_bNew);
    // The link back to the owner must lead to the list inside this manager, not just to an equal
    // one.
    EXPECT_EQ(pManager->m_pPorts, pPort->GetOwner());

    CMidiDevice* pDevice = pManager->FindDeviceByName("Synth");
    ASSERT_NE(nullptr, pDevice);
    EXPECT_EQ(30, pDevice->m_nHardwareDelay);
    EXPECT_FALSE(pDevice->m_bExternal);
    EXPECT_EQ(9, pDevice->GetDrumChannel(3));
    EXPECT_EQ(1024, pDevice->m_nSysExBufferSize);
    const CMidiBank* pBank = pDevice->GetFirstBank();
    ASSERT_NE(nullptr, pBank);
    EXPECT_EQ("General MIDI", pBank->m_strName);
    EXPECT_EQ(2u, pBank->GetPrograms()->GetCount());
    const CDrumNote* pKick = pBank->FindDrumNote(0, 36); // through the default patch
    ASSERT_NE(nullptr, pKick);
    EXPECT_EQ("Kick", pKick->m_strName);
    EXPECT_EQ(224, pKick->m_nSymbol);
    EXPECT_EQ(35, pKick->m_nRecordingPitch);

    CMidiDeviceConfig* pConfig = pManager->GetCurrentConfig();
    ASSERT_NE(nullptr, pConfig);
    EXPECT_EQ("Home", pConfig->m_strName);
    EXPECT_EQ(pConfig, pManager->FindConfigByName("Home"));
    ASSERT_EQ(1u, pConfig->GetConnections()->GetCount());
    const CMidiDeviceConnection* pConnection = pConfig->GetConnections()->GetHead();
    // Compares addresses: the device, the configuration and the port must refer to the same
    // objects after loading, not to copies with equal content.
    EXPECT_EQ(pConnection, pDevice->m_pOutputConnection);
    EXPECT_EQ(pPort, pConnection->m_pPort);
    EXPECT_TRUE(pConnection->m_bChannels[14]);
    EXPECT_FALSE(pConnection->m_bChannels[15]);
    EXPECT_EQ(pDevice, pConfig->m_pDefaultOutput);
    EXPECT_EQ(16, pConfig->m_nEchoChannel);
    EXPECT_EQ(108, pConfig->m_nDownBeatLoudness);
    EXPECT_TRUE(pManager->m_bAutoSelect);

    ASSERT_TRUE(pManager->SaveToFile(folder.File("Again.cfg")));
    EXPECT_FALSE(pManager->m_bModified);
    // Compared as hex lines, so a failure shows the 16-byte row that differs. Equal text means
    // that saving writes the same order, schemas and object references as the hand-written file.
    EXPECT_EQ(ConfigHexLines(golden), ConfigHexLines(ReadConfigBytes(folder.File("Again.cfg"))));
    // A successful save leaves no temporary file beside its target.
    EXPECT_FALSE(std::filesystem::exists(folder.File("Again.cfg.tmp")));
    delete pManager;
}

TEST(ConfigFileTest, OlderRecordsLoadWithTheirDefaults) {
    CConfigTempFolder folder;
    std::vector<BYTE> bytes = ReadGoldenHex(kGoldenPath);
    // The device record as schema 507: no system-exclusive block.
    const std::string device = std::string("\x0B\x00", 2) + "CMidiDevice";
    // The two length bytes in front of the name make the match exact: 0x0B is 11, the length of
    // "CMidiDevice", while "CMidiDeviceConfig" begins with the same letters but carries the length
    // 17. They are given with an explicit size because the zero byte would otherwise end the
    // string.
    auto at = std::search(bytes.begin(), bytes.end(), device.begin(), device.end());
    ASSERT_NE(bytes.end(), at);
    *(at - 2) = 0xFB; // schema 507, little-endian, before the name's length word
    *(at - 1) = 0x01;
    const std::vector<BYTE> sysex = {0x00, 0x00, 0x20, 0x00, 0x00, 0x04, 0x3C, 0x00, 0x20, 0x00};
    // Ten bytes are searched for but eight are erased; the last two help to find the place and
    // stay in the file as the start of what follows.
    auto block = std::search(bytes.begin(), bytes.end(), sysex.begin(), sysex.end());
    ASSERT_NE(bytes.end(), block);
    // The lowered schema and the shorter record belong together: a record that still held the
    // block would put the reader out of step for all that comes after it.
    bytes.erase(block, block + 8);
    WriteConfigBytes(folder.File("Old.cfg"), bytes);

    CMidiDeviceConfigManager* pManager =
        CMidiDeviceConfigManager::LoadFromFile(folder.File("Old.cfg"));
    ASSERT_NE(nullptr, pManager);
    const CMidiDevice* pDevice = pManager->FindDeviceByName("Synth");
    // The file no longer holds these three values, so they have to be filled in during loading.
    EXPECT_EQ(32, pDevice->m_nSysExBufferCount);
    EXPECT_EQ(1024, pDevice->m_nSysExBufferSize);
    EXPECT_EQ(60, pDevice->m_nSysExDelay);
    // The configuration is still found and still current, which shows that the records behind the
    // erased block were read from the right place.
    EXPECT_EQ(pManager->GetCurrentConfig(), pManager->FindConfigByName("Home"));
    delete pManager;
}

TEST(ConfigFileTest, ConfigurationBeforeItsPortListsWereDroppedLoads) {
    CConfigTempFolder folder;
    const std::vector<BYTE> golden = ReadGoldenHex(kGoldenPath);
    std::vector<BYTE> bytes = golden;
    // The configuration record as schema 497: after its name, two port lists (objects 33
    // and 34 of the known port-list class, owned by the configuration, not owning ports),
    // the first naming the manager's port.
    const std::string config = std::string("\x11\x00", 2) + "CMidiDeviceConfig";
    // Here the length is 17 (0x11), which keeps the search from stopping at
    // "CMidiDeviceConfigManager", a longer name with the same beginning. The schema is again the
    // two bytes in front: 0x01F1 is 497.
    auto at = std::search(bytes.begin(), bytes.end(), config.begin(), config.end());
    ASSERT_NE(bytes.end(), at);
    *(at - 2) = 0xF1;
    *(at - 1) = 0x01;
    const std::vector<BYTE> name = {0x04, 'H', 'o', 'm', 'e'};
    // The name is stored with its length in one byte, so the five bytes 4 and "Home" mark the
    // spot; the old lists go in directly behind them.
    auto after = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(bytes.end(), after);
    const std::vector<BYTE> oldLists = {0x03, 0x80, 0x1E, 0x00, 0x00, 0x01, 0x00, 0x06,
                                        0x00, 0x03, 0x80, 0x1E, 0x00, 0x00, 0x00, 0x00};
    bytes.insert(after + name.size(), oldLists.begin(), oldLists.end());
    WriteConfigBytes(folder.File("Old.cfg"), bytes);

    CMidiDeviceConfigManager* pManager =
        CMidiDeviceConfigManager::LoadFromFile(folder.File("Old.cfg"));
    ASSERT_NE(nullptr, pManager);
    // The port named by the old list must be neither added a second time nor lost when that list
    // is dropped.
    ASSERT_EQ(1u, pManager->m_pPorts->GetCount());
    // Reading the old list must not make it the owner of the port, since the list does not outlive
    // the loading.
    EXPECT_EQ(pManager->m_pPorts, pManager->m_pPorts->GetHead()->GetOwner());
    EXPECT_EQ("Home", pManager->GetCurrentConfig()->m_strName);
    // Written again, it has today's layout: the hand-written file.
    ASSERT_TRUE(pManager->SaveToFile(folder.File("New.cfg")));
    EXPECT_EQ(ConfigHexLines(golden), ConfigHexLines(ReadConfigBytes(folder.File("New.cfg"))));
    delete pManager;
}

// For each kind of unusable file the user's bytes must survive under the name with ".bad" added,
// and the caller must still get a usable, empty manager.
TEST(ConfigFileTest, UnreadableOrNewerFileIsMovedAsideAndReplaced) {
    CCaptureMidiBackend capture;
    CScopedMidiBackends use({&capture});
    CConfigMessageCapture messages;
    CConfigTempFolder folder;
    std::vector<BYTE> newer = ReadGoldenHex(kGoldenPath);
    // The golden bytes are changed in memory; the hex file itself is not touched.
    newer[2] = 0x02; // the manager's class record: schema 514
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {"damaged", {0x12, 0x34, 0x56}},
        {"truncated", std::vector<BYTE>(newer.begin(), newer.begin() + 100)},
        {"newer", newer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the messages and the ".bad" file of the previous case are removed, as they would
        // otherwise satisfy the checks of this one.
        ShownConfigMessages().clear();
        const std::string path = folder.File("MidiDev.cfg");
        std::filesystem::remove(path + ".bad");
        WriteConfigBytes(path, c.bytes);
        CMidiDeviceConfigManager* pManager = CMidiDeviceConfigManager::LoadOrCreate(path, TRUE);
        ASSERT_NE(nullptr, pManager);
        EXPECT_TRUE(pManager->m_pConfigs->IsEmpty());
        // The new manager exists in memory alone: it is marked as modified, and no file stands at
        // the path until something saves it.
        EXPECT_TRUE(pManager->m_bModified);
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(c.bytes, ReadConfigBytes(path + ".bad"));
        ASSERT_EQ(1u, ShownConfigMessages().size());
        EXPECT_NE(std::string::npos, ShownConfigMessages()[0].find("MidiDev.cfg.bad"));
        delete pManager;
    }
    // A missing file is no fault: nothing is said.
    ShownConfigMessages().clear();
    // The returned manager belongs to the caller, so it is deleted at once; the messages are all
    // that matters here.
    delete CMidiDeviceConfigManager::LoadOrCreate(folder.File("None.cfg"), TRUE);
    EXPECT_TRUE(ShownConfigMessages().empty());
}

// Every truncation of a good file and every byte of it set to other values: each either
// loads or is moved aside with one message, and a fresh configuration takes its place;
// nothing crashes, whatever the damaged records point at.
TEST(ConfigFileTest, EveryDamagedVariantIsMovedAsideOrLoads) {
    CCaptureMidiBackend capture;
    // The first port has the name stored in the golden file, so a variant that loads can meet a
    // port that is present.
    capture.AddPort("Synth Port", true, false, MOD_SWSYNTH);
    capture.AddPort("Ext MIDI [1]", true, true, MOD_MIDIPORT);
    CScopedMidiBackends use({&capture});
    CConfigMessageCapture messages;
    CConfigTempFolder folder;
    const std::vector<BYTE> golden = ReadGoldenHex(kGoldenPath);
    std::vector<std::vector<BYTE>> variants;
    // Gives size - 1 variants, from 1 byte up to all but the last byte; the empty file is not
    // among them.
    for (size_t n = 1; n < golden.size(); ++n) {
        variants.emplace_back(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(n));
    }
    for (size_t i = 0; i < golden.size(); ++i) {
        // A value equal to the original is skipped, as it would give the undamaged file. A byte
        // 0x00 gives two variants, 0xFF and 0x80; a byte 0x04 gives three, 0x00, 0xFF and 0x84.
        for (const BYTE value : {BYTE{0x00}, BYTE{0xFF}, static_cast<BYTE>(golden[i] ^ 0x80)}) {
            if (value != golden[i]) {
                variants.push_back(golden);
                variants.back()[i] = value;
            }
        }
    }
    const std::string path = folder.File("MidiDev.cfg");
    size_t nMovedAside = 0;
    for (size_t v = 0; v < variants.size(); ++v) {
        // The index tells which variant failed: the truncations come first, so 99 is the file cut
        // to 100 bytes, and the changed bytes start at golden.size() - 1.
        SCOPED_TRACE(v);
        ShownConfigMessages().clear();
        std::filesystem::remove(path + ".bad");
        WriteConfigBytes(path, variants[v]);
        CMidiDeviceConfigManager* pManager = CMidiDeviceConfigManager::LoadOrCreate(path, TRUE);
        ASSERT_NE(nullptr, pManager);
        // LoadOrCreate returns a manager in both cases, so the file still standing at the path is
        // the sign that it was loaded.
        if (std::filesystem::exists(path)) {
            EXPECT_TRUE(ShownConfigMessages().empty());
            // The text is not used; making it walks through the loaded objects, so that a bad
            // reference among them shows here.
            ConfigReportText(*pManager);
        } else {
            ++nMovedAside;
            EXPECT_EQ(variants[v], ReadConfigBytes(path + ".bad"));
            EXPECT_EQ(1u, ShownConfigMessages().size());
            EXPECT_TRUE(pManager->m_pConfigs->IsEmpty());
        }
        // Whatever came out of the loading, damaged content or a fresh manager, must be fit to be
        // saved.
        EXPECT_TRUE(pManager->SaveToFile(folder.File("Saved.cfg")));
        delete pManager;
        // One failing variant is enough to look into; going on could repeat the same failure for a
        // great many others.
        if (HasFailure()) {
            break;
        }
    }
    // Sets a floor, not an exact number: a changed byte may still give a file that loads, for
    // instance when it lies within a name.
    EXPECT_GE(nMovedAside, golden.size() - 1); // at least every truncation
}

// The fuzz target's seeds, among them files that once crashed the reader (an owner link
// that closes a loop; a device whose output connection is another device's, freed when
// the ports were detected): each loads, saves and loads again, or is moved aside with one
// message.
TEST(ConfigFileTest, EveryFuzzSeedLoadsOrIsMovedAside) {
    CCaptureMidiBackend capture;
    capture.AddPort("Synth Port", true, false, MOD_SWSYNTH);
    CScopedMidiBackends use({&capture});
    CConfigMessageCapture messages;
    CConfigTempFolder folder;
    const std::string path = folder.File("MidiDev.cfg");
    int nFoundFaults = 0;
    // The seeds are found by listing the folder, so a newly added file is tested without a change
    // here.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUILLORA_TEST_DATA) +
                                                                 "/../fuzz/corpus_midiconfig")) {
        SCOPED_TRACE(entry.path().string());
        const std::string name = entry.path().filename().string();
        nFoundFaults +=
            name == "owner-cycle.cfg" || name == "output-connection-of-another-device.cfg";
        ShownConfigMessages().clear();
        std::filesystem::remove(path + ".bad");
        // Works on a copy, because the reader renames a file it cannot use and would otherwise
        // take the seed out of its folder.
        WriteConfigBytes(path, ReadConfigBytes(entry.path().string()));
        CMidiDeviceConfigManager* pManager = CMidiDeviceConfigManager::LoadFromFile(path);
        // Unlike LoadOrCreate, LoadFromFile gives null for a file it moved aside, so there is
        // nothing to delete before the next seed.
        if (pManager == nullptr) {
            EXPECT_TRUE(std::filesystem::exists(path + ".bad"));
            EXPECT_EQ(1u, ShownConfigMessages().size());
            continue;
        }
        EXPECT_TRUE(ShownConfigMessages().empty());
        // Detection changes the ports and connections just loaded, which is where a wrong link
        // between a device and a connection does its harm; the save after it covers the changed
        // state.
        pManager->DetectPorts(TRUE);
        ASSERT_TRUE(pManager->SaveToFile(folder.File("Saved.cfg")));
        delete pManager;
        pManager = CMidiDeviceConfigManager::LoadFromFile(folder.File("Saved.cfg"));
        EXPECT_NE(nullptr, pManager);
        delete pManager;
    }
    // Makes sure that the two seeds named above are still in the folder; without this count the
    // test would pass just as well if they were gone.
    EXPECT_EQ(2, nFoundFaults);
}

TEST(ConfigFileTest, FailedSaveKeepsTheModifiedMarkAndSaysSoOnce) {
    CConfigMessageCapture messages;
    CConfigTempFolder folder;
    CMidiDeviceConfigManager manager;
    manager.Init(TRUE);

    // The folder "missing" is never created, so the file cannot even be opened for writing.
    const std::string noFolder = folder.File("missing/MidiDev.cfg");
    EXPECT_FALSE(manager.SaveToFile(noFolder));
    // The same save is tried twice, yet one message is expected below: a save that keeps failing
    // must not tell the user again each time.
    EXPECT_FALSE(manager.SaveToFile(noFolder));
    EXPECT_TRUE(manager.m_bModified);
    ASSERT_EQ(1u, ShownConfigMessages().size());
    EXPECT_EQ("Cannot open " + noFolder + " in CMidiDeviceConfigManager::SaveToFile\n",
              ShownConfigMessages()[0]);

    // The target cannot be replaced (a folder holding a file stands there).
    const std::string blocked = folder.File("Blocked.cfg");
    // The target is now a folder that is not empty, which a file cannot replace. Unlike the first
    // case, the trouble comes when the new content is to take its place.
    std::filesystem::create_directories(blocked + "/inside");
    ShownConfigMessages().clear();
    // A manager with no failed save behind it, so that its own first failure can be counted.
    CMidiDeviceConfigManager other;
    other.Init(TRUE);
    EXPECT_FALSE(other.SaveToFile(blocked));
    EXPECT_TRUE(other.m_bModified);
    // The half-done save must clean up after itself and leave no temporary file.
    EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));
    EXPECT_EQ(1u, ShownConfigMessages().size());

    // Once the path is writable the next save goes through and clears the mark.
    const std::string good = folder.File("MidiDev.cfg");
    // This is the manager that failed twice above; earlier failures must not keep it from saving
    // later.
    EXPECT_TRUE(manager.SaveToFile(good));
    EXPECT_FALSE(manager.m_bModified);
    EXPECT_TRUE(std::filesystem::exists(good));

    // A suspended manager refuses to save even with changes pending and a path that can be
    // written; it returns FALSE and creates no file.
    manager.m_bSuspended = TRUE;
    manager.m_bModified = TRUE;
    EXPECT_FALSE(manager.SaveToFile(folder.File("Suspended.cfg")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("Suspended.cfg")));
    manager.m_bSuspended = FALSE;
}

TEST(ConfigFileTest, DetectionClassifiesPortsAndTheReportSurvivesARoundTrip) {
    CCaptureMidiBackend capture;
    AddConfigTestPorts(capture);
    CScopedMidiBackends use({&capture});
    CConfigTempFolder folder;
    const std::string path = folder.File("MidiDev.cfg");

    CMidiDeviceConfigManager* pManager = CMidiDeviceConfigManager::LoadOrCreate(path, TRUE);
    CMidiDeviceConfig* pStudio = pManager->AddConfiguration("Studio", TRUE, TRUE);
    ASSERT_EQ(4u, pManager->m_pPorts->GetCount()); // "Tiny" and the mapper are no ports

    // The port is listed by the back end as "Ext MIDI [1]" but has to be looked up with
    // parentheses.
    const CWindowsMidiPort* pExternal = pManager->m_pPorts->FindByName("Ext MIDI (1)");
    ASSERT_NE(nullptr, pExternal);
    EXPECT_TRUE(pExternal->m_bExternal && pExternal->m_bInput && pExternal->m_bOutput);
    const CWindowsMidiPort* pSynth = pManager->m_pPorts->FindByName("Soft Synth GS");
    ASSERT_NE(nullptr, pSynth);
    EXPECT_FALSE(pSynth->m_bExternal);
    EXPECT_TRUE(pSynth->m_bOwnDevice);
    const CMidiDevice* pSynthDevice = pManager->FindDeviceByName("Soft Synth GS");
    ASSERT_NE(nullptr, pSynthDevice);
    ASSERT_NE(nullptr, pSynthDevice->FindBankByName("General MIDI"));
    EXPECT_EQ(129u, pSynthDevice->GetFirstBank()->GetPrograms()->GetCount());
    // This port has the same directions and the same technology as "Soft Synth GS", so the name
    // alone must make the difference in whether the bank is given.
    EXPECT_EQ(nullptr,
              pManager->FindDeviceByName("Soft GPO Player")->FindBankByName("General MIDI"));
    // Reported with the same technology as the external port, but the two extra numbers must lead
    // to an internal device with its own delay.
    const CMidiDevice* pSpecial = pManager->FindDeviceByName("Special Synth");
    ASSERT_NE(nullptr, pSpecial);
    EXPECT_EQ(600, pSpecial->m_nHardwareDelay);
    EXPECT_FALSE(pSpecial->m_bExternal);
    EXPECT_NE(nullptr, pStudio->GetConnections()->FindByDevice(pSynthDevice));

    pStudio->SetPlayAlongSound(pManager->FindDeviceByName("Soft Synth GS"), 3, 128, 5, FALSE);
    pStudio->SetDefaultOutputDevice(pManager->FindDeviceByName("Special Synth"));
    pManager->AddConfiguration("Travel", FALSE, FALSE);

    // Taken before saving, with the play-along sound, the default output and a second
    // configuration set, so that the comparison after loading covers them too.
    const std::string before = ConfigReportText(*pManager);
    EXPECT_NE(std::string::npos, before.find("      Port:Ext MIDI (1),Out Detected External\n"));
    // The Y is the tenth of 16 letters, which is channel 9 when counted from 0.
    EXPECT_NE(std::string::npos, before.find("  Drum channels: NNNNNNNNNYNNNNNN\n"));
    EXPECT_NE(std::string::npos,
              before.find("    Play-along echo device = Soft Synth GS, channel = 3, bank = 128, "
                          "program = 5, drum = 0\n"));
    // Position 0 means that the report begins with this text. "Studio" is still the current
    // configuration although "Travel" was added after it.
    EXPECT_EQ(0u, before.find("MIDI Device Configuration\nCurrent configuration = Studio\n"
                              "Auto Select Config At Start Up = Y\n \nWindows MIDI Ports\n"));
    ASSERT_TRUE(pManager->SaveToFile(path));
    delete pManager;

    CMidiDeviceConfigManager* pLoaded = CMidiDeviceConfigManager::LoadFromFile(path);
    ASSERT_NE(nullptr, pLoaded);
    EXPECT_EQ(before, ConfigReportText(*pLoaded));
    ASSERT_TRUE(pLoaded->SaveToFile(folder.File("Again.cfg")));
    // Equal reports show that what the report prints came back; equal bytes also cover what the
    // file holds but the report leaves out.
    EXPECT_EQ(ReadConfigBytes(path), ReadConfigBytes(folder.File("Again.cfg")));

    // Detection after loading finds the same ports again and adds nothing.
    pLoaded->DetectPorts(TRUE);
    EXPECT_EQ(4u, pLoaded->m_pPorts->GetCount());
    delete pLoaded;
}

TEST(ConfigFileTest, TakeOverMovesAnotherManagersContent) {
    CCaptureMidiBackend capture;
    AddConfigTestPorts(capture);
    CScopedMidiBackends use({&capture});
    CMidiDeviceConfigManager live;
    live.Init(TRUE);
    auto* pBackup = new CMidiDeviceConfigManager;
    pBackup->Init(TRUE);
    pBackup->AddConfiguration("Backup", TRUE, TRUE);
    // The report is taken before the hand-over, while the content still belongs to pBackup; the
    // test does not use that manager afterwards.
    const std::string report = ConfigReportText(*pBackup);
    // Cleared first, so that the mark checked below must come from TakeOver itself.
    live.m_bModified = FALSE;
    live.TakeOver(pBackup);
    EXPECT_TRUE(live.m_bModified);
    EXPECT_EQ(report, ConfigReportText(live));
    // The configurations that were moved must now lead to the live manager; a link still leading
    // to the old one would survive the comparison of the reports.
    EXPECT_EQ(&live, live.m_pConfigs->GetHead()->GetConfigManager());
}

} // namespace
