// Clefs of a transcribed track: percussion for a drum staff, else runs of treble and bass
// measures chosen from where the notes lie around middle C.
#pragma once

class CUndoManager;

namespace QV {

class CTrack;

// Every measure of the track gets its clef.
void ChooseClefs(CUndoManager* pUndo, CTrack* pTrack);

// Measures nFirst..nLast of the track, which must exist, get the clef.
void SetClefInMeasures(CUndoManager* pUndo, int nFirst, int nLast, CTrack* pTrack, int nClef);

} // namespace QV
