/*
 * Handles ornaments (trill, turn, mordent, broken chord, tremolo) as engravings owned by a measure
 * slice, each covering a range from m_start up to but not including m_end. The notes that sound
 * the ornament are ordinary notes in the slices of that range, so the methods find them again by
 * walking the slices instead of holding pointers to them. The base class supplies the range, the
 * search for the principal note, conversion back to plain notes and deletion; the derived classes
 * change the rules where their pattern of notes differs. Setters record undo state before they
 * write, and marked measures are engraved again later. Conversions copy the range and the note
 * values first, then delete and add notes, and delete the ornament itself at the end.
 */
#include "engine/engrave/ornaments/EnOrnmnt.h"

#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/song/Song.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>

namespace QV {

using namespace ornament;

namespace {

// The notation object's side of the engraving, through the notation tree's hooks; without
// the tree there is no notation object to ask.
void UnlinkNotation(CNotation* pNotation) {
    if (auto unlink = GetEngineHooks().unlinkNotation) {
        unlink(pNotation);
    }
}

// Returns false when the hook is not installed as well as when the hook itself answers false.
// Without the hook nPitch keeps its old value, so callers look at it only after a true result.
bool NoteHeadPitch(const CNotation* pNotation, int& nPitch) {
    auto pitch = GetEngineHooks().noteHeadPitch;
    return pitch != nullptr && pitch(pNotation, nPitch);
}

} // namespace

namespace {

// Keeps the low 16 bits of the value, the width in which the Serialize methods read it back
// through ReadWord.
void WriteWord(CArchive& ar, int nValue) {
    ar << static_cast<WORD>(nValue);
}

// Deletes the note with its events and every piece.
void DeleteWholeNote(CUndoManager* pUndo, CEngraveNote* pNote) {
    pNote->GetFirstEngraving()->DeleteNote(pUndo);
}

// Deletes every fresh note (not of voice 2) of the slices, in the order given, and adds
// again, once per pitch and lasting nLength ticks, the notes of the kept slices (of every
// slice when none is named): at the start, or at the second place for the last kept slice
// when there are two.
void RestorePlainNotes(CUndoManager* pUndo, CTrack* pTrack,
                       const std::vector<CTrackMeasureSlice*>& slices,
                       const std::vector<CTrackMeasureSlice*>& kept, const CLocation& start,
                       const CLocation& second, int nLength, int nTuplet) {
    // Values copied out of a note before it is deleted, so that the second loop can build a new
    // one without touching the old.
    struct PlainNote {
        CLocation at;
        int nVoice;
        int nPitch;
        int nVelocity;
        int nReleaseVelocity;
    };
    std::vector<PlainNote> notes;
    for (CTrackMeasureSlice* s : slices) {
        const bool bKept = kept.empty() || std::find(kept.begin(), kept.end(), s) != kept.end();
        // Callers that name kept slices pass them in reverse order of time, so the front of the
        // list is the later chord. With a single kept slice there is no second chord and its notes
        // go to the start.
        const bool bSecond = !kept.empty() && kept.size() > 1 && s == kept.front();
        for (CEngraveNote* n : NotesOf(s)) {
            if (!IsFresh(n) || n->GetVoice() == 2) {
                continue;
            }
            // Notes of slices that are not kept are still deleted below; they are merely not
            // written down for the second loop. In a tremolo these are the repeated strokes.
            if (bKept) {
                notes.push_back({bSecond ? second : start, n->GetVoice(), n->GetPitch(),
                                 n->GetVelocity(), n->GetReleaseVelocity()});
            }
            DeleteWholeNote(pUndo, n);
        }
    }
    // Adding waits until every deletion is done, so the look-up below meets only notes that really
    // remain and the new ones already added.
    for (const PlainNote& n : notes) {
        CTrackMeasureSlice* pAt = pTrack->GetSlice(n.at, nullptr, false, false);
        // A pitch already present at the place is skipped, so the first entry for a pitch wins.
        // With slices in reverse order of time that is the latest note: if 60 sounds at ticks 0
        // and 120, the one from 120 gives its voice and velocities.
        if (pAt != nullptr && pAt->FindNote(n.nPitch, 3) != nullptr) {
            continue;
        }
        pTrack->AddNoteWithEngraving(n.at, nLength, nTuplet, 0, n.nVoice, false, n.nPitch,
                                     n.nVelocity, n.nReleaseVelocity, kTicksFromLocation,
                                     kTicksFromLocation, false, nullptr);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// CEngraveOrnament: construction, record, undo

IMPLEMENT_SERIAL(CEngraveOrnament, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveOrnament::CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                   const CLocation& start, const CLocation& end)
    : CEngraveOrnament(pUndo, pSlice, start, end, kOrnamentKindWord) {
    // The delegated constructor has set the owner and the range by now; Attach needs both.
    Attach(pUndo);
}

// Fills in the owner and range without attaching. Derived constructors use this one and call
// Attach in their own body, because while a base constructor runs the object still has the base's
// runtime class and virtual methods.
CEngraveOrnament::CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                   const CLocation& start, const CLocation& end, int nKindWord)
    : CEngrave(pUndo),
      CEngraveOrnamentUndoState{.m_nKindWord = nKindWord, .m_start = start, .m_end = end} {
    m_pOwner = pSlice;
}

// Links the piece into its owner slice, then asks for every measure of the range to be engraved
// again. The owner must be a slice and must not be null.
void CEngraveOrnament::Attach(CUndoManager* pUndo) {
    static_cast<CTrackMeasureSlice*>(m_pOwner)->AddEngraving(pUndo, this);
    MarkMeasuresForEngraving();
}

// The order of the fields is the archive format, base class first. Both branches have to name the
// same fields in the same order and width, or everything read after them shifts.
void CEngraveOrnament::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pNextOrnament;
        WriteWord(ar, m_nKindWord);
        ar << m_start << m_end;
    } else {
        ar >> m_pNextOrnament;
        m_nKindWord = ReadWord(ar);
        ar >> m_start >> m_end;
    }
}

// Stores the link without taking ownership; null clears it. The type check can be made only when
// the isOrnament hook is installed.
void CEngraveOrnament::SetNotationObject(CNotation* pNotation) {
    QV_ASSERT(pNotation == nullptr || GetEngineHooks().isOrnament == nullptr ||
              GetEngineHooks().isOrnament(pNotation));
    m_pNotation = pNotation;
}

CNotation* CEngraveOrnament::GetNotationObject() const {
    return m_pNotation;
}

void CEngraveOrnament::FlushPendingEngraving(CTrackMeasure* pMeasure) {
    CEngrave::FlushPendingEngraving(pMeasure);
    if (pMeasure == nullptr || pMeasure->GetTrack() == nullptr) {
        return;
    }
    CTrack* pTrack = pMeasure->GetTrack();
    // Just the two outer measures are considered. For an ornament from measure 2 to measure 4,
    // flushing measure 2 marks 4 and leaves 3 alone; MarkMeasuresForEngraving is the method that
    // takes the measures in between too.
    for (int m : {m_start.m_nMeasure, m_end.m_nMeasure}) {
        if (m != pMeasure->GetMeasureIndex() && m >= 0) {
            if (CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false)) {
                p->SetNeedsEngraving(true, true);
            }
        }
    }
}

