/*
 * Keeps two tempos in step between number fields, sliders and song, and writes them as tempo
 * events in undo steps of its own. UpdateFromSong fills the tempo members, and user input reaches
 * them through OnSliderAction and OnTempoEdited, which then redraw the controls with
 * UpdateData(FALSE). A saving exchange turns the tempos into microseconds, which Apply has
 * WriteTempo put into the song. m_pApplied remembers the step Apply wrote, so that a later Apply
 * or Cancel can tell whether it may still touch it. m_pPlayingView is set while the panel owns a
 * playback; ReleasePlayingView and OnOwnedPlaybackEnded clear it and restore the metronome.
 */
#include "app/dialogs/TempoDlg.h"

#include "Undo/src/Undo.h"
#include "app/dialogs/DialogControls.h"
#include "app/midisetup/NoteValuePreview.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/QLView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Wnd.h"

#include <QAbstractSlider>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

QV::CRecordPlayback* TempoPanelController() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
}

// True implies that a controller exists, which is why LiveChange and OnOK use
// TempoPanelController() unchecked after asking this.
bool TempoPanelPlaying() {
    QV::CRecordPlayback* pController = TempoPanelController();
    return pController != nullptr && pController->IsPlaying();
}

CMainFrame* TempoPanelFrame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

// The window that the score view tells when the panel's audition has ended.
class CTempoPanelMailbox : public CWnd {
public:
    // The handler keeps a bare pointer to the panel. That holds because the panel owns this window
    // through m_pMailbox.
    explicit CTempoPanelMailbox(CTempoDlg* pPanel) {
        OnMessage(WM_TEST_PLAYBACK_ENDED, [pPanel](WPARAM, LPARAM) -> LRESULT {
            pPanel->OnOwnedPlaybackEnded();
            return 0;
        });
    }
};

// Beats per minute of the beat unit at a tempo in microseconds per quarter note: the
// milliseconds are truncated first, the division rounds to the nearest.
int TempoFromMicros(int nMicros, int nBeatUnit) {
    // At 500000 microseconds and a unit of 480 this gives 500 ms, a divisor of 240000 and 28800000
    // / 240000 = 120; with a unit of 240 the same tempo reads 240. Below 1000 microseconds the
    // milliseconds become 0, and the check on the divisor answers with the fastest tempo instead
    // of dividing by zero.
    const std::int64_t nMs = nMicros / 1000;
    const std::int64_t nDivisor = static_cast<std::int64_t>(nBeatUnit) * nMs;
    if (nDivisor <= 0)
        return CTempoDlg::kMaxTempo;
    const std::int64_t nNumerator = 60000LL * 480;
    return static_cast<int>((nNumerator + nDivisor / 2) / nDivisor);
}

} // namespace

