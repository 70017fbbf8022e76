// Spanning engravings: slurs, hairpins, octave lines, pedal marks and shapes. Each runs
// from its start in the track measure that owns it (the measure's list, newest first) to
// an end location, possibly in a later measure and on the staff of another track.
//
// Every change marks the measures it spans before and after, on every staff it crosses,
// so that they are engraved anew.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/engrave/engrave.h"
#include "engine/song/music/Location.h"

#include <memory>
#include <vector>

namespace QV {

class CScore;
class CSpanningObject;
class CSystem;
class CTrack;
class CTrackMeasure;

class CEngraveSpanningObject;

// The undoable fields of CEngraveSpanningObject.
struct CEngraveSpanningObjectUndoState {
    TIMEVALUE m_startTime{};
    CLocation m_end{};
    CTrack* m_pEndTrack = nullptr;
    int m_nStartHeight = 0;
    int m_nEndHeight = 0;
    int m_nStartOffset = 0;
    int m_nEndOffset = -64;
    CEngraveSpanningObject* m_pNextObject = nullptr;
    CEngraveSpanningObject* m_pPrevObject = nullptr;
};
using CEngraveSpanningObjectUndoSnapshot =
    CUndoStateSnapshot<CEngraveSpanningObjectUndoState, CEngraveUndoSnapshot>;

class CEngraveSpanningObject : public CEngrave, public CEngraveSpanningObjectUndoState {
    DECLARE_SERIAL(CEngraveSpanningObject)
public:
    // For the archive.
    CEngraveSpanningObject() = default;
    // Starting at the time in the measure, ending at the measure's end (end offset -64),
    // on the measure's own track; the measure takes it first in its list and is marked.
    CEngraveSpanningObject(CUndoManager* pUndo, CTrackMeasure* pOwner,
                           const TIMEVALUE& startTime = g_tvZero, int nStartOffset = 0);
    // A copy for another track, its ends moved by the ticks. It is not yet in a measure:
    // CloneToTrack gives it to the destination track's measure of its new start (made
    // when missing) once the whole object is built.
    CEngraveSpanningObject(CUndoManager* pUndo, const CEngraveSpanningObject& source,
                           CTrack* pDestination, int nTickOffset);

    // The engraving's record, the start time, the end (without grace offset), the end
    // track, then the two heights and the two offsets as 16-bit words.
    void Serialize(CArchive& ar) override;

    // ---- Engraving operations
    // Asserts that the object is a spanning notation object.
    void SetNotationObject(CNotation* pNotation) override;
    CNotation* GetNotationObject() const override;
    // The owner, which must be a track measure.
    CTrackMeasure* GetTrackMeasure() const override;
    // Records the state only.
    void PrepareChange(CUndoManager* pUndo) override;

    // ---- Spanning operations
    // Moves the end by delta measures (after a deletion, an end inside the deleted block
    // goes to the start of what follows it, and never before the start); answers delta.
    virtual int ShiftMeasures(CUndoManager* pUndo, int nDelta, int nFirstMeasure);
    // Puts the start before the end (or the smaller offset first at one place); answers 1
    // when it swapped them.
    virtual int Normalize(CUndoManager* pUndo);
    // A copy of the same class in another track (every concrete class makes its own).
    virtual CEngraveSpanningObject* CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                 int nTickOffset) const;

