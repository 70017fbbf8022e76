/*
 * Turns ornament commands, clicks and Delete into edits of the score. The constructor routes
 * ranges of command ids into three settings, the kind, the note value and the tuplet, which later
 * edits read. In add mode a kind command only records the choice and a click applies it; otherwise
 * the command acts at once on the selection, converting notes or changing ornaments. An edit opens
 * a named undo command on the view, clears the selection, changes the notation through the undo
 * manager, then updates the notation or, when the engine refuses, closes the command and shows the
 * error.
 */
#include "app/tools/OrnamentTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/view/QLView.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>
#include <iterator>

namespace {

// One row ties a command id to the engine's ornament code and to the words that follow "Add",
// "Convert to" or "Change to" in an undo label.
struct COrnamentKind {
    UINT command;
    const char* name;
    int code;
};

// OnUpdateKind and ChangeSelection take code / 2 as the family, so a new kind needs a code that
// keeps an even code and the next odd one together. Code 0 must stay unused because lookups return
// it for an unknown command. The ids do not follow the codes (42911 has code 4, 42904 has code 6),
// hence the search by row.
const COrnamentKind kOrnamentKinds[] = {
    {42902, "Trill (tr)", 2},         {42903, "Trill (tr~~~)", 3},
    {42911, "Turn At Note", 4},       {42912, "Turn After Note", 5},
    {42904, "Mordent Up", 6},         {42905, "Mordent Down", 7},
    {42913, "Arpeggio Up", 8},        {42914, "Arpeggio Down", 9},
    {42909, "Single Tremelo", 10},    {42908, "Trelemo Between Two Chords", 11},
};

// Several spellings may lead to one command, as "x", "d#" and "ds" do for 42359. No sequence is
// the beginning of another, which is worth keeping: otherwise a sequence could be complete and
// still be the start of a longer one.
const CKeyCommand kOrnamentKeyCommands[] = {
    {"tr", 42902},  {"t~", 42903},  {"mu", 42904},  {"md", 42905},  {"tu", 42911},
    {"ta", 42912},  {"1t", 42909},  {"2t", 42908},  {"au", 42913},  {"ad", 42914},
    {"tgn", 42876}, {"ac", 42889},  {"ra", 42360},  {"na", 42357},  {"b", 42356},
    {"f", 42356},   {"#", 42358},   {"ss", 42358},  {"db", 42355},  {"df", 42355},
    {"d#", 42359},  {"ds", 42359},  {"x", 42359},   {"4", 10480},   {"8", 10240},
    {"16", 10120},  {"32", 10060},  {"64", 10030},  {"00", 34735},  {"33", 34733},
    {"55", 34734},
};

constexpr UINT kOrnamentPalette = 1748;

// The other ids of the tuplet range give 0, so 34735, typed as "00", takes away a tuplet chosen
// earlier.
int OrnamentTupletOfCommand(UINT nCommand) {
    return nCommand == 34733 ? 3 : nCommand == 34734 ? 5 : 0;
}

// The chord a selected chord or note head stands for.
QV::CChord* ChordOf(QV::CNotation* p) {
    if (p->IsKindOf(RUNTIME_CLASS(QV::CChord)))
        return static_cast<QV::CChord*>(p);
    if (p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
        return static_cast<QV::CNoteHead*>(p)->GetChord();
    // Null tells callers that the object is no note, which is how they separate a selection of
    // notes from one of ornament signs.
    return nullptr;
}

} // namespace

// Binding whole ranges means that an id without a row in kOrnamentKinds can still arrive.
// CodeOfKind gives 0 for it, and the click, convert and change paths stop on that before they open
// a command.
COrnamentTool::COrnamentTool(CMainFrame* pFrame) : COrnamentToolBase(pFrame, ToolKind::Ornament) {
    OnCommandRange(ID_ORNAMENT_KIND_FIRST, ID_ORNAMENT_KIND_LAST,
                   [this](UINT n) { OnKindCommand(n); });
    OnUpdateCommandUIRange(ID_ORNAMENT_KIND_FIRST, ID_ORNAMENT_KIND_LAST,
                           [this](CCmdUI* ui) { OnUpdateKind(ui); });
    OnCommandRange(ID_ORNAMENT_VALUE_FIRST, ID_ORNAMENT_VALUE_LAST, [this](UINT n) {
        // The id carries the value itself: 10240 gives 240, and 10060 gives 60, which is also the
        // starting value.
        const int nValue = static_cast<int>(n - ID_ORNAMENT_VALUE_FIRST);
        // Choosing a different value drops the tuplet, while choosing the current value again
        // leaves the tuplet as it is.
        if (nValue != m_nResolution) {
            m_nResolution = nValue;
            m_nTuplet = 0;
        }
    });
    OnUpdateCommandUIRange(ID_ORNAMENT_VALUE_FIRST, ID_ORNAMENT_VALUE_LAST, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(static_cast<int>(ui->m_nID - ID_ORNAMENT_VALUE_FIRST) == m_nResolution ? 1 : 0);
    });
    OnCommandRange(ID_ORNAMENT_TUPLET_FIRST, ID_ORNAMENT_TUPLET_LAST,
                   [this](UINT n) { m_nTuplet = OrnamentTupletOfCommand(n); });
    OnUpdateCommandUIRange(ID_ORNAMENT_TUPLET_FIRST, ID_ORNAMENT_TUPLET_LAST, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(OrnamentTupletOfCommand(ui->m_nID) == m_nTuplet ? 1 : 0);
    });
    OnCommand(ID_ORNAMENT_DELETE, [this] { DeleteSelection(); });
    OnUpdateCommandUI(ID_ORNAMENT_DELETE, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
}

