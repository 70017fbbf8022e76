// The objects of one moment of a measure column (barlines, spacers and every cell): each
// hangs from the vertical slice of its time.
#pragma once

#include "engine/notation/Notation.h"
#include "engine/song/music/Location.h"

namespace QV {

class CSystem;
class CVerticalMeasure;
class CVerticalSlice;

class CVerticalObject : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CVerticalObject)
public:
    CVerticalObject() = default;
    // On the slice at the time in the system's column of the measure (made when missing).
    CVerticalObject(CSystem* pSystem, int nMeasure, const TIMEVALUE& time);
    CVerticalObject(CScore* pScore, int nMeasure, const TIMEVALUE& time);

    // With detach, the object leaves its slice first.
    void Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) override;
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;

    // The object's own part of its rectangle (its descendants add theirs).
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    virtual RECT GetDrawingRect(CDurevaDC*) const { return m_rect; }

    virtual BOOL IsChordCell() const { return FALSE; }
    virtual BOOL IsSpanningDynamic() const { return FALSE; }

    CVerticalSlice* GetSlice() const { return m_pSlice; }
    CVerticalMeasure* GetVerticalMeasure() const;
    CSystem* GetSystem() const;
    TIMEVALUE GetTime() const;
    CLocation GetLocation() const;
    int GetSliceX() const;

    RECT m_rect{0, 0, 0, 0};
    // The slice's chain, kept by the slice.
    CVerticalObject* m_pNextInSlice = nullptr;

protected:
    friend class CVerticalSlice;
    void AttachToSlice(CVerticalSlice* pSlice);
    CVerticalSlice* m_pSlice = nullptr;
};

// A length at grace size (60 per cent, truncated toward zero).
inline int GraceSize(int length) {
    return length * 60 / 100;
}

} // namespace QV
