// The objects of one moment of a measure column (barlines, spacers and every cell): each
// hangs from the vertical slice of its time.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"

namespace QV {

class CBlockRegion;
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
    // Horizontal spacing's running profile: bands are vertical places, heights are x
    // reaches from the column's left. The smallest x at which the object can stand after
    // what the profile holds: the profile's greatest reach plus the object's overhang to
    // the left of its slice.
    virtual int GetRequiredX(CDurevaDC* pDC, const CBlockRegion& profile) const;
    // Adds the object's right edge at its slice's x over every band.
    virtual void AddRightReach(CDurevaDC* pDC, CBlockRegion& profile) const;
    virtual BOOL IsSpanningDynamic() const { return FALSE; }
    // Marks that float free of the durations (dynamics) ask for no room of their own in
    // the horizontal spacing.
    virtual BOOL IsFreeFloatingMark() const { return FALSE; }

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
