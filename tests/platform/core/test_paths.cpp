/*
 * Checks how the data, state, configuration, temporary, program and resource folders are worked
 * out, mostly from environment variables. A test sets the variables through a scope object, calls
 * the function and compares the path; the old values return when the scope ends. The environment
 * belongs to the whole process, so no other thread may use it meanwhile. Tests that look for
 * created folders point the variables at a fresh folder and delete it at the end.
 */
#include "platform/core/Paths.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // getenv points into the environment, which a later setenv may change, so the text is
            // copied. m_had keeps a variable that was unset apart from one that was empty.
            m_old = old;
            m_had = true;
        }
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_had) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    // Kept as a bare pointer, so the name has to outlive the object; the callers here pass
    // literals.
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST(Paths, DataFolderFollowsXdgAndIsCreated) {
    std::string base = ::testing::TempDir() + "pathsXXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    {
        ScopedEnv xdg("XDG_DATA_HOME", (base + "/data/").c_str());
        EXPECT_EQ(GetDataFolder(), base + "/data/Quillora");
        EXPECT_TRUE(IsFolder(base + "/data/Quillora"));
    }
    {
        // Unset or relative: under the home folder.
        ScopedEnv xdg("XDG_DATA_HOME", "relative");
        ScopedEnv home("HOME", base.c_str());
        EXPECT_EQ(GetDataFolder(), base + "/.local/share/Quillora");
        // The base folder starts without .local, so the parents have to be made as well.
        EXPECT_TRUE(IsFolder(base + "/.local/share/Quillora"));
    }
    ASSERT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

TEST(Paths, StateFolderFollowsXdgAndIsNotCreated) {
    // A slash at the end of a variable must not be doubled: "/" gives "/Quillora", not
    // "//Quillora".
    const struct {
        const char* state;
        const char* home;
        std::string folder;
    } cases[] = {
        {"/s/state/", "/h", "/s/state/Quillora"},
        {nullptr, "/h", "/h/.local/state/Quillora"},
        {"relative", "/h/", "/h/.local/state/Quillora"},
        {"/", "/h", "/Quillora"},
    };
    for (const auto& c : cases) {
        ScopedEnv state("XDG_STATE_HOME", c.state);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(GetStateFolder(), c.folder) << (c.state ? c.state : "unset");
    }
    std::string base = ::testing::TempDir() + "pathsXXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    {
        ScopedEnv state("XDG_STATE_HOME", base.c_str());
        EXPECT_EQ(GetStateFolder(), base + "/Quillora");
        // The base folder exists and is writable, so the missing subfolder shows that the call
        // left the disk alone.
        EXPECT_FALSE(IsFolder(base + "/Quillora"));
    }
    ASSERT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}

TEST(Paths, TempAndProgramFolders) {
    {
        ScopedEnv tmp("TMPDIR", "/var/tmp/");
        EXPECT_EQ(GetTempFolder(), "/var/tmp");
    }
    {
        ScopedEnv tmp("TMPDIR", nullptr);
        EXPECT_EQ(GetTempFolder(), "/tmp");
    }
    const std::string program = GetProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program.back(), '/');
    // The test's own executable has to lie in the folder, so a well-formed but wrong path fails
    // here.
    EXPECT_EQ(::access((program + "/test_platform_core").c_str(), X_OK), 0);
    // The test program is not installed: resources come from the source tree.
    EXPECT_EQ(GetResourceFolder(), std::string(QUILLORA_RES_DIR));
    EXPECT_TRUE(IsFolder(GetResourceFolder() + "/strings"));
}

} // namespace

TEST(Paths, ConfigFoldersFollowXdg) {
    std::string base = ::testing::TempDir() + "pathsXXXXXX";
    ASSERT_NE(::mkdtemp(base.data()), nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (base + "/config/").c_str());
        EXPECT_EQ(GetConfigFolder(), base + "/config/Quillora");
        EXPECT_TRUE(IsFolder(base + "/config/Quillora"));
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", base.c_str());
        EXPECT_EQ(GetConfigFolder(), base + "/.config/Quillora");
    }
    // Unset and empty both fall back to /etc/xdg. In "/a/:relative::/b" the relative and the empty
    // entry are dropped, and the other two keep their order.
    const struct {
        const char* dirs;
        std::vector<std::string> folders;
    } cases[] = {
        {nullptr, {"/etc/xdg/Quillora"}},
        {"", {"/etc/xdg/Quillora"}},
        {"/a/:relative::/b", {"/a/Quillora", "/b/Quillora"}},
        {"/", {"/Quillora"}},
    };
    for (const auto& c : cases) {
        ScopedEnv dirs("XDG_CONFIG_DIRS", c.dirs);
        EXPECT_EQ(GetSystemConfigFolders(), c.folders) << (c.dirs ? c.dirs : "unset");
    }
    ASSERT_EQ(std::system(("rm -rf '" + base + "'").c_str()), 0);
}
