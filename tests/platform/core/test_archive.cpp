// The binary archive and the class registry, checked against streams built by hand from
// the format's rules.
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/Object.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Objects of the fixture classes alive now; a failed load must bring it back to zero.
int g_live = 0;

// A node owns its two children and refers to any object without owning it.
class CArchNode : public CObject {
    DECLARE_SERIAL(CArchNode)
public:
    CArchNode() { ++g_live; }
    // Delegates to the default constructor, so that a node made with a value is counted in g_live
    // once, as the destructor takes it off once.
    explicit CArchNode(WORD value) : CArchNode() { m_value = value; }
    // Deletes the children but not m_ref, which may point to the root, to the node itself or to an
    // object on a test's stack.
    ~CArchNode() override {
        delete m_first;
        delete m_second;
        --g_live;
    }
    // The record is the value, the two children and the reference, in the same order both ways.
    // The children are read as CArchNode, so another class there is refused with badClass, while
    // ReadObject(nullptr) accepts an object of any class for m_ref.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_value << m_first << m_second;
            ar.WriteObject(m_ref);
        } else {
            // The schema is noted here and again after the nested reads. A child may have been
            // stored with another schema, so the second note shows whether the archive restored
            // this object's own.
            m_schemaAtStart = ar.GetObjectSchema();
            ar >> m_value >> m_first >> m_second;
            m_ref = ar.ReadObject(nullptr);
            m_schemaAtEnd = ar.GetObjectSchema();
        }
    }

    WORD m_value = 0;
    CArchNode* m_first = nullptr;
    CArchNode* m_second = nullptr;
    CObject* m_ref = nullptr;
    UINT m_schemaAtStart = 0;
    UINT m_schemaAtEnd = 0;
};
// Schema 513 is 0x0201, the number that the hand-built streams give for this class. With
// VERSIONABLE_SCHEMA a record of another schema is also read, and the reader can ask which one it
// was.
IMPLEMENT_SERIAL(CArchNode, CObject, VERSIONABLE_SCHEMA | 513)

class CArchDerived : public CArchNode {
    DECLARE_SERIAL(CArchDerived)
public:
    // The base record comes first and the extra dword last, so a derived record is four words,
    // then the dword: value, first, second, reference, extra.
    void Serialize(CArchive& ar) override {
        CArchNode::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_extra;
        } else {
            ar >> m_extra;
        }
    }
    DWORD m_extra = 0;
};
IMPLEMENT_SERIAL(CArchDerived, CArchNode, VERSIONABLE_SCHEMA | 513)

// Reads its word, then waits until the other reader is inside its own object as well,
// and only then notes the schemas its archive answers. Not counted in g_live: two threads
// read these at once.
std::latch* g_pBothReading = nullptr;

class CArchPaced : public CObject {
    DECLARE_SERIAL(CArchPaced)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_value;
            return;
        }
        ar >> m_value;
        // Waits after the value is read and before the schemas are asked for. At that moment both
        // archives are inside an object, so a schema kept in shared state would already hold the
        // other reader's number for one of them.
        if (g_pBothReading != nullptr) {
            g_pBothReading->arrive_and_wait();
        }
        m_objectSchema = ar.GetObjectSchema();
        m_songFileSchema = ar.GetSongFileSchema();
    }
    WORD m_value = 0;
    UINT m_objectSchema = 0;
    int m_songFileSchema = 0;
};
IMPLEMENT_SERIAL(CArchPaced, CObject, VERSIONABLE_SCHEMA | 513)

// Not versionable: its stored schema must be 3.
class CArchLeaf : public CObject {
    DECLARE_SERIAL(CArchLeaf)
public:
    CArchLeaf() { ++g_live; }
    ~CArchLeaf() override { --g_live; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_text;
        } else {
            ar >> m_text;
        }
    }
    std::string m_text;
};
IMPLEMENT_SERIAL(CArchLeaf, CObject, 3)

// Owns its items; refers to other objects without owning them.
class CArchList : public CObject {
    DECLARE_SERIAL(CArchList)
public:
    CArchList() { ++g_live; }
    // Frees the items alone. The references may repeat items of this list, and deleting those as
    // well would free them twice.
    ~CArchList() override {
        for (CObject* p : m_items) {
            delete p;
        }
        --g_live;
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(static_cast<DWORD>(m_items.size()));
            for (CObject* p : m_items) {
                ar << p;
            }
            ar.WriteCount(static_cast<DWORD>(m_refs.size()));
            for (CObject* p : m_refs) {
                ar << p;
            }
        } else {
            DWORD n = ar.ReadCount();
            // The count comes from the stream and may be far too large, so the reservation is
            // bounded by what the stream can hold. An object takes at least a two-byte tag: with
            // 10 bytes left, a count of a million reserves room for 5.
            m_items.reserve(std::min<ULONGLONG>(n, ar.BytesRemaining() / 2));
            for (DWORD i = 0; i < n; ++i) {
                // The pointer enters the list when its read has returned. If a read throws, the
                // list holds the finished items and not the one that failed.
                m_items.push_back(ar.ReadObject(nullptr));
            }
            n = ar.ReadCount();
            for (DWORD i = 0; i < n; ++i) {
                m_refs.push_back(ar.ReadObject(nullptr));
            }
        }
    }
    std::vector<CObject*> m_items;
    std::vector<CObject*> m_refs;
};
IMPLEMENT_SERIAL(CArchList, CObject, VERSIONABLE_SCHEMA | 513)

