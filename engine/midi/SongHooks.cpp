// The MIDI runtime's answers to the song (engine/song/runtime/MidiHooks.h), installed in the
// engine's hooks when this library is loaded.
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/Device.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/runtime/MidiHooks.h"

namespace QV {

namespace {

// Keeps no state of its own: each answer comes from the current MIDI system or from the object
// passed in. Apart from the two methods that test for a missing system, the arguments are used
// unchecked, so a caller must pass a real configuration, device, program or port.
class CMidiRuntimeAnswers final : public CMidiRuntimeHooks {
public:
    void CreateSystem() const override { CreateMidiSystem(); }
    void CloseAllPorts() const override {
        if (CMidiSystem* pSystem = GetMidiSystem()) {
            pSystem->CloseAllPorts();
        }
    }
    void DestroySystem() const override { DestroyMidiSystem(); }

    CMidiDevice* FindDevice(CMidiDeviceConfig* pConfig, const std::string& name) const override {
        return pConfig->FindDeviceByName(name);
    }
    CMidiDevice* GetDefaultOutputDevice(CMidiDeviceConfig* pConfig) const override {
        return pConfig->GetDefaultOutputDevice();
    }
    // True only for an open output: a device connected to a closed port has a null handle and
    // counts as having none. The query also stores the handle it finds, or null, in the device.
    bool HasPort(CMidiDeviceConfig* pConfig, CMidiDevice* pDevice) const override {
        return pConfig->GetPortOfDevice(pDevice) != nullptr;
    }
    // Goes from name to device, from device to handle, and from handle to the system's port
    // wrapper. Null comes back as soon as one of these steps finds nothing.
    CMidiOutPortBuffer* FindOutputPort(CMidiDeviceConfig* pConfig,
                                       const std::string& deviceName) const override {
        CMidiSystem* pSystem = GetMidiSystem();
        if (pSystem == nullptr) {
            return nullptr;
        }
        CMidiDevice* pDevice = pConfig->FindDeviceByName(deviceName);
        if (pDevice == nullptr) {
            return nullptr;
        }
        HMIDIOUT hOutput = pDevice->m_hOutput;
        // The handle kept in the device is used first. Only when it is null are the connections
        // searched, and that search stores its result in the device for the next call.
        if (hOutput == nullptr) {
            hOutput = pConfig->GetPortOfDevice(pDevice);
        }
        return hOutput != nullptr ? pSystem->FindOutputPort(hOutput, TRUE) : nullptr;
    }
    void SendSysEx(CMidiOutPortBuffer* pPort, int nLength, const BYTE* pData) const override {
        // FALSE keeps the device's delay before each chunk. The result is dropped, so the caller
        // does not learn whether the device takes such messages.
        pPort->SendSysEx(nLength, pData, FALSE);
    }

    std::string GetDeviceName(const CMidiDevice* pDevice) const override {
        return pDevice->m_strName;
    }
    int GetBankSelectMode(const CMidiDevice* pDevice) const override {
        return pDevice->m_nBankSelectMode;
    }
    int GetPlaybackValue(const CMidiDevice* pDevice) const override {
        return pDevice->m_nPlaybackValue;
    }
    int GetDrumChannel(const CMidiDevice* pDevice, int nChannel) const override {
        return pDevice->GetDrumChannel(nChannel);
    }
    void ReserveChannel(CMidiDevice* pDevice, CTrack* pTrack, int nChannel) const override {
        pDevice->ReserveChannel(pTrack, nChannel, true);
    }
    void ClaimTrackChannel(CTrack* pTrack, int nChannel) const override {
        // The qualified name is needed: inside the class the plain name finds this method and
        // hides the free function. Null will do for the callback, which that function does not
        // use.
        QV::ClaimTrackChannel(pTrack, nChannel, nullptr);
    }
    void ResetChannels(CMidiDevice* pDevice, bool bKeepLevels) const override {
        pDevice->ResetChannels(bKeepLevels);
    }
    void ResetAllControllers(CMidiDevice* pDevice) const override {
        pDevice->ResetAllControllers();
    }

    bool HasBank(const CMidiDevice* pDevice, int nBank) const override {
        return pDevice->FindBank(nBank) != nullptr;
    }
    int GetFirstBankValue(const CMidiDevice* pDevice) const override {
        return pDevice->GetFirstBankValue();
    }
    const CMidiProgram* GetFirstProgram(const CMidiDevice* pDevice) const override {
        const CMidiBank* pBank = pDevice->GetFirstBank();
        // A device without banks has no first program, so the bank is tested before its list is
        // asked.
        return pBank != nullptr ? pBank->GetPrograms()->GetHead() : nullptr;
    }
    const CMidiProgram* FindProgram(const CMidiDevice* pDevice, int nBank,
                                    int nProgram) const override {
        return pDevice->FindProgram(nBank, nProgram);
    }
    int GetProgramNumber(const CMidiProgram* pProgram) const override {
        return pProgram->m_nNumber;
    }
    std::string GetProgramName(const CMidiProgram* pProgram) const override {
        return pProgram->m_strName;
    }
    bool FindDrumSymbol(const CMidiProgram* pProgram, int nPitch, int& nSymbol) const override {
        // TRUE lets the bank's default patch answer for a pitch this program does not describe. If
        // pitch 38 stands only in program 128, asking program 0 still yields its symbol. On false,
        // nSymbol keeps the caller's value.
        if (const CDrumNote* pDrum = pProgram->FindDrumNote(nPitch, TRUE)) {
            nSymbol = pDrum->m_nSymbol;
            return true;
        }
        return false;
    }
    bool FindDrumName(const CMidiProgram* pProgram, int nPitch, std::string& name) const override {
        // Unlike the symbol, a name comes from the program's own notes alone: with pitch 38
        // described only in program 128, program 0 answers false here. The test also keeps a null
        // drum note list away from FindDrumNote, which asserts that there is one.
        if (pProgram->HasDrumNotes()) {
            if (const CDrumNote* pDrum = pProgram->FindDrumNote(nPitch, FALSE)) {
                name = pDrum->m_strName;
                return true;
            }
        }
        return false;
    }
};

// Hands the answers to the song when this library is loaded.
// The answers are never destroyed: the song may still ask while the program ends.
const bool s_midiRuntimeHooksInstalled = [] {
    // One object serves the whole process, since the class holds no data. The constant exists so
    // that this assignment runs during static initialization.
    GetEngineHooks().midiRuntime = new CMidiRuntimeAnswers;
    return true;
}();

} // namespace

} // namespace QV
