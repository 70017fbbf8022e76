/*
 * Edits one staff's names, MIDI sound and drum layout, and plays each choice of sound on its
 * device while the dialog is open. LoadTrack copies the track into the members, DoDataExchange
 * moves them to and from the controls, and the handlers change them and call AuditionSound. The
 * track itself is written in ApplyToTrack, which OnOK calls after a successful exchange.
 * RunOneStaffSetup puts a transaction around all this, kept on IDOK and aborted on any other
 * result. The device list must be filled before a track is loaded, because the load looks its
 * device up there.
 */
#include "app/dialogs/OneTrackSetupDlg.h"

#include "app/view/QLView.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"
#include "platform/ui/ModelText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>
#include <set>

// When set, AuditionSound calls this with device, channel, bank and program instead of touching
// the MIDI system. The channel arrives unresolved, so it can be 16 for "Auto".
std::function<void(QV::CMidiDevice*, int, int, int)> COneTrackSetupDlg::s_audition;
// When set, RunOneStaffSetup calls this in place of exec(). Its result decides the transaction in
// the same way, so it must return IDOK for changes to be kept.
std::function<int(COneTrackSetupDlg& dialog)> g_runOneStaffSetup;

namespace {

// The code travels as the combo item's data and ends up in SetDrumSymbol; the text is only a
// label. Items are found by code, not by row, so the order here matters only for display and for
// row 0, which is shown when a code is not in the table.
const struct {
    const char* text;
    int code;
} kNoteheads[6] = {{"X", 220},       {"+", 222},       {"triangle", 224},
                   {"square", 226},  {"diamond", 228}, {"notehead", 4}};

QLineEdit* AddEdit(QWidget* pParent, int nId) {
    auto* pEdit = new QLineEdit(pParent);
    CDialog::SetControlId(pEdit, nId);
    return pEdit;
}

// "Var" stands for a controller that has no single value over the staff. ApplyToTrack leaves such
// a controller alone as long as the field still reads "Var".
std::string ControllerText(int nValue, bool bConstant) {
    return bConstant ? std::to_string(nValue) : std::string("Var");
}

// The dialog's window for the MIDI system's note messages.
class COneStaffSetupMailbox : public CWnd {
public:
    // The handlers keep a plain pointer to the dialog, so no message may arrive after the dialog
    // is gone. The dialog's destructor releases the window handle for that reason.
    explicit COneStaffSetupMailbox(COneTrackSetupDlg* pDialog) {
        // A played note goes two ways: to the indicator, with 0 as first argument where the note
        // indicator message below passes 1, and then to OnMidiInputNote, which may take its key as
        // the staff's single drum pitch.
        OnMessage(QV::WM_MIDI_INPUT_NOTE, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnIndicatorMessage(0, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            pDialog->OnMidiInputNote(static_cast<DWORD>(lParam));
            return 0;
        });
        OnMessage(QV::WM_NOTE_INDICATOR, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnIndicatorMessage(1, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
        // From the view: the device configuration (or the muting) changed.
        OnMessage(WM_MIDI_CONFIG_CHANGED, [pDialog](WPARAM, LPARAM) -> LRESULT {
            pDialog->OnMidiConfigChanged();
            return 0;
        });
    }
};

// Just these three spellings count. Another mix of cases, such as "vAR", is treated as a number by
// DoDataExchange.
bool IsVar(const std::string& text) {
    return text == "Var" || text == "var" || text == "VAR";
}

} // namespace

// Builds the controls and connects them but reads nothing from the track; that waits for
// OnInitDialog. The template id selects the variant: volume and pan fields exist only with IDD,
// and IDD_ALL_STAVES turns off the loading and writing of the staff's own names.
COneTrackSetupDlg::COneTrackSetupDlg(CUndoManager* pUndo, CView* pView, QV::CSong* pSong,
                                     QV::CTrack* pTrack, bool bAllowNoteheadStyle,
                                     QV::CMidiDeviceConfigManager* pManager,
                                     QV::CMidiDeviceConfig* pConfig, UINT nIDTemplate,
                                     QWidget* pParent)
    : CDialogWithHelp(nIDTemplate, pParent), m_pTrack(pTrack), m_pSong(pSong), m_pUndo(pUndo),
      m_pView(pView), m_pManager(pManager), m_pConfig(pConfig),
      m_bAllStaves(nIDTemplate == IDD_ALL_STAVES), m_bShowVolumeAndPan(nIDTemplate == IDD),
      m_bAllowNoteheadStyle(bAllowNoteheadStyle),
      m_pMailbox(std::make_unique<COneStaffSetupMailbox>(this)) {
    m_pOwner = this;
    setWindowTitle(QStringLiteral("Staff Setup"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pNames = new QGridLayout;
    pNames->addWidget(new QLabel(QStringLiteral("Staff name:"), this), 0, 0);
    pNames->addWidget(AddEdit(this, IDC_NAME), 0, 1);
    pNames->addWidget(new QLabel(QStringLiteral("Abbreviation:"), this), 0, 2);
    pNames->addWidget(AddEdit(this, IDC_ABBREVIATION), 0, 3);
    pNames->addWidget(new QLabel(QStringLiteral("Comment about this staff:"), this), 1, 0);
    pNames->addWidget(AddEdit(this, IDC_COMMENT), 1, 1, 1, 3);
    pLayout->addLayout(pNames);

    auto* pSound = new QGridLayout;
    m_pDeviceCombo = new QComboBox(this);
    m_pDeviceCombo->setEditable(true);
    SetControlId(m_pDeviceCombo, IDC_DEVICE);
    m_pChannelCombo = new QComboBox(this);
    SetControlId(m_pChannelCombo, IDC_CHANNEL);
    // Item data holds the channel as the track stores it: 16 for "Auto", otherwise counted from 0.
    // Label "10" has data 9 and stands in row 10, so the code looks rows up with findData instead
    // of calculating them.
    m_pChannelCombo->addItem(QStringLiteral("Auto"), 16);
    for (int c = 0; c < 16; ++c)
        m_pChannelCombo->addItem(QString::number(c + 1), c);
    m_pShared = new QLabel(this);
    SetControlId(m_pShared, IDC_SHARED_CHANNEL);
    pSound->addWidget(new QLabel(QStringLiteral("MIDI Device:"), this), 0, 0);
    pSound->addWidget(m_pDeviceCombo, 0, 1);
    pSound->addWidget(new QLabel(QStringLiteral("Channel:"), this), 0, 2);
    pSound->addWidget(m_pChannelCombo, 0, 3);
    pSound->addWidget(m_pShared, 0, 4);
    pSound->addWidget(new QLabel(QStringLiteral("Bank:"), this), 1, 0);
    // This has to come before the connections below, which use m_pBankCombo and look up the bank
    // value fields by their ids.
    pSound->addWidget(CreateBankControls(this, true), 1, 1, 1, 4);
    pLayout->addLayout(pSound);

    m_pPatches = new CPatchesCtl(this);
    SetControlId(m_pPatches, IDC_PATCHES);
    m_pPatches->setFixedHeight(12 * 30 + 20);
    m_pPatches->setMinimumWidth(640);
    pLayout->addWidget(m_pPatches);
    auto* pProgram = new QHBoxLayout;
    pProgram->addWidget(new QLabel(QStringLiteral("Instrument:"), this));
    m_pProgramNumber = new QLabel(this);
    SetControlId(m_pProgramNumber, IDC_PROGRAM_NUMBER);
    m_pProgramName = new QLabel(this);
    m_pProgramName->setMinimumWidth(220);
    SetControlId(m_pProgramName, IDC_PROGRAM_NAME);
    pProgram->addWidget(m_pProgramNumber);
    pProgram->addWidget(m_pProgramName);
    pProgram->addStretch();
    if (m_bShowVolumeAndPan) {
        pProgram->addWidget(new QLabel(QStringLiteral("Volume:"), this));
        pProgram->addWidget(AddEdit(this, IDC_VOLUME));
        pProgram->addWidget(new QLabel(QStringLiteral("(0 - 127)"), this));
        pProgram->addWidget(new QLabel(QStringLiteral("Pan:"), this));
        pProgram->addWidget(AddEdit(this, IDC_PAN));
        pProgram->addWidget(new QLabel(QStringLiteral("(0 - 127)"), this));
    }
    pLayout->addLayout(pProgram);

    m_pDrumCheck = new QCheckBox(QStringLiteral("Drum Instrument"), this);
    SetControlId(m_pDrumCheck, IDC_DRUM);
    pLayout->addWidget(m_pDrumCheck);
    m_pDrumGroup = new QGroupBox(QStringLiteral("Drum Instrument Properties"), this);
    SetControlId(m_pDrumGroup, IDC_DRUM_GROUP);
    auto* pDrums = new QGridLayout(m_pDrumGroup);
    m_pKinds = new QButtonGroup(this);
    const struct {
        int nId;
        const char* text;
    } kinds[3] = {{IDC_KIND_FIVE_LINE, "5-line staff with multiple drum pitches"},
                  {IDC_KIND_ONE_LINE, "1-line staff with multiple psuedo drum pitches"},
                  {IDC_KIND_SINGLE, "1-line staff with single drum instrument"}};
    // The button id is the drum kind itself: 0 for five lines, 1 for one line with several
    // pitches, 2 for one line with a single pitch. DoDataExchange relies on this when it reads
    // checkedId().
    for (int i = 0; i < 3; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(kinds[i].text), m_pDrumGroup);
        SetControlId(pRadio, kinds[i].nId);
        m_pKinds->addButton(pRadio, i);
        pDrums->addWidget(pRadio, i, 0, 1, 2);
    }
    m_pSingleDrum = new QComboBox(m_pDrumGroup);
    SetControlId(m_pSingleDrum, IDC_SINGLE_DRUM);
    pDrums->addWidget(new QLabel(QStringLiteral("Single drum instrument:"), m_pDrumGroup), 3, 0);
    pDrums->addWidget(m_pSingleDrum, 3, 1);
    auto* pUseDefault = new QCheckBox(QStringLiteral("Use Default"), m_pDrumGroup);
    SetControlId(pUseDefault, IDC_USE_DEFAULT);
    m_pNotehead = new QComboBox(m_pDrumGroup);
    SetControlId(m_pNotehead, IDC_NOTEHEAD);
    for (const auto& head : kNoteheads)
        m_pNotehead->addItem(QString::fromLatin1(head.text), head.code);
    pDrums->addWidget(new QLabel(QStringLiteral("Notehead Style:"), m_pDrumGroup), 4, 0);
    pDrums->addWidget(m_pNotehead, 4, 1);
    pDrums->addWidget(pUseDefault, 4, 2);
    pLayout->addWidget(m_pDrumGroup);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &COneTrackSetupDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &COneTrackSetupDlg::reject);
    pLayout->addWidget(pButtons);

    m_pPatches->m_onProgramSelected = [this](int nProgram) { OnProgramSelected(nProgram); };
    // QComboBox::activated is sent for the user's choices only. The handlers can therefore set the
    // combos from code without calling themselves again.
    QObject::connect(m_pDeviceCombo, &QComboBox::activated, this, [this] { OnDeviceChosen(); });
    QObject::connect(m_pChannelCombo, &QComboBox::activated, this, [this] { OnChannelChosen(); });
    QObject::connect(m_pBankCombo, &QComboBox::activated, this, [this] { OnBankChosen(); });
    // textEdited, unlike textChanged, is not sent when code sets the text, so filling these fields
    // from the members does not start OnBankValueTyped.
    for (int nId : {IDC_NUMBER, IDC_CTRL0, IDC_CTRL32, IDC_PATCH}) {
        if (auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(nId)))
            QObject::connect(pEdit, &QLineEdit::textEdited, this, [this] { OnBankValueTyped(); });
    }
    QObject::connect(m_pDrumCheck, &QCheckBox::clicked, this, [this] { OnDrumToggled(); });
    QObject::connect(m_pKinds, &QButtonGroup::idClicked, this,
                     [this](int nKind) { OnDrumKindChosen(nKind); });
    QObject::connect(m_pSingleDrum, &QComboBox::activated, this, [this] {
        const std::string before = m_strName;
        // Decided before the pitch changes, because the default name is looked up by pitch. With
        // the old pitch still in place, a name the dialog made up is recognised and may be
        // replaced, while a name of the user's own is kept.
        const bool bDefault = NameIsDefault() || m_strName == "Drums";
        m_nSinglePitch = m_pSingleDrum->currentData().toInt();
        if (bDefault) {
            GetDefaultStaffName(m_strName, m_strAbbreviation);
            UpdateData(FALSE);
            OnChangeTrackName(m_strName, m_strAbbreviation);
        }
        (void)before;
    });
}

// Undoes what the dialog set up outside itself: the registration, if OnInitDialog got that far,
// the mailbox window, and the echo port that AuditionSound may have pointed at the chosen sound.
COneTrackSetupDlg::~COneTrackSetupDlg() {
    if (m_bRegistered)
        Unregister();
    m_pMailbox->ReleaseHandle();
    if (QV::CMidiSystem* pSystem = QV::GetMidiSystem()) {
        if (QV::CRecordPlayback* pPlayback = pSystem->GetRecordPlayback())
            pPlayback->ClearEchoPort();
    }
}

// Lists each device of the configuration once, even if several connections use it, and leaves out
// devices without an output port. The device pointer is the item data, by which LoadTrack and
// OnDeviceChosen find the row. Without a configuration the list stays empty.
void COneTrackSetupDlg::FillDeviceList() {
    const QSignalBlocker block(m_pDeviceCombo);
    m_pDeviceCombo->clear();
    if (m_pConfig == nullptr || m_pConfig->GetConnections() == nullptr)
        return;
    std::set<QV::CMidiDevice*> seen;
    for (const QV::CMidiDeviceConnection* pConnection : *m_pConfig->GetConnections()) {
        QV::CMidiDevice* pDevice = pConnection->m_pDevice;
        if (pDevice == nullptr || !seen.insert(pDevice).second ||
            m_pConfig->GetOutputPortOfDevice(pDevice) == nullptr)
            continue;
        m_pDeviceCombo->addItem(ShownName(pDevice->m_strName),
                                QVariant::fromValue<void*>(pDevice));
    }
}

// The order matters: the device list first, since LoadTrack selects a row in it, then the members,
// and only then the base class. LoadTrack itself refreshes the controls only of a visible dialog.
BOOL COneTrackSetupDlg::OnInitDialog() {
    FillDeviceList();
    if (!m_bAllStaves && m_pTrack != nullptr)
        LoadTrack(m_pTrack, true, m_bAllowNoteheadStyle);
    if (m_pTrack != nullptr) {
        bool bExists = false;
        bool bConstant = true;
        const int nVolume = m_pTrack->GetInitialVolume(&bExists, &bConstant);
        // The text is kept twice: one copy is edited, the other lets ApplyToTrack see whether the
        // user changed it.
        m_strVolume = m_strInitialVolume = ControllerText(nVolume, bConstant);
        // Set again so that a varying volume cannot carry over and make the pan show "Var" too.
        bConstant = true;
        const int nPan = m_pTrack->GetInitialPan(&bExists, &bConstant);
        m_strPan = m_strInitialPan = ControllerText(nPan, bConstant);
    }
    CDialogWithHelp::OnInitDialog();
    UpdateSharedChannelText();
    ApplyHeight();
    Register();
    m_bRegistered = true;
    return TRUE;
}

void COneTrackSetupDlg::OnMidiConfigChanged() {
    // The bank and program again on the current channel.
    if (m_pDevice != nullptr)
        AuditionSound(m_nChannel);
}

void* COneTrackSetupDlg::GetIndicatorWindow() {
    return m_pMailbox->GetSafeHwnd();
}

// Takes a struck key as the drum pitch, but only for a drum staff of kind 2. The message is packed
// as status, key, velocity from the low byte up: 0x642690 is a note-on with key 0x26 = 38 and
// velocity 100. A note-on with velocity 0 is a release in MIDI and is ignored, as is key 0, which
// has no row in the drum list.
void COneTrackSetupDlg::OnMidiInputNote(DWORD dwMessage) {
    const int nKey = static_cast<int>((dwMessage >> 8) & 0x7F);
    const bool bStruck = (dwMessage & 0xF0) == 0x90 && ((dwMessage >> 16) & 0x7F) != 0;
    if (!bStruck || nKey < 1 || !m_bDrum || m_nDrumKind != 2)
        return;
    m_nSinglePitch = nKey;
    FillDrumInstrumentList();
}

// Looked up anew at each call, so it follows changes of device and bank value without a cached
// pointer. Null without a device or when the device has no such bank; callers must check.
QV::CMidiBank* COneTrackSetupDlg::CurrentBank() const {
    return m_pDevice != nullptr ? m_pDevice->FindBank(m_nBankValue) : nullptr;
}

// Copies the track into the members and then brings the sound controls in line with them. While
// m_bLoading is set, OnProgramSelected returns at once, so that filling the patch list is not
// taken for a user's choice. bKeepForCancel also decides whether the notehead style may be changed
// on a staff that was not a drum staff.
void COneTrackSetupDlg::LoadTrack(QV::CTrack* pTrack, bool bInitialise, bool bKeepForCancel) {
    m_pTrack = pTrack;
    m_bAllowNoteheadStyle = bKeepForCancel;
    m_bLoading = true;
    m_strName = pTrack->GetName();
    m_strAbbreviation = pTrack->GetShortName();
    m_strComment = pTrack->GetThirdName();
    m_bDrum = pTrack->IsDrum() ? TRUE : FALSE;
    // A track without a display pitch starts at 36, so the single drum list always has a valid
    // pitch to select.
    m_nSinglePitch = pTrack->GetDisplayPitch() > 0 ? pTrack->GetDisplayPitch() : 36;
    // Staff type and the keep-pitches flag together give the kind: any type but 1 is kind 0, type
    // 1 that keeps its pitches is kind 1, and type 1 that does not is kind 2. On a staff that is
    // not a drum staff the kind keeps its former value.
    if (m_bDrum)
        m_nDrumKind = pTrack->GetStaffType() != 1 ? 0 : (pTrack->IsKeepPitches() ? 1 : 2);
    m_nNotehead = pTrack->GetDrumSymbol();
    m_bUseDefault = pTrack->IsUseDeviceDrumMap() ? TRUE : FALSE;
    m_nBankValue = pTrack->GetBank();
    m_nProgram = pTrack->GetProgram();
    m_nChannel = pTrack->GetChannel();
    // The sound to return to on Cancel. A later load with both flags false leaves these values as
    // they were.
    if (bInitialise || bKeepForCancel) {
        m_strCancelDevice = pTrack->GetDeviceName();
        m_nCancelChannel = m_nChannel;
        m_nCancelBank = m_nBankValue;
        m_nCancelProgram = m_nProgram;
        m_nCancelNotehead = m_nNotehead;
        m_bCancelUseDefault = m_bUseDefault;
    }
    // ApplyToTrack compares with these to see whether the drum settings changed.
    m_bLoadedDrum = m_bDrum;
    m_nLoadedKind = m_nDrumKind;
    // The device by name; an unknown name shows as invalid and leaves no current device.
    m_pDevice = m_pManager != nullptr ? m_pManager->FindDeviceByName(pTrack->GetDeviceName())
                                      : nullptr;
    // The configuration is asked second, for a name the manager does not know.
    if (m_pDevice == nullptr && m_pConfig != nullptr)
        m_pDevice = m_pConfig->FindDeviceByName(pTrack->GetDeviceName());
    {
        const QSignalBlocker block(m_pDeviceCombo);
        const int nIndex = m_pDevice != nullptr
                               ? m_pDeviceCombo->findData(QVariant::fromValue<void*>(m_pDevice))
                               : -1;
        m_pDeviceCombo->setCurrentIndex(nIndex);
        // Reached for an unknown device and also for a known one that FillDeviceList left out. The
        // combo is editable, so the track's device name can be shown although no row matches.
        if (nIndex < 0)
            m_pDeviceCombo->setEditText(
                ShownName("(invalid) " + pTrack->GetDeviceName()));
    }
    {
        const QSignalBlocker block(m_pChannelCombo);
        m_pChannelCombo->setCurrentIndex(m_pChannelCombo->findData(m_nChannel >= 16 ? 16 : m_nChannel));
    }
    if (m_pDevice != nullptr)
        SetBankSelectMethod(m_pDevice->m_nBankSelectMode, FALSE);
    FillBankCombo(m_pDevice, m_nBankValue);
    ShowProgram();
    FillDrumInstrumentList();
    m_bLoading = false;
    if (isVisible())
        UpdateData(FALSE);
}

// Shows the current bank's programs and the chosen one. The notice is suppressed meanwhile, so
// that selecting from code does not count as a pick. The bank is set first because the name is
// then read from the patch list. Programs count from 0 but are shown from 1: program 0 appears as
// "1".
void COneTrackSetupDlg::ShowProgram() {
    m_pPatches->m_bSuppressNotice = true;
    m_pPatches->Initialize(true, CurrentBank());
    m_pPatches->SelectProgram(m_nProgram);
    m_pPatches->m_bSuppressNotice = false;
    m_pProgramNumber->setText(QString::number(m_nProgram + 1));
    m_pProgramName->setText(m_pPatches->GetProgramName(m_nProgram));
}

void COneTrackSetupDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.ModelText(IDC_NAME, m_strName);
    dx.ModelText(IDC_ABBREVIATION, m_strAbbreviation);
    dx.ModelText(IDC_COMMENT, m_strComment);
    if (m_bShowVolumeAndPan) {
        // Each field may hold "Var" or a number, so on saving it is read as text first and as a
        // number only if it is not "Var". The number is checked against 0 to 127 and turned back
        // into text, which ApplyToTrack can then pass to std::stoi.
        for (auto [nId, pText] : {std::pair{int(IDC_VOLUME), &m_strVolume},
                                  std::pair{int(IDC_PAN), &m_strPan}}) {
            if (!dx.m_bSaveAndValidate) {
                dx.Text(nId, *pText);
                continue;
            }
            std::string text;
            dx.Text(nId, text);
            if (IsVar(text)) {
                *pText = text;
                continue;
            }
            int value = 0;
            dx.Text(nId, value);
            dx.MinMaxInt(value, 0, 127);
            *pText = std::to_string(value);
        }
    }
    dx.Check(IDC_DRUM, m_bDrum);
    if (dx.m_bSaveAndValidate) {
        // checkedId() is -1 when no button is checked; that becomes kind 0.
        m_nDrumKind = std::max(0, m_pKinds->checkedId());
        m_nNotehead = m_pNotehead->currentData().toInt();
    } else {
        if (QAbstractButton* pKind = m_pKinds->button(m_nDrumKind))
            pKind->setChecked(true);
        m_pNotehead->setCurrentIndex(std::max(0, m_pNotehead->findData(m_nNotehead)));
    }
    dx.Check(IDC_USE_DEFAULT, m_bUseDefault);
    CMIMidiBankValueEditor::DoDataExchange(dx);
}

