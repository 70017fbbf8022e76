// The barline tool on a real score view: styles, repeats and endings by clicks and by
// commands on the selection, each an undo step that gives back the song's exact bytes; a
// click that changes nothing opens no command; splitting and joining measures.
#include "StructureTestSupport.h"

#include "app/tools/BarlineTool.h"
#include "app/tools/StructureDialogs.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace QV::test {
namespace {

class BarlineToolTest : public ToolFixture {
public:
    BarlineToolTest() : ToolFixture(2, 1100, 700) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
    }
    ~BarlineToolTest() override { CEndingRequest::s_hook = nullptr; }

    CBarlineTool& Tool() {
        return *static_cast<CBarlineTool*>(Mgr().GetTool(ToolKind::Barline));
    }
    void ChooseTool() {
        ASSERT_TRUE(Palette().SwitchToPalette(1603, 0, 0));
        ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
        ASSERT_TRUE(frame->IsAddMode());
    }
    void ClickMeasure(int nMeasure, int nTicks = 480) {
        StructureClick(view.get(), StructurePointAt(view.get(), track, nMeasure, nTicks, 4));
    }
    // The style of the barline that ends the measure (single without a record).
    int StyleAt(int nMeasure) {
        CEngraveBarline* p = conductor->GetEngraveBarline(nMeasure, nullptr, false);
        return p == nullptr ? kBarSingle : p->GetStyle();
    }
    const CConductorMeasure* M(int n) { return conductor->GetConductorMeasure(n); }
    std::string UndoName() {
        char name[256] = {};
        song->GetUndoManager()->GetUndoDescription(name, sizeof name);
        return name;
    }
    int Steps() { return song->GetUndoManager()->GetTransactionCount(); }
    void Send(UINT nCommand) { Tool().OnCmdMsg(nCommand, CmdCode::Command, nullptr); }
};

TEST(BarlineToolTable, StylesCommandsAndTypedShortcuts) {
    const int styles[][2] = {{0, 35302}, {1, 35303}, {2, 35305}, {3, 35304},
                             {4, 35306}, {5, 35307}, {6, 35308}};
    for (const auto& row : styles) {
        EXPECT_EQ(row[1], CBarlineTool::CommandOfStyle(row[0]));
        EXPECT_EQ(row[0], CBarlineTool::StyleOfCommand(static_cast<UINT>(row[1])));
    }
    EXPECT_EQ(-1, CBarlineTool::CommandOfStyle(7));
    EXPECT_EQ(-1, CBarlineTool::CommandOfStyle(-1));
    EXPECT_EQ(0, CBarlineTool::StyleOfCommand(35300));
    EXPECT_EQ(0, CBarlineTool::StyleOfCommand(35309));

    CBarlineTool tool(nullptr);
    int nCount = 0;
    const CKeyCommand* pTable = tool.GetKeyCommandTable(&nCount);
    const char* keys[] = {"|", "1", "2", "d", ".", "-", "mb", "ab",
                          "sb", "eb", "es", "sr", "er", "en", "sm"};
    const UINT commands[] = {35302, 35302, 35303, 35303, 35307, 35308, 43719, 42229,
                             35304, 35305, 35306, 35320, 35324, 42842, 41067};
    ASSERT_EQ(static_cast<int>(std::size(keys)), nCount);
    for (int i = 0; i < nCount; ++i) {
        EXPECT_STREQ(keys[i], pTable[i].keys);
        EXPECT_EQ(commands[i], pTable[i].command);
    }
}

