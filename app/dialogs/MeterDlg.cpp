/*
 * Edits a meter together with its beam grouping, either alone, over a range of measures or for
 * measures to be inserted. BuildEditor makes the shared controls, and each constructor adds its
 * own rows through ExtraLayout afterwards. A choice of radio button, picture or typed meter goes
 * into m_meter, resets the grouping to that meter's default and is written back to the controls by
 * DoDataExchange. On OK, ValidateMeter parses the beam text, compares its length with the meter's
 * and converts measure numbers to indices. The picture functions measure a 4/4 sign once to find a
 * zoom common to the whole set.
 */
#include "app/dialogs/MeterDlg.h"

#include "app/dialogs/DialogTables.h"
#include "app/midisetup/NoteValuePreview.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WinApp.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Shared by the ValidateMeter of both dialogs, so that they refuse the same entry in the same
// words.
constexpr const char* kNumeratorMessage =
    "Numerator must be one to four digits separated by plus signs (+), such as '4' or '3+2'.";
constexpr const char* kInvalidBeams = "Invalid beam grouping";

// A picture that reports clicks.
class CClickablePreview : public CMusicPreview {
public:
    CClickablePreview(int nId, QSize size, QWidget* pParent, std::function<void()> onClick)
        : CMusicPreview(nId, size, pParent), m_onClick(std::move(onClick)) {}

protected:
    void mousePressEvent(QMouseEvent* pEvent) override {
        // Only the left button counts, and an empty function is allowed: the click then does
        // nothing.
        if (pEvent->button() == Qt::LeftButton && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

// The music font's size and the zoom the pictures are measured at.
constexpr int kPictureFontSize = 120;
// The zoom itself is arbitrary, as MeterPictureZoom scales from it in proportion, but measuring
// and calculation must use the same value.
constexpr int kPictureMeasureZoom = 64;

} // namespace

// Finds the largest zoom at which a 4/4 sign fits the picture both ways. If the sign measures 32
// by 64 at zoom 64 and the picture is 48 by 48, the width allows 48 * 64 / 32 = 96 and the height
// 48 * 64 / 64 = 48, so the result is 48.
int MeterPictureZoom(CDC* pDC, const RECT& firstPicture) {
    RECT sign{};
    {
        // The inner block ends the measuring context as soon as the rectangle is known.
        QV::CDurevaDC measure(pDC, kPictureFontSize, kPictureMeasureZoom, 0, 0, FALSE, FALSE);
        measure.GetMeterRect(QV::METER::FromGroups(4, 0, 0, 0, 4), 5, sign);
        measure.ScaleRect(sign);
    }
    const int signWidth = sign.right - sign.left;
    const int signHeight = sign.bottom - sign.top;
    // An empty sign would mean a division by zero below. The 0 returned instead makes
    // DrawMeterPicture draw nothing.
    if (signWidth <= 0 || signHeight <= 0)
        return 0;
    return std::min((firstPicture.right - firstPicture.left) * kPictureMeasureZoom / signWidth,
                    (firstPicture.bottom - firstPicture.top) * kPictureMeasureZoom / signHeight);
}

// Measures the sign again at the final zoom, since its width depends on the meter, then moves the
// origin so that the sign lands in the area. In an area from 0 to 48, a sign spanning 4 to 28 gets
// the origin (48 - 24) / 2 - 4 = 8 and so covers 12 to 36.
void DrawMeterPicture(CDC* pDC, const QV::METER& meter, const RECT& area, int nZoom) {
    if (nZoom <= 0)
        return;
    QV::CDurevaDC context(pDC, kPictureFontSize, nZoom, 0, 0, FALSE, TRUE);
    RECT sign{};
    context.GetMeterRect(meter, 5, sign);
    context.ScaleRect(sign);
    // Centred across the picture, its top at the picture's top.
    const POINT old = pDC->SetViewportOrg(
        area.left + (area.right - area.left - (sign.right - sign.left)) / 2 - sign.left,
        area.top - sign.top);
    context.DrawMeter(meter, 5, nullptr);
    // The origin belongs to the caller's device context, so the old one is put back for whatever
    // is drawn next.
    pDC->SetViewportOrg(old.x, old.y);
}

// ---- CMeterDlg

CMeterDlg::CMeterDlg(int nFromMeasure, int nToMeasure, QV::CSong* pSong, const QV::METER& meter,
                     const QV::METER& beamGrouping, QWidget* pParent)
    : CDialogWithHelp(IDD_RANGE, pParent), m_meter(meter), m_beamGrouping(beamGrouping),
      m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Change Meter"));
    // Without a song, or without a measure at that index, the visibility and upbeat members keep
    // their initial values.
    if (pSong != nullptr) {
        pSong->GetMeasureNumberRange(m_nFirstMeasureNumber, m_nLastMeasureNumber);
        if (const QV::CConductorMeasure* pMeasure =
                pSong->GetConductor()->GetConductorMeasure(nFromMeasure)) {
            // The option doubles as the id of the radio button below, and those ids run from 0 to
            // 2.
            m_nVisibility = std::clamp(pMeasure->GetMeterOption(), 0, 2);
            // The upbeat flag is the measure's grouping option.
            m_bUpbeat = pMeasure->GetGroupingOption() != 0 ? TRUE : FALSE;
        }
    }
    // The fields show measure numbers: with a first number of 5, index 2 appears as 7.
    // ValidateMeter takes the same offset off again.
    m_nFromMeasure = nFromMeasure + m_nFirstMeasureNumber;
    m_nToMeasure = nToMeasure + m_nFirstMeasureNumber;
    m_strBeamGroups = dialogs::FormatGroups(m_beamGrouping);
    // Has to come before the range rows, because it creates the layout that they are added to.
    BuildEditor();
    auto* pRange = new QHBoxLayout;
    pRange->addWidget(new QLabel(QStringLiteral("Apply to measures:"), this));
    auto* pFrom = new QLineEdit(this);
    SetControlId(pFrom, IDC_FROM_MEASURE);
    pRange->addWidget(pFrom);
    pRange->addWidget(new QLabel(QStringLiteral("to:"), this));
    auto* pTo = new QLineEdit(this);
    SetControlId(pTo, IDC_TO_MEASURE);
    pRange->addWidget(pTo);
    ExtraLayout()->addLayout(pRange);
    auto* pShown = new QHBoxLayout;
    m_pVisibility = new QButtonGroup(this);
    const char* kShown[3] = {"Automatically show or hide", "Show", "Hide"};
    // The loop index is both the button's id in the group and the value kept in m_nVisibility, so
    // the order of the texts must not change on its own.
    for (int i = 0; i < 3; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(kShown[i]), this);
        if (i == 0)
            SetControlId(pRadio, IDC_VISIBILITY);
        m_pVisibility->addButton(pRadio, i);
        pShown->addWidget(pRadio);
    }
    ExtraLayout()->addLayout(pShown);
    auto* pUpbeat = new QCheckBox(QStringLiteral("This is an upbeat measure"), this);
    SetControlId(pUpbeat, IDC_UPBEAT);
    ExtraLayout()->addWidget(pUpbeat);
}

