// What the song model uses of the MIDI runtime and the device configuration: devices with
// their banks, programs and drum notes, the configuration's look-ups, and the playback
// context that the events queue their entries in. These are the least forms the tracks
// and events need; the MIDI runtime completes them under the same names.
#pragma once

#include "platform/core/Types.h"
#include "platform/sync/Sync.h"

#include <memory>
#include <string>
#include <vector>

namespace QV {

class CEvent;
class CNotation;
class CTrack;

class CDrumNote {
public:
    std::string m_strName;
    int m_nPitch = 0;
    int m_nSymbol = 220; // the note-head symbol code
};

class CMidiBank;

class CMidiProgram {
public:
    // The drum note with that playback pitch; with bFallBackToDefaultPatch, the bank's
    // default patch is searched when this program has none.
    const CDrumNote* FindDrumNote(int nPitch, bool bFallBackToDefaultPatch) const;

    int m_nNumber = 0;
    std::string m_strName;
    std::vector<CDrumNote> m_drumNotes;
    const CMidiBank* m_pBank = nullptr;
};

class CMidiBank {
public:
    // The program, or null; program 128 is the bank's default patch.
    const CMidiProgram* FindProgram(int nProgram) const;

    int m_nBankValue = 0;
    std::vector<CMidiProgram> m_programs;
};

class CMidiDevice {
public:
    // Bank-select modes: 0 controllers 0 and 32, 1 controller 0 only, 2 controller 32
    // only, 3 a program from 100 to 127, 4 none.
    enum { kBankNormal, kBankController0, kBankController32, kBankProgram, kBankNone };

    const CMidiBank* FindBank(int nBankValue) const;
    // 0 when the device has no bank.
    int GetFirstBankValue() const;
    const CMidiProgram* FindProgram(int nBankValue, int nProgram) const;
    // The channel itself when it is a drum channel, else the first drum channel, else the
    // channel unchanged.
    int GetDrumChannel(int nChannel) const;
    void ResetChannelCache();
    // Records under the device's lock that the track uses the channel.
    void ReserveChannel(CTrack* pTrack, int nChannel, bool bFlag);
    // Sends the channel resets on the open output (see the runtime).
    void ResetChannels(bool bKeepLevels);
    void ResetAllControllers();

    // Makes a bank with one program; the helper for configurations built in code.
    CMidiBank& AddBank(int nBankValue);

    std::string m_strName;
    int m_nBankSelectMode = kBankNormal;
    std::vector<std::unique_ptr<CMidiBank>> m_banks;
    std::vector<int> m_drumChannels{9};
    int m_nPlaybackValue = 0; // copied into the track when it is resolved for playback
    // Channels reserved for playback (a bit per channel) and the resets sent.
    DWORD m_dwReservedChannels = 0;
    int m_nChannelResets = 0;
    int m_nControllerResets = 0;
    CCriticalSection m_lock;
};

class CMidiDeviceConfig {
public:
    // The connected device of that name (exact comparison), or null.
    CMidiDevice* FindDeviceByName(const std::string& name) const;
    CMidiDevice* GetDefaultOutputDevice() const { return m_pDefaultOutput; }
    // The output port of the device through its connection; 0 when it has none.
    int GetPortOfDevice(const CMidiDevice* pDevice) const;

    // Adds a connected device on a port (0: not connected to a port).
    CMidiDevice* AddDevice(const std::string& name, int nPort);

    std::vector<std::unique_ptr<CMidiDevice>> m_devices;
    std::vector<int> m_ports;
    CMidiDevice* m_pDefaultOutput = nullptr;
};

// One entry of the playback queue. Kinds: 0 a MIDI message, 1 a notation highlight, 5 a
// note-on and note-off of one key (a key switch), 6 a channel switch, 7 a system-exclusive
// event (its data is read from the event when it is sent).
class CPlaybackObject {
public:
    int m_nKind = 0;
    int m_nTick = 0;
    CTrack* m_pTrack = nullptr;
    CEvent* m_pEvent = nullptr;
    DWORD m_dwMessage = 0; // status + data1 * 256 + data2 * 65536
    DWORD m_dwExtra = 0;
    CNotation* m_pNotation = nullptr;
    bool m_bOn = false;
    int m_nValue = 0; // kind 5: the key; kind 6: the channel
};

class CPlaybackContext {
public:
    CPlaybackObject* AddMidiEvent(CTrack* pTrack, int nTick, CEvent* pEvent, DWORD dwMessage,
                                  DWORD dwExtra);
    // Null (nothing queued) for a note head while note highlighting is off.
    CPlaybackObject* AddHighlight(int nTick, CTrack* pTrack, CNotation* pNotation, bool bOn);
    CPlaybackObject* AddNotePair(CTrack* pTrack, int nTick, int nKey);
    CPlaybackObject* AddChannelSwitch(CTrack* pTrack, int nTick, int nChannel);
    CPlaybackObject* AddSysExEvent(CTrack* pTrack, int nTick, CEvent* pEvent);

    bool m_bHighlightNotes = true;
    std::vector<std::unique_ptr<CPlaybackObject>> m_queue;
};

// A short MIDI message packed as status + data1 * 256 + data2 * 65536.
constexpr DWORD PackMidiMessage(int nStatus, int nData1, int nData2) {
    return static_cast<DWORD>((nStatus & 0xFF) | ((nData1 & 0xFF) << 8) | ((nData2 & 0xFF) << 16));
}

// Takes the channel on the track's device for playback.
using MidiSendCallback = void (*)(DWORD dwMessage, void* pArgument);
void ClaimTrackChannel(CTrack* pTrack, int nChannel, MidiSendCallback pSend);
// Resets the track's playback state (see CTrack::ResetPlaybackState).
void ResetTrackPlayback(CTrack* pTrack);

} // namespace QV
