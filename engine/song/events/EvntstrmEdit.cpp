// The event stream's operations on many events at once: clean-ups, deletion by kind,
// carrying continuous values, merging streams and resolving overlaps.
//
// Every walk takes the next event before it acts on the current one, so that the current
// event may be deleted or moved; when it deletes a note-on whose note-off is the very next
// event, it goes on after that note-off.

#include "engine/song/events/Evntstrm.h"

#include "engine/song/events/Event.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntlyrc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <queue>
#include <unordered_map>

namespace QV {

namespace {

// Exactly the class and the sub-kind: the kinds of continuous value.
bool IsOfValueKind(const CEvent* p, const CRuntimeClass* pClass, int nSubKind) {
    // The class test has to come first: the cast is valid because p is exactly pClass, so pClass
    // must itself be a class of continuous event. For a note or another event GetSubType is not
    // reached.
    return p->IsExactly(pClass) && static_cast<const CEventContinuous*>(p)->GetSubType() == nSubKind;
}

// The next event of a walk that deletes p: past p's note-off when that comes right after.
CEvent* NextAfterDeleting(CEvent* p) {
    CEvent* pNext = p->GetNext();
    // Deleting a note-on takes its note-off with it, so a walk that had stored that note-off as
    // its next event would go on from a deleted one. A note-off further along needs no skip,
    // because the stored neighbour is then another event and stays in the list.
    if (pNext != nullptr && p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetNoteOff() == pNext) {
        pNext = pNext->GetNext();
    }
    return pNext;
}

// A value of the kind scaled around its default and moved by whole steps, within its range.
int MapDrawnValue(int v, const CValueKindInfo& info, int nScalePercent, int nOffsetSteps) {
    // A switch has two states, so v plays no part: -100 percent with no offset gives 0, while 20
    // percent, or an offset of one step, gives 127.
    if (info.bSwitch) {
        return nScalePercent < 1 && nOffsetSteps < 1 ? 0 : 127;
    }
    // nScalePercent is a change, not a factor: 0 keeps the distance from the default and -100
    // brings the value onto it. With a default of 64, v = 100 and nScalePercent = 50, the result
    // is 64 + 36 * 150 / 100 = 118. The product is formed in 64 bits.
    std::int64_t r = info.nDefault + static_cast<std::int64_t>(v - info.nDefault) *
                                         (100 + nScalePercent) / 100;
    // For a kind with nFlagA set, a value standing exactly at the default is left out of the
    // offset and stays there. The clamp comes last, so scale and offset together may pass the
    // limits before the result is brought back.
    if (!(info.nFlagA != 0 && v == info.nDefault)) {
        r += static_cast<std::int64_t>(info.nStep) * nOffsetSteps;
    }
    r = std::clamp<std::int64_t>(r, info.nMin, info.nMax);
    return static_cast<int>(r);
}

} // namespace

// ---- Clean-ups and deletion by kind

void CEventStream::ApplyNoteCleanup(CUndoManager* pUndo, const CRangeEditOptions* pOptions,
                                    bool bWhole, int nFromTick, int nToTick) {
    if (m_pFirst == nullptr) {
        return;
    }
    if (pOptions != nullptr && pOptions->bRemoveShortNotes != 0) {
        int nTotal = 0;
        int nShort = 0;
        // Both passes fill nTotal and nShort by reference. The counting pass has to run first,
        // since the share must be known before the first note goes.
        const auto pass = [&](bool bCountOnly) {
            if (bWhole) {
                RemoveShortNotes(pUndo, *pOptions, bCountOnly, nTotal, nShort);
            } else {
                RemoveShortNotesInRange(pUndo, *pOptions, bCountOnly, nTotal, nShort, nFromTick,
                                        nToTick);
            }
        };
        pass(true);
        // An empty count must not reach the division. The share is truncated: 1 short note of 3
        // gives 33, so a limit of 34 lets the deletion run and a limit of 33 does not. A limit of
        // 0 deletes nothing.
        if (nTotal >= 1 &&
            static_cast<std::int64_t>(nShort) * 100 / nTotal < pOptions->nLargestShare) {
            pass(false);
        }
        return;
    }
    if (pOptions != nullptr && pOptions->nKind == 1) {
        DeleteEventsOfKindInRange(pUndo, pOptions->pClass, pOptions->nSubKind, nFromTick, nToTick);
        return;
    }
    DeleteMiscEventsInRange(pUndo, nFromTick, nToTick);
}

void CEventStream::DeleteMiscEventsInRange(CUndoManager* pUndo, int nFromTick, int nToTick) {
    if (m_pFirst == nullptr) {
        return;
    }
    // This reads m_pLast, so it must follow the check for an empty stream.
    if (nToTick == 0) {
        nToTick = m_pLast->m_nTime;
    }
    CEvent* p = m_pFirst;
    while (p != nullptr && p->m_nTime <= nToTick) {
        CEvent* pNext = p->m_pNext;
        // Notes are kept by exact class, continuous events by kind, so classes derived from
        // CEventContinuous are kept as well.
        if (p->m_nTime >= nFromTick && !p->IsExactly(RUNTIME_CLASS(CEventNoteOn)) &&
            !p->IsExactly(RUNTIME_CLASS(CEventNoteOff)) &&
            !p->IsKindOf(RUNTIME_CLASS(CEventContinuous))) {
            p->Delete(pUndo);
        }
        p = pNext;
    }
}

void CEventStream::RemoveShortNotesInRange(CUndoManager* pUndo, const CRangeEditOptions& options,
                                           bool bCountOnly, int& nTotal, int& nShort,
                                           int nFromTick, int nToTick) {
    nTotal = 0;
    nShort = 0;
    if (m_pFirst == nullptr) {
        return;
    }
    if (nToTick == 0) {
        nToTick = m_pLast->m_nTime;
    }
    CEvent* p = m_pFirst;
    // Times never decrease along the list, so the first event after nToTick ends the walk. Every
    // later walk with such a bound relies on the same order.
    while (p != nullptr && p->m_nTime <= nToTick) {
        CEvent* pNext = p->m_pNext;
        if (p->m_nTime >= nFromTick && p->IsExactly(RUNTIME_CLASS(CEventNoteOn))) {
            ++nTotal;
            // The whole length of the note counts, even when its note-off lies after nToTick. The
            // comparison is strict: with a limit of 30 a note of 29 ticks is short and one of 30
            // stays.
            if (static_cast<CEventNoteOn*>(p)->GetDurationOrZero() < options.nShortestInRange) {
                ++nShort;
                if (!bCountOnly) {
                    // The next event is worked out again before the deletion, while p's link and
                    // its note-off can still be read.
                    pNext = NextAfterDeleting(p);
                    p->Delete(pUndo);
                }
            }
        }
        p = pNext;
    }
}

void CEventStream::RemoveShortNotes(CUndoManager* pUndo, const CRangeEditOptions& options,
                                    bool bCountOnly, int& nTotal, int& nShort) {
    nTotal = 0;
    nShort = 0;
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        if (p->IsExactly(RUNTIME_CLASS(CEventNoteOn))) {
            ++nTotal;
            // Unlike the range version this asks for GetDuration, not GetDurationOrZero, so
            // unpaired notes have to be gone before the call.
            if (static_cast<CEventNoteOn*>(p)->GetDuration() < options.nShortestInStream) {
                ++nShort;
                if (!bCountOnly) {
                    pNext = NextAfterDeleting(p);
                    p->Delete(pUndo);
                }
            }
        }
        p = pNext;
    }
}

