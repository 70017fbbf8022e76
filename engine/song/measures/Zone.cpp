/*
 * Divides a measure into zones, each with a start, a kind (0 for a single voice, 1 and 2 for the
 * upper and lower voice of a two-voice stretch) and a tuplet count, and fits notes to the grid
 * that the count implies. A zone stores no end: it is worked out from the zones after it in the
 * measure's list, so adding, deleting or moving one zone also changes how far its neighbours
 * reach. The zone methods change or check one zone, while the track measure's methods split,
 * convert and merge the list. Changes record undo state before they write, and the usual order is
 * to split at the boundaries, change the zones, refit the notes and merge last. The checks return
 * false and leave the reason as the last error.
 */
#include "engine/song/measures/Zone.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/song/measures/TUPLETS.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace QV {

namespace {

using i64 = std::int64_t;

// Floor division for a positive divisor.
i64 FloorDiv(i64 a, i64 b) {
    // C++ division rounds toward zero, so an inexact negative quotient has to go down by one: -7 /
    // 2 gives -3 and the result is -4.
    const i64 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// Negating before and after turns the floor into a ceiling: for 7 and 2 the floor of -7 / 2 is -4,
// so the result is 4. The divisor must be positive, as for FloorDiv.
i64 CeilDiv(i64 a, i64 b) {
    return -FloorDiv(-a, b);
}

// Gives 2 for 3, 4 for 5 and 4 for 7. A count below 1 still gives 1, so the result can serve as a
// divisor.
int LargestPowerOfTwoNotAbove(int n) {
    int p = 1;
    while (p * 2 <= n) {
        p *= 2;
    }
    return p;
}

// The time of the next slice after pSlice holding a note of the pitch in the voice, in
// ticks, or nLimit when there is none before it.
int NextSamePitchTicks(const CTrackMeasureSlice* pSlice, int nPitch, int nVoice, int nLimit) {
    // The slices are linked in time order, so the first match is the nearest one and the search
    // can stop there.
    for (const CTrackMeasureSlice* p = pSlice->m_pLater; p != nullptr; p = p->m_pLater) {
        if (p->FindNote(nPitch, nVoice) != nullptr) {
            return std::min(p->m_time.GetTicks(), nLimit);
        }
    }
    return nLimit;
}

// The notes of a voice in the slices of [start, end) of a measure.
std::vector<CEngraveNote*> CollectZoneNotes(const CTrackMeasure* pMeasure, const TIMEVALUE& start,
                                            const TIMEVALUE& end, int nVoice) {
    // The notes are gathered before the caller changes their ends, so the caller never walks slice
    // and note lists while altering them. The pointers are borrowed, not owned.
    std::vector<CEngraveNote*> notes;
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(start);
         s != nullptr && s->m_time < end; s = s->m_pLater) {
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
            if (n->m_nVoice == nVoice) {
                notes.push_back(n);
            }
        }
    }
    return notes;
}

// A release at the start of a measure counts as the end of the measure before it.
CLocation ToEndOfPreviousMeasure(const CLocation& location, const CConductor* pConductor) {
    // The start of measure 0 has no measure before it and stays as it is. Otherwise measure 5 at
    // offset 0 becomes measure 4 at the full length of measure 4.
    if (location.m_nMeasure <= 0 || !location.m_offset.IsZero()) {
        return location;
    }
    // The length has to come from the earlier measure's own meter; 4/4 stands in when there is no
    // conductor to ask.
    METER meter = g_meter4over4;
    if (pConductor != nullptr) {
        pConductor->GetMeter(meter, location.m_nMeasure - 1);
    }
    return CLocation(location.m_nMeasure - 1, meter.GetLength());
}

} // namespace

// VERSIONABLE_SCHEMA lets archives with another schema number reach Serialize, which then decides
// by that number which fields to read.
IMPLEMENT_SERIAL(CTrackMeasureZone, CTrackPosition, 513 | VERSIONABLE_SCHEMA)

CTrackMeasureZone::CTrackMeasureZone() {
    // The start stays undefined until Serialize or an undo exchange fills it in.
    m_start.SetUndefined();
}

// The fields and the parent are set before AddChild hands the zone to the measure. Callers can
// therefore write a bare new and drop the pointer, because the zone is reached through the measure
// from then on.
CTrackMeasureZone::CTrackMeasureZone(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                                     const TIMEVALUE& start, int nKind, int nTupletCount)
    : CTrackPosition(pUndo), m_start(start), m_nKind(nKind), m_nTupletCount(nTupletCount) {
    m_pParent = pMeasure;
    pMeasure->AddChild(pUndo, this);
}

// The reads must follow the order and widths of the writes: start, kind as an unsigned word, count
// as a signed 16-bit value, then the two flags as bytes. The parent and the list links are not
// written here.
void CTrackMeasureZone::Serialize(CArchive& ar) {
    CTrackPosition::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_start;
        ar << static_cast<WORD>(m_nKind);
        ar << static_cast<std::int16_t>(m_nTupletCount);
        ar << static_cast<BYTE>(m_bHiddenTuplet) << static_cast<BYTE>(m_bNoAttack);
        return;
    }
    const UINT nSchema = ar.GetObjectSchema();
    ar >> m_start;
    WORD wKind = 0;
    ar >> wKind;
    m_nKind = wKind;
    std::int16_t nCount = 0;
    ar >> nCount;
    m_nTupletCount = nCount;
    // Archives below schema 475 hold neither flag and those of 475 only the first, so both are
    // cleared before the conditional reads.
    m_bHiddenTuplet = 0;
    m_bNoAttack = 0;
    BYTE b = 0;
    if (nSchema >= 475) {
        ar >> b;
        m_bHiddenTuplet = b;
    }
    if (nSchema >= 476) {
        ar >> b;
        m_bNoAttack = b;
    }
}

// The end of a zone can depend on the measure's length, so a zone needs its measure as parent
// before its span is asked for.
CTrackMeasure* CTrackMeasureZone::GetTrackMeasure() {
    QV_ASSERT(m_pParent != nullptr && m_pParent->IsKindOf(RUNTIME_CLASS(CTrackMeasure)));
    return static_cast<CTrackMeasure*>(m_pParent);
}

// Scales the start by divisor and multiplier, then works out whether the new span is a triplet. A
// zone without a tuplet counts as 2 parts: divisor 3 with multiplier 2 gives 2 * 3 / 2 = 3, a
// triplet. The reverse, a triplet with divisor 2 and multiplier 3, gives 2 and the count becomes
// 0, as it does for every result other than 3.
void CTrackMeasureZone::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    m_start.Scale(nDivisor, nMultiplier);
    const i64 nCount = (m_nTupletCount == 0 ? 2 : m_nTupletCount) * static_cast<i64>(nDivisor);
    const bool bTriplet =
        nMultiplier != 0 && nCount % nMultiplier == 0 && nCount / nMultiplier == 3;
    m_nTupletCount = bTriplet ? 3 : 0;
}

