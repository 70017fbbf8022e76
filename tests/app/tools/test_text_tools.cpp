// The text tools over an engraved score: two verses of lyrics typed under eight notes, a
// chord name on every beat with Tab, a title and a page-number footer, each object's
// typing one undo step; free texts and their size steps; the hover box of a sound change;
// a click after an undo took the hovered staff away; the in-place editor's colour, place,
// format commands while typing and the page-text field keys.
#include "StructureTestSupport.h"
#include "ToolTestSupport.h"

#include "Undo/src/Undotrns.h"
#include "app/tools/ChordNameTool.h"
#include "app/tools/LyricTool.h"
#include "app/tools/PageTextTool.h"
#include "app/tools/RehearsalMarkTool.h"
#include "app/tools/SoundChangeTool.h"
#include "app/tools/SymbolTool.h"
#include "app/tools/TextToolRequests.h"
#include "engine/engrave/Enfreetx.h"
#include "engine/notation/elements/Rehearsl.h"
#include "app/tools/TextTool.h"
#include "app/view/EditDialogs.h"
#include "app/view/EditTextCtl.h"
#include "app/shell/frames/EditCommands.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/texts/Freetext.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Trcklist.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"
#include "tests/common/BuildFolders.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace QV::test {
namespace {

class TextToolTest : public ToolFixture {
public:
    TextToolTest() : ToolFixture(0, 900, 700) {
        // Eight quarter notes in measures 2 and 3.
        for (int i = 0; i < 8; ++i)
            Note(2 + i / 4, (i % 4) * 480, 60 + 2 * i, 480);
        view->ReengraveAll();
        view->GetScore()->WaitForRepaginationPause();
        messages.clear();
        // As the document does: after each command the view lays out what changed.
        song->SetCallbacks(&TextToolTest::BeforeCommand, &TextToolTest::AfterCommand, this);
    }
    ~TextToolTest() override { song->SetCallbacks(CountBefore, CountAfter, &log); }
    static int BeforeCommand(CSong*, void*) { return 1; }
    static int AfterCommand(CSong* pSong, void* pArgument, int) {
        auto* pTest = static_cast<TextToolTest*>(pArgument);
        if (pSong->AnyMeasureNeedsEngraving())
            pTest->view->OnUpdate(nullptr, 1, nullptr);
        else if (pSong->AnyMeasureNeedsLayout())
            pTest->view->OnUpdate(nullptr, 4, nullptr);
        else if (pSong->ArePageTextsChanged())
            pTest->view->OnUpdate(nullptr, 5, nullptr);
        return 1;
    }
    template <class T> T& Tool(ToolKind kind) { return *static_cast<T*>(Mgr().GetTool(kind)); }
    void Choose(ToolKind kind) {
        frame->GetMouseModeMgr().OnAddMode();
        Mgr().SetCurrentTool(Mgr().GetTool(kind));
        ASSERT_EQ(Mgr().GetTool(kind), Mgr().GetCurrentTool(0));
    }
    CChord* ChordAt(int nMeasure, int nTick) {
        return view->GetScore()->FindChord(track, nMeasure, TIMEVALUE(nTick), 0);
    }
    QPoint DevicePoint(POINT p) {
        CToolDCPtr dc(view->CreateDurevaDC());
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }
    QPoint Centre(CNotation* pObject) {
        CToolDCPtr dc(view->CreateDurevaDC());
        RECT r = pObject->CalcAbsoluteRect(dc.get());
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }
    CEditTextCtl& Editor() { return view->GetTextEditor(); }
    std::string EditorText() {
        std::string text;
        Editor().GetAllText(text);
        return text;
    }
    // The first object of the class on any page, or null.
    CNotation* FirstOf(const CRuntimeClass* pClass) {
        view->GetScore()->WaitForRepaginationPause();
        for (int i = 0; CPage* p = view->GetScore()->GetPage(i); ++i) {
            CDescendentIterator it;
            if (CNotation* pFound = p->FindFirstDescendent(&it, pClass, TRUE, TRUE, TRUE))
                return pFound;
        }
        return nullptr;
    }
    // The object's rectangle in the view's pixels, its top left corner moved in by the inset
    // (logical units).
    QRect DeviceRect(CNotation* pObject, POINT inset = POINT{0, 0}) {
        CToolDCPtr dc(view->CreateDurevaDC());
        const RECT r = pObject->CalcAbsoluteRect(dc.get());
        POINT a{r.left + inset.x, r.top + inset.y};
        POINT b{r.right, r.bottom};
        dc->GetDC()->LPtoDP(&a);
        dc->GetDC()->LPtoDP(&b);
        return QRect(QPoint(a.x, a.y), QPoint(b.x - 1, b.y - 1));
    }
    // The colour of selected objects in the view's drawing.
    QColor SelectedColour() {
        CToolDCPtr dc(view->CreateDurevaDC());
        const COLORREF c = dc->GetColorForFlagBits(1);
        return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    }
    QColor TypedColour() {
        Editor().ensurePolished();
        return Editor().palette().color(QPalette::Text);
    }
    void Type(const char* text) {
        ASSERT_TRUE(view->IsTextBeingEdited());
        QTest::keyClicks(&Editor(), QString::fromLatin1(text));
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&Editor(), key, modifiers);
    }
    // With the text tool: a free text "dolce" typed above the note on beat 2 of measure 2.
    void TypeDolceAboveBeatTwo() {
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          Centre(ChordAt(2, 480)) + QPoint(0, -30));
        Type("dolce");
        Key(Qt::Key_Escape);
    }
    // Page view, laid out, with the page-text tool chosen.
    CPageTextTool& ChoosePageTextInPageView() {
        view->SwitchToPageView(FALSE);
        view->GetScore()->WaitForRepaginationPause();
        Choose(ToolKind::PageText);
        return Tool<CPageTextTool>(ToolKind::PageText);
    }
    CUndoManager* Undo() { return song->GetUndoManager(); }
    // Undo and redo as the program's commands run them: the view is brought up to date.
    BOOL UndoStep() {
        const BOOL bDone = Undo()->Undo();
        view->OnUpdate(nullptr, 8, nullptr);
        return bDone;
    }
    BOOL RedoStep() {
        const BOOL bDone = Undo()->Redo();
        view->OnUpdate(nullptr, 9, nullptr);
        return bDone;
    }
    // The last step undone gives back the bytes before it, and redone the bytes after it.
    void ExpectLastStepUndoneAndRedoneExactly(const Bytes& before) {
        const Bytes after = Current();
        ASSERT_TRUE(UndoStep());
        EXPECT_TRUE(SameBytes(before, Current()));
        ASSERT_TRUE(RedoStep());
        EXPECT_TRUE(SameBytes(after, Current()));
    }
    std::string Texts() {
        std::ostringstream out;
        CScore* pScore = view->GetScore();
        for (int m = 2; m <= 3; ++m) {
            for (int t = 0; t < 1920; t += 480) {
                std::string lyric;
                if (CLyric* p = FindLyric(pScore, track, m, TIMEVALUE(t)))
                    p->GetText(lyric, 0);
                for (size_t i; (i = lyric.find("\r\n")) != std::string::npos;)
                    lyric.replace(i, 2, "|");
                CChordName* pName = FindChordNameAt(pScore, CLocation(m, TIMEVALUE(t)));
                out << m << ":" << t << " " << lyric << " ["
                    << (pName != nullptr ? pName->GetTextPointer() : "") << "]\n";
            }
        }
        POSITION pos = nullptr;
        CEngravePageTextList* pList = song->GetPageTexts();
        for (CEngravePageText* p = pList->GetFirst(pos); p != nullptr; p = pList->GetNext(pos))
            out << "page " << p->m_text << " " << p->m_bFirstPage << p->m_bLeftPages
                << p->m_bRightPages << (p->m_bVerticalFromTop ? " top" : " bottom") << "\n";
        return out.str();
    }
    int base = 0;
};

