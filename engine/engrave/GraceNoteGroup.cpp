/*
 * Keeps the grace-note and appoggiatura groups of a track: it draws, edits, copies, validates and
 * deletes them, and finds them among transcribed notes. A group spans m_start to m_end with its
 * principal at m_end. It hangs on the slice at its end when it holds grace notes and on the slice
 * at its start when it is an appoggiatura. TranscribeGraceNotes gathers note onsets as candidates,
 * measures the gaps between them, creates groups through CreateGraceNoteGroup and then simplifies
 * the split voices that only grace notes had caused. The two Prepare functions run before an edit:
 * they adjust the range or length handed in and return 0 with an error set when the room is too
 * small. Changes go through the undo manager, and state is saved before a field is altered.
 */
#include "engine/engrave/GraceNoteGroup.h"

#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace QV {

namespace {

// Transcription thresholds, in ticks at 480 a quarter note.
constexpr int kPrincipalGrid = 240;     // principals stand on the eighth-note grid
// At the full 60 ticks the gap must be at least 165, since 12 * 165 / 33 = 60 while a gap of 164
// gives 59.
constexpr int kShortGraceDistance = 60; // up to here: against 12/33 of the gap
// At the full 120 ticks the gap must be at least 840, as 840 / 7 = 120.
constexpr int kLongGraceDistance = 120; // up to here: against 1/7 of the gap
// Large enough to pass both share tests at any distance up to 120: 12 * 1920 / 33 = 698 and 1920 /
// 7 = 274. A missing neighbour therefore doesn't rule a group out.
constexpr int kNoNeighbourGap = 1920;   // the gap when there is no neighbour
constexpr int kLongestGraceNote = 120;  // a sixteenth note

// Multiplying before dividing keeps the precision: a gap of 100 allows 36 ticks, where 100 / 33 *
// 12 would also give 36 but a gap of 90 gives 32 instead of 24.
bool WithinShortShare(int d, int nGap) {
    return d <= (12 * nGap) / 33;
}

// Integer division rounds the limit down, so a distance of 61 needs a gap of at least 427.
bool WithinLongShare(int d, int nGap) {
    return d <= nGap / 7;
}

CLocation SliceLocation(const CTrackMeasureSlice* pSlice) {
    CLocation location;
    pSlice->GetLocation(location);
    return location;
}

bool NoteBeginsIn(const CTrackMeasureSlice* pSlice, int nVoice) {
    return pSlice->HasNotesInVoice(nVoice, true) != FALSE;
}

// Voice 2, the lower voice, is left out on purpose: groups write notes of voices 0 and 1 only.
bool NoteOfVoice01BeginsIn(const CTrackMeasureSlice* pSlice) {
    return NoteBeginsIn(pSlice, 0) || NoteBeginsIn(pSlice, 1);
}

// The grace-note group whose notes hold the location.
CEngraveGraceNoteGroup* FindGroupCovering(CTrack* pTrack, const CLocation& location) {
    CTrackMeasure* pMeasure = pTrack->GetMeasure(location.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return nullptr;
    }
    // The cast is unchecked and relies on the runtime class passed to the search. Only the measure
    // of the location itself is searched.
    return static_cast<CEngraveGraceNoteGroup*>(
        pMeasure->FindOrnamentAt(location.m_offset, false, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
}

// The first group meeting [start, end] in the measures around it.
CEngraveGraceNoteGroup* FindGroupOverlapping(CTrack* pTrack, const CLocation& start,
                                             const CLocation& end) {
    // A group hangs on a single slice, at its start or at its end, so one that crosses a barline
    // into the range may be found only in the neighbouring measure. The lower bound is held at 0.
    for (int i = std::max(start.m_nMeasure - 1, 0); i <= end.m_nMeasure + 1; ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            CEngraveGraceNoteGroup* p = s->GetGraceNoteGroup();
            // Both ends count as inside, so a group that merely touches the range at one location
            // is found too.
            if (p != nullptr && p->m_start <= end && p->m_end >= start) {
                return p;
            }
        }
    }
    return nullptr;
}

// The first slice after the location with a note engraving that is no continuation.
CTrackMeasureSlice* FindNextNoteSlice(CTrack* pTrack, const CLocation& location) {
    for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(location); s != nullptr;
         s = pTrack->GetNextSlice(s)) {
        // The walk may begin with the slice at the location itself; the strict comparison skips
        // it.
        if (SliceLocation(s) > location && s->HasEngravingInVoice(3, true)) {
            return s;
        }
    }
    return nullptr;
}

using ornament::NotesOf;

// A nested transaction of the caller's command, open from Open until Close or the end of
// the scope (also when an exception leaves it: it then merges into the command, which
// the caller undoes as a whole).
class CNestedTransaction {
public:
    explicit CNestedTransaction(CUndoManager* pUndo) : m_pUndo(pUndo) {}
    CNestedTransaction(const CNestedTransaction&) = delete;
    CNestedTransaction& operator=(const CNestedTransaction&) = delete;
    ~CNestedTransaction() { Close(); }

    // A second Open while the transaction is open does nothing, so separate branches may each call
    // it and still share one transaction. Without an undo manager both Open and Close do nothing.
    void Open(const char* pName) {
        if (!m_bOpen && m_pUndo != nullptr) {
            m_pUndo->BeginTransaction(pName, 0);
            m_bOpen = true;
        }
    }
    void Close() {
        if (m_bOpen) {
            // Cleared before the call, so that the destructor doesn't end the transaction a second
            // time if EndTransaction throws.
            m_bOpen = false;
            m_pUndo->EndTransaction(TRUE, TRUE);
        }
    }

private:
    CUndoManager* m_pUndo;
    bool m_bOpen = false;
};

} // namespace

// ---------------------------------------------------------------------------------------
// CEngraveGraceNoteGroup

