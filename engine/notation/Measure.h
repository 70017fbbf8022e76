// One staff's part of one measure column: its cells in seventeen rows (each in time
// order), and the beams, ties and tuplets it owns. Its descendants may lie outside its
// own rectangle.
#pragma once

#include "engine/notation/Notation.h"

#include <vector>

namespace QV {

class CBeam;
class CCell;
class CStaff;
class CTie;
class CVerticalMeasure;

class CMeasure : public CNotation {
    DECLARE_DYNAMIC(CMeasure)
public:
    static constexpr int kRowCount = 17;
    CMeasure(CStaff* pStaff, int nMeasure);
    ~CMeasure() override;

    CNotation* GetParent() const override;
    CTrack* GetStaffContext() const override;
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL IsPrintable() const override { return FALSE; }
    // Not through slices: the cells by row; always the beams and ties it owns.
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override;
    const char* GetTypeName() const override { return "Measure"; }
    int GetMeasureNumber() const override { return m_nMeasure; }
    CNotationPtr* CreateNotationPtr() override;

    CStaff* GetStaff() const { return m_pStaff; }
    CVerticalMeasure* GetVerticalMeasure() const;
    // Keeps the row in time order; a cell at a time already in the row goes after it.
    void AddCell(CCell* pCell);
    void RemoveCell(CCell* pCell);
    CCell* GetFirstCell(int nRow) const { return m_rows[nRow]; }
    void AddTie(CTie* pTie) { m_ties.push_back(pTie); }
    void RemoveTie(CTie* pTie);
    void AddBeam(CBeam* pBeam) { m_beams.push_back(pBeam); }
    void RemoveBeam(CBeam* pBeam);
    const std::vector<CTie*>& GetTies() const { return m_ties; }
    const std::vector<CBeam*>& GetBeams() const { return m_beams; }
    // Deletes the cells, beams and ties: the measure's notation.
    void DeleteNotation();
    // An empty measure shows no chord cell with note heads.
    BOOL IsEmpty() const;

    BOOL m_bMark = FALSE;
    int m_nMultiRestCount = 0;
    int m_nMultiRestStart = 0;

private:
    CStaff* m_pStaff;
    int m_nMeasure;
    CCell* m_rows[kRowCount] = {};
    std::vector<CTie*> m_ties;
    std::vector<CBeam*> m_beams;
};

} // namespace QV
