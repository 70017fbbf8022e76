/*
 * Puts a key signature over a span of measures, on one track or on all tracks. A click in add mode
 * and the change command both settle a first measure, a last measure and a track, then pass them
 * by reference to EditKeySignature, which runs the dialog and may alter all three. The dialog's
 * key, kind and natural-cancel choice stay in members that ApplyKeySignature reads, so it must
 * only run after an edit that returned TRUE. Between the two steps a null track means all tracks.
 */
#include "app/tools/KeySigTool.h"

#include "app/tools/StructureDialogs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/ui/UiTypes.h"

CKeySigTool::CKeySigTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::KeySig) {
    OnCommand(ID_KEYSIG_CHANGE, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_KEYSIG_CHANGE,
                      [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

void CKeySigTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CKeySig));
}

// Only the first selected object decides: a key signature followed by other objects is accepted,
// and the command is ignored.
BOOL CKeySigTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    return !objects.empty() && objects.front()->IsKindOf(RUNTIME_CLASS(QV::CKeySig)) ? TRUE
                                                                                    : FALSE;
}

const CKeyCommand* CKeySigTool::GetKeyCommandTable(int* pCount) {
    // The zero count goes with the null table, so a caller that loops over the count reads
    // nothing.
    if (pCount != nullptr)
        *pCount = 0;
    return nullptr;
}

BOOL CKeySigTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The inner scope destroys the DC holder before the dialog opens. HitTest must succeed
        // first, as the measure and track below are read from m_hit.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 0, 0, 0, 0, 0))
            return FALSE;
    }
    int nFirst = m_hit.nMeasure;
    const int nCount = GetSong()->GetConductor()->GetMeasureCount();
    int nLast = GetSong()->GetViewRangeLastMeasure();
    // A last measure outside the song falls back to the final one: with 40 measures, both -1 and
    // 40 become 39.
    if (nLast < 0 || nLast >= nCount)
        nLast = nCount - 1;
    // A complete range supplies only the end of the span; the start stays at the clicked measure,
    // and nRangeFirst is discarded.
    if (pView->GetRangeSelection().IsComplete()) {
        int nRangeFirst = 0;
        pView->GetMeasureRange(nRangeFirst, nLast);
    }
    QV::CTrack* pTrack = m_hit.pStaffContext;
    if (!EditKeySignature(nFirst, nLast, pTrack))
        return FALSE;
    ApplyKeySignature(pTrack, nFirst, nLast);
    return TRUE;
}

void CKeySigTool::ShowContextMenu() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    int nFirst = 0, nLast = 0;
    QV::CTrack* pTrack = nullptr;
    if (IsAddMode()) {
        CRangeSelection& range = pView->GetRangeSelection();
        if (!range.IsComplete()) {
            ShowMessage("Click location in score where you wish to insert key signature.");
            return;
        }
        pView->GetMeasureRange(nFirst, nLast);
        // A range over several tracks or all staves leaves the track null, and EditKeySignature
        // then picks the staff whose key the dialog starts from.
        if (range.GetFirstTrack() == range.GetLastTrack() && !range.IsAllStaves())
            pTrack = range.GetFirstTrack();
    } else {
        QV::CNotation* pFirst = GetFirstSelected();
        if (pFirst == nullptr) {
            ShowMessage("Select key signature in score to change it.");
            return;
        }
        if (!pFirst->IsKindOf(RUNTIME_CLASS(QV::CKeySig)))
            return;
        auto* pKey = static_cast<QV::CKeySig*>(pFirst);
        nFirst = pKey->GetMeasureNumber();
        // The span runs on to the last measure with the same key, compared as concert keys when
        // the arrangement value is 0.
        nLast = pKey->LastMeasureWithSameKey(pScore->GetArrangementValue() == 0);
        pTrack = pKey->GetStaffContext();
    }
    if (EditKeySignature(nFirst, nLast, pTrack))
        ApplyKeySignature(pTrack, nFirst, nLast);
}

// The arguments are both input and result, and are written back only once the dialog is accepted,
// except that a null track may already have been replaced by the first visible staff's.
BOOL CKeySigTool::EditKeySignature(int& nFirst, int& nLast, QV::CTrack*& pTrack) {
    QV::CSong* pSong = GetSong();
    QV::CScore* pScore = GetScore();
    if (pSong == nullptr || pScore == nullptr)
        return FALSE;
    if (pTrack == nullptr) {
        QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
        QV::CStaffDescription* pStaff =
            pArrangement == nullptr ? nullptr : pArrangement->GetFirstVisibleStaff(true);
        pTrack = pStaff == nullptr ? nullptr : pStaff->GetTrack();
    }
    QV::CTrackMeasure* pMeasure =
        pTrack == nullptr ? nullptr : pTrack->GetMeasure(nFirst, nullptr, false);
    if (pMeasure == nullptr)
        return FALSE;
    const bool bWritten = pScore->GetArrangementValue() != 0;
    const QV::KEYSIG& key = bWritten ? pMeasure->GetWrittenKey() : pMeasure->GetConcertKey();
    CKeySigRequest request;
    request.m_pSong = pSong;
    request.m_pTrack = pTrack;
    request.m_nFirst = nFirst;
    request.m_nLast = nLast;
    request.m_nAccidentals = key.m_nAccidentals;
    request.m_nKind = key.m_nKind;
    // All staves can be chosen only while concert keys are shown; in a written arrangement the
    // result always names one track.
    request.m_bAllowAllStaves = bWritten ? FALSE : TRUE;
    request.m_bNaturalCancel = pMeasure->GetKeyMark() != 0 ? TRUE : FALSE;
    // An accepted dialog with a reversed span, such as 8 to 5, counts as cancelled.
    if (request.DoModal() != IDOK || request.m_nLast < request.m_nFirst)
        return FALSE;
    m_nAccidentals = request.m_nAccidentals;
    m_nKind = request.m_nKind;
    m_bAllStaves = request.m_bAllowAllStaves && request.m_bAllStaves ? TRUE : FALSE;
    // A key without accidentals always cancels the previous one with naturals.
    m_bNaturalCancel = request.m_bNaturalCancel || m_nAccidentals == 0 ? TRUE : FALSE;
    nFirst = request.m_nFirst;
    nLast = request.m_nLast;
    if (m_bAllStaves)
        pTrack = nullptr;
    return TRUE;
}

void CKeySigTool::ApplyKeySignature(QV::CTrack* pTrack, int nFirst, int nLast) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    if (!pView->BeginCommand("Set Key Signature", 0, FALSE, TRUE))
        return;
    // A null track forces concert pitch, so one key can be given to all tracks alike.
    const bool bConcert = pTrack == nullptr || pScore->GetArrangementValue() == 0;
    if (pTrack == nullptr) {
        POSITION pos = nullptr;
        for (QV::CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = pSong->GetTrackList()->GetNextTrack(pos))
            p->SetKeySignatureRange(nFirst, nLast, m_nAccidentals, m_nKind, bConcert,
                                    m_bNaturalCancel != FALSE);
    } else {
        pTrack->SetKeySignatureRange(nFirst, nLast, m_nAccidentals, m_nKind, bConcert,
                                     m_bNaturalCancel != FALSE);
    }
    // One notation update follows after all tracks have been changed, rather than one per track.
    pScore->UpdateNotation(-1, TRUE, 0);
}
