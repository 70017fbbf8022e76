/*
 * Lets the user pick the default MIDI output and shows with two lamps whether notes are played and
 * received. Note and end-of-playback messages go to a mailbox window, which passes them to the
 * dialog. A choice in the list takes effect at once; Cancel puts back the default noted when the
 * list was last filled, while OK applies the choice again without the temporary flag and can carry
 * it into the current song. Importing runs a second dialog that reads a file, makes a device from
 * the chosen model and connects it to a port, after which the first dialog refills its list.
 */
#include "app/midisetup/QuickMidiDeviceSetupDlg.h"

#include "app/midisetup/MidiConfigDlgs.h"
#include "app/midisetup/SetupSupport.h"
#include "app/midisetup/SetupText.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "engine/midi/MidiMessages.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/song/Song.h"
#include "platform/core/Codec.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QComboBox>

namespace {

// The constructor sets this; Close and the destructor clear it. Both compare it with their own
// window first, so an older window that ends does not wipe the pointer to a newer one.
CQuickMidiDeviceSetupDlg* g_pOpen = nullptr;

// The quick setup's playback test song plays at 120 quarter notes a minute.
constexpr int kTestTempo = 500000;
// The import dialog reports here the two failures after which it ends itself with IDCANCEL.
// Choices that the user can correct get a message box instead, and the dialog stays open.
void ShowStatus(const std::string& text) {
    GetUserMessages().SetStatusText(text);
}

// A note counts as on for a note-on with a velocity; as off for a note-off or velocity 0.
bool IsNoteOn(int nStatus, int nVelocity) {
    // The whole status is compared, so the caller must pass it without a channel: 0x90 with
    // velocity 64 is on, but 0x93 would count as neither on nor off.
    return nStatus == 0x90 && nVelocity > 0;
}

bool IsNoteOff(int nStatus, int nVelocity) {
    return nStatus == 0x80 || (nStatus == 0x90 && nVelocity == 0);
}

} // namespace

// Stands outside the unnamed namespaces around it because the header declares the class by this
// name and the dialog holds pointers to it.
class CLampWidget : public QFrame {
public:
    CLampWidget(unsigned lit, unsigned dark, QWidget* pParent)
        : QFrame(pParent), m_lit(lit), m_dark(dark) {
        setFixedSize(20, 20);
    }
    void SetLit(bool bLit) {
        // A repaint is requested on a change of state alone, so a run of note-ons while the lamp
        // is lit causes no painting.
        if (bLit != m_bLit) {
            m_bLit = bLit;
            update();
        }
    }
    bool IsLit() const { return m_bLit; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A one-pixel pen draws a QRect's outline one pixel past its width and height, so the 20
        // by 20 area shrinks to 19 by 19. Without this the right and bottom edges would be cut
        // off.
        const QRect r = rect().adjusted(0, 0, -1, -1);
        painter.setPen(Qt::black);
        painter.setBrush(QColor(192, 192, 192));
        painter.drawRect(r);
        painter.setPen(Qt::NoPen);
        // A QColor built from a QRgb ignores the alpha byte, so 0x00FF00 paints an opaque green
        // although its top byte is 0.
        painter.setBrush(QColor(QRgb(m_bLit ? m_lit : m_dark)));
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is an eighth of the square: 19 / 8 gives 2 on each side, which leaves a disc
        // 15 by 15 in the middle.
        painter.drawEllipse(r.adjusted(r.width() / 8, r.height() / 8, -r.width() / 8, -r.height() / 8));
    }

private:
    unsigned m_lit;
    unsigned m_dark;
    bool m_bLit = false;
};

