// Lines of the music on a laid-out page: a slur inside a system and one across a system
// break, a crescendo and a decrescendo across the break, an octave line with its hook and
// pedal marks made from the sustain controller of the performance (a short press makes
// none), a trill over two systems and an arpeggio, a free text, and the page texts of the
// song's title, composer and page numbers. Each system draws its share of a line; none of
// them covers a note head.
#include "PageLayoutSupport.h"
#include "SimpleSongFixture.h"

#include "ReviewedDrawing.h"
#include "WorkerThreads.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Cresc.h"
#include "engine/notation/elements/Octave.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/elements/Pedal.h"
#include "engine/notation/elements/Shape.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/texts/Freetext.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace QV;
using namespace QV::test;
using namespace QV::test::pages;

namespace {

constexpr int kMeasures = 80;

class SpannersPageTest : public SimpleSongFixture {
protected:
    // Twelve measures: the simple song, then quarters up and down the scale; with
    // bOrnamentNotes a chord and a note tied over a barline in the third system.
    void WriteLongSong(bool bOrnamentNotes = false) {
        conductor->AppendMeasures(nullptr, kMeasures - conductor->GetMeasureCount(), nullptr);
        for (int m = 4; m < kMeasures; ++m) {
            track->GetMeasure(m, nullptr, true)->SetKey(nullptr, 1, ACC_SHARP, true);
        }
        WriteSong();
        const int pitches[] = {67, 69, 71, 72, 74, 72, 71, 69};
        for (int m = 4; m < kMeasures; ++m) {
            for (int q = 0; q < 4; ++q) {
                // Room for a chord in kChordMeasure's first half and for a note tied over
                // the barline after kTiedMeasure's first half.
                const bool bChord = bOrnamentNotes && m == kChordMeasure && q < 2;
                const bool bTied = bOrnamentNotes && ((m == kTiedMeasure && q >= 2) ||
                                                      (m == kTiedMeasure + 1 && q < 2));
                if (!bChord && !bTied) {
                    Note(m, 480 * q, pitches[(m * 4 + q) % 8], 480);
                }
            }
        }
        if (!bOrnamentNotes) {
            return;
        }
        // D, F natural and A as a half note; a B half note tied over the barline.
        for (int nPitch : {62, 65, 69}) {
            Note(kChordMeasure, 0, nPitch, 960);
        }
        track->AddNoteWithEngraving(CLocation(kTiedMeasure, 960), 1920, 0, 0, 0, false, 71, 100,
                                    64, kTicksFromLocation, kTicksFromLocation, false, nullptr);
    }

    // The measures of the chord and the tied note, in the third system.
    static constexpr int kChordMeasure = 12;
    static constexpr int kTiedMeasure = 14;

    // With a drawing context the accidentals are placed beside their heads.
    BOOL EngraveAll(CDurevaDC* pDC = nullptr) {
        int nRelayout = -1;
        return EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, pDC,
                           &nRelayout, 0, kMeasures - 1, nullptr);
    }

    CEngraveSlur* AddSlur(const CLocation& start, const CLocation& end, int nHeight) {
        CEngraveSlur* p = CEngraveSlur::Create(track, start.m_nMeasure, nullptr, start.m_offset,
                                               nHeight);
        p->SetEnd(nullptr, end);
        p->SetEndHeight(nullptr, nHeight);
        p->SetEndOffset(nullptr, 0);
        const int nDistance = score->GetHorizontalDistance(start, end, false);
        const CSlurControls c = CSlur::ComputeControls(nDistance, 0, 0, nHeight, nHeight, TRUE);
        p->SetEndPoint(nullptr, true, c.nStartX, c.nStartY);
        p->SetEndPoint(nullptr, false, c.nEndX, c.nEndY);
        return p;
    }

    CEngraveCrescendo* AddHairpin(const CLocation& start, const CLocation& end, int nHeight,
                                  BOOL bDecrescendo) {
        CEngraveCrescendo* p = CEngraveCrescendo::Create(track, start.m_nMeasure, nullptr,
                                                         start.m_offset, nHeight);
        p->SetEnd(nullptr, end);
        p->SetEndHeight(nullptr, nHeight);
        p->m_bDecrescendo = bDecrescendo;
        return p;
    }

    // The parts of every line on the page, with their absolute rectangles.
    std::vector<CSpanningObject*> Parts(CPage* pPage) const {
        std::vector<CSpanningObject*> parts;
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            for (CSpanningObject* p : pPage->GetSystem(s)->GetSpanningObjects()) {
                parts.push_back(p);
            }
        }
        return parts;
    }

    std::vector<RECT> Heads(CPage* pPage, CDurevaDC* pDC) const {
        std::vector<RECT> heads;
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
                    CMeasure* pMeasure = pStaff->GetMeasureAt(i);
                    for (CCell* c = pMeasure->GetFirstCell(CMeasure::kStaffRow); c != nullptr;
                         c = c->m_pNextInRow) {
                        if (!c->IsChordCell()) {
                            continue;
                        }
                        for (CChord* pChord : static_cast<CChordCell*>(c)->GetChords()) {
                            for (CNoteHead* h : pChord->GetNoteHeads()) {
                                heads.push_back(h->GetAbsoluteRect(pDC));
                            }
                        }
                    }
                }
            }
        }
        return heads;
    }
};

