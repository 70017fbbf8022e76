// The tools over an engraved score: the typed-key matcher, the duration arithmetic, the
// accent tool's chosen pair and its checks, a click that adds an accent and Delete that
// removes it in one undo step, a note and its rest replaced by a staccato note, and hover
// feedback drawn and erased over the window's saved pixels.
#include "ToolTestSupport.h"

#include "app/shell/frames/StatusBar.h"
#include "app/tools/AccentTool.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/Ennote.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/music/Location.h"
#include "platform/gdi/DC.h"
#include "tests/common/BuildFolders.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace QV::test {
namespace {

class ToolTest : public ToolFixture {
public:
    CAccentTool& Accent() { return *static_cast<CAccentTool*>(Mgr().GetTool(ToolKind::Accent)); }
    CChord* ChordAt(int nTick) {
        const int nMeasure = nTick / 1920;
        return view->GetScore()->FindChord(track, nMeasure, TIMEVALUE(nTick % 1920), 0);
    }
    // The chord's middle in the window's pixels.
    QPoint Centre(CNotation* pObject) {
        CToolDCPtr dc(view->CreateDurevaDC());
        RECT r = pObject->CalcAbsoluteRect(dc.get());
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }
    // Chooses the accent tool on its palette; the mouse mode becomes add.
    void ChooseAccentTool() {
        ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
        QTest::keyClick(view.get(), 'A', Qt::ShiftModifier);
        ASSERT_EQ(&Accent(), Mgr().GetCurrentTool(0));
        ASSERT_TRUE(frame->IsAddMode());
    }
    int Articulations(CChord* pChord, int* pFirst = nullptr, int* pSecond = nullptr) {
        CEngraveArticulation* pRecord = CAccentTool::FindRecord(pChord, nullptr, false);
        if (pFirst != nullptr)
            *pFirst = pRecord == nullptr ? kNoArticulation : pRecord->m_nFirstCode;
        if (pSecond != nullptr)
            *pSecond = pRecord == nullptr ? kNoArticulation : pRecord->m_nSecondCode;
        if (pRecord == nullptr)
            return 0;
        return (pRecord->m_nFirstCode != kNoArticulation) +
               (pRecord->m_nSecondCode != kNoArticulation);
    }
};

TEST(ToolArithmetic, ComputeDurationAddsDotsThenScalesTuplets) {
    struct Case {
        int base, dots, tuplet, ticks;
    };
    for (const Case& c : {Case{480, 1, 0, 720}, Case{480, 0, 3, 320}, Case{480, 2, 5, 672},
                          Case{1920, 3, 0, 3600}, Case{100, 0, 3, 66}, Case{480, 0, 7, 480}}) {
        EXPECT_EQ(c.ticks, CTool::ComputeDuration(c.base, c.dots, c.tuplet))
            << c.base << " " << c.dots << " " << c.tuplet;
    }
}

TEST_F(ToolTest, TheKeyMatcherFindsExactTextsAndWaitsForBeginnings) {
    struct Case {
        const char* typed;
        UINT command;
        BOOL bNoMatch;
    };
    const Case cases[] = {
        {".", 9100, FALSE}, {"d", 0, FALSE},      {"db", 9107, FALSE}, {"x", 0, TRUE},
        {"r", 0, FALSE},    {"r.", 42823, FALSE}, {"]", 9110, FALSE},  {"dx", 0, TRUE},
    };
    for (const Case& c : cases) {
        BOOL bNoMatch = 2;
        EXPECT_EQ(c.command, Accent().MatchKeyCommand(c.typed, &bNoMatch)) << c.typed;
        EXPECT_EQ(c.bNoMatch, bNoMatch) << c.typed;
    }
}

TEST_F(ToolTest, TypedKeysSendTheAccentCommandsAndTheRestGoesOn) {
    ChooseAccentTool();
    Accent().OnArticulationCommand(9103); // the pair was (medium accent, none): now empty
    ASSERT_EQ(kArticulationNone, Accent().GetFirstKind());
    // "d" waits, "b" completes "db": down bow.
    EXPECT_TRUE(Accent().OnChar(view.get(), 'd', 1, FALSE, FALSE));
    EXPECT_EQ("d", Mgr().GetTypedText());
    EXPECT_TRUE(Accent().OnChar(view.get(), 'b', 1, FALSE, FALSE));
    EXPECT_EQ(7, Accent().GetFirstKind());
    EXPECT_EQ("", Mgr().GetTypedText());
    // "d" then "x": both go, "x" alone matches nothing and goes on to the palette.
    EXPECT_TRUE(Accent().OnChar(view.get(), 'd', 1, FALSE, FALSE));
    EXPECT_FALSE(Accent().OnChar(view.get(), 'x', 1, FALSE, FALSE));
    EXPECT_EQ("", Mgr().GetTypedText());
    // "d" then "." : the full stop alone is staccato.
    EXPECT_TRUE(Accent().OnChar(view.get(), 'd', 1, FALSE, FALSE));
    EXPECT_TRUE(Accent().OnChar(view.get(), '.', 1, FALSE, FALSE));
    EXPECT_EQ(7, Accent().GetFirstKind());
    EXPECT_EQ(0, Accent().GetSecondKind());
}

TEST_F(ToolTest, TheChosenPairOfArticulationsFollowsTheButtons) {
    ChooseAccentTool();
    Accent().OnArticulationCommand(9103);
    struct Step {
        UINT command;
        int first, second;
    };
    const Step steps[] = {{9103, 3, 99},  {9109, 3, 9},   {9101, 1, 3}, {9103, 1, 99},
                          {9101, 99, 99}, {9110, 10, 99}, {9100, 10, 0}};
    for (const Step& s : steps) {
        Accent().OnArticulationCommand(s.command);
        EXPECT_EQ(s.first, Accent().GetFirstKind()) << s.command;
        EXPECT_EQ(s.second, Accent().GetSecondKind()) << s.command;
    }
    CCmdUI ui(9100);
    Accent().OnUpdateArticulation(&ui);
    EXPECT_EQ(1, ui.m_check.value_or(-1));
}

TEST_F(ToolTest, AClickAddsTheAccentAndDeleteRemovesItInOneUndoStep) {
    ChooseAccentTool();
    CChord* pChord = ChordAt(1920);
    ASSERT_NE(nullptr, pChord);
    ASSERT_EQ(0, Articulations(pChord));
    const Bytes before = Current();
    CUndoManager* pUndo = song->GetUndoManager();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pChord));
    pChord = ChordAt(1920);
    ASSERT_NE(nullptr, pChord);
    int nFirst = 0;
    EXPECT_EQ(1, Articulations(pChord, &nFirst));
    EXPECT_EQ(3, nFirst);
    EXPECT_STREQ("Add Accent", pUndo->GetLastTransaction()->GetNameText());
    const Bytes accented = Current();
    ASSERT_FALSE(SameBytes(before, accented));
    // The click selected the chord; Delete takes its accent away as one step.
    ASSERT_EQ(1, view->GetScore()->GetSelection()->GetSelectedCount());
    QTest::keyClick(view.get(), Qt::Key_Delete);
    EXPECT_EQ(0, Articulations(ChordAt(1920)));
    EXPECT_STREQ("Delete Accent or Fermata", pUndo->GetLastTransaction()->GetNameText());
    const Bytes deleted = Current();
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(accented, Current()));
    EXPECT_EQ(1, Articulations(ChordAt(1920)));
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(pUndo->Redo());
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(deleted, Current()));
}

