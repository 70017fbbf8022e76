// The last rhythm steps of a track's transcription: the notes placed in the slices of
// their clusters, the quantiser's tuplets made zones, and every note given its durevad
// end, with continuations wherever another onset or a barline falls inside it; then the
// per-measure clean-ups of empty notes, overlaps of equal pitches and zone grids.
#include "engine/transcribe/NoteClusters.h"
#include "engine/song/music/STRONG.h"
#include "engine/transcribe/Transcription.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/TUPLETS.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace QV {

namespace {

// Carrying notes on past the last measure stops after this many measures.
constexpr int kMeasuresPastTheEnd = 6;
// A note may end this much earlier than played, or up to the allowance later.
constexpr int kEarlierEndMs = 150;
constexpr int kLongestAllowanceMs = 200;
// The first later onset in range narrows the window to this fraction (of 64) of the note.
constexpr int kFirstCandidateShare = 21;
// Without a later onset a note may grow by this many ticks' worth of time.
constexpr int kGrowthTicks = 239;
// The quarter note, in ticks, and the tempo floor of the single-cluster case.
constexpr int kTicksQuarter = 480;
constexpr int kShortestQuarterMs = 80;
// A tie chain's last part no longer than this is cut back where it starts.
constexpr int kShortLastPartTicks = 480;
// Notes of a slice whose ends lie further apart than this keep two ends.
constexpr int kChordEndSpreadTicks = 480;
// A note ending in the next measure ends at its barline unless it reaches this far in.
constexpr int kIntoNextMeasureTicks = 240;

// The notes still sounding where the duration pass stands, from the highest pitch down.
using CIncompleteEngraveNoteList = std::vector<CEngraveNote*>;

// The note goes before the first lower pitch, which keeps the list descending; one of equal pitch
// lands after those already there.
void InsertByPitch(CIncompleteEngraveNoteList& list, CEngraveNote* pNote) {
    const int nPitch = pNote->GetPitch();
    auto at = std::find_if(list.begin(), list.end(),
                           [nPitch](const CEngraveNote* p) { return p->GetPitch() < nPitch; });
    list.insert(at, pNote);
}

// Does nothing when the note is not listed, so it may follow a call that was itself handed the
// list.
void Drop(CIncompleteEngraveNoteList& list, CEngraveNote* pNote) {
    list.erase(std::remove(list.begin(), list.end(), pNote), list.end());
}

// PlaceNotes engraves with an undefined release, so this also tells whether the duration pass has
// reached a note yet.
bool HasDefinedEnd(const CEngraveNote* p) {
    return p->GetRelease().m_offset.IsDefined();
}

CLocation UndefinedLocation() {
    CLocation location;
    location.m_offset.SetUndefined();
    return location;
}

// Whether the note is still one of the slice's: a change to a tie chain may have deleted
// a piece that an earlier look at the slice saw.
bool InSlice(const CTrackMeasureSlice* pSlice, const CEngraveNote* pNote) {
    for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        if (p == pNote) {
            return true;
        }
    }
    return false;
}

// A copy of the slice's notes, so that callers can delete or cut notes while they loop. An entry
// may be gone by the time its turn comes, which is why loops that change tie chains ask InSlice
// again.
std::vector<CEngraveNote*> NotesOf(const CTrackMeasureSlice* pSlice) {
    std::vector<CEngraveNote*> notes;
    for (CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        notes.push_back(p);
    }
    return notes;
}

} // namespace

// ---- Placing the notes

