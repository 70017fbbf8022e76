// The test input: a MIDI input port that plays a Standard MIDI File into the program as a
// keyboard would, for trying recording and step-time entry on a machine without a MIDI
// keyboard. It is off unless the environment variable QUILLORA_TEST_MIDI_INPUT names a
// file; then the input list holds one more port, "Quillora Test Input".
//
// Each time the port is started (when the program opens its input, and again when a
// recording starts) it plays the file's channel messages from the file's beginning, at the
// file's tempo, stamped with the times the file gives them; system-exclusive and meta
// events are not sent. A file that cannot be read as a MIDI file opens no port (the open
// says MMSYSERR_ERROR and the condition is reported once on standard error).
#pragma once

#include "platform/core/Types.h"
#include "platform/midi/MidiPorts.h"

#include <cstddef>
#include <string>
#include <vector>

inline constexpr const char* kTestMidiInputVariable = "QUILLORA_TEST_MIDI_INPUT";
inline constexpr const char* kTestMidiInputPortName = "Quillora Test Input";

// One channel message of the file at its time in milliseconds from the file's start.
struct TestMidiInputEvent {
    DWORD dwTimeMs = 0;
    DWORD dwMessage = 0; // status | data1 << 8 | data2 << 16
};

// The file's channel messages in time order (the tracks merged, ties in file order), or
// false when the bytes are not a Standard MIDI File. Bounded: a file claims no more than it
// holds, and reading stops at the end of its bytes.
bool ReadTestMidiInputFile(const std::vector<unsigned char>& bytes,
                           std::vector<TestMidiInputEvent>& events);

// The back end of the test input; it lists its port only while the variable names a file.
// The default back ends include it.
CMidiBackend* GetTestMidiInputBackend();
