// The engine's callbacks into the application: MIDI input with pitch-to-command, echo and
// the note indicator; the send callback; the service requests; the MIDI-input listeners;
// the device services' start-up choice and the device test's channel check.
#include "tests/app/shell/ShellTestFolders.h"

#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/runtime/Engine.h"
#include "platform/midi/CaptureMidi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// Only the addresses of these two ints matter: they stand in for window handles, so a post can be
// traced to its window without creating one.
int g_mainFrame = 0;
int g_indicator = 0;

// One list serves the whole program, so posts outlive the test that caused them; whoever reads it
// clears it first, as the fixture and Input do.
std::vector<std::string>& Posted() {
    static std::vector<std::string> posted;
    return posted;
}

// "frame 0111 1001 0" or "indicator 046C port 90 42 40": window, message, wParam, lParam.
BOOL RecordPost(void* pWindow, UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam) {
    char text[96];
    const char* window = pWindow == &g_mainFrame   ? "frame"
                         : pWindow == &g_indicator ? "indicator"
                                                   : "other";
    // A command carries its number in wParam and is written in decimal, while the other messages
    // carry MIDI bytes in lParam and are written in hex.
    if (nMessage == kWmCommand) {
        std::snprintf(text, sizeof text, "%s command %lu", window,
                      static_cast<unsigned long>(wParam));
    } else {
        // lParam holds a short MIDI message with the status in its lowest byte: 0x404290 is
        // written as "90 42 40", that is status 0x90, pitch 66, velocity 64.
        std::snprintf(text, sizeof text, "%s %04X %02lX %02lX %02lX", window, nMessage,
                      static_cast<unsigned long>(lParam & 0xFF),
                      static_cast<unsigned long>((lParam >> 8) & 0xFF),
                      static_cast<unsigned long>((lParam >> 16) & 0xFF));
    }
    Posted().push_back(text);
    return TRUE;
}

// Writes status, first and second data byte in the order they are sent, lowest byte first:
// 0x404295 gives "95 42 40". The top byte is ignored.
std::string Hex3(DWORD dw) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", dw & 0xFF, (dw >> 8) & 0xFF,
                  (dw >> 16) & 0xFF);
    return text;
}

// Fixture that stands between a recording window poster and a capturing MIDI port, so that a test
// can compare everything an input message causes as one string.
class Callbacks : public ::testing::Test {
public:
    Callbacks() {
        Posted().clear();
        SetAppWindowPoster(RecordPost);
        SetAppMainWindow(&g_mainFrame);
        SetNoteIndicatorWindow(&g_indicator);
        capture.AddPort("Echo", true, false);
        // The port number is looked up by name, since the number is what midiOutOpen takes. The
        // calls reach the capture because the member useCapture is built before this body runs.
        for (UINT i = 0; i < midiOutGetNumDevs(); ++i) {
            MIDIOUTCAPS caps;
            if (midiOutGetDevCaps(i, &caps) == MMSYSERR_NOERROR && caps.szPname == "Echo") {
                midiOutOpen(&hEcho, i, 0, 0, 0);
            }
        }
        // The channel counts from 0, so a note-on 0x90 is echoed as 0x95.
        controller.SetEchoPortAndChannel(hEcho, 5);
        wrapper.m_bEcho = TRUE;
        // The pitch-to-command state is global and tests change it, so each one starts from the
        // same state: switched on, trigger key 108 (0x6C), trigger not held.
        GetPitchToCommand().bEnabled = 1;
        GetPitchToCommand().nTriggerPitch = 108;
        GetPitchToCommand().bArmed = 0;
    }
    ~Callbacks() override {
        // The destructor body runs before the members go, so the port is closed while the capture
        // backend is still installed.
        midiOutClose(hEcho);
        SetAppWindowPoster(nullptr);
        SetAppMainWindow(nullptr);
        SetNoteIndicatorWindow(nullptr);
    }