namespace {

// The window that the MIDI callbacks and the test song's view post to.
class CQuickSetupMailbox : public CWnd {
public:
    // The handlers keep the dialog as a plain pointer. That holds because the dialog owns the
    // mailbox, and Close releases the mailbox's handle before the dialog is deleted.
    explicit CQuickSetupMailbox(CQuickMidiDeviceSetupDlg* pDialog) {
        // The two note messages differ in the first argument passed on: 0 for a note received, 1
        // for a note played. wParam is cast to DWORD_PTR because a 64-bit handle would not fit in
        // a DWORD.
        OnMessage(QV::WM_MIDI_INPUT_NOTE, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnIndicatorMessage(0, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
        OnMessage(QV::WM_NOTE_INDICATOR, [pDialog](WPARAM wParam, LPARAM lParam) -> LRESULT {
            pDialog->OnIndicatorMessage(1, static_cast<DWORD_PTR>(wParam), static_cast<DWORD>(lParam));
            return 0;
        });
        OnMessage(WM_TEST_PLAYBACK_ENDED, [pDialog](WPARAM, LPARAM) -> LRESULT {
            // The test song's view was the note indicator while it played.
            pDialog->Register();
            pDialog->OnPlaybackStopped();
            return 0;
        });
    }
};

} // namespace

// ---- The setup window

CQuickMidiDeviceSetupDlg::CQuickMidiDeviceSetupDlg(QV::CMidiDeviceConfig* pConfig, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pConfig(pConfig),
      m_pMailbox(std::make_unique<CQuickSetupMailbox>(this)) {
    // The constructor just builds the controls. The device list stays empty and no notes are shown
    // until OnInitDialog has run.
    setWindowTitle(QStringLiteral("Quick MIDI Device Setup"));
    setModal(false);
    m_pDevices = new QComboBox(this);
    SetControlId(m_pDevices, IDC_DEVICES);
    // The combo box emits activated when the user makes a choice, not when code calls
    // setCurrentIndex. Refilling the list therefore does not run OnSelectDevice or change the
    // default output.
    connect(m_pDevices, QOverload<int>::of(&QComboBox::activated), this, [this] { OnSelectDevice(); });
    m_pPlaybackLamp = new CLampWidget(kPlaybackLit, kPlaybackDark, this);
    SetControlId(m_pPlaybackLamp, IDC_PLAYBACK_LAMP);
    auto* pTest = new QPushButton(QStringLiteral("Test Playback"), this);
    SetControlId(pTest, IDC_TEST);
    connect(pTest, &QPushButton::clicked, this, [this] { OnTestPlayback(); });
    auto* pRenamePlayback = new QPushButton(QStringLiteral("Rename Device"), this);
    SetControlId(pRenamePlayback, IDC_RENAME_PLAYBACK);
    connect(pRenamePlayback, &QPushButton::clicked, this, [this] { OnRenameDevice(false); });
    auto* pImport = new QPushButton(QStringLiteral("Import Sound Names"), this);
    SetControlId(pImport, IDC_IMPORT);
    connect(pImport, &QPushButton::clicked, this, [this] { OnImportSoundNames(); });

    auto* pPlayback = new QGroupBox(QStringLiteral("Select MIDI Playback Device"), this);
    auto* pPlaybackRow = new QHBoxLayout;
    pPlaybackRow->addWidget(m_pDevices, 1);
    pPlaybackRow->addWidget(m_pPlaybackLamp);
    auto* pPlaybackButtons = new QHBoxLayout;
    pPlaybackButtons->addWidget(pTest);
    pPlaybackButtons->addWidget(pRenamePlayback);
    pPlaybackButtons->addWidget(pImport);
    auto* pPlaybackLayout = new QVBoxLayout(pPlayback);
    pPlaybackLayout->addLayout(pPlaybackRow);
    pPlaybackLayout->addLayout(pPlaybackButtons);

    m_pRecordingDevice = new QLabel(this);
    m_pRecordingDevice->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pRecordingDevice->setMinimumWidth(200);
    SetControlId(m_pRecordingDevice, IDC_RECORDING_DEVICE);
    m_pRecordingLamp = new CLampWidget(kRecordingLit, kRecordingDark, this);
    SetControlId(m_pRecordingLamp, IDC_RECORDING_LAMP);
    auto* pRenameRecording = new QPushButton(QStringLiteral("Rename Device"), this);
    SetControlId(pRenameRecording, IDC_RENAME_RECORDING);
    connect(pRenameRecording, &QPushButton::clicked, this, [this] { OnRenameDevice(true); });
    auto* pRecording = new QGroupBox(QStringLiteral("Detect MIDI Recording Device"), this);
    auto* pRecordingRow = new QHBoxLayout;
    pRecordingRow->addWidget(new QLabel(QStringLiteral("Test by playing your\ninstrument."), this));
    pRecordingRow->addWidget(m_pRecordingLamp);
    pRecordingRow->addWidget(m_pRecordingDevice, 1);
    pRecordingRow->addWidget(pRenameRecording);
    auto* pAdvice = new QLabel(
        QStringLiteral("If Quillora does not automatically detect the recording device when you "
                       "play on your MIDI instrument, then click the Help button for advice."),
        this);
    pAdvice->setWordWrap(true);
    auto* pRecordingLayout = new QVBoxLayout(pRecording);
    pRecordingLayout->addLayout(pRecordingRow);
    pRecordingLayout->addWidget(pAdvice);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    AddHelpButton(pButtons);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(pPlayback);
    pLayout->addWidget(pRecording);
    pLayout->addWidget(pButtons);
    g_pOpen = this;
}

CQuickMidiDeviceSetupDlg::~CQuickMidiDeviceSetupDlg() {
    // A window destroyed without Close, for example along with its parent, is still registered for
    // notes and must leave here. After Close it has already left.
    if (!m_bClosed) {
        Unregister();
    }
    if (g_pOpen == this) {
        g_pOpen = nullptr;
    }
}

CQuickMidiDeviceSetupDlg* CQuickMidiDeviceSetupDlg::GetOpen() {
    return g_pOpen;
}

void CQuickMidiDeviceSetupDlg::Open() {
    if (g_pOpen != nullptr || IsPlaybackActive()) {
        return;
    }
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    if (pConfig == nullptr) {
        return;
    }
    CMainFrame* pFrame = GetSetupMainFrame();
    auto* pDialog = new CQuickMidiDeviceSetupDlg(pConfig, pFrame);
    // Close looks at this attribute to decide whether the window deletes itself. A window created
    // without it stays the property of its creator.
    pDialog->setAttribute(Qt::WA_DeleteOnClose);
    pDialog->show();
    // The move comes after show because the layout has then given the window its size, and
    // rect().center() depends on that size.
    if (pFrame != nullptr) {
        pDialog->move(pFrame->geometry().center() - pDialog->rect().center());
    }
}

BOOL CQuickMidiDeviceSetupDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    // The list and the selected output's handle are set before Register, so the first note message
    // already finds the state it is compared with.
    OnDeviceConfigurationChanged(m_pConfig);
    Register();
    return TRUE;
}

void* CQuickMidiDeviceSetupDlg::GetIndicatorWindow() {
    // The mailbox's handle is given out, not the dialog's own. OnTestPlayback passes the same
    // handle to the test song, so both sources end in the same handlers.
    return m_pMailbox->GetSafeHwnd();
}

void CQuickMidiDeviceSetupDlg::OnMidiNote(int nDirection, DWORD_PTR hDevice, int nStatus, int,
                                          int nVelocity) {
    // Other messages are dropped before they can touch a lamp or the detected device. A lamp
    // follows the latest note message and does not count held keys: with two keys down, releasing
    // one turns it off.
    if (!IsNoteOn(nStatus, nVelocity) && !IsNoteOff(nStatus, nVelocity)) {
        return;
    }
    const bool bOn = IsNoteOn(nStatus, nVelocity);
    if (nDirection == 0) {
        // The connections are searched when the handle differs from the last one detected, so
        // repeated notes from one instrument skip the search. A handle that matches no connection
        // leaves the shown name and the detected handle as they were, and the lamp test below then
        // fails.
        if (hDevice != m_hDetectedInput && m_pConfig != nullptr) {
            for (const QV::CMidiDeviceConnection* p : *m_pConfig->GetConnections()) {
                if (p->m_pPort != nullptr && p->m_pDevice != nullptr &&
                    reinterpret_cast<DWORD_PTR>(p->m_pPort->m_hInput) == hDevice) {
                    m_pRecordingDevice->setText(ShownName(p->m_pDevice->m_strName));
                    m_hDetectedInput = hDevice;
                }
            }
        }
        // Both remembered handles start at 0, meaning no device yet. Without the test for 0, a
        // message with a zero handle would match that start value and light the lamp.
        if (hDevice == m_hDetectedInput && hDevice != 0) {
            m_pRecordingLamp->SetLit(bOn);
        }
    } else if (hDevice == m_hSelectedOutput && hDevice != 0) {
        m_pPlaybackLamp->SetLit(bOn);
    }
}

void CQuickMidiDeviceSetupDlg::OnPlaybackStopped() {
    // Playback can stop in the middle of a note, whose note-off then may not arrive; without this
    // the lamp could stay lit.
    m_pPlaybackLamp->SetLit(false);
}

void CQuickMidiDeviceSetupDlg::OnDeviceConfigurationChanged(QV::CMidiDeviceConfig* pConfig) {
    if (pConfig == nullptr) {
        Close();
        return;
    }
    m_pConfig = pConfig;
    // Kept for two later uses: OnCancel restores this device as the default, and OnOK asks about
    // the song's staves when the choice differs from it.
    m_pPreviousDefault = pConfig->GetDefaultOutputDevice();
    m_pDevices->clear();
    for (QV::CMidiDeviceConnection* p : *pConfig->GetConnections()) {
        // Listed are assigned devices on a detected port where both the port and the connection do
        // output. The order of the tests matters: m_pPort is read after IsUnassigned has returned
        // false. A device with two such connections gets two entries.
        if (p->IsUnassigned() || p->m_pDevice == nullptr || !p->m_pPort->m_bDetected ||
            !p->m_pPort->m_bOutput || !p->m_bOutput) {
            continue;
        }
        m_pDevices->addItem(ShownName(p->m_pDevice->m_strName), QVariant::fromValue<void*>(p->m_pDevice));
    }
    // A combo box selects its first item by itself when it is filled. Clearing that keeps the list
    // without a selection when the default device is not in it, so OK asks for a choice instead of
    // taking the first entry.
    m_pDevices->setCurrentIndex(-1);
    // The search runs from the end, so the last entry wins if the default device is listed twice.
    // A null default matches nothing, since entries without a device were left out above.
    for (int i = m_pDevices->count() - 1; i >= 0; --i) {
        if (m_pDevices->itemData(i).value<void*>() == m_pPreviousDefault) {
            m_pDevices->setCurrentIndex(i);
            m_hSelectedOutput =
                reinterpret_cast<DWORD_PTR>(pConfig->GetOutputHandleOfDevice(m_pPreviousDefault));
            break;
        }
    }
}

QV::CMidiDevice* CQuickMidiDeviceSetupDlg::GetSelectedDevice() const {
    const int index = m_pDevices->currentIndex();
    // The pointer was stored in the item as void*, so it is read back as void* before the cast.
    // The configuration's device is not owned by the list.
    return index < 0 ? nullptr : static_cast<QV::CMidiDevice*>(m_pDevices->itemData(index).value<void*>());
}

bool CQuickMidiDeviceSetupDlg::IsPlaybackLampLit() const {
    return m_pPlaybackLamp->IsLit();
}

bool CQuickMidiDeviceSetupDlg::IsRecordingLampLit() const {
    return m_pRecordingLamp->IsLit();
}

QString CQuickMidiDeviceSetupDlg::GetRecordingDeviceText() const {
    return m_pRecordingDevice->text();
}

void CQuickMidiDeviceSetupDlg::SetPlayAlong(QV::CMidiDevice* pDevice, BOOL bTemporary) {
    // kAutomaticChannel is 16, one past the MIDI channels 0 to 15, so it cannot be mistaken for a
    // fixed channel. OnSelectDevice passes TRUE as the last argument while the user is still
    // trying devices, OnOK passes FALSE.
    GetAppMidiDevices().SetPlayAlongSound(pDevice, pDevice->GetFirstBank(), kAutomaticChannel, 0, FALSE,
                                          bTemporary);
}

void CQuickMidiDeviceSetupDlg::OnSelectDevice() {
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    if (pDevice == nullptr || m_pConfig == nullptr) {
        return;
    }
    // The default changes before OK so that the user can hear the device at once. The handle is
    // fetched again because OnMidiNote compares played notes with it.
    m_pConfig->SetDefaultOutputDevice(pDevice);
    m_hSelectedOutput = reinterpret_cast<DWORD_PTR>(m_pConfig->GetOutputHandleOfDevice(pDevice));
    SetPlayAlong(pDevice, TRUE);
}

void CQuickMidiDeviceSetupDlg::OnTestPlayback() {
    // This comes before the IsPlaybackActive test because a running test is itself playback; in
    // the other order a second press of the button would return without stopping it. m_pTestView
    // is a QPointer, so it reads as null once the view has been destroyed.
    if (auto* pView = dynamic_cast<CQLView*>(m_pTestView.data())) {
        pView->StopPlayback(FALSE);
        m_pTestView = nullptr;
        return;
    }
    if (IsPlaybackActive()) {
        return;
    }
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    CTunewrightApp* pApp = GetTheApp();
    if (pDevice == nullptr || pApp == nullptr) {
        return;
    }
    // The mailbox handle lets the song report its notes and its end to this window. The tempo is
    // in microseconds per quarter note: 60,000,000 / 500,000 = 120 a minute.
    CScoreViewPages* pPages =
        pApp->PlayDeviceTestSong(pDevice, m_pMailbox->GetSafeHwnd(), kTestTempo, 0);
    m_pTestView = dynamic_cast<CQLView*>(pPages);
}

void CQuickMidiDeviceSetupDlg::RenameEntry(const std::string& oldName, const std::string& newName) {
    // Entries are compared by their shown text, so the old name has to go through the same
    // conversion. The recording label is checked too, because one device can both play and record.
    const QString oldText = ShownName(oldName);
    for (int i = 0; i < m_pDevices->count(); ++i) {
        if (m_pDevices->itemText(i) == oldText) {
            m_pDevices->setItemText(i, ShownName(newName));
        }
    }
    if (m_pRecordingDevice->text() == oldText) {
        m_pRecordingDevice->setText(ShownName(newName));
    }
}

void CQuickMidiDeviceSetupDlg::OnRenameDevice(bool bRecording) {
    if (m_pConfig == nullptr || m_pConfig->GetConfigManager() == nullptr) {
        return;
    }
    QV::CMidiDevice* pDevice = nullptr;
    if (bRecording) {
        // The detected device is remembered by its label text alone, so the text is turned back
        // into a model name and looked up. An empty label means no note has been recognised yet.
        // RenameEntry must keep the label current, or the next rename would search for the old
        // name.
        const std::string name = TypedName(m_pRecordingDevice->text());
        if (name.empty()) {
            return;
        }
        pDevice = m_pConfig->FindDeviceByName(name);
    } else {
        pDevice = GetSelectedDevice();
    }
    if (pDevice == nullptr) {
        return;
    }
    // A copy is needed: the dialog changes the device's name, and RenameEntry has to find the
    // entries that still show the old one.
    const std::string oldName = pDevice->m_strName;
    CRenameMIDIDevice dialog(m_pConfig->GetConfigManager(), pDevice, this);
    if (dialog.DoModal() == IDOK) {
        RenameEntry(oldName, pDevice->m_strName);
    }
}

void CQuickMidiDeviceSetupDlg::OnImportSoundNames() {
    // The selected device is required before a file is asked for, because the import dialog offers
    // that device's port as the preselected one.
    if (GetSelectedDevice() == nullptr) {
        ShowSetupMessage(kChooseImportDevice);
        return;
    }
    QString proposed = QCoreApplication::applicationFilePath();
    proposed.chop(3);
    proposed += QStringLiteral("mdd");
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Import Sound Names from File"), proposed,
        QStringLiteral("Cakewalk (*.ins) and Quillora (*.mdd) (*.ins *.mdd);;"
                       "Cakewalk Instrument Definition (*.ins);;MIDI Device Description (*.mdd);;"
                       "All Files (*)"));
    // An empty path means that the file dialog was cancelled.
    if (!path.isEmpty()) {
        ImportSoundNames(path.toStdString());
    }
}

void CQuickMidiDeviceSetupDlg::ImportSoundNames(const std::string& path) {
    // The length test guards the subtraction: for a path of 3 characters, size() - 4 would wrap to
    // a huge number and substr would throw. "GM.INS" yields ".INS" and matches whatever its case;
    // other endings are read as device descriptions.
    const bool bIns = path.size() >= 4 && QString::fromStdString(path.substr(path.size() - 4))
                                                  .compare(QStringLiteral(".ins"), Qt::CaseInsensitive) == 0;
    CQuickImportDeviceDlg dialog(path, bIns ? TRUE : FALSE, GetSelectedDevice(), this);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    // The list was filled before the new device existed, so it is built again before the device
    // can be selected in it.
    OnDeviceConfigurationChanged(GetCurrentMidiDeviceConfiguration());
    // The first entry is the fallback when the imported device is not listed, for example because
    // its port was not detected. The loop then moves the selection to the device if it finds it.
    m_pDevices->setCurrentIndex(m_pDevices->count() > 0 ? 0 : -1);
    for (int i = 0; i < m_pDevices->count(); ++i) {
        if (m_pDevices->itemData(i).value<void*>() == dialog.m_pResult) {
            m_pDevices->setCurrentIndex(i);
        }
    }
}

void CQuickMidiDeviceSetupDlg::OnOK() {
    m_pTestView = nullptr;
    QV::CMidiDevice* pDevice = GetSelectedDevice();
    if (pDevice == nullptr) {
        ShowSetupMessage(kChooseDevice);
        return;
    }
    m_pConfig->SetDefaultOutputDevice(pDevice);
    SetPlayAlong(pDevice, FALSE);
    CMainFrame* pFrame = GetSetupMainFrame();
    auto* pDoc = pFrame != nullptr ? dynamic_cast<CQLDoc*>(pFrame->GetActiveDocument()) : nullptr;
    QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
    // The question is asked last, after the cheap tests, and so appears just when a song is open
    // and the default really changed. On Yes the tracks get the device's name first and are then
    // connected using this configuration.
    if (pSong != nullptr && pDevice != m_pPreviousDefault &&
        AskSetupQuestion(FormatText(kAssignToStaves, {Cp1252ToUtf8(pDevice->m_strName)}))) {
        pSong->SetDeviceNameAllTracks(nullptr, pDevice->m_strName);
        pSong->ConnectTracksToDevices(m_pConfig, false);
    }
    Close();
}

void CQuickMidiDeviceSetupDlg::OnCancel() {
    // Read before StopPlayback, which may change the answer. While something plays, Cancel ends
    // the test song and keeps the window open; a further Cancel then closes it.
    const BOOL bWasPlaying = IsPlaybackActive();
    if (auto* pView = dynamic_cast<CQLView*>(m_pTestView.data())) {
        pView->StopPlayback(TRUE);
        if (CDocument* pDoc = pView->GetDocument()) {
            pDoc->OnCloseDocument();
        }
        m_pTestView = nullptr;
    }
    if (bWasPlaying) {
        return;
    }
    // Undoes what OnSelectDevice did at once: first the default output goes back, then the
    // play-along sound is applied again in place of the temporary one.
    if (m_pConfig != nullptr) {
        m_pConfig->SetDefaultOutputDevice(m_pPreviousDefault);
    }
    GetAppMidiDevices().ReapplyPlayAlongSound();
    Close();
}

void CQuickMidiDeviceSetupDlg::Close() {
    // The flag makes a second call harmless and tells the destructor that Unregister has been
    // done. It is set before the steps below, so a call coming back from one of them returns here.
    if (m_bClosed) {
        return;
    }
    m_bClosed = true;
    Unregister();
    if (g_pOpen == this) {
        g_pOpen = nullptr;
    }
    // The handle goes after Unregister, when this window is no longer an indicator that notes are
    // sent to.
    m_pMailbox->ReleaseHandle();
    // OK and Cancel both end here with IDCANCEL, so the result does not tell them apart.
    done(IDCANCEL);
    hide();
    // Deletion waits for the event loop because Close runs inside the window's own handlers, which
    // still use the object when it returns.
    if (testAttribute(Qt::WA_DeleteOnClose)) {
        deleteLater();
    }
}

// ---- Choosing a model to import

CQuickImportDeviceDlg::CQuickImportDeviceDlg(const std::string& path, BOOL bInstrumentDefinitions,
                                             QV::CMidiDevice* pPlaybackDevice, QWidget* pParent)
    : CDialog(IDD, pParent), m_path(path), m_bInstrumentDefinitions(bInstrumentDefinitions),
      m_pPlaybackDevice(pPlaybackDevice) {
    setWindowTitle(QStringLiteral("Select Manufacturer and Model"));
    m_pModels = new QListWidget(this);
    SetControlId(m_pModels, IDC_MODELS);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(
        QStringLiteral("Select the manufacturer/model of your external MIDI output (playback) device:"),
        this));
    pLayout->addWidget(m_pModels);
    auto* pButtons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    connect(pButtons, &QDialogButtonBox::accepted, this, &CDialog::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CDialog::reject);
    pLayout->addWidget(pButtons);
    // The choice of port is a replaceable function, so OnOK can run without the port dialog when a
    // caller sets another one. A null result stands for Cancel.
    m_choosePort = [this](QV::CMidiDeviceConfig* pConfig, QV::CWindowsMidiPort* pPreselected) {
        CPortForImportedDeviceDlg dialog(pConfig, pPreselected, this);
        return dialog.DoModal() == IDOK ? dialog.m_pResult : nullptr;
    };
}

