// The patches grid: the 128 programs of one bank of a MIDI device as a compact table of
// numbered names, R rows by P column pairs (a number column and a name column each), to
// pick a program (select mode) or to type program names (edit mode). The current cell
// shows white on blue; arrow keys move over the names and wrap over the pairs; a typed
// letter or digit goes to the next name with that initial.
#pragma once

#include "platform/ui/GridWnd.h"

#include <functional>

namespace QV {
class CMidiBank;
} // namespace QV

namespace dialogs {
// The rows of a grid window of the height (at least 1, so that a small window still lays
// out), and the pairs that hold 128 programs in that many rows.
int PatchRowsForHeight(int nClientHeight, int nScrollBarHeight, int nRowHeight);
inline int PatchPairsForRows(int nRows) {
    return 127 / nRows + 1;
}
// The cell of a program (0 to 127) and the program of a cell (at most 128).
void PatchCellOfProgram(int nProgram, int nRows, int& nRow, int& nNameCol);
int PatchProgramOfCell(int nRow, int nCol, int nRows);
} // namespace dialogs

class CPatchesCtl : public CGridWnd {
public:
    explicit CPatchesCtl(QWidget* pParent = nullptr);

    // The first call lays the grid out for its height; later calls keep the layout and
    // refill the names from the bank (none: all names empty).
    void Initialize(bool bSelectMode, const QV::CMidiBank* pBank);
    void SelectProgram(int nProgram);
    int GetSelectedProgram() const;
    QString GetProgramName(int nProgram) const;
    void SetProgramName(int nProgram, const QString& name);
    // Edit mode: the names go back into the bank. A name renames the bank's program of its
    // number or creates it; an empty name deletes it.
    void StoreIntoBank(QV::CMidiBank* pBank) const;
    int Rows() const { return m_nRows; }
    int Pairs() const { return m_nPairs; }

    // The program picked (a cell became current), unless notices are suppressed.
    std::function<void(int nProgram)> m_onProgramSelected;
    bool m_bSuppressNotice = false;

    void OnCurrentCellChanged(int nRow, int nCol) override;
    // Typed initials.
    void keyboardSearch(const QString& search) override;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void MoveToName(int nRow, int nNameCol);

    bool m_bInitialised = false;
    bool m_bSelectMode = true;
    int m_nRows = 0;
    int m_nPairs = 0;
};
