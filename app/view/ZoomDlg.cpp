/*
 * Runs the zoom prompt around one DoDataExchange, which moves the percentage between the edit
 * control and m_nZoomPercentage and holds it to the range. Saving as default goes through the same
 * exchange before it writes the setting.
 */
#include "app/view/ZoomDlg.h"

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

} // namespace

CZoomDlg::CZoomDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Zoom"));
    m_pEdit = new QLineEdit(this);
    SetControlId(m_pEdit, IDC_PERCENTAGE);
    auto* pForm = new QFormLayout;
    pForm->addRow(new QLabel(QStringLiteral("Zoom Percentage:"), this), m_pEdit);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // ActionRole raises neither accepted nor rejected, so a click runs OnSaveAsDefault alone.
    m_pSaveAsDefault =
        pButtons->addButton(QStringLiteral("Save As Default"), QDialogButtonBox::ActionRole);
    SetControlId(m_pSaveAsDefault, IDC_SAVE_AS_DEFAULT);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CZoomDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CZoomDlg::reject);
    QObject::connect(m_pSaveAsDefault, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pButtons);
}

void CZoomDlg::DoDataExchange(CDataExchange& dx) {
    // The text is moved first, so that when the control is read the range check sees the number
    // just typed.
    dx.Text(IDC_PERCENTAGE, m_nZoomPercentage);
    dx.MinMaxInt(m_nZoomPercentage, kMinPercent, kMaxPercent);
}

void CZoomDlg::OnSaveAsDefault() {
    // An entry that fails the exchange leaves the stored setting as it was.
    if (!UpdateData(TRUE))
        return;
    GetShellSettings().WriteSetting("SetupOptions", "ZoomPercentage", m_nZoomPercentage);
}
