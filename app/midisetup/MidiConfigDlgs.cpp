/*
 * Builds the small MIDI setup dialogs in code and carries the user's choice between their widgets
 * and the configuration model. The constructors create the widgets and give them control ids,
 * OnInitDialog fills the lists that depend on the model, and the OK handlers read the choice back.
 * List entries mostly carry raw model pointers, stored with Data and read with Item, so those
 * objects must stay alive while a dialog is open. Cloning or renaming a device, connecting a
 * device and choosing ports to open change the model from the closing handler itself. The other
 * dialogs only leave their result in public members for the caller to read after OK.
 */
#include "app/midisetup/MidiConfigDlgs.h"

#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"

#include "app/shell/services/ShellContext.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "platform/ui/UiTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// OK and Cancel (and Help) under the dialog's rows.
QDialogButtonBox* AddButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    // The row is returned so that a caller can still alter it: CRenameConfigDlg puts another text
    // on the OK button. CConnectDeviceToPortDlg builds its own row, because its accepting button
    // must not close the dialog unchecked.
    auto* pButtons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &CDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &CDialog::reject);
    pDialog->AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    return pButtons;
}

// Reads back the pointer that Data stored with the current entry. It is null when nothing is
// current, and also for an entry added without data, since an invalid QVariant yields a null
// void*. The cast from void* is unchecked, so T must be exactly the pointer type that was handed
// to Data.
template <class T> T* Item(QComboBox* pCombo) {
    const int index = pCombo->currentIndex();
    return index < 0 ? nullptr : static_cast<T*>(pCombo->itemData(index).value<void*>());
}

// The same for a list widget, whose items keep the pointer under Qt::UserRole; the code that fills
// a list must use that role too. A null item is allowed and gives null.
template <class T> T* Item(QListWidgetItem* pItem) {
    return pItem == nullptr ? nullptr : static_cast<T*>(pItem->data(Qt::UserRole).value<void*>());
}

// Wrapping the pointer as void* lets one QVariant type serve ports, devices and configurations
// alike. The variant owns nothing and forgets the static type, which Item has to supply again.
QVariant Data(void* p) {
    return QVariant::fromValue(p);
}

// The first connection of the configuration on the port whose device records (bInput) or
// plays.
QV::CMidiDeviceConnection* ConnectionOnPort(QV::CMidiDeviceConfig* pConfig,
                                            const QV::CWindowsMidiPort* pPort, bool bInput) {
    // The direction is judged by the device's capability flags, not by the connection's own
    // m_bInput and m_bOutput, which say whether it is open. A connection that is closed at present
    // is therefore still found. Connections without a device are passed over, and when several
    // match, the first in list order wins.
    for (QV::CMidiDeviceConnection* p : *pConfig->GetConnections()) {
        if (p->m_pPort == pPort && p->m_pDevice != nullptr &&
            (bInput ? p->m_pDevice->m_bInput : p->m_pDevice->m_bOutput)) {
            return p;
        }
    }
    return nullptr;
}

} // namespace

// ---- Current configuration

CMidiDeviceConfigDlg::CMidiDeviceConfigDlg(QV::CMidiDeviceConfigManager* pManager,
                                           QV::CMidiDeviceConfig* pCurrent, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pManager(pManager), m_pCurrent(pCurrent) {
    setWindowTitle(QStringLiteral("MIDI Device Configuration"));
    m_pList = new QComboBox(this);
    SetControlId(m_pList, IDC_CONFIGURATIONS);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Current MIDI device configuration:"), this));
    pLayout->addWidget(m_pList);
    AddButtons(this, pLayout);
}

// Selects the entry of m_pCurrent. If that is null or not among the manager's configurations,
// selected stays 0 and the first entry is chosen.
BOOL CMidiDeviceConfigDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pList->clear();
    int selected = 0;
    for (QV::CMidiDeviceConfig* pConfig : *m_pManager->m_pConfigs) {
        if (pConfig == m_pCurrent) {
            // The count before adding is the index that the new entry is about to get: with two
            // entries already in the box, the current configuration lands at index 2.
            selected = m_pList->count();
        }
        m_pList->addItem(ShownName(pConfig->GetName()), Data(pConfig));
    }
    // An empty box gets -1, and Item then gives OnOK a null result.
    m_pList->setCurrentIndex(m_pList->count() > 0 ? selected : -1);
    return TRUE;
}

