/*
 * Shows a table whose model keeps one style per cell and whose delegate turns the kind in that
 * style into an editor, a painted button or a click. Storage row 0 and column 0 hold the headers,
 * so cells count from 1 here but from 0 in Qt's indexes, and crossing between the two adds or
 * subtracts 1. What the user edits goes from the delegate through setData to the model, with a
 * hook called on the way. The grid's own setters write the cell directly and then call
 * CellChanged, so they trigger no edit hook.
 */
#include "platform/ui/GridWnd.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

// ---- CGridModel

CGridModel::CGridModel(CGridWnd* pGrid) : m_pGrid(pGrid) {
    // Rows() is the size less 1, so even an empty grid must hold the header row with its corner
    // cell; otherwise it would report -1 rows.
    m_cells.resize(1);
    m_cells[0].resize(1);
}

// A table's cells have no children: Qt expects 0 for a valid parent, here and in columnCount.
int CGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Rows();
}

int CGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nCols;
}

// Bounds are checked by at(): a number past the end throws std::out_of_range, and so does a
// negative one, which becomes a huge size_t. The reference holds only until rows or columns are
// added, removed or moved.
CGridStyle& CGridModel::Cell(int nRow, int nCol) {
    return m_cells.at(static_cast<size_t>(nRow)).at(static_cast<size_t>(nCol));
}

const CGridStyle& CGridModel::Cell(int nRow, int nCol) const {
    return m_cells.at(static_cast<size_t>(nRow)).at(static_cast<size_t>(nCol));
}

QVariant CGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const CGridStyle& cell = Cell(index.row() + 1, index.column() + 1);
    switch (role) {
    case Qt::DisplayRole:
        // The box itself shows the state through CheckStateRole; without this the text "1" or "0"
        // would be drawn beside it.
        if (cell.kind == EGridCellKind::CheckBox)
            return {};
        return cell.value;
    case Qt::EditRole:
        return cell.value;
    case Qt::CheckStateRole:
        // An empty answer means no check box, so the other kinds must not return Unchecked here.
        if (cell.kind != EGridCellKind::CheckBox)
            return {};
        return cell.value == QLatin1String("1") ? Qt::Checked : Qt::Unchecked;
    case Qt::BackgroundRole:
        if (cell.interior.isValid())
            return cell.interior;
        return {};
    case Qt::ForegroundRole:
        if (cell.textColor.isValid())
            return cell.textColor;
        return {};
    case Qt::FontRole:
        // A default QFont is still a usable font, so the flag tells whether the cell has one of
        // its own.
        if (cell.bFont)
            return cell.font;
        return {};
    case Qt::ToolTipRole:
        if (!cell.tooltip.isEmpty())
            return cell.tooltip;
        return {};
    default:
        return {};
    }
}

bool CGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    const int nRow = index.row() + 1;
    const int nCol = index.column() + 1;
    CGridStyle& cell = Cell(nRow, nCol);
    if (role == Qt::CheckStateRole && cell.kind == EGridCellKind::CheckBox && !cell.bReadOnly) {
        const bool bChecked = value.toInt() == Qt::Checked;
        cell.value = bChecked ? QStringLiteral("1") : QStringLiteral("0");
        emit dataChanged(index, index);
        // The hook comes last, when the value is stored and announced, so an override reads the
        // new state. The cell reference is not used after it, so the hook may change the rows.
        m_pGrid->OnCheckToggled(nRow, nCol, bChecked);
        return true;
    }
    // No hook runs for text: setModelData calls the grid's hook itself, before or after storing,
    // depending on the editor.
    if (role == Qt::EditRole) {
        cell.value = value.toString();
        emit dataChanged(index, index);
        return true;
    }
    return false;
}

Qt::ItemFlags CGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    const CGridStyle& cell = Cell(index.row() + 1, index.column() + 1);
    // A read-only cell stays enabled and selectable, so it can still become the current cell. Push
    // buttons get no extra flag either, as their clicks arrive in editorEvent.
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cell.bReadOnly)
        return flags;
    switch (cell.kind) {
    case EGridCellKind::Edit:
    case EGridCellKind::DropDownList:
        flags |= Qt::ItemIsEditable;
        break;
    case EGridCellKind::CheckBox:
        flags |= Qt::ItemIsUserCheckable;
        break;
    default:
        break;
    }
    return flags;
}

