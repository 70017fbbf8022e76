// The capture back end: ports that keep every message sent to them, with its time, and
// loop it back to an open input of the same name. Tests use it in place of real ports;
// they can also feed an input as if an instrument played into it.
//
// Parts of a system-exclusive message are joined until F7 and kept as one message. Input
// reaches the input callbacks on the back end's own delivery thread, as from a real port.
#pragma once

#include "platform/midi/MidiPorts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCaptureMidiBackend : public CMidiBackend {
public:
    // One message that reached a port.
    struct Message {
        DWORD dwTime = 0;        // timeGetTime when it arrived
        DWORD dwShort = 0;       // the packed short message; 0 for a long message
        std::vector<BYTE> bytes; // the whole system-exclusive message, F0 to F7
        // A message sent ahead: the microsecond of the process clock it is due at; 0 for
        // a message sent at once.
        std::uint64_t dueUs = 0;
        bool IsLong() const { return !bytes.empty(); }
    };

    CCaptureMidiBackend();
    ~CCaptureMidiBackend() override;

    // A port with an output and/or an input of the name.
    void AddPort(const std::string& name, bool bOutput, bool bInput,
                 WORD wTechnology = MOD_MIDIPORT, WORD wMid = 0, WORD wPid = 0,
                 DWORD dwLatency = 0);
    void RemoveAllPorts();
    // From now on opening the port (either direction) answers that result.
    void FailOpen(const std::string& name, MMRESULT result);
    // The output of that name schedules (as the sequencer's queue does): it keeps what is
    // sent ahead with its time, and counts the times it is told to drop what it holds.
    void SetSchedules(const std::string& name, bool bSchedules);
    int DropsOfScheduled(const std::string& name) const;

    // What the output of that name received, in order (copies).
    std::vector<Message> Sent(const std::string& name) const;
    void ClearSent();
    // How many outputs of that name are open.
    int OpenOutputs(const std::string& name) const;
    // The last bank-select mode and drum channels the port was told (-1 / none before).
    int BankSelectMode(const std::string& name) const;
    std::vector<BOOL> DrumChannels(const std::string& name) const;

    // Feeds the inputs of that name (delivered on the delivery thread).
    void Play(const std::string& name, DWORD dwShort);
    void PlayLong(const std::string& name, const std::vector<BYTE>& bytes);
    // Waits until everything fed or looped back so far reached the callbacks.
    void WaitDelivered();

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
