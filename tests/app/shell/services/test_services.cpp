// The application's window-free services: the low-memory warning and the idle steps.
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/services/AppServices.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"

#include <gtest/gtest.h>

namespace {

// The load must be above the threshold: 97 over 95 warns with 100 - 97 = 3% left, while 95 at 95
// stays silent. When the status line shows something other than the ready text, no warning is
// given, and a load of -1 gives none either.
TEST(LowMemory, WarnsAboveTheThresholdOnlyOverTheReadyText) {
    const struct {
        int load;
        int threshold;
        bool ready;
        const char* text;
    } cases[] = {
        {97, 95, true,
         "Remaining memory low (3%). Use 'Clear Undo History' command in Edit menu to free "
         "memory."},
        {97, 95, false, ""},
        {95, 95, true, ""},
        {-1, 95, true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, LowMemoryWarning(c.load, c.threshold, c.ready)) << c.load;
    }
    // The real load depends on the machine, so only its range can be checked.
    const int load = ReadMemoryLoadPercent();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

// Answers the idle steps from its fields and records what they do. The fixed load of 97 is what
// produces the 3% warning when bReady is set.
class FakeIdle : public CIdleServices {
public:
    BOOL FrameworkIdle(LONG) override { return bFrameworkMore; }
    void UpdateMainFrame() override { ++nFrameUpdates; }
    bool StatusShowsReadyText() override { return bReady; }
    void SetStatusText(const std::string& text) override { status = text; }
    BOOL RunQueuedAutoSave() override { return bAutoSave; }
    int GetMemoryLoadPercent() override { return 97; }

    BOOL bFrameworkMore = FALSE;
    bool bReady = true;
    BOOL bAutoSave = FALSE;
    int nFrameUpdates = 0;
    std::string status;
};

TEST(IdleSteps, MoreIdleTimeWhenTheFrameworkOrAnAutoSaveAsks) {
    FakeIdle idle;
    idle.bFrameworkMore = TRUE;
    EXPECT_TRUE(RunIdleSteps(0, idle));
    EXPECT_EQ(0, idle.nFrameUpdates) << "the framework's request answers at once";
    idle.bFrameworkMore = FALSE;
    EXPECT_FALSE(RunIdleSteps(1, idle));
    EXPECT_EQ(1, idle.nFrameUpdates);
    EXPECT_EQ(0u, idle.status.find("Remaining memory low (3%)")) << idle.status;
    // Emptied so that the check after the next call shows a withheld warning, not the text of the
    // call before. That call returns TRUE because of the auto-save alone, since bFrameworkMore is
    // FALSE by now.
    idle.status.clear();
    idle.bReady = false;
    idle.bAutoSave = TRUE;
    EXPECT_TRUE(RunIdleSteps(2, idle));
    EXPECT_TRUE(idle.status.empty());
}

// A score view that shows no page yet, with or without a score.
class FakeScoreView : public CScoreViewPages {
public:
    void GetPageStatus(int& nCurrent, int& nCount) const override {
        nCurrent = m_nCurrent;
        nCount = 1;
    }
    int GetFirstPageNumber() const override { return 1; }
    void NextPage() override {}
    void PreviousPage() override {}
    void InvalidateScore(BOOL) override {}
    QV::CScore* GetScore() const override { return m_pScore; }
    void ReengraveAll() override { ++m_nRefreshes; }

    // -1 stands for no current page; 0 is already a page.
    int m_nCurrent = -1;
    QV::CScore* m_pScore = nullptr;
    int m_nRefreshes = 0;
};

// Step 3 for the active view without a current page: an idle worker's pause is waited
// for; otherwise the whole score is engraved again, except while the song plays.
TEST(IdleSteps, AViewWithoutACurrentPageWaitsForItsWorkerOrRefreshesItsScore) {
    QV::CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    // The score is built on the song's address, so it is declared after the song and destroyed
    // before it.
    QV::CScore idleScore(&song, nullptr);
    const struct {
        const char* name;
        int nCurrent;
        QV::CScore* pScore;
        bool bPlaying;
        int nRefreshes;
    } cases[] = {
        {"a current page", 0, nullptr, false, 0},
        {"no score yet", -1, nullptr, false, 1},
        {"no score while playing", -1, nullptr, true, 0},
        {"an idle worker", -1, &idleScore, false, 0},
    };
    for (const auto& c : cases) {
        FakeScoreView view;
        view.m_nCurrent = c.nCurrent;
        view.m_pScore = c.pScore;
        SettleFirstPage(&view, c.bPlaying);
        EXPECT_EQ(c.nRefreshes, view.m_nRefreshes) << c.name;
    }
    // A null view must be accepted; the test only needs this call to return.
    SettleFirstPage(nullptr, false);
}

} // namespace
