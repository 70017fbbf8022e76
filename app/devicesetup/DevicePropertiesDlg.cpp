/*
 * Runs the property dialog of one MIDI device and of its list of banks. The constructor builds the
 * controls and connects them, OnInitDialog loads the device's values into members, and
 * DoDataExchange moves most of these between members and controls. Bank commands work on the
 * device at once and then rebuild the list, whose rows carry pointers to the device's banks. OnOK
 * validates the typed name and drum channels first and then stores the waiting values, so a
 * refused entry keeps the dialog open. It also updates MIDI ports that are already in use.
 */
#include "app/devicesetup/DevicePropertiesDlg.h"

#include "app/devicesetup/DrumNoteDlg.h"
#include "app/devicesetup/PatchNamesDlg.h"
#include "app/midisetup/BankPropertiesDlg.h"
#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "platform/ui/UiTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The position in this table is the bank-select mode stored in the device, so the order must not
// change. The loop in OnInitDialog counts on five entries.
const char* const kMethodNames[] = {"Normal", "Ctl 0", "Ctl 32", "Patch 100 to 127", "None"};

QV::CMidiDeviceConfigManager* Manager() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
}

} // namespace

// pDevice must not be null, because its settings are read at once. pConfig may be null; the dialog
// then leaves the choice of default device alone.
CDevicePropertiesDlg::CDevicePropertiesDlg(QV::CMidiDeviceConfig* pConfig, QV::CMidiDevice* pDevice,
                                           QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pConfig(pConfig), m_pDevice(pDevice) {
    // No control of this dialog edits the SysEx settings. They are kept here so that OnOK can pass
    // them back with the rest.
    m_bSysExRecord = pDevice->m_bSysExRecord;
    m_bSysExSend = pDevice->m_bSysExSend;
    m_nSysExBufferCount = pDevice->m_nSysExBufferCount;
    m_nSysExBufferSize = pDevice->m_nSysExBufferSize;
    m_nSysExDelay = pDevice->m_nSysExDelay;
    setWindowTitle(QStringLiteral("Device Properties"));

    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QFormLayout;
    auto* pName = new QLineEdit(this);
    SetControlId(pName, IDC_NAME);
    pTop->addRow(QStringLiteral("Device Name:"), pName);
    m_pKind = new QLabel(QStringLiteral("internal or external device"), this);
    SetControlId(m_pKind, IDC_KIND);
    pTop->addRow(QString(), m_pKind);
    pLayout->addLayout(pTop);

    auto* pPlayback = new QGroupBox(QStringLiteral("Playback Properties"), this);
    auto* pPlaybackForm = new QFormLayout(pPlayback);
    m_pOutput = new QCheckBox(QStringLiteral("Is MIDI Output Device"), pPlayback);
    SetControlId(m_pOutput, IDC_OUTPUT);
    m_pDefault = new QCheckBox(QStringLiteral("Is Default Output Device"), pPlayback);
    SetControlId(m_pDefault, IDC_DEFAULT);
    pPlaybackForm->addRow(m_pOutput);
    pPlaybackForm->addRow(m_pDefault);
    m_pMethods = new QComboBox(pPlayback);
    SetControlId(m_pMethods, IDC_METHOD);
    pPlaybackForm->addRow(QStringLiteral("Bank Select Method:"), m_pMethods);
    auto* pDelayRow = new QHBoxLayout;
    auto* pDelay = new QLineEdit(pPlayback);
    SetControlId(pDelay, IDC_DELAY);
    pDelayRow->addWidget(pDelay);
    pDelayRow->addWidget(new QLabel(QStringLiteral("msecs"), pPlayback));
    pPlaybackForm->addRow(QStringLiteral("Anticipate Playback Delay:"), pDelayRow);
    auto* pDrums = new QLineEdit(pPlayback);
    SetControlId(pDrums, IDC_DRUM_CHANNELS);
    pPlaybackForm->addRow(QStringLiteral("Drum Channel Number(s):"), pDrums);
    pLayout->addWidget(pPlayback);

    auto* pRecording = new QGroupBox(QStringLiteral("Recording Properties"), this);
    auto* pRecordingLayout = new QVBoxLayout(pRecording);
    m_pInput = new QCheckBox(QStringLiteral("Is MIDI Input Device"), pRecording);
    SetControlId(m_pInput, IDC_INPUT);
    m_pEcho = new QCheckBox(QStringLiteral("Echo MIDI Input to Output"), pRecording);
    SetControlId(m_pEcho, IDC_ECHO);
    pRecordingLayout->addWidget(m_pInput);
    pRecordingLayout->addWidget(m_pEcho);
    pLayout->addWidget(pRecording);

    pLayout->addWidget(new QLabel(QStringLiteral("Banks:"), this));
    auto* pBankRow = new QHBoxLayout;
    m_pBanks = new QListWidget(this);
    SetControlId(m_pBanks, IDC_BANKS);
    pBankRow->addWidget(m_pBanks, 1);
    auto* pBankButtons = new QVBoxLayout;
    // The click handler captures pHandler by value because it outlives this constructor, whereas
    // the outer lambda runs only here and may use references.
    const auto addButton = [&](int nID, const char* text, void (CDevicePropertiesDlg::*pHandler)()) {
        auto* pButton = new QPushButton(QString::fromLatin1(text), this);
        SetControlId(pButton, nID);
        // Qt would otherwise let a focused bank button become the dialog's default button and
        // answer the Enter key in place of OK.
        pButton->setAutoDefault(false);
        QObject::connect(pButton, &QPushButton::clicked, this, [this, pHandler] { (this->*pHandler)(); });
        pBankButtons->addWidget(pButton);
    };
    addButton(IDC_ADD_BANK, "Add Bank", &CDevicePropertiesDlg::OnAddBank);
    addButton(IDC_EDIT_BANK, "Edit Bank", &CDevicePropertiesDlg::OnEditBank);
    addButton(IDC_DELETE_BANK, "Delete Bank", &CDevicePropertiesDlg::OnDeleteBank);
    addButton(IDC_PATCH_NAMES, "Edit Patch Names", &CDevicePropertiesDlg::OnEditPatchNames);
    addButton(IDC_DRUM_NOTES, "Edit Drum Notes", &CDevicePropertiesDlg::OnEditDrumNotes);
    addButton(IDC_GENERAL_MIDI, "Set General MIDI", &CDevicePropertiesDlg::OnSetGeneralMidi);
    pBankButtons->addStretch();
    pBankRow->addLayout(pBankButtons);
    pLayout->addLayout(pBankRow);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    pLayout->addWidget(pButtons);

    // These signals come from the user's actions, not from code that sets the controls, so loading
    // the values does not run the handlers.
    QObject::connect(m_pInput, &QCheckBox::clicked, this, [this] { OnInputClicked(); });
    QObject::connect(m_pEcho, &QCheckBox::clicked, this, [this] { OnEchoClicked(); });
    QObject::connect(m_pMethods, &QComboBox::activated, this, [this] { OnMethodChosen(); });

    // These three functions can be replaced from outside. This one ignores the flag for a new bank
    // and passes m_nMethod as it is at the time of the call, so a method chosen but not yet stored
    // already counts. The outputs are filled on cancel too; RunBankDialog uses them only after
    // IDOK.
    m_bankDialog = [this](QV::CMidiBank* pBank, bool, std::string& name, int& nValue, BOOL& bDefault) {
        CBankPropertiesDlg dialog(m_pDevice, pBank, m_nMethod, this);
        const int nResult = dialog.DoModal();
        name = dialog.m_strName;
        nValue = dialog.m_nBankValue;
        bDefault = dialog.m_bDefault;
        return nResult;
    };
    m_patchNamesDialog = [this](QV::CMidiBank* pBank) {
        CPatchNamesDlg dialog(pBank, this);
        return dialog.DoModal();
    };
    m_drumNotesDialog = [this](QV::CMidiBank* pBank) {
        CDrumNoteDlg dialog(pBank, this);
        return dialog.DoModal();
    };
}

BOOL CDevicePropertiesDlg::OnInitDialog() {
    // The device holds its text in code page 1252 and the dialog works in UTF-8. OnOK converts
    // back before comparing or storing.
    m_strName = Cp1252ToUtf8(m_pDevice->m_strName);
    const bool bExternal = m_pDevice->m_bExternal != FALSE;
    m_strKind = bExternal ? "External MIDI Device" : "Internal Software Synth";
    m_pKind->setText(QString::fromLatin1(m_strKind.c_str()));
    // For the internal synth the input and output boxes cannot be changed, though they still show
    // the device's flags.
    m_pOutput->setEnabled(bExternal);
    m_pInput->setEnabled(bExternal);
    m_bOutput = m_pDevice->m_bOutput;
    m_bInput = m_pDevice->m_bInput;
    m_bEcho = m_pDevice->m_bEcho;
    m_nMethod = m_pDevice->m_nBankSelectMode;
    m_nDelay = m_pDevice->m_nHardwareDelay;
    m_bDefault = m_pConfig != nullptr && m_pConfig->GetDefaultOutputDevice() == m_pDevice ? TRUE : FALSE;
    m_pDevice->FormatDrumChannels(m_strDrumChannels);
    FillBanks(nullptr);
    {
        // Keeps the combo box from sending signals while its rows are cleared and added again.
        const QSignalBlocker block(m_pMethods);
        m_pMethods->clear();
        for (int n = 0; n < 5; ++n) {
            m_pMethods->addItem(QString::fromLatin1(kMethodNames[n]), n);
        }
        // The row is found by its stored mode number. A mode outside 0 to 4 gives -1, which leaves
        // no row chosen.
        m_pMethods->setCurrentIndex(m_pMethods->findData(m_nMethod));
    }
    // The members are loaded before the base class initializes the dialog. The echo box is
    // adjusted last, as it is usable only for an input device.
    CDialogWithHelp::OnInitDialog();
    m_pEcho->setEnabled(m_bInput != FALSE);
    return TRUE;
}

void CDevicePropertiesDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Check(IDC_OUTPUT, m_bOutput);
    dx.Check(IDC_DEFAULT, m_bDefault);
    dx.Check(IDC_INPUT, m_bInput);
    dx.Check(IDC_ECHO, m_bEcho);
    dx.Text(IDC_NAME, m_strName);
    dx.Text(IDC_DELAY, m_nDelay);
    // Limits the delay just exchanged to 0 to 2000 milliseconds. The bank-select method is absent
    // here because OnMethodChosen keeps m_nMethod current.
    dx.MinMaxInt(m_nDelay, 0, 2000);
    dx.Text(IDC_DRUM_CHANNELS, m_strDrumChannels);
}

