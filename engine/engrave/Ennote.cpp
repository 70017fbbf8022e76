/*
 * Implements one written piece of a note together with its optional record of display choices. The
 * pieces of one sounding note hang on a single note-on event as a chain ordered by location;
 * pitch, velocity and times live in that event and are shared, while voice, release place, tie
 * flag and head record belong to each piece. A piece also stands in a track measure slice, and it
 * has to know its place before it joins a chain that already holds pieces. State that undo must
 * bring back is saved before it changes, and many setters go through PrepareChange, which marks
 * the measures of the whole chain for engraving.
 */
#include "engine/engrave/Ennote.h"

#include "engine/song/events/Event.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

namespace QV {

// ---------------------------------------------------------------------------------------
// CEngraveNoteHead

IMPLEMENT_SERIAL(CEngraveNoteHead, CObject, 513 | VERSIONABLE_SCHEMA)

CEngraveNoteHead::CEngraveNoteHead() = default;

CEngraveNoteHead::CEngraveNoteHead(CUndoManager* pUndo) : CUndoObj(pUndo) {}

// Copies the display values only. The undo base is built from pUndo and not from the source, so
// the copy has an undo record of its own.
CEngraveNoteHead::CEngraveNoteHead(const CEngraveNoteHead& source, CUndoManager* pUndo)
    : CObject(), CUndoObj(pUndo), m_nFlags(source.m_nFlags), m_nSpelling(source.m_nSpelling),
      m_nByteField(source.m_nByteField), m_nFingerX(source.m_nFingerX),
      m_nFingerY(source.m_nFingerY), m_nWord1(source.m_nWord1), m_nWord2(source.m_nWord2),
      m_nShape(source.m_nShape) {}

// Reading has to follow the order and widths of writing exactly. Flags keep their low 16 bits and
// the three byte fields come back as 0 to 255.
void CEngraveNoteHead::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nFlags) << static_cast<WORD>(m_nSpelling);
        ar << static_cast<BYTE>(m_nByteField) << static_cast<BYTE>(m_nFingerX)
           << static_cast<BYTE>(m_nFingerY);
        ar << static_cast<WORD>(m_nWord1) << static_cast<WORD>(m_nWord2);
        ar << static_cast<WORD>(m_nShape);
        return;
    }
    const int nSchema = GetEngraveRecordSchema(ar);
    WORD w = 0;
    ar >> w;
    m_nFlags = w;
    ar >> w;
    // The cast through int16_t restores the sign: a spelling of -2 is stored as 65534 and would
    // otherwise come back as that number. The two word fields below need the same.
    m_nSpelling = static_cast<int16_t>(w);
    // Records with a schema below 445 or from 446 to 480 hold one more word here. It is read and
    // dropped so that the following bytes line up; schema 445 and those from 481 on go straight to
    // the byte fields.
    if (nSchema < 445 || (nSchema >= 446 && nSchema <= 480)) {
        ar >> w;
    }
    BYTE b = 0;
    ar >> b;
    m_nByteField = b;
    ar >> b;
    m_nFingerX = b;
    ar >> b;
    m_nFingerY = b;
    ar >> w;
    m_nWord1 = static_cast<int16_t>(w);
    ar >> w;
    m_nWord2 = static_cast<int16_t>(w);
    // The shape is stored from schema 456 on. For an older record nothing may be read here, or the
    // next object's data would be consumed.
    if (nSchema >= 456) {
        ar >> w;
        m_nShape = w;
    } else {
        m_nShape = kDefaultShape;
    }
}

// The type made here must be the one ExchangeUndoData casts to.
CUndoSnapshot* CEngraveNoteHead::CreateUndoSnapshot() {
    return new CEngraveNoteHeadUndoSnapshot;
}