    // ---- Ends
    CLocation GetStartLocation() const;
    const TIMEVALUE& GetStartTime() const { return m_startTime; }
    const CLocation& GetEnd() const { return m_end; }
    CTrack* GetEndTrack() const { return m_pEndTrack; }
    int GetEndMeasureNumber() const { return m_nEndMeasureNumber; }
    void SetStart(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location);
    void SetEnd(CUndoManager* pUndo, const CLocation& location);
    void SetEndTrack(CUndoManager* pUndo, CTrack* pTrack);
    void SetStartHeight(CUndoManager* pUndo, int nHeight);
    void SetEndHeight(CUndoManager* pUndo, int nHeight);
    void SetStartOffset(CUndoManager* pUndo, int nOffset);
    void SetEndOffset(CUndoManager* pUndo, int nOffset);
    // Records the state and marks the span as it stands.
    void PrepareSpanChange(CUndoManager* pUndo);
    // Marks the measures from the start's to the end's on every staff from the owner's
    // track to the end track, in the order of the song's staff arrangement.
    void MarkMeasuresForEngraving();
    // Raises the song's furthest spanning end to the end's measure.
    void UpdateSongSpanEnd();
    // Takes the object's anchors again after a file of an older program was read, without
    // undo: a missing end track is the owner's track, an end before the start moves to the
    // start, the end measure number follows the end, and the song's furthest spanning end
    // is raised to it.
    void RefreshAnchors();
    // The next engraving after this one in the measure's list of exactly the class.
    CEngraveSpanningObject* FindLinkedOfClass(const CRuntimeClass* pClass) const;
    // The classes that continue into a new system: hairpin, pedal, octave line, slur.
    static const CRuntimeClass* const* GetSpanningClasses(int& nCount);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // the spanning object in the current score; not stored
    int m_nEndMeasureNumber = 0;            // not stored

protected:
    // Joins the owner's list and marks the owner.
    void AttachToOwner(CUndoManager* pUndo, CTrackMeasure* pOwner);
    // A whole copy (the copy constructor of the class) joins the destination track's
    // measure of its start. Nothing is linked before the copy is complete, so a copy that
    // fails part way leaves no trace in any measure.
    template <class T>
    static T* MakeCopy(CUndoManager* pUndo, const T& source, CTrack* pDestination,
                       int nTickOffset) {
        auto p = std::make_unique<T>(pUndo, source, pDestination, nTickOffset);
        p->AttachCopy(pUndo, source, pDestination, nTickOffset);
        return p.release();
    }
    void AttachCopy(CUndoManager* pUndo, const CEngraveSpanningObject& source,
                    CTrack* pDestination, int nTickOffset);
    // The last steps of a Create: the start height set, and the new object found again
    // by the measure's lookup (the engine's assertion when it is not).
    static void FinishCreate(CEngraveSpanningObject* pObject, CUndoManager* pUndo,
                             int nStartHeight);
};

// ---------------------------------------------------------------------------------------

// The undoable fields of CEngraveSlur.
struct CEngraveSlurUndoState {
    CLocation m_firstControl;
    CLocation m_secondControl;
    int m_nStartControlX = 0;
    int m_nStartControlY = 0;
    int m_nEndControlX = 0;
    int m_nEndControlY = 0;
    int m_nStartHeightOffset = 0;
    int m_nEndHeightOffset = 0;
    int m_nStartControlHeightOffset = 0;
    int m_nEndControlHeightOffset = 0;
};
using CEngraveSlurUndoSnapshot =
    CUndoStateSnapshot<CEngraveSlurUndoState, CEngraveSpanningObjectUndoSnapshot>;

class CEngraveSlur : public CEngraveSpanningObject, public CEngraveSlurUndoState {
    DECLARE_SERIAL(CEngraveSlur)
public:
    CEngraveSlur() = default;
    CEngraveSlur(CUndoManager* pUndo, CTrackMeasure* pOwner, const TIMEVALUE& startTime,
                 int nStartOffset)
        : CEngraveSpanningObject(pUndo, pOwner, startTime, nStartOffset) {}
    CEngraveSlur(CUndoManager* pUndo, const CEngraveSlur& source, CTrack* pDestination,
                 int nTickOffset);

    // Made at the time with the start height, and found again by the measure.
    static CEngraveSlur* Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                const TIMEVALUE& startTime, int nStartHeight);
    // In the track's measure of the number (not made; none: null).
    static CEngraveSlur* Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                const TIMEVALUE& startTime, int nStartHeight);

    // From schema 483 the eight point values; older records keep the control locations
    // with their x offsets and the control heights, converted at the first layout.
    void Serialize(CArchive& ar) override;
    int ShiftMeasures(CUndoManager* pUndo, int nDelta, int nFirstMeasure) override;
    CEngraveSpanningObject* CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                         int nTickOffset) const override;

    // bStart: the start control point, else the end control point.
    void SetEndPoint(CUndoManager* pUndo, bool bStart, int x, int y);
    void GetEndPoint(bool bStart, int& x, int& y) const;
    bool IsUpward() const;
    bool IsFlat() const;
    void SetHeightsFromReference(int nStartReference, int nEndReference, bool bStart, bool bEnd);
    void StoreHeightOffsets(int nStartReference, int nEndReference, bool bStart, bool bEnd);
    // For a slur of an old record: the control points' x from the control locations, by
    // the score's distances on the system's page. Answers 1 when it converted.
    int ConvertOldControlPoints(CSystem* pSystem, bool bFlag);
    bool NeedsConversion() const { return m_bNeedsConversion != 0; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_bNeedsConversion = 0;     // not undone
    int m_nFirstControlOffset = 0;  // not undone
    int m_nSecondControlOffset = 0; // not undone
};

