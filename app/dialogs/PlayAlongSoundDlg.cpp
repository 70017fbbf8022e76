/*
 * Edits one play-along sound held in the public members, with the controls as its display. A
 * user's change goes from the control into the members, in most handlers through UpdateData and
 * DoDataExchange, and then through Apply to the application's MIDI devices. Device, bank and
 * program grid depend on each other in that order, so a change in one refills those after it. A
 * second copy of the sound, taken in the constructor, lets Cancel undo what was already applied.
 */
#include "app/dialogs/PlayAlongSoundDlg.h"

#include "app/dialogs/PatchesCtl.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "platform/ui/UiTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The first value after the real channels 0 to 15. It is the item data of the Auto entry and the
// fallback when no channel item is current.
constexpr int kAutoChannel = 16;

// The item data is an untyped pointer, so T must be the very type the combo was filled with;
// nothing checks it. Gives null when no item is current.
template <class T>
T* SelectedItem(const QComboBox* pCombo) {
    if (pCombo->currentIndex() < 0)
        return nullptr;
    return static_cast<T*>(pCombo->currentData().value<void*>());
}

// Leaves the selection as it is when no item has the text; of several equal texts the first is
// taken.
void SelectByText(QComboBox* pCombo, const std::string& text) {
    const int index = pCombo->findText(QString::fromStdString(text), Qt::MatchExactly);
    if (index >= 0)
        pCombo->setCurrentIndex(index);
}

} // namespace

