// The text tools' dialogs, offscreen: the symbol grid's cells by category and width, the
// Select Symbol dialog on a symbol's category, the proportional rescaling of the Fonts
// dialog and its size checks, and the object font dialog's bold.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/FontDlg.h"
#include "app/dialogs/NotationObjectDlgs.h"
#include "app/dialogs/PatchesCtl.h"
#include "app/dialogs/SoundChangeDlg.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Device.h"
#include "app/dialogs/SymbolGrid.h"
#include "app/shell/frames/PointSizeComboBox.h"
#include "engine/song/fonts/Songfont.h"
#include "tests/common/BuildFolders.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sstream>
#include <string>
#include <vector>

namespace {

using QV::CFontDescription;
using QV::CSongFontManager;

// Each category is probed at its edges: the count, the symbol at index 0, the one at count - 1,
// and index count itself, which has to answer 32, the blank, instead of running on into the next
// category. For category 3 that means 20 symbols, 163 first, 111 at index 19 and 32 at index 20.
TEST(SymbolTable, CategoriesHoldTheirSymbolsInTableOrder) {
    struct Row {
        int category, count, first, last;
    };
    // The last symbol can have a smaller number than the first, as in category 2 (237 to 216),
    // because the order is that of the table and not of the numbers. The counts of categories 1 to
    // 11 add up to the 110 of category 0, so a symbol added to one of them changes two rows here.
    const Row rows[] = {{0, 110, 37, 114}, {1, 2, 37, 38},    {2, 8, 237, 216},
                        {3, 20, 163, 111}, {4, 4, 179, 182},  {5, 26, 239, 228},
                        {6, 5, 102, 122},  {7, 10, 76, 85},   {8, 11, 96, 210},
                        {9, 12, 116, 57},  {10, 10, 58, 67},  {11, 2, 113, 114}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.count, CSymbolGridCtl::CountSymbolsInCategory(r.category)) << r.category;
        EXPECT_EQ(r.first, CSymbolGridCtl::SymbolInCategory(r.category, 0)) << r.category;
        EXPECT_EQ(r.last, CSymbolGridCtl::SymbolInCategory(r.category, r.count - 1)) << r.category;
        EXPECT_EQ(32, CSymbolGridCtl::SymbolInCategory(r.category, r.count)) << r.category;
    }
    // The way back from a symbol: 164 stands at index 1 of category 3, right after 163. Number 200
    // answers category 0, and a symbol looked for in a category that does not hold it, such as 37
    // of category 1 in category 3, answers index -1.
    EXPECT_EQ(3, CSymbolGridCtl::CategoryOfSymbol(164));
    EXPECT_EQ(1, CSymbolGridCtl::IndexOfSymbolInCategory(164, 3));
    EXPECT_EQ(0, CSymbolGridCtl::CategoryOfSymbol(200));
    EXPECT_EQ(-1, CSymbolGridCtl::IndexOfSymbolInCategory(37, 3));
}

