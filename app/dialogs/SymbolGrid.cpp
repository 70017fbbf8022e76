/*
 * Maps a fixed table of music-font symbols onto a grid of cells and lets a click choose one. Fill
 * sets the category, counts its symbols, measures the cell and then lays out the columns and rows,
 * which painting and clicking both rely on. A cell and a symbol are converted into each other
 * through the symbol's position within the shown category, so table order is display order. Code
 * 32 marks a cell without a symbol throughout. The dialog only passes the chosen category to the
 * grid and reads the current symbol back from it.
 */
#include "app/dialogs/SymbolGrid.h"

#include "engine/notation/drawing/durevadc.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/ui/Dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The table's length is fixed by kSymbolCount, so a new row needs that constant raised too: a row
// too many does not compile, and a count too high adds rows of code 0 that show up under category
// 0.
struct SymbolRow {
    int nCode;
    int nCategory;
};

// The symbols in table order, each with its category.
constexpr SymbolRow kSymbols[kSymbolCount] = {
    {37, 1},   {38, 1},                                                            // repeats
    {237, 2},  {238, 2},  {211, 2},  {212, 2},  {213, 2},  {214, 2},  {215, 2},  {216, 2},
    {163, 3},  {164, 3},  {165, 3},  {166, 3},  {44, 3},   {167, 3},  {168, 3},  {169, 3},
    {170, 3},  {171, 3},  {172, 3},  {174, 3},  {175, 3},  {176, 3},  {177, 3},  {178, 3},
    {107, 3},  {108, 3},  {110, 3},  {111, 3},                                    // accents
    {179, 4},  {180, 4},  {181, 4},  {182, 4},                                    // ornaments
    {239, 5},  {240, 5},  {241, 5},  {242, 5},  {243, 5},  {244, 5},  {245, 5},  {246, 5},
    {247, 5},  {248, 5},  {249, 5},  {250, 5},  {251, 5},  {252, 5},  {253, 5},  {254, 5},
    {219, 5},  {220, 5},  {221, 5},  {222, 5},  {223, 5},  {224, 5},  {225, 5},  {226, 5},
    {227, 5},  {228, 5},                                                            // drums
    {102, 6},  {109, 6},  {112, 6},  {115, 6},  {122, 6},                           // dynamics
    {76, 7},   {77, 7},   {78, 7},   {79, 7},   {80, 7},   {81, 7},   {82, 7},   {83, 7},
    {84, 7},   {85, 7},                                                             // accidentals
    {96, 8},   {97, 8},   {98, 8},   {99, 8},   {100, 8},  {101, 8},  {206, 8},  {207, 8},
    {208, 8},  {209, 8},  {210, 8},                                                 // clefs
    {116, 9},  {117, 9},  {48, 9},   {49, 9},   {50, 9},   {51, 9},   {52, 9},   {53, 9},
    {54, 9},   {55, 9},   {56, 9},   {57, 9},                                       // meters
    {58, 10},  {59, 10},  {60, 10},  {61, 10},  {62, 10},  {63, 10},  {64, 10},  {65, 10},
    {66, 10},  {67, 10},                                                            // numbers
    {113, 11}, {114, 11},                                                           // pedal
};

// Indexed by the category numbers of the table, so the order of the names must follow them.
constexpr const char* kCategoryNames[kSymbolCategoryCount] = {
    "All Symbols", "Repeats",     "Rhythms and Tempo Unit", "Accents and Articulations",
    "Ornaments",   "Drum Symbols", "Dynamic Marks",         "Accidentals",
    "Clefs",       "Meters",       "Numbers",               "Pedal Mark"};

// Category 0 matches every row, which is why no row carries it.
bool InCategory(const SymbolRow& row, int nCategory) {
    return nCategory == 0 || row.nCategory == nCategory;
}

} // namespace

// ---- The table

int CSymbolGridCtl::CountSymbolsInCategory(int nCategory) {
    return static_cast<int>(std::count_if(std::begin(kSymbols), std::end(kSymbols),
                                          [&](const SymbolRow& r) { return InCategory(r, nCategory); }));
}

