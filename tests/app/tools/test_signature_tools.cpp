// The meter, key-signature and clef tools over ranges of measures: tables of cases, each
// run from the same song and undone to its exact bytes.
#include "StructureTestSupport.h"

#include "app/tools/ClefTool.h"
#include "app/tools/KeySigTool.h"
#include "app/tools/MeterTool.h"
#include "app/tools/StructureDialogs.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "platform/ui/UiTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// Twelve measures of 4/4 on one staff.
class SignatureToolTest : public ToolFixture {
public:
    SignatureToolTest() : ToolFixture(8, 1400, 900) {
        song->SetCallbacks(StructureNoBeforeCommand, StructureEngraveAfterCommand, doc.get());
    }
    // The hooks are static and the tests install lambdas that capture their own locals by
    // reference, so a hook left in place would outlive the variables it writes to.
    ~SignatureToolTest() override {
        CMeterRequest::s_hook = nullptr;
        CKeySigRequest::s_hook = nullptr;
        CClefRequest::s_hook = nullptr;
        CClefRangeRequest::s_hook = nullptr;
    }
    // The cast is unchecked, so the type and the tool kind have to be named as a matching pair by
    // the caller.
    template <class T> T& ToolOf(ToolKind kind) { return *static_cast<T*>(Mgr().GetTool(kind)); }
    // A failed ASSERT returns from this helper alone; the test that called it goes on.
    void Choose(UINT nToolBar, CTool* pTool) {
        ASSERT_TRUE(Palette().SwitchToPalette(nToolBar, 0, 0));
        ASSERT_EQ(pTool, Mgr().GetCurrentTool(0));
    }
    // The default tick is one quarter into the measure (a 4/4 measure has 1920 ticks). The clef
    // test passes tick 0 to hit a measure's start and 960 to hit its middle.
    void ClickMeasure(int nMeasure, int nTicks = 480, int nRight = 24) {
        StructureClick(view.get(),
                       StructurePointAt(view.get(), track, nMeasure, nTicks, 4, nRight));
    }
    // The end is a location, not a last measure: (3, 7, 0) stops where measure 7 begins, and the
    // tools are expected to read that as measures 3 to 6.
    void SelectRange(int nFirst, int nEndMeasure, int nEndTicks) {
        view->GetRangeSelection().SetRange(track, track, CLocation(nFirst, TIMEVALUE(0)),
                                           CLocation(nEndMeasure, TIMEVALUE(nEndTicks)));
    }
    int Steps() { return song->GetUndoManager()->GetTransactionCount(); }
    // One "n/d" per measure with a blank between, so with one-digit numbers the first k meters
    // take 4k - 1 characters. The substr lengths below rest on that: 23 for six meters, 19 for
    // five, 15 for four.
    std::string Meters() {
        std::string text;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            METER meter;
            conductor->GetMeter(meter, m);
            text += (m > 0 ? " " : "") + meter.FormatNumerator() + "/" +
                    std::to_string(meter.m_denominator);
        }
        return text;
    }
    // Each track measure's concert key: the accidental count, '#', 'b' or '-'.
    std::string Keys(CTrack* pTrack) {
        std::string text;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            const CTrackMeasure* p = pTrack->GetMeasure(m, nullptr, false);
            const KEYSIG key = p == nullptr ? KEYSIG() : p->GetConcertKey();
            text += std::to_string(key.m_nAccidentals) +
                    (key.m_nKind == ACC_SHARP ? "#" : key.m_nKind == ACC_FLAT ? "b" : "-");
        }
        return text;
    }
    // One letter per measure, the same letters the tool takes as typed keys. It reads the
    // measure's own clef, so a change inside a measure does not show here. A missing measure, or a
    // code outside these five, gives '?'.
    std::string Clefs() {
        std::string text;
        for (int m = 0; m < conductor->GetMeasureCount(); ++m) {
            const CTrackMeasure* p = track->GetMeasure(m, nullptr, false);
            const int nClef = p == nullptr ? 0 : p->GetClef();
            text += nClef == 1377 ? 't' : nClef == 354 ? 'b' : nClef == 867 ? 'a'
                  : nClef == 355  ? 'n' : nClef == 96  ? 'd' : '?';
        }
        return text;
    }
    // Runs one case from the song as it is now; the case must change the song (or not,
    // bChanges false), then one undo gives back the bytes before it.
    void RunCase(const std::string& name, bool bChanges, const std::function<void()>& act,
                 const std::function<void()>& check) {
        SCOPED_TRACE(name);
        // A range or selection left by an earlier case would steer the tool, so each case starts
        // with neither. A case that needs one has to make it inside act.
        view->GetRangeSelection().Clear();
        view->GetScore()->ClearSelection(FALSE);
        const Bytes before = Current();
        const int nSteps = Steps();
        act();
        // The check runs while the change is still in the song; the undo comes after it.
        check();
        // Both are compared, since an empty undo step would leave the bytes alone and still
        // lengthen the history.
        if (!bChanges) {
            EXPECT_EQ(nSteps, Steps());
            EXPECT_TRUE(SameBytes(before, Current()));
            return;
        }
        EXPECT_FALSE(SameBytes(before, Current()));
        // Exactly one undo: a case whose work was spread over two steps would not be back at the
        // first bytes here.
        ASSERT_TRUE(song->GetUndoManager()->Undo());
        EXPECT_TRUE(SameBytes(before, Current()));
        view->GetRangeSelection().Clear();
        view->GetScore()->ClearSelection(FALSE);
    }
};

