// A text font the process-wide table lets go of (a song's default font changed) stays
// usable by every drawing context that still has it selected; the table makes a new one
// for the next lookup.
#include "SongBytes.h"

#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Staffarr.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

using TextFontLifeTest = SongFixture;

TEST_F(TextFontLifeTest, AContextKeepsDrawingWithAFontTheTableReleased) {
    CSongFontManager* pTable = song->GetFontManager();
    CStaffArrangement* pPart = song->GetStaffArrangement();
    const int nGlobal = pTable->GetGdiFontForSlot(pPart, 12);
    ASSERT_NE(CSongFontManager::kNoGlobalFont, nGlobal);

    // Another song's view draws with the same entry of the table.
    CDC dc(new CMetricsDevice(96, 96));
    CDurevaDC other(&dc, 120, 64, 0, 0, FALSE, FALSE);
    other.SelectTextFont(nGlobal);
    CFont* pHeld = other.GetCurrentTextFont();
    ASSERT_NE(nullptr, pHeld);
    const SIZE before = dc.GetTextExtent("Allegro");

    // This song's default font changes: every slot's GDI fonts are released.
    pTable->SetFont(nullptr, pPart, 0,
                    CFontDescription(nullptr, 0, "Liberation Sans", 120, 400, FALSE));
    // The other context still has its font (the sanitizer sees any use after free) ...
    EXPECT_EQ(pHeld, other.GetCurrentTextFont());
    other.SetMode(1);
    other.SetMode(5);
    EXPECT_EQ(before.cx, dc.GetTextExtent("Allegro").cx);
    EXPECT_EQ(before.cy, dc.GetTextExtent("Allegro").cy);
    // ... and its next lookup gets the entry's font made again, of the same size.
    other.SelectTextFont(nGlobal);
    EXPECT_NE(nullptr, other.GetCurrentTextFont());
    EXPECT_EQ(before.cx, dc.GetTextExtent("Allegro").cx);
    EXPECT_GT(CGlobalFontArray::Instance().GetZeroHeight(nGlobal, &other), 0);
}

} // namespace
} // namespace QV::test
