/*
 * Enters rests by mouse and rewrites selected ones; the value, dot, tuplet and voice commands edit
 * the score in select mode and otherwise set what the next click adds. HitTest fills m_hit, which
 * the click and the hover preview then read. Clicks and changes both go through AddRestAt, which
 * leaves it to its caller to open the command and finish it with UpdateNotation or CloseCommand.
 * OnSelectionChanged condenses the selection into m_summary, from which the value, dot and tuplet
 * check marks are drawn. The entry voice lives in CNoteTool, so both tools share it.
 */
#include "app/tools/RestTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/services/ShellHelpers.h"
#include "app/tools/NoteTool.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/layout/Drawadd.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <iterator>

namespace {

// The rest tool's typed shortcuts.
const CKeyCommand kRestKeyCommands[] = {
    {"4", 37480},   {"8", 37240},   {"16", 37120},  {"t", 37060},   {"32", 37060},
    {"64", 37030},  {"22", 37960},  {"0d", 42833},  {"0.", 42833},  {"1d", 42834},
    {"1.", 42834},  {".", 42834},   {"00", 38951},  {"33", 38952},  {"55", 38953},
    {"sv", 34704},  {"uv", 34705},  {"lv", 34706},  {"1v", 34704},  {"2v", 34705},
    {"h", 38925},   {"r", 43901},
};

// Position in this table is the index into Summary::bValuePresent, so order and size must stay in
// step with that array: 480 is entry 2, 240 is entry 3.
constexpr int kRestValues[8] = {1920, 960, 480, 240, 120, 60, 30, 15};

// Slot in Summary::bTupletPresent. Any number other than 3 or 5 lands in slot 0 with "no tuplet",
// so the index stays inside the array of three.
int TupletIndex(int nTuplet) {
    return nTuplet == 3 ? 1 : nTuplet == 5 ? 2 : 0;
}

int TupletOfRestCommand(UINT nID) {
    return nID == ID_REST_TRIPLET ? 3 : nID == ID_REST_QUINTUPLET ? 5 : 0;
}

// Voice 0 is the single voice, 1 the upper, 2 the lower; an id other than the last two counts as
// single.
int VoiceOfRestCommand(UINT nID) {
    return nID == 34705 ? 1 : nID == 34706 ? 2 : 0;
}

} // namespace

// Each id range shares one handler that decodes the id by arithmetic or a helper, paired with an
// update handler that decodes it the same way. A changed id must therefore still fit both its
// range and its decoding.
CRestTool::CRestTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Rest) {
    OnCommandRange(ID_REST_VALUE_FIRST, ID_REST_VALUE_LAST, [this](UINT n) { OnRestValue(n); });
    OnUpdateCommandUIRange(ID_REST_VALUE_FIRST, ID_REST_VALUE_LAST,
                           [this](CCmdUI* ui) { OnUpdateRestValue(ui); });
    OnCommandRange(ID_REST_NO_DOT, ID_REST_DOT, [this](UINT n) { OnRestDot(n); });
    OnUpdateCommandUIRange(ID_REST_NO_DOT, ID_REST_DOT,
                           [this](CCmdUI* ui) { OnUpdateRestDot(ui); });
    OnCommandRange(ID_REST_NO_TUPLET, ID_REST_QUINTUPLET, [this](UINT n) { OnRestTuplet(n); });
    OnUpdateCommandUIRange(ID_REST_NO_TUPLET, ID_REST_QUINTUPLET,
                           [this](CCmdUI* ui) { OnUpdateRestTuplet(ui); });
    OnCommandRange(ID_VOICE_SINGLE, ID_VOICE_LOWER, [this](UINT n) { OnRestVoice(n); });
    OnUpdateCommandUIRange(ID_VOICE_SINGLE, ID_VOICE_LOWER,
                           [this](CCmdUI* ui) { OnUpdateRestVoice(ui); });
    OnCommand(ID_REST_HIDE, [this] { OnToggleHiding(); });
    OnUpdateCommandUI(ID_REST_HIDE, [this](CCmdUI* ui) {
        // State -1 disables the command and must not reach SetCheck; 2, for a partly hidden
        // selection, passes through as the indeterminate check.
        const int nState = GetHiddenState();
        ui->Enable(nState >= 0);
        ui->SetCheck(nState < 0 ? 0 : nState);
    });
    OnCommand(ID_REVEAL_HIDDEN_RESTS, [this] { OnRevealHiddenRests(); });
    OnUpdateCommandUI(ID_REVEAL_HIDDEN_RESTS, [this](CCmdUI* ui) {
        const QV::CSong* pSong = GetSong();
        const QV::CStaffArrangement* pPart =
            pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
        ui->Enable(pPart != nullptr);
        ui->SetCheck(pPart != nullptr &&
                             pPart->GetHiddenObjectTypes().m_nHide[QV::CHideTypesOfObjects::kSeventh]
                         ? 1
                         : 0);
    });
    // The handlers below copy this lambda, so it outlives the constructor. The summary is rebuilt
    // only when the selection really advanced.
    auto advance = [this](BOOL bForward) {
        if (AdvanceSelection(bForward))
            OnSelectionChanged(GetMainFrame(), FALSE);
    };
    OnCommand(41062, [advance] { advance(TRUE); });
    OnCommand(41063, [advance] { advance(FALSE); });
    for (UINT n : {41062u, 41063u})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    // Dividing and joining tuplets and the ruler interval are the note tool's.
    for (UINT n : {34714u, 34715u, 42882u}) {
        // The id is captured by value because the loop variable is gone when the handler runs.
        // Without a note tool the command does nothing.
        OnCommand(n, [this, n] {
            if (CNoteTool* pNotes = GetNoteToolOf(GetToolMgr()))
                pNotes->OnCmdMsg(n, CmdCode::Command, nullptr);
        });
    }
}