int COrnamentTool::CodeOfKind(UINT nCommand) {
    for (const COrnamentKind& k : kOrnamentKinds) {
        if (k.command == nCommand)
            return k.code;
    }
    return 0;
}

std::string COrnamentTool::NameOfKind(UINT nCommand) {
    for (const COrnamentKind& k : kOrnamentKinds) {
        if (k.command == nCommand)
            return k.name;
    }
    return std::string();
}

// The count is optional, so a null pCount is accepted. The table is static: the caller may keep
// the pointer but must not free it.
const CKeyCommand* COrnamentTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kOrnamentKeyCommands));
    return kOrnamentKeyCommands;
}

// Notes can be picked only in select mode with the ornament filter set, because they are then
// candidates for conversion. The classes are appended, so whatever the list already holds stays.
void COrnamentTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    CToolMgr* pMgr = GetToolMgr();
    if (IsSelectMode() && pMgr != nullptr && pMgr->GetFilterKind() == kFilterOrnaments) {
        list.push_back(RUNTIME_CLASS(QV::CChord));
        list.push_back(RUNTIME_CLASS(QV::CNoteHead));
    }
    list.push_back(RUNTIME_CLASS(QV::COrnament));
}

void COrnamentTool::Deactivate(CMainFrame* pFrame, BOOL bQuiet) {
    if (CNoteTool* pNotes = GetNoteToolOf(GetToolMgr()))
        pNotes->ResetToAddNotes();
    COrnamentToolBase::Deactivate(pFrame, bQuiet);
}

// The question has a side effect: it sets the ornament filter, which is what lets
// GetSelectableClasses and CanHandleSelection accept chords and note heads. The switch itself is
// never refused.
BOOL COrnamentTool::CanSwitchTo(UINT*, UINT*, UINT, UINT) {
    if (CToolMgr* pMgr = GetToolMgr())
        pMgr->SetFilterKind(kFilterOrnaments);
    return TRUE;
}

