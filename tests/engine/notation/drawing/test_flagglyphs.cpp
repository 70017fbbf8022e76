// The music font's flags: a sixteenth or shorter stacks its flags one staff space apart,
// the eighth flag nearest the head and the outer flag for each further one. An outer flag
// starts at its own stem end, runs into the flag drawn after it and ends inside that
// flag's reach, so that stacked flags read as one engraved flag.
#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>

namespace QV {
namespace {

TEST(FlagGlyphs, OuterFlagsJoinTheNextFlagAndEndInsideIt) {
    for (const int nZoom : {64, 128}) {
        SCOPED_TRACE(nZoom);
        CDC dc(new CMetricsDevice(96, 96));
        CDurevaDC ctx(&dc, 90, nZoom, 0, 0, FALSE, FALSE);
        const RECT* box = ctx.Metrics().glyphBoxes;
        // Stem up: the flags hang down from their baseline; the next one is 64 lower.
        const RECT& upOuter = box[kGlyphFlagUpInner];
        const RECT& upLast = box[kGlyphFlagUp];
        EXPECT_LE(upOuter.top, 0);
        EXPECT_GT(upOuter.bottom, 64 + 8);
        EXPECT_LT(upOuter.bottom, 64 + upLast.bottom);
        EXPECT_LE(upOuter.right, upLast.right);
        // Stem down: the flags stand up from their baseline; the next one is 64 higher.
        const RECT& downOuter = box[kGlyphFlagDownInner];
        const RECT& downLast = box[kGlyphFlagDown];
        EXPECT_GE(downOuter.bottom, 0);
        EXPECT_LT(downOuter.top, -64 - 8);
        EXPECT_GT(downOuter.top, -64 + downLast.top);
        EXPECT_LE(downOuter.right, downLast.right);
        // So three flags reach two staff spaces past the eighth flag, no further.
        RECT three;
        ctx.GetFlagsRect(3, 1, FALSE, 0, 0, three);
        RECT one;
        ctx.GetFlagsRect(1, 1, FALSE, 0, 0, one);
        EXPECT_EQ(one.bottom + 128, three.bottom);
    }
}

// Drawn, the flags of a sixteenth touch at the stem: next to the stem there is ink from
// the outer flag down to where the eighth flag starts, a staff space toward the head.
TEST(FlagGlyphs, StackedFlagsMeetAtTheStem) {
    for (const int stem : {1, 2}) {
        SCOPED_TRACE(stem == 1 ? "up" : "down");
        QImage image(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        int space = 0;
        {
            CDC dc(new CPainterDevice(&image, 96, 96));
            CDurevaDC ctx(&dc, 90, 256, 0, 0, FALSE, FALSE);
            dc.SetViewportOrg(100, 200);
            ctx.DrawFlags(2, stem, FALSE, 0, 0, nullptr);
            space = ctx.Metrics().staffSpaceDev;
        }
        auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
        // A staff space from the stem end toward the head, in the pixel column next to the
        // stem: from where the outer flag's ink starts there, ink all the way.
        const int from = stem == 1 ? 200 + 1 : 200 - space + 1;
        const int to = stem == 1 ? 200 + space - 1 : 200 - 1;
        int left = image.width();
        for (int y = from; y <= to; ++y) {
            for (int x = 0; x < left; ++x) {
                if (ink(x, y)) {
                    left = x;
                }
            }
        }
        ASSERT_LT(left, image.width());
        const int column = left + 1;
        int longestGap = 0;
        int gap = 0;
        bool started = false;
        for (int y = stem == 1 ? from : to; y >= from && y <= to; y += stem == 1 ? 1 : -1) {
            started = started || ink(column, y);
            gap = !started || ink(column, y) ? 0 : gap + 1;
            longestGap = std::max(longestGap, gap);
        }
        EXPECT_TRUE(started);
        EXPECT_LE(longestGap, 1) << "staff space " << space << " px";
    }
}

} // namespace
} // namespace QV