TEST_F(TextToolTest, LyricsChordNamesAndPageTextsAreTypedInPlaceOneUndoStepEach) {
    const Bytes start = Current();
    base = Undo()->GetTransactionCount();

    // Verse 1: a click on the first note, then syllables with Space and Ctrl+dash.
    Choose(ToolKind::Lyric);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    const char* verse1[] = {"Ma", "ry", "had", "a", "lit", "tle", "lamb", "its"};
    for (int i = 0; i < 8; ++i) {
        Type(verse1[i]);
        if (i == 0 || i == 4)
            Key(Qt::Key_Minus, Qt::ControlModifier);
        else
            Key(i < 7 ? Qt::Key_Space : Qt::Key_Escape);
    }
    EXPECT_FALSE(view->IsTextBeingEdited());
    // Verse 2: the first lyric is opened again and Down starts the new line.
    CLyric* pFirst = FindLyric(view->GetScore(), track, 2, TIMEVALUE(0));
    ASSERT_NE(nullptr, pFirst);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pFirst));
    EXPECT_TRUE(frame->IsSelectMode());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      Centre(FindLyric(view->GetScore(), track, 2, TIMEVALUE(0))));
    ASSERT_TRUE(view->IsTextBeingEdited());
    Key(Qt::Key_Down);
    const char* verse2[] = {"Its", "fleece", "was", "white", "as", "snow", "y", "white"};
    for (int i = 0; i < 8; ++i) {
        Type(verse2[i]);
        if (i == 5)
            Key(Qt::Key_Minus, Qt::ControlModifier);
        else
            Key(i < 7 ? Qt::Key_Space : Qt::Key_Escape);
    }

    // Chord names: a click on the first beat, then Tab from beat to beat.
    Choose(ToolKind::ChordName);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    const char* chords[] = {"C", "G7", "Am", "F", "C", "Dm", "G", "C"};
    for (int i = 0; i < 8; ++i) {
        Type(chords[i]);
        Key(i < 7 ? Qt::Key_Tab : Qt::Key_Escape);
    }

    // A title on the first page and a page-number footer on every page.
    auto& pageTool = ChoosePageTextInPageView();
    CPage* pPage = view->GetCurrentPage();
    ASSERT_NE(nullptr, pPage);
    const POINT origin = pPage->GetAbsolutePosition();
    const RECT area = pPage->GetContentRect();
    pageTool.OnPageSet(ID_PAGES_FIRST);
    const Bytes beforeTitle = Current();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + 1500, origin.y - 200}));
    Type("Lamb Song");
    Key(Qt::Key_Escape);
    const Bytes titled = Current();
    frame->GetMouseModeMgr().OnAddMode();
    pageTool.OnPageSet(ID_PAGES_ALL);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + (area.right - area.left) - 1200,
                                        origin.y + (area.bottom - area.top) - 100}));
    Type("Page ");
    pageTool.InsertFieldCode(ID_FIELD_PAGE);
    Key(Qt::Key_Escape);
    const Bytes finished = Current();
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());

    EXPECT_EQ("2:0 Ma-|Its [C]\n"
              "2:480 ry|fleece [G7]\n"
              "2:960 had|was [Am]\n"
              "2:1440 a|white [F]\n"
              "3:0 lit-|as [C]\n"
              "3:480 tle|snow- [Dm]\n"
              "3:960 lamb|y [G]\n"
              "3:1440 its|white [C]\n"
              "page Lamb Song 100 top\n"
              "page Page <page> 111 bottom\n",
              Texts());

    // One undo step for every object typed, named after what made it.
    std::string names;
    int nSteps = 0;
    for (CUndoTransaction* p = Undo()->GetNewestTransaction(); p != nullptr && nSteps < 26;
         p = p->GetOlder(), ++nSteps)
        names = std::string(p->GetNameText()) + "," + names;
    EXPECT_EQ(base + 26, Undo()->GetTransactionCount());
    EXPECT_EQ("Add Lyric,Add Lyric,Add Lyric,Add Lyric,Add Lyric,Add Lyric,Add Lyric,Add Lyric,"
              "Edit Lyric,Edit Lyric,Edit Lyric,Edit Lyric,Edit Lyric,Edit Lyric,Edit Lyric,"
              "Edit Lyric,Add Chord Name,Add ChordName,Add ChordName,Add ChordName,"
              "Add ChordName,Add ChordName,Add ChordName,Add ChordName,Add Page Text,"
              "Add Page Text,",
              names);

    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/text_tools.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    // The foot of the page, with its page number.
    {
        CToolDCPtr dc(view->CreateDurevaDC());
        view->ScrollToLogical(origin.x, origin.y + (area.bottom - area.top) - 1500, dc.get());
    }
    view->PaintNow();
    ASSERT_TRUE(view->Surface().Image().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/text_tools_footer.png")));

    // Undo gives back each earlier song exactly: the page texts one by one, and all the
    // typing back to the song as it was; redo and undo then walk the same songs.
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(titled, Current()));
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(beforeTitle, Current()));
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(UndoStep()) << i;
    EXPECT_TRUE(SameBytes(start, Current()));
    std::vector<Bytes> steps{start};
    for (int i = 0; i < 26; ++i) {
        ASSERT_TRUE(RedoStep()) << i;
        steps.push_back(Current());
        EXPECT_FALSE(SameBytes(steps[steps.size() - 2], steps.back())) << "step " << i;
    }
    EXPECT_TRUE(SameBytes(finished, Current()));
    for (size_t i = steps.size() - 1; i > 0; --i) {
        ASSERT_TRUE(UndoStep()) << i;
        EXPECT_TRUE(SameBytes(steps[i - 1], Current())) << "undo of step " << i;
    }
}

TEST_F(TextToolTest, ShiftTabOnAMeasuresFirstBeatGoesToTheLastBeatBefore) {
    Choose(ToolKind::ChordName);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)));
    Type("D");
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(view->IsTextBeingEdited());
    auto* pName = dynamic_cast<CChordName*>(Editor().GetObject());
    ASSERT_NE(nullptr, pName);
    EXPECT_EQ(2, pName->GetLocation().m_nMeasure);
    EXPECT_EQ(1440, pName->GetLocation().m_offset.GetTicks());
    // Left empty, the new chord name goes again; the typed one stays.
    Key(Qt::Key_Escape);
    EXPECT_EQ(nullptr, FindChordNameAt(view->GetScore(), CLocation(2, TIMEVALUE(1440))));
    CChordName* pTyped = FindChordNameAt(view->GetScore(), CLocation(3, TIMEVALUE(0)));
    ASSERT_NE(nullptr, pTyped);
    EXPECT_STREQ("D", pTyped->GetTextPointer());
}

// A chord name typed, then its window closed: the tool keeps nothing of the view's score.
// The locator of the edited chord name is registered with the song, which deletes the
// locators left when it goes with its document; the tool held on to it and deleted it once
// more when the program ended.
TEST_F(TextToolTest, ClosingTheViewOfAnEditedChordNameLeavesTheToolHoldingNothing) {
    Choose(ToolKind::ChordName);
    auto& tool = Tool<CChordNameTool>(ToolKind::ChordName);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)));
    Type("D");
    ASSERT_TRUE(tool.IsEditing());
    frame->SetForcedView(nullptr);
    doc->RemoveView(view.get());
    view.reset();
    EXPECT_FALSE(tool.IsEditing());
}

// A document that closes destroys its window's frame, then deletes the song (and every
// locator in it), then the view: the view's editor lets go of its object's locator when the
// frame goes, as the song would delete it again under the editor.
TEST_F(TextToolTest, AViewThatGoesLetsGoOfItsEditorsObjectBeforeTheSongGoes) {
    Choose(ToolKind::ChordName);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)));
    Type("D");
    ASSERT_TRUE(Editor().IsOpen());
    ASSERT_TRUE(Editor().HoldsObject());
    frame->SetForcedView(nullptr);
    view->OnDestroy();
    EXPECT_FALSE(Editor().HoldsObject());
    EXPECT_FALSE(Editor().IsOpen());
}

// The chord-name dialog over an open edit: the edit outlives whatever the dialog does, its
// OK replaces the edit's text and keeps the editor open, and the hold ends on every way out.
TEST_F(TextToolTest, TheEditOutlivesTheChordNameDialogOnEveryWayOut) {
    Choose(ToolKind::ChordName);
    auto& tool = Tool<CChordNameTool>(ToolKind::ChordName);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    Type("C");
    struct Case {
        int nAnswer;
        const char* answer;
        const char* shown; // the dialog's text: the editor's
        const char* expected;
    };
    const Case cases[] = {{IDOK, "Cmaj7", "C", "Cmaj7"},
                          {IDCANCEL, "G7", "Cmaj7", "Cmaj7"},
                          {IDOK, "", "Cmaj7", "Cmaj7"}};
    for (const Case& c : cases) {
        std::string seen;
        BOOL bHeldInDialog = FALSE;
        BOOL bEnded = TRUE;
        CChordNameTextRequest::s_hook = [&](CChordNameTextRequest& request) {
            seen = request.m_strText;
            bHeldInDialog = Editor().IsHeld();
            // Anything asking the edit to end while the dialog is up is refused.
            bEnded = Editor().EndEditing(TRUE);
            request.m_strText = c.answer;
            return c.nAnswer;
        };
        tool.EditChordNameInDialog();
        CChordNameTextRequest::s_hook = nullptr;
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(c.shown, seen);
        EXPECT_TRUE(bHeldInDialog);
        EXPECT_FALSE(bEnded);
        EXPECT_FALSE(Editor().IsHeld());
        ASSERT_TRUE(view->IsTextBeingEdited());
        std::string text;
        Editor().GetAllText(text);
        EXPECT_EQ(c.expected, text);
    }
    // Released, the edit ends as usual and the dialog's text is the chord name's.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(view->IsTextBeingEdited());
    CChordName* pName = FindChordNameAt(view->GetScore(), CLocation(2, TIMEVALUE(0)));
    ASSERT_NE(nullptr, pName);
    EXPECT_STREQ("Cmaj7", pName->GetTextPointer());
}

