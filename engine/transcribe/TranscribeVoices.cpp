// Voice splitting of one track measure: the notes of each slice are numbered voice 3 (not
// yet assigned), split where their ties tell two lines apart, carried along the tie
// chains, then the rest is settled by runs, tuplet zones, beats and a vote of the
// neighbouring slices; the two-voice zones follow the assigned voices, and a note left in
// voice 1 or 2 outside every two-voice zone is one voice again.
#include "engine/transcribe/Transcription.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Notedefs.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace QV {

namespace {

constexpr int kUnassigned = 3;
// Neighbour notes this far apart in pitch or more take no part in the vote.
constexpr int kVoteRange = 24;

using SliceList = std::vector<CTrackMeasureSlice*>;

int TopVoice(const CTrackMeasureSlice* s) {
    return s->GetFirstNote() != nullptr ? s->GetFirstNote()->GetVoice() : -1;
}
bool IsTopAssigned(const CTrackMeasureSlice* s) {
    const int v = TopVoice(s);
    return v >= 0 && v != kUnassigned;
}
bool IsTopSplit(const CTrackMeasureSlice* s) {
    const int v = TopVoice(s);
    return v == 1 || v == 2;
}
bool IsOnRegionGrid(const TIMEVALUE& t) {
    return t.IsWhole128ths();
}

// Smaller is stronger: the measure start, then the beat, the pulse and the halved pulses.
int MetricLevel(const TIMEVALUE& time, const METER& meter) {
    if (time.m_nDenominator != TIMEVALUE::kWhole || time.m_nNumerator < 0) {
        return INT_MAX;
    }
    const int t = time.m_nNumerator;
    if (t == 0) {
        return 0;
    }
    int beat = 0;
    int pulse = 0;
    meter.GetBeatAndPulseTicks(beat, pulse);
    if (beat > 0 && t % beat == 0) {
        return 1;
    }
    int level = 2;
    for (int unit = pulse; unit > 0; unit /= 2, ++level) {
        if (t % unit == 0) {
            return level;
        }
        if (unit % 2 != 0) {
            break;
        }
    }
    return INT_MAX - 1;
}

int MeasureOf(const CEngraveNote* pNote) {
    return pNote->GetLocation().m_nMeasure;
}

// The note's length when it ends inside its own measure (at its barline included), else 0.
int LengthInOwnMeasure(const CEngraveNote* pNote) {
    const int m = MeasureOf(pNote);
    const CLocation& release = pNote->GetRelease();
    if (release.m_nMeasure == m || (release.m_nMeasure == m + 1 && release.m_offset.IsZero())) {
        return pNote->GetAsDurevadOffset(true);
    }
    return 0;
}

// Carries a split from a note along its tie chains, each slice reached split at the next
// note in the mode the guide's pitch gives.
void CarrySplit(CUndoManager* pUndo, CEngraveNote* pNote, bool bUpper, bool bForwards, bool bSet,
                int nMeasure) {
    while (pNote != nullptr && pNote->GetVoice() == kUnassigned) {
        CTrackMeasureSlice* pSlice = pNote->GetTrackMeasureSlice();
        if (bSet) {
            pSlice->SetVoicesAboveNote(pUndo, bUpper, pNote);
        }
        CEngraveNote* pGuide = pNote;
        CEngraveNote* pNext = nullptr;
        if (bForwards) {
            for (CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                if (n->GetRelease() > pGuide->GetRelease() &&
                    (pGuide == pNote || n->GetRelease() > pGuide->GetRelease())) {
                    pGuide = n;
                }
            }
            pNext = pGuide->GetNextPiece();
        } else {
            if (pSlice->GetTime().IsZero()) {
                return;
            }
            CLocation begun = pNote->GetFirstEngraving()->GetLocation();
            for (CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                const CLocation start = n->GetFirstEngraving()->GetLocation();
                if (start < begun) {
                    begun = start;
                    pGuide = n;
                }
            }
            pNext = pGuide->GetPreviousPiece();
        }
        if (pNext == nullptr || pNext->GetTrackMeasureSlice() == nullptr ||
            MeasureOf(pNext) != nMeasure) {
            return;
        }
        const int nGuide = pGuide->GetPitch();
        const int nPitch = pNote->GetPitch();
        bUpper = nGuide > nPitch || (pGuide == pNote && bUpper);
        pNote = pNext;
        bSet = true;
    }
}

// Step 2: a slice whose notes differ in their tie properties splits where they change.
void SplitAtTieChanges(CUndoManager* pUndo, CTrackMeasureSlice* pSlice, int nMeasure) {
    std::vector<CEngraveNote*> notes;
    for (CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        notes.push_back(n);
    }
    const int nCount = static_cast<int>(notes.size());
    const int nMiddle = (nCount - 1) / 2;
    CEngraveNote* pSplit = nullptr;
    int nBestDistance = INT_MAX;
    for (int i = 1; i < nCount; ++i) {
        const bool bContinues = notes[i]->GetPreviousPiece() != nullptr;
        const bool bContinued = notes[i]->GetNextPiece() != nullptr;
        const bool bAboveContinues = notes[i - 1]->GetPreviousPiece() != nullptr;
        const bool bAboveContinued = notes[i - 1]->GetNextPiece() != nullptr;
        if (bContinues == bAboveContinues && bContinued == bAboveContinued) {
            continue;
        }
        const int nDistance = std::abs(i - nMiddle);
        if (nDistance < nBestDistance) {
            nBestDistance = nDistance;
            pSplit = notes[i];
        }
    }
    if (pSplit == nullptr) {
        return;
    }
    CarrySplit(pUndo, pSplit, false, false, false, nMeasure);
    CarrySplit(pUndo, pSplit, false, true, true, nMeasure);
}

// The end of a region at a slice: its time, or its zone's start when the time lies off
// the region grid.
TIMEVALUE RegionEndAt(const CTrackMeasure* pMeasure, const CTrackMeasureSlice* pSlice) {
    if (IsOnRegionGrid(pSlice->GetTime())) {
        return pSlice->GetTime();
    }
    const CTrackMeasureZone* pZone = pMeasure->FindZone(3, pSlice->GetTime());
    return pZone != nullptr ? pZone->GetStart() : pSlice->GetTime();
}

void SetTwoVoices(CTrackMeasure* pMeasure, CUndoManager* pUndo, const TIMEVALUE& from,
                  const TIMEVALUE& to) {
    if (to > from) {
        pMeasure->SetVoiceRegion(pUndo, from, to, false, 0, false, false, 0, true, true);
    }
}

// Step 3: runs of split slices outside tuplets become two-voice regions.
void MarkSplitRuns(CTrackMeasure* pMeasure, CUndoManager* pUndo, const SliceList& slices) {
    bool bInRun = false;
    TIMEVALUE start;
    for (CTrackMeasureSlice* s : slices) {
        const CTrackMeasureZone* pZone = pMeasure->FindZone(0, s->GetTime());
        const bool bBelongs = IsOnRegionGrid(s->GetTime()) && pZone != nullptr &&
                              !pZone->HasTuplet() && IsTopSplit(s);
        if (bBelongs && !bInRun) {
            bInRun = true;
            start = s->GetTime();
        } else if (!bBelongs && bInRun) {
            bInRun = false;
            SetTwoVoices(pMeasure, pUndo, start, RegionEndAt(pMeasure, s));
        }
    }
    if (bInRun) {
        SetTwoVoices(pMeasure, pUndo, start, pMeasure->GetLength());
    }
}

// Step 4: tuplet zones holding split slices become two-voice tuplets.
void SplitTupletZones(CTrackMeasure* pMeasure, CUndoManager* pUndo, const SliceList& slices) {
    std::vector<CTrackMeasureZone*> zones;
    for (CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr; z = z->GetNextZone()) {
        if (z->GetKind() == 0 && z->GetTupletCount() >= 1) {
            zones.push_back(z);
        }
    }
    for (CTrackMeasureZone* pZone : zones) {
        const TIMEVALUE start = pZone->GetStart();
        const TIMEVALUE end = pZone->GetEndTime();
        SliceList inside;
        for (CTrackMeasureSlice* s : slices) {
            if (s->GetTime() >= start && s->GetTime() < end) {
                inside.push_back(s);
            }
        }
        if (std::none_of(inside.begin(), inside.end(), IsTopSplit)) {
            for (CTrackMeasureSlice* s : inside) {
                s->SetAllNotesVoice(pUndo, 0);
            }
            continue;
        }
        pZone->SplitIntoTwoVoices(pUndo, false);
        int nSplitPitch = 0;
        for (CTrackMeasureSlice* s : inside) {
            if (IsTopAssigned(s)) {
                nSplitPitch = s->GetVoiceSplitPitch(true, true);
                continue;
            }
            for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                n->SetVoice(pUndo, n->GetPitch() < nSplitPitch ? 2 : 1);
            }
        }
    }
    pMeasure->MergeRedundantZones(pUndo);
}

