// The score view's own state in each undo step, the commands that show concert or
// transposed pitches, the transposition wizard and the part's name.
#include "app/view/QLView.h"

#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/EditDialogs.h"
#include "app/view/PianoRollManager.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/SongLocator.h"
#include "engine/song/Staffarr.h"
#include "platform/ui/CmdTarget.h"

#include <QWidget>

#include <string>
#include <vector>

using namespace QV;

CQLViewUndoSnapshot::CQLViewUndoSnapshot() = default;
CQLViewUndoSnapshot::~CQLViewUndoSnapshot() = default;

namespace {

// A copy of the locator that the song does not list (so that the snapshot may outlive the
// song, and the song never deletes it behind the snapshot's back).
std::unique_ptr<CNotationPtr> UnlistedCopyOf(const CNotationPtr* pLocator) {
    if (pLocator->m_pSong == nullptr || pLocator->m_pScore == nullptr)
        return nullptr;
    std::unique_ptr<CNotationPtr> p(pLocator->Clone());
    if (p == nullptr)
        return nullptr;
    if (p->m_pSong != nullptr) {
        p->m_pSong->UnregisterLocator(p.get());
        p->m_pSong = nullptr;
    }
    p->m_pNextPtr = p->m_pPrevPtr = nullptr;
    p->ForgetRemembered();
    return p;
}

} // namespace

CUndoSnapshot* CQLView::CreateUndoSnapshot() {
    return new CQLViewUndoSnapshot;
}

CPianoRollMgr* CQLView::GetPianoRollMgr() const {
    const CViewToolHooks& hooks = ViewToolHooks();
    return hooks.pianoRollMgr ? hooks.pianoRollMgr(const_cast<CQLView*>(this)) : nullptr;
}

void CQLView::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CQLViewUndoSnapshot*>(pData);
    CPianoRollMgr* pPianoRoll = GetPianoRollMgr();
    CSelectedNotationList* pSelection = m_pScore != nullptr ? m_pScore->GetSelection() : nullptr;
    if (bSave) {
        p->m_region = m_region;
        p->m_nCurrentPage = m_nCurrentPage;
        const POINT pos = GetScrollPositions();
        p->m_nScrollX = pos.x;
        p->m_nScrollY = pos.y;
        p->m_bPianoRollShown = pPianoRoll != nullptr ? pPianoRoll->IsShown() : FALSE;
        // The locators of this score find their objects afresh.
        if (CSong* pSong = GetSong()) {
            for (CSongLocator* pLocator = pSong->GetFirstLocator(); pLocator != nullptr;
                 pLocator = pLocator->m_pNextPtr) {
                if (pLocator->m_pScore == m_pScore.get())
                    pLocator->m_pCachedObject = nullptr;
            }
        }
        p->m_selection.clear();
        // The entries themselves: the song's own state may already be the other one
        // while an undo runs, so their objects are not looked for here.
        if (pSelection != nullptr) {
            for (const CNotationPtr* pEntry : pSelection->GetMarkedPtrs()) {
                if (std::unique_ptr<CNotationPtr> pLocator = UnlistedCopyOf(pEntry))
                    p->m_selection.push_back(std::move(pLocator));
            }
        }
        p->m_bMarginControlsShown = m_staffControls.IsShown();
        p->m_nPalette = 0;
        p->m_pTool = nullptr;
        p->m_nToolCommand = 0;
        p->m_nToolValue = 0;
        if (ViewToolHooks().saveUndoState)
            ViewToolHooks().saveUndoState(this, p);
        return;
    }
    m_region = p->m_region;
    m_region.SetView(this);
    m_nCurrentPage = p->m_nCurrentPage;
    if (pPianoRoll != nullptr)
        pPianoRoll->SetShown(p->m_bPianoRollShown);
    if (pSelection != nullptr) {
        pSelection->RemoveAll(FALSE);
        // The pages are laid out again after the undo (which empties the selection), so
        // the selection is made once they are: every locator goes back, and an object that
        // no longer exists drops out because its locator finds nothing.
        m_undoSelection.clear();
        for (const std::unique_ptr<CNotationPtr>& pLocator : p->m_selection) {
            pLocator->m_pSong = GetSong();
            std::unique_ptr<CNotationPtr> pCopy = UnlistedCopyOf(pLocator.get());
            pLocator->m_pSong = nullptr;
            if (pCopy != nullptr)
                m_undoSelection.push_back(std::move(pCopy));
        }
        ReapplyUndoSelection(kReapplyAtRestore);
    }
    m_staffControls.SetShown(p->m_bMarginControlsShown);
    if (ViewToolHooks().restoreUndoState)
        ViewToolHooks().restoreUndoState(this, p);
    ScrollTo(p->m_nScrollX, p->m_nScrollY, FALSE);
    InvalidateScore(TRUE);
}

