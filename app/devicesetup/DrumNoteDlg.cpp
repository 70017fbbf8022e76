/*
 * Lets the user edit the drum notes of one bank's patches in a grid and audition them. Three combo
 * boxes lead from device to bank to patch, with object pointers as item data; a choice in one
 * refills those after it and ends in OnPatchChosen, which hands the program to the grid. Copy mode
 * unlocks the device and bank boxes to browse a source, while m_pBank and m_nProgram keep naming
 * the target. Note messages arrive through a mailbox window that is registered in OnInitDialog and
 * unregistered in the destructor.
 */
#include "app/devicesetup/DrumNoteDlg.h"

#include "app/devicesetup/DeviceAudition.h"
#include "app/devicesetup/DrumNoteGridCtl.h"
#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstdio>
#include <string>

std::function<bool(QV::CMidiBank* pBank, int nProgram, bool bPlayback)> CDrumNoteDlg::s_showDrumNotesSong;

namespace {

// T must be the type whose pointer went into ItemData, since the void* in between carries no type.
// Null means that nothing is chosen or that the entry itself holds null, as "Default Patch" can.
template <class T> T* CurrentItem(const QComboBox* pCombo) {
    const int index = pCombo->currentIndex();
    return index < 0 ? nullptr : static_cast<T*>(pCombo->itemData(index).value<void*>());
}

QVariant ItemData(void* p) {
    return QVariant::fromValue(p);
}

// The dialog's window for the MIDI system's note messages.
class CDrumNoteMailbox : public CWnd {
public:
    explicit CDrumNoteMailbox(CDrumNoteDlg* pDialog) {
        // A played key both fills the pitch cell and goes on to the indicator; the first argument,
        // 0 here and 1 below, tells the two messages apart.
        OnMessage(QV::WM_MIDI_INPUT_NOTE, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnMidiInputNote(static_cast<DWORD>(lParam));
            pDialog->OnIndicatorMessage(0, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
        OnMessage(QV::WM_NOTE_INDICATOR, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnIndicatorMessage(1, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
    }
};

} // namespace

CDrumNoteDlg::CDrumNoteDlg(QV::CMidiBank* pBank, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pBank(pBank), m_pMailbox(std::make_unique<CDrumNoteMailbox>(this)) {
    setWindowTitle(QStringLiteral("Drum Notes"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pDevices = new QComboBox(this);
    SetControlId(m_pDevices, IDC_DEVICE);
    m_pBanks = new QComboBox(this);
    SetControlId(m_pBanks, IDC_BANK);
    m_pPatches = new QComboBox(this);
    SetControlId(m_pPatches, IDC_PATCH);
    pForm->addRow(QStringLiteral("Device:"), m_pDevices);
    pForm->addRow(QStringLiteral("Bank:"), m_pBanks);
    pForm->addRow(QStringLiteral("Patch:"), m_pPatches);
    pLayout->addLayout(pForm);
    auto* pNote = new QLabel(QStringLiteral("NOTE: A patch must be assigned a name (not \"Program NNN\") "
                                            "before drum notes can be assigned to it."),
                             this);
    pNote->setWordWrap(true);
    pLayout->addWidget(pNote);
    auto* pText = new QLabel(QStringLiteral("The following drum notes are defined for the above "
                                            "combination of device, bank (of device), and patch "
                                            "(within bank):"),
                             this);
    pText->setWordWrap(true);
    pLayout->addWidget(pText);
    auto* pRow = new QHBoxLayout;
    m_pGrid = new CDrumNoteGridCtl(pBank, this);
    SetControlId(m_pGrid, IDC_GRID);
    m_pGrid->setMinimumSize(560, 300);
    // The grid's Initialize shares width() among the columns, so the grid gets a real width here
    // without waiting for the layout.
    m_pGrid->resize(560, 300);
    pRow->addWidget(m_pGrid, 1);
    auto* pSide = new QVBoxLayout;
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    const auto addButton = [&](int nID, const char* text, std::function<void()> handler) {
        auto* pButton = pButtons->addButton(QString::fromLatin1(text), QDialogButtonBox::ActionRole);
        SetControlId(pButton, nID);
        // Without this, Enter could press one of these buttons, as Qt makes push buttons in a
        // dialog auto-default.
        pButton->setAutoDefault(false);
        QObject::connect(pButton, &QPushButton::clicked, this, std::move(handler));
    };
    addButton(IDC_ADD, "Add Drum Note", [this] { OnAddDrumNote(); });
    addButton(IDC_COPY, "Copy From Other Patch", [this] { OnCopyFromOtherPatch(); });
    addButton(IDC_REMOVE, "Remove Drum Note", [this] { m_pGrid->RemoveDrumNote(); });
    addButton(IDC_UP, "Move Up", [this] { m_pGrid->MoveDrumNote(true); });
    addButton(IDC_DOWN, "Move Down", [this] { m_pGrid->MoveDrumNote(false); });
    addButton(IDC_SHOW_PLAYBACK, "Show Playback Pitches", [this] { OnShowPitches(true); });
    addButton(IDC_SHOW_RECORDING, "Show Recoding Pitches", [this] { OnShowPitches(false); });
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    pSide->addWidget(pButtons);
    pRow->addLayout(pSide);
    pLayout->addLayout(pRow);

    // Qt sends activated only for a choice by the user, so the setCurrentIndex calls in the Fill
    // methods do not run these handlers.
    QObject::connect(m_pDevices, &QComboBox::activated, this, [this] { OnDeviceChosen(); });
    QObject::connect(m_pBanks, &QComboBox::activated, this, [this] { OnBankChosen(); });
    QObject::connect(m_pPatches, &QComboBox::activated, this, [this] { OnPatchChosen(); });
}

CDrumNoteDlg::~CDrumNoteDlg() {
    // The registration ends first, while the mailbox still has the handle that GetIndicatorWindow
    // gives out.
    Unregister();
    m_pMailbox->ReleaseHandle();
}

void* CDrumNoteDlg::GetIndicatorWindow() {
    return m_pMailbox->GetSafeHwnd();
}

BOOL CDrumNoteDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    // The order matters: the grid's Initialize drops its program, so it runs before OnPatchChosen
    // sets one, and FillPatches reads the bank that FillDevices selected.
    FillDevices(m_pBank);
    m_pGrid->Initialize();
    Register();
    m_pDevices->setEnabled(false);
    m_pBanks->setEnabled(false);
    FillPatches(nullptr);
    OnPatchChosen();
    EnableEditButtons(true);
    return TRUE;
}

// Fills the device box and then the bank box under it, but not the patches; the caller follows
// with FillPatches. When no device owns pSelect, the first one is taken.
void CDrumNoteDlg::FillDevices(const QV::CMidiBank* pSelect) {
    const QSignalBlocker block(m_pDevices);
    m_pDevices->clear();
    const QV::CMidiDevice* pOwner = pSelect != nullptr ? pSelect->GetDevice() : nullptr;
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (pSystem != nullptr && pSystem->GetConfigManager() != nullptr) {
        for (QV::CMidiDevice* pDevice : *pSystem->GetConfigManager()->m_pDevices) {
            m_pDevices->addItem(ShownName(pDevice->m_strName), ItemData(pDevice));
            if (pDevice == pOwner) {
                m_pDevices->setCurrentIndex(m_pDevices->count() - 1);
            }
        }
    }
    if (m_pDevices->currentIndex() < 0 && m_pDevices->count() > 0) {
        m_pDevices->setCurrentIndex(0);
    }
    FillBanks(pSelect);
}

// Lists the banks of the device now selected, so the device box must be filled first. A null or
// unmatched pSelect selects the first bank.
void CDrumNoteDlg::FillBanks(const QV::CMidiBank* pSelect) {
    const QSignalBlocker block(m_pBanks);
    m_pBanks->clear();
    if (const auto* pDevice = CurrentItem<QV::CMidiDevice>(m_pDevices)) {
        for (QV::CMidiBank* pBank : *pDevice->GetBanks()) {
            std::string text;
            pBank->FormatBankValue(text, TRUE, FALSE, FALSE);
            m_pBanks->addItem(ShownName(text), ItemData(pBank));
            if (pBank == pSelect) {
                m_pBanks->setCurrentIndex(m_pBanks->count() - 1);
            }
        }
    }
    if (m_pBanks->currentIndex() < 0 && m_pBanks->count() > 0) {
        m_pBanks->setCurrentIndex(0);
    }
}

void CDrumNoteDlg::FillPatches(const QV::CMidiProgram* pSelect) {
    const QSignalBlocker block(m_pPatches);
    m_pPatches->clear();
    QV::CMidiBank* pBank = CurrentItem<QV::CMidiBank>(m_pBanks);
    if (pBank == nullptr) {
        return;
    }
    // This entry is there even while the bank has no default patch; its pointer is then null, and
    // the grid's AddDrumNote asks the bank for a program. The loop skips kDefaultPatch so that it
    // is not listed twice.
    m_pPatches->addItem(QStringLiteral("Default Patch"), ItemData(pBank->GetDefaultPatch(FALSE)));
    m_pPatches->setCurrentIndex(0);
    for (QV::CMidiProgram* pProgram : *pBank->GetPrograms()) {
        if (pProgram->GetNumber() == QV::CMidiProgram::kDefaultPatch) {
            continue;
        }
        char number[16];
        // Numbers are shown one higher than stored, and a "d" marks patches with drum notes:
        // program 35 reads "( 36 d) " with them and "( 36 ) " without.
        std::snprintf(number, sizeof number, pProgram->HasDrumNotes() ? "(%3i d) " : "(%3i ) ",
                      pProgram->GetNumber() + 1);
        m_pPatches->addItem(QString::fromLatin1(number) + ShownName(pProgram->GetName()), ItemData(pProgram));
        if (pProgram == pSelect) {
            m_pPatches->setCurrentIndex(m_pPatches->count() - 1);
        }
    }
}

void CDrumNoteDlg::OnDeviceChosen() {
    FillBanks(nullptr);
    OnBankChosen();
}

void CDrumNoteDlg::OnBankChosen() {
    FillPatches(nullptr);
    OnPatchChosen();
}

void CDrumNoteDlg::OnPatchChosen() {
    auto* pProgram = CurrentItem<QV::CMidiProgram>(m_pPatches);
    m_pGrid->SetProgram(pProgram);
    // While a copy source is being browsed only the grid follows the choice; m_nProgram still
    // names the patch to be written, and the audition stays on it.
    if (!m_bCopyMode) {
        m_nProgram = pProgram != nullptr ? pProgram->GetNumber() : 0;
        PrepareAudition();
    }
}

void CDrumNoteDlg::PrepareAudition() {
    PrepareDeviceAudition(m_pBank->GetDevice(), m_pBank->m_nBankValue, m_nProgram, true);
}

void CDrumNoteDlg::OnAddDrumNote() {
    m_pGrid->AddDrumNote();
    // The patch's entry gains its "d" (and "Default Patch" its program).
    QV::CMidiProgram* pProgram = m_pGrid->GetProgram();
    FillPatches(pProgram);
    // A default patch made just now had no program when OnPatchChosen ran, which left m_nProgram
    // at 0.
    if (pProgram != nullptr) {
        m_nProgram = pProgram->GetNumber();
    }
}

// IDC_COPY is not among the buttons switched here: in copy mode a second press on it finishes the
// copy.
void CDrumNoteDlg::EnableEditButtons(bool bEnable) {
    for (const int nID : {int(IDC_ADD), int(IDC_REMOVE), int(IDC_UP), int(IDC_DOWN)}) {
        GetDlgItem(nID)->setEnabled(bEnable);
    }
    for (const int nID : {int(IDC_SHOW_PLAYBACK), int(IDC_SHOW_RECORDING)}) {
        GetDlgItem(nID)->setEnabled(bEnable && s_showDrumNotesSong != nullptr);
    }
}

void CDrumNoteDlg::OnCopyFromOtherPatch() {
    if (m_bCopyMode) {
        EndCopyMode(true);
        return;
    }
    m_bCopyMode = true;
    setWindowTitle(QStringLiteral("Copy Drum Notes Names from Another Device/Bank/Patch"));
    m_pDevices->setEnabled(true);
    m_pBanks->setEnabled(true);
    FillDevices(m_pBank);
    // Browsing starts on the target itself, so finishing the copy at once changes nothing.
    FillPatches(m_pBank->FindProgram(m_nProgram));
    OnPatchChosen();
    EnableEditButtons(false);
}

void CDrumNoteDlg::EndCopyMode(bool bCopy) {
    // Target and source are read before the boxes are refilled, because the refill discards the
    // selection that names the source.
    QV::CMidiProgram* pTarget = m_pBank->FindProgram(m_nProgram);
    if (bCopy) {
        auto* pSource = CurrentItem<QV::CMidiProgram>(m_pPatches);
        // A patch copied onto itself keeps its drum notes.
        if (pTarget != nullptr && pSource != pTarget) {
            // The target's own notes go first; if the source is a "Default Patch" entry without a
            // program, the target's list is left empty.
            pTarget->GetDrumNotes()->RemoveAll();
            if (pSource != nullptr) {
                pTarget->GetDrumNotes()->CopyDrumNotesFrom(*pSource->GetDrumNotes());
            }
        }
    }
    m_bCopyMode = false;
    setWindowTitle(bCopy ? QStringLiteral("Drum notes") : QStringLiteral("Drum Notes"));
    FillDevices(m_pBank);
    m_pDevices->setEnabled(false);
    m_pBanks->setEnabled(false);
    FillPatches(pTarget);
    // Needed after a cancel too, since the grid may still show the source patch.
    m_pGrid->SetProgram(CurrentItem<QV::CMidiProgram>(m_pPatches));
    EnableEditButtons(true);
}

void CDrumNoteDlg::OnShowPitches(bool bPlayback) {
    if (!s_showDrumNotesSong) {
        return;
    }
    if (s_showDrumNotesSong(m_pBank, m_nProgram, bPlayback)) {
        ShowSetupMessage(kSongShown);
    }
}

void CDrumNoteDlg::OnMidiInputNote(DWORD dwMessage) {
    if (IsMidiNoteMessage(dwMessage)) {
        // The key is the second byte of the message: 0x00643C90 shifted right by 8 and masked
        // gives 0x3C, pitch 60.
        m_pGrid->SetPitchFromInput(static_cast<int>((dwMessage >> 8) & 0x7F));
    }
}

void CDrumNoteDlg::OnOK() {
    // In copy mode OK finishes the copy and Cancel drops it; either way the dialog stays open and
    // is back in normal editing.
    if (m_bCopyMode) {
        EndCopyMode(true);
        return;
    }
    EndDialog(IDOK);
}

void CDrumNoteDlg::OnCancel() {
    if (m_bCopyMode) {
        EndCopyMode(false);
        return;
    }
    // Grid edits and finished copies are already in the programs by now, and nothing here takes
    // them back.
    CDialogWithHelp::OnCancel();
}