void CEventStream::DeleteLyricEvents(CUndoManager* pUndo) {
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        if (p->IsKindOf(RUNTIME_CLASS(CEventLyric))) {
            p->Delete(pUndo);
        }
        p = pNext;
    }
}

namespace {

// Pairing is judged by the link between the two events, not by their positions. A note with its
// partner anywhere in the stream counts as paired.
bool IsUnpairedNote(CEvent* p) {
    return (p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetNoteOff() == nullptr) ||
           (p->IsNoteOff() && static_cast<CEventNoteOff*>(p)->GetNoteOn() == nullptr);
}

} // namespace

void CEventStream::DeleteUnpairedNotes(CUndoManager* pUndo) {
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        // An unpaired note has no partner to go with it, so the plain next event stays valid and
        // NextAfterDeleting is not needed.
        if (IsUnpairedNote(p)) {
            p->Delete(pUndo);
        }
        p = pNext;
    }
}

void CEventStream::DeleteUnpairedNotes(CUndoManager* pUndo, int nFromTick, int nToTick,
                                       CEvent* pHint) {
    // The end is exclusive here, unlike in the clean-ups above. A note reaching over either end of
    // the range keeps its link and is therefore left alone.
    CEvent* p = FindFirstAtOrAfter(nFromTick, pHint);
    while (p != nullptr && p->m_nTime < nToTick) {
        CEvent* pNext = p->m_pNext;
        if (IsUnpairedNote(p)) {
            p->Delete(pUndo);
        }
        p = pNext;
    }
}