CUndoSnapshot* CTrackMeasureZone::CreateUndoSnapshot() {
    return new CTrackMeasureZoneUndoSnapshot;
}

// Copies the same fields in both directions, so a new field has to be added to both branches and
// to the snapshot. The list links are among them, which lets an undo restore the zone's place
// between its neighbours as well as its values.
void CTrackMeasureZone::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackPosition::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CTrackMeasureZoneUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pNext = m_pNext;
        p->m_pPrev = m_pPrev;
        p->m_start = m_start;
        p->m_nKind = m_nKind;
        p->m_nTupletCount = m_nTupletCount;
        p->m_bHiddenTuplet = m_bHiddenTuplet;
        p->m_bNoAttack = m_bNoAttack;
    } else {
        m_pNext = p->m_pNext;
        m_pPrev = p->m_pPrev;
        m_start = p->m_start;
        m_nKind = p->m_nKind;
        m_nTupletCount = p->m_nTupletCount;
        m_bHiddenTuplet = p->m_bHiddenTuplet;
        m_bNoAttack = p->m_bNoAttack;
    }
}

// ---- Queries

TIMEVALUE CTrackMeasureZone::GetEndTime() const {
    // A kind 0 zone ends at the next zone whatever its kind, while a zone of kind 1 or 2 passes
    // over zones of the other voice. With kind 1 at 0, kind 2 at 0 and kind 1 at 480, the first
    // zone ends at 480 and the kind 2 zone runs to the end of the measure. This relies on the list
    // being in order of start.
    for (const CTrackMeasureZone* p = m_pNext; p != nullptr; p = p->m_pNext) {
        if (m_nKind == 0 || (m_nKind == 1 && p->m_nKind != 2) ||
            (m_nKind == 2 && p->m_nKind != 1)) {
            return p->m_start;
        }
    }
    // With no later zone to end it, the zone reaches the barline. The const_cast is needed because
    // GetTrackMeasure is not const.
    return const_cast<CTrackMeasureZone*>(this)->GetTrackMeasure()->GetLength();
}

TIMEVALUE CTrackMeasureZone::GetVoiceSpanEnd() const {
    // Looks for the change between one voice and two, not for the next zone of the voice. With
    // kind 1 at 0, kind 1 at 480 and kind 0 at 960 the first zone's span ends at 960, although
    // GetEndTime gives 480.
    for (const CTrackMeasureZone* p = m_pNext; p != nullptr; p = p->m_pNext) {
        if ((m_nKind == 0) != (p->m_nKind == 0)) {
            return p->m_start;
        }
    }
    return const_cast<CTrackMeasureZone*>(this)->GetTrackMeasure()->GetLength();
}

// A triplet over 960 ticks gives 320. The division drops a remainder, so the grid tests elsewhere
// multiply by the count instead of using this value.
int CTrackMeasureZone::GetTupletDivisionTicks() const {
    if (m_nTupletCount == 0) {
        return 0;
    }
    return (GetEndTime() - m_start).GetTicks() / m_nTupletCount;
}

CTrackMeasureSlice* CTrackMeasureZone::GetStartSlice() const {
    return const_cast<CTrackMeasureZone*>(this)->GetTrackMeasure()->FindOrCreateSlice(
        m_start, nullptr, false, false);
}

// In a two-voice stretch the zones of kinds 1 and 2 are mixed in one list, so the next of the same
// kind may lie behind one of the other voice. With bStopAtOtherKind only the direct neighbour can
// be the answer.
CTrackMeasureZone* CTrackMeasureZone::GetNextZoneOfKind(bool bStopAtOtherKind) const {
    for (CTrackMeasureZone* p = m_pNext; p != nullptr; p = p->m_pNext) {
        if (p->m_nKind == m_nKind) {
            return p;
        }
        if (bStopAtOtherKind) {
            return nullptr;
        }
    }
    return nullptr;
}

CTrackMeasureZone* CTrackMeasureZone::GetPreviousZoneOfKind(bool bStopAtOtherKind) const {
    for (CTrackMeasureZone* p = m_pPrev; p != nullptr; p = p->m_pPrev) {
        if (p->m_nKind == m_nKind) {
            return p;
        }
        if (bStopAtOtherKind) {
            return nullptr;
        }
    }
    return nullptr;
}

// Passes over zones of the other voice only. A kind 0 zone is accepted as well, so from a zone of
// kind 1 or 2 the result may already lie in the single-voice stretch that follows.
CTrackMeasureZone* CTrackMeasureZone::GetNextZoneInSameVoiceSpan() const {
    for (CTrackMeasureZone* p = m_pNext; p != nullptr; p = p->m_pNext) {
        if (m_nKind == 0 || p->m_nKind == m_nKind || p->m_nKind == 0) {
            return p;
        }
    }
    return nullptr;
}

// The same rule as GetNextZoneInSameVoiceSpan, walked backwards.
CTrackMeasureZone* CTrackMeasureZone::GetPreviousZoneInSameVoiceSpan() const {
    for (CTrackMeasureZone* p = m_pPrev; p != nullptr; p = p->m_pPrev) {
        if (m_nKind == 0 || p->m_nKind == m_nKind || p->m_nKind == 0) {
            return p;
        }
    }
    return nullptr;
}

// Walks the slices in time order and remembers the latest release so far. A note that starts
// before that release means two lines sound at once, and the answer is false. Without a grace-note
// group in the zone the answer is also false, even if nothing overlaps.
bool CTrackMeasureZone::HasOnlyGraceNotePolyphony() {
    if (m_pParent == nullptr) {
        return false;
    }
    CTrackMeasure* pMeasure = GetTrackMeasure();
    const int nIndex = pMeasure->GetMeasureIndex();
    const TIMEVALUE end = GetEndTime();
    const CLocation endLocation(nIndex, end);
    CLocation latest(nIndex, g_tvZero);
    bool bFound = false;
    // Begins with the slice at or before the zone's start, so that a note sounding into the zone
    // counts as well.
    CTrackMeasureSlice* s = pMeasure->FindSliceAtOrBefore(m_start);
    if (s == nullptr) {
        s = pMeasure->GetEarliestSlice();
    }
    for (; s != nullptr && s->m_time < end; s = s->m_pLater) {
        CLocation at;
        s->GetLocation(at);
        if (CEngraveOrnament* pGroup =
                pMeasure->FindOrnamentAt(s->m_time, false, RUNTIME_CLASS(CEngraveGraceNoteGroup))) {
            bFound = true;
            // A slice where a grace-note group is found is left out of the overlap test, unless
            // the group ends at that very slice.
            if (at != pGroup->m_end) {
                continue;
            }
        }
        const CEngraveNote* pFirst = s->m_pFirstNote;
        if (pFirst == nullptr) {
            continue;
        }
        const bool bFirstStarts = pFirst->GetPreviousPiece() == nullptr;
        // A piece that continues an earlier one is not a new start and cannot fail here. A note
        // released at 960 followed by a new note at 480 does fail.
        if (bFirstStarts && at < latest) {
            return false;
        }
        // Releases are cut off at the zone's end, so notes that differ only in how far they run
        // beyond the zone count as ending together.
        const CLocation firstRelease = std::min(pFirst->m_release, endLocation);
        if (firstRelease > latest) {
            latest = firstRelease;
        }
        for (const CEngraveNote* n = pFirst->m_pNextNote; n != nullptr; n = n->m_pNextNote) {
            const CLocation release = std::min(n->m_release, endLocation);
            // Notes of one slice may end at different times if they all start here or all
            // continue. A mixture of starting and continuing notes must end together.
            if (release != firstRelease && (n->GetPreviousPiece() == nullptr) != bFirstStarts) {
                return false;
            }
        }
    }
    return bFound;
}

