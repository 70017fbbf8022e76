/*
 * Lists the ports of the ALSA sequencer and opens them as output and input port objects. A port's
 * address travels in its description as a "client:port" key, written when listing and parsed when
 * opening. The sequencer is opened on the first listing or opening, and the outcome is kept.
 * Outputs send from one shared port; inputs share one receiving port and one thread, which hands
 * each event to the started listeners of its source. Port objects keep a plain pointer to the back
 * end's Impl, so they must be destroyed before it.
 */
#include "platform/midi/AlsaBackend.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Both bits are required, access and subscription; a port offering only one of them is not listed
// for that direction.
constexpr unsigned kAlsaWritable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned kAlsaReadable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

// With client "Synth", a port "Synth Port 1" keeps its name and a port "Out" becomes "Synth Out".
// An empty client name counts as a match, so the port's name stands alone.
std::string AlsaPortName(const AlsaSeqPortInfo& p) {
    if (p.portName.empty()) {
        return p.clientName;
    }
    if (p.portName.compare(0, p.clientName.size(), p.clientName) == 0) {
        return p.portName;
    }
    return p.clientName + " " + p.portName;
}

// The hardware bit overrules the sound bits: a synthesizer port that is also marked as hardware
// counts as an outside port.
WORD AlsaPortTechnology(unsigned type) {
    const bool bSound = (type & (SND_SEQ_PORT_TYPE_SYNTH | SND_SEQ_PORT_TYPE_SYNTHESIZER |
                                 SND_SEQ_PORT_TYPE_APPLICATION)) != 0;
    const bool bHardware = (type & SND_SEQ_PORT_TYPE_HARDWARE) != 0;
    return bSound && !bHardware ? MOD_SYNTH : MOD_MIDIPORT;
}

std::string AlsaPortKey(int client, int port) {
    return std::to_string(client) + ":" + std::to_string(port);
}

// The whole key must match: "128:0" gives 128 and 0, while "128", "128:" and "128:0x" are refused.
// On failure client may already have been overwritten.
bool ParseAlsaPortKey(const std::string& key, int& client, int& port) {
    const char* begin = key.data();
    const char* end = begin + key.size();
    auto r = std::from_chars(begin, end, client);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ':') {
        return false;
    }
    r = std::from_chars(r.ptr + 1, end, port);
    return r.ec == std::errc() && r.ptr == end;
}

