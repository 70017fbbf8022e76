// The ornament and grace-note tools on a real score view: a trill added by a click plays
// as its performance notes; notes made into grace notes, with the slur that follows as a
// second undo step; every step undone to the exact bytes; and a reviewed picture of a
// measure with ornaments, grace notes and a clef change.
#include "StructureTestSupport.h"

#include "app/shell/frames/StatusBar.h"
#include "app/tools/BeamTool.h"
#include "app/tools/GraceNoteTool.h"
#include "app/tools/OrnamentTool.h"
#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/runtime/Engine.h"
#include "tests/common/BuildFolders.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

class OrnamentToolTest : public ToolFixture {
public:
    OrnamentToolTest() : ToolFixture(2, 1100, 700) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
        CGraceNoteTool::s_bFollowUpAtOnce = TRUE;
    }
    ~OrnamentToolTest() override { CGraceNoteTool::s_bFollowUpAtOnce = FALSE; }

    COrnamentTool& Ornaments() {
        return *static_cast<COrnamentTool*>(Mgr().GetTool(ToolKind::Ornament));
    }
    CGraceNoteTool& Graces() {
        return *static_cast<CGraceNoteTool*>(Mgr().GetTool(ToolKind::GraceNote));
    }
    // Engraves what the fixture's notes changed.
    void Engrave() {
        song->BeginTransaction("Notes", 0);
        song->EndTransaction(-1, TRUE);
        view->GetScore()->WaitForRepaginationPause();
    }
    // The note-ons of the track from tick a to tick b: (tick, pitch, length).
    std::vector<std::tuple<int, int, int>> Played(int a, int b) {
        std::vector<std::tuple<int, int, int>> notes;
        for (CEvent* e = track->GetNextEvent(nullptr); e != nullptr; e = track->GetNextEvent(e)) {
            const auto* p = dynamic_cast<const CEventNoteOn*>(e);
            if (p != nullptr && p->GetVelocity() != 0 && p->GetTime() >= a && p->GetTime() < b)
                notes.emplace_back(p->GetTime(), p->GetPitch(), p->GetReleaseTime() - p->GetTime());
        }
        return notes;
    }
    void SelectNoteAt(int nMeasure, int nTicks) {
        CChord* pChord =
            view->GetScore()->FindNoteChord(track, nMeasure, TIMEVALUE(nTicks), 0);
        ASSERT_NE(nullptr, pChord) << nMeasure << ":" << nTicks;
        view->GetScore()->SelectNotation(pChord, FALSE);
    }
};