// Copies the fields out when saving and back when restoring. A new field has to be added to both
// branches, or undo would leave it at its changed value.
void CEngraveNoteHead::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CEngraveNoteHeadUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nFlags = m_nFlags;
        p->m_nSpelling = m_nSpelling;
        p->m_nByteField = m_nByteField;
        p->m_nFingerX = m_nFingerX;
        p->m_nFingerY = m_nFingerY;
        p->m_nWord1 = m_nWord1;
        p->m_nWord2 = m_nWord2;
        p->m_nShape = m_nShape;
    } else {
        m_nFlags = p->m_nFlags;
        m_nSpelling = p->m_nSpelling;
        m_nByteField = p->m_nByteField;
        m_nFingerX = p->m_nFingerX;
        m_nFingerY = p->m_nFingerY;
        m_nWord1 = p->m_nWord1;
        m_nWord2 = p->m_nWord2;
        m_nShape = p->m_nShape;
    }
}

// ---------------------------------------------------------------------------------------
// CEngraveNote

IMPLEMENT_SERIAL(CEngraveNote, CEngraveManyToOneEvent, 513 | VERSIONABLE_SCHEMA)

CEngraveNote::CEngraveNote() = default;

// Places the piece by a plain location instead of a slice. GetLocation answers m_location for as
// long as no slice owns the piece.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent,
                           const CLocation& location)
    : CEngraveManyToOneEvent(pUndo, pEvent), m_location(location) {}

CEngraveNote::CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                           const CLocation& release, CEventNoteOn* pNoteOn, int nVoice)
    : CEngraveManyToOneEvent(pUndo, nullptr), m_release(release), m_nVoice(nVoice) {
    // The chain place comes from the slice's location, the slice place from the pitch.
    m_pOwner = pSlice;
    // SetEvent sorts the piece into the chain through GetLocation, which asks the owner. Without
    // the owner set first it would compare m_location instead. AddEngravingTo follows because
    // GetPitch works only once the event is known.
    SetEvent(pUndo, pNoteOn);
    pSlice->AddEngravingTo(pUndo, this, false);
    pSlice->GetTrackMeasure()->SetNeedsEngraving(true, true);
}

// Makes a new sounding note: a note-on and a note-off in the track's event stream, with this piece
// as its notation. Throws when the slice already has a note that FindNote matches for the pitch
// and voice.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                           const CLocation& release, int nVoice, int nPitch, int nAttackTicks,
                           int nVelocity, int nReleaseTicks, int nReleaseVelocity)
    : CEngraveManyToOneEvent(pUndo, nullptr), m_release(release), m_nVoice(nVoice) {
    // The refusal comes before any event is made, so that nothing is left behind.
    if (pSlice->FindNote(nPitch, nVoice) != nullptr) {
        ThrowNotationError(kOverlappingNoteError, kOverlappingNoteText);
    }
    CTrackMeasure* pMeasure = pSlice->GetTrackMeasure();
    pMeasure->SetNeedsEngraving(true, true);
    CTrack* pTrack = pMeasure->GetTrack();
    // The slice's measure must belong to a track with an event stream, since both events are
    // created in that stream.
    QV_ASSERT(pTrack != nullptr && pTrack->GetEventStream() != nullptr);
    CEventStream* pStream = pTrack->GetEventStream();
    auto* pOn =
        new CEventNoteOn(pUndo, pStream, this, pTrack, nPitch, nAttackTicks, nVelocity, true);
    new CEventNoteOff(pUndo, pOn, pStream, nReleaseTicks, true, nReleaseVelocity);
    // Comes after the events are made, because the place within the slice depends on the pitch and
    // the pitch is read from the note-on.
    pSlice->AddEngraving(pUndo, this);
}

