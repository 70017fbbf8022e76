// The stored forms of small fields (checked byte by byte through the archive) and the
// numbered string list of an INI section.
#include "SongBytes.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/music/IniList.h"
#include "engine/song/music/Notedefs.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using QV::test::Load;
using QV::test::Store;

namespace {

// The values are chosen for the widths under test: 3 fits into a byte, and 0xFFFF fills a word, so
// a sign-extending read would give -1 and not match wide.
enum class Shape { none = 0, round = 3, wide = 0xFFFF };

} // namespace

TEST(ArchiveFields, EnumerationAsByteIsZeroExtended) {
    struct Case {
        int value;
        BYTE stored;
        int readBack;
    };
    // Only the low byte is kept, so 0x1FF and -1 are both stored as 0xFF. Both come back as 255,
    // and neither the larger nor the negative value survives the round trip.
    const Case cases[] = {{5, 0x05, 5}, {255, 0xFF, 255}, {0x1FF, 0xFF, 255}, {-1, 0xFF, 255}};
    for (const Case& c : cases) {
        int value = c.value;
        const auto bytes = Store([&](CArchive& ar) { QV::SerializeEnumAsByte(ar, value); });
        EXPECT_EQ(bytes, std::vector<BYTE>{c.stored}) << c.value;
        int read = 0;
        Load(bytes, [&](CArchive& ar) { QV::SerializeEnumAsByte(ar, read); });
        EXPECT_EQ(read, c.readBack) << c.value;
    }
    // The same function also takes a real enumeration type, not just an int.
    Shape shape = Shape::round;
    const auto bytes = Store([&](CArchive& ar) { QV::SerializeEnumAsByte(ar, shape); });
    Shape read = Shape::none;
    Load(bytes, [&](CArchive& ar) { QV::SerializeEnumAsByte(ar, read); });
    EXPECT_EQ(read, Shape::round);
}

TEST(ArchiveFields, Int16IsSignExtendedAndEnumWordZeroExtended) {
    struct Case {
        int value;
        std::vector<BYTE> stored;
        int asInt16, asEnumWord;
    };
    // The stored form is the low 16 bits with the low byte first: 70000 is 0x11170, which leaves
    // 0x1170 and the bytes 70 11. Only the reading differs, so the bytes 00 80 give -32768 as a
    // signed number and 32768 as an enumeration word.
    const Case cases[] = {
        {-1, {0xFF, 0xFF}, -1, 65535},         {65535, {0xFF, 0xFF}, -1, 65535},
        {70000, {0x70, 0x11}, 0x1170, 0x1170}, {-32768, {0x00, 0x80}, -32768, 32768},
        {1234, {0xD2, 0x04}, 1234, 1234},
    };
    for (const Case& c : cases) {
        // SerializeInt16 both stores and loads through its argument, so it needs a variable and
        // cannot take the constant case value.
        int value = c.value;
        EXPECT_EQ(Store([&](CArchive& ar) { QV::SerializeInt16(ar, value); }), c.stored) << c.value;
        EXPECT_EQ(Store([&](CArchive& ar) { QV::WriteEnumAsWord(ar, c.value); }), c.stored)
            << c.value;
        int asInt16 = 0;
        Load(c.stored, [&](CArchive& ar) { QV::SerializeInt16(ar, asInt16); });
        EXPECT_EQ(asInt16, c.asInt16) << c.value;
        int asWord = 0;
        Load(c.stored, [&](CArchive& ar) { QV::ReadEnumAsWord(ar, asWord); });
        EXPECT_EQ(asWord, c.asEnumWord) << c.value;
    }
    Shape wide = Shape::none;
    Load({0xFF, 0xFF}, [&](CArchive& ar) { QV::ReadEnumAsWord(ar, wide); });
    EXPECT_EQ(wide, Shape::wide);
}

