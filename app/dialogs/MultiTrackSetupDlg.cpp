/*
 * Runs the setup of a song's staves as one transaction that is either kept or rolled back whole. A
 * grid lists the staves, and the single-staff controls inherited from COneTrackSetupDlg show the
 * grid's current row. Adding, deleting and moving act on a working copy of the staff arrangement,
 * while track changes go straight to the song's tracks through the undo manager. Leaving a row
 * applies its controls to its track; OK applies the last one, writes the names from the grid and
 * makes the working copy the song's arrangement. Cancel undoes nothing by itself:
 * RunAllStavesSetup aborts the transaction.
 */
#include "app/dialogs/MultiTrackSetupDlg.h"

#include "app/dialogs/DialogControls.h"

#include "app/shell/help/HelpTables.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/ModelText.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <sstream>

// When set, RunAllStavesSetup hands the constructed dialog to this function instead of calling
// exec(). It must return IDOK for the changes to be kept; any other value aborts the transaction.
std::function<int(CMultiTrackSetupDlg& dialog)> g_runAllStavesSetup;

// Expects an open transaction on the song, because the working copy is already created here
// through pUndo. pArrangement and pSong are dereferenced at once and must not be null; pManager
// and pConfig are tested before use here.
CMultiTrackSetupDlg::CMultiTrackSetupDlg(CUndoManager* pUndo, QV::CSong* pSong,
                                         QV::CStaffArrangement* pArrangement,
                                         QV::CTrack* pCurrentTrack, bool bAllowNoteheadStyle,
                                         QV::CMidiDeviceConfigManager* pManager,
                                         QV::CMidiDeviceConfig* pConfig, CView* pView,
                                         QWidget* pParent)
    : COneTrackSetupDlg(pUndo, pView, pSong, pCurrentTrack, bAllowNoteheadStyle, pManager, pConfig,
                        IDD_ALL_STAVES, pParent) {
    m_pWorking = pArrangement->CreateCopy(pUndo, pSong->GetArrangementList());
    m_pGrid = new CTrackGridCtl(pUndo, pSong, pManager, pConfig, this);
    SetControlId(m_pGrid, IDC_GRID);
    m_pGrid->SetArrangement(m_pWorking);
    m_pGrid->SetCurrentTrack(pCurrentTrack);
    m_pGrid->setMinimumHeight(160);
    // Both callbacks end in LoadCurrentRow, but only a row change first applies the controls to
    // the row being left.
    m_pGrid->m_onRowChanged = [this](int nRow) { OnRowChanged(nRow); };
    m_pGrid->m_onStavesChanged = [this] { LoadCurrentRow(); };
    // The grid above the controls; OK, Cancel, the four staff buttons and Help stacked at
    // the right edge, placed on every size change.
    auto* pBody = qobject_cast<QVBoxLayout*>(layout());
    // Inserted at index 0, so the grid lands above the controls the base class has already put in
    // the body layout.
    auto* pTop = new QHBoxLayout;
    pTop->addWidget(m_pGrid, 1);
    m_pButtonSpace = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    pTop->addSpacerItem(m_pButtonSpace);
    pBody->insertLayout(0, pTop);
    // The box's buttons give way to the stack's own.
    if (auto* pBox = findChild<QDialogButtonBox*>()) {
        pBody->removeWidget(pBox);
        delete pBox;
    }
    auto* pOk = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(pOk, IDOK);
    pOk->setDefault(true);
    QObject::connect(pOk, &QPushButton::clicked, this, &CMultiTrackSetupDlg::accept);
    auto* pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(pCancel, IDCANCEL);
    // An auto-default button would take over Enter when it has the focus. Switching that off here
    // and on the buttons below leaves Enter to OK.
    pCancel->setAutoDefault(false);
    QObject::connect(pCancel, &QPushButton::clicked, this, &CMultiTrackSetupDlg::reject);
    auto* pHelp = new QPushButton(QStringLiteral("&Help"), this);
    SetControlId(pHelp, IDC_DIALOG_HELP);
    pHelp->setAutoDefault(false);
    QObject::connect(pHelp, &QPushButton::clicked, this, [this] { OnHelp(); });
    const struct {
        int nId;
        const char* text;
    } buttons[4] = {{IDC_ADD, "&Add"}, {IDC_MOVE_UP, "Move &Up"}, {IDC_MOVE_DOWN, "&Move Down"},
                    {IDC_DELETE, "&Delete"}};
    std::vector<QPushButton*> staffButtons;
    for (const auto& b : buttons) {
        auto* pButton = new QPushButton(QString::fromLatin1(b.text), this);
        pButton->setAutoDefault(false);
        SetControlId(pButton, b.nId);
        staffButtons.push_back(pButton);
    }
    // The order of this list is the order from top to bottom on screen. The buttons are children
    // of the dialog but in no layout, so PlaceButtons must position them by hand.
    m_stack = {pOk, pCancel};
    m_stack.insert(m_stack.end(), staffButtons.begin(), staffButtons.end());
    m_stack.push_back(pHelp);
    int nButtonWidth = 0;
    int nButtonHeight = 0;
    // The largest size hint in each direction becomes the common size, so the longest caption
    // still fits and the stack lines up.
    for (QPushButton* pButton : m_stack) {
        nButtonWidth = std::max(nButtonWidth, pButton->sizeHint().width());
        nButtonHeight = std::max(nButtonHeight, pButton->sizeHint().height());
    }
    m_buttonSize = QSize(nButtonWidth, nButtonHeight);
    for (QPushButton* pButton : m_stack)
        pButton->setFixedSize(m_buttonSize);
    // The grid's width leaves room for the buttons: client width - 4 x its left offset -
    // the button width; and it is at least as high as the stack.
    const int nLeft = pBody->contentsMargins().left();
    // With a left margin of 9 and buttons 90 wide, the spacer keeps 2 * 9 + 90 = 108 pixels beside
    // the grid free for the stack.
    m_pButtonSpace->changeSize(2 * nLeft + nButtonWidth, 0, QSizePolicy::Fixed,
                               QSizePolicy::Minimum);
    // The 7 is the number of buttons in m_stack and must change with it. Buttons 24 high are
    // spaced 24 + 6 = 30 apart, giving 210, which then wins over the 160 set above.
    m_pGrid->setMinimumHeight(std::max(m_pGrid->minimumHeight(),
                                       7 * (nButtonHeight + nButtonHeight / 4)));
    // Button() looks the buttons up by control id, so these connections must come after the
    // SetControlId calls.
    QObject::connect(Button(IDC_ADD), &QPushButton::clicked, this, [this] { OnAdd(); });
    QObject::connect(Button(IDC_DELETE), &QPushButton::clicked, this, [this] { OnDelete(); });
    QObject::connect(Button(IDC_MOVE_UP), &QPushButton::clicked, this, [this] { OnMove(true); });
    QObject::connect(Button(IDC_MOVE_DOWN), &QPushButton::clicked, this, [this] { OnMove(false); });
    // Names come from the grid.
    for (int nId : {int(IDC_NAME), int(IDC_ABBREVIATION)}) {
        if (QWidget* pEdit = GetDlgItem(nId))
            pEdit->setEnabled(false);
    }
    // Every staff's device, bank and program made valid for the configuration.
    if (pConfig != nullptr) {
        POSITION position = nullptr;
        for (QV::CTrack* pTrack = pSong->GetFirstTrackPosition(position, true); pTrack != nullptr;
             pTrack = pSong->GetTrackList()->GetNextTrack(position)) {
            // Only a track whose device name the manager does not find is given a device from the
            // configuration. Without a manager the tracks stay as they are.
            if (pManager != nullptr && pManager->FindDeviceByName(pTrack->GetDeviceName()) == nullptr)
                pTrack->AssignDevice(pConfig, false);
        }
    }
}

