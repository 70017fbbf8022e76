// Chord spans and grace offsets: the times the later passes read from every chord of a
// populated staff measure.
//
// A chord's span runs from its time to the next chord or rest that follows it in its voice,
// or to the end of the measure. A voice-0 chord ends the pending chords of both voices of
// a two-voice region before it, and a voice-1 or voice-2 chord ends a pending voice-0
// chord. Grace chords before a principal shift it (minus their total grace length); grace
// chords after a principal lengthen its grace ticks after.
#pragma once

namespace QV {

class CConductor;
class CEngravingFilter;
class CMeasure;

// Sets the span of every chord and rest of the measure, whose index must be nMeasure.
void SetChordSpans(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                   CEngravingFilter* pFilter);
// Sets the grace shift and grace ticks after of the measure's chords.
void SetGraceOffsets(CMeasure* pMeasure);

} // namespace QV