CQuickImportDeviceDlg::~CQuickImportDeviceDlg() = default;

BOOL CQuickImportDeviceDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The wait cursor lasts until the function returns, so it covers both reading the file and
    // filling the list.
    CWaitCursor wait;
    if (m_bInstrumentDefinitions) {
        m_descriptions.ImportInstrumentDefinitions(m_path);
    } else {
        m_descriptions.Read(m_path);
    }
    // The result is not used: after the message the dialog stays open with an empty list, where
    // OnOK can do no more than ask for a model.
    CheckDescriptionsFound(m_descriptions, m_path);
    m_pModels->clear();
    for (const auto& pManufacturer : m_descriptions.m_manufacturers) {
        for (const auto& pDevice : pManufacturer->m_devices) {
            // A model without a manufacturer's name stands alone, others read "Maker: Model". This
            // text is for display; OnOK takes the name from the description.
            const std::string text = pManufacturer->m_strName.empty()
                                         ? pDevice->m_strName
                                         : pManufacturer->m_strName + ": " + pDevice->m_strName;
            auto* pItem = new QListWidgetItem(ShownName(text), m_pModels);
            // The item borrows the description, which m_descriptions owns. The list must not be
            // read again while items still point into it.
            pItem->setData(Qt::UserRole, QVariant::fromValue<void*>(pDevice.get()));
        }
    }
    return TRUE;
}

