/*
 * Turns ordinary notes into grace note groups and edits groups that already exist. In add mode the
 * kind, stem and slash commands just store settings that the next click on the score reads;
 * otherwise they act on the groups found under the selection, or convert plain selected notes when
 * there are none. Each edit opens a command on the view, changes the track through the song's undo
 * manager and has the score engraved again. The accent and slur belonging to a kind come
 * afterwards as commands of their own, so they carry locations with them and look up the chords
 * and slurs afresh when they run.
 */
#include "app/tools/GraceNoteTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/Tool.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"

#include <QTimer>

#include <algorithm>
#include <functional>
#include <iterator>

// When TRUE, QueueFollowUps runs the accent and slur steps before it returns; when FALSE they wait
// for the Qt event loop, so the caller finishes first.
BOOL CGraceNoteTool::s_bFollowUpAtOnce = FALSE;

namespace {

// Several ids carry their value and land in the ranges bound by the constructor: "8" sends 10240,
// which stores the value 240, and "33" sends 34733, which stores the tuplet 3.
const CKeyCommand kGraceKeyCommands[] = {
    {"tgn", 42876}, {"4", 10480},   {"8", 10240},   {"16", 10120},  {"32", 10060},
    {"64", 10030},  {"00", 34735},  {"33", 34733},  {"55", 34734},  {"gr", 42917},
    {"gsr", 42918}, {"gl", 42920},  {"gsl", 42921}, {"g/", 43002},  {"gn/", 43003},
    {"gsa", 43008}, {"gsu", 43006}, {"gsd", 43007},
};

// Shown after either way of making a group: a click in add mode or a conversion of selected notes.
constexpr UINT kGracePalette = 1791;

// Ids other than the two named give 0, so 34735, the "00" key, puts the tuplet back to 0.
int GraceTupletOfCommand(UINT nCommand) {
    return nCommand == 34733 ? 3 : nCommand == 34734 ? 5 : 0;
}

// Lets callers treat a selected notehead like its chord: two noteheads of one chord lead to the
// same CChord. Other notations give null; p itself must not be null.
QV::CChord* GraceChordOf(QV::CNotation* p) {
    QV::CChord* pChord = nullptr;
    if (p->IsKindOf(RUNTIME_CLASS(QV::CChord)))
        pChord = static_cast<QV::CChord*>(p);
    else if (p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
        pChord = static_cast<QV::CNoteHead*>(p)->GetChord();
    return pChord;
}

} // namespace

// Most ranges are bound in pairs, one handler to act and one to show the button's state. The
// update handlers first apply the rule for running playback and then set the check, and they must
// test the mode the same way as their command handlers, or a button would show something other
// than what it changes.
CGraceNoteTool::CGraceNoteTool(CMainFrame* pFrame)
    : COrnamentToolBase(pFrame, ToolKind::GraceNote) {
    m_bGraceTool = TRUE;
    // Outside add mode the selection decides: one grace group in it is enough to change the type
    // of groups, and plain notes are converted only when SelectedGroups finds none.
    OnCommandRange(ID_GRACE_KIND_FIRST, ID_GRACE_KIND_LAST, [this](UINT n) {
        if (IsAddMode())
            m_nKind = n;
        else if (SelectedGroups().empty())
            ConvertNotes(n);
        else
            ConvertGroupType(n);
    });
    OnUpdateCommandUIRange(ID_GRACE_KIND_FIRST, ID_GRACE_KIND_LAST, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        if (IsAddMode())
            ui->SetCheck(ui->m_nID == m_nKind ? 1 : 0);
        else
            ui->SetCheck(GetKindState(ui->m_nID));
    });
    // The value is the offset from 10000, stored in either mode; selected groups are not touched
    // by it.
    OnCommandRange(10000, 19999, [this](UINT n) { m_nValue = static_cast<int>(n - 10000); });
    OnUpdateCommandUIRange(10000, 19999, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(static_cast<int>(ui->m_nID - 10000) == m_nValue ? 1 : 0);
    });
    OnCommandRange(34733, 34738, [this](UINT n) { m_nTuplet = GraceTupletOfCommand(n); });
    OnUpdateCommandUIRange(34733, 34738, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(GraceTupletOfCommand(ui->m_nID) == m_nTuplet ? 1 : 0);
    });
    // The direction is counted from 1, so ID_GRACE_STEM_UP gives 1. The update handler below uses
    // the same sum, and GetGroupState compares its result directly with the group's stem
    // direction, so the order of the ids matters.
    OnCommandRange(ID_GRACE_STEM_UP, ID_GRACE_STEM_AUTO, [this](UINT n) {
        const int nDirection = static_cast<int>(n - ID_GRACE_STEM_UP) + 1;
        if (IsAddMode())
            m_nStemDirection = nDirection;
        else
            SetStemOfSelection(nDirection);
    });
    OnUpdateCommandUIRange(ID_GRACE_STEM_UP, ID_GRACE_STEM_AUTO, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        const int nDirection = static_cast<int>(ui->m_nID - ID_GRACE_STEM_UP) + 1;
        if (IsAddMode()) {
            ui->SetCheck(nDirection == m_nStemDirection ? 1 : 0);
            return;
        }
        // A negative state means no grace group is selected, which disables the button. Otherwise
        // 0, 1 or 2 goes to the check, 2 standing for a mixed selection.
        const int nState = GetGroupState(FALSE, nDirection);
        if (nState < 0)
            ui->Enable(FALSE);
        else
            ui->SetCheck(nState);
    });
    OnCommandRange(ID_GRACE_SLASH, ID_GRACE_NO_SLASH, [this](UINT n) {
        const BOOL bSlash = n == ID_GRACE_SLASH ? TRUE : FALSE;
        if (IsAddMode())
            m_bSlash = bSlash;
        else
            SetSlashOfSelection(bSlash);
    });
    OnUpdateCommandUIRange(ID_GRACE_SLASH, ID_GRACE_NO_SLASH, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        const int nValue = ui->m_nID == ID_GRACE_SLASH ? 1 : 0;
        if (IsAddMode()) {
            ui->SetCheck(nValue == (m_bSlash ? 1 : 0) ? 1 : 0);
            return;
        }
        const int nState = GetGroupState(TRUE, nValue);
        if (nState < 0)
            ui->Enable(FALSE);
        else
            ui->SetCheck(nState);
    });
    OnUpdateCommandUI(42243, [this](CCmdUI* ui) { OnUpdateAlwaysEnabled(ui); });
}

