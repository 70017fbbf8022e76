/*
 * Edits the metronome settings of a MIDI device configuration and lets the user hear them before
 * deciding. The dialog works on one copy of the settings and keeps a second as they were at
 * opening: Apply writes the first into the configuration, Restore the second. An audition applies
 * the edited copy, makes the metronome audible and plays either the given score view or a test
 * song; m_pPlaying is non-null while it runs. Its end comes back as a message to a small window
 * owned by the dialog. Open keeps a single modeless dialog, which deletes itself when finished.
 */
#include "app/midisetup/MetronomeDlg.h"

#include "app/shell/documents/AppDocuments.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr const char* kSection = "SetupOptions";
constexpr const char* kHearDuringPlayback = "HearMetronomeDuringPlayback";
constexpr const char* kHearDuringRecording = "HearMetronomeDuringRecording";
// One past the real channels, which are stored as 0 to 15.
constexpr int kAutoChannel = 16;

// The dialog's window for the end of its audition.
class CMetronomeMailbox : public CWnd {
public:
    // The playback reports to a window handle, so the dialog keeps this window for it. The handler
    // holds the dialog by bare pointer, which is why the destructor releases the handle.
    explicit CMetronomeMailbox(CMetronomeDlg* pDialog) {
        OnMessage(WM_TEST_PLAYBACK_ENDED, [pDialog](WPARAM, LPARAM) -> LRESULT {
            pDialog->OnAuditionEnded();
            return 0;
        });
    }
};

// Null when there is no application, no main frame, or a main frame of another type; the callers
// check for it.
CTunewrightMainFrame* TheFrame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? dynamic_cast<CTunewrightMainFrame*>(pApp->GetMainFrame()) : nullptr;
}

// The entry of a pitch combo: "(36) Bass Drum 1", or "(30) real pitch if not 35 to 81".
std::string PitchEntry(int nKey) {
    int nLow = 35;
    int nHigh = 81;
    QV::GetGMDrumNoteRange(nLow, nHigh);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "(%i) ", nKey);
    std::string text = buffer;
    if (nKey >= nLow && nKey <= nHigh) {
        std::string name;
        QV::GetGMDrumNoteName(nKey, name);
        text += name;
    } else {
        std::snprintf(buffer, sizeof buffer, "real pitch if not %i to %i", nLow, nHigh);
        text += buffer;
    }
    return text;
}

QLineEdit* AddNumberEdit(QWidget* pParent, int nId) {
    auto* pEdit = new QLineEdit(pParent);
    CDialog::SetControlId(pEdit, nId);
    pEdit->setMaximumWidth(60);
    return pEdit;
}

} // namespace

// Turns null by itself once the dialog is destroyed, so OK and Cancel need not clear it.
QPointer<CMetronomeDlg> CMetronomeDlg::s_pOpen;

CMetronomeSettings CMetronomeSettings::Of(const QV::CMidiDeviceConfig* pConfig) {
    CMetronomeSettings s;
    // Without a configuration the dialog still opens, showing the default settings.
    if (pConfig == nullptr)
        return s;
    s.bBeep = pConfig->m_bMetronomeUsesBeep;
    s.pDevice = pConfig->m_pMetronomeDevice;
    s.nChannel = pConfig->m_nMetronomeChannel;
    s.nDownPitch = pConfig->m_nDownBeatPitch;
    s.nPrimaryPitch = pConfig->m_nPrimaryBeatPitch;
    s.nSecondaryPitch = pConfig->m_nSecondaryBeatPitch;
    s.nDownLoudness = pConfig->m_nDownBeatLoudness;
    s.nPrimaryLoudness = pConfig->m_nPrimaryBeatLoudness;
    s.nSecondaryLoudness = pConfig->m_nSecondaryBeatLoudness;
    s.nLength = pConfig->m_nMetronomeLength;
    return s;
}

