// The drawing context: the one context through which every notation object draws,
// measures and hit-tests itself. It wraps a device context and adds the notation's
// logical units (64 per staff space, y down), scaling by the music-font size, the zoom and
// the device resolution, the drawing modes that switch mapping mode and font together,
// the colours of an object's flags word, and the metrics derived from the music font.
//
// The metrics of one (music-font size, zoom, resolution) are computed once per process and
// kept in a cache that owns the music font of that key; every context of the key copies
// them. The cache is guarded, so contexts may be made on the repagination worker too.
// A context is used by one thread at a time.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>
#include <string>
#include <vector>

class CDC;
class CFont;

namespace QV {

class CAccumulateSide;

class CFontDescription;
struct METER;

// The music-font size, in tenths of a point, of a song that names none: that of a new
// song's fonts (9 points), the size the music font is drawn for (a staff space of 0.55 em,
// about 1.75 mm, a staff 7 mm high).
constexpr int kDefaultMusicFontSize = 90;

// Character codes of the music font "Sonorix".
enum MusicGlyph : BYTE {
    kGlyphStaffSpace = '*',  // ink height: one staff space
    kGlyphPlus = '+',        // between the groups of an additive time signature
    kGlyphStaffLine = '-',   // ink height: the staff-line thickness
    kGlyphDot = '.',         // augmentation dot
    kGlyphRepeatDots = '/',  // the pair of repeat dots
    kGlyphDigit0 = '0',      // time-signature digits '0' to '9'
    kGlyphTupletDigit0 = 58, // tuplet digits: digit + 10
    kGlyphBreve = 'D',
    kGlyphWholeHead = 'E',
    kGlyphHalfHead = 'F',
    kGlyphFilledHead = 'G', // reference of the note-head size and the stem points
    kGlyphFlagUp = 'H',     // single flag, and the flag nearest the head
    kGlyphFlagUpInner = 'I',
    kGlyphFlagDown = 'J',
    kGlyphFlagDownInner = 'K',
    kGlyphSharp = 'L',
    kGlyphDoubleSharp = 'M',
    kGlyphNatural = 'N',
    kGlyphFlat = 'O',
    kGlyphDoubleFlat = 'P',
    kGlyphSharpParen = 'Q', // 'Q' to 'U': the accidentals in parentheses
    kGlyphRestX = 'X',      // 'X'/'x' and 'Y'/'y': see the rest drawing
    kGlyphRestY = 'Y',
    kGlyphQuarterRest = 'Z', // 'Z' + number of flags
    kGlyphDrumClef = '`',
    kGlyphTrebleClef = 'a',
    kGlyphBassClef = 'b',
    kGlyphCClef = 'c',
    kGlyphTreble8va = 'd',
    kGlyphTreble8vb = 'e',
    kGlyphInstrumentChange = 'g',
    kGlyphPedalDown = 'q',
    kGlyphPedalUp = 'r',
    kGlyphCutTime = 't',
    kGlyphCommonTime = 'u',
    kGlyphThinBar = '{',  // ink width: thin barline
    kGlyphStem = '|',     // ink width: stem thickness
    kGlyphThickBar = '}', // ink width: thick barline
    kGlyphTrill = 179,
    kGlyphTurn = 180,
    kGlyphMordent = 181,
    kGlyphInvertedMordent = 182,
    kGlyphHeadLetterA = 188, // 'A' + 123 to 'G' + 123: letters inside letter heads
    kGlyphBracketBar = 203,  // ink width: the bar of a square bracket
    kGlyphBracketTop = 204,
    kGlyphBracketBottom = 205,
    kGlyphSmallClefOffset = 109, // 'a' + 109 to 'e' + 109: small clefs
    kGlyphLetterHeadOpen = 229,
    kGlyphLetterHeadFilled = 230,
};

// The block of metrics derived from the music font, copied as one unit from and into
// the metrics cache. Device values are pixels; logical values are converted from them.
struct CDurevaMetrics {
    int outlineMetrics = 1;
    CFont* musicFont = nullptr;      // owned by the cache entry of the key
    CFont* graceMusicFont = nullptr; // owned by the context that made it
    int viewportExtX = 1;
    int viewportExtY = 1;
    int windowExtX = 64;
    int windowExtY = 64;
    int selectedFontKind = 0; // 1 music font, 2 text font
    // Ink boxes of the 256 codes relative to the top-left of the character cell, logical.
    RECT glyphBoxes[256] = {};
    RECT graceGlyphBoxes[256] = {};