// Copies a piece into another slice. With pNoteOn null the copy joins the source's own chain as a
// further piece; otherwise it joins the chain of the given event. Voice, release and the
// notation-only value are taken over, the tie flag is not.
CEngraveNote::CEngraveNote(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                           const CEngraveNote* pSource, CEventNoteOn* pNoteOn, bool bShiftRelease,
                           int nTickOffset)
    : CEngraveManyToOneEvent(pUndo, nullptr), m_release(pSource->m_release),
      m_nVoice(pSource->m_nVoice), m_bNotationOnly(pSource->m_bNotationOnly) {
    CEventNoteOn* pOn = pNoteOn != nullptr ? pNoteOn : pSource->GetNoteOn();
    if (pSlice->m_time.m_nGrace == 0) {
        QV_ASSERT(pSlice->FindNote(pOn->GetPitch(), 3) == nullptr);
    }
    if (bShiftRelease) {
        // The source's release is a place in the source's song (another song for the
        // clipboard), the shifted one a place in this slice's.
        if (CConductor* pConductor = pSlice->GetConductor()) {
            // Goes through absolute ticks because the two conductors may divide time differently.
            // A release at tick 1920 by the source's conductor with an offset of 960 becomes
            // whatever location tick 2880 has in the target's. A source without a conductor is
            // measured by the target's; if the slice has none, the release stays as copied.
            const CConductor* pFrom = pSource->GetConductor();
            pConductor->TicksToLocation(
                (pFrom != nullptr ? pFrom : pConductor)->GetAbsoluteTicks(pSource->m_release) +
                    nTickOffset,
                m_release);
        }
    }
    if (pSource->m_pNoteHeadEngraving != nullptr) {
        // Each piece owns its head record and deletes it, so the record is duplicated, not shared.
        // It has to exist before SetEvent, which may write the previous piece's spelling into it.
        m_pNoteHeadEngraving = new CEngraveNoteHead(*pSource->m_pNoteHeadEngraving, pUndo);
    }
    m_pOwner = pSlice;
    SetEvent(pUndo, pOn);
    pSlice->AddEngravingTo(pUndo, this, false);
    pSlice->GetTrackMeasure()->SetNeedsEngraving(true, true);
}

// Frees a head record the note still holds, without undo, unless the note is detached from undo.
// The pointer is cleared before the delete so that it never refers to a dying object.
CEngraveNote::~CEngraveNote() {
    if (!IsDetachedFromUndo() && m_pNoteHeadEngraving != nullptr) {
        CEngraveNoteHead* p = m_pNoteHeadEngraving;
        m_pNoteHeadEngraving = nullptr;
        p->UndoableDelete(nullptr);
    }
}

void CEngraveNote::OnUndoableDelete(CUndoManager* pUndo) {
    CEngraveManyToOneEvent::OnUndoableDelete(pUndo);
    if (m_pNoteHeadEngraving != nullptr) {
        CEngraveNoteHead* p = m_pNoteHeadEngraving;
        // Freed at once without a recording manager; otherwise it stands deleted beside
        // the note, and undo brings both back.
        if (pUndo == nullptr || !pUndo->IsRecording()) {
            // With the pointer cleared, the destructor finds nothing and does not delete the
            // record a second time.
            m_pNoteHeadEngraving = nullptr;
        }
        p->UndoableDelete(pUndo);
    }
}

void CEngraveNote::Serialize(CArchive& ar) {
    const int nSchema = GetEngraveRecordSchema(ar);
    CEngraveManyToOneEvent::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nVoice);
        ar << m_release;
        ar << static_cast<BYTE>(m_bTiedFromPrevious);
        ar << static_cast<BYTE>(m_bNotationOnly);
        ar << m_pNoteHeadEngraving;
        return;
    }
    WORD wVoice = 0;
    ar >> wVoice;
    m_nVoice = wVoice;
    ar >> m_release;
    // Up to schema 209 two note pointers stood where the tie byte is now. Only whether the first
    // is null matters; the second is read just to move past it.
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
    if (nSchema >= 495) {
        BYTE b = 0;
        ar >> b;
        m_bNotationOnly = b;
    } else {
        // Records older than schema 495 have no such byte, so their notes get the value 1.
        m_bNotationOnly = 1;
    }
    // May yield null, which is the normal state of a note without display choices.
    ar >> m_pNoteHeadEngraving;
}

void CEngraveNote::SetNotationObject(CNotation* pNotation) {
    // The notation object is the note head (the tree's cast); none without the tree.
    auto noteHead = GetEngineHooks().noteHeadFromNotation;
    m_pNoteHead = pNotation != nullptr && noteHead != nullptr ? noteHead(pNotation) : nullptr;
}

