// MIDI ports of the ALSA sequencer: every port of another client that can be written to is
// an output, every port that can be read from an input. The program is one client of its
// own ("Quillora") with one port to send from and one to receive on; an input thread reads
// what arrives and stamps it with the process clock.
//
// Port names are the port's own name when it begins with its client's name, else the
// client's name, a blank and the port's name; a name met twice gets " #2", " #3" in the
// order the sequencer lists the ports. A port whose type says it makes sound inside the
// computer (synthesizer, or an application's port without hardware behind it) is a
// software synthesizer; the others (hardware, and the kernel's through ports) lead to
// outside hardware.
//
// Without a sequencer (no /dev/snd) the back end lists no ports and says so once.
//
// The program's client has a queue of its own, running on the sequencer's real-time
// clock: an output port schedules what it is sent ahead (MidiOutShortMsgAt) on that queue,
// stamped with its time, and the sequencer delivers it then; a reset removes what is
// scheduled for the port before it silences it.
//
// The sequencer is reached through CAlsaSequencer, so that detection and sending can be
// tested against a fake; the capability and type bits are ALSA's own.
#pragma once

#include "platform/midi/MidiPorts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AlsaSeqPortInfo {
    int client = 0;
    int port = 0;
    std::string clientName;
    std::string portName;
    unsigned capability = 0; // SND_SEQ_PORT_CAP_ bits
    unsigned type = 0;       // SND_SEQ_PORT_TYPE_ bits
};

// An event that arrived, as MIDI bytes (a system-exclusive event may be a part).
struct AlsaSeqInput {
    int client = 0;
    int port = 0;
    std::vector<BYTE> bytes;
    bool bSysEx = false;
};

class CAlsaSequencer {
public:
    virtual ~CAlsaSequencer() = default;
    // Opens the program's client; false (with the reason) when there is no sequencer.
    virtual bool Open(std::string* pReason) = 0;
    virtual int ClientId() const = 0;
    virtual std::vector<AlsaSeqPortInfo> ListPorts() = 0;
    // Makes one of the program's own ports: one that sends, or one that receives.
    virtual int CreatePort(bool bReceives) = 0;
    virtual bool ConnectFrom(int ownPort, int client, int port) = 0;
    virtual void DisconnectFrom(int ownPort, int client, int port) = 0;
    // Sends one short message (1 to 3 bytes) or one system-exclusive part at once.
    virtual bool Send(int ownPort, int client, int port, const BYTE* pData, size_t nLength,
                      bool bSysEx) = 0;
    // Whether the program's client has a queue of its own to schedule on.
    virtual bool HasQueue() const { return false; }
    // Schedules one short message on the queue for a microsecond of the process clock
    // (CMidiClock::NowUs); a time already past goes out at once.
    virtual bool SendAt(int ownPort, int client, int port, const BYTE* pData, size_t nLength,
                        std::uint64_t dueUs) {
        (void)dueUs;
        return Send(ownPort, client, port, pData, nLength, false);
    }
    // Removes what is scheduled for that port and not yet delivered.
    virtual void DropScheduled(int ownPort, int client, int port) {
        (void)ownPort;
        (void)client;
        (void)port;
    }
    // Waits up to that long for events and appends what arrived.
    virtual void Receive(int timeoutMs, std::vector<AlsaSeqInput>& arrived) = 0;
};

// The sequencer of libasound.
std::unique_ptr<CAlsaSequencer> CreateAlsaSequencer();

// How the back end lists the sequencer's ports: every port of another client (not the
// system client) that can be subscribed to in that direction, named and classified.
void ListAlsaPorts(const std::vector<AlsaSeqPortInfo>& ports, int ownClient,
                   std::vector<MidiPortDescription>& outputs,
                   std::vector<MidiPortDescription>& inputs);

class CAlsaMidiBackend : public CMidiBackend {
public:
    // With no sequencer given, the libasound one is made when first needed.
    explicit CAlsaMidiBackend(std::unique_ptr<CAlsaSequencer> pSequencer = nullptr);
    ~CAlsaMidiBackend() override;

    void ListOutputs(std::vector<MidiPortDescription>& outputs) override;
    void ListInputs(std::vector<MidiPortDescription>& inputs) override;
    MMRESULT OpenOutput(const MidiPortDescription& port,
                        std::unique_ptr<CMidiOutputPort>& pOpened) override;
    MMRESULT OpenInput(const MidiPortDescription& port, CMidiInputSink* pSink,
                       std::unique_ptr<CMidiInputPort>& pOpened) override;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

CMidiBackend* GetAlsaBackend();