// Gives the name the dialog would choose by itself from the drum flag, kind, bank, program and
// pitch. A drum staff of kind 1 is "Drums"; the other kinds take the name of the drum note at
// m_nSinglePitch, or "Drums" if there is none. Without a program, a staff that is not a drum staff
// gets empty names.
void COneTrackSetupDlg::GetDefaultStaffName(std::string& name, std::string& abbreviation) const {
    name.clear();
    abbreviation.clear();
    const QV::CMidiBank* pBank = CurrentBank();
    if (m_bDrum && m_nDrumKind == 1) {
        name = abbreviation = "Drums";
        return;
    }
    const QV::CMidiProgram* pProgram = pBank != nullptr ? pBank->FindProgram(m_nProgram) : nullptr;
    if (m_bDrum) {
        // A program without drum notes of its own borrows those of the bank's default patch, as
        // FillDrumInstrumentList does.
        if (pProgram == nullptr || !pProgram->HasDrumNotes())
            pProgram = pBank != nullptr ? pBank->FindProgram(QV::CMidiProgram::kDefaultPatch) : nullptr;
        const QV::CDrumNote* pNote =
            pProgram != nullptr ? pProgram->FindDrumNote(m_nSinglePitch, TRUE) : nullptr;
        name = abbreviation = pNote != nullptr ? pNote->m_strName : std::string("Drums");
        return;
    }
    if (pProgram == nullptr)
        return;
    // pBank cannot be null here, since pProgram was found in it. Only the General MIDI bank has a
    // separate abbreviation, from the resource string; in other banks the program's name serves
    // for both.
    if (pBank->m_strName == "General MIDI" &&
        QV::LoadSplitResourceString(m_nProgram, name, abbreviation))
        return;
    name = abbreviation = pProgram->GetName();
}

