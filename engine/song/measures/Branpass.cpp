// The branch pass and the chain operations of the conductor measures and the conductor.
#include "engine/song/measures/Branpass.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/Archive.h"

#include <cstdio>

namespace QV {

// ---------------------------------------------------------------------------------------
// CBranchInstruction

IMPLEMENT_SERIAL(CBranchInstruction, CObject, 513 | VERSIONABLE_SCHEMA)

void CBranchInstruction::Serialize(CArchive& ar) {
    // Reading has to follow the order of writing: link, target, label. The target travels as a
    // 16-bit word, so it comes back as a value from 0 to 65535. The pending mark is not written;
    // ResetBranchCursors sets it anew.
    if (ar.IsStoring()) {
        ar << m_pNext;
        ar << static_cast<WORD>(m_nTarget);
        ar << m_strLabel;
        return;
    }
    ar >> m_pNext;
    WORD w = 0;
    ar >> w;
    m_nTarget = w;
    ar >> m_strLabel;
}

void CBranchInstruction::SetNext(CUndoManager* pUndo, CBranchInstruction* pNext) {
    // The state is saved before the link changes, so that undo gets the old value.
    SaveUndoState(pUndo);
    m_pNext = pNext;
}

// Target and label change under one saved state and so are undone together.
void CBranchInstruction::SetTarget(CUndoManager* pUndo, int nTarget, const std::string& label) {
    SaveUndoState(pUndo);
    m_nTarget = nTarget;
    m_strLabel = label;
}

CUndoSnapshot* CBranchInstruction::CreateUndoSnapshot() {
    return new CBranchInstructionUndoSnapshot;
}

// Carries the same fields both ways, into the snapshot when bSave is set and back otherwise. A new
// field that undo must restore belongs in both branches.
void CBranchInstruction::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CBranchInstructionUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pNext = m_pNext;
        p->m_nTarget = m_nTarget;
        p->m_strLabel = m_strLabel;
    } else {
        m_pNext = p->m_pNext;
        m_nTarget = p->m_nTarget;
        m_strLabel = p->m_strLabel;
    }
}

// ---------------------------------------------------------------------------------------
// The chains of one conductor measure

CBranchInstruction*& CConductorMeasure::ChainHead(int nWhich) {
    // Returns the head pointer itself by reference, so that callers can replace the head of the
    // chain. Any value other than kBranchAutomatic selects the effective chain.
    return nWhich == kBranchAutomatic ? m_pAutomaticBranch : m_pEffectiveBranch;
}

CBranchInstruction* CConductorMeasure::GetBranchChain(int nWhich) const {
    return nWhich == kBranchAutomatic ? m_pAutomaticBranch : m_pEffectiveBranch;
}

// A measure has one cursor for both chains; ResetBranchCursors decides which chain it walks. Null
// means that the chain is used up, and UnrollBranchInstructions then goes on to the next measure.
CBranchInstruction* CConductorMeasure::TakeNextBranch() {
    CBranchInstruction* p = m_pBranchCursor;
    if (p != nullptr) {
        m_pBranchCursor = p->m_pNext;
    }
    return p;
}

int CConductorMeasure::GetBranchCount(int nWhich) const {
    int n = 0;
    for (const CBranchInstruction* p = GetBranchChain(nWhich); p != nullptr; p = p->m_pNext) {
        ++n;
    }
    return n;
}

// Counts from 1, so the position in the chain is also the number of the pass; 0 means that the
// instruction is not in this chain.
int CConductorMeasure::GetBranchIndex(const CBranchInstruction* pInstruction, int nWhich) const {
    int n = 1;
    for (const CBranchInstruction* p = GetBranchChain(nWhich); p != nullptr; p = p->m_pNext, ++n) {
        if (p == pInstruction) {
            return n;
        }
    }
    return 0;
}

