/*
 * Builds the range dialogs and moves their values between controls, members and song positions.
 * The base constructor turns two locations into measure, beat and tick numbers and lays out the
 * rows; derived constructors then add their own controls to the layout returned by ExtraLayout.
 * OnInitDialog fills the staff lists. On OK, the exchange loads the members, ValidateRange turns
 * them back into locations and staves, and OnRangeAccepted lets a derived dialog convert its own
 * values before the dialog ends. Each DoDataExchange override calls its base first, so the range
 * numbers are exchanged ahead of the dialog's own fields.
 */
#include "app/dialogs/RangeDlg.h"

#include "app/dialogs/DialogTables.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"

#include <QButtonGroup>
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

#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace {

// The item data is the raw track pointer that OnInitDialog stored as void*, so the cast back must
// name the same type. The callers rule out an index of -1 (nothing selected) before they ask for a
// track.
QV::CTrack* TrackOfItem(const QComboBox* pCombo, int index) {
    return static_cast<QV::CTrack*>(pCombo->itemData(index).value<void*>());
}

} // namespace

// ---- CRangeDlg

CRangeDlg::CRangeDlg(UINT nIDTemplate, QV::CSong* pSong, bool bShowFromStaff, bool bShowToStaff,
                     QV::CTrack* pFromStaff, QV::CTrack* pToStaff, const QV::CLocation& from,
                     const QV::CLocation& to, bool bShowBeats, QWidget* pParent)
    : CDialogWithHelp(nIDTemplate, pParent), m_pFromStaff(pFromStaff), m_pToStaff(pToStaff),
      m_fromLocation(from), m_toLocation(to), m_pSong(pSong), m_bShowFromStaff(bShowFromStaff),
      m_bShowToStaff(bShowToStaff), m_bShowBeats(bShowBeats) {
    // Without a song or a conductor the numbers keep their declared defaults: measure 0, beat 1,
    // tick 0.
    if (QV::CConductor* pConductor = pSong != nullptr ? pSong->GetConductor() : nullptr) {
        pConductor->LocationToMeasureBeatTick(from, m_nFromMeasure, m_nFromBeat, m_nFromTick,
                                              false);
        pConductor->LocationToMeasureBeatTick(to, m_nToMeasure, m_nToBeat, m_nToTick, false);
    }
    auto* pGrid = new QGridLayout;
    m_pGrid = pGrid;
    int row = 0;
    if (m_bShowFromStaff) {
        m_pFromCombo = new QComboBox(this);
        SetControlId(m_pFromCombo, IDC_FROM_STAFF);
        // With a single list there is no "to" to contrast with, so the label is just "Staff:".
        pGrid->addWidget(new QLabel(m_bShowToStaff ? QStringLiteral("From staff:")
                                                   : QStringLiteral("Staff:"),
                                    this),
                         row, 0);
        pGrid->addWidget(m_pFromCombo, row, 1, 1, 6);
        ++row;
    }
    if (m_bShowToStaff) {
        m_pToCombo = new QComboBox(this);
        SetControlId(m_pToCombo, IDC_TO_STAFF);
        pGrid->addWidget(new QLabel(QStringLiteral("To staff:"), this), row, 0);
        pGrid->addWidget(m_pToCombo, row, 1, 1, 6);
        ++row;
    }
    // The order matters: entry 0 fills m_locationRows[0], the "from" row, and entry 1 the "to"
    // row. PutLocationsInGroups pairs its captions with the same indexes.
    const struct {
        const char* label;
        int measure, beat, tick;
    } rows[] = {{"From measure:", IDC_FROM_MEASURE, IDC_FROM_BEAT, IDC_FROM_TICK},
                {"To measure:", IDC_TO_MEASURE, IDC_TO_BEAT, IDC_TO_TICK}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& r = rows[i];
        std::vector<QWidget*>& widgets = m_locationRows[i];
        widgets.push_back(new QLabel(QString::fromLatin1(r.label), this));
        widgets.push_back(AddEdit(r.measure));
        // Without beats, the beat and tick edits are never created. Their members then keep what
        // the constructor derived from the given locations, and ValidateRange still uses them:
        // opened at measure 5, beat 3 and changed to measure 7, the range starts at measure 7,
        // beat 3.
        if (m_bShowBeats) {
            widgets.push_back(new QLabel(QStringLiteral("Beat:"), this));
            widgets.push_back(AddEdit(r.beat));
            widgets.push_back(new QLabel(QStringLiteral("Tick:"), this));
            widgets.push_back(AddEdit(r.tick));
        }
        for (std::size_t column = 0; column < widgets.size(); ++column)
            pGrid->addWidget(widgets[column], row, static_cast<int>(column));
        ++row;
    }
    // Left empty here for derived constructors, which run after this one. It sits between the
    // range grid and the buttons, so whatever they add appears there.
    m_pExtra = new QVBoxLayout;
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CRangeDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CRangeDlg::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pGrid);
    pLayout->addLayout(m_pExtra);
    pLayout->addWidget(pButtons);
}

