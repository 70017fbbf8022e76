// Score files of older song schemas: each gate of the song's record, and the upgrades
// that move what older files kept in the song into the staff arrangements.
#include "ScoreFileSong.h"

#include "tools/defaultsong/DefaultSong.h"
#include "tests/common/BuildFolders.h"

#include <fstream>
#include <string>
#include <iterator>

#include <gtest/gtest.h>

namespace QV::test {
namespace {

using oldfile::OldSongFields;
using oldfile::WriteOldSong;

// Writes the fixture's song as a file of a chosen older schema and reads it back as a new song, so
// each test compares what went in with what the reader made of it. The fixture's song stays as it
// was, so one test can call Read for several schemas in turn.
class ScoreFileSchemaTest : public ScoreFileFixture {
public:
    std::unique_ptr<CSong> Read(int nSchema, const OldSongFields& old = OldSongFields()) {
        // The song supplies the values it still holds, and old supplies those that older files
        // kept in the song's record. A test that passes no old gets the defaults of OldSongFields.
        const Bytes bytes = WriteOldSong(*song, nSchema, old);
        return ReadRecord<CSong>(bytes);
    }
};

// Ties the old writer to the real one: at schema 514, which the song itself writes, both must give
// the same bytes for every record kind. The other tests here rest on that writer, so a change to
// the song's record that it does not follow shows up in this test.
TEST_F(ScoreFileSchemaTest, TheOldWriterAtTheCurrentSchemaWritesWhatTheSongWrites) {
    AddEveryRecordKind();
    EXPECT_TRUE(SameBytes(Current(), WriteOldSong(*song, 514)));
}

TEST_F(ScoreFileSchemaTest, EachSchemaReadsItsFieldsAndUpgrades) {
    song->SetTitle(nullptr, "Brevix1");
    song->SetCopyright(nullptr, "(c)");
    song->SetComposer(nullptr, "Anon");
    // This flag and the cleared filter are set against what a reader falls back on. A 1 in the
    // table's last columns then means the file did not carry the value, and a 0 that it was read:
    // the barlines flag is 1 up to schema 506 and 0 from 510.
    song->SetShowAdjustmentBarlines(FALSE);
    song->GetEventListFilter().ClearAll();
    // The last argument lands in m_nValue[7]. Rows up to 491 expect 2 there instead of this 5,
    // which is read back from 500 on.
    song->GetPickupBeatsOptions()->SetOptions(nullptr, 1, 2, 0, 1, 1, 0, 0, 5);
    OldSongFields old;
    // These values reach the staff arrangement only in files old enough to keep them in the song.
    // Concert pitch and instrument names arrive as 1 up to the 484 row and are 0 from 491; the
    // horizontal spacing of 90 arrives up to 462 and gives way to 100 from 484.
    old.nUnits = 1;
    old.bConcertPitch = 1;
    old.bShowInstrumentNames = 1;
    old.instrumentNameValues[0] = 7;
    old.nOldSpacing[0] = 40; // the staff spacing, then the system spacing
    old.nOldSpacing[1] = 120;
    old.nOldHorizontalSpacing = 90;

    struct Case {
        int nSchema;
        const char* title;
        const char* composer;
        int nFirstTop;
        int nPaper;
        int bConcert;
        int bShowNames;
        int nHorizontal;
        int bSysExShown;
        int bPressureShown;
        int nAlternativeCount;
        int bAdjustmentBarlines;
    };
    // Neighbouring rows stand on either side of a gate, and the columns that differ show what it
    // changes: from 462 to 484 the composer appears and the horizontal spacing goes from 90 to
    // 100. Rows 500 and 506 look alike, but the note filter check below tells them apart. A new
    // gate needs a row on each side.
    const Case cases[] = {
        // The built-in song's schema: the old layout with the top margins of inches files,
        // no five texts, no filter, no batches, adjustment barlines shown.
        {432, "Brevix1", "", 1500, 1, 1, 1, 90, 1, 1, 2, 1},
        {441, "Brevix1", "", 1500, 9, 1, 1, 90, 1, 1, 2, 1},
        {460, "Brevix1", "", 1000, 9, 1, 1, 90, 1, 1, 2, 1},
        {462, "Brevix1", "", 750, 1, 1, 1, 90, 1, 1, 2, 1},
        {484, "Brevix1", "Anon", 750, 1, 1, 1, 100, 1, 1, 2, 1},
        {491, "Brevix1", "Anon", 750, 1, 0, 0, 100, 1, 1, 2, 1},
        {500, "Brevix1", "Anon", 750, 1, 0, 0, 100, 1, 1, 5, 1},
        {506, "Brevix1", "Anon", 750, 1, 0, 0, 100, 1, 1, 5, 1},
        {510, "Brevix1", "Anon", 750, 1, 0, 0, 100, 0, 1, 5, 0},
        {512, "Brevix1", "Anon", 750, 1, 0, 0, 100, 0, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSchema);
        std::unique_ptr<CSong> read = Read(c.nSchema, old);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(c.nSchema, read->GetFileSchema());
        EXPECT_EQ(c.title, read->GetTitle());
        EXPECT_EQ("(c)", read->GetCopyright());
        EXPECT_EQ(c.composer, read->GetComposer());
        const CStaffArrangement* pPart = read->GetStaffArrangement();
        int nUnits = 0;
        int margins[6];
        BOOL bOdd = FALSE;
        pPart->GetPageMargins(nUnits, margins, bOdd);
        EXPECT_EQ(c.nFirstTop, margins[0]);
        EXPECT_EQ(c.nPaper, pPart->GetPaperSize());
        EXPECT_EQ(c.bConcert, pPart->IsConcertPitch());
        EXPECT_EQ(c.bShowNames, pPart->IsShowInstrumentNames());
        EXPECT_EQ(c.nHorizontal, pPart->GetHorizontalSpacingPercent());
        const CEventListFilter& filter = const_cast<CSong&>(*read).GetEventListFilter();
        EXPECT_EQ(c.bSysExShown, filter.Get(CEventListFilter::kSysEx));
        EXPECT_EQ(c.bPressureShown, filter.Get(CEventListFilter::kKeyPressure));
        // From 505 on the cleared filter must come back with notes hidden. For older rows the
        // condition is false whatever the filter says, so nothing is asked of them.
        EXPECT_FALSE(filter.Get(CEventListFilter::kNotes) && c.nSchema >= 505);
        EXPECT_EQ(c.nAlternativeCount, read->GetPickupBeatsOptions()->m_nValue[7]);
        EXPECT_EQ(c.bAdjustmentBarlines, read->IsShowAdjustmentBarlines());
        EXPECT_EQ(nullptr, read->GetNamedSysExList()->FindByName("unnamed"));
        // Files before 513 get the font of the last slot; sizes of every age read as
        // tenths of a point.
        EXPECT_EQ(c.nSchema < 513 ? 1 : 0,
                  pPart->GetFontSlot(CStaffArrangement::kFontSlotCount - 1) != 0 ? 1 : 0);
        const CSongFontManager* pFonts = read->GetFontManager();
        const CFontDescription* pLast =
            pFonts->GetSlotDescription(pPart, CStaffArrangement::kFontSlotCount - 1);
        ASSERT_NE(nullptr, pLast);
        if (c.nSchema < 513) {
            EXPECT_EQ("Times New Roman", pLast->m_strFace);
            EXPECT_EQ(100, pLast->m_nSize);
            EXPECT_EQ(600, pLast->m_nWeight);
        }
        ASSERT_NE(nullptr, pFonts->GetSlotDescription(pPart, 0));
        EXPECT_EQ(90, pFonts->GetSlotDescription(pPart, 0)->m_nSize);
        // The rows from 432 to 462 get 64 and 96 here, not the 40 and 120 put in old.
        if (c.nSchema < 484) {
            int nStaff = 0;
            int nSystem = 0;
            pPart->GetStaffAndSystemSpacing(nStaff, nSystem);
            EXPECT_EQ(c.nSchema >= 468 ? 40 : 64, nStaff);
            EXPECT_EQ(c.nSchema >= 468 ? 120 : 96, nSystem);
        }
    }
}

// The table of adjustments enters the file at 434. The song holds -40 for 480, so the -15 read at
// 415 and 433 can only be the new song's own default.
TEST_F(ScoreFileSchemaTest, OldFilesWithoutTheTableKeepTheDefaultAdjustments) {
    song->GetDurationAdjustments()->SetAdjustment(480, -40, nullptr);
    for (int nSchema : {415, 433}) {
        SCOPED_TRACE(nSchema);
        std::unique_ptr<CSong> read = Read(nSchema);
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(-15, read->GetDurationAdjustments()->GetAdjustment(480));
    }
    EXPECT_EQ(-40, Read(434)->GetDurationAdjustments()->GetAdjustment(480));
}

TEST_F(ScoreFileSchemaTest, BlankTextsDisappearOnLoad) {
    Slice(0, 0)->GetOrCreateEngraveLyric(nullptr, true)->SetText(nullptr, " \r\n ");
    Slice(0, 480)->GetOrCreateEngraveLyric(nullptr, true)->SetText(nullptr, "la");
    (new CEngraveFreeText(nullptr, Measure(1), TIMEVALUE(0)))->SetText(nullptr, "  ");
    std::unique_ptr<CSong> read = Read(513);
    ASSERT_NE(nullptr, read);
    CTrack* pTrack = FirstTrack(*read);
    const CTrackMeasure* pFirst = pTrack->GetMeasure(0, nullptr, false);
    // The blank lyric goes but its slice stays: were the slice at 0 removed too, the earliest one
    // would be that at 480, which holds "la", and this check would fail.
    EXPECT_EQ(nullptr, pFirst->GetEarliestSlice()->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)));
    EXPECT_NE(nullptr,
              pFirst->GetEarliestSlice()->GetLater()->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)));
    EXPECT_EQ(nullptr, pTrack->GetMeasure(1, nullptr, false)->GetFirstFreeText());
}

