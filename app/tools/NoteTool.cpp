// The note tool's entry: its settings, the hit under the cursor, adding a note by a click or
// Ins, sequential and cut entry, the pitch drag of a new note, the ghost note and the keys
// that move the entry cursor.

#include "app/tools/NoteTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/frames/ViewCommands.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/tools/NoteAudition.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/FrameTools.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "app/view/TunewrightView.h"
#include "engine/engrave/Ennote.h"
#include "engine/layout/Drawadd.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/ui/HeldKeys.h"
#include "platform/ui/UiTypes.h"

#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The entry voice and the entry cursor belong to the file and not to a tool object, so every
// CNoteTool shares them. That is why their accessors don't depend on a particular tool.
int g_nEntryVoice = 0;
// A null pTrack means that no entry cursor is placed; the ruler code then finds no measure to
// mark. OnMouseMove sets the cursor, and resets it when the pointer enters another view.
CNoteTool::EntryCursor g_entryCursor;

// The longest grid the hit finder snaps to.
constexpr int kLongestEntryGrid = 240;

} // namespace

// The cast gives null when the manager's note tool is of another class, so callers have one null
// check for both a missing manager and a foreign tool.
CNoteTool* GetNoteToolOf(CToolMgr* pMgr) {
    return pMgr == nullptr ? nullptr : dynamic_cast<CNoteTool*>(pMgr->GetNoteTool());
}