// The dialog is the parent and so owns the edit, but the edit is in no layout yet; the caller has
// to place it.
QLineEdit* CRangeDlg::AddEdit(int nId) {
    auto* pEdit = new QLineEdit(this);
    SetControlId(pEdit, nId);
    pEdit->setMaximumWidth(80);
    return pEdit;
}

// Works on the widgets the constructor recorded in m_locationRows, so the edits keep their control
// ids and the data exchange is unaffected by the move.
void CRangeDlg::PutLocationsInGroups(const QString& fromCaption, const QString& toCaption) {
    const QString captions[2] = {fromCaption, toCaption};
    for (int i = 0; i < 2; ++i) {
        auto* pGroup = new QGroupBox(captions[i], this);
        auto* pRow = new QGridLayout(pGroup);
        std::vector<QWidget*>& widgets = m_locationRows[i];
        for (std::size_t column = 0; column < widgets.size(); ++column) {
            // The widget has to leave the old grid before it joins the new one, since a widget
            // belongs in one layout at a time. Adding it to the group's layout also makes the
            // group box its parent.
            m_pGrid->removeWidget(widgets[column]);
            pRow->addWidget(widgets[column], 0, static_cast<int>(column));
        }
        // The group caption now tells "from" and "to" apart, so the leading label no longer has
        // to.
        if (auto* pLabel = widgets.empty() ? nullptr : qobject_cast<QLabel*>(widgets.front()))
            pLabel->setText(QStringLiteral("Measure:"));
        m_pExtra->addWidget(pGroup);
    }
}

// Each button has two numbers: the control id nFirstId + i, used by the data exchange, and the
// group id i, used by calls such as button(1). The control ids must stay clear of other controls:
// the pan dialog's initial sides take 1379 and 1380, and its ending sides start at 1381.
QButtonGroup* CRangeDlg::AddRadioGroup(int nFirstId, const QStringList& texts, QLayout* pInto) {
    // Radio buttons with the same parent exclude one another by default. The button group confines
    // that to its own members, so several groups can share the dialog as parent.
    auto* pGroup = new QButtonGroup(this);
    for (int i = 0; i < texts.size(); ++i) {
        auto* pRadio = new QRadioButton(texts[i], this);
        SetControlId(pRadio, nFirstId + i);
        pGroup->addButton(pRadio, i);
        pInto->addWidget(pRadio);
    }
    return pGroup;
}

// Serves both directions, members to controls and controls to members; m_bSaveAndValidate is set
// for the second. The early return skips the beat and tick ids, whose controls do not exist when
// beats are not shown.
void CRangeDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    dx.Text(IDC_FROM_MEASURE, m_nFromMeasure);
    dx.Text(IDC_TO_MEASURE, m_nToMeasure);
    if (!m_bShowBeats)
        return;
    dx.Text(IDC_FROM_BEAT, m_nFromBeat);
    // Checked only while reading the controls, because only then does the number come from the
    // user.
    if (dx.m_bSaveAndValidate && m_nFromBeat < 1)
        dx.Fail("Beat numbers start at 1, and therefore must be greater than or equal to 1.");
    dx.Text(IDC_FROM_TICK, m_nFromTick);
    dx.Text(IDC_TO_BEAT, m_nToBeat);
    if (dx.m_bSaveAndValidate && m_nToBeat < 1)
        dx.Fail("Beat numbers start at 1, and therefore must be greater than or equal to 1.");
    dx.Text(IDC_TO_TICK, m_nToTick);
}