// Works in whole ticks, tuplet before dot: 240 as a triplet is 160, and dotted it is 240 again; as
// a quintuplet it is 192, dotted 288. Division truncates, so a dotted 15 gives 22.
int CRestTool::LengthOf(int nValue, int nDot, int nTuplet) {
    int nLength = nValue;
    if (nTuplet == 3)
        nLength = nLength * 2 / 3;
    else if (nTuplet == 5)
        nLength = nLength * 4 / 5;
    if (nDot != 0)
        nLength = nLength * 3 / 2;
    return nLength;
}

int CRestTool::GetRestLength() const {
    return LengthOf(m_nValue, m_nDot, m_nTuplet);
}

const CKeyCommand* CRestTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kRestKeyCommands));
    return kRestKeyCommands;
}

void CRestTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CRest));
}

// Success leaves the place in m_hit for OnLButtonDown and DrawFeedback; on failure they must not
// use m_hit, since it was not refreshed here. The seven trailing options are ignored.
BOOL CRestTool::HitTest(int x, int y, CQLView* pView, QV::CDurevaDC* pDC, int, int, int, int, int,
                        int, int) {
    if (pView == nullptr || pDC == nullptr || pView->GetCurrentPage() == nullptr)
        return FALSE;
    CNoteTool* pNotes = GetNoteToolOf(GetToolMgr());
    // Sharing the note tool's grid makes rests snap where notes do; 240 ticks stands in when there
    // is no note tool.
    const int nGrid = pNotes != nullptr ? pNotes->GetEntryGridDuration() : 240;
    POINT point{x, y};
    // The mouse point comes in device units, while the finder is given logical ones, so the
    // conversion must precede the search.
    pDC->GetDC()->DPtoLP(&point);
    QV::CFindLocation finder(pView->GetCurrentPage(), point.x, point.y, pDC, FALSE, TRUE, FALSE,
                             QV::CFindLocation::kGridTime, nullptr, nullptr, nullptr, nGrid);
    if (!finder.Find() || finder.m_pTrack == nullptr)
        return FALSE;
    TakeHit(finder);
    return TRUE;
}

// One notehead anywhere refuses the selection. Other kinds of object are tolerated, but at least
// one rest is required, so an empty selection is refused too.
BOOL CRestTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    bool bRest = false;
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (pObject->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            return FALSE;
        bRest = bRest || pObject->IsKindOf(RUNTIME_CLASS(QV::CRest));
    }
    return bRest ? TRUE : FALSE;
}