CNotation* CEngraveNote::GetNotationObject() const {
    auto notation = GetEngineHooks().notationFromNoteHead;
    return m_pNoteHead != nullptr && notation != nullptr ? notation(m_pNoteHead) : nullptr;
}

// Saves this piece's state, then marks every measure the chain touches, as a change to one piece
// can alter how the others are written. Callers run it before they change anything.
void CEngraveNote::PrepareChange(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    int nLastMeasure = -1;
    for (CEngraveNote* p = GetFirstEngraving(); p != nullptr; p = p->GetNextPiece()) {
        if (p->m_pOwner == nullptr) {
            continue;
        }
        CTrackMeasure* pMeasure = p->m_pOwner->GetTrackMeasure();
        // Chain order puts pieces of one measure next to each other, so comparing with the last
        // index is enough: pieces in measures 4, 4 and 5 mark 4 once and 5 once. The start value
        // -1 matches no measure.
        if (pMeasure->GetMeasureIndex() != nLastMeasure) {
            pMeasure->SetNeedsEngraving(true, true);
            nLastMeasure = pMeasure->GetMeasureIndex();
        }
    }
}

// Scales only the release's offset; the rest of the location stays. Note that the divisor comes
// before the multiplier.
void CEngraveNote::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    m_release.m_offset.Scale(nDivisor, nMultiplier);
}

// Inserts the piece into the event's doubly linked chain, keeping it sorted by location. The piece
// must not belong to an event yet. Each neighbour's undo state is saved just before its link
// changes, so that undo restores both sides.
static void LinkNoteIntoChainByLocation(CEngraveNote* pThis, CUndoManager* pUndo,
                                        CEventOneToManyEngrave* pEvent) {
    pThis->SaveUndoState(pUndo);
    QV_ASSERT(pThis->m_pEvent == nullptr);
    pThis->m_pEvent = pEvent;
    pThis->m_pNextEngrave = nullptr;
    pThis->m_pPrevEngrave = nullptr;
    CEngraveManyToOneEvent* p = pEvent->GetFirstEngrave();
    if (p == nullptr) {
        pEvent->SetFirstEngrave(pUndo, pThis);
        return;
    }
    const CLocation here = pThis->GetLocation();
    // Stops at the first piece that is not earlier than the new one, so a piece at an equal
    // location ends up behind it. With pieces in measures 1 and 3 and a new one in 2, p stops at 3
    // and pPrev is 1. Running off the end appends and returns, so p is never null below.
    while (static_cast<CEngraveNote*>(p)->GetLocation() < here) {
        if (p->m_pNextEngrave == nullptr) {
            p->SaveUndoState(pUndo);
            p->m_pNextEngrave = pThis;
            pThis->m_pPrevEngrave = p;
            return;
        }
        p = p->m_pNextEngrave;
    }
    CEngraveManyToOneEvent* pPrev = p->m_pPrevEngrave;
    pThis->m_pNextEngrave = p;
    pThis->m_pPrevEngrave = pPrev;
    p->SaveUndoState(pUndo);
    p->m_pPrevEngrave = pThis;
    if (pPrev != nullptr) {
        pPrev->SaveUndoState(pUndo);
        pPrev->m_pNextEngrave = pThis;
    } else {
        // Without a predecessor the new piece is the earliest, and the event's head pointer has to
        // move to it.
        pEvent->SetFirstEngrave(pUndo, pThis);
    }
}

void CEngraveNote::SetEvent(CUndoManager* pUndo, CEventOneToManyEngrave* pEvent) {
    LinkNoteIntoChainByLocation(this, pUndo, pEvent);
    int nSpelling = 0;
    bool bFixed = false;
    // A piece that continues a note takes the spelling of the piece before it, so that a tied note
    // does not change its name midway. It is stored as fixed on this piece alone, and only when an
    // undo manager is given.
    if (pUndo != nullptr && GetPreviousPiece() != nullptr &&
        GetPreviousPiece()->GetSpelling(nSpelling, bFixed)) {
        SetSpelling(pUndo, nSpelling, false);
    }
}

