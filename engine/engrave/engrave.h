// The engraving records: the stored notation decisions that bind a track's performance
// (its events) to the notation that shows it. An engraving belongs to a track position
// (a slice, a slice voice, a track measure or a conductor measure); the owner's
// AddEngraving decides which kinds it keeps. Page texts belong to the song instead.
//
// Protocol of every engraving class:
//  - setters call PrepareChange first: the track measure is marked as needing engraving,
//    then the engraving records its state (once per transaction);
//  - MoveToOwner leaves the old owner and joins the new one;
//  - Delete marks the measure it leaves, unlinks the notation object, leaves the owner when
//    asked and deletes the engraving undoably;
//  - undo or redo sets the pending flag, which FlushPendingEngraving (called by the owner's
//    FlushEngravings walk) turns into a needs-engraving mark on the walked measure.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"

#include <cstddef>
#include <string>

class CArchive;

namespace QV {

class CConductor;
class CEventOneToManyEngrave;
class CHideTypesOfObjects;
class CNotation;
class CScore;
class CSong;
class CStaffDescription;
class CTrack;
class CTrackMeasure;
class CTrackMeasureSlice;
class CTrackPosition;

// The schema by which an engraving record is read: the schema of the object being read.
// Called first thing in a reader, before any reference is read (a referenced object's
// record changes the archive's current schema).
int GetEngraveRecordSchema(const CArchive& ar);

// The undoable fields of every engraving.
struct CEngraveUndoState {
    CTrackPosition* m_pOwner = nullptr;
};
using CEngraveUndoSnapshot = CUndoStateSnapshot<CEngraveUndoState>;

class CEngrave : public CObject, public CUndoObj, public CEngraveUndoState {
    DECLARE_SERIAL(CEngrave)
public:
    // The notation layer's hook, called when a record that notation objects still show is
    // deleted or freed (a rolled-back command's new record): the objects let go of it, so
    // that no later engraving reads the freed record through them.
    using LeftWhileShownHook = void (*)(CNotation* pShown, CEngrave* pRecord);
    static void SetLeftWhileShownHook(LeftWhileShownHook hook);

    // For the archive (the current undo manager, as every loaded object).
    CEngrave();
    // Recorded as created in the manager's open transaction.
    explicit CEngrave(CUndoManager* pUndo);

    // A song has engravings by the million: they take their storage from the engravings'
    // store of small blocks (engine/song/runtime/SmallBlocks.h).
    static void* operator new(std::size_t nSize);
    static void operator delete(void* p, std::size_t nSize) noexcept;

    // The owner as an object reference (a track position, null allowed).
    void Serialize(CArchive& ar) override;

    // ---- Virtual operations, in slot order
    // A class that shows itself through a notation object overrides the pair and keeps a
    // typed link; the base asserts / answers null.
    virtual void SetNotationObject(CNotation* pNotation);
    virtual CNotation* GetNotationObject() const;
    // Leaves the old owner (when there is one), joins the new one, stores it.
    virtual void MoveToOwner(CUndoManager* pUndo, CTrackPosition* pNewOwner);
    // Marks the measure it leaves, unlinks the notation object, leaves the owner when
    // asked (the owner field keeps its value) and deletes itself undoably.
    virtual void Delete(CUndoManager* pUndo, bool bRemoveFromOwner);
    // The owner's track measure; the engraving must have an owner.
    virtual CTrackMeasure* GetTrackMeasure() const;
    // Marks the track measure as needing engraving, then records the engraving's state.
    virtual void PrepareChange(CUndoManager* pUndo);
    // Classes with a durevad time multiply it by multiplier / divisor [nothing].
    virtual void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier);
    virtual bool IsBarline() const { return false; }
    // A predicate that every class of the family answers false.
    virtual bool IsReservedKind() const { return false; }
    virtual bool IsBracket() const { return false; }
    virtual bool IsBracketList() const { return false; }
    virtual bool IsNote() const { return false; }
    // True for the engravings that a slice keeps in its engraving list.
    virtual bool IsTrackMeasureSliceEngrave() const { return false; }
    // With the pending flag set, asks the measure to be engraved again; clears the flag.
    virtual void FlushPendingEngraving(CTrackMeasure* pMeasure);

    // ---- Undo
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Any undo or redo sets the pending re-engraving flag.
    void OnUndoKindChanged(int nKind) override;
    // When the history drops a deleted engraving: its notation object lets go, then it goes.
    void DeleteSelf() override;

    // ---- Owner and song
    CTrackPosition* GetOwner() const { return m_pOwner; }
    // Records the state, then stores the owner.
    void SetOwner(CUndoManager* pUndo, CTrackPosition* pOwner);
    // Marks the track measure (when there is one) without recording the engraving.
    void SetNeedsEngraving();
    // The track of the engraving's track measure, its song and its conductor (null
    // without a track measure).
    CTrack* GetTrack() const;
    CSong* GetSong() const;
    CConductor* GetConductor() const;
    // For copies from another song: the font index in this engraving's song of the font
    // that the index names in the source's song. 0 stays 0; within one song the index is
    // kept as it is.
    int TranslateFontIndex(CUndoManager* pUndo, const CEngrave* pSource, int nFontIndex) const;