TEST_F(ToolTest, ANoteFollowedByARestBecomesALongerStaccatoInOneUndoStep) {
    // Measure 1: G at 0 with a quarter rest after it, B, then C at the end, with the empty
    // measure 2 after it.
    CScore* pScore = view->GetScore();
    for (const int nTick : {1920, 2880, 3360}) {
        ASSERT_NE(nullptr, ChordAt(nTick));
        pScore->SelectNotation(ChordAt(nTick), FALSE);
    }
    struct Case {
        const char* what;
        int nTick;
        int nArticulations;
        const char* written; // where the note is written to end, measure:ticks
    };
    const Case cases[] = {
        {"G takes over the rest: its unit on the first beat is the measure", 1920, 1, "1:960"},
        {"B is followed by a note: unchanged", 2880, 0, "1:1440"},
        {"C's unit on the last beat is a beat: the next measure's rest stays", 3360, 1, "2:0"},
    };
    // The written end and the sounding end of the note at the chord.
    auto ends = [&](const CChord* pChord) {
        const auto* pNote =
            static_cast<const CEngraveNote*>(pChord->GetFirstNoteHead()->GetEngrave());
        const CLocation release = pNote->GetLastPiece()->GetRelease();
        return std::to_string(release.m_nMeasure) + ":" +
               std::to_string(release.m_offset.GetTicks()) + " sounding to " +
               std::to_string(pNote->GetReleaseTick());
    };
    const Bytes before = Current();
    CUndoManager* pUndo = song->GetUndoManager();
    Accent().ReplaceNoteAndRestWithStaccato();
    EXPECT_STREQ("Change Note and Rest to Stacatto Note",
                 pUndo->GetLastTransaction()->GetNameText());
    const Bytes after = Current();
    ASSERT_FALSE(SameBytes(before, after));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pChord = ChordAt(c.nTick);
        ASSERT_NE(nullptr, pChord);
        int nFirst = kNoArticulation;
        EXPECT_EQ(c.nArticulations, Articulations(pChord, &nFirst));
        if (c.nArticulations > 0) {
            EXPECT_EQ(0, nFirst);
        }
        // Written on; sounding as played.
        EXPECT_EQ(std::string(c.written) + " sounding to " + std::to_string(c.nTick + 480),
                  ends(pChord));
    }
    // One undo gives the song back byte for byte.
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(after, Current()));
}

