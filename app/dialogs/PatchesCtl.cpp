/*
 * Maps the 128 programs of a bank onto grid cells, filling each column pair from top to bottom
 * before the next one starts. The first Initialize fixes the row count from the window's height,
 * and two mapping functions use that count to turn a program into a cell and back. Selecting,
 * reading, writing, arrow keys and initial search rest on this one layout, so Initialize has to
 * run before them. Picks leave through the m_onProgramSelected callback, and typed names return to
 * the bank through StoreIntoBank.
 */
#include "app/dialogs/PatchesCtl.h"

#include "engine/midi/config/Bank.h"
#include "platform/ui/ModelText.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>

namespace dialogs {

// Leaves room for a horizontal scroll bar and rounds down to whole rows: height 380, bar 20 and
// row height 30 give 360 / 30 = 12 rows. The result is never below 1 because the other functions
// divide by it.
int PatchRowsForHeight(int nClientHeight, int nScrollBarHeight, int nRowHeight) {
    if (nRowHeight <= 0)
        return 1;
    return std::max(1, (nClientHeight - nScrollBarHeight) / nRowHeight);
}

// Cells count from 1, and name columns are the even ones. With 12 rows, program 30 lands in row 30
// % 12 + 1 = 7 and column 2 * 2 + 2 = 6. A number outside 0 to 127, so also 128, goes to the cell
// of program 0. nRows must not be 0.
void PatchCellOfProgram(int nProgram, int nRows, int& nRow, int& nNameCol) {
    nProgram = nProgram < 0 || nProgram > 127 ? 0 : nProgram;
    nRow = nProgram % nRows + 1;
    nNameCol = 2 * (nProgram / nRows) + 2;
}

// The number and the name column of a pair give the same program: with 12 rows, row 7 of column 5
// or 6 is 2 * 12 + 7 - 1 = 30. Twelve rows need 11 pairs, so 132 cells; the four left over at the
// end all give 128, which stands for no numbered program.
int PatchProgramOfCell(int nRow, int nCol, int nRows) {
    const int nPair = (nCol - 1) / 2;
    return std::min(nPair * nRows + nRow - 1, 128);
}

} // namespace dialogs

CPatchesCtl::CPatchesCtl(QWidget* pParent) : CGridWnd(pParent) {
    setStyleSheet(QStringLiteral("QTableView { selection-background-color: rgb(0, 0, 255); "
                                 "selection-color: white; }"));
    setWordWrap(false);
}

// Only the first call takes bSelectMode and the height into account; a later call with another
// mode changes nothing but the contents.
void CPatchesCtl::Initialize(bool bSelectMode, const QV::CMidiBank* pBank) {
    if (!m_bInitialised) {
        m_bInitialised = true;
        m_bSelectMode = bSelectMode;
        const int nRowHeight = verticalHeader()->defaultSectionSize();
        m_nRows = dialogs::PatchRowsForHeight(height(),
                                              horizontalScrollBar()->sizeHint().height(),
                                              nRowHeight);
        m_nPairs = dialogs::PatchPairsForRows(m_nRows);
        SetColCount(2 * m_nPairs);
        SetRowCount(m_nRows);
        HideRowHeaders();
        HideColHeaders();
        SetUniformRowHeight(nRowHeight);
        const int nNumberWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("XXX")) + 6;
        for (int k = 0; k < m_nPairs; ++k) {
            SetColWidth(2 * k + 1, nNumberWidth);
            for (int r = 1; r <= m_nRows; ++r) {
                CGridStyle number;
                number.kind = EGridCellKind::Static;
                number.bReadOnly = true;
                CGridStyle name;
                name.kind = bSelectMode ? EGridCellKind::Static : EGridCellKind::Edit;
                name.bReadOnly = bSelectMode;
                // The last pair can reach past 128; those cells get no number.
                if (k * m_nRows + r <= 128)
                    number.value = QString::number(k * m_nRows + r);
                SetStyle(r, 2 * k + 1, number);
                SetStyle(r, 2 * k + 2, name);
            }
        }
    }
    // Every cell is reset before the bank is read, since programs missing from the new bank would
    // otherwise keep the previous bank's name and drum mark.
    for (int k = 0; k < m_nPairs; ++k) {
        for (int r = 1; r <= m_nRows; ++r) {
            SetValue(r, 2 * k + 2, QString(), true);
            if (k * m_nRows + r <= 128)
                SetValue(r, 2 * k + 1, QString::number(k * m_nRows + r));
        }
    }
    if (pBank == nullptr || pBank->GetPrograms() == nullptr)
        return;
    for (const QV::CMidiProgram* pProgram : *pBank->GetPrograms()) {
        // PatchCellOfProgram would send such a number to the cell of program 0 and overwrite its
        // name, so it is skipped here.
        if (pProgram->GetNumber() < 0 || pProgram->GetNumber() >= 128)
            continue;
        int nRow = 0;
        int nCol = 0;
        dialogs::PatchCellOfProgram(pProgram->GetNumber(), m_nRows, nRow, nCol);
        SetValue(nRow, nCol, ShownName(pProgram->GetName()), true);
        // A program with drum notes shows a d after its number, which counts from 1: program 35
        // reads 36d.
        if (pProgram->HasDrumNotes())
            SetValue(nRow, nCol - 1, QString::number(pProgram->GetNumber() + 1) + QLatin1Char('d'));
    }
}

