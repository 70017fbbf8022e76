// The page setup and printing dialogs, offscreen: the page setup's lengths in inches and
// millimetres, its checks on OK, the question when the song has other parts, and the
// parts the print parts dialog hands back.
#include "tests/app/shell/AppTestEnv.h"
#include "SongBytes.h"

#include "app/dialogs/PageSetupDlg.h"
#include "app/dialogs/PageLayoutDefaultDlg.h"
#include "app/dialogs/PrintDlgs.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class PageSetupFixture : public QV::test::SongFixture {
public:
    PageSetupFixture() {
        AppTestEnv::Get();
        CQLPageSetupDlg::s_questionHook = [this](const std::string& text) {
            questions.push_back(text);
            return answer;
        };
        CQLPageSetupDlg::s_bLastAppliedToAll = FALSE;
    }
    ~PageSetupFixture() override { CQLPageSetupDlg::s_questionHook = nullptr; }

    // The dialog shown, on the song's part, with these values (inches by default).
    std::unique_ptr<CQLPageSetupDlg> Open(const CPageSetupValues& values = CPageSetupValues{}) {
        auto dialog = std::make_unique<CQLPageSetupDlg>(song.get(), nullptr, values);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }
    static QString Text(CDialog& dialog, int nId) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId));
        return edit != nullptr ? edit->text() : QStringLiteral("?");
    }
    static void SetText(CDialog& dialog, int nId, const char* text) {
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(nId));
        ASSERT_NE(edit, nullptr) << nId;
        edit->setText(QString::fromUtf8(text));
    }
    static std::vector<std::string> Lengths(CDialog& dialog) {
        std::vector<std::string> texts;
        for (int nId : {CQLPageSetupDlg::IDC_LEFT, CQLPageSetupDlg::IDC_RIGHT,
                        CQLPageSetupDlg::IDC_TOP, CQLPageSetupDlg::IDC_BOTTOM,
                        CQLPageSetupDlg::IDC_FIRST_TOP, CQLPageSetupDlg::IDC_GUTTER})
            texts.push_back(Text(dialog, nId).toStdString());
        return texts;
    }
    std::vector<std::string> questions;
    int answer = IDYES;
};

TEST(PageSetupLengths, FieldsShowAndReadInchesAndMillimetres) {
    struct Case {
        int nValue;
        int nUnits;
        const char* text;
    } const shown[] = {{750, 1, "0.75"}, {1905, 0, "19.1"}, {0, 1, "0.00"}, {1270, 0, "12.7"},
                       {12345, 1, "12.35"}};
    for (const Case& c : shown)
        EXPECT_EQ(c.text, pagesetup::FormatLength(c.nValue, c.nUnits)) << c.nValue;
    const Case typed[] = {{1250, 1, "1.25"}, {1250, 1, "1.25 in"}, {1270, 0, "12.7mm"},
                          {0, 1, "abc"},     {0, 0, ""},           {500, 1, ".5\""}};
    for (const Case& c : typed)
        EXPECT_EQ(c.nValue, pagesetup::ParseLength(c.text, c.nUnits)) << c.text;
    const std::pair<const char*, int> numbers[] = {{"0", 1}, {"text", 1}, {"7", 7}, {"-3", 1}};
    for (const auto& [text, n] : numbers)
        EXPECT_EQ(n, pagesetup::ParseFirstPageNumber(text)) << text;
}

// On Letter (8.5 by 11 inches) with the printer's least margins of a quarter inch.
TEST(PageSetupLengths, TheChecksOfOkKeepTheMarginsOnThePaper) {
    const int least[4] = {250, 240, 260, 270};
    struct Case {
        CPageSetupValues in;
        std::vector<int> out; // left, right, top, bottom, first top, gutter
    } const cases[] = {
        // The gutter is cut to half the width; with the margins it still fits.
        {{1, 750, 750, 500, 500, 500, 5000}, {750, 750, 500, 500, 500, 4250}},
        // Left and right with the gutter over nine tenths of the width.
        {{1, 4000, 3000, 500, 500, 500, 700}, {250, 260, 500, 500, 500, 700}},
        {{1, 3800, 3850, 500, 500, 500, 0}, {3800, 3850, 500, 500, 500, 0}},
        // Top and bottom over nine tenths of the height.
        {{1, 750, 750, 5000, 5000, 5000, 0}, {750, 750, 240, 270, 5000, 0}},
        // The first page's top is at least the others' top.
        {{1, 750, 750, 900, 500, 300, 0}, {750, 750, 900, 500, 900, 0}},
    };
    for (const Case& c : cases) {
        CPageSetupValues v = c.in;
        pagesetup::ApplyBounds(v, 8500, 11000, least);
        EXPECT_EQ(c.out, (std::vector<int>{v.nLeft, v.nRight, v.nTop, v.nBottom, v.nFirstTop,
                                           v.nGutter}))
            << c.in.nLeft << " " << c.in.nGutter;
    }
}

