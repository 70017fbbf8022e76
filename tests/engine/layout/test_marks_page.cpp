// Marks and texts on a laid-out page: articulations, lyrics in two verses with hyphen and
// extender lines, a tempo mark, fingerings of a chord, dynamics and a boxed rehearsal
// mark come from their engravings with the song's engraving run, are stacked in their
// rows by the layout worker and drawn with the page; no two of them, and none and a note
// head, overlap.
#include "PageLayoutSupport.h"
#include "SimpleSongFixture.h"

#include "ReviewedDrawing.h"
#include "WorkerThreads.h"

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Dynmark.h"
#include "engine/notation/elements/Finger.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/Tempo.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;
using namespace QV::test::pages;

namespace {

// One shown object with its rectangle on the page.
struct Placed {
    std::string what;
    RECT rect;
};

std::string Where(const CNotation* p) {
    const CLocation l = static_cast<const CVerticalObject*>(p)->GetLocation();
    return std::string(p->GetTypeName()) + " at " + std::to_string(l.m_nMeasure) + ":" +
           std::to_string(l.m_offset.GetTicks());
}

class MarksPageTest : public SimpleSongFixture {
protected:
    // The simple song with marks and texts on its notes.
    void WriteMarkedSong() {
        WriteSong();
        // A chord of three notes on the last half note, fingered from the top down.
        CEngraveNote* pTop = Note(3, 960, 79, 960);
        CEngraveNote* pMiddle = Note(3, 960, 74, 960);
        CEngraveNote* pBottom = TM(3)->FindOrCreateSlice(TIMEVALUE(960), nullptr, false, false)
                                    ->GetFirstNote();
        for (CEngraveNote* n = pBottom; n != nullptr; n = n->GetNextNote()) {
            if (n->GetPitch() == 71) {
                pBottom = n;
            }
        }
        pTop->SetFingerPosition(nullptr, 5, 0);
        pMiddle->SetFingerPosition(nullptr, 3, 0);
        pBottom->SetFingerPosition(nullptr, 1, 0);
        CEngraveFingering::FindOrCreate(track, 3, TIMEVALUE(960), nullptr, true)->m_nFinger = 1;
        // Accents, staccatos, a tenuto with a staccato and fermatas.
        auto mark = [&](int m, int nTicks, int nVoice, int nKind) {
            track->GetEngraveArticulation(m, TIMEVALUE(nTicks), nVoice, nullptr, true)
                ->AddArticulation(nullptr, nKind, 0);
        };
        mark(0, 0, 0, 4);
        mark(0, 480, 0, 0);
        mark(0, 960, 0, 0);
        mark(0, 1200, 0, 0);
        mark(0, 1440, 0, 2);
        mark(0, 1440, 0, 0);
        mark(2, 1440, 1, 9);
        mark(2, 960, 2, 9);
        mark(3, 0, 0, 1);
        // Two verses; a hyphen line after "Hap", an extender after "day".
        auto lyric = [&](int m, int nTicks, const char* pszFirst, const char* pszSecond) {
            CEngraveLyric* p = track->GetOrCreateEngraveLyric(m, TIMEVALUE(nTicks), nullptr, true);
            p->SetVerseText(nullptr, 0, pszFirst);
            p->SetVerseText(nullptr, 1, pszSecond);
        };
        lyric(0, 0, "Hap--", "Good");
        lyric(0, 480, "py", "morn--");
        lyric(0, 960, "birth", "ing");
        lyric(0, 1200, "day------", "to");
        lyric(0, 1440, "", "you");
        // The tempo of the conductor, dynamics, a rehearsal mark.
        conductor->GetOrCreateEngraveTempo(0, TIMEVALUE(0), nullptr, true)
            ->SetText(nullptr, "Allegro");
        auto dynamic = [&](int m, int nTicks, int nCode) {
            CEngraveDynamicMark::FindOrCreate(track, m, TIMEVALUE(nTicks), nullptr, true)
                ->m_nDynamic = nCode;
        };
        dynamic(0, 0, 4);
        dynamic(2, 0, 6);
        dynamic(3, 960, 8);
        CEngraveRehearsalMark::FindOrCreate(track, 2, TIMEVALUE(0), nullptr, true)->m_text = "A";
    }