TEST(SymbolGrid, CellsMapToSymbolsRowByRow) {
    AppTestEnv::Get();
    // Columns: one cell fewer than fit, never fewer than one.
    struct Width {
        int width, cell, columns;
    };
    // 250 / 25 gives 10 cells and so 9 columns; 260 rounds down to the same 10. 49 holds one cell,
    // which would leave 0 columns and is raised to 1. A cell width of 0 also has to answer 1,
    // without a division by it.
    for (const Width& w : {Width{250, 25, 9}, Width{260, 25, 9}, Width{49, 25, 1},
                           Width{10, 25, 1}, Width{0, 25, 1}, Width{100, 0, 1}})
        EXPECT_EQ(w.columns, CSymbolGridCtl::ColumnsFor(w.width, w.cell)) << w.width;

    CSymbolGridCtl grid(nullptr);
    QComboBox box;
    CSymbolGridCtl::FillCategoryList(&box);
    grid.Initialize(CSymbolGridCtl::IDC_GRID, 1, 37, 120, TRUE, nullptr, &box);
    // Ten cells wide, so that the one-fewer rule gives the nine columns the expected rows and
    // positions below are worked out for. The width is set before Fill, here and again at the end,
    // and the row and column counts are read after it.
    grid.resize(grid.GetCellSize().width() * 10, 200);
    grid.Fill(1, &box, 37);
    ASSERT_EQ(9, grid.GetColumnCount());
    // "Repeats" fills one row: its two symbols and seven blanks.
    EXPECT_EQ(1, grid.GetRowCount());
    std::ostringstream repeats;
    for (int c = 1; c <= 9; ++c)
        repeats << grid.GetSymbolAt(1, c) << " ";
    EXPECT_EQ("37 38 32 32 32 32 32 32 32 ", repeats.str());
    // A blank cell clicked makes the blank current.
    std::vector<int> picked;
    // The grid is initialised a second time to give it a callback that records the picks. The two
    // clicks must give {32, 38}: a blank cell reports its 32 like a symbol, and row 1, column 2 is
    // the second symbol of category 1.
    grid.Initialize(CSymbolGridCtl::IDC_GRID, 1, 37, 120, TRUE,
                    [&](int n) { picked.push_back(n); }, &box);
    grid.ClickCell(1, 5);
    EXPECT_EQ(32, grid.GetCurrentSymbol());
    grid.ClickCell(1, 2);
    EXPECT_EQ((std::vector<int>{32, 38}), picked);
    // All symbols over nine columns: symbol k at row k / 9 + 1, column k % 9 + 1.
    grid.Fill(0, &box, 164);
    // 110 symbols over nine columns fill 12 rows and leave 2 for a 13th. Symbol 164 has k = 11,
    // after the 2 symbols of category 1, the 8 of category 2 and 163, so it stands at row 11 / 9 +
    // 1 = 2, column 11 % 9 + 1 = 3. The last one, k = 109, stands at row 13, column 2, and the
    // cell after it is blank.
    EXPECT_EQ(13, grid.GetRowCount());
    int nRow = 0;
    int nColumn = 0;
    ASSERT_TRUE(grid.GetPositionOfSymbol(164, &nRow, &nColumn));
    EXPECT_EQ(2, nRow);
    EXPECT_EQ(3, nColumn);
    EXPECT_EQ(164, grid.GetSymbolAt(2, 3));
    EXPECT_EQ(163, grid.GetSymbolAt(2, 2));
    EXPECT_EQ(114, grid.GetSymbolAt(13, 2));
    EXPECT_EQ(32, grid.GetSymbolAt(13, 3));
    // Category 12 stands for the symbol's own, which the box then shows.
    grid.Fill(kSymbolCategoryOfCurrent, &box, 181);
    // 181 lies in category 4 (179 to 182). The box is asked for its item's data, which carries the
    // category number, so the check does not depend on where the item stands in the list.
    EXPECT_EQ(4, grid.GetCategory());
    EXPECT_EQ(4, box.currentData().toInt());
    // Too narrow for two cells: one column, one symbol a row.
    grid.resize(grid.GetCellSize().width(), 200);
    // One cell less one is 0, raised to 1 column, so the two symbols of category 1 stand below
    // each other and 38 moves from row 1, column 2 to row 2, column 1.
    grid.Fill(1, &box, 37);
    EXPECT_EQ(1, grid.GetColumnCount());
    EXPECT_EQ(2, grid.GetRowCount());
    EXPECT_EQ(38, grid.GetSymbolAt(2, 1));
}

