/*
 * Adds slurs and reshapes the selected ones. CreateMark has two paths: by drag it derives the side
 * from the click and the pressed note and starts a line there, otherwise it hands over to
 * AddToNextNote, which uses the side kept in m_bAbove. The fit, move and bow commands share one
 * pattern: check view, selection and playback, open a command, edit each slur through the undo
 * manager, then update the notation. Heights grow downward throughout, so moving up subtracts.
 */
#include "app/tools/SlurTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/tools/AccentTool.h"
#include "app/view/QLView.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Song.h"
#include "engine/song/music/Location.h"
#include "platform/ui/HeldKeys.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <iterator>

namespace {

const CKeyCommand kSlurKeys[] = {{"a", 42740}, {"b", 42741}, {"m", 42975}, {"p", 42976},
                                 {">", 42977}, {"o", 42985}, {"i", 42986}};

// Units added by one move or bow step.
constexpr int kSlurStep = 8;
// Least distance that bowing in leaves between a curve control and the height of its slur end.
constexpr int kSlurBowLimit = 64;
constexpr int kAccentCode = 3;
constexpr int kAccentAtNoteHead = 1;
constexpr int kAccentAtStemEnd = 0;

// The chord of the track at the location in the voice, or in the other voices (the upper
// first when the slur goes above).
QV::CChord* FindSlurChord(QV::CScore* pScore, QV::CTrack* pTrack, const QV::CLocation& at,
                          BOOL bAbove) {
    // Voice 0 is tried first; then a slur above tries 1 before 2, and one below 2 before 1. Only a
    // chord exactly at the location counts, so callers must handle null.
    const int voices[3] = {0, bAbove ? 1 : 2, bAbove ? 2 : 1};
    for (const int v : voices) {
        if (QV::CChord* p = pScore->FindNoteChord(pTrack, at.m_nMeasure, at.m_offset, v))
            return p;
    }
    return nullptr;
}

} // namespace

CSlurTool::CSlurTool(CMainFrame* pFrame) : CSpanningObjectTool(pFrame, ToolKind::Slur) {
    RegisterMoveCommands(TRUE);
    OnCommandRange(ID_SLUR_ADD_BY_DRAG, ID_SLUR_ADD_WITH_ACCENT, [this](UINT n) { m_nAddMode = n; });
    OnUpdateCommandUIRange(ID_SLUR_ADD_BY_DRAG, ID_SLUR_ADD_WITH_ACCENT, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(ui->m_nID == m_nAddMode ? 1 : 0);
    });
    OnCommandRange(ID_SLUR_FIT_ABOVE, ID_SLUR_FIT_BELOW, [this](UINT n) { OnFitSlur(n); });
    OnUpdateCommandUIRange(ID_SLUR_FIT_ABOVE, ID_SLUR_FIT_BELOW, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        // The comparison checks exactly one of the two commands, the one matching m_bAbove.
        // Outside add mode no check is set here.
        if (IsAddMode())
            ui->SetCheck((ui->m_nID == ID_SLUR_FIT_ABOVE) == (m_bAbove != FALSE) ? 1 : 0);
    });
    // The ids must run up, down, left, right without gaps, because OnMoveSlur uses the offset from
    // the first as an index into its direction names.
    OnCommandRange(ID_SLUR_MOVE_UP, ID_SLUR_MOVE_RIGHT, [this](UINT n) { OnMoveSlur(n); });
    OnUpdateCommandUIRange(ID_SLUR_MOVE_UP, ID_SLUR_MOVE_RIGHT,
                           [this](CCmdUI* ui) { OnUpdateSelectModeNotPlaying(ui); });
    OnCommandRange(ID_SLUR_BOW_OUT, ID_SLUR_BOW_IN, [this](UINT n) { OnBowSlur(n); });
    OnUpdateCommandUIRange(ID_SLUR_BOW_OUT, ID_SLUR_BOW_IN,
                           [this](CCmdUI* ui) { OnUpdateSelectModeNotPlaying(ui); });
}

