/*
 * Simulates MIDI ports in memory. A message sent to an output port passes through Record, which
 * stores it and, if the port also has an input, queues it; Play and PlayLong queue directly. One
 * worker thread takes the queue in order and calls the sinks of the inputs started under that
 * name. One mutex guards the port tables, a second the queue, and a third is held while callbacks
 * run, so that stopping an input can wait for them. The opened ports keep a plain pointer to the
 * shared state and must be destroyed before the back end.
 */
#include "platform/midi/CaptureMidi.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// What is known of one named port; its output and input sides share the entry.
struct CapturePortState {
    bool bOutput = false;
    bool bInput = false;
    WORD wTechnology = MOD_MIDIPORT;
    WORD wMid = 0;
    WORD wPid = 0;
    DWORD dwLatency = 0;
    int nOpenOutputs = 0;
    // Anything but MMSYSERR_NOERROR is what opening the port answers, in either direction.
    MMRESULT openResult = MMSYSERR_NOERROR;
    int nBankSelectMode = -1;
    bool bSchedules = false;
    // Counts the drop requests while bSchedules is set; the stored messages are not removed.
    int nDrops = 0;
    std::vector<BOOL> drumChannels;
    std::vector<CCaptureMidiBackend::Message> sent;
};

struct CaptureDelivery {
    std::string port;
    CCaptureMidiBackend::Message message;
};

} // namespace

// Shared by the back end, its opened ports and the worker. The port mutex and queueMutex are never
// held together. deliveryMutex is taken before the port mutex, never while holding it.
struct CCaptureMidiBackend::Impl {
    mutable std::mutex mutex;
    // Sorted by name, which is why order keeps the sequence for the lists.
    std::map<std::string, CapturePortState> ports;
    std::vector<std::string> order;
    // Inputs open and started, by port name.
    std::multimap<std::string, CMidiInputSink*> listening;

    // Recursive because a callback already running under it may stop its own input, which locks it
    // again on the same thread.
    std::recursive_mutex deliveryMutex;
    std::mutex queueMutex;
    std::condition_variable queueCv;
    std::deque<CaptureDelivery> queue;
    // True from taking a message off the queue until its callbacks have returned; WaitDelivered
    // needs it because the queue is already empty by then.
    bool busy = false;
    bool stop = false;
    std::thread worker;

    Impl() {
        // Started in the body, when every member the thread uses has been constructed.
        worker = std::thread([this] { Deliver(); });
    }

    ~Impl() {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            stop = true;
        }
        queueCv.notify_all();
        // The worker leaves only once the queue is empty, so messages still waiting are delivered
        // before this returns.
        worker.join();
    }

    void Enqueue(const std::string& port, Message message) {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            queue.push_back({port, std::move(message)});
        }
        queueCv.notify_all();
    }

    void Deliver() {
        std::unique_lock<std::mutex> lock(queueMutex);
        for (;;) {
            queueCv.wait(lock, [&] { return stop || !queue.empty(); });
            // The wait ended with an empty queue, so stop must be set. With messages left, the
            // loop goes on even after stop.
            if (queue.empty()) {
                return;
            }
            CaptureDelivery d = std::move(queue.front());
            queue.pop_front();
            // Set under the same lock as the pop, so WaitDelivered can't see an empty queue and an
            // idle worker in between.
            busy = true;
            // Callbacks run without the queue lock, as one that sends to a looped port comes back
            // through Enqueue.
            lock.unlock();
            {
                // Held while the callbacks run, so that an input that stops waits for them;
                // the callbacks themselves may send and stop.
                std::lock_guard<std::recursive_mutex> deliveryLock(deliveryMutex);
                // Copied so the port mutex can be released before the callbacks: they may send or
                // stop, which takes that mutex and may erase from listening. With no input
                // started, the message is simply dropped.
                std::vector<CMidiInputSink*> sinks;
                {
                    std::lock_guard<std::mutex> portLock(mutex);
                    auto range = listening.equal_range(d.port);
                    for (auto it = range.first; it != range.second; ++it) {
                        sinks.push_back(it->second);
                    }
                }
                for (CMidiInputSink* pSink : sinks) {
                    if (d.message.IsLong()) {
                        pSink->OnLongMessage(d.message.bytes.data(), d.message.bytes.size(),
                                             d.message.dwTime);
                    } else {
                        pSink->OnShortMessage(d.message.dwShort, d.message.dwTime);
                    }
                }
            }
            lock.lock();
            busy = false;
            // Wakes WaitDelivered, which shares this condition variable with the worker.
            queueCv.notify_all();
        }
    }

    // Stores the message under its port and loops it back if the port has an input. A name that is
    // no longer in the table is ignored.
    void Record(const std::string& port, Message message) {
        bool bLoop = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = ports.find(port);
            if (it == ports.end()) {
                return;
            }
            it->second.sent.push_back(message);
            bLoop = it->second.bInput;
        }
        // Done after the port mutex is released, so the two locks don't nest.
        if (bLoop) {
            Enqueue(port, std::move(message));
        }
    }
};