// Rebuilds the list in the device's bank order and selects pSelect. Null matches no bank and
// leaves nothing selected. Callers refill after a change to the banks because the rows hold plain
// pointers and text made at this moment.
void CDevicePropertiesDlg::FillBanks(const QV::CMidiBank* pSelect) {
    m_pBanks->clear();
    for (QV::CMidiBank* pBank : *m_pDevice->GetBanks()) {
        std::string text;
        pBank->FormatBankValue(text, TRUE, FALSE, TRUE);
        auto* pItem = new QListWidgetItem(ShownName(text), m_pBanks);
        pItem->setData(Qt::UserRole, QVariant::fromValue<void*>(pBank));
        if (pBank == pSelect) {
            m_pBanks->setCurrentItem(pItem);
        }
    }
}

QV::CMidiBank* CDevicePropertiesDlg::SelectedBank() const {
    const QListWidgetItem* pItem = m_pBanks->currentItem();
    // A list can have a current row that is not selected, so both are tested; the bank commands
    // treat either case as no choice.
    if (pItem == nullptr || !pItem->isSelected()) {
        return nullptr;
    }
    return static_cast<QV::CMidiBank*>(pItem->data(Qt::UserRole).value<void*>());
}

void CDevicePropertiesDlg::OnInputClicked() {
    m_bInput = m_pInput->isChecked() ? TRUE : FALSE;
    // Only the box is disabled. The echo flag itself keeps its value when input is switched off.
    m_pEcho->setEnabled(m_bInput != FALSE);
}