// Appends at the end, since the position decides the pass. The object whose link changes is the
// one saved for undo: the measure for the first instruction, the previous last instruction for
// later ones.
void CConductorMeasure::AddBranch(CUndoManager* pUndo, int nWhich, int nTarget,
                                  const std::string& label) {
    auto* pNew = new CBranchInstruction(pUndo, nTarget, label);
    CBranchInstruction*& pHead = ChainHead(nWhich);
    if (pHead == nullptr) {
        SaveUndoState(pUndo);
        pHead = pNew;
        m_pBranchCursor = pNew;
        return;
    }
    CBranchInstruction* pLast = pHead;
    while (pLast->m_pNext != nullptr) {
        pLast = pLast->m_pNext;
    }
    QV_ASSERT(pLast->m_pNext == nullptr);
    pLast->SetNext(pUndo, pNew);
}

// Fills missing passes with instructions that go on normally. For measure 2 with an empty chain
// and nPass 2 it adds two instructions with target 3 and returns the second, which the caller can
// then aim elsewhere.
CBranchInstruction* CConductorMeasure::GetOrCreateBranch(CUndoManager* pUndo, int nWhich,
                                                         int nPass) {
    QV_ASSERT(nPass >= 1);
    const int nGoOn = GetMeasureIndex() + 1;
    while (GetBranchCount(nWhich) < nPass) {
        AddBranch(pUndo, nWhich, nGoOn, std::string());
    }
    CBranchInstruction* p = GetBranchChain(nWhich);
    for (int i = 1; i < nPass; ++i) {
        p = p->m_pNext;
    }
    return p;
}

void CConductorMeasure::ClearBranchChain(CUndoManager* pUndo, int nWhich) {
    CBranchInstruction*& pHead = ChainHead(nWhich);
    if (pHead == nullptr) {
        return;
    }
    // Saved while the head still points at the chain, so that undo can bring the chain back.
    SaveUndoState(pUndo);
    CBranchInstruction* p = pHead;
    pHead = nullptr;
    // The cursor may point at an instruction that is about to be deleted.
    m_pBranchCursor = nullptr;
    while (p != nullptr) {
        // The link is read before the delete, after which the instruction must not be used.
        CBranchInstruction* pNext = p->m_pNext;
        p->UndoableDelete(pUndo);
        p = pNext;
    }
}

// A used-up chain goes on normally anyway, so trailing instructions of that kind are redundant. In
// measure 4 the targets 0, 5, 2, 5, 5 shrink to 0, 5, 2; the 5 in the middle stays because it
// holds the second pass.
void CConductorMeasure::TrimBranchChain(CUndoManager* pUndo, int nWhich) {
    const int nGoOn = GetMeasureIndex() + 1;
    // The last instruction that is not go-on-normally: everything after it goes.
    CBranchInstruction* pKeep = nullptr;
    for (CBranchInstruction* p = GetBranchChain(nWhich); p != nullptr; p = p->m_pNext) {
        if (p->m_nTarget != nGoOn) {
            pKeep = p;
        }
    }
    CBranchInstruction* pRest = nullptr;
    if (pKeep == nullptr) {
        // Nothing is worth keeping, so the whole chain goes and the measure's head changes. In the
        // other branch only the link of pKeep changes, and SetNext saves that.
        CBranchInstruction*& pHead = ChainHead(nWhich);
        if (pHead == nullptr) {
            return;
        }
        SaveUndoState(pUndo);
        pRest = pHead;
        pHead = nullptr;
    } else {
        if (pKeep->m_pNext == nullptr) {
            return;
        }
        pRest = pKeep->m_pNext;
        pKeep->SetNext(pUndo, nullptr);
    }
    m_pBranchCursor = nullptr;
    while (pRest != nullptr) {
        CBranchInstruction* pNext = pRest->m_pNext;
        pRest->UndoableDelete(pUndo);
        pRest = pNext;
    }
}

// Compares the two chains target by target; labels do not count. The chains are equal only if both
// run out together, so 0, 5 against 0 counts as edited.
void CConductorMeasure::UpdateBranchEditedFlag(CUndoManager* pUndo) {
    const CBranchInstruction* a = m_pEffectiveBranch;
    const CBranchInstruction* b = m_pAutomaticBranch;
    while (a != nullptr && b != nullptr && a->m_nTarget == b->m_nTarget) {
        a = a->m_pNext;
        b = b->m_pNext;
    }
    const int bEdited = (a != nullptr || b != nullptr) ? 1 : 0;
    // Saves an undo state only when the flag really changes.
    if (bEdited != m_bBranchChainEdited) {
        SaveUndoState(pUndo);
        m_bBranchChainEdited = bEdited;
    }
}