    // Every mark and text of the page, and every note head, with their page rectangles.
    void Collect(CPage* pPage, CDurevaDC* pDC, std::vector<Placed>& marks,
                 std::vector<Placed>& heads) {
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
                    CMeasure* pMeasure = pStaff->GetMeasureAt(i);
                    for (int r = 0; r < kCellRowCount; ++r) {
                        for (CCell* c = pMeasure->GetFirstCell(r); c != nullptr;
                             c = c->m_pNextInRow) {
                            if (!c->IsChordCell()) {
                                if (!c->IsKindOf(RUNTIME_CLASS(CMeter))) {
                                    marks.push_back({Where(c), c->GetAbsoluteRect(pDC)});
                                }
                                continue;
                            }
                            for (CChord* pChord : static_cast<CChordCell*>(c)->GetChords()) {
                                if (CArticulation* a = pChord->GetArticulation()) {
                                    marks.push_back({"articulation of " + Where(c),
                                                     a->GetAbsoluteRect(pDC)});
                                }
                                for (CNoteHead* h : pChord->GetNoteHeads()) {
                                    heads.push_back({"head " + std::to_string(h->GetPitch()) +
                                                         " of " + Where(c),
                                                     h->GetAbsoluteRect(pDC)});
                                }
                            }
                        }
                    }
                }
            }
        }
    }
};

TEST_F(MarksPageTest, MarksAndTextsStandInTheirRowsWithoutOverlapping) {
    WriteMarkedSong();
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPageCount());
    CPage* pPage = score->GetPage(0);
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    std::vector<Placed> marks;
    std::vector<Placed> heads;
    Collect(pPage, dc.get(), marks, heads);
    // Each kind made its objects.
    auto count = [&](const std::string& prefix) {
        int n = 0;
        for (const Placed& p : marks) {
            n += p.what.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(8, count("articulation"));
    EXPECT_EQ(5, count("Lyric"));
    EXPECT_EQ(1, count("Text"));
    EXPECT_EQ(1, count("Fingering"));
    EXPECT_EQ(3, count("Dynamic Mark"));
    EXPECT_EQ(1, count("Rehearsal Mark"));
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_FALSE(IsRectEmpty(&marks[i].rect)) << marks[i].what;
        for (size_t j = i + 1; j < marks.size(); ++j) {
            EXPECT_FALSE(Intersect(marks[i].rect, marks[j].rect))
                << marks[i].what << " " << Text(marks[i].rect) << " and " << marks[j].what << " "
                << Text(marks[j].rect);
        }
        for (const Placed& h : heads) {
            EXPECT_FALSE(Intersect(marks[i].rect, h.rect))
                << marks[i].what << " " << Text(marks[i].rect) << " and " << h.what << " "
                << Text(h.rect);
        }
    }
    ExpectReviewedDrawing(
        "marks-page-1", kPageWidthPx, kPageHeightPx, [&](CDC* pDC) { DrawPage(pDC, pPage); },
        "layout");
}

// One drawn glyph of a recording: the face, the size, the code and the pen position.
struct DrawnGlyph {
    std::string face;
    double size = 0;
    int code = 0;
    int x = 0;
    int y = 0;
};

// The glyphs of the recording's "Glyphs <face>@<id> <size> <angle> <colour>: c@x,y/w ..."
// lines.
std::vector<DrawnGlyph> GlyphsOf(const std::string& recording) {
    std::vector<DrawnGlyph> glyphs;
    std::istringstream lines(recording);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Glyphs ", 0) != 0) {
            continue;
        }
        const size_t at = line.find('@');
        const size_t colon = line.find(": ");
        const std::string face = line.substr(7, at - 7);
        const double size = std::stod(line.substr(line.find(' ', at) + 1));
        std::istringstream runs(line.substr(colon + 2));
        std::string run;
        while (runs >> run) {
            DrawnGlyph g{face, size};
            char sep = 0;
            std::istringstream(run) >> g.code >> sep >> g.x >> sep >> g.y;
            glyphs.push_back(g);
        }
    }
    return glyphs;
}

