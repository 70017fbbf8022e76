// Chords, rests and ties built by hand and given their stems, heads, rests, accidentals,
// dots and tie directions by the engraving run's measure passes, then drawn: seconds on
// both sides of the stem, stacked accidentals, two voices moved apart with their dots,
// rests by voice and ties above and below.
#include "tests/engine/notation/ReviewedDrawing.h"
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/layout/Layout.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Tie.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace QV::test {
namespace {

class EngravedCellsDrawingTest : public MeasureFixture {
public:
    EngravedCellsDrawingTest() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        ctx = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        system = AddSystem(0, 2, 300, {}, 1300);
    }

    CChordCell* Cell(int m, int nTicks) {
        CVerticalSlice* pSlice = Slice(system, m, TIMEVALUE(nTicks), 400 + nTicks * 800 / 1920);
        return pSlice->GetChordCell(m, system, system->GetStaff(0)->GetMeasure(m), TRUE);
    }

    // A chord of the voice with heads on the steps (top first), each with the accidental.
    CChord* Chord(int m, int nTicks, int nVoice, std::vector<int> steps, int nValue, int nSpan,
                  int nDots = 0, int nAccidental = kAccNone) {
        auto* pChord = new CChord(Cell(m, nTicks), nVoice);
        pChord->m_nKind = CChord::kKindOrdinary;
        pChord->m_nNoteValue = nValue;
        pChord->m_nDots = nDots;
        pChord->SetTickOffset(nSpan);
        for (const int nStep : steps) {
            auto* pHead = new CNoteHead(pChord, PitchOfStaffPosition(1377, 0, 0, nStep, nullptr));
            pHead->m_nStaffStep = nStep;
            pHead->m_nAccidental = nAccidental;
        }
        return pChord;
    }

    CRest* Rest(int m, int nTicks, int nVoice, int nValue, int nSpan) {
        auto* pRest = new CRest(Cell(m, nTicks), nVoice);
        pRest->m_nKind = CChord::kKindOrdinary;
        pRest->m_nNoteValue = nValue;
        pRest->SetTickOffset(nSpan);
        return pRest;
    }

    void Build() {
        Chord(0, 0, 0, {2, 3, 4}, 0, 480, 0, kAccSharp);
        Chord(0, 480, 0, {6, 8, 10}, 0, 480, 0, kAccFlat);
        Chord(0, 960, 1, {4}, 0, 720, 1);
        Chord(0, 960, 2, {5}, 0, 720, 1);
        Chord(0, 1680, 1, {1}, 1, 240);
        Rest(0, 1680, 2, 1, 240);
        CChord* pFrom = Chord(1, 0, 0, {5, 7}, 0, 480);
        CChord* pTo = Chord(1, 480, 0, {5, 7}, 0, 480);
        for (int i = 0; i < 2; ++i) {
            new CTie(pFrom->GetNoteHeads()[static_cast<size_t>(i)],
                     pTo->GetNoteHeads()[static_cast<size_t>(i)]);
        }
        Rest(1, 960, 0, 0, 480);
        Chord(1, 1440, 0, {-1}, 0, 480, 0, kAccNatural);
        CEngravingPasses passes;
        for (int m = 0; m < 2; ++m) {
            for (MeasurePass pass : kMeasurePassOrder) {
                passes.RunMeasurePass(pass, system->GetStaff(0)->GetMeasure(m), track, ctx.get());
            }
        }
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> ctx;
    CSystem* system = nullptr;
};

TEST_F(EngravedCellsDrawingTest, StemsHeadsAccidentalsDotsRestsAndTiesDrawn) {
    Build();
    const int nZoom = 128;
    const int w = 2800 * 9 * 2 / 64;
    const int h = 900 * 9 * 2 / 64;
    ExpectReviewedDrawing("engraved-cells", w, h, [&](CDC* pDC) { Draw(pDC, nZoom); });
}

} // namespace
} // namespace QV::test
