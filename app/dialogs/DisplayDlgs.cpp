/*
 * Dialogs that choose what the score displays: measure numbers, instrument names, staves, measure
 * range, object types, lyrics and Easy-Note letters. The constructors build the controls, list
 * dialogs fill their lists in OnInitDialog, DoDataExchange moves values between controls and
 * members, and OnOK collects the result. Measure numbers, instrument names and object types are
 * written to the song inside a command opened by the dialog. The others leave their results in
 * members for the opener to read, except that the empty staves dialog also writes its tracks'
 * settings through the undo manager it was given.
 */
#include "app/dialogs/DisplayDlgs.h"

#include "app/dialogs/DialogControls.h"
#include "app/dialogs/StaffLists.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Codec.h"
#include "platform/ui/UiTypes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dialogs {

int NumberingChoice(bool bShown, int nInterval) {
    if (!bShown)
        return 4;
    switch (nInterval) {
    case 0:
        return 0;
    case 5:
        return 2;
    case 10:
        return 3;
    // Intervals without a choice of their own load as "every measure": a stored 7 shows as choice
    // 1, and pressing OK then stores 1.
    default:
        return 1;
    }
}

void NumberingOfChoice(int nChoice, bool& bShown, int& nInterval) {
    // Choice 4 carries interval 0, so turning the numbers off also drops the interval that was
    // set: 10 is not remembered for later.
    constexpr int kIntervals[5] = {0, 1, 5, 10, 0};
    nChoice = std::clamp(nChoice, 0, 4);
    bShown = nChoice != 4;
    nInterval = kIntervals[nChoice];
}

} // namespace dialogs

namespace {

QDialogButtonBox* AddDisplayButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    // These connect to the virtual accept and reject, so a dialog class that overrides them
    // receives the clicks. The row is appended to the layout, which is why the constructors call
    // this last.
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

} // namespace

// ---- measure numbers

CMeasureNumbersDlg::CMeasureNumbersDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Measure Numbers"));
    // The song's values are read into members here and reach the controls later, through
    // DoDataExchange.
    m_nChoice = dialogs::NumberingChoice(m_pSong->AreMeasureNumbersShown() != FALSE,
                                         m_pSong->GetMeasureNumberInterval());
    m_nFirst = m_pSong->GetFirstMeasureNumber();
    auto* pLayout = new QVBoxLayout(this);
    const char* texts[5] = {"first meaure of every system", "every measure", "every 5 measures",
                            "every 10 measures", "no measure numbering"};
    // The ids run on from IDC_FREQUENCY in the order of the choice numbers, because the exchange
    // handles the five buttons as one group known by its first id. The texts must keep the order
    // of NumberingChoice.
    for (int i = 0; i < 5; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(texts[i]), this);
        SetControlId(pRadio, IDC_FREQUENCY + i);
        pLayout->addWidget(pRadio);
    }
    auto* pForm = new QFormLayout;
    auto* pFirst = new QLineEdit(this);
    SetControlId(pFirst, IDC_FIRST);
    pForm->addRow(QStringLiteral("First measure number:"), pFirst);
    pLayout->addLayout(pForm);
    AddDisplayButtons(this, pLayout);
}

void CMeasureNumbersDlg::DoDataExchange(CDataExchange& dx) {
    dx.Radio(IDC_FREQUENCY, m_nChoice);
    dx.Text(IDC_FIRST, m_nFirst);
}

void CMeasureNumbersDlg::OnOK() {
    // Input that fails the exchange leaves the dialog open and the song unchanged.
    if (!UpdateData(TRUE))
        return;
    bool bShown = false;
    int nInterval = 0;
    dialogs::NumberingOfChoice(m_nChoice, bShown, nInterval);
    // The command is opened before the first change to the song. The layout is invalidated after
    // both settings are in place, and the notation update comes last so that it works from the new
    // values.
    m_pScore->BeginCommand("Change Measure Numbering", 0);
    m_pSong->SetMeasureNumbering(bShown ? TRUE : FALSE, nInterval);
    m_pSong->SetFirstMeasureNumber(m_nFirst);
    m_pSong->InvalidateLayout(m_pSong->GetRecordingManager());
    m_pScore->UpdateNotation(-1, TRUE, 0);
    EndDialog(IDOK);
}

