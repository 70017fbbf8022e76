// The signs of ornaments in the score: the engraving run draws an ornament's principal with
// the sign on its chord and gives its performed notes no heads of their own.
#include "PageLayoutSupport.h"
#include "ReviewedDrawing.h"
#include "SimpleSongFixture.h"

#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/song/events/Playqueue.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace QV::test {
namespace {

class OrnamentSignTest : public SimpleSongFixture {
protected:
    // Measure 1 holds a high A (above the staff) and a low D half note.
    void SetUp() override {
        WriteSong();
        Note(1, 0, 93, 960);
        Note(1, 960, 62, 960);
    }
    void Convert(int m, int nTicks, int nCode, int nUpper = 16, int nLower = 16) {
        ASSERT_TRUE(track->MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(
            nullptr, CLocation(m, nTicks), nCode, nUpper, nLower, 60, FALSE, nullptr))
            << m << ":" << nTicks << " code " << nCode;
    }
    BOOL EngraveWith(CDurevaDC* pDC, int nLastMeasure = 3) {
        int nRelayout = -1;
        return EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, pDC,
                           &nRelayout, 0, nLastMeasure, nullptr);
    }
    COrnament* SignAt(int m, int nTicks) const {
        CChord* pChord = score->FindChord(track, m, TIMEVALUE(nTicks), 0);
        return pChord != nullptr ? pChord->GetOrnament() : nullptr;
    }
};

