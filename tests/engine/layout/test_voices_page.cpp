// Two voices on a laid-out page: rests of one voice near the staff and clear of the other
// voice's heads and dots, tuplet numbers and brackets on their voice's stem side and only
// where the beam does not show the group, and a slur over a beamed run clear of its stems
// and beam.
#include "PageLayoutSupport.h"
#include "SimpleSongFixture.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/elements/TUPLET.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;
using namespace QV::test::pages;

namespace {

constexpr int kVoicesMeasures = 12;

class VoicesPageTest : public SimpleSongFixture {
protected:
    VoicesPageTest() {
        conductor->AppendMeasures(nullptr, kVoicesMeasures - conductor->GetMeasureCount(), nullptr);
        for (int m = 4; m < kVoicesMeasures; ++m) {
            track->GetMeasure(m, nullptr, true)->SetKey(nullptr, 1, ACC_SHARP, true);
        }
    }

    void TwoVoices(int m) { TM(m)->GetFirstZone()->SplitIntoTwoVoices(nullptr, false); }

    // Triplets of the voice from each of the beats given (in quarters) for one beat each.
    void Triplets(int m, int nVoice, int nFromBeat, int nToBeat) {
        TM(m)->SetZoneTuplet(nullptr, nVoice, 3, TIMEVALUE(480 * nFromBeat),
                             TIMEVALUE(480 * nToBeat), true, false);
    }

    // The beats from nFromBeat on as triplet eighths of the voice, up and down a scale.
    void TripletEighths(int m, int nVoice, int nFromBeat, int nToBeat) {
        const int pitches[] = {67, 69, 71, 72, 74, 72, 71, 69, 67, 66, 64, 66};
        for (int b = nFromBeat; b < nToBeat; ++b) {
            Triplets(m, nVoice, b, b + 1);
            for (int i = 0; i < 3; ++i) {
                Note(m, 480 * b + 160 * i, pitches[(3 * b + i) % 12] + (nVoice == 1 ? 7 : 0),
                     160, nVoice);
            }
        }
    }

    // Two voices: two beats of triplet eighths and a half note above, quarters below.
    void TripletsOverQuarters(int m) {
        TwoVoices(m);
        TripletEighths(m, 1, 0, 2);
        Note(m, 960, 79, 960, 1);
        for (int q = 0; q < 4; ++q) {
            Note(m, 480 * q, 72, 480, 2);
        }
    }

    BOOL EngraveAll(CDurevaDC* pDC) {
        int nRelayout = -1;
        return EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, pDC,
                           &nRelayout, 0, kVoicesMeasures - 1, nullptr);
    }

