// The note searches of a track that the editing tools use: notes ending or sounding at a
// location, the notes and pitches of a range, the next, previous and nearest note, the
// tuplets of a range, the extent of the note at a location and the tools' steps to the
// next attack or release. None of them changes the track.

#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <memory>
#include <set>

namespace QV {

namespace {

// Passing 3 switches the voice test off, which is how FindNearestNoteLocation widens a search that
// found nothing in the caller's voice.
bool IsOfVoice(const CEngraveNote* pNote, int nVoice) {
    return nVoice == 3 || pNote->GetVoice() == nVoice;
}

// The slice holds a note of the voice (3 = any) that begins its note there.
bool HasAttackInVoice(const CTrackMeasureSlice* pSlice, int nVoice) {
    for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        // A piece with a previous piece is the continuation of a tie, so a slice holding nothing
        // else is not an attack.
        if (IsOfVoice(p, nVoice) && p->GetPreviousPiece() == nullptr) {
            return true;
        }
    }
    return false;
}

// Goes from any piece of a tied note back to where the note was struck, which may be in an earlier
// measure than the piece itself.
CLocation FirstAttack(const CEngraveNote* pNote) {
    return pNote->GetFirstEngraving()->GetLocation();
}

} // namespace

// Searches a single measure and returns the first match in slice order. The result is the piece
// that carries the release, which need not be the first piece of its note.
CEngraveNote* CTrack::FindNoteEndingAt(const CLocation& location, int nPitch, int nVoice) {
    // A note that ends on a barline may keep its release as the end of the measure before
    // or as the start of the next one: both match.
    CLocation end = location;
    // Measure 5 at offset zero becomes measure 4 at its full length, because the slices to search
    // lie before the barline. In measure 0 there is nothing earlier, so no slice passes the loop
    // test and the result is null.
    if (location.m_offset.IsZero() && location.m_nMeasure > 0) {
        if (CTrackMeasure* pPrevious = GetMeasure(location.m_nMeasure - 1, nullptr, false)) {
            end = CLocation(location.m_nMeasure - 1, pPrevious->GetLength());
        }
    }
    CTrackMeasure* pMeasure = GetMeasure(end.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return nullptr;
    }
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice();
         s != nullptr && s->GetTime() < end.m_offset; s = s->GetLater()) {
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (n->GetPitch() == nPitch &&
                (n->GetRelease() == end || n->GetRelease() == location) && IsOfVoice(n, nVoice)) {
                return n;
            }
        }
    }
    return nullptr;
}

// Appends one piece per pitch for the notes already sounding when the location is reached; notes
// struck exactly there are left out. The list is not cleared first, and an entry may be a
// continuation piece.
void CTrack::CollectTiedNotes(const CLocation& location, std::vector<CEngraveNote*>& notes) {
    CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return;
    }
    std::set<int> pitches;
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice();
         s != nullptr && !(location.m_offset < s->GetTime()); s = s->GetLater()) {
        // At the location itself only the pieces of notes tied into it from before (a note
        // sounding across the barline has its piece at the start of the measure).
        const bool bAtLocation = !(s->GetTime() < location.m_offset);
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (bAtLocation && n->GetFirstEngraving() == n) {
                continue;
            }
            // The release test must come before the insert: a note that has already ended would
            // otherwise claim its pitch and hide a later note of the same pitch that is still
            // sounding. A release exactly at the location counts as ended.
            if (location < n->GetRelease() && pitches.insert(n->GetPitch()).second) {
                notes.push_back(n);
            }
        }
    }
}

// Expects an empty list and fills it with distinct pitches. The walk begins at the start of the
// measure of from, and stops at whichever of from and to comes first.
void CTrack::CollectTiedPitches(const CLocation& from, const CLocation& to,
                                std::vector<BYTE>& pitches) {
    QV_ASSERT(pitches.empty());
    for (CTrackMeasureSlice* s = GetSliceAtOrAfter(CLocation(from.m_nMeasure, g_tvZero));
         s != nullptr; s = GetNextSlice(s)) {
        CLocation here;
        s->GetLocation(here);
        if (!(here < to) || !(here < from)) {
            break;
        }
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            const auto nPitch = static_cast<BYTE>(n->GetPitch());
            // Both comparisons are strict, so a note struck at from or released at from is not
            // held over it.
            if (FirstAttack(n) < from && from < n->GetRelease() &&
                std::find(pitches.begin(), pitches.end(), nPitch) == pitches.end()) {
                pitches.push_back(nPitch);
            }
        }
    }
}