// Decides the side for the whole tool: TRUE makes an appoggiatura whose accent and slur relate to
// the note at the group's end, FALSE a group tied to the chord before it. Together with HasSlur
// and IsAccented it describes a kind: 42919 is right, slurred and accented, while 42920 is left
// with neither.
BOOL CGraceNoteTool::BorrowsFromRight(UINT nKind) {
    return nKind == 42917 || nKind == 42918 || nKind == 42919 ? TRUE : FALSE;
}

BOOL CGraceNoteTool::HasSlur(UINT nKind) {
    return nKind != 42917 && nKind != 42920 ? TRUE : FALSE;
}

BOOL CGraceNoteTool::IsAccented(UINT nKind) {
    return nKind == 42919 || nKind == 42922 ? TRUE : FALSE;
}

// The commands begun in this tool, follow-ups included, take their kind from here. The mask drops
// the top bit after the addition: a counter of 0x80000005 hands on 5.
int CGraceNoteTool::NextTransactionKind() {
    // Unsigned, so stepping past the largest int wraps instead of overflowing; the kind
    // handed on stays a positive int.
    m_nTransactionKind += kGraceKindStep;
    return static_cast<int>(m_nTransactionKind & 0x7fffffffu);
}

const CKeyCommand* CGraceNoteTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kGraceKeyCommands));
    return kGraceKeyCommands;
}

// Ornaments are offered in every mode. Chords and noteheads join them only in select mode under
// the grace note filter, which CanSwitchTo sets.
void CGraceNoteTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    CToolMgr* pMgr = GetToolMgr();
    if (IsSelectMode() && pMgr != nullptr && pMgr->GetFilterKind() == kFilterGraceNotes) {
        list.push_back(RUNTIME_CLASS(QV::CChord));
        list.push_back(RUNTIME_CLASS(QV::CNoteHead));
    }
    list.push_back(RUNTIME_CLASS(QV::COrnament));
}

