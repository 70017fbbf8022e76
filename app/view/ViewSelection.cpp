// The score view's selection: clicks and sweeps that select notation objects, the region
// dragged with Ctrl or Alt, and the dispatch of the left button between the staff margin
// buttons, the region, the current tool and the selection.
#include "app/view/QLView.h"

#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/services/ShellHelpers.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/midi/playback/Playback.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/CmdTarget.h"

#include <QCursor>
#include <QPoint>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace QV;

namespace {

// Hands the context back through DeleteDurevaDC, so the many early returns below release it
// without code of their own.
struct SelectionContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};
using SelectionContextPtr = std::unique_ptr<CDurevaDC, SelectionContextDeleter>;

} // namespace

// ---- Readers of the region

BOOL CQLView::GetSelectionRange(BOOL bPreferRegion, CTrack*& pFirst, CTrack*& pLast,
                                CLocation& start, CLocation& end) {
    // A finished region answers for itself. Otherwise the range is worked out from the selected
    // objects in a temporary CRangeSelection, so asking for the range leaves m_region as it was.
    // Without a score or a selection the temporary one stays unfilled, and its GetRange gives the
    // result.
    if (bPreferRegion && m_region.IsComplete())
        return m_region.GetRange(pFirst, pLast, start, end);
    CRangeSelection covering(this);
    if (m_pScore != nullptr && m_pScore->GetSelection() != nullptr) {
        m_pScore->WaitForRepaginationPause();
        CSelectionRegionList regions;
        regions.BuildFromSelection(*m_pScore->GetSelection(), FALSE, FALSE, FALSE, FALSE,
                                   GetSong()->GetConductor());
        covering.SetFromRegionList(regions);
    }
    return covering.GetRange(pFirst, pLast, start, end);
}

// Gives a zero-based range with both ends included: the measures of a complete region, else the
// song's view range, else 0 to 0 when there is no song.
void CQLView::GetMeasureRange(int& nFirst, int& nLast) const {
    if (m_region.IsComplete()) {
        nFirst = m_region.GetStart().m_nMeasure;
        nLast = m_region.GetEnd().m_nMeasure;
        // A region that ends at offset zero only touches the barline of its end measure, so that
        // measure is left out: from measure 2 to the start of measure 5 gives 2 to 4. The test
        // nLast > nFirst keeps a region that starts and ends in one measure from giving a last
        // measure before the first.
        if (m_region.GetEnd().m_offset.IsZero() && nLast > nFirst)
            --nLast;
        return;
    }
    CSong* pSong = GetSong();
    nFirst = pSong != nullptr ? pSong->GetViewRangeFirstMeasure() : 0;
    nLast = pSong != nullptr ? pSong->GetViewRangeLastMeasure() : 0;
    if (pSong != nullptr) {
        const int nSongLast = pSong->GetConductor()->GetMeasureCount() - 1;
        // A negative last measure, or one past the end, means up to the end of the song: with 10
        // measures both -1 and 12 become 9.
        if (nLast < 0 || nLast > nSongLast)
            nLast = nSongLast;
    }
}

// ---- Clicks and sweeps

