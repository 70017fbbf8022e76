// Free texts and music symbols of a track measure, at a time inside it. A symbol is a
// text of the form "\NNN", the glyph code of the music font.
#pragma once

#include "engine/engrave/engrave.h"

#include <string>

namespace QV {

class CEngraveFreeText;

// The undoable fields of CEngraveFreeText.
struct CEngraveFreeTextUndoState {
    CEngraveFreeText* m_pNextText = nullptr; // the measure's list, newest first
    CEngraveFreeText* m_pPrevText = nullptr;
    TIMEVALUE m_time;
    std::string m_text{};
    int m_bSymbol = 0;
    int m_nFontIndex = 0;
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;
    int m_nOption = -1;
    int m_nWork[2] = {0, 0}; // undone, not stored
};
using CEngraveFreeTextUndoSnapshot =
    CUndoStateSnapshot<CEngraveFreeTextUndoState, CEngraveUndoSnapshot>;

class CEngraveFreeText : public CEngrave, public CEngraveFreeTextUndoState {
    DECLARE_SERIAL(CEngraveFreeText)
public:
    CEngraveFreeText() = default;
    // Put first in the measure's list.
    CEngraveFreeText(CUndoManager* pUndo, CTrackMeasure* pMeasure, const TIMEVALUE& time);
    // A copy at the time in another measure: text, symbol flag, offsets and option kept,
    // the font index translated into that measure's song.
    CEngraveFreeText(CUndoManager* pUndo, const CEngraveFreeText& source, CTrackMeasure* pMeasure,
                     const TIMEVALUE& time);

    // The engraving record, the time, the text, the font index (signed word), the x and y
    // offsets (32 bits each), the option (signed word) and, from schema 466, the symbol
    // flag (byte; 0 before).
    void Serialize(CArchive& ar) override;
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }

    bool IsSymbol() const { return m_bSymbol != 0; }
    void SetTime(CUndoManager* pUndo, const TIMEVALUE& time);
    // Records the state, stores the text and marks the measure.
    void SetText(CUndoManager* pUndo, const std::string& text);
    // The text "\NNN" of the glyph code, and the symbol flag.
    void SetSymbol(CUndoManager* pUndo, int nCode);
    void MarkAsSymbol(CUndoManager* pUndo);
    void SetFontIndex(CUndoManager* pUndo, int nIndex);
    void SetOffset(CUndoManager* pUndo, int x, int y);
    void SetOption(CUndoManager* pUndo, int nValue);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

} // namespace QV
