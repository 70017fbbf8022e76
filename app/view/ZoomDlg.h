// The zoom dialog: the score view's zoom percentage, 10 to 1000, with a button that keeps
// the value as the zoom of new views.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class QLineEdit;
class QPushButton;

class CZoomDlg : public CDialogWithHelp {
public:
    enum { IDD = 130, IDC_PERCENTAGE = 1000, IDC_SAVE_AS_DEFAULT = 1700 };
    explicit CZoomDlg(QWidget* pParent = nullptr);

    // The percentage: a whole number from 10 to 1000.
    void DoDataExchange(CDataExchange& dx) override;
    // "Save As Default": the checked value becomes the program's "ZoomPercentage"; the
    // dialog stays open.
    void OnSaveAsDefault();

    QLineEdit* Edit() const { return m_pEdit; }
    QPushButton* SaveAsDefaultButton() const { return m_pSaveAsDefault; }

    int m_nZoomPercentage = 0;

private:
    QLineEdit* m_pEdit = nullptr;
    QPushButton* m_pSaveAsDefault = nullptr;
};
