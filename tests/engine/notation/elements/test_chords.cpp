// Chords, chord cells and note heads built by hand: their drawing (recorded as text and
// compared with the reviewed drawing, and painted into an image to look at), ledger lines,
// note names per clef, vertical extents, the cell's voice order, and the pitch edits with
// their refusals of pitches outside the MIDI range.
#include "tests/engine/notation/ReviewedDrawing.h"
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/engrave/ENARTICL.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Articult.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace QV::test {
namespace {

struct Head {
    int nStep;
    int nAccidental = kAccNone;
    int nAccidentalX = 0;
    int bLeftColumn = 1;
};

struct ChordPlan {
    int nTicks;
    int x;          // the slice's x in the column
    int nStem;      // 1 up, 2 down, 0 none chosen
    int nNoteValue; // 0 quarter, 1 eighth, .. -1 half, -2 whole
    int nDots;
    int nHeadKind;   // 4 filled, 3 half, 2 whole
    int nStemLength; // staff steps from the outer head
    std::vector<Head> heads;
};

class ChordTest : public MeasureFixture {
public:
    ChordTest() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        ctx = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        system = AddSystem(0, 2, 500, {}, 2500);
        system->m_size.cy = 512;
    }

    // A chord of the voice; the heads' pitches follow their steps (higher step, lower pitch).
    CChord* Build(int m, const ChordPlan& c, int nVoice = 0) {
        CMeasure* pMeasure = system->GetStaff(0)->GetMeasure(m);
        CVerticalSlice* pSlice = Slice(system, m, TIMEVALUE(c.nTicks), c.x);
        CChordCell* pCell = pSlice->GetChordCell(m, system, pMeasure, TRUE);
        auto* pChord = new CChord(pCell, nVoice);
        pChord->m_nStemDirection = c.nStem;
        pChord->m_nNoteValue = c.nNoteValue;
        pChord->m_nDots = c.nDots;
        pChord->m_nNoteHeadKind = c.nHeadKind;
        pChord->m_nKind = CChord::kKindOrdinary;
        int nTop = 127;
        int nBottom = -127;
        for (const Head& h : c.heads) {
            auto* pHead = new CNoteHead(pChord, 80 - h.nStep);
            pHead->m_nStaffStep = h.nStep;
            pHead->m_nAccidental = h.nAccidental;
            pHead->m_nAccidentalX = h.nAccidentalX;
            pHead->m_bLeftColumn = h.bLeftColumn;
            pHead->SetDotOffsets(100, h.nStep % 2 == 0 ? -32 : 0);
            nTop = std::min(nTop, h.nStep);
            nBottom = std::max(nBottom, h.nStep);
        }
        // The stem runs from the outer head away from the notes.
        pChord->m_nStemEndY =
            c.nStem == 1 ? 32 * (nTop - c.nStemLength) : 32 * (nBottom + c.nStemLength);
        return pChord;
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> ctx;
    CSystem* system = nullptr;
};

// Stems up and down, flags, dots, accidentals, ledger lines above and below, a chord in
// seconds (the upper head of the second is displaced to the right of the up stem, the
// lower one left of the down stem), a half and a whole note.
const ChordPlan kSheet[] = {
    {0, 100, 1, 0, 0, 4, 7, {{6}}},                            // quarter, stem up
    {240, 250, 2, 1, 0, 4, 7, {{1, kAccSharp, -90, 0}}},       // eighth, sharp
    {480, 400, 1, 2, 1, 4, 8, {{5}}},                          // dotted sixteenth
    {720, 550, 2, 3, 0, 4, 8, {{-1, kAccFlat, -90, 0}}},       // thirty-second
    {960, 700, 1, 0, 0, 4, 7, {{-5, kAccNatural, -90}, {-3}}}, // ledger lines above
    {1200, 850, 2, 1, 1, 4, 7, {{11, kAccCautionary + kAccSharp, -130, 0}, {13, 16, 0, 0}}},
    {1440, 1000, 1, 0, 0, 4, 7, {{4, 16, 0, 0}, {5, kAccFlat, -90}}}, // second, stem up
    {1680, 1150, 2, -1, 0, 3, 7, {{2, 16, 0, 0}, {3, 16, 0, 1}}},     // second, stem down
};
const ChordPlan kSheetSecond[] = {
    {0, 100, 2, -1, 1, 3, 7, {{2, 16, 0, 0}}},                     // dotted half
    {960, 400, 1, -2, 0, 2, 7, {{9}}},                             // whole: no stem
    {1440, 700, 1, 1, 0, 4, 7, {{12}, {10}, {8}}},                 // chord below the staff
    {1680, 1000, 2, 2, 2, 4, 8, {{-4, 16, 0, 0}, {-2, 16, 0, 0}}}, // double dots, two flags
};

TEST_F(ChordTest, HandBuiltChordsDrawnThroughTheContext) {
    // Spread out: a chord every 300 units.
    int x = 150;
    for (ChordPlan c : kSheet) {
        c.x = x;
        Build(0, c);
        x += 300;
    }
    x = 150;
    for (ChordPlan c : kSheetSecond) {
        c.x = x;
        Build(1, c);
        x += 300;
    }
    const int nZoom = 128;
    const int w = 3900 * 9 * 2 / 64;
    const int h = 1300 * 9 * 2 / 64;
    ExpectReviewedDrawing("chords", w, h, [&](CDC* pDC) { Draw(pDC, nZoom); });
}

// A drum measure: every drum head, filled on quarters and eighths and open on halves and
// wholes, with stems up and down and ledger lines above and below the staff.
TEST_F(ChordTest, DrumHeadsDrawnWithStemsAndLedgerLines) {
    const ChordPlan kDrums[] = {
        {0, 150, 1, 0, 0, 220, 7, {{-3}}},                // X above the staff
        {240, 450, 2, 1, 0, 222, 7, {{11, 16, 0, 0}}},    // plus below the staff, stem down
        {480, 750, 1, 0, 0, 224, 7, {{5}}},               // triangle
        {720, 1050, 2, 0, 0, 226, 7, {{1, 16, 0, 0}}},    // square
        {960, 1350, 1, 0, 0, 228, 7, {{8}, {6}}},         // two diamonds
        {1200, 1650, 2, -1, 0, 219, 7, {{-2, 16, 0, 0}}}, // half notes: open heads
        {1440, 1950, 1, -1, 0, 221, 7, {{12}}},
        {1680, 2250, 2, -1, 0, 223, 7, {{3, 16, 0, 0}}},
    };
    const ChordPlan kDrumsSecond[] = {
        {0, 150, 1, -1, 0, 225, 7, {{7}}},
        {960, 450, 2, -1, 0, 227, 7, {{2, 16, 0, 0}}},
        {1440, 750, 1, -2, 0, 219, 7, {{10}}}, // whole: no stem
    };
    for (const ChordPlan& c : kDrums) {
        Build(0, c);
    }
    for (const ChordPlan& c : kDrumsSecond) {
        Build(1, c);
    }
    ExpectReviewedDrawing("drum-heads", 3900 * 9 * 2 / 64, 1300 * 9 * 2 / 64,
                          [&](CDC* pDC) { Draw(pDC, 128); });
}

TEST_F(ChordTest, LedgerLinePositions) {
    struct Case {
        const char* what;
        int nStem;
        std::vector<int> steps;
        std::set<int> lines;
    } const cases[] = {
        {"inside the staff", 1, {-1, 4, 9}, {}},
        {"on the first line above", 2, {-2}, {-2}},
        {"in the space above it", 2, {-3}, {-2}},
        {"from -6 to -3", 2, {-6, -3}, {-6, -4, -2}},
        {"a single note high above", 1, {-7}, {-6, -4, -2}},
        {"on the first line below", 1, {10}, {10}},
        {"a single note at 13", 1, {13}, {10, 12}},
        {"above and below at once", 1, {-3, 4, 11}, {-2, 10}},
        {"from the staff down to 14", 1, {6, 14}, {10, 12, 14}},
    };
    int nTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChordPlan plan{nTicks, 100 + nTicks / 2, c.nStem, 0, 0, 4, 7, {}};
        for (int s : c.steps) {
            plan.heads.push_back(Head{s});
        }
        CChord* pChord = Build(0, plan);
        const std::vector<int> drawn = pChord->GetLedgerLinePositions();
        EXPECT_EQ(c.lines, std::set<int>(drawn.begin(), drawn.end()));
        RECT r;
        EXPECT_EQ(!c.lines.empty(), pChord->GetLedgerLinesRect(ctx.get(), &r) != FALSE);
        if (!c.lines.empty()) {
            EXPECT_EQ(32 * *c.lines.begin(), r.top);
            EXPECT_EQ(32 * *c.lines.rbegin() + ctx->Metrics().lineThicknessLog, r.bottom);
        }
        nTicks += 120;
    }
}

TEST_F(ChordTest, NoteNamesPerClef) {
    struct Case {
        int nClef;
        int nStep;
        int nAccidental;
        char letter;
        int nReported;
    } const cases[] = {
        {CLEF_TREBLE, 0, kAccNone, 'F', kAccNone},
        {CLEF_TREBLE, -1, kAccSharp, 'G', kAccSharp},
        {CLEF_TREBLE, -9, kAccFlat, 'A', kAccFlat},
        {CLEF_TREBLE, 10, kAccNatural, 'C', kAccNatural},
        {CLEF_TREBLE_8VA, 8, kAccDoubleSharp, 'E', kAccDoubleSharp},
        {CLEF_TREBLE_8VB, 4, kAccDoubleFlat, 'B', kAccDoubleFlat},
        {CLEF_BASS, 0, kAccNone, 'A', kAccNone},
        {CLEF_BASS, 8, kAccCautionary + kAccNatural, 'G', kAccNone},
        {CLEF_TENOR, 0, 16 + kAccNatural, 'E', kAccNone},
        {CLEF_ALTO, 0, kAccCautionary + kAccSharp, 'G', kAccSharp},
        {CLEF_ALTO, 4, kAccNone, 'C', kAccNone},
        {CLEF_PERCUSSION, 3, kAccSharp, ' ', kAccNone},
        {CLEF_NONE, 3, kAccSharp, ' ', kAccNone},
    };
    int nTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nClef) + " at " + std::to_string(c.nStep));
        CChord* pChord = Build(0, {nTicks, 100, 1, 0, 0, 4, 7, {{c.nStep, c.nAccidental}}});
        pChord->m_nClef = c.nClef;
        char letter = 0;
        int nAccidental = 0;
        pChord->GetFirstNoteHead()->GetNoteName(&letter, &nAccidental);
        EXPECT_EQ(c.letter, letter);
        EXPECT_EQ(c.nReported, nAccidental);
        nTicks += 60;
    }
    // One line per note, the top note first.
    CChord* pChord = Build(1, {0,
                               100,
                               1,
                               0,
                               0,
                               4,
                               7,
                               {{-1, kAccDoubleSharp},
                                {1, kAccFlat},
                                {3, kAccNatural},
                                {5, kAccSharp},
                                {7, kAccDoubleFlat}}});
    std::string text;
    pChord->FormatNoteNames(&text);
    EXPECT_EQ("G##\nEb\nC\nA#\nFbb", text);
    // A clef that names no notes is the engine's assertion.
    pChord->m_nClef = 1;
    char letter = 0;
    int nAccidental = 0;
    EXPECT_THROW(pChord->GetFirstNoteHead()->GetNoteName(&letter, &nAccidental),
                 CNotationException);
}

