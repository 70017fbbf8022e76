// The tools of marks with a start and an end, and the page-layout tool, over an engraved
// score: a slur dragged over four notes, a hairpin and an 8va line stretched from the
// click, a forced system break, each one exact undo step; the end moves by a measure,
// the keys, the kind buttons and the pedal conversions; the undo labels of every tool.
#include "ToolTestSupport.h"

#include "app/tools/BracketTool.h"
#include "app/tools/DynamicTool.h"
#include "app/tools/GraphTool.h"
#include "app/tools/LayoutTool.h"
#include "app/tools/SlurTool.h"
#include "app/tools/SpanMarkTools.h"
#include "app/shell/documents/QLDoc.h"
#include "app/view/ViewToolHooks.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Beam.h"
#include "engine/notation/elements/Bracket.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Dynmark.h"
#include "engine/notation/elements/Cresc.h"
#include "engine/engrave/ENDYNMRK.h"
#include "engine/notation/elements/Octave.h"
#include "engine/notation/elements/Pedal.h"
#include "engine/notation/elements/Shape.h"
#include "engine/notation/elements/Slur.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/measures/Trckmeas.h"
#include "platform/gdi/DC.h"
#include "platform/ui/HeldKeys.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace QV::test {
namespace {

class SpanToolTest : public ToolFixture {
public:
    // Measure 2 (index 1) holds G, a rest, B and C; measure 3 gets D, C and a half-note
    // B, engraved by a command of their own.
    SpanToolTest() : ToolFixture(4, 900, 600) {
        Score()->BeginCommand("Notes", 0);
        Note(2, 0, 74, 480);
        Note(2, 480, 72, 480);
        Note(2, 960, 71, 960);
        Score()->UpdateNotation(-1, TRUE);
        Settle();
    }

    CScore* Score() { return view->GetScore(); }
    CUndoManager* Undo() { return song->GetUndoManager(); }
    template <class T> T* Tool(ToolKind kind) { return static_cast<T*>(Mgr().GetTool(kind)); }

    // The window point of a location on the staff, at a height from the staff's top: at
    // the x of the chord there (the location's own x without one).
    QPoint PointAt(const CLocation& at, int nHeight) {
        CToolDCPtr dc(view->CreateDurevaDC());
        CStaff* pStaff = nullptr;
        Score()->FindStaffAndMeasure(track, at.m_nMeasure, &pStaff, nullptr);
        EXPECT_NE(nullptr, pStaff);
        POINT p{0, 0};
        if (pStaff != nullptr)
            view->GetCurrentPage()->GetLocationPoint(p, dc.get(), pStaff, at, 0, nHeight);
        if (CChord* pChord = Score()->FindChord(track, at.m_nMeasure, at.m_offset, 0)) {
            const RECT r = pChord->CalcAbsoluteRect(dc.get());
            p.x = (r.left + r.right) / 2;
        }
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }
    // The views lay out again what the commands changed, as the document has them do.
    void Reengrave() {
        CUpdateHintDoEngraving hint(10000);
        doc->UpdateAllViews(nullptr, 1, &hint);
        Settle();
    }
    // Chooses the tool by its command; the mouse mode becomes add.
    void Choose(UINT nCommand) {
        if (!frame->IsAddMode())
            frame->GetMouseModeMgr().OnAddMode();
        Palette().OnToolCommand(nCommand);
        ASSERT_TRUE(frame->IsAddMode());
    }
    // A press that adds a mark, the posted handle drag, moves and the release.
    void AddByDrag(QPoint from, QPoint to) {
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        QApplication::processEvents();
        ASSERT_TRUE(view->IsHandleDragRunning());
        // The mouse goes on from the end handle, where the tool put the cursor.
        auto* pTool = dynamic_cast<CSpanningObjectTool*>(Mgr().GetCurrentTool(0));
        ASSERT_NE(nullptr, pTool);
        const QPoint grab(pTool->GetGrabPoint().x, pTool->GetGrabPoint().y);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view.get(), grab + (to - grab) * i / 4);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_FALSE(view->IsHandleDragRunning());
    }
    // The lines of the class on the score's pages.
    template <class T> std::vector<T*> Lines() {
        std::vector<T*> lines;
        for (int i = 0; i < Score()->GetPageCount(); ++i) {
            CPage* pPage = Score()->GetPage(i);
            for (int s = 0; s < pPage->GetSystemCount(); ++s) {
                for (CSpanningObject* p : pPage->GetSystem(s)->GetSpanningObjects()) {
                    if (p->IsKindOf(RUNTIME_CLASS(T)) && p->BeginsLine())
                        lines.push_back(static_cast<T*>(p));
                }
            }
        }
        std::stable_sort(lines.begin(), lines.end(), [](T* a, T* b) {
            return a->GetStartLocation() < b->GetStartLocation();
        });
        return lines;
    }
    // The repagination worker has laid out what the last command changed.
    void Settle() {
        Score()->WaitForRepaginationPause();
        QApplication::processEvents();
    }
    const char* LastLabel() { return Undo()->GetLastTransaction()->GetNameText(); }
    // The newest step that is not undone.
    CUndoTransaction* NewestDone() {
        CUndoTransaction* pRedo = Undo()->GetRedoTransaction();
        return pRedo != nullptr ? pRedo->GetOlder() : Undo()->GetNewestTransaction();
    }
    // The steps done after pOlder and not undone.
    int DoneSince(const CUndoTransaction* pOlder) {
        int n = 0;
        for (CUndoTransaction* p = NewestDone(); p != nullptr && p != pOlder; p = p->GetOlder())
            ++n;
        return n;
    }
    // The undo of the last step gives back the bytes before it, and its redo the bytes after.
    void ExpectExactUndo(const Bytes& before) { ExpectExactUndoOfSteps(before, 1); }
    // Likewise for the last nSteps steps, each of which changed the song.
    void ExpectExactUndoOfSteps(const Bytes& before, int nSteps) {
        ASSERT_FALSE(SameBytes(before, Current()));
        ExpectExactUndoChain(before, nSteps);
    }
    // The last nSteps steps each change the song when undone, down to the bytes before
    // them; redone, they give the bytes after them again.
    void ExpectExactUndoChain(const Bytes& before, int nSteps) {
        const Bytes after = Current();
        for (int i = 0; i < nSteps; ++i) {
            const Bytes stepAfter = Current();
            ASSERT_TRUE(Undo()->Undo()) << i;
            EXPECT_FALSE(SameBytes(stepAfter, Current())) << "an undo step that changes nothing";
        }
        EXPECT_TRUE(SameBytes(before, Current()));
        for (int i = 0; i < nSteps; ++i)
            ASSERT_TRUE(Undo()->Redo()) << i;
        EXPECT_TRUE(SameBytes(after, Current()));
    }
    void Command(CCmdTarget& target, UINT nID) { target.OnCmdMsg(nID, CmdCode::Command, nullptr); }
    int Check(CCmdTarget& target, UINT nID) {
        CCmdUI ui(nID);
        target.OnCmdMsg(nID, CmdCode::UpdateUI, &ui);
        return ui.m_check.value_or(-1);
    }
};

