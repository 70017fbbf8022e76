// Chord names on a laid-out page: the conductor's chord names of a melody stand above the
// top staff in the chord-name font, with their music glyphs, clear of the notes and of each
// other; their roots are respelled once from the notes under them.
#include "PageLayoutSupport.h"
#include "SimpleSongFixture.h"

#include "ReviewedDrawing.h"
#include "WorkerThreads.h"

#include "engine/engrave/Entextc.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;
using namespace QV::test::pages;

namespace {

class ChordNamesPageTest : public SimpleSongFixture {
protected:
    // A chord name of the conductor; kept names are not respelled.
    CEngraveChordName* Name(int m, int nTicks, const char* pszText, bool bKept) {
        CEngraveChordName* p =
            conductor->GetOrCreateEngraveChordName(m, TIMEVALUE(nTicks), nullptr, true);
        p->SetText(nullptr, pszText);
        p->SetValue(nullptr, bKept ? 1 : 0);
        return p;
    }

    std::string TextAt(int m, int nTicks) {
        CEngraveChordName* p =
            conductor->GetOrCreateEngraveChordName(m, TIMEVALUE(nTicks), nullptr, false);
        return p != nullptr ? p->GetText() : "(none)";
    }

    void SetKey(int m, int nCount, int nKind) {
        TM(m)->SetKey(nullptr, nCount, nKind, true);
    }
};

TEST_F(ChordNamesPageTest, ALeadSheetShowsItsChordNamesAboveTheMelody) {
    WriteSong();
    Note(1, 0, 76, 480);
    Note(1, 480, 74, 480);
    Note(1, 960, 73, 960);
    const std::vector<std::pair<CLocation, const char*>> names = {
        {CLocation(0, TIMEVALUE(0)), "G"},       {CLocation(0, TIMEVALUE(960)), "D7/F#"},
        {CLocation(1, TIMEVALUE(0)), "Em7"},     {CLocation(1, TIMEVALUE(960)), "C#o/"},
        {CLocation(2, TIMEVALUE(0)), "Cmaj7"},   {CLocation(2, TIMEVALUE(960)), "Bb+"},
        {CLocation(3, TIMEVALUE(0)), "Am\\maj7"}, {CLocation(3, TIMEVALUE(960)), "G7sus4"},
    };
    for (const auto& [at, text] : names) {
        Name(at.m_nMeasure, at.m_offset.GetTicks(), text, true);
    }
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPageCount());
    CPage* pPage = score->GetPage(0);
    const std::unique_ptr<CDurevaDC> dc(NewLayoutContext());

    std::vector<RECT> rects;
    std::vector<RECT> heads;
    int nStaffTop = 0;
    for (const auto& [at, text] : names) {
        SCOPED_TRACE(text);
        CChordName* pName = FindChordNameAt(score.get(), at);
        ASSERT_NE(nullptr, pName);
        EXPECT_EQ(text, std::string(pName->GetTextPointer()));
        EXPECT_EQ(CChordName::kRow, pName->GetRow());
        EXPECT_STREQ("Chord Name", pName->GetTypeName());
        rects.push_back(pName->GetAbsoluteRect(dc.get()));
        EXPECT_FALSE(IsRectEmpty(&rects.back()));
        nStaffTop = pName->GetMeasure()->GetStaff()->GetAbsolutePosition().y;
    }
    for (int m = 0; m < 4; ++m) {
        for (CCell* c = StaffMeasure(m)->GetFirstCell(CMeasure::kStaffRow); c != nullptr;
             c = c->m_pNextInRow) {
            if (c->IsChordCell()) {
                for (CChord* pChord : static_cast<CChordCell*>(c)->GetChords()) {
                    // The chord with its stem, and each of its heads.
                    heads.push_back(pChord->GetAbsoluteRect(dc.get()));
                    for (CNoteHead* h : pChord->GetNoteHeads()) {
                        heads.push_back(h->GetAbsoluteRect(dc.get()));
                    }
                }
            }
        }
    }
    ASSERT_FALSE(heads.empty());
    for (size_t i = 0; i < rects.size(); ++i) {
        // Above the staff's top line, clear of every note and of every other name.
        EXPECT_LT(rects[i].bottom, nStaffTop) << names[i].second;
        for (size_t j = i + 1; j < rects.size(); ++j) {
            EXPECT_FALSE(Intersect(rects[i], rects[j]))
                << names[i].second << " " << Text(rects[i]) << " and " << names[j].second << " "
                << Text(rects[j]);
        }
        for (const RECT& h : heads) {
            EXPECT_FALSE(Intersect(rects[i], h)) << names[i].second << " " << Text(rects[i]) << " and a note " << Text(h);
        }
    }
    // The glyphs of the sharp, the flat, the half-diminished and augmented marks are drawn
    // in the music font; no escape is drawn as text.
    auto* pDevice = new CRecordingDevice(kDpi, kDpi, kPageWidthPx, kPageHeightPx);
    CDC recording(pDevice);
    DrawPage(&recording, pPage);
    const std::string drawn = pDevice->Text();
    EXPECT_EQ(std::string::npos, drawn.find("\\0")) << "an escape drawn as text";
    ExpectReviewedDrawing(
        "chord-names-page-1", kPageWidthPx, kPageHeightPx, [&](CDC* pDC) { DrawPage(pDC, pPage); },
        "layout");
}

