/*
 * Two commands that combine staves of the song, and the dialog in which the user picks them. The
 * dialog hands back a list of at least two tracks, which the Run functions pass to the matching
 * command. Both commands work alike: open a command on the view, wait for repagination to pause,
 * merge the tracks into a newly created one through the recording manager, then lay out and
 * repaint the score. A failed merge ends the command with FALSE before returning. The merge
 * command replaces its source tracks with the result, while the piano reduction keeps them and
 * splits the merged track into two hands shown in a part of their own.
 */
#include "app/dialogs/PartPreparation.h"

#include "app/dialogs/DialogControls.h"
#include "app/dialogs/StaffLists.h"
#include "app/dialogs/TranscriptionOptionsDlg.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "platform/ui/UiTypes.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Entextc.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/Splithnd.h"
#include "engine/transcribe/TranscriptionOptions.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// ---- the staff picker

CMergeTrackDlg::CMergeTrackDlg(UINT nIDTemplate, const std::string& title,
                               QV::CStaffArrangement* pArrangement, bool bVisibleOnly,
                               bool bPianoNames, const CRangeSelection* pRange, QWidget* pParent)
    // Both templates share the help of the one with names.
    : CDialogWithHelp(IDD_WITH_NAMES, pParent), m_pArrangement(pArrangement),
      m_bVisibleOnly(bVisibleOnly), m_bPianoNames(bPianoNames), m_pRange(pRange) {
    setWindowTitle(QStringLiteral("Select Staves to Merge"));
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Select two or more staves:"), this));
    m_pList = new QListWidget(this);
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    SetControlId(m_pList, IDC_STAVES);
    pLayout->addWidget(m_pList);
    // With the fixed piano names no edit fields are built below, so these two strings reach the
    // caller unchanged.
    if (bPianoNames) {
        m_strLongName = "Piano";
        m_strAbbreviation = "Pno";
    }
    // The two name fields exist only in this case. Elsewhere the code relies on that:
    // DoDataExchange tests the long name pointer for null and skips both fields together.
    if (nIDTemplate == IDD_WITH_NAMES && !bPianoNames) {
        auto* pForm = new QFormLayout;
        m_pLongName = new QLineEdit(this);
        SetControlId(m_pLongName, IDC_LONG_NAME);
        m_pAbbreviation = new QLineEdit(this);
        SetControlId(m_pAbbreviation, IDC_ABBREVIATION);
        pForm->addRow(QStringLiteral("Long name:"), m_pLongName);
        pForm->addRow(QStringLiteral("Abbreviation:"), m_pAbbreviation);
        pLayout->addLayout(pForm);
        // Qt emits textEdited for the user's typing but not for setText, so the names that
        // OnSelectionChanged fills in do not count as typed.
        QObject::connect(m_pLongName, &QLineEdit::textEdited, this, [this] { m_bLongNameTyped = true; });
        QObject::connect(m_pAbbreviation, &QLineEdit::textEdited, this,
                         [this] { m_bAbbreviationTyped = true; });
        // Connected only when the fields exist, which is why OnSelectionChanged can use them
        // without a null test.
        QObject::connect(m_pList, &QListWidget::itemSelectionChanged, this,
                         [this] { OnSelectionChanged(); });
    }
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* pOptions = pButtons->addButton(QStringLiteral("Transcription Options"),
                                         QDialogButtonBox::ActionRole);
    SetControlId(pOptions, IDC_TRANSCRIPTION_OPTIONS);
    QObject::connect(pOptions, &QPushButton::clicked, this, [this] {
        CTranscriptionOptionsDlg dialog(this);
        RunDialogModal(dialog);
    });
    AddHelpButton(pButtons);
    QObject::connect(pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(pButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    pLayout->addWidget(pButtons);
    setWindowTitle(QString::fromStdString(title));
}

// The list must be filled before entries can be selected. A complete range in the score then
// preselects the staves lying between its first and last track; without a range, or with an
// incomplete one, nothing is preselected here.
BOOL CMergeTrackDlg::OnInitDialog() {
    dialogs::FillStaffList(m_pList, m_pArrangement, m_bVisibleOnly);
    if (m_pRange != nullptr && m_pRange->IsComplete() && m_pArrangement != nullptr) {
        for (int i = 0; i < m_pList->count(); ++i)
            if (m_pArrangement->IsTrackBetween(dialogs::TrackOfEntry(m_pList, i),
                                               m_pRange->GetFirstTrack(), m_pRange->GetLastTrack()))
                m_pList->item(i)->setSelected(true);
    }
    return CDialogWithHelp::OnInitDialog();
}

void CMergeTrackDlg::DoDataExchange(CDataExchange& dx) {
    if (m_pLongName != nullptr) {
        dx.Text(IDC_LONG_NAME, m_strLongName);
        dx.Text(IDC_ABBREVIATION, m_strAbbreviation);
    }
}

// Proposes the names of a single selected staff. Clicking a first staff fills in its names;
// clicking a second makes two selected, so the function returns early and the first staff's names
// stay. Each field is guarded by its own flag, so typing a long name still lets the abbreviation
// follow the selection.
void CMergeTrackDlg::OnSelectionChanged() {
    const std::vector<QV::CTrack*> tracks = dialogs::SelectedTracks(m_pList);
    if (tracks.size() != 1 || tracks.front() == nullptr)
        return;
    if (!m_bLongNameTyped)
        m_pLongName->setText(QString::fromStdString(tracks.front()->GetName()));
    if (!m_bAbbreviationTyped)
        m_pAbbreviation->setText(QString::fromStdString(tracks.front()->GetShortName()));
}

// The dialog stays open when the data exchange fails or fewer than two staves are selected.
// m_tracks is written only on success, just before closing.
void CMergeTrackDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    const std::vector<QV::CTrack*> tracks = dialogs::SelectedTracks(m_pList);
    if (tracks.size() < 2) {
        ShowWarning("Please select two or more staves, or click the Cancel button.");
        return;
    }
    m_tracks = tracks;
    EndDialog(IDOK);
}

// ---- the piano reduction

namespace dialogs {

namespace {
// The callback given to SplitTrackIntoHands; its answer is the same on every call.
bool NeverStopHandSplit() {
    return false;
}
} // namespace

// Builds a "Piano Reduction" part from two or more tracks and makes it current. The merged track
// is only an intermediate: it is split into two hands and then deleted, while the source tracks
// stay in the song. Returns FALSE when there are too few tracks, no current part, a refused
// command or a failed split.
BOOL PreparePianoReduction(CQLView& view, const std::vector<QV::CTrack*>& tracks) {
    if (tracks.size() < 2)
        return FALSE;
    QV::CSong* pSong = view.GetSong();
    QV::CStaffArrangement* pStart = pSong->GetStaffArrangement();
    // The part is tested first, so no command is opened when there is none to start from.
    if (pStart == nullptr || !view.BeginCommand("Prepare Piano Reduction", 0, FALSE, TRUE))
        return FALSE;
    view.GetScore()->WaitForRepaginationPause();
    CWaitCursor wait;
    CUndoManager* pUndo = pSong->GetRecordingManager();
    QV::CConductor* pConductor = pSong->GetConductor();
    QV::CTranscriptionOptions options;
    GetShellSettings().GetTranscriptionOptions(options);
    QV::CTrack* pRight = nullptr;
    QV::CTrack* pLeft = nullptr;
    QV::CTrack* pMerged = nullptr;
    try {
        GetUserMessages().SetStatusText("Merging staves before splitting hands...");
        pMerged = pConductor->CreateTrack(pUndo, false, false, tracks.front(), false);
        if (pMerged == nullptr) {
            view.EndCommand(FALSE);
            GetUserMessages().SetDefaultStatusText();
            return FALSE;
        }
        pMerged->CopyPlaybackSettingsFrom(pUndo, tracks.front(), false);
        pMerged->MergeTracks(pUndo, &options, tracks);
        pMerged->SetName(pUndo, "Piano");
        pMerged->SetShortName(pUndo, "Pno");
        pMerged->SetProgram(pUndo, pMerged->GetDevice(), pMerged->GetBank(), 0, true);
        GetUserMessages().SetStatusText("Splitting hands...");
        QV::SplitTrackIntoHands(pMerged, pUndo, NeverStopHandSplit, &pRight, &pLeft);
    } catch (const QV::CNotationException&) {
        // Clearing one hand is enough, because the test below treats either missing hand as
        // failure. This also covers an exception thrown by the merge before any split began.
        pRight = nullptr;
    }
    if (pRight == nullptr || pLeft == nullptr) {
        // Nothing of the command stays.
        view.EndCommand(FALSE);
        GetUserMessages().SetDefaultStatusText();
        return FALSE;
    }
    // The lyrics go to the upper hand, and the merged staff goes.
    QV::CLocation end;
    pConductor->GetEndLocation(end);
    // Must come before the merged track is deleted, since that track is the source of the lyrics.
    QV::CopyLyricsBetweenTracks(pRight, pUndo, pMerged, 0, QV::CLocation(0, 0), end);
    pSong->GetTrackList()->DeleteTrack(pUndo, pMerged);
    view.GetRangeSelection().Clear();
    QV::CEngraveBracketList::AddBracket(pConductor, pUndo, pRight, pLeft, 0);
    // The hands' staves in the part of the start, after its first staff, hidden and silent.
    POSITION pos = nullptr;
    QV::CStaffDescription* pAfter = pStart->GetFirstStaff(pos);
    // Advancing pAfter keeps the order: with a first staff A, the result is A, right hand, left
    // hand. A hand that already has a staff in this part is moved instead of added a second time.
    for (QV::CTrack* pHand : {pRight, pLeft}) {
        QV::CStaffDescription* pStaff = pStart->FindStaffOfTrack(pHand);
        if (pStaff == nullptr)
            pStaff = pStart->AddStaff(pUndo, pHand, true, pAfter);
        else
            pStart->MoveStaff(pUndo, pStaff, true, pAfter);
        pStaff->SetHidden(pUndo, true);
        pStaff->SetPlay(pUndo, false);
        pAfter = pStaff;
    }
    if (pStart->GetName().empty())
        pStart->SetName(pUndo, "Conductor's Score", true);
    // The copy is taken after the hands were added, so it holds their staves too.
    QV::CStaffArrangement* pReduction = pStart->CreateCopy(pUndo, pSong->GetArrangementList());
    pReduction->SetName(pUndo, "Piano Reduction", true);
    pSong->SetStaffArrangement(pUndo, pReduction);
    pos = nullptr;
    for (QV::CStaffDescription* pStaff = pReduction->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pReduction->GetNextStaff(pos)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        // The hands are shown and played, everything else but the conductor is hidden and silent.
        // With four other tracks, four staves are hidden and two remain.
        const bool bHand = pTrack == pRight || pTrack == pLeft;
        pStaff->SetHidden(pUndo, !bHand);
        pStaff->SetPlay(pUndo, bHand);
    }
    // The tracks' muting follows the new part's staves (the conductor's is left alone).
    pos = nullptr;
    // A second pass, so that IsStaffSilent is asked only once every staff of the part has its
    // final play flag. Tracks already in the right state are not written again.
    for (QV::CStaffDescription* pStaff = pReduction->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pReduction->GetNextStaff(pos)) {
        QV::CTrack* pTrack = pStaff->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        const bool bSilent = pReduction->IsStaffSilent(pStaff);
        if (pTrack->IsMuted() != bSilent)
            pTrack->SetMuted(pUndo, bSilent);
    }
    // The chosen staves are hidden in the part of the start.
    for (QV::CTrack* pTrack : tracks)
        if (QV::CStaffDescription* pStaff = pStart->FindStaffOfTrack(pTrack))
            pStaff->SetHidden(pUndo, true);
    // Runs after all staff and track changes, so the layout that follows works from the finished
    // parts.
    pSong->InvalidateAllTrackMeasures(true, pUndo);
    view.GetScore()->UpdateNotation(-1, TRUE, 0);
    GetUserMessages().SetDefaultStatusText();
    view.InvalidateScore(FALSE);
    return TRUE;
}

// Replaces two or more tracks with one merged track bearing the given names. The first track in
// the list serves as the model for the new one and supplies its playback settings, so the order of
// the list matters.
BOOL MergeStaves(CQLView& view, const std::vector<QV::CTrack*>& tracks,
                 const std::string& strName, const std::string& strShortName) {
    if (tracks.size() < 2)
        return FALSE;
    QV::CSong* pSong = view.GetSong();
    if (!view.BeginCommand("Merge Staves", 0, FALSE, TRUE))
        return FALSE;
    view.GetScore()->WaitForRepaginationPause();
    CWaitCursor wait;
    CUndoManager* pUndo = pSong->GetRecordingManager();
    QV::CTranscriptionOptions options;
    GetShellSettings().GetTranscriptionOptions(options);
    // One drum track among the sources is enough to treat the whole merge as drums. The changes go
    // into the local options, and nothing here writes them back to the settings.
    const bool bDrums = std::any_of(tracks.begin(), tracks.end(),
                                    [](const QV::CTrack* p) { return p->IsDrum(); });
    if (bDrums) {
        options.m_bSplitVoices = 0;
        options.m_bRemoveOverlappingNotes = 1;
    }
    GetUserMessages().SetStatusText("Merging staves...");
    QV::CTrack* pMerged = nullptr;
    try {
        pMerged = pSong->GetConductor()->CreateTrack(pUndo, true, true, tracks.front(), false);
        if (pMerged != nullptr) {
            pMerged->CopyPlaybackSettingsFrom(pUndo, tracks.front(), false);
            if (bDrums)
                pMerged->SetPercussionOptions(pUndo, true, 5, false, 60);
            pMerged->MergeTracks(pUndo, &options, tracks);
        }
    } catch (const QV::CNotationException&) {
        pMerged = nullptr;
    }
    // Reached with null both when no track was created and when the merge threw, so one exit
    // serves both.
    if (pMerged == nullptr) {
        // Nothing of the command stays.
        view.EndCommand(FALSE);
        GetUserMessages().SetDefaultStatusText();
        return FALSE;
    }
    // The sources go only after the merge has succeeded, as it reads from them. The pointers in
    // the caller's list should not be used after this.
    for (QV::CTrack* pTrack : tracks)
        pSong->GetTrackList()->DeleteTrack(pUndo, pTrack);
    pMerged->SetName(pUndo, strName);
    pMerged->SetShortName(pUndo, strShortName);
    // The old range may refer to tracks just deleted, so it is cleared before the merged staff is
    // selected. Marking the range complete lets the staff dialog preselect that staff when next
    // opened.
    view.GetRangeSelection().Clear();
    view.GetRangeSelection().SelectStaff(pMerged, FALSE);
    view.GetRangeSelection().SetComplete();
    view.GetScore()->UpdateNotation(-1, TRUE, 0);
    GetUserMessages().SetDefaultStatusText();
    view.InvalidateScore(FALSE);
    return TRUE;
}

void RunMergeStaves(CQLView& view) {
    CMergeTrackDlg dialog(CMergeTrackDlg::IDD_WITH_NAMES, "Merge Staves", view.GetStaffArrangement(),
                          true, false, &view.GetRangeSelection(), &view);
    if (RunDialogModal(dialog) != IDOK)
        return;
    MergeStaves(view, dialog.m_tracks, dialog.m_strLongName, dialog.m_strAbbreviation);
}

// Only the tracks are taken from the dialog, since PreparePianoReduction sets the piano names
// itself.
void RunPianoReduction(CQLView& view) {
    CMergeTrackDlg dialog(CMergeTrackDlg::IDD_WITHOUT_NAMES, "Prepare Piano Reduction",
                          view.GetStaffArrangement(), false, true, &view.GetRangeSelection(),
                          &view);
    if (RunDialogModal(dialog) != IDOK)
        return;
    PreparePianoReduction(view, dialog.m_tracks);
}

} // namespace dialogs
