// A score built by hand over the fixture song (8 measures of 4/4, one track "Flute"):
// systems of measure columns 640 wide with the track's staff, slices placed where a test
// asks, and helpers that add chord cells with note heads on given staff steps.
#pragma once

#include "SongBytes.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <memory>
#include <vector>

namespace QV::test {

inline constexpr int kColumnWidth = 640;

class MeasureFixture : public SongFixture {
public:
    static constexpr int kMeasures = 8;
    MeasureFixture() {
        conductor->AppendMeasures(nullptr, kMeasures - 4, nullptr);
        track->GetMeasure(kMeasures - 1, nullptr, true);
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
        page = score->AddNewPage(0);
    }
    ~MeasureFixture() override { score.reset(); }

    // Draws the page through a drawing context at the zoom, music font size 120.
    void Draw(CDC* pDC, int nZoom) {
        CDurevaDC dc(pDC, 120, nZoom, 0, 0, FALSE, FALSE);
        page->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0, kSentinelOrigin.x,
                                       kSentinelOrigin.y);
    }

    // A system of the measures [first, first + count) at y, with one staff per track
    // given (the fixture's track when none), its columns nWidth wide.
    CSystem* AddSystem(int nFirst, int nCount, int y, std::vector<CTrack*> tracks = {},
                       int nWidth = kColumnWidth) {
        if (tracks.empty()) {
            tracks.push_back(track);
        }
        auto* pSystem = new CSystem(page, nFirst);
        pSystem->m_offset = POINT{0, y};
        pSystem->m_size = SIZE{nWidth * nCount, 256};
        page->AddSystem(pSystem);
        for (int i = 0; i < nCount; ++i) {
            CVerticalMeasure* p = pSystem->AddVerticalMeasure();
            p->m_nX = nWidth * i;
            p->m_nWidth = nWidth;
            p->m_meter = METER::FromGroups(4, 0, 0, 0, 4);
        }
        int nTop = 0;
        for (CTrack* pTrack : tracks) {
            auto* pStaff = new CStaff(pSystem, pTrack, nCount);
            pStaff->m_nTop = nTop;
            pStaff->m_nWidth = nWidth * nCount;
            pSystem->AddStaff(pStaff);
            nTop += 512;
        }
        return pSystem;
    }

    // The slice at the time in the column of the measure, at x in the column.
    static CVerticalSlice* Slice(CSystem* pSystem, int m, const TIMEVALUE& time, int x,
                                 int nRightExtent = 0) {
        CVerticalSlice* p = pSystem->GetVerticalMeasure(m)->FindOrCreateSlice(time);
        p->m_nX = x;
        p->m_nLeftExtent = 0;
        p->m_nRightExtent = nRightExtent;
        return p;
    }

    // A chord of voice 0 at the ticks with note heads of (pitch, staff step).
    static CChord* AddChord(CSystem* pSystem, CMeasure* pMeasure, int nTicks,
                            std::vector<std::pair<int, int>> heads, int x = 0) {
        const int m = pMeasure->GetMeasureNumber();
        CVerticalSlice* pSlice =
            pSystem->GetVerticalMeasure(m)->FindOrCreateSlice(TIMEVALUE(nTicks));
        if (x != 0) {
            pSlice->m_nX = x;
        }
        CChordCell* pCell = pSlice->GetChordCell(m, pSystem, pMeasure, TRUE);
        auto* pChord = new CChord(pCell, 0);
        for (auto [nPitch, nStep] : heads) {
            auto* pHead = new CNoteHead(pChord, nPitch);
            pHead->m_nStaffStep = nStep;
            pHead->m_offset = POINT{0, nStep * 32};
            pHead->m_rect = RECT{0, -32, 76, 32};
        }
        return pChord;
    }

    CTrackMeasure* TM(int m) { return track->GetMeasure(m, nullptr, false); }

    std::unique_ptr<CScore> score;
    CPage* page = nullptr;
};

} // namespace QV::test