CNoteTool::CNoteTool(CMainFrame* pFrame) : CTableTool(pFrame, ToolKind::Note) {
    RegisterCommands();
    // "Set note ruler interval": the ruler palette, whose note values set the entry grid.
    OnCommand(ID_NOTE_RULER_INTERVAL, [this] {
        if (CPaletteMgr* pPalette = GetPaletteMgr())
            pPalette->LoadPaletteToolBar(kRulerPalette);
    });
    OnUpdateCommandUI(ID_NOTE_RULER_INTERVAL,
                      [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    // The ruler palette's spacing buttons: the view spreads the ruler marks or brings them
    // closer together (outside the page view), and says how far apart they are now.
    const auto spacing = [this](UINT nViewCommand) {
        // The active view is looked up when the button is pressed, not when the tool is built. The
        // handlers below copy this lambda, since the local one ends with the constructor.
        if (CQLView* pView = GetActiveView())
            pView->SendMessage(WM_COMMAND, nViewCommand, 0);
    };
    OnCommand(ID_RULER_MARKS_SPREAD, [spacing] { spacing(ID_RULER_SPACING_INCREASE); });
    OnCommand(ID_RULER_MARKS_CLOSER, [spacing] { spacing(ID_RULER_SPACING_DECREASE); });
    for (const UINT nID : {ID_RULER_MARKS_SPREAD, ID_RULER_MARKS_CLOSER})
        OnUpdateCommandUI(nID, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

CNoteTool::~CNoteTool() = default;

const CNoteTool::EntryCursor& CNoteTool::GetEntryCursor() {
    return g_entryCursor;
}

int CNoteTool::GetEntryVoice() {
    return g_nEntryVoice;
}

// Three voices, 0 to 2, are allowed; MoveEntryCursorByGrid searches the same three for chords.
void CNoteTool::SetEntryVoice(int nVoice) {
    g_nEntryVoice = std::clamp(nVoice, 0, 2);
}

// ---- Settings

int CNoteTool::GetChosenDuration(int* pTuplet) const {
    if (pTuplet != nullptr)
        *pTuplet = m_nTuplet;
    return ComputeDuration(m_nValue, m_nDots, m_nTuplet);
}

// Any of the pointers may be null when the caller does not need that setting.
void CNoteTool::GetDurationSettings(int* pValue, int* pDots, int* pTuplet) const {
    if (pValue != nullptr)
        *pValue = m_nValue;
    if (pDots != nullptr)
        *pDots = m_nDots;
    if (pTuplet != nullptr)
        *pTuplet = m_nTuplet;
}

// The grid note value has no dots, and its length is capped: a value of 480 ticks still gives a
// grid of 240. The hit test, the cursor keys and the tuplet limit in StepTimeAddNote all take the
// grid from here.
int CNoteTool::GetEntryGridDuration() const {
    return std::min(ComputeDuration(m_nGridValue, 0, m_nGridTuplet), kLongestEntryGrid);
}

// Undoes SaveEntryGridForTuplet. Clearing the flag makes a second call do nothing and lets the
// next tuplet save the grid afresh.
void CNoteTool::RestoreEntryGrid() {
    if (!m_bGridSaved)
        return;
    m_nGridValue = m_nSavedGridValue;
    m_nGridTuplet = m_nSavedGridTuplet;
    m_bGridSaved = FALSE;
}

// While notes are added with a tuplet value, the grid follows that value so that the hits can fall
// on the tuplet's places. Nothing changes outside add mode, without a tuplet, or when the grid
// already has this tuplet and a value index no greater than the note's.
void CNoteTool::SaveEntryGridForTuplet() {
    if (m_nTuplet == 0 || !IsAddMode())
        return;
    if (m_nGridTuplet == m_nTuplet && m_nGridValue <= m_nValue)
        return;
    // Only the first change is saved. Going from a plain grid to a triplet and then to a
    // quintuplet keeps the plain grid in the saved fields, and that is what RestoreEntryGrid
    // brings back; saving each time would overwrite it with the triplet.
    if (!m_bGridSaved) {
        m_nSavedGridValue = m_nGridValue;
        m_nSavedGridTuplet = m_nGridTuplet;
        m_bGridSaved = TRUE;
    }
    m_nGridValue = m_nValue;
    m_nGridTuplet = m_nTuplet;
}

// ---- The tool's operations

void CNoteTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(QV::CNoteHead));
}

// The track preferred by earlier hit tests is forgotten, so the first hit after activation is not
// drawn toward a staff from an earlier use.
BOOL CNoteTool::Activate(CMainFrame* pFrame) {
    const BOOL bDone = CTableTool::Activate(pFrame);
    m_pPreferredTrack = nullptr;
    if (IsAddMode())
        OnEnterAddMode();
    return bDone;
}

void CNoteTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    // The ruler goes before the base class deactivates the tool, while the add mode still holds:
    // HideNoteRuler asks for a repaint in add mode alone.
    if (IsAddMode()) {
        CQLView* pView = GetActiveView();
        HideNoteRuler(pView != nullptr ? pView->GetScore() : nullptr, pView);
    }
    CTableTool::Deactivate(pFrame, bQuiet);
}

void CNoteTool::OnEnterAddMode() {
    // Coming back to add mode from the velocity palette shows the notes again.
    CPaletteMgr* pPalette = GetPaletteMgr();
    if (pPalette != nullptr && pPalette->GetCurrentCommand() == 42287)
        pPalette->LoadPaletteToolBar(kNotesValuePalette);
    if (g_entryCursor.pTrack != nullptr) {
        CQLView* pView = GetActiveView();
        ShowNoteRuler(pView != nullptr ? pView->GetScore() : nullptr, pView);
    }
}

void CNoteTool::OnLeaveSelectMode() {
    CQLView* pView = GetActiveView();
    ShowNoteRuler(pView != nullptr ? pView->GetScore() : nullptr, pView);
}

void CNoteTool::OnLeaveAddMode() {
    CQLView* pView = GetActiveView();
    HideNoteRuler(pView != nullptr ? pView->GetScore() : nullptr, pView);
}

// ---- The note ruler

namespace {

// The staff measure that shows the entry cursor's staff at its measure, or null.
QV::CMeasure* EntryCursorMeasure(QV::CScore* pScore) {
    // The cursor outlives a change of score, so the measure is looked up in the given score each
    // time and no pointer to it is kept.
    if (pScore == nullptr || g_entryCursor.pTrack == nullptr)
        return nullptr;
    return pScore->GetStaffMeasure(g_entryCursor.pTrack, g_entryCursor.nMeasure);
}

// The view draws the page again when the entry cursor's measure lies on its current page;
// a measure elsewhere keeps its mark until its page is drawn.
void RepaintEntryCursorMeasure(CQLView* pView) {
    if (pView == nullptr)
        return;
    const QV::CPage* pPage = pView->GetCurrentPage();
    if (pPage != nullptr && g_entryCursor.nMeasure >= pPage->GetFirstMeasure() &&
        g_entryCursor.nMeasure <= pPage->GetLastMeasure())
        pView->InvalidateScore(FALSE);
}

} // namespace

// The ruler is a mark on the measure that holds the entry cursor. A measure already marked returns
// early, so the many mouse moves within one measure cause no repaint.
void CNoteTool::ShowNoteRuler(QV::CScore* pScore, CQLView* pView) {
    if (!IsAddMode() || !CTunewrightApp::s_bShowRuler)
        return;
    QV::CMeasure* pMeasure = EntryCursorMeasure(pScore);
    if (pMeasure == nullptr || pMeasure->m_bMark)
        return;
    pMeasure->m_bMark = TRUE;
    RepaintEntryCursorMeasure(pView);
}

// Unlike ShowNoteRuler, this clears the mark without asking for add mode or for the ruler setting,
// so a mark made before either was switched off can still be removed. It works on g_entryCursor,
// so it has to be called before the cursor moves to another measure.
void CNoteTool::HideNoteRuler(QV::CScore* pScore, CQLView* pView) {
    QV::CMeasure* pMeasure = EntryCursorMeasure(pScore);
    if (pMeasure == nullptr || !pMeasure->m_bMark)
        return;
    pMeasure->m_bMark = FALSE;
    if (IsAddMode())
        RepaintEntryCursorMeasure(pView);
}

BOOL CNoteTool::HitTest(int x, int y, CQLView* pView, QV::CDurevaDC* pDC, int, int, int, int,
                        int, int, int) {
    return HitTestForEntry(x, y, pView, pDC);
}

// Finds the staff, time and pitch under a point in view coordinates and hands them to TakeHit,
// from which the entry methods read m_hit. Each failure returns before TakeHit, so the result has
// to be checked before m_hit is taken as the place under the pointer.
BOOL CNoteTool::HitTestForEntry(int x, int y, CQLView* pView, QV::CDurevaDC* pDC) {
    if (pView == nullptr || pDC == nullptr)
        return FALSE;
    QV::CPage* pPage = pView->GetCurrentPage();
    if (pPage == nullptr)
        return FALSE;
    POINT point{x, y};
    // The mouse gives device units and the page is laid out in logical ones; the finder needs the
    // latter.
    pDC->GetDC()->DPtoLP(&point);
    // The grace note palette searches with a grid of 0 in place of the entry grid. The track of
    // the last hit goes along as the preferred one.
    const int nGrid = IsGraceNotePalette() ? 0 : GetEntryGridDuration();
    QV::CFindLocation finder(pPage, point.x, point.y, pDC, TRUE, FALSE, FALSE,
                             QV::CFindLocation::kGridTime, nullptr, m_pPreferredTrack, nullptr,
                             nGrid);
    if (!finder.Find() || finder.m_pTrack == nullptr || !finder.m_time.IsOrdinary())
        return FALSE;
    TakeHit(finder);
    return TRUE;
}

// The entry hit test with its result split up for the step-time hook. The three outputs are
// written only on success, so a caller must not read them after FALSE.
BOOL CNoteTool::HitTestForStepTime(CQLView* pView, QV::CDurevaDC* pDC, POINT point,
                                   QV::CTrack*& pTrack, QV::CLocation& location, int& nVoice) {
    if (!HitTestForEntry(point.x, point.y, pView, pDC))
        return FALSE;
    const CToolHitRecord& hit = GetHitRecord();
    if (hit.pStaffContext == nullptr)
        return FALSE;
    pTrack = hit.pStaffContext;
    location = QV::CLocation(hit.nMeasure, hit.time);
    nVoice = hit.nVoice;
    return TRUE;
}

namespace {

CNoteTool* FrameNoteTool(CQLView* pView) {
    CFrameTools* pTools = CFrameTools::ForView(pView);
    return pTools != nullptr ? GetNoteToolOf(&pTools->GetToolMgr()) : nullptr;
}

} // namespace

// Fills the view's static hooks, through which step-time input reaches the note tool. Each hook
// looks up the tool anew when called, so a changed frame or tool is followed, and each has an
// answer for when there is no note tool.
void InstallStepTimeEntry() {
    CTunewrightView::s_stepTimeHitTest = [](CTunewrightView* pView, QV::CTrack*& pTrack,
                                            QV::CLocation& location, int& nVoice) -> BOOL {
        CNoteTool* pTool = FrameNoteTool(pView);
        if (pTool == nullptr)
            return FALSE;
        // Step-time notes have no click, so the place is where the mouse pointer stands now,
        // converted to this view's coordinates.
        const QPoint at = pView->mapFromGlobal(QCursor::pos());
        CToolDCPtr dc(pView->CreateDurevaDC());
        return dc && pTool->HitTestForStepTime(pView, dc.get(), POINT{at.x(), at.y()}, pTrack,
                                               location, nVoice)
                   ? TRUE
                   : FALSE;
    };
    CTunewrightView::s_stepTimeDuration = [] {
        CNoteTool* pTool = FrameNoteTool(nullptr);
        // Without a note tool a step-time note is 480 ticks long.
        return pTool != nullptr ? pTool->GetChosenDuration(nullptr) : 480;
    };
    CTunewrightView::s_stepTimeSequential = []() -> BOOL {
        CNoteTool* pTool = FrameNoteTool(nullptr);
        return pTool != nullptr && pTool->IsSequentialEntry() ? TRUE : FALSE;
    };
    CTunewrightView::s_stepTimeAddSequential = [](int nPitch) -> BOOL {
        CNoteTool* pTool = FrameNoteTool(nullptr);
        return pTool != nullptr ? pTool->StepTimeAddNote(nPitch) : FALSE;
    };
}

// Takes the place from the last hit and just the pitch from the caller. The mask keeps the pitch
// within 0 to 127 by wrapping: 130 becomes 2.
BOOL CNoteTool::StepTimeAddNote(int nPitch) {
    m_hit.nPitch = nPitch & 127;
    return StepTimeAddNote();
}

// Decides whether this tool serves a command for the current selection. An empty selection leaves
// it to the command alone. Otherwise the command must be 0, 42201 or one of the tool's own, the
// filter must be off or set to notes, and at least one note head must be selected. A missing tool
// manager counts as the notes filter.
BOOL CNoteTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT nCmd) {
    if (pSelection == nullptr)
        return FALSE;
    if (pSelection->GetSelectedCount() == 0)
        return IsToolCommand(nCmd);
    if (nCmd != 0 && nCmd != 42201 && !IsToolCommand(nCmd))
        return FALSE;
    CToolMgr* pMgr = GetToolMgr();
    const int nKind = pMgr == nullptr ? kFilterNotes : pMgr->GetFilterKind();
    if (nKind != kFilterNone && nKind != kFilterNotes && nKind != kFilterNotes2)
        return FALSE;
    return pSelection->HasSelectedOfClass(RUNTIME_CLASS(QV::CNoteHead));
}

