// Typed quick commands in the program's window: "q" and a few letters post a command; the
// whole table, the cancels and restarts, the capital "Q", and the places where typing
// never starts a command.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/QuickCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/view/QLView.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows are compared with the program's own table by index, so their order must match it, not just
// their contents. For "qpss" and "qpcss" the number is what the table holds, not what typing them
// posts.
struct Entry {
    const char* name;
    UINT nID;
};

// Each name and the command its menu item or button carries.
const Entry kTable[] = {
        {"qbi", 33897},
        {"qps", 57606},
        {"qselr", 42791},
        {"qpl", 42794},
        {"qcpl", 42973},
        {"qcnr", 42401},
        {"qcrn", 42400},
        {"qcrs", 42404},
        {"qcrl", 42805},
        {"qcrr", 43902},
        {"qrr", 42361},
        {"qro", 42362},
        {"qfn", 42814},
        {"qrfp", 42988},
        {"qrfs", 42989},
        {"qmet", 32830},
        {"qpra", 35357},
        {"qstr", 42841},
        {"qpgs", 57605},
        {"qfs", 35365},
        {"qin", 42022},
        {"qsin", 42021},
        {"qsis", 42745},
        {"qsl", 32816},
        {"qsab", 43896},
        {"qsk", 43001},
        {"qscn", 35047},
        {"qsor", 42874},
        {"qsbr", 43049},
        {"qmn", 42395},
        {"qsob", 42793},
        {"qcmr", 35319},
        {"qhes", 35000},
        {"qim", 35254},
        {"qam", 35254},
        {"qrm", 35253},
        {"qdm", 35253},
        {"qrin", 42844},
        {"qkte", 42992},
        {"qktm", 42992},
        {"qclp", 43022},
        {"qxp", 43045},
        {"qssu", 32785},
        {"qas", 33048},
        {"qselp", 33895},
        {"qdp", 42829},
        {"qsels", 43030},
        {"qsas", 33896},
        {"qsplh", 32787},
        {"qspld", 42756},
        {"qsplm", 43026},
        {"qms", 41001},
        {"qcls", 42830},
        {"qpcss", 43728},
        {"qpss", 43729},
        {"qds", 42013},
        {"qrt", 32796},
        {"qtp", 42034},
        {"qti", 42035},
        {"qscp", 42836},
        {"qsip", 42837},
        {"qtc", 35045},
        {"qrc", 35046},
        {"qpv", 32773},
        {"qwv", 32774},
        {"qgp", 35246},
        {"qgm", 35255},
        {"qgr", 38004},
        {"qvm", 35364},
        {"qz%", 32780},
        {"qzp", 32780},
        {"qstb", 32775},
        {"qspal", 36065},
        {"qssc", 32777},
        {"qspp", 43051},
        {"qssb", 42277},
        {"qpnr", 35360},
        {"qppr", 35359},
        {"qsar", 41009},
        {"qqds", 33885},
        {"qdc", 33004},
        {"qto", 42968},
        {"qpc", 42700},
        {"qste", 33887},
        {"qstm", 33887},
        {"qrec", 42849},
        {"qafr", 42850},
};

// Opens one document, gives its view the focus and catches posted commands in a vector, so a test
// can read which command came out and after which key.
class QuickCommandTest : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but googletest still runs TearDown, so the
    // hooks and documents are cleaned up either way.
    void SetUp() override {
        env.CloseAll();
        ASSERT_NE(env.App().OpenDocumentFile(env.WriteFile("Quick.mid", AppTestEnv::TinyMidiFile())),
                  nullptr);
        view = dynamic_cast<CQLView*>(env.Frame().GetActiveScoreView());
        ASSERT_NE(view, nullptr);
        env.Frame().show();
        env.Frame().activateWindow();
        // Qt reports a focus widget only while the application has an active window, and the test
        // with real key events relies on it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&env.Frame()));
        view->setFocus();
        // The frame outlives each test, so letters left from an earlier one would become the start
        // of the next name typed.
        env.Frame().ClearTypedText();
        // The lambda holds this fixture's address, so TearDown has to remove it before the fixture
        // is destroyed.
        env.Frame().m_postQuickCommand = [this](UINT nID) { posted.push_back(nID); };
    }
    void TearDown() override {
        env.Frame().m_postQuickCommand = nullptr;
        // Reset here as well, in case a test ends before its own reset.
        env.Frame().m_isEditingTextInPlace = nullptr;
        env.Frame().ClearTypedText();
        env.CloseAll();
    }
    std::string Pane() {
        return env.Frame().GetStatusBar()->GetPane(ID_INDICATOR_QUICK_COMMAND)->text().toStdString();
    }
    // The characters as the typing rules take them, with the focus on the widget: each
    // answer (1 used, 0 passed on).
    std::string Type(const std::string& keys, QWidget* focus) {
        // Calls the frame directly, without Qt key events, so a character answered with 0 is not
        // delivered to the widget. Typing "qhx" gives "110".
        std::string used;
        for (char c : keys)
            used += env.Frame().OnQuickCommandChar(c, focus) ? '1' : '0';
        return used;
    }
    AppTestEnv& env = AppTestEnv::Get();
    CQLView* view = nullptr;
    // Googletest builds a new fixture for each test, so this starts empty; loops within a test
    // must clear it themselves.
    std::vector<UINT> posted;
};

