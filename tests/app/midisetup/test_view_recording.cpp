// Recording a take from the edition view with a scripted input source: the notes go from
// the MIDI system's record ring through the input window into the take's own track; the
// song grows while the take runs past its end; stopping transcribes the take, shares a
// two-hand take between the staves at middle C, keeps the raw take as a MIDI file, and
// undo takes the whole take back to the exact bytes.
#include "SongBytes.h"

#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/view/TunewrightView.h"
#include "ViewTestSupport.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/playback/RecordContext.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

void PostTo(UINT nMessage, DWORD_PTR wParam, DWORD_PTR lParam, void* pWindow) {
    PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                static_cast<LPARAM>(lParam));
}

// The pitches of the track's notes, lowest and highest; 128 and -1 without notes.
std::pair<int, int> PitchSpan(CTrack* pTrack, int* pCount = nullptr) {
    int nLow = 128;
    int nHigh = -1;
    int nCount = 0;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsNoteOn())
            continue;
        const int nPitch = static_cast<CEventNoteOn*>(p)->GetPitch();
        nLow = std::min(nLow, nPitch);
        nHigh = std::max(nHigh, nPitch);
        ++nCount;
    }
    if (pCount != nullptr)
        *pCount = nCount;
    return {nLow, nHigh};
}

bool EnsureApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "test_app_midisetup";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return true;
}

class ViewRecordingTest : public SongFixture {
public:
    ViewRecordingTest() {
        // An empty song of ten 4/4 measures and two piano staves.
        song = std::make_unique<CSong>(CountBefore, CountAfter, &log, &undo, 0, true);
        conductor = song->GetConductor();
        conductor->AppendMeasures(nullptr, 10, true, nullptr, nullptr);
        upper = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        upper->SetName(nullptr, "Piano RH");
        upper->GetMeasure(9, nullptr, true);
        lower = song->GetTrackList()->AddTrack(nullptr, true, upper, false);
        lower->SetName(nullptr, "Piano LH");
        lower->GetMeasure(9, nullptr, true);
        song->SyncStaffArrangements(nullptr);
        track = upper;
        manager.Init(TRUE);
        config = new CMidiDeviceConfig(manager.m_pConfigs, "Test", FALSE);
        system = CreateMidiSystem();
        system->CreateRecordPlayback(std::string(), FALSE, nullptr, nullptr, PostTo, nullptr);
        system->GetRecordPlayback()->SetDeviceConfiguration(config);
        doc = std::make_unique<CViewSongDoc>(song.get());
        doc->AddView(&view);
        view.resize(480, 320);
        view.show();
        QApplication::processEvents();
        view.OnInitialUpdate();
        InstallRecordInputWindow();
    }
    ~ViewRecordingTest() override {
        QApplication::processEvents();
        doc->RemoveView(&view);
        DestroyMidiSystem();
    }

    // The script goes into the ring from a thread of its own, a message posted for each.
    void Play(const std::vector<std::pair<DWORD, DWORD>>& script) {
        CRecordContext* pRing = system->GetRecordPlayback()->GetRecordContext();
        ASSERT_NE(pRing, nullptr);
        const HWND hWnd = view.GetRecordInputWindow()->GetSafeHwnd();
        std::thread source([&script, pRing, hWnd] {
            for (const auto& [dwMessage, dwTime] : script)
                if (pRing->Put(CRecordContext::kShortData, dwMessage, dwTime))
                    PostTo(WM_MIDI_INPUT_WAITING, 0, 0, hWnd);
        });
        source.join();
        for (int i = 0; i < 100 && pRing->GetCount() > 0; ++i)
            QApplication::processEvents();
        EXPECT_EQ(pRing->GetCount(), 0);
    }

    bool bApplication = EnsureApplication(); // before the view
    CMidiDeviceConfigManager manager;
    CMidiDeviceConfig* config = nullptr;
    CMidiSystem* system = nullptr;
    std::unique_ptr<CViewSongDoc> doc;
    CTunewrightView view;
    CTrack* upper = nullptr;
    CTrack* lower = nullptr;
};

// Both hands, a bar of quarter-note chords: E4 and G4 over C3, then F4 and A4 over F2.
std::vector<std::pair<DWORD, DWORD>> TwoHandScript() {
    std::vector<std::pair<DWORD, DWORD>> script;
    for (int i = 0; i < 8; ++i) {
        const DWORD t = static_cast<DWORD>(i * 500);
        const DWORD high = i < 4 ? 0x40 : 0x41;
        const DWORD top = i < 4 ? 0x43 : 0x45;
        const DWORD low = i < 4 ? 0x30 : 0x29;
        for (DWORD key : {high, top, low})
            script.push_back({0x500090 | (key << 8), t});
        for (DWORD key : {high, top, low})
            script.push_back({0x000080 | (key << 8), t + 450});
    }
    return script;
}