BOOL CNoteTool::WantsActivation() {
    QV::CSelectedNotationList* pSelection = GetSelection();
    const bool bEmpty = pSelection == nullptr || pSelection->GetSelectedCount() == 0;
    return bEmpty && m_nTipMode != 0 ? TRUE : FALSE;
}

BOOL CNoteTool::IsPaletteCommand(UINT nCmd) {
    switch (nCmd) {
    case 42210:
    case 42243:
    case 42249:
    case 42287:
    case 42290:
    case 42292:
    case 42294:
    case 42295:
    case 42296:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CNoteTool::IsNotPaletteCommand(UINT nCmd) {
    if (nCmd == 0)
        return TRUE;
    QV::CNotation* pFirst = GetFirstSelected();
    if (pFirst != nullptr && pFirst->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
        return FALSE;
    return nCmd == 42243 || nCmd == 42242 ? TRUE : FALSE;
}

// In add mode the palette decides. In select mode every selected head must belong to a grace
// chord: one ordinary note makes it FALSE, and so does an empty selection, which is why bGrace
// starts as false.
BOOL CNoteTool::IsGraceNoteMode() const {
    if (IsAddMode())
        return IsGraceNotePalette();
    bool bGrace = false;
    for (QV::CNoteHead* p : GetSelectedNoteHeads()) {
        if (p->GetChord() == nullptr || !p->GetChord()->IsGrace())
            return FALSE;
        bGrace = true;
    }
    return bGrace ? TRUE : FALSE;
}

UINT CNoteTool::GetMenuID() {
    if (IsGraceNoteMode())
        return 1806;
    return IsSelectMode() ? 186 : 185;
}

std::string CNoteTool::GetName(BOOL bWithAmpersand) {
    if (IsGraceNoteMode())
        return bWithAmpersand ? "&Grace Note" : "Grace Note";
    return bWithAmpersand ? "&Note" : "Note";
}

BOOL CNoteTool::CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT nKey) {
    // "Add notes" comes back to normal entry.
    if (pCmd != nullptr && *pCmd == 42243 && m_nEntryMode != kEntryNormal)
        m_nEntryMode = kEntryNormal;
    return CTableTool::CanSwitchTo(pCmd, pToolBar, nOldToolBar, nKey);
}

void CNoteTool::ResetToAddNotes() {
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->SetFilterKind(kFilterNotes);
}

// ---- Adding notes

BOOL CNoteTool::AddNoteAtHit() {
    // Sequential entry takes its length from the music around the hit and not from the chosen
    // value, so it has a method of its own.
    if (m_nEntryMode == kEntrySequential)
        return StepTimeAddNote();
    QV::CTrack* pTrack = m_hit.pStaffContext;
    QV::CSong* pSong = pTrack == nullptr ? nullptr : pTrack->GetSong();
    QV::CConductor* pConductor = pTrack == nullptr ? nullptr : pTrack->GetConductor();
    if (pSong == nullptr || pConductor == nullptr)
        return FALSE;
    const QV::CLocation location =
        pConductor->GetSoundingLocation(QV::CLocation(m_hit.nMeasure, m_hit.time), true);
    int nDuration = GetChosenDuration(nullptr);
    const int nAttack = pConductor->GetAbsoluteTicks(location);
    const QV::CNoteDurationAdjustmentTable* pAdjust = pSong->GetDurationAdjustments();
    // The played release is taken from the full chosen length: an attack at 960, a duration of 480
    // and an adjustment of -20 give 1420. This has to come before the halving below, or the note
    // would sound half as long.
    const int nRelease =
        nAttack + nDuration + (pAdjust != nullptr ? pAdjust->GetAdjustment(nDuration) : 0);
    if (m_bDoubleFirst)
        nDuration /= 2;
    // A velocity of 0 would be a note-off: new notes sound at least at 1.
    const int nVelocity = std::clamp(pSong->GetNoteEntryVelocity(), 1, 127);
    QV::CEngraveNote* pNote = pTrack->AddNoteWithEngraving(
        location, nDuration, m_nTuplet, 0, g_nEntryVoice, true, m_hit.nPitch, nVelocity, 64,
        nAttack, nRelease, false, nullptr);
    if (pNote == nullptr)
        return FALSE;
    // A new note's played timing follows its written one.
    pNote->SetNotationOnly(pSong->GetRecordingManager(), false);
    if (m_bDoubleFirst) {
        // The note was added with half its length, and here its written end is put at the full
        // length: 480 was halved to 240, and 2 * 240 sets the end 480 ticks after the attack. An
        // odd duration loses one tick on the way.
        pNote->SetAsDurevadTimes(pSong->GetRecordingManager(),
                                 pConductor->AddTicksToLocation(location, 2 * nDuration), true);
    }
    return TRUE;
}

// Adds a note at m_hit that reaches up to the next note of the entry voice. Notes sounding across
// the place are cut there first, then the end is searched, and the difference in ticks becomes the
// duration. The chosen note value plays no part in the length.
BOOL CNoteTool::StepTimeAddNote() {
    QV::CTrack* pTrack = m_hit.pStaffContext;
    QV::CSong* pSong = pTrack == nullptr ? nullptr : pTrack->GetSong();
    QV::CConductor* pConductor = pTrack == nullptr ? nullptr : pTrack->GetConductor();
    if (pSong == nullptr || pConductor == nullptr)
        return FALSE;
    CUndoManager* pUndo = pSong->GetRecordingManager();
    const QV::CLocation location(m_hit.nMeasure, m_hit.time);
    int nShortest = 0;
    pTrack->CutNotesAtLocation(pUndo, location, g_nEntryVoice, true, nShortest);
    // The last real cut is remembered; a call that cut nothing leaves the earlier value.
    if (nShortest > 0)
        m_nShortestCut = nShortest;
    QV::CLocation end;
    // The search for the next note is bounded by the start of the second measure after the hit, so
    // a sequential note in measure 5 looks no further than the start of measure 7.
    const QV::CLocation limit(m_hit.nMeasure + 2, QV::TIMEVALUE(0));
    pTrack->FindNextNoteLocation(end, location, false, limit, g_nEntryVoice);
    // At a tuplet place that is not on a whole 128th the note lasts one grid step at most, so it
    // doesn't run from inside a tuplet to a far next note. A next note nearer than that still ends
    // it sooner.
    if (m_nGridTuplet != 0 && !m_hit.time.IsWhole128ths()) {
        const QV::CLocation gridEnd =
            pConductor->AddTicksToLocation(location, GetEntryGridDuration());
        if (!(end < gridEnd))
            end = gridEnd;
    }
    const int nAttack = pConductor->GetAbsoluteTicks(location);
    const int nEnd = pConductor->GetAbsoluteTicks(end);
    int nDuration = nEnd - nAttack;
    // An end at or before the attack leaves no room for a note; the caller then closes the command
    // as failed.
    if (nDuration < 1)
        return FALSE;
    const QV::CNoteDurationAdjustmentTable* pAdjust = pSong->GetDurationAdjustments();
    const int nRelease = nEnd + (pAdjust != nullptr ? pAdjust->GetAdjustment(nDuration) : 0);
    if (m_bDoubleFirst)
        nDuration /= 2;
    const int nVelocity = std::clamp(pSong->GetNoteEntryVelocity(), 1, 127);
    QV::CEngraveNote* pNote =
        pTrack->AddNoteWithEngraving(location, nDuration, m_nTuplet, 0, g_nEntryVoice, true,
                                     m_hit.nPitch, nVelocity, 64, nAttack, nRelease, false,
                                     nullptr);
    if (pNote == nullptr)
        return FALSE;
    pNote->SetNotationOnly(pUndo, false);
    return TRUE;
}

namespace {

// The measure after the changed one is engraved anew too: a note tied into it from the
// changed measure then keeps both its ends (engraving the changed measure alone left the
// tie without its first note, and the page could not be drawn).
void EngraveNextMeasureToo(QV::CTrack* pTrack, int nMeasure) {
    // The caller may have no track, and the last measure has no successor; both cases do nothing.
    if (pTrack == nullptr)
        return;
    if (QV::CTrackMeasure* pNext = pTrack->GetMeasure(nMeasure + 1, nullptr, false))
        pNext->SetNeedsEngraving(true, true);
}

} // namespace

// Wraps AddNoteAtHit in one undoable command. m_hit must come from a successful hit test. Every
// path after BeginCommand closes the command: a failure shows the error and closes it with -1, a
// success engraves the score and commits the view's undo state.
BOOL CNoteTool::AddNoteCommand(CQLView* pView, int nKind) {
    QV::CScore* pScore = pView->GetScore();
    const char* pszLabel = m_nEntryMode == kEntrySequential ? "Add Sequential Note" : "Add Note";
    if (!pView->BeginCommand(pszLabel, nKind, FALSE, TRUE))
        return FALSE;
    pScore->ClearSelection(FALSE);
    // The error is cleared first, because a plain FALSE from AddNoteAtHit sets none, and
    // ShowEngineError would otherwise report one from an earlier command.
    QV::SetLastError(0, nullptr);
    BOOL bAdded = FALSE;
    try {
        bAdded = AddNoteAtHit();
    } catch (const QV::CNotationException& e) {
        QV::SetLastError(e.GetCode(), e.GetText().c_str());
        bAdded = FALSE;
    }
    if (!bAdded) {
        GetMainFrame()->ShowEngineError();
        pScore->CloseCommand(-1);
        return FALSE;
    }
    EngraveNextMeasureToo(m_hit.pStaffContext, m_hit.nMeasure);
    pView->EndCommandAndReengraveNoView(-1, TRUE);
    pView->CommitViewUndoState();
    return TRUE;
}

// Sounds the pitch in m_hit with the velocity a new note would get, or 64 without a song. Nothing
// sounds when the score doesn't show the hit's track at that measure.
void CNoteTool::AuditionHit() {
    QV::CScore* pScore = GetScore();
    QV::CStaff* pStaff = nullptr;
    QV::CMeasure* pMeasure = nullptr;
    if (pScore == nullptr ||
        !pScore->FindStaffAndMeasure(m_hit.pStaffContext, m_hit.nMeasure, &pStaff, &pMeasure))
        return;
    QV::CSong* pSong = GetSong();
    AuditionNote(m_hit.pStaffContext, QV::CLocation(m_hit.nMeasure, m_hit.time), m_hit.nPitch,
                 pSong != nullptr ? std::clamp(pSong->GetNoteEntryVelocity(), 1, 127) : 64,
                 kToolAuditionMs);
}

// In select mode a press may begin the pitch drag. In add mode it finds the place and then, in
// this order, passes a grace note on, cuts, starts a drag whose note is added on release, or adds
// the note at once.
BOOL CNoteTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView != nullptr && IsSelectMode())
        return BeginPitchDrag(pView, x, y);
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || !HitTestForEntry(x, y, pView, dc.get()))
        return FALSE;
    // The view has one drawing context at a time, so this one is given up before the grace note
    // tool or the hover code makes its own.
    dc.reset();
    CToolMgr* pMgr = GetToolMgr();
    if (IsGraceNotePalette() && pMgr != nullptr) {
        // The grace note tool handles the press from the start. The test against this keeps the
        // tool from calling itself without end.
        CTool* pGrace = pMgr->GetTool(ToolKind::GraceNote);
        if (pGrace != nullptr && pGrace != this)
            return pGrace->OnLButtonDown(pView, 0, x, y);
    }
    CToolDCPtr hoverDC(pView->CreateDurevaDC());
    // The ghost is wiped while the page still looks as it did when the ghost was drawn. FALSE
    // leaves the ruler in place, since entry goes on.
    RemoveHoverFeedback(pView, hoverDC.get(), FALSE);
    hoverDC.reset();
    if (m_nEntryMode == kEntryCut) {
        QV::CScore* pScore = pView->GetScore();
        if (!pView->BeginCommand("Cut Note Duration", 0, FALSE, TRUE))
            return FALSE;
        QV::CTrack* pTrack = m_hit.pStaffContext;
        QV::CLocation location(m_hit.nMeasure, m_hit.time);
        // A hit at a whole 128th is itself the cut point. At any other place the cut moves on by
        // the chosen duration: with 160 chosen, a hit 160 ticks into the measure cuts at 320.
        if (!m_hit.time.IsWhole128ths())
            location = pTrack->GetConductor()->AddTicksToLocation(location,
                                                                  GetChosenDuration(nullptr));
        int nShortest = 0;
        try {
            pTrack->CutNotesAtLocation(pView->GetSong()->GetRecordingManager(), location,
                                       g_nEntryVoice, true, nShortest);
        } catch (const QV::CNotationException& e) {
            QV::SetLastError(e.GetCode(), e.GetText().c_str());
            GetMainFrame()->ShowEngineError();
            pScore->CloseCommand(-1);
            return FALSE;
        }
        if (nShortest > 0)
            m_nShortestCut = nShortest;
        // The cut point may have moved into the next measure, so its own measure number counts
        // here and not the one in m_hit.
        EngraveNextMeasureToo(pTrack, location.m_nMeasure);
        pScore->UpdateNotation(-1, TRUE, 0);
        // A cut made from sequential entry is a single one: the mode goes back, and the palette is
        // shown anew to match. From normal entry the cut mode stays on.
        if (m_nModeBeforeCut == kEntrySequential) {
            m_nEntryMode = kEntrySequential;
            ShowToolPalette();
        }
        return TRUE;
    }
    if (DragsNotePitches()) {
        // No note exists yet: the press just records where it began and sounds the pitch, and
        // OnLButtonUp adds the note. The mouse is grabbed so that the release arrives even outside
        // the view.
        m_bCapture = TRUE;
        m_dragHit = m_hit;
        m_nDragPitch = m_hit.nPitch;
        m_nLastAuditioned = m_hit.nPitch;
        m_nDragX = x;
        pView->grabMouse();
        AuditionHit();
        return TRUE;
    }
    const BOOL bAdded = AddNoteCommand(pView, 0);
    AuditionHit();
    return bAdded;
}

