/*
 * Fills the timing fields of a measure's chords in two passes: m_nSpan in one, m_nGraceShift and
 * m_nGraceTicksAfter in the other. Both passes share one walk along the staff row, which hands
 * over each cell's chords by voice, and both keep a small state per voice that moves forward in
 * time. The result therefore depends on the row being in time order. That state lives for one
 * call, so nothing carries over a barline.
 */
#include "engine/layout/CHORDDUR.h"

#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

namespace {

// The chord cells of the measure at ordinary times, in time order, each with its chords by
// voice (rests included).
template <class FN> void ForEachChordCell(CMeasure* pMeasure, FN fn) {
    for (CCell* p = pMeasure->GetFirstCell(CMeasure::kStaffRow); p != nullptr;
         p = p->m_pNextInRow) {
        // Skipped cells never reach the callback, so their chords keep whatever fields they had.
        if (!p->IsChordCell() || !p->GetTime().IsOrdinary()) {
            continue;
        }
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CChordCell)));
        CChord* chords[3] = {nullptr, nullptr, nullptr};
        static_cast<CChordCell*>(p)->GetChordsByVoice(&chords[0], &chords[1], &chords[2], TRUE);
        fn(static_cast<CChordCell*>(p), chords);
    }
}

int TicksOf(const CChord* pChord) {
    return pChord->GetCell()->GetTime().GetTicks();
}

} // namespace

void SetChordSpans(CMeasure* pMeasure, CConductor* /*pConductor*/, int nMeasure,
                   CEngravingFilter* /*pFilter*/) {
    QV_ASSERT(pMeasure->GetMeasureNumber() == nMeasure);
    // Holds, per voice, the chord whose span is still open. Slot 0 is never open together with
    // slot 1 or 2, because a new chord first closes what it replaces.
    CChord* pending[3] = {nullptr, nullptr, nullptr};
    auto end = [&](int v, const CChord* pAt) {
        pending[v]->m_nSpan = TicksOf(pAt) - TicksOf(pending[v]);
        pending[v] = nullptr;
    };
    ForEachChordCell(pMeasure, [&](CChordCell*, CChord* const chords[3]) {
        for (int v = 0; v < 3; ++v) {
            QV_ASSERT(chords[v] == nullptr || chords[v]->GetMeasureNumber() == nMeasure);
        }
        QV_ASSERT(chords[0] == nullptr || (chords[1] == nullptr && chords[2] == nullptr));
        if (CChord* c = chords[0]) {
            if (pending[0] != nullptr) {
                QV_ASSERT(pending[1] == nullptr && pending[2] == nullptr);
                end(0, c);
            } else {
                for (int v = 1; v <= 2; ++v) {
                    if (pending[v] != nullptr) {
                        end(v, c);
                    }
                }
            }
            pending[0] = c;
        }
        for (int v = 1; v <= 2; ++v) {
            CChord* c = chords[v];
            if (c == nullptr) {
                continue;
            }
            // When both voices start where voice 0 stops, voice 1 closes the voice-0 chord and
            // voice 2 finds nothing open and just starts. In 4/4 (1920 ticks), with voice 0 at 0,
            // both voices at 480 and voice 0 again at 960, the spans are 480, 480, 480 and 960.
            if (pending[v] != nullptr) {
                QV_ASSERT(pending[0] == nullptr);
                end(v, c);
            } else if (pending[0] != nullptr) {
                end(0, c);
            }
            pending[v] = c;
        }
    });
    // Chords still open run to the end given by the meter. A measure without chords leaves the
    // slots null and changes nothing.
    const int nLength = TIMEVALUE(pMeasure->GetMeter()).GetTicks();
    for (CChord* p : pending) {
        if (p != nullptr) {
            p->m_nSpan = nLength - TicksOf(p);
        }
    }
}

void SetGraceOffsets(CMeasure* pMeasure) {
    // The sums collect grace lengths waiting for a principal; the remembered chords are those that
    // later grace chords lengthen.
    int sums[3] = {0, 0, 0};
    CChord* remembered[3] = {nullptr, nullptr, nullptr};
    // This adds to the field and nothing here clears it, so chords must arrive with zero ticks
    // after, or a second run would count the graces twice.
    auto addAfter = [](CChord* pTo, int nTicks) {
        if (pTo != nullptr) {
            pTo->m_nGraceTicksAfter += nTicks;
        }
    };
    ForEachChordCell(pMeasure, [&](CChordCell*, CChord* const chords[3]) {
        if (CChord* c = chords[0]) {
            const int k = c->m_nKind;
            if (k == CChord::kKindGraceBefore) {
                sums[0] += c->GetDurevadDuration();
                sums[1] = sums[2] = 0;
                remembered[0] = c;
                remembered[1] = remembered[2] = nullptr;
                return;
            }
            if (k == CChord::kKindGraceAfter) {
                const int nLength = c->GetDurevadDuration();
                // Slot 0 stays set afterwards, so a run of these chords adds up on one voice-0
                // chord. When it is null, the last chords of both voices take the length.
                if (remembered[0] != nullptr) {
                    addAfter(remembered[0], nLength);
                } else {
                    addAfter(remembered[1], nLength);
                    addAfter(remembered[2], nLength);
                }
                sums[0] = sums[1] = sums[2] = 0;
                remembered[1] = remembered[2] = nullptr;
                return;
            }
            // Two graces of 60 before the principal leave a sum of 120 and a shift of -120. Other
            // principals take no shift but still clear the sums below.
            if (k == CChord::kKindAfterGrace && sums[0] >= 0) {
                c->m_nGraceShift = -sums[0];
            }
            sums[0] = sums[1] = sums[2] = 0;
            remembered[0] = c;
            remembered[1] = remembered[2] = nullptr;
            return;
        }
        for (int v = 1; v <= 2; ++v) {
            CChord* c = chords[v];
            if (c == nullptr) {
                continue;
            }
            const int k = c->m_nKind;
            if (k == CChord::kKindGraceBefore) {
                sums[v] += c->GetDurevadDuration();
                sums[0] = 0;
                remembered[v] = c;
            } else if (k == CChord::kKindGraceAfter) {
                const int nLength = c->GetDurevadDuration();
                addAfter(remembered[v], nLength);
                addAfter(remembered[0], nLength);
                sums[v] = sums[0] = 0;
            } else {
                if (k == CChord::kKindAfterGrace && sums[v] >= 0) {
                    c->m_nGraceShift = -sums[v];
                }
                sums[v] = sums[0] = 0;
                remembered[v] = c;
            }
        }
        // A voice-0 chord can take grace ticks from voices 1 and 2 only in the cell right after
        // it.
        remembered[0] = nullptr;
    });
}

} // namespace QV
