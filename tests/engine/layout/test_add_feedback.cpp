// The note and rest tools' preview over a laid-out page of the simple song: the drawing of
// notes, rests and insertion markers over the measures (a PNG to look at and a reviewed
// recorded drawing), the measured rectangles that hold what is drawn, the refusals, and
// the drawing context left as it was found.
#include "SimpleSongFixture.h"

#include "ReviewedDrawing.h"
#include "WorkerThreads.h"

#include "engine/layout/Drawadd.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

constexpr int kPreviewDpi = 96;
constexpr int kPreviewPageWidthPx = 816;
constexpr int kPreviewPageHeightPx = 1056;
constexpr int kPreviewFontSize = 120;

// What the tool would add, and where.
struct Preview {
    std::string name;
    int nMeasure = 0;
    ADDNOTEFEEDBACK note;
    bool bRest = false;
    ADDRESTFEEDBACK rest;
};

Preview NotePreview(std::string name, int nMeasure, int nTicks, int nPosition, int nDuration,
                    int nStemMode = 0, int nTuplet = 0, BOOL bGrace = FALSE, int nMode = 0) {
    Preview p;
    p.name = std::move(name);
    p.nMeasure = nMeasure;
    p.note.time = TIMEVALUE(nTicks);
    p.note.nStaffPosition = nPosition;
    p.note.nDuration = nDuration;
    p.note.nStemMode = nStemMode;
    p.note.nTupletNumber = nTuplet;
    p.note.bGrace = bGrace;
    p.note.nFeedbackMode = nMode;
    return p;
}

Preview RestPreview(std::string name, int nMeasure, int nTicks, int nPosition, int nDuration,
                    int nTuplet = 0) {
    Preview p;
    p.name = std::move(name);
    p.nMeasure = nMeasure;
    p.bRest = true;
    p.rest.time = TIMEVALUE(nTicks);
    p.rest.nStaffPosition = nPosition;
    p.rest.nDuration = nDuration;
    p.rest.nTupletNumber = nTuplet;
    return p;
}

// Every kind of preview: insertion markers between the notes of measure 0 (either
// voice, the upper, the lower), notes and rests over empty measure 1 and in the gaps of
// measures 2 and 3.
std::vector<Preview> AllPreviews() {
    return {
        NotePreview("marker, either voice", 0, 240, 6, 480, 0, 0, FALSE, 1),
        NotePreview("marker, upper voice", 0, 720, 3, 480, 1, 0, FALSE, 1),
        NotePreview("marker, lower voice", 0, 1320, 5, 480, 2, 0, FALSE, 1),
        NotePreview("quarter on two ledger lines", 1, 0, -4, 480),
        NotePreview("whole note", 1, 600, 1, 1920),
        NotePreview("dotted half, lower voice", 1, 960, 6, 1440, 2),
        RestPreview("quarter rest", 1, 1560, 4, 480),
        NotePreview("triplet eighth below the staff", 2, 240, 11, 160),
        RestPreview("triplet eighth rest", 2, 1200, 2, 160, 3),
        NotePreview("dotted sixteenth, stem down", 3, 600, 2, 180),
        NotePreview("grace eighth", 3, 1440, 1, 240, 0, 0, TRUE),
    };
}

class AddFeedbackTest : public SimpleSongFixture {
protected:
    AddFeedbackTest() {
        WriteSong();
        EXPECT_TRUE(Engrave());
        RunWithTimeout(
            "a layout run",
            [&] {
                auto* pDevice = new CDC(new CRecordingDevice(kPreviewDpi, kPreviewDpi, 2000, 2000, false));
                CDurevaDC* pDC = new CDurevaDC(pDevice, kPreviewFontSize, 64, 0, 0, TRUE, FALSE);
                score->SetPageSize(pDC->UnscaleX(kPreviewPageWidthPx), pDC->UnscaleY(kPreviewPageHeightPx));
                ASSERT_TRUE(StartRepagination(score.get(), pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0,
                                              1, 0, 0, 0, 0));
                score->WaitForRepaginationPause();
                score->PauseRepagination();
            },
            120);
        EXPECT_GT(score->GetPageCount(), 0);
    }

    BOOL Show(CDurevaDC* pDC, const Preview& p, RECT* pRect, BOOL bMeasureOnly) {
        if (p.bRest) {
            return DrawAddRestFeedback(StaffMeasure(p.nMeasure), pDC, p.rest, pRect, bMeasureOnly);
        }
        return DrawAddNoteFeedback(score.get(), pDC, track, p.nMeasure, p.note, pRect,
                                   bMeasureOnly);
    }
};

RECT InkOf(const QImage& image) {
    RECT box{0, 0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == qRgb(255, 255, 255)) {
                continue;
            }
            const RECT p{x, y, x + 1, y + 1};
            if (IsRectEmpty(&box)) {
                box = p;
            } else {
                UnionRect(&box, &box, &p);
            }
        }
    }
    return box;
}

} // namespace

