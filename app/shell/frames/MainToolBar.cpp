/*
 * Builds the main tool bar and keeps its tempo, volume and button states in step with the active
 * score view and the playback controller. Create gives the controls their command ids as object
 * names, and GetControl, the tool tips and the idle update find them again by those names. Button
 * clicks go through the frame's command router, while tempo changes go straight to the controller
 * and volume changes to the active view. The percent, beats per minute, beat unit and volume live
 * in members that the widgets mirror, so most methods also work before Create. OnIdleUpdate pulls
 * the enabled and pressed states afresh, so a button's look follows the program's state and not
 * the click.
 */
#include "app/shell/frames/MainToolBar.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBarPictures.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/help/FrameHelp.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/CommandRouter.h"
#include "platform/ui/View.h"

#include <QAbstractSlider>
#include <QEvent>
#include <QLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QObject>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QValidator>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// The volume slider: the space bar starts or stops the active view's playback.
class CCustomSliderCtrl : public QSlider {
public:
    explicit CCustomSliderCtrl(CMainFrame* pFrame, QWidget* pParent)
        : QSlider(Qt::Horizontal, pParent), m_pFrame(pFrame) {}

protected:
    // The space is used up even when no score view is active, so it does not reach QSlider. With a
    // score view active, the bar's key filter takes the space before this handler sees it.
    void keyPressEvent(QKeyEvent* pEvent) override {
        if (pEvent->key() == Qt::Key_Space && m_pFrame != nullptr) {
            if (auto* pPages = dynamic_cast<CScoreViewPages*>(m_pFrame->GetActiveScoreView()))
                pPages->TogglePlaybackFromBar();
            return;
        }
        QSlider::keyPressEvent(pEvent);
    }

private:
    CMainFrame* m_pFrame;
};

namespace {

// Null while there is no MIDI system, so callers test the result before they use it.
QV::CRecordPlayback* Controller() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetRecordPlayback() : nullptr;
}

BOOL ControllerPlays() {
    QV::CRecordPlayback* pController = Controller();
    return pController != nullptr && pController->IsPlaying() ? TRUE : FALSE;
}

// A button of the bar: a click sends its command through the frame; a double click and a
// right click send their own commands when they have one.
class CToolBarButton : public QToolButton {
public:
    // The decimal command id becomes the object name; GetControl searches by it and OnIdleUpdate
    // turns it back into the id to ask the router.
    CToolBarButton(CMainFrame* pFrame, UINT nID, QWidget* pParent)
        : QToolButton(pParent), m_pFrame(pFrame), m_nID(nID) {
        setObjectName(QString::number(nID));
        // Checkable gives the button its pressed look. Qt flips the check on a click by itself,
        // which Send undoes afterwards.
        setCheckable(true);
        setAutoRaise(false);
        // Focus by the Tab key alone: a mouse click on a button leaves the focus where it was.
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QToolButton::clicked, this, [this] { Send(m_nID); });
    }
    // Zero means that the button has no such command and the event takes QToolButton's normal
    // path.
    UINT m_nDoubleClickCommand = 0;
    UINT m_nRightClickCommand = 0;
    // The pressed look that the bar's rules give, put back after each click.
    bool m_bPressed = false;
    // Sets the look without running a command, because setChecked does not emit clicked, the one
    // signal connected here.
    void ShowPressed(bool bPressed) {
        m_bPressed = bPressed;
        if (isChecked() != bPressed)
            setChecked(bPressed);
    }

protected:
    // The first click of a double click has already sent the button's own command when this runs,
    // so a double click on rewind sends IDC_REWIND and then ID_FIRST_PAGE. Skipping the base call
    // keeps the second release from counting as another click. Without a double-click command the
    // base class treats the event as a second press.
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override {
        if (pEvent->button() == Qt::LeftButton && m_nDoubleClickCommand != 0) {
            Send(m_nDoubleClickCommand);
            return;
        }
        QToolButton::mouseDoubleClickEvent(pEvent);
    }
    // A right click with its own command goes no further, so the button is not pushed down. The
    // command is posted here, while a left click executes its command directly.
    void mousePressEvent(QMouseEvent* pEvent) override {
        if (pEvent->button() == Qt::RightButton && m_nRightClickCommand != 0) {
            m_pFrame->GetRouter().Post(m_nRightClickCommand);
            return;
        }
        QToolButton::mousePressEvent(pEvent);
    }

private:
    // The look is restored after the command has run, not before: if the command changes
    // m_bPressed through ShowPressed, the new state is the one put back.
    void Send(UINT nID) {
        m_pFrame->GetRouter().Execute(nID);
        ShowPressed(m_bPressed);
    }
    CMainFrame* m_pFrame;
    UINT m_nID;
};

