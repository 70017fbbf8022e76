// The note operations: splitting a note into pieces, moving its as-durevad release and
// attack, tying, untying, splitting and deleting.
#include "engine/engrave/Ennote.h"

#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"

#include <algorithm>
#include <memory>

namespace QV {

namespace {

// The conductor is reached through the note's track, not through the slice, and the caller may
// rely on a non-null answer.
CConductor* ConductorOfNote(const CEngraveNote* pNote) {
    CTrack* pTrack = pNote->GetEventTrack();
    CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    QV_ASSERT(pConductor != nullptr);
    return pConductor;
}

// The chain is copied first because callers detach the pieces and give them to another note-on,
// which rewrites the links a direct walk would follow. A null start gives an empty list, which
// SplitAt relies on when there is no later piece.
std::vector<CEngraveNote*> PiecesOfNoteFrom(CEngraveNote* pFrom) {
    std::vector<CEngraveNote*> pieces;
    for (CEngraveNote* p = pFrom; p != nullptr; p = p->GetNextPiece()) {
        pieces.push_back(p);
    }
    return pieces;
}

// A release here ends the note exactly on the barline, so the measure that starts at it needs no
// piece. Grace time at the barline does not count as the measure's start.
bool IsMeasureStartLocation(const CLocation& location) {
    return location.m_offset.IsZero() && location.m_offset.m_nGrace == 0;
}

} // namespace

// Walks slice by slice from this piece to the release and makes a tied piece at each stop, going
// over to the next measure while the note lasts. A note from the middle of measure 5 to the middle
// of measure 6 gets pieces at the later slices of 5, at the start of 6, and at the slices of 6
// before the release. With an undefined release there is no end to walk to, so nothing is done.
void CEngraveNote::InsertIntoMeasure(CUndoManager* pUndo) {
    if (!m_release.m_offset.IsDefined()) {
        return;
    }
    CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    QV_ASSERT(pSlice != nullptr);
    CEventNoteOn* pNoteOn = GetNoteOn();
    const CLocation release = m_release;
    for (;;) {
        CTrackMeasure* pMeasure = pSlice->GetTrackMeasure();
        const int nIndex = pMeasure->GetMeasureIndex();
        const TIMEVALUE length = pMeasure->GetLength();
        for (CTrackMeasureSlice* s = pSlice->m_pLater; s != nullptr; s = s->m_pLater) {
            // A slice exactly at the release gets no piece, since that piece would have no length.
            if (release.m_nMeasure == nIndex && release.m_offset <= s->m_time) {
                break;
            }
            if (s->m_time >= length) {
                break;
            }
            auto* pPiece = new CEngraveNote(pUndo, s, release, pNoteOn, m_nVoice);
            pPiece->m_bTiedFromPrevious = 1;
        }
        // The note is finished when it ends in this measure or exactly on the next barline. With
        // the index at 5, a release at the start of measure 6 stops here, while one 15 ticks later
        // goes on.
        if (release.m_nMeasure <= nIndex ||
            (release.m_nMeasure == nIndex + 1 && IsMeasureStartLocation(release))) {
            return;
        }
        CTrack* pTrack = pMeasure->GetTrack();
        QV_ASSERT(pTrack != nullptr);
        CTrackMeasure* pNext = pTrack->GetMeasure(nIndex + 1, pUndo, true);
        CTrackMeasureSlice* pFirst = pNext->GetEarliestSlice();
        if (pFirst != nullptr && pFirst->m_time.IsZero() && pFirst->m_time.m_nGrace == 0) {
            // A piece of this same note may already stand at the barline, and a second one must
            // not be added. A note of equal pitch with another note-on does not count as this
            // note.
            if (pFirst->FindNote(pNoteOn->GetPitch(), 3) == nullptr ||
                pFirst->FindNote(pNoteOn->GetPitch(), 3)->GetNoteOn() != pNoteOn) {
                auto* pPiece = new CEngraveNote(pUndo, pFirst, release, pNoteOn, m_nVoice);
                pPiece->m_bTiedFromPrevious = 1;
            }
        } else {
            // No piece is made by hand on this path: the walk expects the held note to be in the
            // slice after this call, and the assertion below checks it.
            pFirst = pNext->FindOrCreateSlice(TIMEVALUE(0), pUndo, true, true);
        }
        CEngraveNote* pPiece = pFirst->FindNote(pNoteOn->GetPitch(), 3);
        QV_ASSERT(pPiece != nullptr && pPiece->GetNoteOn() == pNoteOn);
        // The next round starts from the barline slice, so the loop over later slices covers the
        // rest of the new measure.
        pSlice = pFirst;
    }
}

// Answers false for a first piece, a piece without slice, a piece that does not start at offset
// zero, or an undefined release.
bool CEngraveNote::IsHeldAcrossTheBarline() const {
    const CConductor* pConductor = m_pOwner != nullptr ? m_pOwner->GetConductor() : nullptr;
    const CLocation here = GetLocation();
    if (pConductor == nullptr || GetPreviousPiece() == nullptr || !here.m_offset.IsZero() ||
        !m_release.m_offset.IsDefined()) {
        return false;
    }
    const long long nBarline = pConductor->GetAbsoluteTicks(here);
    const long long nEnd = pConductor->GetAbsoluteTicks(m_release);
    const long long nRelease = GetReleaseTick();
    const long long nAttack = GetAttackTick();
    // Both tests are kept in whole numbers by multiplying out. With attack 500, barline 1000 and
    // piece end 1400, a release at 1250 passes: 2500 > 2400 and 1000 >= 750. A release at 1150
    // fails the first test (2300). With attack 0, a release at 1250 fails the second, since 1000 <
    // 1250.
    return 2 * nRelease > nBarline + nEnd && 4 * (nRelease - nBarline) >= nRelease - nAttack;
}

// Works in two passes: it first grows the chain over later measures if asked, then walks it
// backwards to give the pieces one common release and delete those that start too late. The
// performed note-off keeps its ticks; callers that want it moved call SetReleaseTime themselves.
void CEngraveNote::SetAsDurevadTimes(CUndoManager* pUndo, const CLocation& release, bool bExtend,
                                     std::vector<CEngraveNote*>* pRemoved) {
    CLocation newRelease = release;
    const CLocation attack = GetLocation();
    CConductor* pConductor = m_pOwner != nullptr ? m_pOwner->GetConductor() : nullptr;
    // The comparison is with this piece's attack, not the note's, so this piece and those before
    // it survive the trimming below.
    if (!(newRelease > attack)) {
        newRelease = attack;
        METER meter = g_meter4over4;
        if (pConductor != nullptr) {
            pConductor->GetMeter(meter, attack.m_nMeasure);
        }
        newRelease.AddTicks(kShortestDurevadTicks, meter);
    }
    PrepareChange(pUndo);
    CEngraveNote* pLast = GetLastPiece();
    if (bExtend && pConductor != nullptr &&
        (!pLast->m_release.m_offset.IsDefined() || newRelease > pLast->m_release)) {
        CTrack* pTrack = GetEventTrack();
        // The first measure that still lacks a piece. An old release in the middle of measure 5
        // gives 6; one exactly at the start of measure 5 gives 5, because the note had not entered
        // that measure yet.
        int nFirst = pLast->GetLocation().m_nMeasure + 1;
        if (pLast->m_release.m_offset.IsDefined()) {
            nFirst =
                pLast->m_release.m_nMeasure + (IsMeasureStartLocation(pLast->m_release) ? 0 : 1);
        }
        // A new release exactly at the start of measure 8 makes 7 the last measure to receive a
        // piece.
        const int nLastMeasure =
            newRelease.m_nMeasure - (IsMeasureStartLocation(newRelease) ? 1 : 0);
        for (int m = nFirst; m <= nLastMeasure; ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, pUndo, true);
            CTrackMeasureSlice* pSlice =
                pMeasure->FindOrCreateSlice(TIMEVALUE(0), pUndo, true, false);
            // Outside a two-voice region the piece goes to voice 0. Inside one, a note that has a
            // voice keeps it; a note in voice 0 goes to voice 1 when its pitch is above the split
            // pitch, and to voice 2 when it is equal or below.
            int nVoice = 0;
            if (pMeasure->IsTwoVoiceRegionAt(TIMEVALUE(0))) {
                nVoice = m_nVoice != 0
                             ? m_nVoice
                             : (pSlice->GetVoiceSplitPitch(true, true) < GetPitch() ? 1 : 2);
            }
            const int nStart = pConductor->GetAbsoluteTicks(CLocation(m, 0));
            // The extension is made as a complete note of its own and then merged into the chain.
            // Its note-on, with velocity 64, is deleted by the join, and it is given this note's
            // release tick so that the join leaves the performed end where it was.
            auto* pNew = new CEngraveNote(pUndo, pSlice, newRelease, nVoice, GetPitch(), nStart, 64,
                                          GetReleaseTick(), GetReleaseVelocity());
            CEngraveNote* pPrevious = GetLastPiece();
            pPrevious->SaveUndoState(pUndo);
            // JoinToPrevious refuses unless the earlier piece ends exactly where the new one
            // begins, so the release is set back to the barline first. The join then gives the
            // whole chain the new release.
            pPrevious->m_release = CLocation(m, 0);
            pNew->JoinToPrevious(pUndo, pPrevious, false);
        }
    }
    for (CEngraveNote* p = GetLastPiece(); p != nullptr;) {
        // Read before the piece may be deleted, as the walk goes on from it.
        CEngraveNote* pPrev = p->GetPreviousPiece();
        // With pieces at beats 1, 2 and 3 and a new release at beat 3, the third is deleted and
        // the other two take the release. The caller's list loses the deleted piece so that it
        // holds no stale pointer.
        if (p->GetLocation() >= newRelease) {
            if (pRemoved != nullptr) {
                pRemoved->erase(std::remove(pRemoved->begin(), pRemoved->end(), p),
                                pRemoved->end());
            }
            p->Delete(pUndo, true);
        } else {
            p->SaveUndoState(pUndo);
            p->m_release = newRelease;
        }
        p = pPrev;
    }
}