    // What one input message led to: the echoed messages and the posts.
    std::string Input(DWORD dwMessage, UINT wMsg = MIM_DATA) {
        // Both records are emptied first, so the string tells of this message alone. The held
        // state of the trigger is not reset and carries over from one call to the next.
        Posted().clear();
        capture.ClearSent();
        HandleMidiInput(&controller, nullptr, &wrapper, wMsg, dwMessage, 0);
        std::string text;
        // Echoes are listed before posts whatever order they happened in, so the string does not
        // prove which came first.
        for (const auto& m : capture.Sent("Echo")) {
            text += (text.empty() ? "" : "; ") + ("echo " + Hex3(m.dwShort));
        }
        for (const std::string& p : Posted()) {
            text += (text.empty() ? "" : "; ") + p;
        }
        return text;
    }

    // Order matters here: useCapture holds a pointer to capture, so capture is declared first and
    // destroyed last.
    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    HMIDIOUT hEcho = nullptr;
    QV::CRecordPlayback controller{nullptr, nullptr, nullptr, nullptr, nullptr};
    QV::CMidiInPortBuffers wrapper;
};

TEST_F(Callbacks, SwitchingOffOrChangingTheTriggerForgetsAHeldTrigger) {
    // One played key leaves three traces: the echo moved to channel 5, post 046C for the echoed
    // note and post 046B for the input. Both posts keep the status byte of the input, 90 and not
    // 95.
    const char* played = "echo 95 42 40; indicator 046C 90 42 40; indicator 046B 90 42 40";
    EXPECT_EQ("", Input(0x406C90)); // 108 held
    // No release of key 108 is ever sent, so only the switching off can have cleared the held
    // state; if it survived, key 66 would give a command instead of a note.
    SetPitchToCommandEnabled(FALSE);
    SetPitchToCommandEnabled(TRUE);
    EXPECT_EQ(played, Input(0x404290)) << "66 plays: the trigger was let go while off";
    EXPECT_EQ("", Input(0x406C90)); // held again
    SetPitchToCommandTriggerKey(107);
    EXPECT_EQ(played, Input(0x404290)) << "a new trigger key starts released";
    SetPitchToCommandTriggerKey(108);
}

TEST_F(Callbacks, PitchToCommandTakesTheKeysWhileTheTriggerIsHeld) {
    const char* played = "echo 95 42 40; indicator 046C 90 42 40; indicator 046B 90 42 40";
    // The rows are one running sequence and cannot be reordered: each result depends on whether an
    // earlier row left the trigger held.
    const struct {
        DWORD message;
        const char* result;
    } steps[] = {
        {0x406C90, ""},                    // the trigger arms
        {0x404290, "frame command 1001"},  // 66: play, once, nothing else
        {0x004280, ""},                    // its note-off is swallowed
        {0x403C90, ""},                    // an unmapped key does nothing at all
        {0x003C90, ""},                    // nor its note-off (velocity 0)
        {0x404A91, "frame command 33874"}, // 74 on another channel
        {0x006C90, ""},                    // the trigger's release (velocity 0) disarms
        {0x404290, played},                // 66 is played normally again
        {0x0000FE, ""},                    // active sensing is dropped
        {0x00403C, ""},                    // a running-status byte: not echoed, not shown
        {0x5507B0, "echo B5 07 55"},       // a controller is echoed but not shown
        {0x0000F8, ""},                    // the clock carries no channel: not echoed
        {0x0000FA, ""},                    // nor start
        {0x0000FC, ""},                    // nor stop
        {0x0210F2, ""},                    // nor a song position
        {0x002FE3, "echo E5 2F 00"},       // a pitch bend moves to the echo channel
    };
    for (const auto& s : steps) {
        EXPECT_EQ(s.result, Input(s.message)) << std::hex << s.message;
    }
    // The same bytes would play key 66 if they came as MIM_DATA, so the empty result is due to the
    // message kind alone.
    EXPECT_EQ("", Input(0x404290, MIM_LONGDATA)) << "only short messages";

    GetPitchToCommand().bEnabled = 0;
    EXPECT_EQ("echo 95 6C 40; indicator 046C 90 6C 40; indicator 046B 90 6C 40", Input(0x406C90))
        << "switched off, the trigger is an ordinary key";
    wrapper.m_bEcho = FALSE;
    // Post 046C goes away together with the echo, while 046B still reports the incoming key.
    EXPECT_EQ("indicator 046B 90 42 40", Input(0x404290)) << "without echo, no indicator of it";
}

