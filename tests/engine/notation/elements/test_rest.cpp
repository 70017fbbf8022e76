// Rests: their staff positions, the centred whole-measure rest, hand-built rests and tied
// notes drawn through the drawing context, deleting a rest, and the "Add Rest" edit.
#include "tests/engine/notation/ReviewedDrawing.h"
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/SpaceObject.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <QImage>
#include <QString>

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/engrave/Ennote.h"
#include "engine/song/Song.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace QV::test {
namespace {

// A note head that draws the half-note glyph on its staff step.
class CHalfHead : public CNoteHead {
public:
    CHalfHead(CChord* pChord, int nPitch, int nStep, CDurevaDC* pDC) : CNoteHead(pChord, nPitch) {
        m_nStaffStep = nStep;
        pDC->GetNoteHeadRect(kGlyphHalfHead, FALSE, nStep, 0, FALSE, FALSE, m_rect);
    }
    void Draw(CDurevaDC* pDC) override {
        pDC->SetMode(1);
        pDC->DrawNoteHead(kGlyphHalfHead, FALSE, m_nStaffStep, 0, FALSE, FALSE, 0, &m_dwFlags);
    }
};

// One system of four measures (1000 wide each) with barlines; measure 2 starts with a key.
class RestDrawingTest : public MeasureFixture {
public:
    static constexpr int kWidth = 1000;
    RestDrawingTest() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        ctx = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        system = AddSystem(0, 4, 200, {}, kWidth);
        for (int m = 0; m < 4; ++m) {
            if (m == 0) {
                Slice(system, m, g_tvMeasureStart, 0);
                new CBarline(system, m, g_tvMeasureStart, nullptr);
            }
            Slice(system, m, g_tvMeasureEnd, kWidth);
            new CBarline(system, m, g_tvMeasureEnd, nullptr);
        }
    }

    CMeasure* StaffMeasure(int m) const { return system->GetStaff(0)->GetMeasure(m); }

    CRest* AddRest(int m, int nTicks, int x, int nValue, int nDots, int nVoice = 0) {
        Slice(system, m, TIMEVALUE(nTicks), x);
        CChord* p = StaffMeasure(m)->GetOrCreateChord(TIMEVALUE(nTicks), nVoice, true, -1, system,
                                                      nullptr, true, false);
        auto* pRest = static_cast<CRest*>(p);
        pRest->m_nNoteValue = nValue;
        pRest->m_nDots = nDots;
        return pRest;
    }