// ---- Setters

void CTrackMeasureZone::SetStart(CUndoManager* pUndo, const TIMEVALUE& start) {
    // The zone keeps its place in the list, so the new start must not pass the start of a
    // neighbour. The end of the zone before it may move along with it.
    SaveUndoState(pUndo);
    m_start = start;
}

// The notes keep their voice; a caller that changes the kind has to see to them, as
// SetSingleVoiceRegion does when asked to reset the voices.
void CTrackMeasureZone::SetKind(CUndoManager* pUndo, int nKind) {
    SaveUndoState(pUndo);
    m_nKind = nKind;
}

// Notes are not moved to suit the new count: RemoveTuplet moves them beforehand, and SetZoneTuplet
// can run RetimeNotes afterwards.
void CTrackMeasureZone::SetTupletCount(CUndoManager* pUndo, int nCount) {
    SaveUndoState(pUndo);
    m_nTupletCount = nCount;
}

// ---- Changes

void CTrackMeasureZone::SplitIntoTwoVoices(CUndoManager* pUndo, bool bMerge) {
    // This zone becomes the upper voice's, and a twin with the same start and count becomes the
    // lower voice's, so both voices begin on the same grid. No note is given a voice here.
    CTrackMeasure* pMeasure = GetTrackMeasure();
    SetKind(pUndo, 1);
    new CTrackMeasureZone(pUndo, pMeasure, m_start, 2, m_nTupletCount);
    if (bMerge) {
        pMeasure->MergeRedundantZones(pUndo);
    }
    pMeasure->SetNeedsEngraving(true, true);
}

// Puts a second zone with the same count at the middle, which by itself shortens this one: a
// triplet over 960 becomes two triplets over 480 each.
void CTrackMeasureZone::SplitTupletInHalf(CUndoManager* pUndo) {
    if (m_nTupletCount == 0) {
        return;
    }
    CTrackMeasure* pMeasure = GetTrackMeasure();
    // The length is taken before the new zone exists, since GetEndTime would return the middle
    // afterwards.
    TIMEVALUE middle = GetEndTime() - m_start;
    middle /= 2;
    middle += m_start;
    new CTrackMeasureZone(pUndo, pMeasure, middle, m_nKind, m_nTupletCount);
    pMeasure->SetNeedsEngraving(true, true);
}

bool CTrackMeasureZone::DivideTuplet(CUndoManager* pUndo) {
    if (m_nTupletCount == 0) {
        return false;
    }
    const TIMEVALUE length = GetEndTime() - m_start;
    // An odd number of ticks has no middle on a whole tick, and a span below 2 cannot be halved.
    if (length.GetTicks() % 2 != 0 || length.GetTicks() < 2) {
        return false;
    }
    SplitTupletInHalf(pUndo);
    return true;
}

// Tries the following zone first, then the preceding one unless bNextOnly is set. Null means there
// is nothing to join, which includes a zone without a tuplet.
CTrackMeasureZone* CTrackMeasureZone::FindJoinableZone(bool bNextOnly) const {
    if (m_nTupletCount == 0) {
        return nullptr;
    }
    const CTrackMeasure* pMeasure = const_cast<CTrackMeasureZone*>(this)->GetTrackMeasure();
    if (pMeasure == nullptr) {
        return nullptr;
    }
    METER meter;
    pMeasure->GetMeter(meter);
    // These are the conditions on which CombineTuplets throws: same count and kind, touching ends,
    // equal lengths, and a start that suits the combined length in the meter. Keep the two in
    // step, so that a zone found here can be joined without an exception.
    auto joins = [&meter](const CTrackMeasureZone* a, const CTrackMeasureZone* b) {
        if (a == nullptr || b == nullptr || b->m_nTupletCount != a->m_nTupletCount ||
            b->m_nKind != a->m_nKind || a->GetEndTime() != b->m_start) {
            return false;
        }
        const TIMEVALUE end = b->GetEndTime();
        return (a->GetEndTime() - a->m_start) == (end - b->m_start) &&
               a->m_start.IsMetricallyAligned((end - a->m_start).GetTicks(), 0, 0, meter);
    };
    CTrackMeasureZone* pNext = GetNextZoneOfKind(false);
    if (joins(this, pNext)) {
        return pNext;
    }
    CTrackMeasureZone* pPrevious = bNextOnly ? nullptr : GetPreviousZoneOfKind(false);
    return joins(pPrevious, this) ? pPrevious : nullptr;
}

// CombineTuplets expects the earlier zone first and deletes the later one. When the neighbour lies
// earlier, the deleted zone is this one, so a caller must not count on it afterwards.
void CTrackMeasureZone::JoinTuplets(CUndoManager* pUndo, CTrackMeasureZone* pNeighbour) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    if (pNeighbour->m_start < m_start) {
        pMeasure->CombineTuplets(pUndo, pNeighbour, this);
    } else {
        pMeasure->CombineTuplets(pUndo, this, pNeighbour);
    }
}