void CMetronomeSettings::ApplyTo(QV::CMidiDeviceConfig* pConfig) const {
    // A null configuration makes Apply and Restore do nothing; CloseOpen relies on this.
    if (pConfig == nullptr)
        return;
    pConfig->SetMetronomeUsesBeep(bBeep);
    // The casts lose nothing for settings from the dialog: pitches are indexes of combos with 128
    // entries, and loudness is checked to be 0 to 127.
    pConfig->SetMetronomeSettings(pDevice, nChannel, static_cast<BYTE>(nDownPitch),
                                  static_cast<BYTE>(nPrimaryPitch), static_cast<BYTE>(nSecondaryPitch),
                                  static_cast<BYTE>(nDownLoudness),
                                  static_cast<BYTE>(nPrimaryLoudness),
                                  static_cast<BYTE>(nSecondaryLoudness), nLength);
}

// m_settings is the copy the controls edit, while m_restore keeps the values found at opening.
// Since m_restore is copied from m_settings, the class must declare m_settings first, as members
// are initialised in order of declaration.
CMetronomeDlg::CMetronomeDlg(QV::CMidiDeviceConfig* pConfig, CQLView* pView, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_settings(CMetronomeSettings::Of(pConfig)),
      m_pConfig(pConfig), m_pView(pView), m_restore(m_settings),
      m_pMailbox(std::make_unique<CMetronomeMailbox>(this)) {
    setWindowTitle(QStringLiteral("Metronome Setup"));
    // The numbers are those of the radio buttons: 0 for the beep, 1 for the MIDI device.
    m_nSource = m_settings.bBeep ? 0 : 1;
    // Both options count as on until the user has stored something else.
    m_bOnDuringPlayback = GetShellSettings().GetProfileInt(kSection, kHearDuringPlayback, 1);
    m_bOnDuringRecording = GetShellSettings().GetProfileInt(kSection, kHearDuringRecording, 1);

    auto* pLayout = new QVBoxLayout(this);
    auto* pSource = new QGroupBox(QStringLiteral("Metronome Sound Source"), this);
    auto* pGrid = new QGridLayout(pSource);
    auto* pBeep = new QRadioButton(QStringLiteral("Use computer beep sound"), pSource);
    SetControlId(pBeep, IDC_BEEP);
    auto* pMidi = new QRadioButton(QStringLiteral("Use MIDI device"), pSource);
    SetControlId(pMidi, IDC_MIDI_DEVICE);
    auto* pSourceGroup = new QButtonGroup(this);
    pSourceGroup->addButton(pBeep, 0);
    pSourceGroup->addButton(pMidi, 1);
    pGrid->addWidget(pBeep, 0, 0, 1, 4);
    pGrid->addWidget(pMidi, 1, 0, 1, 4);
    m_pDevice = new QComboBox(pSource);
    SetControlId(m_pDevice, IDC_DEVICE);
    pGrid->addWidget(new QLabel(QStringLiteral("MIDI Device:"), pSource), 2, 0);
    pGrid->addWidget(m_pDevice, 2, 1, 1, 3);
    m_pChannel = new QComboBox(pSource);
    SetControlId(m_pChannel, IDC_CHANNEL);
    pGrid->addWidget(new QLabel(QStringLiteral("MIDI Channel:"), pSource), 3, 0);
    pGrid->addWidget(m_pChannel, 3, 1);
    auto* pChannelNote =
        new QLabel(QStringLiteral("Use channel 10 for percussion sounds on MIDI soundcards."), pSource);
    pGrid->addWidget(pChannelNote, 4, 1, 1, 3);
    pGrid->addWidget(new QLabel(QStringLiteral("Length of Metronome Sound:"), pSource), 5, 0);
    pGrid->addWidget(AddNumberEdit(pSource, IDC_LENGTH), 5, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("ticks"), pSource), 5, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("(Pitch Number) Percussion Sound"), pSource), 6, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Loudness"), pSource), 6, 2);
    // The order down, primary, secondary is also that of the pitches array in DoDataExchange,
    // which pairs settings and combos by index.
    const struct {
        const char* label;
        int nPitchId;
        int nLoudnessId;
    } beats[3] = {{"Down Beat:", IDC_DOWN_PITCH, IDC_DOWN_LOUDNESS},
                  {"Primary Beat:", IDC_PRIMARY_PITCH, IDC_PRIMARY_LOUDNESS},
                  {"Secondary Beat:", IDC_SECONDARY_PITCH, IDC_SECONDARY_LOUDNESS}};
    for (int i = 0; i < 3; ++i) {
        pGrid->addWidget(new QLabel(QString::fromLatin1(beats[i].label), pSource), 7 + i, 0);
        m_pPitches[i] = new QComboBox(pSource);
        SetControlId(m_pPitches[i], beats[i].nPitchId);
        pGrid->addWidget(m_pPitches[i], 7 + i, 1);
        pGrid->addWidget(AddNumberEdit(pSource, beats[i].nLoudnessId), 7 + i, 2);
    }
    pGrid->setColumnStretch(1, 1);
    pLayout->addWidget(pSource);
    auto* pDefaults = new QGroupBox(QStringLiteral("Is metronone on or off by default?"), this);
    auto* pChecks = new QVBoxLayout(pDefaults);
    auto* pPlayback = new QCheckBox(QStringLiteral("Metronome is on during playback"), pDefaults);
    SetControlId(pPlayback, IDC_ON_DURING_PLAYBACK);
    auto* pRecording = new QCheckBox(QStringLiteral("Metronome is on during recording"), pDefaults);
    SetControlId(pRecording, IDC_ON_DURING_RECORDING);
    pChecks->addWidget(pPlayback);
    pChecks->addWidget(pRecording);
    pLayout->addWidget(pDefaults);

    auto* pButtons = new QHBoxLayout;
    auto* pOk = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(pOk, IDOK);
    pOk->setDefault(true);
    m_pAudition = new QPushButton(QStringLiteral("Audition"), this);
    SetControlId(m_pAudition, IDC_AUDITION);
    // Qt makes a focused auto-default button the dialog's default; turning this off on the other
    // buttons leaves Enter with OK.
    m_pAudition->setAutoDefault(false);
    auto* pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(pCancel, IDCANCEL);
    pCancel->setAutoDefault(false);
    auto* pHelp = new QPushButton(QStringLiteral("&Help"), this);
    SetControlId(pHelp, 1786);
    pHelp->setAutoDefault(false);
    pButtons->addStretch();
    for (QPushButton* pButton : {pOk, m_pAudition, pCancel, pHelp})
        pButtons->addWidget(pButton);
    pLayout->addLayout(pButtons);
    QObject::connect(pOk, &QPushButton::clicked, this, &CMetronomeDlg::accept);
    QObject::connect(pCancel, &QPushButton::clicked, this, &CMetronomeDlg::reject);
    QObject::connect(pHelp, &QPushButton::clicked, this, [this] { OnHelp(); });
    QObject::connect(m_pAudition, &QPushButton::clicked, this, [this] { OnAudition(); });
}

