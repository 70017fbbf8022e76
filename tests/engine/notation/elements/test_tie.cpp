// Ties built by hand between note heads: one arc or two pieces, the shape clear of what
// stands beside the notes, the links of both parts and their deletion.
#include "tests/engine/notation/StaffMeasureFixture.h"

#include "engine/engrave/EnTie.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/elements/Signatures.h"
#include "engine/notation/elements/Tie.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Select.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace QV::test {
namespace {

// Something beside a note head (a dot, a mark): a rectangle in its chord's coordinates.
class CBesideHead : public CNoteHead {
public:
    CBesideHead(CChord* pChord, int nPitch, RECT rect) : CNoteHead(pChord, nPitch) {
        m_rect = rect;
    }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
};

struct Piece {
    BOOL bDrawn;
    int x1, x2, nPosition;
};

Piece PieceOf(const CTie* pTie) {
    Piece p{FALSE, 0, 0, 0};
    int nHeight = 0;
    int nYOffset = 0;
    p.bDrawn = pTie->GetPiece(p.x1, p.x2, p.nPosition, nHeight, nYOffset);
    return p;
}

class TieTest : public MeasureFixture {
public:
    TieTest() : metrics(new CMetricsDevice(96, 96, 4000, 4000)) {
        ctx = std::make_unique<CDurevaDC>(&metrics, 120, 64, 0, 0, FALSE, FALSE);
        systems[0] = AddSystem(0, 2, 0);
        systems[1] = AddSystem(2, 2, 1000);
    }

    CMeasure* StaffMeasure(int m) const {
        CSystem* pSystem = m < 2 ? systems[0] : systems[1];
        return pSystem->GetStaff(0)->GetMeasure(m);
    }

    // A half note (pitch, staff step) at the ticks of the measure, x in its column.
    CNoteHead* Note(int m, int nTicks, int nPitch, int nStep, int x) {
        CSystem* pSystem = m < 2 ? systems[0] : systems[1];
        CChord* pChord = AddChord(pSystem, StaffMeasure(m), nTicks, {{nPitch, nStep}}, x);
        pChord->m_nNoteValue = -1;
        return pChord->GetNoteHeads().front();
    }

