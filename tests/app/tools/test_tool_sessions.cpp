// Random user sessions over the 29 tools on an engraved score: seeded clicks and drags at
// random measures, times and heights on the staff, the current tool's typed keys, letters
// held with the arrows, Delete, Esc, Undo and Redo as the document runs them, mode and tool
// switches and paints. Every step that adds an undo step is checked at once: its undo gives
// the bytes before it, its redo the bytes after, and it changed something. A failing seed
// prints its steps; QUILLORA_SESSION_SEED=n replays one (tests/common/RandomSession.h).
#include "StructureTestSupport.h"
#include "ToolTestSupport.h"

#include "tests/common/RandomSession.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/services/ShellContext.h"
#include "app/tools/NoteTool.h"
#include "app/tools/ToolTables.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/music/Location.h"
#include "platform/gdi/DC.h"
#include "platform/ui/HeldKeys.h"

#include <QTest>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {
namespace {

using session::Random;
using session::StepLog;

// The seeds CI runs, of 40 steps each: each step engraves as the document does, so a seed
// costs a few seconds under the sanitizers, and each of the four shards takes about three
// minutes on a loaded machine. QUILLORA_SESSION_SEEDS runs more.
constexpr long kCiSeeds = 200;

// The engine errors of known faults, allowed until they are mended (by their place): none
// at present.
bool IsKnownEngineError(const std::string&) {
    return false;
}

// Undo steps with a known fault, allowed until it is mended: none at present.
bool IsKnownStepFault(const std::string&) {
    return false;
}

class ToolSession : public ToolFixture {
public:
    // Eight measures; measure 2 holds G, a rest, B and C, measure 3 D, C and a half-note B.
    ToolSession() : ToolFixture(4, 900, 600) {
        // A command's start (and a roll-back) pauses the views' workers, and its end has
        // the views engrave what it changed, inside its undo step, as the program's
        // documents have them do.
        song->SetCallbacks(StructurePauseBeforeCommand, StructureEngraveAfterCommand, doc.get());
        view->GetScore()->BeginCommand("Notes", 0);
        Note(2, 0, 74, 480);
        Note(2, 480, 72, 480);
        Note(2, 960, 71, 960);
        view->GetScore()->UpdateNotation(-1, TRUE);
        Settle();
        // The notes above were written without recording: the session starts, as an opened
        // file does, with an empty history.
        Undo()->Clear();
        CHeldKeys::Instance().Install();
        // The entry voice is the program's, not the window's: each seed starts in the one
        // voice, as when it runs alone.
        CNoteTool::SetEntryVoice(0);
    }
    void TestBody() override {}


    // The window point of a location on the staff, at a height from the staff's top.
    bool PointAt(int nMeasure, int nTicks, int nHeight, QPoint& out) {
        CToolDCPtr dc(view->CreateDurevaDC());
        CStaff* pStaff = nullptr;
        Score()->FindStaffAndMeasure(track, nMeasure, &pStaff, nullptr);
        CPage* pPage = view->GetCurrentPage();
        if (pStaff == nullptr || pPage == nullptr)
            return false;
        POINT p{0, 0};
        pPage->GetLocationPoint(p, dc.get(), pStaff, CLocation(nMeasure, TIMEVALUE(nTicks)), 0,
                                nHeight);
        dc->GetDC()->LPtoDP(&p);
        out = QPoint(p.x, p.y);
        return true;
    }


    void Run(long nSeed, int nSteps);

private:
    bool NewMarkFollowsMouse() {
        CTool* pTool = Mgr().GetCurrentToolPtr();
        return view->IsHandleDragRunning() ||
               (pTool != nullptr && pTool->IsDraggingNewObject() != FALSE);
    }
    void Act(Random& random);
    void Click(Random& random, bool bDouble);
    void Drag(Random& random);
    void TypeKeys(Random& random);
    void HoldLetterWithArrows(Random& random);
    void ChooseTool(Random& random);
    bool RandomPoint(Random& random, QPoint& point, std::string& where);

