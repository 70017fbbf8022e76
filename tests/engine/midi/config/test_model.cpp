/*
 * Checks the MIDI device configuration model against a backend that records what is sent instead
 * of playing it. The fixture builds one manager with a configuration, a device and an output port
 * joined by a connection, and gtest makes a fresh set for each test. The tests change that model
 * directly, then compare its state, the recorded messages or the captured error texts. A test that
 * looks at what "Module" sends calls OpenModule first, because the constructor connects the port
 * but does not open it.
 */
#include "tests/engine/midi/ConfigFixture.h"

#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/runtime/MidiHooks.h"

#include <gtest/gtest.h>

namespace {

using namespace QV;

// The constructor's order matters: the manager is initialised first, then the objects are made in
// its lists, and only then can the connection join the port and the device. The port known to the
// capture and the model's port meet by name, so both are called "Module".
class ConfigModelTest : public ::testing::Test {
protected:
    ConfigModelTest() {
        capture.AddPort("Module", true, false);
        manager.Init(TRUE);
        config = new CMidiDeviceConfig(manager.m_pConfigs, "Home", FALSE);
        device = new CMidiDevice(manager.m_pDevices, "Module", FALSE, nullptr);
        device->m_bOutput = TRUE;
        port = new CWindowsMidiPort(manager.m_pPorts, "Module");
        port->m_bOutput = TRUE;
        port->m_bExternal = TRUE;
        port->m_bDetected = TRUE;
        config->GetConnections()->AddConnection(port, device);
        // Building the model may mark the manager, so the flag is cleared here; a TRUE seen later
        // then comes from the test's own change.
        manager.m_bModified = FALSE;
    }

    // Opens the port and gives its handle to the device.
    void OpenModule() {
        // The last argument is taken by reference and decides whether a failure is shown; FALSE
        // keeps this opening silent.
        BOOL bReport = FALSE;
        port->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with a
        // port that did not open.
        ASSERT_TRUE(config->GetPortOfDevice(device) != nullptr);
        // Drops whatever opening the port has sent, so that the tests can compare complete message
        // lists.
        capture.ClearSent();
    }

    // Each short message is packed with the status in the lowest byte, then the two data bytes.
    // 0x5A07B3 is therefore B3 07 5A: controller 7 with value 90 on zero-based channel 3.
    std::vector<DWORD> SentShorts() {
        std::vector<DWORD> out;
        for (const auto& m : capture.Sent("Module")) {
            out.push_back(m.dwShort);
        }
        return out;
    }