    CDC metrics;
    std::unique_ptr<CDurevaDC> ctx;
    CSystem* systems[2] = {};
};

TEST_F(TieTest, OneArcOverAPlainBarlineTwoPiecesWhereTheNextMeasureStartsWithAKey) {
    struct Case {
        const char* what;
        int nToMeasure;
        bool bKeyChange;
        BOOL bTwoPieces;
    } cases[] = {
        {"plain barline", 1, false, FALSE},
        {"key change", 1, true, TRUE},
        {"next system", 2, false, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNoteHead* pFrom = Note(0, 960, 67, 5, 400);
        CNoteHead* pTo = Note(c.nToMeasure, 0, 67, 5, 100);
        if (c.bKeyChange) {
            new CKeySig(c.nToMeasure, systems[0], StaffMeasure(c.nToMeasure), KEYSIG{1, ACC_SHARP});
        }
        auto* pTie = new CTie(pFrom, pTo);
        CTie* pSecond = pTie->GetSecondTiePart();
        ASSERT_NE(nullptr, pSecond);
        EXPECT_EQ(pTie, pFrom->GetOutgoingTie());
        EXPECT_EQ(pSecond, pTo->GetIncomingTie());
        EXPECT_EQ(pTie, pSecond->GetFirstTiePart());
        EXPECT_EQ(c.bTwoPieces, pTie->IsDrawnInTwoPieces());
        pTie->SetDirection(64);
        pTie->ComputeShape(ctx.get(), nullptr);
        const Piece first = PieceOf(pTie);
        const Piece second = PieceOf(pSecond);
        ASSERT_TRUE(first.bDrawn);
        EXPECT_EQ(pTie->m_nXStart + 400, first.x1);
        EXPECT_EQ(5, first.nPosition);
        if (!c.bTwoPieces) {
            // From the first chord to the second, measured from the first measure.
            EXPECT_EQ(pTie->m_nXEnd + kColumnWidth + 100, first.x2);
            EXPECT_FALSE(second.bDrawn);
            const RECT r = pSecond->GetLocalRect(ctx.get(), FALSE);
            EXPECT_TRUE(IsRectEmpty(&r));
        } else {
            // The first piece ends 40 before the measure's end; the second is 192 long and
            // ends at the second chord's left edge.
            EXPECT_EQ(kColumnWidth - 40, first.x2);
            ASSERT_TRUE(second.bDrawn);
            EXPECT_EQ(100, second.x2);
            EXPECT_EQ(192, second.x2 - second.x1);
            EXPECT_EQ(5, second.nPosition);
        }
        // Deleting either part deletes the whole tie.
        (c.bTwoPieces ? pSecond : pTie)->Delete(TRUE, TRUE, FALSE, TRUE);
        EXPECT_EQ(nullptr, pFrom->GetOutgoingTie());
        EXPECT_EQ(nullptr, pTo->GetIncomingTie());
        EXPECT_TRUE(StaffMeasure(0)->GetTies().empty());
        EXPECT_TRUE(StaffMeasure(c.nToMeasure)->GetTies().empty());
        for (CMeasure* p : {StaffMeasure(0), StaffMeasure(c.nToMeasure)}) {
            p->DeleteNotation();
        }
    }
}

// The second piece of a tie into a measure that starts with a clef or a key runs from
// after the sign to the chord, not through the sign: as long as the room allows, and a
// staff space long where it does not.
TEST_F(TieTest, TheSecondPieceStartsAfterTheSignsItsMeasureStartsWith) {
    struct Case {
        const char* what;
        bool bClef;
        int nToX;
        bool bRoom; // for a staff space and more after the sign
    } cases[] = {
        {"clef, the chord a little after it", true, 330, true},
        {"clef, the chord just after it", true, 150, false},
        {"key, the chord a little after it", false, 420, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMeasure* pToMeasure = StaffMeasure(1);
        CCell* pSign =
            c.bClef
                ? static_cast<CCell*>(new CClef(1, TIMEVALUE(0), systems[0], pToMeasure, CLEF_BASS))
                : new CKeySig(1, systems[0], pToMeasure, KEYSIG{3, ACC_SHARP});
        CNoteHead* pFrom = Note(0, 960, 67, 5, 400);
        CNoteHead* pTo = Note(1, 0, 67, 5, c.nToX);
        auto* pTie = new CTie(pFrom, pTo);
        ASSERT_TRUE(pTie->IsDrawnInTwoPieces());
        pTie->SetDirection(64);
        pTie->ComputeShape(ctx.get(), nullptr);
        CTie* pSecond = pTie->GetSecondTiePart();
        int x1 = 0, x2 = 0, nPosition = 0, nHeight = 0, nYOffset = 0;
        ASSERT_TRUE(pSecond->GetPiece(x1, x2, nPosition, nHeight, nYOffset, ctx.get()));
        const Piece unmoved = PieceOf(pSecond);
        const RECT sign = pSign->GetDrawingRect(ctx.get());
        const int nSignRight =
            sign.right + pSign->GetAbsolutePosition().x - pToMeasure->GetAbsolutePosition().x;
        ASSERT_GT(nSignRight, unmoved.x1) << "the sign stands in the piece's way";
        EXPECT_EQ(unmoved.x2, x2); // at the chord
        ASSERT_EQ(c.bRoom, unmoved.x2 - nSignRight >= 64 + 16) << nSignRight;
        if (c.bRoom) {
            EXPECT_GT(x1, nSignRight);
            EXPECT_LE(x2 - x1, 192);
        } else {
            EXPECT_EQ(64, x2 - x1);
        }
        // The drawn and hit rectangle is the moved piece's.
        RECT drawn;
        ctx->GetSlurRect(x1, x2, nPosition, nHeight, nYOffset, 0, drawn);
        const RECT r = pSecond->GetLocalRect(ctx.get(), FALSE);
        EXPECT_TRUE(EqualRect(&drawn, &r));
        pTie->Delete(TRUE, TRUE, FALSE, TRUE);
        for (CMeasure* p : {StaffMeasure(0), pToMeasure}) {
            p->DeleteNotation();
        }
    }
}

TEST_F(TieTest, DeletingEitherPartOfATwoPartTieDeletesBoth) {
    for (bool bFirst : {true, false}) {
        SCOPED_TRACE(bFirst ? "the first part" : "the second part");
        CNoteHead* pFrom = Note(0, 960, 67, 5, 400);
        CNoteHead* pTo = Note(1, 0, 67, 5, 100);
        auto* pTie = new CTie(pFrom, pTo);
        ASSERT_NE(nullptr, pTie->GetSecondTiePart());
        (bFirst ? pTie : pTie->GetSecondTiePart())->Delete(TRUE, TRUE, FALSE, TRUE);
        EXPECT_EQ(nullptr, pFrom->GetOutgoingTie());
        EXPECT_EQ(nullptr, pTo->GetIncomingTie());
        for (CMeasure* p : {StaffMeasure(0), StaffMeasure(1)}) {
            EXPECT_TRUE(p->GetTies().empty());
            p->DeleteNotation();
        }
    }
}

// The from note's measure engraved again alone (its notation rebuilt) takes the tie's
// second part out of the to note's measure: left there, it would be a tie that no note
// begins, with no measure to be drawn in.
TEST_F(TieTest, TheFromMeasureEngravedAgainTakesTheSecondPartAlong) {
    for (int nToMeasure : {1, 2}) {
        SCOPED_TRACE(nToMeasure == 1 ? "the next measure" : "the next system");
        CNoteHead* pFrom = Note(0, 960, 67, 5, 400);
        CNoteHead* pTo = Note(nToMeasure, 0, 67, 5, 100);
        auto* pTie = new CTie(pFrom, pTo);
        ASSERT_NE(nullptr, pTie->GetSecondTiePart());
        ASSERT_EQ(1u, StaffMeasure(nToMeasure)->GetTies().size());
        StaffMeasure(0)->DeleteNotation();
        EXPECT_EQ(nullptr, pTo->GetIncomingTie());
        for (CTie* pLeft : StaffMeasure(nToMeasure)->GetTies())
            EXPECT_NE(nullptr, pLeft->GetParent()) << "a tie with no measure is left";
        EXPECT_TRUE(StaffMeasure(nToMeasure)->GetTies().empty());
        // The from note engraved again ties to the same note in a new second part.
        CNoteHead* pNewFrom = Note(0, 960, 67, 5, 400);
        auto* pNew = new CTie(pNewFrom, pTo);
        ASSERT_NE(nullptr, pNew->GetSecondTiePart());
        EXPECT_EQ(pNew->GetSecondTiePart(), pTo->GetIncomingTie());
        EXPECT_EQ(1u, StaffMeasure(nToMeasure)->GetTies().size());
        for (CMeasure* p : {StaffMeasure(0), StaffMeasure(nToMeasure)})
            p->DeleteNotation();
    }
}

TEST_F(TieTest, AMarkInTheTiesBandMovesItToTheFallbackPlace) {
    // A tie below a half note on the middle line (position 4, the context's y 160): the
    // first place is 12 below it, the band from 172 to 236. A dot at y 180 to 200 reaching
    // to x 120 lies in that band; one at y 250 to 270 does not. The fallback place is the
    // note's y itself, its band from 160 to 224, and the tie starts 10 after the dot.
    struct Case {
        const char* what;
        RECT dot;
        int nYOffset, nXStart;
    } cases[] = {
        {"no dot", {0, 0, 0, 0}, 12, -1},
        {"dot in the band", {90, 180, 120, 200}, 0, 130},
        {"dot below the band", {90, 250, 120, 270}, 12, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CNoteHead* pFrom = Note(0, 0, 71, 4, 200);
        if (!IsRectEmpty(&c.dot)) {
            new CBesideHead(pFrom->GetChord(), 20, c.dot);
        }
        CNoteHead* pTo = Note(0, 960, 71, 4, 600);
        auto* pTie = new CTie(pFrom, pTo);
        EXPECT_EQ(nullptr, pTie->GetSecondTiePart());
        EXPECT_EQ(pTie, pTo->GetIncomingTie());
        pTie->SetDirection(64);
        pTie->ComputeShape(ctx.get(), nullptr);
        EXPECT_EQ(c.nYOffset, pTie->m_nYOffset);
        const int nHalfHead = ctx->Metrics().headWidthLog / 2;
        EXPECT_EQ(c.nXStart < 0 ? 24 + nHalfHead : c.nXStart, pTie->m_nXStart);
        EXPECT_EQ(48, pTie->m_nHeight);
        StaffMeasure(0)->DeleteNotation();
    }
}

TEST_F(TieTest, PlacementAboveAndBelowByStaffPosition) {
    // Height -64 above, 64 below; the first offset by the note's position.
    struct Case {
        int nStep, nDirection, nYOffset;
    } cases[] = {
        {3, -64, -83}, {4, -64, -76}, {-1, -64, -76}, {3, 64, 19},
        {7, 64, 19},   {9, 64, 12},   {4, 64, 12},    {-3, 64, 12},
    };
    for (const Case& c : cases) {
        CNoteHead* pFrom = Note(0, 0, 71, c.nStep, 200);
        CNoteHead* pTo = Note(0, 960, 71, c.nStep, 600);
        auto* pTie = new CTie(pFrom, pTo);
        pTie->SetDirection(c.nDirection);
        pTie->ComputeShape(ctx.get(), nullptr);
        EXPECT_EQ(c.nYOffset, pTie->m_nYOffset) << c.nStep << ' ' << c.nDirection;
        EXPECT_EQ(c.nDirection < 0 ? -48 : 48, pTie->m_nHeight);
        StaffMeasure(0)->DeleteNotation();
    }
}

// The user's untie: the tied-to note is attacked again where it stands, the earlier part
// ending a tick before; undo gives the song's bytes back.
TEST_F(TieTest, UntieAttacksTheToNoteAgain) {
    const int nAttack = conductor->GetAbsoluteTicks(CLocation(0, 960));
    const int nBarline = conductor->GetAbsoluteTicks(CLocation(1, 0));
    CEngraveNote* pNote =
        TM(0)
            ->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, false)
            ->AddNewNote(nullptr, CLocation(1, 960), 0, 71, nAttack, 100, nAttack + 1920, 64);
    pNote->InsertIntoMeasure(nullptr);
    CEngraveNote* pPiece = pNote->GetNextPiece();
    ASSERT_NE(nullptr, pPiece);
    CChord* a = AddChord(systems[0], StaffMeasure(0), 960, {}, 400);
    CChord* b = AddChord(systems[0], StaffMeasure(1), 0, {}, 100);
    auto* pFrom = new CNoteHead(a, 4, 71, pNote);
    auto* pTo = new CNoteHead(b, 4, 71, pPiece);
    auto* pTie = new CTie(pFrom, pTo);
    ExpectUndoable("untie", [&] { pTie->OnUnlink(); });
    EXPECT_NE(pNote->GetNoteOn(), pPiece->GetNoteOn());
    EXPECT_EQ(nullptr, pPiece->GetPreviousPiece());
    EXPECT_EQ(nBarline - 1, pNote->GetReleaseTick());
    EXPECT_EQ(nBarline, pPiece->GetAttackTick());
}

class InvalidatedRects : public CNotationWindow {
public:
    void InvalidateRect(const RECT& r, BOOL) override { rects.push_back(r); }
    std::vector<RECT> rects;
};

// A real note tied from 0:960 over the barline into measure 1, shown by two note heads.
class TiedNoteTest : public TieTest {
public:
    TiedNoteTest() {
        const int nAttack = conductor->GetAbsoluteTicks(CLocation(0, 960));
        note =
            TM(0)
                ->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, false)
                ->AddNewNote(nullptr, CLocation(1, 960), 0, 71, nAttack, 100, nAttack + 1920, 64);
        note->InsertIntoMeasure(nullptr);
        CChord* a = AddChord(systems[0], StaffMeasure(0), 960, {}, 400);
        CChord* b = AddChord(systems[0], StaffMeasure(1), 0, {}, 100);
        from = new CNoteHead(a, 4, 71, note);
        to = new CNoteHead(b, 4, 71, note->GetNextPiece());
        for (CNoteHead* p : {from, to}) {
            p->m_rect = RECT{0, 100, 76, 164};
        }
        tie = new CTie(from, to);
        tie->SetDirection(64);
    }
    CEngraveNote* note = nullptr;
    CNoteHead* from = nullptr;
    CNoteHead* to = nullptr;
    CTie* tie = nullptr;
};

TEST_F(TiedNoteTest, TheUsersDirectionIsKeptAtTheEndNotesSlice) {
    BOOL bUp = FALSE;
    EXPECT_FALSE(tie->GetUserDirection(&bUp));
    ExpectUndoable("tie up", [&] { EXPECT_TRUE(tie->GetSecondTiePart()->SetUserDirection(TRUE)); });
    ASSERT_TRUE(tie->GetUserDirection(&bUp));
    EXPECT_TRUE(bUp);
    bool bRecordUp = false;
    EXPECT_TRUE(GetTieArcDirectionOfNote(note->GetNextPiece(), bRecordUp));
    EXPECT_TRUE(bRecordUp);
    EXPECT_TRUE(TM(0)->NeedsEngraving()) << "the from note's measure is engraved again";
    ExpectUndoable("tie down", [&] { tie->SetUserDirection(FALSE); });
    ASSERT_TRUE(tie->GetUserDirection(&bUp));
    EXPECT_FALSE(bUp);
    ExpectUndoable("tie automatic", [&] { tie->ClearUserDirection(); });
    EXPECT_FALSE(tie->GetUserDirection(&bUp));
}

TEST_F(TiedNoteTest, LocatorsFindTheTieByItsEndNote) {
    struct Case {
        const char* what;
        int nMeasure, nTicks, nPitch, nVoice;
        bool bFound;
    } const cases[] = {
        {"the end note's place", 1, 0, 71, 0, true},
        {"any voice", 1, 0, 71, 3, true},
        {"another voice", 1, 0, 71, 1, false},
        {"another pitch", 1, 0, 72, 0, false},
        {"the start note's place", 0, 960, 71, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTiePtr locator(score.get(), track, c.nMeasure, TIMEVALUE(c.nTicks), c.nPitch, c.nVoice);
        EXPECT_EQ(c.bFound ? tie : nullptr, locator.Resolve(FALSE));
    }
    // Either part makes the same locator, resolving to the first part.
    std::unique_ptr<CNotationPtr> fromSecond(tie->GetSecondTiePart()->CreateNotationPtr());
    std::unique_ptr<CNotationPtr> fromFirst(tie->CreateNotationPtr());
    EXPECT_TRUE(fromFirst->IsEqual(fromSecond.get()));
    EXPECT_EQ(tie, fromSecond->Resolve(FALSE));
}

TEST_F(TiedNoteTest, HighlightReachesBothPartsAndTheChainRedrawsOnItsPage) {
    InvalidatedRects wnd;
    tie->GetSecondTiePart()->SetHighlightAndInvalidate(kNotationSelected, FALSE, ctx.get(), &wnd);
    EXPECT_TRUE(tie->IsSelectedFlag());
    EXPECT_TRUE(tie->GetSecondTiePart()->IsSelectedFlag());
    EXPECT_EQ(2u, wnd.rects.size()) << "each part's rectangle";
    tie->SetHighlightAndInvalidate(kNotationSelected, TRUE, nullptr, nullptr);
    EXPECT_FALSE(tie->GetSecondTiePart()->IsSelectedFlag());

    auto drawn = [&](CPage* pPage, BOOL bWithChord) {
        auto* pDevice = new CRecordingDevice(96, 96, 4000, 4000);
        CDC rec(pDevice);
        CDurevaDC dc(&rec, 120, 64, 0, 0, FALSE, FALSE);
        to->DrawTieChainOnPage(&dc, pPage, bWithChord);
        return pDevice->Text();
    };
    // Across a plain barline the first part draws the one arc; the second part nothing.
    const std::string chain = drawn(page, FALSE);
    auto* pDevice = new CRecordingDevice(96, 96, 4000, 4000);
    CDC rec(pDevice);
    CDurevaDC dc(&rec, 120, 64, 0, 0, FALSE, FALSE);
    // Each note, then the tie on to the next.
    from->DrawAll(&dc);
    tie->DrawAll(&dc);
    to->DrawAll(&dc);
    EXPECT_EQ(pDevice->Text(), chain);
    EXPECT_FALSE(chain.empty());
    EXPECT_EQ("", drawn(score->AddNewPage(4), TRUE)) << "nothing of the chain is on that page";
}

TEST_F(TieTest, AddTieJoinsTheNotesAndSelectsTheTie) {
    CEngraveNote* notes[2] = {};
    CNoteHead* heads[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int nTicks = 480 * i;
        notes[i] = TM(0)
                       ->FindOrCreateSlice(TIMEVALUE(nTicks), nullptr, true, false)
                       ->AddNewNote(nullptr, CLocation(0, nTicks + 480), 0, 71, nTicks, 100,
                                    nTicks + 480, 64);
        notes[i]->InsertIntoMeasure(nullptr);
        CChord* pChord = AddChord(systems[0], StaffMeasure(0), nTicks, {}, 100 + 300 * i);
        heads[i] = new CNoteHead(pChord, 4, 71, notes[i]);
    }
    CSelectedNotationList* pSelection = score->GetSelection();
    pSelection->AddClassToFilter(RUNTIME_CLASS(CNoteHead));
    pSelection->AddClassToFilter(RUNTIME_CLASS(CTie));
    score->SelectNotation(heads[0], FALSE);
    score->SelectNotation(heads[1], FALSE);
    ExpectUndoable("Add Tie", [&] { heads[1]->AddTieTo(heads[0], FALSE); });
    EXPECT_TRUE(notes[1]->IsTiedFromPrevious());
    EXPECT_EQ(notes[0]->GetNoteOn(), notes[1]->GetNoteOn()) << "one performed note";
    EXPECT_EQ(960, notes[0]->GetReleaseTick());
    EXPECT_FALSE(pSelection->IsSelected(heads[0]));
    EXPECT_FALSE(pSelection->IsSelected(heads[1]));
    const CTiePtr tie(score.get(), track, 0, TIMEVALUE(480), 71, 0);
    const CNotationPtr* pEntry = pSelection->FindPtr(&tie);
    ASSERT_NE(nullptr, pEntry) << "the tie ending at the later note is selected";
    EXPECT_TRUE(pEntry->IsMarked());
}

TEST_F(TiedNoteTest, UntieInsideAnOrnamentLeavesItToTheOrnament) {
    // A tremolo over the note keeps the tie: its performance stays as it is.
    CTrackMeasureSlice* pSlice = TM(0)->FindOrCreateSlice(TIMEVALUE(960), nullptr, true, false);
    new CEngraveTremelo(nullptr, pSlice, CLocation(0, 960), CLocation(1, 960));
    const Bytes before = Current();
    tie->OnUnlink();
    EXPECT_TRUE(SameBytes(before, Current()));
    EXPECT_EQ(note->GetNoteOn(), note->GetNextPiece()->GetNoteOn());
}

} // namespace
} // namespace QV::test
