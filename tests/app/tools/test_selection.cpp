// Selection as the user makes it on a real score view: a select-mode click on a note head
// selects it and draws it selected; a sweep selects what it covers; Delete removes what is
// shown selected and says so; undo gives back the song's bytes and the page as it was.
#include "StructureTestSupport.h"
#include "ToolTestSupport.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/StatusBar.h"
#include "app/tools/ToolTables.h"
#include "app/shell/frames/MouseModes.h"
#include "app/view/TunewrightView.h"
#include "engine/layout/Engrsong.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "platform/gdi/DC.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace QV::test {
namespace {


class SelectionTest : public ToolFixture {
public:
    SelectionTest() : ToolFixture(0, 1100, 700) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
    }

    CNoteHead* HeadAt(int nMeasure, int nTicks) {
        CChord* pChord = view->GetScore()->FindChord(track, nMeasure, TIMEVALUE(nTicks), 0);
        return pChord != nullptr && !pChord->GetNoteHeads().empty()
                   ? pChord->GetNoteHeads().front()
                   : nullptr;
    }

    // The window point at the middle of the head's glyph (its rectangle without the stem,
    // the accidentals and the dots).
    QPoint PointOnHead(CNoteHead* pHead) {
        CToolDCPtr dc(view->CreateDurevaDC());
        const RECT r = pHead->CalcAbsoluteExtendedRect(dc.get());
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }

    // The rest that fills the measure, or null.
    CChord* RestAt(int nMeasure) {
        CChord* pChord = view->GetScore()->FindChord(track, nMeasure, TIMEVALUE(0), 0);
        return pChord != nullptr && pChord->IsRest() ? pChord : nullptr;
    }

    // A select-mode click on the middle of the object.
    void ClickOn(CNotation* pObject, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QPoint at;
        {
            CToolDCPtr dc(view->CreateDurevaDC());
            const RECT r = pObject->CalcAbsoluteRect(dc.get());
            POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            dc->GetDC()->LPtoDP(&p);
            at = QPoint(p.x, p.y);
        }
        QTest::mouseMove(view.get(), at);
        QTest::mousePress(view.get(), Qt::LeftButton, mods, at);
        QTest::mouseRelease(view.get(), Qt::LeftButton, mods, at);
    }

    // The song the command left is as its engraving has it (engraving every measure again
    // changes nothing), and the command's undo gives back the bytes before it.
    void ExpectEngravedAndUndoneTo(const Bytes& before) {
        const Bytes after = Current();
        MarkMeasuresToEngrave(song.get(), 0, conductor->GetMeasureCount() - 1, true);
        view->Relayout(-1, 0, 0);
        Settle();
        EXPECT_TRUE(SameBytes(after, Current()));
        DocumentUndo(true);
        EXPECT_TRUE(SameBytes(before, Current()));
    }

    QImage Shot(const char* name) {
        view->PaintNow();
        QImage image = view->Surface().Image().copy();
        QDir().mkpath(QStringLiteral("/tmp/shots/selection"));
        image.save(QStringLiteral("/tmp/shots/selection/") + QString::fromLatin1(name));
        return image;
    }
};

TEST_F(SelectionTest, AClickOnANoteHeadSelectsItAndDrawsItSelected) {
    frame->GetMouseModeMgr().OnSelectMode();
    ASSERT_FALSE(frame->IsAddMode());
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    CNoteHead* pHead = HeadAt(1, 960);
    ASSERT_NE(nullptr, pHead);
    const QImage before = Shot("0_unselected.png");
    const QPoint at = PointOnHead(pHead);
    QTest::mouseMove(view.get(), at);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(1, pScore->GetSelectionCount());
    pHead = HeadAt(1, 960);
    ASSERT_NE(nullptr, pHead);
    EXPECT_TRUE(pHead->IsSelectedFlag());
    const QImage after = Shot("1_selected.png");
    EXPECT_NE(before, after) << "the selected head is drawn otherwise";
}

