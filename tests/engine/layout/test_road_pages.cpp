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
#include "engine/layout/Repagin.h"
#include "engine/notation/Barline.h"
#include "engine/notation/Bracket.h"
#include "engine/notation/Page.h"
#include "engine/notation/Score.h"
#include "engine/notation/Staff.h"
#include "engine/notation/System.h"
#include "engine/notation/Vertmeas.h"
#include "engine/notation/Vertslic.h"
#include "engine/notation/durevadc.h"
#include "engine/song/measures/Conductr.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QString>

#include <string>

using namespace QV;
using namespace QV::test;

namespace {

// A letter page at 96 dots per inch, the resolution the pages are laid out and drawn at.
constexpr int kDpi = 96;
constexpr int kPageWidthPx = 816;
constexpr int kPageHeightPx = 1056;

// The worker's measuring context at natural size; the worker deletes it.
CDurevaDC* NewLayoutContext() {
    auto* pDevice = new CDC(new CRecordingDevice(kDpi, kDpi, 2000, 2000, false));
    return new CDurevaDC(pDevice, 120, 64, 0, 0, TRUE, FALSE);
}

// The score's page is the letter page in layout units of the context it is laid out and
// drawn with.
void SetLetterPage(CScore* pScore, CDurevaDC* pDC) {
    pScore->SetPageSize(pDC->UnscaleX(kPageWidthPx), pDC->UnscaleY(kPageHeightPx));
}

// Lays out the engraved score in page view to the last page.
void LayOutPages(CScore* pScore) {
    RunWithTimeout(
        "a layout run",
        [&] {
            CDurevaDC* pDC = NewLayoutContext();
            SetLetterPage(pScore, pDC);
            ASSERT_TRUE(
                StartRepagination(pScore, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0, 0, 0));
            pScore->WaitForRepaginationPause();
            pScore->PauseRepagination();
        },
        120);
}

void DrawPage(CDC* pDC, CPage* pPage) {
    CDurevaDC dc(pDC, 120, 64, 0, 0, FALSE, FALSE);
    pPage->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0, kSentinelOrigin.x,
                                    kSentinelOrigin.y);
}

std::string OutputPath(const std::string& name) {
    return std::string(QUILLORA_TEST_OUTPUT) + "/" + name;
}

// Every page into one PDF through the QPainter back end, and each page as an image beside
// it (name-page-<n>.png) to look at.
void WritePages(CScore* pScore, const std::string& name) {
    {
        QPdfWriter pdf(QString::fromStdString(OutputPath(name + ".pdf")));
        pdf.setResolution(kDpi);
        pdf.setPageSize(QPageSize(QPageSize::Letter));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        auto* pDevice = new CPainterDevice(&pdf, kDpi, kDpi, true);
        CDC dc(pDevice);
        for (int i = 0; i < pScore->GetPageCount(); ++i) {
            if (i > 0) {
                ASSERT_TRUE(pdf.newPage());
            }
            DrawPage(&dc, pScore->GetPage(i));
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
// within its page's content rectangle, and the content rectangle within the page.
void ExpectPagesHoldTheSong(CScore* pScore, int nMeasures) {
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

TEST(RoadPianoPagesTest, ATwoStaffPianoSongOf200MeasuresBecomesPages) {
    constexpr int kMeasures = 200;
    bench::PianoSong piano(kMeasures);
    CScore score(piano.song.get());
    int nRelayout = 0;
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, piano.song.get(), piano.song->GetConductor(),
                            nullptr, nullptr, nullptr, &nRelayout, 0, kMeasures - 1, nullptr));
    LayOutPages(&score);
    ASSERT_GT(score.GetPageCount(), 1);
    ExpectPagesHoldTheSong(&score, kMeasures);
    WritePages(&score, "piano-song-pages");
    ExpectReviewedDrawing(
        "piano-song-page-1", kPageWidthPx, kPageHeightPx,
        [&](CDC* pDC) { DrawPage(pDC, score.GetPage(0)); }, "layout");
}

} // namespace