// The first argument is the number of beats and the last the denominator. At 480 ticks to the
// quarter these meters last 1440, 960 and 2880 ticks.
const METER k34 = METER::FromGroups(3, 0, 0, 0, 4);
const METER k24 = METER::FromGroups(2, 0, 0, 0, 4);
const METER k64 = METER::FromGroups(6, 0, 0, 0, 4);

// One hook stands in for the meter dialog throughout. The cases steer it by changing the locals it
// captures, and a value set for one case stays in force for the next until it is assigned again.
TEST_F(SignatureToolTest, MeterRangesAsked) {
    auto& tool = ToolOf<CMeterTool>(ToolKind::Meter);
    Choose(313, &tool);
    const std::string all44 = Meters();
    ASSERT_EQ(12, conductor->GetMeasureCount());
    struct Asked {
        int nFirst = -1, nLast = -1;
    } asked;
    // The answer: the meter over the range asked, unless the case changes it.
    METER answer = k34;
    // -2 means that the last measure the tool proposed is left as it is; any other value replaces
    // it.
    int nAnswerLast = -2;
    int nVisibility = 0;
    BOOL bUpbeat = FALSE;
    int nReply = IDOK;
    CMeterRequest::s_hook = [&](CMeterRequest& r) {
        // The proposed range is noted before the answer overwrites it, so the checks see what the
        // tool asked and not what it was told.
        asked.nFirst = r.m_nFirst;
        asked.nLast = r.m_nLast;
        r.m_meter = answer;
        r.m_grouping = answer.GetBeamGrouping();
        if (nAnswerLast != -2)
            r.m_nLast = nAnswerLast;
        r.m_nVisibility = nVisibility;
        r.m_bUpbeat = bUpbeat;
        // The fields are filled in even when the reply is IDCANCEL, so the cancel case shows that
        // the reply alone keeps the song unchanged.
        return nReply;
    };
    const CLocation measure2(2, TIMEVALUE(0));

    // With no range selected the proposal runs from the clicked measure to the last, 5 to 11 of
    // twelve measures. The first five meters must stay 4/4 and the sixth turn to 3/4.
    RunCase("a click opens the dialog to the last measure", true, [&] { ClickMeasure(5); },
            [&] {
                EXPECT_EQ(5, asked.nFirst);
                EXPECT_EQ(11, asked.nLast);
                EXPECT_EQ("4/4 4/4 4/4 4/4 4/4 3/4", Meters().substr(0, 23));
            });
    RunCase("a click inside a selected range", true,
            [&] {
                SelectRange(3, 7, 0);
                ClickMeasure(4);
            },
            [&] {
                EXPECT_EQ(3, asked.nFirst);
                EXPECT_EQ(6, asked.nLast);
            });
    // The range is still selected, but measure 8 lies outside it, so the proposal falls back to
    // the clicked measure up to the last one.
    RunCase("a click outside it", true,
            [&] {
                SelectRange(3, 7, 0);
                ClickMeasure(8);
            },
            [&] {
                EXPECT_EQ(8, asked.nFirst);
                EXPECT_EQ(11, asked.nLast);
            });
    // Measure 2 alone goes from 1920 ticks to 960, so its music needs two measures of 2/4. The
    // count rises from 12 to 13 and the old measure 3 follows, still in 4/4.
    answer = k24;
    nAnswerLast = 2;
    RunCase("one measure made shorter splits into two of the new meter", true,
            [&] { ClickMeasure(2); },
            [&] {
                EXPECT_EQ(13, conductor->GetMeasureCount());
                EXPECT_EQ("4/4 4/4 2/4 2/4 4/4", Meters().substr(0, 19));
            });
    // Measure 1 grows from 1920 to 2880 ticks and no measure is added or lost. Measure 2 then
    // starts at 1920 + 2880 = 4800.
    answer = k64;
    nAnswerLast = 1;
    RunCase("one measure made longer takes room after it; the music after it keeps its bars",
            true, [&] { ClickMeasure(1); },
            [&] {
                EXPECT_EQ(12, conductor->GetMeasureCount());
                EXPECT_EQ("4/4 6/4 4/4 4/4", Meters().substr(0, 15));
                EXPECT_EQ(2880, conductor->GetMeasureLength(1).GetTicks());
                // Measure 1's notes stay where they were, and the next measure begins
                // after the new length.
                EXPECT_EQ(1920 + 2880, conductor->GetAbsoluteTicks(measure2));
                // "6/4" is as long as "4/4", so an equal text length again means twelve meters.
                EXPECT_EQ(all44.size() + 0, Meters().size());
            });
    answer = k34;
    nAnswerLast = 50;
    nVisibility = 2;
    bUpbeat = TRUE;
    RunCase("a last measure past the end is clamped; visibility and upbeat are set", true,
            [&] { ClickMeasure(9); },
            [&] {
                // The text after the last blank is the last measure's meter: an answer of 50 still
                // reaches measure 11.
                EXPECT_EQ("3/4", Meters().substr(Meters().rfind(' ') + 1));
                EXPECT_EQ(2, conductor->GetConductorMeasure(9)->GetMeterOption());
                // The upbeat answer shows up as grouping option 1 on the first measure of the
                // range, and the measure before it keeps 0.
                EXPECT_EQ(1, conductor->GetConductorMeasure(9)->GetGroupingOption());
                EXPECT_EQ(0, conductor->GetConductorMeasure(8)->GetGroupingOption());
            });
    nAnswerLast = -2;
    nReply = IDCANCEL;
    RunCase("cancel changes nothing", false, [&] { ClickMeasure(3); },
            [&] { EXPECT_EQ(all44, Meters()); });
    // Shift+Enter with nothing selected: in add mode the hint, in select mode nothing.
    messages.clear();
    tool.ShowContextMenu();
    EXPECT_EQ((std::vector<std::string>{"Click in the measure where you want to change the meter."}),
              messages);
}

