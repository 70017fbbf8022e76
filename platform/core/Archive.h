// The binary archive of score files and of the MIDI device configuration.
//
// Byte layout (little-endian throughout):
//  - strings: a length byte n < 0xFF; or 0xFF and a word n < 0xFFFE; or 0xFF, 0xFFFF and
//    a dword n; then n 8-bit characters. Reading also accepts 0xFF 0xFFFE, the marker of
//    a UTF-16 string (then a length in the same forms and 2n bytes).
//  - counts: a word n < 0xFFFF, or 0xFFFF and a dword.
//  - objects: one index space for classes and objects, starting at 1 (0 is null). Tags
//    are words: 0x0000 null; 0xFFFF a new class record (schema word, name length word,
//    name) followed by the object; 0x8000|k an object of the class with index k; k a
//    reference to object k; 0x7FFF an escape followed by a dword that holds the index of
//    a reference, or 0x80000000|k for a class tag. An object's index is assigned before
//    its record is written or read, so a record can refer back to its own object.
//
// Ownership while loading: ReadObject hands a newly created object to its caller when
// it returns. When a reader throws, the outermost ReadObject frees every object that the
// load made (by the archive or by the readers) before it rethrows: each on its own, in the
// order they were made, with the release hook of Object.h applied first so that no
// destructor walks the partly read neighbours. A failed load so frees what it made exactly
// once, however the damaged file linked it. Nested objects are read only while enough of
// the thread's stack is left; deeper files fail as damaged.
#pragma once

#include "platform/core/Object.h"
#include "platform/core/Types.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

class CFile;

class CArchiveException : public std::runtime_error {
public:
    enum Cause {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema
    };
    CArchiveException(Cause cause, const std::string& message);

    Cause m_cause;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    ~CArchive(); // flushes a storing archive that was not closed or aborted (no throw)

    bool IsLoading() const { return m_loading; }
    bool IsStoring() const { return !m_loading; }
    CFile* GetFile() const { return m_pFile; }

    void Flush();
    void Close(); // flushes; the file stays open
    void Abort(); // drops buffered output without throwing

    // Raw blocks. Read throws CArchiveException(endOfFile) when fewer bytes remain.
    void Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);

    CArchive& operator<<(BYTE v);
    CArchive& operator<<(WORD v);
    CArchive& operator<<(DWORD v);
    CArchive& operator<<(std::int16_t v);
    CArchive& operator<<(std::int32_t v);
    CArchive& operator<<(std::int8_t v);
    CArchive& operator<<(char v);
    CArchive& operator<<(ULONGLONG v);
    CArchive& operator<<(LONGLONG v);
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    // A record states its widths: a bool would silently take some integer's width.
    CArchive& operator<<(bool) = delete;
    CArchive& operator>>(bool&) = delete;
    CArchive& operator<<(const std::string& s) {
        WriteString(s);
        return *this;
    }
    CArchive& operator<<(const CObject* pOb) {
        WriteObject(pOb);
        return *this;
    }

    CArchive& operator>>(BYTE& v);
    CArchive& operator>>(WORD& v);
    CArchive& operator>>(DWORD& v);
    CArchive& operator>>(std::int16_t& v);
    CArchive& operator>>(std::int32_t& v);
    CArchive& operator>>(std::int8_t& v);
    CArchive& operator>>(char& v);
    CArchive& operator>>(ULONGLONG& v);
    CArchive& operator>>(LONGLONG& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& s) {
        s = ReadString();
        return *this;
    }

    void WriteString(const std::string& s);
    std::string ReadString();

    void WriteCount(DWORD count);
    DWORD ReadCount();

    // Writes an object where it is first met and a reference afterwards; null as 0.
    void WriteObject(const CObject* pOb);
    // Reads an object or a reference. With pClassRefRequested, the object must be of
    // that class or derived from it (else badClass).
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);

    // The schema of the object being read, answered for the whole of its reader
    // (nested objects save and restore it); (UINT)-1 outside any object.
    UINT GetObjectSchema() const { return m_nObjectSchema; }
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // The schema of the song record being read, for the records that the song stores
    // inline without a schema of their own; the song's reader sets it before it reads its
    // fields. Kept per archive, so loads on other archives cannot change it. 0 until set.
    int GetSongFileSchema() const { return m_nSongFileSchema; }
    void SetSongFileSchema(int nSchema) { m_nSongFileSchema = nSchema; }

    // Registers an object as if it had been written or read (the next index).
    void MapObject(const CObject* pOb);
    // Sizing hints for the store map; they do not change the bytes.
    void SetStoreParams(UINT nHashSize = 2053, UINT nBlockSize = 128);
    void SetLoadParams(UINT nGrowBy = 1024);

    // Number of bytes left in the file when loading (bounds for counts read from the
    // stream), or ~0 when unknown.
    ULONGLONG BytesRemaining() const;

    // True while an archive of this thread frees the objects of a failed load, each on
    // its own (owners before what they made): a destructor then must neither follow nor
    // free the objects its object points at, which may be freed already or be anything a
    // damaged file named.
    static bool IsFreeingFailedLoad();
    // While an object is being read: how many distinct objects the load has made so far
    // that are still alive (a reader can so tell whether everything the file made stands
    // in the structure it built). 0 outside a read.
    size_t CountLiveObjectsOfLoad() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    CFile* m_pFile;
    bool m_loading;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    int m_nSongFileSchema = 0;
};

// Typed object reads and writes: ar >> pTrack reads an object of CTrack or a class
// derived from it; ar << pTrack writes it.
template <class T>
    requires std::is_base_of_v<CObject, T>
CArchive& operator>>(CArchive& ar, T*& pOb) {
    pOb = static_cast<T*>(ar.ReadObject(RUNTIME_CLASS(T)));
    return ar;
}

template <class T>
    requires std::is_base_of_v<CObject, T>
CArchive& operator<<(CArchive& ar, T* pOb) {
    ar.WriteObject(pOb);
    return ar;
}
