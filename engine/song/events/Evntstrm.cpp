/*
 * Keeps a track's events as a doubly linked chain in tick order, threaded through the events' own
 * m_pPrev and m_pNext, and stores, edits, copies and searches that chain. Insertion starts at a
 * hint and walks to the place the tick calls for, and the range edits and searches rely on that
 * order to stop early. Inserting and removing call SaveUndoState on the stream and on each event
 * whose links change, before the change is made. The copying methods clone the events in one pass
 * and pair note-ons with note-offs in a second, through a map from source to copy, because a clone
 * comes unpaired. Loops that move or delete events fetch the neighbour, or collect the events,
 * beforehand, since the chain changes under them.
 */
#include "engine/song/events/Evntstrm.h"

#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/music/ArchiveLinks.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>

namespace QV {

IMPLEMENT_SERIAL(CEventStream, CObject, 513 | VERSIONABLE_SCHEMA)

CEventStream::CEventStream() = default;

CEventStream::CEventStream(CUndoManager* pUndo, CTrack* pTrack)
    : CUndoObj(pUndo), CEventStreamUndoState{.m_pTrack = pTrack} {}

// A stream detached from undo leaves its events alone. Otherwise they are removed with a null undo
// manager, so the stream records nothing for them.
CEventStream::~CEventStream() {
    if (!IsDetachedFromUndo()) {
        DeleteAll(nullptr, false);
    }
}

// Reading must follow the stored order exactly: track, first event, last event, count, then the
// events. The links are not taken from the archive here but rebuilt from the order of the events,
// and the two stored ends serve only as a check.
void CEventStream::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pTrack;
        ar << m_pFirst;
        ar << m_pLast;
        ar << static_cast<DWORD>(GetCount());
        for (CEvent* p = m_pFirst; p != nullptr; p = p->m_pNext) {
            ar << p;
        }
        return;
    }
    if (ar.GetObjectSchema() < 401) {
        throw CArchiveException(CArchiveException::badSchema, "event stream older than 401");
    }
    ar >> m_pTrack;
    // Until the stream holds them in its chain, the events read so far are kept here, so
    // that a failed read frees each of them once.
    std::vector<CEvent*> read;
    try {
        ar >> m_pFirst;
        read.push_back(m_pFirst);
        ar >> m_pLast;
        read.push_back(m_pLast);
        DWORD nCount = 0;
        ar >> nCount;
        CReadChain events("An event stream");
        for (DWORD i = 0; i < nCount; ++i) {
            CEvent* pEvent = nullptr;
            ar >> pEvent;
            if (pEvent == nullptr) {
                throw CArchiveException(CArchiveException::badIndex, "missing event in stream");
            }
            // Indexes 0 and 1 of read hold the stored ends and the chain starts at index 2. With
            // three events read has five entries, and the ends must be read[2] and read[4]; with a
            // count of 0 both ends must be null.
            read.push_back(pEvent);
            events.Add(pEvent);
            RequireHeldBy(pEvent->GetStream(), this, "An event");
        }
        // The first and the last event are the ends of the stored order.
        if (read[0] != (nCount > 0 ? read[2] : nullptr) ||
            read[1] != (nCount > 0 ? read.back() : nullptr)) {
            throw CArchiveException(CArchiveException::badIndex,
                                    "An event stream's ends are not its first and last events");
        }
    } catch (...) {
        // The half-read ends are dropped and a plain chain is built from what was read, so that
        // the destructor's DeleteAll can reach those events after the exception has gone on to the
        // caller.
        m_pFirst = nullptr;
        m_pLast = nullptr;
        ChainForRelease(read);
        throw;
    }
    m_pFirst = nullptr;
    m_pLast = nullptr;
    // Drops the two stored ends, which repeat events further on in the list. For an empty stream
    // they are two nulls, the list becomes empty and both ends of the stream stay null.
    read.erase(read.begin(), read.begin() + 2);
    // The links follow the stored order.
    CEvent* pPrev = nullptr;
    for (CEvent* pEvent : read) {
        pEvent->m_pPrev = pPrev;
        pEvent->m_pNext = nullptr;
        if (pPrev != nullptr) {
            pPrev->m_pNext = pEvent;
        } else {
            m_pFirst = pEvent;
        }
        pPrev = pEvent;
    }
    m_pLast = pPrev;
}

