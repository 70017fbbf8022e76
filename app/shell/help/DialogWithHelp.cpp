#include "app/shell/help/DialogWithHelp.h"

#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/services/ShellContext.h"
#include "platform/ui/UiTypes.h"

#include <QDialogButtonBox>
#include <QPushButton>

CDialogWithHelp::CDialogWithHelp(UINT nIDTemplate, QWidget* pParent)
    : CDialog(nIDTemplate, pParent) {}

CDialogWithHelp::~CDialogWithHelp() = default;

BOOL CDialogWithHelp::OnHelpInfo() {
    OnHelp();
    return TRUE;
}

void CDialogWithHelp::OnHelp() {
    const DWORD nContext = GetHelpContextForDialog(m_nIDHelp);
    if (nContext > 0)
        ShowHelpTopic(nContext);
}

int CDialogWithHelp::ShowWarning(const std::string& text) {
    if (s_warningHook)
        return s_warningHook(text);
    return GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

QPushButton* CDialogWithHelp::AddHelpButton(QDialogButtonBox* pButtons) {
    QPushButton* pHelp = pButtons->addButton(QDialogButtonBox::Help);
    SetControlId(pHelp, IDC_DIALOG_HELP);
    // The box's helpRequested comes for the Help role; the button is not a default one.
    pHelp->setAutoDefault(false);
    connect(pButtons, &QDialogButtonBox::helpRequested, this, [this] { OnHelp(); });
    return pHelp;
}