void CQLView::SelectAt(CDurevaDC* pDC, BOOL bAdd, RECT rect, POINT point, BOOL bToggle,
                       BOOL bSingleClick, BOOL bNotify) {
    // The shared selection step of click, sweep and double click. The rect and the point are in
    // logical coordinates, so callers convert with DPtoLP first. With bSingleClick a present
    // selection is either replaced or, with bToggle, changed by the one object hit. A sweep passes
    // bSingleClick FALSE and bAdd TRUE and so goes straight to SelectNotations, adding to what is
    // there.
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || pDC == nullptr || m_pScore == nullptr)
        return;
    CSelectedNotationList* pSelection = m_pScore->GetSelection();
    if (pSelection == nullptr)
        return;
    m_pScore->WaitForRepaginationPause();
    // The classes of the current tool; without tools, note heads and rests.
    std::vector<const CRuntimeClass*> classes;
    // A hook that is installed decides alone: if it adds no class, the list stays empty and the
    // default of note heads and rests is not used.
    if (ViewToolHooks().selectableClasses)
        ViewToolHooks().selectableClasses(this, classes);
    else
        classes = {RUNTIME_CLASS(CNoteHead), RUNTIME_CLASS(CRest)};
    CNotationRuntimeClassList list;
    for (const CRuntimeClass* pClass : classes)
        list.Add(pClass);
    CViewToolHooks& hooks = ViewToolHooks();
    // Shared by both ways out that can change the selection, so that the repaint and the tool's
    // notice go together.
    const auto finish = [&] {
        // Repainted at the next paint: the caller's drawing context is on the surface.
        InvalidateScore(FALSE);
        // The filter and the hover feedback always; the notice plays notes only with bNotify.
        if (hooks.onSelectionMade)
            hooks.onSelectionMade(this, bNotify);
    };

    if (pSelection->GetSelectedCount() > 0 && bSingleClick) {
        if (!bToggle) {
            m_pScore->ClearSelection(FALSE);
        } else {
            // A toggle looks for an object of the same class as the first selected one, so a
            // Shift+click among selected note heads does not pick up some other object drawn at
            // that point. If nothing is hit, control falls through to SelectNotations below with
            // the old selection kept.
            CNotation* pFirst = m_pScore->GetFirstSelected();
            const CRuntimeClass* pClass = pFirst != nullptr ? pFirst->GetRuntimeClass() : nullptr;
            CNotation* pHit = pClass != nullptr ? pPage->FindNotationAtAbsPoint(
                                                      pDC, point.x, point.y, nullptr, pClass, FALSE)
                                                : nullptr;
            // Note heads and rests toggle together.
            if (pHit == nullptr && pClass == RUNTIME_CLASS(CNoteHead))
                pHit = pPage->FindNotationAtAbsPoint(pDC, point.x, point.y, nullptr,
                                                     RUNTIME_CLASS(CRest), FALSE);
            else if (pHit == nullptr && pClass == RUNTIME_CLASS(CRest))
                pHit = pPage->FindNotationAtAbsPoint(pDC, point.x, point.y, nullptr,
                                                     RUNTIME_CLASS(CNoteHead), FALSE);
            if (pHit != nullptr) {
                // The m_bSelectionClick pair records what the press did: both FALSE after a
                // deselection, FALSE and TRUE after a selection. A sweep that goes on from this
                // press passes the same pair to SelectNotations, and OnLeftRelease sets both back
                // to TRUE.
                if (pSelection->IsSelected(pHit)) {
                    pSelection->DeselectNotation(pHit);
                    m_bSelectionClick[0] = m_bSelectionClick[1] = FALSE;
                } else if (list.Contains(pHit->GetRuntimeClass())) {
                    m_pScore->SelectNotation(pHit, FALSE);
                    m_bSelectionClick[0] = FALSE;
                    m_bSelectionClick[1] = TRUE;
                } else {
                    // The object hit is of a class that the current tool does not select: the
                    // selection stays, and neither a repaint nor a notice follows.
                    return;
                }
                finish();
                return;
            }
        }
    } else if (!bAdd) {
        m_pScore->ClearSelection(FALSE);
    }
    CNotation* pFirstSelected = nullptr;
    // The pair goes in by address, so its state carries over from the press to the sweep steps
    // that follow it.
    pPage->SelectNotations(pDC, &m_bSelectionClick[0], &m_bSelectionClick[1], rect, point.x,
                           point.y, &list, TRUE, TRUE, &pFirstSelected, nullptr);
    finish();
}

