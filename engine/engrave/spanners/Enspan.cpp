/*
 * Implements the shared base of engravings that run from a start in one track measure to an end
 * that may lie in a later measure or on another track. The start's measure is not a field: it
 * comes from the owning measure, and m_startTime holds just the time within it, so moving a start
 * to another measure means changing owner. Setters follow one pattern: save the undo state, change
 * the field, mark the spanned measures for engraving. Copies are built unattached and join a
 * measure afterwards. The free functions at the end walk the measures' lists to find or copy these
 * objects.
 */
#include "engine/engrave/spanners/Enspan.h"

#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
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

// The location of a song tick of one conductor, moved by the offset, in another's.
CLocation MovedLocation(const CConductor* pFrom, const CConductor* pTo, const CLocation& location,
                        int nTickOffset) {
    // Going through absolute ticks is what lets the two conductors have measures of different
    // lengths. If pFrom had measures of 400 ticks and pTo of 300, measure 1 at tick 0 would be
    // tick 400 and land in measure 1 at tick 100.
    CLocation moved;
    pTo->TicksToLocation(pFrom->GetAbsoluteTicks(location) + nTickOffset, moved);
    return moved;
}

// Serves loading and storing alike, so the order of these calls is the record's layout. The
// members are ints but the record holds 16-bit words, so a value that needs more bits does not
// survive a save.
void SerializeHeightsAndOffsets(CArchive& ar, CEngraveSpanningObject& object) {
    SerializeInt16(ar, object.m_nStartHeight);
    SerializeInt16(ar, object.m_nEndHeight);
    SerializeInt16(ar, object.m_nStartOffset);
    SerializeInt16(ar, object.m_nEndOffset);
}

} // namespace

// ---------------------------------------------------------------------------------------
// CEngraveSpanningObject

IMPLEMENT_SERIAL(CEngraveSpanningObject, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveSpanningObject::CEngraveSpanningObject(CUndoManager* pUndo, CTrackMeasure* pOwner,
                                               const TIMEVALUE& startTime, int nStartOffset)
    : CEngrave(pUndo), CEngraveSpanningObjectUndoState{.m_startTime = startTime,
                                                       .m_nStartOffset = nStartOffset} {
    QV_ASSERT(pOwner != nullptr);
    const int nMeasure = pOwner->GetMeasureIndex();
    m_end = CLocation(nMeasure, pOwner->GetLength());
    m_pEndTrack = pOwner->GetTrack();
    m_nEndMeasureNumber = nMeasure;
    // Comes last so that the measure receives an object whose end and end track are already set.
    AttachToOwner(pUndo, pOwner);
}

CEngraveSpanningObject::CEngraveSpanningObject(CUndoManager* pUndo,
                                               const CEngraveSpanningObject& source,
                                               CTrack* pDestination, int nTickOffset)
    : CEngrave(pUndo), CEngraveSpanningObjectUndoState{.m_nStartHeight = source.m_nStartHeight,
                                                       .m_nEndHeight = source.m_nEndHeight,
                                                       .m_nStartOffset = source.m_nStartOffset,
                                                       .m_nEndOffset = source.m_nEndOffset} {
    // The source must be attached to a measure, because its start location is worked out from its
    // owner.
    const CConductor* pFrom = source.GetConductor();
    const CConductor* pTo = pDestination->GetConductor();
    const CLocation start = MovedLocation(pFrom, pTo, source.GetStartLocation(), nTickOffset);
    // Just the time within the measure is kept. The measure number is dropped here, which is why
    // AttachCopy works out the same start again.
    m_startTime = start.m_offset;
    m_end = MovedLocation(pFrom, pTo, source.m_end, nTickOffset);
    // The whole copy lands on the destination track, even when the source ended on a different
    // track from the one it started on.
    m_pEndTrack = pDestination;
    m_nEndMeasureNumber = m_end.m_nMeasure;
}

// Has to be given the same source, destination and offset as the copy constructor; otherwise the
// owner chosen here would not fit the m_startTime computed there.
void CEngraveSpanningObject::AttachCopy(CUndoManager* pUndo, const CEngraveSpanningObject& source,
                                        CTrack* pDestination, int nTickOffset) {
    const CLocation start = MovedLocation(source.GetConductor(), pDestination->GetConductor(),
                                          source.GetStartLocation(), nTickOffset);
    AttachToOwner(pUndo, pDestination->GetMeasure(start.m_nMeasure, pUndo, true));
}

// Saves no undo state for this object, unlike the setters: it is for an object that has just been
// built and has no earlier state to go back to.
void CEngraveSpanningObject::AttachToOwner(CUndoManager* pUndo, CTrackMeasure* pOwner) {
    QV_ASSERT(pOwner != nullptr);
    m_pOwner = pOwner;
    pOwner->AddEngraving(pUndo, this);
    SetNeedsEngraving();
}

void CEngraveSpanningObject::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_startTime << m_end << m_pEndTrack;
        SerializeHeightsAndOffsets(ar, *this);
        return;
    }
    // Reads in the order of the storing branch above; changing one without the other breaks
    // existing files.
    ar >> m_startTime >> m_end;
    // The grace part is dropped on loading, so a loaded end can differ from the stored one in that
    // part.
    m_end.m_offset.m_nGrace = 0;
    ar >> m_pEndTrack;
    SerializeHeightsAndOffsets(ar, *this);
    // Not in the record, so it is derived again from the end just read.
    m_nEndMeasureNumber = m_end.m_nMeasure;
}

