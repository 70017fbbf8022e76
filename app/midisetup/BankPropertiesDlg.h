// Bank Properties: adds a bank to a device or edits one, with its name, its bank-select
// value in the form of the device's method, and whether it is the device's default bank.
// The caller applies the result to the device.
#pragma once

#include "app/midisetup/BankValueEditor.h"
#include "app/shell/help/DialogWithHelp.h"

#include <string>

class CBankPropertiesDlg : public CDialogWithHelp, public CMIMidiBankValueEditor {
public:
    enum { IDD = 194, IDC_DEVICE_NAME = 1077, IDC_BANK_NAME = 1086, IDC_DEFAULT = 1576 };
    // A null bank adds one ("General MIDI", value 0).
    CBankPropertiesDlg(QV::CMidiDevice* pDevice, QV::CMidiBank* pBank, int nMethod,
                       QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    std::string m_strName;
    BOOL m_bDefault = FALSE;

private:
    QV::CMidiDevice* m_pDevice;
    QV::CMidiBank* m_pBank;
};