void CNoteClusterArray::PlaceNotes(CUndoManager* pUndo, CTrack* pTrack) {
    // Every note gets its engraving at its cluster's location but no end yet. GiveEnds later finds
    // the engraving through the note-on, so this must run before TranscribeDurations.
    for (CNoteCluster* pCluster : m_clusters) {
        for (int i = pCluster->m_nFirstNote; i < pCluster->m_nFirstNote + pCluster->m_nNoteCount;
             ++i) {
            CEventNoteOn* pOn = m_notes.GetAt(i);
            if (pOn == nullptr) {
                continue;
            }
            CTrackMeasureSlice* pSlice = pTrack->GetSlice(pCluster->m_location, pUndo, true, false);
            if (CEngraveNote* pSame = pSlice->FindNote(pOn->GetPitch(), 3)) {
                // One note: the later note-off and the later end in milliseconds stay.
                CEventNoteOn* pKept = pSame->GetNoteOn();
                if (pKept->GetNoteOff() != nullptr && pOn->GetNoteOff() != nullptr &&
                    pOn->GetNoteOffTime() > pKept->GetNoteOffTime()) {
                    pKept->SetReleaseTime(pUndo, pOn->GetNoteOffTime(), true);
                }
                pKept->SetTimeMs(std::max(pKept->GetWorkEndMs(), pOn->GetWorkEndMs()));
                pOn->Delete(pUndo);
                // The entry is blanked, not removed: clusters name their notes by first index and
                // count, and removing one would shift the ranges of the later clusters. GiveEnds
                // skips the blank.
                m_notes.ClearAt(i);
                continue;
            }
            new CEngraveNote(pUndo, pSlice, UndefinedLocation(), pOn, 0);
        }
    }
}

// ---- Tuplet zones

void CNoteClusterArray::MakeTupletZones(CUndoManager* pUndo, CTrack* pTrack) {
    // End of the last tuplet handled. Clusters before it are passed over, so the further members
    // of a tuplet do not make its zone again; a cluster exactly at the end may open the next one.
    CLocation lastEnd(0, 0);
    for (const CNoteCluster* p : m_clusters) {
        const int k = p->m_nTupletKind;
        if (k == 0 || p->m_location < lastEnd) {
            continue;
        }
        // Steps back from the cluster to the start of its tuplet, since the first cluster found
        // need not be the tuplet's first note. The place is scaled by normal count over k: with a
        // normal count of 2 for k = 3, a place of 240 lies 160 ticks after the start.
        const int nStartTick = m_pConductor->GetAbsoluteTicks(p->m_location) -
                               TupletNormalCount(k) * p->m_nTupletPlace / k;
        CLocation start;
        m_pConductor->TicksToLocation(nStartTick, start);
        if (start < lastEnd) {
            // It would start inside the tuplet before it, which stands.
            continue;
        }
        if (CTrackMeasure* pMeasure = pTrack->GetMeasure(start.m_nMeasure, pUndo, false)) {
            pMeasure->SetZoneTuplet(pUndo, 0, k, start.m_offset, start.m_offset + p->m_nTupletSpan,
                                    false, false);
        }
        m_pConductor->TicksToLocation(nStartTick + p->m_nTupletSpan, lastEnd);
    }
}

// ---- Note durations

namespace {

// The state of one duration pass over a track.
class CDurationPass {
public:
    // Holds a reference to the cluster array and plain pointers to the rest, so the pass must not
    // outlive the call that builds it.
    CDurationPass(CNoteClusterArray& clusters, CUndoManager* pUndo, CTrack* pTrack)
        : m_clusters(clusters), m_pUndo(pUndo), m_pTrack(pTrack),
          m_pConductor(clusters.GetConductor()) {}

    void Run();

private:
    void CarryTo(const CLocation& location);
    void GiveEnds(int nCluster);
    CLocation ChooseNoteEnd(const CNoteCluster* pCluster, int nShortest, int nLongest,
                            int nLocalTicks, int nLocalMs, const CLocation& target) const;
    CLocation InterpolateEnd(int nCluster, int nActualEnd) const;
    void CutShortLastParts(CTrackMeasure* pMeasure);
    void AlignSliceEnds(CTrackMeasure* pMeasure);
    int QuarterMs() const;
    METER MeterOf(int nMeasure) const {
        METER meter;
        m_pConductor->GetMeter(meter, nMeasure);
        return meter;
    }
    int Ticks(const CLocation& location) const { return m_pConductor->GetAbsoluteTicks(location); }