QVariant CGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section + 1 <= m_nCols ? Cell(0, section + 1).value : QVariant();
    if (section + 1 > Rows())
        return {};
    // A row without header text shows its own number, so section 0 reads "1"; a column without
    // text stays blank.
    const QString text = Cell(section + 1, 0).value;
    return text.isEmpty() ? QString::number(section + 1) : text;
}

// Each count gets 1 more for the headers: 3 rows and 2 columns make 4 vectors of 3 cells. Cells
// inside both the old and new counts keep their styles, and new ones get the default. The reset
// makes the view drop its current cell and selection.
void CGridModel::SetCounts(int nRows, int nCols) {
    beginResetModel();
    m_nCols = nCols;
    m_cells.resize(static_cast<size_t>(nRows) + 1);
    for (auto& row : m_cells)
        row.resize(static_cast<size_t>(nCols) + 1);
    endResetModel();
}

void CGridModel::InsertRows(int nRow, int nCount) {
    if (nCount <= 0)
        return;
    // Qt wants the first and last new row counted from 0: inserting 2 rows at row 3 announces 2 to
    // 3. nRow may run from 1 to Rows() + 1, the latter appending.
    beginInsertRows(QModelIndex(), nRow - 1, nRow + nCount - 2);
    // nRow needs no shift here, since the header row takes index 0. New rows get the full width,
    // as Cell expects every row to have all columns.
    m_cells.insert(m_cells.begin() + nRow, static_cast<size_t>(nCount),
                   std::vector<CGridStyle>(static_cast<size_t>(m_nCols) + 1));
    endInsertRows();
}

void CGridModel::RemoveRows(int nFrom, int nTo) {
    if (nTo < nFrom)
        return;
    beginRemoveRows(QModelIndex(), nFrom - 1, nTo - 1);
    // The end of an erase is exclusive, hence the + 1: removing rows 2 to 3 erases m_cells[2] and
    // m_cells[3], announced to Qt as 1 to 2.
    m_cells.erase(m_cells.begin() + nFrom, m_cells.begin() + nTo + 1);
    endRemoveRows();
}

void CGridModel::MoveRow(int nFrom, int nTo) {
    if (nFrom == nTo)
        return;
    beginResetModel();
    std::vector<CGridStyle> row = std::move(m_cells[static_cast<size_t>(nFrom)]);
    m_cells.erase(m_cells.begin() + nFrom);
    // nTo is the row's final number, counted after the erase: with rows A B C D, moving 2 to 4
    // gives A C D B, and moving 4 to 2 gives A D B C. The row's header in column 0 travels with
    // it.
    m_cells.insert(m_cells.begin() + nTo, std::move(row));
    endResetModel();
}

void CGridModel::CellChanged(int nRow, int nCol) {
    // Headers are not items of a Qt model, so their changes need the header signal; dataChanged
    // reaches only the cells.
    if (nRow == 0) {
        emit headerDataChanged(Qt::Horizontal, nCol - 1, nCol - 1);
        return;
    }
    if (nCol == 0) {
        emit headerDataChanged(Qt::Vertical, nRow - 1, nRow - 1);
        return;
    }
    const QModelIndex at = index(nRow - 1, nCol - 1);
    emit dataChanged(at, at);
}

// ---- CGridDelegate

CGridDelegate::CGridDelegate(CGridWnd* pGrid) : QStyledItemDelegate(pGrid), m_pGrid(pGrid) {}

