// A combo box for font sizes in tenths of a point, and the selection of a combo box's item
// by its data.
#pragma once

#include "platform/core/Types.h"

#include <QComboBox>
#include <string>

class CPointSizeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CPointSizeComboBox(QWidget* parent = nullptr);

    void SetRange(int nMinimum, int nMaximum);
    // 0 shows the restore size.
    void SetPointSize(int nSize);
    // Reads the box's text: FALSE with the message when it is not a size in the range.
    BOOL GetPointSize(int& nSize, std::string& message) const;

    // The size shown before editing; the owner sets it before calling SetPointSize.
    int m_nRestoreSize = 0;
    int m_nMinimum = 1;
    int m_nMaximum = 0;

protected:
    // Escape shows the restore size again.
    void keyPressEvent(QKeyEvent* event) override;
};

// Selects the first item whose data equals the value; when none does and the box has
// items, the first item.
void SelectComboBoxItemByData(QComboBox* pBox, int nValue);