    // The page painted at twice the screen's resolution, to look at.
    void SavePage(const std::string& name, int nPage = 0) {
        QImage image(2 * kPageWidthPx, 2 * kPageHeightPx, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            CDC dc(new CPainterDevice(&image, 2 * kDpi, 2 * kDpi));
            DrawPage(&dc, score->GetPage(nPage));
        }
        ASSERT_TRUE(image.save(
            QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/" + name + ".png")));
    }
};

TEST_F(VoicesPageTest, ATupletsBeamHoldsItsGroupAndItsNumberStandsAlone) {
    // Measure 4: two beats of triplet eighths, then plain eighths; measure 5: a bar of
    // triplet eighths. Each triplet is beamed by itself (no beam runs on into the next
    // group or into the plain eighths), so the beam shows the group and its number stands
    // without a bracket.
    TripletEighths(4, 0, 0, 2);
    const int pitches[] = {67, 69, 71, 72};
    for (int i = 0; i < 4; ++i) {
        Note(4, 960 + 240 * i, pitches[i], 240);
    }
    TripletEighths(5, 0, 0, 4);
    ASSERT_TRUE(EngraveAll(nullptr));
    for (int m : {4, 5}) {
        SCOPED_TRACE("measure " + std::to_string(m));
        const CTupletList* pList = StaffMeasure(m)->GetTupletList();
        ASSERT_NE(nullptr, pList);
        ASSERT_EQ(m == 4 ? 2u : 4u, pList->GetTuplets().size());
        for (const CTuplet* pTuplet : pList->GetTuplets()) {
            const std::vector<CChord*> chords = pTuplet->GetChords();
            ASSERT_EQ(3u, chords.size());
            const CBeam* pBeam = chords[0]->GetBeam();
            ASSERT_NE(nullptr, pBeam);
            EXPECT_EQ(3, pBeam->GetNodeCount());
            for (const CChord* pChord : chords) {
                EXPECT_EQ(pBeam, pChord->GetBeam());
            }
            EXPECT_EQ(0, pTuplet->m_bBracketShown);
            EXPECT_EQ(3, pTuplet->m_nNumber);
        }
    }
    // The plain eighths keep their own beam.
    const CChord* pPlain = score->FindNearestChord(track, 4, TIMEVALUE(960), 0);
    ASSERT_NE(nullptr, pPlain);
    ASSERT_NE(nullptr, pPlain->GetBeam());
    EXPECT_EQ(nullptr, pPlain->GetTuplet());
    EXPECT_EQ(nullptr, pPlain->GetBeam()->GetFirstNode()->GetChord()->GetTuplet());
}

TEST_F(VoicesPageTest, ATupletOfOneVoiceLeavesTheOtherVoiceAsWritten) {
    // Triplet eighths in the upper voice over plain quarters in the lower voice: the
    // quarters stay quarters outside any tuplet, and the triplets' numbers stand above.
    TripletsOverQuarters(6);
    ASSERT_TRUE(EngraveAll(nullptr));
    EXPECT_EQ("0: v1 74 k1 span 160 v2 72 k1 span 480 | 160: v1 76 k1 span 160 | "
              "320: v1 78 k1 span 160 | 480: v1 79 k1 span 160 v2 72 k1 span 480 | "
              "640: v1 81 k1 span 160 | 800: v1 79 k1 span 160 | "
              "960: v1 79 k1 span 960 v2 72 k1 span 480 | 1440: v2 72 k1 span 480",
              Describe(StaffMeasure(6)));
    for (int q = 0; q < 4; ++q) {
        const CChord* pLow = score->FindNearestChord(track, 6, TIMEVALUE(480 * q), 2);
        ASSERT_NE(nullptr, pLow);
        EXPECT_EQ(nullptr, pLow->GetTuplet()) << q;
        EXPECT_EQ(0, pLow->GetNoteValue()) << q;
    }
    const CTupletList* pList = StaffMeasure(6)->GetTupletList();
    ASSERT_NE(nullptr, pList);
    ASSERT_EQ(2u, pList->GetTuplets().size());
    for (const CTuplet* pTuplet : pList->GetTuplets()) {
        EXPECT_EQ(1, pTuplet->GetFirstChord()->GetVoice());
        EXPECT_EQ(1, pTuplet->m_bAbove);
    }
}

// The page of the fixtures above with two-voice rests and slurs over beamed runs, painted
// to look at: tests/engine/layout/two-voices-page.png in the build folder.
TEST_F(VoicesPageTest, APageOfTwoVoicesTupletsAndSlurs) {
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    TripletEighths(4, 0, 0, 4);
    TripletsOverQuarters(5);
    // A melody over the staff with rests in it, a low line under it.
    TwoVoices(6);
    Note(6, 0, 86, 240, 1);
    Note(6, 480, 88, 240, 1);
    Note(6, 720, 86, 240, 1);
    Note(6, 1440, 84, 480, 1);
    Note(6, 0, 62, 960, 2);
    Note(6, 960, 64, 960, 2);
    // Sixteenths after rests beside the other voice's dotted notes.
    TwoVoices(7);
    Note(7, 0, 71, 720, 2);
    Note(7, 720, 69, 240, 2);
    Note(7, 960, 72, 720, 2);
    Note(7, 1680, 71, 240, 2);
    Note(7, 120, 74, 120, 1);
    Note(7, 240, 76, 120, 1);
    Note(7, 360, 78, 120, 1);
    Note(7, 480, 79, 480, 1);
    Note(7, 1080, 79, 120, 1);
    Note(7, 1200, 78, 240, 1);
    // Beamed runs, stems down and stems up, for slurs.
    const int high[] = {74, 76, 78, 79, 81, 79, 78, 76};
    const int low[] = {62, 64, 66, 67, 69, 67, 66, 64};
    for (int i = 0; i < 8; ++i) {
        Note(8, 240 * i, high[i], 240);
        Note(9, 240 * i, low[i], 240);
    }
    ASSERT_TRUE(EngraveAll(dc.get()));
    LayOutPages(score.get());
    ASSERT_GE(score->GetPageCount(), 1);
    // Over each half of the runs a slur placed by the program (over the first half) and
    // one the user asked below (over the second). The program's goes on the heads' side,
    // away from the stems: over the stems-down run, under the stems-up run; neither
    // touches a beam.
    score->BeginCommand("Slurs", 0);
    for (int m : {8, 9}) {
        for (int nHalf = 0; nHalf < 2; ++nHalf) {
            SCOPED_TRACE("measure " + std::to_string(m) + ", half " + std::to_string(nHalf));
            const CLocation first(m, TIMEVALUE(960 * nHalf));
            const CLocation last(m, TIMEVALUE(960 * nHalf + 720));
            CChord* pFirst = score->FindNearestChord(track, m, first.m_offset, 0);
            CChord* pLast = score->FindNearestChord(track, m, last.m_offset, 0);
            ASSERT_NE(nullptr, pFirst);
            ASSERT_NE(nullptr, pLast);
            ASSERT_NE(nullptr, pFirst->GetBeam());
            CSlur* pSlur = CSlur::AddBetweenChords(score.get(), dc.get(), pFirst, first, pLast,
                                                   last, nHalf == 0 ? 0 : 2);
            ASSERT_NE(nullptr, pSlur);
            if (nHalf == 1) {
                EXPECT_FALSE(pSlur->IsAbove());
                continue;
            }
            EXPECT_EQ(m == 8, pSlur->IsAbove() != FALSE);
            const RECT slur = pSlur->GetAbsoluteRect(dc.get());
            for (const CBeam* pBeam : StaffMeasure(m)->GetBeams()) {
                EXPECT_FALSE(Intersect(slur, pBeam->GetAbsoluteRect(dc.get())))
                    << Text(slur) << " " << Text(pBeam->GetAbsoluteRect(dc.get()));
            }
            // On the heads' side of the first chord: beyond its head, clear of its stem.
            const RECT head = pFirst->GetFirstNoteHead()->GetAbsoluteRect(dc.get());
            if (m == 8) {
                EXPECT_LE(slur.bottom, head.bottom) << Text(slur) << " " << Text(head);
            } else {
                EXPECT_GE(slur.top, head.top) << Text(slur) << " " << Text(head);
            }
        }
    }
    score->UpdateNotation(-1, TRUE, 0);
    SavePage("two-voices-page");
}

} // namespace
