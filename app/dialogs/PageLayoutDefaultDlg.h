// Whether the layout of the current page or of every page of the part goes back to its
// default.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class QButtonGroup;

class CPageLayoutDefaultDlg : public CDialogWithHelp {
public:
    enum { IDD_LAYOUT_DEFAULT = 2008, IDC_CHOICE = 1470 };
    explicit CPageLayoutDefaultDlg(QWidget* pParent = nullptr);
    void OnOK() override;
    // 0: the current page, 1: every page of the part (the result after OK).
    int m_nChoice = 0;

private:
    QButtonGroup* m_pChoice;
};
