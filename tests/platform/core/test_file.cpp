// Buffered disk files and memory files.
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Gives a test its own folder under the system's temporary folder and removes it afterwards, so
// files of the same name in two tests do not meet.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quillora-file-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so the path may be copied to m_dir
        // only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form reports a failed removal instead of throwing, so a leftover does not
        // fail the test.
        fs::remove_all(m_dir, ec);
    }
    std::string PathOf(const char* name) const { return (m_dir / name).string(); }

    // Reads through a plain ifstream instead of CFile, so a mistake shared by CFile's reading and
    // writing cannot hide itself. A file that cannot be opened gives an empty vector.
    static std::vector<BYTE> Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
    }
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }

    fs::path m_dir;
};

std::vector<BYTE> Pattern(size_t n) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; ++i) {
        // The product alone repeats after 256 bytes; the shifted term adds one every 512, so
        // neighbouring blocks of 4096 or 65536 bytes differ and a swapped or repeated one shows.
        // Index 0 gives 0, index 512 gives 15872 + 1, which is 1 as a byte.
        v[i] = static_cast<BYTE>(i * 31 + (i >> 9));
    }
    return v;
}

TEST_F(FileTest, WritesAndReadsBackAcrossBufferBoundaries) {
    const std::string path = PathOf("data.bin");
    const auto data = Pattern(300000);
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        // Small, odd and larger-than-buffer pieces.
        const size_t pieces[] = {1, 7, 4096, 70000, 3, 65536, 100};
        size_t done = 0;
        for (size_t i = 0; done < data.size(); ++i) {
            // One round of the seven sizes is 139743 bytes, so two rounds leave 20514. After 1, 7
            // and 4096 more, the 70000 is cut to the last 16410 and done lands on 300000.
            const size_t n = std::min(pieces[i % std::size(pieces)], data.size() - done);
            file.Write(data.data() + done, static_cast<UINT>(n));
            done += n;
            EXPECT_EQ(file.GetPosition(), done);
        }
        EXPECT_EQ(file.GetLength(), data.size()) << "pending writes count";
        file.Close();
        EXPECT_FALSE(file.IsOpen());
    }
    EXPECT_TRUE(Contents(path) == data);

    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    EXPECT_EQ(file.GetLength(), data.size());
    std::vector<BYTE> back(data.size() + 10);
    const size_t pieces[] = {5, 100000, 1, 65535, 2};
    size_t done = 0;
    for (size_t i = 0;; ++i) {
        // A piece may come back short at the end of the file, so done advances by what was
        // returned, not by what was asked. Zero marks the end.
        const UINT n = file.Read(back.data() + done, static_cast<UINT>(pieces[i % 5]));
        if (n == 0) {
            break;
        }
        done += n;
        EXPECT_EQ(file.GetPosition(), done);
    }
    EXPECT_EQ(done, data.size());
    back.resize(done);
    EXPECT_TRUE(back == data);
}

TEST_F(FileTest, EmptyFileHasLengthZero) {
    const std::string path = PathOf("empty.vqs");
    {
        CFile file;
        // Nothing is written: the open alone has to make the file, and the destructor closes it.
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    }
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 0u);
    BYTE b = 0;
    EXPECT_EQ(file.Read(&b, 1), 0u);
}

TEST_F(FileTest, SeekFailureNamesThePath) {
    const std::string path = PathOf("seek.bin");
    Put(path, "0123456789");
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead));
    try {
        file.Seek(-1, CFile::begin);
        ADD_FAILURE() << "seek before the start";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
        EXPECT_EQ(e.m_strFileName, path);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        // EINVAL is the code lseek gives for a resulting offset below zero; the exception has to
        // carry it along with the path.
        EXPECT_EQ(e.m_lOsError, EINVAL);
    }
    // The file has ten bytes, so 10 - 11 = -1 is again before the start.
    EXPECT_THROW(file.Seek(-11, CFile::end), CFileException);
}

