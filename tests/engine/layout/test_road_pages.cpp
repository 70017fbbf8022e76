// The road of a song to printed pages: the song's engraving run makes the notation, the
// layout worker breaks it into systems and pages, and the pages are drawn through the
// drawing context: all pages into a PDF through the QPainter back end (and as images to
// look at), page 1 as a reviewed drawing. The songs are the simple song of the engraving
// passes and a generated two-staff piano song of 200 measures.
#include "PianoSong.h"
#include "SimpleSongFixture.h"

#include "ReviewedDrawing.h"
#include "WorkerThreads.h"

#include "engine/engrave/Enbrackt.h"
#include "engine/layout/Repaginate.h"
#include "engine/layout/Stems.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

// A letter page at 96 dots per inch, the resolution the pages are laid out and drawn at.
constexpr int kDpi = 96;
constexpr int kPageWidthPx = 816;
constexpr int kPageHeightPx = 1056;

// The worker's measuring context at natural size; the worker deletes it.
CDurevaDC* NewLayoutContext(int nMusicFontSize = 120, int nZoom = 64) {
    auto* pDevice = new CDC(new CRecordingDevice(kDpi, kDpi, 2000, 2000, false));
    return new CDurevaDC(pDevice, nMusicFontSize, nZoom, 0, 0, TRUE, FALSE);
}

// The score's page is the letter page in layout units of the context it is laid out and
// drawn with.
void SetLetterPage(CScore* pScore, CDurevaDC* pDC) {
    pScore->SetPageSize(pDC->UnscaleX(kPageWidthPx), pDC->UnscaleY(kPageHeightPx));
}

// Lays out the engraved score in page view to the last page, on a letter page or on a
// page narrowed to a percentage of its width; or in the continuous view, stretched by the
// minimum space per tick the window view gives (its default ruler spacing of 8 pixels
// over an entry grid of an eighth), at a zoom in 64ths.
void LayOutPages(CScore* pScore, int nWidthPercent = 100, BOOL bPageView = TRUE,
                 int nMusicFontSize = 120, int nZoom = 64) {
    RunWithTimeout(
        "a layout run",
        [&] {
            CDurevaDC* pDC = NewLayoutContext(nMusicFontSize, nZoom);
            SetLetterPage(pScore, pDC);
            pScore->SetPageSize(pScore->GetPageWidth() * nWidthPercent / 100,
                                pScore->GetPageHeight());
            const int nNumerator = bPageView ? 0 : pDC->UnscaleX(8);
            const int nDenominator = bPageView ? 1 : 240;
            ASSERT_TRUE(StartRepagination(pScore, pDC, bPageView, 0, 0, FALSE, 0, nullptr,
                                          nNumerator, nDenominator, 0, 0, 0, 0));
            pScore->WaitForRepaginationPause();
            pScore->PauseRepagination();
        },
        120);
}

void DrawPage(CDC* pDC, CPage* pPage, int nMusicFontSize = 120) {
    CDurevaDC dc(pDC, nMusicFontSize, 64, 0, 0, FALSE, FALSE);
    pPage->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0, kSentinelOrigin.x,
                                    kSentinelOrigin.y);
}

std::string OutputPath(const std::string& name) {
    return std::string(QUILLORA_TEST_OUTPUT) + "/" + name;
}

// Every page into one PDF through the QPainter back end, at a printer's resolution, and
// each page as an image beside it (name-page-<n>.png) to look at.
void WritePages(CScore* pScore, const std::string& name) {
    {
        constexpr int kPrinterDpi = 600;
        QPdfWriter pdf(QString::fromStdString(OutputPath(name + ".pdf")));
        pdf.setResolution(kPrinterDpi);
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        // As the program prints: each page drawn at the resolution it was laid out at,
        // scaled onto the printer's (the page laid out is the page printed).
        QPainter painter(&pdf);
        const double scale = static_cast<double>(kPrinterDpi) / kDpi;
        for (int i = 0; i < pScore->GetPageCount(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(pdf.newPage());
            }
            painter.save();
            painter.scale(scale, scale);
            {
                CDC dc(new CPainterDevice(&painter, kDpi, kDpi, kPageWidthPx, kPageHeightPx, true));
                DrawPage(&dc, pScore->GetPage(i));
            }
            painter.restore();
        }
    }
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        QImage image(kPageWidthPx, kPageHeightPx, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            CDC dc(new CPainterDevice(&image, kDpi, kDpi));
            DrawPage(&dc, pScore->GetPage(i));
        }
        const std::string png = OutputPath(name + "-page-" + std::to_string(i + 1) + ".png");
        ASSERT_TRUE(image.save(QString::fromStdString(png)));
    }
}

// The pages hold every measure once, in order, system after system; every system lies
// within its page's content rectangle, the content rectangle within the page, and the
// page, at the scale it is drawn with, within the letter page's pixels.
void ExpectPagesHoldTheSong(CScore* pScore, int nMeasures, int nMusicFontSize = 120) {
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext(nMusicFontSize));
    EXPECT_LE(dc->ScaleX(pScore->GetPageWidth()), kPageWidthPx);
    EXPECT_LE(dc->ScaleY(pScore->GetPageHeight()), kPageHeightPx);
    int m = 0;
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        CPage* pPage = pScore->GetPage(i);
        const RECT& content = pPage->GetContentRect();
        EXPECT_GE(content.left, 0);
        EXPECT_LE(content.right, pScore->GetPageWidth());
        EXPECT_LE(content.bottom, pScore->GetPageHeight());
        ASSERT_GT(pPage->GetSystemCount(), 0) << "page " << i;
        EXPECT_EQ(m, pPage->GetFirstMeasure());
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            CSystem* pSystem = pPage->GetSystem(s);
            EXPECT_EQ(m, pSystem->GetFirstMeasure()) << "page " << i << " system " << s;
            m = pSystem->GetLastMeasure() + 1;
            const POINT o = pSystem->GetOffset();
            EXPECT_LE(o.x + pSystem->GetWidth(), content.right - content.left)
                << "page " << i << " system " << s << " reaches past the right margin";
            EXPECT_GE(o.y, 0);
            EXPECT_LE(o.y + pSystem->m_bottomOutline.GetMaxHeight(), content.bottom - content.top)
                << "page " << i << " system " << s << " reaches past the bottom margin";
        }
    }
    EXPECT_EQ(nMeasures, m);
}

