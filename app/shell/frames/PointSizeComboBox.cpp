/*
 * Shows font sizes held in tenths of a point as editable text, reads them back within a range, and
 * selects combo box items by their data.
 */
#include "app/shell/frames/PointSizeComboBox.h"

#include "app/shell/services/ShellHelpers.h"

#include <QKeyEvent>
#include <QLineEdit>

CPointSizeComboBox::CPointSizeComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
}

void CPointSizeComboBox::SetRange(int nMinimum, int nMaximum) {
    m_nMinimum = nMinimum;
    m_nMaximum = nMaximum;
}

void CPointSizeComboBox::SetPointSize(int nSize) {
    if (nSize == 0) {
        nSize = m_nRestoreSize;
    }
    // Sets just the text: the list's current index stays as it was.
    setEditText(QString::fromStdString(FormatPointSize(nSize)));
}

BOOL CPointSizeComboBox::GetPointSize(int& nSize, std::string& message) const {
    return ParsePointSize(currentText().toStdString(), m_nMinimum, m_nMaximum, nSize, message);
}

void CPointSizeComboBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        SetPointSize(m_nRestoreSize);
        // Accepting the key ends its delivery here, so an enclosing dialog doesn't take the same
        // Escape as a request to close.
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void SelectComboBoxItemByData(QComboBox* pBox, int nValue) {
    const int index = pBox->findData(nValue);
    if (index >= 0) {
        pBox->setCurrentIndex(index);
    } else if (pBox->count() > 0) {
        pBox->setCurrentIndex(0);
    }
}