IMPLEMENT_UNDO_STATE(CEngraveOrnament, CEngrave, CEngraveOrnamentUndoSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveOrnament: places and range

CTrackMeasureSlice* CEngraveOrnament::GetOwnerSlice() const {
    return static_cast<CTrackMeasureSlice*>(m_pOwner);
}

// The range is half open: a slice lying exactly at m_end does not belong to the ornament. This
// lets one ornament end at the place where the next begins, as the two halves made by SplitAt do.
BOOL CEngraveOrnament::IncludesEnd() const {
    return FALSE;
}

void CEngraveOrnament::GetStartLocation(CLocation& location) const {
    location = m_start;
}

void CEngraveOrnament::GetEndLocation(CLocation& location) const {
    location = m_end;
}

void CEngraveOrnament::GetEndLocation(CLocation& location, BOOL& bIncluded) const {
    location = m_end;
    bIncluded = FALSE;
}

void CEngraveOrnament::GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const {
    start = m_start;
    end = m_end;
    bIncludesEnd = FALSE;
}

// The undo state is saved before the assignment, otherwise the snapshot would hold the new range.
// No measure is marked for engraving here; a caller that needs the change drawn has to see to
// that.
void CEngraveOrnament::SetRange(CUndoManager* pUndo, const CLocation& start, const CLocation& end) {
    SaveUndoState(pUndo);
    m_start = start;
    m_end = end;
}

void CEngraveOrnament::SetStart(CUndoManager* pUndo, const CLocation& location) {
    SaveUndoState(pUndo);
    m_start = location;
}

void CEngraveOrnament::SetEnd(CUndoManager* pUndo, const CLocation& location) {
    SaveUndoState(pUndo);
    m_end = location;
}

// Moves both ends by whole measures and leaves the offsets within the measure alone. A start below
// measure 0 is not refused here; Validate deletes an ornament in that state.
void CEngraveOrnament::ShiftMeasures(CUndoManager* pUndo, int nDelta) {
    SaveUndoState(pUndo);
    m_start.m_nMeasure += nDelta;
    m_end.m_nMeasure += nDelta;
}

void CEngraveOrnament::SetPlaces(CUndoManager* pUndo, const CLocation& start,
                                 const CLocation& end) {
    // Unlike SetRange this records nothing when the places are unchanged, so repeated calls do not
    // fill the undo history with empty steps.
    if (start != m_start || end != m_end) {
        SaveUndoState(pUndo);
        m_start = start;
        m_end = end;
    }
}

// Length of the range in ticks as the conductor counts them, or 0 when there is no conductor to
// ask.
int CEngraveOrnament::GetLengthTicks() const {
    const CConductor* pConductor = GetConductor();
    return pConductor != nullptr ? pConductor->GetTicksBetween(m_start, m_end) : 0;
}

void CEngraveOrnament::MarkMeasuresForEngraving() {
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr) {
        return;
    }
    // The end measure is included even when the ornament stops on its barline: a range from
    // measure 3 to measure 4 with offset zero marks both 3 and 4. The start is clamped to 0 and
    // measures that do not exist are skipped.
    for (int m = std::max(m_start.m_nMeasure, 0); m <= m_end.m_nMeasure; ++m) {
        if (CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false)) {
            p->SetNeedsEngraving(true, true);
        }
    }
}

// One ornament can be made of several pieces that share the same m_start. The first piece sits in
// the slice at that place; a piece whose slice lies elsewhere continues it.
BOOL CEngraveOrnament::IsContinuationPiece() const {
    return LocationOf(GetOwnerSlice()) != m_start;
}

// Appends the matching pieces to the vector without clearing it and returns how many were added. A
// piece belongs when it has exactly the same runtime class and the same m_start. The slice at the
// start is passed over and so is this object, so a call on a continuation piece yields its fellow
// continuations but not the first piece.
int CEngraveOrnament::CollectContinuationPieces(std::vector<CEngraveOrnament*>& pieces) const {
    int nCount = 0;
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        if (LocationOf(s) <= m_start) {
            continue;
        }
        for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr; p = p->m_pNextOrnament) {
            if (p != this && p->GetRuntimeClass() == GetRuntimeClass() && p->m_start == m_start) {
                pieces.push_back(p);
                ++nCount;
            }
        }
    }
    return nCount;
}

BOOL CEngraveOrnament::HasContinuationPieces() const {
    std::vector<CEngraveOrnament*> pieces;
    return CollectContinuationPieces(pieces) > 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------
// CEngraveOrnament: principal

CEngraveNote* CEngraveOrnament::FindPrincipalNote(BOOL bFirst) const {
    int nFound = 0;
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        // Only the first note in the slice's list is looked at, and a slice whose first note is
        // not fresh does not count. With first notes 62, 60, 59, 60 in four slices, bFirst gives
        // the 62 and otherwise the 60 of the second slice is returned.
        CEngraveNote* n = s->GetFirstNote();
        if (n != nullptr && IsFresh(n)) {
            if (++nFound == (bFirst ? 1 : 2)) {
                return n;
            }
        }
    }
    return nullptr;
}

// nPitch is written only on success. The GetPrincipalPitch methods rely on this by presetting a
// default.
BOOL CEngraveOrnament::FindPrincipalPitch(BOOL bFirst, int& nPitch) const {
    const CEngraveNote* n = FindPrincipalNote(bFirst);
    if (n == nullptr) {
        return FALSE;
    }
    nPitch = n->GetPitch();
    return TRUE;
}