// ---- instrument names

CInstrumentNamesDlg::CInstrumentNamesDlg(QV::CScore* pScore, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pScore(pScore), m_pSong(pScore->GetSong()) {
    setWindowTitle(QStringLiteral("Instrument Name Options"));
    const QV::CStaffArrangement* pPart = m_pSong->GetStaffArrangement();
    for (int i = 0; i < 4; ++i)
        m_nValues[i] = std::clamp(pPart->GetInstrumentNameOption(i), 0, 2);
    // The arrangement stores whether names are shown while the check box says hide, so the value
    // is turned round here and again in OnOK.
    m_bHide = pPart->IsShowInstrumentNames() ? FALSE : TRUE;
    auto* pLayout = new QVBoxLayout(this);
    auto* pGrid = new QGridLayout;
    const char* columns[3] = {"Long", "Short", "None"};
    // Row 0 holds the headings and column 0 the row titles, so the buttons start at row 1, column
    // 1.
    for (int c = 0; c < 3; ++c)
        pGrid->addWidget(new QLabel(QString::fromLatin1(columns[c]), this), 0, c + 1);
    const char* rows[4] = {"Window View: First System of Window", "Window View: Subsequent Systems",
                           "Printed Page and Page View: First System of Score",
                           "Printed Page and Page View: Subsequent Systems"};
    for (int r = 0; r < 4; ++r) {
        pGrid->addWidget(new QLabel(QString::fromLatin1(rows[r]), this), r + 1, 0);
        // Radio buttons with the same parent exclude one another in Qt, so without a group per row
        // the whole grid would allow a single choice.
        m_pRows[r] = new QButtonGroup(this);
        for (int c = 0; c < 3; ++c) {
            auto* pRadio = new QRadioButton(this);
            // Only the first button of a row gets a control id; the exchange reaches the others
            // through the group, where a button's id is its column: 0 Long, 1 Short, 2 None.
            if (c == 0)
                SetControlId(pRadio, kRowIds[r]);
            m_pRows[r]->addButton(pRadio, c);
            pGrid->addWidget(pRadio, r + 1, c + 1);
        }
    }
    pLayout->addLayout(pGrid);
    auto* pHide = new QCheckBox(QStringLiteral("Hide Instrument Names"), this);
    SetControlId(pHide, IDC_HIDE);
    pLayout->addWidget(pHide);
    AddDisplayButtons(this, pLayout);
}

void CInstrumentNamesDlg::DoDataExchange(CDataExchange& dx) {
    for (int r = 0; r < 4; ++r) {
        // A group with nothing checked reports -1, which is raised to 0 and so read as Long.
        if (dx.m_bSaveAndValidate)
            m_nValues[r] = std::max(0, m_pRows[r]->checkedId());
        else
            m_pRows[r]->button(m_nValues[r])->setChecked(true);
    }
    dx.Check(IDC_HIDE, m_bHide);
}

void CInstrumentNamesDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_pScore->BeginCommand("Instrument Name Display Options", 0);
    QV::CStaffArrangement* pPart = m_pSong->GetStaffArrangement();
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    // The four values go in row order: window first and subsequent systems, then page first and
    // subsequent systems.
    pPart->SetInstrumentNameOptions(pUndo, m_nValues[0], m_nValues[1], m_nValues[2], m_nValues[3]);
    pPart->SetShowInstrumentNames(pUndo, m_bHide ? FALSE : TRUE);
    m_pSong->InvalidateLayout(pUndo);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    EndDialog(IDOK);
}

// ---- the staves of the part

