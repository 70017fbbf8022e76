/*
 * Checks the measures of the conductor: their positions in time, horizontal space, repeat signs
 * and barlines, layout items, and the lists of adjustment barlines and brackets hanging on them.
 * Tests built on the fixture change a song of four measures of 1920 ticks, and several compare its
 * saved bytes after undo, redo or reloading. The record tests instead write the bytes of a measure
 * by hand for a given schema and let the measure read them. FieldRecord and the measure's own
 * reader must therefore agree on the order and width of each field.
 */
#include "SongBytes.h"

#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/TieRecon.h"
#include "engine/layout/Layout.h"

#include <string>
#include <tuple>
#include <vector>

namespace QV::test {
namespace {

// Adds shortcuts to SongFixture, mostly for measure 0 and for the array of measures. The song, the
// undo manager and a track come from the base class.
class ConductorMeasureTest : public SongFixture {
protected:
    CConductorMeasureArray* Array() const { return conductor->GetConductorMeasures(); }
    CConductorMeasure* Measure(int i) const { return conductor->GetConductorMeasure(i); }

    // (amount, start ticks, end ticks) of every horizontal-space record of measure 0.
    std::vector<std::tuple<int, int, int>> Spaces() const {
        std::vector<std::tuple<int, int, int>> v;
        for (auto* p = Measure(0)->GetFirstHorzSpace(); p != nullptr; p = p->m_pNext) {
            v.emplace_back(p->m_nAmount, p->m_start.GetTicks(), p->m_end.GetTicks());
        }
        return v;
    }
    // For the untouched song this gives 0, 1920, 3840, 5760.
    std::vector<int> Starts() const {
        std::vector<int> v;
        for (int i = 0; i < Array()->GetSize(); ++i) {
            v.push_back(Measure(i)->GetStartTick());
        }
        return v;
    }
};

TEST(ConductorMeasureArrayTicks, EmptyArrayCountsMeasuresOf1920) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, false);
    const CConductorMeasureArray* pArray = song.GetConductor()->GetConductorMeasures();
    CLocation location;
    pArray->TicksToLocation(2000, location);
    // 2000 = 1 * 1920 + 80. A negative time is not moved into a measure before the first: it stays
    // in measure 0 with a negative offset.
    EXPECT_EQ(CLocation(1, 80), location);
    pArray->TicksToLocation(-100, location);
    EXPECT_EQ(CLocation(0, -100), location);
    EXPECT_EQ(5760, pArray->GetAbsoluteTicks(CLocation(3, 0)));
}

TEST_F(ConductorMeasureTest, InsertingMovesTheLaterMeasuresAndDeletingPullsThemBack) {
    Array()->InsertMeasures(nullptr, k3over4, k3over4.GetBeamGrouping(), 1, 2);
    // The two new measures of 1440 ticks start at 1920 and 3360, so the old measure 1 moves by
    // 2880 to 4800.
    EXPECT_EQ((std::vector<int>{0, 1920, 3360, 4800, 6720, 8640}), Starts());
    for (int i = 0; i < Array()->GetSize(); ++i) {
        EXPECT_EQ(i, Measure(i)->GetMeasureIndex());
    }
    EXPECT_EQ(1440, Measure(1)->GetLengthTicks());
    // New measures keep their index as their number.
    EXPECT_EQ(2, Measure(2)->GetMeasureNumber());

    Array()->DeleteMeasures(nullptr, 1, 2);
    EXPECT_EQ((std::vector<int>{0, 1920, 3840, 5760}), Starts());
    // Takes away two of the four measures left, so the old last measure now follows the first and
    // its index drops to 1.
    Array()->DeleteMeasures(nullptr, 1, 2);
    ASSERT_EQ(2, Array()->GetSize());
    EXPECT_EQ(1, Measure(1)->GetMeasureIndex());
    EXPECT_EQ(1920, Measure(1)->GetStartTick());
    // Past the end, nothing happens; a count past the end is clamped.
    Array()->DeleteMeasures(nullptr, 2, 1);
    Array()->DeleteMeasures(nullptr, 1, 9);
    EXPECT_EQ(1, Array()->GetSize());
}