void CEngraveSpanningObject::SetNotationObject(CNotation* pNotation) {
    // Null is accepted and clears the link. Without an installed hook the kind of the object is
    // not checked.
    QV_ASSERT(pNotation == nullptr || GetEngineHooks().isSpanningObject == nullptr ||
              GetEngineHooks().isSpanningObject(pNotation));
    m_pNotation = pNotation;
}

CNotation* CEngraveSpanningObject::GetNotationObject() const {
    return m_pNotation;
}

CTrackMeasure* CEngraveSpanningObject::GetTrackMeasure() const {
    // The cast below relies on this check. It also means that GetStartLocation, the marking and
    // the setters that use them need an attached object.
    QV_ASSERT(m_pOwner != nullptr && m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasure)));
    return static_cast<CTrackMeasure*>(m_pOwner);
}

void CEngraveSpanningObject::PrepareChange(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
}

// nFirstMeasure matters just for deletions (negative nDelta), where it is the first deleted
// measure. The start needs no change here, since it follows the owner's index.
int CEngraveSpanningObject::ShiftMeasures(CUndoManager* pUndo, int nDelta, int nFirstMeasure) {
    SaveUndoState(pUndo);
    // With nDelta -2 and nFirstMeasure 4, measures 4 and 5 are gone: an end in 5 becomes the start
    // of measure 4, while an end in 6 takes the other branch and becomes 4 with its time kept.
    if (nDelta < 0 && nFirstMeasure > 0 && m_end.m_nMeasure >= nFirstMeasure &&
        m_end.m_nMeasure < nFirstMeasure - nDelta) {
        // The end lay in the deleted measures: it ends where they were.
        m_end = CLocation(nFirstMeasure, g_tvZero);
    } else {
        m_end.m_nMeasure += nDelta;
    }
    // The end never goes before the start (the owner has its new index already).
    const CLocation start = GetStartLocation();
    if (m_end < start) {
        m_end = start;
    }
    m_nEndMeasureNumber = m_end.m_nMeasure;
    return nDelta;
}

int CEngraveSpanningObject::Normalize(CUndoManager* pUndo) {
    const CLocation start = GetStartLocation();
    // At equal locations the offsets decide. With start and end at one place and offsets 0 and
    // -64, the test holds and the offsets become -64 and 0.
    if (!(m_end < start || (m_end == start && m_nStartOffset > m_nEndOffset))) {
        return 0;
    }
    SaveUndoState(pUndo);
    const CLocation oldEnd = m_end;
    // A start in measure 5 with an end in measure 3 becomes a start in 3 and an end in 5. The
    // start stays on its own track and m_pEndTrack is left alone; the heights are not exchanged
    // either.
    SetStart(pUndo, GetTrack(), oldEnd);
    SetEnd(pUndo, start);
    std::swap(m_nStartOffset, m_nEndOffset);
    // The 1 tells an override that the ends changed places, so that it can adjust fields that
    // depend on direction.
    return 1;
}

void CEngraveSpanningObject::FinishCreate(CEngraveSpanningObject* pObject, CUndoManager* pUndo,
                                          int nStartHeight) {
    // The height has to be set before the lookup below, which searches by class, start time and
    // height.
    pObject->SetStartHeight(pUndo, nStartHeight);
    CTrackMeasure* pMeasure = pObject->GetTrackMeasure();
    QV_ASSERT(pMeasure->FindAttachedObjectNear(pObject->GetRuntimeClass(), pObject->m_startTime,
                                               nStartHeight) == pObject);
}