    int staffSpaceDev = 0;
    int staffSpaceLog = 0;
    int halfStaffSpaceLog = 0;
    int beamThicknessDev = 0; // half a staff space, at least 1
    int beamThicknessLog = 0; // half a logical staff space, at least 1
    int hStaffSpaceDev = 0;   // horizontal staff space
    int hStaffSpaceDevMin1 = 0;
    int lineThicknessDev = 0;
    int lineThicknessLog = 0;
    int staffHeightDev = 0;
    int staffHeightLog = 0;
    int headWidthDev = 0;
    int headWidthLog = 0;
    int headHeightDev = 0;
    int headLeftHalfDev = 0;
    int headRightHalfDev = 0;
    int headLeftHalfLog = 0;
    int headRightHalfLog = 0;
    int headThreeQuartersLog = 0;
    int headThirdLog = 0;
    int headSevenTenthsLog = 0;
    int headTwoThirdsDev = 0;
    int headTwoThirdsLog = 0;
    int headQuarterDev = 0;
    int headEighthDev = 0;
    int stemThicknessDev = 0;
    int stemThicknessLog = 0;
    int thinBarDev = 0;
    int thinBarLog = 0;
    int thickBarDev = 0;
    int thickBarLog = 0;
    int barGapDev = 0;
    int barGapLog = 0;
    int repeatDotWidthDev = 0;
    int repeatDotWidth3_2Dev = 0;
    int articulationGapLog = 0;
    int accidentalOffsetLog = 0;
    int ascentDev = 0; // the current ascent (the grace ascent inside some grace brackets)
    int ascentLog = 0;
    int savedAscentDev = 0; // the normal ascent
    int savedAscentLog = 0;
    int graceAscentDev = 0;
    int graceAscentLog = 0;
    // Stem points of the filled head, x from the cell's left, y up from the baseline.
    POINT rightStemDev;
    POINT leftStemDev;
    POINT graceRightStemDev;
    POINT graceLeftStemDev;
    POINT rightStemDiffDev; // grace minus normal
    POINT leftStemDiffDev;
    POINT rightStemDiffLog;
    POINT leftStemDiffLog;
    // An up stem's left edge from the filled head's origin: its right edge is the head's
    // right ink edge, rounded from the outlines' exact values.
    int upStemOffsetDev = 0;
    int graceHeadWidthDev = 0; // for column shifts at grace size
    int graceXCorrectionLog = 0;
    int bracketBarWidthLog = 0;

    // Constants of the curve templates (trill and arpeggio waves, the brace).
    int trillPeriod = 0;
    int trillStartLength = 0;
    int trillMiddleLength = 0;
    int trillNominalLength = 0;
    int trillWaveHeight = 0;
    int arpeggioPeriod = 0;
    int arpeggioStartLength = 0;
    int arpeggioMiddleLength = 0;
    int arpeggioWaveWidth = 0;
    int arpeggioWaveWidthLog = 0;
    POINT brace[16];
    int braceReferenceHeight = 0;

    friend bool operator==(const CDurevaMetrics&, const CDurevaMetrics&) = default;
};

class CDurevaDC {
public:
    // Sentinel of the saved DC state when none was saved.
    static constexpr int kNoSavedState = static_cast<int>(0x80000000u);
    // The music font's resource.
    static constexpr int kMusicFontResource = 125;
    static constexpr const char* kMusicFontFace = "Sonorix";
    static constexpr int kErrorMusicFont = 17298;

