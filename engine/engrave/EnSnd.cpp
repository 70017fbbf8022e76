/*
 * Ties a text engraving in a slice to a sound change event in the track's stream, each pointing at
 * the other. An engraving either receives an existing event or has AttachEvent make one at the
 * slice's time. Sound settings such as bank, program and name live in the event and are passed
 * through to it, while text and font index belong to the engraving. DetachEvent cuts the link and
 * leaves the event alone, whereas Delete deletes the event as well.
 */
#include "engine/engrave/EnSnd.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <vector>

namespace QV {

IMPLEMENT_SERIAL(CEngraveInstrumentSoundChange, CEngraveTextCell, 513 | VERSIONABLE_SCHEMA)

CEngraveInstrumentSoundChange::CEngraveInstrumentSoundChange(CUndoManager* pUndo,
                                                             CTrackMeasureSlice* pSlice,
                                                             CEventInstrumentSoundChange* pEvent)
    : CEngraveTextCell(pUndo, pSlice) {
    // Needs the owner in place, because AttachEvent finds the slice through m_pOwner when pEvent
    // is null. A null event therefore means "make one", not "have none".
    AttachEvent(pUndo, pEvent);
}

CTrackMeasureSliceEngrave* CEngraveInstrumentSoundChange::Clone(CUndoManager* pUndo,
                                                                CTrackMeasureSlice* pSlice) const {
    CEventInstrumentSoundChange* pEvent = nullptr;
    if (m_pEvent != nullptr) {
        CTrack* pTrack = pSlice->GetTrack();
        CLocation location;
        pSlice->GetLocation(location);
        // The copied event takes the time of the target slice, not that of the source event.
        const int nTick = pTrack->GetConductor()->GetAbsoluteTicks(location);
        // One argument carries the bank or the channel, depending on the kind. A bank and program
        // event with bank 2 and program 5 passes 2 and 5; an event of another kind with channel 3
        // passes 3 in the bank's place.
        pEvent = new CEventInstrumentSoundChange(pUndo, nullptr, nTick, m_pEvent->GetKind(),
                                                 m_pEvent->GetKind() ==
                                                         CEventInstrumentSoundChange::kBankProgram
                                                     ? m_pEvent->GetBank()
                                                     : m_pEvent->GetChannel(),
                                                 m_pEvent->GetProgram(), nullptr, nullptr);
        // No undo manager is given, as the event is new and not yet in the stream; the insertion
        // below is what gets recorded.
        pEvent->SetName(nullptr, m_pEvent->GetName());
        pTrack->GetEventStream()->Insert(pUndo, pEvent, true);
    }
    // If the source had no event, pEvent is still null and the constructor makes a default one, so
    // the copy has an event either way.
    auto* p = new CEngraveInstrumentSoundChange(pUndo, pSlice, pEvent);
    p->CopyTextFrom(pUndo, *this);
    return p;
}

CEngraveInstrumentSoundChange*
CTrackMeasureSlice::GetOrCreateEngraveInstrumentSoundChange(CUndoManager* pUndo, bool bCreate) {
    auto* pFound = static_cast<CEngraveInstrumentSoundChange*>(
        FindEngravingOfClass(RUNTIME_CLASS(CEngraveInstrumentSoundChange)));
    if (pFound == nullptr && bCreate) {
        // The null event makes the constructor insert a default event into the track's stream, so
        // creating the engraving also changes the stream.
        auto* pNew = new CEngraveInstrumentSoundChange(pUndo, this, nullptr);
        pFound = static_cast<CEngraveInstrumentSoundChange*>(
            FindEngravingOfClass(RUNTIME_CLASS(CEngraveInstrumentSoundChange)));
        QV_ASSERT(pFound == pNew);
    }
    return pFound;
}

CEngraveInstrumentSoundChange*
CTrack::GetOrCreateEngraveInstrumentSoundChange(int nMeasure, const TIMEVALUE& time,
                                                CUndoManager* pUndo, bool bCreate) {
    CTrackMeasureSlice* pSlice = GetSliceAt(nMeasure, time, pUndo, bCreate, true);
    // GetSliceAt may give no slice, which is answered with null.
    return pSlice != nullptr ? pSlice->GetOrCreateEngraveInstrumentSoundChange(pUndo, bCreate)
                             : nullptr;
}

void CEngraveInstrumentSoundChange::AttachEvent(CUndoManager* pUndo,
                                                CEventInstrumentSoundChange* pEvent) {
    // The event is made outside its stream and inserted here, so that the application
    // hears of it only once it is linked.
    if (pEvent == nullptr) {
        QV_ASSERT(m_pOwner != nullptr && m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice)));
        auto* pSlice = static_cast<CTrackMeasureSlice*>(m_pOwner);
        CTrack* pTrack = pSlice->GetTrack();
        CLocation location;
        pSlice->GetLocation(location);
        const int nTick = pTrack->GetConductor()->GetAbsoluteTicks(location);
        pEvent = new CEventInstrumentSoundChange(pUndo, nullptr, nTick, 0, 0, 0, nullptr, nullptr);
        pTrack->GetEventStream()->Insert(pUndo, pEvent, true);
    }
    // The callers here attach only while m_pEvent is null, so there is no earlier event to
    // release. The notification comes last, when both pointers are set, and is also sent for an
    // event that was already in the stream.
    SaveUndoState(pUndo);
    m_pEvent = pEvent;
    pEvent->SetEngraving(pUndo, this);
    CallAppNotify(kAppNotifyEventCreated, pEvent, 0);
}