namespace {

class CCaptureOutputPort : public CMidiOutputPort {
public:
    CCaptureOutputPort(CCaptureMidiBackend::Impl* pImpl, std::string name, DWORD dwLatency)
        : m_pImpl(pImpl), m_name(std::move(name)), m_dwLatency(dwLatency) {}

    ~CCaptureOutputPort() override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        auto it = m_pImpl->ports.find(m_name);
        // The entry may be gone, since RemoveAllPorts doesn't wait for open ports.
        if (it != m_pImpl->ports.end()) {
            --it->second.nOpenOutputs;
        }
    }

    MMRESULT ShortMessage(DWORD dwMsg) override {
        CCaptureMidiBackend::Message m;
        m.dwTime = timeGetTime();
        m.dwShort = dwMsg;
        m_pImpl->Record(m_name, std::move(m));
        return MMSYSERR_NOERROR;
    }

    bool SchedulesAhead() const override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        auto it = m_pImpl->ports.find(m_name);
        return it != m_pImpl->ports.end() && it->second.bSchedules;
    }

    // Without scheduling this is a plain ShortMessage and dueUs stays 0. With it, the message is
    // stored and looped back at once; dueUs is only recorded, not waited for.
    MMRESULT ScheduleShortMessage(DWORD dwMsg, std::uint64_t dueUs) override {
        if (!SchedulesAhead()) {
            return ShortMessage(dwMsg);
        }
        CCaptureMidiBackend::Message m;
        m.dwTime = timeGetTime();
        m.dwShort = dwMsg;
        m.dueUs = dueUs;
        m_pImpl->Record(m_name, std::move(m));
        return MMSYSERR_NOERROR;
    }

    void DropScheduled() override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        auto it = m_pImpl->ports.find(m_name);
        if (it != m_pImpl->ports.end() && it->second.bSchedules) {
            ++it->second.nDrops;
        }
    }

    // Collects bytes across calls until F7 closes the message: F0 41 in one call and 10 F7 in the
    // next are recorded as F0 41 10 F7. The answer is success even while a message is unfinished.
    MMRESULT LongMessage(const BYTE* pData, size_t nLength) override {
        std::vector<BYTE> complete;
        {
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            for (size_t i = 0; i < nLength; ++i) {
                const BYTE b = pData[i];
                if (b == 0xF0) {
                    m_pending.clear(); // a new message drops an unfinished one
                } else if (m_pending.empty()) {
                    // m_pending is empty before an F0 and again after an F7, so an empty buffer
                    // means no message has begun.
                    continue; // bytes outside a message
                }
                m_pending.push_back(b);
                if (b == 0xF7) {
                    complete.swap(m_pending);
                    m_pending.clear();
                }
            }
        }
        if (!complete.empty()) {
            CCaptureMidiBackend::Message m;
            m.dwTime = timeGetTime();
            m.bytes = std::move(complete);
            m_pImpl->Record(m_name, std::move(m));
        }
        return MMSYSERR_NOERROR;
    }

    void SetBankSelectMode(int nMode) override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        m_pImpl->ports[m_name].nBankSelectMode = nMode;
    }

    // pDrums must point to at least 16 flags, one per MIDI channel.
    void SetDrumChannels(const BOOL* pDrums) override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        m_pImpl->ports[m_name].drumChannels.assign(pDrums, pDrums + 16);
    }

    DWORD GetLatency() const override { return m_dwLatency; }

