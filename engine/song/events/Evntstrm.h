// The events of one track, in time order, as a doubly linked list that owns them.
//
// Order: times never decrease along the list, and among the events of one tick every
// event that is not a note (a note-on or a note-off) comes before the notes. Insertion
// walks from a hint: forward when the new event is later than the hint, else backward.
// A forward walk puts a new note after the notes already at its tick and a new non-note
// before the other non-notes there; a backward walk (appending in time order) puts a note
// before the notes already there and a non-note after the other non-notes.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"

#include <unordered_map>
#include <vector>

namespace QV {

class CEvent;
class CTrack;

// Source event to copy, filled while events are copied; used to pair copied notes.
using CEventMap = std::unordered_map<const CEvent*, CEvent*>;

class CEventStream : public CObject, public CUndoObj {
    DECLARE_SERIAL(CEventStream)
public:
    // For the archive.
    CEventStream();
    CEventStream(CUndoManager* pUndo, CTrack* pTrack);
    // Deletes every event, unless the undo library took the stream over.
    ~CEventStream() override;

    // Refuses schemas below 401. The track, the first and the last event, the count (32
    // bits) and every event in order; loading rebuilds the links from that order.
    void Serialize(CArchive& ar) override;

    CTrack* GetTrack() const { return m_pTrack; }
    CEvent* GetFirst() const { return m_pFirst; }
    CEvent* GetLast() const { return m_pLast; }
    bool IsEmpty() const { return m_pFirst == nullptr; }
    int GetCount() const;

    // Inserts by the order rule, walking from the first event (from the last with bAppend).
    void Insert(CUndoManager* pUndo, CEvent* pEvent, bool bAppend);
    // Inserts walking from the hint (a null hint appends).
    void InsertNear(CUndoManager* pUndo, CEvent* pEvent, CEvent* pHint);
    // Unlinks the event; it must belong to this stream.
    void Remove(CUndoManager* pUndo, CEvent* pEvent);
    // Deletes every event (detaching its engravings unless bKeepEngravings).
    void DeleteAll(CUndoManager* pUndo, bool bKeepEngravings);

    // Replaces the events by copies of the source's (notes left out with bSkipNotes).
    // With a map the copies are recorded and the copied notes paired again.
    void CopyFrom(CUndoManager* pUndo, const CEventStream* pSource, bool bSkipNotes,
                  CEventMap* pMap);
    // Copies of the source's events, each moved by the piecewise-linear map of its time
    // from the corners in fromPoints to those in toPoints; notes paired again.
    void CopyRemapped(CUndoManager* pUndo, const CEventStream* pSource,
                      const std::vector<int>& fromPoints, const std::vector<int>& toPoints);
    // Copies the events of [nFromTick, nToTick) to start at nDestTick. Notes are copied
    // only whole (a note whose note-off is at nToTick leaves its note-on copy unpaired);
    // sound changes never. With a map the copied notes are paired again.
    void CopyRange(CUndoManager* pUndo, const CEventStream* pSource, bool bSkipNotes, int nFromTick,
                   int nToTick, int nDestTick, CEventMap* pMap);
    // Moves every event at or after nFromTick by nDelta (notes stay with bKeepNotes).
    void ShiftTimes(CUndoManager* pUndo, int nFromTick, int nDelta, bool bKeepNotes);

    // ---- Range editing (measures inserted and deleted, tempo ranges)
    // Deletes the events of [nFromTick, nToTick): notes left with bSkipNotes, a note-off at
    // nFromTick kept and one inside moved to nFromTick when its note began before the
    // range, a note-on deleted with its note-off. With
    // bKeepState the last event of each state in the range stays, moved to nFromTick.
    void DeleteRange(CUndoManager* pUndo, int nFromTick, int nToTick, bool bSkipNotes,
                     bool bKeepState);
    // Every note-off not after its note-on moves to the note-on's time + 15.
    void FixZeroLengthNotes(CUndoManager* pUndo);
    // Deletes the events of exactly the class (any continuous event when null) and the
    // sub-kind (0: any) with nFromTick <= time <= nToTick (0: the last event's time).
    void DeleteEventsOfKindInRange(CUndoManager* pUndo, const CRuntimeClass* pClass, int nSubKind,
                                   int nFromTick, int nToTick);
    // The state events exactly at the tick move to tick 0.
    void MoveStateEventsAtTickToStart(CUndoManager* pUndo, int nTick);
    // The state events at tick 0 or earlier move to the tick.
    void MoveStartStateEventsToTick(CUndoManager* pUndo, int nTick);

    CEvent* FindFirstEventOfClass(const CRuntimeClass* pClass) const;
    // The first event of the class at or after the tick, searching from the hint.
    CEvent* FindEventOfClassAtOrAfter(const CRuntimeClass* pClass, int nTick, CEvent* pHint) const;
    // The last continuous event of the class and sub-kind at or before the tick.
    CEvent* FindLastEventOfKindBefore(const CRuntimeClass* pClass, int nSubKind, int nTick) const;

    // The value of t under the map through the corner points. The cursor (a segment
    // index) only moves forward, so successive calls come with non-decreasing t.
    static int MapTimePiecewise(int t, const std::vector<int>& fromPoints,
                                const std::vector<int>& toPoints, int& nCursor);

    // Deleting a stream undoably deletes its events.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

private:
    // Links every event of a failed read (and the note-offs of its note-ons) into the
    // chain, once each, so that the stream frees them.
    void ChainForRelease(const std::vector<CEvent*>& read);
    void InsertWalk(CUndoManager* pUndo, CEvent* pEvent, CEvent* pHint);
    void LinkBefore(CUndoManager* pUndo, CEvent* pEvent, CEvent* pBefore);
    void LinkAfter(CUndoManager* pUndo, CEvent* pEvent, CEvent* pAfter);

    CTrack* m_pTrack = nullptr;
    CEvent* m_pFirst = nullptr;
    CEvent* m_pLast = nullptr;
};

class CEventStreamUndoSnapshot : public CUndoSnapshot {
public:
    CTrack* m_pTrack = nullptr;
    CEvent* m_pFirst = nullptr;
    CEvent* m_pLast = nullptr;
};

} // namespace QV