CTempoDlg::CTempoDlg(CMainToolBar* pToolBar, QV::CSong* pSong, const QV::CLocation& from,
                     const QV::CLocation& to, QWidget* pParent)
    : CRangeDlg(IDD, pSong, false, false, nullptr, nullptr, from, to, true, pParent),
      m_pToolBar(pToolBar), m_pMailbox(std::make_unique<CTempoPanelMailbox>(this)) {
    setWindowTitle(QStringLiteral("Set Tempo in Region"));
    setModal(false);
    // The button box is looked up by type among the children the base dialog has made; without one
    // the panel simply has no audition button.
    if (auto* pButtons = findChild<QDialogButtonBox*>()) {
        QPushButton* pAudition =
            pButtons->addButton(QStringLiteral("Audition Tempo"), QDialogButtonBox::ActionRole);
        SetControlId(pAudition, IDC_AUDITION);
        // In a QDialog an auto-default button can take the Enter key, and Enter must not start an
        // audition.
        pAudition->setAutoDefault(false);
        QObject::connect(pAudition, &QPushButton::clicked, this, [this] { OnAudition(); });
    }
    auto makeSlider = [this](int nId) {
        auto* pSlider = new QSlider(Qt::Horizontal, this);
        SetControlId(pSlider, nId);
        // Slider positions are on the square-root scale: 10 to 500 beats per minute become 316 to
        // 2236. The step sizes set below do not decide the tempo, since OnSliderAction does its
        // stepping in beats per minute.
        pSlider->setRange(TempoToSlider(kMinTempo), TempoToSlider(kMaxTempo));
        pSlider->setSingleStep(TempoToSlider(2));
        pSlider->setPageStep(TempoToSlider(4));
        pSlider->setMinimumWidth(200);
        return pSlider;
    };

    auto* pInitialGroup = new QGroupBox(QStringLiteral("Initial Tempo"), this);
    auto* pInitialGrid = new QGridLayout(pInitialGroup);
    QLineEdit* pInitial = AddEdit(IDC_INITIAL);
    pInitialGrid->addWidget(pInitial, 0, 0);
    m_pNote = new CMusicPreview(IDC_INITIAL_NOTE, QSize(28, 36), this);
    // The beat unit is read at each painting, so after a change of m_nBeatUnit an update() of the
    // preview is enough.
    m_pNote->SetPainter(
        [this](CDC* pDC, const RECT& area) { CNoteValuePreview(area).Draw(pDC, m_nBeatUnit); });
    pInitialGrid->addWidget(m_pNote, 0, 1);
    pInitialGrid->addWidget(new QLabel(QStringLiteral("per minute"), this), 0, 2);
    m_pInitialSlider = makeSlider(IDC_INITIAL_SLIDER);
    pInitialGrid->addWidget(m_pInitialSlider, 1, 0, 1, 3);
    ExtraLayout()->addWidget(pInitialGroup);

    auto* pEndingGroup = new QGroupBox(QStringLiteral("Ending Tempo"), this);
    auto* pEndingLayout = new QVBoxLayout(pEndingGroup);
    auto* pRadios = new QVBoxLayout;
    // The order of the texts fixes the meaning of m_nKind: the first button is 0, the second 1.
    AddRadioGroup(IDC_SAME,
                  {QStringLiteral("Ending tempo is same as initial tempo"),
                   QStringLiteral("Ending tempo is different than initial tempo")},
                  pRadios);
    pEndingLayout->addLayout(pRadios);
    auto* pEndingGrid = new QGridLayout;
    QLineEdit* pEnding = AddEdit(IDC_ENDING);
    pEndingGrid->addWidget(pEnding, 0, 0);
    // The ending tempo's frame stays empty: the note belongs to the initial tempo.
    pEndingGrid->addWidget(new CMusicPreview(IDC_ENDING_NOTE, QSize(28, 36), this), 0, 1);
    pEndingGrid->addWidget(new QLabel(QStringLiteral("per minute"), this), 0, 2);
    m_pEndingSlider = makeSlider(IDC_ENDING_SLIDER);
    pEndingGrid->addWidget(m_pEndingSlider, 1, 0, 1, 3);
    pEndingLayout->addLayout(pEndingGrid);
    ExtraLayout()->addWidget(pEndingGroup);
    PutLocationsInGroups(QStringLiteral("From Location"), QStringLiteral("To Location"));

    // Qt emits actionTriggered after sliderPosition has moved but before the value follows, so the
    // handler can still correct the position. OnSliderAction relies on this when its
    // UpdateData(FALSE) moves the slider to the stepped tempo.
    QObject::connect(m_pInitialSlider, &QAbstractSlider::actionTriggered, this,
                     [this](int nAction) {
                         if (!m_bMovingSliders)
                             OnSliderAction(false, nAction, m_pInitialSlider->sliderPosition());
                     });
    QObject::connect(m_pEndingSlider, &QAbstractSlider::actionTriggered, this, [this](int nAction) {
        if (!m_bMovingSliders)
            OnSliderAction(true, nAction, m_pEndingSlider->sliderPosition());
    });
    // textEdited reports typing but not setText, so the texts that UpdateData(FALSE) writes do not
    // come back here as edits.
    QObject::connect(pInitial, &QLineEdit::textEdited, this, [this] { OnTempoEdited(false); });
    QObject::connect(pEnding, &QLineEdit::textEdited, this, [this] { OnTempoEdited(true); });
}

// The view must let go of the owner handle while the mailbox window still exists; members are
// destroyed after this body. The playback itself goes on.
CTempoDlg::~CTempoDlg() {
    if (m_pPlayingView != nullptr)
        ReleasePlayingView(false);
}

HWND CTempoDlg::GetOwnerHandle() const {
    return m_pMailbox->GetSafeHwnd();
}