// Each kind of ornament: the class and name of its sign, the code its chord records, and
// the measure as the score shows it, the performed notes without heads.
TEST_F(OrnamentSignTest, EachOrnamentShowsItsPrincipalWithItsSign) {
    Convert(0, 0, kOrnamentTrill);
    Convert(0, 480, kOrnamentMordentUp, ACC_SHARP);
    Convert(0, 1440, kOrnamentMordentDown, 16, ACC_FLAT);
    Convert(1, 0, kOrnamentTurnAfterNote);
    Convert(1, 960, kOrnamentTremolo);
    Convert(3, 960, kOrnamentTrillExtended);
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    ASSERT_TRUE(EngraveWith(dc.get()));

    struct Case {
        int m, nTicks;
        const char* type; // null: no sign
        int nChordCode;
    } cases[] = {
        {0, 0, "Trill", kOrnamentTrill},
        {0, 480, "Mordent", kOrnamentMordentUp},
        {0, 1440, "Mordent", kOrnamentMordentDown},
        {1, 0, "Turn", kOrnamentTurnAfterNote},
        {1, 960, nullptr, kOrnamentTremolo},
        {3, 960, "Trill (tr~~~)", kOrnamentTrillExtended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + ":" + std::to_string(c.nTicks));
        CChord* pChord = score->FindChord(track, c.m, TIMEVALUE(c.nTicks), 0);
        ASSERT_NE(nullptr, pChord);
        EXPECT_EQ(c.nChordCode, pChord->m_nTremoloKind);
        EXPECT_EQ(1u, pChord->GetNoteHeads().size());
        if (c.type == nullptr) {
            EXPECT_EQ(nullptr, pChord->GetOrnament());
            EXPECT_NE(0, pChord->m_nTremoloStrokes);
            continue;
        }
        ASSERT_NE(nullptr, pChord->GetOrnament());
        EXPECT_STREQ(c.type, pChord->GetOrnament()->GetTypeName());
        EXPECT_EQ(pChord, pChord->GetOrnament()->GetParent());
        const RECT r = pChord->GetOrnament()->GetAbsoluteRect(dc.get());
        EXPECT_FALSE(IsRectEmpty(&r));
        // Above the chord's heads.
        EXPECT_LE(r.bottom, pChord->GetFirstNoteHead()->GetAbsolutePosition().y +
                                pChord->GetFirstNoteHead()->GetLocalRect(dc.get(), TRUE).top);
    }
    // The performed notes stand at their own times in the song, but the measures show the
    // written notes only.
    EXPECT_EQ("meter 4/4 | 0: v0 67 k1 span 480 | 480: v0 69 k1 span 480 | 960: v0 71 k1 span "
              "240 | 1200: v0 72 k1 span 240 | 1440: v0 74 k1 span 480",
              Describe(StaffMeasure(0)));
    EXPECT_EQ("0: v0 93 k1 span 960 | 960: v0 62 k1 span 960", Describe(StaffMeasure(1)));

    // The performed range that playback highlights: from the first performed note to the
    // end of the last, in the song's ticks.
    int nStart = 0;
    int nEnd = 0;
    SignAt(0, 0)->GetPerformanceRange(nStart, nEnd);
    EXPECT_EQ(0, nStart);
    EXPECT_EQ(480, nEnd);
    const int nMeasure1 = conductor->GetAbsoluteTicks(CLocation(1, 0));
    SignAt(1, 0)->GetPerformanceRange(nStart, nEnd);
    EXPECT_EQ(nMeasure1, nStart);
    EXPECT_EQ(nMeasure1 + 960, nEnd);

    // A sign's locator finds the sign made anew by the next engraving run, and nothing
    // where the chord carries a sign of another class.
    std::unique_ptr<CNotationPtr> trill(SignAt(0, 0)->CreateNotationPtr());
    std::unique_ptr<CNotationPtr> mordent(SignAt(0, 480)->CreateNotationPtr());
    ASSERT_NE(nullptr, trill);
    ASSERT_NE(nullptr, mordent);
    EXPECT_FALSE(trill->IsEqual(mordent.get()));
    // A mark on the old sign tells the new one from it.
    SignAt(0, 0)->m_nPerformanceStart = -1;
    TM(0)->SetNeedsEngraving(true, false);
    ASSERT_TRUE(EngraveWith(dc.get()));
    ASSERT_EQ(0, SignAt(0, 0)->m_nPerformanceStart);
    EXPECT_EQ(SignAt(0, 0), trill->Resolve(FALSE));
    EXPECT_EQ(SignAt(0, 480), mordent->Resolve(FALSE));
    static_cast<COrnamentPtr*>(mordent.get())->m_time = TIMEVALUE(0);
    EXPECT_EQ(nullptr, mordent->Resolve(FALSE));

    // A mordent's accidental above for the upper neighbour, below for the lower one.
    int nAbove = 0;
    int nBelow = 0;
    static_cast<CMordent*>(SignAt(0, 480))->GetShownAccidentals(nAbove, nBelow);
    EXPECT_EQ(ACC_SHARP, nAbove);
    EXPECT_EQ(16, nBelow);
    static_cast<CMordent*>(SignAt(0, 1440))->GetShownAccidentals(nAbove, nBelow);
    EXPECT_EQ(16, nAbove);
    EXPECT_EQ(ACC_FLAT, nBelow);
}

// The sign stands its gap above the chord's top (its stem, or its head for a stem down),
// never lower than half a staff space above the top line; switching the wavy line renames
// the trill.
TEST_F(OrnamentSignTest, TheSignStandsAboveTheChordAndTheStaff) {
    Convert(0, 0, kOrnamentTrill);
    Convert(0, 1440, kOrnamentTrill);
    Convert(1, 0, kOrnamentTrill);
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    ASSERT_TRUE(EngraveWith(dc.get()));
    const int nHalfSpace = dc->Metrics().staffSpaceLog / 2;
    for (const auto& [m, nTicks] : {std::pair{0, 0}, std::pair{0, 1440}, std::pair{1, 0}}) {
        SCOPED_TRACE(std::to_string(m) + ":" + std::to_string(nTicks));
        auto* pTrill = dynamic_cast<CTrill*>(SignAt(m, nTicks));
        ASSERT_NE(nullptr, pTrill);
        int nTop = 0;
        int nBottom = 0;
        int a = 0;
        int b = 0;
        pTrill->GetChord()->GetVerticalExtent(dc.get(), FALSE, FALSE, FALSE, &nTop, &nBottom, &a,
                                              &b);
        const RECT& box = dc->Metrics().glyphBoxes[pTrill->GetSymbolGlyph()];
        const int y = pTrill->GetSymbolPosition(dc.get()).y;
        EXPECT_LE(y, -nHalfSpace);
        EXPECT_LE(y + (box.bottom - box.top) + pTrill->GetSymbolGap(), nTop);
        // Its rectangle ends where its ink does, above the chord.
        const RECT r = pTrill->GetLocalRect(dc.get(), FALSE);
        EXPECT_EQ(y, r.top);
        EXPECT_LE(r.bottom, nTop);
    }
    auto* pLow = dynamic_cast<CTrill*>(SignAt(0, 0));
    ASSERT_NE(nullptr, pLow);
    EXPECT_STREQ("Trill", pLow->GetTypeName());
    EXPECT_FALSE(pLow->IsContinuation());
    EXPECT_TRUE(pLow->IsDrawn());
    pLow->SetWavyLine(nullptr, TRUE);
    EXPECT_STREQ("Trill (tr~~~)", pLow->GetTypeName());
    // The wave reaches to where the note ends.
    const RECT r = pLow->GetAbsoluteRect(dc.get());
    EXPECT_GE(r.right, pLow->GetChord()->GetEndX(dc.get(), FALSE, FALSE) - 1);
}