TEST_F(TextToolTest, TheVerseStaysWithinTheLyricsLinesAndFocusLossResetsIt) {
    Choose(ToolKind::Lyric);
    auto& tool = Tool<CLyricTool>(ToolKind::Lyric);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    Type("la");
    Key(Qt::Key_Down);
    Type("lo");
    Key(Qt::Key_Escape);
    CLyric* pLyric = FindLyric(view->GetScore(), track, 2, TIMEVALUE(0));
    ASSERT_NE(nullptr, pLyric);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pLyric));
    ASSERT_NE(nullptr, dynamic_cast<CLyric*>(tool.GetFirstSelected()));
    // Down goes to the second line and no further; Up back to the first and no further.
    for (int i = 0; i < 3; ++i)
        tool.ChangeVerse(TRUE);
    EXPECT_EQ(1, tool.GetVerse());
    for (int i = 0; i < 3; ++i)
        tool.ChangeVerse(FALSE);
    EXPECT_EQ(0, tool.GetVerse());
    tool.ChangeVerse(TRUE);
    tool.OnViewKillFocus();
    EXPECT_EQ(0, tool.GetVerse());
    // A region made a selection of lyrics leaves the tool on no verse line.
    view->GetRangeSelection().SetRange(track, track, CLocation(2, TIMEVALUE(0)),
                                       CLocation(3, TIMEVALUE(0)));
    ASSERT_TRUE(view->OnCmdMsg(ID_REGION_TO_LYRICS, CmdCode::Command, nullptr));
    EXPECT_EQ(-1, tool.GetVerse());
    EXPECT_NE(nullptr, dynamic_cast<CLyric*>(view->GetScore()->GetFirstSelected()));
    // A line end at the text's end: a CR LF pair counts as one.
    int nAt = 2;
    EXPECT_TRUE(CLyricTool::IsLineEnd("la\r\nlo", &nAt));
    EXPECT_EQ(3, nAt);
    nAt = 1;
    EXPECT_FALSE(CLyricTool::IsLineEnd("la\r\nlo", &nAt));
}

// A long song in page view, on several pages.
class PageSetTest : public ToolFixture {
public:
    PageSetTest() : ToolFixture(240, 900, 700) {
        // Four quarters in every measure, so that the measures take their room.
        for (int m = 4; m < 244; ++m)
            for (int t = 0; t < 1920; t += 480)
                Note(m, t, 60 + (m + t / 480) % 12, 480);
        view->SwitchToPageView(FALSE);
        // The worker lays the pages out: wait (generously) until it has counted them.
        int nCurrent = 0;
        int nCount = -1;
        for (int i = 0; i < 3000 && nCount < 0; ++i) {
            QApplication::processEvents();
            view->GetPageStatus(nCurrent, nCount);
            if (nCount < 0)
                QTest::qWait(10);
        }
        view->GetScore()->WaitForRepaginationPause();
    }
    int ShownPage() {
        for (int i = 0; i < 50 && view->GetCurrentPage() == nullptr; ++i)
            QApplication::processEvents();
        QApplication::processEvents();
        CPage* pPage = view->GetCurrentPage();
        return pPage != nullptr ? pPage->GetIndex() : -1;
    }
};

TEST_F(PageSetTest, ShowingOnAPageSetGoesToAPageOfTheSetByThePagesOwnSide) {
    ASSERT_GE(view->GetScore()->GetPageCount(), 3);
    frame->GetMouseModeMgr().OnSelectMode();
    Mgr().SetCurrentTool(Mgr().GetTool(ToolKind::PageText));
    auto& tool = *static_cast<CPageTextTool*>(Mgr().GetTool(ToolKind::PageText));
    // The part's "odd-numbered pages on left" option as the fixture's part has it.
    int nUnits = 0;
    int margins[6] = {};
    BOOL bOddOnLeft = FALSE;
    song->GetStaffArrangement()->GetPageMargins(nUnits, margins, bOddOnLeft);
    // Whether the page of the index is a left page when the first page has the number: by
    // its number, never by its index.
    auto isLeft = [&](int nFirstNumber, int nIndex) {
        return ((nFirstNumber + nIndex) % 2 == 0) != (bOddOnLeft != FALSE);
    };
    struct Row {
        int firstNumber, from, left, right;
    };
    const Row rows[] = {{1, 0, 1, 1}, {1, 1, 1, 0}, {1, 1, 0, 1}, {2, 1, 1, 0},
                        {2, 2, 1, 0}, {2, 1, 0, 1}, {2, 2, 0, 1}};
    for (const Row& r : rows) {
        song->GetArrangementList()->SetPageValue(nullptr, song->GetStaffArrangement(),
                                                 r.firstNumber);
        ASSERT_TRUE(view->GoToPage(r.from, TRUE, FALSE));
        ASSERT_EQ(r.from, ShownPage());
        tool.ShowOnPages("Show Text", 0, r.left, r.right);
        // From page 0 the next page; a page the set shows stays; else the page before
        // (from index 3 on) or after.
        int nTo = r.from + 1;
        if (r.from > 0 && (isLeft(r.firstNumber, r.from) ? r.left : r.right) != 0)
            nTo = r.from;
        // (The view goes no further than the last page.)
        nTo = std::min(nTo, view->GetScore()->GetPageCount() - 1);
        EXPECT_EQ(nTo, ShownPage()) << r.firstNumber << " " << r.from << " " << r.left;
    }
}

TEST(TextToolSizes, TheSizeStepsFollowTheirTable) {
    struct Row {
        int size, up, down;
    };
    const Row rows[] = {{20, 30, 20},    {30, 40, 20},    {100, 110, 90},   {119, 129, 109},
                        {120, 140, 110}, {130, 140, 100}, {229, 240, 200},  {230, 240, 200},
                        {249, 280, 220}, {250, 280, 200}, {400, 440, 360}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.up, CTextTool::IncreasedFontSize(r.size)) << r.size;
        EXPECT_EQ(r.down, CTextTool::DecreasedFontSize(r.size)) << r.size;
    }
}

