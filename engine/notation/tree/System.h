// A system: one line of staves across the page. It owns its measure columns (one per
// measure), its staves (top to bottom), its brackets and the segments of spanning objects
// that lie in it; it places its staves, keeps the outlines that stack it on the page, and
// reads and writes the user's per-measure spacing overrides. It is drawn after its
// children.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/song/measures/Blockrgn.h"

#include <deque>
#include <utility>
#include <vector>

namespace QV {

class CBracket;
class CBracketList;
class CConductorMeasure;
class CLocation;
class CMeasure;
class CSpanningObject;
class CStaff;
class CVerticalMeasure;

class CSystemPtr;

class CSystem : public CNotation {
    DECLARE_DYNAMIC(CSystem)
public:
    // The name modes: long instrument names, short names, none.
    enum { kLongNames = 0, kShortNames = 1, kNoNames = 2 };
    // Handle 0 moves the system, handle 1 spreads its staves.
    enum { kMoveHandle = 0, kSpreadHandle = 1 };

    CSystem();
    CSystem(CPage* pPage, int nFirstMeasure, CStaffArrangement* pArrangement = nullptr);
    ~CSystem() override;

    CNotation* GetParent() const override;
    // (left, y), plus the system-gap override in page view.
    POINT GetOffset() const override;
    // With bExtended, joined by the brackets' rectangles.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                        POINT parentOrigin) const override;
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override;
    BOOL IsSystemObject() const override { return TRUE; }
    CNotationPtr* CreateNotationPtr() override;
    // The layout handles (only while the score shows them) and the spacing marker.
    void Draw(CDurevaDC* pDC) override;
    int HasHandles() const override { return 2; }
    int GetHandleCount() const override { return 2; }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    void OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo) override;
    const char* GetTypeName() const override { return "System"; }
    // The first staff's first measure; -1 without staves.
    int GetMeasureNumber() const override;
    void ModifyLayoutFlags(DWORD mask, BOOL bClear) {
        m_dwLayoutFlags = bClear ? (m_dwLayoutFlags & ~mask) : (m_dwLayoutFlags | mask);
    }
    DWORD GetLayoutFlags() const { return m_dwLayoutFlags; }

    CPage* GetPage() const { return m_pPage; }
    void SetPage(CPage* pPage) { m_pPage = pPage; }
    CStaffArrangement* GetArrangement() const;
    void SetArrangement(CStaffArrangement* p) { m_pArrangement = p; }
    int GetFirstMeasure() const { return m_nFirstMeasure; }
    void SetFirstMeasure(int n) { m_nFirstMeasure = n; }
    int GetLastMeasure() const { return m_nFirstMeasure + GetMeasureCount() - 1; }
    int GetMeasureCount() const { return static_cast<int>(m_columns.size()); }
    BOOL HoldsMeasure(int m) const {
        return m >= m_nFirstMeasure && m < m_nFirstMeasure + GetMeasureCount();
    }
    // The neighbouring system of the page; across pages with the flag.
    CSystem* GetNextSystem(BOOL bAcrossPages) const;
    CSystem* GetPreviousSystem(BOOL bAcrossPages) const;
    BOOL IsFirstOnPage() const;
    // Takes the first n measures off the front (the columns are not deleted).
    void RemoveLeadingMeasures(int n);

