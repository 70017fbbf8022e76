/*
 * Shows the score page with its graph overlay and the notes of a running take, and switches the
 * region for recording between one staff and two. DrawPage asks GetGraphOverlay what to lay over
 * the staves, hands that to the page, and then adds the take's notes on the current page.
 * ToggleRecordHands reads the region, with IsTwoHandRegion choosing its branch, and changes tracks
 * inside an undoable command. Gaining the focus enters the view in the MIDI note listeners, and
 * its destruction takes it out again. InstallScoreView fills the hooks through which the rest of
 * the program creates this view and asks whether a score view is printing.
 */
#include "app/view/TunewrightView.h"

#include "app/shell/frames/ChildFrm.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/MidiNoteIndicator.h"
#include "app/view/RangeSelection.h"
#include "app/view/ViewToolHooks.h"
#include "platform/gdi/DC.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "Undo/src/Undo.h"

#include <algorithm>
#include <vector>

using namespace QV;

namespace {

// Walks the event stream from its start and stops at the first note-on, so a track holding other
// events but no notes counts as empty. The track must not be null.
bool HasNoteEvents(const CTrack* pTrack) {
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext())
        if (p->IsNoteOn())
            return true;
    return false;
}

// The arrangement's last staff, hidden or not; null without staves.
CStaffDescription* LastStaff(CStaffArrangement* pArrangement) {
    // The arrangement is walked to its end and the last staff seen is kept, so without staves the
    // initial null comes back.
    CStaffDescription* pLast = nullptr;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos))
        pLast = p;
    return pLast;
}

} // namespace

void CTunewrightView::focusInEvent(QFocusEvent* pEvent) {
    // Registers on each gain of focus, before the base class handles the event.
    CMidiNoteOnOffIndicatorWnd::Register();
    CQLView::focusInEvent(pEvent);
}

void CTunewrightView::OnDraw(CDC* pDC) {
    CQLView::OnDraw(pDC);
    // Runs after the base class has drawn, since the fresh picture has already covered the hover
    // feedback. Printing leaves the window's picture alone, so the hover state is kept then. The
    // hook is optional and is tested before the call.
    if (!pDC->IsPrinting() && IsFrameInAddMode() && ViewToolHooks().forgetToolHover)
        ViewToolHooks().forgetToolHover(this);
}

void CTunewrightView::OnDestroy() {
    LeaveNoteIndicators();
    CQLView::OnDestroy();
}

// A view that never had the focus may not be in the list, so membership is tested before
// unregistering. The comparison converts this to the listener base class, whose address inside the
// view can differ from the view's own.
void CTunewrightView::LeaveNoteIndicators() {
    const std::vector<CMidiNoteOnOffIndicatorWnd*>& listeners = GetMidiInListeners().Listeners();
    if (std::find(listeners.begin(), listeners.end(), this) != listeners.end())
        CMidiNoteOnOffIndicatorWnd::Unregister();
}

// Tests the region against the one neighbour of its first track. With staves A, B, C, a region
// from A to B qualifies; A alone or A to C does not, because B is not its last track. Null is
// tested separately, so a first staff without a neighbour gives FALSE.
BOOL CTunewrightView::IsTwoHandRegion() const {
    const CRangeSelection& region = GetRangeSelection();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (!region.IsComplete() || pArrangement == nullptr || region.GetFirstTrack() == nullptr)
        return FALSE;
    CTrack* pNext = pArrangement->GetAdjacentTrack(region.GetFirstTrack(), true, true, false);
    return pNext != nullptr && pNext == region.GetLastTrack() ? TRUE : FALSE;
}

