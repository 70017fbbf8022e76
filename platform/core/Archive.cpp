// The binary archive: primitives, strings, counts and the object graph.
#include "platform/core/Archive.h"

#include "platform/core/Codec.h"
#include "platform/core/File.h"
#include "platform/core/PointerMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include <pthread.h>

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
constexpr DWORD kMaxMapCount = 0x7FFFFFFEu;
// Stored class names are shorter than this.
constexpr WORD kMaxClassNameLength = 64;
constexpr WORD kWideStringMarker = 0xFFFE;
// Long strings are read in pieces of this size, so a corrupt length fails at the end of
// the stream instead of allocating the whole length first.
constexpr size_t kStringChunk = 64 * 1024;
// Objects are read inside the records of the objects that refer to them first, so the
// reader recurses as deep as the file's references chain (a note tied through a thousand
// measures is a thousand levels). The reader stops when less than this much of the
// thread's stack is left, so a hostile file cannot run it off the end of the stack.
constexpr size_t kStackReserve = 512 * 1024;

// The lowest address the reader may reach on the calling thread's stack; null when the
// stack cannot be found.
const char* StackLimitOfThisThread() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return nullptr;
    }
    void* pLow = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &pLow, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok || size <= 2 * kStackReserve) {
        return nullptr;
    }
    return static_cast<const char*>(pLow) + kStackReserve;
}

void AppendUtf8CodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// UTF-16LE text as Windows-1252; characters the code page lacks become '?'.
std::string Cp1252FromUtf16(const BYTE* data, size_t units) {
    std::string utf8;
    utf8.reserve(units);
    for (size_t i = 0; i < units; ++i) {
        char32_t c = static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (c >= 0xD800 && c <= 0xDFFF) {
            const char32_t next =
                i + 1 < units ? static_cast<char32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8)) : 0;
            if (c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                c = 0xFFFD; // a lone surrogate
            }
        }
        AppendUtf8CodePoint(utf8, c);
    }
    return Utf8ToCp1252(utf8, '?');
}

template <class U> void StoreLE(BYTE* p, U v) {
    for (size_t i = 0; i < sizeof(U); ++i) {
        p[i] = static_cast<BYTE>(v >> (8 * i));
    }
}

template <class U> U LoadLE(const BYTE* p) {
    U v = 0;
    for (size_t i = 0; i < sizeof(U); ++i) {
        v = static_cast<U>(v | static_cast<U>(static_cast<U>(p[i]) << (8 * i)));
    }
    return v;
}

// Set while the load watch frees the objects of a failed load (CArchive::IsFreeingFailedLoad).
thread_local bool t_freeingFailedLoad = false;

} // namespace

bool CArchive::IsFreeingFailedLoad() {
    return t_freeingFailedLoad;
}

CArchiveException::CArchiveException(Cause cause, const std::string& message)
    : std::runtime_error(message), m_cause(cause) {}

struct CArchive::Impl {
    enum Kind : BYTE { objectEntry, classEntry, releasedEntry };
    // Beside the kind: an object the archive made for its record (and not one a reader
    // mapped), which a failed load frees.
    static constexpr std::uintptr_t kMadeHere = 4;
    // A class as a load index denotes it: the class and the schema its record gave.
    struct ClassRecord {
        const CRuntimeClass* pClass;
        UINT schema;
    };
    // What a load index denotes, in one word: an object's address, or the address of its
    // class record, with the kind in the two low bits and kMadeHere in the third (objects
    // and records lie on 8-byte bounds). Objects whose reader failed are released: their
    // index is dead, and their address stays for the release of a failed load. A long
    // song's load has tens of millions of indexes.
    using Entry = std::uintptr_t;
    static Entry EntryOf(const void* p, Kind kind) {
        return reinterpret_cast<std::uintptr_t>(p) | static_cast<std::uintptr_t>(kind);
    }
    static Kind KindOf(Entry e) { return static_cast<Kind>(e & 3u); }
    static const void* AddressOf(Entry e) {
        return reinterpret_cast<const void*>(e & ~static_cast<std::uintptr_t>(7u));
    }
    static CObject* MadeObjectOf(Entry e) {
        return (e & kMadeHere) != 0 && KindOf(e) != classEntry
                   ? const_cast<CObject*>(static_cast<const CObject*>(AddressOf(e)))
                   : nullptr;
    }