CMeterDlg::CMeterDlg(const QV::METER& meter, const QV::METER& beamGrouping, QWidget* pParent)
    : CDialogWithHelp(IDD_METER_ONLY, pParent), m_meter(meter), m_beamGrouping(beamGrouping) {
    setWindowTitle(QStringLiteral("Change Meter"));
    m_strBeamGroups = dialogs::FormatGroups(m_beamGrouping);
    BuildEditor();
}

// The base for a derived dialog with its own template: it starts at 4/4 with that meter's default
// beams, and the derived constructor adds its rows after the editor is built.
CMeterDlg::CMeterDlg(UINT nIDTemplate, QWidget* pParent)
    : CDialogWithHelp(nIDTemplate, pParent), m_meter(QV::METER::FromGroups(4, 0, 0, 0, 4)) {
    m_beamGrouping = m_meter.GetBeamGrouping();
    m_strBeamGroups = dialogs::FormatGroups(m_beamGrouping);
    BuildEditor();
}

// Builds the part common to all forms of the dialog. The button ids in m_pChoices are the preset
// indices, which lets OnMeterChoice, OnPictureClicked and DoDataExchange use a choice directly as
// an index into the presets.
void CMeterDlg::BuildEditor() {
    auto* pMeters = new QGridLayout;
    m_pChoices = new QButtonGroup(this);
    for (int i = 0; i < dialogs::kMeterPresetCount; ++i) {
        const dialogs::MeterPreset& preset = dialogs::GetMeterPreset(i);
        auto* pRadio = new QRadioButton(this);
        SetControlId(pRadio, preset.nRadioId);
        m_pChoices->addButton(pRadio, i);
        auto* pPicture = new CClickablePreview(preset.nPictureId, QSize(48, 48), this,
                                               [this, i] { OnPictureClicked(i); });
        // Copied so that the painter, which runs long after this loop, holds its own meter.
        const QV::METER meter = preset.meter;
        // Every picture is drawn at the zoom that fits a 4/4 into the first one.
        pPicture->SetPainter([this, meter](CDC* pDC, const RECT& area) {
            // The first picture's size is read at paint time, when the layout has settled it.
            // Without a first picture the size is invalid, the zoom is not positive and nothing is
            // drawn.
            const QSize first = m_pPictures[0] != nullptr ? m_pPictures[0]->size() : QSize();
            DrawMeterPicture(pDC, meter, area,
                             MeterPictureZoom(pDC, RECT{0, 0, first.width(), first.height()}));
        });
        m_pPictures[i] = pPicture;
        auto* pCell = new QHBoxLayout;
        pCell->setSpacing(2);
        pCell->addWidget(pRadio);
        pCell->addWidget(pPicture);
        pCell->addStretch();
        // Four cells to a row: preset 5 goes to row 1, column 1.
        pMeters->addLayout(pCell, i / 4, i % 4);
    }
    auto* pOther = new QRadioButton(QStringLiteral("Other:"), this);
    SetControlId(pOther, dialogs::kMeterOtherRadioId);
    m_pChoices->addButton(pOther, dialogs::kMeterOtherIndex);
    m_pNumerator = new QLineEdit(this);
    SetControlId(m_pNumerator, IDC_NUMERATOR);
    m_pNumerator->setMaximumWidth(70);
    m_pDenominator = new QComboBox(this);
    SetControlId(m_pDenominator, IDC_DENOMINATOR);
    m_pDenominator->addItems({"2", "4", "8", "16", "32"});
    auto* pOtherBox = new QVBoxLayout;
    pOtherBox->addWidget(pOther);
    pOtherBox->addWidget(m_pNumerator);
    pOtherBox->addWidget(m_pDenominator);
    // This is the cell a preset with index 7 would take, so a longer preset list needs another
    // place for these controls.
    pMeters->addLayout(pOtherBox, 1, 3);

    auto* pBeams = new QGroupBox(QStringLiteral("Beam Groups"), this);
    auto* pBeamRow = new QHBoxLayout(pBeams);
    pBeamRow->addWidget(new QLabel(QStringLiteral("For example:\n2 + 2 of ..."), pBeams));
    m_pBeamGroups = new QLineEdit(pBeams);
    SetControlId(m_pBeamGroups, IDC_BEAM_GROUPS);
    pBeamRow->addWidget(m_pBeamGroups);
    pBeamRow->addWidget(new QLabel(QStringLiteral("of"), pBeams));
    // The unit's note: a quarter for 4, an eighth for 8.
    m_pUnit = new CMusicPreview(IDC_BEAM_UNIT, QSize(28, 40), pBeams);
    m_pUnit->SetPainter([this](CDC* pDC, const RECT& area) {
        const int nUnit = m_beamGrouping.m_denominator;
        // A whole note has 1920 ticks, so unit 4 gives 480 and unit 8 gives 240. The test keeps a
        // zero denominator out of the division.
        if (nUnit > 0)
            CNoteValuePreview(area).Draw(pDC, 1920 / nUnit);
    });
    pBeamRow->addWidget(m_pUnit);

    QObject::connect(m_pChoices, &QButtonGroup::idClicked, this,
                     [this](int nChoice) { OnMeterChoice(nChoice); });
    // Both signals report only the user's own input, not values set by code, so writing the fields
    // does not count as choosing another meter.
    QObject::connect(m_pNumerator, &QLineEdit::textEdited, this, [this] { OnOtherChanged(); });
    QObject::connect(m_pDenominator, &QComboBox::activated, this, [this] { OnOtherChanged(); });

    // Still empty here, but placed between the beam box and the buttons, so rows added later
    // appear above the buttons.
    m_pExtra = new QVBoxLayout;
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &CMeterDlg::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &CMeterDlg::reject);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pMeters);
    pLayout->addWidget(pBeams);
    pLayout->addLayout(m_pExtra);
    pLayout->addWidget(pButtons);
}

