/*
 * Holds a text font as plain values plus flags saying which of them follow a base font, and turns
 * those values into a GDI LOGFONT. The constructor and setters derive each flag from its value,
 * and InheritFrom later fills the flagged fields in from the base. A song font wraps one
 * description and adds an atomic index that loading resets. Both types hand their state to undo
 * through a blank copy that CopyUndoStateFrom then fills.
 */
#include "engine/song/fonts/Font.h"

#include "engine/song/runtime/Engine.h"
#include "platform/core/Archive.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace QV {

namespace {

// The sizes are compared first because std::equal reads b for the full length of a. The casts
// matter because std::tolower is undefined for negative char values.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

// ---------------------------------------------------------------------------
// Font descriptions

IMPLEMENT_SERIAL(CFontDescription, CObject, 513 | VERSIONABLE_SCHEMA)

CFontDescription::CFontDescription() : CUndoObj(nullptr) {}

// Italic has no inherit flag, so it stays the font's own. It is reduced to 0 or 1 because
// IsSameFont compares the byte directly.
CFontDescription::CFontDescription(CUndoManager* pUndo, int nPitchAndFamily,
                                   const std::string& face, int nSize, int nWeight, BOOL bItalic)
    : CUndoObj(pUndo), m_bInheritPitchAndFamily(nPitchAndFamily == 0),
      m_bInheritFace(face.empty()), m_bInheritSize(nSize == 0), m_bInheritWeight(nWeight == 0),
      m_nPitchAndFamily(nPitchAndFamily), m_strFace(face), m_nSize(nSize), m_nWeight(nWeight),
      m_bItalic(bItalic ? 1 : 0) {}

CFontDescription::CFontDescription(const CFontDescription& other)
    : CObject(), CUndoObj(nullptr) {
    *this = other;
}

// Copies the font fields but not the CUndoObj base, so the target keeps its own undo attachment.
CFontDescription& CFontDescription::operator=(const CFontDescription& other) {
    m_bInheritPitchAndFamily = other.m_bInheritPitchAndFamily;
    m_bInheritFace = other.m_bInheritFace;
    m_bInheritSize = other.m_bInheritSize;
    m_bInheritWeight = other.m_bInheritWeight;
    m_nPitchAndFamily = other.m_nPitchAndFamily;
    m_strFace = other.m_strFace;
    m_nSize = other.m_nSize;
    m_nWeight = other.m_nWeight;
    m_bItalic = other.m_bItalic;
    return *this;
}

BOOL CFontDescription::IsSameFont(const CFontDescription& o) const {
    // Weights 400 and 500 match, while 500 and 700 do not. A size inherited as 90 differs from an
    // explicit 90, because the flags must agree too.
    return (m_bInheritFace != 0) == (o.m_bInheritFace != 0) && EqualNoCase(m_strFace, o.m_strFace) &&
           (m_bInheritSize != 0) == (o.m_bInheritSize != 0) && m_nSize == o.m_nSize &&
           (m_bInheritWeight != 0) == (o.m_bInheritWeight != 0) &&
           (m_nWeight < 600) == (o.m_nWeight < 600) && m_bItalic == o.m_bItalic;
}

// The setters keep flag and value in step and record no undo themselves. An empty face makes the
// next InheritFrom fill it in again.
void CFontDescription::SetFaceName(const std::string& face) {
    m_strFace = face;
    m_bInheritFace = face.empty();
}

void CFontDescription::SetSize(int nSize) {
    m_nSize = nSize;
    m_bInheritSize = nSize == 0;
}

void CFontDescription::SetWeight(int nWeight) {
    m_nWeight = nWeight;
    m_bInheritWeight = nWeight == 0;
}

void CFontDescription::SetPitchAndFamily(int nPitchAndFamily) {
    m_nPitchAndFamily = nPitchAndFamily;
    m_bInheritPitchAndFamily = nPitchAndFamily == 0;
}

BOOL CFontDescription::InheritFrom(CUndoManager* pUndo, const CFontDescription& base) {
    // Compares exact values, unlike IsSameFont, so a weight going from 400 to 500 still counts as
    // a change. The state must be saved before the copies below overwrite it.
    const bool changes = (m_bInheritPitchAndFamily && m_nPitchAndFamily != base.m_nPitchAndFamily) ||
                         (m_bInheritFace && m_strFace != base.m_strFace) ||
                         (m_bInheritSize && m_nSize != base.m_nSize) ||
                         (m_bInheritWeight && m_nWeight != base.m_nWeight);
    if (pUndo != nullptr && changes) {
        SaveUndoState(pUndo);
    }
    BOOL copied = FALSE;
    // The flag stays set after the copy, so the field follows the base again on the next call. The
    // result is TRUE even if the copied value was already equal.
    if (m_bInheritPitchAndFamily) {
        m_nPitchAndFamily = base.m_nPitchAndFamily;
        copied = TRUE;
    }
    if (m_bInheritFace) {
        m_strFace = base.m_strFace;
        copied = TRUE;
    }
    if (m_bInheritSize) {
        m_nSize = base.m_nSize;
        copied = TRUE;
    }
    if (m_bInheritWeight) {
        m_nWeight = base.m_nWeight;
        copied = TRUE;
    }
    return copied;
}

void CFontDescription::FillLogFont(LOGFONT& lf, CDC* pDC, int nSize, int nZoom) const {
    if (nSize == 0) {
        nSize = m_nSize;
    }
    lf = LOGFONT{};
    // At 96 dots per inch, 90 tenths of a point give 90 * 96 / 720 = 12 pixels. The 64-bit product
    // cannot overflow before the division.
    const LONGLONG pixels = LONGLONG{nSize} * pDC->GetDeviceCaps(LOGPIXELSY) / 720;
    POINT p[2] = {{0, 0}, {0, static_cast<LONG>(pixels)}};
    // Converting two points and subtracting cancels the mapping's origin, leaving a pure length.
    pDC->DPtoLP(p, 2);
    // A negative lfHeight asks GDI for character height rather than cell height. Zoom 64 leaves
    // the size unchanged, and 128 doubles it.
    lf.lfHeight = -static_cast<LONG>(LONGLONG{p[1].y - p[0].y} * nZoom / 64);
    lf.lfWeight = m_nWeight;
    lf.lfItalic = m_bItalic;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfClipPrecision = 4;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = static_cast<BYTE>(m_nPitchAndFamily);
    // The structure was zeroed above, so the last character stays a terminator even when a long
    // face name is cut.
    std::strncpy(lf.lfFaceName, m_strFace.c_str(), LF_FACESIZE - 1);
}

void CFontDescription::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bInheritPitchAndFamily ? 1 : 0)
           << static_cast<BYTE>(m_bInheritFace ? 1 : 0) << static_cast<BYTE>(m_bInheritSize ? 1 : 0)
           << static_cast<BYTE>(m_bInheritWeight ? 1 : 0) << static_cast<WORD>(m_nPitchAndFamily);
        ar.WriteString(m_strFace);
        ar << static_cast<WORD>(m_nSize) << static_cast<WORD>(m_nWeight) << m_bItalic;
        return;
    }
    BYTE b[4] = {};
    WORD w = 0;
    ar >> b[0] >> b[1] >> b[2] >> b[3];
    m_bInheritPitchAndFamily = b[0] != 0;
    m_bInheritFace = b[1] != 0;
    m_bInheritSize = b[2] != 0;
    m_bInheritWeight = b[3] != 0;
    ar >> w;
    m_nPitchAndFamily = w;
    m_strFace = ar.ReadString();
    ar >> w;
    // Songs before schema 509 keep whole points (a record read outside a song is current).
    const int nSongSchema = ar.GetSongFileSchema();
    // A stored 9 from schema 508 becomes 90.
    m_nSize = nSongSchema != 0 && nSongSchema < 509 ? w * 10 : w;
    ar >> w;
    m_nWeight = w;
    ar >> m_bItalic;
}

