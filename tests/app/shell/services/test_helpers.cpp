/*
 * Checks the shell's free helper functions and the program-file version reader, mostly with tables
 * of inputs and expected results. A loop feeds each row to the function and usually adds the input
 * to the failure message, so a broken row can be found. Tests that touch the disk create a
 * ShellTestFolders first and build their paths from its Base(). For the version reader,
 * VersionBlock assembles the bytes, which are buried in filler, written to a file and read back
 * through CFileVersionInfo.
 */
#include "tests/app/shell/ShellTestFolders.h"

#include "app/shell/program/FileVersionInfo.h"
#include "app/shell/services/ShellHelpers.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Both slash kinds separate and the last of either wins, so "a\\b/c" loses only "/c". A separator
// at the very start is not cut: "/opt" stays whole instead of becoming empty.
TEST(ShellHelpers, CutAtLastSeparator) {
    const struct {
        const char* path;
        const char* cut;
    } cases[] = {
        {"/opt/quillora/bin", "/opt/quillora"},
        {"C:\\Program\\Quillora", "C:\\Program"},
        {"/opt", "/opt"},
        {"name", "name"},
        {"a\\b/c", "a\\b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutAtLastSeparator(c.path), c.cut) << c.path;
    }
}

// The parent's path is returned only if looking is allowed, the first folder has no file and the
// parent has one. With no file in either place the answer is still the path in the first folder.
TEST(ShellHelpers, DeviceConfigurationIsLookedUpInTheParent) {
    ShellTestFolders folders;
    const std::string first = folders.Base() + "/first";
    const std::string parent = folders.Base() + "/parent";
    const struct {
        bool bFirst, bParent, bLook;
        const char* expected;
    } cases[] = {
        {false, false, true, "/first/MidiDev.cfg"},
        {false, true, true, "/parent/MidiDev.cfg"},
        {false, true, false, "/first/MidiDev.cfg"},
        {true, true, true, "/first/MidiDev.cfg"},
    };
    for (const auto& c : cases) {
        // The cases share both folders, so a file left by the previous case would decide the next
        // one. ShellWriteFile makes the folders again when a case needs them.
        [[maybe_unused]] int rc = std::system(("rm -rf '" + first + "' '" + parent + "'").c_str());
        if (c.bFirst) {
            ShellWriteFile(first + "/MidiDev.cfg", "x");
        }
        if (c.bParent) {
            ShellWriteFile(parent + "/MidiDev.cfg", "x");
        }
        EXPECT_EQ(DeviceConfigFilePath(first, parent, c.bLook), folders.Base() + c.expected)
            << c.bFirst << c.bParent << c.bLook;
    }
}

// A dot adds half: 720 is 480 + 240, and 840 is 480 + 240 + 120 with two dots. Tuplets shrink the
// base: 320 is 480 * 2 / 3 and 384 is 480 * 4 / 5. 600 fits neither pattern and falls back to a
// plain 480, while zero and negative durations give three zeros.
TEST(ShellHelpers, SplitDuration) {
    const struct {
        int duration, base, dots, tuplet;
    } cases[] = {
        {720, 480, 1, 0}, {840, 480, 2, 0},   {320, 480, 0, 3}, {384, 480, 0, 5},
        {480, 480, 0, 0}, {1920, 1920, 0, 0}, {600, 480, 0, 0}, {0, 0, 0, 0},
        {-5, 0, 0, 0},    {30, 30, 0, 0},     {45, 30, 1, 0},   {10, 15, 0, 3},
    };
    for (const auto& c : cases) {
        // No case expects -1, so an output that SplitDuration leaves unwritten fails the test.
        int base = -1, dots = -1, tuplet = -1;
        SplitDuration(c.duration, base, dots, tuplet);
        EXPECT_EQ(base, c.base) << c.duration;
        EXPECT_EQ(dots, c.dots) << c.duration;
        EXPECT_EQ(tuplet, c.tuplet) << c.duration;
    }
}

TEST(ShellHelpers, IntListsLocationsAndAddresses) {
    // The list carries no length; -1 ends it, so the 9 behind it is not found.
    const int list[] = {3, 7, -1, 9};
    EXPECT_EQ(IndexInIntList(7, list), 1);
    EXPECT_EQ(IndexInIntList(3, list), 0);
    EXPECT_EQ(IndexInIntList(9, list), -1);

    // Measures and beats are shown from 1, ticks from 0. In 4/4, 1000 ticks are two beats of 480
    // and 40 over, giving beat 3. In 6/8 a beat is an eighth of 240, so 250 gives beat 2 and 10
    // ticks.
    const struct {
        int measure, ticks;
        QV::METER meter;
        const char* text;
    } locations[] = {
        {0, 0, QV::METER::FromGroups(4, 0, 0, 0, 4), "1/1/0"},
        {2, 1000, QV::METER::FromGroups(4, 0, 0, 0, 4), "3/3/40"},
        {0, 250, QV::METER::FromGroups(6, 0, 0, 0, 8), "1/2/10"},
    };
    for (const auto& c : locations) {
        std::string text;
        FormatMeasureBeatTick(text, QV::CLocation(c.measure, c.ticks), c.meter);
        EXPECT_EQ(text, c.text);
    }

    // Schemes are recognised in any letter case and kept as typed. "http:/broken" lacks the second
    // slash, so it counts as having no scheme and gets one in front. The return value tells
    // whether the text was changed.
    const struct {
        const char* in;
        const char* out;
        BOOL changed;
    } addresses[] = {
        {"HTTPS://Example.org", "HTTPS://Example.org", FALSE},
        {"example.org/a.mid", "http://example.org/a.mid", TRUE},
        {"Ftp://host/x", "Ftp://host/x", FALSE},
        {"file:///tmp/a", "file:///tmp/a", FALSE},
        {"http:/broken", "http://http:/broken", TRUE},
    };
    for (const auto& c : addresses) {
        std::string address = c.in;
        EXPECT_EQ(NormaliseWebAddress(address), c.changed) << c.in;
        EXPECT_EQ(address, c.out);
    }

    std::list<std::string> lines;
    AppendTextLine(lines, "Port 1");
    AppendTextLine(lines, "");
    EXPECT_EQ(lines, (std::list<std::string>{"Port 1\r\n", "\r\n"}));
}

// The return value is the length of the result, so 0 means that the path was not found. A name
// differing only in letter case counts as missing, and a final slash is kept.
TEST(ShellHelpers, CanonicalPathNamesOfExistingPaths) {
    ShellTestFolders folders;
    const std::string base = folders.Base();
    ShellWriteFile(base + "/Songs/Song A.vqs", "x");
    const struct {
        std::string path;
        std::string result;
    } cases[] = {
        {base + "/Songs/Song A.vqs", base + "/Songs/Song A.vqs"},
        {base + "/Songs/", base + "/Songs/"},
        {base + "/Missing/Song A.vqs", ""},
        {base + "/Songs/song a.vqs", ""},
        {"name.vqs", "name.vqs"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        // The old text shows that a failed lookup empties the result and does not leave it as it
        // was.
        std::string result = "old";
        EXPECT_EQ(GetCanonicalPathName(c.path, result), static_cast<int>(c.result.size()))
            << c.path;
        EXPECT_EQ(result, c.result) << c.path;
    }
    EXPECT_TRUE(FileExists(base + "/Songs"));
    EXPECT_FALSE(FileExists(base + "/Nothing"));
    EXPECT_FALSE(FileExists(""));
}

// Sizes are in tenths of a point, so "12.5" gives 125, and both limits are allowed. A text of the
// wrong form gives size 0, but one out of range still hands back its value: "1.5" fails with 15.
TEST(ShellHelpers, PointSizeTexts) {
    const char* format = "Expecting number with optional single digit after decimal point.";
    const struct {
        const char* text;
        int min, max;
        BOOL ok;
        int size;
        const char* message;
    } cases[] = {
        {"12", 20, 640, TRUE, 120, ""},
        {"12.5", 20, 640, TRUE, 125, ""},
        {"12.25", 20, 640, FALSE, 0, format},
        {"abc", 20, 640, FALSE, 0, format},
        {"", 20, 640, FALSE, 0, format},
        {"1.5", 20, 640, FALSE, 15, "Expecting number between 2.0 and 64.0"},
        {"65", 20, 640, FALSE, 650, "Expecting number between 2.0 and 64.0"},
        {"64", 20, 640, TRUE, 640, ""},
        {"2", 20, 640, TRUE, 20, ""},
        // A point as the first character is not a decimal point.
        {".5", 1, 640, FALSE, 0, format},
        {"12.", 20, 640, FALSE, 0, format},
    };
    for (const auto& c : cases) {
        int size = -1;
        std::string message;
        EXPECT_EQ(ParsePointSize(c.text, c.min, c.max, size, message), c.ok) << c.text;
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
    EXPECT_EQ(FormatPointSize(120), "12");
    EXPECT_EQ(FormatPointSize(125), "12.5");
    EXPECT_EQ(FormatPointSize(5), "0.5");
}

// A version block as it stands in a program file's resources.
std::vector<unsigned char> VersionBlock(WORD valueLength, DWORD ms, DWORD ls) {
    std::vector<unsigned char> b;
    // The low byte goes first, so 0x04BD is stored as BD 04.
    const auto word = [&](WORD w) {
        b.push_back(static_cast<unsigned char>(w & 0xFF));
        b.push_back(static_cast<unsigned char>(w >> 8));
    };
    const auto dword = [&](DWORD d) {
        word(static_cast<WORD>(d & 0xFFFF));
        word(static_cast<WORD>(d >> 16));
    };
    word(0); // the length, set below
    word(valueLength);
    word(0);
    // Three words, 15 characters and the closing zero word take 6 + 30 + 2 = 38 bytes; the padding
    // below brings that to 40, a multiple of four.
    for (char16_t c : std::u16string(u"VS_VERSION_INFO")) {
        word(static_cast<WORD>(c));
    }
    word(0);
    while (b.size() % 4 != 0) {
        b.push_back(0);
    }
    // Thirteen values of four bytes make the 52 that a matching valueLength announces.
    const DWORD words[13] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 2, 0, 0, 0};
    for (DWORD d : words) {
        dword(d);
    }
    // The total is known only now: 40 + 52 = 92 bytes.
    b[0] = static_cast<unsigned char>(b.size());
    b[1] = static_cast<unsigned char>(b.size() >> 8);
    return b;
}

// Parts count from the lowest word up, so 6, the high word of ms, is part 3. A block that
// announces 48 bytes instead of 52 is still found, but all its parts read 0.
TEST(FileVersionInfo, ReadsTheFixedInformation) {
    ShellTestFolders folders;
    const std::string junk(4000, 'z');
    const auto withBlock = [&](const std::vector<unsigned char>& block) {
        return junk + std::string(block.begin(), block.end()) + "tail";
    };
    const struct {
        const char* name;
        std::string bytes;
        BOOL ok;
        WORD parts[4];
    } cases[] = {
        {"comctl.dll",
         withBlock(VersionBlock(52, 0x00060000, (2900u << 16) | 5512u)),
         TRUE,
         {5512, 2900, 0, 6}},
        {"wrongsize.dll", withBlock(VersionBlock(48, 0x00060000, 1)), TRUE, {0, 0, 0, 0}},
        {"plain.bin", junk, FALSE, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const std::string path = folders.Base() + "/" + c.name;
        ShellWriteFile(path, c.bytes);
        CFileVersionInfo info;
        EXPECT_EQ(info.Create(path), c.ok) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(info.GetFileVersion(i), c.parts[i]) << c.name << " " << i;
        }
        EXPECT_EQ(info.GetFileVersion(4), 0);
        EXPECT_EQ(info.GetFileVersion(-1), 0);
    }
    // A failed read after a good one leaves nothing of the good one.
    CFileVersionInfo info;
    // Uses the file the loop above wrote. Without this good read, the zeros checked after the
    // failed one would prove nothing.
    ASSERT_TRUE(info.Create(folders.Base() + "/comctl.dll"));
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0xFEEF04BDu);
    EXPECT_FALSE(info.Create(folders.Base() + "/missing.dll"));
    EXPECT_EQ(info.GetFileVersion(3), 0);
    EXPECT_EQ(info.GetFixedInfo().dwSignature, 0u);
}

} // namespace
