// The auto-save frequency dialog (template 2035): auto-save on or off, and the minutes
// between backups, 1 to 30.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class CAutoSaveFreqDlg : public CDialogWithHelp {
public:
    enum { IDD = 2035, IDC_ENABLE = 1537, IDC_MINUTES = 1185 };
    explicit CAutoSaveFreqDlg(QWidget* pParent = nullptr);

    void DoDataExchange(CDataExchange& dx) override;

    int m_nMinutes = 0;
    BOOL m_bEnabled = FALSE;
};