    // Throws the engine exception (error 17298) when the music font cannot be had; an
    // owned device context is then deleted and a saved state restored.
    CDurevaDC(CDC* dc, int musicFontSize, int zoom, int originX, int originY, BOOL ownsDC,
              BOOL saveState);
    virtual ~CDurevaDC();
    CDurevaDC(const CDurevaDC&) = delete;
    CDurevaDC& operator=(const CDurevaDC&) = delete;

    CDC* GetDC() const { return m_pDC; }
    void AttachHdc(HDC hdc, BOOL owns);
    HDC DetachHdc();

    int GetMusicFontSize() const { return m_nMusicFontSize; }
    int GetMusicFontHeight() const { return m_nMusicFontHeight; }
    int GetZoom() const { return m_nZoom; }
    int GetResolutionX() const { return m_nResolutionX; }
    int GetResolutionY() const { return m_nResolutionY; }
    int GetOriginX() const { return m_nOriginX; }
    int GetOriginY() const { return m_nOriginY; }
    int GetSavedState() const { return m_nSavedState; }
    BOOL IsGraceSize() const { return m_bGraceSize; }
    int GetTextFontIndex() const { return m_nTextFontIndex; }
    CFont* GetCurrentTextFont() const { return m_pCurrentTextFont.get(); }
    int GetMappingMode() const { return m_nMappingMode; }
    int GetDrawingMode() const { return m_nDrawingMode; }
    int GetDisplayState() const { return m_nDisplayState; }
    void SetDisplayState(int state) { m_nDisplayState = state; }
    int GetSecondViewFlag() const { return m_nSecondViewFlag; }
    void SetSecondViewFlag(int value) { m_nSecondViewFlag = value; }
    const CDurevaMetrics& Metrics() const { return m_metrics; }

    // Modes and fonts.
    int SetMode(int mode);
    int SelectTextFont(int fontIndex);
    void BeginGraceSize(BOOL useGraceAscent);
    void EndGraceSize();

    // Scaling (logical <-> device, truncating toward zero).
    void ScaleRect(RECT& rect) const;
    void UnscaleRect(RECT& rect) const;
    int ScaleX(int v) const;
    int ScaleY(int v) const;
    int UnscaleX(int v) const;
    int UnscaleY(int v) const;
    int PhysicalToLogical(int unit, int value, BOOL horizontal) const;

    // Staff positions.
    int GetStaffLineY(int position, BOOL addAscent) const;
    int StaffPosToDeviceY(int position, BOOL cellTop) const;
    // How far a head, accidental or dot of grace size at the position is raised above the
    // position's baseline (device pixels): the small glyphs are centred half a small staff
    // space above their baseline, and raised so that their centre is the position's.
    int GetGraceRaise(int position) const;
    // The baseline of dots at a position and offset (logical), at the size in force.
    int DotsBaselineDev(int position, int yOffset) const;
    int GetStemStartY(int position, BOOL grace) const;
    int GetStemStartYUp(int position) const;

    // Colours.
    COLORREF GetColorForFlags(const DWORD* flags) const;
    COLORREF GetColorForFlagBits(DWORD mask) const;
    static void SetFlagColor(DWORD bit, COLORREF color);

    // Music font.
    CFont* CreateMusicFont();
    static void InstallMusicFont();
    // Takes the installed music font away again (engine stop).
    static void RemoveMusicFont();
    static BOOL IsMusicFontInstalled();
    void ComputeGlyphBoxes(RECT* table, BOOL grace);
    void CreateGraceMetrics();
    // The glyph baseline offsets are a constant table: engine start's call finds it ready.
    static void InitGlyphBaselineOffsets();
    static int GetGlyphBaselineOffset(BYTE glyph);
    // The settings of the section "NotationFont" (read by the application before the first
    // context is made).
    static void SetMusicFontSettings(BOOL useEnumFontFamiliesEx, BOOL charSetByOperatingSystem,
                                     int charSet);
    // Frees the metrics cache and its music fonts (engine shutdown).
    static void ReleaseMetricsCache();