TEST_F(OrnamentToolTest, ATrillClickedOnAHalfNotePlaysAsAlternatingThirtySeconds) {
    Note(2, 0, 74, 960); // D5
    Engrave();
    ASSERT_TRUE(Palette().SwitchToPalette(1748, 0, 0));
    ASSERT_EQ(&Ornaments(), Mgr().GetCurrentTool(0));
    const Bytes before = Current();
    const int nStart = conductor->GetAbsoluteTicks(CLocation(2, TIMEVALUE(0)));
    StructureClick(view.get(), StructurePointAt(view.get(), track, 2, 0, 2));
    char name[256] = {};
    song->GetUndoManager()->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Add Trill (tr)", name);
    const auto played = Played(nStart, nStart + 960);
    ASSERT_GT(played.size(), 4u);
    int nTick = nStart;
    for (size_t i = 0; i < played.size(); ++i) {
        const auto& [t, pitch, length] = played[i];
        EXPECT_EQ(nTick, t) << i;
        // The main note and the one above it in turn.
        EXPECT_EQ(i % 2 == 0 ? 74 : 76, pitch) << i;
        if (i + 1 < played.size()) {
            EXPECT_EQ(60, length) << i;
        }
        nTick = t + length;
    }
    EXPECT_EQ(nStart + 960, nTick);
    const Bytes trilled = Current();

    // Backspace on the trilled chord keeps the performance as written notes and takes the
    // ornament away. (The score draws no ornament signs yet; the chord stands for its
    // ornament.)
    frame->GetMouseModeMgr().OnSelectMode();
    SelectNoteAt(2, 0);
    EXPECT_TRUE(Ornaments().OnKeyDown(view.get(), VK_BACK, 1, FALSE, FALSE));
    EXPECT_EQ(played, Played(nStart, nStart + 960));
    EXPECT_EQ(nullptr, track->FindOrnamentCovering(CLocation(2, TIMEVALUE(0)), FALSE, nullptr));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(trilled, Current()));

    // Delete takes the sign and its performance: one plain note again.
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(2, 0);
    Ornaments().DeleteSelection();
    song->GetUndoManager()->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Delete Ornament", name);
    const auto plain = Played(nStart, nStart + 960);
    ASSERT_EQ(1u, plain.size());
    EXPECT_EQ(std::make_tuple(nStart, 74, 960), plain[0]);
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(trilled, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(OrnamentToolTest, NotesBecomeGraceNotesAndTheSlurFollowsAsItsOwnStep) {
    // Measure 2: a 32nd at 420 before a quarter at 480.
    Note(2, 420, 76, 60);
    Note(2, 480, 72, 480);
    Engrave();
    ASSERT_TRUE(Palette().SwitchToPalette(1791, 0, 0));
    frame->GetMouseModeMgr().OnSelectMode();
    const Bytes before = Current();
    SelectNoteAt(2, 420);
    Graces().OnCmdMsg(ID_GRACE_SLUR_LEFT, CmdCode::Command, nullptr);
    char name[256] = {};
    song->GetUndoManager()->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Add Slur to Grace Note", name);
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    const Bytes converted = Current();
    song->GetUndoManager()->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Convert Notes to Grace Notes", name);
    auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
        CLocation(2, TIMEVALUE(420)), FALSE, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
    ASSERT_NE(nullptr, pGroup);
    EXPECT_FALSE(pGroup->IsAppoggiatura());
    EXPECT_TRUE(pGroup->HasSlash());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Redo());
    EXPECT_TRUE(SameBytes(converted, Current()));
}