void CDevicePropertiesDlg::OnEchoClicked() {
    // Flips the member instead of reading the box, so the two must agree before the click; the
    // initial exchange sets the box from this member.
    m_bEcho = m_bEcho ? FALSE : TRUE;
    m_pDevice->SetEcho(m_bEcho);
    // Live input echoes (or stops) before OK.
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (pSystem != nullptr && m_pDevice->m_hInput != nullptr) {
        // An open input port has an echo flag of its own, which must be set besides the device's.
        // Without a matching port, only the device changes.
        if (QV::CMidiInPortBuffers* pInput = pSystem->FindInputPort(m_pDevice->m_hInput, FALSE)) {
            pInput->m_bEcho = m_bEcho;
        }
    }
}

void CDevicePropertiesDlg::OnMethodChosen() {
    const int index = m_pMethods->currentIndex();
    if (index >= 0) {
        m_nMethod = m_pMethods->itemData(index).toInt();
    }
    // SelectedBank is evaluated before FillBanks clears the list, so the selection survives the
    // rebuild.
    FillBanks(SelectedBank());
}

bool CDevicePropertiesDlg::RunBankDialog(QV::CMidiBank* pBank, bool bNew) {
    std::string name;
    int nValue = 0;
    BOOL bDefault = FALSE;
    // Any answer but IDOK leaves the bank untouched, and the caller decides what becomes of it.
    if (m_bankDialog(pBank, bNew, name, nValue, bDefault) != IDOK) {
        return false;
    }
    pBank->m_nBankValue = nValue;
    pBank->m_strName = name;
    pBank->SetModified();
    if (bDefault) {
        // Choosing a bank as default changes its place in the device's list. The refill must come
        // afterwards to show the new order.
        m_pDevice->MoveBankToFront(pBank);
    }
    FillBanks(pBank);
    return true;
}

