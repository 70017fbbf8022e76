// Each of the 29 tools as a user takes it up: chosen by mouse clicks on its palette buttons
// from the main palette, then a click or a drag on the staff of an engraved score view (and
// the typing a text tool waits for). What the click or drag does is checked against what the
// tool is for (a mark added where the pointer was, an object selected), and its undo step
// (with a new mark's drag, the step that moves the finished mark too) against the song's
// bytes: undo gives the bytes before it, redo the bytes after it.
#include "StructureTestSupport.h"
#include "ToolTestSupport.h"

#include "Undo/src/Undotrns.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/ShellContext.h"
#include "app/tools/StructureDialogs.h"
#include "app/tools/PaletteMgr.h"
#include "app/tools/TextToolRequests.h"
#include "app/tools/ToolMenus.h"
#include "app/tools/ToolTables.h"
#include "app/view/EditTextCtl.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/ConfigManager.h"
#include "engine/midi/config/DevCnnct.h"
#include "engine/midi/config/Device.h"
#include "engine/midi/config/Port.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Shape.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/CommandRouter.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// A dialog a click opens is answered by its OK button, as a user who takes what it offers.
class DialogAcceptor {
public:
    DialogAcceptor() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
        m_timer.start();
    }
    std::vector<std::string> titles;

private:
    void Answer() {
        QWidget* pModal = QApplication::activeModalWidget();
        if (pModal == nullptr || !pModal->isVisible())
            return;
        titles.push_back(pModal->windowTitle().toStdString());
        for (QAbstractButton* pButton : pModal->findChildren<QAbstractButton*>()) {
            QString text = pButton->text();
            text.remove(QLatin1Char('&'));
            if (pButton->isVisible() && pButton->isEnabled() && text == QStringLiteral("OK")) {
                pButton->click();
                return;
            }
        }
        if (auto* pDialog = qobject_cast<QDialog*>(pModal))
            pDialog->reject();
        else
            pModal->close();
    }
    QTimer m_timer;
};

// A MIDI system whose current configuration connects the staff's device to a port, as a
// program with its MIDI setup made has it: the sound-change tool's click needs the device.
class DeviceSetup {
public:
    explicit DeviceSetup(CTrack* pTrack) {
        CMidiSystem* pSystem = CreateMidiSystem();
        auto* pManager = new CMidiDeviceConfigManager;
        pManager->Init(TRUE);
        auto* pConfig = new CMidiDeviceConfig(pManager->m_pConfigs, "Test", FALSE);
        auto* pDevice = new CMidiDevice(pManager->m_pDevices, "Test Synth", FALSE, nullptr);
        pDevice->m_bOutput = TRUE;
        auto* pPort = new CWindowsMidiPort(pManager->m_pPorts, "Test Synth");
        pPort->m_bOutput = TRUE;
        pConfig->GetConnections()->AddConnection(pPort, pDevice);
        pConfig->SetDefaultOutputDevice(pDevice);
        pManager->SetCurrentConfig(pConfig);
        pSystem->SetConfigManager(pManager);
        pTrack->SetDeviceName(nullptr, "Test Synth");
    }
    ~DeviceSetup() { DestroyMidiSystem(); }
    DeviceSetup(const DeviceSetup&) = delete;
    DeviceSetup& operator=(const DeviceSetup&) = delete;
};

// Where a gesture points: on the first head of the chord at (measure, ticks), or on the
// staff at (measure, ticks) and a height in logical units from the staff's top line.
struct Spot {
    bool bOnHead;
    int nMeasure;
    int nTicks;
    int nHeight;
};
Spot Head(int nMeasure, int nTicks) {
    return Spot{true, nMeasure, nTicks, 0};
}
Spot Staff(int nMeasure, int nTicks, int nHeight) {
    return Spot{false, nMeasure, nTicks, nHeight};
}

enum class Effect {
    Added,    // one undo step that changed the song
    Selected, // no undo step; something is selected
};

// The main tool bar's mouse-mode buttons.
constexpr UINT kAddModeButton = 1777;
constexpr UINT kSelectModeButton = 1778;

struct GestureCase {
    ToolKind kind;
    std::vector<UINT> clicks; // palette buttons from the main palette, in add mode
    const char* choose;       // typed after the clicks to reach the tool ("" none)
    Spot from;
    Spot to;                 // the drag's end; the same as from for a click
    const char* keys;        // typed after the gesture ("" none), then Esc
    Effect effect;
    const char* undoName;    // the step's name (Added)
    ToolKind current;        // the tool current once chosen
};

