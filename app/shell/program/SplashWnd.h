// The splash window of the start: centred, on top, gone after its time or at a key press
// or a click.
#pragma once

#include <QSplashScreen>

class CSplashWnd : public QSplashScreen {
public:
    // Shows the window; nMilliseconds above 0 starts its timer. The window deletes itself.
    static CSplashWnd* Create(int nMilliseconds);

protected:
    explicit CSplashWnd(const QPixmap& pixmap);
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
