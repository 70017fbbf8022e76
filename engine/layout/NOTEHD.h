// Note heads of one staff measure: the glyph kind of each chord's heads, which heads sit
// on the far side of the stem in seconds, and how the two voices of a cell make room for
// each other (moved sideways, or one head shared in a unison).
#pragma once

namespace QV {

class CChord;
class CDurevaDC;
class CMeasure;
class CTrack;

// Head kinds: letter heads, the ordinary heads by note value, and the default of a drum
// track's head style.
inline constexpr int kHeadKindLetterOpen = 229;
inline constexpr int kHeadKindLetterFilled = 230;
inline constexpr int kHeadKindBreve = 1;
inline constexpr int kHeadKindWhole = 2;
inline constexpr int kHeadKindHalf = 3;
inline constexpr int kHeadKindFilled = 4;
inline constexpr int kDrumHeadKindDefault = 220;

// The head kind of a note value: with letter heads, on an ordinary track, or on a drum
// track of the head style.
int GetNoteHeadKind(int nNoteValue, bool bLetterHeads, bool bDrum, int nDrumStyle);

// Every chord's head kind, from its note value and its track and staff.
void SetNoteHeadKinds(CMeasure* pMeasure);
// The left-column flag of every head: in a second the heads alternate, else a head stands
// on the usual side of its stem.
void SetNoteHeadSides(CMeasure* pMeasure);
// In every cell with chords of both voices: a unison shares one head when it can, a second
// or a unison that cannot moves voice 2 to the right, crossed voices move it to the left.
void ResolveVoiceCollisions(CMeasure* pMeasure, CDurevaDC* pDC);
// Whether the voice-1 and voice-2 chords of a unison can show one head.
bool CanShareUnisonHead(const CChord* pVoice1, const CChord* pVoice2, const CTrack* pTrack);

} // namespace QV