// Ends either kind of drag. Without a capture the press has already done its work, and the release
// is not handled here.
BOOL CNoteTool::OnLButtonUp(CQLView* pView, UINT, int x, int y) {
    if (!m_bCapture || pView == nullptr)
        return FALSE;
    m_bCapture = FALSE;
    pView->releaseMouse();
    if (m_bSelectDrag) {
        m_bSelectDrag = FALSE;
        {
            // The ghost goes before the notes are engraved anew.
            CToolDCPtr dc(pView->CreateDurevaDC());
            RemoveHoverFeedback(pView, dc.get(), TRUE);
        }
        EndPitchDrag(pView, y);
        return TRUE;
    }
    if (!IsAddMode())
        return TRUE;
    CToolDCPtr dc(pView->CreateDurevaDC());
    // The place is tested with the x of the press and the y of the release, so the pointer's
    // sideways drift changes the pitch but not the time. A release off the staff adds nothing.
    if (!dc || !HitTestForEntry(m_nDragX, y, pView, dc.get()))
        return TRUE;
    (void)x;
    dc.reset();
    // The pitch is sounded here only when the last mouse move has not sounded it already.
    if (m_hit.nPitch != m_nLastAuditioned)
        AuditionHit();
    AddNoteCommand(pView, kEditNeverContinues);
    return TRUE;
}