// Links the events of a failed read in the order they were met, without regard to their ticks, so
// the result is fit only for being released. Null entries are skipped.
void CEventStream::ChainForRelease(const std::vector<CEvent*>& read) {
    std::vector<CEvent*> events;
    auto add = [&events](CEvent* p) {
        // The first and last events normally occur twice in the list, and an event linked twice
        // would bend the chain into a loop or cut part of it off.
        if (p != nullptr && std::find(events.begin(), events.end(), p) == events.end()) {
            events.push_back(p);
        }
    };
    for (CEvent* p : read) {
        add(p);
        if (p != nullptr && p->IsNoteOn()) {
            // A note-on may already point to a note-off that the read loop had not reached when it
            // failed; it is added here so that it is not left out of the chain.
            add(static_cast<CEventNoteOn*>(p)->GetNoteOff());
        }
    }
    CEvent* pPrev = nullptr;
    for (CEvent* p : events) {
        p->m_pPrev = pPrev;
        p->m_pNext = nullptr;
        if (pPrev != nullptr) {
            pPrev->m_pNext = p;
        } else {
            m_pFirst = p;
        }
        pPrev = p;
    }
    m_pLast = pPrev;
}

// No count is kept, so each call walks the whole chain.
int CEventStream::GetCount() const {
    int n = 0;
    for (CEvent* p = m_pFirst; p != nullptr; p = p->m_pNext) {
        ++n;
    }
    return n;
}

// bAppend does not force the event to the end: it only chooses whether the walk starts at the last
// or the first event. An event at tick 100 inserted with true into a stream that ends at 480 still
// goes before the one at 480. For events arriving in rising time order, true keeps the walk short.
void CEventStream::Insert(CUndoManager* pUndo, CEvent* pEvent, bool bAppend) {
    if (m_pFirst == nullptr) {
        SaveUndoState(pUndo);
        pEvent->SaveUndoState(pUndo);
        QV_ASSERT(pEvent->m_pStream == nullptr || pEvent->m_pStream == this);
        pEvent->m_pStream = this;
        QV_ASSERT(m_pLast == nullptr);
        m_pFirst = pEvent;
        m_pLast = pEvent;
        return;
    }
    if (!bAppend) {
        InsertNear(pUndo, pEvent, m_pFirst);
        return;
    }
    QV_ASSERT(m_pLast != nullptr);
    InsertNear(pUndo, pEvent, m_pLast);
}

// A null hint means starting from the last event. Insert comes back here only with an end of a
// stream that is not empty, so the two do not call each other endlessly.
void CEventStream::InsertNear(CUndoManager* pUndo, CEvent* pEvent, CEvent* pHint) {
    if (pHint == nullptr) {
        Insert(pUndo, pEvent, true);
        return;
    }
    InsertWalk(pUndo, pEvent, pHint);
}

