/*
 * Keeps one process-wide list of distinct text-font descriptions and, under each, GDI fonts made
 * on demand for a drawing context's zoom, resolutions and logical scale. A completed description
 * is turned into an index, which later comes back together with a drawing context and is resolved
 * to the matching sized font. The public methods take one mutex around their work on the list, and
 * the helpers that search or create fonts run with it already held. During static initialisation
 * the code registers itself as the drawing context's font lookup and as the song engine's font
 * hooks.
 */
#include "engine/notation/drawing/GlobalFonts.h"

#include "engine/notation/drawing/durevadc.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string_view>

namespace QV {

// The song names the drawing context's music font by the same face.
static_assert(std::string_view(CDurevaDC::kMusicFontFace) == kMusicFontFaceName);

// ---------------------------------------------------------------------------
// The process-wide text-font table

namespace {

struct CZoomFont {
    int zoom;
    int resolutionX;
    int resolutionY;
    // The context's logical scale: contexts of other music font sizes map differently.
    int windowExtY;
    int viewportExtY;
    // Shared with the drawing contexts that selected it.
    std::shared_ptr<CFont> font;
    // Measured by Create together with the font, so it is 0 until then; releasing the font leaves
    // the old value in place until the next creation.
    int zeroHeight = 0;
};

struct CGlobalFont {
    CFontDescription description;
    // A deque: fonts handed out keep their addresses while others are added.
    std::deque<CZoomFont> zoomFonts;
};

} // namespace

struct CGlobalFontArray::Impl {
    mutable std::mutex mutex;
    std::deque<CGlobalFont> fonts;

    // The caller must hold the mutex, since this may append to the entry's fonts. The returned
    // reference points into a deque and survives later additions, but not ReleaseAll.
    CZoomFont& ZoomFont(int index, CDurevaDC* pDC) {
        QV_ASSERT(index >= 0 && index < static_cast<int>(fonts.size()));
        CGlobalFont& g = fonts[static_cast<std::size_t>(index)];
        for (CZoomFont& z : g.zoomFonts) {
            if (z.zoom == pDC->GetZoom() && z.resolutionX == pDC->GetResolutionX() &&
                z.resolutionY == pDC->GetResolutionY() &&
                z.windowExtY == pDC->Metrics().windowExtY &&
                z.viewportExtY == pDC->Metrics().viewportExtY) {
                // A released font leaves its key behind, so it is made again in place and no
                // second entry with the same key appears.
                if (z.font == nullptr) {
                    Create(g.description, z, pDC);
                }
                return z;
            }
        }
        CZoomFont& z = g.zoomFonts.emplace_back(
            CZoomFont{pDC->GetZoom(), pDC->GetResolutionX(), pDC->GetResolutionY(),
                      pDC->Metrics().windowExtY, pDC->Metrics().viewportExtY, nullptr, 0});
        Create(g.description, z, pDC);
        return z;
    }

