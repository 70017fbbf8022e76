/*
 * Draws and measures music glyphs, strings and note-head positions on a device context, working in
 * device pixels and in logical units of which 64 make one staff space. A new context takes its
 * font and measurements from a process-wide cache keyed by size, zoom and resolution, or measures
 * the font and adds an entry. Drawing calls then choose mapping mode and font through SetMode,
 * turn staff positions into pixels and put the text out in a colour chosen from flag bits.
 * Grace-size measurements are made on first need and belong to the single context, whereas the
 * normal music font belongs to the cache and is shared. Contexts must therefore be gone before the
 * cache is released.
 */
#include "engine/notation/drawing/durevadc.h"

#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/notation/drawing/CurveTemplates.h"
#include "engine/song/fonts/Font.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/Services.h"
#include "engine/song/music/Notedefs.h"
#include "platform/core/Paths.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/FontFace.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QV {

namespace {

// ---------------------------------------------------------------------------
// Process-wide state

// The metrics cache: one entry per (music-font size, zoom, resolutions), newest first.
// Entries own their music font and live until the engine shuts down.
struct CacheEntry {
    int size;
    int zoom;
    int resolutionX;
    int resolutionY;
    // The music font in here is shared by pointer with the contexts that copied these metrics, so
    // deleting an entry invalidates the font for them as well.
    CDurevaMetrics metrics;
    CacheEntry* next;
};

// Held by the constructor while it measures a font, which takes g_fontMutex inside it. Code that
// holds g_fontMutex must not construct a context, or the two locks could be taken in opposite
// orders.
std::mutex g_cacheMutex;
CacheEntry* g_cacheHead = nullptr;

// The music font: installed (loaded for this process) at most once, on the first font
// creation that finds another face; the first-use flag asks for that check.
std::recursive_mutex g_fontMutex;
bool g_firstUse = true;
bool g_installed = false;
int g_installedHandle = 0;
std::string g_installedPath;

// The "NotationFont" settings.
std::atomic<BOOL> g_useEnumFontFamiliesEx{TRUE};
// While this is set, g_charSet is ignored and the default character set is used.
std::atomic<BOOL> g_charSetByOperatingSystem{TRUE};
std::atomic<int> g_charSet{2};

// Has to be set before the first SelectTextFont, which asserts it.
std::atomic<CDurevaDC::TextFontLookup> g_textFontLookup{nullptr};

// The colours of the flag bits that can be changed.
std::atomic<COLORREF> g_colorMagenta{RGB(255, 0, 255)}; // 64
std::atomic<COLORREF> g_colorRed{RGB(255, 0, 0)};       // 128
std::atomic<COLORREF> g_colorBlue{RGB(0, 0, 255)};      // 1
std::atomic<COLORREF> g_colorRose{RGB(255, 0, 128)};    // 2
std::atomic<COLORREF> g_colorGreen{RGB(0, 255, 0)};     // 0x100
constexpr COLORREF kLightBlue = RGB(64, 64, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kMauve = RGB(192, 128, 192);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Either bit alone suppresses drawing.
constexpr DWORD kFlagHidden = 4 | 8;

// The music font's resource file in the program's resource folder.
constexpr const char* kMusicFontFile = "Sonorix.ttf";

// String table ids.
constexpr UINT kIdsMusicFontNotLoaded = 41200;

// ---------------------------------------------------------------------------
// Tables

// How far a glyph inside a line of text moves vertically, logical units at natural size.
// Built at compile time and never written, so any thread may read it at any time.
constexpr std::array<int, 256> MakeBaselineOffsets() {
    // Entries not set below stay 0, which leaves the glyph on the baseline. Negative values move
    // it up: -96 is one and a half staff spaces, -32 half of one.
    std::array<int, 256> offsets{};
    for (int c : {37, 38, 98, 107, 108, 110, 111}) {
        offsets[c] = -96;
    }
    for (int c = 211; c <= 216; ++c) {
        offsets[c] = -96;
    }
    offsets[76] = -60;
    for (int c = 77; c <= 85; ++c) {
        offsets[c] = -32;
    }
    for (int c : {96, 97, 100, 101, 206, 208, 209, 210}) {
        offsets[c] = -32;
    }
    offsets[99] = -64;
    offsets[207] = -64;
    offsets[116] = -48;
    offsets[117] = -48;
    return offsets;
}

constexpr std::array<int, 256> kBaselineOffsets = MakeBaselineOffsets();

// The 64-bit product cannot overflow for int operands, and the division truncates towards zero:
// -96 * 5 / 64 is -7, not -8. A zero denominator gives 0.
LONGLONG MulDivTrunc(LONGLONG v, LONGLONG num, LONGLONG den) {
    return den != 0 ? v * num / den : 0;
}

int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// The staff space the font was fitted to while its glyph boxes are measured again (the
// fitted ink may still touch one row more than it fills); 0 measures it.
thread_local int t_nFittedStaffSpaceDev = 0;

// The ink height of '*' at the nominal size (an em of |nEmHeight| pixels), rounded to the
// nearest pixel: read from the outlines at one pixel per font unit, where the ink box is
// the ink itself. The measured box when the font gives no outline metrics.
int NominalStaffSpaceDev(CDC* pDC, CFont* pFont, int nEmHeight, int nMeasured) {
    OUTLINETEXTMETRIC otm;
    LOGFONT lf;
    // Without outline metrics or a font description there is nothing to calculate from, so the
    // measured value stands.
    if (pFont == nullptr || pDC->GetOutlineTextMetrics(sizeof otm, &otm) == 0 ||
        otm.otmEMSquare == 0 || pFont->GetLogFont(&lf) == 0) {
        return nMeasured;
    }
    // A negative height asks for the em size rather than the cell height, so here one pixel equals
    // one font unit.
    lf.lfHeight = -static_cast<LONG>(otm.otmEMSquare);
    CFont units;
    if (!units.CreateFontIndirect(&lf)) {
        return nMeasured;
    }
    CFont* pPrevious = pDC->SelectObject(&units);
    GLYPHMETRICS ink;
    const MAT2 identity;
    const DWORD nResult = pDC->GetGlyphOutline(kGlyphStaffSpace, GGO_METRICS, &ink, 0, nullptr,
                                               &identity);
    // |units| is destroyed on return and has to be deselected first, on the failure path below as
    // well.
    pDC->SelectObject(pPrevious);
    constexpr DWORD kGlyphError = 0xFFFFFFFF;
    if (nResult == kGlyphError || ink.gmBlackBoxY == 0) {
        return nMeasured;
    }
    const LONGLONG nEm = otm.otmEMSquare;
    // Doubling both sides rounds to nearest in whole numbers. With an em of 2048, ink of 512 and
    // an em height of 34 pixels, the exact 8.5 becomes 36864 / 4096 = 9.
    const LONGLONG nPixels = (LONGLONG{ink.gmBlackBoxY} * std::abs(nEmHeight) * 2 + nEm) / (2 * nEm);
    return std::max(1, static_cast<int>(nPixels));
}

// Restores a saved device-context state when the scope ends.
class CSavedDCState {
public:
    // Keeps the level SaveDC returned, so the restore also drops states saved later inside the
    // scope. A copy would restore the same level twice, hence no copying.
    explicit CSavedDCState(CDC* dc) : m_dc(dc), m_level(dc->SaveDC()) {}
    ~CSavedDCState() { m_dc->RestoreDC(m_level); }
    CSavedDCState(const CSavedDCState&) = delete;
    CSavedDCState& operator=(const CSavedDCState&) = delete;

private:
    CDC* m_dc;
    int m_level;
};

struct EnumContext {
    CFont* font;
    int height;
};

// |lParam| carries the address of an EnumContext on the caller's stack. The description found is
// kept except for its size: the wanted height goes in, and width 0 lets the font keep its natural
// proportions.
int EnumMusicFont(const LOGFONT* found, const TEXTMETRIC*, DWORD, long long lParam) {
    auto* ctx = reinterpret_cast<EnumContext*>(lParam);
    LOGFONT lf = *found;
    lf.lfHeight = ctx->height;
    lf.lfWidth = 0;
    ctx->font->CreateFontIndirect(&lf);
    return 0; // the first font found is the one
}

std::string LoadText(UINT id) {
    std::string text;
    EngineLoadString(id, text);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

CDurevaDC::CDurevaDC(CDC* dc, int musicFontSize, int zoom, int originX, int originY, BOOL ownsDC,
                     BOOL saveState)
    : m_pDC(dc), m_bOwnsDC(ownsDC), m_nMusicFontSize(musicFontSize), m_nZoom(zoom),
      m_nOriginX(originX), m_nOriginY(originY) {
    QV_ASSERT(dc != nullptr && dc->GetSafeHdc() != nullptr);
    if (saveState) {
        m_nSavedState = m_pDC->SaveDC();
    }
    m_nResolutionX = m_pDC->GetDeviceCaps(LOGPIXELSX);
    m_nResolutionY = m_pDC->GetDeviceCaps(LOGPIXELSY);
    try {
        // The lock covers search, measuring and insertion, so two threads cannot add the same
        // entry. It is not recursive: nothing called from ComputeMetrics may construct another
        // context.
        std::lock_guard lock(g_cacheMutex);
        CacheEntry* hit = nullptr;
        for (CacheEntry* e = g_cacheHead; e != nullptr; e = e->next) {
            if (e->size == m_nMusicFontSize && e->zoom == m_nZoom &&
                e->resolutionX == m_nResolutionX && e->resolutionY == m_nResolutionY) {
                hit = e;
                break;
            }
        }
        if (hit != nullptr) {
            // A copy, so later changes such as grace size stay with this context; the music font
            // pointer in it is still the cache's.
            m_metrics = hit->metrics;
            // The height is not part of the cached metrics and is worked out again with the
            // formula of ComputeMetrics. Zoom 64, size 240 and 96 dots per inch give -32; the
            // 64-bit product avoids overflow.
            m_nMusicFontHeight =
                -static_cast<int>(LONGLONG{m_nZoom} * m_nMusicFontSize * m_nResolutionY / 46080);
        } else {
            ComputeMetrics();
            auto* entry = new CacheEntry{m_nMusicFontSize, m_nZoom,   m_nResolutionX,
                                         m_nResolutionY,   m_metrics, g_cacheHead};
            // The cache holds no grace font, since each context deletes its own.
            entry->metrics.graceMusicFont = nullptr;
            g_cacheHead = entry;
        }
    } catch (...) {
        // No context comes into being: give the device context back as it was.
        if (m_nSavedState != kNoSavedState) {
            m_pDC->RestoreDC(m_nSavedState);
        }
        if (m_bOwnsDC) {
            delete m_pDC;
        }
        throw;
    }
    m_metrics.graceMusicFont = nullptr;
    m_nValid = 1;
}

CDurevaDC::~CDurevaDC() {
    // The grace font is owned by this context and must be out of the device context before it is
    // deleted. The normal music font is left alone because the cache owns it.
    if (m_metrics.graceMusicFont != nullptr) {
        if (m_pDC != nullptr && m_pDC->GetSafeHdc() != nullptr &&
            m_pDC->GetCurrentFont() == m_metrics.graceMusicFont) {
            m_pDC->SelectStockObject(DEFAULT_GUI_FONT);
        }
        delete m_metrics.graceMusicFont;
    }
    // The handle is checked because DetachHdc may have taken it away, and then there is no state
    // to restore.
    if (m_pDC != nullptr && m_pDC->GetSafeHdc() != nullptr && m_nSavedState != kNoSavedState) {
        m_pDC->RestoreDC(m_nSavedState);
    }
    if (m_bOwnsDC) {
        delete m_pDC;
    }
}

void CDurevaDC::AttachHdc(HDC hdc, BOOL owns) {
    if (m_pDC == nullptr) {
        m_pDC = new CDC;
        m_bOwnsDC = TRUE;
    }
    m_pDC->Attach(hdc);
    m_bOwnsDC = owns;
}

// Hands the handle to the caller, while the CDC object itself stays with this context.
HDC CDurevaDC::DetachHdc() {
    return m_pDC != nullptr ? m_pDC->Detach() : nullptr;
}

namespace {
// Hands the release routines to engine start and stop when this library is loaded.
const bool s_hooksInstalled = [] {
    DrawingResourceHooks hooks;
    hooks.freeCachedDrawingObjects = [] {
        CGlobalFontArray::Instance().ReleaseAll();
        CDurevaDC::ReleaseMetricsCache();
    };
    hooks.removeMusicFont = &CDurevaDC::RemoveMusicFont;
    SetDrawingResourceHooks(hooks);
    return true;
}();
} // namespace

// Deletes the shared music fonts too, so no context may still be using one. The list ends up
// empty, and a context made later measures its font afresh.
void CDurevaDC::ReleaseMetricsCache() {
    std::lock_guard lock(g_cacheMutex);
    while (g_cacheHead != nullptr) {
        CacheEntry* e = g_cacheHead;
        g_cacheHead = e->next;
        delete e->metrics.musicFont;
        delete e;
    }
}

// ---------------------------------------------------------------------------
// Metrics

void CDurevaDC::ComputeMetrics() {
    // Font, mapping mode and extents are changed freely below; the caller's state returns when
    // this leaves the scope.
    CSavedDCState saved(m_pDC);
    // Font metrics and glyph boxes are read in pixels, which needs one logical unit per pixel.
    SetMappingMode(MM_TEXT);
    if (m_nMusicFontHeight == 0) {
        m_nMusicFontHeight =
            -static_cast<int>(LONGLONG{m_nZoom} * m_nMusicFontSize * m_nResolutionY / 46080);
    }
    m_metrics.musicFont = CreateMusicFont();
    SelectFont(m_metrics.musicFont);
    TEXTMETRIC tm;
    m_pDC->GetTextMetrics(&tm);
    m_metrics.ascentDev = m_metrics.savedAscentDev = tm.tmAscent;
    // This first pass supplies the measured staff space, which is the fallback for the nominal
    // one.
    ComputeGlyphBoxes(m_metrics.glyphBoxes, FALSE);
    // The staff space is the ink of '*' at the nominal size, rounded to the nearest pixel:
    // its box on the pixel grid takes in the rows the ink only touches, up to a quarter
    // more at a screen's resolution, and every page would print that much larger. The font
    // is then scaled so that its glyphs are drawn and measured at exactly that staff space.
    const int nStaffSpace = NominalStaffSpaceDev(m_pDC, m_metrics.musicFont, m_nMusicFontHeight,
                                                 m_metrics.staffSpaceDev);
    if (m_metrics.musicFont->FitGlyphHeight(kGlyphStaffSpace, nStaffSpace)) {
        // Fitting changes the size of the font, so ascent and boxes read before it no longer hold
        // and are taken again.
        m_pDC->GetTextMetrics(&tm);
        m_metrics.ascentDev = m_metrics.savedAscentDev = tm.tmAscent;
        t_nFittedStaffSpaceDev = nStaffSpace;
        ComputeGlyphBoxes(m_metrics.glyphBoxes, FALSE);
        // Must go back to 0, or the next font measured on this thread would take over this staff
        // space.
        t_nFittedStaffSpaceDev = 0;
    }
    ComputeUpStemOffset();
    // Runs after the boxes and the stem offset, because it works from the final pixel sizes and
    // the logical boxes.
    DeriveMetrics();
    const SIZE dot = m_pDC->GetTextExtent("/");
    m_metrics.repeatDotWidthDev = dot.cx;
    m_metrics.repeatDotWidth3_2Dev = dot.cx * 3 / 2;
    m_pDC->SetMapMode(MM_ISOTROPIC);
    m_pDC->SetWindowExt(m_metrics.windowExtX, m_metrics.windowExtY);
    m_pDC->SetViewportExt(m_metrics.viewportExtX, m_metrics.viewportExtY);
    m_nMappingMode = MM_ISOTROPIC;
}

// Measures the selected font, which must be the one |grace| names, under MM_TEXT. The table is
// filled in pixels first, the basic sizes are read from it, and then it is converted to logical
// units.
void CDurevaDC::ComputeGlyphBoxes(RECT* table, BOOL grace) {
    TEXTMETRIC tm;
    m_pDC->GetTextMetrics(&tm);
    OUTLINETEXTMETRIC otm;
    m_pDC->GetOutlineTextMetrics(sizeof otm, &otm);
    if (!grace) {
        // The font's superscript and subscript offsets serve as the points where a stem meets the
        // right and the left side of a head.
        m_metrics.rightStemDev = otm.otmptSuperscriptOffset;
        m_metrics.leftStemDev = otm.otmptSubscriptOffset;
    } else {
        m_metrics.graceRightStemDev = otm.otmptSuperscriptOffset;
        m_metrics.graceLeftStemDev = otm.otmptSubscriptOffset;
    }
    const MAT2 identity;
    for (int code = 0; code < 256; ++code) {
        GLYPHMETRICS gm;
        m_pDC->GetGlyphOutline(static_cast<UINT>(code), GGO_METRICS, &gm, 0, nullptr, &identity);
        // Turns the glyph origin, which counts up from the baseline, into a distance down from the
        // top of the cell. With an ascent of 40, an origin of 12 and ink 10 high, the box runs
        // from 28 to 38.
        table[code] = RECT{gm.gmptGlyphOrigin.x, tm.tmAscent - gm.gmptGlyphOrigin.y,
                           gm.gmptGlyphOrigin.x + static_cast<LONG>(gm.gmBlackBoxX),
                           tm.tmAscent - gm.gmptGlyphOrigin.y + static_cast<LONG>(gm.gmBlackBoxY)};
    }
    if (!grace) {
        CDurevaMetrics& m = m_metrics;
        m.headWidthDev = Width(table[kGlyphFilledHead]);
        m.headHeightDev = Height(table[kGlyphFilledHead]);
        m.stemThicknessDev = Width(table[kGlyphStem]);
        // The lower limits keep thin parts visible at small zooms and a thick bar at least two
        // pixels wide.
        m.thinBarDev = std::max(1, Width(table[kGlyphThinBar]));
        m.thickBarDev = std::max(2, Width(table[kGlyphThickBar]));
        // A staff space already fitted wins over the box, which can be a pixel row taller than the
        // ink.
        m.staffSpaceDev = t_nFittedStaffSpaceDev > 0 ? t_nFittedStaffSpaceDev
                                                     : std::max(1, Height(table[kGlyphStaffSpace]));
        m.lineThicknessDev = std::max(1, Height(table[kGlyphStaffLine]));
        // Corrects the horizontal unit for devices whose pixels are not square.
        m.hStaffSpaceDev = static_cast<int>(MulDivTrunc(
            m.staffSpaceDev, m_pDC->GetDeviceCaps(ASPECTX), m_pDC->GetDeviceCaps(ASPECTY)));
        // These extents define the logical unit: 64 of them cover one staff space. At a staff
        // space of 8 pixels one pixel is 8 units. The limit of 1 avoids a zero divisor in
        // UnscaleX.
        m.viewportExtX = std::max(1, m.hStaffSpaceDev);
        m.viewportExtY = m.staffSpaceDev;
        m.windowExtX = 64;
        m.windowExtY = 64;
    }
    for (int code = 0; code < 256; ++code) {
        // Has to follow the block above, which needs the boxes in pixels and sets the extents used
        // here. Grace boxes are converted with the normal extents, so both tables share one unit.
        UnscaleRect(table[code]);
    }
}

// Finds how far the left edge of an up stem lies from the left edge of the head, rounding the
// stem's right edge once from exact font units instead of adding pixel values already rounded.
void CDurevaDC::ComputeUpStemOffset() {
    CDurevaMetrics& m = m_metrics;
    // The outlines' own values: the font at one pixel per font unit (the outlines are not
    // hinted, so its metrics are the font units). The up stem's right edge is the up-stem
    // point plus the stem's width, scaled by staff space per unit-glyph height.
    OUTLINETEXTMETRIC otm;
    m_pDC->GetOutlineTextMetrics(sizeof otm, &otm);
    LOGFONT lf;
    m.musicFont->GetLogFont(&lf);
    lf.lfHeight = -static_cast<LONG>(otm.otmEMSquare);
    CFont units;
    units.CreateFontIndirect(&lf);
    CFont* previous = m_pDC->SelectObject(&units);
    OUTLINETEXTMETRIC unitMetrics;
    m_pDC->GetOutlineTextMetrics(sizeof unitMetrics, &unitMetrics);
    GLYPHMETRICS stem;
    GLYPHMETRICS unit;
    const MAT2 identity;
    m_pDC->GetGlyphOutline(kGlyphStem, GGO_METRICS, &stem, 0, nullptr, &identity);
    m_pDC->GetGlyphOutline(kGlyphStaffSpace, GGO_METRICS, &unit, 0, nullptr, &identity);
    // |units| is local, so the earlier font is selected again before it is destroyed;
    // ComputeMetrics also measures with that font afterwards.
    m_pDC->SelectObject(previous);
    const LONGLONG edge = LONGLONG{unitMetrics.otmptSuperscriptOffset.x} + stem.gmBlackBoxX;
    const LONGLONG height = std::max<LONGLONG>(1, unit.gmBlackBoxY);
    // Rounds the right edge to the nearest pixel, then takes off the stem. With an edge of 1200, a
    // height of 1000 and a staff space of 8, 9.6 becomes 10, and a stem of 1 leaves 9.
    m.upStemOffsetDev =
        static_cast<int>((2 * edge * m.staffSpaceDev + height) / (2 * height)) - m.stemThicknessDev;
}

// Expects the pixel sizes, extents and logical boxes to be final. The results are stored because
// drawing reads them often, and they do not follow later changes of their sources by themselves.
void CDurevaDC::DeriveMetrics() {
    CDurevaMetrics& m = m_metrics;
    m.staffSpaceLog = UnscaleY(m.staffSpaceDev);
    m.halfStaffSpaceLog = m.staffSpaceLog / 2;
    m.beamThicknessDev = std::max(1, m.staffSpaceDev / 2);
    m.beamThicknessLog = std::max(1, m.staffSpaceLog / 2);
    m.hStaffSpaceDevMin1 = std::max(1, m.hStaffSpaceDev);
    m.lineThicknessLog = UnscaleY(m.lineThicknessDev);
    // Five lines enclose four spaces, and the thickness of one line is added: 8 and 1 pixels give
    // 33.
    m.staffHeightDev = m.lineThicknessDev + 4 * m.staffSpaceDev;
    m.staffHeightLog = UnscaleY(m.staffHeightDev);
    const int w = m.headWidthDev;
    const int wl = Width(m.glyphBoxes[kGlyphFilledHead]);
    m.headWidthLog = wl;
    m.headLeftHalfDev = w / 2;
    // The right half takes the odd pixel, so the halves add up to the full width: 9 splits into 4
    // and 5.
    m.headRightHalfDev = w - w / 2;
    m.headLeftHalfLog = wl / 2;
    m.headRightHalfLog = wl - wl / 2;
    m.headThreeQuartersLog = 3 * wl / 4;
    m.headThirdLog = wl / 3;
    m.headSevenTenthsLog = 7 * wl / 10;
    m.headTwoThirdsDev = 2 * w / 3;
    m.headTwoThirdsLog = 2 * wl / 3;
    m.headQuarterDev = w / 4;
    m.headEighthDev = std::max(1, w / 8);
    m.stemThicknessLog = UnscaleX(m.stemThicknessDev);
    m.thinBarLog = UnscaleX(m.thinBarDev);
    m.thickBarLog = UnscaleX(m.thickBarDev);
    m.barGapDev = (m.thinBarDev + m.thickBarDev) / 2;
    m.barGapLog = UnscaleX(m.barGapDev);
    // The second operand keeps a gap of about two pixels when the staff lines are very thin.
    m.articulationGapLog = std::max(3 * m.lineThicknessLog / 2, UnscaleY(2));
    m.accidentalOffsetLog = std::max(wl / 6, UnscaleX(2) + 1);
    m.ascentLog = m.savedAscentLog = UnscaleY(m.ascentDev);
    m.bracketBarWidthLog = Width(m.glyphBoxes[kGlyphBracketBar]);

    // The wave templates repeat every six points, so the distance between points 3 and 9 is one
    // period.
    m.trillPeriod = curves::kTrillWave[9].x - curves::kTrillWave[3].x;
    m.trillStartLength = curves::kTrillWave[3].x;
    m.trillMiddleLength = curves::kTrillWave[15].x - curves::kTrillWave[9].x;
    m.trillNominalLength = static_cast<int>(curves::kTrillWave[15].x * 0.13);
    m.trillWaveHeight = static_cast<int>((curves::kTrillWave[3].y - curves::kTrillWave[24].y) * 0.13);
    m.arpeggioPeriod = curves::kArpeggioWave[9].y - curves::kArpeggioWave[3].y;
    m.arpeggioStartLength = curves::kArpeggioWave[3].y - curves::kArpeggioWave[0].y;
    m.arpeggioMiddleLength = curves::kArpeggioWave[15].y - curves::kArpeggioWave[9].y;
    m.arpeggioWaveWidth = curves::kArpeggioWave[3].x - curves::kArpeggioWave[24].x;
    m.arpeggioWaveWidthLog = static_cast<int>(m.arpeggioWaveWidth * 0.25);
    for (int i = 0; i < 16; ++i) {
        // The x values are scaled so that point 9 lands at seven tenths of a head width. The y
        // values stay in template units, and braceReferenceHeight records the height they refer
        // to.
        m.brace[i] =
            POINT{static_cast<LONG>(MulDivTrunc(curves::kBrace[i].x, m.headSevenTenthsLog, curves::kBrace[9].x)),
                  curves::kBrace[i].y};
    }
    m.braceReferenceHeight = curves::kBrace[9].y;
}

void CDurevaDC::EnsureGraceMetrics() {
    // The font pointer doubles as the mark that grace metrics exist, so repeated calls cost
    // nothing.
    if (m_metrics.graceMusicFont == nullptr) {
        CreateGraceMetrics();
    }
}

// Builds the 60 per cent font and its boxes. Size and height members are exchanged for the time of
// the call, because CreateMusicFont reads the height from the member.
void CDurevaDC::CreateGraceMetrics() {
    CDurevaMetrics& m = m_metrics;
    // The grace font is measured in device units; the caller's mapping mode comes back.
    CSavedDCState saved(m_pDC);
    SetMappingMode(MM_TEXT);
    const int size = m_nMusicFontSize;
    const int height = m_nMusicFontHeight;
    // Truncated to whole units: a size of 240 gives 144.
    const int graceSize = m_nMusicFontSize * 60 / 100;
    m_nMusicFontSize = graceSize;
    m_nMusicFontHeight = -static_cast<int>(LONGLONG{m_nZoom} * graceSize * m_nResolutionY / 46080);
    try {
        std::unique_ptr<CFont> font(CreateMusicFont());
        m.graceMusicFont = font.release();
    } catch (...) {
        // After a failure the context keeps its normal size, and the grace font pointer stays
        // null, so a later call tries again.
        m_nMusicFontSize = size;
        m_nMusicFontHeight = height;
        throw;
    }
    // Grace glyphs are the normal ones at exactly 60 per cent.
    m.graceMusicFont->FitGlyphHeight(kGlyphStaffSpace, m.staffSpaceDev * 60, 100);
    SelectFont(m.graceMusicFont);
    ComputeGlyphBoxes(m.graceGlyphBoxes, TRUE);
    TEXTMETRIC tm;
    m_pDC->GetTextMetrics(&tm);
    m.graceAscentDev = tm.tmAscent;
    m.graceAscentLog = UnscaleY(tm.tmAscent);
    // Grace minus normal, so the difference is negative where the grace point lies nearer the
    // origin. The grace head width and the x correction are derived from it.
    m.rightStemDiffDev =
        POINT{m.graceRightStemDev.x - m.rightStemDev.x, m.graceRightStemDev.y - m.rightStemDev.y};
    m.leftStemDiffDev =
        POINT{m.graceLeftStemDev.x - m.leftStemDev.x, m.graceLeftStemDev.y - m.leftStemDev.y};
    m.rightStemDiffLog = POINT{UnscaleX(m.rightStemDiffDev.x), UnscaleY(m.rightStemDiffDev.y)};
    m.leftStemDiffLog = POINT{UnscaleX(m.leftStemDiffDev.x), UnscaleY(m.leftStemDiffDev.y)};
    m.graceHeadWidthDev = m.headWidthDev + m.rightStemDiffDev.x;
    m.graceXCorrectionLog = -m.rightStemDiffLog.x;
    m_nMusicFontSize = size;
    m_nMusicFontHeight = height;
    SelectFont(m.musicFont);
}

// ---------------------------------------------------------------------------
// The music font

void CDurevaDC::SetMusicFontSettings(BOOL useEnumFontFamiliesEx, BOOL charSetByOperatingSystem,
                                     int charSet) {
    // Applies to fonts created from now on; sizes already in the metrics cache keep the font they
    // have.
    g_useEnumFontFamiliesEx = useEnumFontFamiliesEx;
    g_charSetByOperatingSystem = charSetByOperatingSystem;
    g_charSet = charSet;
}

// Returns a new font that the caller owns and leaves it selected in the device context.
// Enumeration is tried first, then a direct description; after that the real face is checked,
// because GDI silently substitutes another font for a missing one.
CFont* CDurevaDC::CreateMusicFont() {
    // The lock must be recursive: InstallMusicFont and the second call of this method take it
    // again on the same thread.
    std::lock_guard lock(g_fontMutex);
    auto font = std::make_unique<CFont>();
    if (g_useEnumFontFamiliesEx) {
        LOGFONT lf;
        lf.lfCharSet = DEFAULT_CHARSET;
        std::strcpy(lf.lfFaceName, kMusicFontFace);
        lf.lfPitchAndFamily = 0;
        EnumContext ctx{font.get(), m_nMusicFontHeight};
        m_pDC->EnumFontFamiliesEx(&lf, &EnumMusicFont, reinterpret_cast<long long>(&ctx), 0);
    }
    // Reached with no handle when enumeration is switched off or found no such face.
    if (font->GetSafeHandle() == nullptr) {
        LOGFONT lf;
        lf.lfHeight = m_nMusicFontHeight;
        lf.lfWeight = FW_NORMAL;
        // The operating-system family decides the character set; there is only one here.
        lf.lfCharSet =
            g_charSetByOperatingSystem ? DEFAULT_CHARSET : static_cast<BYTE>(g_charSet.load());
        lf.lfOutPrecision = OUT_STROKE_PRECIS;
        lf.lfClipPrecision = CLIP_STROKE_PRECIS;
        lf.lfQuality = DRAFT_QUALITY;
        lf.lfPitchAndFamily = VARIABLE_PITCH;
        std::strcpy(lf.lfFaceName, kMusicFontFace);
        font->CreateFontIndirect(&lf);
    }
    QV_ASSERT(font->GetSafeHandle() != nullptr);
    char face[32];
    if (g_firstUse) {
        // Cleared before the retry below, so installation is attempted once and the recursion ends
        // after one step.
        g_firstUse = false;
        SelectFont(font.get());
        m_pDC->GetTextFace(sizeof face, face);
        if (std::strcmp(face, kMusicFontFace) != 0) {
            font.reset();
            InstallMusicFont();
            return CreateMusicFont();
        }
    }
    SelectFont(font.get());
    m_pDC->GetTextFace(sizeof face, face);
    // A substitute face would draw letters in place of notes, so this throws instead; the
    // unique_ptr frees the font on the way out.
    if (std::strcmp(face, kMusicFontFace) != 0) {
        const std::string text = LoadText(kIdsMusicFontNotLoaded);
        ThrowNotationError(kErrorMusicFont, text.c_str());
    }
    return font.release();
}

void CDurevaDC::InstallMusicFont() {
    std::lock_guard lock(g_fontMutex);
    // The font resource is the program's file of that name among its resources; it is
    // loaded for this process only, never installed into the system.
    const std::string path = GetResourceFolder() + "/" + kMusicFontFile;
    std::ifstream in(path, std::ios::binary);
    QV_ASSERT(in.good());
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    QV_ASSERT(!data.empty());
    if (g_installed) {
        // Drops the font loaded earlier, so that its handle is not lost when the new one is
        // stored.
        gdi::RemovePrivateFont(g_installedHandle);
    }
    // Data that is not a font leaves the music font missing: the face check then fails.
    g_installedHandle = gdi::AddPrivateFont(std::move(data));
    // A handle of 0 means that nothing was loaded.
    g_installed = g_installedHandle != 0;
    g_installedPath = path;
}

void CDurevaDC::RemoveMusicFont() {
    std::lock_guard lock(g_fontMutex);
    // The flag makes a second call do nothing.
    if (g_installed) {
        gdi::RemovePrivateFont(g_installedHandle);
        g_installed = false;
        g_installedHandle = 0;
    }
}

BOOL CDurevaDC::IsMusicFontInstalled() {
    std::lock_guard lock(g_fontMutex);
    return g_installed;
}

void CDurevaDC::InitGlyphBaselineOffsets() {
    // The table is complete before the program runs: nothing is left to fill.
}

int CDurevaDC::GetGlyphBaselineOffset(BYTE glyph) {
    // A byte index covers exactly the 256 entries, so no range check is needed.
    return kBaselineOffsets[glyph];
}

void CDurevaDC::SetTextFontLookup(TextFontLookup lookup) {
    g_textFontLookup = lookup;
}

CDurevaDC::TextFontLookup CDurevaDC::GetTextFontLookup() {
    return g_textFontLookup.load();
}

// ---------------------------------------------------------------------------
// Modes

void CDurevaDC::SelectFont(CFont* font) {
    // A null font leaves the selection as it is, and a font already selected is not selected
    // again.
    if (font != nullptr && m_pDC->GetCurrentFont() != font) {
        m_pDC->SelectObject(font);
    }
}

// Compares with the device context itself rather than with m_nMappingMode, since a RestoreDC can
// change the mode without this object noticing. Modes other than MM_TEXT are set as MM_ISOTROPIC.
void CDurevaDC::SetMappingMode(int mode) {
    if (mode == MM_TEXT) {
        if (m_pDC->GetMapMode() != MM_TEXT) {
            m_pDC->SetMapMode(MM_TEXT);
        }
    } else {
        // A second context on the same device context may have left other extents in
        // place; they are compared as well as the mode.
        const SIZE we = m_pDC->GetWindowExt();
        const SIZE ve = m_pDC->GetViewportExt();
        if (m_pDC->GetMapMode() != MM_ISOTROPIC || we.cx != m_metrics.windowExtX ||
            we.cy != m_metrics.windowExtY || ve.cx != m_metrics.viewportExtX ||
            ve.cy != m_metrics.viewportExtY) {
            m_pDC->SetMapMode(MM_ISOTROPIC);
            m_pDC->SetWindowExt(m_metrics.windowExtX, m_metrics.windowExtY);
            m_pDC->SetViewportExt(m_metrics.viewportExtX, m_metrics.viewportExtY);
        }
    }
    m_nMappingMode = mode;
}

// Modes 1 and 2 select the music font in pixels or logical units, 3 and 4 change only the mapping,
// 5 brings back the current text font, and 0 is merely recorded. The previous mode is returned so
// that a caller can restore it.
int CDurevaDC::SetMode(int mode) {
    QV_ASSERT(mode >= 0 && mode <= 5);
    const int previous = m_nDrawingMode;
    // BeginGraceSize creates the grace font before it sets the flag, so the pointer is valid here.
    CFont* music = m_bGraceSize ? m_metrics.graceMusicFont : m_metrics.musicFont;
    switch (mode) {
    case 1:
        SetMappingMode(MM_TEXT);
        SelectFont(music);
        m_metrics.selectedFontKind = 1;
        break;
    case 2:
        SetMappingMode(MM_ISOTROPIC);
        SelectFont(music);
        m_metrics.selectedFontKind = 1;
        break;
    case 3:
        SetMappingMode(MM_TEXT);
        break;
    case 4:
        SetMappingMode(MM_ISOTROPIC);
        break;
    case 5:
        // Mode 5 has no font of its own to choose, so SelectTextFont must have run before.
        QV_ASSERT(m_nTextFontIndex != -1);
        SetMappingMode(MM_ISOTROPIC);
        SelectFont(m_pCurrentTextFont.get());
        m_metrics.selectedFontKind = 2;
        break;
    default:
        break;
    }
    m_nDrawingMode = mode;
    return previous;
}

// Makes mode 5 current with a font from the installed lookup and returns the previous mode. The
// member keeps hold of the font while it is selected.
int CDurevaDC::SelectTextFont(int fontIndex) {
    const int previous = m_nDrawingMode;
    SetMappingMode(MM_ISOTROPIC);
    m_nDrawingMode = 5;
    m_nTextFontIndex = fontIndex;
    const TextFontLookup lookup = g_textFontLookup.load();
    QV_ASSERT(lookup != nullptr);
    m_pCurrentTextFont = lookup(fontIndex, this);
    SelectFont(m_pCurrentTextFont.get());
    m_metrics.selectedFontKind = 2;
    return previous;
}

void CDurevaDC::BeginGraceSize(BOOL useGraceAscent) {
    // Calls do not nest. A second one would save the reduced sizes as the normal ones and lose the
    // real values.
    if (m_bGraceSize) {
        return;
    }
    EnsureGraceMetrics();
    CDurevaMetrics& m = m_metrics;
    SelectFont(m.graceMusicFont);
    m_bGraceSize = TRUE;
    // Without this the normal ascent stays in force, and glyph positions are worked out from it.
    if (useGraceAscent) {
        m.ascentDev = m.graceAscentDev;
        m.ascentLog = m.graceAscentLog;
    }
    m_nSavedStemDev = m.stemThicknessDev;
    m_nSavedStemLog = m.stemThicknessLog;
    m_nSavedBeamDev = m.beamThicknessDev;
    m_nSavedBeamLog = m.beamThicknessLog;
    // A stem of 2 pixels becomes 1 and a beam of 4 becomes 2; the limit of 1 keeps thin ones from
    // vanishing.
    m.stemThicknessDev = std::max(1, m.stemThicknessDev * 60 / 100);
    m.stemThicknessLog = UnscaleX(m.stemThicknessDev);
    m.beamThicknessDev = std::max(1, m.beamThicknessDev * 60 / 100);
    m.beamThicknessLog = UnscaleY(m.beamThicknessDev);
}

void CDurevaDC::EndGraceSize() {
    if (!m_bGraceSize) {
        return;
    }
    CDurevaMetrics& m = m_metrics;
    SelectFont(m.musicFont);
    // Restored whether or not the grace ascent was used; in the second case the value is the same.
    m.ascentDev = m.savedAscentDev;
    m.ascentLog = m.savedAscentLog;
    m_bGraceSize = FALSE;
    m.stemThicknessDev = m_nSavedStemDev;
    m.stemThicknessLog = m_nSavedStemLog;
    m.beamThicknessDev = m_nSavedBeamDev;
    m.beamThicknessLog = m_nSavedBeamLog;
}

// ---------------------------------------------------------------------------
// Scaling and staff positions

int CDurevaDC::ScaleX(int v) const {
    // Scaling truncates, so a round trip can lose a pixel: at 7 pixels per staff space, 5 pixels
    // unscale to 45 units, which scale back to 4.
    return static_cast<int>(MulDivTrunc(v, m_metrics.viewportExtX, m_metrics.windowExtX));
}
int CDurevaDC::ScaleY(int v) const {
    return static_cast<int>(MulDivTrunc(v, m_metrics.viewportExtY, m_metrics.windowExtY));
}
int CDurevaDC::UnscaleX(int v) const {
    return static_cast<int>(MulDivTrunc(v, m_metrics.windowExtX, m_metrics.viewportExtX));
}
int CDurevaDC::UnscaleY(int v) const {
    return static_cast<int>(MulDivTrunc(v, m_metrics.windowExtY, m_metrics.viewportExtY));
}

void CDurevaDC::ScaleRect(RECT& r) const {
    r = RECT{ScaleX(r.left), ScaleY(r.top), ScaleX(r.right), ScaleY(r.bottom)};
}

void CDurevaDC::UnscaleRect(RECT& r) const {
    r = RECT{UnscaleX(r.left), UnscaleY(r.top), UnscaleX(r.right), UnscaleY(r.bottom)};
    // A box that truncation has collapsed still gets one unit in each direction, so an inked or
    // blank glyph never has an empty or inverted rectangle.
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
}

// Unit 1 counts thousandths of an inch; other units count 39 ten-thousandths of an inch. With unit
// 1, 250 at 96 dots per inch is 24 pixels, or 192 logical units at a staff space of 8 pixels.
int CDurevaDC::PhysicalToLogical(int unit, int value, BOOL horizontal) const {
    const LONGLONG res = horizontal ? m_nResolutionX : m_nResolutionY;
    const LONGLONG pixels =
        unit == 1 ? LONGLONG{value} * res / 1000 : LONGLONG{value} * res * 39 / 10000;
    return static_cast<int>(MulDivTrunc(pixels, m_metrics.windowExtX, m_metrics.viewportExtX));
}

int CDurevaDC::GetStaffLineY(int position, BOOL addAscent) const {
    // One position is half a staff space, 32 units, and position -1 lies at 0; position 3 gives
    // 128.
    return 32 * (position + 1) + (addAscent ? m_metrics.ascentLog : 0);
}

int CDurevaDC::StaffPosToDeviceY(int position, BOOL cellTop) const {
    // Rounded, not truncated, and moved down by half a staff line: a staff line is drawn
    // from its nominal y downward, so its middle, on which a glyph is centred, lies half
    // its thickness lower.
    const LONGLONG twice = LONGLONG{m_metrics.staffSpaceDev} * (position + 1) +
                           m_metrics.lineThicknessDev + 1;
    // Rounds down for negative values too, where plain division would round towards zero and shift
    // positions above the staff. With a staff space of 7, a line of 1 and position 2, 23 / 2 gives
    // 11.
    const LONGLONG y = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
    // Text is placed by the top of its cell, so the ascent lifts the baseline result to that
    // point.
    return static_cast<int>(y) - (cellTop ? m_metrics.ascentDev : 0);
}

int CDurevaDC::GetGraceRaise(int position) const {
    // The centre of the position (half a staff space above the baseline) less 0.3 staff
    // space, rounded to the pixel: twenty times the baseline.
    const LONGLONG s = m_metrics.staffSpaceDev;
    const LONGLONG twenty = 10 * s * (position + 1) + 10 * LONGLONG{m_metrics.lineThicknessDev} - 4 * s;
    const LONGLONG shifted = twenty + 10;
    // Divides by twenty, rounding down for both signs after the 10 added above. For a staff space
    // of 10, a line of 1 and position 1, 180 / 20 gives 9; the normal baseline is 11, so the raise
    // is 2.
    const LONGLONG baseline = shifted >= 0 ? shifted / 20 : -((-shifted + 19) / 20);
    return StaffPosToDeviceY(position, FALSE) - static_cast<int>(baseline);
}

int CDurevaDC::GetStemStartY(int position, BOOL grace) const {
    // The stem point counts upwards from the baseline, so it is subtracted. A grace head adds 40
    // per cent of the normal head height: 4 pixels for a height of 10.
    return StaffPosToDeviceY(position, FALSE) - m_metrics.leftStemDev.y -
           (grace ? m_metrics.headHeightDev * 40 / 100 : 0);
}

int CDurevaDC::GetStemStartYUp(int position) const {
    return StaffPosToDeviceY(position, FALSE) - m_metrics.rightStemDev.y;
}

// ---------------------------------------------------------------------------
// Colours

COLORREF CDurevaDC::GetColorForFlags(const DWORD* flags) const {
    // The tests run in order of priority and the first match decides: 128 together with 1 gives
    // red. Bit 16 turns blue into light blue and means grey when no earlier bit is set.
    if (flags == nullptr) {
        return kBlack;
    }
    const DWORD f = *flags;
    if (f & 64)
        return g_colorMagenta;
    if (f & 128)
        return g_colorRed;
    if (f & 1)
        return (f & 16) ? kLightBlue : g_colorBlue.load();
    if (f & 2)
        return g_colorRose;
    if (f & 0x100)
        return g_colorGreen;
    if (f & 16)
        return kGrey;
    if (f & 0x200)
        return kSilver;
    if (f & 0x1000)
        return kMauve;
    if (f & 0x400)
        return kWhite;
    // Keeps whatever colour the device context has at the moment.
    if (f & 0x800)
        return m_pDC->GetTextColor();
    return kBlack;
}

// A shorter choice than GetColorForFlags: bits 16, 0x400 and 0x1000 have no effect here, so a mask
// of just those gives black.
COLORREF CDurevaDC::GetColorForFlagBits(DWORD mask) const {
    if (mask & 64)
        return g_colorMagenta;
    if (mask & 128)
        return g_colorRed;
    if (mask & 1)
        return g_colorBlue;
    if (mask & 2)
        return g_colorRose;
    if (mask & 0x100)
        return g_colorGreen;
    if (mask & 0x200)
        return kSilver;
    if (mask & 0x800)
        return m_pDC->GetTextColor();
    return kBlack;
}

// The colours are shared by the whole process, so a change shows in other contexts too. Bits with
// a fixed colour are rejected by the assertion.
void CDurevaDC::SetFlagColor(DWORD bit, COLORREF color) {
    switch (bit) {
    case 1:
        g_colorBlue = color;
        break;
    case 2:
        g_colorRose = color;
        break;
    case 64:
        g_colorMagenta = color;
        break;
    case 128:
        g_colorRed = color;
        break;
    case 0x100:
        g_colorGreen = color;
        break;
    default:
        QV_ASSERT(false);
    }
}

// ---------------------------------------------------------------------------
// Glyphs

void CDurevaDC::TextOutWithFlags(int x, int y, const char* text, int count, const DWORD* flags) {
    const COLORREF color = GetColorForFlags(flags);
    const int oldMode = m_pDC->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = m_pDC->SetTextColor(color);
    m_pDC->TextOut(x, y, text, count);
    m_pDC->SetTextColor(oldColor);
    m_pDC->SetBkMode(oldMode);
}

void CDurevaDC::DrawGlyphAt(int xDevice, int position, BYTE glyph, const DWORD* flags) {
    DrawGlyphAtOffset(xDevice, 0, position, glyph, flags);
}

void CDurevaDC::DrawGlyphAtOffset(int xDevice, int yOffsetDevice, int position, BYTE glyph,
                                  const DWORD* flags) {
    // Tested before SetMode, so a hidden glyph leaves mode and font untouched.
    if (flags != nullptr && (*flags & kFlagHidden) != 0) {
        return;
    }
    SetMode(1);
    const char ch = static_cast<char>(glyph);
    TextOutWithFlags(xDevice, StaffPosToDeviceY(position, TRUE) + yOffsetDevice, &ch, 1, flags);
}

void CDurevaDC::DrawGlyphDevX(int xDevice, int yLogical, BYTE glyph, const DWORD* flags) {
    if (flags != nullptr && (*flags & kFlagHidden) != 0) {
        return;
    }
    SetMode(1);
    const char ch = static_cast<char>(glyph);
    // |yLogical| is the baseline; it is scaled first because the ascent is in pixels.
    TextOutWithFlags(xDevice, ScaleY(yLogical) - m_metrics.ascentDev, &ch, 1, flags);
}

void CDurevaDC::DrawText(int xLogical, int yLogical, BYTE glyph, const DWORD* flags) {
    DrawGlyphDevX(ScaleX(xLogical), yLogical, glyph, flags);
}

void CDurevaDC::DrawGlyph(int accidentalCode, BOOL grace, int position, BOOL rightSide,
                          int xLogical, const DWORD* flags) {
    // Code 16 stands for no glyph and draws nothing.
    if (accidentalCode == 16) {
        return;
    }
    const BYTE glyph = static_cast<BYTE>(GetAccidentalGlyph(accidentalCode));
    const int x = ScaleX(xLogical);
    if (!grace) {
        DrawGlyphAt(x, position, glyph, flags);
        return;
    }
    EnsureGraceMetrics();
    (void)rightSide;
    // |grace| raises the glyph but does not shrink it; the size comes from the font in force,
    // which BeginGraceSize sets. The offset is negative because y grows downwards.
    DrawGlyphAtOffset(x, -GetGraceRaise(position), position, glyph, flags);
}

void CDurevaDC::GetGlyphBox(int x, int y, BYTE glyph, RECT& out) const {
    out = m_metrics.glyphBoxes[glyph];
    // The stored box counts from the top of the cell; without the ascent, |y| becomes the
    // baseline.
    out.top -= m_metrics.ascentLog;
    out.bottom -= m_metrics.ascentLog;
    OffsetRect(&out, x, y);
}

void CDurevaDC::GetGlyphRectAt(int xLogical, int position, BYTE glyph, BOOL grace, RECT& out) {
    GetGlyphRectAtOffset(xLogical, 0, position, glyph, grace, out);
}

void CDurevaDC::GetGlyphRectAtOffset(int xLogical, int yOffset, int position, BYTE glyph,
                                     BOOL grace, RECT& out) {
    const int cellTop = UnscaleY(StaffPosToDeviceY(position, TRUE));
    if (!grace) {
        out = m_metrics.glyphBoxes[glyph];
    } else {
        EnsureGraceMetrics();
        // The grace box on the same baseline: the cell top above is that of the ascent in
        // force, so the grace ascent is exchanged for it.
        out = m_metrics.graceGlyphBoxes[glyph];
        // With a normal ascent of 320 and a grace ascent of 192 the box moves down by 128. When
        // the grace ascent is already in force, the difference is 0.
        out.top += m_metrics.ascentLog - m_metrics.graceAscentLog;
        out.bottom += m_metrics.ascentLog - m_metrics.graceAscentLog;
    }
    OffsetRect(&out, xLogical, cellTop + yOffset);
}

void CDurevaDC::GetGlyphRect(BYTE glyph, BOOL grace, int position, int, int xLogical, RECT& out) {
    // An accidental of grace size is raised as its head is.
    if (grace) {
        EnsureGraceMetrics();
    }
    // The raise is in pixels and upwards, so it is unscaled and negated to match the logical
    // offset.
    GetGlyphRectAtOffset(xLogical, grace ? -UnscaleY(GetGraceRaise(position)) : 0, position, glyph,
                         grace, out);
}

// ---------------------------------------------------------------------------
// Strings

const RECT* CDurevaDC::CurrentBoxes() const {
    // Follows the same flag as SetMode, so the boxes belong to the font that mode 1 selects.
    return m_bGraceSize ? m_metrics.graceGlyphBoxes : m_metrics.glyphBoxes;
}

void CDurevaDC::DrawMusicStringAt(int xDevice, int position, const char* text, const DWORD* flags) {
    if (text == nullptr || (flags != nullptr && (*flags & kFlagHidden) != 0)) {
        return;
    }
    SetMode(1);
    TextOutWithFlags(xDevice, StaffPosToDeviceY(position, TRUE), text,
                     static_cast<int>(std::strlen(text)), flags);
}

void CDurevaDC::DrawMusicString(int xDevice, int yLogical, const char* text, const DWORD* flags) {
    if (text == nullptr || (flags != nullptr && (*flags & kFlagHidden) != 0)) {
        return;
    }
    SetMode(1);
    TextOutWithFlags(xDevice, ScaleY(yLogical) - m_metrics.ascentDev, text,
                     static_cast<int>(std::strlen(text)), flags);
}

void CDurevaDC::DrawStringDev(int xDevice, int yDevice, const char* text, const DWORD* flags) {
    if (text == nullptr || (flags != nullptr && (*flags & kFlagHidden) != 0)) {
        return;
    }
    // Leaves mode and font as they are, so the caller must have set both, and the coordinates must
    // suit the mapping in force.
    TextOutWithFlags(xDevice, yDevice, text, static_cast<int>(std::strlen(text)), flags);
}

void CDurevaDC::MeasureMusicString(RECT& out, const char* text) {
    // Needs pixel mapping and the music font, because the extent is unscaled as pixels below.
    QV_ASSERT(m_nDrawingMode == 1);
    QV_ASSERT(text != nullptr && text[0] != '\0');
    const RECT* boxes = CurrentBoxes();
    int top = 0;
    int bottom = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        const RECT& b = boxes[static_cast<BYTE>(*p)];
        // The first glyph sets the limits, since starting from 0 would stretch the box to the top
        // of the cell. This is also why empty text is refused.
        top = p == text ? b.top : std::min<int>(top, b.top);
        bottom = p == text ? b.bottom : std::max<int>(bottom, b.bottom);
    }
    const SIZE extent = m_pDC->GetTextExtent(text);
    // The width is the sum of advances, not the ink, and top and bottom count from the top of the
    // cell.
    out = RECT{0, top, UnscaleX(extent.cx), bottom};
}

// Unlike MeasureMusicString it sets mode 1 itself, restores the previous mode and accepts null or
// empty text, whose glyph height is 0.
void CDurevaDC::GetMusicStringSize(SIZE& out, const char* text) {
    const int previous = SetMode(1);
    const RECT* boxes = CurrentBoxes();
    int height = 0;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        // The tallest single glyph decides; differing vertical positions of the glyphs are not
        // added.
        height = std::max<int>(height, Height(boxes[static_cast<BYTE>(*p)]));
    }
    const SIZE extent = m_pDC->GetTextExtent(text != nullptr ? text : "");
    out = SIZE{UnscaleX(extent.cx), height};
    SetMode(previous);
}

// ---------------------------------------------------------------------------
// Note-head geometry

int CDurevaDC::GetNoteHeadX(BOOL rightSide, BOOL grace, int xDevice) {
    if (!rightSide) {
        // The left edge of a normal head centred on |xDevice|, for grace notes as well.
        return xDevice - m_metrics.headLeftHalfDev;
    }
    POINT right = m_metrics.rightStemDev;
    if (grace) {
        EnsureGraceMetrics();
        right = m_metrics.graceRightStemDev;
    }
    // With a stem point of 8 and a right half of 5, an |xDevice| of 100 gives 103.
    return xDevice + right.x - m_metrics.headRightHalfDev;
}

int CDurevaDC::GetStemX(BOOL up, BOOL grace, int xDevice) {
    if (up && !grace) {
        // A normal up stem uses the offset rounded once from the outlines; other stems take the
        // position from GetNoteHeadX.
        return xDevice - m_metrics.headLeftHalfDev + m_metrics.upStemOffsetDev;
    }
    return GetNoteHeadX(up, grace, xDevice);
}

int CDurevaDC::GetNoteHeadXForColumn(BOOL rightSide, BOOL grace, BOOL otherColumn, int xDevice) {
    int x = GetNoteHeadX(rightSide, grace, xDevice);
    if (otherColumn) {
        // Moves left by the head width less the stem, so that neighbouring columns share the
        // stem's thickness: a head of 9 and a stem of 1 move it by 8.
        x += m_metrics.stemThicknessDev -
             (grace ? m_metrics.graceHeadWidthDev : m_metrics.headWidthDev);
    }
    return x;
}

int CDurevaDC::GetNoteHeadXLogical(BOOL rightSide, BOOL grace, int xLogical) {
    // Goes through pixels on purpose, so the logical result agrees with the pixel position used
    // for drawing, up to truncation.
    return UnscaleX(GetNoteHeadX(rightSide, grace, ScaleX(xLogical)));
}

int CDurevaDC::GetNoteHeadXForColumnLogical(BOOL rightSide, BOOL grace, BOOL otherColumn,
                                            int xLogical) {
    return UnscaleX(GetNoteHeadXForColumn(rightSide, grace, otherColumn, ScaleX(xLogical)));
}

} // namespace QV