void CEngraveInstrumentSoundChange::DetachEvent(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    // The event forgets this engraving too, so that neither side keeps a link to the other.
    if (m_pEvent != nullptr && m_pEvent->GetEngraving() == this) {
        m_pEvent->SetEngraving(pUndo, nullptr);
    }
    m_pEvent = nullptr;
}

void CEngraveInstrumentSoundChange::SetText(CUndoManager* pUndo, const std::string& text) {
    PrepareChange(pUndo);
    m_text = text;
}

void CEngraveInstrumentSoundChange::SetFontIndex(CUndoManager* pUndo, int nFontIndex) {
    PrepareChange(pUndo);
    m_nFontIndex = nFontIndex;
}

void CEngraveInstrumentSoundChange::SetProgram(CUndoManager* pUndo, int nBank, int nProgram) {
    // The event receives pUndo and the new values; the engraving records nothing, as none of its
    // own fields change. Without an event the values are dropped, yet the engraving is still
    // marked. The setters below work the same way.
    if (m_pEvent != nullptr) {
        m_pEvent->SetBankProgram(pUndo, nBank, nProgram);
    }
    SetNeedsEngraving();
}

void CEngraveInstrumentSoundChange::SetKeySwitch(CUndoManager* pUndo, int nPitch) {
    if (m_pEvent != nullptr) {
        m_pEvent->SetKeySwitch(pUndo, nPitch);
    }
    SetNeedsEngraving();
}

void CEngraveInstrumentSoundChange::SetChannel(CUndoManager* pUndo, int nChannel) {
    if (m_pEvent != nullptr) {
        m_pEvent->SetChannelSwitch(pUndo, nChannel);
    }
    SetNeedsEngraving();
}

void CEngraveInstrumentSoundChange::SetKind(CUndoManager* pUndo, int nKind) {
    if (m_pEvent != nullptr) {
        m_pEvent->SetKind(pUndo, nKind);
    }
    SetNeedsEngraving();
}

void CEngraveInstrumentSoundChange::SetName(CUndoManager* pUndo, const std::string& name) {
    if (m_pEvent != nullptr) {
        m_pEvent->SetName(pUndo, name);
    }
    SetNeedsEngraving();
}

void CEngraveInstrumentSoundChange::GetProgram(int& nBank, int& nProgram) const {
    // Both results are written in either case. Bank 0 and program 0 may thus be real values or
    // mean that no event is attached.
    nBank = m_pEvent != nullptr ? m_pEvent->GetBank() : 0;
    nProgram = m_pEvent != nullptr ? m_pEvent->GetProgram() : 0;
}

int CEngraveInstrumentSoundChange::GetKeySwitch() const {
    return m_pEvent != nullptr ? m_pEvent->GetKey() : 0;
}

int CEngraveInstrumentSoundChange::GetChannel() const {
    return m_pEvent != nullptr ? m_pEvent->GetChannel() : 0;
}

