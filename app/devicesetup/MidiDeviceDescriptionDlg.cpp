/*
 * Moves devices and banks between the current MIDI configuration and a device description file.
 * Two trees show the two sides, the configuration on the left and the file on the right; items
 * carry a kind and an object pointer, and the pair of kinds selected decides what the transfer
 * button does. Import turns descriptions into configuration objects, while Export adds to the
 * description list m_pList and passes m_strPath along. After a transfer the changed tree is
 * rebuilt from its data, which destroys its old items. RunDeviceDescriptionCommand settles the
 * path and runs the dialog.
 */
#include "app/devicesetup/MidiDeviceDescriptionDlg.h"

#include "app/dialogs/PatchesCtl.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "app/shell/help/HelpWindow.h"
#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/DeviceDescription.h"
#include "engine/midi/config/Port.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiTypes.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An item keeps its object pointer under Qt::UserRole and its kind under this next role. The
// pointer is stored as a void*, so the kind has to be checked before ObjectOf casts it.
constexpr int kKindRole = Qt::UserRole + 1;

// Null when there is no MIDI system or it has no manager; the configuration tree then has only its
// root, and Import ends in a message.
QV::CMidiDeviceConfigManager* DescriptionConfigManager() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
}

// The text goes into nColumn, which sets port, device and bank apart, but both data values go into
// column 0, so KindOf and ObjectOf need not know the item's level.
QTreeWidgetItem* AddItem(QTreeWidgetItem* pParent, int nColumn, const std::string& text, void* pObject,
                         int nKind) {
    auto* pItem = new QTreeWidgetItem(pParent);
    pItem->setText(nColumn, ShownName(text));
    pItem->setData(0, Qt::UserRole, QVariant::fromValue(pObject));
    pItem->setData(0, kKindRole, nKind);
    return pItem;
}

// A null item gives -1, so callers can pass on the result of Selected without checking it.
int KindOf(const QTreeWidgetItem* pItem) {
    return pItem != nullptr ? pItem->data(0, kKindRole).toInt() : -1;
}

// T must be the type the pointer had when it was given to AddItem; the void* in between loses it.
template <class T> T* ObjectOf(const QTreeWidgetItem* pItem) {
    return pItem != nullptr ? static_cast<T*>(pItem->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

QTreeWidgetItem* Selected(const QTreeWidget* pTree) {
    const QList<QTreeWidgetItem*> items = pTree->selectedItems();
    return items.isEmpty() ? nullptr : items.front();
}

// Selects the item of the object with its parents expanded; without one the root opens.
void SelectObject(QTreeWidget* pTree, QTreeWidgetItem* pRoot, const void* pSelect) {
    // A null pSelect must not reach FindItem: the root stores no object and reads as null, so it
    // would be taken for the match.
    QTreeWidgetItem* pItem =
        pSelect != nullptr ? CMidiDeviceDescriptionDlg::FindItem(pTree, pSelect) : nullptr;
    if (pItem == nullptr) {
        pRoot->setExpanded(true);
        return;
    }
    // The parents are opened one by one, since an item under a closed parent would be selected out
    // of sight.
    for (QTreeWidgetItem* p = pItem->parent(); p != nullptr; p = p->parent()) {
        p->setExpanded(true);
    }
    // This raises itemSelectionChanged, so the buttons and the patch list follow the new selection
    // without a call from here.
    pTree->setCurrentItem(pItem);
    pItem->setSelected(true);
}

QTreeWidget* MakeTree(QWidget* pParent, int nID, const char* c0, const char* c1, const char* c2) {
    auto* pTree = new QTreeWidget(pParent);
    CDialog::SetControlId(pTree, nID);
    pTree->setColumnCount(3);
    pTree->setHeaderLabels({QString::fromLatin1(c0), QString::fromLatin1(c1), QString::fromLatin1(c2)});
    pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    pTree->setMinimumSize(400, 220);
    pTree->setColumnWidth(0, 170);
    pTree->setColumnWidth(1, 120);
    return pTree;
}

} // namespace

// ---- New manufacturer

CNewManufacturerDlg::CNewManufacturerDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Export New Manufacturer"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    auto* pName = new QLineEdit(this);
    SetControlId(pName, IDC_NAME);
    pForm->addRow(QStringLiteral("Manufacturer Name:"), pName);
    pLayout->addLayout(pForm);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    pLayout->addWidget(pButtons);
}

