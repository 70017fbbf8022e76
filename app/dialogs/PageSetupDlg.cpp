/*
 * Edits paper, margins and gutter and lets the user decide whether one part or all parts get them.
 * m_values holds the lengths as integers in the units now shown, m_nShownUnits: thousandths of an
 * inch for 1, hundredths of a millimetre for 0. ReadFields parses the edit fields into m_values
 * and WriteFields formats them back. Paper and orientation stay in their controls until OnOK
 * copies them. The sample widget paints from m_values and GetPaper, so both have to be in the same
 * units.
 */
#include "app/dialogs/PageSetupDlg.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/PaperSizes.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/music/Notedefs.h"
#include "platform/ui/UiTypes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::function<int(const std::string&)> CQLPageSetupDlg::s_questionHook;

namespace {

constexpr int kLengthFieldWidth = 80;

} // namespace
// Shared by all instances of the dialog: OnOK stores the last choice and OnInitDialog preselects
// it, so it carries over from one opening to the next while the program runs.
BOOL CQLPageSetupDlg::s_bLastAppliedToAll = FALSE;

namespace pagesetup {

// The text can hold fewer digits than the value: 1234 comes out as 1.23 in inches and as 12.3 in
// millimetres, and either text reads back as 1230.
std::string FormatLength(int nValue, int nUnits) {
    char text[32];
    if (nUnits != 0)
        std::snprintf(text, sizeof text, "%1.2f", nValue / 1000.0);
    else
        std::snprintf(text, sizeof text, "%1.1f", nValue / 100.0);
    return text;
}

int ParseLength(const std::string& text, int nUnits) {
    // Trims the tail only: "12.5 mm" loses " mm" and becomes 1250 in units 0. atof stops at the
    // first character it cannot use, so text that does not start with a number gives 0.
    std::string number = text;
    while (!number.empty() && !(std::isdigit(static_cast<unsigned char>(number.back())) ||
                                number.back() == '.'))
        number.pop_back();
    const double value = std::atof(number.c_str());
    // Negative input ends at 0 and large input at 32767: 40 inches scale to 40000 and are cut.
    const double scaled = value * (nUnits != 0 ? 1000.0 : 100.0);
    // The stored margins are 16 bits.
    return static_cast<int>(std::lround(std::clamp(scaled, 0.0, 32767.0)));
}

// strtol gives 0 for text without a number, which the clamp raises to 1; 40000 is cut to 32767.
int ParseFirstPageNumber(const std::string& text) {
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(n, 1, 32767));
}

void ApplyBounds(CPageSetupValues& v, int nPaperWidth, int nPaperHeight,
                 const int leastMargins[4]) {
    // The gutter is limited first because the width test below counts it. On paper 8500 wide a
    // gutter of 5000 becomes 4250; left and right of 2000 each then make 8250, above the limit of
    // 7650, so both fall back to the least margins.
    v.nGutter = std::min(v.nGutter, nPaperWidth / 2);
    if (static_cast<long>(v.nGutter) + v.nLeft + v.nRight > nPaperWidth * 9L / 10) {
        v.nLeft = leastMargins[0];
        v.nRight = leastMargins[2];
    }
    // Both margins of the pair are replaced, even when just one of them is large. The first page's
    // top takes no part in this sum.
    if (static_cast<long>(v.nTop) + v.nBottom > nPaperHeight * 9L / 10) {
        v.nTop = leastMargins[1];
        v.nBottom = leastMargins[3];
    }
    // Comes last because nTop may just have been reset, and the first page has to be compared with
    // the final value.
    v.nFirstTop = std::max(v.nFirstTop, v.nTop);
}

} // namespace pagesetup