// A click with the grace-note palette in add mode makes the clicked note the principal of
// a grace note of the chosen kind; the slur and accent the kind asks for follow, each as its
// own undo step; a refusal shows the engine's reason and changes nothing.
TEST_F(OrnamentToolTest, AClickAddsAGraceNoteOfTheChosenKindWithItsFollowUps) {
    struct Case {
        const char* what;
        UINT kind;
        int nClickTicks;
        // (ticks in measure 2, pitch, length) played from measure 2 on, after the click
        std::vector<std::tuple<int, int, int>> played;
        std::vector<std::string> steps; // the undo labels, the last first
        bool bAppoggiatura;
        int nAccentAt; // ticks of the accented chord, -1 none
    };
    const Case cases[] = {
        {"gr: on the note", ID_GRACE_RIGHT, 480,
         {{0, 72, 480}, {480, 79, 60}, {540, 77, 420}},
         {"Add Grace Note"}, true, -1},
        {"gsr: on the note, slurred to it", ID_GRACE_SLUR_RIGHT, 480,
         {{0, 72, 480}, {480, 79, 60}, {540, 77, 420}},
         {"Add Slur to Grace Note", "Add Grace Note"}, true, -1},
        {"gasl: before the note, slurred from the accented note on the left",
         ID_GRACE_ACCENT_SLUR_LEFT, 480,
         {{0, 72, 420}, {420, 79, 60}, {480, 77, 480}},
         {"Add Slur to Grace Note", "Add Accent to Grace Note Slur", "Add Grace Note"}, false,
         0},
    };
    // C5 and F5 in quarters at the start of measure 2.
    Note(2, 0, 72, 480);
    Note(2, 480, 77, 480);
    Engrave();
    const int nStart = conductor->GetAbsoluteTicks(CLocation(2, TIMEVALUE(0)));
    CUndoManager* pUndo = song->GetUndoManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Palette().SwitchToPalette(1791, 0, 0));
        frame->GetMouseModeMgr().OnAddMode();
        // The note tool stands for grace notes and hands the click to the grace-note tool.
        Graces().OnCmdMsg(c.kind, CmdCode::Command, nullptr);
        ASSERT_EQ(c.kind, Graces().GetKind());
        const Bytes before = Current();
        StructureClick(view.get(), StructurePointAt(view.get(), track, 2, c.nClickTicks, 2));
        std::vector<std::tuple<int, int, int>> played;
        for (const auto& [t, pitch, length] : Played(nStart, nStart + 1920))
            played.emplace_back(t - nStart, pitch, length);
        EXPECT_EQ(c.played, played);
        auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
            CLocation(2, TIMEVALUE(c.bAppoggiatura ? 480 : 420)), FALSE,
            RUNTIME_CLASS(CEngraveGraceNoteGroup)));
        ASSERT_NE(nullptr, pGroup);
        EXPECT_EQ(c.bAppoggiatura, pGroup->IsAppoggiatura());
        EXPECT_TRUE(pGroup->HasSlash());
        EXPECT_EQ(3, pGroup->GetStemDirection());
        if (c.nAccentAt >= 0) {
            const CEngraveArticulation* pAccent =
                track->GetEngraveArticulation(2, TIMEVALUE(c.nAccentAt), 0, nullptr, false);
            ASSERT_NE(nullptr, pAccent);
            EXPECT_EQ(kGraceAccentKind, pAccent->m_nFirstCode);
        }
        // Each step undoes by itself, back to the bytes before the click.
        for (const std::string& label : c.steps) {
            char name[256] = {};
            pUndo->GetUndoDescription(name, sizeof name);
            EXPECT_EQ(label, name);
            ASSERT_TRUE(pUndo->Undo());
        }
        EXPECT_TRUE(SameBytes(before, Current()));
        Engrave();
    }

    // No room before the note: a 32nd ends just where the grace note would begin.
    Note(3, 420, 76, 60);
    Note(3, 480, 72, 480);
    Engrave();
    Graces().OnCmdMsg(ID_GRACE_LEFT, CmdCode::Command, nullptr);
    const Bytes before = Current();
    StructureClick(view.get(), StructurePointAt(view.get(), track, 3, 480, 2));
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ("There is no room for a grace note before this note.",
              frame->GetStatusBar()->GetMessageText());
}

