// The palettes as a user meets them: every page reached by clicking the buttons of the pages
// before it, each page's buttons in order with their prompts and drawn faces, and each
// tool chosen by a click on its button putting up its own menu.
#include "ToolTestSupport.h"

#include "app/shell/frames/StatusBar.h"
#include "app/shell/services/ShellContext.h"
#include "app/tools/ButtonFaces.h"
#include "app/tools/NoteTool.h"
#include "app/tools/PaletteButtons.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/ToolTables.h"
#include "app/view/PianoRollManager.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "platform/gdi/DC.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAction>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace QV::test {
namespace {

class PalettePagesTest : public ToolFixture {
public:
    PalettePagesTest() : ToolFixture(0, 640, 480) {
        frame->GetToolBarMgr()->m_bShowDetailPalette = TRUE;
        Palette().CreatePaletteBar();
        frame->resize(900, 1000);
        frame->show();
        Palette().LoadPaletteToolBar(IDR_MAIN_PALETTE);
        QApplication::processEvents();
    }

    QToolBar& Bar() { return *Palette().GetBar(); }

    // The bar's buttons, separators left out.
    std::vector<UINT> Shown() {
        std::vector<UINT> shown;
        for (QAction* pAction : Bar().actions()) {
            if (!pAction->isSeparator())
                shown.push_back(CCommandRouter::CommandIdOf(pAction));
        }
        return shown;
    }
    QAction* ButtonOf(UINT nCommand) {
        for (QAction* pAction : Bar().actions()) {
            if (CCommandRouter::CommandIdOf(pAction) == nCommand)
                return pAction;
        }
        return nullptr;
    }
    // A mouse click on the button of the command on the page showing.
    bool Click(UINT nCommand) {
        frame->GetRouter().UpdateIdleItems();
        QAction* pAction = ButtonOf(nCommand);
        if (pAction == nullptr)
            return false;
        QWidget* pButton = Bar().widgetForAction(pAction);
        if (pButton == nullptr || !pButton->isEnabled())
            return false;
        QTest::mouseClick(pButton, Qt::LeftButton);
        QApplication::processEvents();
        return true;
    }
    // The clicks from the main palette that show the page, found by trying the palette
    // buttons of each page reached (breadth first); empty when no clicks reach it.
    std::map<UINT, std::vector<UINT>> ClickPaths() {
        std::map<UINT, std::vector<UINT>> paths{{IDR_MAIN_PALETTE, {}}};
        std::vector<UINT> queue{IDR_MAIN_PALETTE};
        for (size_t i = 0; i < queue.size(); ++i) {
            const UINT nPage = queue[i];
            for (UINT nCommand : GetPaletteToolBarButtons(nPage)) {
                const bool bPaletteCommand =
                    nCommand >= ID_PALETTE_FIRST && nCommand <= ID_PALETTE_LAST;
                if (!bPaletteCommand && nCommand != 42882 && nCommand != 42703)
                    continue;
                if (!GoTo(paths[nPage]) || !Click(nCommand))
                    continue;
                const UINT nShown = Palette().GetShownToolBar();
                if (paths.count(nShown) == 0) {
                    std::vector<UINT> path = paths[nPage];
                    path.push_back(nCommand);
                    paths[nShown] = path;
                    queue.push_back(nShown);
                }
            }
        }
        return paths;
    }
    bool GoTo(const std::vector<UINT>& path) {
        // Each walk starts with the piano roll hidden, as the program starts.
        frame->SendMessage(WM_COMMAND, ID_PIANO_ROLL_NONE, 0);
        CNoteTool::SetPianoRollMode(3);
        Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
        if (Palette().GetShownToolBar() != IDR_MAIN_PALETTE)
            Palette().LoadPaletteToolBar(IDR_MAIN_PALETTE);
        for (UINT nCommand : path) {
            if (!Click(nCommand))
                return false;
        }
        return true;
    }
    static std::string ShotFolder() {
        return std::getenv("QUILLORA_SHOTS") != nullptr ? std::getenv("QUILLORA_SHOTS")
                                                        : std::string(QUILLORA_TEST_OUTPUT);
    }
    void Shot(const std::string& name) {
        frame->GetRouter().UpdateIdleItems();
        QApplication::processEvents();
        frame->grab().save(QString::fromStdString(ShotFolder() + "/" + name + ".png"));
    }
    // The menu opened as a pop-up, pictured, and closed again.
    static void MenuShot(QMenu* pMenu, const std::string& name) {
        pMenu->popup(QPoint(100, 100));
        QApplication::processEvents();
        pMenu->grab().save(QString::fromStdString(ShotFolder() + "/" + name + ".png"));
        pMenu->close();
        QApplication::processEvents();
    }
};

// Every page of the palette table shows the buttons of its table row in order, each with
// its prompt as tool tip and status text and a face that is a drawing or a word, never a
// command number; the pages are reached by clicking (the adjustment-barline and velocity
// pages by their typed keys, the piano roll's mode pages with its state).
TEST_F(PalettePagesTest, EveryPageReachedByClicksShowsItsButtonsWithPromptsAndFaces) {
    const std::map<UINT, std::vector<UINT>> paths = ClickPaths();
    std::set<UINT> reached;
    for (UINT nPage : GetPaletteToolBarIds()) {
        auto it = paths.find(nPage);
        if (it != paths.end()) {
            ASSERT_TRUE(GoTo(it->second)) << nPage;
        } else if (nPage == 1795) {
            // From the barline page: "ab", the barline tool's typed adjust command.
            ASSERT_TRUE(GoTo(paths.at(1603)));
            QTest::keyClicks(view.get(), "ab");
        } else if (nPage == 1787) {
            QTest::keyClick(view.get(), 'V', Qt::ShiftModifier);
        } else if (nPage == 1770 || nPage == 1769 || nPage == 1778) {
            // The piano roll's mode pages come with its state (the note tool shows the
            // page of the mode); the roll's own buttons are checked on page 1764.
            ASSERT_TRUE(GoTo(paths.at(1764)));
            Palette().LoadPaletteToolBar(nPage);
        } else {
            ADD_FAILURE() << "page " << nPage << " is reached by no clicks";
            continue;
        }
        QApplication::processEvents();
        ASSERT_EQ(nPage, Palette().GetShownToolBar()) << "page " << nPage;
        reached.insert(nPage);
        std::vector<UINT> expected;
        for (UINT nCommand : GetPaletteToolBarButtons(nPage)) {
            if (nCommand != 0)
                expected.push_back(nCommand);
        }
        EXPECT_EQ(expected, Shown()) << "page " << nPage;
        for (QAction* pAction : Bar().actions()) {
            if (pAction->isSeparator())
                continue;
            const UINT nCommand = CCommandRouter::CommandIdOf(pAction);
            EXPECT_FALSE(pAction->toolTip().isEmpty()) << nCommand;
            EXPECT_EQ(pAction->toolTip(), pAction->statusTip()) << nCommand;
            EXPECT_NE(QString::number(nCommand), pAction->text()) << nCommand;
            auto* pButton = qobject_cast<QToolButton*>(Bar().widgetForAction(pAction));
            ASSERT_NE(nullptr, pButton) << nCommand;
            if (pButton->toolButtonStyle() == Qt::ToolButtonIconOnly)
                EXPECT_FALSE(pAction->icon().isNull()) << nCommand;
            else
                EXPECT_FALSE(pAction->text().isEmpty()) << nCommand;
        }
        Shot("palette_" + std::to_string(nPage));
    }
    EXPECT_EQ(44u, reached.size());
}

// The pages that were empty but for their navigation hold the tools' own buttons.
TEST_F(PalettePagesTest, TheToolPagesHoldTheirOwnButtons) {
    const std::pair<UINT, std::vector<UINT>> cases[] = {
        {128, {11920, 10960, 10480, 10240, 10120, 10060, 10030, 34730, 34728}},
        {300, {9000, 9001, 9002, 9003, 9004, 9005}},
        {1709, {38920, 37960, 37480, 37240, 37120, 37060, 37030, 42834}},
        {1603, {41067, 43719, 35302, 35303, 35305, 35304}},
        {1751, {34759, 34758, 34753, 34752, 34802}},
        {1601, {35153, 35151, 35150, 35154}},
    };
    for (const auto& [nPage, commands] : cases) {
        Palette().LoadPaletteToolBar(nPage);
        const std::vector<UINT> shown = Shown();
        for (UINT nCommand : commands) {
            EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), nCommand))
                << "page " << nPage << " lacks " << nCommand;
        }
    }
}

