// What the song model uses of the engraving records: the engraving base with its owner,
// the chain of engravings that show one event, the note engraving, the song's page-text
// list and the engraving run. These are the least forms the events, tracks and song need;
// the engraving records complete them under the same names.
//
// The track measures, their slices and slice voices hold engravings of a few more kinds:
// slice engravings (lyrics, marks), ornaments and grace-note groups, spanning objects and
// free texts, beam groups and articulations. Their least forms below carry what the
// measures keep and walk (links, times, locations); their own behaviour joins them with
// the engraving records.
#pragma once

#include "Undo/src/Undo.h"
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

class CEngrave : public CObject, public CUndoObj {
    DECLARE_SERIAL(CEngrave)
public:
    // For the archive.
    CEngrave();
    explicit CEngrave(CUndoManager* pUndo);

    // The owner as an object reference.
    void Serialize(CArchive& ar) override;

    virtual void SetNotationObject(CNotation* pNotation);
    virtual CNotation* GetNotationObject() const;
    // Marks the measure it leaves, unlinks it from its owner when asked and deletes it
    // undoably.
    virtual void Delete(CUndoManager* pUndo, bool bRemoveFromOwner);
    // The owner's track measure; the engraving must have an owner.
    virtual CTrackMeasure* GetTrackMeasure() const;
    // Marks the track measure as needing engraving, then records the engraving's state.
    virtual void PrepareChange(CUndoManager* pUndo);
    // Classes with a durevad time multiply it by multiplier / divisor [nothing].
    virtual void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier);
    virtual bool IsNote() const;
    // True for the engravings that a slice keeps in its engraving list.
    virtual bool IsTrackMeasureSliceEngrave() const;
    // With the pending flag set, asks the measure to be engraved again; clears the flag.
    virtual void FlushPendingEngraving(CTrackMeasure* pMeasure);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
    // Any undo or redo sets the pending re-engraving flag.
    void OnUndoKindChanged(int nKind) override;

    CTrackPosition* GetOwner() const { return m_pOwner; }
    void SetOwner(CUndoManager* pUndo, CTrackPosition* pOwner);
    // Marks the track measure (when there is one) without recording the engraving.
    void SetNeedsEngraving();

    CTrackPosition* m_pOwner = nullptr;
    int m_bPendingEngraving = 0;
};

class CEngraveUndoSnapshot : public CUndoSnapshot {
public:
    CTrackPosition* m_pOwner = nullptr;
};

// One of the engravings of an event; the event holds the head of their chain.
class CEngraveManyToOneEvent : public CEngrave {
    DECLARE_SERIAL(CEngraveManyToOneEvent)
public:
    CEngraveManyToOneEvent();
    // With an event, SetEvent puts the engraving at the head of the event's chain.
    CEngraveManyToOneEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent);

    // The base record, then the event, the next and the previous engraving.
    void Serialize(CArchive& ar) override;

    virtual void SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent);
    // Unlinks the engraving from its event first.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    // Unlinks the engraving from the event's chain. The last engraving of an event,
    // unlinked with bDeleteEventIfLast, deletes the event.
    void DetachFromEvent(CUndoManager* pUndo, bool bDeleteEventIfLast);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEventOneToManyEngrave* GetEvent() const { return m_pEvent; }
    CEngraveManyToOneEvent* GetNextEngrave() const { return m_pNextEngrave; }
    CEngraveManyToOneEvent* GetPrevEngrave() const { return m_pPrevEngrave; }

    CEventOneToManyEngrave* m_pEvent = nullptr;
    CEngraveManyToOneEvent* m_pNextEngrave = nullptr;
    CEngraveManyToOneEvent* m_pPrevEngrave = nullptr;
};

class CEngraveManyToOneEventUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEventOneToManyEngrave* m_pEvent = nullptr;
    CEngraveManyToOneEvent* m_pNextEngrave = nullptr;
    CEngraveManyToOneEvent* m_pPrevEngrave = nullptr;
};