// Must be called on the first piece, since the duration is counted from the note's attack.
void CEngraveNote::ChangeAsDurevadDuration(CUndoManager* pUndo, int nDurationTicks, int nMode) {
    QV_ASSERT(GetPreviousPiece() == nullptr);
    CConductor* pConductor = ConductorOfNote(this);
    const CLocation attack = GetLocation();
    const int nAttack = pConductor->GetAbsoluteTicks(attack);
    const CLocation oldRelease = m_release;
    CLocation release;
    pConductor->TicksToLocation(nAttack + nDurationTicks, release);
    const bool bFollow = nMode == 2 || (nMode == 1 && m_bNotationOnly == 0);
    SetAsDurevadTimes(pUndo, release, true);
    SetNotationOnly(pUndo, m_bNotationOnly != 0 && nMode != 2);
    // A lengthened note can reach into other notes' time, so the voices are rebuilt from the
    // attack's measure to the release's. Measures that do not exist are passed over, and a
    // shortened note skips this.
    if (!oldRelease.m_offset.IsDefined() || release > oldRelease) {
        CTrack* pTrack = GetEventTrack();
        for (int m = attack.m_nMeasure; m <= release.m_nMeasure; ++m) {
            if (CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false)) {
                pMeasure->RebuildVoices(pUndo, TIMEVALUE(0), pMeasure->GetLength());
            }
        }
    }
    // The end is counted from the as-durevad attack, not the performed one: with an as-durevad
    // attack at 960, a performed one at 970 and a duration of 480, the note-off goes to 1440 and
    // the note sounds for 470 ticks.
    if (bFollow) {
        // The song's note-duration adjustment is added here once its table answers for a
        // duration; until then the note-off lands at the as-durevad end.
        SetReleaseTime(pUndo, nAttack + nDurationTicks, true);
    }
}