// Collects the slices with notes of the voice, gives them points on a plain grid, moves their
// notes there, clears the count and then mends note ends and rests. It returns false with the
// count untouched if no slice holds such notes or the length or count is not positive. The times
// are copied first, because later steps change what they are derived from.
bool CTrackMeasureZone::RemoveTuplet(CUndoManager* pUndo, bool bUseEngravedTimes) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    const TIMEVALUE start = m_start;
    const TIMEVALUE end = GetEndTime();
    const int nVoice = m_nKind;
    const int nStartTicks = start.GetTicks();
    const int nLength = end.GetTicks() - nStartTicks;

    struct Record {
        CTrackMeasureSlice* pSlice;
        int nOffset;   // from the zone's start, in ticks
        int nTarget;   // the grid point, from the zone's start
        int nDistance; // from the offset to the grid point
        bool bAssigned;
    };
    std::vector<Record> records;
    CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(start);
    while (s != nullptr && s->m_time < end) {
        // Read before the slice can be deleted.
        CTrackMeasureSlice* pLater = s->m_pLater;
        if (s->HasNotesInVoice(nVoice, false)) {
            TIMEVALUE time = s->m_time;
            // A performed time can lie before the zone's start or beyond its end, so offsets may
            // be negative or too large. The floor division and the clamp below deal with that.
            if (!bUseEngravedTimes) {
                s->GetMeanPerformedTime(time);
            }
            records.push_back({s, time.GetTicks() - nStartTicks, 0, 0, false});
        } else if (s->m_time.IsWhole128ths()) {
            s->Delete(pUndo, true);
        }
        s = pLater;
    }
    if (records.empty() || nLength <= 0 || m_nTupletCount <= 0) {
        return false;
    }

    // Snap to a plain grid: first unit the length over the largest power of two not above
    // the count, halved once; exactly half a unit rounds down.
    const int nFirstUnit = nLength / LargestPowerOfTwoNotAbove(m_nTupletCount);
    // Each grid point takes one slice at most. The set lives through both passes, because the
    // points of the coarse grid are also met in the fine one.
    std::set<int> taken;
    // For a triplet over 960 the units are 480 and then 240. Offsets 0, 320 and 640 aim at 0, 480
    // and 480 in the first pass; 0 and 320 get their points, and 640 finds 480 taken. In the
    // second pass 640 aims at 720, so the notes end up at 0, 480 and 720.
    for (int nUnit = nFirstUnit; nUnit > 0 && nUnit * 2 >= nFirstUnit; nUnit /= 2) {
        for (Record& r : records) {
            if (r.bAssigned) {
                continue;
            }
            const i64 q = FloorDiv(r.nOffset, nUnit);
            const i64 rest = r.nOffset - q * nUnit;
            i64 nTarget = q * nUnit + (rest * 2 > nUnit ? nUnit : 0);
            // The last usable point lies one unit before the zone's end, since a note at the end
            // itself would belong to the next zone.
            nTarget = std::clamp<i64>(nTarget, 0, nLength - nUnit);
            r.nTarget = static_cast<int>(nTarget);
            // Measured after the clamp, so a slice far outside the zone shows its true distance
            // and comes late in the order.
            r.nDistance =
                static_cast<int>(nTarget > r.nOffset ? nTarget - r.nOffset : r.nOffset - nTarget);
        }
        // Sorting pointers leaves the records in time order. The nearest slice chooses first, and
        // the stable sort settles equal distances in favour of the earlier slice.
        std::vector<Record*> order;
        for (Record& r : records) {
            order.push_back(&r);
        }
        std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
            if (a->bAssigned != b->bAssigned) {
                return !a->bAssigned;
            }
            return a->nDistance < b->nDistance;
        });
        for (Record* r : order) {
            // A slice that is too far off or finds its point taken waits for the finer grid. If it
            // has no point after the last pass, its notes stay at their old time.
            if (!r->bAssigned && r->nDistance <= nUnit && taken.count(r->nTarget) == 0) {
                r->bAssigned = true;
                taken.insert(r->nTarget);
            }
        }
    }

    // The notes leave their slices first, so that a slice taking notes cannot pass them on.
    std::vector<std::pair<CEngraveNote*, int>> moves;
    for (const Record& r : records) {
        // Unplaced slices and those already on their point need no move.
        if (!r.bAssigned || r.pSlice->m_time == TIMEVALUE(nStartTicks + r.nTarget)) {
            continue;
        }
        // The link to the next note is read first, because LeaveSlice takes the note out of this
        // list.
        CEngraveNote* pNext = nullptr;
        for (CEngraveNote* n = r.pSlice->m_pFirstNote; n != nullptr; n = pNext) {
            pNext = n->m_pNextNote;
            // Notes of another voice share the slice and must stay, since their zone keeps its own
            // grid.
            if (n->m_nVoice != nVoice) {
                continue;
            }
            n->LeaveSlice(pUndo);
            moves.emplace_back(n, nStartTicks + r.nTarget);
        }
    }
    // Between LeaveSlice and this loop the notes belong to no slice and are held by the moves list
    // alone, so nothing may return in between.
    for (const auto& [pNote, nTicks] : moves) {
        pMeasure->FindOrCreateSlice(TIMEVALUE(nTicks), pUndo, true, false)
            ->AddEngraving(pUndo, pNote);
    }
    // The count is cleared after the grid was derived from it and before the ends are fitted,
    // because FitNoteEndsToZone picks the tuplet grid or the beat grid by the count.
    SetTupletCount(pUndo, 0);
    // A note ending in this span may have begun in an earlier zone, so the zones of the voice in
    // the whole measure are visited; start and end limit the work to ends within the changed span.
    for (CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr; z = z->m_pNext) {
        if (z->m_nKind == nVoice) {
            z->FitNoteEndsToZone(pUndo, start, end);
        }
    }
    pMeasure->CloseShortRests(pUndo, start, end, nVoice, true, true, 1920);
    pMeasure->SetNeedsEngraving(true, true);
    return true;
}

bool CTrackMeasureZone::RemoveTupletAndMerge(CUndoManager* pUndo, bool bUseEngravedTimes) {
    if (m_nTupletCount == 0) {
        return false;
    }
    // The measure is fetched first because the merge may delete this zone, which therefore must
    // not be touched afterwards.
    CTrackMeasure* pMeasure = GetTrackMeasure();
    if (!RemoveTuplet(pUndo, bUseEngravedTimes)) {
        return false;
    }
    pMeasure->MergeRedundantZones(pUndo);
    return true;
}

// Moves note ends that lie between from and to, both included, and are off this zone's grid to the
// next grid point. An end is moved later rather than rounded to the nearest point, unless the next
// note of the same pitch cuts it short.
void CTrackMeasureZone::FitNoteEndsToZone(CUndoManager* pUndo, const TIMEVALUE& from,
                                          const TIMEVALUE& to) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    const int nIndex = pMeasure->GetMeasureIndex();
    const TIMEVALUE end = GetEndTime();
    const int nStart = m_start.GetTicks();
    const int nLength = end.GetTicks() - nStart;
    const int nMeasureLength = pMeasure->GetMeasureLengthTicks();
    METER meter;
    pMeasure->GetMeter(meter);
    const int nBeat = meter.GetBeatTicks();
    for (CEngraveNote* n : CollectZoneNotes(pMeasure, m_start, end, m_nKind)) {
        const CLocation& release = n->m_release;
        // A note with a following piece has its real end there, and a release in another measure
        // is not this zone's concern.
        if (n->GetNextPiece() != nullptr || release.m_nMeasure != nIndex ||
            release.m_offset < from || release.m_offset > to) {
            continue;
        }
        const int nEnd = release.m_offset.GetTicks();
        i64 nNew = 0;
        if (m_nTupletCount != 0) {
            // The alignment test is false for an empty span, so the length check after it is what
            // prevents a division by zero below.
            if (IsAlignedToTuplet(release.m_offset, kTupletCheckSubdivision) || nLength <= 0) {
                continue;
            }
            // The next point of half a division: start + k * length / (2 * count).
            const i64 nParts = 2 * static_cast<i64>(m_nTupletCount);
            // For a triplet at 0 over 960 there are 6 parts; an end at 350 gives 350 * 6 / 960,
            // rounded up to 3, and so the new end 480.
            const i64 k = CeilDiv(static_cast<i64>(nEnd - nStart) * nParts, nLength);
            nNew = nStart + k * nLength / nParts;
        } else {
            if (release.m_offset.IsWhole128ths() || nBeat <= 0) {
                continue;
            }
            // The next point of a division of the beat into eight.
            const i64 k = CeilDiv(static_cast<i64>(nEnd) * 8, nBeat);
            // Counted from the measure's start, not the zone's. With a beat of 480, an end at 130
            // gives k = 3 and the new end 180.
            nNew = k * nBeat / 8;
        }
        // A note must not run into the next one of the same pitch in its voice. The search covers
        // the rest of the measure, because that note may lie in a later zone.
        const int nCap =
            NextSamePitchTicks(n->GetTrackMeasureSlice(), n->GetPitch(), m_nKind, nMeasureLength);
        nNew = std::min<i64>(nNew, nCap);
        // An end at or past the barline is written as the start of the next measure, the form that
        // ToEndOfPreviousMeasure turns back for the checks.
        const CLocation newRelease = nNew >= nMeasureLength
                                         ? CLocation(nIndex + 1, g_tvZero)
                                         : CLocation(nIndex, TIMEVALUE(static_cast<int>(nNew)));
        n->SetAsDurevadTimes(pUndo, newRelease, false);
    }
}

