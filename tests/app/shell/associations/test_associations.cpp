// File associations without touching the desktop: the commands run (as argument vectors),
// the desktop entry's Exec line, and kept names that are refused.
#include "app/shell/associations/FileAssociations.h"
#include "app/shell/settings/Registry.h"
#include "tests/app/shell/ShellTestFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for xdg-mime. The runner records every command and keeps a single default for all
// types: {"xdg-mime", "default", "quillora.desktop", "audio/midi"} makes defaultApp
// "quillora.desktop", and a later query returns it with a newline. The runner captures this
// object, which must therefore outlive whatever holds it.
struct FakeDesktop {
    std::vector<std::vector<std::string>> calls;
    std::string defaultApp;
    ProgramRunner Runner() {
        return [this](const std::vector<std::string>& argv, std::string& out) {
            calls.push_back(argv);
            out.clear();
            if (argv.size() == 4 && argv[1] == "query")
                out = defaultApp.empty() ? "" : defaultApp + "\n";
            if (argv.size() == 4 && argv[1] == "default")
                defaultApp = argv[2];
            return 0;
        };
    }
};

} // namespace

// Two escapings add up inside the quotes: a quote, dollar or backquote gets a backslash, which the
// entry's string syntax then doubles, so one backslash in the path becomes four. A percent sign is
// doubled, as a single one would start a field code like %f.
TEST(FileAssociations, ExecLinesQuoteThePathAsDesktopEntriesAsk) {
    struct Case {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/quillora", "/usr/bin/quillora %f"},
        {"/opt/my apps/quillora", "\"/opt/my apps/quillora\" %f"},
        {"/a\"b/q", "\"/a\\\\\"b/q\" %f"},
        {"/a$b`c/q", "\"/a\\\\$b\\\\`c/q\" %f"},
        {"/a\\b/q", "\"/a\\\\\\\\b/q\" %f"},
        {"/100%/q", "\"/100%%/q\" %f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesktopExecLine(c.path), c.exec) << c.path;
}

// An accepted name becomes an argument of xdg-mime, so spaces, semicolons, slashes, a leading
// hyphen, a missing suffix and a bare suffix are all refused.
TEST(FileAssociations, OnlyPlainDesktopEntryNamesAreHandedOn) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"org.gnome.Totem.desktop", true}, {"timidity.desktop", true}, {"a b.desktop", false},
        {"x;rm -rf ~.desktop", false},     {"-h.desktop", false},      {"player", false},
        {".desktop", false},               {"../x.desktop", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainDesktopEntryName(c.name), c.plain) << c.name;
}

TEST(FileAssociations, ThePreviousDefaultIsKeptAndGivenBack) {
    ShellTestFolders folders;
    FakeDesktop desktop;
    CFileAssociations associations(desktop.Runner());
    desktop.defaultApp = "player.desktop";
    EXPECT_FALSE(associations.IsAssociated(".mid"));
    associations.SavePreviousAssociation(".mid", "PrevMidiFileAssoc");
    // The upper-case extension shows that case does not matter in the lookup of the type.
    ASSERT_TRUE(associations.Associate(".MID"));
    EXPECT_EQ(desktop.calls.back(),
              (std::vector<std::string>{"xdg-mime", "default", "quillora.desktop", "audio/midi"}));
    EXPECT_TRUE(associations.IsAssociated(".kar")); // one type for both
    // Saving again while the program is the default keeps the earlier value.
    associations.SavePreviousAssociation(".mid", "PrevMidiFileAssoc");
    ASSERT_TRUE(associations.RestoreAssociation(".mid", "PrevMidiFileAssoc"));
    EXPECT_EQ(desktop.defaultApp, "player.desktop");

    struct Refused {
        const char* kept; // null: none kept
    } refused[] = {{nullptr}, {"x"}, {"evil;touch /tmp/owned.desktop"}};
    // The null case must come first: it relies on no value being kept yet, and the later cases
    // write one that stays.
    for (const Refused& r : refused) {
        if (r.kept != nullptr)
            RegWriteString(HKEY_CURRENT_USER, kPreviousAssociationsKey, "PrevKarFileAssoc", r.kept);
        desktop.defaultApp = "quillora.desktop";
        // An unchanged count shows that the kept name is refused before any command runs, even a
        // query.
        const size_t before = desktop.calls.size();
        EXPECT_FALSE(associations.RestoreAssociation(".kar", "PrevKarFileAssoc"));
        EXPECT_EQ(desktop.calls.size(), before);
        EXPECT_EQ(desktop.defaultApp, "quillora.desktop");
    }
}