// One step of a sweep, called for mouse moves while the button is down. It takes device
// coordinates; m_lastSweep is kept in these, while m_sweepAnchor is logical. The two must not be
// mixed, since they are compared with different points.
void CQLView::SweepSelect(int x, int y, BOOL bToggle, BOOL bNotify) {
    if (GetCurrentPage() == nullptr)
        return;
    // The notes are played only when the option asks for it and the sweep starts a selection.
    if (!(bNotify && m_bPlayNotesWhenSelected && m_pScore->GetSelectionCount() == 0))
        bNotify = FALSE;
    // The distance is measured from the last step that was carried out, not from the last mouse
    // event, so small moves add up until one axis passes its limit.
    if (std::abs(x - m_lastSweep.x) <= kSweepStepX && std::abs(y - m_lastSweep.y) <= kSweepStepY)
        return;
    m_lastSweep = POINT{x, y};
    GetUserMessages().SetDefaultStatusText();
    SelectionContextPtr dc(CreateDurevaDC());
    if (!dc)
        return;
    POINT logical{x, y};
    dc->GetDC()->DPtoLP(&logical);
    RECT rect;
    // The margin of one unit keeps the strip from having no width or height when the pointer moves
    // straight along one axis: from (100, 50) to (130, 50) the rect is 99 to 131 across and 49 to
    // 51 down.
    rect.left = std::min<int>(m_sweepAnchor.x, logical.x) - 1;
    rect.right = std::max<int>(m_sweepAnchor.x, logical.x) + 1;
    rect.top = std::min<int>(m_sweepAnchor.y, logical.y) - 1;
    rect.bottom = std::max<int>(m_sweepAnchor.y, logical.y) + 1;
    // Each step selects the strip swept since the last one, over the whole height from
    // the press.
    m_sweepAnchor.x = logical.x;
    // Adding, and not as a single click: the strips selected by earlier steps must stay.
    SelectAt(dc.get(), TRUE, rect, logical, bToggle, FALSE, bNotify);
}

// Tries the meanings of a press in turn: moving an object already selected, dragging a handle
// already shown, then selecting by click, after which the new selection may itself be moved or
// have a handle dragged. Shift skips the first two, because it asks for a change of the selection.
// The first one that starts ends the method.
void CQLView::SelectModePress(POINT point, BOOL bShift) {
    if (GetCurrentPage() == nullptr)
        return;
    const CViewToolHooks& hooks = ViewToolHooks();
    // Without the hook, handle drags are allowed.
    const bool bHandles =
        !hooks.allowsHandleDragAfterClick || hooks.allowsHandleDragAfterClick(this);
    POINT logical = point;
    {
        // One drawing context at a time: each step below makes its own.
        SelectionContextPtr dc(CreateDurevaDC());
        if (!dc)
            return;
        dc->GetDC()->DPtoLP(&logical);
        // A press on a selected object that the current tool moves starts moving it.
        if (!bShift && BeginObjectMove(dc.get(), logical.x, logical.y, nullptr))
            return;
    }
    // A press on a handle of a selected object drags that handle: the selection stays,
    // though the handle may lie outside the object's own outline.
    if (!bShift && bHandles && IsOverSelectedHandle(point)) {
        // BeginHandleDrag may decline. Only m_bHandleDragRunning tells whether it started, and if
        // it did not, the press goes on as an ordinary click.
        BeginHandleDrag(point, FALSE);
        if (m_bHandleDragRunning)
            return;
    }
    {
        SelectionContextPtr dc(CreateDurevaDC());
        if (!dc)
            return;
        // The sweep's start is set before the selection, so that the next mouse move can go on
        // from here: the anchor in logical and the last point in device coordinates, as
        // SweepSelect expects them.
        m_sweepAnchor = logical;
        m_lastSweep = point;
        m_bSweeping = TRUE;
        const RECT rect{logical.x - 1, logical.y - 1, logical.x + 1, logical.y + 1};
        // Shift means both add and toggle: a hit on a selected object deselects it, and a miss
        // leaves the rest selected.
        SelectAt(dc.get(), bShift, rect, logical, bShift, TRUE, TRUE);
        // Some tools move at once what the click has just selected.
        if (!bShift && hooks.movesWhatClickSelected && hooks.movesWhatClickSelected(this) &&
            BeginObjectMove(dc.get(), logical.x, logical.y, nullptr)) {
            // The object move has taken over the button, so the sweep prepared above is called
            // off.
            m_bSweeping = FALSE;
            return;
        }
    }
    // Else a handle of what the click selected, under the press, is dragged.
    if (bHandles && IsOverSelectedHandle(point)) {
        BeginHandleDrag(point, FALSE);
        if (m_bHandleDragRunning)
            m_bSweeping = FALSE;
    }
}