TEST_F(ConductorMeasureTest, HorizontalSpaceIsSpreadInProportionToTime) {
    CConductorMeasure* m = Measure(0);
    // One record [0, 1) of 8; adding 10 over [0, 1/2) splits it into two of 4.
    m->AddHorzSpace(nullptr, 8, TIMEVALUE(0), TIMEVALUE(1920));
    // The existing 8 is shared by length, 960/1920 of it to each half, before the 10 is added to
    // the first: 4 + 10 = 14 and 4.
    m->AddHorzSpace(nullptr, 10, TIMEVALUE(0), TIMEVALUE(960));
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{14, 0, 960}, {4, 960, 1920}}), Spaces());

    // Records [0, 1/4) and [1/4, 1): 7 over [0, 1) gives 1 (truncated) and the rest 6.
    m->ClearHorzSpace(nullptr);
    // An amount of 0 still creates a record, which sets up the border at 480 without adding space.
    m->AddHorzSpace(nullptr, 0, TIMEVALUE(0), TIMEVALUE(480));
    m->AddHorzSpace(nullptr, 0, TIMEVALUE(480), TIMEVALUE(1920));
    // The first share is 7 * 480 / 1920 = 1.75, cut to 1. The last record takes what is left, so
    // that the shares always add up to the 7 asked for.
    m->AddHorzSpace(nullptr, 7, TIMEVALUE(0), TIMEVALUE(1920));
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{1, 0, 480}, {6, 480, 1920}}), Spaces());

    // A gap between records is filled; a range past the last record gets its own.
    m->ClearHorzSpace(nullptr);
    m->AddHorzSpace(nullptr, 4, TIMEVALUE(480), TIMEVALUE(960));
    // Each third of the range gets 2: new records before and after, and 4 + 2 = 6 in the existing
    // one.
    m->AddHorzSpace(nullptr, 6, TIMEVALUE(0), TIMEVALUE(1440));
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{2, 0, 480}, {6, 480, 960}, {2, 960, 1440}}),
              Spaces());
    // Removing takes out the record in the range and leaves a gap; the neighbours neither grow nor
    // move.
    m->RemoveHorzSpace(nullptr, TIMEVALUE(480), TIMEVALUE(960));
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{2, 0, 480}, {2, 960, 1440}}), Spaces());
}

TEST_F(ConductorMeasureTest, SplittingARecordWithoutSpaceGivesSharesOfZero) {
    CConductorMeasure* m = Measure(0);
    // A record of 0 is split like any other, and the shares must come out as 0. The query then
    // spans the border at 960 and adds up parts of both halves.
    m->AddHorzSpace(nullptr, 0, TIMEVALUE(0), TIMEVALUE(1920));
    m->AddHorzSpace(nullptr, 0, TIMEVALUE(0), TIMEVALUE(960));
    EXPECT_EQ((std::vector<std::tuple<int, int, int>>{{0, 0, 960}, {0, 960, 1920}}), Spaces());
    CConductorMeasureHorzSpace* pCursor = m->GetFirstHorzSpace();
    EXPECT_EQ(0, m->GetHorzSpaceBetween(TIMEVALUE(480), TIMEVALUE(1440), pCursor));
}

TEST_F(ConductorMeasureTest, SpaceBetweenTwoTimesTakesTheShares) {
    CConductorMeasure* m = Measure(0);
    m->AddHorzSpace(nullptr, 10, TIMEVALUE(0), TIMEVALUE(1920));
    // From 480 to 960 is a quarter of 10, and 2.5 is rounded up to 3. This differs from adding
    // space, where a share is cut.
    struct Case {
        int from, to, space;
    } const cases[] = {{960, 1920, 5}, {480, 960, 3}, {0, 1920, 10}, {0, 960, 5}};
    for (const Case& c : cases) {
        // The call moves the cursor, so each case starts again from the first record.
        CConductorMeasureHorzSpace* pCursor = m->GetFirstHorzSpace();
        EXPECT_EQ(c.space, m->GetHorzSpaceBetween(TIMEVALUE(c.from), TIMEVALUE(c.to), pCursor))
            << c.from << ".." << c.to;
    }
    // The cursor lets consecutive calls walk the records once.
    m->AddHorzSpace(nullptr, 6, TIMEVALUE(960), TIMEVALUE(1920));
    CConductorMeasureHorzSpace* pCursor = m->GetFirstHorzSpace();
    EXPECT_EQ(5, m->GetHorzSpaceBetween(TIMEVALUE(0), TIMEVALUE(960), pCursor));
    EXPECT_EQ(11, m->GetHorzSpaceBetween(TIMEVALUE(960), TIMEVALUE(1920), pCursor));
    // The second call left the cursor behind the last record. Asking again for an earlier range
    // finds nothing until the cursor is reset, and a null cursor gives 0 as well.
    EXPECT_EQ(0, m->GetHorzSpaceBetween(TIMEVALUE(0), TIMEVALUE(1920), pCursor));
    CConductorMeasureHorzSpace* pNone = nullptr;
    EXPECT_EQ(0, m->GetHorzSpaceBetween(TIMEVALUE(0), TIMEVALUE(1920), pNone));
}

