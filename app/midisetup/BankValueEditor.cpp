/*
 * Edits one bank-select number in the form that the device's selection method calls for. All forms
 * are built once from a single table, and the stored method decides both which controls are
 * visible and which branch of the data exchange runs, so the two choices must agree. Between
 * exchanges the value lives as one integer in m_nBankValue, with a controller pair packed as high
 * * 128 + low. The optional combo of named banks is filled apart from this and does not write the
 * value itself.
 */
#include "app/midisetup/BankValueEditor.h"

#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "platform/ui/Dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

struct ControlText {
    int nId;
    const char* pszText; // null: an edit
};

// The order here is the column order on the grid. A new entry also needs a case in IsShownFor, or
// it appears with the plain number form.
const ControlText kControls[] = {
    {CMIMidiBankValueEditor::IDC_SELECTION_LABEL, "Enter Bank Selection:"},
    {CMIMidiBankValueEditor::IDC_CTRL0_LABEL, "Ctrl 0 ="},
    {CMIMidiBankValueEditor::IDC_CTRL0, nullptr},
    {CMIMidiBankValueEditor::IDC_CTRL32_LABEL, "Ctrl 32 ="},
    {CMIMidiBankValueEditor::IDC_CTRL32, nullptr},
    {CMIMidiBankValueEditor::IDC_NUMBER_LABEL, "Enter Bank Number:"},
    {CMIMidiBankValueEditor::IDC_NUMBER, nullptr},
    {CMIMidiBankValueEditor::IDC_PATCH_LABEL, "Enter Bank Patch Selection:"},
    {CMIMidiBankValueEditor::IDC_PATCH, nullptr},
    {CMIMidiBankValueEditor::IDC_PATCH_RANGE, "(100 to 127)"},
};

// The number label and its edit are the ones that reach the default branch, shared by three
// methods. A method outside the five constants shows nothing.
bool IsShownFor(int nId, int nMethod) {
    switch (nId) {
    case CMIMidiBankValueEditor::IDC_SELECTION_LABEL:
    case CMIMidiBankValueEditor::IDC_CTRL0_LABEL:
    case CMIMidiBankValueEditor::IDC_CTRL0:
    case CMIMidiBankValueEditor::IDC_CTRL32_LABEL:
    case CMIMidiBankValueEditor::IDC_CTRL32:
        return nMethod == CMIMidiBankValueEditor::kNormal;
    case CMIMidiBankValueEditor::IDC_PATCH_LABEL:
    case CMIMidiBankValueEditor::IDC_PATCH:
    case CMIMidiBankValueEditor::IDC_PATCH_RANGE:
        return nMethod == CMIMidiBankValueEditor::kPatch;
    default:
        return nMethod == CMIMidiBankValueEditor::kControl0 ||
               nMethod == CMIMidiBankValueEditor::kControl32 ||
               nMethod == CMIMidiBankValueEditor::kNone;
    }
}

// An edit that cannot be found counts as empty, and so does one holding only spaces.
bool IsEmpty(CDataExchange& dx, int nId) {
    auto* pEdit = qobject_cast<QLineEdit*>(dx.PrepareCtrl(nId));
    return pEdit == nullptr || pEdit->text().trimmed().isEmpty();
}

// One number of the form: an empty edit leaves the value; otherwise read and checked.
bool ExchangeNumber(CDataExchange& dx, int nId, int& value, int nMin, int nMax) {
    // False tells the caller to keep its old value. Loading skips this test, because the edit may
    // well be empty before it is filled.
    if (dx.m_bSaveAndValidate && IsEmpty(dx, nId))
        return false;
    dx.Text(nId, value);
    dx.MinMaxInt(value, nMin, nMax);
    return true;
}

} // namespace

QWidget* CMIMidiBankValueEditor::CreateBankControls(QWidget* pParent, bool bBankList) {
    m_pControls = new QWidget(pParent);
    auto* pGrid = new QGridLayout(m_pControls);
    pGrid->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    if (bBankList) {
        m_bHasBankList = TRUE;
        m_pBankCombo = new QComboBox(m_pControls);
        CDialog::SetControlId(m_pBankCombo, IDC_BANK_LIST);
        // The list takes row 0 across four columns and moves the value controls to row 1; without
        // it they stand in row 0.
        pGrid->addWidget(m_pBankCombo, row++, 0, 1, 4);
    }
    int col = 0;
    for (const ControlText& control : kControls) {
        QWidget* pControl = nullptr;
        if (control.pszText != nullptr) {
            pControl = new QLabel(QString::fromLatin1(control.pszText), m_pControls);
        } else {
            auto* pEdit = new QLineEdit(m_pControls);
            pEdit->setMaximumWidth(70);
            pControl = pEdit;
        }
        CDialog::SetControlId(pControl, control.nId);
        pGrid->addWidget(pControl, row, col++);
    }
    ShowControlsForMethod();
    return m_pControls;
}

