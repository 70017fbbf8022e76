// The content of the built-in default song and its bytes as a score file of schema 432.
#pragma once

#include "tools/defaultsong/OldSongRecord.h"

#include "engine/song/Song.h"
#include "engine/song/Trcklist.h"

#include <vector>

namespace QV::defaultsong {

constexpr int kSchema = 432;
constexpr const char* kTitle = "Brevix1";

inline std::vector<BYTE> BuildDefaultSongBytes() {
    CSong song(nullptr, nullptr, nullptr, nullptr, 0, true);
    song.SetTitle(nullptr, kTitle);
    song.GetTrackList()->AddTrack(nullptr, true, nullptr, false);
    song.SyncStaffArrangements(nullptr);
    oldfile::OldSongFields old;
    // The page layout the part of a new song has.
    int nUnits = 0;
    BOOL bOddPagesLeft = FALSE;
    song.GetStaffArrangement()->GetPageMargins(nUnits, old.margins, bOddPagesLeft);
    old.nUnits = nUnits;
    old.bOddPagesLeft = bOddPagesLeft;
    return oldfile::WriteOldSong(song, kSchema, old);
}

} // namespace QV::defaultsong