    CNoteClusterArray& m_clusters;
    CUndoManager* m_pUndo;
    CTrack* m_pTrack;
    CConductor* m_pConductor;
    // Shared by all steps of the pass. It is handed to SetAsDurevadTimes along with each new end,
    // and CarryTo replaces a note in it by its newest continuation.
    CIncompleteEngraveNoteList m_incomplete;
};

// Uses the tempo found at tick 0 for the whole track, turned from microseconds into milliseconds:
// 500000 gives 500. The floor of 80000 keeps the result at 80 or more, so it can serve as a
// divisor.
int CDurationPass::QuarterMs() const {
    int nStart = 0;
    int nEnd = 0;
    return std::max(m_pConductor->FindTempoEvent(0, true, nStart, nEnd), 80000) / 1000;
}

// Goes through the measures in order. At each onset the notes already sounding are carried there
// first, and only then do the notes struck there get their ends. After a measure's last onset come
// its two clean-ups and the step over the barline. Measures beyond the original count are visited
// only while notes still sound.
void CDurationPass::Run() {
    const int nMeasures = m_pTrack->GetMeasureCount();
    int nCursor = 0;
    for (int m = 0; m < nMeasures || (!m_incomplete.empty() && m < nMeasures + kMeasuresPastTheEnd);
         ++m) {
        while (nCursor < m_clusters.GetSize() &&
               m_clusters.GetAt(nCursor)->m_location.m_nMeasure <= m) {
            const CLocation at = m_clusters.GetAt(nCursor)->m_location;
            // An onset on the barline needs no carrying here, because the step that closed the
            // previous measure has already carried the sounding notes to it.
            if (!at.m_offset.IsZero()) {
                CarryTo(at);
            }
            while (nCursor < m_clusters.GetSize() && m_clusters.GetAt(nCursor)->m_location == at) {
                GiveEnds(nCursor++);
            }
        }
        // The clean-ups come before the barline is crossed, so that the ends they change are the
        // ones by which CarryTo decides what continues into the next measure.
        if (CTrackMeasure* pMeasure = m_pTrack->GetMeasure(m, m_pUndo, false)) {
            CutShortLastParts(pMeasure);
            AlignSliceEnds(pMeasure);
        }
        CarryTo(CLocation(m + 1, 0));
    }
    // Notes that no cluster reached keep their events but lose their engravings.
    for (int m = 0; m < m_pTrack->GetMeasureCount(); ++m) {
        CTrackMeasure* pMeasure = m_pTrack->GetMeasure(m, m_pUndo, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater()) {
            for (CEngraveNote* p : NotesOf(s)) {
                if (!HasDefinedEnd(p)) {
                    p->DetachFromEvent(m_pUndo, false);
                    p->Delete(m_pUndo, true);
                }
            }
        }
    }
}

// Brings every sounding note up to a location: one that has ended leaves the list, one struck
// again there is ended there, and the rest get a tied continuation. The loop runs over a copy
// because the list changes underway, and the first test passes over notes that an earlier turn
// took out. Notes that already start at the location need nothing.
void CDurationPass::CarryTo(const CLocation& location) {
    const CIncompleteEngraveNoteList listed = m_incomplete;
    for (CEngraveNote* pNote : listed) {
        if (std::find(m_incomplete.begin(), m_incomplete.end(), pNote) == m_incomplete.end() ||
            pNote->GetLocation() == location) {
            continue;
        }
        if (pNote->GetRelease() <= location) {
            Drop(m_incomplete, pNote);
            continue;
        }
        CTrackMeasureSlice* pSlice = m_pTrack->GetSlice(location, m_pUndo, true, false);
        bool bStruckAgain = false;
        for (CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
            // Comparing note-ons tells a fresh strike of the pitch from a piece of the same held
            // note.
            if (p->GetPitch() == pNote->GetPitch() && p->GetNoteOn() != pNote->GetNoteOn()) {
                bStruckAgain = true;
            }
        }
        if (bStruckAgain) {
            pNote->SetAsDurevadTimes(m_pUndo, location, false, &m_incomplete);
            Drop(m_incomplete, pNote);
            continue;
        }
        auto* pContinuation = new CEngraveNote(m_pUndo, pSlice, pNote->GetRelease(),
                                               pNote->GetNoteOn(), pNote->GetVoice());
        pContinuation->SetTiedFromPrevious(m_pUndo, true);
        // The continuation takes the note's place in the list, so the next onset or barline splits
        // the newest piece and the chain grows from its end.
        std::replace(m_incomplete.begin(), m_incomplete.end(), pNote, pContinuation);
    }
}

// Gives each note of one cluster its end. A later onset close enough to the played end is
// preferred; failing that, ChooseNoteEnd searches for a strong time within a window scaled by the
// local tempo. The note then joins the sounding notes, for CarryTo to split.
void CDurationPass::GiveEnds(int nCluster) {
    const CNoteCluster* pCluster = m_clusters.GetAt(nCluster);
    const int nCount = m_clusters.GetSize();
    int nLocalTicks = kTicksQuarter;
    int nLocalMs = std::max(kShortestQuarterMs, QuarterMs());
    if (nCount > 1) {
        // To the next cluster, or from the one before for the last.
        const CNoteCluster* pFrom =
            nCluster + 1 < nCount ? pCluster : m_clusters.GetAt(nCluster - 1);
        const CNoteCluster* pTo = nCluster + 1 < nCount ? m_clusters.GetAt(nCluster + 1) : pCluster;
        nLocalTicks = pTo->m_nTick - pFrom->m_nTick;
        nLocalMs = pTo->m_nTimeMs - pFrom->m_nTimeMs;
    }
    // Both serve as divisors or scale factors below, so neighbouring clusters must advance in
    // ticks as well as in milliseconds.
    QV_ASSERT(nLocalTicks > 0 && nLocalMs > 0);
    const CTranscribeNoteArray& notes = m_clusters.GetNoteArray();
    for (int i = pCluster->m_nFirstNote; i < pCluster->m_nFirstNote + pCluster->m_nNoteCount; ++i) {
        CEventNoteOn* pOn = notes.GetAt(i);
        if (pOn == nullptr) {
            continue;
        }
        QV_ASSERT(pOn->GetTrack() == m_pTrack);
        CEngraveNote* pNote = pOn->GetEngraveNote();
        QV_ASSERT(pNote != nullptr);
        const int nStart = pOn->GetWorkStartMs();
        const int nActualEnd = pOn->GetWorkEndMs();
        const int nLength = nActualEnd - nStart;
        // The window around the played end. A length of 500 ms gives 350 to 700 ms after the
        // attack. A length of 60 gives 1 to 180, because the allowance is at most twice the length
        // and the lower bound never falls below 1.
        const int nShortest = std::max(1, nLength - kEarlierEndMs);
        const int nAllowance = std::min(kLongestAllowanceMs, nLength * 128 / 64);
        const int nEarliestEnd = nStart + nShortest;
        int nLatestEnd = nStart + nLength + nAllowance;

        // The end at a later onset in the window, the metrically strongest one.
        bool bFound = false;
        bool bPassedOver = false;
        CLocation end;
        for (int j = nCluster + 1; j < nCount; ++j) {
            const CNoteCluster* pLater = m_clusters.GetAt(j);
            // Clusters can share a location, and a note cannot end where it starts.
            if (pLater->m_location == pCluster->m_location) {
                continue;
            }
            if (pLater->m_nTimeMs < nEarliestEnd) {
                bPassedOver = true;
                continue;
            }
            // Stopping here relies on the clusters being in order of time.
            if (pLater->m_nTimeMs > nLatestEnd) {
                break;
            }
            if (!bFound) {
                bFound = true;
                end = pLater->m_location;
                // Guards the rule that an end lies after its start, which is asserted below, even
                // when a later cluster was placed no later than this one.
                if (end <= pCluster->m_location) {
                    end = m_pConductor->AddTicksToLocation(pCluster->m_location, 1);
                }
                // With no onset passed over, the first candidate nearly settles the matter. A note
                // struck at 1000 ms in a cluster at 1000 and released at 1400 has its limit moved
                // to 1000 + 400 * 21 / 64 = 1131, below its earliest end of 1250, so the next
                // onset elsewhere ends the loop. Later onsets can compete only for short notes, or
                // when an onset was passed over.
                if (!bPassedOver) {
                    nLatestEnd = pCluster->m_nTimeMs +
                                 static_cast<int>(static_cast<long long>(nActualEnd -
                                                                         pCluster->m_nTimeMs) *
                                                  kFirstCandidateShare / 64);
                }
            } else if (pLater->m_location.m_offset.CompareMetricStrength(
                           end.m_offset, MeterOf(pLater->m_location.m_nMeasure)) > 0) {
                // Only a strictly stronger onset replaces the candidate, so among equals the
                // earliest stays.
                end = pLater->m_location;
            }
        }
        if (!bFound) {
            // Wide products: the gap between the beats around a note may be hours long.
            const long long nGrowth =
                static_cast<long long>(kGrowthTicks) * nLocalMs / nLocalTicks;
            // Growth is 239 ticks' worth of time at the local tempo. With 240 ticks in 250 ms that
            // is 248 ms, more than the allowance of 200, so a 500 ms note may reach 748. The sum
            // is capped to fit an int.
            const int nLongest = static_cast<int>(std::min<long long>(
                nLength + std::max<long long>(nAllowance, nGrowth), std::numeric_limits<int>::max()));
            CLocation target;
            // A lone cluster has no neighbour to interpolate with, so its interval is converted by
            // the tempo instead: 250 ms at 500 ms a quarter gives 240 ticks. InterpolateEnd needs
            // at least two clusters.
            if (nCount == 1) {
                const long long nTicks =
                    static_cast<long long>(pCluster->m_nInterval) * kTicksQuarter / QuarterMs();
                target = m_pConductor->AddTicksToLocation(pCluster->m_location,
                                                          static_cast<int>(nTicks));
            } else {
                target = InterpolateEnd(nCluster, nActualEnd);
            }
            end = ChooseNoteEnd(pCluster, nShortest, nLongest, nLocalTicks, nLocalMs, target);
        }
        QV_ASSERT(end > pCluster->m_location);
        pNote->SetAsDurevadTimes(m_pUndo, end, false, &m_incomplete);
        auto same = std::find_if(m_incomplete.begin(), m_incomplete.end(), [&](CEngraveNote* p) {
            return p->GetPitch() == pNote->GetPitch();
        });
        if (same == m_incomplete.end()) {
            InsertByPitch(m_incomplete, pNote);
        } else {
            CEngraveNote* pListed = *same;
            m_incomplete.erase(same);
            if (pListed != pNote) {
                pListed->Delete(m_pUndo, true);
            }
        }
    }
}

// Maps the played end from milliseconds to a location, on the straight line between the clusters
// around it. With clusters at 1000 ms, tick 960 and at 1500 ms, tick 1440, an end at 1250 lies 480
// * 250 / 500 = 240 ticks after the first.
CLocation CDurationPass::InterpolateEnd(int nCluster, int nActualEnd) const {
    const int nCount = m_clusters.GetSize();
    int a = 0;
    for (int j = nCluster; j >= 0; --j) {
        if (m_clusters.GetAt(j)->m_nTimeMs < nActualEnd) {
            a = j;
            break;
        }
    }
    int b = -1;
    for (int j = nCluster; j < nCount; ++j) {
        if (m_clusters.GetAt(j)->m_nTimeMs > nActualEnd) {
            b = j;
            break;
        }
    }
    // The note ends after the last cluster, so the line is extended beyond it. If the note belongs
    // to that cluster, the one before serves as the other point, since the line needs two
    // different ones.
    if (b < 0) {
        b = nCount - 1;
        if (a == nCount - 1) {
            a = nCount - 2;
        }
    }
    const CNoteCluster* pA = m_clusters.GetAt(a);
    const CNoteCluster* pB = m_clusters.GetAt(b);
    // A note of the first cluster that ends before the cluster's centre finds the same
    // cluster on both sides: its target is then just after that cluster.
    const int nMs = pB->m_nTimeMs - pA->m_nTimeMs;
    const long long nTicks = nMs > 0 ? static_cast<long long>(pB->m_nTick - pA->m_nTick) *
                                           (nActualEnd - pA->m_nTimeMs) / nMs
                                     : 1;
    return m_pConductor->AddTicksToLocation(pA->m_location,
                                            static_cast<int>(std::max<long long>(1, nTicks)));
}

// Picks an end when no later onset offers one. The window in milliseconds becomes a window in
// ticks, and only the part inside the measure where it ends is searched. The target merely decides
// whether a note reaching another measure goes into it or stops at its barline.
CLocation CDurationPass::ChooseNoteEnd(const CNoteCluster* pCluster, int nShortest, int nLongest,
                                       int nLocalTicks, int nLocalMs,
                                       const CLocation& target) const {
    // With 240 local ticks in 250 ms, a window of 350 to 748 ms becomes 336 to 718 ticks.
    int nLow = static_cast<int>(static_cast<long long>(nLocalTicks) * nShortest / nLocalMs);
    if (nShortest > 0) {
        nLow = std::max(nLow, 1);
    }
    const int nHigh =
        std::max(nLow, static_cast<int>(static_cast<long long>(nLocalTicks) * nLongest / nLocalMs));
    const CLocation start = pCluster->m_location;
    CLocation reach;
    m_pConductor->TicksToLocation(pCluster->m_nTick + nHigh, reach);
    int m = reach.m_nMeasure;
    int nTo = reach.m_offset.GetTicks();
    if (m < start.m_nMeasure) {
        // The cluster's tick lies before its durevad measure: search from the note's start.
        m = start.m_nMeasure;
        nTo = 0;
    }
    // Keeps the width of the window but clips it at the barline: a window 382 ticks wide that
    // reaches 100 ticks into the measure is searched from 0 to 100.
    int nFrom = std::max(0, nTo - (nHigh - nLow));
    const METER meter = MeterOf(m);
    if (m > start.m_nMeasure) {
        const int nTargetTime = target.m_offset.GetTicks();
        const CLocation before(std::max(0, target.m_nMeasure - 1), 0);
        const CLocation from = target.m_nMeasure - 1 == start.m_nMeasure ? start : before;
        const long long nSpan = Ticks(target) - Ticks(from);
        // Besides the fixed minimum, the target must lie at least 21/64 of the span into its
        // measure. For a note from the start of a 1920-tick measure, a target 300 ticks into the
        // next fails, as 64 * 300 is less than 21 * 2220, and the note ends at the barline. A
        // target 960 ticks in passes, 61440 against 60480.
        if (target.m_nMeasure < m ||
            (target.m_nMeasure == m && nTargetTime < kIntoNextMeasureTicks) ||
            64LL * nTargetTime < kFirstCandidateShare * nSpan) {
            return CLocation(m, 0);
        }
    } else {
        const int nStartTime = start.m_offset.GetTicks();
        // The end must follow the start within this measure. Reaching at least 15 ticks past the
        // start keeps the range from being empty after its lower bound has moved up.
        nFrom = std::max(nFrom, nStartTime + 1);
        nTo = std::max(nTo, nStartTime + 15);
    }
    int nTime = StrongestTimeInRange(meter, nFrom, nTo);
    const CTrackMeasure* pMeasure = m_pTrack->GetMeasure(m, m_pUndo, false);
    const CTrackMeasureZone* pZone =
        pMeasure != nullptr ? pMeasure->FindZone(3, TIMEVALUE(nTime)) : nullptr;
    // Inside a tuplet the strongest time of the plain metre may miss the tuplet's divisions, so
    // the end moves to the first division after the middle of the window. In a triplet zone from 0
    // to 480 with a window of 100 to 300, the unit is 160, the middle 200, n is 2 and the end 320.
    if (pZone != nullptr && pZone->HasTuplet()) {
        const int nZoneStart = pZone->GetStart().GetTicks();
        const int nZoneEnd = pZone->GetEndTime().GetTicks();
        const int nCountInZone = pZone->GetTupletCount();
        const int nLowIn = std::max(nFrom, nZoneStart);
        const int nHighIn = std::min(nTo, nZoneEnd);
        const int nUnit = (nZoneEnd - nZoneStart) / nCountInZone;
        QV_ASSERT(nUnit > 0);
        const int nMiddle = (nLowIn + nHighIn) / 2;
        const int n = (nMiddle - nZoneStart) / nUnit + 1;
        // The last division is taken from the zone's end itself, because the unit is rounded down:
        // 480 / 7 gives 68, and seven of those reach only 476.
        nTime = n >= nCountInZone ? nZoneEnd : nZoneStart + n * nUnit;
    }
    CLocation end(m, nTime);
    // An end at the measure's length is written as the start of the next measure, the form that
    // the comparisons of locations elsewhere in the pass use for a barline.
    if (nTime >= meter.GetLengthTicks()) {
        end = CLocation(m + 1, 0);
    }
    QV_ASSERT(end > start);
    return end;
}

// Shortens tie chains whose last piece is a small remainder beside a newly struck note. If that
// piece runs from 960 to 1200, its 240 ticks are dropped and the piece before it becomes the last,
// ending at 960.
void CDurationPass::CutShortLastParts(CTrackMeasure* pMeasure) {
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        const std::vector<CEngraveNote*> notes = NotesOf(s);
        // A slice made up of continuations alone has no fresh onset to end the chain at.
        if (std::none_of(notes.begin(), notes.end(),
                         [](const CEngraveNote* p) { return !p->IsTiedFromPrevious(); })) {
            continue;
        }
        for (CEngraveNote* pLast : notes) {
            // InSlice has to be asked first: it only compares the pointer, while the other tests
            // read the note, which an earlier cut may have deleted.
            if (!InSlice(s, pLast) || !pLast->IsTiedFromPrevious() ||
                pLast->GetNextPiece() != nullptr || !HasDefinedEnd(pLast) ||
                Ticks(pLast->GetRelease()) - Ticks(pLast->GetLocation()) > kShortLastPartTicks) {
                continue;
            }
            // A note held across the barline keeps its tie: only a release that spills a
            // little way over the barline is cut back to it.
            if (pLast->IsHeldAcrossTheBarline()) {
                continue;
            }
            // A note of its own that ends earlier beside an earlier part keeps the chain.
            bool bKeep = false;
            for (CEngraveNote* pPart = pLast->GetPreviousPiece(); pPart != nullptr && !bKeep;
                 pPart = pPart->GetPreviousPiece()) {
                for (CEngraveNote* p = pPart->GetTrackMeasureSlice()->GetFirstNote(); p != nullptr;
                     p = p->GetNextNote()) {
                    if (!p->IsTiedFromPrevious() && HasDefinedEnd(p) &&
                        p->GetRelease() < pLast->GetRelease()) {
                        bKeep = true;
                        break;
                    }
                }
            }
            if (bKeep) {
                continue;
            }
            // Copied before the chain is changed, because the cut may delete the piece it is read
            // from.
            const CLocation cut = pLast->GetLocation();
            pLast->GetPreviousPiece()->SetAsDurevadTimes(m_pUndo, cut, false, &m_incomplete);
        }
    }
}