// The symbols are drawn from the music font, in the ink of the light and of the dark
// desktop palette alike; words are left for what has no symbol.
TEST_F(PalettePagesTest, SymbolFacesAreDrawnInEitherInk) {
    const UINT symbols[] = {10480, 11920, 37480, 9000, 9001, 42358, 42356, 9109, 34762,
                            34770, 35305, 35320, 42902, 36035, 43040, 42728, 9100};
    for (UINT nCommand : symbols) {
        ASSERT_TRUE(HasDrawnButtonFace(nCommand)) << nCommand;
        for (const QColor& ink : {QColor(Qt::black), QColor(235, 235, 235)}) {
            const QImage face = MakeButtonFaceIcon(nCommand, ink, 24).pixmap(24, 24).toImage();
            int nInked = 0;
            for (int y = 0; y < face.height(); ++y) {
                for (int x = 0; x < face.width(); ++x) {
                    const QColor pixel = face.pixelColor(x, y);
                    if (pixel.alpha() > 128 && std::abs(pixel.red() - ink.red()) < 40)
                        ++nInked;
                }
            }
            // Legible: the symbol covers a good part of the face, but not all of it.
            EXPECT_GT(nInked, 12) << nCommand;
            EXPECT_LT(nInked, 24 * 24 / 2) << nCommand;
        }
    }
    // Words stay words; a face never falls back to the command's number.
    for (UINT nCommand : {42855u, 42856u, 34704u, 35606u, 42787u}) {
        EXPECT_FALSE(HasDrawnButtonFace(nCommand)) << nCommand;
    }
    for (UINT nPage : GetPaletteToolBarIds()) {
        for (UINT nCommand : GetPaletteToolBarButtons(nPage)) {
            if (nCommand == 0)
                continue;
            EXPECT_NE(QString::number(nCommand), GetButtonFaceText(nCommand)) << nCommand;
            EXPECT_NE(nullptr, GetPaletteButtonPrompt(nCommand)) << nCommand;
        }
    }
}