CUndoObj* CFontDescription::CreateUndoCopy() {
    return new CFontDescription;
}

void CFontDescription::CopyUndoStateFrom(CUndoObj* pObject) {
    *this = *static_cast<const CFontDescription*>(pObject);
}

// ---------------------------------------------------------------------------
// Song fonts

IMPLEMENT_SERIAL(CSongFont, CObject, 513 | VERSIONABLE_SCHEMA)

CSongFont::CSongFont() : CUndoObj(nullptr) {}

CSongFont::CSongFont(CUndoManager* pUndo, const CFontDescription& description)
    : CUndoObj(pUndo), m_description(description) {}

void CSongFont::Serialize(CArchive& ar) {
    m_description.Serialize(ar);
    if (ar.IsLoading()) {
        // The index belongs to the running process's table, so a loaded font must look its entry
        // up afresh.
        m_nGlobalIndex.store(kNoGlobalIndex);
    }
}

CUndoObj* CSongFont::CreateUndoCopy() {
    return new CSongFont;
}

// The object passed must be a CSongFont, as the cast is unchecked. The index goes through load and
// store because std::atomic cannot be copied.
void CSongFont::CopyUndoStateFrom(CUndoObj* pObject) {
    const auto* p = static_cast<const CSongFont*>(pObject);
    m_description = p->m_description;
    m_nGlobalIndex.store(p->m_nGlobalIndex.load());
}

} // namespace QV
