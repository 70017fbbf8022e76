// Text fonts: a font description (any attribute of which may be inherited from the
// default font) and the entry of a song's font table. The process-wide cache of distinct
// descriptions with their GDI fonts is the drawing layer's (engine/notation/GlobalFonts.h).
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Object.h"
#include "platform/gdi/GdiTypes.h"

#include <atomic>
#include <string>

class CDC;
struct LOGFONT;

namespace QV {

// The face of the music font.
inline constexpr const char* kMusicFontFaceName = "Sonorix";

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

} // namespace QV
