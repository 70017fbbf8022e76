#include "engine/transcribe/TranscribeClefs.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

namespace {

constexpr int kMiddleC = 60;
// A slice reaching below this pitch, or up to and above the next, makes its measure decide.
constexpr int kLowDecisionPitch = 54;
constexpr int kHighDecisionPitch = 69;
// The balance a new run starts from after a decision, towards the clef just chosen.
constexpr int kCarriedBalance = 5;

// What the notes of one measure say about its clef.
struct MeasureLean {
    int nBalance = 0;   // the pitches' distances above and below middle C, summed
    int nLowDepth = 0;  // how far the lowest slice reaches below middle C
    int nHighReach = 0; // how far the highest slice reaches above it
};

MeasureLean WeighMeasure(const CTrackMeasure* pMeasure) {
    MeasureLean lean;
    if (pMeasure == nullptr) {
        return lean;
    }
    for (const CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
         s = s->GetLater()) {
        if (s->GetFirstNote() == nullptr) {
            continue;
        }
        const int h = s->GetFirstNote()->GetPitch();
        const int l = s->GetLastNote()->GetPitch();
        if (h > kMiddleC) {
            lean.nBalance += h - kMiddleC;
        }
        if (l < kMiddleC) {
            lean.nBalance += l - kMiddleC;
        }
        if (l < kLowDecisionPitch) {
            lean.nLowDepth = std::max(lean.nLowDepth, kMiddleC - l);
        }
        if (h >= kHighDecisionPitch) {
            lean.nHighReach = std::max(lean.nHighReach, h - kMiddleC);
        }
    }
    return lean;
}

} // namespace

void SetClefInMeasures(CUndoManager* pUndo, int nFirst, int nLast, CTrack* pTrack, int nClef) {
    for (int i = nFirst; i <= nLast; ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, pUndo, false);
        QV_ASSERT(pMeasure != nullptr);
        pMeasure->SetClef(pUndo, nClef);
    }
}

void ChooseClefs(CUndoManager* pUndo, CTrack* pTrack) {
    const int nCount = pTrack->GetMeasureCount();
    if (pTrack->IsDrum() && pTrack->GetStaffType() == 1) {
        if (nCount > 0) {
            pTrack->SetClefRange(pUndo, 0, nCount - 1, CLEF_PERCUSSION);
        }
        return;
    }
    int nBalance = 0;
    int nRunStart = 0;
    for (int i = 0; i < nCount; ++i) {
        const MeasureLean lean = WeighMeasure(pTrack->GetMeasure(i, nullptr, false));
        int nClef = CLEF_NONE;
        if (lean.nLowDepth != 0 || lean.nHighReach != 0) {
            if (lean.nLowDepth > lean.nHighReach) {
                nClef = CLEF_BASS;
            } else if (lean.nHighReach > lean.nLowDepth) {
                nClef = CLEF_TREBLE;
            }
        } else {
            nBalance += lean.nBalance;
        }
        if (nClef == CLEF_NONE && i == nCount - 1) {
            nClef = nBalance < 0 ? CLEF_BASS : CLEF_TREBLE;
        }
        if (nClef != CLEF_NONE) {
            SetClefInMeasures(pUndo, nRunStart, i, pTrack, nClef);
            nBalance = nClef == CLEF_BASS ? -kCarriedBalance : kCarriedBalance;
            nRunStart = i + 1;
        }
    }
}

} // namespace QV
