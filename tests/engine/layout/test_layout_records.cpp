// The layout records of conductor and track measures: their values per arrangement, the
// breaks that exclude one another, and their round trip through the score file.
#include "SongBytes.h"

#include "engine/layout/Layout.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

namespace QV::test {
namespace {

class LayoutRecordTest : public SongFixture {
public:
    CConductorMeasure* Bar(CSong* pSong, int m) const {
        return pSong->GetConductor()->GetConductorMeasure(m);
    }
    CStaffArrangement* First(CSong* pSong) const { return pSong->GetArrangementList()->GetFirst(); }
    CStaffArrangement* Second(CSong* pSong) const { return First(pSong)->GetNextArrangement(); }
};

TEST_F(LayoutRecordTest, BreakKindsExcludeEachOtherAndKeepSystemStandsApart) {
    CStaffArrangement* pKey = song->GetStaffArrangement();
    CConductorMeasure* p = Bar(song.get(), 1);
    struct Step {
        std::function<void()> set;
        int nKind;
        int bKeepSystem;
    };
    const Step steps[] = {
        {[&] { p->SetLayoutBreakB(nullptr, pKey, 1); }, 2, 0},
        {[&] { p->SetLayoutFlagD(nullptr, pKey, 1); }, 2, 1},
        {[&] { p->SetLayoutBreakA(nullptr, pKey, 1); }, 1, 1},
        {[&] { p->SetLayoutBreakC(nullptr, pKey, 1); }, 3, 1},
        {[&] { p->SetLayoutBreakC(nullptr, pKey, 0); }, 0, 1},
    };
    for (const Step& step : steps) {
        step.set();
        const CConductorMeasureLayoutItem* pItem = p->FindLayoutItem(pKey, false, nullptr);
        ASSERT_NE(nullptr, pItem);
        EXPECT_EQ(step.nKind, pItem->GetBreakKind());
        EXPECT_EQ(step.bKeepSystem, pItem->m_bFlagD);
    }
}

TEST_F(LayoutRecordTest, ARecordBackAtItsDefaultsIsNoLongerALayoutItem) {
    CStaffArrangement* pKey = song->GetStaffArrangement();
    EXPECT_FALSE(HasLayoutItems(song.get(), pKey));
    Bar(song.get(), 2)->SetSpacingPercent(nullptr, pKey, 80);
    EXPECT_TRUE(HasLayoutItems(song.get(), pKey));
    Bar(song.get(), 2)->SetSpacingPercent(nullptr, pKey, 100);
    ASSERT_NE(nullptr, Bar(song.get(), 2)->FindLayoutItem(pKey, false, nullptr));
    EXPECT_FALSE(HasLayoutItems(song.get(), pKey));
    // A track measure's spacing above counts while its staff is shown.
    track->GetMeasure(1, nullptr, false)->SetLayoutItemValue(nullptr, pKey, 32);
    EXPECT_TRUE(HasLayoutItems(song.get(), pKey));
    pKey->FindStaffOfTrack(track)->SetHidden(nullptr, true);
    EXPECT_FALSE(HasLayoutItems(song.get(), pKey));
}

TEST_F(LayoutRecordTest, RecordsOfTwoArrangementsRoundTripAndMoveToANewKey) {
    CStaffArrangement* pFirst = First(song.get());
    CStaffArrangement* pSecond = pFirst->CreateCopy(nullptr, song->GetArrangementList());
    ASSERT_NE(nullptr, pSecond);
    Bar(song.get(), 1)->SetLayoutBreakA(nullptr, pFirst, 1);
    Bar(song.get(), 1)->SetLayoutBreakB(nullptr, pSecond, 1);
    Bar(song.get(), 2)->SetSpacingPercent(nullptr, pFirst, -7);
    Bar(song.get(), 2)->SetSystemValue1(nullptr, pSecond, -300);
    track->GetMeasure(3, nullptr, false)->SetLayoutItemValue(nullptr, pSecond, -12);

    const Bytes bytes = Current();
    std::unique_ptr<CSong> loaded = SongFromBytes(bytes);
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*loaded)));
    CStaffArrangement* pA = First(loaded.get());
    CStaffArrangement* pB = Second(loaded.get());
    ASSERT_NE(nullptr, pB);
    EXPECT_EQ(1, Bar(loaded.get(), 1)->GetLayoutBreakA(pA));
    EXPECT_EQ(0, Bar(loaded.get(), 1)->GetLayoutBreakB(pA));
    EXPECT_EQ(0, Bar(loaded.get(), 1)->GetLayoutBreakA(pB));
    EXPECT_EQ(1, Bar(loaded.get(), 1)->GetLayoutBreakB(pB));
    EXPECT_EQ(-7, Bar(loaded.get(), 2)->GetSpacingPercent(pA));
    EXPECT_EQ(-300, Bar(loaded.get(), 2)->GetSystemValue1(pB));
    EXPECT_EQ(Bar(loaded.get(), 2),
              Bar(loaded.get(), 2)->FindLayoutItem(pA, false, nullptr)->m_pOwner);
    POSITION pos = nullptr;
    CTrack* pTrack = loaded->GetTrackList()->GetFirstTrack(pos);
    while (pTrack != nullptr && pTrack->IsConductor()) {
        pTrack = loaded->GetTrackList()->GetNextTrack(pos);
    }
    ASSERT_NE(nullptr, pTrack);
    EXPECT_EQ(-12, pTrack->GetMeasure(3, nullptr, false)->GetLayoutItemValue(pB));

    // Replacing the second arrangement's key: its records follow, undoably.
    song->BeginTransaction("Replace", 0);
    const Bytes before = Current();
    ReplaceLayoutKey(song.get(), pSecond, Undo(), pFirst);
    EXPECT_EQ(-12, track->GetMeasure(3, nullptr, false)->GetLayoutItemValue(pFirst));
    EXPECT_TRUE(HasLayoutItems(song.get(), pFirst));
    EXPECT_FALSE(HasLayoutItems(song.get(), pSecond));
    song->AbortTransaction(0);
    EXPECT_TRUE(SameBytes(before, Current()));
}

