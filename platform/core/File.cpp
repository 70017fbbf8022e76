// Buffered files over POSIX descriptors, and files in memory.
#include "platform/core/File.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// Large enough that byte-by-byte readers cost one system call per 64 KiB.
constexpr size_t kBufferSize = 64 * 1024;

// Built as a fresh string, because strerror_r may leave its text in the local buf, which is gone
// once this returns.
std::string ErrorText(int osError) {
    char buf[256];
    // The GNU form answers a pointer that may or may not be buf.
    const char* text = strerror_r(osError, buf, sizeof buf);
    return text != nullptr ? std::string(text) : std::string("error ") + std::to_string(osError);
}

// An empty path is how a file without a name on disk shows itself here; any other path is quoted
// so that spaces in it stay visible in a message.
std::string Label(const std::string& path) {
    return path.empty() ? std::string("a memory file") : "\"" + path + "\"";
}

// Sorts system errors into the few causes callers can act on. A read-only mount, a running
// program's file, a directory and a lock held elsewhere all count as accessDenied; an error not
// listed, such as EINVAL, becomes genericException, and its number is still carried separately in
// the exception.
CFileException::Cause CauseOf(int osError) {
    switch (osError) {
    case ENOENT:
        return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EWOULDBLOCK:
        return CFileException::accessDenied;
    case ENAMETOOLONG:
    case ENOTDIR:
    case ELOOP:
        return CFileException::badPath;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return CFileException::diskFull;
    case EIO:
        return CFileException::hardIO;
    default:
        return CFileException::genericException;
    }
}

// An osError of 0 leaves out the system's text. For action "open", path "a.dat" and ENOENT the
// result is: Cannot open "a.dat": followed by the system's wording for a missing file.
std::string Message(const char* action, const std::string& path, int osError) {
    std::string text = std::string("Cannot ") + action + " " + Label(path);
    if (osError != 0) {
        text += ": " + ErrorText(osError);
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CFileException

CFileException::CFileException(Cause cause, std::string path, int osError,
                               const std::string& message)
    : std::runtime_error(message), m_cause(cause), m_strFileName(std::move(path)),
      m_lOsError(osError) {}

// The "no error" value, with cause none: something a caller can declare beforehand and hand to
// Open, which assigns over it on failure.
CFileException::CFileException()
    : std::runtime_error(std::string()), m_cause(none), m_lOsError(0) {}

// ---------------------------------------------------------------------------------------
// CFile

CFile::~CFile() {
    // A destructor must not throw, so a failure to write the last buffered bytes is lost here. A
    // caller that needs to know calls Close first.
    CloseDescriptor();
}

// Does not return: it throws with the file's name and the system error. Callers rely on that and
// go on as if the checked condition held. Save errno before anything else can change it, and pass
// it in.
void CFile::Fail(CFileException::Cause cause, int osError, const char* action) const {
    throw CFileException(cause, m_strFileName, osError, Message(action, m_strFileName, osError));
}

void CFile::CheckOpen(const char* action) const {
    if (m_fd < 0) {
        Fail(CFileException::genericException, EBADF, action);
    }
}

bool CFile::IsOpen() const {
    // A memory file has no descriptor and counts as open for its whole life, even after Close.
    return m_isMemory || m_fd >= 0;
}

// Opens the file without throwing for a refusal: the answer is false, and the details go to pError
// unless it is null. Any file already open is closed first, and an error in writing its last bytes
// is dropped. After a refusal the object is closed but keeps the refused path as its name.
bool CFile::Open(const std::string& path, UINT openFlags, CFileException* pError) {
    CloseDescriptor();
    m_strFileName = path;

    auto refuse = [&](int osError, CFileException::Cause cause, const std::string& message) {
        if (pError != nullptr) {
            *pError = CFileException(cause, path, osError, message);
        }
        return false;
    };

    // Keeps the descriptor from being inherited by programs this process starts.
    int flags = O_CLOEXEC;
    // The low two bits hold the access mode; a value that is none of the three modes is refused
    // before the file system is touched.
    switch (openFlags & 0x3u) {
    case modeRead:
        flags |= O_RDONLY;
        break;
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        return refuse(EINVAL, CFileException::genericException, Message("open", path, EINVAL));
    }
    const bool writable = (openFlags & 0x3u) != modeRead;
    if ((openFlags & modeCreate) != 0) {
        flags |= O_CREAT;
        // Without modeNoTruncate, creating empties a file that already exists. The flag has no
        // effect unless modeCreate is also given.
        if ((openFlags & modeNoTruncate) == 0) {
            flags |= O_TRUNC;
        }
    }

    int fd;
    // A signal can interrupt open before it has done anything, so that case is tried again and not
    // reported.
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        return refuse(err, CauseOf(err), Message("open", path, err));
    }

    struct stat st {};
    // The system lets a directory be opened for reading and would fail only at the first read;
    // refusing it here gives the same cause, accessDenied, as opening it for writing does.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return refuse(EISDIR, CFileException::accessDenied, Message("open", path, EISDIR));
    }

    if ((openFlags & shareDenyWrite) != 0) {
        // Readers share the lock; a writer holds it alone, so two programs that both deny
        // writing cannot have the file open while one of them writes. Systems without
        // advisory locks open the file unlocked.
        if (::flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return refuse(EWOULDBLOCK, CFileException::accessDenied,
                          "Cannot open " + Label(path) + ": the file is in use");
        }
    }

    // The members are set only once nothing can refuse any more, so the early returns above leave
    // the closed state made by CloseDescriptor. m_filePos follows the descriptor's own offset, not
    // the position the caller sees; GetPosition works that out from the buffer.
    m_fd = fd;
    m_canWrite = writable;
    m_bufPos = 0;
    m_bufLen = 0;
    m_bufferHoldsWrites = false;
    m_filePos = 0;
    return true;
}

