// Fuzz target: a block of bytes opened as a MIDI file into a new song.
#include "FuzzMidiCommon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto song = fuzzmidi::NewFuzzSong();
    fuzzmidi::ImportIntoSong(*song, data, size);
    return 0;
}
