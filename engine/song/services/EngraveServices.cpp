/*
 * Keeps the engraving records that tie a track's events to places in its measures: notes,
 * ornaments, spanning objects, texts, beam groups and articulations. A record points to the
 * position that owns it, and a change travels through that owner to mark its measure for
 * engraving. The note records of one event form a doubly linked chain, so that one event can show
 * as several pieces. Undoable changes save the record's state before they write, because
 * ExchangeUndoData must copy the old values into the snapshot. Serialize reads its fields in the
 * order in which it writes them.
 */
#include "engine/song/services/EngraveServices.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/services/NotationServices.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "platform/core/Archive.h"

#include <cstdint>

namespace QV {

// ---------------------------------------------------------------------------------------
// CEngrave

IMPLEMENT_SERIAL(CEngrave, CObject, 513 | VERSIONABLE_SCHEMA)

CEngrave::CEngrave() = default;

CEngrave::CEngrave(CUndoManager* pUndo) : CUndoObj(pUndo) {}

void CEngrave::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pOwner;
    } else {
        ar >> m_pOwner;
    }
}

// A kind that shows a notation object overrides this together with GetNotationObject. Delete calls
// it only when the getter returns an object, so kinds with neither override do not get here from
// there.
void CEngrave::SetNotationObject(CNotation*) {
    QV_ASSERT(false);
}

CNotation* CEngrave::GetNotationObject() const {
    return nullptr;
}

void CEngrave::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    // Marked while the owner is still set, since the measure is found through it.
    SetNeedsEngraving();
    if (GetNotationObject() != nullptr) {
        SetNotationObject(nullptr);
    }
    // With bRemoveFromOwner false the owner is not told, and taking the record out of its lists is
    // left to the caller.
    if (bRemoveFromOwner && m_pOwner != nullptr) {
        m_pOwner->RemoveEngraving(pUndo, this);
    }
    UndoableDelete(pUndo);
}

CTrackMeasure* CEngrave::GetTrackMeasure() const {
    QV_ASSERT(m_pOwner != nullptr);
    return m_pOwner->GetTrackMeasure();
}

// Must be called before a field is written, since the state saved here is the one undo returns to.
void CEngrave::PrepareChange(CUndoManager* pUndo) {
    SetNeedsEngraving();
    SaveUndoState(pUndo);
}

// Does nothing here; records that hold a time of their own, such as a note's release or a free
// text's place, override it.
void CEngrave::ScaleTime(CUndoManager*, int, int) {}

bool CEngrave::IsNote() const {
    return false;
}

bool CEngrave::IsTrackMeasureSliceEngrave() const {
    return false;
}

// Second half of a delayed mark: OnUndoKindChanged only sets the flag, and this passes it on to
// the measure the caller supplies. The flag is cleared even when that measure is null.
void CEngrave::FlushPendingEngraving(CTrackMeasure* pMeasure) {
    if (m_bPendingEngraving != 0 && pMeasure != nullptr) {
        pMeasure->SetNeedsEngraving(true, true);
    }
    m_bPendingEngraving = 0;
}

CUndoSnapshot* CEngrave::CreateUndoSnapshot() {
    return new CEngraveUndoSnapshot;
}

// True for bSave copies the record into the snapshot, false copies the snapshot back. A derived
// class calls its base first and then casts to its own snapshot type, so a class that overrides
// this needs a matching CreateUndoSnapshot.
void CEngrave::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CEngraveUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pOwner = m_pOwner;
    } else {
        m_pOwner = p->m_pOwner;
    }
}

void CEngrave::OnUndoKindChanged(int) {
    m_bPendingEngraving = 1;
}

// Sets only the pointer to the owner; the owner's lists are not changed here.
void CEngrave::SetOwner(CUndoManager* pUndo, CTrackPosition* pOwner) {
    SaveUndoState(pUndo);
    m_pOwner = pOwner;
}

