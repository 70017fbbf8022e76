// Beamed groups and tuplets built by hand on one staff, laid out by their own geometry and
// drawn through the drawing context: into an image to look at, and recorded as text
// compared with the reviewed drawing. The same chords answer the beam's and tuplet's
// placement on real chords (end chords, rectangles, side and bracket).
#include "tests/engine/notation/ReviewedDrawing.h"
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/TUPLET.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <fstream>
#include <sstream>

namespace QV::test {
namespace {

// One head per chord: (ticks, staff step), with the chord's note value.
struct Note {
    int nTicks, nStep, nValue;
};

class BeamDrawingTest : public MeasureFixture {
public:
    static constexpr int kWidth = 1400;
    BeamDrawingTest() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        ctx = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        system = AddSystem(0, 2, 300, {}, kWidth);
    }

    // Chords of one stem direction at x 200 + ticks * 1000 / 1920 in the measure, with
    // stems 3.5 staff spaces long.
    std::vector<CChord*> AddChords(int m, int nStem, std::vector<Note> notes) {
        std::vector<CChord*> chords;
        CMeasure* pMeasure = system->GetStaff(0)->GetMeasure(m);
        for (const Note& n : notes) {
            CChord* pChord = AddChord(system, pMeasure, n.nTicks, {}, 200 + n.nTicks * 1000 / 1920);
            auto* pHead = new CNoteHead(pChord, PitchOfStaffPosition(1377, 0, 0, n.nStep, nullptr));
            pHead->m_nStaffStep = n.nStep;
            pHead->m_bLeftColumn = nStem == 1 ? 1 : 0;
            pChord->m_nKind = CChord::kKindOrdinary;
            pChord->m_nStemDirection = nStem;
            pChord->m_nNoteValue = n.nValue;
            pChord->m_nSpan = 1920 / 4 >> std::max(0, n.nValue);
            pChord->m_nStemEndY = 32 * n.nStep + (nStem == 1 ? -224 : 224);
            chords.push_back(pChord);
        }
        return chords;
    }

    CBeam* Beam(const std::vector<CChord*>& chords, std::vector<std::pair<int, int>> counts) {
        auto* pBeam = new CBeam(chords.front()->GetMeasure());
        pBeam->m_nStemDirection = chords.front()->GetStemDirection();
        for (std::size_t i = 0; i < chords.size(); ++i) {
            pBeam->AddNode(chords[i], counts[i].first, counts[i].second);
        }
        return pBeam;
    }

    CTuplet* Tuplet(const std::vector<CChord*>& chords) {
        auto* pTuplet = new CTuplet(chords.front()->GetMeasure(), chords.front()->GetTime(), 3);
        for (auto it = chords.rbegin(); it != chords.rend(); ++it) {
            pTuplet->AddChord(*it); // in any order
        }
        return pTuplet;
    }