// The click selects, Delete removes what is drawn selected, and undo gives back the song's
// bytes and the page as it was drawn.
TEST_F(SelectionTest, DeleteRemovesTheClickedNoteAndUndoGivesBackTheSongAndThePage) {
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    const QImage unselected = Shot("0_before_click.png");
    const QPoint at = PointOnHead(HeadAt(1, 960));
    QTest::mouseMove(view.get(), at);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(1, pScore->GetSelectionCount());
    const QImage selected = Shot("1_before_delete_selected.png");
    const int nDepth = pUndo->GetTransactionCount();
    QTest::keyClick(view.get(), Qt::Key_Delete);
    pScore->WaitForRepaginationPause();
    EXPECT_EQ(nullptr, HeadAt(1, 960)) << "the selected B is gone";
    EXPECT_NE(nullptr, HeadAt(1, 0)) << "the G stays";
    EXPECT_NE(nullptr, HeadAt(1, 1440)) << "the C stays";
    EXPECT_EQ(nDepth + 1, pUndo->GetTransactionCount());
    EXPECT_FALSE(SameBytes(before, Current()));
    ASSERT_NE(nullptr, frame->GetStatusBar());
    EXPECT_EQ("Deleted 1 note", frame->GetStatusBar()->GetMessageText());
    const QImage deleted = Shot("2_after_delete.png");
    EXPECT_NE(selected, deleted);
    // Undo as the program's document does it: the step, then the views told.
    ASSERT_TRUE(pUndo->Undo());
    doc->UpdateAllViews(nullptr, kHintUndone);
    pScore->WaitForRepaginationPause();
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_NE(nullptr, HeadAt(1, 960));
    pScore->ClearSelection(FALSE);
    const QImage undone = Shot("3_after_undo.png");
    EXPECT_TRUE(undone == unselected) << "the page is drawn as it was before the click";
}

