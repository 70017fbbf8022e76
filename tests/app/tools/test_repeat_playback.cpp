// Repeats and endings added with the barline tool on a transcribed song of the corpus are
// followed by playback: the notes the built-in synthesizer renders offline come in the
// repeat's order; every click undoes to the song's exact bytes.
#include "SmfBuild.h"
#include "PlaybackToolSupport.h"

#include "app/tools/BarlineTool.h"
#include "app/tools/StructureDialogs.h"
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
#include "engine/song/measures/Cndrmeas.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/midi/MidiClock.h"
#include "platform/midi/SoftSynth.h"
#include "platform/ui/UiTypes.h"
#include "tests/common/BuildFolders.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

// The waltz of the corpus, read and transcribed as a MIDI document does.
Bytes TranscribedWaltz() {
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/transcribe/abc/waltz-in-f.mid",
                     std::ios::binary);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::unique_ptr<CSong> song = smf::NewSong();
    CMemFile file(bytes.data(), bytes.size());
    int nKaraoke = 0;
    EXPECT_EQ(1, ImportMidiFile(&file, true, song.get(), nullptr, &nKaraoke, nullptr));
    CTranscriptionOptions options;
    EXPECT_EQ(1,
              TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false));
    song->SyncStaffArrangements(nullptr);
    return SongBytes(*song);
}

class RepeatPlaybackTest : public PlaybackToolFixture {
public:
    RepeatPlaybackTest() : PlaybackToolFixture(TranscribedWaltz()) {}
    ~RepeatPlaybackTest() override { CEndingRequest::s_hook = nullptr; }

    CBarlineTool& Tool() {
        return *static_cast<CBarlineTool*>(Mgr().GetTool(ToolKind::Barline));
    }
    void Send(UINT n) { Tool().OnCmdMsg(n, CmdCode::Command, nullptr); }
    void ClickMeasure(int nMeasure) {
        const QPoint at = StructurePointAt(view.get(), StaffTrack(), nMeasure, 240, 4);
        ASSERT_NE(QPoint(-1, -1), at) << nMeasure;
        StructureClick(view.get(), at);
    }
};

TEST_F(RepeatPlaybackTest, AStartAndEndRepeatWithASecondEndingPlayInTheRepeatsOrder) {
    if (FindGeneralMidiSoundFont().empty())
        GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
    ASSERT_NE(nullptr, StaffTrack());
    ASSERT_GE(conductor->GetMeasureCount(), 8);
    ASSERT_TRUE(tools->GetPaletteMgr().SwitchToPalette(1603, 0, 0));
    ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));

    // A start repeat at measure 1, an end repeat at measure 3, which is the first ending;
    // measure 4 is the second.
    std::vector<Bytes> steps{Current()};
    Send(35320);
    ClickMeasure(1);
    steps.push_back(Current());
    Send(35320);
    Send(35324);
    ClickMeasure(3);
    steps.push_back(Current());
    Send(35324);
    int nEnding = 1;
    CEndingRequest::s_hook = [&](CEndingRequest& r) {
        r.m_nNumbers = nEnding;
        return IDOK;
    };
    Send(42842);
    ClickMeasure(3);
    steps.push_back(Current());
    nEnding = 2;
    ClickMeasure(4);
    steps.push_back(Current());
    EXPECT_TRUE(conductor->GetConductorMeasure(1)->IsStartRepeat());
    EXPECT_TRUE(conductor->GetConductorMeasure(3)->IsEndRepeat());
    EXPECT_EQ(1, conductor->GetConductorMeasure(3)->GetEndingNumbers());
    EXPECT_EQ(2, conductor->GetConductorMeasure(4)->GetEndingNumbers());
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_FALSE(SameBytes(steps[i - 1], steps[i])) << "step " << i;

    // Played to the end of measure 5: 0 1 2 3, back to 1 2, the second ending, 5.
    const std::vector<int> order{0, 1, 2, 3, 1, 2, 4, 5};
    const std::vector<std::pair<int, int>> expected = ExpectedNotes(order);
    ASSERT_GT(expected.size(), ExpectedNotes({0, 1, 2, 3, 4, 5}).size());
    const int nEndTick = conductor->GetAbsoluteTicks(CLocation(6, 0));
    StartSoftSynthCapture();
    view->StartPlayback(0, nEndTick, FALSE, FALSE, nullptr, nullptr);
    ASSERT_TRUE(controller->IsPlaying());
    FillUntilTimer();
    for (int n = 0; controller->IsPlaying() && n < 120000; ++n)
        Step();
    EXPECT_FALSE(controller->IsPlaying());
    FinishSoftSynthCapture(clock.NowMs() + 100);
    std::vector<std::pair<std::uint64_t, int>> rendered;
    for (const SoftSynthAppliedMessage& m : TakeSoftSynthCaptureLog()) {
        const DWORD status = m.dwMsg & 0xF0;
        const int nPitch = static_cast<int>((m.dwMsg >> 8) & 0x7F);
        const int nVelocity = static_cast<int>((m.dwMsg >> 16) & 0x7F);
        if (status == 0x90 && nVelocity != 0)
            rendered.emplace_back(m.frame, nPitch);
    }
    std::sort(rendered.begin(), rendered.end());
    ASSERT_EQ(expected.size(), rendered.size());
    // Note by note in the playing order; notes that start within a few ticks of each other
    // (a chord played by hand) may come in either order, so such a run is compared as a
    // whole.
    for (size_t i = 0; i < expected.size();) {
        size_t j = i + 1;
        while (j < expected.size() && expected[j].first - expected[j - 1].first < 24)
            ++j;
        std::vector<int> want, got;
        for (size_t k = i; k < j; ++k) {
            want.push_back(expected[k].second);
            got.push_back(rendered[k].second);
        }
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(want, got) << "notes " << i << " to " << j - 1 << " at offset "
                             << expected[i].first;
        i = j;
    }

    // Every click undoes to the bytes before it.
    CUndoManager* pUndo = song->GetUndoManager();
    for (size_t i = steps.size() - 1; i > 0; --i) {
        ASSERT_TRUE(pUndo->Undo()) << i;
        EXPECT_TRUE(SameBytes(steps[i - 1], Current())) << "undo of step " << i;
    }
}

} // namespace
} // namespace QV::test