// Refits note ends after the count has changed. In a tuplet zone an end off the grid goes to the
// nearest half division, earlier or later. In a plain zone an end off the 128ths runs on to the
// next note of the same pitch or to the barline. nSubdivision decides only which ends pass as
// aligned, not the grid they are moved to.
void CTrackMeasureZone::RetimeNotes(CUndoManager* pUndo, int nSubdivision) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    const int nIndex = pMeasure->GetMeasureIndex();
    const TIMEVALUE end = GetEndTime();
    const CLocation endLocation(nIndex, end);
    const int nStart = m_start.GetTicks();
    const int nLength = end.GetTicks() - nStart;
    const int nMeasureLength = pMeasure->GetMeasureLengthTicks();
    for (CEngraveNote* n : CollectZoneNotes(pMeasure, m_start, end, m_nKind)) {
        const CLocation& release = n->m_release;
        // Ends at or beyond the zone's end are left alone, as they lie outside this grid.
        if (n->GetNextPiece() != nullptr || !(release < endLocation)) {
            continue;
        }
        const CTrackMeasureSlice* pSlice = n->GetTrackMeasureSlice();
        const int nCap = NextSamePitchTicks(pSlice, n->GetPitch(), m_nKind, nMeasureLength);
        i64 nNew = 0;
        if (m_nTupletCount != 0) {
            if (IsAlignedToTuplet(release.m_offset, nSubdivision) || nLength <= 0) {
                continue;
            }
            // The nearest point of half a division; one division more when that would not
            // lie after the note's start.
            const i64 nParts = 2 * static_cast<i64>(m_nTupletCount);
            const i64 nScaled = static_cast<i64>(release.m_offset.GetTicks() - nStart) * nParts;
            // Rounds to the nearest point, halves upward. For a triplet at 0 over 960, an end at
            // 350 gives 5160 / 1920, so k = 2 and the end becomes 320. If the note itself starts
            // at 320, the step below adds a division of 320 and the end becomes 640.
            const i64 k = FloorDiv(nScaled * 2 + nLength, 2 * static_cast<i64>(nLength));
            nNew = nStart + k * nLength / nParts;
            if (nNew <= pSlice->m_time.GetTicks()) {
                nNew += nLength / m_nTupletCount;
            }
            nNew = std::min<i64>(nNew, nCap);
        } else {
            if (release.m_offset.IsWhole128ths()) {
                continue;
            }
            // A plain zone has no division to round to here, so the note is held as far as its
            // pitch is free in the measure.
            nNew = nCap;
        }
        const CLocation newRelease = nNew >= nMeasureLength
                                         ? CLocation(nIndex + 1, g_tvZero)
                                         : CLocation(nIndex, TIMEVALUE(static_cast<int>(nNew)));
        n->SetAsDurevadTimes(pUndo, newRelease, false);
    }
}

// ---- Checks

bool CTrackMeasureZone::IsAlignedToTuplet(const TIMEVALUE& time, int nSubdivision) const {
    // Any count of two or more has a grid (length / count): a zone of another count can be
    // loaded and edited like a triplet or a quintuplet.
    QV_ASSERT(m_nTupletCount >= 2);
    if (!time.IsOrdinary()) {
        return false;
    }
    TIMEVALUE offset = time;
    offset -= m_start;
    // The test below reads the numerator as ticks, which holds only over this denominator.
    if (offset.m_nDenominator != TIMEVALUE::kWhole) {
        return false;
    }
    const i64 nLength = (GetEndTime() - m_start).GetTicks();
    if (nLength <= 0) {
        return false;
    }
    // Multiplying instead of dividing keeps the test exact when the length is no multiple of the
    // count. With length 960 and count 3, offset 480 fails for subdivision 1 (1440 % 960 = 480)
    // and passes for subdivision 2 (2880 % 960 = 0). The 64-bit product keeps large values from
    // overflowing.
    return (static_cast<i64>(offset.m_nNumerator) * m_nTupletCount * nSubdivision) % nLength == 0;
}

