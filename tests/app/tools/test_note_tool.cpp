// The note tool on a real score view: notes entered by clicks and typed commands, each an
// undo step that gives back the song's exact bytes; the typed shortcuts to their commands;
// edits over a selection continuing one undo step; the chord keeping its selection while its
// pitch moves.
#include "SmfBuild.h"
#include "StructureTestSupport.h"
#include "ToolTestSupport.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/ShellHelpers.h"
#include "app/tools/NoteAudition.h"
#include "app/tools/NoteTool.h"
#include "app/tools/RestTool.h"
#include "app/tools/TieTool.h"
#include "app/view/RangeSelection.h"
#include "app/view/TunewrightView.h"
#include "engine/engrave/Ennote.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Staffarr.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/ui/HeldKeys.h"
#include "tests/common/BuildFolders.h"

#include <QImage>
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <tuple>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// Treble staff positions (steps down from the top line, F5).
constexpr int kC4 = 10, kD4 = 9, kE4 = 8, kF4 = 7, kG4 = 6, kA4 = 5, kB4 = 4, kC5 = 3;


class NoteToolTest : public ToolFixture {
public:
    NoteToolTest() : ToolFixture(2, 1100, 700) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
        g_toolAudition = [this](const std::vector<CAuditionNote>& notes, int, int nMs) {
            for (const CAuditionNote& n : notes)
                heard.push_back(std::to_string(n.nPitch) + "/" + std::to_string(nMs));
        };
    }
    ~NoteToolTest() override {
        g_toolAudition = nullptr;
        CNoteTool::s_nDragNotePitches = -1;
        CNoteTool::SetEntryVoice(0);
        CHeldKeys::Instance().ReleaseAll();
    }

    CNoteTool& Tool() { return *GetNoteToolOf(&Mgr()); }

    // A chord played on the step-time keyboard: every key down, then every key up. The
    // number of notes the view added.
    int PlayStepTimeChord(std::initializer_list<int> keys) {
        int nAdded = 0;
        for (int nKey : keys)
            nAdded += view->OnStepTimeNote(0x640090u | (static_cast<DWORD>(nKey) << 8));
        for (int nKey : keys)
            nAdded += view->OnStepTimeNote(0x000080u | (static_cast<DWORD>(nKey) << 8));
        return nAdded;
    }

    // The note tool current in add mode, as the notes palette's "Add notes" makes it.
    void ChooseNoteTool() {
        ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
        Palette().OnToolCommand(42243);
        ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
        ASSERT_TRUE(frame->IsAddMode());
    }

    // The window point of the time in the measure at the staff position.
    QPoint PointAt(int nMeasure, int nTicks, int nStaffPosition) {
        CToolDCPtr dc(view->CreateDurevaDC());
        CStaff* pStaff = nullptr;
        CMeasure* pMeasure = nullptr;
        EXPECT_TRUE(view->GetScore()->FindStaffAndMeasure(track, nMeasure, &pStaff, &pMeasure));
        if (pStaff == nullptr || pMeasure == nullptr)
            return QPoint();
        // A little right of the time: the time 0 of a measure stands on its barline.
        POINT p{pMeasure->GetXOfTime(dc.get(), TIMEVALUE(nTicks), nullptr) + 24,
                pStaff->GetAbsoluteY() + 32 * nStaffPosition};
        dc->GetDC()->LPtoDP(&p);
        return QPoint(p.x, p.y);
    }

    void Click(int nMeasure, int nTicks, int nStaffPosition) {
        const QPoint at = PointAt(nMeasure, nTicks, nStaffPosition);
        QTest::mouseMove(view.get(), at);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Every note of the track from measure 2 on: measure:ticks pitch length voice velocity.
    std::string Notes() {
        std::vector<CEngraveNote*> notes;
        track->CollectNotesInRange(CLocation(2, TIMEVALUE(0)), CLocation(6, TIMEVALUE(0)),
                                   notes);
        std::vector<std::string> rows;
        for (CEngraveNote* p : notes) {
            const CLocation at = p->GetLocation();
            const int nLength = conductor->GetAbsoluteTicks(p->GetLastPiece()->GetRelease()) -
                                conductor->GetAbsoluteTicks(at);
            std::ostringstream row;
            row << at.m_nMeasure << ":" << at.m_offset.GetTicks() << " " << p->GetPitch() << " "
                << nLength << " v" << p->GetVoice() << " " << p->GetVelocity();
            rows.push_back(row.str());
        }
        std::sort(rows.begin(), rows.end());
        std::string text;
        for (const std::string& r : rows)
            text += r + "\n";
        return text;
    }

    std::vector<std::string> heard;
};

TEST(NoteToolTable, TheTypedShortcutsSendTheirCommands) {
    ToolTestApp();
    CNoteTool tool(nullptr);
    int nCount = 0;
    const CKeyCommand* pTable = tool.GetKeyCommandTable(&nCount);
    ASSERT_EQ(99, nCount);
    // Every text once.
    for (int i = 0; i < nCount; ++i) {
        for (int j = i + 1; j < nCount; ++j)
            EXPECT_STRNE(pTable[i].keys, pTable[j].keys);
    }
    struct Case {
        const char* typed;
        UINT command;
    };
    const Case cases[] = {
        {"11", 11920},  {"22", 10960},  {"4", 10480},   {"8", 10240},   {"16", 10120},
        {"32", 10060},  {"64", 10030},  {"0.", 34730},  {".", 34728},   {"1.", 34728},
        {"2.", 34731},  {"0d", 34730},  {"1d", 34728},  {"2d", 34731},  {"00", 34735},
        {"33", 34733},  {"3s", 34736},  {"55", 34734},  {"dt", 34714},  {"jt", 34715},
        {"sv", 34704},  {"uv", 34705},  {"lv", 34706},  {"hn", 43053},  {"hd", 43054},
        {"hh", 43054},  {"hx", 43055},  {"h+", 43056},  {"hs", 43057},  {"ht", 43058},
        {"ra", 42360},  {"na", 42357},  {"b", 42356},   {"f", 42356},   {"#", 42358},
        {"ss", 42358},  {"db", 42355},  {"df", 42355},  {"d#", 42359},  {"ds", 42359},
        {"x", 42359},   {"ca", 42789},  {"(", 42789},   {"rc", 42790},  {"sp", 43000},
        {"sl", 41010},  {"la", 41020},  {"ls", 41026},  {"9", 42812},   {"ti", 34747},
        {"-", 34747},   {"ct", 42826},  {"p=n", 42292}, {"n=p", 42292}, {"en", 42294},
        {"ep", 42295},  {"da", 42296},  {"lp", 43070},  {"cnr", 42401}, {"crn", 42400},
        {"crt", 42404}, {"sda", 42408}, {"ada", 42406}, {"eda", 42407}, {"cro", 42363},
        {"rr", 42361},  {"r16r", 42364}, {"r8r", 42365}, {"r4r", 42366}, {"r2r", 42815},
        {"ro", 42362},  {"rsn", 42385}, {"sn", 42855},  {"cut", 42856}, {"ru", 42882},
        {"tr", 42902},  {"t~", 42903},  {"mu", 42904},  {"md", 42905},  {"tu", 42911},
        {"ta", 42912},  {"au", 42913},  {"ad", 42914},  {"1t", 42909},  {"2t", 42908},
        {"tgn", 42876}, {"ac", 42889},  {"gr", 42917},  {"gsr", 42918}, {"gasr", 42919},
        {"gl", 42920},  {"gsl", 42921}, {"gasl", 42922}, {"g/", 43002}, {"gn/", 43003},
        {"gsa", 43008}, {"gsu", 43006}, {"gsd", 43007}, {"cc", 43899},
    };
    ASSERT_EQ(99u, std::size(cases));
    for (const Case& c : cases) {
        BOOL bNoMatch = TRUE;
        EXPECT_EQ(c.command, tool.MatchKeyCommand(c.typed, &bNoMatch)) << c.typed;
    }
    // Beginnings wait; "cd" (the menu's hint for cutting) is no command: "cut" is.
    for (const char* typed : {"1", "c", "cu", "gas", "r1", "p=", "g"}) {
        BOOL bNoMatch = TRUE;
        EXPECT_EQ(0u, tool.MatchKeyCommand(typed, &bNoMatch)) << typed;
        EXPECT_FALSE(bNoMatch) << typed;
    }
    BOOL bNoMatch = FALSE;
    EXPECT_EQ(0u, tool.MatchKeyCommand("cd", &bNoMatch));
    EXPECT_TRUE(bNoMatch);
}

TEST(NoteToolTable, TheEntrySettingsFollowTheValueDotAndTupletCommands) {
    ToolTestApp();
    CNoteTool tool(nullptr);
    struct Step {
        UINT command;
        int duration, tuplet, grid;
    };
    // Outside add mode with no frame the commands still choose (no selection to change).
    const Step steps[] = {
        {10480, 480, 0, 240}, {34728, 720, 0, 240}, {34731, 840, 0, 240},
        {10240, 240, 0, 240}, {34728, 360, 0, 240}, {34733, 160, 3, 240},
        {10960, 960, 0, 240}, {34735, 960, 0, 240}, {34730, 960, 0, 240},
    };
    for (const Step& s : steps) {
        tool.OnCmdMsg(s.command, CmdCode::Command, nullptr);
        int nTuplet = -1;
        EXPECT_EQ(s.duration, tool.GetChosenDuration(&nTuplet)) << s.command;
        EXPECT_EQ(s.tuplet, nTuplet) << s.command;
        EXPECT_EQ(s.grid, tool.GetEntryGridDuration()) << s.command;
    }
}

