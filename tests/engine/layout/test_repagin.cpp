// The repagination worker: systems filled to the page width, pages stacked to the page
// height, breaks and keeps, reuse of unchanged pages, and the worker's protocol with its
// starter, the commands that pause it and the drawing of pages, on real threads. The
// layout steps are a double whose column widths and staff heights are fixed, and which
// can hold or fail the layout of a chosen measure.
#include "SongBytes.h"
#include "WorkerThreads.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/layout/Engrsong.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/layout/LayoutTool.h"
#include "engine/layout/Repaginate.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Barline.h"
#include "engine/notation/elements/Clef.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace QV::test {
namespace {

// Every column 1000 wide; every staff its lines and 256 below (512 a system of one staff);
// the layout of one measure can be held until released, or can fail.
class CFixedSteps : public CLayoutSteps {
public:
    int StackHorizontally(CVerticalMeasure* pColumn, CDurevaDC*, int, int, int) override {
        const int m = pColumn->GetMeasureNumber();
        if (m == nHoldAt.load()) {
            bHeld = true;
            SpinUntil([&] { return bRelease.load(); });
        }
        if (m == nFailAt.load()) {
            QV_ASSERT(false);
        }
        pColumn->m_nNaturalWidth = 1000;
        return 1000;
    }
    void StackStaves(CSystem* pSystem, CDurevaDC* pDC, int nValue) override {
        if (nStaffHeight > 0) {
            for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
                pSystem->GetStaff(i)->m_bottomOutline.Set(0, 4000, nStaffHeight);
            }
        }
        CLayoutSteps::StackStaves(pSystem, pDC, nValue);
    }
    BOOL UsesFixedStaffPositions(CStaffArrangement*) override { return bFixed ? TRUE : FALSE; }
    // Long names 300 wide, short names 100.
    void GetNameWidths(CSong*, CStaffArrangement*, CDurevaDC*, int& nLong, int& nShort) override {
        nLong = 300;
        nShort = 100;
    }
    void GetMargins(CScore* pScore, CDurevaDC* pDC, CRepageMargins& margins) override {
        if (bFailMargins) {
            QV_ASSERT(false);
        }
        CLayoutSteps::GetMargins(pScore, pDC, margins);
    }

    std::atomic<int> nHoldAt{-1};
    std::atomic<int> nFailAt{-1};
    std::atomic<bool> bHeld{false};
    std::atomic<bool> bRelease{false};
    int nStaffHeight = 0;
    bool bFailMargins = false;
    bool bFixed = false;
};

class RepaginationTest : public SongFixture {
public:
    // 40 measures; pages 4000 x 4096: four measures a system, four systems (of the
    // conductor's staff and the track's, 1024 high, no spacing between systems) a page.
    RepaginationTest() {
        int nStaffSpacing = 0;
        int nSystemSpacing = 0;
        song->GetStaffArrangement()->GetStaffAndSystemSpacing(nStaffSpacing, nSystemSpacing);
        song->GetStaffArrangement()->SetStaffAndSystemSpacing(nullptr, nStaffSpacing, 0);
        conductor->AppendMeasures(nullptr, kMeasures - conductor->GetMeasureCount(), nullptr);
        track->GetMeasure(kMeasures - 1, nullptr, true);
        SetLayoutSteps(&steps);
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(4000, 4096);
    }
    ~RepaginationTest() override {
        score.reset();
        SetLayoutSteps(nullptr);
    }

    // Engraves the song into the holding page and lays it out; answers once the first
    // screen is there.
    void Layout(BOOL bPageView = TRUE, BOOL bRelayoutAll = FALSE, int nFirstScreen = 0) {
        int nRelayout = 0;
        ASSERT_TRUE(EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr,
                                nullptr, &nRelayout, 0, kMeasures - 1, nullptr));
        ASSERT_TRUE(StartRepagination(score.get(), nullptr, bPageView, 0, 0, bRelayoutAll,
                                      nFirstScreen, nullptr, 0, 1, 0, 0, 0, 0));
    }
    void LayoutToTheEnd(BOOL bPageView = TRUE) {
        RunWithTimeout("a layout run", [&] {
            Layout(bPageView);
            score->WaitForRepaginationPause();
            score->PauseRepagination();
        });
    }

    // "first-last" of each system, systems of a page between brackets.
    std::string Shape() const {
        std::string text;
        for (int i = 0; i < score->GetPageCount(); ++i) {
            CPage* pPage = score->GetPage(i);
            text += '[';
            for (int s = 0; s < pPage->GetSystemCount(); ++s) {
                CSystem* pSystem = pPage->GetSystem(s);
                text += (s > 0 ? " " : "") + std::to_string(pSystem->GetFirstMeasure()) + '-' +
                        std::to_string(pSystem->GetLastMeasure());
            }
            text += ']';
        }
        return text;
    }

    // Every measure stands once, in order, on the score's pages, each staff with one
    // staff measure per column.
    void ExpectAllMeasuresLaidOut() const {
        int m = 0;
        for (int i = 0; i < score->GetPageCount(); ++i) {
            CPage* pPage = score->GetPage(i);
            EXPECT_EQ(m, pPage->GetFirstMeasure()) << "page " << i;
            for (int s = 0; s < pPage->GetSystemCount(); ++s) {
                CSystem* pSystem = pPage->GetSystem(s);
                EXPECT_EQ(m, pSystem->GetFirstMeasure()) << "page " << i << " system " << s;
                for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                    EXPECT_EQ(pSystem->GetMeasureCount(), pSystem->GetStaff(k)->GetMeasureCount());
                }
                m += pSystem->GetMeasureCount();
            }
        }
        EXPECT_EQ(kMeasures, m);
    }

    CConductorMeasure* Bar(int m) const { return conductor->GetConductorMeasure(m); }
    // Whether a measure before the given one holds a record of the current arrangement
    // with a value set (conductor or track).
    bool HasLayoutItemsBefore(int nEnd) const {
        CStaffArrangement* pKey = song->GetStaffArrangement();
        for (int m = 0; m < nEnd; ++m) {
            const CConductorMeasureLayoutItem* p = Bar(m)->FindLayoutItem(pKey, false, nullptr);
            if ((p != nullptr && p->IsNonDefault()) ||
                track->GetMeasure(m, nullptr, false)->GetLayoutItemValue(pKey) != 0) {
                return true;
            }
        }
        return false;
    }

    static constexpr int kMeasures = 40;
    CFixedSteps steps;
    std::unique_ptr<CScore> score;
};

