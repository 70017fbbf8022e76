// Page texts: the field codes expanded on a page, the positions the page-text tool counts,
// which pages show a text, and the reference edge that flips when a text is dragged past
// the middle of the page. The tool counts a bracketed run as one position, to its '>'.
#include "SongBytes.h"

#include "engine/engrave/Enpgtext.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace QV::test {
namespace {

class PageTextTest : public SongFixture {
public:
    PageTextTest() {
        score = std::make_unique<CScore>(song.get());
        score->SetPageSize(3000, 4000);
    }
    ~PageTextTest() override {
        pages.clear();
        score.reset();
    }

    // A page text on a new page of the index (the page owns it).
    CPageText* OnPage(int nIndex, const std::string& text) {
        pages.push_back(std::make_unique<CPage>(score.get(), nIndex, 0));
        auto* pEngrave = new CEngravePageText(nullptr, song.get());
        pEngrave->m_text = text;
        return new CPageText(pages.back().get(), pEngrave);
    }
    std::string Expanded(CPageText* p) const {
        std::string out;
        p->GetExpandedText(out);
        return out;
    }

    std::unique_ptr<CScore> score;
    std::vector<std::unique_ptr<CPage>> pages;
};

TEST_F(PageTextTest, FieldCodesExpandOnTheirPage) {
    song->GetStaffArrangement()->SetPageValue(nullptr, 1);
    song->SetPathName("C:\\Songs\\Etude.vqs", false);
    struct Case {
        int nPage;
        const char* text;
        const char* expanded;
        int nPositions;
    };
    const Case cases[] = {
        {2, "Page <page> of the song", "Page 3 of the song", 18},
        {0, "a<b", "ab", 2},
        {0, "<Page>", "Page>", 1},
        {0, "<filename>", "C:/Songs/Etude.vqs", 1},
        {1, "<partname>: <page>", "Score: 2", 4},
        {0, "<page><page>", "11", 2},
    };
    song->GetStaffArrangement()->SetName(nullptr, "Score", false);
    for (const Case& c : cases) {
        CPageText* p = OnPage(c.nPage, c.text);
        EXPECT_EQ(c.expanded, Expanded(p)) << c.text;
        EXPECT_EQ(c.nPositions, p->GetPositionCount()) << c.text;
    }
}

TEST_F(PageTextTest, WithoutExpandingTheCodesStayButAStrayBracketStillGoes) {
    CPageText* p = OnPage(0, "Page <page> of <x");
    std::string raw;
    p->ExpandText(FALSE, raw, 0, CPageText::kLastShownPosition);
    EXPECT_EQ("Page <page> of x", raw);
}

TEST_F(PageTextTest, TheSongTitleCodeShowsThePathUntilATitleIsSet) {
    song->SetPathName("/home/ann/Etude.vqs", false);
    song->SetTitle(nullptr, g_szSongTitlePlaceholder);
    CPageText* p = OnPage(0, "<songtitle>");
    std::string path;
    song->GetFileName(path, true);
    EXPECT_EQ(path, Expanded(p));
    song->SetTitle(nullptr, "Etude in G");
    EXPECT_EQ("Etude in G", Expanded(p));
}

TEST_F(PageTextTest, TextBeyondPosition1000IsCut) {
    CPageText* p = OnPage(0, std::string(1005, 'x'));
    EXPECT_EQ(1001u, Expanded(p).size());
    CPageText* q = OnPage(0, "<page>" + std::string(1005, 'x'));
    EXPECT_EQ(std::string("1") + std::string(1000, 'x'), Expanded(q));
    EXPECT_EQ(3, q->GetExpandedLength(1, 3));
}

TEST_F(PageTextTest, ThePageFlagsChooseThePages) {
    struct Case {
        int bFirst, bEven, bOdd;
        const char* shown; // pages 0 to 3
    };
    // A title on the first page only; page numbers from the second page on.
    const Case cases[] = {{1, 0, 0, "1000"}, {0, 1, 1, "0111"}, {1, 1, 1, "1111"}};
    for (const Case& c : cases) {
        CEngravePageText engrave;
        engrave.m_bFirstPage = c.bFirst;
        engrave.m_bLeftPages = c.bEven;
        engrave.m_bRightPages = c.bOdd;
        std::string shown;
        for (int i = 0; i < 4; ++i) {
            const CPage page(score.get(), i, 0);
            shown += CPageText::PageShows(&page, &engrave) ? '1' : '0';
        }
        EXPECT_EQ(c.shown, shown) << c.bFirst << c.bEven << c.bOdd;
    }
}

TEST_F(PageTextTest, ATextDraggedPastTheMiddleIsMeasuredFromTheOtherEdge) {
    CPageText* p = OnPage(0, "footer");
    CEngravePageText* e = p->GetPageTextEngrave();
    e->SetPlacement(nullptr, 0, 1, 0, -100);
    // A footer dragged up by 1500 stays a footer, by 2000 more it becomes a header at the
    // same place (the page is 4000 high).
    p->MoveBy(0, -1500, nullptr, 0, 0);
    EXPECT_EQ(0, e->m_bVerticalFromTop);
    EXPECT_EQ(-1600, e->m_nY);
    p->MoveBy(0, -500, nullptr, 0, 0);
    EXPECT_EQ(1, e->m_bVerticalFromTop);
    EXPECT_EQ(1900, e->m_nY);
    p->MoveBy(0, 200, nullptr, 0, 0);
    EXPECT_EQ(0, e->m_bVerticalFromTop);
    EXPECT_EQ(-1900, e->m_nY);
}

// The usual page texts of a song read from a file: the title in its own larger bold font
// and the page numbers in the top margin, the copyright in the bottom margin of the first
// page; none of them inside the printable area, where the music stands, and none further
// than a title's height from it. The copyright's angle brackets go in pairs, as a '<'
// would start a field code.
TEST_F(PageTextTest, TheUsualPageTextsStandInTheMarginsWithTheCopyrightAtTheFoot) {
    song->SetTitle(nullptr, "Prelude in C");
    song->SetCopyright(nullptr, "(c) 2026 <Test> Music");
    AddTitlePageTexts(song.get(), nullptr);
    std::map<std::string, const CEngravePageText*> texts;
    POSITION pos = nullptr;
    const CEngravePageTextList* pList = song->GetPageTexts();
    for (const CEngravePageText* p = pList->GetFirst(pos); p != nullptr; p = pList->GetNext(pos)) {
        texts[p->m_text] = p;
    }
    ASSERT_EQ(3u, texts.size());
    const CEngravePageText* pTitle = texts["<songtitle>"];
    const CEngravePageText* pPage = texts["<page>"];
    const CEngravePageText* pCopyright = texts["(c) 2026 Test Music"];
    ASSERT_NE(nullptr, pTitle);
    ASSERT_NE(nullptr, pPage);
    ASSERT_NE(nullptr, pCopyright);
    for (const CEngravePageText* p : {pTitle, pPage}) {
        EXPECT_EQ(1, p->m_bVerticalFromTop);
        EXPECT_LT(p->m_nY, -64);
        EXPECT_GE(p->m_nY, -6 * 64);
    }
    EXPECT_EQ(0, pCopyright->m_bVerticalFromTop);
    EXPECT_GE(pCopyright->m_nY, 0);
    EXPECT_LE(pCopyright->m_nY, 2 * 64);
    EXPECT_EQ(1, pCopyright->m_bFirstPage);
    EXPECT_EQ(0, pCopyright->m_bLeftPages + pCopyright->m_bRightPages);
    // The title's font is twice the page texts' size, bold.
    const CFontDescription* pFont = song->GetFontManager()->GetFontDescription(pTitle->m_nFontIndex);
    ASSERT_NE(nullptr, pFont);
    EXPECT_EQ(180, pFont->m_nSize);
    EXPECT_GE(pFont->m_nWeight, 700);
}

} // namespace
} // namespace QV::test
