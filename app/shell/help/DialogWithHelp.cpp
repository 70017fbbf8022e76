/*
 * Opens the help topic that belongs to a dialog or wizard page, with its template id as the key
 * into the help tables. The dialog base sends both F1 and its Help button through OnHelp; wizards,
 * which do not derive from that base, get the same behaviour from InstallWizardHelp. There one
 * callback serves both the Help button's signal and an event filter for F1. A context of 0 means
 * no topic, and then nothing is shown.
 */
#include "app/shell/help/DialogWithHelp.h"

#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/services/ShellContext.h"
#include "platform/ui/UiTypes.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QWizard>

#include <functional>
#include <utility>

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
    // An installed hook takes the place of the message box, and its result goes back to the caller
    // as the answer.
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

namespace {

// F1 pressed anywhere in the wizard reaches it unless a field takes the key.
class CWizardHelpKey : public QObject {
public:
    // The wizard owns the filter as its parent, so the wizard pointer held inside the callback is
    // not kept beyond the wizard's life.
    CWizardHelpKey(QWizard* pWizard, std::function<void()> show)
        : QObject(pWizard), m_show(std::move(show)) {}

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override {
        if (pEvent->type() == QEvent::KeyPress) {
            const auto* pKey = static_cast<QKeyEvent*>(pEvent);
            // F1 together with Shift, Ctrl or Alt is not taken here and gets the default handling.
            if (pKey->key() == Qt::Key_F1 && pKey->modifiers() == Qt::NoModifier) {
                m_show();
                return true;
            }
        }
        return QObject::eventFilter(pObject, pEvent);
    }

private:
    std::function<void()> m_show;
};

} // namespace

void InstallWizardHelp(QWizard* pWizard, std::vector<std::pair<int, UINT>> pageTemplates) {
    const std::function<void()> show = [pWizard, pages = std::move(pageTemplates)] {
        for (const auto& [nPage, nTemplate] : pages) {
            // The page is read at each request, so help follows the wizard as it moves. The first
            // entry for the page decides, even when its context is 0.
            if (nPage == pWizard->currentId()) {
                if (const DWORD nContext = GetHelpContextForDialog(nTemplate); nContext > 0)
                    ShowHelpTopic(nContext);
                return;
            }
        }
    };
    QObject::connect(pWizard, &QWizard::helpRequested, pWizard, show);
    auto* pKey = new CWizardHelpKey(pWizard, show);
    // A key no field takes goes on to the wizard, where it is caught.
    pWizard->installEventFilter(pKey);
}