// The note tool is put back to adding notes before the base class deactivates this one; without a
// note tool that step is skipped.
void CGraceNoteTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    if (CNoteTool* pNotes = GetNoteToolOf(GetToolMgr()))
        pNotes->ResetToAddNotes();
    COrnamentToolBase::Deactivate(pFrame, bQuiet);
}

// Accepts every switch, but has a side effect the tool depends on: GetSelectableClasses and
// CanHandleSelection both test the filter set here.
BOOL CGraceNoteTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->SetFilterKind(kFilterGraceNotes);
    return TRUE;
}

// The first chord or notehead settles the answer, since the filter is the same for the rest. A
// selection without either, or an empty one, is refused.
BOOL CGraceNoteTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    CToolMgr* pMgr = GetToolMgr();
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        if (GraceChordOf(p) != nullptr)
            return pMgr != nullptr && pMgr->GetFilterKind() == kFilterGraceNotes ? TRUE : FALSE;
    }
    return FALSE;
}

// Converts the note or chord at the clicked spot into a group. FALSE before the command opens
// means the click was not used; a conversion the engine refuses still returns TRUE, so the click
// counts as handled after its error is shown.
BOOL CGraceNoteTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The block limits the device context to the hit test. The test must come before the reads
        // of m_hit below, which supply the track, measure and time.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
            return FALSE;
    }
    QV::CTrack* pTrack = m_hit.pStaffContext;
    QV::CSong* pSong = GetSong();
    if (pTrack == nullptr || pSong == nullptr)
        return FALSE;
    if (!pView->BeginCommand("Add Grace Note", NextTransactionKind(), FALSE, TRUE))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    pScore->ClearSelection(FALSE);
    CUndoManager* pUndo = pSong->GetUndoManager();
    const QV::CLocation at(m_hit.nMeasure, m_hit.time);
    const bool bOnTheNote = BorrowsFromRight() != FALSE;
    // Cleared first, so that an error shown after a failure comes from this conversion and not
    // from an earlier one.
    QV::SetLastError(0, nullptr);
    if (!pTrack->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
            pUndo, at, bOnTheNote ? QV::kOrnamentAppoggiatura : QV::kOrnamentGraceNotes, 16, 16,
            GetGraceLength(), TRUE, pScore)) {
        pView->EndCommand(FALSE);
        // The engine's reason shows in the status bar.
        if (m_pFrame != nullptr)
            m_pFrame->ShowEngineError();
        return TRUE;
    }
    // The new group takes the tool's stem and slash.
    auto* pGroup = dynamic_cast<QV::CEngraveGraceNoteGroup*>(pTrack->FindOrnamentCovering(
        bOnTheNote ? at : pTrack->GetConductor()->AddTicksToLocation(at, -1), FALSE,
        RUNTIME_CLASS(QV::CEngraveGraceNoteGroup)));
    QV::CLocation start = at, end = at;
    if (pGroup != nullptr) {
        // Stem and slash are written only where they differ, so a group that already matches gets
        // no needless change.
        if (pGroup->GetStemDirection() != m_nStemDirection)
            pGroup->SetStemDirection(pUndo, m_nStemDirection);
        if (pGroup->HasSlash() != (m_bSlash != FALSE))
            pGroup->SetSlash(pUndo, m_bSlash != FALSE);
        // The bounds are copied because the follow-ups work from locations and do not keep the
        // group pointer.
        start = pGroup->m_start;
        end = pGroup->m_end;
    }
    // The command has to end before the follow-ups are queued: each of them begins its own, and
    // with s_bFollowUpAtOnce set they run right inside the next call.
    pView->EndCommandAndReengrave(-1, TRUE, FALSE);
    if (pGroup != nullptr)
        QueueFollowUps(pTrack, start, end, m_nKind);
    CPaletteMgr* pPalettes = GetPaletteMgr();
    return pPalettes != nullptr && pPalettes->SwitchToPalette(kGracePalette, 0, 0) ? TRUE : FALSE;
}

void CGraceNoteTool::DeleteSelection() {
    if (CNoteTool* pNotes = GetNoteToolOf(GetToolMgr()))
        pNotes->DeleteSelection();
}