// The first ornament, chord or note head in the selection decides and later objects are not looked
// at. With another filter set, a chord followed by an ornament therefore gives FALSE, while the
// same two in the opposite order give TRUE.
BOOL COrnamentTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    if (pSelection == nullptr)
        return FALSE;
    CToolMgr* pMgr = GetToolMgr();
    for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
        if (p->IsKindOf(RUNTIME_CLASS(QV::COrnament)))
            return TRUE;
        if (p->IsKindOf(RUNTIME_CLASS(QV::CChord)) || p->IsKindOf(RUNTIME_CLASS(QV::CNoteHead)))
            return pMgr != nullptr && pMgr->GetFilterKind() == kFilterOrnaments ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL COrnamentTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    {
        // The staff, measure and time read from m_hit further down come from this hit test. The
        // block releases the drawing context before the command opens and the score changes.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc || !HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
            return FALSE;
    }
    const int nCode = CodeOfKind(m_nKind);
    QV::CTrack* pTrack = m_hit.pStaffContext;
    if (nCode == 0 || pTrack == nullptr)
        return FALSE;
    const std::string label = "Add " + NameOfKind(m_nKind);
    if (!pView->BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return FALSE;
    QV::CScore* pScore = pView->GetScore();
    pScore->ClearSelection(FALSE);
    // The two 16s stand where ChangeSelection passes the upper and lower accidentals, and 16 is
    // also what it falls back on when an ornament reports none.
    if (!pTrack->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
            GetSong()->GetUndoManager(), QV::CLocation(m_hit.nMeasure, m_hit.time), nCode, 16, 16,
            GetResolution(), TRUE, pScore)) {
        // The command is already open here, so it has to be ended before the method leaves. The
        // result is still TRUE because the click has been used, if only to show the error.
        pView->EndCommand(FALSE);
        // The engine's reason shows in the status bar.
        if (m_pFrame != nullptr)
            m_pFrame->ShowEngineError();
        return TRUE;
    }
    pView->EndCommandAndReengrave(-1, TRUE, FALSE);
    if (CPaletteMgr* pPalettes = GetPaletteMgr())
        pPalettes->SwitchToPalette(kOrnamentPalette, 0, 0);
    return TRUE;
}

void COrnamentTool::OnKindCommand(UINT nCommand) {
    if (IsAddMode()) {
        m_nKind = nCommand;
        return;
    }
    QV::CNotation* pFirst = GetFirstSelected();
    if (pFirst == nullptr)
        return;
    // The first selected object decides for the whole selection. ChangeSelection then picks out
    // the ornaments itself, so other objects among them do no harm.
    if (ChordOf(pFirst) != nullptr)
        ConvertSelection(nCommand);
    else
        ChangeSelection(nCommand);
}

// Outside add mode the check mark describes the selected ornaments of the command's own family. If
// there are none, the command is disabled unless a note is selected, since a note can still be
// converted.
void COrnamentTool::OnUpdateKind(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (IsAddMode()) {
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nKind ? 1 : 0);
        return;
    }
    const int nCode = CodeOfKind(pCmdUI->m_nID);
    // The family of the command: the two codes of a pair (2/3, 4/5, 6/7, 8/9, 10/11).
    const int nFamily = nCode == 0 ? -1 : nCode / 2;
    bool bChords = false;
    int nMatch = 0, nOther = 0;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (QV::CNotation* p : pSelection->GetSelectedObjects()) {
            if (ChordOf(p) != nullptr) {
                bChords = true;
                continue;
            }
            QV::CEngraveOrnament* pOrnament = EngravingOf(p);
            if (pOrnament == nullptr || pOrnament->GetOrnamentCode() / 2 != nFamily)
                continue;
            (pOrnament->GetOrnamentCode() == nCode ? nMatch : nOther)++;
        }
    }
    if (nMatch + nOther == 0) {
        if (!bChords)
            pCmdUI->Enable(FALSE);
        pCmdUI->SetCheck(0);
        return;
    }
    // For the plain trill command, two plain trills and a wavy one give nMatch 2 and nOther 1, so
    // the mark is 2, the mixed state. Plain trills alone give 1 and wavy ones alone give 0.
    pCmdUI->SetCheck(nOther == 0 ? 1 : nMatch == 0 ? 0 : 2);
}

