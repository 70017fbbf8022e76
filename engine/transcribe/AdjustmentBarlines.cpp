#include "engine/transcribe/AdjustmentBarlines.h"

#include "engine/transcribe/Transcription.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <vector>

namespace QV {

namespace {

struct CAdjustedTempo {
    int nTick;
    int nMicroseconds;
};

// The tempo that keeps the real timing of a stretch of old ticks now written over new
// ticks; never below 1.
int ScaledTempo(int nMicroseconds, int nOldLength, int nNewLength) {
    const double value = static_cast<double>(nMicroseconds) * nOldLength / nNewLength;
    return std::max(1, static_cast<int>(std::min(value, 2147483647.0)));
}

// Where new measure i starts and its meter, for every measure that the rebuilt conductor
// has: past entry n + 1 the measures of entry n's meter follow.
struct CAdjustedLayout {
    std::vector<int> starts;
    std::vector<METER> meters;
};

CAdjustedLayout LayoutOf(const CAdjustedMeasures& a, const std::vector<int>& newStarts,
                         int nCount) {
    CAdjustedLayout layout;
    const int n = a.n;
    const int nLastLength = a.meters[n].GetLengthTicks();
    for (int i = 0; i < nCount; ++i) {
        layout.starts.push_back(i <= n + 1 ? newStarts[i]
                                           : newStarts[n + 1] + (i - n - 1) * nLastLength);
        layout.meters.push_back(a.meters[std::min(i, n)]);
    }
    return layout;
}

// Whether the adjustment describes the measures the conductor already has, with every
// tick staying where it is (the barlines were set to the current ones).
bool ChangesNothing(const CConductor* pConductor, const CAdjustedMeasures& a,
                    const std::vector<int>& newStarts, const CAdjustedLayout& layout) {
    if (static_cast<int>(layout.starts.size()) != pConductor->GetMeasureCount()) {
        return false;
    }
    for (int k = 0; k <= a.n + 1; ++k) {
        if (a.oldStarts[k] != newStarts[k]) {
            return false;
        }
    }
    for (size_t i = 0; i < layout.starts.size(); ++i) {
        const CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(static_cast<int>(i));
        if (pMeasure->GetStartTick() != layout.starts[i] ||
            pMeasure->GetMeter() != layout.meters[i]) {
            return false;
        }
    }
    return true;
}

// The tempo map moved onto the new measures: each tempo event at its mapped tick with its
// value scaled by its measure's old length over the new, and at every new measure start
// passed since the previous event the running tempo scaled in the same way.
void RescaleTempoMap(CUndoManager* pUndo, CConductor* pConductor, const CAdjustedMeasures& a,
                     const std::vector<int>& newStarts) {
    std::vector<CAdjustedTempo> tempi;
    for (const CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr;
         p = p->GetNext()) {
        if (p->IsTempo()) {
            tempi.push_back({p->GetTime(), static_cast<const CEventTempo*>(p)->GetMicroseconds()});
        }
    }
    pConductor->DeleteTempoEvents(pUndo);
    const int n = a.n;
    auto scaled = [&](int nMicroseconds, int k) {
        k = std::min(k, n);
        return ScaledTempo(nMicroseconds, a.oldStarts[k + 1] - a.oldStarts[k],
                           newStarts[k + 1] - newStarts[k]);
    };
    CEventStream* pStream = pConductor->GetEventStream();
    int nRunning = kDefaultTempo;
    int nBoundary = 0;
    int nCursor = 0;
    for (const CAdjustedTempo& tempo : tempi) {
        const int nMapped = MapTickToAdjustedMeasures(tempo.nTick, a.oldStarts, newStarts, nCursor);
        for (; nBoundary <= n && newStarts[nBoundary] < nMapped; ++nBoundary) {
            new CEventTempo(pUndo, pStream, newStarts[nBoundary], scaled(nRunning, nBoundary),
                            false);
        }
        new CEventTempo(pUndo, pStream, nMapped, scaled(tempo.nMicroseconds, nCursor), false);
        while (nBoundary <= n && newStarts[nBoundary] <= nMapped) {
            ++nBoundary;
        }
        nRunning = tempo.nMicroseconds;
    }
}

// The conductor's other events (markers, chord names, pass-through events) keep their
// place relative to the music.
void MoveConductorEvents(CUndoManager* pUndo, CConductor* pConductor, const CAdjustedMeasures& a,
                         const std::vector<int>& newStarts) {
    std::vector<CEvent*> events;
    for (CEvent* p = pConductor->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsTempo()) {
            events.push_back(p);
        }
    }
    int nCursor = 0;
    for (CEvent* p : events) {
        const int nMapped =
            MapTickToAdjustedMeasures(p->GetTime(), a.oldStarts, newStarts, nCursor);
        if (nMapped != p->GetTime()) {
            p->SetTime(pUndo, nMapped, true);
        }
    }
}

} // namespace