class GestureBench : public ToolFixture {
public:
    GestureBench() : ToolFixture(4, 1100, 700) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
        frame->GetToolBarMgr()->m_bShowDetailPalette = TRUE;
        Palette().CreatePaletteBar();
        frame->resize(900, 900);
        frame->show();
        view->GetScore()->BeginCommand("Notes", 0);
        // Measure 2: D, C and a half-note B; measure 3: two E quarters and a half-note F;
        // measure 4: two eighths, G and A.
        Note(2, 0, 74, 480);
        Note(2, 480, 72, 480);
        Note(2, 960, 71, 960);
        Note(3, 0, 64, 480);
        Note(3, 480, 64, 480);
        Note(3, 960, 65, 960);
        Note(4, 0, 67, 240);
        Note(4, 240, 69, 240);
        view->GetScore()->UpdateNotation(-1, TRUE);
        Settle();
        song->GetUndoManager()->Clear();
    }
    void TestBody() override {}

    std::string TopUndoName() {
        char name[128] = {0};
        Undo()->GetUndoDescription(name, sizeof name);
        return name;
    }

    // A mouse click on the palette's button of the command, when it shows and is enabled.
    bool ClickButton(UINT nCommand) {
        QWidget* pButton = PaletteButton(nCommand);
        if (pButton == nullptr || !pButton->isEnabled())
            return false;
        QTest::mouseClick(pButton, Qt::LeftButton);
        QApplication::processEvents();
        return true;
    }
    // The button of the command on the palette shown, its state brought up to date; null
    // when the palette does not show it.
    QWidget* PaletteButton(UINT nCommand) {
        frame->GetRouter().UpdateIdleItems();
        QToolBar* pBar = Palette().GetBar();
        for (QAction* pAction : pBar->actions()) {
            if (CCommandRouter::CommandIdOf(pAction) == nCommand)
                return pBar->widgetForAction(pAction);
        }
        return nullptr;
    }
    // A click on one of the main tool bar's buttons (the mouse modes).
    bool ClickToolBarButton(UINT nId) {
        auto* pButton = frame->findChild<QAbstractButton*>(QString::number(nId));
        if (pButton == nullptr || !pButton->isVisible() || !pButton->isEnabled())
            return false;
        QTest::mouseClick(pButton, Qt::LeftButton);
        QApplication::processEvents();
        return true;
    }

    bool PointAt(const Spot& spot, QPoint& out) {
        CToolDCPtr dc(view->CreateDurevaDC());
        if (spot.bOnHead) {
            CChord* pChord = Score()->FindChord(track, spot.nMeasure, TIMEVALUE(spot.nTicks), 0);
            if (pChord == nullptr || pChord->GetNoteHeads().empty())
                return false;
            const RECT r = pChord->GetNoteHeads().front()->CalcAbsoluteExtendedRect(dc.get());
            POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            dc->GetDC()->LPtoDP(&p);
            out = QPoint(p.x, p.y);
            return true;
        }
        CStaff* pStaff = nullptr;
        Score()->FindStaffAndMeasure(track, spot.nMeasure, &pStaff, nullptr);
        CPage* pPage = view->GetCurrentPage();
        if (pStaff == nullptr || pPage == nullptr)
            return false;
        POINT p{0, 0};
        pPage->GetLocationPoint(p, dc.get(), pStaff,
                                CLocation(spot.nMeasure, TIMEVALUE(spot.nTicks)), 0,
                                spot.nHeight);
        dc->GetDC()->LPtoDP(&p);
        out = QPoint(p.x, p.y);
        return true;
    }

    // The gesture as the mouse makes it: pointer moved there, pressed, moved in steps to
    // the end, released; then the keys typed.
    void Gesture(const GestureCase& c) {
        QPoint from, to;
        ASSERT_TRUE(PointAt(c.from, from));
        ASSERT_TRUE(PointAt(c.to, to));
        QTest::mouseMove(view.get(), from);
        QApplication::processEvents();
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
        QApplication::processEvents();
        if (from != to) {
            for (int i = 1; i <= 6; ++i) {
                QTest::mouseMove(view.get(), from + (to - from) * i / 6);
                QApplication::processEvents();
            }
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
        Settle();
        if (c.keys[0] != '\0') {
            // Typed into the text editor the click opened, and finished with Esc.
            CEditTextCtl& editor = view->GetTextEditor();
            QWidget* pTarget = editor.isVisible() ? static_cast<QWidget*>(&editor) : view.get();
            QTest::keyClicks(pTarget, QString::fromLatin1(c.keys));
            QTest::keyClick(pTarget, Qt::Key_Escape);
        }
        Settle();
    }

private:
    CCollectedMessages m_userMessages{messages};
};