// One system read, which may bring fewer bytes than asked for; 0 means the end of the file. The
// offset moves with what was read.
UINT CFile::ReadDescriptor(void* buffer, size_t count) {
    ssize_t n;
    do {
        n = ::read(m_fd, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        const int err = errno;
        // Reading a descriptor opened for writing alone gives EBADF, which is reported as refused
        // access and not as a generic error.
        Fail(err == EBADF ? CFileException::accessDenied : CauseOf(err), err, "read");
    }
    m_filePos += static_cast<ULONGLONG>(n);
    return static_cast<UINT>(n);
}

// The system may accept just part of a block, so this goes on until all is taken. m_filePos
// advances with each accepted part and therefore still matches the descriptor when a later part
// fails.
void CFile::WriteDescriptor(const void* buffer, size_t count) {
    const BYTE* p = static_cast<const BYTE*>(buffer);
    while (count > 0) {
        const ssize_t n = ::write(m_fd, p, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int err = errno;
            Fail(CauseOf(err), err, "write to");
        }
        p += n;
        count -= static_cast<size_t>(n);
        m_filePos += static_cast<ULONGLONG>(n);
    }
}

// Sends pending writes to the descriptor and leaves the buffer empty; does nothing when the buffer
// holds read-ahead or is unused. Anything that reads or moves the descriptor must call this first.
void CFile::FlushWrite() {
    if (!m_bufferHoldsWrites) {
        return;
    }
    const size_t pending = m_bufLen;
    // The buffer counts as written even when writing fails, so a failed file reports the
    // failure once and not again on every later call.
    m_bufLen = 0;
    m_bufferHoldsWrites = false;
    if (pending > 0) {
        WriteDescriptor(m_buffer.data(), pending);
    }
}

// Gives up bytes read but not yet handed out, and moves the descriptor back over them so that the
// next write lands where the caller believes it is. With 65536 bytes read from the start and 100
// handed out, 65436 are unread and the descriptor goes back to 100.
void CFile::DropReadAhead() {
    if (m_bufferHoldsWrites) {
        return;
    }
    const size_t unread = m_bufLen - m_bufPos;
    m_bufPos = 0;
    m_bufLen = 0;
    if (unread > 0) {
        const ULONGLONG pos = m_filePos - unread;
        if (::lseek(m_fd, static_cast<off_t>(pos), SEEK_SET) < 0) {
            const int err = errno;
            Fail(CFileException::badSeek, err, "seek in");
        }
        m_filePos = pos;
    }
}

// Answers how many bytes were delivered, which is less than count only when the file ends first.
// Bytes already in the buffer go out before the descriptor is read again.
UINT CFile::Read(void* buffer, UINT count) {
    CheckOpen("read");
    if (count == 0) {
        return 0;
    }
    // Pending writes must reach the file first, both because the same buffer is about to take
    // read-ahead and because the read may cover what was just written.
    FlushWrite();
    BYTE* out = static_cast<BYTE*>(buffer);
    UINT done = 0;

    const size_t ahead = std::min<size_t>(m_bufLen - m_bufPos, count);
    if (ahead > 0) {
        std::memcpy(out, m_buffer.data() + m_bufPos, ahead);
        m_bufPos += ahead;
        done += static_cast<UINT>(ahead);
    }
    while (done < count) {
        const size_t wanted = count - done;
        if (wanted >= kBufferSize) {
            const UINT n = ReadDescriptor(out + done, wanted);
            if (n == 0) {
                break;
            }
            done += n;
            continue;
        }
        // The buffer gets its memory at the first small read or write, so a file that is opened
        // and not used costs none.
        if (m_buffer.size() < kBufferSize) {
            m_buffer.resize(kBufferSize);
        }
        // Marked empty before the read, so that a read that throws or meets the end leaves no old
        // bytes to be handed out.
        m_bufPos = 0;
        m_bufLen = 0;
        // Asks for a full buffer although less is wanted; what is left over serves the following
        // calls. A short answer is fine, as the loop comes back for the rest.
        const UINT n = ReadDescriptor(m_buffer.data(), kBufferSize);
        if (n == 0) {
            break;
        }
        m_bufLen = n;
        const size_t take = std::min<size_t>(n, wanted);
        std::memcpy(out + done, m_buffer.data(), take);
        m_bufPos = take;
        done += static_cast<UINT>(take);
    }
    return done;
}

// Collects small writes in the buffer, so an error such as a full disk may show up at a later
// Write, Flush or Close and not at the call that supplied the bytes.
void CFile::Write(const void* buffer, UINT count) {
    CheckOpen("write to");
    if (!m_canWrite) {
        Fail(CFileException::accessDenied, EBADF, "write to");
    }
    if (count == 0) {
        return;
    }
    if (!m_bufferHoldsWrites) {
        // Has to come before the flag is set: DropReadAhead returns at once when the buffer is
        // marked as holding writes, and the descriptor would then stay past the caller's position.
        DropReadAhead();
        m_bufferHoldsWrites = true;
        m_bufLen = 0;
    }
    // With 60000 bytes pending, 6000 more would make 66000, over the 65536 limit: the 60000 are
    // flushed and the 6000 start a new buffer. A block of 65536 or more goes straight to the
    // descriptor, after the flush so that the order is kept.
    if (m_bufLen + count > kBufferSize) {
        FlushWrite();
        if (count >= kBufferSize) {
            WriteDescriptor(buffer, count);
            return;
        }
        // FlushWrite cleared the flag; without setting it again the bytes copied below would be
        // taken for read-ahead and not be written.
        m_bufferHoldsWrites = true;
    }
    if (m_buffer.size() < kBufferSize) {
        m_buffer.resize(kBufferSize);
    }
    std::memcpy(m_buffer.data() + m_bufLen, buffer, count);
    m_bufLen += count;
}

// The position as the caller sees it. Pending writes lie after the descriptor's offset and are
// added; unread bytes lie before it and are taken off: offset 65536 with 65536 buffered and 100
// handed out gives 100.
ULONGLONG CFile::GetPosition() const {
    CheckOpen("get the position in");
    if (m_bufferHoldsWrites) {
        return m_filePos + m_bufLen;
    }
    return m_filePos - (m_bufLen - m_bufPos);
}

ULONGLONG CFile::GetLength() const {
    CheckOpen("get the length of");
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        const int err = errno;
        Fail(CauseOf(err), err, "get the length of");
    }
    ULONGLONG length = static_cast<ULONGLONG>(st.st_size);
    if (!S_ISREG(st.st_mode)) {
        // Devices know their length only by seeking to the end; pipes have none.
        const off_t here = ::lseek(m_fd, 0, SEEK_CUR);
        // If the current offset cannot be found, that failure is passed on without a second seek,
        // so errno still describes it. On success the offset is put back, since m_filePos relies
        // on it.
        const off_t last = here < 0 ? here : ::lseek(m_fd, 0, SEEK_END);
        if (last < 0) {
            const int err = errno;
            Fail(CFileException::badSeek, err, "get the length of");
        }
        ::lseek(m_fd, here, SEEK_SET);
        length = static_cast<ULONGLONG>(last);
    }
    if (m_bufferHoldsWrites) {
        // Pending writes may reach beyond what the system knows of. The larger value is taken
        // because they may also lie wholly inside the file.
        length = std::max<ULONGLONG>(length, m_filePos + m_bufLen);
    }
    return length;
}