IMPLEMENT_SERIAL(CEngraveGraceNoteGroup, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveGraceNoteGroup::CEngraveGraceNoteGroup(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                               const CLocation& start, const CLocation& end,
                                               bool bAppoggiatura, int nStemDirection, bool bSlash)
    : CEngraveOrnament(pUndo, pSlice, start, end),
      CEngraveGraceNoteGroupUndoState{.m_bAppoggiatura = bAppoggiatura ? 1 : 0,
                                      .m_bSlash = bSlash ? 1 : 0,
                                      .m_nStemDirection = nStemDirection} {
    m_nKindWord = 3;
    // Without an owner slice there is no track to reach, and no measure is marked for engraving.
    if (CTrack* pTrack = GetGroupTrack()) {
        pTrack->SetMeasuresNeedEngraving(start.m_nMeasure, end.m_nMeasure);
    }
}

// Reading must follow the order and widths of writing exactly: kind, beam count, start, end, then
// stem direction and slash.
void CEngraveGraceNoteGroup::Serialize(CArchive& ar) {
    // Taken before the base class reads anything, because an archive hands out the object's schema
    // only once per object.
    const int nSchema = ar.IsStoring() ? 513 : static_cast<int>(ar.GetObjectSchema());
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bAppoggiatura) << static_cast<WORD>(m_nBeamCount);
        ar << m_start << m_end;
        ar << static_cast<WORD>(m_nStemDirection) << static_cast<BYTE>(m_bSlash);
        return;
    }
    BYTE b = 0;
    WORD w = 0;
    ar >> b >> w;
    m_bAppoggiatura = b;
    m_nBeamCount = w;
    ar >> m_start >> m_end;
    // Archives with a schema below 482 hold no stem direction or slash; reading them here would
    // eat bytes of the next object. Such groups get the default direction and a slash.
    if (nSchema >= 482) {
        ar >> w >> b;
        m_nStemDirection = w;
        m_bSlash = b;
    } else {
        m_nStemDirection = kDefaultStemDirection;
        m_bSlash = 1;
    }
}

// The track is reached through the owner slice, so this gives null for a group that has none.
CTrack* CEngraveGraceNoteGroup::GetGroupTrack() const {
    return m_pOwner != nullptr ? GetTrack() : nullptr;
}

int CEngraveGraceNoteGroup::Ticks(const CLocation& location) const {
    return GetConductor()->GetAbsoluteTicks(location);
}

// The end belongs to the range because the principal stands there.
void CEngraveGraceNoteGroup::GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const {
    start = m_start;
    end = m_end;
    bIncludesEnd = TRUE;
}

// For a group across a barline the measure before the owner's is marked for engraving as well, as
// part of the group is drawn there. That measure is found through the owner, so it has to happen
// before the base class deletes the group.
void CEngraveGraceNoteGroup::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    if (m_start.m_nMeasure != m_end.m_nMeasure && m_pOwner != nullptr) {
        CTrackMeasure* pMeasure = GetTrackMeasure();
        const int nIndex = pMeasure->GetMeasureIndex();
        if (nIndex > 0) {
            if (CTrackMeasure* pPrevious = GetTrack()->GetMeasure(nIndex - 1, nullptr, false)) {
                pPrevious->SetNeedsEngraving(true, true);
            }
        }
    }
    CEngraveOrnament::Delete(pUndo, bRemoveFromOwner);
}

// Only the place is looked at, not whether it lies within the group: whatever isn't the
// principal's place gets the role of the group's kind.
int CEngraveGraceNoteGroup::GetNoteRole(const CLocation& location) const {
    // A grace note written ahead of its principal carries a grace offset at the same time.
    if (location.IsSameTime(m_end) && location.m_offset.WithoutGrace() == location.m_offset) {
        return kRolePrincipal;
    }
    return m_bAppoggiatura != 0 ? kRoleAppoggiatura : kRoleGrace;
}

// Counts slices with notes, not noteheads, so a chord counts once. One end of the group is
// skipped: with notes at 360, 400, 440 and a principal at 480, a grace group counts 3. The group
// needs an owner, since the track is used without a test.
int CEngraveGraceNoteGroup::CountGraceNotes() const {
    CTrack* pTrack = GetGroupTrack();
    int nCount = 0;
    const CLocation& skipped = m_bAppoggiatura != 0 ? m_start : m_end;
    for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(m_start); s != nullptr;
         s = pTrack->GetNextSlice(s)) {
        const CLocation location = SliceLocation(s);
        if (location > m_end) {
            break;
        }
        if (s->GetFirstNote() != nullptr && !location.IsSameTime(skipped)) {
            ++nCount;
        }
    }
    return nCount;
}

// One note gives 1 beam, two to four give 2, five or more give 3. Nothing is stored;
// UpdateBeamCount holds the same thresholds, and the two must stay in step.
int CEngraveGraceNoteGroup::GetCountedBeamCount() const {
    const int nCount = CountGraceNotes();
    return nCount < 2 ? 1 : nCount < 5 ? 2 : 3;
}

// A note held over from before, by a tie or as a later piece, isn't struck at this place.
// CreateNoteHead draws no head for it unless it stands at the principal's place.
bool CEngraveGraceNoteGroup::LeavesHeldNote(const CEngraveNote* pNote,
                                            const CLocation& location) const {
    return pNote != nullptr &&
           (pNote->GetPreviousPiece() != nullptr || pNote->IsTiedFromPrevious()) &&
           GetNoteRole(location) != kRolePrincipal;
}

CNoteHead* CEngraveGraceNoteGroup::CreateNoteHead(CScore* pScore, const CLocation& location,
                                                  CEngraveNote* pNote) {
    // Both hooks may be unset. The tests below run from left to right, so the measure test is
    // called only once the hooks, the score and the note are known to exist.
    auto shows = GetEngineHooks().scoreShowsMeasure;
    auto make = GetEngineHooks().ornamentNoteHead;
    if (pScore == nullptr || pNote == nullptr || shows == nullptr || make == nullptr ||
        !shows(pScore, location.m_nMeasure) || LeavesHeldNote(pNote, location)) {
        return nullptr;
    }
    // No sign: the chord's kind and its link to the group make it a grace chord.
    return make(pScore, this, location, pNote, 0, false);
}

// A count of 0 asks for the notes to be counted here. If that finds none either, the beam count is
// still 1.
void CEngraveGraceNoteGroup::UpdateBeamCount(CUndoManager* pUndo, int nCount) {
    if (nCount == 0) {
        nCount = CountGraceNotes();
    }
    SaveUndoState(pUndo);
    m_nBeamCount = 1;
    if (nCount >= 2) {
        m_nBeamCount = nCount < 5 ? 2 : 3;
    }
}