TEST(ArchiveFields, MeterAsSevenBytes) {
    QV::METER meter("2+2+3", 8, false);
    // The flag is set by hand so that the last byte is not zero; the bytes are five groups, padded
    // with zeros, then the denominator and this flag.
    meter.m_bShowAsSymbol = 1;
    const auto bytes = Store([&](CArchive& ar) { QV::WriteMeter(ar, meter); });
    EXPECT_EQ(bytes, (std::vector<BYTE>{2, 2, 3, 0, 0, 8, 1}));
    QV::METER read;
    Load(bytes, [&](CArchive& ar) { QV::ReadMeter(ar, read); });
    EXPECT_EQ(read, meter);
    EXPECT_EQ(read.m_bShowAsSymbol, 1);
    // Read as stored, even five groups.
    Load({1, 1, 1, 1, 1, 4, 0}, [&](CArchive& ar) { QV::ReadMeter(ar, read); });
    // The fifth group is read directly, because comparing five-group meters with == throws, as the
    // comparison test below shows.
    EXPECT_EQ(read.m_groups[4], 1);
}

TEST(ArchiveFields, KeySignatureAsTwoWords) {
    const QV::KEYSIG key(7, QV::ACC_FLAT);
    const auto bytes = Store([&](CArchive& ar) { QV::WriteKeySig(ar, key); });
    // The count of accidentals comes first and the kind second, each as a word with the low byte
    // first.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x07, 0x00, 0x04, 0x00}));
    QV::KEYSIG read;
    Load(bytes, [&](CArchive& ar) { QV::ReadKeySig(ar, read); });
    EXPECT_EQ(read, key);
    Load({0xFF, 0xFF, 0x10, 0x00}, [&](CArchive& ar) { QV::ReadKeySig(ar, read); });
    // The count is read with its sign, so FF FF gives -1. The stored kind 0x10 is read as
    // ACC_NONE.
    EXPECT_EQ(read.m_nAccidentals, -1);
    EXPECT_EQ(read.m_nKind, QV::ACC_NONE);
    EXPECT_FALSE(QV::KEYSIG(7, QV::ACC_FLAT) == QV::KEYSIG(7, QV::ACC_SHARP));
}

TEST(ArchiveFields, MeterComparisonWithoutTheAssertion) {
    QV::METER five = QV::METER::FromGroups(1, 1, 1, 1, 4);
    // FromGroups takes only four groups, so the fifth is put in by hand. With all five in use no
    // zero ends the list.
    five.m_groups[4] = 1;
    EXPECT_TRUE(QV::IsSameMeter(five, five));
    QV::METER other = five;
    other.m_groups[4] = 2;
    EXPECT_FALSE(QV::IsSameMeter(five, other));
    // Bytes after the terminator do not count; the denominator does.
    QV::METER a = QV::METER::FromGroups(3, 0, 0, 0, 4);
    QV::METER b = a;
    b.m_groups[2] = 9;
    // The groups are 3, 0, 9 against 3, 0, 0: the comparison stops at the first zero and never
    // sees the 9.
    EXPECT_TRUE(QV::IsSameMeter(a, b));
    b.m_denominator = 8;
    EXPECT_FALSE(QV::IsSameMeter(a, b));
    // The operator refuses a five-group meter even when it is compared with itself, which is why
    // IsSameMeter exists beside it.
    EXPECT_THROW((void)(five == five), QV::CNotationException);
}

namespace {

// Gives each test an INI file in a directory of its own. The list objects are short-lived views of
// that file, so what a test checks is what has been written there.
class IniList : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test name keep test programs that run at the same time out of
        // each other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("quillora_inilist_" + std::to_string(::getpid()) + "_" + info->name());
        // Clears what an earlier run that broke off may have left under the same name; an old file
        // would change the counts and slots.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "Brevix.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    CIniFileEnumSection List() const { return CIniFileEnumSection(m_path, "ChordStyles", "Style"); }

    // The slots 0 .. count + 1 as texts, "-" for an empty slot.
    std::vector<std::string> Slots() const {
        // A second list object is opened on the same file, so a change that reached only the
        // caller's object would show up as a difference.
        const CIniFileEnumSection list = List();
        std::vector<std::string> slots;
        // Reads one slot beyond the count. The "-" that ends the expected lists therefore shows
        // that no text remains past the end after a shift.
        for (int i = 0; i < list.GetCount() + 1; ++i) {
            std::string text;
            slots.push_back(list.GetAt(i, text) ? text : "-");
        }
        return slots;
    }

