// Recording a take from the edition view with a scripted input source: the notes go from
// the MIDI system's record ring through the input window into the take's own track; the
// song grows while the take runs past its end; stopping transcribes the take, shares a
// two-hand take between the staves at middle C, keeps the raw take as a MIDI file, and
// undo takes the whole take back to the exact bytes.
#include "SmfBuild.h"
#include "SongBytes.h"

#include "app/midisetup/MetronomeDlg.h"
#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/midisetup/MidiSetupWindows.h"
#include "app/midisetup/PageTurnDlg.h"
#include "app/midisetup/PitchToCommandDlg.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/MidiNoteIndicator.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/midisetup/PracticeDlg.h"
#include "app/view/ViewPractice.h"
#include "app/view/EditDialogs.h"
#include "app/view/RangeSelection.h"
#include "app/view/TunewrightView.h"
#include "app/view/ViewRecording.h"
#include "app/view/ViewStepTime.h"
#include "ViewTestSupport.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/RecordContext.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/Utility.h"
#include "engine/song/tracks/Track.h"
#include "tools/transcorpus/FreeTempo.h"
#include "tools/transcorpus/Performances.h"
#include "engine/midi/config/Port.h"
#include "engine/midi/playback/Playback.h"
#include "engine/song/SongOptions.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/MidiPorts.h"
#include "platform/ui/CmdTarget.h"
#include "platform/midi/SoftSynth.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/Wnd.h"
#include "Undo/src/Undoatom.h"
#include "Undo/src/Undotrns.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

void SendShort(HMIDIOUT hOut, BYTE status, BYTE data1, BYTE data2) {
    midiOutShortMsg(hOut, PackMidiMessage(status, data1, data2));
}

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

// The raw take goes to the temporary folder under a fixed name, and the test programs run
// side by side: each records into a temporary folder of its own.
void UseOwnTemporaryFolder() {
    static QTemporaryDir own;
    if (own.isValid())
        ::setenv("TMPDIR", own.path().toLocal8Bit().constData(), 1);
}

