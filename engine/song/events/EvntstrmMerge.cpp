// The event stream's merge of several streams, the resolution of overlapping notes and
// pedals, and the conversion of bank selects and program changes into sound changes.

#include "engine/song/events/Evntstrm.h"

#include "engine/song/events/Event.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/runtime/Engine.h"

#include <algorithm>
#include <array>
#include <queue>
#include <unordered_map>
#include <utility>
#include <vector>

namespace QV {

namespace {

// One source stream's next event in the merge; equal times leave in order of arrival.
struct MergeEntry {
    const CEvent* pEvent;
    int nTime;
    // Given out at each push, not once per stream. After a stream's event is taken, its successor
    // queues behind the entries of the same tick that were already waiting, so streams take turns
    // within a tick.
    unsigned nArrival;
};

// The priority queue keeps its greatest element on top, so the comparison is turned round: the
// entry that counts as greatest has the earliest time and, at equal times, the smallest arrival
// number.
struct MergeEntryLater {
    bool operator()(const MergeEntry& a, const MergeEntry& b) const {
        return a.nTime != b.nTime ? a.nTime > b.nTime : a.nArrival > b.nArrival;
    }
};

constexpr int kFirstPedal = 64;
constexpr int kLastPedal = 69;
// A controller value, not a controller number, although it equals kFirstPedal: 64 and above is
// "on", 63 and below is "off".
constexpr int kPedalOn = 64;
constexpr int kBankSelect = 0;
constexpr int kBankSelectFine = 32;

} // namespace

// A merge through a queue that holds at most one event per source stream. This works because each
// stream is already in time order, so the earliest event not yet copied is at the front of some
// stream. Null and empty streams are passed over, and so is this stream, which would otherwise
// grow while it is being read.
void CEventStream::MergeFrom(CUndoManager* pUndo, const std::vector<const CEventStream*>& streams) {
    std::priority_queue<MergeEntry, std::vector<MergeEntry>, MergeEntryLater> queue;
    unsigned nArrival = 0;
    for (const CEventStream* pStream : streams) {
        if (pStream != nullptr && pStream != this && pStream->m_pFirst != nullptr) {
            queue.push({pStream->m_pFirst, pStream->m_pFirst->m_nTime, nArrival++});
        }
    }
    // Copied note-ons with their sources, and the copies of the source note-offs.
    std::vector<std::pair<CEventNoteOn*, const CEventNoteOn*>> copiedOns;
    // Keyed by the source's note-off, since that is what a source note-on can name. Pairing waits
    // until the queue is empty, because a note-on is normally copied before its note-off.
    std::unordered_map<const CEvent*, CEventNoteOff*> copiedOffs;
    copiedOffs.reserve(4096);
    while (!queue.empty()) {
        const CEvent* pEvent = queue.top().pEvent;
        queue.pop();
        bool bSame = false;
        // Looks back from the end of this stream over the events of the same tick, which include
        // copies made earlier in this merge. Equal events from two sources therefore become one.
        for (const CEvent* p = m_pLast; p != nullptr && p->m_nTime == pEvent->m_nTime;
             p = p->m_pPrev) {
            if (p->IsSameAs(pEvent)) {
                bSame = true;
                break;
            }
        }
        if (!bSame) {
            CEvent* pCopy = pEvent->Clone(pUndo, this, 0);
            if (pEvent->IsNoteOn()) {
                copiedOns.emplace_back(static_cast<CEventNoteOn*>(pCopy),
                                       static_cast<const CEventNoteOn*>(pEvent));
            } else if (pEvent->IsNoteOff()) {
                copiedOffs[pEvent] = static_cast<CEventNoteOff*>(pCopy);
            }
        }
        // The successor is queued even when the event was not copied; otherwise one duplicate
        // would cut off the rest of its stream.
        if (pEvent->m_pNext != nullptr) {
            queue.push({pEvent->m_pNext, pEvent->m_pNext->m_nTime, nArrival++});
        }
    }
    for (const auto& [pCopy, pSource] : copiedOns) {
        const auto it = copiedOffs.find(pSource->GetNoteOff());
        // A note-on whose note-off is missing or was not copied stays unpaired here and is deleted
        // below.
        if (pSource->GetNoteOff() != nullptr && it != copiedOffs.end()) {
            pCopy->PairWith(it->second);
        }
    }
    // This walks the whole stream, so it also removes unpaired notes that stood here before the
    // merge.
    DeleteUnpairedNotes(pUndo);
}

void CEventStream::ResolveOverlaps(CUndoManager* pUndo) {
    ResolveNoteOverlaps(pUndo);
    ResolvePedalOverlaps(pUndo);
}

void CEventStream::ResolveNoteOverlaps(CUndoManager* pUndo) {
    std::array<CEventNoteOn*, 128> sounding{};
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        if (p->IsNoteOn()) {
            auto* pOn = static_cast<CEventNoteOn*>(p);
            // A reference to the slot of this pitch, so the assignment further down stores the new
            // note in the table. The mask keeps the index within the 128 entries.
            CEventNoteOn*& pEarlier = sounding[pOn->GetPitch() & 127];
            if (pEarlier != nullptr) {
                // Both ends are read before either note is changed. With notes of one pitch from 0
                // to 960 and from 480 to 720, the first is cut to 479 and the second then lasts
                // until 960.
                const int nEarlierRelease = pEarlier->GetReleaseTime();
                const int nRelease = pOn->GetReleaseTime();
                // Two notes of a pitch that start together: the earlier one keeps no length
                // rather than ending before it begins.
                pEarlier->SetReleaseTime(pUndo, std::max(p->m_nTime - 1, pEarlier->m_nTime), true);
                if (nEarlierRelease > nRelease) {
                    pOn->SetReleaseTime(pUndo, nEarlierRelease, true);
                }
            }
            pEarlier = pOn;
            // A note-off that was next may have moved either way: go on from here.
            pNext = p->m_pNext;
        } else if (p->IsNoteOff()) {
            const CEventNoteOn* pOn = static_cast<CEventNoteOff*>(p)->GetNoteOn();
            // Only the note that sounds now ends here.
            if (pOn != nullptr && sounding[pOn->GetPitch() & 127] == pOn) {
                sounding[pOn->GetPitch() & 127] = nullptr;
            }
        }
        p = pNext;
    }
}