BOOL CRestTool::OnKeyDown(CQLView*, UINT nChar, UINT, BOOL, BOOL) {
    if (nChar != VK_LEFT && nChar != VK_RIGHT)
        return FALSE;
    // The arrows go through the frame as ordinary commands and so reach the handlers registered in
    // the constructor. The key counts as handled even without a frame.
    if (GetMainFrame() != nullptr)
        GetMainFrame()->SendMessage(WM_COMMAND, nChar == VK_RIGHT ? 41062 : 41063, 0);
    return TRUE;
}

std::vector<QV::CRest*> CRestTool::SelectedRests() const {
    std::vector<QV::CRest*> rests;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
            if (pObject->IsKindOf(RUNTIME_CLASS(QV::CRest)))
                rests.push_back(static_cast<QV::CRest*>(pObject));
        }
    }
    return rests;
}

// ---- Adding

BOOL CRestTool::AddRestAt(QV::CTrack* pTrack, const QV::CLocation& location, int nLength,
                          int nTuplet, int nVoice) {
    // A missing track or conductor, or a length below one tick, is refused before anything is
    // touched.
    QV::CConductor* pConductor = pTrack == nullptr ? nullptr : pTrack->GetConductor();
    if (pConductor == nullptr || nLength < 1)
        return FALSE;
    // An end past the next barline would cross it; one on the barline is taken.
    const QV::CLocation end = pConductor->AddTicksToLocation(location, nLength);
    // In a measure of 1920 ticks, a rest of 480 at 1440 ends on the barline and is accepted, while
    // one of 960 there is refused.
    const QV::CLocation barline(location.m_nMeasure + 1, QV::TIMEVALUE(0));
    if (barline < end)
        return FALSE;
    OnSelectionChanged(GetMainFrame(), FALSE);
    // The tuplet is passed beside the length because the length already includes it: a triplet 240
    // arrives here as 160 with tuplet 3.
    if (!QV::CRest::AddRest(pTrack, location, nLength, nVoice, nTuplet)) {
        if (GetMainFrame() != nullptr)
            GetMainFrame()->ShowEngineError();
        return FALSE;
    }
    return TRUE;
}

BOOL CRestTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 2, 0, 0, 0, 0))
        return FALSE;
    // The hover preview is erased while the DC is still at hand and before the score changes; the
    // DC is then released ahead of the command.
    RemoveHoverFeedback(pView, dc.get(), FALSE);
    dc.reset();
    QV::CScore* pScore = pView->GetScore();
    if (!pView->BeginCommand("Add Rest", kEditNeverContinues, FALSE, TRUE))
        return FALSE;
    const QV::CLocation location(m_hit.nMeasure, m_hit.time);
    if (!AddRestAt(m_hit.pStaffContext, location, GetRestLength(), m_nTuplet,
                   CNoteTool::GetEntryVoice())) {
        // The command is already open here, so a refused rest has to close it before leaving.
        pScore->CloseCommand(-1);
        return FALSE;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

BOOL CRestTool::DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                             BOOL bMeasureOnly) {
    if (pView == nullptr || !IsAddMode() || pView->GetCurrentPage() == nullptr)
        return FALSE;
    // The same hit test as the click, so the preview shows the snapped place; a time that is not
    // ordinary gets no preview.
    if (!HitTest(x, y, pView, pDC, 0, 1, 2, 0, 0, 0, 0) || !m_hit.time.IsOrdinary())
        return FALSE;
    QV::CStaff* pStaff = nullptr;
    QV::CMeasure* pMeasure = nullptr;
    if (!pView->GetScore()->FindStaffAndMeasure(m_hit.pStaffContext, m_hit.nMeasure, &pStaff,
                                                &pMeasure) ||
        pMeasure == nullptr)
        return FALSE;
    QV::ADDRESTFEEDBACK feedback;
    feedback.time = m_hit.time;
    feedback.nStaffPosition = m_hit.nStaffPosition;
    feedback.nDuration = GetRestLength();
    feedback.nTupletNumber = m_nTuplet;
    RECT r{0, 0, 0, 0};
    const BOOL bDrawn = QV::DrawAddRestFeedback(pMeasure, pDC, feedback, &r, bMeasureOnly);
    // Only a successful measuring pass updates the stored rectangle; a drawing pass leaves it
    // alone.
    if (bMeasureOnly && bDrawn)
        m_feedbackRect = r;
    return bDrawn;
}