// Giving up the playback needs the mailbox's handle, so the handle is released last.
CMetronomeDlg::~CMetronomeDlg() {
    ReleasePlayingView();
    m_pMailbox->ReleaseHandle();
}

void* CMetronomeDlg::MessageWindow() const {
    return m_pMailbox->GetSafeHwnd();
}

// DoDataExchange selects channel and pitches by index, so the combos have to be filled before the
// values are loaded into them.
BOOL CMetronomeDlg::OnInitDialog() {
    // 1. The output devices of the configuration's connections, in their order.
    m_pDevice->clear();
    if (m_pConfig != nullptr && m_pConfig->GetConnections() != nullptr) {
        for (const QV::CMidiDeviceConnection* pConnection : *m_pConfig->GetConnections()) {
            QV::CMidiDevice* pDevice = pConnection->m_pDevice;
            // Inputs and connections without a device are left out, and a device used by several
            // connections is listed once.
            if (pDevice == nullptr || !pDevice->m_bOutput ||
                m_pDevice->findData(QVariant::fromValue<void*>(pDevice)) >= 0)
                continue;
            m_pDevice->addItem(QString::fromStdString(pDevice->m_strName),
                               QVariant::fromValue<void*>(pDevice));
        }
    }
    // A device that is not in the list gives index -1, so nothing is selected, and saving in that
    // state stores a null device.
    m_pDevice->setCurrentIndex(m_pDevice->findData(QVariant::fromValue<void*>(m_settings.pDevice)));
    // 2, 3.
    m_pChannel->clear();
    // Auto takes index 0, so channel c stands at index c + 1 and is shown under that number:
    // stored channel 9 reads "10".
    m_pChannel->addItem(QStringLiteral("Auto"), kAutoChannel);
    for (int c = 0; c < 16; ++c)
        m_pChannel->addItem(QString::number(c + 1), c);
    // One entry for each key from 0 to 127, in order, so the index is the pitch and no item data
    // is needed.
    for (QComboBox* pPitch : m_pPitches) {
        pPitch->clear();
        for (int nKey = 0; nKey < 128; ++nKey)
            pPitch->addItem(QString::fromStdString(PitchEntry(nKey)));
    }
    // 4.
    return CDialogWithHelp::OnInitDialog();
}

void CMetronomeDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Radio(IDC_BEEP, m_nSource);
    // These point into m_settings, so the loops below load and save the three pitches in place.
    int* pitches[3] = {&m_settings.nDownPitch, &m_settings.nPrimaryPitch,
                       &m_settings.nSecondaryPitch};
    if (!dx.m_bSaveAndValidate) {
        const int nChannel = m_settings.nChannel;
        // Channel 9 selects index 10; 16, or anything else outside 0 to 15, selects Auto.
        m_pChannel->setCurrentIndex(nChannel >= 0 && nChannel < 16 ? nChannel + 1 : 0);
        for (int i = 0; i < 3; ++i)
            m_pPitches[i]->setCurrentIndex(*pitches[i]);
    } else {
        m_settings.nChannel =
            m_pChannel->currentIndex() >= 0 ? m_pChannel->currentData().toInt() : kAutoChannel;
        // No selection is index -1, which would become 255 when cast to a byte; it is stored as
        // pitch 0 instead.
        for (int i = 0; i < 3; ++i)
            *pitches[i] = std::max(0, m_pPitches[i]->currentIndex());
        m_settings.pDevice = m_pDevice->currentIndex() >= 0
                                 ? static_cast<QV::CMidiDevice*>(m_pDevice->currentData().value<void*>())
                                 : nullptr;
        m_settings.bBeep = m_nSource == 0 ? TRUE : FALSE;
    }
    // The loudness goes into MIDI messages: 0 to 127 only.
    dx.Text(IDC_LENGTH, m_settings.nLength);
    dx.MinMaxInt(m_settings.nLength, 1, 1920);
    dx.Text(IDC_DOWN_LOUDNESS, m_settings.nDownLoudness);
    dx.MinMaxInt(m_settings.nDownLoudness, 0, 127);
    dx.Text(IDC_PRIMARY_LOUDNESS, m_settings.nPrimaryLoudness);
    dx.MinMaxInt(m_settings.nPrimaryLoudness, 0, 127);
    dx.Text(IDC_SECONDARY_LOUDNESS, m_settings.nSecondaryLoudness);
    dx.MinMaxInt(m_settings.nSecondaryLoudness, 0, 127);
    dx.Check(IDC_ON_DURING_PLAYBACK, m_bOnDuringPlayback);
    dx.Check(IDC_ON_DURING_RECORDING, m_bOnDuringRecording);
}

// Writes what the last UpdateData(TRUE) stored, so callers validate the controls first.
void CMetronomeDlg::Apply() const {
    m_settings.ApplyTo(m_pConfig);
}

void CMetronomeDlg::Restore() const {
    m_restore.ApplyTo(m_pConfig);
}

// Ends the dialog's tie to the playing view. The member is cleared before anything else, so a
// repeated call, such as the destructor's after a stopped audition, finds null and does nothing.
void CMetronomeDlg::ReleasePlayingView() {
    CQLView* pView = m_pPlaying.data();
    m_pPlaying = nullptr;
    if (pView == nullptr)
        return;
    pView->ReleasePlaybackOwner(static_cast<HWND>(MessageWindow()));
    // Without a score view the playing view is the test song's: it goes.
    if (m_pView.isNull()) {
        if (CQLView::IsSongPlaying())
            pView->StopPlayback(TRUE);
        // Posted, not sent, so the view handles its closing after this call.
        pView->PostMessage(WM_CLOSE_AFTER_PLAYBACK);
    }
}