// Step-time entry takes its place from the note tool under the mouse pointer: a chord played
// there lands on the pointer's staff and time (the entry grid's) with the chosen value;
// away from every staff nothing is entered. Steps in a row undo together, to the exact bytes.
TEST_F(NoteToolTest, StepTimeChordsLandWhereThePointerStandsWithTheChosenValue) {
    InstallStepTimeEntry();
    ChooseNoteTool();
    tools->OnCmdMsg(10960, CmdCode::Command, nullptr); // a half note
    ASSERT_EQ(960, Tool().GetChosenDuration(nullptr));
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    const auto play = [this](std::initializer_list<int> keys) { return PlayStepTimeChord(keys); };
    struct Step {
        QPoint at;
        std::initializer_list<int> keys;
        int nAdded;
        const char* notes;
    } const steps[] = {
        {PointAt(2, 960, kG4), {60, 64, 67}, 3,
         "2:960 60 960 v0 100\n2:960 64 960 v0 100\n2:960 67 960 v0 100\n"},
        {PointAt(3, 0, kC5), {62}, 1, "3:0 62 960 v0 100\n"},
        {QPoint(2, 2), {65}, 0, ""}, // off every staff
    };
    // Two steps in a row are one undo step.
    QCursor::setPos(view->mapToGlobal(steps[0].at));
    EXPECT_EQ(3, play(steps[0].keys));
    QCursor::setPos(view->mapToGlobal(steps[1].at));
    EXPECT_EQ(1, play(steps[1].keys));
    EXPECT_EQ(std::string(steps[0].notes) + steps[1].notes, Notes());
    EXPECT_EQ(1, pUndo->GetTransactionCount());
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    pUndo->Redo();
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // Each alone, then off every staff.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.notes);
        QCursor::setPos(view->mapToGlobal(step.at));
        EXPECT_EQ(step.nAdded, play(step.keys));
        EXPECT_EQ(step.notes, Notes());
        if (step.nAdded > 0) {
            ASSERT_TRUE(pUndo->Undo());
        }
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

// After each step the mouse pointer jumps to the next one: chords played without moving the
// mouse follow one another by the chosen value, over the barline, at the pointer's height.
// In sequential entry the tool adds the notes, each lasting to the next step (the last to
// the end of the next measure). Either run is one undo step, undone exactly.
TEST_F(NoteToolTest, StepTimeChordsPlayedWithoutMovingTheMouseFollowOneAnother) {
    InstallStepTimeEntry();
    ChooseNoteTool();
    tools->OnCmdMsg(10960, CmdCode::Command, nullptr); // a half note
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    const auto play = [this](std::initializer_list<int> keys) { return PlayStepTimeChord(keys); };
    struct Case {
        bool bSequential;
        const char* notes;
    } const cases[] = {
        {false, "2:960 60 960 v0 100\n2:960 64 960 v0 100\n3:0 62 960 v0 100\n"
                "3:960 64 960 v0 100\n"},
        // The tool's notes have the song's entry velocity; the chord tied over the barline
        // is cut there by the next step.
        {true, "2:960 60 960 v0 64\n2:960 64 960 v0 64\n3:0 62 960 v0 64\n"
               "3:960 64 2880 v0 64\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bSequential);
        if (c.bSequential)
            tools->OnCmdMsg(ID_SEQUENTIAL_ENTRY, CmdCode::Command, nullptr);
        ASSERT_EQ(c.bSequential, Tool().IsSequentialEntry());
        QCursor::setPos(view->mapToGlobal(PointAt(2, 960, kG4)));
        EXPECT_EQ(2, play({60, 64}));
        // Outside sequential entry what stands at the next step is selected.
        CNotation* pSelected = view->GetScore()->GetFirstSelected();
        if (c.bSequential) {
            EXPECT_EQ(nullptr, pSelected);
        } else {
            ASSERT_NE(nullptr, pSelected);
            ASSERT_TRUE(pSelected->IsKindOf(RUNTIME_CLASS(CChord)));
            EXPECT_EQ(CLocation(3, 0), static_cast<CChord*>(pSelected)->GetLocation());
        }
        // Outside sequential entry the pointer goes on the selected rest at the start of
        // measure 3, at the height of the note before it (E4); the tool's step keeps the
        // pointer's height.
        const QPoint next = view->mapToGlobal(PointAt(3, 0, c.bSequential ? kG4 : kE4));
        EXPECT_NEAR(view->GetStepTimePointer().x, next.x(), 1);
        EXPECT_NEAR(view->GetStepTimePointer().y, next.y(), 1);
        EXPECT_EQ(QCursor::pos(), QPoint(view->GetStepTimePointer().x,
                                         view->GetStepTimePointer().y));
        EXPECT_EQ(1, play({62}));
        EXPECT_EQ(1, play({64}));
        EXPECT_EQ(c.notes, Notes());
        EXPECT_EQ(1, pUndo->GetTransactionCount());
        ASSERT_TRUE(pUndo->Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
        if (c.bSequential)
            tools->OnCmdMsg(ID_SEQUENTIAL_ENTRY, CmdCode::Command, nullptr);
    }
}

// The place the note tool finds under the mouse pointer.
CLocation StepPlaceUnderPointer(CTunewrightView* pView) {
    CTrack* pTrack = nullptr;
    CLocation at(-1);
    int nVoice = 0;
    if (!CTunewrightView::s_stepTimeHitTest(pView, pTrack, at, nVoice))
        return CLocation(-1);
    return at;
}

// The pointer goes on the selected object, where the next step lands: a chord at its top
// note head; a rest at the start of its measure at the measure's first time, at the height
// of the first note of its measure, else of the last note of the measure before.
TEST_F(NoteToolTest, ThePointerGoesOnTheSelectedChordOrRest) {
    InstallStepTimeEntry();
    ChooseNoteTool();
    tools->OnCmdMsg(10960, CmdCode::Command, nullptr); // a half note
    const auto play = [this](QPoint at, std::initializer_list<int> keys) {
        QCursor::setPos(view->mapToGlobal(at));
        return PlayStepTimeChord(keys);
    };
    // C4 and E4 on the second half of measure 2; G4 on the second half of measure 4.
    ASSERT_EQ(2, play(PointAt(2, 960, kG4), {60, 64}));
    ASSERT_EQ(1, play(PointAt(4, 960, kC5), {67}));
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    EXPECT_FALSE(view->MovePointerToSelection()) << "nothing selected";
    struct Case {
        CLocation at;
        bool bRest;
        int nHeight; // the staff position the pointer stands at
    } const cases[] = {
        {CLocation(2, TIMEVALUE(960)), false, kE4}, // the chord's top note head
        {CLocation(3, TIMEVALUE(0)), true, kE4},    // the last note of measure 2
        {CLocation(4, TIMEVALUE(0)), true, kG4},    // the first note of its measure
        {CLocation(5, TIMEVALUE(0)), true, kG4},    // the last note of measure 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.m_nMeasure);
        CChord* pChord = pScore->FindChord(track, c.at.m_nMeasure, c.at.m_offset, 0);
        ASSERT_NE(nullptr, pChord);
        ASSERT_EQ(c.bRest, pChord->IsKindOf(RUNTIME_CLASS(CRest)) != FALSE);
        pScore->ClearSelection(FALSE);
        if (c.bRest) {
            CRestPtr ptr(pChord);
            pScore->SelectPtr(&ptr, FALSE);
        } else {
            CChordPtr ptr(pChord);
            pScore->SelectPtr(&ptr, FALSE);
        }
        QCursor::setPos(view->mapToGlobal(QPoint(2, 2)));
        ASSERT_TRUE(view->MovePointerToSelection());
        EXPECT_EQ(QCursor::pos(),
                  QPoint(view->GetStepTimePointer().x, view->GetStepTimePointer().y));
        EXPECT_NEAR(view->mapToGlobal(PointAt(c.at.m_nMeasure, 0, c.nHeight)).y(),
                    QCursor::pos().y(), 1);
        EXPECT_EQ(c.at, StepPlaceUnderPointer(view.get())) << "the next step lands there";
    }
}

// Right and Left with a note selected step the selection along the voice: to the rest, then
// to the next note, and back; with the rest tool current a selected rest steps likewise. The
// song does not change.
TEST_F(NoteToolTest, RightAndLeftStepTheSelectionAlongTheVoice) {
    CScore* pScore = view->GetScore();
    ChooseNoteTool();
    frame->GetMouseModeMgr().OnSelectMode();
    CChord* pG = pScore->FindChord(track, 1, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pG);
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(pG->GetNoteHeads().front(), FALSE);
    Mgr().OnSelectionChanged(FALSE);
    ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
    // The first selected object: "rest" or its pitch, at its ticks in measure 1.
    const auto selected = [pScore] {
        CNotation* p = pScore->GetFirstSelected();
        if (p == nullptr)
            return std::string("nothing");
        if (p->IsKindOf(RUNTIME_CLASS(CRest)))
            return "rest " + std::to_string(static_cast<CRest*>(p)->GetLocation().m_offset.GetTicks());
        if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            auto* pHead = static_cast<CNoteHead*>(p);
            return std::to_string(pHead->GetPitch()) + " " +
                   std::to_string(pHead->GetLocation().m_offset.GetTicks());
        }
        return std::string("other");
    };
    const Bytes before = Current();
    ASSERT_EQ("67 0", selected());
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ("rest 480", selected());
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ("71 960", selected());
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ("rest 480", selected());
    // The rest tool, current for the selected rest, steps on.
    CTool* pRests = Mgr().GetTool(ToolKind::Rest);
    Mgr().SetCurrentTool(pRests);
    ASSERT_EQ(pRests, Mgr().GetCurrentTool(0));
    QTest::keyClick(view.get(), Qt::Key_Left);
    EXPECT_EQ("67 0", selected());
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ("rest 480", selected());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// What the selection listener heard of rests at the start of measure 3 being deselected.
int g_deselectedRestsOfMeasure3 = 0;
void CountDeselectedRests(BOOL bSelected, CNotation* pObject) {
    if (!bSelected && pObject != nullptr && pObject->IsKindOf(RUNTIME_CLASS(CRest)) &&
        static_cast<CChord*>(pObject)->GetLocation() == CLocation(3, TIMEVALUE(0)))
        ++g_deselectedRestsOfMeasure3;
}

// A step played with the pointer where the last one put it takes the chord there (the rest
// that step selected) out of the selection without deselecting it: its notes replace it, and
// the selection's listener never hears of the rest that goes. With the pointer moved, the
// chord lands where the pointer stands; the rest left behind is not reported either (the
// continued step lays its pages out anew before the selection is cleared).
TEST_F(NoteToolTest, AStepWithThePointerUnmovedTakesTheSelectedRestOutUntouched) {
    InstallStepTimeEntry();
    ChooseNoteTool();
    tools->OnCmdMsg(10960, CmdCode::Command, nullptr); // a half note
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    const auto play = [this](std::initializer_list<int> keys) { return PlayStepTimeChord(keys); };
    struct Case {
        bool bMove;
        const char* notes;
    } const cases[] = {
        {false, "2:960 60 960 v0 100\n3:0 62 960 v0 100\n"},
        {true, "2:960 60 960 v0 100\n4:960 62 960 v0 100\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bMove);
        QCursor::setPos(view->mapToGlobal(PointAt(2, 960, kG4)));
        ASSERT_EQ(1, play({60}));
        CNotation* pSelected = view->GetScore()->GetFirstSelected();
        ASSERT_NE(nullptr, pSelected);
        ASSERT_TRUE(pSelected->IsKindOf(RUNTIME_CLASS(CRest)));
        if (c.bMove)
            QCursor::setPos(view->mapToGlobal(PointAt(4, 960, kG4)));
        g_deselectedRestsOfMeasure3 = 0;
        SetAppSelectionCallback(static_cast<SelectionCallback>(CountDeselectedRests));
        EXPECT_EQ(1, play({62}));
        SetAppSelectionCallback(static_cast<SelectionCallback>(nullptr));
        EXPECT_EQ(0, g_deselectedRestsOfMeasure3);
        EXPECT_EQ(c.notes, Notes());
        EXPECT_EQ(1, pUndo->GetTransactionCount());
        ASSERT_TRUE(pUndo->Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
    }
}

TEST_F(NoteToolTest, AScaleByClicksThenAChordADottedEighthAndATripletByTypedCommands) {
    ChooseNoteTool();
    CUndoManager* pUndo = song->GetUndoManager();
    std::vector<Bytes> steps{Current()};
    auto done = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_NE(nullptr, pUndo->GetLastTransaction());
        EXPECT_STREQ("Add Note", pUndo->GetLastTransaction()->GetNameText());
        steps.push_back(Current());
        EXPECT_FALSE(SameBytes(steps[steps.size() - 2], steps.back()));
    };
    // C major in quarters over measures 2 and 3.
    const int scale[] = {kC4, kD4, kE4, kF4, kG4, kA4, kB4, kC5};
    for (int i = 0; i < 8; ++i) {
        Click(2 + i / 4, 480 * (i % 4), scale[i]);
        done("scale");
    }
    // Measure 4: a chord C E G on the first beat (three clicks on one time).
    for (const int nPosition : {kC4, kE4, kG4}) {
        Click(4, 0, nPosition);
        done("chord");
    }
    // A dotted eighth on the second beat: "8" and ".".
    QTest::keyClicks(view.get(), "8.");
    EXPECT_EQ(360, Tool().GetChosenDuration(nullptr));
    Click(4, 480, kA4);
    done("dotted eighth");
    // Three triplet eighths on the third beat: "8" and "33"; the grid follows the triplet.
    QTest::keyClicks(view.get(), "833");
    int nTuplet = 0;
    EXPECT_EQ(160, Tool().GetChosenDuration(&nTuplet));
    EXPECT_EQ(3, nTuplet);
    EXPECT_EQ(160, Tool().GetEntryGridDuration());
    for (int i = 0; i < 3; ++i) {
        Click(4, 960 + 160 * i, i == 1 ? kD4 : kC4);
        done("triplet");
    }
    EXPECT_EQ("2:0 60 480 v0 64\n"
              "2:1440 65 480 v0 64\n"
              "2:480 62 480 v0 64\n"
              "2:960 64 480 v0 64\n"
              "3:0 67 480 v0 64\n"
              "3:1440 72 480 v0 64\n"
              "3:480 69 480 v0 64\n"
              "3:960 71 480 v0 64\n"
              "4:0 60 480 v0 64\n"
              "4:0 64 480 v0 64\n"
              "4:0 67 480 v0 64\n"
              "4:1120 62 160 v0 64\n"
              "4:1280 60 160 v0 64\n"
              "4:480 69 360 v0 64\n"
              "4:960 60 160 v0 64\n",
              Notes());
    // Each click sounded its note for 200 ms.
    ASSERT_EQ(15u, heard.size());
    EXPECT_EQ("60/200", heard[0]);
    EXPECT_EQ("72/200", heard[7]);
    EXPECT_EQ("64/200", heard[9]);

    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/note_entry.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    // The entered measures enlarged, to look at the heads and stems.
    const QPoint from = PointAt(2, 0, -4);
    const QPoint to = PointAt(4, 1920 - 240, 14);
    const QImage zoom = view->Surface()
                            .Image()
                            .copy(QRect(from - QPoint(40, 0), to + QPoint(40, 0)))
                            .scaled(3 * (to.x() - from.x() + 80), 3 * (to.y() - from.y()));
    ASSERT_TRUE(zoom.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) +
                                                 "/note_entry_zoom.png")));

    // Every step undoes to the bytes before it, and redoes to its own.
    for (size_t i = steps.size() - 1; i > 0; --i) {
        ASSERT_TRUE(pUndo->Undo()) << i;
        EXPECT_TRUE(SameBytes(steps[i - 1], Current())) << "undo of step " << i;
    }
    for (size_t i = 1; i < steps.size(); ++i) {
        ASSERT_TRUE(pUndo->Redo()) << i;
        EXPECT_TRUE(SameBytes(steps[i], Current())) << "redo of step " << i;
    }
}

TEST_F(NoteToolTest, InsAddsAtTheCursorAndAClickOffTheStavesAddsNothing) {
    ChooseNoteTool();
    const Bytes before = Current();
    const int nDepth = song->GetUndoManager()->GetTransactionCount();
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(nDepth, song->GetUndoManager()->GetTransactionCount());
    EXPECT_TRUE(SameBytes(before, Current()));
    const QPoint at = PointAt(2, 960, kG4);
    // The entry cursor follows the mouse to the staff, measure and snapped time.
    QTest::mouseMove(view.get(), at);
    EXPECT_EQ(track, CNoteTool::GetEntryCursor().pTrack);
    EXPECT_EQ(2, CNoteTool::GetEntryCursor().nMeasure);
    EXPECT_EQ(960, CNoteTool::GetEntryCursor().time.GetTicks());
    QCursor::setPos(view->mapToGlobal(at));
    if (view->mapFromGlobal(QCursor::pos()) != at)
        GTEST_SKIP() << "this platform does not move the mouse cursor";
    QTest::keyClick(view.get(), Qt::Key_Insert);
    EXPECT_EQ("2:960 67 480 v0 64\n", Notes());
    // Right steps the cursor by the entry grid (an eighth), Down by a staff step; Ins adds
    // there.
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(1200, CNoteTool::GetEntryCursor().time.GetTicks());
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_Insert);
    EXPECT_EQ("2:1200 65 480 v0 64\n2:960 67 480 v0 64\n", Notes());
}

