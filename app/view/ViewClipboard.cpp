// The score view's clipboard commands: copy, cut, clear and paste of the region through
// the program's music clipboard (a song of its own, shared by every open song), the tempo
// and lyrics variants, and the texts exchanged with the system clipboard (the lyrics of a
// copied region, the text of a selected text object).
#include "app/view/QLView.h"

#include "app/shell/frames/EditCommands.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/view/EditTextCtl.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"
#include "platform/core/Codec.h"
#include "platform/ui/CmdTarget.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <string>

using namespace QV;

// Moves music between the selected region and the program's music clipboard, and plain text
// between the score and the system clipboard. A complete region decides the path: with one, the
// commands work on its tracks, or on the conductor while a tempo graph is shown; without one,
// copy, cut and paste fall back to the selected text object. GetRegionClipTarget settles the
// tracks and options, so that copy, cut, clear and paste agree on them. The region commands that
// change the song first ask BeginCommand and return when it refuses. Where neither a region nor a
// text object serves, this message says what to select.
const char* const CQLView::kRegionMessage =
    "To use the Edit Copy, Cut, or Clear command, first select a region using the Select "
    "Range command.  Or, select a region with Ctrl-drag, that is  by dragging the mouse "
    "while holding down the Ctrl key.\n\nTo use the Paste command, first use Edit Copy or "
    "Cut, and then select the region in which you wish to paste the clipboard contents.";

// While this is null, GetMusicClipboard answers with the application's clipboard; a value here
// takes its place.
CClipboard* CQLView::s_pClipboard = nullptr;

namespace {

void ShowRegionMessage() {
    GetUserMessages().MessageBox(CQLView::kRegionMessage, MB_OK);
}

// The engine's last error in the status bar.
void ShowEngineError() {
    std::string text;
    GetLastError(&text);
    // An empty error puts the default status text back; otherwise the engine's text is converted
    // from code page 1252 to UTF-8 for the status bar.
    if (text.empty())
        GetUserMessages().SetDefaultStatusText();
    else
        GetUserMessages().SetStatusText(Cp1252ToUtf8(text));
}

// Whether a track other than the conductor has an event in the measures. A note's release
// belongs to its note: one that falls in the measures (at their first barline, say) does
// not count.
bool HasEventsInMeasures(CSong* pSong, int nFirst, int nLast) {
    const CConductor* pConductor = pSong->GetConductor();
    const int nFrom = pConductor->GetAbsoluteTicks(CLocation(nFirst, TIMEVALUE(0)));
    // nLast is included, so the ticks end just before the start of the measure after it. For
    // measures 4 to 5, an event on the first tick of measure 6 is outside.
    const int nTo = pConductor->GetAbsoluteTicks(CLocation(nLast + 1, TIMEVALUE(0)));
    POSITION pos = nullptr;
    for (CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        if (p->IsConductor())
            continue;
        for (CEvent* e = p->GetNextEvent(nullptr); e != nullptr; e = p->GetNextEvent(e)) {
            const int nTime = e->GetTime();
            // Leaving the track here relies on its events standing in time order. A note that
            // starts before nFrom is passed over, even if it sounds into the measures.
            if (nTime >= nTo)
                break;
            if (nTime >= nFrom && dynamic_cast<const CEventNoteOff*>(e) == nullptr)
                return true;
        }
    }
    return false;
}

} // namespace

// ---- The system clipboard

BOOL CQLView::PutClipboardText(const std::string& text) {
    QClipboard* pClipboard = QGuiApplication::clipboard();
    if (pClipboard == nullptr)
        return FALSE;
    // Clearing comes first, so an empty text still succeeds and leaves the clipboard empty instead
    // of keeping what an earlier copy put there.
    pClipboard->clear();
    if (!text.empty())
        pClipboard->setText(QString::fromStdString(Cp1252ToUtf8(text)));
    return TRUE;
}

// Returns the first selected object once its text is on the system clipboard, and null when
// nothing is selected, the object carries no text or there is no clipboard. OnEditCut uses the
// object for its undo label; the copy commands only test it for null.
CNotation* CQLView::CopySelectedTextToClipboard() {
    CNotation* pFirst = m_pScore != nullptr ? m_pScore->GetFirstSelected() : nullptr;
    CMIText* pText = pFirst != nullptr ? pFirst->GetMIText() : nullptr;
    if (pText == nullptr)
        return nullptr;
    std::string text;
    pText->GetText(text, 0);
    return PutClipboardText(text) ? pFirst : nullptr;
}

// On FALSE the caller's string is left as it was; a clipboard without text counts as a failure
// too. The text is turned into code page 1252, the reverse of PutClipboardText.
BOOL CQLView::GetClipboardText(std::string& text) {
    QClipboard* pClipboard = QGuiApplication::clipboard();
    if (pClipboard == nullptr)
        return FALSE;
    const QString value = pClipboard->text();
    if (value.isEmpty())
        return FALSE;
    text = Utf8ToCp1252(value.toStdString());
    return TRUE;
}

