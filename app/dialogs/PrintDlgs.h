// The dialogs of printing: the print dialog with the choice of all, odd or even pages,
// the choice of parts to print, and the print setup and print preview on the toolkit's
// own dialogs. InstallPrintDialogs gives the score view's print requests these dialogs.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <vector>

class QButtonGroup;
class QListWidget;

namespace QV {
class CSong;
class CStaffArrangement;
} // namespace QV

// The part list of "Print Parts": every named part, all selected at first.
class CPrintPartsDlg : public CDialogWithHelp {
public:
    enum {
        IDD_PRINT_PARTS = 2133,
        IDC_PARTS = 1580,
        IDC_SELECT_ALL = 1561,
        IDC_UNSELECT_ALL = 1562,
    };
    explicit CPrintPartsDlg(QV::CSong* pSong, QWidget* pParent = nullptr);
    void OnOK() override;
    // The selected parts in the song's order, after OK.
    std::vector<QV::CStaffArrangement*> m_parts;

private:
    QV::CSong* m_pSong;
    QListWidget* m_pList = nullptr;
    std::vector<QV::CStaffArrangement*> m_shown;
};

// The odd or even pages choice that the print dialog carries on a tab of its own: 0 all,
// 1 odd-numbered, 2 even-numbered pages.
class COddEvenPagesTab : public QWidget {
public:
    enum { IDC_ODD_EVEN = 1477 };
    COddEvenPagesTab(int nChoice, QWidget* pParent = nullptr);
    int GetChoice() const;

private:
    QButtonGroup* m_pChoice;
};

void InstallPrintDialogs();