TEST_F(SpanToolTest, ASlurHairpinOctaveLineAndSystemBreakAreEachOneExactUndoStep) {
    // The slur: pressed on the first note (G, measure 2) and dragged to the fourth (D,
    // measure 3) over B and C.
    Choose(42234);
    Bytes before = Current();
    int nSteps = Undo()->GetTransactionCount();
    AddByDrag(PointAt(CLocation(1, 0), -40), PointAt(CLocation(2, 0), -40));
    std::vector<CSlur*> slurs = Lines<CSlur>();
    ASSERT_EQ(1u, slurs.size());
    EXPECT_EQ(CLocation(1, 0), slurs[0]->GetStartLocation());
    EXPECT_EQ(CLocation(2, 0), slurs[0]->GetEndLocation());
    EXPECT_TRUE(slurs[0]->IsAbove());
    // The addition is a step of its own; the drag of the finished mark is the next one.
    EXPECT_EQ(nSteps + 2, Undo()->GetTransactionCount());
    EXPECT_STREQ("Add Slur", Undo()->GetLastTransaction()->GetOlder()->GetNameText());
    EXPECT_STREQ("Move Slur", LastLabel());
    ExpectExactUndoOfSteps(before, 2);

    // The hairpin under measure 2, stretched to its last note (the ends stand on the
    // measure's notes).
    Choose(42235);
    before = Current();
    AddByDrag(PointAt(CLocation(1, 0), 480), PointAt(CLocation(1, 1440), 480));
    std::vector<CCrescendo*> hairpins = Lines<CCrescendo>();
    ASSERT_EQ(1u, hairpins.size());
    EXPECT_EQ(CLocation(1, 1440), hairpins[0]->GetEndLocation());
    EXPECT_EQ(0, hairpins[0]->GetDirection());
    EXPECT_STREQ("Move Crescendo", LastLabel());
    ExpectExactUndoOfSteps(before, 2);

    // The 8va line over measure 2.
    Choose(42297);
    before = Current();
    AddByDrag(PointAt(CLocation(1, 0), -200), PointAt(CLocation(1, 1440), -200));
    std::vector<COctave*> octaves = Lines<COctave>();
    ASSERT_EQ(1u, octaves.size());
    EXPECT_EQ(0, octaves[0]->GetKind());
    EXPECT_EQ(CLocation(1, 0), octaves[0]->GetStartLocation());
    EXPECT_EQ(CLocation(1, 1440), octaves[0]->GetEndLocation());
    EXPECT_STREQ("Move 8va", LastLabel());
    ExpectExactUndoOfSteps(before, 2);

    // A forced system break at measure 3.
    Choose(42211);
    EXPECT_TRUE(view->IsPageView());
    CLayoutTool& layout = *Tool<CLayoutTool>(ToolKind::Layout);
    Command(layout, ID_LAYOUT_SYSTEM_BREAK);
    EXPECT_EQ(1, Check(layout, ID_LAYOUT_SYSTEM_BREAK));
    before = Current();
    ASSERT_NE(3, Score()->FindSystemForMeasure(3)->GetFirstMeasure());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, PointAt(CLocation(3, 0), 64));
    EXPECT_STREQ("Add System Break", LastLabel());
    Reengrave();
    EXPECT_EQ(3, Score()->FindSystemForMeasure(3)->GetFirstMeasure());
    ExpectExactUndo(before);
    Reengrave();
    EXPECT_EQ(3, Score()->FindSystemForMeasure(3)->GetFirstMeasure());

    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/span_tools.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
}

// In select mode a press on the end handle of a selected mark drags that end: the hairpin,
// octave line and pedal mark each end where the mouse is let go, in one step labelled
// after the mark, undone and redone to the exact bytes. The slur tool keeps its handles
// from a click: the press changes nothing.
TEST_F(SpanToolTest, ASlurDraggedOverABeamedRunGoesOnTheHeadsSide) {
    // Eighths from the middle line up in measure 4, beamed with their stems down. A press
    // on the first head lies in the staff's lower half, but the slur goes over the heads,
    // away from the stems and the beam.
    Score()->BeginCommand("Notes", 0);
    const int pitches[] = {71, 72, 74, 76};
    for (int i = 0; i < 4; ++i)
        Note(3, 240 * i, pitches[i], 240);
    track->GetMeasure(3, nullptr, false)->SetNeedsEngraving(true, false);
    Score()->UpdateNotation(-1, TRUE);
    Reengrave();
    CChord* pFirst = Score()->FindChord(track, 3, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_FALSE(pFirst->IsRest());
    ASSERT_NE(nullptr, pFirst->GetBeam());
    ASSERT_FALSE(pFirst->IsStemUp());
    Choose(42234);
    AddByDrag(PointAt(CLocation(3, 0), 4 * 32), PointAt(CLocation(3, 720), 4 * 32));
    std::vector<CSlur*> slurs = Lines<CSlur>();
    ASSERT_EQ(1u, slurs.size());
    EXPECT_EQ(CLocation(3, 720), slurs[0]->GetEndLocation());
    EXPECT_TRUE(slurs[0]->IsAbove());
    CToolDCPtr dc(view->CreateDurevaDC());
    const RECT slur = slurs[0]->GetAbsoluteRect(dc.get());
    CMeasure* pMeasure = Score()->GetStaffMeasure(track, 3);
    ASSERT_NE(nullptr, pMeasure);
    for (const CBeam* pBeam : pMeasure->GetBeams()) {
        RECT r;
        const RECT beam = pBeam->GetAbsoluteRect(dc.get());
        EXPECT_FALSE(IntersectRect(&r, &slur, &beam));
    }
    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/slur_over_beamed_run.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
}

TEST_F(SpanToolTest, TheEndHandleOfAnExistingMarkIsDraggedInSelectModeInOneExactStep) {
    struct Case {
        UINT nTool;
        const CRuntimeClass* pClass;
        int nHeight;
        int nEndHandle;
        const char* pszLabel; // null: the press drags nothing
    };
    const Case cases[] = {
        {42234, RUNTIME_CLASS(CSlur), -40, 3, nullptr},
        {42235, RUNTIME_CLASS(CCrescendo), 480, 1, "Move Crescendo"},
        {42297, RUNTIME_CLASS(COctave), -200, 1, "Move 8va"},
        {42288, RUNTIME_CLASS(CPedal), 300, 1, "Move Pedal"},
    };
    const auto marksOf = [this](const CRuntimeClass* pClass) {
        std::vector<CSpanningObject*> marks;
        for (int i = 0; i < Score()->GetPageCount(); ++i) {
            CPage* pPage = Score()->GetPage(i);
            for (int s = 0; s < pPage->GetSystemCount(); ++s) {
                for (CSpanningObject* p : pPage->GetSystem(s)->GetSpanningObjects()) {
                    if (p->IsKindOf(pClass) && p->BeginsLine())
                        marks.push_back(p);
                }
            }
        }
        return marks;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTool);
        // Added from the first note of measure 2 to its third (B, at 960).
        Choose(c.nTool);
        AddByDrag(PointAt(CLocation(1, 0), c.nHeight), PointAt(CLocation(1, 960), c.nHeight));
        std::vector<CSpanningObject*> marks = marksOf(c.pClass);
        ASSERT_EQ(1u, marks.size());
        ASSERT_EQ(CLocation(1, 960), marks[0]->GetEndLocation());
        frame->GetMouseModeMgr().OnSelectMode();
        Score()->ClearSelection(FALSE);
        Score()->SelectNotation(marks[0], FALSE);
        QPoint grab;
        {
            CToolDCPtr dc(view->CreateDurevaDC());
            POINT p{0, 0};
            ASSERT_TRUE(marks[0]->GetAbsoluteHandlePoint(dc.get(), c.nEndHandle, &p));
            const SIZE e = CNotation::GetHandleExtent(dc.get());
            p.x += e.cx / 2;
            p.y += e.cy / 2;
            dc->GetDC()->LPtoDP(&p);
            grab = QPoint(p.x, p.y);
        }
        const Bytes before = Current();
        const int nSteps = Undo()->GetTransactionCount();
        ASSERT_TRUE(view->IsOverSelectedHandle(POINT{grab.x(), grab.y()}));
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, grab);
        ASSERT_EQ(c.pszLabel != nullptr, view->IsHandleDragRunning() != FALSE);
        // On to the fourth note (C, at 1440), level with the handle.
        const QPoint to(PointAt(CLocation(1, 1440), c.nHeight).x(), grab.y());
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view.get(), grab + (to - grab) * i / 4, 1);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_FALSE(view->IsHandleDragRunning());
        const bool bUnchanged = SameBytes(before, Current());
        Reengrave();
        marks = marksOf(c.pClass);
        ASSERT_EQ(1u, marks.size());
        EXPECT_EQ(CLocation(1, 0), marks[0]->GetStartLocation());
        if (c.pszLabel == nullptr) {
            EXPECT_EQ(nSteps, Undo()->GetTransactionCount());
            EXPECT_TRUE(bUnchanged);
            EXPECT_EQ(CLocation(1, 960), marks[0]->GetEndLocation());
        } else {
            EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
            EXPECT_STREQ(c.pszLabel, LastLabel());
            EXPECT_EQ(CLocation(1, 1440), marks[0]->GetEndLocation());
            ExpectExactUndo(before);
            ASSERT_TRUE(Undo()->Undo());
        }
        // Gone again for the next mark: its drag, then its addition.
        ASSERT_TRUE(Undo()->Undo());
        ASSERT_TRUE(Undo()->Undo());
        Reengrave();
        ASSERT_TRUE(marksOf(c.pClass).empty());
    }
}