CEventNoteOn* CEngraveNote::GetNoteOn() const {
    // The cast below holds only for note-on events, so the methods that read pitch, velocity or
    // times need a piece already linked to one.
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
    // The pitch belongs to the event and so changes for the whole chain; the measures of all its
    // pieces are marked, not just this one's.
    PrepareChange(pUndo);
    if (m_pOwner != nullptr) {
        m_pOwner->GetTrackMeasure()->SetModified();
    }
    pOn->SetPitch(pUndo, nPitch);
    ClearSpelling(pUndo, false);
}

// Does not go through PrepareChange, so the caller sees to marking the measure when the notation
// has to follow.
void CEngraveNote::SetVoice(CUndoManager* pUndo, int nVoice) {
    SaveUndoState(pUndo);
    m_nVoice = nVoice;
}

void CEngraveNote::SetRelease(CUndoManager* pUndo, const CLocation& release) {
    // An unchanged release records no undo state.
    if (release != m_release) {
        SaveUndoState(pUndo);
        m_release = release;
    }
}

// The slice's location takes precedence over m_location, so a piece follows its slice without any
// update here.
CLocation CEngraveNote::GetLocation() const {
    if (CTrackMeasureSlice* pSlice = GetTrackMeasureSlice()) {
        CLocation location;
        pSlice->GetLocation(location);
        return location;
    }
    return m_location;
}

CTrackMeasureSlice* CEngraveNote::GetTrackMeasureSlice() const {
    // The owner may be of another kind than a slice, hence the type check before the cast.
    if (m_pOwner == nullptr || !m_pOwner->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice))) {
        return nullptr;
    }
    return static_cast<CTrackMeasureSlice*>(m_pOwner);
}

// Leaves the old slice first, because a piece has one owner and one pair of note links and cannot
// stand in two slices.
void CEngraveNote::MoveToSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice) {
    LeaveSlice(pUndo);
    pSlice->AddEngraving(pUndo, this);
}

void CEngraveNote::LeaveSlice(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    if (m_pOwner != nullptr) {
        // The slice unlinks the piece while its owner and neighbour links still stand; they are
        // cleared only afterwards. The link to the event is not touched here.
        m_pOwner->RemoveEngraving(pUndo, this);
    }
    m_pOwner = nullptr;
    m_pPrevNote = nullptr;
    m_pNextNote = nullptr;
}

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

// Relies on the chain being sorted: it walks only towards the wanted location and gives up once
// past it. From a piece in measure 5 of a chain at 2, 5 and 8, a search for 6 meets 8 and answers
// null.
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

// Answers where the note next passes to another voice. With pieces in voice 0 at measures 1 and 2
// and in voice 1 at 3, the first piece gets measure 3; when no later piece changes voice, the
// answer is this piece's release.
CLocation CEngraveNote::GetNextLocationInOtherVoice() const {
    for (CEngraveNote* p = GetNextPiece(); p != nullptr; p = p->GetNextPiece()) {
        if (p->m_nVoice != m_nVoice) {
            return p->GetLocation();
        }
    }
    return m_release;
}

// Searches the slices after this one, up to but not including the given time, for another note of
// the same pitch. Pieces with the same event are the note's own continuation and do not count.
// Null when the piece is in no slice.
CTrackMeasureSlice* CEngraveNote::FindLaterSamePitch(const TIMEVALUE& before) const {
    const CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    if (pSlice == nullptr) {
        return nullptr;
    }
    const int nPitch = GetPitch();
    for (CTrackMeasureSlice* s = pSlice->m_pLater; s != nullptr && s->m_time < before;
         s = s->m_pLater) {
        for (const CEngraveNote* p = s->m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
            if (p->GetPitch() == nPitch && p->m_pEvent != m_pEvent) {
                return s;
            }
        }
    }
    return nullptr;
}