const std::string kPlainShape = "[0-3 4-7 8-11 12-15][16-19 20-23 24-27 28-31][32-35 36-39]";

TEST_F(RepaginationTest, MeasuresFillSystemsToTheWidthAndSystemsFillPages) {
    LayoutToTheEnd();
    EXPECT_EQ(kPlainShape, Shape());
    ExpectAllMeasuresLaidOut();
    EXPECT_FALSE(song->AnyMeasureNeedsLayout());
    for (int i = 0; i < score->GetPageCount(); ++i) {
        EXPECT_FALSE(score->GetPage(i)->IsNew());
        EXPECT_EQ(4000, score->GetPage(i)->GetContentRect().right);
    }
}

// Which measures of the track's staff show a start clef, as "m m ...".
std::string StartClefMeasures(CScore* pScore, CTrack* pTrack) {
    std::string text;
    for (int i = 0; i < pScore->GetPageCount(); ++i) {
        for (int s = 0; s < pScore->GetPage(i)->GetSystemCount(); ++s) {
            CSystem* pSystem = pScore->GetPage(i)->GetSystem(s);
            for (int m = pSystem->GetFirstMeasure(); m <= pSystem->GetLastMeasure(); ++m) {
                CMeasure* pMeasure = pSystem->GetStaffMeasure(pTrack, m);
                if (pMeasure != nullptr && pMeasure->FindStartClef() != nullptr) {
                    text += (text.empty() ? "" : " ") + std::to_string(m);
                }
            }
        }
    }
    return text;
}

TEST_F(RepaginationTest, EachSystemStartsWithItsClefAndOnlyThere) {
    LayoutToTheEnd();
    ASSERT_EQ(kPlainShape, Shape());
    EXPECT_EQ("0 4 8 12 16 20 24 28 32 36", StartClefMeasures(score.get(), track));
    // A system break before measure 2 moves the system starts up to the systems the run
    // can reuse unchanged: the clefs follow, and a measure that no longer starts a system
    // loses its clef.
    Bar(2)->SetLayoutBreakB(nullptr, song->GetStaffArrangement(), 1);
    LayoutToTheEnd();
    ASSERT_EQ("[0-1 2-5 6-7 8-11][12-15 16-19 20-23 24-27][28-31 32-35 36-39]", Shape());
    EXPECT_EQ("0 2 6 8 12 16 20 24 28 32 36", StartClefMeasures(score.get(), track));
}

TEST_F(RepaginationTest, BreaksAndKeepsShapeTheSystemsAndPages) {
    CStaffArrangement* pKey = song->GetStaffArrangement();
    struct Case {
        const char* what;
        BOOL bPageView;
        std::function<void(RepaginationTest&)> set;
        const char* shape;
    };
    const Case cases[] = {
        {"a system break", TRUE,
         [&](RepaginationTest& t) { t.Bar(2)->SetLayoutBreakB(nullptr, pKey, 1); },
         "[0-1 2-5 6-9 10-13][14-17 18-21 22-25 26-29][30-33 34-37 38-39]"},
        {"a system break in the continuous view", FALSE,
         [&](RepaginationTest& t) { t.Bar(2)->SetLayoutBreakB(nullptr, pKey, 1); },
         "[0-3 4-7 8-11 12-15][16-19 20-23 24-27 28-31][32-35 36-39]"},
        {"a page break on a later system", TRUE,
         [&](RepaginationTest& t) { t.Bar(8)->SetLayoutBreakA(nullptr, pKey, 1); },
         "[0-3 4-7][8-11 12-15 16-19 20-23][24-27 28-31 32-35 36-39]"},
        {"a page break on the first measure of a page", TRUE,
         [&](RepaginationTest& t) { t.Bar(16)->SetLayoutBreakA(nullptr, pKey, 1); },
         kPlainShape.c_str()},
        {"a measure kept with the previous one", TRUE,
         [&](RepaginationTest& t) { t.Bar(4)->SetLayoutBreakC(nullptr, pKey, 1); },
         "[0-4 5-8 9-12 13-16][17-20 21-24 25-28 29-32][33-36 37-39]"},
        {"a system kept on the page", TRUE,
         [&](RepaginationTest& t) { t.Bar(16)->SetLayoutFlagD(nullptr, pKey, 1); },
         "[0-3 4-7 8-11 12-15 16-19][20-23 24-27 28-31 32-35][36-39]"},
        {"a system kept on the page in the continuous view", FALSE,
         [&](RepaginationTest& t) { t.Bar(16)->SetLayoutFlagD(nullptr, pKey, 1); },
         kPlainShape.c_str()},
        {"a barline that breaks the system", FALSE,
         [&](RepaginationTest& t) {
             t.Bar(5)->GetEngraveBarline(nullptr, true)->m_bLayoutFlag = 1;
         },
         "[0-3 4-5 6-9 10-13][14-17 18-21 22-25 26-29][30-33 34-37 38-39]"},
        {"a system kept on the page after the user's gaps fill it", TRUE,
         [&](RepaginationTest& t) {
             for (int m = 0; m < kMeasures; ++m) {
                 t.Bar(m)->SetSystemValue2(nullptr, pKey, 64);
             }
             t.Bar(12)->SetLayoutFlagD(nullptr, pKey, 1);
         },
         "[0-3 4-7 8-11 12-15][16-19 20-23 24-27][28-31 32-35 36-39]"},
    };
    for (const Case& c : cases) {
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(4000, 4096);
        c.set(*this);
        LayoutToTheEnd(c.bPageView);
        EXPECT_EQ(c.shape, Shape()) << c.what;
        ExpectAllMeasuresLaidOut();
        for (int m = 0; m < kMeasures; ++m) {
            if (auto* pItem = Bar(m)->FindLayoutItem(pKey, false, nullptr)) {
                Bar(m)->RemoveLayoutItem(nullptr, pItem);
            }
            if (CEngraveBarline* pBarline = Bar(m)->GetEngraveBarline(nullptr, false)) {
                pBarline->m_bLayoutFlag = 0;
            }
        }
    }
}

