/*
 * Each dialog here builds its controls in the constructor and gives them ids, and DoDataExchange
 * uses those ids to move values between the controls and the members. UpdateData(TRUE) reads the
 * controls, and a FALSE from it leaves the dialog open with nothing further done. OnOK then checks
 * what depends on the song, turns the displayed numbers into indices or locations, and calls
 * EndDialog(IDOK) last. The caller finds the result in the public members; only the collapse
 * dialog changes the song itself. The collapse and inaudible-note dialogs also keep values in the
 * shell settings under SetupOptions.
 */
#include "app/dialogs/MeasureDlgs.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "platform/ui/UiTypes.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

// The row is appended to the layout, so this call comes after the dialog's other rows to put the
// buttons at the bottom. The box is returned for a dialog that adds a button of its own.
QDialogButtonBox* AddMeasureButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

// The dialog is the parent and so owns the field, but the caller still has to place it in a
// layout. The id must be the one the dialog's DoDataExchange uses, as that is how the text is
// found.
QLineEdit* AddMeasureEdit(CDialog* pDialog, int nId) {
    auto* pEdit = new QLineEdit(pDialog);
    CDialog::SetControlId(pEdit, nId);
    pEdit->setMaximumWidth(80);
    return pEdit;
}

} // namespace

// ---- collapse

CCollapseMultipleMeasureRestsDlg::CCollapseMultipleMeasureRestsDlg(QV::CScore* pScore,
                                                                   QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Collapse Multiple Measure Rests"));
    // The box starts from the state of this song, not from the stored default, so OnOK can tell
    // whether the user changed anything.
    m_bCollapse = m_pSong->IsCollapseMultipleMeasureRests() ? TRUE : FALSE;
    auto* pLayout = new QVBoxLayout(this);
    auto* pCheck = new QCheckBox(
        QStringLiteral("Combine adjacent full measure rests into a single multiple measure rest"), this);
    SetControlId(pCheck, IDC_COLLAPSE);
    pLayout->addWidget(pCheck);
    // The clicked signal comes only from the user; setting the box from DoDataExchange does not
    // emit it and so does not write the default.
    QObject::connect(pCheck, &QCheckBox::clicked, this, [this] { OnCollapseClicked(); });
    QDialogButtonBox* pButtons = AddMeasureButtons(this, pLayout);
    // The default is stored when the box is clicked; the button has nothing of its own.
    QPushButton* pSave = pButtons->addButton(QStringLiteral("Save As Default"), QDialogButtonBox::ActionRole);
    // A button with the action role triggers neither accepted nor rejected, so pressing it leaves
    // the dialog open.
    SetControlId(pSave, IDC_SAVE_DEFAULT);
}

void CCollapseMultipleMeasureRestsDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_COLLAPSE, m_bCollapse);
}

// Works apart from OnOK: the setting is written here on the click, so a later Cancel leaves the
// song unchanged but keeps the new default.
void CCollapseMultipleMeasureRestsDlg::OnCollapseClicked() {
    if (!UpdateData(TRUE))
        return;
    GetShellSettings().WriteSetting("SetupOptions", "CollapseMultipleMeasureRests", m_bCollapse ? 1 : 0);
}

void CCollapseMultipleMeasureRestsDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // Both sides are reduced to true or false before comparing, as a BOOL may hold any non-zero
    // number. With no change no command is begun, and the dialog just closes.
    if ((m_bCollapse != FALSE) != (m_pSong->IsCollapseMultipleMeasureRests() != FALSE)) {
        m_pScore->BeginCommand(m_bCollapse ? "Collapse Multiple Measure Rests"
                                           : "Uncollapse Multiple Measure Rests",
                               0);
        // The change has to lie between BeginCommand and EndTransaction to belong to the named
        // command.
        m_pSong->SetCollapseMultipleMeasureRests(m_bCollapse);
        m_pSong->EndTransaction(-1, TRUE, FALSE);
    }
    EndDialog(IDOK);
}

// ---- copy over a range