// The key dialog's hook records the proposed range and answers from the captured locals. Cases
// come by click, by selected range and by a selected key signature, and the accidentals of one
// case carry over to the next unless reassigned.
TEST_F(SignatureToolTest, KeyRangesOnOneStaffOrAll) {
    auto& tool = ToolOf<CKeySigTool>(ToolKind::KeySig);
    Choose(314, &tool);
    const std::string plain = Keys(track);
    int nAsked[2] = {-1, -1};
    int nCount = 2;
    int nKind = ACC_SHARP;
    BOOL bAll = FALSE;
    BOOL bCancel = FALSE;
    CKeySigRequest::s_hook = [&](CKeySigRequest& r) {
        nAsked[0] = r.m_nFirst;
        nAsked[1] = r.m_nLast;
        r.m_nAccidentals = nCount;
        r.m_nKind = nKind;
        r.m_bAllStaves = bAll;
        r.m_bNaturalCancel = bCancel;
        return IDOK;
    };
    RunCase("a click sets the key from the measure to the end on its staff", true,
            [&] { ClickMeasure(3); },
            [&] {
                EXPECT_EQ(3, nAsked[0]);
                EXPECT_EQ(11, nAsked[1]);
                EXPECT_EQ("0-0-0-2#2#2#2#2#2#2#2#2#", Keys(track));
                // Without the all-staves answer the conductor keeps its keys; they are compared
                // with the staff's text from before, as both start out the same.
                EXPECT_EQ(plain, Keys(conductor));
            });
    bAll = TRUE;
    nCount = 1;
    nKind = ACC_FLAT;
    RunCase("all staves, the conductor too, in concert pitch", true, [&] { ClickMeasure(6); },
            [&] {
                EXPECT_EQ("0-0-0-0-0-0-1b1b1b1b1b1b", Keys(track));
                EXPECT_EQ("0-0-0-0-0-0-1b1b1b1b1b1b", Keys(conductor));
                // The tool itself keeps the all-staves answer after the command.
                EXPECT_FALSE(tool.IsAllStaves() == FALSE);
            });
    bAll = FALSE;
    // The count and kind are still one flat from the case before. The range ends at the start of
    // measure 6, so 2 to 5 change and measure 6 goes back to no accidentals.
    RunCase("a range ending at a measure start stops the measure before", true,
            [&] {
                SelectRange(2, 6, 0);
                tool.ShowContextMenu();
            },
            [&] {
                EXPECT_EQ(2, nAsked[0]);
                EXPECT_EQ(5, nAsked[1]);
                EXPECT_EQ("0-0-1b1b1b1b0-0-0-0-0-0-", Keys(track));
            });
    messages.clear();
    RunCase("Shift+Enter without a range asks for a click", false,
            [&] { tool.ShowContextMenu(); },
            [&] {
                EXPECT_EQ((std::vector<std::string>{
                              "Click location in score where you wish to insert key signature."}),
                          messages);
            });

    // A key that lasts from measure 5 to 8: Shift+Enter on it asks for 5 to 8.
    song->BeginTransaction("Key", 0);
    // Two neighbouring keys, three sharps on 5 to 8 and one sharp on 9 to 11, give the run a
    // definite end. This step is outside RunCase and so stays in the song for the cases that
    // follow.
    track->SetKeySignatureRange(5, 8, 3, ACC_SHARP, true, false);
    track->SetKeySignatureRange(9, 11, 1, ACC_SHARP, true, false);
    song->EndTransaction(-1, TRUE);
    view->GetScore()->WaitForRepaginationPause();
    frame->GetMouseModeMgr().OnSelectMode();
    CMeasure* pMeasure = view->GetScore()->GetStaffMeasure(track, 5);
    ASSERT_NE(nullptr, pMeasure);
    ASSERT_NE(nullptr, pMeasure->FindKeySigCell());
    nCount = 4;
    nKind = ACC_SHARP;
    RunCase("Shift+Enter on a key signature covers the run of its key", true,
            [&] {
                // The selection is made inside the case because RunCase clears whatever was
                // selected before it.
                view->GetScore()->SelectNotation(pMeasure->FindKeySigCell(), FALSE);
                tool.ShowContextMenu();
            },
            [&] {
                EXPECT_EQ(5, nAsked[0]);
                EXPECT_EQ(8, nAsked[1]);
                EXPECT_EQ("0-0-0-0-0-4#4#4#4#1#1#1#", Keys(track));
            });
    frame->GetMouseModeMgr().OnAddMode();
    nCount = 0;
    nKind = ACC_NONE;
    bCancel = FALSE;
    // The answer says no naturals, yet the tool must end up with them on, as the new key has no
    // accidentals. Only measures 6 and 7 change; 5 and 8 keep the three sharps around them.
    RunCase("C major always cancels with naturals", true,
            [&] {
                SelectRange(6, 8, 0);
                tool.ShowContextMenu();
            },
            [&] {
                EXPECT_TRUE(tool.IsNaturalCancel());
                EXPECT_EQ("0-0-0-0-0-3#0-0-3#1#1#1#", Keys(track));
                EXPECT_NE(0, track->GetMeasure(6, nullptr, false)->GetKeyMark());
            });
}