// Another tool chosen while a new mark follows the mouse: the mark's own tool hears the
// drag end, so that it no longer takes a mark to follow the mouse (after an Undo that
// makes it current again) and gives the cursor back.
TEST_F(SpanToolTest, TheToolOfANewMarkHearsItsDragEndAfterAnotherToolWasChosen) {
    const UINT tools[] = {42234, 42235, 42297};
    for (UINT nTool : tools) {
        SCOPED_TRACE(nTool);
        Choose(nTool);
        CTool* pMarkTool = Mgr().GetCurrentTool(0);
        const Bytes before = Current();
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier,
                          PointAt(CLocation(1, 0), -40));
        QApplication::processEvents();
        ASSERT_TRUE(view->IsHandleDragRunning());
        ASSERT_TRUE(pMarkTool->IsDraggingNewObject());
        Choose(42224); // the bracket tool
        ASSERT_NE(pMarkTool, Mgr().GetCurrentTool(0));
        const QPoint to = PointAt(CLocation(1, 960), -40);
        QTest::mouseMove(view.get(), to);
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        ASSERT_FALSE(view->IsHandleDragRunning());
        EXPECT_FALSE(pMarkTool->IsDraggingNewObject());
        EXPECT_EQ(nullptr, QApplication::overrideCursor());
        // The Undo of the drag brings the mark's tool back, with nothing following the
        // mouse; the addition's undo takes the mark away.
        DocumentUndo(true);
        EXPECT_EQ(pMarkTool, Mgr().GetCurrentTool(0));
        EXPECT_FALSE(pMarkTool->IsDraggingNewObject());
        DocumentUndo(true);
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

TEST_F(SpanToolTest, EndsMoveByAMeasureWithEOrSHeldAndNotPastTheSong) {
    Choose(42235);
    AddByDrag(PointAt(CLocation(1, 0), 300), PointAt(CLocation(1, 960), 300));
    ASSERT_EQ(CLocation(1, 960), Lines<CCrescendo>()[0]->GetEndLocation());
    ASSERT_EQ(1u, Score()->GetSelection()->GetSelectedCount());
    CCrescendoTool& hairpin = *Tool<CCrescendoTool>(ToolKind::Crescendo);
    // Without E or S an arrow does nothing in this tool.
    EXPECT_FALSE(hairpin.OnKeyDown(view.get(), VK_RIGHT, 1, FALSE, FALSE));
    const Bytes before = Current();
    CHeldKeys::Instance().Press('E');
    EXPECT_TRUE(hairpin.OnKeyDown(view.get(), VK_RIGHT, 1, FALSE, FALSE));
    CHeldKeys::Instance().Release('E');
    EXPECT_STREQ("Move Cresc End to Next Measure", LastLabel());
    EXPECT_EQ(CLocation(2, 480), Lines<CCrescendo>()[0]->GetEndLocation());
    ExpectExactUndo(before);
    // An end in the last measure goes no later: the empty step is dropped.
    for (int i = 0; i < 5; ++i)
        Command(hairpin, 42434);
    ASSERT_EQ(7, Lines<CCrescendo>()[0]->GetEndLocation().m_nMeasure);
    const Bytes atEnd = Current();
    const int nSteps = Undo()->GetTransactionCount();
    Command(hairpin, 42434);
    EXPECT_TRUE(SameBytes(atEnd, Current()));
    EXPECT_EQ(nSteps, Undo()->GetTransactionCount());
}

TEST_F(SpanToolTest, EscapeOnlyDeselectsInAddModeAndAlsoLeavesThePaletteInSelectMode) {
    Choose(42297);
    AddByDrag(PointAt(CLocation(1, 0), -200), PointAt(CLocation(1, 960), -200));
    ASSERT_EQ(1u, Score()->GetSelection()->GetSelectedCount());
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_EQ(0u, Score()->GetSelection()->GetSelectedCount());
    EXPECT_TRUE(frame->IsAddMode());
    EXPECT_EQ(1783u, Palette().GetCurrentToolBar());
}

TEST_F(SpanToolTest, TheNewMarkFlagEndsWhenTheViewDeclinesTheDrag) {
    Choose(42288);
    CPedalTool& pedal = *Tool<CPedalTool>(ToolKind::Pedal);
    CQLView::s_isPlaying = [] { return true; };
    const bool bPressed = pedal.OnLButtonDown(view.get(), 0, PointAt(CLocation(1, 0), 300).x(),
                                              PointAt(CLocation(1, 0), 300).y());
    CQLView::s_isPlaying = nullptr;
    // The refused command adds nothing and asks for no drag.
    EXPECT_FALSE(bPressed);
    EXPECT_FALSE(pedal.IsDraggingNewObject());
    // Added while not playing, the drag request arrives while playing: it is declined and
    // the flag goes with it.
    ASSERT_TRUE(pedal.OnLButtonDown(view.get(), 0, PointAt(CLocation(1, 0), 300).x(),
                                    PointAt(CLocation(1, 0), 300).y()));
    EXPECT_TRUE(pedal.IsDraggingNewObject());
    CQLView::s_isPlaying = [] { return true; };
    QApplication::processEvents();
    CQLView::s_isPlaying = nullptr;
    EXPECT_FALSE(view->IsHandleDragRunning());
    EXPECT_FALSE(pedal.IsDraggingNewObject());
    EXPECT_STREQ("Add Pedal", LastLabel());
}

// While the end of a just-added mark follows the mouse, whatever the user does acts on the
// finished mark: the drag ends where the end is, as a step of its own, the action follows,
// and the later moves and the release drive nothing. Every step undoes to the exact bytes.
TEST_F(SpanToolTest, WhatTheUserDoesDuringANewMarksDragActsOnTheFinishedMark) {
    struct Case {
        const char* pszName;
        std::function<void()> act;
        size_t nMarksAfter;
        const char* pszLastLabel;
    };
    const QPoint away = PointAt(CLocation(2, 960), -200);
    const Case cases[] = {
        {"Delete", [this] { QTest::keyClick(view.get(), Qt::Key_Delete); }, 0, "Delete Octave"},
        // Ctrl+Z as the frame routes it, then what the document does with it.
        {"Undo",
         [this] {
             frame->OnCmdMsg(ID_EDIT_UNDO_FIRST, CmdCode::Command, nullptr);
             ASSERT_TRUE(Undo()->Undo());
             Reengrave();
         },
         1, "Add 8va"},
        {"two mode switches",
         [this] {
             QTest::mouseClick(view.get(), Qt::RightButton);
             QTest::mouseClick(view.get(), Qt::RightButton);
         },
         1, "Move 8va"},
        {"E with Right",
         [this] {
             CHeldKeys::Instance().Press('E');
             QTest::keyClick(view.get(), Qt::Key_Right);
             CHeldKeys::Instance().Release('E');
         },
         1, "Move 8va End to Next Measure"},
        {"the kind keys", [this] { QTest::keyClicks(view.get(), "8vb"); }, 1, "Move 8va"},
        // The next press only ends the drag: it adds no second mark.
        {"a press", [&] { QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, away); },
         1, "Move 8va"},
        // The layout tool takes the page view: the layout rebuilds the systems, and with
        // them the line's part that the drag held (last: the view stays in page view).
        {"the layout tool",
         [this] { Palette().OnToolCommand(GetToolIdentity(ToolKind::Layout).command); }, 1,
         "Move 8va"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        Choose(42297);
        const Bytes before = Current();
        const CUndoTransaction* pStart = NewestDone();
        // A click adds the line: the posted request starts the drag of its end, which the
        // mouse then stretches without the button held.
        const QPoint from = PointAt(CLocation(1, 0), -200);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        QApplication::processEvents();
        ASSERT_TRUE(view->IsHandleDragRunning());
        const QPoint grab(Tool<COctaveTool>(ToolKind::Octave)->GetGrabPoint().x,
                          Tool<COctaveTool>(ToolKind::Octave)->GetGrabPoint().y);
        const QPoint to = PointAt(CLocation(1, 1440), -200);
        for (int i = 1; i <= 4; ++i)
            QTest::mouseMove(view.get(), grab + (to - grab) * i / 4);
        EXPECT_NO_THROW({
            c.act();
            Reengrave();
        });
        EXPECT_FALSE(view->IsHandleDragRunning());
        // The mouse goes on moving and is let go: nothing follows it any more.
        const Bytes after = Current();
        EXPECT_NO_THROW({
            QTest::mouseMove(view.get(), away);
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, away);
            Reengrave();
        });
        EXPECT_TRUE(messages.empty()) << messages.front();
        std::string error;
        const int nError = GetLastError(&error);
        EXPECT_TRUE(nError == 0 || nError == kLastErrorCleared) << error;
        EXPECT_EQ(c.nMarksAfter, Lines<COctave>().size());
        ASSERT_NE(nullptr, NewestDone());
        EXPECT_STREQ(c.pszLastLabel, NewestDone()->GetNameText());
        const int nNew = DoneSince(pStart);
        ExpectExactUndoOfSteps(before, nNew);
        EXPECT_TRUE(SameBytes(after, Current()));
        // Back to the start for the next case.
        for (int i = 0; i < nNew; ++i)
            ASSERT_TRUE(Undo()->Undo());
        ASSERT_TRUE(SameBytes(before, Current()));
        Reengrave();
        messages.clear();
    }
}