bool EnsureApplication() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    UseOwnTemporaryFolder();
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
        system->CreateRecordPlayback(std::string(), FALSE, nullptr, SendShort, PostTo, nullptr);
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
    ASSERT_NE(view.GetCurrentPage(), nullptr);
    EXPECT_LE(view.GetCurrentPage()->GetFirstMeasure(), 18) << "the page of the take's measure";
    EXPECT_GE(view.GetCurrentPage()->GetLastMeasure(), 18);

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
// their milliseconds, the raw take is written to the temporary folder, and the song takes
// the take's tempo over it.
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
    EXPECT_EQ(view.StopRecordingTake(), 1);
    EXPECT_EQ(view.GetRecordingFile(), QDir::tempPath().toStdString() + "/recordng.mid");
    EXPECT_TRUE(std::filesystem::exists(view.GetRecordingFile()));
    // The raw take plays as it was played: a tick a millisecond.
    {
        std::ifstream in(view.GetRecordingFile(), std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::unique_ptr<CSong> raw = smf::NewSong();
        ASSERT_NO_THROW(smf::ImportBytes(*raw, bytes));
        std::vector<std::pair<int, int>> tempi;
        for (CEvent* p = raw->GetConductor()->GetEventStream()->GetFirst(); p != nullptr;
             p = p->GetNext())
            if (p->IsTempo())
                tempi.emplace_back(p->GetTime(), static_cast<CEventTempo*>(p)->GetMicroseconds());
        EXPECT_EQ(tempi, (std::vector<std::pair<int, int>>{{0, 480000}}));
        std::vector<int> rawTimes;
        POSITION pos = nullptr;
        for (CTrack* t = raw->GetTrackList()->GetFirstTrack(pos); t != nullptr;
             t = raw->GetTrackList()->GetNextTrack(pos))
            for (CEvent* p = t->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
                if (!t->IsConductor() && p->IsNoteOn() &&
                    static_cast<CEventNoteOn*>(p)->GetPitch() == 0x30)
                    rawTimes.push_back(p->GetTime());
        EXPECT_EQ(rawTimes, (std::vector<int>{0, 500, 1000, 1500}));
        EXPECT_EQ(raw->GetTrackList()->GetCount(), 2) << "the conductor and the take";
    }
    // Transcribed in the take's own tempo, which the song takes over, and shared between
    // the hands at middle C.
    int nUpper = 0;
    int nLower = 0;
    EXPECT_GE(PitchSpan(upper, &nUpper).first, 60);
    EXPECT_LT(PitchSpan(lower, &nLower).second, 60);
    EXPECT_EQ(nUpper, 16);
    EXPECT_EQ(nLower, 8);
    view.GetScore()->PauseRepagination();
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// A free-tempo take brings the meter it was played in as well as its tempo: a minuet in
// 3/4, played as a person plays it (the tempo drifting, chords spread, the hands not quite
// together), comes into the song's 4/4 measures in 3/4, in about as many measures as were
// played; the take is one step that undo takes back to the song's bytes and redo gives
// again.
TEST_F(ViewRecordingTest, AFreeTempoTakeBringsItsMeterAndUndoesAndRedoesWhole) {
    const std::vector<corpus::SPiece> pieces = corpus::PianoPerformancePieces();
    const auto minuet = std::find_if(pieces.begin(), pieces.end(),
                                     [](const corpus::SPiece& p) { return p.name == "minuet"; });
    ASSERT_NE(minuet, pieces.end());
    const corpus::SPerformanceStyle style = corpus::PerformanceStyles().front();
    ASSERT_EQ(style.name, "even");
    const corpus::STake played = corpus::PlayPerformance(*minuet, style, 1);
    // The keyboard's messages in time order: the keys and the sustain pedal.
    std::vector<std::pair<DWORD, DWORD>> script;
    for (const corpus::STakePlayed& note : played.notes) {
        const DWORD key = static_cast<DWORD>(note.pitch) << 8;
        script.push_back({0x000090 | key | (static_cast<DWORD>(note.velocity) << 16),
                          static_cast<DWORD>(note.onMs)});
        script.push_back({0x400080 | key, static_cast<DWORD>(note.offMs)});
    }
    for (const auto& [nMs, nValue] : played.pedal)
        script.push_back({0x0040B0 | (static_cast<DWORD>(nValue) << 16), static_cast<DWORD>(nMs)});
    std::stable_sort(script.begin(), script.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    ASSERT_TRUE(view.StartRecordingTake(upper, lower, CLocation(0), FALSE));
    ASSERT_TRUE(view.IsFreeTempoTake());
    Play(script);
    ASSERT_EQ(view.StopRecordingTake(), 1);
    char label[64] = {};
    ASSERT_NE(undo.GetNewestTransaction(), nullptr);
    undo.GetNewestTransaction()->GetDescription(label, sizeof label);
    EXPECT_STREQ(label, "Recording");

    // The measures from the first to the one of the last note, every one of them in 3/4.
    int nLast = -1;
    int nNotes = 0;
    for (CTrack* t : {upper, lower})
        for (CEvent* p = t->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
            if (p->IsNoteOn()) {
                CLocation at;
                conductor->TicksToLocation(p->GetTime(), at);
                nLast = std::max(nLast, at.m_nMeasure);
                ++nNotes;
            }
    EXPECT_GE(nNotes * 100, static_cast<int>(played.notes.size()) * 99);
    const int nMeasures = nLast + 1;
    EXPECT_NEAR(nMeasures, played.measures, played.measures * 0.05)
        << nMeasures << " measures of " << played.measures << " played";
    for (int i = 0; i < nMeasures; ++i) {
        METER meter;
        conductor->GetMeter(meter, i);
        EXPECT_EQ(meter.FormatNumerator() + "/" + std::to_string(meter.m_denominator), "3/4")
            << "measure " << i + 1;
        EXPECT_EQ(conductor->GetConductorMeasure(i)->GetLengthTicks(), 3 * 480)
            << "measure " << i + 1;
    }

    view.GetScore()->PauseRepagination();
    const Bytes after = Current();
    ASSERT_TRUE(undo.Undo());
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(undo.Redo());
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(after, Current()));
}

// The take keeps the repeat and ending state of the song while it plays, and gives the
// controller back the state it had (the playback panels'), also when the take cannot start.
// A free-tempo take gives the song its own meter and tempo, so every measure is engraved
// anew; a take with the metronome leaves the engraving of the song alone.
TEST_F(ViewRecordingTest, ATakeGivesBackTheKeepBranchStateAndAFreeTempoTakeEngravesAnew) {
    CRecordPlayback* pController = system->GetRecordPlayback();
    // The conductor measures that the open command "Recording" marked for engraving (the
    // view's layout engraves them at once, so the command's undo records tell).
    const auto marked = [this] {
        std::set<const CConductorMeasure*> measures;
        CUndoTransaction* pOpen = undo.GetOpenTransaction();
        for (CUndoAtom* p = pOpen != nullptr ? pOpen->GetFirstAtom() : nullptr; p != nullptr;
             p = p->GetNext())
            if (auto* pMeasure = dynamic_cast<const CConductorMeasure*>(p->GetObject()))
                measures.insert(pMeasure);
        return static_cast<int>(measures.size());
    };
    struct Case {
        bool bKeepBefore;
        BOOL bMetronome;
        int nMarkedAtStart;
    } const cases[] = {{false, FALSE, 10}, {true, FALSE, 10}, {false, TRUE, 0}, {true, TRUE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bKeepBefore) + " " + std::to_string(c.bMetronome));
        view.GetScore()->PauseRepagination();
        const Bytes before = Current();
        ASSERT_EQ(marked(), 0);
        pController->SetKeepBranchState(c.bKeepBefore);
        ASSERT_TRUE(view.StartRecordingTake(upper, nullptr, CLocation(0), c.bMetronome));
        EXPECT_EQ(view.IsFreeTempoTake(), !c.bMetronome);
        EXPECT_TRUE(pController->GetKeepBranchState());
        EXPECT_EQ(marked(), c.nMarkedAtStart);
        EXPECT_EQ(view.StopRecordingTake(), 0);
        EXPECT_EQ(pController->GetKeepBranchState(), c.bKeepBefore);
        view.GetScore()->PauseRepagination();
        EXPECT_TRUE(SameBytes(before, Current()));
    }
    // A take that cannot start leaves the state as it was.
    const RecordInputWindowMaker maker = CQLView::s_makeRecordInputWindow;
    CQLView::s_makeRecordInputWindow = [](CQLView*, CTrack*, CTrack*, BOOL) {
        return std::unique_ptr<CRecordInputWindow>();
    };
    for (bool bKeep : {false, true}) {
        pController->SetKeepBranchState(bKeep);
        EXPECT_FALSE(view.StartRecordingTake(upper, nullptr, CLocation(0), TRUE));
        EXPECT_EQ(pController->GetKeepBranchState(), bKeep);
    }
    CQLView::s_makeRecordInputWindow = maker;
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

    // The record command without a MIDI input says so and starts nothing.
    std::vector<std::string> messages;
    CQLView::s_playbackMessageBox = [&messages](const std::string& text) {
        messages.push_back(text);
    };
    ASSERT_TRUE(view.OnCmdMsg(1008, CmdCode::Command, nullptr));
    CQLView::s_playbackMessageBox = nullptr;
    EXPECT_EQ(view.IsRecording(), midiInGetNumDevs() != 0);
    EXPECT_EQ(messages.size(), midiInGetNumDevs() == 0 ? 1u : 0u);
    if (view.IsRecording()) {
        ASSERT_TRUE(view.OnCmdMsg(1008, CmdCode::Command, nullptr));
    }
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

// The take is transcribed in the record staff's key where it starts (in the key its notes
// suggest when the song had none), and when it ends the playing position stands at its start
// less the song's count-in, not before the first measure.
TEST_F(ViewRecordingTest, ATakeTakesTheStaffsKeyAndShowsItsStartLessTheCountIn) {
    // E flat major from measure 2 (counted from 0) on the upper staff.
    upper->SetKeySignatureRange(2, 9, 3, ACC_FLAT, true, true);
    struct Case {
        const char* what;
        bool bSongHasNotes;
        int nStart, nCountIn;
        KEYSIG key;
        int nShown;
    } const cases[] = {
        {"an empty song", false, 3, 1, KEYSIG(-1, 0), 2},
        {"the key where the take starts", true, 3, 1, KEYSIG(3, ACC_FLAT), 2},
        {"before the change of key", true, 1, 1, KEYSIG(0, ACC_NONE), 0},
        {"a count-in longer than the song before the start", true, 1, 3, KEYSIG(0, ACC_NONE), 0},
        {"a count-in of two measures", true, 5, 2, KEYSIG(3, ACC_FLAT), 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bSongHasNotes && lower->GetEventStream()->GetFirst() == nullptr)
            lower->AddNote(nullptr, 0, 48, 100, 480, 64);
        song->GetPickupBeatsOptions()->SetOptions(nullptr, 1, c.nCountIn, 0, 1, 1, 1, 1, 0);
        view.GetScore()->PauseRepagination();
        const Bytes before = Current();
        ASSERT_TRUE(view.StartRecordingTake(upper, nullptr, CLocation(c.nStart), TRUE));
        // The take's track has the staff's keys.
        const CTrackMeasure* pTakeMeasure =
            view.GetTakeTrack()->GetMeasure(c.nStart, nullptr, false);
        ASSERT_NE(pTakeMeasure, nullptr);
        EXPECT_EQ(pTakeMeasure->GetConcertKey(),
                  upper->GetMeasure(c.nStart, nullptr, false)->GetConcertKey());
        Play({{0x603C90, 0}, {0x003C80, 400}});
        EXPECT_GE(view.StopRecordingTake(), 0);
        EXPECT_EQ(view.GetTakeTranscriptionKey(), c.key);
        EXPECT_EQ(view.GetPlaybackPosition(), CLocation(c.nShown));
        if (undo.GetNewestTransaction() != nullptr) {
            view.GetScore()->PauseRepagination();
            ASSERT_TRUE(undo.Undo());
        }
        view.GetScore()->PauseRepagination();
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

// The take's clicks, on the built-in synthesizer rendered offline on the virtual clock: the
// clock and the synthesizer come before the view and the MIDI system.
struct OfflineSynthFirst {
    CVirtualClock clock{1000};
    CScopedMidiClock useClock{&clock};
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
};

class ViewRecordingClickTest : public OfflineSynthFirst, public ViewRecordingTest {
public:
    ViewRecordingClickTest() {
        CMidiDevice* pSynth = new CMidiDevice(manager.m_pDevices, kSoftSynthPortName, FALSE, nullptr);
        pSynth->m_bOutput = TRUE;
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, kSoftSynthPortName);
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        BOOL bReport = FALSE;
        pPort->Open(nullptr, 0, FALSE, TRUE, TRUE, bReport);
        config->GetConnections()->AddConnection(pPort, pSynth);
        config->SetDefaultOutputDevice(pSynth);
        config->SetMetronomeUsesBeep(FALSE);
        // Down beat 76, the other beats 77, on channel 10.
        config->SetMetronomeSettings(pSynth, 9, 76, 77, 77, 100, 90, 90, 10);
        upper->SetDeviceName(nullptr, kSoftSynthPortName);
        lower->SetDeviceName(nullptr, kSoftSynthPortName);
    }
    CRecordPlayback* Controller() const { return system->GetRecordPlayback(); }
    // Virtual time while the song plays: the idle pass, then the view's messages.
    void RunFor(DWORD ms) {
        for (DWORD t = 0; t < ms && Controller()->IsPlaying(); t += 10) {
            clock.Advance(10);
            Controller()->StartTimer();
            QApplication::processEvents();
        }
    }
};

// A take counts in one measure at 500 ms a quarter: the count-in clicks when the song asks
// for it even with the metronome off, the take's later beats only with the metronome; a note
// played on the first beat after the count-in lands on the song's first tick.
TEST_F(ViewRecordingClickTest, TheCountInAndTheMetronomeClickAsTheTakeAsks) {
    struct Case {
        BOOL bMetronome;
        int nCountInClicks; // value 6 of the song's count-in options
        int nCountIn, nAfter;
    } const cases[] = {
        {TRUE, 1, 4, 4},
        {FALSE, 1, 4, 1}, // the count-in ends with the click of the first beat
        {TRUE, 0, 4, 4},
        {FALSE, 0, 0, 0},
    };
    song->GetConductor()->SetTempoRange(nullptr, 500000, 0, conductor->GetTotalTicks(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bMetronome) + " " + std::to_string(c.nCountInClicks));
        // One measure of count-in for recording (value 8), none for playback.
        song->GetPickupBeatsOptions()->SetOptions(nullptr, 1, 0, 0, 1, 0, c.nCountInClicks, 1, 1);
        view.GetScore()->PauseRepagination();
        const Bytes before = Current();
        const std::uint64_t nCaptureStart = clock.NowMs();
        StartSoftSynthCapture();
        ASSERT_TRUE(view.StartRecordingTake(upper, nullptr, CLocation(0), c.bMetronome));
        ASSERT_TRUE(view.StartRecordingPlayback());
        ASSERT_TRUE(Controller()->IsPlaying());
        for (int i = 0; i < 1000 && (Controller()->StartTimer() || Controller()->GetTimerId() == 0);
             ++i) {
        }
        const DWORD dwTimerStart = Controller()->GetPlaybackContext()->GetTimerStartTime();
        // The count-in's measure and the take's first two beats, then a note on beat 1.
        RunFor(2000 + 900);
        CRecordContext* pRing = Controller()->GetRecordContext();
        ASSERT_NE(pRing, nullptr);
        if (c.bMetronome) {
            ASSERT_TRUE(pRing->Put(CRecordContext::kShortData, 0x603C90, 2000));
            ASSERT_TRUE(pRing->Put(CRecordContext::kShortData, 0x003C80, 2400));
            ::SendMessage(static_cast<HWND>(view.GetRecordInputWindow()->GetSafeHwnd()),
                          WM_MIDI_INPUT_WAITING, 0, 0);
        }
        RunFor(1000);
        EXPECT_EQ(view.StopRecordingTake(), c.bMetronome ? 1 : 0);
        FinishSoftSynthCapture(clock.NowMs() - nCaptureStart);
        // The clicks' note-ons, before and after the song's first beat (2000 ms into the
        // playback).
        const double dRate = SoftSynthSampleRate();
        const double dFirstBeat =
            (static_cast<double>(dwTimerStart - nCaptureStart) + 2000.0) * dRate / 1000.0;
        int nCountIn = 0;
        int nAfter = 0;
        std::vector<int> pitches;
        for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog()) {
            if ((m.dwMsg & 0xFF) != 0x99 || ((m.dwMsg >> 16) & 0x7F) == 0)
                continue;
            pitches.push_back(static_cast<int>((m.dwMsg >> 8) & 0x7F));
            (static_cast<double>(m.frame) < dFirstBeat - 64 ? nCountIn : nAfter) += 1;
        }
        EXPECT_EQ(nCountIn, c.nCountIn);
        EXPECT_EQ(nAfter, c.nAfter);
        if (c.nCountIn > 0) {
            EXPECT_EQ(pitches.front(), 76) << "the count-in starts on a down beat";
        }
        if (c.bMetronome) {
            std::vector<std::pair<int, int>> notes;
            for (CEvent* p = upper->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
                if (p->IsNoteOn())
                    notes.emplace_back(p->GetTime(), static_cast<CEventNoteOn*>(p)->GetPitch());
            EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{0, 60}}));
            view.GetScore()->PauseRepagination();
            ASSERT_TRUE(undo.Undo());
        }
        view.GetScore()->PauseRepagination();
        EXPECT_TRUE(SameBytes(before, Current()));
        QApplication::processEvents();
    }
}

