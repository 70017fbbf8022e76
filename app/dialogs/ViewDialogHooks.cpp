/*
 * Connects requests from the view, the main toolbar and the file dialog to the dialogs and wizards
 * that answer them. InstallViewDialogs fills the static hooks and, through InstallViewCommands,
 * the table of view commands; nothing is shown until a hook or command runs later. A hook builds
 * its dialog from the request, runs it modally and copies the choices back after an accepting
 * answer, so the caller sees IDOK, IDCANCEL or a button's own code. A view command works on the
 * view it is given, and those that change the song here wrap the change in a command on the score.
 * The tempo panel is the exception to modal running: it stays open beside the score and is shared
 * through one global pointer.
 */
#include "app/dialogs/ViewDialogHooks.h"

#include "app/dialogs/ChordStyleDlgs.h"
#include "app/dialogs/DialogControls.h"
#include "app/dialogs/DisplayDlgs.h"
#include "app/dialogs/FontDlg.h"
#include "app/dialogs/GoToDlgs.h"
#include "app/dialogs/HighlightingDlg.h"
#include "app/dialogs/MeasureDlgs.h"
#include "app/dialogs/MeterDlg.h"
#include "app/dialogs/MultiTrackSetupDlg.h"
#include "app/dialogs/NotationObjectDlgs.h"
#include "app/dialogs/OneTrackSetupDlg.h"
#include "app/dialogs/PartDlgs.h"
#include "app/dialogs/PartPreparation.h"
#include "app/dialogs/PartWizard.h"
#include "app/dialogs/PlayAlongSoundDlg.h"
#include "app/dialogs/PrintDlgs.h"
#include "app/dialogs/RangeDlg.h"
#include "app/dialogs/RepeatInstructionsDlg.h"
#include "app/dialogs/SelectDlgs.h"
#include "app/dialogs/SongOptionDlgs.h"
#include "app/dialogs/TempoDlg.h"
#include "app/dialogs/TextToolDialogs.h"
#include "app/dialogs/TranscriptionOptionsDlg.h"
#include "app/dialogs/TransposeWizard.h"
#include "app/shell/documents/CustomFileDialog.h"
#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppMidiDevices.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/tools/NoteTool.h"
#include "app/view/EditDialogs.h"
#include "app/view/NavigationDlgs.h"
#include "app/view/QLView.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/elements/NoteFltr.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/measures/Conductr.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <QCheckBox>
#include <QDialog>
#include <QPointer>
#include <QRect>

#include <algorithm>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The chord-name transcription could not name the chosen range: the score is as it was.
void TellChordNamesNotTranscribed(const std::string& engineText) {
    // An empty engine text ends the sentence with a full stop. Otherwise the text follows a colon
    // and brings its own punctuation, so "No notes." gives "could not transcribe the chord names:
    // No notes."
    GetUserMessages().MessageBox("Quillora could not transcribe the chord names" +
                                     (engineText.empty() ? std::string(".") : ": " + engineText) +
                                     "\n\nThe score is as it was before the command.",
                                 MB_OK | MB_ICONEXCLAMATION);
}

// The result is null while there is no application object or no main frame. Most callers only hand
// it on as a dialog's parent; code that reads from the frame tests it first.
CMainFrame* Frame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

// Looked up afresh on each call, so it follows the user's change of window; null without a frame.
CView* ActiveView() {
    CMainFrame* pFrame = Frame();
    return pFrame != nullptr ? pFrame->GetActiveView() : nullptr;
}

// A missing MIDI system gives null instead of failing, and the staff setup dialogs are handed that
// null as it is.
QV::CMidiDeviceConfigManager* Manager() {
    QV::CMidiSystem* pSystem = QV::GetMidiSystem();
    return pSystem != nullptr ? pSystem->GetConfigManager() : nullptr;
}

// Builds on Manager(), so a missing MIDI system, a missing manager and a manager without a current
// configuration come out alike as null.
QV::CMidiDeviceConfig* CurrentConfig() {
    QV::CMidiDeviceConfigManager* pManager = Manager();
    return pManager != nullptr ? pManager->GetCurrentConfig() : nullptr;
}