// One durevad piece of a note. The pieces of a note form the chain of its note-on, in
// location order; every piece keeps the note's as-durevad release. A piece held by a
// slice stands in the slice's note chain (highest pitch first) through its previous and
// next note links; its attack is the slice's location.
//
// The incoming-tie flag is the piece's display field: set on every piece that continues
// the note from an earlier piece.
class CEngraveNote : public CEngraveManyToOneEvent {
    DECLARE_SERIAL(CEngraveNote)
public:
    CEngraveNote();
    // A piece held by no slice, standing at the location (head of the event's chain).
    CEngraveNote(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent, const CLocation& location);
    // A piece of an existing note in a slice: added to the slice without the overlap
    // check, the measure marked for engraving, then put into the note-on's chain.
    CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& release,
                 CEventNoteOn* pNoteOn, int nVoice);
    // A new note: its note-on and note-off are appended to the track's stream and the
    // slice takes the piece with the overlap check (error 10700 before anything is made).
    CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& release,
                 int nVoice, int nPitch, int nAttackTicks, int nVelocity, int nReleaseTicks,
                 int nReleaseVelocity);
    // A copy of a source piece in another slice, for the note-on given (or the source's);
    // the release is the source's, or with bShiftRelease the source's release ticks plus
    // the offset as a location on the slice's conductor.
    CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CEngraveNote* pSource,
                 CEventNoteOn* pNoteOn, bool bShiftRelease, int nTickOffset);

    // The many-to-one record, the voice (word), the release (location), the incoming-tie
    // flag (byte; two dropped references up to schema 209), the notation-only flag (byte,
    // schema 495 on, else 1) and the note-head engraving reference (always null here).
    void Serialize(CArchive& ar) override;

    bool IsNote() const override { return true; }
    void SetNotationObject(CNotation* pNotation) override;
    CNotation* GetNotationObject() const override;
    // Records the state, then marks the measure of every piece of the chain.
    void PrepareChange(CUndoManager* pUndo) override;
    // Scales the release's time.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;
    // Keeps the event's chain in location order.
    void SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) override;

    CEventNoteOn* GetNoteOn() const;
    int GetPitch() const;
    // Only when the pitch changes: marks the chain's measures, marks this measure modified
    // and sets the note-on's pitch.
    void SetPitch(CUndoManager* pUndo, int nPitch);
    int GetVoice() const { return m_nVoice; }
    void SetVoice(CUndoManager* pUndo, int nVoice);
    const CLocation& GetRelease() const { return m_release; }
    // Stores this piece's release alone, recording its state only when it changes (measure
    // renumbering; a note's length goes through SetAsDurevadTimes).
    void SetRelease(CUndoManager* pUndo, const CLocation& release);
    // Moves the release of every piece; pieces at or after it are deleted. A release not
    // after this piece's attack becomes the attack plus 15 ticks.
    void SetAsDurevadTimes(CUndoManager* pUndo, const CLocation& release, bool bExtend);
    // The attack: the slice's location, or the stand-in location without slice.
    CLocation GetLocation() const;
    CTrackMeasureSlice* GetTrackMeasureSlice() const;
    // Leaves the old slice and lets the new one take the piece.
    void MoveToSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    // The neighbours in the note-on's chain.
    CEngraveNote* GetPreviousPiece() const { return static_cast<CEngraveNote*>(m_pPrevEngrave); }
    CEngraveNote* GetNextPiece() const { return static_cast<CEngraveNote*>(m_pNextEngrave); }
    CEngraveNote* GetFirstEngraving() const;
    CEngraveNote* GetLastPiece() const;
    // The piece of the chain whose attack is the location, or null.
    CEngraveNote* FindEngravingAt(const CLocation& location) const;
    // The attack of the first later piece in another voice, else the release.
    CLocation GetNextLocationInOtherVoice() const;
    // The neighbours in the slice's note chain.
    CEngraveNote* GetPrevNote() const { return m_pPrevNote; }
    CEngraveNote* GetNextNote() const { return m_pNextNote; }
    bool IsTiedFromPrevious() const { return m_bTiedFromPrevious != 0; }
    void SetTiedFromPrevious(CUndoManager* pUndo, bool bTied);
    bool IsNotationOnly() const { return m_bNotationOnly != 0; }
    void SetNotationOnly(CUndoManager* pUndo, bool bValue);
    // The tie mark of the note-head engraving; a piece without that engraving (every
    // piece here) has none.
    bool IsNoteHeadFlagged() const { return false; }
    // The first later slice of the measure, before the time, that holds a note of this
    // pitch in another chain; null when there is none.
    CTrackMeasureSlice* FindLaterSamePitch(const TIMEVALUE& before) const;
    // The note-on's time.
    int GetAttackTick() const;
    CNoteHead* GetNoteHead() const { return m_pNoteHead; }
    // The word the note-on's playback passes with its attack.
    DWORD GetPlaybackWord() const { return m_dwPlaybackWord; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nVoice = 0;
    CLocation m_release;
    CEngraveNote* m_pPrevNote = nullptr;
    CEngraveNote* m_pNextNote = nullptr;
    int m_bTiedFromPrevious = 0;
    int m_bNotationOnly = 1;
    CLocation m_location;             // the attack of a piece without slice; not stored
    CNoteHead* m_pNoteHead = nullptr; // the note head in the current score; not stored
    DWORD m_dwPlaybackWord = 0;       // not stored
};

