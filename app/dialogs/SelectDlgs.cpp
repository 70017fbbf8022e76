/*
 * Lets the user say what a command should act on: one staff, a span of staves with a measure
 * range, or a controller number. The accepted choice stays in the dialog object, to be read once
 * the dialog has ended with IDOK. The staff dialog fills its list in OnInitDialog, whereas the
 * controller dialog fills its own in the constructor from a single scan of the events, so later
 * changes to the song do not show there. The range dialog leaves the typed fields to its base
 * class and adds a button and a check of the order.
 */
#include "app/dialogs/SelectDlgs.h"

#include "app/dialogs/DialogControls.h"
#include "app/dialogs/StaffLists.h"
#include "app/dialogs/TranscriptionOptionsDlg.h"
#include "platform/ui/UiTypes.h"
#include "app/view/RangeSelection.h"
#include "engine/song/Song.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <set>

// ---- one staff

CSelectTrackDlg::CSelectTrackDlg(const std::string& title, QV::CStaffArrangement* pArrangement,
                                 bool bVisibleOnly, QV::CTrack* pPreselected, UINT nIDTemplate,
                                 QWidget* pParent)
    : CDialogWithHelp(nIDTemplate, pParent), m_pArrangement(pArrangement),
      m_bVisibleOnly(bVisibleOnly), m_pPreselected(pPreselected) {
    setWindowTitle(QString::fromStdString(title));
    auto* pLayout = new QVBoxLayout(this);
    auto* pLabel = new QLabel(QStringLiteral("Select staff:"), this);
    SetControlId(pLabel, IDC_LABEL);
    pLayout->addWidget(pLabel);
    m_pList = new QListWidget(this);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The action role makes the button neither accept nor reject, so the options open on top and
    // the staff list is still there afterwards.
    QPushButton* pOptions =
        pButtons->addButton(QStringLiteral("Transcription Options"), QDialogButtonBox::ActionRole);
    SetControlId(pOptions, IDC_TRANSCRIPTION_OPTIONS);
    QObject::connect(pOptions, &QPushButton::clicked, this, [this] {
        CTranscriptionOptionsDlg dialog(this);
        RunDialogModal(dialog);
    });
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

BOOL CSelectTrackDlg::OnInitDialog() {
    dialogs::FillStaffList(m_pList, m_pArrangement, m_bVisibleOnly);
    // Entries are matched by track, not by position, since the list may leave staves out. Without
    // a match no row is made current here.
    for (int i = 0; i < m_pList->count(); ++i)
        if (dialogs::TrackOfEntry(m_pList, i) == m_pPreselected)
            m_pList->setCurrentRow(i);
    return CDialogWithHelp::OnInitDialog();
}

void CSelectTrackDlg::OnOK() {
    QListWidgetItem* pItem = m_pList->currentItem();
    // A row can be current without being selected, so both are tested. On a refusal the dialog
    // stays open and m_pTrack keeps its value, null at first.
    if (pItem == nullptr || !pItem->isSelected()) {
        ShowWarning("Please select a staff, or click the Cancel button.");
        return;
    }
    m_pTrack = dialogs::TrackOfEntry(m_pList, m_pList->row(pItem));
    EndDialog(IDOK);
}

// ---- a region

namespace {

// The part's first and last staves but the conductor's.
void PartEnds(QV::CSong* pSong, QV::CTrack*& pFirst, QV::CTrack*& pLast) {
    // Both results are left untouched when there is no arrangement or no staff qualifies, so the
    // caller must set them to null beforehand.
    const QV::CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    if (pArrangement == nullptr)
        return;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos, true)) {
        QV::CTrack* pTrack = p->GetTrack();
        // Hidden staves are passed over as well. With staves conductor, A, B (hidden) and C, the
        // ends are A and C; with A alone, both ends are A.
        if (pTrack == nullptr || pTrack->IsConductor() || p->IsHidden())
            continue;
        if (pFirst == nullptr)
            pFirst = pTrack;
        pLast = pTrack;
    }
}

// Gives the track itself when there is one, else the part's first or last visible staff. The
// result is still null when the part has no such staff.
QV::CTrack* FirstOrPart(QV::CSong* pSong, QV::CTrack* pTrack, bool bFirst) {
    if (pTrack != nullptr)
        return pTrack;
    QV::CTrack* pFirst = nullptr;
    QV::CTrack* pLast = nullptr;
    PartEnds(pSong, pFirst, pLast);
    return bFirst ? pFirst : pLast;
}

} // namespace