BOOL CEngraveOrnament::GetPrincipalLocation(CLocation& location) const {
    // When the principal comes first the answer is the start, without a check that a note is
    // there. Otherwise it is the first later slice that passes HasFreshUpperNote.
    if (IsPrincipalFirst()) {
        location = m_start;
        return TRUE;
    }
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        const CLocation at = LocationOf(s);
        if (at == m_start) {
            continue;
        }
        if (HasFreshUpperNote(s)) {
            location = at;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CEngraveOrnament::IsPitchOffsetInRange(int nPitch, int nLow, int nHigh) const {
    CTrack* pTrack = GetTrack();
    CTrackMeasureSlice* s =
        pTrack != nullptr ? pTrack->GetSlice(m_start, nullptr, false, false) : nullptr;
    if (s == nullptr) {
        return FALSE;
    }
    // The first note that is not of voice 2 decides alone; further notes of a chord at the start
    // are not compared. With 60 there and limits -2 to 2, pitch 62 gives TRUE and 63 gives FALSE.
    for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        if (n->GetVoice() != 2) {
            const int nOffset = nPitch - n->GetPitch();
            return nLow <= nOffset && nOffset <= nHigh ? TRUE : FALSE;
        }
    }
    return FALSE;
}

CEngraveNote* CEngraveOrnament::GetPrincipalNote() {
    return FindPrincipalNote(IsPrincipalFirst());
}

// The base class looks up no note and answers 0; trill, turn and mordent return the pitch they
// find.
BYTE CEngraveOrnament::GetPrincipalPitch() {
    return 0;
}

BOOL CEngraveOrnament::IsPrincipalFirst() const {
    return TRUE;
}

// The place asked about is the start even when the principal is the second note played, as in a
// turn on the note: the ornament's written note stands at the start, whatever is heard first. The
// pitch is searched for only when the location matches.
BOOL CEngraveOrnament::IsPrincipalAt(const CLocation& location, int nPitch) {
    int nPrincipal = 0;
    return location == m_start && FindPrincipalPitch(IsPrincipalFirst(), nPrincipal) &&
                   nPrincipal == nPitch
               ? TRUE
               : FALSE;
}

// Tells whether a note is one of those the ornament plays. There is no test against m_end, so the
// caller must hand in notes from slices within the range, as ShiftPitches does.
BOOL CEngraveOrnament::IsNoteInOrnament(CEngraveNote* pNote) {
    if (pNote->GetVoice() == 2) {
        return FALSE;
    }
    const CLocation at = pNote->GetFirstEngraving()->GetLocation();
    if (at < m_start) {
        return FALSE;
    }
    if (at > m_start) {
        return TRUE;
    }
    // For a note exactly at the start, any earlier note in the list that does not begin before the
    // start rules it out. Of a chord at the start only the first note listed there is therefore
    // part of the ornament; the others are plain chord notes.
    for (CEngraveNote* n = pNote->GetPrevNote(); n != nullptr; n = n->GetPrevNote()) {
        if (!(n->GetFirstEngraving()->GetLocation() < m_start)) {
            return FALSE;
        }
    }
    return TRUE;
}

// Decides whether the ornament still has a note to stand on. A missing slice at the start counts
// as lost in either case. With the principal first, that slice itself needs a fresh upper note;
// otherwise one in any later slice of the range is enough.
BOOL CEngraveOrnament::HasLostPrincipal() {
    CTrack* pTrack = GetTrack();
    CTrackMeasureSlice* pStart =
        pTrack != nullptr ? pTrack->GetSlice(m_start, nullptr, false, false) : nullptr;
    if (pStart == nullptr) {
        return TRUE;
    }
    if (IsPrincipalFirst()) {
        return HasFreshUpperNote(pStart) ? FALSE : TRUE;
    }
    for (CTrackMeasureSlice* s : SlicesInRange(pTrack, m_start, m_end, false)) {
        if (s != pStart && HasFreshUpperNote(s)) {
            return FALSE;
        }
    }
    return TRUE;
}

// The base accepts every pitch, so in OnNoteHeadDeleted a class that does not override this always
// goes on to the removal.
BOOL CEngraveOrnament::AcceptsPitch(int) {
    return TRUE;
}

BOOL CEngraveOrnament::PutsNewNotesInLowerVoice() const {
    return FALSE;
}

// ---------------------------------------------------------------------------------------
// CEngraveOrnament: codes and accidentals

void CEngraveOrnament::SetOrnamentCode(CUndoManager*, int) {}

int CEngraveOrnament::GetOrnamentCode() const {
    return 0;
}

// FALSE tells the caller that there are no accidentals and that none of the four outputs was set.
BOOL CEngraveOrnament::GetOrnamentAccidentals(BOOL&, BOOL&, int&, int&) const {
    return FALSE;
}

void CEngraveOrnament::SetOrnamentAccidentals(CUndoManager*, int, int, BOOL) {}

BOOL CEngraveOrnament::GetAccidentalsStale() const {
    return m_bAccidentalsStale;
}

// ---------------------------------------------------------------------------------------
// CEngraveOrnament: editing

BOOL CEngraveOrnament::RemoveNoteForConversion(CUndoManager* pUndo, CEngraveNote* pNote,
                                               CEngraveNote* pPrincipal) {
    // Spares the principal, notes that are not fresh, voice 2 and whatever lies at the start, so
    // other chord notes struck together with the ornament survive the conversion. TRUE means that
    // the note was deleted.
    if (pNote == pPrincipal || !IsFresh(pNote) || pNote->GetVoice() == 2 ||
        pNote->GetFirstEngraving()->GetLocation() == m_start) {
        return FALSE;
    }
    DeleteWholeNote(pUndo, pNote);
    return TRUE;
}

// Takes the ornament away. With bConvert its extra notes go and the principal fills the whole
// range; bDeletePrincipal deletes the principal instead of lengthening it;
// bDeleteContinuationPieces takes the sibling pieces along.
void CEngraveOrnament::Remove(CUndoManager* pUndo, BOOL bConvert, BOOL bDeleteContinuationPieces,
                              BOOL bDeletePrincipal) {
    // The principal has to be found before any note is deleted, because the search counts slices:
    // once the first note of a turn is gone, the second slice would be a different one.
    CEngraveNote* pPrincipal = GetPrincipalNote();
    const CLocation start = m_start;
    const CLocation end = m_end;
    CTrack* pTrack = GetTrack();
    CConductor* pConductor = GetConductor();
    std::vector<CEngraveOrnament*> pieces;
    if (bDeleteContinuationPieces) {
        // The pieces are found through the slices of the range, so they are gathered while the
        // slices still stand as they were.
        CollectContinuationPieces(pieces);
    }
    if (bConvert) {
        for (CTrackMeasureSlice* s : SlicesInRange(pTrack, start, end, false)) {
            for (CEngraveNote* n : NotesOf(s)) {
                RemoveNoteForConversion(pUndo, n, pPrincipal);
            }
        }
    }
    if (pPrincipal != nullptr) {
        if (bDeletePrincipal) {
            DeleteWholeNote(pUndo, pPrincipal);
        } else if (bConvert && pConductor != nullptr) {
            // A principal already at the start only needs to be stretched: its written duration
            // runs to the end of the range and its release moves to the same place in absolute
            // ticks.
            if (pPrincipal->GetLocation() == start) {
                pPrincipal->SetAsDurevadTimes(pUndo, end, true);
                pPrincipal->SetReleaseTime(pUndo, pConductor->GetAbsoluteTicks(end), true);
            } else {
                // The principal of a turn on the note lies after the start: it is played
                // again from the start over the whole range.
                const int nVoice = pPrincipal->GetVoice();
                const int nPitch = pPrincipal->GetPitch();
                const int nVelocity = pPrincipal->GetVelocity();
                const int nReleaseVelocity = pPrincipal->GetReleaseVelocity();
                const CTrackMeasureZone* pZone = pPrincipal->GetZone();
                // The tuplet count is read while the note still exists, since the new note must be
                // written in the same tuplet. 0 means no tuplet.
                const int nTuplet =
                    pZone != nullptr && pZone->HasTuplet() ? pZone->GetTupletCount() : 0;
                CTrackMeasureSlice* pSlice = pPrincipal->GetTrackMeasureSlice();
                DeleteWholeNote(pUndo, pPrincipal);
                // The slice was fetched before the note went. It is dropped when no fresh upper
                // note is left in it, but not when it is the start slice, where the new note is
                // about to be added.
                if (pSlice != nullptr && !HasFreshUpperNote(pSlice) &&
                    LocationOf(pSlice) != start) {
                    pSlice->Delete(pUndo, true);
                }
                // The new note takes voice, pitch and velocities from the deleted one. If the
                // range is 480 ticks long and the principal began 120 ticks into it, the new note
                // begins at the start and lasts 480.
                pTrack->AddNoteWithEngraving(start, pConductor->GetTicksBetween(start, end),
                                             nTuplet, 0, nVoice, false, nPitch, nVelocity,
                                             nReleaseVelocity, pConductor->GetAbsoluteTicks(start),
                                             pConductor->GetAbsoluteTicks(end), false, nullptr);
            }
        }
    }
    for (CEngraveOrnament* p : pieces) {
        p->Delete(pUndo, true);
    }
    Delete(pUndo, true);
}

// TRUE means that the ornament was removed, so the caller must not go on using it. Without bRepair
// just this piece is deleted; with it Remove also takes the continuation pieces. Neither way asks
// for the notes to be converted or the principal deleted.
BOOL CEngraveOrnament::Validate(CUndoManager* pUndo, BOOL bRepair) {
    if (m_start.m_nMeasure < 0) {
        Delete(pUndo, true);
        return TRUE;
    }
    if (!HasLostPrincipal()) {
        return FALSE;
    }
    if (!bRepair) {
        Delete(pUndo, true);
    } else {
        Remove(pUndo, FALSE, TRUE, FALSE);
    }
    return TRUE;
}

void CEngraveOrnament::ConvertToNormalNotes(CUndoManager* pUndo) {
    Remove(pUndo, TRUE, TRUE, FALSE);
}

// Start in measure 4 and end in measure 5 with offset zero returns FALSE and changes nothing; any
// later place in measure 5 deletes the ornament and returns TRUE. Only Delete is called, so the
// notes are not converted.
BOOL CEngraveOrnament::RemoveIfAcrossBarline(CUndoManager* pUndo) {
    // An ornament that ends on the barline after its measure does not cross it.
    if (m_start.m_nMeasure == m_end.m_nMeasure ||
        (m_end.m_nMeasure == m_start.m_nMeasure + 1 && m_end.m_offset.IsZero())) {
        return FALSE;
    }
    Delete(pUndo, true);
    return TRUE;
}

// FALSE means not split. Trill and tremolo override this, since their repeated notes can be
// divided at any place.
BOOL CEngraveOrnament::SplitAt(CUndoManager*, const CLocation&) {
    return FALSE;
}

BOOL CEngraveOrnament::OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) {
    int nPitch = 0;
    // A head whose pitch cannot belong to the ornament is only unlinked and the ornament stays.
    // For a trill on 60, which accepts 60 to 62, that is what happens to a head on 67. A null
    // object, or one whose pitch cannot be read, leads to the removal below, principal included.
    if (pObject != nullptr && NoteHeadPitch(pObject, nPitch) && !AcceptsPitch(nPitch)) {
        UnlinkNotation(pObject);
        return FALSE;
    }
    Remove(pUndo, TRUE, TRUE, TRUE);
    return TRUE;
}

