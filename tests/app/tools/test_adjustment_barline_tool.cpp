// The adjustment-barline tool: markers tapped with Ins while a freely played take plays
// re-bar the song there, in one undo step each for the take and the re-barring; the
// snapping rule, the click on played notes, nudging and deleting.
#include "PlaybackToolSupport.h"
#include "StructureTestSupport.h"

#include "app/tools/AdjustmentBarlineTool.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// The performer's measures are 2400 ticks long, not the song's 1920: a note every 600
// ticks, and the first note of each played measure after the first is pitch 72 + k.
constexpr int kPlayedBeat = 600;
constexpr int kPlayedMeasure = 4 * kPlayedBeat;

Bytes FreeTempoTake() {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, false);
    CConductor* pConductor = song.GetConductor();
    pConductor->AppendMeasures(nullptr, 9, nullptr);
    CTrack* pTrack = song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    pTrack->GetMeasure(8, nullptr, true);
    for (int i = 0; i < 24; ++i) {
        const int k = i / 4;
        const int nPitch = i % 4 == 0 && k >= 1 && k <= 4 ? 72 + k : 60 + i % 4;
        pTrack->AddNote(nullptr, i * kPlayedBeat, nPitch, 90, kPlayedBeat - 60, 64);
    }
    song.SyncStaffArrangements(nullptr);
    CTranscriptionOptions options;
    EXPECT_EQ(1, TranscribeSong(&options, nullptr, true, false, song.GetTrackList(), -1, 0, false));
    song.SyncStaffArrangements(nullptr);
    return SongBytes(song);
}

class AdjustmentTapTest : public PlaybackToolFixture {
public:
    AdjustmentTapTest() : PlaybackToolFixture(FreeTempoTake()) {}

    CAdjustmentBarlineTool& Tool() {
        return *static_cast<CAdjustmentBarlineTool*>(Mgr().GetTool(ToolKind::AdjustmentBarline));
    }
    void Send(UINT n) { Tool().OnCmdMsg(n, CmdCode::Command, nullptr); }
    // The note-on tick of the first note of the pitch.
    int TickOfPitch(int nPitch) const {
        for (CEvent* e = StaffTrack()->GetNextEvent(nullptr); e != nullptr;
             e = StaffTrack()->GetNextEvent(e)) {
            const auto* pOn = dynamic_cast<const CEventNoteOn*>(e);
            if (pOn != nullptr && pOn->GetVelocity() != 0 && pOn->GetPitch() == nPitch)
                return pOn->GetTime();
        }
        return -1;
    }
    // The ticks of every adjustment barline of the conductor, in order.
    std::vector<int> MarkerTicks() const {
        std::vector<int> ticks;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            for (const CEngraveAdjustmentBarline* p =
                     conductor->GetConductorMeasure(m)->GetFirstAdjustmentBarline();
                 p != nullptr; p = p->GetNext())
                ticks.push_back(conductor->GetAbsoluteTicks(CLocation(m, p->GetTime())));
        }
        return ticks;
    }
};