// Tests the note's start first, then its end, and last whether a note running past the zone has a
// piece there; the first failure sets the last error. In a tuplet zone the tuplet grid applies,
// otherwise whole 128ths. A null zone stands for a plain stretch and is allowed only for voice 0.
bool CTrackMeasureZone::CheckNote(CEngraveNote* pNote, CTrackMeasureZone* pZone,
                                  const TIMEVALUE& start, const CLocation& end, bool bCheckEnds,
                                  bool bCheckCross) {
    if (pZone != nullptr) {
        QV_ASSERT(pZone->m_nKind == pNote->m_nVoice);
    } else {
        QV_ASSERT(pNote->m_nVoice == 0);
    }
    CTrackMeasureSlice* pSlice = pNote->GetTrackMeasureSlice();
    CConductor* pConductor = pSlice != nullptr ? pSlice->GetConductor() : nullptr;
    if (pZone != nullptr && pZone->m_nTupletCount != 0) {
        if (!pZone->IsAlignedToTuplet(start, kTupletCheckSubdivision)) {
            SetLastError(kNoteOffTupletDivision.nCode, kNoteOffTupletDivision.pszText);
            return false;
        }
        if (!pNote->m_release.m_offset.IsDefined()) {
            // A note whose end is not yet known (during transcription) has no end to check.
            return true;
        }
        // Without this a note released at the barline, stored as offset 0 of the next measure,
        // would compare as running past a zone that ends at the same barline, and its end would be
        // measured on the wrong grid.
        const CLocation release = ToEndOfPreviousMeasure(pNote->m_release, pConductor);
        if (!(release > end)) {
            if (bCheckEnds &&
                !pZone->IsAlignedToTuplet(release.m_offset, kTupletCheckSubdivision)) {
                SetLastError(kNoteEndOffTupletDivision.nCode, kNoteEndOffTupletDivision.pszText);
                return false;
            }
            return true;
        }
        if (bCheckCross) {
            // A zone that ends at the barline hands the note on at the next measure's start.
            CEngraveNote* pPiece = pNote->FindEngravingAt(end);
            if (pPiece == nullptr && pZone->m_pParent != nullptr &&
                end.m_offset == pZone->GetTrackMeasure()->GetLength()) {
                pPiece = pNote->FindEngravingAt(CLocation(end.m_nMeasure + 1, g_tvZero));
            }
            // A note that runs on past the zone's end without a piece there (the zone was
            // just split inside it) does not fit the zone: a failure like the others, which
            // the caller answers (a split zone then loses its tuplet).
            if (pPiece == nullptr) {
                SetLastError(kTupletBeyondEnd.nCode, kTupletBeyondEnd.pszText);
                return false;
            }
        }
        return true;
    }
    if (!start.IsWhole128ths()) {
        SetLastError(kTupletNoteWithoutTuplet.nCode, kTupletNoteWithoutTuplet.pszText);
        return false;
    }
    const CLocation& release = pNote->m_release;
    // Without a tuplet the end is tested only when it falls before the zone's end and no further
    // piece follows.
    if (bCheckEnds && release < end && pNote->GetNextPiece() == nullptr &&
        !release.m_offset.IsWhole128ths()) {
        std::string location;
        if (pConductor != nullptr) {
            pConductor->FormatLocation(location, release, "%i / %i / %i");
        }
        CTrack* pTrack = pSlice != nullptr ? pSlice->GetTrack() : nullptr;
        const std::string name = pTrack != nullptr ? pTrack->GetName() : std::string();
        // The first call only measures the text. The second may write size + 1 characters, because
        // the terminating zero goes where the string keeps its own. A negative result leaves an
        // empty text.
        const int nSize =
            std::snprintf(nullptr, 0, kTupletMisalignedAt.pszText, location.c_str(), name.c_str());
        std::string text(static_cast<size_t>(nSize > 0 ? nSize : 0), '\0');
        std::snprintf(text.data(), text.size() + 1, kTupletMisalignedAt.pszText, location.c_str(),
                      name.c_str());
        SetLastError(kTupletMisalignedAt.nCode, text.c_str());
        return false;
    }
    return true;
}

bool CTrackMeasureZone::CheckAlignment(bool bCheckEnds, bool bCheckCross) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    const TIMEVALUE end = GetEndTime();
    // The end comes from other zones or the barline, so a tuplet zone can turn out empty or
    // reversed. That is refused before a grid is derived from its length.
    if (m_nTupletCount != 0 && (end <= m_start || end > pMeasure->GetLength())) {
        SetLastError(kTupletBeyondEnd.nCode, kTupletBeyondEnd.pszText);
        return false;
    }
    const CLocation endLocation(pMeasure->GetMeasureIndex(), end);
    // Stops at the first note that does not fit, so the last error describes that note.
    for (CEngraveNote* n : CollectZoneNotes(pMeasure, m_start, end, m_nKind)) {
        if (!CheckNote(n, this, n->GetTrackMeasureSlice()->m_time, endLocation, bCheckEnds,
                       bCheckCross)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// The zone operations of a track measure

CTrackMeasureZone* CTrackMeasure::FindZone(int nKind, const TIMEVALUE& time) const {
    // Kind 3 matches a zone of any kind. A zone includes its start but not its end, so a time on a
    // boundary belongs to the later zone.
    for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
        if ((nKind == 3 || p->m_nKind == nKind) && p->m_start <= time && time < p->GetEndTime()) {
            return p;
        }
    }
    // No zone contains the barline itself, so the last zone in the list answers for it, whatever
    // its kind. Callers that need a certain kind test for the barline first, as SetZoneTuplet
    // does.
    if (time == GetLength()) {
        CTrackMeasureZone* pLast = m_pFirstZone;
        while (pLast != nullptr && pLast->m_pNext != nullptr) {
            pLast = pLast->m_pNext;
        }
        return pLast;
    }
    return nullptr;
}

void CTrackMeasure::GetZonesAt(const TIMEVALUE& time, CTrackMeasureZone*& pKind0,
                               CTrackMeasureZone*& pKind1, CTrackMeasureZone*& pKind2) const {
    // The three results are always written, null where no zone of that kind covers the time. At
    // the barline all three are null, unlike the result of FindZone.
    CTrackMeasureZone* found[3] = {nullptr, nullptr, nullptr};
    for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
        if (p->m_nKind >= 0 && p->m_nKind <= 2 && found[p->m_nKind] == nullptr &&
            p->m_start <= time && time < p->GetEndTime()) {
            found[p->m_nKind] = p;
        }
    }
    pKind0 = found[0];
    pKind1 = found[1];
    pKind2 = found[2];
}

bool CTrackMeasure::IsTwoVoiceRegionAt(const TIMEVALUE& time) const {
    // The last zone to start at or before the time decides; the walk can stop early because the
    // list is in order of start.
    const CTrackMeasureZone* pLast = nullptr;
    for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr && p->m_start <= time; p = p->m_pNext) {
        pLast = p;
    }
    return pLast != nullptr && (pLast->m_nKind == 1 || pLast->m_nKind == 2);
}

// Returns null unless both an upper and a lower zone cover the time. The pitch is compared with
// the split pitch of a nearby slice: bForward chooses which side is tried first, and the other
// side is the fallback.
CTrackMeasureZone* CTrackMeasure::GetZoneForVoice(int nPitch, const TIMEVALUE& time,
                                                  bool bForward) const {
    CTrackMeasureZone* pKind0 = nullptr;
    CTrackMeasureZone* pUpper = nullptr;
    CTrackMeasureZone* pLower = nullptr;
    GetZonesAt(time, pKind0, pUpper, pLower);
    if (pUpper == nullptr || pLower == nullptr) {
        return nullptr;
    }
    const TIMEVALUE upperEnd = pUpper->GetEndTime();
    auto inUpper = [&](const CTrackMeasureSlice* s) {
        return s != nullptr && pUpper->m_start <= s->m_time && s->m_time < upperEnd;
    };
    const CTrackMeasureSlice* pAfter = FindSliceAtOrAfter(time);
    const CTrackMeasureSlice* pBefore = FindSliceAtOrBefore(time);
    const CTrackMeasureSlice* pFirst = bForward ? pAfter : pBefore;
    const CTrackMeasureSlice* pSecond = bForward ? pBefore : pAfter;
    const CTrackMeasureSlice* pSlice =
        inUpper(pFirst) ? pFirst : (inUpper(pSecond) ? pSecond : nullptr);
    // With no slice inside the upper zone there is no pitch to compare with, and the upper voice
    // is taken.
    if (pSlice == nullptr) {
        return pUpper;
    }
    // A pitch equal to the split goes to the lower voice: with a split at 60, note 60 is lower and
    // 61 upper.
    return nPitch <= pSlice->GetVoiceSplitPitch(false, false) ? pLower : pUpper;
}