// Placeholder for the concrete classes' overrides; reaching it trips the assertion.
// CopySpanningObjects calls it through the base pointer, so a new spanning class must override it.
CEngraveSpanningObject* CEngraveSpanningObject::CloneToTrack(CUndoManager*, CTrack*, int) const {
    QV_ASSERT(false);
    return nullptr;
}

CLocation CEngraveSpanningObject::GetStartLocation() const {
    return CLocation(GetTrackMeasure()->GetMeasureIndex(), m_startTime);
}

void CEngraveSpanningObject::SetStart(CUndoManager* pUndo, CTrack* pTrack,
                                      const CLocation& location) {
    // Marks the old span while the old owner and start time are still in place; the call at the
    // end marks the new one.
    PrepareSpanChange(pUndo);
    CTrackMeasure* pOwner = GetTrackMeasure();
    // A move within the same measure and track needs no relinking, just the new time.
    if (location.m_nMeasure != pOwner->GetMeasureIndex() || pTrack != pOwner->GetTrack()) {
        // The object leaves the old measure's list before joining the new one, because its single
        // pair of list links can serve one list at a time.
        pOwner->RemoveEngraving(pUndo, this);
        CTrackMeasure* pNewOwner = pTrack->GetMeasure(location.m_nMeasure, pUndo, true);
        m_pOwner = pNewOwner;
        pNewOwner->AddEngraving(pUndo, this);
    }
    // The end is not clamped here, so a start may be placed behind it for a while. Normalize
    // passes through that state before it calls SetEnd.
    m_startTime = location.m_offset;
    UpdateSongSpanEnd();
    MarkMeasuresForEngraving();
}

void CEngraveSpanningObject::SetEnd(CUndoManager* pUndo, const CLocation& location) {
    SaveUndoState(pUndo);
    CLocation end = location;
    const CLocation start = GetStartLocation();
    // An end before the start is pulled up to the start, so a caller that moves both ends forward
    // should set the start first only if the final end is set afterwards.
    if (end < start) {
        end = start;
    }
    // One marking is enough when done with the later of the two ends. Moving the end from measure
    // 3 to 7 marks after the change, up to 7; moving it from 7 to 3 marks before, so that 4 to 7
    // are engraved without the object.
    const bool bLater = end > m_end;
    if (!bLater) {
        MarkMeasuresForEngraving();
    }
    m_end = end;
    if (bLater) {
        MarkMeasuresForEngraving();
    }
    m_nEndMeasureNumber = m_end.m_nMeasure;
    UpdateSongSpanEnd();
}

void CEngraveSpanningObject::SetEndTrack(CUndoManager* pUndo, CTrack* pTrack) {
    // Marked before and after the change, since the old and the new end track can cover different
    // staves.
    PrepareSpanChange(pUndo);
    m_pEndTrack = pTrack;
    MarkMeasuresForEngraving();
}

// As in the other height and offset setters, the spanned measures stay the same, so one marking
// after the change is enough.
void CEngraveSpanningObject::SetStartHeight(CUndoManager* pUndo, int nHeight) {
    SaveUndoState(pUndo);
    m_nStartHeight = nHeight;
    MarkMeasuresForEngraving();
}

void CEngraveSpanningObject::SetEndHeight(CUndoManager* pUndo, int nHeight) {
    SaveUndoState(pUndo);
    m_nEndHeight = nHeight;
    MarkMeasuresForEngraving();
}

void CEngraveSpanningObject::SetStartOffset(CUndoManager* pUndo, int nOffset) {
    SaveUndoState(pUndo);
    m_nStartOffset = nOffset;
    MarkMeasuresForEngraving();
}

void CEngraveSpanningObject::SetEndOffset(CUndoManager* pUndo, int nOffset) {
    SaveUndoState(pUndo);
    m_nEndOffset = nOffset;
    MarkMeasuresForEngraving();
}

void CEngraveSpanningObject::PrepareSpanChange(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    MarkMeasuresForEngraving();
}