// The alto clef from measure 9 on is the barrier: a clef set earlier is expected to run up to
// measure 8 and leave it alone. Bass and treble are picked by command before the clicks that use
// them.
TEST_F(SignatureToolTest, ClefsAtStartsInsideAndOverRanges) {
    auto& tool = ToolOf<CClefTool>(ToolKind::Clef);
    Choose(300, &tool);
    // Measures 9 on are alto.
    song->BeginTransaction("Alto", 0);
    track->SetClefRange(song->GetUndoManager(), 9, 11, 867);
    song->EndTransaction(-1, TRUE);
    view->GetScore()->WaitForRepaginationPause();
    ASSERT_EQ("tttttttttaaa", Clefs());
    int nAsked = 0;
    int nDialogClef = 1377;
    CClefRequest::s_hook = [&](CClefRequest& r) {
        // The count is never reset, so the 1 expected later also shows that the two bass clicks
        // before it opened no dialog.
        ++nAsked;
        EXPECT_EQ(1377, r.m_nClef);
        r.m_nClef = nDialogClef;
        return IDOK;
    };

    tool.OnCmdMsg(9001, CmdCode::Command, nullptr);
    RunCase("a bass clef at the start of measure 5 runs to the alto", true,
            [&] { ClickMeasure(5, 0, 4); },
            [&] {
                EXPECT_TRUE(tool.GetHitRecord().time.IsMeasureStartSentinel() ||
                            tool.GetHitRecord().time.GetTicks() == 0);
                EXPECT_EQ("tttttbbbbaaa", Clefs());
            });
    // The per-measure letters stay the same here. The new clef is looked up at the time the tool
    // itself recorded for the hit, not at the 960 ticks aimed for.
    RunCase("a click inside a measure adds a change there", true, [&] { ClickMeasure(1, 960, 0); },
            [&] {
                ASSERT_TRUE(tool.GetHitRecord().time.IsOrdinary());
                EXPECT_GT(tool.GetHitRecord().time.GetTicks(), 0);
                EXPECT_EQ("tttttttttaaa", Clefs());
                EXPECT_EQ(354, track->GetMeasure(1, nullptr, false)
                                   ->GetClefAt(tool.GetHitRecord().time, true));
            });
    tool.OnCmdMsg(9000, CmdCode::Command, nullptr);
    RunCase("treble on a treble measure asks, and treble again changes nothing", false,
            [&] { ClickMeasure(2, 0, 4); },
            [&] {
                EXPECT_EQ(1, nAsked);
                EXPECT_EQ("tttttttttaaa", Clefs());
            });
    // The treble command is still chosen, so the click asks again, and this time the answer
    // differs from the clef in place. It fills measures 2 to 8.
    nDialogClef = 355;
    RunCase("the dialog's other clef goes in", true, [&] { ClickMeasure(2, 0, 4); },
            [&] { EXPECT_EQ("ttnnnnnnnaaa", Clefs()); });

    // The proposal is checked first and then narrowed to measures 2 to 4, so the treble has to
    // come back at measure 5.
    CClefRangeRequest::s_hook = [&](CClefRangeRequest& r) {
        EXPECT_EQ(track, r.m_pTrack);
        EXPECT_EQ(0, r.m_nFirst);
        EXPECT_EQ(11, r.m_nLast);
        r.m_nFirst = 2;
        r.m_nLast = 4;
        r.m_nClef = 354;
        return IDOK;
    };
    RunCase("set clef in range proposes the whole song on the first staff", true,
            [&] { tool.OnCmdMsg(ID_CLEF_IN_RANGE, CmdCode::Command, nullptr); },
            [&] { EXPECT_EQ("ttbbbttttaaa", Clefs()); });

    // "d" on a melody staff's clef: disabled; on a drum staff it sets the drum clef.
    frame->GetMouseModeMgr().OnSelectMode();
    // The clef is looked up again on every call, so no pointer to it is kept across the
    // transaction and the relayout.
    auto selectFirstClef = [&] {
        view->GetScore()->ClearSelection(FALSE);
        CMeasure* pMeasure = view->GetScore()->GetStaffMeasure(track, 0);
        ASSERT_NE(nullptr, pMeasure);
        ASSERT_NE(nullptr, pMeasure->FindStartClef());
        view->GetScore()->SelectNotation(pMeasure->FindStartClef(), FALSE);
    };
    selectFirstClef();
    CCmdUI drum(ID_CLEF_DRUM);
    tool.OnCmdMsg(ID_CLEF_DRUM, CmdCode::UpdateUI, &drum);
    // The fallback is the opposite of the expected value, so the check fails if the tool never
    // sets the state. The checks on the treble command and the drum staff work the same way.
    EXPECT_EQ(FALSE, drum.m_enabled.value_or(TRUE));
    CCmdUI treble(9000);
    tool.OnCmdMsg(9000, CmdCode::UpdateUI, &treble);
    EXPECT_EQ(1, treble.m_check.value_or(-1));
    song->BeginTransaction("Drums", 0);
    track->SetPercussionOptions(song->GetUndoManager(), true, 1, true, 0);
    // All twelve measures go back to treble, the alto ones too, so that the drum clef is a real
    // change.
    track->SetClefRange(song->GetUndoManager(), 0, 11, 1377);
    song->EndTransaction(-1, TRUE);
    view->GetScore()->WaitForRepaginationPause();
    selectFirstClef();
    // A fresh object, so that the disabled state from the melody staff cannot carry over.
    drum = CCmdUI(ID_CLEF_DRUM);
    tool.OnCmdMsg(ID_CLEF_DRUM, CmdCode::UpdateUI, &drum);
    EXPECT_EQ(TRUE, drum.m_enabled.value_or(FALSE));
    RunCase("the drum clef on a drum staff", true,
            [&] {
                selectFirstClef();
                tool.OnCmdMsg(ID_CLEF_DRUM, CmdCode::Command, nullptr);
            },
            [&] { EXPECT_EQ('d', Clefs()[0]); });
}