// The hint must be an event of this stream, and the new event must not be linked anywhere. The
// hint decides the direction of the walk and with it the place among events of the same tick.
void CEventStream::InsertWalk(CUndoManager* pUndo, CEvent* pEvent, CEvent* pHint) {
    SaveUndoState(pUndo);
    pEvent->SaveUndoState(pUndo);
    pEvent->m_pStream = this;
    QV_ASSERT(pEvent->m_pNext == nullptr && pEvent->m_pPrev == nullptr);
    if (m_pFirst == nullptr) {
        QV_ASSERT(m_pLast == nullptr);
        m_pFirst = pEvent;
        m_pLast = pEvent;
        return;
    }
    // Take a controller and a note at 480 and insert another note at 480. With a hint at tick 0
    // the walk goes forward and the new note ends up behind both; with the existing note as the
    // hint it goes backward and lands between the two.
    const int nTime = pEvent->m_nTime;
    const bool bNote = pEvent->IsNoteOnOrOff();
    if (nTime > pHint->m_nTime) {
        // Forward: a note goes after every event of its tick, anything else before them.
        CEvent* pCur = pHint;
        while (pCur != nullptr && nTime > pCur->m_nTime) {
            pCur = pCur->m_pNext;
        }
        while (pCur != nullptr && pCur->m_nTime == nTime && bNote) {
            pCur = pCur->m_pNext;
        }
        if (pCur != nullptr) {
            LinkBefore(pUndo, pEvent, pCur);
        } else {
            QV_ASSERT(m_pFirst != nullptr);
            QV_ASSERT(m_pLast != nullptr);
            LinkAfter(pUndo, pEvent, m_pLast);
        }
        return;
    }
    // Backward: the event goes after the non-notes of its tick and before its notes.
    CEvent* pCur = pHint;
    // A hint at the event's own tick also leads here, and events of that tick behind the hint are
    // not looked at.
    while (pCur != nullptr && nTime < pCur->m_nTime) {
        pCur = pCur->m_pPrev;
    }
    while (pCur != nullptr && pCur->m_nTime == nTime && pCur->IsNoteOnOrOff()) {
        pCur = pCur->m_pPrev;
    }
    // Running off the front means that everything up to the hint is later, or is a note of the
    // same tick, so the event becomes the new first one.
    if (pCur != nullptr) {
        LinkAfter(pUndo, pEvent, pCur);
    } else {
        QV_ASSERT(m_pLast != nullptr);
        QV_ASSERT(m_pFirst != nullptr);
        LinkBefore(pUndo, pEvent, m_pFirst);
    }
}

// The caller has already recorded the stream and pEvent, so only the neighbours are recorded here,
// each before its link is overwritten; recording afterwards would save the new link as the old
// one.
void CEventStream::LinkBefore(CUndoManager* pUndo, CEvent* pEvent, CEvent* pBefore) {
    CEvent* pPrev = pBefore->m_pPrev;
    if (pPrev == nullptr) {
        QV_ASSERT(pBefore == m_pFirst);
        m_pFirst = pEvent;
    } else {
        pPrev->SaveUndoState(pUndo);
        pPrev->m_pNext = pEvent;
    }
    pBefore->SaveUndoState(pUndo);
    pBefore->m_pPrev = pEvent;
    pEvent->m_pPrev = pPrev;
    pEvent->m_pNext = pBefore;
}

void CEventStream::LinkAfter(CUndoManager* pUndo, CEvent* pEvent, CEvent* pAfter) {
    CEvent* pNext = pAfter->m_pNext;
    if (pNext == nullptr) {
        QV_ASSERT(pAfter == m_pLast);
        m_pLast = pEvent;
    } else {
        pNext->SaveUndoState(pUndo);
        pNext->m_pPrev = pEvent;
    }
    pAfter->SaveUndoState(pUndo);
    pAfter->m_pNext = pEvent;
    pEvent->m_pNext = pNext;
    pEvent->m_pPrev = pAfter;
}

// Only unlinks the event and does not free it. Its neighbours are joined, or the stream's ends
// moved when it was first or last; removing the sole event leaves both ends null.
void CEventStream::Remove(CUndoManager* pUndo, CEvent* pEvent) {
    SaveUndoState(pUndo);
    pEvent->SaveUndoState(pUndo);
    QV_ASSERT(pEvent->m_pStream == this);
    pEvent->m_pStream = nullptr;
    CEvent* pPrev = pEvent->m_pPrev;
    CEvent* pNext = pEvent->m_pNext;
    if (pPrev != nullptr) {
        pPrev->SaveUndoState(pUndo);
        pPrev->m_pNext = pNext;
    } else {
        m_pFirst = pNext;
    }
    if (pNext != nullptr) {
        pNext->SaveUndoState(pUndo);
        pNext->m_pPrev = pPrev;
    } else {
        m_pLast = pPrev;
    }
    // InsertWalk asserts that both links are null, so an event that is to be inserted again has to
    // leave with them cleared.
    pEvent->m_pNext = nullptr;
    pEvent->m_pPrev = nullptr;
}