// ---- Changing the selected rests

void CRestTool::ChangeRests(BOOL bSetValue, int nValue, BOOL bSetDot, int nDot, BOOL bSetTuplet,
                            int nTuplet) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    struct Work {
        QV::CTrack* pTrack;
        QV::CLocation location;
        int nVoice, nLength;
    };
    // Track, place, voice and length are copied out first, so the loop below does not depend on
    // the rest objects while it alters the measures that hold them.
    std::vector<Work> work;
    for (QV::CRest* pRest : SelectedRests()) {
        work.push_back(Work{pRest->GetStaffContext(), pRest->GetLocation(), pRest->GetVoice(),
                            pRest->GetDurevadDuration()});
    }
    // The empty test comes first, so no command is opened when there is nothing to change.
    if (work.empty() || !pView->BeginCommand("Change Rest", 0, FALSE, TRUE))
        return;
    for (size_t i = 0; i < work.size(); ++i) {
        const Work& w = work[i];
        // A null track marks an entry already covered by an earlier, longer rest.
        if (w.pTrack == nullptr)
            continue;
        int nNewTuplet = 0;
        const int nLength = ChangedRestLength(w.nLength, bSetValue, nValue, bSetDot, nDot,
                                              bSetTuplet, nTuplet, &nNewTuplet);
        // A refusal ends the loop, but the rests changed before it stay and are redrawn below.
        // Success also proves that the track has a conductor, which the next step uses without a
        // test.
        if (!AddRestAt(w.pTrack, w.location, nLength, nNewTuplet, w.nVoice))
            break;
        // The rests that the new one covers leave the work.
        const QV::CLocation end = w.pTrack->GetConductor()->AddTicksToLocation(w.location, nLength);
        // The end is exclusive. With rests of 240 at 0, 240 and 480 all set to 480, the first
        // covers 0 to 480 and drops the second; the third starts at the end and is changed in its
        // turn.
        for (size_t j = i + 1; j < work.size(); ++j) {
            if (work[j].pTrack == w.pTrack && !(work[j].location < w.location) &&
                work[j].location < end)
                work[j].pTrack = nullptr;
        }
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    OnSelectionChanged(GetMainFrame(), FALSE);
}

int CRestTool::ChangedRestLength(int nLength, BOOL bSetValue, int nValue, BOOL bSetDot, int nDot,
                                 BOOL bSetTuplet, int nTuplet, int* pNewTuplet) {
    // The old length is split into value, dots and tuplet so that one part can be replaced. If
    // several flags are set, value wins over dot and dot over tuplet; with none set the length
    // comes back unchanged.
    int nIndex = 0, nDots = 0, nOwnTuplet = 0;
    QV::DurationToNoteValue(nLength, nIndex, nDots, nOwnTuplet);
    // The index counts halvings of 480: 1 gives 240, -1 gives 960. The sign is split because
    // shifting by a negative count is undefined.
    const int nOwnValue = nIndex >= 0 ? 480 >> nIndex : 480 << -nIndex;
    // A new value or dot keeps the rest's own tuplet, in its length and in its zone.
    int nNewTuplet = nOwnTuplet;
    int nNew = nLength;
    if (bSetValue) {
        nNew = ComputeDuration(nValue, nDots, nOwnTuplet);
    } else if (bSetDot) {
        nNew = ComputeDuration(nOwnValue, nDot, nOwnTuplet);
    } else if (bSetTuplet) {
        nNew = nTuplet > 0 ? nOwnValue / nTuplet : nOwnValue;
        nNewTuplet = nTuplet;
    }
    if (pNewTuplet != nullptr)
        *pNewTuplet = nNewTuplet;
    return nNew;
}

// ---- Commands

void CRestTool::OnRestValue(UINT nID) {
    // The id carries the ticks: 37240 gives 240.
    const int nValue = static_cast<int>(nID) - 37000;
    if (IsSelectMode()) {
        ChangeRests(TRUE, nValue, FALSE, 0, FALSE, 0);
        return;
    }
    m_nValue = nValue;
}