TEST_F(RepaginationTest, FixedStaffPositionsStackEachSystemAtItsFixedHeight) {
    steps.bFixed = true;
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    int nStaffSpacing = 0;
    int nSystemSpacing = 0;
    pArrangement->GetStaffAndSystemSpacing(nStaffSpacing, nSystemSpacing);
    const int h = pArrangement->GetVisibleStaffHeightSum();
    ASSERT_GT(h, 0);
    LayoutToTheEnd();
    // As many systems as their fixed heights and gaps let fit in the page's 4096.
    const int nFit = (4096 + nSystemSpacing) / (h + nSystemSpacing);
    CPage* pFirst = score->GetPage(0);
    ASSERT_EQ(nFit, pFirst->GetSystemCount());
    for (int s = 0; s < pFirst->GetSystemCount(); ++s) {
        EXPECT_EQ(s * (h + nSystemSpacing), pFirst->GetSystem(s)->GetY()) << s;
    }
    ExpectAllMeasuresLaidOut();
}

TEST_F(RepaginationTest, NameModesFollowTheArrangement) {
    CStaffArrangement* pArrangement = song->GetStaffArrangement();
    // Names hidden: no system shows any.
    LayoutToTheEnd();
    EXPECT_EQ(CSystem::kNoNames, score->GetPage(0)->GetFirstSystem()->m_nNameMode);
    pArrangement->SetShowInstrumentNames(nullptr, TRUE);
    pArrangement->SetInstrumentNameOptions(nullptr, 0, 1, 1, 2);
    for (BOOL bPageView : {TRUE, FALSE}) {
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(4000, 4096);
        LayoutToTheEnd(bPageView);
        // Page view: long names on the first page's first system, short names elsewhere
        // (three columns a system beside them); the continuous view: short names first,
        // then none (four columns again).
        std::string modes;
        for (int i = 0; i < score->GetPageCount(); ++i) {
            for (int s = 0; s < score->GetPage(i)->GetSystemCount(); ++s) {
                modes += std::to_string(score->GetPage(i)->GetSystem(s)->m_nNameMode);
            }
            modes += ' ';
        }
        EXPECT_EQ(bPageView ? "0111 1111 1111 11 " : "1222 2222 222 ", modes);
    }
}

TEST_F(RepaginationTest, NamesTakeTheirRoomAndUnchangedPagesAreStillReused) {
    song->GetStaffArrangement()->SetShowInstrumentNames(nullptr, TRUE);
    LayoutToTheEnd();
    // Long names before the first system, short ones before the others: 3700 and 3900
    // are left for the columns, three a system.
    CPage* pFirst = score->GetPage(0);
    ASSERT_EQ(4, pFirst->GetSystemCount());
    for (int s = 0; s < 4; ++s) {
        CSystem* pSystem = pFirst->GetSystem(s);
        EXPECT_EQ(s == 0 ? 300 : 100, pSystem->m_nIndent) << s;
        EXPECT_EQ(s == 0 ? 300 : 100, pSystem->m_nNameWidth) << s;
        EXPECT_EQ(3, pSystem->GetMeasureCount()) << s;
    }
    Bar(30)->InvalidateLayout(nullptr);
    LayoutToTheEnd();
    EXPECT_EQ(pFirst, score->GetPage(0));
    EXPECT_EQ(2, GetLastRepaginationReport(score.get()).nPagesReused);
    ExpectAllMeasuresLaidOut();
}

