/*
 * Offers MIDI ports of several backends through calls in the style of the Windows multimedia API.
 * midiOutGetNumDevs and midiInGetNumDevs ask the backends and rebuild the lists whose positions
 * are the device ids, so they must run before a port can be described or opened. Opening wraps the
 * backend's port in a heap object whose address is the handle; later calls first look that address
 * up in the registry. Input travels the other way: the port calls the handle as its sink, which
 * passes messages to the program's callback, long ones in buffers the program has queued. One
 * registry mutex guards lists and open handles, and it is free while ports open and callbacks run.
 */
#include "platform/midi/MidiPorts.h"

#include "platform/midi/AlsaBackend.h"
#include "platform/midi/SoftSynth.h"
#include "platform/midi/TestMidiInput.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

// Lives from midiOutOpen to midiOutClose and owns its port. Without a callback function `proc`
// stays null and nothing is reported.
struct HMIDIOUT__ {
    std::unique_ptr<CMidiOutputPort> port;
    MIDIOUTPROC proc = nullptr;
    DWORD_PTR instance = 0;
};

// Handle and sink are one object, so the backend delivers straight to it and the callback receives
// `this` as its handle.
struct HMIDIIN__ final : CMidiInputSink {
    std::unique_ptr<CMidiInputPort> port;
    MIDIINPROC proc = nullptr;
    DWORD_PTR instance = 0;
    // Atomic, as the program's thread writes them while the port's thread reads them for each
    // message.
    std::atomic<bool> started{false};
    std::atomic<DWORD> startTime{0};
    // Guards `buffers` only, and is never held while `proc` runs.
    std::mutex bufferMutex;
    // The headers belong to the program and must stay valid until they are handed back or the port
    // is closed.
    std::deque<MIDIHDR*> buffers;

    void OnShortMessage(DWORD dwMsg, DWORD dwTime) override {
        if (started && proc != nullptr) {
            // Time counts from midiInStart: started at 1000, a message of 1250 is reported at 250.
            // The unsigned difference also holds across the wrap of the 32-bit clock.
            proc(this, MIM_DATA, instance, dwMsg, dwTime - startTime.load());
        }
    }

    void OnLongMessage(const BYTE* pData, size_t nLength, DWORD dwTime) override {
        if (!started || proc == nullptr) {
            return;
        }
        // A message longer than a buffer fills as many buffers as it needs; without a
        // queued buffer the rest is dropped.
        while (nLength > 0) {
            MIDIHDR* pHeader = nullptr;
            {
                // The lock ends before the callback, which may thus queue the same header again
                // with midiInAddBuffer. With 256-byte buffers, 600 bytes arrive as 256, 256 and
                // 88, each part in its own callback.
                std::lock_guard<std::mutex> lock(bufferMutex);
                if (buffers.empty()) {
                    return;
                }
                pHeader = buffers.front();
                buffers.pop_front();
            }
            const size_t n = std::min<size_t>(nLength, pHeader->dwBufferLength);
            std::copy(pData, pData + n, reinterpret_cast<BYTE*>(pHeader->lpData));
            pHeader->dwBytesRecorded = static_cast<DWORD>(n);
            // Out of the queue before the program sees it, so midiInUnprepareHeader accepts the
            // header even inside the callback.
            pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            proc(this, MIM_LONGDATA, instance, reinterpret_cast<DWORD_PTR>(pHeader),
                 dwTime - startTime.load());
            pData += n;
            nLength -= n;
        }
    }

    // Hands unused buffers back through the callback, with 0 bytes recorded to tell them from
    // received data. The queue is emptied in one swap first: a buffer that a callback adds
    // meanwhile goes to the new queue and is not returned in this round.
    void ReturnBuffers() {
        std::deque<MIDIHDR*> returned;
        {
            std::lock_guard<std::mutex> lock(bufferMutex);
            returned.swap(buffers);
        }
        for (MIDIHDR* pHeader : returned) {
            pHeader->dwBytesRecorded = 0;
            pHeader->dwFlags = (pHeader->dwFlags & ~MHDR_INQUEUE) | MHDR_DONE;
            if (proc != nullptr) {
                proc(this, MIM_LONGDATA, instance, reinterpret_cast<DWORD_PTR>(pHeader), 0);
            }
        }
    }
};