void CEngraveSpanningObject::MarkMeasuresForEngraving() {
    CTrackMeasure* pOwner = GetTrackMeasure();
    CTrack* pTrack = pOwner->GetTrack();
    if (pTrack == nullptr) {
        return;
    }
    const int nFirst = pOwner->GetMeasureIndex();
    const int nLast = m_end.m_nMeasure;
    // A missing end track counts as the owner's track.
    CTrack* pEndTrack = m_pEndTrack != nullptr ? m_pEndTrack : pTrack;
    bool bMarked = false;
    bool bReachedEnd = false;
    CSong* pSong = pTrack->GetSong();
    if (CStaffArrangement* pArrangement =
            pSong != nullptr ? pSong->GetStaffArrangement() : nullptr) {
        bool bInSpan = false;
        POSITION position = nullptr;
        // With staves A, B, C, an owner on A and an end on C mark all three. An owner on B and an
        // end on A mark B and C, run off the list without reaching the end, and leave A to the
        // last test below.
        for (CStaffDescription* pStaff = pArrangement->GetFirstStaff(position); pStaff != nullptr;
             pStaff = pArrangement->GetNextStaff(position)) {
            CTrack* pStaffTrack = pStaff->GetTrack();
            // Skipped staves never open the span, so an owner on a conductor track is marked by
            // the fallback after the walk.
            if (pStaffTrack == nullptr || pStaffTrack->IsConductor()) {
                continue;
            }
            if (pStaffTrack == pTrack) {
                bInSpan = true;
            }
            if (bInSpan) {
                pStaffTrack->SetMeasuresNeedEngraving(nFirst, nLast);
                bMarked = true;
                if (pStaffTrack == pEndTrack) {
                    bReachedEnd = true;
                    break;
                }
            }
        }
    }
    // Without the owner's staff, or with the end's staff above it, the two tracks' own
    // measures are marked.
    if (!bMarked) {
        pTrack->SetMeasuresNeedEngraving(nFirst, nLast);
    }
    if (!bReachedEnd && pEndTrack != pTrack) {
        pEndTrack->SetMeasuresNeedEngraving(nFirst, nLast);
    }
}

// Only ever asks for a raise. Moving an end back does not lower the song's mark, so treat it as an
// upper bound and not as the exact last measure.
void CEngraveSpanningObject::UpdateSongSpanEnd() {
    if (CSong* pSong = GetSong()) {
        pSong->RaiseLayoutHighWaterMark(m_end.m_nMeasure);
    }
}

void CEngraveSpanningObject::RefreshAnchors() {
    CTrackMeasure* pOwner = GetTrackMeasure();
    if (m_pEndTrack == nullptr) {
        m_pEndTrack = pOwner->GetTrack();
    }
    const CLocation start = GetStartLocation();
    if (m_end < start) {
        m_end = start;
    }
    m_nEndMeasureNumber = m_end.m_nMeasure;
    UpdateSongSpanEnd();
}

CEngraveSpanningObject*
CEngraveSpanningObject::FindLinkedOfClass(const CRuntimeClass* pClass) const {
    for (CEngraveSpanningObject* p = m_pNextObject; p != nullptr; p = p->m_pNextObject) {
        // An exact match, so objects of derived classes are passed over, unlike the IsKindOf test
        // in CollectSpanningObjectsCrossing.
        if (p->IsExactly(pClass)) {
            return p;
        }
    }
    return nullptr;
}

const CRuntimeClass* const* CEngraveSpanningObject::GetSpanningClasses(int& nCount) {
    static const CRuntimeClass* const classes[] = {
        RUNTIME_CLASS(CEngraveCrescendo), RUNTIME_CLASS(CEngravePedal),
        RUNTIME_CLASS(CEngraveOctave), RUNTIME_CLASS(CEngraveSlur)};
    // Must be kept equal to the number of entries in the array.
    nCount = 4;
    return classes;
}

// The type made here must match the one named in ExchangeUndoData, which works on the same
// snapshot.
CUndoSnapshot* CEngraveSpanningObject::CreateUndoSnapshot() {
    return new CEngraveSpanningObjectUndoSnapshot;
}

void CEngraveSpanningObject::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    // The exchanged state includes the list links, so undo also restores the object's place among
    // its neighbours.
    ExchangeUndoState<CEngraveSpanningObjectUndoSnapshot>(bSave, *this, pData);
    if (!bSave) {
        // The measure number is not part of the undo state and has to follow the restored end.
        m_nEndMeasureNumber = m_end.m_nMeasure;
    }
}

// ---------------------------------------------------------------------------------------
// Spanning engravings of a track

