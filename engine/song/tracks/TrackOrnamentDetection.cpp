// The ornament passes of transcription: removing the ornament engravings of a range (the
// performed notes stay), and laying trills and tremolos over runs of short notes.
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace QV {

using namespace ornament;

namespace {

// The detection's thresholds.
constexpr int kLongestRunNote = 240;  // a note this long, or attacks this far apart, break
constexpr int kShortestRun = 8;       // notes up to the last grid-aligned end
constexpr int kTrillInterval = 2;     // a trill's second note at most this far away
constexpr int kMetricUnitPerNote = 4; // the metric unit at the start, in first-note lengths

// Half-open overlap test. An ornament that starts exactly at to is outside, and one that ends
// exactly at from counts only when its end is reported as included. With from 480 and to 960, a
// range of 240 to 480 is out unless bIncluded is set.
bool IsInRemovalRange(const CEngraveOrnament* p, const CLocation& from, const CLocation& to) {
    CLocation start;
    CLocation end;
    BOOL bIncluded = FALSE;
    p->GetRange(start, end, bIncluded);
    return to > start && (from < end || (bIncluded && from == end));
}

} // namespace

void CTrack::RemoveOrnamentsInRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                                    BOOL bValidateOnly, BOOL bConvert, BOOL bDeletePrincipal) {
    // Removing an ornament can take other ornaments of the measure with it (its
    // continuation pieces), so the measure is walked again after every removal.
    std::set<const CEngraveOrnament*> visited;
    // Ornaments are judged by the range they report, not by the measure they are chained in, so
    // the measure after to is walked too. An ornament found there may still begin before to.
    for (int m = std::max(from.m_nMeasure, 0); m <= to.m_nMeasure + 1; ++m) {
        bool bWalkAgain = true;
        while (bWalkAgain) {
            bWalkAgain = false;
            CTrackMeasure* pMeasure = GetMeasure(m, nullptr, false);
            if (pMeasure == nullptr) {
                break;
            }
            for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr && !bWalkAgain;
                 s = s->GetLater()) {
                for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
                     p = p->m_pNextOrnament) {
                    // insert gives false for an ornament handled in an earlier walk. Skipping
                    // those lets a new walk get past them, which is what brings the repeated walks
                    // to an end.
                    if (!visited.insert(p).second) {
                        continue;
                    }
                    // This runs for ornaments outside the range too, since the range is tested
                    // afterwards. A nonzero result is treated like a removal: the next pointer of
                    // p is not followed and the walk starts over.
                    if (p->Validate(pUndo, bConvert)) {
                        bWalkAgain = true;
                        break;
                    }
                    if (!IsInRemovalRange(p, from, to)) {
                        continue;
                    }
                    if (bValidateOnly) {
                        if (p->Validate(pUndo, bConvert)) {
                            bWalkAgain = true;
                            break;
                        }
                        continue;
                    }
                    p->Remove(pUndo, bConvert, TRUE, bDeletePrincipal);
                    bWalkAgain = true;
                    break;
                }
            }
        }
    }
}

void CTrack::RepairOrnamentsInRange(CUndoManager* pUndo, const CLocation& from,
                                    const CLocation& to) {
    std::vector<CEngraveOrnament*> ornaments = OrnamentsNear(this, from, to);
    // The list is cut down to the overlap rule of removal before the first repair, so no range is
    // measured on ornaments that a repair has already touched.
    std::erase_if(ornaments, [&](CEngraveOrnament* p) { return !IsInRemovalRange(p, from, to); });
    for (CEngraveOrnament* p : ornaments) {
        p->RepairPerformance(pUndo);
    }
}

BOOL CTrack::GetOrnamentPitchRange(const CLocation& from, const CLocation& to, int& nLowest,
                                   int& nHighest) {
    // The limits start crossed over so that the first note replaces both. If the ornaments hold no
    // note outside voice 2, they stay at 127 and 0 although the result is TRUE; nLowest above
    // nHighest is then the sign that no pitch was read.
    nLowest = 127;
    nHighest = 0;
    BOOL bFound = FALSE;
    for (CEngraveOrnament* p : OrnamentsNear(this, from, to)) {
        if (!IsInRemovalRange(p, from, to)) {
            continue;
        }
        bFound = TRUE;
        for (CTrackMeasureSlice* t : SlicesInRange(this, p->m_start, p->m_end, true)) {
            for (const CEngraveNote* n = t->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                if (n->GetVoice() != 2) {
                    nLowest = std::min(nLowest, n->GetPitch());
                    nHighest = std::max(nHighest, n->GetPitch());
                }
            }
        }
    }
    return bFound;
}

