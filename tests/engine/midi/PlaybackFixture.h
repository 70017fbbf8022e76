// Helpers of the playback tests: a song and a device configuration over capture ports on
// the virtual clock, a controller whose send callback goes to the ports and whose posted
// messages are kept, and the captured messages as text.
#pragma once

#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/midi/CaptureMidi.h"
#include "platform/midi/MidiClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QV::test {

struct PostedMessage {
    UINT nMessage = 0;
    DWORD_PTR wParam = 0;
    DWORD_PTR lParam = 0;
    void* pWindow = nullptr;
    DWORD dwTime = 0;
};

inline std::mutex& PostedMutex() {
    static std::mutex m;
    return m;
}
inline std::vector<PostedMessage>& PostedMessages() {
    static std::vector<PostedMessage> posted;
    return posted;
}

inline void CaptureSend(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2) {
    midiOutShortMsg(hOut, PackMidiMessage(status, data1, data2));
}

inline void CapturePost(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    std::lock_guard lock(PostedMutex());
    PostedMessages().push_back({nMessage, wParam, lParam, pWindow, timeGetTime()});
}

inline int CountPosted(UINT nMessage) {
    std::lock_guard lock(PostedMutex());
    int n = 0;
    for (const PostedMessage& m : PostedMessages()) {
        n += m.nMessage == nMessage ? 1 : 0;
    }
    return n;
}

// "90 3C 64" for a packed short message.
inline std::string ShortText(DWORD dw) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", dw & 0xFF, (dw >> 8) & 0xFF,
                  (dw >> 16) & 0xFF);
    return text;
}

inline int NoSongCallback(CSong*, void*) {
    return 1;
}
inline int NoSongAfterCallback(CSong*, void*, int) {
    return 1;
}

inline int g_window = 0;    // the target window object of the tests
inline int g_mainFrame = 0; // the main frame

class PlaybackFixture : public ::testing::Test {
public:
    PlaybackFixture() {
        {
            std::lock_guard lock(PostedMutex());
            PostedMessages().clear();
        }
        manager.Init(TRUE);
        config = new CMidiDeviceConfig(manager.m_pConfigs, "Test", FALSE);
        config->m_bMetronomeUsesBeep = TRUE;
        song = std::make_unique<CSong>(NoSongCallback, NoSongAfterCallback, nullptr, nullptr, 0,
                                       false);
        conductor = song->GetConductor();
        conductor->AppendMeasures(nullptr, 4, nullptr);
    }
    ~PlaybackFixture() override {
        controller.reset();
        song.reset();
    }

    // A device with an output on an open capture port of its name; the first is the
    // default output.
    CMidiDevice* AddDevice(const std::string& name, int nDelayMs = 0) {
        auto* pDevice = new CMidiDevice(manager.m_pDevices, name, FALSE, nullptr);
        pDevice->m_bOutput = TRUE;
        pDevice->m_nHardwareDelay = nDelayMs;
        capture.AddPort(name, true, false);
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, name);
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        config->GetConnections()->AddConnection(pPort, pDevice);
        if (config->m_pDefaultOutput == nullptr) {
            config->SetDefaultOutputDevice(pDevice);
        }
        return pDevice;
    }

    CTrack* AddTrack(const std::string& device, int nChannel) {
        CTrack* pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pTrack->SetDeviceName(nullptr, device);
        pTrack->SetChannel(nullptr, nChannel);
        return pTrack;
    }

    void AddTempo(int nTick, int nMicroseconds) {
        new CEventTempo(nullptr, conductor->GetEventStream(), nTick, nMicroseconds, false);
    }

    PlaybackRequest Request(int nStart = 0, int nEnd = kPlaybackNoEnd) {
        PlaybackRequest r;
        r.pTrackList = song->GetTrackList();
        r.pConfig = config;
        r.pTargetWindow = &g_window;
        r.pMainFrame = &g_mainFrame;
        r.nStartTick = nStart;
        r.nEndTick = nEnd;
        return r;
    }

    // Starts playback and fills the queue as the idle passes do until the timer runs.
    bool Start(const PlaybackRequest& request) {
        if (!controller->StartPlayback(request)) {
            return false;
        }
        for (int i = 0; i < 1000 && (controller->StartTimer() || controller->GetTimerId() == 0);
             ++i) {
            if (!controller->IsPlaying()) {
                return false;
            }
        }
        return controller->GetTimerId() != 0;
    }

    // Lets the virtual time run until playback ends (at most nMaxMs).
    void RunUntilStopped(int nMaxMs = 60000) {
        for (int t = 0; t < nMaxMs && controller->IsPlaying(); t += 10) {
            clock.Advance(10);
        }
    }

    std::vector<CCaptureMidiBackend::Message> Sent(const std::string& port) const {
        return capture.Sent(port);
    }

    // The note-ons and note-offs that reached the port, "ms:status data1 data2", the time
    // relative to the first.
    std::vector<std::string> Notes(const std::string& port) const {
        std::vector<std::string> lines;
        const auto sent = capture.Sent(port);
        DWORD dwFirst = 0;
        bool bFirst = true;
        for (const auto& m : sent) {
            const DWORD k = m.dwShort & 0xF0;
            if (m.IsLong() || (k != 0x80 && k != 0x90)) {
                continue;
            }
            if (bFirst) {
                dwFirst = m.dwTime;
                bFirst = false;
            }
            lines.push_back(std::to_string(m.dwTime - dwFirst) + ":" + ShortText(m.dwShort));
        }
        return lines;
    }

    CVirtualClock clock{1000};
    CScopedMidiClock useClock{&clock};
    CCaptureMidiBackend capture;
    CScopedMidiBackends useCapture{{&capture}};
    CMidiDeviceConfigManager manager;
    CMidiDeviceConfig* config = nullptr;
    std::unique_ptr<CSong> song;
    CConductor* conductor = nullptr;
    std::unique_ptr<CRecordPlayback> controller =
        std::make_unique<CRecordPlayback>(nullptr, nullptr, CaptureSend, CapturePost, nullptr);
};

} // namespace QV::test