// ---------------------------------------------------------------------------------------
// The conductor's branch operations

namespace {

// A label longer than 63 characters is cut to fit the buffer.
std::string FormatLabel(const char* format, int n) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, n);
    return buffer;
}

} // namespace

// Rebuilds the automatic chains from repeats and endings, then refreshes the effective ones. With
// a repeat start at measure 0, ending 1 and a repeat end at 3 and ending 2 at 4, measure 3 gets a
// jump to 0, and measure 2 gets target 3 for pass 1 and target 4 for pass 2. Does nothing while a
// re-barring is active.
void CConductor::BuildBranchInstructions(CUndoManager* pUndo) {
    if (m_reBar.bActive) {
        return;
    }
    const int nCount = GetMeasureCount();
    ClearBranchInstructions(pUndo, kBranchAutomatic);
    int nRepeatStart = 0;
    // Is -1 until an ending is met after the latest repeat start.
    int nFirstEnding = -1;
    // One bit per ending number, bit 0 for ending 1, kept from the measure where the ending is
    // marked until a repeat start or repeat end.
    int nOpenEndings = 0;
    for (int i = 0; i < nCount; ++i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        if (pMeasure->IsStartRepeat()) {
            nOpenEndings = 0;
            nRepeatStart = i;
            nFirstEnding = -1;
        }
        const int nEndings = pMeasure->GetEndingNumbers() & 0xFFFF;
        if (nEndings != 0) {
            nOpenEndings = nEndings;
            // The first ending needs no jump, as it is reached by going on. If it lies at measure
            // 0 there is no measure before it to jump from, hence the test for more than 0 below.
            if (nFirstEnding < 0) {
                nFirstEnding = i;
            } else if (nFirstEnding > 0) {
                // The measure before the first ending jumps here on the passes of these
                // endings.
                for (int b = 1; b <= 16; ++b) {
                    if ((nEndings & (1 << (b - 1))) != 0) {
                        SetBranchInstruction(pUndo, kBranchAutomatic, nFirstEnding - 1, b, i,
                                             FormatLabel("go to ending #%i", b));
                    }
                }
            }
        }
        if (pMeasure->IsEndRepeat()) {
            // One jump back for each open ending number: bits 3, for endings 1 and 2, give two
            // jumps, so the section is repeated after both passes.
            if (nOpenEndings != 0) {
                for (int b = 1; b <= 16; ++b) {
                    if ((nOpenEndings & (1 << (b - 1))) != 0) {
                        pMeasure->AddBranch(pUndo, kBranchAutomatic, nRepeatStart,
                                            FormatLabel("repeat at end of ending #%i", b));
                    }
                }
            } else {
                pMeasure->AddBranch(pUndo, kBranchAutomatic, nRepeatStart, "single repeat");
            }
            nOpenEndings = 0;
        }
    }
    // Covers all measures, but leaves alone those whose effective chain was edited.
    ApplyAutomaticInstructions(pUndo, true, 0, -1);
}

void CConductor::ClearBranchInstructions(CUndoManager* pUndo, int nWhich) {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        GetConductorMeasure(i)->ClearBranchChain(pUndo, nWhich);
    }
}

// Passes before nPass that do not exist yet are created as go-on-normally. Only a change to the
// effective chain touches the edited flag here.
void CConductor::SetBranchInstruction(CUndoManager* pUndo, int nWhich, int nMeasure, int nPass,
                                      int nTarget, const std::string& label) {
    CConductorMeasure* pMeasure = GetConductorMeasure(nMeasure, pUndo, true);
    CBranchInstruction* p = pMeasure->GetOrCreateBranch(pUndo, nWhich, nPass);
    p->SetTarget(pUndo, nTarget, label);
    if (nWhich != kBranchEffective) {
        return;
    }
    // Tested before trimming, because trimming may delete p itself. With an instruction after it,
    // p must stay to hold its pass.
    if (nTarget == nMeasure + 1 && p->m_pNext == nullptr) {
        pMeasure->TrimBranchChain(pUndo, kBranchEffective);
    }
    pMeasure->UpdateBranchEditedFlag(pUndo);
}