// The note ruler stands on the entry cursor's measure while the tool is in add mode with
// the ruler setting on; the drawing shows its marks (blue lines) on that measure only.
TEST_F(NoteToolTest, TheNoteRulerFollowsTheEntryCursorInAddModeOnly) {
    const BOOL bSetting = CTunewrightApp::s_bShowRuler;
    CTunewrightApp::s_bShowRuler = TRUE;
    // The engine asks the program for the entry grid, as the program's documents set up.
    SetAppServiceCallback(AppServiceProc);
    ChooseNoteTool();
    CScore* pScore = view->GetScore();
    const auto marked = [&] {
        std::string text;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            CMeasure* pMeasure = pScore->GetStaffMeasure(track, m);
            if (pMeasure != nullptr && pMeasure->m_bMark)
                text += std::to_string(m) + " ";
        }
        return text;
    };
    // The ruler's marks as drawn: the blue lines of the current page.
    const auto rulerLines = [&] {
        auto* pDevice = new CRecordingDevice(96, 96, view->width(), view->height());
        CDC recording(pDevice);
        CToolDCPtr dc(view->CreateDurevaDCForDC(&recording));
        view->DrawPage(view->GetCurrentPage(), dc.get(), nullptr, 0);
        int nLines = 0;
        for (const std::string& line : pDevice->Log())
            nLines += line.rfind("Line ", 0) == 0 && line.find("#0000FF") != std::string::npos;
        return nLines;
    };
    EXPECT_EQ(0, rulerLines());
    QTest::mouseMove(view.get(), PointAt(2, 0, kC4));
    EXPECT_EQ("2 ", marked());
    // 4/4 at the eighth grid: eight marks.
    EXPECT_EQ(8, rulerLines());
    QTest::mouseMove(view.get(), PointAt(2, 960, kG4));
    EXPECT_EQ("2 ", marked());
    QTest::mouseMove(view.get(), PointAt(3, 480, kG4));
    EXPECT_EQ("3 ", marked());
    EXPECT_EQ(8, rulerLines());
    // Leaving add mode takes it away; coming back shows it where the cursor was.
    frame->GetMouseModeMgr().OnSelectMode();
    EXPECT_EQ("", marked());
    EXPECT_EQ(0, rulerLines());
    frame->GetMouseModeMgr().OnAddMode();
    EXPECT_EQ("3 ", marked());
    // An added note engraves the measure again; the ruler stays on it.
    Click(3, 480, kG4);
    EXPECT_EQ("3 ", marked());
    // With the setting off no ruler shows, but the entry cursor is still followed.
    frame->GetMouseModeMgr().OnSelectMode();
    CTunewrightApp::s_bShowRuler = FALSE;
    frame->GetMouseModeMgr().OnAddMode();
    QTest::mouseMove(view.get(), PointAt(2, 480, kG4));
    EXPECT_EQ("", marked());
    EXPECT_EQ(2, CNoteTool::GetEntryCursor().nMeasure);
    CTunewrightApp::s_bShowRuler = bSetting;
    SetAppServiceCallback(nullptr);
}

// In the loudness tip mode every note carries its velocity as a red stalk rising to the
// right from its head; the other tip modes draw none. The views pick the mode up at their
// next drawing.
TEST_F(NoteToolTest, TheLoudnessTipModeDrawsEachNotesVelocity) {
    // The stalks of the current page: red strokes going up to the right.
    const auto stalks = [&] {
        auto* pDevice = new CRecordingDevice(96, 96, view->width(), view->height());
        CDC recording(pDevice);
        CToolDCPtr dc(view->CreateDurevaDCForDC(&recording));
        view->DrawPage(view->GetCurrentPage(), dc.get(), nullptr, 0);
        std::vector<int> rises;
        for (const std::string& line : pDevice->Log()) {
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            const size_t at = line.find("#FF0000: M ");
            if (line.rfind("Path stroke ", 0) == 0 && at != std::string::npos &&
                std::sscanf(line.c_str() + at, "#FF0000: M %d,%d L %d,%d", &x0, &y0, &x1,
                            &y1) == 4 &&
                x1 > x0 && y1 < y0)
                rises.push_back(y0 - y1);
        }
        return rises;
    };
    const struct {
        int nMode;
        size_t nStalks;
    } cases[] = {{1, 3}, {0, 0}, {2, 0}, {1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nMode);
        Tool().RefreshStatusInfo(c.nMode);
        EXPECT_EQ(c.nMode, Tool().GetTipMode());
        const std::vector<int> rises = stalks();
        ASSERT_EQ(c.nStalks, rises.size());
        // The three notes have one velocity: one length.
        for (const int n : rises)
            EXPECT_EQ(rises.front(), n);
        if (c.nMode == 1) {
            view->PaintNow();
            const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/note-velocities.png";
            EXPECT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
        }
    }
    Tool().RefreshStatusInfo(0);
}

// "Show loudness (velocity) data" (and the toolbar's velocity button) turns the loudness
// tip mode on with the velocity palette and select mode, and off again with the main
// palette; "Show attack and release timing" turns the timing tip mode on and off. Each item
// is checked while its mode holds.
TEST_F(NoteToolTest, TheVelocityAndTimingDisplayCommandsSwitchTheTipMode) {
    ChooseNoteTool();
    const auto checked = [&](UINT nID) {
        CCmdUI ui(nID);
        EXPECT_TRUE(frame->OnCmdMsg(nID, CmdCode::UpdateUI, &ui));
        return ui.m_check.value_or(-1);
    };
    const struct {
        UINT nCommand;
        int nMode;
        UINT nPalette; // 0: left as it was
        bool bSelectMode;
    } steps[] = {
        {41010, 1, 1787, true}, {41010, 0, 1721, true}, {41009, 2, 0, true},
        {41009, 0, 0, true},    {1485, 1, 1787, true},  {41009, 2, 0, true},
        {41010, 1, 1787, true}, {1485, 0, 1721, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.nCommand) + " to mode " + std::to_string(step.nMode));
        const UINT nPaletteBefore = Palette().GetCurrentToolBar();
        ASSERT_TRUE(frame->OnCmdMsg(step.nCommand, CmdCode::Command, nullptr));
        EXPECT_EQ(step.nMode, Tool().GetTipMode());
        EXPECT_EQ(step.nPalette != 0 ? step.nPalette : nPaletteBefore,
                  Palette().GetCurrentToolBar());
        EXPECT_EQ(step.bSelectMode, frame->IsSelectMode() != FALSE);
        EXPECT_EQ(step.nMode == 1 ? 1 : 0, checked(41010));
        EXPECT_EQ(step.nMode == 2 ? 1 : 0, checked(41009));
    }
}

TEST_F(NoteToolTest, PitchStepsOfAChordContinueOneStepAndKeepTheChordSelected) {
    ChooseNoteTool();
    for (const int nPosition : {kC4, kE4, kG4})
        Click(2, 0, nPosition);
    Click(2, 480, kC4);
    CScore* pScore = view->GetScore();
    CChord* pChord = pScore->FindChord(track, 2, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pChord);
    ASSERT_EQ(3, pChord->GetNoteHeadCount());
    frame->GetMouseModeMgr().OnSelectMode();
    pScore->ClearSelection(FALSE);
    // The chord's C and E are selected, its G is not.
    for (CNoteHead* p : pChord->GetNoteHeads()) {
        if (p->GetPitch() != 67)
            pScore->SelectNotation(p, FALSE);
    }
    ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    CUndoManager* pUndo = song->GetUndoManager();
    const int nDepth = pUndo->GetTransactionCount();
    // p + Up three times: C 60 -> 61 -> 62 -> 63, E 64 -> 65 -> 66 -> 68 (G 67 stands).
    CHeldKeys::Instance().Press('P');
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(view.get(), Qt::Key_Up);
    CHeldKeys::Instance().Release('P');
    EXPECT_EQ(nDepth + 1, pUndo->GetTransactionCount());
    EXPECT_STREQ("Change Pitch", pUndo->GetLastTransaction()->GetNameText());
    std::vector<int> selected;
    for (CNoteHead* p : GetNoteToolOf(&Mgr())->GetSelectedNoteHeads())
        selected.push_back(p->GetPitch());
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ((std::vector<int>{63, 68}), selected);
    EXPECT_EQ("2:0 63 480 v0 64\n"
              "2:0 67 480 v0 64\n"
              "2:0 68 480 v0 64\n"
              "2:480 60 480 v0 64\n",
              Notes());
    // A note at the top of the range stays, the others go on.
    const Bytes raised = Current();
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(raised, Current()));
    // Loudness steps with L held continue their own step and never reach 0.
    CHeldKeys::Instance().Press('L');
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(view.get(), Qt::Key_Down, Qt::NoModifier);
    CHeldKeys::Instance().Release('L');
    EXPECT_EQ(nDepth + 2, pUndo->GetTransactionCount());
    EXPECT_STREQ("Change Velocity Average", pUndo->GetLastTransaction()->GetNameText());
    for (CNoteHead* p : GetNoteToolOf(&Mgr())->GetSelectedNoteHeads())
        EXPECT_EQ(44, p->GetVelocity());
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(raised, Current()));
    // Ctrl+Down over the selected notes steps their pitch down, rather than scrolling.
    QTest::keyClick(view.get(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_STREQ("Change Pitch", pUndo->GetLastTransaction()->GetNameText());
    std::vector<int> lowered;
    for (CNoteHead* p : GetNoteToolOf(&Mgr())->GetSelectedNoteHeads())
        lowered.push_back(p->GetPitch());
    std::sort(lowered.begin(), lowered.end());
    ASSERT_EQ(2u, lowered.size());
    EXPECT_LT(lowered[0], 63);
    EXPECT_LT(lowered[1], 68);
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(raised, Current()));
}