    int m_bPendingEngraving = 0; // not stored, not undone

private:
    // The notation objects that show the record let go of it (through the hook).
    void LetShownObjectsGo();
};

// A font index of one song as an index of another: found in, or added to, the target
// song's font table. Index 0 and copies within one song keep their index.
int TranslateFontIndexBetweenSongs(CUndoManager* pUndo, CSong* pTargetSong,
                                   const CSong* pSourceSong, int nFontIndex);

class CEngraveManyToOneEvent;

// The undoable fields of CEngraveManyToOneEvent.
struct CEngraveManyToOneEventUndoState {
    CEventOneToManyEngrave* m_pEvent = nullptr;
    CEngraveManyToOneEvent* m_pNextEngrave = nullptr;
    CEngraveManyToOneEvent* m_pPrevEngrave = nullptr;
};
using CEngraveManyToOneEventUndoSnapshot =
    CUndoStateSnapshot<CEngraveManyToOneEventUndoState, CEngraveUndoSnapshot>;

// One of the engravings of an event; the event holds the head of their chain.
class CEngraveManyToOneEvent : public CEngrave, public CEngraveManyToOneEventUndoState {
    DECLARE_SERIAL(CEngraveManyToOneEvent)
public:
    CEngraveManyToOneEvent();
    // With an event, SetEvent puts the engraving into the event's chain.
    CEngraveManyToOneEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent);

    // The base record, then the event, the next and the previous engraving.
    void Serialize(CArchive& ar) override;

    // Unlinks the engraving from its event first.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    // Puts the engraving at the head of the event's chain; the event must not be set.
    virtual void SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent);
    // Unlinks the engraving from the event's chain. The last engraving of an event,
    // unlinked with bDeleteEventIfLast, deletes the event.
    void DetachFromEvent(CUndoManager* pUndo, bool bDeleteEventIfLast);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEventOneToManyEngrave* GetEvent() const { return m_pEvent; }
    CEngraveManyToOneEvent* GetNextEngrave() const { return m_pNextEngrave; }
    CEngraveManyToOneEvent* GetPrevEngrave() const { return m_pPrevEngrave; }
};

class CEngravingFilter;

// An engraving kept in a slice's engraving list (text cells, lyrics, marks, ties, ...).
class CTrackMeasureSliceEngrave : public CEngrave {
    DECLARE_SERIAL(CTrackMeasureSliceEngrave)
public:
    CTrackMeasureSliceEngrave() = default;
    explicit CTrackMeasureSliceEngrave(CUndoManager* pUndo) : CEngrave(pUndo) {}

    bool IsTrackMeasureSliceEngrave() const override { return true; }
    // A copy held by another slice (which takes it, its measure marked); the base asserts.
    virtual CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo, CTrackMeasureSlice* pSlice) const;
    // True for tempo, chord-name and rehearsal-mark engravings.
    virtual bool IsTempoChordOrRehearsal() const { return false; }
    // True when no notation object is to be made for it on the staff under the filter.
    virtual bool IsHiddenBy(const CStaffDescription* pStaff, const CEngravingFilter* pFilter) const;
    // Makes and links the notation object that shows it; the base asserts.
    virtual void CreateNotationObject(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack,
                                      int nMeasureIndex, const TIMEVALUE& sliceTime);
    // True for lyric, tempo, chord-name, sound-change, rehearsal-mark and dynamic marks.
    virtual bool IsIndependentOfNotes() const { return false; }

    // The owner as a slice (asserted).
    CTrackMeasureSlice* GetTrackMeasureSlice() const;
};

// What an engraving run leaves out. Not stored, not undoable.
class CEngravingFilter : public CObject {
    DECLARE_DYNAMIC(CEngravingFilter)
public:
    CEngravingFilter();

    // Copies hide lyrics, chord names, rehearsal marks and sound changes, show ornaments
    // (= not hide ornaments) and the seventh word; the other fields keep their values.
    void SetFromHiddenTypes(const CHideTypesOfObjects& hiddenTypes);

    int m_nFirstFlag = 0; // the barline notation of each measure gets display option 4
    int m_bHideLyrics = 0;
    int m_nUnsetWord1 = 0;
    int m_bHideSoundChanges = 0;
    int m_nFlag1 = 0;
    int m_bHideSpellings = 0;
    int m_nFlag2 = 0;
    int m_bHideFingerings = 0;
    int m_bHideRehearsalMarks = 0;
    int m_nSeventhHiddenWord = 0;
    int m_bHideChordNames = 0;
    int m_bShowOrnaments = 1;
    int m_nFlag3 = 0;
    int m_nFlag4 = 0;
    int m_nUnsetWord2 = 0;
    TIMEVALUE m_secondTime; // undefined
    int m_bHasEndLocation = 0;
    int m_nEndMeasure = 0;
    TIMEVALUE m_endTime; // undefined
    int m_bHideMeters = 0;
};

} // namespace QV