// Makes a leaf in its constructor; its reader makes another and maps it, maps an object
// the load did not make (g_pOutsider), then reads a child. It owns the three.
CObject* g_pOutsider = nullptr;

class CArchMaker : public CObject {
    DECLARE_SERIAL(CArchMaker)
public:
    CArchMaker() : m_pOwn(new CArchLeaf) { ++g_live; }
    ~CArchMaker() override {
        delete m_pOwn;
        delete m_pMade;
        delete m_pChild;
        --g_live;
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // Nothing is written, so the stream for the reader below has to be built by hand.
            return;
        }
        m_pMade = new CArchLeaf;
        // Mapping gives the object the next index without a record in the stream. With the maker
        // as the stream's root, its class is 1, the maker 2, this leaf 3 and the outsider 4.
        ar.MapObject(m_pMade);
        ar.MapObject(g_pOutsider);
        // m_pChild is set when the read returns. If the child's record is cut short, it stays null
        // and the destructor cannot free the child, which leaves that to the archive.
        m_pChild = ar.ReadObject(nullptr);
    }
    CArchLeaf* m_pOwn;
    CArchLeaf* m_pMade = nullptr;
    CObject* m_pChild = nullptr;
};
IMPLEMENT_SERIAL(CArchMaker, CObject, VERSIONABLE_SCHEMA | 513)

// Serializable, but without a factory.
class CArchNoFactory : public CObject {
    DECLARE_DYNAMIC(CArchNoFactory)
};
// A schema makes the class serializable, while the null factory makes CreateObject answer null.
// Loading it must therefore fail with badClass, although its name is found in the registry.
QUILLORA_IMPLEMENT_RUNTIMECLASS(CArchNoFactory, "CArchNoFactory", CObject, 1u, nullptr)

// Creatable, but not serializable.
class CArchDynamic : public CObject {
    DECLARE_DYNCREATE(CArchDynamic)
};
IMPLEMENT_DYNCREATE(CArchDynamic, CObject)

const char kName63[] = "CArchName63____________________________________________________";
const char kName64[] = "CArchName64_____________________________________________________";
// sizeof counts the closing NUL, so 64 and 65 stand for names of 63 and 64 characters. These lie
// on the two sides of the limit: 63 can be stored and loaded, 64 is refused in both directions.
static_assert(sizeof(kName63) == 64 && sizeof(kName64) == 65);

class CArchName63 : public CObject {
    DECLARE_SERIAL(CArchName63)
};
// Registers the class under the given text instead of its C++ name, which is how a name of an
// exact length gets into the registry.
IMPLEMENT_SERIAL_NAMED(CArchName63, kName63, CObject, 1)

class CArchName64 : public CObject {
    DECLARE_SERIAL(CArchName64)
};
IMPLEMENT_SERIAL_NAMED(CArchName64, kName64, CObject, 1)

namespace ArchSpace {
class CArchSpaced : public CObject {
    DECLARE_SERIAL(CArchSpaced)
};
// The stored name is the bare "CArchSpaced". The namespace is not part of it, and a lookup with
// "ArchSpace::" in front finds nothing.
IMPLEMENT_SERIAL(CArchSpaced, CObject, 1)
} // namespace ArchSpace

// A stream built by hand.
struct Bytes {
    // The bytes gathered so far. The methods below append to them and return the object itself, so
    // that a record can be written as one chain of calls.
    std::vector<BYTE> v;
    Bytes& b(BYTE x) {
        v.push_back(x);
        return *this;
    }
    // Low byte first, so 0x0201 becomes 01 02. The dword form builds on this and puts the low word
    // first: 0x12345678 becomes 78 56 34 12.
    Bytes& w(WORD x) { return b(static_cast<BYTE>(x)).b(static_cast<BYTE>(x >> 8)); }
    Bytes& w(std::initializer_list<WORD> words) {
        for (WORD x : words) {
            w(x);
        }
        return *this;
    }
    Bytes& d(DWORD x) { return w(static_cast<WORD>(x)).w(static_cast<WORD>(x >> 16)); }
    Bytes& raw(std::string_view s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // A new class record.
    Bytes& cls(WORD schema, std::string_view name) {
        // The record is the marker word 0xFFFF, the schema, the length of the name and the name
        // without a closing NUL. It holds no index: the class takes the next number from its place
        // in the stream, and its first object the one after.
        return w(0xFFFF).w(schema).w(static_cast<WORD>(name.size())).raw(name);
    }
};

// Comparing streams as spaced hex text makes a failed expectation show the differing bytes.
std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (BYTE x : bytes) {
        s += digits[x >> 4];
        s += digits[x & 15];
        s += ' ';
    }
    return s;
}

// Runs the writer on a storing archive and returns the bytes. The archive is closed and destroyed
// before Detach, because until then the last bytes may still be in its buffer.
std::vector<BYTE> Store(const std::function<void(CArchive&)>& write, int bufSize = 4096) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store, bufSize);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

// Runs the reader on a loading archive over the bytes. The archive is declared after the file and
// so is destroyed first, while the file it reads from still exists.
void Load(const std::vector<BYTE>& bytes, const std::function<void(CArchive&)>& read,
          int bufSize = 4096) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, bufSize);
    read(ar);
}

// Loads one object of class T, or null for a null tag, and hands it to the caller. It also checks
// that the archive is outside any object again, where the schema is -1, and that no byte is left
// over. An exception from the read passes through to the caller.
template <class T> std::unique_ptr<T> LoadRoot(const std::vector<BYTE>& bytes, int bufSize = 4096) {
    std::unique_ptr<T> root;
    Load(
        bytes,
        [&](CArchive& ar) {
            T* p = nullptr;
            ar >> p;
            root.reset(p);
            EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1));
            EXPECT_EQ(ar.BytesRemaining(), 0u) << "the whole stream is one object";
        },
        bufSize);
    return root;
}