// Fills both lists in one pass over the staff arrangement, selecting the initial staves as they
// turn up. The "to" list is filled only together with the "from" list, so a dialog that shows a
// "to" staff must show a "from" staff as well.
BOOL CRangeDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    if (!m_bShowFromStaff || m_pSong == nullptr || m_pSong->GetStaffArrangement() == nullptr)
        return TRUE;
    QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
    POSITION position = nullptr;
    for (QV::CStaffDescription* pStaff = pArrangement->GetFirstStaff(position); pStaff != nullptr;
         pStaff = pArrangement->GetNextStaff(position)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        // Staves without a track, the conductor and hidden staves cannot be chosen, so an initial
        // staff of one of these kinds will not be found in the list below.
        if (pTrack == nullptr || pTrack->IsConductor() || pStaff->IsHidden())
            continue;
        const QString name = QString::fromStdString(pTrack->GetName());
        m_pFromCombo->addItem(name, QVariant::fromValue<void*>(pTrack));
        if (pTrack == m_pFromStaff)
            m_pFromCombo->setCurrentIndex(m_pFromCombo->count() - 1);
        if (m_pToCombo != nullptr) {
            m_pToCombo->addItem(name, QVariant::fromValue<void*>(pTrack));
            if (pTrack == m_pToStaff)
                m_pToCombo->setCurrentIndex(m_pToCombo->count() - 1);
        }
    }
    // A QComboBox selects its first item by itself when it is filled. If no initial staff was
    // given, or it is not listed, that choice is cleared so that ValidateRange asks for a staff
    // instead of silently taking the top one.
    if (m_pFromStaff == nullptr || m_pFromCombo->findData(QVariant::fromValue<void*>(m_pFromStaff)) < 0)
        m_pFromCombo->setCurrentIndex(-1);
    if (m_pToCombo != nullptr &&
        (m_pToStaff == nullptr || m_pToCombo->findData(QVariant::fromValue<void*>(m_pToStaff)) < 0))
        m_pToCombo->setCurrentIndex(-1);
    return TRUE;
}

// Works on local copies and writes the four result members only after every check has passed.
// After a FALSE the results are as before, although the measure, beat and tick numbers already
// hold what the user typed.
BOOL CRangeDlg::ValidateRange() {
    if (!UpdateData(TRUE))
        return FALSE;
    QV::CConductor* pConductor = m_pSong->GetConductor();
    QV::CLocation from;
    QV::CLocation to;
    pConductor->MeasureBeatTickToLocation(m_nFromMeasure, m_nFromBeat, m_nFromTick, from);
    pConductor->MeasureBeatTickToLocation(m_nToMeasure, m_nToBeat, m_nToTick, to);
    // Equal locations pass; only a "from" that lies after the "to" is refused.
    if (from > to) {
        ShowWarning("'From' location must be less than 'to' location.");
        return FALSE;
    }
    // A staff whose list is not shown keeps the value given to the constructor, which is null for
    // the "to" staff of the single-staff dialogs.
    QV::CTrack* pFrom = m_pFromStaff;
    QV::CTrack* pTo = m_pToStaff;
    if (m_bShowFromStaff) {
        if (m_pFromCombo->currentIndex() < 0) {
            ShowWarning("Please select a staff.");
            return FALSE;
        }
        pFrom = TrackOfItem(m_pFromCombo, m_pFromCombo->currentIndex());
    }
    if (m_bShowToStaff) {
        if (m_pToCombo->currentIndex() < 0) {
            ShowWarning("Please select a 'to' staff.");
            return FALSE;
        }
        pTo = TrackOfItem(m_pToCombo, m_pToCombo->currentIndex());
        const QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
        // Puts the upper staff first. If the user picks the third staff as "from" and the first as
        // "to", the results are the first as m_pFromStaff and the third as m_pToStaff. The
        // locations are not swapped.
        if (pArrangement != nullptr && pArrangement->IsTrackAbove(pTo, pFrom))
            std::swap(pFrom, pTo);
    }
    m_fromLocation = from;
    m_toLocation = to;
    m_pFromStaff = pFrom;
    m_pToStaff = pTo;
    return TRUE;
}