TEST_F(ConductorMeasureTest, SpaceEditsUndoToTheSameBytes) {
    // Made without undo, so this record belongs to the state that undo has to restore.
    Measure(1)->AddHorzSpace(nullptr, 8, TIMEVALUE(0), TIMEVALUE(1920));
    const Bytes before = Current();
    song->BeginTransaction("Space", 0);
    Measure(1)->AddHorzSpace(Undo(), 10, TIMEVALUE(0), TIMEVALUE(960));
    // Covers only the second half of the record 960..1920 that the addition before it split off.
    Measure(1)->RemoveHorzSpace(Undo(), TIMEVALUE(1440), TIMEVALUE(1920));
    // This measure had no space before, so undo must leave it without a record, not with one of 0.
    Measure(2)->AddHorzSpace(Undo(), 5, TIMEVALUE(480), TIMEVALUE(960));
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    const Bytes after = Current();
    ExpectUndoAndRedo(undo, *song, before, after);
}

TEST_F(ConductorMeasureTest, RepeatSignsSetTheBarlineStyles) {
    // Start repeat at measure 3 on a barline of style 2 at measure 2.
    Measure(2)->GetEngraveBarline(nullptr, true)->SetStyle(nullptr, 2);
    Measure(3)->SetStartRepeat(nullptr, true, false);
    EXPECT_EQ(4, Measure(2)->GetEngraveBarline(nullptr, false)->GetStyle());
    Measure(3)->SetStartRepeat(nullptr, false, false);
    EXPECT_EQ(2, Measure(2)->GetEngraveBarline(nullptr, false)->GetStyle());

    struct Case {
        int nStyle; // -1: no barline
        bool bOn;
        int nExpected;
    } const endCases[] = {{-1, true, 2}, {3, true, 4},  {4, true, 4}, {0, true, 2},
                          {2, false, 2}, {4, false, 3}, {3, false, 3}};
    for (const Case& c : endCases) {
        CConductorMeasure* m = Measure(1);
        // Removes the barline of the case before, so that the new style does not depend on it.
        if (CEngraveBarline* p = m->GetEngraveBarline(nullptr, false)) {
            p->Delete(nullptr, true);
        }
        if (c.nStyle >= 0) {
            m->GetEngraveBarline(nullptr, true)->SetStyle(nullptr, c.nStyle);
        }
        m->SetEndRepeat(nullptr, c.bOn, false);
        ASSERT_NE(nullptr, m->GetEngraveBarline(nullptr, false));
        EXPECT_EQ(c.nExpected, m->GetEngraveBarline(nullptr, false)->GetStyle())
            << c.nStyle << (c.bOn ? " on" : " off");
    }
    // Without a barline before it, a start repeat makes one of style 3.
    Measure(1)->GetEngraveBarline(nullptr, false)->Delete(nullptr, true);
    Measure(2)->SetStartRepeat(nullptr, true, false);
    EXPECT_EQ(3, Measure(1)->GetEngraveBarline(nullptr, false)->GetStyle());
    // The first measure has no barline before it.
    Measure(0)->SetStartRepeat(nullptr, true, false);
    EXPECT_TRUE(Measure(0)->IsStartRepeat());
}