// The tempo-percent box: any number may be typed; leaving the box brings it back within
// 10..300.
class CTempoPercentBox : public QSpinBox {
public:
    explicit CTempoPercentBox(QWidget* pParent) : QSpinBox(pParent) {
        // A number outside the range goes to the nearest limit rather than back to the value
        // before the edit.
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }

protected:
    // QSpinBox rejects a number above the maximum while it is being typed. Calling it Intermediate
    // instead lets the text stand until fixup corrects it; text that is not a number stays
    // Invalid.
    QValidator::State validate(QString& text, int& pos) const override {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state != QValidator::Invalid)
            return state;
        QString digits = text;
        // The text carries the "%" suffix, which toInt would refuse.
        digits.remove(suffix());
        bool bNumber = false;
        digits.trimmed().toInt(&bNumber);
        return bNumber ? QValidator::Intermediate : QValidator::Invalid;
    }
    // Brings a typed number into the range when editing ends: 5000 becomes "300%" and 4 becomes
    // "10%". Text without a number is left as it is.
    void fixup(QString& text) const override {
        QString digits = text;
        digits.remove(suffix());
        bool bNumber = false;
        const int nValue = digits.trimmed().toInt(&bNumber);
        if (bNumber)
            text = QString::number(std::clamp(nValue, minimum(), maximum())) + suffix();
    }
};

// A static text that sends a command when clicked (the tempo display and its picture).
class CClickLabel : public QLabel {
public:
    // The id serves as object name as well, so that GetControl and the tool tips treat the label
    // like a button.
    CClickLabel(CMainFrame* pFrame, UINT nID, QWidget* pParent)
        : QLabel(pParent), m_pFrame(pFrame), m_nID(nID) {
        setObjectName(QString::number(nID));
    }

protected:
    void mousePressEvent(QMouseEvent* pEvent) override {
        if (pEvent->button() == Qt::LeftButton)
            m_pFrame->GetRouter().Post(m_nID);
        QLabel::mousePressEvent(pEvent);
    }

private:
    CMainFrame* m_pFrame;
    UINT m_nID;
};

// The bar's keys while one of its controls has the focus.
class CBarKeyFilter : public QObject {
public:
    CBarKeyFilter(CMainToolBar* pBar, QObject* pParent) : QObject(pParent), m_pBar(pBar) {}

protected:
    // Returning true stops the key here, so the control with the focus does not see it; OnBarKey
    // decides which keys those are. Events other than key presses pass through.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() != QEvent::KeyPress)
            return QObject::eventFilter(pWatched, pEvent);
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        return m_pBar->OnBarKey(pKey->key(), (pKey->modifiers() & Qt::ControlModifier) != 0) !=
               FALSE;
    }

private:
    CMainToolBar* m_pBar;
};

struct CToolTip {
    UINT nID;
    const char* text;
};

const CToolTip kToolTips[] = {
    {1001, "Play or Stop (Space)"},
    {1002, "Zoom In (z + Down Arrow, or z + Enter for normal)"},
    {1003, "Toggle metronome sound on or off. Right-click to edit metronome sound."},
    {1004, "Beats Per Minute (click to change permanent tempo, or type command 'qste' or 'qstm')"},
    {1011, "Beats Per Minute (click to change permanent tempo, or type command 'qste' or 'qstm')"},
    {1005, "Zoom Out (z + Up Arrow, or z + Enter for normal)"},
    {1006, "Show or hide editing palettes"},
    {1007, "Record with one or two hands"},
    {1008, "Record (Ctrl + Space)"},
    {1010, "Temporary tempo adjustment (t + Up/Down Arrow, or t + Enter to reset)"},
    {1012, "Temporary tempo adjustment (t + Up/Down Arrow, or t + Enter to reset)"},
    {1014, "Step-Time Record (R + Enter, or qstr)"},
    {1015, "Show graph (Shift + X)"},
    {1485, "Show note velocities (Shift + V)"},
    {1777, "Add objects (Type Enter key, or Right-click mouse)"},
    {1778, "Select objects (Type ENTER key, or Right-click mouse)"},
    {1784, "Stop Playback"},
    {1824, "Show piano roll, note attacks and releases (Shift + Y)"},
    {1884, "Volume (v + Up/Down Arrow, or v + Enter to reset)"},
    {2001, "Rewind (Ctrl + Home); Previous Page (single click); First Page (double click)"},
    {2002, "Fast Forward (during playback); Next Page (single click); Last Page (double click)"},
};

// The buttons in the bar's order, with the gap before each (pixels).
struct CButtonPlace {
    UINT nID;
    int nGap;
};

} // namespace

CMainToolBar::~CMainToolBar() = default;

// Returns an empty string, not null, for an id without a text, so callers may look at the first
// character unchecked.
const char* CMainToolBar::GetToolTipText(UINT nID) {
    for (const CToolTip& tip : kToolTips)
        if (tip.nID == nID)
            return tip.text;
    return "";
}

