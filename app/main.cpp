// The program: the application object, its start-up, the event loop and the end.
#include "app/StructureToolDialogs.h"
#include "app/devicesetup/DeviceSetupDialogs.h"
#include "app/dialogs/NewSongWizard.h"
#include "app/dialogs/ViewDialogHooks.h"
#include "app/midisetup/MidiInputNotificationWnd.h"
#include "app/midisetup/MidiSetupWindows.h"
#include "app/midisetup/PracticeDlg.h"
#include "app/shell/program/DisplayCheck.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/tools/FrameTools.h"
#include "app/view/TunewrightView.h"

int main(int argc, char** argv) {
    InstallScoreView();
    InstallTools();
    InstallRecordInputWindow();
    InstallMidiSetupWindows();
    InstallDeviceSetupDialogs();
    InstallNewSongWizard();
    InstallViewDialogs();
    InstallStructureToolDialogs();
    InstallPracticeSetup();
    // Without a graphical display the program says so in one line and ends with 1.
    CDisplayGuard displayGuard;
    CTunewrightApp app(argc, argv);
    displayGuard.Release();
    if (!app.InitInstance())
        return app.ExitInstance();
    return app.Run();
}