// Delete during the drag of each kind of new mark takes the mark away in a step of its own.
TEST_F(SpanToolTest, DeleteDuringTheDragOfEachNewMarkTakesItAway) {
    struct Case {
        UINT nTool;
        const CRuntimeClass* pClass;
        int nHeight;
        const char* pszLabel;
    };
    const Case cases[] = {
        {42234, RUNTIME_CLASS(CSlur), -40, "Delete Slur"},
        {42235, RUNTIME_CLASS(CCrescendo), 480, "Delete Hairpin"},
        {42297, RUNTIME_CLASS(COctave), -200, "Delete Octave"},
        {42288, RUNTIME_CLASS(CPedal), 300, "Delete Pedal"},
        {42271, RUNTIME_CLASS(CShape), -150, "Delete Line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        Choose(c.nTool);
        const Bytes before = Current();
        const CUndoTransaction* pStart = NewestDone();
        const QPoint from = PointAt(CLocation(1, 0), c.nHeight);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        QApplication::processEvents();
        ASSERT_TRUE(view->IsHandleDragRunning());
        auto* pTool = dynamic_cast<CSpanningObjectTool*>(Mgr().GetCurrentTool(0));
        ASSERT_NE(nullptr, pTool);
        const QPoint grab(pTool->GetGrabPoint().x, pTool->GetGrabPoint().y);
        EXPECT_NO_THROW({
            QTest::mouseMove(view.get(), grab + QPoint(40, 0), 1);
            QTest::keyClick(view.get(), Qt::Key_Delete);
            Reengrave();
            QTest::mouseMove(view.get(), grab + QPoint(80, 0), 1);
            QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier,
                                grab + QPoint(80, 0));
        });
        EXPECT_FALSE(view->IsHandleDragRunning());
        EXPECT_STREQ(c.pszLabel, LastLabel());
        EXPECT_TRUE(messages.empty()) << messages.front();
        Reengrave();
        size_t nLeft = 0;
        for (int i = 0; i < Score()->GetPageCount(); ++i) {
            CPage* pPage = Score()->GetPage(i);
            for (int sys = 0; sys < pPage->GetSystemCount(); ++sys) {
                for (CSpanningObject* p : pPage->GetSystem(sys)->GetSpanningObjects())
                    nLeft += p->IsKindOf(c.pClass) ? 1 : 0;
            }
        }
        EXPECT_EQ(0u, nLeft);
        // The addition, the drag when it moved the end, and the deletion, each undone and
        // redone exactly (the song ends as it began).
        const int nNew = DoneSince(pStart);
        EXPECT_LE(2, nNew);
        ExpectExactUndoChain(before, nNew);
        for (int i = 0; i < nNew; ++i)
            ASSERT_TRUE(Undo()->Undo());
        ASSERT_TRUE(SameBytes(before, Current()));
        Reengrave();
    }
}