    CNoteHead* AddHalfNote(int m, int nTicks, int x, int nPitch, int nStep) {
        Slice(system, m, TIMEVALUE(nTicks), x);
        CChord* p = StaffMeasure(m)->GetOrCreateChord(TIMEVALUE(nTicks), 0, false, -1, system,
                                                      nullptr, true, false);
        p->m_nNoteValue = -1;
        return new CHalfHead(p, nPitch, nStep, ctx.get());
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> ctx;
    CSystem* system = nullptr;
};

TEST_F(RestDrawingTest, StaffPositionByVoice) {
    const struct {
        int nVoice, nStaffType, nPosition;
    } cases[] = {{0, 5, 3}, {1, 5, 0}, {2, 5, 6}, {0, 1, -1}, {1, 1, -4}, {2, 1, 2}};
    int m = 0;
    for (const auto& c : cases) {
        track->SetStaffType(nullptr, c.nStaffType);
        CRest* pRest = AddRest(m % 4, 480 * (m / 4), 100, 0, 0, c.nVoice);
        EXPECT_EQ(c.nPosition, pRest->m_nStaffPosition) << c.nVoice << ' ' << c.nStaffType;
        ++m;
    }
}

TEST_F(RestDrawingTest, AWholeMeasureRestIsCentred) {
    // The whole rest's width w; measure 1 spans 1000 to 2000 on the page. A clef or key
    // before the first beat leaves the room from the first beat (x 300 in the column) to
    // the barline; spacers before it do not count.
    RECT whole;
    ctx->GetRestRect(-2, 3, 0, whole);
    const int w = whole.right - whole.left;
    const struct {
        const char* what;
        int nOrder; // of an object before the first beat, 0 none
        int nLeft;  // of the drawn rest, absolute
    } cases[] = {
        {"plain measure", 0, 1000 + (1000 - w) / 2},
        {"clef change first", CClef::kStartOrder, (1300 + 2000 - w) / 2},
        {"key first", CKeySig::kOrder, (1300 + 2000 - w) / 2},
        {"start spacer only", 10, 1000 + (1000 - w) / 2},
        {"end spacer only", 60, 1000 + (1000 - w) / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRest* pRest = StaffMeasure(1)->CreateMeasureRest(nullptr);
        EXPECT_EQ(1, pRest->m_bWholeMeasure);
        Slice(system, 1, TIMEVALUE(0), 300);
        CVerticalObject* pSpacer = nullptr;
        if (c.nOrder == CClef::kStartOrder) {
            new CClef(1, TIMEVALUE(TIMEVALUE::kStartSentinel, c.nOrder, 0, false), system,
                      StaffMeasure(1), CLEF_BASS);
        } else if (c.nOrder == CKeySig::kOrder) {
            new CKeySig(1, system, StaffMeasure(1), KEYSIG{2, ACC_SHARP});
        } else if (c.nOrder == 10) {
            pSpacer = system->GetVerticalMeasure(1)->CreateStartSpacer();
        } else if (c.nOrder == 60) {
            pSpacer = system->GetVerticalMeasure(1)->CreateEndSpacer();
        }
        EXPECT_EQ(c.nLeft, pRest->GetAbsolutePosition().x + pRest->GetCentredOffset(ctx.get()));
        // The whole-measure rest keeps out of the side outline.
        CAccumulateSide info;
        info.m_bTrackExtremes = TRUE;
        info.m_nSide = CAccumulateSide::kRight;
        pRest->AccumulateSide(&info);
        EXPECT_EQ(0, info.m_nRightExtent);
        StaffMeasure(1)->DeleteNotation();
        if (pSpacer != nullptr) {
            pSpacer->Delete(TRUE, TRUE, FALSE, TRUE);
        }
    }
}

TEST_F(RestDrawingTest, RestsAndTiedNotesDrawn) {
    // Measure 0: a quarter rest, a dotted eighth rest, a half note tied over the plain
    // barline to measure 1; measure 1: a half rest after it, and a half note tied over the
    // key change into measure 2; measure 3: a whole-measure rest. A hidden rest draws
    // nothing.
    AddRest(0, 0, 100, 0, 0);
    AddRest(0, 480, 300, 1, 1);
    CNoteHead* a = AddHalfNote(0, 960, 600, 71, 4);
    CNoteHead* b = AddHalfNote(1, 0, 100, 71, 4);
    AddRest(1, 480, 400, -1, 0);
    CNoteHead* c = AddHalfNote(1, 960, 700, 72, 3);
    new CKeySig(2, system, StaffMeasure(2), KEYSIG{1, ACC_SHARP});
    Slice(system, 2, TIMEVALUE(TIMEVALUE::kStartSentinel, CKeySig::kOrder, 0, false), 40);
    CNoteHead* d = AddHalfNote(2, 0, 500, 72, 3);
    AddRest(2, 960, 600, -1, 0)->ModifyFlags(kNotationHiddenByUser, FALSE);
    Slice(system, 3, TIMEVALUE(0), 100);
    StaffMeasure(3)->CreateMeasureRest(nullptr);
    for (auto [from, to, dir] : {std::tuple{a, b, 64}, std::tuple{c, d, -64}}) {
        auto* pTie = new CTie(from, to);
        pTie->SetDirection(dir);
        pTie->ComputeShape(ctx.get(), nullptr);
    }
    EXPECT_FALSE(a->GetOutgoingTie()->IsDrawnInTwoPieces());
    EXPECT_TRUE(c->GetOutgoingTie()->IsDrawnInTwoPieces());

    const int nZoom = 128;
    const int w = 4200 * 9 * 2 / 64;
    const int h = 700 * 9 * 2 / 64;
    ExpectReviewedDrawing("rests-and-ties", w, h, [&](CDC* pDC) { Draw(pDC, nZoom); });
}

// Deleting a rest lengthens the notes of the chord before it in its voice up to where
// the rest ended, each tie chain from its first note; after a rest nothing changes.
TEST_F(RestDrawingTest, DeletingARestLengthensTheChordBefore) {
    const struct {
        const char* what;
        bool bRestBefore; // a rest, not a chord, before the deleted rest
        int nRelease;     // of the note at 1:0, in ticks of the measure
    } cases[] = {{"after a chord", false, 1440}, {"after a rest", true, 480}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(1, 0));
        CEngraveNote* pNote =
            TM(1)
                ->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, false)
                ->AddNewNote(nullptr, CLocation(1, 480), 0, 71, nAttack, 100, nAttack + 480, 64);
        Slice(system, 1, TIMEVALUE(0), 100);
        CChord* pChord = StaffMeasure(1)->GetOrCreateChord(TIMEVALUE(0), 0, false, -1, system,
                                                           nullptr, true, false);
        new CNoteHead(pChord, 4, 71, pNote);
        pChord->m_nSpan = 480;
        if (c.bRestBefore) {
            AddRest(1, 240, 200, 1, 0)->m_nSpan = 240;
        }
        CRest* pRest = AddRest(1, 480, 400, -1, 0);
        pRest->m_nSpan = 960;
        ExpectExactUndo([&] { pRest->OnUnlink(); });
        EXPECT_EQ(CLocation(1, c.nRelease), pNote->GetRelease());
        if (!c.bRestBefore) {
            ASSERT_TRUE(undo.Undo());
        }
        StaffMeasure(1)->DeleteNotation();
        pNote->DeleteNote(nullptr);
    }
}

