// The graph tool: a volume curve drawn over two measures becomes the stroke's points at
// the tool's spacing, as one exact undo step; a constant stroke drawn backward, a sloped
// line and the erase mode; the value shown while hovering; a tempo line drawn by the tool
// moves the notes the built-in synthesizer renders offline.
#include "PlaybackToolSupport.h"
#include "ToolTestSupport.h"
#include "tests/engine/midi/PlaybackFixture.h"

#include "app/shell/frames/EditCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/GraphTool.h"
#include "app/view/RangeSelection.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Clipbrd.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/events/EventPressure.h"
#include "engine/song/events/EventProgramChange.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/CmdTarget.h"
#include "platform/midi/SoftSynth.h"
#include "tests/common/BuildFolders.h"

#include <QTest>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

using TickValues = std::vector<std::pair<int, int>>;

class GraphToolTest : public ToolFixture {
public:
    GraphToolTest() : ToolFixture(2, 900, 600) {}

    CContinuousEventTool& Graph() {
        return *static_cast<CContinuousEventTool*>(Mgr().GetTool(ToolKind::Graph));
    }
    CUndoManager* Undo() { return song->GetUndoManager(); }
    void ChooseGraph() {
        if (!frame->IsAddMode())
            frame->GetMouseModeMgr().OnAddMode();
        Palette().OnToolCommand(ID_GRAPH_TOOL);
        ASSERT_EQ(&Graph(), Mgr().GetCurrentTool(0));
        ASSERT_TRUE(frame->IsAddMode());
        ASSERT_TRUE(frame->m_bGraphMode);
    }
    // The window point of a tick of measures 1 to 4 on the staff, at a height from the
    // staff's top.
    QPoint PointAt(int nTick, int nHeight) {
        CToolDCPtr dc(view->CreateDurevaDC());
        const CLocation at(nTick / 1920, TIMEVALUE(nTick % 1920));
        CStaff* pStaff = nullptr;
        view->GetScore()->FindStaffAndMeasure(track, at.m_nMeasure, &pStaff, nullptr);
        POINT p{0, 0};
        view->GetCurrentPage()->GetLocationPoint(p, dc.get(), pStaff, at, 0, nHeight);
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }
    // The events of the kind on the track, in time order.
    TickValues Events(CTrack* pTrack, const CRuntimeClass* pClass, int nController) {
        TickValues events;
        const CEventStream* pStream = pTrack->GetEventStream();
        CEvent* pLast = pStream->FindLastEventOfKindBefore(pClass, nController, 1 << 30);
        for (int t = pLast != nullptr ? pLast->GetTime() : -1; t >= 0;) {
            CEvent* p = pStream->FindLastEventOfKindBefore(pClass, nController, t);
            if (p == nullptr)
                break;
            events.insert(events.begin(),
                          {p->GetTime(), static_cast<CEventContinuous*>(p)->GetValue()});
            t = p->GetTime() - 1;
        }
        return events;
    }
    // A stroke through the points: the press, the moves and the release.
    void Stroke(const std::vector<QPoint>& points) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, points.front());
        for (size_t i = 1; i < points.size(); ++i)
            QTest::mouseMove(view.get(), points[i]);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, points.back());
    }
    // The tick and the pointer's value of a window point, as the stroke reads them.
    std::pair<int, int> Sample(QPoint p, const CRuntimeClass* pClass, int nController) {
        CTrack* pTrack = nullptr;
        int nValue = 0;
        int nTick = 0;
        int nRaw = 0;
        EXPECT_TRUE(Graph().PointToGraph(view.get(), p.x(), p.y(), pClass, nController, &pTrack,
                                         &nValue, &nTick, &nRaw));
        return {nTick, nRaw};
    }
};

// A graph choice made while another tool is current goes to the graph tool, and the graph
// palette comes up.
TEST_F(GraphToolTest, AGraphChoiceFromAnotherToolGoesToTheGraphToolAndBringsItsPalette) {
    Mgr().SetCurrentTool(Mgr().GetDefaultTool());
    ASSERT_NE(1601u, Palette().GetCurrentToolBar());
    ASSERT_NE(&Graph(), Mgr().GetCurrentTool(0));
    CCmdUI ui(ID_GRAPH_PAN);
    ASSERT_TRUE(tools->OnCmdMsg(ID_GRAPH_PAN, CmdCode::UpdateUI, &ui));
    EXPECT_TRUE(ui.m_enabled.value_or(false));
    ASSERT_TRUE(tools->OnCmdMsg(ID_GRAPH_PAN, CmdCode::Command, nullptr));
    EXPECT_EQ(ID_GRAPH_PAN, Graph().GetGraphCommand());
    QApplication::processEvents();
    EXPECT_EQ(1601u, Palette().GetCurrentToolBar());
    EXPECT_EQ(&Graph(), Mgr().GetCurrentTool(0));
}

