// The marks of the user's breaks and keeps on a measure column, drawn only while the score
// shows layout marks, compared as the recording device's text.
#include "tests/engine/notation/TreeFixture.h"

#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Vertmeas.h"

#include <gtest/gtest.h>

#include <vector>

namespace QV::test {
namespace {

BOOL SelectModeView(void*, const CNotation*, int nRequest, int* pAnswer) {
    if (nRequest != 2) {
        return FALSE;
    }
    *pAnswer = 1;
    return TRUE;
}

class LayoutMarkTest : public TreeFixture {
public:
    std::string DrawMark(int nKind, BOOL bShown) {
        score->SetLayoutHandles(bShown);
        score->SetViewHook(SelectModeView, nullptr);
        CVerticalMeasure* pColumn = system->GetVerticalMeasure(1);
        CVerticalMeasureLayoutObject* pMark = nKind == CVerticalMeasureLayoutObject::kKeepSystem
                                                  ? pColumn->GetLayoutObjectB(TRUE)
                                                  : pColumn->GetLayoutObjectA(TRUE);
        pMark->SetKind(nKind);
        RecordingContext rc;
        pMark->Draw(rc.ctx.get());
        const RECT r = pMark->GetLocalRect(rc.ctx.get(), FALSE);
        return rc.device->Text() + "rect " + std::to_string(r.left) + " " + std::to_string(r.top) +
               " " + std::to_string(r.right) + " " + std::to_string(r.bottom) + "\n";
    }
};

TEST_F(LayoutMarkTest, MarksAreDrawnOnlyWhileLayoutMarksShow) {
    EXPECT_EQ("rect 0 0 0 0\n", DrawMark(CVerticalMeasureLayoutObject::kPageBreak, FALSE));
    // A break spans the system from its left edge.
    EXPECT_EQ(-640, system->GetVerticalMeasure(1)->GetLayoutObjectA(FALSE)->GetOffset().x);
}

TEST_F(LayoutMarkTest, EachKindDrawsItsLabelOrGlyph) {
    // Breaks: the label centred over the column (90 pixels wide), a line on each side at
    // half the text height, dashed for a page break, dotted for a system break. Keeps:
    // glyph 202 a staff step right and 128 up; glyphs 202 and 201 side by side.
    struct Case {
        int nKind;
        const char* text;
    };
    const Case cases[] = {
        {1, "Glyphs Liberation Serif@156d5f54 12 0 #000000: 32@14,-3/3 32@17,-3/3 112@20,-3/83 "
            "97@26,-3/68 103@31,-3/74 101@37,-3/72 32@42,-3/3 98@45,-3/69 114@51,-3/85 "
            "101@55,-3/72 97@60,-3/68 107@65,-3/78 32@71,-3/3 32@74,-3/3\n"
            "Line 0,-7 14,-7 dash 1 #000000\n"
            "Line 77,-7 90,-7 dash 1 #000000\n"
            "rect 0 -100 640 0\n"},
        {2, "Glyphs Liberation Serif@156d5f54 12 0 #000000: 32@9,-3/3 115@12,-3/86 121@17,-3/92 "
            "115@23,-3/86 116@28,-3/87 101@31,-3/72 109@36,-3/80 32@45,-3/3 98@48,-3/69 "
            "114@54,-3/85 101@58,-3/72 97@63,-3/68 107@68,-3/78 32@74,-3/3 32@77,-3/3\n"
            "Line 0,-7 9,-7 dot 1 #000000\n"
            "Line 80,-7 90,-7 dot 1 #000000\n"
            "rect 0 -100 640 0\n"},
        {3, "Glyphs Sonorix@2d37672a 16.36 0 #000000: 202@9,-18/0\n"
            "rect 64 -128 71 -121\n"},
        {4, "Glyphs Sonorix@2d37672a 16.36 0 #000000: 202@0,0/0\n"
            "Glyphs Sonorix@2d37672a 16.36 0 #000000: 201@0,0/0\n"
            "rect 0 0 14 7\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, DrawMark(c.nKind, TRUE)) << "kind " << c.nKind;
    }
}

TEST_F(LayoutMarkTest, MarksAreSelectedAndFoundAgainByMeasureAndPlace) {
    // Measure 1 holds a page break and a kept system, measure 0 a kept measure.
    CVerticalMeasure* pColumn = system->GetVerticalMeasure(1);
    CVerticalMeasureLayoutObject* pBreak = pColumn->GetLayoutObjectA(TRUE);
    pBreak->SetKind(CVerticalMeasureLayoutObject::kPageBreak);
    CVerticalMeasureLayoutObject* pKeepSystem = pColumn->GetLayoutObjectB(TRUE);
    pKeepSystem->SetKind(CVerticalMeasureLayoutObject::kKeepSystem);
    CVerticalMeasureLayoutObject* pKeepMeasure =
        system->GetVerticalMeasure(0)->GetLayoutObjectA(TRUE);
    pKeepMeasure->SetKind(CVerticalMeasureLayoutObject::kKeepMeasure);

    CSelectedNotationList& selection = *score->GetSelection();
    selection.AddNotation(pBreak, FALSE);
    selection.AddNotation(pKeepMeasure, FALSE);
    selection.AddNotation(pBreak, FALSE);
    EXPECT_EQ(2, selection.GetSelectedCount());
    EXPECT_TRUE(selection.IsSelected(pBreak));
    EXPECT_TRUE(selection.IsSelected(pKeepMeasure));
    EXPECT_FALSE(selection.IsSelected(pKeepSystem));

    // Searched again (as after the pages are rebuilt), each entry finds its own mark.
    selection.ForgetRemembered();
    EXPECT_EQ((std::vector<CNotation*>{pBreak, pKeepMeasure}), selection.GetSelectedObjects());

    selection.DeselectNotation(pBreak);
    EXPECT_FALSE(selection.IsSelected(pBreak));
    EXPECT_TRUE(selection.IsSelected(pKeepMeasure));
}

} // namespace
} // namespace QV::test