TEST_F(ChordNamesPageTest, RootsAreRespelledOnceFromTheNotesUnderThem) {
    WriteSong();
    // Measure 1 in A-flat major: D-flat, F and A-flat under "C#"; measure 3 in E major:
    // C-sharp, E and G-sharp under "Db/Abm" (the bass is not respelled); a kept "F#" over
    // nothing stays.
    SetKey(1, 4, ACC_FLAT);
    Note(1, 0, 61, 960);
    Note(1, 0, 65, 960);
    Note(1, 0, 68, 960);
    SetKey(3, 4, ACC_SHARP);
    Note(3, 1440, 61, 480);
    Note(3, 1440, 64, 480);
    Note(3, 1440, 68, 480);
    CEngraveChordName* pFirst = Name(1, 0, "C#", false);
    CEngraveChordName* pSecond = Name(3, 1440, "Db/Abm", false);
    Name(2, 0, "F#", true);
    // E sharp is F, not F flat: over the A and C of measure 0 it becomes F.
    Name(0, 0, "E#", false);
    ASSERT_TRUE(Engrave());
    EXPECT_EQ("F", TextAt(0, 0));
    EXPECT_EQ("Db", TextAt(1, 0));
    EXPECT_EQ("C#/Abm", TextAt(3, 1440));
    EXPECT_EQ("F#", TextAt(2, 0));
    EXPECT_EQ(1, pFirst->m_nKept);
    EXPECT_EQ(1, pSecond->m_nKept);
    // The user writes it back: later engraving leaves it.
    pFirst->SetText(nullptr, "C#");
    pFirst->SetNeedsEngraving();
    ASSERT_TRUE(Engrave());
    EXPECT_EQ("C#", TextAt(1, 0));
    // A text that is no chord name is left as it is.
    CEngraveChordName* pOdd = Name(0, 480, "Hmm", false);
    ASSERT_TRUE(Engrave());
    EXPECT_EQ("Hmm", pOdd->GetText());
}