// Changes the kind alone and leaves the notes where they stand; ConvertType is the one that also
// moves them.
void CEngraveGraceNoteGroup::SetAppoggiatura(CUndoManager* pUndo, bool bAppoggiatura) {
    SaveUndoState(pUndo);
    m_bAppoggiatura = bAppoggiatura ? 1 : 0;
}

// The measures from start to end are marked because the stems of the whole group change. This
// needs an owner slice, as the track is used without a test.
void CEngraveGraceNoteGroup::SetStemDirection(CUndoManager* pUndo, int nDirection) {
    SaveUndoState(pUndo);
    m_nStemDirection = nDirection;
    GetTrack()->SetMeasuresNeedEngraving(m_start.m_nMeasure, m_end.m_nMeasure);
}

void CEngraveGraceNoteGroup::SetSlash(CUndoManager* pUndo, bool bSlash) {
    SaveUndoState(pUndo);
    m_bSlash = bSlash ? 1 : 0;
    GetTrack()->SetMeasuresNeedEngraving(m_start.m_nMeasure, m_end.m_nMeasure);
}

void CEngraveGraceNoteGroup::GetBeamEnds(const CLocation& location, bool& bFirst,
                                         bool& bLast) const {
    CTrack* pTrack = GetGroupTrack();
    // The location is turned into its sounding place first, so that a grace note written ahead of
    // its principal can still compare equal to the group's start.
    bFirst = GetConductor()->GetSoundingLocation(location, false) == m_start;
    bLast = false;
    // The principal isn't under the beam, so at or past the end bLast stays false.
    if (location >= m_end) {
        return;
    }
    CTrackMeasureSlice* s = pTrack->GetSlice(location, nullptr, false, false);
    if (s == nullptr) {
        return;
    }
    for (s = pTrack->GetNextSlice(s); s != nullptr; s = pTrack->GetNextSlice(s)) {
        if (NoteBeginsIn(s, 3)) {
            // The next slice where a note begins decides: if it is at or beyond the end, nothing
            // further in the group follows and this is the last beamed note. If no such slice
            // exists, bLast stays false.
            bLast = SliceLocation(s) >= m_end;
            return;
        }
    }
}

// Moves the group's notes by nTicks, either way, and then the ends of the group that the flags
// name. Notes of voice 2 and continuations of ties stay where they are.
void CEngraveGraceNoteGroup::ShiftNotes(CUndoManager* pUndo, int nTicks, bool bMoveStart,
                                        bool bMoveEnd) {
    CTrack* pTrack = GetGroupTrack();
    const CConductor* pConductor = GetConductor();
    // The notes first, then the moves: a later move never finds one not yet moved.
    struct Piece {
        CEngraveNote* pNote;
        CLocation location;
    };
    std::vector<Piece> pieces;
    for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(m_start); s != nullptr;
         s = pTrack->GetNextSlice(s)) {
        const CLocation location = SliceLocation(s);
        if (location > m_end) {
            break;
        }
        for (CEngraveNote* p : NotesOf(s)) {
            if (p->GetVoice() != 2 && !p->IsTiedFromPrevious()) {
                pieces.push_back({p, location});
            }
        }
    }
    // When moving later, the last note must go first. With notes at 0, 60 and 120 shifted by 60,
    // starting at 0 would put that note on the one still waiting at 60; in reverse, 120 goes to
    // 180 before 60 takes its place. Moving earlier, the plain order does the same.
    if (nTicks > 0) {
        std::reverse(pieces.begin(), pieces.end());
    }
    for (const Piece& piece : pieces) {
        // Compared with the old end, which is why the group's own places are changed only after
        // the notes have moved.
        const bool bPrincipal = piece.location.IsSameTime(m_end);
        const CLocation target = pConductor->AddTicksToLocation(piece.location, nTicks);
        // A performed grace note takes its performance along (a note written only in the
        // score keeps none to move, and keeps that flag); the principal keeps its own.
        piece.pNote->MoveAsDurevad(pUndo, target, bPrincipal ? 0 : nTicks, bPrincipal ? 0 : 1,
                                   false, false, false, this);
    }
    // The slices the notes left hold nothing any more.
    for (const Piece& piece : pieces) {
        // Looked up afresh for each piece: the notes of a chord share a slice, and an earlier
        // round may already have deleted it.
        CTrackMeasureSlice* s = pTrack->GetSlice(piece.location, nullptr, false, false);
        if (s != nullptr && s->IsEmpty()) {
            s->Delete(pUndo, true);
        }
    }
    const CLocation start = bMoveStart ? pConductor->AddTicksToLocation(m_start, nTicks) : m_start;
    const CLocation end = bMoveEnd ? pConductor->AddTicksToLocation(m_end, nTicks) : m_end;
    SetPlaces(pUndo, start, end);
}

// Shifts the group by its own span, later for an appoggiatura and earlier for grace notes. With a
// grace note at 420 and its principal at 480 the span is 60, so as an appoggiatura they stand at
// 480 and 540. The new start is the old end, so the owner slice's place, the end for grace notes
// and the start for an appoggiatura, remains 480.
void CEngraveGraceNoteGroup::ConvertType(CUndoManager* pUndo, bool bToAppoggiatura) {
    SaveUndoState(pUndo);
    // Measured before the shift, while both places are still the old ones.
    int nTicks = Ticks(m_end) - Ticks(m_start);
    if (!bToAppoggiatura) {
        nTicks = -nTicks;
    }
    ShiftNotes(pUndo, nTicks, true, true);
    m_bAppoggiatura = bToAppoggiatura ? 1 : 0;
    if (!bToAppoggiatura) {
        if (CTrackMeasureSlice* s = GetGroupTrack()->GetSlice(m_start, nullptr, false, false)) {
            for (CEngraveNote* p : NotesOf(s)) {
                p->SetAsDurevadTimes(pUndo, m_start, false);
            }
        }
    }
}

