// The program: the application object, its start-up, the event loop and the end.
#include "app/shell/program/TunewrightApp.h"
#include "app/view/TunewrightView.h"

int main(int argc, char** argv) {
    InstallScoreView();
    CTunewrightApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
