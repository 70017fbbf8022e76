/*
 * Gives seven stages of duration transcription, on note clusters and on a track's measures, empty
 * bodies, so a call leaves notes, zones and measures as they stand.
 */
#include "engine/transcribe/Notclust.h"

#include "engine/song/measures/Trckmeas.h"

namespace QV {

void CNoteClusterArray::PlaceNotes(CUndoManager*, CTrack*) {}
void CNoteClusterArray::MakeTupletZones(CUndoManager*, CTrack*) {}
void CNoteClusterArray::TranscribeDurations(CUndoManager*, CTrack*) {}

void CTrackMeasure::RemoveEmptyNotes(CUndoManager*) {}
void CTrackMeasure::CutSamePitchOverlaps(CUndoManager*) {}
void CTrackMeasure::ApplyToZonesOfKind(CUndoManager*, const TIMEVALUE&, const TIMEVALUE&, int) {}
void CTrackMeasure::RetimeZoneNotes(CUndoManager*) {}

} // namespace QV