TEST_F(SpannersPageTest, EachSystemDrawsItsShareOfTheLinesClearOfTheNotes) {
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    WriteLongSong(true);
    // A trill with its wavy line over the tied note, which crosses into the next system;
    // the chord arpeggiated upward.
    ASSERT_TRUE(track->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
        nullptr, CLocation(kTiedMeasure, 960), kOrnamentTrillExtended, 16, 16, 120, FALSE,
        nullptr));
    ASSERT_TRUE(track->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
        nullptr, CLocation(kChordMeasure, 0), kOrnamentArpeggioUp, 16, 16, 30, FALSE, nullptr));
    ASSERT_TRUE(EngraveAll(dc.get()));
    LayOutPages(score.get());
    ASSERT_GE(score->GetPageCount(), 1);
    CPage* pPage = score->GetPage(0);
    ASSERT_GE(pPage->GetSystemCount(), 2);
    const int l = pPage->GetSystem(0)->GetLastMeasure();
    ASSERT_LE(l + 4, pPage->GetSystem(1)->GetLastMeasure());

    // A slur over the first measure, one across the break; a crescendo in the empty
    // measure and a decrescendo across the break below the staff; an octave line in the
    // second system; the sustain pedal pressed in each system.
    AddSlur(CLocation(0, 0), CLocation(0, 1440), -80);
    AddSlur(CLocation(l, 960), CLocation(l + 1, 960), -80);
    AddHairpin(CLocation(1, 0), CLocation(1, 1440), 480, FALSE);
    AddHairpin(CLocation(l, 0), CLocation(l + 1, 1440), 480, TRUE);
    CEngraveOctave::Create(track, l + 2, nullptr, TIMEVALUE(0), 0)->SetEnd(nullptr,
                                                                          CLocation(l + 2, 1440));
    auto sustain = [&](const CLocation& location, int nValue) {
        new CEventControlChange(nullptr, track->GetEventStream(),
                                conductor->GetAbsoluteTicks(location), 64, nValue, false, false);
    };
    sustain(CLocation(2, 0), 127);
    sustain(CLocation(3, 1440), 0);
    sustain(CLocation(l + 2, 480), 100);
    sustain(CLocation(l + 2, 560), 0);
    sustain(CLocation(l + 3, 0), 127);
    sustain(CLocation(l + 4, 960), 0);
    EXPECT_EQ(2, CPedal::ConvertPerformanceToMarks(track, nullptr, CLocation(0, 0),
                                                   CLocation(kMeasures, 0)));
    // The second pedal mark in the sign style; a glissando line over the staff.
    CEngravePedal::FindOrCreate(track, l + 3, TIMEVALUE(0), nullptr, false)->SetStyle(nullptr, 1);
    CEngraveShape* pShape = CEngraveShape::Create(track, l + 4, nullptr, TIMEVALUE(0), -120);
    pShape->SetKind(nullptr, 5);
    pShape->SetEnd(nullptr, CLocation(l + 4, 1440));
    pShape->SetEndHeight(nullptr, -220);
    // A free text over the second system's first measure, framed.
    auto* pFree = new CEngraveFreeText(nullptr, track->GetMeasure(l + 3, nullptr, false),
                                       TIMEVALUE(480));
    pFree->SetText(nullptr, "dolce");
    pFree->SetOffset(nullptr, 0, -200);
    pFree->SetOption(nullptr, 16);
    // The song's title and composer on the first page, the page numbers from the second.
    song->SetTitle(nullptr, "Etude in G");
    song->SetComposer(nullptr, "A. Composer");
    AddTitlePageTexts(song.get(), nullptr);
    ASSERT_TRUE(EngraveAll(dc.get()));
    LayOutPages(score.get());
    pPage = score->GetPage(0);
    ASSERT_EQ(l, pPage->GetSystem(0)->GetLastMeasure());

    // Each line has a part in every system it crosses, chained in system order, the
    // parts' shares meeting at the break.
    std::vector<CSpanningObject*> parts = Parts(pPage);
    ASSERT_FALSE(GetLastRepaginationReport(score.get()).bFailed);
    int nSplit = 0;
    for (CSpanningObject* p : parts) {
        int a = 0;
        int b = 0;
        int c = 0;
        int d = 0;
        p->GetFractions(a, b, c, d);
        const bool bCrosses = p->GetEndLocation().m_nMeasure > l &&
                              p->GetStartLocation().m_nMeasure <= l;
        if (!bCrosses) {
            EXPECT_FALSE(p->IsPartial()) << p->GetTypeName();
            continue;
        }
        EXPECT_TRUE(p->IsPartial()) << p->GetTypeName();
        if (p->GetOwnerSystem() == pPage->GetSystem(0)) {
            ++nSplit;
            CSpanningObject* pNext = p->GetFollowingPart();
            ASSERT_NE(nullptr, pNext) << p->GetTypeName();
            EXPECT_EQ(pPage->GetSystem(1), pNext->GetOwnerSystem());
            EXPECT_EQ(pNext, p->GetNextPart());
            int a2 = 0;
            int b2 = 0;
            int c2 = 0;
            int d2 = 0;
            pNext->GetFractions(a2, b2, c2, d2);
            EXPECT_EQ(0, a);
            EXPECT_EQ(c, a2);
            EXPECT_EQ(d, b2);
            EXPECT_EQ(c2, d2);
            EXPECT_GT(c, 0);
            EXPECT_LT(c, d);
        }
    }
    EXPECT_EQ(2, nSplit);

    // The decrescendo's two parts: the first closes to the width at the split, the
    // second goes on from it.
    for (CSpanningObject* p : parts) {
        auto* pHairpin = dynamic_cast<CCrescendo*>(p);
        if (pHairpin == nullptr || pHairpin->GetDirection() == 0) {
            continue;
        }
        const CHairpinLines lines = pHairpin->GetLines(dc.get());
        const int w1 = lines.lowerStart.y - lines.upperStart.y;
        const int w2 = lines.lowerEnd.y - lines.upperEnd.y;
        if (pHairpin->BeginsLine()) {
            EXPECT_EQ(pHairpin->GetOpening(), w1);
            EXPECT_GT(w2, 0);
            const CHairpinLines next =
                static_cast<CCrescendo*>(pHairpin->GetFollowingPart())->GetLines(dc.get());
            EXPECT_EQ(w2, next.lowerStart.y - next.upperStart.y);
        } else {
            EXPECT_EQ(0, w2);
        }
    }

    // No line covers a note head.
    const std::vector<RECT> heads = Heads(pPage, dc.get());
    ASSERT_FALSE(heads.empty());
    for (CSpanningObject* p : parts) {
        const RECT r = p->CalcAbsoluteRect(dc.get());
        EXPECT_FALSE(IsRectEmpty(&r)) << p->GetTypeName();
        for (const RECT& h : heads) {
            EXPECT_FALSE(Intersect(r, h)) << p->GetTypeName() << " " << Text(r) << " and a head "
                                          << Text(h);
        }
    }
    // The free text stands in its measure, clear of the notes.
    CMeasure* pFreeMeasure = score->GetStaffMeasure(track, l + 3);
    ASSERT_NE(nullptr, pFreeMeasure);
    ASSERT_EQ(1u, pFreeMeasure->GetFreeTexts().size());
    {
        CNotation* pText = pFreeMeasure->GetFreeTexts().front();
        EXPECT_STREQ("Free Text", pText->GetTypeName());
        const RECT r = pText->GetAbsoluteRect(dc.get());
        EXPECT_FALSE(IsRectEmpty(&r));
        for (const RECT& h : heads) {
            EXPECT_FALSE(Intersect(r, h)) << "free text " << Text(r) << " and a head " << Text(h);
        }
        // A second layout makes no second one.
        LayOutPages(score.get());
        EXPECT_EQ(1u, score->GetStaffMeasure(track, l + 3)->GetFreeTexts().size());
        pPage = score->GetPage(0);
    }
    // The page texts: title and composer on page 1, the number on page 2, none on a note.
    auto texts = [&](CPage* p) {
        std::vector<std::string> shown;
        p->ListPageTexts([&](CNotation* t) {
            std::string text;
            static_cast<CPageText*>(t)->GetExpandedText(text);
            shown.push_back(text);
            const RECT r = t->GetAbsoluteRect(dc.get());
            EXPECT_FALSE(IsRectEmpty(&r)) << text;
            for (const RECT& h : heads) {
                EXPECT_FALSE(Intersect(r, h)) << text << " " << Text(r) << " and a head " << Text(h);
            }
        });
        return shown;
    };
    EXPECT_EQ((std::vector<std::string>{"Etude in G", "A. Composer"}), texts(pPage));
    ASSERT_GE(score->GetPageCount(), 2);
    EXPECT_EQ(std::vector<std::string>{"2"}, texts(score->GetPage(1)));
    // The trill is drawn on both systems: with its sign from its first chord, and as the
    // wave going on from the next system's first chord, which is tied from it. Its performed
    // notes get no heads; the arpeggio's wave stands left of its chord and the natural.
    ASSERT_GE(pPage->GetSystemCount(), 4);
    ASSERT_EQ(kTiedMeasure, pPage->GetSystem(2)->GetLastMeasure());
    auto chordTimes = [&](int m) {
        std::vector<int> times;
        for (CCell* c = score->GetStaffMeasure(track, m)->GetFirstCell(CMeasure::kStaffRow);
             c != nullptr; c = c->m_pNextInRow) {
            if (c->IsChordCell()) {
                for (CChord* pChord : static_cast<CChordCell*>(c)->GetChords()) {
                    times.push_back(pChord->GetTime().GetTicks());
                    EXPECT_EQ(pChord->GetTime().IsZero() && m == kChordMeasure ? 3u : 1u,
                              pChord->GetNoteHeads().size())
                        << m << ":" << pChord->GetTime().GetTicks();
                }
            }
        }
        return times;
    };
    EXPECT_EQ((std::vector<int>{0, 480, 960}), chordTimes(kTiedMeasure));
    EXPECT_EQ((std::vector<int>{0, 960, 1440}), chordTimes(kTiedMeasure + 1));
    EXPECT_EQ((std::vector<int>{0, 960, 1440}), chordTimes(kChordMeasure));
    CChord* pTrillChord = score->FindChord(track, kTiedMeasure, TIMEVALUE(960), 0);
    CChord* pGoesOnChord = score->FindChord(track, kTiedMeasure + 1, TIMEVALUE(0), 0);
    CChord* pArpeggioChord = score->FindChord(track, kChordMeasure, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pTrillChord);
    ASSERT_NE(nullptr, pGoesOnChord);
    ASSERT_NE(nullptr, pArpeggioChord);
    auto* pTrill = dynamic_cast<CTrill*>(pTrillChord->GetOrnament());
    auto* pGoesOn = dynamic_cast<CTrill*>(pGoesOnChord->GetOrnament());
    auto* pArpeggio = dynamic_cast<CArpeggio*>(pArpeggioChord->GetOrnament());
    ASSERT_NE(nullptr, pTrill);
    ASSERT_NE(nullptr, pGoesOn);
    ASSERT_NE(nullptr, pArpeggio);
    EXPECT_STREQ("Trill (tr~~~)", pTrill->GetTypeName());
    EXPECT_FALSE(pTrill->IsContinuation());
    EXPECT_TRUE(pGoesOn->IsContinuation());
    EXPECT_EQ(pTrillChord->GetFirstNoteHead(),
              pGoesOnChord->GetFirstNoteHead()->GetIncomingTie() != nullptr
                  ? pGoesOnChord->GetFirstNoteHead()->GetIncomingTie()->GetFromNoteHead()
                  : nullptr);
    const RECT trill = pTrill->GetAbsoluteRect(dc.get());
    const RECT goesOn = pGoesOn->GetAbsoluteRect(dc.get());
    const RECT strip = pArpeggio->GetAbsoluteRect(dc.get());
    // Each wave runs on to its system's end, or to the end of the tied note.
    EXPECT_GE(trill.right, score->GetStaffMeasure(track, kTiedMeasure)->GetAbsolutePosition().x +
                               score->GetStaffMeasure(track, kTiedMeasure)->GetVerticalMeasure()
                                   ->m_nWidth - 80);
    EXPECT_GE(goesOn.right, pGoesOnChord->GetEndX(dc.get(), FALSE, FALSE) - 80);
    EXPECT_LT(goesOn.left, pGoesOnChord->GetAbsoluteRect(dc.get()).right);
    // The heads' own glyphs (their rectangles as notation objects reach up to the staff).
    auto glyphOf = [&](CNoteHead* h) {
        RECT r = h->GetLocalRect(dc.get(), TRUE);
        const POINT at = h->GetAbsolutePosition();
        OffsetRect(&r, at.x, at.y);
        return r;
    };
    EXPECT_LE(strip.top, glyphOf(pArpeggioChord->GetFirstNoteHead()).top);
    EXPECT_GE(strip.bottom, glyphOf(pArpeggioChord->GetLastNoteHead()).bottom);
    // Left of the heads and of the natural of the F.
    for (CNoteHead* h : pArpeggioChord->GetNoteHeads()) {
        EXPECT_LE(strip.right, h->GetAbsoluteRect(dc.get()).left);
    }
    // The signs are checked against the heads' own glyphs: a trill over a note inside the
    // staff may reach into the staff above the head.
    std::vector<RECT> glyphs;
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        for (int i = 0; i < pSystem->GetStaff(0)->GetMeasureCount(); ++i) {
            CMeasure* pMeasure = pSystem->GetStaff(0)->GetMeasureAt(i);
            for (CCell* c = pMeasure->GetFirstCell(CMeasure::kStaffRow); c != nullptr;
                 c = c->m_pNextInRow) {
                if (c->IsChordCell()) {
                    for (CChord* pChord : static_cast<CChordCell*>(c)->GetChords()) {
                        for (CNoteHead* h : pChord->GetNoteHeads()) {
                            glyphs.push_back(glyphOf(h));
                        }
                    }
                }
            }
        }
    }
    for (const RECT& r : {trill, goesOn, strip}) {
        EXPECT_FALSE(IsRectEmpty(&r));
        for (const RECT& h : glyphs) {
            EXPECT_FALSE(Intersect(r, h)) << "ornament " << Text(r) << " and a head " << Text(h);
        }
    }
    ExpectReviewedDrawing(
        "spanners-page-1", kPageWidthPx, kPageHeightPx, [&](CDC* pDC) { DrawPage(pDC, pPage); },
        "layout");
    ExpectReviewedDrawing(
        "spanners-page-2", kPageWidthPx, kPageHeightPx,
        [&](CDC* pDC) { DrawPage(pDC, score->GetPage(1)); }, "layout");

    // Placed automatically between its two plain chords, the first slur follows the first
    // chord's stem: above, from its top and to the top of the last chord's head.
    CSlur* pSlur = nullptr;
    for (CSpanningObject* p : Parts(pPage)) {
        if (p->GetStartLocation() == CLocation(0, 0) && p->IsKindOf(RUNTIME_CLASS(CSlur))) {
            pSlur = static_cast<CSlur*>(p);
        }
    }
    ASSERT_NE(nullptr, pSlur);
    CChord* pFirst = score->FindChord(track, 0, TIMEVALUE(0), 0);
    CChord* pLast = score->FindChord(track, 0, TIMEVALUE(1440), 0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pLast);
    ASSERT_TRUE(pFirst->IsStemUp());
    ASSERT_FALSE(pLast->IsStemUp());
    pSlur->PlaceBetweenChords(pFirst, CLocation(0, 0), pLast, CLocation(0, 1440), 3, dc.get());
    const int nStaffY = pSlur->GetStartStaff()->GetAbsoluteY();
    EXPECT_EQ(pFirst->GetAbsoluteRect(dc.get()).top - 16 - nStaffY, pSlur->GetStartYOffset());
    EXPECT_EQ(pLast->GetNoteHeads().front()->GetAbsoluteRect(dc.get()).top - 16 - nStaffY,
              pSlur->GetEndYOffset());
    EXPECT_TRUE(pSlur->IsAbove());
    EXPECT_EQ(CLocation(0, 1440), pSlur->GetEndLocation());
}

} // namespace