// Null before Create and for an id that no control carries; callers cast the result dynamically,
// which passes a null on.
QWidget* CMainToolBar::GetControl(UINT nID) const {
    if (m_pBar == nullptr)
        return nullptr;
    return m_pBar->findChild<QWidget*>(QString::number(nID));
}

// A second call changes nothing and succeeds. The widgets have the bar as parent and the bar has
// the frame, so Qt deletes them with their parents.
BOOL CMainToolBar::Create() {
    if (m_pFrame == nullptr)
        return FALSE;
    if (m_pBar != nullptr)
        return TRUE;
    m_bMetronomeState = m_pFrame->IsMetronomeAudible();
    m_pBar = new QToolBar(QStringLiteral("Quillora"), m_pFrame);
    m_pBar->setObjectName(QLatin1String(kMainToolBarObjectName));
    m_pBar->setProperty("controlId", 32775u);
    m_pBar->setMovable(false);
    m_pBar->setFloatable(false);
    // Each control is an item of the bar, so that a narrow window moves the last ones
    // into the bar's extension menu rather than widening the window.
    m_pBar->layout()->setSpacing(0);
    m_pBar->layout()->setContentsMargins(6, 2, 6, 2);
    QWidget* pRow = m_pBar;
    // A child of the bar, so it lives as long as the controls it watches.
    auto* pFilter = new CBarKeyFilter(this, m_pBar);
    // The control needs its object name before it comes here, because the tool tip is looked up by
    // the id in that name.
    auto place = [&](QWidget* pControl, int nGap) {
        if (nGap > 0) {
            // The layout's spacing is 0, so the differing gaps between controls are made from
            // empty widgets of fixed width.
            auto* pGap = new QWidget(m_pBar);
            pGap->setFixedSize(nGap, 1);
            m_pBar->addWidget(pGap);
        }
        m_pBar->addWidget(pControl);
        pControl->installEventFilter(pFilter);
        const UINT nID = pControl->objectName().toUInt();
        if (const char* tip = GetToolTipText(nID); tip[0] != '\0')
            pControl->setToolTip(QString::fromUtf8(tip));
    };
    const QSize buttonSize(30, 30);
    // Returns the button so that the caller can add a double-click or right-click command to it.
    auto button = [&](UINT nID, int nGap) {
        auto* pButton = new CToolBarButton(m_pFrame, nID, pRow);
        pButton->setIcon(MakeToolBarPicture(nID));
        pButton->setIconSize(QSize(22, 22));
        pButton->setFixedSize(buttonSize);
        place(pButton, nGap);
        return pButton;
    };
    // 1: the transport buttons.
    button(IDC_REWIND, 0)->m_nDoubleClickCommand = ID_FIRST_PAGE;
    button(IDC_PLAY, 3);
    button(IDC_STOP, 3);
    button(IDC_FAST_FORWARD, 3)->m_nDoubleClickCommand = ID_LAST_PAGE;
    button(IDC_RECORD, 3);
    button(IDC_TWO_HANDS, 3);
    // 2: the metronome.
    button(IDC_METRONOME, 12)->m_nRightClickCommand = ID_METRONOME_SETUP;
    // 3: the tempo: the beat-unit picture, "=", the display, the percent and the volume.
    m_pBeatUnitPicture = new CClickLabel(m_pFrame, IDC_BEAT_UNIT, pRow);
    m_pBeatUnitPicture->setFixedSize(20, 26);
    place(m_pBeatUnitPicture, 12);
    auto* pEquals = new QLabel(QStringLiteral("="), pRow);
    pEquals->setObjectName(QString::number(IDC_EQUALS));
    place(pEquals, 0);
    m_pTempoDisplay = new CClickLabel(m_pFrame, IDC_TEMPO_DISPLAY, pRow);
    m_pTempoDisplay->setMinimumWidth(30);
    m_pTempoDisplay->setAlignment(Qt::AlignCenter);
    place(m_pTempoDisplay, 0);
    m_pTempoSpin = new CTempoPercentBox(pRow);
    m_pTempoSpin->setObjectName(QString::number(IDC_TEMPO_PERCENT));
    m_pTempoSpin->setRange(kMinTempoPercent, kMaxTempoPercent);
    // Range, value and suffix are set before valueChanged is connected, so filling the box does
    // not run OnTempoSpinChanged.
    m_pTempoSpin->setValue(m_nTempoPercent);
    m_pTempoSpin->setSuffix(QStringLiteral("%"));
    // Reports a typed number when editing ends and not at each digit; otherwise typing 120 would
    // pass through other tempos on the way.
    m_pTempoSpin->setKeyboardTracking(false);
    place(m_pTempoSpin, 1);
    // The box edits its text in an inner line edit, which is a widget of its own and needs the key
    // filter too.
    m_pTempoSpin->findChild<QLineEdit*>()->installEventFilter(pFilter);
    // The bar is the context object, so the connection ends when the bar is destroyed.
    QObject::connect(m_pTempoSpin, &QSpinBox::valueChanged, m_pBar,
                     [this](int nValue) { OnTempoSpinChanged(nValue); });
    auto* pVolumeLabel = new QLabel(QStringLiteral("Vol"), pRow);
    pVolumeLabel->setObjectName(QString::number(IDC_VOLUME_LABEL));
    place(pVolumeLabel, 3);
    m_pSlider = new CCustomSliderCtrl(m_pFrame, pRow);
    m_pSlider->setObjectName(QString::number(IDC_VOLUME));
    m_pSlider->setRange(kMinSliderPos, kMaxSliderPos);
    // The steps of 2 and 5 are written out again in OnVolumeAction, which computes the volume
    // itself; a change here has to be made there as well.
    m_pSlider->setSingleStep(2);
    m_pSlider->setPageStep(5);
    m_pSlider->setValue(std::clamp(m_nVolume, kMinSliderPos, kMaxSliderPos));
    m_pSlider->setFixedWidth(90);
    place(m_pSlider, 4);
    // At this signal sliderPosition already holds the new position while value still holds the old
    // one, so the position is what gets passed on.
    QObject::connect(m_pSlider, &QAbstractSlider::actionTriggered, m_pBar,
                     [this](int nAction) { OnVolumeAction(nAction, m_pSlider->sliderPosition()); });
    QObject::connect(m_pSlider, &QAbstractSlider::sliderReleased, m_pBar,
                     [this] { OnVolumeReleased(m_pSlider->value()); });
    // 4: zoom; 5: the display buttons; 6: the mouse modes; 7: the palette.
    button(IDC_ZOOM_IN, 9);
    button(IDC_ZOOM_OUT, 3);
    button(IDC_PIANO_ROLL, 12);
    button(IDC_VELOCITY, 2);
    button(IDC_GRAPH, 3);
    button(IDC_SELECT_MODE, 12);
    button(IDC_ADD_MODE, 3);
    button(IDC_STEP_TIME, 3);
    button(IDC_PALETTE, 12);
    m_pFrame->addToolBar(Qt::TopToolBarArea, m_pBar);
    WriteControls();
    return TRUE;
}

