// The libasound side of the ALSA back end.
#include "platform/midi/AlsaBackend.h"
#include "platform/midi/MidiClock.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

// Sends and receives MIDI through one libasound sequencer client. Open must succeed before the
// other calls use the handle; it also tries to start a queue, and HasQueue tells whether SendAt
// has one to schedule on. Send bypasses that queue, and Receive turns incoming events back into
// bytes. The mutex keeps threads from using the handle, encoder and decoder at the same time.
class CLibAlsaSequencer : public CAlsaSequencer {
public:
    // The null and -1 checks let a client whose Open failed, or was never called, be destroyed.
    // The queue is freed before the close because freeing it needs the open handle.
    ~CLibAlsaSequencer() override {
        if (m_pEncoder != nullptr) {
            snd_midi_event_free(m_pEncoder);
        }
        if (m_pDecoder != nullptr) {
            snd_midi_event_free(m_pDecoder);
        }
        if (m_pSeq != nullptr) {
            if (m_nQueue >= 0) {
                snd_seq_free_queue(m_pSeq, m_nQueue);
            }
            snd_seq_close(m_pSeq);
        }
    }

    bool Open(std::string* pReason) override {
        // Non-blocking mode shapes the rest of the class: a full pool answers -EAGAIN, which the
        // send loops retry, and an empty input ends the loop in Receive instead of stalling it
        // with the mutex held.
        const int err = snd_seq_open(&m_pSeq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK);
        if (err < 0) {
            m_pSeq = nullptr;
            if (pReason != nullptr) {
                *pReason = snd_strerror(err);
            }
            return false;
        }
        snd_seq_set_client_name(m_pSeq, "Quillora");
        snd_midi_event_new(16, &m_pEncoder);
        snd_midi_event_new(4096, &m_pDecoder);
        // Otherwise the second of two notes on one channel could decode to its two data bytes
        // alone, with no status byte in front.
        snd_midi_event_no_status(m_pDecoder, 1); // full status on every message
        // A queue that can't be had doesn't fail Open; m_nQueue just stays -1.
        OpenQueue();
        return true;
    }

    bool HasQueue() const override { return m_nQueue >= 0; }