// A playback found running is adopted without touching the metronome: m_bMetronomeWasAudible stays
// TRUE, so RestoreMetronome has nothing to undo for it.
void CTempoDlg::AttachView(CQLView* pView) {
    m_pView = pView;
    if (pView != nullptr && TempoPanelPlaying())
        m_pPlayingView = pView;
}

// Toggles only if the metronome was silent before the audition and is heard now, so one that was
// switched off in the meantime is not switched on again. Setting the flag back to TRUE makes a
// second call do nothing.
void CTempoDlg::RestoreMetronome() {
    CMainFrame* pFrame = TempoPanelFrame();
    if (!m_bMetronomeWasAudible && pFrame != nullptr && pFrame->IsMetronomeAudibleFor(TRUE))
        pFrame->ToggleMetronomeDuringPlayback();
    m_bMetronomeWasAudible = TRUE;
}

// The member is cleared before the view is called, so code reached from the stop already finds the
// panel without a playback. Ownership is given up before the stop for the same reason. With no
// playing view this comes down to RestoreMetronome, so callers need not check first.
void CTempoDlg::ReleasePlayingView(bool bStop) {
    CQLView* pView = m_pPlayingView;
    m_pPlayingView = nullptr;
    if (pView != nullptr) {
        pView->ReleasePlaybackOwner(GetOwnerHandle());
        if (bStop)
            pView->StopPlayback(FALSE);
    }
    RestoreMetronome();
}

// The tempo is applied on each press, the stopping one included, and a failed Apply leaves a
// running audition alone. A playback that runs without belonging to the panel is not taken over
// here: the method returns after the tempo is written.
void CTempoDlg::OnAudition() {
    // 1. The tempo goes into the song.
    if (!Apply())
        return;
    // 2. A second press stops the audition.
    if (m_pPlayingView != nullptr) {
        ReleasePlayingView(true);
        return;
    }
    // 3.
    if (!UpdateData(TRUE) || TempoPanelPlaying() || m_pView == nullptr)
        return;
    if (m_pToolBar != nullptr)
        m_pToolBar->SetTempoPercent(100);
    CMainFrame* pFrame = TempoPanelFrame();
    // A missing frame counts as audible, which also keeps the toggle below from using a null
    // pointer.
    m_bMetronomeWasAudible = pFrame == nullptr || pFrame->IsMetronomeAudibleFor(TRUE);
    if (!m_bMetronomeWasAudible)
        pFrame->ToggleMetronomeDuringPlayback();
    // Set before the playback starts, so that an end reported during the call is able to clear it.
    m_pPlayingView = m_pView;
    m_pView->PlayFromSelectionFor(GetOwnerHandle());
    // A playback that could not start has no end to wait for.
    if (!TempoPanelPlaying())
        ReleasePlayingView(false);
}

// Reached through the mailbox when the view reports the end. The view is not called back, as there
// is nothing left to stop or release.
void CTempoDlg::OnOwnedPlaybackEnded() {
    m_pPlayingView = nullptr;
    RestoreMetronome();
}

void CTempoDlg::closeEvent(QCloseEvent* event) {
    // The close box ends the audition too, then cancels.
    if (m_pPlayingView != nullptr)
        ReleasePlayingView(true);
    // With m_pPlayingView already empty, OnCancel does not spend this close on stopping the
    // audition.
    CRangeDlg::closeEvent(event);
}

// 100 becomes 1000 and 400 becomes 2000, which gives slow tempos more room per beat than fast
// ones.
int CTempoDlg::TempoToSlider(int nTempo) {
    return static_cast<int>(std::sqrt(static_cast<double>(nTempo)) * 100.0);
}

int CTempoDlg::SliderToTempo(int nPosition) {
    const double dRoot = nPosition * 0.01;
    return static_cast<int>(dRoot * dRoot);
}

// Falls back to 480 ticks without a toolbar or when the toolbar gives no positive unit, so the
// divisions by the beat unit never meet a zero.
int CTempoDlg::ReadBeatUnit() const {
    if (m_pToolBar == nullptr)
        return 480;
    const int nUnit = m_pToolBar->BeatUnitForLocation(m_pSong, m_fromLocation);
    return nUnit > 0 ? nUnit : 480;
}