// Gathers notes that sound somewhere from from up to, but not including, to. Starting at the
// beginning of the measure picks up notes struck before from that last into the range. Results are
// appended to what the list already holds.
void CTrack::CollectNotesInRange(const CLocation& from, const CLocation& to,
                                 std::vector<CEngraveNote*>& notes) {
    std::set<const CEngraveNote*> seen;
    for (CTrackMeasureSlice* s = GetSliceAtOrAfter(CLocation(from.m_nMeasure, g_tvZero));
         s != nullptr; s = GetNextSlice(s)) {
        CLocation here;
        s->GetLocation(here);
        if (!(here < to)) {
            break;
        }
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (!(from < n->GetRelease())) {
                continue;
            }
            // A continuation piece stands for its note only when the note began before from
            // (in an earlier measure: its first piece is not walked here).
            const CEngraveNote* pFirst = n->GetFirstEngraving();
            if (n != pFirst && !(FirstAttack(n) < from)) {
                continue;
            }
            // The key is the first piece, so a tied note is entered once however many pieces are
            // met. For a note held from measure 2 to 5 and a range starting at measure 4, the
            // piece in measure 4 is stored and the one in measure 5 rejected.
            if (seen.insert(pFirst).second) {
                notes.push_back(n);
            }
        }
    }
}

// The limit is exclusive: an attack exactly on it is not reported. The result is written in either
// case and equals the limit when the return value is false, so callers must check the return value
// to tell the two apart.
bool CTrack::FindNextNoteLocation(CLocation& result, const CLocation& location,
                                  bool bIncludeLocation, const CLocation& limit, int nVoice) {
    const CConductor* pConductor = GetConductor();
    // Moving on by one tick is what excludes the location, since the slice lookup accepts a slice
    // exactly at its start.
    const CLocation start =
        bIncludeLocation ? location : pConductor->AddTicksToLocation(location, 1);
    for (CTrackMeasureSlice* s = GetSliceAtOrAfter(start); s != nullptr; s = GetNextSlice(s)) {
        CLocation here;
        s->GetLocation(here);
        if (!(here < limit)) {
            break;
        }
        if (HasAttackInVoice(s, nVoice)) {
            result = here;
            return true;
        }
    }
    result = limit;
    return false;
}

// Mirror of FindNextNoteLocation: it walks towards the start of the track, the limit is again
// exclusive, and the result falls back to the limit.
bool CTrack::FindPreviousNoteLocation(CLocation& result, const CLocation& location,
                                      bool bIncludeLocation, const CLocation& limit, int nVoice) {
    const CConductor* pConductor = GetConductor();
    CLocation start = location;
    // At tick 0 there is no earlier tick to step back to, so the start stays where it is.
    if (!bIncludeLocation && pConductor->GetAbsoluteTicks(location) > 0) {
        start = pConductor->AddTicksToLocation(location, -1);
    }
    for (CTrackMeasureSlice* s = GetSliceAtOrBefore(start); s != nullptr; s = GetPreviousSlice(s)) {
        CLocation here;
        s->GetLocation(here);
        if (!(limit < here)) {
            break;
        }
        if (HasAttackInVoice(s, nVoice)) {
            result = here;
            return true;
        }
    }
    result = limit;
    return false;
}

// The location counts for the forward search but not for the backward one, so an attack right on
// it has distance 0 and wins. Because each side widens to any voice by itself, the result can
// belong to another voice than the one asked for.
bool CTrack::FindNearestNoteLocation(CLocation& result, const CLocation& location,
                                     const CLocation& limitBefore, const CLocation& limitAfter,
                                     int nVoice) {
    // Each side in the voice first, then in any voice.
    CLocation next;
    const bool bNext = FindNextNoteLocation(next, location, true, limitAfter, nVoice) ||
                       FindNextNoteLocation(next, location, true, limitAfter, 3);
    CLocation previous;
    const bool bPrevious =
        FindPreviousNoteLocation(previous, location, false, limitBefore, nVoice) ||
        FindPreviousNoteLocation(previous, location, false, limitBefore, 3);
    // With no attack on either side the caller gets its own location back, not one of the limits
    // that the two searches left in next and previous.
    if (!bNext && !bPrevious) {
        result = location;
        return false;
    }
    if (bNext && bPrevious) {
        const CConductor* pConductor = GetConductor();
        const int nHere = pConductor->GetAbsoluteTicks(location);
        const int nAfter = pConductor->GetAbsoluteTicks(next) - nHere;
        const int nBefore = nHere - pConductor->GetAbsoluteTicks(previous);
        // With the location at tick 1000, the next attack at 1120 and the previous at 900, the
        // distances are 120 and 100 and the previous one is taken. Equal distances go to the next.
        result = nAfter <= nBefore ? next : previous;
        return true;
    }
    result = bNext ? next : previous;
    return true;
}