// The window state is saved however the dialog ends, Cancel included. The grid can still be used
// here because Qt deletes child widgets later, in the base destructor.
CMultiTrackSetupDlg::~CMultiTrackSetupDlg() {
    if (m_pGrid != nullptr)
        m_pGrid->SaveColumnWidths();
    // The place, in the parent's client coordinates, the width and the full height.
    QPoint at = pos();
    // With a parent the position is stored relative to it, so the dialog follows the parent window
    // when reopened. A parent origin of (100,50) and a dialog origin of (300,200) are stored as
    // 200,150.
    if (parentWidget() != nullptr)
        at = parentWidget()->mapFromGlobal(mapToGlobal(QPoint(0, 0)));
    // The field order x, y, width, height is what OnInitDialog reads back. The height is
    // m_nFullHeight and not the current one, which may be smaller when the staff is not a drum
    // staff.
    const std::string text = std::to_string(at.x()) + "," + std::to_string(at.y()) + "," +
                             std::to_string(width()) + "," + std::to_string(m_nFullHeight);
    GetShellSettings().WriteProfileString("Window State", "TrackSetupDlgPos", text);
}

// Stacks the buttons from the grid's top edge downwards, a quarter of a button height apart and a
// sixth of a button width from the right edge. In a dialog 700 wide, buttons of 90 by 24 stand at
// x = 700 - 90 - 15 = 595, one every 30 pixels.
void CMultiTrackSetupDlg::PlaceButtons() {
    const int nWidth = m_buttonSize.width();
    const int nHeight = m_buttonSize.height();
    const int x = width() - nWidth - nWidth / 6;
    int y = m_pGrid->geometry().top();
    for (QPushButton* pButton : m_stack) {
        pButton->move(x, y);
        y += nHeight + nHeight / 4;
    }
}