// The archive's small buffer sizes make every primitive straddle a refill.
const int kBufferSizes[] = {1, 3, 4096};

class ArchiveTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so objects on the stack and in smart
    // pointers are no longer counted. A positive count means a leak, a negative one a second
    // delete.
    void TearDown() override { EXPECT_EQ(g_live, 0) << "objects leaked or deleted twice"; }
};

// ---------------------------------------------------------------------------------------
// Registry

TEST_F(ArchiveTest, RegistryFindsClassesByTheirExactStoredName) {
    EXPECT_EQ(CRuntimeClass::FromName("CArchNode"), RUNTIME_CLASS(CArchNode));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CArchSpaced"), RUNTIME_CLASS(ArchSpace::CArchSpaced));
    EXPECT_EQ(CRuntimeClass::FromName(kName63), RUNTIME_CLASS(CArchName63));
    // Names that come close to a registered one: other case, a trailing space, a namespace in
    // front, and no name at all. A lookup that folded case or trimmed would find the first two.
    for (const char* missing : {"carchnode", "CArchNode ", "ArchSpace::CArchSpaced", ""}) {
        EXPECT_EQ(CRuntimeClass::FromName(missing), nullptr) << missing;
    }
}

// The root of the hierarchy can be found by name, yet it has no base, no schema to store and no
// factory. The null base is where a walk up the classes ends.
TEST_F(ArchiveTest, ObjectBaseIsNotSerializable) {
    const CRuntimeClass* base = RUNTIME_CLASS(CObject);
    EXPECT_STREQ(base->m_lpszClassName, "CObject");
    EXPECT_FALSE(base->IsSerializable());
    EXPECT_EQ(base->m_pBaseClass, nullptr);
    EXPECT_EQ(base->CreateObject(), nullptr);
}

TEST_F(ArchiveTest, ClassesKnowTheirSchemaBaseAndFactory) {
    const CRuntimeClass* derived = RUNTIME_CLASS(CArchDerived);
    EXPECT_TRUE(derived->IsVersionable());
    // The number comes back without the versionable flag that was combined with it in the class's
    // registration.
    EXPECT_EQ(derived->GetSchemaNumber(), 513u);
    EXPECT_FALSE(RUNTIME_CLASS(CArchLeaf)->IsVersionable());
    EXPECT_FALSE(RUNTIME_CLASS(CArchDynamic)->IsSerializable());
    EXPECT_TRUE(RUNTIME_CLASS(CArchNoFactory)->IsSerializable());
    EXPECT_EQ(RUNTIME_CLASS(CArchNoFactory)->CreateObject(), nullptr);
    const CArchNoFactory noFactory;
    EXPECT_TRUE(noFactory.IsSerializable());

    EXPECT_TRUE(derived->IsDerivedFrom(RUNTIME_CLASS(CArchNode)));
    EXPECT_TRUE(derived->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    // A class counts as derived from itself. A null class is answered with false.
    EXPECT_TRUE(derived->IsDerivedFrom(derived));
    EXPECT_FALSE(RUNTIME_CLASS(CArchNode)->IsDerivedFrom(derived));
    EXPECT_FALSE(RUNTIME_CLASS(CArchLeaf)->IsDerivedFrom(RUNTIME_CLASS(CArchNode)));
    EXPECT_FALSE(derived->IsDerivedFrom(nullptr));

    std::unique_ptr<CObject> made(derived->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsExactly(derived));
    EXPECT_FALSE(made->IsExactly(RUNTIME_CLASS(CArchNode)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CArchNode)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(CArchLeaf)));
    std::unique_ptr<CObject> dynamic(RUNTIME_CLASS(CArchDynamic)->CreateObject());
    EXPECT_TRUE(dynamic != nullptr && dynamic->IsExactly(RUNTIME_CLASS(CArchDynamic)));
}

// ---------------------------------------------------------------------------------------
// Primitives, strings, counts