TEST_F(ConductorMeasureTest, EndingsCountAndCopy) {
    // Bits 0 and 1 are endings 1 and 2. Bit 16 lies beyond the sixteen endings and must not be
    // counted.
    Measure(1)->SetEndingNumbers(nullptr, 0x0003 | 0x10000, false);
    EXPECT_EQ(2, Measure(1)->CountEndingNumbers());
    Measure(1)->SetEndingSpan(nullptr, 2);
    Measure(1)->SetEndRepeat(nullptr, true, false);
    Measure(1)->SetStartRepeat(nullptr, true, false);
    Measure(2)->CopyRepeatSettings(nullptr, Measure(1));
    EXPECT_TRUE(Measure(2)->IsStartRepeat());
    EXPECT_TRUE(Measure(2)->IsEndRepeat());
    EXPECT_EQ(2, Measure(2)->GetEndingSpan());
    // With true the start repeat is kept while the end repeat and the endings go; with false it is
    // cleared too.
    Measure(2)->ClearRepeatSettings(nullptr, true);
    EXPECT_TRUE(Measure(2)->IsStartRepeat());
    EXPECT_FALSE(Measure(2)->IsEndRepeat());
    EXPECT_EQ(0, Measure(2)->GetEndingNumbers());
    Measure(2)->ClearRepeatSettings(nullptr, false);
    EXPECT_FALSE(Measure(2)->IsStartRepeat());
}

TEST_F(ConductorMeasureTest, LayoutItemsExistOnlyForValuesThatDifferFromTheDefaults) {
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    // Used as a second key for layout items. It is a local, so the item made for it is removed
    // before the test ends.
    CStaffArrangement other(nullptr, nullptr);
    CConductorMeasure* m = Measure(1);
    // Writing the values a measure has anyway, 100 and 0, must not create the layout object.
    m->SetSpacingPercent(nullptr, pArrangement, 100);
    m->SetLayoutBreakA(nullptr, pArrangement, 0);
    EXPECT_EQ(nullptr, m->GetLayout(false, nullptr));
    m->SetSpacingPercent(nullptr, pArrangement, 80);
    ASSERT_NE(nullptr, m->GetLayout(false, nullptr));
    EXPECT_EQ(1, m->GetLayout(false, nullptr)->GetCount());
    EXPECT_EQ(80, m->GetSpacingPercent(pArrangement));
    // Items belong to one arrangement, so another one still reads the default.
    EXPECT_EQ(100, m->GetSpacingPercent(&other));
    EXPECT_EQ(m, m->FindLayoutItem(pArrangement, false, nullptr)->m_pOwner);

    // The three breaks exclude one another.
    m->SetLayoutBreakB(nullptr, pArrangement, 1);
    EXPECT_TRUE(m->IsLayoutBreakBSet());
    m->SetLayoutBreakA(nullptr, pArrangement, 1);
    EXPECT_TRUE(m->IsLayoutBreakASet());
    EXPECT_FALSE(m->IsLayoutBreakBSet());
    m->SetLayoutBreakC(nullptr, pArrangement, 1);
    EXPECT_TRUE(m->IsLayoutBreakCSet());
    EXPECT_FALSE(m->IsLayoutBreakASet());

    m->SetSystemValue1(nullptr, &other, -3);
    // The new key gets an item of its own beside the one holding the spacing and the breaks.
    EXPECT_EQ(2, m->GetLayout(false, nullptr)->GetCount());
    EXPECT_EQ(-3, m->GetSystemValue1(&other));
    m->RemoveLayoutItem(nullptr, m->FindLayoutItem(&other, false, nullptr));
    EXPECT_EQ(1, m->GetLayout(false, nullptr)->GetCount());
    EXPECT_EQ(0, m->GetSystemValue1(&other));
}

TEST_F(ConductorMeasureTest, UndoLeavesTheMeasureMarkedForANewLayout) {
    conductor->ClearLayoutFlags();
    song->BeginTransaction("Layout", 0);
    Measure(2)->SetMeterOption(Undo(), 5);
    Measure(2)->InvalidateLayout(Undo());
    ASSERT_EQ(1, song->EndTransaction(0, TRUE));
    // Clears the mark made inside the transaction, so that the state 1 found below can only come
    // from the undo.
    Measure(2)->ClearLayoutState();
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(0, Measure(2)->GetMeterOption());
    EXPECT_EQ(1, Measure(2)->GetLayoutState());
}