TEST_F(TextToolTest, AFreeTextIsOneStepAndRepeatedSizeStepsAndNudgesMergeIntoOne) {
    Choose(ToolKind::Text);
    auto& tool = Tool<CTextTool>(ToolKind::Text);
    const Bytes before = Current();
    const QPoint at = Centre(ChordAt(2, 480)) + QPoint(0, -30);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    Type("dolce");
    Key(Qt::Key_Escape);
    EXPECT_STREQ("Add Text", Undo()->GetLastTransaction()->GetNameText());
    const Bytes added = Current();
    ASSERT_FALSE(SameBytes(before, added));
    // A click on the text in add mode selects it instead of adding another.
    CNotation* pText = nullptr;
    for (int i = 0; CPage* p = view->GetScore()->GetPage(i); ++i) {
        CDescendentIterator it;
        if (pText == nullptr)
            pText = p->FindFirstDescendent(&it, RUNTIME_CLASS(CFreeText), TRUE, TRUE, TRUE);
    }
    ASSERT_NE(nullptr, pText);
    EXPECT_STREQ("dolce", pText->GetMIText()->GetTextPointer());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pText));
    EXPECT_TRUE(frame->IsSelectMode());
    ASSERT_EQ(1, view->GetScore()->GetSelection()->GetSelectedCount());
    EXPECT_TRUE(SameBytes(added, Current()));
    // Three size steps from the default size are one undo step.
    const int nCount = Undo()->GetTransactionCount();
    const CFontDescription* pFont = tool.GetFirstSelected()->GetMIText()->GetFontDescription();
    ASSERT_NE(nullptr, pFont);
    int nSize = pFont->m_nSize;
    for (int i = 0; i < 3; ++i) {
        tool.IncreaseFontSize();
        nSize = CTextTool::IncreasedFontSize(nSize);
        ASSERT_NE(nullptr, tool.GetFirstSelected());
        EXPECT_EQ(nSize, tool.GetFirstSelected()->GetMIText()->GetFontDescription()->m_nSize);
    }
    EXPECT_EQ(nCount + 1, Undo()->GetTransactionCount());
    const Bytes sized = Current();
    // Five nudges to the right of one selection are one step "Move Free Text".
    auto* pEngrave = static_cast<CFreeText*>(tool.GetFirstSelected())->GetFreeTextEngrave();
    ASSERT_NE(nullptr, pEngrave);
    const int nX = pEngrave->m_nOffsetX;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(tool.OnKeyDown(view.get(), VK_RIGHT, 1, FALSE, FALSE)) << i;
    EXPECT_EQ(nCount + 2, Undo()->GetTransactionCount());
    EXPECT_STREQ("Move Free Text", Undo()->GetLastTransaction()->GetNameText());
    EXPECT_GT(pEngrave->m_nOffsetX, nX);
    // Bold: off for the one text, then on.
    tool.ComputeTextStyleState();
    EXPECT_EQ(0, tool.GetBoldState());
    tool.ToggleBold();
    ASSERT_NE(nullptr, tool.GetFirstSelected());
    tool.ComputeTextStyleState();
    EXPECT_EQ(1, tool.GetBoldState());
    EXPECT_STREQ("Set Bold Text", Undo()->GetLastTransaction()->GetNameText());
    ASSERT_TRUE(UndoStep());
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(sized, Current()));
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(added, Current()));
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(TextToolTest, ASymbolIsPlacedWithTheDialogsChoiceAndARehearsalMarkGoesToTheConductor) {
    // The symbol dialog answers 164 once, then is cancelled.
    std::vector<int> asked;
    CSymbolRequest::s_hook = [&](CSymbolRequest& request) {
        asked.push_back(request.m_nSymbol);
        if (asked.size() > 1)
            return IDCANCEL;
        request.m_nSymbol = 164;
        return IDOK;
    };
    Choose(ToolKind::Symbol);
    const Bytes before = Current();
    const QPoint at = Centre(ChordAt(2, 960)) + QPoint(0, -25);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_FALSE(view->IsTextBeingEdited());
    EXPECT_STREQ("Add Symbol", Undo()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(164, Tool<CSymbolTool>(ToolKind::Symbol).GetCurrentSymbol());
    CTrackMeasure* pMeasure = track->GetMeasure(2, nullptr, false);
    ASSERT_NE(nullptr, pMeasure);
    CEngraveFreeText* pSymbol = pMeasure->GetFirstFreeText();
    ASSERT_NE(nullptr, pSymbol);
    EXPECT_TRUE(pSymbol->IsSymbol());
    EXPECT_EQ("\\164", pSymbol->m_text);
    EXPECT_EQ(960, pSymbol->m_time.GetTicks());
    const Bytes added = Current();
    // A cancelled choice adds nothing and keeps the current symbol.
    frame->GetMouseModeMgr().OnAddMode();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)) + QPoint(0, -25));
    EXPECT_EQ((std::vector<int>{37, 164}), asked);
    EXPECT_TRUE(SameBytes(added, Current()));
    CSymbolRequest::s_hook = nullptr;
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));

    // A rehearsal mark clicked on the staff belongs to the conductor.
    Choose(ToolKind::RehearsalMark);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)));
    Type("A");
    Key(Qt::Key_Escape);
    EXPECT_STREQ("Add Rehearsal Mark", Undo()->GetLastTransaction()->GetNameText());
    std::vector<CRehearsalMark*> marks;
    CRehearsalMark::ListAll(view->GetScore()->GetPage(0), marks);
    ASSERT_EQ(1u, marks.size());
    EXPECT_STREQ("A", marks[0]->GetTextPointer());
    EXPECT_EQ(song->GetConductor(), marks[0]->GetStaffContext());
    // Shift+Enter gives the hint of the mouse mode, never a menu.
    frame->GetMouseModeMgr().OnAddMode();
    Tool<CRehearsalMarkTool>(ToolKind::RehearsalMark).ShowContextMenu();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("Click the mouse where you want the rehearsal mark to be added. But note, the "
              "rehearsal mark is always moved above the top staff.",
              messages.back());
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// In select mode the selected objects of a tool that moves them follow the mouse: a
// selected symbol dragged a measure on goes into that measure, in one step that undoes and
// redoes exactly; a press let go where it was changes nothing.
TEST_F(TextToolTest, ASelectedSymbolIsDraggedInSelectModeInOneExactStep) {
    CSymbolRequest::s_hook = [](CSymbolRequest& request) {
        request.m_nSymbol = 164;
        return IDOK;
    };
    Choose(ToolKind::Symbol);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      Centre(ChordAt(2, 960)) + QPoint(0, -25));
    CSymbolRequest::s_hook = nullptr;
    ASSERT_STREQ("Add Symbol", Undo()->GetLastTransaction()->GetNameText());
    const auto symbol = [this]() -> CNotation* {
        for (int i = 0; CPage* p = view->GetScore()->GetPage(i); ++i) {
            CDescendentIterator it;
            if (CNotation* pFound =
                    p->FindFirstDescendent(&it, RUNTIME_CLASS(CSymbol), TRUE, TRUE, TRUE))
                return pFound;
        }
        return nullptr;
    };
    frame->GetMouseModeMgr().OnSelectMode();
    ASSERT_NE(nullptr, symbol());
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(symbol(), FALSE);
    // The selection makes the symbol tool current.
    ASSERT_EQ(Mgr().GetTool(ToolKind::Symbol), Mgr().GetCurrentTool(0));
    Bytes before = Current();
    int nSteps = Undo()->GetTransactionCount();
    // A press on the selected symbol let go where it was adds no step.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(symbol()));
    EXPECT_EQ(nSteps, Undo()->GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, Current()));
    // Dragged over the first note of measure 4 (index 3).
    const QPoint from = Centre(symbol());
    const QPoint to = from + (Centre(ChordAt(3, 0)) - Centre(ChordAt(2, 960)));
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
    ASSERT_TRUE(view->IsObjectMoveRunning());
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(view.get(), from + (to - from) * i / 4);
    // Over measure 4 the symbol belongs to it at once: the score was laid out again while
    // the button is held, nothing is left waiting for the engraving.
    ASSERT_NE(nullptr, symbol());
    EXPECT_EQ(3, symbol()->GetMeasureNumber());
    EXPECT_FALSE(song->AnyMeasureNeedsEngraving());
    // The symbol follows the mouse while the button is held.
    view->PaintNow();
    ASSERT_TRUE(view->Surface().Image().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/symbol_moving.png")));
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_FALSE(view->IsObjectMoveRunning());
    view->PaintNow();
    ASSERT_TRUE(view->Surface().Image().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/symbol_moved.png")));
    EXPECT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    EXPECT_STREQ("Move Object", Undo()->GetLastTransaction()->GetNameText());
    CTrackMeasure* pFrom = track->GetMeasure(2, nullptr, false);
    CTrackMeasure* pTo = track->GetMeasure(3, nullptr, false);
    ASSERT_NE(nullptr, pTo);
    EXPECT_TRUE(pFrom == nullptr || pFrom->GetFirstFreeText() == nullptr);
    ASSERT_NE(nullptr, pTo->GetFirstFreeText());
    EXPECT_EQ(0, pTo->GetFirstFreeText()->m_time.GetTicks());
    ExpectLastStepUndoneAndRedoneExactly(before);

}

// With a page text selected, a press on another page text selects that one and moves it
// at once, by the mouse's way, in one step that undoes and redoes exactly.
TEST_F(TextToolTest, APressThatSelectsAPageTextMovesItAtOnce) {
    ChoosePageTextInPageView();
    CPage* pPage = view->GetCurrentPage();
    ASSERT_NE(nullptr, pPage);
    const POINT origin = pPage->GetAbsolutePosition();
    Tool<CPageTextTool>(ToolKind::PageText).OnPageSet(ID_PAGES_FIRST);
    for (const auto& [nY, text] : {std::pair<int, const char*>{300, "Title"}, {900, "Words"}}) {
        frame->GetMouseModeMgr().OnAddMode();
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                          DevicePoint(POINT{origin.x + 1500, origin.y + nY}));
        Type(text);
        Key(Qt::Key_Escape);
    }
    std::vector<CPageText*> texts;
    {
        CDescendentIterator it;
        for (CNotation* p = view->GetCurrentPage()->FindFirstDescendent(
                 &it, RUNTIME_CLASS(CPageText), TRUE, TRUE, TRUE);
             p != nullptr; p = view->GetCurrentPage()->FindNextDescendent(&it))
            texts.push_back(static_cast<CPageText*>(p));
    }
    ASSERT_EQ(2u, texts.size());
    std::sort(texts.begin(), texts.end(), [](CPageText* a, CPageText* b) {
        return a->GetPageTextEngrave()->m_nY < b->GetPageTextEngrave()->m_nY;
    });
    CEngravePageText* pWords = texts[1]->GetPageTextEngrave();
    ASSERT_EQ("Words", pWords->m_text);
    const int nX = pWords->m_nX;
    const int nY = pWords->m_nY;
    frame->GetMouseModeMgr().OnSelectMode();
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(texts[0], FALSE);
    ASSERT_EQ(Mgr().GetTool(ToolKind::PageText), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    const int nSteps = Undo()->GetTransactionCount();
    const QPoint press = Centre(texts[1]);
    const QPoint release = press + QPoint(60, 30);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(view->IsObjectMoveRunning());
    EXPECT_FALSE(view->IsTextBeingEdited());
    QTest::mouseMove(view.get(), press + QPoint(30, 15));
    QTest::mouseMove(view.get(), release);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, release);
    EXPECT_FALSE(view->IsObjectMoveRunning());
    ASSERT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    EXPECT_STREQ("Move Object", Undo()->GetLastTransaction()->GetNameText());
    POINT a{press.x(), press.y()};
    POINT b{release.x(), release.y()};
    {
        CToolDCPtr dc(view->CreateDurevaDC());
        dc->GetDC()->DPtoLP(&a);
        dc->GetDC()->DPtoLP(&b);
    }
    EXPECT_EQ(nX + (b.x - a.x), pWords->m_nX);
    EXPECT_EQ(nY + (b.y - a.y), pWords->m_nY);
    ExpectLastStepUndoneAndRedoneExactly(before);
}