TEST_F(ChordTest, VerticalExtents) {
    const int nStaffHeight = ctx->Metrics().staffHeightLog;
    struct Case {
        const char* what;
        ChordPlan plan;
        RECT articulation; // empty: none
        BOOL bClamp;
        int nTop, nBottom, nAbove, nBelow;
    } const cases[] = {
        {"no note heads", {0, 100, 1, 0, 0, 4, 7, {}}, {}, TRUE, 0, 0, 0, 0},
        {"stem up: stem end to the bottom note",
         {0, 100, 1, 0, 0, 4, 7, {{3}, {5}}},
         {},
         FALSE,
         32 * (3 - 7),
         32 * 6,
         0,
         0},
        {"stem down: a staff space above the top note to the stem end",
         {0, 100, 2, 0, 0, 4, 7, {{2}, {4}}},
         {},
         FALSE,
         32 * 3 - 64,
         32 * 11,
         0,
         0},
        {"an articulation above raises the top",
         {0, 100, 2, 0, 0, 4, 7, {{2}}},
         {0, -100, 40, -60},
         FALSE,
         -100,
         32 * 9,
         132,
         0},
        {"an articulation inside changes nothing",
         {0, 100, 2, 0, 0, 4, 7, {{2}}},
         {0, 40, 40, 60},
         FALSE,
         32,
         32 * 9,
         0,
         0},
        {"clamped to the staff",
         {0, 100, 1, 0, 0, 4, 4, {{4}}},
         {},
         TRUE,
         0,
         nStaffHeight,
         0,
         nStaffHeight - 160},
        {"clamped, a stem above the staff stays",
         {0, 100, 1, 0, 0, 4, 7, {{2}}},
         {},
         TRUE,
         32 * -5,
         nStaffHeight,
         0,
         nStaffHeight - 96},
    };
    int nTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChordPlan plan = c.plan;
        plan.nTicks = nTicks;
        CChord* pChord = Build(0, plan);
        if (!IsRectEmpty(&c.articulation)) {
            auto* pArticulation = new CArticulation(pChord);
            pArticulation->m_rect = c.articulation;
        }
        int t = -1, b = -1, above = -1, below = -1;
        pChord->GetVerticalExtent(ctx.get(), c.bClamp, TRUE, FALSE, &t, &b, &above, &below);
        EXPECT_EQ(c.nTop, t);
        EXPECT_EQ(c.nBottom, b);
        EXPECT_EQ(c.nAbove, above);
        EXPECT_EQ(c.nBelow, below);
        nTicks += 120;
    }
}

