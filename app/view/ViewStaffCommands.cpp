// The score view's staff commands: the staff margin buttons (play or mute, solo and
// play-along, setup, select), the staff menu's select, mute and solo items for the clicked
// staff, and hiding the staves of the region.
#include "app/view/QLView.h"
#include "app/view/ViewToolHooks.h"

#include "app/shell/frames/EditCommands.h"
#include "app/view/EditDialogs.h"
#include "app/view/StaffMarginControls.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/CmdTarget.h"

#include <QEvent>
#include <QHelpEvent>
#include <QRect>
#include <QString>
#include <QToolTip>

#include <memory>
#include <string>

using namespace QV;

namespace {

// Turns a point in the staff margin, or a choice from the staff menu, into a change on one staff.
// A hit test with a short-lived drawing context gives a button id and a track, and the track leads
// to its staff description, which holds the play, solo and play-along flags. Those flags are the
// source, and the muting of the tracks is derived from them. A toggle opens its command first,
// then sets flags through the song's recording manager, then lets AfterStaffSoundChange bring
// muting, MIDI devices and notation into line. The menu items reach the same toggles through
// m_pClickedTrack.
struct StaffContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};

} // namespace

// Returns the id of the button under the point, or -1 when there is none to describe. The text is
// set only on success, so the caller must test the result before using it.
int CQLView::OnToolHitTest(POINT point, std::string& text, RECT& rect) {
    CPage* pPage = GetCurrentPage();
    if (!m_staffControls.IsShown() || m_bPageView || pPage == nullptr)
        return -1;
    std::unique_ptr<CDurevaDC, StaffContextDeleter> dc(CreateDurevaDC());
    if (!dc)
        return -1;
    int nId = 0;
    CTrack* pTrack = nullptr;
    CStaff* pStaff = nullptr;
    if (!m_staffControls.HitTest(point.x, point.y, dc.get(), m_pScore.get(), GetStaffArrangement(),
                                 pPage->GetFirstSystem(), &nId, &pTrack, &pStaff, &rect))
        return -1;
    switch (nId) {
    case ID_STAFF_PLAY_MUTE:
        text = "Play or mute";
        break;
    case ID_STAFF_SOLO:
        text = "Solo staff while muting others";
        break;
    case ID_STAFF_SETUP:
        text = "Staff setup";
        break;
    case ID_STAFF_SELECT:
        text = "Select entire staff";
        break;
    // A hit on a control without a text here counts as no hit, so no empty tip appears.
    default:
        return -1;
    }
    return nId;
}

bool CQLView::event(QEvent* pEvent) {
    switch (pEvent->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        // The mouse works on the page shown, which the worker leaves standing between the
        // parts of a long song's engraving: a click goes between two parts, not after the
        // whole song.
        const CWorkerBreakScope workerBreak(m_pScore.get());
        return CView::event(pEvent);
    }
    case QEvent::ToolTip:
        break;
    default:
        return CView::event(pEvent);
    }
    // Only a ToolTip event leaves the switch by break, which is what makes this cast valid.
    auto* pHelp = static_cast<QHelpEvent*>(pEvent);
    std::string text;
    RECT rect{};
    if (OnToolHitTest(POINT{pHelp->pos().x(), pHelp->pos().y()}, text, rect) < 0) {
        // A tip still showing from another button would otherwise stay up over a place that has
        // none.
        QToolTip::hideText();
        pEvent->ignore();
        return true;
    }
    // Qt takes the tip down when the mouse leaves this rectangle, so it must be the button's own.
    // It wants a width and height, not edges: left 10 and right 34 give a width of 24.
    QToolTip::showText(pHelp->globalPos(), QString::fromStdString(text), this,
                       QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    return true;
}