// Every system starts with its opening barline and each measure closes with its barline;
// a system's first measure opens with a start-repeat barline after its leading objects
// when a repeat starts there. Repeat dots stand after the barline before a repeat, unless
// that barline ends its system, and before the barline that ends a repeat.
void ExpectBarlines(CScore* pScore, int nStartRepeat, int nEndRepeat) {
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        for (int s = 0; s < pScore->GetPage(i)->GetSystemCount(); ++s) {
            CSystem* pSystem = pScore->GetPage(i)->GetSystem(s);
            for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
                SCOPED_TRACE("measure " + std::to_string(m));
                CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
                const bool bFirst = m == pSystem->GetFirstMeasure();
                const bool bLast = m == pSystem->GetLastMeasure();
                EXPECT_EQ(bFirst, pColumn->FindBarlineAt(g_tvMeasureStart) != nullptr);
                CBarline* pRepeat = pColumn->FindBarlineAt(g_tvMeasureStart50);
                EXPECT_EQ(bFirst && m == nStartRepeat, pRepeat != nullptr);
                if (pRepeat != nullptr) {
                    EXPECT_EQ(kBarStart, pRepeat->GetKind());
                    EXPECT_TRUE(pRepeat->m_bDotsAfter);
                }
                CBarline* pEnd = pColumn->FindBarlineAt(g_tvMeasureEnd);
                ASSERT_NE(nullptr, pEnd);
                EXPECT_EQ(m + 1 == nStartRepeat && !bLast, pEnd->m_bDotsAfter != FALSE);
                EXPECT_EQ(m == nEndRepeat, pEnd->m_bDotsBefore != FALSE);
            }
        }
    }
}

class RoadPagesTest : public SimpleSongFixture {};

TEST_F(RoadPagesTest, TheSimpleSongBecomesAPage) {
    WriteSong();
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPageCount());
    ExpectPagesHoldTheSong(score.get(), 4);
    WritePages(score.get(), "simple-song-pages");
    ExpectReviewedDrawing(
        "simple-song-page-1", kPageWidthPx, kPageHeightPx,
        [&](CDC* pDC) { DrawPage(pDC, score->GetPage(0)); }, "layout");
}

namespace {

// The ink of a system's signatures and note heads, in page coordinates of the system.
struct SignsAndHeads : CListDescendentInfo {
    explicit SignsAndHeads(CDurevaDC* pDC) : CListDescendentInfo(kFind), m_pDC(pDC) {}
    BOOL Visit(CNotation* pObject) override {
        if (pObject->IsKindOf(RUNTIME_CLASS(CKeySig)) || pObject->IsKindOf(RUNTIME_CLASS(CMeter)) ||
            pObject->IsKindOf(RUNTIME_CLASS(CClef))) {
            RECT r = static_cast<CVerticalObject*>(pObject)->GetDrawingRect(m_pDC);
            const POINT a = pObject->GetAbsolutePosition();
            OffsetRect(&r, a.x, a.y);
            signs.push_back(r);
            return TRUE;
        }
        if (pObject->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            heads.push_back(pObject->CalcAbsoluteExtendedRect(m_pDC));
            return TRUE;
        }
        return pObject->ListDescendents(this);
    }
    CDurevaDC* m_pDC;
    std::vector<RECT> signs;
    std::vector<RECT> heads;
};

std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

bool SharesInk(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != FALSE;
}

} // namespace

// A measure wider than the whole system takes a system of its own, and what has to give
// is the room between its notes: the clef, the key and the time signature before its first
// beat keep their natural places, clear of each other and of the first note.
TEST_F(RoadPagesTest, AMeasureWiderThanTheSystemKeepsItsSignaturesApart) {
    WriteSong();
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get(), 25);
    ExpectPagesHoldTheSong(score.get(), 4);
    CSystem* pFirst = score->GetPage(0)->GetFirstSystem();
    ASSERT_EQ(0, pFirst->GetLastMeasure()) << "the first measure alone fills its system";
    const CVerticalMeasure* pColumn = pFirst->GetVerticalMeasure(0);
    ASSERT_GT(pColumn->m_nNaturalWidth,
              pFirst->m_nLaidOutWidth - pFirst->m_nBracketWidth - pFirst->m_nIndent)
        << "the measure does not fit at its natural spacing";
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    SignsAndHeads ink(dc.get());
    pFirst->ListDescendents(&ink);
    ASSERT_EQ(3u, ink.signs.size());
    ASSERT_FALSE(ink.heads.empty());
    for (size_t a = 0; a < ink.signs.size(); ++a) {
        for (size_t b = a + 1; b < ink.signs.size(); ++b) {
            EXPECT_FALSE(SharesInk(ink.signs[a], ink.signs[b]))
                << "signatures " << a << " and " << b << ": " << RectText(ink.signs[a]) << " "
                << RectText(ink.signs[b]);
        }
        for (const RECT& head : ink.heads) {
            EXPECT_FALSE(SharesInk(ink.signs[a], head))
                << "signature " << a << " on a head: " << RectText(ink.signs[a]) << " "
                << RectText(head);
        }
    }
}