// ---- Continuous values

CEventContinuous* CEventContinuous::CloneReplacing(CUndoManager* pUndo, CEventStream* pDestination,
                                                   int nTickOffset) const {
    const int nNewTime = m_nTime + nTickOffset;
    // The search must come before the cloning: once the clone is in the destination, it could
    // itself be found as the last event of its kind at that tick.
    CEvent* pFound = pDestination->FindLastEventOfKindBefore(GetRuntimeClass(), GetSubType(),
                                                             nNewTime);
    // The search also answers with earlier events. One at another tick is not in the way of the
    // clone and must survive.
    if (pFound != nullptr && pFound->GetTime() != nNewTime) {
        pFound = nullptr;
    }
    auto* pClone = static_cast<CEventContinuous*>(Clone(pUndo, pDestination, nTickOffset));
    // The old event goes only once the clone exists, so a failed clone leaves the destination's
    // value in place.
    if (pClone != nullptr && pFound != nullptr) {
        pFound->Delete(pUndo);
    }
    return pClone;
}

void CEventStream::DrawContinuousValues(CUndoManager* pUndo, const CRuntimeClass* pClass,
                                        int nSubKind, const CEventStream* pSource, int nFromTick,
                                        int nToTick, int nDestTick, int nEndTick,
                                        int nStretchPercent, int nScalePercent, int nOffsetSteps,
                                        bool bInitial) {
    if (m_pTrack == nullptr || pSource == nullptr || pClass == nullptr) {
        return;
    }
    m_pTrack->AddInitialControllerEvent(pUndo, nSubKind);
    CValueKindInfo info;
    if (!CEventContinuous::GetValueKindInfo(pClass, nSubKind, m_pTrack->GetConductor(), info)) {
        return;
    }
    // The source's values of the kind up to nToTick. Drawing a stream onto itself reads
    // detached copies, so that what is written (and replaced) does not feed the walk.
    std::vector<const CEventContinuous*> values;
    // Owns the detached clones until the function returns. The values list holds plain pointers to
    // them, which stay good when this vector grows, because only the owners move and not the
    // events.
    std::vector<std::unique_ptr<CEvent>> copies;
    for (const CEvent* p = pSource->m_pFirst; p != nullptr && p->m_nTime <= nToTick;
         p = p->m_pNext) {
        if (!IsOfValueKind(p, pClass, nSubKind)) {
            continue;
        }
        if (pSource == this) {
            copies.emplace_back(p->Clone(nullptr, nullptr, 0));
            values.push_back(static_cast<const CEventContinuous*>(copies.back().get()));
        } else {
            values.push_back(static_cast<const CEventContinuous*>(p));
        }
    }

    // Without scale and offset the clones keep the values they were copied with, and MapDrawnValue
    // is not called.
    const bool bMap = nScalePercent != 0 || nOffsetSteps != 0;
    int nValueBefore = info.nDefault;
    int nLastValue = info.nDefault;
    bool bInitialPending = bInitial;
    for (const CEventContinuous* p : values) {
        const int t = p->m_nTime;
        // Values before the range are not written. The last of them is remembered as the value in
        // force at nFromTick; without one, the kind's default stands in.
        if (t < nFromTick) {
            nValueBefore = p->GetValue();
            continue;
        }
        nLastValue = p->GetValue();
        if (t == nFromTick) {
            bInitialPending = false;
        } else if (bInitialPending) {
            // The first value after nFromTick serves as the template: it is cloned onto nDestTick
            // and given the earlier value. With t = 960 and nDestTick = 480 the offset is -480, so
            // the clone lands on 480. The value itself is then carried below as usual.
            bInitialPending = false;
            CEventContinuous* pInitial = p->CloneReplacing(pUndo, this, nDestTick - t);
            if (pInitial != nullptr) {
                pInitial->SetValue(pUndo, bMap ? MapDrawnValue(nValueBefore, info, nScalePercent,
                                                               nOffsetSteps)
                                               : nValueBefore);
            }
        }
        std::int64_t nNewTime = static_cast<std::int64_t>(t) + (nDestTick - nFromTick);
        // The stretch is a change on top of the plain move. With nFromTick = 960, nDestTick = 0
        // and 50 percent, a value at 1440 moves to 480 and gains 480 * 50 / 100 = 240, so it lands
        // on 720.
        if (nEndTick != 0 && nStretchPercent != 0) {
            nNewTime += static_cast<std::int64_t>(t - nFromTick) * nStretchPercent / 100;
        }
        // A stretch below -100 percent would place values before nDestTick; those are dropped,
        // like the ones that reach nEndTick.
        if (nNewTime >= nDestTick && (nEndTick == 0 || nNewTime < nEndTick)) {
            CEventContinuous* pClone =
                p->CloneReplacing(pUndo, this, static_cast<int>(nNewTime - t));
            if (pClone != nullptr && bMap) {
                pClone->SetValue(pUndo,
                                 MapDrawnValue(p->GetValue(), info, nScalePercent, nOffsetSteps));
            }
        }
    }
    // Still pending here means that the source had no value of the kind from nFromTick to nToTick,
    // so there was no event to clone and a new one is created.
    if (bInitialPending) {
        CEventContinuous::Create(pUndo, pClass, nSubKind, m_pTrack, nDestTick, nValueBefore, false);
    }
    if (info.nFlagA == 0 && nEndTick != 0) {
        CEventContinuous::Create(pUndo, pClass, nSubKind, m_pTrack, nEndTick, nLastValue, true);
    }
}

