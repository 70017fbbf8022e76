// The small dialogs with which the tools change one property of a notation object: the
// clef, the kind and place of a dynamic mark, the numbers, length and end of an ending,
// the accidentals of an ornament, the mixed text of a text object, and the chord-name
// dialogs (the song's chord-name spellings and the text of one chord name). None changes
// the song itself except the chord-name spellings: each hands its values back to the
// tool, which applies them in its own command.
#pragma once

#include "app/dialogs/DialogControls.h"
#include "app/shell/help/DialogWithHelp.h"

#include <string>
#include <vector>

class CSymbolGridCtl;
class CQLView;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class CDC;

namespace QV {
class CSong;
}

// Draws a text with inline music glyphs ("\NNN") in the song's font slot, scaled to fit
// the area's height (at most nMaxSize), from its top left corner.
void DrawGlyphTextPreview(CDC* pDC, const RECT& area, const std::string& text,
                          QV::CSong* pSong, int nSlot, int nMaxSize);
// The same at the size that fits the sizing text into the area's height (or the sizing
// height, when given; and with bFitWidth the area's width), centred horizontally with
// bCentre.
void DrawFittedGlyphText(CDC* pDC, const RECT& area, const std::string& text,
                         const std::string& sizing, QV::CSong* pSong, int nSlot, int nMaxSize,
                         BOOL bFitWidth, BOOL bCentre, int nSizingHeight = 0);

class CClefDlg : public CDialogWithHelp {
public:
    enum { IDD = 1548, IDC_SPIN = 1254, IDC_PREVIEW = 1253 };
    CClefDlg(int nClef, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnSpinStep(int nSteps);
    int m_nClef;

private:
    CStepSpin* m_pSpin;
    CMusicPreview* m_pPreview;
};

class CDynamicMarkDlg : public CDialogWithHelp {
public:
    enum { IDD = 1552, IDC_FIRST_KIND = 1057, IDC_FIRST_POSITION = 1029 };
    explicit CDynamicMarkDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    // The buttons of the kinds (17: "dim" is kind 18) and of the positions; -1 for a code
    // not in the list.
    static int KindButton(int nKind);
    static int ButtonKind(int nButton);
    int m_nKind = 0;
    int m_nPosition = 0;
};

class CEndingDlg : public CDialogWithHelp {
public:
    enum { IDD = 147, IDC_FIRST_NUMBER = 1516, IDC_LENGTH = 1002, IDC_OPEN = 1003,
           IDC_CLOSED = 1004, IDC_AT_MEASURE = 1005, IDC_LIST = 1532 };
    CEndingDlg(int nMeasure, QV::CSong* pSong, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    // The chosen numbers of a mask, "%i" joined by ", ".
    static std::string FormatEndingNumbers(int nMask);
    void OnNumberClicked();
    QCheckBox* NumberBox(int n) const { return m_numbers[static_cast<size_t>(n - 1)]; }
    int m_nMeasureNumber = 1;
    int m_nLength = 0;
    int m_nTermination = -1;
    int m_nMask = 0;

private:
    std::vector<QCheckBox*> m_numbers;
    QLabel* m_pList;
};

class COrnamentAccidentalDlg : public CDialogWithHelp {
public:
    enum { IDD_BOTH = 2038, IDD_ABOVE = 2039, IDD_BELOW = 2040, IDC_ABOVE = 1543,
           IDC_BELOW = 1578, IDC_CHANGE = 1549 };
    COrnamentAccidentalDlg(const std::string& title, BOOL bNoBelow, BOOL bNoAbove, int nAbove,
                           int nBelow, QWidget* pParent = nullptr);
    static UINT TemplateFor(BOOL bNoBelow, BOOL bNoAbove);
    // Accidental codes and radio buttons (0 none, 1 sharp, 2 natural, 3 flat, 4 double
    // sharp, 5 double flat).
    static int AccidentalButton(int nCode);
    static int ButtonAccidental(int nButton);
    // The music-font glyph of a button's accidental ("\NNN"; empty for none), and its
    // picture.
    static std::string AccidentalGlyphText(int nButton);
    static void DrawAccidentalPicture(CDC* pDC, const RECT& area, int nButton);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    int m_nAbove;
    int m_nBelow;
    int m_nAboveButton;
    int m_nBelowButton;
    BOOL m_bChangePitches = TRUE;

private:
    BOOL m_bAbove;
    BOOL m_bBelow;
};

// Ordinary text with music symbols, a symbol written "\NNN".
class CMixedTextDlg : public CDialogWithHelp {
public:
    enum { IDD = 2013, IDC_TEXT = 1185, IDC_GRID = 1481, IDC_CATEGORY = 1451, IDC_PREVIEW = 1482 };
    CMixedTextDlg(const std::string& text, QV::CSong* pSong, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The text with the symbol's code inserted after the selection's end; the caret's new
    // place through pCaret.
    static std::string InsertSymbol(const std::string& text, int nSelectionEnd, int nSymbol,
                                    int* pCaret);
    void OnSymbolPicked(int nSymbol);
    QPlainTextEdit* Edit() const { return m_pEdit; }
    CMusicPreview* Preview() const { return m_pPreview; }
    std::string m_strText;

private:
    QV::CSong* m_pSong;
    QPlainTextEdit* m_pEdit;
    QComboBox* m_pCategories;
    CSymbolGridCtl* m_pGrid;
    CMusicPreview* m_pPreview;
};

// "Chord Name": the text of one chord name, with buttons for the chord symbols and a
// preview.
class CChordNameTextDlg : public CDialogWithHelp {
public:
    enum { IDD = 426, IDC_TEXT = 1185, IDC_FLAT = 1078, IDC_SHARP = 1077, IDC_DIM = 1745,
           IDC_HALF_DIM = 1746 };
    explicit CChordNameTextDlg(QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The typed text in the chord-symbol notation of chord-name cells.
    static std::string ToChordSymbols(const std::string& typed);
    // A symbol button: its text replaces the edit's selection.
    void InsertAtCaret(const char* pszText);
    QLineEdit* Edit() const { return m_pEdit; }
    CMusicPreview* Preview() const { return m_pPreview; }
    std::string m_strText;
    // The song whose chord-name font the preview uses (none: the default text font).
    QV::CSong* m_pSong = nullptr;

private:
    QLineEdit* m_pEdit;
    CMusicPreview* m_pPreview;
};

// "Chord Name Styles": how the song writes five chord types.
class CChordNameStyleDlg : public CDialogWithHelp {
public:
    enum { IDD = 1731, IDC_DIM = 1325, IDC_DIM7 = 1327, IDC_HALF_DIM = 1330, IDC_AUG = 1332,
           IDC_MAJ7 = 1334, IDC_SAVE = 42942, IDC_RESTORE = 42945 };
    CChordNameStyleDlg(CQLView* pView, QV::CSong* pSong, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;
    void OnSaveAsDefault();
    void OnRestoreDefault();
    // The five choices: diminished, diminished 7th, half diminished, augmented, major 7th.
    int m_values[5] = {};
    // The previews of the choices, in the order of the values.
    const std::vector<CMusicPreview*>& Previews() const { return m_previews; }

private:
    CQLView* m_pView;
    QV::CSong* m_pSong;
    std::vector<CMusicPreview*> m_previews;
};