TEST_F(Callbacks, InputPitchesFollowTheControllersMap) {
    // Without a drum map every pitch is its own; a mapped pitch is what is echoed and shown.
    EXPECT_EQ("echo 95 3C 40; indicator 046C 90 3C 40; indicator 046B 90 3C 40", Input(0x403C90));
}

TEST_F(Callbacks, SentNotesReachThePortAndTheIndicator) {
    Posted().clear();
    // Without a port handle nothing is sent and nothing is shown; the count of three below
    // confirms that this call left no message on the port.
    AppSendProc(nullptr, 0x90, 60, 64);
    EXPECT_TRUE(Posted().empty());
    AppSendProc(hEcho, 0x92, 60, 64);
    AppSendProc(hEcho, 0xC2, 5, 0);
    AppSendProc(hEcho, 0x82, 60, 0);
    const auto sent = capture.Sent("Echo");
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ("C2 05 00", Hex3(sent[1].dwShort));
    // Three messages were sent but only two posted: the program change C2 reaches the port and is
    // not shown, while note-on and note-off both are.
    ASSERT_EQ(2u, Posted().size());
    EXPECT_EQ("indicator 046C 92 3C 40", Posted()[0]);
    EXPECT_EQ("indicator 046C 82 3C 00", Posted()[1]);
}

// Answers with fixed values that the test can recognise in the replies, 120 for the grid and 2 for
// the lyric tool. It starts without frame or song, and both song getters return the same song.
class FakeContext : public CAppServiceContext {
public:
    void* GetMainFrame() override { return pFrame; }
    QV::CSong* GetActiveDocumentSong() override { return pSong; }
    QV::CSong* GetActiveViewSong() override { return pSong; }
    bool IsGraceNotePaletteShown() override { return bGrace; }
    int GetEntryGridDuration() override { return 120; }
    int GetLyricToolLine() override { return 2; }

    void* pFrame = nullptr;
    QV::CSong* pSong = nullptr;
    bool bGrace = false;
};

