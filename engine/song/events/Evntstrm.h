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
#include "engine/song/tracks/TrackEdit.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace QV {

class CEvent;
class CEventInstrumentSoundChange;
class CTrack;

// What a note clean-up does: the range commands' choice of events (kind 1: only the events
// of one class and sub-kind), then the short-note removal.
struct CRangeEditOptions : CEditRangeOptions {
    // Nonzero: the clean-up removes short notes (the last three fields) and nothing else.
    std::int32_t bRemoveShortNotes = 0;
    // Ticks: a note of a range shorter than this is short.
    std::int32_t nShortestInRange = 0;
    // Ticks: a note shorter than this is short when the whole stream is cleaned.
    std::int32_t nShortestInStream = 0;
    // Percent: the short notes go only while their share of all notes stays below this.
    std::int32_t nLargestShare = 0;
};

// Source event to copy, filled while events are copied; used to pair copied notes.
using CEventMap = std::unordered_map<const CEvent*, CEvent*>;

// The undoable fields of CEventStream.
struct CEventStreamUndoState {
    CTrack* m_pTrack = nullptr;
    CEvent* m_pFirst = nullptr;
    CEvent* m_pLast = nullptr;
};
using CEventStreamUndoSnapshot = CUndoStateSnapshot<CEventStreamUndoState, CUndoSnapshot>;

class CEventStream : public CObject, public CUndoObj, private CEventStreamUndoState {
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
    // The source's walk starts from pSourceHint when one is given (see FindFirstAtOrAfter).
    void CopyRange(CUndoManager* pUndo, const CEventStream* pSource, bool bSkipNotes, int nFromTick,
                   int nToTick, int nDestTick, CEventMap* pMap, CEvent* pSourceHint = nullptr);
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

    // ---- Editing many events at once (EvntstrmEdit.cpp). A kind is a run-time class of
    // continuous event (exactly that class) with a sub-kind (the answer of GetSubType).
    // Removes the short notes when the options ask for it (only while their share of the
    // notes stays below the largest share), else deletes the events of the options' kind
    // (kind 1) or every event that is neither a note nor a continuous value. Over the
    // whole stream with bWhole, else from nFromTick to nToTick, both included (a nToTick
    // of 0: the last event's time).
    void ApplyNoteCleanup(CUndoManager* pUndo, const CRangeEditOptions* pOptions, bool bWhole,
                          int nFromTick, int nToTick);
    // Deletes every event with nFromTick <= time <= nToTick (0: the last event's time) that
    // is neither exactly a note-on or note-off nor a continuous event.
    void DeleteMiscEventsInRange(CUndoManager* pUndo, int nFromTick, int nToTick);
    // Counts the notes whose note-on lies from nFromTick to nToTick (0: the last event's
    // time) and the short ones among them (an unpaired note lasts 0); deletes the short
    // ones unless bCountOnly.
    void RemoveShortNotesInRange(CUndoManager* pUndo, const CRangeEditOptions& options,
                                 bool bCountOnly, int& nTotal, int& nShort, int nFromTick,
                                 int nToTick);
    // The same over the whole stream, with the whole-stream shortest duration; every note
    // must have its note-off.
    void RemoveShortNotes(CUndoManager* pUndo, const CRangeEditOptions& options, bool bCountOnly,
                          int& nTotal, int& nShort);
    // Carries the values of one kind from [nFromTick, nToTick] of the source (which may be
    // this stream) to nDestTick of this stream: stretched in time by stretchPercent of
    // their distance from nFromTick (when nEndTick is given), scaled by scalePercent
    // around the kind's default and moved by nOffsetSteps steps. A carried value replaces
    // one of its kind at its tick; nothing is written at or after nEndTick (0: no end).
    // With bInitial the value in force before nFromTick is written at nDestTick when no
    // value of the range stands at nFromTick. For a kind that is not held over notes
    // (flag A 0), the last value carried is written again at nEndTick.
    void DrawContinuousValues(CUndoManager* pUndo, const CRuntimeClass* pClass, int nSubKind,
                              const CEventStream* pSource, int nFromTick, int nToTick,
                              int nDestTick, int nEndTick, int nStretchPercent, int nScalePercent,
                              int nOffsetSteps, bool bInitial);
    // Sets the controller to the value from nFromTick, after deleting its events from
    // nFromTick - nTolerance to nToTick + nTolerance; the value in force at the end of the
    // range comes back at nToTick unless the range reaches the end of the song.
    void SetControllerInRange(CUndoManager* pUndo, int nController, int nValue, int nFromTick,
                              int nToTick, int nTolerance);
    // Deletes the events of the kind that repeat the value of the previous one.
    void RemoveRedundantValues(CUndoManager* pUndo, const CRuntimeClass* pClass, int nSubKind);
    // Merges copies of the events of the streams into this one, in time order (at equal
    // times in the order of the list). An event equal to one already at its tick at the
    // end of this stream is not copied; notes are paired again and unpaired notes removed.
    void MergeFrom(CUndoManager* pUndo, const std::vector<const CEventStream*>& streams);
    // ResolveNoteOverlaps, then ResolvePedalOverlaps.
    void ResolveOverlaps(CUndoManager* pUndo);
    // A note that starts while an earlier note of its pitch sounds ends that one a tick
    // before it (never before that one's start) and lasts at least as long as it would
    // have. Every note-on must have its note-off.
    void ResolveNoteOverlaps(CUndoManager* pUndo);
    // For the pedal controllers 64 to 69: every "on" after the first gets an "off" a tick
    // before it (never before the previous "on"), and an "off" that closes an inner "on"
    // is deleted.
    void ResolvePedalOverlaps(CUndoManager* pUndo);
    // Replaces bank selects (controllers 0 and 32) and program changes by sound changes;
    // those with no note between them become one sound change, at the time of the first.
    // pFirst is the first sound change made, or null.
    void ConvertProgramChangesToSoundChanges(CUndoManager* pUndo,
                                             CEventInstrumentSoundChange*& pFirst);
    // Deletes every lyric event.
    void DeleteLyricEvents(CUndoManager* pUndo);
    // Deletes the note-ons without note-off and the note-offs without note-on.
    void DeleteUnpairedNotes(CUndoManager* pUndo);
    // The same over the events of [nFromTick, nToTick) only, reached from the hint.
    void DeleteUnpairedNotes(CUndoManager* pUndo, int nFromTick, int nToTick, CEvent* pHint);
    // The first event at or after the tick. The walk starts from the hint, an event of this
    // stream on either side of the tick, so that it costs what lies between the two; without
    // a hint from the stream's start.
    CEvent* FindFirstAtOrAfter(int nTick, CEvent* pHint) const;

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
};

} // namespace QV
