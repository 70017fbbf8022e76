// How playback is highlighted: the notes, a vertical beat cursor and the lyrics (how many
// ticks ahead of the beat), each in its colour, chosen by clicking its swatch.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class CDC;
class CMusicPreview;
class CStepSpin;

class CActiveHighlightingDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 1737,
        IDC_NOTES = 1761,
        IDC_CURSOR = 1762,
        IDC_LYRICS = 1758,
        IDC_ANTICIPATION = 1185,
        IDC_SPIN = 1759,
        IDC_NOTE_VALUE = 1760,
        IDC_NOTE_SWATCH = 1765,
        IDC_CURSOR_SWATCH = 1766,
        IDC_LYRIC_SWATCH = 1767,
    };
    static constexpr int kAnticipations[10] = {480, 360, 240, 180, 120, 90, 60, 45, 30, 0};
    explicit CActiveHighlightingDlg(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnSpinStep(int nSteps);
    // A click in a swatch: the colour chooser on its colour (0 notes, 1 cursor, 2 lyrics).
    void ChooseColour(int nWhich);
    CStepSpin* Spin() const { return m_pSpin; }

    BOOL m_bNotes = TRUE;
    BOOL m_bCursor = TRUE;
    BOOL m_bLyrics = TRUE;
    BOOL m_bChordNames = TRUE;
    int m_nAnticipation = 240;
    // Windows colour values (red in the low byte).
    int m_colours[3] = {0x00FF00FF, 0x00FF0000, 0x000000FF};

private:
    void PaintSwatch(int nWhich, CDC* pDC, const RECT& area) const;
    CStepSpin* m_pSpin;
    CMusicPreview* m_pNoteValue;
    CMusicPreview* m_pSwatches[3];
};