// The same rows check the mapping in both directions and, by index, the typed keys, so the order
// of rows and keys must match the tool's table.
TEST(ClefToolTable, CommandsCodesAndTypedKeys) {
    const std::pair<UINT, int> rows[] = {{9000, 1377}, {9001, 354},  {9002, 867}, {9003, 355},
                                         {9004, 1380}, {9005, 1381}, {9006, 96}};
    for (const auto& [command, clef] : rows) {
        EXPECT_EQ(clef, CClefTool::ClefOfCommand(command));
        EXPECT_EQ(command, CClefTool::CommandOfClef(clef));
    }
    // An unknown command falls back to treble, while an unknown clef has no command and gives 0.
    EXPECT_EQ(1377, CClefTool::ClefOfCommand(9007));
    EXPECT_EQ(0u, CClefTool::CommandOfClef(1234));
    CClefTool tool(nullptr);
    int nCount = 0;
    const CKeyCommand* pTable = tool.GetKeyCommandTable(&nCount);
    const char* keys[] = {"t", "b", "a", "n", "8va", "8vb", "d"};
    // Stops the test before the loop could index past the seven rows and keys.
    ASSERT_EQ(7, nCount);
    for (int i = 0; i < nCount; ++i) {
        EXPECT_STREQ(keys[i], pTable[i].keys);
        EXPECT_EQ(rows[i].first, pTable[i].command);
    }
}

