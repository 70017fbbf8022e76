// The command router of a frame: one QAction per command id, running the command through
// the frame's chain of command targets; update handlers applied to menus when they open
// and to toolbar buttons and status panes on the idle pass; commands posted to run on a
// later pass of the event loop.
#pragma once

#include "platform/ui/CmdTarget.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QObject;

class CCommandRouter {
public:
    // The root is the first target of the chain (the frame); it routes on by OnCmdMsg.
    explicit CCommandRouter(CCmdTarget* pRoot = nullptr);
    ~CCommandRouter();
    CCommandRouter(const CCommandRouter&) = delete;
    CCommandRouter& operator=(const CCommandRouter&) = delete;

    void SetRoot(CCmdTarget* pRoot) { m_pRoot = pRoot; }
    CCmdTarget* GetRoot() const { return m_pRoot; }

    // Runs the command; TRUE when a target handled it.
    BOOL Execute(UINT nID);
    // Asks the chain for the command's state. With no update handler the item is enabled
    // when some target handles the command, else disabled (when auto-enable is on).
    void Update(CCmdUI& ui);
    // Whether some target of the chain handles the command.
    BOOL HasHandler(UINT nID);
    // Runs the command on a later pass of the event loop (user-interface thread).
    void Post(UINT nID);

    // The action of a command id, made on first use; triggering it runs the command.
    QAction* Action(UINT nID);
    // Adds an item to a menu: text (UTF-8) with an optional "\t" and shortcut text, shown
    // but not bound. Returns the item's action (one action per id is shared).
    QAction* AddMenuItem(QMenu* pMenu, UINT nID, const std::string& text);
    // The menu's items are updated each time it opens (once per menu).
    void WatchMenu(QMenu* pMenu);
    void UpdateMenu(QMenu* pMenu);

    // Items updated on the idle pass: toolbar buttons (their actions) and status panes.
    void AddIdleAction(UINT nID);
    void AddStatusPane(UINT nID, QLabel* pPane);
    void UpdateIdleItems();

    // Items of commands without a handler are disabled (the default).
    void SetAutoEnable(bool bOn) { m_bAutoEnable = bOn; }

    // The command id of an action made here, or 0.
    static UINT CommandIdOf(const QAction* pAction);

private:
    void Apply(QAction* pAction, const CCmdUI& ui);
    CCmdTarget* m_pRoot;
    bool m_bAutoEnable = true;
    std::map<UINT, QAction*> m_actions;
    std::vector<UINT> m_idleActions;
    std::vector<std::pair<UINT, QLabel*>> m_panes;
    std::unique_ptr<QObject> m_owner; // parent of the actions; target of posted commands
};