// The caller picks the location of the owner slice on the target track; null comes back when no
// slice can be had there.
CEngraveGraceNoteGroup* CEngraveGraceNoteGroup::CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                            const CLocation& location,
                                                            const CLocation&,
                                                            int nTickOffset) {
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(location, pUndo, true, false);
    if (pSlice == nullptr) {
        return nullptr;
    }
    const CConductor* pFrom = GetConductor();
    const CConductor* pTo = pTrack->GetConductor();
    CLocation start;
    CLocation end;
    // The places travel as absolute ticks, because the two tracks' conductors may divide the same
    // time into measures differently.
    pTo->TicksToLocation(pFrom->GetAbsoluteTicks(m_start) + nTickOffset, start);
    pTo->TicksToLocation(pFrom->GetAbsoluteTicks(m_end) + nTickOffset, end);
    auto* pCopy = new CEngraveGraceNoteGroup(pUndo, pSlice, start, end, m_bAppoggiatura != 0,
                                             m_nStemDirection, m_bSlash != 0);
    // The constructor doesn't take a beam count, so it is carried over here without counting the
    // target track's notes.
    pCopy->m_nBeamCount = m_nBeamCount;
    return pCopy;
}

// Returns 1 once the group has been deleted, 0 when it may stay.
BOOL CEngraveGraceNoteGroup::RemoveIfAcrossBarline(CUndoManager* pUndo) {
    if (m_start.m_nMeasure == m_end.m_nMeasure) {
        return 0;
    }
    // The one crossing allowed: grace notes whose principal stands exactly on the first beat of
    // the next measure, such as a start late in measure 3 and an end at offset zero of measure 4.
    // An appoggiatura across a barline is removed.
    if (m_bAppoggiatura == 0 && m_end.m_nMeasure == m_start.m_nMeasure + 1 &&
        m_end.m_offset.IsZero()) {
        return 0;
    }
    Delete(pUndo, true);
    return 1;
}

BOOL CEngraveGraceNoteGroup::OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) {
    if (pObject != nullptr && GetEngineHooks().unlinkNotation != nullptr) {
        GetEngineHooks().unlinkNotation(pObject);
    }
    // Passing FALSE lets the neighbouring notes take back the group's time if the deleted head was
    // its last grace note.
    Validate(pUndo, FALSE);
    return TRUE;
}

// Returns 1 when the group was deleted and 0 when it stays. The tests run from the places to the
// principal, the tuplet and the remaining grace notes; only a group that passes them all and has a
// grace note left reaches the barline test.
BOOL CEngraveGraceNoteGroup::Validate(CUndoManager* pUndo, BOOL bRepair) {
    CTrack* pTrack = GetGroupTrack();
    if (m_start.m_nMeasure < 0) {
        Delete(pUndo, true);
        return 1;
    }
    CTrackMeasureSlice* pEnd = pTrack->GetSlice(m_end, nullptr, false, false);
    // A group without a note at its end has no principal to lean on.
    if (pEnd == nullptr || !pEnd->HasEngravingInVoice(3, true)) {
        Delete(pUndo, true);
        return 1;
    }
    // Inside a tuplet, grace notes end where the tuplet's piece of the start ends, and an
    // appoggiatura's piece reaches past its principal.
    CTrackMeasure* pStartMeasure = pTrack->GetMeasure(m_start.m_nMeasure, nullptr, false);
    const CTrackMeasureZone* pZone =
        pStartMeasure != nullptr ? pStartMeasure->FindZone(3, m_start.m_offset) : nullptr;
    if (pZone != nullptr && pZone->HasTuplet()) {
        CLocation x;
        int a = 0;
        int b = 0;
        const CLocation limit(m_start.m_nMeasure, pStartMeasure->GetLength());
        // Without the layout's note splitter the piece runs to the limit.
        x = limit;
        if (auto split = GetEngineHooks().engraveBeamsAndTies) {
            split(pTrack, x, m_start, limit, 1, 0, a, b);
        }
        // The two kinds treat equality differently: if the piece ends exactly at m_end, grace
        // notes stay and an appoggiatura is deleted.
        if (m_bAppoggiatura != 0 ? !(x > m_end) : x > m_end) {
            Delete(pUndo, true);
            return 1;
        }
    }
    // One tick short of the end, so the principal doesn't count as a grace note. With an end at
    // tick 480, slices up to 479 are looked at.
    const CLocation beforeEnd = GetConductor()->AddTicksToLocation(m_end, -1);
    for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(m_start); s != nullptr;
         s = pTrack->GetNextSlice(s)) {
        if (SliceLocation(s) > beforeEnd) {
            break;
        }
        if (s->HasEngravingInVoice(3, true)) {
            return RemoveIfAcrossBarline(pUndo);
        }
    }
    // No grace note is left: the notes take back the room the group had.
    if (!bRepair) {
        if (m_bAppoggiatura != 0) {
            CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(m_start);
            // Finds the first slice in the group where voice 0 or 1 begins a note. The walk stops
            // at m_end at the latest, and the test after it still admits the principal's own
            // slice.
            while (s != nullptr && SliceLocation(s) < m_end && !NoteOfVoice01BeginsIn(s)) {
                s = pTrack->GetNextSlice(s);
            }
            if (s != nullptr && SliceLocation(s) <= m_end) {
                for (CEngraveNote* p : NotesOf(s)) {
                    if (p->GetVoice() != 2) {
                        // The principal returns to the beat the appoggiatura had taken: with a
                        // group from 0 to 60, its notes move from 60 back to 0.
                        p->MoveAsDurevad(pUndo, m_start, 0, 0, false, false, false, this);
                    }
                }
            }
        } else {
            CTrackMeasureSlice* s = pTrack->GetSliceAtOrBefore(m_start);
            // Steps back over slices from m_start on where voices 0 and 1 begin nothing, and stops
            // at the first slice before the start.
            while (s != nullptr && SliceLocation(s) >= m_start && !NoteOfVoice01BeginsIn(s)) {
                s = pTrack->GetPreviousSlice(s);
            }
            if (s != nullptr) {
                const std::vector<CEngraveNote*> notes = NotesOf(s);
                // Only a note that ends exactly where the group began gave its time to the grace
                // notes. One written from 0 to 420 before a group from 420 to 480 is stretched to
                // 480; a slice where nothing ends at 420 keeps its rests.
                const bool bEndsAtStart =
                    std::any_of(notes.begin(), notes.end(),
                                [this](CEngraveNote* p) { return p->GetRelease() == m_start; });
                if (bEndsAtStart) {
                    for (CEngraveNote* p : notes) {
                        p->SetAsDurevadTimes(pUndo, m_end, false);
                    }
                }
            }
        }
    }
    // Comes last, because the moves above still use the group's places and pass the group itself
    // along.
    Delete(pUndo, true);
    return 1;
}