TEST(SymbolDialog, ASymbolOpensOnItsCategoryAndOkAnswersThePick) {
    AppTestEnv::Get();
    // The second argument decides where the dialog opens: with FALSE on the symbol's own category,
    // with TRUE, as for the second dialog below, on category 0, though both are given 164.
    CSymbolDlg dialog(164, FALSE);
    dialog.show();
    EXPECT_EQ("Accents and Articulations", dialog.Categories()->currentText().toStdString());
    EXPECT_EQ(3, dialog.Grid()->GetCategory());
    EXPECT_EQ(164, dialog.GetSelectedSymbol());
    dialog.Grid()->ClickCell(1, 1);
    EXPECT_EQ(163, dialog.GetSelectedSymbol());
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the signal is emitted by hand. The change of category must leave the picked symbol, 163, as
    // it was.
    dialog.Categories()->setCurrentIndex(0);
    emit dialog.Categories()->activated(0);
    EXPECT_EQ(0, dialog.Grid()->GetCategory());
    EXPECT_EQ(163, dialog.GetSelectedSymbol());
    CSymbolDlg all(164, TRUE);
    all.show();
    EXPECT_EQ(0, all.Grid()->GetCategory());
    ASSERT_TRUE(all.grab().save(QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) +
                                                       "/symbol_dialog.png")));
}

class FontDialogTest : public QV::test::SongFixture {
public:
    FontDialogTest() {
        AppTestEnv::Get();
        // The dialogs' warnings go into messages and are answered with IDOK, so that a refused
        // value does not stop the test at a message box. The hook is static and captures this
        // fixture, which is why the destructor has to clear it: a later warning would otherwise
        // reach a destroyed object.
        CDialog::s_warningHook = [this](const std::string& text) {
            messages.push_back(text);
            return IDOK;
        };
    }
    ~FontDialogTest() override { CDialog::s_warningHook = nullptr; }
    // Types the size into the dialog's size box as the user does.
    static void TypeSize(CFontsDlg& dialog, const char* text) {
        // Setting the text from code does not send textEdited, the signal of a user's typing, so
        // the dialog's handler is called directly after it. The size is not committed here; a test
        // calls CommitSize itself when it wants the check.
        dialog.SizeBox()->lineEdit()->setText(QString::fromLatin1(text));
        dialog.OnSizeTyped();
    }
    std::vector<std::string> messages;
};

TEST(FontRescaling, OwnSizesKeepTheirProportionToTheDefault) {
    struct Row {
        int atOpening, defaultAtOpening, newDefault, expected;
    };
    // An own size becomes atOpening * newDefault / defaultAtOpening, in tenths of a point: 100 *
    // 240 / 120 = 200, and 140 * 100 / 90 = 155.5 is cut to 155. A default of 0 at the opening
    // gives no proportion, so the last row keeps its 120.
    const Row rows[] = {{120, 120, 240, 240}, {100, 120, 240, 200}, {90, 90, 120, 120},
                        {140, 90, 100, 155},  {200, 100, 50, 100},  {120, 0, 240, 120}};
    for (const Row& r : rows)
        EXPECT_EQ(r.expected, CFontsDlg::RescaledSize(r.atOpening, r.defaultAtOpening,
                                                      r.newDefault))
            << r.atOpening << " " << r.defaultAtOpening << " " << r.newDefault;
}