    // The text-font table's lookup of a global font index for a context (installed by the
    // song-font code).
    // The context shares the font it is given: the table may let go of it (a song's
    // default font changed) while the context still draws with it.
    using TextFontLookup = std::shared_ptr<CFont> (*)(int fontIndex, CDurevaDC* dc);
    static void SetTextFontLookup(TextFontLookup lookup);
    static TextFontLookup GetTextFontLookup();

    // Single glyphs.
    void DrawGlyphAt(int xDevice, int position, BYTE glyph, const DWORD* flags);
    void DrawGlyphAtOffset(int xDevice, int yOffsetDevice, int position, BYTE glyph,
                           const DWORD* flags);
    void DrawGlyphDevX(int xDevice, int yLogical, BYTE glyph, const DWORD* flags);
    void DrawText(int xLogical, int yLogical, BYTE glyph, const DWORD* flags);
    void DrawGlyph(int accidentalCode, BOOL grace, int position, BOOL rightSide, int xLogical,
                   const DWORD* flags);
    void GetGlyphBox(int x, int y, BYTE glyph, RECT& out) const;
    void GetGlyphRectAt(int xLogical, int position, BYTE glyph, BOOL grace, RECT& out);
    void GetGlyphRectAtOffset(int xLogical, int yOffset, int position, BYTE glyph, BOOL grace,
                              RECT& out);
    void GetGlyphRect(BYTE glyph, BOOL grace, int position, int ignored, int xLogical, RECT& out);

    // Strings of glyphs.
    void DrawMusicStringAt(int xDevice, int position, const char* text, const DWORD* flags);
    void DrawMusicString(int xDevice, int yLogical, const char* text, const DWORD* flags);
    void DrawStringDev(int xDevice, int yDevice, const char* text, const DWORD* flags);
    void MeasureMusicString(RECT& out, const char* text);
    void GetMusicStringSize(SIZE& out, const char* text);

    // Note-head geometry.
    int GetNoteHeadX(BOOL rightSide, BOOL grace, int xDevice);
    // The left edge of the stem (and its flags) of a head at xDevice: an up stem of a
    // normal head on the head's right ink edge, else as GetNoteHeadX.
    int GetStemX(BOOL up, BOOL grace, int xDevice);
    int GetNoteHeadXForColumn(BOOL rightSide, BOOL grace, BOOL otherColumn, int xDevice);
    int GetNoteHeadXLogical(BOOL rightSide, BOOL grace, int xLogical);
    int GetNoteHeadXForColumnLogical(BOOL rightSide, BOOL grace, BOOL otherColumn, int xLogical);

    // ---- Curves, paths and hit tests (Curves.cpp)
    // The slur shape table: a thickness, then six ratios (numerator, denominator).
    static const int kDefaultSlurShape[13];
    // The hit tolerance in device pixels, each direction.
    static void SetHitTolerance(int dx, int dy);
    static SIZE GetHitTolerance();

    void DrawSlur(int x1, int x2, int position, int height, int yOffset, const DWORD* flags,
                  const int* shape);
    void GetSlurRect(int x1, int x2, int position, int height, int yOffset, int ignored,
                     RECT& out) const;
    void DrawFreeSlur(int x0, int y0, int x1, int y1, int x2, int y2, int x3, int y3,
                      const DWORD* flags);
    BOOL HitTestSlurCurve(int px, int py, int x0, int y0, int x3, int y3, int x1, int y1, int x2,
                          int y2);
    // A newly allocated array that the caller frees with delete[].
    void GetSlurRegionRects(int x0, int y0, int x3, int y3, int x1, int y1, int x2, int y2,
                            RECT*& out, int& count);
    void GetLineHitRects(int x1, int y1, int x2, int y2, int minSize, RECT*& out, int& count) const;