void CMidiDeviceConfigDlg::OnOK() {
    // Taken before the base class handles OK, so the result is in place when the dialog ends. It
    // points at the manager's own configuration, not at a copy, and stays null after Cancel.
    m_pResult = Item<QV::CMidiDeviceConfig>(m_pList);
    CDialogWithHelp::OnOK();
}

// ---- Configuration name

CRenameConfigDlg::CRenameConfigDlg(const std::string& name, BOOL bNew, BOOL bClone, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strName(name) {
    auto* pName = new QLineEdit(this);
    SetControlId(pName, IDC_NAME);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Device Configuration Name:"), this));
    pLayout->addWidget(pName);
    QDialogButtonBox* pButtons = AddButtons(this, pLayout);
    QPushButton* pOk = pButtons->button(QDialogButtonBox::Ok);
    // bClone is tested first, so it outranks bNew when both are set. With neither set the dialog
    // is a rename and the OK button keeps its standard text.
    if (bClone) {
        setWindowTitle(QStringLiteral("Save Configration As"));
        pOk->setText(QStringLiteral("Save As"));
    } else if (bNew) {
        setWindowTitle(QStringLiteral("New Device Configuration"));
        pOk->setText(QStringLiteral("Create Config"));
    } else {
        setWindowTitle(QStringLiteral("Rename Device Configuration"));
    }
}

// Runs in both directions: the Windows-1252 name is converted to UTF-8 for the edit field, and
// converted back only when saving. The comma test can search the UTF-8 bytes directly, because a
// comma byte never occurs inside a multi-byte character.
void CRenameConfigDlg::DoDataExchange(CDataExchange& dx) {
    std::string utf8 = Cp1252ToUtf8(m_strName);
    dx.Text(IDC_NAME, utf8);
    if (dx.m_bSaveAndValidate) {
        if (utf8.find(',') != std::string::npos) {
            dx.Fail(kCommaMessage);
        }
        m_strName = Utf8ToCp1252(utf8);
    }
}

// ---- Configuration to update

CSelectMidiConfigDlg::CSelectMidiConfigDlg(QV::CMidiDeviceConfigManager* pManager, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pManager(pManager) {
    setWindowTitle(QStringLiteral("Select MIDI Device Configuration"));
    m_pList = new QComboBox(this);
    SetControlId(m_pList, IDC_CONFIGURATIONS);
    auto* pLayout = new QVBoxLayout(this);
    auto* pText = new QLabel(
        QStringLiteral("Quillora has detected that MIDI ports have been added and/or removed on "
                       "your system.  Select below the MIDI device configuration that you would "
                       "like to update."),
        this);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    pLayout->addWidget(m_pList);
    pLayout->addWidget(new QLabel(
        QStringLiteral("The MIDI device configuration that you most recently used is listed first."),
        this));
    AddButtons(this, pLayout);
}

// Puts the current configuration first and skips it in the loop so that it is not listed twice:
// with First, Second and Third in the manager and Second current, the box shows Second, First,
// Third. Entries carry no pointer here, so OnOK has to find the configuration by its name.
BOOL CSelectMidiConfigDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pList->clear();
    QV::CMidiDeviceConfig* pCurrent = m_pManager->GetCurrentConfig();
    if (pCurrent != nullptr) {
        m_pList->addItem(ShownName(pCurrent->GetName()));
    }
    for (QV::CMidiDeviceConfig* pConfig : *m_pManager->m_pConfigs) {
        if (pConfig != pCurrent) {
            m_pList->addItem(ShownName(pConfig->GetName()));
        }
    }
    m_pList->setCurrentIndex(m_pList->count() > 0 ? 0 : -1);
    return TRUE;
}

void CSelectMidiConfigDlg::OnOK() {
    // TypedName turns the shown text back into the form that the lookup takes, the counterpart of
    // ShownName in OnInitDialog.
    m_pResult = m_pManager->FindConfigByName(TypedName(m_pList->currentText()));
    // When no configuration has the name, as with an empty box, the current one is taken instead.
    // The result can still be null if there is no current configuration, so a caller must allow
    // for that.
    if (m_pResult == nullptr) {
        m_pResult = m_pManager->GetCurrentConfig();
    }
    CDialogWithHelp::OnOK();
}

// ---- Copy of a device

CCloneDeviceDlg::CCloneDeviceDlg(QV::CMidiDevice* pDevice, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pDevice(pDevice) {
    setWindowTitle(QStringLiteral("Clone Device"));
    auto* pFrom = new QLineEdit(ShownName(pDevice->m_strName), this);
    pFrom->setEnabled(false);
    SetControlId(pFrom, IDC_FROM);
    auto* pName = new QLineEdit(this);
    SetControlId(pName, IDC_NEW_NAME);
    auto* pForm = new QFormLayout;
    pForm->addRow(QStringLiteral("Clone From Device:"), pFrom);
    pForm->addRow(QStringLiteral("New Device Name:"), pName);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    AddButtons(this, pLayout);
}

// On opening, this puts the default "New Device" or a name set by the caller into the field. On
// saving, it brings the typed name back for OnOK to use.
void CCloneDeviceDlg::DoDataExchange(CDataExchange& dx) {
    std::string utf8 = Cp1252ToUtf8(m_strNewName);
    dx.Text(IDC_NEW_NAME, utf8);
    if (dx.m_bSaveAndValidate) {
        m_strNewName = Utf8ToCp1252(utf8);
    }
}

void CCloneDeviceDlg::OnOK() {
    // The exchange must run first, because Duplicate below takes m_strNewName, which holds the old
    // value until then. A failed exchange leaves the dialog open and the model untouched.
    if (!UpdateData(TRUE)) {
        return;
    }
    // The copy is made with the list that owns the source device. If the owner is not a device
    // list, nothing is created and the dialog stays open.
    auto* pList = dynamic_cast<QV::CListMidiDevice*>(m_pDevice->GetOwner());
    if (pList == nullptr) {
        return;
    }
    m_pResult = m_pDevice->Duplicate(pList, m_strNewName);
    EndDialog(IDOK);
}

// ---- New name of a device

CRenameMIDIDevice::CRenameMIDIDevice(QV::CMidiDeviceConfigManager* pManager, QV::CMidiDevice* pDevice,
                                     QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pManager(pManager), m_pDevice(pDevice) {
    setWindowTitle(QStringLiteral("Rename MIDI Device"));
    auto* pOld = new QLineEdit(ShownName(pDevice->m_strName), this);
    pOld->setEnabled(false);
    SetControlId(pOld, IDC_OLD_NAME);
    m_pNewName = new QLineEdit(this);
    SetControlId(m_pNewName, IDC_NEW_NAME);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Rename this MIDI device from:"), this));
    pLayout->addWidget(pOld);
    pLayout->addWidget(new QLabel(QStringLiteral("To a name that is meaningful to you:"), this));
    pLayout->addWidget(m_pNewName);
    AddButtons(this, pLayout);
}

// Reads the field directly instead of going through DoDataExchange. Each refusal warns, returns
// the focus to the field and keeps the dialog open; the device is renamed only after both checks
// pass, so a refused name changes nothing.
void CRenameMIDIDevice::OnOK() {
    const std::string name = TypedName(m_pNewName->text());
    if (name.empty()) {
        ShowWarning(kEmptyMessage);
        m_pNewName->setFocus();
        return;
    }
    if (m_pManager->FindDeviceByName(name) != nullptr) {
        ShowWarning(kTakenMessage);
        m_pNewName->setFocus();
        return;
    }
    m_strNewName = name;
    // The model is renamed here, so the caller need not do it; m_strNewName only tells the caller
    // which name was given.
    m_pDevice->SetName(name);
    EndDialog(IDOK);
}

// ---- An external device on a port

CConnectDeviceToPortDlg::CConnectDeviceToPortDlg(QV::CMidiDeviceConfig* pConfig,
                                                 QV::CMidiConfigNode* pSelected, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pConfig(pConfig), m_pSelected(pSelected) {
    setWindowTitle(QStringLiteral("Connect External Device to Port"));
    m_pPorts = new QComboBox(this);
    SetControlId(m_pPorts, IDC_PORTS);
    m_pDevices = new QComboBox(this);
    SetControlId(m_pDevices, IDC_DEVICES);
    auto* pForm = new QFormLayout;
    pForm->addRow(QStringLiteral("MIDI In and/or Out Port:"), m_pPorts);
    pForm->addRow(QStringLiteral("External Device:"), m_pDevices);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* pConnect = pButtons->addButton(QStringLiteral("Connect"), QDialogButtonBox::AcceptRole);
    SetControlId(pConnect, IDC_CONNECT);
    // Only this handler can end the dialog with OK: the box's accepted signal is left unconnected,
    // so a choice that OnConnect refuses leaves the dialog open for another try.
    connect(pConnect, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
}

BOOL CConnectDeviceToPortDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    QV::CMidiDeviceConfigManager* pManager = m_pConfig->GetConfigManager();
    // The selected node may be a port, a connection or something else. The casts sort this out,
    // and a null result simply means no preselection for that box; a null m_pSelected is fine as
    // well.
    auto* pSelectedPort = dynamic_cast<QV::CWindowsMidiPort*>(m_pSelected);
    auto* pSelectedConnection = dynamic_cast<QV::CMidiDeviceConnection*>(m_pSelected);
    m_pPorts->clear();
    m_pDevices->clear();
    if (pManager != nullptr) {
        for (QV::CWindowsMidiPort* pPort : *pManager->m_pPorts) {
            // Only external ports are offered. If the selected port is internal it never matches,
            // and the combo box keeps its first entry as current, which Qt sets when an entry is
            // added to an empty box.
            if (pPort->m_bExternal) {
                m_pPorts->addItem(ShownName(pPort->m_strName), Data(pPort));
                if (pPort == pSelectedPort) {
                    m_pPorts->setCurrentIndex(m_pPorts->count() - 1);
                }
            }
        }
        for (QV::CMidiDevice* pDevice : *pManager->m_pDevices) {
            if (pDevice->m_bExternal) {
                m_pDevices->addItem(ShownName(pDevice->m_strName), Data(pDevice));
                if (pSelectedConnection != nullptr && pSelectedConnection->m_pDevice == pDevice) {
                    m_pDevices->setCurrentIndex(m_pDevices->count() - 1);
                }
            }
        }
    }
    // The placeholder texts are added without data, so Item returns null for them and OnConnect
    // asks for a choice instead of connecting. This also covers a configuration that has no
    // manager.
    if (m_pPorts->count() == 0) {
        m_pPorts->addItem(QString::fromLatin1(kNoPort));
    }
    if (m_pDevices->count() == 0) {
        m_pDevices->addItem(QString::fromLatin1(kNoDevice));
    }
    return TRUE;
}

void CConnectDeviceToPortDlg::OnConnect() {
    auto* pPort = Item<QV::CWindowsMidiPort>(m_pPorts);
    auto* pDevice = Item<QV::CMidiDevice>(m_pDevices);
    if (pPort == nullptr || pDevice == nullptr) {
        ShowSetupMessage(kChooseBoth);
        return;
    }
    // The question is asked only for a one-way port that does not suit the device: an input-only
    // port with a device that only plays asks, while a port with both directions never does.
    // Answering no keeps the dialog open.
    if (pPort->m_bInput && !pPort->m_bOutput && !pDevice->m_bInput && !AskSetupQuestion(kInOnly)) {
        return;
    }
    if (pPort->m_bOutput && !pPort->m_bInput && !pDevice->m_bOutput && !AskSetupQuestion(kOutOnly)) {
        return;
    }
    QV::CListMidiDeviceConnection* pConnections = m_pConfig->GetConnections();
    QV::CMidiDeviceConnection* pExisting = nullptr;
    // The lookups follow the directions that the port offers. A port with both tries FindByDevice
    // first and FindInputByDevice only if that found nothing; an input-only port goes straight to
    // the second.
    if (pPort->m_bOutput) {
        pExisting = pConnections->FindByDevice(pDevice);
    }
    if (pExisting == nullptr && pPort->m_bInput) {
        pExisting = pConnections->FindInputByDevice(pDevice);
    }
    // A connection that has no port does not block the new one; only a device already attached to
    // a port is refused, and the message names that port.
    if (pExisting != nullptr && pExisting->m_pPort != nullptr) {
        ShowSetupMessage(FormatText(kAlreadyConnected, {Cp1252ToUtf8(pExisting->m_pPort->m_strName)}));
        return;
    }
    // The connection is made at once in the configuration. m_pConnection and m_pDevice hand the
    // caller the new connection and its device, and both stay null if the dialog is cancelled.
    m_pConnection = pConnections->AddConnection(pPort, pDevice);
    m_pDevice = pDevice;
    EndDialog(IDOK);
}

// ---- Port properties

CPortPropertiesDlg::CPortPropertiesDlg(QV::CWindowsMidiPort* pPort, BOOL bDetected,
                                       BOOL bDetectedExternal, BOOL bExternal, BOOL bInputOpen,
                                       BOOL bOutputOpen, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_bDetected(bDetected), m_bDetectedExternal(bDetectedExternal),
      m_nExternal(bExternal ? 1 : 0), m_bInputOpen(bInputOpen), m_bOutputOpen(bOutputOpen) {
    setWindowTitle(QStringLiteral("Port Properties"));
    auto* pName = new QLabel(ShownName(pPort->m_strName), this);
    SetControlId(pName, IDC_NAME);
    // Not being detected takes precedence: bDetectedExternal matters for the text only when
    // bDetected is set.
    auto* pDetected = new QLabel(!bDetected          ? QStringLiteral("Not Detected")
                                 : bDetectedExternal ? QStringLiteral("External Port")
                                                     : QStringLiteral("Internal Port"),
                                 this);
    SetControlId(pDetected, IDC_DETECTED);
    auto* pKind = new QGroupBox(QStringLiteral("Internal or External"), this);
    auto* pInternal = new QRadioButton(QStringLiteral("Internal"), pKind);
    SetControlId(pInternal, IDC_INTERNAL);
    auto* pExternalButton = new QRadioButton(QStringLiteral("External"), pKind);
    SetControlId(pExternalButton, IDC_EXTERNAL);
    auto* pKindLayout = new QVBoxLayout(pKind);
    pKindLayout->addWidget(pInternal);
    pKindLayout->addWidget(pExternalButton);
    auto* pOpen = new QGroupBox(QStringLiteral("Open for MIDI Input and/or Output"), this);
    auto* pInput = new QCheckBox(QStringLiteral("Open for MIDI input (recording)"), pOpen);
    SetControlId(pInput, IDC_OPEN_INPUT);
    // A direction that the port cannot do is greyed out, so the user cannot switch it on. The box
    // still takes part in the exchange and shows the state that the caller passed in.
    pInput->setEnabled(pPort->m_bInput != FALSE);
    auto* pOutput = new QCheckBox(QStringLiteral("Open for MIDI output (playback)"), pOpen);
    SetControlId(pOutput, IDC_OPEN_OUTPUT);
    pOutput->setEnabled(pPort->m_bOutput != FALSE);
    auto* pOpenLayout = new QVBoxLayout(pOpen);
    pOpenLayout->addWidget(pInput);
    pOpenLayout->addWidget(pOutput);
    auto* pForm = new QFormLayout;
    pForm->addRow(QString(), pName);
    pForm->addRow(QStringLiteral("As detected by Windows:"), pDetected);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pForm);
    pLayout->addWidget(pKind);
    pLayout->addWidget(pOpen);
    AddButtons(this, pLayout);
}

// Moves the kind and the two open flags between members and widgets. Both radio buttons sit in one
// group box, so checking one clears the other, and reading the external button alone is enough.
// The ids must belong to radio buttons, since the cast results are used without a null check.
void CPortPropertiesDlg::DoDataExchange(CDataExchange& dx) {
    // The two buttons' ids are not consecutive, so they are not one radio group of the
    // exchange.
    auto* pExternal = qobject_cast<QRadioButton*>(dx.PrepareCtrl(IDC_EXTERNAL));
    auto* pInternal = qobject_cast<QRadioButton*>(dx.PrepareCtrl(IDC_INTERNAL));
    if (dx.m_bSaveAndValidate) {
        m_nExternal = pExternal->isChecked() ? 1 : 0;
    } else {
        (m_nExternal == 1 ? pExternal : pInternal)->setChecked(true);
    }
    dx.Check(IDC_OPEN_INPUT, m_bInputOpen);
    dx.Check(IDC_OPEN_OUTPUT, m_bOutputOpen);
}

void CPortPropertiesDlg::OnOK() {
    if (!UpdateData(TRUE)) {
        return;
    }
    // Asks only when Windows detected the port and the choice differs from what was detected: for
    // a port detected as external, choosing Internal compares false with true and asks. Comparing
    // with FALSE reduces the BOOL to a bool, so a nonzero value other than 1 cannot look like a
    // difference. The exchange above must come first, or m_nExternal would still hold the opening
    // value.
    if (m_bDetected && (m_nExternal == 1) != (m_bDetectedExternal != FALSE) &&
        !AskSetupQuestion(FormatText(kConfirm, {m_nExternal == 1 ? "external" : "internal"}))) {
        return;
    }
    // The port itself is not changed here; the caller reads the members and applies them.
    EndDialog(IDOK);
}

// ---- Port of an imported device

CPortForImportedDeviceDlg::CPortForImportedDeviceDlg(QV::CMidiDeviceConfig* pConfig,
                                                     QV::CWindowsMidiPort* pPreselected,
                                                     QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pConfig(pConfig), m_pPreselected(pPreselected) {
    setWindowTitle(QStringLiteral("Select MIDI Port"));
    m_pPorts = new QListWidget(this);
    SetControlId(m_pPorts, IDC_PORTS);
    auto* pLayout = new QVBoxLayout(this);
    auto* pText = new QLabel(QStringLiteral("Select the MIDI port which will be associated with "
                                            "(\"connected to\") the newly imported device:"),
                             this);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    pLayout->addWidget(m_pPorts);
    AddButtons(this, pLayout);
}

BOOL CPortForImportedDeviceDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pPorts->clear();
    if (QV::CMidiDeviceConfigManager* pManager = m_pConfig->GetConfigManager()) {
        for (QV::CWindowsMidiPort* pPort : *pManager->m_pPorts) {
            if (!pPort->m_bOutput) {
                continue;
            }
            // Passing the list as parent already adds the item to it, so no separate add call is
            // needed.
            auto* pItem = new QListWidgetItem(ShownName(pPort->m_strName), m_pPorts);
            pItem->setData(Qt::UserRole, Data(pPort));
            // A preselected port that cannot play was skipped above, so it never becomes the
            // current item.
            if (pPort == m_pPreselected) {
                m_pPorts->setCurrentItem(pItem);
            }
        }
    }
    return TRUE;
}

void CPortForImportedDeviceDlg::OnOK() {
    QListWidgetItem* pItem = m_pPorts->currentItem();
    // An item can be current without being selected, for instance with the keyboard focus alone,
    // so both are checked. The null test has to come first.
    if (pItem == nullptr || !pItem->isSelected()) {
        ShowSetupMessage(kChoosePort);
        return;
    }
    m_pResult = Item<QV::CWindowsMidiPort>(pItem);
    EndDialog(IDOK);
}

// ---- Ports to open

CSelectPortDlg::CSelectPortDlg(QV::CMidiDeviceConfig* pConfig, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pConfig(pConfig) {
    setWindowTitle(QStringLiteral("Select Port"));
    m_pInputs = new QListWidget(this);
    SetControlId(m_pInputs, IDC_INPUTS);
    m_pOutputs = new QListWidget(this);
    SetControlId(m_pOutputs, IDC_OUTPUTS);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Select MIDI ports to be opened."), this));
    pLayout->addWidget(new QLabel(QStringLiteral("Input ports:"), this));
    pLayout->addWidget(m_pInputs);
    pLayout->addWidget(new QLabel(QStringLiteral("Output ports:"), this));
    pLayout->addWidget(m_pOutputs);
    AddButtons(this, pLayout);
}

BOOL CSelectPortDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    QV::CMidiDeviceConfigManager* pManager = m_pConfig->GetConfigManager();
    if (pManager == nullptr) {
        return TRUE;
    }
    // Sorting works on a copy of the pointers, so the manager's own port order stays as it is.
    std::vector<QV::CWindowsMidiPort*> ports(pManager->m_pPorts->begin(), pManager->m_pPorts->end());
    // Sorted by name, byte by byte.
    std::stable_sort(ports.begin(), ports.end(), [](const auto* a, const auto* b) {
        return a->m_strName < b->m_strName;
    });
    // One pass fills each list, and a port with both directions appears in both.
    for (bool bInput : {true, false}) {
        QListWidget* pList = bInput ? m_pInputs : m_pOutputs;
        pList->clear();
        for (QV::CWindowsMidiPort* pPort : ports) {
            if (!(bInput ? pPort->m_bInput : pPort->m_bOutput)) {
                continue;
            }
            // The connection is found by what its device can do, but the check mark shows whether
            // that connection is open in this direction. A port without such a connection starts
            // unchecked.
            const QV::CMidiDeviceConnection* pConnection = ConnectionOnPort(m_pConfig, pPort, bInput);
            const bool bOpen =
                pConnection != nullptr && (bInput ? pConnection->m_bInput : pConnection->m_bOutput);
            auto* pItem = new QListWidgetItem(ShownName(pPort->m_strName), pList);
            pItem->setFlags(pItem->flags() | Qt::ItemIsUserCheckable);
            pItem->setCheckState(bOpen ? Qt::Checked : Qt::Unchecked);
            pItem->setData(Qt::UserRole, Data(pPort));
        }
    }
    return TRUE;
}

// Brings the connections in line with one list's check marks. pOwn is a connection whose device
// handles this list's direction, pOther one whose device handles the opposite direction; for a
// device that does both they can be the same connection.
void CSelectPortDlg::Apply(QListWidget* pList, bool bInput) {
    for (int i = 0; i < pList->count(); ++i) {
        QListWidgetItem* pItem = pList->item(i);
        auto* pPort = Item<QV::CWindowsMidiPort>(pItem);
        QV::CMidiDeviceConnection* pOwn = ConnectionOnPort(m_pConfig, pPort, bInput);
        QV::CMidiDeviceConnection* pOther = ConnectionOnPort(m_pConfig, pPort, !bInput);
        // Writes the flag of this list's direction only, so applying the input list never sets an
        // output flag directly.
        auto set = [bInput](QV::CMidiDeviceConnection* p, BOOL b) {
            if (bInput) {
                p->SetInput(b, TRUE);
            } else {
                p->SetOutput(b, TRUE);
            }
        };
        // An unchecked port closes its own connection in this direction but keeps the connection
        // itself. Without one there is nothing to close.
        if (pItem->checkState() != Qt::Checked) {
            if (pOwn != nullptr) {
                set(pOwn, FALSE);
            }
            continue;
        }
        // Tells whether the opposite connection is already open in this list's direction; its
        // device may lack that direction while the connection's flag is set.
        const bool bOtherTaken =
            pOther != nullptr && (bInput ? pOther->m_bInput : pOther->m_bOutput);
        // An own connection is preferred, then an opposite one that is still free. Checking a port
        // in the input list when its only device just plays gives pOwn null and pOther with
        // m_bInput FALSE, so SetInput is called on pOther and no second connection is made.
        if (pOwn != nullptr) {
            set(pOwn, TRUE);
        } else if (pOther != nullptr && !bOtherTaken) {
            set(pOther, TRUE);
        } else if (!pPort->m_bExternal) {
            // An internal port plays through its own synthesizer device.
            pPort->ConnectToConfig(m_pConfig);
        }
    }
}

// The model changes only here, so Cancel leaves it as it was. The output pass runs second and
// looks the connections up afresh, so it works with whatever the input pass added or opened.
void CSelectPortDlg::OnOK() {
    Apply(m_pInputs, true);
    Apply(m_pOutputs, false);
    EndDialog(IDOK);
}