// A few faces against their reviewed pictures (tests/data/tools/faces): the music font's
// symbols as they were drawn when looked at; a changed outline, size or place shows here.
// QUILLORA_WRITE_FACES=1 writes the pictures anew.
TEST_F(PalettePagesTest, FacesMatchTheirReviewedPictures) {
    const std::string folder = std::string(QUILLORA_TEST_DATA) + "/tools/faces/";
    for (UINT nCommand : {10480u, 10120u, 37480u, 9000u, 9001u, 42358u, 34762u, 35320u, 42902u,
                          36035u, 43040u, 9109u}) {
        const QImage face =
            MakeButtonFaceIcon(nCommand, QColor(Qt::black), 24).pixmap(24, 24).toImage().convertToFormat(
                QImage::Format_ARGB32);
        const QString path = QString::fromStdString(folder + std::to_string(nCommand) + ".png");
        if (std::getenv("QUILLORA_WRITE_FACES") != nullptr) {
            ASSERT_TRUE(face.save(path));
            continue;
        }
        QImage reference(path);
        ASSERT_FALSE(reference.isNull()) << path.toStdString();
        reference = reference.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(reference.size(), face.size()) << nCommand;
        int nDiffering = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                if (std::abs(face.pixelColor(x, y).alpha() - reference.pixelColor(x, y).alpha()) >
                    96)
                    ++nDiffering;
            }
        }
        // Anti-aliasing may move an edge pixel; a different symbol changes many.
        EXPECT_LE(nDiffering, 12) << nCommand;
    }
}

struct ToolMenuCase {
    ToolKind kind;
    std::vector<UINT> clicks; // palette buttons from the main palette
    const char* first;        // the menu's first item
    int minItems;             // at least this many items (separators not counted)
};

int CountItems(QMenu* pMenu) {
    int n = 0;
    for (QAction* pAction : pMenu->actions()) {
        if (pAction->menu() != nullptr)
            n += CountItems(pAction->menu());
        else if (!pAction->isSeparator())
            ++n;
    }
    return n;
}

