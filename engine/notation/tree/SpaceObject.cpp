/*
 * Reserves horizontal room at two start-of-measure times by adding a very tall rectangle to the
 * side accumulator. The width at 100 % is taken from the time once, in the constructor; the
 * arrangement's percentage is read again at each accumulation, so a spacing change needs no new
 * object.
 */
#include "engine/notation/tree/SpaceObject.h"

#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/runtime/EngineHooks.h"

namespace QV {

namespace {

// Far enough above and below every staff and row band of a system.
constexpr int kVeryLow = -1000000000;
constexpr int kVeryHigh = 1000000000;

} // namespace

IMPLEMENT_DYNAMIC(CSpaceObject, CVerticalObject)

CSpaceObject::CSpaceObject(CSystem* pSystem, int nMeasure, const TIMEVALUE& time)
    : CVerticalObject(pSystem, nMeasure, time), m_nWidth(GetWidthForTime(time)) {}

int CSpaceObject::GetWidthForTime(const TIMEVALUE& time) {
    // The order in the denominator counts only beside the sentinel numerator; a plain time gets 0.
    if (time.m_nNumerator != TIMEVALUE::kStartSentinel) {
        return 0;
    }
    switch (time.m_nDenominator) {
    case kStartSpacerOrder:
    case kEndSpacerOrder:
        // Without the layout's spacing table a spacer keeps no room.
        if (auto space = GetEngineHooks().leadingObjectSpace) {
            return space(time, 100);
        }
        return 0;
    default:
        return 0;
    }
}

int CSpaceObject::GetScaledWidth(int nPercent) const {
    // Integer division drops the fraction: 57 units at 50 % give 28.
    return nPercent == 100 ? m_nWidth : m_nWidth * nPercent / 100;
}

BOOL CSpaceObject::AccumulateSide(CAccumulateSide* pInfo) {
    int nPercent = 100;
    const CSong* pSong = GetSong();
    if (const CStaffArrangement* p = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr) {
        nPercent = p->GetHorizontalSpacingPercent();
    }
    pInfo->AddRect(RECT{0, kVeryLow, GetScaledWidth(nPercent), kVeryHigh});
    return TRUE;
}

} // namespace QV