void CNewManufacturerDlg::DoDataExchange(CDataExchange& dx) {
    // The name is held in code page 1252, while the control takes UTF-8. It is converted back only
    // on saving, so loading the control leaves m_strName as it was.
    std::string utf8 = Cp1252ToUtf8(m_strName);
    dx.Text(IDC_NAME, utf8);
    if (dx.m_bSaveAndValidate) {
        m_strName = Utf8ToCp1252(utf8);
    }
}

// ---- Device descriptions

CMidiDeviceDescriptionDlg::CMidiDeviceDescriptionDlg(const std::string& path, bool bInstrumentDefinitions,
                                                     bool bImport, CMidiDeviceConfigView* pView,
                                                     QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strPath(path), m_bInstrumentDefinitions(bInstrumentDefinitions),
      m_bImport(bImport), m_pList(std::make_unique<QV::CMidiDeviceDescriptionList>()), m_pView(pView),
      m_pShownBanks(std::make_unique<QV::CListMidiBank>()) {
    setWindowTitle(QStringLiteral("Midi Device Description"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pFileRow = new QHBoxLayout;
    pFileRow->addWidget(new QLabel(QStringLiteral("Device Description File:"), this));
    m_pFile = new QLineEdit(this);
    m_pFile->setReadOnly(true);
    SetControlId(m_pFile, IDC_FILE);
    pFileRow->addWidget(m_pFile, 1);
    pLayout->addLayout(pFileRow);

    auto* pTrees = new QGridLayout;
    pTrees->addWidget(new QLabel(QStringLiteral("Your current MIDI device configuration:"), this), 0, 0);
    m_pConfigTree = MakeTree(this, IDC_CONFIGURATION, "Port (output)", "Device", "Bank");
    pTrees->addWidget(m_pConfigTree, 1, 0);
    auto* pMiddle = new QGroupBox(this);
    auto* pMiddleLayout = new QVBoxLayout(pMiddle);
    m_pInstructions = new QLabel(pMiddle);
    m_pInstructions->setWordWrap(true);
    m_pInstructions->setFixedWidth(170);
    m_pInstructions->setMinimumHeight(130);
    m_pInstructions->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    SetControlId(m_pInstructions, IDC_INSTRUCTIONS);
    m_pTransfer = new QPushButton(pMiddle);
    SetControlId(m_pTransfer, IDC_TRANSFER);
    m_pIcon = new QLabel(pMiddle);
    SetControlId(m_pIcon, IDC_ICON);
    m_pIcon->setAlignment(Qt::AlignCenter);
    m_pIcon->setMinimumHeight(40);
    m_pRemove = new QPushButton(QStringLiteral("Remove"), pMiddle);
    SetControlId(m_pRemove, IDC_REMOVE);
    pMiddleLayout->addWidget(m_pInstructions);
    pMiddleLayout->addWidget(m_pTransfer);
    pMiddleLayout->addWidget(m_pIcon);
    pMiddleLayout->addWidget(m_pRemove);
    pMiddleLayout->addStretch();
    pTrees->addWidget(pMiddle, 1, 1);
    pTrees->addWidget(new QLabel(QStringLiteral("Devices in the device description file:"), this), 0, 2);
    m_pDescriptionTree = MakeTree(this, IDC_DESCRIPTIONS, "Manufacturer", "Device", "Bank");
    pTrees->addWidget(m_pDescriptionTree, 1, 2);
    pLayout->addLayout(pTrees);

    pLayout->addWidget(new QLabel(QStringLiteral("Review patch names for currently selected bank:"), this));
    m_pPatches = new CPatchesCtl(this);
    SetControlId(m_pPatches, IDC_PATCHES);
    m_pPatches->setFixedHeight(8 * m_pPatches->verticalHeader()->defaultSectionSize() + 24);
    pLayout->addWidget(m_pPatches);

    auto* pButtons = new QDialogButtonBox(this);
    m_pSaveAs = pButtons->addButton(QStringLiteral("Save As..."), QDialogButtonBox::ActionRole);
    SetControlId(m_pSaveAs, IDC_SAVE_AS);
    m_pClose = pButtons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    SetControlId(m_pClose, IDC_CLOSE);
    AddHelpButton(pButtons);
    // Drops the connection from this signal to the dialog that AddHelpButton made, so that a press
    // runs OnHelpInfo alone.
    QObject::disconnect(pButtons, &QDialogButtonBox::helpRequested, this, nullptr);
    QObject::connect(pButtons, &QDialogButtonBox::helpRequested, this, [this] { OnHelpInfo(); });
    pLayout->addWidget(pButtons);

    QObject::connect(m_pClose, &QPushButton::clicked, this, [this] { EndDialog(IDOK); });
    QObject::connect(m_pTransfer, &QPushButton::clicked, this, [this] { OnTransfer(); });
    QObject::connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemove(); });
    QObject::connect(m_pSaveAs, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    // Both trees feed the one patch list, so it shows the bank of whichever selection changed
    // last, and no bank if that item is something else.
    QObject::connect(m_pConfigTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        ShowPrograms(m_pConfigTree);
    });
    QObject::connect(m_pDescriptionTree, &QTreeWidget::itemSelectionChanged, this, [this] {
        UpdateButtons();
        ShowPrograms(m_pDescriptionTree);
    });

    // Export calls this for the name of a new manufacturer; false, on cancel, ends the export with
    // nothing added.
    m_askManufacturer = [this](std::string& name) {
        CNewManufacturerDlg dialog(this);
        if (dialog.DoModal() != IDOK) {
            return false;
        }
        name = dialog.m_strName;
        return true;
    };
    // An empty result means that the user cancelled, and OnSaveAs then keeps the old path.
    m_chooseSavePath = [this](const std::string& proposed) {
        return QFileDialog::getSaveFileName(this, QString(), QString::fromStdString(proposed),
                                            QStringLiteral("MIDI Device Description (*.mdd);;All Files (*)"))
            .toStdString();
    };
}

CMidiDeviceDescriptionDlg::~CMidiDeviceDescriptionDlg() = default;

BOOL CMidiDeviceDescriptionDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    if (m_bImport) {
        setWindowTitle(m_bInstrumentDefinitions ? QStringLiteral("Import Cakewalk Instrument Definition")
                                                : QStringLiteral("Import MIDI Device Description"));
    } else {
        setWindowTitle(m_bInstrumentDefinitions ? QStringLiteral("Export Cakewalk Instrument Definition")
                                                : QStringLiteral("Export MIDI Device Description"));
    }
    m_pIcon->setPixmap(style()
                           ->standardIcon(m_bImport ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight)
                           .pixmap(32, 32));
    // Import only reads the file.
    m_pSaveAs->setVisible(!m_bImport);
    m_pRemove->setVisible(!m_bImport);
    m_pFile->setText(QString::fromStdString(m_strPath));
    m_pTransfer->setText(m_bImport ? QStringLiteral("Import") : QStringLiteral("Export"));
    m_pInstructions->setText(
        m_bImport ? QStringLiteral("Select a port on the left and a device on the right. Or, select a "
                                   "device on the left and a bank on the right.")
                  : QStringLiteral("Select a device on the left a manufacturer or 'New Manufacturer' on "
                                   "the right. Or, select a bank on the left and a device on the right."));
    m_pPatches->Initialize(true, nullptr);
    {
        // The block ends the wait cursor before CheckDescriptionsFound runs. The description tree
        // is filled after the read because it is built from m_pList.
        CWaitCursor wait;
        FillConfigurationTree(nullptr);
        if (m_bInstrumentDefinitions) {
            // Both readers fill the same list, so from here on the format of the file makes no
            // difference to the trees.
            m_pList->ImportInstrumentDefinitions(m_strPath);
        } else {
            m_pList->Read(m_strPath);
        }
        FillDescriptionTree(nullptr);
    }
    // An export may name a new file; an import reads one the user chose.
    if (m_bImport)
        CheckDescriptionsFound(*m_pList, m_strPath);
    m_pRemove->setEnabled(false);
    UpdateButtons();
    return TRUE;
}