TEST_F(GraphToolTest, AVolumeCurveOverTwoMeasuresIsTheStrokeAtItsSpacingInOneExactStep) {
    ChooseGraph();
    ASSERT_EQ(ID_GRAPH_VOLUME, Graph().GetGraphCommand());
    ASSERT_EQ(ID_GRAPH_DRAW_CURVE, Graph().GetDrawMode());
    const CRuntimeClass* pClass = RUNTIME_CLASS(CEventControlChange);
    // A wave over measures 2 and 3, sampled more densely than the tool's spacing.
    std::vector<QPoint> points;
    const QPoint from = PointAt(1920, 0);
    const QPoint to = PointAt(3 * 1920 - 1, 0);
    const QPoint top = PointAt(1920, -100);
    const QPoint bottom = PointAt(1920, 350);
    for (int i = 0; i <= 240; ++i) {
        const int x = from.x() + (to.x() - from.x()) * i / 240;
        const double phase = std::sin(i * 3.14159265 / 60);
        const int y = (top.y() + bottom.y()) / 2 +
                      static_cast<int>(phase * (bottom.y() - top.y()) / 2);
        points.emplace_back(x, y);
    }
    // The stroke as the tool samples it: a point within 30 ticks of the last one taken is
    // left out; the first point only starts the stroke; equal neighbours end as one event.
    TickValues expected;
    int nLast = -1;
    for (const QPoint& p : points) {
        const std::pair<int, int> s = Sample(p, pClass, 7);
        if (nLast >= 0 && std::abs(s.first - nLast) < 30)
            continue;
        if (nLast >= 0 && (expected.empty() || expected.back().second != s.second))
            expected.push_back(s);
        nLast = s.first;
    }
    ASSERT_GT(expected.size(), 20u);
    EXPECT_GE(expected.front().first, 1920);
    EXPECT_LE(expected.back().first, 3 * 1920);

    const Bytes before = Current();
    const int nSteps = Undo()->GetTransactionCount();
    Stroke(points);
    EXPECT_FALSE(Graph().IsStrokeRunning());
    EXPECT_EQ(expected, Events(track, pClass, 7));
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    EXPECT_STREQ("Draw Volume Curve", Undo()->GetLastTransaction()->GetNameText());
    const Bytes after = Current();
    ASSERT_TRUE(Undo()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_TRUE(Events(track, pClass, 7).empty());
    ASSERT_TRUE(Undo()->Redo());
    EXPECT_TRUE(SameBytes(after, Current()));

}

TEST_F(GraphToolTest, ConstantLineAndEraseStrokes) {
    ChooseGraph();
    const CRuntimeClass* pClass = RUNTIME_CLASS(CEventControlChange);
    // A constant stroke dragged right to left: one event, at the leftmost tick reached.
    Graph().OnCmdMsg(ID_GRAPH_DRAW_CONSTANT, CmdCode::Command, nullptr);
    Stroke({PointAt(2 * 1920 + 960, 100), PointAt(2 * 1920, 20), PointAt(1920 + 480, 200)});
    EXPECT_STREQ("Draw Volume Constant Value", Undo()->GetLastTransaction()->GetNameText());
    const TickValues constant = Events(track, pClass, 7);
    ASSERT_EQ(1u, constant.size());
    EXPECT_EQ(Sample(PointAt(1920 + 480, 200), pClass, 7).first, constant[0].first);
    EXPECT_EQ(Sample(PointAt(1920 + 480, 200), pClass, 7).second, constant[0].second);

    // A sloped line: one event every 30 ticks where the value changes, between the ends.
    Graph().OnCmdMsg(ID_GRAPH_DRAW_LINE, CmdCode::Command, nullptr);
    const std::pair<int, int> a = Sample(PointAt(3 * 1920, 350), pClass, 7);
    const std::pair<int, int> b = Sample(PointAt(3 * 1920 + 1440, -100), pClass, 7);
    Stroke({PointAt(3 * 1920, 350), PointAt(3 * 1920 + 960, 0), PointAt(3 * 1920 + 1440, -100)});
    EXPECT_STREQ("Draw Volume LINE", Undo()->GetLastTransaction()->GetNameText());
    TickValues line;
    for (const auto& e : Events(track, pClass, 7)) {
        if (e.first >= 3 * 1920)
            line.push_back(e);
    }
    TickValues expected;
    for (int t = a.first; t <= b.first; t += 30) {
        const int v = a.second + (t - a.first) * (b.second - a.second) / (b.first - a.first);
        if (expected.empty() || expected.back().second != v)
            expected.push_back({t, v});
    }
    EXPECT_EQ(expected, line);

    // Erasing over the line takes its events away.
    Graph().OnCmdMsg(ID_GRAPH_ERASE, CmdCode::Command, nullptr);
    Stroke({PointAt(3 * 1920, 100), PointAt(3 * 1920 + 1900, 100)});
    EXPECT_STREQ("Erase Volume", Undo()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(constant, Events(track, pClass, 7));
}

// A stroke at the value already in effect over a stretch with no events adds only
// redundant values, which its end takes away again: it leaves the song as it was and no
// undo step, whatever the draw mode.
TEST_F(GraphToolTest, AStrokeThatEndsWithTheSongAsItWasLeavesNoUndoStep) {
    ChooseGraph();
    const CRuntimeClass* pClass = RUNTIME_CLASS(CEventControlChange);
    // The top value (far above the staff) from measure 2 on.
    Stroke({PointAt(1920, -300), PointAt(1920 + 240, -300), PointAt(1920 + 480, -300)});
    ASSERT_FALSE(Events(track, pClass, 7).empty());
    for (const UINT nMode : {ID_GRAPH_DRAW_CURVE, ID_GRAPH_DRAW_LINE, ID_GRAPH_DRAW_CONSTANT}) {
        Graph().OnCmdMsg(nMode, CmdCode::Command, nullptr);
        const Bytes before = Current();
        const int nSteps = Undo()->GetTransactionCount();
        Stroke({PointAt(2 * 1920 + 480, -300), PointAt(2 * 1920 + 960, -250),
                PointAt(3 * 1920 + 720, -320)});
        EXPECT_FALSE(Graph().IsStrokeRunning());
        EXPECT_TRUE(SameBytes(before, Current())) << nMode;
        EXPECT_EQ(nSteps, Undo()->GetTransactionCount()) << nMode;
    }
}

TEST_F(GraphToolTest, HoveringShowsTheNeutralValueWhereNothingWasDrawn) {
    ChooseGraph();
    frame->GetMouseModeMgr().OnSelectMode();
    const QPoint p = PointAt(1920 + 480, 0);
    QTest::mouseMove(view.get(), p);
    Graph().OnMouseMove(view.get(), 0, p.x(), p.y());
    EXPECT_EQ("Volume = 96 (0 to 127) at 2/2/0", frame->GetStatusBar()->GetMessageText());
    // The tempo kind shows the beat unit of the meter.
    EXPECT_EQ("Tempo = 90 qtr notes per minute at 1/1/0",
              Graph().FormatValueStatus(0, 90, RUNTIME_CLASS(CEventTempo), 0));
}

TEST_F(GraphToolTest, RegionShiftsAndStretchesAccumulateInOneStepFromTheCapturedGraph) {
    ChooseGraph();
    const CRuntimeClass* pClass = RUNTIME_CLASS(CEventControlChange);
    for (const auto& [nTick, nValue] : TickValues{{1920, 40}, {1920 + 960, 80}, {1920 + 1440, 126}})
        CEventContinuous::Create(nullptr, pClass, 7, track, nTick, nValue, true);
    // Without a complete range the arrows are not the tool's.
    EXPECT_FALSE(Graph().OnKeyDown(view.get(), VK_UP, 1, FALSE, FALSE));
    view->GetRangeSelection().SetRange(track, track, CLocation(1, 0), CLocation(2, 0));
    ASSERT_TRUE(view->GetRangeSelection().IsComplete());
    auto valueAt = [&](int nTick) {
        CEvent* p = track->GetEventStream()->FindLastEventOfKindBefore(pClass, 7, nTick);
        return p == nullptr ? -1 : static_cast<CEventContinuous*>(p)->GetValue();
    };
    const Bytes before = Current();
    const int nSteps = Undo()->GetTransactionCount();
    // Up: one value step of a 7-bit controller (4) a press, clamped at 127.
    Graph().OnKeyDown(view.get(), VK_UP, 1, FALSE, FALSE);
    EXPECT_STREQ("Shift Volume", Undo()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(44, valueAt(1920));
    EXPECT_EQ(84, valueAt(1920 + 960));
    EXPECT_EQ(127, valueAt(1920 + 1440));
    Graph().OnKeyDown(view.get(), VK_UP, 1, FALSE, FALSE);
    EXPECT_EQ(48, valueAt(1920));
    EXPECT_EQ(127, valueAt(1920 + 1440));
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    // Ten stretches right make 20 percent of the captured timing, nine back leave 2; the
    // two shifts up stay.
    for (int i = 0; i < 10; ++i)
        Graph().OnKeyDown(view.get(), VK_RIGHT, 1, TRUE, FALSE);
    EXPECT_EQ(10, Graph().GetStepCount(ID_GRAPH_STRETCH_RIGHT));
    EXPECT_EQ(88, valueAt(1920 + 1152));
    EXPECT_EQ(48, valueAt(1920 + 1151));
    for (int i = 0; i < 9; ++i)
        Graph().OnKeyDown(view.get(), VK_LEFT, 1, TRUE, FALSE);
    EXPECT_EQ(88, valueAt(1920 + 979));
    EXPECT_EQ(48, valueAt(1920 + 978));
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    ASSERT_TRUE(Undo()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // After the undo the next press captures the restored graph in a new step.
    Graph().OnKeyDown(view.get(), VK_DOWN, 1, FALSE, FALSE);
    EXPECT_EQ(36, valueAt(1920));
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
}

TEST_F(GraphToolTest, ANumericValueSetsOneValueOrARamp) {
    ChooseGraph();
    const CRuntimeClass* pClass = RUNTIME_CLASS(CEventControlChange);
    view->GetRangeSelection().SetRange(track, track, CLocation(1, 0), CLocation(2, 0));
    int nOffered = -1;
    int nFirst = 100;
    int nLast = 100;
    GraphToolDialogs().numericValue = [&](int nController, CTrack* pTrack, CLocation&,
                                          CLocation&, int& nInitial, int& nEnding) {
        EXPECT_EQ(7, nController);
        EXPECT_EQ(track, pTrack);
        nOffered = nInitial;
        nInitial = nFirst;
        nEnding = nLast;
        return true;
    };
    Graph().OnCmdMsg(ID_GRAPH_NUMERIC_VALUE, CmdCode::Command, nullptr);
    // Nothing in effect: volume offers 64.
    EXPECT_EQ(64, nOffered);
    EXPECT_STREQ("Set Volume", Undo()->GetLastTransaction()->GetNameText());
    TickValues events = Events(track, pClass, 7);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ((std::pair<int, int>{1920, 100}), events.front());
    for (const auto& e : events) {
        if (e.first < 3840) {
            EXPECT_EQ(100, e.second) << e.first;
        }
    }
    // Different values: a ramp of one event every 30 ticks where the value changes.
    nFirst = 0;
    nLast = 127;
    Graph().OnCmdMsg(ID_GRAPH_NUMERIC_VALUE, CmdCode::Command, nullptr);
    EXPECT_EQ(100, nOffered);
    events.clear();
    for (const auto& e : Events(track, pClass, 7)) {
        if (e.first >= 1920 && e.first <= 3840)
            events.push_back(e);
    }
    ASSERT_GT(events.size(), 60u);
    EXPECT_EQ((std::pair<int, int>{1920, 0}), events.front());
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(0, (events[i].first - 1920) % 30);
        EXPECT_GT(events[i].second, events[i - 1].second);
    }
    GraphToolDialogs().numericValue = nullptr;
}

// On the tempo graph the numeric value is the tempo panel's, for the region or else the
// whole score.
TEST_F(GraphToolTest, TheTempoGraphsNumericValueOpensTheTempoPanelForTheRange) {
    ChooseGraph();
    Graph().SetGraphCommand(ID_GRAPH_TEMPO);
    std::vector<std::pair<CLocation, CLocation>> asked;
    GraphToolDialogs().tempoInRange = [&](const CLocation& start, const CLocation& end) {
        asked.emplace_back(start, end);
    };
    const int nSteps = Undo()->GetTransactionCount();
    Graph().OnCmdMsg(ID_GRAPH_NUMERIC_VALUE, CmdCode::Command, nullptr);
    view->GetRangeSelection().SetRange(track, track, CLocation(1, 0), CLocation(2, 960));
    Graph().OnCmdMsg(ID_GRAPH_NUMERIC_VALUE, CmdCode::Command, nullptr);
    GraphToolDialogs().tempoInRange = nullptr;
    ASSERT_EQ(2u, asked.size());
    EXPECT_EQ(CLocation(0, 0), asked[0].first);
    EXPECT_EQ(view->GetScore()->GetEndLocation(), asked[0].second);
    EXPECT_EQ(CLocation(1, 0), asked[1].first);
    EXPECT_EQ(CLocation(2, 960), asked[1].second);
    EXPECT_EQ(nSteps, Undo()->GetTransactionCount()) << "the panel makes its own step";
}

// ---- The graph band over the staves

// A straight stroke of the recorded drawing, from (x0, y0) to (x1, y1), and its pen
// ("style width #colour").
struct RecordedLine {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    std::string pen;
};

class GraphBandTest : public GraphToolTest {
public:
    // The page as the view draws it, on the recording back end at the window's points.
    std::vector<RecordedLine> DrawnLines() {
        auto* pDevice = new CRecordingDevice(96, 96, view->width(), view->height());
        CDC recording(pDevice);
        CToolDCPtr dc(view->CreateDurevaDCForDC(&recording));
        view->DrawPage(view->GetCurrentPage(), dc.get(), nullptr, 0);
        std::vector<RecordedLine> lines;
        for (const std::string& text : pDevice->Log()) {
            RecordedLine l;
            char pen[64] = {};
            // A line, or a stroked path of one segment: "Path stroke pen: M x,y L x,y".
            if (std::sscanf(text.c_str(), "Line %d,%d %d,%d %63[^\n]", &l.x0, &l.y0, &l.x1, &l.y1,
                            pen) == 5 ||
                std::sscanf(text.c_str(), "Path stroke %63[^:]: M %d,%d L %d,%d", pen, &l.x0, &l.y0,
                            &l.x1, &l.y1) == 5) {
                l.pen = pen;
                lines.push_back(l);
            }
        }
        return lines;
    }
    // The graph's step line: its wide red strokes (the staff's lines are thin and black).
    static std::vector<RecordedLine> GraphSteps(const std::vector<RecordedLine>& lines) {
        std::vector<RecordedLine> steps;
        for (const RecordedLine& l : lines) {
            int nWidth = 0;
            char colour[16] = {};
            if (std::sscanf(l.pen.c_str(), "solid %d %15s", &nWidth, colour) == 2 &&
                nWidth > 1 && std::string(colour) == "#FF0000")
                steps.push_back(l);
        }
        return steps;
    }
    static int CountPen(const std::vector<RecordedLine>& lines, const std::string& pen) {
        int n = 0;
        for (const RecordedLine& l : lines)
            n += l.pen == pen ? 1 : 0;
        return n;
    }
};

// The band the view draws is the one the tool reads: each level of the step line reads
// back as its event's value, each step as its event's tick; choosing the palette again
// takes the band away.
TEST_F(GraphBandTest, TheDrawnGraphIsTheOneTheToolReadsAndGoesWithTheGraphView) {
    const CRuntimeClass* pClass = RUNTIME_CLASS(CEventControlChange);
    const TickValues events{{1920, 20}, {1920 + 960, 110}, {3 * 1920, 64}};
    for (const auto& [nTick, nValue] : events)
        CEventContinuous::Create(nullptr, pClass, 7, track, nTick, nValue, true);
    // Another controller's events are not this graph's.
    CEventContinuous::Create(nullptr, pClass, 10, track, 1920 + 480, 0, true);
    EXPECT_TRUE(GraphSteps(DrawnLines()).empty()) << "no graph before the graph view is on";

    ChooseGraph();
    const std::vector<RecordedLine> lines = DrawnLines();
    // The guide lines: the band's top and bottom over each of the six measures.
    EXPECT_EQ(12, CountPen(lines, "dot 1 #FF8080"));
    // The step line: from the value before the page along to each event, down or up to
    // its value, and on to the end of the system.
    std::vector<RecordedLine> levels;
    std::vector<RecordedLine> risers;
    for (const RecordedLine& l : GraphSteps(lines)) {
        if (l.y0 == l.y1 && l.x0 != l.x1)
            levels.push_back(l);
        else if (l.x0 == l.x1 && l.y0 != l.y1)
            risers.push_back(l);
    }
    ASSERT_EQ(events.size() + 1, levels.size());
    ASSERT_EQ(events.size(), risers.size());
    CValueKindInfo info;
    CEventContinuous::GetValueKindInfo(pClass, 7, conductor, info);
    EXPECT_NEAR(info.nDefault, Sample(QPoint(levels[0].x1 - 2, levels[0].y0), pClass, 7).second, 2)
        << "the line starts at the kind's default";
    for (size_t i = 0; i < events.size(); ++i) {
        const RecordedLine& level = levels[i + 1];
        const std::pair<int, int> at =
            Sample(QPoint((level.x0 + level.x1) / 2, level.y0), pClass, 7);
        EXPECT_NEAR(events[i].second, at.second, 2) << "level " << i;
        EXPECT_EQ(level.x0, risers[i].x0);
        const int nTick = Sample(QPoint(risers[i].x0 + 1, level.y0), pClass, 7).first;
        EXPECT_NEAR(events[i].first, nTick, 30) << "step " << i;
    }
    // The band's height spans the kind's whole range: the top and bottom guide lines read
    // as 127 and 0.
    int nTop = INT_MAX;
    int nBottom = INT_MIN;
    for (const RecordedLine& l : lines) {
        if (l.pen == "dot 1 #FF8080") {
            nTop = std::min(nTop, l.y0);
            nBottom = std::max(nBottom, l.y0);
        }
    }
    const int x = (levels[1].x0 + levels[1].x1) / 2;
    EXPECT_EQ(127, Sample(QPoint(x, nTop - 3), pClass, 7).second);
    EXPECT_EQ(0, Sample(QPoint(x, nBottom + 3), pClass, 7).second);
    EXPECT_NEAR(64, Sample(QPoint(x, (nTop + nBottom) / 2), pClass, 7).second, 2);

    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/graph_band.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));

    // The graph palette chosen again closes the graph view, and the band goes.
    Palette().OnToolCommand(ID_GRAPH_TOOL);
    EXPECT_FALSE(frame->m_bGraphMode);
    const std::vector<RecordedLine> off = DrawnLines();
    EXPECT_TRUE(GraphSteps(off).empty());
    EXPECT_EQ(0, CountPen(off, "dot 1 #FF8080"));
}

// The view's overlay names the graph's kind; key pressure is the first selected note's.
TEST_F(GraphBandTest, TheOverlayIsTheGraphsKindAndKeyPressureTheSelectedNotes) {
    auto overlay = [&] {
        const CRuntimeClass* pClass = nullptr;
        int nKey = -7;
        int nPitch = -7;
        view->GetGraphOverlay(pClass, nKey, nPitch);
        return std::tuple<const CRuntimeClass*, int, int>(pClass, nKey, nPitch);
    };
    using Overlay = std::tuple<const CRuntimeClass*, int, int>;
    EXPECT_EQ((Overlay{nullptr, 0, 0}), overlay());
    ChooseGraph();
    EXPECT_EQ((Overlay{RUNTIME_CLASS(CEventControlChange), 7, 0}), overlay());
    Graph().SetGraphCommand(ID_GRAPH_TEMPO);
    EXPECT_EQ((Overlay{RUNTIME_CLASS(CEventTempo), 0, 0}), overlay());
    Graph().SetGraphCommand(ID_GRAPH_CHANNEL_PRESSURE);
    EXPECT_EQ((Overlay{RUNTIME_CLASS(CEventPressure), CEventPressure::kChannelPressure, 0}),
              overlay());
    Graph().SetGraphCommand(ID_GRAPH_KEY_PRESSURE);
    EXPECT_EQ((Overlay{RUNTIME_CLASS(CEventPressure), CEventPressure::kKeyPressure, -1}),
              overlay())
        << "no note selected: no key's pressure";
    CChord* pChord = view->GetScore()->FindChord(track, 1, TIMEVALUE(0), 0);
    CNoteHead* pHead = pChord != nullptr ? pChord->GetFirstNoteHead() : nullptr;
    ASSERT_NE(nullptr, pHead);
    view->GetScore()->GetSelection()->AddNotation(pHead, FALSE);
    EXPECT_EQ((Overlay{RUNTIME_CLASS(CEventPressure), CEventPressure::kKeyPressure, 67}),
              overlay());
    // The band shows that note's pressure only: a step for each of its two events, none
    // for the other note's.
    const CRuntimeClass* pPressure = RUNTIME_CLASS(CEventPressure);
    const std::vector<std::tuple<int, int, int>> pressures{
        {1920, 67, 90}, {2400, 71, 120}, {2880, 67, 40}};
    for (const auto& [nTick, nPitch, nValue] : pressures) {
        auto* p = static_cast<CEventPressure*>(CEventContinuous::Create(
            nullptr, pPressure, CEventPressure::kKeyPressure, track, nTick, nValue, true));
        ASSERT_NE(nullptr, p);
        p->SetPitch(nullptr, nPitch);
    }
    int nRisers = 0;
    for (const RecordedLine& l : GraphSteps(DrawnLines()))
        nRisers += l.x0 == l.x1 && l.y0 != l.y1 ? 1 : 0;
    EXPECT_EQ(2, nRisers) << "up to 90 at 1920, down to 40 at 2880";
}

// Undo shows the graph that was being edited when the step was made, its controller with
// it, without asking for the controller again.
TEST_F(GraphToolTest, UndoAndRedoShowTheGraphThatWasEdited) {
    ChooseGraph();
    Graph().SetGraphCommand(ID_GRAPH_PAN);
    Stroke({PointAt(1920, 100), PointAt(1920 + 480, 50), PointAt(1920 + 960, 150)});
    EXPECT_STREQ("Draw Pan Curve", Undo()->GetLastTransaction()->GetNameText());
    int nChosen = 20;
    GraphToolDialogs().selectController = [&](int& nController) {
        nController = nChosen;
        return true;
    };
    Graph().SetGraphCommand(ID_GRAPH_SELECT_CONTROLLER);
    ASSERT_EQ(ID_GRAPH_LAST_CONTROLLER, Graph().GetGraphCommand());
    ASSERT_EQ(20, Graph().GetGenericController());
    Stroke({PointAt(2 * 1920, 100), PointAt(2 * 1920 + 960, 150)});
    Graph().SetGraphCommand(ID_GRAPH_VOLUME);
    // The undo asks for no controller again.
    nChosen = 33;
    int nAsked = 0;
    GraphToolDialogs().selectController = [&](int&) {
        ++nAsked;
        return false;
    };
    ASSERT_TRUE(Undo()->Undo());
    EXPECT_EQ(ID_GRAPH_LAST_CONTROLLER, Graph().GetGraphCommand());
    EXPECT_EQ(20, Graph().GetGenericController());
    ASSERT_TRUE(Undo()->Undo());
    EXPECT_EQ(ID_GRAPH_PAN, Graph().GetGraphCommand());
    // A redo gives back what the view showed when the step was undone.
    ASSERT_TRUE(Undo()->Redo());
    EXPECT_EQ(ID_GRAPH_LAST_CONTROLLER, Graph().GetGraphCommand());
    EXPECT_EQ(20, Graph().GetGenericController());
    EXPECT_EQ(0, nAsked);
    GraphToolDialogs().selectController = nullptr;
}

// ---- The tempo graph and the built-in synthesizer

// In graph mode the region's copy, paste and clear carry the shown graph alone: a volume
// ramp of measure 2 pasted two measures on lands there shifted, the notes stay where they
// are, and a tempo ramp goes from conductor to conductor; each paste and clear is one
// step that undoes and redoes exactly.
TEST_F(GraphToolTest, GraphCopyPasteAndClearCarryOnlyTheShownGraphInOneExactStep) {
    CClipboard clipboard;
    CQLView::s_pClipboard = &clipboard;
    struct Case {
        UINT nGraph;
        const CRuntimeClass* pClass;
        int nController;
        bool bConductor;
        int nFrom;
        int nTo;
    };
    const Case cases[] = {
        {ID_GRAPH_VOLUME, RUNTIME_CLASS(CEventControlChange), 7, false, 20, 110},
        {ID_GRAPH_TEMPO, RUNTIME_CLASS(CEventTempo), 0, true, 120, 60},
    };
    const auto notes = [this] {
        TickValues list;
        for (CEvent* e = track->GetNextEvent(nullptr); e != nullptr; e = track->GetNextEvent(e)) {
            if (auto* p = dynamic_cast<CEventNoteOn*>(e))
                list.emplace_back(p->GetTime(), p->GetPitch());
        }
        return list;
    };
    ChooseGraph();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nGraph);
        Graph().SetGraphCommand(c.nGraph);
        CTrack* pTarget = c.bConductor ? conductor : track;
        // The ramp over the notes of measure 2 (index 1).
        Graph().DrawLine(pTarget, c.pClass, c.nController, 1920, 3839, c.nFrom, c.nTo);
        const TickValues source = Events(pTarget, c.pClass, c.nController);
        ASSERT_GT(source.size(), 10u);
        const TickValues otherNotes = notes();
        ASSERT_FALSE(otherNotes.empty());
        CRangeSelection& region = view->GetRangeSelection();
        region.SetRange(track, track, CLocation(1, TIMEVALUE(0)), CLocation(2, TIMEVALUE(0)));
        region.SetComplete();
        ASSERT_TRUE(view->OnCmdMsg(ID_COPY_GRAPH, CmdCode::Command, nullptr));
        EXPECT_EQ(source, Events(pTarget, c.pClass, c.nController));
        // Two measures on (index 3).
        region.SetRange(track, track, CLocation(3, TIMEVALUE(0)), CLocation(4, TIMEVALUE(0)));
        region.SetComplete();
        const Bytes before = Current();
        const int nSteps = Undo()->GetTransactionCount();
        ASSERT_TRUE(view->OnCmdMsg(ID_PASTE_GRAPH, CmdCode::Command, nullptr));
        EXPECT_TRUE(messages.empty());
        ASSERT_EQ(nSteps + 1, Undo()->GetTransactionCount());
        EXPECT_STREQ("Edit Paste", Undo()->GetLastTransaction()->GetNameText());
        // The destination measure holds the source measure's values, the source keeps its
        // own.
        const auto window = [](const TickValues& all, int nFrom, int nTo, int nShift) {
            TickValues part;
            for (const auto& [nTick, nValue] : all) {
                if (nTick >= nFrom && nTick < nTo)
                    part.emplace_back(nTick + nShift, nValue);
            }
            return part;
        };
        const TickValues pasted = Events(pTarget, c.pClass, c.nController);
        EXPECT_EQ(window(source, 1920, 3840, 2 * 1920), window(pasted, 5760, 7680, 0));
        EXPECT_EQ(window(source, 1920, 5760, 0), window(pasted, 1920, 5760, 0));
        // Only the graph moved: no note came along.
        EXPECT_EQ(otherNotes, notes());
        const Bytes after = Current();
        ASSERT_TRUE(Undo()->Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
        ASSERT_TRUE(Undo()->Redo());
        EXPECT_TRUE(SameBytes(after, Current()));
        // Clear takes the pasted graph out of the destination again, and nothing else.
        ASSERT_TRUE(view->OnCmdMsg(ID_EDIT_CLEAR, CmdCode::Command, nullptr));
        ASSERT_EQ(nSteps + 2, Undo()->GetTransactionCount());
        EXPECT_STREQ("Edit Clear", Undo()->GetLastTransaction()->GetNameText());
        const TickValues cleared = Events(pTarget, c.pClass, c.nController);
        EXPECT_TRUE(window(cleared, 5761, 7680, 0).empty());
        EXPECT_EQ(window(source, 1920, 5760, 0), window(cleared, 1920, 5760, 0));
        EXPECT_EQ(otherNotes, notes());
        const Bytes afterClear = Current();
        ASSERT_TRUE(Undo()->Undo());
        EXPECT_TRUE(SameBytes(after, Current()));
        ASSERT_TRUE(Undo()->Redo());
        EXPECT_TRUE(SameBytes(afterClear, Current()));
        region.Clear();
    }
    CQLView::s_pClipboard = nullptr;
}