// Sends real key events to the focused view, which also checks the way from the widget to the
// frame that Type() skips.
TEST_F(QuickCommandTest, TypingQhesOnTheViewPostsHideEmptyStavesAtTheS) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_EQ(focus, view);
    QTest::keyClicks(focus, "qhe");
    EXPECT_EQ(Pane(), "qhe");
    EXPECT_TRUE(posted.empty());
    // The "s" completes "qhes", and the command is expected at once, with no Enter or further key.
    QTest::keyClick(focus, 's');
    EXPECT_EQ(posted, std::vector<UINT>{35000});
    EXPECT_EQ(Pane(), "");
    EXPECT_FALSE(env.Frame().IsTypingQuickCommand());
}

TEST_F(QuickCommandTest, EveryNameOfTheTablePostsItsCommand) {
    // Asserted, not just expected, because the lines below index the table up to the closing row
    // at 87.
    ASSERT_EQ(GetQuickCommandCount(), 87);
    ASSERT_EQ(sizeof kTable / sizeof kTable[0], 87u);
    const CQuickCommand* table = GetQuickCommands();
    EXPECT_EQ(table[87].nID, 0u);
    EXPECT_STREQ(table[87].name, " ");
    // Typed letters are not cleared between rows: each name must end its own typing, and a row
    // that fails to can disturb the next.
    for (const Entry& e : kTable) {
        SCOPED_TRACE(e.name);
        posted.clear();
        const std::string name = e.name;
        // "qpss" and "qpcss" end at "qps" and "qpc", whose commands they post.
        const std::string reached = name == "qpss" ? "qps" : name == "qpcss" ? "qpc" : name;
        const UINT nExpected = name == "qpss" ? 57606u : name == "qpcss" ? 42700u : e.nID;
        EXPECT_EQ(Type(reached, view), std::string(reached.size(), '1'));
        EXPECT_EQ(posted, std::vector<UINT>{nExpected});
        EXPECT_FALSE(env.Frame().IsTypingQuickCommand());
        // The row's index comes from its address, so the loop must take the entries by reference;
        // "qps" is at index 1.
        EXPECT_STREQ(table[&e - kTable].name, e.name);
        EXPECT_EQ(table[&e - kTable].nID, e.nID);
    }
}

TEST_F(QuickCommandTest, ALetterThatFitsNoNameCancelsAndAQRestarts) {
    struct Case {
        // Typed in one go. The next fields give one digit per key, the pane's text after the last
        // key, and the commands posted. For "qhqhes" the second q drops "qh", and "qhes" then
        // posts 35000.
        const char* keys;
        const char* used;
        const char* pane;
        std::vector<UINT> posted;
    } const cases[] = {
        {"qhx", "110", "", {}},           // the x goes on to the view
        {"qhq", "111", "q", {}},          // a q that fits no name starts again
        {"qhqhes", "111111", "", {35000}},
        {"qq", "11", "qq", {}},           // "qq" begins "qqds"
        {"qqds", "1111", "", {33885}},
        {"x", "0", "", {}},
        {"qz%", "111", "", {32780}},
        {"qzp", "111", "", {32780}},
        {"qim", "111", "", {35254}},
        {"qam", "111", "", {35254}},
        {"qpss", "1110", "", {57606}},   // "qps" ends the typing; the last s goes on
        {"qpcss", "11100", "", {42700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        posted.clear();
        // Rows such as "qhq" and "qq" end with letters still pending, which would otherwise join
        // the next row's keys.
        env.Frame().ClearTypedText();
        EXPECT_EQ(Type(c.keys, view), c.used);
        EXPECT_EQ(Pane(), c.pane);
        EXPECT_EQ(posted, c.posted);
    }
}

TEST_F(QuickCommandTest, EditBoxesTextEditingAndTheCapitalQNeverStartACommand) {
    // The main toolbar's tempo box and a web page's widget keep their letters.
    QWidget* box = env.Frame().GetToolBarMgr()->GetMainToolBar().GetControl(
        CMainToolBar::IDC_TEMPO_PERCENT);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Type("qhes", box->findChild<QLineEdit*>()), "0000");
    QWidget page;
    page.setProperty("takesTypedText", true);
    // The property is set on the parent while the focus is on the child, so the check has to look
    // up through the parents. Declared after the page, the child is destroyed first and the page
    // never deletes a stack object.
    QWidget inside(&page);
    EXPECT_EQ(Type("qhes", &inside), "0000");
    // A text edited in place keeps them too.
    env.Frame().m_isEditingTextInPlace = [] { return TRUE; };
    // The same keys on the same view post 35000 in the first test; only the hook's answer differs
    // here.
    EXPECT_EQ(Type("qhes", view), "0000");
    // Must be gone before the capital Q is tried, or the refusal could come from text editing
    // instead.
    env.Frame().m_isEditingTextInPlace = nullptr;
    EXPECT_TRUE(posted.empty());
    // The capital Q: the message each time, then the letter goes on.
    env.m_messages.clear();
    EXPECT_EQ(Type("QQ", view), "00");
    EXPECT_EQ(env.m_messages, std::vector<std::string>(2, kQuickCommandShiftMessage));
    EXPECT_FALSE(env.Frame().IsTypingQuickCommand());
}

} // namespace
