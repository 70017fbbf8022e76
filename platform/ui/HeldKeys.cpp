/*
 * Keeps one table of the virtual keys now down, filled by an event filter on the application
 * object and read by GetKeyState. Qt key codes are translated on the way in, and only codes 1 to
 * 255 are recorded. Install needs the application object to exist: before that it does nothing and
 * may be called again.
 */
#include "platform/ui/HeldKeys.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QObject>

namespace {

class CHeldKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // A key held down can repeat as pairs of release and press; counting those would make
            // it look released for a moment.
            if (!key->isAutoRepeat()) {
                int vk = CHeldKeys::VirtualKeyFromQtKey(key->key());
                if (vk != 0) {
                    if (event->type() == QEvent::KeyPress)
                        CHeldKeys::Instance().Press(vk);
                    else
                        CHeldKeys::Instance().Release(vk);
                }
            }
            break;
        }
        case QEvent::ApplicationDeactivate:
            CHeldKeys::Instance().ReleaseAll();
            break;
        default:
            break;
        }
        // The base class returns false, so the filter only watches and each event still reaches
        // its window.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

CHeldKeys& CHeldKeys::Instance() {
    static CHeldKeys keys;
    return keys;
}

void CHeldKeys::Install() {
    if (m_filter != nullptr || QCoreApplication::instance() == nullptr)
        return;
    // The application is the filter's parent and deletes it.
    m_filter = new CHeldKeyFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(m_filter);
}

BOOL CHeldKeys::IsHeld(int nVirtKey) const {
    // The range check guards the array, and 0 is left out because it stands for a key without a
    // code.
    return nVirtKey > 0 && nVirtKey < 256 && m_held[nVirtKey] ? TRUE : FALSE;
}

void CHeldKeys::Press(int nVirtKey) {
    if (nVirtKey > 0 && nVirtKey < 256)
        m_held[nVirtKey] = true;
}

void CHeldKeys::Release(int nVirtKey) {
    if (nVirtKey > 0 && nVirtKey < 256)
        m_held[nVirtKey] = false;
}

void CHeldKeys::ReleaseAll() {
    for (bool& held : m_held)
        held = false;
}

// Letters, digits and function keys run without gaps in both numberings, so an offset is enough:
// Qt::Key_C is 2 past Key_A and gives 'A' + 2, which is 'C'.
int CHeldKeys::VirtualKeyFromQtKey(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return '0' + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Plus:
        return VK_ADD;
    case Qt::Key_Minus:
        return VK_SUBTRACT;
    default:
        return 0;
    }
}

SHORT GetKeyState(int nVirtKey) {
    // As a signed 16-bit value this is -32768, so callers may test the sign or the high bit. The
    // low bit, the toggle state on Windows, is never set here.
    constexpr SHORT kDown = static_cast<SHORT>(0x8000);
    // The modifiers can be queried only with an application object; without one they count as up
    // and the table alone decides.
    Qt::KeyboardModifiers mods = QGuiApplication::instance() != nullptr
                                     ? QGuiApplication::queryKeyboardModifiers()
                                     : Qt::KeyboardModifiers();
    switch (nVirtKey) {
    case VK_SHIFT:
        return (mods & Qt::ShiftModifier) || CHeldKeys::Instance().IsHeld(VK_SHIFT) ? kDown : 0;
    case VK_CONTROL:
        return (mods & Qt::ControlModifier) || CHeldKeys::Instance().IsHeld(VK_CONTROL) ? kDown : 0;
    case VK_MENU:
        return (mods & Qt::AltModifier) || CHeldKeys::Instance().IsHeld(VK_MENU) ? kDown : 0;
    default:
        return CHeldKeys::Instance().IsHeld(nVirtKey) ? kDown : 0;
    }
}