void CEngraveNote::SetTiedFromPrevious(CUndoManager* pUndo, bool bTied) {
    const int nValue = bTied ? 1 : 0;
    // Setting the value it already has neither records undo nor marks measures.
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

// Only the pointer to the head record is exchanged here; the record's contents travel in its own
// snapshot. That is why code that edits the record saves its state separately from the note's.
void CEngraveNote::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngraveManyToOneEvent::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveNoteUndoSnapshot*>(pData);
    if (bSave) {
        p->m_nVoice = m_nVoice;
        p->m_release = m_release;
        p->m_pPrevNote = m_pPrevNote;
        p->m_pNextNote = m_pNextNote;
        p->m_pNoteHeadEngraving = m_pNoteHeadEngraving;
        p->m_bTiedFromPrevious = m_bTiedFromPrevious;
        p->m_bNotationOnly = m_bNotationOnly;
    } else {
        m_nVoice = p->m_nVoice;
        m_release = p->m_release;
        m_pPrevNote = p->m_pPrevNote;
        m_pNextNote = p->m_pNextNote;
        m_pNoteHeadEngraving = p->m_pNoteHeadEngraving;
        m_bTiedFromPrevious = p->m_bTiedFromPrevious;
        m_bNotationOnly = p->m_bNotationOnly;
    }
}

// ---- The note's events

int CEngraveNote::GetVelocity() const {
    return GetNoteOn()->GetVelocity();
}

void CEngraveNote::SetVelocity(CUndoManager* pUndo, int nVelocity) {
    // Limits the top to 127, the highest MIDI velocity: 128 or 200 both become 127.
    GetNoteOn()->SetVelocity(pUndo, nVelocity >= 128 ? 127 : nVelocity);
}

int CEngraveNote::GetReleaseVelocity() const {
    CEventNoteOff* pOff = GetNoteOn()->GetNoteOff();
    // Without a note-off the answer is 64, MIDI's neutral release velocity.
    return pOff != nullptr ? pOff->GetVelocity() : 64;
}

void CEngraveNote::SetReleaseVelocity(CUndoManager* pUndo, int nVelocity) {
    GetNoteOn()->SetReleaseVelocity(pUndo, nVelocity);
}

void CEngraveNote::SetAttackTime(CUndoManager* pUndo, int nTicks, bool bReposition) {
    GetNoteOn()->SetStartTime(pUndo, nTicks, bReposition);
}

int CEngraveNote::GetReleaseTick() const {
    CEventNoteOn* pOn = GetNoteOn();
    // A note-on without its note-off counts as one tick long: an attack at 480 gives 481, so the
    // length is never zero.
    return pOn->GetNoteOff() != nullptr ? pOn->GetNoteOff()->GetTime() : pOn->GetTime() + 1;
}

void CEngraveNote::SetReleaseTime(CUndoManager* pUndo, int nTicks, bool bReorder) {
    GetNoteOn()->SetReleaseTime(pUndo, nTicks, bReorder);
}

CTrack* CEngraveNote::GetEventTrack() const {
    return GetNoteOn()->GetTrack();
}

// Gives the ticks from an attack to this piece's release. With the chain starting at tick 0, this
// piece at 1920 and its release at 2400, the answer is 480 for bThisPiece and 2400 otherwise. The
// event's track must have a conductor.
int CEngraveNote::GetAsDurevadOffset(bool bThisPiece) const {
    CConductor* pConductor = GetEventTrack() != nullptr ? GetEventTrack()->GetConductor() : nullptr;
    QV_ASSERT(pConductor != nullptr);
    const CLocation attack = bThisPiece ? GetLocation() : GetFirstEngraving()->GetLocation();
    return pConductor->GetAbsoluteTicks(m_release) - pConductor->GetAbsoluteTicks(attack);
}

CTrackMeasureZone* CEngraveNote::GetZone() const {
    CTrackMeasureSlice* pSlice = GetTrackMeasureSlice();
    QV_ASSERT(pSlice != nullptr);
    return pSlice->GetZone(m_nVoice);
}