TEST_F(RoadPagesTest, RepeatBarlinesFollowTheSystems) {
    WriteSong();
    conductor->GetConductorMeasure(2)->SetStartRepeat(nullptr, true, false);
    conductor->GetConductorMeasure(3)->SetEndRepeat(nullptr, true, false);
    ASSERT_TRUE(Engrave());
    // One system; then systems narrow enough that the repeat starts one.
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPage(0)->GetSystemCount());
    ExpectBarlines(score.get(), 2, 3);
    LayOutPages(score.get(), 40);
    ExpectPagesHoldTheSong(score.get(), 4);
    ASSERT_EQ(2, score->FindSystemForMeasure(2)->GetFirstMeasure());
    ExpectBarlines(score.get(), 2, 3);
    // The start barline that closes the system before shows as a single line there.
    CBarline* pBefore = score->FindVerticalMeasure(1)->FindBarlineAt(g_tvMeasureEnd);
    EXPECT_EQ(kBarStart, pBefore->GetKind());
    EXPECT_EQ(kBarSingle, pBefore->GetEffectiveKind());
}

TEST(RoadPianoPagesTest, ATwoStaffPianoSongOf200MeasuresBecomesPages) {
    constexpr int kMeasures = 200;
    bench::PianoSong piano(kMeasures);
    CScore score(piano.song.get());
    int nRelayout = 0;
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(),
                            nullptr, nullptr, &nRelayout, 0, kMeasures - 1, nullptr));
    LayOutPages(&score);
    ASSERT_GT(score.GetPageCount(), 1);
    ExpectPagesHoldTheSong(&score, kMeasures);
    ExpectBarlines(&score, -1, -1);
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    for (int i = 0; i < score.GetPageCount(); ++i) {
        for (int s = 0; s < score.GetPage(i)->GetSystemCount(); ++s) {
            SCOPED_TRACE("page " + std::to_string(i) + " system " + std::to_string(s));
            CSystem* pSystem = score.GetPage(i)->GetSystem(s);
            // The brace joins both hands left of the staves, which begin after it.
            ASSERT_EQ(1, pSystem->GetBracketCount());
            CBracket* pBrace = pSystem->GetBracket(0);
            EXPECT_FALSE(pBrace->IsSquare());
            CStaff* pTop = nullptr;
            CStaff* pBottom = nullptr;
            ASSERT_TRUE(pBrace->GetStaves(pTop, pBottom));
            EXPECT_EQ(piano.tracks[0], pTop->GetTrack());
            EXPECT_EQ(piano.tracks[1], pBottom->GetTrack());
            EXPECT_GT(pSystem->m_nBracketWidth, 0);
            EXPECT_EQ(-pBrace->GetX(), pSystem->m_nBracketWidth);
            EXPECT_EQ(pSystem->m_nBracketWidth, pSystem->GetOffset().x);
            // A place in the music is found where the system draws it.
            POINT place{0, 0};
            const CLocation first(pSystem->GetFirstMeasure(), TIMEVALUE(0));
            score.GetPage(i)->GetLocationPoint(place, dc.get(), pTop, first, 0, 0);
            EXPECT_EQ(score.GetPage(i)->GetContentRect().left + pSystem->GetOffset().x +
                          pSystem->GetXOfLocation(first, dc.get()),
                      place.x);
            // Every barline runs through both hands' staves as one line.
            const std::vector<BarlineStaff> staves =
                CBarline::CollectSystemStaves(pSystem, dc.get());
            const std::vector<BarlineGroup> groups = CBarline::GroupStaves(staves, FALSE);
            ASSERT_EQ(1u, groups.size());
            EXPECT_EQ(0, groups[0].nFirst);
            EXPECT_EQ(1, groups[0].nLast);
            // The free space between the hands: its middle lies below the upper staff's
            // lines and above the lower staff.
            EXPECT_GT(pTop->m_nCentreOffset, 0);
            EXPECT_LT(pTop->GetY() + 256 + pTop->m_nCentreOffset, pBottom->GetY());
            EXPECT_EQ(0, pBottom->m_nCentreOffset);
            // A measure's first chord stands clear of the barline before it.
            for (int m = pSystem->GetFirstMeasure() + 1; m <= pSystem->GetLastMeasure(); ++m) {
                EXPECT_GT(pSystem->GetVerticalMeasure(m)->GetSlice(0)->m_nX, 0) << m;
            }
        }
    }
    WritePages(&score, "piano-song-pages");
    ExpectReviewedDrawing(
        "piano-song-page-1", kPageWidthPx, kPageHeightPx,
        [&](CDC* pDC) { DrawPage(pDC, score.GetPage(0)); }, "layout");
}

// At the program's default staff size a letter page holds as much piano music as
// engraved piano pages commonly do: four to five measures a system, seven systems.
TEST(RoadPianoPagesTest, ADefaultSizePageHoldsAPianistsShareOfMeasures) {
    constexpr int kMeasures = 200;
    bench::PianoSong piano(kMeasures);
    CScore score(piano.song.get());
    int nRelayout = 0;
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(),
                            nullptr, nullptr, &nRelayout, 0, kMeasures - 1, nullptr));
    LayOutPages(&score, 100, TRUE, kDefaultMusicFontSize);
    ExpectPagesHoldTheSong(&score, kMeasures, kDefaultMusicFontSize);
    ASSERT_GT(score.GetPageCount(), 1);
    CPage* pFirst = score.GetPage(0);
    const int nPerPage = pFirst->GetLastMeasure() - pFirst->GetFirstMeasure() + 1;
    RecordProperty("measures_on_page_1", nPerPage);
    RecordProperty("pages", score.GetPageCount());
    EXPECT_GE(nPerPage, 28);
    EXPECT_GE(pFirst->GetSystemCount(), 7);
}

