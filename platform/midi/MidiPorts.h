// MIDI ports: enumeration, open and close, short and long messages, input with
// timestamps. The functions keep the multimedia names and results that the MIDI runtime
// is written against; behind them stand back ends (the built-in synthesizer, the ALSA
// sequencer, and the capture back end of the tests).
//
// Outputs and inputs are two index lists, 0..N-1, made afresh by midiOutGetNumDevs and
// midiInGetNumDevs; the capabilities and the open calls use the last list made. The
// built-in synthesizer is always output 0. Names are full (not cut to 31 characters) and
// the same from run to run for the same port.
//
// Short messages are packed as status | data1 << 8 | data2 << 16 and may be sent from any
// thread, also at once on one handle. Input reaches the callback on a thread of the back
// end with MIM_DATA (the packed message, full status) and MIM_LONGDATA (a system-exclusive
// message in a buffer given with midiInAddBuffer), stamped with milliseconds of the
// process clock (timeGetTime) since midiInStart.
#pragma once

#include "platform/core/Types.h"
#include "platform/midi/MidiClock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HMIDIOUT__;
struct HMIDIIN__;
using HMIDIOUT = HMIDIOUT__*;
using HMIDIIN = HMIDIIN__*;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_NOTENABLED = 3;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT MMSYSERR_NODRIVERCB = 20;
inline constexpr MMRESULT MIDIERR_UNPREPARED = 64;
inline constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
inline constexpr MMRESULT MIDIERR_NOTREADY = 67;

inline constexpr UINT MIM_OPEN = 0x3C1;
inline constexpr UINT MIM_CLOSE = 0x3C2;
inline constexpr UINT MIM_DATA = 0x3C3;
inline constexpr UINT MIM_LONGDATA = 0x3C4;
inline constexpr UINT MOM_OPEN = 0x3C7;
inline constexpr UINT MOM_CLOSE = 0x3C8;
inline constexpr UINT MOM_DONE = 0x3C9;

inline constexpr DWORD CALLBACK_NULL = 0x00000000;
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;

// Output technologies.
inline constexpr WORD MOD_MIDIPORT = 1;
inline constexpr WORD MOD_SYNTH = 2;
inline constexpr WORD MOD_MAPPER = 5;
inline constexpr WORD MOD_SWSYNTH = 7;

inline constexpr DWORD MHDR_DONE = 0x1;
inline constexpr DWORD MHDR_PREPARED = 0x2;
inline constexpr DWORD MHDR_INQUEUE = 0x4;

inline constexpr UINT MAXERRORLENGTH = 80;

struct MIDIHDR {
    char* lpData = nullptr;
    DWORD dwBufferLength = 0;
    DWORD dwBytesRecorded = 0;
    DWORD_PTR dwUser = 0;
    DWORD dwFlags = 0;
};

struct MIDIOUTCAPS {
    WORD wMid = 0;
    WORD wPid = 0;
    std::string szPname;
    WORD wTechnology = 0;
};

struct MIDIINCAPS {
    WORD wMid = 0;
    WORD wPid = 0;
    std::string szPname;
};

using MIDIINPROC = void (*)(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                            DWORD_PTR dwParam2);
using MIDIOUTPROC = void (*)(HMIDIOUT hMidiOut, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                             DWORD_PTR dwParam2);

UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(UINT uDeviceID, MIDIOUTCAPS* pmoc);
// dwCallback is a MIDIOUTPROC with CALLBACK_FUNCTION; it receives MOM_DONE for every long
// message, synchronously, on the sending thread.
MMRESULT midiOutOpen(HMIDIOUT* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen);
// Sends note-offs for every sounding note (pedal up and all notes off on 16 channels).
MMRESULT midiOutReset(HMIDIOUT hmo);
MMRESULT midiOutClose(HMIDIOUT hmo);
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* pmh, UINT cbmh);
MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* pmh, UINT cbmh);
// Sends dwBufferLength bytes of a prepared header: a system-exclusive message or a part
// of one (parts are joined until F7 where the port needs whole messages).
MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* pmh, UINT cbmh);
MMRESULT midiOutGetErrorText(MMRESULT mmrError, std::string* pText);

UINT midiInGetNumDevs();
MMRESULT midiInGetDevCaps(UINT uDeviceID, MIDIINCAPS* pmic);
MMRESULT midiInOpen(HMIDIIN* phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen);
MMRESULT midiInStart(HMIDIIN hmi);
MMRESULT midiInStop(HMIDIIN hmi);
// Stops input and gives back every queued buffer (MIM_LONGDATA with no bytes).
MMRESULT midiInReset(HMIDIIN hmi);
MMRESULT midiInClose(HMIDIIN hmi);
MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* pmh, UINT cbmh);
MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* pmh, UINT cbmh);
MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* pmh, UINT cbmh);
MMRESULT midiInGetErrorText(MMRESULT mmrError, std::string* pText);