// The number of bytes of a short message with that status.
size_t AlsaShortMessageLength(BYTE status) {
    // The mask puts statuses C0 to DF together, which carry one data byte: C5 gives 2, while 90
    // masks to 80 and gives 3. Callers refuse values below 80 beforehand.
    if (status < 0xF0) {
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

} // namespace

void ListAlsaPorts(const std::vector<AlsaSeqPortInfo>& ports, int ownClient,
                   std::vector<MidiPortDescription>& outputs,
                   std::vector<MidiPortDescription>& inputs) {
    std::map<std::string, int> outputNames;
    std::map<std::string, int> inputNames;
    // Numbers repeated names within one direction: the second "Piano" becomes "Piano #2". The
    // counts start afresh with each listing, so a suffix depends on the order of the ports.
    auto unique = [](std::map<std::string, int>& seen, const std::string& name) {
        const int n = ++seen[name];
        return n == 1 ? name : name + " #" + std::to_string(n);
    };
    for (const AlsaSeqPortInfo& p : ports) {
        // The program's own client is left out so that it does not offer its own ports to itself.
        if (p.client == ownClient || p.client == SND_SEQ_CLIENT_SYSTEM ||
            (p.capability & SND_SEQ_PORT_CAP_NO_EXPORT) != 0) {
            continue;
        }
        const std::string name = AlsaPortName(p);
        // The two directions are tested separately, so a port that can do both appears in both
        // lists with the same key.
        if ((p.capability & kAlsaWritable) == kAlsaWritable) {
            outputs.push_back({unique(outputNames, name), AlsaPortTechnology(p.type), 0, 0,
                               AlsaPortKey(p.client, p.port)});
        }
        if ((p.capability & kAlsaReadable) == kAlsaReadable) {
            inputs.push_back(
                {unique(inputNames, name), MOD_MIDIPORT, 0, 0, AlsaPortKey(p.client, p.port)});
        }
    }
}

struct CAlsaMidiBackend::Impl {
    // One open input: the source it listens to and the sink that gets its events. The input port
    // object owns it and deletes it; the listeners vector only refers to it.
    struct Listener {
        int client = 0;
        int port = 0;
        CMidiInputSink* pSink = nullptr;
        bool bStarted = false;
        // The system-exclusive message gathered so far; empty means that none is in progress.
        std::vector<BYTE> sysex;
    };

    std::unique_ptr<CAlsaSequencer> pSeq;
    // Guards the opening of the sequencer, the creation of the two own ports and the list of
    // listeners.
    std::mutex mutex;
    bool bTried = false;
    bool bOpen = false;
    // Both port numbers stay negative until the first output or input is opened, and are then
    // reused for later ones.
    int nSendPort = -1;
    int nReceivePort = -1;
    std::vector<Listener*> listeners;
    // Held while a batch is handed to the sinks, so closing an input from another thread waits for
    // the batch to end.
    std::recursive_mutex deliveryMutex;
    std::thread inputThread;
    std::atomic<bool> bStop{false};

    // The caller must hold the mutex. A failure is remembered and reported once; later calls
    // return false without trying again.
    bool EnsureOpenLocked() {
        if (!bTried) {
            bTried = true;
            if (pSeq == nullptr) {
                pSeq = CreateAlsaSequencer();
            }
            std::string reason;
            bOpen = pSeq->Open(&reason);
            if (!bOpen) {
                ReportMidiCondition("the ALSA sequencer is not available (" + reason +
                                    "): no MIDI ports besides the built-in synthesizer");
            }
        }
        return bOpen;
    }

    void ReadInput() {
        std::vector<AlsaSeqInput> arrived;
        while (!bStop) {
            arrived.clear();
            // The timeout is also what lets the loop notice bStop, so the destructor's join waits
            // about 100 ms when no events arrive.
            pSeq->Receive(100, arrived);
            if (arrived.empty()) {
                continue;
            }
            // One time is taken for the batch, so events received together carry the same stamp.
            const DWORD now = timeGetTime();
            // Taken before the list is copied. In the other order, another thread could delete a
            // listener between the copy and its use.
            std::lock_guard<std::recursive_mutex> delivery(deliveryMutex);
            std::vector<Listener*> targets;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Working on a copy lets the mutex go before the sinks are called.
                targets = listeners;
            }
            for (const AlsaSeqInput& in : arrived) {
                for (Listener* l : targets) {
                    if (l->client != in.client || l->port != in.port || !l->bStarted) {
                        continue;
                    }
                    if (in.bSysEx) {
                        Collect(*l, in.bytes, now);
                    } else if (!in.bytes.empty()) {
                        DWORD packed = 0;
                        for (size_t i = 0; i < in.bytes.size() && i < 3; ++i) {
                            // The first byte goes lowest, as in the Windows MIDI calls: 90 3C 64
                            // becomes 0x643C90. Bytes after the third are dropped.
                            packed |= static_cast<DWORD>(in.bytes[i]) << (8 * i);
                        }
                        l->pSink->OnShortMessage(packed, now);
                    }
                }
            }
        }
    }

    // System-exclusive parts are joined until F7.
    static void Collect(Listener& l, const std::vector<BYTE>& bytes, DWORD now) {
        // F0 starts a new message and discards an unfinished one; bytes outside a message are
        // skipped. The parts F0 43 10 and 4C F7 reach the sink as one message of five bytes.
        for (BYTE b : bytes) {
            if (b == 0xF0) {
                l.sysex.clear();
            } else if (l.sysex.empty()) {
                continue;
            }
            l.sysex.push_back(b);
            if (b == 0xF7) {
                // The pointer leads into a buffer that is cleared right after the call, so a sink
                // must copy what it wants to keep.
                l.pSink->OnLongMessage(l.sysex.data(), l.sysex.size(), now);
                l.sysex.clear();
            }
        }
    }
};

namespace {

// Holds only a destination address. The sending port belongs to the back end, so destroying an
// output closes nothing in the sequencer.
class CAlsaOutputPort : public CMidiOutputPort {
public:
    CAlsaOutputPort(CAlsaMidiBackend::Impl* pImpl, int client, int port)
        : m_pImpl(pImpl), m_client(client), m_port(port) {}