    CCollectedMessages m_userMessages{messages};
    // The views ask the frame whether it is in add mode, as the program's views ask its
    // main window.
    CViewsAskFrameForMode m_mode{frame.get()};
    bool m_bHistoryMove = false;
};

// The heights on the staff (logical units from its top) that the clicks aim at: far above,
// above, the lines and spaces, below, far below.
const int kHeights[] = {-240, -160, -100, -60, -30, 0, 16, 32, 48, 64, 80, 96, 112, 128,
                        160, 200, 260, 320, 400, 480, 560};

bool ToolSession::RandomPoint(Random& random, QPoint& point, std::string& where) {
    const int nMeasure = random.Below(8);
    const int nTicks = random.Below(8) * 240;
    const int nHeight = kHeights[random.Below(static_cast<int>(std::size(kHeights)))];
    where = "measure " + std::to_string(nMeasure) + " tick " + std::to_string(nTicks) +
            " height " + std::to_string(nHeight);
    return PointAt(nMeasure, nTicks, nHeight, point);
}

void ToolSession::Click(Random& random, bool bDouble) {
    QPoint point;
    std::string where;
    if (!RandomPoint(random, point, where))
        return;
    const bool bShift = random.Chance(10);
    StepLog::Running().Step(std::string(bDouble ? "double click" : "click") +
                            (bShift ? " with Shift" : "") + " at " + where);
    const Qt::KeyboardModifiers mods = bShift ? Qt::ShiftModifier : Qt::NoModifier;
    if (bDouble)
        QTest::mouseDClick(view.get(), Qt::LeftButton, mods, point);
    else
        QTest::mouseClick(view.get(), Qt::LeftButton, mods, point);
}

void ToolSession::Drag(Random& random) {
    QPoint from, to;
    std::string fromText, toText;
    if (!RandomPoint(random, from, fromText) || !RandomPoint(random, to, toText))
        return;
    StepLog::Running().Step("drag from " + fromText + " to " + toText);
    QTest::mousePress(view.get(), Qt::LeftButton, Qt::NoModifier, from);
    QApplication::processEvents();
    for (int i = 1; i <= 3; ++i)
        QTest::mouseMove(view.get(), from + (to - from) * i / 3);
    QTest::mouseRelease(view.get(), Qt::LeftButton, Qt::NoModifier, to);
}

void ToolSession::TypeKeys(Random& random) {
    CTool* pTool = Mgr().GetCurrentToolPtr();
    int nCount = 0;
    const CKeyCommand* pTable = pTool != nullptr ? pTool->GetKeyCommandTable(&nCount) : nullptr;
    std::string keys;
    if (pTable != nullptr && nCount > 0 && random.Chance(80)) {
        keys = pTable[random.Below(nCount)].keys;
    } else {
        static const char kAny[] = "abcdefgx0123456789.,<>|{[%$+-/ ";
        keys = std::string(1, kAny[random.Below(sizeof kAny - 1)]);
    }
    StepLog::Running().Step("type \"" + keys + "\"");
    for (char ch : keys)
        QTest::keyClick(view.get(), ch);
}

void ToolSession::HoldLetterWithArrows(Random& random) {
    static const char kLetters[] = "PELADCSVRHF";
    const char letter = kLetters[random.Below(sizeof kLetters - 1)];
    static const Qt::Key kArrows[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down,
                                      Qt::Key_Return};
    static const char* const kArrowNames[] = {"Left", "Right", "Up", "Down", "Enter"};
    std::vector<int> arrows;
    for (int i = random.Below(3) + 1; i > 0; --i)
        arrows.push_back(random.Below(5));
    std::string what = std::string("hold ") + letter + " with";
    for (int a : arrows)
        what += std::string(" ") + kArrowNames[a];
    StepLog::Running().Step(what);
    QTest::keyPress(view.get(), letter);
    for (int a : arrows)
        QTest::keyClick(view.get(), kArrows[a]);
    QTest::keyRelease(view.get(), letter);
}

void ToolSession::ChooseTool(Random& random) {
    const CToolIdentity* pTools = GetToolIdentities();
    const CToolIdentity& tool = pTools[random.Below(kToolCount)];
    if (tool.command == 0)
        return;
    StepLog::Running().Step(std::string("choose the tool ") + tool.className);
    if (!frame->IsAddMode())
        frame->GetMouseModeMgr().OnAddMode();
    Palette().OnToolCommand(tool.command);
}

void ToolSession::Act(Random& random) {
    const int nRoll = random.Below(100);
    if (nRoll < 12) {
        ChooseTool(random);
    } else if (nRoll < 16) {
        const bool bAdd = random.Chance(50);
        StepLog::Running().Step(bAdd ? "add mode" : "select mode");
        if (bAdd)
            frame->GetMouseModeMgr().OnAddMode();
        else
            frame->GetMouseModeMgr().OnSelectMode();
    } else if (nRoll < 40) {
        Click(random, false);
    } else if (nRoll < 43) {
        Click(random, true);
    } else if (nRoll < 55) {
        Drag(random);
    } else if (nRoll < 59) {
        QPoint point;
        std::string where;
        if (RandomPoint(random, point, where)) {
            StepLog::Running().Step("move the mouse to " + where);
            QTest::mouseMove(view.get(), point);
        }
    } else if (nRoll < 70) {
        TypeKeys(random);
    } else if (nRoll < 76) {
        HoldLetterWithArrows(random);
    } else if (nRoll < 80) {
        const bool bLeft = random.Chance(50);
        StepLog::Running().Step(bLeft ? "Left" : "Right");
        QTest::keyClick(view.get(), bLeft ? Qt::Key_Left : Qt::Key_Right);
    } else if (nRoll < 85) {
        StepLog::Running().Step("Delete");
        QTest::keyClick(view.get(), Qt::Key_Delete);
    } else if (nRoll < 88) {
        StepLog::Running().Step("Esc");
        QTest::keyClick(view.get(), Qt::Key_Escape);
    } else if (nRoll < 94) {
        const bool bUndo = random.Chance(65);
        if (Undo()->GetDepth() > 0)
            return; // the document runs neither while a command is open
        StepLog::Running().Step(bUndo ? "Undo" : "Redo");
        m_bHistoryMove = true;
        DocumentUndo(bUndo);
    } else {
        StepLog::Running().Step("paint");
        view->repaint();
    }
}

void ToolSession::Run(long nSeed, int nSteps) {
    Random random(static_cast<std::uint64_t>(nSeed));
    session::ModalAnswerer answerer(random);
    StepLog& log = StepLog::Running();
    log.Begin("tool session", nSeed);
    session::Tally& tally = session::Tally::Process();
    session::HistoryCheck check(log);
    check.AllowKnown(IsKnownStepFault);
    check.Start(*Undo(), Current());
    std::vector<std::string> errors;
    size_t nMessagesSeen = 0;
    for (int nStep = 0; nStep < nSteps && !::testing::Test::HasFailure(); ++nStep) {
        m_bHistoryMove = false;
        try {
            Act(random);
            Settle();
            if (Undo()->GetDepth() == 0 && !NewMarkFollowsMouse()) {
                check.AfterStep(*Undo(), Current(), m_bHistoryMove, [this](bool bUndo) {
                    DocumentUndo(bUndo);
                    return Current();
                });
            }
        } catch (const std::exception& e) {
            // Out of a handler, past the window: what the program's barrier does, here.
            const auto* pEngine = dynamic_cast<const CNotationException*>(&e);
            messages.push_back(std::string("escaped: ") +
                               (pEngine != nullptr ? pEngine->GetText() : e.what()));
            try {
                while (Undo()->GetDepth() > 0)
                    song->AbortTransaction(10000);
                Settle();
            } catch (const CNotationException& again) {
                messages.push_back("escaped: " + again.GetText());
            }
        }
        for (; nMessagesSeen < messages.size(); ++nMessagesSeen) {
            const std::string& text = messages[nMessagesSeen];
            log.Note("message: " + text);
            if (!session::IsEngineFault(text) && text.rfind("escaped: ", 0) != 0)
                continue;
            errors.push_back(text);
            tally.Error(text, nSeed);
            if (!IsKnownEngineError(text))
                ADD_FAILURE() << "engine error \"" << text << "\"\n" << log.Text();
        }
        // With a command open (a new mark's drag) the step is checked once it ends.
    }
    tally.nSeeds += 1;
    tally.nSteps += nSteps;
    tally.nUndoSteps += check.nUndoSteps;
    tally.nInexact += check.nInexact;
    tally.nEmptySteps += check.nEmpty;
    tally.nUnrecorded += check.nUnrecorded;
    if (check.nUnrecorded > 0)
        errors.push_back("changed without an undo step x" + std::to_string(check.nUnrecorded));
    session::Tally::AppendSeed("tools", nSeed, nSteps, check.nUndoSteps, check.nInexact,
                               check.nEmpty, errors);
    if (session::EnvNumber("QUILLORA_SESSION_SEED", 0) > 0)
        std::fputs(log.Text().c_str(), stdout);
    log.End();
}

class ToolSessions : public ::testing::TestWithParam<session::SeedBlock> {};

TEST_P(ToolSessions, EveryUndoStepIsExactAndNoEngineErrorReachesTheUser) {
    const int nSteps = static_cast<int>(session::EnvNumber("QUILLORA_SESSION_STEPS", 40));
    for (long nSeed = GetParam().first; nSeed < GetParam().first + GetParam().count; ++nSeed) {
        try {
            auto s = std::make_unique<ToolSession>();
            s->Run(nSeed, nSteps);
            try {
                s.reset();
            } catch (const CNotationException& e) {
                s.release(); // half destroyed: left as it is
                ADD_FAILURE() << "closing the score view after seed " << nSeed << " threw \""
                              << e.GetText() << "\"";
            }
        } catch (const CNotationException& e) {
            ADD_FAILURE() << "seed " << nSeed << ": \"" << e.GetText() << "\" escaped";
        }
        if (HasFailure())
            break;
    }
    const session::Tally& tally = session::Tally::Process();
    std::printf("tool sessions: %ld seeds, %ld steps, %ld undo steps checked, %ld inexact, "
                "%ld empty, %ld changes without an undo step\n",
                tally.nSeeds, tally.nSteps, tally.nUndoSteps, tally.nInexact, tally.nEmptySteps,
                tally.nUnrecorded);
    for (const auto& [text, n] : tally.errors)
        std::printf("  %ld x \"%s\" (first: seed %ld)\n", n, text.c_str(),
                    tally.seedOfError.at(text));
}

// Seeds that found faults, each run in CI beside the range below: a press of another tool
// while a text was typed (107, 116), the page view's engraving of a measure that the
// session's own setup had left unengraved (269), deletes redone to other bytes (4029), a
// new slur's drag whose part the page view's layout freed (151), a tie's second part left
// in its measure when the first part's measure was engraved again, and the roll-back of
// that error that freed a text record the layout still read (1115), the ornament tool's
// Delete while another tool's text edit was open (2249), a new mark's drag ended after
// another tool was chosen, whose Undo left the mark's tool taking a mark to follow the
// mouse, and the Delete of a bracket selected in its second system (22, 2060, 2308), the
// accent tool's Delete while another tool's text edit was open (2170), a deleted rest whose
// note's end left an empty slice in the next measure, which a later command's engraving
// took away (115), a note and the rest after it deleted together, the rest's time given to
// the note deleted before it (3044), an upper-voice rest added where the measure had one
// voice, kept as a step that changed nothing (106, 2456), a note entered in the upper voice
// where the measure had one voice, which the layout refused (3153, 5012), an accented note
// deleted, whose slice the engraving after a dropped text edit took away outside any step
// (8605), a volume curve drawn at the value already in effect, whose values all went again
// at the stroke's end, kept as a step that changed nothing (30406), an empty syllable that
// Left made and a click found again, whose edit joined the step of Left and took it away
// when it was left with nothing typed (30046), the velocity for new notes, which the song's
// file keeps, saved by "ls" without an undo step (30219), a note's letter stepped up and
// back down with E held, whose spelling of the letter it shows anyway the engraving took
// away after the step had been kept (51311), and a slur moved Left, then Left, Up and Down
// with H held, whose second Left joined the step of the first before two new steps began:
// the session's check undid only the new ones (70213).
const long kRegressionSeeds[] = {22,   106,  107,  115,  116,   137,   151,   269,   1115,
                                 2060, 2170, 2249, 2308, 2353,  2362,  2456,  3044,  3153,
                                 4029, 5012, 8605, 30046, 30219, 30406, 51311, 70213};

// The CI range (QUILLORA_SESSION_SEEDS for more) in 40 blocks that the shards share, then
// the regression seeds one block each; a replayed seed runs alone.
std::vector<session::SeedBlock> SessionSeedBlocks() {
    std::vector<session::SeedBlock> blocks = session::SeedBlocks(kCiSeeds, 40);
    if (session::EnvNumber("QUILLORA_SESSION_SEED", 0) > 0 ||
        session::EnvNumber("QUILLORA_SESSION_SEEDS", 0) > 0)
        return blocks;
    for (long nSeed : kRegressionSeeds) {
        if (nSeed > kCiSeeds)
            blocks.push_back({nSeed, 1});
    }
    return blocks;
}

INSTANTIATE_TEST_SUITE_P(Seeds, ToolSessions, ::testing::ValuesIn(SessionSeedBlocks()),
                         session::BlockName);

} // namespace
} // namespace QV::test