TEST_F(ArchiveTest, PrimitivesAreLittleEndian) {
    // In order: byte 12, word 56 34, dword DE BC 9A 78, then -2, -3 and -4 in two, four and one
    // bytes, the letter 5A, the two eight-byte numbers, 1.5f as 00 00 C0 3F, -2.25 ending in 02
    // C0, and the raw block. That makes 46 bytes with no padding between the values.
    const std::vector<BYTE> expected = {0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFD,
                                        0xFF, 0xFF, 0xFF, 0xFC, 0x5A, 0x08, 0x07, 0x06, 0x05, 0x04,
                                        0x03, 0x02, 0x01, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xFF, 0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x02, 0xC0, 0xAA, 0xBB, 0xCC};
    for (int bufSize : kBufferSizes) {
        const auto bytes = Store(
            [](CArchive& ar) {
                ar << BYTE{0x12} << WORD{0x3456} << DWORD{0x789ABCDE} << std::int16_t{-2}
                   << std::int32_t{-3} << std::int8_t{-4} << 'Z' << ULONGLONG{0x0102030405060708}
                   << LONGLONG{-5} << 1.5f << -2.25;
                const BYTE block[] = {0xAA, 0xBB, 0xCC};
                ar.Write(block, 3);
            },
            bufSize);
        EXPECT_EQ(Hex(bytes), Hex(expected)) << "buffer " << bufSize;

        Load(
            bytes,
            [](CArchive& ar) {
                BYTE b;
                WORD w;
                DWORD d;
                std::int16_t i16;
                std::int32_t i32;
                std::int8_t i8;
                char c;
                ULONGLONG u64;
                LONGLONG i64;
                float f;
                double g;
                ar >> b >> w >> d >> i16 >> i32 >> i8 >> c >> u64 >> i64 >> f >> g;
                EXPECT_EQ(b, 0x12);
                EXPECT_EQ(w, 0x3456);
                EXPECT_EQ(d, 0x789ABCDEu);
                EXPECT_EQ(i16, -2);
                EXPECT_EQ(i32, -3);
                EXPECT_EQ(i8, -4);
                EXPECT_EQ(c, 'Z');
                EXPECT_EQ(u64, 0x0102030405060708u);
                EXPECT_EQ(i64, -5);
                EXPECT_EQ(f, 1.5f);
                EXPECT_EQ(g, -2.25);
                BYTE block[4] = {};
                ar.Read(block, 3);
                EXPECT_EQ(block[2], 0xCC);
                EXPECT_EQ(ar.BytesRemaining(), 0u);
                // All 46 bytes are used up, so a single byte more must throw endOfFile instead of
                // answering a stale or zero value.
                try {
                    ar >> b;
                    ADD_FAILURE() << "read past the end";
                } catch (const CArchiveException& e) {
                    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
                }
            },
            bufSize);
    }
}

TEST_F(ArchiveTest, StringsUseTheShortestLengthForm) {
    struct Case {
        size_t length;
        std::vector<BYTE> prefix;
    };
    // A length up to 254 takes one byte. From 255 to 0xFFFD it is FF and a word. From 0xFFFE on it
    // is FF, the word FFFF and a dword, because as a word 0xFFFE marks wide text and 0xFFFF
    // announces the dword.
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x10000, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(c.length, '\0');
        for (size_t i = 0; i < c.length; ++i) {
            text[i] = static_cast<char>(i * 7); // every byte value, NUL included
        }
        const auto bytes = Store([&](CArchive& ar) { ar << text; });
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << "length " << c.length;
        EXPECT_EQ(Hex(std::vector<BYTE>(bytes.begin(), bytes.begin() + c.prefix.size())),
                  Hex(c.prefix))
            << "length " << c.length;
        // Compared inside EXPECT_TRUE, so a mismatch does not print two texts of up to 65536
        // characters.
        EXPECT_TRUE(std::string(bytes.begin() + c.prefix.size(), bytes.end()) == text);
        Load(
            bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadString(), text); }, 3);
    }
}

TEST_F(ArchiveTest, WideStringsReadAsWindows1252) {
    struct Case {
        const char* name;
        Bytes stream;
        std::string expected;
    };
    // Wide text starts with FF and the word FFFE. The length then follows in the same three forms
    // as for narrow text, here FF with the word 300, and counts 16-bit units, not bytes.
    Bytes longForm = Bytes().b(0xFF).w(0xFFFE).b(0xFF).w(300);
    Bytes dwordForm = Bytes().b(0xFF).w(0xFFFE).b(0xFF).w(0xFFFF).d(2).w('o').w('k');
    // The units must be added before the table below is made, since the table takes a copy of the
    // stream.
    for (int i = 0; i < 300; ++i) {
        longForm.w('a');
    }
    // The euro 0x20AC becomes byte 0x80, and a character that the code page lacks becomes one
    // question mark. A surrogate pair takes two units of the length but gives one mark, so four
    // units read as "x?y". Unit 0x81 keeps its value because the code page leaves that byte
    // undefined; unit 0x80 cannot, as that byte is the euro.
    const Case cases[] = {
        {"empty", Bytes().b(0xFF).w(0xFFFE).b(0), ""},
        {"Latin-1 and the euro", Bytes().b(0xFF).w(0xFFFE).b(3).w('A').w(0xE9).w(0x20AC),
         "A\xE9\x80"},
        {"outside the code page", Bytes().b(0xFF).w(0xFFFE).b(2).w(0x0416).w(0x2603), "??"},
        {"surrogate pair is one character",
         Bytes().b(0xFF).w(0xFFFE).b(4).w('x').w(0xD83D).w(0xDE00).w('y'), "x?y"},
        {"lone surrogates", Bytes().b(0xFF).w(0xFFFE).b(3).w(0xD800).w('z').w(0xDC00), "?z?"},
        {"undefined bytes are C1 controls", Bytes().b(0xFF).w(0xFFFE).b(2).w(0x81).w(0x80),
         "\x81?"},
        {"word length", longForm, std::string(300, 'a')},
        {"dword length", dwordForm, "ok"},
    };
    for (const Case& c : cases) {
        Load(c.stream.v, [&](CArchive& ar) {
            EXPECT_EQ(ar.ReadString(), c.expected) << c.name;
            EXPECT_EQ(ar.BytesRemaining(), 0u) << c.name;
        });
    }
}