// A negative nLast, or one past the end, means the last measure; a negative nFirst means measure
// 0. With bOnlyUnedited false, edited chains are replaced too and lose their edited flag.
void CConductor::ApplyAutomaticInstructions(CUndoManager* pUndo, bool bOnlyUnedited, int nFirst,
                                            int nLast) {
    const int nCount = GetMeasureCount();
    const int nEnd = nLast < 0 || nLast >= nCount ? nCount - 1 : nLast;
    for (int i = nFirst < 0 ? 0 : nFirst; i <= nEnd; ++i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        if (bOnlyUnedited && pMeasure->IsBranchChainEdited()) {
            continue;
        }
        pMeasure->ClearBranchChain(pUndo, kBranchEffective);
        if (pMeasure->IsBranchChainEdited()) {
            pMeasure->SaveUndoState(pUndo);
            pMeasure->m_bBranchChainEdited = 0;
        }
        // Copies values into new instructions, so the two chains share no nodes and can be changed
        // and deleted separately.
        for (const CBranchInstruction* p = pMeasure->GetBranchChain(kBranchAutomatic); p != nullptr;
             p = p->m_pNext) {
            pMeasure->AddBranch(pUndo, kBranchEffective, p->m_nTarget, p->m_strLabel);
        }
    }
}

// Has to run before each walk with TakeNextBranch, as it rewinds the cursors. With a start at
// measure 5, a chain 3, 7 in measure 2 has its first instruction skipped, so a jump back there
// takes the 7 next. A head that jumps is not skipped.
void CConductor::ResetBranchCursors(int nStartMeasure, int nWhich) {
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        CBranchInstruction* pHead = pMeasure->GetBranchChain(nWhich);
        for (CBranchInstruction* p = pHead; p != nullptr; p = p->m_pNext) {
            p->SetPending(true);
        }
        pMeasure->SetBranchCursor(pHead);
        // Playback starting later has passed the measures before it once.
        if (i < nStartMeasure && pHead != nullptr && pHead->m_nTarget == i + 1) {
            pHead->SetPending(false);
            pMeasure->SetBranchCursor(pHead->m_pNext);
        }
    }
}

