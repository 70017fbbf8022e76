// Accidentals of one staff measure: in every chord cell the drawn accidentals are ordered
// (heads set right of an up stem first, then the heads on the usual side, then the heads
// set left of a down stem; within a pass from the top, then by octaves and alternating
// between far and near), then each in turn is set as far right as it fits against the
// cell's heads and the accidentals placed before it.
#pragma once

#include <vector>

namespace QV {

class CBlockRegion;
class CChordCell;
class CDurevaDC;
class CMeasure;
class CNoteHead;

// The work value of a candidate of the current pass; order numbers count from 1.
inline constexpr int kAccidentalCandidate = 100;

// The heads of the cell whose accidental is drawn, in the cell's note order.
std::vector<CNoteHead*> CollectDrawnAccidentals(const CChordCell* pCell);

// Whether the head belongs to the pass (0 heads right of an up stem, 1 heads on the usual
// side, 2 heads left of a down stem).
bool IsInAccidentalPass(const CNoteHead* pHead, int nPass);
// Marks the pass's candidates among the heads left; false when there is none.
bool MarkAccidentalPass(std::vector<CNoteHead*>& heads, int nPass);
// Gives the head the next order number and takes it from the list; a head set right of its
// stem can make the head a step above it a candidate too.
void TakeAccidental(std::vector<CNoteHead*>& heads, CNoteHead* pHead, int nPass, int& nCounter);
// One pass over the heads left.
void OrderAccidentals(std::vector<CNoteHead*>& heads, int nPass, int& nCounter);

// How far an object over [nFrom, nTo) with the reach nReach must stand to clear the profile
// it is set against: its reach plus the profile's where they overlap, the profile's own
// reach further on (below it), at least its own reach. What stands before it (above it)
// and does not overlap it does not count, so an accidental set below those placed before it
// shares their column when it clears them.
int GetStackedReachOfSegment(int nFrom, int nTo, int nReach, const CBlockRegion& profile);

// The order numbers of every cell's drawn accidentals (in their x offsets).
void PlaceAccidentals(CMeasure* pMeasure);
// Every ordered accidental's x offset, to the left of the heads.
void SetAccidentalOffsets(CMeasure* pMeasure, CDurevaDC* pDC);

} // namespace QV
