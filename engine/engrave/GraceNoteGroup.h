// Grace-note groups: ordinary performed notes of a track shown as grace notes before
// their principal note, or as an appoggiatura on the beat with the principal after it.
// The group keeps no notes of its own: its notes are the note engravings of the track's
// slices from its start to its end (the principal). A grace group belongs to the slice of
// its principal, an appoggiatura group to the slice of its first note.
#pragma once

#include "engine/engrave/ornaments/EnOrnmnt.h"

namespace QV {

class CTrack;

// The undoable fields of CEngraveGraceNoteGroup.
struct CEngraveGraceNoteGroupUndoState {
    // The stem direction of a new group.
    static constexpr int kDefaultStemDirection = 3;

    int m_bAppoggiatura = 0;
    int m_bSlash = 1;
    int m_nBeamCount = 1;
    int m_nStemDirection = kDefaultStemDirection;
};
using CEngraveGraceNoteGroupSnapshot =
    CUndoStateSnapshot<CEngraveGraceNoteGroupUndoState, CEngraveOrnamentSnapshot>;

class CEngraveGraceNoteGroup : public CEngraveOrnament, public CEngraveGraceNoteGroupUndoState {
    DECLARE_SERIAL(CEngraveGraceNoteGroup)
public:
    // Roles of a note in a group.
    static constexpr int kRolePrincipal = 2;
    static constexpr int kRoleGrace = 3;
    static constexpr int kRoleAppoggiatura = 4;

    // For the archive: beam count 1, stem direction 3, slash 1.
    CEngraveGraceNoteGroup() = default;
    // Kind 3, beam count 1. The slice takes the group and the measures from the start's
    // to the end's are marked.
    CEngraveGraceNoteGroup(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                           const CLocation& end, bool bAppoggiatura,
                           int nStemDirection = kDefaultStemDirection, bool bSlash = true);

    // The ornament's record, then the appoggiatura flag (byte), the beam count (word),
    // start and end once more, the stem direction (word) and the slash (byte); the last
    // two from schema 482 (older: 3 and 1).
    void Serialize(CArchive& ar) override;

    // ---- Ornament answers
    BOOL IncludesEnd() const override { return TRUE; }
    void GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const override;
    // 12 grace notes, 13 an appoggiatura.
    int GetOrnamentCode() const override { return m_bAppoggiatura != 0 ? 13 : 12; }
    // A group that reaches back over a barline also marks the measure before its owner's.
    void Delete(CUndoManager* pUndo, bool bRemoveFromOwner) override;
    // A group holds no notation object.
    void SetNotationObject(CNotation*) override {}
    CNotation* GetNotationObject() const override { return nullptr; }
    BOOL GetAccidentalsStale() const override { return FALSE; }
    // A group has no continuation pieces, and its notes tie across a barline as they are.
    BOOL IsContinuationPiece() const override { return FALSE; }
    BOOL HasContinuationPieces() const override { return FALSE; }
    void MakeTieAcrossBarline(CNoteHead*, CScore*) override {}
    // Every note of the group gets its head where it stands, on a chord of the note's role:
    // the principal follows grace chords, a grace note before the beat takes its time from
    // the chord before it, an appoggiatura takes it from its principal. Null when no system
    // shows the measure.
    CNoteHead* CreateNoteHead(CScore* pScore, const CLocation& location,
                              CEngraveNote* pNote) override;
    void GetEndLocation(CLocation& location) const override { location = m_end; }
    // The end, which belongs to the group.
    void GetEndLocation(CLocation& location, BOOL& bIncluded) const override {
        location = m_end;
        bIncluded = TRUE;
    }
    // The head goes; the group is checked again against its notes (never repaired).
    BOOL OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) override;
    // The principal at the end; every other note a grace note (3) or appoggiatura (4).
    int GetNoteRole(const CLocation& location) const;
    // Whether the note at the location is a piece of a note held from before it at a grace
    // note's or an appoggiatura's place: the held note is no grace note, it sounds on under
    // them, and the group gives it no head there (it is written again with the principal,
    // and tied from where it was written before).
    bool LeavesHeldNote(const CEngraveNote* pNote, const CLocation& location) const;

