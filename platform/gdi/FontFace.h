// Font faces and their metrics, from FreeType on unhinted outlines.
//
// Every metric is computed here with our own rounding, so it is the same on every machine
// and for every back end: ink boxes take the floor and ceiling of the exact outline
// extremes scaled to the pixel size; advances and the text metrics round the scaled
// font-unit values half up. The text metrics come from the OS/2 table (win ascent and
// descent, average width) as a Windows font would give them.
//
// Faces are found by family name: first among the private fonts loaded from memory (the
// program's music font), then through fontconfig, which substitutes similar fonts
// ("Times New Roman" gives a metric-compatible font when one is installed).
#pragma once

#include "platform/gdi/GdiTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gdi {

// One step of a glyph outline in font units, y up.
struct OutlineStep {
    enum Kind : unsigned char { Move, Line, Quad, Cubic, Close };
    Kind kind = Move;
    double x1 = 0, y1 = 0; // end point (Move, Line), or the first control point
    double x2 = 0, y2 = 0; // the end point of Quad, or the second control point of Cubic
    double x3 = 0, y3 = 0; // the end point of Cubic
};

struct GlyphData {
    bool empty = true;
    // The exact ink extremes in font units, as fractions num / den (den > 0), so that the
    // scaled floor and ceiling are exact.
    double xMinNum = 0, xMinDen = 1, xMaxNum = 0, xMaxDen = 1;
    double yMinNum = 0, yMinDen = 1, yMaxNum = 0, yMaxDen = 1;
    int advance = 0; // font units
    std::vector<OutlineStep> outline;
};

// Values of the sfnt tables, in font units.
struct FaceTables {
    int unitsPerEm = 1000;
    int winAscent = 0;
    int winDescent = 0;
    int typoAscender = 0;
    int typoDescender = 0;
    int typoLineGap = 0;
    int hheaAscender = 0;
    int hheaDescender = 0;
    int hheaLineGap = 0;
    int avgCharWidth = 0;
    int weightClass = 400;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int subscriptXSize = 0, subscriptYSize = 0, subscriptXOffset = 0, subscriptYOffset = 0;
    int superscriptXSize = 0, superscriptYSize = 0, superscriptXOffset = 0, superscriptYOffset = 0;
    int strikeoutSize = 0, strikeoutPosition = 0;
    int firstChar = 0, lastChar = 0;
    bool fixedPitch = false;
};

class CRealisedFont;

class CFontFace {
public:
    // Null when FreeType cannot read the data as a scalable font.
    static std::shared_ptr<CFontFace> FromData(std::vector<unsigned char> data, int index = 0);
    static std::shared_ptr<CFontFace> FromFile(const std::string& path, int index = 0);

    ~CFontFace();
    CFontFace(const CFontFace&) = delete;
    CFontFace& operator=(const CFontFace&) = delete;

    const std::string& FamilyName() const { return m_family; }
    const std::string& StyleName() const { return m_style; }
    // The family and a digest of the font file ("Sonorix@1a2b3c4d"): another file of the
    // same family, or changed outlines, give another identity.
    const std::string& Identity() const { return m_identity; }
    // The font file's bytes and the face's index in it.
    const std::vector<unsigned char>& FileData() const;
    int FaceIndex() const { return m_faceIndex; }
    bool IsBold() const { return m_bold; }
    bool IsItalic() const { return m_italic; }
    // True for a font with a Windows symbol character map: byte c is character 0xF000 + c.
    bool IsSymbol() const { return m_symbol; }
    const FaceTables& Tables() const { return m_tables; }

    // The glyph of a byte of Windows-1252 text (0, the missing glyph, when absent).
    unsigned GlyphForByte(BYTE ch) const;
    // The unscaled outline and ink extremes of a glyph; computed once.
    const GlyphData& Glyph(unsigned glyph) const;
    // The face at an integer pixel size (at least 1); made once per size.
    const CRealisedFont& AtSize(int ppem) const;
    // The face at a pixel size in units of 1/kPpemUnit pixel (at least one pixel).
    const CRealisedFont& AtFixedSize(int ppemFixed) const;

private:
    CFontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    std::string m_family;
    std::string m_style;
    std::string m_identity;
    int m_faceIndex = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_symbol = false;
    FaceTables m_tables;
    unsigned m_byteToGlyph[256] = {};
    mutable std::mutex m_mutex;
    mutable std::map<unsigned, std::unique_ptr<GlyphData>> m_glyphs;
    mutable std::map<int, std::unique_ptr<CRealisedFont>> m_sizes;
};

// Pixel sizes of realised faces are kept in units of 1/kPpemUnit pixel, so that a font
// can be scaled to fit a glyph to a whole number of pixels.
inline constexpr int kPpemUnit = 1024;

// A face at a pixel size: integer metrics in device pixels.
class CRealisedFont {
public:
    CRealisedFont(const CFontFace& face, int ppemFixed);

    const CFontFace& Face() const { return m_face; }
    // The pixel size, rounded, and exactly (in 1/kPpemUnit pixel).
    int Ppem() const { return (m_ppem + kPpemUnit / 2) / kPpemUnit; }
    int PpemFixed() const { return m_ppem; }
    // Ascent, descent, height, leadings and widths; the fields not in pixels as for Windows.
    const TEXTMETRIC& Metrics() const { return m_tm; }
    OUTLINETEXTMETRIC OutlineMetrics() const;
    GLYPHMETRICS GlyphMetrics(unsigned glyph) const;
    int Advance(unsigned glyph) const;
    // The sum of the advances of the bytes of a text (no kerning).
    int TextWidth(const char* text, int count) const;

    // v * ppem / unitsPerEm with the rounding of the metrics (half up, away from zero).
    int Scale(int fontUnits) const;

private:
    const CFontFace& m_face;
    int m_ppem; // 1/kPpemUnit pixel
    TEXTMETRIC m_tm;
};

// Private fonts: faces loaded from memory for this process only. They are found before
// the system's fonts. Answers a handle above 0, or 0 when the data is not a font.
int AddPrivateFont(std::vector<unsigned char> data);
// False when the handle is unknown. Faces in use stay alive until released.
bool RemovePrivateFont(int handle);

// The face for a family (case-insensitive) with the weight class snapped to regular or
// bold (600 and above) and the italic flag: a private font of that family when one is
// loaded, else fontconfig's best match. Null only when the system has no font at all.
std::shared_ptr<CFontFace> MatchFace(const std::string& family, int weight, bool italic);

// Each face whose family is exactly the name (case-insensitive), private fonts first,
// without substitution. The callback answers false to stop.
void EnumFaces(const std::string& family,
               const std::function<bool(const std::shared_ptr<CFontFace>&)>& callback);

// The Unicode character of a Windows-1252 byte.
unsigned Cp1252ToUnicode(BYTE ch);

} // namespace gdi