TEST_F(ToolTest, ARestTakesOnlyAFermata) {
    ChooseAccentTool();
    CChord* pRest = view->GetScore()->FindChord(track, 1, TIMEVALUE(480), 0);
    ASSERT_NE(nullptr, pRest);
    ASSERT_TRUE(pRest->IsRest());
    const Bytes before = Current();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pRest));
    EXPECT_EQ("Cannot add accent to rest", frame->GetStatusBar()->GetMessageText());
    EXPECT_TRUE(SameBytes(before, Current()));
    Accent().OnArticulationCommand(9103); // none
    Accent().OnArticulationCommand(9109); // fermata alone
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pRest));
    int nFirst = 0;
    EXPECT_EQ(1, Articulations(view->GetScore()->FindChord(track, 1, TIMEVALUE(480), 0), &nFirst));
    EXPECT_EQ(9, nFirst);
    EXPECT_STREQ("Add Fermata", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    // Without a chosen accent a click explains what to do.
    Accent().OnArticulationCommand(9109);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pRest));
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("Select one or two accents that will be added to chords where you click the mouse.",
              messages.back());
}

TEST_F(ToolTest, TheChecksOfASelectionAreAllNoneOrMixed) {
    CChord* pFirst = ChordAt(1920);
    CChord* pSecond = ChordAt(2880);
    ASSERT_NE(nullptr, pFirst);
    ASSERT_NE(nullptr, pSecond);
    CScore* pScore = view->GetScore();
    auto check = [&](UINT nID) {
        CCmdUI ui(nID);
        Accent().OnUpdateArticulation(&ui);
        return ui.m_check.value_or(-1);
    };
    pScore->SelectNotation(pFirst, FALSE);
    pScore->SelectNotation(pSecond, FALSE);
    ASSERT_TRUE(frame->IsSelectMode());
    EXPECT_EQ(0, check(9103));
    // One of the two: indeterminate; pressing the button gives it to both.
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(pFirst, FALSE);
    Accent().OnArticulationCommand(9103);
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(ChordAt(1920), FALSE);
    pScore->SelectNotation(ChordAt(2880), FALSE);
    EXPECT_EQ(2, check(9103));
    EXPECT_STREQ("Add Accent", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    Accent().OnArticulationCommand(9103);
    EXPECT_EQ(1, check(9103));
    EXPECT_EQ(0, check(9100));
    // Pressed again with all of them accented: removed from all.
    Accent().OnArticulationCommand(9103);
    EXPECT_EQ(0, check(9103));
    EXPECT_STREQ("Remove Accent or Fermata",
                 song->GetUndoManager()->GetLastTransaction()->GetNameText());
}

// A tool whose feedback is a filled box around the point.
class CBoxFeedbackTool : public CTableTool {
public:
    using CTableTool::CTableTool;
    BOOL DrawFeedback(CQLView*, CDurevaDC* pDC, int x, int y, BOOL bMeasureOnly) override {
        POINT p{x, y};
        pDC->GetDC()->DPtoLP(&p);
        if (bMeasureOnly) {
            m_feedbackRect = RECT{p.x - 60, p.y - 60, p.x + 60, p.y + 60};
            return TRUE;
        }
        pDC->GetDC()->FillSolidRect(&m_feedbackRect, RGB(200, 0, 0));
        return TRUE;
    }
};

TEST_F(ToolTest, HoverFeedbackIsErasedFromTheSavedPixels) {
    CBoxFeedbackTool tool(frame.get(), ToolKind::Text);
    view->PaintNow();
    const QImage clean = view->Surface().Image().copy();
    CChord* pChord = ChordAt(1920);
    ASSERT_NE(nullptr, pChord);
    const QPoint onStaff = Centre(pChord);
    ASSERT_TRUE(tool.OnMouseMove(view.get(), 0, onStaff.x(), onStaff.y()));
    ASSERT_TRUE(tool.HasSavedPixels());
    EXPECT_NE(clean, view->Surface().Image());
    EXPECT_EQ(RGB(200, 0, 0), view->Surface().GetPixel(onStaff.x(), onStaff.y()));
    // A move along the staff erases the box before it draws the next.
    tool.OnMouseMove(view.get(), 0, onStaff.x() + 7, onStaff.y() + 3);
    const QImage moved = view->Surface().Image().copy();
    // Off the staves the feedback goes and the window is as it was, pixel for pixel.
    tool.OnMouseMove(view.get(), 0, 2, 2);
    EXPECT_FALSE(tool.HasSavedPixels());
    EXPECT_EQ(clean, view->Surface().Image());
    EXPECT_NE(clean, moved);
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/hover_feedback.png";
    ASSERT_TRUE(moved.save(QString::fromStdString(png)));

    // A tool without feedback saves and changes nothing.
    CTableTool plain(frame.get(), ToolKind::Text);
    plain.OnMouseMove(view.get(), 0, onStaff.x(), onStaff.y());
    EXPECT_FALSE(plain.HasSavedPixels());
    EXPECT_EQ(clean, view->Surface().Image());
}

TEST_F(ToolTest, DeletingAnEmptySelectionIsNoUndoStep) {
    CTool* pTool = Mgr().GetTool(ToolKind::Clef);
    const int nDepth = song->GetUndoManager()->GetTransactionCount();
    pTool->DeleteSelection();
    EXPECT_EQ(nDepth, song->GetUndoManager()->GetTransactionCount());
}

TEST_F(ToolTest, TheToolMenuStandsAfterRegionAndTheDefaultToolIsNeverCurrent) {
    CTool* pBefore = Mgr().GetCurrentToolPtr();
    Mgr().SetCurrentTool(Mgr().GetDefaultTool());
    EXPECT_EQ(pBefore, Mgr().GetCurrentToolPtr());
    QMenuBar* pBar = frame->menuBar();
    const int nRegion = GetToolMenuPosition(pBar);
    ASSERT_GT(nRegion, 0);
    EXPECT_EQ(QStringLiteral("&Object"), pBar->actions()[nRegion]->text());
    Mgr().SetCurrentTool(&Accent());
    EXPECT_EQ(QStringLiteral("&Accent"), pBar->actions()[nRegion]->text());
    EXPECT_EQ(QStringLiteral("&Window"), pBar->actions()[nRegion + 1]->text());
    // The default tool's context menu tells the user to select first.
    Mgr().GetDefaultTool()->ShowContextMenu();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("First select an object with the mouse before using this button to update the "
              "object properties.",
              messages.back());
}

} // namespace
} // namespace QV::test