// Empties the stream through each event's own RemoveFromStream. With bKeepEngravings the events
// are not detached from their engravings first, which is how the copying methods clear their
// destination.
void CEventStream::DeleteAll(CUndoManager* pUndo, bool bKeepEngravings) {
    SaveUndoState(pUndo);
    CEvent* pEvent = m_pFirst;
    while (pEvent != nullptr) {
        // The event may be freed below.
        CEvent* pNext = pEvent->m_pNext;
        if (!bKeepEngravings) {
            pEvent->DetachEngravings(pUndo);
        }
        pEvent->RemoveFromStream(pUndo);
        pEvent = pNext;
    }
    m_pFirst = nullptr;
    m_pLast = nullptr;
}

void CEventStream::OnUndoableDelete(CUndoManager* pUndo) {
    DeleteAll(pUndo, false);
}

namespace {

// Pairs the copies of a note: the copy of the note-on must be a note-on and the copy of
// the note-off a note-off, both still unpaired.
void PairCopies(CUndoManager* pUndo, const CEventNoteOn* pSourceOn, const CEventMap& map,
                bool bRecord) {
    // A source note without a note-off, or one with either half absent from the map, leaves its
    // copies unpaired.
    const CEventNoteOff* pSourceOff = pSourceOn->GetNoteOff();
    if (pSourceOff == nullptr) {
        return;
    }
    const auto itOn = map.find(pSourceOn);
    const auto itOff = map.find(pSourceOff);
    if (itOn == map.end() || itOff == map.end()) {
        return;
    }
    CEvent* pCopyOn = itOn->second;
    CEvent* pCopyOff = itOff->second;
    QV_ASSERT(pCopyOn->IsNoteOn());
    QV_ASSERT(pCopyOff->IsNoteOff());
    auto* pOn = static_cast<CEventNoteOn*>(pCopyOn);
    auto* pOff = static_cast<CEventNoteOff*>(pCopyOff);
    QV_ASSERT(pOn->GetNoteOff() == nullptr);
    QV_ASSERT(pOff->GetNoteOn() == nullptr);
    // PairWith makes no undo records, so a caller that needs the new links undoable has to ask for
    // them here, before they are set.
    if (bRecord) {
        pOn->SaveUndoState(pUndo);
        pOff->SaveUndoState(pUndo);
    }
    pOn->PairWith(pOff);
}

} // namespace

// The source must be another stream, because this one is emptied before the source is read. Copied
// notes are paired only when the caller supplies a map, which also hands back which copy belongs
// to which source event.
void CEventStream::CopyFrom(CUndoManager* pUndo, const CEventStream* pSource, bool bSkipNotes,
                            CEventMap* pMap) {
    DeleteAll(pUndo, true);
    for (const CEvent* p = pSource->m_pFirst; p != nullptr; p = p->m_pNext) {
        if (bSkipNotes && (p->IsExactly(RUNTIME_CLASS(CEventNoteOn)) ||
                           p->IsExactly(RUNTIME_CLASS(CEventNoteOff)))) {
            continue;
        }
        CEvent* pCopy = p->Clone(pUndo, this, 0);
        if (pMap != nullptr && p->IsNotePairPart()) {
            (*pMap)[p] = pCopy;
        }
    }
    if (pMap == nullptr || bSkipNotes) {
        return;
    }
    // Pairing needs its own pass: when a note-on is cloned, the copy of its later note-off does
    // not exist yet.
    for (const CEvent* p = pSource->m_pFirst; p != nullptr; p = p->m_pNext) {
        if (p->IsNoteOn()) {
            PairCopies(pUndo, static_cast<const CEventNoteOn*>(p), *pMap, false);
        }
    }
}