// Step 5: a beat with nothing split and no two-voice zone is one voice.
void SettleSingleVoiceBeats(CUndoManager* pUndo, const SliceList& slices, int nBeat) {
    size_t i = 0;
    while (i < slices.size()) {
        const int nStart = slices[i]->GetTime().GetTicks();
        const int nEnd = (nStart / nBeat + 1) * nBeat;
        size_t j = i;
        bool bSplit = false;
        while (j < slices.size() && slices[j]->GetTime().GetTicks() < nEnd) {
            bSplit = bSplit || IsTopSplit(slices[j]) || slices[j]->IsInTwoVoiceRegion();
            ++j;
        }
        if (!bSplit) {
            for (size_t k = i; k < j; ++k) {
                slices[k]->SetAllNotesVoice(pUndo, 0);
            }
        }
        i = j;
    }
}

// The vote of the neighbour slices for one note of length d (0: it leaves its measure).
int VoteForNote(const CEngraveNote* pNote, int d, const SliceList& neighbours) {
    long long U = 0;
    long long L = 0;
    long long u = 0;
    long long l = 0;
    const int nPitch = pNote->GetPitch();
    for (const CTrackMeasureSlice* s : neighbours) {
        for (int nVoice = 1; nVoice <= 2; ++nVoice) {
            const CEngraveNote* pNearest = nullptr;
            int e = INT_MAX;
            for (const CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                if (n->GetVoice() == nVoice && std::abs(n->GetPitch() - nPitch) < e) {
                    e = std::abs(n->GetPitch() - nPitch);
                    pNearest = n;
                }
            }
            if (pNearest == nullptr || e >= kVoteRange) {
                continue;
            }
            long long vote = static_cast<long long>(e) * e;
            if (d != 0) {
                vote = static_cast<long long>(e + 2) * (e + 2);
                if (LengthInOwnMeasure(pNearest) == d) {
                    vote /= 2;
                }
            }
            if (nVoice == 1) {
                U += vote;
                ++u;
            } else {
                L += vote;
                ++l;
            }
        }
    }
    const long long A = u * L;
    const long long B = l * U;
    if (A > 0) {
        return B != 0 && A > B ? 1 : 2;
    }
    return 1;
}