    MMRESULT ShortMessage(DWORD dwMsg) override {
        // Undoes the packing: 0x643C90 gives 90 3C 64. Data bytes are cut to 7 bits so that none
        // can pass for a status byte.
        const BYTE bytes[3] = {static_cast<BYTE>(dwMsg & 0xFF),
                               static_cast<BYTE>((dwMsg >> 8) & 0x7F),
                               static_cast<BYTE>((dwMsg >> 16) & 0x7F)};
        // Running status is not accepted: the lowest byte must be a status of 80 or above.
        if (bytes[0] < 0x80) {
            return MMSYSERR_INVALPARAM;
        }
        return m_pImpl->pSeq->Send(m_pImpl->nSendPort, m_client, m_port, bytes,
                                   AlsaShortMessageLength(bytes[0]), false)
                   ? MMSYSERR_NOERROR
                   : MIDIERR_NOTREADY;
    }

    bool SchedulesAhead() const override { return m_pImpl->pSeq->HasQueue(); }

    // Without a queue the message goes out at once and the due time is ignored. SchedulesAhead
    // tells callers beforehand which of the two will happen.
    MMRESULT ScheduleShortMessage(DWORD dwMsg, std::uint64_t dueUs) override {
        if (!m_pImpl->pSeq->HasQueue()) {
            return ShortMessage(dwMsg);
        }
        const BYTE bytes[3] = {static_cast<BYTE>(dwMsg & 0xFF),
                               static_cast<BYTE>((dwMsg >> 8) & 0x7F),
                               static_cast<BYTE>((dwMsg >> 16) & 0x7F)};
        if (bytes[0] < 0x80) {
            return MMSYSERR_INVALPARAM;
        }
        return m_pImpl->pSeq->SendAt(m_pImpl->nSendPort, m_client, m_port, bytes,
                                     AlsaShortMessageLength(bytes[0]), dueUs)
                   ? MMSYSERR_NOERROR
                   : MIDIERR_NOTREADY;
    }

    void DropScheduled() override {
        if (m_pImpl->pSeq->HasQueue()) {
            m_pImpl->pSeq->DropScheduled(m_pImpl->nSendPort, m_client, m_port);
        }
    }

    // The bytes are passed on in one call, marked as system-exclusive; their content is not
    // checked here.
    MMRESULT LongMessage(const BYTE* pData, size_t nLength) override {
        return m_pImpl->pSeq->Send(m_pImpl->nSendPort, m_client, m_port, pData, nLength, true)
                   ? MMSYSERR_NOERROR
                   : MIDIERR_NOTREADY;
    }

private:
    CAlsaMidiBackend::Impl* m_pImpl;
    int m_client;
    int m_port;
};

class CAlsaInputPort : public CMidiInputPort {
public:
    CAlsaInputPort(CAlsaMidiBackend::Impl* pImpl, CAlsaMidiBackend::Impl::Listener* pListener)
        : m_pImpl(pImpl), m_pListener(pListener) {}

    ~CAlsaInputPort() override {
        bool bLast = true;
        {
            // This lock ends with the block, before the wait below. The input thread takes the
            // mutex while holding deliveryMutex, so holding them here in the opposite order could
            // deadlock.
            std::lock_guard<std::mutex> lock(m_pImpl->mutex);
            auto& ls = m_pImpl->listeners;
            ls.erase(std::remove(ls.begin(), ls.end(), m_pListener), ls.end());
            // Several inputs may read the same source over one subscription, so only the last of
            // them to close disconnects it.
            for (auto* l : ls) {
                if (l->client == m_pListener->client && l->port == m_pListener->port) {
                    bLast = false;
                }
            }
            if (bLast) {
                m_pImpl->pSeq->DisconnectFrom(m_pImpl->nReceivePort, m_pListener->client,
                                              m_pListener->port);
            }
        }
        // A delivery in flight ends before the listener is gone.
        std::lock_guard<std::recursive_mutex> wait(m_pImpl->deliveryMutex);
        delete m_pListener;
    }

    // Only lets events through; the subscription already exists since OpenInput. Events arriving
    // while the port is not started are dropped, not kept for later.
    MMRESULT Start() override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        m_pListener->bStarted = true;
        return MMSYSERR_NOERROR;
    }