// Maps t along straight segments between matching points. The cursor only moves forward, so a run
// of calls must start at 0 and pass rising times, as a walk over a stream does. With fewer than
// two points, or toPoints shorter than fromPoints, t comes back unchanged.
int CEventStream::MapTimePiecewise(int t, const std::vector<int>& fromPoints,
                                   const std::vector<int>& toPoints, int& nCursor) {
    const int nCount = static_cast<int>(fromPoints.size());
    if (nCount < 2 || static_cast<int>(toPoints.size()) < nCount) {
        return t;
    }
    // Stops at the last segment, so later times are extended along it. With points 0, 480, 960
    // mapped to 0, 240, 960, t = 720 uses the second segment and gives 240 + 240 * 720 / 480 =
    // 600, and t = 1200 gives 1320.
    while (nCursor < nCount - 2 && t >= fromPoints[nCursor + 1]) {
        ++nCursor;
    }
    const std::int64_t fromSpan = fromPoints[nCursor + 1] - fromPoints[nCursor];
    const std::int64_t toSpan = toPoints[nCursor + 1] - toPoints[nCursor];
    // Avoids a division by zero. The loop steps over repeated points in the middle, but with
    // points 0, 480, 480 a time of 500 stops on the empty last segment and gets toPoints[1].
    if (fromSpan == 0) {
        return toPoints[nCursor];
    }
    // 64-bit products: long songs overflow 32 bits; the quotient truncates toward zero.
    return static_cast<int>(toPoints[nCursor] +
                            (static_cast<std::int64_t>(t) - fromPoints[nCursor]) * toSpan /
                                fromSpan);
}

void CEventStream::CopyRemapped(CUndoManager* pUndo, const CEventStream* pSource,
                                const std::vector<int>& fromPoints,
                                const std::vector<int>& toPoints) {
    DeleteAll(pUndo, true);
    CEventMap map;
    int nCursor = 0;
    for (const CEvent* p = pSource->m_pFirst; p != nullptr; p = p->m_pNext) {
        const int nMapped = MapTimePiecewise(p->m_nTime, fromPoints, toPoints, nCursor);
        // Clone takes an offset, not a time: an event at 720 that maps to 600 is cloned with -120.
        // The two halves of a note are mapped separately, so its length follows the segments it
        // spans.
        CEvent* pCopy = p->Clone(pUndo, this, nMapped - p->m_nTime);
        if (p->IsNotePairPart()) {
            map[p] = pCopy;
        }
    }
    for (const CEvent* p = pSource->m_pFirst; p != nullptr; p = p->m_pNext) {
        if (p->IsNoteOn()) {
            PairCopies(pUndo, static_cast<const CEventNoteOn*>(p), map, false);
        }
    }
}