void COrnamentTool::ConvertSelection(UINT nCommand) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    const int nCode = CodeOfKind(nCommand);
    if (pView == nullptr || pScore == nullptr || nCode == 0)
        return;
    // The regions are built while the selection still exists; after ClearSelection there would be
    // nothing left to build them from.
    QV::CSelectionRegionList regions;
    regions.BuildFromSelection(*pScore->GetSelection(), TRUE, TRUE, FALSE, FALSE,
                               pSong->GetConductor());
    const std::string label = "Convert to " + NameOfKind(nCommand);
    if (!pView->BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return;
    pScore->ClearSelection(FALSE);
    CUndoManager* pUndo = pSong->GetUndoManager();
    int nDone = 0;
    for (int i = 0; i < regions.GetCount(); ++i) {
        const QV::CSelectionRegion& r = regions.Get(i);
        // An ornament already lying over the region is turned back into plain notes first, so that
        // the new one does not go on top of it.
        if (QV::CEngraveOrnament* pOld =
                r.pTrack->FindOverlappingOrnament(r.start, r.end, FALSE, nullptr, nullptr))
            pOld->ConvertToNormalNotes(pUndo);
        BOOL bDone = FALSE;
        // With a single start the note or chord there is converted in place. With several starts
        // one ornament is added that reaches from the region's start to its end.
        if (!r.bSeveralStarts)
            bDone = r.pTrack->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
                pUndo, r.start, nCode, 16, 16, GetResolution(), TRUE, pScore);
        else
            bDone = r.pTrack->AddOrnament(pUndo, r.start, r.start, r.end, nCode, 16, 16, TRUE,
                                          pScore, FALSE, nullptr);
        nDone += bDone ? 1 : 0;
    }
    // Regions succeed or fail one by one: a single success among three keeps the command, and only
    // a complete failure closes it with the error.
    if (nDone == 0) {
        pScore->CloseCommand(-1);
        if (m_pFrame != nullptr)
            m_pFrame->ShowEngineError();
        return;
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// Changes stay within a pair, such as Mordent Up to Mordent Down, where 6 / 2 and 7 / 2 both give
// 3. Ornaments of another family, and those that already have the wanted code, are passed over.
void COrnamentTool::ChangeSelection(UINT nCommand) {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    const int nCode = CodeOfKind(nCommand);
    const std::vector<QV::COrnament*> ornaments = SelectedOrnaments();
    if (pView == nullptr || pScore == nullptr || nCode == 0 || ornaments.empty())
        return;
    // Holds what a change needs once the selection is cleared. The start is a copy, because it
    // must still lead to the note after ConvertToNormalNotes has taken the ornament apart.
    struct Work {
        QV::CEngraveOrnament* pOrnament;
        QV::CTrack* pTrack;
        QV::CLocation start;
    };
    std::vector<Work> work;
    for (QV::COrnament* p : ornaments) {
        QV::CEngraveOrnament* e = EngravingOf(p);
        if (e == nullptr || e->GetOrnamentCode() == nCode || e->GetOrnamentCode() / 2 != nCode / 2)
            continue;
        QV::CLocation start;
        e->GetStartLocation(start);
        work.push_back(Work{e, p->GetStaffContext(), start});
    }
    const std::string label = "Change to " + NameOfKind(nCommand);
    if (!pView->BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return;
    pScore->ClearSelection(FALSE);
    CUndoManager* pUndo = pSong->GetUndoManager();
    int nLastMeasure = -1;
    for (const Work& w : work) {
        // Ends as the highest start measure, so measures 3, 9 and 5 give 9. With no work it stays
        // -1, the value the other edits pass.
        nLastMeasure = std::max(nLastMeasure, w.start.m_nMeasure);
        if (nCode == 2 || nCode == 3) {
            // A trill keeps its performance: only its wavy line comes or goes.
            w.pOrnament->SetOrnamentCode(pUndo, nCode);
            continue;
        }
        BOOL bNoBelow = FALSE, bNoAbove = FALSE;
        int nUpper = 16, nLower = 16;
        // The accidentals have to be read before ConvertToNormalNotes, so that the ornament made
        // in its place gets the same ones.
        if (!w.pOrnament->GetOrnamentAccidentals(bNoBelow, bNoAbove, nUpper, nLower))
            nUpper = nLower = 16;
        w.pOrnament->ConvertToNormalNotes(pUndo);
        if (w.pTrack == nullptr ||
            !w.pTrack->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
                pUndo, w.start, nCode, nUpper, nLower, GetResolution(), TRUE, pScore)) {
            // Unlike in ConvertSelection, one refusal ends the whole run, and the ornaments after
            // it are not tried.
            pScore->CloseCommand(-1);
            if (m_pFrame != nullptr)
                m_pFrame->ShowEngineError();
            return;
        }
    }
    pScore->UpdateNotation(nLastMeasure, TRUE, 0);
}

// Splits the selection into ornaments, reached through their sign or through a note they cover,
// and grace notes. Ornaments turn back into plain notes, while grace notes are unlinked.
void COrnamentTool::DeleteSelection() {
    CQLView* pView = GetActiveView();
    QV::CScore* pScore = GetScore();
    QV::CSong* pSong = GetSong();
    QV::CSelectedNotationList* pSelection = GetSelection();
    if (pView == nullptr || pScore == nullptr || pSelection == nullptr)
        return;
    // An in-place edit still open (another tool's text) ends first, as the command's start
    // would end it: its engraving rebuilds the objects that the selection resolves to.
    if (pView->IsTextBeingEdited())
        pView->EndTextEditing();
    // This is a copy of the list, so the walk below does not depend on the selection staying as it
    // is.
    const std::vector<QV::CNotation*> objects = pSelection->GetSelectedObjects();
    if (objects.empty())
        return;
    // The label names the first ornament sign the walk meets.
    std::string label = "Delete Ornament";
    // Only the front object is examined: a chord followed by a trill keeps the general label.
    if (EngravingOf(objects.front()) != nullptr)
        label = std::string("Delete ") + objects.front()->GetTypeName();
    if (!pView->BeginCommand(label.c_str(), 0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = pSong->GetUndoManager();
    std::vector<QV::CEngraveOrnament*> ornaments;
    std::vector<QV::CNotation*> graceObjects;
    for (QV::CNotation* p : objects) {
        if (QV::CEngraveOrnament* e = EngravingOf(p)) {
            ornaments.push_back(e);
            continue;
        }
        QV::CChord* pChord = ChordOf(p);
        if (pChord == nullptr)
            continue;
        if (pChord->IsGrace()) {
            graceObjects.push_back(p);
            continue;
        }
        // An ordinary note stands for the ornament covering it. The note itself is not deleted,
        // and one without an ornament is left alone.
        if (QV::CTrack* pTrack = pChord->GetStaffContext()) {
            if (QV::CEngraveOrnament* e =
                    pTrack->FindOrnamentCovering(pChord->GetLocation(), FALSE, nullptr))
                ornaments.push_back(e);
        }
    }
    pScore->ClearSelection(FALSE);
    // An ornament can be collected more than once, through its sign and through each selected note
    // it covers. Sorting by address puts equal pointers side by side for std::unique, so each
    // ornament is converted once only.
    std::sort(ornaments.begin(), ornaments.end());
    ornaments.erase(std::unique(ornaments.begin(), ornaments.end()), ornaments.end());
    // The sign and its performance go; the ornamented note stays as one plain note.
    for (QV::CEngraveOrnament* e : ornaments)
        e->ConvertToNormalNotes(pUndo);
    for (QV::CNotation* p : graceObjects)
        p->OnUnlink();
    pScore->UpdateNotation(-1, TRUE, 0);
}