// There are three cases: no complete region, a region that is not two neighbouring staves, and a
// two-hand region. Tracks are created or deleted between BeginCommand and its end, while cases
// that need no track change just move the region and open no command. If a command cannot begin,
// the method returns with the region as it was.
void CTunewrightView::ToggleRecordHands() {
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pSong == nullptr || pArrangement == nullptr || !m_pScore)
        return;
    CRangeSelection& region = GetRangeSelection();
    // The region from the staff before the last staff to the last staff.
    auto selectLastTwo = [&] {
        // The staves are looked up when the lambda is called, so a call after the command finds
        // the newly created ones. With a single staff, both ends of the region are that staff.
        CStaffDescription* pLast = LastStaff(pArrangement);
        if (pLast == nullptr)
            return;
        CStaffDescription* pBefore = pArrangement->GetPreviousStaff(pLast, false);
        region.SelectStaves(pBefore != nullptr ? pBefore->GetTrack() : pLast->GetTrack(),
                            pLast->GetTrack());
    };
    if (!region.IsComplete()) {
        CStaffDescription* pLastVisible = pArrangement->GetLastVisibleStaff();
        CTrack* pLastTrack = pLastVisible != nullptr ? pLastVisible->GetTrack() : nullptr;
        // The conductor's staff is not one to record into, so it counts as no last track and two
        // new staves are made.
        if (pLastTrack != nullptr && pLastTrack->IsConductor())
            pLastTrack = nullptr;
        // Two new staves, or one when the last staff is empty.
        int nNeeded = 2;
        // Worked cases: if the last staff has notes, nNeeded stays 2. If it is empty and the staff
        // above has notes, or there is none above, one new staff joins it. If both are empty, they
        // are selected without any command.
        if (pLastTrack != nullptr && !HasNoteEvents(pLastTrack)) {
            CStaffDescription* pBefore = pArrangement->GetPreviousStaff(pLastVisible, true);
            // Staves without a track or with the conductor's are stepped over, so the test for
            // notes below gets a real track or is skipped on null.
            while (pBefore != nullptr &&
                   (pBefore->GetTrack() == nullptr || pBefore->GetTrack()->IsConductor()))
                pBefore = pArrangement->GetPreviousStaff(pBefore, true);
            if (pBefore != nullptr && !HasNoteEvents(pBefore->GetTrack())) {
                // Two empty staves at the bottom already.
                selectLastTwo();
                InvalidateScore(TRUE);
                return;
            }
            nNeeded = 1;
        }
        if (!BeginCommand("Select Two Hands", 0, TRUE, TRUE))
            return;
        m_pScore->WaitForRepaginationPause();
        CUndoManager* pUndo = pSong->GetRecordingManager();
        CRecordPlayback* pController = GetPlaybackController();
        // Without a playback controller the device configuration stays null, and the new tracks
        // are assigned with that null.
        CMidiDeviceConfig* pConfig =
            pController != nullptr ? pController->GetDeviceConfiguration() : nullptr;
        for (int i = 0; i < nNeeded; ++i) {
            CTrack* pTrack = pSong->GetConductor()->CreateTrack(pUndo, true, true, nullptr, false);
            // The open command has to be closed before leaving, and the region is left unset.
            if (pTrack == nullptr) {
                EndCommand(TRUE);
                InvalidateScore(TRUE);
                return;
            }
            pTrack->AssignDevice(pConfig, false);
            // The new staves take over the key signatures of the last visible staff, so that they
            // read in the same keys. Without such a staff they keep what CreateTrack gave them.
            if (pLastTrack != nullptr)
                pTrack->CopyKeySignaturesFrom(pUndo, pLastTrack);
        }
        EndCommandAndReengrave(-1, TRUE, TRUE);
        selectLastTwo();
    } else if (!IsTwoHandRegion()) {
        CTrack* pFirst = region.GetFirstTrack();
        // An existing neighbour needs no command, because just the end of the region moves. This
        // also narrows a wider region: staves 1 to 3 become 1 to 2.
        if (CTrack* pNext = pArrangement->GetAdjacentTrack(pFirst, true, true, false)) {
            region.SetLastTrack(pNext);
        } else if (pFirst != nullptr && BeginCommand("Select Two Hands", 0, TRUE, TRUE)) {
            m_pScore->WaitForRepaginationPause();
            CUndoManager* pUndo = pSong->GetRecordingManager();
            CTrack* pTrack = pSong->GetConductor()->CreateTrack(pUndo, true, true, pFirst, false);
            if (pTrack == nullptr) {
                EndCommand(TRUE);
                InvalidateScore(TRUE);
                return;
            }
            // The second hand is to sound like the first, so the playback settings come from the
            // region's first track.
            pTrack->CopyPlaybackSettingsFrom(pUndo, pFirst, false);
            // The written key of the new track's measure 0 is applied to its whole length. If that
            // measure is missing, a default KEYSIG is used.
            const CTrackMeasure* pMeasure = pTrack->GetMeasure(0, nullptr, false);
            const KEYSIG key = pMeasure != nullptr ? pMeasure->GetWrittenKey() : KEYSIG();
            pTrack->SetKeySignatureInAllMeasures(pUndo, key.m_nAccidentals, key.m_nKind, false,
                                                 false);
            // The region grows after the command closed: its undo gives back the one staff.
            EndCommandAndReengrave(-1, TRUE, TRUE);
            region.SetLastTrack(pTrack);
        }
    } else {
        CTrack* pFirst = region.GetFirstTrack();
        CTrack* pSecond = region.GetLastTrack();
        // A second hand that has notes is kept in the song and merely leaves the region. Deletion
        // is for an empty one, and pSecond must not be used after it.
        if (!HasNoteEvents(pSecond)) {
            if (!BeginCommand("Select Single Hand", 0, TRUE, TRUE))
                return;
            m_pScore->WaitForRepaginationPause();
            CUndoManager* pUndo = pSong->GetRecordingManager();
            pSong->GetTrackList()->DeleteTrack(pUndo, pSecond);
            pSong->SyncStaffArrangements(pUndo);
            // The deleted staff's notation goes with the pages.
            DropPagesForNewStaves();
            // The region keeps both hands in the command's undo state.
            EndCommandAndReengrave(-1, TRUE, TRUE);
        }
        // Both paths end here, with the region on the first hand alone, whether or not the second
        // track was deleted.
        region.SetLastTrack(pFirst);
    }
    InvalidateScore(TRUE);
}