const CSpanToolLabels& CSlurTool::GetLabels() const {
    // Built on the first call and kept, so the returned reference stays valid.
    static const CSpanToolLabels labels{
        "Add Slur", "Move Phrase Mark End to ", "Move Phrase Mark Start to ",
        "Drag the start or end handle of the Slur mark to change its length.",
        42736, 42737, 42739, 42738};
    return labels;
}

const CRuntimeClass* CSlurTool::GetMarkClass() const {
    return RUNTIME_CLASS(QV::CSlur);
}

const CKeyCommand* CSlurTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kSlurKeys));
    return kSlurKeys;
}

// ---- Adding

QV::CSpanningObject* CSlurTool::CreateMark(CQLView* pView, QV::CDurevaDC* pDC,
                                           const CToolHitRecord& hit) {
    QV::CScore* pScore = pView->GetScore();
    const QV::CLocation at(hit.nMeasure, hit.time);
    if (m_nAddMode == ID_SLUR_ADD_BY_DRAG) {
        // Above when the click lies in the staff's upper half; the start sits at the note's
        // anchor on that side, or just outside the staff. A press on a beamed note of one
        // voice puts the slur on the heads' side, clear of the run's stems and beam.
        BOOL bAbove = hit.nStaffPosition < 4 ? TRUE : FALSE;
        if (const QV::CChord* pPressed =
                pScore->FindNoteChord(hit.pStaffContext, at.m_nMeasure, at.m_offset, 0)) {
            if (pPressed->GetBeam() != nullptr)
                bAbove = QV::CSlur::HeadsSideIsAbove(pPressed->IsStemUp(), pPressed->IsStemUp());
        }
        // Fallback height when the hit has no staff. With a staff, heights are measured from its
        // top, so negative values lie above it.
        int nHeight = bAbove ? -48 : 48;
        if (hit.pStaff != nullptr) {
            const int nTop = hit.pStaff->GetAbsoluteY();
            const int nLines = QV::CStaff::GetHeightOfLines(pDC, hit.pStaff->GetLineCount());
            nHeight = bAbove ? -48 : nLines + 48;
            if (QV::CChord* pChord = FindSlurChord(pScore, hit.pStaffContext, at, bAbove))
                nHeight = QV::CSlur::GetAnchorHeight(pChord, bAbove ? 1 : 3, bAbove, pDC) - nTop;
            // The start is kept at least 16 units above the staff's top for a slur above, and at
            // least 16 below that top otherwise. An anchor 10 above the top moves from -10 to -16,
            // while one at -60 stays.
            nHeight = bAbove ? std::min(nHeight, -16) : std::max(nHeight, 16);
        }
        return QV::CSpanningObject::CreateLine(pScore, RUNTIME_CLASS(QV::CSlur), hit.pStaffContext,
                                               at, nHeight, hit.nXOffset, pDC);
    }
    if (m_nAddMode == ID_SLUR_ADD_WITH_ACCENT) {
        // Without a chord exactly at the click no accent is added, yet the slur below may still
        // find its first note by the nearest-chord search.
        if (QV::CChord* pChord = FindSlurChord(pScore, hit.pStaffContext, at, m_bAbove)) {
            // The accent goes on the side of the note away from the slur's stem side.
            const bool bAtHead = (pChord->IsStemUp() != FALSE) != (m_bAbove != FALSE);
            CUndoManager* pUndo = GetToolUndoManager(this);
            // With the slur above, a stem-up chord takes the accent at the stem end and a
            // stem-down chord at the head; with the slur below it is the reverse.
            CAccentTool::FindRecord(pChord, pUndo, true)
                ->AddArticulation(pUndo, kAccentCode, bAtHead ? kAccentAtNoteHead : kAccentAtStemEnd);
        }
    }
    // Reached by the accent mode too, so the accent and the slur come from the same click.
    return AddToNextNote(pView, pDC, hit);
}