// Returns TRUE once a button of a staff in the arrangement is hit, even if its command is then
// refused or its id has no case below. FALSE means nothing was done.
BOOL CQLView::OnStaffControlPress(POINT point, BOOL bShift, BOOL bDoubleClick) {
    CPage* pPage = GetCurrentPage();
    if (!m_staffControls.IsShown() || m_bPageView || pPage == nullptr)
        return FALSE;
    std::unique_ptr<CDurevaDC, StaffContextDeleter> dc(CreateDurevaDC());
    if (!dc)
        return FALSE;
    int nId = 0;
    CTrack* pTrack = nullptr;
    CStaff* pStaff = nullptr;
    RECT rect{};
    if (!m_staffControls.HitTest(point.x, point.y, dc.get(), m_pScore.get(), GetStaffArrangement(),
                                 pPage->GetFirstSystem(), &nId, &pTrack, &pStaff, &rect))
        return FALSE;
    // The context serves the hit test alone, so it is released before a command lays out the
    // notation or a dialog runs.
    dc.reset();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    CStaffDescription* pDescription = pArrangement->FindStaffOfTrack(pTrack);
    if (pDescription == nullptr)
        return FALSE;
    switch (nId) {
    case ID_STAFF_PLAY_MUTE:
        if (bShift)
            PlayAllStaves();
        else
            ToggleStaffPlay(pDescription);
        break;
    case ID_STAFF_SOLO:
        if (bDoubleClick)
            TogglePlayAlongStaff(pDescription);
        else
            ToggleStaffSolo(pDescription);
        break;
    case ID_STAFF_SELECT:
        m_region.SelectStaff(pTrack, bShift);
        // The palettes follow the current tool.
        if (ViewToolHooks().onSelectionMade)
            ViewToolHooks().onSelectionMade(this, FALSE);
        ApplyToolBarVolume();
        InvalidateScore(FALSE);
        break;
    case ID_STAFF_SETUP: {
        // The button stays pressed while the staff's dialog runs.
        m_pSetupButtonTrack = pTrack;
        InvalidateScore(FALSE);
        if (BeginCommand("Staff Setup", 0, FALSE, TRUE)) {
            // The command is already open here, so the dialog's changes can go to the recording
            // manager. When the dialog returns false, the command must still be closed, which
            // EndCommand does in place of the new layout.
            if (SetupOneStaff(pTrack, GetSong()->GetRecordingManager()))
                m_pScore->UpdateNotation(-1, TRUE, 0);
            else
                EndCommand(TRUE);
        }
        // Reached when the command is refused as well, so the button never stays pressed; the
        // redraw after it shows the release.
        m_pSetupButtonTrack = nullptr;
        InvalidateScore(FALSE);
        break;
    }
    default:
        break;
    }
    return TRUE;
}

// Derives each track's muting from whether the arrangement counts its staff as silent. It can be
// run repeatedly, since a track that already agrees is not written.
void CQLView::SyncMutingWithStaves() {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pArrangement == nullptr)
        return;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        const bool bMuted = pArrangement->IsStaffSilent(p);
        if (pTrack->IsMuted() != bMuted)
            pTrack->SetMuted(nullptr, bMuted);
    }
}

// Common end of the sound toggles, called with their command open and the flags already set.
// Muting comes first, so that the device reset and the new layout work from the new state.
void CQLView::AfterStaffSoundChange() {
    // The tracks' muting follows the staves (the conductor's is left as it is).
    SyncMutingWithStaves();
    CSong* pSong = GetSong();
    pSong->ResetMidiDevices(true);
    m_pScore->ClearAllHighlights();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::PlayAllStaves() {
    if (!BeginCommand("Play All Staves"))
        return;
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    POSITION pos = nullptr;
    // All three flags are set on every staff, whatever they were, since a solo or play-along left
    // on one staff could still keep others silent.
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        p->SetPlay(pUndo, true);
        p->SetSolo(pUndo, false);
        p->SetPlayAlong(pUndo, false);
    }
    AfterStaffSoundChange();
}

void CQLView::ToggleStaffPlay(CStaffDescription* pStaff) {
    if (!BeginCommand("Staff Mute or Unmute"))
        return;
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    // Flips the play flag alone. Solo and play-along stay, so whether the staff is then heard is
    // decided by IsStaffSilent, not by this flag.
    pStaff->SetPlay(pUndo, !pStaff->IsPlay());
    AfterStaffSoundChange();
}

void CQLView::ToggleStaffSolo(CStaffDescription* pStaff) {
    if (!BeginCommand("Change Staff Solo"))
        return;
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    // Solo goes on only from a state with neither flag. If the staff is solo or play-along, bSolo
    // is false and the two calls below clear both.
    const bool bSolo = !pStaff->IsSolo() && !pStaff->IsPlayAlong();
    pStaff->SetSolo(pUndo, bSolo);
    pStaff->SetPlayAlong(pUndo, false);
    AfterStaffSoundChange();
    // Needed here too, because the toggle may just have ended this staff's play-along.
    ApplyPlayAlongSound();
}