TEST_F(ScoreFileSchemaTest, FilesBefore501RefreshTheSpanningAnchors) {
    // A slur of measure 2 as older programs could leave it: no end track, and an end
    // before its start.
    CEngraveSlur* pSlur = CEngraveSlur::Create(Measure(2), nullptr, TIMEVALUE(480), 0);
    pSlur->m_pEndTrack = nullptr;
    // The end is measure 1 at 0, while the slur starts in measure 2 at 480.
    pSlur->m_end = CLocation(1, 0);
    struct Case {
        int nSchema;
        bool bRefreshed;
    };
    // 500 and 501 sit on either side of the gate.
    for (const Case c : {Case{500, true}, Case{501, false}, Case{513, false}}) {
        SCOPED_TRACE(c.nSchema);
        std::unique_ptr<CSong> read = Read(c.nSchema);
        ASSERT_NE(nullptr, read) << LastErrorText();
        CTrack* pTrack = FirstTrack(*read);
        const CEngraveSpanningObject* p =
            pTrack->GetMeasure(2, nullptr, false)->GetFirstSpanningObject();
        ASSERT_NE(nullptr, p);
        // A refreshed slur ends in the loaded song's own track and its end moves up to its start,
        // (2, 480). From 501 on the odd anchors are kept exactly as stored.
        EXPECT_EQ(c.bRefreshed ? pTrack : nullptr, p->GetEndTrack());
        EXPECT_EQ(c.bRefreshed ? CLocation(2, 480) : CLocation(1, 0), p->GetEnd());
        EXPECT_EQ(c.bRefreshed ? 2 : 1, p->GetEndMeasureNumber());
    }
}

} // namespace
} // namespace QV::test

