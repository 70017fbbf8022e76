// The walks over a hand-built tree: drawing (order, culling, printing) as the recording
// device's text, hit finding, selection gestures, highlight invalidation, the iterator,
// outline accumulation and hierarchy deletion.
#include "tests/engine/notation/TreeFixture.h"

#include "engine/song/measures/Blockrgn.h"
#include "engine/song/runtime/Engine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace QV::test {
namespace {

using WalkTest = TreeFixture;

std::string DrawPage(TreeFixture& t, bool bPrinting, const RECT* pClip) {
    RecordingContext rc(bPrinting);
    const BOOL bResult = t.page->DrawObjectAndDescendents(rc.ctx.get(), pClip, pClip != nullptr,
                                                         nullptr, 0, 0, kSentinelOrigin.x,
                                                         kSentinelOrigin.y);
    EXPECT_TRUE(bResult);
    // The probes' squares; the measures' staff lines are not what these walks test.
    std::string probes;
    std::istringstream lines(rc.device->Text());
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("FillRect", 0) == 0) {
            probes += line + "\n";
        }
    }
    return probes;
}

TEST_F(WalkTest, DrawingOrderCullingAndPrinting) {
    // Every object draws before its children, the system after them; each at its own
    // origin (64 logical units are 9 pixels). A system lists its staves before its
    // measure columns.
    const std::string all = "FillRect 0,18,2,20 #280000\n"   // the beam, through the staff
                            "FillRect 9,18,11,20 #0A0000\n"  // chord A
                            "FillRect 9,9,11,11 #0B0000\n"   // its articulation
                            "FillRect 45,18,47,20 #140000\n" // chord B
                            "FillRect 90,18,92,20 #1E0000\n" // chord C
                            "FillRect 0,18,2,20 #320000\n";  // the system, last
    EXPECT_EQ(all, DrawPage(*this, false, nullptr));

    // A clip around chord B: the slice of A is outside and skipped with A's articulation;
    // the staff misses the clip too, but its measures are walked and the beam is drawn.
    staff->m_nWidth = 0;
    const RECT clip{300, 100, 400, 300};
    EXPECT_EQ("FillRect 0,18,2,20 #280000\n"
              "FillRect 45,18,47,20 #140000\n"
              "FillRect 0,18,2,20 #320000\n",
              DrawPage(*this, false, &clip));
    // Printing ignores the clip.
    EXPECT_EQ(all, DrawPage(*this, true, &clip));

    // A hidden chord hides its descendants although their own flags are clear.
    a->ModifyFlags(kNotationHiddenByUser, FALSE);
    const std::string drawn = DrawPage(*this, false, nullptr);
    EXPECT_EQ(std::string::npos, drawn.find("#0A0000"));
    EXPECT_EQ(std::string::npos, drawn.find("#0B0000"));
    EXPECT_FALSE(page->IsLocked());
}

TEST_F(WalkTest, DrawingAnObjectWithoutPageDrawsNothing) {
    CChord loose;
    RecordingContext rc;
    EXPECT_FALSE(loose.DrawAll(rc.ctx.get()));
    EXPECT_EQ("", rc.device->Text());
}

TEST_F(WalkTest, HitFinding) {
    RecordingContext rc;
    CDurevaDC* dc = rc.ctx.get();
    CNoteHead* high = a->GetNoteHeads()[0];
    CNoteHead* low = a->GetNoteHeads()[1];
    CVerticalSlice* first = system->GetVerticalMeasure(0)->GetSlice(0);
    CVerticalSlice* second = system->GetVerticalMeasure(0)->GetSlice(1);
    struct Case {
        const char* what;
        int x, y;
        const CRuntimeClass* cls;
        CNotation* expected;
    } cases[] = {
        {"no class: the outermost object hit", 80, 150, nullptr, system},
        {"upper note head", 80, 130, RUNTIME_CLASS(CNoteHead), high},
        {"lower note head", 80, 230, RUNTIME_CLASS(CNoteHead), low},
        {"a chord hides its note heads", 80, 130, RUNTIME_CLASS(CChord), a},
        {"nothing of the class there", 80, 100, RUNTIME_CLASS(CNoteHead), nullptr},
        {"slice band left of the midpoint", 200, 150, RUNTIME_CLASS(CVerticalSlice), first},
        {"the midpoint hits both: the first wins", 224, 150, RUNTIME_CLASS(CVerticalSlice), first},
        {"slice band right of the midpoint", 230, 150, RUNTIME_CLASS(CVerticalSlice), second},
        {"left of the first slice, inside the measure", 5, 150, RUNTIME_CLASS(CVerticalSlice),
         first},
        {"right of the last slice, inside the measure", 630, 150, RUNTIME_CLASS(CVerticalSlice),
         second},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, page->FindNotationAtAbsPoint(dc, c.x, c.y, nullptr, c.cls, TRUE))
            << c.what;
    }
    a->ModifyFlags(kNotationHiddenByUser, FALSE);
    EXPECT_EQ(nullptr,
              page->FindNotationAtAbsPoint(dc, 80, 130, nullptr, RUNTIME_CLASS(CNoteHead), TRUE));
}

