/*
 * Checks the staff arrangements of a song: how they follow the track list, decide which tracks
 * sound, get unique names, walk and reorder their staves, and survive undo and the archive.
 * ArrangementTest gives every case the same five staves, and its Order() turns an arrangement into
 * one line of text to compare. Added or deleted tracks reach the staves through
 * SyncStaffArrangements, and staff flags reach the tracks through UpdateTrackMuting, so cases call
 * these before checking. The last part writes records by hand, field by field, to read
 * arrangements and staves of older schemas.
 */
#include "SongBytes.h"

#include "engine/song/runtime/Engine.h"

#include <functional>
#include <string>
#include <vector>

namespace QV::test {
namespace {

// The fixture's song with three more tracks: Flute, Oboe, Horn, Bass after the conductor.
class ArrangementTest : public SongFixture {
protected:
    // The tracks are created first, and one sync at the end then gives all of them their staves. A
    // track added later in a test has to be synced by that test.
    ArrangementTest() {
        flute = track;
        oboe = AddTrack("Oboe");
        horn = AddTrack("Horn");
        bass = AddTrack("Bass");
        song->SyncStaffArrangements(nullptr);
    }

    // Appends behind the last track, so the calls in the constructor give the order Oboe, Horn,
    // Bass. No staff is made here.
    CTrack* AddTrack(const char* name) {
        POSITION pos = nullptr;
        CTrack* pLast = List()->GetLastTrack(pos);
        CTrack* p = List()->AddTrack(nullptr, true, pLast, false);
        p->SetName(nullptr, name);
        return p;
    }

    CTrackList* List() const { return song->GetTrackList(); }
    CListStaffArrangement* Arrangements() const { return song->GetArrangementList(); }
    // Hides the fixture's Current(), which returns the song's bytes. Tests in this class that want
    // the bytes call SongBytes(*song).
    CStaffArrangement* Current() const { return song->GetStaffArrangement(); }
    // Looks in the current arrangement unless another is given. The staff is looked up afresh on
    // each call, so a test need not keep a pointer across a command, its undo or a change of the
    // current arrangement.
    CStaffDescription* StaffOf(const CTrack* pTrack, const CStaffArrangement* p = nullptr) const {
        return (p != nullptr ? p : Current())->FindStaffOfTrack(pTrack);
    }

    // The staff order as track names, the conductor's as "C".
    static std::string Order(const CStaffArrangement* p) {
        std::string text;
        POSITION pos = nullptr;
        for (CStaffDescription* s = p->GetFirstStaff(pos); s != nullptr; s = p->GetNextStaff(pos)) {
            text += text.empty() ? "" : " ";
            text += s->GetTrack()->IsConductor() ? "C" : s->GetTrack()->GetName();
            // A hidden staff stays in the order and is only tagged, so the text tells hiding a
            // staff apart from removing it.
            text += s->IsHidden() ? "(h)" : "";
        }
        return text;
    }