    std::vector<BYTE> buffer;
    // Loading: the unread bytes of the buffer. Storing: its free space. The pair of the
    // other direction stays empty, so a read while storing (and the reverse) takes the
    // checked slow path.
    BYTE* rdCur = nullptr;
    BYTE* rdEnd = nullptr;
    BYTE* wrCur = nullptr;
    BYTE* wrEnd = nullptr;
    bool closed = false;

    // Storing: the index of every class and object written (a null address is never
    // looked up, so it takes an index but no entry).
    CObjectIndexMap storeMap;
    DWORD storeCount = 1;
    // The load's indexes in 4 bytes each: the kind and kMadeHere go in the two bits of a
    // tag (a released object keeps its address only when the archive made it).
    struct IndexTable {
        enum Tag : unsigned { madeObject, mappedObject, classRecord, releasedObject };
        CTaggedAddressTable table;
        static unsigned TagOf(Entry e) {
            switch (KindOf(e)) {
            case objectEntry:
                return (e & kMadeHere) != 0 ? madeObject : mappedObject;
            case classEntry:
                return classRecord;
            default:
                return releasedObject;
            }
        }
        static const void* AddressKept(Entry e) {
            return KindOf(e) == releasedEntry && (e & kMadeHere) == 0 ? nullptr : AddressOf(e);
        }
        void PushBack(Entry e) { table.PushBack(AddressKept(e), TagOf(e)); }
        void Set(size_t i, Entry e) { table.Set(i, AddressKept(e), TagOf(e)); }
        Entry operator[](size_t i) const {
            const void* p = table.AddressAt(i);
            switch (table.TagAt(i)) {
            case madeObject:
                return EntryOf(p, objectEntry) | kMadeHere;
            case mappedObject:
                return EntryOf(p, objectEntry);
            case classRecord:
                return EntryOf(p, classEntry);
            default:
                return EntryOf(p, releasedEntry) | kMadeHere;
            }
        }
        size_t Size() const { return table.Size(); }
    };
    IndexTable loadArray;
    std::deque<ClassRecord> classRecords;

    bool lengthAsked = false;
    ULONGLONG length = ~0ULL;