// Tells whether the name may be replaced automatically. Call it before changing the drum flag,
// kind, bank, program or pitch: afterwards the default is a different one and the old default
// would look like a name the user typed.
bool COneTrackSetupDlg::NameIsDefault() const {
    if (m_strName == "Unnamed")
        return true;
    std::string name;
    std::string abbreviation;
    GetDefaultStaffName(name, abbreviation);
    return m_strName == name;
}

void COneTrackSetupDlg::OnProgramSelected(int nProgram) {
    if (m_bLoading)
        return;
    // Fetches what the user has typed, which the UpdateData(FALSE) below would otherwise overwrite
    // with older values.
    UpdateData(TRUE);
    const bool bDefault = NameIsDefault();
    m_nProgram = nProgram;
    const QV::CMidiBank* pBank = CurrentBank();
    const QV::CMidiProgram* pProgram = pBank != nullptr ? pBank->FindProgram(nProgram) : nullptr;
    // Choosing a program with drum notes makes the staff a drum staff. The reverse does not
    // happen: a program without them leaves the flag as it is.
    if (pProgram != nullptr && pProgram->HasDrumNotes())
        m_bDrum = TRUE;
    if (bDefault) {
        GetDefaultStaffName(m_strName, m_strAbbreviation);
        OnChangeTrackName(m_strName, m_strAbbreviation);
    }
    m_pProgramNumber->setText(QString::number(m_nProgram + 1));
    m_pProgramName->setText(m_pPatches->GetProgramName(m_nProgram));
    UpdateData(FALSE);
    FillDrumInstrumentList();
    ApplyHeight();
    AuditionSound(m_nChannel);
}