// Delete on a selected hairpin, octave line, pedal mark, line or slur takes it away in one
// step labelled after the tool, undone and redone to the exact bytes.
TEST_F(SpanToolTest, DeleteTakesASelectedSpanningMarkAway) {
    struct Case {
        UINT nTool;
        const CRuntimeClass* pClass;
        int nHeight;
        const char* pszLabel;
    };
    const Case cases[] = {
        {42234, RUNTIME_CLASS(CSlur), -40, "Delete Slur"},
        {42235, RUNTIME_CLASS(CCrescendo), 480, "Delete Hairpin"},
        {42297, RUNTIME_CLASS(COctave), -200, "Delete Octave"},
        {42288, RUNTIME_CLASS(CPedal), 300, "Delete Pedal"},
        {42271, RUNTIME_CLASS(CShape), -150, "Delete Line"},
    };
    const auto marksOf = [this](const CRuntimeClass* pClass) {
        std::vector<CSpanningObject*> marks;
        for (int i = 0; i < Score()->GetPageCount(); ++i) {
            CPage* pPage = Score()->GetPage(i);
            for (int sys = 0; sys < pPage->GetSystemCount(); ++sys) {
                for (CSpanningObject* p : pPage->GetSystem(sys)->GetSpanningObjects()) {
                    if (p->IsKindOf(pClass) && p->BeginsLine())
                        marks.push_back(p);
                }
            }
        }
        return marks;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszLabel);
        Choose(c.nTool);
        AddByDrag(PointAt(CLocation(1, 0), c.nHeight), PointAt(CLocation(1, 960), c.nHeight));
        Reengrave();
        std::vector<CSpanningObject*> marks = marksOf(c.pClass);
        ASSERT_EQ(1u, marks.size());
        frame->GetMouseModeMgr().OnSelectMode();
        Score()->ClearSelection(FALSE);
        Score()->SelectNotation(marks[0], FALSE);
        const Bytes before = Current();
        const int nSteps = Undo()->GetTransactionCount();
        QTest::keyClick(view.get(), Qt::Key_Delete);
        EXPECT_TRUE(messages.empty()) << messages.front();
        // Drawn before the layout has dropped it, the mark that left the song stands nowhere.
        EXPECT_NO_THROW(view->PaintNow());
        EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
        EXPECT_STREQ(c.pszLabel, LastLabel());
        EXPECT_EQ(0, Score()->GetSelection()->GetSelectedCount());
        Reengrave();
        EXPECT_TRUE(marksOf(c.pClass).empty());
        ExpectExactUndo(before);
        // Gone again for the next mark: the deletion is redone; then the drag and the
        // addition are undone.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Undo()->Undo());
        Reengrave();
        ASSERT_TRUE(marksOf(c.pClass).empty());
    }
}

TEST_F(SpanToolTest, KindButtonsSetTheNextMarkOrChangeTheSelectedOnesInOneStep) {
    // 8vb in add mode: the next line is an 8va bassa.
    Choose(42297);
    COctaveTool& octave = *Tool<COctaveTool>(ToolKind::Octave);
    Command(octave, ID_OCTAVE_8VB);
    EXPECT_EQ(1, Check(octave, ID_OCTAVE_8VB));
    EXPECT_EQ(0, Check(octave, ID_OCTAVE_8VA));
    AddByDrag(PointAt(CLocation(1, 0), 300), PointAt(CLocation(1, 960), 300));
    AddByDrag(PointAt(CLocation(2, 0), 300), PointAt(CLocation(2, 960), 300));
    std::vector<COctave*> lines = Lines<COctave>();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(1, lines[0]->GetKind());
    // Both selected in select mode: 15ma changes both as one step.
    frame->GetMouseModeMgr().OnSelectMode();
    Score()->ClearSelection(FALSE);
    for (COctave* p : lines)
        Score()->SelectNotation(p, FALSE);
    const Bytes before = Current();
    const int nSteps = Undo()->GetTransactionCount();
    Command(octave, ID_OCTAVE_15MA);
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    EXPECT_STREQ("Change 8va Type", LastLabel());
    for (COctave* p : Lines<COctave>())
        EXPECT_EQ(2, p->GetKind());
    ExpectExactUndo(before);

    // Hairpins: typed ">" chooses decrescendos; a mixed selection shows the button
    // indeterminate when the crescendo comes first and unchecked when it does not.
    CCrescendoTool& hairpin = *Tool<CCrescendoTool>(ToolKind::Crescendo);
    UINT nCmd = 42235;
    UINT nBar = 1605;
    ASSERT_TRUE(hairpin.CanSwitchTo(&nCmd, &nBar, 1747, '>'));
    EXPECT_EQ(ID_HAIRPIN_DECRESCENDO, hairpin.GetHairpinKind());
    ASSERT_TRUE(hairpin.CanSwitchTo(&nCmd, &nBar, 1747, 0));
    EXPECT_EQ(ID_HAIRPIN_CRESCENDO, hairpin.GetHairpinKind());
    Choose(42235);
    AddByDrag(PointAt(CLocation(1, 0), 300), PointAt(CLocation(1, 960), 300));
    Command(hairpin, ID_HAIRPIN_DECRESCENDO);
    AddByDrag(PointAt(CLocation(1, 960), 500), PointAt(CLocation(1, 1440), 500));
    std::vector<CCrescendo*> pins = Lines<CCrescendo>();
    ASSERT_EQ(2u, pins.size());
    EXPECT_EQ(0, pins[0]->GetDirection());
    EXPECT_EQ(1, pins[1]->GetDirection());
    // A decrescendo's end is its handle 0: the drag ended it where the mouse was let go.
    EXPECT_EQ(CLocation(1, 1440), pins[1]->GetEndLocation());
    frame->GetMouseModeMgr().OnSelectMode();
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(pins[0], FALSE);
    Score()->SelectNotation(pins[1], FALSE);
    EXPECT_EQ(2, Check(hairpin, ID_HAIRPIN_CRESCENDO));
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(pins[1], FALSE);
    Score()->SelectNotation(pins[0], FALSE);
    EXPECT_EQ(0, Check(hairpin, ID_HAIRPIN_CRESCENDO));
    Command(hairpin, ID_HAIRPIN_CRESCENDO);
    EXPECT_STREQ("Change Cresc or Decresc", LastLabel());
    for (CCrescendo* p : Lines<CCrescendo>())
        EXPECT_EQ(0, p->GetDirection());
}

TEST_F(SpanToolTest, PedalMarksBecomeSustainEventsAndHeldPressesBecomeMarks) {
    CPedalTool& pedal = *Tool<CPedalTool>(ToolKind::Pedal);
    // Converting with the pedal graph hidden only tells the user.
    pedal.OnConvertPedalPerformance();
    ASSERT_EQ(1u, messages.size());
    EXPECT_NE(std::string::npos, messages[0].find("turn on viewing of the pedal marks graph"));
    // The graph command twice: on with the sustain graph, then off again.
    pedal.OnViewPedalGraph();
    EXPECT_TRUE(pedal.IsPedalGraphShown());
    EXPECT_EQ(ID_GRAPH_SUSTAIN,
              Tool<CContinuousEventTool>(ToolKind::Graph)->GetGraphCommand());
    pedal.OnViewPedalGraph();
    EXPECT_FALSE(pedal.IsPedalGraphShown());
    EXPECT_FALSE(frame->m_bGraphMode);

    // A mark from the first note to the fourth writes 127 and 0 at their ticks.
    Choose(42288);
    Command(pedal, ID_PEDAL_TEXT_STYLE);
    AddByDrag(PointAt(CLocation(1, 0), 300), PointAt(CLocation(2, 0), 300));
    std::vector<CPedal*> marks = Lines<CPedal>();
    ASSERT_EQ(1u, marks.size());
    EXPECT_EQ(1, marks[0]->GetStyle());
    const Bytes before = Current();
    pedal.OnCreatePedalPerformance();
    EXPECT_STREQ("Create Pedal Performance", LastLabel());
    auto valueAt = [this](int nTick) {
        CEvent* p = track->GetEventStream()->FindLastEventOfKindBefore(
            RUNTIME_CLASS(CEventControlChange), 64, nTick);
        return p == nullptr ? -1 : static_cast<CEventContinuous*>(p)->GetValue();
    };
    // Pressed at the drawn start, released at the drawn end.
    int nStart = 0;
    int nEnd = 0;
    {
        CToolDCPtr dc(view->CreateDurevaDC());
        Lines<CPedal>()[0]->GetStartEndTicks(nStart, nEnd, dc.get(), Score());
    }
    EXPECT_EQ(1920, nStart);
    EXPECT_GT(nEnd, 1920);
    EXPECT_EQ(127, valueAt(nStart));
    EXPECT_EQ(127, valueAt(nEnd - 1));
    EXPECT_EQ(0, valueAt(nEnd));
    ExpectExactUndo(before);

    // Presses of 100 ticks and of 121 ticks in measure 6; only the longer becomes a mark.
    for (const auto& [nTick, nValue] : std::vector<std::pair<int, int>>{
             {5 * 1920 + 0, 127}, {5 * 1920 + 100, 0}, {5 * 1920 + 960, 127},
             {5 * 1920 + 1081, 0}})
        CEventContinuous::Create(nullptr, RUNTIME_CLASS(CEventControlChange), 64, track, nTick,
                                 nValue, true);
    pedal.OnViewPedalGraph();
    view->GetRangeSelection().SetRange(track, track, CLocation(5, 0), CLocation(6, 0));
    ASSERT_TRUE(view->GetRangeSelection().IsComplete());
    const Bytes beforeConvert = Current();
    pedal.OnConvertPedalPerformance();
    EXPECT_STREQ("Convert Pedal Performance to Marks", LastLabel());
    // One mark, at the longer press.
    CTrackMeasure* pMeasure = track->GetMeasure(5, nullptr, false);
    EXPECT_NE(nullptr, CEngravePedal::FindOrCreate(pMeasure, TIMEVALUE(960), nullptr, false));
    EXPECT_EQ(nullptr, CEngravePedal::FindOrCreate(pMeasure, TIMEVALUE(0), nullptr, false));
    ExpectExactUndo(beforeConvert);
}