// Does nothing without an owner, so a record can be changed before it is placed, whereas
// GetTrackMeasure asserts that there is one.
void CEngrave::SetNeedsEngraving() {
    if (m_pOwner != nullptr) {
        m_pOwner->GetTrackMeasure()->SetNeedsEngraving(true, true);
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveManyToOneEvent

IMPLEMENT_SERIAL(CEngraveManyToOneEvent, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveManyToOneEvent::CEngraveManyToOneEvent() = default;

// A null event leaves the record unlinked. The call in this constructor runs this class's SetEvent
// even for a derived record, so the CEngraveNote constructors that need location order pass null
// and link themselves later.
CEngraveManyToOneEvent::CEngraveManyToOneEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent)
    : CEngrave(pUndo) {
    if (pEvent != nullptr) {
        SetEvent(pUndo, pEvent);
    }
}

void CEngraveManyToOneEvent::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        // The chain is stored as plain pointers and read back as it stood, so loading does not go
        // through SetEvent.
        ar << m_pEvent;
        ar << m_pNextEngrave;
        ar << m_pPrevEngrave;
    } else {
        ar >> m_pEvent;
        ar >> m_pNextEngrave;
        ar >> m_pPrevEngrave;
    }
}

// Puts the record at the head of the event's chain, whatever its location: with A, B in the chain,
// adding C gives C, A, B. The record must have no event yet, and pEvent must not be null.
void CEngraveManyToOneEvent::SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) {
    SaveUndoState(pUndo);
    QV_ASSERT(m_pEvent == nullptr);
    m_pEvent = pEvent;
    CEngraveManyToOneEvent* pOldFirst = pEvent->GetFirstEngrave();
    m_pNextEngrave = pOldFirst;
    m_pPrevEngrave = nullptr;
    pEvent->SetFirstEngrave(pUndo, this);
    if (pOldFirst != nullptr) {
        pOldFirst->SaveUndoState(pUndo);
        pOldFirst->m_pPrevEngrave = this;
    }
}

// Passing true means that deleting an event's last engraving deletes the event as well.
void CEngraveManyToOneEvent::Delete(CUndoManager* pUndo, bool bRemoveFromOwner) {
    DetachFromEvent(pUndo, true);
    CEngrave::Delete(pUndo, bRemoveFromOwner);
}

// Cuts the record out of the chain and closes the gap. From A, B, C, detaching B joins A and C,
// and detaching A makes B the event's first. Detaching the only record deletes the event when
// bDeleteEventIfLast is set, and otherwise leaves the event with no engraving.
void CEngraveManyToOneEvent::DetachFromEvent(CUndoManager* pUndo, bool bDeleteEventIfLast) {
    SaveUndoState(pUndo);
    if (m_pEvent == nullptr) {
        return;
    }
    if (m_pPrevEngrave != nullptr) {
        m_pPrevEngrave->SaveUndoState(pUndo);
        m_pPrevEngrave->m_pNextEngrave = m_pNextEngrave;
    } else {
        QV_ASSERT(m_pEvent->GetFirstEngrave() == this);
        if (m_pNextEngrave == nullptr && bDeleteEventIfLast) {
            CEventOneToManyEngrave* pEvent = m_pEvent;
            // Both sides of the link are cut before the event is deleted, so that neither still
            // points to the other while its Delete runs.
            pEvent->SetFirstEngrave(pUndo, nullptr);
            m_pEvent = nullptr;
            pEvent->Delete(pUndo);
            return;
        }
        m_pEvent->SetFirstEngrave(pUndo, m_pNextEngrave);
    }
    if (m_pNextEngrave != nullptr) {
        // The neighbour's links change as well, so its state is saved too; otherwise undo would
        // restore this record but not the chain around it.
        m_pNextEngrave->SaveUndoState(pUndo);
        m_pNextEngrave->m_pPrevEngrave = m_pPrevEngrave;
    }
    m_pEvent = nullptr;
    m_pNextEngrave = nullptr;
    m_pPrevEngrave = nullptr;
}

CUndoSnapshot* CEngraveManyToOneEvent::CreateUndoSnapshot() {
    return new CEngraveManyToOneEventUndoSnapshot;
}

void CEngraveManyToOneEvent::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveManyToOneEventUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pEvent = m_pEvent;
        p->m_pNextEngrave = m_pNextEngrave;
        p->m_pPrevEngrave = m_pPrevEngrave;
    } else {
        m_pEvent = p->m_pEvent;
        m_pNextEngrave = p->m_pNextEngrave;
        m_pPrevEngrave = p->m_pPrevEngrave;
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveNote

IMPLEMENT_SERIAL(CEngraveNote, CEngraveManyToOneEvent, 513 | VERSIONABLE_SCHEMA)

CEngraveNote::CEngraveNote() = default;

// The base constructor links the record at the head of the chain, not by location. The location is
// kept in the record because there is no slice to ask.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent,
                           const CLocation& location)
    : CEngraveManyToOneEvent(pUndo, pEvent), m_location(location) {}