// Gives the notes of a slice a common end, or two ends if they lie far apart, as long as no new
// note starts in between. Notes still without an end receive one here too.
void CDurationPass::AlignSliceEnds(CTrackMeasure* pMeasure) {
    const int m = pMeasure->GetMeasureIndex();
    const CLocation next(m + 1, 0);
    const METER meter = MeterOf(m);
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        const std::vector<CEngraveNote*> notes = NotesOf(s);
        const CEngraveNote* pFirstDefined = nullptr;
        CLocation e2;
        bool bAny = false;
        for (const CEngraveNote* p : notes) {
            if (!HasDefinedEnd(p)) {
                continue;
            }
            if (pFirstDefined == nullptr) {
                pFirstDefined = p;
            }
            if (!bAny || p->GetRelease() > e2) {
                e2 = p->GetRelease();
            }
            bAny = true;
        }
        // An end exactly on the closing barline counts as the next measure's, so such slices are
        // left alone as well.
        if (!bAny || e2.m_nMeasure != m) {
            continue;
        }
        // This is the end of the first note in slice order that has one, not necessarily the
        // earliest end.
        const CLocation e1 = std::min(pFirstDefined->GetRelease(), next);
        bool bOnsetBetween = false;
        for (const CTrackMeasureSlice* t = s; t != nullptr && !bOnsetBetween; t = t->GetLater()) {
            CLocation at;
            t->GetLocation(at);
            // An onset exactly at the first end counts as lying between the two, one at the latest
            // end does not.
            if (at < e1) {
                continue;
            }
            if (at >= e2) {
                break;
            }
            for (const CEngraveNote* p = t->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
                if (!p->IsTiedFromPrevious()) {
                    bOnsetBetween = true;
                    break;
                }
            }
        }
        if (bOnsetBetween) {
            continue;
        }
        const int n1 = e1.m_offset.GetTicks();
        const int n2 = e2.m_offset.GetTicks();
        // Ends at 480 and 720 give one end, the strongest time from 480 to 720. Ends at 480 and
        // 1200 lie 720 apart and stay two: notes ending after 480 get the strongest time from 840
        // to 1200, and the others 480.
        const bool bTwoEnds = n2 > n1 + kChordEndSpreadTicks;
        const CLocation late(m, StrongestTimeInRange(meter, bTwoEnds ? (n1 + n2) / 2 : n1, n2));
        for (CEngraveNote* p : notes) {
            if (!InSlice(s, p)) {
                continue;
            }
            const bool bLate = !bTwoEnds || (HasDefinedEnd(p) && p->GetRelease() > e1);
            const CLocation end = bLate ? late : e1;
            if (!HasDefinedEnd(p) || p->GetRelease() != end) {
                p->SetAsDurevadTimes(m_pUndo, end, false, &m_incomplete);
            }
        }
    }
}

} // namespace

