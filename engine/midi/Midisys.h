// The MIDI system: the one object of the process that owns the MIDI ports while they are
// open (each handle with its wrapper), the record and playback controller, the device
// configuration manager, and the callbacks through which the engine reaches the
// application.
#pragma once

#include "engine/midi/MidiMessages.h"
#include "platform/midi/MidiClock.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QV {

class CMidiDevice;
class CMidiDeviceConfig;
class CMidiDeviceConfigManager;
class CRecordPlayback;
class CWindowsMidiPort;

// One open input with its receive buffers and its times.
class CMidiInPortBuffers {
public:
    explicit CMidiInPortBuffers(HMIDIIN hInput = nullptr) : m_hInput(hInput) {}
    CMidiInPortBuffers(const CMidiInPortBuffers&) = delete;
    CMidiInPortBuffers& operator=(const CMidiInPortBuffers&) = delete;
    // Resets the input, unprepares its buffers and closes it.
    ~CMidiInPortBuffers();

    // Takes the port and device, the device's echo flag and buffer settings; clears the
    // stamped offset and prepares (and queues) the receive buffers.
    void Attach(CWindowsMidiPort* pPort, CMidiDevice* pDevice);
    int GetBufferCount() const { return static_cast<int>(m_headers.size()); }

    HMIDIIN m_hInput = nullptr;
    BOOL m_bEcho = FALSE;
    DWORD m_nHits = 0;
    DWORD m_dwTimeBase = 0;
    DWORD m_dwTimeOffset = 0;
    BOOL m_bOffsetValid = FALSE;
    CWindowsMidiPort* m_pPort = nullptr;
    CMidiDevice* m_pDevice = nullptr;
    BOOL m_bSysExRecord = FALSE;
    int m_nBufferCount = 32;
    int m_nBufferSize = 1024;

private:
    void ReleaseBuffers();

    std::vector<std::unique_ptr<MIDIHDR>> m_headers;
    std::vector<std::vector<char>> m_buffers;
};

// One open output with its system-exclusive buffer.
class CMidiOutPortBuffer {
public:
    explicit CMidiOutPortBuffer(HMIDIOUT hOutput = nullptr) : m_hOutput(hOutput) {}
    CMidiOutPortBuffer(const CMidiOutPortBuffer&) = delete;
    CMidiOutPortBuffer& operator=(const CMidiOutPortBuffer&) = delete;
    // Resets the output, unprepares the header and closes it.
    ~CMidiOutPortBuffer();

    // Takes the port and device with the device's system-exclusive settings.
    void Configure(CWindowsMidiPort* pPort, CMidiDevice* pDevice);
    // 0 when the device does not take system-exclusive messages, else 1 (also for an
    // empty message, which sends nothing). Chunks of at most the buffer size, each after
    // the device's delay unless bNoDelay.
    int SendSysEx(int nLength, const BYTE* pData, BOOL bNoDelay);
    // Given to midiOutOpen: prepares a returned header again.
    static void OutputProc(HMIDIOUT hOut, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                           DWORD_PTR dwParam2);

    HMIDIOUT m_hOutput = nullptr;
    DWORD m_nHits = 0;
    CWindowsMidiPort* m_pPort = nullptr;
    CMidiDevice* m_pDevice = nullptr;
    BOOL m_bSysExSend = FALSE;
    int m_nBufferSize = 1024;
    int m_nDelay = 60;
    MIDIHDR m_header;
    BOOL m_bPrepared = FALSE;
    std::vector<char> m_buffer;
};

class CMidiSystem {
public:
    CMidiSystem();
    CMidiSystem(const CMidiSystem&) = delete;
    CMidiSystem& operator=(const CMidiSystem&) = delete;
    // Deletes the controller and the configuration manager, then closes every port.
    virtual ~CMidiSystem();

    // Loads the device configuration (or makes a new one from the detected ports) and
    // creates the controller with the callbacks. Once, at start-up.
    void CreateRecordPlayback(const std::string& configFile, BOOL bIncludeInputs,
                              LPTIMECALLBACK pTimerProc, MidiSendCallback pSend,
                              MidiPostCallback pPost, MidiInputProc pInputProc);
    // For callers that built the manager themselves (the system takes it over).
    void SetConfigManager(CMidiDeviceConfigManager* pManager);
    CRecordPlayback* GetRecordPlayback() const { return m_pController.get(); }
    CMidiDeviceConfigManager* GetConfigManager() const { return m_pManager.get(); }
    MidiInputProc GetInputProc() const { return m_pInputProc; }
    void ApplyDeviceConfiguration();

    MMRESULT OpenInputPort(HMIDIIN* phInput, UINT uDeviceId, MidiInputProc pInputProc);
    MMRESULT OpenOutputPort(HMIDIOUT* phOutput, UINT uDeviceId);
    void CloseInputPort(HMIDIIN hInput);
    void CloseOutputPort(HMIDIOUT hOutput);
    CMidiInPortBuffers* FindInputPort(HMIDIIN hInput, BOOL bCountHit);
    CMidiOutPortBuffer* FindOutputPort(HMIDIOUT hOutput, BOOL bCountHit);
    void CloseUnusedInputs(CMidiDeviceConfig* pConfig);
    void CloseUnusedOutputs(CMidiDeviceConfig* pConfig);
    void ResyncInputs();
    void StampInputTimes(DWORD dwPlaybackStart);
    // A message's time since the playback start; false when the input has no wrapper or
    // was never stamped.
    bool GetInputTime(HMIDIIN hInput, DWORD dwTimestamp, DWORD& dwTime);
    // Closes and deletes every open port wrapper; the system stays.
    void CloseAllPorts();

    int CountInputs() const;
    int CountOutputs() const;

private:
    std::unique_ptr<CMidiDeviceConfigManager> m_pManager;
    std::unique_ptr<CRecordPlayback> m_pController;
    MidiInputProc m_pInputProc = nullptr;
    // Lists change on the user-interface thread; the input thread looks inputs up.
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<CMidiInPortBuffers>> m_inputs;
    std::vector<std::unique_ptr<CMidiOutPortBuffer>> m_outputs;
};

// Creates the MIDI system (once; later calls answer the same system).
CMidiSystem* CreateMidiSystem();
// The MIDI system, or null before the engine starts and after it stops.
CMidiSystem* GetMidiSystem();
void DestroyMidiSystem();

} // namespace QV