// The sample page: the paper, the margins in the highlight colour, the first page's top
// when it differs from the others' and the gutter dashed.
class CPageSetupSample : public QWidget {
public:
    explicit CPageSetupSample(CQLPageSetupDlg* pDialog) : QWidget(pDialog), m_pDialog(pDialog) {
        setMinimumSize(150, 150);
    }

protected:
    // Reads the dialog's state afresh at each repaint, so a change needs no more than update() to
    // show. Margins and paper arrive in the same units, which is why one scale serves both.
    void paintEvent(QPaintEvent*) override {
        CPageSetupValues v = m_pDialog->m_values;
        int nWidth = 0;
        int nHeight = 0;
        int least[4] = {};
        m_pDialog->GetPaper(nWidth, nHeight, least);
        // A paper without a size would make the scale below divide by zero.
        if (nWidth <= 0 || nHeight <= 0)
            return;
        // The smaller ratio fits the whole page and leaves 4 pixels on the tighter sides. In a 150
        // by 150 widget, paper of 8500 by 11000 gives the lesser of 142/8500 and 142/11000, about
        // 0.0129, and is drawn about 110 by 142 pixels, centred.
        const double scale =
            std::min((width() - 8) / static_cast<double>(nWidth), (height() - 8) / static_cast<double>(nHeight));
        const QRectF paper((width() - nWidth * scale) / 2, (height() - nHeight * scale) / 2,
                           nWidth * scale, nHeight * scale);
        QPainter p(this);
        p.fillRect(paper, Qt::white);
        p.setPen(Qt::black);
        p.drawRect(paper);
        int nLeft = v.nLeft;
        int nRight = v.nRight;
        // The sample stands for an odd page: when odd pages are on the left their inner edge is
        // the right one, so the gutter widens the right margin, else the left.
        if (v.bOddPagesLeft)
            nRight += v.nGutter;
        else
            nLeft += v.nGutter;
        const QRectF inner(paper.left() + nLeft * scale, paper.top() + v.nTop * scale,
                           paper.width() - (nLeft + nRight) * scale,
                           paper.height() - (v.nTop + v.nBottom) * scale);
        p.setPen(QPen(palette().color(QPalette::Highlight), 1));
        p.drawRect(inner);
        if (v.nFirstTop != v.nTop) {
            const double y = paper.top() + v.nFirstTop * scale;
            p.drawLine(QPointF(inner.left(), y), QPointF(inner.right(), y));
        }
        if (v.nGutter > 0) {
            p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
            const double x = v.bOddPagesLeft ? paper.right() - v.nGutter * scale
                                             : paper.left() + v.nGutter * scale;
            p.drawLine(QPointF(x, paper.top()), QPointF(x, paper.bottom()));
        }
    }

private:
    CQLPageSetupDlg* m_pDialog;
};