bool IsSingleOrMissing(const CTrackMeasureSlice* s) {
    return s == nullptr || s->GetFirstNote() == nullptr || TopVoice(s) == 0;
}

// The zone with a tuplet that holds the slice's time, if any.
const CTrackMeasureZone* TupletZoneAt(const CTrackMeasure* pMeasure, const CTrackMeasureSlice* s) {
    if (s == nullptr) {
        return nullptr;
    }
    const CTrackMeasureZone* pZone = pMeasure->FindZone(3, s->GetTime());
    return pZone != nullptr && pZone->HasTuplet() ? pZone : nullptr;
}

// Step 6: the slices still unassigned, run by run.
void VoteRemainingRuns(CTrackMeasure* pMeasure, CUndoManager* pUndo, const SliceList& slices) {
    const size_t n = slices.size();
    // The index of the slice that ended the previous run (none yet: n).
    size_t nPreviousEnd = n;
    size_t i = 0;
    while (i < n) {
        if (IsTopAssigned(slices[i])) {
            ++i;
            continue;
        }
        const size_t nRunStart = i;
        while (i < n && !IsTopAssigned(slices[i])) {
            ++i;
        }
        const size_t nRunEnd = i; // the ending slice's index, or n when the run stays open
        CTrackMeasureSlice* pBefore = slices[nRunStart]->GetEarlier();
        CTrackMeasureSlice* pEnding = nRunEnd < n ? slices[nRunEnd] : nullptr;
        const bool bBeforeSingle = IsSingleOrMissing(pBefore);
        if (bBeforeSingle && (pEnding == nullptr || TopVoice(pEnding) == 0)) {
            for (size_t k = nRunStart; k < nRunEnd; ++k) {
                slices[k]->SetAllNotesVoice(pUndo, 0);
            }
            nPreviousEnd = nRunEnd;
            continue;
        }
        SliceList neighbours;
        const size_t nFrom = nPreviousEnd < n ? nPreviousEnd + 1 : 0;
        for (size_t k = nFrom; k < nRunStart; ++k) {
            if (IsTopAssigned(slices[k])) {
                for (size_t m = k; m < nRunStart; ++m) {
                    neighbours.push_back(slices[m]);
                }
                break;
            }
        }
        if (pEnding != nullptr) {
            for (size_t k = nRunEnd; k < n && IsTopAssigned(slices[k]); ++k) {
                neighbours.push_back(slices[k]);
            }
        }
        for (size_t k = nRunStart; k < nRunEnd; ++k) {
            bool bLower = false;
            for (CEngraveNote* note = slices[k]->GetFirstNote(); note != nullptr;
                 note = note->GetNextNote()) {
                if (!bLower) {
                    bLower = VoteForNote(note, LengthInOwnMeasure(note), neighbours) == 2;
                }
                note->SetVoice(pUndo, bLower ? 2 : 1);
            }
        }
        TIMEVALUE from = slices[nRunStart]->GetTime();
        TIMEVALUE to = pEnding != nullptr ? pEnding->GetTime() : pMeasure->GetLength();
        if (const CTrackMeasureZone* pZone = TupletZoneAt(pMeasure, pBefore);
            pZone != nullptr && pZone->GetEndTime() > from) {
            from = pZone->GetEndTime();
        }
        if (const CTrackMeasureZone* pZone = TupletZoneAt(pMeasure, pEnding);
            pZone != nullptr && pZone->GetStart() < to) {
            to = pZone->GetStart();
        }
        SetTwoVoices(pMeasure, pUndo, from, to);
        nPreviousEnd = nRunEnd;
    }
}

