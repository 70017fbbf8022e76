/*
 * Draws previews into an image and gives the dialogs small shared helpers for stepping, asking and
 * running. A preview paints by asking Render for a fresh picture, so the screen and a caller of
 * Render get the same drawing. The question, message and modal helpers look for an installed hook
 * first and fall back to the application or to Qt.
 */
#include "app/dialogs/DialogControls.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WinApp.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>

CMusicPreview::CMusicPreview(int nId, QSize size, QWidget* pParent) : QWidget(pParent) {
    CDialog::SetControlId(this, nId);
    setFixedSize(size);
}

void CMusicPreview::SetPainter(PaintFunction paint) {
    m_paint = std::move(paint);
    update();
}

QImage CMusicPreview::Render() const {
    QImage picture(width(), height(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (m_paint) {
        // The inner block ends the drawing context before the picture is returned. Without a
        // painter the picture stays plain white.
        CDC dc(new CPainterDevice(&picture, 96, 96));
        m_paint(&dc, RECT{0, 0, width(), height()});
    }
    return picture;
}

void CMusicPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

CStepSpin::CStepSpin(int nId, int nMin, int nMax, QWidget* pParent) : QSpinBox(pParent) {
    CDialog::SetControlId(this, nId);
    setRange(nMin, nMax);
    // Without wrapping, Qt offers no step past an end of the range, so an owner that wraps by
    // itself needs a range one wider than its values, as the clef spin's -1 to 8 is for positions
    // 0 to 7.
    setWrapping(false);
}

void CStepSpin::stepBy(int nSteps) {
    if (m_onStep)
        m_onStep(nSteps);
    else
        QSpinBox::stepBy(nSteps);
}

// A question with Yes and No: through the checks' hook when one is set (tests), else the
// application's message box.
int AskYesNo(const std::string& text) {
    if (CDialog::s_warningHook)
        return CDialog::s_warningHook(text);
    if (CWinApp* pApp = CWinApp::Current())
        return pApp->MessageBox(text, MB_YESNO | MB_ICONQUESTION);
    // With neither hook nor application the answer is No, so nothing goes ahead unasked.
    return IDNO;
}

void ShowMessage(const std::string& text) {
    if (CDialog::s_warningHook) {
        CDialog::s_warningHook(text);
        return;
    }
    if (CWinApp* pApp = CWinApp::Current())
        pApp->MessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

std::function<int(QDialog& dialog)> g_runDialogModal;

int RunDialogModal(QDialog& dialog) {
    if (g_runDialogModal)
        return g_runDialogModal(dialog);
    // A result code other than Accepted comes back as IDCANCEL; the installed runner's result is
    // passed on unchanged.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void AddSelectAllRow(QWidget* pDialog, QBoxLayout* pLayout, const char* pszAll, int nAllId,
                     const char* pszNone, int nNoneId, std::function<void()> onAll,
                     std::function<void()> onNone) {
    auto* pRow = new QHBoxLayout;
    auto* pAll = new QPushButton(QString::fromLatin1(pszAll), pDialog);
    CDialog::SetControlId(pAll, nAllId);
    auto* pNone = new QPushButton(QString::fromLatin1(pszNone), pDialog);
    CDialog::SetControlId(pNone, nNoneId);
    pRow->addWidget(pAll);
    pRow->addWidget(pNone);
    pLayout->addLayout(pRow);
    // The dialog is the connection's context object, so the functions can no longer run once it is
    // destroyed.
    QObject::connect(pAll, &QPushButton::clicked, pDialog, std::move(onAll));
    QObject::connect(pNone, &QPushButton::clicked, pDialog, std::move(onNone));
}
