/*
 * Binds a table of keys to a window as Qt shortcuts, each of which sends its command id through
 * the router. Install drops the shortcuts it made before and builds one for each entry; an
 * activation goes to Dispatch, which asks the router for the command's state before running it.
 * The router is captured by address, so it must outlive the shortcuts.
 */
#include "platform/ui/Accelerators.h"

#include "platform/ui/CmdTarget.h"
#include "platform/ui/CommandRouter.h"

#include <QShortcut>
#include <QWidget>

void CAcceleratorTable::Install(QWidget* pWindow, CCommandRouter& router,
                                const std::vector<CAccelerator>& table) {
    for (QShortcut* shortcut : m_shortcuts)
        delete shortcut;
    m_shortcuts.clear();
    m_table = table;
    for (const CAccelerator& entry : m_table) {
        auto* shortcut = new QShortcut(entry.key, pWindow);
        shortcut->setContext(Qt::WindowShortcut);
        // A held key repeats the command, as the key's repeated presses would.
        shortcut->setAutoRepeat(true);
        const UINT nID = entry.nID;
        CCommandRouter* pRouter = &router;
        QObject::connect(shortcut, &QShortcut::activated, pWindow,
                         [pRouter, nID] { Dispatch(*pRouter, nID); });
        // Two commands never share a key; a clash is still sent, to the first entry.
        QObject::connect(shortcut, &QShortcut::activatedAmbiguously, pWindow,
                         [pRouter, nID] { Dispatch(*pRouter, nID); });
        m_shortcuts.push_back(shortcut);
    }
}

BOOL CAcceleratorTable::Dispatch(CCommandRouter& router, UINT nID) {
    CCmdUI ui(nID);
    router.Update(ui);
    // A state that no one set does not block the command; only an explicit FALSE stops it here.
    if (ui.m_enabled && *ui.m_enabled == FALSE)
        return FALSE;
    return router.Execute(nID);
}

UINT CAcceleratorTable::CommandOf(const QKeySequence& key) const {
    for (const CAccelerator& entry : m_table) {
        if (entry.key == key)
            return entry.nID;
    }
    return 0;
}