void CDevicePropertiesDlg::OnAddBank() {
    // The bank joins the device before its dialog opens, since the dialog edits an existing bank.
    // Cancelling takes it out again, and the list is rebuilt without a selection.
    QV::CMidiBank* pBank = m_pDevice->AddBank(0, "New MIDI Bank");
    if (!RunBankDialog(pBank, true)) {
        m_pDevice->DeleteBank(pBank);
        FillBanks(nullptr);
    }
}

void CDevicePropertiesDlg::OnEditBank() {
    QV::CMidiBank* pBank = SelectedBank();
    if (pBank == nullptr) {
        ShowSetupMessage(kSelectToEdit);
        return;
    }
    RunBankDialog(pBank, false);
}

void CDevicePropertiesDlg::OnDeleteBank() {
    QV::CMidiBank* pBank = SelectedBank();
    if (pBank == nullptr) {
        ShowSetupMessage(kSelectToDelete);
        return;
    }
    if (GetUserMessages().MessageBox(kDeleteQuestion, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    // The list still has a row pointing to this bank until the refill on the next line, so nothing
    // may read the selection in between.
    m_pDevice->DeleteBank(pBank);
    FillBanks(nullptr);
}

void CDevicePropertiesDlg::OnEditPatchNames() {
    QV::CMidiBank* pBank = SelectedBank();
    if (pBank == nullptr) {
        ShowSetupMessage(kSelectForNames);
        return;
    }
    // The answer is not needed: the list is rebuilt and the bank selected again after OK and
    // cancel alike.
    m_patchNamesDialog(pBank);
    FillBanks(pBank);
}

void CDevicePropertiesDlg::OnEditDrumNotes() {
    QV::CMidiBank* pBank = SelectedBank();
    if (pBank == nullptr) {
        ShowSetupMessage(kSelectForDrums);
        return;
    }
    m_drumNotesDialog(pBank);
    FillBanks(pBank);
}

void CDevicePropertiesDlg::OnSetGeneralMidi() {
    QV::CMidiBank* pBank = SelectedBank();
    // With no bank selected a new one is added, then looked up by name so that it can be selected.
    // With a selection, the user must agree before its contents are replaced; a refusal leaves the
    // drum channels alone too.
    if (pBank == nullptr) {
        m_pDevice->AddGeneralMidiBank();
        pBank = m_pDevice->FindBankByName("General MIDI");
    } else if (AskSetupQuestion(FormatText(kGeneralMidiQuestion, {pBank->m_strName}))) {
        pBank->FillGeneralMidi();
    } else {
        return;
    }
    FillBanks(pBank);
    // The General MIDI drums play on channel 10.
    auto* pDrums = GetDlgItem(IDC_DRUM_CHANNELS) != nullptr
                       ? static_cast<QLineEdit*>(GetDlgItem(IDC_DRUM_CHANNELS))
                       : nullptr;
    if (pDrums == nullptr) {
        return;
    }
    // Only the text of the field changes here; the device gets the channels in OnOK. An empty
    // field becomes "10" and "9" becomes "9,10", while a text that already contains "10" stays.
    // Anything from the first blank on is dropped before the channel is added.
    std::string text = TypedName(pDrums->text());
    if (text.find("10") == std::string::npos) {
        const auto blank = text.find(' ');
        if (blank != std::string::npos) {
            text.erase(blank);
        }
        if (!text.empty()) {
            text += ",";
        }
        text += "10";
        pDrums->setText(ShownName(text));
    }
}

void CDevicePropertiesDlg::OnOK() {
    // Brings the typed values into the members. If the exchange fails, the dialog stays open and
    // the device keeps its settings.
    if (!UpdateData(TRUE)) {
        return;
    }
    const std::string name = Utf8ToCp1252(m_strName);
    if (name.find(',') != std::string::npos) {
        ShowSetupMessage(kComma);
        return;
    }
    QV::CMidiDeviceConfigManager* pManager = Manager();
    // An unchanged name skips the search, which would otherwise find this very device and report
    // it as taken.
    if (name != m_pDevice->m_strName && pManager != nullptr && pManager->FindDeviceByName(name) != nullptr) {
        ShowSetupMessage(kNameTaken);
        return;
    }
    // Checked on a copy, so that text it cannot read changes nothing.
    BOOL drums[16] = {};
    m_pDevice->GetDrumChannels(drums);
    // The parse writes straight into the device. The array holds the earlier channels and puts
    // them back if the text is refused; after success the new channels are already stored, so no
    // setter for them follows.
    if (!m_pDevice->ParseDrumChannels(Utf8ToCp1252(m_strDrumChannels))) {
        m_pDevice->SetDrumChannels(drums);
        ShowSetupMessage(kBadDrumChannels);
        return;
    }
    m_pDevice->SetName(name);
    m_pDevice->SetInput(m_bInput);
    m_pDevice->SetOutput(m_bOutput);
    m_pDevice->SetBankSelectMode(m_nMethod);
    m_pDevice->SetEcho(m_bEcho);
    m_pDevice->SetHardwareDelay(m_nDelay);
    // Ticking the box makes this device the default. Clearing it on the present default asks the
    // configuration for another device; if there is none, the default stays and no message
    // appears.
    if (m_pConfig != nullptr) {
        QV::CMidiDevice* pDefault = m_pConfig->GetDefaultOutputDevice();
        if (m_bDefault && pDefault != m_pDevice) {
            m_pConfig->SetDefaultOutputDevice(m_pDevice);
        } else if (!m_bDefault && pDefault == m_pDevice) {
            if (QV::CMidiDevice* pOther = m_pConfig->ChooseDefaultDevice(m_pDevice)) {
                m_pConfig->SetDefaultOutputDevice(pOther);
                ShowSetupMessage(FormatText(kOtherDefault, {pOther->m_strName}));
            }
        }
    }
    m_pDevice->SetSysExSettings(m_bSysExRecord, m_bSysExSend, m_nSysExBufferCount,
                                m_nSysExBufferSize, m_nSysExDelay);
    // Ports in use keep their own copies of these settings, so they are updated directly. A device
    // without a handle, or whose port is not found, is passed over.
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        if (m_pDevice->m_hOutput != nullptr) {
            if (QV::CMidiOutPortBuffer* pOutput = pSystem->FindOutputPort(m_pDevice->m_hOutput, FALSE)) {
                pOutput->m_bSysExSend = m_bSysExSend;
                pOutput->m_nBufferSize = m_nSysExBufferSize;
                pOutput->m_nDelay = m_nSysExDelay;
            }
        }
        if (m_pDevice->m_hInput != nullptr) {
            if (QV::CMidiInPortBuffers* pInput = pSystem->FindInputPort(m_pDevice->m_hInput, FALSE)) {
                pInput->m_bSysExRecord = m_bSysExRecord;
                pInput->m_bEcho = m_bEcho;
            }
        }
    }
    EndDialog(IDOK);
}