    void DrawTrill(int x, int y, int accidentalCode, int length, BOOL wavy, BOOL noSign,
                   const DWORD* flags);
    int GetTrillMinLength(int accidentalCode, BOOL wavy);
    // Adds the trill's sign, its wave and its small accidental, where DrawTrill puts them,
    // to a side accumulator.
    void AccumulateTrillSides(CAccumulateSide* pAccumulator, int x, int y, int accidentalCode,
                              int length, BOOL wavy);
    void GetWavyLineRect(int x, int y, int length, BOOL wavy, RECT& out) const;
    void DrawWavyLine(int x1, int y1, int x2, int y2, int ignored, const DWORD* flags);
    void DrawArpeggioLine(int x, int y, int length, BOOL arrow, const DWORD* flags);
    void DrawBrace(int y1, int y2, const DWORD* flags);
    void GetBraceRect(int y1, int y2, RECT& out) const;

    // The points of the paths the routines above fill, in the units they are drawn in
    // (logical, or template units for the waves); for tests and outlines.
    static std::vector<POINT> SlurPoints(int x1, int x2, int y0, int height, const int* shape);
    static std::vector<POINT> FreeSlurPoints(int x0, int y0, int x1, int y1, int x2, int y2, int x3,
                                             int y3);
    std::vector<POINT> BracePoints(int y1, int y2, bool upperHalf) const;

    // ---- Text with inline music glyphs (TextDrawing.cpp)
    // In a text, a backslash and three decimal digits of value at most 255 stand for one
    // music glyph (backslash 076 a sharp); any other backslash is text. Lines break at CR, LF,
    // CRLF and LFCR.
    void DrawTextLine(const std::string& text, int xDevice, int yDevice, int fontIndex,
                      int glyphSize, int glyphScale, DWORD flags);
    void MeasureTextLine(const std::string& text, int xDevice, int yDevice, int fontIndex,
                         int glyphSize, int glyphScale, RECT& out);
    void DrawMultiLineText(int x, int y, const std::string& text, int fontIndex, int glyphSize,
                           DWORD flags);
    void GetMultiLineTextRect(RECT& out, int x, int y, const std::string& text, int fontIndex,
                              int glyphSize);
    void DrawTextAlongLine(int x1, int y1, int x2, int y2, const std::string& text,
                           const CFontDescription& font, const DWORD* flags, BOOL transparent);
    // The glyph code of an escape at text[pos] (a backslash), or -1 when it is none.
    static int ParseGlyphEscape(const std::string& text, std::size_t pos);
    // The lines of a text.
    static std::vector<std::string> SplitTextLines(const std::string& text);

    // ---- Notation symbols (Symbols.cpp). x arguments are logical unless named xDevice;
    // routines without an x draw at x 0 of the current origin.
    static BYTE GetArticulationGlyph(int kind, BOOL above);
    // The staff positions of a key signature's accidentals for a clef (kind 1 sharps).
    static const int* GetKeySignaturePositions(int clefCode, int kind);

    void DrawNoteHead(BYTE glyph, BOOL grace, int position, int xDevice, BOOL rightSide,
                      BOOL otherColumn, char letter, const DWORD* flags);
    void GetNoteHeadRect(BYTE glyph, BOOL grace, int position, int xLogical, BOOL rightSide,
                         BOOL otherColumn, RECT& out);
    void DrawStem(int stem, BOOL grace, BOOL slash, int flagCount, int xDevice, int position,
                  int yEndLogical, const DWORD* flags);
    void GetStemRect(int stem, BOOL grace, int xLogical, int position, int yEndLogical, RECT& out);
    void DrawFlags(int count, int stem, BOOL grace, int xDevice, int yStartLogical,
                   const DWORD* flags);
    void GetFlagsRect(int count, int stem, BOOL grace, int xLogical, int yStartLogical, RECT& out);
    void DrawLedgerLine(int position, BOOL grace, int xDevice, BOOL rightSide, BOOL shifted,
                        const DWORD* flags);
    void GetLedgerLineRect(int position, BOOL grace, int xLogical, BOOL rightSide, BOOL shifted,
                           RECT& out);
    void DrawDots(int count, int position, BOOL, BOOL, int xLogical, int yOffset,
                  const DWORD* flags);
    void GetDotsRect(int count, int position, BOOL, BOOL, int xLogical, int yOffset, RECT& out);