void CQLView::TogglePlayAlongStaff(CStaffDescription* pStaff) {
    if (!BeginCommand("Change Staff Solo"))
        return;
    SetPlayAlongFlags(pStaff);
    AfterStaffSoundChange();
    // The keyboard plays with the play-along staff's sound.
    ApplyPlayAlongSound();
}

// Opens no command itself, so the caller must have one open. With A as the play-along staff, a
// call for B sets B and clears A; a second call for B leaves no play-along staff.
void CQLView::SetPlayAlongFlags(CStaffDescription* pStaff) {
    // The staff becomes the play-along staff, or stops being it; its solo goes, and any
    // other play-along staff loses both.
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    pStaff->SetPlayAlong(pUndo, !pStaff->IsPlayAlong());
    pStaff->SetSolo(pUndo, false);
    CStaffArrangement* pArrangement = GetStaffArrangement();
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        // Without the first test the loop would clear the flag just set. A staff that is solo but
        // not play-along keeps its solo.
        if (p != pStaff && p->IsPlayAlong()) {
            p->SetPlayAlong(pUndo, false);
            p->SetSolo(pUndo, false);
        }
    }
    SyncMutingWithStaves();
}

void CQLView::HideStaves(BOOL bHide) {
    // The region is tested first, so an incomplete one opens no command.
    if (!m_region.IsComplete() || !BeginCommand("Hide Staff", 0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && m_region.IncludesTrack(p->GetTrack()))
            p->SetHidden(pUndo, bHide != FALSE);
    }
    // The region goes before the new layout, so it does not go on covering staves that were just
    // hidden.
    m_region.Clear();
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::RegisterStaffCommands() {
    OnCommand(ID_HIDE_STAFF, [this] { HideStaves(TRUE); });
    OnUpdateCommandUI(ID_HIDE_STAFF, [this](CCmdUI* pCmdUI) {
        pCmdUI->Enable(IsStaffInWholeStaffRange(nullptr) >= 0 && !IsSongPlaying());
    });
    // The staff menu's items act on the clicked staff.
    const auto clicked = [this]() -> CStaffDescription* {
        CStaffArrangement* pArrangement = GetStaffArrangement();
        return pArrangement != nullptr && m_pClickedTrack != nullptr
                   ? pArrangement->FindStaffOfTrack(m_pClickedTrack)
                   : nullptr;
    };
    OnCommand(ID_STAFF_MENU_SELECT, [this] {
        if (m_pClickedTrack != nullptr) {
            m_region.SelectStaff(m_pClickedTrack, FALSE);
            if (ViewToolHooks().onSelectionMade)
                ViewToolHooks().onSelectionMade(this, FALSE);
            ApplyToolBarVolume();
            InvalidateScore(FALSE);
        }
    });
    OnCommand(ID_STAFF_MENU_MUTE, [this, clicked] {
        if (CStaffDescription* p = clicked())
            ToggleStaffPlay(p);
    });
    OnUpdateCommandUI(ID_STAFF_MENU_MUTE, [clicked](CCmdUI* pCmdUI) {
        CStaffDescription* p = clicked();
        pCmdUI->Enable(p != nullptr);
        // The tick means muted, so it is the reverse of the play flag; with no staff the item is
        // disabled and unticked.
        pCmdUI->SetCheck(p != nullptr && !p->IsPlay() ? 1 : 0);
    });
    OnCommand(ID_STAFF_MENU_SOLO, [this, clicked] {
        if (CStaffDescription* p = clicked())
            ToggleStaffSolo(p);
    });
    OnUpdateCommandUI(ID_STAFF_MENU_SOLO, [clicked](CCmdUI* pCmdUI) {
        CStaffDescription* p = clicked();
        pCmdUI->Enable(p != nullptr);
        // The tick shows the solo flag only. A play-along staff without solo is unticked, and
        // choosing the item then ends its play-along.
        pCmdUI->SetCheck(p != nullptr && p->IsSolo() ? 1 : 0);
    });
    OnCommand(ID_STAFF_MENU_SETUP, [this, clicked] {
        if (CStaffDescription* p = clicked())
            SetupOneStaff(p->GetTrack(), nullptr);
    });
    OnUpdateCommandUI(ID_STAFF_MENU_SETUP, [clicked](CCmdUI* pCmdUI) {
        pCmdUI->Enable(clicked() != nullptr && !IsSongPlaying() &&
                       COneStaffSetupRequest::IsAvailable());
    });
}
