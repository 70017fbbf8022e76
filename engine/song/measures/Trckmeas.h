// Track measures: one track's content inside one measure of the song, and the array of
// them that every track owns (index i holds the measure of index i).
//
// A measure holds its time-ordered slices (the points where notes and other engravings
// stand), its voice and tuplet zones, its clef changes, its spanning objects and free
// texts (each list newest first), its clef and keys, per-layout records, and the two
// flags that drive the follow-up of an edit:
//  - the modified mark: set by a change, validated and cleared by the end of the command;
//    neither stored nor undone;
//  - the needs-engraving flag: set by every change, by loading and by undo, cleared by the
//    engraving run. After an undo the measure's parts that undo restored carry an
//    undo-touched flag; walking the measure with FlushEngravings turns those into this
//    flag, so that exactly the touched measures are engraved again.
//
// The conductor's measures derive from CTrackMeasure and its array from
// CTrackMeasureArray.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/measures/LayoutRecords.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/measures/TRACKPOS.h"
#include "platform/core/Object.h"

#include <iosfwd>
#include <unordered_map>

namespace QV {

class CConductor;
class CConductorMeasure;
class CEvent;
class CEngrave;
class CEngraveFreeText;
class CEngraveOrnament;
class CEngraveSpanningObject;
class CStaffArrangement;
class CTrack;
class CTrackMeasure;
class CTrackMeasureArray;
class CTrackMeasureSlice;
class CTrackMeasureZone;

// Source event to copy (also declared with the event stream).
using CEventMap = std::unordered_map<const CEvent*, CEvent*>;

using CTrackMeasureLayout = CLayout<CTrackMeasureLayoutItem>;

// A clef change inside a measure. Its time carries the grace offset -10001, which puts it
// before everything else at that time. The measure's changes are a doubly linked list in
// time order; a change added at the time of another goes before it.
class CTrackMidMeasureClef : public CTrackPosition {
    DECLARE_SERIAL(CTrackMidMeasureClef)
public:
    static constexpr int kGraceOffset = -10001;

    // For the archive: the time undefined.
    CTrackMidMeasureClef();
    // With a parent, the parent's AddChild takes the change.
    CTrackMidMeasureClef(CUndoManager* pUndo, const TIMEVALUE& time, int nClef,
                         CTrackPosition* pParent);

    // The position record, the time, the clef (a word), the next and the previous change.
    void Serialize(CArchive& ar) override;

    // Records the change and its measure with the song's manager, stores the clef and
    // marks the measure for engraving.
    void SetClef(int nClef);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nClef = CLEF_TREBLE;
    TIMEVALUE m_time;
    CTrackMidMeasureClef* m_pNext = nullptr;
    CTrackMidMeasureClef* m_pPrev = nullptr;
};

class CTrackMidMeasureClefSnapshot : public CTrackPositionUndoSnapshot {
public:
    int m_nClef = 0;
    TIMEVALUE m_time;
    CTrackMidMeasureClef* m_pNext = nullptr;
    CTrackMidMeasureClef* m_pPrev = nullptr;
};

class CTrackMeasure : public CTrackPosition {
    DECLARE_SERIAL(CTrackMeasure)
public:
    // For the archive: needs engraving, no modified mark, keys of count 0, no layout.
    CTrackMeasure();
    // Also makes the first zone: one voice from time 0, without tuplet.
    CTrackMeasure(CUndoManager* pUndo, int nIndex, CTrackMeasureArray* pArray,
                  CConductorMeasure* pConductorMeasure);
    // Frees the content unless the undo library took the measure over.
    ~CTrackMeasure() override;

    // Schema 401 on (older: the bad-schema exception). The position record, the index (16
    // bits), the owner array, the conductor measure, the clef (a word), the concert key,
    // the written key and the key mark (schema 499 on; older files keep a second key that
    // sets the key mark), the references to the earliest and the latest slice, the first
    // spanning object, the first free text (408 on), the first zone and the first clef
    // change, the spacing adjustment (16 bits, 405 on), the counted lists of zones,
    // slices, spanning objects and free texts (408 on), and the layout (461 on).
    void Serialize(CArchive& ar) override;

