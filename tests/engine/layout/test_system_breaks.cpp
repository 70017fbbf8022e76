// Where systems break: piano files opened the way the program opens them, engraved and laid
// out on letter pages at the program's default staff size (or a larger one), and every
// system holds only
// measures that fit it at their natural spacing: a measure that does not fit goes to the
// next system, so no system of several measures is compressed below that spacing; also
// when the clef or key a measure shows in the middle of a system widens it.
#include "PageLayoutSupport.h"

#include "engine/layout/Engrsong.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace QV;
using namespace QV::test;

namespace {

// The program's default music font: 10 points.
constexpr int kMusicFontSize = 100;

CDurevaDC* NewContext(int nMusicFontSize) {
    auto* pDevice = new CDC(new CRecordingDevice(pages::kDpi, pages::kDpi, 2000, 2000, false));
    return new CDurevaDC(pDevice, nMusicFontSize, 64, 0, 0, TRUE, FALSE);
}

void LayOut(CScore* pScore, int nMusicFontSize) {
    RunWithTimeout(
        "a layout run",
        [&] {
            CDurevaDC* pDC = NewContext(nMusicFontSize);
            pScore->SetPageSize(pDC->UnscaleX(pages::kPageWidthPx),
                                pDC->UnscaleY(pages::kPageHeightPx));
            ASSERT_TRUE(StartRepagination(pScore, pDC, TRUE, 0, 0, FALSE, 0, nullptr, 0, 1, 0, 0,
                                          0, 0));
            pScore->WaitForRepaginationPause();
            pScore->PauseRepagination();
        },
        300);
}

struct FileAtSize {
    const char* path; // under tests/data, or absolute (a corpus file, skipped when absent)
    int nMusicFontSize = kMusicFontSize;
};

void PrintTo(const FileAtSize& f, std::ostream* pOut) {
    *pOut << f.path << " at " << f.nMusicFontSize;
}

class SystemBreaksTest : public ::testing::TestWithParam<FileAtSize> {};

} // namespace

TEST_P(SystemBreaksTest, NoSystemOfSeveralMeasuresIsCompressed) {
    const std::string name = GetParam().path;
    const int nSize = GetParam().nMusicFontSize;
    const std::string path = name[0] == '/' ? name : std::string(QUILLORA_TEST_DATA) + "/" + name;
    if (name[0] == '/' && !std::ifstream(path).good()) {
        GTEST_SKIP() << path << " is not installed";
    }
    std::unique_ptr<CSong> song = pages::OpenTranscribedMidiFile(path);
    ASSERT_NE(nullptr, song) << path;
    CScore score(song.get());
    const std::unique_ptr<CDurevaDC> dc(NewContext(nSize));
    int nRelayout = 0;
    const int nMeasures = song->GetConductor()->GetMeasureCount();
    ASSERT_TRUE(EngraveSong(nullptr, FALSE, &score, song.get(), song->GetConductor(), nullptr,
                            dc.get(), &nRelayout, 0, nMeasures - 1, nullptr));
    LayOut(&score, nSize);
    ASSERT_GT(score.GetPageCount(), 0);
    int nSystems = 0;
    for (int i = 0; i < score.GetPageCount(); ++i) {
        CPage* pPage = score.GetPage(i);
        for (int s = 0; s < pPage->GetSystemCount(); ++s) {
            const CSystem* pSystem = pPage->GetSystem(s);
            ++nSystems;
            const int nFirst = pSystem->GetFirstMeasure();
            const int nLast = pSystem->GetLastMeasure();
            int nNatural = 0;
            for (int m = nFirst; m <= nLast; ++m) {
                nNatural += pSystem->GetVerticalMeasure(m)->m_nNaturalWidth;
            }
            const int nAvailable =
                pSystem->m_nLaidOutWidth - pSystem->m_nBracketWidth - pSystem->m_nIndent;
            if (nLast > nFirst) {
                EXPECT_LE(nNatural, nAvailable)
                    << "page " << i + 1 << " system " << s + 1 << ": measures " << nFirst + 1
                    << " to " << nLast + 1 << " compressed by " << nNatural - nAvailable;
            }
        }
    }
    std::printf("[ systems  ] %s at %d: %d pages, %d systems\n", name.c_str(), nSize,
                score.GetPageCount(), nSystems);
}

INSTANTIATE_TEST_SUITE_P(
    PianoFiles, SystemBreaksTest,
    ::testing::Values(
        FileAtSize{"layout/ink/piano-prelude.mid"}, FileAtSize{"layout/ink/dense-chords.mid"},
        FileAtSize{"layout/ink/two-voices.mid"}, FileAtSize{"layout/opens-whole/chorddur46_a.mid"},
        FileAtSize{"/usr/share/games/openttd/baseset/openmsx/boogi_marabi_redfarn.mid"},
        FileAtSize{"/usr/share/games/openttd/baseset/openmsx/city_blues_redfarn.mid"},
        FileAtSize{"/usr/share/games/openttd/baseset/openmsx/be_sharp_bw_redfarn.mid"},
        FileAtSize{"/usr/share/games/openttd/baseset/openmsx/harp_harmony.mid"},
        // A treble clef in the middle of a system, in a measure that fits
        // without it.
        FileAtSize{"/usr/share/games/openttd/baseset/openmsx/say_what_redfarn.mid", 120}));
