/*
 * Handles the parts of a song, each a CStaffArrangement that shows or hides the staves of the
 * tracks. The dialogs fill their lists in OnInitDialog with part or track pointers as item data,
 * and OnOK turns the chosen rows back into pointers. CAddPartDlg edits the song itself; the others
 * just record a name or a choice. ExtractParts, CopyFormatting and ApplyPartTemplate make their
 * changes in one pattern: begin a command, wait for the repagination pause, edit with the song's
 * recording manager, invalidate the measures and have the notation built again.
 */
#include "app/dialogs/PartDlgs.h"

#include "app/dialogs/DialogControls.h"
#include "app/dialogs/StaffLists.h"
#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/ModelText.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Call it after the other widgets are in the layout, since the buttons go in at the end. accept
// and reject are virtual, so an override in the dialog's class runs. The box is returned for
// callers that want to change a button.
QDialogButtonBox* AddPartButtons(CDialogWithHelp* pDialog, QVBoxLayout* pLayout) {
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, pDialog);
    pDialog->AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, pDialog, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, pDialog, &QDialog::reject);
    pLayout->addWidget(pButtons);
    return pButtons;
}

// Stores the bare pointer as void*, without ownership: the part has to outlive the list entry.
// PartOf is the counterpart and has to cast back to the same type.
QVariant PartData(const QV::CStaffArrangement* pPart) {
    return QVariant::fromValue(static_cast<void*>(const_cast<QV::CStaffArrangement*>(pPart)));
}

QV::CStaffArrangement* PartOf(const QVariant& data) {
    return static_cast<QV::CStaffArrangement*>(data.value<void*>());
}

// Whether the part shows every staff of the song but the conductor's.
bool ShowsEveryStaff(const QV::CStaffArrangement* pPart) {
    POSITION pos = nullptr;
    // A staff without a track and the conductor's staff are passed over, so hiding them does not
    // count. A part with no staves at all ends as showing every staff.
    for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
        if (p->IsHidden() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
            return false;
    return true;
}

} // namespace

// ---- the list of named parts

CStaffArrangementListBox::CStaffArrangementListBox(QWidget* pParent) : QListWidget(pParent) {
    // In this mode a click toggles one row and leaves the others as they are.
    setSelectionMode(QAbstractItemView::MultiSelection);
}

// Lists the named parts in the song's order, with each one selected. Unnamed parts are left out,
// so the list can be empty.
void CStaffArrangementListBox::Fill(const QV::CSong* pSong) {
    clear();
    for (QV::CStaffArrangement* p = pSong->GetArrangementList()->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        if (p->GetName().empty())
            continue;
        auto* pItem = new QListWidgetItem(ShownName(p->GetName()), this);
        pItem->setData(Qt::UserRole, PartData(p));
        // Works because the constructor above has already put the item into the list; an item
        // outside a list cannot be selected.
        pItem->setSelected(true);
    }
}

void CStaffArrangementListBox::SelectAll() {
    for (int i = 0; i < count(); ++i)
        item(i)->setSelected(true);
}

void CStaffArrangementListBox::SelectNone() {
    for (int i = 0; i < count(); ++i)
        item(i)->setSelected(false);
}

// Appends in row order and does not clear the vector, so a caller that reuses one has to empty it
// first.
void CStaffArrangementListBox::GetSelected(std::vector<QV::CStaffArrangement*>& parts) const {
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            parts.push_back(PartOf(item(i)->data(Qt::UserRole)));
}

// ---- the part name