TEST_F(RepaginationTest, EmptyStavesHideExceptOnTheFirstSystemAndOneAlwaysStays) {
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    // The flute plays in measure 0, the second track in the first half: from measure 20 on
    // both are empty, and the last music staff stays.
    for (int m = 0; m < kMeasures / 2; ++m) {
        pSecond->AddNote(nullptr, m * 1920, 48, 100, m * 1920 + 480, 64);
    }
    song->SyncStaffArrangements(nullptr);
    struct Case {
        BOOL bHide;
        BOOL bKeep; // the view keeps empty staves for its staff controls
        const char* shown; // per system, which music staves show (F the flute, S the second)
    };
    for (const Case& c : {Case{TRUE, FALSE, "FS S S S S S S S S S "},
                          Case{FALSE, FALSE, "FS FS FS FS FS FS FS FS FS FS "},
                          Case{TRUE, TRUE, "FS FS FS FS FS FS FS FS FS FS "}}) {
        song->SetHideEmptyStaves(c.bHide);
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(4000, 4096);
        score->SetKeepEmptyStaves(c.bKeep);
        LayoutToTheEnd();
        std::string shown;
        for (int i = 0; i < score->GetPageCount(); ++i) {
            for (int s = 0; s < score->GetPage(i)->GetSystemCount(); ++s) {
                CSystem* pSystem = score->GetPage(i)->GetSystem(s);
                for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                    CStaff* pStaff = pSystem->GetStaff(k);
                    if (pStaff->IsConductorStaff() ||
                        (pStaff->GetFlags() & kNotationHiddenByEngraving) != 0) {
                        continue;
                    }
                    shown += pStaff->GetTrack() == track ? 'F' : 'S';
                }
                shown += ' ';
            }
        }
        EXPECT_EQ(c.shown, shown) << c.bHide << c.bKeep;
    }
}

// The clefs a walk of one kind meets, through the slices, under an object.
struct ClefCount : CListDescendentInfo {
    explicit ClefCount(int nKind) : CListDescendentInfo(nKind) {}
    BOOL Visit(CNotation* pObject) override {
        if (pObject->IsHidden()) {
            return TRUE;
        }
        if (pObject->IsKindOf(RUNTIME_CLASS(CClef))) {
            ++nClefs;
            nOfHiddenStaves += static_cast<CClef*>(pObject)->GetStaff()->IsHidden();
        }
        return pObject->ListDescendents(this);
    }
    int nClefs = 0;
    int nOfHiddenStaves = 0;
};

// The start clef and key signature of a hidden staff stay in its measures, but the walks
// that leave hidden objects out (hit finding, selecting, outlines, drawing) leave them out:
// drawn, they stood on the shown staff. The iterator still meets them.
TEST_F(RepaginationTest, TheCellsOfAHiddenStaffAreLeftOutOfThePageWalks) {
    CTrack* pSecond = song->GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    for (int m = 0; m < kMeasures / 2; ++m) {
        pSecond->AddNote(nullptr, m * 1920, 48, 100, m * 1920 + 480, 64);
    }
    song->SyncStaffArrangements(nullptr);
    score = std::make_unique<CScore>(song.get());
    score->SetPageSize(4000, 4096);
    LayoutToTheEnd();
    int nHidden = 0;
    for (int i = 0; i < score->GetPageCount(); ++i) {
        for (int s = 0; s < score->GetPage(i)->GetSystemCount(); ++s) {
            CSystem* pSystem = score->GetPage(i)->GetSystem(s);
            int nShown = 0;
            int nAll = 0;
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                CStaff* pStaff = pSystem->GetStaff(k);
                if (pStaff->GetMeasure(pSystem->GetFirstMeasure())->FindStartClef() != nullptr) {
                    ++nAll;
                    nShown += !pStaff->IsHidden();
                }
                nHidden += pStaff->IsHidden();
            }
            for (int nKind : {CListDescendentInfo::kFind, CListDescendentInfo::kSelect,
                              CListDescendentInfo::kAccumulate}) {
                ClefCount walk(nKind);
                pSystem->ListDescendents(&walk);
                EXPECT_EQ(nShown, walk.nClefs) << "page " << i << " system " << s << " " << nKind;
                EXPECT_EQ(0, walk.nOfHiddenStaves);
            }
            int nIterated = 0;
            CDescendentIterator it;
            for (CNotation* n =
                     pSystem->FindFirstDescendent(&it, RUNTIME_CLASS(CClef), TRUE, TRUE, FALSE);
                 n != nullptr; n = pSystem->FindNextDescendent(&it)) {
                ++nIterated;
            }
            EXPECT_EQ(nAll, nIterated) << "page " << i << " system " << s;
        }
    }
    EXPECT_GT(nHidden, 0);
}