// The move deletes the note and makes a new one, so everything the new note needs is read
// beforehand. Callers must go on with the returned piece. A call on a later piece is passed to the
// first.
CEngraveNote* CEngraveNote::MoveAsDurevad(CUndoManager* pUndo, const CLocation& newAttack,
                                          int nReleaseDeltaTicks, int nMode, bool bAbsolute,
                                          bool bMoveArticulation, bool bMoveLyric,
                                          CEngraveOrnament*) {
    CEngraveNote* pFirst = GetFirstEngraving();
    if (pFirst != this) {
        return pFirst->MoveAsDurevad(pUndo, newAttack, nReleaseDeltaTicks, nMode, bAbsolute,
                                     bMoveArticulation, bMoveLyric, nullptr);
    }
    const bool bMovePerformance = bAbsolute || nMode == 2 || (nMode == 1 && m_bNotationOnly == 0);
    const bool bNotationOnly = m_bNotationOnly != 0 && nMode != 2;
    CConductor* pConductor = ConductorOfNote(this);
    CTrack* pTrack = GetEventTrack();
    const int nPitch = GetPitch();
    const int nVelocity = GetVelocity();
    const int nVoice = m_nVoice;
    const int nReleaseVelocity = GetReleaseVelocity();
    int nAttackTicks = GetAttackTick();
    int nReleaseTicks = GetReleaseTick();
    const CLocation oldAttack = GetLocation();
    const int d = pConductor->GetAbsoluteTicks(newAttack) - pConductor->GetAbsoluteTicks(oldAttack);
    // An absolute move puts the performed attack exactly on the new location and keeps the
    // sounding length. The other performance move shifts the attack by the same distance as the
    // as-durevad one, so its deviation from the notation stays, and shifts the release by its own
    // delta.
    if (bAbsolute) {
        const int nLength = nReleaseTicks - nAttackTicks;
        nAttackTicks = pConductor->GetAbsoluteTicks(newAttack);
        nReleaseTicks = nAttackTicks + nLength;
    } else if (bMovePerformance) {
        nAttackTicks += d;
        nReleaseTicks += nReleaseDeltaTicks;
    }
    // Moving the attack later by 120 shortens a 480-tick note to 360 when the release delta is 0;
    // with a delta of 120 it stays 480 and the whole note shifts.
    const int nDuration = GetAsDurevadOffset(false) - d + nReleaseDeltaTicks;
    // Tested before DeleteNote, so a refused move leaves the note as it was.
    if (nDuration < kShortestDurevadTicks) {
        ThrowNotationError(kAttackPastReleaseError, kAttackPastReleaseText);
    }
    CTrackMeasureSlice* pOldSlice = GetTrackMeasureSlice();
    // Articulation belongs to the slice's voice and not to the note, so it may follow only when no
    // other note stays behind in the slice. This has to be determined while the note is still
    // there.
    const bool bSingleNote =
        pOldSlice != nullptr && pOldSlice->m_pFirstNote == this && pOldSlice->m_pLastNote == this;
    int nTuplet = 0;
    // The tuplet count comes from the zone at the target, not from where the note stood; it stays
    // 0 when there is no measure or zone there.
    if (CTrackMeasure* pMeasure = pTrack->GetMeasure(newAttack.m_nMeasure, nullptr, false)) {
        if (CTrackMeasureZone* pZone = pMeasure->FindZone(nVoice, newAttack.m_offset)) {
            nTuplet = pZone->GetTupletCount();
        }
    }
    CTrackMeasureSliceVoice* pOldVoice =
        pOldSlice != nullptr ? pOldSlice->GetOrCreateSliceVoice(nVoice, nullptr, false) : nullptr;
    DeleteNote(pUndo);
    CEngraveNote* pNew = pTrack->AddNoteWithEngraving(newAttack, nDuration, nTuplet, 0, nVoice,
                                                      true, nPitch, nVelocity, nReleaseVelocity,
                                                      nAttackTicks, nReleaseTicks, false, nullptr);
    if (pNew == nullptr) {
        ThrowNotationError(GetLastError(nullptr), "");
    }
    pNew->SetNotationOnly(pUndo, bNotationOnly);
    if (bMoveArticulation && bSingleNote && pOldVoice != nullptr &&
        pOldVoice->GetArticulation() != nullptr) {
        CTrackMeasureSliceVoice* pNewVoice =
            pNew->GetTrackMeasureSlice()->GetOrCreateSliceVoice(nVoice, pUndo, true);
        // An articulation already at the target is kept, and then the old one stays in its place.
        // Otherwise it is copied to the new voice before the original is deleted.
        if (pNewVoice != nullptr && pNewVoice != pOldVoice &&
            pNewVoice->GetArticulation() == nullptr) {
            new CEngraveArticulation(pUndo, *pOldVoice->GetArticulation(), pNewVoice);
            pOldVoice->GetArticulation()->Delete(pUndo, true);
        }
    }
    return pNew;
}

