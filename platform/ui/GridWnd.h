// The grid windows of the dialogs: a scrollable table of cells addressed as (row, column)
// with row 0 the column headers and column 0 the row headers. Every cell holds a style: its
// value as text, its kind (free text, read-only text, a 1/0 check box, a drop-down list
// whose items are one text separated by newlines, a push button), a read-only flag, the
// interior and text colours, a font and a tooltip. The grids of the program derive from
// CGridWnd and replace its hooks: the current cell moving, per-keystroke edits, the end of
// editing a cell, a check box toggled, a list item chosen, a button pressed and a header
// clicked.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QStyledItemDelegate>
#include <QTableView>

#include <vector>

enum class EGridCellKind { Edit, Static, CheckBox, DropDownList, PushButton };

struct CGridStyle {
    QString value;
    EGridCellKind kind = EGridCellKind::Edit;
    bool bReadOnly = false;
    QColor interior; // invalid: the table's background
    QColor textColor;
    QFont font;
    bool bFont = false;
    QString tooltip;
    QString choices; // the drop-down list's items, separated by "\n"
};

// The grey of cells whose value is edited elsewhere.
inline const QColor kGridGrey = QColor(224, 224, 224);

class CGridWnd;

class CGridModel : public QAbstractTableModel {
public:
    explicit CGridModel(CGridWnd* pGrid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Cells by the grid's numbering (from 1); the headers are row 0 and column 0.
    CGridStyle& Cell(int nRow, int nCol);
    const CGridStyle& Cell(int nRow, int nCol) const;
    void SetCounts(int nRows, int nCols);
    void InsertRows(int nRow, int nCount);
    void RemoveRows(int nFrom, int nTo);
    void MoveRow(int nFrom, int nTo);
    void CellChanged(int nRow, int nCol);
    int Rows() const { return static_cast<int>(m_cells.size()) - 1; }
    int Cols() const { return m_nCols; }

private:
    CGridWnd* m_pGrid;
    int m_nCols = 0;
    // m_cells[row][col], row 0 and col 0 the headers.
    std::vector<std::vector<CGridStyle>> m_cells;
};

class CGridDelegate : public QStyledItemDelegate {
public:
    explicit CGridDelegate(CGridWnd* pGrid);
    QWidget* createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* pEditor, const QModelIndex& index) const override;
    void setModelData(QWidget* pEditor, QAbstractItemModel* pModel,
                      const QModelIndex& index) const override;
    void paint(QPainter* pPainter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* pEvent, QAbstractItemModel* pModel, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    CGridWnd* m_pGrid;
};

class CGridWnd : public QTableView {
public:
    explicit CGridWnd(QWidget* pParent = nullptr);

    // ---- counts and cells (rows and columns from 1)
    void SetRowCount(int nRows);
    void SetColCount(int nCols);
    int GetRowCount() const { return m_model.Rows(); }
    int GetColCount() const { return m_model.Cols(); }
    void InsertRows(int nRow, int nCount);
    void RemoveRows(int nFrom, int nTo);
    // Moves one row to the place of another.
    void MoveRow(int nFrom, int nTo);
    const CGridStyle& GetStyle(int nRow, int nCol) const { return m_model.Cell(nRow, nCol); }
    void SetStyle(int nRow, int nCol, const CGridStyle& style);
    QString GetValue(int nRow, int nCol) const { return m_model.Cell(nRow, nCol).value; }
    // Sets the value (and the tooltip when asked).
    void SetValue(int nRow, int nCol, const QString& value, bool bTooltip = false);
    void SetInterior(int nRow, int nCol, const QColor& colour);
    // Header texts: row 0 and column 0.
    void SetColHeader(int nCol, const QString& text);
    void HideCol(int nCol, bool bHide = true);
    void HideRowHeaders(bool bHide = true);
    void HideColHeaders(bool bHide = true);
    // Column 0 is the row headers' width.
    int GetColWidth(int nCol) const;
    void SetColWidth(int nCol, int nWidth);
    void SetUniformRowHeight(int nHeight);

    // ---- current cell
    void SetCurrentCell(int nRow, int nCol);
    bool GetCurrentCell(int& nRow, int& nCol) const;

    // The rectangle of a cell in the viewport (for tests and drawing).
    QRect CellRect(int nRow, int nCol) const;

    CGridModel& Model() { return m_model; }

    // ---- hooks
    // The current cell moved.
    virtual void OnCurrentCellChanged(int nRow, int nCol) { (void)nRow, (void)nCol; }
    // Each change of the text of the cell's edit.
    virtual void OnEditChanged(int nRow, int nCol, const QString& text) {
        (void)nRow, (void)nCol, (void)text;
    }
    // The edit of a cell ends with the text: true stores it as the cell's value.
    virtual bool OnEndEditing(int nRow, int nCol, const QString& text) {
        (void)nRow, (void)nCol, (void)text;
        return true;
    }
    // A check box was toggled (its value already "1" or "0").
    virtual void OnCheckToggled(int nRow, int nCol, bool bChecked) {
        (void)nRow, (void)nCol, (void)bChecked;
    }
    // An item of a drop-down list was chosen (its value already the item's text).
    virtual void OnListChosen(int nRow, int nCol, const QString& text) {
        (void)nRow, (void)nCol, (void)text;
    }
    virtual void OnButtonClicked(int nRow, int nCol) { (void)nRow, (void)nCol; }
    // A click on the header of a column.
    virtual void OnHeaderClicked(int nCol) { (void)nCol; }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    CGridModel m_model;
    CGridDelegate m_delegate;
};