namespace {

// Dragging the ends of lines on a laid-out page; the sustain events of a pedal mark.
class SpannerDragTest : public SpannersPageTest {
protected:
    void SetUp() override {
        WriteLongSong();
        CEngraveOctave::Create(track, 2, nullptr, TIMEVALUE(0), 0)->SetEnd(nullptr,
                                                                         CLocation(2, 1440));
        CEngravePedal* pPedal = CEngravePedal::FindOrCreate(track, 3, TIMEVALUE(0), nullptr, true);
        pPedal->SetEnd(nullptr, CLocation(3, 1440));
        pPedal->SetEndOffset(nullptr, -200);
        CEngraveCrescendo::Create(track, 1, nullptr, TIMEVALUE(0), 480)
            ->SetEnd(nullptr, CLocation(1, 1440));
        CEngraveSlur* pSlur = CEngraveSlur::Create(track, 6, nullptr, TIMEVALUE(0), -80);
        pSlur->SetEnd(nullptr, CLocation(6, 1440));
        pSlur->SetEndHeight(nullptr, -80);
        pSlur->SetEndPoint(nullptr, true, 60, -200);
        pSlur->SetEndPoint(nullptr, false, -60, -200);
        new CEngraveFreeText(nullptr, track->GetMeasure(4, nullptr, false), TIMEVALUE(0));
        track->GetMeasure(4, nullptr, false)->GetFirstFreeText()->SetText(nullptr, "rit.");
        ASSERT_TRUE(EngraveAll());
        LayOutPages(score.get());
        dc.reset(NewLayoutContext());
    }
    template <class T> T* Find(int nMeasure) const {
        for (CSpanningObject* p : Parts(score->GetPage(0))) {
            if (p->IsKindOf(RUNTIME_CLASS(T)) && p->GetStartLocation().m_nMeasure == nMeasure) {
                return static_cast<T*>(p);
            }
        }
        return nullptr;
    }
    // The page point of a location on the track's staff, at a height from its top.
    POINT PointOf(const CLocation& location, int nHeight) const {
        CStaff* pStaff = nullptr;
        score->FindStaffAndMeasure(track, location.m_nMeasure, &pStaff, nullptr);
        POINT p{0, 0};
        score->GetPage(0)->GetLocationPoint(p, dc.get(), pStaff, location, 0, nHeight);
        return p;
    }
    std::unique_ptr<CDurevaDC> dc;
};

TEST_F(SpannerDragTest, AStartDraggedPastTheEndSwapsThemAndTheDragGoesOnWithTheEnd) {
    COctave* pOctave = Find<COctave>(2);
    ASSERT_NE(nullptr, pOctave);
    HANDLEDRAGINFO info;
    info.nHandle = 0;
    const POINT to = PointOf(CLocation(3, 960), -100);
    EXPECT_TRUE(pOctave->DragHandle(dc.get(), &info, to.x, to.y, nullptr, 0, 0));
    const CEngraveSpanningObject* e = pOctave->GetSpanningEngrave();
    EXPECT_EQ(CLocation(2, 1440), e->GetStartLocation());
    EXPECT_EQ(CLocation(3, 960), e->GetEnd());
    EXPECT_EQ(1, info.nHandle);
    // The label does not fit a short part: the short form.
    EXPECT_STREQ("8", pOctave->ChooseLabel(dc.get(), 40));
    EXPECT_STREQ("8va", pOctave->ChooseLabel(dc.get(), 4000));
}

TEST_F(SpannerDragTest, AFreeTextDraggedIntoTheNextMeasureMovesThere) {
    CMeasure* pMeasure = score->GetStaffMeasure(track, 4);
    ASSERT_EQ(1u, pMeasure->GetFreeTexts().size());
    auto* pText = static_cast<CFreeText*>(pMeasure->GetFreeTexts().front());
    CEngraveFreeText* e = pText->GetFreeTextEngrave();
    // Within its measure: the time under the point.
    POINT from{0, 0};
    pText->GetTextOrigin(&from, dc.get());
    POINT to = PointOf(CLocation(4, 960), -150);
    pText->MoveBy(to.x - from.x, to.y - from.y, dc.get(), 0, 0);
    EXPECT_EQ(TIMEVALUE(960), e->m_time);
    EXPECT_EQ(track->GetMeasure(4, nullptr, false), e->GetTrackMeasure());
    // Into the next measure: the engraving and the object go there.
    pText->GetTextOrigin(&from, dc.get());
    to = PointOf(CLocation(5, 480), -150);
    pText->MoveBy(to.x - from.x, to.y - from.y, dc.get(), 0, 0);
    EXPECT_EQ(TIMEVALUE(480), e->m_time);
    EXPECT_EQ(track->GetMeasure(5, nullptr, false), e->GetTrackMeasure());
    EXPECT_EQ(score->GetStaffMeasure(track, 5), pText->GetOwner());
    EXPECT_TRUE(pMeasure->GetFreeTexts().empty());
    EXPECT_NEAR(-150, e->m_nOffsetY, 32);
}

TEST_F(SpannerDragTest, ASlursControlPointFollowsTheHandleAndItsStartStopsBeforeItsEnd) {
    CSlur* pSlur = Find<CSlur>(6);
    ASSERT_NE(nullptr, pSlur);
    CEngraveSlur* e = pSlur->GetSlurEngrave();
    // The start control point to 100 right of the start and 300 above the staff's top.
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    pSlur->GetEndpoints(dc.get(), x1, x2, y1, y2);
    const POINT system = pSlur->GetOwnerSystem()->GetAbsolutePosition();
    const int nStaffY = pSlur->GetStartStaff()->GetAbsoluteY();
    HANDLEDRAGINFO info;
    info.nHandle = 1;
    BOOL bMoved = FALSE;
    pSlur->DragHandle(dc.get(), &info, system.x + x1 + 100, nStaffY - 300, &bMoved, 0, 0);
    EXPECT_TRUE(bMoved);
    int cx = 0;
    int cy = 0;
    e->GetEndPoint(true, cx, cy);
    EXPECT_EQ(100, cx);
    EXPECT_EQ(-300, cy);
    // The start dragged onto the end is refused and changes nothing.
    info.nHandle = 0;
    const POINT onEnd = PointOf(CLocation(6, 1440), -80);
    EXPECT_FALSE(pSlur->DragHandle(dc.get(), &info, onEnd.x, onEnd.y, &bMoved, 0, 0));
    EXPECT_FALSE(bMoved);
    EXPECT_EQ(CLocation(6, 0), e->GetStartLocation());
    // Dragged to the third beat, the start moves and the curve is fitted again.
    const POINT third = PointOf(CLocation(6, 960), -60);
    EXPECT_TRUE(pSlur->DragHandle(dc.get(), &info, third.x, third.y, &bMoved, 0, 0));
    EXPECT_EQ(CLocation(6, 960), e->GetStartLocation());
    e->GetEndPoint(true, cx, cy);
    EXPECT_GT(cx, 0);
    EXPECT_LT(cy, e->m_nStartHeight);
}

TEST_F(SpannerDragTest, TheToolsMakeEachKindOfLineWithItsPartAndAPedalMarkOnlyOnce) {
    const CRuntimeClass* classes[] = {RUNTIME_CLASS(CSlur), RUNTIME_CLASS(CCrescendo),
                                      RUNTIME_CLASS(COctave), RUNTIME_CLASS(CShape),
                                      RUNTIME_CLASS(CPedal)};
    for (const CRuntimeClass* pClass : classes) {
        CSpanningObject* p = CSpanningObject::CreateLine(score.get(), pClass, track,
                                                         CLocation(7, 480), -100, 0, dc.get());
        ASSERT_NE(nullptr, p) << pClass->m_lpszClassName;
        EXPECT_TRUE(p->IsKindOf(pClass));
        EXPECT_EQ(CLocation(7, 480), p->GetStartLocation());
        EXPECT_EQ(p, CSpanningObject::FindInSystem(score->FindSystemForMeasure(7), track,
                                                   CLocation(7, 480), -100, pClass));
    }
    // The slur ends at the measure's last note, bowed above.
    CSlur* pSlur = static_cast<CSlur*>(CSpanningObject::FindInSystem(
        score->FindSystemForMeasure(7), track, CLocation(7, 480), -100, RUNTIME_CLASS(CSlur)));
    EXPECT_EQ(CLocation(7, 1440), pSlur->GetEndLocation());
    EXPECT_TRUE(pSlur->IsAbove());
    EXPECT_EQ(nullptr, CSpanningObject::CreateLine(score.get(), RUNTIME_CLASS(CPedal), track,
                                                   CLocation(7, 480), 0, 0, dc.get()));
}

TEST_F(SpannerDragTest, EndsMoveToTheAdjacentMeasuresButNotPastTheSong) {
    CSpanningObject* p = CSpanningObject::CreateLine(score.get(), RUNTIME_CLASS(CCrescendo), track,
                                                     CLocation(0, 0), 400, 0, dc.get());
    ASSERT_NE(nullptr, p);
    CEngraveSpanningObject* e = p->GetSpanningEngrave();
    e->SetEnd(nullptr, CLocation(0, 1440));
    // The start of measure 0 has no earlier measure.
    EXPECT_EQ(0, p->MoveEndToAdjacentMeasure(nullptr, 0, TRUE, TRUE));
    EXPECT_EQ(CLocation(0, 0), e->GetStartLocation());
    // The end a measure later, at its first beat after the barline.
    EXPECT_EQ(1, p->MoveEndToAdjacentMeasure(nullptr, 0, FALSE, FALSE));
    EXPECT_EQ(CLocation(1, 480), e->GetEnd());
    EXPECT_EQ(0, e->m_nEndOffset);
    // And back: a beat before the end of measure 0, 32 units before it.
    EXPECT_EQ(1, p->MoveEndToAdjacentMeasure(nullptr, 0, FALSE, TRUE));
    EXPECT_EQ(CLocation(0, 1440), e->GetEnd());
    EXPECT_EQ(-32, e->m_nEndOffset);
    // A line that ends in the last measure goes no later.
    e->SetEnd(nullptr, CLocation(kMeasures - 1, 0));
    EXPECT_EQ(0, p->MoveEndToAdjacentMeasure(nullptr, 0, FALSE, FALSE));
    EXPECT_EQ(CLocation(kMeasures - 1, 0), e->GetEnd());
}

TEST_F(SpannerDragTest, AShapeDraggedWithSnapBecomesLevelOrUpright) {
    auto* pShape = static_cast<CShape*>(CSpanningObject::CreateLine(
        score.get(), RUNTIME_CLASS(CShape), track, CLocation(7, 0), -120, 0, dc.get()));
    ASSERT_NE(nullptr, pShape);
    CEngraveSpanningObject* e = pShape->GetSpanningEngrave();
    // The end dragged a little below the start's height, far to the right: level.
    HANDLEDRAGINFO info;
    info.nHandle = 1;
    const POINT level = PointOf(CLocation(7, 1440), -90);
    pShape->DragHandle(dc.get(), &info, level.x, level.y, nullptr, 1, 0);
    EXPECT_EQ(CLocation(7, 1440), e->GetEnd());
    EXPECT_EQ(e->m_nStartHeight, e->m_nEndHeight);
    // Without snap the end keeps the point's height.
    const POINT free = PointOf(CLocation(7, 1440), -300);
    pShape->DragHandle(dc.get(), &info, free.x, free.y, nullptr, 0, 0);
    EXPECT_NEAR(-300, e->m_nEndHeight, 32);
    // Nearly straight up from the start: upright, at the start's location.
    const POINT upright = PointOf(CLocation(7, 0), -900);
    pShape->DragHandle(dc.get(), &info, upright.x + 20, upright.y, nullptr, 1, 0);
    EXPECT_EQ(e->GetStartLocation(), e->GetEnd());
    EXPECT_EQ(e->m_nStartOffset, e->m_nEndOffset);
}

TEST_F(SpannerDragTest, TheHairpinOpensByTwiceTheMovementAndNeverBelowNothing) {
    CCrescendo* pHairpin = Find<CCrescendo>(1);
    ASSERT_NE(nullptr, pHairpin);
    const int nOpening = pHairpin->GetOpening();
    HANDLEDRAGINFO info;
    info.nHandle = 2;
    info.last = POINT{0, 1000};
    pHairpin->DragHandle(dc.get(), &info, 0, 1010, nullptr, 0, 0);
    EXPECT_EQ(nOpening + 20, pHairpin->GetOpening());
    pHairpin->DragHandle(dc.get(), &info, 0, 0, nullptr, 0, 0);
    EXPECT_EQ(0, pHairpin->GetOpening());
}

TEST_F(SpannerDragTest, APedalMarksPerformanceFollowsItsDrawnEnds) {
    CPedal* pPedal = Find<CPedal>(3);
    ASSERT_NE(nullptr, pPedal);
    pPedal->CreatePerformance(nullptr, dc.get());
    std::vector<std::pair<int, int>> sustain;
    for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsKindOf(RUNTIME_CLASS(CEventControlChange)) &&
            static_cast<CEventControlChange*>(p)->m_nController == 64) {
            sustain.emplace_back(p->GetTime(), static_cast<CEventControlChange*>(p)->m_nValue);
        }
    }
    ASSERT_EQ(2u, sustain.size());
    EXPECT_EQ(conductor->GetAbsoluteTicks(CLocation(3, 0)), sustain[0].first);
    EXPECT_EQ(127, sustain[0].second);
    // The end drawn 200 units left of its location releases before that location's tick.
    EXPECT_LT(sustain[1].first, conductor->GetAbsoluteTicks(CLocation(3, 1440)));
    EXPECT_GT(sustain[1].first, conductor->GetAbsoluteTicks(CLocation(3, 480)));
    EXPECT_EQ(0, sustain[1].second);
}

} // namespace