TEST_F(FontDialogTest, ANewDefaultSizeRescalesTheOwnSizesNotEdited) {
    CSongFontManager* pFonts = song->GetFontManager();
    ASSERT_NE(nullptr, pFonts);
    QV::CStaffArrangement* pPart = song->GetStaffArrangement();
    // Default 12 points; lyrics 12 of their own, chord names 9 of their own.
    CFontDescription base = *pFonts->GetSlotDescription(pPart, 0);
    // Sizes are stored in tenths of a point: 120 is 12 points. The three fonts are set with a null
    // first argument before the dialog is built, so they are the sizes at opening from which it
    // takes its proportions.
    base.SetSize(120);
    pFonts->SetFont(nullptr, pPart, 0, base);
    CFontDescription lyrics(nullptr, 0, "", 120, 0, FALSE);
    pFonts->SetFont(nullptr, pPart, 2, lyrics);
    CFontDescription chords(nullptr, 0, "", 90, 0, FALSE);
    pFonts->SetFont(nullptr, pPart, 14, chords);
    CFontsDlg dialog(nullptr, song.get());
    dialog.show();
    EXPECT_FALSE(dialog.ScaleBox()->isVisible());
    // Chord names typed first: edited, so they keep their size.
    dialog.OnTypeChosen(9);
    // The list of types and the font slots are numbered differently: the type at position 9 is
    // slot 14, while position 0 is slot 0. The size is committed while its type is still the
    // chosen one, before the next OnTypeChosen.
    TypeSize(dialog, "10");
    ASSERT_TRUE(dialog.CommitSize());
    dialog.OnTypeChosen(0);
    TypeSize(dialog, "24");
    EXPECT_TRUE(dialog.ScaleBox()->isVisible());
    EXPECT_TRUE(dialog.ScaleBox()->isChecked());
    // The rescaling shows as soon as the new default is typed, before CommitSize: the lyrics go to
    // 120 * 240 / 120 = 240. The chord names stay at the 100 typed for them; in proportion they
    // would have become 90 * 240 / 120 = 180.
    EXPECT_EQ(240, dialog.GetSlot(2).m_nSize);
    EXPECT_EQ(100, dialog.GetSlot(14).m_nSize);
    ASSERT_TRUE(dialog.CommitSize());
    EXPECT_EQ(240, dialog.GetSlot(0).m_nSize);
    // The song's face shows even where fontconfig draws it with a stand-in.
    dialog.OnTypeChosen(0);
    EXPECT_EQ(QString::fromStdString(base.m_strFace), dialog.FaceBox()->currentText());
    // "Music Symbols" keeps its face.
    dialog.OnTypeChosen(1);
    EXPECT_FALSE(dialog.FaceBox()->isEnabled());
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages.front());
}

TEST_F(FontDialogTest, ASizeOutOfRangeOrWithTwoDecimalsIsRefused) {
    CFontsDlg dialog(nullptr, song.get());
    dialog.show();
    dialog.OnTypeChosen(2);
    for (const char* text : {"70", "12.25"}) {
        // Cleared on each round so that the count shows one message for each refusal. The checks
        // after the loop leave the list alone and look at back(), the message of the latest
        // commit, to tell the two wordings apart.
        messages.clear();
        TypeSize(dialog, text);
        EXPECT_FALSE(dialog.CommitSize()) << text;
        ASSERT_EQ(1u, messages.size()) << text;
    }
    TypeSize(dialog, "70");
    dialog.CommitSize();
    EXPECT_EQ("Expecting number between 2.0 and 64.0", messages.back());
    TypeSize(dialog, "12.25");
    dialog.CommitSize();
    EXPECT_EQ("Expecting number with optional single digit after decimal point.", messages.back());
}