// In add mode a press on the selected page text moves it: no page text is added there and
// no editor opens; a press beside it still adds one.
TEST_F(TextToolTest, AnAddModePressOnTheSelectedPageTextMovesIt) {
    ChoosePageTextInPageView();
    CPage* pPage = view->GetCurrentPage();
    ASSERT_NE(nullptr, pPage);
    const POINT origin = pPage->GetAbsolutePosition();
    Tool<CPageTextTool>(ToolKind::PageText).OnPageSet(ID_PAGES_FIRST);
    frame->GetMouseModeMgr().OnAddMode();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + 1500, origin.y + 600}));
    Type("Title");
    Key(Qt::Key_Escape);
    const auto pageTexts = [this] {
        std::vector<CPageText*> texts;
        CDescendentIterator it;
        for (CNotation* p = view->GetCurrentPage()->FindFirstDescendent(
                 &it, RUNTIME_CLASS(CPageText), TRUE, TRUE, TRUE);
             p != nullptr; p = view->GetCurrentPage()->FindNextDescendent(&it))
            texts.push_back(static_cast<CPageText*>(p));
        return texts;
    };
    ASSERT_EQ(1u, pageTexts().size());
    CPageText* pTitle = pageTexts().front();
    CEngravePageText* pEngrave = pTitle->GetPageTextEngrave();
    const int nX = pEngrave->m_nX;
    const int nY = pEngrave->m_nY;
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(pTitle, FALSE);
    ASSERT_TRUE(frame->IsAddMode());
    const Bytes before = Current();
    const int nSteps = Undo()->GetTransactionCount();
    const QPoint press = Centre(pTitle);
    const QPoint release = press + QPoint(40, 20);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
    ASSERT_TRUE(view->IsObjectMoveRunning());
    EXPECT_FALSE(view->IsTextBeingEdited());
    QTest::mouseMove(view.get(), release);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, release);
    EXPECT_FALSE(view->IsObjectMoveRunning());
    ASSERT_EQ(1u, pageTexts().size());
    ASSERT_EQ(nSteps + 1, Undo()->GetTransactionCount());
    EXPECT_STREQ("Move Object", Undo()->GetLastTransaction()->GetNameText());
    EXPECT_NE(nX, pEngrave->m_nX);
    EXPECT_NE(nY, pEngrave->m_nY);
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));

    // Away from it the press adds a page text and opens its editor.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + 1500, origin.y + 1400}));
    EXPECT_TRUE(view->IsTextBeingEdited());
    Type("Words");
    Key(Qt::Key_Escape);
    EXPECT_EQ(2u, pageTexts().size());
}

TEST_F(TextToolTest, PageTextsAnchorToTheNearerEdgesAndRefuseAPageOutsideTheirSet) {
    auto& tool = ChoosePageTextInPageView();
    CPage* pPage = view->GetCurrentPage();
    ASSERT_NE(nullptr, pPage);
    ASSERT_EQ(0, pPage->GetIndex());
    const POINT origin = pPage->GetAbsolutePosition();
    const RECT area = pPage->GetContentRect();
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    // Every page but the first: the first page does not fit.
    tool.OnPageSet(ID_PAGES_BOTH);
    const Bytes before = Current();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + w / 4, origin.y + h / 4}));
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("The current page number 1 does not match the settings for\nleft and right "
              "pages.\n\nSelect a one of the first/left/right page selection options.",
              messages[0]);
    EXPECT_TRUE(SameBytes(before, Current()));
    // In add mode the sets that do not fit the page are disabled; the chosen one checked.
    CCmdUI both(ID_PAGES_BOTH);
    tool.OnUpdatePageSet(&both);
    EXPECT_EQ(std::optional<BOOL>(FALSE), both.m_enabled);
    EXPECT_EQ(std::optional<int>(1), both.m_check);
    CCmdUI first(ID_PAGES_FIRST);
    tool.OnUpdatePageSet(&first);
    EXPECT_EQ(std::optional<BOOL>(TRUE), first.m_enabled);
    // In the lower right quarter: measured from the bottom and right edges.
    frame->GetMouseModeMgr().OnAddMode();
    tool.OnPageSet(ID_PAGES_ALL);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + 3 * w / 4, origin.y + 3 * h / 4}));
    Type("x");
    Key(Qt::Key_Escape);
    POSITION pos = nullptr;
    CEngravePageText* pText = song->GetPageTexts()->GetFirst(pos);
    ASSERT_NE(nullptr, pText);
    EXPECT_EQ(0, pText->m_bVerticalFromTop);
    EXPECT_EQ(0, pText->m_bHorizontalFromLeft);
    EXPECT_LT(pText->m_nX, 0);
    EXPECT_LT(pText->m_nY, 0);
    EXPECT_EQ("x", pText->m_text);
}

TEST(SoundChangeHover, TheBoxNamesTheBankAndProgram) {
    std::string first;
    std::string second;
    CInstrumentSoundChangeTool::FormatHoverLines(nullptr, 300, 0, first, second);
    EXPECT_EQ("Bank Select: 300", first);
    EXPECT_EQ("Patch: 1", second);
    // The list owns its device.
    CListMidiDevice devices;
    CMidiDevice& device = *new CMidiDevice(&devices, "Synth", FALSE, nullptr);
    CInstrumentSoundChangeTool::FormatHoverLines(&device, 300, 4, first, second);
    EXPECT_EQ("Bank Select: Ctrl0=2 Ctrl32=44", first);
    EXPECT_EQ("Patch: 5", second);
    CInstrumentSoundChangeTool::FormatHoverLines(&device, 5, 4, first, second);
    EXPECT_EQ("Bank Select: 5", first);
}

TEST_F(TextToolTest, AClickAfterAnUndoTookTheHoveredStaffAwayFindsItsPlaceAnew) {
    // A second staff, added as one command, then hovered over with the sound change tool.
    CUndoManager* pUndo = Undo();
    ASSERT_TRUE(view->BeginCommand("Add Staff", 0, TRUE, FALSE));
    CTrack* pSecond = song->GetTrackList()->AddTrack(pUndo, true, track, false);
    pSecond->SetName(pUndo, "Oboe");
    song->SyncStaffArrangements(pUndo);
    view->EndCommandAndReengrave(-1, TRUE, TRUE);
    view->ReengraveAll();
    view->GetScore()->WaitForRepaginationPause();
    const Bytes before = Current();
    Choose(ToolKind::InstrumentSoundChange);
    auto& tool = Tool<CInstrumentSoundChangeTool>(ToolKind::InstrumentSoundChange);
    CChord* pChord = ChordAt(2, 0);
    ASSERT_NE(nullptr, pChord);
    // The second staff lies below the first: hover there until the tool's record names it.
    QPoint at = Centre(pChord);
    for (int dy = 20; dy < 300 && tool.GetHitRecord().pStaffContext != pSecond; dy += 10) {
        QTest::mouseMove(view.get(), at + QPoint(0, dy));
        tool.OnMouseMove(view.get(), 0, at.x(), at.y() + dy);
        if (tool.GetHitRecord().pStaffContext == pSecond)
            at += QPoint(0, dy);
    }
    ASSERT_EQ(pSecond, tool.GetHitRecord().pStaffContext);
    // The undo takes the staff and its track away; the click then finds its own place.
    ASSERT_TRUE(pUndo->Undo());
    view->RefreshAfterUndo(TRUE);
    view->GetScore()->WaitForRepaginationPause();
    const Bytes undone = Current();
    tool.OnLButtonDown(view.get(), 0, at.x(), at.y());
    EXPECT_NE(pSecond, tool.GetHitRecord().pStaffContext);
    // Without a device for the staff the new sound change is taken back at once.
    EXPECT_TRUE(SameBytes(undone, Current()));
    (void)before;
}

// A click of another tool while a text is typed: the edit ends first (its text stands as
// its own step), then the tool's click adds its mark on the layout that the ended edit
// brought, in a step of its own; both undo and redo to the exact bytes.
TEST_F(TextToolTest, AnotherToolsClickWhileATextIsTypedEndsTheEditFirst) {
    Choose(ToolKind::Text);
    const Bytes before = Current();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      Centre(ChordAt(2, 480)) + QPoint(0, -30));
    Type("dolce");
    ASSERT_TRUE(view->IsTextBeingEdited());
    Choose(ToolKind::Accent);
    ASSERT_TRUE(view->IsTextBeingEdited());
    CChord* pChord = ChordAt(2, 960);
    ASSERT_NE(nullptr, pChord);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(pChord));
    view->GetScore()->WaitForRepaginationPause();
    EXPECT_FALSE(view->IsTextBeingEdited());
    ASSERT_EQ(2, Undo()->GetTransactionCount());
    EXPECT_STREQ("Add Text", Undo()->GetOldestTransaction()->GetNameText());
    EXPECT_STREQ("Add Accent", Undo()->GetNewestTransaction()->GetNameText());
    EXPECT_NE(nullptr, FirstOf(RUNTIME_CLASS(CFreeText)));
    const Bytes accented = Current();
    ASSERT_TRUE(UndoStep());
    const Bytes typed = Current();
    EXPECT_FALSE(SameBytes(accented, typed));
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(RedoStep());
    EXPECT_TRUE(SameBytes(typed, Current()));
    ASSERT_TRUE(RedoStep());
    EXPECT_TRUE(SameBytes(accented, Current()));
}