void CEventStream::CopyRange(CUndoManager* pUndo, const CEventStream* pSource, bool bSkipNotes,
                             int nFromTick, int nToTick, int nDestTick, CEventMap* pMap,
                             CEvent* pSourceHint) {
    // Copying 480 to 960 to tick 1920 gives an offset of 1440, so an event at 600 lands at 2040.
    // Unlike CopyFrom, this adds to what the stream already holds.
    const int nOffset = nDestTick - nFromTick;
    std::vector<const CEventNoteOn*> copiedOns;
    for (const CEvent* p = pSource->FindFirstAtOrAfter(nFromTick, pSourceHint);
         p != nullptr && p->m_nTime < nToTick; p = p->m_pNext) {
        if (p->m_nTime < nFromTick || p->IsInstrumentSoundChange()) {
            continue;
        }
        bool bCopy = false;
        if (p->IsNoteOn()) {
            const auto* pOn = static_cast<const CEventNoteOn*>(p);
            bCopy = !bSkipNotes && pOn->GetNoteOff() != nullptr &&
                    pOn->GetNoteOff()->m_nTime <= nToTick;
        } else if (p->IsNoteOff()) {
            const auto* pOff = static_cast<const CEventNoteOff*>(p);
            // A note-off whose note-on lies before the range is left out, as its note-on is not
            // copied either.
            bCopy = !bSkipNotes && pOff->GetNoteOn() != nullptr &&
                    pOff->GetNoteOn()->m_nTime >= nFromTick;
        } else {
            bCopy = true;
        }
        if (!bCopy) {
            continue;
        }
        CEvent* pCopy = p->Clone(pUndo, this, nOffset);
        if (pMap != nullptr && p->IsNotePairPart()) {
            (*pMap)[p] = pCopy;
        }
        if (p->IsNoteOn()) {
            copiedOns.push_back(static_cast<const CEventNoteOn*>(p));
        }
    }
    if (pMap == nullptr || bSkipNotes) {
        return;
    }
    for (const CEventNoteOn* pOn : copiedOns) {
        PairCopies(pUndo, pOn, *pMap, true);
    }
}

// Moves the events at or after nFromTick by nDelta. With bKeepNotes the note-ons and note-offs
// stay where they are while the rest moves.
void CEventStream::ShiftTimes(CUndoManager* pUndo, int nFromTick, int nDelta, bool bKeepNotes) {
    if (nDelta == 0) {
        return;
    }
    if (nDelta > 0) {
        // Against the direction of the move: every move stays inside the ordered part.
        CEvent* p = m_pLast;
        // With events at 100 and 200 and a shift of 150, going forward would put the first at 250,
        // behind the second, where the walk would meet it and shift it again. From the back, 200
        // becomes 350 before 100 becomes 250.
        while (p != nullptr && p->m_nTime >= nFromTick) {
            CEvent* pPrev = p->m_pPrev;
            if (!(bKeepNotes && p->IsNoteOnOrOff())) {
                p->Reposition(pUndo, p->m_nTime + nDelta);
            }
            p = pPrev;
        }
        return;
    }
    CEvent* p = m_pFirst;
    while (p != nullptr && p->m_nTime < nFromTick) {
        p = p->m_pNext;
    }
    // An earlier move runs front to back for the same reason, with the next event fetched before
    // Reposition can relink this one.
    while (p != nullptr) {
        CEvent* pNext = p->m_pNext;
        if (!(bKeepNotes && p->IsNoteOnOrOff())) {
            p->Reposition(pUndo, p->m_nTime + nDelta);
        }
        p = pNext;
    }
}