    CCaptureMidiBackend capture;
    // Members are destroyed in reverse order, so the manager and its ports go first, while this
    // object and the capture still exist. Keep the manager declared after both.
    CScopedMidiBackends useCapture{{&capture}};
    CMidiDeviceConfigManager manager;
    // The tests do not delete these three: constructing each one with a manager's list as its
    // first argument also enters it in that list.
    CMidiDeviceConfig* config = nullptr;
    CMidiDevice* device = nullptr;
    CWindowsMidiPort* port = nullptr;
};

TEST_F(ConfigModelTest, ChangesMarkTheManagerOnlyInsideATree) {
    CListMidiProgram loose; // a list without owner: no manager to mark
    new CMidiProgram(&loose, 3, "Loose");
    EXPECT_EQ(nullptr, loose.GetConfigManager());
    EXPECT_FALSE(manager.m_bModified);
    // The device hangs in the manager's tree, so unlike the loose program above its change finds a
    // manager to mark.
    device->SetEcho(FALSE);
    EXPECT_TRUE(manager.m_bModified);
    EXPECT_EQ(config, config->GetConnections()->GetHead()->GetDeviceConfig());
    EXPECT_EQ(&manager, config->GetConnections()->GetHead()->GetConfigManager());

    // Moving the first towards the front or the last towards the back changes nothing.
    CMidiBank* pFirst = device->AddBank(1, "First");
    CMidiBank* pSecond = device->AddBank(2, "Second");
    device->GetBanks()->MoveUpOrDown(pFirst, TRUE);
    device->GetBanks()->MoveUpOrDown(pSecond, FALSE);
    EXPECT_EQ(pFirst, device->GetFirstBank());
    // TRUE moves towards the front: First, Second becomes Second, First.
    device->GetBanks()->MoveUpOrDown(pSecond, TRUE);
    EXPECT_EQ(pSecond, device->GetFirstBank());

    // A port list that does not own its ports leaves them alive.
    auto* pForeign = new CListWindowsMidiPort(nullptr, FALSE);
    pForeign->AddTail(port);
    delete pForeign;
    EXPECT_EQ(port, manager.m_pPorts->FindByName("Module"));
}

// The text counts channels from 1, while the lookups below count from 0. The rows run on the same
// device and the order matters: the row with -2 fails and must leave the 3,4,5 set by the row
// before it, without taking over its valid 10. Numbers such as 0 and 17 are no error; they are
// dropped, so "0,17" succeeds with no channel set.
TEST_F(ConfigModelTest, DrumChannelsParseFormatAndLookUp) {
    struct Case {
        const char* text;
        BOOL result;
        const char* formatted;
    };
    const Case cases[] = {
        {"10, 11", TRUE, "10,11"}, {"0,17", TRUE, ""},        {"10,16", TRUE, "10,16"},
        {"3 4,5", TRUE, "3,4,5"},  {"10,-2", FALSE, "3,4,5"}, {"", TRUE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.result, device->ParseDrumChannels(c.text));
        std::string text;
        EXPECT_TRUE(device->FormatDrumChannels(text));
        EXPECT_EQ(c.formatted, text);
    }
    device->ParseDrumChannels("10,11");
    // A channel of the wanted kind is returned as it is, otherwise the first one of that kind.
    // With 9 and 10 as drums, asking for a drum channel near 12 gives 9, while 10 stays 10; asking
    // for a non-drum channel keeps 12 but turns 9 into 0.
    EXPECT_EQ(9, device->GetDrumChannel(12));
    EXPECT_EQ(10, device->GetDrumChannel(10));
    EXPECT_EQ(12, device->GetNonDrumChannel(12));
    EXPECT_EQ(0, device->GetNonDrumChannel(9));
    device->ParseDrumChannels("");
    // With no drum channel to offer, the requested channel comes back unchanged.
    EXPECT_EQ(12, device->GetDrumChannel(12));
}

TEST_F(ConfigModelTest, BanksProgramsAndDrumNotes) {
    // A bank value joins two 7-bit halves: 257 is 2 * 128 + 1, which is formatted below as "2,1".
    CMidiBank* pBank = device->AddBank(257, "General MIDI Level 2");
    // The search for a bank accepts part of its name, but the search for a value does not:
    // "General MIDI" finds this bank here, yet gives 0 below instead of 257.
    EXPECT_EQ(pBank, device->FindBankByName("General MIDI"));
    EXPECT_EQ(nullptr, device->FindBankByName(""));
    EXPECT_EQ(0, device->GetBankValueByName("General MIDI"));
    EXPECT_EQ(257, device->GetBankValueByName("General MIDI Level 2"));

    // Program 128 lies just past the MIDI range of 0 to 127 and stands for the bank's default
    // patch. Its name is fixed, whatever the constructor or SetName is given.
    auto* pPatch = new CMidiProgram(pBank->GetPrograms(), 128, "Anything");
    EXPECT_EQ("Default Patch", pPatch->GetName());
    pPatch->SetName("Other");
    EXPECT_EQ("Default Patch", pPatch->GetName());
    CDrumNote* pSnare = pPatch->GetDrumNotes()->AddDrumNote(nullptr);
    pSnare->m_nPlaybackPitch = 38;
    auto* pKit = new CMidiProgram(pBank->GetPrograms(), 1, "Kit");
    // The kit has no drum notes of its own. TRUE lets the search go on to the bank's default
    // patch, where the snare is; FALSE stays within the kit.
    EXPECT_EQ(pSnare, pKit->FindDrumNote(38, TRUE));
    EXPECT_EQ(nullptr, pKit->FindDrumNote(38, FALSE));
    EXPECT_EQ(nullptr, pPatch->FindDrumNote(40, TRUE));

    std::string text;
    pBank->FormatBankValue(text, FALSE, TRUE, FALSE);
    EXPECT_EQ("2,1", text);
    text.clear();
    pBank->FormatBankValue(text, TRUE, FALSE, TRUE);
    EXPECT_EQ("(002,001d)* General MIDI Level 2", text);
    CMidiBank* pPlain = device->AddBank(256, "Plain");
    text = "keep";
    // With these flags the name is appended to the text already there, after two spaces and
    // without a number. The next call replaces the text instead, and writes 256 as "2" because its
    // lower half is 0.
    pPlain->FormatBankValue(text, FALSE, FALSE, TRUE);
    EXPECT_EQ("keep  Plain", text);
    pPlain->FormatBankValue(text, FALSE, TRUE, FALSE);
    EXPECT_EQ("2", text);
    // With only controller 0 in use the value is no longer split into halves, so 256 is shown
    // whole.
    device->SetBankSelectMode(CMidiDevice::kBankController0);
    pPlain->FormatBankValue(text, TRUE, FALSE, FALSE);
    EXPECT_EQ("(256) Plain", text);

    // Asking with FALSE must not create the missing patch, which is why the program list is
    // checked to be still empty.
    EXPECT_EQ(nullptr, pPlain->GetDefaultPatch(FALSE));
    EXPECT_TRUE(pPlain->GetPrograms()->IsEmpty());

    EXPECT_EQ(224, CDrumNote::ParseSymbolName("Triangle"));
    EXPECT_EQ(220, CDrumNote::ParseSymbolName("notehead"));
    EXPECT_STREQ("diamond", CDrumNote::GetSymbolName(227));
    EXPECT_STREQ("?", CDrumNote::GetSymbolName(5));
    // Code 3 is translated to 70; a code without a translation, such as 9, comes back unchanged.
    EXPECT_EQ(70, CDrumNote::MapNoteHeadCode(3));
    EXPECT_EQ(9, CDrumNote::MapNoteHeadCode(9));
}

TEST_F(ConfigModelTest, GeneralMidiFill) {
    // Other drum channels are set first so that the fill can be seen to replace them with channel
    // 10.
    device->ParseDrumChannels("1,2");
    device->AddGeneralMidiBank();
    CMidiBank* pBank = device->FindBankByName("General MIDI");
    ASSERT_NE(nullptr, pBank);
    // 128 programs and the default patch make 129. The drum notes run from pitch 35 to 81 without
    // a gap, which makes 81 - 35 + 1 = 47.
    EXPECT_EQ(129u, pBank->GetPrograms()->GetCount());
    EXPECT_EQ("Acoustic Grand Piano", pBank->FindProgram(0)->GetName());
    const CMidiProgram* pPatch = pBank->GetDefaultPatch(FALSE);
    ASSERT_NE(nullptr, pPatch);
    EXPECT_EQ(47u, pPatch->GetDrumNotes()->GetCount());
    EXPECT_EQ(35, pPatch->GetDrumNotes()->GetHead()->m_nPlaybackPitch);
    EXPECT_EQ(81, pPatch->GetDrumNotes()->GetTail()->m_nRecordingPitch);
    EXPECT_EQ("Acoustic Bass Drum", pPatch->GetDrumNotes()->GetHead()->m_strName);
    std::string drums;
    device->FormatDrumChannels(drums);
    EXPECT_EQ("10", drums);
    // Filling again replaces, it does not add.
    device->AddGeneralMidiBank();
    EXPECT_EQ(129u, pBank->GetPrograms()->GetCount());
    EXPECT_EQ(1u, device->GetBanks()->GetCount());
}

TEST_F(ConfigModelTest, BankSelectDescriptions) {
    struct Case {
        int mode;
        int value;
        const char* text;
    };
    // The two-controller mode splits the value by 128: 129 gives 1 and 1, 16383 gives 127 and 127.
    // A single controller keeps the low 7 bits, so 300 becomes 300 - 256 = 44. The patch mode
    // keeps the low 16 bits, so 70000 becomes 70000 - 65536 = 4464. Without bank select the text
    // is not touched.
    const Case cases[] = {
        {CMidiDevice::kBankNormal, 129, "Bank Select Ctrl0:1 Ctrl32:1"},
        {CMidiDevice::kBankNormal, 16383, "Bank Select Ctrl0:127 Ctrl32:127"},
        {CMidiDevice::kBankController0, 300, "Bank Select Ctrl0:44"},
        {CMidiDevice::kBankController32, 5, "Bank Select Ctrl0:5"},
        {CMidiDevice::kBankProgram, 70000, "Bank Select via Patch: 4464"},
        {CMidiDevice::kBankNone, 5, "unchanged"},
    };
    for (const Case& c : cases) {
        device->SetBankSelectMode(c.mode);
        std::string text = "unchanged";
        device->DescribeBankSelect(c.value, text);
        EXPECT_EQ(c.text, text) << c.mode;
    }
}

TEST_F(ConfigModelTest, ChannelResetsAndControllerValues) {
    OpenModule();
    // The index is the pitch and each bit is a channel: bit 2 marks note 60 as sounding on
    // zero-based channel 2, hence the note-off 82 3C 00 below.
    device->m_activeNotes[60] = 1u << 2;
    device->ResetChannels(true);
    const std::vector<DWORD> sent = SentShorts();
    // One note-off, then six messages for each of the 16 channels, 97 in all. The comparison below
    // looks at the six of the first channel, in the order sent: pitch bend centred, controllers 1,
    // 10 and 64, then 121 and 123.
    ASSERT_EQ(1u + 16 * 6, sent.size());
    EXPECT_EQ(0x003C82u, sent[0]); // the sounding note first
    EXPECT_EQ((std::vector<DWORD>{0x4000E0, 0x0001B0, 0x400AB0, 0x0040B0, 0x0079B0, 0x007BB0}),
              std::vector<DWORD>(sent.begin() + 1, sent.begin() + 7));
    capture.ClearSent();
    device->ResetChannels(false);
    // With false each channel gets nine messages instead of six: 1 + 144 = 145.
    EXPECT_EQ(1u + 16 * 9, SentShorts().size());

    // Controller 1 pairs with 33; 7 is 7 bits only.
    capture.ClearSent();
    // 300 is 2 * 128 + 44, so controller 1 carries 2 and controller 33 carries 44 (0x2C).
    // Controller 7 has no partner here and sends only the low 7 bits, 44 again.
    device->SendController(1, 300, 0);
    device->SendController(7, 300, 0);
    EXPECT_EQ((std::vector<DWORD>{0x0201B0, 0x2C21B0, 0x2C07B0}), SentShorts());

    // A track moving from channel 3 to 4 carries its values; channel 3 gets the resets.
    device->StoreControllerValue(7, 90, 2);
    device->StoreControllerValue(10, 20, 2);
    device->StoreControllerValue(91, 40, 5);
    capture.ClearSent();
    // Values are stored for two channels, but a reset of channel 5 must send nothing for channel
    // 2.
    device->ResetControllers(TRUE, 5);
    for (DWORD m : SentShorts()) {
        EXPECT_EQ(0xB5u, m & 0xFF) << std::hex << m; // only channel 6 (0-based 5)
    }
    EXPECT_FALSE(SentShorts().empty());
    capture.ClearSent();
    // The values are copied before their source channel is reset, and the resend then puts them
    // out on the new channel. The checks look only for the presence of the messages, not for their
    // order.
    device->CopyControllerValues(2, 3);
    device->ResetControllers(TRUE, 2);
    device->ResendControllerValues(3);
    const std::vector<DWORD> moved = SentShorts();
    EXPECT_NE(moved.end(), std::find(moved.begin(), moved.end(), 0x5A07B3u)); // volume 90 on 4
    EXPECT_NE(moved.end(), std::find(moved.begin(), moved.end(), 0x140AB3u)); // pan 20 on 4
    EXPECT_NE(moved.end(), std::find(moved.begin(), moved.end(), 0x6007B2u)); // volume 96 on 3
    EXPECT_NE(moved.end(), std::find(moved.begin(), moved.end(), 0x3F0AB2u)); // pan 63 on 3
}

TEST_F(ConfigModelTest, ConnectionsAndTheDefaultDevice) {
    auto* pInOnly = new CWindowsMidiPort(manager.m_pPorts, "Keys In");
    pInOnly->m_bInput = TRUE;
    auto* pBoth = new CWindowsMidiPort(manager.m_pPorts, "Both Port");
    pBoth->m_bInput = TRUE;
    pBoth->m_bOutput = TRUE;
    // TRUE connects the new device at once. With the fixture's connection that makes two, so
    // replacing the unassigned one leaves the count at 2.
    auto* pKeys = new CMidiDevice(manager.m_pDevices, "Keys", TRUE, nullptr);
    CListMidiDeviceConnection* pConnections = config->GetConnections();
    ASSERT_NE(nullptr, pConnections->GetTail());
    EXPECT_TRUE(pConnections->GetTail()->IsUnassigned()); // connect gave an unassigned one
    pConnections->AddConnection(pInOnly, pKeys);
    EXPECT_EQ(2u, pConnections->GetCount());  // the unassigned one is replaced
    pConnections->AddConnection(port, pKeys); // output only: keeps the input-only one
    EXPECT_EQ(3u, pConnections->GetCount());
    pConnections->AddConnection(pBoth, pKeys); // shares both directions: replaces both
    EXPECT_EQ(2u, pConnections->GetCount());
    // The head cannot move further towards the front, so the call reports that nothing was moved.
    EXPECT_FALSE(pConnections->MoveConnection(pConnections->GetHead(), TRUE));

    // The stored default first; without one, an internal device with an open output.
    OpenModule();
    auto* pInternal = new CMidiDevice(manager.m_pDevices, "Inside", FALSE, nullptr);
    pInternal->m_bExternal = FALSE;
    capture.AddPort("Inside", true, false, MOD_SWSYNTH);
    auto* pInsidePort = new CWindowsMidiPort(manager.m_pPorts, "Inside");
    pInsidePort->m_bOutput = TRUE;
    pConnections->AddConnection(pInsidePort, pInternal);
    BOOL bReport = FALSE;
    pInsidePort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
    // "Module" is open too and was connected earlier, yet the internal device is chosen.
    EXPECT_EQ(pInternal, config->GetDefaultOutputDevice());
    EXPECT_EQ(pInternal, config->m_pMetronomeDevice);
    config->SetDefaultOutputDevice(device);
    EXPECT_EQ(device, config->m_pMetronomeDevice); // it followed the old default
    // Gives the metronome a device that is not the default output, so the next change of the
    // default must leave it alone.
    config->SetMetronomeSettings(pKeys, 9, 76, 37, 44, 108, 76, 76, 10);
    config->SetDefaultOutputDevice(pInternal);
    EXPECT_EQ(pKeys, config->m_pMetronomeDevice);

    // The play-along echo of channel 16 takes a free enabled channel of the right kind.
    pInternal->ParseDrumChannels("10");
    // Channel 0 is disabled and channel 9 is for drums, so the first free channel for a melodic
    // sound is 1. It becomes reserved, and the last message sent is C1 05, program 5 on that
    // channel.
    config->GetDeviceChannels(pInternal)[0] = FALSE;
    config->SetPlayAlongSound(pInternal, 16, 0, 5, FALSE);
    config->PrepareForPlayback(FALSE, 0);
    EXPECT_EQ(1, config->m_nEchoChannel);
    EXPECT_EQ(CMidiDevice::kChannelReserved, pInternal->GetChannelState(1));
    const auto sent = capture.Sent("Inside");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(0x0005C1u, sent.back().dwShort);
}

TEST_F(ConfigModelTest, DefaultOutputFromTheSettingsPortName) {
    OpenModule();
    auto* pInternal = new CMidiDevice(manager.m_pDevices, "Inside", FALSE, nullptr);
    pInternal->m_bExternal = FALSE;
    capture.AddPort("Inside", true, false, MOD_SWSYNTH);
    auto* pInsidePort = new CWindowsMidiPort(manager.m_pPorts, "Inside");
    pInsidePort->m_bOutput = TRUE;
    config->GetConnections()->AddConnection(pInsidePort, pInternal);
    BOOL bReport = FALSE;
    pInsidePort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
    SetDefaultMidiOutputPortName("Module");
    EXPECT_EQ(device, config->GetDefaultOutputDevice()); // not the internal one
    SetDefaultMidiOutputPortName("");
    // A stored default is taken before any search, so it is cleared to make the next call choose
    // afresh.
    config->m_pDefaultOutput = nullptr;
    EXPECT_EQ(pInternal, config->GetDefaultOutputDevice());
}

TEST_F(ConfigModelTest, ClickingChannelLights) {
    CMidiDeviceConnection* pConnection = config->GetConnections()->GetHead();
    for (int i = 0; i < 16; ++i) {
        // Each light is 10 wide and they start 20 apart: light 1 spans x from 120 to 130, light 2
        // from 140 to 150. The clicks at 125 and 145 fall inside these two.
        pConnection->m_channelLights[i] = RECT{100 + 20 * i, 10, 110 + 20 * i, 20};
    }
    BOOL reference[16];
    // Keeps the channel states from before the drag. A light is switched only while it still
    // equals this copy, so passing over it again within one drag does not switch it back.
    std::copy(pConnection->m_bChannels, pConnection->m_bChannels + 16, reference);
    RECT light{};
    EXPECT_TRUE(pConnection->ClickChannel(POINT{125, 15}, config, reference, light));
    EXPECT_EQ((RECT{120, 10, 130, 20}), light);
    EXPECT_FALSE(pConnection->m_bChannels[1]);
    EXPECT_TRUE(manager.m_bModified);
    // The same drag over a light whose state already differs from the reference: no change.
    pConnection->m_bChannels[2] = FALSE;
    EXPECT_FALSE(pConnection->ClickChannel(POINT{145, 15}, config, reference, light));
    EXPECT_FALSE(pConnection->m_bChannels[2]);
    // Just beside a light: its rectangle, nothing changes.
    light = RECT{};
    // The point lies 5 to the left of and 5 above light 0. TRUE here means only that a light's
    // rectangle was returned, not that a channel changed; the far point below gives FALSE.
    EXPECT_TRUE(pConnection->ClickChannel(POINT{95, 5}, config, reference, light));
    EXPECT_EQ((RECT{100, 10, 110, 20}), light);
    EXPECT_TRUE(pConnection->m_bChannels[0]);
    EXPECT_FALSE(pConnection->ClickChannel(POINT{0, 100}, config, reference, light));
}

TEST_F(ConfigModelTest, OpenFailuresAreShownOncePerPass) {
    CConfigMessageCapture messages;
    const std::pair<const char*, MMRESULT> failing[] = {{"Busy One", MMSYSERR_ALLOCATED},
                                                        {"Busy Two", MMSYSERR_ERROR},
                                                        {"Off Line", MMSYSERR_NOTENABLED}};
    std::vector<CWindowsMidiPort*> ports;
    for (const auto& [name, result] : failing) {
        capture.AddPort(name, true, true);
        capture.FailOpen(name, result);
        ports.push_back(new CWindowsMidiPort(manager.m_pPorts, name));
        ports.back()->m_bOutput = ports.back()->m_bInput = TRUE;
    }
    // One flag serves the whole pass: the first failure shows its message and sets it to FALSE,
    // which silences the other two ports. Setting it to TRUE again starts a new pass.
    BOOL bReport = TRUE;
    for (CWindowsMidiPort* p : ports) {
        p->Open(nullptr, 0, TRUE, TRUE, TRUE, bReport);
        EXPECT_TRUE(p->m_hOutput == nullptr && p->m_hInput == nullptr);
    }
    ASSERT_EQ(1u, ShownConfigMessages().size());
    EXPECT_NE(std::string::npos, ShownConfigMessages()[0].find("Busy One"));
    EXPECT_FALSE(bReport);

    ShownConfigMessages().clear();
    bReport = TRUE;
    ports[1]->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
    ASSERT_EQ(1u, ShownConfigMessages().size());
    EXPECT_EQ("Cannot open MIDI output device: Busy Two (MMSYSERR_ERROR 1)",
              ShownConfigMessages()[0]);
    bReport = TRUE;
    ports[2]->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport); // not enabled: no message
    // Still the one message from "Busy Two", although reporting was switched on again.
    EXPECT_EQ(1u, ShownConfigMessages().size());
    // The configuration's own opening never shows one.
    for (CWindowsMidiPort* p : ports) {
        // The failing ports must be connected, so that OpenPorts has them to open.
        config->GetConnections()->AddConnection(
            p, new CMidiDevice(manager.m_pDevices, p->m_strName, FALSE, nullptr));
    }
    ShownConfigMessages().clear();
    config->OpenPorts(TRUE, nullptr, 0);
    EXPECT_TRUE(ShownConfigMessages().empty());
}

