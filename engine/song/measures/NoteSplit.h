// Where the written part of a note ends. The layout's beam and tie pass decides it
// (EngraveBeamsAndTies, engine/layout/Layout.h); the layout sits above the song and hands
// its splitter down here when its library is loaded, so that the track's copy and
// ornament edits reach it.
#pragma once

namespace QV {

class CLocation;
class CTrack;

using WrittenNoteSplitter = void (*)(CTrack* pTrack, CLocation& end, const CLocation& from,
                                     const CLocation& limit, int nFlagA, int nFlagB, int& nOutA,
                                     int& nOutB);
void SetWrittenNoteSplitter(WrittenNoteSplitter splitter);

// The installed splitter's answer; while none is installed, the limit, and value and dots 0
// (what the splitter answers without a track measure).
void SplitWrittenNote(CTrack* pTrack, CLocation& end, const CLocation& from,
                      const CLocation& limit, int nFlagA, int nFlagB, int& nOutA, int& nOutB);

} // namespace QV
