/*
 * Draws and edits curves of timed values (pitch bend, controllers, tempo, pressure) on the graph
 * band of a staff. A stroke starts in OnLButtonDown; OnMouseMove turns pointer positions into
 * track, tick and value with PointToGraph and hands them to DrawSegment, and EndStroke thins out
 * the result. The segments of a stroke share one undo step and the range, last-point and
 * neutral-point fields, which the press resets. Region commands take another path: ShiftOrStretch
 * captures the range in the tool's own clipboard and redraws it from there with running step
 * counts. Both paths get their event class and controller from GetGraphEventClass, and the code
 * that reads m_info needs LoadValueKindInfo run first for that kind.
 */
#include "app/tools/GraphTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/FrameTools.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolMgr.h"
#include "app/view/RangeSelection.h"
#include "app/view/QLView.h"
#include "app/view/ViewUndoState.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/FindLocation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "Undo/src/Undo.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/tracks/TrackEdit.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/EventPitchBend.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/events/EventFormat.h"
#include "platform/gdi/DC.h"

#include <QTimer>
#include <QCursor>
#include <QPoint>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

// One shared set of dialog hooks, built on the first call. A hook may be unset, so the callers
// below test it before they call it, and an unset hook makes the command do nothing or keep its
// current values.
CGraphToolDialogs& GraphToolDialogs() {
    static CGraphToolDialogs dialogs;
    return dialogs;
}

namespace {

// The spacing of a stroke's points and of a line's events, in ticks.
constexpr int kGraphPointSpacing = 30;

// Typed key strings and the commands they give. Several strings may share a command: "b", "pi" and
// "pb" all give 35150. GetKeyCommandTable takes the count from the array itself, so a new entry
// needs no other change.
const CKeyCommand kGraphKeys[] = {
    {"b", 35150},  {"pi", 35150}, {"pb", 35150}, {"v", 35153}, {"pa", 35151}, {"t", 35154},
    {"s", 35155},  {"c", 35156},  {"x", 35157},  {"m", 42421}, {"ac", 35159}, {"ak", 35158},
    {"d", 35192},  {"l", 35190},  {"h", 35191},  {"e", 35193}, {"9", 42370},
};

// Gives null for a null frame as well as for a frame of another type, so callers need only the one
// test.
CTunewrightMainFrame* EditionFrame(CMainFrame* pFrame) {
    return dynamic_cast<CTunewrightMainFrame*>(pFrame);
}

// The band in which a staff shows the graph: its middle (on the page) and its height.
struct CGraphBand {
    int nMiddle = 0;
    int nHeight = 0;
};

// GetLaneRange gives the middle relative to the staff; adding the staff's absolute Y puts it on
// the page, where it can be compared with a pointer position converted by DPtoLP.
CGraphBand GraphBandOf(QV::CStaff* pStaff, BOOL bTempo, QV::CDurevaDC* pDC) {
    CGraphBand band;
    pStaff->GetLaneRange(bTempo, pDC, band.nHeight, band.nMiddle);
    band.nMiddle += pStaff->GetAbsoluteY();
    return band;
}

// A null event or one that is not continuous reads as 0, which looks like a real value. Callers
// that must tell the two apart test the pointer first, as ValueInEffect does.
int EventValue(const QV::CEvent* pEvent) {
    const auto* p = dynamic_cast<const QV::CEventContinuous*>(pEvent);
    return p != nullptr ? p->GetValue() : 0;
}

} // namespace

// Binds the command handlers and the tests that enable and check them. The handlers capture this
// and read the tool's state when they run, so the checks follow the kind, mode and stroke without
// being set anywhere else.
CContinuousEventTool::CContinuousEventTool(CMainFrame* pFrame)
    : CTableTool(pFrame, ToolKind::Graph), m_pClipboard(std::make_unique<QV::CClipboard>()) {
    OnCommandRange(ID_GRAPH_SHIFT_RIGHT, ID_GRAPH_TRANSFORM_LAST,
                   [this](UINT n) { OnShiftOrStretchCommand(n); });
    // Shared by the shift and stretch commands and the delete command. The view is looked up anew
    // at each update, so the state follows a change of the active view.
    auto regionReady = [this](CCmdUI* ui) {
        CQLView* pView = GetActiveView();
        ui->Enable(pView != nullptr && pView->GetRangeSelection().IsComplete() && !IsPlaying());
    };
    OnUpdateCommandUIRange(ID_GRAPH_SHIFT_RIGHT, ID_GRAPH_TRANSFORM_LAST, regionReady);
    OnCommand(41060, [this] { DeleteSelection(); });
    OnUpdateCommandUI(41060, regionReady);
    OnCommand(ID_GRAPH_NUMERIC_VALUE, [this] { EnterNumericValue(); });
    OnUpdateCommandUI(ID_GRAPH_NUMERIC_VALUE, [this](CCmdUI* ui) {
        // These are the kinds EnterNumericValue can handle. A kind added here needs a branch there
        // too, or the command would be enabled and return without doing anything.
        const UINT n = m_nGraphCommand;
        ui->Enable((n == ID_GRAPH_TEMPO || n == ID_GRAPH_VOLUME || n == ID_GRAPH_PAN ||
                    n == ID_GRAPH_SELECT_CONTROLLER || n == ID_GRAPH_LAST_CONTROLLER) &&
                   !IsPlaying());
    });
    OnCommand(ID_GRAPH_TEMPO_MIN_MAX, [] {
        if (GraphToolDialogs().tempoGraphMinMax)
            GraphToolDialogs().tempoGraphMinMax();
    });
    OnUpdateCommandUI(ID_GRAPH_TEMPO_MIN_MAX,
                      [this](CCmdUI* ui) { ui->Enable(m_nGraphCommand == ID_GRAPH_TEMPO); });
    OnCommandRange(ID_GRAPH_PITCH_BEND, ID_GRAPH_KIND_LAST,
                   [this](UINT n) { SetGraphCommand(n); });
    OnUpdateCommandUIRange(ID_GRAPH_PITCH_BEND, ID_GRAPH_KIND_LAST, [this](CCmdUI* ui) {
        ui->Enable(TRUE);
        // No kind shows a check while a stroke runs, the same time in which SetGraphCommand
        // refuses a change. After a controller has been picked, the check sits on
        // ID_GRAPH_LAST_CONTROLLER, because SetGraphCommand moves the kind there.
        ui->SetCheck(ui->m_nID == m_nGraphCommand && !m_bStroke ? 1 : 0);
    });
    OnCommandRange(ID_GRAPH_DRAW_LINE, ID_GRAPH_DRAW_MODE_LAST, [this](UINT n) { OnDrawMode(n); });
    OnUpdateCommandUIRange(ID_GRAPH_DRAW_LINE, ID_GRAPH_DRAW_MODE_LAST, [this](CCmdUI* ui) {
        OnUpdateDisableWhilePlaying(ui);
        ui->SetCheck(ui->m_nID == m_nDrawMode && !m_bStroke ? 1 : 0);
    });
    // These two commands have a handler with an empty body, so choosing them changes nothing in
    // the tool.
    for (const UINT nID : {ID_GRAPH_REGION_HINT_1, ID_GRAPH_REGION_HINT_2}) {
        OnCommand(nID, [] {});
        OnUpdateCommandUI(nID, [this](CCmdUI* ui) { OnUpdateAlwaysEnabled(ui); });
    }
}

// Defined here, where the clipboard's header is included, because the unique_ptr needs the
// complete CClipboard type to delete it.
CContinuousEventTool::~CContinuousEventTool() = default;

// ---- The tool's operations

void CContinuousEventTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    // Key pressure is the one graph tied to a note: DrawCurvePoint takes the event's pitch from
    // the selected notehead.
    if (m_nGraphCommand == ID_GRAPH_KEY_PRESSURE)
        list.push_back(RUNTIME_CLASS(QV::CNoteHead));
}

