// Writing out repeats (CSong::WriteOutRepeats) and its limit: a repeat or jump goes back to
// one of the measures before the first special target of playback only (kBranchSpecialTarget,
// Branpass.h). The write-out unrolls the playing order up to the first jump past that limit
// and writes the measures after the last segment once, in order.
#pragma once

namespace QV {

class CSong;

// The first measure past the limit that a repeat or jump of the song's playing order goes
// to (a measure index), or -1 when every one stays within it: where a write-out of the
// song's repeats stops unrolling.
int FindRepeatPastBranchLimit(CSong* pSong);

} // namespace QV