// Works on the indices from before the change, so it must run before the measures are inserted or
// removed. Inserting 2 measures at 4 (nFirst 4, nLast 5) turns a jump to 6 into 8; deleting 4 to 5
// turns a jump to 7 into 5.
void CConductor::ShiftBranchTargets(CUndoManager* pUndo, bool bInserted, int nFirst, int nLast) {
    const int nCount = nLast - nFirst + 1;
    if (nCount <= 0) {
        return;
    }
    if (m_reBar.bActive) {
        // The branch pass at the re-barring's end makes every chain but the edited ones
        // anew: they go now, and only the edited ones follow the measures.
        if (!m_reBar.bChainsCleared) {
            // Clearing is done once per re-barring; later calls rely on bEditedChains as found
            // here.
            m_reBar.bChainsCleared = true;
            for (int i = 0; i < GetMeasureCount(); ++i) {
                CConductorMeasure* pMeasure = GetConductorMeasure(i);
                pMeasure->ClearBranchChain(pUndo, kBranchAutomatic);
                if (pMeasure->IsBranchChainEdited()) {
                    m_reBar.bEditedChains = true;
                } else {
                    pMeasure->ClearBranchChain(pUndo, kBranchEffective);
                }
            }
        }
        // Without edited chains there is nothing left to shift.
        if (!m_reBar.bEditedChains) {
            return;
        }
    }
    for (int i = 0; i < GetMeasureCount(); ++i) {
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        // The index the measure will have after the change.
        int nNewIndex = i;
        if (bInserted && i >= nFirst) {
            nNewIndex = i + nCount;
        } else if (!bInserted && i > nLast) {
            nNewIndex = i - nCount;
        }
        for (int nWhich : {kBranchEffective, kBranchAutomatic}) {
            for (CBranchInstruction* p = pMeasure->GetBranchChain(nWhich); p != nullptr;
                 p = p->m_pNext) {
                const int nTarget = p->m_nTarget;
                // Targets from this limit up are left as they are.
                if (nTarget >= kBranchShiftLimit) {
                    continue;
                }
                int nNew = nTarget;
                if (nTarget == i + 1) {
                    // Go on normally stays go on normally.
                    nNew = nNewIndex + 1;
                } else if (bInserted) {
                    if (nTarget >= nFirst) {
                        nNew = nTarget + nCount;
                    }
                } else if (nTarget > nLast) {
                    nNew = nTarget - nCount;
                } else if (nTarget >= nFirst) {
                    // The target lies in the deleted block, so the instruction becomes
                    // go-on-normally and keeps its place for the pass count.
                    nNew = nNewIndex + 1;
                }
                if (nNew != nTarget) {
                    p->SetTarget(pUndo, nNew, p->m_strLabel);
                }
            }
        }
    }
    // Trailing go-on-normally instructions are dropped once the measures have their new
    // indices; measures of a deleted block go with the block.
    for (int i = 0; i < GetMeasureCount(); ++i) {
        if (!bInserted && i >= nFirst && i <= nLast) {
            continue;
        }
        CConductorMeasure* pMeasure = GetConductorMeasure(i);
        int nNewIndex = i;
        if (bInserted && i >= nFirst) {
            nNewIndex = i + nCount;
        } else if (!bInserted && i > nLast) {
            nNewIndex = i - nCount;
        }
        for (int nWhich : {kBranchEffective, kBranchAutomatic}) {
            CBranchInstruction* pKeep = nullptr;
            for (CBranchInstruction* p = pMeasure->GetBranchChain(nWhich); p != nullptr;
                 p = p->m_pNext) {
                // Compared with the new index, because the loop above has already rewritten the
                // targets to it.
                if (p->m_nTarget != nNewIndex + 1) {
                    pKeep = p;
                }
            }
            CBranchInstruction* pRest = nullptr;
            if (pKeep == nullptr) {
                pRest = pMeasure->GetBranchChain(nWhich);
                if (pRest != nullptr) {
                    pMeasure->ClearBranchChain(pUndo, nWhich);
                }
                continue;
            }
            pRest = pKeep->m_pNext;
            if (pRest == nullptr) {
                continue;
            }
            // Cut off before the rest is deleted, so that the kept part does not point at deleted
            // instructions.
            pKeep->SetNext(pUndo, nullptr);
            while (pRest != nullptr) {
                CBranchInstruction* pNext = pRest->m_pNext;
                pRest->UndoableDelete(pUndo);
                pRest = pNext;
            }
        }
    }
}

// Walks the measures in playing order and records a segment at each jump. With four measures and a
// repeat from 3 back to 0, the list gets one segment, 0 to 3, pass 1, target 0. The stretch after
// the last jump is not added; m_nLastTarget tells where it starts, 0 if there was no jump. The
// walk uses up the measures' own cursors, so another walk needs a reset first.
void CConductor::UnrollBranchInstructions(CPlaySegmentList& list, int nWhich) {
    list.m_nLastTarget = 0;
    ResetBranchCursors(0, nWhich);
    const int nCount = GetMeasureCount();
    int m = 0;
    // First measure of the stretch being played; moves to the target at each jump.
    int s = 0;
    // Every instruction is taken at most once, so the walk ends.
    while (m >= 0 && m < nCount) {
        CConductorMeasure* pMeasure = GetConductorMeasure(m);
        CBranchInstruction* p = pMeasure->TakeNextBranch();
        if (p == nullptr) {
            ++m;
            continue;
        }
        p->SetPending(false);
        // Going on normally uses up a pass but does not end the segment.
        if (p->m_nTarget == m + 1) {
            ++m;
            continue;
        }
        CPlaySegment segment;
        segment.nFirst = s;
        segment.nLast = m;
        segment.nPass = pMeasure->GetBranchIndex(p, nWhich);
        segment.nTarget = p->m_nTarget;
        segment.strLabel = p->m_strLabel;
        list.Add(segment);
        s = p->m_nTarget;
        list.m_nLastTarget = p->m_nTarget;
        // A target outside the measures ends the walk, after its segment has been recorded.
        m = p->m_nTarget;
    }
}

} // namespace QV