// Each tool chosen by a click on its palette button becomes current and puts its own menu
// on the menu bar after "&Region", holding its items with their typed keys.
TEST_F(PalettePagesTest, EachToolChosenByItsButtonPutsUpItsMenu) {
    const ToolMenuCase cases[] = {
        {ToolKind::Note, {42210, 42243}, "&Add note\tIns, or Left Click", 90},
        {ToolKind::Rest, {42210, 42248}, "&whole rest", 24},
        {ToolKind::Beam, {42210, 42246}, "Beam &right\tr", 7},
        {ToolKind::Tie, {42210, 42245}, "&Tie to next note\tt, or -", 6},
        {ToolKind::Accent, {42210, 42247}, "&Stacatto\t.", 13},
        {ToolKind::GraceNote, {42210, 42242}, "Grace note, borrowing time from note on right\tgr",
         20},
        {ToolKind::Ornament, {42210, 42241}, "&Trill displayed as tr\ttr", 18},
        {ToolKind::Octave, {42213, 42297}, "8va\t8va", 7},
        {ToolKind::KeySig, {42213, 42226}, "Change key signature\tShift + Enter", 3},
        {ToolKind::Clef, {42213, 42225}, "&Treble\tt", 7},
        {ToolKind::Meter, {42213, 42227}, "&Change meter\tShift + Enter", 1},
        {ToolKind::Barline, {42213, 42228}, "&Single barline\t1, or | (vertical key)", 15},
        {ToolKind::Bracket, {42213, 42224}, "Show brackets\tqsbr", 3},
        {ToolKind::Lyric, {42212, 42217}, "Advance to note to add or update its lyric\tSpace or Tab",
         15},
        {ToolKind::Text, {42212, 42218}, "Unselect the text currently edited\tEsc", 10},
        {ToolKind::PageText, {42212, 42220}, "Finish text entry\tEsc, or Enter", 20},
        {ToolKind::ChordName, {42212, 42239}, "Enter chord name using dialog box\tShift + Enter",
         10},
        {ToolKind::RehearsalMark, {42212, 42258}, "Show rehearsal marks\tqsrM", 6},
        {ToolKind::Symbol, {42212, 42259}, "Choose &symbol...\tShift + Enter", 4},
        {ToolKind::Crescendo, {42215, 42235}, "&Delete\tDel", 8},
        {ToolKind::Slur, {42215, 42234}, "Add new slur by draging mouse across multiple notes\tm",
         15},
        {ToolKind::Pedal, {42215, 42288}, "Extend end of pedal mark to next measure\te + Right Arrow",
         7},
        {ToolKind::InstrumentSoundChange, {42215, 42298}, "Edit sound details\tShift + Enter", 8},
        {ToolKind::DynamicMark, {42215, 42232}, "&pppp\tp4", 20},
        {ToolKind::Graph, {42237}, "Edit volume\tShift + X, then v", 20},
        {ToolKind::Shape, {42271}, "Draw as solid line\tl", 15},
    };
    QMenuBar* pBar = frame->menuBar();
    for (const ToolMenuCase& c : cases) {
        const CToolIdentity& id = GetToolIdentity(c.kind);
        ASSERT_TRUE(GoTo(c.clicks)) << id.menuName;
        // A tool that is chosen again while current puts its menu up too.
        if (Mgr().GetCurrentToolPtr() == Mgr().GetTool(c.kind) && GetMenuBarItem(
                pBar, GetToolMenuPosition(pBar))->title() != QString::fromUtf8(id.menuName)) {
            ASSERT_TRUE(GoTo(c.clicks));
        }
        // The grace-note button leaves the note tool current, in its grace-note mode.
        const ToolKind current = c.kind == ToolKind::GraceNote ? ToolKind::Note : c.kind;
        EXPECT_EQ(Mgr().GetTool(current), Mgr().GetCurrentToolPtr()) << id.menuName;
        QMenu* pMenu = GetMenuBarItem(pBar, GetToolMenuPosition(pBar));
        ASSERT_NE(nullptr, pMenu) << id.menuName;
        EXPECT_EQ(QString::fromUtf8(id.menuName), pMenu->title());
        ASSERT_FALSE(pMenu->actions().isEmpty()) << id.menuName;
        EXPECT_EQ(QString::fromUtf8(c.first), pMenu->actions().front()->text()) << id.menuName;
        EXPECT_GE(CountItems(pMenu), c.minItems) << id.menuName;
        std::string name = id.className;
        MenuShot(pMenu, "menu_" + name.substr(1));
    }
}