// Clears both kinds of selection, the objects in the score and the region. The tool's hook is told
// only with bReturnToMainPalette.
void CQLView::ClearSelection(BOOL bReturnToMainPalette) {
    if (m_pScore != nullptr)
        m_pScore->ClearSelection(TRUE);
    m_region.Erase();
    InvalidateScore(FALSE);
    if (bReturnToMainPalette && ViewToolHooks().onSelectionMade)
        ViewToolHooks().onSelectionMade(this, TRUE);
}

// ---- The left button

BOOL CQLView::OnLeftPress(POINT point, UINT nMods) {
    // The order of the tests is the order of precedence: running handle drag, staff margin
    // buttons, held keys and playback, region, current tool, and last the selection. TRUE means
    // that the press is used up; with FALSE mousePressEvent hands it to the base class.
    if (GetCurrentPage() == nullptr)
        return FALSE;
    // A drag that began without the button held (a tool's request after its click) ends
    // at the next press, which does nothing else.
    if (m_bHandleDragRunning) {
        HandleDragEnd(point);
        return TRUE;
    }
    const BOOL bShift = (nMods & kModShift) != 0 ? TRUE : FALSE;
    if (OnStaffControlPress(point, bShift, FALSE))
        return TRUE;
    // V or F7 held, playback running, or P or F1 held: the press sets the focus staff
    // (V) or the playback position.
    const bool bV = GetKeyState('V') < 0 || GetKeyState(VK_F1 + 6) < 0;
    // The staff key wins over the others: with V held during playback the press sets only the
    // focus staff, and the music plays on from where it is. In the other cases only the position
    // is set.
    if (bV || IsSongPlaying() || GetKeyState('P') < 0 || GetKeyState(VK_F1) < 0) {
        SetPositionAt(point, bV ? FALSE : TRUE, bV ? TRUE : FALSE);
        return TRUE;
    }
    // R or F3 held: the play-along staff; S or F4 held: the staff menu.
    const bool bS = GetKeyState('S') < 0 || GetKeyState(VK_F1 + 3) < 0;
    if (bS || GetKeyState('R') < 0 || GetKeyState(VK_F1 + 2) < 0) {
        OnKeyAndClick(point, bS);
        return TRUE;
    }
    // Comes before the tool's hook, so Shift+click extends a finished region even when the tool
    // has a use for the press.
    if (bShift && m_region.IsComplete()) {
        SelectionContextPtr dc(CreateDurevaDC());
        m_region.ExtendDrag(dc.get(), point.x, point.y);
        return TRUE;
    }
    // A new region replaces the old region and the selected objects. Whether it covers all staves
    // is set before the drag begins; Alt asks for that, also when Ctrl is held with it.
    if ((nMods & (kModCtrl | kModAlt)) != 0) {
        m_region.Erase();
        m_pScore->ClearSelection(FALSE);
        InvalidateScore(FALSE);
        m_region.SetAllStaves((nMods & kModAlt) != 0 ? TRUE : FALSE);
        SelectionContextPtr dc(CreateDurevaDC());
        m_region.BeginDrag(dc.get(), point.x, point.y);
        return TRUE;
    }
    // The tool is asked while the region still stands. If it takes the press, the region is not
    // erased here; otherwise the plain press removes it.
    if (ViewToolHooks().onLButtonDown && ViewToolHooks().onLButtonDown(this, 0, point))
        return TRUE;
    if (m_region.IsComplete())
        m_region.Erase();
    if (!IsFrameInAddMode()) {
        SelectModePress(point, bShift);
        return TRUE;
    }
    // In add mode a press that the tool did not take is left to the base class.
    return FALSE;
}