TEST_F(ConductorMeasureTest, AdjustmentBarlinesStayInTimeOrder) {
    CConductorMeasure* m = Measure(0);
    // The constructor puts the new barline into the measure's list by itself, at the place given
    // by its time.
    auto* a = new CEngraveAdjustmentBarline(nullptr, m, TIMEVALUE(960));
    auto* b = new CEngraveAdjustmentBarline(nullptr, m, TIMEVALUE(480));
    auto* c = new CEngraveAdjustmentBarline(nullptr, m, TIMEVALUE(960));
    EXPECT_EQ(b, m->GetFirstAdjustmentBarline());
    // Equal times keep the newer one first.
    EXPECT_EQ(c, b->GetNext());
    EXPECT_EQ(a, c->GetNext());
    // Of two barlines at the same time the search returns the first in the list, which is the
    // newer one.
    EXPECT_EQ(c, m->FindAdjustmentBarline(TIMEVALUE(960)));
    // Removing only takes the barline out of the list. The object lives on and has to be deleted
    // separately, while DeleteAdjustmentBarlines deals with those still in the list.
    m->RemoveAdjustmentBarline(nullptr, c);
    EXPECT_EQ(a, b->GetNext());
    c->Delete(nullptr, false);
    m->DeleteAdjustmentBarlines(nullptr);
    EXPECT_EQ(nullptr, m->GetFirstAdjustmentBarline());
}

TEST_F(ConductorMeasureTest, MovingABracketListKeepsItsOrder) {
    CEngraveBracketList* pList = Measure(0)->GetEngraveBracketList(nullptr, true);
    CEngraveBracket* a = pList->CreateBracket(nullptr, track, track, 1);
    CEngraveBracket* b = pList->CreateBracket(nullptr, track, track, 2);
    // Added through the measure, the newer bracket comes first.
    EXPECT_EQ(b, pList->GetFirst());
    EXPECT_EQ(a, b->m_pNext);
    // Gives the destination a list of its own, to show that the move replaces it: two brackets are
    // left there, not three.
    Measure(2)->GetEngraveBracketList(nullptr, true)->CreateBracket(nullptr, track, track, 7);
    Measure(0)->MoveEngraveBracketList(nullptr, Measure(2));
    const CEngraveBracketList* pMoved = Measure(2)->GetEngraveBracketList(nullptr, false);
    ASSERT_EQ(2, pMoved->GetCount());
    // Kinds 2 and 1, the order they had in measure 0. Re-adding them one by one at the front would
    // turn it round.
    EXPECT_EQ(2, pMoved->GetFirst()->m_nKind);
    EXPECT_EQ(1, pMoved->GetFirst()->m_pNext->m_nKind);
    // The list found from measure 0 on is the moved one at measure 2, and a search starting at
    // measure 3 finds none.
    EXPECT_EQ(conductor->FindEngraveBracketList(0, 3), pMoved);
    EXPECT_EQ(nullptr, conductor->FindEngraveBracketList(3, 1));
}

// The measure's own fields, readable at any schema.
class FieldReader : public CConductorMeasure {
public:
    using CConductorMeasure::SerializeFields;
};

// The values differ from the defaults, so a field that is skipped or read at the wrong place shows
// up.
struct StoredFields {
    int nStart = 3840;
    METER meter = k3over4;
    METER grouping = METER::FromGroups(1, 1, 1, 0, 4);
    int nNumber = 12;
    int nLength = 1440;
    // The value 2 reads the same in both formats: the old ending number 2 becomes bit 1, which is
    // also the set 2.
    int nEndings = 2;
    // Negative, to check that the stored 16-bit word is read back with its sign.
    int nSpan = -1;
    int nMeterOption = 3;
    int nGroupingOption = 9;
};