// A staff of the automatic channel records on the lowest channel that no track of its device
// uses, a staff of its own channel on that; the keyboard plays with the staff's sound while
// the take runs, and the play-along sound comes back after it. With all sixteen channels in
// use the take is refused with the message, and the song is as before.
TEST_F(ViewRecordingClickTest, TheTakeRecordsOnAFreeChannelWithTheStaffsSoundOrIsRefused) {
    std::vector<std::string> messages;
    CQLView::s_playbackMessageBox = [&messages](const std::string& text) {
        messages.push_back(text);
    };
    CMidiDevice* pSynth = config->GetDefaultOutputDevice();
    ASSERT_NE(pSynth, nullptr);
    config->SetPlayAlongSound(pSynth, 3, 0, 7, FALSE);
    upper->SetProgram(nullptr, nullptr, 0, 40, false);
    lower->SetChannel(nullptr, 0);
    struct Case {
        int nStaffChannel, nTakeChannel;
    } const cases[] = {{kNoChannel, 1}, {5, 5}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nStaffChannel);
        upper->SetChannel(nullptr, c.nStaffChannel);
        view.GetRangeSelection().SelectStaves(upper, upper);
        view.GetScore()->PauseRepagination();
        const Bytes before = Current();
        ASSERT_TRUE(view.StartRecording());
        EXPECT_EQ(view.GetTakeChannel(), c.nTakeChannel);
        HMIDIOUT hEcho = nullptr;
        int nEchoChannel = -1;
        Controller()->GetEchoPortAndChannel(hEcho, nEchoChannel);
        EXPECT_TRUE(hEcho != nullptr) << "the keyboard is echoed";
        EXPECT_EQ(nEchoChannel, c.nTakeChannel);
        EXPECT_EQ(config->m_pEchoDevice, pSynth);
        EXPECT_EQ(config->m_nEchoChannel, c.nTakeChannel);
        EXPECT_EQ(config->m_nEchoProgram, 40) << "the staff's sound plays along";
        EXPECT_EQ(view.StopRecordingTake(), 0);
        EXPECT_EQ(config->m_pEchoDevice, pSynth);
        EXPECT_EQ(config->m_nEchoChannel, 3) << "the play-along sound comes back";
        EXPECT_EQ(config->m_nEchoProgram, 7);
        EXPECT_EQ(upper->GetChannel(), c.nStaffChannel) << "the staff keeps its channel";
        view.StopPlayback(TRUE);
        QApplication::processEvents();
        view.GetScore()->PauseRepagination();
        EXPECT_TRUE(SameBytes(before, Current()));
    }
    EXPECT_TRUE(messages.empty());

    // Every channel of the device taken: no take.
    upper->SetChannel(nullptr, kNoChannel);
    CTrack* pAfter = lower;
    for (int nChannel = 1; nChannel < 16; ++nChannel) {
        pAfter = song->GetTrackList()->AddTrack(nullptr, true, pAfter, false);
        pAfter->SetDeviceName(nullptr, kSoftSynthPortName);
        pAfter->SetChannel(nullptr, nChannel);
    }
    song->SyncStaffArrangements(nullptr);
    view.Relayout(-1, 0, TRUE);
    view.GetRangeSelection().SelectStaves(upper, upper);
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    EXPECT_FALSE(view.StartRecording());
    EXPECT_FALSE(view.IsRecording());
    EXPECT_EQ(messages, std::vector<std::string>{
                            "All MIDI channels are already assigned for this song. No MIDI "
                            "channel is available for recording."});
    EXPECT_EQ(undo.GetNewestTransaction(), nullptr);
    EXPECT_EQ(config->m_nEchoChannel, 3);
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
    CQLView::s_playbackMessageBox = nullptr;
}

// The Record button's command with no MIDI input (the built-in synthesizer lists none)
// says so and starts nothing: no take, no undo step, the song as before.
TEST_F(ViewRecordingClickTest, RecordWithoutAMidiInputSaysSoAndStartsNothing) {
    std::vector<std::string> messages;
    CQLView::s_playbackMessageBox = [&messages](const std::string& text) {
        messages.push_back(text);
    };
    ASSERT_EQ(0u, midiInGetNumDevs());
    view.GetRangeSelection().SelectStaves(upper, upper);
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    EXPECT_TRUE(view.OnCmdMsg(CMainToolBar::IDC_RECORD, CmdCode::Command, nullptr));
    EXPECT_FALSE(view.IsRecording());
    EXPECT_FALSE(Controller()->IsPlaying());
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find("no MIDI input")) << messages[0];
    EXPECT_EQ(undo.GetNewestTransaction(), nullptr);
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
    CQLView::s_playbackMessageBox = nullptr;
}

// The arrangement's play-along staff gives the program its play-along sound (device,
// channel, program), which the program remembers; without such a staff nothing changes.
TEST_F(ViewRecordingClickTest, ThePlayAlongStaffGivesTheProgramItsPlayAlongSound) {
    CMidiDeviceConfigManager* pSystemConfigs = system->GetConfigManager();
    ASSERT_NE(pSystemConfigs, nullptr);
    CMidiDeviceConfig* pBefore = pSystemConfigs->GetCurrentConfig();
    pSystemConfigs->SetCurrentConfig(config);
    CMidiDevice* pSynth = config->GetDefaultOutputDevice();
    CMidiBank* pGeneral = pSynth->AddBank(0, "General MIDI");
    config->SetPlayAlongSound(pSynth, 3, 0, 7, FALSE);
    EXPECT_FALSE(view.ApplyPlayAlongSound()) << "no play-along staff";
    EXPECT_EQ(config->m_nEchoChannel, 3);
    lower->SetProgram(nullptr, nullptr, 0, 24, false);
    lower->SetChannel(nullptr, 4);
    view.GetStaffArrangement()->FindStaffOfTrack(lower)->SetPlayAlong(nullptr, true);
    EXPECT_TRUE(view.ApplyPlayAlongSound());
    EXPECT_EQ(config->m_pEchoDevice, pSynth);
    EXPECT_EQ(config->m_nEchoChannel, 4);
    EXPECT_EQ(config->m_nEchoProgram, 24);
    CMidiDevice* pDevice = nullptr;
    CMidiBank* pBank = nullptr;
    int nChannel = -1;
    int nProgram = -1;
    BOOL bDrum = TRUE;
    GetAppMidiDevices().GetPlayAlongSound(pDevice, pBank, nChannel, nProgram, bDrum);
    EXPECT_EQ(pDevice, pSynth) << "remembered";
    EXPECT_EQ(pBank, pGeneral);
    EXPECT_EQ(nChannel, 4);
    EXPECT_EQ(nProgram, 24);
    EXPECT_FALSE(bDrum);
    // The program forgets the fixture's device again.
    GetAppMidiDevices().ReadPlayAlongSoundSetting(nullptr);
    pSystemConfigs->SetCurrentConfig(pBefore);
}