void CEventStream::SetControllerInRange(CUndoManager* pUndo, int nController, int nValue,
                                        int nFromTick, int nToTick, int nTolerance) {
    // The value in force at the end, read before its event may go with the range.
    const CEvent* pPrevious = FindLastEventOfKindBefore(RUNTIME_CLASS(CEventControlChange),
                                                        nController, nToTick + nTolerance);
    // The value is copied out now because the deletion may take pPrevious with it. Afterwards the
    // pointer is just compared with null and must not be followed.
    const int nPreviousValue =
        pPrevious != nullptr ? static_cast<const CEventContinuous*>(pPrevious)->GetValue() : 0;
    // The tolerance widens the deletion on both sides but not the new events: for 480 to 960 with
    // a tolerance of 10, events from 470 to 970 go, and the new ones stand at 480 and 960.
    DeleteEventsOfKindInRange(pUndo, RUNTIME_CLASS(CEventControlChange), nController,
                              nFromTick - nTolerance, nToTick + nTolerance);
    new CEventControlChange(pUndo, this, nFromTick, nController, nValue, false, true);
    const CConductor* pConductor = m_pTrack != nullptr ? m_pTrack->GetConductor() : nullptr;
    // With 1920 ticks in total and a tolerance of 10, a range ending at 1909 gets its old value
    // back and one ending at 1910 does not. Without a track or conductor the length is unknown and
    // nothing is restored.
    if (pPrevious != nullptr && pConductor != nullptr &&
        nToTick < pConductor->GetTotalTicks() - nTolerance) {
        new CEventControlChange(pUndo, this, nToTick, nController, nPreviousValue, false, true);
    }
}

void CEventStream::RemoveRedundantValues(CUndoManager* pUndo, const CRuntimeClass* pClass,
                                         int nSubKind) {
    // Starts at the largest int, which stands for no value yet, so that the first event of the
    // kind is kept. In a run of 64, 64, 64 the first stays and the other two go.
    int nPrevious = 2147483647;
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        if (IsOfValueKind(p, pClass, nSubKind)) {
            const int v = static_cast<CEventContinuous*>(p)->GetValue();
            if (v == nPrevious) {
                p->Delete(pUndo);
            }
            nPrevious = v;
        }
        p = pNext;
    }
}

} // namespace QV