CEngraveNote::CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                           const CLocation& release, CEventNoteOn* pNoteOn, int nVoice)
    : CEngraveManyToOneEvent(pUndo, nullptr), m_nVoice(nVoice), m_release(release) {
    // The chain place comes from the slice's location, the slice place from the pitch.
    m_pOwner = pSlice;
    SetEvent(pUndo, pNoteOn);
    pSlice->AddEngravingTo(pUndo, this, false);
    pSlice->GetTrackMeasure()->SetNeedsEngraving(true, true);
}

// Makes a new note from plain values, with its note-on and note-off, where the other slice
// constructors take a note-on that exists. The slice's track must already have an event stream.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                           const CLocation& release, int nVoice, int nPitch, int nAttackTicks,
                           int nVelocity, int nReleaseTicks, int nReleaseVelocity)
    : CEngraveManyToOneEvent(pUndo, nullptr), m_nVoice(nVoice), m_release(release) {
    // The refusal comes before any event is made, so that nothing is left behind.
    if (pSlice->FindNote(nPitch, nVoice) != nullptr) {
        ThrowNotationError(kOverlappingNoteError, kOverlappingNoteText);
    }
    CTrackMeasure* pMeasure = pSlice->GetTrackMeasure();
    pMeasure->SetNeedsEngraving(true, true);
    CTrack* pTrack = pMeasure->GetTrack();
    QV_ASSERT(pTrack != nullptr && pTrack->GetEventStream() != nullptr);
    CEventStream* pStream = pTrack->GetEventStream();
    auto* pOn =
        new CEventNoteOn(pUndo, pStream, this, pTrack, nPitch, nAttackTicks, nVelocity, true);
    // The note-off is built from the note-on, so it has to come second.
    new CEventNoteOff(pUndo, pOn, pStream, nReleaseTicks, true, nReleaseVelocity);
    pSlice->AddEngraving(pUndo, this);
}

// Copies a piece into another slice. Without pNoteOn the copy joins the source's event as one more
// piece of its chain; with one it belongs to that event instead. The tie flag is not taken from
// the source.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                           const CEngraveNote* pSource, CEventNoteOn* pNoteOn, bool bShiftRelease,
                           int nTickOffset)
    : CEngraveManyToOneEvent(pUndo, nullptr), m_nVoice(pSource->m_nVoice),
      m_release(pSource->m_release), m_bNotationOnly(pSource->m_bNotationOnly) {
    CEventNoteOn* pOn = pNoteOn != nullptr ? pNoteOn : pSource->GetNoteOn();
    // The assertion that the pitch is not in the slice yet applies only where the slice's time has
    // no grace part.
    if (pSlice->m_time.m_nGrace == 0) {
        QV_ASSERT(pSlice->FindNote(pOn->GetPitch(), 3) == nullptr);
    }
    if (bShiftRelease) {
        if (CConductor* pConductor = pSlice->GetConductor()) {
            // The shift is made in ticks and turned back into a location by the conductor, which
            // finds the measure when the release crosses a barline. A release at tick 1000 with an
            // offset of 480 becomes the location of tick 1480. Without a conductor the source's
            // release stays.
            pConductor->TicksToLocation(
                pConductor->GetAbsoluteTicks(pSource->m_release) + nTickOffset, m_release);
        }
    }
    // The owner comes before SetEvent, which orders the chain by GetLocation; without a slice that
    // would return m_location.
    m_pOwner = pSlice;
    SetEvent(pUndo, pOn);
    pSlice->AddEngravingTo(pUndo, this, false);
    pSlice->GetTrackMeasure()->SetNeedsEngraving(true, true);
}