// With bReadControls the box's value is first copied into the member; before Create the member is
// returned as it is.
int CMainToolBar::GetTempoPercent(BOOL bReadControls) {
    if (bReadControls && m_pTempoSpin != nullptr)
        m_nTempoPercent = std::clamp(m_pTempoSpin->value(), kMinTempoPercent, kMaxTempoPercent);
    return m_nTempoPercent;
}

// Gives the number last computed for the display. Reading the controls refreshes the stored
// percent but does not compute the beats per minute again.
int CMainToolBar::GetBpm(BOOL bReadControls) {
    if (bReadControls)
        GetTempoPercent(TRUE);
    return m_nBpm;
}

// Ticks are counted at 480 to the quarter, so the automatic setting stands for a sixteenth, 120
// ticks.
int CMainToolBar::GetBeatUnitTicks() const {
    return m_nBeatUnit == kAutomaticBeatUnit ? 120 : m_nBeatUnit;
}

// SetTempoPercent clamps, so a step up at the maximum or down at the minimum keeps the value. An
// unknown step does nothing.
void CMainToolBar::StepTempoPercent(int nStep) {
    switch (nStep) {
    case kStepUp:
        SetTempoPercent(m_nTempoPercent + 1);
        break;
    case kStepDown:
        SetTempoPercent(m_nTempoPercent - 1);
        break;
    case kStepReset:
        SetTempoPercent(100);
        break;
    default:
        break;
    }
}

std::function<void(CMainToolBar&, CDocument*, CView*)> CMainToolBar::s_openTempoPanel;

// Needs the installed panel function and an active document that holds a song. The open methods
// test this themselves, so they may be called at any time.
BOOL CMainToolBar::CanOpenTempoPanel() const {
    if (!s_openTempoPanel || m_pFrame == nullptr)
        return FALSE;
    auto* pDoc = dynamic_cast<CQLDoc*>(m_pFrame->GetActiveScoreDoc());
    return pDoc != nullptr && pDoc->GetSong() != nullptr ? TRUE : FALSE;
}

void CMainToolBar::OpenTempoPanel() {
    if (!CanOpenTempoPanel())
        return;
    s_openTempoPanel(*this, m_pFrame->GetActiveScoreDoc(), m_pFrame->GetActiveScoreView());
}

std::function<void(CMainToolBar&, CDocument*, CView*, const QV::CLocation&, const QV::CLocation&)>
    CMainToolBar::s_openTempoPanelForRange;

// Needs both panel functions installed, because CanOpenTempoPanel also tests the one without a
// range.
void CMainToolBar::SetTempoInRange(const QV::CLocation& start, const QV::CLocation& end) {
    if (!s_openTempoPanelForRange || !CanOpenTempoPanel())
        return;
    s_openTempoPanelForRange(*this, m_pFrame->GetActiveScoreDoc(), m_pFrame->GetActiveScoreView(),
                             start, end);
}