namespace {

// The piano song named as a pianist names it, long names on the first system of the page
// view and of the window view, the later systems' mode as given, engraved whole.
void EngraveWithNames(bench::PianoSong& piano, CScore* pScore, int nLaterWindowMode,
                      int nMeasures) {
    piano.tracks[0]->SetName(nullptr, "Honky-tonk Piano");
    piano.tracks[1]->SetName(nullptr, "Left Hand");
    CStaffArrangement* pArrangement = piano.song->GetStaffArrangement();
    pArrangement->SetShowInstrumentNames(nullptr, TRUE);
    pArrangement->SetInstrumentNameOptions(nullptr, CSystem::kLongNames, CSystem::kShortNames,
                                           CSystem::kLongNames, nLaterWindowMode);
    int nRelayout = 0;
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, pScore, piano.song.get(), piano.song->GetConductor(),
                            nullptr, nullptr, &nRelayout, 0, nMeasures - 1, nullptr));
}

} // namespace

TEST(RoadPianoPagesTest, NamesStandClearOfTheirBrace) {
    // The room before a system's brace holds its longest name and a staff space more, so
    // that no name runs into the brace, for the long names of the first system and the
    // short names of the others.
    constexpr int kMeasures = 24;
    bench::PianoSong piano(kMeasures);
    piano.tracks[0]->SetShortName(nullptr, "Pno");
    piano.tracks[1]->SetShortName(nullptr, "L.H.");
    CStaffArrangement* pArrangement = piano.song->GetStaffArrangement();
    CScore score(piano.song.get());
    EngraveWithNames(piano, &score, CSystem::kShortNames, kMeasures);
    LayOutPages(&score);
    // The names' own font, measured as the layout measures them.
    constexpr int kNameFontSlot = 11;
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());
    dc->SelectTextFont(
        piano.song->GetFontManager()->GetGdiFontForSlot(pArrangement, kNameFontSlot));
    const int nStaffSpace = dc->Metrics().staffSpaceLog;
    ASSERT_GT(nStaffSpace, 0);
    int nNamed = 0;
    for (int i = 0; i < score.GetPageCount(); ++i) {
        for (int s = 0; s < score.GetPage(i)->GetSystemCount(); ++s) {
            const CSystem* pSystem = score.GetPage(i)->GetSystem(s);
            const bool bLong = pSystem->m_nNameMode == CSystem::kLongNames;
            ASSERT_TRUE(bLong || pSystem->m_nNameMode == CSystem::kShortNames);
            ++nNamed;
            const int nRoom = pSystem->m_nNameWidth - pSystem->m_nBracketWidth;
            for (const CTrack* pTrack : {piano.tracks[0], piano.tracks[1]}) {
                const std::string name = bLong ? pTrack->GetName() : pTrack->GetShortName();
                EXPECT_GE(nRoom, dc->GetDC()->GetTextExtent(name).cx + nStaffSpace)
                    << "page " << i + 1 << " system " << s + 1 << ": " << name;
            }
        }
    }
    EXPECT_GT(nNamed, 1);
}

TEST(RoadPianoPagesTest, ContinuousViewSystemsWithNamesFillTheirWidth) {
    // The window view, at natural size and zoomed to 200 per cent: names before the first
    // system take room from the measures, and each system but the last is spread over its
    // whole width, never past it (at 200 per cent a system held one measure and left 40 per
    // cent of the window empty).
    constexpr int kMeasures = 24;
    bench::PianoSong piano(kMeasures);
    CScore score(piano.song.get());
    EngraveWithNames(piano, &score, CSystem::kNoNames, kMeasures);
    const struct {
        int nWidthPercent;
        int nZoom;
    } cases[] = {{100, 64}, {70, 64}, {45, 64}, {100, 128}};
    for (const auto& c : cases) {
        SCOPED_TRACE("page width " + std::to_string(c.nWidthPercent) + "%, zoom " +
                     std::to_string(c.nZoom));
        LayOutPages(&score, c.nWidthPercent, FALSE, 120, c.nZoom);
        if (c.nZoom == 64) {
            ExpectPagesHoldTheSong(&score, kMeasures);
        }
        CSystem* pFirst = score.GetPage(0)->GetFirstSystem();
        ASSERT_EQ(CSystem::kLongNames, pFirst->m_nNameMode);
        EXPECT_GT(pFirst->m_nNameWidth, pFirst->m_nBracketWidth);
        for (int i = 0; i < score.GetPageCount(); ++i) {
            for (int s = 0; s < score.GetPage(i)->GetSystemCount(); ++s) {
                SCOPED_TRACE("page " + std::to_string(i) + " system " + std::to_string(s));
                CSystem* pSystem = score.GetPage(i)->GetSystem(s);
                const int nWidth = pSystem->GetWidth();
                const int nAvailable =
                    pSystem->m_nLaidOutWidth - pSystem->m_nBracketWidth - pSystem->m_nIndent;
                EXPECT_LE(nWidth, nAvailable);
                if (pSystem->GetLastMeasure() < kMeasures - 1) {
                    EXPECT_EQ(nAvailable, nWidth) << "a system left short of the window";
                }
                // Every object of every measure stands before the system's end, where the
                // last measure's closing barline stands.
                for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
                    const CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(m);
                    for (int n = 0; n < pColumn->GetSliceCount(); ++n) {
                        const CVerticalSlice* pSlice = pColumn->GetSlice(n);
                        EXPECT_LE(pColumn->GetLeftX() + pSlice->m_nX, pColumn->GetRightX())
                            << "measure " << m << " slice " << n;
                    }
                    EXPECT_LE(pColumn->GetRightX(), nWidth) << "measure " << m;
                }
                const CVerticalMeasure* pLast =
                    pSystem->GetVerticalMeasure(pSystem->GetLastMeasure());
                EXPECT_EQ(nWidth, pLast->GetRightX());
                EXPECT_EQ(nWidth, pLast->GetLeftX() + pLast->GetLastSlice()->m_nX);
            }
        }
    }
}

} // namespace