TEST_F(ChordTest, CellsAnswerTheirVoicesInOrder) {
    const int nMiddle = ctx->GetStaffLineY(4, TRUE);
    const int nStaffHeight = ctx->Metrics().staffHeightLog;
    CMeasure* pMeasure = system->GetStaff(0)->GetMeasure(0);
    // An empty cell lies at the middle line, or over the whole staff when clamped.
    CChordCell* pEmpty =
        Slice(system, 0, TIMEVALUE(0), 100)->GetChordCell(0, system, pMeasure, TRUE);
    int t = 0, b = 0;
    pEmpty->GetVerticalExtent(ctx.get(), FALSE, &t, &b);
    EXPECT_EQ(nMiddle, t);
    EXPECT_EQ(nMiddle, b);
    pEmpty->GetVerticalExtent(ctx.get(), TRUE, &t, &b);
    EXPECT_EQ(0, t);
    EXPECT_EQ(nStaffHeight, b);
    // A rest alone counts as empty; its fermata is listed by the cell.
    CChord* pRest =
        pMeasure->GetOrCreateChord(TIMEVALUE(0), 0, true, -1, nullptr, nullptr, true, false);
    ASSERT_TRUE(pRest->IsRest());
    EXPECT_EQ(pRest, pMeasure->GetOrCreateChord(TIMEVALUE(0), 0, false, -1, nullptr, nullptr, true,
                                                false));
    auto* pFermata = new CArticulation(pRest);
    pEmpty->GetVerticalExtent(ctx.get(), FALSE, &t, &b);
    EXPECT_EQ(nMiddle, t);
    struct Lister : CListDescendentInfo {
        Lister() : CListDescendentInfo(kIterator) {}
        BOOL Visit(CNotation* p) override {
            seen.push_back(p);
            return TRUE;
        }
        std::vector<CNotation*> seen;
    } lister;
    pEmpty->ListDescendents(&lister);
    EXPECT_EQ((std::vector<CNotation*>{pRest, pFermata}), lister.seen);

    // Upper voice made after the lower one: the list runs newest first, the walk of
    // notes upper voice first.
    CChord* pLower = Build(0, {480, 300, 2, 0, 0, 4, 7, {{5}, {7}}}, 2);
    CChord* pUpper = Build(0, {480, 300, 1, 0, 0, 4, 7, {{0}, {2}}}, 1);
    CChordCell* pCell = pUpper->GetCell();
    EXPECT_EQ(pUpper, pCell->GetChord(3));
    EXPECT_EQ(pLower, pCell->GetChord(2));
    EXPECT_EQ(nullptr, pCell->GetChord(0));
    std::vector<int> steps;
    CChordCellNoteIterator it;
    for (CNoteHead* p = it.First(pCell, FALSE); p != nullptr; p = it.Next()) {
        steps.push_back(p->m_nStaffStep);
    }
    EXPECT_EQ((std::vector<int>{0, 2, 5, 7}), steps);
    EXPECT_EQ(pUpper->GetFirstNoteHead(), pCell->GetTopNoteHead());
    EXPECT_EQ(pLower->GetNoteHeads()[1], pCell->FindNoteHeadAtPosition(7));
    EXPECT_EQ(nullptr, pCell->FindNoteHeadAtPosition(6));
    pCell->GetVerticalExtent(ctx.get(), FALSE, &t, &b);
    EXPECT_EQ(32 * (0 - 7), t);
    EXPECT_EQ(32 * (7 + 7), b);

    // With a voice-0 chord only its notes are walked.
    CChord* pSingle = Build(1, {0, 100, 1, 0, 0, 4, 7, {{3}, {6}}}, 0);
    Build(1, {0, 100, 2, 0, 0, 4, 7, {{8}}}, 2);
    steps.clear();
    for (CNoteHead* p = it.First(pSingle->GetCell(), FALSE); p != nullptr; p = it.Next()) {
        steps.push_back(p->m_nStaffStep);
    }
    EXPECT_EQ((std::vector<int>{3, 6}), steps);
}