private:
    CCaptureMidiBackend::Impl* m_pImpl;
    std::string m_name;
    // Taken when the port is opened; a later AddPort doesn't change it for this one.
    DWORD m_dwLatency;
    std::mutex m_pendingMutex;
    std::vector<BYTE> m_pending;
};

class CCaptureInputPort : public CMidiInputPort {
public:
    CCaptureInputPort(CCaptureMidiBackend::Impl* pImpl, std::string name, CMidiInputSink* pSink)
        : m_pImpl(pImpl), m_name(std::move(name)), m_pSink(pSink) {}
    ~CCaptureInputPort() override { Stop(); }

    MMRESULT Start() override {
        std::lock_guard<std::mutex> lock(m_pImpl->mutex);
        // A second Start must not register the sink again, or it would get each message twice and
        // Stop would remove only one of the entries.
        if (!m_bListening) {
            m_pImpl->listening.emplace(m_name, m_pSink);
            m_bListening = true;
        }
        return MMSYSERR_NOERROR;
    }

    // Unregisters the sink, then waits for callbacks that are running. The caller must not hold a
    // lock that the sink needs, or the two would wait for each other.
    MMRESULT Stop() override {
        {
            std::lock_guard<std::mutex> lock(m_pImpl->mutex);
            if (!m_bListening) {
                return MMSYSERR_NOERROR;
            }
            auto range = m_pImpl->listening.equal_range(m_name);
            for (auto it = range.first; it != range.second; ++it) {
                // Several inputs can listen under one name, so only a single entry with this sink
                // is erased.
                if (it->second == m_pSink) {
                    m_pImpl->listening.erase(it);
                    break;
                }
            }
            m_bListening = false;
        }
        // A delivery in flight ends before the input is gone.
        std::lock_guard<std::recursive_mutex> wait(m_pImpl->deliveryMutex);
        return MMSYSERR_NOERROR;
    }

private:
    CCaptureMidiBackend::Impl* m_pImpl;
    std::string m_name;
    CMidiInputSink* m_pSink;
    bool m_bListening = false;
};

} // namespace

CCaptureMidiBackend::CCaptureMidiBackend() : m_impl(std::make_unique<Impl>()) {}

CCaptureMidiBackend::~CCaptureMidiBackend() = default;

// Adding a listed name again rewrites its description only; its place in the lists, its messages,
// counts and forced open result stay.
void CCaptureMidiBackend::AddPort(const std::string& name, bool bOutput, bool bInput,
                                  WORD wTechnology, WORD wMid, WORD wPid, DWORD dwLatency) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->ports.count(name) == 0) {
        m_impl->order.push_back(name);
    }
    CapturePortState& port = m_impl->ports[name];
    port.bOutput = bOutput;
    port.bInput = bInput;
    port.wTechnology = wTechnology;
    port.wMid = wMid;
    port.wPid = wPid;
    port.dwLatency = dwLatency;
}

void CCaptureMidiBackend::FailOpen(const std::string& name, MMRESULT result) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->ports[name].openResult = result;
}

void CCaptureMidiBackend::SetSchedules(const std::string& name, bool bSchedules) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->ports[name].bSchedules = bSchedules;
}

int CCaptureMidiBackend::DropsOfScheduled(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(name);
    return it != m_impl->ports.end() ? it->second.nDrops : 0;
}

// Messages and counts go with the ports. The listening table is left alone, so a started input
// stays registered until it stops.
void CCaptureMidiBackend::RemoveAllPorts() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->ports.clear();
    m_impl->order.clear();
}

std::vector<CCaptureMidiBackend::Message> CCaptureMidiBackend::Sent(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(name);
    return it != m_impl->ports.end() ? it->second.sent : std::vector<Message>{};
}

// Clears the stored messages only; open counts, drop counts and the told modes remain.
void CCaptureMidiBackend::ClearSent() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    for (auto& [name, port] : m_impl->ports) {
        port.sent.clear();
    }
}