// The order of the tests counts: OnRangeAccepted runs last, when the members are loaded and the
// range has passed, so an override can rely on both. ValidateRange loads the data again itself
// because it is public and can be called alone. If any step fails, the dialog stays open.
void CRangeDlg::OnOK() {
    if (!UpdateData(TRUE) || !ValidateRange() || !OnRangeAccepted())
        return;
    EndDialog(IDOK);
}

// ---- CSetClefInRangeDlg

CSetClefInRangeDlg::CSetClefInRangeDlg(QV::CSong* pSong, QV::CTrack* pStaff,
                                       const QV::CLocation& from, const QV::CLocation& to,
                                       QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, false, pStaff, nullptr, from, to, false, pParent),
      m_nClef(QV::CLEF_TREBLE) {
    setWindowTitle(QStringLiteral("Set Clef In Range"));
    // Starts from the clef in force in the first measure of the range. With no staff, or no
    // measure found there, the treble clef from the initializer stays.
    if (pStaff != nullptr) {
        if (QV::CTrackMeasure* pMeasure = pStaff->GetMeasure(from.m_nMeasure, nullptr, false))
            m_nClef = pMeasure->GetClef();
    }
    // Derived from the clef, so it has to come after the lookup above; from then on OnClefStep
    // derives the clef from the position.
    m_nSpinPosition = dialogs::ClefSpinPositionOf(m_nClef);
    auto* pRow = new QHBoxLayout;
    pRow->addWidget(new QLabel(QStringLiteral("Clef:"), this));
    m_pPreview = new CMusicPreview(IDC_CLEF_PREVIEW, QSize(120, 90), this);
    // The painter captures the dialog, not the clef, so each repaint draws the current m_nClef.
    m_pPreview->SetPainter([this](CDC* pDC, const RECT& area) {
        QV::CDurevaDC::DrawClefPreview(pDC, m_nClef, 90, area);
    });
    m_pSpin = new CStepSpin(IDC_CLEF_SPIN, -1, 8, this);
    m_pSpin->SetStepHandler([this](int nSteps) { OnClefStep(nSteps); });
    pRow->addWidget(m_pPreview);
    pRow->addWidget(m_pSpin);
    pRow->addStretch();
    ExtraLayout()->addLayout(pRow);
}

BOOL CSetClefInRangeDlg::OnInitDialog() {
    CRangeDlg::OnInitDialog();
    m_pSpin->setValue(m_nSpinPosition);
    return TRUE;
}

// The position is stepped first and the clef read from it. Writing the position back to the spin
// keeps the control in line after a wrap, and the repaint comes last because the painter reads
// m_nClef.
void CSetClefInRangeDlg::OnClefStep(int nSteps) {
    m_nSpinPosition = dialogs::StepClefSpin(m_nSpinPosition, nSteps);
    m_nClef = dialogs::GetClefSpinCode(m_nSpinPosition);
    m_pSpin->setValue(m_nSpinPosition);
    m_pPreview->repaint();
}

// ---- CGenericControllerValueDlg

