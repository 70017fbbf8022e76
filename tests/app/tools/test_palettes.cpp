// The palette tree walked with typed keys through the score view: every row of the palette
// table reached from a palette where its key works (or by its button when it has no key),
// the parent palette with Shift+U, keys pressed again that cycle, and a tool that refuses a
// switch leaving the palette as it was.
#include "ToolTestSupport.h"

#include "app/shell/frames/StatusBar.h"
#include "app/tools/AccentTool.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolTables.h"
#include "app/view/PianoRollManager.h"
#include "engine/song/Staffarr.h"
#include "engine/song/music/Hidetype.h"
#include "Undo/src/Undo.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace QV::test {
namespace {

class PaletteTest : public ToolFixture {
public:
    // Types the keys into the view; a capital or a sign comes with Shift.
    void Type(const std::string& keys) {
        for (char c : keys) {
            const bool bShift =
                (c >= 'A' && c <= 'Z') || std::string("%${[<>|_").find(c) != std::string::npos;
            QTest::keyClick(view.get(), c, bShift ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    void Button(UINT nCommand) { ASSERT_TRUE(frame->GetRouter().Execute(nCommand)); }
};

struct WalkCase {
    int row;          // the row of the palette table reached
    UINT start;       // the palette showing first (0: a button from the main palette)
    const char* keys; // typed, or empty for the row's button
    UINT toolBar;
    UINT command;
    UINT secondKey;
};

const WalkCase kWalk[] = {
    {1, 1721, "N", 128, 42243, 0},     {2, 1722, "B", 1606, 42246, 0},
    {3, 1747, "T", 317, 42245, 0},     {4, 1722, "G", 1791, 42242, 0},
    {5, 1722, "A", 305, 42247, 0},     {6, 1722, "O", 1748, 42241, 0},
    {7, 1722, "R", 1709, 42248, 0},    {8, 1743, "C", 1717, 42239, 0},
    {9, 1743, "L", 1610, 42217, 0},    {10, 1722, "V", 1787, 42287, 0},
    {11, 1743, "F", 1611, 42218, 0},   {12, 1743, "%", 1786, 42259, 0},
    {13, 1743, "$", 1786, 42259, 0},   {14, 1743, "P", 1609, 42220, 0},
    {15, 1743, "R", 1613, 42258, 0},   {16, 1745, "{", 1614, 42224, '{'},
    {17, 1745, "[", 1614, 42224, '['}, {18, 1745, "C", 300, 42225, 0},
    {19, 1745, "O", 1783, 42297, 0},   {20, 1745, "K", 314, 42226, 0},
    {21, 1745, "M", 313, 42227, 0},    {22, 1795, "|", 1603, 42228, 0},
    {23, 1603, "", 1795, 42229, 0},    {24, 1747, "D", 318, 42232, 0},
    {25, 1747, "S", 1749, 42234, 0},   {26, 1747, "<", 1605, 42235, '<'},
    {27, 1747, ">", 1605, 42235, '>'}, {28, 1749, "S", 1780, 42288, 0},
    {29, 1747, "I", 1784, 42298, 0},   {30, 1747, "X", 1601, 42237, 0},
    {31, 318, "p", 1751, 42283, 0},    {32, 318, "P", 1751, 42283, 0},
    {33, 318, "m", 1752, 42284, 0},    {34, 318, "M", 1752, 42284, 0},
    {35, 318, "f", 1753, 42285, 0},    {36, 318, "F", 1753, 42285, 0},
    {37, 318, "s", 1754, 42286, 0},    {38, 318, "S", 1754, 42286, 0},
    {39, 1722, "", 1764, 42292, 0},    {40, 1722, "", 1771, 42290, 0},
    {41, 1722, "", 1770, 42294, 0},    {42, 1722, "", 1769, 42295, 0},
    {43, 1722, "", 1778, 42296, 0},    {44, 128, "", 1790, 42882, 0},
    {45, 305, "Z", 1721, 42201, 0},    {46, 1721, "", 1722, 42210, 0},
    {47, 1721, "P", 1785, 42211, 0},   {48, 1721, "T", 1743, 42212, 0},
    {49, 1721, "", 1745, 42213, 0},    {50, 1721, "E", 1747, 42215, 0},
    {51, 1721, "_", 1794, 42271, 0},   {52, 1721, "X", 1601, 42237, 0},
    {53, 1721, "Y", 1764, 42291, 0},
};

TEST_F(PaletteTest, TypedKeysReachEveryRowOfThePaletteTable) {
    bool seen[kPaletteRowCount] = {};
    for (const WalkCase& c : kWalk) {
        const CPaletteRow& row = GetPaletteRows()[c.row - 1];
        ASSERT_TRUE(Palette().SwitchToPalette(c.start, 0, 0)) << c.row;
        ASSERT_EQ(c.start, Palette().GetCurrentToolBar()) << c.row;
        // The bracket and hairpin tools, current after rows 16 and 26, take their own "["
        // and ">" before the palette: rows 17 and 27 start from the note tool.
        if (c.row == 17 || c.row == 27)
            Mgr().SetCurrentToolPtr(Mgr().GetNoteTool());
        if (*c.keys == 0)
            Palette().OnToolCommand(row.command);
        else
            Type(c.keys);
        EXPECT_EQ(c.toolBar, Palette().GetCurrentToolBar()) << "row " << c.row;
        EXPECT_EQ(c.toolBar, Palette().GetShownToolBar()) << "row " << c.row;
        EXPECT_EQ(c.command, Palette().GetLastSwitchCommand()) << "row " << c.row;
        EXPECT_EQ(c.secondKey, Palette().GetLastSwitchKey()) << "row " << c.row;
        EXPECT_EQ(row.toolBar, c.toolBar) << "row " << c.row;
        seen[c.row - 1] = true;
    }
    for (int i = 0; i < kPaletteRowCount; ++i)
        EXPECT_TRUE(seen[i]) << "row " << i + 1;
}

struct CycleCase {
    UINT start;
    const char* keys;
    UINT toolBar;
    UINT command;
};

TEST_F(PaletteTest, RepeatedKeysCycleAndOtherKeysGoOn) {
    const CycleCase cases[] = {
        {1709, "R", 1613, 42258},  // rests, then rehearsal marks
        {1709, "RR", 1709, 42248}, // and back
        {317, "T", 1743, 42212},   // ties, then the text palette
        {1749, "SS", 1749, 42234}, // slurs, pedal marks, slurs
        {1743, "Z", 1721, 42201},  // home from anywhere
        {1721, "Z", 1721, 42201},  // on the main palette itself
    };
    for (const CycleCase& c : cases) {
        ASSERT_TRUE(Palette().SwitchToPalette(c.start, 0, 0));
        Type(c.keys);
        EXPECT_EQ(c.toolBar, Palette().GetCurrentToolBar()) << c.start << c.keys;
        EXPECT_EQ(c.command, Palette().GetLastSwitchCommand()) << c.start << c.keys;
    }
    // "p" is a dynamics key only on the dynamics palette: elsewhere it is not taken.
    ASSERT_TRUE(Palette().SwitchToPalette(1743, 0, 0));
    EXPECT_FALSE(Palette().OnPaletteChar('p', 1, FALSE, FALSE));
    EXPECT_EQ(1743u, Palette().GetCurrentToolBar());
    // The notes palette has no key on the main palette.
    ASSERT_TRUE(Palette().SwitchToPalette(1721, 0, 0));
    EXPECT_FALSE(Palette().OnPaletteChar('Q', 1, TRUE, FALSE));
    EXPECT_EQ(1721u, Palette().GetCurrentToolBar());
}

TEST_F(PaletteTest, ShiftUGoesToTheParentKeepingTheToolOfThePaletteLeft) {
    ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
    Type("A");
    ASSERT_EQ(305u, Palette().GetCurrentToolBar());
    Type("U");
    EXPECT_EQ(1722u, Palette().GetCurrentToolBar());
    EXPECT_EQ(42247u, Palette().GetLastSwitchCommand());
    EXPECT_EQ(Mgr().GetTool(ToolKind::Accent), Mgr().GetCurrentToolPtr());

    // The back button passes no command: the notes palette's own is used.
    ASSERT_TRUE(Palette().SwitchToPalette(305, 0, 0));
    Button(42501);
    EXPECT_EQ(1722u, Palette().GetCurrentToolBar());
    EXPECT_EQ(42210u, Palette().GetLastSwitchCommand());

    // Ctrl+Shift+U comes as a key press.
    ASSERT_TRUE(Palette().SwitchToPalette(1786, 0, 0));
    QTest::keyClick(view.get(), Qt::Key_U, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(1743u, Palette().GetCurrentToolBar());
}

// A tool that refuses every palette switch to it.
class CRefusingAccentTool : public CAccentTool {
public:
    using CAccentTool::CAccentTool;
    BOOL CanSwitchTo(UINT*, UINT*, UINT, UINT) override { return FALSE; }
};

TEST_F(PaletteTest, ARefusedSwitchLeavesThePaletteAsItWas) {
    ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
    Mgr().InstallTool(ToolKind::Accent, new CRefusingAccentTool(frame.get()));
    Type("A");
    EXPECT_EQ(1722u, Palette().GetCurrentToolBar());
    EXPECT_EQ(1722u, Palette().GetShownToolBar());
    EXPECT_EQ(1721u, Palette().GetParentToolBar());
    EXPECT_FALSE(Palette().SwitchToPalette(305, 0, 0));
    EXPECT_EQ(1722u, Palette().GetCurrentToolBar());
}

TEST_F(PaletteTest, TheAccentPaletteShowsItsButtons) {
    frame->GetToolBarMgr()->m_bShowDetailPalette = TRUE;
    ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
    Type("A");
    ASSERT_EQ(305u, Palette().GetShownToolBar());
    QToolBar* pBar = Palette().GetBar();
    ASSERT_NE(nullptr, pBar);
    std::vector<UINT> shown;
    for (QAction* pAction : pBar->actions()) {
        if (!pAction->isSeparator())
            shown.push_back(CCommandRouter::CommandIdOf(pAction));
    }
    const std::vector<UINT> expected = {42601, 42501, 42243, 9100, 9101, 9102,  9103,  9104, 9105,
                                        9106,  9107,  9108,  9109, 9110, 41004, 41005, 42823};
    EXPECT_EQ(expected, shown);
    frame->resize(700, 560);
    frame->show();
    pBar->show();
    QApplication::processEvents();
    frame->GetRouter().UpdateIdleItems();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/accent_palette.png";
    ASSERT_TRUE(frame->grab().save(QString::fromStdString(png)));
}

// The piano roll's buttons reach the note tool's mode (which times its edits move), and a
// command's undo step brings back the palette and the piano roll it began with.
TEST_F(PaletteTest, ThePianoRollsModeReachesTheNoteToolAndUndoBringsThePaletteBack) {
    CPianoRollMgr& roll = tools->GetPianoRollMgr();
    EXPECT_EQ(&roll, view->GetPianoRollMgr());
    frame->SendMessage(WM_COMMAND, ID_PIANO_ROLL_EDIT_PERFORMED, 0);
    EXPECT_TRUE(roll.IsShown());
    EXPECT_EQ(1, CNoteTool::GetPianoRollMode());
    frame->SendMessage(WM_COMMAND, ID_PIANO_ROLL_EDIT_PERFORMED, 0);
    EXPECT_EQ(3, CNoteTool::GetPianoRollMode());
    frame->SendMessage(WM_COMMAND, ID_PIANO_ROLL_EDIT_WRITTEN, 0);
    EXPECT_EQ(0, CNoteTool::GetPianoRollMode());
    // Nothing selected, no region: the note tool's palette of the hidden piano roll.
    EXPECT_EQ(1771u, Palette().GetCurrentToolBar());

    EXPECT_FALSE(view->IsLayoutPaletteShown());
    ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
    CUndoManager* pUndo = song->GetUndoManager();
    pUndo->Clear();
    ASSERT_TRUE(view->BeginCommand("Hide Lyrics"));
    Palette().LoadPaletteToolBar(1721);
    roll.SetShown(FALSE);
    CHideTypesOfObjects types;
    types.m_nHide[CHideTypesOfObjects::kLyrics] = 1;
    song->GetStaffArrangement()->SetHiddenObjectTypes(song->GetRecordingManager(), types);
    view->EndCommandAndReengrave(-1, TRUE, FALSE);
    ASSERT_EQ(1, pUndo->GetTransactionCount());
    EXPECT_EQ(3, CNoteTool::GetPianoRollMode());
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_EQ(1722u, Palette().GetCurrentToolBar());
    EXPECT_TRUE(roll.IsShown());
    EXPECT_EQ(0, CNoteTool::GetPianoRollMode());
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_EQ(1721u, Palette().GetCurrentToolBar());
    EXPECT_FALSE(roll.IsShown());
    frame->SendMessage(WM_COMMAND, ID_PIANO_ROLL_NONE, 0);
    CNoteTool::SetPianoRollMode(3);
}

// The structure tools' commands have their prompts, which their buttons show.
TEST_F(PaletteTest, TheStructureToolsCommandsHaveTheirPrompts) {
    const std::pair<UINT, const char*> prompts[] = {
        {42918, "Grace note with slur to note on right (gsr)"},
        {35320, "Start repeat (SR)"},
        {9004, "Treble clef 8va (8va)"},
        {35602, "Beam left and right (==)"},
        {42374, "Change meter (Shift + Enter)"},
    };
    for (const auto& [command, text] : prompts)
        EXPECT_STREQ(text, GetPaletteCommandPrompt(command)) << command;
    // The grace-note palette's buttons, in order, with their faces and prompts.
    Palette().CreatePaletteBar();
    EXPECT_EQ((std::vector<UINT>{42630, 42532, 42243, 42874, 42862, 42863, 42917, 42918, 42920,
                                 42921, 43002, 43003, 43008, 43006, 43007, 10120, 10060, 10030,
                                 34735, 34733, 34734}),
              CPaletteMgr::GetPaletteButtons(IDR_GRACE_NOTE_PALETTE));
    EXPECT_EQ(23u, CPaletteMgr::GetPaletteButtons(IDR_ORNAMENT_PALETTE).size());
    ASSERT_TRUE(Palette().SwitchToPalette(IDR_GRACE_NOTE_PALETTE, 0, 0));
    QAction* pAction = nullptr;
    for (QAction* pButton : Palette().GetBar()->actions()) {
        if (CCommandRouter::CommandIdOf(pButton) == 42920)
            pAction = pButton;
    }
    ASSERT_NE(nullptr, pAction);
    EXPECT_EQ(QString("gl"), pAction->text());
    EXPECT_EQ(QString("Grace note, borrowing time from note on left (gl)"), pAction->toolTip());
    EXPECT_EQ(pAction->toolTip(), pAction->statusTip());
}

} // namespace
} // namespace QV::test
