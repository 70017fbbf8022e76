// Fuzz target: the Standard MIDI File reader alone, with every callback left to its
// default, reading from a memory block.
#include "FuzzMidiCommon.h"

#include "engine/song/midifile/MidiFile.h"

namespace {

class CFuzzMidiReader : public QV::CMidiFile {
public:
    void Header(int, int, int division) override { m_nDivision = division; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzMidiReader reader;
    reader.SetInputBuffer(data, size);
    QV::ClearLastError();
    try {
        reader.ReadHeader();
        while (reader.ReadTrack() != 0) {
        }
    } catch (const QV::CNotationException&) {
        fuzzmidi::RequireMidiError();
    }
    return 0;
}