IMPLEMENT_UNDO_STATE(CEngraveGraceNoteGroup, CEngraveOrnament, CEngraveGraceNoteGroupSnapshot)

// ---------------------------------------------------------------------------------------
// Grace notes of a track

int CreateGraceNoteGroup(CTrack* pTrack, CUndoManager* pUndo, const CLocation& start,
                         const CLocation& end, bool bAppoggiatura, int nStemDirection,
                         bool bSlash) {
    // Within one measure, a group that would cover a whole zone from its start to its end is
    // refused with 0. A group across a barline skips this test.
    if (start.m_nMeasure == end.m_nMeasure) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(start.m_nMeasure, nullptr, false);
        if (pMeasure == nullptr) {
            return 0;
        }
        CTrackMeasureZone* zones[3] = {nullptr, nullptr, nullptr};
        pMeasure->GetZonesAt(start.m_offset, zones[0], zones[1], zones[2]);
        for (CTrackMeasureZone* pZone : zones) {
            if (pZone != nullptr && start.m_offset <= pZone->GetStart() &&
                end.m_offset >= pZone->GetEndTime()) {
                return 0;
            }
        }
    }
    // The owner rule the rest of the code relies on: an appoggiatura hangs on its start, grace
    // notes on their end.
    const CLocation& at = bAppoggiatura ? start : end;
    CTrackMeasureSlice* pOwner = pTrack->GetSliceAt(at.m_nMeasure, at.m_offset, pUndo, true, false);
    if (pOwner == nullptr) {
        return 0;
    }
    auto* pGroup = new CEngraveGraceNoteGroup(pUndo, pOwner, start, end, bAppoggiatura,
                                              nStemDirection, bSlash);
    // Possible only now, as the counting walks the track between the group's places.
    pGroup->UpdateBeamCount(pUndo, 0);
    pTrack->SetMeasuresNeedEngraving(start.m_nMeasure, end.m_nMeasure);
    return 1;
}

namespace {

// The absolute tick is kept beside the location so that gaps across barlines are plain
// subtractions.
struct Candidate {
    CLocation location;
    int nTick;
};

// Lists, in order of time, the places from "from" to "to" inclusive where a note begins. The gaps
// measured later are gaps between these candidates, so a skipped note widens them.
std::vector<Candidate> CollectCandidates(CTrack* pTrack, const CLocation& from,
                                         const CLocation& to) {
    const CConductor* pConductor = pTrack->GetConductor();
    std::vector<Candidate> list;
    for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(from); s != nullptr;
         s = pTrack->GetNextSlice(s)) {
        const CLocation location = SliceLocation(s);
        if (location > to) {
            break;
        }
        if (!NoteBeginsIn(s, 3)) {
            continue;
        }
        CTrackMeasureZone* z0 = nullptr;
        CTrackMeasureZone* z1 = nullptr;
        CTrackMeasureZone* z2 = nullptr;
        s->GetTrackMeasure()->GetZonesAt(s->GetTime(), z0, z1, z2);
        // A place inside a tuplet of either of the first two zones can be neither a grace note nor
        // a principal for the transcription.
        if ((z0 != nullptr && z0->HasTuplet()) || (z1 != nullptr && z1->HasTuplet())) {
            continue;
        }
        list.push_back({location, pConductor->GetAbsoluteTicks(location)});
    }
    return list;
}

// The gap from candidate i to the next one.
int GapAfter(const std::vector<Candidate>& list, size_t i) {
    return i + 1 < list.size() ? list[i + 1].nTick - list[i].nTick : kNoNeighbourGap;
}

constexpr int kShortChordNote = 90;         // performed shorter: the appoggiatura of a chord
constexpr int kChordAppoggiaturaRoom = 120; // the next candidate at least this far after

// A chord on the beat whose short notes lean on its long ones: the short notes become an
// appoggiatura of length L (60 ticks at most), the long ones begin again L later.
void ConvertChordAppoggiatura(CTrack* pTrack, CUndoManager* pUndo, const CLocation& at,
                              const Candidate* pNext) {
    const CConductor* pConductor = pTrack->GetConductor();
    // The long notes need something left after giving up at most 60 ticks, hence a next candidate
    // in the same measure at least 120 ticks away. With no next candidate nothing is converted.
    if (pNext == nullptr || pNext->location.m_nMeasure != at.m_nMeasure ||
        pNext->nTick - pConductor->GetAbsoluteTicks(at) < kChordAppoggiaturaRoom) {
        return;
    }
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(at, nullptr, false, false);
    if (pSlice == nullptr) {
        return;
    }
    CTrackMeasure* pMeasure = pSlice->GetTrackMeasure();
    const int nToBarline = pMeasure->GetMeasureLengthTicks() - at.m_offset.GetTicks();
    // The upper limit; the written lengths of the short notes and the distance to the barline may
    // reduce it.
    int nLength = kShortGraceDistance;
    bool bShort01 = false;
    bool bLong01 = false;
    bool bShort2 = false;
    bool bLong2 = false;
    for (const CEngraveNote* p : NotesOf(pSlice)) {
        if (p->IsTiedFromPrevious()) {
            continue;
        }
        const bool bShort = p->GetReleaseTick() - p->GetAttackTick() < kShortChordNote;
        const bool bLower = p->GetVoice() == 2;
        if (bShort) {
            nLength = std::min(nLength, std::min(p->GetAsDurevadOffset(true), nToBarline));
            (bLower ? bShort2 : bShort01) = true;
        } else {
            (bLower ? bLong2 : bLong01) = true;
        }
    }
    // Short and long notes must meet in the same part, voices 0 and 1 together or voice 2 alone. A
    // short note below a long one in the other part is ordinary polyphony.
    if (!((bShort01 && bLong01) || (bShort2 && bLong2))) {
        return;
    }
    METER meter;
    pMeasure->GetMeter(meter);
    CLocation split = at;
    split.AddTicks(nLength, meter);
    CTrackMeasure* pSplitMeasure = pTrack->GetMeasure(split.m_nMeasure, nullptr, false);
    if (pSplitMeasure == nullptr || !pSplitMeasure->FindSliceAtLocation(split.m_offset, 3, false)) {
        return;
    }
    // The first change to the track; the tests that can give up all lie above it.
    pTrack->GetSlice(split, pUndo, true, false);
    for (CEngraveNote* p : NotesOf(pSlice)) {
        if (p->IsTiedFromPrevious()) {
            continue;
        }
        // Must be the same test as in the first pass, so that the notes which set the length are
        // the ones shortened. For a chord at 480 with notes performed for 50 and 400 ticks and a
        // length of 60, the short one is written as 60 and the long one begins at 540.
        if (p->GetReleaseTick() - p->GetAttackTick() < kShortChordNote) {
            p->ChangeAsDurevadDuration(pUndo, nLength, 2);
        } else {
            // The new piece keeps the performed attack and release, so only the notation moves.
            // Its times are read from the old note, which therefore is deleted afterwards.
            p->SplitAt(pUndo, split, p->GetAttackTick(), p->GetReleaseTick());
            p->DeleteNote(pUndo);
        }
    }
    CreateGraceNoteGroup(pTrack, pUndo, at, split, true,
                         CEngraveGraceNoteGroup::kDefaultStemDirection, true);
}

} // namespace

