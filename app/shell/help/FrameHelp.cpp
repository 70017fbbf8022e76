/*
 * Answers F1 in the main frame by turning what the user points at into a command or control id,
 * and that id into a help topic. A filter on the application sees key presses before their targets
 * do and takes only a plain F1 sent to one of the frame's menus or to the frame itself. For a menu
 * the id comes from the active item, for the frame from the bar under the mouse pointer. An id or
 * context of 0 means there is nothing to show.
 */
#include "app/shell/help/FrameHelp.h"

#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWindow.h"
#include "platform/ui/CommandRouter.h"

#include <QAction>
#include <QCursor>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QToolBar>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

namespace {

// The bar of the frame with the object name under the global position, or null.
QToolBar* BarAt(const QMainWindow* pFrame, const char* pszName, const QPoint& globalPos) {
    QToolBar* pBar = pFrame->findChild<QToolBar*>(QLatin1String(pszName));
    // A hidden bar still has a rectangle, so without the visibility test it could claim a pointer
    // that is over something else.
    if (pBar == nullptr || !pBar->isVisible())
        return nullptr;
    return pBar->rect().contains(pBar->mapFromGlobal(globalPos)) ? pBar : nullptr;
}

UINT PaletteButtonId(const QToolBar* pBar, const QPoint& globalPos) {
    const QPoint pt = pBar->mapFromGlobal(globalPos);
    const bool bUpright = pBar->orientation() == Qt::Vertical;
    for (QAction* pAction : pBar->actions()) {
        const QWidget* pButton = pBar->widgetForAction(pAction);
        if (pButton == nullptr || !pButton->isVisible())
            continue;
        const QRect r = pButton->geometry();
        // Both ends count because QRect's right and bottom are the last pixels inside: a button at
        // left 40 with width 24 has right 63, so x from 40 to 63 matches and 64 does not.
        const bool bSpans = bUpright ? pt.y() >= r.top() && pt.y() <= r.bottom()
                                     : pt.x() >= r.left() && pt.x() <= r.right();
        if (bSpans)
            return pAction->isSeparator() ? 0 : CCommandRouter::CommandIdOf(pAction);
    }
    return 0;
}

UINT ToolBarControlId(const QToolBar* pBar, const QPoint& globalPos) {
    // childAt gives the innermost widget, which may be a part of a larger control, such as the
    // edit field of a combo box. The walk therefore climbs through the parents until one yields an
    // id; with no child under the pointer it does not run at all.
    for (QWidget* w = pBar->childAt(pBar->mapFromGlobal(globalPos)); w != nullptr && w != pBar;
         w = w->parentWidget()) {
        if (const auto* pButton = qobject_cast<const QToolButton*>(w)) {
            if (const UINT nID = CCommandRouter::CommandIdOf(pButton->defaultAction()))
                return nID;
        }
        bool bNumber = false;
        // The name counts only when the whole of it is a number: "1234" gives 1234, while
        // "zoomBox" fails and the walk goes on to the parent.
        const uint nID = w->objectName().toUInt(&bNumber);
        if (bNumber)
            return nID;
    }
    // A bar without the property gives 0 here, which leads to no help.
    return pBar->property("controlId").toUInt();
}

// Whether the menu belongs to the frame (its owner chain leads there).
bool IsMenuOf(const QMenu* pMenu, const QMainWindow* pFrame) {
    for (const QWidget* w = pMenu; w != nullptr; w = w->parentWidget()) {
        if (w == pFrame)
            return true;
    }
    return false;
}

class CFrameHelpFilter : public QObject {
public:
    explicit CFrameHelpFilter(QMainWindow* pFrame) : QObject(pFrame), m_pFrame(pFrame) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        // The frame pointer turns null while the frame is being destroyed, before this filter, its
        // child, is deleted.
        if (pEvent->type() != QEvent::KeyPress || m_pFrame == nullptr)
            return false;
        const auto* pKey = static_cast<QKeyEvent*>(pEvent);
        if (pKey->key() != Qt::Key_F1 || pKey->modifiers() != Qt::NoModifier)
            return false;
        if (auto* pMenu = qobject_cast<QMenu*>(pWatched)) {
            if (!IsMenuOf(pMenu, m_pFrame))
                return false;
            // The menus close only when the item has a context. Without one they stay open, but
            // the key is still consumed.
            if (ShowHelpForCommand(GetMenuItemHelpId(pMenu))) {
                // The help window comes up in place of the open menus.
                while (QWidget* pPopup = QApplication::activePopupWidget())
                    pPopup->close();
            }
            return true;
        }
        if (pWatched == m_pFrame) {
            ShowHelpForCommand(GetFrameBarHelpId(m_pFrame, QCursor::pos()));
            return true;
        }
        return false;
    }

private:
    QPointer<QMainWindow> m_pFrame;
};

} // namespace

UINT GetMenuItemHelpId(const QMenu* pMenu) {
    const QAction* pAction = pMenu != nullptr ? pMenu->activeAction() : nullptr;
    if (pAction == nullptr || pAction->isSeparator() || pAction->menu() != nullptr)
        return 0;
    return CCommandRouter::CommandIdOf(pAction);
}

UINT GetFrameBarHelpId(const QMainWindow* pFrame, const QPoint& globalPos) {
    // The palette is asked first, and its answer stands even when it is 0; the main toolbar is not
    // tried after it.
    if (const QToolBar* pPalette = BarAt(pFrame, kPaletteBarObjectName, globalPos))
        return PaletteButtonId(pPalette, globalPos);
    if (const QToolBar* pToolBar = BarAt(pFrame, kMainToolBarObjectName, globalPos))
        return ToolBarControlId(pToolBar, globalPos);
    return 0;
}

BOOL ShowHelpForCommand(UINT nID) {
    const DWORD nContext = nID != 0 ? GetHelpContextForCommand(nID) : 0;
    if (nContext == 0)
        return FALSE;
    // The result says that the id has a context, not that a page was opened.
    ShowHelpTopic(nContext);
    return TRUE;
}

void InstallFrameHelp(QMainWindow* pFrame) {
    // One filter on the application: menus are windows of their own, and a key that no
    // window inside the frame took reaches the frame last.
    qApp->installEventFilter(new CFrameHelpFilter(pFrame));
}