// The position counts matching rows only: symbol 97 is at 1 among the clefs (category 8), but at
// 76 in category 0, behind the 75 rows before the clefs and symbol 96.
int CSymbolGridCtl::IndexOfSymbolInCategory(int nSymbol, int nCategory) {
    int k = 0;
    for (const SymbolRow& r : kSymbols) {
        if (!InCategory(r, nCategory))
            continue;
        if (r.nCode == nSymbol)
            return k;
        ++k;
    }
    return -1;
}

// The 0 for an unknown symbol is also the number of "All Symbols", so a grid opened on such a
// symbol shows the whole table.
int CSymbolGridCtl::CategoryOfSymbol(int nSymbol) {
    for (const SymbolRow& r : kSymbols) {
        if (r.nCode == nSymbol)
            return r.nCategory;
    }
    return 0;
}

// The reverse of IndexOfSymbolInCategory. A negative index matches no position and gives 32 as
// well.
int CSymbolGridCtl::SymbolInCategory(int nCategory, int nIndex) {
    int k = 0;
    for (const SymbolRow& r : kSymbols) {
        if (!InCategory(r, nCategory))
            continue;
        if (k == nIndex)
            return r.nCode;
        ++k;
    }
    return 32;
}

const char* CSymbolGridCtl::GetCategoryName(int nCategory) {
    return nCategory >= 0 && nCategory < kSymbolCategoryCount ? kCategoryNames[nCategory] : "";
}

// With cells 24 wide, a width of 360 fits 15 and gives 14 columns. The result is at least 1 even
// for a cell width of 0, and Layout divides by it.
int CSymbolGridCtl::ColumnsFor(int nWidth, int nCellWidth) {
    // A grid narrower than two cells still shows one column.
    return std::max(1, (nCellWidth > 0 ? nWidth / nCellWidth : 0) - 1);
}

void CSymbolGridCtl::FillCategoryList(QComboBox* pBox) {
    if (pBox == nullptr)
        return;
    pBox->clear();
    // The item data is what Fill searches for and what OnCategoryChosen reads, so neither depends
    // on the item's place in the list.
    for (int i = 0; i < kSymbolCategoryCount; ++i)
        pBox->addItem(QString::fromLatin1(kCategoryNames[i]), i);
    pBox->setCurrentIndex(0);
}

// ---- The grid

CSymbolGridCtl::CSymbolGridCtl(QWidget* pParent) : QWidget(pParent) {
    CDialog::SetControlId(this, IDC_GRID);
}

void CSymbolGridCtl::Initialize(int nId, int nCategory, int nSymbol, int nZoom,
                                BOOL bSelectCurrent, std::function<void(int)> notify,
                                QComboBox* pCategoryBox) {
    CDialog::SetControlId(this, nId);
    m_nZoom = nZoom;
    m_bSelectCurrent = bSelectCurrent;
    m_notify = std::move(notify);
    m_pCategoryBox = pCategoryBox;
    // A repeated call does not count, measure or lay out again; showing another category takes a
    // call to Fill.
    if (m_bInitialised) {
        m_nCategory = nCategory;
        m_nSymbol = nSymbol;
        return;
    }
    m_bInitialised = TRUE;
    Fill(nCategory, pCategoryBox, nSymbol);
}

// The order matters: the category decides the count, the count and the cell size decide the
// layout, and the symbol's row and column can be found only once the column count is known.
void CSymbolGridCtl::Fill(int nCategory, QComboBox* pCategoryBox, int nSymbol) {
    m_nSymbol = nSymbol;
    // This value is one past the last category, so it is resolved before the clamp below would
    // turn it into 11.
    if (nCategory == kSymbolCategoryOfCurrent) {
        nCategory = CategoryOfSymbol(nSymbol);
        if (pCategoryBox != nullptr) {
            const int nIndex = pCategoryBox->findData(nCategory);
            if (nIndex >= 0)
                pCategoryBox->setCurrentIndex(nIndex);
        }
    }
    m_nCategory = std::clamp(nCategory, 0, kSymbolCategoryCount - 1);
    m_nShown = CountSymbolsInCategory(m_nCategory);
    // The cell: the box of the treble clef glyph in the music font at the grid's zoom.
    {
        // Nothing is drawn on this one-pixel image; it only gives the music font a 96 dpi device
        // to measure on, the same resolution paintEvent uses.
        QImage scratch(1, 1, QImage::Format_RGB32);
        CDC dc(new CPainterDevice(&scratch, 96, 96));
        QV::CDurevaDC music(&dc, 64, m_nZoom, 0, 0, FALSE, FALSE);
        RECT box{0, 0, 0, 0};
        music.GetGlyphBox(0, 0, 97, box);
        music.ScaleRect(box);
        // Six pixels of room are added and 12 is the least size: a box 20 wide gives 26, one 4
        // wide gives 12.
        m_cell = QSize(std::max(12, static_cast<int>(box.right - box.left) + 6),
                       std::max(12, static_cast<int>(box.bottom - box.top) + 6));
    }
    Layout();
    // Rows and columns count from 1, so 0 means that no cell is current.
    m_nCurrentRow = 0;
    m_nCurrentColumn = 0;
    if (m_bSelectCurrent) {
        int nRow = 0;
        int nColumn = 0;
        if (GetPositionOfSymbol(m_nSymbol, &nRow, &nColumn)) {
            m_nCurrentRow = nRow;
            m_nCurrentColumn = nColumn;
        }
    }
    update();
}