void CEngraveOrnament::RepairPerformance(CUndoManager*) {}

// Works in two passes: the first checks every note and collects it, the second changes the
// pitches. If one note fails, nothing has been changed yet; for example 126 shifted by 2 gives
// 128, and the whole shift is refused.
BOOL CEngraveOrnament::ShiftPitches(CUndoManager* pUndo, int nDelta) {
    std::vector<CEngraveNote*> notes;
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, IncludesEnd())) {
        for (CEngraveNote* n : NotesOf(s)) {
            if (IsFresh(n) && IsNoteInOrnament(n)) {
                // A pitch outside 0..127 would be sent as a status byte.
                const int nPitch = n->GetPitch() + nDelta;
                if (nPitch < 0 || nPitch > 127) {
                    return FALSE;
                }
                notes.push_back(n);
            }
        }
    }
    for (CEngraveNote* n : notes) {
        n->SetPitch(pUndo, n->GetPitch() + nDelta);
    }
    // The pitches have moved, so accidentals worked out for the old ones no longer hold.
    m_bAccidentalsStale = 1;
    MarkMeasuresForEngraving();
    return TRUE;
}

// Moves every note of the ornament by the same interval, neighbours as well as principal: from 60
// to 62 shifts them all by 2. Arpeggio and tremolo override this to change a single chord pitch.
void CEngraveOrnament::TransposeNotes(CUndoManager* pUndo, int, int nFromPitch, int nToPitch) {
    ShiftPitches(pUndo, nToPitch - nFromPitch);
    m_bAccidentalsStale = 1;
}

// Works out the range of a copy by way of absolute ticks, since the two tracks may have different
// conductors and the same measure and offset need not mean the same time. The end is cut at the
// limit: with a range of 960 to 1920, limit 1440 and offset 480, the copy runs from 1440 to 1920.
void CEngraveOrnament::GetCopyPlaces(CTrack* pTrack, const CLocation& limit, int nTickOffset,
                                     CLocation& start, CLocation& end) const {
    const CConductor* pOwn = GetConductor();
    const CConductor* pDestination = pTrack->GetConductor();
    pDestination->TicksToLocation(pOwn->GetAbsoluteTicks(m_start) + nTickOffset, start);
    const CLocation& last = limit < m_end ? limit : m_end;
    pDestination->TicksToLocation(pOwn->GetAbsoluteTicks(last) + nTickOffset, end);
}

// Null tells the caller that nothing was copied; the derived classes create the copies.
CEngraveOrnament* CEngraveOrnament::CopyToTrack(CUndoManager*, CTrack*, const CLocation&,
                                                const CLocation&, int) {
    return nullptr;
}

void CEngraveOrnament::DeletePiece(CUndoManager* pUndo, bool bRemoveFromOwner) {
    // The measure before this piece may show an earlier part of the same ornament, so it has to be
    // engraved again when the piece goes. This comes before the deletion because the measure is
    // found through the owner.
    if (m_start.m_nMeasure < m_end.m_nMeasure && m_pOwner != nullptr) {
        CTrackMeasure* pMeasure = GetTrackMeasure();
        CTrack* pTrack = pMeasure != nullptr ? pMeasure->GetTrack() : nullptr;
        if (pTrack != nullptr && pMeasure->GetMeasureIndex() > 0) {
            if (CTrackMeasure* pBefore =
                    pTrack->GetMeasure(pMeasure->GetMeasureIndex() - 1, nullptr, false)) {
                pBefore->SetNeedsEngraving(true, true);
            }
        }
    }
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

// ---------------------------------------------------------------------------------------
// CEngraveTrill

IMPLEMENT_SERIAL(CEngraveTrill, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveTrill::CEngraveTrill(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                             const CLocation& start, const CLocation& end)
    : CEngraveOrnament(pUndo, pSlice, start, end, kOrnamentKindWord) {
    Attach(pUndo);
}

void CEngraveTrill::Serialize(CArchive& ar) {
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        WriteWord(ar, m_nUpperAccidental);
        ar << static_cast<BYTE>(m_bExtension);
    } else {
        m_nUpperAccidental = ReadWord(ar);
        // The flag takes a single byte in the archive, while the member is assigned from it
        // afterwards; reading through a BYTE takes exactly what the storing branch wrote.
        BYTE b = 0;
        ar >> b;
        m_bExtension = b;
    }
}

// Goes through DeletePiece so that the preceding measure is marked too. Turn, mordent, arpeggio
// and tremolo do the same.
void CEngraveTrill::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DeletePiece(pUndo, bRemoveFromOwner);
}