// A playback queue that keeps the highlights it is given.
class HighlightLog : public CPlaybackQueue {
public:
    struct Entry {
        int nTick;
        const CNotation* pNotation;
        bool bOn;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    CPlaybackObject* AddMidiEvent(CTrack*, int, CEvent*, DWORD, DWORD) override { return nullptr; }
    CPlaybackObject* AddHighlight(int nTick, CTrack*, CNotation* pNotation, bool bOn) override {
        entries.push_back({nTick, pNotation, bOn});
        return nullptr;
    }
    CPlaybackObject* AddNotePair(CTrack*, int, int) override { return nullptr; }
    CPlaybackObject* AddChannelSwitch(CTrack*, int, int) override { return nullptr; }
    CPlaybackObject* AddSysExEvent(CTrack*, int, CEvent*) override { return nullptr; }
};

// Playback lights a sign and its chord's first head from the first performed note to the
// end of the last, moved by the offset of the pass being played.
TEST_F(OrnamentSignTest, PlaybackLightsTheSignOverItsPerformance) {
    Convert(0, 0, kOrnamentTrill);
    Convert(1, 0, kOrnamentTurnAfterNote);
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    ASSERT_TRUE(EngraveWith(dc.get()));
    const int nMeasure1 = conductor->GetAbsoluteTicks(CLocation(1, 0));
    struct Case {
        int m, nOffset, nOn, nOff;
    } cases[] = {{0, 0, 0, 480}, {0, 7680, 7680, 8160}, {1, 100, nMeasure1 + 100,
                                                          nMeasure1 + 1060}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.m) + " +" + std::to_string(c.nOffset));
        COrnament* pSign = SignAt(c.m, 0);
        ASSERT_NE(nullptr, pSign);
        const CNoteHead* pHead = pSign->GetChord()->GetFirstNoteHead();
        HighlightLog log;
        pSign->AddPlaybackHighlights(&log, track, c.nOffset);
        const std::vector<HighlightLog::Entry> expected = {
            {c.nOn, pSign, true}, {c.nOff, pSign, false}, {c.nOn, pHead, true},
            {c.nOff, pHead, false}};
        EXPECT_EQ(expected, log.entries);
    }
}