void CEventStream::ResolvePedalOverlaps(CUndoManager* pUndo) {
    constexpr int kPedals = kLastPedal - kFirstPedal + 1;
    // For each pedal, lastOn holds the latest "on" and depth counts the "on" events not yet
    // answered by an "off". With "on" at 0 and 480 and "off" at 600 and 960, an "off" is added at
    // 479, the one at 600 goes because depth is still 1, and the one at 960 stays.
    std::array<const CEvent*, kPedals> lastOn{};
    std::array<int, kPedals> depth{};
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        if (p->IsKindOf(RUNTIME_CLASS(CEventControlChange))) {
            const auto* pControl = static_cast<CEventControlChange*>(p);
            const int nController = pControl->GetController();
            if (nController >= kFirstPedal && nController <= kLastPedal) {
                const int i = nController - kFirstPedal;
                if (pControl->GetValue() >= kPedalOn) {
                    if (lastOn[i] != nullptr) {
                        // The "off" before this "on" never goes before the previous "on".
                        const int nOffTime = std::max(p->m_nTime - 1, lastOn[i]->m_nTime);
                        if (nOffTime < p->m_nTime) {
                            // The new event lies before p, behind the walk, so it is not met again
                            // and does not lower depth.
                            new CEventControlChange(pUndo, this, nOffTime, nController, 0, true,
                                                    true);
                        } else {
                            // Both at one tick: the "off" goes right before this "on".
                            auto* pOff = new CEventControlChange(pUndo, nullptr, nOffTime,
                                                                 nController, 0, true, false);
                            // Built without a stream so that its place can be chosen here. The
                            // previous "on" is at this tick too, so the hint is not null and
                            // shares the tick; the walk goes backward and links the "off" between
                            // the hint and p. The notification follows once it is linked.
                            InsertNear(pUndo, pOff, p->m_pPrev);
                            CallAppNotify(kAppNotifyEventCreated, pOff, 0);
                        }
                    }
                    lastOn[i] = p;
                    ++depth[i];
                } else {
                    --depth[i];
                    if (depth[i] > 0) {
                        p->Delete(pUndo);
                    }
                }
            }
        }
        p = pNext;
    }
}

void CEventStream::ConvertProgramChangesToSoundChanges(CUndoManager* pUndo,
                                                       CEventInstrumentSoundChange*& pFirst) {
    pFirst = nullptr;
    // Bank and program carry over from one sound change to the next, so a program change that
    // comes alone keeps the bank set earlier. Both start at 0.
    int nBank = 0;
    int nProgram = 0;
    CEventInstrumentSoundChange* pPending = nullptr;
    bool bNoteSince = false;
    CEvent* p = m_pFirst;
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        bool bConsume = false;
        // Only a note-on separates two sound changes; a note-off between two program changes does
        // not.
        if (p->IsExactly(RUNTIME_CLASS(CEventNoteOn))) {
            bNoteSince = true;
        } else if (p->IsExactly(RUNTIME_CLASS(CEventProgramChange))) {
            nProgram = static_cast<CEventProgramChange*>(p)->GetProgram();
            bConsume = true;
        } else if (p->IsExactly(RUNTIME_CLASS(CEventControlChange))) {
            // Controller 0 holds the whole 14-bit bank (its low half is controller 32).
            const auto* pControl = static_cast<CEventControlChange*>(p);
            const int v = pControl->GetValue();
            if (pControl->GetController() == kBankSelect) {
                nBank = bNoteSince ? v : nBank % 128 + v;
                bConsume = true;
            } else if (pControl->GetController() == kBankSelectFine) {
                if (bNoteSince) {
                    nBank = nBank - nBank % 128 + v;
                }
                bConsume = true;
            }
        }
        if (bConsume) {
            // No note has started since the pending sound change, so it is updated in place. A
            // bank select at tick 0 and program 5 at tick 10 give one sound change at tick 0,
            // created with program 0 and then set to 5.
            if (pPending != nullptr && !bNoteSince) {
                pPending->SetBankProgram(pUndo, nBank, nProgram);
            } else {
                pPending = new CEventInstrumentSoundChange(
                    pUndo, this, p->m_nTime, CEventInstrumentSoundChange::kBankProgram, nBank,
                    nProgram, nullptr, p);
                if (pFirst == nullptr) {
                    pFirst = pPending;
                }
            }
            // p is passed to the constructor above, so it may be deleted only after the sound
            // change has been made.
            p->Delete(pUndo);
            // Cleared after each consumed event, so that the following ones join this sound change
            // until the next note-on.
            bNoteSince = false;
        }
        p = pNext;
    }
}

} // namespace QV