// "jt" joins the triplet of the first selected note with its neighbour, "dt" divides it
// again, each one undo step; "cnr" makes the selected notes the view's range.
TEST_F(NoteToolTest, TupletsJoinAndDivideAndSelectedNotesBecomeARange) {
    ChooseNoteTool();
    // Six triplet eighths over the first half of measure 2.
    QTest::keyClicks(view.get(), "833");
    for (int i = 0; i < 6; ++i)
        Click(2, 160 * i, i % 2 == 0 ? kC4 : kE4);
    auto zones = [&] {
        std::string text;
        for (CTrackMeasureZone* z = track->GetMeasure(2, nullptr, false)->GetFirstZone();
             z != nullptr; z = z->GetNextZone()) {
            text += (text.empty() ? "" : " ") + std::to_string(z->GetKind()) + "@" +
                    std::to_string(z->GetStart().GetTicks());
            if (z->HasTuplet())
                text += "/" + std::to_string(z->GetTupletCount());
        }
        return text;
    };
    ASSERT_EQ("0@0/3 0@480/3 0@960", zones());
    const std::string entered = Notes();
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    CChord* pFirst = pScore->FindChord(track, 2, TIMEVALUE(0), 0);
    ASSERT_NE(nullptr, pFirst);
    pScore->SelectNotation(pFirst->GetNoteHeads().front(), FALSE);
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    Tool().OnCmdMsg(ID_JOIN_TUPLETS, CmdCode::Command, nullptr);
    EXPECT_STREQ("Combine Two Tuplets into One", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ("0@0/3 0@960", zones());
    EXPECT_EQ(entered, Notes());
    const Bytes joined = Current();
    // Nothing left to join; the half-note triplet divides.
    EXPECT_EQ(nullptr, Tool().ZoneOfFirstSelected()->FindJoinableZone(false));
    Tool().OnCmdMsg(ID_DIVIDE_TUPLET, CmdCode::Command, nullptr);
    EXPECT_STREQ("Divide Tuplet in Two", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ("0@0/3 0@480/3 0@960", zones());
    EXPECT_EQ(entered, Notes());
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(joined, Current()));
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    pScore->UpdateNotation(-1, TRUE, 0);

    // The notes from the second to the fifth as a range: no undo step.
    pScore->ClearSelection(FALSE);
    for (int i = 1; i <= 4; ++i) {
        CChord* pChord = pScore->FindChord(track, 2, TIMEVALUE(160 * i), 0);
        ASSERT_NE(nullptr, pChord) << i;
        pScore->SelectNotation(pChord->GetNoteHeads().front(), TRUE);
    }
    const CUndoTransaction* pLast = pUndo->GetLastTransaction();
    Tool().OnCmdMsg(ID_NOTES_TO_REGION, CmdCode::Command, nullptr);
    EXPECT_EQ(pLast, pUndo->GetLastTransaction());
    EXPECT_EQ(0, pScore->GetSelectionCount());
    const CRangeSelection& range = view->GetRangeSelection();
    EXPECT_TRUE(range.IsComplete());
    EXPECT_EQ(track, range.GetFirstTrack());
    EXPECT_EQ(CLocation(2, TIMEVALUE(160)), range.GetStart());
    EXPECT_EQ(CLocation(2, TIMEVALUE(800)), range.GetEnd());
}

// A selected note dragged by the mouse in select mode ("DragNotePitches" on).
struct PitchDragCase {
    const char* what;
    int nDragOn;      // the setting
    int nPressedPitch; // the chord note the press lands on
    int nSteps;       // staff steps, up positive
    std::vector<int> after; // the chord's pitches, low to high
    bool bChanged;    // one "Change Pitch" step
    bool bEscape = false; // Esc before the release
};

TEST_F(NoteToolTest, PitchDraggingOfASelectedChordMovesItByStaffStepsAndKeepsItSelected) {
    const PitchDragCase cases[] = {
        {"E up three steps: C E G to F A C", 1, 64, 3, {65, 69, 72}, true},
        {"C down two steps: C E G to A C E", 1, 60, -2, {57, 60, 64}, true},
        {"a drag back to the start changes nothing", 1, 67, 0, {60, 64, 67}, false},
        {"without the setting a drag changes nothing", 0, 64, 3, {60, 64, 67}, false},
        {"Esc during the drag cancels it", 1, 64, 2, {60, 64, 67}, false, true},
    };
    ChooseNoteTool();
    for (const int nPosition : {kC4, kE4, kG4})
        Click(2, 0, nPosition);
    CScore* pScore = view->GetScore();
    CUndoManager* pUndo = song->GetUndoManager();
    frame->GetMouseModeMgr().OnSelectMode();
    for (const PitchDragCase& c : cases) {
        SCOPED_TRACE(c.what);
        CNoteTool::s_nDragNotePitches = c.nDragOn;
        CChord* pChord = pScore->FindChord(track, 2, TIMEVALUE(0), 0);
        ASSERT_NE(nullptr, pChord);
        pScore->ClearSelection(FALSE);
        CNoteHead* pPressed = nullptr;
        for (CNoteHead* p : pChord->GetNoteHeads()) {
            pScore->SelectNotation(p, TRUE);
            if (p->GetPitch() == c.nPressedPitch)
                pPressed = p;
        }
        ASSERT_NE(nullptr, pPressed);
        ASSERT_EQ(3u, GetNoteToolOf(&Mgr())->GetSelectedNoteHeads().size());
        // The press on the head (its step of the staff, left of its stem), the release the
        // steps higher.
        QPoint press, release;
        {
            CToolDCPtr dc(view->CreateDurevaDC());
            CStaff* pStaff = nullptr;
            CMeasure* pMeasure = nullptr;
            ASSERT_TRUE(pScore->FindStaffAndMeasure(track, 2, &pStaff, &pMeasure));
            const RECT r = pPressed->GetAbsoluteRect(dc.get());
            POINT a{r.left + 24, pStaff->GetAbsoluteY() + 32 * pPressed->GetStaffPosition()};
            POINT b{a.x, a.y - 32 * c.nSteps};
            dc->GetDC()->LPtoDP(&a);
            dc->GetDC()->LPtoDP(&b);
            press = QPoint(a.x, a.y);
            release = QPoint(b.x, b.y);
        }
        const Bytes before = Current();
        const int nDepth = pUndo->GetTransactionCount();
        const CUndoTransaction* pLastBefore = pUndo->GetLastTransaction();
        heard.clear();
        QTest::mouseMove(view.get(), press);
        QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
        // Through the steps between, as a hand would drag.
        const int nMoves = std::max(1, std::abs(c.nSteps));
        for (int i = 1; i <= nMoves; ++i)
            QTest::mouseMove(view.get(), press + (release - press) * i / nMoves);
        if (c.bEscape) {
            EXPECT_TRUE(Tool().IsDraggingSelectedPitch());
            QTest::keyClick(view.get(), Qt::Key_Escape);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, release);
        EXPECT_FALSE(Tool().IsDraggingPitch());
        std::vector<int> pitches;
        pChord = pScore->FindChord(track, 2, TIMEVALUE(0), 0);
        ASSERT_NE(nullptr, pChord);
        for (CNoteHead* p : pChord->GetNoteHeads())
            pitches.push_back(p->GetPitch());
        std::sort(pitches.begin(), pitches.end());
        EXPECT_EQ(c.after, pitches);
        if (!c.bChanged) {
            EXPECT_EQ(nDepth, pUndo->GetTransactionCount());
            EXPECT_EQ(pLastBefore, pUndo->GetLastTransaction());
            EXPECT_TRUE(SameBytes(before, Current()));
            continue;
        }
        // The whole chord stays selected, at its new pitches.
        std::vector<int> selected;
        for (CNoteHead* p : GetNoteToolOf(&Mgr())->GetSelectedNoteHeads())
            selected.push_back(p->GetPitch());
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(c.after, selected);
        // The dragged note sounded where it went.
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(std::to_string(c.nPressedPitch) + "/200", heard.front());
        // One step: a single undo gives the chord back.
        ASSERT_NE(pLastBefore, pUndo->GetLastTransaction());
        EXPECT_STREQ("Change Pitch", pUndo->GetLastTransaction()->GetNameText());
        const Bytes moved = Current();
        ASSERT_TRUE(pUndo->Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
        ASSERT_TRUE(pUndo->Redo());
        EXPECT_TRUE(SameBytes(moved, Current()));
        // Back to C E G for the next case, engraved again as the document would.
        ASSERT_TRUE(pUndo->Undo());
        pScore->UpdateNotation(-1, TRUE, 0);
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Notes entered by clicks, then selected in select mode, then a command.
struct SelectionCase {
    const char* what;
    // (value command, dots command, ticks in measure 2, staff position), entered in order.
    std::vector<std::array<int, 4>> notes;
    std::vector<int> selected; // indexes of the notes entered
    UINT command;
    const char* label;
    const char* after; // the notes after the command
};

TEST_F(NoteToolTest, CommandsOverTheSelectedNotesAreOneUndoStepEach) {
    const SelectionCase cases[] = {
        {"eighth over quarter, quarter, dotted quarter: the dots differ, each keeps its own",
         {{10480, 34730, 0, kC4}, {10480, 34730, 480, kD4}, {10480, 34728, 960, kE4}},
         {0, 1, 2},
         10240,
         "Set Note Duration",
         "2:0 60 240 v0 64\n2:480 62 240 v0 64\n2:960 64 360 v0 64\n"},
        {"no dot over dotted notes keeps their values",
         {{10480, 34728, 0, kC4}, {10240, 34728, 960, kD4}},
         {0, 1},
         34730,
         "Set Note Duration",
         "2:0 60 480 v0 64\n2:960 62 240 v0 64\n"},
        {"a value over notes that agree on their dots drops the dots",
         {{10480, 34728, 0, kC4}, {10480, 34728, 960, kD4}},
         {0, 1},
         10960,
         "Set Note Duration",
         "2:0 60 960 v0 64\n2:960 62 960 v0 64\n"},
        {"a chord of a note and a longer later note lasts to the later one's end",
         {{10480, 34730, 0, kC4}, {10960, 34730, 480, kE4}},
         {0, 1},
         ID_MAKE_CHORD,
         "Make Chord",
         "2:0 60 1440 v0 64\n2:0 64 1440 v0 64\n"},
        {"deleting the selected note",
         {{10480, 34730, 0, kC4}, {10480, 34730, 480, kD4}},
         {1},
         ID_DELETE_NOTE,
         "Delete Note",
         "2:0 60 480 v0 64\n"},
        {"the lower voice",
         {{10480, 34730, 0, kC4}, {10480, 34730, 480, kD4}},
         {0, 1},
         ID_VOICE_LOWER,
         "Change Voice",
         "2:0 60 480 v2 64\n2:480 62 480 v2 64\n"},
        {"a tie to the next note of the pitch",
         {{10480, 34730, 0, kC4}, {10480, 34730, 480, kC4}},
         {0},
         ID_ADD_TIE,
         "Add Tie",
         "2:0 60 960 v0 64\n"},
        {"a sharp",
         {{10480, 34730, 0, kC4}},
         {0},
         42358,
         "Change Pitch",
         "2:0 61 480 v0 64\n"},
        {"a flat",
         {{10480, 34730, 0, kE4}},
         {0},
         42356,
         "Add Flat",
         "2:0 63 480 v0 64\n"},
        {"a double flat",
         {{10480, 34730, 0, kB4}},
         {0},
         42355,
         "Change Pitch",
         "2:0 69 480 v0 64\n"},
        {"an enharmonic step keeps the pitch",
         {{10480, 34730, 0, kC4}},
         {0},
         ID_SPELLING_UP,
         "Change Enharmonic Spelling",
         "2:0 60 480 v0 64\n"},
        {"locking the played timing",
         {{10480, 34730, 0, kC4}, {10480, 34730, 480, kD4}},
         {0, 1},
         ID_LOCK_TIMING,
         "Lock Performed Timing of Note",
         "2:0 60 480 v0 64\n2:480 62 480 v0 64\n"},
        {"louder by the menu's step",
         {{10480, 34730, 0, kC4}},
         {0},
         ID_LOUDER,
         "Change Velocity Average",
         "2:0 60 480 v0 68\n"},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChooseNoteTool();
        CScore* pScore = view->GetScore();
        for (const auto& n : c.notes) {
            Tool().OnNoteValue(static_cast<UINT>(n[0]));
            Tool().OnDots(static_cast<UINT>(n[1]));
            Click(2, n[2], n[3]);
        }
        frame->GetMouseModeMgr().OnSelectMode();
        pScore->ClearSelection(FALSE);
        for (const int i : c.selected) {
            const auto& n = c.notes[static_cast<size_t>(i)];
            CChord* pChord = pScore->FindChord(track, 2, TIMEVALUE(n[2]), 0);
            ASSERT_NE(nullptr, pChord);
            ASSERT_NE(nullptr, pChord->GetFirstNoteHead());
            pScore->SelectNotation(pChord->GetFirstNoteHead(), FALSE);
        }
        Mgr().OnSelectionChanged(FALSE);
        ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
        const Bytes before = Current();
        CUndoManager* pUndo = song->GetUndoManager();
        frame->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_STREQ(c.label, pUndo->GetLastTransaction()->GetNameText());
        EXPECT_EQ(c.after, Notes());
        const Bytes after = Current();
        ASSERT_TRUE(pUndo->Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
        ASSERT_TRUE(pUndo->Redo());
        EXPECT_TRUE(SameBytes(after, Current()));
        // The next case starts from an empty measure 2 again.
        while (pUndo->Undo()) {
        }
        pScore->ClearSelection(FALSE);
    }
}

TEST(NoteToolTable, DurationsSplitIntoValueDotsAndTuplet) {
    struct Split {
        int ticks, value, dots, tuplet;
    };
    for (const Split& c : {Split{480, 480, 0, 0}, Split{720, 480, 1, 0}, Split{840, 480, 2, 0},
                           Split{320, 480, 0, 3}, Split{160, 240, 0, 3}, Split{240, 240, 0, 0},
                           Split{288, 240, 1, 5}, Split{384, 480, 0, 5}, Split{1920, 1920, 0, 0},
                           Split{15, 15, 0, 0}, Split{10, 15, 0, 3}, Split{0, 0, 0, 0}}) {
        int nValue = -1, nDots = -1, nTuplet = -1;
        SplitDuration(c.ticks, nValue, nDots, nTuplet);
        EXPECT_EQ(c.value, nValue) << c.ticks;
        EXPECT_EQ(c.dots, nDots) << c.ticks;
        EXPECT_EQ(c.tuplet, nTuplet) << c.ticks;
        if (c.ticks > 0) {
            EXPECT_EQ(c.ticks, CTool::ComputeDuration(nValue, nDots, nTuplet)) << c.ticks;
        }
    }
    // The value index: 0 a quarter, one more per halving; the dragged ghost's length.
    struct Index {
        int ticks, index, ghost;
    };
    for (const Index& c : {Index{1920, -2, 1920}, Index{960, -1, 960}, Index{480, 0, 480},
                           Index{720, 0, 480}, Index{240, 1, 240}, Index{160, 1, 240},
                           Index{60, 3, 60}, Index{30, 4, 30}, Index{15, 5, 120},
                           Index{3840, -3, 1920}}) {
        int nValue = 0, nDots = 0, nTuplet = 0;
        DurationToNoteValue(c.ticks, nValue, nDots, nTuplet);
        EXPECT_EQ(c.index, nValue) << c.ticks;
        EXPECT_EQ(c.ghost, CNoteTool::GhostLengthOfValueIndex(nValue)) << c.ticks;
    }
    // Enharmonic steps go round the seven letters.
    for (const auto& [from, d, to] : {std::tuple{6, 1, 0}, std::tuple{0, -1, 6},
                                      std::tuple{3, 1, 4}, std::tuple{3, -1, 2}}) {
        EXPECT_EQ(to, CNoteTool::NextSpelling(from, d)) << from << " " << d;
    }
    // The head shapes' glyphs; the normal head and unknown commands give the normal code.
    for (const auto& [id, glyph] : {std::pair<UINT, int>{43053, 13107}, {43054, 227},
                                    {43055, 220}, {43056, 222}, {43057, 225}, {43058, 223},
                                    {43069, 13107}}) {
        EXPECT_EQ(glyph, CNoteTool::HeadGlyphOfCommand(id)) << id;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class LoudnessTest : public NoteToolTest {
public:
    // Quarter notes at the ticks of measure 2 with the velocities, all selected afterwards.
    void EnterAndSelect(const std::vector<std::array<int, 3>>& notes) {
        ChooseNoteTool();
        for (const auto& n : notes) {
            song->SetNoteEntryVelocity(n[1]);
            Click(2, n[0], n[2]);
        }
        frame->GetMouseModeMgr().OnSelectMode();
        CScore* pScore = view->GetScore();
        pScore->ClearSelection(FALSE);
        for (const auto& n : notes) {
            CChord* pChord = pScore->FindChord(track, 2, TIMEVALUE(n[0]), 0);
            ASSERT_NE(nullptr, pChord);
            for (CNoteHead* p : pChord->GetNoteHeads()) {
                if (!pScore->GetSelection()->IsSelected(p))
                    pScore->SelectNotation(p, FALSE);
            }
        }
        Mgr().OnSelectionChanged(FALSE);
        ASSERT_EQ(&Tool(), Mgr().GetCurrentTool(0));
    }
    std::vector<int> Velocities() {
        std::vector<int> v;
        for (CNoteHead* p : GetNoteToolOf(&Mgr())->GetSelectedNoteHeads())
            v.push_back(p->GetVelocity());
        std::sort(v.begin(), v.end());
        return v;
    }
    void Press(int nHeld, Qt::Key key, int nTimes) {
        CHeldKeys::Instance().Press(nHeld);
        for (int i = 0; i < nTimes; ++i)
            QTest::keyClick(view.get(), key);
        CHeldKeys::Instance().Release(nHeld);
    }
};

TEST_F(LoudnessTest, TwoNotesWidenAndNarrowByOneAroundTheirAverage) {
    EnterAndSelect({{0, 60, kC4}, {480, 80, kD4}});
    CNoteTool::LoudnessStatistics s;
    ASSERT_TRUE(Tool().ComputeLoudnessStatistics(FALSE, &s));
    EXPECT_EQ(10, s.nContrast);
    EXPECT_EQ(70, s.nAverage);
    EXPECT_EQ(20, s.nCrescendo);
    const Bytes before = Current();
    Press('C', Qt::Key_Up, 1);
    EXPECT_EQ((std::vector<int>{59, 81}), Velocities());
    EXPECT_STREQ("Change Loudness Contrast",
                 song->GetUndoManager()->GetLastTransaction()->GetNameText());
    EXPECT_EQ("Loudness Avg: 70 (Hi/Lo: 81/59)  Cresc: 22  Contrast: 11  for 2 notes",
              frame->GetStatusBar()->GetMessageText());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    Press('C', Qt::Key_Down, 1);
    EXPECT_EQ((std::vector<int>{61, 79}), Velocities());
}

TEST_F(LoudnessTest, AChordCountsByItsLoudestNote) {
    // A chord of three notes and a later note: two groups, the chord's 90 stands for it.
    EnterAndSelect({{0, 50, kC4}, {0, 90, kE4}, {0, 70, kG4}, {480, 60, kD4}});
    CNoteTool::LoudnessStatistics s;
    ASSERT_TRUE(Tool().ComputeLoudnessStatistics(FALSE, &s));
    EXPECT_EQ(2, s.nGroups);
    EXPECT_EQ(4, s.nCount);
    EXPECT_EQ(75, s.nAverage);
    EXPECT_EQ(90, s.nHighest);
    EXPECT_EQ(50, s.nLowest);
    EXPECT_EQ(15, s.nContrast);
    EXPECT_EQ(-30, s.nCrescendo);
}

TEST_F(LoudnessTest, ThreeCrescendoStepsAreOneUndoStepFromTheVelocitiesBefore) {
    EnterAndSelect({{0, 60, kC4}, {480, 60, kD4}, {960, 60, kE4}});
    CUndoManager* pUndo = song->GetUndoManager();
    const int nDepth = pUndo->GetTransactionCount();
    const Bytes before = Current();
    Press('L', Qt::Key_Right, 3);
    EXPECT_EQ(nDepth + 1, pUndo->GetTransactionCount());
    EXPECT_STREQ("Change Velocity Cresc", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ((std::vector<int>{60, 63, 66}), Velocities());
    CNoteTool::LoudnessStatistics s;
    ASSERT_TRUE(Tool().ComputeLoudnessStatistics(FALSE, &s));
    EXPECT_EQ(6, s.nCrescendo);
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// "9" asks for one velocity, starting from the selection's average; OK gives it to every
// selected note as one undo step, Cancel changes nothing.
TEST_F(LoudnessTest, OneVelocityForTheSelectionIsAskedForStartingFromTheAverage) {
    EnterAndSelect({{0, 60, kC4}, {480, 80, kD4}});
    const Bytes before = Current();
    int nOffered = 0;
    CNoteVelocityRequest::s_hook = [&nOffered](CNoteVelocityRequest& r) {
        nOffered = r.m_nVelocity;
        return IDCANCEL;
    };
    QTest::keyClicks(view.get(), "9");
    EXPECT_EQ(70, nOffered);
    EXPECT_TRUE(SameBytes(before, Current()));
    CNoteVelocityRequest::s_hook = [](CNoteVelocityRequest& r) {
        r.m_nVelocity = 100;
        return IDOK;
    };
    frame->SendMessage(WM_COMMAND, 42812, 0);
    CNoteVelocityRequest::s_hook = nullptr;
    EXPECT_EQ((std::vector<int>{100, 100}), Velocities());
    EXPECT_STREQ("Set Note Velocity", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(LoudnessTest, TheAverageIsKeptForNewNotesAndSetOnTheSelection) {
    EnterAndSelect({{0, 64, kC4}, {480, 71, kD4}});
    Tool().SaveLoudnessForNewNotes();
    EXPECT_EQ(68, song->GetNoteEntryVelocity());
    Tool().SetLoudnessToAverage();
    EXPECT_EQ((std::vector<int>{68, 68}), Velocities());
    EXPECT_STREQ("Set Loudness to Avg", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    // Softer by the menu's step until the floor: a velocity never reaches 0.
    for (int i = 0; i < 20; ++i)
        frame->SendMessage(WM_COMMAND, ID_SOFTER, 0);
    EXPECT_EQ((std::vector<int>{1, 1}), Velocities());
}

// The song's file keeps the velocity for new notes: "ls" typed over the selection changes
// it in an undo step of its own, undone and redone to the exact bytes, and typed again at
// the velocity already in effect it makes no step.
TEST_F(LoudnessTest, SavingTheLoudnessForNewNotesIsAStepOfItsOwn) {
    EnterAndSelect({{0, 64, kC4}, {480, 71, kD4}});
    CUndoManager* pUndo = song->GetUndoManager();
    const int nSteps = pUndo->GetTransactionCount();
    const Bytes before = Current();
    QTest::keyClicks(view.get(), "ls");
    EXPECT_EQ(68, song->GetNoteEntryVelocity());
    ASSERT_EQ(nSteps + 1, pUndo->GetTransactionCount());
    EXPECT_STREQ("Save Loudness for New Notes", pUndo->GetLastTransaction()->GetNameText());
    const Bytes after = Current();
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(71, song->GetNoteEntryVelocity());
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(after, Current()));
    QTest::keyClicks(view.get(), "ls");
    EXPECT_EQ(nSteps + 1, pUndo->GetTransactionCount());
    EXPECT_TRUE(SameBytes(after, Current()));
}

// E held with Up and Down steps a note's letter; steps that bring it back to the letter the
// note shows without a spelling of its own leave no undo step, and any other sequence leaves
// one that changed the song and is undone to its bytes.
TEST_F(LoudnessTest, EnharmonicStepsBackToTheShownLetterLeaveNoStep) {
    struct Case {
        const char* what;
        int position;
        std::vector<Qt::Key> keys;
        bool changes;
    };
    const Case cases[] = {
        {"up and down", kC4, {Qt::Key_Up, Qt::Key_Down}, false},
        {"down and up", kE4, {Qt::Key_Down, Qt::Key_Up}, false},
        {"up, Enter and down", kE4, {Qt::Key_Up, Qt::Key_Return, Qt::Key_Down}, false},
        {"down to a double sharp", kD4, {Qt::Key_Down}, true},
        {"down, up and down again", kE4, {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnterAndSelect({{0, 64, c.position}});
        CUndoManager* pUndo = song->GetUndoManager();
        const int nSteps = pUndo->GetTransactionCount();
        const Bytes before = Current();
        CHeldKeys::Instance().Press('E');
        for (Qt::Key key : c.keys)
            QTest::keyClick(view.get(), key);
        CHeldKeys::Instance().Release('E');
        if (c.changes) {
            ASSERT_EQ(nSteps + 1, pUndo->GetTransactionCount());
            EXPECT_STREQ("Change Enharmonic Spelling", pUndo->GetLastTransaction()->GetNameText());
            EXPECT_FALSE(SameBytes(before, Current()));
            ASSERT_TRUE(pUndo->Undo());
        } else {
            EXPECT_EQ(nSteps, pUndo->GetTransactionCount());
        }
        EXPECT_TRUE(SameBytes(before, Current()));
        // The next case starts from an empty measure 2 again.
        while (pUndo->Undo()) {
        }
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST(RestToolTable, LengthsAndTypedShortcuts) {
    ToolTestApp();
    struct Length {
        int value, dot, tuplet, ticks;
    };
    for (const Length& c : {Length{240, 0, 0, 240}, Length{480, 0, 3, 320}, Length{240, 1, 5, 288},
                            Length{1920, 0, 0, 1920}, Length{480, 1, 0, 720},
                            Length{240, 0, 3, 160}}) {
        EXPECT_EQ(c.ticks, CRestTool::LengthOf(c.value, c.dot, c.tuplet))
            << c.value << " " << c.dot << " " << c.tuplet;
    }
    CRestTool tool(nullptr);
    int nCount = 0;
    tool.GetKeyCommandTable(&nCount);
    EXPECT_EQ(22, nCount);
    struct Key {
        const char* typed;
        UINT command;
    };
    for (const Key& k : {Key{"4", 37480}, Key{"t", 37060}, Key{"32", 37060}, Key{"22", 37960},
                         Key{"0d", 42833}, Key{"0.", 42833}, Key{".", 42834}, Key{"1.", 42834},
                         Key{"33", 38952}, Key{"1v", 34704}, Key{"2v", 34705}, Key{"h", 38925},
                         Key{"r", 43901}}) {
        BOOL bNoMatch = TRUE;
        EXPECT_EQ(k.command, tool.MatchKeyCommand(k.typed, &bNoMatch)) << k.typed;
    }
    // The dot command toggles; "no dot" clears, however often it comes.
    struct Step {
        UINT command;
        int dot;
    };
    for (const Step& s : {Step{42833, 0}, Step{42834, 1}, Step{42833, 0}, Step{42833, 0},
                          Step{42834, 1}, Step{42834, 0}}) {
        tool.OnCmdMsg(s.command, CmdCode::Command, nullptr);
        EXPECT_EQ(s.dot, tool.GetRestDot()) << s.command;
    }
}

class RestToolTest : public NoteToolTest {
public:
    CRestTool& Rests() { return *static_cast<CRestTool*>(Mgr().GetTool(ToolKind::Rest)); }
    void ChooseRestTool() {
        ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
        Palette().OnToolCommand(42248);
        ASSERT_EQ(&Rests(), Mgr().GetCurrentTool(0));
        ASSERT_TRUE(frame->IsAddMode());
    }
    // The rests of the voice in measure 2: ticks:length.
    std::string Rests2(int nVoice = 0) {
        std::string text;
        for (int t = 0; t < 1920; t += 40) {
            CChord* p = view->GetScore()->FindChord(track, 2, TIMEVALUE(t), nVoice);
            if (p != nullptr && p->IsRest())
                text += std::to_string(t) + ":" + std::to_string(p->GetDurevadDuration()) + " ";
        }
        return text;
    }
};

TEST_F(RestToolTest, AClickAddsTheChosenRestWithinTheMeasure) {
    // A quarter note at each beat of measure 2, then rests over them.
    ChooseNoteTool();
    for (int i = 0; i < 4; ++i)
        Click(2, 480 * i, kC4);
    ChooseRestTool();
    CUndoManager* pUndo = song->GetUndoManager();
    // A whole rest on the second beat would cross the barline: nothing happens.
    Rests().OnCmdMsg(38920, CmdCode::Command, nullptr);
    const Bytes before = Current();
    const CUndoTransaction* pLast = pUndo->GetLastTransaction();
    Click(2, 480, kB4);
    EXPECT_EQ(pLast, pUndo->GetLastTransaction());
    EXPECT_TRUE(SameBytes(before, Current()));
    // A half rest on the third beat ends on the barline and is added.
    QTest::keyClicks(view.get(), "22");
    EXPECT_EQ(960, Rests().GetRestLength());
    Click(2, 960, kB4);
    EXPECT_STREQ("Add Rest", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ("960:960 ", Rests2());
    EXPECT_EQ("2:0 60 480 v0 64\n2:480 60 480 v0 64\n", Notes());
    const Bytes after = Current();
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(pUndo->Redo());
    EXPECT_TRUE(SameBytes(after, Current()));
    // The default eighth, then a dotted one: "." toggles, "0d" clears.
    QTest::keyClicks(view.get(), "8.");
    EXPECT_EQ(360, Rests().GetRestLength());
    QTest::keyClicks(view.get(), "0d0d");
    EXPECT_EQ(240, Rests().GetRestLength());
    Click(2, 480, kB4);
    // The note's time after the rest falls silent with it.
    EXPECT_EQ("480:240 720:240 960:960 ", Rests2());
}

// An empty measure's rest moved to the upper voice stays the measure's rest: the step
// changes nothing, so there is none, and the status bar claims nothing.
TEST_F(RestToolTest, AnEmptyMeasuresRestMovedToTheUpperVoiceLeavesNoUndoStep) {
    ChooseRestTool();
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    const int nSteps = pUndo->GetTransactionCount();
    frame->GetStatusBar()->SetStatusText("");
    frame->GetMouseModeMgr().OnSelectMode();
    CChord* pRest = view->GetScore()->FindChord(track, 3, TIMEVALUE(0), 0);
    ASSERT_TRUE(pRest != nullptr && pRest->IsRest());
    CToolDCPtr dc(view->CreateDurevaDC());
    const RECT r = pRest->CalcAbsoluteRect(dc.get());
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    dc->GetDC()->LPtoDP(&p);
    dc.reset();
    QTest::mouseMove(view.get(), QPoint(p.x, p.y));
    QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    ASSERT_EQ(1, view->GetScore()->GetSelectionCount());
    ASSERT_EQ(&Rests(), Mgr().GetCurrentTool(0));
    QTest::keyClicks(view.get(), "uv");
    Settle();
    EXPECT_EQ(nSteps, pUndo->GetTransactionCount()) << "no undo step";
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ("", frame->GetStatusBar()->GetMessageText());
}

// An upper-voice rest added where the measure has one voice changes nothing, since the
// measure's engraving keeps it one voice: there is no undo step, and the song is as it was.
TEST_F(RestToolTest, AnUpperVoiceRestWhereTheMeasureHasOneVoiceLeavesNoUndoStep) {
    struct Case {
        const char* what;
        int nMeasure, nTicks;
    };
    ChooseRestTool();
    CUndoManager* pUndo = song->GetUndoManager();
    for (const Case& c :
         {Case{"on a beat of the notes", 1, 480}, Case{"in an empty measure", 3, 0}}) {
        SCOPED_TRACE(c.what);
        const Bytes before = Current();
        const int nSteps = pUndo->GetTransactionCount();
        frame->GetStatusBar()->SetStatusText("");
        QTest::keyClicks(view.get(), "uv");
        Click(c.nMeasure, c.nTicks, kB4);
        QTest::keyClicks(view.get(), "sv");
        Settle();
        EXPECT_EQ(nSteps, pUndo->GetTransactionCount()) << "no undo step";
        EXPECT_TRUE(SameBytes(before, Current()));
        EXPECT_EQ("", frame->GetStatusBar()->GetMessageText());
    }
}

// A hidden rest stays hidden until the part reveals hidden rests; revealing and hiding
// them again are undo steps of their own that give back the song's bytes.
TEST_F(RestToolTest, RevealingHiddenRestsIsOneUndoStepEachWay) {
    ChooseRestTool();
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(pScore->FindChord(track, 2, TIMEVALUE(0), 0), FALSE);
    Mgr().OnSelectionChanged(FALSE);
    ASSERT_EQ(&Rests(), Mgr().GetCurrentTool(0));
    frame->SendMessage(WM_COMMAND, ID_REST_HIDE, 0);
    EXPECT_STREQ("Hide Rest", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    const auto revealed = [&] {
        return song->GetStaffArrangement()->GetHiddenObjectTypes().m_nHide[CHideTypesOfObjects::kSeventh];
    };
    const Bytes hidden = Current();
    EXPECT_EQ(0, revealed());
    // "r" is the tool's typed command for it.
    QTest::keyClicks(view.get(), "r");
    EXPECT_STREQ("Reveal Hidden Rests", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(1, revealed());
    const Bytes shown = Current();
    frame->SendMessage(WM_COMMAND, ID_REVEAL_HIDDEN_RESTS, 0);
    EXPECT_STREQ("Hide Hidden Rests", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(0, revealed());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(shown, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(hidden, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Redo());
    EXPECT_TRUE(SameBytes(shown, Current()));
}

TEST_F(RestToolTest, ChangedRestsKeepTheirTuplet) {
    ChooseRestTool();
    // A triplet eighth rest (160 ticks) at the start of measure 2.
    QTest::keyClicks(view.get(), "833");
    EXPECT_EQ(160, Rests().GetRestLength());
    Click(2, 0, kB4);
    EXPECT_EQ(0, Rests2().find("0:160 ")) << Rests2();
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    pScore->ClearSelection(FALSE);
    pScore->SelectNotation(pScore->FindChord(track, 2, TIMEVALUE(0), 0), FALSE);
    Mgr().OnSelectionChanged(FALSE);
    ASSERT_EQ(&Rests(), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    // To a quarter: a triplet quarter, still in the triplet zone.
    frame->SendMessage(WM_COMMAND, 37480, 0);
    EXPECT_STREQ("Change Rest", song->GetUndoManager()->GetLastTransaction()->GetNameText());
    EXPECT_EQ("0:160 160:320 480:480 960:960 ", Rests2());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // What a rest becomes: a value or a dot keeps its tuplet, a tuplet command divides it.
    struct Change {
        int length;
        UINT command;
        int newLength, newTuplet;
    };
    for (const Change& c : {Change{160, 37480, 320, 3}, Change{160, 42834, 240, 3},
                            Change{480, 38952, 160, 3}, Change{160, 38951, 240, 0},
                            Change{288, 37480, 576, 5}, Change{480, 38953, 96, 5},
                            Change{720, 42833, 480, 0}, Change{240, 37960, 960, 0}}) {
        const bool bValue = c.command >= ID_REST_VALUE_FIRST && c.command <= ID_REST_VALUE_LAST;
        const bool bDot = c.command == ID_REST_DOT || c.command == ID_REST_NO_DOT;
        const int nTuplet = c.command == ID_REST_TRIPLET      ? 3
                            : c.command == ID_REST_QUINTUPLET ? 5
                                                              : 0;
        int nNewTuplet = -1;
        EXPECT_EQ(c.newLength,
                  CRestTool::ChangedRestLength(c.length, bValue, static_cast<int>(c.command) - 37000,
                                               bDot, c.command == ID_REST_DOT ? 1 : 0,
                                               !bValue && !bDot, nTuplet, &nNewTuplet))
            << c.length << " " << c.command;
        EXPECT_EQ(c.newTuplet, nNewTuplet) << c.length << " " << c.command;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class TieToolTest : public NoteToolTest {
public:
    CTieTool& Ties() { return *static_cast<CTieTool*>(Mgr().GetTool(ToolKind::Tie)); }
    void ChooseTieTool() {
        ASSERT_TRUE(Palette().SwitchToPalette(1722, 0, 0));
        Palette().OnToolCommand(42245);
        ASSERT_EQ(&Ties(), Mgr().GetCurrentTool(0));
        ASSERT_TRUE(frame->IsAddMode());
    }
    // Two notes of one pitch in the measure: a quarter, then one of the second length.
    void EnterPair(int nMeasure, int nPosition, UINT nSecondValue) {
        Tool().OnNoteValue(10480);
        Click(nMeasure, 0, nPosition);
        Tool().OnNoteValue(nSecondValue);
        Click(nMeasure, 480, nPosition);
    }
    CNoteHead* HeadAt(int nMeasure, int nTicks) {
        CChord* p = view->GetScore()->FindChord(track, nMeasure, TIMEVALUE(nTicks), 0);
        return p == nullptr ? nullptr : p->GetFirstNoteHead();
    }
    std::string Status() { return frame->GetStatusBar()->GetMessageText(); }
    // A click on the middle of the object.
    void ClickOn(CNotation* pObject) {
        ASSERT_NE(nullptr, pObject);
        POINT p{0, 0};
        {
            CToolDCPtr dc(view->CreateDurevaDC());
            const RECT r = pObject->CalcAbsoluteRect(dc.get());
            p = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            dc->GetDC()->LPtoDP(&p);
        }
        QTest::mouseMove(view.get(), QPoint(p.x, p.y));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y));
    }
};

// In add mode a new picture of the score leaves the hover feedback nothing to put back: the
// pixels saved under it are forgotten.
TEST_F(TieToolTest, ANewPictureForgetsThePixelsSavedUnderTheHover) {
    const CViewsAskFrameForMode mode(frame.get());
    ChooseNoteTool();
    EnterPair(2, kC4, 10480);
    ChooseTieTool();
    view->PaintNow();
    QTest::mouseMove(view.get(), PointAt(2, 0, kC4));
    ASSERT_TRUE(Ties().HasSavedPixels());
    view->InvalidateScore(TRUE);
    view->PaintNow();
    EXPECT_FALSE(Ties().HasSavedPixels());
}

// Hovering in tie mode shows the arc a click would add, from the note to its partner;
// over a note without one nothing is drawn.
TEST_F(TieToolTest, TheHoverShowsTheArcToThePartner) {
    ChooseNoteTool();
    EnterPair(2, kC4, 10480);
    Tool().OnNoteValue(10480);
    Click(2, 1440, kG4);
    ChooseTieTool();
    view->PaintNow();
    const QImage plain = view->Surface().Image().copy();
    const QPoint at = PointAt(2, 0, kC4);
    QTest::mouseMove(view.get(), at);
    CToolDCPtr dc(view->CreateDurevaDC());
    ASSERT_TRUE(Ties().DrawFeedback(view.get(), dc.get(), at.x(), at.y(), TRUE));
    const RECT r = Ties().GetFeedbackRect();
    const RECT first = HeadAt(2, 0)->CalcAbsoluteRect(dc.get());
    const RECT second = HeadAt(2, 480)->CalcAbsoluteRect(dc.get());
    // From the first head to the second, with a margin, below the heads' line.
    EXPECT_EQ(first.right - 32 - 8, r.left);
    EXPECT_EQ(second.left + 32 + 8, r.right);
    const QImage hovered = view->Surface().Image().copy();
    // The arc changed pixels between the two heads.
    POINT a{first.right, r.top}, b{second.left, r.bottom};
    dc->GetDC()->LPtoDP(&a);
    dc->GetDC()->LPtoDP(&b);
    const QRect between(QPoint(a.x, a.y), QPoint(b.x, b.y));
    int nChanged = 0;
    for (int y = between.top(); y <= between.bottom(); ++y)
        for (int x = between.left(); x <= between.right(); ++x)
            nChanged += plain.pixel(x, y) != hovered.pixel(x, y) ? 1 : 0;
    EXPECT_GT(nChanged, 20);
    ASSERT_TRUE(hovered.copy(between.adjusted(-60, -60, 60, 60))
                    .scaled(between.width() * 3 + 360, between.height() * 3 + 360)
                    .save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) +
                                                 "/tie_feedback.png")));
    // No partner for the G: no arc.
    const QPoint lone = PointAt(2, 1440, kG4);
    EXPECT_FALSE(Ties().DrawFeedback(view.get(), dc.get(), lone.x(), lone.y(), TRUE));
}

TEST_F(TieToolTest, AClickTiesToTheNextNoteOfThePitchAndCollapsesWhereTheSumIsANoteValue) {
    ChooseNoteTool();
    EnterPair(2, kC4, 10480); // quarter and quarter: a half
    EnterPair(3, kD4, 10240); // quarter and eighth: a dotted quarter
    EnterPair(4, kE4, 10120); // quarter and sixteenth: five sixteenths, no value
    Tool().OnNoteValue(10480);
    Click(2, 1440, kG4);
    ChooseTieTool();
    CUndoManager* pUndo = song->GetUndoManager();
    // Beside the notes, and on a note without a neighbour of its pitch.
    Click(2, 960, kB4);
    EXPECT_EQ("Click a note that can be tied to an adjacent note with the same pitch.", Status());
    Click(2, 1440, kG4);
    EXPECT_EQ("There is not an adjacent note of same pitch for tie.", Status());
    const Bytes before = Current();
    for (const auto& [m, p] : {std::pair{2, kC4}, std::pair{3, kD4}, std::pair{4, kE4}}) {
        Click(m, 0, p);
        EXPECT_STREQ("Add Tie", pUndo->GetLastTransaction()->GetNameText()) << Status();
        ASSERT_NE(nullptr, HeadAt(m, 0));
        EXPECT_NE(nullptr, HeadAt(m, 0)->GetOutgoingTie()) << m;
    }
    EXPECT_EQ(960, CTieTool::GetCollapsibleLength(HeadAt(2, 0)->GetChord()));
    EXPECT_EQ(720, CTieTool::GetCollapsibleLength(HeadAt(3, 0)->GetChord()));
    EXPECT_EQ(0, CTieTool::GetCollapsibleLength(HeadAt(4, 0)->GetChord()));
    const Bytes tied = Current();
    // Collapse mode: the half collapses, the five sixteenths do not.
    frame->SendMessage(WM_COMMAND, ID_TIE_COLLAPSE, 0);
    EXPECT_TRUE(Ties().IsCollapseMode());
    EXPECT_FALSE(Ties().IsTieMode());
    Click(4, 0, kE4);
    EXPECT_EQ("Click a tied note that can be replaced as a Collapsed untied note.", Status());
    EXPECT_TRUE(SameBytes(tied, Current()));
    Click(2, 0, kC4);
    EXPECT_STREQ("Replace Tie with Collapsed Note", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ(960, CTieTool::GetCollapsedLength(HeadAt(2, 0)->GetChord()));
    // The command twice in add mode comes back to tie mode.
    frame->SendMessage(WM_COMMAND, ID_TIE_COLLAPSE, 0);
    EXPECT_TRUE(Ties().IsTieMode());
    // Every step undoes exactly.
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(tied, Current()));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// A quarter tied across a barline, made by the tie tool or entered across the barline by
// the note tool, comes back from the MIDI file the program writes as the one note it sounds:
// a quarter before the barline tied to a quarter after it, with no rest in its place, also
// where another note starts at the barline.
TEST_F(TieToolTest, AQuarterTiedAcrossTheBarlineComesBackFromTheMidiFileAsWritten) {
    ChooseNoteTool();
    // By the tie tool: a G4 quarter on the last beat of measure 0, tied to the G4 quarter
    // that begins measure 1.
    Tool().OnNoteValue(10480);
    Click(0, 1440, kG4);
    ChooseTieTool();
    Click(0, 1440, kG4);
    ASSERT_STREQ("Add Tie", song->GetUndoManager()->GetLastTransaction()->GetNameText()) << Status();
    ASSERT_NE(nullptr, HeadAt(0, 1440));
    ASSERT_NE(nullptr, HeadAt(0, 1440)->GetOutgoingTie());
    // By the note tool: a half on the last beat of measure 2 is a tied pair of quarters.
    ChooseNoteTool();
    Tool().OnNoteValue(10960);
    Click(2, 1440, kC4);
    ASSERT_NE(nullptr, HeadAt(2, 1440));
    ASSERT_NE(nullptr, HeadAt(2, 1440)->GetOutgoingTie());
    // Into a beat where another note starts: a G4 half on the last beat of measure 4, tied
    // into measure 5, where a C4 quarter starts beside it.
    Click(4, 1440, kG4);
    Tool().OnNoteValue(10480);
    Click(5, 0, kC4);
    ASSERT_NE(nullptr, HeadAt(4, 1440));
    ASSERT_NE(nullptr, HeadAt(4, 1440)->GetOutgoingTie()) << Status();

    // File > Save As MIDI writes what SaveMidiFile writes; File > Open reads it back.
    const smf::Bytes file = smf::ExportBytes(*song);
    auto reopened = smf::NewSong();
    CMemFile input(file.data(), file.size());
    int nKaraoke = 0;
    ASSERT_EQ(1, ImportMidiFileToOpen(&input, reopened.get(), nullptr, &nKaraoke));
    CTranscriptionOptions transcription;
    ASSERT_EQ(1, TranscribeOpenedMidiFile(&transcription, reopened.get()));
    CConductor* pConductor = reopened->GetConductor();
    for (const auto& [nMeasure, nPitch] : {std::pair{0, 67}, std::pair{2, 60}, std::pair{4, 67}}) {
        SCOPED_TRACE(::testing::Message() << "measure " << nMeasure << ", pitch " << nPitch);
        const int nAttack = pConductor->GetAbsoluteTicks(CLocation(nMeasure, TIMEVALUE(1440)));
        const CEngraveNote* pNote = nullptr;
        POSITION pos = nullptr;
        for (CTrack* t = reopened->GetFirstTrackPosition(pos, true); t != nullptr;
             t = reopened->GetTrackList()->GetNextTrack(pos))
            for (CEvent* e = t->GetNextEvent(nullptr); e != nullptr; e = e->GetNext())
                if (e->IsNoteOn() && static_cast<CEventNoteOn*>(e)->GetPitch() == nPitch &&
                    e->GetTime() == nAttack) {
                    EXPECT_GE(static_cast<CEventNoteOn*>(e)->GetReleaseTime(), nAttack + 900)
                        << "the note sounds across the barline";
                    pNote = static_cast<CEventNoteOn*>(e)->GetEngraveNote();
                }
        ASSERT_NE(nullptr, pNote) << "the note is read back";
        EXPECT_EQ(CLocation(nMeasure, TIMEVALUE(1440)), pNote->GetLocation());
        const CEngraveNote* pTied = pNote->GetNextPiece();
        ASSERT_NE(nullptr, pTied) << "tied across the barline";
        EXPECT_EQ(CLocation(nMeasure + 1, TIMEVALUE(0)), pTied->GetLocation()) << "a quarter";
        EXPECT_EQ(nullptr, pTied->GetNextPiece());
        EXPECT_EQ(CLocation(nMeasure + 1, TIMEVALUE(480)), pTied->GetRelease()) << "a quarter";
    }
}

TEST(TieToolTable, TypedShortcuts) {
    ToolTestApp();
    CTieTool tool(nullptr);
    int nCount = 0;
    tool.GetKeyCommandTable(&nCount);
    EXPECT_EQ(6, nCount);
    for (const auto& [typed, id] : {std::pair<const char*, UINT>{"t", 34747}, {"-", 34747},
                                    {"u", 35321}, {"d", 35322}, {"a", 35323}, {"ct", 42826}}) {
        EXPECT_EQ(id, tool.MatchKeyCommand(typed, nullptr)) << typed;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class TimingTest : public LoudnessTest {
public:
    ~TimingTest() override { CNoteTool::SetPianoRollMode(3); }
    CNoteTool::NoteTimes Times() { return CNoteTool::GetNoteTimes(GetNoteToolOf(&Mgr())->GetSelectedNoteHeads()[0]); }
};

TEST_F(TimingTest, PlayedAttackStepsByOneOrFifteenInOneUndoStepAndSnapsBack) {
    EnterAndSelect({{0, 64, kC4}});
    CNoteTool::SetPianoRollMode(1); // the piano roll edits the played times
    CUndoManager* pUndo = song->GetUndoManager();
    const int nDepth = pUndo->GetTransactionCount();
    const Bytes before = Current();
    const int nAttack = Times().pAttack;
    CHeldKeys::Instance().Press('A');
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_EQ(nAttack + 1, Times().pAttack);
    // A repeating key moves by 15, as the menu command does.
    Tool().OnKeyDown(view.get(), VK_RIGHT, 2, FALSE, FALSE);
    EXPECT_EQ(nAttack + 16, Times().pAttack);
    CHeldKeys::Instance().Release('A');
    frame->SendMessage(WM_COMMAND, 32880, 0);
    EXPECT_EQ(nAttack + 31, Times().pAttack);
    EXPECT_EQ(nDepth + 1, pUndo->GetTransactionCount());
    EXPECT_STREQ("Move as-performed attack", pUndo->GetLastTransaction()->GetNameText());
    // The new note was played 15 ticks short, as the song's duration adjustment has it.
    EXPECT_EQ("Attack: 3/1/0 (+31)  Duration: 434  Release: 3/2/0 (-15)",
              frame->GetStatusBar()->GetMessageText());
    // A + Down snaps it back, as a step of its own.
    CHeldKeys::Instance().Press('A');
    QTest::keyClick(view.get(), Qt::Key_Down);
    CHeldKeys::Instance().Release('A');
    EXPECT_EQ(nAttack, Times().pAttack);
    EXPECT_EQ(nDepth + 2, pUndo->GetTransactionCount());
    EXPECT_STREQ("Snap Attack", pUndo->GetLastTransaction()->GetNameText());
    ASSERT_TRUE(pUndo->Undo());
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// "sda" learns the song's adjustment of a quarter from the selected note, as an undo step
// that gives the table back; the timing moves' menu texts follow the piano roll.
TEST_F(TimingTest, TheDurationAdjustmentIsLearnedAsAStepAndTheMenuTextsFollowThePianoRoll) {
    EnterAndSelect({{0, 64, kC4}});
    CNoteTool::SetPianoRollMode(1);
    QV::CNoteDurationAdjustmentTable* pTable = song->GetDurationAdjustments();
    ASSERT_EQ(-15, pTable->GetAdjustment(480));
    // The played release 20 ticks after the written end.
    for (int i = 0; i < 35; ++i)
        Tool().MoveTiming(1, 1);
    EXPECT_EQ(Times().nRelease + 20, Times().pRelease);
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    Tool().OnCmdMsg(ID_SAVE_ADJUSTMENT, CmdCode::Command, nullptr);
    EXPECT_EQ(20, pTable->GetAdjustment(480));
    EXPECT_STREQ("Save Note Duration Adjustment", pUndo->GetLastTransaction()->GetNameText());
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_EQ(-15, pTable->GetAdjustment(480));
    EXPECT_TRUE(SameBytes(before, Current()));

    struct TextCase {
        int nMode;
        UINT nID;
        const char* text;
    };
    const TextCase texts[] = {
        {0, 32880, "Move attack right, as-durevad only\ta + Right Arrow"},
        {1, 32883, "Decrease duration, as-performed only\td + Left Arrow"},
        {2, 32882, "Increase duration, Aa-Durevad and as-performed\td + Right Arrow"},
        {3, 32956, "Shift note left, as-durevad and as-performed\tShift + Left Arrow"},
    };
    for (const TextCase& c : texts) {
        CNoteTool::SetPianoRollMode(c.nMode);
        CCmdUI ui(c.nID);
        Tool().OnCmdMsg(c.nID, CmdCode::UpdateUI, &ui);
        EXPECT_EQ(TRUE, ui.m_enabled.value_or(FALSE)) << c.nID;
        EXPECT_EQ(c.text, ui.m_text.value_or("")) << c.nID;
    }
    // Nothing selected and no range: disabled, the text as it was.
    view->GetScore()->ClearSelection(FALSE);
    CCmdUI ui(32880);
    Tool().OnCmdMsg(32880, CmdCode::UpdateUI, &ui);
    EXPECT_EQ(FALSE, ui.m_enabled.value_or(TRUE));
    EXPECT_FALSE(ui.m_text.has_value());
}

TEST_F(TimingTest, WrittenDurationMovesToTheNextGridPoint) {
    EnterAndSelect({{0, 64, kC4}});
    // With the piano roll hidden a free note's written and played times move together.
    ASSERT_EQ(3, Tool().GetTimingEditTarget());
    const Bytes before = Current();
    const int nPlayedRelease = Times().pRelease;
    CHeldKeys::Instance().Press('D');
    QTest::keyClick(view.get(), Qt::Key_Right);
    CHeldKeys::Instance().Release('D');
    EXPECT_STREQ("Change as-durevad and as-performed duration",
                 song->GetUndoManager()->GetLastTransaction()->GetNameText());
    EXPECT_EQ("2:0 60 600 v0 64\n", Notes());
    // The played release follows the written one to its new end.
    EXPECT_EQ(Times().nRelease, Times().pRelease);
    EXPECT_NE(nPlayedRelease, Times().pRelease);
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    // A locked note keeps its played times: only the written ones move.
    frame->SendMessage(WM_COMMAND, ID_LOCK_TIMING, 0);
    ASSERT_EQ(0, Tool().GetTimingEditTarget());
    CHeldKeys::Instance().Press('D');
    QTest::keyClick(view.get(), Qt::Key_Right);
    CHeldKeys::Instance().Release('D');
    EXPECT_STREQ("Change as-durevad duration",
                 song->GetUndoManager()->GetLastTransaction()->GetNameText());
    EXPECT_EQ(nPlayedRelease, Times().pRelease);
}

TEST(NoteToolTable, TheTimingGridFollowsTheShortestNote) {
    for (const auto& [shortest, grid] :
         {std::pair{1920, 120}, std::pair{480, 120}, std::pair{240, 120}, std::pair{120, 60},
          std::pair{60, 30}, std::pair{30, 15}, std::pair{15, 15}, std::pair{160, 120}, std::pair{3840, 120}}) {
        EXPECT_EQ(grid, CNoteTool::TimingGridOfDuration(shortest)) << shortest;
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST_F(NoteToolTest, SequentialNotesEndAtTheNextNoteAndCutsReturnToSequentialEntry) {
    ChooseNoteTool();
    CUndoManager* pUndo = song->GetUndoManager();
    const Bytes before = Current();
    // Into an empty voice: the note lasts to the start of the second measure after it.
    QTest::keyClicks(view.get(), "sn");
    ASSERT_EQ(kEntrySequential, Tool().GetEntryMode());
    EXPECT_EQ(kRulerPalette, Palette().GetCurrentToolBar());
    Click(2, 960, kC4);
    EXPECT_STREQ("Add Sequential Note", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ("2:960 60 2880 v0 64\n", Notes());
    // Cut mode entered from sequential entry cuts once and comes back.
    QTest::keyClicks(view.get(), "cut");
    ASSERT_EQ(kEntryCut, Tool().GetEntryMode());
    Click(3, 480, kC4);
    EXPECT_STREQ("Cut Note Duration", pUndo->GetLastTransaction()->GetNameText());
    EXPECT_EQ("2:960 60 1440 v0 64\n", Notes());
    EXPECT_EQ(kEntrySequential, Tool().GetEntryMode());
    // From normal entry it keeps cutting.
    QTest::keyClicks(view.get(), "sn");
    ASSERT_EQ(kEntryNormal, Tool().GetEntryMode());
    QTest::keyClicks(view.get(), "cut");
    Click(3, 240, kC4);
    EXPECT_EQ(kEntryCut, Tool().GetEntryMode());
    EXPECT_EQ("2:960 60 1200 v0 64\n", Notes());
    // "Add notes" comes back to normal entry; the tool is the note tool, not the grace note's.
    Palette().OnToolCommand(42243);
    EXPECT_EQ(kEntryNormal, Tool().GetEntryMode());
    EXPECT_EQ("&Note", Tool().GetName(TRUE));
    EXPECT_EQ(185u, Tool().GetMenuID());
    // Each step undoes to the song before it.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(NoteToolTest, TheValueChecksOfASelectionAreAllNoneOrMixed) {
    ChooseNoteTool();
    Click(2, 0, kC4);
    Click(2, 480, kD4);
    Tool().OnNoteValue(10240);
    Click(2, 960, kE4);
    frame->GetMouseModeMgr().OnSelectMode();
    CScore* pScore = view->GetScore();
    auto select = [&](std::initializer_list<int> ticks) {
        pScore->ClearSelection(FALSE);
        for (const int t : ticks)
            pScore->SelectNotation(pScore->FindChord(track, 2, TIMEVALUE(t), 0)->GetFirstNoteHead(),
                                   FALSE);
        Mgr().OnSelectionChanged(FALSE);
    };
    auto check = [&](UINT nID) {
        CCmdUI ui(nID);
        Tool().OnUpdateNoteValue(&ui);
        return ui.m_check.value_or(-1);
    };
    select({0, 480});
    EXPECT_EQ(1, check(10480));
    EXPECT_EQ(0, check(10240));
    select({0, 960});
    EXPECT_EQ(2, check(10480));
    EXPECT_EQ(2, check(10240));
    EXPECT_EQ(0, check(10960));
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {
// Adding a note in a measure whose last note is tied into the next measure: engraving the
// measure alone left the tie in the next measure without its first note, and painting the
// page failed.
TEST_F(NoteToolTest, ANoteAddedBeforeATieIntoTheNextMeasureStillPaints) {
    ChooseNoteTool();
    const Bytes before = Current();
    Tool().OnNoteValue(10960);
    Click(2, 1440, kC4);
    view->PaintNow();
    Tool().OnNoteValue(10480);
    Click(2, 0, kE4);
    view->PaintNow();
    EXPECT_EQ("2:0 64 480 v0 64\n2:1440 60 960 v0 64\n", Notes());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    view->PaintNow();
    EXPECT_TRUE(SameBytes(before, Current()));
}
} // namespace
} // namespace QV::test

namespace QV::test {
namespace {
// The upper voice chosen, a note pressed on the last eighth of measure 1 above the C that
// sounds there and dragged into measure 2, where the user lets go: the note's span becomes
// two voices, the C taking the lower one, and the song engraves (its continuation in
// measure 2 stood in the upper voice beside the single voice's rest, and the layout
// refused the measure).
TEST_F(NoteToolTest, AnUpperVoiceNoteDraggedAcrossTheBarlineEngraves) {
    ChooseNoteTool();
    for (const char ch : std::string("uv"))
        QTest::keyClick(view.get(), ch);
    ASSERT_EQ(1, CNoteTool::GetEntryVoice());
    const Bytes before = Current();
    const QPoint press = PointAt(1, 1680, -2);
    const QPoint release = PointAt(2, 960, -4);
    QTest::mouseMove(view.get(), press);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, press);
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(view.get(), press + (release - press) * i / 3);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, release);
    Settle();
    view->PaintNow();
    EXPECT_EQ(std::vector<std::string>{}, messages);
    ASSERT_STREQ("Add Note", Undo()->GetLastTransaction()->GetNameText());
    // The chords by voice at each place: the new A in the upper voice on both sides of the
    // barline, the C and then measure 2's rest below it, no single voice there.
    CScore* pScore = view->GetScore();
    const auto pitches = [&](int nMeasure, int nTicks, int nVoice) {
        const CChord* pChord = pScore->FindChord(track, nMeasure, TIMEVALUE(nTicks), nVoice);
        if (pChord == nullptr)
            return std::string("none");
        if (pChord->IsRest())
            return std::string("rest");
        std::string text;
        for (const CNoteHead* h : pChord->GetNoteHeads())
            text += (text.empty() ? "" : ",") + std::to_string(h->GetPitch());
        return text;
    };
    EXPECT_EQ("none", pitches(1, 1680, 0));
    EXPECT_EQ("81", pitches(1, 1680, 1));
    EXPECT_EQ("72", pitches(1, 1680, 2));
    EXPECT_EQ("none", pitches(2, 0, 0));
    EXPECT_EQ("81", pitches(2, 0, 1));
    EXPECT_EQ("rest", pitches(2, 0, 2));
    ASSERT_TRUE(Undo()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}
} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// The MIDI file of the test data read and transcribed as the program opens one.
Bytes OpenedMidi(const std::string& name) {
    std::ifstream in(std::string(QUILLORA_TEST_DATA) + "/" + name, std::ios::binary);
    const std::vector<BYTE> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    std::unique_ptr<CSong> opened = smf::NewSong();
    CMemFile file(bytes.data(), bytes.size());
    int nKaraoke = 0;
    EXPECT_EQ(1, ImportMidiFileToOpen(&file, opened.get(), nullptr, &nKaraoke));
    CTranscriptionOptions options;
    EXPECT_EQ(1, TranscribeOpenedMidiFile(&options, opened.get()));
    return SongBytes(*opened);
}

// The item of the menu (and its submenus) whose text, without its mnemonic marks, starts
// with each of the names in turn; each menu on the way is made ready as when it opens.
QAction* MenuItem(QMenu* pMenu, std::initializer_list<const char*> names) {
    QAction* pFound = nullptr;
    for (const char* name : names) {
        if (pMenu == nullptr)
            return nullptr;
        emit pMenu->aboutToShow();
        pFound = nullptr;
        for (QAction* p : pMenu->actions()) {
            if (QString(p->text()).remove(QLatin1Char('&')).startsWith(QLatin1String(name))) {
                pFound = p;
                break;
            }
        }
        if (pFound == nullptr)
            return nullptr;
        pMenu = pFound->menu();
    }
    return pFound;
}

// Two voices in A minor, opened and titled as a document opens a MIDI file; the track is
// the upper staff's.
class OpenedSpellingTest : public ToolFixture {
public:
    OpenedSpellingTest()
        : ToolFixture(OpenedMidi("transcribe/abc/two-voices-in-a-minor.mid"), 1100, 700,
                      [](CSong& s) {
                          s.SetTitle(nullptr, "two-voices-in-a-minor");
                          AddTitlePageTexts(&s, nullptr);
                      }) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
        POSITION pos = nullptr;
        for (CTrack* p = song->GetFirstTrackPosition(pos, true); p != nullptr;
             p = song->GetTrackList()->GetNextTrack(pos)) {
            if (Score()->FindChord(p, 0, TIMEVALUE(0), 0) != nullptr) {
                track = p;
                break;
            }
        }
    }
    // The head of the first measure's upper voice at the time.
    CNoteHead* HeadAt(int nTicks) {
        CChord* pChord = Score()->FindChord(track, 0, TIMEVALUE(nTicks), 0);
        return pChord != nullptr && !pChord->GetNoteHeads().empty()
                   ? pChord->GetNoteHeads().front()
                   : nullptr;
    }
    void ClickOn(CNoteHead* pHead) {
        QPoint at;
        {
            CToolDCPtr dc(view->CreateDurevaDC());
            const RECT r = pHead->CalcAbsoluteExtendedRect(dc.get());
            POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            dc->GetDC()->LPtoDP(&p);
            at = QPoint(p.x, p.y);
        }
        QTest::mouseMove(view.get(), at);
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QImage Drawn() {
        view->PaintNow();
        return view->Surface().Image().copy();
    }
};

// Note > Enharmonic spelling > Raise or Lower, or E held with Up or Down on the view, over
// the clicked note of measure 1: the engraving shows the note on its new letter with its
// accidental, in one undo step undone to the song's bytes; a letter that no accidental
// spells the pitch on leaves no step and the page as it was drawn. Either way the note
// stays selected and is drawn so.
TEST_F(OpenedSpellingTest, EnharmonicStepsShowOnTheClickedNoteWhichStaysSelected) {
    frame->GetMouseModeMgr().OnSelectMode();
    constexpr int kUnchanged = -100;
    struct Case {
        const char* what;
        int ticks;
        const char* item; // the menu item, or null for E held with the key
        Qt::Key key;
        int position; // steps down from the top line (F5), kUnchanged for a refusal
        int accidental;
    };
    const Case cases[] = {
        {"E raised to F flat", 0, "Raise", Qt::Key_unknown, 0, 4},
        {"E lowered to D double sharp", 0, nullptr, Qt::Key_Down, 2, 2},
        {"D lowered to C double sharp", 960, "Lower", Qt::Key_unknown, 3, 2},
        {"D raised: no E spells it", 960, nullptr, Qt::Key_Up, kUnchanged, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNoteHead* pHead = HeadAt(c.ticks);
        ASSERT_NE(nullptr, pHead);
        const int nPitch = pHead->GetPitch();
        const int nPosition = pHead->GetStaffPosition();
        const int nAccidental = pHead->GetAccidental();
        ClickOn(pHead);
        const QImage drawn = Drawn();
        pHead = HeadAt(c.ticks);
        ASSERT_EQ(std::vector<CNoteHead*>{pHead}, GetNoteToolOf(&Mgr())->GetSelectedNoteHeads());
        const CUndoTransaction* pLast = Undo()->GetLastTransaction();
        const Bytes before = Current();
        if (c.item != nullptr) {
            QMenuBar* pBar = frame->menuBar();
            QAction* pItem = MenuItem(GetMenuBarItem(pBar, GetToolMenuPosition(pBar)),
                                      {"Enharmonic spelling", c.item});
            ASSERT_NE(nullptr, pItem);
            ASSERT_TRUE(pItem->isEnabled());
            pItem->trigger();
        } else {
            CHeldKeys::Instance().Press('E');
            QTest::keyClick(view.get(), c.key);
            CHeldKeys::Instance().Release('E');
        }
        Settle();
        const QImage after = Drawn();
        pHead = HeadAt(c.ticks);
        ASSERT_NE(nullptr, pHead);
        EXPECT_EQ(nPitch, pHead->GetPitch());
        EXPECT_TRUE(pHead->IsSelectedFlag()) << "drawn selected";
        EXPECT_EQ(std::vector<CNoteHead*>{pHead}, GetNoteToolOf(&Mgr())->GetSelectedNoteHeads());
        if (c.position == kUnchanged) {
            EXPECT_EQ(nPosition, pHead->GetStaffPosition());
            EXPECT_EQ(nAccidental, pHead->GetAccidental());
            EXPECT_EQ(pLast, Undo()->GetLastTransaction()) << "no step";
            EXPECT_TRUE(SameBytes(before, Current()));
            EXPECT_EQ(drawn, after) << "the page as it was drawn";
            continue;
        }
        EXPECT_EQ(c.position, pHead->GetStaffPosition());
        EXPECT_EQ(c.accidental, pHead->GetAccidental());
        ASSERT_NE(pLast, Undo()->GetLastTransaction());
        EXPECT_STREQ("Change Enharmonic Spelling", Undo()->GetLastTransaction()->GetNameText());
        DocumentUndo(true);
        EXPECT_TRUE(SameBytes(before, Current()));
        pHead = HeadAt(c.ticks);
        ASSERT_NE(nullptr, pHead);
        EXPECT_EQ(nPosition, pHead->GetStaffPosition());
        EXPECT_EQ(nAccidental, pHead->GetAccidental());
    }
}

} // namespace
} // namespace QV::test