// Deleting a sign with its performance leaves the ornamented note as one plain note over
// the ornament's range, and the sign lets go of the record.
TEST_F(OrnamentSignTest, DeletingASignWithItsPerformanceLeavesOnePlainNote) {
    Convert(0, 0, kOrnamentTrill);
    Convert(1, 0, kOrnamentTurnAfterNote);
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    ASSERT_TRUE(EngraveWith(dc.get()));
    for (const int m : {0, 1}) {
        SCOPED_TRACE(m);
        COrnament* pSign = SignAt(m, 0);
        ASSERT_NE(nullptr, pSign);
        pSign->DeleteWithPerformance(nullptr);
        EXPECT_EQ(nullptr, pSign->GetEngrave());
        EXPECT_EQ(nullptr, track->FindOrnamentCovering(CLocation(m, TIMEVALUE(0)), FALSE, nullptr));
    }
    ASSERT_TRUE(EngraveWith(dc.get()));
    EXPECT_EQ(nullptr, SignAt(0, 0));
    EXPECT_EQ("meter 4/4 | 0: v0 67 k1 span 480 | 480: v0 69 k1 span 480 | 960: v0 71 k1 span "
              "240 | 1200: v0 72 k1 span 240 | 1440: v0 74 k1 span 480",
              Describe(StaffMeasure(0)));
    EXPECT_EQ("0: v0 93 k1 span 960 | 960: v0 62 k1 span 960", Describe(StaffMeasure(1)));
}

// Grace notes before the beat, a group of two, and an appoggiatura on the beat: each note
// gets its head on a chord of its role, linked to its group, drawn at grace size; the
// principals follow them, and the group of two takes the size class of two notes.
TEST_F(OrnamentSignTest, GraceNoteGroupsShowTheirNotesAsGraceChords) {
    track->GetMeasure(4, nullptr, true)->SetKey(nullptr, 1, ACC_SHARP, true);
    Note(4, 420, 76, 60);
    Note(4, 480, 72, 360);
    Note(4, 840, 74, 60);
    Note(4, 900, 76, 60);
    Note(4, 960, 72, 480);
    Note(4, 1440, 74, 120);
    Note(4, 1560, 72, 360);
    ASSERT_EQ(1, CreateGraceNoteGroup(track, nullptr, CLocation(4, TIMEVALUE(420)),
                                      CLocation(4, TIMEVALUE(480)), false, 3, true));
    ASSERT_EQ(1, CreateGraceNoteGroup(track, nullptr, CLocation(4, TIMEVALUE(840)),
                                      CLocation(4, TIMEVALUE(960)), false, 3, true));
    ASSERT_EQ(1, CreateGraceNoteGroup(track, nullptr, CLocation(4, TIMEVALUE(1440)),
                                      CLocation(4, TIMEVALUE(1560)), true, 3, false));
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    ASSERT_TRUE(EngraveWith(dc.get(), 4));
    EXPECT_EQ("0: v0 rest span 420 | 420: v0 76 k3 span 60 | 480: v0 72 k2 span 360 | 840: v0 "
              "74 k3 span 60 | 900: v0 76 k3 span 60 | 960: v0 72 k2 span 480 | 1440: v0 74 k4 "
              "span 120 | 1560: v0 72 k2 span 360",
              Describe(StaffMeasure(4)));
    struct Case {
        int nTicks, nGroupAt;
        bool bGrace, bSlash;
        int nBeamCount;
    } cases[] = {
        {420, 420, true, true, 1},   {480, 420, false, false, 1},
        {840, 840, true, true, 2},   {900, 840, true, true, 2},
        {960, 840, false, false, 2}, {1440, 1440, true, false, 1},
        {1560, 1440, false, false, 1},
    };
    auto headWidth = [&](int nTicks) {
        const RECT r = score->FindChord(track, 4, TIMEVALUE(nTicks), 0)
                           ->GetFirstNoteHead()
                           ->GetLocalRect(dc.get(), FALSE);
        return r.right - r.left;
    };
    const int nFullWidth = headWidth(480);
    ASSERT_GT(nFullWidth, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTicks);
        CChord* pChord = score->FindChord(track, 4, TIMEVALUE(c.nTicks), 0);
        ASSERT_NE(nullptr, pChord);
        auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
            CLocation(4, TIMEVALUE(c.nGroupAt)), FALSE, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
        ASSERT_NE(nullptr, pGroup);
        EXPECT_EQ(pGroup, pChord->m_pGraceGroup);
        EXPECT_EQ(c.nBeamCount, pGroup->GetBeamCount());
        EXPECT_EQ(c.bGrace, pChord->IsGrace() != FALSE);
        EXPECT_EQ(c.bSlash, pChord->DrawsGraceSlash() != FALSE);
        EXPECT_EQ(nullptr, pChord->GetOrnament());
        if (c.bGrace) {
            EXPECT_LT(headWidth(c.nTicks), nFullWidth);
        } else {
            EXPECT_EQ(nFullWidth, headWidth(c.nTicks));
        }
    }
    // The appoggiatura's time is its principal's: the principal is written from the beat.
    CChord* pPrincipal = score->FindChord(track, 4, TIMEVALUE(1560), 0);
    EXPECT_EQ(-120, pPrincipal->m_nGraceShift);
    EXPECT_EQ(480, pPrincipal->GetDurevadDuration());
}