TEST_F(ChordTest, EqualPitchesKeepTheirOrderAndStemlessValues) {
    CChord* pChord = Build(0, {0, 100, 1, -2, 0, 2, 7, {}});
    auto* a = new CNoteHead(pChord, 64);
    auto* b = new CNoteHead(pChord, 67);
    auto* c = new CNoteHead(pChord, 64);
    EXPECT_EQ((std::vector<CNoteHead*>{b, a, c}), pChord->GetNoteHeads());
    EXPECT_EQ(b, pChord->GetFirstNoteHead());
    EXPECT_EQ(c, pChord->GetLastNoteHead());
    EXPECT_EQ(a, pChord->FindNoteHeadByPitch(64));
}

// A chord whose two notes are the fixture song's (60 and 64), linked to their engravings.
class PitchEditTest : public ChordTest {
public:
    PitchEditTest() {
        chord = Build(0, {0, 100, 1, 0, 0, 4, 7, {}});
        std::vector<CEventNoteOn*> ons;
        for (CEvent* p = track->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (p->IsKindOf(RUNTIME_CLASS(CEventNoteOn))) {
                ons.push_back(static_cast<CEventNoteOn*>(p));
            }
        }
        CEventNoteOn* pFirst = ons.at(0);
        CEventNoteOn* pSecond = ons.at(1);
        low = new CNoteHead(chord, 5, 60, Engrave(pFirst));
        high = new CNoteHead(chord, 4, 64, Engrave(pSecond));
    }
    CChord* chord = nullptr;
    CNoteHead* low = nullptr;
    CNoteHead* high = nullptr;
};