// The only music staff hidden leaves the engraving nothing to show, so its staves stay in
// the pages; a layout run of every measure then builds systems without them from the old
// systems' columns. No system of the new pages shows the hidden staff: the last page, whose
// first system only needs respacing, is laid out whole, and its second system, which needs
// layout, does not stand as it was. Every cell in the columns stands in a measure of one of
// the new pages' staves: the clefs and notes of the hidden staff do not stay behind on the
// old layout's staves, which the run frees.
TEST_F(RepaginationTest, ARelayoutWithoutAStaffKeepsNoneOfItsStavesOrCells) {
    LayoutToTheEnd();
    song->GetStaffArrangement()->FindStaffOfTrack(track)->SetHidden(nullptr, true);
    int nRelayout = 0;
    EXPECT_FALSE(EngraveSong(nullptr, FALSE, score.get(), song.get(), conductor, nullptr, nullptr,
                             &nRelayout, 0, kMeasures - 1, nullptr));
    conductor->InvalidateAllMeasureLayouts(nullptr);
    RunWithTimeout("a layout run", [&] {
        ASSERT_TRUE(StartRepagination(score.get(), nullptr, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1,
                                      0, 0, 0, 0));
        score->WaitForRepaginationPause();
        score->PauseRepagination();
    });
    ExpectAllMeasuresLaidOut();
    std::set<const CStaff*> staves;
    std::vector<CVerticalMeasure*> columns;
    for (int i = 0; i < score->GetPageCount(); ++i) {
        for (int s = 0; s < score->GetPage(i)->GetSystemCount(); ++s) {
            CSystem* pSystem = score->GetPage(i)->GetSystem(s);
            for (int k = 0; k < pSystem->GetStaffCount(); ++k) {
                EXPECT_NE(track, pSystem->GetStaff(k)->GetTrack())
                    << "system of measure " << pSystem->GetFirstMeasure();
                staves.insert(pSystem->GetStaff(k));
            }
            for (int c = 0; c < pSystem->GetMeasureCount(); ++c) {
                columns.push_back(pSystem->GetVerticalMeasureAt(c));
            }
        }
    }
    int nCells = 0;
    for (CVerticalMeasure* pColumn : columns) {
        for (int n = 0; n < pColumn->GetSliceCount(); ++n) {
            for (CVerticalObject* p = pColumn->GetSlice(n)->GetFirstObject(); p != nullptr;
                 p = p->m_pNextInSlice) {
                if (p->IsKindOf(RUNTIME_CLASS(CCell))) {
                    const CMeasure* pMeasure = static_cast<CCell*>(p)->GetMeasure();
                    ASSERT_NE(nullptr, pMeasure) << pColumn->GetMeasureNumber();
                    // Compared, not followed: a stale one points at freed memory.
                    EXPECT_EQ(1u, staves.count(pMeasure->GetStaff()))
                        << "measure " << pColumn->GetMeasureNumber() << " "
                        << p->GetRuntimeClass()->m_lpszClassName;
                    ++nCells;
                }
            }
        }
    }
    // The conductor's staff holds none of the clefs and notes.
    EXPECT_EQ(0, nCells);
}

TEST_F(RepaginationTest, OldSlursTakeTheirShapeFromTheLaidOutPage) {
    // A slur of an old record from measure 1 to measure 2, its first control point kept as
    // a location at the start of measure 2: its x comes from the page's distances.
    CEngraveSlur* pSlur = CEngraveSlur::Create(track, 1, nullptr, g_tvZero, 0);
    ASSERT_NE(nullptr, pSlur);
    pSlur->m_end = CLocation(2, g_tvZero);
    pSlur->m_firstControl = CLocation(2, g_tvZero);
    pSlur->m_secondControl = CLocation(1, g_tvZero);
    pSlur->m_bNeedsConversion = 1;
    LayoutToTheEnd();
    ConvertOldSlurs(score->GetPage(0));
    EXPECT_FALSE(pSlur->NeedsConversion());
    int x = 0;
    int y = 0;
    pSlur->GetEndPoint(true, x, y);
    EXPECT_EQ(score->GetHorizontalDistance(CLocation(1, g_tvZero), CLocation(2, g_tvZero), false),
              x);
    // Converted once only.
    EXPECT_EQ(0, pSlur->ConvertOldControlPoints(score->GetPage(0)->GetFirstSystem(), false));
}

TEST_F(RepaginationTest, APageWhoseOnlySystemIsTallerThanThePageKeepsIt) {
    steps.nStaffHeight = 5000;
    LayoutToTheEnd();
    EXPECT_EQ(10, score->GetPageCount());
    for (int i = 0; i < score->GetPageCount(); ++i) {
        EXPECT_EQ(1, score->GetPage(i)->GetSystemCount()) << i;
    }
    ExpectAllMeasuresLaidOut();
}

TEST_F(RepaginationTest, ASecondRunReusesTheUnchangedPages) {
    LayoutToTheEnd();
    CPage* pFirst = score->GetPage(0);
    CPage* pSecond = score->GetPage(1);
    // A change in measure 20: the first page stands, the second is laid out again.
    Bar(20)->InvalidateLayout(nullptr);
    LayoutToTheEnd();
    EXPECT_EQ(kPlainShape, Shape());
    ExpectAllMeasuresLaidOut();
    EXPECT_EQ(pFirst, score->GetPage(0));
    EXPECT_TRUE(score->GetPage(0)->IsKept());
    EXPECT_NE(pSecond, score->GetPage(1));
    // On the second page the systems without the change stand (16-19, 28-31); the last
    // page is laid out again where the second page's last system ended: its first system
    // is spaced anew, its second (36-39) stands.
    EXPECT_EQ(1, GetLastRepaginationReport(score.get()).nPagesReused);
    EXPECT_EQ(3, GetLastRepaginationReport(score.get()).nSystemsReused);
}

// ---- The layout tool's commands