TEST_F(BarlineToolTest, ClicksSetStylesAndRepeatsEachOneUndoStep) {
    ChooseTool();
    std::vector<Bytes> steps{Current()};
    std::vector<std::string> labels;
    auto step = [&](const char* what) {
        steps.push_back(Current());
        labels.push_back(UndoName());
        EXPECT_FALSE(SameBytes(steps[steps.size() - 2], steps.back())) << what;
    };

    // A double barline at the end of measure 2.
    Send(35303);
    ClickMeasure(2);
    EXPECT_EQ(kBarDouble, StyleAt(2));
    step("double");
    // The same click again changes nothing and adds no step.
    const int nSteps = Steps();
    ClickMeasure(2);
    EXPECT_EQ(nSteps, Steps());
    EXPECT_TRUE(SameBytes(steps.back(), Current()));

    // The start barline ends the previous measure; in the first measure, its own.
    Send(35304);
    ClickMeasure(3);
    EXPECT_EQ(kBarStart, StyleAt(2));
    step("start barline before measure 3");
    ClickMeasure(0);
    EXPECT_EQ(kBarStart, StyleAt(0));
    step("start barline of measure 0");

    // An end repeat on measure 1 makes its barline an end barline; a start repeat on
    // measure 2 then makes that same barline end-and-start, and removing it an end again.
    Send(35302);
    Send(35324);
    ClickMeasure(1);
    EXPECT_TRUE(M(1)->IsEndRepeat());
    EXPECT_EQ(kBarEnd, StyleAt(1));
    step("end repeat");
    Send(35324);
    Send(35320);
    ClickMeasure(2);
    EXPECT_TRUE(M(2)->IsStartRepeat());
    EXPECT_EQ(kBarEndAndStart, StyleAt(1));
    step("start repeat");
    Send(35320);
    ClickMeasure(2);
    EXPECT_FALSE(M(2)->IsStartRepeat());
    EXPECT_EQ(kBarEnd, StyleAt(1));
    step("start repeat removed");

    // The start repeat's click also set measure 2's own start barline back to single,
    // the first difference, which names the step.
    EXPECT_EQ((std::vector<std::string>{"Set Barline", "Set Barline", "Set Barline",
                                        "Add Ending Repeat", "Set Barline",
                                        "Remove Starting Repeat"}),
              labels);
    CUndoManager* pUndo = song->GetUndoManager();
    for (size_t i = steps.size() - 1; i > 0; --i) {
        ASSERT_TRUE(pUndo->Undo()) << i;
        EXPECT_TRUE(SameBytes(steps[i - 1], Current())) << "undo of step " << i;
    }
    for (size_t i = 1; i < steps.size(); ++i) {
        ASSERT_TRUE(pUndo->Redo()) << i;
        EXPECT_TRUE(SameBytes(steps[i], Current())) << "redo of step " << i;
    }
}