// Staff setup, for one staff or for all, first leaves a current tool that holds an
// unfinished edit (the text tools); the note tool stays. The dialog already sees the
// tool gone; Cancel leaves the song as it was.
TEST_F(TextToolTest, StaffSetupLeavesATextToolBeforeItsDialogOpens) {
    struct Case {
        ToolKind kind;
        bool bAllStaves;
        bool bLeft;
    } const cases[] = {{ToolKind::Lyric, false, true},
                       {ToolKind::Text, true, true},
                       {ToolKind::ChordName, false, true},
                       {ToolKind::Note, true, false},
                       {ToolKind::Note, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << (c.bAllStaves ? " all" : " one"));
        Choose(c.kind);
        CTool* pTool = Mgr().GetTool(c.kind);
        ASSERT_EQ(view.get(), pTool->GetActivatedView());
        const std::vector<BYTE> before = SongBytes(*song);
        int nAsked = 0;
        const auto seen = [&] {
            ++nAsked;
            EXPECT_EQ(c.bLeft, pTool->GetActivatedView() == nullptr);
            return IDCANCEL;
        };
        CAllStavesSetupRequest::s_hook = [&](CAllStavesSetupRequest&) { return seen(); };
        COneStaffSetupRequest::s_hook = [&](COneStaffSetupRequest&) { return seen(); };
        if (c.bAllStaves)
            view->OnCmdMsg(ID_MULTI_STAFF_SETUP, CmdCode::Command, nullptr);
        else
            EXPECT_FALSE(view->SetupOneStaff(track, nullptr));
        CAllStavesSetupRequest::s_hook = nullptr;
        COneStaffSetupRequest::s_hook = nullptr;
        EXPECT_EQ(1, nAsked);
        EXPECT_EQ(c.bLeft, pTool->GetActivatedView() == nullptr);
        EXPECT_TRUE(before == SongBytes(*song));
    }
}

// The editor shows the text in the lyric's own font, scaled by the view's zoom (a whole
// point at that zoom, drawn half a point smaller), and grows with it.
TEST_F(TextToolTest, TheEditorTypesInTheTextsFontAtTheViewsZoom) {
    Choose(ToolKind::Lyric);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    Type("Ma");
    Key(Qt::Key_Escape);
    CLyric* pLyric = FindLyric(view->GetScore(), track, 2, TIMEVALUE(0));
    ASSERT_NE(nullptr, pLyric);
    const CFontDescription* pFont =
        song->GetFontManager()->GetFontDescription(pLyric->GetMIText()->GetFontIndex());
    ASSERT_NE(nullptr, pFont);
    ASSERT_GT(pFont->m_nSize, 0);
    int nHeightAt100 = 0;
    for (int nZoom : {100, 200, 75}) {
        SCOPED_TRACE(nZoom);
        view->SetZoomPercent(nZoom);
        view->GetScore()->WaitForRepaginationPause();
        pLyric = FindLyric(view->GetScore(), track, 2, TIMEVALUE(0));
        ASSERT_NE(nullptr, pLyric);
        // At 200 % the note may lie outside the window: the editor opens as the tool opens it.
        ASSERT_TRUE(Editor().BeginEditing(pLyric, FALSE, 0, RGB(0, 0, 255)));
        ASSERT_TRUE(view->IsTextBeingEdited());
        const QFont shown = Editor().font();
        // The frame: one logical unit at the zoom, at least a pixel.
        EXPECT_EQ(std::max(1, nZoom / 100), Editor().frameWidth());
        EXPECT_EQ(QString::fromStdString(pFont->m_strFace), shown.family());
        EXPECT_EQ(pFont->m_nWeight > 599, shown.bold());
        EXPECT_DOUBLE_EQ(pFont->m_nSize * nZoom / 1000 - 0.5, shown.pointSizeF());
        if (nZoom == 100) {
            nHeightAt100 = Editor().height();
        } else if (nZoom == 200) {
            EXPECT_GT(Editor().height(), nHeightAt100 * 3 / 2);
        }
        Key(Qt::Key_Escape);
    }
    view->SetZoomPercent(100);
}

// Ctrl+Right commits the syllable and the editor opens on the next note's (a new lyric,
// typed into at once); Ctrl+Left comes back to the first with its text. Each text is one
// undo step.
TEST_F(TextToolTest, CtrlArrowsCommitAndMoveTheEditorToTheNextSyllable) {
    base = Undo()->GetTransactionCount();
    Choose(ToolKind::Lyric);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    Type("la");
    Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(view->IsTextBeingEdited());
    Type("lo");
    Key(Qt::Key_Left, Qt::ControlModifier);
    ASSERT_TRUE(view->IsTextBeingEdited());
    std::string text;
    Editor().GetAllText(text);
    EXPECT_EQ("la", text) << "the first syllable opens again with its text";
    Key(Qt::Key_Escape);
    EXPECT_FALSE(view->IsTextBeingEdited());
    const auto lyricText = [&](int nTick) {
        std::string t;
        if (CLyric* p = FindLyric(view->GetScore(), track, 2, TIMEVALUE(nTick)))
            p->GetMIText()->GetText(t, 0);
        return t;
    };
    EXPECT_EQ("la", lyricText(0));
    EXPECT_EQ("lo", lyricText(480));
    EXPECT_EQ(base + 2, Undo()->GetTransactionCount());
    ASSERT_TRUE(UndoStep());
    EXPECT_EQ("", lyricText(480));
    EXPECT_EQ("la", lyricText(0));
}

// Left from a syllable makes an empty one on the note before, in a step of its own. An edit
// that finds that lyric again edits one that stood there, in its own step: left with
// nothing typed it takes neither the empty lyric nor any earlier step away, however it
// opened and ended (a click, then Esc in the box; a click, then "{" typed at the view, which
// chooses the bracket tool, and a click of that tool; Ctrl+Left from a syllable typed over,
// then Esc).
TEST_F(TextToolTest, AnEmptySyllableFoundAgainIsEditedInAStepOfItsOwn) {
    const CViewsAskFrameForMode mode(frame.get());
    enum class Way { ClickThenEsc, BraceKeyThenBracketClick, CtrlLeftThenEsc };
    const struct {
        Way way;
        const char* name;
    } cases[] = {{Way::ClickThenEsc, "a click, then Esc"},
                 {Way::BraceKeyThenBracketClick, "a click, then { and a bracket's click"},
                 {Way::CtrlLeftThenEsc, "Ctrl+Left from a syllable typed over, then Esc"}};
    const auto lyricText = [&](int nTick) {
        std::string t;
        if (CLyric* p = FindLyric(view->GetScore(), track, 2, TIMEVALUE(nTick)))
            p->GetMIText()->GetText(t, 0);
        return t;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        while (UndoStep()) {
        }
        Undo()->Clear();
        Choose(ToolKind::Lyric);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 480)));
        Type("la");
        Key(Qt::Key_Escape);
        const Bytes typed = Current();
        QTest::keyClick(view.get(), Qt::Key_Left);
        view->GetScore()->WaitForRepaginationPause();
        ASSERT_EQ(2, Undo()->GetTransactionCount());
        ASSERT_NE(nullptr, FindLyric(view->GetScore(), track, 2, TIMEVALUE(0)));
        const Bytes afterLeft = Current();
        ASSERT_FALSE(SameBytes(typed, afterLeft));
        int nMore = 0; // the steps the way itself makes
        switch (c.way) {
        case Way::ClickThenEsc:
            QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
            ASSERT_TRUE(view->IsTextBeingEdited());
            Key(Qt::Key_Escape);
            break;
        case Way::BraceKeyThenBracketClick:
            QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
            ASSERT_TRUE(view->IsTextBeingEdited());
            QTest::keyClick(view.get(), '{');
            ASSERT_EQ(Mgr().GetTool(ToolKind::Bracket), Mgr().GetCurrentTool(0));
            QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)));
            nMore = 1;
            break;
        case Way::CtrlLeftThenEsc:
            QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 480)));
            ASSERT_TRUE(view->IsTextBeingEdited());
            Type("lo");
            Key(Qt::Key_Left, Qt::ControlModifier);
            ASSERT_TRUE(view->IsTextBeingEdited());
            Key(Qt::Key_Escape);
            EXPECT_EQ("lalo", lyricText(480));
            nMore = 1;
            break;
        }
        view->GetScore()->WaitForRepaginationPause();
        EXPECT_FALSE(view->IsTextBeingEdited());
        EXPECT_NE(nullptr, FindLyric(view->GetScore(), track, 2, TIMEVALUE(0)));
        ASSERT_EQ(2 + nMore, Undo()->GetTransactionCount());
        if (nMore == 0) {
            EXPECT_TRUE(SameBytes(afterLeft, Current()));
        }
        for (int i = 0; i < nMore; ++i)
            ASSERT_TRUE(UndoStep());
        EXPECT_TRUE(SameBytes(afterLeft, Current()));
        ASSERT_TRUE(UndoStep());
        EXPECT_TRUE(SameBytes(typed, Current()));
        frame->GetMouseModeMgr().OnAddMode();
    }
}