// A practice run of five passes over one measure of four quarter notes at 500 ms a quarter,
// played by the built-in synthesizer on the virtual clock: each pass sounds the notes at its
// tempo, from 60 to 100 percent, and the run ends by itself.
TEST_F(ViewRecordingClickTest, FivePracticePassesSoundAtSixtyToOneHundredPercent) {
    conductor->SetTempoRange(nullptr, 500000, 0, conductor->GetTotalTicks(), 0);
    const int pitches[] = {60, 62, 64, 65};
    for (int i = 0; i < 4; ++i)
        upper->AddNote(nullptr, 1920 + 480 * i, pitches[i], 100, 1920 + 480 * i + 400, 64);
    view.Relayout(-1, 0, TRUE);
    CPracticeState& practice = view.GetPracticeState();
    practice.loopStart = "~tick~1920";
    practice.loopEnd = "~tick~3840";
    practice.nRepeats = 5;
    practice.nStartTempo = 60;
    practice.nEndTempo = 100;
    practice.nInitialPause = 0;
    practice.nPauseBetweenLoops = 0;
    StartSoftSynthCapture();
    const std::uint64_t nCaptureStart = clock.NowMs();
    view.StartPractice();
    ASSERT_TRUE(Controller()->IsPlaying());
    // Five passes of at most a measure's count-in and a measure, at 60 % at the slowest.
    for (int t = 0; t < 60000 && practice.bRunning; t += 5) {
        clock.Advance(5);
        Controller()->StartTimer();
        QApplication::processEvents();
    }
    EXPECT_FALSE(practice.bRunning);
    EXPECT_FALSE(Controller()->IsPlaying());
    FinishSoftSynthCapture(clock.NowMs() - nCaptureStart);
    const double dRate = SoftSynthSampleRate();
    std::vector<std::pair<double, int>> onsets; // milliseconds, pitch
    for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog()) {
        const int nPitch = static_cast<int>((m.dwMsg >> 8) & 0x7F);
        if ((m.dwMsg & 0xF0) == 0x90 && (m.dwMsg & 0x0F) != 9 && ((m.dwMsg >> 16) & 0x7F) != 0 &&
            std::find(std::begin(pitches), std::end(pitches), nPitch) != std::end(pitches))
            onsets.emplace_back(static_cast<double>(m.frame) * 1000.0 / dRate, nPitch);
    }
    ASSERT_EQ(onsets.size(), 20u);
    const int percents[] = {60, 70, 80, 90, 100};
    for (int nPass = 0; nPass < 5; ++nPass) {
        SCOPED_TRACE(percents[nPass]);
        const double dQuarter = 500.0 * 100.0 / percents[nPass];
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(onsets[nPass * 4 + i].second, pitches[i]);
            if (i > 0) {
                EXPECT_NEAR(onsets[nPass * 4 + i].first - onsets[nPass * 4 + i - 1].first,
                            dQuarter, 15.0);
            }
        }
    }
}

// Below the two piano staves, three single-line drum staves (bass drum, snare, hi-hat), all
// on one device.
class RecordStavesTest : public ViewRecordingTest {
public:
    RecordStavesTest() {
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, "Synth Port");
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        auto* pSynth = new CMidiDevice(manager.m_pDevices, "Synth", TRUE, nullptr);
        pSynth->m_bOutput = TRUE;
        config->GetConnections()->AddConnection(pPort, pSynth);
        CTrack* pAfter = lower;
        for (int nPitch : {36, 38, 42}) {
            CTrack* pDrum = song->GetTrackList()->AddTrack(nullptr, true, pAfter, false);
            pDrum->SetName(nullptr, "Drum " + std::to_string(nPitch));
            pDrum->SetPercussionOptions(nullptr, true, 1, false, nPitch);
            pDrum->GetMeasure(9, nullptr, true);
            drums.push_back(pDrum);
            pAfter = pDrum;
        }
        for (CTrack* t : {upper, lower, drums[0], drums[1], drums[2]})
            t->SetDeviceName(nullptr, "Synth");
        song->SyncStaffArrangements(nullptr);
        view.Relayout(-1, 0, TRUE);
        CQLView::s_playbackMessageBox = [this](const std::string& text) {
            messages.push_back(text);
        };
    }
    ~RecordStavesTest() override { CQLView::s_playbackMessageBox = nullptr; }
    std::vector<CTrack*> drums;
    std::vector<std::string> messages;
};