std::vector<int> CAdjustedMeasures::NewStarts() const {
    std::vector<int> starts(static_cast<size_t>(n) + 2, 0);
    for (int k = 1; k <= n + 1; ++k) {
        starts[k] = starts[k - 1] + meters[k - 1].GetLengthTicks();
    }
    return starts;
}

bool FindLastAdjustmentBarline(const CConductor* pConductor, CLocation& location) {
    for (int i = pConductor->GetMeasureCount() - 1; i >= 0; --i) {
        const CEngraveAdjustmentBarline* pLast =
            pConductor->GetConductorMeasure(i)->GetFirstAdjustmentBarline();
        if (pLast == nullptr) {
            continue;
        }
        while (pLast->GetNext() != nullptr) {
            pLast = pLast->GetNext();
        }
        location.m_nMeasure = i;
        location.m_offset = pLast->GetTime();
        return true;
    }
    return false;
}

int MapTickToAdjustedMeasures(int nTick, const std::vector<int>& oldStarts,
                              const std::vector<int>& newStarts, int& nCursor) {
    return CEventStream::MapTimePiecewise(nTick, oldStarts, newStarts, nCursor);
}

bool AnalyseAdjustmentBarlines(const CConductor* pConductor, CAdjustedMeasures& a) {
    CLocation last;
    if (!FindLastAdjustmentBarline(pConductor, last)) {
        return false;
    }
    a = CAdjustedMeasures();
    auto fill = [&a](int k, int nStart, const METER& meter, const METER& grouping) {
        a.oldStarts.resize(static_cast<size_t>(k) + 1, 0);
        a.meters.resize(static_cast<size_t>(k) + 1);
        a.groupings.resize(static_cast<size_t>(k) + 1);
        a.oldStarts[k] = nStart;
        a.meters[k] = meter;
        a.groupings[k] = grouping;
    };
    // A barline without a meter of its own goes on in the meter before it (once a barline
    // gave one).
    const CConductorMeasure* pFirst = pConductor->GetConductorMeasure(0);
    METER previousMeter = pFirst->GetMeter();
    METER previousGrouping = pFirst->GetBeamGrouping();
    fill(0, 0, previousMeter, previousGrouping);
    int index = 0;
    bool bMet = false;
    bool bOwnMeterMet = false;
    for (int i = 0; i <= last.m_nMeasure; ++i) {
        const CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(i);
        const CEngraveAdjustmentBarline* pBarline = pMeasure->GetFirstAdjustmentBarline();
        if (pBarline == nullptr) {
            if (!bMet) {
                fill(index, pMeasure->GetStartTick(), pMeasure->GetMeter(),
                     pMeasure->GetBeamGrouping());
                previousMeter = pMeasure->GetMeter();
                previousGrouping = pMeasure->GetBeamGrouping();
                ++index;
            }
            continue;
        }
        if (!bMet) {
            // The part of pConductor measure before its first barline is a measure of its own.
            fill(index, pMeasure->GetStartTick(), pMeasure->GetMeter(),
                 pMeasure->GetBeamGrouping());
            previousMeter = pMeasure->GetMeter();
            previousGrouping = pMeasure->GetBeamGrouping();
            bMet = true;
        }
        for (; pBarline != nullptr; pBarline = pBarline->GetNext()) {
            const int nTick = pConductor->GetAbsoluteTicks(CLocation(i, pBarline->GetTime()));
            METER meter = previousMeter;
            METER grouping = previousGrouping;
            if (pBarline->m_firstMeter.m_denominator == 0 && !bOwnMeterMet) {
                // Until some barline gives a meter, a measure goes on in the meter that
                // the song has where it starts.
                CLocation at;
                pConductor->TicksToLocation(nTick, at);
                const CConductorMeasure* pAt =
                    pConductor->GetConductorMeasure(std::min(at.m_nMeasure, pConductor->GetMeasureCount() - 1));
                meter = pAt->GetMeter();
                grouping = pAt->GetBeamGrouping();
            } else if (pBarline->m_firstMeter.m_denominator != 0) {
                bOwnMeterMet = true;
                meter = pBarline->m_firstMeter;
                grouping =
                    pBarline->m_secondMeter.m_denominator != 0 &&
                            pBarline->m_secondMeter.GetLengthTicks() == meter.GetLengthTicks()
                        ? pBarline->m_secondMeter
                        : meter.GetBeamGrouping();
            }
            // A barline at (or before) the start of the measure being described marks its
            // downbeat and gives it the meter; it ends no measure.
            if (nTick > a.oldStarts[index]) {
                ++index;
                fill(index, nTick, meter, grouping);
            } else {
                fill(index, a.oldStarts[index], meter, grouping);
            }
            previousMeter = meter;
            previousGrouping = grouping;
        }
    }
    a.n = index;
    // The last barline starts the last measure; its end is extrapolated from the measure
    // before (or, alone, it lasts its meter's length).
    const int n = a.n;
    const int nEnd = n >= 1 ? 2 * a.oldStarts[n] - a.oldStarts[n - 1]
                            : a.oldStarts[n] + a.meters[n].GetLengthTicks();
    fill(n + 1, nEnd, previousMeter, previousGrouping);
    return true;
}

