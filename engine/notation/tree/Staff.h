// A staff of a system: the staff measures of one staff description's track, one per
// measure of the system, and the ending brackets above it. It keeps its y in the system,
// the outlines and row positions the vertical stacking fills, the barline group flags,
// and the staff-level spacing overrides kept in the track measures' layout records. Its
// descendants may lie outside its own rectangle.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/song/measures/Blockrgn.h"

#include <deque>
#include <vector>

namespace QV {

class CMeasure;
class CStaffDescription;
class CSystem;
class CTrackMeasure;

class CStaff : public CNotation {
    DECLARE_DYNAMIC(CStaff)
public:
    static constexpr int kRowCount = 17;
    // The row of the staff itself; the endings stand at the position of row 4.
    static constexpr int kStaffRow = 10;
    static constexpr int kEndingRow = 4;

    CStaff();
    // With nMeasures staff measures, from the system's first measure on.
    CStaff(CSystem* pSystem, int nMeasures, CStaffDescription* pDescription);
    // The same for a track without a description.
    CStaff(CSystem* pSystem, CTrack* pTrack, int nMeasures);
    ~CStaff() override;

    CNotation* GetParent() const override;
    CTrack* GetStaffContext() const override { return GetTrack(); }
    POINT GetOffset() const override { return POINT{0, m_nTop}; }
    // (0, -top extent, the system's justified width, bottom extent).
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL IsPrintable() const override { return FALSE; }
    BOOL IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                        POINT parentOrigin) const override;
    int GetStaffSize() const override { return m_nSize; }
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override {
        m_measures.clear();
        m_endings.clear();
    }
    // After the staff, every measure column of the system: the barlines drawn across it.
    BOOL DrawObjectAndDescendents(CDurevaDC* pDC, const RECT* pClip, BOOL bTestClip,
                                  const CRuntimeClass* pEventClass, int nKey, int nOption,
                                  int originX, int originY) override;
    // The instrument name and the handle.
    void Draw(CDurevaDC* pDC) override;
    int HasHandles() const override;
    int GetHandleCount() const override { return HasHandles(); }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    void OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo) override;
    const char* GetTypeName() const override { return "Staff"; }
    CNotationPtr* CreateNotationPtr() override;
    int GetMeasureNumber() const override { return GetFirstMeasure(FALSE); }

    CSystem* GetSystem() const { return m_pSystem; }
    void SetSystem(CSystem* pSystem) { m_pSystem = pSystem; }
    CStaffDescription* GetDescription() const { return m_pDescription; }
    CTrack* GetTrack() const;
    BOOL IsConductorStaff() const;
    // 0 to 5 staff lines.
    int GetLineCount() const;

    // ---- Staff measures
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasureAt(int i) const { return m_measures[static_cast<size_t>(i)]; }
    // The staff measure of the measure number (nFirst -1: the staff's first measure), or
    // null.
    CMeasure* GetMeasure(int nMeasure, int nFirst = -1) const;
    // Appends the measure of the next number: a new one, or one moved from another system.
    CMeasure* AddMeasure(CMeasure* pMeasure = nullptr);
    // Deletes the measure and puts a new one of the same number in its place.
    CMeasure* ReplaceMeasure(CMeasure* pOld);
    // Drops (does not delete) the first n measures, or the last one.
    void RemoveLeadingMeasures(int n);
    void RemoveLastMeasure();
    // Puts a measure given back by the repagination worker before the first.
    void PrependMeasure(CMeasure* pMeasure);
    void DeleteAllMeasures(BOOL bDeleteChildren);
    // The system's first measure; with the flag, past a collapsed group at its start.
    int GetFirstMeasure(BOOL bPastCollapsedGroup) const;
    int GetLastMeasure() const { return GetFirstMeasure(FALSE) + GetMeasureCount() - 1; }
    int GetSystemLastMeasure() const;

    // ---- Endings (owned; the ending brackets drawn above the staff)
    void AddEnding(CNotation* pEnding) { m_endings.push_back(pEnding); }
    void RemoveEnding(CNotation* pEnding);
    // The ending that starts at the measure.
    CNotation* FindEnding(int nFirstMeasure) const;
    int GetEndingCount() const { return static_cast<int>(m_endings.size()); }
    CNotation* GetEnding(int i) const { return m_endings[static_cast<size_t>(i)]; }

    // ---- Vertical positions (relative to the system's reference line)
    int GetY() const { return m_nTop; }
    void SetY(int y) { m_nTop = y; }
    int GetTop() const { return m_nTop; }
    int GetAbsoluteY() const;
    // y plus the height of the staff's lines.
    int GetBottomY(CDurevaDC* pDC) const;
    int GetBarlineTop(CDurevaDC* pDC) const {
        (void)pDC;
        return m_nTop;
    }
    int GetBarlineBottom(CDurevaDC* pDC) const;
    // The staff position (half space) nearest to a y below the top line, rounding down
    // between positions, also above the staff.
    static int RoundToStaffPosition(int y);
    // The height of lines of a staff of the line count.
    static int GetHeightOfLines(CDurevaDC* pDC, int nLines);
    int GetRowOffset(int nRow) const { return m_rowOffsets[nRow]; }
    // The vertical centre of a row's content, or interpolated from rows that have some.
    int GetRowCentre(int nRow, BOOL bBelow) const;

    // ---- Staff-level overrides (track measures' layout records of this arrangement)
    int GetSpacingAbove() const;
    void SetSpacingAbove(int nValue);
    BOOL HasNoSpacingAbove() const;
    void ClearSpacingAbove();
    void AdjustMeasureValue(int nDelta);
    int GetMaxMeasureValue() const;

    // ---- Event lane
    void GetLaneRange(BOOL bTempo, CDurevaDC* pDC, int& nHeight, int& nMiddle) const;
    void DrawEventLane(CDurevaDC* pDC, const CDrawObjectAndDescendents* pWalk);
    // A page point on the lane back to a song tick (on the event grid, never negative)
    // and a value of the kind.
    BOOL HitTestEventLane(const CRuntimeClass* pEventClass, int nKey, int x, int y, CDurevaDC* pDC,
                          int& nValue, int& nTicks) const;

    int m_nTop = 0;
    int m_nSize = 64;
    int m_nWidth = 0;
    int m_rowOffsets[kRowCount] = {};
    CBlockRegion m_rowsAbove[kRowCount];
    CBlockRegion m_rowsBelow[kRowCount];
    CBlockRegion m_topOutline;
    CBlockRegion m_contentOutline;
    CBlockRegion m_bottomOutline;
    int m_nCentreOffset = 0;
    // The staff's layer of the horizontal collision profiles (the layout's NumberStaves).
    int m_nBandBase = 0;
    // The five lines until the vertical stacking sets the reach of the content.
    int m_nTopExtent = 0;
    int m_nBottomExtent = 256;
    BOOL m_bGroupStart = TRUE;
    BOOL m_bGroupEnd = TRUE;

private:
    CTrackMeasure* GetTrackMeasure(int nMeasure) const;
    CStaffArrangement* GetArrangementKey() const;
    BOOL IsPageView() const;
    void GetLaneBounds(BOOL bTempo, CDurevaDC* pDC, int& nTop, int& nBottom, int& nHeight) const;

    CSystem* m_pSystem = nullptr;
    CStaffDescription* m_pDescription = nullptr;
    CTrack* m_pTrack = nullptr;
    // A deque: the worker takes measures from the front of an old system one by one.
    std::deque<CMeasure*> m_measures;
    std::vector<CNotation*> m_endings;
};

// Staves: the track and the staff's first measure.
class CStaffPtr : public CNotationPtr {
public:
    explicit CStaffPtr(const CStaff* pStaff);
    CNotationPtr* Clone() const override { return new CStaffPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;

protected:
    CNotation* Find() const override;
};

} // namespace QV