QWidget* CGridDelegate::createEditor(QWidget* pParent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const int nRow = index.row() + 1;
    const int nCol = index.column() + 1;
    const CGridStyle& cell = m_pGrid->GetStyle(nRow, nCol);
    if (cell.kind == EGridCellKind::DropDownList) {
        auto* pCombo = new QComboBox(pParent);
        pCombo->addItems(cell.choices.split(QLatin1Char('\n')));
        // Picking an item commits and closes at once, without waiting for the focus to leave. The
        // signal comes only from the user's choice, so filling the editor in setEditorData does
        // not set it off.
        QObject::connect(pCombo, &QComboBox::activated, pCombo, [this, pCombo] {
            // createEditor is const, but emitting the delegate's signals needs a non-const object.
            auto* pSelf = const_cast<CGridDelegate*>(this);
            emit pSelf->commitData(pCombo);
            emit pSelf->closeEditor(pCombo);
        });
        return pCombo;
    }
    if (cell.kind == EGridCellKind::Edit) {
        auto* pEdit = new QLineEdit(pParent);
        // textEdited reports typing but not setText, so loading the cell's value does not call
        // OnEditChanged.
        QObject::connect(pEdit, &QLineEdit::textEdited, pEdit,
                         [this, nRow, nCol](const QString& text) {
                             m_pGrid->OnEditChanged(nRow, nCol, text);
                         });
        return pEdit;
    }
    return QStyledItemDelegate::createEditor(pParent, option, index);
}

void CGridDelegate::setEditorData(QWidget* pEditor, const QModelIndex& index) const {
    const CGridStyle& cell = m_pGrid->GetStyle(index.row() + 1, index.column() + 1);
    if (auto* pCombo = qobject_cast<QComboBox*>(pEditor)) {
        // A value that is not among the choices gives -1, which leaves the list with nothing
        // selected.
        pCombo->setCurrentIndex(pCombo->findText(cell.value));
        return;
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(pEditor)) {
        pEdit->setText(cell.value);
        return;
    }
    QStyledItemDelegate::setEditorData(pEditor, index);
}