int CEngraveInstrumentSoundChange::GetKind() const {
    return m_pEvent != nullptr ? m_pEvent->GetKind() : 0;
}

std::string CEngraveInstrumentSoundChange::GetName() const {
    return m_pEvent != nullptr ? m_pEvent->GetName() : std::string();
}

void EngraveInstrumentSoundChanges(CTrack* pTrack, CUndoManager* pUndo) {
    // Events are gathered first, so that making slices and engravings, or the application's
    // response to the notification, cannot disturb the walk through the stream.
    std::vector<CEventInstrumentSoundChange*> events;
    for (CEvent* p = pTrack->GetEventStream()->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
            auto* pChange = static_cast<CEventInstrumentSoundChange*>(p);
            // Events that already have an engraving are passed over, so running this again adds
            // nothing for them.
            if (pChange->GetEngraving() == nullptr) {
                events.push_back(pChange);
            }
        }
    }
    for (CEventInstrumentSoundChange* pEvent : events) {
        CLocation location;
        pTrack->GetConductor()->TicksToLocation(pEvent->GetTime(), location);
        CTrackMeasureSlice* pSlice =
            pTrack->GetSliceAt(location.m_nMeasure, location.m_offset, pUndo, true, true);
        // A slice shows one sound change: an engraving already there takes the event when it
        // has none, and otherwise the event plays without a second engraving.
        CEngraveInstrumentSoundChange* pExisting =
            pSlice->GetOrCreateEngraveInstrumentSoundChange(pUndo, false);
        // When two new events fall on one slice, the first gets the engraving and the second finds
        // it occupied. The second stays in the stream without an engraving, and a later run meets
        // it again with the same result.
        if (pExisting == nullptr) {
            // The pointer is not kept, because the constructor already gives the engraving to the
            // slice.
            new CEngraveInstrumentSoundChange(pUndo, pSlice, pEvent);
        } else if (pExisting->GetEvent() == nullptr) {
            pExisting->AttachEvent(pUndo, pEvent);
        }
    }
}

void CEngraveInstrumentSoundChange::Serialize(CArchive& ar) {
    CEngraveTextCell::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pEvent;
    } else {
        ar >> m_pEvent;
    }
}

void CEngraveInstrumentSoundChange::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    // The local pointer is needed because SetEvent clears m_pEvent. Both links are cut before the
    // event is deleted, so neither object refers to the other by then.
    if (CEventInstrumentSoundChange* pEvent = m_pEvent) {
        SetEvent(pUndo, nullptr);
        pEvent->SetEngraving(pUndo, nullptr);
        pEvent->Delete(pUndo);
    }
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

bool CEngraveInstrumentSoundChange::IsHiddenBy(const CStaffDescription*,
                                               const CEngravingFilter* pFilter) const {
    // An engraving with text of its own stays visible even when the filter hides sound changes.
    return pFilter != nullptr && pFilter->m_bHideSoundChanges != 0 && m_text.empty();
}

IMPLEMENT_UNDO_STATE(CEngraveInstrumentSoundChange, CEngraveTextCell,
                     CEngraveInstrumentSoundChangeUndoSnapshot)

void CEngraveInstrumentSoundChange::SetEvent(CUndoManager* pUndo,
                                             CEventInstrumentSoundChange* pEvent) {
    // Changes this side of the link only; the caller looks after the event's pointer, as Delete
    // does.
    SaveUndoState(pUndo);
    m_pEvent = pEvent;
}

bool CEngraveInstrumentSoundChange::GetEarliestNoteStart(int& nTick) const {
    // On false, here or at the end, nTick keeps the caller's value, so the result must be checked
    // before using it.
    if (m_pOwner == nullptr || !m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice))) {
        return false;
    }
    const auto* pSlice = static_cast<const CTrackMeasureSlice*>(m_pOwner);
    bool bFound = false;
    for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        // Notes without an event are left out of the comparison.
        if (p->GetEvent() == nullptr) {
            continue;
        }
        const int nAttack = p->GetAttackTick();
        // The first note counts whatever nTick held before; after that only an earlier attack
        // replaces it. Attacks at 480, 470 and 490 give 470.
        if (!bFound || nAttack < nTick) {
            nTick = nAttack;
            bFound = true;
        }
    }
    return bFound;
}

} // namespace QV