const GestureCase kCases[] = {
    // Notes palette.
    {ToolKind::Note, {42210, 42243}, "", Staff(1, 480, 128), Staff(1, 480, 128), "",
     Effect::Added, "Add Note", ToolKind::Note},
    {ToolKind::Rest, {42210, 42248}, "", Head(2, 0), Head(2, 0), "", Effect::Added, "Add Rest",
     ToolKind::Rest},
    // The eighths of measure 4, beamed, get flags.
    {ToolKind::Beam, {42210, 42246, 35605}, "", Head(4, 0), Head(4, 0), "", Effect::Added,
     "Change Beam", ToolKind::Beam},
    {ToolKind::Tie, {42210, 42245}, "", Head(3, 0), Head(3, 0), "", Effect::Added, "Add Tie",
     ToolKind::Tie},
    {ToolKind::Accent, {42210, 42247}, "", Head(2, 0), Head(2, 0), "", Effect::Added,
     "Add Accent", ToolKind::Accent},
    {ToolKind::GraceNote, {42210, 42242}, "", Head(2, 480), Head(2, 480), "", Effect::Added,
     "Add Grace Note", ToolKind::Note},
    {ToolKind::Ornament, {42210, 42241}, "", Head(2, 960), Head(2, 960), "", Effect::Added,
     "Add Trill (tr)", ToolKind::Ornament},
    // Staff symbols.
    {ToolKind::Bracket, {42213, 42224}, "", Staff(1, 0, 0), Staff(1, 0, 256), "",
     Effect::Added, "Add bracket or brace", ToolKind::Bracket},
    {ToolKind::Clef, {42213, 42225, 9001}, "", Staff(2, 0, 128), Staff(2, 0, 128), "",
     Effect::Added, "Set Clef", ToolKind::Clef},
    {ToolKind::KeySig, {42213, 42226}, "", Staff(2, 0, 128), Staff(2, 0, 128), "",
     Effect::Added, "Set Key Signature", ToolKind::KeySig},
    {ToolKind::Meter, {42213, 42227}, "", Staff(2, 0, 128), Staff(2, 0, 128), "",
     Effect::Added, "Set Time Signature", ToolKind::Meter},
    {ToolKind::Barline, {42213, 42228, 35303}, "", Staff(2, 960, 128), Staff(2, 960, 128), "",
     Effect::Added, "Set Barline", ToolKind::Barline},
    // "ab", the barline tool's typed command, shows the adjustment-barline palette.
    {ToolKind::AdjustmentBarline, {42213, 42228}, "ab", Staff(2, 960, 128), Staff(2, 960, 128),
     "", Effect::Added, "Add Adjustment Barline", ToolKind::AdjustmentBarline},
    {ToolKind::Octave, {42213, 42297}, "", Head(2, 0), Head(2, 960), "", Effect::Added,
     "Add 8va", ToolKind::Octave},
    // Text and lyric objects.
    {ToolKind::Lyric, {42212, 42217}, "", Head(2, 0), Head(2, 0), "la", Effect::Added,
     "Add Lyric", ToolKind::Lyric},
    {ToolKind::Text, {42212, 42218}, "", Staff(2, 480, -100), Staff(2, 480, -100), "Dolce",
     Effect::Added, "Add Text", ToolKind::Text},
    {ToolKind::PageText, {42212, 42220}, "", Staff(1, 0, -300), Staff(1, 0, -300), "Title",
     Effect::Added, "Add Page Text", ToolKind::PageText},
    {ToolKind::ChordName, {42212, 42239}, "", Staff(2, 0, -100), Staff(2, 0, -100), "C7",
     Effect::Added, "Add Chord Name", ToolKind::ChordName},
    {ToolKind::RehearsalMark, {42212, 42258}, "", Staff(2, 0, -100), Staff(2, 0, -100), "A",
     Effect::Added, "Add Rehearsal Mark", ToolKind::RehearsalMark},
    {ToolKind::Symbol, {42212, 42259}, "", Staff(2, 480, -100), Staff(2, 480, -100), "",
     Effect::Added, "Add Symbol", ToolKind::Symbol},
    // Expression symbols.
    {ToolKind::DynamicMark, {42215, 42232}, "", Staff(2, 0, 360), Staff(2, 0, 360), "",
     Effect::Added, "Add Dynamic Mark", ToolKind::DynamicMark},
    {ToolKind::Crescendo, {42215, 42235}, "", Staff(2, 0, 360), Staff(2, 960, 360), "",
     Effect::Added, "Add Hairpin", ToolKind::Crescendo},
    {ToolKind::Slur, {42215, 42234}, "", Head(2, 0), Head(2, 960), "", Effect::Added,
     "Add Slur", ToolKind::Slur},
    {ToolKind::Pedal, {42215, 42288}, "", Staff(2, 0, 450), Staff(2, 960, 450), "",
     Effect::Added, "Add Pedal", ToolKind::Pedal},
    {ToolKind::InstrumentSoundChange, {42215, 42298}, "", Staff(2, 0, -100), Staff(2, 0, -100),
     "", Effect::Added, "Add Instrument Sound Change", ToolKind::InstrumentSoundChange},
    // The main palette's own tools.
    {ToolKind::Graph, {42237}, "", Staff(2, 0, 360), Staff(2, 960, 300), "", Effect::Added,
     "Draw Volume Curve", ToolKind::Graph},
    {ToolKind::Shape, {42271}, "", Staff(2, 0, -150), Staff(2, 960, -150), "", Effect::Added,
     "Add Line", ToolKind::Shape},
    // The page-layout palette shows the pages as printed, in layout mode.
    {ToolKind::Layout, {42211, 42770}, "", Staff(2, 0, 128), Staff(2, 0, 128), "",
     Effect::Added, "Add Page Break", ToolKind::Layout},
    // With nothing selected in select mode the no-object-selected tool is current; its click
    // on a note head selects the head.
    {ToolKind::NoObjectSelected, {}, "", Head(2, 480), Head(2, 480), "", Effect::Selected, "",
     ToolKind::NoObjectSelected},
};