TEST_F(ArchiveTest, CountsUseAWordOrAnEscapedDword) {
    struct Case {
        DWORD count;
        std::vector<BYTE> bytes;
    };
    // A count up to 0xFFFE is a plain word. 0xFFFF is the escape, so that count itself already
    // needs the dword: six bytes in all. Unlike the length of a text, a count has no special
    // meaning for 0xFFFE.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        const auto bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(Hex(bytes), Hex(c.bytes)) << c.count;
        Load(bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

// ---------------------------------------------------------------------------------------
// Objects

// Root 7 (index 2, after its class at 1) holds child 8 (3), which refers back to the
// root, and child 9 (4), of the same class; the root refers to itself from inside its
// own record.
std::vector<BYTE> GraphStream() {
    Bytes s;
    s.cls(0x0201, "CArchNode").w(7); // root: class record, value
    s.w({0x8001, 8, 0, 0, 2});       // first: class tag, value, no children, root
    s.w({0x8001, 9, 0, 0, 0});       // second
    s.w(2);                          // the root's reference to itself
    return s.v;
}

TEST_F(ArchiveTest, ObjectGraphMatchesTheHandBuiltStream) {
    // The root is on the stack and its children are on the heap, because its destructor deletes
    // them. The references back to the root are not owned, so the cycle is not freed twice.
    CArchNode root(7);
    root.m_first = new CArchNode(8);
    root.m_second = new CArchNode(9);
    root.m_first->m_ref = &root;
    root.m_ref = &root;
    for (int bufSize : kBufferSizes) {
        EXPECT_EQ(Hex(Store([&](CArchive& ar) { ar << &root; }, bufSize)), Hex(GraphStream()));

        const auto loaded = LoadRoot<CArchNode>(GraphStream(), bufSize);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_value, 7);
        // This holds because the root has its index before its own Serialize runs. If it were
        // numbered after its record was read, the tag 2 inside the record would refer to nothing.
        EXPECT_EQ(loaded->m_ref, loaded.get());
        ASSERT_TRUE(loaded->m_first != nullptr && loaded->m_second != nullptr);
        EXPECT_EQ(loaded->m_first->m_value, 8);
        EXPECT_EQ(loaded->m_first->m_ref, loaded.get());
        EXPECT_EQ(loaded->m_second->m_value, 9);
        EXPECT_EQ(loaded->m_second->m_ref, nullptr);
        EXPECT_EQ(loaded->m_schemaAtStart, 513u);
        EXPECT_EQ(loaded->m_second->m_schemaAtEnd, 513u);
        EXPECT_EQ(Hex(Store([&](CArchive& ar) { ar << loaded.get(); }, bufSize)),
                  Hex(GraphStream()))
            << "write, read, write gives the same bytes";
    }
}

TEST_F(ArchiveTest, NullIsTheZeroTag) {
    // Null has no class record and takes no index. On loading it passes a typed read too, and the
    // result is a null pointer.
    EXPECT_EQ(Hex(Store([](CArchive& ar) { ar.WriteObject(nullptr); })), "00 00 ");
    EXPECT_EQ(LoadRoot<CArchNode>({0x00, 0x00}), nullptr);
}

TEST_F(ArchiveTest, SchemaIsPerClassAndHoldsForTheWholeReader) {
    // A node stored with schema 456 holds two derived nodes of schema 300: the second
    // carries only the class tag and still reads with 300.
    Bytes s;
    // Indices: node class 1, root 2, derived class 3, first child 4, second child 5. The tag
    // 0x8003 is thus the class bit with index 3, and the closing zero word is the root's own
    // reference. A derived object is accepted where a CArchNode is asked for.
    s.cls(456, "CArchNode").w(1);
    s.cls(300, "CArchDerived").w({2, 0, 0, 0}).d(0xCAFE);
    s.w({0x8003, 3, 0, 0, 0}).d(0xF00D);
    s.w(0);
    const auto bytes = s.v;
    const auto root = LoadRoot<CArchNode>(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsExactly(RUNTIME_CLASS(CArchNode)));
    EXPECT_EQ(root->m_schemaAtStart, 456u);
    EXPECT_EQ(root->m_schemaAtEnd, 456u) << "restored after the nested reads";
    for (CArchNode* child : {root->m_first, root->m_second}) {
        ASSERT_TRUE(child != nullptr && child->IsExactly(RUNTIME_CLASS(CArchDerived)));
        EXPECT_EQ(child->m_schemaAtStart, 300u);
        EXPECT_EQ(child->m_schemaAtEnd, 300u);
    }
    EXPECT_EQ(static_cast<CArchDerived*>(root->m_second)->m_extra, 0xF00Du);
}

TEST_F(ArchiveTest, TwoArchivesReadingAtOnceEachAnswerTheirOwnSchemas) {
    // Two loads at once (a second document, or a song read inside another's command): each
    // has begun its object, with its own schemas, before either asks its archive for them.
    Bytes first;
    first.cls(456, "CArchPaced").w(1);
    Bytes second;
    second.cls(300, "CArchPaced").w(2);
    const auto read = [](const std::vector<BYTE>& bytes, int nSongFileSchema,
                         std::unique_ptr<CArchPaced>& out) {
        CMemFile file(bytes.data(), bytes.size());
        CArchive ar(&file, CArchive::load);
        // Must be set before the read, because the object asks for it inside its Serialize.
        ar.SetSongFileSchema(nSongFileSchema);
        CArchPaced* p = nullptr;
        ar >> p;
        out.reset(p);
    };
    // Counts to two, one arrival for each reader. The global is set before the second thread
    // starts, so both see it.
    std::latch bothReading(2);
    g_pBothReading = &bothReading;
    std::unique_ptr<CArchPaced> a;
    std::unique_ptr<CArchPaced> b;
    // A thread copies its arguments, so the output pointer has to be passed through std::ref for
    // the result to reach b.
    std::thread other(read, std::cref(second.v), 505, std::ref(b));
    read(first.v, 430, a);
    // The results may be looked at once the thread has ended. The latch is unhooked after that, so
    // that no later read waits on an object that is gone.
    other.join();
    g_pBothReading = nullptr;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->m_value, 1);
    EXPECT_EQ(a->m_objectSchema, 456u);
    EXPECT_EQ(a->m_songFileSchema, 430);
    EXPECT_EQ(b->m_value, 2);
    EXPECT_EQ(b->m_objectSchema, 300u);
    EXPECT_EQ(b->m_songFileSchema, 505);
}