void CTunewrightView::GetGraphOverlay(const CRuntimeClass*& pClass, int& nKey,
                                      int& nPitch) const {
    // The outputs are cleared first, so that callers get defined values on every path.
    pClass = nullptr;
    nKey = 0;
    nPitch = 0;
    CViewToolHooks& tools = ViewToolHooks();
    // The hook may have written to its outputs before reporting that no graph is shown, so class
    // and key are reset here. A missing hook is treated as the graph being off. The const_cast is
    // there because the hook takes a non-const view.
    if (!tools.shownGraph ||
        !tools.shownGraph(const_cast<CTunewrightView*>(this), pClass, nKey) || pClass == nullptr) {
        pClass = nullptr;
        nKey = 0;
        return;
    }
    // Key pressure is one note's: the first selected note head's; with none selected no
    // key's pressure shows.
    if (pClass == RUNTIME_CLASS(CEventPressure) && nKey == CEventPressure::kKeyPressure) {
        // Starts at -1, which stays when there is no score, no selection or no selected note head.
        // For other graph kinds the pitch remains 0.
        nPitch = -1;
        CSelectedNotationList* pSelection = m_pScore ? m_pScore->GetSelection() : nullptr;
        CSelectedNotationList::Position pos;
        if (pSelection != nullptr) {
            // The search is limited to note heads, which is what permits the static_cast below.
            if (CNotation* p = pSelection->GetFirstNotationOfClass(pos, RUNTIME_CLASS(CNoteHead)))
                nPitch = static_cast<CNoteHead*>(p)->GetPitch();
        }
    }
}

void CTunewrightView::DrawPage(CPage* pPage, CDurevaDC* pDC, const RECT* pClip, int) {
    // In the graph mode every staff shows the graph of the frame's kind in a band of its
    // own; otherwise the overlay parameters are all zero.
    const CRuntimeClass* pClass = nullptr;
    int nKey = 0;
    int nPitch = 0;
    GetGraphOverlay(pClass, nKey, nPitch);
    // The third argument says whether a clip rectangle was given, so a null pClip draws the whole
    // page.
    pPage->DrawObjectAndDescendents(pDC, pClip, pClip != nullptr, pClass, nKey, nPitch,
                                    kSentinelOrigin.x, kSentinelOrigin.y);
    // While a take records, its notes stand over the page in red.
    if (IsRecording() && pPage == GetCurrentPage())
        DrawRecordedNotes(pDC);
}

int CTunewrightView::GetSelectionMeasure() const {
    if (!m_pScore)
        return -1;
    // The first selected object decides the measure; without a score or a selection the result is
    // -1.
    CNotation* pFirst = m_pScore->GetFirstSelected();
    return pFirst != nullptr ? pFirst->GetMeasureNumber() : -1;
}

void CTunewrightView::Relayout(int nFromMeasure, int nFlag, BOOL bKeepPosition) {
    CQLView::Relayout(nFromMeasure, nFlag, bKeepPosition);
    // The base class moves the notation first, and the redraw request then covers the new layout.
    InvalidateScore(TRUE);
}

void InstallScoreView() {
    DocumentClasses().makeScoreView = [] { return new CTunewrightView; };
    CChildFrame::s_isViewPrinting = [](CView* pView) {
        // For a view of another kind, or a null pointer, the cast gives null and the answer is
        // FALSE.
        auto* pScoreView = dynamic_cast<CQLView*>(pView);
        return pScoreView != nullptr ? pScoreView->IsPrinting() : FALSE;
    };
}