int CCaptureMidiBackend::OpenOutputs(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(name);
    return it != m_impl->ports.end() ? it->second.nOpenOutputs : 0;
}

int CCaptureMidiBackend::BankSelectMode(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(name);
    return it != m_impl->ports.end() ? it->second.nBankSelectMode : -1;
}

std::vector<BOOL> CCaptureMidiBackend::DrumChannels(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(name);
    return it != m_impl->ports.end() ? it->second.drumChannels : std::vector<BOOL>{};
}

// Goes straight to the queue, so the message doesn't show up in Sent. It reaches whichever inputs
// are started under the name when the worker gets to it.
void CCaptureMidiBackend::Play(const std::string& name, DWORD dwShort) {
    Message m;
    m.dwTime = timeGetTime();
    m.dwShort = dwShort;
    m_impl->Enqueue(name, std::move(m));
}

// The bytes go out as given, without joining or checking for F0 and F7. An empty vector would be
// delivered as a short message of 0, since IsLong goes by the bytes.
void CCaptureMidiBackend::PlayLong(const std::string& name, const std::vector<BYTE>& bytes) {
    Message m;
    m.dwTime = timeGetTime();
    m.bytes = bytes;
    m_impl->Enqueue(name, std::move(m));
}

// Must not be called from an input callback: busy is set for as long as the callback runs, so the
// wait would never end.
void CCaptureMidiBackend::WaitDelivered() {
    std::unique_lock<std::mutex> lock(m_impl->queueMutex);
    m_impl->queueCv.wait(lock, [&] { return m_impl->queue.empty() && !m_impl->busy; });
}

// Appends in the order of adding, without clearing the vector. The port's name also serves as the
// key that OpenOutput looks up.
void CCaptureMidiBackend::ListOutputs(std::vector<MidiPortDescription>& outputs) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    for (const std::string& name : m_impl->order) {
        const CapturePortState& port = m_impl->ports[name];
        if (port.bOutput) {
            outputs.push_back({name, port.wTechnology, port.wMid, port.wPid, name});
        }
    }
}

void CCaptureMidiBackend::ListInputs(std::vector<MidiPortDescription>& inputs) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    for (const std::string& name : m_impl->order) {
        const CapturePortState& port = m_impl->ports[name];
        if (port.bInput) {
            inputs.push_back({name, MOD_MIDIPORT, port.wMid, port.wPid, name});
        }
    }
}

// An unknown name or a port without an output answers MMSYSERR_BADDEVICEID, ahead of any result
// forced by FailOpen. pOpened is set only on success.
MMRESULT CCaptureMidiBackend::OpenOutput(const MidiPortDescription& port,
                                         std::unique_ptr<CMidiOutputPort>& pOpened) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(port.key);
    if (it == m_impl->ports.end() || !it->second.bOutput) {
        return MMSYSERR_BADDEVICEID;
    }
    if (it->second.openResult != MMSYSERR_NOERROR) {
        return it->second.openResult;
    }
    // Balanced by the port's destructor, so OpenOutputs counts the port objects still alive.
    ++it->second.nOpenOutputs;
    pOpened = std::make_unique<CCaptureOutputPort>(m_impl.get(), port.key, it->second.dwLatency);
    return MMSYSERR_NOERROR;
}

// Makes the same checks as OpenOutput, for the input side. The new port hears nothing until its
// Start registers pSink, which must outlive the listening.
MMRESULT CCaptureMidiBackend::OpenInput(const MidiPortDescription& port, CMidiInputSink* pSink,
                                        std::unique_ptr<CMidiInputPort>& pOpened) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    auto it = m_impl->ports.find(port.key);
    if (it == m_impl->ports.end() || !it->second.bInput) {
        return MMSYSERR_BADDEVICEID;
    }
    if (it->second.openResult != MMSYSERR_NOERROR) {
        return it->second.openResult;
    }
    pOpened = std::make_unique<CCaptureInputPort>(m_impl.get(), port.key, pSink);
    return MMSYSERR_NOERROR;
}
