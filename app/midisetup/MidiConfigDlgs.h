// The small dialogs of the MIDI setup that choose, name and connect the objects of the
// device configuration: the current configuration, a configuration's name, the
// configuration to update when the ports changed, a device's copy and new name, an external
// device's port, a port's properties, the port of an imported device and the ports to open.
// Each works on the configuration model it is given; the caller applies what the dialog
// does not apply itself.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace QV {
class CMidiConfigNode;
class CMidiDevice;
class CMidiDeviceConfig;
class CMidiDeviceConfigManager;
class CMidiDeviceConnection;
class CWindowsMidiPort;
} // namespace QV

// Chooses the current configuration.
class CMidiDeviceConfigDlg : public CDialogWithHelp {
public:
    enum { IDD = 187, IDC_CONFIGURATIONS = 1057 };
    CMidiDeviceConfigDlg(QV::CMidiDeviceConfigManager* pManager, QV::CMidiDeviceConfig* pCurrent,
                         QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    QV::CMidiDeviceConfig* m_pResult = nullptr;

private:
    QV::CMidiDeviceConfigManager* m_pManager;
    QV::CMidiDeviceConfig* m_pCurrent;
    QComboBox* m_pList;
};

// A configuration's name: for a new configuration, a copy saved under a new name, or a
// rename. Commas are refused.
class CRenameConfigDlg : public CDialogWithHelp {
public:
    enum { IDD = 193, IDC_NAME = 1084 };
    static constexpr const char* kCommaMessage = "Commas not allowed in configuration name";
    CRenameConfigDlg(const std::string& name, BOOL bNew, BOOL bClone, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    std::string m_strName; // Windows-1252, as the model keeps names
};

// The configuration to update after MIDI ports were added or removed: the current one
// first.
class CSelectMidiConfigDlg : public CDialogWithHelp {
public:
    enum { IDD = 1816, IDC_CONFIGURATIONS = 1429 };
    explicit CSelectMidiConfigDlg(QV::CMidiDeviceConfigManager* pManager, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    QV::CMidiDeviceConfig* m_pResult = nullptr;

private:
    QV::CMidiDeviceConfigManager* m_pManager;
    QComboBox* m_pList;
};

// A copy of a device, with its banks, programs and drum notes, under a new name.
class CCloneDeviceDlg : public CDialogWithHelp {
public:
    enum { IDD = 468, IDC_FROM = 1794, IDC_NEW_NAME = 1185 };
    explicit CCloneDeviceDlg(QV::CMidiDevice* pDevice, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    std::string m_strNewName = "New Device";
    QV::CMidiDevice* m_pResult = nullptr;

private:
    QV::CMidiDevice* m_pDevice;
};

// A device's new name: not empty, and no other device's.
class CRenameMIDIDevice : public CDialogWithHelp {
public:
    enum { IDD = 1804, IDC_OLD_NAME = 1185, IDC_NEW_NAME = 1186 };
    static constexpr const char* kEmptyMessage = "Please enter a new name for the device";
    static constexpr const char* kTakenMessage =
        "Another device already has this name.  Please enter a different new name.";
    CRenameMIDIDevice(QV::CMidiDeviceConfigManager* pManager, QV::CMidiDevice* pDevice,
                      QWidget* pParent = nullptr);
    void OnOK() override;

    std::string m_strNewName;

private:
    QV::CMidiDeviceConfigManager* m_pManager;
    QV::CMidiDevice* m_pDevice;
    QLineEdit* m_pNewName;
};

// Connects an external device to an external port of the configuration.
class CConnectDeviceToPortDlg : public CDialogWithHelp {
public:
    enum { IDD = 467, IDC_PORTS = 1713, IDC_DEVICES = 1060, IDC_CONNECT = 1791 };
    static constexpr const char* kNoPort = "No external port found";
    static constexpr const char* kNoDevice = "No unassigned external device found";
    static constexpr const char* kChooseBoth = "Select a port and a device to be connected.";
    static constexpr const char* kInOnly =
        "The port is MIDI In only, but the device is not an input device. Do you wish to "
        "connect the port to the device anyway?";
    static constexpr const char* kOutOnly =
        "The port is MIDI Out only, but the device is not an output device. Do you wish to "
        "connect the port to the device anyway?";
    static constexpr const char* kAlreadyConnected =
        "This MIDI device is already connected to the port named: %s";
    // The selected node preselects its port, or the device of a selected connection.
    CConnectDeviceToPortDlg(QV::CMidiDeviceConfig* pConfig, QV::CMidiConfigNode* pSelected,
                            QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    // Connect: checks the choice, makes the connection and ends with OK.
    void OnConnect();

    QV::CMidiDeviceConnection* m_pConnection = nullptr;
    QV::CMidiDevice* m_pDevice = nullptr;

private:
    QV::CMidiDeviceConfig* m_pConfig;
    QV::CMidiConfigNode* m_pSelected;
    QComboBox* m_pPorts;
    QComboBox* m_pDevices;
};

// A port's kind (internal or external) and whether it is opened for input and output.
class CPortPropertiesDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 196,
        IDC_NAME = 1881,
        IDC_DETECTED = 1882,
        IDC_INTERNAL = 1874,
        IDC_EXTERNAL = 1877,
        IDC_OPEN_INPUT = 1599,
        IDC_OPEN_OUTPUT = 1516
    };
    static constexpr const char* kConfirm = "Are you sure that this Windows MIDI port is an %s "
                                            "port, even though Quillora detected it differently?";
    CPortPropertiesDlg(QV::CWindowsMidiPort* pPort, BOOL bDetected, BOOL bDetectedExternal,
                       BOOL bExternal, BOOL bInputOpen, BOOL bOutputOpen, QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;
    void OnOK() override;

    BOOL m_bDetected;
    BOOL m_bDetectedExternal;
    int m_nExternal; // 0 internal, 1 external
    BOOL m_bInputOpen;
    BOOL m_bOutputOpen;
};

// The port that a newly imported device is connected to: a port that can play.
class CPortForImportedDeviceDlg : public CDialogWithHelp {
public:
    enum { IDD = 2143, IDC_PORTS = 1595 };
    static constexpr const char* kChoosePort = "Please select a MIDI port.";
    CPortForImportedDeviceDlg(QV::CMidiDeviceConfig* pConfig, QV::CWindowsMidiPort* pPreselected,
                              QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override;

    QV::CWindowsMidiPort* m_pResult = nullptr;

private:
    QV::CMidiDeviceConfig* m_pConfig;
    QV::CWindowsMidiPort* m_pPreselected;
    QListWidget* m_pPorts;
};

// The ports to open for input and for output, checked in two lists sorted by name.
class CSelectPortDlg : public CDialogWithHelp {
public:
    enum { IDD = 2144, IDC_INPUTS = 1599, IDC_OUTPUTS = 1598 };
    explicit CSelectPortDlg(QV::CMidiDeviceConfig* pConfig, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    // Applies the checks to the configuration's connections.
    void OnOK() override;

private:
    void Apply(QListWidget* pList, bool bInput);

    QV::CMidiDeviceConfig* m_pConfig;
    QListWidget* m_pInputs;
    QListWidget* m_pOutputs;
};