void CGridDelegate::setModelData(QWidget* pEditor, QAbstractItemModel* pModel,
                                 const QModelIndex& index) const {
    const int nRow = index.row() + 1;
    const int nCol = index.column() + 1;
    if (auto* pCombo = qobject_cast<QComboBox*>(pEditor)) {
        const QString text = pCombo->currentText();
        // An editor can be committed more than once, by the choice and again on closing; comparing
        // with the stored value lets OnListChosen run only for a real change.
        if (text == m_pGrid->GetValue(nRow, nCol))
            return;
        pModel->setData(index, text, Qt::EditRole);
        m_pGrid->OnListChosen(nRow, nCol, text);
        return;
    }
    if (auto* pEdit = qobject_cast<QLineEdit*>(pEditor)) {
        const QString text = pEdit->text();
        // Unlike a list, free text asks the hook before storing: on false the cell keeps its old
        // value. The hook runs even when the text is unchanged.
        if (m_pGrid->OnEndEditing(nRow, nCol, text))
            pModel->setData(index, text, Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(pEditor, pModel, index);
}

void CGridDelegate::paint(QPainter* pPainter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const CGridStyle& cell = m_pGrid->GetStyle(index.row() + 1, index.column() + 1);
    // The fill comes first, as the button or the base class's text is drawn over it.
    if (cell.interior.isValid())
        pPainter->fillRect(option.rect, cell.interior);
    if (cell.kind == EGridCellKind::PushButton) {
        QStyleOptionButton button;
        button.rect = option.rect.adjusted(1, 1, -1, -1);
        button.text = cell.value;
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        QApplication::style()->drawControl(QStyle::CE_PushButton, &button, pPainter);
        return;
    }
    QStyleOptionViewItem plain(option);
    // The interior stays visible under the current cell.
    if (cell.interior.isValid())
        plain.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(pPainter, plain, index);
}

bool CGridDelegate::editorEvent(QEvent* pEvent, QAbstractItemModel* pModel,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    const CGridStyle& cell = m_pGrid->GetStyle(index.row() + 1, index.column() + 1);
    // The button is only painted and has no widget, so its click is caught here. A read-only
    // button falls through to the base class and calls no hook.
    if (cell.kind == EGridCellKind::PushButton && pEvent->type() == QEvent::MouseButtonRelease &&
        !cell.bReadOnly) {
        m_pGrid->OnButtonClicked(index.row() + 1, index.column() + 1);
        return true;
    }
    return QStyledItemDelegate::editorEvent(pEvent, pModel, option, index);
}

// ---- CGridWnd

CGridWnd::CGridWnd(QWidget* pParent) : QTableView(pParent), m_model(this), m_delegate(this) {
    // Qt takes ownership of neither object. The delegate is also a child of the grid, but as a
    // member it is destroyed before the base class deletes the children, so it is not deleted
    // twice.
    setModel(&m_model);
    setItemDelegate(&m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // CurrentChanged opens the editor as soon as an editable cell becomes current, so moving by
    // keyboard lands ready to type.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
                    QAbstractItemView::CurrentChanged);
    horizontalHeader()->setSectionsClickable(true);
    QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
                     [this](int nSection) { OnHeaderClicked(nSection + 1); });
}

// The other count is passed on unchanged, so rows and columns can be set in either order, each
// call resetting the model.
void CGridWnd::SetRowCount(int nRows) {
    m_model.SetCounts(nRows, m_model.Cols());
}

void CGridWnd::SetColCount(int nCols) {
    m_model.SetCounts(m_model.Rows(), nCols);
}

void CGridWnd::InsertRows(int nRow, int nCount) {
    m_model.InsertRows(nRow, nCount);
}

void CGridWnd::RemoveRows(int nFrom, int nTo) {
    m_model.RemoveRows(nFrom, nTo);
}

void CGridWnd::MoveRow(int nFrom, int nTo) {
    m_model.MoveRow(nFrom, nTo);
}

void CGridWnd::SetStyle(int nRow, int nCol, const CGridStyle& style) {
    m_model.Cell(nRow, nCol) = style;
    m_model.CellChanged(nRow, nCol);
}

void CGridWnd::SetValue(int nRow, int nCol, const QString& value, bool bTooltip) {
    CGridStyle& cell = m_model.Cell(nRow, nCol);
    cell.value = value;
    // When not asked, the tooltip keeps its earlier text, even if the value now differs.
    if (bTooltip)
        cell.tooltip = value;
    m_model.CellChanged(nRow, nCol);
}

void CGridWnd::SetInterior(int nRow, int nCol, const QColor& colour) {
    CGridStyle& cell = m_model.Cell(nRow, nCol);
    // The same colour again returns early and causes no repaint.
    if (cell.interior == colour)
        return;
    cell.interior = colour;
    m_model.CellChanged(nRow, nCol);
}

void CGridWnd::SetColHeader(int nCol, const QString& text) {
    SetValue(0, nCol, text);
}

void CGridWnd::HideCol(int nCol, bool bHide) {
    if (nCol >= 1)
        setColumnHidden(nCol - 1, bHide);
}

void CGridWnd::HideRowHeaders(bool bHide) {
    verticalHeader()->setVisible(!bHide);
}

void CGridWnd::HideColHeaders(bool bHide) {
    horizontalHeader()->setVisible(!bHide);
}

int CGridWnd::GetColWidth(int nCol) const {
    if (nCol == 0)
        return verticalHeader()->width();
    return columnWidth(nCol - 1);
}

void CGridWnd::SetColWidth(int nCol, int nWidth) {
    if (nCol == 0) {
        verticalHeader()->setFixedWidth(nWidth);
        return;
    }
    setColumnWidth(nCol - 1, nWidth);
}

void CGridWnd::SetUniformRowHeight(int nHeight) {
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(nHeight);
}

void CGridWnd::SetCurrentCell(int nRow, int nCol) {
    // Without this check, row 0 would give an invalid index and clear the current cell instead of
    // leaving it alone.
    if (nRow < 1 || nRow > GetRowCount() || nCol < 1 || nCol > GetColCount())
        return;
    setCurrentIndex(m_model.index(nRow - 1, nCol - 1));
}

// Without a current cell both outputs stay untouched, so test the result before using them.
bool CGridWnd::GetCurrentCell(int& nRow, int& nCol) const {
    const QModelIndex at = currentIndex();
    if (!at.isValid())
        return false;
    nRow = at.row() + 1;
    nCol = at.column() + 1;
    return true;
}

QRect CGridWnd::CellRect(int nRow, int nCol) const {
    return visualRect(m_model.index(nRow - 1, nCol - 1));
}

void CGridWnd::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The base class goes first, as it does the view's own work on the cell being left and the one
    // entered before the hook runs.
    QTableView::currentChanged(current, previous);
    if (current.isValid())
        OnCurrentCellChanged(current.row() + 1, current.column() + 1);
}
