// What a transcription wrote into a song, as text: per track and measure the clef, the
// keys, the zones, and each slice's notes with pitch, voice and as-durevad end. The
// golden files of the transcription's regression tests are in this form.
#pragma once

#include <string>

namespace QV {

class CSong;
class CTrack;

// One track:
//   track "Melody"
//    measure 0 clef 1377 key 0 mark 1
//     zone 0 kind 0
//     zone 480 kind 0 tuplet 3
//     slice 0: 72 v0 end 0:480, 64 v0 end 1:0 >
//     slice 480: < 64 v0 end 1:0
// A note that continues a piece of an earlier slice begins with "<", one that goes on in a
// later piece ends with ">"; "tie" marks a note tied to the note before it. Times are
// ticks over the measure's start (with "g" and the grace offset when it has one), ends
// are measure:ticks.
std::string DumpTrack(CTrack* pTrack);
// Every track but the conductor, in the list's order.
std::string DumpTranscription(CSong& song);

} // namespace QV
