// A page of a score: its systems top to bottom and the page texts shown on it, the
// measures it shows, its printable (content) rectangle and how its systems are spread
// over that rectangle's height; also the marks the repagination worker reads.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "platform/gdi/GdiTypes.h"

#include <vector>

namespace QV {

class CLocation;
class CMeasure;
class CStaff;
class CSystem;

class CPage : public CNotation {
    DECLARE_DYNAMIC(CPage)
public:
    // The layout's weights of a gap between systems and between staves.
    static constexpr int kSystemGapWeight = 5;
    static constexpr int kStaffGapWeight = 3;

    CPage(CScore* pScore, int nFirstMeasure);
    CPage(CScore* pScore, int nPageIndex, int nFirstMeasure);
    ~CPage() override;

    CNotation* GetParent() const override;
    // The content rectangle's top-left corner.
    POINT GetOffset() const override;
    // (0, 0, content width, content height + overflow).
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override {
        m_systems.clear();
        m_pageTexts.clear();
    }
    const char* GetTypeName() const override { return "Page"; }
    // The first system's answer; -1 without systems.
    int GetMeasureNumber() const override;

    CScore* GetPageScore() const { return m_pScore; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int n) { m_nIndex = n; }

    // ---- Systems (owned, top to bottom)
    CSystem* CreateSystem(int nFirstMeasure, CStaffArrangement* pArrangement, CSystem* pAfter);
    void InsertSystem(int nFirstMeasure, CSystem* pSystem, CSystem* pBefore);
    // Appends the system and makes this page its parent.
    void AddSystem(CSystem* pSystem);
    // Unlinks the system; one that still names a page is deleted.
    void RemoveSystem(CSystem* pSystem, BOOL bKeepReused);
    int GetSystemCount() const { return static_cast<int>(m_systems.size()); }
    CSystem* GetSystem(int i) const;
    CSystem* GetFirstSystem() const { return m_systems.empty() ? nullptr : m_systems.front(); }
    CSystem* GetLastSystem() const { return m_systems.empty() ? nullptr : m_systems.back(); }
    int GetSystemIndex(const CSystem* pSystem) const;
    CSystem* GetPreviousSystem(const CSystem* pSystem, BOOL bAcrossPages) const;
    CSystem* GetNextSystem(const CSystem* pSystem, BOOL bAcrossPages) const;
    CStaff* FindStaffForTrack(CTrack* pTrack) const;

    // ---- Measures
    int GetFirstMeasure() const { return m_nFirstMeasure; }
    void SetFirstMeasure(int n) { m_nFirstMeasure = n; }
    // The sum of the systems' counts (or the count set while the page has none).
    int GetMeasureCount() const;
    void SetMeasureCount(int n) { m_nMeasureCount = n; }
    int GetLastMeasure() const { return m_nFirstMeasure + GetMeasureCount() - 1; }
    void GetMeasureRange(int& nFirst, int& nLast) const {
        nFirst = m_nFirstMeasure;
        nLast = GetLastMeasure();
    }
    // The system that holds the measure, or null before the first and after the last.
    CSystem* FindSystemForMeasure(int nMeasure) const;
    CMeasure* GetStaffMeasure(CTrack* pTrack, int nMeasure) const;
    // Takes the first n measures off the page.
    void RemoveRepaginatedMeasures(int n);

    // ---- Geometry
    void SetContentRect(const RECT& r) { m_content = r; }
    const RECT& GetContentRect() const { return m_content; }
    int GetContentWidth() const;
    int GetContentAreaHeight() const;
    int GetOverflow() const { return m_nOverflow; }
    int GetUsedHeight() const { return m_nUsedHeight; }
    void SetUsedHeight(int n) { m_nUsedHeight = n; }
    int GetMaxSqueeze() const;
    int GetContentHeight() const;
    void GetLocationPoint(POINT& out, CDurevaDC* pDC, CStaff* pStaff, const CLocation& location,
                          int dx, int dy) const;

    // ---- Vertical layout
    // Spreads the free height over the gaps between systems and staves and places every
    // system and its staves.
    virtual void JustifySystems(CDurevaDC* pDC);
    // Fixed staff heights: no stretching, no measuring.
    virtual void StackSystemsFixed(CDurevaDC* pDC, CStaffArrangement* pArrangement);
    // Every staff followed by another in its system learns how far below its lower content
    // the middle of the free space before the next staff lies (the repagination worker's).
    void ComputeStaffCentres(CDurevaDC* pDC);

    // ---- Page texts (owned)
    void AddPageText(CNotation* pText) { m_pageTexts.push_back(pText); }
    void RemovePageText(CNotation* pText, BOOL bKeepReused);
    int GetPageTextCount() const { return static_cast<int>(m_pageTexts.size()); }
    // Calls f with each page text (a copy of the list: f may remove the one it is given).
    template <class F> void ListPageTexts(F f) const {
        const std::vector<CNotation*> texts = m_pageTexts;
        for (CNotation* p : texts) {
            f(p);
        }
    }
    int GetPageNumber() const;
    BOOL IsEvenPage() const;
    // The first page's variant on page 0, else the even or odd page's.
    template <class T> T ChooseByPageParity(T first, T even, T odd) const {
        return m_nIndex == 0 ? first : (IsEvenPage() ? even : odd);
    }

    // ---- Drawing support
    // The being-drawn mark, set and cleared under the score's lock together with the
    // score's not-drawing event.
    void SetLocked(BOOL bLocked);
    BOOL IsLocked() const { return m_bLocked; }
    // Set on every page before a repagination run; the worker clears it on each page it
    // lays out.
    void SetNew(BOOL b) { m_bNew = b; }
    BOOL IsNew() const { return m_bNew; }
    void SetKept(BOOL b) { m_bKept = b; }
    BOOL IsKept() const { return m_bKept; }
    void SetPrintSelection(BOOL bOn);
    void SetPrintSelection(BOOL bSet, BOOL bWithPageTexts);
    static CPage* GetPageOf(const CNotation* pObject);
    // Paints (unless bNoFill) and invalidates the part of a region of measures, between
    // the staves of two tracks, that lies on this page.
    void HighlightRegion(CDurevaDC* pDC, COLORREF colour, CStaffArrangement* pArrangement,
                         CTrack* pFromTrack, CTrack* pToTrack, const CLocation& from,
                         const CLocation& to, CNotationWindow* pWindow, BOOL bNoFill);

private:
    CScore* m_pScore;
    int m_nIndex = -1;
    std::vector<CSystem*> m_systems;
    std::vector<CNotation*> m_pageTexts;
    RECT m_content{0, 0, 0, 0};
    int m_nOverflow = 0;
    int m_nFirstMeasure;
    int m_nMeasureCount = 0;
    BOOL m_bKept = FALSE;
    BOOL m_bLocked = FALSE;
    BOOL m_bNew = TRUE;
    int m_nUsedHeight = 0;
};

} // namespace QV