    std::string FileText() const {
        std::ifstream in(m_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

} // namespace

TEST_F(IniList, SortedInsertShiftsLaterSlots) {
    CIniFileEnumSection list = List();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Add("B", true), 0);
    // Add answers the slot the text ends up in. "A" sorts before "B", so it takes slot 0 and "B"
    // moves to slot 1.
    EXPECT_EQ(list.Add("A", true), 0);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"A", "B", "-"}));
    EXPECT_EQ(list.GetCount(), 2);
    const std::string before = FileText();
    EXPECT_EQ(list.Add("B", true), 1) << "already present";
    EXPECT_EQ(FileText(), before) << "nothing is written";
    EXPECT_EQ(list.Add("C", true), 2);
    EXPECT_EQ(list.Add("Ab", true), 1);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"A", "Ab", "B", "C", "-"}));
    // Byte order: capitals before small letters.
    EXPECT_EQ(list.Add("a", true), 4);
    EXPECT_EQ(list.Add("Zeta", true), 4);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"A", "Ab", "B", "C", "Zeta", "a", "-"}));
    // The count is stored beside the slots under the entry name with "Count" added, and the slot
    // keys are numbered from 0.
    EXPECT_NE(FileText().find("StyleCount=6"), std::string::npos);
    EXPECT_NE(FileText().find("Style0=A"), std::string::npos);
}

TEST_F(IniList, RemovalLeavesAHole) {
    CIniFileEnumSection list = List();
    list.Add("B", true);
    list.Add("A", true);
    EXPECT_TRUE(list.Remove("A"));
    EXPECT_FALSE(list.Remove("A"));
    // Removal empties the slot but keeps the count, so "B" stays at slot 1 and numbers held
    // elsewhere remain valid.
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"-", "B", "-"}));
    EXPECT_EQ(list.Find("B"), 1);
    EXPECT_EQ(list.Find("A"), -1);
    // A sorted insert passes over the hole; an unsorted one appends at the count.
    EXPECT_EQ(list.Add("C", true), 2);
    EXPECT_EQ(list.Add("D", false), 3);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"-", "B", "C", "D", "-"}));
    // The hole at slot 0 is not filled. "A" is inserted in front of "B" at slot 0 and the hole
    // moves up with the rest, so the count grows to 5.
    EXPECT_EQ(list.Add("A", true), 0);
    EXPECT_EQ(Slots(), (std::vector<std::string>{"A", "-", "B", "C", "D", "-"}));
    EXPECT_EQ(list.GetCount(), 5);
}

TEST_F(IniList, EmptySlots) {
    CIniFileEnumSection list = List();
    // The count is set first, as SetAt alone does not make a slot part of what Find searches; the
    // end of this test depends on the same rule.
    list.SetCount(3);
    list.SetAt(0, "?");
    list.SetAt(1, "");
    list.SetAt(2, "X");
    std::string text;
    EXPECT_FALSE(list.GetAt(0, text)) << "\"?\" is an empty slot";
    EXPECT_FALSE(list.GetAt(1, text));
    EXPECT_FALSE(list.GetAt(7, text));
    EXPECT_TRUE(list.GetAt(2, text));
    EXPECT_EQ(text, "X");
    // The mark of an empty slot cannot be found as a text, although it stands in the file.
    EXPECT_EQ(list.Find("?"), -1);
    EXPECT_EQ(list.Find("X"), 2);
    list.RemoveAt(2);
    EXPECT_EQ(list.Find("X"), -1);
    // Find looks only below the count.
    list.SetAt(0, "Y");
    list.SetCount(0);
    EXPECT_EQ(list.Find("Y"), -1);
}

TEST_F(IniList, OtherKeysOfTheSection) {
    CIniFileEnumSection list = List();
    list.WriteString("Current", "Jazz");
    char buffer[16];
    // The answer is the length of the text without its terminating zero, 4 for "Jazz".
    EXPECT_EQ(list.GetString("Current", "none", buffer, sizeof buffer), 4u);
    EXPECT_STREQ(buffer, "Jazz");
    // A null text removes the key, so the next read falls back to the default it was given.
    list.WriteString("Current", nullptr);
    list.GetString("Current", "none", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "none");
}