CGenericControllerValueDlg::CGenericControllerValueDlg(QV::CSong* pSong, QV::CTrack* pStaff,
                                                       const QV::CLocation& from,
                                                       const QV::CLocation& to, int nController,
                                                       QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, false, pStaff, nullptr, from, to, true, pParent) {
    std::string name;
    // For a controller without an entry, the name stays empty and the display kind stays -1. The
    // null test on pszName is needed because a std::string cannot be built from a null pointer.
    if (const QV::CControllerInfo* pInfo = QV::FindControllerInfo(nController)) {
        name = pInfo->pszName != nullptr ? pInfo->pszName : "";
        m_nDisplayKind = pInfo->nDisplayKind;
    }
    setWindowTitle(QString::fromStdString("Set " + name + " in Region"));
    // Depends on m_nDisplayKind, so the lookup has to come first. Both range labels show this same
    // text.
    const QString range = QString::fromLatin1(dialogs::ControllerRangeText(m_nDisplayKind));
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(new QLabel(QStringLiteral("Initial value:"), this), 0, 0);
    pGrid->addWidget(AddEdit(IDC_INITIAL), 0, 1);
    auto* pInitialRange = new QLabel(range, this);
    SetControlId(pInitialRange, IDC_INITIAL_RANGE);
    pGrid->addWidget(pInitialRange, 0, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("Ending value:"), this), 1, 0);
    QLineEdit* pEnding = AddEdit(IDC_ENDING);
    pGrid->addWidget(pEnding, 1, 1);
    auto* pEndingRange = new QLabel(range, this);
    SetControlId(pEndingRange, IDC_ENDING_RANGE);
    pGrid->addWidget(pEndingRange, 1, 2);
    ExtraLayout()->addLayout(pGrid);
    auto* pRadios = new QVBoxLayout;
    QButtonGroup* pGroup = AddRadioGroup(IDC_SAME,
                                         {QStringLiteral("Ending value is same as initial value"),
                                          QStringLiteral("Ending value is different than initial value")},
                                         pRadios);
    ExtraLayout()->addLayout(pRadios);
    // textEdited fires for the user's typing but not for setText, so loading the field leaves the
    // choice alone. Typing an ending value selects "different"; clearing the field does not switch
    // back.
    QObject::connect(pEnding, &QLineEdit::textEdited, this, [pGroup](const QString& text) {
        if (!text.isEmpty())
            pGroup->button(1)->setChecked(true);
    });
}

void CGenericControllerValueDlg::DoDataExchange(CDataExchange& dx) {
    CRangeDlg::DoDataExchange(dx);
    // The limit follows the display kind, and a maximum of zero or less means that no range check
    // is made. The ending value is read and checked even when "same" is chosen, so the caller must
    // look at m_nSameOrDifferent before using it.
    const int nMax = dialogs::ControllerRangeMax(m_nDisplayKind);
    dx.Text(IDC_INITIAL, m_nInitialValue);
    if (nMax > 0)
        dx.MinMaxInt(m_nInitialValue, 0, nMax);
    dx.Text(IDC_ENDING, m_nEndingValue);
    if (nMax > 0)
        dx.MinMaxInt(m_nEndingValue, 0, nMax);
    dx.Radio(IDC_SAME, m_nSameOrDifferent);
}

// ---- CPanDlg

CPanDlg::CPanDlg(QV::CSong* pSong, QV::CTrack* pStaff, const QV::CLocation& from,
                 const QV::CLocation& to, int nInitialPan, QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, false, pStaff, nullptr, from, to, true, pParent),
      m_nInitialPan(nInitialPan), m_nEndingPan(nInitialPan) {
    setWindowTitle(QStringLiteral("Set Pan in Region"));
    bool bRight = false;
    // Only the initial pan is split into side and magnitude for the controls. The ending controls
    // start from their declared defaults, Left and 0.
    dialogs::PanToSideAndMagnitude(nInitialPan, bRight, m_nInitialMagnitude);
    m_nInitialSide = bRight ? 1 : 0;
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(new QLabel(QStringLiteral("Initial pan:"), this), 0, 0);
    pGrid->addWidget(AddEdit(IDC_INITIAL_MAGNITUDE), 0, 1);
    auto* pInitialSides = new QHBoxLayout;
    AddRadioGroup(IDC_INITIAL_SIDE, {QStringLiteral("Left"), QStringLiteral("Right")},
                  pInitialSides);
    pGrid->addLayout(pInitialSides, 0, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("Ending pan:"), this), 1, 0);
    QLineEdit* pEnding = AddEdit(IDC_ENDING_MAGNITUDE);
    pGrid->addWidget(pEnding, 1, 1);
    auto* pEndingSides = new QHBoxLayout;
    AddRadioGroup(IDC_ENDING_SIDE, {QStringLiteral("Left"), QStringLiteral("Right")},
                  pEndingSides);
    pGrid->addLayout(pEndingSides, 1, 2);
    ExtraLayout()->addLayout(pGrid);
    auto* pRadios = new QVBoxLayout;
    QButtonGroup* pGroup =
        AddRadioGroup(IDC_SAME,
                      {QStringLiteral("Ending pan is same as initial pan"),
                       QStringLiteral("Ending pan is different than initial pan")},
                      pRadios);
    ExtraLayout()->addLayout(pRadios);
    // As in the controller dialog, only typing a non-empty ending magnitude moves the choice to
    // "different".
    QObject::connect(pEnding, &QLineEdit::textEdited, this, [pGroup](const QString& text) {
        if (!text.isEmpty())
            pGroup->button(1)->setChecked(true);
    });
}