BOOL CMidiDeviceDescriptionDlg::OnHelpInfo() {
    ShowHelpTopic(GetHelpTopic());
    return TRUE;
}

// Items are visited from the top down and the first match wins. A device connected to two output
// ports has an item under each, and the one under the earlier port is returned.
QTreeWidgetItem* CMidiDeviceDescriptionDlg::FindItem(QTreeWidget* pTree, const void* pObject) {
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it) {
        if (ObjectOf<void>(*it) == pObject) {
            return *it;
        }
    }
    return nullptr;
}

// Rebuilds the left tree as port, device and bank, reaching the devices through the
// configuration's connections, so a device without an output port does not appear. clear()
// destroys the old items, so a caller must not use an item pointer it took before this call.
void CMidiDeviceDescriptionDlg::FillConfigurationTree(const void* pSelect) {
    m_pConfigTree->clear();
    auto* pRoot = new QTreeWidgetItem(m_pConfigTree);
    pRoot->setText(0, QStringLiteral("MIDI Ports"));
    pRoot->setData(0, kKindRole, int(kRoot));
    QV::CMidiDeviceConfigManager* pManager = DescriptionConfigManager();
    QV::CMidiDeviceConfig* pConfig = pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
    if (pManager != nullptr) {
        for (QV::CWindowsMidiPort* pPort : *pManager->m_pPorts) {
            if (!pPort->m_bOutput) {
                continue;
            }
            QTreeWidgetItem* pPortItem = AddItem(pRoot, 0, pPort->m_strName, pPort, kPort);
            // Without a current configuration the ports are still listed, with nothing under them.
            if (pConfig == nullptr) {
                continue;
            }
            for (QV::CMidiDeviceConnection* p : *pConfig->GetConnections()) {
                if (p->m_pPort != pPort || p->m_pDevice == nullptr) {
                    continue;
                }
                QTreeWidgetItem* pDeviceItem = AddItem(pPortItem, 1, p->m_pDevice->m_strName, p->m_pDevice, kConfigDevice);
                for (QV::CMidiBank* pBank : *p->m_pDevice->GetBanks()) {
                    AddItem(pDeviceItem, 2, pBank->m_strName, pBank, kConfigBank);
                }
            }
        }
    }
    SelectObject(m_pConfigTree, pRoot, pSelect);
}