// Sets the percent from code: clamps it, updates the box without its signal and passes the scale
// to a running playback. The number of beats per minute is computed again at the next
// ShowTempoDisplay.
void CMainToolBar::SetTempoPercent(int nPercent) {
    m_nTempoPercent = std::clamp(nPercent, kMinTempoPercent, kMaxTempoPercent);
    DrawBeatUnitPicture();
    WriteControls();
    QV::CRecordPlayback* pController = Controller();
    // The scale stretches time, so it is the inverse of the percent: 200 percent gives 0.5 and 50
    // percent gives 2.0. The clamp above keeps the divisor from being zero.
    if (pController != nullptr && pController->IsPlaying())
        pController->SetTempoScale(100.0 / m_nTempoPercent);
}

// Runs when the user changes the box; changes from code go through WriteControls, which blocks the
// signal.
void CMainToolBar::OnTempoSpinChanged(int nPercent) {
    m_nTempoPercent = std::clamp(nPercent, kMinTempoPercent, kMaxTempoPercent);
    CView* pView = m_pFrame != nullptr ? m_pFrame->GetActiveScoreView() : nullptr;
    QV::CRecordPlayback* pController = Controller();
    if (pView != nullptr && pController != nullptr && pController->IsPlaying()) {
        pController->SetTempoScale(100.0 / m_nTempoPercent);
        // Hands the focus back to the score during playback, so that the next keys go to the view
        // and not into the box.
        pView->setFocus();
    }
    // A shown unit above 0 means that ShowTempoDisplay has run before; until then there is no
    // tempo on show to bring up to date.
    if (m_nShownUnit > 0 && m_pTempoDisplay != nullptr && m_pFrame != nullptr) {
        auto* pDoc = dynamic_cast<CQLDoc*>(m_pFrame->GetActiveScoreDoc());
        if (pDoc != nullptr && pDoc->GetSong() != nullptr) {
            auto* pPages = dynamic_cast<CScoreViewPages*>(pView);
            QV::CLocation location;
            if (pPages != nullptr && pPages->GetToolBarLocation(location))
                ShowTempoDisplay(location);
        }
    }
}

// Beats per minute for a unit in ticks at a tempo in microseconds per quarter, with the fraction
// cut off. A unit of 0 or less gives 0, and a tempo of 0 or less counts as the default.
int CMainToolBar::TempoDisplayValue(int nPercent, int nUnitTicks, int nMicrosPerQuarter) {
    if (nUnitTicks <= 0)
        return 0;
    if (nMicrosPerQuarter <= 0)
        nMicrosPerQuarter = QV::kDefaultTempo;
    // The factor is 60000000 microseconds times 480 ticks, divided by 100 percent. At 100 percent,
    // 480 ticks and 500000 microseconds this is 28800000000 / 240000000 = 120. The numerator does
    // not fit in 32 bits.
    const std::int64_t nNumerator = static_cast<std::int64_t>(nPercent) * 288000000LL;
    const std::int64_t nDenominator =
        static_cast<std::int64_t>(nUnitTicks) * static_cast<std::int64_t>(nMicrosPerQuarter);
    return static_cast<int>(nNumerator / nDenominator);
}

// Shows the tempo in force at the location, scaled by the percent in the box. Without a song or
// its conductor the default tempo is used.
void CMainToolBar::ShowTempoDisplay(const QV::CLocation& location) {
    int nMicros = QV::kDefaultTempo;
    if (m_pFrame != nullptr) {
        auto* pDoc = dynamic_cast<CQLDoc*>(m_pFrame->GetActiveScoreDoc());
        QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
        QV::CConductor* pConductor = pSong != nullptr ? pSong->GetConductor() : nullptr;
        if (pConductor != nullptr) {
            int nStart = 0;
            int nEnd = 0;
            nMicros = pConductor->FindTempoEvent(pConductor->GetAbsoluteTicks(location), false,
                                                 nStart, nEnd);
        }
    }
    m_nShownUnit = GetBeatUnitTicks();
    m_nBpm = TempoDisplayValue(GetTempoPercent(TRUE), m_nShownUnit, nMicros);
    // Shown at once while it changes (during playback); the same value is left alone, so
    // that the idle updates of a program at rest paint nothing.
    const QString text = QString::number(m_nBpm);
    if (m_pTempoDisplay != nullptr && m_pTempoDisplay->text() != text) {
        m_pTempoDisplay->setText(text);
        m_pTempoDisplay->repaint();
    }
}

std::string CMainToolBar::GetTempoDisplayText() const {
    return m_pTempoDisplay != nullptr ? m_pTempoDisplay->text().toStdString() : std::string();
}