// Answers the new position. Places past the end are accepted and do not lengthen the file by
// themselves; a place before the start, an overflowing sum or an unknown origin throws badSeek
// before anything has moved.
ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    CheckOpen("seek in");
    LONGLONG base = 0;
    switch (from) {
    case begin:
        break;
    case current:
        base = static_cast<LONGLONG>(GetPosition());
        break;
    case end:
        base = static_cast<LONGLONG>(GetLength());
        break;
    default:
        Fail(CFileException::badSeek, EINVAL, "seek in");
    }
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0 ||
        target > std::numeric_limits<off_t>::max()) {
        Fail(CFileException::badSeek, EINVAL, "seek in");
    }
    const ULONGLONG wanted = static_cast<ULONGLONG>(target);

    // A move inside the read-ahead keeps it.
    if (!m_bufferHoldsWrites && m_bufLen > 0 && wanted <= m_filePos &&
        wanted >= m_filePos - m_bufLen) {
        m_bufPos = static_cast<size_t>(wanted - (m_filePos - m_bufLen));
        return wanted;
    }
    // Pending bytes belong at the old offset, so they are written before the descriptor moves.
    FlushWrite();
    m_bufPos = 0;
    m_bufLen = 0;
    const off_t r = ::lseek(m_fd, static_cast<off_t>(target), SEEK_SET);
    if (r < 0) {
        const int err = errno;
        Fail(CFileException::badSeek, err, "seek in");
    }
    m_filePos = static_cast<ULONGLONG>(r);
    return m_filePos;
}