TEST_F(RepaginationTest, LayoutToolCommandsSetTheirMarksAndUndoToTheExactBytes) {
    LayoutToTheEnd();
    CStaffArrangement* pKey = song->GetStaffArrangement();
    auto kind = [&](int m) {
        const CConductorMeasureLayoutItem* p = Bar(m)->FindLayoutItem(pKey, false, nullptr);
        return p != nullptr ? p->GetBreakKind() : 0;
    };
    ExpectUndoable("page break", [&] { AddPageBreak(score.get(), 8); });
    EXPECT_EQ(CConductorMeasureLayoutItem::kPageBreak, kind(8));
    ExpectUndoable("system break", [&] { AddSystemBreak(score.get(), 8); });
    EXPECT_EQ(CConductorMeasureLayoutItem::kSystemBreak, kind(8));
    ExpectUndoable("keep measure", [&] { KeepMeasureWithPrevious(score.get(), 8); });
    EXPECT_EQ(CConductorMeasureLayoutItem::kKeepMeasure, kind(8));
    // Keeping the system of measure 5 (4-7) lays out again from the measure before it.
    for (int m = 0; m < kMeasures; ++m) {
        Bar(m)->ClearLayoutState();
    }
    ExpectUndoable("keep system", [&] { KeepSystemWithPrevious(score.get(), 5); });
    EXPECT_EQ(1, Bar(5)->GetLayoutFlagD(pKey));
    EXPECT_EQ(CConductorMeasureLayoutItem::kKeepMeasure, kind(8));
    for (int m = 0; m < 10; ++m) {
        EXPECT_EQ(m >= 3 && m <= 7, Bar(m)->NeedsLayout()) << m;
    }
    // Resetting the first page (0-15) takes every record of its measures, the track's too.
    Bar(20)->SetLayoutBreakB(nullptr, pKey, 1);
    track->GetMeasure(2, nullptr, false)->SetLayoutItemValue(nullptr, pKey, 40);
    ExpectUndoable("reset a page", [&] { ResetPageLayout(score.get(), score->GetPage(0)); });
    EXPECT_FALSE(HasLayoutItemsBefore(16));
    EXPECT_EQ(CConductorMeasureLayoutItem::kSystemBreak, kind(20));
    ExpectUndoable("reset every page", [&] { ResetPageLayout(score.get(), nullptr); });
    EXPECT_FALSE(HasLayoutItems(song.get(), pKey));
}

TEST_F(RepaginationTest, DeletingALayoutMarkClearsTheSettingItShows) {
    CStaffArrangement* pKey = song->GetStaffArrangement();
    Bar(8)->SetLayoutBreakA(nullptr, pKey, 1);
    Bar(8)->SetLayoutFlagD(nullptr, pKey, 1);
    LayoutToTheEnd();
    CVerticalMeasure* pColumn = score->FindVerticalMeasure(8);
    ASSERT_NE(nullptr, pColumn);
    CVerticalMeasureLayoutObject* pBreak = pColumn->GetLayoutObjectA(FALSE);
    CVerticalMeasureLayoutObject* pKeep = pColumn->GetLayoutObjectB(FALSE);
    ASSERT_NE(nullptr, pBreak);
    ASSERT_NE(nullptr, pKeep);
    ExpectUndoable("the page break's mark", [&] { pBreak->OnUnlink(); });
    EXPECT_EQ(0, Bar(8)->GetLayoutBreakA(pKey));
    EXPECT_EQ(1, Bar(8)->GetLayoutFlagD(pKey));
    ExpectUndoable("the kept system's mark", [&] { pKeep->OnUnlink(); });
    EXPECT_EQ(0, Bar(8)->GetLayoutFlagD(pKey));
}

// ---- The worker's protocol

TEST_F(RepaginationTest, TheStarterIsReleasedAtTheFirstScreenMeasure) {
    steps.nHoldAt = 36;
    RunWithTimeout("a start with the second page held", [&] {
        Layout();
        // The first page is there; the worker holds on the second (whose last system
        // tries measure 36).
        EXPECT_TRUE(score->IsRepaginating());
        EXPECT_EQ(1, score->GetPageCount());
        EXPECT_EQ(15, score->GetLastLaidOutMeasure());
        steps.bRelease = true;
        score->WaitForRepaginationPause();
        score->PauseRepagination();
    });
    EXPECT_EQ(kPlainShape, Shape());
}