namespace {

int ShowAdjustmentBarlines(int nRequest, void*) {
    return nRequest == kAppServiceAdjustmentBarlinesHidden ? 1 : 0;
}

// An adjustment barline in a measure: red through the staff, with its ordinal, the meter
// that starts there and its location along it.
TEST_F(SpannersPageTest, AnAdjustmentBarlineShowsItsMeterNumberAndLocation) {
    WriteLongSong();
    auto* pRecord =
        new CEngraveAdjustmentBarline(nullptr, conductor->GetConductorMeasure(2), TIMEVALUE(960));
    pRecord->m_firstMeter = METER::FromGroups(3, 0, 0, 0, 4);
    ASSERT_TRUE(EngraveAll());
    LayOutPages(score.get());
    CVerticalMeasure* pColumn = score->FindSystemForMeasure(2)->GetVerticalMeasure(2);
    ASSERT_EQ(1u, pColumn->GetAdjustmentBarlines().size());
    CAdjustmentBarline* pBarline = pColumn->GetAdjustmentBarlines().front();
    EXPECT_EQ(1, pBarline->GetNumber());
    EXPECT_GT(pBarline->m_nX, 0);
    EXPECT_LT(pBarline->m_nX, pColumn->m_nWidth);
    METER meter;
    METER beams;
    pBarline->GetEffectiveMeters(meter, beams, TRUE);
    EXPECT_EQ(4, meter.m_denominator);
    SetAppServiceCallback(&ShowAdjustmentBarlines);
    ExpectReviewedDrawing(
        "adjustment-barline-page", kPageWidthPx, kPageHeightPx / 4,
        [&](CDC* pDC) { DrawPage(pDC, score->GetPage(0)); }, "layout");
    SetAppServiceCallback(nullptr);
}

// Slurs added between notes: from a note to the next, between the chords nearest two
// places, found again by their start; fitted to the notes; their geometry in one piece.
TEST_F(SpannerDragTest, SlursAreAddedBetweenNotesAndFittedToThem) {
    CSlur* pNext = CSlur::AddFromLocation(score.get(), dc.get(), track, CLocation(9, 480), TRUE);
    ASSERT_NE(nullptr, pNext);
    EXPECT_EQ(CLocation(9, 480), pNext->GetStartLocation());
    EXPECT_EQ(CLocation(9, 960), pNext->GetEndLocation());
    EXPECT_TRUE(pNext->IsAbove());
    CSlur* pBelow = CSlur::AddBetweenLocations(score.get(), dc.get(), track, CLocation(10, 0),
                                               CLocation(10, 1440), 2);
    ASSERT_NE(nullptr, pBelow);
    EXPECT_FALSE(pBelow->IsAbove());
    EXPECT_EQ(CLocation(10, 1440), pBelow->GetEndLocation());
    EXPECT_EQ(pBelow, score->FindSlur(track, 10, TIMEVALUE(0), pBelow->GetStartYOffset() + 5));
    EXPECT_EQ(nullptr, score->FindSlur(track, 10, TIMEVALUE(480), pBelow->GetStartYOffset()));
    // After the song's last note there is no next note.
    EXPECT_EQ(nullptr, CSlur::AddFromLocation(score.get(), dc.get(), track,
                                              CLocation(kMeasures - 1, 1440), TRUE));

    // Ends moved off the notes come back to them, 32 units over the chords.
    CEngraveSlur* e = pNext->GetSlurEngrave();
    CSlurGeometry g;
    pNext->GetGeometry(g);
    const int nWasStartY = g.nStartYOffset;
    g.nStartXOffset = 100;
    g.nStartYOffset -= 40;
    g.end = CLocation(9, 1000);
    g.nEndXOffset = -40;
    pNext->SetGeometry(nullptr, g);
    CSlurGeometry back;
    pNext->GetGeometry(back);
    EXPECT_EQ(100, back.nStartXOffset);
    EXPECT_EQ(nWasStartY - 40, back.nStartYOffset);
    EXPECT_EQ(CLocation(9, 1000), back.end);
    EXPECT_EQ(g.startControl.x, back.startControl.x);
    EXPECT_EQ(g.endControl.y, back.endControl.y);
    pNext->FitToNotes(nullptr, dc.get(),
                      score->GetHorizontalDistance(CLocation(9, 480), CLocation(9, 960), false));
    EXPECT_EQ(CLocation(9, 480), pNext->GetStartLocation());
    EXPECT_EQ(CLocation(9, 960), pNext->GetEndLocation());
    EXPECT_EQ(0, e->m_nStartOffset);
    EXPECT_EQ(0, e->m_nEndOffset);
    CStaff* pStaff = nullptr;
    score->FindStaffAndMeasure(track, 9, &pStaff, nullptr);
    ASSERT_NE(nullptr, pStaff);
    for (const auto& [at, nHeight] : {std::pair{CLocation(9, 480), e->m_nStartHeight},
                                      std::pair{CLocation(9, 960), e->m_nEndHeight}}) {
        CChord* pChord = score->FindChord(track, at.m_nMeasure, at.m_offset, 0);
        ASSERT_NE(nullptr, pChord);
        EXPECT_EQ(pChord->GetAbsoluteRect(dc.get()).top - pStaff->GetAbsoluteY() - 32, nHeight);
    }
    EXPECT_TRUE(pNext->IsAbove());
}

// An end with no note to fit to (measure 1 holds only a rest) is fitted to the staff's
// outline at its x instead of keeping the height it had: 32 units clear of what the staff
// shows there, above or below as the slur bows.
TEST_F(SpannersPageTest, ASlurEndWithoutANoteIsFittedToTheStaffOutline) {
    WriteLongSong();
    struct Case {
        CLocation start;
        int nHeight, nControl, nEndOffset;
        bool bAbove;
    } cases[] = {{CLocation(0, 1440), -300, -400, 40, true},
                 {CLocation(0, 0), 500, 600, 0, false}};
    for (const Case& c : cases) {
        CEngraveSlur* e = CEngraveSlur::Create(track, 0, nullptr, c.start.m_offset, c.nHeight);
        e->SetEnd(nullptr, CLocation(1, 960));
        e->SetEndHeight(nullptr, c.nHeight);
        e->SetEndOffset(nullptr, c.nEndOffset);
        e->SetEndPoint(nullptr, true, 60, c.nControl);
        e->SetEndPoint(nullptr, false, -60, c.nControl);
    }
    std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    ASSERT_TRUE(EngraveAll(dc.get()));
    LayOutPages(score.get());
    CStaff* pStaff = nullptr;
    score->FindStaffAndMeasure(track, 1, &pStaff, nullptr);
    ASSERT_NE(nullptr, pStaff);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bAbove);
        CSlur* pSlur = nullptr;
        for (CSpanningObject* p : Parts(score->GetPage(0))) {
            if (p->IsKindOf(RUNTIME_CLASS(CSlur)) && p->GetStartLocation() == c.start)
                pSlur = static_cast<CSlur*>(p);
        }
        ASSERT_NE(nullptr, pSlur);
        ASSERT_EQ(c.bAbove, pSlur->IsAbove() != FALSE);
        pSlur->FitToNotes(nullptr, dc.get(), 800);
        CEngraveSlur* e = pSlur->GetSlurEngrave();
        // The start found its note; the end stays where it was, offset and all.
        CChord* pChord = score->FindChord(track, 0, c.start.m_offset, 0);
        ASSERT_NE(nullptr, pChord);
        const RECT r = pChord->GetAbsoluteRect(dc.get());
        const int nTop = pStaff->GetAbsoluteY();
        EXPECT_EQ(c.bAbove ? r.top - nTop - 32 : r.bottom - nTop + 32, e->m_nStartHeight);
        EXPECT_EQ(CLocation(1, 960), pSlur->GetEndLocation());
        EXPECT_EQ(c.nEndOffset, e->m_nEndOffset);
        const int x = pStaff->GetSystem()->GetXOfLocation(CLocation(1, 960), dc.get()) +
                      c.nEndOffset;
        const int nEdge = c.bAbove ? -pStaff->m_rowsAbove[CStaff::kStaffRow].GetHeightAt(x)
                                   : pStaff->m_rowsBelow[CStaff::kStaffRow].GetHeightAt(x);
        EXPECT_EQ(c.bAbove ? nEdge - 32 : nEdge + 32, e->m_nEndHeight);
        // Clear of the staff's five lines, on the slur's side.
        if (c.bAbove)
            EXPECT_LE(e->m_nEndHeight, -32);
        else
            EXPECT_GE(e->m_nEndHeight,
                      CStaff::GetHeightOfLines(dc.get(), pStaff->GetLineCount()) + 32);
        EXPECT_EQ(c.bAbove, pSlur->IsAbove() != FALSE);
    }
}

