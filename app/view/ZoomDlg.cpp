#include "app/view/ZoomDlg.h"

#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kMinPercent = 10;
constexpr int kMaxPercent = 1000;

// The control ids of the dialog's template, kept as the widgets' names.
constexpr const char* kEditName = "1000";
constexpr const char* kSaveAsDefaultName = "1700";
constexpr const char* kHelpName = "1786";

int ShowMessage(const std::string& text) {
    if (CTunewrightApp* pApp = GetTheApp())
        return pApp->MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return GetUserMessages().MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

CZoomDlg::CZoomDlg(QWidget* pParent) : QDialog(pParent) {
    setWindowTitle(QStringLiteral("Zoom"));
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QString::fromLatin1(kEditName));
    auto* pForm = new QFormLayout;
    pForm->addRow(new QLabel(QStringLiteral("Zoom Percentage:"), this), m_pEdit);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pSaveAsDefault =
        pButtons->addButton(QStringLiteral("Save As Default"), QDialogButtonBox::ActionRole);
    m_pSaveAsDefault->setObjectName(QString::fromLatin1(kSaveAsDefaultName));
    // The help pages come with the help system; until then Help shows nothing.
    QPushButton* pHelp = pButtons->addButton(QDialogButtonBox::Help);
    pHelp->setObjectName(QString::fromLatin1(kHelpName));
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CZoomDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CZoomDlg::reject);
    QObject::connect(m_pSaveAsDefault, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pButtons);
}

bool CZoomDlg::DoDataExchange(bool bSave) {
    if (!bSave) {
        m_pEdit->setText(QString::number(m_nZoomPercentage));
        return true;
    }
    bool bNumber = false;
    const int nValue = m_pEdit->text().trimmed().toInt(&bNumber);
    if (!bNumber) {
        ShowMessage("Please enter an integer.");
        m_pEdit->setFocus();
        m_pEdit->selectAll();
        return false;
    }
    if (nValue < kMinPercent || nValue > kMaxPercent) {
        ShowMessage("Please enter an integer between " + std::to_string(kMinPercent) + " and " +
                    std::to_string(kMaxPercent) + ".");
        m_pEdit->setFocus();
        m_pEdit->selectAll();
        return false;
    }
    m_nZoomPercentage = nValue;
    return true;
}

void CZoomDlg::OnSaveAsDefault() {
    if (!DoDataExchange(true))
        return;
    GetShellSettings().WriteSetting("SetupOptions", "ZoomPercentage", m_nZoomPercentage);
}

int CZoomDlg::exec() {
    DoDataExchange(false);
    return QDialog::exec();
}

void CZoomDlg::accept() {
    if (DoDataExchange(true))
        QDialog::accept();
}