CEngraveSpanningObject* FindSpanningObjectInEffect(CTrack* pTrack, const CRuntimeClass* pClass,
                                                   int nMeasure) {
    CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return nullptr;
    }
    CEngraveSpanningObject* pObject = pMeasure->FindAttachedObjectOfClass(pClass);
    // An object that starts later in the measure is not yet in effect at its beginning, so the
    // search goes on to earlier measures.
    if (pObject != nullptr && pObject->m_startTime.IsZero()) {
        return pObject;
    }
    for (int i = nMeasure - 1; i >= 0; --i) {
        CTrackMeasure* pEarlier = pTrack->GetMeasure(i, nullptr, false);
        if (pEarlier == nullptr) {
            return nullptr;
        }
        if (CEngraveSpanningObject* p = pEarlier->FindAttachedObjectOfClass(pClass)) {
            // The object's end is not compared with nMeasure, so it may already have ended; a
            // caller that cares must check m_end.
            return p;
        }
    }
    return nullptr;
}

void CollectSpanningObjectsCrossing(CTrack* pTrack, int nLast,
                                    std::vector<CEngraveSpanningObject*>& list,
                                    const CRuntimeClass* pClass, int nFirst) {
    for (int i = std::max(nFirst, 0); i <= nLast && i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
             p = p->m_pNextObject) {
            // An object that ends in nLast itself does not cross. With nLast 5, an end in measure
            // 6 qualifies, even at time zero, and an end in 5 does not.
            if ((pClass == nullptr || p->IsKindOf(pClass)) && p->m_end.m_nMeasure > nLast) {
                list.push_back(p);
            }
        }
    }
}

// The returned reference points into m_walks and is good until the next call, which may refill the
// list or move the walks. Use one instance for a walk during which spanning objects are not
// changed or deleted, since measures already looked at are not read again.
const std::vector<CEngraveSpanningObject*>& CSpanningObjectsCrossing::Crossing(CTrack* pTrack,
                                                                             int nLast) {
    STrackWalk* pWalk = nullptr;
    for (STrackWalk& walk : m_walks) {
        if (walk.pTrack == pTrack) {
            pWalk = &walk;
        }
    }
    if (pWalk == nullptr) {
        m_walks.push_back(STrackWalk{pTrack, -1, -1, {}});
        pWalk = &m_walks.back();
    }
    // Going back needs a fresh start, because objects dropped for the later measure may cross the
    // earlier one. After asking for 6, asking for 3 reads measures 0 to 3 again.
    if (nLast < pWalk->nLast) {
        pWalk->crossing.clear();
        pWalk->nLookedAt = -1;
    }
    // The objects found before that end by nLast drop out, in order; then those of the
    // measures not looked at yet.
    std::vector<CEngraveSpanningObject*>& crossing = pWalk->crossing;
    crossing.erase(std::remove_if(crossing.begin(), crossing.end(),
                                  [nLast](const CEngraveSpanningObject* p) {
                                      return p->m_end.m_nMeasure <= nLast;
                                  }),
                   crossing.end());
    const int nTo = std::min(nLast, pTrack->GetMeasureCount() - 1);
    // Continues behind the last measure looked at: after 4, a request for 6 reads just 5 and 6.
    for (int i = pWalk->nLookedAt + 1; i <= nTo; ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
             p = p->m_pNextObject) {
            if (p->m_end.m_nMeasure > nLast) {
                crossing.push_back(p);
            }
        }
    }
    pWalk->nLookedAt = std::max(pWalk->nLookedAt, nTo);
    pWalk->nLast = nLast;
    return crossing;
}

void CopySpanningObjects(CTrack* pDestination, CUndoManager* pUndo, const CTrack* pSource,
                         const CLocation& from, const CLocation& to, int nTickOffset) {
    // The cast serves lookups alone; the create flag stays false below, so missing source measures
    // are not made.
    auto* pTrack = const_cast<CTrack*>(pSource);
    for (int i = from.m_nMeasure; i <= to.m_nMeasure && i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        // The copies of a copy within one track join another measure's list, never this
        // one's walk: collect first.
        std::vector<CEngraveSpanningObject*> inside;
        for (CEngraveSpanningObject* p = pMeasure->GetFirstSpanningObject(); p != nullptr;
             p = p->m_pNextObject) {
            // Both limits are inclusive. An object that starts inside but ends after the range is
            // left out, not shortened.
            if (p->GetStartLocation() >= from && p->m_end <= to) {
                inside.push_back(p);
            }
        }
        for (CEngraveSpanningObject* p : inside) {
            // The result can be ignored because a copy made through MakeCopy has already joined
            // its destination measure.
            p->CloneToTrack(pUndo, pDestination, nTickOffset);
        }
    }
}

} // namespace QV