// The trill's code is not stored but follows from the extension flag.
int CEngraveTrill::GetOrnamentCode() const {
    return m_bExtension != 0 ? kOrnamentTrillExtended : kOrnamentTrill;
}

void CEngraveTrill::SetExtension(CUndoManager* pUndo, BOOL bExtension) {
    PrepareChange(pUndo);
    // Reduced to 0 or 1 because Serialize keeps only the low byte: a value of 256 would be stored
    // as 0.
    m_bExtension = bExtension ? 1 : 0;
}

// A trill moves between the principal and the note above, so only the upper accidental is
// reported; the lower output is left untouched.
BOOL CEngraveTrill::GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                           int&) const {
    bUpperOnly = TRUE;
    bLowerOnly = FALSE;
    nUpper = m_nUpperAccidental;
    return TRUE;
}

void CEngraveTrill::SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int, BOOL bRebuild) {
    PrepareChange(pUndo);
    m_nUpperAccidental = nUpper;
    // The new accidental is in place before the neighbour notes are rebuilt. Without bRebuild just
    // the stored value changes and the sounding notes stay as they are.
    if (bRebuild) {
        RebuildNeighbourPitches(pUndo);
    }
}

BYTE CEngraveTrill::GetPrincipalPitch() {
    // This value remains when no principal is found, because FindPrincipalPitch does not touch it
    // on failure. Callers cannot tell the default from a real 60.
    int nPitch = 60;
    FindPrincipalPitch(TRUE, nPitch);
    return static_cast<BYTE>(nPitch);
}

// The principal and up to two semitones above it: on 60 the pitches 60, 61 and 62 pass, 59 and 63
// do not.
BOOL CEngraveTrill::AcceptsPitch(int nPitch) {
    const int nOffset = nPitch - GetPrincipalPitch();
    return nOffset >= 0 && nOffset <= 2 ? TRUE : FALSE;
}

CEngraveOrnament* CEngraveTrill::CopyToTrack(CUndoManager* pUndo, CTrack* pTrack, const CLocation&,
                                             const CLocation& limit, int nTickOffset) {
    CLocation start;
    CLocation end;
    // The offset is applied in absolute ticks to both the range and the piece's own place, so a
    // continuation piece keeps its distance from the start of the ornament.
    GetCopyPlaces(pTrack, limit, nTickOffset, start, end);
    // The trill's piece goes to the slice of its own piece's place.
    CLocation piece;
    pTrack->GetConductor()->TicksToLocation(
        GetConductor()->GetAbsoluteTicks(LocationOf(GetOwnerSlice())) + nTickOffset, piece);
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(piece, pUndo, true, false);
    return new CEngraveTrill(pUndo, pSlice, start, end);
}

// Replaces the trill with two that meet at the location: a trill from 0 to 960 split at 480
// becomes 0 to 480 and 480 to 960. The location is not checked, so it must lie inside the range.
// The constructors attach the new pieces, and this one is deleted once its fields have been
// copied.
BOOL CEngraveTrill::SplitAt(CUndoManager* pUndo, const CLocation& location) {
    CTrack* pTrack = GetTrack();
    CTrackMeasureSlice* pFirst = pTrack->GetSlice(m_start, pUndo, true, false);
    auto* pA = new CEngraveTrill(pUndo, pFirst, m_start, location);
    CTrackMeasureSlice* pSecond = pTrack->GetSlice(location, pUndo, true, false);
    auto* pB = new CEngraveTrill(pUndo, pSecond, location, m_end);
    for (CEngraveTrill* p : {pA, pB}) {
        p->m_nUpperAccidental = m_nUpperAccidental;
        p->m_bExtension = m_bExtension;
    }
    Delete(pUndo, true);
    return TRUE;
}

IMPLEMENT_UNDO_STATE(CEngraveTrill, CEngraveOrnament, CEngraveTrillSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveTurn

IMPLEMENT_SERIAL(CEngraveTurn, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveTurn::CEngraveTurn(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, const CLocation& start,
                           const CLocation& end)
    : CEngraveOrnament(pUndo, pSlice, start, end, kOrnamentKindWord) {
    Attach(pUndo);
}

void CEngraveTurn::Serialize(CArchive& ar) {
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        WriteWord(ar, m_nUpperAccidental);
        WriteWord(ar, m_nLowerAccidental);
        WriteWord(ar, m_nOrnamentCode);
    } else {
        m_nUpperAccidental = ReadWord(ar);
        m_nLowerAccidental = ReadWord(ar);
        m_nOrnamentCode = ReadWord(ar);
    }
}

void CEngraveTurn::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DeletePiece(pUndo, bRemoveFromOwner);
}

void CEngraveTurn::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    PrepareChange(pUndo);
    m_nOrnamentCode = nCode;
}

// The code decides which note is the principal. A turn after the note begins with it; with any
// other code the second slice counts, since the upper neighbour sounds first. Changing the code
// therefore changes what the principal searches return.
BOOL CEngraveTurn::IsPrincipalFirst() const {
    return m_nOrnamentCode == kOrnamentTurnAfterNote ? TRUE : FALSE;
}

BOOL CEngraveTurn::GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                          int& nLower) const {
    // Neither flag is set because a turn touches both neighbours and both accidentals apply.
    bUpperOnly = FALSE;
    bLowerOnly = FALSE;
    nUpper = m_nUpperAccidental;
    nLower = m_nLowerAccidental;
    return TRUE;
}

void CEngraveTurn::SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower,
                                          BOOL bRebuild) {
    PrepareChange(pUndo);
    m_nUpperAccidental = nUpper;
    m_nLowerAccidental = nLower;
    if (bRebuild) {
        RebuildNeighbourPitches(pUndo);
    }
}

BYTE CEngraveTurn::GetPrincipalPitch() {
    int nPitch = 60;
    // For a turn on the note played as 62, 60, 59, 60 this takes the second slice and gives 60; a
    // turn after the note takes the first.
    FindPrincipalPitch(IsPrincipalFirst(), nPitch);
    return static_cast<BYTE>(nPitch);
}

CEngraveNote* CEngraveTurn::GetPrincipalNote() {
    return FindPrincipalNote(IsPrincipalFirst());
}