TEST_F(ConfigModelTest, SysExStaysOffAfterLoading) {
    CConfigTempFolder folder;
    auto* pGs =
        new CMidiDevice(manager.m_pDevices, "Microsoft GS Wavetable SW Synth", FALSE, nullptr);
    // Both devices are saved with recording and sending switched on, so the FALSE flags found
    // later come from saving or loading, not from the setup.
    pGs->SetSysExSettings(TRUE, TRUE, 8, 256, 0);
    device->SetSysExSettings(TRUE, TRUE, 8, 256, 0);
    ASSERT_TRUE(manager.SaveToFile(folder.File("SysEx.cfg")));
    CMidiDeviceConfigManager* pLoaded =
        CMidiDeviceConfigManager::LoadFromFile(folder.File("SysEx.cfg"));
    ASSERT_NE(nullptr, pLoaded);
    for (const CMidiDevice* p : *pLoaded->m_pDevices) {
        EXPECT_FALSE(p->m_bSysExRecord || p->m_bSysExSend) << p->m_strName;
    }
    // Only the two switches are lost; the buffer size of 256 survives the round trip.
    EXPECT_EQ(256, pLoaded->FindDeviceByName("Module")->m_nSysExBufferSize);
    // The loaded manager is a separate object that belongs to the caller.
    delete pLoaded;
}