// The fields as a file of that schema stores them, every reference null.
Bytes FieldRecord(int nSchema, const StoredFields& f) {
    Bytes b;
    auto byte = [&b](unsigned v) { b.push_back(static_cast<BYTE>(v)); };
    // Words are stored with the low byte first.
    auto word = [&](unsigned w) {
        byte(w & 0xFF);
        byte(w >> 8);
    };
    // One byte for each group, then the denominator and the symbol flag.
    auto meter = [&](const METER& m) {
        for (BYTE g : m.m_groups) {
            byte(g);
        }
        byte(m.m_denominator);
        byte(m.m_bShowAsSymbol);
    };
    // The start tick takes 32 bits, written as two words with the low word first.
    word(static_cast<unsigned>(f.nStart) & 0xFFFF);
    word(static_cast<unsigned>(f.nStart) >> 16);
    meter(f.meter);
    if (nSchema >= 403) {
        meter(f.grouping);
    }
    // The measure number came with schema 421. Up to 424 four more words follow it, which a reader
    // has to step over; the values are arbitrary and must not turn up in any field.
    if (nSchema >= 421) {
        word(f.nNumber);
        if (nSchema <= 424) {
            word(0xABCD);
            word(1);
            word(2);
            word(3);
        }
    }
    word(f.nLength);
    byte(1); // start repeat
    byte(0); // end repeat
    word(f.nEndings);
    word(static_cast<unsigned>(f.nSpan) & 0xFFFF);
    byte(5); // ending option
    // A null object reference is a single zero word in the archive.
    word(0); // barline
    if (nSchema < 435) {
        word(0); // the old upbeat
    }
    word(0); // bracket list
    if (nSchema >= 406) {
        word(0); // horizontal space
    }
    // From 425 to 428 there is one byte here that must be read and dropped, so the meter option
    // stays 0. From 429 on it is a word holding the option.
    if (nSchema >= 429) {
        word(f.nMeterOption);
    } else if (nSchema >= 425) {
        byte(0xEE);
    }
    if (nSchema >= 435) {
        byte(f.nGroupingOption);
    }
    if (nSchema >= 458) {
        byte(0); // no layout
    }
    // Two null references for the branch chains, then the flag for an edited chain.
    if (nSchema >= 472) {
        word(0);
        word(0);
        byte(1); // edited
    }
    if (nSchema >= 510) {
        word(0); // adjustment barlines
    }
    return b;
}

TEST(ConductorMeasureRecord, OldSchemasReadTheirFieldsWithDefaults) {
    const StoredFields f;
    // Mostly pairs on either side of a format change, such as 402 and 403 or 434 and 435, so that
    // a limit that is off by one fails.
    for (int nSchema : {402, 403, 405, 406, 421, 424, 425, 428, 429, 434, 435, 457, 458, 471, 472,
                        509, 510, 513}) {
        SCOPED_TRACE(nSchema);
        const Bytes bytes = FieldRecord(nSchema, f);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        FieldReader m;
        // Has to be set before reading: below 421 no number is stored, and the index 7 serves as
        // the measure number.
        m.m_nMeasureIndex = 7;
        m.SerializeFields(ar, nSchema);
        // The reader must use up exactly the bytes written; a field too many or too few for the
        // schema shows here.
        EXPECT_EQ(0u, ar.BytesRemaining());
        EXPECT_EQ(3840, m.GetStartTick());
        EXPECT_EQ(k3over4, m.GetMeter());
        // Before 403 the record has no beam grouping, and the meter itself is used for it.
        EXPECT_EQ(nSchema >= 403 ? f.grouping : k3over4, m.GetBeamGrouping());
        EXPECT_EQ(nSchema >= 421 ? 12 : 7, m.GetMeasureNumber());
        EXPECT_EQ(1440, m.GetLengthTicks());
        EXPECT_TRUE(m.IsStartRepeat());
        // Below 472 one ending number: 2 is the set with bit 1.
        EXPECT_EQ(2, m.GetEndingNumbers());
        EXPECT_EQ(-1, m.GetEndingSpan());
        EXPECT_EQ(5, m.GetEndingOption());
        EXPECT_EQ(nSchema >= 429 ? 3 : 0, m.GetMeterOption());
        EXPECT_EQ(nSchema >= 435 ? 9 : 0, m.GetGroupingOption());
        EXPECT_EQ(nSchema >= 472, m.IsBranchChainEdited());
        // A measure just read is marked for a new layout, whatever the schema.
        EXPECT_EQ(1, m.GetLayoutState());
    }
}

TEST(ConductorMeasureRecord, OldEndingNumbersBecomeBitSets) {
    struct Case {
        // Number n becomes bit n - 1, so 3 gives 4 and 16 gives 0x8000. Zero and numbers above 16
        // give the empty set.
        int nStored, nBits;
    } const cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {16, 0x8000}, {17, 0}, {40, 0}};
    for (const Case& c : cases) {
        StoredFields f;
        f.nEndings = c.nStored;
        // 471 is the last schema that stores a single ending number instead of a set.
        const Bytes bytes = FieldRecord(471, f);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        FieldReader m;
        m.SerializeFields(ar, 471);
        EXPECT_EQ(c.nBits, m.GetEndingNumbers()) << c.nStored;
    }
}

