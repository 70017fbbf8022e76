// Shared pieces of the MIDI file fuzz targets: reading a block of bytes into a new song as
// the import entry does, and the rule that every failure is one of the reader's numbered
// errors. Anything else (an engine assertion, another exception) stops the run.
#pragma once

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"
#include "engine/song/midifile/Import.h"
#include "engine/song/midifile/RecordEventInserter.h"
#include "engine/song/midifile/Savemidi.h"
#include "engine/song/runtime/Engine.h"
#include "platform/core/File.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmidi {

inline std::unique_ptr<QV::CSong> NewFuzzSong() {
    return std::make_unique<QV::CSong>(nullptr, nullptr, nullptr, nullptr, 0, false);
}

// A failure must carry one of the reader's codes.
inline void RequireMidiError() {
    std::string text;
    const int code = QV::GetLastError(&text);
    if (code < 902 || code > 918) {
        std::fprintf(stderr, "unexpected failure %d: %s\n", code, text.c_str());
        std::abort();
    }
}

// Reads the bytes into the song; false when the reader failed (with a numbered error).
inline bool ImportIntoSong(QV::CSong& song, const uint8_t* data, size_t size) {
    song.GetTrackList()->RemoveAllTracks(song.GetRecordingManager(), true);
    QV::CPendingNotes pending;
    QV::ClearPendingNotes(&pending);
    CMemFile input(data, size);
    QV::ClearLastError();
    try {
        QV::CImportMidiFile importer(&input, song.GetTrackList(), &pending, TRUE, FALSE);
        importer.ReadHeader();
        while (importer.ReadTrack() != 0) {
        }
        importer.Finish();
    } catch (const QV::CNotationException&) {
        RequireMidiError();
        return false;
    }
    return true;
}

inline std::vector<BYTE> ExportSong(QV::CSong& song) {
    song.SyncStaffArrangements(song.GetRecordingManager());
    CMemFile out;
    bool bShortage = false;
    QV::SaveMidiFile(song.GetStaffArrangement(), &song, &out, nullptr, &bShortage);
    return out.Detach();
}

} // namespace fuzzmidi
