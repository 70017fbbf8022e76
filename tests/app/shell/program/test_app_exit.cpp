// File > Exit with several documents open closes them and the main frame, so that no window
// keeps the program running. A program of its own: the test ends the test process's frame.
#include "tests/app/shell/AppTestEnv.h"

#include "platform/ui/CommandRouter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

TEST(ProgramExitTest, FileExitWithSeveralDocumentsClosesThemAndTheMainFrame) {
    AppTestEnv& env = AppTestEnv::Get();
    env.Frame().show();
    const std::string song = env.WriteFile("exit.mid", AppTestEnv::TinyMidiFile());
    CCommandRouter& router = env.Frame().GetRouter();
    ASSERT_TRUE(router.Execute(ID_FILE_NEW));
    ASSERT_TRUE(router.Execute(ID_FILE_NEW));
    ASSERT_NE(env.App().OpenDocumentFile(song), nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), 3);

    QPointer<QWidget> frame(&env.Frame());
    EXPECT_TRUE(env.Frame().OnCmdMsg(ID_APP_EXIT, CmdCode::Command, nullptr));
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(env.App().GetDocManager()->GetOpenDocumentCount(), 0);
    EXPECT_TRUE(frame.isNull() || !frame->isVisible()) << "the main frame is still open";
    // The program ends when its last window closes: none is left on the screen.
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className() << " "
                                     << w->objectName().toStdString();
}