int CMainToolBar::BeatUnitForLocation(const QV::CSong* pSong, const QV::CLocation& location) const {
    QV::CConductor* pConductor = pSong != nullptr ? pSong->GetConductor() : nullptr;
    if (pConductor == nullptr)
        return 480;
    // The meter of the location's measure decides. In the plain case the unit is the meter's
    // denominator in ticks, with 1920 to the whole note: 4 gives 480 and 2 gives 960. A missing
    // conductor or a zero denominator gives the quarter.
    QV::METER meter;
    pConductor->GetMeter(meter, location.m_nMeasure);
    const int nDenominator = meter.m_denominator;
    if (nDenominator == 0)
        return 480;
    if (meter.GetGroupCount() == 1 && meter.GetNumerator() != 0 && nDenominator == 8) {
        if (meter.GetNumerator() % 3 == 0) {
            int nStart = 0;
            int nEnd = 0;
            const int nTempo = pConductor->FindTempoEvent(pConductor->GetAbsoluteTicks(location),
                                                          false, nStart, nEnd);
            return nTempo < 666666 ? 240 : 720;
        }
    }
    return 1920 / nDenominator;
}

// The unit from the denominator alone, with a quarter for values not listed. For eighths it
// depends on the beats per minute last computed: an eighth below 180, a dotted quarter from 180
// on.
int CMainToolBar::BeatUnitForMeter(int nDenominator) const {
    switch (nDenominator) {
    case 2:
        return 960;
    case 8:
        return m_nBpm < 180 ? 240 : 720;
    case 16:
        return 120;
    default:
        return 480;
    }
}

// Shows the song's own tempo without the percent. A nonzero nMsPerQuarter is taken as given and
// needs no song; 0 means look the tempo up at the location, which needs an active view and a
// conductor, else nothing is shown.
void CMainToolBar::SetTempoFromSong(const QV::CLocation& location, int nMsPerQuarter) {
    // Brings the stored percent in line with the box before WriteControls compares the two.
    GetTempoPercent(TRUE);
    QV::CSong* pSong = nullptr;
    if (m_pFrame != nullptr) {
        if (auto* pDoc = dynamic_cast<CQLDoc*>(m_pFrame->GetActiveScoreDoc()))
            pSong = pDoc->GetSong();
    }
    if (nMsPerQuarter == 0) {
        if (m_pFrame == nullptr || m_pFrame->GetActiveScoreView() == nullptr || pSong == nullptr ||
            pSong->GetConductor() == nullptr)
            return;
        int nStart = 0;
        int nEnd = 0;
        QV::CConductor* pConductor = pSong->GetConductor();
        // The conductor answers in microseconds, while this method counts in milliseconds.
        nMsPerQuarter =
            pConductor->FindTempoEvent(pConductor->GetAbsoluteTicks(location), false, nStart, nEnd) /
            1000;
        if (nMsPerQuarter <= 0)
            return;
    }
    // The location's unit is in place just for the number and the picture; the unit from before
    // goes back in afterwards.
    const int nKept = GetBeatUnitTicks();
    m_nBeatUnit = BeatUnitForLocation(pSong, location);
    const std::int64_t nDivisor = static_cast<std::int64_t>(m_nBeatUnit) * nMsPerQuarter;
    // Adding half the divisor rounds to the nearest number, unlike TempoDisplayValue: 480 ticks at
    // 700 ms give 28800000 / 336000 = 85.7, shown as 86. A divisor of 0 or less gives 0.
    m_nBpm = nDivisor > 0 ? static_cast<int>((60000LL * 480 + nDivisor / 2) / nDivisor) : 0;
    DrawBeatUnitPicture();
    m_nBeatUnit = nKept;
    WriteControls();
    if (m_pTempoDisplay != nullptr)
        m_pTempoDisplay->setText(QString::number(m_nBpm));
}

// Steps by 2 within 0 to 100, so 99 goes to 100. The stored volume may lie outside the slider's
// range; the slider then stands at its nearest end while the view gets the volume itself.
void CMainToolBar::StepVolume(int nStep) {
    switch (nStep) {
    case kStepUp:
        m_nVolume = std::min(m_nVolume + 2, 100);
        break;
    case kStepDown:
        m_nVolume = std::max(m_nVolume - 2, 0);
        break;
    case kStepReset:
        m_nVolume = kDefaultVolume;
        break;
    default:
        return;
    }
    m_nSliderPos = std::clamp(m_nVolume, kMinSliderPos, kMaxSliderPos);
    if (m_pSlider != nullptr) {
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(m_nSliderPos);
    }
    CView* pView = m_pFrame != nullptr ? m_pFrame->GetActiveScoreView() : nullptr;
    if (auto* pPages = dynamic_cast<CScoreViewPages*>(pView))
        pPages->SetPlaybackVolume(m_nVolume);
}

