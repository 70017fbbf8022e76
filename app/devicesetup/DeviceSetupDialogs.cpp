#include "app/devicesetup/DeviceSetupDialogs.h"

#include "app/devicesetup/DevicePropertiesDlg.h"
#include "app/devicesetup/MidiDeviceDescriptionDlg.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "platform/ui/UiTypes.h"

void InstallDeviceSetupDialogs() {
    CDeviceDialogHooks& hooks = GetDeviceDialogHooks();
    hooks.properties = [](QV::CMidiDeviceConfig* pConfig, QV::CMidiDevice* pDevice, QWidget* pParent) {
        CDevicePropertiesDlg dialog(pConfig, pDevice, pParent);
        return dialog.DoModal() == IDOK;
    };
    hooks.description = [](bool bImport, CMidiDeviceConfigView* pView) {
        RunDeviceDescriptionCommand(bImport, pView);
    };
}
