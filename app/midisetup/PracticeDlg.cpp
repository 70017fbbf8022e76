/*
 * Turns a practice range given as measure numbers, rehearsal marks or the song's end into a pair
 * of ticks, together with the pauses, tempos and repeats of the run. The constructor decodes the
 * incoming range texts into a kind and a measure for each end, and OnInitDialog matches them
 * against the score's marks. DoDataExchange moves the values to and from the controls, and Save
 * computes ticks and texts and refuses an empty range. End records which button closed the dialog,
 * and the installed hook uses that to decide whether to copy the results into the view's practice
 * state.
 */
#include "app/midisetup/PracticeDlg.h"

#include "app/midisetup/PageTurnDlg.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/QLView.h"
#include "app/view/ViewPractice.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/notation/elements/Rehearsl.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace QV;

namespace {

// Marks a range text as a tick position; other non-empty text is the text of a rehearsal mark. The
// prefix is repeated literally in TickText and in InstallPracticeSetup, and the constructor skips
// its 6 characters by number, so all of these must change together.
constexpr const char* kTickPrefix = "~tick~";

// Searching backwards from position 0 can match only at the very start, which makes this a
// starts-with test.
bool IsTickText(const std::string& text) {
    return text.rfind(kTickPrefix, 0) == 0;
}

// Tick 1920 becomes "~tick~1920". The longest result, 6 characters of prefix, 11 for a negative
// int and the terminator, fits easily in the buffer.
std::string TickText(int nTick) {
    char text[32];
    std::snprintf(text, sizeof text, "~tick~%i", nTick);
    return text;
}

} // namespace