TEST(ServiceCallback, RequestsAnswerFromTheActiveViewAndTools) {
    ShellTestFolders folders;
    CQLAppSettings settings;
    SetShellSettings(&settings);
    FakeContext context;
    SetAppServiceContext(&context);
    QV::CSong song(nullptr, nullptr, nullptr, nullptr, 0, false);
    // The value goes in and comes back through the same int, and the string is "return value/int
    // afterwards". "0/7" after asking with 7 therefore means refused and left untouched.
    const auto ask = [](int nRequest, int nValue) {
        const int nAnswer = AppServiceProc(nRequest, &nValue);
        return std::to_string(nAnswer) + "/" + std::to_string(nValue);
    };

    // A refused request can still write its value: 7 becomes 1 although the return value is 0.
    EXPECT_EQ("0/1", ask(QV::kAppServiceSoundChangesHidden, 7)) << "no main frame";
    context.pFrame = &g_mainFrame;
    context.pSong = &song;
    EXPECT_EQ("1/" + std::to_string(song.AreObjectTypesHidden() ? 1 : 0),
              ask(QV::kAppServiceSoundChangesHidden, 7));
    EXPECT_EQ("1/120", ask(QV::kAppServiceEntryGrid, 60));
    context.bGrace = true;
    EXPECT_EQ("1/0", ask(QV::kAppServiceEntryGrid, 60)) << "the grace-note palette shows";
    EXPECT_EQ("1/2", ask(QV::kAppServiceLyricToolValue, 0));
    // The request asks whether the barlines are hidden, the reverse of the setter, and answers by
    // its return value alone, so it takes a null pointer.
    song.SetShowAdjustmentBarlines(FALSE);
    EXPECT_EQ(1, AppServiceProc(QV::kAppServiceAdjustmentBarlinesHidden, nullptr));
    song.SetShowAdjustmentBarlines(TRUE);
    EXPECT_EQ(0, AppServiceProc(QV::kAppServiceAdjustmentBarlinesHidden, nullptr));
    // Numbers that are no known request return 0 and leave the caller's value as it was.
    for (int nRequest : {9, -1, 100}) {
        EXPECT_EQ("0/7", ask(nRequest, 7)) << nRequest;
    }
    // The untyped pointer must fit the request: a void* for the main frame, a std::string for the
    // folder and the version, an int for those above.
    void* pFrame = nullptr;
    EXPECT_EQ(1, AppServiceProc(QV::kAppServiceMainFrame, &pFrame));
    EXPECT_EQ(&g_mainFrame, pFrame);
    std::string folder;
    std::string expected;
    settings.GetProgramFolder(expected);
    EXPECT_EQ(1, AppServiceProc(QV::kAppServiceProgramFolder, &folder));
    EXPECT_EQ(expected, folder);
    // The version of the build, as the crash report gives it.
    std::string version;
    EXPECT_EQ(1, AppServiceProc(QV::kAppServiceVersion, &version));
    EXPECT_TRUE(std::regex_match(version, std::regex("Quillora [0-9]+\\.[0-9]+\\.[0-9]+")))
        << version;

    // The context and the settings are locals of this test, so the global pointers to them are
    // cleared before they go out of scope.
    SetAppServiceContext(nullptr);
    SetShellSettings(nullptr);
}

// Writes each call as "name:direction,device,status,channel,velocity" into one list shared by all
// listeners, which makes the order between them visible too.
class Listener : public CMidiNoteOnOffIndicatorWnd {
public:
    explicit Listener(std::string name) : m_name(std::move(name)) {}
    void OnMidiNote(int nDirection, DWORD_PTR hDevice, int nStatus, int nChannel,
                    int nVelocity) override {
        heard.push_back(m_name + ":" + std::to_string(nDirection) + "," +
                        std::to_string(hDevice) + "," + std::to_string(nStatus) + "," +
                        std::to_string(nChannel) + "," + std::to_string(nVelocity));
    }
    // Returning the object itself lets the test compare the indicator window with &a or &b.
    void* GetIndicatorWindow() override { return this; }
    void OnPlaybackStopped() override { heard.push_back(m_name + ":stopped"); }

    static std::vector<std::string> heard;

private:
    std::string m_name;
};
std::vector<std::string> Listener::heard;