    // Measure 0: four rising eighths (clamped), an eighth and two sixteenths stems down, a
    // dotted eighth and a sixteenth (a left stub). Measure 1: a beamed eighth triplet (its
    // number only) and a quarter triplet below the staff (with its bracket).
    void Build() {
        upRising = AddChords(0, 1, {{0, 8, 1}, {240, 6, 1}, {480, 4, 1}, {720, 1, 1}});
        Beam(upRising, {{0, 1}, {1, 1}, {1, 1}, {1, 0}});
        down = AddChords(0, 2, {{960, -1, 1}, {1200, 0, 2}, {1320, 2, 2}});
        Beam(down, {{0, 1}, {1, 2}, {2, 0}});
        stub = AddChords(0, 1, {{1440, 7, 1}, {1800, 5, 2}});
        Beam(stub, {{0, 1}, {2, 0}});
        triplet = AddChords(1, 1, {{0, 7, 1}, {160, 6, 1}, {320, 5, 1}});
        Beam(triplet, {{0, 1}, {1, 1}, {1, 0}});
        Tuplet(triplet);
        quarters = AddChords(1, 2, {{960, 1, 0}, {1280, 3, 0}, {1600, 0, 0}});
        Tuplet(quarters);
        // The system lays out the beams of both measures; the tuplets follow them.
        system->PrepareMeasures(ctx.get());
        for (int m = 0; m < 2; ++m) {
            PrepareMeasureTuplets(system->GetStaff(0)->GetMeasure(m), ctx.get());
        }
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> ctx;
    CSystem* system = nullptr;
    std::vector<CChord*> upRising, down, stub, triplet, quarters;
};

TEST_F(BeamDrawingTest, BeamsAndTupletsDrawn) {
    Build();
    const int nZoom = 128;
    const int w = 3000 * 9 * 2 / 64;
    const int h = 900 * 9 * 2 / 64;
    ExpectReviewedDrawing("beams-and-tuplets", w, h, [&](CDC* pDC) { Draw(pDC, nZoom); });
}

// A beam is one filled outline in the device's own pixels, at the corners the beam's
// geometry gives, on the screen and on a printer alike: never a region cut into pixel rows.
TEST(BeamOutline, IsAFilledPathAtTheDevicesResolution) {
    for (int nDpi : {96, 600}) {
        auto* pDevice = new CRecordingDevice(nDpi, nDpi, 8000, 8000, nDpi != 96);
        CDC dc(pDevice);
        CDurevaDC ctx(&dc, 120, 64, 0, 0, FALSE, FALSE);
        const int k = nDpi / 96;
        // Stem up, rising from (100, 200) to (400, 140) in pixels of 96 dots per inch.
        ctx.DrawBeamSegment(1, FALSE, 1, FALSE, FALSE, 100 * k, 200 * k, 400 * k, 140 * k,
                            100 * k, 400 * k, nullptr);
        const int t = ctx.Metrics().beamThicknessDev;
        const auto yAt = [&](int x) { return 200 * k - 1 + (-60 * k) * (x - 100 * k) / (300 * k); };
        const int xs = 100 * k + 1;
        const int xe = 400 * k;
        std::ostringstream expected;
        expected << "Path fill #000000 alternate: M " << xs << ',' << yAt(xs) << " L " << xe << ','
                 << yAt(xe) << " L " << xe << ',' << yAt(xe) + t << " L " << xs << ','
                 << yAt(xs) + t << " Z\n";
        EXPECT_EQ(expected.str(), pDevice->Text()) << nDpi << " dots per inch";
    }
}

TEST_F(BeamDrawingTest, GeometryOnChords) {
    Build();
    CDurevaDC* pDC = ctx.get();
    // The rising eighths: clamped to 15/100 between the end stems, every stem reaching the
    // beam, and the rectangle from the first stem to the last over one beam.
    CBeam* pBeam = upRising.front()->GetBeam();
    const int xA = upRising.front()->GetStemX(pDC);
    const int xB = upRising.back()->GetStemX(pDC);
    const int yA = pBeam->GetFirstNode()->GetStemEnd();
    const int yB = pBeam->GetLastNode()->GetStemEnd();
    EXPECT_EQ(-((xB - xA) * 15 / 100), yB - yA);
    for (CBeamNode* p = pBeam->GetFirstNode(); p != nullptr; p = p->GetNext()) {
        EXPECT_LE(p->GetStemEnd(), p->GetChord()->m_nStemEndY);
    }
    const RECT r = pBeam->GetLocalRect(pDC, FALSE);
    EXPECT_EQ(xA, r.left);
    EXPECT_EQ(xB, r.right);
    EXPECT_EQ(std::min(yA, yB), r.top);
    EXPECT_EQ(std::max(yA, yB) + pDC->Metrics().beamThicknessLog, r.bottom);
    // The sixteenths' beam reaches two levels down from the line (stems down: upward).
    const RECT d = down.front()->GetBeam()->GetLocalRect(pDC, FALSE);
    const int e = pDC->Metrics().staffSpaceLog + pDC->Metrics().beamThicknessLog;
    EXPECT_EQ(std::min(down.front()->GetBeamNode()->GetStemEnd(),
                       down.back()->GetBeamNode()->GetStemEnd()) -
                  e,
              d.top);

    // The tuplets: chained in time order whatever the order added; beamed exactly together
    // shows the number alone above, the quarters a bracket below.
    for (const auto* chords : {&triplet, &quarters}) {
        CTuplet* pTuplet = chords->front()->GetTuplet();
        ASSERT_NE(nullptr, pTuplet);
        EXPECT_EQ(*chords, pTuplet->GetChords());
        EXPECT_EQ(chords->back(), pTuplet->GetLastChord());
    }
    CTuplet* pBeamed = triplet.front()->GetTuplet();
    EXPECT_EQ(0, pBeamed->m_bBracketShown);
    EXPECT_EQ(1, pBeamed->m_bAbove);
    EXPECT_EQ(CTuplet::kHookLength, pBeamed->m_nHookLength);
    CTuplet* pQuarters = quarters.front()->GetTuplet();
    EXPECT_EQ(1, pQuarters->m_bBracketShown);
    EXPECT_EQ(0, pQuarters->m_bAbove);
    // Below the chords: the bracket line lies below every stem end by half the number.
    pQuarters->ComputeGeometry(pDC);
    for (CChord* p : quarters) {
        EXPECT_GE(std::min(pQuarters->m_y1, pQuarters->m_y2), p->m_nStemEndY);
    }
    // The measure owns them: its walk visits its beams and tuplets.
    CMeasure* pMeasure = system->GetStaff(0)->GetMeasure(1);
    ASSERT_NE(nullptr, pMeasure->GetTupletList());
    EXPECT_EQ(2u, pMeasure->GetTupletList()->GetTuplets().size());
    EXPECT_EQ(pMeasure, pQuarters->GetParent());
}

TEST_F(BeamDrawingTest, MidMeasureClefLiftsTheBeam) {
    // Eighths on the middle line at 0, 480 and 960 ticks, a clef change before the second
    // and one after the last: only the first lies strictly between the beam's ends.
    CMeasure* pMeasure = system->GetStaff(0)->GetMeasure(0);
    const TIMEVALUE change(480, 1920, CClef::kChangeGrace, true);
    Slice(system, 0, change, 400);
    auto* pClef = new CClef(0, change, system, pMeasure, 354);
    const TIMEVALUE after(1440, 1920, CClef::kChangeGrace, true);
    Slice(system, 0, after, 900);
    new CClef(0, after, system, pMeasure, 1377);
    for (const int nStem : {1, 2}) {
        std::vector<CChord*> chords = AddChords(0, nStem, {{0, 4, 1}, {480, 4, 1}, {960, 4, 1}});
        for (CChord* p : chords) {
            p->m_nStemEndY = nStem == 1 ? 0 : 160; // short stems, inside the staff
        }
        CBeam* pBeam = Beam(chords, {{0, 1}, {1, 1}, {1, 0}});
        pBeam->ComputeGeometry(ctx.get());
        RECT r = pClef->GetLocalRect(ctx.get(), FALSE);
        OffsetRect(&r, pClef->GetSlice()->GetOffset().x, 0);
        const int nExpected = nStem == 1 ? std::min(0, static_cast<int>(r.top) - 64)
                                         : std::max(160, static_cast<int>(r.bottom) + 64);
        for (CBeamNode* p = pBeam->GetFirstNode(); p != nullptr; p = p->GetNext()) {
            EXPECT_EQ(nExpected, p->GetStemEnd()) << nStem;
        }
        EXPECT_NE(nStem == 1 ? 0 : 160, nExpected) << "the clef reaches past the stems";
        for (CChord* p : chords) {
            p->Delete(TRUE, TRUE, FALSE, FALSE);
        }
    }
}

} // namespace
} // namespace QV::test