CShowAndHideTracksDlg::CShowAndHideTracksDlg(QV::CStaffArrangement* pPart, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pPart(pPart) {
    setWindowTitle(QStringLiteral("Show and Hide Staves"));
    auto* pLayout = new QVBoxLayout(this);
    const std::string name = pPart->GetName().empty() ? std::string("unnamed") : pPart->GetName();
    auto* pName = new QLabel(QString::fromStdString(name), this);
    SetControlId(pName, 1185);
    pLayout->addWidget(pName);
    // One of two notes: the usual one, or the one that points at staves new to the part.
    m_pNewNote = new QLabel(QStringLiteral("One ore more new staves have been added since the "
                                           "last time you viewed this part. Optionally select "
                                           "any of the new staves to be included in this part."),
                            this);
    m_pNewNote->setWordWrap(true);
    SetControlId(m_pNewNote, IDC_NEW_NOTE);
    pLayout->addWidget(m_pNewNote);
    m_pNote = new QLabel(QStringLiteral("Select the staves this part shows."), this);
    SetControlId(m_pNote, IDC_NOTE);
    pLayout->addWidget(m_pNote);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    // The two buttons change just the selection in the list. The part is not touched, and Cancel
    // still discards what they did.
    AddSelectAllRow(this, pLayout, "Show All Staves", IDC_SHOW_ALL, "Hide All Staves", IDC_HIDE_ALL,
                    [this] { m_pList->selectAll(); },
                    [this] { m_pList->clearSelection(); });
    AddDisplayButtons(this, pLayout);
}

BOOL CShowAndHideTracksDlg::OnInitDialog() {
    // Clearing first keeps the entries from doubling if the dialog is initialized again.
    m_pList->clear();
    bool bAnyNew = false;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = m_pPart->GetFirstStaff(pos); p != nullptr; p = m_pPart->GetNextStaff(pos)) {
        // Staves without a track and the conductor's staff are not listed, so they can never
        // appear in m_staves. An opener that hides whatever is missing from the result has to
        // allow for them.
        if (p->GetTrack() == nullptr || p->GetTrack()->IsConductor())
            continue;
        // A marked staff was added to the part since the part was last viewed.
        const bool bNew = m_pPart->AreStaffMarksEnabled() && p->IsMarked();
        bAnyNew = bAnyNew || bNew;
        const std::string name = (bNew ? "(new) " : "") + p->GetTrack()->GetName();
        // QString::fromStdString reads UTF-8, hence the conversion before it. Passing the list to
        // the constructor adds the entry at once, which setSelected needs: Qt ignores it for an
        // item that is in no list.
        auto* pItem = new QListWidgetItem(QString::fromStdString(Cp1252ToUtf8(name)), m_pList);
        // The entry carries a bare pointer that OnOK casts back to the same type, so the staves
        // must outlive the dialog.
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(p)));
        pItem->setSelected(!p->IsHidden());
    }
    // Exactly one of the two notes is visible; a single new staff is enough to switch to the
    // longer one.
    m_pNewNote->setVisible(bAnyNew);
    m_pNote->setVisible(!bAnyNew);
    return CDialogWithHelp::OnInitDialog();
}

void CShowAndHideTracksDlg::OnOK() {
    // OK can be pressed again after the warning below, so the result starts empty on each attempt.
    m_staves.clear();
    for (int i = 0; i < m_pList->count(); ++i)
        if (m_pList->item(i)->isSelected())
            m_staves.push_back(static_cast<QV::CStaffDescription*>(m_pList->item(i)->data(Qt::UserRole).value<void*>()));
    // A part has to show something, so an empty selection is refused and the dialog stays open.
    if (m_staves.empty()) {
        ShowWarning("At least one staff must be selected");
        return;
    }
    EndDialog(IDOK);
}

// ---- the measures viewed