// Collects the groups under the selection, each once and in the order first met, so selecting
// three notes of one group yields one entry. A selected principal does not count as its group
// unless the layout marks the chord as grace. The list is built anew on each call and is empty
// without a selection.
std::vector<QV::CEngraveGraceNoteGroup*> CGraceNoteTool::SelectedGroups() {
    std::vector<QV::CEngraveGraceNoteGroup*> groups;
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return groups;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        QV::CChord* pChord = GraceChordOf(p);
        if (pChord == nullptr || pChord->GetStaffContext() == nullptr)
            continue;
        auto* pGroup = dynamic_cast<QV::CEngraveGraceNoteGroup*>(
            pChord->GetStaffContext()->FindOrnamentCovering(
                pChord->GetLocation(), FALSE, RUNTIME_CLASS(QV::CEngraveGraceNoteGroup)));
        // A grace chord: one the layout marks so, or one of a group's notes other than
        // its principal.
        if (pGroup == nullptr ||
            (!pChord->IsGrace() && pGroup->GetNoteRole(pChord->GetLocation()) ==
                                       QV::CEngraveGraceNoteGroup::kRolePrincipal))
            continue;
        if (std::find(groups.begin(), groups.end(), pGroup) == groups.end())
            groups.push_back(pGroup);
    }
    return groups;
}

// Sums up the selected groups for one button: -1 with no group, 0 when none has the value, 1 when
// all do, 2 when some do. With three groups of which two have a slash, both the slash and the
// no-slash button get 2.
int CGraceNoteTool::GetGroupState(BOOL bSlash, int nValue) {
    int nWith = 0, nCount = 0;
    for (QV::CEngraveGraceNoteGroup* p : SelectedGroups()) {
        ++nCount;
        const int nHas = bSlash ? (p->HasSlash() ? 1 : 0) : p->GetStemDirection();
        nWith += nHas == nValue ? 1 : 0;
    }
    if (nCount == 0)
        return -1;
    return nWith == 0 ? 0 : nWith == nCount ? 1 : 2;
}

// The groups are gathered before the command opens, so an empty selection leaves no empty command
// behind. Notation is updated once, after the last group has changed.
void CGraceNoteTool::SetStemOfSelection(int nDirection) {
    CQLView* pView = GetActiveView();
    const std::vector<QV::CEngraveGraceNoteGroup*> groups = SelectedGroups();
    if (pView == nullptr || groups.empty())
        return;
    if (!pView->BeginCommand("Set Grace Note Stem Direction", NextTransactionKind(), FALSE, TRUE))
        return;
    for (QV::CEngraveGraceNoteGroup* p : groups)
        p->SetStemDirection(GetSong()->GetUndoManager(), nDirection);
    GetScore()->UpdateNotation(-1, TRUE, 0);
}

void CGraceNoteTool::SetSlashOfSelection(BOOL bSlash) {
    CQLView* pView = GetActiveView();
    const std::vector<QV::CEngraveGraceNoteGroup*> groups = SelectedGroups();
    if (pView == nullptr || groups.empty())
        return;
    if (!pView->BeginCommand(bSlash ? "Add Slash to Grace Note" : "Remove Slash from Grace Note",
                             NextTransactionKind(), FALSE, TRUE))
        return;
    for (QV::CEngraveGraceNoteGroup* p : groups)
        p->SetSlash(GetSong()->GetUndoManager(), bSlash != FALSE);
    GetScore()->UpdateNotation(-1, TRUE, 0);
}

