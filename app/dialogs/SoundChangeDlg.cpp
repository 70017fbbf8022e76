/*
 * Keeps a bank and a program in step between the bank controls, the patches grid and the labels,
 * and plays each pick on the device. A bank chosen from the list or a typed bank value sets the
 * current bank and goes through ShowBank, which refills the grid and rewrites the controls. A pick
 * in the grid changes only the program and its name. Opening the dialog, choosing a bank and
 * picking a program end in Audition, while typing a bank value stays silent. After OK the caller
 * reads the returned bank, the program and the text from the public members.
 */
#include "app/dialogs/SoundChangeDlg.h"

#include "app/dialogs/PatchesCtl.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Codec.h"
#include "platform/ui/UiTypes.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

// While set, it receives the channel and bank that Audition has resolved, and both the MIDI output
// and the destructor's clearing of the echo port are skipped.
std::function<void(QV::CMidiDevice*, int, int, int)> CInstrumentSoundChangeDlg::s_audition;

// Channel 16, one past the last MIDI channel when counting from 0, stands for "no track"; Audition
// then looks for a channel of the device in the configuration.
CInstrumentSoundChangeDlg::CInstrumentSoundChangeDlg(int nBank, int nProgram,
                                                     const std::string& text, QV::CTrack* pTrack,
                                                     QV::CMidiDevice* pDevice,
                                                     QV::CMidiDeviceConfig* pConfig,
                                                     QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strText(text), m_nProgram(nProgram), m_pTrack(pTrack),
      m_pDevice(pDevice), m_pConfig(pConfig),
      m_nChannel(pTrack != nullptr ? pTrack->GetChannel() : 16),
      m_pPatches(new CPatchesCtl(this)), m_pProgramNumber(new QLabel(this)),
      m_pProgramName(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Instrument Sound Change"));
    m_pOwner = this;
    // Only the low 16 bits are kept, so a bank of -1 becomes 65535.
    m_nBankValue = nBank & 0xFFFF;
    auto* pLayout = new QGridLayout(this);
    pLayout->addWidget(CreateBankControls(this, true), 0, 0, 1, 3);
    SetControlId(m_pPatches, IDC_PATCHES);
    pLayout->addWidget(m_pPatches, 1, 0, 1, 3);
    pLayout->addWidget(new QLabel(QStringLiteral("Instrument Sound:"), this), 2, 0);
    SetControlId(m_pProgramNumber, IDC_PROGRAM);
    SetControlId(m_pProgramName, IDC_PROGRAM_NAME);
    pLayout->addWidget(m_pProgramNumber, 2, 1);
    pLayout->addWidget(m_pProgramName, 2, 2);
    auto* pText = new QLineEdit(this);
    SetControlId(pText, IDC_TEXT);
    pLayout->addWidget(new QLabel(QStringLiteral("Display text in score (optional):"), this), 3, 0);
    pLayout->addWidget(pText, 3, 1, 1, 2);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons, 4, 0, 1, 3);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    if (m_pBankCombo != nullptr)
        connect(m_pBankCombo, &QComboBox::activated, this, [this] { OnBankChosen(); });
    // textEdited fires for the user's typing only, so the values UpdateData(FALSE) writes into
    // these fields do not come back as typed ones. A field that was not created is skipped.
    for (int nId : {IDC_NUMBER, IDC_CTRL0, IDC_CTRL32, IDC_PATCH}) {
        if (auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(nId)))
            connect(pEdit, &QLineEdit::textEdited, this, [this] { OnBankValueTyped(); });
    }
    m_pPatches->m_onProgramSelected = [this](int n) { OnProgramPicked(n); };
}

// Undoes the echo routing Audition may have set up, so that the port does not stay redirected once
// the dialog is gone.
CInstrumentSoundChangeDlg::~CInstrumentSoundChangeDlg() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    if (!s_audition && pSystem != nullptr && pSystem->GetRecordPlayback() != nullptr)
        pSystem->GetRecordPlayback()->ClearEchoPort();
}

BOOL CInstrumentSoundChangeDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    if (m_pBankCombo != nullptr)
        m_pBankCombo->clear();
    if (m_pDevice != nullptr) {
        FillBankCombo(m_pDevice, m_nBankValue);
        m_pBank = m_pDevice->FindBank(m_nBankValue);
        SetBankSelectMethod(m_pDevice->m_nBankSelectMode, FALSE);
        ShowControlsForMethod();
    }
    ShowBank(TRUE);
    return TRUE;
}

