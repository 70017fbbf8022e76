// Text fonts: a font description (any attribute of which may be inherited from the
// default font), the entry of a song's font table, and the process-wide cache of distinct
// descriptions, each with one GDI font per zoom and resolution.
//
// The cache is shared by every drawing context of the process, the repagination worker's
// too: one lock guards its lookups and inserts, and its entries never move, so a font
// handed out stays valid while others are added.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"
#include "platform/gdi/GdiTypes.h"

#include <atomic>
#include <memory>
#include <string>

class CDC;
class CFont;
struct LOGFONT;

namespace QV {

class CDurevaDC;

class CFontDescription : public CObject, public CUndoObj {
    DECLARE_SERIAL(CFontDescription)
public:
    CFontDescription();
    // Each inherit flag is set exactly when its value is 0 (the face: empty).
    CFontDescription(CUndoManager* pUndo, int nPitchAndFamily, const std::string& face, int nSize,
                     int nWeight, BOOL bItalic);
    CFontDescription(const CFontDescription& other);
    CFontDescription& operator=(const CFontDescription& other);
    // The same font for the program: see IsSameFont.
    bool operator==(const CFontDescription& other) const { return IsSameFont(other); }

    // Equal inherit flags of face, size and weight, faces equal ignoring case, equal
    // sizes, weights both below 600 or both at least 600, equal italic. Pitch and family
    // are not compared.
    BOOL IsSameFont(const CFontDescription& other) const;

    void SetFaceName(const std::string& face);
    void SetSize(int nSize);
    void SetWeight(int nWeight);
    void SetPitchAndFamily(int nPitchAndFamily);

    // Copies each inherited field from the base (recording the state for undo first when
    // pUndo is given); answers whether anything was copied.
    BOOL InheritFrom(CUndoManager* pUndo, const CFontDescription& base);

    // The LOGFONT of the description at a size (0: its own, tenths of a point) and zoom
    // (64ths), its height in the logical units of the device context's mapping.
    void FillLogFont(LOGFONT& lf, CDC* pDC, int nSize, int nZoom) const;

    // Four inherit bytes, the pitch and family, face, size, weight (16-bit words) and the
    // italic byte. Sizes of files below song schema 509 are whole points.
    void Serialize(CArchive& ar) override;

    CUndoObj* CreateUndoCopy() override;
    void CopyUndoStateFrom(CUndoObj* pObject) override;

    BOOL m_bInheritPitchAndFamily = TRUE;
    BOOL m_bInheritFace = TRUE;
    BOOL m_bInheritSize = TRUE;
    BOOL m_bInheritWeight = TRUE;
    int m_nPitchAndFamily = 0;
    std::string m_strFace;
    int m_nSize = 0;   // tenths of a point
    int m_nWeight = 0; // 700 bold
    BYTE m_bItalic = 0;
};

// One entry of a song's font table: its description and the index of its entry in the
// process-wide table (not stored).
class CSongFont : public CObject, public CUndoObj {
    DECLARE_SERIAL(CSongFont)
public:
    static constexpr int kNoGlobalIndex = 32000;

    CSongFont();
    CSongFont(CUndoManager* pUndo, const CFontDescription& description);

    void Serialize(CArchive& ar) override;
    CUndoObj* CreateUndoCopy() override;
    void CopyUndoStateFrom(CUndoObj* pObject) override;

    CFontDescription m_description;
    // Filled on first use, by whichever thread draws or measures first.
    std::atomic<int> m_nGlobalIndex{kNoGlobalIndex};
};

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

} // namespace QV