// ---- Display options

CEngraveNoteHead* CEngraveNote::EnsureNoteHeadEngraving(CUndoManager* pUndo) {
    if (m_pNoteHeadEngraving == nullptr) {
        // Saved while the pointer is still null, so that undo takes the note back to having no
        // record.
        SaveUndoState(pUndo);
        m_pNoteHeadEngraving = new CEngraveNoteHead(pUndo);
    }
    QV_ASSERT(m_pNoteHeadEngraving != nullptr);
    return m_pNoteHeadEngraving;
}

// Removes the record once none of its low 16 flag bits is set; while one still stands, nothing
// happens.
void CEngraveNote::DropNoteHeadEngraving(CUndoManager* pUndo) {
    if (m_pNoteHeadEngraving == nullptr || (m_pNoteHeadEngraving->m_nFlags & 0xFFFF) != 0) {
        return;
    }
    SaveUndoState(pUndo);
    CEngraveNoteHead* p = m_pNoteHeadEngraving;
    m_pNoteHeadEngraving = nullptr;
    p->UndoableDelete(pUndo);
}

// Runs the change on this piece, and with bWholeChain on every other piece of the chain.
template <class Change>
static void ChangeNotePiecesOfChain(CEngraveNote* pThis, bool bWholeChain, Change change) {
    // Runs on this piece first, then backwards, then forwards, so each piece is visited once. The
    // walk reads a piece's link after changing it, so the change must not take the piece out of
    // the chain.
    change(pThis);
    if (!bWholeChain) {
        return;
    }
    for (CEngraveNote* p = pThis->GetPreviousPiece(); p != nullptr; p = p->GetPreviousPiece()) {
        change(p);
    }
    for (CEngraveNote* p = pThis->GetNextPiece(); p != nullptr; p = p->GetNextPiece()) {
        change(p);
    }
}

// Note and record each have their own undo state: PrepareChange covers the note, and the record is
// saved once it is sure to exist and before it is written.
void CEngraveNote::SetSpelling(CUndoManager* pUndo, int nSpelling, bool bWholeChain) {
    ChangeNotePiecesOfChain(this, bWholeChain, [&](CEngraveNote* p) {
        p->PrepareChange(pUndo);
        CEngraveNoteHead* pHead = p->EnsureNoteHeadEngraving(pUndo);
        pHead->SaveUndoState(pUndo);
        pHead->m_nFlags |= CEngraveNoteHead::kSpellingFixed;
        pHead->m_nSpelling = nSpelling;
    });
}

void CEngraveNote::ClearSpelling(CUndoManager* pUndo, bool bWholeChain) {
    ChangeNotePiecesOfChain(this, bWholeChain, [&](CEngraveNote* p) {
        CEngraveNoteHead* pHead = p->m_pNoteHeadEngraving;
        const int nBits = CEngraveNoteHead::kSpellingKept | CEngraveNoteHead::kSpellingFixed;
        if (pHead == nullptr || (pHead->m_nFlags & nBits) == 0) {
            // Leaves only the lambda: a piece without a spelling is skipped and the walk goes on
            // with the others.
            return;
        }
        p->PrepareChange(pUndo);
        pHead->SaveUndoState(pUndo);
        pHead->m_nFlags &= ~nBits;
        // Must follow the clearing of the bits, as the record is kept while flags remain.
        p->DropNoteHeadEngraving(pUndo);
    });
}

// Answers false and leaves both outputs untouched when there is no spelling. A true answer with
// bFixed false means that only the kept bit is set.
bool CEngraveNote::GetSpelling(int& nSpelling, bool& bFixed) const {
    const CEngraveNoteHead* pHead = m_pNoteHeadEngraving;
    const int nBits = CEngraveNoteHead::kSpellingKept | CEngraveNoteHead::kSpellingFixed;
    if (pHead == nullptr || (pHead->m_nFlags & nBits) == 0) {
        return false;
    }
    nSpelling = pHead->m_nSpelling;
    bFixed = (pHead->m_nFlags & CEngraveNoteHead::kSpellingFixed) != 0;
    return true;
}

