// Branch instructions: the order in which playback visits the measures. At the end of a
// measure, the n-th time playback passes it, the n-th instruction of the measure's chain
// says which measure comes next. A target equal to the measure's own index + 1 means "go
// on normally"; targets of 16000 and above are playback's own.
//
// Each conductor measure holds two chains: the automatic one, which the branch pass
// builds from the repeat signs and endings, and the effective one, which playback uses.
// The pass copies the automatic chain into the effective one unless the user edited the
// effective chain (its targets then differ from the automatic chain's). The pass and the
// operations on all measures are the conductor's; the chain operations of one measure
// are the conductor measure's (Cndrmeas.h).
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <string>
#include <vector>

namespace QV {

// Targets from here on are playback's own, not measures.
inline constexpr int kBranchSpecialTarget = 16000;
// Shifting measure numbers leaves targets from here on alone.
inline constexpr int kBranchShiftLimit = 15999;

class CBranchInstruction : public CObject, public CUndoObj {
    DECLARE_SERIAL(CBranchInstruction)
public:
    // For loading.
    CBranchInstruction() = default;
    CBranchInstruction(CUndoManager* pUndo, int nTarget, const std::string& label)
        : CUndoObj(pUndo), m_nTarget(nTarget), m_strLabel(label) {}

    // The next instruction (a reference, so a chain is stored from its head), the target
    // (a word, read back zero-extended) and the label.
    void Serialize(CArchive& ar) override;

    CBranchInstruction* GetNext() const { return m_pNext; }
    int GetTarget() const { return m_nTarget; }
    const std::string& GetLabel() const { return m_strLabel; }
    void SetNext(CUndoManager* pUndo, CBranchInstruction* pNext);
    void SetTarget(CUndoManager* pUndo, int nTarget, const std::string& label);
    // Playback state: pending until the instruction has been taken.
    bool IsPending() const { return m_bPending != 0; }
    void SetPending(bool bPending) { m_bPending = bPending ? 1 : 0; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CBranchInstruction* m_pNext = nullptr;
    int m_nTarget = 0;
    std::string m_strLabel;
    int m_bPending = 1; // not stored, not undone
};

class CBranchInstructionUndoSnapshot : public CUndoSnapshot {
public:
    CBranchInstruction* m_pNext = nullptr;
    int m_nTarget = 0;
    std::string m_strLabel;
};

// One jump of playback: measures nFirst..nLast are played, then the nPass-th
// instruction of measure nLast continues at nTarget.
struct CPlaySegment {
    int nFirst = 0;
    int nLast = 0;
    int nPass = 0;
    int nTarget = 0;
    std::string strLabel;
    int bFlag = 1;
};

// The branch instructions unrolled: the jumps in playing order, and the measure the
// last jump reached (playback goes on from there to the end).
class CPlaySegmentList {
public:
    void Add(const CPlaySegment& segment) { m_segments.push_back(segment); }
    void RemoveAll() { m_segments.clear(); }
    int GetSize() const { return static_cast<int>(m_segments.size()); }
    const CPlaySegment& GetAt(int nIndex) const { return m_segments.at(nIndex); }

    std::vector<CPlaySegment> m_segments;
    int m_nLastTarget = 0;
};

} // namespace QV