namespace {

// The pitches of a slice's notes in chain order.
std::vector<int> ChordPitches(const CTrackMeasureSlice* pSlice) {
    std::vector<int> pitches;
    for (const CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        pitches.push_back(n->GetPitch());
    }
    return pitches;
}

// The scan of one measure for runs of short notes.
class CRunDetector {
public:
    CRunDetector(CUndoManager* pUndo, CTrack* pTrack, BOOL bTrills, BOOL bTremolos)
        : m_pUndo(pUndo), m_pTrack(pTrack), m_pConductor(pTrack->GetConductor()),
          m_bTrills(bTrills), m_bTremolos(bTremolos) {}

    void ScanMeasure(const CLocation& from, const CLocation& to);

private:
    // The run start serves as ornament start and as piece start, and bSinglePiece is FALSE, so
    // AddOrnament may split the run into pieces. Its result is not looked at: after a refusal the
    // scan simply goes on.
    void Lay(int nCode) {
        m_pTrack->AddOrnament(m_pUndo, m_runStart, m_runStart, m_runEnd, nCode, ACC_NONE, ACC_NONE,
                              FALSE, nullptr, FALSE, nullptr);
    }
    // Notes after the last grid-aligned end do not count. Ten notes with the last one ending off
    // the grid give 10 - 1 = 9, enough; nine with the last two off give 7, too few.
    bool IsLongEnough() const { return m_n - m_k >= kShortestRun; }
    // The open run, long enough, becomes the ornament its flags still allow.
    void LayRunIfLongEnough() {
        if (!IsLongEnough()) {
            return;
        }
        // From the second slice of a run on, at most one flag is still set, so the order of these
        // tests decides nothing. With no flag set nothing is laid, which keeps a run laid during
        // the scan from being laid twice.
        if (m_bRepeated) {
            Lay(kOrnamentTremolo);
        } else if (m_bTrill) {
            Lay(kOrnamentTrillExtended);
        } else if (m_bPair) {
            Lay(kOrnamentTremoloPair);
        }
    }
    bool AnyFlag() const { return m_bTrill || m_bRepeated || m_bPair; }

    CUndoManager* m_pUndo;
    CTrack* m_pTrack;
    CConductor* m_pConductor;
    BOOL m_bTrills;
    BOOL m_bTremolos;