// Makes one group from each selected region inside a single command. A failure in any region
// leaves before the follow-ups are queued, so no accent or slur is added for groups that were
// taken back.
void CGraceNoteTool::ConvertNotes(UINT nKind) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    QV::CSelectionRegionList regions;
    // The regions are read out before the selection is cleared further down; with none, the method
    // returns before a command is opened.
    regions.BuildFromSelection(*pScore->GetSelection(), TRUE, TRUE, TRUE, TRUE,
                               pSong->GetConductor());
    if (regions.GetCount() == 0)
        return;
    if (!pView->BeginCommand("Convert Notes to Grace Notes", NextTransactionKind(), FALSE, TRUE))
        return;
    CUndoManager* pUndo = pSong->GetUndoManager();
    const bool bAppoggiatura = BorrowsFromRight(nKind) != FALSE;
    struct Group {
        QV::CTrack* pTrack;
        QV::CLocation start;
        QV::CLocation end;
    };
    std::vector<Group> groups;
    for (int i = 0; i < regions.GetCount(); ++i) {
        const QV::CSelectionRegion& r = regions.Get(i);
        QV::CLocation start = r.start;
        QV::CLocation end = r.end;
        // The second call runs only if preparing succeeded. Both work on the local start and end,
        // and the same pair is kept for the follow-ups, so the three agree on the group's bounds.
        if (QV::PrepareGraceNoteConversion(r.pTrack, pUndo, bAppoggiatura, start, end) == 0 ||
            QV::CreateGraceNoteGroup(r.pTrack, pUndo, start, end, bAppoggiatura,
                                     m_nStemDirection, m_bSlash != FALSE) == 0) {
            // The engine's reason shows; the whole conversion goes back.
            pScore->CloseCommand(-1);
            if (m_pFrame != nullptr)
                m_pFrame->ShowEngineError();
            return;
        }
        groups.push_back(Group{r.pTrack, start, end});
    }
    pScore->ClearSelection(FALSE);
    pScore->UpdateNotation(-1, TRUE, 0);
    if (CPaletteMgr* pPalettes = GetPaletteMgr())
        pPalettes->SwitchToPalette(kGracePalette, 0, 0);
    // Uses the kind of the command, not m_nKind, which belongs to add mode.
    for (const Group& g : groups)
        QueueFollowUps(g.pTrack, g.start, g.end, nKind);
}

// Finds the note outside the grace notes that carries the accent and one end of the slur. On the
// right it is the group's end; on the left it is the chord found next to the start, so a group
// with no chord before it has no anchor. On FALSE the output is left unset and callers must not
// use it.
BOOL CGraceNoteTool::FindAnchor(QV::CTrack* pTrack, const QV::CLocation& start,
                                const QV::CLocation& end, BOOL bRight, QV::CLocation* pAnchor) {
    if (bRight) {
        *pAnchor = end;
        return TRUE;
    }
    QV::CScore* pScore = GetScore();
    QV::CChord* pChord =
        pScore == nullptr ? nullptr : pScore->FindAdjacentChord(start, pTrack, FALSE, 0, TRUE, TRUE);
    if (pChord == nullptr)
        return FALSE;
    *pAnchor = pChord->GetLocation();
    return TRUE;
}

// Used for new groups, which need everything their kind has. ConvertGroupType calls the longer
// form instead, because part of it may already be there.
void CGraceNoteTool::QueueFollowUps(QV::CTrack* pTrack, const QV::CLocation& start,
                                    const QV::CLocation& end, UINT nKind) {
    QueueFollowUps(pTrack, start, end, BorrowsFromRight(nKind), IsAccented(nKind),
                   HasSlur(nKind));
}

// Builds at most two steps: the accent, then either a new slur or the refit of an existing one.
// Without an anchor nothing is queued, not even the accent.
void CGraceNoteTool::QueueFollowUps(QV::CTrack* pTrack, const QV::CLocation& start,
                                    const QV::CLocation& end, BOOL bRight, BOOL bAccent,
                                    BOOL bSlur) {
    QV::CLocation anchor;
    if (!FindAnchor(pTrack, start, end, bRight, &anchor))
        return;
    // The accent and the slur follow as commands of their own, once this one has closed;
    // the slur runs from the grace notes to the note on the right, or from the note on the
    // left to them.
    std::vector<std::function<void()>> steps;
    // Locations are copied into the steps, but the tool and the track are held as plain pointers,
    // so both must still exist when a delayed step runs.
    if (bAccent)
        steps.push_back([this, pTrack, anchor] { AddAccent(pTrack, anchor); });
    // Refit and new slur exclude each other through bSlur. A left-hand group without a slur needs
    // neither.
    if (!bSlur && bRight) {
        // A slur that starts at the principal begins at the grace note instead.
        steps.push_back([this, pTrack, anchor, start] { RefitSlur(pTrack, anchor, start); });
    }
    if (bSlur) {
        // With a group from 360 to 480 in one measure, a right-hand kind slurs 360 to 480. A
        // left-hand kind whose previous chord is at 0 slurs 0 to 360.
        const QV::CLocation from = bRight ? start : anchor;
        const QV::CLocation to = bRight ? end : start;
        steps.push_back([this, pTrack, from, to] { AddSlur(pTrack, from, to); });
    }
    // A zero delay still waits until control returns to the event loop, which lets the calling
    // command finish before a step begins another.
    for (const std::function<void()>& step : steps) {
        if (s_bFollowUpAtOnce)
            step();
        else
            QTimer::singleShot(0, step);
    }
}