// Hands pending bytes to the system but does not force them onto the disk. On a closed file it
// does nothing, where Read and Write would throw.
void CFile::Flush() {
    if (m_fd >= 0) {
        FlushWrite();
    }
}

// Resets every member before closing, so the object is consistently closed whatever close answers.
// It needs an open descriptor, which both callers check. An interrupted close is not repeated: the
// number may already belong to another file.
int CFile::ReleaseDescriptor() noexcept {
    const int fd = m_fd;
    m_fd = -1;
    m_canWrite = false;
    m_bufPos = 0;
    m_bufLen = 0;
    m_bufferHoldsWrites = false;
    m_filePos = 0;
    if (::close(fd) != 0 && errno != EINTR) {
        return errno;
    }
    return 0;
}

// The silent form of Close, for the destructor, Open and Abort: pending bytes are still written,
// but a failure is dropped.
void CFile::CloseDescriptor() noexcept {
    if (m_fd < 0) {
        return;
    }
    try {
        FlushWrite();
    } catch (...) {
    }
    ReleaseDescriptor();
}

// Reports a failed last write or a failed close, yet the file is closed in either case. Calling it
// again does nothing.
void CFile::Close() {
    if (m_fd < 0) {
        return;
    }
    try {
        FlushWrite();
    } catch (...) {
        // The descriptor must be given back before the error goes on, or the file would stay open
        // behind the exception.
        ReleaseDescriptor();
        throw;
    }
    const int err = ReleaseDescriptor();
    if (err != 0) {
        Fail(CauseOf(err), err, "close");
    }
}

void CFile::Abort() {
    CloseDescriptor();
}

// ---------------------------------------------------------------------------------------
// CMemFile

CMemFile::CMemFile(UINT growBytes) : m_growBytes(growBytes) {
    m_isMemory = true;
}

// Reads the caller's block in place without copying it, so the block must outlive its use here. A
// null block counts as an empty file with its own storage, whatever size says.
CMemFile::CMemFile(const BYTE* data, size_t size, UINT growBytes)
    : m_external(data), m_externalSize(data != nullptr ? size : 0), m_growBytes(growBytes) {
    m_isMemory = true;
}

CMemFile::~CMemFile() = default;

