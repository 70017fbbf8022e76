// The song's font table: same-font rules, slots and their inheritance, undo of slot
// changes, and the table's records of every age.
#include "SongBytes.h"

#include "engine/notation/drawing/GlobalFonts.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/Staffarr.h"

#include <gtest/gtest.h>

#include <string>

namespace QV::test {
namespace {

// The tests also name slots by literal number, up to 18, so the count must stay above that.
constexpr int kSlots = CSongFontManager::kSlotCount;

// Pitch and family is passed as 0, which the same-font comparison ignores. A size of 0 makes the
// slot take the size of the part's default font.
CFontDescription Font(const std::string& face, int nSize, int nWeight = 400, BOOL bItalic = FALSE) {
    return CFontDescription(nullptr, 0, face, nSize, nWeight, bItalic);
}

// Weights compare by group and not by value: 400 and 500 match, 600 and 700 match, but 500 and 600
// differ, so the border lies above 500 and no higher than 600.
TEST(FontDescription, SameFontRules) {
    const CFontDescription base(nullptr, 18, "Times New Roman", 90, 500, FALSE);
    struct Case {
        const char* what;
        CFontDescription other;
        bool bSame;
    };
    const Case cases[] = {
        {"face in another case, pitch and family ignored",
         CFontDescription(nullptr, 34, "TIMES new roman", 90, 500, FALSE), true},
        {"weight 400 against 500", Font("Times New Roman", 90, 400), true},
        {"weight 600 against 500", Font("Times New Roman", 90, 600), false},
        {"another size", Font("Times New Roman", 100, 500), false},
        {"italic", Font("Times New Roman", 90, 500, TRUE), false},
        {"another face", Font("Liberation Serif", 90, 500), false},
        {"inherited size of the same value",
         [] {
             // The size value equals the base's 90, so the flag alone makes the fonts differ. If
             // it were ignored, a slot with its own size could share an entry that follows the
             // default font, and would change size along with it.
             CFontDescription d = Font("Times New Roman", 90, 500);
             d.m_bInheritSize = TRUE;
             return d;
         }(),
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.bSame, base.IsSameFont(c.other) != 0) << c.what;
        // The operands are swapped here, so the operator is checked from the other side as well as
        // against IsSameFont.
        EXPECT_EQ(c.bSame, c.other == base) << c.what;
    }
    // Bold compares with bold.
    EXPECT_TRUE(Font("Arial", 80, 700).IsSameFont(Font("arial", 80, 600)));
}

class SongFontTest : public SongFixture {
public:
    CSongFontManager* Table() { return song->GetFontManager(); }
    CStaffArrangement* Part() { return song->GetStaffArrangement(); }
    // A missing description is reported as a failure and replaced by an empty one, so the calling
    // test carries on without dereferencing null. The replacement is static because a reference to
    // it is returned.
    const CFontDescription& Slot(int nSlot) {
        const CFontDescription* p = Table()->GetSlotDescription(Part(), nSlot);
        EXPECT_NE(nullptr, p) << "slot " << nSlot;
        static const CFontDescription none;
        return p != nullptr ? *p : none;
    }
};

TEST_F(SongFontTest, NewSongHasTheDefaultFontsAndSharesTheInheritingSlot) {
    EXPECT_EQ("Times New Roman", Slot(0).m_strFace);
    EXPECT_EQ(90, Slot(0).m_nSize);
    EXPECT_EQ(500, Slot(0).m_nWeight);
    EXPECT_EQ(20, Slot(0).m_nPitchAndFamily);
    EXPECT_EQ(Part()->GetDefaultTextFont(), Part()->GetFontSlot(0));
    EXPECT_EQ("Sonorix", Slot(1).m_strFace);
    EXPECT_TRUE(Slot(1).m_bInheritSize);
    EXPECT_EQ(90, Slot(1).m_nSize); // completed from the default font
    // Slots from 2 up hold one shared index. With one font for slot 0 and one for slot 1 that
    // makes three entries, numbered 0 to 2.
    for (int nSlot = 3; nSlot < kSlots; ++nSlot) {
        EXPECT_EQ(Part()->GetFontSlot(2), Part()->GetFontSlot(nSlot)) << nSlot;
    }
    EXPECT_EQ(3, Table()->GetFontCount());
    EXPECT_EQ("Times New Roman", Slot(12).m_strFace);
    EXPECT_TRUE(Slot(12).m_bInheritFace);
    // FALSE asks for a lookup without adding, so an unknown font gives kNoSongFont. Index 3 giving
    // null afterwards also shows that the table did not grow.
    EXPECT_EQ(CSongFontManager::kNoSongFont,
              Table()->FindOrAddFont(Font("Arial", 80), FALSE, nullptr));
    EXPECT_EQ(nullptr, Table()->GetFontDescription(3));
    EXPECT_EQ(nullptr, Table()->GetFontDescription(-1));
}

TEST_F(SongFontTest, SlotsShareEqualFontsAndTheDefaultFontPassesOnItsFields) {
    // Size 0 is left to the default font, while face and weight belong to the slot. After the
    // default font changes to 120 below, the slot therefore reads 120 but keeps Liberation Sans
    // and 700.
    Table()->SetFont(nullptr, Part(), 7, Font("Liberation Sans", 0, 700));
    const int nBold = Part()->GetFontSlot(7);
    // The same font in other words: no new entry.
    Table()->SetFont(nullptr, Part(), 10, Font("LIBERATION SANS", 0, 600));
    EXPECT_EQ(nBold, Part()->GetFontSlot(10));
    // Three entries of a new song plus the one bold font; slot 10 found that entry despite the
    // other letter case and the weight of 600.
    EXPECT_EQ(4, Table()->GetFontCount());

    // A new default font: inherited fields follow, the slot's own face stays.
    Table()->SetFont(nullptr, Part(), 0,
                     CFontDescription(nullptr, 18, "Liberation Serif", 120, 400, FALSE));
    // Setting slot 0 also moves the part's default text font, which is where inheriting slots take
    // their fields from.
    EXPECT_EQ(Part()->GetFontSlot(0), Part()->GetDefaultTextFont());
    EXPECT_EQ("Liberation Serif", Slot(12).m_strFace);
    EXPECT_EQ(120, Slot(12).m_nSize);
    EXPECT_EQ("Liberation Sans", Slot(7).m_strFace);
    EXPECT_EQ(120, Slot(7).m_nSize);
    EXPECT_EQ(700, Slot(7).m_nWeight);
    EXPECT_EQ(120, Slot(1).m_nSize);
}

TEST_F(SongFontTest, GdiFontsAreMadeOnFirstUseAndReleasedWhenTheDefaultChanges) {
    EXPECT_EQ(CSongFontManager::kNoGlobalFont,
              Table()->GetGdiFont(Part(), CSongFontManager::kNoSongFont));
    const int nGlobal = Table()->GetGdiFontForSlot(Part(), 12);
    ASSERT_NE(CSongFontManager::kNoGlobalFont, nGlobal);
    // Slots 12 and 13 name the same song font, so they must get the same global font and not one
    // each.
    EXPECT_EQ(nGlobal, Table()->GetGdiFontForSlot(Part(), 13));
    EXPECT_EQ("Times New Roman", CGlobalFontArray::Instance().GetDescription(nGlobal).m_strFace);
    // A slot of a damaged file that names no font of the song draws in the part's
    // default font.
    EXPECT_EQ(Table()->GetGdiFont(Part(), Part()->GetDefaultTextFont()),
              Table()->GetGdiFont(Part(), 99));

    // Slot 12 inherits from the default font, so the global font made for it above no longer fits.
    // If it were kept, the slot would go on drawing in Times New Roman at 90.
    Table()->SetFont(nullptr, Part(), 0, Font("Liberation Serif", 110));
    const int nAfter = Table()->GetGdiFontForSlot(Part(), 12);
    EXPECT_NE(nGlobal, nAfter);
    EXPECT_EQ(110, CGlobalFontArray::Instance().GetDescription(nAfter).m_nSize);
}

TEST_F(SongFontTest, SlotChangesUndoToTheSameBytes) {
    struct Case {
        const char* what;
        int nSlot;
        CFontDescription font;
    };
    const Case cases[] = {
        {"a new font in one slot", 14, Font("Liberation Sans", 110, 700, TRUE)},
        {"a font the table has", 14, Font("times new roman", 90, 400)},
        {"a new default font", 0,
         CFontDescription(nullptr, 18, "Liberation Serif", 100, 400, FALSE)},
    };
    // Each edit stays in place after its check, so the cases build on one another. Slot 14 ends
    // with Times New Roman from the second case, since the third changes slot 0; the same-font
    // check below depends on that.
    for (const Case& c : cases) {
        ExpectExactUndo([&] { Table()->SetFont(Undo(), Part(), c.nSlot, c.font); }, c.what, true);
    }
    // Setting a slot to the font it has records nothing.
    const Bytes before = Current();
    song->BeginTransaction("Same font", 0);
    Table()->SetFont(Undo(), Part(), 14, Font("TIMES NEW ROMAN", 90, 400));
    song->EndTransaction(0, TRUE);
    EXPECT_TRUE(SameBytes(before, Current()));
}

// ---- Records

// A table's record as a file of the given object schema holds it: the class record, an
// empty font array and no song; `body` writes the rest.
Bytes TableRecord(int nSchema, const std::function<void(CArchive&)>& body) {
    // The class record is written by hand so that it can carry an old schema number: the new-class
    // tag 0xFFFF, the schema, the name's length of 16 and the name.
    return Store([&](CArchive& ar) {
        ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(nSchema) << static_cast<WORD>(16);
        ar.Write("CSongFontManager", 16);
        static const int s_classMark = 0;
        static const int s_objectMark = 0;
        // Storing an object normally uses up two numbers in the archive's map, one for the class
        // and one for the object. The raw header skips that, so two distinct static addresses take
        // the numbers; otherwise references written by the body would be off from what the reader
        // counts.
        ar.MapObject(reinterpret_cast<const CObject*>(&s_classMark));
        ar.MapObject(reinterpret_cast<const CObject*>(&s_objectMark));
        ar.WriteCount(0);
        ar.WriteObject(nullptr);
        body(ar);
    });
}

// One description record with a face named after its number and a size in the units of
// the file.
void PutDescription(CArchive& ar, int nNumber, int nSize) {
    // The description is written bare, with no object header. The number in the face name lets a
    // test see which stored record ended up in which slot.
    CFontDescription d = Font("Face" + std::to_string(nNumber), nSize);
    d.Serialize(ar);
}

// The song's schema is set on the archive apart from the object schema in the class record, so a
// test can vary either one. The reader must also use up the bytes exactly, since in a song file
// leftovers would be taken for the next data.
std::unique_ptr<CSongFontManager> ReadTable(const Bytes& bytes, int nSongSchema) {
    std::unique_ptr<CSongFontManager> table;
    Load(bytes, [&](CArchive& ar) {
        ar.SetSongFileSchema(nSongSchema);
        table.reset(static_cast<CSongFontManager*>(ar.ReadObject(RUNTIME_CLASS(CSongFontManager))));
        EXPECT_EQ(0u, ar.BytesRemaining());
    });
    return table;
}

TEST(SongFontRecord, OldFilesKeepTheSlotsInTheTable) {
    struct Case {
        int nSchema;
        // The numbers stored, in order, and the slot each one gives its font (-1: none).
        std::vector<std::pair<int, int>> stored;
    };
    auto numbers = [](int nFirst, int nLast) {
        std::vector<std::pair<int, int>> v;
        for (int n = nFirst; n <= nLast; ++n) {
            v.emplace_back(n, n);
        }
        return v;
    };
    // These files have no number 1, and numbers 2 to 12 go one slot up, so number 2 lands in slot
    // 3 and 12 in slot 13. Slots 1 and 2 get no stored font. Number 13 has no slot but is still
    // written, because the reader has to step over it.
    auto renumbered = [](bool bHasThirteen) {
        std::vector<std::pair<int, int>> v = {{0, 0}};
        for (int n = 2; n <= 12; ++n) {
            v.emplace_back(n, n + 1);
        }
        if (bHasThirteen) {
            v.emplace_back(13, -1); // slot 14, which these files lack
        }
        return v;
    };
    // The number of stored descriptions grows with the schema: 12 at 406, 13 at 407, 14 at 410, 15
    // at 416, 16 at 420, 17 at 450 and 18 from 451.
    const Case cases[] = {
        {406, renumbered(false)}, {407, renumbered(true)}, {409, renumbered(true)},
        {410, numbers(0, 13)},    {416, numbers(0, 14)},   {420, numbers(0, 15)},
        {450, numbers(0, 16)},    {451, numbers(0, 17)},   {483, numbers(0, 17)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("schema " + std::to_string(c.nSchema));
        const Bytes bytes = TableRecord(c.nSchema, [&](CArchive& ar) {
            ar << static_cast<WORD>(0);
            for (const auto& [n, nSlot] : c.stored) {
                PutDescription(ar, n, 9); // whole points in files before 509
            }
        });
        const std::unique_ptr<CSongFontManager> table = ReadTable(bytes, c.nSchema);
        ASSERT_NE(nullptr, table);
        ASSERT_TRUE(table->HasOldFileSlots());
        std::string expected[kSlots];
        for (const auto& [n, nSlot] : c.stored) {
            if (nSlot >= 0) {
                expected[nSlot] = "Face" + std::to_string(n);
            }
        }
        // Slots without a stored number must still lead to a description, one equal to a
        // default-constructed font. An empty expected string marks them.
        for (int nSlot = 0; nSlot < kSlots; ++nSlot) {
            const CFontDescription* p = table->GetFontDescription(table->GetOldSlotIndex(nSlot));
            ASSERT_NE(nullptr, p) << nSlot;
            if (expected[nSlot].empty()) {
                EXPECT_TRUE(p->IsSameFont(CFontDescription())) << "slot " << nSlot;
            } else {
                EXPECT_EQ(expected[nSlot], p->m_strFace) << "slot " << nSlot;
                EXPECT_EQ(90, p->m_nSize) << "slot " << nSlot;
            }
        }
        EXPECT_EQ(table->GetOldSlotIndex(0), table->GetOldDefaultFontIndex());
    }
}

TEST(SongFontRecord, SizesOfSongsBefore509AreWholePoints) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    CSongFontManager table(nullptr, &song, FALSE);
    table.FindOrAddFont(Font("Face", 12), TRUE, nullptr);
    const Bytes bytes = Store([&](CArchive& ar) {
        // The table refers to its song. Mapping the song before both storing and loading lets that
        // reference resolve to this local object without the song itself being written.
        ar.MapObject(&song);
        ar << &table;
    });
    // The same bytes are read under three song schemas, so the archive's song schema alone decides
    // the scaling: 12 becomes 120 at 508 and stays 12 from 509 on.
    for (const auto& [nSongSchema, nSize] :
         {std::pair{508, 120}, std::pair{509, 12}, std::pair{513, 12}}) {
        // The values are copied by init-capture because C++17 does not let a lambda capture
        // structured bindings by name.
        Load(bytes, [&, nSongSchema = nSongSchema, nSize = nSize](CArchive& ar) {
            ar.MapObject(&song);
            ar.SetSongFileSchema(nSongSchema);
            std::unique_ptr<CSongFontManager> read(
                static_cast<CSongFontManager*>(ar.ReadObject(RUNTIME_CLASS(CSongFontManager))));
            ASSERT_EQ(1, read->GetFontCount());
            EXPECT_EQ(nSize, read->GetFontDescription(0)->m_nSize) << nSongSchema;
            EXPECT_EQ(&song, read->GetSong());
            EXPECT_FALSE(read->HasOldFileSlots());
        });
    }
}

TEST(SongFontRecord, FilesFrom484To492NameAnArrangement) {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    CStaffArrangement* pPart = song.GetStaffArrangement();
    pPart->SetFontSlot(nullptr, 5, 2);
    // The schemas sit on both sides of each border: 483 still stores 18 descriptions, 484 and 492
    // store an arrangement, and 493 stores neither. The song schema stays 513, so the object
    // schema picks the branch.
    for (int nSchema : {483, 484, 492, 493}) {
        SCOPED_TRACE(nSchema);
        const Bytes bytes = TableRecord(nSchema, [&](CArchive& ar) {
            if (nSchema < 484) {
                ar << static_cast<WORD>(0);
                for (int n = 0; n < 18; ++n) {
                    PutDescription(ar, n, 10);
                }
            } else if (nSchema <= 492) {
                ar << pPart;
            }
        });
        const std::unique_ptr<CSongFontManager> table = ReadTable(bytes, 513);
        CStaffArrangement* pRead = table->GetOldFileArrangement();
        EXPECT_EQ(nSchema >= 484 && nSchema <= 492, pRead != nullptr);
        EXPECT_EQ(nSchema < 484, table->HasOldFileSlots());
        if (pRead != nullptr) {
            EXPECT_EQ(2, pRead->GetFontSlot(5));
            delete pRead; // nobody's but the reader's here
        }
    }
}

TEST(SongFontRecord, DamagedArraysLoadNothing) {
    CSongFont font(nullptr, Font("Face", 90));
    const Bytes twice = Store([&](CArchive& ar) {
        ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(513) << static_cast<WORD>(16);
        ar.Write("CSongFontManager", 16);
        static const int s_classMark = 0;
        static const int s_objectMark = 0;
        ar.MapObject(reinterpret_cast<const CObject*>(&s_classMark));
        ar.MapObject(reinterpret_cast<const CObject*>(&s_objectMark));
        // The second write of the same font stores just a reference to the first, so both entries
        // would resolve to one CSongFont. The reader must throw here and not return a table that
        // holds one object twice.
        ar.WriteCount(2);
        ar << &font;
        ar << &font;
        ar.WriteObject(nullptr);
    });
    EXPECT_THROW(ReadTable(twice, 513), CArchiveException);
}

// The song's upgrade of an old file: every arrangement takes the slots the table's record
// kept, and the last slot the font these files lack.
TEST_F(SongFontTest, OldFileSlotsGoToEveryArrangement) {
    // A second arrangement shows that the upgrade reaches beyond the song's current one.
    CStaffArrangement* pSecond = Part()->CreateCopy(nullptr, song->GetArrangementList());
    const Bytes bytes = TableRecord(430, [&](CArchive& ar) {
        ar << static_cast<WORD>(0);
        for (int n = 0; n < 16; ++n) {
            PutDescription(ar, n, 8);
        }
    });
    // The song's own table reads the record's body, as the song's reader would.
    Load(bytes, [&](CArchive& ar) {
        // The header, three WORDs and the 16-byte name, is read by hand so that Serialize can fill
        // the table the song already owns. ReadObject would create another one. Skipping it also
        // means that the object schema has to be set explicitly.
        WORD w = 0;
        ar >> w >> w >> w;
        char name[16];
        ar.Read(name, 16);
        ar.SetSongFileSchema(430);
        ar.SetObjectSchema(430);
        Table()->Serialize(ar);
    });
    ASSERT_TRUE(Table()->HasOldFileSlots());
    song->UpgradeFontsFromOldFile();
    EXPECT_FALSE(Table()->HasOldFileSlots());
    for (CStaffArrangement* p : {Part(), pSecond}) {
        for (int nSlot = 0; nSlot < 16; ++nSlot) {
            const CFontDescription* d = Table()->GetSlotDescription(p, nSlot);
            ASSERT_NE(nullptr, d);
            EXPECT_EQ("Face" + std::to_string(nSlot), d->m_strFace);
            EXPECT_EQ(80, d->m_nSize);
        }
        // A record of schema 430 stores numbers 0 to 15, so slot 16 gets an empty font, while slot
        // 18 gets a fixed one from the upgrade.
        EXPECT_TRUE(Table()->GetSlotDescription(p, 16)->IsSameFont(CFontDescription()));
        const CFontDescription* pLast = Table()->GetSlotDescription(p, 18);
        EXPECT_EQ("Times New Roman", pLast->m_strFace);
        EXPECT_EQ(16, pLast->m_nPitchAndFamily);
        EXPECT_EQ(100, pLast->m_nSize);
        EXPECT_EQ(600, pLast->m_nWeight);
        EXPECT_EQ(p->GetFontSlot(0), p->GetDefaultTextFont());
    }
}

} // namespace
} // namespace QV::test