// After an end drag the control arms follow the new span: the arms of the drag's start
// scaled when the fitted arms are at least half the span apart, put back when the span
// shrank, else the fitted ones.
TEST(SlurArms, AfterAnEndDragTheArmsFollowTheSpan) {
    struct Case {
        const char* name;
        int nSpan, nStoredSpan;
        POINT fitted[2];
        POINT expected[2];
    } cases[] = {
        // G = 300 - (-300) = 600 >= 400 / 2: the stored arms (100, -80 over their ends at
        // -40 and -60) scaled by 400 / 1200.
        {"scaled", 400, 300, {{300, -200}, {-300, -200}}, {{33, -10 - 26}, {-33, -20 - 20}}},
        // G = 100 < 150, the span shrank from 500: the stored arms.
        {"stored", 300, 500, {{50, -150}, {-50, -150}}, {{100, -10 - 80}, {-100, -20 - 60}}},
        // G = 100 < 300, the span grew: the fitted arms.
        {"fitted", 600, 500, {{50, -150}, {-50, -150}}, {{50, -150}, {-50, -150}}},
    };
    const POINT stored[2] = {{100, -40 - 80}, {-100, -60 - 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINT arms[2] = {c.fitted[0], c.fitted[1]};
        // The ends stood at -40 and -60 when the drag began; now at -10 and -20.
        CSlur::KeepArmsAfterEndDrag(c.nSpan, c.nStoredSpan, stored, -40, -60, -10, -20, arms);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(c.expected[i].x, arms[i].x) << i;
            EXPECT_EQ(c.expected[i].y, arms[i].y) << i;
        }
    }
}

