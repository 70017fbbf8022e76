// A slur: one cubic curve between two points of the music, bowed above or below. A slur
// that crosses systems is drawn in each system as its share of one curve laid out along
// that system.
#pragma once

#include "engine/notation/elements/Spanobj.h"

namespace QV {

class CChord;
class CEngraveSlur;
class CScore;

// The control points FitCurve gives a slur: x from their end's anchor, y as heights
// from the start staff's top.
struct CSlurControls {
    int nStartX = 0;
    int nStartY = 0;
    int nEndX = 0;
    int nEndY = 0;
};

// All the slur's placement at once, as the tool's move and bow commands change it.
struct CSlurGeometry {
    CTrack* pStartTrack = nullptr;
    CLocation start;
    int nStartXOffset = 0;
    int nStartYOffset = 0;
    CTrack* pEndTrack = nullptr;
    CLocation end;
    int nEndXOffset = 0;
    int nEndYOffset = 0;
    POINT startControl{0, 0};
    POINT endControl{0, 0};
};

class CSlur : public CSpanningObject {
    DECLARE_DYNAMIC(CSlur)
public:
    CSlur(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveSlur* pEngrave);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Slur"; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const override;
    BOOL AcceptsRectSelection() const override { return FALSE; }
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 4; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    // Handles 1 and 2 move the control points to the page point; handles 0 and 3 move the
    // start or the end to the location under it (refused, *pMoved clear, at or past the
    // other end) and fit the curve again.
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    // The outline, relative to the start staff's top.
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    int GetCellRow() const override { return 10; }
    CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext) override;

    CEngraveSlur* GetSlurEngrave() const;
    BOOL IsAbove() const;
    // The four points of this part's curve, in the owner system.
    void GetBezierPoints(CDurevaDC* pDC, POINT points[4]) const;
    // Fits the control points over the horizontal distance between the two locations,
    // bowed above or below.
    void FitCurve(CUndoManager* pUndo, int nDistance, BOOL bAbove, CDurevaDC* pDC);
    // Placement between two chords. k1 and k2 are the chords' kinds: a slur that starts
    // on a grace note before its principal (kind 4) or ends on one after it (kind 3) takes
    // the automatic side.
    // Placement 1 above, 2 below, 3 automatic: whether the slur goes above. The heights
    // are chord 1's top and bottom and chord 2's anchor heights for the codes 0 to 2.
    static BOOL ChooseAbove(int nPlacement, BOOL bStemUp1, BOOL bStemUp2, int k1, int k2,
                            int nTop1, int nBottom1, const int nCode2[3]);
    // The row of the anchor table, and the anchor codes of the start and end chord.
    static int GetAnchorRow(BOOL bStemUp1, BOOL bStemUp2, int k1, int k2);
    static void GetAnchorCodes(int nRow, BOOL bAbove, int& nStart, int& nEnd);
    // A chord's anchor height (absolute) for a code: 0 its first head's top - 16, 1 its top
    // - 16, 2 its last head's bottom + 16, 3 its bottom + 16; code 4 (a grace note at both
    // ends) anchors to the chord's top or bottom as 1 or 3 do.
    static int GetAnchorHeight(CChord* pChord, int nCode, BOOL bAbove, CDurevaDC* pDC);
    // Sets the slur's ends on the two chords and fits its curve.
    void PlaceBetweenChords(CChord* pChord1, const CLocation& location1, CChord* pChord2,
                            const CLocation& location2, int nPlacement, CDurevaDC* pDC);

    // The end of a new slur: the last chord (not a rest) of the start measure after the
    // start, in voice 0 or the slur's voice (1 above, 2 below), up to the first rest that
    // follows one; without one the start of the next measure. End x offset 0.
    void SetDefaultEnd(CUndoManager* pUndo);
    static CLocation DefaultEndFor(CSystem* pSystem, CTrack* pTrack, const CLocation& start,
                                   BOOL bAbove);
    // Moves the ends to the notes nearest them in their measures and each end's height to
    // its chord's near edge (or the staff's outline), 32 units off, then fits the curve
    // over the distance.
    void FitToNotes(CUndoManager* pUndo, CDurevaDC* pDC, int nDistance);
    // The end chords: the nearest chords at the two locations on the start track.
    BOOL GetEndChords(CChord*& pChord1, CChord*& pChord2) const;
    // Sets the ends on the end chords as they stand now, on the slur's side, as a new slur
    // between them is placed (a grace note's slur automatically): after its notes moved to
    // other pitches, where their stems may have turned. Nothing without two chords.
    void FollowEndChords(CDurevaDC* pDC);
    void GetGeometry(CSlurGeometry& g) const;
    // Records nothing when the geometry is the slur's already.
    void SetGeometry(CUndoManager* pUndo, const CSlurGeometry& g);
    // The horizontal distance between the locations plus the end x offset less the start's.
    int GetSpan() const;

    // A slur from the note at (or before) the location to the next note, when that lies no
    // later than the next measure's start; null without the two chords.
    static CSlur* AddFromLocation(CScore* pScore, CDurevaDC* pDC, CTrack* pTrack,
                                  const CLocation& location, BOOL bAbove);
    // A slur between the nearest chords at the two locations (voice 2 for placement 2,
    // else voice 1).
    static CSlur* AddBetweenLocations(CScore* pScore, CDurevaDC* pDC, CTrack* pTrack,
                                      const CLocation& location1, const CLocation& location2,
                                      int nPlacement);
    // A slur from chord 1 to chord 2: one from a grace note before its principal (or to one
    // after it) is found or made and placed automatically; otherwise it goes above for
    // placement 1, below for 2, and for any other value above in voice 1, below in voice 2
    // and, in one voice, on the heads' side (HeadsSideIsAbove).
    static CSlur* AddBetweenChords(CScore* pScore, CDurevaDC* pDC, CChord* pChord1,
                                   const CLocation& location1, CChord* pChord2,
                                   const CLocation& location2, int nPlacement);
    // The side of two chords' heads away from their stems: above when both stems point
    // down, below when both point up; above when they differ (the stems of a beamed run
    // and its beam stay out of the slur's way).
    static BOOL HeadsSideIsAbove(BOOL bStemUp1, BOOL bStemUp2);

    // Handle drags of an end keep the control arms in proportion to the span the drag
    // began with.
    void OnHandleDragStart(HANDLEDRAGINFO* pInfo, CDurevaDC* pDC) override;
    // The control points after an end drag: the fitted ones (x from their end, heights
    // from the staff), the ones stored when the drag began and the span then; the heights
    // of the two ends now. Scaled by span / (2 x G) when the fitted arms' gap G is at
    // least half the span, the stored ones when the span shrank, else the fitted ones.
    static void KeepArmsAfterEndDrag(int nSpan, int nStoredSpan, const POINT stored[2],
                                     int nStoredStartY, int nStoredEndY, int nStartY,
                                     int nEndY, POINT fitted[2]);

    // The arithmetic of FitCurve: the offsets of the ends and their heights.
    static CSlurControls ComputeControls(int nDistance, int nStartX, int nEndX, int nStartY,
                                         int nEndY, BOOL bAbove);

private:
    // What an end drag began with.
    POINT m_dragControls[2] = {{0, 0}, {0, 0}};
    int m_nDragStartY = 0;
    int m_nDragEndY = 0;
    int m_nDragSpan = 0;
    BOOL m_bDragStored = FALSE;
};

} // namespace QV