CClipboard* CQLView::GetMusicClipboard() {
    if (s_pClipboard != nullptr)
        return s_pClipboard;
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->m_pClipboard : nullptr;
}

// ---- Copy, cut, clear, paste

CQLView::RegionClipTarget CQLView::GetRegionClipTarget() {
    // Call this with a complete region, since the tracks are taken over unchecked. It is worked
    // out anew for each command because another graph may be shown by then.
    RegionClipTarget target;
    target.pFirst = m_region.GetFirstTrack();
    target.pLast = m_region.GetLastTrack();
    const CRuntimeClass* pClass = nullptr;
    int nController = 0;
    const CViewToolHooks& hooks = ViewToolHooks();
    // The options are narrowed only if the hook is installed, reports a graph and names an event
    // class. OnEditPaste later reads an nKind other than 0 as a graph.
    if (hooks.shownGraph && hooks.shownGraph(this, pClass, nController) && pClass != nullptr) {
        target.options.nKind = 1;
        target.options.pClass = pClass;
        target.options.nSubKind = nController;
        // Tempo lives on the conductor.
        if (pClass == RUNTIME_CLASS(CEventTempo)) {
            target.bTempo = true;
            // With both ends on the conductor, the region's own tracks play no part in a tempo
            // copy, cut, clear or paste.
            target.pFirst = target.pLast = GetSong()->GetConductor();
        }
    }
    return target;
}

void CQLView::OnEditCopy() {
    CClipboard* pClipboard = GetMusicClipboard();
    if (m_region.IsComplete() && pClipboard != nullptr) {
        const RegionClipTarget target = GetRegionClipTarget();
        m_pScore->WaitForRepaginationPause();
        pClipboard->Copy(&target.options, m_region.GetStart(), m_region.GetEnd(), true,
                         target.pFirst, target.pLast, GetStaffArrangement());
        std::string lyrics;
        // Only the first target track gives its lyrics. They replace the system clipboard's
        // contents even when empty, so an older text does not stay behind to be pasted.
        target.pFirst->GetLyricsAsText(lyrics, m_region.GetStart(), m_region.GetEnd());
        PutClipboardText(lyrics);
        return;
    }
    // A complete region does not fall back to the selected text: if just the music clipboard is
    // lacking, the message is shown.
    if (!m_region.IsComplete() && CopySelectedTextToClipboard() != nullptr)
        return;
    ShowRegionMessage();
}

void CQLView::OnEditCut() {
    CClipboard* pClipboard = GetMusicClipboard();
    if (!m_region.IsComplete()) {
        // A selected text object: its text goes to the system clipboard and the object goes.
        CNotation* pFirst = CopySelectedTextToClipboard();
        if (pFirst == nullptr) {
            ShowRegionMessage();
            return;
        }
        // The label is made while pFirst is still known to be valid. The text is on the system
        // clipboard by now, so a refused command leaves it there and keeps the object.
        const std::string label = std::string("Cut ") + pFirst->GetTypeName();
        if (!BeginCommand(label.c_str(), 0, FALSE, TRUE))
            return;
        m_pScore->WaitForRepaginationPause();
        // The command may have ended an edit of it and engraved it again.
        pFirst = m_pScore->GetFirstSelected();
        // The selection found now may be gone or of another kind, so it has to pass the text test
        // again before anything is unlinked.
        if (pFirst == nullptr || pFirst->GetMIText() == nullptr) {
            EndCommand(FALSE);
            return;
        }
        // Deselecting comes before OnUnlink, so that the selection does not go on naming an object
        // that has left the tree.
        m_pScore->Deselect(pFirst);
        pFirst->OnUnlink();
        EndCommandAndReengrave(-1, TRUE, FALSE);
        return;
    }
    if (pClipboard == nullptr) {
        ShowRegionMessage();
        return;
    }
    if (!BeginCommand("Edit Cut", 0, FALSE, TRUE))
        return;
    const RegionClipTarget target = GetRegionClipTarget();
    std::string lyrics;
    // The lyrics have to be read before Cut, which takes the region's contents away.
    target.pFirst->GetLyricsAsText(lyrics, m_region.GetStart(), m_region.GetEnd());
    PutClipboardText(lyrics);
    if (pClipboard->Cut(&target.options, m_region.GetStart(), m_region.GetEnd(), true,
                        target.pFirst, target.pLast, GetStaffArrangement()) != 0) {
        EndCommandAndReengrave(m_region.GetStart().m_nMeasure, TRUE, FALSE);
    } else {
        EndCommand(FALSE);
        ShowEngineError();
    }
}