// Each side is exchanged before its magnitude because the magnitude's upper limit is looked up for
// that side. With the order reversed, the check would use the side from the previous exchange.
void CPanDlg::DoDataExchange(CDataExchange& dx) {
    CRangeDlg::DoDataExchange(dx);
    dx.Radio(IDC_INITIAL_SIDE, m_nInitialSide);
    dx.Text(IDC_INITIAL_MAGNITUDE, m_nInitialMagnitude);
    dx.MinMaxInt(m_nInitialMagnitude, 0, dialogs::MaxPanMagnitude(m_nInitialSide == 1));
    dx.Radio(IDC_ENDING_SIDE, m_nEndingSide);
    dx.Text(IDC_ENDING_MAGNITUDE, m_nEndingMagnitude);
    dx.MinMaxInt(m_nEndingMagnitude, 0, dialogs::MaxPanMagnitude(m_nEndingSide == 1));
    dx.Radio(IDC_SAME, m_nSameOrDifferent);
}

// Joins side and magnitude back into single pan values once the range has passed, so the two pans
// do not change on a refused OK. The ending pan is computed whatever m_nSameOrDifferent says.
BOOL CPanDlg::OnRangeAccepted() {
    m_nInitialPan = dialogs::PanFromSideAndMagnitude(m_nInitialSide == 1, m_nInitialMagnitude);
    m_nEndingPan = dialogs::PanFromSideAndMagnitude(m_nEndingSide == 1, m_nEndingMagnitude);
    return TRUE;
}

// ---- CVolumeDlg