QV::CSpanningObject* CSlurTool::AddToNextNote(CQLView* pView, QV::CDurevaDC* pDC,
                                              const CToolHitRecord& hit) {
    QV::CScore* pScore = pView->GetScore();
    const QV::CLocation at(hit.nMeasure, hit.time);
    QV::CChord* pFirst = FindSlurChord(pScore, hit.pStaffContext, at, m_bAbove);
    // A click between notes falls back to the nearest chord. The slur then starts at that chord's
    // own location, not at the place clicked.
    if (pFirst == nullptr)
        pFirst = pScore->FindNearestChord(hit.pStaffContext, hit.nMeasure, hit.time, 0);
    if (pFirst == nullptr)
        return nullptr;
    // From the chord under the click to the next note.
    return QV::CSlur::AddFromLocation(pScore, pDC, hit.pStaffContext, pFirst->GetLocation(),
                                      m_bAbove);
}

// ---- Keys and the cursor

BOOL CSlurTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    // A negative key state means the key is down. While E or S is held, the arrows are left to the
    // base class instead of moving the whole slur.
    const bool bLetter = GetKeyState('E') < 0 || GetKeyState('S') < 0;
    if (!bLetter) {
        const UINT moves[][2] = {{VK_RIGHT, ID_SLUR_MOVE_RIGHT},
                                 {VK_LEFT, ID_SLUR_MOVE_LEFT},
                                 {VK_UP, ID_SLUR_MOVE_UP},
                                 {VK_DOWN, ID_SLUR_MOVE_DOWN}};
        for (const auto& m : moves) {
            if (nChar == m[0]) {
                // This call bypasses the command's enabled state, so OnMoveSlur has to test
                // selection and playback itself.
                OnMoveSlur(m[1]);
                return FALSE;
            }
        }
    }
    return CSpanningObjectTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

void CSlurTool::OnHandleDragStart() {
    // Qt stacks override cursors, and each one set needs one restore. The flag lets repeated
    // starts push only one, so a single end brings the pointer back.
    if (!m_bCursorHidden) {
        QApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
        m_bCursorHidden = TRUE;
    }
}

void CSlurTool::OnHandleDragEnd() {
    CSpanningObjectTool::OnHandleDragEnd();
    // An end without a start must not restore, or it would pop a cursor set elsewhere.
    if (m_bCursorHidden) {
        QApplication::restoreOverrideCursor();
        m_bCursorHidden = FALSE;
    }
}

// ---- Commands on the selected slurs