TEST_F(FileTest, SeekMovesReadsAndWrites) {
    const std::string path = PathOf("patch.bin");
    // A digit equals its own offset, so a byte read back tells where the file really was.
    Put(path, "0123456789");
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
    EXPECT_EQ(file.GetLength(), 10u) << "modeNoTruncate keeps the contents";
    char buf[4] = {};
    // Two bytes are consumed here, so the relative seek below gives 2 + 5 = 7. Counting from the
    // end of what was read ahead would give a larger number.
    ASSERT_EQ(file.Read(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "01");
    // Inside the read-ahead, and back.
    EXPECT_EQ(file.Seek(5, CFile::current), 7u);
    ASSERT_EQ(file.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], '7');
    EXPECT_EQ(file.Seek(-3, CFile::end), 7u);
    ASSERT_EQ(file.Read(buf, 1), 1u);
    EXPECT_EQ(buf[0], '7');
    EXPECT_EQ(file.Seek(11, CFile::begin), 11u) << "past the end";
    // Seeking past the end does not lengthen the file; the append further down still lands at
    // offset 10.
    EXPECT_EQ(file.Read(buf, 1), 0u);

    // A write after reading lands at the reading position, not past the read-ahead.
    file.Seek(2, CFile::begin);
    ASSERT_EQ(file.Read(buf, 1), 1u);
    // The one-byte read at 2 left the position at 3, so "ab" replaces the digits 3 and 4 and the
    // position becomes 5.
    file.Write("ab", 2);
    EXPECT_EQ(file.GetPosition(), 5u);
    // Patching an earlier field, as chunk writers do, then appending at the end.
    file.Seek(0, CFile::begin);
    file.Write("Z", 1);
    file.Seek(0, CFile::end);
    file.Write("!", 1);
    EXPECT_EQ(file.GetLength(), 11u);
    ASSERT_EQ(file.Seek(3, CFile::begin), 3u);
    ASSERT_EQ(file.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "ab5");
    file.Close();
    const auto contents = Contents(path);
    // Z stands at 0, ab at 3 and 4, and the exclamation mark at 10; the other digits are
    // untouched.
    EXPECT_EQ(std::string(contents.begin(), contents.end()), "Z12ab56789!");
}

TEST_F(FileTest, OpenFlagsAndFailures) {
    const std::string path = PathOf("flags.txt");
    Put(path, "old contents");
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        EXPECT_EQ(file.GetLength(), 0u) << "modeCreate truncates";
        file.Write("new", 3);
    } // the destructor writes what is pending
    EXPECT_EQ(Contents(path).size(), 3u);

    CFile reader;
    ASSERT_TRUE(reader.Open(path, CFile::modeRead));
    try {
        // The refusal is expected from Write itself, not from a later flush or close.
        reader.Write("x", 1);
        ADD_FAILURE() << "wrote to a file opened for reading";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
        EXPECT_EQ(e.m_strFileName, path);
    }

    struct Case {
        std::string path;
        UINT flags;
        CFileException::Cause cause;
    };
    // A missing file and a missing parent folder are reported alike, while a path that runs
    // through a regular file is badPath. The last case is a folder: open(2) accepts one for
    // reading, so the refusal has to be made beyond that call.
    const Case cases[] = {
        {PathOf("missing.vqs"), CFile::modeRead, CFileException::fileNotFound},
        {PathOf("no-such-folder/new.vqs"), CFile::modeCreate | CFile::modeWrite,
         CFileException::fileNotFound},
        {path + "/below-a-file", CFile::modeRead, CFileException::badPath},
        {m_dir.string(), CFile::modeRead, CFileException::accessDenied},
    };
    for (const Case& c : cases) {
        CFile file;
        CFileException error;
        // With an exception object passed in, a failure comes back as false plus the filled
        // object, and the CFile stays closed.
        EXPECT_FALSE(file.Open(c.path, c.flags, &error)) << c.path;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(error.m_cause, c.cause) << c.path << ": " << error.what();
        EXPECT_EQ(error.m_strFileName, c.path);
        EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        EXPECT_NE(error.m_lOsError, 0);
    }
}

