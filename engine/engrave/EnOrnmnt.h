// Ornaments: what the track measures keep and walk of them (links, times, locations,
// their records and undo). Their detection, performance and notation join them here.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/Enbeam.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/engrave.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"

namespace QV {

class CConductor;
class CDurevaDC;
class CEngravingFilter;
class CEventOneToManyEngrave;
class CMidiDeviceConfig;
class CNotation;
class CNoteHead;
class CScore;
class CSong;
class CTrack;
class CEventNoteOn;
class CTrackMeasure;
class CTrackMeasureSlice;
class CTrackMeasureSliceVoice;
class CTrackPosition;

// An ornament of a slice: one of the chain of the slice's ornaments (newest first),
// spanning from its start to its end location.
class CEngraveOrnament : public CEngrave {
    DECLARE_SERIAL(CEngraveOrnament)
public:
    CEngraveOrnament() = default;
    // Put first in the slice's ornament chain.
    CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                     const CLocation& end);

    // The base record, the next ornament, the kind word, start and end.
    void Serialize(CArchive& ar) override;

    // Whether a note beginning exactly at the end belongs to the ornament [false].
    virtual BOOL IncludesEnd() const;
    virtual int GetOrnamentCode() const;
    void GetStartLocation(CLocation& location) const { location = m_start; }
    void GetEndLocation(CLocation& location) const { location = m_end; }
    // Start and end, and whether the note at the end belongs to the ornament [false].
    virtual void GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const;
    // Moves start and end by whole measures.
    void ShiftMeasures(CUndoManager* pUndo, int nDelta);
    // Stores start and end, recording the state only when either changes.
    void SetPlaces(CUndoManager* pUndo, const CLocation& start, const CLocation& end);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveOrnament* m_pNextOrnament = nullptr;
    int m_nKindWord = 3;
    CLocation m_start;
    CLocation m_end;
};

class CEngraveOrnamentSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveOrnament* m_pNextOrnament = nullptr;
    int m_nKindWord = 0;
    CLocation m_start;
    CLocation m_end;
};

} // namespace QV
