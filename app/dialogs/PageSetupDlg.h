// The page setup of a part: paper, orientation, margins, gutter, the side odd pages are on
// and the first page number, in inches or millimetres, with a sample page that shows the
// margins. The dialog only chooses values: the view applies them to the part, or to every
// part, in one undoable command.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "app/view/PrinterPageSetup.h"

#include <string>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPrinter;
class QWidget;

namespace QV {
class CSong;
} // namespace QV

namespace pagesetup {

// A length as the field shows it: inches (units 1, thousandths) with two decimals,
// millimetres (units 0, hundredths) with one.
std::string FormatLength(int nValue, int nUnits);
// A typed length: trailing characters that are neither digits nor '.' are dropped and the
// decimal number is read in the units (0 when there is none).
int ParseLength(const std::string& text, int nUnits);
// A typed first page number: at least 1.
int ParseFirstPageNumber(const std::string& text);
// The checks of OK, on lengths in the values' units: the gutter at most half the paper
// width; left and right back to the printer's least margins when with the gutter they
// take more than nine tenths of the width, top and bottom likewise of the height; the
// first page's top at least the other pages' top. The paper is its width and height and
// the least margins are left, top, right, bottom, all in the values' units.
void ApplyBounds(CPageSetupValues& values, int nPaperWidth, int nPaperHeight,
                 const int leastMargins[4]);

} // namespace pagesetup

class CQLPageSetupDlg : public CDialogWithHelp {
public:
    enum {
        IDD_PAGE_SETUP = 1547,
        IDC_APPLY_ALL = 1467,
        IDC_APPLY_THIS = 1468,
        IDC_PORTRAIT = 1056,
        IDC_LANDSCAPE = 1057,
        IDC_PAPER_SIZE = 1137,
        IDC_LEFT = 1155,
        IDC_TOP = 1156,
        IDC_RIGHT = 1157,
        IDC_BOTTOM = 1158,
        IDC_GUTTER = 1160,
        IDC_FIRST_TOP = 1172,
        IDC_ODD_LEFT = 1184,
        IDC_FIRST_PAGE_NUMBER = 1185,
        IDC_UNITS = 1451,
        IDC_SAVE_DEFAULT = 1700,
        IDC_RESTORE_DEFAULT = 1701,
    };

    // The part's values; the song decides whether OK asks about the other parts.
    CQLPageSetupDlg(QV::CSong* pSong, QPrinter* pPrinter, const CPageSetupValues& values,
                    QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    // The checks, the question about the other parts (Cancel keeps the dialog open), the
    // first page number and the margins; then OK.
    void OnOK() override;

    // The units list changed: every field is written again in the new units.
    void OnUnitsChanged(int nUnits);
    void OnSaveAsDefault();
    void OnRestoreDefault();

    // Results after OK.
    CPageSetupValues m_values;
    BOOL m_bApplyToAll = FALSE;
    // The answer of the question about the other parts; a test sets it (IDYES, IDNO,
    // IDCANCEL), else the question is asked.
    static std::function<int(const std::string&)> s_questionHook;
    // "Apply to all" chosen the last time the dialog applied.
    static BOOL s_bLastAppliedToAll;

    static constexpr const char* kOnePartQuestion =
        "The song has more than one part, but you have chosen to apply\nthis new page setup to "
        "only the currently viewed part.\nIs this your intention?\n\nClick 'Yes' do apply the "
        "new page setup to only the currently viewed part.\nClick 'No' to apply the new page "
        "setup to all parts.";

private:
    // The fields read into the values (in the shown units) and written from them.
    void ReadFields();
    void WriteFields();
    // The paper size in the shown units (width, height, for the chosen orientation) and the
    // printer's least margins (left, top, right, bottom).
    void GetPaper(int& nWidth, int& nHeight, int least[4]) const;
    int CurrentPaperCode() const;

    QV::CSong* m_pSong;
    QPrinter* m_pPrinter;
    int m_nShownUnits;
    QLineEdit* m_pLeft = nullptr;
    QLineEdit* m_pRight = nullptr;
    QLineEdit* m_pTop = nullptr;
    QLineEdit* m_pBottom = nullptr;
    QLineEdit* m_pFirstTop = nullptr;
    QLineEdit* m_pGutter = nullptr;
    QLineEdit* m_pFirstPage = nullptr;
    QCheckBox* m_pOddLeft = nullptr;
    QComboBox* m_pUnits = nullptr;
    QComboBox* m_pPaper = nullptr;
    QButtonGroup* m_pOrientation = nullptr;
    QButtonGroup* m_pApply = nullptr;
    QWidget* m_pSample = nullptr;
    friend class CPageSetupSample;
};