// The answers a user gives in the dialogs a click opens: 3/4, one sharp, a symbol, a
// program change.
class DialogAnswers {
public:
    DialogAnswers() {
        CMeterRequest::s_hook = [](CMeterRequest& r) {
            r.m_meter = METER::FromGroups(3, 0, 0, 0, 4);
            r.m_grouping = r.m_meter.GetBeamGrouping();
            return IDOK;
        };
        CKeySigRequest::s_hook = [](CKeySigRequest& r) {
            r.m_nAccidentals = 1;
            r.m_nKind = 1;
            return IDOK;
        };
        CSymbolRequest::s_hook = [](CSymbolRequest& r) {
            r.m_nSymbol = 164;
            return IDOK;
        };
        CSoundChangeRequest::s_hook = [](CSoundChangeRequest& r) {
            r.m_nProgram = 40;
            r.m_strText = "Violin";
            return IDOK;
        };
    }
    ~DialogAnswers() {
        CMeterRequest::s_hook = nullptr;
        CKeySigRequest::s_hook = nullptr;
        CSymbolRequest::s_hook = nullptr;
        CSoundChangeRequest::s_hook = nullptr;
    }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;
};

TEST(ToolGestures, EachToolChosenOnItsPaletteDoesWhatItIsForAndUndoesExactly) {
    ToolTestApp();
    DialogAcceptor dialogs;
    DialogAnswers answers;
    const bool bReport = std::getenv("QUILLORA_GESTURE_REPORT") != nullptr;
    std::vector<ToolKind> covered;
    for (const GestureCase& c : kCases) {
        const CToolIdentity& id = GetToolIdentity(c.kind);
        SCOPED_TRACE(id.className);
        covered.push_back(c.kind);
        auto bench = std::make_unique<GestureBench>();
        GestureBench& b = *bench;
        std::unique_ptr<DeviceSetup> devices;
        if (c.kind == ToolKind::InstrumentSoundChange)
            devices = std::make_unique<DeviceSetup>(b.track);
        // Chosen as a user does: the mouse mode's button, then the palette's buttons.
        if (c.effect == Effect::Selected) {
            ASSERT_TRUE(b.ClickToolBarButton(kSelectModeButton));
            ASSERT_TRUE(b.frame->IsSelectMode());
        } else {
            ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
            b.Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
            ASSERT_TRUE(b.frame->IsAddMode());
            for (UINT nCommand : c.clicks)
                ASSERT_TRUE(b.ClickButton(nCommand))
                    << "button " << nCommand << " on page " << b.Palette().GetShownToolBar();
            if (c.choose[0] != '\0')
                QTest::keyClicks(b.view.get(), QString::fromLatin1(c.choose));
        }
        b.Settle();
        EXPECT_EQ(b.Mgr().GetTool(c.current), b.Mgr().GetCurrentToolPtr());
        const Bytes before = b.Current();
        const int nSteps = b.Undo()->GetTransactionCount();
        b.Gesture(c);
        const int nAdded = b.Undo()->GetTransactionCount() - nSteps;
        const Bytes after = b.Current();
        if (bReport) {
            std::printf("%-28s steps %d \"%s\" depth %d selected %d changed %d messages %zu "
                        "dialogs %zu\n",
                        id.className, nAdded, b.TopUndoName().c_str(), b.Undo()->GetDepth(),
                        b.Score()->GetSelectionCount(), SameBytes(before, after) ? 0 : 1,
                        b.messages.size(), dialogs.titles.size());
            for (const std::string& m : b.messages)
                std::printf("    message: %s\n", m.c_str());
        }
        EXPECT_EQ(0, b.Undo()->GetDepth()) << "a command was left open";
        if (c.effect == Effect::Selected) {
            EXPECT_EQ(0, nAdded);
            EXPECT_TRUE(SameBytes(before, after));
            EXPECT_GT(b.Score()->GetSelectionCount(), 0);
            continue;
        }
        // One step; a new mark whose end the drag stretched is added in its step, and the
        // drag moves the finished mark in a second step ("Move ...").
        const bool bDragStep = nAdded == 2 && b.TopUndoName().rfind("Move ", 0) == 0;
        if (nAdded != 1 && !bDragStep) {
            ADD_FAILURE() << "the click or drag made " << nAdded << " undo steps, not one";
            continue;
        }
        const CUndoTransaction* pAdded = b.Undo()->GetLastTransaction();
        if (bDragStep)
            pAdded = pAdded->GetOlder();
        EXPECT_STREQ(c.undoName, pAdded->GetNameText());
        if (SameBytes(before, after)) {
            ADD_FAILURE() << "the step changed nothing";
            continue;
        }
        for (int i = 0; i < nAdded; ++i)
            b.DocumentUndo(true);
        EXPECT_TRUE(SameBytes(before, b.Current())) << "undo";
        for (int i = 0; i < nAdded; ++i)
            b.DocumentUndo(false);
        EXPECT_TRUE(SameBytes(after, b.Current())) << "redo";
        b.messages.clear();
    }
    EXPECT_EQ(static_cast<size_t>(kToolCount), covered.size());
}