namespace {

// The backend is not owned; the entry's position in its list is the device id.
struct ListedMidiPort {
    CMidiBackend* pBackend;
    MidiPortDescription description;
};

// The mutex guards every other field. `backends` counts only while bCustom is set; the built-in
// ones are used otherwise.
struct MidiPortRegistry {
    std::mutex mutex;
    bool bCustom = false;
    std::vector<CMidiBackend*> backends;
    std::vector<ListedMidiPort> outputs;
    std::vector<ListedMidiPort> inputs;
    std::unordered_set<HMIDIOUT> openOutputs;
    std::unordered_set<HMIDIIN> openInputs;
};

MidiPortRegistry& MidiRegistry() {
    static MidiPortRegistry registry;
    return registry;
}

// The caller holds the registry mutex. The order here sets the device ids: ports of the first
// backend get the lowest ones.
std::vector<CMidiBackend*> MidiBackendsLocked(MidiPortRegistry& r) {
    if (r.bCustom) {
        return r.backends;
    }
    return {GetSoftSynthBackend(), GetAlsaBackend(), GetTestMidiInputBackend()};
}

// Compares addresses without reading through them, so a handle already closed gives null instead
// of a read of freed memory. The answer holds for the moment of the lookup only, since the lock
// ends on return: a program must not close a port while another thread is still using it.
HMIDIOUT__* LiveMidiOut(HMIDIOUT h) {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.openOutputs.count(h) != 0 ? h : nullptr;
}

HMIDIIN__* LiveMidiIn(HMIDIIN h) {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.openInputs.count(h) != 0 ? h : nullptr;
}

const char* MidiErrorTextOf(MMRESULT r) {
    switch (r) {
    case MMSYSERR_NOERROR:
        return "The operation completed successfully.";
    case MMSYSERR_ERROR:
        return "Unspecified error.";
    case MMSYSERR_BADDEVICEID:
        return "The device identifier is out of range.";
    case MMSYSERR_NOTENABLED:
        return "The driver failed to enable.";
    case MMSYSERR_ALLOCATED:
        return "The device is already in use.";
    case MMSYSERR_INVALHANDLE:
        return "The device handle is invalid.";
    case MMSYSERR_NODRIVER:
        return "No device driver is present.";
    case MMSYSERR_NOMEM:
        return "Out of memory.";
    case MMSYSERR_INVALPARAM:
        return "An invalid parameter was passed.";
    case MMSYSERR_NODRIVERCB:
        return "The driver does not call back.";
    case MIDIERR_UNPREPARED:
        return "The header is not prepared.";
    case MIDIERR_STILLPLAYING:
        return "The buffer is still in the queue.";
    case MIDIERR_NOTREADY:
        return "The port is busy.";
    default:
        return "Unknown error.";
    }
}

} // namespace

// For ports that cannot schedule: the due time is ignored and the message goes out at once.
MMRESULT CMidiOutputPort::ScheduleShortMessage(DWORD dwMsg, std::uint64_t) {
    return ShortMessage(dwMsg);
}

// Each message holds the status in its low byte, then the controller, then a value of 0. For
// channel 2 that gives 0x40B2 and 0x7BB2. The sustain pedal (64) is released before all notes off
// (123), because a held pedal would let the notes ring on.
void CMidiOutputPort::Reset() {
    for (DWORD channel = 0; channel < 16; ++channel) {
        ShortMessage((0xB0 | channel) | (64u << 8));
        ShortMessage((0xB0 | channel) | (123u << 8));
    }
}

std::vector<CMidiBackend*> GetMidiBackends() {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return MidiBackendsLocked(r);
}

// An empty list brings the built-in backends back. The port lists are cleared because their
// entries point to the former backends, so no device id is valid until the next count; handles
// already open stay registered.
void SetMidiBackends(std::vector<CMidiBackend*> backends) {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Read before the move, which leaves the parameter's content unspecified.
    r.bCustom = !backends.empty();
    r.backends = std::move(backends);
    r.outputs.clear();
    r.inputs.clear();
}

void ReportMidiCondition(const std::string& text) {
    static std::mutex mutex;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> lock(mutex);
    // Each different text is printed once per process, so a condition that repeats does not flood
    // the output.
    if (said.insert(text).second) {
        std::fprintf(stderr, "Quillora MIDI: %s\n", text.c_str());
    }
}

// Each call numbers the ports afresh, so an id kept from an earlier count may mean another port.
// If the first backend lists one port and the second two, the second has ids 1 and 2. The registry
// mutex is held while the backends list, so a backend must not call back into functions that take
// it.
UINT midiOutGetNumDevs() {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.outputs.clear();
    for (CMidiBackend* pBackend : MidiBackendsLocked(r)) {
        std::vector<MidiPortDescription> listed;
        pBackend->ListOutputs(listed);
        for (MidiPortDescription& d : listed) {
            r.outputs.push_back({pBackend, std::move(d)});
        }
    }
    return static_cast<UINT>(r.outputs.size());
}

