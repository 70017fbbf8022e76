/*
 * Edits the program names of one bank through a patches grid that works in two modes. Normally the
 * grid shows the edited bank and both boxes are disabled, each holding that bank's own device or
 * bank name. Copy mode fills the boxes from the MIDI configuration, and the grid follows the bank
 * chosen there. OK and Cancel depend on the mode: in copy mode they return to the edited bank,
 * otherwise they end the dialog. The grid is the working copy, and StoreIntoBank carries its names
 * into the edited bank.
 */
#include "app/devicesetup/PatchNamesDlg.h"

#include "app/devicesetup/DeviceAudition.h"
#include "app/dialogs/PatchesCtl.h"
#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"
#include "app/shell/services/ShellContext.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/ModelText.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <string>

namespace {

const char* const kPatchNamesTitle = "Patch Names";

// Returns the object pointer kept in the current item's data, or null when nothing is selected.
// Items added without data, as ShowEditedBank adds them, also give null, so the result is useful
// only in copy mode.
template <class T> T* SelectedItem(const QComboBox* pCombo) {
    const int index = pCombo->currentIndex();
    return index < 0 ? nullptr : static_cast<T*>(pCombo->itemData(index).value<void*>());
}

} // namespace

CPatchNamesDlg::CPatchNamesDlg(QV::CMidiBank* pBank, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pBank(pBank) {
    setWindowTitle(QString::fromLatin1(kPatchNamesTitle));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pDevices = new QComboBox(this);
    SetControlId(m_pDevices, IDC_DEVICE);
    m_pBanks = new QComboBox(this);
    SetControlId(m_pBanks, IDC_BANK);
    pForm->addRow(QStringLiteral("Device:"), m_pDevices);
    pForm->addRow(QStringLiteral("Bank:"), m_pBanks);
    pLayout->addLayout(pForm);
    m_pPatches = new CPatchesCtl(this);
    SetControlId(m_pPatches, IDC_PATCHES);
    // Room for 16 default rows plus 24 pixels: with rows of 30 pixels the height is 16 * 30 + 24 =
    // 504.
    m_pPatches->setFixedHeight(16 * m_pPatches->verticalHeader()->defaultSectionSize() + 24);
    m_pPatches->setMinimumWidth(900);
    pLayout->addWidget(m_pPatches);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pSetGeneralMidi = pButtons->addButton(QStringLiteral("Set General MIDI"), QDialogButtonBox::ActionRole);
    SetControlId(m_pSetGeneralMidi, IDC_SET_GENERAL_MIDI);
    m_pCopy = pButtons->addButton(QStringLiteral("Copy From Other Bank"), QDialogButtonBox::ActionRole);
    SetControlId(m_pCopy, IDC_COPY);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    QObject::connect(m_pSetGeneralMidi, &QPushButton::clicked, this, [this] { OnSetGeneralMidi(); });
    QObject::connect(m_pCopy, &QPushButton::clicked, this, [this] { OnCopyFromOtherBank(); });
    // The activated signal comes only from a user's choice, not from setCurrentIndex, so code that
    // fills the boxes must call these functions itself. The banks are refilled first because the
    // grid is loaded from the bank box.
    QObject::connect(m_pDevices, &QComboBox::activated, this, [this] {
        FillCopyBanks();
        ShowCopyBank();
    });
    QObject::connect(m_pBanks, &QComboBox::activated, this, [this] { ShowCopyBank(); });
    m_pPatches->m_onProgramSelected = [this](int nProgram) { OnProgramSelected(nProgram); };
    pLayout->addWidget(pButtons);
}

BOOL CPatchNamesDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->Initialize(false, m_pBank);
    m_pPatches->m_bSuppressNotice = false;
    ShowEditedBank();
    return TRUE;
}

// The edited device and bank alone in their boxes, which are disabled.
void CPatchNamesDlg::ShowEditedBank() {
    setWindowTitle(QString::fromLatin1(kPatchNamesTitle));
    const QV::CMidiDevice* pDevice = m_pBank->GetDevice();
    m_pDevices->clear();
    // A bank without a device gets an empty device name.
    m_pDevices->addItem(ShownName(pDevice != nullptr ? pDevice->m_strName : std::string()));
    m_pDevices->setCurrentIndex(0);
    m_pDevices->setEnabled(false);
    m_pBanks->clear();
    m_pBanks->addItem(ShownName(m_pBank->m_strName));
    m_pBanks->setCurrentIndex(0);
    m_pBanks->setEnabled(false);
}