// Does nothing, without telling the caller, unless both notes have the same pitch and track, the
// previous one ends exactly at this attack, this is a first piece and the previous one a last
// piece.
void CEngraveNote::JoinToPrevious(CUndoManager* pUndo, CEngraveNote* pPrevious, bool bMark) {
    if (pPrevious == nullptr || pPrevious->m_release != GetLocation() ||
        pPrevious->GetPitch() != GetPitch() || pPrevious->GetEventTrack() != GetEventTrack() ||
        GetPreviousPiece() != nullptr || pPrevious->GetNextPiece() != nullptr) {
        return;
    }
    PrepareChange(pUndo);
    m_bTiedFromPrevious = 1;
    if (bMark) {
        SetTieMark(pUndo);
    }
    CEventNoteOn* pOldOn = GetNoteOn();
    CEventNoteOn* pTarget = pPrevious->GetNoteOn();
    // The release tick and location are taken now, because after the loop this piece belongs to
    // the target note and would answer with that note's note-off.
    const int nReleaseTicks = GetReleaseTick();
    const CLocation release = m_release;
    for (CEngraveNote* p : PiecesOfNoteFrom(this)) {
        p->SetNeedsEngraving();
        p->DetachFromEvent(pUndo, false);
        p->SetEvent(pUndo, pTarget);
    }
    // The old note-on is deleted only after its pieces have moved, since deleting it takes the
    // pieces it still holds with it.
    pOldOn->Delete(pUndo);
    pTarget->SetReleaseTime(pUndo, nReleaseTicks, true);
    // Covers the earlier pieces as well as the joined ones, so that the whole chain again shares
    // one release.
    for (CEngraveNote* p = pTarget->GetEngraveNote(); p != nullptr; p = p->GetNextPiece()) {
        p->SaveUndoState(pUndo);
        p->m_release = release;
    }
}

