// One time position of one measure column across all the staves of a system. Every
// vertical object of that moment hangs from it, newest first.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"

namespace QV {

class CChord;
class CChordCell;
class CMeasure;
class CRest;
class CSystem;
class CVerticalMeasure;
class CVerticalObject;

class CVerticalSlice : public CNotation {
    DECLARE_DYNAMIC(CVerticalSlice)
public:
    CVerticalSlice();
    CVerticalSlice(const TIMEVALUE& time, CVerticalMeasure* pColumn);
    ~CVerticalSlice() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{m_nX, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT origin) const override;
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    BOOL AccumulateSide(CAccumulateSide*) override { return TRUE; }
    void ClearChildLinks() override { m_pObjects = nullptr; }
    const char* GetTypeName() const override { return "Slice"; }

    void AddObject(CVerticalObject* pObject);
    void RemoveObject(CVerticalObject* pObject);
    CVerticalObject* GetFirstObject() const { return m_pObjects; }
    BOOL HasOrdinaryTime() const { return m_time.IsOrdinary(); }
    BOOL HasSentinelTime() const { return !m_time.IsOrdinary(); }
    const TIMEVALUE& GetTime() const { return m_time; }
    CVerticalMeasure* GetVerticalMeasure() const { return m_pColumn; }
    void ClearVerticalMeasure() { m_pColumn = nullptr; }
    int GetXInSystem() const;
    CLocation GetLocation() const;

    CChordCell* GetChordCell(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, BOOL bCreate);
    CChord* GetChord(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, int nVoice,
                     BOOL bCreate);
    CRest* GetRest(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, int nVoice,
                   BOOL bCreate);
    CChordCell* FindChordCellOfTrack(CTrack* pTrack) const;

    int m_nX = 0;
    int m_nLeftExtent = 0;
    int m_nRightExtent = 0;
    int m_nIdealSpace = 0;
    int m_nWidth = 0;
    // The least width its objects need to stand clear of the next slice's: a compressed
    // system never brings the next slice closer.
    int m_nMinimumWidth = 0;

private:
    TIMEVALUE m_time;
    CVerticalMeasure* m_pColumn = nullptr;
    CVerticalObject* m_pObjects = nullptr;
};

} // namespace QV