TEST_F(ConductorMeasureTest, RecordsRoundTripThroughTheSong) {
    CConductorMeasure* m = Measure(1);
    m->SetMeter(nullptr, k3over4, METER::FromGroups(1, 2, 0, 0, 4));
    m->SetStartTick(nullptr, 1920);
    // The measures after it start where it ends, as the conductor's re-barring leaves them
    // (a file whose measures leave a gap is refused).
    for (int i = 2; i < Array()->GetSize(); ++i) {
        // Measure 1 now ends at 1920 + 1440 = 3360. The loop goes upwards because each start
        // depends on the end of the measure before it.
        Measure(i)->SetStartTick(nullptr, Measure(i - 1)->GetEndTime());
    }
    m->SetMeterOption(nullptr, 4);
    m->SetGroupingOption(nullptr, 6);
    m->SetEndingNumbers(nullptr, 0x5, false);
    m->SetEndingSpan(nullptr, -2);
    m->SetEndingOption(nullptr, 1);
    // Also creates the barline of style 2 that is checked in the copy below.
    m->SetEndRepeat(nullptr, true, false);
    m->AddHorzSpace(nullptr, 9, TIMEVALUE(0), TIMEVALUE(720));
    m->SetSpacingPercent(nullptr, song->GetStaffArrangement(), 75);
    m->SetLayoutBreakB(nullptr, song->GetStaffArrangement(), 1);
    CEngraveBracketList* pList = m->GetEngraveBracketList(nullptr, true);
    pList->CreateBracket(nullptr, track, track, 1);
    // Added last and so first in the list. Its first track is the conductor, which tests a
    // reference to an object outside the measure.
    pList->CreateBracket(nullptr, conductor, track, 2);
    // The pointer need not be kept, as the constructor links the barline into the measure.
    new CEngraveAdjustmentBarline(nullptr, m, TIMEVALUE(480));
    // AddBranch appends, so "on" comes second. The two chains get different lengths, which would
    // reveal a mix-up when they are read.
    m->AddBranch(nullptr, kBranchEffective, 0, "back");
    m->AddBranch(nullptr, kBranchEffective, 5, "on");
    m->AddBranch(nullptr, kBranchAutomatic, 0, "single repeat");

    const Bytes bytes = Current();
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));
    const CConductorMeasure* r = copy->GetConductor()->GetConductorMeasure(1);
    EXPECT_EQ(k3over4, r->GetMeter());
    EXPECT_EQ(1440, r->GetLengthTicks());
    EXPECT_EQ(6, r->GetGroupingOption());
    EXPECT_EQ(0x5, r->GetEndingNumbers());
    EXPECT_EQ(-2, r->GetEndingSpan());
    EXPECT_EQ(2, r->m_pBarline->GetStyle());
    ASSERT_NE(nullptr, r->m_pBracketList);
    EXPECT_EQ(2, r->m_pBracketList->GetFirst()->m_nKind);
    // The reference must lead to the conductor of the copy, not to that of the original song. The
    // arrangement used as layout key below is checked in the same way.
    EXPECT_EQ(copy->GetConductor(), r->m_pBracketList->GetFirst()->m_pFirstTrack);
    EXPECT_EQ(9, r->GetFirstHorzSpace()->m_nAmount);
    ASSERT_NE(nullptr, r->m_pLayout);
    EXPECT_EQ(75, r->m_pLayout->GetFirst()->m_nSpacingPercent);
    EXPECT_EQ(copy->GetStaffArrangement(), r->m_pLayout->GetFirst()->GetKey());
    EXPECT_EQ(2, r->GetBranchCount(kBranchEffective));
    EXPECT_EQ("on", r->GetBranchChain(kBranchEffective)->GetNext()->GetLabel());
    EXPECT_EQ(1, r->GetBranchCount(kBranchAutomatic));
    EXPECT_EQ(480, r->GetFirstAdjustmentBarline()->GetTime().GetTicks());
}

} // namespace
} // namespace QV::test
