/*
 * Assigns lambdas to two hooks of the configuration window and to
 * CDrumNoteDlg::s_showDrumNotesSong. Nothing runs until one of them is called, so the application
 * and the program are looked up afresh on each call. Until this has run, the drum-note dialog
 * keeps its Show buttons disabled.
 */
#include "app/devicesetup/DeviceSetupDialogs.h"

#include "app/devicesetup/DevicePropertiesDlg.h"
#include "app/devicesetup/DrumNoteDlg.h"
#include "app/devicesetup/MidiDeviceDescriptionDlg.h"
#include "app/shell/documents/SongViewSource.h"
#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "engine/midi/config/Bank.h"

#include <QWidget>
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
    CDrumNoteDlg::s_showDrumNotesSong = [](QV::CMidiBank* pBank, int nProgram, bool bPlayback) {
        CTunewrightApp* pApp = GetTheApp();
        QV::CMidiProgram* pProgram = pBank != nullptr ? pBank->FindProgram(nProgram) : nullptr;
        if (pApp == nullptr || pProgram == nullptr) {
            return false;
        }
        CScoreViewPages* pView = pApp->CreateDrumNotesSong(*pProgram->GetDrumNotes(), pBank->GetDevice(),
                                                           pBank, pProgram, bPlayback ? TRUE : FALSE);
        // A view that is no widget is just not brought forward; the result still tells whether a
        // song was made, which decides if the dialog shows its message.
        if (auto* pWidget = dynamic_cast<QWidget*>(pView)) {
            pWidget->window()->activateWindow();
            pWidget->setFocus();
        }
        return pView != nullptr;
    };
}