// Needs the engravings from PlaceNotes. Tuplet zones must also be in place by now, since
// ChooseNoteEnd looks them up to fit ends to their divisions.
void CNoteClusterArray::TranscribeDurations(CUndoManager* pUndo, CTrack* pTrack) {
    CDurationPass(*this, pUndo, pTrack).Run();
}

// ---- Per-measure clean-ups

void CutSamePitchOverlaps(CTrackMeasure* pMeasure, CUndoManager* pUndo) {
    // Notes from the slices so far that still sound. Those ending at or before the current slice
    // are dropped first, so any match of pitch and voice that remains is a real overlap.
    std::vector<CEngraveNote*> kept;
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        CLocation at;
        s->GetLocation(at);
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](CEngraveNote* p) { return p->GetRelease() <= at; }),
                   kept.end());
        for (CEngraveNote* pNew : NotesOf(s)) {
            // A continuation is no new strike and cuts nothing. At the start of the measure it is
            // let through, since there it stands for a note held over from before, which a later
            // strike may have to cut.
            if (!InSlice(s, pNew) || (pNew->IsTiedFromPrevious() && !s->GetTime().IsZero())) {
                continue;
            }
            for (auto it = kept.begin(); it != kept.end();) {
                CEngraveNote* pOld = *it;
                if (pOld->GetPitch() != pNew->GetPitch() || pOld->GetVoice() != pNew->GetVoice()) {
                    ++it;
                    continue;
                }
                // Taken out of the list before it is cut or deleted, so the list keeps no pointer
                // to a deleted note.
                it = kept.erase(it);
                // An older note that began earlier is ended at this slice. One that began in this
                // same slice would be left with no length, so it is deleted and the later one
                // stays.
                if (pOld->GetLocation() < at) {
                    pOld->SetAsDurevadTimes(pUndo, at, false);
                } else {
                    pOld->Delete(pUndo, true);
                }
            }
            kept.push_back(pNew);
        }
    }
}

} // namespace QV
