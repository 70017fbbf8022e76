// The one place where the song model reaches the layers above it. The song, its measures,
// events and engraving records sit at the bottom of the engine; the notation tree, the
// layout and its passes, transcription and the MIDI runtime sit above them and hand their
// entry points down here when their library is loaded (a static registrar in that
// library), so that nothing below includes a header of a layer above.
//
// Each layer fills only its own block. A member left empty means that layer is not
// linked into this program: callers check and do without it, as they say where they call.
#pragma once

namespace QV {

struct EngineHooks {
    // --- The notation tree's ---

    // --- The layout's and its engraving passes' ---

    // --- Transcription's ---
    // Writes the track's events into its measures (engine/transcribe/Transcrb.h,
    // TranscribeTrack without an abort check): with the given options, or with options made
    // with their defaults. The track merge and the drum split call them; when empty, the
    // tracks keep the measures they have.
    void (*transcribeTrack)(class CTranscriptionOptions* pOptions, class CTrack* pTrack) = nullptr;
    void (*transcribeTrackWithDefaults)(class CTrack* pTrack) = nullptr;

    // --- The MIDI runtime's ---
    // The device model, the channel tables and the MIDI system as the song asks them
    // (engine/song/runtime/MidiHooks.h); read through GetMidiRuntimeHooks().
    const class CMidiRuntimeHooks* midiRuntime = nullptr;
};

// The hooks in force; never null. Written only while libraries load, before any song
// exists; read everywhere after.
EngineHooks& GetEngineHooks();

} // namespace QV