// The rows are rounded up: 110 symbols in 14 columns need (110 + 13) / 14 = 8 rows, the last
// partly filled.
void CSymbolGridCtl::Layout() {
    m_nColumns = ColumnsFor(width(), m_cell.width());
    m_nRows = (m_nShown + m_nColumns - 1) / m_nColumns;
}

// Qt repaints the widget after a resize, so no update() is needed here.
void CSymbolGridCtl::resizeEvent(QResizeEvent*) {
    Layout();
}

// The column is checked by itself because one too far right would otherwise run into the next row:
// with 14 columns, row 1 column 15 would give position 14, which is row 2 column 1.
int CSymbolGridCtl::GetSymbolAt(int nRow, int nColumn) const {
    if (nRow < 1 || nColumn < 1 || nColumn > m_nColumns)
        return 32;
    const int k = (nRow - 1) * m_nColumns + (nColumn - 1);
    return k < m_nShown ? SymbolInCategory(m_nCategory, k) : 32;
}

// The reverse of GetSymbolAt: with 14 columns, position 16 is row 2, column 3. The outputs stay
// untouched when FALSE is returned.
BOOL CSymbolGridCtl::GetPositionOfSymbol(int nSymbol, int* pRow, int* pColumn) const {
    const int k = IndexOfSymbolInCategory(nSymbol, m_nCategory);
    if (k < 0)
        return FALSE;
    *pRow = k / m_nColumns + 1;
    *pColumn = k % m_nColumns + 1;
    return TRUE;
}

void CSymbolGridCtl::ClickCell(int nRow, int nColumn) {
    m_nSymbol = GetSymbolAt(nRow, nColumn);
    if (m_bSelectCurrent) {
        m_nCurrentRow = nRow;
        m_nCurrentColumn = nColumn;
    }
    // The new symbol is in place before the notify function runs, so a listener that asks
    // GetCurrentSymbol gets the same value it is passed.
    update();
    if (m_nSymbol != 0 && m_notify)
        m_notify(m_nSymbol);
}

void CSymbolGridCtl::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton)
        return;
    const QPoint p = pEvent->position().toPoint();
    // Pixels become cells counted from 1: with cells 24 wide, x = 50 lies in column 3. The strip
    // right of the last column and the space below the last row do not react.
    const int nColumn = p.x() / m_cell.width() + 1;
    const int nRow = p.y() / m_cell.height() + 1;
    if (nColumn <= m_nColumns && nRow <= m_nRows)
        ClickCell(nRow, nColumn);
}