TEST_F(RecordStavesTest, TheRegionChoosesTheStavesAndWithoutOneTheLastStaffOrANewOne) {
    const char* const kRefused =
        "Select a single staff for one-hand recording, or two adjacent staves for two-hand "
        "recording, or any number of drum parts with single line staves.";
    struct Case {
        const char* what;
        CTrack* pFirst;
        CTrack* pLast;
        std::vector<CTrack*> chosen; // empty: refused
    } const cases[] = {
        {"one staff", upper, upper, {upper}},
        {"two piano staves", upper, lower, {upper, lower}},
        {"two drum staves", drums[0], drums[1], {drums[0], drums[1]}},
        {"three single-line drums", drums[0], drums[2], {drums[0], drums[1], drums[2]}},
        {"a piano and a drum staff", lower, drums[0], {}},
        {"three of both kinds", upper, drums[0], {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        view.GetRangeSelection().SelectStaves(c.pFirst, c.pLast);
        std::vector<CTrack*> staves;
        EXPECT_EQ(view.ChooseRecordStaves(staves) != FALSE, !c.chosen.empty());
        EXPECT_EQ(staves, c.chosen);
        EXPECT_EQ(messages, c.chosen.empty() ? std::vector<std::string>{kRefused}
                                             : std::vector<std::string>{});
    }
    // No region: the last staff while it has no notes, else a new staff after it that the
    // rolled-back command takes away again.
    view.GetRangeSelection().Clear();
    std::vector<CTrack*> staves;
    ASSERT_TRUE(view.ChooseRecordStaves(staves));
    EXPECT_EQ(staves, std::vector<CTrack*>{drums[2]});
    EXPECT_TRUE(view.GetRangeSelection().IsComplete()) << "the staff is selected";
    drums[2]->AddNote(nullptr, 0, 42, 100, 120, 64);
    view.GetRangeSelection().Clear();
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    const int nTracks = song->GetTrackList()->GetCount();
    ASSERT_TRUE(view.StartRecording());
    CTrack* pNew = view.GetRangeSelection().GetFirstTrack();
    ASSERT_NE(pNew, nullptr) << "the new staff is selected";
    EXPECT_NE(pNew, drums[2]);
    EXPECT_EQ(song->GetTrackList()->GetCount(), nTracks + 1);
    EXPECT_EQ(pNew->GetChannel(), 16) << "a channel chosen when it plays";
    EXPECT_EQ(pNew->GetMeasureCount(), drums[2]->GetMeasureCount());
    EXPECT_TRUE(pNew->IsDrum()) << "the sound of the last staff";
    // Nothing played: the staff goes with the command.
    EXPECT_EQ(view.StopRecordingTake(), 0);
    EXPECT_FALSE(view.GetRangeSelection().IsComplete());
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
}

// A take into three single-line drum staves: each hit lands on the staff of its drum, and
// undo takes the take back whole.
TEST_F(RecordStavesTest, ATakeIntoDrumStavesGivesEachHitToItsDrum) {
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    view.GetRangeSelection().SelectStaves(drums[0], drums[2]);
    ASSERT_TRUE(view.StartRecording());
    ASSERT_TRUE(view.IsRecording());
    std::vector<std::pair<DWORD, DWORD>> script;
    const int hits[] = {36, 42, 38, 42, 36, 42, 38, 42};
    for (int i = 0; i < 8; ++i) {
        const DWORD t = static_cast<DWORD>(i * 250);
        script.push_back({0x700099u | (static_cast<DWORD>(hits[i]) << 8), t});
        script.push_back({0x000089u | (static_cast<DWORD>(hits[i]) << 8), t + 100});
    }
    Play(script);
    EXPECT_EQ(view.StopRecordingTake(), 1);
    const std::pair<CTrack*, int> expected[] = {{drums[0], 36}, {drums[1], 38}, {drums[2], 42}};
    const int counts[] = {2, 2, 4};
    for (size_t i = 0; i < 3; ++i) {
        int nCount = 0;
        const auto span = PitchSpan(expected[i].first, &nCount);
        EXPECT_EQ(nCount, counts[i]) << expected[i].second;
        EXPECT_EQ(span.first, expected[i].second);
        EXPECT_EQ(span.second, expected[i].second);
    }
    EXPECT_EQ(PitchSpan(upper).second, -1) << "the piano staves keep nothing";
    EXPECT_EQ(PitchSpan(lower).second, -1);
    char label[64] = {};
    ASSERT_NE(undo.GetNewestTransaction(), nullptr);
    undo.GetNewestTransaction()->GetDescription(label, sizeof label);
    EXPECT_STREQ(label, "Recording");
    view.GetScore()->PauseRepagination();
    ASSERT_TRUE(undo.Undo());
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
}

// The boxes of a take's notes over the staff, as the page is drawn: each from its start to
// its release, a held note a sixteenth long, higher notes higher; none once the take ends.
TEST_F(ViewRecordingTest, ArrivingNotesAreDrawnAsRedBoxesOverTheirStaff) {
    // The red boxes (device pixels) in the order drawn: a pink fill in a red outline.
    const auto drawPage = [this](CDurevaDC* pDC) {
        view.DrawPage(view.GetCurrentPage(), pDC, nullptr, 0);
    };
    const auto boxes = [this](const std::function<void(CDurevaDC*)>& draw) {
        auto* pDevice = new CRecordingDevice(96, 96, view.width(), view.height());
        CDC recording(pDevice);
        std::unique_ptr<CDurevaDC, void (*)(CDurevaDC*)> dc(view.CreateDurevaDCForDC(&recording),
                                                             DeleteDurevaDC);
        draw(dc.get());
        std::vector<RECT> found;
        int nOutline = 0;
        for (const std::string& line : pDevice->Log()) {
            int l = 0, t = 0, r = 0, b = 0;
            if (std::sscanf(line.c_str(), "FillRect %d,%d,%d,%d", &l, &t, &r, &b) == 4 &&
                line.find("#FFC0C0") != std::string::npos)
                found.push_back(RECT{l, t, r, b});
            nOutline += line.rfind("Line ", 0) == 0 &&
                        line.find("solid 1 #FF0000") != std::string::npos;
        }
        EXPECT_EQ(nOutline, 4 * static_cast<int>(found.size()));
        return found;
    };
    view.GetRangeSelection().SelectStaves(upper, upper);
    ASSERT_TRUE(view.StartRecording());
    EXPECT_TRUE(boxes(drawPage).empty()) << "nothing played yet";
    // C5 for a quarter, E4 for a quarter, then G4 held.
    Play({{0x604890, 0}, {0x004880, 480}, {0x604090, 500}, {0x004080, 980}, {0x604390, 1000}});
    const std::vector<RECT> drawn = boxes(drawPage);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_LT(drawn[0].top, drawn[1].top) << "C5 above E4";
    EXPECT_LT(drawn[2].top, drawn[1].top) << "G4 above E4";
    EXPECT_GT(drawn[2].top, drawn[0].top) << "G4 below C5";
    EXPECT_LE(drawn[0].right, drawn[1].left + 1) << "one after the other";
    EXPECT_LE(drawn[1].right, drawn[2].left + 1);
    const LONG nQuarter = drawn[0].right - drawn[0].left;
    const LONG nHeld = drawn[2].right - drawn[2].left;
    EXPECT_GT(nHeld, 0);
    EXPECT_LT(nHeld, nQuarter / 2) << "the held note shows a sixteenth";
    EXPECT_NEAR(drawn[0].bottom - drawn[0].top, drawn[1].bottom - drawn[1].top, 1);
    // As the playing position moves on, the held G4 alone is drawn again, up to the
    // position: from its start on the third beat to a little before the fourth.
    const std::vector<RECT> held = boxes([this](CDurevaDC* pDC) {
        EXPECT_EQ(view.DrawSoundingRecordedNotes(pDC, CLocation(0, 1440)), 1);
    });
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].left, drawn[2].left);
    EXPECT_EQ(held[0].top, drawn[2].top);
    EXPECT_GT(held[0].right - held[0].left, nHeld) << "longer than a held note's sixteenth";
    EXPECT_LT(held[0].right - held[0].left, nQuarter);
    EXPECT_TRUE(boxes([this](CDurevaDC* pDC) {
                    EXPECT_EQ(view.DrawSoundingRecordedNotes(pDC, CLocation(0, 900)), 0);
                }).empty())
        << "the position before the note";
    view.PaintNow();
    EXPECT_TRUE(view.Surface().Image().save(
        (QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/recording_boxes.png"))));
    EXPECT_EQ(view.StopRecordingTake(), 1);
    EXPECT_TRUE(boxes(drawPage).empty()) << "the take has ended";
}

// Recording staves for one or two hands, from the two piano staves.
using RecordHandsTest = ViewRecordingTest;

TEST_F(RecordHandsTest, TheToggleSelectsOrMakesTheStavesForOneOrTwoHands) {
    // The staves below the conductor's, in order.
    auto staves = [this] {
        std::vector<CTrack*> tracks;
        CStaffArrangement* pArrangement = song->GetStaffArrangement();
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos))
            if (!p->GetTrack()->IsConductor())
                tracks.push_back(p->GetTrack());
        return tracks;
    };
    // What Undo would take back ("" nothing).
    auto undoLabel = [this] {
        char text[64] = "";
        return undo.GetUndoDescription(text, sizeof text) < 0 ? std::string() : std::string(text);
    };
    // The left hand plays on a channel and with a program of its own.
    lower->SetChannel(nullptr, 5);
    lower->SetProgram(nullptr, nullptr, 0, 33, false);
    struct Case {
        const char* what;
        bool bUpperNotes, bLowerNotes;
        int nRegionFirst, nRegionLast; // staves of the region before (-1: none)
        const char* label;             // the command's undo label, null: no command
        size_t nStaves;                // staves afterwards
        int nFirst, nLast;             // the region afterwards
        bool bTwoHands;
        bool bLeftHandSound; // the new last staff sounds as the left hand
    } const cases[] = {
        {"no region, the last staff has notes", false, true, -1, -1, "Select Two Hands", 4, 2, 3,
         true, false},
        {"no region, only the staff before has notes", true, false, -1, -1, "Select Two Hands", 3,
         1, 2, true, false},
        {"no region, both staves empty", false, false, -1, -1, nullptr, 2, 0, 1, true, false},
        {"one staff, a staff after it", false, false, 0, 0, nullptr, 2, 0, 1, true, false},
        {"one staff, the last", false, false, 1, 1, "Select Two Hands", 3, 1, 2, true, true},
        {"two hands, the second empty", false, false, 0, 1, "Select Single Hand", 1, 0, 0, false,
         false},
        {"two hands, the second with notes", false, true, 0, 1, nullptr, 2, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [pTrack, bNotes] : {std::pair{upper, c.bUpperNotes}, {lower, c.bLowerNotes}}) {
            pTrack->GetEventStream()->DeleteAll(nullptr, false);
            if (bNotes)
                pTrack->AddNote(nullptr, 0, 60, 100, 480, 64);
        }
        view.Relayout(-1, 0, TRUE);
        if (c.nRegionFirst < 0)
            view.GetRangeSelection().Clear();
        else
            view.GetRangeSelection().SelectStaves(staves()[c.nRegionFirst],
                                                  staves()[c.nRegionLast]);
        view.GetScore()->PauseRepagination();
        const Bytes before = Current();
        const CUndoTransaction* pNewest = undo.GetNewestTransaction();
        const std::vector<CTrack*> old = staves();
        view.ToggleRecordHands();
        const std::vector<CTrack*> now = staves();
        ASSERT_EQ(now.size(), c.nStaves);
        const CRangeSelection& region = view.GetRangeSelection();
        EXPECT_TRUE(region.IsComplete());
        EXPECT_EQ(region.GetFirstTrack(), now[c.nFirst]);
        EXPECT_EQ(region.GetLastTrack(), now[c.nLast]);
        EXPECT_EQ(view.IsTwoHandRegion() != FALSE, c.bTwoHands);
        if (c.label == nullptr) {
            EXPECT_EQ(undo.GetNewestTransaction(), pNewest);
            EXPECT_EQ(now, old);
            continue;
        }
        EXPECT_EQ(undoLabel(), c.label);
        // A staff made after the left hand has its sound and its channel.
        if (c.bLeftHandSound) {
            EXPECT_EQ(now[2]->GetChannel(), 5);
            EXPECT_EQ(now[2]->GetProgram(), 33);
            EXPECT_EQ(now[2]->GetMeasureCount(), lower->GetMeasureCount());
        }
        view.GetScore()->PauseRepagination();
        ASSERT_TRUE(undo.Undo());
        view.GetScore()->PauseRepagination();
        EXPECT_TRUE(SameBytes(before, Current()));
        EXPECT_EQ(staves(), old);
    }
}

// Step-time entry runs on the same view and song.
using ViewStepTimeTest = ViewRecordingTest;

TEST(StepTimeChord, TheChordIsCompleteOnTheLastKeyUpAndEchoedNotesAreReleased) {
    CStepTimeChord chord;
    struct Step {
        DWORD message;
        bool bEcho, bComplete;
        int nDown;
    } const steps[] = {
        {0x503C90, true, false, 1},  // C4 on
        {0x504090, true, false, 2},  // E4 on
        {0x104390, false, false, 3}, // G4 on, soft: entered, not echoed
        {0x003C80, true, false, 2},  // C4 off: echoed as its note-on was
        {0x004380, false, false, 1}, // G4 off: its note-on was not echoed
        {0x004580, false, false, 1}, // A4 off, never held: the count stays
        {0x004090, true, true, 0},   // E4 off (velocity 0): the last key up
        {0x004080, false, false, 0}, // a second release of E4 changes nothing
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.message));
        const CStepTimeChord::CResult r = chord.OnMessage(s.message);
        EXPECT_EQ(r.bEcho, s.bEcho);
        EXPECT_EQ(r.bComplete, s.bComplete);
        EXPECT_EQ(chord.GetDownCount(), s.nDown);
    }
    EXPECT_TRUE(chord.IsHeld(60) && chord.IsHeld(64) && chord.IsHeld(67));
    EXPECT_FALSE(chord.IsHeld(69));
    EXPECT_EQ(chord.GetVelocity(67), 0x10);
}

