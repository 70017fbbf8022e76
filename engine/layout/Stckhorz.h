// Stacking of a system: horizontally, the natural layout of each measure column and the
// justification of the system to the page width; vertically, the cell rows of each staff
// and the outlines above and below it that the page stacks staves and systems with.
//
// The horizontal steps: StackHorizontally (one column, when it joins a system),
// JustifyHorizontally (spreads the page width over the system's slices) and NumberStaves
// (the staves' band bases for the collision profiles); the objects answer their own reach
// in the collision profiles (CVerticalObject::GetRequiredX, AddRightReach).
#pragma once

#include "platform/core/Types.h"

namespace QV {

class CBlockRegion;
class CDurevaDC;
class CMeasure;
class CStaff;
class CSystem;
class CVerticalMeasure;

// The layered vertical coordinates of the horizontal collision profiles: each staff of a
// system has its own band base, and each cell row of a staff its own layer within it, so
// that objects of different staves or rows never meet.
constexpr int kStaffBandStep = 10000000;
constexpr int kRowBandStep = 100000;

// ---- Horizontal stacking

// Lays out the column's slices at their natural widths (their ideal spaces, widened so
// that no objects collide); the percent scales the standard spaces, and a minimum
// numerator of at least 1 gives every duration at least ticks x numerator / denominator.
// Answers the natural width.
int StackHorizontally(CVerticalMeasure* pColumn, CDurevaDC* pDC, int nPercent, int nMinNumerator,
                      int nMinDenominator);

// Spreads the width over the slices of the system's measures: a stretch numerator of at
// least 0 asks for natural width x numerator / denominator of extra room instead of the
// width's rest; a last system is stretched by at most a quarter of its natural width.
void JustifyHorizontally(CSystem* pSystem, CDurevaDC* pDC, int nWidth, BOOL bLast,
                         int nStretchNumerator, int nStretchDenominator);

// Gives the system's staves their band bases for the collision profiles, in order.
void NumberStaves(CSystem* pSystem);

// ---- Vertical stacking

// The two modes of StackCellRows.
enum { kStackAllRows = 0, kCollectNoteRow = 1 };

// First call per system: for every shown staff, the extents of the note row and of the
// measures' other objects (StackCellRows in collecting mode).
void CollectStaffExtents(CSystem* pSystem, CDurevaDC* pDC);

// Second call per system: every staff stacks its rows (a hidden staff gets flat
// outlines); a staff with a measure value has its top outline raised by the staff-layout
// value.
void StackStaffRows(CSystem* pSystem, CDurevaDC* pDC, int nStaffLayout);

// One staff: with kCollectNoteRow only the note row and the measures' other objects;
// with kStackAllRows every other row, then the rows stacked from top to bottom, the row
// positions and the staff's outlines and extents.
void StackCellRows(CStaff* pStaff, CDurevaDC* pDC, int nWidth, int nStaffHeight, int nStaffLayout,
                   int nMode);

// The objects of a staff measure's three object lists, above the top line into the above
// profile and below it into the below profile; on the system's first staff also the
// measure number shown at the measure's end barline.
void CollectMeasureExtents(CMeasure* pMeasure, CDurevaDC* pDC, CBlockRegion& above,
                           CBlockRegion& below, BOOL bFirstStaff);

} // namespace QV