// The other note's releases are read before it is deleted. Without extension no new pieces are
// made: the pieces this note already has just take the later release.
void CEngraveNote::JoinWith(CUndoManager* pUndo, CEngraveNote* pOther) {
    const CLocation release = pOther->m_release;
    const int nReleaseTicks = pOther->GetReleaseTick();
    pOther->DeleteNote(pUndo);
    SetReleaseTime(pUndo, nReleaseTicks, true);
    SetAsDurevadTimes(pUndo, release, false);
}

// Needs an earlier piece to part from. The new note sounds from this piece's as-durevad attack to
// the old note-off, with the old pitch and velocities, while the old note ends at the ticks given.
void CEngraveNote::UntieAt(CUndoManager* pUndo, int nReleaseTicks) {
    QV_ASSERT(GetPreviousPiece() != nullptr);
    CEventNoteOn* pOldOn = GetNoteOn();
    CTrack* pTrack = pOldOn->GetTrack();
    CEventStream* pStream = pTrack->GetEventStream();
    const CLocation here = GetLocation();
    const int nAttack = ConductorOfNote(this)->GetAbsoluteTicks(here);
    auto* pNewOn = new CEventNoteOn(pUndo, pStream, nullptr, pTrack, pOldOn->GetPitch(), nAttack,
                                    pOldOn->GetVelocity(), true);
    // This piece still belongs to the old note here, so the release values are the old note's,
    // read before its note-off is moved below.
    new CEventNoteOff(pUndo, pNewOn, pStream, GetReleaseTick(), true, GetReleaseVelocity());
    // Kept now, because once this piece is in the new chain it no longer leads back to the old
    // one.
    CEngraveNote* pEarlier = GetPreviousPiece();
    for (CEngraveNote* p : PiecesOfNoteFrom(this)) {
        p->SetNeedsEngraving();
        p->DetachFromEvent(pUndo, false);
        p->SetEvent(pUndo, pNewOn);
    }
    pOldOn->SetReleaseTime(pUndo, nReleaseTicks, true);
    // The pieces left behind must end where the new note begins.
    for (CEngraveNote* p = pEarlier; p != nullptr; p = p->GetPreviousPiece()) {
        p->PrepareChange(pUndo);
        p->m_release = here;
    }
    SetTiedFromPrevious(pUndo, false);
}