// The sound is stored twice: the first set of members is edited, while the m_pGiven and m_nGiven
// set stays unchanged for OnCancel. The combos and the grid are still empty here; OnInitDialog
// fills them.
CPlayAlongSoundDlg::CPlayAlongSoundDlg(QV::CMidiDevice* pDevice, QV::CMidiBank* pBank,
                                       int nChannel, int nProgram, BOOL bDrum, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pDevice(pDevice), m_pBank(pBank), m_nChannel(nChannel),
      m_nProgram(nProgram), m_bDrum(bDrum), m_pGivenDevice(pDevice), m_pGivenBank(pBank),
      m_nGivenChannel(nChannel), m_nGivenProgram(nProgram), m_bGivenDrum(bDrum) {
    setWindowTitle(QStringLiteral("Select Play-Along Sound"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pIntro = new QLabel(QStringLiteral(
        "The options below determine the sound when you are playing along with Quillora, but "
        "not when you are recording.  When you are recording, the staff determines the sound."),
                              this);
    pIntro->setWordWrap(true);
    pLayout->addWidget(pIntro);
    auto* pChoices = new QGridLayout;
    m_pDeviceCombo = new QComboBox(this);
    SetControlId(m_pDeviceCombo, IDC_DEVICE);
    m_pBankCombo = new QComboBox(this);
    SetControlId(m_pBankCombo, IDC_BANK);
    m_pChannelCombo = new QComboBox(this);
    SetControlId(m_pChannelCombo, IDC_CHANNEL);
    pChoices->addWidget(new QLabel(QStringLiteral("Device:"), this), 0, 0);
    pChoices->addWidget(m_pDeviceCombo, 0, 1);
    pChoices->addWidget(new QLabel(QStringLiteral("Channel:"), this), 0, 2);
    pChoices->addWidget(m_pChannelCombo, 0, 3);
    pChoices->addWidget(new QLabel(QStringLiteral("Bank:"), this), 1, 0);
    pChoices->addWidget(m_pBankCombo, 1, 1, 1, 3);
    pChoices->setColumnStretch(1, 1);
    pLayout->addLayout(pChoices);
    m_pDrums = new QCheckBox(
        QStringLiteral("Pitch determines drum sound (otherwise, select instrument below)"), this);
    SetControlId(m_pDrums, IDC_DRUMS);
    pLayout->addWidget(m_pDrums);
    m_pPatches = new CPatchesCtl(this);
    SetControlId(m_pPatches, IDC_PATCHES);
    // The height must be fixed before the grid's first Initialize, which derives the row count
    // from it once and for all. With rows of 30 and a scroll bar of 20 this makes 12 rows.
    m_pPatches->setFixedHeight(12 * 30 + 20);
    m_pPatches->setMinimumWidth(640);
    pLayout->addWidget(m_pPatches);
    auto* pTip = new QLabel(QStringLiteral(
        "TIP:  Instead of using this dialog box, you can also select a play-along sound by (1) "
        "selecting Show Staff Controls in the View menu, and (2) double-clicking the Solo staff "
        "control for the staff that you want to play from your MIDI input device."),
                            this);
    pTip->setWordWrap(true);
    pLayout->addWidget(pTip);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    auto* pSave = pButtons->addButton(QStringLiteral("Save As Default"),
                                      QDialogButtonBox::ActionRole);
    SetControlId(pSave, IDC_SAVE_AS_DEFAULT);
    auto* pRestore = pButtons->addButton(QStringLiteral("Restore Default"),
                                         QDialogButtonBox::ActionRole);
    SetControlId(pRestore, IDC_RESTORE_DEFAULT);
    pButtons->addButton(QDialogButtonBox::Cancel);
    // Without this, a focused Save or Restore button would become the dialog's default button and
    // Enter would trigger it instead of OK.
    for (QPushButton* pButton : {pSave, pRestore})
        pButton->setAutoDefault(false);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CPlayAlongSoundDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CPlayAlongSoundDlg::reject);
    QObject::connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    QObject::connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
    pLayout->addWidget(pButtons);
    // The grid keeps its height: the dialog never gets smaller than its contents.
    pLayout->setSizeConstraint(QLayout::SetMinimumSize);

    // The signals activated and clicked come from the user only, not from setCurrentIndex or
    // setChecked, so filling the controls in code does not run these handlers. The grid's callback
    // has no such distinction, which is why code that moves its cell sets m_bSuppressNotice.
    QObject::connect(m_pDeviceCombo, &QComboBox::activated, this, [this] { OnDeviceChosen(); });
    QObject::connect(m_pBankCombo, &QComboBox::activated, this, [this] { OnBankChosen(); });
    QObject::connect(m_pChannelCombo, &QComboBox::activated, this, [this] { OnChannelChosen(); });
    QObject::connect(m_pDrums, &QCheckBox::clicked, this, [this] { OnDrumsClicked(); });
    m_pPatches->m_onProgramSelected = [this](int nProgram) { OnProgramSelected(nProgram); };
}

// Fills the controls in order of dependence: the device decides the banks, and the bank decides
// the names in the grid. The given program is selected last, once its cell exists.
BOOL CPlayAlongSoundDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    {
        const QSignalBlocker block(m_pDeviceCombo);
        m_pDeviceCombo->clear();
        QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
        QV::CMidiDeviceConfigManager* pManager =
            pConfig != nullptr ? pConfig->GetConfigManager() : nullptr;
        if (pManager != nullptr && pManager->m_pDevices != nullptr) {
            for (QV::CMidiDevice* pDevice : *pManager->m_pDevices) {
                // Only output devices can sound the notes, so input devices are left out.
                if (pDevice == nullptr || !pDevice->m_bOutput)
                    continue;
                m_pDeviceCombo->addItem(QString::fromStdString(pDevice->m_strName),
                                        QVariant::fromValue<void*>(pDevice));
                if (pDevice == m_pDevice)
                    m_pDeviceCombo->setCurrentIndex(m_pDeviceCombo->count() - 1);
            }
        }
        if (m_pDeviceCombo->currentIndex() < 0 && m_pDeviceCombo->count() > 0)
            m_pDeviceCombo->setCurrentIndex(0);
    }
    // Read back from the combo because the given device may not be listed. The member then becomes
    // the first output device, or null when there is none.
    m_pDevice = SelectedItem<QV::CMidiDevice>(m_pDeviceCombo);
    FillBanks();
    m_pPatches->Initialize(true, m_pBank);
    {
        const QSignalBlocker block(m_pChannelCombo);
        m_pChannelCombo->clear();
        m_pChannelCombo->addItem(QStringLiteral("Auto"), kAutoChannel);
        for (int c = 0; c < 16; ++c)
            m_pChannelCombo->addItem(QString::number(c + 1), c);
        // Auto sits at index 0, so channel c is at index c + 1: channel 9 selects index 10, which
        // reads 10. Any value outside 0 to 15 shows as Auto.
        m_pChannelCombo->setCurrentIndex(m_nChannel >= 0 && m_nChannel < 16 ? m_nChannel + 1 : 0);
    }
    m_pDrums->setChecked(m_bDrum != FALSE);
    SelectByName();
    return TRUE;
}

// Lists the banks of m_pDevice, which must be up to date before the call. The current bank stays
// selected if the device has it; otherwise the first bank takes over. m_pBank follows the combo at
// the end, so it becomes null for a device without banks.
void CPlayAlongSoundDlg::FillBanks() {
    const QSignalBlocker block(m_pBankCombo);
    m_pBankCombo->clear();
    bool bHasCurrent = false;
    if (m_pDevice != nullptr && m_pDevice->GetBanks() != nullptr) {
        for (QV::CMidiBank* pBank : *m_pDevice->GetBanks()) {
            m_pBankCombo->addItem(QString::fromStdString(pBank->m_strName),
                                  QVariant::fromValue<void*>(pBank));
            if (pBank == m_pBank) {
                m_pBankCombo->setCurrentIndex(m_pBankCombo->count() - 1);
                bHasCurrent = true;
            }
        }
    }
    if (!bHasCurrent && m_pBankCombo->count() > 0)
        m_pBankCombo->setCurrentIndex(0);
    m_pBank = SelectedItem<QV::CMidiBank>(m_pBankCombo);
}

// Refills the names from the bank shown in the combo. Notices are held back meanwhile so that the
// refill is not taken for a user's pick.
void CPlayAlongSoundDlg::ShowBankPrograms() {
    const bool bWas = m_pPatches->m_bSuppressNotice;
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->Initialize(true, SelectedItem<QV::CMidiBank>(m_pBankCombo));
    // The former value is put back rather than false, so a caller that already suppressed notices
    // keeps them suppressed.
    m_pPatches->m_bSuppressNotice = bWas;
}

// Brings the combos and the grid in line with the members. The grid move is silent, since a notice
// would run OnProgramSelected and apply the sound in the middle of setting up.
void CPlayAlongSoundDlg::SelectByName() {
    if (m_pDevice != nullptr)
        SelectByText(m_pDeviceCombo, m_pDevice->m_strName);
    if (m_pBank != nullptr)
        SelectByText(m_pBankCombo, m_pBank->m_strName);
    const bool bWas = m_pPatches->m_bSuppressNotice;
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->SelectProgram(m_nProgram);
    m_pPatches->m_bSuppressNotice = bWas;
}

void CPlayAlongSoundDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Check(IDC_DRUMS, m_bDrum);
    // Only the drum box is exchanged in both directions; device, bank and program are just read
    // here. An empty combo leaves its member as it was. The channel is missing because
    // OnChannelChosen already keeps m_nChannel current.
    if (dx.m_bSaveAndValidate) {
        if (QV::CMidiDevice* pDevice = SelectedItem<QV::CMidiDevice>(m_pDeviceCombo))
            m_pDevice = pDevice;
        if (QV::CMidiBank* pBank = SelectedItem<QV::CMidiBank>(m_pBankCombo))
            m_pBank = pBank;
        const int nProgram = m_pPatches->GetSelectedProgram();
        if (nProgram >= 0)
            m_nProgram = nProgram;
    }
}