// Each spanning mark added by a drag stays selected once the button is up: the selection
// holds it alone, and the Delete key then takes it away in one step whose undo gives back
// the song as the drag left it.
TEST(ToolGestures, ANewSpanningMarkStaysSelectedAndDeleteTakesItInOneStep) {
    ToolTestApp();
    for (ToolKind kind : {ToolKind::Crescendo, ToolKind::Octave, ToolKind::Pedal, ToolKind::Slur,
                          ToolKind::Shape}) {
        const CToolIdentity& id = GetToolIdentity(kind);
        SCOPED_TRACE(id.className);
        const GestureCase* pCase = nullptr;
        for (const GestureCase& c : kCases) {
            if (c.kind == kind)
                pCase = &c;
        }
        ASSERT_NE(nullptr, pCase);
        GestureBench b;
        ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
        b.Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
        for (UINT nCommand : pCase->clicks)
            ASSERT_TRUE(b.ClickButton(nCommand)) << nCommand;
        b.Settle();
        ASSERT_EQ(b.Mgr().GetTool(kind), b.Mgr().GetCurrentToolPtr());
        b.Gesture(*pCase);
        ASSERT_EQ(0, b.Undo()->GetDepth());
        std::vector<const CRuntimeClass*> classes;
        b.Mgr().GetTool(kind)->GetSelectableClasses(classes);
        ASSERT_EQ(1u, classes.size());
        const std::vector<CNotation*> selected = b.Score()->GetSelection()->GetSelectedObjects();
        ASSERT_EQ(1u, selected.size()) << "the new mark is not left selected";
        EXPECT_TRUE(selected.front()->IsKindOf(classes.front()));

        const Bytes added = b.Current();
        const int nSteps = b.Undo()->GetTransactionCount();
        QTest::keyClick(b.view.get(), Qt::Key_Delete);
        b.Settle();
        EXPECT_EQ(nSteps + 1, b.Undo()->GetTransactionCount());
        EXPECT_EQ("Delete " + std::string(id.undoName), b.TopUndoName());
        EXPECT_FALSE(SameBytes(added, b.Current())) << "Delete left the mark";
        EXPECT_EQ(0, b.Score()->GetSelectionCount());
        b.DocumentUndo(true);
        EXPECT_TRUE(SameBytes(added, b.Current())) << "undo of the delete";
    }
}

// The pixels of the score as the window shows them.
QImage Shown(QWidget* pView) {
    QApplication::processEvents();
    return pView->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int CountPixelsOf(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++n;
        }
    }
    return n;
}