    void DrawRest(int restCode, int position, int dots, const DWORD* flags);
    void GetRestRect(int restCode, int position, int dots, RECT& out);
    int GetRestExtremeY(int position, int stem, int restCode, int extra);

    void DrawBeamSegment(int stem, BOOL grace, int level, BOOL halfSpacing, BOOL inset, int x1,
                         int y1, int x2, int y2, int xs, int xe, const DWORD* flags);
    void DrawTremolo(int count, int stem, BOOL grace, int xLogical, int yLogical,
                     const DWORD* flags);
    void GetTremoloRect(int count, int stem, BOOL grace, int xLogical, int yLogical, RECT& out);

    void DrawStaffLines(int x1, int x2, int lineCount, int dx1Device, int dx2Device,
                        const DWORD* flags);
    void DrawBarline(int x, int top, int bottom, int kind, BOOL dotsRight, BOOL dotsLeft,
                     int dotCount, const int* dotY, BOOL rightToLeft, const DWORD* flags);
    void GetBarlineRect(int x, int top, int bottom, int kind, BOOL dotsRight, BOOL dotsLeft,
                        RECT& out) const;
    void DrawBarStroke(int& xDevice, int y1, int y2, BOOL reverse, BOOL thick);
    void DrawRepeatDots(int& xDevice, BOOL rightSide, int count, const int* y, BOOL reverse,
                        const DWORD* flags);

    void DrawClef(int clefCode, int staffLines, BOOL small, const DWORD* flags);
    void GetClefRect(int clefCode, int staffLines, BOOL small, RECT& out);
    void DrawKeySignature(int count, int kind, int previousCount, int previousKind, int clefCode,
                          const DWORD* flags);
    void GetKeySignatureRect(int count, int kind, int previousCount, int previousKind,
                             int clefCode, RECT& out);
    void DrawMeter(const METER& meter, int staffLines, const DWORD* flags);
    void GetMeterRect(const METER& meter, int staffLines, RECT& out);

    void DrawArticulation(int kind1, int kind2, BOOL above, int x, int y, const DWORD* flags);
    static int SnapToSpaceCentre(int y, BOOL above);
    void GetArticulationRect(int kind1, int kind2, BOOL above, int x, int y, RECT& out) const;
    void DrawOrnament(int x, int y, int kind, int accidentalAbove, int accidentalBelow,
                      const DWORD* flags);
    void GetOrnamentRect(int x, int y, int kind, int accidentalAbove, int accidentalBelow,
                         RECT& out) const;
    static const char* GetDynamicMarkString(int kind);
    void DrawDynamicMark(int kind, int fontIndex, BOOL above, BOOL shifted, const POINT& anchor,
                         const DWORD* flags);
    void GetDynamicMarkRect(int kind, int fontIndex, BOOL above, BOOL shifted,
                            const POINT& anchor, RECT& out);
    void DrawInstrumentChangeSymbol(const POINT& at, const DWORD* flags);
    void GetInstrumentChangeSymbolRect(const POINT& at, RECT& out) const;
    void DrawFingering(int fontIndex, const BYTE* fingers, const BYTE* substitutes, BOOL above,
                       int y, const DWORD* flags);
    void GetFingeringRect(int fontIndex, const BYTE* fingers, const BYTE* substitutes,
                          BOOL above, int y, RECT& out);
    void DrawTupletBracket(int x1, int y1, int x2, int y2, int number, BOOL hooksDown,
                           int hookLength, int shown, int style, const DWORD* flags);
    void GetTupletBracketRect(int x1, int y1, int x2, int y2, int number, BOOL hooksDown,
                              int hookLength, int shown, int style, RECT& out);
    void GetTupletNumberSize(SIZE& out, int number, std::string& digits);

