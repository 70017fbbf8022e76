// Zones: the voice and tuplet regions of a track measure.
//
// A zone says, from its start up to the start of the next zone that it yields to, whether
// the measure is written in one voice (kind 0) or split into an upper (kind 1) and a lower
// voice (kind 2), and whether that stretch is a tuplet (a count of 3 is a triplet, 5 a
// quintuplet, 0 none). Kind 3 in a lookup means any kind. The voices of note engravings
// match the zone kinds.
//
// The measure's zones form a list sorted by start time. A kind-0 zone ends at the next
// zone of any kind; the upper and lower zones run side by side, so a kind-1 zone ends at
// the next zone that is not of kind 2 and a kind-2 zone at the next that is not of kind 1.
// The last zone ends at the measure's length.
#pragma once

#include "engine/song/music/Location.h"
#include "engine/song/measures/TRACKPOS.h"

namespace QV {

class CEngraveNote;
class CTrackMeasure;
class CTrackMeasureSlice;

class CTrackMeasureZone : public CTrackPosition {
    DECLARE_SERIAL(CTrackMeasureZone)
public:
    // For the archive: the start undefined.
    CTrackMeasureZone();
    // Linked into the measure's zone list (through the measure's AddChild).
    CTrackMeasureZone(CUndoManager* pUndo, CTrackMeasure* pMeasure, const TIMEVALUE& start,
                      int nKind, int nTupletCount);

    // The position record, the start, the kind (a word), the count (a signed word), the
    // hidden-tuplet flag (a byte, schema 475 on) and the no-attack flag (a byte, 476 on).
    void Serialize(CArchive& ar) override;

    // The owning measure.
    CTrackMeasure* GetTrackMeasure() override;
    // The start and the tuplet count follow a stretched time: a count that becomes 3
    // exactly is a triplet, anything else no tuplet.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // ---- Queries
    const TIMEVALUE& GetStart() const { return m_start; }
    int GetKind() const { return m_nKind; }
    int GetTupletCount() const { return m_nTupletCount; }
    bool HasTuplet() const { return m_nTupletCount != 0; }
    bool IsHiddenTuplet() const { return m_bHiddenTuplet != 0; }
    bool IsNoAttack() const { return m_bNoAttack != 0; }
    CTrackMeasureZone* GetNextZone() const { return m_pNext; }
    CTrackMeasureZone* GetPreviousZone() const { return m_pPrev; }
    TIMEVALUE GetEndTime() const;
    // The start of the next zone that changes between one voice and two, else the
    // measure's length.
    TIMEVALUE GetVoiceSpanEnd() const;
    // The length in ticks divided by the count; 0 without tuplet.
    int GetTupletDivisionTicks() const;
    // The slice at the start, not created.
    CTrackMeasureSlice* GetStartSlice() const;
    // The next (previous) zone of this kind; with bStopAtOtherKind, none once a zone of
    // another kind comes first.
    CTrackMeasureZone* GetNextZoneOfKind(bool bStopAtOtherKind) const;
    CTrackMeasureZone* GetPreviousZoneOfKind(bool bStopAtOtherKind) const;
    // The next (previous) zone of this kind or of kind 0; any neighbour for a kind-0 zone.
    CTrackMeasureZone* GetNextZoneInSameVoiceSpan() const;
    CTrackMeasureZone* GetPreviousZoneInSameVoiceSpan() const;
    // Whether the zone holds a grace-note group and, the grace notes left out, its notes
    // could stand in one voice.
    bool HasOnlyGraceNotePolyphony();

    // ---- Setters (each records the zone's state)
    void SetStart(CUndoManager* pUndo, const TIMEVALUE& start);
    void SetKind(CUndoManager* pUndo, int nKind);
    void SetTupletCount(CUndoManager* pUndo, int nCount);

    // ---- Changes (each marks the measure for engraving)
    // The zone becomes the upper voice and a lower-voice zone of the same start and count
    // joins it; with bMerge redundant zones merge.
    void SplitIntoTwoVoices(CUndoManager* pUndo, bool bMerge);
    // A second zone of the same kind and count at the middle.
    void SplitTupletInHalf(CUndoManager* pUndo);
    // The tuplet becomes two tuplets of its count, each half as long; false (nothing
    // changed) without a tuplet or when the half is no whole tick count.
    bool DivideTuplet(CUndoManager* pUndo);
    // The neighbouring zone (the next, then unless bNextOnly the previous) that joins with
    // this one into one tuplet: of the same kind and count, adjacent, as long, and the two
    // together aligned on the measure's meter; null when there is none.
    CTrackMeasureZone* FindJoinableZone(bool bNextOnly) const;
    // This zone and the neighbour become one tuplet of their count (the later zone goes);
    // the measure's refusals are thrown.
    void JoinTuplets(CUndoManager* pUndo, CTrackMeasureZone* pNeighbour);
    // Snaps the notes of the tuplet back to a plain grid; false when no slice of the zone
    // holds a note of its voice.
    bool RemoveTuplet(CUndoManager* pUndo, bool bUseEngravedTimes);
    bool RemoveTupletAndMerge(CUndoManager* pUndo, bool bUseEngravedTimes);
    // Moves note ends inside [from, to] to the zone's divisions.
    void FitNoteEndsToZone(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to);
    // Moves note ends that lie off the zone's grid.
    void RetimeNotes(CUndoManager* pUndo, int nSubdivision);

    // ---- Checks (a failure sets the engine's last error and answers false)
    bool CheckAlignment(bool bCheckEnds, bool bCheckCross);
    static bool CheckNote(CEngraveNote* pNote, CTrackMeasureZone* pZone, const TIMEVALUE& start,
                          const CLocation& end, bool bCheckEnds, bool bCheckCross);
    // Whether the time lies on the tuplet grid: its offset from the start a plain tick
    // count and a multiple of (length / count) / subdivision. The zone must have a tuplet.
    bool IsAlignedToTuplet(const TIMEVALUE& time, int nSubdivision) const;

    // ---- Validation
    void UpdateNoAttackFlag(CUndoManager* pUndo);
    // DropIdleTuplet, and when the tuplet stays UpdateHiddenTupletFlag. True when dropped.
    bool CheckTuplet(CUndoManager* pUndo, CTrackMeasure* pMeasure, int nMeasureIndex, bool bStrict);
    // A tuplet with nothing that needs it loses its count; true when dropped.
    bool DropIdleTuplet(CUndoManager* pUndo, CTrackMeasure* pMeasure, int nMeasureIndex,
                        bool bStrict);
    void UpdateHiddenTupletFlag(CUndoManager* pUndo, CTrackMeasure* pMeasure, int nMeasureIndex);

    CTrackMeasureZone* m_pNext = nullptr;
    CTrackMeasureZone* m_pPrev = nullptr;
    TIMEVALUE m_start;
    int m_nKind = 0;
    int m_nTupletCount = 0;
    int m_bHiddenTuplet = 0;
    int m_bNoAttack = 0;
};

class CTrackMeasureZoneUndoSnapshot : public CTrackPositionUndoSnapshot {
public:
    CTrackMeasureZone* m_pNext = nullptr;
    CTrackMeasureZone* m_pPrev = nullptr;
    TIMEVALUE m_start;
    int m_nKind = 0;
    int m_nTupletCount = 0;
    int m_bHiddenTuplet = 0;
    int m_bNoAttack = 0;
};

} // namespace QV