    // Loading: every object made while an object is read (by the archive or by the
    // readers), in the order they were made, and those of them destroyed since. When a
    // read fails, the partly read objects may point anywhere (a damaged file can give any
    // object any neighbour), so their destructors must not walk them: each object is
    // released on its own instead, owners before what they made. The objects the archive
    // made for their records are those of the load's indexes from the first of the read
    // on, in the order they were made; the others are kept here, each with the count of
    // indexes given before it was made, so that a long song's load does not keep its
    // objects twice.
    struct Made {
        CObject* pOb;
        size_t nIndexesBefore;
    };
    struct LoadWatch : CObjectDeathWatch {
        const IndexTable* pIndexes = nullptr;
        size_t nFirstIndex = 0; // the first index of the outermost read
        CBlockTable<Made> created;
        std::unordered_set<const CObject*> destroyed;
        int nReading = 0;
        void ObjectCreated(CObject* pOb) override {
            if (nReading > 0) {
                created.PushBack(Made{pOb, pIndexes->Size()});
                if (!destroyed.empty()) {
                    destroyed.erase(pOb); // the address is in use again
                }
            }
        }
        // The archive made pOb for its record and gives it the next index: when pOb was
        // the last object made, it need not be kept here as well.
        void MadeForRecord(const CObject* pOb) {
            if (created.Size() > 0 && created[created.Size() - 1].pOb == pOb &&
                created[created.Size() - 1].nIndexesBefore == pIndexes->Size()) {
                created.PopBack();
            }
        }
        // Every object of made and of the indexes that the outermost read made, in the
        // order they were made (an object may come twice).
        template <class F> void ForEachMadeIn(const CBlockTable<Made>& made, F visit) const {
            size_t nIndex = nFirstIndex;
            const auto visitIndexesBelow = [&](size_t nEnd) {
                for (; nIndex < nEnd; ++nIndex) {
                    if (CObject* p = MadeObjectOf((*pIndexes)[nIndex])) {
                        visit(p);
                    }
                }
            };
            for (size_t i = 0; i < made.Size(); ++i) {
                visitIndexesBelow(made[i].nIndexesBefore);
                visit(made[i].pOb);
            }
            visitIndexesBelow(pIndexes->Size());
        }
        void ObjectDestroyed(const CObject* pOb) override {
            if (nReading > 0) {
                destroyed.insert(pOb);
            }
        }
        void Forget() {
            created.Clear();
            destroyed.clear();
        }
        void ReleaseAll() {
            CBlockTable<Made> objects;
            objects.Swap(created);
            const ObjectReleaseHook pHook = GetObjectReleaseHook();
            const bool wasFreeing = t_freeingFailedLoad;
            t_freeingFailedLoad = true;
            ++nReading; // deaths below are noted, so nothing is freed twice
            ForEachMadeIn(objects, [&](CObject* p) {
                if (destroyed.count(p) == 0) {
                    if (pHook != nullptr) {
                        pHook(p);
                    }
                    delete p;
                }
            });
            --nReading;
            t_freeingFailedLoad = wasFreeing;
            Forget();
        }
    };
    std::unique_ptr<LoadWatch> loadWatch;
    const char* stackLimit = nullptr;

    [[noreturn]] static void Throw(const CArchive& ar, CArchiveException::Cause cause,
                                   const std::string& what) {
        std::string message = what;
        if (ar.m_pFile != nullptr && !ar.m_pFile->GetFilePath().empty()) {
            message += " in \"" + ar.m_pFile->GetFilePath() + "\"";
        }
        throw CArchiveException(cause, message);
    }

    template <class U> void Put(CArchive& ar, U v) {
        if (static_cast<size_t>(wrEnd - wrCur) >= sizeof(U)) {
            StoreLE(wrCur, v);
            wrCur += sizeof(U);
            return;
        }
        BYTE bytes[sizeof(U)];
        StoreLE(bytes, v);
        ar.Write(bytes, sizeof(U));
    }

    template <class U> U Get(CArchive& ar) {
        if (static_cast<size_t>(rdEnd - rdCur) >= sizeof(U)) {
            const U v = LoadLE<U>(rdCur);
            rdCur += sizeof(U);
            return v;
        }
        BYTE bytes[sizeof(U)];
        ar.Read(bytes, sizeof(U));
        return LoadLE<U>(bytes);
    }

    void WriteIndex(CArchive& ar, DWORD index, DWORD bigFlag, WORD smallFlag) {
        if (index < kBigObjectTag) {
            Put<WORD>(ar, static_cast<WORD>(smallFlag | index));
        } else {
            Put<WORD>(ar, kBigObjectTag);
            Put<DWORD>(ar, bigFlag | index);
        }
    }

    void MapStored(const CArchive& ar, const void* p) {
        if (storeCount > kMaxMapCount) {
            Throw(ar, CArchiveException::genericException, "Too many objects");
        }
        if (p != nullptr) {
            storeMap.Assign(p, storeCount);
        }
        ++storeCount;
    }

    DWORD MapLoaded(const CArchive& ar, const void* p, Kind kind, UINT schema,
                    bool bMadeHere = false) {
        if (loadArray.Size() > kMaxMapCount) {
            Throw(ar, CArchiveException::genericException, "Too many objects");
        }
        if (kind == classEntry) {
            classRecords.push_back(ClassRecord{static_cast<const CRuntimeClass*>(p), schema});
            p = &classRecords.back();
        }
        if ((reinterpret_cast<std::uintptr_t>(p) & 7u) != 0) {
            Throw(ar, CArchiveException::genericException, "An object lies off its bounds");
        }
        loadArray.PushBack(EntryOf(p, kind) | (bMadeHere ? kMadeHere : 0));
        return static_cast<DWORD>(loadArray.Size() - 1);
    }

