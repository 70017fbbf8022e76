// A score tree built by hand for one song: a page with one system of the fixture song's
// staff, measure columns with slices, chord cells, chords and note heads at set places,
// and probes that draw a filled rectangle of their own colour, so that a walk's drawing
// can be read from the recording device's text.
#pragma once

#include "SongBytes.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <memory>
#include <string>
#include <vector>

namespace QV::test {

// Draws a 2 by 2 pixel square of its colour at its origin (device units).
inline void DrawProbe(CDurevaDC* pDC, int nColour) {
    const RECT r{0, 0, 2, 2};
    pDC->GetDC()->FillSolidRect(&r, RGB(nColour, 0, 0));
}

class CProbeChord : public CChord {
public:
    CProbeChord(CChordCell* pCell, int nVoice, int nColour) : CChord(pCell, nVoice), m_nColour(nColour) {}
    void Draw(CDurevaDC* pDC) override { DrawProbe(pDC, m_nColour); }
    int m_nColour;
};

class CProbeArticulation : public CArticulation {
public:
    CProbeArticulation(CChord* pChord, int nColour) : CArticulation(pChord), m_nColour(nColour) {}
    void Draw(CDurevaDC* pDC) override { DrawProbe(pDC, m_nColour); }
    int m_nColour;
};

class CProbeBeam : public CBeam {
public:
    CProbeBeam(CMeasure* pMeasure, int nColour) : CBeam(pMeasure), m_nColour(nColour) {}
    void Draw(CDurevaDC* pDC) override { DrawProbe(pDC, m_nColour); }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    int m_nColour;
    RECT m_rect{0, 0, 0, 0};
};

class CProbeSystem : public CSystem {
public:
    CProbeSystem(CPage* pPage, int nFirst, int nColour) : CSystem(pPage, nFirst), m_nColour(nColour) {}
    void Draw(CDurevaDC* pDC) override { DrawProbe(pDC, m_nColour); }
    int m_nColour;
};

// The drawing context of a recording device at 96 dpi: staff space 9 pixels, so 64
// logical units are 9 pixels.
struct RecordingContext {
    explicit RecordingContext(bool bPrinting = false)
        : device(new CRecordingDevice(96, 96, 2000, 2000, bPrinting)), dc(device),
          ctx(std::make_unique<CDurevaDC>(&dc, 120, 64, 0, 0, FALSE, FALSE)) {}
    CRecordingDevice* device;
    CDC dc;
    std::unique_ptr<CDurevaDC> ctx;
};

class TreeFixture : public SongFixture {
public:
    // Page 1000 x 2000; a system at (0, 128) of 2 measures, each 640 wide, the staff at
    // y 0 of the system, 256 high. Measure 0 has slices at 0 and 480 ticks, measure 1 at 0.
    // Chords (colour, voice, place): A (10) at measure 0 time 0 with pitches 72 and 60 and
    // an articulation (11); B (20) at measure 0 time 480, pitch 64; C (30) at measure 1
    // time 0, pitch 67, in voice 1. A beam (40) in measure 0 over A and B. The system draws
    // colour 50.
    TreeFixture() {
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(1000, 2000);
        Build();
    }
    ~TreeFixture() override { score.reset(); }

    void Build() {
        page = score->AddNewPage(0);
        system = new CProbeSystem(page, 0, 50);
        system->m_offset = POINT{0, 128};
        system->m_size = SIZE{1280, 256};
        page->AddSystem(system);
        for (int i = 0; i < 2; ++i) {
            CVerticalMeasure* p = system->AddVerticalMeasure();
            p->m_nX = 640 * i;
            p->m_nWidth = 640;
        }
        staff = new CStaff(system, track, 2);
        staff->m_nWidth = 1280;
        system->AddStaff(staff);
        a = AddChord(0, 0, 0, 10, {72, 60}, 64);
        articulation = new CProbeArticulation(a, 11);
        articulation->m_offset = POINT{0, -64};
        articulation->m_rect = RECT{0, 0, 64, 64};
        b = AddChord(0, 480, 0, 20, {64}, 0);
        c = AddChord(1, 0, 1, 30, {67}, 0);
        beam = new CProbeBeam(staff->GetMeasure(0), 40);
        beam->AddNode(a, 0, 1);
        beam->AddNode(b, 1, 0);
        beam->m_rect = RECT{0, 0, 384, 64};
    }

    CProbeChord* AddChord(int m, int nTicks, int nVoice, int nColour, std::vector<int> pitches,
                          int x) {
        CMeasure* pMeasure = staff->GetMeasure(m);
        CVerticalSlice* pSlice =
            system->GetVerticalMeasure(m)->FindOrCreateSlice(TIMEVALUE(nTicks));
        pSlice->m_nX = nTicks == 0 ? x : 320;
        pSlice->m_nLeftExtent = 32;
        pSlice->m_nRightExtent = 96;
        CChordCell* pCell = pSlice->GetChordCell(m, system, pMeasure, TRUE);
        auto* pChord = new CProbeChord(pCell, nVoice, nColour);
        pChord->m_rect = RECT{0, 0, 64, 128};
        for (int nPitch : pitches) {
            auto* pHead = new CNoteHead(pChord, nPitch);
            pHead->m_offset = POINT{0, (72 - nPitch) * 8};
            pHead->m_rect = RECT{0, 0, 64, 64};
        }
        return pChord;
    }

    std::unique_ptr<CScore> score;
    CPage* page = nullptr;
    CProbeSystem* system = nullptr;
    CStaff* staff = nullptr;
    CProbeChord* a = nullptr;
    CProbeChord* b = nullptr;
    CProbeChord* c = nullptr;
    CProbeArticulation* articulation = nullptr;
    CProbeBeam* beam = nullptr;
};

} // namespace QV::test