// Tries three readings for each candidate on the grid, in this order: principal with grace notes
// before it, appoggiatura with its principal after it, chord holding its own appoggiatura. The
// first group reading that fits ends the search for that candidate.
void TranscribeGraceNotes(CTrack* pTrack, CUndoManager* pUndo, const CLocation& from,
                          const CLocation& to) {
    const std::vector<Candidate> list = CollectCandidates(pTrack, from, to);
    // A group writes the notes of the single and the upper voice (the lower voice's notes
    // stay ordinary notes): a principal, and an appoggiatura, needs a note of its own there;
    // grace notes of the upper voice before a principal of the lower voice alone would have
    // no principal in their voice and take their time from the chord before them.
    const auto writesNoteAt = [pTrack](const CLocation& location) {
        const CTrackMeasureSlice* s = pTrack->GetSlice(location, nullptr, false, false);
        return s != nullptr && NoteOfVoice01BeginsIn(s);
    };
    for (size_t i = 0; i < list.size(); ++i) {
        const Candidate& p = list[i];
        if (p.location.m_offset.GetTicks() % kPrincipalGrid != 0 || !writesNoteAt(p.location)) {
            continue;
        }
        const int t0 = p.nTick;
        const int nNextGap = GapAfter(list, i);
        // Grace notes before the principal, walking back.
        int nAccepted = 0;
        size_t nFirst = i;
        int nDistance = 0;
        int nPreviousGap = kNoNeighbourGap;
        // Counts down from i - 1 to 0 with an unsigned index; for i = 0 the body doesn't run.
        for (size_t j = i; j-- > 0;) {
            const int d = t0 - list[j].nTick;
            bool bAccept = false;
            // Near notes are measured against the gap after the principal: 50 ticks ahead fits a
            // gap of 240, since 12 * 240 / 33 = 87. Between 61 and 120 ticks a note follows freely
            // once a nearer one was accepted, but alone it needs seven times its distance. Beyond
            // 120 nothing is accepted.
            if (d <= kShortGraceDistance) {
                bAccept = WithinShortShare(d, nNextGap);
            } else if (d <= kLongGraceDistance) {
                bAccept = nAccepted > 0 || WithinLongShare(d, nNextGap);
            }
            if (!bAccept) {
                // The gap before the earliest accepted note, or before the principal if none was
                // accepted. When the walk uses up the list it keeps the value for no neighbour.
                nPreviousGap = list[j + 1].nTick - list[j].nTick;
                break;
            }
            ++nAccepted;
            nFirst = j;
            nDistance = d;
        }
        if (nAccepted > 0) {
            const int g = nDistance;
            // The run as a whole must also be set off from what comes before it, measured by its
            // farthest note. Notes 100 and 50 ticks ahead after a gap of 380 fail the seventh (54)
            // but pass as a pair by 12/33 (138); a single note at 100 would fail.
            const bool bGroup =
                (g <= kShortGraceDistance && WithinShortShare(g, nPreviousGap)) ||
                (g > kShortGraceDistance && WithinLongShare(g, nPreviousGap)) ||
                (g > kShortGraceDistance && nAccepted >= 2 && WithinShortShare(g, nPreviousGap));
            if (bGroup) {
                CreateGraceNoteGroup(pTrack, pUndo, list[nFirst].location, p.location, false,
                                     CEngraveGraceNoteGroup::kDefaultStemDirection, true);
                continue;
            }
        }
        // An appoggiatura: the principal follows shortly after.
        bool bDone = false;
        for (size_t k = i + 1; k < list.size(); ++k) {
            const int d = list[k].nTick - t0;
            if (d > kLongGraceDistance) {
                break;
            }
            const int nGap = GapAfter(list, k);
            const bool bMatch = (d <= kShortGraceDistance && WithinShortShare(d, nGap)) ||
                                (d > kShortGraceDistance && WithinLongShare(d, nGap));
            // Away from the start of the measure, the distance may be at most a third of the gap
            // before: 60 ticks needs a gap of at least 180. On the first beat the gap before
            // doesn't matter.
            if (!bMatch || !(p.location.m_offset.IsZero() || d <= nPreviousGap / 3)) {
                continue;
            }
            CLocation principal;
            pTrack->GetConductor()->TicksToLocation(list[k].nTick, principal);
            // Not a break: a later candidate within 120 ticks may still serve as the principal.
            if (!writesNoteAt(principal)) {
                continue;
            }
            if (CTrackMeasureSlice* s = pTrack->GetSlice(principal, nullptr, false, false)) {
                // Done before the group is created, so that notes sounding across the principal's
                // place are divided there first.
                s->SplitSustainedNotes(pUndo);
            }
            CreateGraceNoteGroup(pTrack, pUndo, p.location, principal, true,
                                 CEngraveGraceNoteGroup::kDefaultStemDirection, true);
            bDone = true;
            break;
        }
        if (bDone) {
            continue;
        }
        // A chord on the beat may hold its own appoggiatura. A failure there undoes that
        // candidate alone (without the song's manager, through one of its own).
        std::unique_ptr<CUndoManager> temporary;
        CUndoManager* pNested = pUndo;
        if (pNested == nullptr) {
            // Gives the attempt something to roll back with when the caller passed no manager. It
            // is declared outside the try block so that it still exists in the handler.
            temporary = std::make_unique<CUndoManager>(TRUE);
            pNested = temporary.get();
        }
        pNested->BeginTransaction("nested convert appoggiatura", 0);
        try {
            ConvertChordAppoggiatura(pTrack, pNested, p.location,
                                     i + 1 < list.size() ? &list[i + 1] : nullptr);
            pNested->EndTransaction(TRUE, TRUE);
        } catch (const CNotationException&) {
            // Clears the error of the failed attempt, as the transcription itself goes on.
            SetLastError(0, nullptr);
            pNested->UndoAndDiscardLastTransaction();
        }
    }
    // Works on whole measures, even where from and to lie inside one, and only after all
    // candidates are done.
    for (int m = from.m_nMeasure; m <= to.m_nMeasure; ++m) {
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false)) {
            pMeasure->DeleteVoiceEngravingsInRange(pUndo, g_tvZero, g_tvNoLimit);
        }
    }
    // Has to follow the creation of the groups, because it finds its zones through them.
    SimplifySplitVoicesToSingleVoicesByDiscountingGraceNotes(pTrack, pUndo, from, to);
}