TEST_F(ViewStepTimeTest, ThreeChordsEachEnteredOnTheLastKeyUp) {
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    view.SetStepTimePlace(upper, CLocation(0));
    const std::vector<std::vector<int>> chords = {{60, 64, 67}, {62, 65, 69}, {64, 67, 71}};
    for (const std::vector<int>& chord : chords) {
        for (int nKey : chord)
            EXPECT_EQ(view.OnStepTimeNote(0x500090u | (static_cast<DWORD>(nKey) << 8)), 0);
        // Two keys up: nothing yet.
        EXPECT_EQ(view.OnStepTimeNote(0x000080u | (static_cast<DWORD>(chord[0]) << 8)), 0);
        EXPECT_EQ(view.OnStepTimeNote(0x000080u | (static_cast<DWORD>(chord[1]) << 8)), 0);
        EXPECT_EQ(view.OnStepTimeNote(0x000080u | (static_cast<DWORD>(chord[2]) << 8)), 3);
    }
    std::vector<std::pair<int, int>> notes;
    for (CEvent* p = upper->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            notes.emplace_back(p->GetTime(), static_cast<CEventNoteOn*>(p)->GetPitch());
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{0, 60}, {0, 64}, {0, 67}, {480, 62},
                                                       {480, 65}, {480, 69}, {960, 64},
                                                       {960, 67}, {960, 71}}));
    EXPECT_EQ(view.GetStepTimeLocation(), CLocation(0, 1440));
    // The steps of the run are one undo step, undone exactly.
    EXPECT_EQ(undo.GetTransactionCount(), 1);
    view.GetScore()->PauseRepagination();
    while (undo.GetNewestTransaction() != nullptr && undo.Undo()) {
        view.GetScore()->PauseRepagination();
    }
    EXPECT_TRUE(SameBytes(before, Current()));
}

// A window that counts the messages it is sent.
class CCountingWindow : public CWnd {
public:
    explicit CCountingWindow(UINT nMessage) {
        OnMessage(nMessage, [this](WPARAM, LPARAM) {
            ++m_nCount;
            return LRESULT(0);
        });
    }
    int m_nCount = 0;
};

// While the staff setup of one staff runs, the keys are the dialog's: step-time entry takes
// none. The view passes muting changes on to the dialog it remembers, and forgets it when
// it closes.
TEST_F(ViewStepTimeTest, AStaffSetupDialogKeepsTheKeysAndHearsOfMutingChanges) {
    // The muting follows the staves first (it keeps no undo).
    view.SendMessage(WM_TRACK_MUTING_CHANGED);
    view.GetScore()->PauseRepagination();
    const Bytes before = Current();
    view.SetStepTimePlace(upper, CLocation(0));
    auto chord = [this] {
        int nEntered = 0;
        for (int nKey : {60, 64, 67})
            nEntered += view.OnStepTimeNote(0x500090u | (static_cast<DWORD>(nKey) << 8));
        for (int nKey : {60, 64, 67})
            nEntered += view.OnStepTimeNote(0x000080u | (static_cast<DWORD>(nKey) << 8));
        return nEntered;
    };
    CCountingWindow dialog(WM_MIDI_CONFIG_CHANGED);
    bool bAsked = false;
    COneStaffSetupRequest::s_hook = [&](COneStaffSetupRequest&) {
        bAsked = true;
        EXPECT_TRUE(view.IsStaffSetupRunning());
        view.SetOpenStaffSetup(dialog.GetSafeHwnd());
        EXPECT_EQ(chord(), 0) << "no chord entered while the dialog runs";
        view.SendMessage(WM_TRACK_MUTING_CHANGED);
        for (int i = 0; i < 200 && dialog.m_nCount == 0; ++i)
            QApplication::processEvents();
        EXPECT_EQ(dialog.m_nCount, 1);
        return IDCANCEL;
    };
    EXPECT_FALSE(view.SetupOneStaff(upper, nullptr));
    COneStaffSetupRequest::s_hook = nullptr;
    EXPECT_TRUE(bAsked);
    EXPECT_FALSE(view.IsStaffSetupRunning());
    EXPECT_TRUE(view.GetOpenStaffSetup() == nullptr);
    view.GetScore()->PauseRepagination();
    EXPECT_TRUE(SameBytes(before, Current()));
    // Closed, the dialog hears nothing more, and the keys enter chords again.
    view.SendMessage(WM_TRACK_MUTING_CHANGED);
    QApplication::processEvents();
    EXPECT_EQ(dialog.m_nCount, 1);
    EXPECT_EQ(chord(), 3);
}

// The practice setup dialog over the same ten-measure song.
using PracticeDlgTest = ViewRecordingTest;

TEST_F(PracticeDlgTest, TheRangeOpensFromItsTextsAndSavesAsTicksOrIsRefused) {
    view.GetScore()->WaitForRepaginationPause();
    const int nLast = view.GetScore()->GetLastLaidOutMeasure();
    ASSERT_EQ(nLast, 9);
    {
        CPracticeDlg dlg(song.get(), view.GetScore(), "~tick~0", "~tick~5760", 3, 5, 4, 100, 100,
                         1);
        EXPECT_EQ(dlg.m_nFromKind, 0);
        EXPECT_EQ(dlg.m_nFromMeasure, 1);
        EXPECT_EQ(dlg.m_nToKind, 0);
        EXPECT_EQ(dlg.m_nToMeasure, 4);
    }
    {
        CPracticeDlg dlg(song.get(), view.GetScore(), "", "~tick~19200", 3, 5, 4, 100, 100, 1);
        EXPECT_EQ(dlg.m_nToKind, 2) << "at the end: To End of Song";
        CPracticeDlg marked(song.get(), view.GetScore(), "A", "B", 3, 5, 4, 100, 100, 1);
        EXPECT_EQ(marked.m_nFromKind, 1);
        EXPECT_EQ(marked.m_nToKind, 1);
    }
    std::vector<std::string> warnings;
    CDialog::s_warningHook = [&warnings](const std::string& text) {
        warnings.push_back(text);
        return IDOK;
    };
    struct Case {
        const char *from, *to, *start;
        bool bSaved;
        int nFromTick, nToTick;
        const char* warning;
    } const cases[] = {
        {"3", "3", "100", false, 0, 0, CPracticeDlg::kRangeMessage},
        {"3", "4", "100", true, 3840, 5760, nullptr},
        {"0", "4", "25", true, 0, 5760, nullptr}, // below the first measure: the first
        {"3", "4", "24", false, 0, 0, "Please enter an integer between 25 and 150."},
        {"3", "4", "151", false, 0, 0, "Please enter an integer between 25 and 150."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to + " " + c.start);
        warnings.clear();
        CPracticeDlg dlg(song.get(), view.GetScore(), "~tick~0", "~tick~1920", 3, 5, 4, 100, 100,
                         1);
        dlg.OnInitDialog();
        auto text = [&dlg](int nID, const char* value) {
            static_cast<QLineEdit*>(dlg.GetDlgItem(nID))->setText(QString::fromUtf8(value));
        };
        text(CPracticeDlg::IDC_FROM_MEASURE, c.from);
        text(CPracticeDlg::IDC_TO_MEASURE, c.to);
        text(CPracticeDlg::IDC_START_PERCENT, c.start);
        EXPECT_EQ(dlg.Save() != FALSE, c.bSaved);
        if (c.bSaved) {
            EXPECT_EQ(dlg.m_nFromTick, c.nFromTick);
            EXPECT_EQ(dlg.m_nToTick, c.nToTick);
            EXPECT_EQ(dlg.m_strFrom, "~tick~" + std::to_string(c.nFromTick));
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], c.warning);
        }
    }
    // The defaults: saved, then restored the same.
    CPracticeDlg dlg(song.get(), view.GetScore(), "", "", 7, 2, 1, 60, 90, 0);
    dlg.OnInitDialog();
    dlg.OnSaveAsDefault();
    dlg.m_nRepeats = 1;
    dlg.m_nStartPercent = 100;
    dlg.OnRestoreDefault();
    EXPECT_EQ(dlg.m_nRepeats, 7);
    EXPECT_EQ(dlg.m_nInitialPause, 2);
    EXPECT_EQ(dlg.m_nPauseBetween, 1);
    EXPECT_EQ(dlg.m_nStartPercent, 60);
    EXPECT_EQ(dlg.m_nEndPercent, 90);
    CDialog::s_warningHook = nullptr;
}

