// The location finder: a point on a page turned into musical coordinates (system, staff,
// measure, time, staff position, pitch and the note head under it), walking down the
// page structure in fixed steps and keeping every intermediate answer. Also the
// horizontal distance between two locations across measures, and a location moved by a
// horizontal distance.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"

namespace QV {

class CMeasure;
class CNoteHead;
class CStaff;
class CSystem;
class CVerticalMeasure;
class CVerticalSlice;

class CFindLocation {
public:
    // Time modes: the nearest slice at or left of the point, the nearest slice, or the
    // time read from x and snapped to the grid.
    enum TimeMode { kSliceAtOrLeft = 0, kNearestSlice = 1, kGridTime = 2 };

    CFindLocation(CPage* pPage, int x, int y, CDurevaDC* pDC, BOOL bOrdinaryOnly,
                  BOOL bAcceptConductor, BOOL bFindNoteHead, int nTimeMode, CStaff* pGivenStaff,
                  CTrack* pPreferredTrack, CNotation* pSearchRoot, int nGrid);

    // TRUE when every step succeeded (with find-note-head, only when a note head was
    // found); a failed search leaves the results reached so far.
    BOOL Find();

    // Inputs.
    CPage* m_pPage;
    CScore* m_pScore;
    int m_x;
    int m_y;
    CDurevaDC* m_pDC;
    BOOL m_bOrdinaryOnly;
    BOOL m_bAcceptConductor;
    BOOL m_bFindNoteHead;
    CNotation* m_pSearchRoot;
    int m_nTimeMode;
    CStaff* m_pGivenStaff;
    CTrack* m_pPreferredTrack;
    int m_nGrid;

    // Results.
    CSystem* m_pSystem = nullptr;
    CVerticalMeasure* m_pVerticalMeasure = nullptr;
    CMeasure* m_pMeasure = nullptr;
    int m_nMeasure = 0;
    TIMEVALUE m_time;
    CVerticalSlice* m_pSlice = nullptr;
    CStaff* m_pStaff = nullptr;
    CTrack* m_pTrack = nullptr;
    int m_nStaffPosition = 0;
    CNoteHead* m_pNoteHead = nullptr;
    BYTE m_nPitch = 0;
    int m_nVoice = 3;
    int m_nXOffset = 0;
    int m_nYInStaff = 0;
    int m_nYRemainder = 0;
    int m_nPitchOption = 0;

private:
    BOOL FindSystem();
    BOOL FindStaff();
    void ApplyPreferredTrack();
    BOOL FindMeasure();
    BOOL FindTime();
    BOOL FindNoteAndPitch();
    BOOL IsAcceptable(const CVerticalSlice* pSlice) const;
};

// The horizontal distance from one location to the other along the measures between them:
// 0 when the first lies after the second.
int GetHorizontalDistance(CScore* pScore, const CLocation& from, const CLocation& to,
                          CDurevaDC* pDC);

// Moves the location by the distance along the systems; FALSE when a lookup fails or the
// first measure would be passed.
BOOL OffsetLocationHorizontally(CScore* pScore, CLocation& location, int nDistance, CDurevaDC* pDC);

} // namespace QV
