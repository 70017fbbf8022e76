// Files: a buffered file on disk and a file in memory, behind one interface that the
// archive, the MIDI file reader and writer and the configuration code use.
#pragma once

#include "platform/core/Types.h"

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A failed file operation. The message names the path and the system's reason.
class CFileException : public std::runtime_error {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        accessDenied,
        invalidFile,
        badSeek,
        hardIO,
        diskFull,
        endOfFile
    };
    CFileException(Cause cause, std::string path, int osError, const std::string& message);
    // An empty report (cause none), to be filled by Open's error argument.
    CFileException();

    Cause m_cause;
    std::string m_strFileName;
    int m_lOsError; // errno, 0 when none
};

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020, // advisory: an exclusive-write lock where the system has one
        modeCreate = 0x1000,     // create, or truncate an existing file
        modeNoTruncate = 0x2000, // with modeCreate: keep an existing file's contents
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Opens a file on disk. On failure answers false and, when given, fills *pError.
    virtual bool Open(const std::string& path, UINT openFlags, CFileException* pError = nullptr);
    // Reads up to count bytes; answers the number read (0 at the end). Throws on an error.
    virtual UINT Read(void* buffer, UINT count);
    // Writes all bytes or throws.
    virtual void Write(const void* buffer, UINT count);
    // Moves the position; throws CFileException(badSeek) naming the path on failure.
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void Flush();
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();

    bool IsOpen() const;
    const std::string& GetFilePath() const { return m_strFileName; }

protected:
    std::string m_strFileName;

private:
    friend class CMemFile;

    void FlushWrite();
    void DropReadAhead();
    void CloseDescriptor() noexcept;
    int ReleaseDescriptor() noexcept;
    UINT ReadDescriptor(void* buffer, size_t count);
    void WriteDescriptor(const void* buffer, size_t count);
    void CheckOpen(const char* action) const;
    [[noreturn]] void Fail(CFileException::Cause cause, int osError, const char* action) const;

    int m_fd = -1;
    bool m_isMemory = false; // a CMemFile, which is always open
    bool m_canWrite = false;
    std::vector<BYTE> m_buffer; // read-ahead or pending writes
    size_t m_bufPos = 0;        // read: next byte in m_buffer; write: unused
    size_t m_bufLen = 0;        // read: bytes read ahead; write: bytes pending
    bool m_bufferHoldsWrites = false;
    ULONGLONG m_filePos = 0; // position of the file descriptor
};

// A growable file in memory. It can also read over a block it does not own.
class CMemFile : public CFile {
public:
    explicit CMemFile(UINT growBytes = 1024);
    // Reads over (and, when growBytes > 0, writes into a copy of) an existing block.
    CMemFile(const BYTE* data, size_t size, UINT growBytes = 0);
    ~CMemFile() override;

    bool Open(const std::string& path, UINT openFlags, CFileException* pError = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void Flush() override {}
    void Close() override;
    void Abort() override;

    const BYTE* GetData() const;
    // Hands over the contents and empties the file.
    std::vector<BYTE> Detach();

private:
    std::vector<BYTE> m_owned;
    const BYTE* m_external = nullptr;
    size_t m_externalSize = 0;
    size_t m_pos = 0;
    UINT m_growBytes;
};

// Writes the bytes as the whole file at the path: a temporary file in the same folder is
// written, flushed and renamed over the old file (a symbolic link stays and its target is
// replaced). A read-only file is refused. On failure the old file is left as it was and
// reason says why: the system's text, "the file is read-only", or, when no temporary file
// could be made (*pbNoTemporary set), which folder refused. Each replacement first removes
// what earlier ones of the same file left behind when their process was killed (see
// RemoveStaleReplaceTemporaries).
bool ReplaceFileContent(const std::string& path, const std::vector<BYTE>& bytes,
                        std::string& reason, bool* pbNoTemporary = nullptr);
// The same with the new contents written by write into the temporary file as they are
// made, so they are never all in memory at once. A write to the disk that fails makes the
// replacement fail with the system's reason; anything else that write throws is thrown
// on, once the temporary file is removed (the old file is left as it was).
bool ReplaceFileContentWith(const std::string& path, const std::function<void(CFile&)>& write,
                            std::string& reason, bool* pbNoTemporary = nullptr);

// Removes the temporary files that replacements of the file at the path left beside it
// (".<name>.<process>.<n>.tmp") when their process ended before the rename: regular files
// of this user whose process no longer runs. Nothing else is touched.
void RemoveStaleReplaceTemporaries(const std::string& path);
