// The road of a simple song to a drawn page: the song's engraving run makes the notation,
// a hand layout stands in for the spacing of the layout worker, and the page is drawn
// through the drawing context (a PNG to look at and the recording compared as text).
#include "SimpleSongFixture.h"

#include "ReviewedDrawing.h"

#include <gtest/gtest.h>

using namespace QV;
using namespace QV::test;

namespace {

constexpr int kColumn = 1000;
constexpr int kFirstColumn = 1600;

class SimpleSongRoadTest : public SimpleSongFixture {
public:
    // The first column kFirstColumn wide, the others kColumn; the start-of-measure objects
    // at fixed steps, the chords spread by time, the barline at the column's end; the first
    // measure begins with the clef and the key signature.
    CSystem* LayOut() {
        CSystem* pSystem = score->GetPage(0)->GetSystem(0);
        const int nWidth = kFirstColumn + 3 * kColumn;
        pSystem->m_offset = POINT{160, 480};
        pSystem->m_size = SIZE{nWidth, 256};
        for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
            pSystem->GetStaff(k)->m_nWidth = nWidth;
        }
        pSystem->UpdateStartClefs(score.get(), 0, TRUE);
        pSystem->UpdateKeySignatures(score.get(), 0, TRUE);
        int x = 0;
        for (int m = 0; m < 4; ++m) {
            CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
            const int nColumn = m == 0 ? kFirstColumn : kColumn;
            pColumn->m_nX = x;
            pColumn->m_nWidth = nColumn;
            x += nColumn;
            const int nFirst = m == 0 ? 640 : 120;
            int nSentinelX = 40;
            for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
                CVerticalSlice* pSlice = pColumn->GetSlice(i);
                if (pSlice->HasOrdinaryTime()) {
                    pSlice->m_nX =
                        nFirst + pSlice->GetTime().GetTicks() * (nColumn - nFirst - 80) / 1920;
                } else if (pSlice->GetTime() == g_tvMeasureEnd) {
                    pSlice->m_nX = nColumn;
                } else {
                    pSlice->m_nX = nSentinelX;
                    nSentinelX += 200;
                }
            }
        }
        return pSystem;
    }

    void Draw(CDC* pDC, int nZoom) {
        CDurevaDC dc(pDC, 120, nZoom, 0, 0, FALSE, FALSE);
        score->GetPage(0)->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0,
                                                    kSentinelOrigin.x, kSentinelOrigin.y);
    }
};

TEST_F(SimpleSongRoadTest, TheSongIsEngravedAndDrawn) {
    WriteSong();
    ASSERT_TRUE(Engrave());
    ASSERT_EQ(1, score->GetPageCount());
    ASSERT_EQ(1, score->GetPage(0)->GetSystemCount());
    LayOut();
    const int nZoom = 96;
    const int w = (kFirstColumn + 3 * kColumn + 400) * 9 * 3 / 2 / 64;
    const int h = 1300 * 9 * 3 / 2 / 64;
    ExpectReviewedDrawing("simple-song-road", w, h, [&](CDC* pDC) { Draw(pDC, nZoom); });
}

} // namespace
