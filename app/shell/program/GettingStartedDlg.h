// The welcome dialog of the first starts: it offers the tutorial.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

class CGettingStartedDlg : public CDialogWithHelp {
public:
    enum { IDD = 1790 };
    explicit CGettingStartedDlg(QWidget* parent = nullptr);
    // The three answers (the buttons 1373, 1372 and 1371).
    void OnShowTutorial();
    void OnAskAgainLater();
    void OnDoNotAskAgain();
};
