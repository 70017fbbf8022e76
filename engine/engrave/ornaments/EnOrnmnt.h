// Ornaments (trill, turn, mordent, arpeggio, tremolo). An ornament is held twice: as the
// ordinary performed notes of the track, and as ornament engravings over a range of the
// track that make the score draw the range as its principal note with the ornament's sign.
//
// One ornament is one engraving per notation piece of its principal (a principal tied
// across a barline is drawn as several tied notes), all with the same start and end; each
// piece belongs to the slice where it begins. The piece at the start is the first; the
// others are continuation pieces.
//
// Terms: the fresh notes of a slice are those that do not continue a tie. The principal is
// the first note of the first slice of the range whose first note is fresh (for the turn
// on the note, whose first performed note is the upper neighbour, of the second such
// slice).
//
// The operations that change notes run inside the caller's transaction and report
// nothing; the refusals with messages belong to the factories (OrnamentFactories.h).
#pragma once

#include "Undo/src/Undo.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/Enbeam.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/engrave/engrave.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"

#include <vector>

namespace QV {

class CConductor;
class CDurevaDC;
class CEngravingFilter;
class CEventOneToManyEngrave;
class CMidiDeviceConfig;
class CNotation;
class CNoteHead;
class COrnament;
class CScore;
class CSong;
class CTrack;
class CEventNoteOn;
class CTrackMeasure;
class CTrackMeasureSlice;
class CTrackMeasureSliceVoice;
class CTrackPosition;

// The ornament codes (also what a chord records of its ornament).
enum : int {
    kOrnamentTrill = 2,
    kOrnamentTrillExtended = 3,
    kOrnamentTurnOnNote = 4,
    kOrnamentTurnAfterNote = 5,
    kOrnamentMordentUp = 6,
    kOrnamentMordentDown = 7,
    kOrnamentArpeggioUp = 8,
    kOrnamentArpeggioDown = 9,
    kOrnamentTremolo = 10,
    kOrnamentTremoloPair = 11,
    kOrnamentGraceNotes = 12,
    kOrnamentAppoggiatura = 13,
};

// The value of every new ornament's kind word.
inline constexpr int kOrnamentKindWord = 3;

class CEngraveOrnament;

// The undoable fields of CEngraveOrnament.
struct CEngraveOrnamentUndoState {
    CEngraveOrnament* m_pNextOrnament = nullptr;
    int m_nKindWord = kOrnamentKindWord;
    CLocation m_start;
    CLocation m_end;
};
using CEngraveOrnamentUndoSnapshot =
    CUndoStateSnapshot<CEngraveOrnamentUndoState, CEngraveUndoSnapshot>;

// An ornament engraving of a slice: one of the slice's ornament chain (newest first).
class CEngraveOrnament : public CEngrave, public CEngraveOrnamentUndoState {
    DECLARE_SERIAL(CEngraveOrnament)
public:
    // For loading: the record supplies the rest; the accidentals are derived again.
    CEngraveOrnament() = default;
    // Kind word 3; the slice takes the engraving (first in its chain) and the measures from
    // the start's to the end's are marked for engraving.
    CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                     const CLocation& end);
    // Stores owner, start, end and the kind word only; the slice does not take it yet.
    CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                     const CLocation& end, int nKindWord);

    // The base record, the next ornament, the kind word, start and end.
    void Serialize(CArchive& ar) override;
    // Asserts that the object is an ornament sign.
    void SetNotationObject(CNotation* pNotation) override;
    CNotation* GetNotationObject() const override;
    // The pending flag, then the measures of the start and of the end.
    void FlushPendingEngraving(CTrackMeasure* pMeasure) override;

    // ---- Virtual operations, in slot order
    // A copy over the same range of another track, shifted by the tick offset [null].
    virtual CEngraveOrnament* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                          const CLocation& location, const CLocation& limit,
                                          int nTickOffset);
    // The owning slice's location differs from the start.
    virtual BOOL IsContinuationPiece() const;
    virtual BOOL HasContinuationPieces() const;
    // The principal (unless bDeletePrincipal) and, with bConvert, the performance are
    // turned into plain notes; the continuation pieces go when asked, and this one.
    virtual void Remove(CUndoManager* pUndo, BOOL bConvert, BOOL bDeleteContinuationPieces,
                        BOOL bDeletePrincipal);
    // Whether a note beginning exactly at the end belongs to the ornament [false].
    virtual BOOL IncludesEnd() const;
    virtual void GetStartLocation(CLocation& location) const;
    virtual void GetEndLocation(CLocation& location) const;
    virtual void GetEndLocation(CLocation& location, BOOL& bIncluded) const;
    // Start and end, and whether the note at the end belongs to the ornament [false].
    virtual void GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const;
    virtual void SetRange(CUndoManager* pUndo, const CLocation& start, const CLocation& end);
    virtual void SetStart(CUndoManager* pUndo, const CLocation& location);
    virtual void SetEnd(CUndoManager* pUndo, const CLocation& location);
    // Whether the score shows the note at the location; bTiedIn when it is drawn tied in
    // from an earlier piece.
    virtual BOOL IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn);
    virtual BOOL IsNoteInOrnament(CEngraveNote* pNote);
    virtual BOOL HasLostPrincipal();
    // The score deletes a note head (or chord) of the ornament. True when the ornament went.
    virtual BOOL OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject);
    virtual void SetOrnamentCode(CUndoManager* pUndo, int nCode);
    virtual int GetOrnamentCode() const;
    // True when the ornament was removed.
    virtual BOOL Validate(CUndoManager* pUndo, BOOL bRepair);
    // One plain note over the range remains.
    virtual void ConvertToNormalNotes(CUndoManager* pUndo);
    virtual BOOL RemoveIfAcrossBarline(CUndoManager* pUndo);
    // The note head that shows the note in the score, or null (OrnamentNotation.cpp).
    virtual CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                                      CEngraveNote* pNote);
    virtual void MakeTieAcrossBarline(CNoteHead* pHead, CScore* pScore);
    // Two engravings of this class, split at the location [false: not split].
    virtual BOOL SplitAt(CUndoManager* pUndo, const CLocation& location);
    virtual BOOL IsPrincipalFirst() const;
    virtual BOOL IsPrincipalAt(const CLocation& location, int nPitch);
    // False when the ornament shows no accidentals of its own.
    virtual BOOL GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                        int& nLower) const;
    virtual void SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower, BOOL bRebuild);
    // The accidentals from the performed neighbours (OrnamentNotation.cpp).
    virtual void AdoptAccidentalsFromNotes(CUndoManager* pUndo, int nLetter, int nStaffStep);
    virtual BYTE GetPrincipalPitch();
    virtual CEngraveNote* GetPrincipalNote();
    // Moves the ornament's notes from one pitch to another (by the difference).
    virtual void TransposeNotes(CUndoManager* pUndo, int nUnused, int nFromPitch, int nToPitch);
    virtual BOOL GetAccidentalsStale() const;
    virtual void RepairPerformance(CUndoManager* pUndo);
    // True when the note was deleted for the conversion into one plain note.
    virtual BOOL RemoveNoteForConversion(CUndoManager* pUndo, CEngraveNote* pNote,
                                         CEngraveNote* pPrincipal);
    virtual BOOL PutsNewNotesInLowerVoice() const;
    virtual BOOL AcceptsPitch(int nPitch);

    // ---- Non-virtual operations
    CTrackMeasureSlice* GetOwnerSlice() const;
    // Adds the delta to the measure of start and end.
    void ShiftMeasures(CUndoManager* pUndo, int nDelta);
    // Stores start and end, recording the state only when either changes.
    void SetPlaces(CUndoManager* pUndo, const CLocation& start, const CLocation& end);
    int GetLengthTicks() const;
    // The first (bFirst) or second slice of the range whose first note is fresh: its note.
    CEngraveNote* FindPrincipalNote(BOOL bFirst) const;
    BOOL FindPrincipalPitch(BOOL bFirst, int& nPitch) const;
    BOOL GetPrincipalLocation(CLocation& location) const;
    // The principal's letter (C = 0 .. B = 6) and staff step as the score shows it.
    BOOL GetPrincipalSpelling(CScore* pScore, int& nLetter, int& nStaffStep);
    BOOL IsPitchOffsetInRange(int nPitch, int nLow, int nHigh) const;
    // Moves every note of the ornament by the delta; false, with nothing changed, when a
    // pitch would leave 0..127.
    BOOL ShiftPitches(CUndoManager* pUndo, int nDelta);
    // Moves performed neighbour notes to the pitches that the accidentals call for.
    void RebuildNeighbourPitches(CUndoManager* pUndo);
    // Appends the continuation pieces (same class and start, in later slices of the range).
    int CollectContinuationPieces(std::vector<CEngraveOrnament*>& pieces) const;
    void MarkMeasuresForEngraving();
    // Cleared by the engraving run once the accidentals are derived again.
    void SetAccidentalsStale(BOOL bStale) { m_bAccidentalsStale = bStale; }

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // the ornament in the current score; not stored, not undone
    int m_bAccidentalsStale = 1;      // not stored, not undone

