// Instrument sound changes: the text cell that marks a change of instrument sound in a
// track (bank and program, key switch or channel), as the instrument-change glyph or a
// short label ("ks Db5", "ch 10"), with the change's own text below it. Its values live
// in the engraving's event.
#pragma once

#include "engine/notation/texts/Textcell.h"

namespace QV {

class CEngraveInstrumentSoundChange;
class CLocation;

class CInstrumentSoundChange : public CTextCell {
    DECLARE_DYNAMIC(CInstrumentSoundChange)
public:
    static constexpr int kRow = 6;
    // Modes of the change.
    enum { kBankProgram = 0, kKeySwitch = 1, kChannel = 2 };

    // Without a record, the track's sound-change record of the slice is found or made.
    CInstrumentSoundChange(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                           const TIMEVALUE& time, CEngraveInstrumentSoundChange* pRecord);

    const char* GetTypeName() const override { return "Instrument Sound Change"; }
    int GetRow() const override { return kRow; }
    void SetEngrave(CEngrave* pEngrave) override;
    void Draw(CDurevaDC* pDC) override;
    void GetTextRect(CDurevaDC* pDC, RECT* pOut) const override;

    // Text interface: the option answers the application, the font slot is 17.
    BOOL GetOptionA() const override;
    int GetDefaultFontSlot() const override { return 17; }
    int GetAlignment() const override { return 1; }
    BOOL GetOptionB() const override { return FALSE; }
    void SetFontIndex(int nIndex) override;

    CEngraveInstrumentSoundChange* GetRecord() const;
    // The values of the record's event (0 without a record); setters record for undo.
    int GetMode() const;
    void SetMode(int nMode);
    void GetBankProgram(int& nBank, int& nProgram) const;
    void SetBankProgram(int nBank, int nProgram);
    int GetKeySwitch() const;
    void SetKeySwitch(int nPitch);
    int GetChannel() const;
    void SetChannel(int nChannel);
    void GetChangeText(std::string& text) const;
    void SetChangeText(const std::string& text);

    // "ks <pitch>" for a key switch, else "ch <channel + 1>".
    void FormatLabel(std::string& out) const;
    // A copy on the next (previous) slice, across measures, when that slice has none of
    // the track; true when one was made.
    bool CopyToNeighbourSlice(bool bForward);

private:
    // The label or glyph and the text, as drawn (bDraw) or measured; the rectangle is
    // relative to the cell.
    RECT Layout(CDurevaDC* pDC, bool bDraw);
};

CInstrumentSoundChange* CreateInstrumentSoundChange(CScore* pScore, CTrack* pTrack,
                                                    const CLocation& location);
CInstrumentSoundChange* FindInstrumentSoundChange(CScore* pScore, CTrack* pTrack, int nMeasure,
                                                  const TIMEVALUE& time);

} // namespace QV
