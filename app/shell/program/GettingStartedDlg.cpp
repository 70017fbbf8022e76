/*
 * Builds a dialog with an advice text and one button for each row of a small table, whose member
 * pointers lead to the answers. Each answer ends in done(1), so the result of exec() does not tell
 * which button was pressed; the difference lies in what the answer does before that.
 */
#include "app/shell/program/GettingStartedDlg.h"

#include "app/shell/help/HelpTables.h"
#include "app/shell/help/HelpWindow.h"
#include "app/shell/program/TunewrightApp.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CGettingStartedDlg::CGettingStartedDlg(QWidget* parent) : CDialogWithHelp(IDD, parent) {
    setWindowTitle(QStringLiteral("Welcome to Quillora"));
    auto* layout = new QVBoxLayout(this);
    auto* advice =
        new QLabel(QStringLiteral("It is recommended that you follow at least the first few "
                                  "minutes of the Quillora tutorial."),
                   this);
    advice->setWordWrap(true);
    layout->addWidget(advice);
    layout->addWidget(
        new QLabel(QStringLiteral("Please choose one of the following options:"), this));
    struct Button {
        const char* name;
        const char* text;
        void (CGettingStartedDlg::*answer)();
    } buttons[] = {
        {"1373", "Show tutorial", &CGettingStartedDlg::OnShowTutorial},
        {"1372", "Skip tutorial, but ask me again later", &CGettingStartedDlg::OnAskAgainLater},
        {"1371", "Skip tutorial, and please do not ask me again",
         &CGettingStartedDlg::OnDoNotAskAgain},
    };
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(QString::fromUtf8(b.name));
        // The lambda needs its own copy of the member pointer: b refers to a local array that is
        // gone when a button is clicked.
        auto answer = b.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { (this->*answer)(); });
        layout->addWidget(button);
    }
}

void CGettingStartedDlg::OnShowTutorial() {
    ShowHelpTopic(kHelpTopicQuickTutorial);
    done(1);
}

void CGettingStartedDlg::OnAskAgainLater() {
    done(1);
}

void CGettingStartedDlg::OnDoNotAskAgain() {
    // Without an application object the choice is not stored, but the dialog still closes.
    if (CTunewrightApp* app = GetTheApp())
        app->WriteDisplayFirstTip(FALSE);
    done(1);
}