void CEngraveNote::Serialize(CArchive& ar) {
    const UINT nSchema = ar.GetObjectSchema();
    CEngraveManyToOneEvent::Serialize(ar);
    if (ar.IsStoring()) {
        // Stored as a WORD, so only the low 16 bits of the voice reach the file.
        ar << static_cast<WORD>(m_nVoice);
        ar << m_release;
        ar << static_cast<BYTE>(m_bTiedFromPrevious);
        ar << static_cast<BYTE>(m_bNotationOnly);
        // This null object fills the place that the ReadObject call at the end of loading reads.
        ar << static_cast<const CObject*>(nullptr);
        return;
    }
    WORD wVoice = 0;
    ar >> wVoice;
    m_nVoice = wVoice;
    ar >> m_release;
    // Schemas up to 209 hold two note pointers where later ones hold the tie flag, and a first
    // pointer that is set counts as tied. The second is read only to move the archive past it.
    if (nSchema <= 209) {
        CEngraveNote* pFirst = nullptr;
        CEngraveNote* pSecond = nullptr;
        ar >> pFirst;
        ar >> pSecond;
        m_bTiedFromPrevious = pFirst != nullptr ? 1 : 0;
    } else {
        BYTE b = 0;
        ar >> b;
        m_bTiedFromPrevious = b;
    }
    // Schemas before 495 have no byte for this flag, and their notes get 1.
    if (nSchema >= 495) {
        BYTE b = 0;
        ar >> b;
        m_bNotationOnly = b;
    } else {
        m_bNotationOnly = 1;
    }
    // The note-head engravings come with the engraving records; none is written here.
    if (ar.ReadObject(nullptr) != nullptr) {
        throw CArchiveException(CArchiveException::badClass, "note-head engraving");
    }
}

// The cast is unchecked, so only a note head or null may be passed. The pointer is not part of the
// undo snapshot.
void CEngraveNote::SetNotationObject(CNotation* pNotation) {
    m_pNoteHead = static_cast<CNoteHead*>(pNotation);
}

CNotation* CEngraveNote::GetNotationObject() const {
    return m_pNoteHead;
}

// Marks the measures of all the note's pieces, not just of this one, since a change to the shared
// event shows in each of them.
void CEngraveNote::PrepareChange(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    int nLastMeasure = -1;
    for (CEngraveNote* p = GetFirstEngraving(); p != nullptr; p = p->GetNextPiece()) {
        if (p->m_pOwner == nullptr) {
            continue;
        }
        CTrackMeasure* pMeasure = p->m_pOwner->GetTrackMeasure();
        // Pieces in the same measure follow each other in a chain kept in location order, so
        // comparing with the last index is enough: measures 4, 4, 5 are marked as 4 and 5.
        if (pMeasure->GetMeasureIndex() != nLastMeasure) {
            pMeasure->SetNeedsEngraving(true, true);
            nLastMeasure = pMeasure->GetMeasureIndex();
        }
    }
}

// Scales only the release's offset within its measure; the measure number stays.
void CEngraveNote::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    m_release.m_offset.Scale(nDivisor, nMultiplier);
}

// Places the record by location, where the base version puts it first, so GetLocation must already
// give its final place. With pieces in measures 1 and 3, a new one in 2 stops at the piece in 3
// and goes in before it, and one in 4 runs to the end and is appended. A piece at an equal
// location ends up after the new one.
void CEngraveNote::SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) {
    SaveUndoState(pUndo);
    QV_ASSERT(m_pEvent == nullptr);
    m_pEvent = pEvent;
    m_pNextEngrave = nullptr;
    m_pPrevEngrave = nullptr;
    CEngraveManyToOneEvent* p = pEvent->GetFirstEngrave();
    if (p == nullptr) {
        pEvent->SetFirstEngrave(pUndo, this);
        return;
    }
    const CLocation here = GetLocation();
    // The cast needs every record in this chain to be a CEngraveNote.
    while (static_cast<CEngraveNote*>(p)->GetLocation() < here) {
        if (p->m_pNextEngrave == nullptr) {
            p->SaveUndoState(pUndo);
            p->m_pNextEngrave = this;
            m_pPrevEngrave = p;
            return;
        }
        p = p->m_pNextEngrave;
    }
    CEngraveManyToOneEvent* pPrev = p->m_pPrevEngrave;
    m_pNextEngrave = p;
    m_pPrevEngrave = pPrev;
    p->SaveUndoState(pUndo);
    p->m_pPrevEngrave = this;
    if (pPrev != nullptr) {
        pPrev->SaveUndoState(pUndo);
        pPrev->m_pNextEngrave = this;
    } else {
        // Nothing stands before the new piece, so the event must now start its chain with it.
        pEvent->SetFirstEngrave(pUndo, this);
    }
}

// The record must be linked to a note-on; the pitch and the attack tick are read through here and
// have the same condition.
CEventNoteOn* CEngraveNote::GetNoteOn() const {
    QV_ASSERT(m_pEvent != nullptr && m_pEvent->IsNoteOn());
    return static_cast<CEventNoteOn*>(m_pEvent);
}