BOOL CMIMidiBankValueEditor::SetBankSelectMethod(int nMethod, BOOL) {
    if (nMethod == m_nMethod)
        return TRUE;
    m_nMethod = nMethod;
    ShowControlsForMethod();
    return TRUE;
}

void CMIMidiBankValueEditor::SetBankValue(int nValue, BOOL bUpdate) {
    m_nBankValue = nValue;
    if (bUpdate && m_pOwner != nullptr)
        m_pOwner->UpdateData(FALSE);
}

void CMIMidiBankValueEditor::ShowControlsForMethod() {
    // The method may be set before the controls exist; CreateBankControls calls here again once
    // they do.
    if (m_pControls == nullptr)
        return;
    for (const ControlText& control : kControls) {
        // Found by object name, which must be the control id in decimal, such as "1433".
        if (QWidget* pControl = m_pControls->findChild<QWidget*>(QString::number(control.nId)))
            pControl->setVisible(IsShownFor(control.nId, m_nMethod));
    }
}

void CMIMidiBankValueEditor::DoDataExchange(CDataExchange& dx) {
    switch (m_nMethod) {
    case kNormal: {
        if (!dx.m_bSaveAndValidate) {
            // A value of 1000 gives 1000 / 128 = 7 and 1000 % 128 = 104. The outer remainder keeps
            // the high part in 0 to 127: 16384 gives 128, shown as 0.
            int nHigh = (m_nBankValue / 128) % 128;
            int nLow = m_nBankValue % 128;
            dx.Text(IDC_CTRL0, nHigh);
            dx.Text(IDC_CTRL32, nLow);
            return;
        }
        // Half a pair is no value: if either edit is empty, the old number stays whole.
        if (IsEmpty(dx, IDC_CTRL0) || IsEmpty(dx, IDC_CTRL32))
            return;
        int nHigh = 0;
        int nLow = 0;
        dx.Text(IDC_CTRL0, nHigh);
        dx.MinMaxInt(nHigh, 0, 127);
        dx.Text(IDC_CTRL32, nLow);
        dx.MinMaxInt(nLow, 0, 127);
        // The reverse of the split above: 7 and 104 give 1000 again, and 127 and 127 give the
        // largest value, 16383.
        m_nBankValue = nHigh * 128 + nLow;
        return;
    }
    case kControl0:
    case kControl32:
    case kPatch: {
        const int nId = m_nMethod == kPatch ? IDC_PATCH : IDC_NUMBER;
        // One controller carries seven bits, so loading reduces the stored value itself and not
        // just the text: 1000 becomes 104, and its high part is gone.
        if (!dx.m_bSaveAndValidate)
            m_nBankValue %= 128;
        int value = m_nBankValue;
        if (ExchangeNumber(dx, nId, value, m_nMethod == kPatch ? 100 : 0, 127))
            m_nBankValue = value;
        return;
    }
    default: {
        int value = m_nBankValue;
        if (ExchangeNumber(dx, IDC_NUMBER, value, 0, 16383))
            m_nBankValue = value;
        return;
    }
    }
}

void CMIMidiBankValueEditor::FillBankCombo(const QV::CMidiDevice* pDevice, int nValue) {
    if (m_pBankCombo == nullptr)
        return;
    // Clearing and refilling change the current index; blocked signals keep handlers of the combo
    // from taking that for a choice by the user.
    const QSignalBlocker block(m_pBankCombo);
    m_pBankCombo->clear();
    m_pBankCombo->addItem(QStringLiteral("Bank number manually entered"),
                          QVariant::fromValue<void*>(nullptr));
    int nSelect = 0;
    if (pDevice != nullptr && pDevice->GetBanks() != nullptr) {
        for (QV::CMidiBank* pBank : *pDevice->GetBanks()) {
            std::string text;
            pBank->FormatBankValue(text, TRUE, FALSE, FALSE);
            // The entry holds a bare pointer, so the combo must be refilled before a listed bank
            // is deleted.
            m_pBankCombo->addItem(QString::fromStdString(text), QVariant::fromValue<void*>(pBank));
            // Index 0 is the manual entry and also means that no match was found yet, so the first
            // of several banks with the same value wins.
            if (nSelect == 0 && pBank->m_nBankValue == nValue)
                nSelect = m_pBankCombo->count() - 1;
        }
    }
    m_pBankCombo->setCurrentIndex(nSelect);
}

QV::CMidiBank* CMIMidiBankValueEditor::GetSelectedBank() const {
    if (m_pBankCombo == nullptr || m_pBankCombo->currentIndex() < 0)
        return nullptr;
    return static_cast<QV::CMidiBank*>(m_pBankCombo->currentData().value<void*>());
}