// Looks where AddSlur would have started the slur: at the group's start for a right-hand kind, at
// the anchor for a left-hand one. The first slur beginning exactly there is taken; its end is not
// compared.
QV::CEngraveSlur* CGraceNoteTool::FindGroupSlur(QV::CTrack* pTrack, const QV::CLocation& start,
                                                const QV::CLocation& end, BOOL bRight) {
    QV::CLocation anchor;
    if (pTrack == nullptr || !FindAnchor(pTrack, start, end, bRight, &anchor))
        return nullptr;
    const QV::CLocation from = bRight ? start : anchor;
    QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(from.m_nMeasure, nullptr, false);
    for (QV::CEngraveSpanningObject* p = pMeasure != nullptr ? pMeasure->GetFirstSpanningObject()
                                                             : nullptr;
         p != nullptr; p = p->m_pNextObject) {
        if (p->IsKindOf(RUNTIME_CLASS(QV::CEngraveSlur)) && p->GetStartLocation() == from)
            return static_cast<QV::CEngraveSlur*>(p);
    }
    return nullptr;
}

// Returns whatever articulation the anchor has, not just an accent, so callers must check the
// codes. Voice 0 is tried before voice 1, and a record with no first code counts as empty.
QV::CEngraveArticulation* CGraceNoteTool::FindAnchorArticulation(QV::CTrack* pTrack,
                                                                 const QV::CLocation& start,
                                                                 const QV::CLocation& end,
                                                                 BOOL bRight) {
    QV::CLocation anchor;
    if (pTrack == nullptr || !FindAnchor(pTrack, start, end, bRight, &anchor))
        return nullptr;
    for (int nVoice = 0; nVoice <= 1; ++nVoice) {
        QV::CEngraveArticulation* p = pTrack->GetEngraveArticulation(
            anchor.m_nMeasure, anchor.m_offset, nVoice, nullptr, false);
        if (p != nullptr && p->m_nFirstCode != QV::kNoArticulation)
            return p;
    }
    return nullptr;
}

// Compares each selected group with a kind by side, accent and slur, and gives 0, 1 or 2 for none,
// all or some matching. With no groups the result is 0, so the button stays enabled, unlike the
// stem and slash buttons.
int CGraceNoteTool::GetKindState(UINT nKind) {
    const BOOL bRight = BorrowsFromRight(nKind);
    int nMatches = 0, nMismatches = 0;
    for (QV::CEngraveGraceNoteGroup* p : SelectedGroups()) {
        QV::CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr)
            continue;
        // The side is tested first because it decides where the anchor lies; on a mismatch the
        // lookups would search the wrong place and are skipped.
        bool bMatch = p->IsAppoggiatura() == (bRight != FALSE);
        if (bMatch) {
            const QV::CEngraveArticulation* pAccent =
                FindAnchorArticulation(pTrack, p->m_start, p->m_end, bRight);
            const bool bAccented = pAccent != nullptr &&
                                   (pAccent->m_nFirstCode == kGraceAccentKind ||
                                    pAccent->m_nSecondCode == kGraceAccentKind);
            const bool bSlurred = FindGroupSlur(pTrack, p->m_start, p->m_end, bRight) != nullptr;
            // An unaccented kind matches only if the anchor has no articulation at all. An
            // accented one may have another articulation beside the accent.
            bMatch = bAccented == (IsAccented(nKind) != FALSE) &&
                     (IsAccented(nKind) || pAccent == nullptr) &&
                     bSlurred == (HasSlur(nKind) != FALSE);
        }
        (bMatch ? nMatches : nMismatches) += 1;
    }
    return nMatches == 0 ? 0 : nMismatches == 0 ? 1 : 2;
}

