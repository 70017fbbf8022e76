// The spacer: a vertical object at the start or the end of a measure column that keeps
// horizontal room free there; it draws nothing.
#pragma once

#include "engine/notation/tree/Vertobj.h"

namespace QV {

class CSpaceObject : public CVerticalObject {
    DECLARE_DYNAMIC(CSpaceObject)
public:
    // The two spacer times (start-of-measure orders 10 and 60); their room at 100 % spacing
    // is the standard space after objects at those times (28 and 57 units).
    static constexpr int kStartSpacerOrder = 10;
    static constexpr int kEndSpacerOrder = 60;

    // On the slice of the time in the system's column of the measure; the width is the
    // room of that start-of-measure time (0 for any other time).
    CSpaceObject(CSystem* pSystem, int nMeasure, const TIMEVALUE& time);

    const char* GetTypeName() const override { return "Space"; }
    // (0, very low, w, very high), w the width at the current arrangement's spacing.
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;

    // The room a spacer at the start-of-measure time keeps at 100 % spacing.
    static int GetWidthForTime(const TIMEVALUE& time);
    int GetWidth() const { return m_nWidth; }
    // The width scaled by the spacing percentage (unchanged at 100).
    int GetScaledWidth(int nPercent) const;

private:
    int m_nWidth = 0;
};

} // namespace QV
