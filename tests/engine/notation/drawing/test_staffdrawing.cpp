// A system of two staves built in code, with a clef change, a key change and a meter
// change: drawn into an image to look at and recorded as text compared with the reviewed
// drawing; the location finder's table of clicks on it, and each drawn note head's centre
// read back as its own pitch and time.
#include "tests/engine/notation/ReviewedDrawing.h"
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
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

// A note head that draws its glyph on its staff step.
class CDrawnHead : public CNoteHead {
public:
    CDrawnHead(CChord* pChord, int nPitch, int nStep, CDurevaDC* pDC) : CNoteHead(pChord, nPitch) {
        m_nStaffStep = nStep;
        pDC->GetNoteHeadRect(kGlyphFilledHead, FALSE, nStep, 0, FALSE, FALSE, m_rect);
    }
    void Draw(CDurevaDC* pDC) override {
        pDC->SetMode(1);
        pDC->DrawNoteHead(kGlyphFilledHead, FALSE, m_nStaffStep, 0, FALSE, FALSE, 0, &m_dwFlags);
    }
};

struct StaffNote {
    int nStaff, m, nTicks, nStep;
};

// Flute (treble, alto from measure 1) over cello (bass); measures 0 and 1 in 4/4 without
// accidentals, measure 2 in 3/4 with one sharp. Re-barring the 4/4 measure 2 in 3/4 leaves
// its last beat as a measure of 1/4 (measure 3), so measure 4 shows its 4/4 again. A
// second system holds measures 3 and 4.
class StaffDrawingTest : public MeasureFixture {
public:
    static constexpr int kWidth = 1200; // each column
    StaffDrawingTest() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        ctx = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        cello = song->GetTrackList()->AddTrack(nullptr, true, track, false);
        cello->SetName(nullptr, "Cello");
        cello->GetMeasure(kMeasures - 1, nullptr, true);
        song->SyncStaffArrangements(nullptr);
        const METER threeFour = METER::FromGroups(3, 0, 0, 0, 4);
        song->BeginTransaction("Setup", 0);
        conductor->SetMeter(2, 2, threeFour, threeFour.GetBeamGrouping(), true);
        song->EndTransaction(0, TRUE);
        for (int m = 0; m < cello->GetMeasureCount(); ++m) {
            cello->GetMeasure(m, nullptr, false)->SetClef(nullptr, CLEF_BASS);
            if (m >= 1) {
                TM(m)->SetClef(nullptr, CLEF_ALTO);
            }
            if (m >= 2) {
                TM(m)->SetKey(nullptr, 1, ACC_SHARP, true);
                cello->GetMeasure(m, nullptr, false)->SetKey(nullptr, 1, ACC_SHARP, true);
            }
        }
        systems[0] = AddSystem(0, 3, 200, {track, cello}, kWidth);
        systems[1] = AddSystem(3, 2, 1600, {track, cello}, kWidth);
        for (CSystem* pSystem : systems) {
            pSystem->m_size.cy = 768;
            Engrave(pSystem);
        }
    }

    void Engrave(CSystem* pSystem) {
        for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
            const bool bStart = m == pSystem->GetFirstMeasure();
            CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
            METER meter;
            conductor->GetMeter(meter, m);
            pColumn->m_meter = meter;
            if (bStart) {
                new CBarline(pSystem, m, g_tvMeasureStart, nullptr);
            }
            new CBarline(pSystem, m, g_tvMeasureEnd, nullptr);
            for (int s = 0; s < pSystem->GetStaffCount(); ++s) {
                CMeasure* pMeasure =
                    pSystem->GetStaff(s)->GetMeasureAt(m - pSystem->GetFirstMeasure());
                pMeasure->UpdateStartClef(score.get(), pSystem, bStart);
                pMeasure->UpdateKeySignature(score.get(), pSystem, bStart);
                METER previous;
                conductor->GetMeter(previous, m > 0 ? m - 1 : 0);
                if (m == 0 || previous != meter) {
                    new CMeter(m, pSystem, pMeasure, meter);
                }
            }
            // Fixed places: clef, key, meter, then the beats across the rest.
            for (int i = 0; i < pColumn->GetSliceCount(); ++i) {
                CVerticalSlice* p = pColumn->GetSlice(i);
                const TIMEVALUE t = p->GetTime();
                p->m_nX = t == g_tvMeasureStart                          ? 0
                          : t == g_tvMeasureEnd                          ? kWidth
                          : t.IsStartSentinelOfOrder(CClef::kStartOrder) ? 24
                          : t.IsStartSentinelOfOrder(CKeySig::kOrder)    ? 230
                          : t.IsStartSentinelOfOrder(CMeter::kOrder)     ? 320
                                                                         : 0;
                p->m_nRightExtent = t.IsMeasureStartSentinel() ? 64 : 0;
            }
        }
    }

    // A chord with one drawn head at (staff, measure, ticks, step); its pitch is the step's
    // under the measure's clef and key.
    void AddNote(const StaffNote& n) {
        CSystem* pSystem = score->FindSystemForMeasure(n.m);
        CMeasure* pMeasure = pSystem->GetStaff(n.nStaff)->GetMeasure(n.m);
        METER meter;
        conductor->GetMeter(meter, n.m);
        const int x = 530 + n.nTicks * 600 / meter.GetLengthTicks();
        CVerticalSlice* pSlice = Slice(pSystem, n.m, TIMEVALUE(n.nTicks), x);
        CChordCell* pCell = pSlice->GetChordCell(n.m, pSystem, pMeasure, TRUE);
        auto* pChord =
            pCell->GetChords().empty() ? new CChord(pCell, 0) : pCell->GetChords().front();
        const KEYSIG key = pMeasure->GetKeySignature();
        const int nPitch = PitchOfStaffPosition(pMeasure->GetClefAt(TIMEVALUE(n.nTicks), true),
                                                key.m_nAccidentals, key.m_nKind, n.nStep, nullptr);
        heads.push_back(new CDrawnHead(pChord, nPitch, n.nStep, ctx.get()));
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> ctx;
    CTrack* cello = nullptr;
    CSystem* systems[2] = {};
    std::vector<CDrawnHead*> heads;
};