    void DrawBracketLine(int y1, int y2, const DWORD* flags);
    void GetBracketLineRect(int y1, int y2, RECT& out) const;
    void DrawEndingBracket(int fontIndex, int y, int x1, int x2, int endings, BOOL open,
                           const DWORD* flags);
    // Appends to an empty list.
    void GetEndingBracketRects(int fontIndex, int y, int x1, int x2, int endings, BOOL open,
                               std::vector<RECT>& list);

    void DrawDurationSymbol(int durationCode, int dots, int tupletNumber, BOOL slash,
                            int slashFlagCount, const DWORD* flags);
    void GetDurationSymbolRect(int durationCode, int dots, int tupletNumber, RECT& out);
    static void DrawClefPreview(CDC* dc, int clefCode, int musicFontSize, const RECT& area);
    static void DrawKeySignaturePreview(CDC* dc, int count, int kind, int clefCode,
                                        int musicFontSize, const RECT& area);

private:
    void ComputeMetrics();
    void DeriveMetrics();
    void ComputeUpStemOffset();
    void EnsureGraceMetrics();
    void SelectFont(CFont* font);
    void SetMappingMode(int mode);
    void TextOutWithFlags(int x, int y, const char* text, int count, const DWORD* flags);
    const RECT* CurrentBoxes() const;
    // Fills a path of cubic segments (3k+1 points) in the current mapping, with the brush
    // and pen of the flags word.
    void FillBezierPath(const POINT* points, int count, const DWORD* flags);
    // Fills a wave in template units: the window extent is divided by the unit for it.
    // One line of text and glyphs, drawn (measure null) or measured.
    void DrawTextWithGlyphs(const std::string& text, int xDevice, int yDevice, int fontIndex,
                            int glyphSize, int glyphScale, const DWORD* flags, RECT* measure);
    // Runs of one-pixel lines in device units: count lines from (x1, y1) to (x2, y2), each
    // moved by (dx, dy) from the one before, in the pen of the flags word.
    void LineRun(int x1, int y1, int x2, int y2, int count, int dx, int dy, const DWORD* flags);
    // One straight stroke of the width (in the units in force) in the flags' colour, drawn
    // as a path: a vector device gets a line with a pen, not a staircase of pixels.
    void StrokeSegment(int x1, int y1, int x2, int y2, int width, const DWORD* flags);
    // Lines of points (each from its first point on) as one path stroked like a segment.
    void StrokeLines(const std::vector<std::vector<POINT>>& lines, int width,
                     const DWORD* flags);
    void FillTemplatePath(const std::vector<POINT>& points, double unit, const DWORD* flags);

    int m_nValid = 0;
    CDC* m_pDC = nullptr;
    BOOL m_bOwnsDC = FALSE;
    int m_nSavedState = kNoSavedState;
    int m_nMusicFontSize = 0;
    int m_nMusicFontHeight = 0;
    int m_nZoom = 64;
    int m_nResolutionX = 96;
    int m_nResolutionY = 96;
    std::shared_ptr<CFont> m_pCurrentTextFont;
    BOOL m_bGraceSize = FALSE;
    int m_nTextFontIndex = -1;
    int m_nOriginX = 0;
    int m_nOriginY = 0;
    int m_nMappingMode = 0;
    int m_nDrawingMode = 0;
    int m_nDisplayState = 0;
    int m_nSecondViewFlag = 0;
    CDurevaMetrics m_metrics;
    // The values a grace bracket changes, kept for its end.
    int m_nSavedStemDev = 0;
    int m_nSavedStemLog = 0;
    int m_nSavedBeamDev = 0;
    int m_nSavedBeamLog = 0;
};

} // namespace QV