BOOL CQLView::OnLeftMove(POINT point, UINT nMods, BOOL bLeftDown) {
    // A handle drag is followed whether or not the button is down, since it can begin after the
    // click that asked for it. When TRUE is returned, mouseMoveEvent does not call the tool's
    // onMouseMove hook, so there is no hover feedback during a drag.
    if (m_bHandleDragRunning) {
        HandleDragMove(point);
        return TRUE;
    }
    if (m_bObjectMoving) {
        // With the button up the object stays where it is, but the move is still used up until
        // EndObjectMove is called.
        if (bLeftDown)
            ContinueObjectMove(point.x, point.y);
        return TRUE;
    }
    if (m_region.IsDragging()) {
        SelectionContextPtr dc(CreateDurevaDC());
        m_region.DragTo(dc.get(), point.x, point.y, FALSE);
        return TRUE;
    }
    // The add mode and text editing are tested at each move, so a sweep stops selecting if either
    // begins while the button is down.
    if (bLeftDown && m_bSweeping && !IsFrameInAddMode() && !IsTextBeingEdited()) {
        SweepSelect(point.x, point.y, (nMods & kModShift) != 0 ? TRUE : FALSE, TRUE);
        return TRUE;
    }
    return FALSE;
}

BOOL CQLView::OnLeftRelease(POINT point, UINT) {
    if (m_bHandleDragRunning) {
        HandleDragEnd(point);
        return TRUE;
    }
    // Ends the press's share of the state: the next press starts with both flags TRUE, and later
    // moves no longer sweep.
    m_bSelectionClick[0] = m_bSelectionClick[1] = TRUE;
    m_bSweeping = FALSE;
    if (m_bObjectMoving) {
        EndObjectMove(point);
        return TRUE;
    }
    if (m_region.IsDragging()) {
        SelectionContextPtr dc(CreateDurevaDC());
        // The tool is told only when EndDrag reports success.
        if (m_region.EndDrag(dc.get(), point.x, point.y) && ViewToolHooks().onSelectionMade)
            ViewToolHooks().onSelectionMade(this, TRUE);
        return TRUE;
    }
    // The end of a sweep comes here too, so mouseReleaseEvent still offers that release to the
    // tool's onLButtonUp hook.
    return FALSE;
}

namespace {

// The measure number the user reads, with the beat and the tick in the measure's meter.
std::string PointerPositionText(const CSong* pSong, const CLocation& location) {
    // The meter is looked up with the measure's index in the song, before the number is shifted
    // for display. An index with no conductor measure falls back to a default METER.
    const CConductorMeasure* pMeasure = pSong->GetConductor()->GetConductorMeasure(location.m_nMeasure);
    const METER meter = pMeasure != nullptr ? pMeasure->GetMeter() : METER();
    CLocation shown = location;
    // Shifts the index by the song's first measure number less one: a first number of 1 leaves
    // index 2 as it is, and a first number of 5 makes it 6. The location passed in is not changed.
    shown.m_nMeasure = location.m_nMeasure + pSong->GetFirstMeasureNumber() - 1;
    std::string text;
    FormatMeasureBeatTick(text, shown, meter);
    return text;
}

} // namespace

void CQLView::GetPointerStatusText(POINT point, std::string& staff, std::string& position) {
    // Cleared first, so that each early return leaves blank fields and not the text of the last
    // call.
    staff.clear();
    position.clear();
    CSong* pSong = GetSong();
    if (pSong == nullptr)
        return;
    // During playback the text follows the music and not the pointer, and the staff stays blank. A
    // position with a negative measure is shown as the start of the first measure.
    if (IsSongPlaying()) {
        CLocation at = m_playbackPosition;
        if (at.m_nMeasure < 0)
            at = CLocation(0, TIMEVALUE(0));
        position = PointerPositionText(pSong, at);
        return;
    }
    CTrack* pTrack = nullptr;
    CLocation at;
    if (!LocateAt(point, pTrack, at) || pTrack == nullptr)
        return;
    staff = pTrack->GetName();
    position = PointerPositionText(pSong, at);
}

void CQLView::GetPointerStatusText(std::string& staff, std::string& position) {
    const QPoint at = mapFromGlobal(QCursor::pos());
    // Outside the view there is no place to name, but during playback the text does not depend on
    // the pointer, so it is still given.
    if (!IsSongPlaying() && !rect().contains(at)) {
        staff.clear();
        position.clear();
        return;
    }
    GetPointerStatusText(POINT{at.x(), at.y()}, staff, position);
}

