// The process-wide cache of distinct text-font descriptions, each with one GDI font per
// zoom and resolution.
//
// The cache is shared by every drawing context of the process, the repagination worker's
// too: one lock guards its lookups and inserts, and its entries never move, so a font
// handed out stays valid while others are added.
#pragma once

#include "engine/song/fonts/Font.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>

class CFont;

namespace QV {

class CDurevaDC;
class CSongFontManager;
class CStaffArrangement;

// The process-wide table of distinct text fonts; its index is the global font index that
// CDurevaDC::SelectTextFont takes.
class CGlobalFontArray {
public:
    static constexpr int kNotFound = 32000;

    // The one table of the process.
    static CGlobalFontArray& Instance();

    // The index of the first entry that is the same font as the description completed
    // from the default font; when there is none, kNotFound, or with bCreate a new entry
    // holding the completed description. The description itself is not changed, so a
    // song's data never changes outside its commands.
    int FindOrAdd(const CFontDescription& defaultFont, const CFontDescription& desc,
                  BOOL bCreate);
    // The GDI font of an entry for the context's zoom and resolutions, made on first use.
    // The caller shares it: a font released from the table lives on while a context
    // still holds it.
    std::shared_ptr<CFont> GetFont(int nGlobalIndex, CDurevaDC* pDC);
    // The logical height of "0" in that font.
    int GetZeroHeight(int nGlobalIndex, CDurevaDC* pDC);
    // Lets go of the GDI fonts of the entry for the context's key (all keys when null);
    // the next use makes them again.
    void ReleaseZoomFonts(int nGlobalIndex, CDurevaDC* pDC);
    // The completed description of an entry.
    CFontDescription GetDescription(int nGlobalIndex) const;
    int GetSize() const;
    // Deletes every entry with its fonts (engine shutdown).
    void ReleaseAll();

private:
    CGlobalFontArray() = default;
    struct Impl;
    Impl& Data() const;
};

// The extent of "M" in the font of the arrangement's slot of the song's font table, in
// logical units of the drawing context.
void GetLetterMExtent(SIZE& out, CSongFontManager* pFonts, const CStaffArrangement* pArrangement,
                      CDurevaDC* pDC, int nSlot);

} // namespace QV