void CSlurTool::OnFitSlur(UINT nID) {
    const BOOL bAbove = nID == ID_SLUR_FIT_ABOVE ? TRUE : FALSE;
    // The side for new slurs is stored before the checks below, so it takes effect even with no
    // slur selected.
    if (IsAddMode())
        m_bAbove = bAbove;
    CQLView* pView = GetActiveView();
    if (pView == nullptr || pView->GetScore() == nullptr || IsPlaying())
        return;
    const std::vector<QV::CSpanningObject*> slurs = SelectedMarks();
    if (slurs.empty())
        return;
    QV::CScore* pScore = pView->GetScore();
    pScore->BeginCommand(bAbove ? "Fit Slur Above Notes" : "Fit Slur Below Notes", 0);
    {
        // The inner block releases the DC before the notation is updated.
        CToolDCPtr dc(pView->CreateDurevaDC());
        for (QV::CSpanningObject* p : slurs) {
            // The cast is unchecked, here and in the commands below, so SelectedMarks must yield
            // only slurs.
            auto* pSlur = static_cast<QV::CSlur*>(p);
            const QV::CLocation start = pSlur->GetStartLocation();
            const QV::CLocation end = pSlur->GetEndLocation();
            // The side first, then the ends to the notes and the curve over them.
            const int nDistance = pScore->GetHorizontalDistance(start, end, false);
            pSlur->FitCurve(GetToolUndoManager(this), nDistance, bAbove, dc.get());
            pSlur->FitToNotes(GetToolUndoManager(this), dc.get(), nDistance);
        }
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CSlurTool::OnMoveSlur(UINT nID) {
    CQLView* pView = GetActiveView();
    const std::vector<QV::CSpanningObject*> slurs = SelectedMarks();
    if (pView == nullptr || pView->GetScore() == nullptr || slurs.empty() || IsPlaying())
        return;
    static const char* const kDirections[] = {"Up", "Down", "Left", "Right"};
    const int nIndex = static_cast<int>(nID - ID_SLUR_MOVE_UP);
    const std::string label = std::string("Move Slur ") + kDirections[nIndex];
    QV::CScore* pScore = pView->GetScore();
    // Repeated presses in one direction join one undo step.
    pScore->BeginCommandIfNew(label.c_str(), 402 + nIndex);
    CUndoManager* pUndo = GetToolUndoManager(this);
    const int dx = nID == ID_SLUR_MOVE_LEFT ? -kSlurStep : nID == ID_SLUR_MOVE_RIGHT ? kSlurStep : 0;
    const int dy = nID == ID_SLUR_MOVE_UP ? -kSlurStep : nID == ID_SLUR_MOVE_DOWN ? kSlurStep : 0;
    for (QV::CSpanningObject* p : slurs) {
        auto* pSlur = static_cast<QV::CSlur*>(p);
        QV::CSlurGeometry g;
        pSlur->GetGeometry(g);
        // Both ends get the same shift, so the slur moves without being stretched.
        g.nStartXOffset += dx;
        g.nEndXOffset += dx;
        g.nStartYOffset += dy;
        g.nEndYOffset += dy;
        // The controls follow the ends vertically, so their distance from the ends, and with it
        // the depth of the bow, stays the same.
        g.startControl.y += dy;
        g.endControl.y += dy;
        pSlur->SetGeometry(pUndo, g);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

void CSlurTool::OnBowSlur(UINT nID) {
    CQLView* pView = GetActiveView();
    const std::vector<QV::CSpanningObject*> slurs = SelectedMarks();
    if (pView == nullptr || pView->GetScore() == nullptr || slurs.empty() || IsPlaying())
        return;
    const bool bOut = nID == ID_SLUR_BOW_OUT;
    QV::CScore* pScore = pView->GetScore();
    pScore->BeginCommand(bOut ? "Bow Slur Out" : "Bow Slur In", 0);
    CUndoManager* pUndo = GetToolUndoManager(this);
    for (QV::CSpanningObject* p : slurs) {
        auto* pSlur = static_cast<QV::CSlur*>(p);
        QV::CSlurGeometry g;
        pSlur->GetGeometry(g);
        // Heights grow downward: away from the notes is up for a slur above them.
        const int nAway = pSlur->IsAbove() ? -kSlurStep : kSlurStep;
        // Each control is handled against its own end, so on a sloping slur one may have reached
        // the limit while the other still moves.
        for (const bool bStart : {true, false}) {
            // A reference into the geometry copy: the assignment at the end of the loop changes g,
            // which is then stored as a whole.
            LONG& cy = bStart ? g.startControl.y : g.endControl.y;
            const int nAnchor = bStart ? g.nStartYOffset : g.nEndYOffset;
            int nNew = bOut ? cy + nAway : cy - nAway;
            // For a slur above with its end at 0 the limit is -64: a control at -100 goes to -92,
            // one at -70 stops at -64. Bowing out has no limit.
            if (!bOut) {
                // Moving in stops 64 units short of the anchor.
                nNew = pSlur->IsAbove() ? std::min(nNew, nAnchor - kSlurBowLimit)
                                        : std::max(nNew, nAnchor + kSlurBowLimit);
                // A control already nearer than the limit stays put. At -40 the clamp alone would
                // give -64 and push the curve outward on a command to bow in.
                if ((pSlur->IsAbove() && cy > nAnchor - kSlurBowLimit) ||
                    (!pSlur->IsAbove() && cy < nAnchor + kSlurBowLimit))
                    nNew = cy;
            }
            cy = nNew;
        }
        pSlur->SetGeometry(pUndo, g);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}