BOOL CEngraveTurn::RemoveNoteForConversion(CUndoManager* pUndo, CEngraveNote* pNote,
                                           CEngraveNote* pPrincipal) {
    // In a turn on the note the upper neighbour sounds at the start, where the base class would
    // spare it, so it is handled here. With principal 60, a 61 or 62 at the start is deleted,
    // while a 64 there is left as a chord note. All other notes follow the base rule.
    if (m_nOrnamentCode == kOrnamentTurnOnNote && pPrincipal != nullptr && pNote != pPrincipal &&
        IsFresh(pNote) && pNote->GetLocation() == m_start) {
        const int nAbove = pNote->GetPitch() - pPrincipal->GetPitch();
        if (nAbove == 1 || nAbove == 2) {
            DeleteWholeNote(pUndo, pNote);
            return TRUE;
        }
    }
    return CEngraveOrnament::RemoveNoteForConversion(pUndo, pNote, pPrincipal);
}

// A turn reaches both neighbours, so up to two semitones either way pass: 58 to 62 for a principal
// of 60.
BOOL CEngraveTurn::AcceptsPitch(int nPitch) {
    const int nOffset = nPitch - GetPrincipalPitch();
    return nOffset >= -2 && nOffset <= 2 ? TRUE : FALSE;
}

CEngraveOrnament* CEngraveTurn::CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                            const CLocation& location, const CLocation& limit,
                                            int nTickOffset) {
    CLocation start;
    CLocation end;
    GetCopyPlaces(pTrack, limit, nTickOffset, start, end);
    auto* p = new CEngraveTurn(pUndo, pTrack->GetSlice(location, pUndo, true, false), start, end);
    // The code has to follow the construction, because the constructor does not take it and
    // IsPrincipalFirst depends on it.
    p->SetOrnamentCode(pUndo, m_nOrnamentCode);
    return p;
}

IMPLEMENT_UNDO_STATE(CEngraveTurn, CEngraveOrnament, CEngraveTurnSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveMordent

IMPLEMENT_SERIAL(CEngraveMordent, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveMordent::CEngraveMordent(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                 const CLocation& start, const CLocation& end)
    : CEngraveOrnament(pUndo, pSlice, start, end, kOrnamentKindWord) {
    Attach(pUndo);
}

void CEngraveMordent::Serialize(CArchive& ar) {
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        WriteWord(ar, m_nAccidental);
        WriteWord(ar, m_nOrnamentCode);
    } else {
        m_nAccidental = ReadWord(ar);
        m_nOrnamentCode = ReadWord(ar);
    }
}

void CEngraveMordent::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DeletePiece(pUndo, bRemoveFromOwner);
}

void CEngraveMordent::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    PrepareChange(pUndo);
    m_nOrnamentCode = nCode;
}

BOOL CEngraveMordent::GetOrnamentAccidentals(BOOL& bUpperOnly, BOOL& bLowerOnly, int& nUpper,
                                             int& nLower) const {
    // A mordent has one neighbour and stores one accidental. It is returned in both outputs, and
    // the flags tell the caller which side it belongs to.
    bUpperOnly = m_nOrnamentCode == kOrnamentMordentUp ? TRUE : FALSE;
    bLowerOnly = m_nOrnamentCode == kOrnamentMordentDown ? TRUE : FALSE;
    nUpper = m_nAccidental;
    nLower = m_nAccidental;
    return TRUE;
}

void CEngraveMordent::SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower,
                                             BOOL bRebuild) {
    PrepareChange(pUndo);
    // Only the accidental on the mordent's own side is taken over; the other argument is ignored.
    // With any other code the stored value stays as it was.
    if (m_nOrnamentCode == kOrnamentMordentUp) {
        m_nAccidental = nUpper;
    } else if (m_nOrnamentCode == kOrnamentMordentDown) {
        m_nAccidental = nLower;
    }
    if (bRebuild) {
        RebuildNeighbourPitches(pUndo);
    }
}

BYTE CEngraveMordent::GetPrincipalPitch() {
    int nPitch = 60;
    FindPrincipalPitch(TRUE, nPitch);
    return static_cast<BYTE>(nPitch);
}

BOOL CEngraveMordent::AcceptsPitch(int nPitch) {
    const int nOffset = nPitch - GetPrincipalPitch();
    // On a principal of 60 the downward mordent accepts 58 to 60, and every other code accepts 60
    // to 62.
    if (m_nOrnamentCode == kOrnamentMordentDown) {
        return nOffset >= -2 && nOffset <= 0 ? TRUE : FALSE;
    }
    return nOffset >= 0 && nOffset <= 2 ? TRUE : FALSE;
}

CEngraveOrnament* CEngraveMordent::CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                               const CLocation& location, const CLocation& limit,
                                               int nTickOffset) {
    CLocation start;
    CLocation end;
    GetCopyPlaces(pTrack, limit, nTickOffset, start, end);
    auto* p =
        new CEngraveMordent(pUndo, pTrack->GetSlice(location, pUndo, true, false), start, end);
    p->SetOrnamentCode(pUndo, m_nOrnamentCode);
    return p;
}

IMPLEMENT_UNDO_STATE(CEngraveMordent, CEngraveOrnament, CEngraveMordentSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveArpeggio

IMPLEMENT_SERIAL(CEngraveArpeggio, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveArpeggio::CEngraveArpeggio(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                   const CLocation& start, const CLocation& end)
    : CEngraveOrnament(pUndo, pSlice, start, end, kOrnamentKindWord) {
    Attach(pUndo);
}

void CEngraveArpeggio::Serialize(CArchive& ar) {
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        WriteWord(ar, m_nOrnamentCode);
    } else {
        m_nOrnamentCode = ReadWord(ar);
    }
}

void CEngraveArpeggio::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DeletePiece(pUndo, bRemoveFromOwner);
}

void CEngraveArpeggio::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    PrepareChange(pUndo);
    m_nOrnamentCode = nCode;
}

// A broken chord needs notes in at least two slices of its range; with a single one left there is
// nothing to spread. Unlike the base rule, this does not ask for a note at the start.
BOOL CEngraveArpeggio::HasLostPrincipal() {
    int nCount = 0;
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        if (HasFreshUpperNote(s)) {
            ++nCount;
        }
    }
    return nCount < 2 ? TRUE : FALSE;
}

// The notes sound one after another but are written as one chord at the start. Every upper note in
// the range therefore counts as principal there, and at no other place.
BOOL CEngraveArpeggio::IsPrincipalAt(const CLocation& location, int nPitch) {
    if (location != m_start) {
        return FALSE;
    }
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (n->GetPitch() == nPitch && n->GetVoice() != 2) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

void CEngraveArpeggio::Remove(CUndoManager* pUndo, BOOL bConvert, BOOL bDeleteContinuationPieces,
                              BOOL bDeletePrincipal) {
    // Range and track are copied because the base Remove deletes the ornament, and the walk below
    // still needs them.
    const CLocation start = m_start;
    const CLocation end = m_end;
    CTrack* pTrack = GetTrack();
    CEngraveOrnament::Remove(pUndo, bConvert, bDeleteContinuationPieces, bDeletePrincipal);
    // The first chord of the broken chord is written at the start again.
    for (CTrackMeasureSlice* s : SlicesInRange(pTrack, start, end, false)) {
        // Slices without notes in voice 0 or 1 are passed over. The first one that has some ends
        // the loop, whether or not its notes had to be moved: if the first remaining notes lie 30
        // ticks after the start they are brought back to it, and later slices stay where they are.
        if (!s->HasNotesInVoice(0, false) && !s->HasNotesInVoice(1, false)) {
            continue;
        }
        if (LocationOf(s) != start) {
            for (CEngraveNote* n : NotesOf(s)) {
                if (IsFresh(n)) {
                    n->MoveAsDurevad(pUndo, start, 0, 0, false, false, false, this);
                }
            }
        }
        break;
    }
}

BOOL CEngraveArpeggio::OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) {
    if (pObject != nullptr) {
        UnlinkNotation(pObject);
    }
    int nCount = 0;
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        if (HasFreshUpperNote(s)) {
            ++nCount;
        }
    }
    // While at least two slices still have fresh upper notes the broken chord stands and FALSE is
    // returned. Below that it is removed without conversion, and the remaining note is kept.
    if (nCount > 1) {
        return FALSE;
    }
    Remove(pUndo, FALSE, TRUE, FALSE);
    return TRUE;
}

