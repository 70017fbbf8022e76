// The MIDI-input notification window: a scripted input source on its own thread fills the
// record ring with notes, controllers, a tempo and system-exclusive messages and posts one
// message per entry; the window empties the ring on the user-interface thread into the
// record track in arrival order. Dropped entries free their blocks (the sanitizer build
// reports a leak otherwise).
#include "MidiSetupFixture.h"
#include "SongBytes.h"

#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/view/TunewrightView.h"
#include "ViewTestSupport.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/playback/RecordContext.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventSysEx.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// The window over a ring of the test's own.
class CTestInputWnd : public CMidiInputNotificationWnd {
public:
    using CMidiInputNotificationWnd::CMidiInputNotificationWnd;
    CRecordContext* GetRing() const override { return m_pRing; }
    CRecordContext* m_pRing = nullptr;
};

std::unique_ptr<BYTE[]> Block(const std::vector<BYTE>& bytes) {
    auto p = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(p.get(), bytes.data(), bytes.size());
    return p;
}

class MidiInputWindowTest : public SongFixture {
public:
    MidiInputWindowTest() {
        MidiSetupTestApp();
        record = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    }

    // The record track's events as text, one a line in stream order: the time, the kind
    // and what it carries.
    std::string Events() const {
        std::string text;
        for (CEvent* p = record->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            text += std::to_string(p->GetTime()) + " ";
            if (p->IsKindOf(RUNTIME_CLASS(CEventNoteOn))) {
                auto* pNote = static_cast<CEventNoteOn*>(p);
                text += "note " + std::to_string(pNote->GetPitch()) + " " +
                        std::to_string(pNote->GetVelocity()) + " to " +
                        std::to_string(pNote->GetNoteOffTime());
            } else if (p->IsKindOf(RUNTIME_CLASS(CEventControlChange))) {
                auto* pControl = static_cast<CEventControlChange*>(p);
                text += "controller " + std::to_string(pControl->m_nController) + " " +
                        std::to_string(pControl->m_nValue);
            } else if (p->IsKindOf(RUNTIME_CLASS(CEventSysEx))) {
                text += "sysex " + std::to_string(static_cast<CEventSysEx*>(p)->GetLength());
            } else {
                text += p->GetRuntimeClass()->m_lpszClassName;
            }
            text += "\n";
        }
        return text;
    }

    CTrack* record = nullptr;
};

TEST_F(MidiInputWindowTest, AScriptedSourceEndsUpInTheTrackInOrder) {
    CRecordContext ring(nullptr);
    CTestInputWnd wnd(record, track, nullptr, nullptr, nullptr, TRUE);
    wnd.m_pRing = &ring;
    const HWND hWnd = wnd.GetSafeHwnd();
    std::thread source([&ring, hWnd] {
        auto put = [&](bool bPut) {
            if (bPut)
                PostMessage(hWnd, WM_MIDI_INPUT_WAITING, 0, 0);
        };
        put(ring.Put(CRecordContext::kShortData, 0x643C90, 100)); // C4 on
        put(ring.Put(CRecordContext::kShortData, 0x4007B0, 150)); // controller 7 = 64
        put(ring.PutSysEx(Block({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}), 6, 200));
        put(ring.Put(CRecordContext::kShortData, 0x003C80, 400)); // C4 off
        put(ring.Put(CRecordContext::kShortData, 0x503E90, 450)); // D4 on
        put(ring.Put(CRecordContext::kShortData, 0x003E90, 700)); // D4 off (velocity 0)
    });
    source.join();
    // One drain may take several entries; the later messages find the ring empty.
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(0, ring.GetCount());
    EXPECT_EQ("100 note 60 100 to 400\n"
              "150 controller 7 64\n"
              "200 sysex 6\n"
              "400 CEventNoteOff\n"
              "450 note 62 80 to 700\n"
              "700 CEventNoteOff\n",
              Events());
}

