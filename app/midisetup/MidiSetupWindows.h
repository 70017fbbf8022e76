// Installs the MIDI setup's windows for the commands of the MIDI menu that open them.
#pragma once

void InstallMidiSetupWindows();

// The current configuration chosen in its dialog: the old configuration's ports close and
// the chosen one is applied and made current.
void SelectMidiDeviceConfiguration();
