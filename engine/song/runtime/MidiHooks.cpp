#include "engine/song/runtime/MidiHooks.h"

#include "engine/song/runtime/EngineHooks.h"

namespace QV {

const CMidiRuntimeHooks& GetMidiRuntimeHooks() {
    if (const CMidiRuntimeHooks* pHooks = GetEngineHooks().midiRuntime) {
        return *pHooks;
    }
    // A program without the MIDI runtime: the answers for no device, and nothing done.
    static const CMidiRuntimeHooks none;
    return none;
}

} // namespace QV