// What a device's settings tell the port it plays through; ports that select banks or
// drum sounds themselves (the built-in synthesizer) follow them, others ignore them.
// Bank-select modes as the devices number them: 0 controllers 0 and 32 (14 bits),
// 1 controller 0, 2 controller 32, 3 bank as a program change, 4 none.
MMRESULT MidiOutSetBankSelectMode(HMIDIOUT hmo, int nMode);
MMRESULT MidiOutSetDrumChannels(HMIDIOUT hmo, const BOOL drumChannels[16]);
// Milliseconds between a message and its sound at the port (its audio latency).
DWORD MidiOutGetLatency(HMIDIOUT hmo);

// Sending ahead. A port that schedules (the ALSA sequencer's queue, the built-in
// synthesizer's sample clock) takes a short message before its time, stamped with the
// microsecond of the process clock (CMidiClock::NowUs) it is to sound at, and plays it
// then; a time already past plays at once. Other ports answer FALSE and take messages only
// when they are due. midiOutReset drops what is scheduled and not yet played.
BOOL MidiOutSchedulesAhead(HMIDIOUT hmo);
MMRESULT MidiOutShortMsgAt(HMIDIOUT hmo, DWORD dwMsg, std::uint64_t dueUs);
// Drops what is scheduled on the port and not yet played, and nothing else.
MMRESULT MidiOutDropScheduled(HMIDIOUT hmo);

// Sends a system-exclusive message in parts of at most nChunkSize bytes, each after a pause
// of nDelayMs (none when 0), through one prepared header. Answers the first failure.
MMRESULT SendLongMessageInChunks(HMIDIOUT hmo, const BYTE* pData, size_t nLength, UINT nChunkSize,
                                 UINT nDelayMs);

// ---- Back ends -------------------------------------------------------------------------

// One port as a back end lists it.
struct MidiPortDescription {
    std::string name;
    WORD wTechnology = MOD_MIDIPORT; // outputs only
    WORD wMid = 0;
    WORD wPid = 0;
    std::string key; // the back end's own address of the port
};

// Where an input port delivers: absolute times from timeGetTime.
class CMidiInputSink {
public:
    virtual void OnShortMessage(DWORD dwMsg, DWORD dwTime) = 0;
    virtual void OnLongMessage(const BYTE* pData, size_t nLength, DWORD dwTime) = 0;

protected:
    ~CMidiInputSink() = default;
};

class CMidiOutputPort {
public:
    virtual ~CMidiOutputPort() = default;
    virtual MMRESULT ShortMessage(DWORD dwMsg) = 0;
    // A part of a system-exclusive message, as given to midiOutLongMsg.
    virtual MMRESULT LongMessage(const BYTE* pData, size_t nLength) = 0;
    // Silences the port: the default sends pedal up and all notes off on 16 channels.
    virtual void Reset();
    // Ports that schedule: a message for a microsecond of the process clock; dropping what
    // is scheduled (Reset calls it first).
    virtual bool SchedulesAhead() const { return false; }
    virtual MMRESULT ScheduleShortMessage(DWORD dwMsg, std::uint64_t dueUs);
    virtual void DropScheduled() {}
    virtual void SetBankSelectMode(int) {}
    virtual void SetDrumChannels(const BOOL*) {}
    virtual DWORD GetLatency() const { return 0; }
};

class CMidiInputPort {
public:
    virtual ~CMidiInputPort() = default;
    virtual MMRESULT Start() = 0;
    virtual MMRESULT Stop() = 0;
};

class CMidiBackend {
public:
    virtual ~CMidiBackend() = default;
    virtual void ListOutputs(std::vector<MidiPortDescription>& outputs) = 0;
    virtual void ListInputs(std::vector<MidiPortDescription>& inputs) = 0;
    virtual MMRESULT OpenOutput(const MidiPortDescription& port,
                                std::unique_ptr<CMidiOutputPort>& pOpened) = 0;
    virtual MMRESULT OpenInput(const MidiPortDescription& port, CMidiInputSink* pSink,
                               std::unique_ptr<CMidiInputPort>& pOpened) = 0;
};

// The back ends of the process, in listing order. Until a list is set, the built-in
// synthesizer, the ALSA sequencer and the test input (TestMidiInput.h) are used.
std::vector<CMidiBackend*> GetMidiBackends();
// Replaces the list (tests); an empty list brings the defaults back.
void SetMidiBackends(std::vector<CMidiBackend*> backends);

// Sets the back ends for a scope (tests) and restores the defaults after it.
class CScopedMidiBackends {
public:
    explicit CScopedMidiBackends(std::vector<CMidiBackend*> backends) {
        SetMidiBackends(std::move(backends));
    }
    CScopedMidiBackends(const CScopedMidiBackends&) = delete;
    CScopedMidiBackends& operator=(const CScopedMidiBackends&) = delete;
    ~CScopedMidiBackends() { SetMidiBackends({}); }
};

// Says a condition of the MIDI layer once per process (the text goes to standard error).
void ReportMidiCondition(const std::string& text);