// An object that cannot go clicked in select mode and Delete pressed: the song stays as it
// was, no undo step is left and the status bar claims no deletion; the object is still
// drawn. The first measure's clef cannot go, nor the rest of the first measure: Delete
// Rest gives a rest's time to the chord before it, and there is none.
TEST_F(SelectionTest, DeleteWithNothingThatCanGoLeavesNoUndoStep) {
    struct Case {
        const char* what;
        std::function<CNotation*()> find;
    };
    CScore* pScore = view->GetScore();
    const Case cases[] = {
        {"the first clef",
         [&]() -> CNotation* {
             CMeasure* pMeasure = pScore->GetStaffMeasure(track, 0);
             return pMeasure != nullptr ? pMeasure->FindStartClef() : nullptr;
         }},
        {"the first measure's rest", [&]() -> CNotation* {
             CChord* pRest = pScore->FindChord(track, 0, TIMEVALUE(0), 0);
             return pRest != nullptr && pRest->IsRest() ? pRest : nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame->GetMouseModeMgr().OnSelectMode();
        pScore->ClearSelection(FALSE);
        CNotation* pObject = c.find();
        ASSERT_NE(nullptr, pObject);
        ClickOn(pObject);
        ASSERT_EQ(1, pScore->GetSelectionCount());
        ASSERT_EQ(pObject, pScore->GetSelection()->GetSelectedObjects().front());
        CUndoManager* pUndo = song->GetUndoManager();
        const Bytes before = Current();
        const int nSteps = pUndo->GetTransactionCount();
        frame->GetStatusBar()->SetStatusText("");
        QTest::keyClick(view.get(), Qt::Key_Delete);
        const std::string status = frame->GetStatusBar()->GetMessageText();
        Settle();
        EXPECT_EQ(nSteps, pUndo->GetTransactionCount()) << "no undo step";
        EXPECT_TRUE(SameBytes(before, Current()));
        EXPECT_EQ(std::string::npos, status.find("deleted")) << status;
        EXPECT_NE(nullptr, c.find());
    }
    Shot("4_clef_after_delete.png");
}

// The rest of measure 2 deleted: the C before it sounds on to the end of measure 2, and
// the song the command leaves is as its engraving has it (engraving every measure again
// changes nothing), so that no later command's engraving changes it in that command's
// step. The measure after the rest is the one its note's end was rebuilt in.
TEST_F(SelectionTest, DeleteOfARestLeavesTheSongEngraved) {
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    CChord* pRest = RestAt(2);
    ASSERT_NE(nullptr, pRest);
    ClickOn(pRest);
    ASSERT_EQ(1, pScore->GetSelectionCount());
    const Bytes before = Current();
    QTest::keyClick(view.get(), Qt::Key_Delete);
    Settle();
    CChord* pTied = pScore->FindChord(track, 2, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pTied);
    EXPECT_FALSE(pTied->IsRest()) << "the C sounds on through measure 2";
    ExpectEngravedAndUndoneTo(before);
}

// An accented note deleted: the rest left in its place keeps no accent, and the slice that
// held the note and its accent goes with them in the same step, so that engraving every
// measure again changes nothing (else a later command's engraving, or one after a dropped
// command, took the slice away outside any step of its own).
TEST_F(SelectionTest, DeleteOfAnAccentedNoteLeavesTheSongEngraved) {
    CScore* pScore = view->GetScore();
    ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
    QTest::keyClick(view.get(), 'A', Qt::ShiftModifier);
    ASSERT_EQ(Mgr().GetTool(ToolKind::Accent), Mgr().GetCurrentTool(0));
    ClickOn(pScore->FindChord(track, 1, TIMEVALUE(0), 0));
    Settle();
    ASSERT_STREQ("Add Accent", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    const Bytes accented = Current();
    // The click selected the chord; the note tool's Delete takes it (the accent tool's
    // takes the accent alone).
    ASSERT_EQ(1, pScore->GetSelectionCount());
    Palette().OnToolCommand(42243);
    ASSERT_EQ(Mgr().GetTool(ToolKind::Note), Mgr().GetCurrentTool(0));
    QTest::keyClick(view.get(), Qt::Key_Delete);
    Settle();
    ASSERT_EQ(nullptr, HeadAt(1, 0));
    ExpectEngravedAndUndoneTo(accented);
}

// The C that ends measure 1 and the rest of measure 2 selected, then Delete with a tool
// that deletes any selection: the note goes first, and the rest, whose time would go to the
// chord before it, finds that chord's note already deleted in the same step and leaves it
// alone. The undo gives back the bytes (a change of the deleted note came back with it).
TEST_F(SelectionTest, DeleteOfANoteAndTheRestAfterItUndoesExactly) {
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    CChord* pRest = RestAt(2);
    ASSERT_NE(nullptr, pRest);
    const QPoint c = PointOnHead(HeadAt(1, 1440));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, c);
    ClickOn(pRest, Qt::ShiftModifier);
    ASSERT_TRUE(HeadAt(1, 1440)->IsSelectedFlag());
    ASSERT_TRUE(pRest->IsSelectedFlag());
    // A tool of other objects deletes whatever is selected: the page-text tool's palette.
    frame->GetMouseModeMgr().OnAddMode();
    Palette().OnToolCommand(GetToolIdentity(ToolKind::PageText).command);
    ASSERT_EQ(2, pScore->GetSelectionCount());
    const Bytes before = Current();
    QTest::keyClick(view.get(), Qt::Key_Delete);
    Settle();
    EXPECT_EQ(nullptr, HeadAt(1, 1440));
    const Bytes deleted = Current();
    DocumentUndo(true);
    EXPECT_TRUE(SameBytes(before, Current()));
    DocumentUndo(false);
    EXPECT_TRUE(SameBytes(deleted, Current()));
}

// A rubber band dragged in select mode over the B and the C of measure 1 selects those two
// heads and not the G before them.
TEST_F(SelectionTest, ASweepSelectsTheHeadsItCovers) {
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    const QPoint g = PointOnHead(HeadAt(1, 0));
    const QPoint b = PointOnHead(HeadAt(1, 960));
    const QPoint c = PointOnHead(HeadAt(1, 1440));
    // From between the G and the B, above the staff, to past the C, below it.
    const QPoint from((g.x() + b.x()) / 2, std::min(b.y(), c.y()) - 40);
    const QPoint to(c.x() + 12, std::max(b.y(), c.y()) + 40);
    QTest::mouseMove(view.get(), from);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(view.get(), from + (to - from) * i / 8);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(HeadAt(1, 0)->IsSelectedFlag());
    EXPECT_TRUE(HeadAt(1, 960)->IsSelectedFlag());
    EXPECT_TRUE(HeadAt(1, 1440)->IsSelectedFlag());
    Shot("4_swept.png");
}

} // namespace
} // namespace QV::test
