// The symbol grid: the music-font symbols a free symbol can use, one glyph per cell,
// filtered by category, picked by a click; and the Select Symbol dialog around it (the
// symbol tool's choice). The mixed-text dialog uses the grid without the dialog and hears
// of every symbol picked.
#pragma once

#include "app/shell/help/DialogWithHelp.h"
#include "platform/core/Types.h"

#include <QWidget>

#include <functional>

class QComboBox;

// The categories, in list order (their numbers are their indices); 12 stands for the
// category of the current symbol when a grid is filled.
inline constexpr int kSymbolCategoryCount = 12;
inline constexpr int kSymbolCategoryOfCurrent = 12;
inline constexpr int kSymbolCount = 110;

class CSymbolGridCtl : public QWidget {
public:
    enum { IDC_GRID = 1481 };
    explicit CSymbolGridCtl(QWidget* pParent);

    // The first call fills the grid; later calls only keep the arguments. The notify
    // function hears of every symbol picked by a click (not 0).
    void Initialize(int nId, int nCategory, int nSymbol, int nZoom, BOOL bSelectCurrent,
                    std::function<void(int)> notify, QComboBox* pCategoryBox);
    void Fill(int nCategory, QComboBox* pCategoryBox, int nSymbol);
    // The symbol of the cell (rows and columns from 1); 32, a blank, past the category's
    // end.
    int GetSymbolAt(int nRow, int nColumn) const;
    // FALSE when the category shown holds no such symbol.
    BOOL GetPositionOfSymbol(int nSymbol, int* pRow, int* pColumn) const;
    // A click on the cell (rows and columns from 1).
    void ClickCell(int nRow, int nColumn);

    int GetCurrentSymbol() const { return m_nSymbol; }
    int GetCategory() const { return m_nCategory; }
    int GetColumnCount() const { return m_nColumns; }
    int GetRowCount() const { return m_nRows; }
    QSize GetCellSize() const { return m_cell; }

    // ---- The symbol table
    static int CountSymbolsInCategory(int nCategory);
    // The position of the symbol among the category's symbols, -1 when it is not there.
    static int IndexOfSymbolInCategory(int nSymbol, int nCategory);
    // The category of the symbol, 0 when the table has no such symbol.
    static int CategoryOfSymbol(int nSymbol);
    // The category's symbol at the position, 32 past its end.
    static int SymbolInCategory(int nCategory, int nIndex);
    static const char* GetCategoryName(int nCategory);
    // The columns of a grid of the width: one cell fewer than fit, at least one.
    static int ColumnsFor(int nWidth, int nCellWidth);
    // The category names in list order, each with its number as item data; the first
    // is selected.
    static void FillCategoryList(QComboBox* pBox);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void Layout();
    int m_nCategory = 0;
    int m_nSymbol = 37;
    int m_nZoom = 120;
    BOOL m_bSelectCurrent = FALSE;
    BOOL m_bInitialised = FALSE;
    std::function<void(int)> m_notify;
    QComboBox* m_pCategoryBox = nullptr;
    QSize m_cell{24, 24};
    int m_nShown = 0;
    int m_nColumns = 1;
    int m_nRows = 0;
    int m_nCurrentRow = 0;
    int m_nCurrentColumn = 0;
};

// "Select Symbol": the category list and the grid.
class CSymbolDlg : public CDialogWithHelp {
public:
    enum { IDD = 2012, IDC_CATEGORY = 1451 };
    CSymbolDlg(int nSymbol, BOOL bStartWithAll, QWidget* pParent = nullptr);
    BOOL OnInitDialog() override;
    int GetSelectedSymbol() const;
    CSymbolGridCtl* Grid() const { return m_pGrid; }
    QComboBox* Categories() const { return m_pCategories; }

private:
    void OnCategoryChosen();
    int m_nSymbol;
    BOOL m_bStartWithAll;
    QComboBox* m_pCategories;
    CSymbolGridCtl* m_pGrid;
};
