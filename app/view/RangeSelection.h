// The score view's region: a rectangle of the score from a first staff to a last staff
// and from a start location to an end location (exclusive), made by dragging with Ctrl or
// Alt held, by a staff's margin button or by commands. It is drawn as a light grey band
// behind the notation, and the clipboard commands act on it.
//
// States: 0 none, 1 pending (the press found no staff; the next move tries again),
// 2 dragging (the mouse captured), 3 complete. Only a complete region is selected.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Types.h"

class CQLView;

namespace QV {
class CDurevaDC;
class CScore;
class CSelectedNotationList;
class CSelectionRegionList;
class CTrack;
} // namespace QV

class CRangeSelection {
public:
    enum State { kNone = 0, kPending = 1, kDragging = 2, kComplete = 3 };

    CRangeSelection() = default;
    explicit CRangeSelection(CQLView* pView) : m_pView(pView) {}
    virtual ~CRangeSelection() = default;
    CRangeSelection(const CRangeSelection&) = default;
    CRangeSelection& operator=(const CRangeSelection&) = default;

    // The mouse release of a drag: TRUE when a region was completed.
    virtual BOOL EndDrag(QV::CDurevaDC* pDC, int x, int y);

    int GetState() const { return m_nState; }
    BOOL IsComplete() const { return m_nState == kComplete ? TRUE : FALSE; }
    BOOL IsDragging() const { return m_nState == kPending || m_nState == kDragging ? TRUE : FALSE; }
    QV::CTrack* GetFirstTrack() const { return m_pFirstTrack; }
    QV::CTrack* GetLastTrack() const { return m_pLastTrack; }
    // The region ends on another staff; its measures stay.
    void SetLastTrack(QV::CTrack* pTrack) { m_pLastTrack = pTrack; }
    const QV::CLocation& GetStart() const { return m_start; }
    const QV::CLocation& GetEnd() const { return m_end; }
    BOOL ReachesEnd() const { return m_bReachesEnd; }
    BOOL IsAllStaves() const { return m_bAllStaves; }
    void SetAllStaves(BOOL b) { m_bAllStaves = b; }
    void SetView(CQLView* pView) { m_pView = pView; }

    // The track is the first or the last track, or its shown staff lies between them.
    BOOL IncludesTrack(const QV::CTrack* pTrack) const;
    BOOL GetRange(QV::CTrack*& pFirst, QV::CTrack*& pLast, QV::CLocation& start,
                  QV::CLocation& end) const;
    // Without a region (state 0) start and end are first set to the displayed range.
    BOOL GetStartEnd(QV::CLocation& start, QV::CLocation& end);
    // The whole displayed range of the staves from the first to the last track.
    void SelectStaves(QV::CTrack* pFirst, QV::CTrack* pLast);
    // A staff's select button or menu item: the staff alone, or (bExtend) the region
    // widened to it; the region's first or last staff removes the region.
    void SelectStaff(QV::CTrack* pTrack, BOOL bExtend);
    // A complete region of the staves from the first to the last track over the range.
    void SetRange(QV::CTrack* pFirst, QV::CTrack* pLast, const QV::CLocation& start,
                  const QV::CLocation& end);
    // The covering region of a list of regions of tracks; an empty list clears.
    void SetFromRegionList(const QV::CSelectionRegionList& regions);
    // One region (track, start, end) for every shown staff of the region but the
    // conductor's.
    void BuildRegionList(QV::CSelectionRegionList& regions, QV::CScore* pScore) const;
    void ConvertToNoteSelection();
    void ConvertToLyricSelection();
    void ConvertToRestSelection();
    // nCount measures were inserted before measure nMeasure.
    void OnMeasuresInserted(int nMeasure, int nCount);

    // The mouse: a press with Ctrl or Alt, a Shift-press on a complete region, the moves.
    void BeginDrag(QV::CDurevaDC* pDC, int x, int y);
    void ExtendDrag(QV::CDurevaDC* pDC, int x, int y);
    void DragTo(QV::CDurevaDC* pDC, int x, int y, BOOL bForce);

    // Paints the band on the current page in the drawing context (behind the notation).
    void Draw(QV::CDurevaDC* pDC) const;
    // The band of one track within one measure, when the region covers it.
    void DrawForTrack(QV::CDurevaDC* pDC, QV::CTrack* pTrack, int nMeasure) const;
    // Releases the mouse, repaints the view without the band and clears.
    void Erase();
    void Clear();
    void SetComplete() { m_nState = kComplete; }

    // The displayed range: the score's first shown measure to the end of the song's last
    // viewed measure; whether an end reaches the song's end.
    void GetDisplayedRange(QV::CLocation& start, QV::CLocation& end) const;
    BOOL IsAtSongEnd(const QV::CLocation& end) const;

private:
    // The staff, measure and time under the device point: found, with the location of
    // the slice after the one found (or the end of its measure) and the track.
    BOOL FindAt(QV::CDurevaDC* pDC, int x, int y, QV::CLocation* pAt, QV::CLocation* pAfter,
                QV::CTrack** ppTrack) const;
    void ExtendTo(QV::CTrack* pTrack, const QV::CLocation& end, BOOL bForce);
    QV::CTrack* FirstVisibleTrack() const;
    QV::CTrack* LastVisibleTrack() const;
    void Repaint() const;

    CQLView* m_pView = nullptr;
    int m_nState = kNone;
    QV::CTrack* m_pFirstTrack = nullptr;
    QV::CTrack* m_pLastTrack = nullptr;
    QV::CLocation m_start;
    QV::CLocation m_end;
    BOOL m_bReachesEnd = FALSE;
    QV::CLocation m_redrawFrom;
    BOOL m_bAllStaves = FALSE;
};