void CPatchNamesDlg::OnSetGeneralMidi() {
    if (GetUserMessages().MessageBox(kGeneralMidiQuestion, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
        return;
    }
    // Programs count from 0 to 127, and the number itself selects the resource string. Only the
    // first part of the split string goes into the grid; the short name is dropped.
    for (int nProgram = 0; nProgram < 128; ++nProgram) {
        std::string name;
        std::string shortName;
        QV::LoadSplitResourceString(nProgram, name, shortName);
        m_pPatches->SetProgramName(nProgram, ShownName(name));
    }
    // The drum notes change at once; the names wait for OK.
    m_pBank->GetDefaultPatch(TRUE)->FillGeneralMidiDrumNotes();
}

void CPatchNamesDlg::OnCopyFromOtherBank() {
    // A second click while copying would rebuild the boxes and lose the chosen device and bank.
    if (m_bCopyMode) {
        return;
    }
    m_bCopyMode = true;
    setWindowTitle(QStringLiteral("Copy Patch Names from Another Device/Bank"));
    m_pDevices->clear();
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        if (QV::CMidiDeviceConfigManager* pManager = pSystem->GetConfigManager()) {
            for (QV::CMidiDevice* pDevice : *pManager->m_pDevices) {
                // The item keeps a plain pointer that it does not own, so the device must outlive
                // its entry in the box.
                m_pDevices->addItem(ShownName(pDevice->m_strName), QVariant::fromValue<void*>(pDevice));
            }
        }
    }
    // With no devices the index is -1, so FillCopyBanks leaves the bank box empty, ShowCopyBank
    // passes null to the grid, and OK stores nothing.
    m_pDevices->setCurrentIndex(m_pDevices->count() > 0 ? 0 : -1);
    m_pDevices->setEnabled(true);
    m_pBanks->setEnabled(true);
    FillCopyBanks();
    ShowCopyBank();
}

void CPatchNamesDlg::FillCopyBanks() {
    m_pBanks->clear();
    if (const auto* pDevice = SelectedItem<QV::CMidiDevice>(m_pDevices)) {
        for (QV::CMidiBank* pBank : *pDevice->GetBanks()) {
            m_pBanks->addItem(ShownName(pBank->m_strName), QVariant::fromValue<void*>(pBank));
        }
    }
    m_pBanks->setCurrentIndex(m_pBanks->count() > 0 ? 0 : -1);
}

void CPatchNamesDlg::ShowCopyBank() {
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->Initialize(false, SelectedItem<QV::CMidiBank>(m_pBanks));
    m_pPatches->m_bSuppressNotice = false;
}

void CPatchNamesDlg::OnProgramSelected(int nProgram) {
    m_nProgram = nProgram;
    // Audition uses the edited bank's device and bank value in copy mode too, whichever bank the
    // grid shows.
    PrepareDeviceAudition(m_pBank->GetDevice(), m_pBank->m_nBankValue, m_nProgram, false);
}

void CPatchNamesDlg::OnOK() {
    if (!m_bCopyMode) {
        m_pPatches->StoreIntoBank(m_pBank);
        EndDialog(IDOK);
        return;
    }
    // The other bank's names, now shown, become the edited bank's; the dialog stays open.
    if (SelectedItem<QV::CMidiBank>(m_pBanks) != nullptr) {
        // This must come before ShowEditedBank and Initialize: the first replaces the selected
        // bank item with one that has no pointer, and the second loads the grid again from the
        // edited bank.
        m_pPatches->StoreIntoBank(m_pBank);
    }
    m_bCopyMode = false;
    ShowEditedBank();
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->Initialize(false, m_pBank);
    m_pPatches->m_bSuppressNotice = false;
}

// In copy mode Cancel only leaves that mode, storing nothing from the other bank; a second Cancel
// then closes the dialog.
void CPatchNamesDlg::OnCancel() {
    if (!m_bCopyMode) {
        CDialogWithHelp::OnCancel();
        return;
    }
    m_bCopyMode = false;
    ShowEditedBank();
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->Initialize(false, m_pBank);
    m_pPatches->m_bSuppressNotice = false;
}