// Inputs have their own numbering from 0, independent of the outputs.
UINT midiInGetNumDevs() {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.inputs.clear();
    for (CMidiBackend* pBackend : MidiBackendsLocked(r)) {
        std::vector<MidiPortDescription> listed;
        pBackend->ListInputs(listed);
        for (MidiPortDescription& d : listed) {
            r.inputs.push_back({pBackend, std::move(d)});
        }
    }
    return static_cast<UINT>(r.inputs.size());
}

MMRESULT midiOutGetDevCaps(UINT uDeviceID, MIDIOUTCAPS* pmoc) {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (pmoc == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // Checked against the last count: before the first midiOutGetNumDevs the list is empty and
    // every id is out of range.
    if (uDeviceID >= r.outputs.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const MidiPortDescription& d = r.outputs[uDeviceID].description;
    pmoc->wMid = d.wMid;
    pmoc->wPid = d.wPid;
    pmoc->szPname = d.name;
    pmoc->wTechnology = d.wTechnology;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInGetDevCaps(UINT uDeviceID, MIDIINCAPS* pmic) {
    MidiPortRegistry& r = MidiRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (pmic == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    if (uDeviceID >= r.inputs.size()) {
        return MMSYSERR_BADDEVICEID;
    }
    const MidiPortDescription& d = r.inputs[uDeviceID].description;
    pmic->wMid = d.wMid;
    pmic->wPid = d.wPid;
    pmic->szPname = d.name;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen) {
    if (phmo == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *phmo = nullptr;
    ListedMidiPort listed{};
    {
        MidiPortRegistry& r = MidiRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (uDeviceID >= r.outputs.size()) {
            return MMSYSERR_BADDEVICEID;
        }
        // Copied, because the list may be rebuilt once the lock is gone, and the backend is called
        // without it.
        listed = r.outputs[uDeviceID];
    }
    auto pHandle = std::make_unique<HMIDIOUT__>();
    const MMRESULT result = listed.pBackend->OpenOutput(listed.description, pHandle->port);
    // On failure the half-made handle is freed here and the caller's handle stays null.
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    // Compares all bits of the constant, so a flag that shares only some of them does not make
    // dwCallback a function.
    if ((fdwOpen & CALLBACK_FUNCTION) == CALLBACK_FUNCTION) {
        pHandle->proc = reinterpret_cast<MIDIOUTPROC>(dwCallback);
    }
    pHandle->instance = dwInstance;
    HMIDIOUT h = pHandle.release();
    {
        MidiPortRegistry& r = MidiRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Registered before MOM_OPEN, so the callback can already use the handle it is given; the
        // caller's variable is filled only afterwards.
        r.openOutputs.insert(h);
    }
    if (h->proc != nullptr) {
        h->proc(h, MOM_OPEN, h->instance, 0, 0);
    }
    *phmo = h;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutReset(HMIDIOUT hmo) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    // Dropped first, or messages still waiting could start notes after the reset has silenced
    // them.
    h->port->DropScheduled();
    h->port->Reset();
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT hmo) {
    {
        MidiPortRegistry& r = MidiRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // Lookup and removal are one step under the lock, so of two closes only one goes on to
        // delete the handle.
        if (r.openOutputs.erase(hmo) == 0) {
            return MMSYSERR_INVALHANDLE;
        }
    }
    std::unique_ptr<HMIDIOUT__> h(hmo);
    if (h->proc != nullptr) {
        // The handle is already unregistered here: a call the callback makes with it gets
        // MMSYSERR_INVALHANDLE. The port itself lives until this function returns.
        h->proc(hmo, MOM_CLOSE, h->instance, 0, 0);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return h->port->ShortMessage(dwMsg);
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* pmh, UINT cbmh) {
    if (LiveMidiOut(hmo) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR) || pmh->lpData == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    // Preparing is only a matter of flags; clearing MHDR_DONE lets a header be used again after an
    // earlier send.
    pmh->dwFlags = (pmh->dwFlags & ~MHDR_DONE) | MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* pmh, UINT cbmh) {
    if (LiveMidiOut(hmo) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    pmh->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* pmh, UINT cbmh) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((pmh->dwFlags & MHDR_PREPARED) == 0) {
        return MIDIERR_UNPREPARED;
    }
    // A header whose bytes-recorded is set carries that many bytes of its buffer (the
    // chunks of a long message reuse one buffer); otherwise the whole buffer is sent.
    const DWORD nBytes = pmh->dwBytesRecorded != 0 && pmh->dwBytesRecorded <= pmh->dwBufferLength
                             ? pmh->dwBytesRecorded
                             : pmh->dwBufferLength;
    const MMRESULT result =
        h->port->LongMessage(reinterpret_cast<const BYTE*>(pmh->lpData), nBytes);
    // The bytes are copied by the port: the header is done at once.
    pmh->dwFlags |= MHDR_DONE;
    // A failed send also leaves the header marked done, but MOM_DONE is reported for a successful
    // one only.
    if (result == MMSYSERR_NOERROR && h->proc != nullptr) {
        h->proc(hmo, MOM_DONE, h->instance, reinterpret_cast<DWORD_PTR>(pmh), 0);
    }
    return result;
}

MMRESULT midiOutGetErrorText(MMRESULT mmrError, std::string* pText) {
    if (pText == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *pText = MidiErrorTextOf(mmrError);
    // Kept one character below the limit, as room for a closing zero.
    if (pText->size() >= MAXERRORLENGTH) {
        pText->resize(MAXERRORLENGTH - 1);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInGetErrorText(MMRESULT mmrError, std::string* pText) {
    return midiOutGetErrorText(mmrError, pText);
}

MMRESULT midiInOpen(HMIDIIN* phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen) {
    if (phmi == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *phmi = nullptr;
    ListedMidiPort listed{};
    {
        MidiPortRegistry& r = MidiRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (uDeviceID >= r.inputs.size()) {
            return MMSYSERR_BADDEVICEID;
        }
        listed = r.inputs[uDeviceID];
    }
    auto pHandle = std::make_unique<HMIDIIN__>();
    // Set before the port opens, unlike for an output, because the backend receives the sink in
    // that call. Messages that came so early would still be dropped, as `started` is false.
    if ((fdwOpen & CALLBACK_FUNCTION) == CALLBACK_FUNCTION) {
        pHandle->proc = reinterpret_cast<MIDIINPROC>(dwCallback);
    }
    pHandle->instance = dwInstance;
    const MMRESULT result =
        listed.pBackend->OpenInput(listed.description, pHandle.get(), pHandle->port);
    if (result != MMSYSERR_NOERROR) {
        return result;
    }
    HMIDIIN h = pHandle.release();
    {
        MidiPortRegistry& r = MidiRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.openInputs.insert(h);
    }
    if (h->proc != nullptr) {
        h->proc(h, MIM_OPEN, h->instance, 0, 0);
    }
    *phmi = h;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN hmi) {
    HMIDIIN__* h = LiveMidiIn(hmi);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    // The start time comes before the flag; otherwise a message in between would be timed against
    // the previous start.
    h->startTime = timeGetTime();
    h->started = true;
    return h->port->Start();
}

MMRESULT midiInStop(HMIDIIN hmi) {
    HMIDIIN__* h = LiveMidiIn(hmi);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    // Cleared before the port stops, so late messages are dropped. Queued buffers stay for the
    // next start.
    h->started = false;
    return h->port->Stop();
}

// Stops like midiInStop and then gives the queued buffers back. That makes it the way to free
// them: while queued, midiInUnprepareHeader refuses them with MIDIERR_STILLPLAYING.
MMRESULT midiInReset(HMIDIIN hmi) {
    HMIDIIN__* h = LiveMidiIn(hmi);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    h->started = false;
    h->port->Stop();
    h->ReturnBuffers();
    return MMSYSERR_NOERROR;
}

// Goes from the outside in: no new calls by handle, no delivery, no port, no buffers, then
// MIM_CLOSE as the last callback. A program that wants its queued buffers back calls midiInReset
// first.
MMRESULT midiInClose(HMIDIIN hmi) {
    {
        MidiPortRegistry& r = MidiRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.openInputs.erase(hmi) == 0) {
            return MMSYSERR_INVALHANDLE;
        }
    }
    std::unique_ptr<HMIDIIN__> h(hmi);
    h->started = false;
    // The port's own thread delivers no more once the port is gone.
    h->port.reset();
    {
        std::lock_guard<std::mutex> lock(h->bufferMutex);
        if (!h->buffers.empty()) {
            // Windows refuses to close with queued buffers; here they are simply dropped.
            h->buffers.clear();
        }
    }
    if (h->proc != nullptr) {
        h->proc(hmi, MIM_CLOSE, h->instance, 0, 0);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* pmh, UINT cbmh) {
    if (LiveMidiIn(hmi) == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR) || pmh->lpData == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    pmh->dwFlags = (pmh->dwFlags & ~MHDR_DONE) | MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* pmh, UINT cbmh) {
    HMIDIIN__* h = LiveMidiIn(hmi);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    // The queue still points to this header, and the port may yet write into its buffer.
    if ((pmh->dwFlags & MHDR_INQUEUE) != 0) {
        return MIDIERR_STILLPLAYING;
    }
    pmh->dwFlags &= ~MHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* pmh, UINT cbmh) {
    HMIDIIN__* h = LiveMidiIn(hmi);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    if (pmh == nullptr || cbmh < sizeof(MIDIHDR)) {
        return MMSYSERR_INVALPARAM;
    }
    if ((pmh->dwFlags & MHDR_PREPARED) == 0) {
        return MIDIERR_UNPREPARED;
    }
    // Completed before the header is queued: from then on the port's thread may take it at any
    // moment. Buffers are filled in the order they were added.
    pmh->dwFlags = (pmh->dwFlags & ~MHDR_DONE) | MHDR_INQUEUE;
    pmh->dwBytesRecorded = 0;
    std::lock_guard<std::mutex> lock(h->bufferMutex);
    h->buffers.push_back(pmh);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutSetBankSelectMode(HMIDIOUT hmo, int nMode) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    h->port->SetBankSelectMode(nMode);
    return MMSYSERR_NOERROR;
}

MMRESULT MidiOutSetDrumChannels(HMIDIOUT hmo, const BOOL drumChannels[16]) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr || drumChannels == nullptr) {
        // A bad handle is reported ahead of a missing array.
        return h == nullptr ? MMSYSERR_INVALHANDLE : MMSYSERR_INVALPARAM;
    }
    h->port->SetDrumChannels(drumChannels);
    return MMSYSERR_NOERROR;
}

DWORD MidiOutGetLatency(HMIDIOUT hmo) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    // 0 also answers a handle that is not open.
    return h != nullptr ? h->port->GetLatency() : 0;
}

BOOL MidiOutSchedulesAhead(HMIDIOUT hmo) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    return h != nullptr && h->port->SchedulesAhead() ? TRUE : FALSE;
}

// dueUs is in microseconds of the clock that NowUs reads. A port without its own scheduling sends
// at once.
MMRESULT MidiOutShortMsgAt(HMIDIOUT hmo, DWORD dwMsg, std::uint64_t dueUs) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    return h->port->ScheduleShortMessage(dwMsg, dueUs);
}

// Leaves sounding notes alone; midiOutReset drops the waiting messages and silences the notes too.
MMRESULT MidiOutDropScheduled(HMIDIOUT hmo) {
    HMIDIOUT__* h = LiveMidiOut(hmo);
    if (h == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    h->port->DropScheduled();
    return MMSYSERR_NOERROR;
}

// Sends 1000 bytes in chunks of 400 as 400, 400 and 200. A length of 0 sends nothing and succeeds
// without looking at the handle.
MMRESULT SendLongMessageInChunks(HMIDIOUT hmo, const BYTE* pData, size_t nLength, UINT nChunkSize,
                                 UINT nDelayMs) {
    if (pData == nullptr || nChunkSize == 0) {
        return MMSYSERR_INVALPARAM;
    }
    std::vector<char> buffer(nChunkSize);
    MIDIHDR header;
    header.lpData = buffer.data();
    for (size_t offset = 0; offset < nLength; offset += nChunkSize) {
        const size_t n = std::min<size_t>(nChunkSize, nLength - offset);
        std::copy(pData + offset, pData + offset + n, buffer.begin());
        header.dwBufferLength = nChunkSize;
        // The buffer length stays at the full chunk size, so this count is what makes
        // midiOutLongMsg send a shorter last chunk.
        header.dwBytesRecorded = static_cast<DWORD>(n);
        header.dwFlags = 0;
        if (nDelayMs != 0) {
            // Blocks the calling thread before each chunk, the first included: three chunks at 20
            // ms take at least 60 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
        }
        MMRESULT result = midiOutPrepareHeader(hmo, &header, sizeof(header));
        if (result == MMSYSERR_NOERROR) {
            result = midiOutLongMsg(hmo, &header, sizeof(header));
        }
        // Its result is ignored, so that the caller gets the error of the send. The first failure
        // ends the loop, with the earlier chunks already sent.
        midiOutUnprepareHeader(hmo, &header, sizeof(header));
        if (result != MMSYSERR_NOERROR) {
            return result;
        }
    }
    return MMSYSERR_NOERROR;
}