TEST_F(MarksPageTest, ATempoMarkShowsItsNoteValueInTheMusicFont) {
    WriteSong();
    std::string tempo;
    EXPECT_EQ(213, METER("4", 4, false).GetTempoBeatUnit(500000, tempo));
    ASSERT_EQ("\\213= 120", tempo);
    conductor->GetOrCreateEngraveTempo(0, TIMEVALUE(0), nullptr, true)->SetText(nullptr, tempo);
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPageCount());
    CPage* pPage = score->GetPage(0);

    auto* pDevice = new CRecordingDevice(kDpi, kDpi, kPageWidthPx, kPageHeightPx);
    CDC recording(pDevice);
    DrawPage(&recording, pPage);
    const std::vector<DrawnGlyph> glyphs = GlyphsOf(pDevice->Text());
    // The note value is a music glyph at three quarters of the staff's music size, followed
    // on its line by "= 120" in the text font; no backslash or code is drawn as text.
    const DrawnGlyph* pNote = nullptr;
    double staffSize = 0;
    for (const DrawnGlyph& g : glyphs) {
        if (g.face != "Sonorix") {
            EXPECT_NE('\\', g.code) << "the escape drawn as text";
            continue;
        }
        if (g.code == 213) {
            EXPECT_EQ(nullptr, pNote) << "one note value";
            pNote = &g;
        } else {
            staffSize = g.size;
        }
    }
    ASSERT_NE(nullptr, pNote);
    EXPECT_NEAR(staffSize * 3 / 4, pNote->size, 0.5);
    std::string after;
    int nPreviousX = pNote->x;
    for (const DrawnGlyph& g : glyphs) {
        if (g.face != "Sonorix" && g.y >= pNote->y - 12 && g.y <= pNote->y + 12 &&
            g.x > pNote->x && g.x < pNote->x + 200) {
            EXPECT_GT(g.x, nPreviousX);
            nPreviousX = g.x;
            after += static_cast<char>(g.code);
        }
    }
    EXPECT_EQ("= 120", after);
    // The mark stands above the staff and clear of the heads.
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    std::vector<Placed> marks;
    std::vector<Placed> heads;
    Collect(pPage, dc.get(), marks, heads);
    const Placed* pTempo = nullptr;
    for (const Placed& p : marks) {
        if (p.what.rfind("Text", 0) == 0) {
            EXPECT_EQ(nullptr, pTempo);
            pTempo = &p;
        }
    }
    ASSERT_NE(nullptr, pTempo);
    EXPECT_EQ("Text at 0:0", pTempo->what);
    EXPECT_FALSE(IsRectEmpty(&pTempo->rect));
    for (const Placed& p : marks) {
        EXPECT_TRUE(&p == pTempo || !Intersect(pTempo->rect, p.rect)) << p.what;
    }
    for (const Placed& h : heads) {
        EXPECT_FALSE(Intersect(pTempo->rect, h.rect)) << h.what;
    }
    ExpectReviewedDrawing(
        "tempo-mark-1", kPageWidthPx, kPageHeightPx, [&](CDC* pDC) { DrawPage(pDC, pPage); },
        "layout");
}

TEST_F(MarksPageTest, AMarkOnTheSideOfATieStandsClearOfItsCurve) {
    WriteSong();
    // Measure 1: D quarter tied to a sixteenth (stem down, the tie and the marks above),
    // G quarter tied to a sixteenth (stem up, the tie and the marks below); a staccato on
    // each of the four chords, the one on a tie's start and the one on its end.
    Note(1, 0, 74, 600);
    Note(1, 960, 67, 600);
    for (const int nTicks : {0, 480, 960, 1440}) {
        track->GetEngraveArticulation(1, TIMEVALUE(nTicks), 0, nullptr, true)
            ->AddArticulation(nullptr, 0, 1);
    }
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPageCount());
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    CMeasure* pMeasure = StaffMeasure(1);
    ASSERT_NE(nullptr, pMeasure);
    struct Case {
        int nTicks;
        bool bAbove;
    };
    const Case cases[] = {{0, true}, {480, true}, {960, false}, {1440, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("the chord at " + std::to_string(c.nTicks));
        CChord* pChord = score->FindChord(track, 1, TIMEVALUE(c.nTicks), 0);
        ASSERT_NE(nullptr, pChord);
        CArticulation* pMark = pChord->GetArticulation();
        ASSERT_NE(nullptr, pMark);
        EXPECT_EQ(c.bAbove, pMark->IsAbove() != FALSE);
        ASSERT_EQ(1, pChord->GetNoteHeadCount());
        const CNoteHead* pHead = pChord->GetFirstNoteHead();
        const CTie* pTie = pHead->GetOutgoingTie() != nullptr ? pHead->GetOutgoingTie()
                                                              : pHead->GetIncomingTie();
        ASSERT_NE(nullptr, pTie);
        const RECT tie = pTie->GetAbsoluteRect(dc.get());
        const RECT mark = pMark->GetAbsoluteRect(dc.get());
        ASSERT_FALSE(IsRectEmpty(&tie));
        ASSERT_FALSE(IsRectEmpty(&mark));
        EXPECT_FALSE(Intersect(tie, mark)) << "tie " << Text(tie) << " mark " << Text(mark);
        if (c.bAbove) {
            EXPECT_LE(mark.bottom, tie.top);
        } else {
            EXPECT_GE(mark.top, tie.bottom);
        }
    }
    ExpectReviewedDrawing(
        "tied-marks-1", kPageWidthPx, kPageHeightPx,
        [&](CDC* pDC) { DrawPage(pDC, score->GetPage(0)); }, "layout");
}

} // namespace
