// A system taller than the page: songs of many tracks opened as the program opens them and
// laid out in page view on letter pages. A system that does not fit stands alone on its page
// with its staves at their least distance, clear of one another, and runs over the bottom
// margin; the gaps between its staves never shrink below what their notes need.
#include "PageLayoutSupport.h"

#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Blockrgn.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

struct TallSong {
    const char* path; // under tests, or absolute (a corpus file, skipped when absent)
};

void PrintTo(const TallSong& s, std::ostream* pOut) {
    *pOut << s.path;
}

class TallSystemTest : public ::testing::TestWithParam<TallSong> {};

std::vector<const CStaff*> ShownStaves(const CSystem* pSystem) {
    std::vector<const CStaff*> staves;
    for (int i = 0; i < pSystem->GetStaffCount(); ++i) {
        if (!pSystem->GetStaff(i)->IsHidden()) {
            staves.push_back(pSystem->GetStaff(i));
        }
    }
    return staves;
}

} // namespace

TEST_P(TallSystemTest, StavesNeverOverlap) {
    const std::string name = GetParam().path;
    const std::string path =
        name[0] == '/' ? name : std::string(QUILLORA_TEST_DATA) + "/../" + name;
    if (name[0] == '/' && !std::ifstream(path).good()) {
        GTEST_SKIP() << path << " is not installed";
    }
    std::unique_ptr<CSong> song = pages::OpenTranscribedMidiFile(path);
    ASSERT_NE(nullptr, song) << path;
    CScore score(song.get());
    score.SetPageView(TRUE);
    const std::unique_ptr<CDurevaDC> dc(pages::NewLayoutContext());
    pages::EngraveAndLayOutPages(&score, song.get(), dc.get());
    ASSERT_GT(score.GetPageCount(), 0);
    int nTallPages = 0;
    for (int i = 0; i < score.GetPageCount(); ++i) {
        CPage* pPage = score.GetPage(i);
        int nPreviousBottom = -1;
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            const CSystem* pSystem = pPage->GetSystem(s);
            const std::vector<const CStaff*> staves = ShownStaves(pSystem);
            ASSERT_FALSE(staves.empty());
            const std::string where =
                "page " + std::to_string(i + 1) + " system " + std::to_string(s + 1) + " staff ";
            // The systems of a page follow one another downwards.
            EXPECT_GT(staves.front()->GetAbsoluteY(), nPreviousBottom) << where << 1;
            for (size_t k = 1; k < staves.size(); ++k) {
                const CStaff* pAbove = staves[k - 1];
                const CStaff* pBelow = staves[k];
                // The lines of two staves never cross, nor does the ink of their notes.
                EXPECT_GT(pBelow->GetY(), pAbove->GetBottomY(dc.get())) << where << k + 1;
                EXPECT_GE(pBelow->GetY() - pAbove->GetY(),
                          pAbove->m_bottomOutline.GetStackedHeight(&pBelow->m_topOutline))
                    << where << k + 1 << " reaches into the staff above";
            }
            nPreviousBottom = staves.back()->GetAbsoluteY() + staves.back()->GetBottomY(dc.get()) -
                              staves.back()->GetY();
        }
        if (pPage->GetUsedHeight() > pPage->GetContentAreaHeight()) {
            ++nTallPages;
            EXPECT_EQ(1, pPage->GetSystemCount()) << "page " << i + 1;
        }
    }
    EXPECT_GT(nTallPages, 0) << "no system is taller than the page";
}

INSTANTIATE_TEST_SUITE_P(
    ManyTracks, TallSystemTest,
    ::testing::Values(TallSong{"fuzz/corpus/many_tracks_programs.mid"},
                      TallSong{"/usr/share/games/openttd/baseset/openmsx/tttheme2.mid"}));