// A lone conductor measure's record as a file of the given schema holds it: the class
// record (index 1) and the measure (index 2), every field of that schema, a track-measure
// layout record (spacing above -12) from 461 and a conductor-measure one (a system break,
// spacing 90) from 458. The records' key is null; the conductor record names its owner,
// the measure itself, by its object index: 2, since the class record takes index 1.
Bytes LoneMeasureRecord(int nSchema, unsigned nOwnerIndex = 2) {
    return Store([&](CArchive& ar) {
        auto word = [&ar](unsigned w) { ar << static_cast<WORD>(w); };
        const std::string name = "CConductorMeasure";
        word(0xFFFF);
        word(static_cast<unsigned>(nSchema));
        word(static_cast<unsigned>(name.size()));
        ar.Write(name.data(), static_cast<UINT>(name.size()));
        const unsigned kNull = 0;
        const unsigned kSelf = nOwnerIndex;
        // The track measure: parent, index, owner array, conductor measure, clef, keys.
        word(kNull);
        WriteInt16(ar, 0);
        word(kNull);
        word(kNull);
        WriteEnumAsWord(ar, 1377);
        WriteKeySig(ar, KEYSIG());
        WriteKeySig(ar, KEYSIG());
        if (nSchema >= 499) {
            ar << static_cast<BYTE>(1);
        }
        for (int i = 0; i < 6; ++i) { // slices, spanning objects, free texts, zones, clefs
            word(kNull);
        }
        WriteInt16(ar, 0);
        for (int i = 0; i < 4; ++i) { // the four counted lists, empty
            ar << static_cast<DWORD>(0);
        }
        if (nSchema >= 461) {
            ar << static_cast<BYTE>(1);
            word(1);
            word(kNull);
            WriteInt16(ar, -12);
        }
        // The conductor measure.
        ar << static_cast<std::int32_t>(0);
        WriteMeter(ar, k4over4);
        WriteMeter(ar, k4over4);
        word(0);           // measure number
        WriteInt16(ar, 0); // length
        ar << static_cast<BYTE>(0) << static_cast<BYTE>(0);
        word(0);
        WriteInt16(ar, 0);
        ar << static_cast<BYTE>(0);
        word(kNull); // barline
        word(kNull); // brackets
        word(kNull); // spacing records
        WriteEnumAsWord(ar, 0);
        ar << static_cast<BYTE>(0);
        if (nSchema >= 458) {
            ar << static_cast<BYTE>(1);
            word(1);
            word(kNull);
            word(kSelf);
            WriteInt16(ar, 90);
            WriteInt16(ar, 0);
            WriteInt16(ar, 0);
            ar << static_cast<BYTE>(0) << static_cast<BYTE>(1) << static_cast<BYTE>(0)
               << static_cast<BYTE>(0);
        }
        if (nSchema >= 472) {
            word(kNull);
            word(kNull);
            ar << static_cast<BYTE>(0);
        }
        if (nSchema >= 510) {
            word(kNull);
        }
    });
}

TEST(LayoutRecordGates, OlderFilesReadOnlyTheRecordsTheirSchemaHolds) {
    struct Case {
        int nSchema;
        bool bConductorRecord;
        bool bTrackRecord;
    };
    for (const Case& c : {Case{457, false, false}, Case{458, true, false}, Case{460, true, false},
                          Case{461, true, true}, Case{513, true, true}}) {
        SCOPED_TRACE(c.nSchema);
        const std::unique_ptr<CConductorMeasure> p =
            ReadRecord<CConductorMeasure>(LoneMeasureRecord(c.nSchema));
        ASSERT_NE(nullptr, p);
        const CConductorMeasureLayoutItem* pItem = p->FindLayoutItem(nullptr, false, nullptr);
        ASSERT_EQ(c.bConductorRecord, pItem != nullptr);
        if (pItem != nullptr) {
            EXPECT_EQ(p.get(), pItem->m_pOwner);
            EXPECT_EQ(90, pItem->m_nSpacingPercent);
            EXPECT_EQ(CConductorMeasureLayoutItem::kSystemBreak, pItem->GetBreakKind());
        }
        EXPECT_EQ(c.bTrackRecord ? -12 : 0, p->GetLayoutItemValue(nullptr));
    }
    // An owner named by index 1 names the measure's class record, not an object: the file
    // is refused.
    try {
        ReadRecord<CConductorMeasure>(LoneMeasureRecord(513, 1));
        ADD_FAILURE() << "an owner index that names a class was read";
    } catch (const CArchiveException& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("Bad object index 1"));
    }
}

} // namespace
} // namespace QV::test
