// The status bar's held message, its prompts and the page indicator.
#include "tests/app/shell/AppTestEnv.h"

#include "app/shell/frames/StatusBar.h"

// Drives the frame's status bar and reads back the message, the hold flag and the page panes. The
// first test runs its rows in order on one bar, so each row starts from the state the rows before
// it left, and moving a row changes what the later ones should show. The page text is checked on
// its own through a plain function call, then in the bar, where the panes are read after an idle
// pass.
TEST(StatusBarTest, AHeldMessageSurvivesPromptsAndTheTextFromBeforeIt) {
    CCustomStatusBar* bar = AppTestEnv::Get().Frame().GetStatusBar();
    ASSERT_NE(bar, nullptr);
    struct Step {
        // The loop below takes a name it doesn't match as a prompt, so a misspelt action still
        // runs.
        const char* action; // set, hold, default, setdefault, clear, prompt
        // Not passed on for default and clear, where it only appears in the failure message.
        const char* text;
        const char* shown;
        bool held;
    } steps[] = {
        {"setdefault", "Ready", "Ready", false},
        {"set", "Before", "Before", false},
        {"hold", "Engine error", "Engine error", true},
        {"prompt", "Open an existing song", "Engine error", true}, // menu prompts are refused
        {"set", "Before", "Engine error", true},                   // restoring keeps the hold
        {"clear", "", "Engine error", true},                       // nothing while held
        {"set", "Other", "Other", false},                          // any other text ends it
        {"prompt", "Open an existing song", "Open an existing song", false},
        {"hold", "Held again", "Held again", true},
        {"default", "", "Ready", false},
        {"hold", "Held", "Held", true},
        {"setdefault", "New default", "New default", false},
        {"clear", "", "", false},
    };
    for (const Step& s : steps) {
        std::string a = s.action;
        if (a == "set")
            bar->SetStatusText(s.text);
        else if (a == "hold")
            bar->ShowHeldText(s.text);
        else if (a == "default")
            bar->ShowDefaultText();
        else if (a == "setdefault")
            bar->SetDefaultText(s.text);
        else if (a == "clear")
            bar->ClearStatusText();
        else
            bar->SetPromptText(s.text);
        EXPECT_EQ(bar->GetMessageText(), s.shown) << a << " " << s.text;
        EXPECT_EQ(bar->IsHeld() != FALSE, s.held) << a << " " << s.text;
    }
    // After the clear the default is empty too.
    bar->ShowDefaultText();
    EXPECT_EQ(bar->GetMessageText(), "");
    // An empty message counts as ready, and so does "Ready" with trailing spaces, but "Ready."
    // does not.
    EXPECT_TRUE(bar->IsReadyText());
    bar->SetStatusText("Ready   ");
    EXPECT_TRUE(bar->IsReadyText());
    bar->SetStatusText("Ready.");
    EXPECT_FALSE(bar->IsReadyText());
    // The clear emptied the default, and the frame is shared through AppTestEnv, so the text is
    // put back for whatever runs next.
    bar->SetDefaultText("Ready");
}

TEST(StatusBarTest, PageIndicatorFormats) {
    struct Case {
        bool view;
        // The page counts from zero and is shown as page + first, so 2 with first 3 gives 5. The
        // last page is first + count - 1, here 3 + 10 - 1 = 12. A count of 0 or -1 gives "...".
        int page, count, first;
        const char* text;
    } cases[] = {
        {false, 0, 5, 1, " "},
        {true, 4, -1, 1, "page 5 of ..."}, // repaginating in window view
        {true, -1, 0, 1, "page 0 of ..."},
        {true, 0, 12, 1, "page 1 of 12"},
        {true, 0, 10, 3, "page 3 of 3 to 12"}, // page view, first page number 3
        {true, 2, 10, 3, "page 5 of 3 to 12"},
        {true, 1, -1, 3, "page 4 of ..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatPageIndicator(c.view, c.page, c.count, c.first), c.text)
            << c.view << " " << c.page << " " << c.count << " " << c.first;
    }
}

TEST(StatusBarTest, TheIdlePassFillsThePagePanesFromTheActiveView) {
    AppTestEnv& env = AppTestEnv::Get();
    env.CloseAll();
    CCustomStatusBar* bar = env.Frame().GetStatusBar();
    // With no score open, the pass leaves a single blank in the panes, not an empty string.
    env.App().OnIdle(0);
    EXPECT_EQ(bar->GetPaneText(ID_INDICATOR_PAGE), " ");
    EXPECT_EQ(bar->GetPaneText(ID_INDICATOR_PREVIOUS_PAGE), " ");
    env.App().OnFileNew();
    env.App().OnIdle(0);
    EXPECT_EQ(bar->GetPaneText(ID_INDICATOR_PREVIOUS_PAGE), "<<");
    EXPECT_EQ(bar->GetPaneText(ID_INDICATOR_NEXT_PAGE), ">>");
    env.CloseAll();
    // Another pass is run after the close, before the panes are expected to be blank again.
    env.App().OnIdle(0);
    EXPECT_EQ(bar->GetPaneText(ID_INDICATOR_NEXT_PAGE), " ");
    EXPECT_EQ(bar->GetPaneText(ID_INDICATOR_PAGE), " ");
}
