// A frame's accelerator table: keys that send a command id wherever the keyboard focus is
// inside the frame's window. A key runs its command only when the command's update state
// leaves it enabled, as a menu item would; menu texts after "\t" are display only and bind
// nothing.
#pragma once

#include "platform/core/Types.h"

#include <QKeySequence>

#include <vector>

class CCommandRouter;
class QShortcut;
class QWidget;

struct CAccelerator {
    QKeySequence key;
    UINT nID;
};

class CAcceleratorTable {
public:
    CAcceleratorTable() = default;
    CAcceleratorTable(const CAcceleratorTable&) = delete;
    CAcceleratorTable& operator=(const CAcceleratorTable&) = delete;

    // Binds every key of the table to the window (earlier bindings of this table go).
    void Install(QWidget* pWindow, CCommandRouter& router, const std::vector<CAccelerator>& table);
    // What a key of the table does: runs the command when its update state enables it.
    // TRUE when the command ran.
    static BOOL Dispatch(CCommandRouter& router, UINT nID);
    // The command of a key, or 0.
    UINT CommandOf(const QKeySequence& key) const;
    const std::vector<CAccelerator>& GetTable() const { return m_table; }

private:
    std::vector<CAccelerator> m_table;
    std::vector<QShortcut*> m_shortcuts;
};
