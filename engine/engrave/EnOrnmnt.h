// Ornaments, grace-note groups and spanning objects: what the track measures keep and walk
// of them (links, times, locations, their records and undo), and the engraving run of a
// song. Their detection, performance and notation join them here.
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

// Grace notes (or an appoggiatura) before their principal note at the group's end.
class CEngraveGraceNoteGroup : public CEngraveOrnament {
    DECLARE_SERIAL(CEngraveGraceNoteGroup)
public:
    CEngraveGraceNoteGroup() = default;
    CEngraveGraceNoteGroup(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                           const CLocation& end, bool bAppoggiatura);

    // The ornament's record, then the appoggiatura flag (byte).
    void Serialize(CArchive& ar) override;
    BOOL IncludesEnd() const override { return TRUE; }
    // Start and end; the principal at the end belongs to the group.
    void GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const override;
    // 12 grace notes, 13 an appoggiatura.
    int GetOrnamentCode() const override { return m_bAppoggiatura != 0 ? 13 : 12; }
    bool IsAppoggiatura() const { return m_bAppoggiatura != 0; }

    int m_bAppoggiatura = 0;
};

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

// The engraving run over a range of measures of one score: answers 0 when the current
// staff arrangement shows no visible staff of a non-conductor track, else 1, and then
// marks every track measure of the song as engraved. *pnLayoutCount receives the count
// of measures the layout must reach.
BOOL EngraveSong(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                 CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                 void* pReserved, int* pnLayoutCount, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter);

} // namespace QV