    // The same object as the fixture's track. All four tracks belong to the song's track list, not
    // to the test.
    CTrack* flute = nullptr;
    CTrack* oboe = nullptr;
    CTrack* horn = nullptr;
    CTrack* bass = nullptr;
};

// ---- Synchronisation with the track list

TEST_F(ArrangementTest, SyncGivesNewTracksMarkedStavesAfterTheirNeighbour) {
    // The copy is taken before the new track exists, so both arrangements must get the staff from
    // the sync.
    CStaffArrangement* pPart = Current()->CreateCopy(nullptr, Arrangements());
    EXPECT_EQ("C Flute Oboe Horn Bass", Order(pPart));

    // Passing oboe with false places the new track directly after it. The staves are expected to
    // take the same neighbour.
    CTrack* pTrumpet = List()->AddTrack(nullptr, true, oboe, false);
    pTrumpet->SetName(nullptr, "Trumpet");
    // Staves start out marked. Clearing the marks first shows that the sync marks just the new
    // staff and leaves the one of Oboe alone.
    Current()->ClearStaffMarks(nullptr);
    song->SyncStaffArrangements(nullptr);

    // Shown in the current arrangement, hidden in the other; marked in both.
    EXPECT_EQ("C Flute Oboe Trumpet Horn Bass", Order(Current()));
    EXPECT_EQ("C Flute Oboe Trumpet(h) Horn Bass", Order(pPart));
    EXPECT_TRUE(StaffOf(pTrumpet)->IsMarked());
    EXPECT_TRUE(StaffOf(pTrumpet, pPart)->IsMarked());
    EXPECT_FALSE(StaffOf(oboe)->IsMarked());

    ASSERT_EQ(1, List()->DeleteTrack(nullptr, oboe));
    song->SyncStaffArrangements(nullptr);
    EXPECT_EQ("C Flute Trumpet Horn Bass", Order(Current()));
    EXPECT_EQ("C Flute Trumpet(h) Horn Bass", Order(pPart));
}

TEST_F(ArrangementTest, AnArrangementLeftWithoutStavesGoesAndTheFirstBecomesCurrent) {
    CStaffArrangement* pFull = Current();
    CStaffArrangement* pOboePart = pFull->CreateCopy(nullptr, Arrangements());
    // The other instruments are hidden, not removed. Once Oboe is deleted this part shows no
    // instrument any more, and that is what makes the sync drop it.
    pOboePart->ShowOnlyTracks(nullptr, {oboe}, true);
    // The part is made current so that its removal also forces the song to choose another
    // arrangement.
    song->SetStaffArrangement(nullptr, pOboePart);

    ASSERT_EQ(1, List()->DeleteTrack(nullptr, oboe));
    song->SyncStaffArrangements(nullptr);
    EXPECT_EQ(1, Arrangements()->GetCount());
    EXPECT_EQ(pFull, Arrangements()->GetFirst());
    EXPECT_EQ(pFull, Current());
}

TEST_F(ArrangementTest, DeletingTheLastTrackKeepsTheCurrentArrangement) {
    CStaffArrangement* pFirst = Current();
    CStaffArrangement* pSecond = pFirst->CreateCopy(nullptr, Arrangements());
    pFirst->CreateCopy(nullptr, Arrangements());
    // The current arrangement is deliberately not the first one, so keeping it cannot be confused
    // with falling back to the head of the list.
    song->SetStaffArrangement(nullptr, pSecond);
    for (CTrack* p : {flute, oboe, horn, bass}) {
        ASSERT_EQ(1, List()->DeleteTrack(nullptr, p));
    }
    // With the instruments gone, all three arrangements are left with the conductor alone. One has
    // to survive so that the song still has a current arrangement, and it is the one in use.
    song->SyncStaffArrangements(nullptr);
    ASSERT_EQ(1, Arrangements()->GetCount());
    EXPECT_EQ(pSecond, Arrangements()->GetFirst());
    EXPECT_EQ(pSecond, Current());
    EXPECT_EQ("C", Order(pSecond));

    // The song reads back with its one arrangement current.
    std::unique_ptr<CSong> copy = SongFromBytes(SongBytes(*song));
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(copy->GetArrangementList()->GetFirst(), copy->GetStaffArrangement());
}

TEST_F(ArrangementTest, AnEmptyListGetsAFirstArrangementWithASilentConductorStaff) {
    CListStaffArrangement list(nullptr);
    // Syncing an empty list builds an arrangement with a staff for each track. The conductor's
    // staff is set not to play, the others play.
    list.SyncWithTrackList(nullptr, List());
    ASSERT_EQ(1, list.GetCount());
    CStaffArrangement* p = list.GetFirst();
    EXPECT_EQ("C Flute Oboe Horn Bass", Order(p));
    EXPECT_FALSE(p->FindStaffOfTrack(conductor)->IsPlay());
    EXPECT_TRUE(p->FindStaffOfTrack(horn)->IsPlay());
    // The song's own list is untouched; its current arrangement became the new one.
    EXPECT_EQ(p, Current());
    // The local list ends with this test. The song must point back to an arrangement of its own
    // before that, or it would keep a pointer into the local list.
    song->SetStaffArrangement(nullptr, Arrangements()->GetFirst());
}

TEST_F(ArrangementTest, SyncingIsUndoneByTheSongsBytes) {
    CStaffArrangement* pPart = Current()->CreateCopy(nullptr, Arrangements());
    // A part that shows only Horn. Deleting that track below therefore removes the part too, and
    // undo has to bring back both.
    pPart->ShowOnlyTracks(nullptr, {horn}, true);
    ExpectUndoableThenUndo("add a track", [&] {
        CTrack* p = List()->AddTrack(Undo(), true, flute, false);
        p->SetName(Undo(), "Viola");
        song->SyncStaffArrangements(Undo());
    });
    ExpectUndoableThenUndo("delete a track", [&] {
        List()->DeleteTrack(Undo(), horn);
        song->SyncStaffArrangements(Undo());
    });
    // The part is back in the list as the same object, since pPart is still used to read its
    // order.
    EXPECT_EQ(2, Arrangements()->GetCount());
    EXPECT_EQ("C Flute(h) Oboe(h) Horn Bass(h)", Order(pPart));
}

// ---- Playing state

TEST_F(ArrangementTest, SoloPlayAndPlayAlongDecideWhichTracksAreMuted) {
    // Flags given as 0 or 1 to keep the table short. They are turned into bool when they are set.
    struct Staff {
        int play, solo, playAlong;
    };
    // Once any staff is soloed, every staff without solo is muted. A staff that does not play or
    // that plays along is muted even when soloed, and its solo still mutes the others. In "soloed
    // but not playing" Flute is muted for not playing, and Oboe and Horn for lacking solo, which
    // gives "FOH".
    struct Case {
        const char* name;
        Staff flute, oboe, horn;
        const char* muted; // F, O, H of the muted tracks
    } const cases[] = {
        {"all play", {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, ""},
        {"flute does not play", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, "F"},
        {"oboe soloed", {1, 0, 0}, {1, 1, 0}, {1, 0, 0}, "FH"},
        {"two soloed", {1, 1, 0}, {1, 1, 0}, {1, 0, 0}, "H"},
        {"soloed and play-along", {1, 0, 0}, {1, 1, 1}, {1, 0, 0}, "FOH"},
        {"play-along", {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, "H"},
        {"soloed but not playing", {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, "FOH"},
    };
    CStaffArrangement* p = Current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<CTrack*, Staff> staves[] = {
            {flute, c.flute}, {oboe, c.oboe}, {horn, c.horn}};
        // All three flags are set for each staff in each case, because the staves keep their
        // values from one case to the next.
        for (const auto& [pTrack, s] : staves) {
            CStaffDescription* pStaff = StaffOf(pTrack);
            pStaff->SetPlay(nullptr, s.play != 0);
            pStaff->SetSolo(nullptr, s.solo != 0);
            pStaff->SetPlayAlong(nullptr, s.playAlong != 0);
        }
        // Carries the staff flags over to the tracks. The muting read below is the result of this
        // call.
        p->UpdateTrackMuting(nullptr);
        std::string muted;
        muted += flute->IsMuted() ? "F" : "";
        muted += oboe->IsMuted() ? "O" : "";
        muted += horn->IsMuted() ? "H" : "";
        EXPECT_EQ(c.muted, muted);
        // IsStaffSilent answers from the staff, while IsMuted is a flag on the track. The two must
        // agree.
        EXPECT_EQ(std::string(c.muted).find('H') != std::string::npos,
                  p->IsStaffSilent(StaffOf(horn)));
    }
}

// A track becomes play-only when its staff is hidden but still sounds. Horn is hidden as well but
// does not play, so it is not marked. Showing the staff of Oboe again clears the setting at the
// next update.
TEST_F(ArrangementTest, AHiddenStaffThatSoundsPlaysOnly) {
    StaffOf(oboe)->SetHidden(nullptr, true);
    StaffOf(horn)->SetHidden(nullptr, true);
    StaffOf(horn)->SetPlay(nullptr, false);
    Current()->UpdateTrackMuting(nullptr);
    EXPECT_TRUE(oboe->IsPlayOnly());
    EXPECT_FALSE(horn->IsPlayOnly());
    EXPECT_FALSE(flute->IsPlayOnly());
    StaffOf(oboe)->SetHidden(nullptr, false);
    Current()->UpdateTrackMuting(nullptr);
    EXPECT_FALSE(oboe->IsPlayOnly());
}

TEST_F(ArrangementTest, OnlyOneStaffPlaysAlong) {
    CStaffArrangement* p = Current();
    // Solo is set first to show that playing along removes it.
    StaffOf(oboe)->SetSolo(nullptr, true);
    // The toggle updates the muting itself, so no call to UpdateTrackMuting follows. Flute is
    // audible because the solo on Oboe has gone.
    p->TogglePlayAlongStaff(nullptr, StaffOf(oboe));
    EXPECT_EQ(StaffOf(oboe), p->GetPlayAlongStaff());
    EXPECT_FALSE(StaffOf(oboe)->IsSolo());
    EXPECT_TRUE(oboe->IsMuted());
    EXPECT_FALSE(flute->IsMuted());

    StaffOf(flute)->SetSolo(nullptr, true);
    // Choosing another staff takes the setting away from the previous one, so there is at most one
    // play-along staff. Oboe is heard again and Flute falls silent.
    p->TogglePlayAlongStaff(nullptr, StaffOf(flute));
    EXPECT_EQ(StaffOf(flute), p->GetPlayAlongStaff());
    EXPECT_FALSE(StaffOf(oboe)->IsPlayAlong());
    EXPECT_FALSE(StaffOf(flute)->IsSolo());
    EXPECT_FALSE(p->AnyStaffSoloed());
    EXPECT_FALSE(oboe->IsMuted());
    EXPECT_TRUE(flute->IsMuted());

    // A second toggle on the same staff switches playing along off, and nothing is muted any more.
    p->TogglePlayAlongStaff(nullptr, StaffOf(flute));
    EXPECT_EQ(nullptr, p->GetPlayAlongStaff());
    EXPECT_FALSE(flute->IsMuted());
}

TEST_F(ArrangementTest, UndoGivesBackTheStaffFlagsButLeavesTheMuting) {
    song->BeginTransaction("Solo", 0);
    StaffOf(oboe)->SetSolo(Undo(), true);
    Current()->UpdateTrackMuting(Undo());
    song->EndTransaction(0, TRUE);
    ASSERT_TRUE(flute->IsMuted());
    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(StaffOf(oboe)->IsSolo());
    // Undo restores the staff flags but not the muting derived from them: Flute stays muted
    // although no staff is soloed now. Code that undoes such a command has to run
    // UpdateTrackMuting to bring the tracks back in line.
    EXPECT_TRUE(flute->IsMuted());
}

// ---- Names

TEST(ArrangementNames, UniqueNamesRaiseTheTrailingNumber) {
    struct Case {
        // Names already in the list before the arrangement under test is added.
        std::vector<std::string> others;
        const char* name;
        // With true an empty name becomes "Keyboard", and a taken name gets a number or has its
        // number raised. With false the name is stored as given, even when it is empty or a
        // duplicate.
        bool bUnique;
        // For "Keyboard" with "Keyboard" and "Keyboard 1" taken, the number goes up until
        // "Keyboard 2" is free. "Horn 9" becomes "Horn 10", so the ending is read as a number and
        // not as a digit. "flute" stays beside "Flute" because case counts.
        const char* expected;
    } const cases[] = {
        {{"Keyboard"}, "", true, "Keyboard 1"},
        {{}, "", true, "Keyboard"},
        {{"Strings"}, "", false, ""},
        {{"", "Keyboard", "Keyboard 1"}, "", true, "Keyboard 2"},
        {{"Flute"}, "Flute", true, "Flute 1"},
        {{"Flute", "Flute 1"}, "Flute", true, "Flute 2"},
        {{"Horn 9"}, "Horn 9", true, "Horn 10"},
        {{"Flute"}, "flute", true, "flute"},
        {{"Flute"}, "Flute", false, "Flute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        CListStaffArrangement list(nullptr);
        // The others are named with false so that they go into the list exactly as the table has
        // them, the empty one included.
        for (const std::string& name : c.others) {
            (new CStaffArrangement(nullptr, &list))->SetName(nullptr, name, false);
        }
        // The constructor adds the arrangement to the list, so the new name is tested against a
        // list that already contains its bearer.
        auto* p = new CStaffArrangement(nullptr, &list);
        p->SetName(nullptr, c.name, c.bUnique);
        EXPECT_EQ(c.expected, p->GetName());
        if (c.bUnique) {
            EXPECT_EQ(p, list.FindByName(c.expected));
            // Its own name does not count.
            p->SetName(nullptr, p->GetName(), true);
            EXPECT_EQ(c.expected, p->GetName());
        }
    }
}

// ---- Staves, walks and part selection

TEST_F(ArrangementTest, WalksSkipHiddenAndSilentStaves) {
    CStaffArrangement* p = Current();
    StaffOf(oboe)->SetHidden(nullptr, true);
    StaffOf(horn)->SetPlay(nullptr, false);
    // Five staves in all. Without the hidden Oboe there are 4, and without the silent Horn as well
    // there are 3, the conductor's staff among them.
    EXPECT_EQ(5, p->GetStaffCount());
    EXPECT_EQ(4, p->GetStaffCount(true, false));
    EXPECT_EQ(3, p->GetStaffCount(true, true));
    // The flags after the track stand for forward, visible only and playing only. From Flute the
    // next track is Oboe, or Horn when hidden staves are skipped, or Bass when silent ones are
    // skipped too.
    EXPECT_EQ(horn, p->GetAdjacentTrack(flute, true, true, false));
    EXPECT_EQ(oboe, p->GetAdjacentTrack(flute, true, false, false));
    EXPECT_EQ(bass, p->GetAdjacentTrack(flute, true, true, true));
    EXPECT_EQ(flute, p->GetAdjacentTrack(horn, false, true, false));
    EXPECT_EQ(conductor, p->GetAdjacentTrack(flute, false, false, false));
    // Walking past the last staff gives null and does not wrap round to the first.
    EXPECT_EQ(nullptr, p->GetAdjacentTrack(bass, true, false, false));
    EXPECT_TRUE(p->IsTrackAbove(flute, horn));
    EXPECT_FALSE(p->IsTrackAbove(horn, flute));
    EXPECT_TRUE(p->IsTrackBetween(oboe, flute, horn));
    EXPECT_FALSE(p->IsTrackBetween(bass, flute, horn));
    // True passes over the conductor's staff, which is otherwise the first visible one.
    EXPECT_EQ(StaffOf(flute), p->GetFirstVisibleStaff(true));
    EXPECT_EQ(StaffOf(conductor), p->GetFirstVisibleStaff(false));
    EXPECT_EQ(StaffOf(bass), p->GetLastVisibleStaff());
    EXPECT_EQ(StaffOf(horn), p->GetNextStaffAfter(StaffOf(flute), true));
    EXPECT_EQ(StaffOf(flute), p->GetPreviousStaff(StaffOf(horn), true));
    StaffOf(horn)->SetSizes(nullptr, 500, 192);
    // The hidden staff of Oboe adds nothing. Conductor, Flute and Bass have 640 each and Horn has
    // its new height of 500, which makes 2420. The second size, 192, does not enter the sum.
    EXPECT_EQ(640 + 640 + 500 + 640, p->GetVisibleStaffHeightSum());
}

TEST_F(ArrangementTest, MoveStavesMovesARunAmongTheOthers) {
    struct Case {
        // Positions count from the conductor at 0. The target is the place of the run's first
        // staff after the run has been taken out. For 1, 2, 3 the order without Flute and Oboe is
        // C Horn Bass, and inserting at 3 puts them at the end.
        int nFirst, nLast, nTarget;
        const char* order;
    } const cases[] = {
        {1, 2, 3, "C Horn Bass Flute Oboe"}, {3, 3, 1, "C Horn Flute Oboe Bass"},
        {2, 4, 1, "C Oboe Horn Bass Flute"}, {1, 1, 1, "C Flute Oboe Horn Bass"},
        {4, 4, 2, "C Flute Bass Oboe Horn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        song->BeginTransaction("Move", 0);
        Current()->MoveStaves(Undo(), c.nFirst, c.nLast, c.nTarget);
        song->EndTransaction(0, TRUE);
        EXPECT_EQ(c.order, Order(Current()));
        // A staff moved to where it is: no step.
        const bool bMoved = std::string(c.order) != "C Flute Oboe Horn Bass";
        // A move that changes nothing must not leave an undo step, or the user would meet an undo
        // without any effect.
        EXPECT_EQ(bMoved ? 1 : 0, undo.GetTransactionCount());
        if (bMoved) {
            ASSERT_TRUE(undo.Undo());
        }
        // Empties the history so that the count of transactions in the next case starts from 0
        // again.
        undo.Clear();
        EXPECT_EQ("C Flute Oboe Horn Bass", Order(Current()));
    }
    // Position 5 lies past the last staff, which is at 4. In the next call the target 4 is too
    // high, because only three staves remain once two have been taken out.
    EXPECT_TRUE(FailsIn([&] { Current()->MoveStaves(nullptr, 3, 5, 1); }, "Staffarr"));
    EXPECT_TRUE(FailsIn([&] { Current()->MoveStaves(nullptr, 1, 2, 4); }, "Staffarr"));
    // The refused moves must not have changed the order halfway.
    EXPECT_EQ("C Flute Oboe Horn Bass", Order(Current()));
}

TEST_F(ArrangementTest, PartSelectionFindsTheArrangementShowingTracks) {
    CStaffArrangement* pFull = Current();
    CStaffArrangement* pDuo = pFull->CreateCopy(nullptr, Arrangements());
    pDuo->ShowOnlyTracks(nullptr, {oboe, horn}, true);
    EXPECT_EQ("C Flute(h) Oboe Horn Bass(h)", Order(pDuo));

    std::vector<CTrack*> tracks;
    // The first flag includes the conductor, the second leaves out muted tracks.
    pDuo->CollectVisibleTracks(tracks, true, false);
    EXPECT_EQ((std::vector<CTrack*>{conductor, oboe, horn}), tracks);
    horn->SetMuted(nullptr, true);
    pDuo->CollectVisibleTracks(tracks, false, true);
    // The vector is filled anew and not appended to, so the tracks of the first call are gone.
    EXPECT_EQ(std::vector<CTrack*>{oboe}, tracks);

    // The order of the requested tracks does not matter, and the conductor need not be named. The
    // set has to be exact, though: asking for Oboe alone does not find the duo.
    EXPECT_EQ(pDuo, Arrangements()->FindArrangementShowing({horn, oboe}, nullptr));
    EXPECT_EQ(nullptr, Arrangements()->FindArrangementShowing({oboe}, nullptr));
    EXPECT_EQ(pFull, Arrangements()->FindArrangementShowing({flute, oboe, horn, bass}, nullptr));
    // An arrangement is not its own equivalent, and the full score shows other tracks. There is a
    // match only after the duo has been copied.
    EXPECT_EQ(nullptr, Arrangements()->FindEquivalentArrangement(pDuo));
    CStaffArrangement* pSame = pDuo->CreateCopy(nullptr, Arrangements());
    EXPECT_EQ(pSame, Arrangements()->FindEquivalentArrangement(pDuo));
    EXPECT_EQ(pDuo, Arrangements()->FindEquivalentArrangement(pSame));
}

TEST_F(ArrangementTest, StaffMarksEitherCountOrHideTheStaves) {
    CStaffArrangement* p = Current();
    p->ClearStaffMarks(nullptr);
    // A mark on the conductor's staff alone does not count as a marked staff.
    StaffOf(conductor)->SetMark(nullptr, true);
    EXPECT_FALSE(p->CheckStaffMarks());
    StaffOf(oboe)->SetMark(nullptr, true);
    EXPECT_TRUE(p->CheckStaffMarks());

    // Switching the marks off also clears those already set.
    p->SetStaffMarksEnabled(nullptr, FALSE);
    EXPECT_FALSE(StaffOf(oboe)->IsMarked());
    // While marks are off, marking a staff has another effect: after the check Horn is hidden and
    // carries no mark. Oboe, whose mark was cleared before, stays visible.
    StaffOf(horn)->SetMark(nullptr, true);
    EXPECT_FALSE(p->CheckStaffMarks());
    EXPECT_TRUE(StaffOf(horn)->IsHidden());
    EXPECT_FALSE(StaffOf(horn)->IsMarked());
    EXPECT_FALSE(StaffOf(oboe)->IsHidden());
}

TEST_F(ArrangementTest, CopiesCloneTheStavesWithoutTheirMarks) {
    CStaffArrangement* p = Current();
    p->SetName(nullptr, "Score", false);
    p->SetPageLayout(nullptr, 0, 1, 2, 3, 4, 5, 6, FALSE);
    // Slot 0 is the default text font, so the copy's value is read back below through
    // GetDefaultTextFont.
    p->SetFontSlot(nullptr, 0, 7);
    p->SetFontSlot(nullptr, 18, 9);
    StaffOf(oboe)->SetEasyNotesOption2(nullptr, 2);
    CStaffArrangement* pCopy = p->CreateCopy(nullptr, Arrangements());
    // The name is not copied. A caller that wants one has to set it on the new arrangement.
    EXPECT_EQ("", pCopy->GetName());
    EXPECT_EQ(Order(p), Order(pCopy));
    EXPECT_EQ(7, pCopy->GetDefaultTextFont());
    EXPECT_EQ(9, pCopy->GetFontSlot(18));
    int nUnits = 0;
    int margins[6] = {};
    // Starts as TRUE so that the FALSE expected below can only come from the call.
    BOOL bOddLeft = TRUE;
    pCopy->GetPageMargins(nUnits, margins, bOddLeft);
    EXPECT_EQ(0, nUnits);
    EXPECT_EQ(6, margins[5]);
    EXPECT_FALSE(bOddLeft);
    CStaffDescription* pOboe = StaffOf(oboe, pCopy);
    ASSERT_NE(nullptr, pOboe);
    // The copy needs staff objects of its own with itself as owner, or a change to one arrangement
    // would show up in the other. They refer to the same tracks, though.
    EXPECT_NE(StaffOf(oboe), pOboe);
    EXPECT_EQ(pCopy, pOboe->GetOwner());
    EXPECT_EQ(2, pOboe->GetEasyNotesOption2());
    EXPECT_TRUE(StaffOf(oboe)->IsMarked());
    // Marks are the exception among the staff values: the original stays marked and its copy
    // starts without a mark.
    EXPECT_FALSE(pOboe->IsMarked());
}

TEST_F(ArrangementTest, MarginsConvertBetweenUnits) {
    CStaffArrangement* p = Current();
    p->SetPageLayout(nullptr, 1, 1000, 750, 500, 393, 0, 10, TRUE);
    // Going from unit 1 to unit 0 multiplies by 2.54 and keeps whole numbers: 1000 becomes 2540,
    // 393 gives 998.22 and is stored as 998, and 10 gives 25.4 and becomes 25.
    p->SetMarginUnits(nullptr, 0);
    int nUnits = 1;
    int margins[6] = {};
    BOOL bOddLeft = FALSE;
    p->GetPageMargins(nUnits, margins, bOddLeft);
    EXPECT_EQ(0, nUnits);
    EXPECT_EQ((std::vector<int>{2540, 1905, 1270, 998, 0, 25}),
              std::vector<int>(margins, margins + 6));
}

TEST_F(ArrangementTest, CommandsAreUndoneByTheSongsBytes) {
    CStaffArrangement* pPart = Current()->CreateCopy(nullptr, Arrangements());
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    // The lambdas capture by reference and look up their staves when they run. That matters
    // because each command is undone before the next one starts, and a pointer taken here might
    // not outlive those steps.
    const Case cases[] = {
        {"add staff", [&] { Current()->AddStaff(Undo(), horn, false, StaffOf(flute)); }},
        {"remove staff", [&] { Current()->RemoveStaff(Undo(), StaffOf(oboe)); }},
        {"remove all", [&] { Current()->RemoveAllStaves(Undo(), true); }},
        {"move staff", [&] { Current()->MoveStaff(Undo(), StaffOf(flute), true, StaffOf(bass)); }},
        {"move staves", [&] { Current()->MoveStaves(Undo(), 2, 3, 1); }},
        {"show only", [&] { pPart->ShowOnlyTracks(Undo(), {bass}, false); }},
        {"name", [&] { pPart->SetName(Undo(), "Horn", true); }},
        {"page layout",
         [&] { Arrangements()->SetPageLayout(Undo(), nullptr, 0, 1, 2, 3, 4, 5, 6, FALSE); }},
        {"paper", [&] { Arrangements()->SetPaperSize(Undo(), pPart, 9); }},
        {"portrait", [&] { Arrangements()->SetPortrait(Undo(), nullptr, FALSE); }},
        {"page value", [&] { Arrangements()->SetPageValue(Undo(), nullptr, 4); }},
        {"margin units", [&] { pPart->SetMarginUnits(Undo(), 0); }},
        {"hidden types",
         [&] {
             CHideTypesOfObjects types;
             types.m_nHide[CHideTypesOfObjects::kLyrics] = 1;
             Arrangements()->SetHiddenObjectTypes(Undo(), nullptr, types);
         }},
        {"spacing",
         [&] {
             pPart->SetStaffAndSystemSpacing(Undo(), 80, 120);
             pPart->SetHorizontalSpacingPercent(Undo(), 90);
         }},
        {"instrument names",
         [&] {
             pPart->SetShowInstrumentNames(Undo(), TRUE);
             pPart->SetInstrumentNameOptions(Undo(), 3, 2, 1, 0);
         }},
        {"fonts", [&] { pPart->SetFontSlot(Undo(), 0, 5); }},
        {"concert pitch", [&] { pPart->SetConcertPitch(Undo(), TRUE); }},
        {"staff flags",
         [&] {
             StaffOf(oboe)->SetHideLyrics(Undo(), true);
             StaffOf(oboe)->SetEasyNotesOption1(Undo(), 1);
             StaffOf(oboe)->SetStoredValues(Undo(), 1, 2, 1, 3);
             StaffOf(horn)->SetSizes(Undo(), 300, 100);
         }},
        {"copy", [&] { Current()->CreateCopy(Undo(), Arrangements()); }},
        {"delete middle",
         [&] {
             // A third arrangement is added first, so that the part is not the last one in the
             // list when it is deleted and two remain afterwards.
             Current()->CreateCopy(Undo(), Arrangements())->SetName(Undo(), "Extra", false);
             pPart->DeleteArrangement(Undo());
             EXPECT_EQ(2, Arrangements()->GetCount());
         }},
        {"delete first",
         [&] {
             CStaffArrangement* pFirst = Arrangements()->GetFirst();
             // The first arrangement is the current one, so another takes over before it is
             // deleted. This uses pPart again after an earlier case deleted it, so undo has to
             // bring back the same object and not a new one in its place.
             song->SetStaffArrangement(Undo(), pPart);
             pFirst->DeleteArrangement(Undo());
         }},
    };
    for (const Case& c : cases) {
        // Leaves the song as it was before the command, so the cases do not depend on each other.
        ExpectUndoableThenUndo(c.name, c.command);
    }
}

// ---- Records

TEST_F(ArrangementTest, RecordsRoundTripThroughTheArchive) {
    CStaffArrangement* p = Current();
    p->SetName(nullptr, "Full Score", false);
    // The values from here on are mostly distinct and differ from the defaults, so that two fields
    // swapped or skipped in the record show up below.
    p->SetStoredValues(nullptr, 7, 8, 300);
    p->SetLayoutPageValue(nullptr, 12);
    p->SetPageLayout(nullptr, 0, 11, 12, 13, 14, 15, 16, FALSE);
    p->SetPageValue(nullptr, 3);
    p->SetPortrait(nullptr, FALSE);
    p->SetPaperSize(nullptr, 9);
    p->SetConcertPitch(nullptr, TRUE);
    p->SetStaffMarksEnabled(nullptr, FALSE);
    p->SetShowInstrumentNames(nullptr, TRUE);
    p->SetInstrumentNameOptions(nullptr, 4, 3, 2, 1);
    CHideTypesOfObjects types;
    for (int i = 0; i < 7; ++i) {
        types.m_nHide[i] = i + 1;
    }
    p->SetHiddenObjectTypes(nullptr, types);
    for (int i = 0; i < CStaffArrangement::kFontSlotCount; ++i) {
        // Slot i gets 40 + i, so the last slot, 18, must read back as 58.
        p->SetFontSlot(nullptr, i, 40 + i);
    }
    // Has to follow the loop, because the default text font is slot 0 and the loop has just
    // written 40 there.
    p->SetDefaultTextFont(nullptr, -2);
    p->SetHorizontalSpacingPercent(nullptr, 150);
    p->SetStaffAndSystemSpacing(nullptr, 70, 900);
    CStaffDescription* pOboe = StaffOf(oboe);
    pOboe->SetStoredValues(nullptr, 5, 6, 1, 2);
    pOboe->SetSizes(nullptr, 320, 96);
    pOboe->SetPlay(nullptr, false);
    pOboe->SetSolo(nullptr, true);
    pOboe->SetPlayAlong(nullptr, true);
    pOboe->SetHidden(nullptr, true);
    pOboe->SetHideLyrics(nullptr, true);
    pOboe->SetEasyNotesOption1(nullptr, 1);
    pOboe->SetEasyNotesOption2(nullptr, 2);
    // Copied after all values are set, so the second arrangement's record carries them as well.
    CStaffArrangement* pPart = p->CreateCopy(nullptr, Arrangements());
    pPart->SetName(nullptr, "Oboe", false);
    // The second arrangement is made current so that a reader which simply took the first one
    // would be noticed.
    song->SetStaffArrangement(nullptr, pPart);

    const Bytes bytes = SongBytes(*song);
    std::unique_ptr<CSong> copy = SongFromBytes(bytes);
    ASSERT_NE(nullptr, copy);
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*copy)));

    CListStaffArrangement* pList = copy->GetArrangementList();
    ASSERT_EQ(2, pList->GetCount());
    CStaffArrangement* pRead = pList->GetFirst();
    EXPECT_EQ(copy->GetStaffArrangement(), pRead->GetNextArrangement());
    // Checks the link back from the last arrangement. Reading has to restore both directions of
    // the chain and the pointer to the list.
    EXPECT_EQ(pRead, pList->GetLast()->GetPrevArrangement());
    EXPECT_EQ(pList, pRead->GetParentList());
    EXPECT_EQ("Full Score", pRead->GetName());
    EXPECT_EQ("Oboe", copy->GetStaffArrangement()->GetName());
    EXPECT_EQ(58, pRead->GetFontSlot(18));
    EXPECT_EQ(-2, pRead->GetDefaultTextFont());
    EXPECT_EQ(types, pRead->GetHiddenObjectTypes());
    int nStaff = 0;
    int nSystem = 0;
    pRead->GetStaffAndSystemSpacing(nStaff, nSystem);
    EXPECT_EQ(70, nStaff);
    EXPECT_EQ(900, nSystem);
    POSITION pos = nullptr;
    // The first two calls step past the conductor and Flute. The third returns the staff of Oboe,
    // whose values were changed above.
    pRead->GetFirstStaff(pos);
    pRead->GetNextStaff(pos);
    CStaffDescription* pStaff = pRead->GetNextStaff(pos);
    ASSERT_NE(nullptr, pStaff);
    EXPECT_EQ("Oboe", pStaff->GetTrack()->GetName());
    EXPECT_EQ(pRead, pStaff->GetOwner());
    EXPECT_EQ(320, pStaff->GetStaffHeight());
    EXPECT_TRUE(pStaff->IsSolo() && pStaff->IsPlayAlong() && pStaff->IsHidden());
    EXPECT_FALSE(pStaff->IsPlay());
    EXPECT_EQ(2, pStaff->GetEasyNotesOption2());
}

// Little-endian writers for hand-made records.
struct RecordWriter {
    Bytes b;
    void Byte(int v) { b.push_back(static_cast<BYTE>(v)); }
    // Puts the low byte first: 0xFFFE becomes FE and then FF. Higher bits of the int are dropped.
    void Word(int v) {
        Byte(v & 0xFF);
        Byte((v >> 8) & 0xFF);
    }
    // Written as two words, the low one first, so that all four bytes run from lowest to highest.
    void Dword(std::uint32_t v) {
        Word(static_cast<int>(v & 0xFFFF));
        Word(static_cast<int>(v >> 16));
    }
    // The length takes a single byte, which is enough for the short names used here.
    void Text(const std::string& s) {
        Byte(static_cast<int>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    // Starts an object whose class appears for the first time in the archive: the tag 0xFFFF, the
    // schema, the length of the name and the name without a terminator. For "CTrack" at schema 431
    // that is FF FF AF 01 06 00 and then the six letters.
    void ClassRecord(const std::string& name, int nSchema) {
        Word(0xFFFF);
        Word(nSchema);
        Word(static_cast<int>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
    }
};

// An arrangement record as a file of that schema stores it, without staves.
Bytes ArrangementRecord(int nSchema) {
    // The fields follow the order of the record and not the order in which the schemas introduced
    // them. A field added later may stand between older ones, so the blocks must not be regrouped
    // by schema number.
    RecordWriter w;
    w.ClassRecord("CStaffArrangement", nSchema);
    w.Word(0); // no staves
    w.Byte(2);
    w.Byte(3);
    w.Word(4);
    w.Word(5);
    w.Text("Part");
    // The unit 0, the margins 11 to 16 and the flag 0 all differ from the defaults of 1, 750 and
    // TRUE. The test can thus tell a value that was read from one that was filled in.
    if (nSchema >= 462) {
        w.Word(0);
        for (int i = 0; i < 6; ++i) {
            w.Word(11 + i);
        }
        w.Byte(0);
    }
    // The page value of 465 sits in the middle of the fields from 462, which is why the condition
    // for 462 appears twice.
    if (nSchema >= 465) {
        w.Word(7);
    }
    if (nSchema >= 462) {
        w.Byte(0);
    }
    if (nSchema >= 463) {
        w.Word(9);
    }
    if (nSchema >= 488) {
        w.Byte(1);
    }
    if (nSchema >= 490) {
        w.Byte(0);
    }
    if (nSchema >= 491) {
        w.Byte(1);
        for (int i = 0; i < 4; ++i) {
            w.Word(5 + i);
        }
    }
    // These seven numbers belong to schema 464 but come after the instrument names of 491.
    if (nSchema >= 464) {
        for (int i = 0; i < 7; ++i) {
            w.Dword(static_cast<std::uint32_t>(i + 1));
        }
    }
    if (nSchema >= 484) {
        // Schemas 484 to 491 have one more word here. A reader that missed it would take every
        // following value from the wrong place.
        if (nSchema < 492) {
            w.Word(0); // the old font table
        }
        // As a signed 16-bit number this is -2, the default text font expected below.
        w.Word(0xFFFE);
        w.Word(120);
        // The spacing between systems, 200, is stored before that between staves, 100.
        w.Word(200);
        w.Word(100);
        // Schema 513 has one font slot more, so slot 18 holds 118 there and falls back to 0 in
        // older records.
        for (int i = 0; i < (nSchema >= 513 ? 19 : 18); ++i) {
            w.Dword(static_cast<std::uint32_t>(100 + i));
        }
    }
    return w.b;
}

TEST(ArrangementRecord, OldSchemasReadWhatTheyHadAndDefaultTheRest) {
    // Schema 461 comes before the first change, and each later threshold is in the list as well.
    // Schema 500 changes nothing in this record and must read like 492.
    for (int nSchema : {461, 462, 463, 464, 465, 484, 488, 490, 491, 492, 500, 513}) {
        SCOPED_TRACE(nSchema);
        const Bytes bytes = ArrangementRecord(nSchema);
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        // The arrangement is read without a list to hold it, so the test owns it and frees it.
        std::unique_ptr<CStaffArrangement> p(
            static_cast<CStaffArrangement*>(ar.ReadObject(RUNTIME_CLASS(CStaffArrangement))));
        ASSERT_NE(nullptr, p);
        // No byte may be left over. A field read for the wrong schema would leave a remainder or
        // run past the end, even where no value below shows it.
        EXPECT_EQ(0u, ar.BytesRemaining());
        EXPECT_EQ(static_cast<UINT>(-1), ar.GetObjectSchema()) << "the schema stays with its reader";
        EXPECT_EQ("Part", p->GetName());
        EXPECT_EQ(4, p->GetLayoutPageValue());
        int nUnits = 0;
        int margins[6] = {};
        BOOL bOddLeft = FALSE;
        p->GetPageMargins(nUnits, margins, bOddLeft);
        EXPECT_EQ(nSchema >= 462 ? 0 : 1, nUnits);
        // Without stored margins the reader falls back to 750 in unit 1. The sixth margin, checked
        // next, falls back to 0.
        EXPECT_EQ(nSchema >= 462 ? 11 : 750, margins[0]);
        EXPECT_EQ(nSchema >= 462 ? 16 : 0, margins[5]);
        EXPECT_EQ(nSchema >= 462 ? FALSE : TRUE, bOddLeft);
        EXPECT_EQ(nSchema >= 465 ? 7 : 1, p->GetPageValue());
        EXPECT_EQ(nSchema >= 462 ? FALSE : TRUE, p->IsPortrait());
        EXPECT_EQ(nSchema >= 463 ? 9 : 1, p->GetPaperSize());
        EXPECT_EQ(nSchema >= 488 ? TRUE : FALSE, p->IsConcertPitch());
        EXPECT_EQ(nSchema >= 490 ? FALSE : TRUE, p->AreStaffMarksEnabled());
        EXPECT_EQ(nSchema >= 491 ? TRUE : FALSE, p->IsShowInstrumentNames());
        EXPECT_EQ(nSchema >= 491 ? 5 : 0, p->GetInstrumentNameOption(0));
        EXPECT_EQ(nSchema >= 491 ? 6 : 1, p->GetInstrumentNameOption(1));
        EXPECT_EQ(nSchema >= 464 ? 7 : 0, p->GetHiddenObjectTypes().m_nHide[6]);
        EXPECT_EQ(nSchema >= 484 ? -2 : 0, p->GetDefaultTextFont());
        EXPECT_EQ(nSchema >= 484 ? 120 : 100, p->GetHorizontalSpacingPercent());
        int nStaff = 0;
        int nSystem = 0;
        p->GetStaffAndSystemSpacing(nStaff, nSystem);
        EXPECT_EQ(nSchema >= 484 ? 100 : 64, nStaff);
        EXPECT_EQ(nSchema >= 484 ? 200 : 96, nSystem);
        EXPECT_EQ(nSchema >= 484 ? 117 : 0, p->GetFontSlot(17));
        EXPECT_EQ(nSchema >= 513 ? 118 : 0, p->GetFontSlot(18));
    }
}

// A track record of the schema, without stream, list or measures, whose old hidden flag
// (kept by 431 to 456) is set.
void WriteOldTrack(RecordWriter& w, int nSchema) {
    w.ClassRecord("CTrack", nSchema);
    w.Byte(0);
    // The flag exists only in this span of schemas. It is set to 1, so a staff that does not take
    // it over from its track would come out visible.
    if (nSchema >= 431 && nSchema <= 456) {
        w.Byte(1);
    }
    if (nSchema >= 402) {
        w.Byte(1);
    }
    w.Text("");
    w.Word(0);
    w.Word(0);
    w.Word(0);
    w.Text("Viola");
    w.Text("Vla");
    if (nSchema >= 504) {
        w.Text("");
    }
    w.Byte(0);
    w.Word(0);
    if (nSchema >= 502) {
        w.Word(16);
        w.Word(16);
    }
    w.Word(5);
    w.Word(0);
    w.Word(0);
    w.Word(0);
    if (nSchema >= 422) {
        w.Byte(0);
    }
    if (nSchema >= 503) {
        w.Byte(0);
    }
    if (nSchema >= 454) {
        w.Byte(60);
    }
    if (nSchema >= 455) {
        w.Word(220);
        w.Byte(1);
    }
    // Only schemas 480 to 484 have this byte, and 480 is the tested one that reaches it.
    if (nSchema >= 480 && nSchema <= 484) {
        w.Byte(0);
    }
}

// The staff description's fields after its owner and track; its own hidden bytes are 0.
void WriteStaffFields(RecordWriter& w, int nSchema) {
    w.Word(10);
    w.Word(20);
    w.Word(600);
    w.Word(100);
    w.Byte(0);
    w.Byte(1);
    // Below 431 the staff stores its own hidden byte, set here. From 431 to 456 the value comes
    // from the track's flag, and from 457 the staff has a byte of its own again, written as 0
    // further down.
    if (nSchema < 431) {
        w.Byte(1);
    }
    // No check reads this value back. The reader still has to step over it, or the fields behind
    // it shift by one byte.
    if (nSchema < 486) {
        w.Byte(0x5A);
    }
    if (nSchema >= 427) {
        w.Byte(1);
        w.Byte(1);
    }
    if (nSchema >= 457) {
        w.Byte(0);
    }
    if (nSchema >= 479) {
        w.Byte(1);
    }
    if (nSchema >= 485) {
        w.Byte(2);
    }
    // Before schema 500 the record has only the first easy-notes value. The values 2 and 3 differ
    // so that the test can see which one ends up in the second option.
    if (nSchema >= 500) {
        w.Byte(3);
    }
    if (nSchema >= 489) {
        w.Byte(1);
    }
    if (nSchema >= 512) {
        w.Byte(4);
    }
}

TEST(StaffDescriptionRecord, OldSchemasReadWhatTheyHadAndDefaultTheRest) {
    // The list takes schemas on both sides of most changes, such as 430 and 431 or 456 and 457, so
    // that a condition off by one shows up.
    for (int nSchema : {426, 430, 431, 456, 457, 479, 480, 485, 486, 489, 500, 512, 513}) {
        SCOPED_TRACE(nSchema);
        RecordWriter w;
        w.ClassRecord("CStaffDescription", nSchema);
        w.Word(0); // no owner
        // The track's record is nested inside that of the staff, between the owner and the
        // remaining fields, and carries the same schema number.
        WriteOldTrack(w, nSchema);
        WriteStaffFields(w, nSchema);
        CMemFile file(w.b.data(), w.b.size());
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CStaffDescription> p(
            static_cast<CStaffDescription*>(ar.ReadObject(RUNTIME_CLASS(CStaffDescription))));
        ASSERT_NE(nullptr, p);
        // The staff refers to its track without owning it. No track list exists here to do so, so
        // the test takes the track over and frees it.
        std::unique_ptr<CTrack> pTrack(p->GetTrack());
        ASSERT_NE(nullptr, pTrack);
        EXPECT_EQ(0u, ar.BytesRemaining());
        EXPECT_EQ(600, p->GetStaffHeight());
        EXPECT_FALSE(p->IsPlay());
        // Below 431 the staff's own byte (1), then the track's old flag (1), then the
        // staff's own byte again (0).
        EXPECT_EQ(nSchema < 457, p->IsHidden());
        EXPECT_EQ(nSchema >= 427, p->IsSolo());
        EXPECT_EQ(nSchema >= 427, p->IsPlayAlong());
        EXPECT_EQ(nSchema >= 479, p->IsHideLyrics());
        EXPECT_EQ(nSchema >= 485 ? 2 : 0, p->GetEasyNotesOption1());
        // From 485 to 499 the second option takes the value of the first, 2. From 500 it has its
        // own, 3, and before 485 both are 0.
        EXPECT_EQ(nSchema >= 500 ? 3 : (nSchema >= 485 ? 2 : 0), p->GetEasyNotesOption2());
        EXPECT_EQ(nSchema >= 489, p->IsMarked());
        EXPECT_EQ("Viola", pTrack->GetName());
    }
}

TEST(StaffDescriptionRecord, OldConductorStavesAreShownAndTheConductorRenamed) {
    for (int nSchema : {426, 430}) {
        SCOPED_TRACE(nSchema);
        // The names and the staff type differ from those of a new song's conductor, so the reset
        // that the reader applies to the older schema can be seen.
        CConductor conductor(nullptr, nullptr);
        conductor.SetName(nullptr, "Tempo");
        conductor.SetShortName(nullptr, "T");
        conductor.SetStaffType(nullptr, 5);
        CMemFile out;
        {
            CArchive ar(&out, CArchive::store);
            // Written in full first, so that the later call for the same object stores only a
            // reference. The staff must then find this conductor as its track instead of reading a
            // second one.
            ar.WriteObject(&conductor);
            RecordWriter w;
            // The header is made by hand to give the staff an old schema number. The writing
            // archive does not count these raw bytes as an object, but the reference below still
            // fits because the conductor was numbered before them.
            w.ClassRecord("CStaffDescription", nSchema);
            w.Word(0);
            ar.Write(w.b.data(), static_cast<UINT>(w.b.size()));
            ar.WriteObject(&conductor); // a reference
            w.b.clear();
            // For both schemas this includes a hidden byte of 1, which the reader has to override
            // because the track is the conductor.
            WriteStaffFields(w, nSchema);
            ar.Write(w.b.data(), static_cast<UINT>(w.b.size()));
            // The archive is closed and its scope ends before the bytes are taken, so that nothing
            // is left in its buffer.
            ar.Close();
        }
        const Bytes bytes = out.Detach();
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        // The objects have to be read in the order in which they were written, or the reference in
        // the staff would have nothing to refer to.
        std::unique_ptr<CConductor> pConductor(
            static_cast<CConductor*>(ar.ReadObject(RUNTIME_CLASS(CConductor))));
        std::unique_ptr<CStaffDescription> p(
            static_cast<CStaffDescription*>(ar.ReadObject(RUNTIME_CLASS(CStaffDescription))));
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, ar.BytesRemaining());
        EXPECT_EQ(pConductor.get(), p->GetTrack());
        EXPECT_FALSE(p->IsHidden());
        // Only below schema 427 are both names replaced by a single space and the staff type by 0,
        // the values a new song's conductor has. At 430 the stored ones are kept.
        EXPECT_EQ(nSchema < 427 ? " " : "Tempo", pConductor->GetName());
        EXPECT_EQ(nSchema < 427 ? " " : "T", pConductor->GetShortName());
        EXPECT_EQ(nSchema < 427 ? 0 : 5, pConductor->GetStaffType());
    }
}

} // namespace
} // namespace QV::test