void CRestTool::OnRestDot(UINT nID) {
    // "No dot" clears the dot; the dot command toggles it.
    if (IsSelectMode()) {
        // In a mixed selection the dot command removes the dots, since one dotted rest is enough
        // to set bDottedPresent; only a selection without any gets them added.
        const int nDot = nID == ID_REST_NO_DOT ? 0 : m_summary.bDottedPresent ? 0 : 1;
        ChangeRests(FALSE, 0, TRUE, nDot, FALSE, 0);
        return;
    }
    m_nDot = nID == ID_REST_NO_DOT ? 0 : m_nDot == 1 ? 0 : 1;
}

void CRestTool::OnRestTuplet(UINT nID) {
    const int nTuplet = TupletOfRestCommand(nID);
    if (IsSelectMode()) {
        ChangeRests(FALSE, 0, FALSE, 0, TRUE, nTuplet);
        return;
    }
    m_nTuplet = nTuplet;
}

void CRestTool::OnRestVoice(UINT nID) {
    const int nVoice = VoiceOfRestCommand(nID);
    if (!IsSelectMode()) {
        // This sets the voice for the note tool's entry as well.
        CNoteTool::SetEntryVoice(nVoice);
        return;
    }
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    // The list serves only as a test that a rest is selected; ChangeVoice is called on the score
    // and is not handed these rests.
    if (pView == nullptr || pScore == nullptr || SelectedRests().empty())
        return;
    if (!pView->BeginCommand("Change Voice", 0, FALSE, TRUE))
        return;
    if (!pScore->ChangeVoice(nVoice)) {
        GetMainFrame()->ShowEngineError();
        pScore->CloseCommand(-1);
        return;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->UpdatePalettesForTool(nullptr);
}

int CRestTool::GetHiddenState() {
    if (!IsSelectMode())
        return -1;
    const std::vector<QV::CRest*> rests = SelectedRests();
    if (rests.empty())
        return -1;
    bool bHidden = false;
    bool bShown = false;
    // Each rest raises one of the two flags, so both being up means a mixed selection.
    for (QV::CRest* p : rests)
        (p->IsHidden() ? bHidden : bShown) = true;
    return bHidden && bShown ? 2 : bHidden ? 1 : 0;
}

void CRestTool::OnToggleHiding() {
    const int nState = GetHiddenState();
    QV::CScore* pScore = GetScore();
    if (nState < 0 || pScore == nullptr)
        return;
    const std::vector<QV::CRest*> rests = SelectedRests();
    // Only a fully visible selection is hidden. A mixed one, state 2, is first shown as a whole,
    // and a second use then hides it.
    pScore->BeginCommand(nState == 0 ? "Hide Rest" : "Unhide Rest", 0);
    for (QV::CRest* p : rests)
        p->SetHidden(nState == 0 ? TRUE : FALSE);
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CRestTool::OnRevealHiddenRests() {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    QV::CStaffArrangement* pPart = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    if (pView == nullptr || pPart == nullptr)
        return;
    QV::CHideTypesOfObjects types;
    pPart->GetHiddenObjectTypes(types);
    // Despite the array's name, a nonzero entry here means that hidden rests are revealed, as the
    // command labels and the check mark show. The reference points into the local copy, so nothing
    // reaches the part until it is set back below.
    int& nReveal = types.m_nHide[QV::CHideTypesOfObjects::kSeventh];
    nReveal = nReveal != 0 ? 0 : 1;
    if (!pView->BeginCommand(nReveal != 0 ? "Reveal Hidden Rests" : "Hide Hidden Rests", 0, TRUE))
        return;
    // The whole set of types is written back with the undo manager, which is why it was read in
    // full first: the other entries keep their values.
    pPart->SetHiddenObjectTypes(pSong->GetUndoManager(), types);
    pView->EndCommandAndReengrave(pView->GetCurrentPageMeasure(), TRUE, TRUE);
}

// ---- The summary and the command states

void CRestTool::OnSelectionChanged(CMainFrame*, BOOL) {
    // Starting from an empty summary clears the old flags even when there is no selection.
    m_summary = Summary();
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr)
        return;
    // Counting stops at the first object that is not a rest; the rests before it remain in the
    // summary.
    for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (!pObject->IsKindOf(RUNTIME_CLASS(QV::CRest)))
            break;
        int nValue = 0, nDots = 0, nTuplet = 0;
        SplitDuration(static_cast<QV::CRest*>(pObject)->GetDurevadDuration(), nValue, nDots,
                      nTuplet);
        const int nDot = nDots == 1 ? 1 : 0;
        // The first rest is the reference, and later ones only raise the mixed flags. Values 240
        // then 480 leave nValue at 240, set bValuesMixed and mark both as present.
        if (m_summary.nCount == 0) {
            m_summary.nValue = nValue;
            m_summary.nDot = nDot;
            m_summary.nTuplet = nTuplet;
        } else {
            m_summary.bValuesMixed |= nValue != m_summary.nValue ? TRUE : FALSE;
            m_summary.bDotsMixed |= nDot != m_summary.nDot ? TRUE : FALSE;
            m_summary.bTupletsMixed |= nTuplet != m_summary.nTuplet ? TRUE : FALSE;
        }
        ++m_summary.nCount;
        for (int k = 0; k < 8; ++k) {
            if (kRestValues[k] == nValue)
                m_summary.bValuePresent[k] = TRUE;
        }
        // Only a single dot counts as dotted, here and in nDot.
        if (nDots == 1)
            m_summary.bDottedPresent = TRUE;
        m_summary.bTupletPresent[TupletIndex(nTuplet)] = TRUE;
    }
}