void CQLView::OnEditClear() {
    // Clearing goes through the tracks themselves and touches neither clipboard, so it does not
    // ask for a music clipboard.
    if (!m_region.IsComplete()) {
        ShowRegionMessage();
        return;
    }
    if (!BeginCommand("Edit Clear", 0, FALSE, TRUE))
        return;
    const RegionClipTarget target = GetRegionClipTarget();
    const CEditRangeOptions& options = target.options;
    CUndoManager* pUndo = GetSong()->GetRecordingManager();
    // The walk over the staves below looks for the region's own tracks, so a tempo graph is
    // handled apart, on the conductor held in target.pFirst.
    if (target.bTempo) {
        target.pFirst->ClearRange(pUndo, &options, m_region.GetStart(), m_region.GetEnd(), true);
        EndCommandAndReengrave(m_region.GetStart().m_nMeasure, TRUE, FALSE);
        return;
    }
    CStaffArrangement* pArrangement = GetStaffArrangement();
    bool bInside = false;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        // The walk switches on at the first track's staff and clears before it tests for the last
        // track, so both ends are included. With staves A, B, C, D and a region from B to C, A is
        // passed, B and C are cleared and D is not reached. A region of one track begins and ends
        // on the same staff.
        if (p->GetTrack() == m_region.GetFirstTrack())
            bInside = true;
        // Hidden staves between the two ends keep their events.
        if (bInside && !p->IsHidden() && p->GetTrack() != nullptr)
            p->GetTrack()->ClearRange(pUndo, &options, m_region.GetStart(), m_region.GetEnd(),
                                      true);
        // The last track's staff ends the walk, also when it stands above the first
        // track's: then nothing is cleared.
        if (p->GetTrack() == m_region.GetLastTrack())
            break;
    }
    EndCommandAndReengrave(m_region.GetStart().m_nMeasure, TRUE, FALSE);
}

void CQLView::OnEditPaste() {
    // The lyric tool takes Paste for itself, before the region or the music clipboard is looked
    // at.
    if (ViewToolHooks().isLyricTool && ViewToolHooks().isLyricTool(this)) {
        OnPasteLyrics();
        return;
    }
    CClipboard* pClipboard = GetMusicClipboard();
    if (pClipboard != nullptr && m_region.IsComplete()) {
        if (!BeginCommand("Edit Paste", 0, FALSE, TRUE))
            return;
        m_pScore->WaitForRepaginationPause();
        CSong* pSong = GetSong();
        const int nFirst = m_region.GetStart().m_nMeasure;
        // A region that ends at the very start of a measure does not cover that measure: from
        // measure 4 to measure 8 at offset 0 it covers 4 to 7. The test against nFirst keeps the
        // range from turning over when both ends lie in one measure.
        int nLast = m_region.GetEnd().m_nMeasure;
        if (m_region.GetEnd().m_offset.IsZero() && nLast > nFirst)
            --nLast;
        CLocation start = m_region.GetStart();
        CLocation end = m_region.GetEnd();
        const RegionClipTarget target = GetRegionClipTarget();
        // For a graph the question about meters is not asked. Otherwise it comes up only if the
        // meters differ, the clipboard has measures and the destination holds no events. Answering
        // no still pastes, into the meters already there.
        const bool bGraph = target.options.nKind != 0;
        // Empty destination measures may take the clipboard's meters (not for a graph).
        if (!bGraph && !pSong->MetersMatch(nFirst, nLast, pClipboard) &&
            pClipboard->GetConductor()->GetMeasureCount() > 0 &&
            !HasEventsInMeasures(pSong, nFirst, nLast) &&
            GetUserMessages().MessageBox(
                "The meters of measures in the clipboard do not match the meters of the "
                "destination measures.  Do you wish to replace the meters of the "
                "destination measures?",
                MB_YESNO) == IDYES) {
            pSong->CopyMetersFrom(nFirst, nLast, pClipboard);
            pSong->InvalidateLayout(nullptr);
            // The range becomes as long as the clipboard, in whole measures: with nFirst 4 and
            // three measures copied it runs from measure 4 to measure 7 at offset 0.
            start.m_offset = TIMEVALUE(0);
            end = CLocation(nFirst + pClipboard->GetConductor()->GetMeasureCount(), TIMEVALUE(0));
            // The region shows what is pasted.
            m_region.SetRange(m_region.GetFirstTrack(), m_region.GetLastTrack(), start, end);
        }
        // A tempo graph goes onto the conductor.
        if (pClipboard->Paste(&target.options, start, end, target.bTempo, target.pFirst,
                              target.pLast, GetStaffArrangement()) != 0) {
            EndCommandAndReengrave(nFirst, TRUE, FALSE);
        } else {
            EndCommand(FALSE);
            ShowEngineError();
        }
        return;
    }
    PasteClipboardTextIntoText();
}