TEST_F(ChordNamesPageTest, AddingFindingAndDeletingChordNames) {
    WriteSong();
    ASSERT_TRUE(Engrave());
    song->BeginTransaction("Add Chord Name", 0);
    const Bytes before = Current();
    // Past the conductor's end nothing is made.
    EXPECT_EQ(nullptr, AddChordName(score.get(), CLocation(4, TIMEVALUE(0)), false));
    CChordName* pName = AddChordName(score.get(), CLocation(0, TIMEVALUE(480)), true);
    ASSERT_NE(nullptr, pName);
    pName->SetPlaceholderText();
    EXPECT_EQ(std::string(kChordNamePlaceholder), pName->GetTextPointer());
    EXPECT_EQ(pName, FindChordNameAt(score.get(), CLocation(0, TIMEVALUE(480))));
    EXPECT_EQ(pName, FindChordNameNear(score.get(), track, 0, TIMEVALUE(480)));
    EXPECT_EQ(nullptr, FindChordNameAt(score.get(), CLocation(0, TIMEVALUE(0))));
    EXPECT_EQ(1, pName->GetEngraveChordName()->m_nKept);
    // A second add at the place takes the name that stands there.
    EXPECT_EQ(pName, AddChordName(score.get(), CLocation(0, TIMEVALUE(480)), true));
    EXPECT_TRUE(HasChordNames(conductor));
    // Copied to the next slice (the quarter at 960), and back over the barline from the
    // first slice of measure 1 to the last of measure 0; not where a name stands.
    pName->SetText("Am7");
    ASSERT_TRUE(pName->CopyToNeighbourSlice(true));
    CChordName* pCopy = FindChordNameAt(score.get(), CLocation(0, TIMEVALUE(960)));
    ASSERT_NE(nullptr, pCopy);
    EXPECT_STREQ("Am7", pCopy->GetTextPointer());
    EXPECT_EQ(1, pCopy->GetEngraveChordName()->m_nKept);
    EXPECT_FALSE(pCopy->CopyToNeighbourSlice(false));
    CChordName* pLater = AddChordName(score.get(), CLocation(2, TIMEVALUE(0)), true);
    ASSERT_NE(nullptr, pLater);
    pLater->SetText("D7");
    ASSERT_TRUE(pLater->CopyToNeighbourSlice(false));
    EXPECT_NE(nullptr, FindChordNameAt(score.get(), CLocation(1, TIMEVALUE(0))));
    std::string display;
    pName->SetText("Bb7#9");
    pName->GetDisplayText(display);
    EXPECT_EQ("B\\0797\\0769", display);
    DeleteChordNames(score.get(), song->GetRecordingManager(), 0, -1);
    EXPECT_EQ(nullptr, FindChordNameAt(score.get(), CLocation(0, TIMEVALUE(480))));
    EXPECT_FALSE(HasChordNames(conductor));
    song->EndTransaction(0, TRUE);
    ExpectUndoAndRedo(undo, *song, before, Current(), "add and delete chord names");
}

TEST_F(ChordNamesPageTest, SteppingToTheNextChordNamePosition) {
    WriteSong();
    Name(0, 960, "D7", true);
    Name(2, 0, "G", true);
    ASSERT_TRUE(Engrave());
    LayOutPages(score.get());
    ASSERT_EQ(1, score->GetPageCount());
    song->BeginTransaction("Chord Name Tool", 0);
    // Forward from the start the name at beat 3 comes before the limit at measure 1.
    CChordName* p = FindNextChordNamePosition(score.get(), CLocation(0, TIMEVALUE(0)), true,
                                              false, CLocation(1, TIMEVALUE(0)));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("D7", p->GetTextPointer());
    // From there to a limit before the next name: made at the limit when asked.
    EXPECT_EQ(nullptr, FindNextChordNamePosition(score.get(), CLocation(0, TIMEVALUE(960)), true,
                                                 false, CLocation(1, TIMEVALUE(0))));
    p = FindNextChordNamePosition(score.get(), CLocation(0, TIMEVALUE(960)), true, true,
                                  CLocation(1, TIMEVALUE(0)));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(p, FindChordNameAt(score.get(), CLocation(1, TIMEVALUE(0))));
    EXPECT_EQ(0, p->GetEngraveChordName()->m_nKept);
    // Backward from measure 3 the name of measure 2 is found.
    p = FindNextChordNamePosition(score.get(), CLocation(3, TIMEVALUE(0)), false, false,
                                  CLocation(0, TIMEVALUE(0)));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("G", p->GetTextPointer());
    song->EndTransaction(0, TRUE);
}

} // namespace