bool CTrackMeasure::AreZonesUniform(bool bKindZeroFlag, const TIMEVALUE& from, const TIMEVALUE& to,
                                    int nCount) const {
    for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
        // Zones that merely touch the range at one of its ends do not count. If no zone overlaps
        // it, the answer is true.
        if (!(p->m_start < to && p->GetEndTime() > from)) {
            continue;
        }
        // With the flag false the zones must be of kind 0; with it true they must not be.
        if (p->m_nTupletCount != nCount || (p->m_nKind == 0) != !bKindZeroFlag) {
            return false;
        }
    }
    return true;
}

// The new zone takes over kind and count from the time on, and the old one ends there by itself.
// The time must lie within the zone.
void CTrackMeasure::SplitZoneAt(CTrackMeasureZone* pZone, CUndoManager* pUndo,
                                const TIMEVALUE& time) {
    if (pZone->m_start == time) {
        return;
    }
    auto* pNew = new CTrackMeasureZone(pUndo, this, time, pZone->m_nKind, pZone->m_nTupletCount);
    if (pZone->m_nTupletCount == 0) {
        return;
    }
    // Both parts keep the count over a shorter span, so their grids change: a triplet over 960
    // split at 480 goes from divisions of 320 to 160. A part whose notes no longer fit loses its
    // tuplet.
    for (CTrackMeasureZone* p : {pNew, pZone}) {
        if (!p->CheckAlignment(true, true)) {
            p->RemoveTuplet(pUndo, false);
            // RemoveTuplet can return without clearing the count, for instance when the part holds
            // no notes, so it is cleared here in either case.
            p->SetTupletCount(pUndo, 0);
        }
    }
}

// Makes one zone of the kind from start to end. Splitting at both boundaries first lets the
// stretches outside keep their own zones, and deleting the zones in between then extends the first
// one up to end.
CTrackMeasureZone* CTrackMeasure::SetZoneTuplet(CUndoManager* pUndo, int nKind, int nCount,
                                                const TIMEVALUE& start, const TIMEVALUE& end,
                                                bool bMakeBoundarySlices, bool bRunZonePass) {
    if (CTrackMeasureZone* p = FindZone(nKind, start)) {
        SplitZoneAt(p, pUndo, start);
    }
    // The barline needs no split, and FindZone would return the last zone there rather than null.
    if (end < GetLength()) {
        if (CTrackMeasureZone* p = FindZone(nKind, end)) {
            SplitZoneAt(p, pUndo, end);
        }
    }
    // Looked up again, because a split at start has made a new zone that begins there.
    CTrackMeasureZone* pZone = FindZone(nKind, start);
    QV_ASSERT(pZone != nullptr && pZone->m_start == start);
    pZone->SetTupletCount(pUndo, nCount);
    CTrackMeasureZone* p = pZone->m_pNext;
    while (p != nullptr && p->m_start < end) {
        CTrackMeasureZone* pNext = p->m_pNext;
        if (p->m_nKind == nKind) {
            // Zones of the other voice inside the span stay; they do not end this one.
            p->Delete(pUndo, true);
        }
        p = pNext;
    }
    // Runs over the zones of the whole measure, not just the new one.
    if (bRunZonePass) {
        for (CTrackMeasureZone* z = m_pFirstZone; z != nullptr; z = z->m_pNext) {
            z->RetimeNotes(pUndo, kTupletCheckSubdivision);
        }
    }
    if (bMakeBoundarySlices) {
        EnsureZoneBoundarySlices(pUndo, pZone);
    }
    SetNeedsEngraving(true, true);
    return pZone;
}

void CTrackMeasure::SetVoiceRegion(CUndoManager* pUndo, const TIMEVALUE& from, const TIMEVALUE& to,
                                   bool bStrictlyBelow, int nSplitPitch, bool bAssignNotes,
                                   bool bValidate, int, bool bMakeUpper, bool bMakeLower) {
    // The cursor marks how far the range has been handled. A zone of kind 0 that starts before it
    // keeps its front part, one wholly inside is deleted and replaced, and one reaching past the
    // end of the range has its start moved there.
    TIMEVALUE cursor = from;
    CTrackMeasureZone* z = m_pFirstZone;
    while (z != nullptr) {
        CTrackMeasureZone* pNext = z->m_pNext;
        // The next zone and the end are read first, since the deletions and new zones below change
        // both.
        const TIMEVALUE zoneEnd = z->GetEndTime();
        // Stretches that already have two voices are passed over and keep their zones.
        if (zoneEnd <= cursor || z->m_nKind != 0) {
            z = pNext;
            continue;
        }
        if (z->m_start >= to) {
            break;
        }
        const int nCount = z->m_nTupletCount;
        bool bEnd = false;
        if (z->m_start < cursor) {
            if (zoneEnd > to) {
                // The zone went on beyond the range, so a new kind 0 zone carries on from there;
                // otherwise the two voices would run on.
                new CTrackMeasureZone(pUndo, this, to, 0, 0);
                bEnd = true;
            }
        } else if (zoneEnd <= to) {
            const TIMEVALUE zoneStart = z->m_start;
            z->Delete(pUndo, true);
            if (zoneStart > cursor && !bMakeUpper) {
                new CTrackMeasureZone(pUndo, this, cursor, 2, 0);
            }
            cursor = zoneStart;
        } else {
            z->SetStart(pUndo, to);
            bEnd = true;
        }
        if (bMakeUpper) {
            new CTrackMeasureZone(pUndo, this, cursor, 1, nCount);
        }
        if (bMakeLower) {
            new CTrackMeasureZone(pUndo, this, cursor, 2, nCount);
        }
        cursor = zoneEnd;
        if (bEnd) {
            break;
        }
        z = pNext;
    }
    if (bAssignNotes) {
        for (CTrackMeasureSlice* s = FindSliceAtOrAfter(from); s != nullptr && s->m_time < to;
             s = s->m_pLater) {
            // Once a note falls to the lower voice, the later notes of its slice follow. With a
            // split at 60, the pitches 67, 60 and 55 get voices 1, 2 and 2; with bStrictlyBelow
            // the 60 stays in voice 1.
            int nVoice = 1;
            for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
                const int nPitch = n->GetPitch();
                if (bStrictlyBelow ? nPitch < nSplitPitch : nPitch <= nSplitPitch) {
                    nVoice = 2;
                }
                // A note already in voice 1 or 2 keeps it, yet its pitch still affects the notes
                // after it.
                if (n->m_nVoice != 1 && n->m_nVoice != 2) {
                    n->SetVoice(pUndo, nVoice);
                }
            }
        }
    }
    TrimTupletContinuations(pUndo);
    if (bValidate) {
        ValidateTuplets(pUndo, false);
    }
    // Merging comes last because it removes zones without a tuplet, and the steps before it are
    // the ones that deal with the counts.
    MergeRedundantZones(pUndo);
    SetNeedsEngraving(true, true);
}