TEST(MidiInListeners, EachListenerOnceAndTheIndicatorPassesOn) {
    QV::CreateMidiSystem();
    Listener a("a");
    Listener b("b");
    a.Register();
    b.Register();
    EXPECT_EQ(&b, GetNoteIndicatorWindow()) << "the last to register shows the notes";
    // Registering again makes a the indicator window but adds no second entry, and a keeps its
    // place ahead of b, as the order of the calls below shows.
    a.Register();
    CMidiInListeners& listeners = GetMidiInListeners();
    ASSERT_EQ(2u, listeners.Listeners().size());
    EXPECT_EQ(&a, GetNoteIndicatorWindow());

    Listener::heard.clear();
    // The first argument names the listener to leave out, so only b hears this note. 0x403C91 is
    // split into status 144 (0x90), channel 1 and velocity 64.
    listeners.DispatchMidiNote(&a, 1, 2, 0x403C91);
    // A controller message reaches no listener, so the expected list has no entry for device 4.
    listeners.DispatchMidiNote(nullptr, 1, 4, 0x5507B0);
    listeners.DispatchMidiNote(nullptr, 0, 6, 0x003C81);
    const std::vector<std::string> expected = {"b:1,2,144,1,64", "a:0,6,128,1,0", "b:0,6,128,1,0"};
    EXPECT_EQ(expected, Listener::heard);

    // A window that receives a message shows it first, then every other window, each once;
    // a note-on of velocity 0 comes as status 0x90 with velocity 0, a controller never.
    Listener::heard.clear();
    // b hears the note first as the receiving window, although a comes first in the list; the stop
    // notice afterwards follows list order.
    b.OnIndicatorMessage(0, 7, 0x003E90);
    b.OnIndicatorMessage(0, 7, 0x1207B3);
    listeners.NotifyPlaybackStopped();
    const std::vector<std::string> shown = {"b:0,7,144,0,0", "a:0,7,144,0,0", "a:stopped",
                                            "b:stopped"};
    EXPECT_EQ(shown, Listener::heard);

    // b is no longer the indicator window, so its leaving changes nothing there; when a leaves,
    // the window becomes null.
    b.Unregister();
    EXPECT_EQ(&a, GetNoteIndicatorWindow());
    a.Unregister();
    EXPECT_EQ(nullptr, GetNoteIndicatorWindow());
    EXPECT_TRUE(listeners.Listeners().empty());
    QV::DestroyMidiSystem();

    // Without a MIDI system a registration only joins the list.
    a.Register();
    EXPECT_EQ(nullptr, GetNoteIndicatorWindow());
    EXPECT_EQ(1u, listeners.Listeners().size());
    // The listener list is global and a is a local, so a must leave the list before the test ends.
    a.Unregister();
}

} // namespace

namespace {

// Keeps the text of each message and answers OK at once, so no test waits for a user.
class RecordedBoxes : public CUserMessages {
public:
    int MessageBox(const std::string& text, UINT) override {
        boxes.push_back(text);
        return IDOK;
    }
    std::vector<std::string> boxes;
};

TEST(MidiDeviceServices, AFirstStartMakesTheDefaultConfigurationAndTestsNeedAChannel) {
    ShellTestFolders folders;
    CQLAppSettings settings;
    SetShellSettings(&settings);
    RecordedBoxes messages;
    SetUserMessages(&messages);
    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    QV::CMidiSystem* pSystem = QV::CreateMidiSystem();
    auto* pManager = new QV::CMidiDeviceConfigManager;
    // The manager is initialised and handed to the system before the device services are used,
    // because the start-up choice needs a place for the configuration it makes.
    pManager->Init(TRUE);
    pSystem->SetConfigManager(pManager);

    CAppMidiDevices devices;
    EXPECT_FALSE(devices.SetPlayAlongSound(nullptr, nullptr, 16, 0, FALSE, FALSE))
        << "no configuration yet";
    // No configuration exists at this point, as the refused call above shows, so the choice has to
    // create one under the default name and make it current.
    devices.ChooseStartupConfiguration();
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    ASSERT_NE(nullptr, pConfig);
    EXPECT_EQ(kDefaultConfigurationName, pConfig->GetName());
    EXPECT_FALSE(IsPlaybackActive());

    QV::CMidiDevice device;
    EXPECT_FALSE(devices.CheckDeviceChannelsForTest(&device)) << "a device of no connection";
    // Exactly one box also proves that the earlier refusal for want of a configuration was silent,
    // since messages were already being recorded then.
    ASSERT_EQ(1u, messages.boxes.size());
    EXPECT_EQ(kNoTestChannelsMessage, messages.boxes[0]);

    // The recorder and the settings are locals, so their global pointers are cleared first; the
    // MIDI system is then destroyed while the capture backend is still in place.
    SetUserMessages(nullptr);
    SetShellSettings(nullptr);
    QV::DestroyMidiSystem();
}

} // namespace