// The meter is cut at a length in ticks into the part that fits and the rest. 6/4 is 2880 ticks,
// and cut at 1920 it leaves 960, which is 2/4. 2/2 cut at 720 has to go down to eighths of 240
// ticks: three fit and five are left.
TEST(MeterToolRules, SplittingAMeterAtALength) {
    struct Case {
        METER meter;
        int nLength;
        const char* fit;
        const char* rest;
    } cases[] = {
        {k64, 1920, "4/4", "2/4"},
        {METER::FromGroups(2, 0, 0, 0, 2), 720, "3/8", "5/8"},
        {METER::FromGroups(7, 0, 0, 0, 8), 1440, "6/8", "1/8"},
    };
    for (const Case& c : cases) {
        METER fit, fitGrouping, rest, restGrouping;
        ASSERT_TRUE(
            CMeterTool::SplitMeterAtLength(c.meter, c.nLength, fit, fitGrouping, rest, restGrouping));
        EXPECT_EQ(c.fit, fit.FormatNumerator() + "/" + std::to_string(fit.m_denominator));
        EXPECT_EQ(c.rest, rest.FormatNumerator() + "/" + std::to_string(rest.m_denominator));
    }
    METER a, b, c, d;
    // 1440 is the whole of 3/4 and leaves no rest, and 0 leaves nothing that fits; both are
    // refused, as a split needs two parts.
    EXPECT_FALSE(CMeterTool::SplitMeterAtLength(k34, 1440, a, b, c, d));
    EXPECT_FALSE(CMeterTool::SplitMeterAtLength(k34, 0, a, b, c, d));
}

} // namespace
} // namespace QV::test