// More objects than a tag word can count: references and class tags from index 0x7FFF on
// take the escape.
TEST_F(ArchiveTest, LargeIndicesTakeTheEscape) {
    // List 2 (class 1), leaf class 3, leaves 4 .. 4 + N - 1; node class 4 + N = 0x8000,
    // nodes 0x8001 and 0x8002.
    constexpr DWORD N = 0x7FFC;
    // The first N items are leaves, and item i has index i + 4. The last two are nodes: item N is
    // 0x8001 and item N + 1 is 0x8002. The three references sit around the limit: 0x7FFE still
    // fits a word, 0x7FFF is the first that does not, and 0x8002 lies beyond it.
    CArchList list;
    for (DWORD i = 0; i < N; ++i) {
        list.m_items.push_back(new CArchLeaf);
    }
    list.m_items.push_back(new CArchNode(1));
    list.m_items.push_back(new CArchNode(2));
    list.m_refs = {list.m_items[0x7FFE - 4], list.m_items[0x7FFF - 4], list.m_items[N + 1]};

    Bytes expected;
    expected.cls(0x0201, "CArchList").w(N + 2).cls(3, "CArchLeaf").b(0);
    for (DWORD i = 1; i < N; ++i) {
        expected.w(0x8003).b(0);
    }
    expected.cls(0x0201, "CArchNode").w(1).w(0).w(0).w(0);
    // The escape is the word 0x7FFF followed by a dword, in which the class bit moves to the top:
    // class index 0x8000 becomes 0x80008000. The index 0x7FFF needs the escape as well, because as
    // a plain word it would be the escape itself.
    expected.w(0x7FFF).d(0x80008000u).w(2).w(0).w(0).w(0);
    expected.w(3).w(0x7FFE).w(0x7FFF).d(0x7FFF).w(0x7FFF).d(0x8002);

    const auto bytes = Store([&](CArchive& ar) { ar << &list; });
    ASSERT_EQ(bytes.size(), expected.v.size());
    EXPECT_TRUE(bytes == expected.v);
    // The whole streams are compared above without printing them. This tail shows the part that
    // matters on a failure: the last nine leaves at 27 bytes, then 53 bytes with the two nodes and
    // the references.
    const size_t tail = 80;
    EXPECT_EQ(Hex(std::vector<BYTE>(bytes.end() - tail, bytes.end())),
              Hex(std::vector<BYTE>(expected.v.end() - tail, expected.v.end())));

    const auto loaded = LoadRoot<CArchList>(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->m_items.size(), N + 2);
    ASSERT_EQ(loaded->m_refs.size(), 3u);
    EXPECT_EQ(loaded->m_refs[0], loaded->m_items[0x7FFE - 4]);
    EXPECT_EQ(loaded->m_refs[1], loaded->m_items[0x7FFF - 4]);
    EXPECT_EQ(loaded->m_refs[2], loaded->m_items[N + 1]);
    EXPECT_TRUE(loaded->m_items[N + 1]->IsExactly(RUNTIME_CLASS(CArchNode)));
    EXPECT_TRUE(Store([&](CArchive& ar) { ar << loaded.get(); }) == bytes)
        << "write, read, write gives the same bytes";
}

TEST_F(ArchiveTest, MappedObjectsTakeTheNextIndex) {
    CArchNode outside;
    CArchNode root(5);
    root.m_ref = &outside;
    EXPECT_EQ(Hex(Store([&](CArchive& ar) {
                  // The mapped object takes index 1, so the class becomes 2 and the root 3. The
                  // root's reference is then the word 1, and the outside node's own content is not
                  // in the stream.
                  ar.MapObject(&outside);
                  ar << &root;
              })),
              Hex(Bytes().cls(0x0201, "CArchNode").w(5).w(0).w(0).w(1).v));

    Load(Bytes().cls(0x0201, "CArchNode").w(5).w(0).w(0).w(1).v, [&](CArchive& ar) {
        // The reader has to map the same objects in the same order as the writer, and before
        // reading. Otherwise the numbers in the stream would name other objects.
        ar.MapObject(&outside);
        CArchNode* p = nullptr;
        ar >> p;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_ref, &outside);
        delete p;
    });
}

// ---------------------------------------------------------------------------------------
// Failures

struct Corruption {
    const char* name;
    std::vector<BYTE> stream;
    CArchiveException::Cause cause;
    // Each read asks for this class (null: any); the last read is expected to fail.
    std::vector<const CRuntimeClass*> reads{RUNTIME_CLASS(CArchNode)};
};

// Reads as the case says and answers the cause of the failure (none when all reads pass).
CArchiveException::Cause ReadCorrupt(const Corruption& c, int bufSize) {
    std::vector<std::unique_ptr<CObject>> owned;
    CMemFile file(c.stream.data(), c.stream.size());
    CArchive ar(&file, CArchive::load, bufSize);
    try {
        for (const CRuntimeClass* pClass : c.reads) {
            CObject* p = ar.ReadObject(pClass);
            if (p != nullptr &&
                std::none_of(owned.begin(), owned.end(), [&](auto& o) { return o.get() == p; })) {
                owned.emplace_back(p);
            }
        }
    } catch (const CArchiveException& e) {
        // A failed read must also leave the archive outside any object, as a finished one does.
        EXPECT_EQ(ar.GetObjectSchema(), static_cast<UINT>(-1)) << c.name;
        return e.m_cause;
    }
    return CArchiveException::none;
}