TEST_F(FileTest, ShareDenyWriteKeepsWritersOut) {
    const std::string path = PathOf("shared.vqs");
    Put(path, "song");
    CFile reader;
    ASSERT_TRUE(reader.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CFile secondReader;
    EXPECT_TRUE(secondReader.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CFile writer;
    CFileException error;
    // A plain POSIX open has no share modes and would let this writer in, so the refusal has to
    // come from CFile honouring what the readers deny.
    EXPECT_FALSE(writer.Open(path, CFile::modeWrite | CFile::shareDenyWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    reader.Close();
    secondReader.Close();
    // Both readers are closed by now, and the object whose Open failed is used again.
    EXPECT_TRUE(writer.Open(path, CFile::modeWrite | CFile::shareDenyWrite));
}

TEST_F(FileTest, ArchiveOverADiskFile) {
    const std::string path = PathOf("archive.bin");
    const std::string text(5000, 'q');
    {
        CFile file;
        ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        ar << DWORD{0xDEADBEEF} << text;
        ar.WriteCount(70000);
        // The archive is closed before its file, because bytes it still buffers need the file
        // open.
        ar.Close();
        file.Close();
    }
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::shareDenyWrite));
    CArchive ar(&file, CArchive::load);
    // The DWORD takes 4 bytes, the string a 3-byte length and its 5000 characters, and the count
    // 70000, too large for 16 bits, takes 6: 5013 in all.
    EXPECT_EQ(ar.BytesRemaining(), 4u + 3u + 5000u + 6u);
    DWORD d = 0;
    ar >> d;
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_EQ(ar.ReadString(), text);
    EXPECT_EQ(ar.ReadCount(), 70000u);
    EXPECT_EQ(ar.BytesRemaining(), 0u);
    try {
        ar >> d;
        ADD_FAILURE() << "read past the end";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

// A pid of a process that has ended: a child that exited and was reaped.
pid_t EndedProcess() {
    const pid_t pid = ::fork();
    // The child leaves by _exit, so it neither returns into the test runner nor flushes output
    // buffers copied from the parent.
    if (pid == 0) {
        ::_exit(0);
    }
    // Until it is waited for, an ended child stays a zombie whose pid still answers kill(pid, 0),
    // so it has to be reaped to count as gone.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

// Saves killed before their rename leave ".<name>.<pid>.<n>.tmp" beside the file: the next
// save of the file, or the removal on opening it, takes those of ended processes away and
// nothing else.
TEST_F(FileTest, SafeSavesRemoveTheStaleTemporariesOfTheirFile) {
    const std::string ended = std::to_string(EndedProcess());
    const std::string running = std::to_string(::getpid());
    const std::vector<std::string> stale = {".song.vqs." + ended + ".0.tmp",
                                            ".song.vqs." + ended + ".12.tmp"};
    // Each name departs from a stale one in a single point, so a looser match on prefix, pid or
    // suffix would take one of them away.
    const std::vector<std::string> kept = {
        ".song.vqs." + running + ".0.tmp", // a save that may still be running
        ".other.vqs." + ended + ".0.tmp",  // another file's
        "song.vqs." + ended + ".0.tmp",    // not a temporary's name
        ".song.vqs." + ended + ".tmp",     // no attempt number
        ".song.vqs.x" + ended + ".0.tmp",  // not a process number
        ".song.vqs." + ended + ".0.tmp.keep",
    };
    // The same checks run twice, first through a save and then through the bare removal. The
    // second pass can make its folder and link because the first removes them at its end.
    for (const auto& save : std::vector<std::function<void(const std::string&)>>{
             [](const std::string& path) {
                 std::string reason;
                 ASSERT_TRUE(ReplaceFileContent(path, Pattern(100), reason)) << reason;
             },
             [](const std::string& path) { RemoveStaleReplaceTemporaries(path); }}) {
        for (const std::string& name : stale) {
            Put(PathOf(name.c_str()), "partial");
        }
        for (const std::string& name : kept) {
            Put(PathOf(name.c_str()), "other");
        }
        // A folder and a link of a temporary's name are not the save's files.
        const std::string folder = ".song.vqs." + ended + ".1.tmp";
        const std::string link = ".song.vqs." + ended + ".2.tmp";
        fs::create_directory(m_dir / folder);
        // The link leads to an existing regular file, so a check that follows links would take it
        // for a temporary; the entry itself has to be examined.
        fs::create_symlink(m_dir / kept[1], m_dir / link);
        Put(PathOf("song.vqs"), "old");
        save(PathOf("song.vqs"));
        for (const std::string& name : stale) {
            EXPECT_FALSE(fs::exists(m_dir / name)) << name;
        }
        for (const std::string& name : kept) {
            EXPECT_TRUE(fs::exists(m_dir / name)) << name;
        }
        EXPECT_TRUE(fs::is_directory(m_dir / folder));
        EXPECT_TRUE(fs::is_symlink(m_dir / link));
        fs::remove(m_dir / folder);
        fs::remove(m_dir / link);
    }
}

// A replacement written as it is made: the file is replaced once the writer is done, and a
// writer that fails leaves the old file and no temporary beside it.
TEST_F(FileTest, AStreamedReplacementReplacesTheFileOnlyWhenItsWriterEnds) {
    const std::vector<BYTE> bytes = Pattern(300000);
    struct Case {
        const char* what;
        bool bWriterFails;
    };
    for (const Case& c : {Case{"the writer ends", false}, Case{"the writer fails", true}}) {
        SCOPED_TRACE(c.what);
        const std::string path = PathOf("song.vqs");
        Put(path, "old");
        std::string reason;
        const auto write = [&](CFile& file) {
            // Through an archive's buffer, in several pieces, as a song is written.
            CArchive ar(&file, CArchive::store, 1 << 16);
            ar.Write(bytes.data(), 1000);
            ar.Write(bytes.data() + 1000, static_cast<UINT>(bytes.size() - 1000));
            if (c.bWriterFails) {
                // By now 300000 bytes have gone into an archive with a 65536-byte buffer, so part
                // of them has already reached the file being written. The throw comes before
                // ar.Close, as when a save breaks off midway.
                throw CArchiveException(CArchiveException::badClass, "cannot be stored");
            }
            ar.Close();
        };
        if (c.bWriterFails) {
            // The writer's exception has to reach the caller with its type, not be turned into
            // false and a reason.
            EXPECT_THROW(ReplaceFileContentWith(path, write, reason), CArchiveException);
            EXPECT_EQ(Contents(path), std::vector<BYTE>({'o', 'l', 'd'}));
        } else {
            ASSERT_TRUE(ReplaceFileContentWith(path, write, reason)) << reason;
            EXPECT_EQ(Contents(path), bytes);
        }
        // song.vqs is the one entry allowed, so a temporary of any name is caught.
        int nEntries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir)) {
            ++nEntries;
        }
        EXPECT_EQ(1, nEntries) << "a temporary file stayed";
    }
}

TEST(MemFileTest, GrowsSeeksAndDetaches) {
    CMemFile file;
    EXPECT_TRUE(file.IsOpen());
    file.Write("hello", 5);
    EXPECT_EQ(file.Seek(8, CFile::begin), 8u);
    file.Write("!", 1);
    EXPECT_EQ(file.GetLength(), 9u);
    // The length 9 is given for both strings because the zeros at offsets 5 to 7 would otherwise
    // end them early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), 9),
              std::string("hello\0\0\0!", 9))
        << "a gap reads as zeros";
    file.Seek(-4, CFile::end);
    char buf[8] = {};
    // The seek went to 9 - 4 = 5, where three zeros and the exclamation mark remain, so a request
    // for 8 gets 4 and the next gets 0.
    EXPECT_EQ(file.Read(buf, 8), 4u);
    EXPECT_EQ(file.Read(buf, 8), 0u);
    try {
        file.Seek(-1, CFile::begin);
        ADD_FAILURE() << "seek before the start";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }

    const std::vector<BYTE> data = file.Detach();
    EXPECT_EQ(data.size(), 9u);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
}

TEST(MemFileTest, ReadsOverAnExternalBlock) {
    const BYTE block[] = {'a', 'b', 'c'};
    // Made from a block and its size, the file reads straight from the caller's memory, which
    // therefore has to outlive it.
    CMemFile reader(block, sizeof block);
    EXPECT_EQ(reader.GetData(), block) << "no copy";
    char buf[4] = {};
    EXPECT_EQ(reader.Read(buf, 4), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    try {
        reader.Write("x", 1);
        ADD_FAILURE() << "wrote into a block the file does not own";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    }

    // With a third argument the file can be written, but into storage of its own. Three bytes at
    // offset 1 overwrite "bc" and lengthen the file from 3 to 4.
    CMemFile writer(block, sizeof block, 64);
    writer.Seek(1, CFile::begin);
    writer.Write("XYZ", 3);
    EXPECT_EQ(std::string(block, block + 3), "abc") << "the block stays as it was";
    const auto data = writer.Detach();
    EXPECT_EQ(std::string(data.begin(), data.end()), "aXYZ");
}

} // namespace
