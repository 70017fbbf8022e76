// A system: one line of staves across the page, with its measure columns. It is drawn
// after its children. The spacing and stacking of systems are the layout's.
#pragma once

#include "engine/notation/Notation.h"

#include <vector>

namespace QV {

class CMeasure;
class CStaff;
class CVerticalMeasure;

class CSystem : public CNotation {
    DECLARE_DYNAMIC(CSystem)
public:
    CSystem(CPage* pPage, int nFirstMeasure);
    ~CSystem() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override;
    BOOL IsSystemObject() const override { return TRUE; }
    const char* GetTypeName() const override { return "System"; }
    int GetMeasureNumber() const override { return m_nFirstMeasure; }

    CPage* GetPage() const { return m_pPage; }
    void SetPage(CPage* pPage) { m_pPage = pPage; }
    int GetFirstMeasure() const { return m_nFirstMeasure; }
    int GetMeasureCount() const { return static_cast<int>(m_columns.size()); }
    BOOL HoldsMeasure(int m) const {
        return m >= m_nFirstMeasure && m < m_nFirstMeasure + GetMeasureCount();
    }
    // The system owns its staves and columns.
    void AddStaff(CStaff* pStaff);
    void RemoveStaff(CStaff* pStaff);
    int GetStaffCount() const { return static_cast<int>(m_staves.size()); }
    CStaff* GetStaff(int i) const { return m_staves[static_cast<size_t>(i)]; }
    CStaff* FindStaffForTrack(CTrack* pTrack) const;
    // Appends the column of the next measure.
    CVerticalMeasure* AddVerticalMeasure();
    CVerticalMeasure* GetVerticalMeasure(int nMeasure) const;
    CMeasure* GetStaffMeasure(CTrack* pTrack, int nMeasure) const;
    // The height above the top staff line of the first staff, and the whole height.
    int GetTopHeight() const { return m_nTopHeight; }
    int GetHeight() const { return m_size.cy; }

    POINT m_offset{0, 0};
    SIZE m_size{0, 0};
    int m_nTopHeight = 0;

private:
    CPage* m_pPage;
    int m_nFirstMeasure;
    std::vector<CStaff*> m_staves;
    std::vector<CVerticalMeasure*> m_columns;
};

} // namespace QV