namespace QV::test {
namespace {

TEST(DefaultSong, TheBuiltInSongOpensWithItsContent) {
    EXPECT_TRUE(CSong::IsDefaultSongPath("/opt/quillora/MidiFileDefault.vqs"));
    EXPECT_TRUE(CSong::IsDefaultSongPath("MidiFileDefault.vqs"));
    EXPECT_FALSE(CSong::IsDefaultSongPath("/home/u/Other.vqs"));
    // Declared before the song so that it is destroyed after it, as the song keeps a pointer to
    // it.
    CUndoManager undo;
    std::unique_ptr<CSong> song(CSong::LoadDefaultSong(nullptr, nullptr, nullptr, &undo));
    ASSERT_NE(nullptr, song) << LastErrorText();
    EXPECT_EQ(432, song->GetFileSchema());
    EXPECT_EQ("Brevix1", song->GetTitle());
    EXPECT_TRUE(song->IsUndoEnabled());
    EXPECT_EQ(2, song->GetTrackList()->GetCount());
    EXPECT_NE(nullptr, song->GetConductor());
    EXPECT_EQ(1, song->GetArrangementList()->GetCount());
    EXPECT_TRUE(song->IsShowAdjustmentBarlines());
    POSITION pos = nullptr;
    EXPECT_EQ(nullptr, song->GetNamedSysExList()->GetHeadBatch(pos));
}

// The committed resource is what the tool makes today; when a record the default song
// holds changes, run tools' make_default_song to remake res/MidiFileDefault.vqs.
TEST(DefaultSong, TheResourceIsWhatTheToolMakes) {
    std::ifstream in(std::string(QUILLORA_RES_DIR) + "/MidiFileDefault.vqs", std::ios::binary);
    // Braces are needed: with parentheses this line would declare a function.
    const Bytes committed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(SameBytes(defaultsong::BuildDefaultSongBytes(), committed));
}

} // namespace
} // namespace QV::test