void CRestTool::OnUpdateRestValue(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nValue = static_cast<int>(pCmdUI->m_nID) - 37000;
    if (!IsSelectMode()) {
        pCmdUI->SetCheck(nValue == m_nValue ? 1 : 0);
        return;
    }
    int k = 0;
    // An id whose ticks are not in the table leaves k at 8; the test below then shows it unchecked
    // without reading past the array.
    while (k < 8 && kRestValues[k] != nValue)
        ++k;
    const bool bPresent = m_summary.nCount > 0 && k < 8 && m_summary.bValuePresent[k];
    // With 240 and 480 selected, both of their buttons show the indeterminate state 2 and the
    // others 0; with only 240 selected its button shows 1.
    pCmdUI->SetCheck(!bPresent ? 0 : m_summary.bValuesMixed ? 2 : 1);
}

void CRestTool::OnUpdateRestDot(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (!IsSelectMode()) {
        pCmdUI->SetCheck(m_nDot == 1 ? 1 : 0);
        return;
    }
    const bool bPresent = m_summary.nCount > 0 && m_summary.bDottedPresent;
    pCmdUI->SetCheck(!bPresent ? 0 : m_summary.bDotsMixed ? 2 : 1);
}

void CRestTool::OnUpdateRestTuplet(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nTuplet = TupletOfRestCommand(pCmdUI->m_nID);
    if (!IsSelectMode()) {
        pCmdUI->SetCheck(nTuplet == m_nTuplet ? 1 : 0);
        return;
    }
    // The count is tested along with the slot, so "no tuplet" is not checked for an empty
    // selection.
    const bool bPresent = m_summary.nCount > 0 && m_summary.bTupletPresent[TupletIndex(nTuplet)];
    pCmdUI->SetCheck(!bPresent ? 0 : m_summary.bTupletsMixed ? 2 : 1);
}

void CRestTool::OnUpdateRestVoice(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    const int nVoice = VoiceOfRestCommand(pCmdUI->m_nID);
    if (!IsSelectMode()) {
        pCmdUI->SetCheck(CNoteTool::GetEntryVoice() == nVoice ? 1 : 0);
        return;
    }
    // The summary holds no voices, so the selection is read anew at each update. A single object
    // that is not a rest clears the check for every voice.
    QV::CSelectedNotationList* pSelection = GetSelection();
    bool bIn = false;
    bool bOut = false;
    if (pSelection != nullptr) {
        for (QV::CNotation* pObject : pSelection->GetSelectedObjects()) {
            if (!pObject->IsKindOf(RUNTIME_CLASS(QV::CRest))) {
                pCmdUI->SetCheck(0);
                return;
            }
            (static_cast<QV::CRest*>(pObject)->GetVoice() == nVoice ? bIn : bOut) = true;
        }
    }
    pCmdUI->SetCheck(bIn && bOut ? 2 : bIn ? 1 : 0);
}