// The undoable fields of CEngraveCrescendo.
struct CEngraveCrescendoUndoState {
    int m_bDecrescendo = 0;
    int m_nOpening = 128;
};
using CEngraveCrescendoUndoSnapshot =
    CUndoStateSnapshot<CEngraveCrescendoUndoState, CEngraveSpanningObjectUndoSnapshot>;

class CEngraveCrescendo : public CEngraveSpanningObject, public CEngraveCrescendoUndoState {
    DECLARE_SERIAL(CEngraveCrescendo)
public:
    CEngraveCrescendo() = default;
    CEngraveCrescendo(CUndoManager* pUndo, CTrackMeasure* pOwner, const TIMEVALUE& startTime,
                      int nStartOffset)
        : CEngraveSpanningObject(pUndo, pOwner, startTime, nStartOffset) {}
    // A copy in another track (CloneToTrack).
    CEngraveCrescendo(CUndoManager* pUndo, const CEngraveCrescendo& source, CTrack* pDestination,
                      int nTickOffset);

    static CEngraveCrescendo* Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                     const TIMEVALUE& startTime, int nStartHeight);
    static CEngraveCrescendo* Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                     const TIMEVALUE& startTime, int nStartHeight);

    // The decrescendo flag (byte), the opening (word).
    void Serialize(CArchive& ar) override;
    // Swapped ends turn a crescendo into a diminuendo and back.
    int Normalize(CUndoManager* pUndo) override;
    CEngraveSpanningObject* CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                         int nTickOffset) const override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngraveOctave.
struct CEngraveOctaveUndoState {
    int m_nKind = 0;
};
using CEngraveOctaveUndoSnapshot =
    CUndoStateSnapshot<CEngraveOctaveUndoState, CEngraveSpanningObjectUndoSnapshot>;

class CEngraveOctave : public CEngraveSpanningObject, public CEngraveOctaveUndoState {
    DECLARE_SERIAL(CEngraveOctave)
public:
    CEngraveOctave() = default;
    CEngraveOctave(CUndoManager* pUndo, CTrackMeasure* pOwner, const TIMEVALUE& startTime,
                   int nStartOffset)
        : CEngraveSpanningObject(pUndo, pOwner, startTime, nStartOffset) {}
    // A copy in another track (CloneToTrack).
    CEngraveOctave(CUndoManager* pUndo, const CEngraveOctave& source, CTrack* pDestination,
                   int nTickOffset);

    static CEngraveOctave* Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                  const TIMEVALUE& startTime, int nStartHeight);
    static CEngraveOctave* Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                  const TIMEVALUE& startTime, int nStartHeight);

    // The kind (word).
    void Serialize(CArchive& ar) override;
    CEngraveSpanningObject* CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                         int nTickOffset) const override;

    void SetKind(CUndoManager* pUndo, int nKind);
    int GetKind() const { return m_nKind; }
    // The shift of the written pitch under the line: kind 0 -12, 1 +12, 2 -24, else 0.
    int GetTransposition() const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngravePedal.
struct CEngravePedalUndoState {
    int m_nStyle = 0;
};
using CEngravePedalUndoSnapshot =
    CUndoStateSnapshot<CEngravePedalUndoState, CEngraveSpanningObjectUndoSnapshot>;

class CEngravePedal : public CEngraveSpanningObject, public CEngravePedalUndoState {
    DECLARE_SERIAL(CEngravePedal)
public:
    CEngravePedal() = default;
    CEngravePedal(CUndoManager* pUndo, CTrackMeasure* pOwner, const TIMEVALUE& startTime,
                  int nStartOffset)
        : CEngraveSpanningObject(pUndo, pOwner, startTime, nStartOffset) {}
    // A copy in another track (CloneToTrack).
    CEngravePedal(CUndoManager* pUndo, const CEngravePedal& source, CTrack* pDestination,
                  int nTickOffset);

