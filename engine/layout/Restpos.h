// Rest positions of one staff measure, and the rests the user hid.
//
// A rest of a run between two chords of its voice stands on the line from the first
// chord's edge to the second's, at the time where it ends; a rest with no chord around it
// takes the standard position of its note value. Rests always land on spaces.
#pragma once

class CUndoManager;

namespace QV {

class CChord;
class CDurevaDC;
class CEngravingFilter;
class CMeasure;
class CRest;
class CStaff;
class CTrack;
class CTrackMeasure;

// By note value from -2 (a whole rest: index 0) to 6.
inline constexpr int kFirstRestNoteValue = -2;
inline constexpr int kRestNoteValueCount = 9;
extern const int g_fiveLineRestPositions[kRestNoteValueCount];
extern const int g_oneLineRestPositions[kRestNoteValueCount];
extern const int g_restHeightOffsets[kRestNoteValueCount];

// The table value of the rest's note value (the one-line column on a one-line staff),
// four steps higher for voice 1 and lower for voice 2.
void SetStandardRestPosition(CRest* pRest, int nStaffLines);

// Every rest of the measure, between the chords of its voice (not on a one-line staff).
void PlaceRests(CMeasure* pMeasure, int nStaffLines);

// A rest of voice 1 or 2 whose glyph, where the measure's rests were placed, would still
// touch the other voice of its cell (its note heads, or its rest) moves away from it a space
// at a time: voice 1 up, voice 2 down. A tall rest (a quarter, a sixteenth) otherwise stands
// in the heads the three steps of clearance keep its position from.
void KeepRestsOffTheOtherVoice(CMeasure* pMeasure, CDurevaDC* pDC);

// Rests hidden by the user's command, through the slice voices of the track measure: shown
// light when the filter reveals hidden rests, else hidden. A mark on a voice that no longer
// has a rest there is cleared. The track must be the measure's and the index its index.
void ApplyHiddenRests(CTrackMeasure* pTrackMeasure, CTrack* pTrack, int nMeasure, CStaff* pStaff,
                      CMeasure* pMeasure, CEngravingFilter* pFilter);

} // namespace QV