    // ---- Measure columns
    // Appends the column of the measure (a new one, or pColumn moved from another system);
    // missing measures before it get new columns first.
    CVerticalMeasure* AddVerticalMeasure(int nMeasure, CVerticalMeasure* pColumn = nullptr);
    // Appends the column of the next measure.
    CVerticalMeasure* AddVerticalMeasure();
    // The repagination worker gives measures back to the system they came from: the
    // system's last measure leaves it (not deleted), or a measure comes back before its
    // first, with the staff measure of each track (a track without a staff here drops
    // its measure, deleted).
    void DropLastMeasure();
    void PrependMeasure(CVerticalMeasure* pColumn,
                        const std::vector<std::pair<CTrack*, CMeasure*>>& staffMeasures);
    CVerticalMeasure* GetVerticalMeasureAt(int nIndex) const;
    // The column of the measure, or null outside the system.
    CVerticalMeasure* GetVerticalMeasure(int nMeasure) const;
    CVerticalMeasure* GetMeasureXRange(int nMeasure, int& nLeft, int& nRight) const;
    // The x in the system of a location.
    int GetXOfLocation(const CLocation& location, CDurevaDC* pDC) const;
    // The absolute x of a song tick.
    int GetXOfTicks(CDurevaDC* pDC, int nTicks) const;
    void GetMeasureRect(RECT& out, CDurevaDC* pDC, int nMeasure) const;

    // ---- Staves
    void AddStaff(CStaff* pStaff) { AppendStaffNode(pStaff); }
    void AppendStaffNode(CStaff* pStaff);
    void InsertStaffBefore(CStaff* pStaff, CStaff* pBefore);
    // Unlinks the staff; a staff that still names this system is deleted.
    void RemoveStaff(CStaff* pStaff, BOOL bKeepReused = FALSE);
    int GetStaffCount() const { return static_cast<int>(m_staves.size()); }
    CStaff* GetStaff(int i) const { return m_staves[static_cast<size_t>(i)]; }
    CStaff* FindStaffForTrack(CTrack* pTrack) const;
    CMeasure* GetStaffMeasure(CTrack* pTrack, int nMeasure) const;
    int CountStaves(BOOL bAllLessConductor, BOOL bWithConductor) const;
    BOOL GetVisibleStaffIndex(const CStaff* pStaff, int& nIndex, int& nCount) const;
    CStaff* GetFirstStaff() const { return m_staves.empty() ? nullptr : m_staves.front(); }
    // The first shown music staff.
    CStaff* GetFirstVisibleStaff() const;
    // The last shown staff, a conductor staff too.
    CStaff* GetLastVisibleStaff() const;
    CStaff* FindConductorStaff() const;
    CStaff* GetFirstMusicStaff() const;
    CStaff* GetTopStaff(BOOL bAllowConductor) const;
    CStaff* GetBottomStaff() const;
    CStaff* GetStaffAfter(const CStaff* pStaff) const;
    CStaff* GetStaffBefore(const CStaff* pStaff) const;
    // The next shown music staff.
    CStaff* GetNextVisibleStaff(const CStaff* pStaff) const;
    int GetStaffIndex(const CStaff* pStaff) const;

    // ---- Brackets and spanning-object segments
    void AddBracket(CBracket* pBracket);
    void RemoveBracket(CBracket* pBracket);
    CBracketList* GetBracketList() const { return m_pBrackets; }
    int GetBracketCount() const;
    CBracket* GetBracket(int i) const;
    void AddSpanningObject(CSpanningObject* pSegment);
    // Unlinks the segment; one that still names an owner is deleted.
    void RemoveSpanningObject(CSpanningObject* pSegment);
    const std::vector<CSpanningObject*>& GetSpanningObjects() const { return m_spanning; }

    // ---- Geometry
    int GetWidth() const { return m_nJustifiedWidth; }
    int GetHeight() const { return m_size.cy; }
    int GetTopHeight() const { return m_nTopHeight; }
    int GetY() const { return m_offset.y; }
    RECT GetRect() const;
    void SetRect(int left, int top, int right, int bottom);
    // Bottom of the last shown staff less the y of the first shown music staff.
    int GetStaffSpan(CDurevaDC* pDC) const;