TEST_F(SpanToolTest, LineStylesDynamicPlacementsAndLevelling) {
    CShapeTool& line = *Tool<CShapeTool>(ToolKind::Shape);
    Choose(42271);
    // Typed "g": glissando wave lines.
    BOOL bNoMatch = FALSE;
    const UINT nCommand = line.MatchKeyCommand("g", &bNoMatch);
    ASSERT_EQ(ID_LINE_GLISSANDO, nCommand);
    Command(line, nCommand);
    AddByDrag(PointAt(CLocation(1, 0), -150), PointAt(CLocation(1, 1440), -150));
    EXPECT_STREQ("Add Line", Undo()->GetLastTransaction()->GetOlder()->GetNameText());
    EXPECT_STREQ("Move Shape", LastLabel());
    std::vector<CShape*> shapes = Lines<CShape>();
    ASSERT_EQ(1u, shapes.size());
    EXPECT_EQ(5, shapes[0]->GetKind());
    // A long line a little out of level: "c" levels it.
    CEngraveSpanningObject* e = shapes[0]->GetSpanningEngrave();
    e->SetEndHeight(nullptr, e->m_nStartHeight - 120);
    frame->GetMouseModeMgr().OnSelectMode();
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(shapes[0], FALSE);
    Bytes before = Current();
    Command(line, ID_LINE_CENTER);
    EXPECT_STREQ("Center Shape Horizontally", LastLabel());
    EXPECT_EQ(shapes[0]->GetStartYOffset(), shapes[0]->GetEndYOffset());
    ExpectExactUndo(before);
    // Below the staff between dynamics: the button shows the first line's placement.
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(Lines<CShape>()[0], FALSE);
    before = Current();
    Command(line, ID_LINE_DYNAMIC_BELOW);
    EXPECT_STREQ("Set Line Between Dynamic Marks", LastLabel());
    EXPECT_EQ(1, Check(line, ID_LINE_DYNAMIC_BELOW));
    EXPECT_EQ(0, Check(line, ID_LINE_DYNAMIC_ABOVE));
    ExpectExactUndo(before);
    Command(line, ID_LINE_DASHED);
    EXPECT_STREQ("Change Line Style", LastLabel());
    EXPECT_EQ(2, Lines<CShape>()[0]->GetKind());
}

TEST_F(SpanToolTest, SlurArrowsJoinOneStepPerDirectionAndBowingInStopsShortOfTheAnchors) {
    Choose(42234);
    AddByDrag(PointAt(CLocation(1, 0), -40), PointAt(CLocation(1, 1440), -40));
    CSlurTool& slur = *Tool<CSlurTool>(ToolKind::Slur);
    frame->GetMouseModeMgr().OnSelectMode();
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(Lines<CSlur>()[0], FALSE);
    CEngraveSlur* e = Lines<CSlur>()[0]->GetSlurEngrave();
    const int nHeight = e->m_nStartHeight;
    const Bytes before = Current();
    const int nSteps = Undo()->GetTransactionCount();
    EXPECT_FALSE(slur.OnKeyDown(view.get(), VK_UP, 1, FALSE, FALSE));
    EXPECT_FALSE(slur.OnKeyDown(view.get(), VK_UP, 1, FALSE, FALSE));
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    EXPECT_STREQ("Move Slur Up", LastLabel());
    e = Lines<CSlur>()[0]->GetSlurEngrave();
    EXPECT_EQ(nHeight - 16, e->m_nStartHeight);
    EXPECT_FALSE(slur.OnKeyDown(view.get(), VK_LEFT, 1, FALSE, FALSE));
    EXPECT_EQ(nSteps + 2, Undo()->GetTransactionCount());
    EXPECT_STREQ("Move Slur Left", LastLabel());
    ASSERT_TRUE(Undo()->Undo());
    ASSERT_TRUE(Undo()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));

    // Bowing in: the control points come to 64 above the anchors and stop there.
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(Lines<CSlur>()[0], FALSE);
    for (int i = 0; i < 40; ++i)
        Command(slur, ID_SLUR_BOW_IN);
    EXPECT_STREQ("Bow Slur In", LastLabel());
    e = Lines<CSlur>()[0]->GetSlurEngrave();
    int cx = 0;
    int cy = 0;
    e->GetEndPoint(true, cx, cy);
    EXPECT_GE(e->m_nStartHeight - 64, cy);
    EXPECT_LT(e->m_nStartHeight - 64 - 8, cy);
    const Bytes bowed = Current();
    const int nBowSteps = Undo()->GetTransactionCount();
    Command(slur, ID_SLUR_BOW_IN);
    EXPECT_TRUE(SameBytes(bowed, Current()));
    EXPECT_EQ(nBowSteps, Undo()->GetTransactionCount());
}