// The layout is activated first because PlaceButtons reads the grid's top and the column widths
// depend on its viewport; both would otherwise work from the old geometry.
void CMultiTrackSetupDlg::resizeEvent(QResizeEvent* pEvent) {
    COneTrackSetupDlg::resizeEvent(pEvent);
    if (layout() != nullptr)
        layout()->activate();
    PlaceButtons();
    if (m_pGrid != nullptr && m_pGrid->GetColCount() > 0)
        m_pGrid->SetProportionalColumnWidths(m_pGrid->viewport()->width());
}

QPushButton* CMultiTrackSetupDlg::Button(int nId) const {
    return qobject_cast<QPushButton*>(GetDlgItem(nId));
}

BOOL CMultiTrackSetupDlg::OnInitDialog() {
    COneTrackSetupDlg::OnInitDialog();
    m_nFullHeight = std::max(height(), sizeHint().height());
    int values[4] = {};
    int nRead = 0;
    {
        const std::string stored =
            GetShellSettings().GetProfileString("Window State", "TrackSetupDlgPos", "");
        std::istringstream in(stored);
        std::string part;
        // Reads at most four comma-separated fields. atoi turns text that is not a number into 0,
        // so the test below rejects a bad width or height, while x and y may be zero or negative.
        while (nRead < 4 && std::getline(in, part, ','))
            values[nRead++] = std::atoi(part.c_str());
    }
    if (nRead == 4 && values[2] > 0 && values[3] > 0) {
        QPoint at(values[0], values[1]);
        if (parentWidget() != nullptr)
            at = parentWidget()->mapToGlobal(at);
        move(at);
        // The stored height is remembered even when it is not used now: only a drum staff opens at
        // it, other staves keep the present height. The destructor writes it back, so it survives
        // sessions without a drum staff.
        m_nFullHeight = values[3];
        resize(values[2], m_bDrum ? values[3] : height());
    }
    m_pGrid->Initialize();
    // m_nShownRow names the row whose values the controls hold, which is how OnRowChanged knows
    // where to write them. It has to agree with the grid before the user can change rows.
    m_nShownRow = m_pGrid->GetCurrentRow();
    LoadCurrentRow();
    return TRUE;
}

// Fills the controls from the current row's track without saving what they held, so edits worth
// keeping must be applied first. A row without a track leaves the controls unchanged.
void CMultiTrackSetupDlg::LoadCurrentRow() {
    QV::CTrack* pTrack = m_pGrid->GetCurrentStaffTrack();
    if (pTrack == nullptr)
        return;
    // Tracks created by OnAdd during this session are flagged to LoadTrack.
    const bool bAdded = std::find(m_added.begin(), m_added.end(), pTrack) != m_added.end();
    LoadTrack(pTrack, false, bAdded);
    UpdateData(FALSE);
    UpdateMoveButtons();
}