// "gl" on a selected group that borrows from the right turns it round and takes its slur
// away, in one step; the kinds' checks follow the selected group.
TEST_F(OrnamentToolTest, ConvertingAGraceGroupToTheOtherSideDropsItsSlur) {
    Note(2, 0, 72, 480);
    Note(2, 480, 77, 480);
    Engrave();
    ASSERT_TRUE(Palette().SwitchToPalette(1791, 0, 0));
    frame->GetMouseModeMgr().OnAddMode();
    Graces().OnCmdMsg(ID_GRACE_SLUR_RIGHT, CmdCode::Command, nullptr);
    StructureClick(view.get(), StructurePointAt(view.get(), track, 2, 480, 2));
    char name[256] = {};
    song->GetUndoManager()->GetUndoDescription(name, sizeof name);
    ASSERT_STREQ("Add Slur to Grace Note", name);
    Engrave();
    frame->GetMouseModeMgr().OnSelectMode();
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(2, 480);
    auto checks = [&] {
        std::vector<int> states;
        for (UINT kind : {ID_GRACE_RIGHT, ID_GRACE_SLUR_RIGHT, ID_GRACE_LEFT, ID_GRACE_SLUR_LEFT})
            states.push_back(Graces().GetKindState(kind));
        return states;
    };
    EXPECT_EQ((std::vector<int>{0, 1, 0, 0}), checks());
    const Bytes before = Current();
    Graces().OnCmdMsg(ID_GRACE_LEFT, CmdCode::Command, nullptr);
    song->GetUndoManager()->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Convert Grace Note Type", name);
    auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
        CLocation(2, TIMEVALUE(480)), FALSE, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
    ASSERT_NE(nullptr, pGroup);
    EXPECT_FALSE(pGroup->IsAppoggiatura());
    // No slur is left in the measure.
    int nSlurs = 0;
    for (CEngraveSpanningObject* p = track->GetMeasure(2, nullptr, false)->GetFirstSpanningObject();
         p != nullptr; p = p->m_pNextObject)
        nSlurs += p->IsKindOf(RUNTIME_CLASS(CEngraveSlur)) ? 1 : 0;
    EXPECT_EQ(0, nSlurs);
    Engrave();
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(2, pGroup->m_start.m_offset.GetTicks());
    EXPECT_EQ((std::vector<int>{0, 0, 1, 0}), checks());
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

// Notes made into grace notes on the note, without a slur of their own: a slur that
// starts at the principal is refitted to begin at the grace note, as a step of its own.
TEST_F(OrnamentToolTest, ASlurAtThePrincipalIsRefittedToTheGraceNote) {
    Note(2, 420, 76, 60);
    Note(2, 480, 72, 480);
    Note(2, 960, 74, 480);
    song->BeginTransaction("Slur", 0);
    CUndoManager* pUndo = song->GetUndoManager();
    CEngraveSlur* pSlur = CEngraveSlur::Create(track, 2, pUndo, TIMEVALUE(480), 0);
    ASSERT_NE(nullptr, pSlur);
    pSlur->SetEndTrack(pUndo, track);
    pSlur->SetEnd(pUndo, CLocation(2, TIMEVALUE(960)));
    pSlur->MarkMeasuresForEngraving();
    pSlur->UpdateSongSpanEnd();
    song->EndTransaction(-1, TRUE);
    Engrave();
    ASSERT_TRUE(Palette().SwitchToPalette(1791, 0, 0));
    frame->GetMouseModeMgr().OnSelectMode();
    const Bytes before = Current();
    SelectNoteAt(2, 420);
    Graces().OnCmdMsg(ID_GRACE_RIGHT, CmdCode::Command, nullptr);
    char name[256] = {};
    pUndo->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Refit to Grace Note", name);
    EXPECT_EQ(CLocation(2, TIMEVALUE(420)), pSlur->GetStartLocation());
    EXPECT_EQ(CLocation(2, TIMEVALUE(960)), pSlur->GetEnd());
    ASSERT_TRUE(pUndo->Undo());
    pUndo->GetUndoDescription(name, sizeof name);
    EXPECT_STREQ("Convert Notes to Grace Notes", name);
    ASSERT_TRUE(pUndo->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST(GraceNoteToolRules, KindsAndATransactionKindThatNeverRepeatsOrOverflows) {
    struct Case {
        UINT kind;
        BOOL bRight, bSlur, bAccent;
    } cases[] = {{42917, TRUE, FALSE, FALSE}, {42918, TRUE, TRUE, FALSE},
                 {42919, TRUE, TRUE, TRUE},   {42920, FALSE, FALSE, FALSE},
                 {42921, FALSE, TRUE, FALSE}, {42922, FALSE, TRUE, TRUE}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.bRight, CGraceNoteTool::BorrowsFromRight(c.kind)) << c.kind;
        EXPECT_EQ(c.bSlur, CGraceNoteTool::HasSlur(c.kind)) << c.kind;
        EXPECT_EQ(c.bAccent, CGraceNoteTool::IsAccented(c.kind)) << c.kind;
    }
    CGraceNoteTool tool(nullptr);
    EXPECT_EQ(60, tool.GetGraceLength());
    int nPrevious = 401;
    // Well past the point where a signed kind would overflow.
    for (int i = 0; i < 40000; ++i) {
        const int nKind = tool.NextTransactionKind();
        ASSERT_GE(nKind, 0) << i;
        ASSERT_NE(nPrevious, nKind) << i;
        nPrevious = nKind;
    }
}

TEST(OrnamentToolTable, KindsCodesNamesAndTypedKeys) {
    const std::pair<UINT, int> codes[] = {{42902, 2}, {42903, 3}, {42911, 4},  {42912, 5},
                                          {42904, 6}, {42905, 7}, {42913, 8},  {42914, 9},
                                          {42909, 10}, {42908, 11}, {42900, 0}, {42915, 0}};
    for (const auto& [command, code] : codes)
        EXPECT_EQ(code, COrnamentTool::CodeOfKind(command)) << command;
    EXPECT_EQ("Trill (tr)", COrnamentTool::NameOfKind(42902));
    EXPECT_EQ("Trelemo Between Two Chords", COrnamentTool::NameOfKind(42908));
    COrnamentTool tool(nullptr);
    int nCount = 0;
    tool.GetKeyCommandTable(&nCount);
    EXPECT_EQ(31, nCount);
    EXPECT_EQ(60, tool.GetResolution());
    const std::pair<UINT, int> accidentals[] = {{42355, 5}, {42356, 4}, {42357, 3},
                                                {42358, 1}, {42359, 2}, {42360, 16}};
    for (const auto& [command, code] : accidentals)
        EXPECT_EQ(code, COrnamentToolBase::AccidentalOfCommand(command)) << command;
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST_F(OrnamentToolTest, APictureOfOrnamentsGraceNotesAndAClefChange) {
    // Measure 2: a half note to trill, a quarter for a mordent. Measure 3: a 32nd before the
    // second beat's quarter (an acciaccatura, taking its time from the rest before), a 32nd
    // on the third beat that the quarter after it gives its time to (an appoggiatura), and
    // a clef change before the last beat.
    Note(2, 0, 74, 960);
    Note(2, 960, 76, 480);
    Note(2, 1440, 72, 480);
    Note(3, 420, 76, 60);
    Note(3, 480, 72, 480);
    Note(3, 960, 74, 60);
    Note(3, 1020, 72, 420);
    Note(3, 1440, 50, 480);
    // Measure 4: eight sixteenths, whose first beam the beam tool breaks at the second.
    for (int i = 0; i < 8; ++i)
        Note(4, 120 * i, 69 + i, 120);
    Engrave();
    ASSERT_TRUE(Palette().SwitchToPalette(1748, 0, 0));
    StructureClick(view.get(), StructurePointAt(view.get(), track, 2, 0, 2));
    Ornaments().OnCmdMsg(ID_ORNAMENT_MORDENT_UP, CmdCode::Command, nullptr);
    StructureClick(view.get(), StructurePointAt(view.get(), track, 2, 960, 1));
    ASSERT_NE(nullptr, track->FindOrnamentCovering(CLocation(2, TIMEVALUE(0)), FALSE, nullptr));
    ASSERT_NE(nullptr, track->FindOrnamentCovering(CLocation(2, TIMEVALUE(960)), FALSE, nullptr));

    frame->GetMouseModeMgr().OnSelectMode();
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(3, 420);
    Graces().OnCmdMsg(ID_GRACE_SLUR_LEFT, CmdCode::Command, nullptr);
    // The conversion brought up the grace-note palette in add mode.
    frame->GetMouseModeMgr().OnSelectMode();
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(3, 960);
    Graces().OnCmdMsg(ID_GRACE_SLUR_RIGHT, CmdCode::Command, nullptr);
    auto* pAcciaccatura = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
        CLocation(3, TIMEVALUE(420)), FALSE, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
    auto* pAppoggiatura = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
        CLocation(3, TIMEVALUE(960)), FALSE, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
    ASSERT_NE(nullptr, pAcciaccatura);
    {
        std::string text;
        GetLastError(&text);
        ASSERT_NE(nullptr, pAppoggiatura) << text;
    }
    EXPECT_FALSE(pAcciaccatura->IsAppoggiatura());
    EXPECT_TRUE(pAcciaccatura->HasSlash());
    EXPECT_TRUE(pAppoggiatura->IsAppoggiatura());
    // The appoggiatura drawn without the slash.
    frame->GetMouseModeMgr().OnSelectMode();
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(3, 960);
    Graces().OnCmdMsg(ID_GRACE_NO_SLASH, CmdCode::Command, nullptr);
    EXPECT_FALSE(pAppoggiatura->HasSlash());
    EXPECT_TRUE(pAcciaccatura->HasSlash());

    Mgr().SetFilterKind(kFilterBeams);
    frame->GetMouseModeMgr().OnSelectMode();
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(4, 120);
    auto& beams = *static_cast<CBeamTool*>(Mgr().GetTool(ToolKind::Beam));
    beams.ChangeBeams(ID_BEAM_FLAGS);
    {
        CChord* pSecond = view->GetScore()->FindNoteChord(track, 4, TIMEVALUE(120), 0);
        CChord* pThird = view->GetScore()->FindNoteChord(track, 4, TIMEVALUE(240), 0);
        ASSERT_NE(nullptr, pSecond);
        ASSERT_NE(nullptr, pThird);
        EXPECT_TRUE(CBeamFacts::Of(pSecond).HasReached(ID_BEAM_FLAGS));
        EXPECT_TRUE(CBeamFacts::Of(pThird).HasReached(ID_BEAM_RIGHT));
    }
    view->GetScore()->ClearSelection(FALSE);

    // The clef change, as the clef tool's click makes it.
    song->BeginTransaction("Clef", 0);
    view->GetScore()->SetMidMeasureClef(track, 3, TIMEVALUE(1440), 354);
    song->EndTransaction(-1, TRUE);
    view->GetScore()->WaitForRepaginationPause();

    // Both follow-up slurs are placed against their chords and bow away from them: the
    // acciaccatura's from the note before over to it, the appoggiatura's from it under to
    // its principal. (Left unplaced, a slur lay flat along the top staff line, unseen.)
    struct GroupSlurCase {
        CLocation from;
        CLocation to;
        bool bAbove;
    };
    const GroupSlurCase slurs[] = {{CLocation(2, TIMEVALUE(1440)), CLocation(3, TIMEVALUE(420)), true},
                                   {CLocation(3, TIMEVALUE(960)), CLocation(3, TIMEVALUE(1020)), false}};
    for (const GroupSlurCase& c : slurs) {
        SCOPED_TRACE(c.from.m_offset.GetTicks());
        CEngraveSlur* pSlur = nullptr;
        QV::CTrackMeasure* pMeasure = track->GetMeasure(c.from.m_nMeasure, nullptr, false);
        for (CEngraveSpanningObject* p = pMeasure != nullptr ? pMeasure->GetFirstSpanningObject()
                                                            : nullptr;
             p != nullptr; p = p->m_pNextObject) {
            if (p->IsKindOf(RUNTIME_CLASS(CEngraveSlur)) && p->GetStartLocation() == c.from)
                pSlur = static_cast<CEngraveSlur*>(p);
        }
        ASSERT_NE(nullptr, pSlur);
        EXPECT_EQ(c.to, pSlur->GetEnd());
        int nX = 0;
        int nY = 0;
        pSlur->GetEndPoint(true, nX, nY);
        // The sign of control y less end y: up (-1) for a slur above, down for one below.
        const auto bow = [](int nControl, int nEnd) { return (nControl > nEnd) - (nControl < nEnd); };
        const int nBow = c.bAbove ? -1 : 1;
        EXPECT_EQ(nBow, bow(nY, pSlur->m_nStartHeight)) << nY << " " << pSlur->m_nStartHeight;
        pSlur->GetEndPoint(false, nX, nY);
        EXPECT_EQ(nBow, bow(nY, pSlur->m_nEndHeight)) << nY << " " << pSlur->m_nEndHeight;
    }
    view->PaintNow();
    const std::string png = std::string(QUILLORA_TEST_OUTPUT) + "/ornaments_and_graces.png";
    ASSERT_TRUE(view->Surface().Image().save(QString::fromStdString(png)));
    const QPoint from = StructurePointAt(view.get(), track, 2, 0, -6, 0);
    const QPoint to = StructurePointAt(view.get(), track, 4, 1919, 14, 0);
    ASSERT_NE(QPoint(-1, -1), from);
    const QRect area(from - QPoint(30, 0), to + QPoint(30, 0));
    const QImage zoom = view->Surface().Image().copy(area).scaled(area.width() * 3,
                                                                  area.height() * 3);
    ASSERT_TRUE(zoom.save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) +
                                                 "/ornaments_and_graces_zoom.png")));
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST(BeamToolRules, FactsAndTheStatesTheyReach) {
    struct Case {
        int nLeft, nRight;
        const char* reached; // the commands 35600..35605 reached, as r l = -= =- f
    } cases[] = {
        {0, 0, "f"},   {1, 1, "="},      {2, 2, "="},        {0, 1, "r"},
        {1, 0, "l"},   {1, 2, "-="},     {2, 1, "=-"},
    };
    const char* names[] = {"r", "l", "=", "-=", "=-", "f"};
    for (const Case& c : cases) {
        const CBeamFacts f = CBeamFacts::FromCounts(c.nLeft, c.nRight);
        std::string reached;
        for (UINT n = ID_BEAM_RIGHT; n <= ID_BEAM_FLAGS; ++n) {
            if (f.HasReached(n))
                reached += names[n - ID_BEAM_RIGHT];
        }
        EXPECT_EQ(c.reached, reached) << c.nLeft << "," << c.nRight;
        EXPECT_FALSE(f.HasReached(ID_BEAM_DEFAULT));
    }
}

TEST_F(OrnamentToolTest, BeamsBrokenAndJoinedAgainEachUndoneToTheBytes) {
    // One beat of sixteenths: one beam group.
    for (int i = 0; i < 4; ++i)
        Note(2, 120 * i, 72, 120);
    Engrave();
    auto& beams = *static_cast<CBeamTool*>(Mgr().GetTool(ToolKind::Beam));
    Mgr().SetFilterKind(kFilterBeams);
    frame->GetMouseModeMgr().OnSelectMode();
    auto chord = [&](int nTicks) {
        return view->GetScore()->FindNoteChord(track, 2, TIMEVALUE(nTicks), 0);
    };
    ASSERT_NE(nullptr, chord(120));
    ASSERT_TRUE(CBeamFacts::Of(chord(120)).HasReached(ID_BEAM_BOTH));
    const Bytes before = Current();
    // "==" on a chord beamed on both sides does nothing.
    SelectNoteAt(2, 120);
    beams.ChangeBeams(ID_BEAM_BOTH);
    EXPECT_TRUE(SameBytes(before, Current()));
    // Delete turns its beams into flags.
    beams.DeleteSelection();
    ASSERT_NE(nullptr, chord(120));
    EXPECT_TRUE(CBeamFacts::Of(chord(120)).HasReached(ID_BEAM_FLAGS));
    const Bytes flags = Current();
    // "r" joins it to the right again, leaving the left as it is.
    view->GetScore()->ClearSelection(FALSE);
    SelectNoteAt(2, 120);
    beams.ChangeBeams(ID_BEAM_RIGHT);
    EXPECT_TRUE(CBeamFacts::Of(chord(120)).HasReached(ID_BEAM_RIGHT));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(flags, Current()));
    ASSERT_TRUE(song->GetUndoManager()->Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

} // namespace
} // namespace QV::test