// What each tool draws while the pointer hovers over the staff (the note or rest a click
// would add, the note ruler's blue marks, a highlighted object, a box) goes from the window
// when the pointer moves off the staff, when it leaves the window and when another tool is
// chosen: the window is then as it was before the hover, pixel for pixel. The ruler is never
// printed.
TEST(ToolGestures, EveryToolsHoverFeedbackGoesWhenThePointerLeavesOrTheToolChanges) {
    ToolTestApp();
    // The ruler setting on, and the engine asking the program for the entry grid, as the
    // program's documents set up.
    struct RulerShown {
        RulerShown() : bSetting(CTunewrightApp::s_bShowRuler) {
            CTunewrightApp::s_bShowRuler = TRUE;
            SetAppServiceCallback(AppServiceProc);
        }
        ~RulerShown() {
            CTunewrightApp::s_bShowRuler = bSetting;
            SetAppServiceCallback(nullptr);
        }
        BOOL bSetting;
    } ruler;
    const QRgb kRulerBlue = qRgb(0, 0, 255);
    for (const GestureCase& c : kCases) {
        if (c.effect != Effect::Added)
            continue;
        const CToolIdentity& id = GetToolIdentity(c.kind);
        SCOPED_TRACE(id.className);
        GestureBench b;
        std::unique_ptr<DeviceSetup> devices;
        if (c.kind == ToolKind::InstrumentSoundChange)
            devices = std::make_unique<DeviceSetup>(b.track);
        const auto choose = [&b](const std::vector<UINT>& clicks) {
            b.Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
            for (UINT nCommand : clicks) {
                if (!b.ClickButton(nCommand))
                    return false;
            }
            b.Settle();
            return true;
        };
        ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
        ASSERT_TRUE(choose(c.clicks));
        if (c.choose[0] != '\0') {
            QTest::keyClicks(b.view.get(), QString::fromLatin1(c.choose));
            b.Settle();
        }
        QPoint on;
        ASSERT_TRUE(b.PointAt(c.from, on));
        const QPoint off(4, 4);
        QTest::mouseMove(b.view.get(), off);
        const QImage clean = Shown(b.view.get());
        ASSERT_EQ(0, CountPixelsOf(clean, kRulerBlue));
        const auto hover = [&] {
            QTest::mouseMove(b.view.get(), on + QPoint(1, 0));
            QTest::mouseMove(b.view.get(), on);
            return Shown(b.view.get());
        };
        const QImage hovered = hover();
        if (c.kind == ToolKind::Note) {
            EXPECT_GT(CountPixelsOf(hovered, kRulerBlue), 0) << "the note ruler shows no marks";
            EXPECT_NE(clean, hovered) << "the note tool shows nothing under the pointer";
            // The page printed meanwhile has no ruler marks; drawn on the screen it has.
            for (const bool bPrinting : {false, true}) {
                auto* pDevice = new CRecordingDevice(96, 96, b.view->width(), b.view->height(),
                                                     bPrinting);
                CDC recording(pDevice);
                CToolDCPtr dc(b.view->CreateDurevaDCForDC(&recording));
                b.view->DrawPage(b.view->GetCurrentPage(), dc.get(), nullptr, 0);
                int nBlueLines = 0;
                for (const std::string& line : pDevice->Log())
                    nBlueLines += line.rfind("Line ", 0) == 0 &&
                                  line.find("#0000FF") != std::string::npos;
                if (bPrinting)
                    EXPECT_EQ(0, nBlueLines) << "ruler marks printed";
                else
                    EXPECT_GT(nBlueLines, 0);
            }
        }
        QTest::mouseMove(b.view.get(), off);
        QImage after = Shown(b.view.get());
        EXPECT_EQ(0, CountPixelsOf(after, kRulerBlue)) << "ruler marks after a move off the staff";
        EXPECT_TRUE(after == clean) << "feedback left after a move off the staff";

        hover();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(b.view.get(), &leave);
        after = Shown(b.view.get());
        EXPECT_EQ(0, CountPixelsOf(after, kRulerBlue)) << "ruler marks after the pointer left";
        EXPECT_TRUE(after == clean) << "feedback left after the pointer left the window";

        hover();
        // Another tool that changes nothing of the page: the hairpin, or for it the line.
        const std::vector<UINT> other = c.kind == ToolKind::Crescendo
                                            ? std::vector<UINT>{42271}
                                            : std::vector<UINT>{42215, 42235};
        // Their palettes change the page shown (as printed, with graphs): nothing to compare
        // with once they are left.
        if (c.kind == ToolKind::Layout || c.kind == ToolKind::PageText ||
            c.kind == ToolKind::Graph)
            continue;
        ASSERT_TRUE(choose(other));
        after = Shown(b.view.get());
        EXPECT_EQ(0, CountPixelsOf(after, kRulerBlue)) << "ruler marks after the tool changed";
        EXPECT_TRUE(after == clean) << "feedback left after the tool changed";
    }
}