// Moves the values both ways. When writing, the choice is derived from m_meter, which is why the
// handlers change the meter first and then call UpdateData(FALSE). When reading, the meter is
// derived from the choice, and the beam text is only fetched: ValidateMeter parses it.
void CMeterDlg::DoDataExchange(CDataExchange& dx) {
    CDialogWithHelp::DoDataExchange(dx);
    if (!dx.m_bSaveAndValidate) {
        m_nChoice = dialogs::MeterChoiceOf(m_meter);
        if (m_nChoice == dialogs::kMeterOtherIndex) {
            // After a failed parse the meter still holds the earlier numerator; formatting it
            // would replace what the user is typing, so the text is left alone.
            if (m_bNumeratorParsed)
                m_strNumerator = m_meter.FormatNumerator();
            m_strDenominator = std::to_string(m_meter.m_denominator);
        }
        // Tells OnOtherChanged that the fields are being written by code, not edited.
        m_bLoading = true;
        dx.Text(IDC_BEAM_GROUPS, m_strBeamGroups);
        m_pDenominator->setCurrentIndex(
            m_pDenominator->findText(QString::fromStdString(m_strDenominator)));
        if (QAbstractButton* pButton = m_pChoices->button(m_nChoice))
            pButton->setChecked(true);
        dx.Text(IDC_NUMERATOR, m_strNumerator);
        m_bLoading = false;
        // The unit note is painted from the beam grouping's denominator, which may have changed
        // without any control being set.
        m_pUnit->update();
    } else {
        dx.Text(IDC_BEAM_GROUPS, m_strBeamGroups);
        m_strDenominator = m_pDenominator->currentText().toStdString();
        m_nChoice = m_pChoices->checkedId();
        dx.Text(IDC_NUMERATOR, m_strNumerator);
        if (m_nChoice >= 0 && m_nChoice < dialogs::kMeterPresetCount) {
            m_meter = dialogs::GetMeterPreset(m_nChoice).meter;
        } else if (m_nChoice == dialogs::kMeterOtherIndex) {
            // Set before the copy is made, so the parsed meter carries the new denominator.
            m_meter.m_denominator = static_cast<BYTE>(std::atoi(m_strDenominator.c_str()));
            QV::METER parsed = m_meter;
            // Parsed into a copy, so a half-typed numerator does not damage m_meter. The failure
            // is only recorded, because this also runs on every keystroke; the warning is left to
            // ValidateMeter.
            m_bNumeratorParsed = parsed.ParseNumerator(m_strNumerator.c_str());
            if (m_bNumeratorParsed)
                m_meter = parsed;
        }
    }
    // Only the range form has this field, so its presence tells the forms apart. The visibility
    // buttons and the upbeat box exist only with it.
    if (GetDlgItem(IDC_FROM_MEASURE) != nullptr) {
        dx.Text(IDC_FROM_MEASURE, m_nFromMeasure);
        // The start is raised to the first measure number and, below, the end lowered to the last,
        // without a message: in a song numbered 1 to 32, an end of 40 becomes 32.
        if (dx.m_bSaveAndValidate)
            m_nFromMeasure = std::max(m_nFromMeasure, m_nFirstMeasureNumber);
        dx.Text(IDC_TO_MEASURE, m_nToMeasure);
        if (dx.m_bSaveAndValidate)
            m_nToMeasure = std::min(m_nToMeasure, m_nLastMeasureNumber);
        // With no button checked the group reports -1, which is taken as 0, the automatic choice.
        if (dx.m_bSaveAndValidate)
            m_nVisibility = std::max(0, m_pVisibility->checkedId());
        else if (QAbstractButton* pButton = m_pVisibility->button(m_nVisibility))
            pButton->setChecked(true);
        dx.Check(IDC_UPBEAT, m_bUpbeat);
    }
}