int CEngraveNote::GetPitch() const {
    return GetNoteOn()->GetPitch();
}

void CEngraveNote::SetPitch(CUndoManager* pUndo, int nPitch) {
    CEventNoteOn* pOn = GetNoteOn();
    if (pOn->GetPitch() == nPitch) {
        return;
    }
    // The pitch belongs to the event and so changes for every piece, which is why all their
    // measures are marked first.
    PrepareChange(pUndo);
    if (m_pOwner != nullptr) {
        m_pOwner->GetTrackMeasure()->SetModified();
    }
    pOn->SetPitch(pUndo, nPitch);
}

// Changes this piece alone. Pieces of one note may stand in different voices, and
// GetNextLocationInOtherVoice looks for such a change.
void CEngraveNote::SetVoice(CUndoManager* pUndo, int nVoice) {
    SaveUndoState(pUndo);
    m_nVoice = nVoice;
}

// Sets the release of this piece only; SetAsDurevadTimes sets it throughout the chain. An equal
// value saves no undo state.
void CEngraveNote::SetRelease(CUndoManager* pUndo, const CLocation& release) {
    if (release != m_release) {
        SaveUndoState(pUndo);
        m_release = release;
    }
}

void CEngraveNote::SetAsDurevadTimes(CUndoManager* pUndo, const CLocation& release, bool) {
    // The extension of a note over later measures comes with the note operations of the
    // engraving records; shortening and moving inside the existing pieces is done here.
    CLocation newRelease = release;
    const CLocation attack = GetLocation();
    // A release at or before the attack is replaced by one 15 ticks after it, so that the note
    // keeps some length. The ticks are added in the meter of the attack's measure, or in 4/4 when
    // no conductor is found.
    if (!(newRelease > attack)) {
        newRelease = attack;
        METER meter = g_meter4over4;
        if (CConductor* pConductor = m_pOwner != nullptr ? m_pOwner->GetConductor() : nullptr) {
            pConductor->GetMeter(meter, attack.m_nMeasure);
        }
        newRelease.AddTicks(15, meter);
    }
    PrepareChange(pUndo);
    CEngraveNote* p = GetLastPiece();
    while (p != nullptr) {
        // Fetched before the deletion below, which clears the links of p.
        CEngraveNote* pPrev = p->GetPreviousPiece();
        // Pieces that start at or after the new release go, and the rest take it as their own.
        // With pieces in measures 1, 2 and 3 and a release in the middle of 2, the piece in 3 is
        // deleted and the other two end there. This piece is exempt, so the event keeps an
        // engraving and is not deleted with its last one.
        if (p != this && p->GetLocation() >= newRelease) {
            p->Delete(pUndo, true);
        } else {
            p->SaveUndoState(pUndo);
            p->m_release = newRelease;
        }
        p = pPrev;
    }
}

// The slice's location wins when there is a slice; m_location serves only records outside one.
CLocation CEngraveNote::GetLocation() const {
    if (CTrackMeasureSlice* pSlice = GetTrackMeasureSlice()) {
        CLocation location;
        pSlice->GetLocation(location);
        return location;
    }
    return m_location;
}

// Null when there is no owner or the owner is another kind of position, so the result has to be
// tested.
CTrackMeasureSlice* CEngraveNote::GetTrackMeasureSlice() const {
    if (m_pOwner == nullptr || !m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice))) {
        return nullptr;
    }
    return static_cast<CTrackMeasureSlice*>(m_pOwner);
}

void CEngraveNote::MoveToSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice) {
    SaveUndoState(pUndo);
    if (m_pOwner != nullptr) {
        // The old owner removes the record while its links are still in place; they are cleared
        // afterwards, so that the new slice receives a record with no neighbours.
        m_pOwner->RemoveEngraving(pUndo, this);
    }
    m_pOwner = nullptr;
    m_pPrevNote = nullptr;
    m_pNextNote = nullptr;
    pSlice->AddEngraving(pUndo, this);
}

// Not null: a record with no earlier piece is itself the first.
CEngraveNote* CEngraveNote::GetFirstEngraving() const {
    const CEngraveNote* p = this;
    while (p->GetPreviousPiece() != nullptr) {
        p = p->GetPreviousPiece();
    }
    return const_cast<CEngraveNote*>(p);
}

