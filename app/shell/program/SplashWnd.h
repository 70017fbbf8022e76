// The splash window of the start and of Help > About: centred, on top, with the program's
// version; gone after its time or at a key press or a click. One shows at a time.
#pragma once

#include <QSplashScreen>

class CSplashWnd : public QSplashScreen {
public:
    // Shows the window; nMilliseconds above 0 starts its timer. The window deletes itself.
    // While one shows, it is brought to the front instead of a second one.
    static CSplashWnd* Create(int nMilliseconds);
    // The one that shows, or null.
    static CSplashWnd* Shown();

protected:
    explicit CSplashWnd(const QPixmap& pixmap);
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