// The items point straight at objects held by m_pList, so when one of those is removed its item
// has to go too, as OnRemove sees to.
void CMidiDeviceDescriptionDlg::FillDescriptionTree(const void* pSelect) {
    m_pDescriptionTree->clear();
    auto* pRoot = new QTreeWidgetItem(m_pDescriptionTree);
    pRoot->setText(0, QStringLiteral("Manufacturers/Devices/Banks"));
    pRoot->setData(0, kKindRole, int(kRoot));
    for (const auto& pManufacturer : m_pList->m_manufacturers) {
        QTreeWidgetItem* pMfgItem = AddItem(pRoot, 0, pManufacturer->m_strName, pManufacturer.get(), kManufacturer);
        for (const auto& pDevice : pManufacturer->m_devices) {
            QTreeWidgetItem* pDeviceItem = AddItem(pMfgItem, 1, pDevice->m_strName, pDevice.get(), kDeviceDescription);
            for (const auto& pBank : pDevice->m_banks) {
                AddItem(pDeviceItem, 2, pBank->m_strName, pBank.get(), kBankDescription);
            }
        }
    }
    if (!m_bImport) {
        QTreeWidgetItem* pNew = AddItem(pRoot, 0, "New Manufacturer", nullptr, kNewManufacturer);
        // Gives the entry a pointer of its own, to itself, as there is no manufacturer behind it.
        // It must not be read as a CDeviceManufacturer, so Export tests for kNewManufacturer
        // before it calls ObjectOf.
        pNew->setData(0, Qt::UserRole, QVariant::fromValue<void*>(pNew));
    }
    SelectObject(m_pDescriptionTree, pRoot, pSelect);
}

// A transfer needs a matching pair: the thing to move on one side and what will hold it on the
// other. When importing, a port takes a device description and a device takes a bank description;
// when exporting, a manufacturer takes a device and a device description takes a bank.
void CMidiDeviceDescriptionDlg::UpdateButtons() {
    const int nLeft = KindOf(Selected(m_pConfigTree));
    const int nRight = KindOf(Selected(m_pDescriptionTree));
    bool bTransfer = false;
    if (nLeft > kRoot && nRight > kRoot) {
        if (m_bImport) {
            bTransfer = (nLeft == kPort && nRight == kDeviceDescription) ||
                        (nLeft == kConfigDevice && nRight == kBankDescription);
        } else {
            bTransfer = (nLeft == kConfigDevice && (nRight == kManufacturer || nRight == kNewManufacturer)) ||
                        (nLeft == kConfigBank && nRight == kDeviceDescription);
        }
    }
    m_pTransfer->setEnabled(bTransfer);
    // Devices and banks in the file can be removed, but not a manufacturer; OnRemove makes the
    // same test.
    m_pRemove->setEnabled(!m_bImport && (nRight == kDeviceDescription || nRight == kBankDescription));
}

