// Engraved notes. A note of a track is performed by one note-on and its note-off and
// durevad by a chain of note engravings, one per durevad piece: a note that crosses a
// barline, or lasts past the onset of another note of its voice, is several tied pieces.
//
// Time model: a piece's as-durevad attack is the location of the slice that holds it (the
// first piece's is the note's attack); the as-durevad release is one location kept in
// every piece of the chain; the performed attack and release are the note-on's and the
// note-off's ticks. The pieces are ordered by location in the note-on's chain, and every
// piece but the first has its incoming-tie flag set. A note is never durevad shorter than
// 15 ticks.
//
// Display decisions that survive re-engraving (a fixed spelling, a courtesy accidental, a
// finger position, a tie mark, a note-head shape) live in the optional note-head
// engraving, which the note owns.
#pragma once

#include "engine/engrave/engrave.h"

#include <vector>

namespace QV {

class CEngraveOrnament;
class CEventNoteOn;
class CNoteHead;
class CTrackMeasureZone;

// The refusals of the note operations.
inline constexpr int kAttackPastReleaseError = 19110;
inline constexpr const char* kAttackPastReleaseText =
    "Cannot move as-durevad attack past as-durevad release. Try shift note instead.";
inline constexpr int kTupletDisruptedError = 14112;
inline constexpr const char* kTupletDisruptedText = "Tuplet would be disrupted";
// The shortest as-durevad note, in ticks.
inline constexpr int kShortestDurevadTicks = 15;
// An attack or release given as this value is computed from the location.
inline constexpr int kTicksFromLocation = 0x40000000;

// The per-note display options of a note engraving. Not an engraving itself.
class CEngraveNoteHead : public CObject, public CUndoObj {
    DECLARE_SERIAL(CEngraveNoteHead)
public:
    enum : int {
        kSpellingKept = 1 << 0,
        kFingerPosition = 1 << 2,
        kTieMark = 1 << 5,
        kSpellingFixed = 1 << 6,
        kCourtesyAccidental = 1 << 7,
    };
    static constexpr int kDefaultShape = 13107;

    // The current undo manager.
    CEngraveNoteHead();
    explicit CEngraveNoteHead(CUndoManager* pUndo);
    CEngraveNoteHead(const CEngraveNoteHead& source, CUndoManager* pUndo);