// The title of the menu bar's tool menu.
std::string ToolMenuTitle(QMenuBar* pBar) {
    QMenu* pMenu = GetMenuBarItem(pBar, GetToolMenuPosition(pBar));
    return pMenu != nullptr ? pMenu->title().toStdString() : std::string("(none)");
}

// The menu bar's tool menu is the tool the user has in hand after every change: the mode
// buttons of the tool bar, a palette button and a typed palette key. With nothing selected in select mode it is the
// no-object-selected tool's.
TEST(ToolGestures, TheMenuBarsToolMenuFollowsEveryToolAndModeChange) {
    ToolTestApp();
    GestureBench b;
    const auto title = [&] { return ToolMenuTitle(b.frame->menuBar()); };
    ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
    b.Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
    ASSERT_TRUE(b.ClickButton(42271));
    ASSERT_EQ(b.Mgr().GetTool(ToolKind::Shape), b.Mgr().GetCurrentToolPtr());
    EXPECT_EQ("&Line", title()) << "after the line button";
    ASSERT_TRUE(b.ClickToolBarButton(kSelectModeButton));
    EXPECT_EQ("&Object", title()) << "after the select-mode button";
    ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
    EXPECT_EQ("&Line", title()) << "after the add-mode button, the line tool chosen";
    QTest::keyClicks(b.view.get(), QStringLiteral("<"));
    b.Settle();
    ASSERT_EQ(b.Mgr().GetTool(ToolKind::Crescendo), b.Mgr().GetCurrentToolPtr());
    EXPECT_EQ("&Hairpin", title()) << "after the typed key";
    ASSERT_TRUE(b.ClickToolBarButton(kSelectModeButton));
    ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
    EXPECT_EQ("&Hairpin", title()) << "after the mode buttons, the hairpin tool chosen";
}

// In select mode the menu bar follows the selection an undo or a redo brings back: a note
// clicked, deleted and the delete undone shows the note's menu again, not the empty
// selection's.
TEST(ToolGestures, TheMenuBarFollowsTheSelectionAnUndoBringsBack) {
    ToolTestApp();
    GestureBench b;
    const auto title = [&] { return ToolMenuTitle(b.frame->menuBar()); };
    ASSERT_TRUE(b.ClickToolBarButton(kSelectModeButton));
    QPoint at;
    ASSERT_TRUE(b.PointAt(Head(2, 0), at));
    QTest::mouseClick(b.view.get(), Qt::LeftButton, Qt::NoModifier, at);
    b.Settle();
    ASSERT_EQ(1, b.Score()->GetSelectionCount());
    const std::string selected = title();
    ASSERT_NE("&Object", selected);
    QTest::keyClick(b.view.get(), Qt::Key_Delete);
    b.Settle();
    ASSERT_EQ(0, b.Score()->GetSelectionCount());
    EXPECT_EQ("&Object", title()) << "after the delete";
    b.DocumentUndo(true);
    ASSERT_EQ(1, b.Score()->GetSelectionCount());
    EXPECT_EQ(selected, title()) << "after the undo";
    b.DocumentUndo(false);
    EXPECT_EQ(0, b.Score()->GetSelectionCount());
    EXPECT_EQ("&Object", title()) << "after the redo";
}

// The mouse-mode buttons of the main tool bar: each click sets its mode, and the other
// button brings the first one back.
TEST(ToolGestures, TheToolBarsModeButtonsSetTheMouseMode) {
    ToolTestApp();
    GestureBench b;
    ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
    EXPECT_TRUE(b.frame->IsAddMode());
    EXPECT_FALSE(b.frame->IsSelectMode());
    ASSERT_TRUE(b.ClickToolBarButton(kSelectModeButton));
    EXPECT_TRUE(b.frame->IsSelectMode());
    ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
    EXPECT_TRUE(b.frame->IsAddMode());
}

