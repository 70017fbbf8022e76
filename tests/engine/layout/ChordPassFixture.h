// Staff measures built by hand for the stem, head, rest, accidental, dot and tie passes:
// chords and rests of a voice at a time, their heads on staff steps (the pitch follows the
// step), measured through a metrics-only drawing context at music-font size 120.
#pragma once

#include "StaffMeasureFixture.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Tie.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <memory>
#include <vector>

namespace QV::test {

class ChordPassFixture : public MeasureFixture {
public:
    ChordPassFixture() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        dc = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        system = AddSystem(0, 2, 500, {}, 2500);
    }

    CMeasure* Measure(int m = 0) const { return system->GetStaff(0)->GetMeasure(m); }

    CChordCell* Cell(int nTicks, int m = 0) {
        CVerticalSlice* pSlice = Slice(system, m, TIMEVALUE(nTicks), 100 + nTicks / 2);
        return pSlice->GetChordCell(m, system, Measure(m), TRUE);
    }

    // A chord of the voice with heads on the steps (top first), a span of nTicks.
    CChord* Chord(int nTicks, int nVoice, std::vector<int> steps, int nNoteValue = 0,
                  int nSpan = 480, int m = 0) {
        auto* pChord = new CChord(Cell(nTicks, m), nVoice);
        pChord->m_nKind = CChord::kKindOrdinary;
        pChord->m_nNoteValue = nNoteValue;
        pChord->SetTickOffset(nSpan);
        for (const int nStep : steps) {
            auto* pHead = new CNoteHead(pChord, 80 - nStep);
            pHead->m_nStaffStep = nStep;
        }
        return pChord;
    }

    CRest* Rest(int nTicks, int nVoice, int nNoteValue = 1, int nSpan = 240, int m = 0) {
        auto* pRest = new CRest(Cell(nTicks, m), nVoice);
        pRest->m_nKind = CChord::kKindOrdinary;
        pRest->m_nNoteValue = nNoteValue;
        pRest->SetTickOffset(nSpan);
        return pRest;
    }

    // A beam of the measure over the chords, in order.
    CBeam* Beam(const std::vector<CChord*>& chords, int m = 0) {
        auto* pBeam = new CBeam(Measure(m));
        for (CChord* p : chords) {
            pBeam->AddNode(p, 1, 1);
        }
        return pBeam;
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> dc;
    CSystem* system = nullptr;
};

} // namespace QV::test
