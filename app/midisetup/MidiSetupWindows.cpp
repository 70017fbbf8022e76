/*
 * Connects the MIDI setup dialogs and windows to the slots the program opens them through, and
 * carries out the change of current configuration.
 */
#include "app/midisetup/MidiSetupWindows.h"

#include "app/midisetup/MetronomeDlg.h"
#include "app/midisetup/MidiConfigDlgs.h"
#include "app/midisetup/MidiDeviceConfigWnd.h"
#include "app/midisetup/PitchToCommandDlg.h"
#include "app/midisetup/QuickMidiDeviceSetupDlg.h"
#include "app/shell/documents/AppDocuments.h"
#include "app/shell/services/AppMidiDevices.h"
#include "engine/midi/config/ConfigManager.h"
#include "platform/ui/UiTypes.h"

// The manager is reached through the current configuration, so without one no dialog appears.
void SelectMidiDeviceConfiguration() {
    QV::CMidiDeviceConfig* pCurrent = GetCurrentMidiDeviceConfiguration();
    QV::CMidiDeviceConfigManager* pManager = pCurrent != nullptr ? pCurrent->GetConfigManager() : nullptr;
    if (pManager == nullptr) {
        return;
    }
    CMidiDeviceConfigDlg dialog(pManager, pCurrent);
    // Choosing the configuration already in use counts as no change, and its ports stay open.
    if (dialog.DoModal() != IDOK || dialog.m_pResult == nullptr || dialog.m_pResult == pCurrent) {
        return;
    }
    // The old ports are closed first, while pCurrent is still the manager's current configuration;
    // only then is the chosen one made current and applied.
    pCurrent->ClosePorts();
    pManager->SetCurrentConfig(dialog.m_pResult);
    GetAppMidiDevices().ApplyMidiDeviceConfiguration(dialog.m_pResult, FALSE);
}

void InstallMidiSetupWindows() {
    CMidiSetupWindows& windows = GetMidiSetupWindows();
    windows.selectConfiguration = [] { SelectMidiDeviceConfiguration(); };
    windows.quickSetup = [] { CQuickMidiDeviceSetupDlg::Open(); };
    windows.configurationWindow = [] { CMidiDeviceConfigFrameWnd::Open(); };
    windows.pitchToCommandSetup = [] { RunPitchToCommandSetup(); };
    InstallMetronomeSetup();
}