// FindTempoEvent's return value is the tempo in microseconds; the two ticks it also fills in are
// not needed. Without a conductor the tempos keep their values. The shown tempos saved here are
// the base that LiveChange measures against, so they must not follow later edits.
void CTempoDlg::UpdateFromSong() {
    m_nBeatUnit = ReadBeatUnit();
    const QV::CConductor* pConductor = m_pSong != nullptr ? m_pSong->GetConductor() : nullptr;
    if (pConductor != nullptr) {
        int nStart = 0;
        int nEnd = 0;
        const int nFrom = pConductor->FindTempoEvent(pConductor->GetAbsoluteTicks(m_fromLocation),
                                                     false, nStart, nEnd);
        const int nTo = pConductor->FindTempoEvent(pConductor->GetAbsoluteTicks(m_toLocation),
                                                   false, nStart, nEnd);
        m_nInitialTempo = TempoFromMicros(nFrom, m_nBeatUnit);
        m_nEndingTempo = TempoFromMicros(nTo, m_nBeatUnit);
    }
    m_nShownInitial = m_nInitialTempo;
    m_nShownEnding = m_nEndingTempo;
    UpdateData(FALSE);
    if (m_pNote != nullptr)
        m_pNote->update();
}

void CTempoDlg::DoDataExchange(CDataExchange& dx) {
    CRangeDlg::DoDataExchange(dx);
    // Exchange in both directions. The lower limit is a member because OnTempoEdited lowers it for
    // the time of one exchange.
    dx.Text(IDC_INITIAL, m_nInitialTempo);
    dx.MinMaxInt(m_nInitialTempo, m_nLowerBound, kMaxTempo);
    dx.Text(IDC_ENDING, m_nEndingTempo);
    dx.MinMaxInt(m_nEndingTempo, m_nLowerBound, kMaxTempo);
    dx.Radio(IDC_SAME, m_nKind);
    if (!dx.m_bSaveAndValidate) {
        // Moving a slider here is no request of the user's.
        m_bMovingSliders = true;
        // With tracking on, setSliderPosition itself triggers a move action. Without the flag that
        // would send the tempo through the slider scale and lose a beat: 120 becomes position
        // 1095, and 10.95 squared is cut to 119.
        m_pInitialSlider->setSliderPosition(TempoToSlider(m_nInitialTempo));
        m_pEndingSlider->setSliderPosition(TempoToSlider(m_nEndingTempo));
        m_bMovingSliders = false;
        return;
    }
    // Read again at each save, so that the microseconds match the toolbar's unit at the from
    // location now and not when the panel opened.
    m_nBeatUnit = ReadBeatUnit();
    // Beats of the unit become quarter notes per minute: 120 at a unit of 240 ticks is 60. The
    // division truncates, so 10 at a unit of 24 ticks gives 0 and is refused below.
    const std::int64_t nInitialBeats =
        static_cast<std::int64_t>(m_nInitialTempo) * m_nBeatUnit / 480;
    const std::int64_t nEndingBeats = static_cast<std::int64_t>(m_nEndingTempo) * m_nBeatUnit / 480;
    // A short beat unit with a very slow tempo gives less than one quarter note a minute,
    // which no tempo event can hold.
    if (nInitialBeats <= 0 || nEndingBeats <= 0)
        dx.Fail("The tempo is too slow for the beat unit; please enter a faster tempo.");
    // Both counts must be at least 1 here; 60 quarter notes a minute give 1000000 microseconds.
    m_nInitialMicros = static_cast<int>(60000000 / nInitialBeats);
    m_nEndingMicros = static_cast<int>(60000000 / nEndingBeats);
}

// Single and page steps change the tempo by 2 and 4 beats per minute and ignore nPosition; moves
// and jumps convert it. Using the ending slider also selects the gradual change. An action outside
// the listed ones returns before the redraw.
void CTempoDlg::OnSliderAction(bool bEnding, int nAction, int nPosition) {
    if (bEnding)
        m_nKind = 1;
    int& nTempo = bEnding ? m_nEndingTempo : m_nInitialTempo;
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepSub:
        nTempo -= 2;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        nTempo += 2;
        break;
    case QAbstractSlider::SliderPageStepSub:
        nTempo -= 4;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        nTempo += 4;
        break;
    case QAbstractSlider::SliderMove:
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum:
        nTempo = SliderToTempo(nPosition);
        break;
    default:
        return;
    }
    // The bottom of the slider needs this too: position 316 gives 3.16 squared, cut to 9, which is
    // raised to 10. A step down from 11 also ends at 10.
    nTempo = std::clamp(nTempo, kMinTempo, kMaxTempo);
    UpdateData(FALSE);
    if (!bEnding)
        LiveChange();
}