// Holds the pointer's x at the press during a drag, so the movement is vertical only.
void CNoteTool::AdjustMovePoint(POINT* pPoint) {
    if (m_bCapture && pPoint != nullptr)
        pPoint->x = m_nDragX;
}

BOOL CNoteTool::OnMouseMove(CQLView* pView, UINT nFlags, int x, int y) {
    if (pView == nullptr)
        return FALSE;
    if (m_bCapture && m_bSelectDrag) {
        // The selected notes' drag: the pressed note sounds each new pitch that is free in
        // its span.
        int nPosition = 0;
        if (DragStaffPositionAt(pView, nullptr, y, &nPosition)) {
            // The hit is built from the note that was pressed and takes only the staff position
            // from the pointer, so the sound keeps the note's own track and time.
            m_hit = m_dragHit;
            m_hit.nStaffPosition = nPosition;
            QV::CScore* pScore = pView->GetScore();
            QV::CChord* pChord = pScore == nullptr ? nullptr
                                                   : pScore->FindChord(m_dragHit.pStaffContext,
                                                                       m_dragHit.nMeasure,
                                                                       m_dragHit.time,
                                                                       m_dragHit.nVoice);
            QV::CMeasure* pMeasure = pChord != nullptr ? pChord->GetMeasure() : nullptr;
            // Without a chord at the old place the last sounded pitch stands in, so the comparison
            // below finds no change and nothing sounds.
            const int nPitch =
                pMeasure != nullptr
                    ? pMeasure->GetPitchAtStaffPosition(m_dragHit.time, nPosition, false)
                    : m_nLastAuditioned;
            if (nPitch != m_nLastAuditioned && nPitch >= 0 && nPitch <= 127) {
                std::vector<BYTE> pitches;
                QV::CTrack* pTrack = m_dragHit.pStaffContext;
                const QV::CLocation from(m_dragHit.nMeasure, m_dragHit.time);
                const QV::CLocation to =
                    pTrack->GetConductor()->AddTicksToLocation(from, m_nDragGhostLength);
                pTrack->CollectTiedPitches(from, to, pitches);
                // The selected notes move along: their own pitches are no obstacle.
                for (QV::CNoteHead* p : GetSelectedNoteHeads())
                    pitches.erase(std::remove(pitches.begin(), pitches.end(),
                                              static_cast<BYTE>(p->GetPitch())),
                                  pitches.end());
                if (std::find(pitches.begin(), pitches.end(), nPitch) == pitches.end()) {
                    m_nLastAuditioned = nPitch;
                    m_hit.nPitch = static_cast<BYTE>(nPitch);
                    AuditionHit();
                }
            }
        }
        CToolDCPtr hoverDC(pView->CreateDurevaDC());
        DrawHoverFeedback(pView, hoverDC.get(), m_nDragX, y, FALSE);
        return TRUE;
    }
    // Dragging a new note goes on past this block to the ruler and ghost handling below; dragging
    // selected notes has already returned.
    if (m_bCapture) {
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (dc && HitTestForEntry(m_nDragX, y, pView, dc.get()) &&
            m_hit.nPitch != m_nLastAuditioned) {
            // A pitch that already sounds in the new note's span is passed over.
            std::vector<BYTE> pitches;
            QV::CTrack* pTrack = m_dragHit.pStaffContext;
            const QV::CLocation from(m_dragHit.nMeasure, m_dragHit.time);
            const QV::CLocation to =
                pTrack->GetConductor()->AddTicksToLocation(from, GetChosenDuration(nullptr));
            pTrack->CollectTiedPitches(from, to, pitches);
            if (std::find(pitches.begin(), pitches.end(), m_hit.nPitch) == pitches.end()) {
                m_nLastAuditioned = m_hit.nPitch;
                AuditionHit();
            }
        }
    }
    // Into another view: the entry cursor starts again there, and the old view loses its
    // ruler at once.
    if (m_pHoverView != nullptr && m_pHoverView != pView) {
        // The old score's marks are cleared as a whole and not through HideNoteRuler, which would
        // look for the entry cursor's measure in just one score.
        if (QV::CScore* pOld = m_pHoverView->GetScore())
            pOld->ClearMeasureMarks();
        m_pHoverView->InvalidateScore(FALSE);
        g_entryCursor = EntryCursor();
    }
    const BOOL bDone = CTableTool::OnMouseMove(pView, nFlags, x, y);
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (dc && HitTestForEntry(m_bCapture ? m_nDragX : x, y, pView, dc.get())) {
        // The staff just hit becomes the preferred one for the next test, so a pointer between two
        // staves tends to stay with the staff it came from.
        m_pPreferredTrack = m_hit.pStaffContext;
        if (IsAddMode()) {
            const EntryCursor hit{m_hit.pStaffContext, m_hit.nMeasure, m_hit.time};
            dc.reset();
            // The old measure's ruler is hidden before the cursor is replaced, since HideNoteRuler
            // finds the measure through the cursor. The time is left out of the comparison because
            // the mark covers a whole measure; it is stored at the end on each hit.
            if (hit.pTrack != g_entryCursor.pTrack || hit.nMeasure != g_entryCursor.nMeasure) {
                HideNoteRuler(pView->GetScore(), pView);
                g_entryCursor = hit;
            }
            // Also back on the measure the ruler left with the pointer.
            ShowNoteRuler(pView->GetScore(), pView);
            g_entryCursor.time = hit.time;
        }
    }
    return bDone;
}