// The rehearsal marks that bound the practice loop are drawn filled, the start's green and
// the end's pink; marks of other texts, and loops between ticks, are drawn plain.
TEST_F(PracticeDlgTest, TheMarksThatBoundTheLoopAreDrawnFilled) {
    ASSERT_TRUE(view.BeginCommand("Rehearsal Marks", 0, FALSE, TRUE));
    const std::pair<int, const char*> marks[] = {{1, "A"}, {2, "B"}, {3, "C"}};
    for (const auto& [nMeasure, pszText] : marks)
        CRehearsalMark::Create(view.GetScore(), upper, CLocation(nMeasure))->SetText(pszText);
    view.EndCommandAndReengrave(-1, TRUE, FALSE);
    view.GetScore()->WaitForRepaginationPause();
    std::vector<CRehearsalMark*> found;
    CRehearsalMark::ListAll(view.GetScore(), found);
    ASSERT_EQ(found.size(), 3u);
    // The fills of the page's drawing, in the order drawn.
    const auto fills = [this] {
        auto* pDevice = new CRecordingDevice(96, 96, view.width(), view.height());
        CDC recording(pDevice);
        std::unique_ptr<CDurevaDC, void (*)(CDurevaDC*)> dc(view.CreateDurevaDCForDC(&recording),
                                                             DeleteDurevaDC);
        view.DrawPage(view.GetCurrentPage(), dc.get(), nullptr, 0);
        std::vector<std::string> colours;
        for (const std::string& line : pDevice->Log())
            for (const char* colour : {"#C0FFC0", "#FFC0C0"})
                if (line.rfind("FillRect ", 0) == 0 && line.find(colour) != std::string::npos)
                    colours.emplace_back(colour);
        return colours;
    };
    struct Case {
        const char* start;
        const char* end;
        std::vector<std::string> fills;
    } const cases[] = {
        {"~tick~0", "~tick~1920", {}},
        {"A", "C", {"#C0FFC0", "#FFC0C0"}},
        {"B", "no such mark", {"#C0FFC0"}},
        {"C", "B", {"#FFC0C0", "#C0FFC0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.end);
        view.GetPracticeState().loopStart = c.start;
        view.GetPracticeState().loopEnd = c.end;
        EXPECT_EQ(fills(), c.fills);
    }
}

// The metronome setup over the view's configuration, with one output device.
class MetronomeDlgTest : public ViewRecordingTest {
public:
    MetronomeDlgTest() {
        InstallMidiSetupWindows();
        auto* pPort = new CWindowsMidiPort(manager.m_pPorts, "Synth Port");
        pPort->m_bOutput = TRUE;
        pPort->m_bDetected = TRUE;
        synth = new CMidiDevice(manager.m_pDevices, "Synth", TRUE, nullptr);
        synth->m_bOutput = TRUE;
        config->GetConnections()->AddConnection(pPort, synth);
        CDialog::s_warningHook = [this](const std::string& text) {
            warnings.push_back(text);
            return IDOK;
        };
    }
    ~MetronomeDlgTest() override { CDialog::s_warningHook = nullptr; }
    static QLineEdit* Edit(CDialog& dialog, int nId) {
        return qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId));
    }
    static QAbstractButton* Button(CDialog& dialog, int nId) {
        return qobject_cast<QAbstractButton*>(dialog.GetDlgItem(nId));
    }
    CMidiDevice* synth = nullptr;
    std::vector<std::string> warnings;
};

