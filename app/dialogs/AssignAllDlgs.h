// The small dialogs that collect one value for every staff of the staff setup grid:
// channel assignment, device and bank, hide, mute, pan and volume. They only collect the
// value; the grid writes it into every row.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>

namespace QV {
class CMidiDeviceConfig;
} // namespace QV

class QComboBox;

class CAssignChannelAllTracksDlg : public CDialogWithHelp {
public:
    enum { IDD = 286, IDC_METHOD = 1263, IDC_KEEP_DRUMS = 1265 };
    explicit CAssignChannelAllTracksDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    int m_nMethod = 1; // 0 automatic, 1 sequential
    BOOL m_bKeepDrums = TRUE;
};

class CDeviceAllTracksDlg : public CDialogWithHelp {
public:
    enum { IDD = 283, IDC_DEVICE = 1060, IDC_BANK = 1062 };
    CDeviceAllTracksDlg(QV::CMidiDeviceConfig* pConfig, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;
    // The chosen device's banks, the first selected.
    void OnDeviceChosen();
    QComboBox* DeviceCombo() const { return m_pDevice; }
    QComboBox* BankCombo() const { return m_pBank; }
    std::string m_strDevice;
    std::string m_strBank;

private:
    QV::CMidiDeviceConfig* m_pConfig;
    QComboBox* m_pDevice;
    QComboBox* m_pBank;
};

// A check box dialog: hide or mute for all staves.
class CAssignFlagAllTracksDlg : public CDialogWithHelp {
public:
    CAssignFlagAllTracksDlg(UINT nId, const char* pszTitle, int nCheckId, const char* pszCheck,
                            QWidget* pParent);
    void DoDataExchange(CDataExchange& dx) override;
    BOOL m_bValue = FALSE;

private:
    int m_nCheckId;
};

class CAssignHideAllTracksDlg : public CAssignFlagAllTracksDlg {
public:
    enum { IDD = 284, IDC_HIDE = 1022 };
    explicit CAssignHideAllTracksDlg(QWidget* pParent = nullptr);
};

class CAssignMuteAllTracksDlg : public CAssignFlagAllTracksDlg {
public:
    enum { IDD = 285, IDC_MUTE = 1023 };
    explicit CAssignMuteAllTracksDlg(QWidget* pParent = nullptr);
};

// A value 0 to 127: pan or volume for all staves.
class CAssignValueAllTracksDlg : public CDialogWithHelp {
public:
    CAssignValueAllTracksDlg(UINT nId, const char* pszTitle, int nEditId, const char* pszLabel,
                             int nDefault, QWidget* pParent);
    void DoDataExchange(CDataExchange& dx) override;
    int m_nValue;

private:
    int m_nEditId;
};

class CAssignPanAllTracksDlg : public CAssignValueAllTracksDlg {
public:
    enum { IDD = 1551, IDC_PAN = 1270 };
    explicit CAssignPanAllTracksDlg(QWidget* pParent = nullptr);
};

class CAssignVolumeAllTracksDlg : public CAssignValueAllTracksDlg {
public:
    enum { IDD = 1550, IDC_VOLUME = 1884 };
    explicit CAssignVolumeAllTracksDlg(QWidget* pParent = nullptr);
};