TEST_F(SpanToolTest, TheLayoutToolAsksForAKindAndPostsTheSpacingKeys) {
    Choose(42211);
    CLayoutTool& layout = *Tool<CLayoutTool>(ToolKind::Layout);
    const int nSteps = Undo()->GetTransactionCount();
    EXPECT_TRUE(layout.OnLButtonDown(view.get(), 0, PointAt(CLocation(1, 0), 64).x(),
                                     PointAt(CLocation(1, 0), 64).y()));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Choose from the palette or menu the type of pagination object you wish to add.",
              messages[0]);
    EXPECT_EQ(nSteps, Undo()->GetTransactionCount());
    // The keys held with the arrows: H first, then F.
    const struct {
        UINT key;
        BOOL h;
        BOOL f;
        UINT command;
    } keys[] = {{VK_UP, TRUE, FALSE, 43018},  {VK_RIGHT, TRUE, FALSE, 43020},
                {VK_DOWN, TRUE, FALSE, 43019}, {VK_LEFT, TRUE, FALSE, 43021},
                {VK_UP, FALSE, TRUE, 43012},  {VK_RIGHT, FALSE, TRUE, 43012},
                {VK_DOWN, FALSE, TRUE, 43011}, {VK_LEFT, FALSE, TRUE, 43011},
                {VK_LEFT, TRUE, TRUE, 43021},  {VK_LEFT, FALSE, FALSE, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(k.command, CLayoutTool::SpacingCommandForKey(k.key, k.h, k.f)) << k.key;
}


TEST_F(SpanToolTest, BracketsAndBracesAreAddedAndSwitched) {
    CBracketTool& brackets = *Tool<CBracketTool>(ToolKind::Bracket);
    // Typing "{" chooses the brace; the palette's button keeps the last choice.
    UINT nCmd = 42224;
    UINT nBar = 1614;
    ASSERT_TRUE(brackets.CanSwitchTo(&nCmd, &nBar, 1745, '{'));
    EXPECT_EQ(ID_BRACKET_BRACE, brackets.GetBracketCommand());
    ASSERT_TRUE(brackets.CanSwitchTo(&nCmd, &nBar, 1745, 0));
    EXPECT_EQ(ID_BRACKET_BRACE, brackets.GetBracketCommand());
    Choose(42224);
    const Bytes before = Current();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, PointAt(CLocation(1, 0), 64));
    EXPECT_STREQ("Add bracket or brace", LastLabel());
    ExpectExactUndo(before);
    Reengrave();
    CSystem* pSystem = Score()->GetPage(0)->GetFirstSystem();
    ASSERT_EQ(1, pSystem->GetBracketCount());
    CBracket* pBracket = pSystem->GetBracket(0);
    EXPECT_EQ(0, pBracket->GetKind());
    EXPECT_EQ(track, pBracket->GetTopTrack());
    // Selected, the bracket button turns it into a bracket in one step.
    frame->GetMouseModeMgr().OnSelectMode();
    Score()->ClearSelection(FALSE);
    Score()->SelectNotation(pBracket, FALSE);
    EXPECT_EQ(1, Check(brackets, ID_BRACKET_BRACE));
    EXPECT_EQ(0, Check(brackets, ID_BRACKET_SQUARE));
    const Bytes brace = Current();
    Command(brackets, ID_BRACKET_SQUARE);
    EXPECT_STREQ("Change Bracket Type", LastLabel());
    EXPECT_EQ(CBracket::kSquare, pSystem->GetBracket(0)->GetKind());
    ExpectExactUndo(brace);
}

// A bracket shows in every system; Delete of the one selected in any system takes the
// bracket away from all of them in one exact step.
TEST_F(SpanToolTest, DeleteOfABracketSelectedInAnySystemTakesItAway) {
    // A second system from measure 4 (the layout tool's system break).
    Choose(42211);
    Command(*Tool<CLayoutTool>(ToolKind::Layout), ID_LAYOUT_SYSTEM_BREAK);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, PointAt(CLocation(3, 0), 64));
    ASSERT_STREQ("Add System Break", LastLabel());
    Reengrave();
    Choose(42224);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, PointAt(CLocation(1, 0), 64));
    ASSERT_STREQ("Add bracket or brace", LastLabel());
    Reengrave();
    const auto brackets = [this] {
        std::vector<CBracket*> shown;
        for (int i = 0; i < Score()->GetPageCount(); ++i) {
            CPage* pPage = Score()->GetPage(i);
            for (int s = 0; s < pPage->GetSystemCount(); ++s) {
                for (int b = 0; b < pPage->GetSystem(s)->GetBracketCount(); ++b)
                    shown.push_back(pPage->GetSystem(s)->GetBracket(b));
            }
        }
        return shown;
    };
    const std::vector<CBracket*> shown = brackets();
    ASSERT_GE(shown.size(), 2u);
    for (size_t nPick = 0; nPick < shown.size(); ++nPick) {
        SCOPED_TRACE(nPick);
        std::vector<CBracket*> now = brackets();
        ASSERT_EQ(shown.size(), now.size());
        const Bytes before = Current();
        Score()->ClearSelection(FALSE);
        Score()->SelectNotation(now[nPick], FALSE);
        EXPECT_NO_THROW(QTest::keyClick(view.get(), Qt::Key_Delete));
        EXPECT_STREQ("Delete Bracket", LastLabel());
        Reengrave();
        EXPECT_TRUE(brackets().empty());
        ExpectExactUndo(before);
        // Back for the next pick.
        ASSERT_TRUE(Undo()->Undo());
        Reengrave();
    }
}

TEST_F(SpanToolTest, DynamicMarksComeFromTheirPalettesAndTakeTheirRows) {
    CDynamicMarkTool& dynamics = *Tool<CDynamicMarkTool>(ToolKind::DynamicMark);
    // The lookups answer f, no command and no palette for what the table lacks.
    EXPECT_EQ(7, CDynamicMarkTool::KindFromCommand(ID_DYNAMIC_NONE));
    EXPECT_EQ(-1, CDynamicMarkTool::CommandFromKind(17));
    EXPECT_EQ(0u, CDynamicMarkTool::SubPaletteFromCommand(ID_DYNAMIC_NONE));
    EXPECT_EQ(4, CDynamicMarkTool::PositionFromCommand(0));
    // A click before any mark was chosen adds an f below the staff, as one step.
    Choose(ID_DYNAMIC_NONE);
    const Bytes before = Current();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, PointAt(CLocation(1, 960), 300));
    EXPECT_STREQ("Add Dynamic Mark", LastLabel());
    CEngraveDynamicMark* pRecord = CEngraveDynamicMark::FindOrCreate(track, 1, TIMEVALUE(960),
                                                                     nullptr, false);
    ASSERT_NE(nullptr, pRecord);
    ExpectExactUndo(before);
    // sf takes the chord's row below, p the staff's again.
    Command(dynamics, 34769);
    EXPECT_EQ(34803u, dynamics.GetPositionCommand());
    Command(dynamics, 34759);
    EXPECT_EQ(34805u, dynamics.GetPositionCommand());
    // In the m palette a first "p" is mp, a second one the p palette.
    Palette().LoadPaletteToolBar(1752);
    BOOL bNoMatch = FALSE;
    const UINT nFirst = dynamics.MatchKeyCommand("p", &bNoMatch);
    EXPECT_EQ(42300u, nFirst);
    Command(dynamics, nFirst);
    EXPECT_EQ(34760u, dynamics.GetMarkCommand());
    Command(dynamics, nFirst);
    EXPECT_EQ(1751u, Palette().GetCurrentToolBar());
    // In the f palette "p" is the double press (fp, then the p palette), before fp's row.
    Palette().LoadPaletteToolBar(1753);
    EXPECT_EQ(42302u, dynamics.MatchKeyCommand("p", &bNoMatch));
}

TEST_F(SpanToolTest, TheLineToolsMenuCarriesItsOwnMoveCommands) {
    Choose(42271);
    QMenuBar* pBar = frame->menuBar();
    const int nRegion = GetToolMenuPosition(pBar);
    ASSERT_GT(nRegion, 0);
    EXPECT_EQ(QStringLiteral("&Line"), pBar->actions()[nRegion]->text());
    QMenu* pMenu = GetMenuBarItem(pBar, nRegion);
    ASSERT_NE(nullptr, pMenu);
    std::vector<QString> texts;
    for (QAction* p : pMenu->actions()) {
        if (!p->isSeparator())
            texts.push_back(p->text());
    }
    ASSERT_EQ(15u, texts.size());
    EXPECT_TRUE(texts.front().startsWith(QStringLiteral("Draw as solid line")));
    EXPECT_TRUE(texts.back().startsWith(QStringLiteral("Move start of line or shape")));
    // A move item of the menu reaches the line tool.
    CShapeTool& line = *Tool<CShapeTool>(ToolKind::Shape);
    for (const UINT nID : {43730u, 43731u, 43732u, 43733u})
        EXPECT_TRUE(line.OnCmdMsg(nID, CmdCode::Probe, nullptr)) << nID;
}

