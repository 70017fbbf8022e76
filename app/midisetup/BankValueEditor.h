// The bank value editor that the dialogs editing a bank-select value share: the controls of
// every value form (a pair of controller values, one controller value, a patch number from
// 100 to 127, one plain number), of which only those of the device's bank-selection method
// show; the exchange of the value with them; and the list of the device's named banks.
// A dialog inherits it beside its dialog base and calls its data exchange from its own.
#pragma once

#include "platform/core/Types.h"

#include <string>

class CDataExchange;
class CDialog;
class QComboBox;
class QWidget;

namespace QV {
class CMidiBank;
class CMidiDevice;
} // namespace QV

class CMIMidiBankValueEditor {
public:
    enum {
        IDC_BANK_LIST = 1062,
        IDC_NUMBER_LABEL = 1431,
        IDC_NUMBER = 1185,
        IDC_SELECTION_LABEL = 1432,
        IDC_CTRL0_LABEL = 1434,
        IDC_CTRL0 = 1433,
        IDC_CTRL32_LABEL = 1435,
        IDC_CTRL32 = 1436,
        IDC_PATCH_LABEL = 1438,
        IDC_PATCH = 1437,
        IDC_PATCH_RANGE = 1439,
    };
    enum { kNormal = 0, kControl0 = 1, kControl32 = 2, kPatch = 3, kNone = 4 };

    CMIMidiBankValueEditor() = default;
    virtual ~CMIMidiBankValueEditor() = default;

    // Makes the controls as children of the owner's widget (with the bank list when asked)
    // and answers the widget that holds them, for the owner's layout.
    QWidget* CreateBankControls(QWidget* pParent, bool bBankList);

    // Another method is stored; the value stays as it is. Answers TRUE.
    BOOL SetBankSelectMethod(int nMethod, BOOL bConvert);
    // With bUpdate the owner's controls are loaded again.
    void SetBankValue(int nValue, BOOL bUpdate);
    void DoDataExchange(CDataExchange& dx);
    void ShowControlsForMethod();
    // "Bank number manually entered" and the device's banks; the first bank of the value is
    // selected, else the manual entry.
    void FillBankCombo(const QV::CMidiDevice* pDevice, int nValue);
    // The bank of the selected entry; null for the manual entry.
    QV::CMidiBank* GetSelectedBank() const;

    int m_nBankValue = 0;
    int m_nMethod = kNormal;
    CDialog* m_pOwner = nullptr;
    BOOL m_bHasBankList = FALSE;
    QComboBox* m_pBankCombo = nullptr;

private:
    QWidget* m_pControls = nullptr;
};

