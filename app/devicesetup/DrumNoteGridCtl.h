// The drum-note grid: one row per drum note of one program of a bank, with the drum's
// name, its note-head symbol and its playback and recording pitches. Every edit goes
// straight into the program's drum-note list (there is no undo).
#pragma once

#include "platform/ui/GridWnd.h"

#include <string>

namespace QV {
class CDrumNote;
class CListDrumNote;
class CMidiBank;
class CMidiProgram;
} // namespace QV

namespace devicesetup {
// "36 (C3)": the pitch and its name.
QString DrumPitchText(int nPitch);
// The leading decimal digits of a pitch cell, taken as a byte; above 127 gives 127.
int ParseDrumPitch(const QString& text);
// The note-head code of a chosen symbol name ("notehead" is the ordinary note head).
int DrumSymbolOfName(const QString& name);
// The five column widths (row header first): the stored "%i,%i,%i,%i,%i" when there is
// one, else the width shared by the weights 18, 103, 30, 40, 40. Negative widths give 0.
void DrumGridColumnWidths(const std::string& stored, int nWidth, int widths[5]);
} // namespace devicesetup

class CDrumNoteGridCtl : public CGridWnd {
public:
    enum { COL_NAME = 1, COL_SYMBOL = 2, COL_PLAYBACK = 3, COL_RECORDING = 4 };
    static constexpr const char* kProfileKey = "DrumSetupCols";

    explicit CDrumNoteGridCtl(QV::CMidiBank* pBank, QWidget* pParent = nullptr);
    // Column widths the user changed are kept for the next grid.
    ~CDrumNoteGridCtl() override;

    // The columns, their headers and widths; no rows yet.
    void Initialize();
    void SetBank(QV::CMidiBank* pBank) { m_pBank = pBank; }
    // Shows the program's drum notes; null: none.
    void SetProgram(QV::CMidiProgram* pProgram);
    QV::CMidiProgram* GetProgram() const { return m_pProgram; }

    void AddDrumNote();
    void RemoveDrumNote();
    void MoveDrumNote(bool bUp);
    // A key played on the MIDI keyboard fills the current pitch cell.
    void SetPitchFromInput(int nPitch);
    // The edit of a cell ends: the text goes into the row's drum note.
    void StoreCell(int nRow, int nCol, const QString& text);
    QV::CDrumNote* NoteOfRow(int nRow) const;
    // Writes the five widths (row header first) under "DrumSetupCols".
    void SaveColumnWidths();

    bool OnEndEditing(int nRow, int nCol, const QString& text) override;
    void OnListChosen(int nRow, int nCol, const QString& text) override;

private:
    void FillRow(int nRow, const QV::CDrumNote* pNote);
    QV::CListDrumNote* Notes() const;

    QV::CMidiBank* m_pBank;
    QV::CMidiProgram* m_pProgram = nullptr;
    // Set while the grid itself sizes its columns; a width the user drags marks a change.
    bool m_bPlacingColumns = false;
    bool m_bColumnsChanged = false;
};