protected:
    // The slice takes the engraving and the measures of its range are marked.
    void Attach(CUndoManager* pUndo);
    // The deletion of the ornament classes: the measure before the owner is marked too
    // when the range crosses a barline.
    void DeletePiece(CUndoManager* pUndo, bool bRemoveFromOwner);
    // The locations of a copy on another track (CopyToTrack).
    void GetCopyPlaces(CTrack* pTrack, const CLocation& limit, int nTickOffset, CLocation& start,
                       CLocation& end) const;
};

// The name the grace-note group's snapshot derives from.
using CEngraveOrnamentSnapshot = CEngraveOrnamentUndoSnapshot;

// The undoable fields of CEngraveTrill.
struct CEngraveTrillUndoState {
    int m_nUpperAccidental = 16;
    int m_bExtension = 0;
};
using CEngraveTrillSnapshot =
    CUndoStateSnapshot<CEngraveTrillUndoState, CEngraveOrnamentUndoSnapshot>;

// The trill: its upper neighbour's accidental and the extension line (code 3 with it).
class CEngraveTrill : public CEngraveOrnament, public CEngraveTrillUndoState {
    DECLARE_SERIAL(CEngraveTrill)
public:
    CEngraveTrill() = default;
    CEngraveTrill(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                  const CLocation& end);