// Builds the controls and connections and leaves filling them to OnInitDialog. The units are
// reduced to 0 or 1 because the units list is searched for exactly those two numbers.
CQLPageSetupDlg::CQLPageSetupDlg(QV::CSong* pSong, QPrinter* pPrinter,
                                 const CPageSetupValues& values, QWidget* pParent)
    : CDialogWithHelp(IDD_PAGE_SETUP, pParent), m_values(values), m_pSong(pSong),
      m_pPrinter(pPrinter), m_nShownUnits(values.nUnits != 0 ? 1 : 0) {
    setWindowTitle(QStringLiteral("Page Setup"));
    auto* pLayout = new QVBoxLayout(this);
    auto* pTop = new QHBoxLayout;
    pLayout->addLayout(pTop);

    auto* pLeftColumn = new QVBoxLayout;
    pTop->addLayout(pLeftColumn);
    m_pSample = new CPageSetupSample(this);
    pLeftColumn->addWidget(m_pSample, 1);

    auto* pPaperBox = new QGroupBox(QStringLiteral("Paper"), this);
    auto* pPaperGrid = new QGridLayout(pPaperBox);
    auto* pSizeLabel = new QLabel(QStringLiteral("Si&ze:"), pPaperBox);
    pPaperGrid->addWidget(pSizeLabel, 0, 0);
    m_pPaper = new QComboBox(pPaperBox);
    pSizeLabel->setBuddy(m_pPaper);
    // The paper code travels as item data, so rows are found with findData and their order does
    // not matter.
    for (const QV::CPaperSizeEntry& e : QV::PaperSizeTable())
        m_pPaper->addItem(QPageSize::name(e.id), e.nCode);
    SetControlId(m_pPaper, IDC_PAPER_SIZE);
    pPaperGrid->addWidget(m_pPaper, 0, 1);
    pLeftColumn->addWidget(pPaperBox);

    auto* pOrientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
    auto* pOrientationRow = new QHBoxLayout(pOrientationBox);
    m_pOrientation = new QButtonGroup(this);
    auto* pPortrait = new QRadioButton(QStringLiteral("P&ortrait"), pOrientationBox);
    auto* pLandscape = new QRadioButton(QStringLiteral("L&andscape"), pOrientationBox);
    SetControlId(pPortrait, IDC_PORTRAIT);
    SetControlId(pLandscape, IDC_LANDSCAPE);
    // The ids double as the portrait flag: 1 and 0 are read back with checkedId and used to pick
    // the button to check.
    m_pOrientation->addButton(pPortrait, 1);
    m_pOrientation->addButton(pLandscape, 0);
    pOrientationRow->addWidget(pPortrait);
    pOrientationRow->addWidget(pLandscape);
    pLeftColumn->addWidget(pOrientationBox);

    auto* pMarginsBox = new QGroupBox(QStringLiteral("Margins"), this);
    auto* pGrid = new QGridLayout(pMarginsBox);
    // Puts a label in one grid cell and its field in the next, which is why the calls use columns
    // 0 and 2. The buddy link lets the letter after & in the label move the focus to the field.
    const auto addField = [&](int nRow, int nColumn, const char* pszLabel, int nId) {
        auto* pLabel = new QLabel(QString::fromLatin1(pszLabel), pMarginsBox);
        pGrid->addWidget(pLabel, nRow, nColumn);
        auto* pEdit = new QLineEdit(pMarginsBox);
        pEdit->setMinimumWidth(kLengthFieldWidth);
        pLabel->setBuddy(pEdit);
        SetControlId(pEdit, nId);
        pGrid->addWidget(pEdit, nRow, nColumn + 1);
        return pEdit;
    };
    m_pLeft = addField(0, 0, "&Left:", IDC_LEFT);
    m_pRight = addField(0, 2, "&Right:", IDC_RIGHT);
    m_pTop = addField(1, 0, "&Other Pages Top:", IDC_TOP);
    m_pBottom = addField(1, 2, "&Bottom:", IDC_BOTTOM);
    m_pFirstTop = addField(2, 0, "&First Page Top:", IDC_FIRST_TOP);
    m_pGutter = addField(2, 2, "Gutter:", IDC_GUTTER);
    m_pOddLeft = new QCheckBox(QStringLiteral("Odd-numbered pages on left"), pMarginsBox);
    SetControlId(m_pOddLeft, IDC_ODD_LEFT);
    pGrid->addWidget(m_pOddLeft, 3, 0, 1, 4);
    pGrid->addWidget(new QLabel(QStringLiteral("First page number:"), pMarginsBox), 4, 0);
    m_pFirstPage = new QLineEdit(pMarginsBox);
    SetControlId(m_pFirstPage, IDC_FIRST_PAGE_NUMBER);
    pGrid->addWidget(m_pFirstPage, 4, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Units:"), pMarginsBox), 4, 2);
    m_pUnits = new QComboBox(pMarginsBox);
    // The item data are the unit numbers that the length functions take, not row numbers: row 0
    // holds 1.
    m_pUnits->addItem(QStringLiteral("Inches"), 1);
    m_pUnits->addItem(QStringLiteral("Millimeters"), 0);
    SetControlId(m_pUnits, IDC_UNITS);
    pGrid->addWidget(m_pUnits, 4, 3);
    pTop->addWidget(pMarginsBox);

    m_pApply = new QButtonGroup(this);
    auto* pAll = new QRadioButton(QStringLiteral("Apply to all part arrangements"), this);
    auto* pThis = new QRadioButton(QStringLiteral("Apply only to this part arrangement"), this);
    SetControlId(pAll, IDC_APPLY_ALL);
    SetControlId(pThis, IDC_APPLY_THIS);
    m_pApply->addButton(pAll, 1);
    m_pApply->addButton(pThis, 0);
    pLayout->addWidget(pAll);
    pLayout->addWidget(pThis);

    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* pSave = pButtons->addButton(QStringLiteral("Save As Default"),
                                      QDialogButtonBox::ActionRole);
    auto* pRestore = pButtons->addButton(QStringLiteral("Restore Default"),
                                         QDialogButtonBox::ActionRole);
    SetControlId(pSave, IDC_SAVE_DEFAULT);
    SetControlId(pRestore, IDC_RESTORE_DEFAULT);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    connect(pSave, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(pRestore, &QPushButton::clicked, this, [this] { OnRestoreDefault(); });
    // activated fires for a choice by the user but not for setCurrentIndex, so OnInitDialog and
    // OnUnitsChanged can set the list without coming back here.
    connect(m_pUnits, &QComboBox::activated, this,
            [this](int nIndex) { OnUnitsChanged(m_pUnits->itemData(nIndex).toInt()); });
    // Every length is read again when its field is left, and the sample shows it.
    for (QLineEdit* pEdit : {m_pLeft, m_pRight, m_pTop, m_pBottom, m_pFirstTop, m_pGutter})
        connect(pEdit, &QLineEdit::editingFinished, this, [this] {
            // Reading and writing back brings typed text into the standard form: "1.5in" is read
            // as 1500 in inches and shown as 1.50.
            ReadFields();
            WriteFields();
        });
    // toggled also fires when WriteFields changes the box, so this ReadFields can run in the
    // middle of WriteFields, which depends on the order of its steps.
    connect(m_pOddLeft, &QCheckBox::toggled, this, [this](bool) {
        ReadFields();
        m_pSample->update();
    });
    connect(m_pPaper, &QComboBox::currentIndexChanged, this, [this](int) { m_pSample->update(); });
    // idClicked does not fire for setChecked, so code that sets the orientation itself has to
    // repaint the sample, as OnRestoreDefault does through WriteFields.
    connect(m_pOrientation, &QButtonGroup::idClicked, this, [this](int) { m_pSample->update(); });
}

BOOL CQLPageSetupDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    m_pApply->button(s_bLastAppliedToAll ? 1 : 0)->setChecked(true);
    m_pOrientation->button(m_values.bPortrait ? 1 : 0)->setChecked(true);
    const int nPaper = m_pPaper->findData(m_values.nPaperCode);
    // A paper code that the list does not have selects the first row.
    m_pPaper->setCurrentIndex(nPaper >= 0 ? nPaper : 0);
    m_pUnits->setCurrentIndex(m_pUnits->findData(m_nShownUnits));
    WriteFields();
    return TRUE;
}

void CQLPageSetupDlg::WriteFields() {
    const CPageSetupValues& v = m_values;
    m_pLeft->setText(QString::fromStdString(pagesetup::FormatLength(v.nLeft, m_nShownUnits)));
    m_pRight->setText(QString::fromStdString(pagesetup::FormatLength(v.nRight, m_nShownUnits)));
    m_pTop->setText(QString::fromStdString(pagesetup::FormatLength(v.nTop, m_nShownUnits)));
    m_pBottom->setText(QString::fromStdString(pagesetup::FormatLength(v.nBottom, m_nShownUnits)));
    m_pFirstTop->setText(
        QString::fromStdString(pagesetup::FormatLength(v.nFirstTop, m_nShownUnits)));
    m_pGutter->setText(QString::fromStdString(pagesetup::FormatLength(v.nGutter, m_nShownUnits)));
    // Has to follow the six lengths. A change of the box fires toggled, whose handler calls
    // ReadFields; set earlier, it would parse the old texts, or the empty ones of a new dialog,
    // over the values about to be shown.
    m_pOddLeft->setChecked(v.bOddPagesLeft != FALSE);
    m_pFirstPage->setText(QString::number(v.nFirstPageNumber));
    m_pSample->update();
}

// Parses in m_nShownUnits, so it has to run before that changes. Paper and orientation are not
// taken here; they stay in their controls.
void CQLPageSetupDlg::ReadFields() {
    CPageSetupValues& v = m_values;
    const auto read = [this](QLineEdit* pEdit) {
        return pagesetup::ParseLength(pEdit->text().toStdString(), m_nShownUnits);
    };
    v.nUnits = m_nShownUnits;
    v.nLeft = read(m_pLeft);
    v.nRight = read(m_pRight);
    v.nTop = read(m_pTop);
    v.nBottom = read(m_pBottom);
    v.nFirstTop = read(m_pFirstTop);
    v.nGutter = read(m_pGutter);
    v.bOddPagesLeft = m_pOddLeft->isChecked() ? TRUE : FALSE;
}

void CQLPageSetupDlg::OnUnitsChanged(int nUnits) {
    nUnits = nUnits != 0 ? 1 : 0;
    // The texts are still in the old units and have to be read first. Read after the switch, 1.00
    // inch would count as 1.00 millimetre and give 100 instead of 2540.
    ReadFields();
    if (nUnits != m_nShownUnits) {
        CPageSetupValues& v = m_values;
        // The six lengths change together because nUnits speaks for the whole set; one left out
        // would keep its old number under the new unit.
        for (int* p : {&v.nLeft, &v.nRight, &v.nTop, &v.nBottom, &v.nFirstTop, &v.nGutter})
            *p = QV::ConvertLengthUnits(m_nShownUnits, *p, nUnits);
        m_nShownUnits = nUnits;
        v.nUnits = nUnits;
    }
    // Brings the list into line when the call did not come from it.
    m_pUnits->setCurrentIndex(m_pUnits->findData(m_nShownUnits));
    WriteFields();
}

int CQLPageSetupDlg::CurrentPaperCode() const {
    const QVariant code = m_pPaper->currentData();
    // With no row selected the data is invalid, and code 1 is used.
    return code.isValid() ? code.toInt() : 1;
}

// Works from the paper list and the orientation buttons, not from m_values, where OnOK enters both
// at the end. Paper of 8.5 by 11 inches gives 8500 by 11000, and landscape swaps the two.
void CQLPageSetupDlg::GetPaper(int& nWidth, int& nHeight, int least[4]) const {
    const QPageSize size = QV::PageSizeForPaperCode(CurrentPaperCode());
    const bool bInches = m_nShownUnits != 0;
    const QSizeF paper = size.size(bInches ? QPageSize::Inch : QPageSize::Millimeter);
    const double factor = bInches ? 1000.0 : 100.0;
    nWidth = static_cast<int>(std::lround(paper.width() * factor));
    nHeight = static_cast<int>(std::lround(paper.height() * factor));
    // With no button checked checkedId is -1, which counts as portrait.
    const bool bPortrait = m_pOrientation->checkedId() != 0;
    if (!bPortrait)
        std::swap(nWidth, nHeight);
    // Starts as zero margins, so without a printer the four least margins are 0.
    QMarginsF margins;
    if (m_pPrinter != nullptr) {
        QPageLayout layout(size, bPortrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                           QMarginsF());
        layout.setMinimumMargins(m_pPrinter->pageLayout().minimumMargins());
        margins = layout.minimumMargins(); // points
    }
    // An inch has 72 points and 1000 or 2540 units, so 18 points become 250 or 635.
    const double perPoint = bInches ? 1000.0 / 72.0 : 2540.0 / 72.0;
    // ApplyBounds relies on this order: 0 and 2 limit the width, 1 and 3 the height.
    least[0] = static_cast<int>(std::lround(margins.left() * perPoint));
    least[1] = static_cast<int>(std::lround(margins.top() * perPoint));
    least[2] = static_cast<int>(std::lround(margins.right() * perPoint));
    least[3] = static_cast<int>(std::lround(margins.bottom() * perPoint));
}

// Bounds the lengths and shows them before asking anything, so a user who cancels the question
// returns to the corrected fields. The choice about all parts, the paper and the orientation are
// stored after that point.
void CQLPageSetupDlg::OnOK() {
    ReadFields();
    int nWidth = 0;
    int nHeight = 0;
    int least[4] = {};
    GetPaper(nWidth, nHeight, least);
    pagesetup::ApplyBounds(m_values, nWidth, nHeight, least);
    WriteFields();
    BOOL bAll = m_pApply->checkedId() == 1 ? TRUE : FALSE;
    const QV::CListStaffArrangement* pList =
        m_pSong != nullptr ? m_pSong->GetArrangementList() : nullptr;
    // Asks when one part was chosen and the song has more than one. Yes keeps the choice, No turns
    // it into all parts, and Cancel returns before m_bApplyToAll or the remembered choice changes.
    if (!bAll && pList != nullptr && pList->GetCount() > 1) {
        const int nAnswer = s_questionHook
                                ? s_questionHook(kOnePartQuestion)
                                : GetUserMessages().MessageBox(kOnePartQuestion,
                                                               MB_YESNOCANCEL | MB_ICONQUESTION);
        if (nAnswer == IDCANCEL)
            return;
        if (nAnswer == IDNO)
            bAll = TRUE;
    }
    m_bApplyToAll = bAll;
    s_bLastAppliedToAll = bAll;
    m_values.nFirstPageNumber = pagesetup::ParseFirstPageNumber(m_pFirstPage->text().toStdString());
    m_values.nPaperCode = CurrentPaperCode();
    m_values.bPortrait = m_pOrientation->checkedId() != 0 ? TRUE : FALSE;
    m_values.nUnits = m_nShownUnits;
    EndDialog(IDOK);
}

// Leaves the dialog open. The units are stored beside the lengths because OnRestoreDefault needs
// them to interpret the numbers.
void CQLPageSetupDlg::OnSaveAsDefault() {
    ReadFields();
    CQLAppSettings& settings = GetShellSettings();
    const CPageSetupValues& v = m_values;
    settings.WriteProfileInt("PageSetupOptions", "100th1000thInchesElseMillimeters",
                             m_nShownUnits);
    BOOL bPortrait = FALSE;
    BOOL bOddLeft = FALSE;
    int n[8] = {};
    BOOL bUseMidiFileDefault = TRUE;
    // Read for the sake of bUseMidiFileDefault, which the dialog does not show: the call below
    // writes it back as it was read. The other values fetched here are dropped.
    settings.GetPageSetupOptions(n[0], bPortrait, n[1], n[2], n[3], n[4], n[5], n[6], bOddLeft,
                                 bUseMidiFileDefault);
    settings.SetPageSetupOptions(m_pPaper->currentIndex() >= 0 ? CurrentPaperCode() : 1,
                                 m_pOrientation->checkedId() != 0 ? TRUE : FALSE, v.nLeft,
                                 v.nRight, v.nTop, v.nBottom, v.nFirstTop, v.nGutter,
                                 v.bOddPagesLeft, bUseMidiFileDefault);
}

// Puts the stored lengths straight into m_values and shows them; the part gets nothing until OK.
void CQLPageSetupDlg::OnRestoreDefault() {
    CQLAppSettings& settings = GetShellSettings();
    const int nStoredUnits = settings.GetPageSetupUnits() != 0 ? 1 : 0;
    int nPaper = 1;
    BOOL bPortrait = TRUE;
    BOOL bUseMidiFileDefault = TRUE;
    CPageSetupValues& v = m_values;
    settings.GetPageSetupOptions(nPaper, bPortrait, v.nLeft, v.nRight, v.nTop, v.nBottom,
                                 v.nFirstTop, v.nGutter, v.bOddPagesLeft, bUseMidiFileDefault);
    // The stored lengths are in the stored units: they are shown in the units shown.
    if (nStoredUnits != m_nShownUnits)
        for (int* p : {&v.nLeft, &v.nRight, &v.nTop, &v.nBottom, &v.nFirstTop, &v.nGutter})
            *p = QV::ConvertLengthUnits(nStoredUnits, *p, m_nShownUnits);
    v.nUnits = m_nShownUnits;
    const int nIndex = m_pPaper->findData(nPaper);
    // A stored paper that the list does not have leaves the present choice alone.
    if (nIndex >= 0)
        m_pPaper->setCurrentIndex(nIndex);
    m_pOrientation->button(bPortrait ? 1 : 0)->setChecked(true);
    WriteFields();
}