// Both ends are inclusive here, unlike in CollectNotesInRange, where to is exclusive. The test
// goes by slice position and does not look at how long a note from an earlier slice lasts.
bool CTrack::HasNotesInRange(const CLocation& from, const CLocation& to, bool bSkipMarked,
                             int nVoice) {
    for (int i = from.m_nMeasure; i <= to.m_nMeasure && i < GetMeasureCount(); ++i) {
        CTrackMeasure* m = GetMeasure(i, nullptr, false);
        for (CTrackMeasureSlice* s = m != nullptr ? m->GetEarliestSlice() : nullptr; s != nullptr;
             s = s->GetLater()) {
            const CLocation here(i, s->GetTime());
            if (!(here < from) && !(to < here) && s->HasEngravingInVoice(nVoice, bSkipMarked)) {
                return true;
            }
        }
    }
    return false;
}

// Reports the length in ticks of the shortest tuplet zone that overlaps the range. Without one it
// returns false and leaves nShortest at 1920, so that value alone does not prove a tuplet.
bool CTrack::HasTupletInRange(const CLocation& from, const CLocation& to, int& nShortest) {
    constexpr int kNoTuplet = 1920;
    bool bFound = false;
    nShortest = kNoTuplet;
    for (int i = std::max(from.m_nMeasure, 0); i <= to.m_nMeasure && i < GetMeasureCount(); ++i) {
        CTrackMeasure* m = GetMeasure(i, nullptr, false);
        for (CTrackMeasureZone* z = m != nullptr ? m->GetFirstZone() : nullptr; z != nullptr;
             z = z->GetNextZone()) {
            if (z->GetKind() == 2 || !z->HasTuplet()) {
                continue;
            }
            // Touching is not overlapping: a zone that starts at to or ends at from is passed
            // over.
            if (CLocation(i, z->GetStart()) < to && from < CLocation(i, z->GetEndTime())) {
                const int nLength = (z->GetEndTime() - z->GetStart()).GetTicks();
                // The first zone replaces the initial value outright instead of being compared
                // with it, so a single zone of 2880 ticks is reported as 2880 and not cut to 1920.
                nShortest = bFound ? std::min(nShortest, nLength) : nLength;
                bFound = true;
            }
        }
    }
    return bFound;
}

// Keeps the written value and dots of the duration and recomputes its length for the tuplet in the
// range. Without a tuplet it returns true and changes nothing; if zones demand different lengths
// it returns false, also with nDuration untouched.
bool CTrack::AdaptDurationToTuplets(int& nDuration, const CLocation& from, const CLocation& to) {
    int nValue = 0;
    int nDots = 0;
    int nTuplet = 0;
    // The tuplet found in the incoming duration is not used further; the count of each zone takes
    // its place below.
    DurationToNoteValue(nDuration, nValue, nDots, nTuplet);
    int nAdapted = -1;
    for (int m = std::max(from.m_nMeasure, 0); m <= to.m_nMeasure; ++m) {
        CTrackMeasure* pMeasure = GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr; z = z->GetNextZone()) {
            if (z->GetKind() == 2 || !z->HasTuplet()) {
                continue;
            }
            const CLocation zoneStart(m, z->GetStart());
            const CLocation zoneEnd(m, z->GetEndTime());
            if (!(zoneStart < to && zoneEnd > from)) {
                continue;
            }
            const int nHere = NoteValueToDuration(nValue, nDots, z->GetTupletCount());
            // Resulting lengths are compared, not tuplet counts, and -1 means that no zone has
            // been met yet.
            if (nAdapted >= 0 && nAdapted != nHere) {
                return false;
            }
            nAdapted = nHere;
        }
    }
    if (nAdapted >= 0) {
        nDuration = nAdapted;
    }
    return true;
}

// Begins with an empty extent at the location and only widens it, so start never ends up after the
// location nor end before it. If nothing sounds there, both stay equal to the location.
void CTrack::GetNoteExtentAt(const CLocation& location, CLocation& start, CLocation& end) {
    start = location;
    end = location;
    if (CTrackMeasureSlice* s = GetSliceAtOrBefore(location)) {
        for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (!(location < n->GetRelease())) {
                continue;
            }
            start = std::min(start, FirstAttack(n));
            end = std::max(end, n->GetRelease());
        }
    }
    if (const CEngraveOrnament* p = FindOrnamentCovering(location, FALSE, nullptr)) {
        CLocation ornamentStart = p->m_start;
        // An ornament reaching in from an earlier measure is cut at the barline: for a location in
        // measure 5 and an ornament begun in measure 3, the start becomes measure 5 at offset
        // zero. Note attacks above are not cut this way.
        if (ornamentStart.m_nMeasure < location.m_nMeasure) {
            ornamentStart = CLocation(location.m_nMeasure, g_tvZero);
        }
        start = std::min(start, ornamentStart);
        end = std::max(end, p->m_end);
    }
}