    // The objects from index on belong to a reader that failed; they are gone or owned
    // by objects that are gone.
    void ReleaseFrom(DWORD index) {
        for (size_t i = index; i < loadArray.Size(); ++i) {
            if (KindOf(loadArray[i]) == objectEntry) {
                loadArray.Set(i, (loadArray[i] & ~Entry{3}) | releasedEntry);
            }
        }
    }

    void MarkClosed() {
        closed = true;
        rdCur = rdEnd = wrCur = wrEnd = nullptr;
    }
};

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize)
    : m_impl(std::make_unique<Impl>()), m_pFile(pFile), m_loading((nMode & load) != 0) {
    if (pFile == nullptr) {
        throw CArchiveException(CArchiveException::genericException, "An archive needs a file");
    }
    m_impl->buffer.resize(nBufSize > 0 ? static_cast<size_t>(nBufSize) : 4096);
    if (m_loading) {
        m_impl->loadArray.PushBack(Impl::EntryOf(nullptr, Impl::objectEntry)); // 0 is null
        m_impl->rdCur = m_impl->rdEnd = m_impl->buffer.data();
        m_impl->loadWatch = std::make_unique<Impl::LoadWatch>();
        m_impl->loadWatch->pIndexes = &m_impl->loadArray;
        m_impl->stackLimit = StackLimitOfThisThread();
    } else {
        m_impl->wrCur = m_impl->buffer.data();
        m_impl->wrEnd = m_impl->buffer.data() + m_impl->buffer.size();
    }
}

CArchive::~CArchive() {
    if (!m_impl->closed) {
        try {
            Close();
        } catch (...) {
        }
    }
}

void CArchive::Flush() {
    Impl& im = *m_impl;
    if (im.closed) {
        return;
    }
    BYTE* const start = im.buffer.data();
    if (m_loading) {
        // Give back what was read ahead, so the file stands where the reading stopped.
        const size_t unread = static_cast<size_t>(im.rdEnd - im.rdCur);
        im.rdCur = im.rdEnd = start;
        if (unread > 0) {
            m_pFile->Seek(-static_cast<LONGLONG>(unread), CFile::current);
        }
    } else {
        const size_t pending = static_cast<size_t>(im.wrCur - start);
        im.wrCur = start;
        if (pending > 0) {
            m_pFile->Write(start, static_cast<UINT>(pending));
        }
    }
}

void CArchive::Close() {
    if (m_impl->closed) {
        return;
    }
    try {
        Flush();
    } catch (...) {
        m_impl->MarkClosed();
        throw;
    }
    m_impl->MarkClosed();
}

void CArchive::Abort() {
    m_impl->MarkClosed();
}

void CArchive::Read(void* buffer, UINT count) {
    Impl& im = *m_impl;
    if (!m_loading) {
        Impl::Throw(*this, CArchiveException::writeOnly, "Reading from an archive that stores");
    }
    if (im.closed) {
        Impl::Throw(*this, CArchiveException::genericException, "Reading a closed archive");
    }
    BYTE* out = static_cast<BYTE*>(buffer);
    const size_t ahead = std::min<size_t>(static_cast<size_t>(im.rdEnd - im.rdCur), count);
    if (ahead > 0) {
        std::memcpy(out, im.rdCur, ahead);
        im.rdCur += ahead;
    }
    size_t done = ahead;
    while (done < count) {
        const size_t wanted = count - done;
        if (wanted >= im.buffer.size()) {
            const UINT n = m_pFile->Read(out + done, static_cast<UINT>(wanted));
            if (n == 0) {
                Impl::Throw(*this, CArchiveException::endOfFile, "Unexpected end of file");
            }
            done += n;
            continue;
        }
        BYTE* const start = im.buffer.data();
        im.rdCur = im.rdEnd = start;
        const UINT n = m_pFile->Read(start, static_cast<UINT>(im.buffer.size()));
        if (n == 0) {
            Impl::Throw(*this, CArchiveException::endOfFile, "Unexpected end of file");
        }
        im.rdEnd = start + n;
        const size_t take = std::min<size_t>(n, wanted);
        std::memcpy(out + done, start, take);
        im.rdCur = start + take;
        done += take;
    }
}