TEST_F(AdjustmentTapTest, FourTapsDuringPlaybackReBarTheSongThere) {
    ASSERT_NE(nullptr, StaffTrack());
    ASSERT_TRUE(tools->GetPaletteMgr().SwitchToPalette(1795, 0, 0));
    ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    const int nSteps = song->GetUndoManager()->GetTransactionCount();

    // Ins before recording adds nothing.
    EXPECT_TRUE(Tool().OnKeyDown(view.get(), VK_INSERT, 1, FALSE, FALSE));
    EXPECT_TRUE(MarkerTicks().empty());

    Send(ID_ADJUST_RECORD);
    ASSERT_TRUE(controller->IsPlaying());
    ASSERT_TRUE(Tool().IsRecording());
    FillUntilTimer();
    std::vector<int> taps;
    for (int k = 1; k <= 4; ++k) {
        const int nTarget = k * kPlayedMeasure;
        for (int n = 0; controller->IsPlaying() && n < 60000 &&
                        controller->GetPlaybackContext()->GetCurrentTick() < nTarget;
             ++n)
            Step();
        ASSERT_TRUE(controller->IsPlaying()) << k;
        taps.push_back(controller->GetPlaybackContext()->GetCurrentTick());
        EXPECT_TRUE(Tool().OnKeyDown(view.get(), VK_INSERT, 1, FALSE, FALSE));
    }
    // The taps are where the played measures begin, within the clock's step.
    for (int k = 1; k <= 4; ++k)
        EXPECT_LE(std::abs(taps[k - 1] - k * kPlayedMeasure), 2) << k;
    EXPECT_EQ(taps, MarkerTicks());
    // "r" again stops playback and closes the take: one undo step.
    Send(ID_ADJUST_RECORD);
    QApplication::processEvents();
    EXPECT_FALSE(controller->IsPlaying());
    EXPECT_FALSE(Tool().IsRecording());
    EXPECT_EQ(nSteps + 1, song->GetUndoManager()->GetTransactionCount());
    const Bytes tapped = Current();
    EXPECT_FALSE(SameBytes(before, tapped));

    Send(ID_ADJUST_DO);
    const Bytes rebarred = Current();
    EXPECT_FALSE(SameBytes(tapped, rebarred));
    // Each tap now begins a measure: the note played there. Before the first tap the
    // song's barline at 1920 stays, so the part of the old measure 1 before the tap is a
    // measure of its own and the k-th tap begins measure k + 1.
    for (int k = 1; k <= 4; ++k) {
        const int nStart = conductor->GetAbsoluteTicks(CLocation(k + 1, 0));
        EXPECT_LE(std::abs(TickOfPitch(72 + k) - nStart), 1)
            << "measure " << k << " starts at " << nStart;
        EXPECT_EQ(1920, conductor->GetMeasureLength(k).GetTicks()) << k;
    }

    CUndoManager* pUndo = song->GetUndoManager();
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(tapped, Current()));
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(tapped, Current()));
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(rebarred, Current()));
}

TEST_F(AdjustmentTapTest, StoppingPlaybackFromTheTransportEndsTheTake) {
    ASSERT_TRUE(tools->GetPaletteMgr().SwitchToPalette(1795, 0, 0));
    Send(ID_ADJUST_RECORD);
    ASSERT_TRUE(Tool().IsRecording());
    FillUntilTimer();
    for (int n = 0; n < 400; ++n)
        Step();
    EXPECT_TRUE(Tool().OnKeyDown(view.get(), VK_INSERT, 1, FALSE, FALSE));
    view->StopPlayback(FALSE);
    for (int n = 0; n < 20 && Tool().IsRecording(); ++n)
        Step();
    EXPECT_FALSE(Tool().IsRecording());
    EXPECT_EQ(1u, MarkerTicks().size());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(MarkerTicks().empty());
}

TEST(AdjustmentBarlineRules, TheSnapMovesJustPastABarlineToTheMeasureBefore) {
    CAdjustmentBarlineTool tool(nullptr);
    struct Case {
        int nMeasure, nTicks;
        int nWantMeasure;
        bool bEnd;
    } cases[] = {{5, 10, 4, true}, {5, 15, 4, true}, {5, 16, 5, false},
                 {0, 10, 0, false}, {3, 0, 2, true}, {2, 960, 2, false}};
    for (const Case& c : cases) {
        const CLocation at = tool.Snap(CLocation(c.nMeasure, TIMEVALUE(c.nTicks)));
        EXPECT_EQ(c.nWantMeasure, at.m_nMeasure) << c.nMeasure << ":" << c.nTicks;
        EXPECT_EQ(c.bEnd, at.m_offset.IsMeasureEndSentinel()) << c.nMeasure << ":" << c.nTicks;
        if (!c.bEnd) {
            EXPECT_EQ(c.nTicks, at.m_offset.GetTicks());
        }
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class AdjustmentClickTest : public ToolFixture {
public:
    AdjustmentClickTest() : ToolFixture(2, 1100, 700) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
        song->SetShowAdjustmentBarlines(TRUE);
        view->Relayout(-1, 0, TRUE);
        view->GetScore()->WaitForRepaginationPause();
    }
    CAdjustmentBarlineTool& Tool() {
        return *static_cast<CAdjustmentBarlineTool*>(Mgr().GetTool(ToolKind::AdjustmentBarline));
    }
    std::vector<std::string> Markers() const {
        std::vector<std::string> markers;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            for (const CEngraveAdjustmentBarline* p =
                     conductor->GetConductorMeasure(m)->GetFirstAdjustmentBarline();
                 p != nullptr; p = p->GetNext())
                markers.push_back(std::to_string(m) + ":" +
                                  (p->GetTime().IsMeasureEndSentinel()
                                       ? std::string("end")
                                       : std::to_string(p->GetTime().GetTicks())));
        }
        return markers;
    }
};