TEST_F(ConfigModelTest, InternalPortFollowsTheDevice) {
    capture.AddPort("Soft Synth GS", true, false, MOD_SWSYNTH, 0, 0, 23);
    manager.DetectPorts(FALSE);
    // Connecting the detected port also provides a device of the same name, which the next line
    // looks up.
    manager.m_pPorts->FindByName("Soft Synth GS")->ConnectToConfig(config);
    CMidiDevice* pSynth = manager.FindDeviceByName("Soft Synth GS");
    ASSERT_NE(nullptr, pSynth);
    // The bank mode and drum channels are set before the ports open, because opening hands them to
    // the backend. Channels 10 and 11 of the text arrive there as indexes 9 and 10.
    pSynth->SetBankSelectMode(CMidiDevice::kBankController32);
    pSynth->ParseDrumChannels("10,11");
    config->OpenPorts(FALSE, nullptr, 0);
    EXPECT_EQ(CMidiDevice::kBankController32, capture.BankSelectMode("Soft Synth GS"));
    const std::vector<BOOL> drums = capture.DrumChannels("Soft Synth GS");
    ASSERT_EQ(16u, drums.size());
    EXPECT_TRUE(drums[9] && drums[10] && !drums[0]);
    EXPECT_EQ(23, pSynth->m_nHardwareDelay); // its latency
    config->ClosePorts();
    EXPECT_EQ(0, capture.OpenOutputs("Soft Synth GS"));
}

// The song reaches the device model only through the hooks this library installs.
TEST_F(ConfigModelTest, TheSongAsksTheInstalledHooks) {
    ASSERT_NE(nullptr, GetEngineHooks().midiRuntime);
    const CMidiRuntimeHooks& midi = GetMidiRuntimeHooks();
    EXPECT_EQ(GetEngineHooks().midiRuntime, &midi);
    EXPECT_EQ(device, midi.FindDevice(config, "Module"));
    EXPECT_EQ(nullptr, midi.FindDevice(config, "Elsewhere"));
    EXPECT_EQ("Module", midi.GetDeviceName(device));
    device->SetBankSelectMode(CMidiDevice::kBankProgram);
    // The hook answers with the song's own constant, not with the device class's value.
    EXPECT_EQ(kMidiBankProgram, midi.GetBankSelectMode(device));
}

} // namespace