void CNoteTool::RemoveHoverFeedback(CQLView* pView, QV::CDurevaDC* pDC, BOOL bShowCursor) {
    CTableTool::RemoveHoverFeedback(pView, pDC, bShowCursor);
    // The ruler goes along with the ghost only when the normal cursor comes back. A press that
    // merely wipes the ghost passes FALSE and keeps it.
    if (bShowCursor && pView != nullptr)
        HideNoteRuler(pView->GetScore(), pView);
}

// Draws the ghost note, or with bMeasureOnly just works out its rectangle and keeps it in
// m_feedbackRect. The hit test replaces m_hit, so the drag of selected notes draws from m_dragHit
// instead.
BOOL CNoteTool::DrawFeedback(CQLView* pView, QV::CDurevaDC* pDC, int x, int y,
                             BOOL bMeasureOnly) {
    if (pView == nullptr || (!IsAddMode() && !m_bCapture) || pView->GetCurrentPage() == nullptr)
        return FALSE;
    if (!HitTestForEntry(m_bCapture ? m_nDragX : x, y, pView, pDC))
        return FALSE;
    if (m_bSelectDrag) {
        // The dragged note's ghost stands at its own time, on the step under the cursor.
        int nPosition = 0;
        if (!DragStaffPositionAt(pView, pDC, y, &nPosition))
            return FALSE;
        QV::ADDNOTEFEEDBACK feedback;
        feedback.time = m_dragHit.time;
        feedback.nStemMode = m_dragHit.nVoice;
        feedback.nStaffPosition = nPosition;
        feedback.nDuration = m_nDragGhostLength;
        RECT r{0, 0, 0, 0};
        const BOOL bDrawn =
            QV::DrawAddNoteFeedback(pView->GetScore(), pDC, m_dragHit.pStaffContext,
                                    m_dragHit.nMeasure, feedback, &r, bMeasureOnly);
        if (bMeasureOnly && bDrawn)
            m_feedbackRect = r;
        return bDrawn;
    }
    QV::ADDNOTEFEEDBACK feedback;
    feedback.time = m_hit.time;
    feedback.nStemMode = g_nEntryVoice;
    feedback.nStaffPosition = m_hit.nStaffPosition;
    const bool bGrace = IsGraceNotePalette() != FALSE;
    // A grace note's ghost has a fixed length of 240 ticks and no tuplet, whatever value is chosen
    // for normal notes.
    feedback.nDuration = bGrace ? 240 : GetChosenDuration(nullptr);
    feedback.nTupletNumber = bGrace ? 0 : m_nTuplet;
    feedback.bGrace = bGrace ? TRUE : FALSE;
    feedback.nFeedbackMode = m_nEntryMode == kEntrySequential ? 2
                             : m_nEntryMode == kEntryCut      ? 1
                                                              : 0;
    // The insertion marker stands for both entry modes that place no note value.
    if (feedback.nFeedbackMode == 2)
        feedback.nFeedbackMode = 1;
    RECT r{0, 0, 0, 0};
    const BOOL bDrawn = QV::DrawAddNoteFeedback(pView->GetScore(), pDC, m_hit.pStaffContext,
                                                m_hit.nMeasure, feedback, &r, bMeasureOnly);
    if (bMeasureOnly && bDrawn)
        m_feedbackRect = r;
    return bDrawn;
}

// ---- Dragging the pitch of selected notes

int CNoteTool::s_nDragNotePitches = -1;

// A static value of 0 or more overrides the program's setting; -1, its start value, lets the
// setting decide. Without the program object there is no dragging.
BOOL CNoteTool::DragsNotePitches() {
    if (s_nDragNotePitches >= 0)
        return s_nDragNotePitches != 0 ? TRUE : FALSE;
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr && pApp->m_bDragNotePitches != 0 ? TRUE : FALSE;
}

// One selected object that is not a note head forbids the drag, as the edit at its end changes
// pitches only. An empty selection has nothing to drag.
BOOL CNoteTool::CanDragSelection() {
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pSelection == nullptr || pSelection->GetSelectedObjects().empty())
        return FALSE;
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        if (!p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            return FALSE;
    }
    return TRUE;
}

// Gives the staff step at height y, at the x of the press, measured on the staff of the dragged
// note. Over another staff it returns FALSE and leaves the output unset, so a drag can't carry a
// note to another track.
BOOL CNoteTool::DragStaffPositionAt(CQLView* pView, QV::CDurevaDC* pDC, int y,
                                    int* pStaffPosition) {
    QV::CPage* pPage = pView->GetCurrentPage();
    // One drawing context at a time on the view: the caller's when it has one.
    CToolDCPtr own(pDC == nullptr ? pView->CreateDurevaDC() : nullptr);
    if (pDC == nullptr)
        pDC = own.get();
    if (pPage == nullptr || pDC == nullptr)
        return FALSE;
    POINT point{m_nDragX, y};
    pDC->GetDC()->DPtoLP(&point);
    QV::CFindLocation finder(pPage, point.x, point.y, pDC, TRUE, FALSE, FALSE,
                             QV::CFindLocation::kGridTime, nullptr, m_dragHit.pStaffContext,
                             nullptr, 0);
    if (!finder.Find() || finder.m_pTrack != m_dragHit.pStaffContext)
        return FALSE;
    *pStaffPosition = finder.m_nStaffPosition;
    return TRUE;
}