// Key and page steps start from the stored volume, not the slider's position. A drag sends its
// position to the view at once, but the stored volume follows when OnVolumeReleased runs.
void CMainToolBar::OnVolumeAction(int nAction, int nPosition) {
    int nValue = m_nVolume;
    switch (nAction) {
    case QAbstractSlider::SliderSingleStepAdd:
        if (nValue <= 100)
            nValue = std::min(nValue + 2, 100);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        if (nValue >= 0)
            nValue = std::max(nValue - 2, 0);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        nValue = std::clamp(nValue + 5, 0, 100);
        break;
    case QAbstractSlider::SliderPageStepSub:
        nValue = std::clamp(nValue - 5, 0, 100);
        break;
    case QAbstractSlider::SliderMove:
        nValue = nPosition;
        break;
    default:
        return;
    }
    // The keys step the volume itself; a drag gives the slider's position.
    if (nAction != QAbstractSlider::SliderMove)
        m_nVolume = nValue;
    m_nSliderPos = std::clamp(nValue, kMinSliderPos, kMaxSliderPos);
    CView* pView = m_pFrame != nullptr ? m_pFrame->GetActiveScoreView() : nullptr;
    if (auto* pPages = dynamic_cast<CScoreViewPages*>(pView))
        pPages->SetPlaybackVolume(nValue);
}

// Makes the position at the end of a drag the stored volume, from which later steps go on, and
// moves the focus from the slider to the frame.
void CMainToolBar::OnVolumeReleased(int nPosition) {
    m_nVolume = std::clamp(nPosition, kMinSliderPos, kMaxSliderPos);
    m_nSliderPos = m_nVolume;
    if (m_pFrame != nullptr)
        m_pFrame->setFocus();
}

// Mode 0 is select, 1 add and 2 step time; exactly one of the three buttons is pressed for these.
// The mode is kept because OnIdleUpdate reads it for the step-time button.
void CMainToolBar::ShowMouseMode(int nMode) {
    m_nMouseMode = nMode;
    auto show = [this](UINT nID, bool bOn) {
        if (auto* pButton = dynamic_cast<CToolBarButton*>(GetControl(nID)))
            pButton->ShowPressed(bOn);
    };
    show(IDC_ADD_MODE, nMode == 1);
    show(IDC_SELECT_MODE, nMode == 0);
    show(IDC_STEP_TIME, nMode == 2);
}

// OnIdleUpdate does not touch the pressed look of this button or the graph button, so it stays as
// set here.
void CMainToolBar::SetVelocityButton(BOOL bOn) {
    m_bVelocity = bOn;
    if (auto* pButton = dynamic_cast<CToolBarButton*>(GetControl(IDC_VELOCITY)))
        pButton->ShowPressed(bOn != FALSE);
}

void CMainToolBar::SetGraphButton(BOOL bOn) {
    m_bGraph = bOn;
    if (auto* pButton = dynamic_cast<CToolBarButton*>(GetControl(IDC_GRAPH)))
        pButton->ShowPressed(bOn != FALSE);
}

// Works during playback too, when OnIdleUpdate leaves the tempo alone. The beat unit is kept as it
// is; without a score view the two-hands button is released.
void CMainToolBar::UpdatePositionDisplay() {
    if (m_pFrame == nullptr)
        return;
    auto* pPages = dynamic_cast<CScoreViewPages*>(m_pFrame->GetActiveScoreView());
    if (auto* pButton = dynamic_cast<CToolBarButton*>(GetControl(IDC_TWO_HANDS)))
        pButton->ShowPressed(pPages != nullptr && pPages->IsTwoHandRegion());
    QV::CLocation location;
    if (pPages != nullptr && pPages->GetToolBarLocation(location))
        ShowTempoDisplay(location);
}