TEST_F(AdjustmentClickTest, AClickOnPlayedNotesSnapsAndNudgesStepFifteenTicks) {
    ASSERT_TRUE(Palette().SwitchToPalette(1795, 0, 0));
    ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    // The G at the start of measure 1: its attack is the measure's start, so the marker
    // goes to the end of measure 0.
    StructureClick(view.get(), StructurePointAt(view.get(), track, 1, 0, 6));
    EXPECT_EQ((std::vector<std::string>{"0:end"}), Markers());
    const Bytes clicked = Current();
    // The new marker is selected.
    {
        const std::vector<CNotation*> selected =
            view->GetScore()->GetSelection()->GetSelectedObjects();
        ASSERT_EQ(1u, selected.size());
        EXPECT_TRUE(selected.front()->IsKindOf(RUNTIME_CLASS(CAdjustmentBarline)));
    }
    view->GetScore()->WaitForRepaginationPause();
    CVerticalMeasure* pFirst = view->GetScore()->FindVerticalMeasure(0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_EQ(1u, pFirst->GetAdjustmentBarlines().size());
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(pFirst->GetAdjustmentBarlines().front(), FALSE);
    // Ctrl+Right: 15 ticks later, in measure 1.
    EXPECT_TRUE(Tool().OnKeyDown(view.get(), VK_RIGHT, 1, FALSE, TRUE));
    EXPECT_EQ((std::vector<std::string>{"1:15"}), Markers());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(clicked, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // The view shows the song as it is again, as the document has it after an undo.
    view->GetScore()->ClearSelection(FALSE);
    view->Relayout(-1, 0, TRUE);
    view->GetScore()->WaitForRepaginationPause();

    // Nudging left from tick 10 of the song ends at tick 0.
    song->BeginTransaction("Marker", 0);
    view->GetScore()->FindVerticalMeasure(0)->GetAdjustmentBarline(CLocation(0, TIMEVALUE(10)));
    song->EndTransaction(-1, TRUE);
    view->GetScore()->WaitForRepaginationPause();
    CVerticalMeasure* pColumn = view->GetScore()->FindVerticalMeasure(0);
    ASSERT_NE(nullptr, pColumn);
    ASSERT_NE(nullptr, pColumn->FindAdjustmentBarlineAt(TIMEVALUE(10)));
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(pColumn->FindAdjustmentBarlineAt(TIMEVALUE(10)), FALSE);
    EXPECT_TRUE(Tool().OnKeyDown(view.get(), VK_LEFT, 1, FALSE, TRUE));
    EXPECT_EQ((std::vector<std::string>{"0:0"}), Markers());
}

// After a marker was added, clicks in select mode select as usual: on the marker, on a
// note, and on empty paper, with no engine error.
TEST_F(AdjustmentClickTest, ClicksInSelectModeAfterAMarkerWasAddedSelect) {
    ASSERT_TRUE(Palette().SwitchToPalette(1795, 0, 0));
    StructureClick(view.get(), StructurePointAt(view.get(), track, 1, 0, 6));
    ASSERT_EQ((std::vector<std::string>{"0:end"}), Markers());
    view->GetScore()->WaitForRepaginationPause();
    frame->GetMouseModeMgr().OnSelectMode();
    ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    for (const QPoint& at : {StructurePointAt(view.get(), track, 1, 960, 4),
                             StructurePointAt(view.get(), track, 2, 480, 2), QPoint(5, 5)}) {
        SCOPED_TRACE(at.x());
        ClearLastError();
        StructureClick(view.get(), at);
        std::string error;
        const int nError = GetLastError(&error);
        EXPECT_TRUE(nError == 0 || nError == kLastErrorCleared) << error;
    }
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