// Onsets in milliseconds: where the 1 ms peak envelope of the mono mix jumps well above
// what it was just before, at least 100 ms after the previous onset.
std::vector<double> RenderedOnsets(const std::vector<float>& stereo, int rate) {
    const size_t window = static_cast<size_t>(rate / 1000);
    std::vector<float> env;
    for (size_t i = 0; i + 2 * window <= stereo.size(); i += 2 * window) {
        float peak = 0;
        for (size_t j = i; j < i + 2 * window; j += 2)
            peak = std::max(peak, std::fabs(stereo[j] + stereo[j + 1]));
        env.push_back(peak);
    }
    const float top = env.empty() ? 0 : *std::max_element(env.begin(), env.end());
    std::vector<double> onsets;
    size_t last = 0;
    for (size_t i = 5; i < env.size(); ++i) {
        const float before = *std::max_element(env.begin() + (i - 5), env.begin() + (i - 1));
        if (env[i] > 0.1f * top && env[i] > 2.5f * before + 1e-5f &&
            (onsets.empty() || i - last > 100)) {
            size_t s = i * window;
            while (s < (i + 1) * window && std::fabs(stereo[2 * s] + stereo[2 * s + 1]) < 0.1f * env[i])
                ++s;
            onsets.push_back(1000.0 * static_cast<double>(s) / rate);
            last = i;
        }
    }
    return onsets;
}

