// A tool test over a song played on the built-in synthesizer, whose MIDI system runs on
// the virtual clock: an edition frame with its tools and a score view over the song given
// (as stored bytes).
#pragma once

#include "StructureTestSupport.h"

#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/Port.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/midi/SoftSynth.h"

#include <QApplication>

#include <memory>
#include <string>
#include <vector>

namespace QV::test {

inline void RepeatSendToPort(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2) {
    midiOutShortMsg(hOut, PackMidiMessage(status, data1, data2));
}

inline void RepeatPostToView(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                static_cast<LPARAM>(lParam));
}

// The built-in synthesizer is one for the whole test program, and renders only while a
// capture asks it to: the voices a test leaves sounding (released notes still in their
// release) would sound on at the start of the next test's capture. A test that played on
// it leaves it as a fresh one: every voice cut and every channel reset.
inline void ResetSoftSynth() {
    std::unique_ptr<CMidiOutputPort> pPort;
    const MidiPortDescription synth{kSoftSynthPortName, MOD_SWSYNTH, 0, 0, "fluidsynth"};
    if (GetSoftSynthBackend()->OpenOutput(synth, pPort) == MMSYSERR_NOERROR && pPort)
        pPort->ShortMessage(0xFF);
}

class PlaybackToolFixture : public SongFixture {
public:
    explicit PlaybackToolFixture(const Bytes& bytes) {
        ToolTestApp();
        AdoptSong(bytes);
        song->EnableUndo(TRUE);
        InstallTools();
        frame = std::make_unique<CTunewrightMainFrame>();
        frame->Create();
        frame->menuBar()->addMenu(QStringLiteral("&Region"));
        doc = std::make_unique<CToolSongDoc>(song.get());
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());

        manager.Init(TRUE);
        config = new CMidiDeviceConfig(manager.m_pConfigs, "Test", FALSE);
        config->m_bMetronomeUsesBeep = TRUE;
        device = new CMidiDevice(manager.m_pDevices, kSoftSynthPortName, FALSE, nullptr);
        device->m_bOutput = TRUE;
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, kSoftSynthPortName);
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        config->GetConnections()->AddConnection(pPort, device);
        config->SetDefaultOutputDevice(device);
        for (CTrack* p : Tracks())
            p->SetDeviceName(nullptr, kSoftSynthPortName);
        system = CreateMidiSystem();
        system->CreateRecordPlayback(std::string(), FALSE, nullptr, RepeatSendToPort,
                                     RepeatPostToView, nullptr);
        controller = system->GetRecordPlayback();
        controller->SetDeviceConfiguration(config);
        CQLView::s_playbackMessageBox = [](const std::string&) {};

        view = std::make_unique<CTunewrightView>();
        doc->AddView(view.get());
        view->resize(1100, 700);
        view->show();
        QApplication::processEvents();
        view->OnInitialUpdate();
        view->GetScore()->WaitForRepaginationPause();
        frame->SetForcedView(view.get());
        tools = static_cast<CFrameTools*>(frame->GetTools());
    }
    ~PlaybackToolFixture() override {
        if (controller->IsPlaying())
            controller->Stop(TRUE);
        QApplication::processEvents();
        frame->SetForcedView(nullptr);
        doc->RemoveView(view.get());
        view.reset();
        frame.reset();
        CTunewrightMainFrame::s_makeTools = nullptr;
        DestroyMidiSystem();
        CQLView::s_playbackMessageBox = nullptr;
        ResetSoftSynth();
    }

    std::vector<CTrack*> Tracks() const {
        std::vector<CTrack*> tracks;
        POSITION pos = nullptr;
        for (CTrack* p = song->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos)) {
            if (!p->IsConductor())
                tracks.push_back(p);
        }
        return tracks;
    }
    CTrack* StaffTrack() const {
        for (CTrack* p : Tracks()) {
            if (p->GetNextEvent(nullptr) != nullptr)
                return p;
        }
        return nullptr;
    }

    // The note-ons of every track, in the order the measures play: (offset in the
    // playback, pitch), ordered by offset then pitch.
    std::vector<std::pair<int, int>> ExpectedNotes(const std::vector<int>& order) const {
        std::vector<std::pair<int, int>> notes;
        int nOffset = 0;
        for (const int m : order) {
            const int nStart = conductor->GetAbsoluteTicks(CLocation(m, 0));
            const int nEnd = conductor->GetAbsoluteTicks(CLocation(m + 1, 0));
            for (CTrack* pTrack : Tracks()) {
                for (CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr;
                     e = pTrack->GetNextEvent(e)) {
                    const auto* pOn = dynamic_cast<const CEventNoteOn*>(e);
                    if (pOn != nullptr && pOn->GetVelocity() != 0 && pOn->GetTime() >= nStart &&
                        pOn->GetTime() < nEnd)
                        notes.emplace_back(nOffset + pOn->GetTime() - nStart, pOn->GetPitch());
                }
            }
            nOffset += nEnd - nStart;
        }
        std::sort(notes.begin(), notes.end());
        return notes;
    }

    CToolMgr& Mgr() { return tools->GetToolMgr(); }

    // The idle passes that fill the queue until the timer runs.
    void FillUntilTimer() {
        for (int i = 0; i < 1000 && controller->IsPlaying() &&
                        (controller->StartTimer() || controller->GetTimerId() == 0);
             ++i) {
        }
    }
    // One millisecond of the virtual time, the idle pass, then the view's messages.
    void Step() {
        clock.Advance(1);
        controller->StartTimer();
        QApplication::processEvents();
    }

    CVirtualClock clock{1000};
    CScopedMidiClock useClock{&clock};
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
    CMidiDeviceConfigManager manager;
    CMidiDeviceConfig* config = nullptr;
    CMidiDevice* device = nullptr;
    CMidiSystem* system = nullptr;
    CRecordPlayback* controller = nullptr;
    std::unique_ptr<CTunewrightMainFrame> frame;
    std::unique_ptr<CToolSongDoc> doc;
    std::unique_ptr<CTunewrightView> view;
    CFrameTools* tools = nullptr;
};

} // namespace QV::test