// Grace notes before the beat whose principal opens the next measure are shown at the
// start of that measure, before the principal, not at the end of their own.
TEST_F(OrnamentSignTest, GraceNotesBeforeABarlineAreShownAtTheNextMeasuresStart) {
    if (conductor->GetMeasureCount() < 7)
        conductor->AppendMeasures(nullptr, 7 - conductor->GetMeasureCount(), nullptr);
    for (int m : {4, 5})
        track->GetMeasure(m, nullptr, true);
    Note(4, 0, 72, 1800);
    Note(4, 1800, 74, 60);
    Note(4, 1860, 76, 60);
    Note(5, 0, 72, 1920);
    ASSERT_EQ(1, CreateGraceNoteGroup(track, nullptr, CLocation(4, TIMEVALUE(1800)),
                                      CLocation(5, TIMEVALUE(0)), false, 3, true));
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    ASSERT_TRUE(EngraveWith(dc.get(), 5));
    // Nothing is left at the end of measure 4; measure 5 opens with the two grace notes.
    EXPECT_EQ("0: v0 72 k1 span 1920", Describe(StaffMeasure(4)));
    EXPECT_EQ("0: v0 74 k3 span 0 | 0: v0 76 k3 span 0 | 0: v0 72 k2 span 1920",
              Describe(StaffMeasure(5)));
    // Either measure engraved again by itself: the grace notes are written once, neither
    // twice nor lost.
    for (int m : {4, 5}) {
        SCOPED_TRACE(m);
        TM(m)->SetNeedsEngraving(true, false);
        ASSERT_TRUE(EngraveWith(dc.get(), 5));
        EXPECT_EQ("0: v0 72 k1 span 1920", Describe(StaffMeasure(4)));
        EXPECT_EQ("0: v0 74 k3 span 0 | 0: v0 76 k3 span 0 | 0: v0 72 k2 span 1920",
                  Describe(StaffMeasure(5)));
    }
    auto* pGroup = dynamic_cast<CEngraveGraceNoteGroup*>(track->FindOrnamentCovering(
        CLocation(4, TIMEVALUE(1800)), FALSE, RUNTIME_CLASS(CEngraveGraceNoteGroup)));
    ASSERT_NE(nullptr, pGroup);
    // Laid out on pages: in their order, grace chords of the group, after the barline and
    // before the principal.
    pages::LayOutPages(score.get());
    int nLeft = StaffMeasure(5)->GetAbsolutePosition().x;
    for (int nGrace : {-2, -1, 0}) {
        SCOPED_TRACE(nGrace);
        CChord* pChord = score->FindChord(
            track, 5, TIMEVALUE(0, TIMEVALUE::kWhole, nGrace, false), 0);
        ASSERT_NE(nullptr, pChord);
        EXPECT_EQ(pGroup, pChord->m_pGraceGroup);
        EXPECT_EQ(nGrace < 0, pChord->IsGrace() != FALSE);
        const int x = pChord->GetAbsolutePosition().x;
        EXPECT_LT(nLeft, x);
        nLeft = x;
    }
    ExpectReviewedDrawing(
        "grace-notes-before-a-barline", pages::kPageWidthPx, pages::kPageHeightPx / 3,
        [&](CDC* pDC) { pages::DrawPage(pDC, score->GetPage(0)); }, "layout");
}

} // namespace
} // namespace QV::test
