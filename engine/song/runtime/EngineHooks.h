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

    // What a record asks of the notation object that shows it or that it is told of: its
    // kind, the note head it is (a plain cast, and back), its pitch or its chord's pitches.
    bool (*isOrnament)(const class CNotation* pNotation) = nullptr;
    bool (*isSpanningObject)(const class CNotation* pNotation) = nullptr;
    class CNoteHead* (*noteHeadFromNotation)(class CNotation* pNotation) = nullptr;
    class CNotation* (*notationFromNoteHead)(class CNoteHead* pNoteHead) = nullptr;
    // The pitch of a note head; false for any other object.
    bool (*noteHeadPitch)(const class CNotation* pNotation, int& nPitch) = nullptr;
    // The number of note heads of a chord (-1 for any other object), and the pitch of one.
    int (*chordHeadCount)(const class CNotation* pNotation) = nullptr;
    int (*chordHeadPitch)(const class CNotation* pNotation, int nIndex) = nullptr;
    // The drawing layer's process-wide font table (engine/notation/drawing/GlobalFonts.h):
    // the global index of a description completed from the default font (entered when
    // new), and the release of an entry's fonts.
    int (*findOrAddGlobalFont)(const class CFontDescription& defaultFont,
                               const class CFontDescription& description) = nullptr;
    void (*releaseGlobalFonts)(int nGlobalIndex) = nullptr;
    // Whether the note head that shows a note sends its note's release itself.
    bool (*noteHeadHoldsRelease)(const class CNotation* pNotation) = nullptr;
    // The ticks between which playback lights the note head: false when the head has no
    // chord or its chord is not played as itself (tie direction 0 or 1); an ornament of the
    // chord widens them to its performance.
    bool (*noteHeadHighlightRange)(const class CNoteHead* pNoteHead, int& nStart,
                                   int& nEnd) = nullptr;
    // Tells a notation object that the record it showed lets it go (CNotation::OnUnlink).
    void (*unlinkNotation)(class CNotation* pNotation) = nullptr;
    // Whether a system of the score shows the measure.
    bool (*scoreShowsMeasure)(const class CScore* pScore, int nMeasure) = nullptr;
    // The score's staff arrangement value (0: concert pitch; else written pitch).
    int (*scoreArrangementValue)(const class CScore* pScore) = nullptr;
    // The staff step of the first note head of the score's chord of the voice at the
    // track's location, and the chord's clef; false when the score has no such chord or
    // the chord has no heads.
    bool (*findChordHeadStep)(const class CScore* pScore, class CTrack* pTrack,
                              const class CLocation& location, int nVoice, int& nStaffStep,
                              int& nClef) = nullptr;
    // The first and last measure of the page that holds the system, and whether the system
    // stands on a page of a score.
    bool (*systemPageMeasures)(const class CSystem* pSystem, int& nFirst, int& nLast) = nullptr;
    // The score's horizontal distance between two locations, on the score of the system.
    int (*systemHorizontalDistance)(const class CSystem* pSystem, const class CLocation& a,
                                    const class CLocation& b, bool bFlag) = nullptr;
    // The note head that shows an ornament's note at the drawing location: the chord of the
    // note's voice at that place of the track's staff (made when missing), its ornament
    // code and, by nSign, its sign (0 none, 1 attached, 2 attached when the chord has no
    // ornament yet); null when no system shows the measure or, with bNoSamePitch, when the
    // chord already has a head of the note's pitch.
    class CNoteHead* (*ornamentNoteHead)(class CScore* pScore, class CEngraveOrnament* pOrnament,
                                         const class CLocation& drawAt, class CEngraveNote* pNote,
                                         int nSign, bool bNoSamePitch) = nullptr;
    // Ties the head, drawn at a measure start after the ornament's start measure, from the
    // score's head of the same pitch at the location (the ornament's start, or the start of
    // the measure before the head's).
    void (*ornamentTieAcrossBarline)(class CNoteHead* pHead, class CScore* pScore,
                                     const class CLocation& from) = nullptr;

    // --- The layout's and its engraving passes' ---

    // The note splitter of the beam and tie pass (EngraveBeamsAndTies, Layout.h).
    void (*engraveBeamsAndTies)(class CTrack* pTrack, class CLocation& end,
                                const class CLocation& from, const class CLocation& limit,
                                int nFlagA, int nFlagB, int& nOutA, int& nOutB) = nullptr;
    // The spelling pass's respelling of an accidental by the neighbouring letter
    // (RespellByLetter, SPELL.h).
    int (*respellByLetter)(int nClef, int bDown, int& nStaffPosition, int& nAccidental) = nullptr;
    // The standard space after an object at a start or end position of the measure
    // (GetLeadingObjectSpace, STDSPACE.h).
    int (*leadingObjectSpace)(const class TIMEVALUE& time, int nPercent) = nullptr;
    // Before the song is written to a file: engraves whatever the song's first layout left
    // for its worker to engrave, so that the file holds the whole engraving.
    void (*finishOwedEngraving)(class CSong* pSong) = nullptr;

    // --- Transcription's ---
    // Writes the track's events into its measures (engine/transcribe/Transcription.h,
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
