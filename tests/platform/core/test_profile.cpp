/*
 * Tests reading and writing INI files through the private profile functions. Most tests put raw
 * text on disk with plain streams, call the functions, and then check either the answers or the
 * raw bytes, so the layout of the file is tested as well as its values. Writes are expected to
 * edit single lines, replace the file as a whole and stand up to two threads at once. The last
 * tests open batches: changes then stay in memory, where reads see them, and reach the disk when
 * the outermost batch ends.
 */
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// SetUp makes a fresh folder but not the file in it, so a test that skips WriteFile starts from a
// missing file.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "profileXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_path = m_folder + "/Brevix.ini";
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + m_folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    void WriteFile(const std::string& text) const {
        std::ofstream(m_path, std::ios::binary) << text;
    }
    std::string ReadFile() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Names come in readdir's order, which is unspecified, so the tests compare with lists of one
    // name. Hidden entries are included, so a leftover temporary shows.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        DIR* dir = ::opendir(m_folder.c_str());
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
        return names;
    }
    std::string Get(const char* section, const char* key, const char* def = "") const {
        char buffer[256];
        const DWORD n =
            GetPrivateProfileString(section, key, def, buffer, sizeof buffer, m_path.c_str());
        // n counts the characters stored without the terminator, so the string is built from the
        // count.
        return std::string(buffer, n);
    }

    std::string m_folder;
    std::string m_path;
};

// Holds blanks around names, paired and unpaired quotes, a line without an equals sign and a name
// that occurs in two sections, so several reading tests can share it.
const char* const kSample = "; settings of the program\n"
                            "[Settings]\n"
                            "  Name  =  Value with blanks  \n"
                            "Quoted=\"  inner  \"\n"
                            "Single='x'\n"
                            "Mismatched=\"abc'\n"
                            "Empty=\n"
                            "Number= -42xyz\n"
                            "Big=4294967297\n"
                            "Plus=+7\n"
                            "Letters=abc\n"
                            "a line the program does not know\n"
                            "\n"
                            "[ Other ]\n"
                            "Key=other\n"
                            "Name=second\n";

TEST_F(ProfileTest, ReadsValuesWithTheWindowsRules) {
    WriteFile(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        const char* expected;
    };
    // Quotes go as a matching pair, so the mismatched value keeps both marks. A default loses its
    // trailing blanks as a value does, and a null default gives an empty string.
    const Case cases[] = {
        {"Settings", "Name", "", "Value with blanks"},
        {"SETTINGS", "name", "", "Value with blanks"}, // names ignore case
        {" Settings ", " Name ", "", "Value with blanks"},
        {"Settings", "Quoted", "", "  inner  "}, // quotes go, what they hold stays
        {"Settings", "Single", "", "x"},
        {"Settings", "Mismatched", "", "\"abc'"},
        {"Settings", "Empty", "default", ""}, // present but empty: not the default
        {"Settings", "Missing", "default  ", "default"},
        {"Settings", "Missing", nullptr, ""},
        {"Nowhere", "Name", "d", "d"},
        {"other", "Name", "", "second"}, // blanks inside the brackets are ignored
        {"Settings", "Key", "d", "d"},   // a key of another section
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
    }
    EXPECT_EQ(GetPrivateProfileString("Settings", "Name", "", m_path), "Value with blanks");
}