// Runs a Qt dialog and reduces its result to two answers: whatever is not Accepted becomes
// IDCANCEL. A dialog that closes with a button code of its own therefore can't be run through here
// without losing that code.
int Answer(QDialog& dialog) {
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The one tempo panel: a second request brings it to the front.
QPointer<CTempoDlg> g_tempoPanel;

// The panel for a range of the view's song.
void OpenTempoPanelForRange(CMainToolBar& bar, CDocument* pDocument, CView* pView,
                            const QV::CLocation& from, const QV::CLocation& to) {
    // While a panel is open the new range is dropped: the panel keeps the song and the range it
    // was created with. The pointer is a QPointer, so it turns null by itself once the panel is
    // deleted, and the next request builds a new one.
    if (g_tempoPanel != nullptr) {
        g_tempoPanel->raise();
        g_tempoPanel->activateWindow();
        return;
    }
    // Document and view arrive as base pointers, so the casts double as tests: another kind of
    // document or view gives null and the request ends without a panel.
    auto* pDoc = dynamic_cast<CQLDoc*>(pDocument);
    QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
    auto* pScoreView = dynamic_cast<CQLView*>(pView);
    if (pSong == nullptr || pSong->GetConductor() == nullptr || pScoreView == nullptr)
        return;
    // The panel is created on the heap because it outlives this function. The toolbar is its
    // parent, and WA_DeleteOnClose deletes it as soon as it closes; together with g_tempoPanel
    // this lets it be opened again later.
    auto* pPanel = new CTempoDlg(&bar, pSong, from, to, nullptr);
    pPanel->setAttribute(Qt::WA_DeleteOnClose);
    g_tempoPanel = pPanel;
    // The score repaints after OK; when the view goes (its document closes) the panel goes
    // with it, leaving the song alone.
    QObject::connect(pPanel, &QDialog::accepted, pScoreView, [pScoreView] {
        // The view is the connection's context object, so Qt drops the connection when the view is
        // destroyed and the captured pointer isn't used after that.
        pScoreView->InvalidateScore();
    });
    // The handler runs while the view is being destroyed, so it touches only the panel. The panel
    // is the context object, which removes the connection if the panel is closed first.
    QObject::connect(pScoreView, &QObject::destroyed, pPanel, [pPanel] { pPanel->Abandon(); });
    pPanel->AttachView(pScoreView);
    pPanel->UpdateFromSong();
    // The size has to be settled before the move below, which subtracts the panel's width and
    // height from the frame's corner.
    pPanel->adjustSize();
    // At the bottom right corner of the main frame.
    if (CMainFrame* pFrame = Frame()) {
        // With the frame's right edge at 1919 and a panel 300 wide, the left edge goes to 1619.
        // Without a main frame the panel is shown wherever the window system puts it.
        const QRect frame = pFrame->frameGeometry();
        pPanel->move(frame.right() - pPanel->frameGeometry().width(),
                     frame.bottom() - pPanel->frameGeometry().height());
    }
    pPanel->show();
}

// Works out the range and leaves the panel to OpenTempoPanelForRange. The same tests stand in both
// functions because this one reads the conductor itself, and the other is also installed as a hook
// of its own.
void OpenTempoPanel(CMainToolBar& bar, CDocument* pDocument, CView* pView) {
    auto* pDoc = dynamic_cast<CQLDoc*>(pDocument);
    QV::CSong* pSong = pDoc != nullptr ? pDoc->GetSong() : nullptr;
    auto* pScoreView = dynamic_cast<CQLView*>(pView);
    if (pSong == nullptr || pSong->GetConductor() == nullptr || pScoreView == nullptr)
        return;
    // The view's selected range, else the whole song.
    QV::CLocation from;
    // The whole song is the starting assumption: from keeps its default-constructed value and to
    // is set to the conductor's end location.
    QV::CLocation to;
    pSong->GetConductor()->GetEndLocation(to);
    QV::CTrack* pFirst = nullptr;
    QV::CTrack* pLast = nullptr;
    QV::CLocation start;
    QV::CLocation end;
    // The selection is read into start and end, not straight into from and to, so that a FALSE
    // answer can't disturb the whole-song range.
    if (pScoreView->GetSelectionRange(TRUE, pFirst, pLast, start, end)) {
        from = start;
        to = end;
    }
    OpenTempoPanelForRange(bar, pDocument, pView, from, to);
}

// The view commands that are this library's dialogs and wizards, each run on the view.
void AddViewCommand(UINT nID, std::function<void(CQLView&)> run) {
    // The first registration of an identifier wins and a later one is ignored. Running the
    // installation twice therefore adds no duplicates, but a handler can't be replaced by adding
    // it again.
    for (const CViewDialogCommand& command : ViewDialogCommands())
        if (command.nID == nID)
            return;
    // Only the identifier and the action are filled in here. A check mark or a changing label is
    // set afterwards by looking the entry up in the table.
    CViewDialogCommand command;
    command.nID = nID;
    command.run = std::move(run);
    ViewDialogCommands().push_back(std::move(command));
}

// Nothing is returned, so a caller can't tell whether the user finished the wizard or cancelled
// it.
void RunTransposeWizard(CQLView& view, bool bActualPitches) {
    CTransposeWizard wizard(view.GetSong(), &view, bActualPitches, Frame());
    RunDialogModal(wizard);
}

// The part wizard on a part type (none: the stored one), with an introductory text.
void RunPartWizard(CQLView& view, int nType, unsigned nCommand) {
    // Used only when a part type was settled beforehand by the menu command; it explains why the
    // wizard's first step already has a choice made.
    static const char kChosen[] =
        "You have already choosen the type of part to be prepared.  Hit the 'Next' button to go "
        "to the Step 2, unless you would like to prepare a different type of part instead.";
    // With kPartTypeNone the introduction is empty, and with a given type it is kChosen. The
    // command identifier is handed through so that the wizard knows which command started it.
    CPartWizard wizard(view.GetSong(), &view, nType,
                       nType == dialogs::kPartTypeNone ? std::string() : kChosen, nCommand, Frame());
    RunDialogModal(wizard);
}

// Sets the view's request hooks and adds its dialog commands. The lambdas capture nothing and call
// Frame() when they run, so installing them needs neither a main frame nor a view. The hooks write
// results into the request only after the answer has been tested, which leaves a cancelled request
// as it came. Extra properties of a command, such as its check or text, must be set after its
// AddViewCommand call, since they are found by identifier.
void InstallViewCommands() {
    // The view's own commands that ask for these dialogs.
    CTransposeRequest::s_hook = [](CTransposeRequest& r) {
        // The view is dereferenced below, so a request without one is answered as cancelled.
        if (r.m_pView == nullptr)
            return IDCANCEL;
        // Mode 1 asks for actual pitches; any other mode passes false. The IDOK that follows says
        // the wizard was run, not that the user completed it.
        RunTransposeWizard(*r.m_pView, r.m_nMode == 1);
        return IDOK;
    };
    CHideTypesRequest::s_hook = [](CHideTypesRequest& r) {
        if (r.m_pView == nullptr)
            return IDCANCEL;
        CHideTypesOfObjectsDlg dialog(r.m_pView, Frame());
        // The dialog has a third way to close, its chord-name transcription button. That code is
        // looked for both in the returned answer and in the dialog's own result, and is passed on
        // so that the caller can tell it from a plain OK.
        const int nAnswer = RunDialogModal(dialog);
        if (nAnswer == CHideTypesOfObjectsDlg::ID_TRANSCRIBE_CHORD_NAMES ||
            dialog.result() == CHideTypesOfObjectsDlg::ID_TRANSCRIBE_CHORD_NAMES)
            return static_cast<int>(CHideTypesOfObjectsDlg::ID_TRANSCRIBE_CHORD_NAMES);
        return nAnswer;
    };
    CViewMeasureRangeRequest::s_hook = [](CViewMeasureRangeRequest& r) {
        CViewMeasureRangeDlg dialog(r.m_pScore != nullptr ? r.m_pScore->GetSong() : nullptr,
                                    Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        r.m_nFirst = dialog.m_nFirstIndex;
        r.m_nLast = dialog.m_nLastIndex;
        return IDOK;
    };
    CEasyNotesRequest::s_hook = [](CEasyNotesRequest& r) {
        CEasyNoteTracksDlg dialog(r.m_pArrangement, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        r.m_tracks = dialog.m_tracks;
        return IDOK;
    };
    CNoteVelocityRequest::s_hook = [](CNoteVelocityRequest& r) {
        CNoteVelocityConstantDlg dialog(Frame());
        // The request's velocity goes in as the starting value and comes back changed only on OK.
        dialog.m_nVelocity = r.m_nVelocity;
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        r.m_nVelocity = dialog.m_nVelocity;
        return IDOK;
    };
    // The dialog's size "(default)" keeps the music font's size; its two vertical spacings
    // are the part's staff spacing and system spacing, both in sixteenths of a quarter staff
    // space; its scale box decides whether the text fonts of their own size follow.
    CFontSizeAndSpacingRequest::s_hook = [](CFontSizeAndSpacingRequest& r) {
        // The current spacings are passed unchanged, in sixteenths, while the two upper limits are
        // divided by 16 into whole quarter staff spaces: a limit of 160 arrives as 10.
        CFontSizeAndSpacingDlg dialog(r.m_pSong, r.m_nSpacingPercent, r.m_nStaffSpacing,
                                      r.m_nSystemSpacing, r.m_nMaxStaffSpacing / 16,
                                      r.m_nMaxSystemSpacing / 16, Frame());
        const int nAnswer = RunDialogModal(dialog);
        // The font setup button closes the dialog with its own code, which is taken from the
        // dialog's result and wins over the modal answer.
        const int nResult = dialog.result() == CFontSizeAndSpacingDlg::IDC_FONT_SETUP
                                ? static_cast<int>(CFontSizeAndSpacingDlg::IDC_FONT_SETUP)
                                : nAnswer;
        // Font setup counts as acceptance: the values below are stored for it just as for OK, and
        // the caller learns from the returned code that the font setup was asked for.
        if (nResult != IDOK && nResult != CFontSizeAndSpacingDlg::IDC_FONT_SETUP)
            return IDCANCEL;
        // A size of zero or less is the "(default)" entry and leaves the request's font size
        // alone. The scaling flag is written either way: with size 0 and the box checked, the font
        // size is kept and m_bScaleTextFonts becomes false.
        if (dialog.m_nSize > 0)
            r.m_nFontSize = dialog.m_nSize;
        r.m_bScaleTextFonts = dialog.m_nSize > 0 && dialog.ScaleBox()->isChecked();
        r.m_nSpacingPercent = dialog.m_nHorizontal;
        r.m_nStaffSpacing = dialog.m_nMinVertical;
        r.m_nSystemSpacing = dialog.m_nMaxVertical;
        r.m_parts = dialog.m_chosen;
        return nResult;
    };
    CTextFontsRequest::s_hook = [](CTextFontsRequest& r) {
        CFontsDlg dialog(r.m_pView, r.m_pSong, Frame());
        return RunDialogModal(dialog);
    };
    CRemoveInaudibleNotesRequest::s_hook = [](CRemoveInaudibleNotesRequest& r) {
        CRemoveInaudibleNotesDlg dialog(Frame());
        // All four settings go in before the dialog runs and come back together on OK, so the
        // request holds either the old set or the new one, not a mixture.
        dialog.m_bShort = r.m_bRemoveShort;
        dialog.m_bSoft = r.m_bRemoveSoft;
        dialog.m_nTicks = r.m_nTicks;
        dialog.m_nVelocity = r.m_nVelocity;
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        r.m_bRemoveShort = dialog.m_bShort;
        r.m_bRemoveSoft = dialog.m_bSoft;
        r.m_nTicks = dialog.m_nTicks;
        r.m_nVelocity = dialog.m_nVelocity;
        return IDOK;
    };
    // The note filter: the staves, the range and the criterion; the accent mark's code is the
    // value of the "with accent mark" criterion.
    CNoteFilterRequest::s_hook = [](CNoteFilterRequest& r) {
        CNoteFilterDlg dialog(r.m_pSong, r.m_pFirstTrack, r.m_pLastTrack, r.m_start, r.m_end,
                              r.m_nKind, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        r.m_pFirstTrack = dialog.m_pFromStaff;
        r.m_pLastTrack = dialog.m_pToStaff;
        r.m_start = dialog.m_fromLocation;
        r.m_end = dialog.m_toLocation;
        r.m_nKind = dialog.m_nCriterion;
        // Only this criterion takes a value from the dialog. For the others m_nValue keeps what
        // the caller put there.
        if (dialog.m_nCriterion == QV::CNoteFilter::kWithArticulation)
            r.m_nValue = dialog.m_nMarkCode;
        return IDOK;
    };
    // A karaoke file with lyrics was opened: the sing-along part is offered.
    CQLView::s_openSingAlongWizard = [](CQLView& view) {
        // The wizard gets a text of its own here instead of the one in RunPartWizard, because
        // opening a file, not a menu choice, brought it up.
        CPartWizard wizard(view.GetSong(), &view, dialogs::kSingAlong,
                           "You have opened a Karaoke file with lyrics.  If you would like just the "
                           "lyrics and melody notes to be displayed on the screen, choose the "
                           "Sing-Along option below.  If you would like to view the accompaniment "
                           "staves also, then click the 'Cancel' button.",
                           0x485, Frame());
        RunDialogModal(wizard);
    };
    // The default transcription options, for every MIDI file opened from now on.
    AddViewCommand(42968, [](CQLView&) {
        CTranscriptionOptionsDlg dialog(Frame());
        RunDialogModal(dialog);
    });
    // Each of these passes its own identifier twice, once as the key in the table and once for the
    // wizard; the two must stay the same.
    AddViewCommand(35328, [](CQLView& view) { RunPartWizard(view, dialogs::kSingAlong, 35328); });
    // No part type is fixed here, so the wizard starts on the stored type and without the
    // introductory text.
    AddViewCommand(43029, [](CQLView& view) { RunPartWizard(view, dialogs::kPartTypeNone, 43029); });
    AddViewCommand(35378, [](CQLView& view) { RunPartWizard(view, dialogs::kFakeBook, 35378); });
    AddViewCommand(42956, [](CQLView& view) { RunPartWizard(view, dialogs::kEasyNotes, 42956); });
    AddViewCommand(43875, [](CQLView& view) {
        CAddPartDlg dialog(&view, Frame());
        RunDialogModal(dialog);
    });
    // The song's options change the song themselves, each as a command on the score.
    AddViewCommand(42831, [](CQLView& view) {
        QV::CSong* pSong = view.GetSong();
        // Read before the dialog because the dialog changes the song directly. Comparing
        // afterwards catches only the step from no page texts to some: a song that already had a
        // title and gets another is repainted but not engraved anew.
        const bool bHadPageTexts = pSong != nullptr && pSong->HasPageTexts();
        CSongInfoDlg dialog(view.GetScore(), Frame());
        RunDialogModal(dialog);
        // New page texts (the title's) are laid out on the pages, which are made anew.
        if (pSong != nullptr && !bHadPageTexts && pSong->HasPageTexts())
            view.ReengraveAll();
        view.InvalidateScore(FALSE);
    });
    AddViewCommand(32842, [](CQLView& view) {
        CPickupBeatsDlg dialog(view.GetScore(), Frame());
        RunDialogModal(dialog);
    });
    AddViewCommand(35319, [](CQLView& view) {
        CCollapseMultipleMeasureRestsDlg dialog(view.GetScore(), Frame());
        RunDialogModal(dialog);
        view.InvalidateScore(FALSE);
    });
    // Checked while the song collapses its runs of empty measures.
    for (CViewDialogCommand& command : ViewDialogCommands())
        if (command.nID == 35319)
            command.check = [](CQLView& view) {
                // Asks the song each time, so the check mark follows undo and other changes
                // without being kept in step by hand. The view must have a song.
                return view.GetSong()->IsCollapseMultipleMeasureRests() != FALSE;
            };
    // The region's staves and range, else every shown staff over the whole song.
    // What the score shows.
    AddViewCommand(42395, [](CQLView& view) {
        CMeasureNumbersDlg dialog(view.GetScore(), Frame());
        RunDialogModal(dialog);
        view.InvalidateScore(FALSE);
    });
    AddViewCommand(42022, [](CQLView& view) {
        CInstrumentNamesDlg dialog(view.GetScore(), Frame());
        RunDialogModal(dialog);
        view.InvalidateScore(FALSE);
    });
    AddViewCommand(43030, [](CQLView& view) {
        QV::CStaffArrangement* pPart = view.GetStaffArrangement();
        CShowAndHideTracksDlg dialog(pPart, Frame());
        // The dialog is answered before the command is opened, and the test stops at the first
        // failure. Cancelling therefore leaves no command behind, and a refused command leaves the
        // staves untouched.
        if (RunDialogModal(dialog) != IDOK || !view.BeginCommand("Show and Hide Staves", 0, FALSE, TRUE))
            return;
        // Repagination has to be at a pause before the loop starts changing the staves it lays
        // out.
        view.GetScore()->WaitForRepaginationPause();
        QV::CSong* pSong = view.GetSong();
        CUndoManager* pUndo = pSong->GetRecordingManager();
        POSITION pos = nullptr;
        // The dialog returns the staves to show, so a staff is hidden when it is not in the list.
        // With staves A, B and C and only A and C chosen, B gets hidden. Staves without a track
        // and the conductor's staff are passed over and keep their state.
        for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
            if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
                p->SetHidden(pUndo, std::find(dialog.m_staves.begin(), dialog.m_staves.end(), p) ==
                                        dialog.m_staves.end());
        // Chosen or not, the new staves are new no more.
        pPart->ClearStaffMarks(pUndo);
        // Hiding or showing staves affects the measures of all tracks, so these are invalidated
        // first; the notation update and the repaint then work from the new state.
        pSong->InvalidateAllTrackMeasures(true, pUndo);
        view.GetScore()->UpdateNotation(-1, TRUE, 0);
        view.InvalidateScore(FALSE);
    });
    AddViewCommand(42935, [](CQLView& view) {
        QV::CStaffArrangement* pPart = view.GetStaffArrangement();
        // The view's range selection is handed over so that the dialog can start from the staves
        // the user has selected.
        CHideLyricsDlg dialog("Hide Lyrics in Selected Staves", pPart, false, &view.GetRangeSelection(),
                              Frame());
        if (RunDialogModal(dialog) != IDOK ||
            !view.BeginCommand("Hide Lyrics in Selected Staves", 0, FALSE, TRUE))
            return;
        view.GetScore()->WaitForRepaginationPause();
        CUndoManager* pUndo = view.GetSong()->GetRecordingManager();
        POSITION pos = nullptr;
        // The list works the other way round from the one for showing staves: here the chosen
        // tracks are the ones whose lyrics are hidden. With tracks A and B and only A chosen, A's
        // lyrics go and B's are shown, even if they were hidden before.
        for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos))
            if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor())
                p->SetHideLyrics(pUndo, std::find(dialog.m_tracks.begin(), dialog.m_tracks.end(),
                                                  p->GetTrack()) != dialog.m_tracks.end());
        view.GetSong()->InvalidateLayout(pUndo);
        view.EndCommandAndReengrave(-1, TRUE, FALSE);
        view.InvalidateScore(FALSE);
    });
    // The parts take the formatting of the template score "Extracted Part.vqs" in the
    // templates folder, when there is one.
    AddViewCommand(43045, [](CQLView& view) {
        // The template is optional: when loading yields null, a null arrangement is passed on. The
        // unique_ptr owns the loaded song until the handler ends, which keeps its arrangement
        // valid throughout ExtractParts.
        std::string folder;
        GetShellSettings().GetTemplatesFolder(folder);
        std::unique_ptr<QV::CSong> pTemplate(QV::CSong::LoadFromFile(
            folder + "/Extracted Part.vqs", nullptr, nullptr, nullptr, nullptr));
        CExtractPartsDlg dialog(view.GetSong(), Frame());
        // The closing message appears only when ExtractParts reports success; cancelling or a
        // failed extraction ends silently here.
        if (RunDialogModal(dialog) != IDOK ||
            !dialogs::ExtractParts(view, dialog.m_tracks,
                                   pTemplate != nullptr ? pTemplate->GetStaffArrangement() : nullptr))
            return;
        GetUserMessages().MessageBox(
            "The parts have been extracted.  Use the Select Part command\nin the Part menu to "
            "select one of the newly extracted parts.\nUse the Print Parts command in the File "
            "menu to print one or\nmore of the extracted parts.",
            MB_OK);
    });
    AddViewCommand(43052, [](CQLView& view) { dialogs::RunApplyPartTemplate(view); });
    AddViewCommand(43047, [](CQLView& view) {
        CCopyFormattingDlg dialog(view.GetSong(), view.GetStaffArrangement(), Frame());
        // The formatting goes from the part now shown in the view to the parts chosen in the
        // dialog.
        if (RunDialogModal(dialog) == IDOK)
            dialogs::CopyFormatting(view, view.GetStaffArrangement(), dialog.m_parts);
    });
    // The duration table edited on a copy, which the song takes on OK as one undo step
    // (none when nothing changed).
    AddViewCommand(42407, [](CQLView& view) {
        QV::CSong* pSong = view.GetSong();
        if (pSong == nullptr || pSong->GetDurationAdjustments() == nullptr)
            return;
        // The dialog gets a pointer to this local copy, so cancelling needs no undoing: the copy
        // is simply dropped.
        QV::CNoteDurationAdjustmentTable table;
        table.Copy(*pSong->GetDurationAdjustments());
        CNoteDurationAdjustmentDlg dialog(&table, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return;
        // Only the offsets are compared, entry by entry, and this happens before BeginCommand.
        // Changing an entry from 3 to 5 and back to 3 therefore opens no command and leaves the
        // song unmodified.
        const QV::CNoteDurationAdjustmentTable* pOld = pSong->GetDurationAdjustments();
        if (std::equal(std::begin(table.m_nOffset), std::end(table.m_nOffset),
                       std::begin(pOld->m_nOffset)))
            return;
        if (!view.BeginCommand("Edit Note Duration Adjustments", 0, FALSE, TRUE))
            return;
        // The table to write to comes from PrepareDurationAdjustmentsChange, which is given the
        // undo manager first. Writing straight into the song's table would go past the undo step.
        pSong->PrepareDurationAdjustmentsChange(pSong->GetRecordingManager())->Copy(table);
        pSong->SetModified(true);
        view.GetScore()->UpdateNotation(-1, TRUE, 0);
    });
    AddViewCommand(33894, [](CQLView& view) {
        QV::CSong* pSong = view.GetSong();
        view.DeactivateToolOnRequest();
        // Here the command is opened before the dialog, since the dialog receives the undo manager
        // and may record changes while it is open. For that reason Cancel has to end the command
        // explicitly below.
        if (!view.BeginCommand("Hide/Show Empty Staves", 0, FALSE, TRUE))
            return;
        view.GetScore()->WaitForRepaginationPause();
        CHideEmptyStavesDlg dialog(pSong->GetRecordingManager(), view.GetStaffArrangement(),
                                   pSong->IsHideEmptyStaves(), view.GetHideEmptyStavesOption(),
                                   Frame());
        if (RunDialogModal(dialog) != IDOK) {
            // Passing FALSE ends the command opened above without accepting it; returning without
            // this call would leave it open.
            view.EndCommand(FALSE);
            return;
        }
        // Must be worked out before SetHideEmptyStavesOption overwrites the view's old value, or
        // the two would always be equal.
        const BOOL bOptionChanged = dialog.m_bNotWithControls != view.GetHideEmptyStavesOption();
        pSong->SetHideEmptyStaves(dialog.m_bHide);
        view.SetHideEmptyStavesOption(dialog.m_bNotWithControls);
        // The choice is stored in the application's settings as well as in this song and view.
        GetShellSettings().WriteHideEmptyStaves(dialog.m_bHide, dialog.m_bNotWithControls);
        if (bOptionChanged || dialog.m_bChanged)
            pSong->InvalidateLayout(pSong->GetRecordingManager());
        view.GetScore()->UpdateNotation(-1, TRUE, 0);
        view.InvalidateScore(FALSE);
    });
    AddViewCommand(42397, [](CQLView&) {
        CActiveHighlightingDlg dialog(Frame());
        RunDialogModal(dialog);
    });
    // Chord names over the region's measures (else the whole song) from the chosen staves.
    AddViewCommand(35045, [](CQLView& view) {
        QV::CSong* pSong = view.GetSong();
        // Measures are counted from zero with both ends included, so a song of 32 measures gives 0
        // to 31. A complete region replaces both values.
        int nFirst = 0;
        int nLast = pSong->GetConductor()->GetMeasureCount() - 1;
        if (view.GetRangeSelection().IsComplete())
            view.GetMeasureRange(nFirst, nLast);
        CChordNameDlg dialog(pSong, nFirst, nLast, std::string(), Frame());
        // OK with no staff chosen is treated like Cancel, before any command is opened.
        if (RunDialogModal(dialog) != IDOK || dialog.m_tracks.empty() ||
            !view.BeginCommand("Transcribe Chord Names", 0, FALSE, TRUE))
            return;
        view.GetScore()->WaitForRepaginationPause();
        GetUserMessages().SetStatusText("Transcribing chord names...");
        CUndoManager* pUndo = pSong->GetRecordingManager();
        QV::CStaffArrangement* pPart = pSong->GetStaffArrangement();
        // The chosen staves shown while the names are found, then the part as it was.
        std::vector<std::pair<QV::CStaffDescription*, bool>> shown;
        POSITION pos = nullptr;
        for (QV::CStaffDescription* p = pPart->GetFirstStaff(pos); p != nullptr; p = pPart->GetNextStaff(pos)) {
            if (p->GetTrack() == nullptr || p->GetTrack()->IsConductor())
                continue;
            // The old state must be noted before SetHidden changes it, for it is the only record
            // used to put the part back. Staves skipped above are neither changed nor noted.
            shown.emplace_back(p, p->IsHidden());
            // Every other staff is hidden for the time being: with A chosen out of A, B and C,
            // only A is shown while the names are sought, even if it was hidden before.
            p->SetHidden(pUndo, std::find(dialog.m_tracks.begin(), dialog.m_tracks.end(), p->GetTrack()) ==
                                    dialog.m_tracks.end());
        }
        bool bNamed = true;
        // The exception is caught here because the command is still open. Letting it through would
        // skip both the closing of the command and the reset of the status text.
        try {
            QV::TranscribeChordNames(view.GetScore(), pPart, dialog.m_style, dialog.m_nFirst,
                                     dialog.m_nLast, dialog.m_nAlignTicks);
        } catch (const QV::CNotationException&) {
            bNamed = false;
        }
        if (!bNamed) {
            // Nothing of a half-made naming stays: the command goes whole, the staves shown
            // as before with it.
            std::string text;
            // The engine's text is fetched before the command is closed, so that nothing done
            // while closing can replace it.
            QV::GetLastError(&text);
            view.GetScore()->CloseCommand(-1);
            GetUserMessages().SetDefaultStatusText();
            TellChordNamesNotTranscribed(text);
            view.InvalidateScore(FALSE);
            return;
        }
        // Goes over the noted staves and gives each its earlier state, so a chosen staff that was
        // hidden is hidden again. This happens inside the same command as the naming.
        for (const auto& [pStaff, bHidden] : shown)
            pStaff->SetHidden(pUndo, bHidden);
        // The new names show, from the page of the range's first measure.
        QV::CHideTypesOfObjects types = pPart->GetHiddenObjectTypes();
        // Written back only when chord names were hidden, so a part that already shows them gets
        // no needless change.
        if (types.m_nHide[QV::CHideTypesOfObjects::kChordNames] != 0) {
            types.m_nHide[QV::CHideTypesOfObjects::kChordNames] = 0;
            pPart->SetHiddenObjectTypes(pUndo, types);
        }
        view.ShowPageOfMeasure(dialog.m_nFirst);
        // The command's end checks the measures it touched; a refusal takes the whole
        // command back, and the user hears why.
        QV::ClearLastError();
        // A result of 0 means the end was refused. The error record is cleared just before, so the
        // text shown below can't be left over from an earlier failure.
        const int nEnded = view.EndCommandAndReengrave(-1, TRUE, FALSE);
        // The status text is reset before the result is looked at, so it doesn't stay on the
        // transcribing message while the message box is open.
        GetUserMessages().SetDefaultStatusText();
        if (nEnded == 0) {
            std::string text;
            QV::GetLastError(&text);
            TellChordNamesNotTranscribed(text);
        }
        view.InvalidateScore(FALSE);
    });
    AddViewCommand(43071, [](CQLView& view) { dialogs::RunPianoReduction(view); });
    // The dialog opens with the whole staves of the region chosen.
    AddViewCommand(41001, [](CQLView& view) { dialogs::RunMergeStaves(view); });
    // The entry exists only after the AddViewCommand call above, and this loop finds it by
    // identifier to give it a label that is worked out on request.
    for (CViewDialogCommand& command : ViewDialogCommands())
        if (command.nID == 41001)
            command.text = [](CQLView& view) {
                // The dots follow the usual menu convention that a dialog will ask for more. They
                // are left out when the selection already holds several whole staves.
                return std::string(view.HasSeveralWholeStaves() ? "Merge staves\tqms"
                                                                : "Merge staves...\tqms");
            };
    // The dialog changes the song's chord-name styles in its own command.
    AddViewCommand(42394, [](CQLView& view) {
        CChordNameStyleDlg dialog(&view, view.GetSong(), Frame());
        RunDialogModal(dialog);
        view.InvalidateScore(FALSE);
    });
    // The dialog keeps its own command on the score.
    AddViewCommand(42844, [](CQLView& view) {
        // The dialog is built directly on the score, so without one the command does nothing.
        if (view.GetScore() == nullptr)
            return;
        CRepeatInstructionsDlg dialog(view.GetScore(), Frame());
        RunDialogModal(dialog);
        view.InvalidateScore(FALSE);
    });
}

} // namespace

// Installs all the hooks of the dialogs and should run before a view, toolbar or file dialog asks
// for one. Each hook is a single static slot, so assigning replaces whatever was there, and a
// second call only sets the same handlers again.
void InstallViewDialogs() {
    InstallViewCommands();
    CCustomFileDialog::s_transcriptionOptions = [](QWidget* pParent) {
        // The parent is the window that asked, not the main frame, so the options open on top of
        // the file dialog.
        CTranscriptionOptionsDlg dialog(pParent);
        RunDialogModal(dialog);
    };
    CDeleteMeasureRequest::s_hook = [](CDeleteMeasureRequest& request) {
        if (request.m_pSong == nullptr)
            return IDCANCEL;
        // The range in the request is a proposal; m_bFromRegion tells the dialog whether it came
        // from a region. The chosen indexes replace it only on OK.
        CDeleteMeasureDlg dialog(request.m_pSong, request.m_bFromRegion, request.m_nFirst,
                                 request.m_nLast, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_nFirst = dialog.m_nFirstIndex;
        request.m_nLast = dialog.m_nLastIndex;
        return IDOK;
    };
    CCopyObjectForRangeRequest::s_hook = [](CCopyObjectForRangeRequest& request) {
        CCopyObjectForRangeDlg dialog(request.m_strTitle, request.m_pSource, request.m_pDestination,
                                      request.m_from, request.m_to, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        // Source, destination and both locations are taken over together, so the caller doesn't
        // get a new staff paired with an old range.
        request.m_pSource = dialog.m_pFrom;
        request.m_pDestination = dialog.m_pTo;
        request.m_from = dialog.m_from;
        request.m_to = dialog.m_to;
        return IDOK;
    };
    // A staff of the part (the one the caller offers, such as the region's, chosen first),
    // and a region typed in.
    CSelectTrackRequest::s_hook = [](CSelectTrackRequest& request) {
        CSelectTrackDlg dialog(request.m_strPrompt, request.m_pArrangement, false,
                               request.m_pTrack, CSelectTrackDlg::IDD, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        // The offered track is both the preselection and the place for the answer, so after Cancel
        // the caller still finds its own proposal there.
        request.m_pTrack = dialog.m_pTrack;
        return IDOK;
    };
    CSelectRangeRequest::s_hook = [](CSelectRangeRequest& request) {
        if (request.m_pSong == nullptr)
            return IDCANCEL;
        CSelectRangeDlg dialog(request.m_pSong, request.m_pFirstTrack, request.m_pLastTrack,
                               request.m_from, request.m_to, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_pFirstTrack = dialog.m_pFromStaff;
        request.m_pLastTrack = dialog.m_pToStaff;
        request.m_from = dialog.m_fromLocation;
        request.m_to = dialog.m_toLocation;
        // Set only after OK, together with the locations just stored, so the caller can tell that
        // m_from and m_to hold an answer.
        request.m_bLocations = true;
        return IDOK;
    };
    // Going to a measure or a page, and the ruler's spacing.
    CGoToMeasureRequest::s_dialog = [](CGoToMeasureRequest& request) {
        CGoToMeasureDlg dialog(request.m_pSong, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_nMeasure = dialog.m_nMeasure;
        return IDOK;
    };
    CGoToPageRequest::s_dialog = [](CGoToPageRequest& request) {
        CGoToPageDlg dialog(request.m_pScore, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_nPage = dialog.m_nPage;
        return IDOK;
    };
    CGoToRehearsalMarkRequest::s_dialog = [](CGoToRehearsalMarkRequest& request) {
        if (request.m_pScore == nullptr)
            return IDCANCEL;
        CGoToRehearsalMarkDlg dialog(request.m_pScore, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_location = dialog.m_location;
        return IDOK;
    };
    CStretchRulerRequest::s_dialog = [](CStretchRulerRequest& request) {
        CStretchRulerDlg dialog(request.m_nSpacing, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_nSpacing = dialog.m_nSpacing;
        return IDOK;
    };
    // The parts: a name, the part to show, the part to delete.
    CPartNameRequest::s_hook = [](CPartNameRequest& request) {
        // Without a song the dialog gets a null arrangement list and only the proposed name to
        // work with.
        CPartNameDlg dialog(request.m_strTitle,
                            request.m_pSong != nullptr ? request.m_pSong->GetArrangementList() : nullptr,
                            request.m_strName, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_strName = dialog.m_strName;
        return IDOK;
    };
    CSelectPartRequest::s_hook = [](CSelectPartRequest& request) {
        CSelectPartDlg dialog(request.m_pSong, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        // Two answers come back: the chosen arrangement, and whether all staves were asked for
        // instead. The caller has to look at both.
        request.m_pArrangement = dialog.m_pChosen;
        request.m_bAllStaves = dialog.m_bAllStaves;
        return IDOK;
    };
    CDeletePartRequest::s_hook = [](CDeletePartRequest& request) {
        // The request must carry a song, since both the list of parts and the part now in use are
        // read from it.
        CDeletePartDlg dialog(request.m_pSong->GetArrangementList(),
                              request.m_pSong->GetStaffArrangement(), Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        request.m_pArrangement = dialog.m_pChosen;
        return IDOK;
    };
    // The staves to transcribe again, with the options of the run.
    CReTranscribeRequest::s_hook = [](CReTranscribeRequest& request) {
        // Static because the request receives only a pointer, which must stay valid after this
        // hook returns. The object is shared by all runs: the next OK overwrites it, so the
        // options have to be used or copied before then.
        static QV::CTranscriptionOptions s_options;
        CReTranscribeDlg dialog(request.m_pArrangement, request.m_pFirst, request.m_pLast, Frame());
        if (RunDialogModal(dialog) != IDOK)
            return IDCANCEL;
        s_options = dialog.m_options;
        request.m_tracks = dialog.m_tracks;
        request.m_pOptions = &s_options;
        return IDOK;
    };
    // Both ways of opening lead to the same panel: the first finds its range in the view, the
    // second is told it by the caller.
    CMainToolBar::s_openTempoPanel = OpenTempoPanel;
    CMainToolBar::s_openTempoPanelForRange = OpenTempoPanelForRange;
    GetMidiSetupWindows().playAlongSound = [] { RunPlayAlongSoundSetup(); };
    InstallPrintDialogs();
    InstallTextToolDialogs();
    // Measures to insert: the view's proposal in, the user's answer out (a measure number).
    CInsertMeasureRequest::s_hook = [](CInsertMeasureRequest& request) {
        CInsertMeasureDlg dialog(request.m_pSong, Frame());
        // The dialog keeps its choice of place as a number, 1 for inserting and 0 for the other
        // choice; the flag is turned back from it after OK.
        dialog.m_nWhere = request.m_bInsert ? 1 : 0;
        dialog.m_nInsertAt = request.m_nMeasureNumber;
        dialog.m_nCount = request.m_nCount;
        dialog.SetMeter(request.m_meter);
        dialog.SetBeamGrouping(request.m_grouping);
        if (dialog.DoModal() != IDOK)
            return IDCANCEL;
        request.m_bInsert = dialog.m_nWhere == 1;
        // The dialog's position counts from zero, and the song's first measure number turns it
        // into the number the user sees. Position 4 becomes measure 5 when numbering starts at 1,
        // and stays 4 when it starts at 0. When nothing is inserted, the request's number is left
        // as it was.
        if (request.m_bInsert && request.m_pSong != nullptr)
            request.m_nMeasureNumber = dialog.m_nInsertAt + request.m_pSong->GetFirstMeasureNumber();
        request.m_nCount = dialog.m_nCount;
        request.m_meter = dialog.m_meter;
        request.m_grouping = dialog.m_beamGrouping;
        return IDOK;
    };
    // The staff dialogs change the song inside the command the view opened.
    COneStaffSetupRequest::s_hook = [](COneStaffSetupRequest& request) {
        // The song is found through the track, so a request without a track, or with a track
        // outside a song, is answered as cancelled.
        QV::CSong* pSong = request.m_pTrack != nullptr ? request.m_pTrack->GetSong() : nullptr;
        if (pSong == nullptr)
            return IDCANCEL;
        // The dialog is given the song's undo manager, so its changes are recorded in the command
        // already open. The MIDI manager and configuration may both be null here.
        COneTrackSetupDlg dialog(pSong->GetRecordingManager(), ActiveView(), pSong, request.m_pTrack,
                                 true, Manager(), CurrentConfig(), COneTrackSetupDlg::IDD, Frame());
        // The view remembers the open dialog, so muting and configuration changes reach it.
        CQLView* pView = dynamic_cast<CQLView*>(ActiveView());
        HWND hDialog = static_cast<HWND>(dialog.GetIndicatorWindow());
        if (pView != nullptr)
            pView->SetOpenStaffSetup(hDialog);
        // When g_runOneStaffSetup is set, it runs the dialog and supplies the answer instead of
        // the ordinary modal run.
        const int nResult = g_runOneStaffSetup ? g_runOneStaffSetup(dialog) : Answer(dialog);
        // Cleared only if the view still holds this dialog's handle, so an entry set by another
        // dialog in the meantime isn't wiped out.
        if (pView != nullptr && pView->GetOpenStaffSetup() == hDialog)
            pView->SetOpenStaffSetup(nullptr);
        return nResult;
    };
    CAllStavesSetupRequest::s_hook = [](CAllStavesSetupRequest& request) {
        QV::CSong* pSong = request.m_pTrack != nullptr ? request.m_pTrack->GetSong() : nullptr;
        // The dialog lists the staves of the song's arrangement, so a song without one is refused
        // as well.
        if (pSong == nullptr || pSong->GetStaffArrangement() == nullptr)
            return IDCANCEL;
        CMultiTrackSetupDlg dialog(pSong->GetRecordingManager(), pSong, pSong->GetStaffArrangement(),
                                   request.m_pTrack, false, Manager(), CurrentConfig(), ActiveView(),
                                   Frame());
        // The replacement runner works as it does for one staff: its answer is returned as it is,
        // while Answer gives only IDOK or IDCANCEL.
        return g_runAllStavesSetup ? g_runAllStavesSetup(dialog) : Answer(dialog);
    };
}