// Works in two stages: inside the command it removes what the new kind lacks and turns groups
// round, then it queues the accents and slurs that must be added. Removal is undoable along with
// the type change; each addition is a command of its own.
void CGraceNoteTool::ConvertGroupType(UINT nKind) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    const std::vector<QV::CEngraveGraceNoteGroup*> groups = SelectedGroups();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr || groups.empty())
        return;
    if (!pView->BeginCommand("Convert Grace Note Type", NextTransactionKind(), FALSE, TRUE))
        return;
    CUndoManager* pUndo = pSong->GetUndoManager();
    const BOOL bRight = BorrowsFromRight(nKind);
    struct FollowUp {
        QV::CTrack* pTrack;
        QV::CLocation start, end;
        BOOL bAccent, bSlur;
    };
    std::vector<FollowUp> followUps;
    auto removeSlur = [pUndo](QV::CEngraveSlur* pSlur) {
        if (pSlur == nullptr)
            return;
        // The measures are marked while the slur still exists to tell which ones it spans.
        pSlur->MarkMeasuresForEngraving();
        pSlur->Delete(pUndo, true);
    };
    auto removeArticulation = [pUndo](QV::CEngraveArticulation* p) {
        if (p == nullptr)
            return;
        // Both codes are copied into the list before the loop starts, so removing the second
        // cannot change which code the next pass removes. This clears every articulation in the
        // record, not just the accent.
        for (const int nCode : {p->m_nSecondCode, p->m_nFirstCode}) {
            if (nCode != QV::kNoArticulation)
                p->RemoveArticulation(pUndo, nCode);
        }
    };
    for (QV::CEngraveGraceNoteGroup* pGroup : groups) {
        QV::CTrack* pTrack = pGroup->GetTrack();
        if (pTrack == nullptr)
            continue;
        // Accent and slur must be looked up on the side the group has now, since the new kind may
        // put the anchor elsewhere.
        const BOOL bWasRight = pGroup->IsAppoggiatura() ? TRUE : FALSE;
        QV::CEngraveArticulation* pAccent =
            FindAnchorArticulation(pTrack, pGroup->m_start, pGroup->m_end, bWasRight);
        QV::CEngraveSlur* pSlur = FindGroupSlur(pTrack, pGroup->m_start, pGroup->m_end, bWasRight);
        FollowUp f{pTrack, pGroup->m_start, pGroup->m_end, FALSE, FALSE};
        // For example, going from 42917 to 42918 keeps the side: any articulation on the anchor is
        // removed, and bSlur is set only if no slur starts at the group yet.
        if (bWasRight == bRight) {
            // The same side: what the kind has not goes, what it has and is missing comes.
            if (!IsAccented(nKind))
                removeArticulation(pAccent);
            else
                f.bAccent = pAccent == nullptr || (pAccent->m_nFirstCode != kGraceAccentKind &&
                                                   pAccent->m_nSecondCode != kGraceAccentKind);
            if (!HasSlur(nKind))
                removeSlur(pSlur);
            else
                f.bSlur = pSlur == nullptr;
        } else {
            // The other side: the accent and slur go, the group turns round, and the kind's
            // come anew.
            removeArticulation(pAccent);
            removeSlur(pSlur);
            pGroup->ConvertType(pUndo, bRight != FALSE);
            // Read again after ConvertType, because turning the group round can move its bounds
            // and the follow-ups must use the new ones.
            f.start = pGroup->m_start;
            f.end = pGroup->m_end;
            f.bAccent = IsAccented(nKind);
            f.bSlur = HasSlur(nKind);
        }
        followUps.push_back(f);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    // Passes the new side for every group. One with neither flag set still gets a refit step on
    // the right-hand side, which does nothing unless a slur starts at the principal.
    for (const FollowUp& f : followUps)
        QueueFollowUps(f.pTrack, f.start, f.end, bRight, f.bAccent, f.bSlur);
}