    static void Create(const CFontDescription& d, CZoomFont& z, CDurevaDC* pDC) {
        QV_ASSERT(z.zoom == pDC->GetZoom() && z.resolutionX == pDC->GetResolutionX() &&
                  z.resolutionY == pDC->GetResolutionY());
        // The mode is not put back here, so a caller that needs its earlier mode has to set it
        // again.
        pDC->SetMode(4);
        const CDurevaMetrics& m = pDC->Metrics();
        // A size of 120 at a vertical resolution of 600 gives 120 * 600 / 720 = 100 pixels. With a
        // window to viewport ratio of 2 that is 200 logical units, and zoom 32 halves it to a
        // height of -100; the minus sign asks GDI for character height, not cell height.
        const LONGLONG pixels = LONGLONG{d.m_nSize} * z.resolutionY / 720;
        const LONGLONG logical = pixels * m.windowExtY / m.viewportExtY;
        const int height = -static_cast<int>(logical * z.zoom / 64);
        auto font = std::make_shared<CFont>();
        font->CreateFont(height, 0, 0, 0, d.m_nWeight, d.m_bItalic, 0, 0, DEFAULT_CHARSET,
                         OUT_TT_PRECIS, 4, DEFAULT_QUALITY, static_cast<BYTE>(d.m_nPitchAndFamily),
                         d.m_strFace.c_str());
        QV_ASSERT(font->GetSafeHandle() != nullptr);
        CDC* dc = pDC->GetDC();
        CFont* old = dc->SelectObject(font.get());
        z.zeroHeight = dc->GetTextExtent("0").cy;
        // The old font goes back before the pointer is stored, because GDI cannot delete a font
        // that is still selected.
        if (old != nullptr) {
            dc->SelectObject(old);
        }
        z.font = std::move(font);
    }
};

CGlobalFontArray& CGlobalFontArray::Instance() {
    static CGlobalFontArray instance;
    return instance;
}

CGlobalFontArray::Impl& CGlobalFontArray::Data() const {
    // Built on first use, so the order in which static objects are initialised does not matter.
    static Impl impl;
    return impl;
}

int CGlobalFontArray::FindOrAdd(const CFontDescription& defaultFont, const CFontDescription& desc,
                                BOOL bCreate) {
    // Completed on a copy, without undo: the song's description is the song's own.
    CFontDescription completed(desc);
    completed.InheritFrom(nullptr, defaultFont);
    Impl& d = Data();
    // Search and insert share one lock; otherwise two threads could both miss the same font and
    // add it twice.
    std::lock_guard lock(d.mutex);
    for (std::size_t i = 0; i < d.fonts.size(); ++i) {
        if (d.fonts[i].description.IsSameFont(completed)) {
            return static_cast<int>(i);
        }
    }
    if (!bCreate) {
        return kNotFound;
    }
    d.fonts.emplace_back().description = completed;
    return static_cast<int>(d.fonts.size()) - 1;
}

std::shared_ptr<CFont> CGlobalFontArray::GetFont(int nGlobalIndex, CDurevaDC* pDC) {
    Impl& d = Data();
    std::lock_guard lock(d.mutex);
    // The shared pointer is copied before the lock is released, so a release on another thread
    // cannot take the font from the caller.
    return d.ZoomFont(nGlobalIndex, pDC).font;
}

int CGlobalFontArray::GetZeroHeight(int nGlobalIndex, CDurevaDC* pDC) {
    Impl& d = Data();
    std::lock_guard lock(d.mutex);
    return d.ZoomFont(nGlobalIndex, pDC).zeroHeight;
}

void CGlobalFontArray::ReleaseZoomFonts(int nGlobalIndex, CDurevaDC* pDC) {
    Impl& d = Data();
    std::lock_guard lock(d.mutex);
    QV_ASSERT(nGlobalIndex >= 0 && nGlobalIndex < static_cast<int>(d.fonts.size()));
    for (CZoomFont& z : d.fonts[static_cast<std::size_t>(nGlobalIndex)].zoomFonts) {
        if (pDC == nullptr || (z.zoom == pDC->GetZoom() && z.resolutionX == pDC->GetResolutionX() &&
                               z.resolutionY == pDC->GetResolutionY())) {
            // Drops the table's share only; ZoomFont refills the entry when it is next asked for.
            z.font.reset();
        }
    }
}

CFontDescription CGlobalFontArray::GetDescription(int nGlobalIndex) const {
    Impl& d = Data();
    std::lock_guard lock(d.mutex);
    QV_ASSERT(nGlobalIndex >= 0 && nGlobalIndex < static_cast<int>(d.fonts.size()));
    return d.fonts[static_cast<std::size_t>(nGlobalIndex)].description;
}

int CGlobalFontArray::GetSize() const {
    Impl& d = Data();
    std::lock_guard lock(d.mutex);
    return static_cast<int>(d.fonts.size());
}

void CGlobalFontArray::ReleaseAll() {
    Impl& d = Data();
    std::lock_guard lock(d.mutex);
    // Indexes given out earlier no longer refer to anything, and the next font added gets index 0.
    d.fonts.clear();
}

void GetLetterMExtent(SIZE& out, CSongFontManager* pFonts, const CStaffArrangement* pArrangement,
                      CDurevaDC* pDC, int nSlot) {
    QV_ASSERT(pDC != nullptr);
    const int nMode = pDC->SelectTextFont(pFonts->GetGdiFontForSlot(pArrangement, nSlot));
    out = pDC->GetDC()->GetTextExtent("M");
    // SelectTextFont answered the mode in force before it, which is set again here.
    pDC->SetMode(nMode);
}

namespace {
// The drawing context finds its text fonts here, and the songs' font tables their global
// indexes.
const bool s_textFontLookupInstalled = [] {
    CDurevaDC::SetTextFontLookup(
        [](int index, CDurevaDC* dc) { return CGlobalFontArray::Instance().GetFont(index, dc); });
    EngineHooks& hooks = GetEngineHooks();
    hooks.findOrAddGlobalFont = [](const CFontDescription& defaultFont,
                                   const CFontDescription& description) {
        // Creation is requested, so a song gets a real index and not kNotFound.
        return CGlobalFontArray::Instance().FindOrAdd(defaultFont, description, TRUE);
    };
    hooks.releaseGlobalFonts = [](int nGlobalIndex) {
        CGlobalFontArray::Instance().ReleaseZoomFonts(nGlobalIndex, nullptr);
    };
    return true;
}();
} // namespace

} // namespace QV