bool DoBarlineAdjustments(CConductor* pConductor, CUndoManager* pUndo,
                          CTranscriptionOptions* pOptions) {
    CAdjustedMeasures a;
    if (!AnalyseAdjustmentBarlines(pConductor, a)) {
        return false;
    }
    const int n = a.n;
    const std::vector<int> newStarts = a.NewStarts();
    const int nOldCount = pConductor->GetMeasureCount();
    const int nNewCount = std::max(nOldCount, n + 1);
    const CAdjustedLayout layout = LayoutOf(a, newStarts, nNewCount);
    if (ChangesNothing(pConductor, a, newStarts, layout)) {
        return false;
    }
    CLocation last;
    FindLastAdjustmentBarline(pConductor, last);

    // The conductor's measures.
    for (int i = 0; i < nNewCount; ++i) {
        CConductorMeasure* pMeasure = pConductor->GetConductorMeasure(i, pUndo, true);
        pMeasure->SetStartTick(pUndo, layout.starts[i]);
        pMeasure->SetMeter(pUndo, layout.meters[i], layout.meters[i].GetBeamGrouping());
    }

    // The tempo map and the conductor's other events, before the tracks are transcribed
    // under it.
    MoveConductorEvents(pUndo, pConductor, a, newStarts);
    RescaleTempoMap(pUndo, pConductor, a, newStarts);

    // Every track as it was when the command began: a new track with its settings and its
    // events moved onto the new measures, transcribed from the start to its end; then the
    // old track goes.
    std::vector<CTrack*> tracks;
    POSITION pos = nullptr;
    for (CTrack* p = pConductor->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pConductor->GetTrackList()->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            tracks.push_back(p);
        }
    }
    for (CTrack* pOld : tracks) {
        CTrack* pNew = pConductor->GetTrackList()->AddTrack(pUndo, true, nullptr, false);
        QV_ASSERT(pNew != nullptr);
        pNew->CopySettingsFrom(pUndo, pOld, false);
        // The copy keeps the track's own names.
        pNew->SetName(pUndo, pOld->GetName());
        pNew->SetShortName(pUndo, pOld->GetShortName());
        pNew->GetEventStream()->CopyRemapped(pUndo, pOld->GetEventStream(), a.oldStarts, newStarts);
        CLocation end;
        pConductor->TicksToLocation(pNew->GetEventStream()->GetLast() != nullptr
                            ? pNew->GetEventStream()->GetLast()->GetTime()
                            : 0,
                        end);
        const int nEndMeasure = std::max(nNewCount, end.m_nMeasure + 1);
        pNew->GetMeasure(nEndMeasure - 1, pUndo, true);
        const CLocation to(nEndMeasure - 1,
                           pConductor->GetConductorMeasure(nEndMeasure - 1, pUndo, true)->GetLengthTicks());
        ReTranscribeRange(pNew, pUndo, pOptions, nullptr, CLocation(0, 0), to);
        pNew->SetTranscribed(true);
        pConductor->GetTrackList()->DeleteTrack(pUndo, pOld);
    }

    // The adjustment barlines have served: all of them go.
    for (int i = 0; i <= std::min(last.m_nMeasure, pConductor->GetMeasureCount() - 1); ++i) {
        pConductor->GetConductorMeasure(i)->DeleteAdjustmentBarlines(pUndo);
    }
    if (CSong* pSong = pConductor->GetSong()) {
        pSong->SetShowAdjustmentBarlines(TRUE);
        pSong->InvalidateAllTrackMeasures(true, pUndo);
    }
    return true;
}

} // namespace QV