// The editor types in the selection's colour however it opens (a click, Space to the next
// syllable, Ctrl+Right), with the arrow for the mouse. A centred text (a lyric) has the box
// centred over it; a rehearsal mark and a free text have its left edge at their anchor (a
// mark's text, inside its box).
TEST_F(TextToolTest, TheEditorTypesInTheSelectionColourAndCentresOnlyACentredText) {
    const Bytes start = Current();
    const QColor selected = SelectedColour();
    ASSERT_NE(QColor(Qt::black), selected);
    Choose(ToolKind::Lyric);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(2, 0)));
    EXPECT_EQ(selected, TypedColour()) << "opened by a click";
    EXPECT_EQ(Qt::ArrowCursor, Editor().viewport()->cursor().shape());
    Type("Mary");
    Key(Qt::Key_Space);
    ASSERT_TRUE(view->IsTextBeingEdited());
    EXPECT_EQ(selected, TypedColour()) << "the next syllable";
    Type("had");
    Key(Qt::Key_Right, Qt::ControlModifier);
    ASSERT_TRUE(view->IsTextBeingEdited());
    EXPECT_EQ(selected, TypedColour()) << "moved on with Ctrl+Right";
    Key(Qt::Key_Escape);
    Choose(ToolKind::RehearsalMark);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Centre(ChordAt(3, 0)));
    Type("A");
    Key(Qt::Key_Escape);
    Choose(ToolKind::Text);
    TypeDolceAboveBeatTwo();
    const int nSteps = Undo()->GetTransactionCount();

    struct Case {
        ToolKind kind;
        const CRuntimeClass* pClass;
        bool bCentred;
        POINT inset; // from the object's rectangle to its anchor
    } const cases[] = {{ToolKind::Lyric, RUNTIME_CLASS(CLyric), true, {0, 0}},
                       {ToolKind::RehearsalMark, RUNTIME_CLASS(CRehearsalMark), false, {36, 24}},
                       {ToolKind::Text, RUNTIME_CLASS(CFreeText), false, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pClass->m_lpszClassName);
        Choose(c.kind);
        CNotation* pObject = FirstOf(c.pClass);
        ASSERT_NE(nullptr, pObject);
        ASSERT_EQ(c.bCentred, pObject->GetMIText()->GetAlignment() == 0);
        // (Measured before the editor hides the object.)
        const QRect anchor = DeviceRect(pObject, c.inset);
        ASSERT_TRUE(Tool<CTextTool>(c.kind).OpenEditor(view.get(), pObject, FALSE));
        EXPECT_EQ(selected, TypedColour());
        const int nFrame = Editor().frameWidth();
        EXPECT_NEAR(anchor.top(), Editor().y() + nFrame, 1);
        const int nLeft = Editor().x() + nFrame + 2;
        if (c.bCentred) {
            // The box is wider than the text: it reaches out on both sides.
            EXPECT_GE(anchor.left() - nLeft, 3);
            EXPECT_NEAR(anchor.center().x(), Editor().geometry().center().x(), 2);
        } else {
            EXPECT_NEAR(anchor.left(), nLeft, 1);
        }
        Key(Qt::Key_Escape);
        EXPECT_EQ(nSteps, Undo()->GetTransactionCount()) << "an unchanged text is no step";
    }
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(UndoStep()) << i;
    EXPECT_TRUE(SameBytes(start, Current()));
}

// Bold, italic and a size step given while a free text is typed show in the editor at once,
// which stays open, and go to the text with its typing in the edit's one undo step: also
// when the text itself is left as it was. Undo gives back the song exactly.
TEST_F(TextToolTest, FormatCommandsWhileTypingGoToTheTextInTheEditsOneStep) {
    Choose(ToolKind::Text);
    auto& tool = Tool<CTextTool>(ToolKind::Text);
    const Bytes before = Current();
    // A new text: the format joins the command that added it.
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      Centre(ChordAt(2, 480)) + QPoint(0, -30));
    Type("dol");
    tool.OnCmdMsg(ID_TEXT_ITALIC, CmdCode::Command, nullptr);
    ASSERT_TRUE(view->IsTextBeingEdited());
    EXPECT_TRUE(Editor().font().italic());
    Type("ce");
    Key(Qt::Key_Escape);
    ASSERT_NE(nullptr, Undo()->GetLastTransaction());
    EXPECT_STREQ("Add Text", Undo()->GetLastTransaction()->GetNameText());
    {
        CNotation* pNew = FirstOf(RUNTIME_CLASS(CFreeText));
        ASSERT_NE(nullptr, pNew);
        EXPECT_STREQ("dolce", pNew->GetMIText()->GetTextPointer());
        ASSERT_NE(nullptr, pNew->GetMIText()->GetFontDescription());
        EXPECT_NE(0, pNew->GetMIText()->GetFontDescription()->m_bItalic);
    }
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));
    frame->GetMouseModeMgr().OnAddMode();
    TypeDolceAboveBeatTwo();
    const Bytes added = Current();
    const int nSteps = Undo()->GetTransactionCount();
    CNotation* pAdded = FirstOf(RUNTIME_CLASS(CFreeText));
    ASSERT_NE(nullptr, pAdded);
    const CFontDescription* pStart = pAdded->GetMIText()->GetFontDescription();
    ASSERT_NE(nullptr, pStart);
    const CFontDescription plain = *pStart;
    ASSERT_LT(plain.m_nWeight, 600);
    ASSERT_EQ(0, plain.m_bItalic);
    const int nLarger = CTextTool::IncreasedFontSize(plain.m_nSize);

    struct Case {
        UINT nCommand;
        const char* typed;
        bool bBold, bItalic;
        int nSize;
    } const cases[] = {{ID_TEXT_BOLD, " e", true, false, plain.m_nSize},
                       {ID_TEXT_BOLD_KEY, "", true, false, plain.m_nSize},
                       {ID_TEXT_ITALIC, "", false, true, plain.m_nSize},
                       {ID_TEXT_SIZE_UP, " assai", false, false, nLarger},
                       {ID_TEXT_SIZE_UP_KEY, "", false, false, nLarger}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nCommand << " '" << c.typed << "'");
        CNotation* pText = FirstOf(RUNTIME_CLASS(CFreeText));
        ASSERT_NE(nullptr, pText);
        ASSERT_TRUE(tool.OpenEditor(view.get(), pText, FALSE));
        QTest::keyClicks(&Editor(), QString::fromLatin1(c.typed));
        EXPECT_FALSE(Editor().IsFormatChanged());
        tool.OnCmdMsg(c.nCommand, CmdCode::Command, nullptr);
        ASSERT_TRUE(view->IsTextBeingEdited());
        EXPECT_TRUE(Editor().IsFormatChanged());
        const std::string typed = "dolce" + std::string(c.typed);
        EXPECT_EQ(typed, EditorText());
        const QFont shown = Editor().font();
        EXPECT_EQ(c.bBold, shown.bold());
        EXPECT_EQ(c.bItalic, shown.italic());
        if (c.nSize != plain.m_nSize) {
            // Whole points at the zoom, half a point smaller, as when the editor opened.
            EXPECT_DOUBLE_EQ(view->GetZoomPercent() * c.nSize / 1000 - 0.5, shown.pointSizeF());
        }
        Key(Qt::Key_Escape);
        EXPECT_FALSE(view->IsTextBeingEdited());
        EXPECT_FALSE(Editor().IsFormatChanged());
        ASSERT_EQ(nSteps + 1, Undo()->GetTransactionCount());
        ASSERT_NE(nullptr, Undo()->GetLastTransaction());
        EXPECT_STREQ("Edit Free Text", Undo()->GetLastTransaction()->GetNameText());
        pText = FirstOf(RUNTIME_CLASS(CFreeText));
        ASSERT_NE(nullptr, pText);
        EXPECT_EQ(typed, pText->GetMIText()->GetTextPointer());
        const CFontDescription* pFont = pText->GetMIText()->GetFontDescription();
        ASSERT_NE(nullptr, pFont);
        EXPECT_EQ(c.bBold, pFont->m_nWeight == 700);
        EXPECT_EQ(c.bItalic, pFont->m_bItalic != 0);
        EXPECT_EQ(c.nSize, pFont->m_nSize);
        ExpectLastStepUndoneAndRedoneExactly(added);
        ASSERT_TRUE(UndoStep());
    }
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// An existing text emptied in the editor is deleted in select mode, in one exact step; in add
// mode the emptied edit is dropped and the text stays as it was. A deleted text leaves the page.
TEST_F(TextToolTest, AnExistingTextEmptiedInSelectModeIsDeletedAndLeavesThePage) {
    Choose(ToolKind::Text);
    auto& tool = Tool<CTextTool>(ToolKind::Text);
    const CViewsAskFrameForMode mode(frame.get());
    frame->GetMouseModeMgr().OnAddMode();
    TypeDolceAboveBeatTwo();
    const Bytes added = Current();
    for (const bool bAddMode : {true, false}) {
        SCOPED_TRACE(bAddMode ? "add mode" : "select mode");
        if (bAddMode)
            frame->GetMouseModeMgr().OnAddMode();
        else
            frame->GetMouseModeMgr().OnSelectMode();
        CNotation* pText = FirstOf(RUNTIME_CLASS(CFreeText));
        ASSERT_NE(nullptr, pText);
        ASSERT_TRUE(tool.OpenEditor(view.get(), pText, FALSE));
        Editor().selectAll();
        Key(Qt::Key_Delete);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(view->IsTextBeingEdited());
        if (bAddMode) {
            ASSERT_NE(nullptr, Undo()->GetLastTransaction());
            EXPECT_STREQ("Add Text", Undo()->GetLastTransaction()->GetNameText());
            ASSERT_NE(nullptr, FirstOf(RUNTIME_CLASS(CFreeText)));
            EXPECT_STREQ("dolce", FirstOf(RUNTIME_CLASS(CFreeText))->GetMIText()->GetTextPointer());
            EXPECT_TRUE(SameBytes(added, Current()));
        } else {
            EXPECT_EQ(nullptr, FirstOf(RUNTIME_CLASS(CFreeText)));
            ASSERT_NE(nullptr, Undo()->GetLastTransaction());
            EXPECT_STREQ("Edit Free Text", Undo()->GetLastTransaction()->GetNameText());
            ASSERT_TRUE(UndoStep());
            EXPECT_TRUE(SameBytes(added, Current()));
            ASSERT_NE(nullptr, FirstOf(RUNTIME_CLASS(CFreeText)));
        }
    }
    // The tool's Delete takes the text off the page too, and undo brings it back.
    CNotation* pText = FirstOf(RUNTIME_CLASS(CFreeText));
    ASSERT_NE(nullptr, pText);
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(pText, FALSE);
    tool.OnCmdMsg(ID_TEXT_DELETE, CmdCode::Command, nullptr);
    ASSERT_NE(nullptr, Undo()->GetLastTransaction());
    EXPECT_STREQ("Delete Text", Undo()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(nullptr, FirstOf(RUNTIME_CLASS(CFreeText)));
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(added, Current()));
    pText = FirstOf(RUNTIME_CLASS(CFreeText));
    ASSERT_NE(nullptr, pText);
    EXPECT_STREQ("dolce", pText->GetMIText()->GetTextPointer());
}

