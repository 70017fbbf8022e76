// Populating a staff measure: the first engraving pass. One track measure's events, as its
// slices, zones and note engravings hold them, become the notation of one staff's measure:
// the staff where the system has none for the track, the time signature, chords and rests
// in the measure column's slices, note heads, ties, and the rests that fill each voice
// where it has no note. An empty measure gets one whole-measure rest.
//
// The chord spans and grace offsets that the later passes read are set once every measure
// of the run is populated (CHORDDUR.h).
#pragma once

#include "platform/core/Types.h"

class CUndoManager;

namespace QV {

class CConductor;
class CEngravingFilter;
class CScore;
class CStaffDescription;
class CTrack;
class CTrackMeasure;

// Populates measure nMeasure of the staff of pStaffDescription. With bNoSongChange the
// song is left as it is (no voices rebuilt, empty slices kept, no undo records asked for).
// bNewMeasure: the measure lies past the last one laid out. Fails the engine's assertion
// when the score has no system for the measure or the staff no measure for the index.
void PopulateMeasure(CUndoManager* pUndo, BOOL bNoSongChange, CScore* pScore,
                     CConductor* pConductor, CStaffDescription* pStaffDescription, CTrack* pTrack,
                     int nMeasure, BOOL bNewMeasure, CTrackMeasure* pTrackMeasure,
                     CEngravingFilter* pFilter);

} // namespace QV