TEST_F(WalkTest, ASelectionGestureFollowsItsFirstHit) {
    RecordingContext rc;
    CNoteHead* high = a->GetNoteHeads()[0];
    CNoteHead* low = a->GetNoteHeads()[1];
    CNoteHead* headB = b->GetNoteHeads()[0];
    CNotationRuntimeClassList classes;
    classes.Add(RUNTIME_CLASS(CNoteHead));
    auto gesture = [&](RECT r) {
        BOOL bFirstHit = TRUE;
        BOOL bSelecting = FALSE;
        CNotation* pFirst = nullptr;
        page->SelectNotations(rc.ctx.get(), &bFirstHit, &bSelecting, r, 0, 0, &classes, FALSE,
                              FALSE, &pFirst, nullptr);
        return pFirst;
    };
    auto selected = [&]() {
        std::string s;
        for (CNoteHead* p : {high, low, headB}) {
            s += score->GetSelection()->IsSelected(p) ? '1' : '0';
            s += (p->GetFlags() & kNotationSelected) != 0 ? 'h' : '-';
        }
        return s;
    };
    const RECT allThree{64, 128, 400, 300};
    const RECT lowAndB{64, 200, 400, 300};
    struct Step {
        const char* what;
        RECT rect;
        const char* after;
    } steps[] = {
        {"starting on an unselected head selects all touched", allThree, "1h1h1h"},
        {"starting on a selected head deselects all touched", allThree, "0-0-0-"},
        {"low head selected alone first", RECT{64, 230, 128, 240}, "0-1h0-"},
        {"first hit the selected low head: B is deselected too", lowAndB, "0-0-0-"},
    };
    for (const Step& s : steps) {
        gesture(s.rect);
        EXPECT_EQ(s.after, selected()) << s.what;
    }
    // The first object a gesture selects is reported.
    EXPECT_EQ(high, gesture(allThree));
}

class RecordingWindow : public CNotationWindow {
public:
    void InvalidateRect(const RECT& r, BOOL bErase) override {
        log += std::to_string(r.left) + "," + std::to_string(r.top) + "," +
               std::to_string(r.right) + "," + std::to_string(r.bottom) + (bErase ? " e\n" : "\n");
    }
    std::string log;
};

TEST_F(WalkTest, HighlightingInvalidatesEachObjectInDeviceUnits) {
    RecordingContext rc;
    RecordingWindow wnd;
    a->HighlightObjectAndDescendents(kNotationSelected, FALSE, TRUE, rc.ctx.get(), &wnd, TRUE);
    // The chord (64,128)-(128,256) joined with its beam's rectangle, its heads and its
    // articulation, scaled by 9/64.
    EXPECT_EQ("0,18,54,36 e\n9,18,18,27 e\n9,31,18,40 e\n9,9,18,18 e\n", wnd.log);
    for (CNotation* p : {static_cast<CNotation*>(a), static_cast<CNotation*>(articulation),
                         static_cast<CNotation*>(a->GetNoteHeads()[1])}) {
        EXPECT_EQ(kNotationSelected, p->GetFlags() & kNotationSelected);
    }
    a->HighlightObjectAndDescendents(kNotationSelected, TRUE, TRUE, nullptr, nullptr, FALSE);
    EXPECT_EQ(0u, a->GetNoteHeads()[0]->GetFlags());
    // Hiding reaches the descendants without invalidating.
    wnd.log.clear();
    b->SetHiddenWithDescendents(rc.ctx.get(), &wnd);
    EXPECT_EQ(kNotationHiddenByUser, b->GetNoteHeads()[0]->GetFlags());
    EXPECT_EQ("", wnd.log);
}

TEST_F(WalkTest, TheIteratorYieldsOutermostObjectsAndResumes) {
    CDescendentIterator it;
    std::vector<CNotation*> measures;
    for (CNotation* p = page->FindFirstDescendent(&it, RUNTIME_CLASS(CMeasure), TRUE, TRUE, TRUE);
         p != nullptr; p = page->FindNextDescendent(&it)) {
        measures.push_back(p);
    }
    EXPECT_EQ((std::vector<CNotation*>{staff->GetMeasure(0), staff->GetMeasure(1)}), measures);

    // Chords, not their note heads; backward walks list the pages and staves last first,
    // but slices keep their order.
    std::vector<CNotation*> chords;
    for (CNotation* p = page->FindFirstDescendent(&it, RUNTIME_CLASS(CChord), TRUE, TRUE, FALSE);
         p != nullptr; p = page->FindNextDescendent(&it)) {
        chords.push_back(p);
    }
    EXPECT_EQ((std::vector<CNotation*>{a, b, c}), chords);

    // Started at B, the iterator goes on after it.
    EXPECT_EQ(b, page->StartDescendentIteratorAt(&it, b, TRUE, TRUE, FALSE));
    EXPECT_EQ(c, page->FindNextDescendent(&it));
    EXPECT_EQ(nullptr, page->FindNextDescendent(&it));

    // Asking for the root's own class asserts.
    EXPECT_THROW(page->FindFirstDescendent(&it, RUNTIME_CLASS(CPage), TRUE, TRUE, TRUE),
                 CNotationException);
}

