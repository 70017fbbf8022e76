// A MIDI file taken the way the program opens one (CMidiDoc::OnOpenDocument): read with the
// note clean-up the open applies, transcribed over the file's conductor with the keys
// detected with the options of the program's default settings, the staves without notes
// hidden; then engraved whole into pages and laid out
// and drawn in page view and in the continuous view (the layout fuzz target's road,
// tests/fuzz/ScoreFileLayout.h).
#pragma once

#include "tests/fuzz/ScoreFileLayout.h"
#include "tools/transcorpus/Quality.h"

#include "engine/song/Song.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/transcribe/Transcription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/File.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace QV::test {

// The clean-up of the program's open (app/shell/documents/MidiDoc.cpp).
inline constexpr int kOpenCleanupShortestTicks = 1;
inline constexpr int kOpenCleanupLargestShare = 25;

// The transcription options of the program's default settings (CQLAppSettings): the
// Standard rhythm style, voices split, every rest kept, overlapping notes removed, grace
// notes, trills and tremolos transcribed.
inline void SetProgramTranscriptionOptions(CTranscriptionOptions& options) {
    options.SetRhythmStyle("Standard");
    options.m_bSplitVoices = 1;
    options.m_bRemoveOverlappingNotes = 1;
    options.m_nShortestRestKept = CTranscriptionOptions::GetKeepAllRestsValue();
    options.m_bTranscribeGraceNotes = 1;
    options.m_bTranscribeTrills = 1;
    options.m_bTranscribeTremolos = 1;
}

inline std::vector<BYTE> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

inline std::string EngineErrorText() {
    std::string text;
    const int nCode = GetLastError(&text);
    return std::to_string(nCode) + " " + text;
}

// The song as the open leaves it; null with *pError set when the import or the
// transcription failed.
inline std::unique_ptr<CSong> OpenMidiAsTheProgramDoes(const std::vector<BYTE>& file,
                                                       std::string* pError) {
    auto song = std::make_unique<CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
    song->EnableUndo(FALSE);
    CMemFile input(file.data(), file.size());
    CRangeEditOptions cleanup;
    cleanup.bRemoveShortNotes = 1;
    cleanup.nShortestInRange = kOpenCleanupShortestTicks;
    cleanup.nShortestInStream = kOpenCleanupShortestTicks;
    cleanup.nLargestShare = kOpenCleanupLargestShare;
    int nKaraoke = 0;
    ClearLastError();
    try {
        if (ImportMidiFile(&input, true, song.get(), nullptr, &nKaraoke, &cleanup) == 0) {
            *pError = "import: " + EngineErrorText();
            return nullptr;
        }
        CTranscriptionOptions options;
        SetProgramTranscriptionOptions(options);
        if (TranscribeSong(&options, nullptr, true, false, song->GetTrackList(), -1, 0, false) ==
            0) {
            *pError = "transcription: " + EngineErrorText();
            return nullptr;
        }
        song->HideStavesWithoutNotes(nullptr);
        song->SyncStaffArrangements(nullptr);
    } catch (const CNotationException&) {
        *pError = "open: " + EngineErrorText();
        return nullptr;
    }
    song->EnableUndo(TRUE);
    return song;
}

// Empty when the file opens whole: every measure engraved, laid out in both views and
// drawn without an engine error; otherwise the stage and the engine's error.
inline std::string OpensWhole(const std::vector<BYTE>& file) {
    std::string error;
    std::unique_ptr<CSong> song = OpenMidiAsTheProgramDoes(file, &error);
    if (song == nullptr) {
        return error;
    }
    ClearLastError();
    int nLast = -1;
    try {
        corpus::EngraveIntoPages(*song, &nLast);
    } catch (const CNotationException&) {
        return "engraving: " + EngineErrorText();
    }
    const int nMeasures = song->GetConductor()->GetMeasureCount();
    if (nLast != nMeasures - 1) {
        return "engraving: measures 0 to " + std::to_string(nLast) + " of " +
               std::to_string(nMeasures) + " (" + EngineErrorText() + ")";
    }
    return fuzz::LayOutAndDraw(*song);
}

} // namespace QV::test