// Staff rows count from 1 to GetRowCount() inclusive. With three staves, row 1 can only go down,
// row 2 both ways and row 3 only up; a single staff cannot move.
void CMultiTrackSetupDlg::UpdateMoveButtons() {
    const int nRow = m_pGrid->GetCurrentRow();
    Button(IDC_MOVE_UP)->setEnabled(nRow >= 2);
    Button(IDC_MOVE_DOWN)->setEnabled(nRow >= 1 && nRow < m_pGrid->GetRowCount());
}

// Commits the row being left before showing the new one. Setting m_nShownRow beforehand is how
// OnDelete and OnMove keep this from applying the controls to the wrong staff.
void CMultiTrackSetupDlg::OnRowChanged(int nRow) {
    if (nRow == m_nShownRow)
        return;
    if (m_nShownRow >= 1) {
        if (!UpdateData(TRUE)) {
            // Invalid input sends the grid back to the old row. If that calls this method again,
            // the row equals m_nShownRow and the first test ends it.
            m_pGrid->SetCurrentCell(m_nShownRow, CTrackGridCtl::COL_STAFF);
            return;
        }
        ApplyToTrack();
        // The applied values may differ from what the grid shows for the old row, so its cells are
        // refilled.
        if (QV::CStaffDescription* pShown = m_pGrid->GetStaffOfRow(m_nShownRow))
            m_pGrid->FillRow(m_nShownRow, pShown);
    }
    m_nShownRow = nRow;
    LoadCurrentRow();
}

// Changes only the grid's cells; OnOK later copies the cells into the tracks.
void CMultiTrackSetupDlg::OnChangeTrackName(const std::string& name, const std::string& abbreviation) {
    const int nRow = m_pGrid->GetCurrentRow();
    m_pGrid->SetNameCell(nRow, name);
    m_pGrid->SetAbbreviationCell(nRow, abbreviation);
}

// Sets the program on the current row's track at once and renames the staff if its name was merely
// the old program's. Without a staff, or for a number above 127, the base class handles the choice
// alone.
void CMultiTrackSetupDlg::OnProgramSelected(int nProgram) {
    const int nRow = m_pGrid->GetCurrentRow();
    QV::CStaffDescription* pStaff = m_pGrid->GetStaffOfRow(nRow);
    if (pStaff == nullptr || nProgram > 127) {
        COneTrackSetupDlg::OnProgramSelected(nProgram);
        return;
    }
    QV::CTrack* pTrack = pStaff->GetTrack();
    // Must be read before SetProgram, while the track still has its old program. A staff called
    // "Violin" on the program "Violin" takes the new program's name; one called "Solo" keeps its
    // own.
    const std::string shownBefore = TypedName(Patches()->GetProgramName(pTrack->GetProgram()));
    const bool bFollows = pTrack->GetName() == "Unnamed" ||
                          (!shownBefore.empty() && pTrack->GetName() == shownBefore);
    QV::CMidiDevice* pDevice =
        m_pManager != nullptr ? m_pManager->FindDeviceByName(pTrack->GetDeviceName()) : CurrentDevice();
    pTrack->SetProgram(m_pUndo, pDevice, pTrack->GetBank(), nProgram, true);
    if (bFollows) {
        const std::string name = TypedName(Patches()->GetProgramName(nProgram));
        std::string abbreviation = name;
        const QV::CMidiBank* pBank = CurrentBank();
        std::string gmName;
        std::string gmShort;
        // Only the "General MIDI" bank has separate short names here. For other banks, or if the
        // lookup fails, the abbreviation is the full name.
        if (pBank != nullptr && pBank->m_strName == "General MIDI" &&
            QV::LoadSplitResourceString(nProgram, gmName, gmShort))
            abbreviation = gmShort;
        pTrack->SetName(m_pUndo, name);
        pTrack->SetShortName(m_pUndo, abbreviation);
        // The cells must change along with the track, since OnOK writes cell texts back and would
        // otherwise restore the old name.
        m_pGrid->SetNameCell(nRow, name);
        m_pGrid->SetAbbreviationCell(nRow, abbreviation);
    }
    COneTrackSetupDlg::OnProgramSelected(nProgram);
    m_pGrid->FillRow(nRow, pStaff);
}

