// Installs the device dialogs into the MIDI device configuration window, which sits below
// the grids they are built on. The program calls it at start.
#pragma once

void InstallDeviceSetupDialogs();