    // Flags (word), spelling (word, sign-extended), a dropped word in files below schema
    // 445 and of 446 to 480, the byte field, the two finger bytes, the two signed words,
    // the shape (word, schema 456 on, else the default).
    void Serialize(CArchive& ar) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    int m_nFlags = 0;
    int m_nSpelling = 0;
    int m_nByteField = 0;
    int m_nFingerX = 0;
    int m_nFingerY = 0;
    int m_nWord1 = 0;
    int m_nWord2 = 0;
    int m_nShape = kDefaultShape;
};

class CEngraveNoteHeadUndoSnapshot : public CUndoSnapshot {
public:
    int m_nFlags = 0;
    int m_nSpelling = 0;
    int m_nByteField = 0;
    int m_nFingerX = 0;
    int m_nFingerY = 0;
    int m_nWord1 = 0;
    int m_nWord2 = 0;
    int m_nShape = 0;
};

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
    // the offset as a location on the slice's conductor. The note-head engraving is copied.
    CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CEngraveNote* pSource,
                 CEventNoteOn* pNoteOn, bool bShiftRelease, int nTickOffset);
    // Frees the note-head engraving unless the undo library took the note over.
    ~CEngraveNote() override;

    // The many-to-one record, the voice (word), the release (location), the incoming-tie
    // flag (byte; two dropped references up to schema 209), the notation-only flag (byte,
    // schema 495 on, else 1) and the note-head engraving reference.
    void Serialize(CArchive& ar) override;

    bool IsNote() const override { return true; }
    void SetNotationObject(CNotation* pNotation) override;
    CNotation* GetNotationObject() const override;
    // Records the state, then marks the measure of every piece of the chain.
    void PrepareChange(CUndoManager* pUndo) override;
    // Scales the release's time.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;
    // Keeps the event's chain in location order; a later piece takes a kept spelling of
    // the piece before it as a fixed spelling.
    void SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) override;
    // The note-head engraving goes with the note.
    void OnUndoableDelete(CUndoManager* pUndo) override;

    // ---- The note's events
    CEventNoteOn* GetNoteOn() const;
    int GetPitch() const;
    // Only when the pitch changes: marks the chain's measures, marks this measure modified,
    // sets the note-on's pitch and clears a kept spelling.
    void SetPitch(CUndoManager* pUndo, int nPitch);
    int GetVelocity() const;
    // 128 and above are stored as 127.
    void SetVelocity(CUndoManager* pUndo, int nVelocity);
    // 64 without a note-off.
    int GetReleaseVelocity() const;
    void SetReleaseVelocity(CUndoManager* pUndo, int nVelocity);
    // The note-on's time.
    int GetAttackTick() const;
    void SetAttackTime(CUndoManager* pUndo, int nTicks, bool bReposition);
    // The note-off's time (the note-on's time + 1 without a note-off).
    int GetReleaseTick() const;
    void SetReleaseTime(CUndoManager* pUndo, int nTicks, bool bReorder);
    CTrack* GetEventTrack() const;

    // ---- Piece and chain
    int GetVoice() const { return m_nVoice; }
    void SetVoice(CUndoManager* pUndo, int nVoice);
    const CLocation& GetRelease() const { return m_release; }
    // Stores this piece's release alone, recording its state only when it changes (measure
    // renumbering; a note's length goes through SetAsDurevadTimes).
    void SetRelease(CUndoManager* pUndo, const CLocation& release);
    // The attack: the slice's location, or the stand-in location without slice.
    CLocation GetLocation() const;
    CTrackMeasureSlice* GetTrackMeasureSlice() const;
    // Ticks from this piece's attack (bThisPiece) or the first piece's to the release.
    int GetAsDurevadOffset(bool bThisPiece) const;
    // Leaves the old slice and lets the new one take the piece.
    void MoveToSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice);
    // Leaves its slice, unlinked, for another slice to take (moves that must empty their
    // slices before any slice takes a note).
    void LeaveSlice(CUndoManager* pUndo);
    CEngraveNote* GetPreviousPiece() const { return static_cast<CEngraveNote*>(m_pPrevEngrave); }
    CEngraveNote* GetNextPiece() const { return static_cast<CEngraveNote*>(m_pNextEngrave); }
    CEngraveNote* GetFirstEngraving() const;
    CEngraveNote* GetLastPiece() const;
    // The piece of the chain whose attack is the location, or null.
    CEngraveNote* FindEngravingAt(const CLocation& location) const;
    // The attack of the first later piece in another voice, else the release.
    CLocation GetNextLocationInOtherVoice() const;
    // The zone of the piece's voice at its slice's time.
    CTrackMeasureZone* GetZone() const;
    // The neighbours in the slice's note chain.
    CEngraveNote* GetPrevNote() const { return m_pPrevNote; }
    CEngraveNote* GetNextNote() const { return m_pNextNote; }
    bool IsTiedFromPrevious() const { return m_bTiedFromPrevious != 0; }
    void SetTiedFromPrevious(CUndoManager* pUndo, bool bTied);
    bool IsNotationOnly() const { return m_bNotationOnly != 0; }
    void SetNotationOnly(CUndoManager* pUndo, bool bValue);
    // The first later slice of the measure, before the time, that holds a note of this
    // pitch in another chain; null when there is none.
    CTrackMeasureSlice* FindLaterSamePitch(const TIMEVALUE& before) const;
    CNoteHead* GetNoteHead() const { return m_pNoteHead; }
    // The word the note-on's playback passes with its attack.
    DWORD GetPlaybackWord() const { return m_dwPlaybackWord; }

    // ---- Display options (through the note-head engraving, made on demand)
    CEngraveNoteHead* GetNoteHeadEngraving() const { return m_pNoteHeadEngraving; }
    CEngraveNoteHead* EnsureNoteHeadEngraving(CUndoManager* pUndo);
    // Deletes the note-head engraving when its low 16 flag bits are all clear.
    void DropNoteHeadEngraving(CUndoManager* pUndo);
    void SetSpelling(CUndoManager* pUndo, int nSpelling, bool bWholeChain);
    void ClearSpelling(CUndoManager* pUndo, bool bWholeChain);
    // False when no spelling is kept; bFixed for a spelling the user fixed.
    bool GetSpelling(int& nSpelling, bool& bFixed) const;
    void SetCourtesyAccidental(CUndoManager* pUndo, bool bOn);
    bool HasCourtesyAccidental() const;
    void SetFingerPosition(CUndoManager* pUndo, int nHorizontal, int nVertical);
    void ClearFingerPosition(CUndoManager* pUndo);
    bool GetFingerPosition(int& nHorizontal, int& nVertical) const;
    void SetTieMark(CUndoManager* pUndo);
    bool IsNoteHeadFlagged() const;
    void ClearTieMark(CUndoManager* pUndo);
    // For the whole chain.
    void SetNoteHeadShape(CUndoManager* pUndo, int nShape);
    int GetNoteHeadShape() const;

    // ---- Note operations (Ennote2.cpp)
    // Splits the note into tied pieces at the later slices of its measure and at the
    // starts of the later measures up to its release.
    void InsertIntoMeasure(CUndoManager* pUndo);
    // Moves the release of every piece; pieces at or after it are deleted (and taken out
    // of pRemoved when given); with bExtend the note grows over later measures. A release
    // not after this piece's attack becomes the attack plus 15 ticks.
    void SetAsDurevadTimes(CUndoManager* pUndo, const CLocation& release, bool bExtend,
                           std::vector<CEngraveNote*>* pRemoved = nullptr);
    // Whether this piece, the part of its note after a barline, is played as held across
    // the barline: the note sounds past the middle of the piece, and a quarter of it or
    // more lies after the barline. A note released a little way past the barline (release
    // noise, a note played long) is not.
    bool IsHeldAcrossTheBarline() const;
    // On the first piece: the release becomes the attack plus the duration. Mode 2 moves
    // the performance too, mode 1 when the note is not notation-only.
    void ChangeAsDurevadDuration(CUndoManager* pUndo, int nDurationTicks, int nMode);
    // Moves the note's as-durevad attack (refused with 19110 when fewer than 15 ticks
    // would remain). Answers the new first piece.
    CEngraveNote* MoveAsDurevad(CUndoManager* pUndo, const CLocation& newAttack,
                                int nReleaseDeltaTicks, int nMode, bool bAbsolute,
                                bool bMoveArticulation, bool bMoveLyric,
                                CEngraveOrnament* pOrnament);
    // Ties this note (its first piece) to the previous note that ends where it begins.
    void JoinToPrevious(CUndoManager* pUndo, CEngraveNote* pPrevious, bool bMark);
    // This note takes the other's releases; the other is deleted.
    void JoinWith(CUndoManager* pUndo, CEngraveNote* pOther);
    // This piece and the later ones become a note of their own; the old note-off moves to
    // the release ticks.
    void UntieAt(CUndoManager* pUndo, int nReleaseTicks);
    // A new note from the location on.
    void SplitAt(CUndoManager* pUndo, const CLocation& location, int nAttackTicks,
                 int nReleaseTicks);
    // Deletes the note-on with its note-off and every piece.
    void DeleteNote(CUndoManager* pUndo);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // Ordered by alignment, so that the record has no holes (one per note of the song).
    CEngraveNote* m_pPrevNote = nullptr;
    CEngraveNote* m_pNextNote = nullptr;
    CEngraveNoteHead* m_pNoteHeadEngraving = nullptr; // owned
    CNoteHead* m_pNoteHead = nullptr; // the note head in the current score; not stored
    CLocation m_release;
    CLocation m_location; // the attack of a piece without slice; not stored
    int m_nVoice = 0;
    int m_bTiedFromPrevious = 0;
    int m_bNotationOnly = 1;
    DWORD m_dwPlaybackWord = 0; // not stored
};

class CEngraveNoteUndoSnapshot : public CEngraveManyToOneEventUndoSnapshot {
public:
    int m_nVoice = 0;
    CLocation m_release;
    CEngraveNote* m_pPrevNote = nullptr;
    CEngraveNote* m_pNextNote = nullptr;
    CEngraveNoteHead* m_pNoteHeadEngraving = nullptr;
    int m_bTiedFromPrevious = 0;
    int m_bNotationOnly = 0;
};

} // namespace QV