    MMRESULT Stop() override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        m_pListener->bStarted = false;
        return MMSYSERR_NOERROR;
    }

private:
    CAlsaMidiBackend::Impl* m_pImpl;
    CAlsaMidiBackend::Impl::Listener* m_pListener;
};

} // namespace

CAlsaMidiBackend::CAlsaMidiBackend(std::unique_ptr<CAlsaSequencer> pSequencer)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->pSeq = std::move(pSequencer);
}

// The thread works on Impl, so it must have ended before Impl is destroyed; destroying a thread
// that is still joinable would also terminate the program.
CAlsaMidiBackend::~CAlsaMidiBackend() {
    m_impl->bStop = true;
    if (m_impl->inputThread.joinable()) {
        m_impl->inputThread.join();
    }
}

void CAlsaMidiBackend::ListOutputs(std::vector<MidiPortDescription>& outputs) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->EnsureOpenLocked()) {
        return;
    }
    // ListAlsaPorts fills both directions; this list is thrown away.
    std::vector<MidiPortDescription> inputs;
    ListAlsaPorts(m_impl->pSeq->ListPorts(), m_impl->pSeq->ClientId(), outputs, inputs);
}

void CAlsaMidiBackend::ListInputs(std::vector<MidiPortDescription>& inputs) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (!m_impl->EnsureOpenLocked()) {
        return;
    }
    std::vector<MidiPortDescription> outputs;
    ListAlsaPorts(m_impl->pSeq->ListPorts(), m_impl->pSeq->ClientId(), outputs, inputs);
}

// The key is only parsed here, so a port that has vanished since the listing shows up when sending
// fails. On an error pOpened is left untouched.
MMRESULT CAlsaMidiBackend::OpenOutput(const MidiPortDescription& port,
                                      std::unique_ptr<CMidiOutputPort>& pOpened) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    int client = 0;
    int portId = 0;
    if (!m_impl->EnsureOpenLocked() || !ParseAlsaPortKey(port.key, client, portId)) {
        return MMSYSERR_BADDEVICEID;
    }
    if (m_impl->nSendPort < 0) {
        m_impl->nSendPort = m_impl->pSeq->CreatePort(false);
        if (m_impl->nSendPort < 0) {
            return MMSYSERR_NOTENABLED;
        }
    }
    pOpened = std::make_unique<CAlsaOutputPort>(m_impl.get(), client, portId);
    return MMSYSERR_NOERROR;
}

MMRESULT CAlsaMidiBackend::OpenInput(const MidiPortDescription& port, CMidiInputSink* pSink,
                                     std::unique_ptr<CMidiInputPort>& pOpened) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    int client = 0;
    int portId = 0;
    if (!m_impl->EnsureOpenLocked() || !ParseAlsaPortKey(port.key, client, portId)) {
        return MMSYSERR_BADDEVICEID;
    }
    if (m_impl->nReceivePort < 0) {
        m_impl->nReceivePort = m_impl->pSeq->CreatePort(true);
        if (m_impl->nReceivePort < 0) {
            return MMSYSERR_NOTENABLED;
        }
    }
    bool bConnected = false;
    // A source that already has a listener is connected, and that one subscription serves the new
    // listener as well.
    for (auto* l : m_impl->listeners) {
        bConnected = bConnected || (l->client == client && l->port == portId);
    }
    if (!bConnected && !m_impl->pSeq->ConnectFrom(m_impl->nReceivePort, client, portId)) {
        return MMSYSERR_ALLOCATED;
    }
    auto* pListener = new Impl::Listener;
    pListener->client = client;
    pListener->port = portId;
    pListener->pSink = pSink;
    m_impl->listeners.push_back(pListener);
    // The thread starts with the first input opened and then runs until the back end is destroyed,
    // even when no input is left.
    if (!m_impl->inputThread.joinable()) {
        m_impl->inputThread = std::thread([impl = m_impl.get()] { impl->ReadInput(); });
    }
    pOpened = std::make_unique<CAlsaInputPort>(m_impl.get(), pListener);
    return MMSYSERR_NOERROR;
}

// Created on the first call and destroyed at program exit, where its destructor joins the input
// thread. The caller must not delete the pointer.
CMidiBackend* GetAlsaBackend() {
    static CAlsaMidiBackend backend;
    return &backend;
}