// Starts the drag of the selected notes' pitches, or returns FALSE so that the press can select.
// It changes no note: it records the pressed one in m_dragHit as the reference for sound, ghost
// and step count, and EndPitchDrag makes the edit.
BOOL CNoteTool::BeginPitchDrag(CQLView* pView, int x, int y) {
    QV::CPage* pPage = pView->GetCurrentPage();
    QV::CSelectedNotationList* pSelection = GetSelection();
    // Shift or Ctrl with the press selects, as without the setting.
    if ((QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0)
        return FALSE;
    if (!DragsNotePitches() || pPage == nullptr ||
        pSelection == nullptr || IsPlaying() || !CanDragSelection())
        return FALSE;
    QV::CNoteHead* pNote = nullptr;
    {
        // The inner block frees the drawing context as soon as the note is found, before the
        // drag's own drawing needs one.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc)
            return FALSE;
        POINT point{x, y};
        dc->GetDC()->DPtoLP(&point);
        pNote = static_cast<QV::CNoteHead*>(pPage->FindNotationAtAbsPoint(
            dc.get(), point.x, point.y, nullptr, RUNTIME_CLASS(QV::CNoteHead), TRUE));
    }
    // Only a press on a selected note drags; elsewhere the press selects as usual.
    if (pNote == nullptr || !pSelection->IsSelected(pNote) || pNote->GetChord() == nullptr ||
        pNote->GetStaffContext() == nullptr)
        return FALSE;
    QV::CChord* pChord = pNote->GetChord();
    m_dragHit = CToolHitRecord();
    m_dragHit.pStaffContext = pNote->GetStaffContext();
    m_dragHit.nMeasure = pNote->GetLocation().m_nMeasure;
    m_dragHit.time = pChord->GetTime();
    m_dragHit.nVoice = pChord->GetVoice();
    m_dragHit.nPitch = static_cast<BYTE>(pNote->GetPitch());
    m_dragHit.nStaffPosition = pNote->GetStaffPosition();
    // EndPitchDrag subtracts this step from the last one, so the whole selection moves by the
    // distance dragged and not to the pointer.
    m_nDragStartPosition = pNote->GetStaffPosition();
    // The ghost shows the note's tied length as a plain value (a quarter is index 0).
    int nOwn = 0, nBefore = 0, nAfter = 0;
    pNote->GetTiedDuration(TRUE, &nOwn, &nBefore, &nAfter);
    int nValue = 0, nDots = 0, nTuplet = 0;
    QV::DurationToNoteValue(nOwn + nBefore + nAfter, nValue, nDots, nTuplet);
    // Halves 1920 until it is no longer above nValue: for 480 the steps are 1920, 960 and 480,
    // which ends at index 0, and 240 ends at 1. The index stops at 5, which a value of 0 gets as
    // well.
    int nIndex = -2;
    while (nIndex <= 4 && nValue > 0 && (1920 >> (nIndex + 2)) > nValue)
        ++nIndex;
    m_nDragGhostLength = GhostLengthOfValueIndex(nValue > 0 ? nIndex : 5);
    m_nDragX = x;
    m_nDragPitch = pNote->GetPitch();
    m_nLastAuditioned = pNote->GetPitch();
    m_pPreferredTrack = pNote->GetStaffContext();
    m_bCapture = TRUE;
    m_bSelectDrag = TRUE;
    pView->grabMouse();
    // AuditionHit reads m_hit, so the pressed note is copied there first and sounds at once.
    m_hit = m_dragHit;
    AuditionHit();
    return TRUE;
}

void CNoteTool::EndPitchDrag(CQLView* pView, int y) {
    int nPosition = 0;
    const BOOL bOnStaff = DragStaffPositionAt(pView, nullptr, y, &nPosition);
    m_pPreferredTrack = m_dragHit.pStaffContext;
    // The repaint comes before the early return, so that a drag which ends where it began also
    // clears its traces.
    pView->InvalidateScore(TRUE);
    // A press on step 4 released on step 6 gives 2 steps up. A release off the staff counts as 0
    // and cancels the edit.
    const int nSteps = bOnStaff ? nPosition - m_nDragStartPosition : 0;
    if (nSteps == 0)
        return;
    QV::CSelectedNotationList* pSelection = GetSelection();
    // Each selected note goes by the steps to the pitch its new step stands for in its
    // measure; a step beyond the staff's pitches, or a pitch a chord mate that stays holds,
    // leaves the note where it is.
    ApplyToSelectedNotes(
        [pSelection, nSteps](QV::CNoteHead* pNote, int) {
            QV::CChord* pChord = pNote->GetChord();
            QV::CMeasure* pMeasure = pChord != nullptr ? pChord->GetMeasure() : nullptr;
            if (pMeasure == nullptr)
                return TRUE;
            // The steps are staff steps and not semitones, so two selected notes moved by the same
            // count can change by different intervals, each as its own place in its measure gives.
            const int nPitch = pMeasure->GetPitchAtStaffPosition(
                pChord->GetTime(), pNote->GetStaffPosition() + nSteps, false);
            if (nPitch < 0 || nPitch > 127 || nPitch == pNote->GetPitch())
                return TRUE;
            // A chord mate that is selected too moves by the same steps, so its present pitch
            // doesn't block this note.
            for (QV::CNoteHead* p : pChord->GetNoteHeads()) {
                if (p != pNote && p->GetPitch() == nPitch && !pSelection->IsSelected(p))
                    return TRUE;
            }
            return pNote->SetPitchInTransaction(pNote->GetUndoManager(), nPitch, FALSE);
        },
        kEditPitch | kEditNeverContinues, "Change Pitch", 0);
}

// ---- The entry cursor's keys

void CNoteTool::MoveEntryCursor(CQLView* pView, POINT point) {
    // The real pointer is moved as well, because the next key reads the entry place from it. The
    // direct OnMouseMove call updates the ruler, the cursor and the ghost without waiting for the
    // event.
    QCursor::setPos(pView->mapToGlobal(QPoint(point.x, point.y)));
    OnMouseMove(pView, 0, point.x, point.y);
}

// Moves the entry cursor one grid step left or right, starting from the hit under the pointer. It
// returns FALSE and leaves the pointer alone when there is no hit or the new place is not on the
// current page.
BOOL CNoteTool::MoveEntryCursorByGrid(CQLView* pView, BOOL bForward) {
    const QPoint at = pView->mapFromGlobal(QCursor::pos());
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc || !HitTestForEntry(at.x(), at.y(), pView, dc.get()))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    QV::CConductor* pConductor = pScore->GetConductor();
    const QV::CLocation from(m_hit.nMeasure, m_hit.time);
    const int nStep = GetEntryGridDuration();
    QV::CLocation to = pConductor->AddTicksToLocation(from, bForward ? nStep : -nStep);
    // A chord of the track between the two places stops the cursor.
    for (int v = 0; v < 3; ++v) {
        QV::CLocation next;
        const bool bFound =
            bForward ? m_hit.pStaffContext->FindNextNoteLocation(next, from, false, to, v)
                     : m_hit.pStaffContext->FindPreviousNoteLocation(next, from, false, to, v);
        if (bFound && (bForward ? next < to : to < next))
            to = next;
    }
    QV::CStaff* pStaff = nullptr;
    QV::CMeasure* pMeasure = nullptr;
    if (!pScore->FindStaffAndMeasure(m_hit.pStaffContext, to.m_nMeasure, &pStaff, &pMeasure) ||
        pMeasure == nullptr || pMeasure->FindAncestor(RUNTIME_CLASS(QV::CPage)) !=
                                   pView->GetCurrentPage())
        return FALSE;
    // The new x comes from the measure's layout, changed to device units for the pointer. The y
    // stays the pointer's own, so the pitch is kept.
    POINT p{pMeasure->GetXOfTime(dc.get(), to.m_offset, nullptr), 0};
    dc->GetDC()->LPtoDP(&p);
    // One drawing context at a time: the move draws the ghost note with its own.
    dc.reset();
    MoveEntryCursor(pView, POINT{p.x, at.y()});
    return TRUE;
}