// Clears the ticks from nFromTick up to but not including nToTick. With bKeepState the last event
// of each state survives, moved to nFromTick, so that what follows the range still finds that
// state set.
void CEventStream::DeleteRange(CUndoManager* pUndo, int nFromTick, int nToTick, bool bSkipNotes,
                               bool bKeepState) {
    // Once no paired note ends at or before its own start, a paired note-off at exactly nFromTick
    // must belong to a note that began earlier, and the loop can leave it alone. This lengthens
    // such notes in the whole stream, even outside the range and with bSkipNotes.
    FixZeroLengthNotes(pUndo);
    std::vector<CEvent*> kept;
    CEvent* p = m_pFirst;
    while (p != nullptr && p->m_nTime < nToTick) {
        CEvent* pNext = p->m_pNext;
        if ((bSkipNotes && p->IsNote()) || p->m_nTime < nFromTick ||
            (p->IsNoteOff() && p->m_nTime == nFromTick)) {
            p = pNext;
            continue;
        }
        if (bKeepState && p->IsStateEvent()) {
            // Of each state only the last event of the range stays.
            for (auto it = kept.begin(); it != kept.end(); ++it) {
                // For a range from 480 to 960 with two events of one state at 500 and 700, the
                // first is moved to 480 and kept; on reaching 700 it is deleted and the second
                // takes its place at 480.
                if ((*it)->IsSameStateAs(p)) {
                    CEvent* pEarlier = *it;
                    kept.erase(it);
                    pEarlier->Delete(pUndo);
                    break;
                }
            }
            p->SetTime(pUndo, nFromTick, true);
            kept.push_back(p);
            p = pNext;
            continue;
        }
        if (p->IsNoteOff()) {
            // A note that began before the range ends where the range starts: deleting its
            // note-off would leave the note-on sounding without end.
            const CEventNoteOn* pOn = static_cast<CEventNoteOff*>(p)->GetNoteOn();
            // With a range from 480 to 960, a note from 400 to 700 becomes one from 400 to 480,
            // whereas a note from 700 to 1200 is deleted whole at its note-on.
            if (pOn != nullptr && pOn->GetTime() < nFromTick) {
                p->SetTime(pUndo, nFromTick, true);
                p = pNext;
                continue;
            }
        }
        if (p->IsNoteOn()) {
            const CEvent* pOff = static_cast<CEventNoteOn*>(p)->GetNoteOff();
            // Deleting a note-on deletes its note-off first, so when the note-off is the next
            // event the walk has to step past it beforehand.
            if (pOff != nullptr && pOff == pNext) {
                pNext = pNext->m_pNext;
            }
        }
        p->Delete(pUndo);
        p = pNext;
    }
}

// Gives each paired note whose note-off is not after its note-on a length of 15 ticks: a note with
// both at 480 ends at 495. Unpaired note-ons are left as they are.
void CEventStream::FixZeroLengthNotes(CUndoManager* pUndo) {
    std::vector<CEventNoteOn*> notes;
    for (CEvent* p = m_pFirst; p != nullptr; p = p->m_pNext) {
        if (p->IsNoteOn()) {
            auto* pOn = static_cast<CEventNoteOn*>(p);
            if (pOn->GetNoteOff() != nullptr && pOn->GetNoteOff()->GetTime() <= pOn->GetTime()) {
                notes.push_back(pOn);
            }
        }
    }
    // The notes are collected first, because moving a note-off during the walk could change the
    // chain being followed.
    for (CEventNoteOn* pOn : notes) {
        pOn->GetNoteOff()->SetTime(pUndo, pOn->GetTime() + 15, true);
    }
}

// The range includes nToTick, unlike DeleteRange. A null pClass accepts CEventContinuous and
// classes derived from it, while a given class must match exactly; nSubKind 0 accepts each
// sub-kind, and another value matches only continuous events of that subtype.
void CEventStream::DeleteEventsOfKindInRange(CUndoManager* pUndo, const CRuntimeClass* pClass,
                                             int nSubKind, int nFromTick, int nToTick) {
    if (m_pFirst == nullptr) {
        return;
    }
    // Zero stands for the tick of the last event, so it cannot be used to ask for tick 0 alone.
    if (nToTick == 0) {
        nToTick = m_pLast->m_nTime;
    }
    CEvent* p = m_pFirst;
    while (p != nullptr && p->m_nTime <= nToTick) {
        CEvent* pNext = p->m_pNext;
        const bool bClass =
            pClass != nullptr ? p->IsExactly(pClass) : p->IsKindOf(RUNTIME_CLASS(CEventContinuous));
        bool bKind = nSubKind == 0;
        if (!bKind && p->IsKindOf(RUNTIME_CLASS(CEventContinuous))) {
            bKind = static_cast<CEventContinuous*>(p)->GetSubType() == nSubKind;
        }
        if (p->m_nTime >= nFromTick && bClass && bKind) {
            if (p->IsNoteOn() && static_cast<CEventNoteOn*>(p)->GetNoteOff() == pNext) {
                pNext = pNext->m_pNext;
            }
            p->Delete(pUndo);
        }
        p = pNext;
    }
}