CViewMeasureRangeDlg::CViewMeasureRangeDlg(QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("View Measure Range"));
    pSong->GetMeasureNumberRange(m_nSongFirst, m_nSongLast);
    const int nNumber = pSong->GetFirstMeasureNumber();
    // The view range is kept as measure indexes from 0, while the dialog shows numbers. With a
    // first number of 5, index 3 appears as measure 8. Clamping brings a range that reaches past
    // the song back to its ends, which requires that the song's first number is not above its
    // last.
    m_nFirst = std::clamp(pSong->GetViewRangeFirstMeasure() + nNumber, m_nSongFirst, m_nSongLast);
    m_nLast = std::clamp(pSong->GetViewRangeLastMeasure() + nNumber, m_nSongFirst, m_nSongLast);
    auto* pLayout = new QVBoxLayout(this);
    auto* pForm = new QFormLayout;
    for (const auto& [label, nId] : {std::pair{"First measure:", int(IDC_FIRST)},
                                     std::pair{"Last measure:", int(IDC_LAST)}}) {
        auto* pEdit = new QLineEdit(this);
        SetControlId(pEdit, nId);
        pForm->addRow(QString::fromLatin1(label), pEdit);
    }
    pForm->addRow(QStringLiteral("Song's first measure:"), new QLabel(QString::number(m_nSongFirst), this));
    pForm->addRow(QStringLiteral("Song's last measure:"), new QLabel(QString::number(m_nSongLast), this));
    pLayout->addLayout(pForm);
    auto* pAll = new QPushButton(QStringLiteral("View All Measures"), this);
    SetControlId(pAll, IDC_VIEW_ALL);
    QObject::connect(pAll, &QPushButton::clicked, this, [this] { OnViewAll(); });
    pLayout->addWidget(pAll);
    AddDisplayButtons(this, pLayout);
}

void CViewMeasureRangeDlg::DoDataExchange(CDataExchange& dx) {
    dx.Text(IDC_FIRST, m_nFirst);
    // Each limit check directly follows the field it belongs to, so a value outside the song is
    // caught before the next field is read.
    dx.MinMaxInt(m_nFirst, m_nSongFirst, m_nSongLast);
    dx.Text(IDC_LAST, m_nLast);
    dx.MinMaxInt(m_nLast, m_nSongFirst, m_nSongLast);
}

void CViewMeasureRangeDlg::OnViewAll() {
    m_nFirst = m_nSongFirst;
    m_nLast = m_nSongLast;
    // The fields must be refreshed as well, because OnOK reads the members back from them and
    // would otherwise restore the old range.
    UpdateData(FALSE);
}

void CViewMeasureRangeDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // Each number can be within the song and the pair still reversed, such as 12 to 8. Equal
    // numbers are accepted and view a single measure.
    if (m_nFirst > m_nLast) {
        ShowWarning("First measure cannot be greater than last measure.");
        return;
    }
    const int nNumber = m_pSong->GetFirstMeasureNumber();
    // Turns the numbers back into indexes: with a first number of 5, measure 8 becomes index 3.
    // The opener reads these two members; the song's view range is not set here.
    m_nFirstIndex = m_nFirst - nNumber;
    m_nLastIndex = m_nLast - nNumber;
    EndDialog(IDOK);
}

// ---- hidden types of objects

CHideTypesOfObjectsDlg::CHideTypesOfObjectsDlg(CQLView* pView, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pView(pView) {
    setWindowTitle(QStringLiteral("Hide Types of Objects"));
    const QV::CHideTypesOfObjects& types = pView->GetStaffArrangement()->GetHiddenObjectTypes();
    // The positions stand for lyrics, chord names, rehearsal marks and sound changes, in that
    // order. The exchange relies on the same order.
    for (int i = 0; i < 4; ++i)
        m_bHide[i] = types.m_nHide[i] != 0 ? TRUE : FALSE;
    auto* pLayout = new QVBoxLayout(this);
    const std::pair<const char*, int> checks[4] = {
        {"Hide lyrics", IDC_LYRICS},
        {"Hide chord names", IDC_CHORD_NAMES},
        {"Hide rehearsal marks", IDC_REHEARSAL_MARKS},
        {"Hide instrument sound change symbols", IDC_SOUND_CHANGES}};
    for (const auto& [text, nId] : checks) {
        auto* pCheck = new QCheckBox(QString::fromLatin1(text), this);
        SetControlId(pCheck, nId);
        pLayout->addWidget(pCheck);
    }
    const char* radios[2] = {"Apply to all part arrangements", "Apply only to this part arrangement"};
    for (int i = 0; i < 2; ++i) {
        auto* pRadio = new QRadioButton(QString::fromLatin1(radios[i]), this);
        SetControlId(pRadio, IDC_ALL_PARTS + i);
        pLayout->addWidget(pRadio);
    }
    auto* pTranscribe = new QCheckBox(QStringLiteral("Transcribe chord names"), this);
    SetControlId(pTranscribe, IDC_TRANSCRIBE);
    pLayout->addWidget(pTranscribe);
    AddDisplayButtons(this, pLayout);
}

void CHideTypesOfObjectsDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_LYRICS, m_bHide[0]);
    dx.Check(IDC_CHORD_NAMES, m_bHide[1]);
    dx.Check(IDC_REHEARSAL_MARKS, m_bHide[2]);
    dx.Check(IDC_SOUND_CHANGES, m_bHide[3]);
    dx.Radio(IDC_ALL_PARTS, m_nWhere);
    dx.Check(IDC_TRANSCRIBE, m_bTranscribe);
}

void CHideTypesOfObjectsDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // When the command is refused nothing is changed, yet the dialog still closes with its usual
    // code.
    if (m_pView->BeginCommand("Hide Types of Objects", 0, FALSE, TRUE)) {
        // The wait comes before the song is read or changed, so the edits below start only once it
        // has returned.
        m_pView->GetScore()->WaitForRepaginationPause();
        QV::CSong* pSong = m_pView->GetSong();
        QV::CStaffArrangement* pPart = pSong->GetStaffArrangement();
        // Editing a copy of the current settings keeps whatever else they hold; only the four
        // flags are replaced.
        QV::CHideTypesOfObjects types = pPart->GetHiddenObjectTypes();
        for (int i = 0; i < 4; ++i)
            types.m_nHide[i] = m_bHide[i] ? 1 : 0;
        pSong->GetArrangementList()->SetHiddenObjectTypes(pSong->GetRecordingManager(),
                                                          m_nWhere == 0 ? nullptr : pPart, types);
        // Measures are invalidated before the command ends, since ending it also engraves the
        // score again and has to find them marked.
        pSong->InvalidateAllTrackMeasures(true, pSong->GetRecordingManager());
        m_pView->EndCommandAndReengrave(-1, TRUE, FALSE);
        m_pView->InvalidateScore(FALSE);
    }
    // The transcription is not done here: its own result code asks the opener for it. Both codes
    // mean that the dialog was accepted, so an opener must not test for IDOK alone.
    EndDialog(m_bTranscribe ? ID_TRANSCRIBE_CHORD_NAMES : IDOK);
}

// ---- hidden lyrics