// Sends the members, not the controls, so each handler must bring the members up to date first.
void CPlayAlongSoundDlg::Apply() {
    GetAppMidiDevices().SetPlayAlongSound(m_pDevice, m_pBank, m_nChannel, m_nProgram, m_bDrum,
                                          FALSE);
}

// m_pDevice has to change first because FillBanks reads it, and ShowBankPrograms then reads the
// bank combo that FillBanks filled. The grid's layout stays, so the same program number now
// applies to the new bank.
void CPlayAlongSoundDlg::OnDeviceChosen() {
    m_pDevice = SelectedItem<QV::CMidiDevice>(m_pDeviceCombo);
    FillBanks();
    ShowBankPrograms();
    if (UpdateData(TRUE))
        Apply();
}

// m_pBank still holds the old bank while the grid is refilled from the combo; UpdateData then
// moves the new one into the member.
void CPlayAlongSoundDlg::OnBankChosen() {
    ShowBankPrograms();
    if (UpdateData(TRUE))
        Apply();
}

void CPlayAlongSoundDlg::OnDrumsClicked() {
    if (UpdateData(TRUE))
        Apply();
}

// The grid passes the program along, so no UpdateData is needed; the other members already hold
// what their own handlers stored.
void CPlayAlongSoundDlg::OnProgramSelected(int nProgram) {
    m_nProgram = nProgram;
    Apply();
}