void COneTrackSetupDlg::OnDeviceChosen() {
    auto* pDevice = static_cast<QV::CMidiDevice*>(m_pDeviceCombo->currentData().value<void*>());
    if (pDevice == nullptr)
        return;
    // The change of bank select method can be refused. The combo then goes back to the device
    // still in m_pDevice, and nothing else has changed.
    if (!SetBankSelectMethod(pDevice->m_nBankSelectMode, TRUE)) {
        m_pDeviceCombo->setCurrentIndex(m_pDeviceCombo->findData(QVariant::fromValue<void*>(m_pDevice)));
        return;
    }
    m_pDevice = pDevice;
    FillBankCombo(m_pDevice, m_nBankValue);
    ShowProgram();
    UpdateData(FALSE);
    AuditionSound(m_nChannel);
}

void COneTrackSetupDlg::OnChannelChosen() {
    m_nChannel = m_pChannelCombo->currentData().toInt();
    UpdateSharedChannelText();
    AuditionSound(m_nChannel);
}

void COneTrackSetupDlg::OnBankChosen() {
    if (QV::CMidiBank* pBank = GetSelectedBank()) {
        SetBankValue(pBank->m_nBankValue, TRUE);
        ShowProgram();
        AuditionSound(m_nChannel);
    }
}

