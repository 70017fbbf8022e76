// The base of the program's dialogs: F1 and the Help button (control 1786) show the help
// topic of the dialog's template.
#pragma once

#include "platform/ui/Dialog.h"

#include <utility>
#include <vector>

class QDialogButtonBox;
class QPushButton;
class QWizard;

class CDialogWithHelp : public CDialog {
public:
    explicit CDialogWithHelp(UINT nIDTemplate, QWidget* pParent = nullptr);
    ~CDialogWithHelp() override;

    // F1: the dialog's help.
    BOOL OnHelpInfo() override;
    // The Help button: the topic of the dialog's context when it has one (greater than 0).
    void OnHelp();
    // The checks' warnings go to the program's message boxes.
    int ShowWarning(const std::string& text) override;
    // Adds the Help button (1786) to the buttons.
    QPushButton* AddHelpButton(QDialogButtonBox* pButtons);
};

// A wizard's F1 and its Help button show the help topic of the page in front: each page id
// with its template id; a page not listed shows nothing.
void InstallWizardHelp(QWizard* pWizard, std::vector<std::pair<int, UINT>> pageTemplates);
