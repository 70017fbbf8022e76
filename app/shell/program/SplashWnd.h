// The splash window of the start and of Help > About: centred, on top, with the program's
// version; gone after its time or at a key press or a click. One shows at a time.
#pragma once

#include <QPointer>
#include <QSplashScreen>
#include <QWidget>

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QPixmap;

class CSplashWnd : public QSplashScreen {
public:
    // Shows the window; nMilliseconds above 0 starts its timer. The window deletes itself.
    // While one shows, it is brought to the front instead of a second one.
    static CSplashWnd* Create(int nMilliseconds);
    // The one that shows, or null.
    static CSplashWnd* Shown();

protected:
    explicit CSplashWnd(const QPixmap& pixmap);
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The window that had the keyboard before Help > About; it gets it back.
    QPointer<QWidget> m_pReturnFocus;
};