TEST_F(FontDialogTest, SizeAndSpacingShowQuarterStaffSpacesAndCheckTheSize) {
    // The two spacings of 64 and 96 are in sixteenths of a unit the dialog shows whole: 64 / 16 =
    // 4 and 96 / 16 = 6. The size 100 is 10 points.
    CFontSizeAndSpacingDlg dialog(song.get(), 100, 64, 96, 20, 20);
    dialog.show();
    auto* pMin = qobject_cast<QLineEdit*>(dialog.GetDlgItem(CFontSizeAndSpacingDlg::IDC_MIN_VERTICAL));
    auto* pMax = qobject_cast<QLineEdit*>(dialog.GetDlgItem(CFontSizeAndSpacingDlg::IDC_MAX_VERTICAL));
    ASSERT_NE(nullptr, pMin);
    ASSERT_NE(nullptr, pMax);
    EXPECT_EQ("4", pMin->text().toStdString());
    EXPECT_EQ("6", pMax->text().toStdString());
    EXPECT_FALSE(dialog.ScaleBox()->isVisible());
    // Typing a size brings up the scale box already checked. The 70 is refused at OnOK with a
    // single message and the same dialog is then corrected and confirmed, so the refusal must
    // leave it usable.
    dialog.SizeBox()->lineEdit()->setText(QStringLiteral("70"));
    dialog.OnSizeTyped();
    EXPECT_TRUE(dialog.ScaleBox()->isChecked());
    dialog.OnOK();
    EXPECT_EQ(std::vector<std::string>{"Expecting number between 2.0 and 64.0"}, messages);
    dialog.SizeBox()->lineEdit()->setText(QStringLiteral("11.5"));
    pMin->setText(QStringLiteral("5"));
    dialog.OnOK();
    EXPECT_EQ(IDOK, dialog.result());
    // The answer is back in stored units: 11.5 points are 115 and the typed 5 is 5 * 16 = 80. The
    // maximum was not touched and keeps its 96.
    EXPECT_EQ(115, dialog.m_nSize);
    EXPECT_EQ(80, dialog.m_nMinVertical);
    EXPECT_EQ(96, dialog.m_nMaxVertical);
    ASSERT_EQ(1u, dialog.m_chosen.size());
    EXPECT_EQ(song->GetStaffArrangement(), dialog.m_chosen[0]);
}

TEST_F(FontDialogTest, TheObjectFontsBoldIsWeight600) {
    CSongFontManager* pFonts = song->GetFontManager();
    CFontDescription font(nullptr, 0, "", 100, 400, FALSE);
    font.m_bInheritFace = FALSE;
    font.SetFaceName("Liberation Sans");
    // The dialog works on the caller's font object, so the result is read from font itself after
    // OnOK. The weight goes from 400 to 600 and the size stays at 100.
    CObjectFontDlg dialog(pFonts, font, song->GetStaffArrangement(), 13, "Select Font for Free Text");
    dialog.show();
    dialog.BoldBox()->setChecked(true);
    dialog.OnOK();
    EXPECT_EQ(600, font.m_nWeight);
    EXPECT_EQ(100, font.m_nSize);
    EXPECT_EQ(IDOK, dialog.result());
}