// Measures are counted from 0 inside the song but shown starting at m_nFirstNumber, so the first
// number is added here and subtracted again in Save.
CPracticeDlg::CPracticeDlg(CSong* pSong, CScore* pScore, const std::string& from,
                           const std::string& to, int nRepeats, int nInitialPause,
                           int nPauseBetween, int nStartPercent, int nEndPercent, int nCountIn,
                           QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nInitialPause(nInitialPause),
      m_nPauseBetween(nPauseBetween), m_nStartPercent(nStartPercent), m_nEndPercent(nEndPercent),
      m_nRepeats(nRepeats), m_nCountIn(nCountIn), m_strFrom(from), m_strTo(to), m_pSong(pSong),
      m_pScore(pScore) {
    setWindowTitle(QStringLiteral("Practice Setup"));
    // Without a song both ends of the number range keep their initial value of 1.
    if (m_pSong != nullptr)
        m_pSong->GetMeasureNumberRange(m_nFirstNumber, m_nLastNumber);
    const int nLastLaidOut = m_pScore != nullptr ? m_pScore->GetLastLaidOutMeasure() : 0;
    m_nFromMeasure = m_nFirstNumber;
    // The proposal for the far end is the last measure laid out, used unless the incoming text
    // names another.
    m_nToMeasure = nLastLaidOut + m_nFirstNumber;
    CConductor* pConductor = m_pSong != nullptr ? m_pSong->GetConductor() : nullptr;
    // Skips the 6 characters of the prefix and reads the tick after it. In 4/4 at 480 ticks a
    // quarter, "~tick~1920" is the start of measure index 1, shown as 2 when numbering starts at
    // 1.
    auto measureOf = [pConductor](const std::string& text) {
        CLocation location;
        if (pConductor != nullptr)
            pConductor->TicksToLocation(std::atoi(text.c_str() + 6), location);
        return location.m_nMeasure;
    };
    // 1. The from end.
    if (!m_strFrom.empty() && !IsTickText(m_strFrom)) {
        m_nFromKind = 1;
    } else {
        // An empty text means the start of the song, so the first measure number is proposed.
        m_nFromMeasure = (m_strFrom.empty() ? 0 : measureOf(m_strFrom)) + m_nFirstNumber;
        m_nFromKind = 0;
    }
    // 2. The to end.
    if (m_strTo.empty()) {
        m_nToKind = 0;
    } else if (!IsTickText(m_strTo)) {
        m_nToKind = 1;
    } else {
        m_nToMeasure = measureOf(m_strTo) + m_nFirstNumber;
        m_nToKind = m_nToMeasure > nLastLaidOut ? 2 : 0;
    }

    auto* pGrid = new QGridLayout;
    auto edit = [this](int nID) {
        auto* p = new QLineEdit(this);
        SetControlId(p, nID);
        return p;
    };
    // The slots are fixed: 0 and 1 are the from kinds, 2 to 4 the to kinds. DoDataExchange and the
    // connections below address the buttons by these numbers.
    auto radio = [this](int nID, const char* text, int nSlot) {
        auto* p = new QRadioButton(QString::fromUtf8(text), this);
        SetControlId(p, nID);
        m_radios[nSlot] = p;
        return p;
    };
    // All five radio buttons have the same parent, where Qt would let only one be checked. A group
    // for each end lets both ends have their own choice.
    auto* pFromGroup = new QButtonGroup(this);
    auto* pToGroup = new QButtonGroup(this);
    int row = 0;
    pGrid->addWidget(new QLabel(QStringLiteral("From:"), this), row++, 0);
    pFromGroup->addButton(radio(IDC_FROM_MEASURE_KIND, "Measure Number:", 0));
    pGrid->addWidget(m_radios[0], row, 0);
    QLineEdit* pFromMeasure = edit(IDC_FROM_MEASURE);
    pGrid->addWidget(pFromMeasure, row++, 1);
    pFromGroup->addButton(radio(IDC_FROM_MARK_KIND, "Rehearsal Mark:", 1));
    pGrid->addWidget(m_radios[1], row, 0);
    m_pFromMark = new QComboBox(this);
    SetControlId(m_pFromMark, IDC_FROM_MARK);
    pGrid->addWidget(m_pFromMark, row++, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("To:"), this), row++, 0);
    pToGroup->addButton(radio(IDC_TO_MEASURE_KIND, "Measure Number:", 2));
    pGrid->addWidget(m_radios[2], row, 0);
    QLineEdit* pToMeasure = edit(IDC_TO_MEASURE);
    pGrid->addWidget(pToMeasure, row++, 1);
    pToGroup->addButton(radio(IDC_TO_MARK_KIND, "Rehearsal Mark:", 3));
    pGrid->addWidget(m_radios[3], row, 0);
    m_pToMark = new QComboBox(this);
    SetControlId(m_pToMark, IDC_TO_MARK);
    pGrid->addWidget(m_pToMark, row++, 1);
    pToGroup->addButton(radio(IDC_TO_END_KIND, "To End of Song", 4));
    pGrid->addWidget(m_radios[4], row++, 0);
    const struct {
        int nID;
        const char* label;
    } numbers[] = {
        {IDC_INITIAL_PAUSE, "Initial pause (seconds):"},
        {IDC_PAUSE_BETWEEN, "Pause between loops (seconds):"},
        {IDC_START_PERCENT, "Start First Loop at (percent of tempo):"},
        {IDC_END_PERCENT, "End Last Loop at (percent of tempo):"},
        {IDC_REPEATS, "Number of Repeats Per Each Practice:"},
        {IDC_COUNT_IN, "Count lead-in measures:"},
    };
    for (const auto& n : numbers) {
        pGrid->addWidget(new QLabel(QString::fromUtf8(n.label), this), row, 0);
        pGrid->addWidget(edit(n.nID), row++, 1);
    }
    auto* pTip = new QLabel(QStringLiteral("TIP:  Type Alt + Space to start or restart the practice "
                                           "session that you most recently specified in this "
                                           "dialog box."),
                            this);
    pTip->setWordWrap(true);
    // Buttons with the action role do not make the box emit accepted or rejected, so each of the
    // four is connected to its own handler.
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    auto button = [this, pButtons](int nID, const char* text) {
        QPushButton* p =
            pButtons->addButton(QString::fromUtf8(text), QDialogButtonBox::ActionRole);
        SetControlId(p, nID);
        return p;
    };
    QObject::connect(button(IDC_SAVE_AND_EXIT, "Save and Exit"), &QPushButton::clicked, this,
                     [this] {
                         if (Save())
                             End(IDC_SAVE_AND_EXIT);
                     });
    QObject::connect(button(IDC_SAVE_AND_BEGIN, "Save and Begin Practice"),
                     &QPushButton::clicked, this, [this] {
                         if (Save())
                             End(IDC_SAVE_AND_BEGIN);
                     });
    QObject::connect(button(IDC_SAVE_AS_DEFAULT, "Save As Default"), &QPushButton::clicked, this,
                     [this] { OnSaveAsDefault(); });
    QObject::connect(button(IDC_RESTORE_DEFAULT, "Restore Default"), &QPushButton::clicked, this,
                     [this] { OnRestoreDefault(); });
    AddHelpButton(pButtons);
    // Cancel goes through End as well, so that m_nResult agrees with the way the dialog closed.
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, [this] { End(2); });
    // Typing a number or choosing a mark picks its kind.
    QObject::connect(pFromMeasure, &QLineEdit::textEdited, this,
                     [this] { m_radios[0]->setChecked(true); });
    QObject::connect(pToMeasure, &QLineEdit::textEdited, this,
                     [this] { m_radios[2]->setChecked(true); });
    // activated comes only from the user's choice, as textEdited comes only from typing. Filling
    // the controls from code therefore does not switch the kind.
    QObject::connect(m_pFromMark, &QComboBox::activated, this,
                     [this] { m_radios[1]->setChecked(true); });
    QObject::connect(m_pToMark, &QComboBox::activated, this,
                     [this] { m_radios[3]->setChecked(true); });
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(pTip);
    pLayout->addWidget(pButtons);
}