// The lists, the choices stored on OK, and a loudness that could not go into a MIDI message.
TEST_F(MetronomeDlgTest, TheSoundsChannelsAndLoudnessGoToTheConfiguration) {
    ASSERT_TRUE(config->m_bMetronomeUsesBeep);
    CMetronomeDlg dialog(config, &view);
    dialog.show();
    EXPECT_TRUE(Button(dialog, CMetronomeDlg::IDC_BEEP)->isChecked());
    std::string name36;
    GetGMDrumNoteName(36, name36);
    struct Entry {
        int nKey;
        std::string text;
    } const entries[] = {{36, "(36) " + name36}, {30, "(30) real pitch if not 35 to 81"},
                         {0, "(0) real pitch if not 35 to 81"}};
    for (const Entry& e : entries)
        EXPECT_EQ(dialog.PitchCombo(0)->itemText(e.nKey).toStdString(), e.text);
    EXPECT_EQ(dialog.PitchCombo(2)->count(), 128);
    EXPECT_EQ(dialog.PitchCombo(0)->currentIndex(), config->m_nDownBeatPitch);
    EXPECT_EQ(dialog.ChannelCombo()->itemText(0), "Auto");
    EXPECT_EQ(dialog.ChannelCombo()->currentText(), "10") << "channel 9";

    Button(dialog, CMetronomeDlg::IDC_MIDI_DEVICE)->click();
    auto* device = qobject_cast<QComboBox*>(dialog.GetDlgItem(CMetronomeDlg::IDC_DEVICE));
    ASSERT_EQ(device->count(), 1);
    EXPECT_EQ(device->currentIndex(), -1) << "no metronome device yet";
    device->setCurrentIndex(0);
    dialog.ChannelCombo()->setCurrentIndex(0);
    dialog.PitchCombo(1)->setCurrentIndex(42);
    Edit(dialog, CMetronomeDlg::IDC_PRIMARY_LOUDNESS)->setText("200");
    dialog.accept();
    EXPECT_EQ(warnings, std::vector<std::string>{"Please enter an integer between 0 and 127."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(config->m_bMetronomeUsesBeep) << "nothing stored yet";
    Edit(dialog, CMetronomeDlg::IDC_PRIMARY_LOUDNESS)->setText("100");
    Button(dialog, CMetronomeDlg::IDC_ON_DURING_RECORDING)->setChecked(false);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(config->m_bMetronomeUsesBeep);
    EXPECT_EQ(config->m_pMetronomeDevice, synth);
    EXPECT_EQ(config->m_nMetronomeChannel, 16) << "Auto";
    EXPECT_EQ(config->m_nPrimaryBeatPitch, 42);
    EXPECT_EQ(config->m_nPrimaryBeatLoudness, 100);
    EXPECT_EQ(GetShellSettings().GetProfileInt("SetupOptions", "HearMetronomeDuringRecording", 1), 0);
    GetShellSettings().WriteProfileInt("SetupOptions", "HearMetronomeDuringRecording", 1);
}

// Audition plays the view with the values on trial; Cancel first ends the audition and puts
// the opening's values back exactly, and only a second Cancel closes. The end of the
// audition's playback gives the button back too.
TEST_F(MetronomeDlgTest, AuditionThenCancelLeavesTheSettingsAsTheyWere) {
    // A configuration with its metronome on the device (without one, playback gives the
    // metronome the default settings on the default output).
    config->SetMetronomeSettings(synth, 9, 76, 37, 44, 108, 76, 76, 10);
    const CMetronomeSettings before = CMetronomeSettings::Of(config);
    CMetronomeDlg dialog(config, &view);
    dialog.show();
    Edit(dialog, CMetronomeDlg::IDC_DOWN_LOUDNESS)->setText("20");
    dialog.PitchCombo(0)->setCurrentIndex(56);
    dialog.AuditionButton()->click();
    ASSERT_EQ(dialog.PlayingView(), &view) << "the view plays";
    EXPECT_EQ(dialog.AuditionButton()->text(), "Stop Audition");
    EXPECT_EQ(config->m_nDownBeatLoudness, 20) << "on trial";
    EXPECT_EQ(config->m_nDownBeatPitch, 56);
    EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/metronome_setup.png"))));
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible()) << "the first Cancel ends the audition only";
    EXPECT_EQ(dialog.AuditionButton()->text(), "Audition");
    EXPECT_EQ(dialog.PlayingView(), nullptr);
    EXPECT_FALSE(CQLView::IsSongPlaying());
    EXPECT_TRUE(CMetronomeSettings::Of(config) == before);

    // The playback's end, told to the dialog.
    dialog.AuditionButton()->click();
    ASSERT_EQ(dialog.PlayingView(), &view);
    ::SendMessage(static_cast<HWND>(dialog.MessageWindow()), WM_TEST_PLAYBACK_ENDED, 0, 0);
    EXPECT_EQ(dialog.AuditionButton()->text(), "Audition");
    EXPECT_EQ(dialog.PlayingView(), nullptr);
    view.StopPlayback(TRUE);
    // The close box during an audition ends it and closes at once.
    dialog.AuditionButton()->click();
    ASSERT_EQ(dialog.PlayingView(), &view);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(CQLView::IsSongPlaying());
    EXPECT_TRUE(CMetronomeSettings::Of(config) == before);
}

// The commands open one dialog at a time; a second command brings the open one forward.
TEST_F(MetronomeDlgTest, OneDialogIsOpenAtATime) {
    ASSERT_TRUE(static_cast<bool>(GetMidiSetupWindows().metronomeSetup));
    GetMidiSetupWindows().metronomeSetup(&view);
    CMetronomeDlg* pFirst = CMetronomeDlg::GetOpen();
    ASSERT_NE(pFirst, nullptr);
    GetMidiSetupWindows().metronomeSetup(nullptr);
    EXPECT_EQ(CMetronomeDlg::GetOpen(), pFirst);
    pFirst->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(CMetronomeDlg::GetOpen(), nullptr) << "deleted when it closes";
}

// The setup learns the trigger from the next key played, going on or off; the values are
// kept only on OK.
TEST(PitchToCommandSetup, TheNextKeyPlayedIsTheTriggerAndOkKeepsIt) {
    EnsureApplication();
    InstallMidiSetupWindows();
    CPitchToCommandState& state = GetPitchToCommand();
    SetPitchToCommandEnabled(TRUE);
    SetPitchToCommandTriggerKey(108);
    struct Case {
        const char* what;
        DWORD dwMessage;
        int nKey;
    } const cases[] = {
        {"a key down", 0x00643C90, 60},
        {"a key up", 0x00004080, 64},
        {"velocity 0", 0x00002B91, 43},
    };
    {
        CPitchToCommandSetupDlg dialog(TRUE, 108);
        dialog.show();
        auto* name =
            qobject_cast<QLabel*>(dialog.GetDlgItem(CPitchToCommandSetupDlg::IDC_TRIGGER_NAME));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text().toStdString(), GetPitchName(108, false));
        const std::vector<CMidiNoteOnOffIndicatorWnd*>& listeners = GetMidiInListeners().Listeners();
        EXPECT_NE(std::find(listeners.begin(), listeners.end(), &dialog), listeners.end());
        for (const Case& c : cases) {
            ::SendMessage(static_cast<HWND>(dialog.GetIndicatorWindow()), WM_MIDI_INPUT_NOTE, 0,
                          static_cast<LPARAM>(c.dwMessage));
            EXPECT_EQ(dialog.m_nTriggerKey, c.nKey) << c.what;
            EXPECT_EQ(name->text().toStdString(), GetPitchName(c.nKey, false)) << c.what;
        }
        EXPECT_EQ(state.nTriggerPitch.load(), 108) << "not before OK";
        EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/pitch_to_command.png"))));
        dialog.reject();
    }
    EXPECT_TRUE(GetMidiInListeners().Listeners().empty());
    // Through the command: a key played and the feature switched off, then OK.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CPitchToCommandSetupDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        ::SendMessage(static_cast<HWND>(dialog->GetIndicatorWindow()), WM_MIDI_INPUT_NOTE, 0,
                      0x00504890);
        qobject_cast<QAbstractButton*>(dialog->GetDlgItem(CPitchToCommandSetupDlg::IDC_ENABLE))
            ->setChecked(false);
        dialog->accept();
    });
    ASSERT_TRUE(static_cast<bool>(GetMidiSetupWindows().pitchToCommandSetup));
    GetMidiSetupWindows().pitchToCommandSetup();
    EXPECT_EQ(state.nTriggerPitch.load(), 72);
    EXPECT_EQ(state.bEnabled.load(), 0);
    EXPECT_EQ(GetShellSettings().GetProfileInt("Practice", "PitchToCommandTriggerKey", 0), 72);
    EXPECT_EQ(GetShellSettings().GetProfileInt("Practice", "EnablePitchToCommand", 1), 0);
    SetPitchToCommandEnabled(TRUE);
    SetPitchToCommandTriggerKey(108);
    GetShellSettings().WriteProfileInt("Practice", "EnablePitchToCommand", 1);
    GetShellSettings().WriteProfileInt("Practice", "PitchToCommandTriggerKey", 108);
}

// The page-turn dialog: the spin walks its ten note values, a typed number is taken as it
// is, the default is saved and restored; the view's command keeps a changed value as one
// undoable command.
using PageTurnTest = ViewRecordingTest;

TEST_F(PageTurnTest, TheSpinWalksTheNoteValuesAndTheCommandKeepsAChangeUndoably) {
    std::vector<std::string> warnings;
    CDialog::s_warningHook = [&warnings](const std::string& text) {
        warnings.push_back(text);
        return IDOK;
    };
    {
        CPageTurnDlg dialog(700);
        dialog.show();
        auto* ticks = qobject_cast<QLineEdit*>(dialog.GetDlgItem(CPageTurnDlg::IDC_TICKS));
        ASSERT_NE(ticks, nullptr);
        EXPECT_EQ(ticks->text(), "700");
        EXPECT_EQ(dialog.Spin()->value(), 4) << "a value off the steps starts at 480's place";
        const QImage before = dialog.NoteValue()->grab().toImage();
        dialog.Spin()->stepBy(1);
        EXPECT_EQ(dialog.m_nTicks, 720);
        EXPECT_EQ(ticks->text(), "720");
        dialog.Spin()->stepBy(4);
        EXPECT_EQ(dialog.m_nTicks, 2880);
        EXPECT_NE(dialog.NoteValue()->grab().toImage(), before) << "the note value is redrawn";
        EXPECT_TRUE(dialog.grab().save((QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/page_turn.png"))));
        ticks->setText("1000");
        emit ticks->textEdited("1000");
        EXPECT_EQ(dialog.m_nTicks, 1000);
        qobject_cast<QPushButton*>(dialog.GetDlgItem(CPageTurnDlg::IDC_SAVE_AS_DEFAULT))->click();
        EXPECT_EQ(GetShellSettings().GetDefaultPageTurnAnticipation(480), 1000);
        dialog.Spin()->setValue(0);
        qobject_cast<QPushButton*>(dialog.GetDlgItem(CPageTurnDlg::IDC_RESTORE_DEFAULT))->click();
        EXPECT_EQ(dialog.m_nTicks, 1000);
        EXPECT_EQ(ticks->text(), "1000");
        ticks->setText("-5");
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(warnings, std::vector<std::string>{"Please enter an integer between 0 and 99999."});
        dialog.reject();
        GetShellSettings().SetDefaultPageTurnAnticipation(0);
    }
    CDialog::s_warningHook = nullptr;
    // The view's command: 960 chosen, one step that undo takes back exactly.
    InstallPracticeSetup();
    ASSERT_TRUE(static_cast<bool>(CQLView::s_pageTurnSetup));
    view.GetScore()->WaitForRepaginationPause();
    const Bytes before = Current();
    const int nBefore = song->GetPageTurnAnticipation();
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<CPageTurnDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no dialog";
            return;
        }
        dialog->Spin()->setValue(6);
        dialog->accept();
    });
    view.OnPageTurnSetup();
    EXPECT_EQ(song->GetPageTurnAnticipation(), 960);
    ASSERT_NE(undo.GetNewestTransaction(), nullptr);
    char label[64] = {};
    undo.GetNewestTransaction()->GetDescription(label, sizeof label);
    EXPECT_STREQ(label, "Page Turn Anticipation");
    view.GetScore()->PauseRepagination();
    ASSERT_TRUE(undo.Undo());
    view.GetScore()->PauseRepagination();
    EXPECT_EQ(song->GetPageTurnAnticipation(), nBefore);
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
