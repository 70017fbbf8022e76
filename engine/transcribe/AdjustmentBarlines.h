// Barline adjustments: the adjustment barlines that the user placed in the conductor's
// measures become the song's barlines. The conductor's measures are rebuilt with the
// marked lengths and meters, every event keeps its place relative to the marks, the tempo
// map is rescaled so that the music keeps its real timing, and every track is transcribed
// again (DoBarlineAdjustments).
#pragma once

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

class CUndoManager;

namespace QV {

class CConductor;
class CTranscriptionOptions;

// The new measures that the adjustment barlines describe. Entry i is new measure i: where
// it starts in the old ticks, its meter and its beam grouping. Entries 0 to n are the
// marked measures (entry n runs from the last barline on); entry n + 1 holds the
// extrapolated end of entry n.
struct CAdjustedMeasures {
    std::vector<int> oldStarts;
    std::vector<METER> meters;
    std::vector<METER> groupings;
    int n = 0;

    // The new starts: 0, then each the previous plus the length of the previous meter,
    // for n + 2 entries.
    std::vector<int> NewStarts() const;
};

// Searching from the last measure backwards, the measure index and time of the last
// adjustment barline of the last measure that has any; false when there is none.
bool FindLastAdjustmentBarline(const CConductor* pConductor, CLocation& location);

// The tick moved from the old measure starts to the new ones: the measure index
// (nCursor, kept from the previous call) advances while the tick is at or past the next
// old start and the index stays below the last two entries; the tick keeps its share of
// that measure.
int MapTickToAdjustedMeasures(int nTick, const std::vector<int>& oldStarts,
                              const std::vector<int>& newStarts, int& nCursor);

// The new measures that the conductor's adjustment barlines describe; false when the
// conductor holds no adjustment barline.
bool AnalyseAdjustmentBarlines(const CConductor* pConductor, CAdjustedMeasures& measures);

// The command "Do Barline Adjustments": the adjustment barlines become the song's
// barlines, the events and the tempo map follow them and every track is transcribed again
// with the options. False when there was nothing to do.
bool DoBarlineAdjustments(CConductor* pConductor, CUndoManager* pUndo,
                          CTranscriptionOptions* pOptions);

} // namespace QV