class CEngraveNoteUndoSnapshot : public CEngraveManyToOneEventUndoSnapshot {
public:
    int m_nVoice = 0;
    CLocation m_release;
    CEngraveNote* m_pPrevNote = nullptr;
    CEngraveNote* m_pNextNote = nullptr;
    int m_bTiedFromPrevious = 0;
    int m_bNotationOnly = 0;
};

// An engraving kept in a slice's engraving list (lyrics, spellings, marks, ties, ...).
class CTrackMeasureSliceEngrave : public CEngrave {
    DECLARE_SERIAL(CTrackMeasureSliceEngrave)
public:
    CTrackMeasureSliceEngrave() = default;
    explicit CTrackMeasureSliceEngrave(CUndoManager* pUndo) : CEngrave(pUndo) {}

    bool IsTrackMeasureSliceEngrave() const override { return true; }
    // A copy held by another slice (which takes it); the base fails with the assertion.
    virtual CTrackMeasureSliceEngrave* Clone(CUndoManager* pUndo, CTrackMeasureSlice* pSlice) const;
    CTrackMeasureSlice* GetTrackMeasureSlice() const;
};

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

// A free text or symbol of a measure at a time (the measure's list, newest first).
class CEngraveFreeText : public CEngrave {
    DECLARE_SERIAL(CEngraveFreeText)
public:
    CEngraveFreeText() = default;
    // Put first in the measure's list.
    CEngraveFreeText(CUndoManager* pUndo, CTrackMeasure* pMeasure, const TIMEVALUE& time);

    // The base record, then the time.
    void Serialize(CArchive& ar) override;
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CEngraveFreeText* m_pNextText = nullptr;
    CEngraveFreeText* m_pPrevText = nullptr;
    TIMEVALUE m_time;
};

class CEngraveFreeTextUndoSnapshot : public CEngraveUndoSnapshot {
public:
    CEngraveFreeText* m_pNextText = nullptr;
    CEngraveFreeText* m_pPrevText = nullptr;
    TIMEVALUE m_time;
};

// The beam group that starts at a slice voice.
class CEngraveBeamGroup : public CEngrave {
    DECLARE_SERIAL(CEngraveBeamGroup)
public:
    CEngraveBeamGroup() = default;
    // Taken by the slice voice.
    CEngraveBeamGroup(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice);
    // A copy for another slice voice (which takes it).
    CEngraveBeamGroup(CUndoManager* pUndo, const CEngraveBeamGroup& source,
                      CTrackMeasureSliceVoice* pVoice);
};

// The articulation of a slice voice.
class CEngraveArticulation : public CEngrave {
    DECLARE_SERIAL(CEngraveArticulation)
public:
    CEngraveArticulation() = default;
    // Taken by the slice voice.
    CEngraveArticulation(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice);
    // A copy for another slice voice (which takes it).
    CEngraveArticulation(CUndoManager* pUndo, const CEngraveArticulation& source,
                         CTrackMeasureSliceVoice* pVoice);
};

// The song's page texts: an undoable list; its record is the list's.
class CEngravePageTextList : public CUndoableObList {
    DECLARE_SERIAL(CEngravePageTextList)
public:
    CEngravePageTextList() = default;
    explicit CEngravePageTextList(CUndoManager* pUndo) : CUndoableObList(pUndo) {}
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