TEST_F(ArchiveTest, CorruptStreamsGiveTypedErrors) {
    const std::string tooLongName = kName64;
    // In the node streams the class has index 1 and the root index 2. So {1, 0, 0, 1} is a root
    // whose reference names the class instead of an object, and 0x8002 a class tag that names the
    // root. The 64-character name is refused although such a class is registered, and the leaf's
    // schema 2 because that class accepts 3 alone.
    const Corruption cases[] = {
        {"empty stream", {}, CArchiveException::endOfFile},
        {"truncated class name", Bytes().w(0xFFFF).w(0x0201).w(9).raw("CArch").v,
         CArchiveException::endOfFile},
        {"second child truncated",
         Bytes().cls(0x0201, "CArchNode").w({1, 0x8001, 2, 0, 0, 0, 0x8001, 3, 0}).v,
         CArchiveException::endOfFile},
        {"text longer than the stream",
         Bytes().cls(3, "CArchLeaf").b(0xFF).w(0xFFFF).d(0x7FFFFFFF).raw("abc").v,
         CArchiveException::endOfFile,
         {nullptr}},
        {"unknown class name", Bytes().cls(1, "CArchNope").w(0).v, CArchiveException::badClass},
        {"unknown class in the second child",
         Bytes().cls(0x0201, "CArchNode").w({1, 0x8001, 2, 0, 0, 0}).cls(1, "CArchNope").v,
         CArchiveException::badClass},
        {"class name of 64 characters",
         Bytes().cls(1, tooLongName).v,
         CArchiveException::badClass,
         {nullptr}},
        {"class without a factory",
         Bytes().cls(1, "CArchNoFactory").v,
         CArchiveException::badClass,
         {nullptr}},
        {"class that is not serializable",
         Bytes().cls(0xFFFF, "CArchDynamic").v,
         CArchiveException::badClass,
         {nullptr}},
        {"wrong class for a typed read", Bytes().cls(3, "CArchLeaf").b(0).v,
         CArchiveException::badClass},
        {"wrong class for a typed child",
         Bytes().cls(0x0201, "CArchNode").w(1).cls(3, "CArchLeaf").b(0).v,
         CArchiveException::badClass},
        {"reference of the wrong class",
         Bytes().cls(3, "CArchLeaf").b(0).w(2).v,
         CArchiveException::badClass,
         {nullptr, RUNTIME_CLASS(CArchNode)}},
        {"reference out of range", Bytes().w(5).v, CArchiveException::badIndex},
        {"class tag out of range", Bytes().w(0x8005).v, CArchiveException::badIndex},
        {"class tag zero", Bytes().w(0x8000).v, CArchiveException::badIndex},
        {"escaped reference out of range", Bytes().w(0x7FFF).d(5).v, CArchiveException::badIndex},
        {"escaped class tag out of range", Bytes().w(0x7FFF).d(0x80000005u).v,
         CArchiveException::badIndex},
        {"reference to a class", Bytes().cls(0x0201, "CArchNode").w({1, 0, 0, 1}).v,
         CArchiveException::badIndex},
        {"class tag of an object", Bytes().cls(0x0201, "CArchNode").w({1, 0x8002}).v,
         CArchiveException::badIndex},
        {"schema of a class that is not versionable",
         Bytes().cls(2, "CArchLeaf").b(0).v,
         CArchiveException::badSchema,
         {nullptr}},
        {"two wide-text markers",
         Bytes().cls(3, "CArchLeaf").b(0xFF).w(0xFFFE).b(0xFF).w(0xFFFE).v,
         CArchiveException::genericException,
         {nullptr}},
    };
    for (const Corruption& c : cases) {
        for (int bufSize : kBufferSizes) {
            EXPECT_EQ(ReadCorrupt(c, bufSize), c.cause) << c.name << ", buffer " << bufSize;
            // Checked for each case and buffer size, so that a leak is reported with the stream
            // that caused it and not at the end of the test.
            EXPECT_EQ(g_live, 0) << c.name << ": objects leaked or deleted twice";
        }
    }
}

TEST_F(ArchiveTest, EveryTruncationIsEndOfFile) {
    // Nodes of two classes referring to each other, and a list of leaves with a long text.
    Bytes nested;
    nested.cls(456, "CArchNode").w(1);
    // The first child refers to the root, index 2, and the second to the first child, index 4. A
    // cut after the first child thus fails while finished objects already point to each other.
    nested.cls(300, "CArchDerived").w({2, 0, 0, 2}).d(0xCAFE);
    nested.w({0x8003, 3, 0, 0, 4}).d(0xF00D);
    nested.w(2);
    Bytes list;
    list.cls(0x0201, "CArchList").w(2);
    list.cls(3, "CArchLeaf").b(0xFF).w(300).raw(std::string(300, 'x'));
    list.w(0x8003).b(1).raw("y");
    // One reference, to index 4: the list's class is 1, the list 2, the leaf class 3 and the long
    // text's leaf 4.
    list.w({1, 4});
    const std::vector<BYTE> streams[] = {GraphStream(), nested.v, list.v};
    for (const auto& full : streams) {
        // The whole stream must load; otherwise the truncated ones might fail for another reason
        // than their length.
        ASSERT_NE(LoadRoot<CObject>(full), nullptr);
        // From the empty stream up to one byte short of the full one, so the cut falls inside
        // tags, names, lengths and values as well as between records.
        for (size_t length = 0; length < full.size(); ++length) {
            const Corruption c{"truncated",
                               std::vector<BYTE>(full.begin(), full.begin() + length),
                               CArchiveException::endOfFile,
                               {nullptr}};
            EXPECT_EQ(ReadCorrupt(c, 3), CArchiveException::endOfFile) << "length " << length;
            EXPECT_EQ(g_live, 0) << "length " << length;
        }
    }
}

