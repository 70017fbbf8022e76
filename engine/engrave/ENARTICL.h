// Articulation engravings: at most two articulation codes of one slice voice, the higher
// code first; 99 means no articulation.
#pragma once

#include "Undo/src/UndoState.h"
#include "engine/engrave/engrave.h"

namespace QV {

class CTrackMeasureSliceVoice;

inline constexpr int kNoArticulation = 99;

// The undoable fields of CEngraveArticulation.
struct CEngraveArticulationUndoState {
    int m_nFirstCode = kNoArticulation;
    int m_nSecondCode = kNoArticulation;
    int m_nPlacement = 1;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
};

using CEngraveArticulationUndoSnapshot =
    CUndoStateSnapshot<CEngraveArticulationUndoState, CEngraveUndoSnapshot>;

class CEngraveArticulation : public CEngrave, public CEngraveArticulationUndoState {
    DECLARE_SERIAL(CEngraveArticulation)
public:
    CEngraveArticulation() = default;
    // Taken by the slice voice; the placement flag is 1 for voice 0, else 0.
    CEngraveArticulation(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice);
    // A copy of codes, placement and offset for another slice voice (which takes it).
    CEngraveArticulation(CUndoManager* pUndo, const CEngraveArticulation& source,
                         CTrackMeasureSliceVoice* pVoice);

    // The two codes, the placement flag (words), the x and y offsets (words,
    // sign-extended). Below schema 477 a code of 8 or 9 loads as 9 or 10.
    void Serialize(CArchive& ar) override;

    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }

    // At most two codes, the higher first; a code already there with the same placement
    // changes nothing.
    void AddArticulation(CUndoManager* pUndo, int nCode, int nPlacement);
    void RemoveArticulation(CUndoManager* pUndo, int nCode);
    // The code alone.
    void SetArticulation(CUndoManager* pUndo, int nCode, int nPlacement);
    // These two only mark the measure: the caller records the engraving first.
    void SetFirstCode(int nCode);
    void SetSecondCode(int nCode);
    void SetPlacement(CUndoManager* pUndo, int nPlacement);
    void SetOffset(CUndoManager* pUndo, const POINT& offset);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

} // namespace QV