// Turns a device point into a track and a location on the current page. On false both results are
// as the caller left them. On true pTrack may still be null, and callers that need a staff must
// test it.
bool CQLView::LocateAt(POINT point, CTrack*& pTrack, CLocation& at) {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr)
        return false;
    // Finding the place draws nothing: the status bar asks for it at every idle pass.
    SelectionContextPtr dc(CreateMeasuringDurevaDC());
    if (!dc)
        return false;
    POINT logical = point;
    dc->GetDC()->DPtoLP(&logical);
    CFindLocation finder(pPage, logical.x, logical.y, dc.get(), FALSE, FALSE, FALSE,
                         CFindLocation::kSliceAtOrLeft, nullptr, nullptr, nullptr, 0);
    if (!finder.Find())
        return false;
    pTrack = finder.m_pTrack;
    // A time that is not an ordinary one cannot serve as an offset within the measure, so the
    // measure's start is given instead.
    at = CLocation(finder.m_nMeasure, finder.m_time.IsOrdinary() ? finder.m_time : TIMEVALUE(0));
    return true;
}

void CQLView::SetPositionAt(POINT point, BOOL bSetPosition, BOOL bSetFocusStaff) {
    CTrack* pTrack = nullptr;
    CLocation at;
    if (!LocateAt(point, pTrack, at))
        return;
    // A place without a track leaves the focus staff alone, yet the position below can still be
    // set from it.
    if (bSetFocusStaff && pTrack != nullptr) {
        SelectionContextPtr dc(CreateDurevaDC());
        if (dc)
            SetFocusStaff(pTrack, at.m_nMeasure, dc.get());
    }
    if (bSetPosition) {
        // The position is stored first, then a running playback is started again at the same
        // place, given in absolute ticks. When nothing plays, only the stored position changes.
        SetPlaybackPosition(at);
        if (IsSongPlaying())
            RestartPlaybackAt(GetSong()->GetConductor()->GetAbsoluteTicks(at));
    }
    InvalidateScore(FALSE);
}

// Shows the staff menu, or changes the play-along staff as a command. A click that finds no track
// does nothing.
void CQLView::OnKeyAndClick(POINT point, BOOL bStaffMenu) {
    CTrack* pTrack = nullptr;
    CLocation at;
    if (!LocateAt(point, pTrack, at) || pTrack == nullptr)
        return;
    if (bStaffMenu) {
        ShowStaffMenu(pTrack);
        return;
    }
    CStaffDescription* pStaff = GetStaffArrangement()->FindStaffOfTrack(pTrack);
    // The staff is tested first, so that no command is begun when there is nothing to change, and
    // the flags are set only once BeginCommand has agreed.
    if (pStaff == nullptr || !BeginCommand("Change Play-Along Staff", 0, FALSE, TRUE))
        return;
    // The flags come first, because the notation and the sound are both brought up to date after
    // them.
    SetPlayAlongFlags(pStaff);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    ApplyPlayAlongSound();
    InvalidateScore(FALSE);
}

// Follows the precedence of OnLeftPress: staff margin buttons, held keys, playback, selection.
void CQLView::OnLeftDoubleClick(POINT point, UINT nMods) {
    if (OnStaffControlPress(point, (nMods & kModShift) != 0 ? TRUE : FALSE, TRUE))
        return;
    if (GetKeyState('P') < 0 || GetKeyState(VK_F1) < 0) {
        // Qt delivers an ordinary press before the double click. With P or F1 held, OnLeftPress
        // has used that press to set m_playbackPosition to the place clicked, so playback starts
        // there although the point is not used here.
        StartPlayback(GetSong()->GetConductor()->GetAbsoluteTicks(m_playbackPosition),
                      kPlaybackNoEnd, FALSE, FALSE, nullptr, nullptr);
        return;
    }
    if (IsSongPlaying()) {
        // Unlike a single press, a double click during playback sets both the position and the
        // focus staff.
        SetPositionAt(point, TRUE, TRUE);
        return;
    }
    // Not playing: the region goes and the click selects what it hits.
    m_region.Erase();
    SelectionContextPtr dc(CreateDurevaDC());
    if (!dc)
        return;
    POINT logical = point;
    dc->GetDC()->DPtoLP(&logical);
    const RECT rect{logical.x - 1, logical.y - 1, logical.x + 1, logical.y + 1};
    SelectAt(dc.get(), FALSE, rect, logical, FALSE, TRUE, TRUE);
    // Released before the hook runs, so that the hook can make a drawing context of its own while
    // no other is open.
    dc.reset();
    if (ViewToolHooks().onSelectModeDoubleClick)
        ViewToolHooks().onSelectModeDoubleClick(this, point);
}