BOOL CContinuousEventTool::Activate(CMainFrame* pFrame) {
    const BOOL bDone = CTableTool::Activate(pFrame);
    // Needed beside SetGraphView, which returns early without a redraw when the graph is already
    // on, as it is after a switch from the shape tool.
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
    SetGraphView(pFrame, TRUE);
    return bDone;
}

void CContinuousEventTool::Deactivate(CMainFrame* pFrame, BOOL) {
    // The graph lanes are the tool's feedback: they go with it once the switch is made,
    // unless the tool chosen instead is the shape tool of the graph palette, which draws
    // on them. The tool forgets its view.
    if (CTunewrightMainFrame* pEdition = EditionFrame(pFrame)) {
        // The zero timer runs once control is back in the event loop, when the tool manager
        // already names the new tool. The frame is the timer's context object, so nothing fires
        // after the frame is gone, and the lambda does not capture the tool itself.
        QTimer::singleShot(0, pEdition, [pEdition] {
            auto* pTools = dynamic_cast<CFrameTools*>(pEdition->GetTools());
            CTool* pCurrent = pTools != nullptr ? pTools->GetToolMgr().GetCurrentToolPtr() : nullptr;
            // Having no current tool counts as having left the graph, so the lanes close then as
            // well.
            if (pTools != nullptr && pCurrent != pTools->GetToolMgr().GetTool(ToolKind::Graph) &&
                pCurrent != pTools->GetToolMgr().GetTool(ToolKind::Shape))
                SetGraphView(pEdition, FALSE);
        });
    }
    m_pActiveView = nullptr;
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
    if (pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->ClearStatusText();
}

// pToolBar goes in as the palette asked for and may come back changed. If it equals the old
// palette, the call turns into a request for the main palette, with pCmd rewritten to match;
// otherwise, or with a null pToolBar, the graph opens. Either way the switch is allowed.
BOOL CContinuousEventTool::CanSwitchTo(UINT* pCmd, UINT* pToolBar, UINT nOldToolBar, UINT) {
    if (pToolBar != nullptr && nOldToolBar == *pToolBar) {
        // The graph palette chosen again while it shows closes the graph.
        SetGraphView(GetMainFrame(), FALSE);
        *pToolBar = IDR_MAIN_PALETTE;
        if (pCmd != nullptr)
            *pCmd = ID_MAIN_PALETTE;
        return TRUE;
    }
    SetGraphView(GetMainFrame(), TRUE);
    return TRUE;
}

// Only the first selected element is looked at, since that is the one DrawCurvePoint takes the
// pitch from.
BOOL CContinuousEventTool::CanHandleSelection(QV::CSelectedNotationList*, UINT) {
    QV::CNotation* pFirst = GetFirstSelected();
    return m_nGraphCommand == ID_GRAPH_KEY_PRESSURE && pFirst != nullptr &&
                   pFirst->IsKindOf(RUNTIME_CLASS(QV::CNoteHead))
               ? TRUE
               : FALSE;
}

BOOL CContinuousEventTool::WantsActivation() {
    return m_nGraphCommand == ID_GRAPH_KEY_PRESSURE ? TRUE : FALSE;
}

// For key pressure the selection has to survive: without a selected notehead DrawCurvePoint
// returns null and draws nothing.
BOOL CContinuousEventTool::ClearsSelectionForAddMode() {
    return m_nGraphCommand == ID_GRAPH_KEY_PRESSURE ? FALSE : TRUE;
}

const CKeyCommand* CContinuousEventTool::GetKeyCommandTable(int* pCount) {
    if (pCount != nullptr)
        *pCount = static_cast<int>(std::size(kGraphKeys));
    return kGraphKeys;
}

// Escape ends a running stroke through EndStroke and keeps what was drawn. Arrow keys shift the
// range, and with Shift held they stretch it; other keys, and Escape without a stroke, are left to
// the caller.
BOOL CContinuousEventTool::OnKeyDown(CQLView* pView, UINT nChar, UINT, BOOL bShift, BOOL) {
    if (nChar == VK_ESCAPE && m_bStroke) {
        EndStroke(pView);
        return TRUE;
    }
    UINT nCommand = 0;
    switch (nChar) {
    case VK_LEFT:
        nCommand = bShift ? ID_GRAPH_STRETCH_LEFT : ID_GRAPH_SHIFT_LEFT;
        break;
    case VK_RIGHT:
        nCommand = bShift ? ID_GRAPH_STRETCH_RIGHT : ID_GRAPH_SHIFT_RIGHT;
        break;
    case VK_UP:
        nCommand = bShift ? ID_GRAPH_STRETCH_UP : ID_GRAPH_SHIFT_UP;
        break;
    case VK_DOWN:
        nCommand = bShift ? ID_GRAPH_STRETCH_DOWN : ID_GRAPH_SHIFT_DOWN;
        break;
    default:
        return FALSE;
    }
    if (pView == nullptr || GetSong() == nullptr)
        return FALSE;
    CRangeSelection& range = pView->GetRangeSelection();
    QV::CTrack* pFirst = nullptr;
    QV::CTrack* pLast = nullptr;
    if (m_nGraphCommand == ID_GRAPH_TEMPO) {
        // Tempo events lie on the conductor, so the staves of the range do not matter and the
        // conductor stands for both its first and last track.
        pFirst = pLast = GetSong()->GetConductor();
    } else {
        if (!range.IsComplete())
            return FALSE;
        pFirst = range.GetFirstTrack();
        pLast = range.GetLastTrack();
    }
    QV::CLocation start;
    QV::CLocation end;
    range.GetStartEnd(start, end);
    return ShiftOrStretch(pFirst, pLast, start, end, nCommand);
}

void CContinuousEventTool::DeleteSelection() {
    // The graph's kind goes from the range selection, on each staff of the range (the
    // conductor for tempo).
    CQLView* pView = GetActiveView();
    const CRuntimeClass* pClass = nullptr;
    int nController = 0;
    GetGraphEventClass(pClass, nController);
    if (pView == nullptr || pClass == nullptr || !pView->GetRangeSelection().IsComplete())
        return;
    CRangeSelection& range = pView->GetRangeSelection();
    QV::CTrack* pFirst = nullptr;
    QV::CTrack* pLast = nullptr;
    QV::CLocation start;
    QV::CLocation end;
    range.GetRange(pFirst, pLast, start, end);
    QV::CConductor* pConductor = GetSong()->GetConductor();
    const int t0 = pConductor->GetAbsoluteTicks(start);
    const int t1 = pConductor->GetAbsoluteTicks(end);
    std::vector<QV::CTrack*> tracks;
    if (pClass == RUNTIME_CLASS(QV::CEventTempo)) {
        tracks.push_back(pConductor);
    } else if (QV::CStaffArrangement* pStaves = pView->GetStaffArrangement()) {
        // bIn turns true at the range's first track and stays so until the loop breaks at the last
        // one, so both ends are included. The search in tracks keeps a track shown on several
        // staves from being entered twice.
        bool bIn = false;
        POSITION pos = nullptr;
        for (QV::CStaffDescription* p = pStaves->GetFirstStaff(pos); p != nullptr;
             p = pStaves->GetNextStaff(pos)) {
            bIn = bIn || p->GetTrack() == pFirst;
            if (bIn && p->GetTrack() != nullptr &&
                std::find(tracks.begin(), tracks.end(), p->GetTrack()) == tracks.end())
                tracks.push_back(p->GetTrack());
            if (bIn && p->GetTrack() == pLast)
                break;
        }
    }
    // The empty test comes first, so no undo step is opened when the range's first track is not in
    // the arrangement.
    if (tracks.empty() || !pView->BeginCommand("Edit Clear", 0, 0, TRUE))
        return;
    // DeleteMatchingEvents includes both of its end ticks while the range excludes its end, hence
    // t1 - 1. For a range from tick 0 to 1920 the events at 0 to 1919 go, and one at 1920, where
    // the next music begins, stays.
    for (QV::CTrack* pTrack : tracks)
        pTrack->DeleteMatchingEvents(GetSong()->GetUndoManager(), pClass, nController, t0, t1 - 1,
                                     nullptr, nullptr, nullptr);
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
}

// Only the graph palette's own shortcut is answered: it closes the graph and puts the main palette
// back.
void CContinuousEventTool::OnToolBarShortcut(UINT nToolBarID) {
    if (nToolBarID != IDR_GRAPH_PALETTE)
        return;
    SetGraphView(GetMainFrame(), FALSE);
    if (CPaletteMgr* pPalettes = GetPaletteMgr())
        pPalettes->LoadPaletteToolBar(IDR_MAIN_PALETTE);
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

// Stores the graph kind and its controller in the view snapshot's general tool fields, for
// RestoreToolUndoState to read back. A snapshot of another type is left as it is.
void CContinuousEventTool::SaveToolUndoState(CUndoSnapshot* pSnapshot) {
    if (auto* p = dynamic_cast<CQLViewUndoSnapshot*>(pSnapshot)) {
        p->m_nToolCommand = m_nGraphCommand;
        p->m_nToolValue = m_nGenericController;
    }
}

void CContinuousEventTool::RestoreToolUndoState(CUndoSnapshot* pSnapshot) {
    auto* p = dynamic_cast<CQLViewUndoSnapshot*>(pSnapshot);
    // The snapshot's tool fields are general ones, so a command outside the graph kinds is
    // refused. A restore during a stroke is refused too, as the rest of the stroke would then
    // write another kind of event.
    if (p == nullptr || p->m_nToolCommand < ID_GRAPH_PITCH_BEND ||
        p->m_nToolCommand > ID_GRAPH_KIND_LAST || m_bStroke)
        return;
    // The controller choice is not asked for again: an undo brings back the graph that was
    // shown, with its controller.
    m_nGraphCommand = p->m_nToolCommand;
    // Only MIDI controller numbers, 0 to 127, are taken over; with any other value the current
    // controller stays.
    if (p->m_nToolValue >= 0 && p->m_nToolValue <= 127)
        m_nGenericController = p->m_nToolValue;
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

// ---- Kind and mode

void CContinuousEventTool::SetGraphCommand(UINT nCommand) {
    // The kind must hold for a whole stroke: OnMouseMove and EndStroke each ask GetGraphEventClass
    // again, and a change between them would thin out a kind that was not drawn.
    if (m_bStroke)
        return;
    m_nGraphCommand = nCommand;
    // The kind becomes ID_GRAPH_LAST_CONTROLLER only when the dialog is confirmed. If it is
    // cancelled or not set, the kind stays at ID_GRAPH_SELECT_CONTROLLER with the earlier
    // controller, and GetGraphEventClass treats both alike.
    if (nCommand == ID_GRAPH_SELECT_CONTROLLER) {
        int nController = m_nGenericController;
        if (GraphToolDialogs().selectController && GraphToolDialogs().selectController(nController)) {
            m_nGraphCommand = ID_GRAPH_LAST_CONTROLLER;
            m_nGenericController = nController;
        }
    }
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

void CContinuousEventTool::OnDrawMode(UINT nID) {
    // The mode is fixed during a stroke because DrawSegment branches on it at each point, and the
    // modes keep the shared range fields in different ways.
    if (!m_bStroke)
        m_nDrawMode = nID;
}

// Translates the chosen command into the class and sub-kind by which events are found, made and
// deleted. An unknown command leaves the class null, which callers take as having no graph to work
// on.
void CContinuousEventTool::GetGraphEventClass(const CRuntimeClass*& pClass,
                                              int& nController) const {
    pClass = nullptr;
    nController = 0;
    switch (m_nGraphCommand) {
    case ID_GRAPH_PITCH_BEND:
        pClass = RUNTIME_CLASS(QV::CEventPitchBend);
        break;
    case ID_GRAPH_PAN:
        pClass = RUNTIME_CLASS(QV::CEventControlChange);
        // For control changes nController is the MIDI controller number: 10 pan, 7 volume, 64
        // sustain. For pressure it carries the sort of pressure instead, and for tempo and pitch
        // bend it stays 0.
        nController = 10;
        break;
    case ID_GRAPH_VOLUME:
        pClass = RUNTIME_CLASS(QV::CEventControlChange);
        nController = 7;
        break;
    case ID_GRAPH_TEMPO:
        pClass = RUNTIME_CLASS(QV::CEventTempo);
        break;
    case ID_GRAPH_SUSTAIN:
        pClass = RUNTIME_CLASS(QV::CEventControlChange);
        nController = 64;
        break;
    case ID_GRAPH_SELECT_CONTROLLER:
    case ID_GRAPH_LAST_CONTROLLER:
        pClass = RUNTIME_CLASS(QV::CEventControlChange);
        nController = m_nGenericController;
        break;
    case ID_GRAPH_KEY_PRESSURE:
        pClass = RUNTIME_CLASS(QV::CEventPressure);
        nController = QV::CEventPressure::kKeyPressure;
        break;
    case ID_GRAPH_CHANNEL_PRESSURE:
        pClass = RUNTIME_CLASS(QV::CEventPressure);
        nController = QV::CEventPressure::kChannelPressure;
        break;
    default:
        break;
    }
}

// Fills m_info, from which the stroke takes its label, its point spacing and the flags that choose
// how it is drawn. It has to run again whenever the kind may have changed; without a song the
// conductor is passed as null.
void CContinuousEventTool::LoadValueKindInfo(const CRuntimeClass* pClass, int nController) {
    QV::CSong* pSong = GetSong();
    QV::CEventContinuous::GetValueKindInfo(pClass, nController,
                                           pSong != nullptr ? pSong->GetConductor() : nullptr,
                                           m_info);
}

// Builds the undo label from m_info.name, so LoadValueKindInfo must have run. With the name "Pan",
// line mode gives "Draw Pan LINE" and erase gives "Erase Pan".
std::string CContinuousEventTool::GetStrokeLabel() const {
    switch (m_nDrawMode) {
    case ID_GRAPH_DRAW_LINE:
        return "Draw " + m_info.name + " LINE";
    case ID_GRAPH_DRAW_CONSTANT:
        return "Draw " + m_info.name + " Constant Value";
    case ID_GRAPH_ERASE:
        return "Erase " + m_info.name;
    default:
        return "Draw " + m_info.name + " Curve";
    }
}

int CContinuousEventTool::ValueInEffect(QV::CTrack* pTrack, const CRuntimeClass* pClass,
                                        int nController, int nTick, BOOL* pFound) const {
    // A value lasts until the next event of its kind, so the last such event decides; with no
    // event the neutral value holds. pFound tells an event that holds the neutral value from there
    // being no event.
    const QV::CEvent* pEvent =
        pTrack != nullptr
            ? pTrack->GetEventStream()->FindLastEventOfKindBefore(pClass, nController, nTick)
            : nullptr;
    if (pFound != nullptr)
        *pFound = pEvent != nullptr ? TRUE : FALSE;
    return pEvent != nullptr ? EventValue(pEvent) : GetNeutralValue();
}

// ---- Points

BOOL CContinuousEventTool::PointToGraph(CQLView* pView, int x, int y, const CRuntimeClass* pClass,
                                        int nController, QV::CTrack** ppTrack, int* pValue,
                                        int* pTick, int* pRawValue) {
    // On FALSE the output arguments are untouched, but the call may already have loaded m_info or
    // fixed the stroke's track. On TRUE the tick lies on the graph's grid and the track is the one
    // that holds the events.
    if (pView == nullptr || pClass == nullptr)
        return FALSE;
    CToolDCPtr dc(pView->CreateDurevaDC());
    QV::CPage* pPage = pView->GetCurrentPage();
    if (!dc || pPage == nullptr)
        return FALSE;
    // Mouse positions come in device units, while the page, the finder and the staff's hit test
    // work in logical ones.
    POINT point{x, y};
    dc->GetDC()->DPtoLP(&point);
    const bool bTempo = pClass == RUNTIME_CLASS(QV::CEventTempo);
    QV::CFindLocation finder(pPage, point.x, point.y, dc.get(), TRUE, FALSE, FALSE,
                             QV::CFindLocation::kGridTime, nullptr, nullptr, nullptr, 0);
    if (!finder.Find() || finder.m_pStaff == nullptr || finder.m_pTrack == nullptr)
        return FALSE;
    QV::CStaff* pStaff = finder.m_pStaff;
    QV::CTrack* pTrack = finder.m_pTrack;
    if (bTempo) {
        // The tempo graph stands on the system's first visible staff.
        if (finder.m_pSystem != nullptr && finder.m_pSystem->GetFirstVisibleStaff() != nullptr)
            pStaff = finder.m_pSystem->GetFirstVisibleStaff();
        // The finder's track only leads to the conductor, where the tempo events are kept.
        pTrack = pTrack->GetConductor();
    } else if (m_bStroke && IsAddMode()) {
        // The first point found in a stroke fixes its track. Points over another track fail from
        // then on, so a drag that strays to a neighbouring staff draws nothing there.
        if (m_pStrokeTrack == nullptr)
            m_pStrokeTrack = pTrack;
        else if (m_pStrokeTrack != pTrack)
            return FALSE;
    }
    // Tempo strokes record the conductor as their track, because EndStroke thins out nothing when
    // m_pStrokeTrack is null.
    if (bTempo && m_bStroke && IsAddMode() && m_pStrokeTrack == nullptr)
        m_pStrokeTrack = pTrack;
    LoadValueKindInfo(pClass, nController);
    // The staff maps the point on its graph band to a tick on the graph's grid and a value
    // clamped to the kind's range, as it draws the band.
    int nTick = 0;
    int nValue = 0;
    if (!pStaff->HitTestEventLane(pClass, nController, point.x, point.y, dc.get(), nValue, nTick))
        return FALSE;
    if (pRawValue != nullptr)
        *pRawValue = nValue;
    // While drawing, the value is the pointer's height on the band. Otherwise it is replaced by
    // the value in effect at that tick, for the status bar; pRawValue gets the pointer's own value
    // in both cases.
    if (!(m_bStroke && IsAddMode()))
        nValue = ValueInEffect(pTrack, pClass, nController, nTick, nullptr);
    *ppTrack = pTrack;
    *pValue = nValue;
    *pTick = nTick;
    return TRUE;
}

// ---- The stroke

BOOL CContinuousEventTool::OnLButtonDown(CQLView* pView, UINT nFlags, int x, int y) {
    if (pView == nullptr)
        return FALSE;
    // A press drops the range selection in any mode, before the test for add mode.
    if (pView->GetRangeSelection().IsComplete()) {
        pView->GetRangeSelection().Clear();
        pView->InvalidateScore(TRUE);
    }
    if (!IsAddMode())
        return FALSE;
    // A last tick of -1 marks a stroke without a first point, and a neutral tick of -1 one without
    // a return event. OnMouseMove and DrawSegment test for these, so a field left over from the
    // stroke before would join the two strokes.
    m_pStrokeTrack = nullptr;
    m_bChanged = FALSE;
    m_nLastTick = -1;
    m_nLargestTick = -1;
    m_nRangeEnd = -1;
    m_nNeutralTick = -1;
    m_nRangeStart = INT_MAX;
    m_bStroke = TRUE;
    m_bNeutralStart = TRUE;
    // The press is handled as the first move, which records the starting point but draws nothing
    // yet. If it misses the band the stroke still runs, and the first move that hits the band
    // becomes its start.
    return OnMouseMove(pView, nFlags, x, y);
}

// Without a stroke a move only shows the value in effect under the pointer. During one, the first
// point sets up the range and each later one that is accepted draws a segment from the last point.
BOOL CContinuousEventTool::OnMouseMove(CQLView* pView, UINT nFlags, int x, int y) {
    const CRuntimeClass* pClass = nullptr;
    int nController = 0;
    GetGraphEventClass(pClass, nController);
    QV::CTrack* pTrack = nullptr;
    int nValue = 0;
    int nTick = 0;
    if (!PointToGraph(pView, x, y, pClass, nController, &pTrack, &nValue, &nTick))
        return FALSE;
    if (!IsAddMode() || !m_bStroke) {
        ShowValueStatus(pView, nTick, nValue, pClass, nController);
        return TRUE;
    }
    LoadValueKindInfo(pClass, nController);
    const bool bFirst = m_nLastTick < 0;
    // Curve points too close to the last one are dropped without moving m_nLastTick, so slow
    // movement still adds up. With nFixed at 30 and the last point at tick 100, tick 129 is
    // dropped and 130 is drawn.
    if (m_nDrawMode == ID_GRAPH_DRAW_CURVE && !bFirst &&
        std::abs(nTick - m_nLastTick) < m_info.nFixed)
        return FALSE;
    if (!bFirst) {
        DrawSegment(pView, pClass, nController, pTrack, nTick, nValue);
    } else {
        m_nFirstValue = nValue;
        m_bPedalAbove = FALSE;
        // The stroke's range starts at the press: a line, a constant value or an erase
        // reaches back to where the button went down.
        m_nRangeStart = m_nRangeEnd = nTick;
        m_nRangeStartValue = m_nRangeEndValue = nValue;
        // Finds out whether the kind stood at its neutral value at the press, which decides if
        // DrawSegment puts that value back after the drawing. With neutral 0 and 20 in effect the
        // answer is FALSE, so no return event is written unless the drag later reaches a tick
        // where 0 is in effect.
        if (m_info.nFlagA != 0) {
            BOOL bFound = FALSE;
            const int nNow = ValueInEffect(pTrack, pClass, nController, nTick, &bFound);
            m_bNeutralStart = !bFound || nNow == GetNeutralValue() ? TRUE : FALSE;
        }
    }
    if (m_nGraphCommand == ID_GRAPH_SUSTAIN && !bFirst) {
        // The pointer snaps to the pedal's two levels.
        CToolDCPtr dc(pView->CreateDurevaDC());
        QV::CPage* pPage = pView->GetCurrentPage();
        if (dc && pPage != nullptr) {
            POINT point{x, y};
            dc->GetDC()->DPtoLP(&point);
            // The staff is looked up a second time because PointToGraph hands back only the track,
            // tick and value, not the staff whose band is needed here.
            QV::CFindLocation finder(pPage, point.x, point.y, dc.get(), TRUE, FALSE, FALSE,
                                     QV::CFindLocation::kGridTime, nullptr, nullptr, nullptr, 0);
            if (finder.Find() && finder.m_pStaff != nullptr) {
                const CGraphBand band = GraphBandOf(finder.m_pStaff, FALSE, dc.get());
                const BOOL bAbove = point.y < band.nMiddle ? TRUE : FALSE;
                // The pointer is moved only when it changes sides, so the mouse move that the jump
                // itself causes finds the side unchanged and does not jump again.
                if (bAbove != m_bPedalAbove) {
                    // Y grows downward, so the upper level lies at the middle minus half the
                    // height. With the middle at 500 and a height of 40, the pointer goes to 480
                    // above or 520 below; its x stays where it was.
                    POINT to{point.x, band.nMiddle + (bAbove ? -1 : 1) * (band.nHeight / 2)};
                    dc->GetDC()->LPtoDP(&to);
                    QCursor::setPos(pView->mapToGlobal(QPoint(x, to.y)));
                }
                m_bPedalAbove = bAbove;
            }
        }
    }
    // Updated only after DrawSegment, since DrawCurvePoint clears the stretch between the last
    // point and the new one and needs the old tick for that.
    m_nLastTick = nTick;
    m_nLastValue = nValue;
    m_nLargestTick = std::max(m_nLargestTick, nTick);
    CTableTool::OnMouseMove(pView, nFlags, x, y);
    return TRUE;
}

BOOL CContinuousEventTool::OnLButtonUp(CQLView* pView, UINT, int, int) {
    return EndStroke(pView);
}

// Draws one step of the stroke: it opens or reopens the undo step, picks the drawing method by
// kind and mode, and then looks after the return to the neutral value. Only a change made during
// the stroke leads to a notation update.
void CContinuousEventTool::DrawSegment(CQLView* pView, const CRuntimeClass* pClass,
                                       int nController, QV::CTrack* pTrack, int nTick,
                                       int nValue) {
    LoadValueKindInfo(pClass, nController);
    QV::CScore* pScore = pView->GetScore();
    // The whole stroke is one undo step, while it stands: a stroke whose segments brought
    // the song back as it was had its step dropped, and goes on in a new one.
    if (m_bChanged && pView->LastCommandLeftAStep()) {
        pScore->ReopenCommand();
    } else if (!pView->BeginCommand(GetStrokeLabel().c_str(), 0, 0, TRUE)) {
        return;
    }
    // Has to be asked before anything is drawn, because drawing changes the value in effect at
    // this tick.
    if (m_info.nFlagA != 0 && !m_bNeutralStart &&
        ValueInEffect(pTrack, pClass, nController, nTick, nullptr) == GetNeutralValue())
        m_bNeutralStart = TRUE;
    QV::CEventContinuous* pEvent = nullptr;
    const bool bErase = m_nDrawMode == ID_GRAPH_ERASE;
    // Switch kinds are drawn point by point whatever the mode, so line and constant mode have no
    // effect on them. Erasing writes the neutral value instead of deleting events.
    if (m_info.bSwitch) {
        pEvent = DrawCurvePoint(pTrack, pClass, nController, nTick,
                                bErase ? GetNeutralValue() : nValue);
    } else if (m_nDrawMode == ID_GRAPH_DRAW_LINE) {
        pEvent = DrawLinePoint(pTrack, pClass, nController, nTick, nValue);
    } else if (m_nDrawMode == ID_GRAPH_DRAW_CONSTANT || (bErase && m_info.nFlagB != 0)) {
        // For kinds with nFlagB set, erasing is drawn as a constant neutral value over the
        // stroke's range, so the range ends up with an explicit event and is not left empty.
        pEvent = DrawConstantPoint(pTrack, pClass, nController, nTick,
                                   bErase ? GetNeutralValue() : nValue);
    } else if (bErase) {
        ErasePoint(pTrack, pClass, nController, nTick);
    } else {
        pEvent = DrawCurvePoint(pTrack, pClass, nController, nTick, nValue);
    }
    // The return event is renewed only when the new event lies beyond it, so drawing back to the
    // left leaves it in place. Erasing makes no event of its own and is let through by bErase.
    if (m_info.nFlagA != 0 && m_nDrawMode != ID_GRAPH_DRAW_LINE && m_bNeutralStart &&
        ((pEvent != nullptr && pEvent->GetTime() > m_nNeutralTick) || bErase)) {
        // Drawing that started from the neutral value returns to it just after itself.
        CUndoManager* pUndo = GetSong()->GetUndoManager();
        // The earlier return event goes before a new one is made, or it would cut into the
        // drawing. A curve point at tick 120 puts the neutral value at 121; when the next point
        // comes at 150, the event at 121 is removed and one is made at 151.
        if (m_nNeutralTick >= 0)
            pTrack->DeleteMatchingEvents(pUndo, pClass, nController, m_nNeutralTick,
                                         m_nNeutralTick, nullptr, nullptr, nullptr);
        m_nNeutralTick = (pEvent != nullptr ? pEvent->GetTime() : nTick) + 1;
        QV::CEventContinuous::Create(pUndo, pClass, nController, pTrack, m_nNeutralTick,
                                     GetNeutralValue(), true);
        m_bChanged = TRUE;
    }
    pView->InvalidateScore(TRUE);
    // Nothing has changed so far when, for example, only empty stretches were erased. The command
    // is then closed, and as m_bChanged is still FALSE the next segment begins a new one.
    if (m_bChanged)
        pScore->UpdateNotation(-1, TRUE, 0);
    else
        pView->EndCommand(FALSE);
}

// The range only grows during a stroke. With a range of 100 to 200, a point at 250 makes it 100 to
// 250 and takes over the end value, while a point at 150 changes nothing.
void CContinuousEventTool::WidenStrokeRange(int nTick, int nValue) {
    if (nTick < m_nRangeStart) {
        m_nRangeStart = nTick;
        m_nRangeStartValue = nValue;
    }
    if (nTick > m_nRangeEnd) {
        m_nRangeEnd = nTick;
        m_nRangeEndValue = nValue;
    }
}

// Writes one event at the new point and removes the events of this kind that lie between it and
// the last point, so the drag replaces the old curve as it passes. Key pressure needs a selected
// notehead; without one nothing is written.
QV::CEventContinuous* CContinuousEventTool::DrawCurvePoint(QV::CTrack* pTrack,
                                                           const CRuntimeClass* pClass,
                                                           int nController, int nTick,
                                                           int nValue) {
    int nPitch = -1;
    if (pClass == RUNTIME_CLASS(QV::CEventPressure) &&
        nController == QV::CEventPressure::kKeyPressure) {
        auto* pNote = dynamic_cast<QV::CNoteHead*>(GetFirstSelected());
        if (pNote == nullptr)
            return nullptr;
        nPitch = pNote->GetPitch();
    }
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    QV::CEventContinuous* pEvent =
        QV::CEventContinuous::Create(pUndo, pClass, nController, pTrack, nTick, nValue, true);
    if (pEvent == nullptr)
        return nullptr;
    // The pitch is set only for key pressure, where the class was tested above, so the static cast
    // holds. For other kinds nPitch is still -1.
    if (nPitch >= 0)
        static_cast<QV::CEventPressure*>(pEvent)->SetPitch(pUndo, nPitch);
    // The last point's own tick stays out of the stretch, or its event would be deleted. Going
    // from 100 to 130 clears 101 to 130, and going back from 130 to 100 clears 100 to 129.
    const int a = nTick > m_nLastTick ? m_nLastTick + 1 : nTick;
    const int b = nTick > m_nLastTick ? nTick : m_nLastTick - 1;
    m_nRangeStart = std::min(m_nRangeStart, a);
    if (b > m_nRangeEnd) {
        m_nRangeEnd = b;
        m_nRangeEndValue = nValue;
    }
    // The new event lies inside the cleared stretch, so it is passed along to be spared;
    // DrawSegment still uses the returned pointer.
    pTrack->DeleteMatchingEvents(pUndo, pClass, nController, a, b, nullptr, pEvent, nullptr);
    m_bChanged = TRUE;
    return pEvent;
}

// One event at the start of the range is enough, as it holds until the next event; the others in
// the range are removed. Press at 200 and drag to 400: the event stands at 200. Drag back to 100:
// a new one stands at 100, and clearing 100 to 400 takes the one at 200 away.
QV::CEventContinuous* CContinuousEventTool::DrawConstantPoint(QV::CTrack* pTrack,
                                                              const CRuntimeClass* pClass,
                                                              int nController, int nTick,
                                                              int nValue) {
    WidenStrokeRange(nTick, nValue);
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    QV::CEventContinuous* pEvent = QV::CEventContinuous::Create(pUndo, pClass, nController,
                                                                pTrack, m_nRangeStart, nValue, true);
    pTrack->DeleteMatchingEvents(pUndo, pClass, nController, m_nRangeStart, m_nRangeEnd, nullptr,
                                 pEvent, nullptr);
    m_bChanged = TRUE;
    return pEvent;
}

// The half of the range the pointer is in decides which end takes its value, and the whole line is
// then redrawn. With a range of 0 to 400, a point at 300 sets the value at 400 and a point at 100
// sets the value at 0; the ends themselves do not move inward.
QV::CEventContinuous* CContinuousEventTool::DrawLinePoint(QV::CTrack* pTrack,
                                                          const CRuntimeClass* pClass,
                                                          int nController, int nTick, int nValue) {
    WidenStrokeRange(nTick, nValue);
    if (nTick >= (m_nRangeStart + m_nRangeEnd) / 2)
        m_nRangeEndValue = nValue;
    else
        m_nRangeStartValue = nValue;
    return DrawLine(pTrack, pClass, nController, m_nRangeStart, m_nRangeEnd, m_nRangeStartValue,
                    m_nRangeEndValue);
}

void CContinuousEventTool::ErasePoint(QV::CTrack* pTrack, const CRuntimeClass* pClass,
                                      int nController, int nTick) {
    // The 0 only fills the parameter, since erasing uses the range's ticks and not its values. The
    // deletion covers the whole range from the press to the farthest points, not just the
    // pointer's tick.
    WidenStrokeRange(nTick, 0);
    if (pTrack->DeleteMatchingEvents(GetSong()->GetUndoManager(), pClass, nController,
                                     m_nRangeStart, m_nRangeEnd, nullptr, nullptr, nullptr))
        m_bChanged = TRUE;
}

// Replaces the events of the kind between two ticks by a ramp, for line strokes and for
// EnterNumericValue. It returns the last event made, which may lie before nEnd, or null for a
// range of no length.
QV::CEventContinuous* CContinuousEventTool::DrawLine(QV::CTrack* pTrack,
                                                     const CRuntimeClass* pClass, int nController,
                                                     int nStart, int nEnd, int nStartValue,
                                                     int nEndValue) {
    QV::CSong* pSong = pTrack->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetUndoManager() : nullptr;
    if (pTrack->DeleteMatchingEvents(pUndo, pClass, nController, nStart, nEnd, nullptr, nullptr,
                                     nullptr))
        m_bChanged = TRUE;
    // Comes after the deletion, so a range of a single tick is still cleared, and before the loop,
    // where the length is a divisor.
    if (nEnd == nStart)
        return nullptr;
    QV::CEventContinuous* pLast = nullptr;
    // Events stand at steps of 30 ticks from nStart, so nEnd gets one only when the length is a
    // multiple of 30.
    for (int t = nStart; t <= nEnd; t += kGraphPointSpacing) {
        // Interpolates from the start value, with the product in long long so that long ranges do
        // not overflow. From 100 down to 40 over 120 ticks, the step at 30 gives 100 + 30 * -60 /
        // 120 = 85.
        const int v = static_cast<int>(nStartValue + static_cast<long long>(t - nStart) *
                                                         (nEndValue - nStartValue) / (nEnd - nStart));
        // A step with the same value as the last event adds nothing, because that event is still
        // in effect. The first step is written in any case.
        if (pLast != nullptr && pLast->GetValue() == v)
            continue;
        if (QV::CEventContinuous* p =
                QV::CEventContinuous::Create(pUndo, pClass, nController, pTrack, t, v, true))
            pLast = p;
        m_bChanged = TRUE;
    }
    return pLast;
}

// Runs on the button's release and on Escape. It reopens the stroke's own undo step, so that
// thinning out the values is undone together with the drawing.
BOOL CContinuousEventTool::EndStroke(CQLView* pView) {
    if (pView != nullptr && m_pStrokeTrack != nullptr && m_bChanged &&
        pView->LastCommandLeftAStep()) {
        const CRuntimeClass* pClass = nullptr;
        int nController = 0;
        GetGraphEventClass(pClass, nController);
        pView->GetScore()->ReopenCommand();
        m_pStrokeTrack->GetEventStream()->RemoveRedundantValues(GetSong()->GetUndoManager(), pClass,
                                                                nController);
        // Values drawn where they were already in effect go again here: a stroke that
        // leaves the song as it was before its step is taken back whole by the song, and
        // leaves no undo step.
        pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    }
    // The result tells whether a stroke was under way, so a release after a press that began none
    // counts as not handled.
    if (!m_bStroke)
        return FALSE;
    m_bStroke = FALSE;
    return TRUE;
}

// ---- Region commands

int CContinuousEventTool::GetStepCount(UINT nCommand) const {
    // The counts are signed and net: right and up add, left and down subtract, so both directions
    // give the same number. Two shifts right and one left give 1. The vertical shift is the
    // default case.
    switch (nCommand) {
    case ID_GRAPH_SHIFT_RIGHT:
    case ID_GRAPH_SHIFT_LEFT:
        return m_nHorizontalShift;
    case ID_GRAPH_STRETCH_RIGHT:
    case ID_GRAPH_STRETCH_LEFT:
        return m_nHorizontalStretch;
    case ID_GRAPH_STRETCH_UP:
    case ID_GRAPH_STRETCH_DOWN:
        return m_nVerticalStretch;
    default:
        return m_nVerticalShift;
    }
}

// The command route to ShiftOrStretch, beside the arrow keys of OnKeyDown. It wants a complete
// range for tempo as well, though the conductor then replaces the range's tracks.
void CContinuousEventTool::OnShiftOrStretchCommand(UINT nID) {
    CQLView* pView = GetActiveView();
    if (pView == nullptr || GetSong() == nullptr || !pView->GetRangeSelection().IsComplete())
        return;
    CRangeSelection& range = pView->GetRangeSelection();
    QV::CTrack* pFirst = range.GetFirstTrack();
    QV::CTrack* pLast = range.GetLastTrack();
    if (m_nGraphCommand == ID_GRAPH_TEMPO)
        pFirst = pLast = GetSong()->GetConductor();
    QV::CLocation start;
    QV::CLocation end;
    range.GetStartEnd(start, end);
    ShiftOrStretch(pFirst, pLast, start, end, nID);
}

// Steps are not applied to what the last step left. The range is cleared and drawn again from the
// captured original with the net counts, so rounding and values pushed out of the range do not
// build up, and stepping back brings them in again.
BOOL CContinuousEventTool::ShiftOrStretch(QV::CTrack* pFirst, QV::CTrack* pLast,
                                          const QV::CLocation& start, const QV::CLocation& end,
                                          UINT nCommand) {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    const CRuntimeClass* pClass = nullptr;
    int nController = 0;
    GetGraphEventClass(pClass, nController);
    if (pView == nullptr || pSong == nullptr || pClass == nullptr || pFirst == nullptr ||
        pLast == nullptr)
        return FALSE;
    const bool bTempo = pClass == RUNTIME_CLASS(QV::CEventTempo);
    CUndoManager* pUndo = pSong->GetUndoManager();
    CUndoTransaction* pLastStep = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    // The filter limits both the copy and the clearing to the shown kind, so notes and other
    // controllers in the range stay.
    QV::CEditRangeOptions filter;
    filter.nKind = 1;
    filter.pClass = pClass;
    filter.nSubKind = nController;
    bool bCapture = true;
    // A step joins the last undo step when that carries the same graph kind, whether it was a
    // shift or a stretch; the label remains that of the first step.
    if (pLastStep != nullptr && pLastStep->GetKindId() == static_cast<int>(m_nGraphCommand)) {
        // The next step of the same transformation joins its undo step.
        if (IsPlaying())
            return FALSE;
        pView->GetScore()->ReopenCommand();
        // The capture is used again only for exactly the same tracks and range. If the selection
        // has changed, the step still joins the undo step but starts from a new capture.
        bCapture = !(pFirst == m_pCapturedFirst && pLast == m_pCapturedLast &&
                     start == m_capturedStart && end == m_capturedEnd);
    } else {
        LoadValueKindInfo(pClass, nController);
        const bool bShift = nCommand == ID_GRAPH_SHIFT_RIGHT || nCommand == ID_GRAPH_SHIFT_LEFT ||
                            nCommand == ID_GRAPH_SHIFT_UP || nCommand == ID_GRAPH_SHIFT_DOWN;
        const std::string label = (bShift ? "Shift " : "Stretch ") + m_info.name;
        // The graph command is passed as the transaction's kind, which is what the test above
        // compares when the next step comes.
        if (!pView->BeginCommand(label.c_str(), static_cast<int>(m_nGraphCommand), 0, TRUE))
            return FALSE;
    }
    LoadValueKindInfo(pClass, nController);
    // The counts are relative to the capture, so they start again from zero with it. The copy must
    // come before ClearRange below, which removes the very events being copied.
    if (bCapture) {
        m_pCapturedFirst = pFirst;
        m_pCapturedLast = pLast;
        m_capturedStart = start;
        m_capturedEnd = end;
        m_nHorizontalStretch = m_nVerticalShift = m_nHorizontalShift = m_nVerticalStretch = 0;
        m_pClipboard->Clear();
        m_pClipboard->Copy(&filter, start, end, bTempo, bTempo ? nullptr : pFirst,
                           bTempo ? nullptr : pLast, pView->GetStaffArrangement());
    }
    switch (nCommand) {
    case ID_GRAPH_SHIFT_RIGHT:
        ++m_nHorizontalShift;
        break;
    case ID_GRAPH_SHIFT_LEFT:
        --m_nHorizontalShift;
        break;
    case ID_GRAPH_STRETCH_RIGHT:
        ++m_nHorizontalStretch;
        break;
    case ID_GRAPH_STRETCH_LEFT:
        --m_nHorizontalStretch;
        break;
    case ID_GRAPH_STRETCH_UP:
        ++m_nVerticalStretch;
        break;
    case ID_GRAPH_STRETCH_DOWN:
        --m_nVerticalStretch;
        break;
    case ID_GRAPH_SHIFT_UP:
        ++m_nVerticalShift;
        break;
    case ID_GRAPH_SHIFT_DOWN:
        --m_nVerticalShift;
        break;
    default:
        break;
    }
    QV::CConductor* pConductor = pSong->GetConductor();
    const int t0 = pConductor->GetAbsoluteTicks(start);
    const int t1 = pConductor->GetAbsoluteTicks(end);
    const int nSpan = t1 - t0;
    // The captured window begins at the start's offset within its measure.
    const int s0 = m_pClipboard->GetStartLocation().m_offset.GetTicks();
    // The staves of the range paired with the clipboard's tracks in order.
    std::vector<QV::CTrack*> destinations;
    if (bTempo) {
        destinations.push_back(pConductor);
    } else if (QV::CStaffArrangement* pStaves = pView->GetStaffArrangement()) {
        bool bIn = false;
        POSITION pos = nullptr;
        for (QV::CStaffDescription* p = pStaves->GetFirstStaff(pos); p != nullptr;
             p = pStaves->GetNextStaff(pos)) {
            bIn = bIn || p->GetTrack() == pFirst;
            if (bIn && p->GetTrack() != nullptr)
                destinations.push_back(p->GetTrack());
            if (bIn && p->GetTrack() == pLast)
                break;
        }
    }
    std::vector<QV::CTrack*> sources;
    {
        POSITION pos = nullptr;
        for (QV::CTrack* p = m_pClipboard->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = m_pClipboard->GetTrackList()->GetNextTrack(pos)) {
            // For tempo only the clipboard's conductor counts, for other kinds only the other
            // tracks. Sources and destinations are paired by index, so a conductor left in would
            // shift each pair by one.
            if (p->IsConductor() == bTempo)
                sources.push_back(p);
        }
    }
    for (size_t i = 0; i < destinations.size(); ++i) {
        QV::CTrack* pTrack = destinations[i];
        // Clearing comes first and happens even if nothing is drawn back, so a shift by the whole
        // length or more leaves the range empty.
        pTrack->ClearRange(pUndo, &filter, start, end, true);
        if (i >= sources.size() || nSpan <= 0)
            continue;
        // One step moves by a hundredth of the range. With a span of 1920 ticks, five steps give
        // 96 and one step gives 19, the fraction being dropped; long long keeps the product from
        // overflowing.
        const int d = static_cast<int>(static_cast<long long>(m_nHorizontalShift) * nSpan / 100);
        int nDestination = t0;
        int nSource = s0;
        // Shifting right starts the destination later and keeps the source's start: with d at 96,
        // drawing begins at t0 + 96. Shifting left keeps the destination at t0 and starts 96 ticks
        // into the source, dropping what came before.
        if (d > 0) {
            nDestination = t0 + d;
            if (nDestination >= t1)
                continue;
        } else {
            nSource = s0 - d;
            if (nSource >= s0 + nSpan)
                continue;
        }
        // One step counts as two units of horizontal stretch, four of vertical stretch and one of
        // vertical shift, so three steps of stretching up are passed as 12.
        pTrack->GetEventStream()->DrawContinuousValues(
            pUndo, pClass, nController, sources[i]->GetEventStream(), nSource, s0 + nSpan,
            nDestination, t1, 2 * m_nHorizontalStretch, 4 * m_nVerticalStretch, m_nVerticalShift,
            true);
    }
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
    pView->InvalidateScore(TRUE);
    // The pointer has not moved but the value under it may have changed, and no mouse event comes
    // to refresh the status bar.
    ShowValueAtCursor();
    return FALSE;
}

// Does what a mouse move without a stroke does, from the pointer's present position on the screen.
// If the pointer is off the graph, the status bar keeps its text.
void CContinuousEventTool::ShowValueAtCursor() {
    CQLView* pView = GetActiveView();
    if (pView == nullptr)
        return;
    const CRuntimeClass* pClass = nullptr;
    int nController = 0;
    GetGraphEventClass(pClass, nController);
    const QPoint at = pView->mapFromGlobal(QCursor::pos());
    QV::CTrack* pTrack = nullptr;
    int nValue = 0;
    int nTick = 0;
    if (PointToGraph(pView, at.x(), at.y(), pClass, nController, &pTrack, &nValue, &nTick))
        ShowValueStatus(pView, nTick, nValue, pClass, nController);
}

void CContinuousEventTool::EnterNumericValue() {
    CQLView* pView = GetActiveView();
    QV::CSong* pSong = GetSong();
    if (pView == nullptr || pSong == nullptr || IsPlaying())
        return;
    CRangeSelection& range = pView->GetRangeSelection();
    // Without a complete range selection the command covers the whole score. With one, it takes
    // the range's ends and its first track only.
    QV::CLocation start(0, 0);
    QV::CLocation end = pView->GetScore()->GetEndLocation();
    QV::CTrack* pTrack = nullptr;
    if (range.IsComplete()) {
        start = range.GetStart();
        end = range.GetEnd();
        pTrack = range.GetFirstTrack();
    }
    // Tempo has a dialog of its own that is given the range and does the rest, so it leaves before
    // a track is looked for.
    if (m_nGraphCommand == ID_GRAPH_TEMPO) {
        if (GraphToolDialogs().tempoInRange)
            GraphToolDialogs().tempoInRange(start, end);
        return;
    }
    int nController = 0;
    if (m_nGraphCommand == ID_GRAPH_VOLUME)
        nController = 7;
    else if (m_nGraphCommand == ID_GRAPH_PAN)
        nController = 10;
    else if (m_nGraphCommand == ID_GRAPH_SELECT_CONTROLLER ||
             m_nGraphCommand == ID_GRAPH_LAST_CONTROLLER)
        nController = m_nGenericController;
    else
        return;
    // With no range selected, the first staff that is not hidden and not the conductor's supplies
    // the track.
    if (pTrack == nullptr) {
        if (QV::CStaffArrangement* pStaves = pSong->GetStaffArrangement()) {
            POSITION pos = nullptr;
            for (QV::CStaffDescription* p = pStaves->GetFirstStaff(pos); p != nullptr;
                 p = pStaves->GetNextStaff(pos, true)) {
                if (p->GetTrack() != nullptr && !p->GetTrack()->IsConductor() && !p->IsHidden()) {
                    pTrack = p->GetTrack();
                    break;
                }
            }
        }
    }
    if (pTrack == nullptr)
        return;
    const CRuntimeClass* pClass = RUNTIME_CLASS(QV::CEventControlChange);
    const QV::CEvent* pNow = pTrack->GetEventStream()->FindLastEventOfKindBefore(
        pClass, nController, pSong->GetConductor()->GetAbsoluteTicks(start));
    // The dialog opens with the value in effect at the start of the range. Where no event has set
    // one, volume starts at 64, pan at 63 and other controllers at 0.
    const int nInitial = pNow != nullptr ? EventValue(pNow)
                         : nController == 7 ? 64
                         : nController == 10 ? 63
                                             : 0;
    int nFirstValue = nInitial;
    int nLastValue = nInitial;
    QV::CLocation from = start;
    QV::CLocation to = end;
    // Asked before BeginCommand, so a cancelled or unset dialog leaves no undo step. The dialog
    // works on from and to, copies of the range's ends, and the code below uses these and not
    // start and end.
    if (!GraphToolDialogs().numericValue ||
        !GraphToolDialogs().numericValue(nController, pTrack, from, to, nFirstValue, nLastValue))
        return;
    std::string label;
    if (nController == 7) {
        label = "Set Volume";
    } else if (nController == 10) {
        label = "Set Pan";
    } else {
        // A controller without an entry in the table is named by its number: if 20 has none, the
        // label is "Set Controller #20".
        const QV::CControllerInfo* pInfo = QV::FindControllerInfo(nController);
        label = std::string("Set ") +
                (pInfo != nullptr ? pInfo->pszName : QV::FormatText("Controller #%i", nController));
    }
    if (!pView->BeginCommand(label.c_str(), 0, 0, TRUE))
        return;
    const int nFrom = pSong->GetConductor()->GetAbsoluteTicks(from);
    const int nTo = pSong->GetConductor()->GetAbsoluteTicks(to);
    // Two equal values need no ramp and are set as one constant over the range; different ones go
    // through DrawLine, which writes an event every 30 ticks where the value changes.
    if (nFirstValue == nLastValue)
        pTrack->GetEventStream()->SetControllerInRange(pSong->GetUndoManager(), nController,
                                                       nFirstValue, nFrom, nTo, 0);
    else
        DrawLine(pTrack, pClass, nController, nFrom, nTo, nFirstValue, nLastValue);
    pView->ShowPageOfMeasure(from.m_nMeasure);
    pView->GetScore()->UpdateNotation(-1, TRUE, 0);
}

// ---- The status bar

std::string CContinuousEventTool::FormatValueStatus(int nTick, int nValue,
                                                    const CRuntimeClass* pClass,
                                                    int nController) const {
    // An empty result means that there is nothing to show: no song, no event class, or a tempo on
    // a beat length not listed below. ShowValueStatus then leaves the status bar as it is.
    QV::CSong* pSong = GetSong();
    if (pSong == nullptr || pClass == nullptr)
        return {};
    QV::CConductor* pConductor = pSong->GetConductor();
    QV::CLocation location;
    pConductor->TicksToLocation(nTick, location);
    QV::METER meter;
    pConductor->GetMeter(meter, location.m_nMeasure);
    // Kept at 1 or more because it is used as a divisor below.
    const int nBeat = std::max(meter.GetPulseTicks(), 1);
    const int nTicksIn = location.m_offset.GetTicks();
    // Measures and beats are shown counting from 1, the ticks within the beat from 0. Measure
    // index 2 with an offset of 500 and beats of 480 ticks reads "3/2/20".
    const std::string where = QV::FormatText("%i/%i/%i", location.m_nMeasure + 1, nTicksIn / nBeat + 1,
                                         nTicksIn % nBeat);
    std::string value;
    if (pClass == RUNTIME_CLASS(QV::CEventTempo)) {
        // The stored tempo counts quarter notes of 480 ticks and is converted to the meter's beat.
        // A value of 120 shows as 240 eighths, 80 dotted quarters or 60 halves; fractions are
        // dropped, so 100 shows as 66 dotted quarters.
        switch (nBeat) {
        case 480:
            value = QV::FormatText("Tempo = %i qtr notes", nValue);
            break;
        case 240:
            value = QV::FormatText("Tempo = %i eighth notes", nValue * 2);
            break;
        case 720:
            value = QV::FormatText("Tempo = %i dotted qtr notes", nValue * 2 / 3);
            break;
        case 960:
            value = QV::FormatText("Tempo = %i half notes", nValue / 2);
            break;
        default:
            return {};
        }
        value += " per minute";
    } else {
        std::string description;
        std::string range;
        std::string text;
        QV::CEventContinuous::FormatValue(pClass, nController, nValue, 2, description, range,
                                          text);
        if (description.empty()) {
            // Kinds without a description of their own: the kind's name and the value.
            QV::CValueKindInfo info;
            QV::CEventContinuous::GetValueKindInfo(pClass, nController, pConductor, info);
            description = info.name + " = " + text;
        }
        value = description;
    }
    return value + " at " + where;
}

void CContinuousEventTool::ShowValueStatus(CQLView*, int nTick, int nValue,
                                           const CRuntimeClass* pClass, int nController) {
    const std::string text = FormatValueStatus(nTick, nValue, pClass, nController);
    if (!text.empty() && GetMainFrame() != nullptr && GetMainFrame()->GetStatusBar() != nullptr)
        GetMainFrame()->GetStatusBar()->SetStatusText(text);
}

// ---- The frame's graph view

void SetGraphView(CMainFrame* pFrame, BOOL bOn) {
    CTunewrightMainFrame* pEdition = EditionFrame(pFrame);
    // Calls that change nothing end here without a redraw, so Activate and CanSwitchTo may both
    // ask for the graph in the course of one switch.
    if (pEdition == nullptr || pEdition->m_bGraphMode == bOn)
        return;
    pEdition->m_bGraphMode = bOn;
    if (CToolBarMgr* pBars = pEdition->GetToolBarMgr())
        pBars->GetMainToolBar().SetGraphButton(bOn);
    // The staves show or stop showing the graph band.
    if (auto* pView = dynamic_cast<CQLView*>(pEdition->GetActiveScoreView()))
        pView->InvalidateScore(TRUE);
}

// Tells which kind of event the staves are to show, if any. The graph tool need not be the current
// one, as the graph also stays on under the shape tool. On FALSE the outputs are null and 0.
BOOL GetShownGraphEventClass(CMainFrame* pFrame, const CRuntimeClass*& pClass, int& nController) {
    pClass = nullptr;
    nController = 0;
    CTunewrightMainFrame* pEdition = EditionFrame(pFrame);
    if (pEdition == nullptr || !pEdition->m_bGraphMode)
        return FALSE;
    auto* pTools = dynamic_cast<CFrameTools*>(pEdition->GetTools());
    auto* pGraph = pTools != nullptr ? dynamic_cast<CContinuousEventTool*>(
                                           pTools->GetToolMgr().GetTool(ToolKind::Graph))
                                     : nullptr;
    if (pGraph == nullptr)
        return FALSE;
    pGraph->GetGraphEventClass(pClass, nController);
    return pClass != nullptr ? TRUE : FALSE;
}