namespace {

// Page 1 of a piece for two hands as a pianist reads it: the right hand in two voices
// (eighths and a run of beamed sixteenths over quarters), the left hand in quarters; a
// measure where the left hand rests, three measures where both rest (one multiple-measure
// rest when the song collapses them), then a change to 3/4 with dotted quarters.
struct PianistsPiece {
    static constexpr int kMeasures = 12;
    static constexpr int kLeftRests = 4;   // the left hand's whole-measure rest
    static constexpr int kFirstSilent = 5; // both hands rest from here ...
    static constexpr int kLastSilent = 7;  // ... to here
    static constexpr int kFirstThree = 8;  // 3/4 from here

    struct Note {
        int nStart;
        int nLength;
        int nPitch;
        int nVoice;
    };

    PianistsPiece() {
        song = std::make_unique<CSong>(nullptr, nullptr, nullptr, &undo, 0, true);
        CSong* pSong = song.get();
        CConductor* pConductor = pSong->GetConductor();
        pConductor->AppendMeasures(nullptr, kMeasures, nullptr);
        const METER k3Over4 = METER::FromGroups(3, 0, 0, 0, 4);
        const METER kEighths = METER::FromGroups(2, 2, 2, 0, 8);
        for (int m = kFirstThree; m < kMeasures; ++m) {
            pConductor->GetConductorMeasure(m)->SetMeter(nullptr, k3Over4, kEighths);
        }
        tracks[0] = pSong->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        tracks[1] = pSong->GetTrackList()->AddTrack(nullptr, true, tracks[0], false);
        for (CTrack* pTrack : tracks) {
            pTrack->GetMeasure(kMeasures - 1, nullptr, true);
        }
        static const std::vector<Note> kUpper = {
            {0, 240, 79, 1},   {240, 240, 77, 1}, {480, 120, 76, 1}, {600, 120, 77, 1},
            {720, 120, 79, 1}, {840, 120, 81, 1}, {960, 480, 83, 1}, {1440, 480, 84, 1},
            {0, 480, 67, 2},   {480, 480, 65, 2}, {960, 480, 64, 2}, {1440, 480, 62, 2},
        };
        static const std::vector<Note> kLower = {
            {0, 480, 48, 0},
            {480, 480, 52, 0},
            {960, 480, 55, 0},
            {1440, 480, 52, 0},
        };
        static const std::vector<Note> kUpperThree = {
            {0, 720, 76, 0},    {720, 240, 74, 0},  {960, 120, 72, 0},
            {1080, 120, 74, 0}, {1200, 120, 76, 0}, {1320, 120, 77, 0},
        };
        static const std::vector<Note> kLowerThree = {
            {0, 720, 48, 0},
            {720, 240, 55, 0},
            {960, 480, 52, 0},
        };
        for (int m = 0; m < kMeasures; ++m) {
            const bool bSilent = m >= kFirstSilent && m <= kLastSilent;
            if (bSilent) {
                continue;
            }
            const bool bThree = m >= kFirstThree;
            if (!bThree) {
                tracks[0]
                    ->GetMeasure(m, nullptr, false)
                    ->GetFirstZone()
                    ->SplitIntoTwoVoices(nullptr, false);
            }
            Fill(tracks[0], m, bThree ? kUpperThree : kUpper);
            if (m != kLeftRests) {
                Fill(tracks[1], m, bThree ? kLowerThree : kLower);
            }
        }
        tracks[1]->SetClefRange(nullptr, 0, kMeasures - 1, CLEF_BASS);
        pSong->SyncStaffArrangements(nullptr);
        CEngraveBracketList::AddBracket(pConductor, nullptr, tracks[0], tracks[1],
                                        bench::PianoSong::kBrace);
        pSong->SetCollapseMultipleMeasureRests(TRUE);
    }

    void Fill(CTrack* pTrack, int m, const std::vector<Note>& notes) {
        CConductor* pConductor = song->GetConductor();
        CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        for (const Note& n : notes) {
            const int nAttack = pConductor->GetAbsoluteTicks(CLocation(m, n.nStart));
            CLocation release;
            pConductor->TicksToLocation(nAttack + n.nLength, release);
            pMeasure->FindOrCreateSlice(TIMEVALUE(n.nStart), nullptr, true, false)
                ->AddNewNote(nullptr, release, n.nVoice, n.nPitch, nAttack, 96, nAttack + n.nLength,
                             64);
        }
    }

    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CTrack* tracks[2] = {};
};

// The breaks of one or two pixels in the staff lines of a recorded drawing: horizontal
// lines of one row (each covering its start up to, not including, its end) that stop
// short of the next one on the row.
int StaffLineBreaks(const std::string& recording) {
    std::map<int, std::vector<std::pair<int, int>>> rows;
    std::istringstream in(recording);
    std::string line;
    while (std::getline(in, line)) {
        int x1 = 0;
        int y1 = 0;
        int x2 = 0;
        int y2 = 0;
        if (std::sscanf(line.c_str(), "Line %d,%d %d,%d", &x1, &y1, &x2, &y2) == 4 && y1 == y2 &&
            x2 - x1 > 20) {
            rows[y1].emplace_back(std::min(x1, x2), std::max(x1, x2));
        }
    }
    int nBreaks = 0;
    for (auto& [y, runs] : rows) {
        std::sort(runs.begin(), runs.end());
        for (size_t i = 1; i < runs.size(); ++i) {
            const int nGap = runs[i].first - runs[i - 1].second;
            if (nGap > 0 && nGap <= 2) {
                ADD_FAILURE() << "a break in the line at y " << y << " from x "
                              << runs[i - 1].second;
                ++nBreaks;
            }
        }
    }
    return nBreaks;
}

// The chords and rests of a staff measure, cell by cell.
std::vector<CChord*> ChordsOf(const CMeasure* pMeasure) {
    std::vector<CChord*> out;
    for (CChordCell* pCell : GetChordCells(pMeasure)) {
        out.insert(out.end(), pCell->GetChords().begin(), pCell->GetChords().end());
    }
    return out;
}

} // namespace

