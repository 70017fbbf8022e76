// Lets the user hear a sound of a device while its names are edited: the keyboard's echo
// goes to the device's port and channel (unless playback runs), the record and playback
// controller takes the current configuration again, and the bank and program are sent.
#pragma once

namespace QV {
class CMidiDevice;
} // namespace QV

// bDrums: the device's first drum channel, else the first channel the configuration gives
// the device.
void PrepareDeviceAudition(QV::CMidiDevice* pDevice, int nBankValue, int nProgram, bool bDrums);