CVolumeDlg::CVolumeDlg(QV::CSong* pSong, QV::CTrack* pStaff, const QV::CLocation& from,
                       const QV::CLocation& to, int nInitialVolume, QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, false, pStaff, nullptr, from, to, true, pParent),
      m_nInitialVolume(dialogs::OfferedRangeVolume(nInitialVolume)),
      m_nEndingVolume(m_nInitialVolume) {
    // The ending volume is initialized from the member m_nInitialVolume, already adjusted by
    // OfferedRangeVolume, and not from the parameter. This relies on m_nInitialVolume being
    // declared before m_nEndingVolume in the class.
    setWindowTitle(QStringLiteral("Set Volume in Region"));
    auto* pGrid = new QGridLayout;
    pGrid->addWidget(new QLabel(QStringLiteral("Initial volume:"), this), 0, 0);
    pGrid->addWidget(AddEdit(IDC_INITIAL), 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Ending volume:"), this), 1, 0);
    QLineEdit* pEnding = AddEdit(IDC_ENDING);
    pGrid->addWidget(pEnding, 1, 1);
    // Fixed text, while DoDataExchange enforces kMinRangeVolume and kMaxRangeVolume; a change to
    // those limits needs this label changed too.
    pGrid->addWidget(new QLabel(QStringLiteral("(1 to 127)"), this), 0, 2);
    ExtraLayout()->addLayout(pGrid);
    auto* pRadios = new QVBoxLayout;
    QButtonGroup* pGroup =
        AddRadioGroup(IDC_SAME,
                      {QStringLiteral("Ending volume is same as initial volume"),
                       QStringLiteral("Ending volume is different than initial volume")},
                      pRadios);
    ExtraLayout()->addLayout(pRadios);
    QObject::connect(pEnding, &QLineEdit::textEdited, this, [pGroup](const QString& text) {
        if (!text.isEmpty())
            pGroup->button(1)->setChecked(true);
    });
}

// Both volumes must lie within the limits, even when the ending value is to be the same as the
// initial one.
void CVolumeDlg::DoDataExchange(CDataExchange& dx) {
    CRangeDlg::DoDataExchange(dx);
    dx.Text(IDC_INITIAL, m_nInitialVolume);
    dx.MinMaxInt(m_nInitialVolume, dialogs::kMinRangeVolume, dialogs::kMaxRangeVolume);
    dx.Text(IDC_ENDING, m_nEndingVolume);
    dx.MinMaxInt(m_nEndingVolume, dialogs::kMinRangeVolume, dialogs::kMaxRangeVolume);
    dx.Radio(IDC_SAME, m_nSameOrDifferent);
}

// ---- CNoteFilterDlg

int NoteFilterMarkCode(int nChoice) {
    // Indexed by the radio button's position. The codes differ from the positions in two places:
    // Tenuto, choice 1, gives 2, and Light accent, choice 2, gives 1.
    static const int kCodes[5] = {0, 2, 1, 3, 4};
    // A choice outside 0 to 4, such as -1, gives 0, the same code as Stacatto.
    return nChoice >= 0 && nChoice < 5 ? kCodes[nChoice] : 0;
}

CNoteFilterDlg::CNoteFilterDlg(QV::CSong* pSong, QV::CTrack* pFromStaff, QV::CTrack* pToStaff,
                               const QV::CLocation& from, const QV::CLocation& to,
                               int nCriterion, QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, true, pFromStaff, pToStaff, from, to, true, pParent),
      m_nCriterion(nCriterion) {
    setWindowTitle(QStringLiteral("Note Selection Filter"));
    auto* pCriteria = new QVBoxLayout;
    // The position in this list is the value of m_nCriterion, from 0 for all notes to 5 for the
    // accent mark, so inserting or reordering texts changes what the caller receives.
    AddRadioGroup(IDC_CRITERION,
                  {QStringLiteral("All notes in specified range of staves and locations"),
                   QStringLiteral("Top melody notes"),
                   QStringLiteral("Non-melody accompaniment notes"),
                   QStringLiteral("Upper voice notes"), QStringLiteral("Lower voice notes"),
                   QStringLiteral("Notes with accent mark")},
                  pCriteria);
    ExtraLayout()->addLayout(pCriteria);
    auto* pMarks = new QHBoxLayout;
    // The order must match the table in NoteFilterMarkCode, which is indexed by these positions.
    AddRadioGroup(IDC_MARK,
                  {QStringLiteral("Stacatto"), QStringLiteral("Tenuto"),
                   QStringLiteral("Light accent"), QStringLiteral("Medium accent"),
                   QStringLiteral("Strong accent")},
                  pMarks);
    ExtraLayout()->addLayout(pMarks);
}

void CNoteFilterDlg::DoDataExchange(CDataExchange& dx) {
    CRangeDlg::DoDataExchange(dx);
    dx.Radio(IDC_CRITERION, m_nCriterion);
    dx.Radio(IDC_MARK, m_nMarkChoice);
}

// m_nMarkChoice stays the button position, while m_nMarkCode gets the translated code. It is
// filled in whichever criterion is chosen.
BOOL CNoteFilterDlg::OnRangeAccepted() {
    m_nMarkCode = NoteFilterMarkCode(m_nMarkChoice);
    return TRUE;
}

// ---- CTranscribeGraceNotesDlg

CTranscribeGraceNotesDlg::CTranscribeGraceNotesDlg(QV::CSong* pSong, QV::CTrack* pFromStaff,
                                                   QV::CTrack* pToStaff,
                                                   const QV::CLocation& from,
                                                   const QV::CLocation& to, QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, true, pFromStaff, pToStaff, from, to, true, pParent) {
    // Adds no controls or conversions; the base supplies the staves, the range and the checks.
    setWindowTitle(QStringLiteral("Transcribe Grace Notes"));
}