CPartNameDlg::CPartNameDlg(const std::string& title, const QV::CListStaffArrangement* pParts,
                           const std::string& initialName, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_strName(initialName), m_pParts(pParts),
      m_strInitial(initialName) {
    setWindowTitle(QString::fromStdString(title));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Part Name:"), this));
    auto* pEdit = new QLineEdit(this);
    SetControlId(pEdit, IDC_NAME);
    pLayout->addWidget(pEdit);
    AddPartButtons(this, pLayout);
}

void CPartNameDlg::DoDataExchange(CDataExchange& dx) {
    dx.ModelText(IDC_NAME, m_strName);
}

void CPartNameDlg::OnOK() {
    // Copies the field into m_strName; until then the member still holds the initial name, and the
    // checks below would test that.
    if (!UpdateData(TRUE))
        return;
    if (m_strName.empty()) {
        ShowWarning("The new part name cannot be blank.");
        return;
    }
    // The initial name passes even if a part has it, so confirming "Flute" unchanged is accepted
    // while changing it to an existing "Oboe" is refused. Without a list of parts the test is
    // skipped.
    if (m_strName != m_strInitial && m_pParts != nullptr && m_pParts->FindByName(m_strName) != nullptr) {
        ShowWarning("A part with this name already exists.");
        return;
    }
    EndDialog(IDOK);
}

// ---- the part to show

CSelectPartDlg::CSelectPartDlg(QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Select Part"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Select previously named part:"), this));
    m_pList = new QListWidget(this);
    // Sorting moves rows as entries are added, so OnInitDialog remembers the current part's item
    // and not its row number.
    m_pList->setSortingEnabled(true);
    SetControlId(m_pList, IDC_PARTS);
    pLayout->addWidget(m_pList);
    AddPartButtons(this, pLayout);
}

// Offers the named parts, plus "All Staves" when no named part shows every staff. If the song has
// no named part, its first part is offered as "unnamed part".
BOOL CSelectPartDlg::OnInitDialog() {
    m_pList->clear();
    QV::CStaffArrangement* pCurrent = m_pSong->GetStaffArrangement();
    QV::CStaffArrangement* pEveryStaff = nullptr;
    bool bNamedShowsAll = false;
    QListWidgetItem* pCurrentItem = nullptr;
    for (QV::CStaffArrangement* p = m_pSong->GetArrangementList()->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        const bool bAll = ShowsEveryStaff(p);
        // Taken before unnamed parts are skipped, so an unnamed part can stand behind the "All
        // Staves" entry.
        if (bAll && pEveryStaff == nullptr)
            pEveryStaff = p;
        if (p->GetName().empty())
            continue;
        bNamedShowsAll = bNamedShowsAll || bAll;
        auto* pItem = new QListWidgetItem(ShownName(p->GetName()), m_pList);
        pItem->setData(Qt::UserRole, PartData(p));
        if (p == pCurrent)
            pCurrentItem = pItem;
    }
    if (m_pList->count() > 0) {
        if (!bNamedShowsAll) {
            auto* pItem = new QListWidgetItem(QStringLiteral("All Staves"), m_pList);
            // The pointer is null when no part shows every staff. The extra flag in the next role
            // still marks the entry, so OnOK can then give a null m_pChosen together with a true
            // m_bAllStaves.
            pItem->setData(Qt::UserRole, PartData(pEveryStaff));
            pItem->setData(Qt::UserRole + 1, true);
        }
    } else if (QV::CStaffArrangement* pFirst = m_pSong->GetArrangementList()->GetFirst()) {
        pCurrentItem = new QListWidgetItem(QStringLiteral("unnamed part"), m_pList);
        pCurrentItem->setData(Qt::UserRole, PartData(pFirst));
    }
    // When the part on view is unnamed and named ones exist, nothing is preselected and the user
    // has to pick.
    if (pCurrentItem != nullptr)
        m_pList->setCurrentItem(pCurrentItem);
    return CDialogWithHelp::OnInitDialog();
}

void CSelectPartDlg::OnOK() {
    QListWidgetItem* pItem = m_pList->currentItem();
    // An item can be current without being selected, so both are tested.
    if (pItem == nullptr || !pItem->isSelected()) {
        ShowWarning("Please select a part name.");
        return;
    }
    m_pChosen = PartOf(pItem->data(Qt::UserRole));
    // Entries that never had this role set give an invalid value, which toBool reads as false.
    m_bAllStaves = pItem->data(Qt::UserRole + 1).toBool();
    EndDialog(IDOK);
}

// ---- the part to delete