void CTempoDlg::OnTempoEdited(bool bEnding) {
    auto* pEdit = qobject_cast<QLineEdit*>(GetDlgItem(bEnding ? IDC_ENDING : IDC_INITIAL));
    if (pEdit == nullptr || pEdit->text().isEmpty())
        return;
    // A number is typed digit by digit: on the way to 120 the field holds 1, which the normal
    // lower limit of 10 would refuse.
    m_nLowerBound = 1;
    const BOOL bSaved = UpdateData(TRUE);
    // Put back before the result is looked at, so that a failed exchange does not leave the loose
    // limit to later checks.
    m_nLowerBound = kMinTempo;
    if (!bSaved)
        return;
    if (bEnding)
        m_nKind = 1;
    // Brings the slider and the radio buttons in line with the typed number.
    UpdateData(FALSE);
    if (!bEnding)
        LiveChange();
}

// The scale is the shown tempo divided by the new one, so going from 120 to 240 gives 0.5. Ratios
// from 0.2 down or 5 up are not passed on, and the playback keeps its last scale: from 120, a
// tempo of 25 still counts (4.8) while 24 does not (5.0).
void CTempoDlg::LiveChange() {
    if (!TempoPanelPlaying() || m_nInitialTempo <= 0)
        return;
    const double dRatio = static_cast<double>(m_nShownInitial) / m_nInitialTempo;
    if (dRatio > 0.2 && dRatio < 5.0)
        TempoPanelController()->SetTempoScale(dRatio);
}

// Needs an open transaction, nFromTick not after nToTick, and microseconds worked out by a saving
// exchange. One tempo for the whole range is left to the conductor; a gradual change is built here
// as a staircase of tempo events.
void CTempoDlg::WriteTempo(int nFromTick, int nToTick) {
    QV::CConductor* pConductor = m_pSong->GetConductor();
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    if (m_nKind == 0) {
        pConductor->SetTempoRange(pUndo, m_nInitialMicros, nFromTick, nToTick, 0);
        return;
    }
    QV::CEventStream* pStream = pConductor->GetEventStream();
    // The tempo in force at the to tick comes back there after the change. It keeps its
    // exact microseconds: a whole number of beats per minute would move the song's tempo
    // after the range.
    const QV::CEvent* pLast =
        pStream->FindLastEventOfKindBefore(RUNTIME_CLASS(QV::CEventTempo), 0, nToTick);
    // Must be read before the loop below, which deletes tempo events up to and including the to
    // tick.
    const int nRestore = pLast != nullptr
                             ? static_cast<const QV::CEventTempo*>(pLast)->GetMicroseconds()
                             : QV::kDefaultTempo;
    // Relies on the stream being in time order, since it stops at the first event past the to
    // tick. The next event is fetched before Delete takes the current one out.
    for (QV::CEvent* p = pStream->GetFirst(); p != nullptr && p->GetTime() <= nToTick;) {
        QV::CEvent* pNext = p->GetNext();
        if (p->GetTime() >= nFromTick && p->IsTempo())
            p->Delete(pUndo);
        p = pNext;
    }
    // Without a span there is no ramp, and the interpolation would divide by zero.
    if (nFromTick == nToTick)
        return;
    // The ramp runs in whole quarter notes per minute, whatever the beat unit, because the events
    // store microseconds per quarter note.
    const int nStart = 60000000 / m_nInitialMicros;
    const int nChange = 60000000 / m_nEndingMicros - nStart;
    const std::int64_t nSpan = static_cast<std::int64_t>(nToTick) - nFromTick;
    // Before the song's end the old tempo comes back at the to tick. It then takes the
    // to tick's place itself: two tempo events at one tick would leave the one inserted
    // last in front, and the ramp's end would win.
    const bool bRestore = nToTick < pConductor->GetTotalTicks();
    const std::int64_t nLastStep = bRestore ? std::int64_t(nToTick) - 1 : nToTick;
    int nPrevious = 0;
    for (std::int64_t t = nFromTick; t <= nLastStep; t += kRampStep) {
        // Going from 120 to 60 over 1920 ticks, tick 30 gives -60 * 30 / 1920, cut to 0, so still
        // 120 and no event; tick 60 gives -1 and an event of 119. The 64-bit tick keeps the
        // product from overflowing.
        const int nTempo = static_cast<int>(nChange * (t - nFromTick) / nSpan) + nStart;
        if (t != nFromTick && nTempo == nPrevious)
            continue;
        new QV::CEventTempo(pUndo, pStream, static_cast<int>(t), 60000000 / nTempo, false);
        nPrevious = nTempo;
    }
    if (bRestore)
        new QV::CEventTempo(pUndo, pStream, nToTick, nRestore, false);
}

