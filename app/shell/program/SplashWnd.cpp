#include "app/shell/program/SplashWnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFont>
#include <QGuiApplication>
#include <QPen>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#ifndef QUILLORA_VERSION
#define QUILLORA_VERSION "0"
#endif

namespace {

QPointer<CSplashWnd>& ShownSplash() {
    static QPointer<CSplashWnd> splash;
    return splash;
}

// The splash picture: the program's name on a light page with a staff.
QPixmap SplashPicture() {
    QPixmap pixmap(420, 200);
    pixmap.fill(QColor(255, 255, 224));
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    for (int line = 0; line < 5; ++line)
        painter.drawLine(30, 95 + line * 8, 390, 95 + line * 8);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    QFont font(QStringLiteral("Liberation Serif"), 28, QFont::Bold);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 90));
    painter.drawText(QRect(0, 20, pixmap.width(), 70), Qt::AlignCenter,
                     QStringLiteral("Quillora"));
    return pixmap;
}

} // namespace

CSplashWnd::CSplashWnd(const QPixmap& pixmap)
    : QSplashScreen(pixmap, Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
    setObjectName(QStringLiteral("QuilloraSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
}

CSplashWnd* CSplashWnd::Shown() {
    // A window that was closed waits for its deletion until the event loop comes round;
    // it is gone for the user, and a new one is made in its place.
    CSplashWnd* splash = ShownSplash().data();
    return splash != nullptr && splash->isVisible() ? splash : nullptr;
}

CSplashWnd* CSplashWnd::Create(int nMilliseconds) {
    if (CSplashWnd* shown = Shown()) {
        shown->raise();
        shown->activateWindow();
        return shown;
    }
    auto* splash = new CSplashWnd(SplashPicture());
    ShownSplash() = splash;
    // The version, and how the window goes when it waits for the user.
    QString text = QStringLiteral("Version " QUILLORA_VERSION);
    if (nMilliseconds <= 0)
        text += QStringLiteral("\nClick or press any key to close.");
    splash->showMessage(text, Qt::AlignHCenter | Qt::AlignBottom, QColor(20, 20, 90));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        splash->move(area.left() + (area.width() - splash->width()) / 2,
                     area.top() + (area.height() - splash->height()) / 2);
    }
    splash->show();
    // Painted at once: no empty (black) first frame.
    splash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (nMilliseconds > 0)
        QTimer::singleShot(nMilliseconds, splash, [splash] { splash->close(); });
    else {
        // It takes the keyboard, so that a key press closes it, and gives it back to the
        // window that had it when it goes.
        splash->m_pReturnFocus = QApplication::activeWindow();
        splash->activateWindow();
        splash->setFocus(Qt::OtherFocusReason);
    }
    return splash;
}

void CSplashWnd::closeEvent(QCloseEvent* event) {
    if (ShownSplash() == this)
        ShownSplash() = nullptr;
    if (m_pReturnFocus)
        m_pReturnFocus->activateWindow();
    m_pReturnFocus = nullptr;
    QSplashScreen::closeEvent(event);
}

void CSplashWnd::keyPressEvent(QKeyEvent*) {
    close();
}

void CSplashWnd::mousePressEvent(QMouseEvent*) {
    close();
}