TEST(RoadPianoPagesTest, APianistsPageHasRoomForEverySign) {
    PianistsPiece piece;
    CSong* pSong = piece.song.get();
    CScore score(pSong);
    int nRelayout = 0;
    constexpr int kSize = kDefaultMusicFontSize;
    // Engraved with a measuring context, as the view engraves: dots and the like are placed
    // by what they measure.
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext(kSize));
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, pSong, pSong->GetConductor(), nullptr, dc.get(),
                            &nRelayout, 0, PianistsPiece::kMeasures - 1, nullptr));
    LayOutPages(&score, 100, TRUE, kSize);
    ExpectPagesHoldTheSong(&score, PianistsPiece::kMeasures, kSize);
    CPage* pPage = score.GetPage(0);
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
            CStaff* pStaff = pSystem->GetStaff(i);
            for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
                SCOPED_TRACE("staff " + std::to_string(i) + " measure " + std::to_string(m));
                CMeasure* pMeasure = pStaff->GetMeasure(m);
                ASSERT_NE(nullptr, pMeasure);
                const RECT bar = pMeasure->CalcAbsoluteRect(dc.get());
                // A time signature leaves room before the first note or rest.
                if (CMeter* pMeter = pMeasure->FindMeterCell()) {
                    const RECT meter = pMeter->CalcAbsoluteRect(dc.get());
                    for (CChord* pChord : ChordsOf(pMeasure)) {
                        const auto* pRest = dynamic_cast<CRest*>(pChord);
                        if (pRest != nullptr && pRest->m_bWholeMeasure != 0) {
                            continue;
                        }
                        EXPECT_GE(pChord->CalcAbsoluteRect(dc.get()).left, meter.right + 16);
                    }
                }
                // A whole-measure rest has the rectangle it is drawn in, inside its measure.
                for (CChord* pChord : ChordsOf(pMeasure)) {
                    const auto* pRest = dynamic_cast<CRest*>(pChord);
                    if (pRest == nullptr || pRest->m_bWholeMeasure == 0) {
                        continue;
                    }
                    const RECT r = pRest->CalcAbsoluteRect(dc.get());
                    EXPECT_LT(r.left, r.right);
                    EXPECT_LT(r.top, r.bottom);
                    EXPECT_GE(r.left, bar.left);
                    EXPECT_LE(r.right, bar.right);
                }
            }
        }
    }
    // The silent measures are one multiple-measure rest with a width of its own.
    CSystem* pSystem = score.FindSystemForMeasure(PianistsPiece::kLastSilent);
    ASSERT_NE(nullptr, pSystem);
    CVerticalMeasure* pGroup = pSystem->GetVerticalMeasure(PianistsPiece::kLastSilent);
    EXPECT_EQ(-2, pGroup->GetCollapseCount());
    EXPECT_GE(pGroup->m_nWidth, 10 * 64);
    if (CVerticalMeasure* pAfter = pSystem->GetVerticalMeasure(PianistsPiece::kLastSilent + 1)) {
        EXPECT_GE(pAfter->m_nX, pGroup->m_nX + pGroup->m_nWidth);
    }
    // Page 1 on the print road at 150 dots per inch, and in the window at 100 and 200 per
    // cent, where objects outside the clip rectangle are passed over: the walk draws the
    // whole page, past the collapsed columns.
    const RECT clip{-100000, -100000, 100000, 100000};
    struct Road {
        const char* name;
        int nDpi;
        int nZoom;
        bool bPrinting;
    };
    for (const Road& road :
         {Road{"print-150dpi", 150, 64, true}, Road{"window-100", kDpi, 64, false},
          Road{"window-200", kDpi, 128, false}}) {
        SCOPED_TRACE(road.name);
        const int w = kPageWidthPx * road.nDpi / kDpi * road.nZoom / 64;
        const int h = kPageHeightPx * road.nDpi / kDpi * road.nZoom / 64;
        {
            auto* pRecording = new CRecordingDevice(road.nDpi, road.nDpi, w, h, road.bPrinting);
            CDC device(pRecording);
            CDurevaDC page(&device, kSize, road.nZoom, 0, 0, FALSE, FALSE);
            pPage->DrawObjectAndDescendents(&page, road.bPrinting ? nullptr : &clip,
                                            road.bPrinting ? FALSE : TRUE, nullptr, 0, 0,
                                            kSentinelOrigin.x, kSentinelOrigin.y);
            EXPECT_EQ(0, StaffLineBreaks(pRecording->Text()));
        }
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            CDC device(new CPainterDevice(&image, road.nDpi, road.nDpi, road.bPrinting));
            CDurevaDC page(&device, kSize, road.nZoom, 0, 0, FALSE, FALSE);
            EXPECT_TRUE(pPage->DrawObjectAndDescendents(&page, road.bPrinting ? nullptr : &clip,
                                                        road.bPrinting ? FALSE : TRUE, nullptr, 0,
                                                        0, kSentinelOrigin.x, kSentinelOrigin.y));
        }
        ASSERT_TRUE(image.save(QString::fromStdString(
            OutputPath(std::string("pianists-page-") + road.name + ".png"))));
    }
    ExpectReviewedDrawing(
        "pianists-page-1", kPageWidthPx, kPageHeightPx,
        [&](CDC* pDC) { DrawPage(pDC, pPage, kSize); }, "layout");
}