TEST(NotationObjectDialogs, CodesMapToTheirButtonsAndBack) {
    // Dynamic kinds: "dim" (18) is the last button, 17 is not offered.
    EXPECT_EQ(0, CDynamicMarkDlg::KindButton(1));
    // Kinds 1 to 16 stand at buttons 0 to 15, one less than their code. Because 17 has no button,
    // 18 follows at 16, so code and button differ by 2 there and a plain subtraction would not do
    // in either direction.
    EXPECT_EQ(15, CDynamicMarkDlg::KindButton(16));
    EXPECT_EQ(16, CDynamicMarkDlg::KindButton(18));
    EXPECT_EQ(-1, CDynamicMarkDlg::KindButton(17));
    EXPECT_EQ(16, CDynamicMarkDlg::ButtonKind(15));
    EXPECT_EQ(18, CDynamicMarkDlg::ButtonKind(16));
    // Ornament accidentals: code -> button -> code.
    struct Row {
        int code, button, back;
    };
    // Code 7 has no button of its own and falls to button 0, which stands for 16, so it comes back
    // as 16 and not as 7. The other rows return to the code they started from.
    for (const Row& r : {Row{1, 1, 1}, Row{3, 2, 3}, Row{4, 3, 4}, Row{2, 4, 2}, Row{5, 5, 5},
                         Row{16, 0, 16}, Row{7, 0, 16}}) {
        EXPECT_EQ(r.button, COrnamentAccidentalDlg::AccidentalButton(r.code)) << r.code;
        EXPECT_EQ(r.back, COrnamentAccidentalDlg::ButtonAccidental(r.button)) << r.code;
    }
    // -1 is what a Qt button group answers when nothing is checked; it is read like button 0.
    EXPECT_EQ(16, COrnamentAccidentalDlg::ButtonAccidental(-1));
    EXPECT_EQ(2039u, COrnamentAccidentalDlg::TemplateFor(TRUE, FALSE));
    EXPECT_EQ(2040u, COrnamentAccidentalDlg::TemplateFor(FALSE, TRUE));
    EXPECT_EQ(2038u, COrnamentAccidentalDlg::TemplateFor(FALSE, FALSE));
    // Endings and chord symbols.
    EXPECT_EQ("1, 3", CEndingDlg::FormatEndingNumbers(5));
    // Bit n - 1 of the mask stands for ending n: 5 is bits 0 and 2, endings 1 and 3, and 0x8002 is
    // bits 1 and 15, endings 2 and 16.
    EXPECT_EQ("2, 16", CEndingDlg::FormatEndingNumbers(0x8002));
    EXPECT_EQ("", CEndingDlg::FormatEndingNumbers(0));
    // A symbol is written as a backslash and three digits, so the 5 after \079 stays a character
    // of its own. In the next line "o/" has to be taken as one sign, \108, before the single "o",
    // \107, is tried.
    EXPECT_EQ("C\\076m7\\0795", CChordNameTextDlg::ToChordSymbols("C#m7b5"));
    EXPECT_EQ("B\\079\\111 C\\110 D\\108 E\\107", CChordNameTextDlg::ToChordSymbols("Bb+ C- Do/ Eo"));
    int nCaret = 0;
    // The number is padded to three digits, so the inserted code is four characters long and the
    // caret moves from 3 to 3 + 4 = 7.
    EXPECT_EQ("abc\\007", CMixedTextDlg::InsertSymbol("abc", 3, 7, &nCaret));
    EXPECT_EQ(7, nCaret);
    EXPECT_EQ("ab\\037c", CMixedTextDlg::InsertSymbol("abc", 2, 37, &nCaret));
}

class ObjectDialogTest : public FontDialogTest {};

TEST_F(ObjectDialogTest, AnEndingNeedsANumberAndTheClefStepsThroughItsTable) {
    CEndingDlg ending(0, song.get());
    ending.show();
    ending.OnOK();
    EXPECT_EQ(std::vector<std::string>{"At least one ending number must be selected."}, messages);
    EXPECT_TRUE(ending.isVisible());
    // Boxes 1 and 3 give the mask 1 + 4 = 5. The first OK was refused, so the same dialog is still
    // open and takes the second one.
    ending.NumberBox(1)->setChecked(true);
    ending.NumberBox(3)->click();
    ending.OnOK();
    EXPECT_EQ(5, ending.m_nMask);
    EXPECT_EQ(IDOK, ending.result());
    // A clef outside the table shows as it is; one step up gives treble 8vb.
    CClefDlg clef(1234);
    clef.show();
    EXPECT_EQ(1234, clef.m_nClef);
    clef.OnSpinStep(1);
    EXPECT_EQ(1381, clef.m_nClef);
    // "dim" checks the last kind button, "cresc" is handed back as 16.
    CDynamicMarkDlg dynamic;
    // The members are set before show(), from which the dialog takes the button to check. Kind 18
    // is button 16, hence the control IDC_FIRST_KIND + 16 below.
    dynamic.m_nKind = 18;
    dynamic.m_nPosition = 3;
    dynamic.show();
    auto* pDim = qobject_cast<QAbstractButton*>(dynamic.GetDlgItem(CDynamicMarkDlg::IDC_FIRST_KIND + 16));
    ASSERT_NE(nullptr, pDim);
    EXPECT_TRUE(pDim->isChecked());
    qobject_cast<QAbstractButton*>(dynamic.GetDlgItem(CDynamicMarkDlg::IDC_FIRST_KIND + 15))->click();
    dynamic.OnOK();
    EXPECT_EQ(16, dynamic.m_nKind);
    EXPECT_EQ(3, dynamic.m_nPosition);
}