void CQLView::ReapplyUndoSelection(int nStage) {
    CSelectedNotationList* pSelection = m_pScore != nullptr ? m_pScore->GetSelection() : nullptr;
    if (pSelection == nullptr || m_undoSelection.empty())
        return;
    pSelection->RemoveAll(FALSE);
    // Each stands for the song while it is found and copied into the selection (the copy
    // is the song's), and is unlisted again after.
    bool bAllFound = true;
    for (const std::unique_ptr<CNotationPtr>& pLocator : m_undoSelection) {
        pLocator->m_pSong = GetSong();
        pLocator->ForgetRemembered();
        // When the view's state comes back the song's may not be back yet: every locator
        // goes in, to find its object once the song is.
        if (pLocator->Resolve(FALSE) != nullptr || nStage == kReapplyAtRestore)
            pSelection->AddPtr(pLocator.get(), FALSE);
        else
            bAllFound = false;
        pLocator->ForgetRemembered();
        pLocator->m_pSong = nullptr;
    }
    // The pages laid out after the undo may empty the selection again, and objects on
    // pages not laid out yet are looked for once more when the pages are done.
    if ((bAllFound && nStage == kReapplyAfterLayout) || nStage == kReapplyLast)
        m_undoSelection.clear();
}

// ---- Pitches and the part's name

void CQLView::OnShowPitches(BOOL bConcert) {
    if (IsSongPlaying())
        return;
    CSong* pSong = GetSong();
    CStaffArrangement* pCurrent = GetStaffArrangement();
    BOOL bAllParts = TRUE;
    if (pSong->GetArrangementList()->GetCount() >= 2) {
        std::string question = bConcert
                                   ? "Do you wish to show concert pitches for all parts?"
                                   : "Do you wish to show instrument pitch transpositions for all parts?";
        question += "\n\nChoose 'Yes' to apply to all parts.\nChoose 'No' to apply to only to "
                    "the current part";
        if (!pCurrent->GetName().empty())
            question += " (" + pCurrent->GetName() + ")";
        question += ".";
        const int nAnswer = GetUserMessages().MessageBox(question, MB_YESNOCANCEL);
        if (nAnswer == IDCANCEL)
            return;
        bAllParts = nAnswer == IDYES ? TRUE : FALSE;
    }
    if (!BeginCommand(bConcert ? "Show Concert Pitches" : "Show Instrument Transposed Pitches", 0,
                      FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    if (bAllParts)
        pSong->SetConcertPitch(pUndo, bConcert);
    else
        pCurrent->SetConcertPitch(pUndo, bConcert);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::OnTranspose(int nMode) {
    if (IsSongPlaying())
        return;
    CTransposeRequest request(GetSong(), this, nMode);
    if (request.DoModal() == IDOK)
        InvalidateScore(FALSE);
}

void CQLView::OnEditPartName() {
    if (IsSongPlaying())
        return;
    CStaffArrangement* pCurrent = GetStaffArrangement();
    CPartNameRequest dlg(GetSong(), "Part Name", pCurrent->GetName());
    if (dlg.DoModal() != IDOK)
        return;
    if (!BeginCommand("Part Name", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    pCurrent->SetName(GetSong()->GetRecordingManager(), dlg.m_strName, false);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::RegisterUndoStateCommands() {
    OnCommand(ID_SHOW_CONCERT_PITCHES, [this] { OnShowPitches(TRUE); });
    OnCommand(ID_SHOW_TRANSPOSED_PITCHES, [this] { OnShowPitches(FALSE); });
    for (const BOOL bConcert : {TRUE, FALSE}) {
        OnUpdateCommandUI(bConcert ? ID_SHOW_CONCERT_PITCHES : ID_SHOW_TRANSPOSED_PITCHES,
                          [this, bConcert](CCmdUI* pCmdUI) {
                              const BOOL bShown = GetStaffArrangement()->IsConcertPitch();
                              pCmdUI->SetCheck((bShown != FALSE) == (bConcert != FALSE) ? 1 : 0);
                              pCmdUI->Enable(!IsSongPlaying());
                          });
    }
    OnCommand(ID_TRANSPOSE_ACTUAL_PITCHES, [this] { OnTranspose(1); });
    OnCommand(ID_TRANSPOSE_INSTRUMENT_KEY, [this] { OnTranspose(0); });
    for (const UINT nID : {ID_TRANSPOSE_ACTUAL_PITCHES, ID_TRANSPOSE_INSTRUMENT_KEY}) {
        OnUpdateCommandUI(nID, [](CCmdUI* pCmdUI) {
            pCmdUI->Enable(!IsSongPlaying() && CTransposeRequest::IsAvailable());
        });
    }
    // Whether the note tool's changes go to the notation, the performance or both.
    OnCommand(ID_PIANO_ROLL_CHANGES, [this] {
        if (CPianoRollMgr* pPianoRoll = GetPianoRollMgr())
            pPianoRoll->ToggleShown();
        if (QWidget* pFrame = window())
            pFrame->setFocus();
        InvalidateScore(FALSE);
    });
    OnCommand(ID_EDIT_PART_NAME, [this] { OnEditPartName(); });
    OnUpdateCommandUI(ID_EDIT_PART_NAME, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CPartNameRequest::IsAvailable());
    });
}