TEST_F(RepaginationTest, EachStartWaitsOnlyForItsOwnFirstScreen) {
    // A start whose first screen reaches measure 20 (the second page), then a start for
    // the first page, with the second page held (at measure 36, which only its last system
    // tries, so the worker cannot lay out the second page while the test looks): the
    // second start is released after the first page, through the view's starter and
    // through the song's layout entry alike (where the view raises the song's first-screen
    // measure before the entry).
    struct Case {
        const char* what;
        std::function<void(int nFirstScreen, BOOL bRelayoutAll)> start;
    };
    const Case cases[] = {
        {"the view's starter",
         [&](int nFirstScreen, BOOL bRelayoutAll) { Layout(TRUE, bRelayoutAll, nFirstScreen); }},
        {"the layout entry",
         [&](int nFirstScreen, BOOL bRelayoutAll) {
             song->RaiseLayoutHighWaterMark(nFirstScreen);
             CLayoutScoreArgs args;
             args.bRelayoutAll = bRelayoutAll;
             ASSERT_EQ(1, LayOutScore(song.get(), score.get(), nullptr, FALSE, args));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(4000, 4096);
        steps.nHoldAt = -1;
        steps.bRelease = false;
        RunWithTimeout("a start for the second page", [&] {
            c.start(20, FALSE);
            score->WaitForRepaginationPause();
            score->PauseRepagination();
        });
        ASSERT_EQ(kPlainShape, Shape());
        steps.nHoldAt = 36;
        conductor->InvalidateAllMeasureLayouts(nullptr);
        RunWithTimeout("a start for the first page with the second page held", [&] {
            c.start(0, TRUE);
            EXPECT_EQ(1, score->GetPageCount());
            EXPECT_EQ(15, score->GetLastLaidOutMeasure());
            steps.bRelease = true;
            score->WaitForRepaginationPause();
            score->PauseRepagination();
        });
        EXPECT_EQ(kPlainShape, Shape());
    }
}

TEST_F(RepaginationTest, APauseDuringARunWaitsForDoneThenTheOldPagesComeBack) {
    LayoutToTheEnd();
    CPage* pLast = score->GetPage(2);
    steps.nHoldAt = 36;
    conductor->InvalidateAllMeasureLayouts(nullptr);
    RunWithTimeout("a pause while the worker holds", [&] {
        Layout(TRUE, TRUE);
        SpinUntil([&] { return steps.bHeld.load(); });
        std::atomic<bool> bPaused{false};
        std::thread pauser([&] {
            score->PauseRepagination();
            bPaused = true;
        });
        SpinUntil([&] { return score->GetCancelEvent().Wait(0); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(bPaused.load());
        EXPECT_FALSE(score->GetDoneEvent().Wait(0));
        steps.bRelease = true;
        pauser.join();
    });
    EXPECT_TRUE(score->GetDoneEvent().Wait(0));
    EXPECT_FALSE(score->IsRepaginating());
    EXPECT_TRUE(GetLastRepaginationReport(score.get()).bCancelled);
    // The page being laid out when the cancel came is finished; the old page after it
    // comes back with its layout invalid.
    EXPECT_EQ(kPlainShape, Shape());
    ExpectAllMeasuresLaidOut();
    EXPECT_EQ(pLast, score->GetPage(2));
    EXPECT_NE(0, Bar(32)->GetLayoutState());
    EXPECT_EQ(0, Bar(31)->GetLayoutState());
}

TEST_F(RepaginationTest, APauseDuringTheFirstRunKeepsTheMeasuresItHasNotLaidOut) {
    // The first run takes its measures from the engraving's holding page, whose one system
    // gives its measures away from the front: a pause on the second page must bring the
    // rest back, and the next run lays them out as measures, not as empty columns.
    steps.nHoldAt = 36;
    RunWithTimeout("a pause on the second page of the first run", [&] {
        Layout();
        SpinUntil([&] { return steps.bHeld.load(); });
        std::thread pauser([&] { score->PauseRepagination(); });
        SpinUntil([&] { return score->GetCancelEvent().Wait(0); });
        steps.bRelease = true;
        pauser.join();
    });
    EXPECT_TRUE(GetLastRepaginationReport(score.get()).bCancelled);
    ExpectAllMeasuresLaidOut();
    steps.nHoldAt = -1;
    RunWithTimeout("the run that goes on", [&] {
        ASSERT_TRUE(StartRepagination(score.get(), nullptr, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1,
                                      0, 0, 0, 0));
        score->WaitForRepaginationPause();
        score->PauseRepagination();
    });
    EXPECT_EQ(kPlainShape, Shape());
    ExpectAllMeasuresLaidOut();
}

TEST_F(RepaginationTest, ThePagesAreReadBesideTheWorkerUnderItsLock) {
    steps.nHoldAt = 36;
    RunWithTimeout("reading the pages while the worker adds them", [&] {
        Layout();
        std::atomic<bool> bStop{false};
        std::atomic<int> nReads{0};
        // The user-interface thread's searches, while the worker appends the later pages.
        std::thread reader([&] {
            while (!bStop.load()) {
                const int n = score->GetPageCount();
                for (int i = 0; i < n; ++i) {
                    EXPECT_NE(nullptr, score->GetPage(i));
                }
                EXPECT_NE(nullptr, score->FindPageForMeasure(0));
                CStaff* pStaff = nullptr;
                score->FindStaffAndMeasure(track, 0, &pStaff, nullptr);
                EXPECT_NE(nullptr, pStaff);
                EXPECT_GE(score->GetLastLaidOutMeasure(), 15);
                ++nReads;
            }
        });
        SpinUntil([&] { return nReads.load() > 0; });
        steps.bRelease = true;
        score->WaitForRepaginationPause();
        bStop = true;
        reader.join();
        score->PauseRepagination();
    });
    EXPECT_EQ(kPlainShape, Shape());
}

TEST_F(RepaginationTest, AFailureInsideThePageLoopHangsNobodyAndKeepsTheOldPages) {
    // Before the first screen and after it.
    for (int nFailAt : {2, 20}) {
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(4000, 4096);
        LayoutToTheEnd();
        steps.nFailAt = nFailAt;
        conductor->InvalidateAllMeasureLayouts(nullptr);
        RunWithTimeout("a run that fails", [&] {
            Layout(TRUE, TRUE);
            score->PauseRepagination();
        });
        steps.nFailAt = -1;
        EXPECT_TRUE(GetLastRepaginationReport(score.get()).bFailed) << nFailAt;
        EXPECT_TRUE(score->GetDoneEvent().Wait(0));
        EXPECT_TRUE(score->GetStartedEvent().Wait(0));
        ExpectAllMeasuresLaidOut();
        // The next run lays the song out again.
        LayoutToTheEnd();
        EXPECT_EQ(kPlainShape, Shape()) << nFailAt;
    }
}

TEST_F(RepaginationTest, AFailureOutsideThePageLoopHangsNobodyAndKeepsThePages) {
    LayoutToTheEnd();
    CPage* pFirst = score->GetPage(0);
    steps.bFailMargins = true;
    RunWithTimeout("a run that fails before its pages", [&] {
        Layout();
        score->PauseRepagination();
    });
    EXPECT_TRUE(GetLastRepaginationReport(score.get()).bFailed);
    EXPECT_FALSE(score->IsRepaginating());
    EXPECT_EQ(pFirst, score->GetPage(0));
    ExpectAllMeasuresLaidOut();
}

// Lines across the systems and pages are made on the worker while the window draws the
// pages it has and the song is edited between runs.
TEST_F(RepaginationTest, LinesAreMadeOnTheWorkerWhileTheWindowDrawsAndTheSongIsEdited) {
    std::vector<CEngraveSpanningObject*> lines;
    for (int m = 1; m + 2 < kMeasures; m += 3) {
        CEngraveSpanningObject* p = nullptr;
        switch (m % 4) {
        case 0:
            p = CEngraveSlur::Create(track, m, nullptr, TIMEVALUE(960), -80);
            break;
        case 1:
            p = CEngraveCrescendo::Create(track, m, nullptr, TIMEVALUE(0), 400);
            break;
        case 2:
            p = CEngraveOctave::Create(track, m, nullptr, TIMEVALUE(480), 0);
            break;
        default:
            p = CEngravePedal::FindOrCreate(track, m, TIMEVALUE(0), nullptr, true);
            break;
        }
        p->SetEnd(nullptr, CLocation(m + 2, 960));
        lines.push_back(p);
    }
    auto* pDevice = new CDC(new CRecordingDevice(96, 96, 2000, 2000, false));
    CDurevaDC dc(pDevice, 120, 64, 0, 0, TRUE, FALSE);
    // The window's paint: every page the score holds, each marked while it is drawn.
    auto drawPages = [&] {
        score->Lock();
        const int n = score->GetPageCount();
        score->Unlock();
        for (int i = 0; i < n; ++i) {
            score->Lock();
            CPage* pPage = i < score->GetPageCount() ? score->GetPage(i) : nullptr;
            std::unique_ptr<CPageDrawingMark> mark(pPage != nullptr ? new CPageDrawingMark(pPage)
                                                                    : nullptr);
            score->Unlock();
            if (pPage != nullptr) {
                pPage->DrawObjectAndDescendents(&dc, nullptr, FALSE, nullptr, 0, 0,
                                                kSentinelOrigin.x, kSentinelOrigin.y);
            }
        }
    };
    RunWithTimeout("layout runs beside drawing and edits", [&] {
        for (int nRound = 0; nRound < 3; ++nRound) {
            steps.bRelease = false;
            // The first run's first screen reaches the lines' ends, which is the whole song;
            // the later runs are held on the last page, after their first screen.
            steps.nHoldAt = nRound == 0 ? -1 : kMeasures - 1;
            Layout();
            drawPages();
            steps.bRelease = true;
            while (!score->GetDoneEvent().Wait(0)) {
                drawPages();
            }
            score->WaitForRepaginationPause();
            drawPages();
            // A command: the worker stops, a line moves its end.
            score->PauseRepagination();
            CEngraveSpanningObject* p = lines[static_cast<size_t>(nRound) % lines.size()];
            p->SetEnd(nullptr, CLocation(p->GetEnd().m_nMeasure + 1, 0));
        }
        Layout();
        score->WaitForRepaginationPause();
        score->PauseRepagination();
    });
    steps.nHoldAt = -1;
    ExpectAllMeasuresLaidOut();
    // Every line has its parts, the first one where it starts, and lines across a
    // system break have one part in each system.
    int nParts = 0;
    int nSplit = 0;
    for (int i = 0; i < score->GetPageCount(); ++i) {
        for (int s = 0; s < score->GetPage(i)->GetSystemCount(); ++s) {
            for (CSpanningObject* p : score->GetPage(i)->GetSystem(s)->GetSpanningObjects()) {
                ++nParts;
                nSplit += p->IsPartial() ? 1 : 0;
            }
        }
    }
    EXPECT_GE(nParts, static_cast<int>(lines.size()));
    EXPECT_GT(nSplit, 0);
}

TEST_F(RepaginationTest, EachColumnShowsItsMeasuresAdjustmentBarlinesNumberedInOrder) {
    new CEngraveAdjustmentBarline(nullptr, Bar(1), TIMEVALUE(960));
    new CEngraveAdjustmentBarline(nullptr, Bar(5), TIMEVALUE(480));
    new CEngraveAdjustmentBarline(nullptr, Bar(5), TIMEVALUE(0));
    for (int nRun = 0; nRun < 2; ++nRun) {
        conductor->InvalidateAllMeasureLayouts(nullptr);
        LayoutToTheEnd();
        auto shown = [&](int m) {
            std::string text;
            CVerticalMeasure* pColumn = score->FindSystemForMeasure(m)->GetVerticalMeasure(m);
            for (CAdjustmentBarline* p : pColumn->GetAdjustmentBarlines()) {
                text += (text.empty() ? "" : " ") + std::to_string(p->GetNumber()) + "@" +
                        std::to_string(p->GetTime().GetTicks());
            }
            return text;
        };
        EXPECT_EQ("1@960", shown(1)) << nRun;
        EXPECT_EQ("2@0 3@480", shown(5)) << nRun;
        EXPECT_EQ("", shown(4)) << nRun;
    }
}

TEST_F(RepaginationTest, TheWorkerWaitsForThePageBeingDrawn) {
    LayoutToTheEnd();
    CPage* pFirst = score->GetPage(0);
    pFirst->SetLocked(TRUE);
    RunWithTimeout("a run that meets a page being drawn", [&] {
        // The drawing thread never starts a run while it draws: another thread starts it.
        std::thread starter([&] { Layout(); });
        SpinUntil([&] { return score->IsRepaginating(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The worker waits at the first page, which is still the old layout's.
        EXPECT_FALSE(score->GetStartedEvent().Wait(0));
        // The worker moves pages under the score's lock: a reader takes it too.
        score->Lock();
        EXPECT_EQ(0, score->GetPageCount());
        score->Unlock();
        pFirst->SetLocked(FALSE);
        starter.join();
        score->WaitForRepaginationPause();
        score->PauseRepagination();
    });
    EXPECT_EQ(pFirst, score->GetPage(0));
    EXPECT_EQ(kPlainShape, Shape());
}

} // namespace
} // namespace QV::test