// Looks up the zones in the measures where groups start, keeps those whose polyphony comes from
// grace notes alone, merges them and makes each resulting range single-voiced.
void SimplifySplitVoicesToSingleVoicesByDiscountingGraceNotes(CTrack* pTrack, CUndoManager* pUndo,
                                                              const CLocation& from,
                                                              const CLocation& to) {
    CNestedTransaction nested(pUndo);
    nested.Open("SimplifySplitVoicesToSingleVoicesByDiscountingGraceNotes");
    struct Range {
        CLocation start;
        CLocation end;
        bool bDropped = false;
    };
    std::vector<Range> ranges;
    for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(from); s != nullptr;
         s = pTrack->GetNextSlice(s)) {
        CEngraveGraceNoteGroup* pGroup = s->GetGraceNoteGroup();
        if (pGroup == nullptr) {
            continue;
        }
        const int m = pGroup->m_start.m_nMeasure;
        CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr; z = z->GetNextZone()) {
            const CLocation zoneStart(m, z->GetStart());
            const CLocation zoneEnd(m, z->GetEndTime());
            // The zones, not the groups, are held against from and to, and one that only touches
            // the range counts.
            if ((z->GetKind() == 1 || z->GetKind() == 2) && zoneStart <= to && zoneEnd >= from &&
                z->HasOnlyGraceNotePolyphony()) {
                // Two groups starting in the same measure add the same zone twice; the merging
                // below removes the duplicate.
                ranges.push_back({zoneStart, zoneEnd});
            }
        }
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (size_t j = i + 1; j < ranges.size(); ++j) {
            Range& a = ranges[i];
            Range& b = ranges[j];
            // Ranges that share just an end point still merge: 0 to 240 and 240 to 480 become 0 to
            // 480.
            if (a.bDropped || b.bDropped || b.start > a.end || a.start > b.end) {
                continue;
            }
            const bool bInside =
                (b.start >= a.start && b.end <= a.end) || (a.start >= b.start && a.end <= b.end);
            // Equal ranges also count as inside each other, and the second condition lets those
            // merge so that duplicates drop out.
            if (bInside && !(a.start == b.start && a.end == b.end)) {
                continue; // a range wholly inside another stays beside it
            }
            a.start = std::min(a.start, b.start);
            a.end = std::max(a.end, b.end);
            b.bDropped = true;
        }
    }
    for (const Range& r : ranges) {
        if (r.bDropped) {
            continue;
        }
        for (int m = r.start.m_nMeasure; m <= r.end.m_nMeasure; ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            if (pMeasure == nullptr) {
                continue;
            }
            // The range's own offsets apply only in its first and last measure; a measure in
            // between is taken whole.
            const TIMEVALUE first = m == r.start.m_nMeasure ? r.start.m_offset : g_tvZero;
            const TIMEVALUE last = m == r.end.m_nMeasure ? r.end.m_offset : pMeasure->GetLength();
            pMeasure->SetSingleVoiceRegion(pUndo, first, last, true, 0);
        }
    }
    nested.Close();
}

// Start and end are read and written: they may come back wider. Returns 1 when the conversion may
// go ahead and 0, with the error set, when the range is too long for the note that must give up
// the time.
int PrepareGraceNoteConversion(CTrack* pTrack, CUndoManager* pUndo, bool bAppoggiatura,
                               CLocation& start, CLocation& end) {
    if (CEngraveGraceNoteGroup* pGroup = FindGroupOverlapping(pTrack, start, end)) {
        // A range wholly inside a group needs at most a change of kind. Otherwise the group is
        // dissolved and the range grows to take it in.
        if (pGroup->m_start <= start && pGroup->m_end >= end) {
            if (pGroup->IsAppoggiatura() != bAppoggiatura) {
                pGroup->SetAppoggiatura(pUndo, bAppoggiatura);
            }
        } else {
            // Copied before the deletion, because they are needed after it.
            const CLocation groupStart = pGroup->m_start;
            const CLocation groupEnd = pGroup->m_end;
            pGroup->Delete(pUndo, true);
            start = std::min(start, groupStart);
            end = std::max(end, groupEnd);
        }
    }
    const CConductor* pConductor = pTrack->GetConductor();
    const int nSpan = pConductor->GetAbsoluteTicks(end) - pConductor->GetAbsoluteTicks(start);
    CTrackMeasureSlice* pReference = nullptr;
    // The reference is the slice whose notes give up the time: for an appoggiatura the principal
    // at or after the range, for grace notes a slice before it.
    if (bAppoggiatura) {
        for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(end); s != nullptr;
             s = pTrack->GetNextSlice(s)) {
            if (s->HasEngravingInVoices(true, true, false, true)) {
                pReference = s;
                break;
            }
        }
    } else {
        CTrackMeasureSlice* s = pTrack->GetSliceAtOrBefore(start);
        for (s = s != nullptr ? pTrack->GetPreviousSlice(s) : nullptr; s != nullptr;
             s = pTrack->GetPreviousSlice(s)) {
            if (s->HasEngravingInVoices(true, true, false, true)) {
                pReference = s;
                break;
            }
        }
    }
    // With no note to take time from, there is no limit to check.
    if (pReference == nullptr) {
        return 1;
    }
    int nLongest = 0;
    for (const CEngraveNote* p : NotesOf(pReference)) {
        nLongest = std::max(nLongest, p->GetAsDurevadOffset(true));
    }
    // The range may fill at most a third of the longest written note: a quarter note of 480 ticks
    // allows 160. A length of 0 offers no room at all.
    if (nLongest == 0 || nSpan > nLongest / 3) {
        SetLastError(kGraceTooFarError, kGraceTooFarText);
        return 0;
    }
    return 1;
}