// What the status bar says of a place or a button goes once the pointer has left it: a
// palette button's prompt when the pointer leaves the button; the accent tool's refusal of a
// click on a rest when the pointer leaves the score, and when another tool is chosen.
TEST_F(PalettePagesTest, HoverAndRefusalTextsGoWhenThePointerLeavesOrTheToolChanges) {
    CCustomStatusBar* pBar = frame->GetStatusBar();
    ASSERT_NE(nullptr, pBar);
    ASSERT_TRUE(GoTo({42210}));
    QWidget* pButton = Bar().widgetForAction(ButtonOf(42247));
    ASSERT_NE(nullptr, pButton);
    QTest::mouseMove(pButton);
    QApplication::processEvents();
    EXPECT_EQ("Add accents and articulations (Shift + A)", pBar->GetMessageText());
    QTest::mouseMove(frame->menuBar());
    QApplication::processEvents();
    EXPECT_NE("Add accents and articulations (Shift + A)", pBar->GetMessageText())
        << "the prompt stayed after the pointer left";
    ASSERT_TRUE(Click(42247));
    ASSERT_EQ(Mgr().GetTool(ToolKind::Accent), Mgr().GetCurrentToolPtr());
    view->PaintNow();
    CChord* pRest = view->GetScore()->FindChord(track, 1, TIMEVALUE(480), 0);
    ASSERT_NE(nullptr, pRest);
    ASSERT_TRUE(pRest->IsRest());
    auto restPoint = [&] {
        CToolDCPtr dc(view->CreateDurevaDC());
        RECT r = view->GetScore()->FindChord(track, 1, TIMEVALUE(480), 0)->CalcAbsoluteRect(dc.get());
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    };
    const std::string refusal = "Cannot add accent to rest";
    // Left by the pointer.
    QTest::mouseMove(view.get(), restPoint());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, restPoint());
    QApplication::processEvents();
    ASSERT_EQ(refusal, pBar->GetMessageText());
    // The pointer leaves the score's window (the event the window system sends then).
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.get(), &leave);
    QApplication::processEvents();
    EXPECT_NE(refusal, pBar->GetMessageText()) << "the refusal stayed after the pointer left";
    // Left by the tool: the notes palette's beam button.
    QTest::mouseMove(view.get(), restPoint());
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, restPoint());
    QApplication::processEvents();
    ASSERT_EQ(refusal, pBar->GetMessageText());
    ASSERT_TRUE(GoTo({42210, 42246}));
    EXPECT_EQ(Mgr().GetTool(ToolKind::Beam), Mgr().GetCurrentToolPtr());
    EXPECT_NE(refusal, pBar->GetMessageText()) << "the refusal stayed after the tool changed";
}

// The ruler palette's spacing buttons spread the ruler marks out and bring them closer
// together, and the status bar says how far apart they are.
TEST_F(PalettePagesTest, TheRulerPalettesSpacingButtonsChangeTheRulerMarksSpacing) {
    // The view's status texts, as the program's frame shows them.
    struct CStatusTexts : CUserMessages {
        CStatusTexts() { pBefore = SetUserMessages(this); }
        ~CStatusTexts() override { SetUserMessages(pBefore); }
        void SetStatusText(const std::string& text) override { last = text; }
        CUserMessages* pBefore = nullptr;
        std::string last;
    } status;
    ASSERT_TRUE(GoTo({42210, 42243, 42882}));
    ASSERT_EQ(1790u, Palette().GetShownToolBar());
    const int nBefore = view->GetRulerSpacing();
    ASSERT_TRUE(Click(42885));
    EXPECT_EQ(nBefore + 1, view->GetRulerSpacing());
    EXPECT_EQ("Stretch set to minimum of " + std::to_string(nBefore + 1) +
                  " pixels per ruler mark",
              status.last);
    ASSERT_TRUE(Click(42885));
    ASSERT_TRUE(Click(42886));
    EXPECT_EQ(nBefore + 1, view->GetRulerSpacing());
    EXPECT_EQ("Stretch set to minimum of " + std::to_string(nBefore + 1) +
                  " pixels per ruler mark",
              status.last);
    for (QAction* pAction : Bar().actions()) {
        const UINT nCommand = CCommandRouter::CommandIdOf(pAction);
        if (nCommand == 42885 || nCommand == 42886)
            EXPECT_TRUE(pAction->isEnabled()) << nCommand;
    }
    Shot("palette_1790_spacing");
}