// A memory file has no path to open; the call is refused and the present content stays as it is.
bool CMemFile::Open(const std::string& path, UINT, CFileException* pError) {
    if (pError != nullptr) {
        *pError = CFileException(CFileException::genericException, path, 0,
                                 "Cannot open \"" + path + "\" as a memory file");
    }
    return false;
}

UINT CMemFile::Read(void* buffer, UINT count) {
    const size_t length = static_cast<size_t>(GetLength());
    // A seek may have left the position past the end; testing this first keeps the subtraction
    // below from wrapping round.
    if (m_pos >= length || count == 0) {
        return 0;
    }
    const size_t n = std::min<size_t>(count, length - m_pos);
    std::memcpy(buffer, GetData() + m_pos, n);
    m_pos += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count) {
    if (count == 0) {
        return;
    }
    if (m_external != nullptr) {
        // A grow size of 0 marks a caller's block as read-only. With any other value the first
        // write copies the block into m_owned and works on the copy, so the caller's bytes are not
        // changed.
        if (m_growBytes == 0) {
            throw CFileException(CFileException::accessDenied, m_strFileName, 0,
                                 "Cannot write to " + Label(m_strFileName) +
                                     ": the memory block is read-only");
        }
        m_owned.assign(m_external, m_external + m_externalSize);
        m_external = nullptr;
        m_externalSize = 0;
    }
    const size_t end = m_pos + count;
    const BYTE* const bytes = static_cast<const BYTE*>(buffer);
    if (m_pos == m_owned.size()) {
        // Appended, without first filling the new room with zeros.
        m_owned.insert(m_owned.end(), bytes, bytes + count);
        m_pos = end;
        return;
    }
    // With 4 bytes held, position 10 and 3 to write, end is 13: the storage grows to 13, bytes 4
    // to 9 are zero and the new ones fill 10 to 12. A write inside the content leaves the size
    // alone.
    if (end > m_owned.size()) {
        // A gap left by a seek past the end reads as zeros.
        m_owned.resize(end);
    }
    std::memcpy(m_owned.data() + m_pos, buffer, count);
    m_pos = end;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from) {
    LONGLONG base = 0;
    switch (from) {
    case begin:
        break;
    case current:
        base = static_cast<LONGLONG>(m_pos);
        break;
    case end:
        base = static_cast<LONGLONG>(GetLength());
        break;
    default:
        Fail(CFileException::badSeek, EINVAL, "seek in");
    }
    LONGLONG target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0) {
        Fail(CFileException::badSeek, EINVAL, "seek in");
    }
    // A position past the end is kept as it is; the content grows only when something is written
    // there.
    m_pos = static_cast<size_t>(target);
    return m_pos;
}

ULONGLONG CMemFile::GetPosition() const {
    return m_pos;
}

ULONGLONG CMemFile::GetLength() const {
    return m_external != nullptr ? m_externalSize : m_owned.size();
}

// The pointer is good until the next write or Detach, as either may move or release the storage.
const BYTE* CMemFile::GetData() const {
    return m_external != nullptr ? m_external : m_owned.data();
}

// Hands the content to the caller and leaves an empty file at position 0. Own storage is moved out
// without copying; a caller's block is copied, since it is not ours to give away.
std::vector<BYTE> CMemFile::Detach() {
    std::vector<BYTE> data;
    if (m_external != nullptr) {
        data.assign(m_external, m_external + m_externalSize);
    } else {
        data = std::move(m_owned);
    }
    m_owned = {};
    m_external = nullptr;
    m_externalSize = 0;
    m_pos = 0;
    return data;
}

// Closing throws the content away. Whoever wants the bytes calls Detach instead.
void CMemFile::Close() {
    Detach();
}

void CMemFile::Abort() {
    Detach();
}