// The kinds and selections are settled before the base call, since by MFC convention OnInitDialog
// is where the members are moved into the controls.
BOOL CPracticeDlg::OnInitDialog() {
    if (m_pScore != nullptr)
        CRehearsalMark::ListAll(m_pScore, m_marks);
    // Marks are added in list order, so a combo index is also an index into m_marks, which Save
    // relies on. If several marks carry the same text, the first one is selected.
    for (size_t i = 0; i < m_marks.size(); ++i) {
        const QString text = QString::fromUtf8(m_marks[i]->GetTextPointer());
        m_pFromMark->addItem(text);
        m_pToMark->addItem(text);
        if (m_nFromMarkIndex < 0 && m_strFrom == m_marks[i]->GetTextPointer()) {
            m_nFromMarkIndex = static_cast<int>(i);
            m_nFromKind = 1;
        }
        if (m_nToMarkIndex < 0 && m_strTo == m_marks[i]->GetTextPointer()) {
            m_nToMarkIndex = static_cast<int>(i);
            m_nToKind = 1;
        }
    }
    // The blank entry has no mark behind it. Save compares the index with the size of m_marks and
    // so treats it as no mark.
    if (m_marks.empty()) {
        m_pFromMark->addItem(QStringLiteral(" "));
        m_pToMark->addItem(QStringLiteral(" "));
    }
    // An index of -1, when no text matched, leaves the combo without a selection.
    m_pFromMark->setCurrentIndex(m_nFromMarkIndex);
    m_pToMark->setCurrentIndex(m_nToMarkIndex);
    return CDialogWithHelp::OnInitDialog();
}

// Runs in both directions. The tempo percentages are limited to 25 to 150 and the lead-in measures
// to 0 to 8.
void CPracticeDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_FROM_MEASURE, m_nFromMeasure);
    dx.Text(IDC_TO_MEASURE, m_nToMeasure);
    dx.Text(IDC_INITIAL_PAUSE, m_nInitialPause);
    dx.Text(IDC_PAUSE_BETWEEN, m_nPauseBetween);
    dx.Text(IDC_START_PERCENT, m_nStartPercent);
    dx.MinMaxInt(m_nStartPercent, 25, 150);
    dx.Text(IDC_END_PERCENT, m_nEndPercent);
    dx.MinMaxInt(m_nEndPercent, 25, 150);
    dx.Text(IDC_REPEATS, m_nRepeats);
    dx.Text(IDC_COUNT_IN, m_nCountIn);
    dx.MinMaxInt(m_nCountIn, 0, 8);
    // The radio buttons are translated by hand between slots and kinds. If neither special kind is
    // checked, the end counts as a measure number.
    if (dx.m_bSaveAndValidate) {
        m_nFromKind = m_radios[1]->isChecked() ? 1 : 0;
        m_nToKind = m_radios[3]->isChecked() ? 1 : m_radios[4]->isChecked() ? 2 : 0;
        // Each end is limited on its outer side only. With measures numbered 1 to 40, a from of 0
        // becomes 1 and a to of 99 becomes 40; ends in the wrong order are left for the tick
        // comparison in Save.
        m_nFromMeasure = std::max(m_nFromMeasure, m_nFirstNumber);
        m_nToMeasure = std::min(m_nToMeasure, m_nLastNumber);
    } else {
        m_radios[m_nFromKind == 1 ? 1 : 0]->setChecked(true);
        m_radios[m_nToKind == 1 ? 3 : m_nToKind == 2 ? 4 : 2]->setChecked(true);
    }
}