    void Serialize(CArchive& ar) override;
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    CEngraveOrnament* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                                  const CLocation& limit, int nTickOffset) override;
    BOOL IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn) override;
    int GetOrnamentCode() const override;
    CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                              CEngraveNote* pNote) override;
    BOOL SplitAt(CUndoManager* pUndo, const CLocation& location) override;
    BOOL GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                int& nLower) const override;
    void SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower,
                                BOOL bRebuild) override;
    BYTE GetPrincipalPitch() override;
    BOOL AcceptsPitch(int nPitch) override;
    void SetExtension(CUndoManager* pUndo, BOOL bExtension);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngraveTurn.
struct CEngraveTurnUndoState {
    int m_nOrnamentCode = kOrnamentTurnAfterNote;
    int m_nUpperAccidental = 16;
    int m_nLowerAccidental = 16;
};
using CEngraveTurnSnapshot =
    CUndoStateSnapshot<CEngraveTurnUndoState, CEngraveOrnamentUndoSnapshot>;

// The turn: on the note (code 4, the upper neighbour first) or after it (code 5).
class CEngraveTurn : public CEngraveOrnament, public CEngraveTurnUndoState {
    DECLARE_SERIAL(CEngraveTurn)
public:
    CEngraveTurn() = default;
    CEngraveTurn(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                 const CLocation& end);

    void Serialize(CArchive& ar) override;
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    CEngraveOrnament* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                                  const CLocation& limit, int nTickOffset) override;
    BOOL IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode) override;
    int GetOrnamentCode() const override { return m_nOrnamentCode; }
    CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                              CEngraveNote* pNote) override;
    BOOL IsPrincipalFirst() const override;
    BOOL GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                int& nLower) const override;
    void SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower,
                                BOOL bRebuild) override;
    BYTE GetPrincipalPitch() override;
    CEngraveNote* GetPrincipalNote() override;
    BOOL RemoveNoteForConversion(CUndoManager* pUndo, CEngraveNote* pNote,
                                 CEngraveNote* pPrincipal) override;
    BOOL AcceptsPitch(int nPitch) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngraveMordent.
struct CEngraveMordentUndoState {
    int m_nOrnamentCode = kOrnamentMordentUp;
    int m_nAccidental = 16;
};
using CEngraveMordentSnapshot =
    CUndoStateSnapshot<CEngraveMordentUndoState, CEngraveOrnamentUndoSnapshot>;

// The mordent: with the upper (code 6) or the lower neighbour (code 7).
class CEngraveMordent : public CEngraveOrnament, public CEngraveMordentUndoState {
    DECLARE_SERIAL(CEngraveMordent)
public:
    CEngraveMordent() = default;
    CEngraveMordent(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                    const CLocation& end);