// A crescendo below the staff counts in the staff's bottom outline as its lower line
// slopes: shallow at its point, as deep as its opening at its wide end.
TEST_F(SpannerDragTest, AHairpinsOutlineFollowsItsSlopedLine) {
    CCrescendo* pHairpin = Find<CCrescendo>(1);
    ASSERT_NE(nullptr, pHairpin);
    CStaff* pStaff = pHairpin->GetStartStaff();
    ASSERT_NE(nullptr, pStaff);
    // Level: both ends at the start's height.
    pHairpin->GetSpanningEngrave()->SetEndHeight(nullptr, pHairpin->GetStartYOffset());
    const CHairpinLines l = pHairpin->GetLines(dc.get());
    ASSERT_EQ(l.upperStart.y, l.lowerStart.y);
    ASSERT_LT(l.lowerStart.y, l.lowerEnd.y);
    CBlockRegion top;
    CBlockRegion bottom;
    pHairpin->GetDescendentsVerticalExtent(dc.get(), &top, &bottom, 0, -pStaff->GetY());
    EXPECT_EQ(nullptr, top.GetFirst());
    const int nNearStart = bottom.GetHeightAt(l.lowerStart.x + 8);
    const int nNearEnd = bottom.GetHeightAt(l.lowerEnd.x - 8);
    EXPECT_LT(nNearStart, nNearEnd);
    EXPECT_LE(nNearEnd, l.lowerEnd.y - pStaff->GetY());
    EXPECT_GE(nNearEnd, l.lowerEnd.y - pStaff->GetY() - 40);
    EXPECT_GE(nNearStart, l.lowerStart.y - pStaff->GetY());
    EXPECT_LE(nNearStart, l.lowerStart.y - pStaff->GetY() + 40);
}

