// What the song asks of the MIDI runtime. The song holds MIDI configurations and devices
// by pointer (a track's device, the configuration a command is given); the device model,
// the output ports and the MIDI system are the MIDI runtime's, which sits above the song.
// The runtime's library installs its answers in the engine's hooks (EngineHooks::midiRuntime)
// when it is loaded; the song asks through GetMidiRuntimeHooks().
//
// Without the MIDI runtime in the program no configuration, device or port exists, so the
// song is never given one to ask about. This base class is what such a program gets: every
// answer is the one for no device (null, false, 0, empty) and every request does nothing.
#pragma once

#include "platform/core/Types.h"

#include <string>

namespace QV {

class CMidiDevice;
class CMidiDeviceConfig;
class CMidiOutPortBuffer;
class CMidiProgram;
class CTrack;

// A device's bank-select modes (the values of CMidiDevice::m_nBankSelectMode): controllers
// 0 and 32, controller 0 only, controller 32 only, the bank value as a program change, none.
enum : int {
    kMidiBankNormal = 0,
    kMidiBankController0 = 1,
    kMidiBankController32 = 2,
    kMidiBankProgram = 3,
    kMidiBankNone = 4
};

class CMidiRuntimeHooks {
public:
    CMidiRuntimeHooks() = default;
    CMidiRuntimeHooks(const CMidiRuntimeHooks&) = delete;
    CMidiRuntimeHooks& operator=(const CMidiRuntimeHooks&) = delete;
    virtual ~CMidiRuntimeHooks() = default;

    // ---- The MIDI system (engine start and stop)
    virtual void CreateSystem() const {}
    // Closes every port of the MIDI system when there is one.
    virtual void CloseAllPorts() const {}
    virtual void DestroySystem() const {}

    // ---- A configuration (never null here)
    // The configuration's device of that name, or null.
    virtual CMidiDevice* FindDevice(CMidiDeviceConfig* /*pConfig*/,
                                    const std::string& /*name*/) const {
        return nullptr;
    }
    virtual CMidiDevice* GetDefaultOutputDevice(CMidiDeviceConfig* /*pConfig*/) const {
        return nullptr;
    }
    // True when the configuration connects the device to a port.
    virtual bool HasPort(CMidiDeviceConfig* /*pConfig*/, CMidiDevice* /*pDevice*/) const {
        return false;
    }
    // The MIDI system's output port of the named device (its own output, else the port the
    // configuration connects it to); null without a MIDI system, device or port.
    virtual CMidiOutPortBuffer* FindOutputPort(CMidiDeviceConfig* /*pConfig*/,
                                               const std::string& /*deviceName*/) const {
        return nullptr;
    }
    // Sends one system-exclusive message on the port (never null here).
    virtual void SendSysEx(CMidiOutPortBuffer* /*pPort*/, int /*nLength*/,
                           const BYTE* /*pData*/) const {}

    // ---- A device (never null here)
    virtual std::string GetDeviceName(const CMidiDevice* /*pDevice*/) const { return {}; }
    // One of the kMidiBank modes.
    virtual int GetBankSelectMode(const CMidiDevice* /*pDevice*/) const { return kMidiBankNormal; }
    // The value a track copies from its device when it is resolved for playback.
    virtual int GetPlaybackValue(const CMidiDevice* /*pDevice*/) const { return 0; }
    // The channel itself when it is a drum channel of the device, else the device's first
    // drum channel (the channel itself when the device has none).
    virtual int GetDrumChannel(const CMidiDevice* /*pDevice*/, int nChannel) const {
        return nChannel;
    }
    // Marks the channel (0 to 15) of the device's channel table used by the track.
    virtual void ReserveChannel(CMidiDevice* /*pDevice*/, CTrack* /*pTrack*/,
                                int /*nChannel*/) const {}
    // The track's fixed channel on its device, taken for playback (the track's device may
    // be null).
    virtual void ClaimTrackChannel(CTrack* /*pTrack*/, int /*nChannel*/) const {}
    virtual void ResetChannels(CMidiDevice* /*pDevice*/, bool /*bKeepLevels*/) const {}
    virtual void ResetAllControllers(CMidiDevice* /*pDevice*/) const {}

    // ---- A device's banks and programs (the device never null here)
    virtual bool HasBank(const CMidiDevice* /*pDevice*/, int /*nBank*/) const { return false; }
    // The value of the device's first bank; 0 when it has none.
    virtual int GetFirstBankValue(const CMidiDevice* /*pDevice*/) const { return 0; }
    // The first program of the device's first bank; null when it has none.
    virtual const CMidiProgram* GetFirstProgram(const CMidiDevice* /*pDevice*/) const {
        return nullptr;
    }
    // The program of that number in the device's bank of that value, or null.
    virtual const CMidiProgram* FindProgram(const CMidiDevice* /*pDevice*/, int /*nBank*/,
                                            int /*nProgram*/) const {
        return nullptr;
    }
    // ---- A program (never null here)
    virtual int GetProgramNumber(const CMidiProgram* /*pProgram*/) const { return 0; }
    virtual std::string GetProgramName(const CMidiProgram* /*pProgram*/) const { return {}; }
    // The symbol of the program's drum note for the pitch, looked up in the bank's default
    // patch when the program has none; false when there is no such note.
    virtual bool FindDrumSymbol(const CMidiProgram* /*pProgram*/, int /*nPitch*/,
                                int& /*nSymbol*/) const {
        return false;
    }
    // The name of the program's own drum note for the pitch; false when the program has no
    // drum notes or none for the pitch.
    virtual bool FindDrumName(const CMidiProgram* /*pProgram*/, int /*nPitch*/,
                              std::string& /*name*/) const {
        return false;
    }
};

// The MIDI runtime's answers when its library is loaded, else this base class's.
const CMidiRuntimeHooks& GetMidiRuntimeHooks();

} // namespace QV