TEST_F(PageSetupFixture, SwitchingTheUnitsRewritesEveryLength) {
    CPageSetupValues values;
    values.nGutter = 250;
    auto dialog = Open(values);
    EXPECT_EQ((std::vector<std::string>{"0.75", "0.75", "0.50", "0.50", "0.50", "0.25"}),
              Lengths(*dialog));
    auto* units = qobject_cast<QComboBox*>(dialog->GetDlgItem(CQLPageSetupDlg::IDC_UNITS));
    ASSERT_NE(units, nullptr);
    EXPECT_EQ("Inches", units->currentText().toStdString());
    dialog->OnUnitsChanged(0);
    EXPECT_EQ("Millimeters", units->currentText().toStdString());
    EXPECT_EQ((std::vector<std::string>{"19.1", "19.1", "12.7", "12.7", "12.7", "6.3"}),
              Lengths(*dialog));
    dialog->OnUnitsChanged(1);
    EXPECT_EQ((std::vector<std::string>{"0.75", "0.75", "0.50", "0.50", "0.50", "0.25"}),
              Lengths(*dialog));
    // A length typed and left is read in the shown units and written back canonically.
    SetText(*dialog, CQLPageSetupDlg::IDC_GUTTER, "1.5 in");
    dialog->OnOK();
    EXPECT_EQ(1500, dialog->m_values.nGutter);
    EXPECT_EQ("1.50", Text(*dialog, CQLPageSetupDlg::IDC_GUTTER).toStdString());
}

TEST_F(PageSetupFixture, OkOfASinglePartAppliesToItWithoutAsking) {
    auto dialog = Open();
    SetText(*dialog, CQLPageSetupDlg::IDC_FIRST_PAGE_NUMBER, "0");
    SetText(*dialog, CQLPageSetupDlg::IDC_GUTTER, "6");
    dialog->OnOK();
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(dialog->m_bApplyToAll);
    EXPECT_EQ(1, dialog->m_values.nFirstPageNumber);
    EXPECT_EQ(4250, dialog->m_values.nGutter); // half of Letter's width
    EXPECT_EQ(1, dialog->m_values.nPaperCode);
    EXPECT_TRUE(dialog->m_values.bPortrait);
}

// With a second part, "only this part" asks: Cancel keeps the dialog open, No applies to
// every part, Yes to this one.
TEST_F(PageSetupFixture, OkOfOnePartOfSeveralAsksFirst) {
    song->GetStaffArrangement()->CreateCopy(nullptr, song->GetArrangementList());
    struct Case {
        int nAnswer;
        bool bAccepted;
        BOOL bAll;
    } const cases[] = {{IDCANCEL, false, FALSE}, {IDNO, true, TRUE}, {IDYES, true, FALSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nAnswer);
        CQLPageSetupDlg::s_bLastAppliedToAll = FALSE;
        questions.clear();
        answer = c.nAnswer;
        auto dialog = Open();
        dialog->OnOK();
        ASSERT_EQ(1u, questions.size());
        EXPECT_EQ(CQLPageSetupDlg::kOnePartQuestion, questions.front());
        EXPECT_EQ(c.bAccepted, dialog->result() == QDialog::Accepted);
        EXPECT_EQ(c.bAccepted, !dialog->isVisible());
        if (c.bAccepted) {
            EXPECT_EQ(c.bAll, dialog->m_bApplyToAll);
        }
    }
    // "All parts" chosen is offered again, and asks nothing.
    questions.clear();
    CQLPageSetupDlg::s_bLastAppliedToAll = TRUE;
    auto dialog = Open();
    dialog->OnOK();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(dialog->m_bApplyToAll);
}

TEST_F(PageSetupFixture, PrintPartsOffersTheNamedPartsAllSelected) {
    QV::CStaffArrangement* pFirst = song->GetStaffArrangement();
    pFirst->SetName(nullptr, "Score", false);
    QV::CStaffArrangement* pUnnamed = pFirst->CreateCopy(nullptr, song->GetArrangementList());
    pUnnamed->SetName(nullptr, "", false);
    QV::CStaffArrangement* pFlute = pFirst->CreateCopy(nullptr, song->GetArrangementList());
    pFlute->SetName(nullptr, "Flute part", false);
    CPrintPartsDlg dialog(song.get());
    dialog.show();
    auto* list = qobject_cast<QListWidget*>(dialog.GetDlgItem(CPrintPartsDlg::IDC_PARTS));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(2, list->count());
    EXPECT_EQ("Flute part", list->item(1)->text().toStdString());
    dialog.OnOK();
    EXPECT_EQ((std::vector<QV::CStaffArrangement*>{pFirst, pFlute}), dialog.m_parts);
    qobject_cast<QAbstractButton*>(dialog.GetDlgItem(CPrintPartsDlg::IDC_UNSELECT_ALL))->click();
    list->item(1)->setSelected(true);
    dialog.OnOK();
    EXPECT_EQ((std::vector<QV::CStaffArrangement*>{pFlute}), dialog.m_parts);
}

} // namespace