CEngraveNote* CEngraveNote::GetLastPiece() const {
    const CEngraveNote* p = this;
    while (p->GetNextPiece() != nullptr) {
        p = p->GetNextPiece();
    }
    return const_cast<CEngraveNote*>(p);
}

// Searches in one direction from this piece and relies on the chain's location order to stop
// early. With pieces in measures 1, 2 and 4, a search from 1 for measure 3 passes 2 and returns
// null at 4.
CEngraveNote* CEngraveNote::FindEngravingAt(const CLocation& location) const {
    const CLocation here = GetLocation();
    if (here == location) {
        return const_cast<CEngraveNote*>(this);
    }
    if (location < here) {
        for (CEngraveNote* p = GetPreviousPiece(); p != nullptr; p = p->GetPreviousPiece()) {
            const CLocation at = p->GetLocation();
            if (at == location) {
                return p;
            }
            if (at < location) {
                return nullptr;
            }
        }
        return nullptr;
    }
    for (CEngraveNote* p = GetNextPiece(); p != nullptr; p = p->GetNextPiece()) {
        const CLocation at = p->GetLocation();
        if (at == location) {
            return p;
        }
        if (at > location) {
            return nullptr;
        }
    }
    return nullptr;
}

// Finds where the note leaves this piece's voice. For pieces in voices 1, 1, 2 the first one gets
// the location of the third; when no later piece changes voice, the answer is this piece's own
// release.
CLocation CEngraveNote::GetNextLocationInOtherVoice() const {
    for (CEngraveNote* p = GetNextPiece(); p != nullptr; p = p->GetNextPiece()) {
        if (p->m_nVoice != m_nVoice) {
            return p->GetLocation();
        }
    }
    return m_release;
}

// Looks for another note of this pitch in the slices after this one, up to but not including the
// given time, in whatever voice it stands.
CTrackMeasureSlice* CEngraveNote::FindLaterSamePitch(const TIMEVALUE& before) const {
    const CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    if (pSlice == nullptr) {
        return nullptr;
    }
    const int nPitch = GetPitch();
    for (CTrackMeasureSlice* s = pSlice->m_pLater; s != nullptr && s->m_time < before;
         s = s->m_pLater) {
        for (const CEngraveNote* p = s->m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
            // Comparing events leaves out the later pieces of this same note.
            if (p->GetPitch() == nPitch && p->m_pEvent != m_pEvent) {
                return s;
            }
        }
    }
    return nullptr;
}

void CEngraveNote::SetTiedFromPrevious(CUndoManager* pUndo, bool bTied) {
    const int nValue = bTied ? 1 : 0;
    // An unchanged flag saves no undo state and marks no measure.
    if (nValue == m_bTiedFromPrevious) {
        return;
    }
    PrepareChange(pUndo);
    m_bTiedFromPrevious = nValue;
}

void CEngraveNote::SetNotationOnly(CUndoManager* pUndo, bool bValue) {
    SaveUndoState(pUndo);
    m_bNotationOnly = bValue ? 1 : 0;
}

int CEngraveNote::GetAttackTick() const {
    return GetNoteOn()->GetTime();
}

CUndoSnapshot* CEngraveNote::CreateUndoSnapshot() {
    return new CEngraveNoteUndoSnapshot;
}

// The base keeps the links of the event's chain, and this adds the links to the neighbouring notes
// of the slice, so that undo restores both lists. A new undoable field needs a line in each
// branch.
void CEngraveNote::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngraveManyToOneEvent::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveNoteUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nVoice = m_nVoice;
        p->m_release = m_release;
        p->m_pPrevNote = m_pPrevNote;
        p->m_pNextNote = m_pNextNote;
        p->m_bTiedFromPrevious = m_bTiedFromPrevious;
        p->m_bNotationOnly = m_bNotationOnly;
    } else {
        m_nVoice = p->m_nVoice;
        m_release = p->m_release;
        m_pPrevNote = p->m_pPrevNote;
        m_pNextNote = p->m_pNextNote;
        m_bTiedFromPrevious = p->m_bTiedFromPrevious;
        m_bNotationOnly = p->m_bNotationOnly;
    }
}

// ---------------------------------------------------------------------------------------
// CTrackMeasureSliceEngrave

IMPLEMENT_SERIAL(CTrackMeasureSliceEngrave, CEngrave, 513 | VERSIONABLE_SCHEMA)