// Changes members only; the caller has to follow with UpdateData(FALSE) for the text and the unit
// note to appear.
void CMeterDlg::SetBeamGroupingToDefault() {
    m_beamGrouping = m_meter.GetBeamGrouping();
    m_strBeamGroups = dialogs::FormatGroups(m_beamGrouping);
}

void CMeterDlg::OnMeterChoice(int) {
    // The order matters: the read brings the newly chosen meter into m_meter, the default grouping
    // is taken from it, and the write then replaces the old beam text.
    UpdateData(TRUE);
    SetBeamGroupingToDefault();
    UpdateData(FALSE);
    update();
}

void CMeterDlg::OnPictureClicked(int nChoice) {
    // A picture does not check its radio button by itself, so the meter is set directly and the
    // write checks the matching button. Reading first would bring back the meter of the button
    // still checked.
    m_meter = dialogs::GetMeterPreset(nChoice).meter;
    SetBeamGroupingToDefault();
    UpdateData(FALSE);
    UpdateData(TRUE);
}

void CMeterDlg::OnOtherChanged() {
    if (m_bLoading)
        return;
    for (int i = 0; i < dialogs::kMeterPresetCount; ++i)
        m_pChoices->button(i)->setChecked(false);
    // Checking a button by code does not emit idClicked, so OnMeterChoice does not run as well.
    m_pChoices->button(dialogs::kMeterOtherIndex)->setChecked(true);
    UpdateData(TRUE);
    // Beam groups typed earlier are given up here, since they may not add up to the new meter.
    SetBeamGroupingToDefault();
    UpdateData(FALSE);
    update();
}