// Makes room for one new note at the location. On return nLength is the length it can have,
// bNewGroup tells the caller to create a group, and principal is the place that group should end.
int PrepareNewGraceNoteOrAppoggiatura(CTrack* pTrack, CUndoManager* pUndo,
                                      const CLocation& location, int& nLength, bool bAppoggiatura,
                                      bool& bNewGroup, CLocation& principal) {
    const CConductor* pConductor = pTrack->GetConductor();
    const int nAt = pConductor->GetAbsoluteTicks(location);
    bNewGroup = false;
    CEngraveGraceNoteGroup* pGroup = FindGroupCovering(pTrack, location);
    if (pGroup == nullptr) {
        // The second look, one note length later, finds a group that begins where the new note
        // would end, so that the note joins it at the front.
        pGroup = FindGroupCovering(pTrack, pConductor->AddTicksToLocation(location, nLength));
    }
    // An existing group's kind overrides the one asked for.
    const bool bAppo = pGroup != nullptr ? pGroup->IsAppoggiatura() : bAppoggiatura;
    principal = pGroup != nullptr ? pGroup->m_end : location;
    CNestedTransaction nested(pUndo);
    bool bStretchGroup = pGroup != nullptr;
    if (!bAppo) {
        if (pGroup == nullptr) {
            bNewGroup = true;
            if (CTrackMeasureSlice* pNext = FindNextNoteSlice(pTrack, location)) {
                // The next note becomes the principal, so the length is the distance to it,
                // shorter or longer than asked: from 420 with the next note at 480 it is 60.
                // Without a next note the length asked for stays.
                nLength = pConductor->GetAbsoluteTicks(SliceLocation(pNext)) - nAt;
            }
            principal = pConductor->AddTicksToLocation(location, nLength);
        }
    } else {
        CTrackMeasureSlice* pAt = pTrack->GetSliceAtOrAfter(location);
        if (pAt != nullptr && pAt->HasEngravingInVoice(3, true) &&
            (pGroup == nullptr || pGroup->m_end == location)) {
            bNewGroup = pGroup == nullptr;
            principal = pConductor->AddTicksToLocation(location, nLength);
            nested.Open("nested PrepareNewGraceNoteOrAppoggiatura");
            CTrackMeasureSlice* pSplit = pTrack->GetSlice(principal, pUndo, true, false);
            const int nSplitTick = pConductor->GetAbsoluteTicks(principal);
            // Asking for a slice at the new place leaves the held notes there as continuations.
            // Each is written anew as a note beginning at the principal, performed from there too,
            // and its earlier piece is removed. Voice 2 is left as it was.
            for (CEngraveNote* p : NotesOf(pSplit)) {
                if (p->GetVoice() == 2 || !p->IsTiedFromPrevious()) {
                    continue;
                }
                // Fetched before the split, since it is found through the note being replaced.
                CEngraveNote* pEarlier = p->GetPreviousPiece()->GetFirstEngraving();
                p->SplitAt(pUndo, principal, nSplitTick, p->GetReleaseTick());
                pEarlier->DeleteNote(pUndo);
            }
        } else if (pGroup == nullptr) {
            bNewGroup = true;
        }
    }
    if (bStretchGroup) {
        nested.Open("nested PrepareNewGraceNoteOrAppoggiatura");
        for (CTrackMeasureSlice* s = pTrack->GetSliceAtOrAfter(pGroup->m_start);
             s != nullptr && SliceLocation(s) < location; s = pTrack->GetNextSlice(s)) {
            for (CEngraveNote* p : NotesOf(s)) {
                // Earlier notes of the group that sound past the new one are cut at its start: a
                // grace note from 420 to 480 ends at 450 when another is put there.
                if (p->GetVoice() != 2 && p->GetRelease() > location) {
                    p->SetAsDurevadTimes(pUndo, location, false);
                }
            }
        }
        // The minimum and maximum let the group only grow, so its present notes stay inside it.
        pGroup->SetPlaces(pUndo, std::min(pGroup->m_start, location),
                          std::max(pGroup->m_end, principal));
    }
    if (CTrackMeasureSlice* pNext = FindNextNoteSlice(pTrack, location)) {
        // The distance is measured again, as the changes above may have brought a note closer.
        nLength = std::min(nLength, pConductor->GetAbsoluteTicks(SliceLocation(pNext)) - nAt);
    }
    nested.Close();
    // Tested after the transaction has closed, so on a return of 0 the changes made above are
    // already part of the caller's command.
    if (nLength > kLongestGraceNote) {
        SetLastError(kGraceTooLongError, kGraceTooLongText);
        return 0;
    }
    return 1;
}

// Gives the ticks a note at the location can fill within its group. On a return of 0 nTicks isn't
// written, while pGroup may still be set.
int GetGraceNoteRoomAt(CTrack* pTrack, const CLocation& location, int& nTicks,
                       CEngraveGraceNoteGroup*& pGroup) {
    pGroup = FindGroupCovering(pTrack, location);
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(location, nullptr, false, false);
    // The principal's own place offers no room, hence the strict comparison with the end.
    if (pGroup == nullptr || pSlice == nullptr || !(location < pGroup->m_end)) {
        return 0;
    }
    const CConductor* pConductor = pTrack->GetConductor();
    nTicks = pConductor->GetAbsoluteTicks(pGroup->m_end) - pConductor->GetAbsoluteTicks(location);
    const int nToBarline =
        pSlice->GetTrackMeasure()->GetMeasureLengthTicks() - location.m_offset.GetTicks();
    for (const CEngraveNote* p : NotesOf(pSlice)) {
        // The shortest note of the slice limits the room further: 60 ticks remain from 420 to an
        // end at 480, but a note written 30 long reduces that to 30.
        nTicks = std::min(nTicks, std::min(p->GetAsDurevadOffset(true), nToBarline));
    }
    return 1;
}

} // namespace QV