// The left hand plays the first three measures only. Where it rests a whole system, the
// system still shows both staves of the braced pair: a piano never loses one hand alone.
TEST(RoadPianoPagesTest, ABracedPairIsNeverHiddenOneStaffAlone) {
    constexpr int kMeasures = 12;
    CUndoManager undo;
    CSong song(nullptr, nullptr, nullptr, &undo, 0, true);
    CConductor* pConductor = song.GetConductor();
    pConductor->AppendMeasures(nullptr, kMeasures, nullptr);
    CTrack* pRight = song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    CTrack* pLeft = song.GetTrackList()->AddTrack(nullptr, true, pRight, false);
    for (CTrack* pTrack : {pRight, pLeft}) {
        pTrack->GetMeasure(kMeasures - 1, nullptr, true);
        for (int m = 0; m < (pTrack == pRight ? kMeasures : 3); ++m) {
            for (int q = 0; q < 4; ++q) {
                const int nAttack = pConductor->GetAbsoluteTicks(CLocation(m, 480 * q));
                CLocation release;
                pConductor->TicksToLocation(nAttack + 480, release);
                pTrack->GetMeasure(m, nullptr, false)
                    ->FindOrCreateSlice(TIMEVALUE(480 * q), nullptr, true, false)
                    ->AddNewNote(nullptr, release, 0, pTrack == pRight ? 72 : 48, nAttack, 96,
                                 nAttack + 480, 64);
            }
        }
    }
    pLeft->SetClefRange(nullptr, 0, kMeasures - 1, CLEF_BASS);
    song.SyncStaffArrangements(nullptr);
    CEngraveBracketList::AddBracket(pConductor, nullptr, pRight, pLeft, bench::PianoSong::kBrace);
    ASSERT_TRUE(song.IsHideEmptyStaves());
    ASSERT_TRUE(pLeft->IsHideWhenEmpty());
    CScore score(&song);
    int nRelayout = 0;
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, &song, pConductor, nullptr, nullptr,
                            &nRelayout, 0, kMeasures - 1, nullptr));
    LayOutPages(&score, 40);
    ExpectPagesHoldTheSong(&score, kMeasures);
    int nSystems = 0;
    for (int i = 0; i < score.GetPageCount(); ++i) {
        for (int s = 0; s < score.GetPage(i)->GetSystemCount(); ++s, ++nSystems) {
            CSystem* pSystem = score.GetPage(i)->GetSystem(s);
            SCOPED_TRACE("system from measure " + std::to_string(pSystem->GetFirstMeasure()));
            ASSERT_NE(nullptr, pSystem->FindStaffForTrack(pLeft));
            EXPECT_FALSE(pSystem->FindStaffForTrack(pRight)->IsHidden());
            EXPECT_FALSE(pSystem->FindStaffForTrack(pLeft)->IsHidden());
        }
    }
    EXPECT_GT(nSystems, 2) << "the left hand rests for whole systems";
}

namespace {

// The notes of one measure of two voices on one staff.
struct TwoVoiceMeasure {
    const char* what;
    std::vector<PianistsPiece::Note> notes;
};

bool Overlap(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != FALSE;
}

// A song of one staff in 4/4, measure after measure of the notes given; a measure with a
// note of voice 1 or 2 is split into two voices.
struct OneStaffSong {
    explicit OneStaffSong(const std::vector<std::vector<PianistsPiece::Note>>& measures)
        : song(std::make_unique<CSong>(nullptr, nullptr, nullptr, &undo, 0, true)),
          score(song.get()) {
        CConductor* pConductor = song->GetConductor();
        nMeasures = static_cast<int>(measures.size());
        pConductor->AppendMeasures(nullptr, nMeasures, nullptr);
        pTrack = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
        pTrack->GetMeasure(nMeasures - 1, nullptr, true);
        for (int m = 0; m < nMeasures; ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            const auto& notes = measures[static_cast<size_t>(m)];
            if (std::any_of(notes.begin(), notes.end(),
                            [](const PianistsPiece::Note& n) { return n.nVoice != 0; })) {
                pMeasure->GetFirstZone()->SplitIntoTwoVoices(nullptr, false);
            }
            for (const PianistsPiece::Note& n : notes) {
                const int nAttack = pConductor->GetAbsoluteTicks(CLocation(m, n.nStart));
                CLocation release;
                pConductor->TicksToLocation(nAttack + n.nLength, release);
                pMeasure->FindOrCreateSlice(TIMEVALUE(n.nStart), nullptr, true, false)
                    ->AddNewNote(nullptr, release, n.nVoice, n.nPitch, nAttack, 96,
                                 nAttack + n.nLength, 64);
            }
        }
        song->SyncStaffArrangements(nullptr);
    }

    // Engraved with the measuring context and laid out on letter pages.
    bool Engrave(CDurevaDC* pDC) {
        int nRelayout = 0;
        return EngraveSong(nullptr, FALSE, &score, song.get(), song->GetConductor(), nullptr,
                           pDC, &nRelayout, 0, nMeasures - 1, nullptr) != FALSE;
    }

    CUndoManager undo;
    std::unique_ptr<CSong> song;
    CScore score;
    CTrack* pTrack = nullptr;
    int nMeasures = 0;
};

} // namespace