    // Number of slices taken into the open run; 0 means that no run is open.
    int m_n = 0;
    // Slices taken since a run end last fell on the grid. While ends stay off the grid it grows
    // together with m_n, so the run cannot count as long enough before m_runEnd has been set for
    // it.
    int m_k = 0;
    CTrackMeasureSlice* m_pA = nullptr;
    CTrackMeasureSlice* m_pB = nullptr;
    // The kinds the run can still become. A slice that does not fit a kind clears its flag, and
    // with all three cleared the run is over.
    bool m_bTrill = false;
    bool m_bRepeated = false;
    bool m_bPair = false;
    CLocation m_runStart;
    CLocation m_runEnd;
};

void CRunDetector::ScanMeasure(const CLocation& from, const CLocation& to) {
    CTrackMeasure* pMeasure = m_pTrack->GetMeasure(from.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr || m_pConductor == nullptr) {
        return;
    }
    METER meter = g_meter4over4;
    pMeasure->GetMeter(meter);
    std::vector<CTrackMeasureSlice*> slices;
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(from.m_offset); s != nullptr;
         s = s->GetLater()) {
        if (LocationOf(s) > to) {
            break;
        }
        slices.push_back(s);
    }
    m_n = 0;
    m_k = 0;
    m_pA = m_pB = nullptr;
    m_bTrill = m_bRepeated = m_bPair = false;
    int nPrevious = -1;       // index of the previous slice
    int nBeforePrevious = -1; // index of the slice before it
    int nPreviousAttack = -1920;
    // A step back happens at most once per slice, so the walk ends.
    const size_t nLimit = slices.size() * 3 + 3;
    size_t nSteps = 0;
    for (int i = 0; i < static_cast<int>(slices.size()) && nSteps < nLimit; ++i, ++nSteps) {
        CTrackMeasureSlice* s = slices[i];
        CEngraveNote* x = s->GetFirstNote();
        const int nAttack = m_pConductor->GetAbsoluteTicks(LocationOf(s));
        if (x != nullptr) {
            // An ornament is written in one voice of one region: where the measure changes
            // between one voice and two, the run ends and this slice may start the next.
            if (m_n > 0 && pMeasure->IsTwoVoiceRegionAt(s->GetTime()) !=
                               pMeasure->IsTwoVoiceRegionAt(m_pA->GetTime())) {
                LayRunIfLongEnough();
                m_n = 0;
                m_k = 0;
                m_pA = m_pB = nullptr;
                m_bTrill = m_bRepeated = m_bPair = false;
            }
            // Noted before the slice is judged, because from the third slice on steps 4 and 5
            // compare with m_pB.
            if (m_n == 1) {
                m_pB = s;
            }
            const int d = DurevadLength(m_pConductor, x);
            // The gap limit applies inside an open run: attacks at 480 and 720 are 240 apart and
            // break it even if both notes are short.
            const bool bBreak = !IsFresh(x) || d >= kLongestRunNote ||
                                (m_n > 0 && nAttack - nPreviousAttack >= kLongestRunNote);
            if (m_n == 0) {
                // Step 2: a run starts where the metric unit holds four of its first note.
                if (s->GetTime().IsWhole128ths() &&
                    meter.GetMetricUnitAt(s->GetTime().GetTicks(), true) >=
                        kMetricUnitPerNote * d) {
                    // With a first note of 120 ticks the metric unit here is at least 4 * 120 =
                    // 480. Had the test failed, m_n would stay 0 and the next slice would be tried
                    // as a start.
                    m_n = 1;
                    m_pA = s;
                    m_runStart = LocationOf(s);
                    m_k = 0;
                    m_bTrill = m_bTrills != 0;
                    m_bRepeated = m_bPair = m_bTremolos != 0;
                }
            } else {
                const int nPitchA = m_pA->GetFirstNote()->GetPitch();
                bool bAccepted = false;
                // Step 3: the repeated tremolo.
                if (m_bRepeated) {
                    if (!bBreak && x->GetPitch() == nPitchA) {
                        ++m_n;
                        // An equal pitch settles the kind, and bAccepted keeps steps 4 and 5 from
                        // judging the same slice again.
                        m_bTrill = m_bPair = false;
                        bAccepted = true;
                    } else if (IsLongEnough()) {
                        Lay(kOrnamentTremolo);
                        m_bTrill = m_bRepeated = m_bPair = false;
                    } else {
                        m_bRepeated = false;
                    }
                }
                // Step 4: the trill.
                if (!bAccepted && m_bTrill) {
                    if (x->GetNextNote() != nullptr) {
                        if (IsLongEnough()) {
                            Lay(kOrnamentTrillExtended);
                            m_bRepeated = m_bPair = false;
                        }
                        m_bTrill = false;
                    } else if (m_n == 1) {
                        // After 60, a second note of 62 is accepted and rules out the pair
                        // tremolo. A 63 clears the trill flag, but step 5 may still take the
                        // slice.
                        if (!bBreak && std::abs(x->GetPitch() - nPitchA) <= kTrillInterval) {
                            m_n = 2;
                            m_bPair = false;
                            bAccepted = true;
                        } else {
                            m_bTrill = false;
                        }
                    } else {
                        // m_n is the count before this slice. The third slice finds 2, which is
                        // even, and has to repeat the first; the fourth finds 3 and has to repeat
                        // the second.
                        const int nWanted =
                            m_n % 2 == 0 ? nPitchA : m_pB->GetFirstNote()->GetPitch();
                        if (!bBreak && x->GetPitch() == nWanted) {
                            ++m_n;
                        } else {
                            if (IsLongEnough()) {
                                Lay(kOrnamentTrillExtended);
                                m_bRepeated = m_bPair = false;
                            }
                            m_bTrill = false;
                        }
                    }
                }
                // Step 5: the tremolo between two chords.
                if (!bAccepted && m_bPair) {
                    if (m_n == 1) {
                        m_n = 2;
                        bAccepted = true;
                    } else {
                        const CTrackMeasureSlice* pCompare = m_n % 2 == 0 ? m_pA : m_pB;
                        if (!bBreak && ChordPitches(s) == ChordPitches(pCompare)) {
                            const int nPitchB = m_pB->GetFirstNote()->GetPitch();
                            // Two single notes this close, such as 60, 62, 60, are not taken as a
                            // pair tremolo. The test matters when the trill flag is already down,
                            // for instance because trills were not asked for.
                            if (m_n == 2 && x->GetNextNote() == nullptr &&
                                m_pB->GetFirstNote()->GetNextNote() == nullptr &&
                                std::abs(x->GetPitch() - nPitchB) <= kTrillInterval) {
                                m_bPair = false;
                            } else {
                                ++m_n;
                            }
                        } else {
                            if (IsLongEnough()) {
                                Lay(kOrnamentTremoloPair);
                                m_bTrill = m_bRepeated = false;
                            }
                            m_bPair = false;
                        }
                    }
                }
                // A flag still up means that the slice was counted above. If ends meet the grid at
                // notes 3, 6 and 9, a tenth note leaves m_k at 1 and m_runEnd at the end of the
                // ninth.
                if (AnyFlag()) {
                    // Step 7: the run's end moves to the end of x when that lies on the grid.
                    const CLocation end = m_pConductor->AddTicksToLocation(LocationOf(s), d);
                    if (end.m_offset.IsWhole128ths()) {
                        m_runEnd = end;
                        m_k = 0;
                    } else {
                        ++m_k;
                    }
                } else if (m_n > 0 && nPrevious != nBeforePrevious) {
                    // Step 8: the run is dropped, and its last note may start a new one.
                    m_n = 0;
                    m_pA = nullptr;
                    m_k = 0;
                    // Equal indices mark a retry, and i is set one lower because continue still
                    // runs ++i. If slice 5 breaks a run, slice 4 is tried as a start. If 5 then
                    // fails again, the equal indices block a second step back, and slice 6 steps
                    // back to 5 instead.
                    nBeforePrevious = nPrevious;
                    i = nPrevious - 1;
                    continue;
                }
            }
        }
        nBeforePrevious = nPrevious;
        nPrevious = i;
        nPreviousAttack = nAttack;
    }
    LayRunIfLongEnough();
}

} // namespace

void CTrack::DetectTrillsAndTremolos(CUndoManager* pUndo, const CLocation& from,
                                     const CLocation& to, BOOL bTrills, BOOL bTremolos) {
    if (IsDrum()) {
        bTrills = FALSE;
    }
    if (!bTrills && !bTremolos) {
        return;
    }
    if (from.m_nMeasure != to.m_nMeasure) {
        // Each call gets from and to in the same measure, so the recursion goes one level deep.
        // Measures in between are scanned from offset 0 to their full length.
        for (int m = from.m_nMeasure; m <= to.m_nMeasure; ++m) {
            CTrackMeasure* pMeasure = GetMeasure(m, nullptr, false);
            const TIMEVALUE length = pMeasure != nullptr ? pMeasure->GetLength() : TIMEVALUE(1920);
            const CLocation start = m == from.m_nMeasure ? from : CLocation(m, g_tvZero);
            const CLocation end = m == to.m_nMeasure ? to : CLocation(m, length);
            DetectTrillsAndTremolos(pUndo, start, end, bTrills, bTremolos);
        }
        return;
    }
    // The new detector starts with no open run, so runs are not carried over a barline.
    CRunDetector(pUndo, this, bTrills, bTremolos).ScanMeasure(from, to);
}

} // namespace QV