CTrackMeasureSliceEngrave* CTrackMeasureSliceEngrave::Clone(CUndoManager*,
                                                            CTrackMeasureSlice*) const {
    // Reaching this is an error: a kind that gets cloned has to override it.
    QV_ASSERT(false);
    return nullptr;
}

// Asserts instead of returning null as CEngraveNote does, so the record must be owned by a slice
// before this is called.
CTrackMeasureSlice* CTrackMeasureSliceEngrave::GetTrackMeasureSlice() const {
    QV_ASSERT(m_pOwner != nullptr && m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice)));
    return static_cast<CTrackMeasureSlice*>(m_pOwner);
}

// ---------------------------------------------------------------------------------------
// CEngraveOrnament, CEngraveGraceNoteGroup

IMPLEMENT_SERIAL(CEngraveOrnament, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveOrnament::CEngraveOrnament(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                   const CLocation& start, const CLocation& end)
    : CEngrave(pUndo), m_start(start), m_end(end) {
    // Set directly and not through SetOwner, which would save an undo state for a record that is
    // still being made.
    m_pOwner = pSlice;
    pSlice->AddEngraving(pUndo, this);
}

void CEngraveOrnament::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pNextOrnament;
        // Only the low 16 bits of the kind word are stored, so a larger value would not survive a
        // save and load.
        ar << static_cast<WORD>(m_nKindWord);
        ar << m_start << m_end;
    } else {
        ar >> m_pNextOrnament;
        WORD w = 0;
        ar >> w;
        m_nKindWord = w;
        ar >> m_start >> m_end;
    }
}

BOOL CEngraveOrnament::IncludesEnd() const {
    return FALSE;
}

int CEngraveOrnament::GetOrnamentCode() const {
    return 0;
}

// Tells the caller that the end location lies outside the range.
void CEngraveOrnament::GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const {
    start = m_start;
    end = m_end;
    bIncludesEnd = FALSE;
}

// Both ends move by the same count and keep their offsets: with nDelta 2, measures 3 to 4 become 5
// to 6. A negative count moves the ornament back.
void CEngraveOrnament::ShiftMeasures(CUndoManager* pUndo, int nDelta) {
    SaveUndoState(pUndo);
    m_start.m_nMeasure += nDelta;
    m_end.m_nMeasure += nDelta;
}

void CEngraveOrnament::SetPlaces(CUndoManager* pUndo, const CLocation& start,
                                 const CLocation& end) {
    // Only a real change saves undo state, as in CEngraveNote::SetRelease.
    if (start != m_start || end != m_end) {
        SaveUndoState(pUndo);
        m_start = start;
        m_end = end;
    }
}

CUndoSnapshot* CEngraveOrnament::CreateUndoSnapshot() {
    return new CEngraveOrnamentSnapshot;
}

void CEngraveOrnament::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveOrnamentSnapshot*>(pData);
    if (bSave) {
        p->m_pNextOrnament = m_pNextOrnament;
        p->m_nKindWord = m_nKindWord;
        p->m_start = m_start;
        p->m_end = m_end;
    } else {
        m_pNextOrnament = p->m_pNextOrnament;
        m_nKindWord = p->m_nKindWord;
        m_start = p->m_start;
        m_end = p->m_end;
    }
}

IMPLEMENT_SERIAL(CEngraveGraceNoteGroup, CEngraveOrnament, 513 | VERSIONABLE_SCHEMA)

CEngraveGraceNoteGroup::CEngraveGraceNoteGroup(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                               const CLocation& start, const CLocation& end,
                                               bool bAppoggiatura)
    : CEngraveOrnament(pUndo, pSlice, start, end), m_bAppoggiatura(bAppoggiatura ? 1 : 0) {}

// Unlike the plain ornament, the group reports its end as part of the range, so a place equal to
// m_end counts as inside.
void CEngraveGraceNoteGroup::GetRange(CLocation& start, CLocation& end, BOOL& bIncludesEnd) const {
    start = m_start;
    end = m_end;
    bIncludesEnd = TRUE;
}