void CMeterDlg::FocusControl(int nId) {
    if (QWidget* pControl = GetDlgItem(nId)) {
        pControl->setFocus();
        // Selecting the text lets the user type straight over a refused entry.
        if (auto* pEdit = qobject_cast<QLineEdit*>(pControl))
            pEdit->selectAll();
    }
}

// Needs m_beamGrouping freshly parsed from the text. If the lengths differ, a meter of a single
// group is refused with a warning, while one of several groups lends its own groups to the beams:
// for 3+2 over 8, beams of 2+2 eighths fall one short and become 3+2.
BOOL CMeterDlg::CheckBeamLength() {
    if (dialogs::GroupingLengthTicks(m_beamGrouping) == dialogs::GroupingLengthTicks(m_meter))
        return TRUE;
    if (m_meter.GetGroupCount() <= 1) {
        ShowWarning("The total duration of the note beaming must be equal to exactly the "
                    "length of a measure for the meter you have selected.");
        return FALSE;
    }
    m_beamGrouping = m_meter;
    // The grouping was copied from the meter whole, and the beams are written as numbers, so the
    // flag for a symbol is cleared.
    m_beamGrouping.m_bShowAsSymbol = 0;
    m_strBeamGroups = dialogs::FormatGroups(m_beamGrouping);
    return TRUE;
}