    // The pedal at the time (height 0); made when missing and bCreate is set.
    static CEngravePedal* FindOrCreate(CTrackMeasure* pMeasure, const TIMEVALUE& startTime,
                                       CUndoManager* pUndo, bool bCreate);
    static CEngravePedal* FindOrCreate(CTrack* pTrack, int nMeasure, const TIMEVALUE& startTime,
                                       CUndoManager* pUndo, bool bCreate);

    // The style (word, schema 487 on; older records style 0).
    void Serialize(CArchive& ar) override;
    CEngraveSpanningObject* CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                         int nTickOffset) const override;

    // Records and stores; the spanned measures are not marked.
    void SetStyle(CUndoManager* pUndo, int nStyle);
    int GetStyle() const { return m_nStyle; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngraveShape.
struct CEngraveShapeUndoState {
    int m_nKind = 0;
    int m_nOption = 0;
};
using CEngraveShapeUndoSnapshot =
    CUndoStateSnapshot<CEngraveShapeUndoState, CEngraveSpanningObjectUndoSnapshot>;

class CEngraveShape : public CEngraveSpanningObject, public CEngraveShapeUndoState {
    DECLARE_SERIAL(CEngraveShape)
public:
    CEngraveShape() = default;
    CEngraveShape(CUndoManager* pUndo, CTrackMeasure* pOwner, const TIMEVALUE& startTime,
                  int nStartOffset)
        : CEngraveSpanningObject(pUndo, pOwner, startTime, nStartOffset) {}
    // A copy in another track (CloneToTrack).
    CEngraveShape(CUndoManager* pUndo, const CEngraveShape& source, CTrack* pDestination,
                  int nTickOffset);

    static CEngraveShape* Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                 const TIMEVALUE& startTime, int nStartHeight);
    static CEngraveShape* Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                 const TIMEVALUE& startTime, int nStartHeight);

    // One word: the kind in the low byte, the option in the high byte.
    void Serialize(CArchive& ar) override;
    // The copy keeps the kind; its option starts at 0.
    CEngraveSpanningObject* CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                         int nTickOffset) const override;

    void SetKind(CUndoManager* pUndo, int nKind);
    void SetOption(CUndoManager* pUndo, int nOption);
    int GetKind() const { return m_nKind; }
    int GetOption() const { return m_nOption; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// ---------------------------------------------------------------------------------------
// Spanning engravings of a track

// The object of exactly the class in effect at the measure: one attached there that
// begins at time zero, else the first attached in the nearest earlier measure (a missing
// track measure ends the search).
CEngraveSpanningObject* FindSpanningObjectInEffect(CTrack* pTrack, const CRuntimeClass* pClass,
                                                   int nMeasure);
// Appends the objects attached in measures nFirst to nLast (of the class, when given)
// whose end lies after nLast.
void CollectSpanningObjectsCrossing(CTrack* pTrack, int nLast,
                                    std::vector<CEngraveSpanningObject*>& list,
                                    const CRuntimeClass* pClass, int nFirst = 0);
// The objects of every class that CollectSpanningObjectsCrossing finds, for a walk that
// asks with rising measures: each track's measures are looked at once, the objects found
// before kept while they still reach past the measure asked for. An earlier measure than
// the last one asked for is collected anew.
class CSpanningObjectsCrossing {
public:
    const std::vector<CEngraveSpanningObject*>& Crossing(CTrack* pTrack, int nLast);

private:
    struct STrackWalk {
        CTrack* pTrack = nullptr;
        int nLookedAt = -1;
        int nLast = -1;
        std::vector<CEngraveSpanningObject*> crossing;
    };
    std::vector<STrackWalk> m_walks;
};
// Copies into the destination the source's objects that lie wholly inside [from, to],
// their ends moved by the ticks.
void CopySpanningObjects(CTrack* pDestination, CUndoManager* pUndo, const CTrack* pSource,
                         const CLocation& from, const CLocation& to, int nTickOffset);

} // namespace QV
