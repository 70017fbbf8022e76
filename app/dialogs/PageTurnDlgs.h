// Two small dialogs of the page layout: how early the view turns the page while the song
// plays (a tick count, stepped through ten note values, the value's note drawn beside it),
// and whether the layout of the current page or of every page goes back to its default.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class CMusicPreview;
class QButtonGroup;
class QLineEdit;
class QSpinBox;

class CPageTurnDlg : public CDialogWithHelp {
public:
    enum {
        IDD_PAGE_TURN = 2129,
        IDC_TICKS = 1804,
        IDC_NOTE = 1805,
        IDC_SPIN = 1806,
        IDC_SAVE_DEFAULT = 1700,
        IDC_RESTORE_DEFAULT = 1701,
    };
    // The ticks the spin's positions 0 to 9 hold.
    static constexpr int kSteps[10] = {120, 180, 240, 360, 480, 720, 960, 1440, 1920, 2880};
    // The position of the ticks, else 4.
    static int PositionOf(int nTicks);

    explicit CPageTurnDlg(int nTicks, QWidget* pParent = nullptr);
    void OnOK() override;
    void OnSaveAsDefault();
    void OnRestoreDefault();
    // The anticipation in ticks (the result after OK).
    int m_nTicks;

private:
    void Show(int nTicks, bool bMoveSpin);
    QLineEdit* m_pTicks = nullptr;
    QSpinBox* m_pSpin = nullptr;
    CMusicPreview* m_pNote = nullptr;
};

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