void CSymbolGridCtl::paintEvent(QPaintEvent*) {
    QImage picture(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // This painter ends with its block, since Qt allows one active painter on an image at a
        // time and the glyphs go onto the same image next.
        QPainter lines(&picture);
        for (int r = 1; r <= m_nRows; ++r) {
            for (int c = 1; c <= m_nColumns; ++c) {
                const QRect cell((c - 1) * m_cell.width(), (r - 1) * m_cell.height(),
                                 m_cell.width(), m_cell.height());
                const int nSymbol = GetSymbolAt(r, c);
                // The test for 32 keeps the empty cells from lighting up when the current symbol
                // is itself 32. The fill comes before the border, which would otherwise be
                // covered.
                if (m_bSelectCurrent && nSymbol == m_nSymbol && nSymbol != 32)
                    lines.fillRect(cell, QColor(255, 255, 0));
                lines.setPen(QColor(224, 224, 224));
                // drawRect with a thin pen reaches one pixel past the rectangle's size, so it is
                // shrunk to stay inside the cell.
                lines.drawRect(cell.adjusted(0, 0, -1, -1));
            }
        }
    }
    CDC dc(new CPainterDevice(&picture, 96, 96));
    for (int r = 1; r <= m_nRows; ++r) {
        for (int c = 1; c <= m_nColumns; ++c) {
            const int nSymbol = GetSymbolAt(r, c);
            if (nSymbol == 32)
                continue;
            // The glyph centred in its cell by its box.
            RECT box{0, 0, 0, 0};
            {
                QV::CDurevaDC measure(&dc, 64, m_nZoom, 0, 0, FALSE, FALSE);
                measure.GetGlyphBox(0, 0, static_cast<BYTE>(nSymbol), box);
                measure.ScaleRect(box);
            }
            // Subtracting box.left centres the ink rather than the glyph's origin: in column 2 of
            // cells 40 wide, a box from 3 to 23 gives 40 + 10 - 3 = 47, and the ink covers 50 to
            // 70 of the cell's 40 to 80.
            const int x = (c - 1) * m_cell.width() + (m_cell.width() - (box.right - box.left)) / 2 -
                          box.left;
            const int y = (r - 1) * m_cell.height() +
                          (m_cell.height() - (box.bottom - box.top)) / 2 - box.top;
            // The moved origin is undone after each glyph, so the next cell is measured and placed
            // from the image's corner again.
            const int nSaved = dc.SaveDC();
            dc.SetViewportOrg(x, y);
            {
                QV::CDurevaDC music(&dc, 64, m_nZoom, 0, 0, FALSE, FALSE);
                music.DrawText(0, 0, static_cast<BYTE>(nSymbol), nullptr);
            }
            dc.RestoreDC(nSaved);
        }
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture);
}

// ---- The dialog

CSymbolDlg::CSymbolDlg(int nSymbol, BOOL bStartWithAll, QWidget* pParent)
    : CDialogWithHelp(IDD, pParent), m_nSymbol(nSymbol), m_bStartWithAll(bStartWithAll),
      m_pCategories(new QComboBox(this)), m_pGrid(new CSymbolGridCtl(this)) {
    setWindowTitle(QStringLiteral("Select Symbol"));
    SetControlId(m_pCategories, IDC_CATEGORY);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addWidget(new QLabel(QStringLiteral("Symbol Category:"), this));
    pLayout->addWidget(m_pCategories);
    m_pGrid->setMinimumSize(360, 200);
    pLayout->addWidget(m_pGrid, 1);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    AddHelpButton(pButtons);
    pLayout->addWidget(pButtons);
    connect(pButtons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(pButtons, &QDialogButtonBox::rejected, this, [this] { OnCancel(); });
    // activated reports the user's choices only, so the box index that Fill sets does not call
    // back into OnCategoryChosen.
    connect(m_pCategories, &QComboBox::activated, this, [this] { OnCategoryChosen(); });
    resize(420, 320);
}

BOOL CSymbolDlg::OnInitDialog() {
    CDialogWithHelp::OnInitDialog();
    // The list must be filled first, because the grid looks up the current symbol's category in
    // it. No notify function is passed, as the choice is read from the grid afterwards.
    CSymbolGridCtl::FillCategoryList(m_pCategories);
    m_pGrid->Initialize(CSymbolGridCtl::IDC_GRID, m_bStartWithAll ? 0 : kSymbolCategoryOfCurrent,
                        m_nSymbol, 120, TRUE, nullptr, m_pCategories);
    return TRUE;
}

// The current symbol is carried over even if the new category lacks it: with 97 chosen, switching
// to "Numbers" highlights no cell, and 97 remains the result until another cell is clicked.
void CSymbolDlg::OnCategoryChosen() {
    m_pGrid->Fill(m_pCategories->currentData().toInt(), m_pCategories, m_pGrid->GetCurrentSymbol());
}

int CSymbolDlg::GetSelectedSymbol() const {
    return m_pGrid->GetCurrentSymbol();
}