void CTrackMeasure::SetSingleVoiceRegion(CUndoManager* pUndo, const TIMEVALUE& from,
                                         const TIMEVALUE& to, bool bResetVoices, int) {
    ValidateTuplets(pUndo, false);
    // Both voices are cut at the range's ends, so the loop below can convert whole zones and the
    // parts outside keep two voices.
    for (int nKind = 1; nKind <= 2; ++nKind) {
        if (CTrackMeasureZone* p = FindZone(nKind, from)) {
            if (p->m_start < from) {
                SplitZoneAt(p, pUndo, from);
            }
        }
        if (to < GetLength()) {
            if (CTrackMeasureZone* p = FindZone(nKind, to)) {
                if (p->m_start < to) {
                    SplitZoneAt(p, pUndo, to);
                }
            }
        }
    }
    CTrackMeasureZone* pConverted = nullptr;
    // The latest zone of the joined voice before the one looked at.
    const CTrackMeasureZone* pLastZero = nullptr;
    CTrackMeasureZone* z = m_pFirstZone;
    while (z != nullptr) {
        CTrackMeasureZone* pNext = z->m_pNext;
        bool bDeleted = false;
        if (z->m_start >= from && z->m_start < to) {
            if (z->m_nKind == 1) {
                z->SetKind(pUndo, 0);
                // Remembered so that a lower zone at the same start can hand its tuplet over.
                pConverted = z;
            } else if (z->m_nKind == 2) {
                if (z->m_nTupletCount == 0 && pLastZero != nullptr &&
                    pLastZero->m_nTupletCount != 0 && pLastZero->m_start < z->m_start) {
                    // A lower voice's tuplet handed on to the joined voice ends here:
                    // deleting this zone would stretch the tuplet over the notes after it.
                    z->SetKind(pUndo, 0);
                } else if (z->m_nTupletCount == 0) {
                    // The converted upper zone already covers this time, so a plain lower zone
                    // adds nothing.
                    z->Delete(pUndo, true);
                    bDeleted = true;
                } else if (pConverted != nullptr && pConverted->m_start == z->m_start &&
                           pConverted->m_nTupletCount == 0) {
                    // A plain upper zone and a lower triplet at the same start become one triplet
                    // zone of the joined voice.
                    pConverted->SetTupletCount(pUndo, z->m_nTupletCount);
                    z->Delete(pUndo, true);
                    bDeleted = true;
                } else {
                    // With no plain partner at the same start, the lower tuplet becomes a zone of
                    // the joined voice in its own right.
                    z->SetKind(pUndo, 0);
                }
            }
        }
        // Zones before the range count too, since a tuplet there could equally be stretched by a
        // deletion.
        if (!bDeleted && z->m_nKind == 0) {
            pLastZero = z;
        }
        z = pNext;
    }
    MergeRedundantZones(pUndo);
    EnsureZoneSlices(pUndo, true, from, to);
    if (bResetVoices) {
        for (CTrackMeasureSlice* s = FindSliceAtOrAfter(from); s != nullptr && s->m_time < to;
             s = s->m_pLater) {
            s->SetAllNotesVoice(pUndo, 0);
        }
    }
    SetNeedsEngraving(true, true);
}

// A plain zone right after a plain zone of its kind says nothing new and is deleted. A plain zone
// after a tuplet stays, because it marks where the tuplet ends.
void CTrackMeasure::MergeRedundantZones(CUndoManager* pUndo) {
    CTrackMeasureZone* last[3] = {nullptr, nullptr, nullptr};
    CTrackMeasureZone* z = m_pFirstZone;
    while (z != nullptr) {
        CTrackMeasureZone* pNext = z->m_pNext;
        const int k = z->m_nKind;
        // Other kinds would index outside the array.
        if (k < 0 || k > 2) {
            z = pNext;
            continue;
        }
        CTrackMeasureZone* pRemembered = last[k];
        if (z->m_nTupletCount == 0 && pRemembered != nullptr && pRemembered->m_nTupletCount == 0) {
            // The other voice's zone: kinds 0 and 1 each other's, kind 2 the last kind-0 one.
            const CTrackMeasureZone* pOther = k == 0 ? last[1] : last[0];
            // The stretch changed between one and two voices in between, so the zone is needed to
            // change it back. With plain zones of kind 1 at 0, kind 0 at 480 and kind 1 at 960,
            // the last one stays.
            if (pOther != nullptr && pOther->m_start >= pRemembered->m_start) {
                last[k] = z;
            } else {
                // The remembered zone is kept as the reference, since it now covers the deleted
                // one's span too.
                z->Delete(pUndo, true);
            }
        } else {
            last[k] = z;
        }
        z = pNext;
    }
}

void CTrackMeasure::CombineTuplets(CUndoManager* pUndo, CTrackMeasureZone* pZone,
                                   CTrackMeasureZone* pNext) {
    // Both ends are read before anything changes, and both errors are thrown before the deletion,
    // so a refused join leaves the measure as it was.
    const TIMEVALUE end = pZone->GetEndTime();
    const TIMEVALUE nextEnd = pNext->GetEndTime();
    if (pZone->m_nTupletCount == 0 || pNext->m_nTupletCount != pZone->m_nTupletCount ||
        pNext->m_nKind != pZone->m_nKind || end != pNext->m_start ||
        (end - pZone->m_start) != (nextEnd - pNext->m_start)) {
        ThrowNotationError(kCannotCombineTuplets.nCode, kCannotCombineTuplets.pszText);
    }
    METER meter;
    GetMeter(meter);
    if (!pZone->m_start.IsMetricallyAligned((nextEnd - pZone->m_start).GetTicks(), 0, 0, meter)) {
        ThrowNotationError(kCombinedTupletMisaligned.nCode, kCombinedTupletMisaligned.pszText);
    }
    // Deleting the later zone is the whole join: the first one then reaches to the later one's
    // end. Two triplets over 480 become one over 960, with divisions of 320 instead of 160.
    pNext->Delete(pUndo, true);
    SetNeedsEngraving(true, true);
}

// Stops at the first zone that fails, whose error stays the last one set.
bool CTrackMeasure::CheckAllZones(bool bCheckEnds, bool bCheckCross) {
    for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
        if (!p->CheckAlignment(bCheckEnds, bCheckCross)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------

int CTrack::GetTupletCountAt(const CLocation& location, int nKind) {
    // A missing measure or zone gives 0, the same answer as a zone without a tuplet. As in
    // FindZone, kind 3 asks for a zone of any kind.
    const CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false);
    const CTrackMeasureZone* pZone =
        pMeasure != nullptr ? pMeasure->FindZone(nKind, location.m_offset) : nullptr;
    return pZone != nullptr ? pZone->m_nTupletCount : 0;
}

} // namespace QV