    // Puts a short message on the queue for the moment dueUs of the process clock. It needs
    // HasQueue to be true, since m_nQueue goes into the event as it is.
    bool SendAt(int ownPort, int client, int port, const BYTE* pData, size_t nLength,
                std::uint64_t dueUs) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        snd_seq_event_t ev;
        if (!EncodeLocked(pData, nLength, ev)) {
            return false;
        }
        snd_seq_ev_set_source(&ev, ownPort);
        snd_seq_ev_set_dest(&ev, client, port);
        // Queue time counts from the queue's start, so the start is subtracted. With a start of
        // 2000000 and dueUs 5250000, queueUs is 3250000, giving 3 s and 250000000 ns. A due time
        // before the start becomes 0 instead of wrapping around to a huge unsigned value.
        const std::uint64_t queueUs = dueUs > m_nQueueStartUs ? dueUs - m_nQueueStartUs : 0;
        snd_seq_real_time_t at;
        at.tv_sec = static_cast<unsigned>(queueUs / 1000000);
        at.tv_nsec = static_cast<unsigned>(queueUs % 1000000 * 1000);
        // The 0 marks the time as absolute queue time, not relative to now.
        snd_seq_ev_schedule_real(&ev, m_nQueue, 0, &at);
        // Only -EAGAIN is worth another try; any other error ends the call. The limit keeps a pool
        // that never empties from holding the mutex forever.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int err = snd_seq_event_output(m_pSeq, &ev);
            if (err >= 0) {
                // What stays in the buffer (a full pool) goes with the next message.
                snd_seq_drain_output(m_pSeq);
                return true;
            }
            if (err != -EAGAIN) {
                return false;
            }
            // Draining makes room in the library's output buffer before the next try.
            snd_seq_drain_output(m_pSeq);
            std::this_thread::yield();
        }
        return false;
    }

    void DropScheduled(int, int client, int port) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        snd_seq_drop_output(m_pSeq);
        snd_seq_remove_events_t* pRemove = nullptr;
        if (snd_seq_remove_events_malloc(&pRemove) < 0) {
            return;
        }
        snd_seq_addr_t dest;
        dest.client = static_cast<unsigned char>(client);
        dest.port = static_cast<unsigned char>(port);
        // SND_SEQ_REMOVE_DEST limits this removal to events addressed to the destination set
        // below.
        snd_seq_remove_events_set_condition(pRemove, SND_SEQ_REMOVE_OUTPUT | SND_SEQ_REMOVE_DEST);
        snd_seq_remove_events_set_dest(pRemove, &dest);
        snd_seq_remove_events_set_queue(pRemove, m_nQueue);
        snd_seq_remove_events(m_pSeq, pRemove);
        snd_seq_remove_events_free(pRemove);
    }

    int ClientId() const override { return m_pSeq != nullptr ? snd_seq_client_id(m_pSeq) : -1; }

    std::vector<AlsaSeqPortInfo> ListPorts() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<AlsaSeqPortInfo> ports;
        snd_seq_client_info_t* pClient = nullptr;
        snd_seq_port_info_t* pPort = nullptr;
        // The alloca records live on this method's stack until it returns, so they are made once,
        // outside the loops, and are not freed.
        snd_seq_client_info_alloca(&pClient);
        snd_seq_port_info_alloca(&pPort);
        // The query looks for the next id above the one in the record, so -1 makes client 0 the
        // first candidate. The port search is reset to -1 in the same way for each client.
        snd_seq_client_info_set_client(pClient, -1);
        while (snd_seq_query_next_client(m_pSeq, pClient) >= 0) {
            const int client = snd_seq_client_info_get_client(pClient);
            snd_seq_port_info_set_client(pPort, client);
            snd_seq_port_info_set_port(pPort, -1);
            while (snd_seq_query_next_port(m_pSeq, pPort) >= 0) {
                // Nothing is filtered here: the capability and type bits go out with each port,
                // and this client's own ports are listed too.
                AlsaSeqPortInfo info;
                info.client = client;
                info.port = snd_seq_port_info_get_port(pPort);
                info.clientName = snd_seq_client_info_get_name(pClient);
                info.portName = snd_seq_port_info_get_name(pPort);
                info.capability = snd_seq_port_info_get_capability(pPort);
                info.type = snd_seq_port_info_get_type(pPort);
                ports.push_back(std::move(info));
            }
        }
        return ports;
    }

    // Answers the new port's number, or a negative error code from libasound.
    int CreatePort(bool bReceives) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Capabilities are seen from the other clients' side: a port that receives must let them
        // write to it, and a port that sends must let them read from it.
        const unsigned caps = bReceives ? SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE
                                        : SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
        return snd_seq_create_simple_port(m_pSeq, bReceives ? "Quillora In" : "Quillora Out", caps,
                                          SND_SEQ_PORT_TYPE_MIDI_GENERIC |
                                              SND_SEQ_PORT_TYPE_APPLICATION);
    }

    // Subscribes ownPort to the given source port, after which that source's events arrive in
    // Receive.
    bool ConnectFrom(int ownPort, int client, int port) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return snd_seq_connect_from(m_pSeq, ownPort, client, port) >= 0;
    }

    void DisconnectFrom(int ownPort, int client, int port) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        snd_seq_disconnect_from(m_pSeq, ownPort, client, port);
    }

    // Sends at once, past both the queue and the output buffer. The mutex stays held through the
    // retries, so other locked calls wait for them.
    bool Send(int ownPort, int client, int port, const BYTE* pData, size_t nLength,
              bool bSysEx) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (bSysEx) {
            // The event only points at pData; nothing is copied here. That works because the
            // direct output below finishes with the event before this method returns. The encoder
            // is left out, as it is set up for short messages.
            snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(nLength), const_cast<BYTE*>(pData));
        } else if (!EncodeLocked(pData, nLength, ev)) {
            return false;
        }
        snd_seq_ev_set_source(&ev, ownPort);
        snd_seq_ev_set_dest(&ev, client, port);
        snd_seq_ev_set_direct(&ev);
        // The pool is non-blocking: a full pool is retried after the events drained.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const int err = snd_seq_event_output_direct(m_pSeq, &ev);
            if (err >= 0) {
                return true;
            }
            if (err != -EAGAIN) {
                return false;
            }
            std::this_thread::yield();
        }
        return false;
    }

    // Waits up to timeoutMs for input, then appends everything pending to arrived without clearing
    // it. A timeout or a poll error leaves arrived as it was.
    void Receive(int timeoutMs, std::vector<AlsaSeqInput>& arrived) override {
        const int nfds = snd_seq_poll_descriptors_count(m_pSeq, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(nfds > 0 ? nfds : 1));
        snd_seq_poll_descriptors(m_pSeq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
        // The wait runs before the mutex is taken, so that sending isn't held up while no input
        // comes.
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        snd_seq_event_t* pEvent = nullptr;
        // Reads until libasound reports an error, which in non-blocking mode includes having
        // nothing left.
        while (snd_seq_event_input(m_pSeq, &pEvent) >= 0 && pEvent != nullptr) {
            AlsaSeqInput in;
            in.client = pEvent->source.client;
            in.port = pEvent->source.port;
            if (pEvent->type == SND_SEQ_EVENT_SYSEX) {
                // The data belongs to the library's event, so it is copied before the next read.
                // Each event gives its own entry; a long message that arrives as several events is
                // not joined here.
                const BYTE* p = static_cast<const BYTE*>(pEvent->data.ext.ptr);
                in.bytes.assign(p, p + pEvent->data.ext.len);
                in.bSysEx = true;
            } else {
                unsigned char buffer[16];
                const long n = snd_midi_event_decode(m_pDecoder, buffer, sizeof buffer, pEvent);
                if (n <= 0) {
                    continue; // not a MIDI event (port announcements and the like)
                }
                in.bytes.assign(buffer, buffer + n);
            }
            arrived.push_back(std::move(in));
        }
    }

private:
    // A short message as a sequencer event (cleared, not yet addressed).
    bool EncodeLocked(const BYTE* pData, size_t nLength, snd_seq_event_t& ev) {
        snd_seq_ev_clear(&ev);
        // Drops what an earlier incomplete message left behind, so it can't mix with this one.
        snd_midi_event_reset_encode(m_pEncoder);
        // Bytes can be consumed without completing a message: a lone 90 leaves the type at NONE
        // and counts as a failure, while 90 3C 40 gives a note event.
        return snd_midi_event_encode(m_pEncoder, pData, static_cast<long>(nLength), &ev) > 0 &&
               ev.type != SND_SEQ_EVENT_NONE;
    }

    // The client's queue, started now: its real time 0 is this moment of the process
    // clock. Without one, messages go out directly.
    void OpenQueue() {
        const int queue = snd_seq_alloc_named_queue(m_pSeq, "Quillora");
        if (queue < 0) {
            return;
        }
        // The start request sits in the output buffer until it is drained, so both steps must
        // succeed before the queue counts as running.
        if (snd_seq_start_queue(m_pSeq, queue, nullptr) < 0 || snd_seq_drain_output(m_pSeq) < 0) {
            snd_seq_free_queue(m_pSeq, queue);
            return;
        }
        m_nQueueStartUs = GetMidiClock().NowUs();
        // The queue's own time as it runs, so that its start and the clock's agree.
        snd_seq_queue_status_t* pStatus = nullptr;
        if (snd_seq_queue_status_malloc(&pStatus) >= 0) {
            if (snd_seq_get_queue_status(m_pSeq, queue, pStatus) >= 0) {
                const snd_seq_real_time_t* pTime = snd_seq_queue_status_get_real_time(pStatus);
                const std::uint64_t runUs =
                    static_cast<std::uint64_t>(pTime->tv_sec) * 1000000 + pTime->tv_nsec / 1000;
                // The clock was read a little after the queue started, so the time already run is
                // taken off. With the clock at 5000000 and 1500 µs run, the start is 4998500. If
                // the status can't be read, the clock reading alone serves as the start.
                m_nQueueStartUs = m_nQueueStartUs > runUs ? m_nQueueStartUs - runUs : 0;
            }
            snd_seq_queue_status_free(pStatus);
        }
        // Set last, so that HasQueue turns true only once the start time is known.
        m_nQueue = queue;
    }

    // Not recursive: a method that holds it must not call another one that locks it.
    std::mutex m_mutex;
    int m_nQueue = -1;
    // Process-clock microsecond at which the queue's real time was 0; SendAt subtracts it.
    std::uint64_t m_nQueueStartUs = 0;
    snd_seq_t* m_pSeq = nullptr;
    snd_midi_event_t* m_pEncoder = nullptr;
    snd_midi_event_t* m_pDecoder = nullptr;
};

} // namespace

std::unique_ptr<CAlsaSequencer> CreateAlsaSequencer() {
    return std::make_unique<CLibAlsaSequencer>();
}