void CMidiDeviceDescriptionDlg::ShowPrograms(QTreeWidget* pTree) {
    QTreeWidgetItem* pItem = Selected(pTree);
    m_pShownBanks->DeleteAllElements();
    const QV::CMidiBank* pShown = nullptr;
    if (KindOf(pItem) == kConfigBank) {
        pShown = ObjectOf<QV::CMidiBank>(pItem);
    } else if (KindOf(pItem) == kBankDescription) {
        const auto* pDescription = ObjectOf<QV::CBankDescription>(pItem);
        // The patch list works on a CMidiBank, so a bank description is turned into a temporary
        // one with its programs filled in. It is built on m_pShownBanks, apart from the
        // configuration, and that list is emptied at the next selection.
        auto* pBank = new QV::CMidiBank(m_pShownBanks.get(), pDescription->m_nValue, pDescription->m_strName);
        pDescription->FillProgramList(pBank->GetPrograms());
        pShown = pBank;
    }
    // pShown is still null for ports, devices and manufacturers, which leaves the list without a
    // bank.
    m_pPatches->Initialize(true, pShown);
}

void CMidiDeviceDescriptionDlg::OnTransfer() {
    QTreeWidgetItem* pLeft = Selected(m_pConfigTree);
    QTreeWidgetItem* pRight = Selected(m_pDescriptionTree);
    if (m_bImport) {
        Import(pLeft, pRight);
    } else {
        Export(pLeft, pRight);
    }
}

void CMidiDeviceDescriptionDlg::Import(QTreeWidgetItem* pLeft, QTreeWidgetItem* pRight) {
    QV::CMidiDeviceConfigManager* pManager = DescriptionConfigManager();
    QV::CMidiDeviceConfig* pConfig = pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
    if (KindOf(pLeft) == kPort && KindOf(pRight) == kDeviceDescription && pConfig != nullptr) {
        const auto* pDescription = ObjectOf<QV::CDeviceDescription>(pRight);
        // A second device of the same name is refused. The test comes before CreateConfigDevice,
        // so a refused import has changed nothing.
        if (pManager->FindDeviceByName(pDescription->m_strName) != nullptr) {
            ShowSetupMessage(kDeviceExists);
            return;
        }
        QV::CMidiDevice* pDevice = pDescription->CreateConfigDevice(*pManager, true);
        QV::CMidiDeviceConnection* pConnection =
            pConfig->GetConnections()->AddConnection(ObjectOf<QV::CWindowsMidiPort>(pLeft), pDevice);
        // Without a connection the device is neither made the default output nor selected in the
        // view, and the refilled tree, which lists connected devices, just opens at its root.
        if (pConnection != nullptr) {
            pConfig->SetDefaultOutputDevice(pDevice);
        }
        if (m_pView != nullptr) {
            if (pConnection != nullptr) {
                m_pView->Select(pConnection);
            }
            m_pView->Refresh();
        }
        FillConfigurationTree(pDevice);
        return;
    }
    if (KindOf(pLeft) == kConfigDevice && KindOf(pRight) == kBankDescription) {
        QV::CMidiBank* pBank =
            ObjectOf<QV::CBankDescription>(pRight)->CreateConfigBank(ObjectOf<QV::CMidiDevice>(pLeft), true);
        // The new bank is selected in the refilled tree, and the selection handler then shows its
        // patches.
        FillConfigurationTree(pBank);
        return;
    }
    // Reached for other pairs, and also for a port and a device description when there is no
    // current configuration.
    ShowSetupMessage(kImportWhat);
    FillConfigurationTree(nullptr);
}