TEST_F(ObjectDialogTest, ASymbolPickedInTheMixedTextGoesAfterTheSelection) {
    CMixedTextDlg dialog("abc", song.get());
    dialog.show();
    QTextCursor cursor(dialog.Edit()->document());
    // Anchor at 0 and position at 2 select "ab". The symbol goes in after the selection and
    // replaces nothing; the caret ends at 2 + 4 = 6, behind the inserted code.
    cursor.setPosition(0);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    dialog.Edit()->setTextCursor(cursor);
    dialog.OnSymbolPicked(7);
    EXPECT_EQ("ab\\007c", dialog.m_strText);
    EXPECT_EQ(6, dialog.Edit()->textCursor().position());
    // The previews draw the symbols in the music font.
    dialog.Edit()->setPlainText(QStringLiteral("dolce \\102 e"));
    ASSERT_TRUE(dialog.Preview()->Render().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/mixed_text_preview.png")));
    // Two lines with clefs, taller than text: both fit, from the top to above the bottom.
    dialog.Edit()->setPlainText(QStringLiteral("a \\097 b \\076\nsecond line \\098"));
    const QImage tall = dialog.Preview()->Render();
    ASSERT_TRUE(tall.save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/mixed_text_tall.png")));
    // Both stay -1 in a picture without dark pixels, which the check for 0 <= nFirstInk then
    // reports. Rows are scanned from the top, so the first hit fixes nFirstInk while nLastInk goes
    // on to the lowest row with ink.
    int nFirstInk = -1;
    int nLastInk = -1;
    for (int y = 0; y < tall.height(); ++y)
        for (int x = 0; x < tall.width(); ++x)
            if (qGray(tall.pixel(x, y)) < 128) {
                nFirstInk = nFirstInk < 0 ? y : nFirstInk;
                nLastInk = y;
            }
    EXPECT_LE(0, nFirstInk);
    EXPECT_LT(nFirstInk, tall.height() / 4) << "the first line starts at the top";
    EXPECT_GT(nLastInk, tall.height() / 2) << "the second line is drawn";
    EXPECT_LT(nLastInk, tall.height() - 1) << "the second line is not cut off";
    CChordNameTextDlg chord;
    chord.m_pSong = song.get();
    chord.m_strText = "C#m7b5";
    chord.show();
    ASSERT_TRUE(chord.Preview()->Render().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/chord_name_preview.png")));
}

// The box around a picture's ink (dark pixels); empty without ink.
QRect InkBox(const QImage& image) {
    // Uniting a null rectangle with another gives the other one, so the box starts at the first
    // dark pixel and grows from there. Without ink it stays null, which isEmpty() reports to the
    // callers.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// The accidentals beside the ornament dialog's buttons and the chord-name styles' previews
// are drawn in the music font, each within its picture.
TEST_F(ObjectDialogTest, AccidentalPicturesAndChordStylePreviewsDrawTheirGlyphs) {
    COrnamentAccidentalDlg ornament("Trill", FALSE, FALSE, 1, 3);
    ornament.show();
    std::vector<QImage> accidentals;
    for (int nId : {1544, 1557, 1559, 1561, 1563, 1576, 1579, 1581, 1583, 1585}) {
        SCOPED_TRACE(nId);
        // Pictures and buttons may share a number: the picture is the one of its class.
        CMusicPreview* pPicture = nullptr;
        for (QWidget* p : ornament.findChildren<QWidget*>(QString::number(nId)))
            pPicture = pPicture != nullptr ? pPicture : dynamic_cast<CMusicPreview*>(p);
        ASSERT_NE(nullptr, pPicture);
        const QImage picture = pPicture->Render();
        const QRect ink = InkBox(picture);
        ASSERT_FALSE(ink.isEmpty());
        // Centred, from the picture's top, at the size that fits the sharp to the picture.
        EXPECT_LE(std::abs(ink.left() - (picture.width() - 1 - ink.right())), 2);
        EXPECT_LE(ink.top(), 3);
        EXPECT_GT(ink.height(), picture.height() / 3);
        accidentals.push_back(picture);
    }
    // The first five pictures belong to the upper accidental and the next five to the lower one.
    // Each of buttons 2 to 5 is compared with the first picture, and index 6 is the lower
    // counterpart of index 1.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_NE(accidentals[0], accidentals[i]) << "a glyph of its own for button " << i + 1;
    EXPECT_EQ(accidentals[1], accidentals[6]) << "the same natural above and below";
    ASSERT_TRUE(ornament.grab().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/ornament_accidentals.png")));

    CChordNameStyleDlg styles(nullptr, song.get());
    styles.show();
    ASSERT_EQ(11u, styles.Previews().size());
    for (CMusicPreview* pPreview : styles.Previews()) {
        SCOPED_TRACE(pPreview->objectName().toStdString());
        const QImage preview = pPreview->Render();
        const QRect ink = InkBox(preview);
        ASSERT_FALSE(ink.isEmpty());
        // Ink in the last column or row would mean that the text runs on past the picture, so both
        // have to stay free of it.
        EXPECT_LT(ink.right(), preview.width() - 1) << "the text fits";
        EXPECT_LT(ink.bottom(), preview.height() - 1) << "the text fits";
    }
    // "C" with the diminished circle differs from "Cdim".
    EXPECT_NE(styles.Previews()[0]->Render(), styles.Previews()[1]->Render());
    ASSERT_TRUE(styles.grab().save(
        QString::fromStdString(std::string(QUILLORA_TEST_OUTPUT) + "/chord_name_styles.png")));
}

TEST_F(ObjectDialogTest, TheSoundChangeDialogShowsAndHearsTheChosenProgram) {
    QV::CListMidiDevice devices;
    auto* pDevice = new QV::CMidiDevice(&devices, "Synth", FALSE, nullptr);
    QV::CMidiBank* pBank = pDevice->AddBank(5, "Pianos");
    new QV::CMidiProgram(pBank->GetPrograms(), 3, "Bright Piano");
    std::vector<std::string> heard;
    // The hook is static and captures heard by reference, so it is set back to null below, before
    // the list goes out of scope. It writes down channel, bank and program in the order they are
    // sounded.
    CInstrumentSoundChangeDlg::s_audition = [&](QV::CMidiDevice*, int nChannel, int nBank,
                                                int nProgram) {
        heard.push_back(std::to_string(nChannel) + "/" + std::to_string(nBank) + "/" +
                        std::to_string(nProgram));
    };
    {
        CInstrumentSoundChangeDlg dialog(5, 3, "Piano", track, pDevice, nullptr);
        dialog.show();
        auto* pName = qobject_cast<QLabel*>(dialog.GetDlgItem(CInstrumentSoundChangeDlg::IDC_PROGRAM_NAME));
        ASSERT_NE(nullptr, pName);
        EXPECT_EQ("Bright Piano", pName->text().toStdString());
        // A program picked in the grid is heard at once.
        dialog.Patches()->SelectProgram(7);
        dialog.OnOK();
        EXPECT_EQ(IDOK, dialog.result());
        EXPECT_EQ(5, dialog.m_nReturnedBank);
        EXPECT_EQ(7, dialog.m_nProgram);
        EXPECT_EQ("Piano", dialog.m_strText);
    }
    CInstrumentSoundChangeDlg::s_audition = nullptr;
    const std::string channel = std::to_string(track->GetChannel());
    // Two sounds are expected: bank 5, program 3 as the dialog opens and program 7 when it is
    // picked. OK adds no third one.
    EXPECT_EQ((std::vector<std::string>{channel + "/5/3", channel + "/5/7"}), heard);
}

} // namespace