CDeletePartDlg::CDeletePartDlg(const QV::CListStaffArrangement* pParts,
                               QV::CStaffArrangement* pPreselected, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pParts(pParts), m_pPreselected(pPreselected) {
    setWindowTitle(QStringLiteral("Delete Part"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Selected part to delete:"), this));
    m_pCombo = new QComboBox(this);
    SetControlId(m_pCombo, IDC_PARTS);
    pLayout->addWidget(m_pCombo);
    QDialogButtonBox* pButtons = AddPartButtons(this, pLayout);
    // Changes just the text: the button keeps its role and still triggers accepted.
    pButtons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Delete Part"));
}

BOOL CDeletePartDlg::OnInitDialog() {
    m_pCombo->clear();
    std::vector<std::pair<std::string, QV::CStaffArrangement*>> parts;
    for (QV::CStaffArrangement* p = m_pParts->GetFirst(); p != nullptr; p = p->GetNextArrangement())
        if (!p->GetName().empty())
            parts.emplace_back(p->GetName(), p);
    // Compares plain bytes, so capitals come before small letters: "Zither" stands ahead of
    // "alto". Parts with the same name keep the song's order.
    std::stable_sort(parts.begin(), parts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, pPart] : parts) {
        m_pCombo->addItem(ShownName(name), PartData(pPart));
        if (pPart == m_pPreselected)
            m_pCombo->setCurrentIndex(m_pCombo->count() - 1);
    }
    // A combo box selects its first entry by itself when it is filled. If that is not the part
    // asked for, because the latter is null, unnamed or not in the list, the selection is cleared,
    // so that no part is offered for deletion by accident.
    if (m_pCombo->currentIndex() >= 0 && PartOf(m_pCombo->currentData()) != m_pPreselected)
        m_pCombo->setCurrentIndex(-1);
    return CDialogWithHelp::OnInitDialog();
}

void CDeletePartDlg::OnOK() {
    if (m_pCombo->currentIndex() < 0) {
        ShowWarning("Please selete a part that you wish to delete.");
        return;
    }
    m_pChosen = PartOf(m_pCombo->currentData());
    EndDialog(IDOK);
}

// ---- a new part from chosen staves

CAddPartDlg::CAddPartDlg(CQLView* pView, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pView(pView) {
    setWindowTitle(QStringLiteral("Extract Part"));
    auto* pLayout = new QVBoxLayout(this);
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    auto* pAll = new QPushButton(QStringLiteral("Select All Staves"), this);
    SetControlId(pAll, IDC_SELECT_ALL);
    QObject::connect(pAll, &QPushButton::clicked, this, [this] { dialogs::SelectAllEntries(m_pList, true); });
    pLayout->addWidget(pAll);
    auto* pMute = new QCheckBox(QStringLiteral("Mute the staves not displayed"), this);
    SetControlId(pMute, IDC_MUTE_OTHERS);
    pLayout->addWidget(pMute);
    AddPartButtons(this, pLayout);
}

// A complete range selection in the view decides which staves start selected; without one the rows
// stay as FillStaffList left them.
BOOL CAddPartDlg::OnInitDialog() {
    dialogs::FillStaffList(m_pList, m_pView->GetStaffArrangement(), false);
    const CRangeSelection& region = m_pView->GetRangeSelection();
    if (region.IsComplete())
        for (int i = 0; i < m_pList->count(); ++i)
            m_pList->item(i)->setSelected(region.IncludesTrack(dialogs::TrackOfEntry(m_pList, i)) != FALSE);
    return CDialogWithHelp::OnInitDialog();
}

void CAddPartDlg::DoDataExchange(CDataExchange& dx) {
    dx.Check(IDC_MUTE_OTHERS, m_bMuteOthers);
}

// Ends in one of three ways: it switches to a part that already fits the chosen staves, it makes a
// new part, or it returns with the dialog still open when the data exchange, the name dialog or
// the start of the command does not succeed.
void CAddPartDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    const std::vector<QV::CTrack*> tracks = dialogs::SelectedTracks(m_pList);
    QV::CSong* pSong = m_pView->GetSong();
    QV::CListStaffArrangement* pParts = pSong->GetArrangementList();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // A part found for these tracks is shown instead of creating a second one, so no name is asked
    // for. An empty choice does not take this branch.
    if (QV::CStaffArrangement* pShowing = pParts->FindArrangementShowing(tracks, nullptr);
        pShowing != nullptr && !tracks.empty()) {
        if (m_pView->BeginCommand("Select Part", 0, FALSE, TRUE)) {
            m_pView->GetScore()->WaitForRepaginationPause();
            pSong->SetStaffArrangement(pUndo, pShowing);
            pShowing->ClearStaffMarks(pUndo);
            pSong->InvalidateAllTrackMeasures(true, pUndo);
            m_pView->GetScore()->UpdateNotation(-1, TRUE, 0);
            m_pView->InvalidateScore(FALSE);
        }
        EndDialog(IDOK);
        return;
    }
    // A single chosen track lends its name as the proposal; for several the field starts empty.
    std::string proposal =
        tracks.size() == 1 && tracks.front() != nullptr ? tracks.front()->GetName() : std::string();
    // CPartNameDlg accepts its initial name without looking for duplicates, so a name already in
    // use must not be passed as the proposal.
    if (!proposal.empty() && pParts->FindByName(proposal) != nullptr)
        proposal.clear();
    CPartNameDlg name("Part Name for New Selection of Staves", pParts, proposal, this);
    // The name is asked for before the command begins, so cancelling here leaves the song
    // untouched and no step to undo.
    if (RunDialogModal(name) != IDOK)
        return;
    GetUserMessages().SetStatusText("Extracting part...");
    if (!m_pView->BeginCommand("Select Part", 0, FALSE, TRUE)) {
        // The status text was set before the command was refused, so this way out has to reset it
        // too.
        GetUserMessages().SetDefaultStatusText();
        return;
    }
    m_pView->GetScore()->WaitForRepaginationPause();
    m_pView->ClearSelection(FALSE);
    // The new part starts as a copy of the one on view, so what the loop below does not change is
    // carried over. It becomes the current part before it is named and its staves are set.
    QV::CStaffArrangement* pCopy = m_pView->GetStaffArrangement()->CreateCopy(pUndo, pParts);
    pSong->SetStaffArrangement(pUndo, pCopy);
    pCopy->SetName(pUndo, name.m_strName, false);
    POSITION pos = nullptr;
    for (QV::CStaffDescription* p = pCopy->GetFirstStaff(pos); p != nullptr; p = pCopy->GetNextStaff(pos)) {
        QV::CTrack* pTrack = p->GetTrack();
        // The conductor's staff keeps the state it had in the copied part.
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        const bool bChosen = std::find(tracks.begin(), tracks.end(), pTrack) != tracks.end();
        p->SetHidden(pUndo, !bChosen);
        // Switches off play for the staves left out. Without the option they are hidden but keep
        // the play state of the copied part.
        if (m_bMuteOthers && !bChosen)
            p->SetPlay(pUndo, false);
        // Asked after the play change so that the answer can take it into account. The track's
        // mute is then brought into line with the new part, and written only where it differs.
        const bool bSilent = pCopy->IsStaffSilent(p);
        if (pTrack->IsMuted() != bSilent)
            pTrack->SetMuted(pUndo, bSilent);
    }
    pCopy->ClearStaffMarks(pUndo);
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    m_pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    GetUserMessages().SetDefaultStatusText();
    m_pView->InvalidateScore(FALSE);
    EndDialog(IDOK);
}

// ---- one part per staff

CExtractPartsDlg::CExtractPartsDlg(QV::CSong* pSong, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Extract Parts"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Select the staves for which you want to extract a "
                                                 "part, one part per staff."),
                                  this));
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    AddSelectAllRow(this, pLayout, "Select All Staves", IDC_SELECT_ALL, "Unselect All Staves", IDC_UNSELECT_ALL,
                    [this] { dialogs::SelectAllEntries(m_pList, true); },
                    [this] { dialogs::SelectAllEntries(m_pList, false); });
    pLayout->addWidget(new QLabel(QStringLiteral("NOTE: To create parts that have two or more staves, "
                                                 "use the Select Part command in the Staff menu."),
                                  this));
    AddPartButtons(this, pLayout);
}