// Gives up ownership before stopping the playback, then resets the button and the metronome as
// OnAuditionEnded does for a song that runs out. The configuration is not touched here:
// OnAudition, OnCancel and CloseOpen call Restore afterwards.
void CMetronomeDlg::StopAudition() {
    if (CQLView* pView = m_pPlaying.data()) {
        pView->ReleasePlaybackOwner(static_cast<HWND>(MessageWindow()));
        pView->StopPlayback(FALSE);
    }
    ReleasePlayingView();
    m_pAudition->setText(QStringLiteral("Audition"));
    if (CTunewrightMainFrame* pFrame = TheFrame())
        pFrame->SetHearMetronome(m_bMetronomeBeforeAudition);
}

// Starts or stops the trial. The settings go into the configuration itself, because the playback
// takes them from there, and each way out that stops the trial by the button or finds nothing
// playing writes the old ones back.
void CMetronomeDlg::OnAudition() {
    // 1. A second press stops the audition.
    if (!m_pPlaying.isNull()) {
        StopAudition();
        Restore();
        return;
    }
    // 2.
    if (!UpdateData(TRUE))
        return;
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CRecordPlayback* pController = pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
    // Another playback is left alone, and since this test comes before Apply, the configuration
    // and the metronome are still unchanged.
    if (pController != nullptr && pController->IsPlaying())
        return;
    // 3, 4.
    Apply();
    CTunewrightMainFrame* pFrame = TheFrame();
    // Read before the metronome is forced on below; every end of the audition puts this value
    // back.
    m_bMetronomeBeforeAudition = pFrame != nullptr ? pFrame->IsMetronomeAudibleFor(TRUE) : TRUE;
    if (pFrame != nullptr)
        pFrame->SetHearMetronome(TRUE);
    // 5.
    const HWND hOwner = static_cast<HWND>(MessageWindow());
    // The call's own outcome is not used, so whether the view really started is asked of
    // IsSongPlaying. If it did not, m_pPlaying stays null and the trial is undone below.
    if (CQLView* pView = m_pView.data()) {
        pView->PlayFromSelectionFor(hOwner);
        if (CQLView::IsSongPlaying())
            m_pPlaying = pView;
    } else if (CTunewrightApp* pApp = GetTheApp()) {
        // Without a score view a test song is played on the default output device; its view is
        // temporary, and ReleasePlayingView closes it.
        QV::CMidiDevice* pDefault =
            m_pConfig != nullptr ? m_pConfig->GetDefaultOutputDevice() : nullptr;
        m_pPlaying = dynamic_cast<CQLView*>(
            pApp->PlayDeviceTestSong(pDefault, hOwner, QV::kDefaultTempo, 0));
    }
    // 6. (Nothing plays: the trial ends at once.)
    if (!m_pPlaying.isNull()) {
        m_pAudition->setText(QStringLiteral("Stop Audition"));
    } else {
        if (pFrame != nullptr)
            pFrame->SetHearMetronome(m_bMetronomeBeforeAudition);
        Restore();
    }
}

// Called through the mailbox when the playback has ended by itself, so there is nothing to stop.
// The auditioned settings remain in the configuration; a later Cancel writes the opening ones
// back.
void CMetronomeDlg::OnAuditionEnded() {
    if (CTunewrightMainFrame* pFrame = TheFrame())
        pFrame->SetHearMetronome(m_bMetronomeBeforeAudition);
    m_pPlaying = nullptr;
    m_pAudition->setText(QStringLiteral("Audition"));
}

void CMetronomeDlg::closeEvent(QCloseEvent* pEvent) {
    if (!m_pPlaying.isNull())
        StopAudition();
    CDialogWithHelp::closeEvent(pEvent);
}

// A dialog made by Open has no caller that would delete it, so it goes by itself. The deletion is
// deferred because this runs inside the dialog's own button handlers. A dialog shown modally stays
// with its caller.
void CMetronomeDlg::Finish(int nResult) {
    EndDialog(nResult);
    if (m_bModeless)
        deleteLater();
}

