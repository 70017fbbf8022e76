/*
 * Lets the user add a bank to a device or edit an existing one, working on copies of its values.
 * The constructor loads the copies from the bank, or sets the values of a new one, and builds the
 * widgets. The exchange moves name and default mark itself and leaves the bank value to the
 * inherited editor. OnOK then closes the dialog only if the name is still free on the device.
 * Neither the bank nor the device is written here, so the caller reads the public members after
 * IDOK.
 */
#include "app/midisetup/BankPropertiesDlg.h"

#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/ModelText.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CBankPropertiesDlg::CBankPropertiesDlg(QV::CMidiDevice* pDevice, QV::CMidiBank* pBank,
                                       int nMethod, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pDevice(pDevice), m_pBank(pBank) {
    // The value editor is no dialog itself: SetBankValue reloads the controls through this
    // pointer.
    m_pOwner = this;
    // Set before CreateBankControls, which shows the controls for the method stored by then.
    SetBankSelectMethod(nMethod, FALSE);
    if (pBank != nullptr) {
        m_nBankValue = pBank->m_nBankValue;
        m_strName = pBank->m_strName;
        // The default bank is simply the first in the device's list. A new bank keeps the member's
        // initial FALSE.
        m_bDefault = pDevice != nullptr && pDevice->GetFirstBank() == pBank ? TRUE : FALSE;
    } else {
        m_strName = "General MIDI";
        m_nBankValue = 0;
    }
    setWindowTitle(QStringLiteral("Bank Properties"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    auto* pDeviceName = new QLabel(
        ShownName(pDevice != nullptr ? pDevice->m_strName : std::string()), this);
    SetControlId(pDeviceName, IDC_DEVICE_NAME);
    pForm->addRow(new QLabel(QStringLiteral("Device Name:"), this), pDeviceName);
    auto* pName = new QLineEdit(this);
    SetControlId(pName, IDC_BANK_NAME);
    pForm->addRow(new QLabel(QStringLiteral("Bank Name:"), this), pName);
    pLayout->addLayout(pForm);
    auto* pDefault = new QCheckBox(QStringLiteral("Is default bank for this device"), this);
    SetControlId(pDefault, IDC_DEFAULT);
    pLayout->addWidget(pDefault);
    pLayout->addWidget(CreateBankControls(this, false));
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CBankPropertiesDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CBankPropertiesDlg::reject);
    pLayout->addWidget(pButtons);
}

BOOL CBankPropertiesDlg::OnInitDialog() {
    if (m_pBank == nullptr) {
        setWindowTitle(QStringLiteral("Add Bank"));
        if (auto* pButtons = findChild<QDialogButtonBox*>())
            pButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Add Bank"));
    }
    ShowControlsForMethod();
    return CDialogWithHelp::OnInitDialog();
}

void CBankPropertiesDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.ModelText(IDC_BANK_NAME, m_strName);
    dx.Check(IDC_DEFAULT, m_bDefault);
    // Both bases have a DoDataExchange, and the unqualified name would call this override again.
    CMIMidiBankValueEditor::DoDataExchange(dx);
}

void CBankPropertiesDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // Exactly the name: a name that only begins like another bank's is another name.
    if (m_pDevice != nullptr && m_pDevice->GetBanks() != nullptr) {
        for (const QV::CMidiBank* pSame : *m_pDevice->GetBanks()) {
            // The bank being edited is skipped, so it may keep its name. When adding, m_pBank is
            // null and the name is compared with every bank.
            if (pSame != m_pBank && pSame->m_strName == m_strName) {
                ShowWarning("The device already has a bank with this name.");
                return;
            }
        }
    }
    EndDialog(IDOK);
}