// The tools' menus, opened from the menu bar, carry their commands' prompts as the status
// texts of their items (what the status bar shows while the pointer is on one): the delete
// command every tool has, the rehearsal marks' display switch.
TEST_F(PalettePagesTest, ToolMenuItemsShowTheirCommandsPrompts) {
    struct Case {
        std::vector<UINT> clicks;
        UINT command;
        const char* prompt;
    };
    const Case cases[] = {
        {{42215, 42235}, 35055, "Delete selected object(s) (Del)"},
        {{42212, 42258}, 35362, "Show rehearsal marks (qsrM)"},
    };
    QMenuBar* pMenuBar = frame->menuBar();
    for (const Case& c : cases) {
        ASSERT_TRUE(GoTo(c.clicks)) << c.command;
        QMenu* pMenu = GetMenuBarItem(pMenuBar, GetToolMenuPosition(pMenuBar));
        ASSERT_NE(nullptr, pMenu) << c.command;
        QAction* pItem = nullptr;
        for (QAction* pAction : pMenu->actions()) {
            if (CCommandRouter::CommandIdOf(pAction) == c.command)
                pItem = pAction;
        }
        ASSERT_NE(nullptr, pItem) << c.command;
        EXPECT_EQ(QString::fromUtf8(c.prompt), pItem->statusTip()) << c.command;
        QTest::mouseClick(pMenuBar, Qt::LeftButton, Qt::NoModifier,
                          pMenuBar->actionGeometry(pMenu->menuAction()).center());
        QApplication::processEvents();
        ASSERT_TRUE(pMenu->isVisible()) << c.command;
        pMenu->setActiveAction(pItem);
        QApplication::processEvents();
        if (c.command == 35055)
            pMenu->grab().save(QString::fromStdString(ShotFolder() + "/menu_prompt_delete.png"));
        pMenu->close();
        QApplication::processEvents();
    }
}

// With a note selected in select mode, Shift+Enter opens the note tool's menu at the note as
// its context menu: the same menu as the menu bar's.
TEST_F(PalettePagesTest, ShiftEnterOnASelectedNoteOpensTheToolMenuThere) {
    const CViewsAskFrameForMode mode(frame.get());
    view->PaintNow();
    CChord* pChord = view->GetScore()->FindChord(track, 1, TIMEVALUE(960), 0);
    ASSERT_NE(nullptr, pChord);
    ASSERT_FALSE(frame->IsAddMode());
    view->GetScore()->GetSelection()->AddNotation(pChord->GetFirstNoteHead(), FALSE);
    Mgr().OnSelectionChanged(TRUE);
    QApplication::processEvents();
    EXPECT_EQ(Mgr().GetTool(ToolKind::Note), Mgr().GetCurrentToolPtr());
    QTest::keyClick(view.get(), Qt::Key_Return, Qt::ShiftModifier);
    QApplication::processEvents();
    auto* pPopup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(nullptr, pPopup);
    QMenuBar* pBar = frame->menuBar();
    EXPECT_EQ(GetMenuBarItem(pBar, GetToolMenuPosition(pBar)), pPopup);
    EXPECT_EQ(QStringLiteral("&Note"), pPopup->title());
    std::vector<QString> texts;
    for (QAction* pAction : pPopup->actions())
        texts.push_back(pAction->text());
    for (const char* pszItem : {"Enter sequential notes\tsn", "Cut note durations\tcd",
                                "&Combine chord\tcc", "&Delete note\tDel"}) {
        EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), QString(pszItem)))
            << pszItem;
    }
    pPopup->grab().save(QString::fromStdString(ShotFolder() + "/context_menu_note.png"));
    pPopup->close();
}

} // namespace
} // namespace QV::test