TEST_F(MidiInputWindowTest, EntriesBeforeTheEarliestTimeAreDroppedWithTheirBlocks) {
    struct Case {
        BOOL bFreeTime;
        int nEarliest;
    };
    // The tick-based window reads the ring's times as ticks (a ring without a tempo
    // context converts nothing).
    // Ticks: two quarter notes; free time: their milliseconds at the default tempo.
    for (const Case& c : {Case{FALSE, -960}, Case{TRUE, -1000}}) {
        CRecordContext ring(nullptr);
        CTestInputWnd wnd(record, track, nullptr, nullptr, nullptr, c.bFreeTime);
        EXPECT_EQ(c.nEarliest, wnd.GetEarliestTime());
        // Stamped before the earliest time (the time is read as a signed number).
        ring.PutSysEx(Block({0xF0, 0x01, 0xF7}), 3, static_cast<DWORD>(c.nEarliest - 1));
        ring.PutSysEx(Block({0xF0, 0x02, 0xF7}), 3, static_cast<DWORD>(c.nEarliest));
        wnd.DrainRing(&ring);
        EXPECT_EQ(std::to_string(c.nEarliest) + " sysex 3\n", Events()) << c.bFreeTime;
        record->GetEventStream()->DeleteAll(nullptr, false);
    }
    // Entries nobody took go with the ring, blocks and all.
    CRecordContext ring(nullptr);
    ring.PutSysEx(Block({0xF0, 0x03, 0xF7}), 3, 0);
}

void PostToWindow(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                static_cast<LPARAM>(lParam));
}

// The score view records: starting the take makes the input window, a scripted source on
// its own thread fills the MIDI system's record ring (500 ms a quarter: a millisecond is
// 0.96 ticks) and posts to the window the controller was given; the notes reach the
// record track and the view as they come. Stopping empties the ring, releases the note
// still held at the take's last input and ends the window and the ring.
TEST_F(MidiInputWindowTest, TheViewsTakeGetsTheNotesAndStoppingReleasesWhatIsHeld) {
    CMidiDeviceConfigManager manager;
    manager.Init(TRUE);
    auto* pConfig = new CMidiDeviceConfig(manager.m_pConfigs, "Test", FALSE);
    // The process's MIDI system, which the window reads the ring of; gone with the test.
    CMidiSystem* system = CreateMidiSystem();
    struct SystemEnd {
        ~SystemEnd() { DestroyMidiSystem(); }
    } systemEnd;
    system->CreateRecordPlayback(std::string(), FALSE, nullptr, nullptr, PostToWindow, nullptr);
    CRecordPlayback* pController = system->GetRecordPlayback();
    pController->SetDeviceConfiguration(pConfig);
    CViewSongDoc doc(song.get());
    CTunewrightView view;
    doc.AddView(&view);
    view.resize(320, 240);
    view.show();
    QApplication::processEvents();
    view.OnInitialUpdate();

    InstallRecordInputWindow();
    ASSERT_TRUE(view.StartRecording(record, 0));
    EXPECT_TRUE(view.IsRecording());
    EXPECT_FALSE(view.StartRecording(record, 0)) << "one take at a time";
    CRecordContext* pRing = pController->GetRecordContext();
    ASSERT_NE(nullptr, pRing);
    ASSERT_NE(nullptr, view.GetRecordInputWindow());
    const HWND hWnd = view.GetRecordInputWindow()->GetSafeHwnd();
    std::thread source([pRing, hWnd] {
        const std::pair<DWORD, DWORD> script[] = {
            {0x643C90, 0},    // C4 on
            {0x003C80, 500},  // C4 off
            {0x503E90, 500},  // D4 on
            {0x003E80, 1000}, // D4 off
            {0x704090, 1000}, // E4 on, still held when the take stops
            {0x4007B0, 1500}, // controller 7 = 64: the last input
        };
        for (const auto& [dwMessage, dwTime] : script) {
            if (pRing->Put(CRecordContext::kShortData, dwMessage, dwTime))
                PostToWindow(WM_MIDI_INPUT_WAITING, 0, 0, hWnd);
        }
    });
    source.join();
    for (int i = 0; i < 10 && pRing->GetCount() > 0; ++i)
        QApplication::processEvents();
    EXPECT_EQ(0, pRing->GetCount());
    EXPECT_EQ(3, view.GetEchoedNoteCount()) << "each note drawn as it arrived";

    view.StopRecording();
    EXPECT_FALSE(view.IsRecording());
    EXPECT_EQ(nullptr, pController->GetRecordContext());
    EXPECT_EQ("0 note 60 100 to 480\n"
              "480 note 62 80 to 960\n"
              "480 CEventNoteOff\n"
              "960 note 64 112 to 1440\n"
              "960 CEventNoteOff\n"
              "1440 controller 7 64\n"
              "1440 CEventNoteOff\n",
              Events());
    QApplication::processEvents(); // messages posted to the window after it went
    doc.RemoveView(&view);
}

} // namespace
} // namespace QV::test
