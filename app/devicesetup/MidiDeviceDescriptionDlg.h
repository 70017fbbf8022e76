// MIDI Device Description: moves device descriptions between a description file and the
// user's MIDI configuration. Import shows an ".mdd" or ".ins" file and copies a described
// device onto a port, or a described bank into a configured device. Export shows an ".mdd"
// file, adds configured devices and banks to it, removes descriptions from it and saves it
// under another name; every export step goes to the file at once.
#pragma once

#include "app/shell/help/DialogWithHelp.h"

#include <functional>
#include <memory>
#include <string>

class CMidiDeviceConfigView;
class CPatchesCtl;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace QV {
class CListMidiBank;
class CMidiDeviceConfigManager;
class CMidiDeviceDescriptionList;
} // namespace QV

class CNewManufacturerDlg : public CDialogWithHelp {
public:
    enum { IDD = 206, IDC_NAME = 1117 };
    explicit CNewManufacturerDlg(QWidget* pParent = nullptr);
    void DoDataExchange(CDataExchange& dx) override;

    std::string m_strName;
};

class CMidiDeviceDescriptionDlg : public CDialogWithHelp {
public:
    enum {
        IDD = 203,
        IDC_CLOSE = 1108,
        IDC_REMOVE = 1115,
        IDC_SAVE_AS = 1110,
        IDC_ICON = 1114,
        IDC_TRANSFER = 1109,
        IDC_FILE = 1113,
        IDC_CONFIGURATION = 1106,
        IDC_DESCRIPTIONS = 1105,
        IDC_INSTRUCTIONS = 1597,
        IDC_PATCHES = 1104,
    };
    // What a tree item stands for (its second item data).
    enum EKind {
        kRoot,
        kPort,
        kConfigDevice,
        kConfigBank,
        kManufacturer,
        kDeviceDescription,
        kBankDescription,
        kNewManufacturer,
    };
    static constexpr const char* kDeviceExists =
        "Cannot import device, because another one already exists with the same name.";
    static constexpr const char* kImportWhat =
        "Import a device on the right to a port on the left, or a bank on the right to a device "
        "on the left.";
    static constexpr const char* kExportWhat =
        "In the left panel, select the device or bank that you wish to export.";
    static constexpr const char* kExportToManufacturer =
        "In the right panel, select manufacturer to which your device description will be "
        "added. If the manufacturer is not listed, then select 'New Manufacturer'.";
    static constexpr const char* kExportBankToDevice =
        "In the left panel, select the device (and not a bank listed under a device)to which a "
        "new bank of patches will be imported.";

    // The view (not owned, may be null) shows the configuration changed by an import.
    CMidiDeviceDescriptionDlg(const std::string& path, bool bInstrumentDefinitions, bool bImport,
                              CMidiDeviceConfigView* pView, QWidget* pParent = nullptr);
    ~CMidiDeviceDescriptionDlg() override;

    BOOL OnInitDialog() override;
    // Help and F1: the topic of import or of export.
    BOOL OnHelpInfo() override;
    DWORD GetHelpTopic() const { return m_bImport ? 75 : 87; }

    void OnTransfer();
    void OnRemove();
    void OnSaveAs();
    void UpdateButtons();

    QTreeWidget* GetConfigurationTree() const { return m_pConfigTree; }
    QTreeWidget* GetDescriptionTree() const { return m_pDescriptionTree; }
    CPatchesCtl* GetPatches() const { return m_pPatches; }
    QV::CMidiDeviceDescriptionList& GetList() const { return *m_pList; }
    const std::string& GetPath() const { return m_strPath; }
    // The first item of the tree for the object, or null.
    static QTreeWidgetItem* FindItem(QTreeWidget* pTree, const void* pObject);

    // Asks for a new manufacturer's name (false: cancelled), and for the path to save as
    // (empty: cancelled); the standard forms ask with dialogs.
    std::function<bool(std::string& name)> m_askManufacturer;
    std::function<std::string(const std::string& proposed)> m_chooseSavePath;

private:
    void FillConfigurationTree(const void* pSelect);
    void FillDescriptionTree(const void* pSelect);
    void ShowPrograms(QTreeWidget* pTree);
    void Import(QTreeWidgetItem* pLeft, QTreeWidgetItem* pRight);
    void Export(QTreeWidgetItem* pLeft, QTreeWidgetItem* pRight);

    QPushButton* m_pClose = nullptr;
    QPushButton* m_pRemove = nullptr;
    QPushButton* m_pSaveAs = nullptr;
    QLabel* m_pIcon = nullptr;
    QPushButton* m_pTransfer = nullptr;
    QLineEdit* m_pFile = nullptr;
    QTreeWidget* m_pConfigTree = nullptr;
    QTreeWidget* m_pDescriptionTree = nullptr;
    QLabel* m_pInstructions = nullptr;
    CPatchesCtl* m_pPatches = nullptr;
    std::string m_strPath;
    bool m_bInstrumentDefinitions;
    bool m_bImport;
    std::unique_ptr<QV::CMidiDeviceDescriptionList> m_pList;
    CMidiDeviceConfigView* m_pView;
    // The bank whose programs the grid shows for a description.
    std::unique_ptr<QV::CListMidiBank> m_pShownBanks;
};

// The configuration window's Import and Export commands: a file is chosen (import) or
// proposed (export), then the dialog runs on it.
void RunDeviceDescriptionCommand(bool bImport, CMidiDeviceConfigView* pView);