    // ---- Track-position operations
    CTrackMeasure* GetTrackMeasure() override { return this; }
    CTrack* GetTrack() override;
    // A slice, a zone or a clef change goes to its list; other classes are ignored.
    void AddChild(CUndoManager* pUndo, CTrackPosition* pChild) override;
    // A free text or a spanning object goes first in its list; others are ignored.
    void AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    // Deletes slices, zones, spanning objects, free texts and clef changes, and empties
    // the lists.
    void DeleteContents(CUndoManager* pUndo) override;
    void RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild) override;
    // TRUE for a free text or a spanning object, which leaves its list.
    BOOL RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    BOOL FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) override;
    // Validates the tuplets, scales the slices that show a note of their own (deleting the
    // others), the zones and the free texts.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;
    // "  measure no " and the index, then a line end.
    virtual void DumpTrace(std::ostream& out) const;

    // ---- Undo
    // Deletes the layout's items and the layout.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    // Restoring also marks the measure for engraving.
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Undo and redo mark the measure for engraving.
    void OnUndoKindChanged(int nKind) override;

    // ---- Structure
    int GetMeasureIndex() const { return m_nMeasureIndex; }
    CTrackMeasureArray* GetOwnerArray() const { return m_pOwnerArray; }
    CConductorMeasure* GetConductorMeasure() const { return m_pConductorMeasure; }
    CTrackMeasureZone* GetFirstZone() const { return m_pFirstZone; }
    CTrackMeasureSlice* GetEarliestSlice() const { return m_pEarliestSlice; }
    CTrackMeasureSlice* GetLatestSlice() const { return m_pLatestSlice; }
    CTrackMidMeasureClef* GetFirstClefChange() const { return m_pFirstClefChange; }
    CEngraveSpanningObject* GetFirstSpanningObject() const { return m_pFirstSpanningObject; }
    CEngraveFreeText* GetFirstFreeText() const { return m_pFirstFreeText; }

    // ---- Slices
    // The slice of exactly this time (all three fields). Without one: none, or with
    // bCreate a new slice (with bSplitSustained, the notes sounding across it continue in
    // it).
    CTrackMeasureSlice* FindOrCreateSlice(const TIMEVALUE& time, CUndoManager* pUndo, bool bCreate,
                                          bool bSplitSustained);
    // Links the slice in by time; a slice of an existing time is an error.
    void AddSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    // Unlinks the slice; its own links are left as they are.
    void RemoveSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    // The latest slice not after the time / the earliest not before it, or none.
    CTrackMeasureSlice* FindSliceAtOrBefore(const TIMEVALUE& time) const;
    CTrackMeasureSlice* FindSliceAtOrAfter(const TIMEVALUE& time) const;
    void DeleteSlicesWithoutNotes(CUndoManager* pUndo);
    // The latest as-durevad end of the slices' notes, at least this measure's start.
    void GetLatestNoteEnd(CLocation& location) const;
    // A note of the voice (3 = any) in a slice from the one at or before from, up to to.
    BOOL HasNoteInVoiceBetween(int nVoice, const TIMEVALUE& from, const TIMEVALUE& to) const;

    // ---- Zones (the zone class and its operations: Zone.h)
    // Links the zone in by start: after the zones that start earlier and after zones of
    // kinds 0 and 1 of the same start, before a kind-2 zone of the same start.
    void InsertZone(CUndoManager* pUndo, CTrackMeasureZone* pZone);
    void RemoveZone(CUndoManager* pUndo, CTrackMeasureZone* pZone);
    // The first zone of the kind (3 = any) holding the time. At exactly the measure's
    // length, the last zone; otherwise none.
    CTrackMeasureZone* FindZone(int nKind, const TIMEVALUE& time) const;
    void GetZonesAt(const TIMEVALUE& time, CTrackMeasureZone*& pKind0, CTrackMeasureZone*& pKind1,
                    CTrackMeasureZone*& pKind2) const;
    // Whether the last zone starting at or before the time has two voices.
    bool IsTwoVoiceRegionAt(const TIMEVALUE& time) const;
    // In a two-voice region, the zone of the voice a note of the pitch goes to.
    CTrackMeasureZone* GetZoneForVoice(int nPitch, const TIMEVALUE& time, bool bForward) const;
    // Every zone overlapping [from, to) has the count, and is of kind 0 exactly when the
    // flag is clear.
    bool AreZonesUniform(bool bKindZeroFlag, const TIMEVALUE& from, const TIMEVALUE& to,
                         int nCount) const;
    // A zone of the same kind and count from the time on; a tuplet that no longer fits
    // either part is removed.
    void SplitZoneAt(CTrackMeasureZone* pZone, CUndoManager* pUndo, const TIMEVALUE& time);
    CTrackMeasureZone* SetZoneTuplet(CUndoManager* pUndo, int nKind, int nCount,
                                     const TIMEVALUE& start, const TIMEVALUE& end,
                                     bool bMakeBoundarySlices, bool bRunZonePass);
    // Makes [from, to) a two-voice region; with bAssignNotes the notes at or below the
    // split pitch (strictly below with bStrictlyBelow) go to the lower voice.
    void SetVoiceRegion(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                        bool bStrictlyBelow, int nSplitPitch, bool bAssignNotes, bool bValidate,
                        int nUnused, bool bMakeUpper, bool bMakeLower);
    // Joins [from, to) into one voice.
    void SetSingleVoiceRegion(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                              bool bResetVoices, int nUnused);
    void MergeRedundantZones(CUndoManager* pUndo);
    // The second tuplet joins the first; refused with 10220 or 10221.
    void CombineTuplets(CUndoManager* pUndo, CTrackMeasureZone* pZone, CTrackMeasureZone* pNext);
    // CheckAlignment of every zone; false at the first failure (the last error tells).
    bool CheckAllZones(bool bCheckEnds, bool bCheckCross);
    // Drops idle tuplets and updates the zones' flags; a measure without zones gets one.
    void ValidateTuplets(CUndoManager* pUndo, bool bStrict);

    // ---- Slices at zone boundaries and tuplet continuations
    // For each zone meeting [from, to) (tuplet zones only with bTupletsOnly), slices at
    // its start and end with the notes sounding across them split.
    void EnsureZoneSlices(CUndoManager* pUndo, bool bTupletsOnly, const TIMEVALUE& from,
                          const TIMEVALUE& to);
    void EnsureZoneBoundarySlices(CUndoManager* pUndo, CTrackMeasureZone* pZone);
    // Deletes the continuations of notes that end exactly at their tuplet zone's end.
    void TrimTupletContinuations(CUndoManager* pUndo);
    // Lengthens notes over the short rests of the voice (3 = every voice).
    void CloseShortRests(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                         int nVoice, bool bLengthen, bool bCutContinuations, int nThreshold);

    // ---- Transcription clean-ups (TrckmeasCleanup.cpp)
    // Deletes the note-on of every note whose as-durevad end is not after its start.
    void RemoveEmptyNotes(CUndoManager* pUndo);
    // The zones of the kind (3 = every zone) fit the ends of their notes in [from, to) to
    // their grid.
    void ApplyToZonesOfKind(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                            int nKind);
    // The notes of every zone are re-timed to its tuplet.
    void RetimeZoneNotes(CUndoManager* pUndo);

    // ---- Voices and ties (TrckmeasVoices.cpp)
    // Continues the previous measure's notes, makes the zone slices, splits sustained
    // notes, rebuilds the voice end marks and deletes continuations that serve nothing.
    void RebuildVoices(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to);
    void ContinueNotesFromPreviousMeasure(CUndoManager* pUndo);
    void SplitSustainedNotesInRange(CUndoManager* pUndo, bool bSkipTimeZero, const TIMEVALUE& from,
                                    const TIMEVALUE& to);
    void RebuildVoiceEndMarks(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to);
    void DeleteVoiceEngravingsInRange(CUndoManager* pUndo, const TIMEVALUE& from,
                                      const TIMEVALUE& to);
    // Empties [from, to): slices, free texts and clef changes go, the range becomes one
    // voice, tuplet zones keep their start slices.
    void ClearRange(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to);
    void SetRestRegion(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to, int nVoice);
    // Notes ending exactly at this measure's end end at the next measure's start instead.
    void MoveNoteEndsAtBarline(CUndoManager* pUndo);
    BOOL FindSliceAtLocation(const TIMEVALUE& time, int nVoice, bool bAttackOnly) const;
    BOOL HasContinuationAtStart() const;
    void ExpandRangeToTuplets(TIMEVALUE& from, TIMEVALUE& to) const;

    // ---- Clef changes (TrckmeasClef.cpp)
    void AddMidMeasureClef(CUndoManager* pUndo, CTrackMidMeasureClef* pChange);
    void RemoveMidMeasureClef(CUndoManager* pUndo, CTrackMidMeasureClef* pChange);
    // Replaces the clef of a change at exactly the time, else adds a change there.
    void SetMidMeasureClef(const TIMEVALUE& time, int nClef);
    // The change at exactly the time; else, with bOrBefore, the last one before it.
    CTrackMidMeasureClef* FindMidMeasureClef(const TIMEVALUE& time, bool bOrBefore) const;
    int GetClefAt(const TIMEVALUE& time, bool bOrBefore) const;
    CTrackMidMeasureClef* GetLastMidMeasureClef() const;
    // The clef of the last change, else the measure's clef.
    int GetClefAtEnd() const;
    BOOL HasMidMeasureClefOtherThan(int nClef) const;

    // ---- Ornaments
    // The first ornament of the measure's slices (of the class when given) holding the
    // time; else, for a time other than 0, one of the next measure's at time 0 that starts
    // at or before it.
    CEngraveOrnament* FindOrnamentAt(const TIMEVALUE& time, bool bAtStartOnly,
                                     const CRuntimeClass* pClass);
    // Every ornament of the slices that crosses a barline is deleted
    // (engine/song/tracks/TrackOrnaments.cpp).
    void RemoveOrnamentsAcrossBarline(CUndoManager* pUndo);

    // ---- Meter and neighbours
    // True when either measure has no conductor measure, else whether the meters match.
    bool HasSameMeter(const CTrackMeasure* pOther) const;
    // The conductor measure's meter (4/4 without one).
    void GetMeter(METER& meter) const;
    TIMEVALUE GetLength() const;
    int GetMeasureLengthTicks() const;
    // The array's measure of the next index, not created.
    CTrackMeasure* GetNextMeasure() const;

    // ---- Spanning objects
    // The first spanning object of exactly the class.
    CEngraveSpanningObject* FindAttachedObjectOfClass(const CRuntimeClass* pClass) const;
    // Of the class or derived and at exactly the time: the one whose start height is
    // closest to the value (the first of equally close ones); none within 100000: null.
    CEngraveSpanningObject* FindAttachedObjectNear(const CRuntimeClass* pClass,
                                                   const TIMEVALUE& time, int nValue) const;

    // ---- Flags
    // The modified mark (and the track's mark); no undo record.
    void SetModified();
    bool IsModified() const { return m_bModified != 0; }
    void ClearModified() { m_bModified = 0; }
    // With bSet and bUndoable inside a command the measure records its state first, and a
    // grace-note group across the barline marks the neighbour measure too.
    void SetNeedsEngraving(bool bSet, bool bUndoable);
    // The measure's own flag, or its conductor measure's.
    bool NeedsEngraving() const;
    // When the flag is clear, FlushEngravings over the measure (which sets it when a part
    // was touched by undo).
    void FlushEngravingsIfClean();
    int GetSpacingAdjustment() const { return m_nSpacingAdjustment; }
    void SetSpacingAdjustment(CUndoManager* pUndo, int nValue);

    // ---- Layout
    CTrackMeasureLayout* GetLayout(bool bCreate, CUndoManager* pUndo);
    CTrackMeasureLayoutItem* GetLayoutItem(CStaffArrangement* pKey, bool bCreate,
                                           CUndoManager* pUndo);
    int GetLayoutItemValue(CStaffArrangement* pKey) const;
    // A zero value without an item changes nothing.
    void SetLayoutItemValue(CUndoManager* pUndo, CStaffArrangement* pKey, int nValue);
    void DeleteLayoutItem(CUndoManager* pUndo, CTrackMeasureLayoutItem* pItem);

    // ---- Index
    // Adds delta to the index, to the measure of every note's release and to every
    // ornament's locations.
    void ShiftMeasureIndex(CUndoManager* pUndo, int nDelta, bool bSpanning = false);

    // Measure structure changes. SplitContentAt moves the content from the time on
    // (slices, zones, clef changes, free texts) into the target measure, its times less the
    // time; notes sounding across the time continue in a piece there, and with
    // bRemoveTuplets the tuplets of zones that cross it are removed first. It runs while
    // this measure still has its whole length, with the target inserted after it.
    // AppendContentFrom moves all of the source's content into this measure, its times
    // plus the offset; the source is removed afterwards. The notes tied over the old
    // barline keep their pieces there (the conductor's tie re-connection joins them).
    void SplitContentAt(CUndoManager* pUndo, const TIMEVALUE& time, bool bRemoveTuplets,
                        CTrackMeasure* pTarget);
    void AppendContentFrom(CUndoManager* pUndo, CTrackMeasure* pSource, const TIMEVALUE& offset);

    // ---- The range copy of a track (engine/song/tracks/TrackCopyMeasure.cpp)
    // Copies [srcFrom, srcTo) of the source measure to [dstFrom, dstTo) of this one: free
    // texts, clef changes, zones (refused with 16222 or 21444) and slices with their notes,
    // whose events come through the map (copies made where missing, moved by nTickOffset).
    void CopyRangeFrom(CUndoManager* pUndo, CTrackMeasure* pSource, bool bCopyFlag,
                       const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo, const TIMEVALUE& dstFrom,
                       const TIMEVALUE& dstTo, int nMeasureOffset, int nTickOffset,
                       CEventMap* pEventMap, int nVerse);
    void CopyFreeTextsFrom(CUndoManager* pUndo, const CTrackMeasure* pSource,
                           const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo,
                           const TIMEVALUE& dstFrom);
    void CopyMidMeasureClefsFrom(CUndoManager* pUndo, const CTrackMeasure* pSource,
                                 const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo,
                                 const TIMEVALUE& dstFrom);
    // Deletes the zones that start inside [from, to).
    void DeleteZonesInRange(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to);
    void CopyZonesFrom(CUndoManager* pUndo, const CTrackMeasure* pSource, const TIMEVALUE& srcFrom,
                       const TIMEVALUE& srcTo, const TIMEVALUE& dstFrom, int nMeasureOffset);
    void CopySlicesFrom(CUndoManager* pUndo, const CTrackMeasure* pSource, bool bCopyFlag,
                        const TIMEVALUE& srcFrom, const TIMEVALUE& srcTo, const TIMEVALUE& dstFrom,
                        int nTickOffset, CEventMap* pEventMap, int nVerse);

    // ---- Validation (TrckmeasValidate.cpp)
    // The end-of-command check of the measure's content: note overlaps, notes from the
    // previous measure, the zones (with bCheckZones) and the grace-note groups. Reads only;
    // throws CNotationException at the first failure.
    void Validate(bool bCheckZones, bool bZoneFlag);
    void CheckNoteOverlaps();
    void CheckNotesFromPreviousMeasure();
    void CheckGraceNoteGroups();

    // ---- Clef and keys (TrckmeasClef.cpp)
    int GetClef() const { return m_nClef; }
    void SetClef(CUndoManager* pUndo, int nClef);
    const KEYSIG& GetConcertKey() const { return m_concertKey; }
    const KEYSIG& GetWrittenKey() const { return m_writtenKey; }
    // The concert form sets the sounding key and derives the written key from the
    // track's transposition; the written form sets only the written key.
    void SetKey(CUndoManager* pUndo, int nAccidentals, int nKind, bool bConcert);
    int GetKeyMark() const { return m_nKeyMark; }
    void SetKeyFlag(CUndoManager* pUndo, int nMark);
    // The previous measure's key (this one's for the first measure or without one).
    void GetPreviousKey(KEYSIG& key, bool bConcert) const;
    void CopyClefAndKeys(CUndoManager* pUndo, const CTrackMeasure* pOther);

    CTrackMeasureArray* m_pOwnerArray = nullptr;
    int m_nMeasureIndex = 0;
    CConductorMeasure* m_pConductorMeasure = nullptr;
    CTrackMeasureZone* m_pFirstZone = nullptr;
    CTrackMeasureSlice* m_pEarliestSlice = nullptr;
    CTrackMeasureSlice* m_pLatestSlice = nullptr;
    CTrackMidMeasureClef* m_pFirstClefChange = nullptr;
    CEngraveSpanningObject* m_pFirstSpanningObject = nullptr;
    CEngraveFreeText* m_pFirstFreeText = nullptr;
    int m_bModified = 0; // not stored, not undone
    int m_nClef = CLEF_TREBLE;
    KEYSIG m_concertKey{0, ACC_NONE};
    KEYSIG m_writtenKey{0, ACC_NONE};
    int m_nKeyMark = 1;
    int m_nSpacingAdjustment = 0;
    CTrackMeasureLayout* m_pMeasureLayout = nullptr; // owned
    int m_bNeedsEngraving = 1;                       // not stored
};