// Changes one chord note and leaves the others, unlike the base class: in 60, 64, 67 a change from
// 64 to 65 gives 60, 65, 67.
void CEngraveArpeggio::TransposeNotes(CUndoManager* pUndo, int, int nFromPitch, int nToPitch) {
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        for (CEngraveNote* n : NotesOf(s)) {
            if (n->GetPitch() == nFromPitch && n->GetVoice() != 2 && IsFresh(n)) {
                n->SetPitch(pUndo, nToPitch);
            }
        }
    }
}

void CEngraveArpeggio::ConvertToNormalNotes(CUndoManager* pUndo) {
    RestoreChord(pUndo);
}

void CEngraveArpeggio::RestoreChord(CUndoManager* pUndo) {
    CTrack* pTrack = GetTrack();
    const CLocation start = m_start;
    CTrackMeasure* pStartMeasure = pTrack->GetMeasure(start.m_nMeasure, nullptr, false);
    const CTrackMeasureZone* pZone =
        pStartMeasure != nullptr ? pStartMeasure->FindZone(3, start.m_offset) : nullptr;
    // The restored chord is written in the tuplet that holds at the start, if there is one; 0
    // stands for none.
    const int nTuplet = pZone != nullptr && pZone->HasTuplet() ? pZone->GetTupletCount() : 0;
    // Every note of the broken chord, not only the first, sounds again from the start.
    std::vector<CTrackMeasureSlice*> slices = SlicesInRange(pTrack, start, m_end, false);
    // RestorePlainNotes keeps the first note it meets for each pitch, so in reverse order the
    // latest one supplies voice and velocities.
    std::reverse(slices.begin(), slices.end());
    // The empty list means that every slice is kept, so the second place is never used. Notes 60,
    // 64 and 67 at ticks 0, 30 and 60 of a range of 480 become one chord at 0 lasting 480.
    RestorePlainNotes(pUndo, pTrack, slices, {}, start, start, GetLengthTicks(), nTuplet);
    Delete(pUndo, true);
}

CEngraveOrnament* CEngraveArpeggio::CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                const CLocation& location, const CLocation& limit,
                                                int nTickOffset) {
    CLocation start;
    CLocation end;
    GetCopyPlaces(pTrack, limit, nTickOffset, start, end);
    auto* p =
        new CEngraveArpeggio(pUndo, pTrack->GetSlice(location, pUndo, true, false), start, end);
    p->SetOrnamentCode(pUndo, m_nOrnamentCode);
    return p;
}

IMPLEMENT_UNDO_STATE(CEngraveArpeggio, CEngraveOrnament, CEngraveArpeggioSnapshot)

// ---------------------------------------------------------------------------------------
// CEngraveTremelo

IMPLEMENT_SERIAL(CEngraveTremelo, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveTremelo::CEngraveTremelo(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                 const CLocation& start, const CLocation& end)
    : CEngraveOrnament(pUndo, pSlice, start, end, kOrnamentKindWord) {
    Attach(pUndo);
}

void CEngraveTremelo::Serialize(CArchive& ar) {
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        WriteWord(ar, m_nOrnamentCode);
    } else {
        m_nOrnamentCode = ReadWord(ar);
    }
}

void CEngraveTremelo::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DeletePiece(pUndo, bRemoveFromOwner);
}

void CEngraveTremelo::SetOrnamentCode(CUndoManager* pUndo, int nCode) {
    PrepareChange(pUndo);
    m_nOrnamentCode = nCode;
}

// The first slice after the start with a fresh upper note, or null when there is none. In a
// tremolo between two chords this is where the second chord is first heard.
CTrackMeasureSlice* CEngraveTremelo::FindSecondChordSlice() const {
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        if (LocationOf(s) > m_start && HasFreshUpperNote(s)) {
            return s;
        }
    }
    return nullptr;
}