// Reads the controls, resolves both ends to ticks and compares them. Ticks are the common measure,
// so a measure at one end can be checked against a mark at the other. The members are already
// overwritten when the range is refused, but the next attempt reads the controls afresh.
BOOL CPracticeDlg::Save() {
    // 1.
    if (!UpdateData(TRUE))
        return FALSE;
    // 2.
    CRehearsalMark* pFrom = nullptr;
    CRehearsalMark* pTo = nullptr;
    const int nFromIndex = m_pFromMark->currentIndex();
    const int nToIndex = m_pToMark->currentIndex();
    if (nFromIndex >= 0 && nFromIndex < static_cast<int>(m_marks.size()))
        pFrom = m_marks[static_cast<size_t>(nFromIndex)];
    if (nToIndex >= 0 && nToIndex < static_cast<int>(m_marks.size()))
        pTo = m_marks[static_cast<size_t>(nToIndex)];
    // Both texts start as the selected marks' texts. The measure and end-of-song kinds below
    // replace them with tick texts, so a selection left in an unused combo does no harm.
    m_strFrom = pFrom != nullptr ? pFrom->GetTextPointer() : "";
    m_strTo = pTo != nullptr ? pTo->GetTextPointer() : "";
    CConductor* pConductor = m_pSong->GetConductor();
    // 3.
    if (m_nFromKind == 0) {
        // Measure 5 with numbering from 1 is index 4; in 4/4 at 480 ticks a quarter that is tick
        // 7680 and the text "~tick~7680".
        m_nFromTick = pConductor->GetAbsoluteTicks(CLocation(m_nFromMeasure - m_nFirstNumber, 0));
        m_strFrom = TickText(m_nFromTick);
    } else {
        // With no mark selected the range starts at tick 0; at the other end a missing mark stands
        // for the song's total ticks.
        m_nFromTick = pFrom != nullptr ? pConductor->GetAbsoluteTicks(pFrom->GetLocation()) : 0;
    }
    // 4.
    if (m_nToKind == 0) {
        // The far end is the start of the given measure, which is itself outside the range. From 5
        // to 6 covers measure 5, while from 5 to 5 is empty and refused below.
        m_nToTick = pConductor->GetAbsoluteTicks(CLocation(m_nToMeasure - m_nFirstNumber, 0));
        m_strTo = TickText(m_nToTick);
    } else if (m_nToKind == 1) {
        m_nToTick = pTo != nullptr ? pConductor->GetAbsoluteTicks(pTo->GetLocation())
                                   : pConductor->GetTotalTicks();
    } else {
        // The end of the song is expressed as the start of the measure after the last: with
        // numbers 1 to 40 this is 41, index 40.
        m_nToMeasure = m_nLastNumber + 1;
        m_nToTick = pConductor->GetAbsoluteTicks(CLocation(m_nToMeasure - m_nFirstNumber, 0));
        m_strTo = TickText(m_nToTick);
    }
    // 5.
    if (m_nToTick <= m_nFromTick) {
        ShowWarning(kRangeMessage);
        return FALSE;
    }
    return TRUE;
}

// Only these five numbers have defaults. The range and the lead-in measures are not stored.
void CPracticeDlg::OnSaveAsDefault() {
    if (!UpdateData(TRUE))
        return;
    GetShellSettings().SetPracticeOptions(m_nRepeats, m_nInitialPause, m_nPauseBetween,
                                          m_nStartPercent, m_nEndPercent);
}

// The settings write straight into the members, so the controls need the exchange afterwards to
// show them.
void CPracticeDlg::OnRestoreDefault() {
    GetShellSettings().GetPracticeOptions(m_nRepeats, m_nInitialPause, m_nPauseBetween,
                                          m_nStartPercent, m_nEndPercent);
    UpdateData(FALSE);
}

// Both save buttons close with the same QDialog code, Accepted, so m_nResult is what tells them
// apart. The value 2 stands for Cancel.
void CPracticeDlg::End(int nResult) {
    m_nResult = nResult;
    if (nResult == 2)
        reject();
    else
        done(QDialog::Accepted);
}

// Installs the page-turn dialog along with this one, so a single call sets up both hooks of the
// score view.
void InstallPracticeSetup() {
    InstallPageTurnSetup();
    CQLView::s_practiceSetup = [](CQLView* pView, CPracticeState& state, BOOL* pBegin) {
        CPracticeDlg dlg(pView->GetSong(), pView->GetScore(), state.loopStart, state.loopEnd,
                         state.nRepeats, state.nInitialPause, state.nPauseBetweenLoops,
                         state.nStartTempo, state.nEndTempo, 0, pView);
        dlg.exec();
        // m_nResult starts at 2, so a dialog closed without passing through End counts as
        // cancelled too. The state and *pBegin are then left untouched.
        if (dlg.GetResult() == 2)
            return FALSE;
        // A mark is kept by its text, while a measure is kept as a tick. The end of the song is
        // also stored as a tick, so only kind 1 carries a mark's text here.
        state.loopStart = dlg.m_nFromKind == 0 ? "~tick~" + std::to_string(dlg.m_nFromTick)
                                               : dlg.m_strFrom;
        state.loopEnd =
            dlg.m_nToKind == 1 ? dlg.m_strTo : "~tick~" + std::to_string(dlg.m_nToTick);
        state.nRepeats = dlg.m_nRepeats;
        state.nInitialPause = dlg.m_nInitialPause;
        state.nPauseBetweenLoops = dlg.m_nPauseBetween;
        state.nStartTempo = dlg.m_nStartPercent;
        state.nEndTempo = dlg.m_nEndPercent;
        *pBegin = dlg.GetResult() == CPracticeDlg::IDC_SAVE_AND_BEGIN ? TRUE : FALSE;
        return TRUE;
    };
}
