// A staff of a system: the staff measures of one staff description's track. Its
// descendants may lie outside its own rectangle.
#pragma once

#include "engine/notation/Notation.h"

#include <vector>

namespace QV {

class CMeasure;
class CStaffDescription;
class CSystem;

class CStaff : public CNotation {
    DECLARE_DYNAMIC(CStaff)
public:
    static constexpr int kRowCount = 17;
    // With nMeasures staff measures, from the system's first measure on.
    CStaff(CSystem* pSystem, CTrack* pTrack, int nMeasures);
    ~CStaff() override;

    CNotation* GetParent() const override;
    CTrack* GetStaffContext() const override { return m_pTrack; }
    POINT GetOffset() const override { return POINT{0, m_nTop}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL IsPrintable() const override { return FALSE; }
    int GetStaffSize() const override { return m_nSize; }
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override { m_measures.clear(); }
    const char* GetTypeName() const override { return "Staff"; }

    CSystem* GetSystem() const { return m_pSystem; }
    CTrack* GetTrack() const { return m_pTrack; }
    int GetMeasureCount() const { return static_cast<int>(m_measures.size()); }
    CMeasure* GetMeasureAt(int i) const { return m_measures[static_cast<size_t>(i)]; }
    // The staff measure of the measure number, or null.
    CMeasure* GetMeasure(int nMeasure) const;
    void AddMeasure();
    int GetTop() const { return m_nTop; }
    int GetRowOffset(int nRow) const { return m_rowOffsets[nRow]; }

    int m_nTop = 0;
    int m_nSize = 64;
    int m_nWidth = 0;
    int m_rowOffsets[kRowCount] = {};

private:
    CSystem* m_pSystem;
    CTrack* m_pTrack;
    std::vector<CMeasure*> m_measures;
};

} // namespace QV