CHideLyricsDlg::CHideLyricsDlg(const std::string& title, QV::CStaffArrangement* pPart,
                               bool bVisibleOnly, const CRangeSelection* pRange, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pPart(pPart), m_bVisibleOnly(bVisibleOnly), m_pRange(pRange) {
    setWindowTitle(QString::fromStdString(title));
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    AddDisplayButtons(this, pLayout);
}

BOOL CHideLyricsDlg::OnInitDialog() {
    dialogs::FillStaffList(m_pList, m_pPart, m_bVisibleOnly);
    for (int i = 0; i < m_pList->count(); ++i) {
        QV::CTrack* pTrack = dialogs::TrackOfEntry(m_pList, i);
        const QV::CStaffDescription* pStaff = m_pPart->FindStaffOfTrack(pTrack);
        // The range is optional and counts only when complete; the null test has to come first.
        const bool bInRange = m_pRange != nullptr && m_pRange->IsComplete() && m_pRange->IncludesTrack(pTrack);
        // Tracks in the selected range start out selected along with those whose lyrics are
        // already hidden, so pressing OK straight away adds the range to the hidden ones.
        m_pList->item(i)->setSelected(bInRange || (pStaff != nullptr && pStaff->IsHideLyrics()));
    }
    return CDialogWithHelp::OnInitDialog();
}

void CHideLyricsDlg::OnOK() {
    // Nothing has to be exchanged, and an empty selection is a valid answer here: it means that no
    // listed track hides its lyrics.
    m_tracks = dialogs::SelectedTracks(m_pList);
    EndDialog(IDOK);
}

// ---- empty staves

CHideEmptyStavesDlg::CHideEmptyStavesDlg(CUndoManager* pUndo, QV::CStaffArrangement* pPart,
                                         BOOL bHide, BOOL bNotWithControls, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_bHide(bHide), m_bNotWithControls(bNotWithControls),
      m_pUndo(pUndo), m_pPart(pPart), m_bHideAtStart(bHide) {
    setWindowTitle(QStringLiteral("Hide Empty Staves"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pHide = new QCheckBox(QStringLiteral("Hide empty staves for staves selected below."), this);
    SetControlId(pHide, IDC_HIDE);
    pLayout->addWidget(pHide);
    auto* pControls = new QCheckBox(QStringLiteral("Do not hide empty staves when staff controls"), this);
    SetControlId(pControls, IDC_NOT_WITH_CONTROLS);
    pLayout->addWidget(pControls);
    // A QCheckBox does not wrap its text, so the sentence continues in a label below it.
    pLayout->addWidget(new QLabel(QStringLiteral("(play, solo, etc.) are shown"), this));
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    AddSelectAllRow(this, pLayout, "Select All Staves", IDC_SELECT_ALL, "Unselect All Staves", IDC_UNSELECT_ALL,
                    [this] { dialogs::SelectAllEntries(m_pList, true); },
                    [this] { dialogs::SelectAllEntries(m_pList, false); });
    AddDisplayButtons(this, pLayout);
}

BOOL CHideEmptyStavesDlg::OnInitDialog() {
    dialogs::FillStaffList(m_pList, m_pPart, false);
    for (int i = 0; i < m_pList->count(); ++i)
        m_pList->item(i)->setSelected(dialogs::TrackOfEntry(m_pList, i)->IsHideWhenEmpty());
    return CDialogWithHelp::OnInitDialog();
}

void CHideEmptyStavesDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_HIDE, m_bHide);
    dx.Check(IDC_NOT_WITH_CONTROLS, m_bNotWithControls);
}

void CHideEmptyStavesDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    for (int i = 0; i < m_pList->count(); ++i) {
        QV::CTrack* pTrack = dialogs::TrackOfEntry(m_pList, i);
        const bool bSelected = m_pList->item(i)->isSelected();
        // Only tracks whose setting differs are written, so pressing OK on an untouched list
        // records nothing for undo and leaves m_bChanged alone.
        if (pTrack->IsHideWhenEmpty() != bSelected) {
            pTrack->SetHideWhenEmpty(m_pUndo, bSelected);
            m_bChanged = true;
        }
    }
    // The flags are compared as truth values, because two BOOLs can both be true and still hold
    // different numbers.
    if ((m_bHide != FALSE) != (m_bHideAtStart != FALSE))
        m_bChanged = true;
    EndDialog(IDOK);
}

// ---- Easy-Note letters

CEasyNoteTracksDlg::CEasyNoteTracksDlg(QV::CStaffArrangement* pPart, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pPart(pPart) {
    setWindowTitle(QStringLiteral("Show Easy Notes"));
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    AddDisplayButtons(this, pLayout);
}

BOOL CEasyNoteTracksDlg::OnInitDialog() {
    m_pList->clear();
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = m_pPart->GetFirstStaff(pos); p != nullptr; p = m_pPart->GetNextStaff(pos)) {
        QV::CTrack* pTrack = p->GetTrack();
        // Conductor, drum and hidden staves are left out, so their absence from m_tracks does not
        // mean that the user unselected them. The null test comes first because the others use the
        // track.
        if (pTrack == nullptr || pTrack->IsConductor() || pTrack->IsDrum() || p->IsHidden())
            continue;
        auto* pItem = new QListWidgetItem(QString::fromStdString(pTrack->GetName()), m_pList);
        // The entry holds the track, unlike the Show and Hide list, which holds the staff; OnOK
        // passes this list to SelectedTracks, which returns tracks.
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(pTrack)));
        pItem->setSelected(p->GetEasyNotesOption1() != 0);
    }
    return CDialogWithHelp::OnInitDialog();
}

void CEasyNoteTracksDlg::OnOK() {
    // An empty result is allowed and means that no listed track is to show the letters. The staves
    // keep their settings until the opener applies it.
    m_tracks = dialogs::SelectedTracks(m_pList);
    EndDialog(IDOK);
}