TEST_F(RestDrawingTest, HideRestIsKeptInTheSliceVoiceOfTheRest) {
    CRest* pRest = AddRest(1, 480, 400, 0, 0);
    CRest* pUpper = AddRest(1, 960, 500, 0, 0, 1);
    const Bytes before = Current();
    EXPECT_FALSE(pRest->IsHidden());
    EXPECT_TRUE(SameBytes(before, Current())) << "asking makes no slice voice";
    ExpectUndoable("Hide Rest", [&] { EXPECT_TRUE(pRest->SetHidden(TRUE)); });
    EXPECT_TRUE(pRest->IsHidden());
    EXPECT_FALSE(pUpper->IsHidden()) << "another place and voice";
    EXPECT_TRUE(TM(1)->NeedsEngraving());
    CTrackMeasureSlice* pSlice = TM(1)->FindOrCreateSlice(TIMEVALUE(480), nullptr, false, false);
    ASSERT_NE(nullptr, pSlice);
    EXPECT_EQ(1, pSlice->GetOrCreateSliceVoice(0, nullptr, false)->GetRestPosition());
    ExpectUndoable("Unhide Rest", [&] { EXPECT_TRUE(pRest->SetHidden(FALSE)); });
    EXPECT_FALSE(pRest->IsHidden());
}

class RestTest : public MeasureFixture {
public:
    void AddNote(int m, int nTicks, int nPitch, int nLength, int nVoice = 0) {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(m, nTicks));
        CLocation release;
        conductor->TicksToLocation(nAttack + nLength, release);
        TM(m)
            ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
            ->AddNewNote(nullptr, release, nVoice, nPitch, nAttack, 100, nAttack + nLength, 64)
            ->InsertIntoMeasure(nullptr);
    }

    // The engraved notes of the track as "pitch@start-end" in ticks of the song.
    std::string Notes() const {
        std::string text;
        for (CEvent* e = track->GetEventStream()->GetFirst(); e != nullptr; e = e->GetNext()) {
            if (e->IsNoteOn() && static_cast<CEventNoteOn*>(e)->GetEngraveNote() != nullptr) {
                const auto* pOn = static_cast<CEventNoteOn*>(e);
                text += (text.empty() ? "" : " ") + std::to_string(pOn->GetPitch()) + '@' +
                        std::to_string(pOn->GetTime()) + '-' +
                        std::to_string(pOn->GetEngraveNote()->GetReleaseTick());
            }
        }
        return text;
    }
};

TEST_F(RestTest, AddRestSilencesTheVoiceOverTheSpan) {
    // In measure 1 (from tick 1920): 70 on the first beat, 72 from the second beat for a
    // half, 74 on the last beat; 60 in the lower voice of a second track would stay.
    const struct {
        const char* what;
        int nTicks, nLength, nVoice;
        const char* notes;
    } cases[] = {
        {"a note starting inside goes whole", 480, 480, 0, "70@1920-2400 74@3360-3840"},
        {"a note sounding into it ends at its start", 720, 480, 0,
         "70@1920-2400 72@2400-2640 74@3360-3840"},
        {"over the barline", 1440, 960, 0, "70@1920-2400 72@2400-3360"},
        {"another voice keeps the notes", 480, 480, 1, "70@1920-2400 72@2400-3360 74@3360-3840"},
    };
    AddNote(1, 0, 70, 480);
    AddNote(1, 480, 72, 960);
    AddNote(1, 1440, 74, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectExactUndo([&] {
            EXPECT_EQ(TRUE, CRest::AddRest(track, CLocation(1, c.nTicks), c.nLength, c.nVoice));
        });
        EXPECT_EQ(c.notes, Notes());
        EXPECT_TRUE(TM(1)->NeedsEngraving());
        ASSERT_TRUE(undo.Undo());
    }
}

TEST_F(RestTest, AddRestThatWouldCutATupletIsRefusedWithNothingChanged) {
    TM(1)->SetZoneTuplet(nullptr, 0, 3, TIMEVALUE(0), TIMEVALUE(960), true, false);
    AddNote(1, 0, 70, 320);
    AddNote(1, 320, 72, 320);
    AddNote(1, 640, 74, 320);
    const Bytes before = Current();
    song->BeginTransaction("Command", 0);
    EXPECT_EQ(FALSE, CRest::AddRest(track, CLocation(1, 100), 240, 0));
    song->EndTransaction(0, TRUE);
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