namespace {

// On false, errno holds the reason and part of the bytes may already be written.
bool WriteAllBytes(int fd, const BYTE* bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The temporary file of a replacement as its writer sees it: what it is given goes to the
// descriptor as it comes. A failed write keeps the system's error and throws; the
// replacement then answers that error.
class CReplacementFile final : public CFile {
public:
    // The descriptor is borrowed: ReplaceFileContentWith made it and closes it after the writer is
    // done.
    explicit CReplacementFile(int fd) : m_fdOut(fd) {}
    void Write(const void* buffer, UINT count) override {
        // After one failure nothing more goes to the descriptor; each further write throws the
        // first error again.
        if (m_nError == 0 && WriteAllBytes(m_fdOut, static_cast<const BYTE*>(buffer), count)) {
            m_nWritten += count;
            return;
        }
        if (m_nError == 0) {
            // Error() must not be 0 after a failed write, because ReplaceFileContentWith uses it
            // to tell a system failure from the writer's own.
            m_nError = errno != 0 ? errno : EIO;
        }
        throw CFileException(CFileException::hardIO, std::string(), m_nError,
                             std::strerror(m_nError));
    }
    UINT Read(void*, UINT) override { return 0; }
    ULONGLONG Seek(LONGLONG, UINT) override {
        throw CFileException(CFileException::badSeek, std::string(), 0,
                             "A file being replaced is written in one pass");
    }
    ULONGLONG GetPosition() const override { return m_nWritten; }
    ULONGLONG GetLength() const override { return m_nWritten; }
    void Flush() override {}
    // Left empty because the descriptor is still needed after the writer returns, for the
    // permissions and the sync.
    void Close() override {}
    void Abort() override {}
    int Error() const { return m_nError; }

private:
    int m_fdOut;
    int m_nError = 0;
    ULONGLONG m_nWritten = 0;
};

// The file a safe save replaces (a symbolic link's target: the link stays), and the folder
// and name its temporaries are made from.
struct CReplaceTarget {
    std::string target;
    std::string folder;
    std::string base;
};

CReplaceTarget ReplaceTargetOf(const std::string& path) {
    CReplaceTarget t;
    t.target = path;
    struct stat linkInfo {};
    if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            // The rename must hit the file the link points to; renaming over the link itself would
            // turn it into a plain file. Its folder is then also the one that takes the temporary.
            t.target = resolved;
            std::free(resolved);
        }
    }
    const size_t slash = t.target.rfind('/');
    // "x/y.dat" gives folder "x" and base "y.dat"; "/y.dat" keeps the slash as folder "/"; a bare
    // "y.dat" uses the current folder ".".
    t.folder = slash == std::string::npos ? std::string(".")
                                          : t.target.substr(0, slash == 0 ? 1 : slash);
    t.base = slash == std::string::npos ? t.target : t.target.substr(slash + 1);
    return t;
}

// The process number of a temporary name ".<base>.<pid>.<n>.tmp"; 0 for any other name.
pid_t TemporaryProcess(const std::string& name, const std::string& base) {
    const std::string head = "." + base + ".";
    const std::string tail = ".tmp";
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return 0;
    }
    // For base "song" and name ".song.412.0.tmp" the middle is "412.0" and the answer 412. For
    // base "a", the name ".a.b.12.0.tmp", which belongs to a file "a.b", leaves "b.12.0" and is
    // refused at the letter.
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    const size_t dot = middle.find('.');
    // Both numbers must be present, and the process number may have at most nine digits, which
    // keeps it within a 32-bit integer.
    if (dot == std::string::npos || dot == 0 || dot + 1 == middle.size() || dot > 9) {
        return 0;
    }
    for (size_t i = 0; i < middle.size(); ++i) {
        if (i != dot && (middle[i] < '0' || middle[i] > '9')) {
            return 0;
        }
    }
    return static_cast<pid_t>(std::stol(middle.substr(0, dot)));
}

// Clears up after saves that were cut short. It is a courtesy: a folder that cannot be listed or a
// file that cannot be removed is passed over without an error.
void RemoveStaleTemporaries(const CReplaceTarget& t) {
    DIR* pDir = ::opendir(t.folder.c_str());
    if (pDir == nullptr) {
        return;
    }
    while (const dirent* pEntry = ::readdir(pDir)) {
        const std::string name = pEntry->d_name;
        const pid_t pid = TemporaryProcess(name, t.base);
        // A process that still runs may be writing its temporary: only those of processes
        // that have ended are left over.
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) {
            continue;
        }
        const std::string file = t.folder + "/" + name;
        struct stat info {};
        // Only plain files owned by the current user are removed, so a link, a folder or someone
        // else's file with a matching name stays.
        if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == ::geteuid()) {
            ::unlink(file.c_str());
        }
    }
    ::closedir(pDir);
}

} // namespace

