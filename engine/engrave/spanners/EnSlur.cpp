// Slurs: a cubic curve from the start point to the end point through two control points.
#include "engine/engrave/spanners/Enspan.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>

namespace QV {

namespace {

// Start and end heights closer than this make a flat slur.
constexpr int kFlatSlurHeightDifference = 48;

// A control location moved with a copied slur. The control locations of a slur that was
// made or converted in this program stay at the song's start; moved back with a copy from
// a later measure they would fall before it, where no measure exists: a control location
// never goes before the song's start.
CLocation MovedControlLocation(const CConductor* pFrom, const CConductor* pTo,
                               const CLocation& location, int nTickOffset) {
    const int nTicks = location.m_nMeasure >= 0 ? pFrom->GetAbsoluteTicks(location) : 0;
    CLocation moved;
    pTo->TicksToLocation(std::max(0, nTicks + nTickOffset), moved);
    return moved;
}

} // namespace

IMPLEMENT_SERIAL(CEngraveSlur, CEngraveSpanningObject, 513 | VERSIONABLE_SCHEMA)

CEngraveSlur::CEngraveSlur(CUndoManager* pUndo, const CEngraveSlur& source, CTrack* pDestination,
                           int nTickOffset)
    : CEngraveSpanningObject(pUndo, source, pDestination, nTickOffset),
      CEngraveSlurUndoState(source), m_nFirstControlOffset(source.m_nFirstControlOffset),
      m_nSecondControlOffset(source.m_nSecondControlOffset) {
    const CConductor* pFrom = source.GetConductor();
    const CConductor* pTo = pDestination->GetConductor();
    m_firstControl = MovedControlLocation(pFrom, pTo, source.m_firstControl, nTickOffset);
    m_secondControl = MovedControlLocation(pFrom, pTo, source.m_secondControl, nTickOffset);
}

CEngraveSlur* CEngraveSlur::Create(CTrackMeasure* pMeasure, CUndoManager* pUndo,
                                   const TIMEVALUE& startTime, int nStartHeight) {
    auto* p = new CEngraveSlur(pUndo, pMeasure, startTime, 0);
    FinishCreate(p, pUndo, nStartHeight);
    return p;
}

CEngraveSlur* CEngraveSlur::Create(CTrack* pTrack, int nMeasure, CUndoManager* pUndo,
                                   const TIMEVALUE& startTime, int nStartHeight) {
    CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
    return pMeasure != nullptr ? Create(pMeasure, pUndo, startTime, nStartHeight) : nullptr;
}

void CEngraveSlur::Serialize(CArchive& ar) {
    const int nSchema = ar.IsStoring() ? 513 : static_cast<int>(ar.GetObjectSchema());
    CEngraveSpanningObject::Serialize(ar);
    if (ar.IsStoring() || nSchema >= 483) {
        SerializeInt16(ar, m_nStartControlX);
        SerializeInt16(ar, m_nStartControlY);
        SerializeInt16(ar, m_nEndControlX);
        SerializeInt16(ar, m_nEndControlY);
        SerializeInt16(ar, m_nStartHeightOffset);
        SerializeInt16(ar, m_nEndHeightOffset);
        SerializeInt16(ar, m_nStartControlHeightOffset);
        SerializeInt16(ar, m_nEndControlHeightOffset);
        return;
    }
    ar >> m_firstControl;
    SerializeInt16(ar, m_nFirstControlOffset);
    SerializeInt16(ar, m_nStartControlY);
    ar >> m_secondControl;
    SerializeInt16(ar, m_nSecondControlOffset);
    SerializeInt16(ar, m_nEndControlY);
    m_nStartControlHeightOffset = m_nStartControlY - m_nStartHeight;
    m_nEndControlHeightOffset = m_nEndControlY - m_nEndHeight;
    m_nStartHeightOffset = 0;
    m_nEndHeightOffset = 0;
    m_bNeedsConversion = 1;
}

int CEngraveSlur::ShiftMeasures(CUndoManager* pUndo, int nDelta, int nFirstMeasure) {
    CEngraveSpanningObject::ShiftMeasures(pUndo, nDelta, nFirstMeasure);
    m_secondControl.m_nMeasure += nDelta;
    if (m_firstControl.m_nMeasure >= nFirstMeasure) {
        m_firstControl.m_nMeasure += nDelta;
    }
    return nDelta;
}

CEngraveSpanningObject* CEngraveSlur::CloneToTrack(CUndoManager* pUndo, CTrack* pTrack,
                                                   int nTickOffset) const {
    return MakeCopy(pUndo, *this, pTrack, nTickOffset);
}

void CEngraveSlur::SetEndPoint(CUndoManager* pUndo, bool bStart, int x, int y) {
    SaveUndoState(pUndo);
    if (bStart) {
        m_nStartControlX = x;
        m_nStartControlY = y;
    } else {
        m_nEndControlX = x;
        m_nEndControlY = y;
    }
}

void CEngraveSlur::GetEndPoint(bool bStart, int& x, int& y) const {
    x = bStart ? m_nStartControlX : m_nEndControlX;
    y = bStart ? m_nStartControlY : m_nEndControlY;
}

bool CEngraveSlur::IsUpward() const {
    return m_nStartControlY < m_nStartHeight;
}

bool CEngraveSlur::IsFlat() const {
    const int d = m_nStartHeight - m_nEndHeight;
    return d <= kFlatSlurHeightDifference && -d <= kFlatSlurHeightDifference;
}

void CEngraveSlur::SetHeightsFromReference(int nStartReference, int nEndReference, bool bStart,
                                           bool bEnd) {
    if (bStart) {
        m_nStartHeight = nStartReference + m_nStartHeightOffset;
        m_nStartControlY = m_nStartHeight + m_nStartControlHeightOffset;
    }
    if (bEnd) {
        m_nEndHeight = nEndReference + m_nEndHeightOffset;
        m_nEndControlY = m_nEndHeight + m_nEndControlHeightOffset;
    }
}

void CEngraveSlur::StoreHeightOffsets(int nStartReference, int nEndReference, bool bStart,
                                      bool bEnd) {
    if (bStart) {
        m_nStartHeightOffset = m_nStartHeight - nStartReference;
        m_nStartControlHeightOffset = m_nStartControlY - m_nStartHeight;
    }
    if (bEnd) {
        m_nEndHeightOffset = m_nEndHeight - nEndReference;
        m_nEndControlHeightOffset = m_nEndControlY - m_nEndHeight;
    }
}

int CEngraveSlur::ConvertOldControlPoints(CSystem* pSystem, bool bFlag) {
    if (m_bNeedsConversion == 0) {
        return 0;
    }
    m_bNeedsConversion = 0;
    // The page's measures and the score's distances come from the notation tree that holds
    // the system; without it there is nothing to convert against.
    const EngineHooks& hooks = GetEngineHooks();
    int nPageFirst = 0;
    int nPageLast = 0;
    if (pSystem == nullptr || hooks.systemPageMeasures == nullptr ||
        hooks.systemHorizontalDistance == nullptr ||
        !hooks.systemPageMeasures(pSystem, nPageFirst, nPageLast)) {
        return 0;
    }
    const auto distance = [&](const CLocation& a, const CLocation& b) {
        return hooks.systemHorizontalDistance(pSystem, a, b, bFlag);
    };
    const CLocation start = GetStartLocation();
    m_nStartControlX = distance(m_firstControl, start) + m_nFirstControlOffset - m_nStartOffset;
    int64_t d = 0;
    if (m_end.m_nMeasure <= nPageLast) {
        d = distance(m_secondControl, m_end);
    } else {
        // The end lies on a later page: the distance in proportion to time, from the
        // page's width between its first and last measure starts. A page of one measure
        // gives no width to scale; then the distance to the end is taken as it is.
        const CConductor* pConductor = GetConductor();
        const CLocation first(nPageFirst, g_tvZero);
        const CLocation last(nPageLast, g_tvZero);
        const int64_t nSpan =
            pConductor->GetAbsoluteTicks(last) - pConductor->GetAbsoluteTicks(first);
        if (nSpan != 0) {
            const int64_t nWidth = distance(first, last);
            const int64_t nTicks =
                pConductor->GetAbsoluteTicks(m_end) - pConductor->GetAbsoluteTicks(m_secondControl);
            d = nWidth * nTicks / nSpan;
        } else {
            d = distance(m_secondControl, m_end);
        }
    }
    m_nEndControlX = static_cast<int>(m_nSecondControlOffset - m_nEndOffset - d);
    return 1;
}

IMPLEMENT_UNDO_STATE(CEngraveSlur, CEngraveSpanningObject, CEngraveSlurUndoSnapshot)

} // namespace QV