void CMainToolBar::OnIdleUpdate() {
    if (m_pBar == nullptr || m_pFrame == nullptr)
        return;
    CCommandRouter& router = m_pFrame->GetRouter();
    for (auto* pButton : m_pBar->findChildren<CToolBarButton*>()) {
        const UINT nID = pButton->objectName().toUInt();
        CCmdUI ui(nID);
        router.Update(ui);
        // A command for which no handler sets an enabled state leaves its button enabled.
        pButton->setEnabled(ui.m_enabled.value_or(TRUE) != FALSE);
    }
    auto press = [this](UINT nID, bool bOn) {
        if (auto* pButton = dynamic_cast<CToolBarButton*>(GetControl(nID)))
            pButton->ShowPressed(bOn);
    };
    press(IDC_METRONOME, m_bMetronomeState != FALSE);
    CToolBarMgr* pBars = m_pFrame->GetToolBarMgr();
    press(IDC_PALETTE, pBars != nullptr && pBars->m_bShowDetailPalette);
    auto* pPages = dynamic_cast<CScoreViewPages*>(m_pFrame->GetActiveScoreView());
    QV::CLocation location;
    // While playback runs, the beat unit and tempo stay untouched here. At rest the unit follows
    // the meter at the view's location: 3/4 gives 480 and 6/8 gives 240.
    if (pPages != nullptr && !ControllerPlays() && pPages->GetToolBarLocation(location)) {
        auto* pDoc = dynamic_cast<CQLDoc*>(m_pFrame->GetActiveScoreDoc());
        QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
        if (pSong != nullptr && pSong->GetConductor() != nullptr) {
            QV::METER meter;
            pSong->GetConductor()->GetMeter(meter, location.m_nMeasure);
            if (meter.m_denominator != 0)
                m_nBeatUnit = 1920 / meter.m_denominator;
            DrawBeatUnitPicture();
            ShowTempoDisplay(location);
        }
    }
    press(IDC_RECORD, m_bRecordState != FALSE);
    // Without a score view the two-hands button keeps its last look here, while
    // UpdatePositionDisplay releases it.
    if (pPages != nullptr)
        press(IDC_TWO_HANDS, pPages->IsTwoHandRegion() != FALSE);
    int nMode = 0;
    if (m_pFrame->IsAddMode())
        nMode = 1;
    else if (m_pFrame->IsAddMode2())
        nMode = 2;
    // Pressed when the frame reports the second add mode or when ShowMouseMode was last given mode
    // 2.
    press(IDC_STEP_TIME, nMode == 2 || m_nMouseMode == 2);
    press(IDC_ADD_MODE, nMode == 1);
    press(IDC_SELECT_MODE, m_pFrame->IsSelectMode() != FALSE);
    press(IDC_PLAY, m_pFrame->IsPlaybackActive() != FALSE);
}

// The command is stored even when the button does not exist yet. bPaletteVisible matters just for
// the plain palette picture; a tool's picture takes its state from the tool bar manager.
void CMainToolBar::DrawPaletteButton(UINT nToolCommand, BOOL bPaletteVisible,
                                     const std::string& toolLabel) {
    m_nPaletteCommand = nToolCommand;
    auto* pButton = dynamic_cast<CToolBarButton*>(GetControl(IDC_PALETTE));
    if (pButton == nullptr)
        return;
    if (nToolCommand == 0 || nToolCommand == 42201)
        pButton->setIcon(MakePaletteButtonPicture(bPaletteVisible));
    else
        pButton->setIcon(MakeToolCommandPicture(toolLabel, m_pFrame->GetToolBarMgr() != nullptr &&
                                                               m_pFrame->GetToolBarMgr()->m_bShowDetailPalette));
}

// TRUE means that the key is used up and the focused control must not see it. Space and the page
// keys need a score view; without one they go on to the control.
BOOL CMainToolBar::OnBarKey(int nKey, BOOL bCtrl) {
    if (m_pFrame == nullptr)
        return FALSE;
    auto* pPages = dynamic_cast<CScoreViewPages*>(m_pFrame->GetActiveScoreView());
    if (nKey == Qt::Key_Space && pPages != nullptr) {
        if (bCtrl)
            m_pFrame->GetRouter().Execute(IDC_RECORD);
        else
            pPages->TogglePlaybackFromBar();
        return TRUE;
    }
    const bool bPlaying = ControllerPlays() != FALSE;
    // During playback the arrows toggle playback instead of stepping the box or slider, and are
    // used up even without a score view. At rest they reach the control.
    if ((nKey == Qt::Key_Up || nKey == Qt::Key_Down) && bPlaying) {
        if (pPages != nullptr)
            pPages->TogglePlaybackFromBar();
        return TRUE;
    }
    if (nKey == Qt::Key_PageUp && pPages != nullptr) {
        pPages->PreviousPage();
        return TRUE;
    }
    if (nKey == Qt::Key_PageDown && pPages != nullptr) {
        pPages->NextPage();
        return TRUE;
    }
    return FALSE;
}

// Copies the members to the widgets. The blocked signal keeps OnTempoSpinChanged from running,
// which during playback would set the scale again and move the focus to the view.
void CMainToolBar::WriteControls() {
    if (m_pTempoSpin != nullptr && m_pTempoSpin->value() != m_nTempoPercent) {
        const QSignalBlocker block(m_pTempoSpin);
        m_pTempoSpin->setValue(m_nTempoPercent);
    }
    if (m_pTempoDisplay != nullptr)
        m_pTempoDisplay->setText(QString::number(m_nBpm));
}

// Draws the unit that is in force at the call, so after SetTempoFromSong the picture may differ
// from the stored unit until the next call.
void CMainToolBar::DrawBeatUnitPicture() {
    // A new picture repaints the label: only when the beat unit changed.
    const int nUnit = GetBeatUnitTicks();
    if (m_pBeatUnitPicture != nullptr && nUnit != m_nPictureUnit) {
        m_nPictureUnit = nUnit;
        m_pBeatUnitPicture->setPixmap(MakeBeatUnitPicture(nUnit));
    }
}