void CArchive::Write(const void* buffer, UINT count) {
    Impl& im = *m_impl;
    if (m_loading) {
        Impl::Throw(*this, CArchiveException::readOnly, "Writing to an archive that loads");
    }
    if (im.closed) {
        Impl::Throw(*this, CArchiveException::genericException, "Writing to a closed archive");
    }
    if (count == 0) {
        return;
    }
    if (static_cast<size_t>(im.wrEnd - im.wrCur) < count) {
        Flush();
        if (count >= im.buffer.size()) {
            m_pFile->Write(buffer, count);
            return;
        }
    }
    std::memcpy(im.wrCur, buffer, count);
    im.wrCur += count;
}

// ---------------------------------------------------------------------------------------
// Primitives

CArchive& CArchive::operator<<(BYTE v) {
    m_impl->Put<BYTE>(*this, v);
    return *this;
}
CArchive& CArchive::operator<<(WORD v) {
    m_impl->Put<WORD>(*this, v);
    return *this;
}
CArchive& CArchive::operator<<(DWORD v) {
    m_impl->Put<DWORD>(*this, v);
    return *this;
}
CArchive& CArchive::operator<<(std::int16_t v) {
    m_impl->Put<WORD>(*this, static_cast<WORD>(v));
    return *this;
}
CArchive& CArchive::operator<<(std::int32_t v) {
    m_impl->Put<DWORD>(*this, static_cast<DWORD>(v));
    return *this;
}
CArchive& CArchive::operator<<(std::int8_t v) {
    m_impl->Put<BYTE>(*this, static_cast<BYTE>(v));
    return *this;
}
CArchive& CArchive::operator<<(char v) {
    m_impl->Put<BYTE>(*this, static_cast<BYTE>(v));
    return *this;
}
CArchive& CArchive::operator<<(ULONGLONG v) {
    m_impl->Put<ULONGLONG>(*this, v);
    return *this;
}
CArchive& CArchive::operator<<(LONGLONG v) {
    m_impl->Put<ULONGLONG>(*this, static_cast<ULONGLONG>(v));
    return *this;
}
CArchive& CArchive::operator<<(float v) {
    m_impl->Put<DWORD>(*this, std::bit_cast<DWORD>(v));
    return *this;
}
CArchive& CArchive::operator<<(double v) {
    m_impl->Put<ULONGLONG>(*this, std::bit_cast<ULONGLONG>(v));
    return *this;
}

CArchive& CArchive::operator>>(BYTE& v) {
    v = m_impl->Get<BYTE>(*this);
    return *this;
}
CArchive& CArchive::operator>>(WORD& v) {
    v = m_impl->Get<WORD>(*this);
    return *this;
}
CArchive& CArchive::operator>>(DWORD& v) {
    v = m_impl->Get<DWORD>(*this);
    return *this;
}
CArchive& CArchive::operator>>(std::int16_t& v) {
    v = static_cast<std::int16_t>(m_impl->Get<WORD>(*this));
    return *this;
}
CArchive& CArchive::operator>>(std::int32_t& v) {
    v = static_cast<std::int32_t>(m_impl->Get<DWORD>(*this));
    return *this;
}
CArchive& CArchive::operator>>(std::int8_t& v) {
    v = static_cast<std::int8_t>(m_impl->Get<BYTE>(*this));
    return *this;
}
CArchive& CArchive::operator>>(char& v) {
    v = static_cast<char>(m_impl->Get<BYTE>(*this));
    return *this;
}
CArchive& CArchive::operator>>(ULONGLONG& v) {
    v = m_impl->Get<ULONGLONG>(*this);
    return *this;
}
CArchive& CArchive::operator>>(LONGLONG& v) {
    v = static_cast<LONGLONG>(m_impl->Get<ULONGLONG>(*this));
    return *this;
}
CArchive& CArchive::operator>>(float& v) {
    v = std::bit_cast<float>(m_impl->Get<DWORD>(*this));
    return *this;
}
CArchive& CArchive::operator>>(double& v) {
    v = std::bit_cast<double>(m_impl->Get<ULONGLONG>(*this));
    return *this;
}

