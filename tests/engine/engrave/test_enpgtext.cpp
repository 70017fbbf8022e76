// Page texts: the song's list, undo of every setter with the page-texts-changed flag,
// copies between songs, and the record's schema gates.
#include "RecordFixture.h"

#include "engine/engrave/Enpgtext.h"
#include "engine/notation/elements/Chord.h"
#include "engine/song/music/Chordnam.h"
#include "engine/song/music/Hidetype.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/elements/Ornament.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/elements/Spanobj.h"
#include "engine/notation/tree/System.h"
#include "engine/layout/Repaginate.h"

namespace QV::test {
namespace {

// A text font of a face at a size in points, and its text back.
CFontDescription TextFont(const std::string& face, int nPoints) {
    // The description holds its size in tenths of a point, so 8 points are stored as 80. FontText
    // divides by ten again.
    return CFontDescription(nullptr, 0, face, nPoints * 10, 400, FALSE);
}

// A missing description becomes "none", so a font that cannot be found shows up as a failed
// comparison and not as a crash.
std::string FontText(const CFontDescription* p) {
    return p != nullptr ? p->m_strFace + " " + std::to_string(p->m_nSize / 10) : "none";
}

class PageTextTest : public SongFixture {};

TEST_F(PageTextTest, EverySetterUndoesAndSetsTheChangedFlag) {
    CEngravePageText* pText = nullptr;
    // The later steps go on using this pointer, so undoing and redoing the creation must keep the
    // same object alive.
    ExpectExactUndo([&] { pText = new CEngravePageText(Undo(), song.get()); }, "add", true);
    // Each step captures pText by reference and runs later in its own command, on top of the steps
    // before it. The order matters only for the final state checked after the loop.
    struct Step {
        const char* what;
        std::function<void()> command;
    } steps[] = {
        {"text", [&] { pText->SetText(Undo(), "Page <page> of <songtitle>"); }},
        {"font", [&] { pText->SetFontIndex(Undo(), 3); }},
        {"placement", [&] { pText->SetPlacement(Undo(), 0, 0, 120, -40); }},
        {"pages", [&] { pText->SetPages(Undo(), 0, 1, 0); }},
        {"alignment", [&] { pText->SetAlignment(Undo(), CEngravePageText::kAlignCentre); }},
        {"creation", [&] { pText->SetCreationFlags(Undo(), 0, 1); }},
        {"creation value", [&] { pText->SetCreationValue(Undo(), 2); }},
    };
    // The flag holds for the rest of the command, where the end of the command reads it.
    for (const Step& step : steps) {
        bool bFlagged = false;
        ExpectExactUndo(
            [&] {
                step.command();
                bFlagged = song->ArePageTextsChanged();
            },
            step.what, true);
        EXPECT_TRUE(bFlagged) << step.what;
    }
    // The placeholders are stored as typed; setting the text does not resolve them.
    EXPECT_EQ("Page <page> of <songtitle>", pText->m_text);
    ExpectExactUndo([&] { pText->Delete(Undo(), true); }, "delete", true);
    EXPECT_FALSE(song->HasPageTexts());
    ASSERT_TRUE(undo.Undo());
    POSITION pos = nullptr;
    // Undoing the deletion must bring back the very object, not an equal one, since other undo
    // steps may still point to it.
    EXPECT_EQ(pText, song->GetPageTexts()->GetFirst(pos));
    const Bytes bytes = Current();
    EXPECT_TRUE(SameBytes(bytes, SongBytes(*SongFromBytes(bytes))));
}

// Font indexes have a meaning only within one song. A copy inside the song keeps the number, and a
// copy from another song has to find or add the same font in the target and take its index there.
TEST_F(PageTextTest, CopiesKeepOrMapTheFontIndex) {
    auto* pSource = new CEngravePageText(nullptr, song.get());
    pSource->m_nFontIndex = 5;
    auto* pSame = new CEngravePageText(nullptr, song.get(), *pSource, song.get());
    EXPECT_EQ(5, pSame->m_nFontIndex);
    CSong other(nullptr, nullptr, nullptr, nullptr, 0, true);
    // The test puts Serif before Mono in the other song and gives the target neither, so an index
    // taken over unchanged would not be expected to lead to Mono.
    other.GetFontManager()->FindOrAddFont(TextFont("Liberation Serif", 10), TRUE, nullptr);
    const int nMono =
        other.GetFontManager()->FindOrAddFont(TextFont("Liberation Mono", 8), TRUE, nullptr);
    auto* pForeign = new CEngravePageText(nullptr, &other);
    pForeign->m_nFontIndex = nMono;
    auto* pMapped = new CEngravePageText(nullptr, song.get(), *pForeign, &other);
    // Compared by face and size, because the index itself may differ between the two songs.
    EXPECT_EQ("Liberation Mono 8",
              FontText(song->GetFontManager()->GetFontDescription(pMapped->m_nFontIndex)));
    // Index 0 stands for the default font and is the same in every song, so it passes through
    // without mapping.
    pForeign->m_nFontIndex = 0;
    EXPECT_EQ(0, (new CEngravePageText(nullptr, song.get(), *pForeign, &other))->m_nFontIndex);
}

// The fields that a copy between songs keeps, the font as its description.
std::string PageTextFieldsForCopy(const CEngravePageText& t, const CSong& owner) {
    std::string font = "default";
    if (t.m_nFontIndex != 0) {
        font = FontText(owner.GetFontManager()->GetFontDescription(t.m_nFontIndex));
    }
    std::string s = t.m_text + "|" + font;
    for (int v : {t.m_nX, t.m_nY, t.m_bVerticalFromTop, t.m_bHorizontalFromLeft, t.m_bFirstPage,
                  t.m_bLeftPages, t.m_bRightPages, t.m_nAlignment, t.m_nCreation[0],
                  t.m_nCreation[1], t.m_nCreation[2]}) {
        s += "|" + std::to_string(v);
    }
    return s;
}

// Keeps the order of the list, so comparing two results also checks that copies are appended and
// not inserted.
std::vector<std::string> PageTextListForCopy(const CSong& song) {
    std::vector<std::string> texts;
    POSITION pos = nullptr;
    for (CEngravePageText* p = song.GetPageTexts()->GetFirst(pos); p != nullptr;
         p = song.GetPageTexts()->GetNext(pos)) {
        // A copied text must name its new song as owner, not the one it came from.
        EXPECT_EQ(&song, p->m_pSong);
        texts.push_back(PageTextFieldsForCopy(*p, song));
    }
    return texts;
}

TEST_F(PageTextTest, CopyPageTextsFromAppendsCopiesAndSetsTheFlag) {
    CSong other(nullptr, nullptr, nullptr, nullptr, 0, true);
    other.GetFontManager()->FindOrAddFont(TextFont("Liberation Serif", 10), TRUE, nullptr);
    const int nMono =
        other.GetFontManager()->FindOrAddFont(TextFont("Liberation Mono", 8), TRUE, nullptr);
    // Constructing a page text with a song also puts it into that song's list, which is why the
    // size check below finds two texts without any further call.
    auto* pHeader = new CEngravePageText(nullptr, &other);
    pHeader->m_text = "<songtitle>";
    pHeader->m_nAlignment = CEngravePageText::kAlignCentre;
    pHeader->m_nY = -120;
    auto* pFooter = new CEngravePageText(nullptr, &other);
    pFooter->m_text = "Page <page>";
    pFooter->m_nFontIndex = nMono;
    pFooter->m_nX = 300;
    pFooter->m_bVerticalFromTop = 0;
    pFooter->m_bHorizontalFromLeft = 0;
    pFooter->m_bFirstPage = 0;
    pFooter->m_bRightPages = 0;
    pFooter->m_nCreation[0] = 0;
    pFooter->m_nCreation[2] = 4;
    // Taken before any copying, this serves both as the expected result and as proof afterwards
    // that the source song was left alone.
    const std::vector<std::string> copied = PageTextListForCopy(other);
    ASSERT_EQ(2u, copied.size());

    // The copy is tried on an empty list and on one with a text of its own. The second round
    // relies on the undo at the end of the first to start empty again.
    for (int nExisting : {0, 1}) {
        SCOPED_TRACE(std::to_string(nExisting) + " page texts before");
        std::vector<std::string> expected;
        if (nExisting == 1) {
            auto* pOwn = new CEngravePageText(nullptr, song.get());
            pOwn->m_text = "Draft";
            pOwn->m_nX = 10;
            expected.push_back(PageTextFieldsForCopy(*pOwn, *song));
        }
        expected.insert(expected.end(), copied.begin(), copied.end());
        // Lowered first, because the round before may have left the flag up and the check would
        // then prove nothing.
        song->SetPageTextsChanged(false);
        bool bFlagAfterCopy = false;
        ExpectUndoable("copy", [&] {
            song->CopyPageTextsFrom(Undo(), &other);
            bFlagAfterCopy = song->ArePageTextsChanged();
        });
        EXPECT_TRUE(bFlagAfterCopy);
        EXPECT_EQ(expected, PageTextListForCopy(*song));
        EXPECT_EQ(copied, PageTextListForCopy(other));
        // Undone, the song holds its own page texts only.
        ASSERT_TRUE(undo.Undo());
        // The song's own texts come first in the expected list, so cutting it to their number
        // leaves exactly what must remain after the undo.
        expected.resize(nExisting);
        EXPECT_EQ(expected, PageTextListForCopy(*song));
    }
}

// Source and target are the same list here. The copy must stop at the texts that were there when
// it began, or it would go on copying its own copies; one text becomes two.
TEST_F(PageTextTest, ASongCopiesItsOwnPageTextsOnce) {
    auto* pText = new CEngravePageText(nullptr, song.get());
    pText->m_text = "<songtitle>";
    const std::vector<std::string> own = PageTextListForCopy(*song);
    ExpectUndoable("copy own", [&] { song->CopyPageTextsFrom(Undo(), song.get()); });
    std::vector<std::string> expected = own;
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(expected, PageTextListForCopy(*song));
}

// Up to schema 441 the stored height of 77 is dropped for a fixed one, -750 with the first-page
// flag and -250 without it; from 442 on it is kept. The creation values exist from 420 on and
// otherwise read as 1, 0, 0.
TEST(PageTextRecords, SchemaGates) {
    struct Case {
        int nSchema;
        int bFirstPage;
        int nY;
        int nCreation0, nCreation1, nCreation2;
    } cases[] = {
        {419, 1, -750, 1, 0, 0}, {419, 0, -250, 1, 0, 0}, {430, 1, -750, 0, 1, 2},
        {430, 0, -250, 0, 1, 2}, {441, 1, -750, 0, 1, 2}, {442, 1, 77, 0, 1, 2},
        {513, 0, 77, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nSchema) + " first page " + std::to_string(c.bFirstPage));
        RecordBytes r;
        // The string is a length byte of 2 and its two characters. The font word 0xFFFF that
        // follows must read as -1, so the index is signed.
        r.NewClass("CEngravePageText", c.nSchema).Ref(0).Ref(0).Byte(2).Byte('h').Byte('i');
        r.Word(0xFFFF).Dword(-30).Dword(77);
        r.Byte(1).Byte(0).Byte(c.bFirstPage).Byte(1).Byte(0);
        // Schemas 420 to 441 hold one more byte before the creation values. If it were not
        // skipped, each creation value would be read one byte too early.
        if (c.nSchema >= 420 && c.nSchema <= 441) {
            r.Byte(0x5A);
        }
        if (c.nSchema >= 420) {
            // Three different values, so that swapped or shifted fields cannot pass.
            r.Byte(0).Byte(1).Byte(2);
        }
        r.Word(2);
        auto p = ReadAndRewrite<CEngravePageText>(r, c.nSchema);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ("hi", p->m_text);
        EXPECT_EQ(-1, p->m_nFontIndex);
        EXPECT_EQ(-30, p->m_nX);
        EXPECT_EQ(c.nY, p->m_nY);
        EXPECT_EQ(0, p->m_bHorizontalFromLeft);
        EXPECT_EQ(c.nCreation0, p->m_nCreation[0]);
        EXPECT_EQ(c.nCreation1, p->m_nCreation[1]);
        EXPECT_EQ(c.nCreation2, p->m_nCreation[2]);
        EXPECT_EQ(2, p->m_nAlignment);
    }
}

} // namespace
} // namespace QV::test