// Where two voices share a staff, what the lower voice writes (notes, stems, flags, rests)
// stands clear of what the upper voice writes; a unison they share is one head with both
// stems.
TEST(RoadPianoPagesTest, TwoVoicesOnAStaffStandClearOfEachOther) {
    static const std::vector<TwoVoiceMeasure> kMeasures = {
        {"a unison, a second, crossed voices",
         {{0, 480, 72, 1}, {480, 480, 74, 1}, {960, 960, 76, 1},
          {0, 480, 72, 2}, {480, 480, 72, 2}, {960, 960, 79, 2}}},
        {"rests of the lower voice under flags of the upper",
         {{0, 240, 64, 1}, {480, 240, 65, 1}, {960, 240, 67, 1}, {1440, 240, 65, 1},
          {240, 240, 60, 2}, {720, 240, 62, 2}, {1200, 240, 60, 2}, {1680, 240, 59, 2}}},
        {"a unison of a quarter and a half, and of eighths",
         {{0, 960, 71, 1}, {960, 240, 69, 1}, {1200, 240, 71, 1}, {1440, 480, 72, 1},
          {0, 480, 71, 2}, {480, 480, 67, 2}, {960, 240, 69, 2}, {1200, 240, 67, 2},
          {1440, 480, 64, 2}}},
        {"a lower voice silent under low notes of the upper",
         {{0, 480, 67, 1}, {480, 480, 65, 1}, {960, 480, 64, 1}, {1440, 480, 62, 1}}},
        {"an upper voice resting over high notes of the lower",
         {{0, 960, 67, 1}, {0, 480, 77, 2}, {480, 480, 79, 2}, {960, 480, 81, 2},
          {1440, 480, 79, 2}}},
    };
    std::vector<std::vector<PianistsPiece::Note>> notes;
    for (const TwoVoiceMeasure& m : kMeasures) {
        notes.push_back(m.notes);
    }
    OneStaffSong piece(notes);
    CTrack* pTrack = piece.pTrack;
    CScore& score = piece.score;
    const int nMeasures = static_cast<int>(kMeasures.size());
    constexpr int kSize = kDefaultMusicFontSize;
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext(kSize));
    ASSERT_TRUE(piece.Engrave(dc.get()));
    LayOutPages(&score, 100, TRUE, kSize);
    ExpectPagesHoldTheSong(&score, nMeasures, kSize);
    CSystem* pSystem = score.GetPage(0)->GetSystem(0);
    for (int m = 0; m < nMeasures; ++m) {
        SCOPED_TRACE(kMeasures[static_cast<size_t>(m)].what);
        CMeasure* pMeasure = pSystem->FindStaffForTrack(pTrack)->GetMeasure(m);
        ASSERT_NE(nullptr, pMeasure);
        std::vector<CChord*> upper;
        std::vector<CChord*> lower;
        for (CChord* pChord : ChordsOf(pMeasure)) {
            (pChord->GetVoice() == 2 ? lower : upper).push_back(pChord);
        }
        // A rest's ink is its glyph; a chord's, its heads, stem and flags. Notes of the two
        // voices are moved apart by their own outlines; a rest of either voice stands clear
        // of everything the other voice writes.
        const auto inkOf = [&](CChord* pChord) {
            auto* pRest = dynamic_cast<CRest*>(pChord);
            if (pRest != nullptr && pRest->m_bWholeMeasure == 0) {
                RECT r = pRest->GetRestRect(dc.get(), FALSE);
                const POINT at = pRest->GetAbsolutePosition();
                OffsetRect(&r, at.x, at.y);
                return r;
            }
            return pChord->CalcAbsoluteRect(dc.get());
        };
        for (CChord* pLow : lower) {
            for (CChord* pHigh : upper) {
                SCOPED_TRACE("voice 2 at " + std::to_string(pLow->GetTime().m_nNumerator) +
                             ", voice 1 at " + std::to_string(pHigh->GetTime().m_nNumerator));
                if (pLow->IsRest() || pHigh->IsRest()) {
                    EXPECT_FALSE(Overlap(inkOf(pLow), inkOf(pHigh)));
                }
            }
        }
    }
    ExpectReviewedDrawing(
        "two-voices", kPageWidthPx, kPageHeightPx / 4,
        [&](CDC* pDC) { DrawPage(pDC, score.GetPage(0), kSize); }, "layout");
}

// Durations that fall between the written values (outside any tuplet) are written as the
// values nearest their places: the written rhythm of every measure still adds up to the
// measure, in 256ths.
TEST(RoadPianoPagesTest, DurationsOffTheWrittenValuesStillFillTheMeasure) {
    const std::vector<std::vector<int>> kLengths = {
        {160, 160, 160, 480, 960}, {100, 200, 180, 480, 960}, {50, 430, 480, 960},
        {320, 320, 320, 960},      {333, 147, 480, 960},      {200, 200, 200, 200, 200, 920},
    };
    std::vector<std::vector<PianistsPiece::Note>> measures;
    for (const std::vector<int>& lengths : kLengths) {
        std::vector<PianistsPiece::Note> notes;
        int t = 0;
        for (int n : lengths) {
            notes.push_back({t, n, 72, 0});
            t += n;
        }
        ASSERT_EQ(1920, t);
        measures.push_back(notes);
    }
    OneStaffSong piece(measures);
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext(kDefaultMusicFontSize));
    ASSERT_TRUE(piece.Engrave(dc.get()));
    LayOutPages(&piece.score, 100, TRUE, kDefaultMusicFontSize);
    for (int m = 0; m < piece.nMeasures; ++m) {
        CSystem* pSystem = piece.score.FindSystemForMeasure(m);
        ASSERT_NE(nullptr, pSystem);
        CMeasure* pMeasure = pSystem->FindStaffForTrack(piece.pTrack)->GetMeasure(m);
        ASSERT_NE(nullptr, pMeasure);
        int nWritten = 0;
        std::string written;
        for (CChord* pChord : ChordsOf(pMeasure)) {
            const int v = pChord->GetNoteValue();
            ASSERT_GE(v, -2);
            ASSERT_LE(v, 6);
            const int nBase = 256 >> (v + 2);
            int n = nBase;
            for (int d = 1; d <= pChord->m_nDots; ++d) {
                n += nBase >> d;
            }
            nWritten += n;
            written += " " + std::to_string(n);
        }
        EXPECT_EQ(256, nWritten) << "measure " << m << ":" << written;
    }
    ExpectReviewedDrawing(
        "durations-off-the-units", kPageWidthPx, kPageHeightPx / 3,
        [&](CDC* pDC) { DrawPage(pDC, piece.score.GetPage(0), kDefaultMusicFontSize); },
        "layout");
}