// The first system at twice the natural size with every preview over it, in the preview's
// light colour.
TEST_F(AddFeedbackTest, ThePreviewsOverTheMeasures) {
    const std::vector<Preview> previews = AllPreviews();
    ExpectReviewedDrawing(
        "add-feedback", 1640, 280,
        [&](CDC* pDevice) {
            CDurevaDC dc(pDevice, kPreviewFontSize, 128, -80, -120, FALSE, FALSE);
            CPage* pPage = score->GetPage(0);
            pPage->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0,
                                            kSentinelOrigin.x, kSentinelOrigin.y);
            for (const Preview& p : previews) {
                EXPECT_TRUE(Show(&dc, p, nullptr, FALSE)) << p.name;
            }
        },
        "layout");
}

// Each preview alone: what it draws lies inside the rectangle it measures (in pixels,
// with one for rounding), it changes nothing in the song, and the context keeps its
// drawing mode and the device its viewport origin.
TEST_F(AddFeedbackTest, TheMeasuredRectangleHoldsWhatIsDrawn) {
    const Bytes before = Current();
    for (const Preview& p : AllPreviews()) {
        for (int zoom : {64, 128}) {
            SCOPED_TRACE(p.name + " at zoom " + std::to_string(zoom));
            QImage image(1800, 600, QImage::Format_RGB32);
            image.fill(Qt::white);
            RECT rect{};
            RECT device{};
            {
                CDC dc(new CPainterDevice(&image, kPreviewDpi, kPreviewDpi));
                CDurevaDC ctx(&dc, kPreviewFontSize, zoom, -40, -60, FALSE, FALSE);
                ctx.SetMode(4);
                const POINT origin = dc.GetViewportOrg();
                ASSERT_TRUE(Show(&ctx, p, &rect, TRUE));
                ASSERT_TRUE(Show(&ctx, p, nullptr, FALSE));
                EXPECT_EQ(4, ctx.GetDrawingMode());
                EXPECT_FALSE(ctx.IsGraceSize());
                EXPECT_EQ(origin.x, dc.GetViewportOrg().x);
                EXPECT_EQ(origin.y, dc.GetViewportOrg().y);
                const CDurevaMetrics& m = ctx.Metrics();
                device = RECT{rect.left * m.viewportExtX / m.windowExtX + ctx.GetOriginX() - 1,
                              rect.top * m.viewportExtY / m.windowExtY + ctx.GetOriginY() - 1,
                              rect.right * m.viewportExtX / m.windowExtX + ctx.GetOriginX() + 1,
                              rect.bottom * m.viewportExtY / m.windowExtY + ctx.GetOriginY() + 1};
            }
            const RECT ink = InkOf(image);
            ASSERT_FALSE(IsRectEmpty(&ink)) << "it draws something";
            EXPECT_GE(ink.left, device.left);
            EXPECT_GE(ink.top, device.top);
            EXPECT_LE(ink.right, device.right);
            EXPECT_LE(ink.bottom, device.bottom);
        }
    }
    EXPECT_TRUE(SameBytes(before, Current()));
}

// No staff of the track, no such measure, a staff measure outside any system: nothing is
// drawn and FALSE is answered.
TEST_F(AddFeedbackTest, WithoutAStaffMeasureThereIsNoPreview) {
    auto* pRecorder = new CRecordingDevice(kPreviewDpi, kPreviewDpi, 1000, 1000);
    CDC dc(pRecorder);
    CDurevaDC ctx(&dc, kPreviewFontSize, 64, 0, 0, FALSE, FALSE);
    const ADDNOTEFEEDBACK note;
    RECT rect{1, 2, 3, 4};
    EXPECT_FALSE(DrawAddNoteFeedback(score.get(), &ctx, track, 4, note, &rect, TRUE));
    EXPECT_FALSE(DrawAddNoteFeedback(score.get(), &ctx, track, -1, note, &rect, TRUE));
    EXPECT_FALSE(DrawAddNoteFeedback(score.get(), &ctx, nullptr, 0, note, &rect, FALSE));
    EXPECT_EQ(1, rect.left);
    const ADDRESTFEEDBACK rest;
    EXPECT_FALSE(DrawAddRestFeedback(nullptr, &ctx, rest, &rect, FALSE));
    EXPECT_TRUE(pRecorder->Log().empty());
}

// A stem mode the tools never give fails the engine assertion; the context keeps its
// drawing mode and size.
TEST_F(AddFeedbackTest, AnUnknownStemModeFailsTheAssertion) {
    auto* pRecorder = new CRecordingDevice(kPreviewDpi, kPreviewDpi, 1000, 1000);
    CDC dc(pRecorder);
    CDurevaDC ctx(&dc, kPreviewFontSize, 64, 0, 0, FALSE, FALSE);
    for (int nMode : {0, 1}) {
        SCOPED_TRACE("feedback mode " + std::to_string(nMode));
        ctx.SetMode(4);
        Preview p = NotePreview("", 0, 0, 4, 240, 3, 0, TRUE, nMode);
        EXPECT_ANY_THROW(Show(&ctx, p, nullptr, FALSE));
        EXPECT_EQ(4, ctx.GetDrawingMode());
        EXPECT_FALSE(ctx.IsGraceSize());
    }
}