// The item data is the channel counted from 0, or 16 for Auto: the entry reading 5 gives 4.
void CPlayAlongSoundDlg::OnChannelChosen() {
    m_nChannel = m_pChannelCombo->currentIndex() >= 0 ? m_pChannelCombo->currentData().toInt()
                                                      : kAutoChannel;
    Apply();
}

// The setting holds the device and the bank by name, not by pointer, so nothing is stored unless
// both are present. The dialog stays open.
void CPlayAlongSoundDlg::OnSaveAsDefault() {
    if (!UpdateData(TRUE) || m_pDevice == nullptr || m_pBank == nullptr)
        return;
    GetShellSettings().SetPlayAlongSound(m_pDevice->m_strName, m_pBank->m_strName, m_nChannel,
                                         m_nProgram, m_bDrum ? 1 : 0);
}

// First has the MIDI devices reload the stored default, then takes that sound into the members and
// rebuilds the controls from them. Apply at the end sends the restored sound together with the
// dialog's own channel.
void CPlayAlongSoundDlg::OnRestoreDefault() {
    CAppMidiDevices& devices = GetAppMidiDevices();
    devices.ReadPlayAlongSoundSetting(GetCurrentMidiDeviceConfiguration());
    // A local copy receives the channel of the restored sound, so that m_nChannel is not
    // overwritten.
    int nChannel = m_nChannel;
    devices.GetPlayAlongSound(m_pDevice, m_pBank, nChannel, m_nProgram, m_bDrum);
    // The channel stays the dialog's.
    {
        const QSignalBlocker block(m_pDeviceCombo);
        if (m_pDevice != nullptr)
            SelectByText(m_pDeviceCombo, m_pDevice->m_strName);
    }
    // m_pBank was restored above, so FillBanks keeps it selected if the restored device lists it.
    FillBanks();
    ShowBankPrograms();
    m_pDrums->setChecked(m_bDrum != FALSE);
    SelectByName();
    Apply();
}

void CPlayAlongSoundDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    Apply();
    EndDialog(IDOK);
}

// Changes were applied while the dialog was open, so closing alone would leave the last one in
// force; the given sound is sent again first.
void CPlayAlongSoundDlg::OnCancel() {
    GetAppMidiDevices().SetPlayAlongSound(m_pGivenDevice, m_pGivenBank, m_nGivenChannel,
                                          m_nGivenProgram, m_bGivenDrum, FALSE);
    CDialogWithHelp::OnCancel();
}

void RunPlayAlongSoundSetup() {
    CAppMidiDevices& devices = GetAppMidiDevices();
    QV::CMidiDevice* pDevice = nullptr;
    QV::CMidiBank* pBank = nullptr;
    int nChannel = kAutoChannel;
    int nProgram = 0;
    BOOL bDrum = FALSE;
    devices.GetPlayAlongSound(pDevice, pBank, nChannel, nProgram, bDrum);
    CPlayAlongSoundDlg dialog(pDevice, pBank, nChannel, nProgram, bDrum);
    // Nothing is left to do after Cancel, as OnCancel has already put the opening sound back.
    if (dialog.DoModal() == IDOK)
        devices.SetPlayAlongSound(dialog.m_pDevice, dialog.m_pBank, dialog.m_nChannel,
                                  dialog.m_nProgram, dialog.m_bDrum, FALSE);
}