// Follows the typed numbers in the bank list and the patch list. If the exchange fails, both stay
// as they are. No sound is sent here, unlike after a choice in the bank list.
void COneTrackSetupDlg::OnBankValueTyped() {
    if (m_pBankCombo != nullptr)
        m_pBankCombo->setCurrentIndex(0);
    if (!UpdateData(TRUE))
        return;
    FillBankCombo(m_pDevice, m_nBankValue);
    ShowProgram();
}

void COneTrackSetupDlg::OnDrumToggled() {
    // Must come first, since the default name depends on the drum flag.
    const bool bDefault = NameIsDefault();
    m_bDrum = m_pDrumCheck->isChecked() ? TRUE : FALSE;
    // The device chooses a channel that suits the new state, starting from the present one.
    // Without a device the staff gets channel 0, shown as 1.
    if (m_pDevice != nullptr) {
        m_nChannel = m_bDrum ? m_pDevice->GetDrumChannel(m_nChannel)
                             : m_pDevice->GetNonDrumChannel(m_nChannel);
    } else {
        m_nChannel = 0;
    }
    if (bDefault) {
        GetDefaultStaffName(m_strName, m_strAbbreviation);
        OnChangeTrackName(m_strName, m_strAbbreviation);
    }
    {
        const QSignalBlocker block(m_pChannelCombo);
        m_pChannelCombo->setCurrentIndex(m_pChannelCombo->findData(m_nChannel >= 16 ? 16 : m_nChannel));
    }
    UpdateData(FALSE);
    FillDrumInstrumentList();
    ApplyHeight();
    AuditionSound(m_nChannel);
}

