// A page of a score: its systems, and the marks the repagination worker reads. The page
// layout itself (placing systems on the page) is the layout's; this is what the tree, the
// draw walk and the worker's protocol need of a page.
#pragma once

#include "engine/notation/Notation.h"

#include <vector>

namespace QV {

class CMeasure;
class CSystem;

class CPage : public CNotation {
    DECLARE_DYNAMIC(CPage)
public:
    CPage(CScore* pScore, int nFirstMeasure);
    ~CPage() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override { m_systems.clear(); }
    const char* GetTypeName() const override { return "Page"; }
    int GetMeasureNumber() const override { return m_nFirstMeasure; }

    CScore* GetPageScore() const { return m_pScore; }
    int GetIndex() const { return m_nIndex; }
    void SetIndex(int n) { m_nIndex = n; }
    int GetFirstMeasure() const { return m_nFirstMeasure; }
    // The measures of its systems (or the count set while it has none).
    int GetMeasureCount() const;
    void SetMeasureCount(int n) { m_nMeasureCount = n; }
    int GetLastMeasure() const { return m_nFirstMeasure + GetMeasureCount() - 1; }
    int GetSystemCount() const { return static_cast<int>(m_systems.size()); }
    CSystem* GetSystem(int i) const;
    // Appends the system (the page owns it) and widens the page's measure range.
    void AddSystem(CSystem* pSystem);
    CMeasure* GetStaffMeasure(CTrack* pTrack, int nMeasure) const;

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

    POINT m_offset{0, 0};

private:
    CScore* m_pScore;
    int m_nIndex = -1;
    int m_nFirstMeasure;
    int m_nMeasureCount = 0;
    std::vector<CSystem*> m_systems;
    BOOL m_bLocked = FALSE;
    BOOL m_bNew = FALSE;
    BOOL m_bKept = FALSE;
};

} // namespace QV