// The page-layout palette chosen in select mode: the view shows the pages as printed in
// layout mode, the palette's buttons are enabled, and its page-break button brings add mode,
// in which a click on a measure adds the break.
TEST(ToolGestures, ThePageLayoutPaletteChosenInSelectModeOffersItsButtons) {
    ToolTestApp();
    GestureBench b;
    ASSERT_TRUE(b.ClickToolBarButton(kSelectModeButton));
    b.Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
    ASSERT_TRUE(b.ClickButton(42211));
    b.Settle();
    EXPECT_TRUE(b.view->IsPageView());
    EXPECT_TRUE(b.view->GetLayoutMarkMode());
    EXPECT_TRUE(b.frame->IsSelectMode());
    EXPECT_EQ(b.Mgr().GetTool(ToolKind::Layout), b.Mgr().GetCurrentTool(0));
    for (UINT nCommand : {42770u, 42771u, 42773u, 42781u, 42787u}) {
        QWidget* pButton = b.PaletteButton(nCommand);
        ASSERT_NE(nullptr, pButton) << nCommand;
        EXPECT_TRUE(pButton->isEnabled()) << nCommand;
    }
    ASSERT_TRUE(b.ClickButton(42770));
    EXPECT_TRUE(b.frame->IsAddMode());
    const GestureCase click{ToolKind::Layout, {}, "", Staff(2, 0, 128), Staff(2, 0, 128), "",
                            Effect::Added, "Add Page Break", ToolKind::Layout};
    const Bytes before = b.Current();
    b.Gesture(click);
    EXPECT_EQ("Add Page Break", b.TopUndoName());
    EXPECT_FALSE(SameBytes(before, b.Current()));
    b.DocumentUndo(true);
    EXPECT_TRUE(SameBytes(before, b.Current()));
}

// A line chosen on its palette and dragged level along a staff is drawn where the drag went:
// its object is on the laid-out page with ink from one end of the drag to the other, and
// the view's pixels along the drag turn dark.
TEST(ToolGestures, ALineDraggedLevelAlongTheStaffIsDrawnBetweenTheDragsEnds) {
    ToolTestApp();
    GestureBench b;
    ASSERT_TRUE(b.ClickToolBarButton(kAddModeButton));
    b.Palette().SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
    ASSERT_TRUE(b.ClickButton(42271));
    b.Settle();
    ASSERT_EQ(b.Mgr().GetTool(ToolKind::Shape), b.Mgr().GetCurrentToolPtr());
    const GestureCase drag{ToolKind::Shape, {}, "", Staff(2, 0, -150), Staff(2, 960, -150), "",
                           Effect::Added, "Add Line", ToolKind::Shape};
    QPoint from, to;
    ASSERT_TRUE(b.PointAt(drag.from, from));
    ASSERT_TRUE(b.PointAt(drag.to, to));
    ASSERT_GT(to.x() - from.x(), 40);
    const QImage before = b.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    b.Gesture(drag);
    ASSERT_EQ(0, b.Undo()->GetDepth());

    std::vector<CShape*> lines;
    for (int i = 0; i < b.Score()->GetPageCount(); ++i) {
        CPage* pPage = b.Score()->GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            for (CSpanningObject* p : pPage->GetSystem(s)->GetSpanningObjects()) {
                if (auto* pLine = dynamic_cast<CShape*>(p))
                    lines.push_back(pLine);
            }
        }
    }
    ASSERT_EQ(1u, lines.size());
    CShape* pLine = lines.front();
    EXPECT_EQ(CLocation(2, TIMEVALUE(0)), pLine->GetStartLocation());
    EXPECT_EQ(CLocation(2, TIMEVALUE(960)), pLine->GetEndLocation());
    RECT ink{0, 0, 0, 0};
    {
        CToolDCPtr dc(b.view->CreateDurevaDC());
        ink = pLine->CalcAbsoluteRect(dc.get());
        dc->GetDC()->LPtoDP(&ink);
    }
    // The line's rectangle in the window: as long as the drag, at its height.
    EXPECT_GT(ink.right - ink.left, 0);
    EXPECT_LE(ink.left, from.x() + 2);
    EXPECT_GE(ink.right, to.x() - 2);
    EXPECT_LE(ink.top, from.y() + 8);
    EXPECT_GE(ink.bottom, from.y() - 8);

    // The pixels: along the drag, near its height, each column has a pixel the line darkened.
    const QImage after = b.view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(before.size(), after.size());
    const int nTop = std::max(0, std::min<int>(ink.top, from.y()) - 2);
    const int nBottom = std::min(after.height() - 1, std::max<int>(ink.bottom, from.y()) + 2);
    int nColumns = 0;
    int nInked = 0;
    for (int x = from.x() + 3; x <= to.x() - 3; ++x) {
        ++nColumns;
        for (int y = nTop; y <= nBottom; ++y) {
            if (qGray(after.pixel(x, y)) < 128 && qGray(before.pixel(x, y)) >= 128) {
                ++nInked;
                break;
            }
        }
    }
    EXPECT_GE(nInked * 10, nColumns * 9)
        << nInked << " of " << nColumns << " columns along the drag were inked, rows " << nTop
        << " to " << nBottom;
    after.save(QString::fromUtf8(QUILLORA_TEST_OUTPUT) + QStringLiteral("/line_drawn.png"));
}

} // namespace
} // namespace QV::test