// Creates a track modelled on the current staff's, if there is one, and shows it in the row below.
// Device and key signatures are set before the staff enters the arrangement and the grid.
void CMultiTrackSetupDlg::OnAdd() {
    const int nRow = m_pGrid->GetCurrentRow();
    QV::CStaffDescription* pCurrent = m_pGrid->GetStaffOfRow(nRow);
    QV::CTrack* pReference = pCurrent != nullptr ? pCurrent->GetTrack() : nullptr;
    QV::CTrack* pTrack = m_pSong->GetConductor()->CreateTrack(m_pUndo, false, true, pReference, true);
    if (pTrack == nullptr)
        return;
    m_added.push_back(pTrack);
    pTrack->SetHideWhenEmpty(m_pUndo, false);
    pTrack->AssignDevice(m_pConfig, true);
    if (pReference != nullptr)
        pTrack->CopyKeySignaturesFrom(m_pUndo, pReference);
    QV::CStaffDescription* pStaff = m_pWorking->AddStaff(m_pUndo, pTrack, true, pCurrent);
    if (pStaff == nullptr)
        return;
    m_pGrid->InsertStaffRow(nRow + 1, pStaff);
    UpdateMoveButtons();
}

// Removes both the staff from the working copy and its track from the song, after a confirmation.
// The last remaining staff is refused.
void CMultiTrackSetupDlg::OnDelete() {
    if (m_pGrid->GetRowCount() <= 1) {
        ShowWarning("This is the only staff in the song. It cannot be deleted.");
        return;
    }
    const int nRow = m_pGrid->GetCurrentRow();
    QV::CStaffDescription* pStaff = m_pGrid->GetStaffOfRow(nRow);
    if (pStaff == nullptr)
        return;
    QV::CTrack* pTrack = pStaff->GetTrack();
    const std::string name = pTrack->GetName().empty() ? "this unnamed staff" : pTrack->GetName();
    if (AskYesNo("Do you really want to delete " + name + " rather than just hide it?") != IDYES)
        return;
    // The staff leaves the arrangement before its track is deleted, so the working copy does not
    // hold a staff for a deleted track.
    m_pWorking->RemoveStaff(m_pUndo, pStaff);
    m_pSong->GetTrackList()->DeleteTrack(m_pUndo, pTrack);
    // LoadCurrentRow compares pointers with this list, so a deleted track must not stay in it.
    m_added.erase(std::remove(m_added.begin(), m_added.end(), pTrack), m_added.end());
    m_nShownRow = 0; // the deleted staff's controls are not applied
    m_pGrid->RemoveStaffRow(nRow);
    // The grid decides which row is current after the removal; the controls are then loaded from
    // that staff.
    m_nShownRow = m_pGrid->GetCurrentRow();
    LoadCurrentRow();
}

// Swaps the current staff with its neighbour in the working copy and in the grid. Nothing happens
// when either row has no staff.
void CMultiTrackSetupDlg::OnMove(bool bUp) {
    const int nRow = m_pGrid->GetCurrentRow();
    const int nTo = bUp ? nRow - 1 : nRow + 1;
    QV::CStaffDescription* pStaff = m_pGrid->GetStaffOfRow(nRow);
    QV::CStaffDescription* pNeighbour = m_pGrid->GetStaffOfRow(nTo);
    if (pStaff == nullptr || pNeighbour == nullptr)
        return;
    m_pWorking->MoveStaff(m_pUndo, pStaff, !bUp, pNeighbour);
    // Set before the grid moves the row: the controls still belong to the same staff, now at nTo,
    // so a row change reported for nTo is ignored rather than applied.
    m_nShownRow = nTo;
    m_pGrid->MoveStaffRow(nRow, nTo);
    UpdateMoveButtons();
}