// Step 7: the notes' voices follow the regions. A slice split by its ties that no region
// took in (a time off the region grid outside any tuplet zone) is written in one voice,
// as the zone it stands in: a note of voice 1 or 2 outside a two-voice region would be
// a chord of a voice the measure does not have there.
void SettleVoicesOutsideRegions(CUndoManager* pUndo, const SliceList& slices) {
    for (CTrackMeasureSlice* s : slices) {
        if (s->IsInTwoVoiceRegion()) {
            continue;
        }
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (n->GetVoice() != 0) {
                n->SetVoice(pUndo, 0);
            }
        }
    }
}

} // namespace

void SplitMeasureVoices(CTrackMeasure* pMeasure, CUndoManager* pUndo) {
    SliceList slices;
    for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        if (s->GetFirstNote() != nullptr) {
            slices.push_back(s);
            s->SetAllNotesVoice(pUndo, kUnassigned);
        }
    }
    if (slices.empty()) {
        return;
    }
    METER meter;
    pMeasure->GetMeter(meter);

    SliceList byStrength = slices;
    std::stable_sort(byStrength.begin(), byStrength.end(),
                     [&meter](const CTrackMeasureSlice* a, const CTrackMeasureSlice* b) {
                         return MetricLevel(a->GetTime(), meter) < MetricLevel(b->GetTime(), meter);
                     });
    for (CTrackMeasureSlice* s : byStrength) {
        if (TopVoice(s) == kUnassigned) {
            SplitAtTieChanges(pUndo, s, pMeasure->GetMeasureIndex());
        }
    }
    MarkSplitRuns(pMeasure, pUndo, slices);
    SplitTupletZones(pMeasure, pUndo, slices);
    const int nBeat = meter.GetTranscriptionBeatTicks();
    if (nBeat > 0) {
        SettleSingleVoiceBeats(pUndo, slices, nBeat);
    }
    VoteRemainingRuns(pMeasure, pUndo, slices);
    SettleVoicesOutsideRegions(pUndo, slices);
}

} // namespace QV
