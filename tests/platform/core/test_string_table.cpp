/*
 * Checks string lookup by numeric id and the Python generator that builds the string table. The
 * lookup tests call the functions directly, on the compiled table and on a small local one. The
 * generator tests write input files into a temporary folder made for each test, run the script
 * through a shell with --dump, and judge it by its status and its printed output.
 */
#include "platform/core/StringTable.h"
#include "tests/common/BuildFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

TEST(StringTable, FindsTheCompiledTexts) {
    EXPECT_STREQ(FindString(40100), "Quillora crash report");
    EXPECT_EQ(FindString(1), nullptr);

    // The string holds old text before each call, so a hit must replace it and a miss must empty
    // it.
    std::string text = "stale";
    EXPECT_EQ(LoadString(40101, text), 6);
    EXPECT_EQ(text, "Signal");
    EXPECT_EQ(LoadString(1, text), 0);
    EXPECT_EQ(text, "");

    // Four bytes hold three characters and the terminator, so "Signal" is cut to "Sig" and the
    // answer 3 leaves the terminator out.
    char buffer[4];
    EXPECT_EQ(LoadString(40101, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "Sig");
    EXPECT_EQ(LoadString(1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

TEST(StringTable, LoadStringGivesAtMost255Characters) {
    const std::string longText(300, 'x');
    const StringTableEntry table[] = {
        {5, 3, "abc"},
        {7, 300, longText.c_str()},
        {9, 255, longText.c_str()},
    };
    std::string out;
    EXPECT_EQ(CopyLoadString(FindStringEntry(table, 3, 7), out), 255);
    EXPECT_EQ(out, longText.substr(0, 255));
    EXPECT_EQ(CopyLoadString(FindStringEntry(table, 3, 9), out), 255);
    EXPECT_EQ(CopyLoadString(FindStringEntry(table, 3, 5), out), 3);
    EXPECT_EQ(out, "abc");
    // Id 6 falls in the gap between two entries and 10 lies past the last one.
    EXPECT_EQ(FindStringEntry(table, 3, 6), nullptr);
    EXPECT_EQ(FindStringEntry(table, 3, 10), nullptr);
    // A null entry counts as an empty string, so the result of a failed search can be passed
    // straight on.
    EXPECT_EQ(CopyLoadString(nullptr, out), 0);
    EXPECT_EQ(out, "");
}

// The generator that builds the table from res/strings at build time.
class StringTableGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "stringsXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + m_folder + "'").c_str()), 0); }
    std::string File(const std::string& name, const std::string& text) const {
        const std::string path = m_folder + "/" + name;
        // Binary mode keeps "\r\n" as written, and the temporary stream closes at the end of the
        // statement, so the file is complete before the generator reads it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Runs the generator's dump; answers its exit status and its output.
    int Dump(const std::string& files, std::string& output) const {
        // The files argument enters the command as it stands, which lets a caller pass several
        // paths and quote each one itself.
        const std::string command = "python3 '" + std::string(QUILLORA_RES_DIR) +
                                    "/../tools/gen_strings.py' --dump " +
                                    files + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return -1;
        }
        output.clear();
        std::array<char, 256> chunk;
        while (const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), pipe)) {
            output.append(chunk.data(), n);
        }
        // This is a wait status, not the plain exit code, so the tests compare it only with 0.
        return ::pclose(pipe);
    }

    std::string m_folder;
};

TEST_F(StringTableGenerator, ConvertsEscapesAndCharactersToWindows1252) {
    const std::string a = File("a.txt", "# comment\n"
                                        "\n"
                                        "20\tCaf\u00E9 \u20AC\r\n"
                                        "10\tline\\none\\ttab\\\\ \\\"q\\\" \\x81\\xe9\n");
    std::string output;
    ASSERT_EQ(Dump(a, output), 0);
    // Entries come out by ascending id although 20 was written first. The accented e becomes e9,
    // the euro sign 80, and the carriage return is dropped.
    EXPECT_EQ(output, "10\t6c696e650a6f6e65097461625c2022712220"
                      "81e9\n"
                      "20\t436166e92080\n");
}

TEST_F(StringTableGenerator, RefusesBadInput) {
    const std::string good = File("good.txt", "10\tone\n");
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"dup.txt", "10\tagain\n"},      // the id of good.txt
        {"dupin.txt", "11\ta\n11\tb\n"}, // twice in one file
        {"escape.txt", "12\tbad \\q\n"}, {"hex.txt", "13\t\\xZ1\n"},
        {"zero.txt", "14\t\\x00\n"},     {"char.txt", "15\t\u4E2D\n"}, // no Windows-1252 form
        {"notab.txt", "16 text\n"},      {"range.txt", "70000\ttext\n"},
    };
    std::string output;
    for (const auto& c : cases) {
        const std::string bad = File(c.name, c.text);
        EXPECT_NE(Dump("'" + good + "' '" + bad + "'", output), 0) << c.name;
        ::unlink(bad.c_str());
    }
    // The good file passes alone, so the failures above come from the bad file beside it.
    EXPECT_EQ(Dump("'" + good + "'", output), 0);
}

} // namespace
