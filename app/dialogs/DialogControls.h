// Controls the program's dialogs share: a picture control drawn through the drawing
// context on white, and a spin box whose steps go to its owner, which sets the value
// itself (so that spins can wrap or walk a table).
#pragma once

#include "platform/core/Types.h"

#include <QSpinBox>
#include <QWidget>

#include <functional>
#include <string>

class CDC;

class CMusicPreview : public QWidget {
public:
    using PaintFunction = std::function<void(CDC* pDC, const RECT& area)>;
    CMusicPreview(int nId, QSize size, QWidget* pParent);
    void SetPainter(PaintFunction paint);
    // The picture as it is drawn now.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* pEvent) override;

private:
    PaintFunction m_paint;
};

class CStepSpin : public QSpinBox {
public:
    using StepFunction = std::function<void(int nSteps)>;
    CStepSpin(int nId, int nMin, int nMax, QWidget* pParent);
    void SetStepHandler(StepFunction onStep) { m_onStep = std::move(onStep); }
    void stepBy(int nSteps) override;

private:
    StepFunction m_onStep;
};

// A question with Yes and No (IDYES or IDNO): through the checks' hook when one is set
// (tests), else the application's message box.
int AskYesNo(const std::string& text);

// A message with OK: through the checks' hook when one is set (tests), else the
// application's message box.
void ShowMessage(const std::string& text);

class QBoxLayout;
// A row of two buttons under a list, one to select (or show) every entry and one to
// unselect (or hide) every entry, added to the layout; each click runs its function.
void AddSelectAllRow(QWidget* pDialog, QBoxLayout* pLayout, const char* pszAll, int nAllId,
                     const char* pszNone, int nNoneId, std::function<void()> onAll,
                     std::function<void()> onNone);

class QDialog;
// Runs a dialog modally (IDOK or IDCANCEL); a test installs the runner to drive it instead.
int RunDialogModal(QDialog& dialog);
extern std::function<int(QDialog& dialog)> g_runDialogModal;