TEST_F(ViewRecordingTest, ATwoHandTakeSplitsAtMiddleCGrowsTheSongAndUndoesWhole) {
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    ASSERT_TRUE(view.StartRecordingTake(upper, lower, CLocation(0), TRUE));
    EXPECT_TRUE(view.IsRecording());
    EXPECT_FALSE(view.IsFreeTempoTake());
    Play(TwoHandScript());
    int nRaw = 0;
    PitchSpan(view.GetTakeTrack(), &nRaw);
    EXPECT_EQ(nRaw, 24) << "the raw take holds every note played";
    // The playing position passes the song's end: eight measures more, twice.
    EXPECT_EQ(conductor->GetMeasureCount(), 10);
    view.ExtendSongForRecording(10 * 1920 + 5);
    EXPECT_EQ(conductor->GetMeasureCount(), 18);
    view.ExtendSongForRecording(17 * 1920);
    EXPECT_EQ(conductor->GetMeasureCount(), 18) << "measures 11 to 18 add none";
    view.ExtendSongForRecording(18 * 1920);
    EXPECT_EQ(conductor->GetMeasureCount(), 26);

    EXPECT_EQ(view.StopRecordingTake(), 1);
    EXPECT_FALSE(view.IsRecording());
    EXPECT_TRUE(std::filesystem::exists(view.GetRecordingFile())) << view.GetRecordingFile();
    int nUpper = 0;
    int nLower = 0;
    const auto upperSpan = PitchSpan(upper, &nUpper);
    const auto lowerSpan = PitchSpan(lower, &nLower);
    EXPECT_EQ(nUpper, 16);
    EXPECT_EQ(nLower, 8);
    EXPECT_GE(upperSpan.first, 60);
    EXPECT_LT(lowerSpan.second, 60);
    // One step, "Recording", that gives the song back exactly.
    ASSERT_NE(undo.GetNewestTransaction(), nullptr);
    char label[64] = {};
    undo.GetNewestTransaction()->GetDescription(label, sizeof label);
    EXPECT_STREQ(label, "Recording");
    view.GetScore()->PauseRepagination(); // as the undo command does, before the song changes
    ASSERT_TRUE(undo.Undo());
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(conductor->GetMeasureCount(), 10);
}

// Into an empty song without the metronome the take keeps its own tempo: its notes keep
// their milliseconds, and the raw take is written to the temporary folder.
TEST_F(ViewRecordingTest, AFreeTempoTakeKeepsItsMillisecondsAndTheRawTake) {
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    ASSERT_TRUE(view.StartRecordingTake(upper, lower, CLocation(0), FALSE));
    EXPECT_TRUE(view.IsFreeTempoTake()) << "an empty song and no metronome";
    Play(TwoHandScript());
    std::vector<int> times;
    for (CEvent* p = view.GetTakeTrack()->GetEventStream()->GetFirst(); p != nullptr;
         p = p->GetNext())
        if (p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetPitch() == 0x30)
            times.push_back(p->GetTime());
    EXPECT_EQ(times, (std::vector<int>{0, 500, 1000, 1500}));
    const int nResult = view.StopRecordingTake();
    EXPECT_EQ(view.GetRecordingFile(), QDir::tempPath().toStdString() + "/recordng.mid");
    EXPECT_TRUE(std::filesystem::exists(view.GetRecordingFile()));
    if (nResult != 1)
        view.GetScore()->PauseRepagination();
        EXPECT_TRUE(SameBytes(before, Current())) << "a refused take leaves the song as it was";
}

TEST_F(ViewRecordingTest, ATakeWithTheMetronomeLandsOnItsTicksAndAnEmptyTakeLeavesNoStep) {
    // Nothing played: no "Recording" step, and the measures the take added are gone.
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    ASSERT_TRUE(view.StartRecordingTake(upper, nullptr, CLocation(0), TRUE));
    view.ExtendSongForRecording(12 * 1920);
    EXPECT_EQ(conductor->GetMeasureCount(), 20);
    EXPECT_EQ(view.StopRecordingTake(), 0);
    EXPECT_EQ(undo.GetNewestTransaction(), nullptr);
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));

    // The record command starts a take into the first staff and ends it.
    ASSERT_TRUE(view.OnCmdMsg(1008, CmdCode::Command, nullptr));
    EXPECT_TRUE(view.IsRecording());
    ASSERT_TRUE(view.OnCmdMsg(1008, CmdCode::Command, nullptr));
    EXPECT_FALSE(view.IsRecording());
    view.StopPlayback(TRUE);
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));

    // With the metronome, at 500 ms a quarter: the notes keep the song's time.
    ASSERT_TRUE(view.StartRecordingTake(upper, nullptr, CLocation(0), TRUE));
    EXPECT_FALSE(view.IsFreeTempoTake());
    Play({{0x603C90, 0}, {0x003C80, 490}, {0x603E90, 500}, {0x003E80, 990},
          {0x604090, 1000}, {0x004080, 1990}});
    EXPECT_EQ(view.StopRecordingTake(), 1);
    std::vector<std::pair<int, int>> notes;
    for (CEvent* p = upper->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            notes.emplace_back(p->GetTime(), static_cast<CEventNoteOn*>(p)->GetPitch());
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{0, 60}, {480, 62}, {960, 64}}));
    view.GetScore()->PauseRepagination(); // as the undo command does, before the song changes
    ASSERT_TRUE(undo.Undo());
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
