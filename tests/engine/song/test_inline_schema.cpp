// The records that a song stores inline (without a schema of their own) read with the
// schema of the song on their own archive, even while another song loads in between.
#include "SongBytes.h"

#include "engine/song/NamedSysEx.h"
#include "engine/song/events/EventListFilter.h"

#include <gtest/gtest.h>

#include <memory>

namespace QV::test {
namespace {

// A score file in memory that reads a second song, once, just before its own reader
// takes the byte at the given offset: a second document loading (or a thread) while the
// first is half-way through its record.
class CLoadInBetweenFile : public CMemFile {
public:
    CLoadInBetweenFile(const Bytes& bytes, size_t offset, const Bytes& other)
        : CMemFile(bytes.data(), bytes.size()), m_offset(offset), m_other(other) {}

    UINT Read(void* buffer, UINT count) override {
        if (m_pOther == nullptr && GetPosition() + count > m_offset) {
            m_pOther = SongFromBytes(m_other);
        }
        return CMemFile::Read(buffer, count);
    }

    std::unique_ptr<CSong> m_pOther;

private:
    size_t m_offset;
    Bytes m_other;
};

// The bytes of an object written alone, as its first appearance in an archive.
Bytes InlineSchemaObjectBytes(const CObject& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&object);
    ar.Close();
    return file.Detach();
}

class InlineSchemaTest : public SongFixture {};

TEST_F(InlineSchemaTest, OldSongReadsItsFilterWhileANewerSongLoadsInBetween) {
    CEventListFilter& filter = song->GetEventListFilter();
    filter.ClearAll();
    filter.Set(CEventListFilter::kRpn, true);
    filter.Set(CEventListFilter::kFirstController + 7, true);
    const Bytes current = Current();

    // The same song as a file of schema 505 writes it: the song record's schema, and at
    // its end the filter without its three newer flags (system exclusive, channel and key
    // pressure), no named system-exclusive list, no adjustment-barline flag and no table of
    // comment texts (an empty one: its count word).
    const Bytes sysExList = InlineSchemaObjectBytes(CNamedSysExList(nullptr));
    constexpr size_t kFilterBytes = 14 + 128;
    constexpr size_t kTailBytes = 1 + 2; // the flag, the table
    const size_t filterAt = current.size() - kTailBytes - sysExList.size() - kFilterBytes;
    ASSERT_EQ(0x02, current[2]); // schema 514 = 0x0202
    ASSERT_EQ(0x02, current[3]);
    ASSERT_TRUE(std::equal(sysExList.begin(), sysExList.end(),
                           current.end() - kTailBytes - sysExList.size()));
    Bytes old(current.begin(), current.begin() + filterAt + 11);
    old.insert(old.end(), current.begin() + filterAt + 14,
               current.end() - kTailBytes - sysExList.size());
    old[2] = 505 & 0xFF;
    old[3] = 505 >> 8;

    CLoadInBetweenFile file(old, filterAt, current);
    CArchive ar(&file, CArchive::load, 1); // no read-ahead: the file sees each field's read
    std::unique_ptr<CSong> loaded;
    ASSERT_NO_THROW(loaded.reset(CSong::ReadFromArchive(ar, nullptr, nullptr, nullptr, nullptr)));
    ar.Close();
    ASSERT_NE(nullptr, file.m_pOther) << "the second song was read in between";
    EXPECT_EQ(514, file.m_pOther->GetFileSchema());
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(505, loaded->GetFileSchema());
    EXPECT_EQ(file.GetLength(), file.GetPosition());
    const CEventListFilter& read = loaded->GetEventListFilter();
    EXPECT_TRUE(read.Get(CEventListFilter::kRpn));
    EXPECT_FALSE(read.Get(CEventListFilter::kNotes));
    EXPECT_TRUE(read.Get(CEventListFilter::kSysEx)) << "files before 507 show system exclusive";
    EXPECT_TRUE(read.Get(CEventListFilter::kFirstController + 7));
    EXPECT_FALSE(read.Get(CEventListFilter::kFirstController + 8));
    EXPECT_TRUE(loaded->IsShowAdjustmentBarlines());
    ASSERT_NE(nullptr, loaded->GetNamedSysExList());
}

} // namespace
} // namespace QV::test
