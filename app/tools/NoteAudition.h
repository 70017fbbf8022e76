// Sounding what the editing tools touch: a note being added, a note dragged to a new pitch,
// the selected notes. Each sounds for a short time on its track's device, channel and
// sound, through the application's one note-audition player (the built-in synthesizer
// when the configuration sends the track there), at the playback volume.
#pragma once

#include "engine/midi/playback/Audition.h"

#include <functional>
#include <vector>

namespace QV {
class CTrack;
}

inline constexpr int kToolAuditionMs = QV::CNoteAuditionPlayer::kToolDurationMs;

// Sounds the notes together for nDurationMs at the application's playback volume.
void AuditionNotes(const std::vector<QV::CAuditionNote>& notes, int nDurationMs);
// One note.
void AuditionNote(QV::CTrack* pTrack, const QV::CLocation& location, int nPitch, int nVelocity,
                  int nDurationMs);
// The application's playback volume in percent.
int GetToolPlaybackVolume();

// Where the auditions go instead of the player (tests hear them here); null plays them.
extern std::function<void(const std::vector<QV::CAuditionNote>&, int nVolume, int nDurationMs)>
    g_toolAudition;