// Lists the song's tracks and not the staves of the part on view, so a staff hidden there can
// still be chosen. The conductor is left out because ExtractParts adds it to each part itself.
BOOL CExtractPartsDlg::OnInitDialog() {
    m_pList->clear();
    QV::CTrackList* pTracks = m_pSong->GetTrackList();
    POSITION pos = nullptr;
    for (QV::CTrack* p = pTracks->GetFirstTrack(pos); p != nullptr; p = pTracks->GetNextTrack(pos)) {
        if (p->IsConductor())
            continue;
        auto* pItem = new QListWidgetItem(ShownName(p->GetName()), m_pList);
        pItem->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(p)));
        pItem->setSelected(true);
    }
    return CDialogWithHelp::OnInitDialog();
}

// An empty choice is accepted: ExtractParts returns FALSE for an empty list before it begins a
// command.
void CExtractPartsDlg::OnOK() {
    m_tracks = dialogs::SelectedTracks(m_pList);
    EndDialog(IDOK);
}

// ---- formatting to other parts

CCopyFormattingDlg::CCopyFormattingDlg(QV::CSong* pSong, QV::CStaffArrangement* pSource, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_pSong(pSong) {
    setWindowTitle(QStringLiteral("Copy Formatting to Other Parts"));
    auto* pLayout = new QVBoxLayout(this);
    // The source part serves for this label alone and is not kept, but it must not be null.
    auto* pSourceName = new QLabel(ShownName(pSource->GetName()), this);
    SetControlId(pSourceName, IDC_SOURCE);
    pLayout->addWidget(pSourceName);
    m_pList = new CStaffArrangementListBox(this);
    SetControlId(m_pList, IDC_PARTS);
    pLayout->addWidget(m_pList);
    AddSelectAllRow(this, pLayout, "Select All Parts", IDC_SELECT_ALL, "Unselect All Parts", IDC_UNSELECT_ALL,
                    [this] { m_pList->SelectAll(); },
                    [this] { m_pList->SelectNone(); });
    AddPartButtons(this, pLayout);
}

BOOL CCopyFormattingDlg::OnInitDialog() {
    // The list includes the source part if it has a name; CopyFormatting passes over it.
    m_pList->Fill(m_pSong);
    return CDialogWithHelp::OnInitDialog();
}

void CCopyFormattingDlg::OnOK() {
    // GetSelected appends, so parts left from an earlier call would otherwise stay in the result.
    m_parts.clear();
    m_pList->GetSelected(m_parts);
    EndDialog(IDOK);
}

namespace dialogs {

// Makes one new part per track in a single command and returns FALSE if there is nothing to do or
// the command is refused. For a flute and an oboe it adds two parts, each with the conductor's
// staff first and then its own track. The tracks must not be null.
BOOL ExtractParts(CQLView& view, const std::vector<QV::CTrack*>& tracks,
                  const QV::CStaffArrangement* pTemplate) {
    // The order matters: an empty list is turned away before BeginCommand runs, so no command is
    // opened for it.
    if (tracks.empty() || !view.BeginCommand("Extract Parts", 0, FALSE, TRUE))
        return FALSE;
    view.GetScore()->WaitForRepaginationPause();
    QV::CSong* pSong = view.GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    QV::CConductor* pConductor = pSong->GetConductor();
    const QV::CStaffDescription* pSourceConductor =
        pSong->GetStaffArrangement() != nullptr
            ? pSong->GetStaffArrangement()->FindStaffOfTrack(pConductor)
            : nullptr;
    view.ClearSelection(FALSE);
    // Each part shows the conductor's staff and its track's; the part shown stays current.
    for (QV::CTrack* pTrack : tracks) {
        auto* pPart = new QV::CStaffArrangement(pUndo, pSong->GetArrangementList());
        QV::CStaffDescription* pStaff = pPart->AddStaff(pUndo, pConductor, true, nullptr);
        // Carries the conductor's play state over from the part on view; with no such part or
        // staff the new staff keeps what AddStaff gave it.
        if (pSourceConductor != nullptr)
            pStaff->SetPlay(pUndo, pSourceConductor->IsPlay());
        pPart->SetName(pUndo, pTrack->GetName(), true);
        pPart->AddStaff(pUndo, pTrack, true, nullptr);
        // The template is optional and is copied once both staves are in the part, so the copy
        // finds them there.
        if (pTemplate != nullptr)
            pPart->CopyLayoutFrom(pUndo, pTemplate);
    }
    // The other tracks join each new part as hidden staves.
    pSong->SyncStaffArrangements(pUndo);
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    view.EndCommandAndReengrave(-1, TRUE, FALSE);
    view.InvalidateScore(FALSE);
    return TRUE;
}

// Copies the layout of one part to the others as one undoable command. FALSE means that no target
// was given or the command did not begin.
BOOL CopyFormatting(CQLView& view, QV::CStaffArrangement* pSource,
                    const std::vector<QV::CStaffArrangement*>& targets) {
    if (targets.empty() || !view.BeginCommand("Copy Formatting to Other Parts", 0, FALSE, TRUE))
        return FALSE;
    view.GetScore()->WaitForRepaginationPause();
    QV::CSong* pSong = view.GetSong();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // The source can be among the targets and is skipped, so it is not copied onto itself.
    for (QV::CStaffArrangement* pTarget : targets)
        if (pTarget != pSource)
            pTarget->CopyLayoutFrom(pUndo, pSource);
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    view.GetScore()->UpdateNotation(-1, TRUE, 0);
    view.InvalidateScore(FALSE);
    return TRUE;
}

// FALSE means that the command was refused. A file without a usable part, or a view without one,
// returns TRUE with nothing changed.
BOOL ApplyPartTemplate(CQLView& view, const std::string& path) {
    // Owns the loaded song until the function returns. pSource points into it, so the song has to
    // live past CopyLayoutFrom, and the pointer must not be kept.
    std::unique_ptr<QV::CSong> pTemplate(
        QV::CSong::LoadFromFile(path, nullptr, nullptr, nullptr, nullptr));
    QV::CStaffArrangement* pPart = view.GetStaffArrangement();
    const QV::CStaffArrangement* pSource =
        pTemplate != nullptr ? pTemplate->GetStaffArrangement() : nullptr;
    // A file that does not load, or has no part, leaves no empty step in the Edit menu.
    if (pSource == nullptr || pPart == nullptr)
        return TRUE;
    if (!view.BeginCommand("Apply Template to Part", 0, FALSE, TRUE))
        return FALSE;
    view.GetScore()->WaitForRepaginationPause();
    CUndoManager* pUndo = view.GetSong()->GetRecordingManager();
    pPart->CopyLayoutFrom(pUndo, pSource);
    view.GetSong()->InvalidateAllTrackMeasures(true, pUndo);
    view.EndCommandAndReengrave(-1, TRUE, TRUE);
    view.InvalidateScore(FALSE);
    return TRUE;
}

void RunApplyPartTemplate(CQLView& view) {
    std::string folder;
    GetShellSettings().GetTemplatesFolder(folder);
    // The length is given because the filter contains null characters: 17 for the label, a null, 5
    // for the pattern and two closing nulls make 25. Without it the string would end after the
    // label, so a change of the text needs a new count.
    CCustomFileDialog dialog(TRUE, FALSE, "vqs", std::string("Note File (*.vqs)\0*.vqs\0\0", 25),
                             folder, &view);
    dialog.setWindowTitle(QStringLiteral("Open"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The test for an empty list protects the front() below, which needs at least one file.
    if (RunDialogModal(dialog) != IDOK || dialog.selectedFiles().isEmpty())
        return;
    ApplyPartTemplate(view, dialog.selectedFiles().front().toStdString());
}

} // namespace dialogs