// The layout tool's menu: its marks, the default layout and the view's font-size and
// spacing steps with their key hints. Its "Default layout" item, answered "all pages",
// takes a system break away in one exact step.
TEST_F(SpanToolTest, TheLayoutToolsMenuResetsTheLayoutToTheDefault) {
    Choose(42211);
    QMenuBar* pBar = frame->menuBar();
    const int nRegion = GetToolMenuPosition(pBar);
    ASSERT_GT(nRegion, 0);
    EXPECT_EQ(QStringLiteral("&Layout"), pBar->actions()[nRegion]->text());
    QMenu* pMenu = GetMenuBarItem(pBar, nRegion);
    ASSERT_NE(nullptr, pMenu);
    std::vector<std::string> items;
    QAction* pDefault = nullptr;
    for (QAction* p : pMenu->actions()) {
        items.push_back(p->isSeparator() ? "-" : p->text().toStdString());
        if (p->text().startsWith(QStringLiteral("Default layout")))
            pDefault = p;
    }
    const std::vector<std::string> expected = {
        "Page break\tpb",
        "System break\tsb",
        "-",
        "Keep measure with previous\tkm",
        "Keep system with previous\tks",
        "-",
        "Default layout\td",
        "-",
        "Increase font size\tF + Up Arrow",
        "Decrease font size\tF + Down Arrow",
        "-",
        "Increase horizontal spacing in large increments\tH + Up Arrow",
        "Decrease horizontal spacing in large increments\tH + Down Arrow",
        "-",
        "Increase horizontal spacing in small increments\tH + Right Arrow",
        "Decrease horizontal spacing in small increments",
    };
    EXPECT_EQ(expected, items);
    ASSERT_NE(nullptr, pDefault);

    CLayoutTool& layout = *Tool<CLayoutTool>(ToolKind::Layout);
    Command(layout, ID_LAYOUT_SYSTEM_BREAK);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, PointAt(CLocation(3, 0), 64));
    Reengrave();
    ASSERT_EQ(3, Score()->FindSystemForMeasure(3)->GetFirstMeasure());
    const Bytes before = Current();
    int nAsked = 0;
    LayoutDefaultDialog() = [&nAsked] {
        ++nAsked;
        return 1;
    };
    pDefault->trigger();
    LayoutDefaultDialog() = nullptr;
    EXPECT_EQ(1, nAsked);
    EXPECT_STREQ("Set Layout Default for Score", LastLabel());
    Reengrave();
    EXPECT_NE(3, Score()->FindSystemForMeasure(3)->GetFirstMeasure());
    ExpectExactUndo(before);
}

TEST(ToolLabels, EveryToolsUndoLabelsAreItsOwn) {
    ToolTestApp();
    InstallTools();
    CTunewrightMainFrame frame;
    frame.Create();
    CToolMgr& tools = static_cast<CFrameTools*>(frame.GetTools())->GetToolMgr();
    // Tool, add label, the four move labels (end next, end previous, start next, start
    // previous), as the table in the closing note lists them.
    const struct {
        ToolKind kind;
        const char* add;
        const char* moves[4];
        UINT commands[4];
    } rows[] = {
        {ToolKind::Crescendo, "Add Hairpin",
         {"Move Cresc End to Next Measure", "Move Cresc End to Prev Measure",
          "Move Cresc Start to Next Measure", "Move Cresc Start to Prev Measure"},
         {42434, 42437, 42438, 42436}},
        {ToolKind::Octave, "Add 8va",
         {"Move 8va End to Next Measure", "Move 8va End to Prev Measure",
          "Move 8va Start to Next Measure", "Move 8va Start to Prev Measure"},
         {42731, 42732, 42734, 42733}},
        {ToolKind::Pedal, "Add Pedal",
         {"Move Pedal End to Next Measure", "Move Pedal End to Prev Measure",
          "Move Pedal Start to Next Measure", "Move Pedal Start to Prev Measure"},
         {42441, 42442, 42444, 42443}},
        {ToolKind::Shape, "Add Line",
         {"Move Line End to Next Measure", "Move Line End to Prev Measure",
          "Move Line Start to Next Measure", "Move Line Start to Prev Measure"},
         {43732, 43733, 43731, 43730}},
        {ToolKind::Slur, "Add Slur",
         {"Move Phrase Mark End to Next Measure", "Move Phrase Mark End to Prev Measure",
          "Move Phrase Mark Start to Next Measure", "Move Phrase Mark Start to Prev Measure"},
         {42736, 42737, 42739, 42738}},
    };
    for (const auto& r : rows) {
        auto* pTool = dynamic_cast<CSpanningObjectTool*>(tools.GetTool(r.kind));
        ASSERT_NE(nullptr, pTool) << r.add;
        const CSpanToolLabels& labels = pTool->GetLabels();
        EXPECT_STREQ(r.add, labels.addLabel);
        EXPECT_EQ(r.moves[0], pTool->GetMoveLabel(TRUE, FALSE));
        EXPECT_EQ(r.moves[1], pTool->GetMoveLabel(TRUE, TRUE));
        EXPECT_EQ(r.moves[2], pTool->GetMoveLabel(FALSE, FALSE));
        EXPECT_EQ(r.moves[3], pTool->GetMoveLabel(FALSE, TRUE));
        const UINT ids[4] = {labels.endNext, labels.endPrevious, labels.startNext,
                             labels.startPrevious};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.commands[i], ids[i]) << r.add << " " << i;
            EXPECT_TRUE(pTool->OnCmdMsg(ids[i], CmdCode::Probe, nullptr)) << ids[i];
        }
    }
    // The page-layout tool's labels.
    const char* const adds[] = {"Add Page Break", "Add System Break",
                                "Keep Measure With Previous", "Keep System With Previous"};
    const char* const deletes[] = {"Delete Page Break", "Delete System Break",
                                   "Do Not Keep Measure With Previous",
                                   "Do Not Keep System With Previous"};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_STREQ(adds[k - 1], CLayoutTool::AddLabel(k));
        EXPECT_STREQ(deletes[k - 1], CLayoutTool::DeleteLabel(k));
    }
    // The graph tool's stroke labels carry the kind's name.
    auto* pGraph = static_cast<CContinuousEventTool*>(tools.GetTool(ToolKind::Graph));
    pGraph->LoadValueKindInfo(RUNTIME_CLASS(CEventControlChange), 7);
    const std::pair<UINT, const char*> strokes[] = {{ID_GRAPH_DRAW_LINE, "Draw Volume LINE"},
                                                    {ID_GRAPH_DRAW_CONSTANT,
                                                     "Draw Volume Constant Value"},
                                                    {ID_GRAPH_DRAW_CURVE, "Draw Volume Curve"},
                                                    {ID_GRAPH_ERASE, "Erase Volume"}};
    for (const auto& [nMode, pszLabel] : strokes) {
        pGraph->OnCmdMsg(nMode, CmdCode::Command, nullptr);
        EXPECT_EQ(pszLabel, pGraph->GetStrokeLabel());
    }
    CTunewrightMainFrame::s_makeTools = nullptr;
}

} // namespace
} // namespace QV::test
