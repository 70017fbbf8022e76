// Spanning engravings: slurs, hairpins, octave lines, pedal marks and shapes, kept in
// their track measure's list.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/engrave/engrave.h"

namespace QV {

class CTrackMeasure;

// A slur, hairpin, octave line, pedal or shape of a measure (the measure's list, newest
// first).
class CEngraveSpanningObject : public CEngrave {
    DECLARE_SERIAL(CEngraveSpanningObject)
public:
    CEngraveSpanningObject() = default;
    // Put first in the measure's list.
    CEngraveSpanningObject(CUndoManager* pUndo, CTrackMeasure* pMeasure);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveSpanningObject* m_pNextObject = nullptr;
    CEngraveSpanningObject* m_pPrevObject = nullptr;
};

class CEngraveSpanningObjectUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveSpanningObject* m_pNextObject = nullptr;
    CEngraveSpanningObject* m_pPrevObject = nullptr;
};

} // namespace QV