// Must be called on the piece that contains the location; one outside this piece's attack up to
// the release changes nothing. Where a piece already starts at the location, cutting the tie is
// enough, and nAttackTicks is not used: the new note then starts at that piece's as-durevad
// attack.
void CEngraveNote::SplitAt(CUndoManager* pUndo, const CLocation& location, int nAttackTicks,
                           int nReleaseTicks) {
    if (location >= m_release || location < GetLocation()) {
        return;
    }
    if (location == GetLocation()) {
        if (GetPreviousPiece() != nullptr) {
            UntieAt(pUndo, nReleaseTicks);
        }
        return;
    }
    CEngraveNote* pNext = GetNextPiece();
    if (pNext != nullptr && location == pNext->GetLocation()) {
        pNext->UntieAt(pUndo, nReleaseTicks);
        return;
    }
    QV_ASSERT(pNext == nullptr || location < pNext->GetLocation());
    CTrack* pTrack = GetEventTrack();
    CTrackMeasureSlice* pSlice =
        pTrack->GetSliceAt(location.m_nMeasure, location.m_offset, pUndo, true, false);
    // The new note takes over the old release and note-off ticks, so it must be made before this
    // note's own are changed below.
    auto* pNew = new CEngraveNote(pUndo, pSlice, m_release, m_nVoice, GetPitch(), nAttackTicks,
                                  GetVelocity(), GetReleaseTick(), GetReleaseVelocity());
    CEventNoteOn* pNewOn = pNew->GetNoteOn();
    // The later pieces follow the new note and keep their incoming ties, as they now continue its
    // first piece.
    for (CEngraveNote* p : PiecesOfNoteFrom(pNext)) {
        p->SetNeedsEngraving();
        p->DetachFromEvent(pUndo, false);
        p->SetEvent(pUndo, pNewOn);
    }
    SetReleaseTime(pUndo, nReleaseTicks, true);
    // The walk goes back from this piece to the first, so every piece that stays with the old note
    // ends at the split.
    for (CEngraveNote* p = this; p != nullptr; p = p->GetPreviousPiece()) {
        p->PrepareChange(pUndo);
        p->m_release = location;
    }
}

// A piece without an event has no note-on to delete through, so it removes itself alone.
void CEngraveNote::DeleteNote(CUndoManager* pUndo) {
    if (m_pEvent == nullptr) {
        Delete(pUndo, true);
        return;
    }
    GetNoteOn()->Delete(pUndo);
}

} // namespace QV