void CMidiDeviceDescriptionDlg::Export(QTreeWidgetItem* pLeft, QTreeWidgetItem* pRight) {
    CWaitCursor wait;
    const int nLeft = KindOf(pLeft);
    const int nRight = KindOf(pRight);
    // The button is enabled only for matching pairs, but the kinds are tested again here, with a
    // separate message for each sort of mismatch.
    if (nLeft != kConfigDevice && nLeft != kConfigBank) {
        ShowSetupMessage(kExportWhat);
        return;
    }
    if (nLeft == kConfigDevice) {
        if (nRight != kManufacturer && nRight != kNewManufacturer) {
            ShowSetupMessage(kExportToManufacturer);
            return;
        }
        QV::CDeviceManufacturer* pManufacturer = nullptr;
        if (nRight == kNewManufacturer) {
            std::string name;
            if (!m_askManufacturer(name)) {
                return;
            }
            pManufacturer = m_pList->AddManufacturer(name, m_strPath);
        } else {
            pManufacturer = ObjectOf<QV::CDeviceManufacturer>(pRight);
        }
        QV::CDeviceDescription* pDescription =
            pManufacturer->ExportDevice(*ObjectOf<QV::CMidiDevice>(pLeft), m_strPath, true);
        // The rebuild destroys pRight, so it comes after the last use of it; the exported device
        // is then found again by its description pointer.
        FillDescriptionTree(pDescription);
        return;
    }
    if (nRight != kDeviceDescription) {
        ShowSetupMessage(kExportBankToDevice);
        return;
    }
    QV::CBankDescription* pBank =
        ObjectOf<QV::CDeviceDescription>(pRight)->ExportBank(*ObjectOf<QV::CMidiBank>(pLeft), m_strPath);
    FillDescriptionTree(pBank);
}

void CMidiDeviceDescriptionDlg::OnRemove() {
    QTreeWidgetItem* pItem = Selected(m_pDescriptionTree);
    const int nKind = KindOf(pItem);
    if (m_bImport || (nKind != kDeviceDescription && nKind != kBankDescription)) {
        return;
    }
    if (nKind == kDeviceDescription) {
        auto* pDevice = ObjectOf<QV::CDeviceDescription>(pItem);
        // The parent item holds the owner: FillDescriptionTree puts devices under manufacturers
        // and banks under devices, so for both kinds the parent exists and has the type it is cast
        // to here.
        ObjectOf<QV::CDeviceManufacturer>(pItem->parent())->RemoveDevice(pDevice, m_strPath);
    } else {
        ObjectOf<QV::CDeviceDescription>(pItem->parent())
            ->RemoveBank(ObjectOf<QV::CBankDescription>(pItem), m_strPath);
    }
    // The item goes together with its child items, so none is left pointing at a removed
    // description. The tree is not rebuilt, so the other branches stay as the user opened them.
    delete pItem;
    UpdateButtons();
    ShowPrograms(m_pDescriptionTree);
}

void CMidiDeviceDescriptionDlg::OnSaveAs() {
    const std::string path = m_chooseSavePath(m_strPath);
    if (path.empty()) {
        return;
    }
    // Later exports and removals are given the new path too, not just this write.
    m_strPath = path;
    {
        CWaitCursor wait;
        m_pList->WriteManufacturers(m_strPath, true);
    }
    m_pFile->setText(QString::fromStdString(m_strPath));
}

// Import asks for a file and stops if none is chosen. Export asks nothing and starts from a fixed
// file name in the data folder, which Save As can change later.
void RunDeviceDescriptionCommand(bool bImport, CMidiDeviceConfigView* pView) {
    const std::string proposed = GetDataFolder() + "/Quillora.mdd";
    std::string path = proposed;
    if (bImport) {
        path = QFileDialog::getOpenFileName(
                   pView, QStringLiteral("Import MIDI Device Description from File"),
                   QString::fromStdString(proposed),
                   QStringLiteral("Cakewalk (*.ins) and Quillora (*.mdd) (*.ins *.mdd);;"
                                  "Cakewalk Instrument Definition (*.ins);;"
                                  "MIDI Device Description (*.mdd);;All Files (*)"))
                   .toStdString();
        if (path.empty()) {
            return;
        }
    }
    // The extension alone decides which reader is used, in any letter case: "Synth.INS" is read as
    // instrument definitions. The export path ends in .mdd, so this can be true only for an
    // import.
    const bool bIns = QFileInfo(QString::fromStdString(path)).suffix().compare(QStringLiteral("ins"), Qt::CaseInsensitive) == 0;
    // pView is passed twice: as the view to refresh after a device is imported, and as the
    // dialog's parent.
    CMidiDeviceDescriptionDlg dialog(path, bIns, bImport, pView, pView);
    dialog.DoModal();
}