void CQuickImportDeviceDlg::OnOK() {
    QListWidgetItem* pItem = m_pModels->currentItem();
    // A list can have a current item that is not selected, so both are tested.
    if (pItem == nullptr || !pItem->isSelected()) {
        ShowSetupMessage(kChooseModel);
        return;
    }
    auto* pDescription = static_cast<QV::CDeviceDescription*>(pItem->data(Qt::UserRole).value<void*>());
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    // A null configuration also gives a null manager, so the one test below covers both and
    // pConfig can be used freely after it.
    QV::CMidiDeviceConfigManager* pManager = pConfig != nullptr ? pConfig->GetConfigManager() : nullptr;
    if (pManager == nullptr) {
        return;
    }
    // Checked before anything is created, because devices are looked up by name, as OnRenameDevice
    // does; two with one name could not be told apart.
    if (pManager->FindDeviceByName(pDescription->m_strName) != nullptr) {
        ShowSetupMessage(kDuplicate);
        return;
    }
    QV::CMidiDevice* pDevice = pDescription->CreateConfigDevice(*pManager, true);
    // The playback device's connection serves to find the port that is preselected in the choice
    // below. The user may still pick another one.
    const QV::CMidiDeviceConnection* pPlayback =
        m_pPlaybackDevice != nullptr ? pConfig->GetConnections()->FindByDevice(m_pPlaybackDevice) : nullptr;
    if (pPlayback == nullptr) {
        ShowStatus(kNoConnection);
        EndDialog(IDCANCEL);
        return;
    }
    QV::CWindowsMidiPort* pPort = m_choosePort(pConfig, pPlayback->m_pPort);
    if (pPort == nullptr) {
        return; // the new device stays in the configuration, unassigned
    }
    if (pConfig->GetConnections()->AddConnection(pPort, pDevice) == nullptr) {
        ShowStatus(kConnectFailed);
        EndDialog(IDCANCEL);
        return;
    }
    // Set once the connection exists, so a caller that gets IDOK finds a connected device here and
    // otherwise null.
    m_pResult = pDevice;
    // The device name fills the first "%s" and the port name the second. FormatText goes on after
    // each inserted value, so a "%s" inside a device name is not replaced by the port.
    GetUserMessages().MessageBox(
        FormatText(kImported, {Cp1252ToUtf8(pDevice->m_strName), Cp1252ToUtf8(pPort->m_strName)}),
        MB_OK | MB_ICONINFORMATION);
    EndDialog(IDOK);
}