// Kind 2 puts the whole staff on one drum pitch, so it is accepted only if the notes have at most
// one. Pitches 38, 38 and 42 make a set of two: the user is warned and the choice falls back to
// kind 0. A single pitch is taken over as the staff's; a staff without notes keeps the pitch it
// had.
void COneTrackSetupDlg::OnDrumKindChosen(int nKind) {
    m_nDrumKind = nKind;
    if (nKind == 2 && m_pTrack != nullptr && m_pTrack->GetEventStream() != nullptr) {
        std::set<int> pitches;
        for (QV::CEvent* pEvent = m_pTrack->GetEventStream()->GetFirst(); pEvent != nullptr;
             pEvent = pEvent->GetNext()) {
            if (auto* pNote = dynamic_cast<QV::CEventNoteOn*>(pEvent))
                pitches.insert(pNote->GetPitch());
        }
        if (pitches.size() > 1) {
            ShowWarning("This staff has two or more notes with different pitches. Choose the "
                        "option '1-line staff with multiple pseudo drum pitches'. Or, use the "
                        "Split Drums command in the Staff menu to convert this 5-line staff "
                        "into two or more 1-line staves.");
            m_nDrumKind = 0;
            // setChecked does not send idClicked, so this does not call the handler again.
            m_pKinds->button(0)->setChecked(true);
        } else if (pitches.size() == 1) {
            m_nSinglePitch = *pitches.begin();
        }
    }
    FillDrumInstrumentList();
}

