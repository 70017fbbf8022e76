// The help tables' lookups: first entries count, context 0 and missing pages give no help.
#include "app/shell/help/HelpTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(HelpTables, CommandsDialogsAndPagesLeadToTheirTopics) {
    struct CommandCase {
        UINT id;
        DWORD context;
        const char* page; // null: none
    } commands[] = {
        {42805, 72, "Selecting_and_Editing_Regio.htm"}, // listed twice: the first entry
        {35055, 453, "Deleting_Text.htm"},
        {42849, 235, "Recovering_Interrupted_Song.htm"},
        {42025, 266, "Associating_Tunewright_with.htm"},
        {57606, 0, "Getting_Started.htm"}, // context 0: no help, though 0 has a page
        {32833, 102, nullptr},             // a context without a page
        {9999, 0, "Getting_Started.htm"},  // the context, not a command: as context 0
        {1, 0, "Getting_Started.htm"},
    };
    for (const CommandCase& c : commands) {
        const char* page = "unset";
        EXPECT_EQ(GetHelpContextForCommand(c.id, &page), c.context) << c.id;
        if (c.page == nullptr)
            EXPECT_EQ(page, nullptr) << c.id;
        else
            EXPECT_STREQ(page, c.page) << c.id;
    }
    struct DialogCase {
        UINT id;
        DWORD context;
    } dialogs[] = {
        {130, 124}, {142, 0}, {494, 266}, {2035, 235}, {2155, 109}, {135, 51}, {1790, 0}, {7, 0},
    };
    for (const DialogCase& c : dialogs)
        EXPECT_EQ(GetHelpContextForDialog(c.id), c.context) << c.id;
    EXPECT_STREQ(GetHelpPageForContext(kHelpTopicUsersGuide), "Introduction.htm");
    EXPECT_STREQ(GetHelpPageForContext(109), "Extracting_a_Part.htm");
    EXPECT_EQ(GetHelpPageForContext(9999), nullptr);
}

TEST(HelpTables, EveryPageNameIsAShortHtmName) {
    int count = 0;
    const HelpPageEntry* pages = GetHelpPageTable(&count);
    for (int i = 0; i < count; ++i) {
        const std::string name = pages[i].pszPage;
        EXPECT_LE(name.size(), 32u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".htm") << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << name;
    }
}