// An object whose outline is one sloped line from (x1, y1) to (x2, y2), on the top side.
class CSlopedProbe : public CChord {
public:
    BOOL AccumulateSide(CAccumulateSide* pInfo) override {
        pInfo->AddSlopedLine(TRUE, x1, y1, x2, y2);
        return TRUE;
    }
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

std::string Segments(const CBlockRegion& r) {
    std::string s;
    for (const CBlockRegionSegment* p = r.GetFirst(); p != nullptr; p = p->m_pNext) {
        s += "[" + std::to_string(p->m_nLeft) + "," + std::to_string(p->m_nRight) + "]" +
             std::to_string(p->m_nHeight) + " ";
    }
    return s;
}

TEST_F(WalkTest, OutlinesAndBounds) {
    RecordingContext rc;
    CDurevaDC* dc = rc.ctx.get();
    // A's cell: chord (0,0)-(64,128), heads down to 160, the articulation up to -64.
    CNotation* cell = a->GetParent();
    EXPECT_EQ((RECT{0, -64, 64, 160}), cell->GetDescendentsBounds(dc, 0, 15));
    EXPECT_EQ((RECT{0, -64, 64, 160}), cell->GetLocalRect(dc, FALSE));
    CBlockRegion top;
    CBlockRegion bottom;
    cell->GetDescendentsVerticalExtent(dc, &top, &bottom, 0, 0);
    EXPECT_EQ("[0,64]64 ", Segments(top));
    EXPECT_EQ("[0,64]160 ", Segments(bottom));
    // Everything right of and below the origin: left outline empty, left extent 0.
    CBlockRegion left;
    int nExtent = -1;
    EXPECT_EQ(0, b->GetDescendentsLeft(dc, &nExtent, &left, 0, 0));
    EXPECT_EQ(0, nExtent);
    EXPECT_EQ(nullptr, left.GetFirst());

    // Sloped lines on the top outline, in steps of 32 units of height.
    struct Case {
        int x1, y1, x2, y2;
        const char* segments;
    } cases[] = {
        {0, -64, 100, -128, "[0,50]96 [50,100]128 "},
        {0, 64, 100, -64, "[50,75]32 [75,100]64 "}, // starts below 0: from the crossing
        {0, 10, 100, 20, ""},             // wholly below the top
        {100, -64, 100, -64, ""},         // no width
    };
    for (const Case& k : cases) {
        CSlopedProbe probe;
        probe.x1 = k.x1;
        probe.y1 = k.y1;
        probe.x2 = k.x2;
        probe.y2 = k.y2;
        CBlockRegion t;
        CBlockRegion u;
        probe.GetDescendentsVerticalExtent(dc, &t, &u, 0, 0);
        EXPECT_EQ(k.segments, Segments(t)) << k.x1 << "," << k.y1 << " " << k.x2 << "," << k.y2;
    }
}

// Records the order in which objects go.
std::vector<int>* g_deleted = nullptr;

class CCountedHead : public CNoteHead {
public:
    CCountedHead(CChord* pChord, int nPitch) : CNoteHead(pChord, nPitch) {}
    ~CCountedHead() override { g_deleted->push_back(GetPitch()); }
};

class CCountedChord : public CChord {
public:
    CCountedChord(CChordCell* pCell, int nVoice) : CChord(pCell, nVoice) {}
    ~CCountedChord() override { g_deleted->push_back(-1); }
};

TEST_F(WalkTest, HierarchyDeletionGoesChildrenFirst) {
    std::vector<int> order;
    g_deleted = &order;
    CVerticalSlice* pSlice = system->GetVerticalMeasure(1)->FindOrCreateSlice(TIMEVALUE(960));
    CChordCell* pCell = pSlice->GetChordCell(1, system, staff->GetMeasure(1), TRUE);
    auto* pChord = new CCountedChord(pCell, 2);
    new CCountedHead(pChord, 50);
    new CCountedHead(pChord, 40);
    page->DeleteHierarchy();
    EXPECT_EQ((std::vector<int>{50, 40, -1}), order);
    EXPECT_EQ(0, page->GetSystemCount());
    g_deleted = nullptr;
}

} // namespace
} // namespace QV::test
