// The zoom dialog: the score view's zoom percentage, 10 to 1000, with a button that keeps
// the value as the zoom of new views.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

class CZoomDlg : public QDialog {
public:
    explicit CZoomDlg(QWidget* pParent = nullptr);

    // Moves the percentage into the edit control (bSave FALSE) or reads and checks it
    // (TRUE): a whole number from 10 to 1000, else the message and FALSE.
    bool DoDataExchange(bool bSave);
    // "Save As Default": the checked value becomes the program's "ZoomPercentage"; the
    // dialog stays open.
    void OnSaveAsDefault();
    int exec() override;
    void accept() override;

    QLineEdit* Edit() const { return m_pEdit; }
    QPushButton* SaveAsDefaultButton() const { return m_pSaveAsDefault; }

    int m_nZoomPercentage = 0;

private:
    QLineEdit* m_pEdit = nullptr;
    QPushButton* m_pSaveAsDefault = nullptr;
};