// Runs every check before changing the measure members. TRUE means that m_meter and m_beamGrouping
// agree in length and that the range, if there is one, now holds indices.
BOOL CMeterDlg::ValidateMeter() {
    if (!UpdateData(TRUE))
        return FALSE;
    // UpdateData does not fail on a bad numerator, it only keeps the earlier one, so the text is
    // parsed once more to find out and warn.
    if (m_nChoice == dialogs::kMeterOtherIndex) {
        QV::METER parsed = m_meter;
        if (!parsed.ParseNumerator(m_strNumerator.c_str())) {
            ShowWarning(kNumeratorMessage);
            FocusControl(IDC_NUMERATOR);
            return FALSE;
        }
    }
    // This is where typed beam groups reach m_beamGrouping, so it has to precede CheckBeamLength.
    if (!dialogs::ParseGroups(m_strBeamGroups, m_beamGrouping)) {
        ShowWarning(kInvalidBeams);
        FocusControl(IDC_BEAM_GROUPS);
        return FALSE;
    }
    if (!CheckBeamLength())
        return FALSE;
    // Done last: after a refusal the dialog stays open and the members must still be the numbers
    // it shows. A second call without a new UpdateData would subtract the offset twice.
    if (GetDlgItem(IDC_FROM_MEASURE) != nullptr) {
        m_nFromMeasure -= m_nFirstMeasureNumber;
        m_nToMeasure -= m_nFirstMeasureNumber;
    }
    return TRUE;
}

void CMeterDlg::OnOK() {
    if (ValidateMeter())
        EndDialog(IDOK);
}

// ---- CInsertMeasureDlg

CInsertMeasureDlg::CInsertMeasureDlg(QV::CSong* pSong, QWidget* pParent)
    : CMeterDlg(static_cast<UINT>(IDD), pParent) {
    setWindowTitle(QStringLiteral("Insert Measures"));
    m_pSong = pSong;
    if (pSong != nullptr)
        pSong->GetMeasureNumberRange(m_nFirstMeasureNumber, m_nLastMeasureNumber);
    auto* pWhere = new QGridLayout;
    auto* pAdd = new QRadioButton(QStringLiteral("&Add  measure at end of score"), this);
    SetControlId(pAdd, IDC_WHERE);
    auto* pInsert = new QRadioButton(QStringLiteral("&Insert measure at measure number: "), this);
    // The two ids must be consecutive and in this order, as m_nWhere counts from the first: 0 adds
    // at the end, 1 inserts.
    SetControlId(pInsert, IDC_WHERE + 1);
    auto* pAt = new QLineEdit(this);
    SetControlId(pAt, IDC_INSERT_AT);
    auto* pCount = new QLineEdit(this);
    SetControlId(pCount, IDC_COUNT);
    pWhere->addWidget(pAdd, 0, 0, 1, 2);
    pWhere->addWidget(pInsert, 1, 0);
    pWhere->addWidget(pAt, 1, 1);
    pWhere->addWidget(new QLabel(QStringLiteral("Number of measures:"), this), 2, 0);
    pWhere->addWidget(pCount, 2, 1);
    ExtraLayout()->addLayout(pWhere);
    // Typing a position implies inserting. Since textEdited ignores text set by code, filling in
    // the initial value does not change the choice.
    QObject::connect(pAt, &QLineEdit::textEdited, this, [pInsert] { pInsert->setChecked(true); });
}

// Also replaces the beam grouping with the meter's default, so a different grouping has to be set
// after this call.
void CInsertMeasureDlg::SetMeter(const QV::METER& meter) {
    m_meter = meter;
    m_beamGrouping = meter.GetBeamGrouping();
}