TEST_F(ArchiveTest, ObjectsOfAFailedReaderCannotBeReferredTo) {
    // The leaf (index 2) fails; a later reference to it must not reach the deleted object.
    const auto bytes = Bytes().cls(3, "CArchLeaf").b(0xFF).w(0xFFFE).b(0xFF).w(0xFFFE).w(2).v;
    Load(bytes, [](CArchive& ar) {
        // The second wide-text marker makes the leaf's reader throw. What is left in the stream is
        // the word 2, which the next read takes as a reference.
        EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);
        try {
            ar.ReadObject(RUNTIME_CLASS(CArchLeaf));
            ADD_FAILURE() << "the reference was answered";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    });
}

TEST_F(ArchiveTest, AFailedLoadFreesWhatItMadeOnceAndNothingElse) {
    // The maker's child is cut short. Freed one by one, owners first: the maker (whose
    // destructor frees its own leaf, the leaf it made and its child, had it one), and
    // then the child the archive made; the mapped outsider stays.
    CArchLeaf outsider;
    g_pOutsider = &outsider;
    // The maker's class record is followed directly by its child, since the maker stores nothing
    // of its own. The child announces five characters and has two.
    const auto bytes = Bytes().cls(513, "CArchMaker").cls(3, "CArchLeaf").b(5).raw("ab").v;
    for (const int nBufSize : kBufferSizes) {
        SCOPED_TRACE(nBufSize);
        Load(
            bytes,
            [](CArchive& ar) {
                try {
                    ar.ReadObject(nullptr);
                    ADD_FAILURE() << "the cut record was read";
                } catch (const CArchiveException& e) {
                    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
                }
            },
            nBufSize);
        EXPECT_EQ(g_live, 1) << "only the outsider lives";
    }
    // The outsider is on this test's stack, so the global must not keep its address after the
    // test.
    g_pOutsider = nullptr;
}

// Writing must fail for a class that could not be loaded again: one that is not serializable, and
// one whose name is too long. The error comes when the object is stored, not when the file is next
// opened.
TEST_F(ArchiveTest, StoringRefusesWhatCannotBeRead) {
    CArchDynamic dynamic;
    CArchName64 longName;
    CArchName63 name63;
    for (const CObject* p :
         {static_cast<const CObject*>(&dynamic), static_cast<const CObject*>(&longName)}) {
        try {
            Store([&](CArchive& ar) { ar << p; });
            ADD_FAILURE() << p->GetRuntimeClass()->m_lpszClassName;
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badClass);
        }
    }
    const auto bytes = Store([&](CArchive& ar) { ar << &name63; });
    // Three words, namely the marker, the schema and the length of the name, then the 63
    // characters. The class adds no data of its own.
    EXPECT_EQ(bytes.size(), 6u + 63u);
    EXPECT_NE(LoadRoot<CArchName63>(bytes), nullptr);
}

TEST_F(ArchiveTest, DirectionIsChecked) {
    CMemFile file;
    CArchive storing(&file, CArchive::store);
    BYTE b = 0;
    try {
        storing >> b;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    EXPECT_THROW(storing.ReadObject(nullptr), CArchiveException);
    // A storing archive has no end to measure against and answers the largest value.
    EXPECT_EQ(storing.BytesRemaining(), ~0ULL);

    const BYTE data[] = {1, 2};
    CMemFile input(data, sizeof data);
    CArchive loading(&input, CArchive::load);
    try {
        loading << b;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    // Refused even for null, which would be no more than a zero tag: the direction is checked for
    // objects as for plain values.
    EXPECT_THROW(loading.WriteObject(nullptr), CArchiveException);
}

// The buffer is larger than the file, so the archive can take in all ten bytes at once although
// three are used. Close must set the file back to position 3, or whoever reads the file next would
// miss the other seven.
TEST_F(ArchiveTest, LoadingKnowsWhatRemainsAndGivesBackItsReadAhead) {
    const BYTE data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CMemFile file(data, sizeof data);
    {
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.BytesRemaining(), 10u);
        WORD w = 0;
        BYTE b = 0;
        ar >> w >> b;
        EXPECT_EQ(w, 0x0201);
        EXPECT_EQ(b, 3);
        EXPECT_EQ(ar.BytesRemaining(), 7u);
        ar.Close();
    }
    EXPECT_EQ(file.GetPosition(), 3u) << "the file stands where the archive stopped reading";
}

TEST_F(ArchiveTest, UnclosedStoringArchiveFlushesOnDestruction) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << DWORD{0x01020304};
    }
    // The four bytes were still in the buffer when the archive went out of scope, and its
    // destructor wrote them.
    EXPECT_EQ(file.GetLength(), 4u);

    CMemFile dropped;
    {
        CArchive ar(&dropped, CArchive::store);
        ar << DWORD{1};
        // Abort drops what is buffered, so the destructor has nothing to write and the file stays
        // empty.
        ar.Abort();
    }
    EXPECT_EQ(dropped.GetLength(), 0u);
}

} // namespace