// In a page text typed with the page text tool, Ctrl+Shift with F, I, P and T insert the
// fields at the caret (the title as the code the page fills in). In a free text, or with
// another tool current, the keys insert nothing and reach nothing else.
TEST_F(TextToolTest, CtrlShiftKeysInsertPageTextFieldsOnlyInAPageTextWithItsTool) {
    const Bytes start = Current();
    Choose(ToolKind::Text);
    TypeDolceAboveBeatTwo();
    auto& pageTool = ChoosePageTextInPageView();
    CPage* pPage = view->GetCurrentPage();
    ASSERT_NE(nullptr, pPage);
    const POINT origin = pPage->GetAbsolutePosition();
    pageTool.OnPageSet(ID_PAGES_FIRST);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier,
                      DevicePoint(POINT{origin.x + 1500, origin.y + 600}));
    ASSERT_TRUE(view->IsTextBeingEdited());
    ASSERT_NE(nullptr, dynamic_cast<CPageText*>(Editor().GetObject()));
    Type("Page ");
    struct Field {
        Qt::Key key;
        const char* code;
    } const fields[] = {{Qt::Key_F, "<filename>"},
                        {Qt::Key_I, "<partname>"},
                        {Qt::Key_P, "<page>"},
                        {Qt::Key_T, "<songtitle>"}};
    std::string expected = "Page ";
    for (const Field& f : fields) {
        Key(f.key, Qt::ControlModifier | Qt::ShiftModifier);
        expected += f.code;
        EXPECT_EQ(expected, EditorText()) << f.code;
    }
    Key(Qt::Key_Escape);
    CNotation* pPageText = FirstOf(RUNTIME_CLASS(CPageText));
    ASSERT_NE(nullptr, pPageText);
    EXPECT_EQ(expected, pPageText->GetMIText()->GetTextPointer());
    const int nSteps = Undo()->GetTransactionCount();
    const size_t nMessages = messages.size();

    struct Case {
        const CRuntimeClass* pClass;
        ToolKind current;
        const char* text;
    } const cases[] = {{RUNTIME_CLASS(CFreeText), ToolKind::Text, "dolce"},
                       {RUNTIME_CLASS(CFreeText), ToolKind::PageText, "dolce"},
                       {RUNTIME_CLASS(CPageText), ToolKind::Text, expected.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.pClass->m_lpszClassName << " " << static_cast<int>(c.current));
        Choose(c.current);
        CNotation* pObject = FirstOf(c.pClass);
        ASSERT_NE(nullptr, pObject);
        ASSERT_TRUE(Tool<CTextTool>(c.current).OpenEditor(view.get(), pObject, FALSE));
        for (const Field& f : fields)
            Key(f.key, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(view->IsTextBeingEdited());
        EXPECT_EQ(c.text, EditorText());
        Key(Qt::Key_Escape);
        EXPECT_EQ(nSteps, Undo()->GetTransactionCount());
        EXPECT_EQ(nMessages, messages.size());
    }
    ASSERT_TRUE(UndoStep());
    ASSERT_TRUE(UndoStep());
    EXPECT_TRUE(SameBytes(start, Current()));
}

// A double click in select mode on a free text goes on to the text tool, which opens the
// editor over it; with nothing selected the double click's press selects the text first, so
// the editor opens as well.
TEST_F(TextToolTest, ADoubleClickInSelectModeOpensTheEditorOverTheText) {
    Choose(ToolKind::Text);
    frame->GetMouseModeMgr().OnAddMode();
    TypeDolceAboveBeatTwo();
    const Bytes added = Current();
    CNotation* pText = FirstOf(RUNTIME_CLASS(CFreeText));
    ASSERT_NE(nullptr, pText);
    const QPoint at = DeviceRect(pText).center();
    frame->GetMouseModeMgr().OnSelectMode();
    // The selected text makes the text tool current.
    view->GetScore()->ClearSelection(FALSE);
    view->GetScore()->SelectNotation(pText, FALSE);
    ASSERT_EQ(Mgr().GetTool(ToolKind::Text), Mgr().GetCurrentTool(0));
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(view->IsTextBeingEdited());
    EXPECT_EQ("dolce", EditorText());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(view->IsTextBeingEdited());
    EXPECT_TRUE(SameBytes(added, Current())) << "an unchanged edit changes nothing";
    view->GetScore()->ClearSelection(FALSE);
    Mgr().SetCurrentTool(Mgr().GetDefaultTool());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(view->IsTextBeingEdited());
    EXPECT_EQ("dolce", EditorText());
    Key(Qt::Key_Escape);
    EXPECT_TRUE(SameBytes(added, Current()));
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// A rehearsal mark clicked and typed, then a second click on the same place and Esc: the
// second click edits the mark that stands there (no second object of the same record), Esc
// ends that edit, and the views lay the score out again with the mark whole. On the bare
// fixture the layout comes only when asked for.
class RehearsalMarkClickTest : public ToolFixture {
public:
    RehearsalMarkClickTest() : ToolFixture(0, 900, 700) {}
};

TEST_F(RehearsalMarkClickTest, ASecondClickOnTheMarkEditsItAndEscapeKeepsIt) {
    frame->GetMouseModeMgr().OnAddMode();
    Mgr().SetCurrentTool(Mgr().GetTool(ToolKind::RehearsalMark));
    const Bytes before = Current();
    const QPoint at = StructurePointAt(view.get(), track, 1, 0, 2);
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(view->IsTextBeingEdited());
    QTest::keyClicks(&view->GetTextEditor(), QStringLiteral("x"));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    std::vector<CRehearsalMark*> marks;
    CRehearsalMark::ListAll(view->GetScore()->GetPage(0), marks);
    EXPECT_EQ(1u, marks.size());
    if (view->IsTextBeingEdited())
        QTest::keyClick(&view->GetTextEditor(), Qt::Key_Escape);
    QTest::keyClick(view.get(), Qt::Key_Escape);
    view->Relayout(-1, 0, TRUE);
    view->GetScore()->WaitForRepaginationPause();
    view->PaintNow();
    CRehearsalMark::ListAll(view->GetScore()->GetPage(0), marks);
    ASSERT_EQ(1u, marks.size());
    EXPECT_STREQ("x", marks[0]->GetTextPointer());
    EXPECT_STREQ("Add Rehearsal Mark", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    view->Relayout(-1, 0, TRUE);
    view->GetScore()->WaitForRepaginationPause();
}

} // namespace
} // namespace QV::test