TEST_F(BarlineToolTest, AnEndingClickAsksItsNumbersAndCancelLeavesTheSongAlone) {
    ChooseTool();
    int nAnswer = IDCANCEL;
    int nAsked = 0;
    CEndingRequest::s_hook = [&](CEndingRequest& r) {
        ++nAsked;
        EXPECT_EQ(3, r.m_nMeasure);
        EXPECT_EQ(0, r.m_nNumbers);
        EXPECT_EQ(1, r.m_nLength);
        EXPECT_FALSE(r.m_bOpen);
        r.m_nNumbers = 2;
        return nAnswer;
    };
    Send(42842);
    ASSERT_TRUE(Tool().IsEndingOn());
    const Bytes before = Current();
    const int nSteps = Steps();
    ClickMeasure(3);
    EXPECT_EQ(1, nAsked);
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(nSteps, Steps());

    nAnswer = IDOK;
    ClickMeasure(3);
    EXPECT_EQ(2, M(3)->GetEndingNumbers());
    EXPECT_EQ(1, M(3)->GetEndingSpan());
    EXPECT_EQ("Add Ending Number", UndoName());
    // A measure with an ending that otherwise matches the tool: nothing to do.
    const Bytes with = Current();
    ClickMeasure(3);
    EXPECT_EQ(2, nAsked);
    EXPECT_TRUE(SameBytes(with, Current()));
    // With the switch off, a click takes the ending away.
    Send(35302);
    EXPECT_FALSE(Tool().IsEndingOn());
    ClickMeasure(3);
    EXPECT_EQ(0, M(3)->GetEndingNumbers());
    EXPECT_EQ("Remove Ending Number", UndoName());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(with, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(BarlineToolTest, SplitAndJoinMeasures) {
    ChooseTool();
    const int nCount = conductor->GetMeasureCount();
    const Bytes before = Current();
    Send(41067);
    ASSERT_TRUE(Tool().IsSplitMode());
    // Esc leaves split mode without a change.
    EXPECT_TRUE(Tool().OnKeyDown(view.get(), VK_ESCAPE, 1, FALSE, FALSE));
    EXPECT_FALSE(Tool().IsSplitMode());
    EXPECT_TRUE(SameBytes(before, Current()));

    // A split at the second beat of measure 1: a quarter and a dotted half.
    Send(41067);
    StructureClick(view.get(), StructurePointAt(view.get(), track, 1, 480, 4, 0));
    EXPECT_FALSE(Tool().IsSplitMode());
    ASSERT_EQ(nCount + 1, conductor->GetMeasureCount());
    EXPECT_EQ(480, conductor->GetMeasureLength(1).GetTicks());
    EXPECT_EQ(1440, conductor->GetMeasureLength(2).GetTicks());
    EXPECT_EQ("Split Measure", UndoName());
    const Bytes split = Current();

    // Deleting the barline between them joins them again.
    ASSERT_TRUE(frame->IsAddMode());
    frame->GetMouseModeMgr().OnSelectMode();
    ASSERT_FALSE(frame->IsAddMode());
    CBarline* pBarline = view->GetScore()->FindVerticalMeasure(1)->FindBarlineAt(g_tvMeasureEnd);
    ASSERT_NE(nullptr, pBarline);
    view->GetScore()->SelectNotation(pBarline, FALSE);
    Tool().DeleteSelection();
    EXPECT_EQ("Join Measure With Next", UndoName());
    EXPECT_EQ(nCount, conductor->GetMeasureCount());
    EXPECT_EQ(1920, conductor->GetMeasureLength(1).GetTicks());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(split, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(BarlineToolTest, SelectedBarlinesTakeStylesAndRepeats) {
    ChooseTool();
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    auto barline = [&](int nMeasure) {
        return pScore->FindVerticalMeasure(nMeasure)->FindBarlineAt(g_tvMeasureEnd);
    };
    auto select = [&](std::initializer_list<int> measures) {
        pScore->ClearSelection(FALSE);
        for (int m : measures) {
            ASSERT_NE(nullptr, barline(m)) << m;
            pScore->SelectNotation(barline(m), FALSE);
        }
    };
    auto state = [&](UINT nCommand) {
        CCmdUI ui(nCommand);
        Tool().OnCmdMsg(nCommand, CmdCode::UpdateUI, &ui);
        return ui.m_check.value_or(-1);
    };
    const Bytes before = Current();
    select({1, 2});
    EXPECT_EQ(1, state(35302));
    EXPECT_EQ(0, state(35303));
    Send(35303);
    EXPECT_EQ("Set Barline Style", UndoName());
    EXPECT_EQ(kBarDouble, StyleAt(1));
    EXPECT_EQ(kBarDouble, StyleAt(2));
    select({1, 3});
    EXPECT_EQ(2, state(35303));
    const Bytes doubled = Current();

    // The lowest selected barline's next measure takes the start repeat; the highest
    // barline's measure the end repeat.
    Send(35320);
    EXPECT_EQ("Add Starting Repeat", UndoName());
    EXPECT_TRUE(M(2)->IsStartRepeat());
    select({1, 3});
    Send(35324);
    EXPECT_EQ("Add Ending Repeat", UndoName());
    EXPECT_TRUE(M(3)->IsEndRepeat());
    // A style set on a barline clears the repeats around it.
    select({1});
    Send(35302);
    EXPECT_FALSE(M(2)->IsStartRepeat());
    EXPECT_EQ(kBarSingle, StyleAt(1));

    CUndoManager* pUndo = song->GetUndoManager();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pUndo->Undo()) << i;
    EXPECT_TRUE(SameBytes(doubled, Current()));
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
