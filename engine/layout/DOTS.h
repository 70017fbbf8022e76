// Augmentation dots and ties of one staff measure: the dots of every chord cell stand in
// one column per voice, clear of what the cell's chords draw on their right; every tie
// that starts in a cell gets its direction (above or below the heads) and its shape.
#pragma once

namespace QV {

class CConductor;
class CDurevaDC;
class CMeasure;

// Tie heights of the two directions.
inline constexpr int kTieHeightUp = -64;
inline constexpr int kTieHeightDown = 64;

// Dot offsets of every head of a dotted chord.
void PlaceDots(CMeasure* pMeasure, CDurevaDC* pDC);
// Direction and shape of every tie that starts in the measure (no shape without a drawing
// context).
void PlaceTies(CMeasure* pMeasure, CConductor* pConductor, CDurevaDC* pDC);

} // namespace QV