CCopyObjectForRangeDlg::CCopyObjectForRangeDlg(const std::string& title, QV::CTrack* pFrom,
                                               QV::CTrack* pTo, const QV::CLocation& from,
                                               const QV::CLocation& to, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pFrom(pFrom), m_pTo(pTo), m_from(from), m_to(to),
      m_pSong(pFrom != nullptr ? pFrom->GetSong() : nullptr) {
    setWindowTitle(QString::fromStdString(title));
    // The song comes from the 'from' track. Without that track there is no song: the range keeps
    // its defaults, the staff lists stay empty and OnOK returns without closing.
    if (m_pSong != nullptr) {
        const QV::CConductor* pConductor = m_pSong->GetConductor();
        // Both ends of the range go through the same conversion, each writing to its own three
        // members through the pointers. With 480 ticks to a quarter, offset 1000 in the 4/4
        // measure at index 2 gives beat index 2 and remainder 40, shown as measure 3, beat 3, tick
        // 40.
        for (auto [pLocation, pMeasure, pBeat, pTick] :
             {std::tuple{&m_from, &m_nFromMeasure, &m_nFromBeat, &m_nFromTick},
              std::tuple{&m_to, &m_nToMeasure, &m_nToBeat, &m_nToTick}}) {
            QV::METER meter;
            // The meter is asked for at each location's own measure, since the length of a beat
            // may differ between the two ends.
            pConductor->GetMeter(meter, pLocation->m_nMeasure);
            int nBeat = 0;
            int nTick = 0;
            meter.GetBeatIndexAndRemainder(pLocation->m_offset.GetTicks(), nBeat, nTick);
            *pMeasure = pLocation->m_nMeasure + 1;
            *pBeat = nBeat + 1;
            *pTick = nTick;
        }
    }
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    m_pFromCombo = new QComboBox(this);
    SetControlId(m_pFromCombo, IDC_FROM_STAFF);
    m_pToCombo = new QComboBox(this);
    SetControlId(m_pToCombo, IDC_TO_STAFF);
    pForm->addRow(QStringLiteral("From Staff:"), m_pFromCombo);
    pForm->addRow(QStringLiteral("To Staff:"), m_pToCombo);
    pLayout->addLayout(pForm);
    auto* pRange = new QGridLayout;
    pRange->addWidget(new QLabel(QStringLiteral("Range"), this), 0, 0);
    pRange->addWidget(new QLabel(QStringLiteral("Measure"), this), 0, 1);
    pRange->addWidget(new QLabel(QStringLiteral("Beat"), this), 0, 2);
    pRange->addWidget(new QLabel(QStringLiteral("Tick"), this), 0, 3);
    // The rows are from and to, the columns measure, beat and tick, in step with the headings
    // above; the offsets of one below leave room for the headings and the row names.
    const int ids[2][3] = {{IDC_FROM_MEASURE, IDC_FROM_BEAT, IDC_FROM_TICK},
                           {IDC_TO_MEASURE, IDC_TO_BEAT, IDC_TO_TICK}};
    for (int r = 0; r < 2; ++r) {
        pRange->addWidget(new QLabel(r == 0 ? QStringLiteral("From") : QStringLiteral("To"), this), r + 1, 0);
        for (int c = 0; c < 3; ++c)
            pRange->addWidget(AddMeasureEdit(this, ids[r][c]), r + 1, c + 1);
    }
    pLayout->addLayout(pRange);
    AddMeasureButtons(this, pLayout);
}

// Fills both lists with the same tracks in track-list order. The conductor and tracks on hidden
// staves are left out, while a track for which no staff description is found is still offered.
BOOL CCopyObjectForRangeDlg::OnInitDialog() {
    if (m_pSong != nullptr) {
        const QV::CStaffArrangement* pArrangement = m_pSong->GetStaffArrangement();
        QV::CTrackList* pTracks = m_pSong->GetTrackList();
        POSITION pos = nullptr;
        for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
            if (p->IsConductor())
                continue;
            const QV::CStaffDescription* pStaff =
                pArrangement != nullptr ? pArrangement->FindStaffOfTrack(p) : nullptr;
            if (pStaff != nullptr && pStaff->IsHidden())
                continue;
            // The track pointer travels with the entry, so OnOK gets the track itself and two
            // staves of the same name stay distinct. The pointer does not own the track, which
            // must live as long as the dialog.
            const QVariant data = QVariant::fromValue(static_cast<void*>(p));
            for (QComboBox* pCombo : {m_pFromCombo, m_pToCombo}) {
                pCombo->addItem(QString::fromStdString(p->GetName()), data);
                // The entry just added is the last one, so count() - 1 is its index.
                if (p == (pCombo == m_pFromCombo ? m_pFrom : m_pTo))
                    pCombo->setCurrentIndex(pCombo->count() - 1);
            }
        }
        if (m_pFrom == nullptr)
            m_pFromCombo->setCurrentIndex(-1);
        // A combo box selects its first entry by itself when it is filled. Clearing that makes the
        // user choose, and OnOK warns while the index is still -1.
        if (m_pTo == nullptr)
            m_pToCombo->setCurrentIndex(-1);
    }
    return CDialogWithHelp::OnInitDialog();
}

void CCopyObjectForRangeDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_FROM_MEASURE, m_nFromMeasure);
    dx.Text(IDC_FROM_BEAT, m_nFromBeat);
    dx.Text(IDC_FROM_TICK, m_nFromTick);
    dx.Text(IDC_TO_MEASURE, m_nToMeasure);
    dx.Text(IDC_TO_BEAT, m_nToBeat);
    dx.Text(IDC_TO_TICK, m_nToTick);
}

// The checks run from the staves to the range, and each refusal returns with the dialog open. The
// track and location members are assigned only after the last check, so a refused OK leaves them
// as they were.
void CCopyObjectForRangeDlg::OnOK() {
    if (!UpdateData(TRUE) || m_pSong == nullptr)
        return;
    if (m_pFromCombo->currentIndex() < 0) {
        ShowWarning("Please select a 'from' staff.");
        return;
    }
    auto* pFrom = static_cast<QV::CTrack*>(m_pFromCombo->currentData().value<void*>());
    if (m_pToCombo->currentIndex() < 0) {
        ShowWarning("Please select a 'to' staff.");
        return;
    }
    auto* pTo = static_cast<QV::CTrack*>(m_pToCombo->currentData().value<void*>());
    if (pFrom == pTo) {
        ShowWarning("The 'from' and 'to' staves must be different.");
        return;
    }
    const QV::CConductor* pConductor = m_pSong->GetConductor();
    const int nCount = pConductor->GetMeasureCount();
    // Numbers are the index plus one: the last measure, number N, can be the start.
    if (m_nFromMeasure > nCount || m_nFromMeasure < 1) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The 'from' measure cannot be past the end of the song, which has %i measures.",
                      nCount);
        ShowWarning(text);
        return;
    }
    // An end past the song means the end of the song, written as the start of the measure after
    // the last. With 20 measures, 99 becomes measure 21, beat 1, tick 0.
    if (m_nToMeasure > nCount) {
        m_nToMeasure = nCount + 1;
        m_nToBeat = 1;
        m_nToTick = 0;
    }
    // Turns a displayed position back into a location, the reverse of the constructor's
    // conversion. A number below 1 gives the first measure.
    const auto locate = [&](int nNumber, int nBeat, int nTick) {
        const int nIndex = std::max(0, nNumber - 1);
        QV::METER meter;
        // The position just past the last measure has no measure of its own, so the last one's
        // meter is asked for. The count is at least 1 here, because the check on the 'from'
        // measure has passed.
        pConductor->GetMeter(meter, std::min(nIndex, nCount - 1));
        const int nLength = meter.GetLength().GetTicks();
        // Offsets are held within the measure: beat 9 of a 4/4 measure would be 3840 ticks and is
        // cut to the measure's 1920. Past the last measure the offset can only be 0.
        const int nTicks = nIndex >= nCount ? 0 : std::clamp(meter.GetTicksFromBeat(nBeat - 1, nTick), 0, nLength);
        return QV::CLocation(nIndex, nTicks);
    };
    m_pFrom = pFrom;
    m_pTo = pTo;
    m_from = locate(m_nFromMeasure, m_nFromBeat, m_nFromTick);
    m_to = locate(m_nToMeasure, m_nToBeat, m_nToTick);
    EndDialog(IDOK);
}

// ---- delete measures

CDeleteMeasureDlg::CDeleteMeasureDlg(QV::CSong* pSong, bool bRegion, int nFirst, int nLast,
                                     QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Remove Measures"));
    // These limits are displayed measure numbers, which need not start at 1; DoDataExchange and
    // OnOK compare the entries with them.
    pSong->GetMeasureNumberRange(m_nSongFirst, m_nSongLast);
    const int nNumber = pSong->GetFirstMeasureNumber();
    // The region arrives as indices and is shown as numbers: in a song whose first number is 5,
    // indices 2 to 4 are proposed as 7 to 9.
    if (bRegion) {
        m_nFrom = nFirst + nNumber;
        m_nTo = nLast + nNumber;
    } else {
        m_nFrom = m_nSongLast;
        m_nTo = m_nSongLast;
    }
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    pForm->addRow(QStringLiteral("Delete measures:"), AddMeasureEdit(this, IDC_FROM));
    pForm->addRow(QStringLiteral("to:"), AddMeasureEdit(this, IDC_TO));
    pLayout->addLayout(pForm);
    AddMeasureButtons(this, pLayout);
}

void CDeleteMeasureDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_FROM, m_nFrom);
    dx.Text(IDC_TO, m_nTo);
    // The limits apply only to what the user typed; when the fields are being filled there is
    // nothing to check.
    if (!dx.m_bSaveAndValidate)
        return;
    if (m_nFrom < m_nSongFirst || m_nTo > m_nSongLast) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "The measures that can be deleted must be between the first (%i) and last "
                      "(%i) measure of the song.",
                      m_nSongFirst, m_nSongLast);
        dx.Fail(text);
    }
    if (m_nFrom > m_nTo)
        dx.Fail("First measure number must be less than or equal to second measure number.");
}

void CDeleteMeasureDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // The range check in DoDataExchange lets the full range through, so it is refused here: at
    // least one measure has to remain. In a song of a single measure this means no deletion can
    // pass.
    if (m_nFrom <= m_nSongFirst && m_nTo >= m_nSongLast) {
        ShowWarning("This would incorrectly delete all of the measures in the score.");
        return;
    }
    // Back from numbers to indices: with a first number of 5, measures 7 to 9 become indices 2 to
    // 4.
    const int nNumber = m_pSong->GetFirstMeasureNumber();
    m_nFirstIndex = m_nFrom - nNumber;
    m_nLastIndex = m_nTo - nNumber;
    EndDialog(IDOK);
}

// ---- inaudible notes

CRemoveInaudibleNotesDlg::CRemoveInaudibleNotesDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Remove Inaudiable Notes"));
    const CQLAppSettings& settings = GetShellSettings();
    // The limits last confirmed with OK are proposed again; 30 ticks, a 64th note, and loudness 20
    // stand in until there are any.
    m_nTicks = settings.GetProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanTick", 30);
    m_nVelocity = settings.GetProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanVelocity", 20);
    auto* pLayout = new QVBoxLayout(this);
    auto* pGrid = new QGridLayout;
    auto* pShort = new QCheckBox(QStringLiteral("Remove notes shorter than:"), this);
    SetControlId(pShort, IDC_SHORT);
    pGrid->addWidget(pShort, 0, 0);
    pGrid->addWidget(AddMeasureEdit(this, IDC_TICKS), 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("ticks"), this), 0, 2);
    auto* pSoft = new QCheckBox(QStringLiteral("Remove notes with loudness less than: "), this);
    SetControlId(pSoft, IDC_SOFT);
    pGrid->addWidget(pSoft, 1, 0);
    pGrid->addWidget(AddMeasureEdit(this, IDC_VELOCITY), 1, 1);
    pLayout->addLayout(pGrid);
    pLayout->addWidget(new QLabel(QStringLiteral("The are 120 ticks in a 16th note; 60 ticks in a "
                                                 "32nd note; 30 ticks in a 64th note; etc."),
                                  this));
    pLayout->addWidget(new QLabel(QStringLiteral("Loudness value ranges from 1 to 127."), this));
    AddMeasureButtons(this, pLayout);
}

void CRemoveInaudibleNotesDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_SHORT, m_bShort);
    dx.Check(IDC_SOFT, m_bSoft);
    dx.Text(IDC_TICKS, m_nTicks);
    dx.Text(IDC_VELOCITY, m_nVelocity);
}

// Both limits are stored, even one whose box is off, but the two boxes are not, so a new dialog
// starts with both ticked. Leaving by Cancel stores nothing.
void CRemoveInaudibleNotesDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    CQLAppSettings& settings = GetShellSettings();
    settings.WriteProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanTick", m_nTicks);
    settings.WriteProfileInt("SetupOptions", "RemoveInaudibleNotesLessThanVelocity", m_nVelocity);
    EndDialog(IDOK);
}

// ---- one velocity

CNoteVelocityConstantDlg::CNoteVelocityConstantDlg(QWidget* pParent) : CDialogWithHelp(IDD, pParent) {
    setWindowTitle(QStringLiteral("Note Velocity"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    pForm->addRow(QStringLiteral("Note velocity for selected note(s):"), AddMeasureEdit(this, IDC_VELOCITY));
    pLayout->addLayout(pForm);
    pLayout->addWidget(new QLabel(QStringLiteral("(1 to 127)"), this));
    AddMeasureButtons(this, pLayout);
}

// There is no OnOK in this class: this exchange holds the only check, and the caller takes the
// result from m_nVelocity.
void CNoteVelocityConstantDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_VELOCITY, m_nVelocity);
    // A velocity of 0 would be a note-off: 1 is the least.
    dx.MinMaxInt(m_nVelocity, 1, 127);
}