const StaffNote kNotes[] = {
    {0, 0, 0, 3},   {0, 0, 480, 2},  {0, 0, 960, 1},  {0, 0, 1440, -2}, // C D E A above
    {1, 0, 0, 8},   {1, 0, 960, 4},                                     // G2, D3
    {0, 1, 0, 4},   {0, 1, 960, 9},                                     // alto: C4, B3 below
    {1, 1, 0, 10},  {1, 1, 960, 6},  {0, 2, 0, 5},    {0, 2, 480, 4},
    {0, 2, 960, 1},                  // G major in 3/4
    {1, 2, 0, 2},   {1, 2, 960, 12}, // F sharp, ledger
    {0, 3, 0, 4},   {1, 3, 0, 8},    {0, 4, 960, -3}, {1, 4, 480, 2},
};

TEST_F(StaffDrawingTest, TwoStavesWithClefKeyAndMeterChanges) {
    for (const StaffNote& n : kNotes) {
        AddNote(n);
    }
    const int nZoom = 128;
    const int w = 3700 * 9 * 2 / 64;
    const int h = 2600 * 9 * 2 / 64;
    ExpectReviewedDrawing("two-staves", w, h, [&](CDC* pDC) { Draw(pDC, nZoom); });
}

TEST_F(StaffDrawingTest, ClicksOnTheStaves) {
    for (const StaffNote& n : kNotes) {
        AddNote(n);
    }
    // Staff tops: flute 200, cello 712 in the first system; 1600 and 2112 in the second.
    // x 680 is the note at 480 ticks of measure 0; x 1730 the note at 0 of measure 1.
    struct Click {
        const char* what;
        int x, y;
        BOOL bFound;
        int nMeasure, nTicks, nStaff, nPosition, nPitch;
    };
    const Click clicks[] = {
        {"top line", 680, 200, TRUE, 0, 480, 0, 0, 77},
        {"space below it", 680, 232, TRUE, 0, 480, 0, 1, 76},
        {"first ledger line above", 680, 136, TRUE, 0, 480, 0, -2, 81},
        {"just above the ledger line", 680, 125, TRUE, 0, 480, 0, -2, 81},
        {"below the ledger line", 680, 160, TRUE, 0, 480, 0, -1, 79},
        {"middle C below", 680, 520, TRUE, 0, 480, 0, 10, 60},
        {"between the staves, nearer the lower", 680, 648, TRUE, 0, 480, 1, -2, 60},
        {"bass middle line", 680, 840, TRUE, 0, 480, 1, 4, 50},
        {"alto after the clef change", 1730, 328, TRUE, 1, 0, 0, 4, 60},
        {"G major on the flute's F", 2930, 232, TRUE, 2, 0, 0, 1, 66},
        {"between systems, nearer the first", 680, 1100, TRUE, 0, 480, 1, 12, 36},
        {"between systems, nearer the second", 680, 1500, TRUE, 3, 0, 0, -3, 72},
        {"left of the systems", -10, 300, FALSE, 0, 0, 0, 0, 0},
    };
    for (const Click& c : clicks) {
        CFindLocation find(page, c.x, c.y, ctx.get(), TRUE, FALSE, FALSE,
                           CFindLocation::kNearestSlice, nullptr, nullptr, nullptr, 0);
        EXPECT_EQ(c.bFound, find.Find()) << c.what;
        if (!c.bFound) {
            continue;
        }
        EXPECT_EQ(c.nMeasure, find.m_nMeasure) << c.what;
        EXPECT_EQ(TIMEVALUE(c.nTicks), find.m_time) << c.what;
        ASSERT_NE(nullptr, find.m_pStaff) << c.what;
        EXPECT_EQ(c.nStaff, find.m_pSystem->GetStaffIndex(find.m_pStaff)) << c.what;
        EXPECT_EQ(c.nPosition, find.m_nStaffPosition) << c.what;
        EXPECT_EQ(c.nPitch, find.m_nPitch) << c.what;
    }
    // The staff position rounds down between positions, above the staff too.
    EXPECT_EQ(-2, CStaff::RoundToStaffPosition(-64));
    EXPECT_EQ(-1, CStaff::RoundToStaffPosition(-17));
    EXPECT_EQ(2, CStaff::RoundToStaffPosition(48));
}