// ---------------------------------------------------------------------------------------
// Strings and counts

void CArchive::WriteString(const std::string& s) {
    const size_t n = s.size();
    if (n < 0xFF) {
        *this << static_cast<BYTE>(n);
    } else if (n < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(n);
    } else {
        if (n >= 0xFFFFFFFFu) {
            Impl::Throw(*this, CArchiveException::genericException, "Text too long to store");
        }
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(n);
    }
    // Written in pieces: Write takes a 32-bit count.
    for (size_t done = 0; done < n;) {
        const size_t piece = std::min<size_t>(n - done, 0x40000000u);
        Write(s.data() + done, static_cast<UINT>(piece));
        done += piece;
    }
}

std::string CArchive::ReadString() {
    Impl& im = *m_impl;
    bool wide = false;
    DWORD length = im.Get<BYTE>(*this);
    if (length == 0xFF) {
        WORD w = im.Get<WORD>(*this);
        if (w == kWideStringMarker) {
            wide = true;
            length = im.Get<BYTE>(*this);
            if (length == 0xFF) {
                w = im.Get<WORD>(*this);
                if (w == kWideStringMarker) {
                    Impl::Throw(*this, CArchiveException::genericException, "Bad length of a text");
                }
            }
        }
        if (length == 0xFF) {
            length = w < 0xFFFE ? w : im.Get<DWORD>(*this);
        }
    }

    const ULONGLONG bytes = wide ? 2ULL * length : length;
    if (bytes > BytesRemaining()) {
        Impl::Throw(*this, CArchiveException::endOfFile, "Unexpected end of file");
    }
    std::string raw;
    raw.reserve(static_cast<size_t>(std::min<ULONGLONG>(bytes, kStringChunk)));
    while (raw.size() < bytes) {
        const size_t done = raw.size();
        const size_t piece = static_cast<size_t>(std::min<ULONGLONG>(bytes - done, kStringChunk));
        raw.resize(done + piece);
        Read(raw.data() + done, static_cast<UINT>(piece));
    }
    if (!wide) {
        return raw;
    }
    return Cp1252FromUtf16(reinterpret_cast<const BYTE*>(raw.data()), length);
}

void CArchive::WriteCount(DWORD count) {
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        *this << static_cast<WORD>(0xFFFF) << count;
    }
}

DWORD CArchive::ReadCount() {
    const WORD w = m_impl->Get<WORD>(*this);
    return w != 0xFFFF ? w : m_impl->Get<DWORD>(*this);
}

// ---------------------------------------------------------------------------------------
// Objects