    // ---- Group operations
    bool IsAppoggiatura() const { return m_bAppoggiatura != 0; }
    int GetBeamCount() const { return m_nBeamCount; }
    int GetStemDirection() const { return m_nStemDirection; }
    bool HasSlash() const { return m_bSlash != 0; }
    // The slices with notes other than the principal.
    int CountGraceNotes() const;
    // 1 for one note, 2 for two to four, 3 for five or more; a count of 0 is counted.
    void UpdateBeamCount(CUndoManager* pUndo, int nCount);
    // The size class the group's notes call for now.
    int GetCountedBeamCount() const;
    void SetAppoggiatura(CUndoManager* pUndo, bool bAppoggiatura);
    void SetStemDirection(CUndoManager* pUndo, int nDirection);
    void SetSlash(CUndoManager* pUndo, bool bSlash);
    // Whether the note at the location begins and ends the group's beam.
    void GetBeamEnds(const CLocation& location, bool& bFirst, bool& bLast) const;
    // Moves the group's notes by the ticks (the principal keeps its performance), and the
    // start and end when asked.
    void ShiftNotes(CUndoManager* pUndo, int nTicks, bool bMoveStart, bool bMoveEnd);
    // Grace notes to an appoggiatura or back: the notes move by the group's span.
    void ConvertType(CUndoManager* pUndo, bool bToAppoggiatura);
    // A copy in another track at the location, its ends moved by the ticks.
    CEngraveGraceNoteGroup* CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                        const CLocation& location, const CLocation& limit,
                                        int nTickOffset) override;
    // Deletes a group that no longer fits its notes; answers 1 when it went.
    BOOL Validate(CUndoManager* pUndo, BOOL bRepair) override;
    // Deletes a group across a barline, unless its principal opens the next measure;
    // answers 1 when it went.
    BOOL RemoveIfAcrossBarline(CUndoManager* pUndo) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

private:
    CTrack* GetGroupTrack() const;
    int Ticks(const CLocation& location) const;
};

// ---- Grace notes of a track

// A group from start to end; 0 when the start's measure has no track measure, when the
// span would swallow a whole zone, or when there is no owner slice.
int CreateGraceNoteGroup(CTrack* pTrack, CUndoManager* pUndo, const CLocation& start,
                         const CLocation& end, bool bAppoggiatura, int nStemDirection, bool bSlash);
// Finds grace notes and appoggiaturas among the performed notes of [from, to).
void TranscribeGraceNotes(CTrack* pTrack, CUndoManager* pUndo, const CLocation& from,
                          const CLocation& to);
// Joins the two-voice regions of [from, to) that only grace notes split.
void SimplifySplitVoicesToSingleVoicesByDiscountingGraceNotes(CTrack* pTrack, CUndoManager* pUndo,
                                                              const CLocation& from,
                                                              const CLocation& to);
// Before converting [start, end) into grace notes: 1 go on, 0 refused (13243).
int PrepareGraceNoteConversion(CTrack* pTrack, CUndoManager* pUndo, bool bAppoggiatura,
                               CLocation& start, CLocation& end);
// Before adding a grace note of the length at the location: 1 go on, 0 refused (23121).
int PrepareNewGraceNoteOrAppoggiatura(CTrack* pTrack, CUndoManager* pUndo,
                                      const CLocation& location, int& nLength, bool bAppoggiatura,
                                      bool& bNewGroup, CLocation& principal);
// The ticks left before the principal of the group covering the location; 1 when the
// location lies before it.
int GetGraceNoteRoomAt(CTrack* pTrack, const CLocation& location, int& nTicks,
                       CEngraveGraceNoteGroup*& pGroup);

// Refusals.
constexpr int kGraceTooFarError = 13243;
constexpr const char* kGraceTooFarText = "Grace note is too far before anchor note.";
constexpr int kGraceTooLongError = 23121;
constexpr const char* kGraceTooLongText = "Grace note cannot be longer than a 16th note.";

} // namespace QV