// Finds the folder the same way a save does, through a symbolic link if there is one, so it looks
// where the temporaries were made.
void RemoveStaleReplaceTemporaries(const std::string& path) {
    RemoveStaleTemporaries(ReplaceTargetOf(path));
}

// Goes through ReplaceFileContentWith with a writer that hands over the ready bytes. An empty
// vector writes nothing and leaves an empty file.
bool ReplaceFileContent(const std::string& path, const std::vector<BYTE>& bytes,
                        std::string& reason, bool* pbNoTemporary) {
    return ReplaceFileContentWith(
        path,
        [&bytes](CFile& file) {
            // In pieces: a write takes a 32-bit count.
            for (size_t done = 0; done < bytes.size();) {
                const size_t piece = std::min<size_t>(bytes.size() - done, 0x40000000u);
                file.Write(bytes.data() + done, static_cast<UINT>(piece));
                done += piece;
            }
        },
        reason, pbNoTemporary);
}

// Writes a temporary beside the target and renames it over the target as the last step, so until
// then the old file is untouched. False comes with a reason, and pbNoTemporary is set when the
// folder could not take a temporary at all. An exception of the writer's own passes through to the
// caller.
bool ReplaceFileContentWith(const std::string& path, const std::function<void(CFile&)>& write,
                            std::string& reason, bool* pbNoTemporary) {
    reason.clear();
    if (pbNoTemporary != nullptr) {
        *pbNoTemporary = false;
    }
    const CReplaceTarget replaced = ReplaceTargetOf(path);
    const std::string& target = replaced.target;
    const std::string& folder = replaced.folder;
    const std::string& base = replaced.base;
    // A read-only folder (no write bits, or on a read-only mount) takes no file, although
    // the superuser could write into it; the reason names the folder.
    struct stat folderInfo {};
    struct statvfs mount {};
    if (::stat(folder.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode) &&
        ((folderInfo.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         (::statvfs(folder.c_str(), &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0))) {
        reason = "the folder " + folder + " is read-only";
        if (pbNoTemporary != nullptr) {
            *pbNoTemporary = true;
        }
        return false;
    }
    // A read-only file is not replaced, although its folder would let the rename over it
    // through (the write bits are asked too: the superuser may write any file).
    struct stat existing {};
    // A target that does not exist yet passes this check; the save then creates it.
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
         ::access(target.c_str(), W_OK) != 0)) {
        reason = "the file is read-only";
        return false;
    }
    RemoveStaleTemporaries(replaced);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + "/." + base + "." + std::to_string(::getpid()) + "." +
                    std::to_string(attempt) + ".tmp";
        // O_EXCL refuses a name that is already taken, so no existing file is opened or
        // overwritten; the next number is tried, up to 100 of them. Any other error would repeat
        // for each number and ends the search.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        reason = "no temporary file can be made in " + folder + ": " + std::strerror(errno);
        if (pbNoTemporary != nullptr) {
            *pbNoTemporary = true;
        }
        return false;
    }
    bool ok = true;
    int nError = 0;
    {
        CReplacementFile file(fd);
        try {
            write(file);
        } catch (...) {
            // No recorded write error means the exception came from the writer's own work and not
            // from the disk.
            if (file.Error() == 0) {
                // The writer itself failed: no file is replaced, and the writer's error
                // goes on to the caller.
                ::close(fd);
                ::unlink(temporary.c_str());
                throw;
            }
            ok = false;
            nError = file.Error();
        }
    }
    struct stat old {};
    // The temporary was made with default permissions, so it takes over those of the file it
    // replaces, before the rename makes it visible. A new file has none to copy.
    if (ok && ::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) {
        ok = false;
        nError = errno;
    }
    // The content must be on the disk before the rename; otherwise a crash could leave the new
    // name on a file whose data had not arrived.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        nError = errno;
    }
    // The descriptor is closed on failure too, but an earlier error is kept as the reason.
    if (::close(fd) != 0 && ok) {
        ok = false;
        nError = errno;
    }
    // Both names are in one folder, so the rename replaces the target in a single step: another
    // program sees either the old file or the new one, not a mixture.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        ok = false;
        nError = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        reason = std::strerror(nError);
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The replacement has already taken place, so a folder that cannot be opened or synced does
    // not turn the result into a failure.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}