void CEventStream::MoveStateEventsAtTickToStart(CUndoManager* pUndo, int nTick) {
    std::vector<CEvent*> moving;
    for (CEvent* p = m_pFirst; p != nullptr && p->m_nTime <= nTick; p = p->m_pNext) {
        if (p->m_nTime == nTick && p->IsStateEvent()) {
            moving.push_back(p);
        }
    }
    for (CEvent* p : moving) {
        // m_pFirst is read anew for each move, since the previous one may have changed the first
        // event. State events already at the start are not removed.
        p->RepositionNear(pUndo, 0, m_pFirst);
    }
}

// Events before tick 0 count as being at the start too. They are collected first, so that the walk
// does not follow links that Reposition changes.
void CEventStream::MoveStartStateEventsToTick(CUndoManager* pUndo, int nTick) {
    std::vector<CEvent*> moving;
    for (CEvent* p = m_pFirst; p != nullptr && p->m_nTime <= 0; p = p->m_pNext) {
        if (p->IsStateEvent()) {
            moving.push_back(p);
        }
    }
    for (CEvent* p : moving) {
        p->Reposition(pUndo, nTick);
    }
}

CEvent* CEventStream::FindFirstEventOfClass(const CRuntimeClass* pClass) const {
    for (CEvent* p = m_pFirst; p != nullptr; p = p->m_pNext) {
        if (p->IsKindOf(pClass)) {
            return p;
        }
    }
    return nullptr;
}

// Searches only forward from the hint, so the hint must not lie past the event wanted: with a hint
// at 960 and nTick 480, an event at 500 is not found.
CEvent* CEventStream::FindEventOfClassAtOrAfter(const CRuntimeClass* pClass, int nTick,
                                                CEvent* pHint) const {
    CEvent* p = pHint != nullptr ? pHint : m_pFirst;
    if (p != nullptr && !p->IsKindOf(pClass)) {
        p = p->FindNextEventOfClass(pClass);
    }
    while (p != nullptr && p->m_nTime < nTick) {
        p = p->FindNextEventOfClass(pClass);
    }
    return p;
}

// The hint only shortens the walk and does not change the result, as the search goes both ways
// from it; a hint that belongs to another stream is ignored.
CEvent* CEventStream::FindFirstAtOrAfter(int nTick, CEvent* pHint) const {
    if (pHint == nullptr || pHint->m_pStream != this) {
        CEvent* p = m_pFirst;
        while (p != nullptr && p->m_nTime < nTick) {
            p = p->m_pNext;
        }
        return p;
    }
    CEvent* p = pHint;
    if (p->m_nTime >= nTick) {
        // Goes back past the other events of the same tick as well, so that the first of them is
        // returned.
        while (p->m_pPrev != nullptr && p->m_pPrev->m_nTime >= nTick) {
            p = p->m_pPrev;
        }
        return p;
    }
    while (p != nullptr && p->m_nTime < nTick) {
        p = p->m_pNext;
    }
    return p;
}

// An event at nTick itself counts too, and of several at one tick the last in the chain wins. Here
// nSubKind 0 is compared like any other value and does not accept all sub-kinds.
CEvent* CEventStream::FindLastEventOfKindBefore(const CRuntimeClass* pClass, int nSubKind,
                                                int nTick) const {
    CEvent* pFound = nullptr;
    for (CEvent* p = m_pFirst; p != nullptr && p->m_nTime <= nTick; p = p->m_pNext) {
        if (p->IsKindOf(pClass) && p->IsKindOf(RUNTIME_CLASS(CEventContinuous)) &&
            static_cast<CEventContinuous*>(p)->GetSubType() == nSubKind) {
            pFound = p;
        }
    }
    return pFound;
}

IMPLEMENT_UNDO_STATE_ROOT(CEventStream, CEventStreamUndoSnapshot)

} // namespace QV
