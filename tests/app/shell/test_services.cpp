// The application's window-free services: the low-memory warning and the idle steps.
#include "app/shell/AppServices.h"

#include <gtest/gtest.h>

namespace {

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
    // 97 over 95 warns and names what is left, 100 - 97 = 3%; 95 against 95 is not above the
    // threshold, and -1 gives no text either.
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, LowMemoryWarning(c.load, c.threshold, c.ready)) << c.load;
    }
    // The real load differs from machine to machine, so only its range as a percent is checked.
    const int load = ReadMemoryLoadPercent();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

// Answers the idle steps from plain fields and records what they do. The load stays at 97, so in a
// pass that gets as far as the warning, bReady decides whether it is written.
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
    // Emptied so that the last check shows the third pass wrote nothing: the load is still 97, but
    // the ready text is no longer showing.
    idle.status.clear();
    idle.bReady = false;
    idle.bAutoSave = TRUE;
    EXPECT_TRUE(RunIdleSteps(2, idle));
    EXPECT_TRUE(idle.status.empty());
}

} // namespace