    // ---- Layout
    void PlaceStaves(CDurevaDC* pDC, int left, int top, int right, int bottom, int nStaffGap,
                     const CBlockRegion* pCursor);
    void PlaceStavesFixed(CStaffArrangement* pArrangement, int left, int top, int right,
                          int bottom);
    void ComputeOutlines(CDurevaDC* pDC);
    void ResetOutlines();
    // For the measure, every shown music staff keeps, makes or deletes its start clef
    // (its key signature); the score and the flag pass through to the staff measures.
    void UpdateStartClefs(CScore* pScore, int nMeasure, BOOL bAtSystemStart);
    void UpdateKeySignatures(CScore* pScore, int nMeasure, BOOL bAtSystemStart);
    // The segments of spanning objects that lie on one staff in no cell row widen that
    // staff's outlines by their vertical extent.
    void LayoutStaffExtents(CDurevaDC* pDC);
    // Each adjustment barline gets its x in its column from its time.
    void UpdateAdjustmentBarlineOffsets(CDurevaDC* pDC);
    // Every staff measure of the system lays out its beams.
    void PrepareMeasures(CDurevaDC* pDC);
    void SetPlacement(int y, int nTopHeight) {
        m_offset.y = y;
        m_nTopHeight = nTopHeight;
    }

    // ---- Per-measure overrides (conductor measures' layout records of this arrangement)
    // The value most of the system's measures carry (the earliest wins a tie); 0
    // outside page view.
    int GetStaffSpacingOverride() const;
    int GetExtraStaffSpacing() const;
    void SetStaffSpacingOverride(int nValue);
    int GetSystemGapOverride() const;
    void SetSystemGapOverride(int nValue);
    BOOL HasKeepOnPageMeasure() const;
    BOOL HasNoSpacingOverrides() const;
    void ClearSpacingOverrides();
    void InvalidateMeasureLayouts();
    void ClearMeasureLayoutState();
    BOOL HasMeasureNeedingLayout() const;
    BOOL HasMeasureNeedingRespacing() const;
    // The conductor measures of the system's measures, in order (null where missing).
    std::vector<CConductorMeasure*> GetConductorMeasures() const;
    // The value that most entries hold; between equal counts the one met first.
    static int MajorityValue(const std::vector<int>& values);

    void DrawSpacingMarker(CDurevaDC* pDC);
    BOOL DrawMeasureRange(CDurevaDC* pDC, int nMeasure, RECT clip, BOOL bTestClip);

    POINT m_offset{0, 0};
    SIZE m_size{0, 0};
    int m_nTopHeight = 0;
    int m_nNaturalHeight = 0;
    int m_nLaidOutWidth = 0;
    int m_nJustifiedWidth = 0;
    int m_nBracketWidth = 0;
    int m_nNameMode = kNoNames;
    int m_nNameWidth = 0;
    int m_nIndent = 0;
    BOOL m_bReused = FALSE;
    int m_nStaffExtra = 0;
    int m_nSqueeze = 0;
    // Set when a short last system was stretched by only a quarter of its natural width.
    BOOL m_bCapped = FALSE;
    CBlockRegion m_topOutline;
    CBlockRegion m_bottomOutline;

    // The shown staves of tracks other than the conductor, top to bottom.
    std::vector<CStaff*> ShownMusicStaves() const;

private:
    BOOL IsPageView() const;
    CStaffArrangement* GetKey() const;
    int CountShownMusicStaves() const;

    CPage* m_pPage = nullptr;
    CStaffArrangement* m_pArrangement = nullptr;
    int m_nFirstMeasure = 0;
    DWORD m_dwLayoutFlags = 0;
    RECT m_rect{0, 0, 0, 0};
    std::vector<CStaff*> m_staves;
    // A deque: the worker takes measures from the front of an old system one by one.
    std::deque<CVerticalMeasure*> m_columns;
    CBracketList* m_pBrackets = nullptr;
    // Newest first.
    std::vector<CSpanningObject*> m_spanning;
};

// Systems: the first measure.
class CSystemPtr : public CNotationPtr {
public:
    explicit CSystemPtr(const CSystem* pSystem);
    CNotationPtr* Clone() const override { return new CSystemPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nFirstMeasure = 0;

protected:
    CNotation* Find() const override;
};

} // namespace QV
