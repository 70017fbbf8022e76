// The program: the application object, its start-up, the event loop and the end.
#include "app/shell/TunewrightApp.h"

int main(int argc, char** argv) {
    CTunewrightApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