BOOL CEngraveTremelo::IsPrincipalAt(const CLocation& location, int nPitch) {
    CTrackMeasureSlice* pSlice = nullptr;
    if (location == m_start) {
        pSlice = GetTrack()->GetSlice(m_start, nullptr, false, false);
    } else if (m_nOrnamentCode == kOrnamentTremoloPair) {
        // The second chord of a pair is written halfway through the range although it is first
        // heard much earlier. In a range of 960 ticks with strokes every 60, it sounds from 60 on
        // but is looked for at 480, and its pitches are read from the slice at 60.
        const CLocation middle = GetConductor()->AddTicksToLocation(m_start, GetLengthTicks() / 2);
        if (location == middle) {
            pSlice = FindSecondChordSlice();
        }
    }
    if (pSlice == nullptr) {
        return FALSE;
    }
    for (const CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        if (n->GetPitch() == nPitch && n->GetVoice() != 2) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CEngraveTremelo::OnNoteHeadDeleted(CUndoManager* pUndo, CNotation* pObject) {
    std::vector<int> pitches;
    int nPitch = 0;
    const EngineHooks& hooks = GetEngineHooks();
    // The pitches are read before the object is unlinked below. A single head gives one pitch and
    // a chord gives one for each head; with a null object the list stays empty and no note is
    // deleted.
    if (pObject != nullptr && NoteHeadPitch(pObject, nPitch)) {
        pitches.push_back(nPitch);
    } else if (pObject != nullptr && hooks.chordHeadCount != nullptr) {
        const int nHeads = hooks.chordHeadCount(pObject);
        for (int i = 0; i < nHeads; ++i) {
            pitches.push_back(hooks.chordHeadPitch(pObject, i));
        }
    }
    if (pObject != nullptr) {
        UnlinkNotation(pObject);
    }
    // Each stroke repeats the chord, so a deleted head takes its pitch out of every slice of the
    // range, not just the first.
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        for (CEngraveNote* n : NotesOf(s)) {
            if (IsFresh(n) && n->GetVoice() != 2 &&
                std::find(pitches.begin(), pitches.end(), n->GetPitch()) != pitches.end()) {
                DeleteWholeNote(pUndo, n);
            }
        }
    }
    // Removes the tremolo if no principal is left after the deletions. TRUE is returned in either
    // case, so it does not tell whether the ornament still exists.
    Validate(pUndo, TRUE);
    return TRUE;
}

// The pitch is replaced in every stroke, so the repetitions stay alike; the other notes of the
// chord are not touched.
void CEngraveTremelo::TransposeNotes(CUndoManager* pUndo, int, int nFromPitch, int nToPitch) {
    for (CTrackMeasureSlice* s : SlicesInRange(GetTrack(), m_start, m_end, false)) {
        for (CEngraveNote* n : NotesOf(s)) {
            if (n->GetPitch() == nFromPitch && n->GetVoice() != 2 && IsFresh(n)) {
                n->SetPitch(pUndo, nToPitch);
            }
        }
    }
}

void CEngraveTremelo::ConvertToNormalNotes(CUndoManager* pUndo) {
    RestoreChords(pUndo);
}

// Turns the strokes back into written chords. A pair of 960 ticks becomes the first chord at the
// start and the second at the middle, each lasting 480; a tremolo on one chord becomes that chord
// for all 960.
void CEngraveTremelo::RestoreChords(CUndoManager* pUndo) {
    CTrack* pTrack = GetTrack();
    const CLocation start = m_start;
    const int nLength = GetLengthTicks();
    const bool bPair = m_nOrnamentCode == kOrnamentTremoloPair;
    CTrackMeasureSlice* pSecond = bPair ? FindSecondChordSlice() : nullptr;
    const CLocation middle = bPair ? GetConductor()->AddTicksToLocation(start, nLength / 2) : start;
    std::vector<CTrackMeasureSlice*> slices = SlicesInRange(pTrack, start, m_end, false);
    // RestorePlainNotes takes the front of the kept list as the second chord, so the later slice
    // has to come first.
    std::reverse(slices.begin(), slices.end());
    std::vector<CTrackMeasureSlice*> kept;
    for (CTrackMeasureSlice* s : slices) {
        // Only one stroke of each chord is kept as a model. If there is neither a slice at the
        // start nor a second chord, the list stays empty, and RestorePlainNotes then uses the
        // notes of all slices.
        if (LocationOf(s) == start || s == pSecond) {
            kept.push_back(s);
        }
    }
    RestorePlainNotes(pUndo, pTrack, slices, kept, start, pSecond != nullptr ? middle : start,
                      bPair ? nLength / 2 : nLength, 0);
    Delete(pUndo, true);
}

// Makes later strokes agree with the opening ones after notes were edited. The first slice, and
// for a pair also the second, are the models; strokes that contain foreign pitches lose them.
// Missing pitches are not added. If a model is empty the tremolo is given up and RestoreChords
// writes plain chords.
void CEngraveTremelo::RepairPerformance(CUndoManager* pUndo) {
    auto chordOf = [](const CTrackMeasureSlice* s) {
        std::vector<int> pitches;
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (IsFresh(n) && n->GetVoice() != 2) {
                pitches.push_back(n->GetPitch());
            }
        }
        return pitches;
    };
    std::vector<CTrackMeasureSlice*> slices = SlicesInRange(GetTrack(), m_start, m_end, false);
    if (slices.empty() || chordOf(slices[0]).empty()) {
        RestoreChords(pUndo);
        return;
    }
    const std::vector<int> a = chordOf(slices[0]);
    std::vector<int> b;
    // Index of the first stroke to check; the model strokes before it are not compared with
    // themselves.
    size_t nNext = 1;
    if (m_nOrnamentCode == kOrnamentTremoloPair) {
        if (slices.size() < 2 || chordOf(slices[1]).empty()) {
            RestoreChords(pUndo);
            return;
        }
        b = chordOf(slices[1]);
        nNext = 2;
    }
    // True when no pitch falls outside the chord. An empty list passes, so a slice without fresh
    // upper notes is left alone.
    auto allIn = [](const std::vector<int>& pitches, const std::vector<int>& chord) {
        for (int p : pitches) {
            if (std::find(chord.begin(), chord.end(), p) == chord.end()) {
                return false;
            }
        }
        return true;
    };
    auto matches = [](const std::vector<int>& pitches, const std::vector<int>& chord) {
        int n = 0;
        for (int p : pitches) {
            n += std::find(chord.begin(), chord.end(), p) != chord.end() ? 1 : 0;
        }
        return n;
    };
    for (size_t i = nNext; i < slices.size(); ++i) {
        const std::vector<int> here = chordOf(slices[i]);
        // A stroke that lacks some notes of a chord is accepted as it is; only a pitch foreign to
        // both chords, or a mixture of the two, needs work.
        if (allIn(here, a) || (!b.empty() && allIn(here, b))) {
            continue;
        }
        const std::vector<int>* pChord = &a;
        if (!b.empty()) {
            const int nA = matches(here, a);
            const int nB = matches(here, b);
            // The chord sharing more pitches with the stroke wins, and on a tie the larger one; if
            // the sizes are equal too, the first. With chords 60, 64 and 67, 71, 74, a stroke of
            // 60 and 67 matches each once, so the larger chord is chosen and 60 is deleted.
            if (nB > nA || (nB == nA && b.size() > a.size())) {
                pChord = &b;
            }
        }
        for (CEngraveNote* n : NotesOf(slices[i])) {
            if (IsFresh(n) && n->GetVoice() != 2 &&
                std::find(pChord->begin(), pChord->end(), n->GetPitch()) == pChord->end()) {
                DeleteWholeNote(pUndo, n);
            }
        }
    }
}

// Replaces the tremolo with two that meet at the location, which must lie inside the range. Both
// take over the code before this one is deleted, so each half of a pair is again a pair with a
// middle of its own: 0 to 960 split at 480 has its written second chords at 240 and 720.
BOOL CEngraveTremelo::SplitAt(CUndoManager* pUndo, const CLocation& location) {
    CTrack* pTrack = GetTrack();
    CTrackMeasureSlice* pFirst = pTrack->GetSlice(m_start, pUndo, true, false);
    auto* pA = new CEngraveTremelo(pUndo, pFirst, m_start, location);
    CTrackMeasureSlice* pSecond = pTrack->GetSlice(location, pUndo, true, false);
    auto* pB = new CEngraveTremelo(pUndo, pSecond, location, m_end);
    pA->m_nOrnamentCode = m_nOrnamentCode;
    pB->m_nOrnamentCode = m_nOrnamentCode;
    Delete(pUndo, true);
    return TRUE;
}

CEngraveOrnament* CEngraveTremelo::CopyToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                               const CLocation& location, const CLocation& limit,
                                               int nTickOffset) {
    CLocation start;
    CLocation end;
    GetCopyPlaces(pTrack, limit, nTickOffset, start, end);
    auto* p =
        new CEngraveTremelo(pUndo, pTrack->GetSlice(location, pUndo, true, false), start, end);
    // A copy without the code would not be known as a pair, and RestoreChords and IsPrincipalAt
    // would treat it as a tremolo on one chord.
    p->SetOrnamentCode(pUndo, m_nOrnamentCode);
    return p;
}

IMPLEMENT_UNDO_STATE(CEngraveTremelo, CEngraveOrnament, CEngraveTremeloSnapshot)

} // namespace QV