class GraphTempoRenderTest : public PlaybackFixture {
protected:
    void SetUp() override {
        if (FindGeneralMidiSoundFont().empty())
            GTEST_SKIP() << "no General MIDI SoundFont installed (timgm6mb-soundfont)";
    }
    void TearDown() override { ResetSoftSynth(); }
    // The milliseconds of a tick under the conductor's tempo events.
    double MsAt(int nTick) const {
        double ms = 0;
        for (int t = 0; t < nTick; ++t) {
            const CEvent* p = conductor->GetEventStream()->FindLastEventOfKindBefore(
                RUNTIME_CLASS(CEventTempo), 0, t);
            ms += static_cast<const CEventTempo*>(p)->GetMicroseconds() / 480.0 / 1000.0;
        }
        return ms;
    }
    CScopedMidiBackends useSynth{{GetSoftSynthBackend()}};
};

TEST_F(GraphTempoRenderTest, ATempoLineDrawnByTheGraphToolMovesTheRenderedNotes) {
    AddDevice(kSoftSynthPortName);
    CTrack* pTrack = AddTrack(kSoftSynthPortName, 0);
    new CEventProgramChange(nullptr, pTrack->GetEventStream(), 0, 80, false);
    AddTempo(0, 500000);
    // The tool's line on the tempo graph: 120 down to 60 quarters a minute over ticks
    // 960 to 2880, one event every 30 ticks where the value changes.
    CContinuousEventTool tool(nullptr);
    ASSERT_NE(nullptr, tool.DrawLine(conductor, RUNTIME_CLASS(CEventTempo), 0, 960, 2880, 120, 60));
    std::vector<double> expected;
    for (int i = 0; i < 8; ++i) {
        const int nTick = 96 + 480 * i;
        pTrack->AddNote(nullptr, nTick, 60 + 2 * i, 100, nTick + 240, 64);
        expected.push_back(MsAt(nTick));
    }
    // The ritardando: the last notes come well after where the steady tempo had them.
    EXPECT_GT(expected.back(), (96 + 480 * 7) * 500.0 / 480 + 1000);
    StartSoftSynthCapture();
    ASSERT_TRUE(Start(Request()));
    RunUntilStopped();
    const std::vector<float> audio =
        FinishSoftSynthCapture(static_cast<int>(expected.back()) + 600);
    const std::vector<double> onsets = RenderedOnsets(audio, SoftSynthSampleRate());
    ASSERT_EQ(expected.size(), onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i)
        EXPECT_NEAR(expected[i], onsets[i], 5.0) << "note " << i;
}

} // namespace
} // namespace QV::test