    void Serialize(CArchive& ar) override;
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    CEngraveOrnament* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                                  const CLocation& limit, int nTickOffset) override;
    BOOL IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode) override;
    int GetOrnamentCode() const override { return m_nOrnamentCode; }
    CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                              CEngraveNote* pNote) override;
    BOOL GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                int& nLower) const override;
    void SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower,
                                BOOL bRebuild) override;
    BYTE GetPrincipalPitch() override;
    BOOL AcceptsPitch(int nPitch) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngraveArpeggio.
struct CEngraveArpeggioUndoState {
    int m_nOrnamentCode = kOrnamentArpeggioUp;
};
using CEngraveArpeggioSnapshot =
    CUndoStateSnapshot<CEngraveArpeggioUndoState, CEngraveOrnamentUndoSnapshot>;

// The arpeggio: upward (code 8, lowest note first) or downward (code 9).
class CEngraveArpeggio : public CEngraveOrnament, public CEngraveArpeggioUndoState {
    DECLARE_SERIAL(CEngraveArpeggio)
public:
    CEngraveArpeggio() = default;
    CEngraveArpeggio(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                     const CLocation& end);

    void Serialize(CArchive& ar) override;
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    CEngraveOrnament* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                                  const CLocation& limit, int nTickOffset) override;
    void Remove(CUndoManager* pUndo, BOOL bConvert, BOOL bDeleteContinuationPieces,
                BOOL bDeletePrincipal) override;
    BOOL IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn) override;
    BOOL HasLostPrincipal() override;
    BOOL OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode) override;
    int GetOrnamentCode() const override { return m_nOrnamentCode; }
    void ConvertToNormalNotes(CUndoManager* pUndo) override;
    CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                              CEngraveNote* pNote) override;
    BOOL IsPrincipalAt(const CLocation& location, int nPitch) override;
    void AdoptAccidentalsFromNotes(CUndoManager*, int, int) override {}
    void TransposeNotes(CUndoManager* pUndo, int nUnused, int nFromPitch, int nToPitch) override;
    BOOL RemoveNoteForConversion(CUndoManager*, CEngraveNote*, CEngraveNote*) override {
        return FALSE;
    }
    // The chord again at the start, every note lasting the whole range.
    void RestoreChord(CUndoManager* pUndo);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

// The undoable fields of CEngraveTremelo.
struct CEngraveTremeloUndoState {
    int m_nOrnamentCode = kOrnamentTremolo;
};
using CEngraveTremeloSnapshot =
    CUndoStateSnapshot<CEngraveTremeloUndoState, CEngraveOrnamentUndoSnapshot>;

// The tremolo: on one note or chord (code 10) or between two chords (code 11).
class CEngraveTremelo : public CEngraveOrnament, public CEngraveTremeloUndoState {
    DECLARE_SERIAL(CEngraveTremelo)
public:
    CEngraveTremelo() = default;
    CEngraveTremelo(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                    const CLocation& end);

    void Serialize(CArchive& ar) override;
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    CEngraveOrnament* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                                  const CLocation& limit, int nTickOffset) override;
    BOOL IsNoteShownAt(const CLocation& location, CEngraveNote* pNote, BOOL& bTiedIn) override;
    BOOL OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode) override;
    int GetOrnamentCode() const override { return m_nOrnamentCode; }
    void ConvertToNormalNotes(CUndoManager* pUndo) override;
    CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                              CEngraveNote* pNote) override;
    BOOL SplitAt(CUndoManager* pUndo, const CLocation& location) override;
    BOOL IsPrincipalAt(const CLocation& location, int nPitch) override;
    void AdoptAccidentalsFromNotes(CUndoManager*, int, int) override {}
    void TransposeNotes(CUndoManager* pUndo, int nUnused, int nFromPitch, int nToPitch) override;
    void RepairPerformance(CUndoManager* pUndo) override;
    // The chords again as plain notes: one over the range (code 10), two halves (code 11).
    void RestoreChords(CUndoManager* pUndo);
    // The slice of the second chord of a two-chord tremolo, or null.
    CTrackMeasureSlice* FindSecondChordSlice() const;
    // The note value index of the tremolo's strokes.
    int GetStrokeNoteValue() const;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

} // namespace QV