void CArchive::WriteObject(const CObject* pOb) {
    Impl& im = *m_impl;
    if (m_loading) {
        Impl::Throw(*this, CArchiveException::readOnly, "Writing to an archive that loads");
    }
    if (pOb == nullptr) {
        im.Put<WORD>(*this, kNullTag);
        return;
    }
    if (const DWORD nIndex = im.storeMap.Find(pOb); nIndex != 0) {
        im.WriteIndex(*this, nIndex, 0, 0);
        return;
    }

    const CRuntimeClass* pClass = pOb->GetRuntimeClass();
    if (!pClass->IsSerializable()) {
        Impl::Throw(*this, CArchiveException::badClass,
                    std::string("Objects of class ") + pClass->m_lpszClassName +
                        " cannot be stored");
    }
    if (const DWORD nIndex = im.storeMap.Find(pClass); nIndex != 0) {
        im.WriteIndex(*this, nIndex, kBigClassTag, kClassTag);
    } else {
        const size_t nameLength = std::strlen(pClass->m_lpszClassName);
        if (nameLength >= kMaxClassNameLength) {
            Impl::Throw(*this, CArchiveException::badClass,
                        std::string("Class name too long to store: ") + pClass->m_lpszClassName);
        }
        im.Put<WORD>(*this, kNewClassTag);
        im.Put<WORD>(*this, static_cast<WORD>(pClass->GetSchemaNumber()));
        im.Put<WORD>(*this, static_cast<WORD>(nameLength));
        Write(pClass->m_lpszClassName, static_cast<UINT>(nameLength));
        im.MapStored(*this, pClass);
    }
    // The index comes before the record, so the record can refer to its own object.
    im.MapStored(*this, pOb);
    const_cast<CObject*>(pOb)->Serialize(*this);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    Impl& im = *m_impl;
    if (!m_loading) {
        Impl::Throw(*this, CArchiveException::writeOnly, "Reading from an archive that stores");
    }

    const WORD tag = im.Get<WORD>(*this);
    const CRuntimeClass* pClass = nullptr;
    UINT schema = 0;
    if (tag == kNewClassTag) {
        const WORD storedSchema = im.Get<WORD>(*this);
        const WORD nameLength = im.Get<WORD>(*this);
        if (nameLength >= kMaxClassNameLength) {
            Impl::Throw(*this, CArchiveException::badClass, "Bad class name");
        }
        char name[kMaxClassNameLength];
        Read(name, nameLength);
        const std::string_view className(name, nameLength);
        pClass = CRuntimeClass::FromName(className);
        if (pClass == nullptr || !pClass->IsSerializable()) {
            Impl::Throw(*this, CArchiveException::badClass,
                        "Unknown class \"" + std::string(className) + "\"");
        }
        if ((pClass->GetSchemaNumber() & 0xFFFF) != storedSchema && !pClass->IsVersionable()) {
            Impl::Throw(*this, CArchiveException::badSchema,
                        "Class " + std::string(className) + " stored with schema " +
                            std::to_string(storedSchema) + ", expected " +
                            std::to_string(pClass->GetSchemaNumber()));
        }
        schema = storedSchema;
        im.MapLoaded(*this, pClass, Impl::classEntry, schema);
    } else {
        DWORD index = tag;
        bool classTag = false;
        if (tag == kBigObjectTag) {
            index = im.Get<DWORD>(*this);
            classTag = (index & kBigClassTag) != 0;
            index &= ~kBigClassTag;
        } else if ((tag & kClassTag) != 0) {
            classTag = true;
            index = tag & ~kClassTag;
        }
        if (index >= im.loadArray.Size()) {
            Impl::Throw(*this, CArchiveException::badIndex,
                        "Bad object index " + std::to_string(index));
        }
        const Impl::Entry entry = im.loadArray[index];
        if (Impl::KindOf(entry) != (classTag ? Impl::classEntry : Impl::objectEntry)) {
            Impl::Throw(*this, CArchiveException::badIndex,
                        "Bad object index " + std::to_string(index));
        }
        if (!classTag) {
            CObject* pOb =
                const_cast<CObject*>(static_cast<const CObject*>(Impl::AddressOf(entry)));
            // A reader freed the object already: a reference to it is a reference to
            // nothing.
            const Impl::LoadWatch& watch = *im.loadWatch;
            if (pOb != nullptr && !watch.destroyed.empty() && watch.destroyed.count(pOb) != 0) {
                Impl::Throw(*this, CArchiveException::badIndex,
                            "Object index " + std::to_string(index) + " refers to a freed object");
            }
            if (pOb != nullptr && pClassRefRequested != nullptr &&
                !pOb->IsKindOf(pClassRefRequested)) {
                Impl::Throw(*this, CArchiveException::badClass,
                            std::string("Object of class ") +
                                pOb->GetRuntimeClass()->m_lpszClassName + " where " +
                                pClassRefRequested->m_lpszClassName + " was expected");
            }
            return pOb;
        }
        const auto* pRecord = static_cast<const Impl::ClassRecord*>(Impl::AddressOf(entry));
        pClass = pRecord->pClass;
        schema = pRecord->schema;
    }

    if (pClassRefRequested != nullptr && !pClass->IsDerivedFrom(pClassRefRequested)) {
        Impl::Throw(*this, CArchiveException::badClass,
                    std::string("Object of class ") + pClass->m_lpszClassName + " where " +
                        pClassRefRequested->m_lpszClassName + " was expected");
    }
    const char probe = 0;
    if (im.stackLimit != nullptr && &probe < im.stackLimit) {
        Impl::Throw(*this, CArchiveException::genericException,
                    "The objects of the file are nested too deeply");
    }
    Impl::LoadWatch& watch = *im.loadWatch;
    // From here every object made belongs to the load until the outermost read returns.
    if (watch.nReading++ == 0) {
        watch.nFirstIndex = im.loadArray.Size();
    }
    const UINT savedSchema = m_nObjectSchema;
    CObject* pOb = nullptr;
    try {
        pOb = pClass->CreateObject();
        if (pOb == nullptr) {
            Impl::Throw(*this, CArchiveException::badClass,
                        std::string("Objects of class ") + pClass->m_lpszClassName +
                            " cannot be created");
        }
        // The index comes before the record, so the record can refer to its own object.
        watch.MadeForRecord(pOb);
        const DWORD index = im.MapLoaded(*this, pOb, Impl::objectEntry, 0, true);
        m_nObjectSchema = schema;
        try {
            pOb->Serialize(*this);
        } catch (...) {
            im.ReleaseFrom(index);
            throw;
        }
    } catch (...) {
        --watch.nReading;
        m_nObjectSchema = savedSchema;
        if (watch.nReading == 0) {
            watch.ReleaseAll();
        }
        throw;
    }
    --watch.nReading;
    if (watch.nReading == 0) {
        watch.Forget();
    }
    m_nObjectSchema = savedSchema;
    return pOb;
}