void CMultiTrackSetupDlg::OnOK() {
    // Checked before anything is written, so a refusal leaves the tracks untouched and the dialog
    // open.
    if (!m_pWorking->HasVisibleNonConductorStaff()) {
        ShowWarning("At least one staff must be visible.  Turn off the 'Hide' checkmark for at "
                    "least one of the staves.");
        return;
    }
    if (!UpdateData(TRUE))
        return;
    // Only the current row is still pending; rows visited earlier were applied by OnRowChanged
    // when they were left.
    ApplyToTrack();
    for (int r = 1; r <= m_pGrid->GetRowCount(); ++r) {
        QV::CStaffDescription* pStaff = m_pGrid->GetStaffOfRow(r);
        if (pStaff == nullptr)
            continue;
        QV::CTrack* pTrack = pStaff->GetTrack();
        const std::string name = TypedName(m_pGrid->GetValue(r, CTrackGridCtl::COL_STAFF));
        const std::string abbreviation = TypedName(m_pGrid->GetValue(r, CTrackGridCtl::COL_ABBR));
        // Comparing first avoids undo entries for names that did not change.
        if (name != pTrack->GetName())
            pTrack->SetName(m_pUndo, name);
        if (abbreviation != pTrack->GetShortName())
            pTrack->SetShortName(m_pUndo, abbreviation);
    }
    // A name common to every visible staff names the part.
    std::string candidate;
    bool bCommon = true;
    POSITION position = nullptr;
    for (QV::CStaffDescription* pStaff = m_pWorking->GetFirstStaff(position); pStaff != nullptr;
         pStaff = m_pWorking->GetNextStaff(position, true)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        // The conductor and hidden staves have no say in the common name. Two visible staves
        // "Violin" and "Violin" name the part "Violin"; "Violin" and "Viola" leave its name alone.
        if (pTrack == nullptr || pTrack->IsConductor() || pStaff->IsHidden())
            continue;
        if (candidate.empty()) {
            candidate = pTrack->GetName();
            continue;
        }
        if (pTrack->GetName() != candidate) {
            bCommon = false;
            break;
        }
    }
    if (bCommon && !candidate.empty())
        m_pWorking->SetName(m_pUndo, candidate, false);
    // An arrangement showing the same tracks gives way to the edited one.
    if (QV::CStaffArrangement* pSame =
            m_pSong->GetArrangementList()->FindEquivalentArrangement(m_pWorking)) {
        // The replaced arrangement passes on its name and layout, and its name overrides a common
        // name set just above.
        m_pWorking->SetName(m_pUndo, pSame->GetName(), false);
        m_pWorking->CopyLayoutFrom(m_pUndo, pSame);
        // The song must be switched to the working copy before pSame is deleted, or it would still
        // refer to the deleted arrangement.
        if (m_pSong->GetStaffArrangement() == pSame)
            m_pSong->SetStaffArrangement(m_pUndo, m_pWorking);
        pSame->DeleteArrangement(m_pUndo);
    }
    m_pSong->SetStaffArrangement(m_pUndo, m_pWorking);
    EndDialog(IDOK);
}

// Returns IDOK when the changes were kept. A null song or one without an arrangement gives
// IDCANCEL before any transaction is opened.
int RunAllStavesSetup(QV::CSong* pSong, QV::CTrack* pCurrentTrack, CView* pView, QWidget* pParent) {
    if (pSong == nullptr || pSong->GetStaffArrangement() == nullptr)
        return IDCANCEL;
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    QV::CMidiDeviceConfigManager* pManager = pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
    QV::CMidiDeviceConfig* pConfig = pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
    // Opened before the dialog is constructed, because the constructor already records the working
    // copy.
    pSong->BeginTransaction("Staff Setup", 0);
    int nResult = IDCANCEL;
    {
        // The inner scope destroys the dialog before the transaction ends or aborts, so it no
        // longer holds pointers to tracks or an arrangement that the abort takes back.
        CMultiTrackSetupDlg dialog(pSong->GetRecordingManager(), pSong, pSong->GetStaffArrangement(),
                                   pCurrentTrack, false, pManager, pConfig, pView, pParent);
        if (g_runAllStavesSetup)
            nResult = g_runAllStavesSetup(dialog);
        else
            nResult = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }
    if (nResult == IDOK)
        pSong->EndTransaction(0, TRUE);
    else
        pSong->AbortTransaction(0);
    return nResult;
}