TEST_F(ProfileTest, ReadsIntegersFromTheLeadingDigits) {
    WriteFile(kSample);
    struct Case {
        const char* key;
        int def;
        UINT expected;
    };
    // Digits are read up to the first other character: -42xyz gives -42, while abc, having none,
    // gives 0 and not the default. An empty or missing value does give the default. 4294967297 is
    // 2^32 + 1, which leaves 1.
    const Case cases[] = {
        {"Number", 5, static_cast<UINT>(-42)},
        {"Plus", 5, 7},
        {"Letters", 5, 0},
        {"Big", 5, 1}, // wraps at 32 bits
        {"Empty", 5, 5},
        {"Missing", -3, static_cast<UINT>(-3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileInt("Settings", c.key, c.def, m_path.c_str()), c.expected)
            << c.key;
    }
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Plus", 0, m_path), 7u);
    EXPECT_EQ(GetPrivateProfileInt("Settings", "Plus", 9, (m_folder + "/none.ini").c_str()), 9u);
}

TEST_F(ProfileTest, CutsValuesToTheCallersBuffer) {
    const std::string longValue(300, 'v');
    WriteFile("[S]\nLong=" + longValue + "\n");
    char buffer[256];
    // The size includes the terminator: 256 leaves room for 255 of the 300 characters, and the
    // answer is the number stored, not the full length.
    EXPECT_EQ(GetPrivateProfileString("S", "Long", "", buffer, 256, m_path.c_str()), 255u);
    EXPECT_EQ(std::string(buffer), longValue.substr(0, 255));
    // The form that returns a string takes no size, yet cuts at the same 255 characters.
    EXPECT_EQ(GetPrivateProfileString("S", "Long", "", m_path), longValue.substr(0, 255));
    // The default is cut the same way.
    EXPECT_EQ(GetPrivateProfileString("S", "None", "abcdef", buffer, 4, m_path.c_str()), 3u);
    EXPECT_STREQ(buffer, "abc");
    // A size of 1 has room for the terminator alone.
    EXPECT_EQ(GetPrivateProfileString("S", "Long", "", buffer, 1, m_path.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ProfileTest, ListsSectionAndKeyNames) {
    WriteFile(kSample);
    char buffer[256];
    DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, m_path.c_str());
    // A null section asks for the section names. The answer counts the zero after each name but
    // not the closing one: 9 + 6 = 15, so n + 1 takes in both final zeros.
    EXPECT_EQ(std::string(buffer, n + 1), std::string("Settings\0Other\0\0", 16));
    EXPECT_EQ(buffer[n], '\0');

    n = GetPrivateProfileString("other", nullptr, "", buffer, sizeof buffer, m_path.c_str());
    EXPECT_EQ(std::string(buffer, n + 1), std::string("Key\0Name\0\0", 10));

    // Cut lists end with two zeros and answer size - 2.
    n = GetPrivateProfileString(nullptr, nullptr, "", buffer, 12, m_path.c_str());
    EXPECT_EQ(n, 10u);
    // Ten bytes are left for names: "Settings", its zero and the first letter of "Other".
    EXPECT_EQ(std::string(buffer, 12), std::string("Settings\0O\0\0", 12));

    // A missing section gives an empty list.
    n = GetPrivateProfileString("Nowhere", nullptr, "def", buffer, sizeof buffer, m_path.c_str());
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(buffer[0], '\0');
    // Even an empty list ends with two zeros, and the default "def" is not used.
    EXPECT_EQ(buffer[1], '\0');
}

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
    WriteFile("; comment\n"
              "[First]\n"
              "A=1\n"
              "unknown line\n"
              "\n"
              "[Second]\n"
              "B = 2\n");
    // An existing key is replaced where it stands, keeping the file's spelling of its name.
    EXPECT_TRUE(WritePrivateProfileString("second", "b", "20", m_path.c_str()));
    // A new key goes to the end of its section, before the blank line.
    EXPECT_TRUE(WritePrivateProfileString("FIRST", "C", "3", m_path.c_str()));
    // A new section goes to the end of the file.
    EXPECT_TRUE(WritePrivateProfileString(std::string("Third"), "D", "4", m_path));
    // The replaced line loses the blanks around its equals sign but keeps the capital B. The new
    // section gets an empty line before it.
    EXPECT_EQ(ReadFile(), "; comment\n"
                          "[First]\n"
                          "A=1\n"
                          "unknown line\n"
                          "C=3\n"
                          "\n"
                          "[Second]\n"
                          "B=20\n"
                          "\n"
                          "[Third]\n"
                          "D=4\n");
    EXPECT_EQ(Get("third", "d"), "4");
}

TEST_F(ProfileTest, NullValueDeletesTheKeyAndNullKeyTheSection) {
    // The first section holds the key twice, as "A" and "a". Names ignore case, so the deletion
    // has to take both, or the second would be found afterwards.
    WriteFile("[First]\nA=1\nB=2\na=again\n\n[Second]\n; note\nC=3\n\n[Third]\nD=4\n");
    EXPECT_TRUE(WritePrivateProfileString("First", "A", nullptr, m_path.c_str()));
    EXPECT_EQ(Get("First", "A", "gone"), "gone");
    EXPECT_TRUE(WritePrivateProfileString("SECOND", nullptr, nullptr, m_path.c_str()));
    // The section goes with its header, its comment and the empty line after it.
    EXPECT_EQ(ReadFile(), "[First]\nB=2\n\n[Third]\nD=4\n");
    // Deleting what is not there changes nothing and succeeds.
    EXPECT_TRUE(WritePrivateProfileString("Second", "C", nullptr, m_path.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Nowhere", nullptr, nullptr, m_path.c_str()));
    // A null section names nothing to change, so this fails, unlike the deletions of absent things
    // above.
    EXPECT_FALSE(WritePrivateProfileString(nullptr, "C", "1", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[First]\nB=2\n\n[Third]\nD=4\n");
}

TEST_F(ProfileTest, WritesReachTheDiskThroughATemporaryFile) {
    // A missing file is created.
    EXPECT_TRUE(WritePrivateProfileString("S", "K", "v", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[S]\nK=v\n");
    // The file is the sole entry, so no temporary outlasts the call.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Brevix.ini"});

    // The file keeps its permissions and its line ends.
    WriteFile("[S]\r\nK=v\r\n");
    // A new file renamed over the old one brings its own permissions, so the old mode has to be
    // carried over to it.
    ASSERT_EQ(::chmod(m_path.c_str(), 0640), 0);
    EXPECT_TRUE(WritePrivateProfileString("S", "L", "w", m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[S]\r\nK=v\r\nL=w\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A link stays a link; the file it names changes.
    const std::string link = m_folder + "/link.ini";
    ASSERT_EQ(::symlink(m_path.c_str(), link.c_str()), 0);
    // A rename onto the link's own path would put a regular file in its place, so the write has to
    // go to the path the link names.
    EXPECT_TRUE(WritePrivateProfileString("S", "M", "x", link.c_str()));
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Get("S", "M"), "x");
}

TEST_F(ProfileTest, FailedWritesLeaveNothingBehind) {
    // No folder: nothing can be written.
    const std::string noFolder = m_folder + "/missing/Brevix.ini";
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", noFolder.c_str()));
    // A path that cannot be read as a file is never replaced.
    const std::string folderPath = m_folder + "/sub";
    ASSERT_EQ(::mkdir(folderPath.c_str(), 0755), 0);
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", folderPath.c_str()));
    struct stat st {};
    ASSERT_EQ(::stat(folderPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Neither the missing folder nor a temporary was made by the failed calls.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"sub"});
}

TEST_F(ProfileTest, WritersOnTwoThreadsLoseNoKey) {
    constexpr int kKeys = 40;
    // A write takes in the whole file, changes it and puts it back. Unless that runs as one step,
    // a thread could put back a copy without the key the other has just added, and one of the
    // eighty keys checked below would be gone.
    auto writer = [this](const char* prefix) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string key = prefix + std::to_string(i);
            WritePrivateProfileString("S", key.c_str(), "1", m_path.c_str());
        }
    };
    std::thread a(writer, "a");
    std::thread b(writer, "b");
    a.join();
    b.join();
    for (int i = 0; i < kKeys; ++i) {
        EXPECT_EQ(Get("S", ("a" + std::to_string(i)).c_str()), "1");
        EXPECT_EQ(Get("S", ("b" + std::to_string(i)).c_str()), "1");
    }
}

} // namespace

namespace {

TEST_F(ProfileTest, ABatchKeepsTheFileInMemoryAndWritesItOnceWhenTheLastBatchEnds) {
    WriteFile("[A]\r\nx=1\r\n");
    {
        CProfileBatch batch(m_path);
        EXPECT_TRUE(WritePrivateProfileString("A", "y", "2", m_path.c_str()));
        // The read has to answer from the batch, since the file on disk still lacks y.
        EXPECT_EQ(GetPrivateProfileString("A", "y", "?", m_path), "2");
        {
            // A second batch on the same path joins the open one, so its end writes nothing.
            CProfileBatch joined(m_path);
            EXPECT_TRUE(WritePrivateProfileString("B", "z", "3", m_path.c_str()));
        }
        EXPECT_EQ(GetPrivateProfileInt("B", "z", 0, m_path.c_str()), 3u);
        EXPECT_EQ(ReadFile(), "[A]\r\nx=1\r\n"); // nothing written while a batch is open
    }
    // Both changes arrive together, and the added lines, the empty one included, take the file's
    // \r\n.
    EXPECT_EQ(ReadFile(), "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    // Without a batch every write reaches the disk at once again.
    EXPECT_TRUE(WritePrivateProfileString("A", nullptr, nullptr, m_path.c_str()));
    EXPECT_EQ(ReadFile(), "[B]\r\nz=3\r\n");
}

TEST_F(ProfileTest, ABatchOfAFileThatIsNotThereWritesItWhenSomethingWasSet) {
    {
        CProfileBatch batch(m_path);
        // A batch that was merely read from has nothing to write, so its end must not make an
        // empty file.
        EXPECT_EQ(GetPrivateProfileString("A", "x", "?", m_path), "?");
    }
    EXPECT_EQ(::access(m_path.c_str(), F_OK), -1); // nothing set, nothing made
    {
        CProfileBatch batch(m_path);
        WritePrivateProfileString("A", "x", "1", m_path.c_str());
    }
    // A new file has no line ends to follow and gets plain \n.
    EXPECT_EQ(ReadFile(), "[A]\nx=1\n");
}

} // namespace