TEST_F(PitchEditTest, TranspositionsInRangeAreUndoneExactly) {
    ASSERT_EQ(high, chord->GetFirstNoteHead());
    const Bytes before = Current();
    ASSERT_TRUE(chord->TransposeBy(63));
    EXPECT_EQ(127, high->GetPitch());
    EXPECT_EQ(123, low->GetPitch());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
    ASSERT_TRUE(chord->TransposeBy(-60));
    EXPECT_EQ(0, low->GetPitch());
    ASSERT_TRUE(undo.Undo());
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(PitchEditTest, PitchesOutsideTheMidiRangeAreRefused) {
    struct Case {
        const char* what;
        std::function<BOOL()> edit;
    } const cases[] = {
        // The top note alone would be 128: refused before anything changed.
        {"a chord raised past 127", [&] { return chord->TransposeBy(64); }},
        // The top note goes to 3 first; the bottom note's -1 rolls it back.
        {"a chord lowered below 0", [&] { return chord->TransposeBy(-61); }},
        {"a chord raised by a byte's wrap", [&] { return chord->TransposeBy(256); }},
        {"one note to 128", [&] { return high->ChangePitch(128, FALSE); }},
        {"one note to -1", [&] { return low->ChangePitch(-1, FALSE); }},
        {"inside a command", [&] { return low->SetPitchInTransaction(Undo(), 200, FALSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = Current();
        const int nUndoSteps = undo.GetTransactionCount();
        ClearLastError();
        EXPECT_FALSE(c.edit());
        EXPECT_EQ(CChord::kErrorPitchRange, GetLastError(nullptr));
        EXPECT_TRUE(SameBytes(before, Current()));
        EXPECT_EQ(nUndoSteps, undo.GetTransactionCount());
        EXPECT_EQ(64, high->GetPitch());
        EXPECT_EQ(60, low->GetPitch());
    }
}

TEST_F(PitchEditTest, WrittenPitchIsClampedAfterTheTransposition) {
    struct Case {
        const char* what;
        int nTransposition;
        BOOL bTransposedDisplay;
        int nOctaveShift;
        int nPitch; // of the low note
        int nWritten;
    } const cases[] = {
        {"concert display", 5, FALSE, 0, 60, 60},
        {"transposed display", 5, TRUE, 0, 60, 55},
        {"a low note does not wrap", 5, TRUE, 0, 2, 0},
        {"a down transposition", -12, TRUE, 0, 120, 127},
        {"an octave line over a high note, then transposed down", 12, TRUE, 12, 125, 125},
        {"an octave line over a high note, concert", 0, FALSE, 12, 125, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        track->SetTransposition(nullptr, c.nTransposition);
        score->m_nArrangementValue = c.bTransposedDisplay ? 1 : 0;
        low->m_nOctaveShift = c.nOctaveShift;
        ASSERT_TRUE(low->SetPitchInTransaction(nullptr, c.nPitch, FALSE));
        EXPECT_EQ(c.nWritten, low->GetWrittenPitch());
    }
    // A written pitch is raised by the transposition before the range is checked.
    track->SetTransposition(nullptr, 5);
    EXPECT_TRUE(low->SetPitchInTransaction(nullptr, 122, TRUE));
    EXPECT_EQ(127, low->GetPitch());
    EXPECT_FALSE(low->SetPitchInTransaction(nullptr, 123, TRUE));
    EXPECT_EQ(127, low->GetPitch());
}

TEST_F(PitchEditTest, TieContinuationsAnswerWithTheFirstNotesEngraving) {
    CChord* pNext = Build(1, {0, 100, 1, 0, 0, 4, 7, {}});
    auto* pContinuation = new CNoteHead(pNext, 60);
    new CTie(low, pContinuation);
    ASSERT_TRUE(low->SetPitchInTransaction(nullptr, 62, FALSE));
    EXPECT_EQ(62, pContinuation->GetPitch());
    EXPECT_EQ(low->GetEngrave(), pContinuation->GetEngrave());
    EXPECT_EQ(low->GetVelocity(), pContinuation->GetVelocity());
    EXPECT_EQ(low, pContinuation->GetFirstOfTieChain());
    EXPECT_EQ(pContinuation, low->GetLastOfTieChain());
    std::unique_ptr<CNotationPtr> locator(pContinuation->CreateNotationPtr());
    EXPECT_EQ(low, locator->Resolve(FALSE)) << "a locator names the chain's first note";
    EXPECT_TRUE(chord->HasNewAttack());
    EXPECT_FALSE(pNext->HasNewAttack());
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// A chord of one note tied to the next chord's note; the target may lie in the next measure.
class TieCollapseTest : public ChordTest {
public:
    CChord* Tied(int nSpan, int nTargetDuration, bool bNextMeasure, int nTicks) {
        CChord* pFrom = Build(0, {nTicks, 150 + nTicks / 4, 1, 0, 0, 4, 7, {{4}}});
        pFrom->SetTickOffset(nSpan);
        CChord* pTo = Build(
            bNextMeasure ? 1 : 0,
            {bNextMeasure ? nTicks : nTicks + nSpan, 150 + nTicks / 4 + 60, 1, 0, 0, 4, 7, {{4}}});
        pTo->SetTickOffset(nTargetDuration);
        new CTie(pFrom->GetFirstNoteHead(), pTo->GetFirstNoteHead());
        return pFrom;
    }
};

TEST_F(TieCollapseTest, OnlyRegularLengthsInTheSameMeasureCollapse) {
    struct Case {
        const char* what;
        int nSpan, nTarget;
        bool bNextMeasure;
        int nCollapsed;
    } const cases[] = {
        {"quarter tied to eighth", 480, 240, false, 720},
        {"quarter tied to dotted eighth", 480, 360, false, 840},
        {"half tied to double-dotted quarter", 960, 840, false, 1800},
        {"a triple-dotted length is no regular note", 480, 15 * 15, false, 0},
        {"four bits apart", 480, 15 * 9, false, 0},
        {"across the barline nothing to collapse", 480, 240, true, 0},
    };
    int nTicks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CChord* pFrom = Tied(c.nSpan, c.nTarget, c.bNextMeasure, nTicks);
        CChord* pTarget = nullptr;
        EXPECT_EQ(c.nCollapsed, pFrom->GetCollapsedTieDuration(&pTarget));
        EXPECT_EQ(c.nCollapsed != 0, pTarget != nullptr);
        nTicks += 8;
    }
    // Regular on its own, irregular with the chord's span: refused with its message and
    // the song unchanged.
    CChord* pFrom = Tied(480, 105, false, 1000);
    EXPECT_EQ(585, pFrom->GetCollapsedTieDuration(nullptr));
    const Bytes before = Current();
    ClearLastError();
    EXPECT_FALSE(pFrom->CollapseTie());
    std::string text;
    EXPECT_EQ(CChord::kErrorIrregularCollapse, GetLastError(&text));
    EXPECT_EQ("Collapsing the tie would result in irregular note duration.", text);
    EXPECT_TRUE(SameBytes(before, Current()));
}

TEST_F(TieCollapseTest, TremoloKindFollowsTiesBackInTheMeasure) {
    CChord* pFrom = Tied(480, 480, false, 0);
    CChord* pTo = pFrom->GetFirstNoteHead()->GetTiedToNoteHead()->GetChord();
    pFrom->m_nTremoloKind = CChord::kTremoloStrokes;
    EXPECT_EQ(CChord::kNoTremolo, pTo->GetTremoloKind(FALSE));
    EXPECT_EQ(CChord::kTremoloStrokes, pTo->GetTremoloKind(TRUE));
    // The next chord of the voice is a rest: it follows.
    CMeasure* pMeasure = pFrom->GetMeasure();
    Slice(system, 0, TIMEVALUE(1440), 900);
    CChord* pRest =
        pMeasure->GetOrCreateChord(TIMEVALUE(1440), 0, true, -1, nullptr, nullptr, true, false);
    EXPECT_EQ(pRest, pTo->GetFollowingRest());
    EXPECT_EQ(nullptr, pFrom->GetFollowingRest());
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST_F(PitchEditTest, PerformanceBarsStandBehindTheFirstNoteOfAChain) {
    RECT bar;
    // The low note sounds from tick 0 to 480: a bar half a staff space high around its
    // position, from its attack to its release.
    ASSERT_TRUE(low->GetPerformanceRect(ctx.get(), &bar));
    EXPECT_EQ(ctx->GetStaffLineY(low->m_nStaffStep - 1, FALSE) - 16, bar.top);
    EXPECT_EQ(bar.top + 32, bar.bottom);
    EXPECT_LT(bar.left, bar.right);
    // A continuation on the same staff has none of its own.
    CChord* pNext = Build(0, {960, 700, 1, 0, 0, 4, 7, {}});
    auto* pContinuation = new CNoteHead(pNext, 60);
    new CTie(low, pContinuation);
    EXPECT_FALSE(pContinuation->GetPerformanceRect(ctx.get(), &bar));

    // Drawn behind the head in state 1 (yellow), in state 0 not at all.
    auto drawn = [&](int nState) {
        auto* pDevice = new CRecordingDevice(96, 96, 2000, 2000);
        CDC rec(pDevice);
        CDurevaDC dc(&rec, 120, 64, 0, 0, FALSE, FALSE);
        dc.SetDisplayState(nState);
        high->Draw(&dc);
        return pDevice->Text();
    };
    EXPECT_EQ(std::string::npos, drawn(0).find("#FFFF00"));
    const std::string withBar = drawn(1);
    ASSERT_NE(std::string::npos, withBar.find("#FFFF00")) << withBar;
    EXPECT_LT(withBar.find("#FFFF00"), withBar.find("Glyphs"));
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

class InvalidatedRects : public CNotationWindow {
public:
    void InvalidateRect(const RECT& r, BOOL) override { rects.push_back(r); }
    std::vector<RECT> rects;
};

TEST_F(PitchEditTest, HighlightingAChordReachesItsTiedNotes) {
    CChord* pNext = Build(0, {960, 700, 1, 0, 0, 4, 7, {}});
    auto* pContinuation = new CNoteHead(pNext, 60);
    pContinuation->m_nStaffStep = 5;
    CTie* pTie = new CTie(low, pContinuation);
    InvalidatedRects wnd;
    chord->SetHighlight(kNotationSelected, FALSE, ctx.get(), &wnd, TRUE);
    for (CNotation* p : std::vector<CNotation*>{chord, low, high, pTie, pContinuation}) {
        EXPECT_EQ(kNotationSelected, p->GetFlags() & kNotationSelected) << p->GetTypeName();
    }
    EXPECT_EQ(0u, pNext->GetFlags() & kNotationSelected);
    // The chord's own rectangle first, in device units and grown by a pixel.
    ASSERT_FALSE(wnd.rects.empty());
    RECT r = chord->GetAbsoluteRect(ctx.get());
    ctx->ScaleRect(r);
    InflateRect(&r, 1, 1);
    EXPECT_TRUE(EqualRect(&r, &wnd.rects.front()));
    chord->SetHighlight(kNotationSelected, TRUE, nullptr, nullptr, FALSE);
    EXPECT_EQ(0u, pContinuation->GetFlags() & kNotationSelected);
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

// Records what the chord (or note) draws through a context of the fixture's size.
std::string Recorded(const std::function<void(CDurevaDC&)>& draw, int nSecondViewFlag = 0) {
    auto* pDevice = new CRecordingDevice(96, 96, 2000, 2000);
    CDC rec(pDevice);
    CDurevaDC dc(&rec, 120, 64, 0, 0, FALSE, FALSE);
    dc.SetSecondViewFlag(nSecondViewFlag);
    draw(dc);
    return pDevice->Text();
}

TEST_F(PitchEditTest, TremoloStrokesStandBetweenTheNotesAndTheStemEnd) {
    chord->m_nTremoloKind = CChord::kTremoloStrokes;
    chord->m_nTremoloStrokes = 3;
    const std::string plain = Recorded([&](CDurevaDC& dc) { chord->Draw(&dc); });
    // Without the record at the chord's place the strokes are not drawn.
    chord->m_nTremoloKind = CChord::kNoTremolo;
    EXPECT_EQ(Recorded([&](CDurevaDC& dc) { chord->Draw(&dc); }), plain);
    chord->m_nTremoloKind = CChord::kTremoloStrokes;
    CTrackMeasureSlice* pSlice = track->GetSlice(CLocation(0, 0), nullptr, true, false);
    new CEngraveTremelo(nullptr, pSlice, CLocation(0, 0), CLocation(0, 480));
    // Stem up: halfway between two positions above the top note and the stem's end.
    const int y = (ctx->GetStaffLineY(high->m_nStaffStep - 2, FALSE) + chord->m_nStemEndY) / 2;
    const std::string strokes = Recorded(
        [&](CDurevaDC& dc) { dc.DrawTremolo(3, 1, FALSE, chord->m_nNoteHeadX, y, nullptr); });
    ASSERT_FALSE(strokes.empty());
    EXPECT_EQ(plain + strokes, Recorded([&](CDurevaDC& dc) { chord->Draw(&dc); }));
}

TEST_F(PitchEditTest, TremolosAndVelocitiesDrawn) {
    // The two notes (velocities 90 and 100) with three strokes on an up stem, and a chord
    // with two strokes on a down stem, under one tremolo record; the view shows velocities.
    chord->m_nTremoloKind = CChord::kTremoloStrokes;
    chord->m_nTremoloStrokes = 3;
    chord->m_nStemEndY = 32 * (high->m_nStaffStep - 7); // the heads came after the stem
    low->m_bLeftColumn = 1; // the upper note of the second stands right of the stem
    CChord* pDown = Build(0, {480, 500, 2, 0, 0, 4, 7, {{2, 16, 0, 0}}});
    pDown->m_nTremoloKind = CChord::kTremoloStrokes;
    pDown->m_nTremoloStrokes = 2;
    CTrackMeasureSlice* pSlice = track->GetSlice(CLocation(0, 0), nullptr, true, false);
    new CEngraveTremelo(nullptr, pSlice, CLocation(0, 0), CLocation(0, 960));
    const int nZoom = 128;
    ExpectReviewedDrawing("tremolos-and-velocities", 400, 300, [&](CDC* pDC) {
        CDurevaDC dc(pDC, 120, nZoom, 0, 0, FALSE, FALSE);
        dc.SetSecondViewFlag(1);
        page->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0, kSentinelOrigin.x,
                                       kSentinelOrigin.y);
    });
}

TEST_F(PitchEditTest, VelocityStalksWhileTheViewShowsThem) {
    struct Case {
        int nVelocity, nLength;
    } const cases[] = {{127, 190}, {64, 96}, {1, 1}, {0, 0}};
    for (const Case& c : cases) {
        high->GetEngraveNote()->SetVelocity(nullptr, c.nVelocity);
        POINT from;
        POINT to;
        high->GetVelocityStalk(ctx.get(), &from, &to);
        EXPECT_EQ(c.nLength, to.x - from.x) << c.nVelocity;
        EXPECT_EQ(c.nLength, from.y - to.y) << c.nVelocity;
    }
    high->GetEngraveNote()->SetVelocity(nullptr, 127);
    const std::string plain = Recorded([&](CDurevaDC& dc) { high->Draw(&dc); });
    const std::string shown = Recorded([&](CDurevaDC& dc) { high->Draw(&dc); }, 1);
    ASSERT_EQ(0u, shown.find(plain));
    EXPECT_NE(std::string::npos, shown.find("#FF0000", plain.size())) << shown;
    // A continuation under a tie has no stalk of its own.
    CChord* pNext = Build(0, {960, 700, 1, 0, 0, 4, 7, {}});
    auto* pContinuation = new CNoteHead(pNext, 64);
    pContinuation->m_nStaffStep = 4;
    new CTie(high, pContinuation);
    EXPECT_EQ(Recorded([&](CDurevaDC& dc) { pContinuation->Draw(&dc); }),
              Recorded([&](CDurevaDC& dc) { pContinuation->Draw(&dc); }, 1));
}

TEST_F(PitchEditTest, ThePerformedEditMarkChoosesTheStateOfDisplayFour) {
    ctx->SetDisplayState(4);
    for (BOOL bMark : {TRUE, FALSE}) {
        low->SetPerformedEditedMark(nullptr, bMark);
        high->SetPerformedEditedMark(nullptr, TRUE);
        EXPECT_EQ(bMark, low->IsPerformedEdited());
        EXPECT_EQ(bMark ? 3 : 4, low->GetDisplayState(ctx.get()));
        EXPECT_EQ(3, high->GetDisplayState(ctx.get()));
        EXPECT_EQ(bMark ? 3 : 1, chord->GetDisplayState(ctx.get())) << "3 only when all are";
    }
}

TEST_F(PitchEditTest, TheScoresChordSearches) {
    // Tick 480: a voice-0 rest over chords of voices 1 and 2; 960: a voice-1 rest over a
    // voice-2 chord; 1440: a voice-2 rest alone.
    CMeasure* pMeasure = chord->GetMeasure();
    auto rest = [&](int nTicks, int nVoice) {
        Slice(system, 0, TIMEVALUE(nTicks), 100 + nTicks / 4);
        return pMeasure->GetOrCreateChord(TIMEVALUE(nTicks), nVoice, true, -1, system, nullptr,
                                          true, false);
    };
    CChord* r0 = rest(480, 0);
    CChord* b1 = Build(0, {480, 220, 1, 0, 0, 4, 7, {{2}}}, 1);
    CChord* b2 = Build(0, {480, 220, 2, 0, 0, 4, 7, {{6}}}, 2);
    rest(960, 1);
    CChord* c2 = Build(0, {960, 340, 2, 0, 0, 4, 7, {{6}}}, 2);
    CChord* r2 = rest(1440, 2);
    struct Case {
        int nTicks, nVoice;
        CChord* pFound;
    } const cases[] = {
        {0, 0, chord}, {480, 0, b1},  {480, 2, b2},  {960, 1, c2},
        {960, 0, c2},  {1440, 1, r2}, {1440, 0, r2}, {240, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.pFound, score->FindNoteChord(track, 0, TIMEVALUE(c.nTicks), c.nVoice))
            << c.nTicks << " voice " << c.nVoice;
    }
    // Nothing at the place: the nearer of the chords before and after in the voice, the
    // one before on equal distance.
    const struct {
        int nTicks;
        CChord* pNearest;
    } nearest[] = {{100, chord}, {240, chord}, {300, r0}};
    for (const auto& c : nearest) {
        EXPECT_EQ(c.pNearest, score->FindNearestChord(track, 0, TIMEVALUE(c.nTicks), 0))
            << c.nTicks;
    }
    EXPECT_EQ(b1, score->FindAdjacentChord(CLocation(0, 0), track, TRUE, 0, TRUE, TRUE));
    EXPECT_EQ(r0, score->FindAdjacentChord(CLocation(0, 0), track, TRUE, 0, FALSE, FALSE));
    EXPECT_EQ(chord, score->FindAdjacentChord(CLocation(0, 480), track, FALSE, 1, TRUE, TRUE));

    // The notes whose written end is a place: the chain's last note is answered.
    low->GetEngraveNote()->m_release = CLocation(0, 480);
    high->GetEngraveNote()->m_release = CLocation(1, 0);
    CChord* pNext = Build(0, {1200, 600, 1, 0, 0, 4, 7, {}});
    auto* pContinuation = new CNoteHead(pNext, 60);
    new CTie(low, pContinuation);
    EXPECT_EQ(pContinuation, score->FindNoteHeadEndingAt(track, CLocation(0, 480), 60, 3));
    EXPECT_EQ(pContinuation, score->FindNoteHeadEndingAt(track, CLocation(0, 480), 0, 0));
    EXPECT_EQ(nullptr, score->FindNoteHeadEndingAt(track, CLocation(0, 480), 64, 3));
    EXPECT_EQ(nullptr, score->FindNoteHeadEndingAt(track, CLocation(0, 480), 60, 1));
    EXPECT_EQ(high, score->FindNoteHeadEndingAt(track, CLocation(1, 0), 0, 3))
        << "a measure's start is looked for in the measure before";
}

TEST_F(PitchEditTest, EndXAndTheRoomForTies) {
    chord->SetTickOffset(480);
    CChord* pNext = Build(0, {480, 300, 1, 0, 0, 4, 7, {}});
    pNext->SetTickOffset(1440);
    auto* pContinuation = new CNoteHead(pNext, 60);
    pContinuation->m_nStaffStep = 5;
    new CTie(low, pContinuation);
    CVerticalSlice* pEnd = Slice(system, 0, g_tvMeasureEnd, 640);
    CVerticalSlice* pNextStart = Slice(system, 1, TIMEVALUE(0), 30);
    auto left = [&](CVerticalSlice* p) { return p->GetAbsoluteRect(ctx.get()).left; };
    EXPECT_EQ(left(pNext->GetSlice()), chord->GetEndX(ctx.get(), TRUE, FALSE)) << "own span";
    // With the tied note the time ends at the next barline: the end of this measure, or
    // the next measure's first slice when any measure will do.
    EXPECT_EQ(left(pEnd), chord->GetEndX(ctx.get(), FALSE, FALSE));
    EXPECT_EQ(left(pNextStart), chord->GetEndX(ctx.get(), FALSE, TRUE));

    // The tie's room after the head that starts it: 128, or 53 from a grace chord.
    RECT head;
    ctx->GetNoteHeadRect(low->GetHeadGlyph(), FALSE, low->m_nStaffStep, chord->m_nNoteHeadX, TRUE,
                         low->m_bLeftColumn, head);
    EXPECT_EQ(head.right + 128, chord->GetTieRightExtent(ctx.get()));
    EXPECT_EQ(0, pNext->GetTieRightExtent(ctx.get()));
    chord->m_nKind = CChord::kKindGraceBefore;
    ctx->GetNoteHeadRect(low->GetHeadGlyph(), TRUE, low->m_nStaffStep, chord->m_nNoteHeadX, TRUE,
                         low->m_bLeftColumn, head);
    EXPECT_EQ(head.right + 53, chord->GetTieRightExtent(ctx.get()));
}

// A note of the track at 0:0 for 480 ticks in its slice, played again at 240 (a tremolo's
// performance), shown by the chord's low note.
class OrnamentPitchTest : public PitchEditTest {
public:
    OrnamentPitchTest() {
        for (int nTicks : {0, 240}) {
            CEngraveNote* p = TM(0)
                                  ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
                                  ->AddNewNote(nullptr, CLocation(0, nTicks + 240), 0, 67, nTicks,
                                               100, nTicks + 240, 64);
            p->InsertIntoMeasure(nullptr);
            notes.push_back(p);
        }
        chord->RemoveNoteHead(low);
        delete low;
        low = new CNoteHead(chord, 5, 67, notes[0]);
    }
    std::vector<CEngraveNote*> notes;
};

TEST_F(OrnamentPitchTest, APitchChangeGoesThroughTheOrnamentAndTheSelectionFollows) {
    score->SelectNotation(low, FALSE);
    ExpectUndoable("plain", [&] { EXPECT_TRUE(low->SetPitchInTransaction(Undo(), 69, FALSE)); });
    EXPECT_EQ(69, notes[0]->GetPitch());
    EXPECT_EQ(67, notes[1]->GetPitch()) << "without an ornament only the note changes";
    EXPECT_EQ((std::vector<CNotation*>{low}), score->GetSelection()->GetSelectedObjects());
    ASSERT_TRUE(undo.Undo());
    score->GetSelection()->RemoveAll(FALSE);
    score->SelectNotation(low, FALSE);

    CTrackMeasureSlice* pSlice = TM(0)->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, false);
    new CEngraveTremelo(nullptr, pSlice, CLocation(0, 0), CLocation(0, 480));
    ExpectUndoable("tremolo", [&] { EXPECT_TRUE(low->SetPitchInTransaction(Undo(), 65, FALSE)); });
    EXPECT_EQ(65, notes[0]->GetPitch());
    EXPECT_EQ(65, notes[1]->GetPitch()) << "the tremolo's notes move with it";
    EXPECT_EQ((std::vector<CNotation*>{low}), score->GetSelection()->GetSelectedObjects());
}

TEST_F(OrnamentPitchTest, ATieInItsMeasureCollapsesIntoOneNote) {
    // The note at 0 (a quarter) tied to the note at 480 (an eighth): a dotted quarter.
    chord->SetTickOffset(480);
    CChord* pNext = Build(0, {480, 300, 1, 1, 0, 4, 7, {}});
    pNext->SetTickOffset(240);
    CEngraveNote* pLater = TM(0)
                               ->FindOrCreateSlice(TIMEVALUE(480), nullptr, true, false)
                               ->AddNewNote(nullptr, CLocation(0, 720), 0, 67, 480, 100, 720, 64);
    pLater->InsertIntoMeasure(nullptr);
    auto* pTo = new CNoteHead(pNext, 5, 67, pLater);
    new CTie(low, pTo);
    CChord* pTarget = nullptr;
    ASSERT_EQ(720, chord->GetCollapsedTieDuration(&pTarget));
    EXPECT_EQ(pNext, pTarget);
    ExpectUndoable("collapse", [&] { EXPECT_TRUE(chord->CollapseTie()); });
    EXPECT_EQ(720, chord->GetDurationOverride());
    EXPECT_EQ(nullptr, pTo->GetOwnEngraveNote()) << "the tied note no longer shows a note";
    EXPECT_EQ(0, pNext->GetDurationOverride());
}

TEST_F(OrnamentPitchTest, GraceChordsFindTheirPrincipalAndTheChordTheyFollow) {
    // An appoggiatura at 0:0 before its principal at 0:240 (the group is the first note's).
    CChord* pPrincipal = Build(0, {240, 200, 1, 0, 0, 4, 7, {{5}}});
    EXPECT_EQ(nullptr, chord->GetGracePrincipalChord()) << "no group";
    auto* pGroup = new CEngraveGraceNoteGroup(
        nullptr, TM(0)->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, false), CLocation(0, 0),
        CLocation(0, 240), true);
    EXPECT_EQ(pPrincipal, chord->GetGracePrincipalChord());

    // Grace notes at 0:600 after the last note before them (the track's at 0:240), in a
    // group of their own.
    CChord* pAfter = Build(0, {600, 400, 1, 1, 0, 4, 7, {{5}}});
    pAfter->m_nKind = CChord::kKindGraceAfter;
    new CEngraveGraceNoteGroup(nullptr,
                               TM(0)->FindOrCreateSlice(TIMEVALUE(600), nullptr, true, false),
                               CLocation(0, 600), CLocation(0, 720), false);
    CChord* pMain = nullptr;
    CLocation start;
    CLocation end;
    ASSERT_TRUE(pAfter->GetGraceAfterContext(&pMain, &start, &end));
    EXPECT_EQ(pPrincipal, pMain);
    EXPECT_EQ(CLocation(0, 600), start);
    EXPECT_EQ(CLocation(0, 720), end);
    pAfter->m_nKind = CChord::kKindGraceBefore;
    EXPECT_FALSE(pAfter->GetGraceAfterContext(&pMain, &start, &end)) << "only after a chord";

    // The chord's values reach the group's record.
    chord->m_pGraceGroup = pGroup;
    chord->SetGraceGroupValues(2, 1);
    EXPECT_EQ(2, pGroup->GetBeamCount());
    EXPECT_EQ(1, pGroup->GetStemDirection());
}

TEST_F(OrnamentPitchTest, TheArticulationRectFromTheRecordOfTheVoice) {
    auto* pShown = new CArticulation(chord);
    pShown->m_rect = RECT{0, -200, 60, -150};
    chord->AddArticulation(pShown);
    RECT r{0, 0, 0, 0};
    chord->GetArticulationRect(&r, ctx.get(), TRUE);
    EXPECT_TRUE(IsRectEmpty(&r)) << "no record at the chord's voice";
    CTrackMeasureSliceVoice* pVoice = TM(0)
                                          ->FindOrCreateSlice(TIMEVALUE(0), nullptr, true, false)
                                          ->GetOrCreateSliceVoice(0, nullptr, true);
    CEngraveArticulation* pRecord = pVoice->GetEngraveArticulation(nullptr, true);
    pRecord->SetNotationObject(pShown);
    chord->GetArticulationRect(&r, ctx.get(), TRUE);
    EXPECT_TRUE(EqualRect(&pShown->m_rect, &r));
    pRecord->SetNotationObject(nullptr);
}

} // namespace
} // namespace QV::test