// Held letter keys choose what the arrows change: P pitch, E a command of the frame, L loudness, A
// attack, D duration, C contrast. The checks run in a fixed order, so with several keys held the
// first match wins. FALSE hands the key back to the caller.
BOOL CNoteTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    if (pView == nullptr)
        return FALSE;
    const bool bRepeat = nRepCnt > 1;
    const bool bP = CHeldKeys::Instance().IsHeld('P') != FALSE;
    const bool bE = CHeldKeys::Instance().IsHeld('E') != FALSE;
    const bool bL = CHeldKeys::Instance().IsHeld('L') != FALSE;
    const bool bLetter = bP || bE || bL || CHeldKeys::Instance().IsHeld('A') ||
                         CHeldKeys::Instance().IsHeld('D') || CHeldKeys::Instance().IsHeld('C');
    auto send = [this](UINT nID) {
        GetMainFrame()->SendMessage(WM_COMMAND, nID, 0);
        return TRUE;
    };
    switch (nChar) {
    case VK_ESCAPE:
        // Escape during a drag drops it: no note is added and no pitch changes, since both happen
        // on release. The flags are cleared before the mouse is let go.
        if (m_bCapture) {
            if (m_bSelectDrag) {
                CToolDCPtr dc(pView->CreateDurevaDC());
                RemoveHoverFeedback(pView, dc.get(), TRUE);
            }
            m_bCapture = FALSE;
            m_bSelectDrag = FALSE;
            pView->releaseMouse();
            return TRUE;
        }
        return FALSE;
    case VK_PRIOR:
    case VK_NEXT:
        if (bP)
            return send(nChar == VK_PRIOR ? ID_PITCH_OCTAVE_UP : ID_PITCH_OCTAVE_DOWN);
        return FALSE;
    case VK_UP:
    case VK_DOWN: {
        const bool bUp = nChar == VK_UP;
        if (bP || bCtrl) {
            StepPitch(bUp ? 1 : -1);
            return TRUE;
        }
        if (bE)
            return send(bUp ? 32941 : 32942);
        if (bL) {
            // A repeating key steps the loudness by 4 in place of 1.
            StepLoudness(bUp ? (bRepeat ? 4 : 1) : (bRepeat ? -4 : -1));
            return TRUE;
        }
        // Snapping has no direction, so only the Down key does it. A or D with Up falls through to
        // the letter check below and is not handled.
        if (!bUp && CHeldKeys::Instance().IsHeld('A')) {
            SnapTiming(TRUE, FALSE);
            return TRUE;
        }
        if (!bUp && CHeldKeys::Instance().IsHeld('D')) {
            SnapTiming(FALSE, TRUE);
            return TRUE;
        }
        if (CHeldKeys::Instance().IsHeld('C')) {
            ChangeContrast(bUp ? TRUE : FALSE);
            return TRUE;
        }
        // A held letter without a meaning for this key stops here, so it can't end up as a plain
        // arrow and move the cursor.
        if (bLetter)
            return FALSE;
        if (bShift)
            return send(bUp ? 32944 : 32945);
        if (IsAddMode()) {
            const QPoint at = pView->mapFromGlobal(QCursor::pos());
            int dy = 1;
            {
                CToolDCPtr dc(pView->CreateDurevaDC());
                POINT step{0, 32};
                POINT origin{0, 0};
                dc->GetDC()->LPtoDP(&step);
                dc->GetDC()->LPtoDP(&origin);
                // The height of 32 logical units is the difference of two converted points, which
                // removes the offset of the view's origin. At least 1 pixel is kept, or the cursor
                // would stand still in a very small zoom.
                dy = std::max(1, static_cast<int>(step.y - origin.y));
            }
            MoveEntryCursor(pView, POINT{at.x(), at.y() + (bUp ? -dy : dy)});
            return TRUE;
        }
        return send(bUp ? 42353 : 42354);
    }
    case VK_LEFT:
    case VK_RIGHT:
        if (bL) {
            ShapeCrescendo(nChar == VK_RIGHT ? 1 : -1);
            return TRUE;
        }
        // The timing moves: one tick a press, 15 while the key repeats.
        if (CHeldKeys::Instance().IsHeld('A') || CHeldKeys::Instance().IsHeld('D') || bShift) {
            const int nStep = (bRepeat ? 15 : 1) * (nChar == VK_RIGHT ? 1 : -1);
            // A takes precedence over D, and Shift alone means a shift of both ends. The repeat
            // step of 15 gives MoveTiming +15 or -15.
            MoveTiming(CHeldKeys::Instance().IsHeld('A') ? 0
                       : CHeldKeys::Instance().IsHeld('D') ? 1
                                                           : 2,
                       nStep);
            return TRUE;
        }
        if (bLetter || bShift)
            return FALSE;
        if (IsAddMode())
            return MoveEntryCursorByGrid(pView, nChar == VK_RIGHT ? TRUE : FALSE);
        return send(nChar == VK_RIGHT ? 41062 : 41063);
    case VK_INSERT:
        if (IsAddMode()) {
            const QPoint at = pView->mapFromGlobal(QCursor::pos());
            // Ins plays a whole click at the pointer. When pitches are dragged, the press only
            // begins the drag and the release adds the note; otherwise the press adds it, and the
            // release finds no capture and does nothing.
            OnLButtonDown(pView, 0, at.x(), at.y());
            OnLButtonUp(pView, 0, at.x(), at.y());
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
