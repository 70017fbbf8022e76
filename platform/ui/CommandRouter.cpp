/*
 * Connects a chain of command targets to Qt actions, menus and status panes. Execute, HasHandler
 * and Update go through the root's OnCmdMsg, each with its own code; a null root handles nothing.
 * State flows back the other way: Update fills a CCmdUI and Apply copies what was set into the
 * action, for a watched menu as it opens and for idle actions when UpdateIdleItems is called. The
 * owner object is the parent of the actions and the context of connections and posted calls, so
 * these end with the router.
 */
#include "platform/ui/CommandRouter.h"

#include "platform/core/Codec.h"
#include "platform/ui/UiException.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace {
const char* const kCommandIdProperty = "quilloraCommandId";
} // namespace

CCommandRouter::CCommandRouter(CCmdTarget* pRoot)
    : m_pRoot(pRoot), m_owner(std::make_unique<QObject>()) {}

CCommandRouter::~CCommandRouter() = default;

BOOL CCommandRouter::Execute(UINT nID) {
    if (m_pRoot == nullptr)
        return FALSE;
    return m_pRoot->OnCmdMsg(nID, CmdCode::Command, nullptr);
}

BOOL CCommandRouter::HasHandler(UINT nID) {
    return m_pRoot != nullptr && m_pRoot->OnCmdMsg(nID, CmdCode::Probe, nullptr);
}

void CCommandRouter::Update(CCmdUI& ui) {
    if (m_pRoot != nullptr && m_pRoot->OnCmdMsg(ui.m_nID, CmdCode::UpdateUI, &ui))
        return;
    // With auto-enable off the state stays unset, and Apply then leaves the item as it was.
    if (m_bAutoEnable)
        ui.Enable(HasHandler(ui.m_nID));
}

void CCommandRouter::Post(UINT nID) {
    // The call is queued even on the owner's own thread, so the caller finishes before the command
    // runs.
    QMetaObject::invokeMethod(
        m_owner.get(), [this, nID] { RunGuarded(m_owner.get(), nullptr, [&] { Execute(nID); }); },
        Qt::QueuedConnection);
}

UINT CCommandRouter::CommandIdOf(const QAction* pAction) {
    if (pAction == nullptr)
        return 0;
    QVariant v = pAction->property(kCommandIdProperty);
    // An action without the property, such as a separator, gives 0, and UpdateMenu skips it.
    return v.isValid() ? v.toUInt() : 0;
}

QAction* CCommandRouter::Action(UINT nID) {
    auto it = m_actions.find(nID);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(m_owner.get());
    action->setProperty(kCommandIdProperty, nID);
    // A menu item or toolbar button runs its command guarded (UiException.h).
    QObject::connect(action, &QAction::triggered, m_owner.get(), [this, nID] {
        RunGuarded(m_owner.get(), nullptr, [&] { Execute(nID); });
    });
    m_actions[nID] = action;
    return action;
}

QAction* CCommandRouter::AddMenuItem(QMenu* pMenu, UINT nID, const std::string& text) {
    QAction* action = Action(nID);
    // The text belongs to the shared action, so adding the same id again with another text renames
    // the earlier item too.
    action->setText(QString::fromStdString(text));
    pMenu->addAction(action);
    return action;
}

void CCommandRouter::WatchMenu(QMenu* pMenu) {
    if (pMenu->property("quilloraWatched").toBool())
        return;
    pMenu->setProperty("quilloraWatched", true);
    QPointer<QMenu> menu(pMenu);
    QObject::connect(pMenu, &QMenu::aboutToShow, m_owner.get(), [this, menu] {
        if (menu)
            UpdateMenu(menu);
    });
}

void CCommandRouter::UpdateMenu(QMenu* pMenu) {
    for (QAction* action : pMenu->actions()) {
        UINT nID = CommandIdOf(action);
        if (nID == 0)
            continue;
        CCmdUI ui(nID);
        Update(ui);
        Apply(action, ui);
    }
}

void CCommandRouter::Apply(QAction* pAction, const CCmdUI& ui) {
    if (ui.m_enabled && pAction->isEnabled() != (*ui.m_enabled != 0)) {
        pAction->setEnabled(*ui.m_enabled != 0);
    }
    if (ui.m_check) {
        // Only a checkable action can show a check mark, so this comes before setChecked. An
        // indeterminate 2 shows as checked, as an action has just two states. setChecked does not
        // emit triggered, so showing the state does not run the command.
        if (!pAction->isCheckable())
            pAction->setCheckable(true);
        if (pAction->isChecked() != (*ui.m_check != 0))
            pAction->setChecked(*ui.m_check != 0);
    }
    if (ui.m_text) {
        QString text = QString::fromStdString(Cp1252ToUtf8(*ui.m_text));
        if (pAction->text() != text)
            pAction->setText(text);
    }
}

void CCommandRouter::AddIdleAction(UINT nID) {
    for (UINT id : m_idleActions)
        if (id == nID)
            return;
    m_idleActions.push_back(nID);
}

void CCommandRouter::AddStatusPane(UINT nID, QLabel* pPane) {
    m_panes.emplace_back(nID, pPane);
}

void CCommandRouter::UpdateIdleItems() {
    for (UINT nID : m_idleActions) {
        CCmdUI ui(nID);
        Update(ui);
        Apply(Action(nID), ui);
    }
    for (auto& [nID, pane] : m_panes) {
        CCmdUI ui(nID);
        // A pane is only ever filled by its handler; it is not disabled for want of one.
        if (m_pRoot == nullptr || !m_pRoot->OnCmdMsg(nID, CmdCode::UpdateUI, &ui))
            continue;
        if (ui.m_text) {
            QString text = QString::fromStdString(Cp1252ToUtf8(*ui.m_text));
            if (pane->text() != text)
                pane->setText(text);
        }
        if (ui.m_enabled && pane->isEnabled() != (*ui.m_enabled != 0)) {
            pane->setEnabled(*ui.m_enabled != 0);
        }
    }
}