void CInsertMeasureDlg::SetBeamGrouping(const QV::METER& grouping) {
    m_beamGrouping = grouping;
    // ValidateMeter parses this text back into the grouping, so the two are changed together.
    m_strBeamGroups = dialogs::FormatGroups(grouping);
}

void CInsertMeasureDlg::DoDataExchange(CDataExchange& dx) {
    CMeterDlg::DoDataExchange(dx);
    dx.Radio(IDC_WHERE, m_nWhere);
    dx.Text(IDC_COUNT, m_nCount);
    dx.MinMaxInt(m_nCount, 1, 1000);
    // When adding at the end the position is not read, so an empty or unsuitable entry there
    // cannot block OK.
    if (!dx.m_bSaveAndValidate || m_nWhere == 1) {
        dx.Text(IDC_INSERT_AT, m_nInsertAt);
        dx.MinMaxInt(m_nInsertAt, 1, 99999);
    }
}

// Stricter than in CMeterDlg: beams of the wrong length are refused for every meter, with no
// fallback to the meter's own groups.
BOOL CInsertMeasureDlg::CheckBeamLength() {
    if (dialogs::GroupingLengthTicks(m_beamGrouping) == dialogs::GroupingLengthTicks(m_meter))
        return TRUE;
    ShowWarning("The number of beats in the beam pattern does not add up to the number of "
                "beats of the meter.");
    return FALSE;
}

BOOL CInsertMeasureDlg::ValidateMeter() {
    if (!UpdateData(TRUE))
        return FALSE;
    if (m_nCount > m_nConfirmAbove) {
        const std::string question =
            "Do you really wish to add or insert " + std::to_string(m_nCount) + " measures?";
        if (AskYesNo(question) != IDYES)
            return FALSE;
        // Remembers the confirmed count, so that if a later check fails, the next OK asks again
        // only for a larger number.
        m_nConfirmAbove = m_nCount;
    }
    int nPosition = m_nLastMeasureNumber + 1;
    if (m_nWhere == 1) {
        // One past the last number is accepted and means inserting after the last measure: a song
        // numbered 1 to 10 takes 1 to 11. Below a first number of 2 the message names only the
        // upper limit.
        if (m_nInsertAt < m_nFirstMeasureNumber || m_nInsertAt > m_nLastMeasureNumber + 1) {
            if (m_nFirstMeasureNumber < 2) {
                ShowWarning("The new measure(s) must be inserted somewhere before one measure "
                            "past (" +
                            std::to_string(m_nLastMeasureNumber + 1) + ") the end of the song.");
            } else {
                ShowWarning("The new measure(s) must be inserted somewhere between the first "
                            "measure (" +
                            std::to_string(m_nFirstMeasureNumber) +
                            ") of the song, and one measure past (" +
                            std::to_string(m_nLastMeasureNumber + 1) + ") the end of the song.");
            }
            return FALSE;
        }
        // An insertion point becomes an index: number 7 in a song starting at 5 gives 2. It waits
        // in the local variable until the remaining checks pass, so a refusal leaves m_nInsertAt
        // as the number on show.
        nPosition = m_nInsertAt - m_nFirstMeasureNumber;
    }
    if (m_nChoice == dialogs::kMeterOtherIndex) {
        QV::METER parsed = m_meter;
        if (!parsed.ParseNumerator(m_strNumerator.c_str())) {
            ShowWarning(kNumeratorMessage);
            FocusControl(IDC_NUMERATOR);
            return FALSE;
        }
    }
    if (!dialogs::ParseGroups(m_strBeamGroups, m_beamGrouping)) {
        ShowWarning(kInvalidBeams);
        FocusControl(IDC_BEAM_GROUPS);
        return FALSE;
    }
    if (!CheckBeamLength())
        return FALSE;
    m_nInsertAt = nPosition;
    return TRUE;
}