// The create commands: a free text and a symbol in a measure the score shows, selected
// where the filter allows;
// none where it shows no measure; a page text on a page with its placement and flags.
TEST_F(SpannerDragTest, FreeTextsSymbolsAndPageTextsAreCreatedSelected) {
    score->ClearSelection(FALSE);
    CFreeText* pText = CFreeText::CreateFreeText(score.get(), track, CLocation(5, 480));
    ASSERT_NE(nullptr, pText);
    EXPECT_STREQ("Free Text", pText->GetTypeName());
    EXPECT_EQ(score->GetStaffMeasure(track, 5), pText->GetOwner());
    EXPECT_EQ(TIMEVALUE(480), pText->GetFreeTextEngrave()->m_time);
    EXPECT_EQ(track->GetMeasure(5, nullptr, false), pText->GetFreeTextEngrave()->GetTrackMeasure());
    // The default filter selects free texts.
    EXPECT_EQ(1, score->GetSelectionCount());
    CSymbol* pSymbol = CSymbol::CreateSymbol(score.get(), track, CLocation(5, 960));
    ASSERT_NE(nullptr, pSymbol);
    EXPECT_STREQ("Symbol", pSymbol->GetTypeName());
    EXPECT_EQ(1, pSymbol->GetSymbol());
    EXPECT_EQ(1, pSymbol->GetFontIndex());
    EXPECT_EQ(2u, score->GetStaffMeasure(track, 5)->GetFreeTexts().size());
    // Past the song nothing is made, not even a track measure.
    const int nMeasures = track->GetMeasureCount();
    EXPECT_EQ(nullptr, CFreeText::CreateFreeText(score.get(), track, CLocation(kMeasures + 5, 0)));
    EXPECT_EQ(nMeasures, track->GetMeasureCount());
    // Laid out again, the measure keeps the two.
    ASSERT_TRUE(EngraveAll());
    LayOutPages(score.get());
    EXPECT_EQ(2u, score->GetStaffMeasure(track, 5)->GetFreeTexts().size());

    // A footer, 100 units above the bottom, from the left.
    CPage* pPage = score->GetPage(0);
    score->ClearSelection(FALSE);
    CPageText* pFooter = score->AddPageText(pPage, 0, 1, 0, 0, 1, 7, 100, -100);
    ASSERT_NE(nullptr, pFooter);
    const CEngravePageText* e = static_cast<const CEngravePageText*>(pFooter->GetEngrave());
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0, e->m_bVerticalFromTop);
    EXPECT_EQ(1, e->m_bHorizontalFromLeft);
    EXPECT_EQ(100, e->m_nX);
    EXPECT_EQ(-100, e->m_nY);
    EXPECT_EQ(0, e->m_nCreation[0]);
    EXPECT_EQ(1, e->m_nCreation[1]);
    EXPECT_EQ(7, e->m_nCreation[2]);
    bool bOnPage = false;
    pPage->ListPageTexts([&](CNotation* p) { bOnPage = bOnPage || p == pFooter; });
    EXPECT_TRUE(bOnPage);
}

} // namespace