void CEngraveGraceNoteGroup::Serialize(CArchive& ar) {
    CEngraveOrnament::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(m_bAppoggiatura);
    } else {
        BYTE b = 0;
        ar >> b;
        m_bAppoggiatura = b;
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveSpanningObject, CEngraveFreeText

IMPLEMENT_SERIAL(CEngraveSpanningObject, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveSpanningObject::CEngraveSpanningObject(CUndoManager* pUndo, CTrackMeasure* pMeasure)
    : CEngrave(pUndo) {
    // The owner is the measure itself and not one of its slices.
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
}

CUndoSnapshot* CEngraveSpanningObject::CreateUndoSnapshot() {
    return new CEngraveSpanningObjectUndoSnapshot;
}

void CEngraveSpanningObject::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveSpanningObjectUndoSnapshot*>(pData);
    if (bSave) {
        // The list links are saved beside the owner, so that undo restores the record's place in
        // the list as well.
        p->m_pNextObject = m_pNextObject;
        p->m_pPrevObject = m_pPrevObject;
    } else {
        m_pNextObject = p->m_pNextObject;
        m_pPrevObject = p->m_pPrevObject;
    }
}

IMPLEMENT_SERIAL(CEngraveFreeText, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveFreeText::CEngraveFreeText(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                                   const TIMEVALUE& time)
    : CEngrave(pUndo), m_time(time) {
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
}

void CEngraveFreeText::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_time;
    } else {
        ar >> m_time;
    }
}

void CEngraveFreeText::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    // Called before the scaling, so that the old time is saved and the measure is marked.
    PrepareChange(pUndo);
    m_time.Scale(nDivisor, nMultiplier);
}

CUndoSnapshot* CEngraveFreeText::CreateUndoSnapshot() {
    return new CEngraveFreeTextUndoSnapshot;
}

void CEngraveFreeText::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveFreeTextUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pNextText = m_pNextText;
        p->m_pPrevText = m_pPrevText;
        p->m_time = m_time;
    } else {
        m_pNextText = p->m_pNextText;
        m_pPrevText = p->m_pPrevText;
        m_time = p->m_time;
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveBeamGroup, CEngraveArticulation

IMPLEMENT_SERIAL(CEngraveBeamGroup, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveBeamGroup::CEngraveBeamGroup(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice)
    : CEngrave(pUndo) {
    // The owner is a slice's voice; changes still reach the measure, because the mark goes through
    // the owner's GetTrackMeasure.
    m_pOwner = pVoice;
    pVoice->AddEngraving(pUndo, this);
}

CEngraveBeamGroup::CEngraveBeamGroup(CUndoManager* pUndo, const CEngraveBeamGroup&,
                                     CTrackMeasureSliceVoice* pVoice)
    : CEngraveBeamGroup(pUndo, pVoice) {}

IMPLEMENT_SERIAL(CEngraveArticulation, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveArticulation::CEngraveArticulation(CUndoManager* pUndo, CTrackMeasureSliceVoice* pVoice)
    : CEngrave(pUndo) {
    m_pOwner = pVoice;
    pVoice->AddEngraving(pUndo, this);
}

CEngraveArticulation::CEngraveArticulation(CUndoManager* pUndo, const CEngraveArticulation&,
                                           CTrackMeasureSliceVoice* pVoice)
    : CEngraveArticulation(pUndo, pVoice) {}

// ---------------------------------------------------------------------------------------

IMPLEMENT_SERIAL(CEngravePageTextList, CUndoableObList, 513 | VERSIONABLE_SCHEMA)

BOOL EngraveSong(CUndoManager*, BOOL, CScore*, CSong* pSong, CConductor* pConductor,
                 CMidiDeviceConfig*, CDurevaDC*, void*, int* pnLayoutCount, int, int,
                 CEngravingFilter*) {
    // Returns FALSE before any measure is touched when no staff other than the conductor's is
    // visible, so the measures keep the marks they have.
    const CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
    if (pArrangement == nullptr || !pArrangement->HasVisibleNonConductorStaff()) {
        return FALSE;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
         p = pSong->GetTrackList()->GetNextTrack(pos)) {
        for (int i = 0; i < p->GetMeasureCount(); ++i) {
            // A place for which the track gives no measure is skipped.
            if (CTrackMeasure* pMeasure = p->GetMeasure(i, nullptr, false)) {
                pMeasure->SetNeedsEngraving(false, false);
            }
        }
    }
    // The count is optional. It receives the conductor's number of measures, and is left as it was
    // when FALSE is returned above.
    if (pnLayoutCount != nullptr) {
        *pnLayoutCount = pConductor->GetMeasureCount();
    }
    return TRUE;
}

} // namespace QV