void CPatchesCtl::SelectProgram(int nProgram) {
    int nRow = 0;
    int nCol = 0;
    dialogs::PatchCellOfProgram(nProgram, m_nRows, nRow, nCol);
    SetCurrentCell(nRow, nCol);
}

// Gives 0 when no cell is current, and 128 for a leftover cell past the last program.
int CPatchesCtl::GetSelectedProgram() const {
    int nRow = 0;
    int nCol = 0;
    if (!GetCurrentCell(nRow, nCol))
        return 0;
    return dialogs::PatchProgramOfCell(nRow, nCol, m_nRows);
}

QString CPatchesCtl::GetProgramName(int nProgram) const {
    int nRow = 0;
    int nCol = 0;
    dialogs::PatchCellOfProgram(nProgram, m_nRows, nRow, nCol);
    return GetValue(nRow, nCol);
}

void CPatchesCtl::SetProgramName(int nProgram, const QString& name) {
    int nRow = 0;
    int nCol = 0;
    dialogs::PatchCellOfProgram(nProgram, m_nRows, nRow, nCol);
    SetValue(nRow, nCol, name, true);
}

// Walks the 128 numbers rather than the bank's list, so deleting and adding programs cannot upset
// the iteration. Programs numbered outside 0 to 127 are not touched.
void CPatchesCtl::StoreIntoBank(QV::CMidiBank* pBank) const {
    if (pBank == nullptr || pBank->GetPrograms() == nullptr)
        return;
    for (int nProgram = 0; nProgram < 128; ++nProgram) {
        const std::string name = TypedName(GetProgramName(nProgram));
        QV::CMidiProgram* pProgram = pBank->FindProgram(nProgram);
        if (name.empty())
            delete pProgram; // leaves the bank's list
        else if (pProgram != nullptr)
            pProgram->SetName(name);
        else
            new QV::CMidiProgram(pBank->GetPrograms(), nProgram, name);
    }
}

void CPatchesCtl::OnCurrentCellChanged(int nRow, int nCol) {
    if (!m_bInitialised)
        return;
    if (nCol % 2 == 1) {
        // A number cell: its name beside it becomes current.
        SetCurrentCell(nRow, nCol + 1);
        return;
    }
    if (!m_bSuppressNotice && m_onProgramSelected)
        m_onProgramSelected(dialogs::PatchProgramOfCell(nRow, nCol, m_nRows));
}

void CPatchesCtl::MoveToName(int nRow, int nNameCol) {
    SetCurrentCell(nRow, nNameCol);
}

// Plain arrows are worked out in row and pair, so the cursor skips the number columns. Other keys,
// and calls with no current cell, go to the base grid.
QModelIndex CPatchesCtl::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    int nRow = 0;
    int nCol = 0;
    if (!m_bInitialised || !GetCurrentCell(nRow, nCol))
        return CGridWnd::moveCursor(action, modifiers);
    int nPair = (nCol - 1) / 2;
    switch (action) {
    case MoveUp:
        // Up from the top row goes to the bottom of the pair to the left, and from the first pair
        // to the last one. Adding m_nPairs before the modulo keeps the pair from going negative.
        if (--nRow < 1) {
            nRow = m_nRows;
            nPair = (nPair + m_nPairs - 1) % m_nPairs;
        }
        break;
    case MoveDown:
        if (++nRow > m_nRows) {
            nRow = 1;
            nPair = (nPair + 1) % m_nPairs;
        }
        break;
    case MoveLeft:
        nPair = (nPair + m_nPairs - 1) % m_nPairs;
        break;
    case MoveRight:
        nPair = (nPair + 1) % m_nPairs;
        break;
    default:
        return CGridWnd::moveCursor(action, modifiers);
    }
    // The model counts from 0, so the name column 2 * nPair + 2 is index 2 * nPair + 1 here.
    return Model().index(nRow - 1, 2 * nPair + 1);
}

void CPatchesCtl::keyboardSearch(const QString& search) {
    if (search.isEmpty() || !search.back().isLetterOrNumber()) {
        CGridWnd::keyboardSearch(search);
        return;
    }
    const QChar initial = search.back().toUpper();
    int nRow = 1;
    int nCol = 2;
    GetCurrentCell(nRow, nCol);
    const int nCurrent = dialogs::PatchProgramOfCell(nRow, nCol, m_nRows);
    auto matches = [&](int nProgram) {
        const QString name = GetProgramName(nProgram);
        return !name.isEmpty() && name.front().toUpper() == initial;
    };
    int nFound = -1;
    // When the current name already has the initial, the search goes on below it, so repeating a
    // letter steps through the matches. Otherwise it starts at program 0. A leftover cell (128) is
    // excluded because its name lookup would read program 0.
    if (nCurrent < 128 && matches(nCurrent)) {
        for (int p = nCurrent + 1; p < 128 && nFound < 0; ++p)
            if (matches(p))
                nFound = p;
    }
    // Wraps to the top after the last match; a sole match finds itself again and stays current.
    for (int p = 0; p < 128 && nFound < 0; ++p)
        if (matches(p))
            nFound = p;
    if (nFound < 0) {
        CGridWnd::keyboardSearch(search);
        return;
    }
    SelectProgram(nFound);
}