// m_pApplied may point to a step that is already freed, so it is only compared here; the kind is
// read through the manager's own pointer.
bool CTempoDlg::OwnStepIsNewest() const {
    CUndoManager* pUndo = m_pSong != nullptr ? m_pSong->GetRecordingManager() : nullptr;
    if (m_pApplied == nullptr || pUndo == nullptr)
        return false;
    // The kind tells the panel's step from another command's that took its freed place.
    CUndoTransaction* pLast = pUndo->GetLastTransaction();
    return pLast == m_pApplied && pLast->GetKindId() == kStepKind;
}

// The locations may come in either order and are swapped into ascending ticks. On success the step
// is closed again and remembered in m_pApplied.
BOOL CTempoDlg::Apply() {
    if (m_pSong == nullptr || m_pSong->GetConductor() == nullptr || !ValidateRange())
        return FALSE;
    const QV::CConductor* pConductor = m_pSong->GetConductor();
    int nFromTick = pConductor->GetAbsoluteTicks(m_fromLocation);
    int nToTick = pConductor->GetAbsoluteTicks(m_toLocation);
    if (nToTick < nFromTick)
        std::swap(nFromTick, nToTick);
    // The panel's own step is continued only while it is still the newest, so that a
    // second Apply replaces the first within one step; anything else starts a new one.
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    if (OwnStepIsNewest())
        m_pSong->ContinueTransaction(m_pApplied);
    else
        m_pSong->BeginTransaction("Set Tempo", kStepKind);
    // Forgotten before anything is written: if the writing throws or the step does not close
    // properly, the panel must not lay claim to a step.
    m_pApplied = nullptr;
    try {
        WriteTempo(nFromTick, nToTick);
    } catch (...) {
        // The half-written change is rolled back, so no transaction stays open when the exception
        // goes on.
        m_pSong->AbortTransaction(0);
        throw;
    }
    if (m_pSong->EndTransaction(0, TRUE) == 0)
        return FALSE;
    m_pApplied = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    return TRUE;
}

// The panel gives up its ownership first, then stops whatever is playing, including a playback it
// never owned. If Apply fails, the panel stays open with the playback stopped.
void CTempoDlg::OnOK() {
    ReleasePlayingView(false);
    if (TempoPanelPlaying())
        TempoPanelController()->Stop(TRUE);
    if (!Apply())
        return;
    m_bCommitted = true;
    if (m_pToolBar != nullptr) {
        m_pToolBar->SetTempoPercent(100);
        m_pToolBar->SetTempoFromSong(m_fromLocation, 0);
    }
    EndDialog(IDOK);
}

// The applied step is already closed, so it has to be reopened before AbortTransaction can roll it
// back. If reopening fails, the song is left as it is.
void CTempoDlg::OnCancel() {
    // The first Cancel during an audition only stops it.
    if (m_pPlayingView != nullptr) {
        ReleasePlayingView(true);
        return;
    }
    // Only the panel's own step is taken back, and only while nothing came after it.
    if (OwnStepIsNewest() && m_pSong->GetRecordingManager()->ReopenLastTransaction())
        m_pSong->AbortTransaction(0);
    // Taken back or not, the step is no longer the panel's.
    m_pApplied = nullptr;
    if (m_pToolBar != nullptr) {
        m_pToolBar->SetTempoPercent(100);
        m_pToolBar->SetTempoFromSong(m_fromLocation, 0);
    }
    EndDialog(QDialog::Rejected);
}

// Does not go through OnCancel, which would roll back a step in the song. With m_pSong null, a
// later Apply or OwnStepIsNewest stops at its first check.
void CTempoDlg::Abandon() {
    ReleasePlayingView(false);
    m_pApplied = nullptr;
    m_pSong = nullptr;
    EndDialog(QDialog::Rejected);
}