// Fills one row for each pitch from 1 to 127, named or not, so that row = pitch - 1 holds: pitch
// 38 is row 37 and reads "(038)" and its name. Leaving out unnamed pitches would break the
// selection below. It also enables the drum controls to match the present state.
void COneTrackSetupDlg::FillDrumInstrumentList() {
    const QSignalBlocker block(m_pSingleDrum);
    m_pSingleDrum->clear();
    const QV::CMidiBank* pBank = CurrentBank();
    const QV::CMidiProgram* pProgram = pBank != nullptr ? pBank->FindProgram(m_nProgram) : nullptr;
    if ((pProgram == nullptr || !pProgram->HasDrumNotes()) && pBank != nullptr)
        pProgram = pBank->FindProgram(QV::CMidiProgram::kDefaultPatch);
    char text[160];
    for (int pitch = 1; pitch <= 127; ++pitch) {
        const QV::CDrumNote* pNote =
            pProgram != nullptr ? pProgram->FindDrumNote(pitch, FALSE) : nullptr;
        if (pNote != nullptr)
            std::snprintf(text, sizeof text, "(%03i) %s", pitch, pNote->m_strName.c_str());
        else
            std::snprintf(text, sizeof text, "(%03i) unnamed drum pitch #%i", pitch, pitch);
        m_pSingleDrum->addItem(QString::fromLatin1(text), pitch);
    }
    m_pSingleDrum->setCurrentIndex(m_nSinglePitch - 1);
    m_pSingleDrum->setEnabled(m_bDrum && (m_nDrumKind == 1 || m_nDrumKind == 2));
    for (QAbstractButton* pKind : m_pKinds->buttons())
        pKind->setEnabled(m_bDrum != FALSE);
    // The style can be chosen only where the device's own drum map is not used, and only if the
    // staff was a drum staff when loaded or the caller allowed it.
    m_pNotehead->setEnabled(m_bDrum && !m_bUseDefault && (m_bLoadedDrum || m_bAllowNoteheadStyle));
}

// Names the first other playing staff on the same channel; the conductor and this track do not
// count. With "Auto" there is no fixed channel to share, so the text is cleared.
void COneTrackSetupDlg::UpdateSharedChannelText() {
    if (m_bAllStaves)
        return;
    QString text;
    if (m_nChannel != 16 && m_pSong != nullptr && m_pSong->GetStaffArrangement() != nullptr) {
        QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
        POSITION position = nullptr;
        for (QV::CStaffDescription* pStaff = pArrangement->GetFirstStaff(position);
             pStaff != nullptr; pStaff = pArrangement->GetNextStaff(position)) {
            QV::CTrack* pOther = pStaff->GetTrack();
            if (pOther != nullptr && pOther != m_pTrack && !pOther->IsConductor() &&
                pStaff->IsPlay() && pOther->GetChannel() == m_nChannel) {
                text = QStringLiteral("(shared with %1)").arg(ShownName(pOther->GetName()));
                break;
            }
        }
    }
    m_pShared->setText(text);
}

void COneTrackSetupDlg::ApplyHeight() {
    m_pDrumGroup->setVisible(m_bDrum != FALSE);
    adjustSize();
}

// Sends the current bank and program to the device so that the choice can be heard. Only the
// channel is a parameter; device, bank and program come from the members, so callers set those
// first.
void COneTrackSetupDlg::AuditionSound(int nChannel) {
    if (m_pDevice == nullptr)
        return;
    if (s_audition) {
        s_audition(m_pDevice, nChannel, m_nBankValue, m_nProgram);
        return;
    }
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (pSystem == nullptr || m_pConfig == nullptr || pSystem->GetRecordPlayback() == nullptr)
        return;
    // "Auto" is resolved to the device's first channel in the configuration. If that gives no
    // channel from 0 to 15, nothing is sent.
    if (nChannel >= 16)
        nChannel = m_pConfig->GetFirstChannelOfDevice(m_pDevice);
    if (nChannel < 0 || nChannel >= 16)
        return;
    QV::CRecordPlayback* pPlayback = pSystem->GetRecordPlayback();
    HMIDIOUT hOut = m_pConfig->GetOutputHandleOfDevice(m_pDevice);
    // The keyboard's echo goes to the chosen sound, unless playback has the ports.
    if (!pPlayback->IsPlaying())
        pPlayback->SetEchoPortAndChannel(hOut, nChannel);
    if (pSystem->GetConfigManager() != nullptr &&
        pSystem->GetConfigManager()->GetCurrentConfig() != m_pConfig)
        pSystem->GetConfigManager()->SetCurrentConfig(m_pConfig);
    if (hOut != nullptr && m_nProgram < 128)
        QV::SendBankAndProgramChange(m_pDevice, hOut, m_nBankValue, nChannel, m_nProgram, nullptr);
}