// Takes the nearer of two candidates, a grid point and an attack or release in the measure. It
// returns false, leaving result untouched, when the measure or a zone for it cannot be found;
// finding no note is not a failure, as the grid point then stands.
bool CTrack::AdvanceLocToNextOrPrevAttackOrRelease(const CLocation& location, int nPitch, int nKind,
                                                   int nStep, bool bForward, CLocation& result) {
    const CConductor* pConductor = GetConductor();
    // The one-tick move keeps a location that already lies on an attack or grid point from being
    // returned as its own neighbour. Everything below works from l1, including the choice of
    // measure.
    const CLocation l1 = pConductor->AddTicksToLocation(location, bForward ? 1 : -1);
    CTrackMeasure* pMeasure = GetMeasure(l1.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return false;
    }
    const CTrackMeasureZone* pZone = pMeasure->FindZone(nKind, l1.m_offset);
    // If the wanted kind has no zone here, kind 0 is tried; if kind 0 itself was wanted, the pitch
    // decides. The kind of the zone found is used as the voice later on, so it can differ from
    // nKind.
    if (pZone == nullptr) {
        pZone = nKind != 0 ? pMeasure->FindZone(0, l1.m_offset)
                           : pMeasure->GetZoneForVoice(nPitch, l1.m_offset, bForward);
    }
    if (pZone == nullptr) {
        return false;
    }
    METER meter;
    pMeasure->GetMeter(meter);
    // The grid point: the next (previous) multiple of the unit within the meter group.
    const int nUnit = pZone->HasTuplet() ? pZone->GetTupletDivisionTicks() : nStep;
    TIMEVALUE inGroup;
    int nGroupStart = 0;
    int nGroupLength = 0;
    l1.m_offset.LocateInMeterGroup(inGroup, meter, nGroupStart, nGroupLength);
    // With a unit of 240, going forward from group offset 0 gives l1 at 1, remainder 1 and a grid
    // point at 1 + 239 = 240. Going back from 300 gives 299, remainder 59 and 240 again. The check
    // on nUnit avoids a division by zero.
    const int nRemainder = nUnit > 0 ? inGroup.GetTicks() % nUnit : 0;
    CLocation grid = l1;
    if (bForward) {
        grid.AddTicks(nUnit - nRemainder, meter);
    } else {
        grid.SubtractTicks(nRemainder, meter);
    }

    // The voice-end marks make slices where the notes of a voice end; they are undone at
    // once, so the track stays as it was.
    const int nVoice = pZone->GetKind();
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    std::unique_ptr<CUndoManager> temporary;
    // A song without a recording manager still needs something to roll the marks back with, so a
    // local manager serves for this call.
    if (pUndo == nullptr) {
        temporary = std::make_unique<CUndoManager>(TRUE);
        pUndo = temporary.get();
    }
    // The marks get a transaction of their own so that the undo below takes back just these
    // changes. No return may be placed between the two.
    pUndo->BeginTransaction(":AdvanceLocToNextOrPrevAttackOrRelease");
    pMeasure->RebuildVoiceEndMarks(pUndo, l1.m_offset, pMeasure->GetLength());
    bool bFound = false;
    CLocation found;
    if (bForward) {
        for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(l1.m_offset); s != nullptr;
             s = s->GetLater()) {
            if ((s->m_nVoiceEndMask & (1 << nVoice)) != 0 || s->HasNotesInVoice(nVoice, false)) {
                // The position is copied out as a value because a slice made for the marks need
                // not survive the undo.
                found = CLocation(l1.m_nMeasure, s->GetTime());
                bFound = true;
                break;
            }
        }
    } else {
        for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrBefore(l1.m_offset); s != nullptr;
             s = s->GetEarlier()) {
            if (s->HasNotesInVoice(nVoice, false)) {
                found = CLocation(l1.m_nMeasure, s->GetTime());
                for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr;
                     n = n->GetNextNote()) {
                    // Raises found from the attack to the latest release that still lies before
                    // l1. With the slice at 0, releases at 120 and 200 and l1 at 239, it moves
                    // from 0 to 120 to 200; a note sounding past l1 does not move it.
                    if (found < n->GetRelease() && n->GetRelease() < l1) {
                        found = n->GetRelease();
                    }
                }
                bFound = true;
                break;
            }
        }
    }
    pUndo->UndoAndDiscardLastTransaction();
    // The nearer candidate is the smaller one going forward and the larger one going back.
    result = !bFound ? grid : bForward ? std::min(grid, found) : std::max(grid, found);
    return true;
}

} // namespace QV
