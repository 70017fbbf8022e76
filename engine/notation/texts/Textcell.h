// Texts of the notation: the text interface that every object showing a text offers
// (CMIText), and the text cell, the cell that shows a text at one slice of a staff measure:
// the base of lyrics, tempo marks, spellings, sound changes and chord names.
//
// A text's lines end at CR, LF, CR LF or LF CR. The text of a cell is measured into a
// rectangle relative to the cell's slice and row, kept until the cell is rebuilt (a change
// of text or font marks the measure for engraving, which makes new cells).
#pragma once

#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/NOTNPTR.h"

#include <climits>
#include <string>
#include <vector>

class CUndoManager;

namespace QV {

class CEngraveTextCell;
class CFontDescription;
class CLyric;
class CPage;
class CVerticalSlice;

// The text interface of an object that shows a text. It keeps no data of its own.
class CMIText {
public:
    virtual ~CMIText() = default;

    virtual CNotation* GetNotationObject() const = 0;
    virtual BOOL GetOptionA() const { return TRUE; }
    // The text to show; the flag is the caller's and ignored here.
    virtual void GetText(std::string& out, int nFlag) const;
    virtual const char* GetTextPointer() const = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual void SetFontIndex(int nIndex) = 0;
    // The index into the song's font table of the font in use.
    virtual int GetFontIndex() const = 0;
    // The song font slot used while no font index is stored.
    virtual int GetDefaultFontSlot() const = 0;
    virtual const CFontDescription* GetFontDescription() const = 0;
    virtual void SetFontDescription(const CFontDescription* pDescription) = 0;
    // 0 centred on the origin, 1 ending at it, 2 starting left of it by the margin.
    virtual int GetAlignment() const { return 0; }
    // Extra width in drawing units.
    virtual int GetMargin() const { return 0; }
    virtual void GetTextOrigin(POINT* pOut, CDurevaDC* pDC) const;
    virtual BOOL GetOptionB() const { return TRUE; }

    // Draws the text line by line at the context's current origin: karaoke break marks
    // ('/' and '\' at either end of a line) only when the view asks for them, a lyric's
    // run of two or more '-' at a line's end as a hyphen line. The height of one line goes
    // to pnLineHeight; nHighlightLine (0-based, or -1) is drawn highlighted.
    void DrawText(CDurevaDC* pDC, int* pnLineHeight, int nHighlightLine);

    // The global font of the text's font index for the object's staff arrangement, or -1
    // when the object has no arrangement.
    int GetGdiFont() const;
};

// The global font of a song font index for the object's staff arrangement, or of a song
// font slot; a font the song's table lacks is the default text font. -1 without an
// arrangement.
int GetSongTextFont(const CNotation* pObject, int nIndex);
int GetSongSlotFont(const CNotation* pObject, int nSlot);

// The font index of a text object: the one stored (not 0), else the song's index of the
// object's default font slot; 0 without a song, font table or arrangement.
int ResolveTextFontIndex(const CNotation* pObject, int nStoredIndex, int nDefaultSlot);
// The description of a font index in the object's song, or null.
const CFontDescription* GetTextFontDescription(const CNotation* pObject, int nIndex);
// The index of the description in the object's song's font table, added there when missing
// (recorded in the undo manager); -1 without a song, font table or description.
int FindOrAddTextFont(const CNotation* pObject, const CFontDescription* pDescription,
                      CUndoManager* pUndo);

// The width of a hyphen line per counted hyphen: two thirds of a note head.
int HyphenLineStep(CDurevaDC* pDC);

// The number of '-' that end the line (all of them, a single one too).
int CountTrailingHyphens(const std::string& line);

// The vertical slices of a page in time order (the walks of the lyric and chord-name tools).
std::vector<CVerticalSlice*> SlicesOfPage(const CPage* pPage);

class CTextCell : public CCell, public CMIText {
    DECLARE_DYNAMIC(CTextCell)
public:
    // The cell at the location; the concrete classes link their record and join their
    // slice and row.
    CTextCell(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time);
    // The record no longer shows this cell.
    ~CTextCell() override;

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Text"; }
    void Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    BOOL IsTextObject() const override { return TRUE; }
    CMIText* GetMIText() override { return this; }
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    // The drawing's rectangle (the cell's origin need not lie in it).
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    int GetRow() const override;

    // The text's rectangle relative to the cell's slice and row line, measured once.
    virtual void GetTextRect(CDurevaDC* pDC, RECT* pOut) const;

    // ---- Text interface on the record
    CNotation* GetNotationObject() const override { return const_cast<CTextCell*>(this); }
    const char* GetTextPointer() const override;
    void SetText(const std::string& text) override;
    void SetFontIndex(int nIndex) override;
    int GetFontIndex() const override;
    int GetDefaultFontSlot() const override { return 0; }
    const CFontDescription* GetFontDescription() const override;
    void SetFontDescription(const CFontDescription* pDescription) override;
    int GetMargin() const override { return 32; }

    CEngraveTextCell* GetEngraveTextCell() const { return m_pEngrave; }

    // The cell of the class in the row at the track's measure and time, or null.
    static CTextCell* FindTextCell(CScore* pScore, CTrack* pTrack, int nMeasure,
                                   const TIMEVALUE& time, int nRow, const CRuntimeClass* pClass);

protected:
    // Links the record (which must take the cell), then joins the slice's chain and the
    // measure's row.
    void LinkRecord(CEngraveTextCell* pRecord);

    CEngraveTextCell* m_pEngrave = nullptr;
    mutable RECT m_textRect{INT_MIN, 0, 0, 0};
};

// The locator of a cell at a time of a track's measure: track, measure number, time and
// row (1: any of rows 1 to 16; 0: any row at all), for a target class. Two locators are
// equal when class, track, measure and time are.
class CCellAtTimePtr : public CNotationPtr {
public:
    CCellAtTimePtr(const CNotation* pCell, const CRuntimeClass* pClass, int nRow);
    CCellAtTimePtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time,
                   const CRuntimeClass* pClass, int nRow);
    CNotationPtr* Clone() const override { return new CCellAtTimePtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override { return m_pClass; }

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    TIMEVALUE m_time;
    int m_nRow = 1;

protected:
    CNotation* Find() const override;
    const CRuntimeClass* m_pClass;
};

} // namespace QV