// Writes the members to the track through the undo manager, calling most setters only where the
// value differs. The device name goes first, because the program change further down looks the
// device up by the track's name.
void COneTrackSetupDlg::ApplyToTrack() {
    QV::CTrack* pTrack = m_pTrack;
    if (pTrack == nullptr)
        return;
    if (m_pDevice != nullptr && pTrack->GetDeviceName() != m_pDevice->m_strName)
        pTrack->SetDeviceName(m_pUndo, m_pDevice->m_strName);
    if (!m_bAllStaves) {
        if (pTrack->GetName() != m_strName)
            pTrack->SetName(m_pUndo, m_strName);
        if (pTrack->GetShortName() != m_strAbbreviation)
            pTrack->SetShortName(m_pUndo, m_strAbbreviation);
    }
    if (pTrack->GetThirdName() != m_strComment)
        pTrack->SetThirdName(m_pUndo, m_strComment);
    const int nTotal = m_pSong != nullptr ? m_pSong->GetConductor()->GetTotalTicks() : 0;
    if (m_bShowVolumeAndPan && pTrack->GetEventStream() != nullptr) {
        // A field that reads "Var" or was not changed leaves the controller events alone. Typing
        // 90 over "Var" sets controller 7, the MIDI channel volume, to 90 from tick 0 to the end
        // of the song. Controller 10 below is the pan.
        if (!IsVar(m_strVolume) && m_strVolume != m_strInitialVolume)
            pTrack->GetEventStream()->SetControllerInRange(m_pUndo, 7, std::stoi(m_strVolume), 0,
                                                           nTotal, 480);
        if (!IsVar(m_strPan) && m_strPan != m_strInitialPan)
            pTrack->GetEventStream()->SetControllerInRange(m_pUndo, 10, std::stoi(m_strPan), 0,
                                                           nTotal, 480);
    }
    if (pTrack->GetChannel() != m_nChannel)
        pTrack->SetChannel(m_pUndo, m_nChannel);
    if (pTrack->GetBank() != m_nBankValue || pTrack->GetProgram() != m_nProgram) {
        QV::CMidiDevice* pDevice =
            m_pManager != nullptr ? m_pManager->FindDeviceByName(pTrack->GetDeviceName()) : m_pDevice;
        pTrack->SetProgram(m_pUndo, pDevice, m_nBankValue, m_nProgram, true);
    }
    const bool bOneLine = m_bDrum && (m_nDrumKind == 1 || m_nDrumKind == 2);
    const int nStaffType = bOneLine ? 1 : 5;
    const bool bChanged = m_bDrum != m_bLoadedDrum || m_nDrumKind != m_nLoadedKind ||
                          m_nNotehead != pTrack->GetDrumSymbol() ||
                          (m_bUseDefault != FALSE) != pTrack->IsUseDeviceDrumMap() ||
                          (bOneLine && m_nSinglePitch != pTrack->GetDisplayPitch());
    // Read before the setters below change the staff type; afterwards the old state is gone and
    // the clef change could not be decided.
    const bool bWasOneLine = pTrack->IsDrum() && pTrack->GetStaffType() == 1;
    if (bChanged || pTrack->GetStaffType() != nStaffType) {
        // The fourth argument is false for kind 2 only, which matches how LoadTrack tells kinds 1
        // and 2 apart.
        pTrack->SetPercussionOptions(m_pUndo, m_bDrum != FALSE, nStaffType, m_nDrumKind != 2,
                                     m_nSinglePitch);
        pTrack->SetUseDeviceDrumMap(m_pUndo, m_bUseDefault != FALSE);
        pTrack->SetDrumSymbol(m_pUndo, m_nNotehead);
        pTrack->SetStaffType(m_pUndo, nStaffType);
    }
    // Clefs are replaced in all measures, but only when the staff changes between one line and
    // several. A staff that becomes one-line gets percussion clefs, one that stops being so gets
    // bass clefs, and any other keeps what it had.
    if (bOneLine != bWasOneLine && m_pSong != nullptr) {
        const int nClef = bOneLine ? QV::CLEF_PERCUSSION : QV::CLEF_BASS;
        for (int i = 0; i < m_pSong->GetConductor()->GetMeasureCount(); ++i) {
            if (QV::CTrackMeasure* pMeasure = pTrack->GetMeasure(i, m_pUndo, true))
                pMeasure->SetClef(m_pUndo, nClef);
        }
    }
    if (bChanged)
        pTrack->SetAllMeasuresNeedEngraving();
}

// If the exchange fails, the dialog stays open and the track is untouched.
void COneTrackSetupDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    ApplyToTrack();
    EndDialog(IDOK);
}

void COneTrackSetupDlg::OnCancel() {
    // The sound the staff had before goes to the device again; the song's changes are the
    // command's, which the caller aborts.
    m_nBankValue = m_nCancelBank;
    m_nProgram = m_nCancelProgram;
    // Bank and program were put back into the members because AuditionSound reads them there; the
    // channel is passed directly.
    AuditionSound(m_nCancelChannel);
    CDialogWithHelp::OnCancel();
}

namespace {
QV::CMidiDeviceConfigManager* CurrentManager() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
}
} // namespace

// Runs the dialog for one staff inside a single transaction, so that all its changes are undone
// together. Returns IDCANCEL without opening a transaction if song or track is null.
int RunOneStaffSetup(QV::CSong* pSong, QV::CTrack* pTrack, CView* pView, QWidget* pParent) {
    if (pSong == nullptr || pTrack == nullptr)
        return IDCANCEL;
    QV::CMidiDeviceConfigManager* pManager = CurrentManager();
    QV::CMidiDeviceConfig* pConfig = pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
    const std::string command = "Staff Setup (" + pTrack->GetName() + ")";
    // Opened before the dialog exists, as ApplyToTrack records its changes while the dialog is
    // still running.
    pSong->BeginTransaction(command.c_str(), 0);
    int nResult = IDCANCEL;
    {
        // The inner block destroys the dialog before the transaction is closed, so its
        // registration and echo port are released by then.
        COneTrackSetupDlg dialog(pSong->GetRecordingManager(), pView, pSong, pTrack, true, pManager,
                                 pConfig, COneTrackSetupDlg::IDD, pParent);
        if (g_runOneStaffSetup)
            nResult = g_runOneStaffSetup(dialog);
        else
            nResult = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    if (nResult == IDOK)
        pSong->EndTransaction(0, TRUE);
    else
        pSong->AbortTransaction(0);
    return nResult;
}