CSelectRangeDlg::CSelectRangeDlg(QV::CSong* pSong, QV::CTrack* pFirst, QV::CTrack* pLast,
                                 const QV::CLocation& from, const QV::CLocation& to,
                                 QWidget* pParent)
    : CRangeDlg(IDD, pSong, true, true, FirstOrPart(pSong, pFirst, true),
                FirstOrPart(pSong, pLast, false), from, to, true, pParent) {
    setWindowTitle(QStringLiteral("Select Range"));
    auto* pAll = new QPushButton(QStringLiteral("Select All Staves"), this);
    SetControlId(pAll, IDC_SELECT_ALL);
    QObject::connect(pAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
    ExtraLayout()->addWidget(pAll);
}

// Widens only the staff choice to the whole list; the measures typed in stay as they are. An empty
// list has no index 0 to choose, hence the early return.
void CSelectRangeDlg::OnSelectAll() {
    if (FromStaffCombo()->count() == 0)
        return;
    FromStaffCombo()->setCurrentIndex(0);
    ToStaffCombo()->setCurrentIndex(ToStaffCombo()->count() - 1);
}

void CSelectRangeDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    QV::CConductor* pConductor = m_pSong->GetConductor();
    QV::CLocation from;
    QV::CLocation to;
    // The typed numbers are turned into locations before they are compared, because the fields
    // cannot be compared one by one: from measure 4 beat 3 to measure 5 beat 1 runs forward
    // although the beat goes down.
    pConductor->MeasureBeatTickToLocation(m_nFromMeasure, m_nFromBeat, m_nFromTick, from);
    pConductor->MeasureBeatTickToLocation(m_nToMeasure, m_nToBeat, m_nToTick, to);
    if (from > to) {
        ShowWarning("The 'from' location must be less than the 'to' location.");
        return;
    }
    if (!ValidateRange())
        return;
    EndDialog(IDOK);
}

// ---- controller type

CSelectGenericControlTypeDlg::CSelectGenericControlTypeDlg(int nCurrent, QV::CStaffArrangement* pPart,
                                                           const CRangeSelection* pRange, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nController(nCurrent) {
    setWindowTitle(QStringLiteral("Select Type of Controller Data"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pNote = new QLabel(QStringLiteral("An asterisk (*) next to the controller type number indicates "
                                            "that there is at least one event of that type for the "
                                            "selected staff(s), or for all staves if none are selected."),
                             this);
    pNote->setWordWrap(true);
    pLayout->addWidget(pNote);
    m_pList = new QListWidget(this);
    // Sorting is on before the rows go in, so each one lands in its place by its text and the row
    // order need not be that of the table.
    m_pList->setSortingEnabled(true);
    SetControlId(m_pList, IDC_LIST);
    pLayout->addWidget(m_pList);
    // The controllers that have events in the staves looked at.
    std::set<int> used;
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos)) {
        QV::CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor() || p->IsHidden())
            continue;
        // A range narrows the scan only when it is complete; a missing or incomplete one lets
        // every visible staff count.
        if (pRange != nullptr && pRange->IsComplete() && !pRange->IncludesTrack(pTrack))
            continue;
        // Passing null asks for the track's first event. The cast below relies on the
        // IsControlChange test before it.
        for (QV::CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr; e = e->GetNext())
            if (e->IsControlChange())
                used.insert(static_cast<QV::CEventControlChange*>(e)->GetController());
    }
    int nCount = 0;
    const QV::CControllerInfo* pTable = QV::GetControllerTable(nCount);
    QListWidgetItem* pCurrent = nullptr;
    for (int i = 0; i < nCount; ++i) {
        const int n = pTable[i].nNumber;
        // These three get no row. If nCurrent is one of them, nothing is preselected, and OK
        // without a choice hands the same number back.
        if (n == 7 || n == 10 || n == 64)
            continue;
        char text[160];
        // Padding the number to three places keeps the text order numeric: controller 2 gives "(
        // 2) ..." and sorts before "( 11*) ...", where unpadded text would put 11 first. A name
        // too long for the buffer is cut off.
        std::snprintf(text, sizeof text, "(%3i%s) %s", n, used.count(n) != 0 ? "*" : "",
                      pTable[i].pszName != nullptr ? pTable[i].pszName : "");
        auto* pItem = new QListWidgetItem(QString::fromLatin1(text), m_pList);
        // The number travels with the item, as the row says nothing about the table index once the
        // list is sorted.
        pItem->setData(Qt::UserRole, n);
        if (n == nCurrent)
            pCurrent = pItem;
    }
    if (pCurrent != nullptr)
        m_pList->setCurrentItem(pCurrent);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
}

// Without a selected row m_nController keeps the number given to the constructor, so OK always
// ends the dialog with a value.
void CSelectGenericControlTypeDlg::OnOK() {
    if (QListWidgetItem* pItem = m_pList->currentItem(); pItem != nullptr && pItem->isSelected())
        m_nController = pItem->data(Qt::UserRole).toInt();
    EndDialog(IDOK);
}