// Failed validation leaves the dialog open and a running audition untouched.
void CMetronomeDlg::OnOK() {
    // 1.
    if (!UpdateData(TRUE))
        return;
    // 2.
    if (CQLView* pView = m_pPlaying.data()) {
        pView->ReleasePlaybackOwner(static_cast<HWND>(MessageWindow()));
        // Only a score's playback is stopped here; for the test song, ReleasePlayingView below
        // both stops it and closes its view.
        if (!m_pView.isNull())
            pView->StopPlayback(FALSE);
        if (CTunewrightMainFrame* pFrame = TheFrame())
            pFrame->SetHearMetronome(m_bMetronomeBeforeAudition);
    }
    ReleasePlayingView();
    // 3, 4.
    Apply();
    // These two choices are user settings, not part of the configuration. They are written here
    // only, so Cancel has nothing to undo for them.
    GetShellSettings().WriteProfileInt(kSection, kHearDuringPlayback, m_bOnDuringPlayback);
    GetShellSettings().WriteProfileInt(kSection, kHearDuringRecording, m_bOnDuringRecording);
    if (CTunewrightMainFrame* pFrame = TheFrame()) {
        // Comes after the audition's old state was put back, so the new choice is the one that
        // remains.
        pFrame->SetHearMetronome(m_bOnDuringPlayback);
        pFrame->SetHearMetronomeWhileRecording(m_bOnDuringRecording);
    }
    // 5.
    Finish(IDOK);
}

void CMetronomeDlg::OnCancel() {
    // 1. The first Cancel of an audition ends only the audition.
    if (!m_pPlaying.isNull()) {
        StopAudition();
        Restore();
        return;
    }
    // 2.
    Restore();
    Finish(IDCANCEL);
}

// Closes an open dialog as a cancel in one step, even during an audition. Restore has to run
// before the configuration pointer is cleared, since it does nothing without one.
void CMetronomeDlg::CloseOpen() {
    CMetronomeDlg* pOpen = s_pOpen.data();
    if (pOpen == nullptr)
        return;
    // Cleared at once because the dialog is destroyed later from the event loop; an Open before
    // that must make a new one and not raise this one.
    s_pOpen = nullptr;
    if (!pOpen->m_pPlaying.isNull())
        pOpen->StopAudition();
    pOpen->Restore();
    // Whatever still reaches the closing dialog finds no configuration to write to.
    pOpen->m_pConfig = nullptr;
    // The settings and the combo entries hold bare device pointers, so they are dropped along with
    // the configuration.
    pOpen->m_settings.pDevice = nullptr;
    pOpen->m_restore.pDevice = nullptr;
    pOpen->m_pDevice->clear();
    pOpen->Finish(IDCANCEL);
}

void CMetronomeDlg::Open(CQLView* pView) {
    // With a score view the dialog does not open during playback; without one this is not checked.
    if (pView != nullptr && CQLView::IsSongPlaying())
        return;
    // An open dialog is only brought to the front: it keeps the view and the configuration it was
    // made with.
    if (CMetronomeDlg* pOpen = s_pOpen.data()) {
        pOpen->show();
        pOpen->raise();
        pOpen->activateWindow();
        return;
    }
    CTunewrightApp* pApp = GetTheApp();
    CMainFrame* pFrame = pApp != nullptr ? pApp->GetMainFrame() : nullptr;
    auto* pDialog = new CMetronomeDlg(GetCurrentMidiDeviceConfiguration(), pView, pFrame);
    // Makes Finish delete the dialog.
    pDialog->m_bModeless = true;
    s_pOpen = pDialog;
    pDialog->setModal(false);
    pDialog->show();
    if (pFrame != nullptr) {
        // The right and bottom edges at the frame's, less one sizing frame.
        const int nFrame = pDialog->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        // Measured after show(), since the window's own frame is counted in frameGeometry only
        // once it is shown. With the frame's right edge at 1919, nFrame 1 and a width of 400, the
        // dialog's left edge goes to 1518.
        const QRect area = pFrame->frameGeometry();
        const QSize size = pDialog->frameGeometry().size();
        pDialog->move(area.right() - nFrame - size.width(), area.bottom() - nFrame - size.height());
    }
}

void InstallMetronomeSetup() {
    // A null view, or one that is not a CQLView, arrives in Open as null, and the audition then
    // uses the test song.
    GetMidiSetupWindows().metronomeSetup = [](CView* pScoreView) {
        CMetronomeDlg::Open(dynamic_cast<CQLView*>(pScoreView));
    };
}