// The program is held from 0 but shown from 1, so program 0 reads "1". Its name is held in code
// page 1252 and converted only for the label.
void CInstrumentSoundChangeDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_TEXT, m_strText);
    CMIMidiBankValueEditor::DoDataExchange(dx);
    if (!dx.m_bSaveAndValidate) {
        m_pProgramNumber->setText(QString::number(m_nProgram + 1));
        m_pProgramName->setText(QString::fromStdString(Cp1252ToUtf8(m_strProgramName)));
    }
}

void CInstrumentSoundChangeDlg::ShowBank(BOOL bAudition) {
    {
        // The flag is put back to its former value rather than cleared, so a suppression begun by
        // a caller outlasts this refill.
        const bool bWas = m_pPatches->m_bSuppressNotice;
        m_pPatches->m_bSuppressNotice = true;
        m_pPatches->Initialize(true, m_pBank);
        m_pPatches->SelectProgram(m_nProgram);
        m_pPatches->m_bSuppressNotice = bWas;
    }
    // Without a bank, or when the bank does not list the program, the name is left empty.
    const QV::CMidiProgram* pProgram = m_pBank != nullptr ? m_pBank->FindProgram(m_nProgram) : nullptr;
    m_strProgramName = pProgram != nullptr ? pProgram->GetName() : std::string();
    UpdateData(FALSE);
    if (bAudition)
        Audition();
}

void CInstrumentSoundChangeDlg::Audition() {
    if (m_pDevice == nullptr)
        return;
    int nChannel = m_nChannel;
    if (nChannel >= 16 && m_pConfig != nullptr)
        nChannel = m_pConfig->GetFirstChannelOfDevice(m_pDevice);
    const int nBank = m_pBank != nullptr ? m_pBank->m_nBankValue : 0;
    if (s_audition) {
        s_audition(m_pDevice, nChannel, nBank, m_nProgram);
        return;
    }
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    // Only channels 0 to 15 can be sent; a channel still at 16, or a negative one, ends the
    // audition here.
    if (pSystem == nullptr || m_pConfig == nullptr || pSystem->GetRecordPlayback() == nullptr ||
        nChannel < 0 || nChannel >= 16)
        return;
    QV::CRecordPlayback* pPlayback = pSystem->GetRecordPlayback();
    HMIDIOUT hOut = m_pConfig->GetOutputHandleOfDevice(m_pDevice);
    // The echo routing is left alone during playback.
    if (!pPlayback->IsPlaying())
        pPlayback->SetEchoPortAndChannel(hOut, nChannel);
    if (pSystem->GetConfigManager() != nullptr &&
        pSystem->GetConfigManager()->GetCurrentConfig() != m_pConfig)
        pSystem->GetConfigManager()->SetCurrentConfig(m_pConfig);
    if (hOut != nullptr)
        QV::SendBankAndProgramChange(m_pDevice, hOut, nBank, nChannel, m_nProgram, nullptr);
}

void CInstrumentSoundChangeDlg::OnBankChosen() {
    m_pBank = GetSelectedBank();
    if (m_pBank != nullptr)
        SetBankValue(m_pBank->m_nBankValue, TRUE);
    ShowBank(TRUE);
}

void CInstrumentSoundChangeDlg::OnBankValueTyped() {
    if (m_pBankCombo != nullptr)
        m_pBankCombo->setCurrentIndex(0);
    // Fields that do not validate stop the update before the bank lookup. Otherwise this also
    // stores the display text, which ShowBank is about to write back.
    if (!UpdateData(TRUE))
        return;
    FillBankCombo(m_pDevice, m_nBankValue);
    m_pBank = m_pDevice != nullptr ? m_pDevice->FindBank(m_nBankValue) : nullptr;
    ShowBank(FALSE);
}

void CInstrumentSoundChangeDlg::OnProgramPicked(int nProgram) {
    // The controls are read first, or the UpdateData(FALSE) below would overwrite a display text
    // typed since the last exchange.
    UpdateData(TRUE);
    m_nProgram = std::clamp(nProgram, 0, 127);
    m_strProgramName = Utf8ToCp1252(m_pPatches->GetProgramName(m_nProgram).toStdString());
    UpdateData(FALSE);
    Audition();
}

void CInstrumentSoundChangeDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_nReturnedBank = m_nBankValue;
    // The grid's selection has the last word on the program, held to 0 to 127.
    m_nProgram = std::clamp(m_pPatches->GetSelectedProgram(), 0, 127);
    EndDialog(IDOK);
}