// ---- The region commands

void CQLView::RegisterSelectionCommands() {
    // The handlers run long after this method has returned, so the helpers below are captured by
    // value; a reference to one of them would dangle.
    const auto hasRegion = [this](CCmdUI* pCmdUI) { pCmdUI->Enable(m_region.IsComplete()); };
    OnCommand(ID_UNSELECT_REGION, [this] {
        m_region.Clear();
        InvalidateScore(FALSE);
    });
    OnUpdateCommandUI(ID_UNSELECT_REGION, hasRegion);
    // The steps shared by the three conversions, which differ only in the member function passed
    // in. The old selection is cleared before the conversion, so that it does not mix with the
    // result, and the region only after it, since the conversion runs on the region.
    const auto convert = [this](void (CRangeSelection::*convertTo)()) {
        if (!m_region.IsComplete())
            return;
        m_pScore->ClearSelection(FALSE);
        (m_region.*convertTo)();
        m_region.Clear();
        // Goes to select mode, where the next plain press works on the selection.
        if (CMouseModeMgr* pModes = GetMouseModeMgr())
            pModes->SetMode(CMouseModeMgr::kSelectMode);
        InvalidateScore(FALSE);
    };
    OnCommand(ID_REGION_TO_NOTES,
              [convert] { convert(&CRangeSelection::ConvertToNoteSelection); });
    OnUpdateCommandUI(ID_REGION_TO_NOTES, hasRegion);
    OnCommand(ID_REGION_TO_LYRICS,
              [this, convert] {
                  convert(&CRangeSelection::ConvertToLyricSelection);
                  if (ViewToolHooks().setLyricVerse)
                      ViewToolHooks().setLyricVerse(this, -1);
              });
    OnUpdateCommandUI(ID_REGION_TO_LYRICS, hasRegion);
    OnCommand(ID_REGION_TO_RESTS,
              [convert] { convert(&CRangeSelection::ConvertToRestSelection); });
    OnUpdateCommandUI(ID_REGION_TO_RESTS, hasRegion);
    OnCommand(ID_SELECTION_TO_STAVES, [this] {
        CSelectedNotationList* pSelection = m_pScore != nullptr ? m_pScore->GetSelection() : nullptr;
        // Selected notes or chords win over a region that is already there: the region is then
        // rebuilt from them. With neither kind selected, a complete region is widened as it
        // stands, and without one nothing happens.
        if (pSelection != nullptr && (pSelection->HasSelectedOfClass(RUNTIME_CLASS(CNoteHead)) ||
                                      pSelection->HasSelectedOfClass(RUNTIME_CLASS(CChord)))) {
            m_pScore->WaitForRepaginationPause();
            CSelectionRegionList regions;
            regions.BuildFromSelection(*pSelection, FALSE, FALSE, FALSE, FALSE,
                                       GetSong()->GetConductor());
            m_region.SetFromRegionList(regions);
        } else if (!m_region.IsComplete()) {
            return;
        }
        // The region covers whole staves.
        m_region.SelectStaves(m_region.GetFirstTrack(), m_region.GetLastTrack());
        // Told after the region has been widened, so the hook finds it in its final extent.
        if (ViewToolHooks().onSelectionMade)
            ViewToolHooks().onSelectionMade(this, TRUE);
        InvalidateScore(FALSE);
    });
    OnUpdateCommandUI(ID_SELECTION_TO_STAVES, [this](CCmdUI* pCmdUI) {
        pCmdUI->Enable(m_region.IsComplete() ||
                       (m_pScore != nullptr && m_pScore->GetSelectionCount() > 0));
    });
}