TEST_F(StaffDrawingTest, EachDrawnHeadReadsBackAsItself) {
    for (const StaffNote& n : kNotes) {
        AddNote(n);
    }
    ASSERT_EQ(std::size(kNotes), heads.size());
    for (const CDrawnHead* pHead : heads) {
        const RECT r = pHead->GetAbsoluteRect(ctx.get());
        const int x = (r.left + r.right) / 2;
        const int y = (r.top + r.bottom) / 2;
        const CLocation where = pHead->GetLocation();
        for (BOOL bFindHead : {FALSE, TRUE}) {
            CFindLocation find(page, x, y, ctx.get(), TRUE, FALSE, bFindHead,
                               CFindLocation::kNearestSlice, nullptr, nullptr, nullptr, 0);
            ASSERT_TRUE(find.Find()) << pHead->GetPitch();
            EXPECT_EQ(where.m_nMeasure, find.m_nMeasure);
            EXPECT_EQ(where.m_offset, find.m_time);
            EXPECT_EQ(pHead->m_nStaffStep, find.m_nStaffPosition);
            EXPECT_EQ(pHead->GetPitch(), find.m_nPitch) << "measure " << where.m_nMeasure;
            EXPECT_EQ(bFindHead ? pHead : nullptr, find.m_pNoteHead);
        }
    }
}

} // namespace
} // namespace QV::test