void CQLView::PasteClipboardTextIntoText() {
    std::string text;
    // Without text on the clipboard the message is shown, even while a text is being edited.
    if (!GetClipboardText(text)) {
        ShowRegionMessage();
        return;
    }
    // An open in-place edit takes the text, without a command.
    if (IsTextBeingEdited()) {
        GetTextEditor().ReplaceAllText(text);
        return;
    }
    CNotation* pFirst = m_pScore != nullptr ? m_pScore->GetFirstSelected() : nullptr;
    CMIText* pText = pFirst != nullptr ? pFirst->GetMIText() : nullptr;
    // This is tested before BeginCommand, so a selection that cannot take text opens no command.
    if (pText == nullptr) {
        ShowRegionMessage();
        return;
    }
    const std::string label = std::string("Paste ") + pFirst->GetTypeName();
    if (!BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return;
    pText->SetText(text);
    EndCommandAndReengrave(-1, TRUE, FALSE);
}

void CQLView::OnPasteTempo() {
    CClipboard* pClipboard = GetMusicClipboard();
    if (pClipboard == nullptr || !m_region.IsComplete()) {
        PasteClipboardTextIntoText();
        return;
    }
    if (!BeginCommand("Paste Tempo", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    // Fresh options are used, not those of GetRegionClipTarget, so a shown graph does not narrow
    // the paste. The conductor is the target whatever tracks the region has, and the flag that
    // OnEditPaste sets just for a tempo graph is on here.
    CEditRangeOptions options;
    if (pClipboard->Paste(&options, m_region.GetStart(), m_region.GetEnd(), true,
                          GetSong()->GetConductor(), nullptr, GetStaffArrangement()) != 0) {
        EndCommandAndReengrave(-1, TRUE, FALSE);
    } else {
        EndCommand(FALSE);
        ShowEngineError();
    }
}

void CQLView::OnCopyLyrics() {
    // Unlike OnEditCopy, this leaves the music clipboard alone and reads the region's first track
    // whatever graph is shown.
    if (m_region.IsComplete()) {
        std::string lyrics;
        m_region.GetFirstTrack()->GetLyricsAsText(lyrics, m_region.GetStart(), m_region.GetEnd());
        PutClipboardText(lyrics);
        return;
    }
    if (CopySelectedTextToClipboard() == nullptr)
        ShowRegionMessage();
}

void CQLView::OnPasteLyrics() {
    std::string text;
    if (!GetClipboardText(text) || m_region.GetFirstTrack() == nullptr ||
        !m_region.IsComplete()) {
        ShowRegionMessage();
        return;
    }
    if (!BeginCommand("Paste Lyrics", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    // Only the region's first track receives the lyrics, however many tracks the region spans.
    m_region.GetFirstTrack()->PasteLyricText(GetSong()->GetRecordingManager(), text,
                                             m_region.GetStart(), m_region.GetEnd());
    EndCommandAndReengrave(m_region.GetStart().m_nMeasure, TRUE, FALSE);
}

void CQLView::RegisterClipboardCommands() {
    // canPlay enables an item while no song is playing. The copy commands do not get it: they
    // leave the song unchanged and stay available during playback.
    const auto canPlay = [this](CCmdUI* pCmdUI) { pCmdUI->Enable(!IsSongPlaying()); };
    OnCommand(ID_EDIT_COPY, [this] { OnEditCopy(); });
    // The graph items run the same handlers as the plain ones. Whether a graph is meant is settled
    // by GetRegionClipTarget when the command runs, not by the item chosen.
    OnCommand(ID_COPY_GRAPH, [this] { OnEditCopy(); });
    OnCommand(ID_EDIT_CUT, [this] { OnEditCut(); });
    OnUpdateCommandUI(ID_EDIT_CUT, canPlay);
    OnCommand(ID_EDIT_CLEAR, [this] { OnEditClear(); });
    OnUpdateCommandUI(ID_EDIT_CLEAR, canPlay);
    OnCommand(ID_EDIT_PASTE, [this] { OnEditPaste(); });
    OnUpdateCommandUI(ID_EDIT_PASTE, canPlay);
    OnCommand(ID_PASTE_GRAPH, [this] { OnEditPaste(); });
    OnUpdateCommandUI(ID_PASTE_GRAPH, canPlay);
    OnCommand(ID_PASTE_TEMPO, [this] { OnPasteTempo(); });
    OnUpdateCommandUI(ID_PASTE_TEMPO, canPlay);
    OnCommand(ID_COPY_LYRICS, [this] { OnCopyLyrics(); });
    OnCommand(ID_PASTE_LYRICS, [this] { OnPasteLyrics(); });
    OnUpdateCommandUI(ID_PASTE_LYRICS, canPlay);
}