class CTrackMeasureUndoSnapshot : public CTrackPositionUndoSnapshot {
public:
    CTrackMeasureArray* m_pOwnerArray = nullptr;
    CConductorMeasure* m_pConductorMeasure = nullptr;
    CTrackMeasureZone* m_pFirstZone = nullptr;
    CTrackMeasureSlice* m_pEarliestSlice = nullptr;
    CTrackMeasureSlice* m_pLatestSlice = nullptr;
    CEngraveSpanningObject* m_pFirstSpanningObject = nullptr;
    CEngraveFreeText* m_pFirstFreeText = nullptr;
    CTrackMidMeasureClef* m_pFirstClefChange = nullptr;
    int m_nClef = 0;
    KEYSIG m_concertKey;
    KEYSIG m_writtenKey;
    int m_nKeyMark = 0;
    int m_nSpacingAdjustment = 0;
    int m_nMeasureIndex = 0;
    CTrackMeasureLayout* m_pMeasureLayout = nullptr;
};

class CTrackMeasureArray : public CUndoableTypedPtrArray<CUndoableObArray, CTrackMeasure*> {
    DECLARE_SERIAL(CTrackMeasureArray)
public:
    CTrackMeasureArray();
    CTrackMeasureArray(CUndoManager* pUndo, CTrack* pTrack);
    ~CTrackMeasureArray() override;

    // The array's record, then the owning track.
    void Serialize(CArchive& ar) override;

    // The measure of the index. Past the end, with bCreate, measures are appended up to
    // it, each carrying the end clef and the concert key of the last one before it.
    CTrackMeasure* GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate);
    // The index of a measure of the array (assertion when it is not in it).
    int IndexOf(const CTrackMeasure* pMeasure) const;
    CTrack* GetTrack() const { return m_pTrack; }

    // Empties every slot undoably and deletes every measure.
    void OnUndoableDelete(CUndoManager* pUndo) override;

    CTrack* m_pTrack = nullptr;

protected:
    // Makes the measure of a new index; the conductor's array makes conductor measures.
    virtual CTrackMeasure* CreateMeasure(CUndoManager* pUndo, int nIndex);
};

} // namespace QV