// Moves the start of the first slur beginning at the principal back to the first grace note and
// leaves its end alone. It looks the slur up before opening a command, so finding none leaves no
// trace in the undo list.
void CGraceNoteTool::RefitSlur(QV::CTrack* pTrack, QV::CLocation from, QV::CLocation to) {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pSong == nullptr || pScore == nullptr || pTrack == nullptr)
        return;
    QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(from.m_nMeasure, nullptr, false);
    QV::CEngraveSlur* pSlur = nullptr;
    for (QV::CEngraveSpanningObject* p = pMeasure != nullptr ? pMeasure->GetFirstSpanningObject()
                                                             : nullptr;
         p != nullptr && pSlur == nullptr; p = p->m_pNextObject) {
        if (p->IsKindOf(RUNTIME_CLASS(QV::CEngraveSlur)) && p->GetStartLocation() == from)
            pSlur = static_cast<QV::CEngraveSlur*>(p);
    }
    // No slur there (any more): nothing to do.
    if (pSlur == nullptr)
        return;
    if (!pView->BeginCommand("Refit to Grace Note", NextTransactionKind(), FALSE, TRUE))
        return;
    CUndoManager* pUndo = pSong->GetUndoManager();
    // Marked before and after the move, so that the measures of both the old and the new span are
    // engraved again.
    pSlur->MarkMeasuresForEngraving();
    pSlur->SetStart(pUndo, pTrack, to);
    pSlur->MarkMeasuresForEngraving();
    pSlur->UpdateSongSpanEnd();
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CGraceNoteTool::AddAccent(QV::CTrack* pTrack, QV::CLocation anchor) {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pSong == nullptr || pScore == nullptr || pTrack == nullptr)
        return;
    // The anchor may have gone since: then nothing is added.
    QV::CChord* pChord = nullptr;
    // Voice 0 wins over voice 1 when both have a chord here. The accent is then stored under the
    // voice of the chord found, where FindAnchorArticulation will look for it; a rest takes none.
    for (int nVoice = 0; nVoice <= 1 && pChord == nullptr; ++nVoice)
        pChord = pScore->FindChord(pTrack, anchor.m_nMeasure, anchor.m_offset, nVoice);
    if (pChord == nullptr || pChord->IsRest())
        return;
    if (!pView->BeginCommand("Add Accent to Grace Note Slur", NextTransactionKind(), FALSE, TRUE))
        return;
    CUndoManager* pUndo = pSong->GetUndoManager();
    if (QV::CEngraveArticulation* pRecord = pTrack->GetEngraveArticulation(
            anchor.m_nMeasure, anchor.m_offset, pChord->GetVoice(), pUndo, true))
        pRecord->AddArticulation(pUndo, kGraceAccentKind, 1);
    pScore->UpdateNotation(-1, TRUE, 0);
}

// Joins two chords with a slur as a separate command. Unlike the refit, it learns only after
// opening the command whether both chords are there, so it has to close the command itself when no
// slur results.
void CGraceNoteTool::AddSlur(QV::CTrack* pTrack, QV::CLocation start, QV::CLocation end) {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pSong == nullptr || pScore == nullptr || pTrack == nullptr)
        return;
    // The slur is placed against the engraved chords: the layout must be still.
    pScore->WaitForRepaginationPause();
    if (!pView->BeginCommand("Add Slur to Grace Note", NextTransactionKind(), FALSE, TRUE))
        return;
    QV::CSlur* pSlur = nullptr;
    {
        // The context is needed just for placing the slur and is given up at the end of the block.
        // Without one, pSlur stays null and takes the same way out as a missing chord.
        CToolDCPtr dc(pView->CreateDurevaDC());
        // Between the chords at both ends, placed the automatic way a grace note's slur goes
        // (none when a chord has gone since).
        if (dc)
            pSlur = QV::CSlur::AddBetweenLocations(pScore, dc.get(), pTrack, start, end, 3);
    }
    if (pSlur == nullptr) {
        pScore->CloseCommand(-1);
        return;
    }
    // The new slur's measures are marked before the notation update, which then has them to
    // engrave.
    pSlur->GetSlurEngrave()->MarkMeasuresForEngraving();
    pSlur->GetSlurEngrave()->UpdateSongSpanEnd();
    pScore->UpdateNotation(-1, TRUE, 0);
}