size_t CArchive::CountLiveObjectsOfLoad() const {
    if (!m_loading || m_impl->loadWatch == nullptr) {
        return 0;
    }
    const Impl::LoadWatch& watch = *m_impl->loadWatch;
    std::unordered_set<const CObject*> live;
    watch.ForEachMadeIn(watch.created, [&](const CObject* p) {
        if (watch.destroyed.count(p) == 0) {
            live.insert(p);
        }
    });
    return live.size();
}

void CArchive::MapObject(const CObject* pOb) {
    if (m_loading) {
        m_impl->MapLoaded(*this, pOb, Impl::objectEntry, 0);
    } else {
        m_impl->MapStored(*this, pOb);
    }
}

void CArchive::SetStoreParams(UINT nHashSize, UINT) {
    if (!m_loading) {
        m_impl->storeMap.Reserve(nHashSize);
    }
}

// The load's table grows in blocks: there is nothing to reserve.
void CArchive::SetLoadParams(UINT) {}

ULONGLONG CArchive::BytesRemaining() const {
    Impl& im = *m_impl;
    if (!m_loading || im.closed) {
        return ~0ULL;
    }
    if (!im.lengthAsked) {
        im.lengthAsked = true;
        try {
            im.length = m_pFile->GetLength();
        } catch (...) {
            im.length = ~0ULL;
        }
    }
    if (im.length == ~0ULL) {
        return ~0ULL;
    }
    ULONGLONG position = 0;
    try {
        position = m_pFile->GetPosition();
    } catch (...) {
        return ~0ULL;
    }
    const ULONGLONG inFile = im.length > position ? im.length - position : 0;
    return inFile + static_cast<ULONGLONG>(im.rdEnd - im.rdCur);
}
