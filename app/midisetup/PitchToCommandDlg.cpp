/*
 * Edits the on/off switch and the trigger key of the pitch-to-command feature. Notes arrive as
 * window messages, so the dialog owns a small mailbox window whose handler calls back into it, and
 * each note replaces the trigger key and its displayed name. Registration starts in OnInitDialog
 * and must end before the mailbox gives up its handle. The dialog changes only its own members;
 * the command function at the end applies them on OK.
 */
#include "app/midisetup/PitchToCommandDlg.h"

#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/MidiMessages.h"
#include "engine/song/music/Utility.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The dialog's window for the MIDI system's note messages.
class CPitchToCommandMailbox : public CWnd {
public:
    // The handler captures the bare dialog pointer. That holds because the dialog owns the mailbox
    // and releases its handle in its destructor.
    explicit CPitchToCommandMailbox(CPitchToCommandSetupDlg* pDialog) {
        OnMessage(QV::WM_MIDI_INPUT_NOTE, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnMidiInputNote(static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
    }
};

QLabel* AddText(QWidget* pParent, QVBoxLayout* pLayout, const char* text) {
    auto* pLabel = new QLabel(QString::fromUtf8(text), pParent);
    pLabel->setWordWrap(true);
    pLayout->addWidget(pLabel);
    return pLabel;
}

} // namespace

// The key is cut to one byte, the same range OnMidiInputNote produces. The mailbox merely stores
// the dialog's pointer here, so it can be created before the dialog's constructor body has run.
CPitchToCommandSetupDlg::CPitchToCommandSetupDlg(BOOL bEnabled, int nTriggerKey, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_bEnabled(bEnabled), m_nTriggerKey(nTriggerKey & 0xFF),
      m_pMailbox(std::make_unique<CPitchToCommandMailbox>(this)) {
    setWindowTitle(QStringLiteral("Set Up Pitch to Command"));
    auto* pLayout = new QVBoxLayout(this);
    AddText(this, pLayout,
            "When you hold down a specified \"trigger\" key on your music keyboard, you can "
            "press certain other keys to invoke commands such as \"start or stop playback\".  "
            "Click the Help button to learn what music keyboard keys invoke which commands.");
    auto* pEnable = new QCheckBox(QStringLiteral("Enable pitch-to-command feature"), this);
    SetControlId(pEnable, IDC_ENABLE);
    pLayout->addWidget(pEnable);
    auto* pTrigger = new QHBoxLayout;
    pTrigger->addWidget(new QLabel(QStringLiteral("Trigger Key (Pitch):  "), this));
    m_pTriggerName = new QLabel(this);
    SetControlId(m_pTriggerName, IDC_TRIGGER_NAME);
    m_pTriggerName->setMinimumWidth(60);
    m_pTriggerName->setFrameShape(QFrame::Panel);
    m_pTriggerName->setFrameShadow(QFrame::Sunken);
    pTrigger->addWidget(m_pTriggerName);
    pTrigger->addStretch();
    pLayout->addLayout(pTrigger);
    AddText(this, pLayout,
            "Play any key on your music keyboard to specify the \"trigger\" key shown here.");
    AddText(this, pLayout,
            "NOTE: When the pitch-to-command feature is enabled, the trigger key is reserved "
            "for this purpose, and so will not produce sound as you play it, and will not be "
            "recorded.");
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CPitchToCommandSetupDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CPitchToCommandSetupDlg::reject);
    pLayout->addWidget(pButtons);
    setMinimumWidth(420);
}

// A dialog that was built but never initialised has nothing to unregister, hence the flag.
// Unregistering comes first because the handle given out by GetIndicatorWindow belongs to the
// mailbox, which lets it go right after.
CPitchToCommandSetupDlg::~CPitchToCommandSetupDlg() {
    if (m_bRegistered)
        Unregister();
    m_pMailbox->ReleaseHandle();
}

BOOL CPitchToCommandSetupDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    // Notes from every input come here while the dialog is open.
    Register();
    m_bRegistered = true;
    ShowTriggerName();
    return TRUE;
}

// Only the check box is exchanged. The trigger key has no editable control and changes through
// played notes alone.
void CPitchToCommandSetupDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Check(IDC_ENABLE, m_bEnabled);
}

void* CPitchToCommandSetupDlg::GetIndicatorWindow() {
    return m_pMailbox->GetSafeHwnd();
}

// A short MIDI message packs the status in the lowest byte and the key in the next. For 0x403C90
// the shift by 8 and the mask leave 0x3C, key 60.
void CPitchToCommandSetupDlg::OnMidiInputNote(DWORD_PTR wParam, DWORD dwMessage) {
    OnIndicatorMessage(0, wParam, dwMessage);
    // The key played, going on or off, is the trigger.
    m_nTriggerKey = static_cast<int>((dwMessage >> 8) & 0xFF);
    ShowTriggerName();
}

// MIDI pitches run from 0 to 127, but the stored key may be any byte, so the top bit is dropped
// for the name only: 200 is shown as pitch 72 while m_nTriggerKey stays 200.
void CPitchToCommandSetupDlg::ShowTriggerName() {
    m_pTriggerName->setText(QString::fromStdString(QV::GetPitchName(m_nTriggerKey & 0x7F, false)));
}

// The dialog works on copies of the current state, so Cancel returns with nothing to undo.
void RunPitchToCommandSetup() {
    CPitchToCommandState& state = GetPitchToCommand();
    CPitchToCommandSetupDlg dialog(state.bEnabled.load() != 0 ? TRUE : FALSE,
                                   state.nTriggerPitch.load());
    if (dialog.DoModal() != IDOK)
        return;
    // Each value is handed over twice, once to the feature itself and once to the shell settings.
    // A new option of this dialog needs both calls as well.
    SetPitchToCommandEnabled(dialog.m_bEnabled);
    GetShellSettings().SetEnablePitchToCommand(dialog.m_bEnabled);
    SetPitchToCommandTriggerKey(dialog.m_nTriggerKey);
    GetShellSettings().SetPitchToCommandTriggerKey(dialog.m_nTriggerKey);
}