// Sets or clears one flag bit of the note-head engraving after PrepareChange.
static void SetNoteHeadFlagBit(CEngraveNote* pNote, CUndoManager* pUndo, int nBit, bool bOn) {
    pNote->PrepareChange(pUndo);
    CEngraveNoteHead* pHead = pNote->EnsureNoteHeadEngraving(pUndo);
    pHead->SaveUndoState(pUndo);
    if (bOn) {
        pHead->m_nFlags |= nBit;
    } else {
        pHead->m_nFlags &= ~nBit;
    }
}

void CEngraveNote::SetCourtesyAccidental(CUndoManager* pUndo, bool bOn) {
    SetNoteHeadFlagBit(this, pUndo, CEngraveNoteHead::kCourtesyAccidental, bOn);
}

bool CEngraveNote::HasCourtesyAccidental() const {
    return m_pNoteHeadEngraving != nullptr &&
           (m_pNoteHeadEngraving->m_nFlags & CEngraveNoteHead::kCourtesyAccidental) != 0;
}

void CEngraveNote::SetFingerPosition(CUndoManager* pUndo, int nHorizontal, int nVertical) {
    SetNoteHeadFlagBit(this, pUndo, CEngraveNoteHead::kFingerPosition, true);
    // The helper has already created the record and saved its state, so the fields can be written
    // directly. The mask matches the stored byte: 300 becomes 44.
    m_pNoteHeadEngraving->m_nFingerX = nHorizontal & 0xFF;
    m_pNoteHeadEngraving->m_nFingerY = nVertical & 0xFF;
}

// Clears only the flag. The coordinates stay in the record, but GetFingerPosition no longer
// reports them.
void CEngraveNote::ClearFingerPosition(CUndoManager* pUndo) {
    SetNoteHeadFlagBit(this, pUndo, CEngraveNoteHead::kFingerPosition, false);
}

bool CEngraveNote::GetFingerPosition(int& nHorizontal, int& nVertical) const {
    if (m_pNoteHeadEngraving == nullptr ||
        (m_pNoteHeadEngraving->m_nFlags & CEngraveNoteHead::kFingerPosition) == 0) {
        return false;
    }
    nHorizontal = m_pNoteHeadEngraving->m_nFingerX;
    nVertical = m_pNoteHeadEngraving->m_nFingerY;
    return true;
}

void CEngraveNote::SetTieMark(CUndoManager* pUndo) {
    SetNoteHeadFlagBit(this, pUndo, CEngraveNoteHead::kTieMark, true);
}

// Looks at the tie mark alone; other flags of the record do not count.
bool CEngraveNote::IsNoteHeadFlagged() const {
    return m_pNoteHeadEngraving != nullptr &&
           (m_pNoteHeadEngraving->m_nFlags & CEngraveNoteHead::kTieMark) != 0;
}

void CEngraveNote::ClearTieMark(CUndoManager* pUndo) {
    SetNeedsEngraving();
    // The helper creates a missing record even to clear a bit, so the check spares unmarked notes
    // an empty one. The engraving mark above is set either way.
    if (IsNoteHeadFlagged()) {
        SetNoteHeadFlagBit(this, pUndo, CEngraveNoteHead::kTieMark, false);
    }
}

// Always applies to the whole chain, so that tied pieces show the same head.
void CEngraveNote::SetNoteHeadShape(CUndoManager* pUndo, int nShape) {
    ChangeNotePiecesOfChain(this, true, [&](CEngraveNote* p) {
        p->PrepareChange(pUndo);
        CEngraveNoteHead* pHead = p->EnsureNoteHeadEngraving(pUndo);
        pHead->SaveUndoState(pUndo);
        pHead->m_nShape = nShape;
    });
}

int CEngraveNote::GetNoteHeadShape() const {
    return m_pNoteHeadEngraving != nullptr ? m_pNoteHeadEngraving->m_nShape
                                           : CEngraveNoteHead::kDefaultShape;
}

} // namespace QV
