/*
 * Keeps what a track holds at one time position of a measure: a two-way chain of notes in falling
 * pitch, up to two slice voices, a list of slice engravings and a one-way chain of ornaments.
 * AddEngravingTo sorts an incoming engraving by kind into one of these holders, and
 * RemoveEngraving unlinks it again without deleting it. The links live partly in the slice and
 * partly in the neighbouring objects, so the undo state of both is saved before a link changes.
 * Lookups for sounding and continued notes walk m_pEarlier and m_pLater within a measure, and
 * compare releases with the slice's location. The CTrack functions near the end find or create
 * slices by location and step over measure borders.
 */
#include "engine/song/measures/Trmsslic.h"

#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/measures/TieRecon.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/ArchiveLinks.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace QV {

// VERSIONABLE_SCHEMA lets records of other schema numbers through to Serialize, which compares the
// number with 424 and 474 to choose the layout it reads.
IMPLEMENT_SERIAL(CTrackMeasureSlice, CTrackPosition, 513 | VERSIONABLE_SCHEMA)

namespace {

// Voice 3 in a query stands for any voice. A note in voice 2 matches 2 and 3, but not 0 or 1.
bool MatchesVoice(const CEngraveNote* pNote, int nVoice) {
    return nVoice == 3 || pNote->m_nVoice == nVoice;
}

// The voice a continuation of a note takes at a slice: 0 in a one-voice region; in a
// two-voice region the note's own upper or lower voice, else the side of the split pitch.
int ContinuationVoice(const CTrackMeasureSlice* pSlice, const CEngraveNote* pNote) {
    if (!pSlice->IsInTwoVoiceRegion()) {
        return 0;
    }
    if (pNote->m_nVoice == 1 || pNote->m_nVoice == 2) {
        return pNote->m_nVoice;
    }
    // A pitch equal to the split goes to the upper voice. With voice 1 ending at 72 and voice 2
    // starting at 65 the split is (72 + 65) / 2 = 68, so pitch 68 gives voice 1 and 67 gives voice
    // 2. GetVoiceSplitPitch asserts a two-voice region, so the region test above has to come
    // first.
    return pNote->GetPitch() < pSlice->GetVoiceSplitPitch(true, true) ? 2 : 1;
}

} // namespace

CTrackMeasureSlice::CTrackMeasureSlice() = default;

// The parent link is set before AddChild, so the parent sees a slice that already points back to
// it. With a null parent the slice stays unattached, and GetTrackMeasure must not be called on it.
CTrackMeasureSlice::CTrackMeasureSlice(CUndoManager* pUndo, const TIMEVALUE& time,
                                       CTrackPosition* pParent)
    : CTrackPosition(pUndo), m_time(time) {
    if (pParent != nullptr) {
        m_pParent = pParent;
        pParent->AddChild(pUndo, this);
    }
}

// The contents are deleted along with the slice unless it is detached from undo, and then without
// an undo manager.
CTrackMeasureSlice::~CTrackMeasureSlice() {
    if (!IsDetachedFromUndo()) {
        DeleteContents(nullptr);
    }
}

// ---- Record

void CTrackMeasureSlice::Serialize(CArchive& ar) {
    // The archive stores no field names, so the storing and loading halves must keep the same
    // order. A new field needs a schema test in the loading half, as the ornaments have.
    if (ar.IsStoring()) {
        CTrackPosition::Serialize(ar);
        ar << m_pEngravings;
        ar << m_time;
        ar << m_pVoice01 << m_pVoice2 << m_pFirstNote << m_pLastNote;
        // The note links are written here, after the chain's two ends, in the order in which the
        // loading loop reads them back.
        for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
            ar << p->m_pPrevNote << p->m_pNextNote;
        }
        ar << m_pFirstOrnament;
        return;
    }
    // The schema goes into a local before the base class reads its part, since an MFC archive
    // hands it out just once for an object.
    const UINT nSchema = ar.GetObjectSchema();
    CTrackPosition::Serialize(ar);
    if (nSchema >= 424) {
        ar >> m_pEngravings;
    } else {
        // Older files hold the list's own record here.
        CUndoableObList list(nullptr);
        list.Serialize(ar);
        // An empty old list leaves m_pEngravings null, which the rest of the class treats as
        // having no slice engravings.
        if (!list.IsEmpty()) {
            m_pEngravings = new CUndoableObList(nullptr);
            POSITION pos = list.GetHeadPosition();
            while (pos != nullptr) {
                m_pEngravings->AddTail(nullptr, list.GetNext(pos));
            }
        }
    }
    if (m_pEngravings != nullptr) {
        // A damaged file may put anything in the list: only slice engravings belong there.
        // The others are taken out before the slice is given up, so they are not deleted
        // as engravings.
        bool bForeign = false;
        POSITION pos = m_pEngravings->GetHeadPosition();
        while (pos != nullptr) {
            // GetNext moves pos on to the following element, so the element's own position is kept
            // for RemoveAt.
            const POSITION at = pos;
            const CObject* p = m_pEngravings->GetNext(pos);
            if (p == nullptr || !p->IsKindOf(RUNTIME_CLASS(CTrackMeasureSliceEngrave))) {
                m_pEngravings->RemoveAt(nullptr, at);
                bForeign = true;
            }
        }
        // The exception waits until the loop has gone through the whole list. Thrown at the first
        // foreign object, it would leave later ones in the list, and DeleteContents would then
        // cast them to CEngrave.
        if (bForeign) {
            throw CArchiveException(CArchiveException::badClass,
                                    "A slice holds an object that is no slice engraving");
        }
        CReadChain engravings("A slice's engravings");
        pos = m_pEngravings->GetHeadPosition();
        while (pos != nullptr) {
            const auto* p =
                static_cast<const CTrackMeasureSliceEngrave*>(m_pEngravings->GetNext(pos));
            engravings.Add(p);
            RequireHeldBy(p->GetOwner(), this, "A slice engraving");
        }
    }
    ar >> m_time;
    ar >> m_pVoice01 >> m_pVoice2 >> m_pFirstNote >> m_pLastNote;
    for (const CTrackMeasureSliceVoice* p : {m_pVoice01, m_pVoice2}) {
        if (p != nullptr) {
            RequireHeldBy(p->GetParent(), this, "A slice voice");
        }
    }
    // One object in both fields would be deleted twice by DeleteContents. Two null fields are
    // fine, hence the first test.
    if (m_pVoice01 != nullptr && m_pVoice01 == m_pVoice2) {
        throw CArchiveException(CArchiveException::badIndex, "A slice holds one voice twice");
    }
    CReadChain notes("A slice's notes");
    const CEngraveNote* pLastRead = nullptr;
    // The loop step uses m_pNextNote, which the body has just read from the archive, so the links
    // must be read before the step is taken. The duplicate and owner checks come first, before the
    // note's links are overwritten.
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        notes.Add(p);
        RequireHeldBy(p->GetOwner(), this, "A note");
        ar >> p->m_pPrevNote >> p->m_pNextNote;
        // The back link has to name the note visited just before, or null for the first one.
        // AddNote and RemoveEngraving use both directions, so a chain that agrees only forwards
        // would break on the next edit.
        if (p->m_pPrevNote != pLastRead) {
            throw CArchiveException(CArchiveException::badIndex, "A note is out of its chain");
        }
        pLastRead = p;
    }
    // For an empty chain both pointers must be null.
    if (pLastRead != m_pLastNote) {
        throw CArchiveException(CArchiveException::badIndex, "A slice's last note is not its last");
    }
    // Records before 474 have no ornament field, so reading one would take bytes that belong to
    // the next object. Here just the head is read; the loop follows links that this method does
    // not read itself.
    if (nSchema >= 474) {
        ar >> m_pFirstOrnament;
        CReadChain ornaments("A slice's ornaments");
        for (const CEngraveOrnament* p = m_pFirstOrnament; p != nullptr; p = p->m_pNextOrnament) {
            ornaments.Add(p);
            RequireHeldBy(p->GetOwner(), this, "An ornament");
        }
    }
}

// ---- Track-position operations

CTrackMeasure* CTrackMeasureSlice::GetTrackMeasure() {
    // The slice must already hang in a track measure. The static cast checks nothing, so this
    // assertion is what catches a wrong parent.
    QV_ASSERT(m_pParent != nullptr && m_pParent->IsKindOf(RUNTIME_CLASS(CTrackMeasure)));
    return static_cast<CTrackMeasure*>(m_pParent);
}

// Voices 0 and 1 share m_pVoice01 and voice 2 has its own field. The field must be empty on entry,
// so a voice that is to be replaced has to be taken out first, as GetOrCreateSliceVoice does.
void CTrackMeasureSlice::AddChild(CUndoManager* pUndo, CTrackPosition* pChild) {
    SaveUndoState(pUndo);
    QV_ASSERT(pChild->IsKindOf(RUNTIME_CLASS(CTrackMeasureSliceVoice)));
    auto* pVoice = static_cast<CTrackMeasureSliceVoice*>(pChild);
    if (pVoice->m_nVoice == 2) {
        QV_ASSERT(m_pVoice2 == nullptr);
        m_pVoice2 = pVoice;
        return;
    }
    QV_ASSERT(m_pVoice01 == nullptr);
    m_pVoice01 = pVoice;
}

// The field is found by pointer, not by voice number, and the voice is just unlinked; deleting it
// is left to the caller.
void CTrackMeasureSlice::RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild) {
    SaveUndoState(pUndo);
    QV_ASSERT(pChild->IsKindOf(RUNTIME_CLASS(CTrackMeasureSliceVoice)));
    if (pChild == m_pVoice2) {
        m_pVoice2 = nullptr;
        return;
    }
    QV_ASSERT(pChild == m_pVoice01);
    m_pVoice01 = nullptr;
}

void CTrackMeasureSlice::AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    AddEngravingTo(pUndo, pEngrave, true);
}

void CTrackMeasureSlice::AddEngravingTo(CUndoManager* pUndo, CEngrave* pEngrave,
                                        bool bCheckOverlap) {
    if (pEngrave->IsNote()) {
        AddNote(pUndo, static_cast<CEngraveNote*>(pEngrave), bCheckOverlap);
        return;
    }
    if (pEngrave->IsTrackMeasureSliceEngrave()) {
        // The list is made on first need. The slice's state is saved before that because
        // m_pEngravings itself changes; when the list already exists, AddTail gets the undo
        // manager and the slice's own fields stay as they are.
        if (m_pEngravings == nullptr) {
            SaveUndoState(pUndo);
            m_pEngravings = new CUndoableObList(pUndo);
        }
        m_pEngravings->AddTail(pUndo, pEngrave);
        return;
    }
    QV_ASSERT(pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveOrnament)));
    auto* pOrnament = static_cast<CEngraveOrnament*>(pEngrave);
    pOrnament->SaveUndoState(pUndo);
    SaveUndoState(pUndo);
    // Ornaments are pushed on at the head, so the chain runs from the latest added to the
    // earliest, and FindOrnamentOfKind returns the latest one of a kind. The ornament's state is
    // saved first because its link is overwritten.
    pOrnament->m_pNextOrnament = m_pFirstOrnament;
    m_pFirstOrnament = pOrnament;
}

// Inserts the note so that pitches fall along the chain, with an equal pitch placed behind those
// already there. Adding 67 to 72, 67, 60 stops pAt at 60 and puts the new note between the old 67
// and 60. GetVoiceSplitPitch and the SetVoicesAbove methods depend on this order.
void CTrackMeasureSlice::AddNote(CUndoManager* pUndo, CEngraveNote* pNote, bool bCheckOverlap) {
    QV_ASSERT(pNote->m_pOwner == nullptr || pNote->m_pOwner == this);
    const int nPitch = pNote->GetPitch();
    // The refusal comes before anything changes.
    CEngraveNote* pAt = m_pFirstNote;
    while (pAt != nullptr && pAt->GetPitch() >= nPitch) {
        // The same pitch twice is refused only within one voice; voices 1 and 2 may share a pitch.
        // The walk runs past the notes of equal pitch, so each of them is compared.
        if (bCheckOverlap && pAt->GetPitch() == nPitch && pAt->m_nVoice == pNote->m_nVoice) {
            ThrowNotationError(kOverlappingNoteError, kOverlappingNoteText);
        }
        pAt = pAt->m_pNextNote;
    }
    SaveUndoState(pUndo);
    pNote->SaveUndoState(pUndo);
    pNote->m_pOwner = this;
    // Both links are cleared explicitly, because RemoveEngraving leaves the old ones in a note
    // that it takes out and such a note may be added again.
    if (m_pFirstNote == nullptr) {
        pNote->m_pPrevNote = nullptr;
        pNote->m_pNextNote = nullptr;
        m_pFirstNote = pNote;
        m_pLastNote = pNote;
        return;
    }
    // A null pAt means that no note is lower, so the new note goes behind the last one.
    CEngraveNote* pPrev = pAt != nullptr ? pAt->m_pPrevNote : m_pLastNote;
    pNote->m_pPrevNote = pPrev;
    pNote->m_pNextNote = pAt;
    if (pAt != nullptr) {
        // Each neighbour saves its own state, since the link that changes is stored in the
        // neighbour and the slice's snapshot does not hold it.
        pAt->SaveUndoState(pUndo);
        pAt->m_pPrevNote = pNote;
    } else {
        m_pLastNote = pNote;
    }
    if (pPrev != nullptr) {
        pPrev->SaveUndoState(pUndo);
        pPrev->m_pNextNote = pNote;
    } else {
        m_pFirstNote = pNote;
    }
}

// Unlinks an engraving and leaves it alive, with its owner and its own links as they were. The
// engraving must be in this slice: the assertions check the links on both sides of a note, and the
// position found in the list.
BOOL CTrackMeasureSlice::RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    SaveUndoState(pUndo);
    if (pEngrave->IsNote()) {
        auto* pNote = static_cast<CEngraveNote*>(pEngrave);
        CEngraveNote* pPrev = pNote->m_pPrevNote;
        CEngraveNote* pNext = pNote->m_pNextNote;
        // Without a previous note the slice's first pointer takes over the role of that
        // neighbour's link, and without a next note its last pointer does. Removing a sole note
        // therefore sets both ends to null.
        if (pPrev != nullptr) {
            QV_ASSERT(pPrev->m_pNextNote == pNote);
            pPrev->SaveUndoState(pUndo);
            pPrev->m_pNextNote = pNext;
        } else {
            QV_ASSERT(m_pFirstNote == pNote);
            m_pFirstNote = pNext;
        }
        if (pNext != nullptr) {
            QV_ASSERT(pNext->m_pPrevNote == pNote);
            pNext->SaveUndoState(pUndo);
            pNext->m_pPrevNote = pPrev;
        } else {
            QV_ASSERT(m_pLastNote == pNote);
            m_pLastNote = pPrev;
        }
        return TRUE;
    }
    if (pEngrave->IsTrackMeasureSliceEngrave()) {
        POSITION pos = m_pEngravings != nullptr ? m_pEngravings->Find(pEngrave) : nullptr;
        QV_ASSERT(pos != nullptr);
        m_pEngravings->RemoveAt(pUndo, pos);
        return TRUE;
    }
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveOrnament))) {
        RemoveOrnament(pUndo, static_cast<CEngraveOrnament*>(pEngrave));
        return TRUE;
    }
    QV_ASSERT(false);
    return FALSE;
}

// Ornaments have no back link, so the one before is searched for from the head. An ornament that
// is not in the chain leaves the chain unchanged.
void CTrackMeasureSlice::RemoveOrnament(CUndoManager* pUndo, CEngraveOrnament* pOrnament) {
    SaveUndoState(pUndo);
    if (m_pFirstOrnament == pOrnament) {
        m_pFirstOrnament = pOrnament->m_pNextOrnament;
        return;
    }
    for (CEngraveOrnament* p = m_pFirstOrnament; p != nullptr; p = p->m_pNextOrnament) {
        if (p->m_pNextOrnament == pOrnament) {
            p->SaveUndoState(pUndo);
            p->m_pNextOrnament = pOrnament->m_pNextOrnament;
            return;
        }
    }
}

// The state is saved while the fields still point to the contents. Each field is then copied to a
// local and cleared before the objects behind it are deleted, so the slice does not point to an
// object that is going away.
void CTrackMeasureSlice::DeleteContents(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    CTrackMeasureSliceVoice* pVoices[2] = {m_pVoice01, m_pVoice2};
    m_pVoice01 = nullptr;
    m_pVoice2 = nullptr;
    for (CTrackMeasureSliceVoice* p : pVoices) {
        if (p != nullptr) {
            p->Delete(pUndo, false);
        }
    }
    CEngraveNote* pNote = m_pFirstNote;
    m_pFirstNote = nullptr;
    m_pLastNote = nullptr;
    while (pNote != nullptr) {
        // The next link is fetched before Delete, after which the note must not be read any more.
        CEngraveNote* pNext = pNote->m_pNextNote;
        pNote->SaveUndoState(pUndo);
        pNote->Delete(pUndo, false);
        pNote = pNext;
    }
    if (m_pEngravings != nullptr) {
        CUndoableObList* pList = m_pEngravings;
        m_pEngravings = nullptr;
        POSITION pos = pList->GetHeadPosition();
        while (pos != nullptr) {
            static_cast<CEngrave*>(pList->GetNext(pos))->Delete(pUndo, false);
        }
        // The list holds pointers only. Its engravings were deleted one by one above, so it is
        // emptied and then deleted itself.
        pList->RemoveAll(pUndo);
        pList->UndoableDelete(pUndo);
    }
    CEngraveOrnament* pOrnament = m_pFirstOrnament;
    m_pFirstOrnament = nullptr;
    while (pOrnament != nullptr) {
        CEngraveOrnament* pNext = pOrnament->m_pNextOrnament;
        pOrnament->Delete(pUndo, false);
        pOrnament = pNext;
    }
}

BOOL CTrackMeasureSlice::FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) {
    CTrackPosition::FlushEngravings(bSkip, pMeasure);
    // With bSkip set the work ends at the base class, and the slice's contents keep their pending
    // engraving.
    if (bSkip) {
        return TRUE;
    }
    for (CTrackMeasureSliceVoice* p : {m_pVoice01, m_pVoice2}) {
        if (p != nullptr) {
            p->FlushEngravings(bSkip, pMeasure);
        }
    }
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        p->FlushPendingEngraving(pMeasure);
    }
    POSITION pos = nullptr;
    for (CTrackMeasureSliceEngrave* p = GetFirstEngraving(pos); p != nullptr;
         p = GetNextEngraving(pos)) {
        p->FlushPendingEngraving(pMeasure);
    }
    for (CEngraveOrnament* p = m_pFirstOrnament; p != nullptr; p = p->m_pNextOrnament) {
        p->FlushPendingEngraving(pMeasure);
    }
    return TRUE;
}

// The contents are scaled by the same factor as the slice's own time, so that durations and
// positions stay in step. The divisor comes before the multiplier in these calls, which is easy to
// swap unnoticed as both are int.
void CTrackMeasureSlice::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    m_time.Scale(nDivisor, nMultiplier);
    for (CTrackMeasureSliceVoice* p : {m_pVoice01, m_pVoice2}) {
        if (p != nullptr) {
            p->ScaleTime(pUndo, nDivisor, nMultiplier);
        }
    }
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        p->ScaleTime(pUndo, nDivisor, nMultiplier);
    }
    POSITION pos = nullptr;
    for (CTrackMeasureSliceEngrave* p = GetFirstEngraving(pos); p != nullptr;
         p = GetNextEngraving(pos)) {
        p->ScaleTime(pUndo, nDivisor, nMultiplier);
    }
}

// ExchangeUndoData casts to this type without a check, so the two must be changed together.
CUndoSnapshot* CTrackMeasureSlice::CreateUndoSnapshot() {
    return new CTrackMeasureSliceUndoSnapshot;
}

// Copies the fields out to the snapshot, or back from it. Only pointers are copied: restoring
// brings back the ends of the note chain, while the links between notes come from the notes' own
// saved states. A new member that undo must restore needs a line in both branches and a field in
// the snapshot.
void CTrackMeasureSlice::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackPosition::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CTrackMeasureSliceUndoSnapshot*>(pData);
    if (bSave) {
        p->m_time = m_time;
        p->m_pLater = m_pLater;
        p->m_pEarlier = m_pEarlier;
        p->m_pVoice01 = m_pVoice01;
        p->m_pVoice2 = m_pVoice2;
        p->m_pFirstOrnament = m_pFirstOrnament;
        p->m_pEngravings = m_pEngravings;
        p->m_pFirstNote = m_pFirstNote;
        p->m_pLastNote = m_pLastNote;
    } else {
        m_time = p->m_time;
        m_pLater = p->m_pLater;
        m_pEarlier = p->m_pEarlier;
        m_pVoice01 = p->m_pVoice01;
        m_pVoice2 = p->m_pVoice2;
        m_pFirstOrnament = p->m_pFirstOrnament;
        m_pEngravings = p->m_pEngravings;
        m_pFirstNote = p->m_pFirstNote;
        m_pLastNote = p->m_pLastNote;
    }
}

CEngraveNote* CTrackMeasureSlice::AddNewNote(CUndoManager* pUndo, const CLocation& release,
                                             int nVoice, int nPitch, int nAttackTicks,
                                             int nVelocity, int nReleaseTicks,
                                             int nReleaseVelocity) {
    return new CEngraveNote(pUndo, this, release, nVoice, nPitch, nAttackTicks, nVelocity,
                            nReleaseTicks, nReleaseVelocity);
}

// ---- Slice voices

CTrackMeasureSliceVoice* CTrackMeasureSlice::GetOrCreateSliceVoice(int nVoice, CUndoManager* pUndo,
                                                                   bool bCreate) {
    // Voices 0 and 1 exclude each other. With bCreate, asking for voice 1 while m_pVoice01 holds
    // voice 0 deletes the old object, including its rest mark, and makes a new one. Without
    // bCreate nothing changes, and a missing or different voice gives null.
    QV_ASSERT(nVoice >= 0 && nVoice <= 2);
    if (nVoice == 2) {
        if (m_pVoice2 == nullptr && bCreate) {
            SaveUndoState(pUndo);
            // The result of new is not kept, because the voice reaches m_pVoice2 through the
            // parent passed to it and AddChild.
            new CTrackMeasureSliceVoice(pUndo, 2, this);
        }
        return m_pVoice2;
    }
    if (m_pVoice01 != nullptr && m_pVoice01->m_nVoice != nVoice && bCreate) {
        SaveUndoState(pUndo);
        CTrackMeasureSliceVoice* pOld = m_pVoice01;
        // The field is cleared before the new voice is made, as AddChild asserts that it is empty.
        m_pVoice01 = nullptr;
        pOld->Delete(pUndo, false);
    }
    if (m_pVoice01 == nullptr && bCreate) {
        SaveUndoState(pUndo);
        new CTrackMeasureSliceVoice(pUndo, nVoice, this);
    }
    return m_pVoice01 != nullptr && m_pVoice01->m_nVoice == nVoice ? m_pVoice01 : nullptr;
}

int CTrackMeasureSlice::GetRestMark(int nVoice) {
    if (nVoice == 2) {
        return m_pVoice2 != nullptr ? m_pVoice2->m_nRestMark : 0;
    }
    if (m_pVoice01 == nullptr) {
        return 0;
    }
    const bool bTwoVoices = GetTrackMeasure()->IsTwoVoiceRegionAt(m_time);
    // m_pVoice01 may hold a voice that does not suit the region at this time. Asking for voice 1
    // in a one-voice region, or for voice 0 in a two-voice region, gives 0 whatever mark is
    // stored.
    const bool bFits = (nVoice == 1 && bTwoVoices) || (nVoice == 0 && !bTwoVoices);
    return bFits ? m_pVoice01->m_nRestMark : 0;
}

void CTrackMeasureSlice::SetRestMark(int nVoice, int nValue) {
    CUndoManager* pUndo = GetUndoManager();
    if (nVoice == 2) {
        // Setting 0 on a voice that does not exist changes nothing, so no voice object is made for
        // it and the measure is not marked for engraving.
        if (m_pVoice2 == nullptr && nValue == 0) {
            return;
        }
        if (m_pVoice2 == nullptr) {
            new CTrackMeasureSliceVoice(pUndo, 2, this);
        }
        m_pVoice2->SetRestMark(nValue);
    } else {
        if (m_pVoice01 == nullptr && nValue == 0) {
            return;
        }
        if (m_pVoice01 == nullptr) {
            new CTrackMeasureSliceVoice(pUndo, nVoice, this);
        }
        const bool bTwoVoices = GetTrackMeasure()->IsTwoVoiceRegionAt(m_time);
        // The same fit between voice and region as in GetRestMark: a mark for the voice that is
        // not in use here is dropped.
        if ((nVoice == 1 && bTwoVoices) || (nVoice == 0 && !bTwoVoices)) {
            m_pVoice01->SetRestMark(nValue);
        }
    }
    GetTrackMeasure()->SetNeedsEngraving(true, true);
}

// ---- Lookups

void CTrackMeasureSlice::GetLocation(CLocation& location) const {
    const CTrackPosition* pParent = m_pParent;
    const int nMeasure =
        pParent != nullptr ? static_cast<const CTrackMeasure*>(pParent)->GetMeasureIndex() : 0;
    location = CLocation(nMeasure, g_tvZero);
    // The whole TIMEVALUE is assigned, which keeps the grace part m_nGrace as well. A slice
    // without a parent reports measure 0.
    location.m_offset = m_time;
}

CTrackMeasureSliceEngrave* CTrackMeasureSlice::GetFirstEngraving(POSITION& position) const {
    // On return the position already refers to the engraving after the one returned. It is meant
    // to be passed on to GetNextEngraving unchanged.
    position = m_pEngravings != nullptr ? m_pEngravings->GetHeadPosition() : nullptr;
    return GetNextEngraving(position);
}

CTrackMeasureSliceEngrave* CTrackMeasureSlice::GetNextEngraving(POSITION& position) const {
    // A null position ends the walk. It also covers a slice without a list, so m_pEngravings is
    // not used when it is null.
    if (position == nullptr) {
        return nullptr;
    }
    const CUndoableObList* pList = m_pEngravings;
    return static_cast<CTrackMeasureSliceEngrave*>(pList->GetNext(position));
}

int CTrackMeasureSlice::GetEngravingCount() const {
    return m_pEngravings != nullptr ? m_pEngravings->GetCount() : 0;
}

CTrackMeasureSliceEngrave*
CTrackMeasureSlice::FindEngravingOfClass(const CRuntimeClass* pClass) const {
    POSITION pos = nullptr;
    for (CTrackMeasureSliceEngrave* p = GetFirstEngraving(pos); p != nullptr;
         p = GetNextEngraving(pos)) {
        QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CTrackMeasureSliceEngrave)));
        // Only the very class counts here, so an object of a derived class is passed over, unlike
        // in FindOrnamentOfKind.
        if (p->IsExactly(pClass)) {
            return p;
        }
    }
    return nullptr;
}

// With voice 3 and the same pitch in two voices, the one nearer the head of the chain is returned,
// which is the one added first.
CEngraveNote* CTrackMeasureSlice::FindNote(int nPitch, int nVoice) const {
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (p->GetPitch() == nPitch && MatchesVoice(p, nVoice)) {
            return p;
        }
    }
    return nullptr;
}

BOOL CTrackMeasureSlice::HasNotesInVoice(int nVoice, bool bSkipContinuations) const {
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        // A continuation is recognised by its previous piece. HasEngravingInVoice asks for the tie
        // flag instead, so the two can differ for a note that has one without the other.
        if (MatchesVoice(p, nVoice) && !(bSkipContinuations && p->GetPreviousPiece() != nullptr)) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTrackMeasureSlice::HasEngravingInVoice(int nVoice, bool bSkipMarked) const {
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (MatchesVoice(p, nVoice) && !(bSkipMarked && p->IsTiedFromPrevious())) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTrackMeasureSlice::HasEngravingInVoices(bool bVoice0, bool bVoice1, bool bVoice2,
                                              bool bSkipMarked) const {
    const bool bSelected[3] = {bVoice0, bVoice1, bVoice2};
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        // The range test protects the index into bSelected; a note with a voice outside 0 to 2 is
        // ignored.
        if (p->m_nVoice >= 0 && p->m_nVoice <= 2 && bSelected[p->m_nVoice] &&
            !(bSkipMarked && p->IsTiedFromPrevious())) {
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CTrackMeasureSlice::HasNoteConflictingWithRegion(int nKind) const {
    QV_ASSERT(nKind >= 0 && nKind <= 2);
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        // Kind 0 is a one-voice region, where a note in voice 1 or 2 conflicts. Kinds 1 and 2 are
        // two-voice regions, where a note in voice 0 does.
        if (nKind == 0 ? p->m_nVoice != 0 : p->m_nVoice == 0) {
            return TRUE;
        }
    }
    return FALSE;
}

// Returns the number of notes and, if asked, how many of them start here instead of continuing an
// earlier piece. Three notes of which one is a continuation give 3 and 2.
int CTrackMeasureSlice::CountNotes(int* pnUnchained) const {
    int nCount = 0;
    int nUnchained = 0;
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        ++nCount;
        if (p->GetPreviousPiece() == nullptr) {
            ++nUnchained;
        }
    }
    if (pnUnchained != nullptr) {
        *pnUnchained = nUnchained;
    }
    return nCount;
}

CTrackMeasureZone* CTrackMeasureSlice::GetZone(int nKind) const {
    // The cast is needed because GetTrackMeasure is not const.
    return const_cast<CTrackMeasureSlice*>(this)->GetTrackMeasure()->FindZone(nKind, m_time);
}

// The 3 selects which sort of zone to look up, while m_nKind is that zone's value. No zone at this
// time means one voice, the same as a value of 0.
bool CTrackMeasureSlice::IsInTwoVoiceRegion() const {
    const CTrackMeasureZone* pZone = GetZone(3);
    return pZone != nullptr && pZone->m_nKind != 0;
}

// Finds the border between the leading voice 1 notes and the first note of another voice. For 76
// and 72 in voice 1 and 64 in voice 2, bA alone gives 72, bB alone gives 64, and both or neither
// give the middle, 68. It relies on the chain's falling pitch order.
int CTrackMeasureSlice::GetVoiceSplitPitch(bool bA, bool bB) const {
    QV_ASSERT(IsInTwoVoiceRegion());
    if (m_pFirstNote == nullptr) {
        // An empty slice has no border to measure, so a fixed pitch serves: ContinuationVoice then
        // puts 71 and above in voice 1 and 70 and below in voice 2.
        return 71;
    }
    const CEngraveNote* pLower = m_pFirstNote;
    while (pLower != nullptr && pLower->m_nVoice == 1) {
        pLower = pLower->m_pNextNote;
    }
    if (pLower == nullptr) {
        // The notes are all in voice 1. With bB the split drops to 0, so a continuation of any
        // pitch joins them; otherwise it is the highest pitch.
        return bB ? 0 : m_pFirstNote->GetPitch();
    }
    const CEngraveNote* pUpper = pLower->m_pPrevNote;
    const int nLower = pLower->GetPitch();
    // There is no upper note, so the split is the highest pitch present. ContinuationVoice then
    // sends pitches below it to voice 2, and that pitch or higher to voice 1.
    if (pUpper == nullptr) {
        return nLower;
    }
    const int nUpper = pUpper->GetPitch();
    const int nMiddle = (nUpper + nLower) / 2;
    if (bA && !bB) {
        return nUpper;
    }
    if (!bA && bB) {
        return nLower;
    }
    return nMiddle;
}

// Looks along the later slices of this measure only, starting after this one. A note that
// continues an earlier piece is not an attack and is passed over.
CTrackMeasureSlice* CTrackMeasureSlice::FindNextAttack(int nPitch, int nVoice) const {
    for (CTrackMeasureSlice* p = m_pLater; p != nullptr; p = p->m_pLater) {
        const CEngraveNote* pNote = p->FindNote(nPitch, nVoice);
        if (pNote != nullptr && pNote->GetPreviousPiece() == nullptr) {
            return p;
        }
    }
    return nullptr;
}

CEngraveNote* CTrackMeasureSlice::FindSoundingNote(int nPitch, int nVoice) const {
    CLocation here;
    GetLocation(here);
    for (const CTrackMeasureSlice* s = this; s != nullptr; s = s->m_pEarlier) {
        for (CEngraveNote* p = s->m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
            // The release must lie strictly after this slice, so a note that ends exactly here no
            // longer sounds. The search begins with this slice and goes back to the start of the
            // measure; a note from the measure before is found only through a piece in this one.
            if (p->GetPitch() == nPitch && MatchesVoice(p, nVoice) && p->m_release > here) {
                return p;
            }
        }
    }
    return nullptr;
}

bool CTrackMeasureSlice::IsVoiceSounding(int nVoice) const {
    CLocation here;
    GetLocation(here);
    for (const CTrackMeasureSlice* s = this; s != nullptr; s = s->m_pEarlier) {
        for (CEngraveNote* p = s->m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
            if (MatchesVoice(p, nVoice) && p->m_release > here) {
                return true;
            }
        }
    }
    return false;
}

// Starting from the slice's own location means that the result is not earlier than the slice, and
// that a slice without notes returns its own place.
void CTrackMeasureSlice::GetLatestNoteEnd(CLocation& location) const {
    GetLocation(location);
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (p->m_release > location) {
            location = p->m_release;
        }
    }
}

// Averages the attack ticks, counted from the start of the measure, over the notes that are struck
// here. With the measure at 1920 and attacks at 1925, 1930 and 1932 the sum is 5 + 10 + 12 = 27
// and the mean is 9. Without such notes the slice's written time is returned; without a conductor
// the ticks are not shifted.
void CTrackMeasureSlice::GetMeanPerformedTime(TIMEVALUE& time) const {
    std::int64_t nSum = 0;
    int nCount = 0;
    int nMeasureStart = 0;
    CTrackMeasureSlice* pThis = const_cast<CTrackMeasureSlice*>(this);
    if (CConductor* pConductor = pThis->GetConductor()) {
        nMeasureStart =
            pConductor->GetAbsoluteTicks(CLocation(pThis->GetTrackMeasure()->GetMeasureIndex(), 0));
    }
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (!p->IsTiedFromPrevious()) {
            nSum += p->GetAttackTick() - nMeasureStart;
            ++nCount;
        }
    }
    time = nCount == 0 ? m_time : TIMEVALUE(static_cast<int>(nSum / nCount));
}

CEngraveGraceNoteGroup* CTrackMeasureSlice::GetGraceNoteGroup() const {
    return static_cast<CEngraveGraceNoteGroup*>(
        FindOrnamentOfKind(RUNTIME_CLASS(CEngraveGraceNoteGroup)));
}

CEngraveOrnament* CTrackMeasureSlice::FindOrnamentOfKind(const CRuntimeClass* pClass) const {
    for (CEngraveOrnament* p = m_pFirstOrnament; p != nullptr; p = p->m_pNextOrnament) {
        if (p->IsKindOf(pClass)) {
            return p;
        }
    }
    return nullptr;
}

// A slice voice that still has its default state counts as nothing here, so a slice that holds
// just such a voice is empty.
bool CTrackMeasureSlice::IsEmpty() const {
    return m_pFirstNote == nullptr && m_pFirstOrnament == nullptr &&
           (m_pVoice01 == nullptr || m_pVoice01->IsDefault()) &&
           (m_pVoice2 == nullptr || m_pVoice2->IsDefault()) && GetEngravingCount() == 0;
}

// This is not the opposite of IsEmpty: a voice object counts even in its default state, and
// ornaments do not count. A slice with only a default voice is empty and yet has content, and one
// with only an ornament is neither.
bool CTrackMeasureSlice::HasContent() const {
    return m_pFirstNote != nullptr || m_pVoice01 != nullptr || m_pVoice2 != nullptr ||
           GetEngravingCount() != 0;
}

void CTrackMeasureSlice::AssertOwner(CTrack* pTrack, int nMeasureIndex) {
    QV_ASSERT(GetTrack() == pTrack);
    QV_ASSERT(GetTrackMeasure()->GetMeasureIndex() == nMeasureIndex);
}

// ---- Changes of notes

void CTrackMeasureSlice::SetVoicesAbovePitch(CUndoManager* pUndo, bool bSplitNoteUpper,
                                             int nPitch) {
    // Notes above the split note get voice 1 and notes below it voice 2, which works because the
    // chain runs from high to low. For 76, 72, 67, 60 split at 67 the voices become 1, 1, 2, 2, or
    // 1, 1, 1, 2 with bSplitNoteUpper. If the pitch is missing, the notes all go to voice 1.
    bool bFound = false;
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (!bFound && p->GetPitch() == nPitch) {
            bFound = true;
            p->SetVoice(pUndo, bSplitNoteUpper ? 1 : 2);
        } else {
            p->SetVoice(pUndo, bFound ? 2 : 1);
        }
    }
}

void CTrackMeasureSlice::SetVoicesAboveNote(CUndoManager* pUndo, bool bSplitNoteUpper,
                                            CEngraveNote* pNote) {
    // The split note is matched by identity, which tells two notes of the same pitch apart where
    // SetVoicesAbovePitch would take the first.
    bool bFound = false;
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (p == pNote) {
            bFound = true;
            p->SetVoice(pUndo, bSplitNoteUpper ? 1 : 2);
        } else {
            p->SetVoice(pUndo, bFound ? 2 : 1);
        }
    }
}

void CTrackMeasureSlice::SetAllNotesVoice(CUndoManager* pUndo, int nVoice) {
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        p->SetVoice(pUndo, nVoice);
    }
}

// Gives this slice a tied piece for each earlier note that sounds on through it and can be
// continued. A slice at or past the end of the measure gets none.
void CTrackMeasureSlice::SplitSustainedNotes(CUndoManager* pUndo) {
    CTrackMeasure* pMeasure = GetTrackMeasure();
    if (m_time >= pMeasure->GetLength()) {
        return;
    }
    // The earlier slices of this measure are searched. If this is the measure's first slice, the
    // previous measure is searched instead, from its latest slice back.
    CTrackMeasureSlice* pFirst = m_pEarlier;
    if (pFirst == nullptr && pMeasure->GetMeasureIndex() > 0) {
        CTrack* pTrack = pMeasure->GetTrack();
        CTrackMeasure* pPrevious =
            pTrack != nullptr ? pTrack->GetMeasure(pMeasure->GetMeasureIndex() - 1, nullptr, false)
                              : nullptr;
        pFirst = pPrevious != nullptr ? pPrevious->GetLatestSlice() : nullptr;
    }
    CLocation here;
    GetLocation(here);
    for (CTrackMeasureSlice* s = pFirst; s != nullptr; s = s->m_pEarlier) {
        CEngraveNote* pNext = nullptr;
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = pNext) {
            pNext = n->m_pNextNote;
            // Skipped are notes released at or before this slice, and notes that already have a
            // piece at this location, so a second call does not double them.
            if (!(n->m_release > here) || n->FindEngravingAt(here) != nullptr) {
                continue;
            }
            // A later piece at or before this slice takes the note on from there.
            const CEngraveNote* pFollowing = n->GetNextPiece();
            if (pFollowing != nullptr && !(pFollowing->GetLocation() > here)) {
                continue;
            }
            const int nVoice = ContinuationVoice(this, n);
            // The note would change between one-voice and two-voice writing here. If another
            // struck note of the same pitch sounds in voice 1 at its slice, the two could meet on
            // one pitch, so this note is cut at the start of the zone, or here if there is no
            // zone, and not continued.
            if ((nVoice == 0) != (n->m_nVoice == 0)) {
                const CEngraveNote* pSounding = s->FindSoundingNote(n->GetPitch(), 1);
                if (pSounding != nullptr && pSounding->GetNoteOn() != n->GetNoteOn()) {
                    const CTrackMeasureZone* pZone = GetZone(3);
                    CLocation cut = here;
                    if (pZone != nullptr) {
                        cut.m_offset = pZone->m_start;
                    }
                    n->SetAsDurevadTimes(pUndo, cut, false);
                    continue;
                }
            }
            // The piece shares the note-on event and the release of the original, and the tie flag
            // marks it as held. A note from 0 to 960 met by a slice at 480 gets a piece from 480
            // to 960.
            auto* pPiece = new CEngraveNote(pUndo, this, n->m_release, n->GetNoteOn(), nVoice);
            pPiece->SetTiedFromPrevious(pUndo, true);
        }
    }
}

void CTrackMeasureSlice::ContinueNotesFrom(CUndoManager* pUndo, int nMeasureIndex,
                                           CTrackMeasure* pPrevious) {
    // With no previous measure there is nothing to carry over. Otherwise its slices are walked
    // from the latest back, so that the latest sounding note of a pitch is dealt with first.
    if (pPrevious == nullptr) {
        return;
    }
    const CLocation start(nMeasureIndex, g_tvZero);
    bool bFlagged[128] = {};
    for (CTrackMeasureSlice* s = pPrevious->GetLatestSlice(); s != nullptr; s = s->m_pEarlier) {
        CEngraveNote* pNext = nullptr;
        for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = pNext) {
            pNext = n->m_pNextNote;
            // A note that already has a next piece is continued elsewhere, and one released at or
            // before the barline does not reach this measure.
            if (n->GetNextPiece() != nullptr || !(n->m_release > start)) {
                continue;
            }
            const int nFlag = std::min(n->GetPitch(), 127);
            // One continuation per pitch is enough, and earlier notes of a flagged pitch are left
            // as they are. This test must precede FindNote, which would find the piece just made
            // and cause the earlier note to be cut. Pitches above 127 share the last flag, which
            // keeps the index in range.
            if (bFlagged[nFlag]) {
                continue;
            }
            // The slice has its own note of this pitch, in whatever voice, so the old note ends at
            // the barline.
            if (FindNote(n->GetPitch(), 3) != nullptr) {
                n->SetAsDurevadTimes(pUndo, start, false);
                continue;
            }
            auto* pPiece = new CEngraveNote(pUndo, this, n->m_release, n->GetNoteOn(),
                                            ContinuationVoice(this, n));
            pPiece->SetTiedFromPrevious(pUndo, true);
            bFlagged[nFlag] = true;
        }
    }
}

void CTrackMeasureSlice::MatchContinuationVoices(CUndoManager* pUndo) {
    for (CEngraveNote* n = m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
        const CEngraveNote* pEarlier = n->GetPreviousPiece();
        if (pEarlier == nullptr) {
            continue;
        }
        // The voice is worked out from the earlier piece, not from the note's present voice. The
        // split pitch is computed afresh in each round and sees the voices already changed for
        // higher notes, so the order of the chain matters.
        const int nVoice = ContinuationVoice(this, pEarlier);
        if (n->m_nVoice != nVoice) {
            n->SetVoice(pUndo, nVoice);
        }
    }
}

void CTrackMeasureSlice::CopyFrom(CUndoManager* pUndo, const CTrackMeasureSlice* pSource,
                                  bool bCopyFlag, int nTickOffset, const CLocation& limit,
                                  CEventMap* pEventMap, int nVoice, bool bSkipMarked, int nVerse,
                                  int nVerseCount) {
    GetTrackMeasure()->SetNeedsEngraving(true, true);
    // The new voice enters this slice through AddChild, so the matching field must still be empty.
    if (nVoice == 2) {
        if (pSource->m_pVoice2 != nullptr) {
            new CTrackMeasureSliceVoice(pUndo, *pSource->m_pVoice2, this);
        }
    } else if (pSource->m_pVoice01 != nullptr) {
        new CTrackMeasureSliceVoice(pUndo, *pSource->m_pVoice01, this);
    }
    // Every list engraving is cloned whole, but for a chosen verse a lyric takes only that
    // verse: failing it, the measure's last verse, and failing that a lyric's only verse.
    // A lyric without such a text is not copied.
    POSITION pos = nullptr;
    for (CTrackMeasureSliceEngrave* p = pSource->GetFirstEngraving(pos); p != nullptr;
         p = pSource->GetNextEngraving(pos)) {
        // A negative nVerse means no chosen verse, and lyrics are then cloned whole like the other
        // engravings.
        const auto* pLyric = nVerse >= 0 && p->GetRuntimeClass() == RUNTIME_CLASS(CEngraveLyric)
                                 ? static_cast<const CEngraveLyric*>(p)
                                 : nullptr;
        if (pLyric == nullptr) {
            p->Clone(pUndo, this);
            continue;
        }
        std::string text;
        pLyric->GetVerseText(nVerse, text);
        // For example, nVerse 2 with nVerseCount 2 finds no text at index 2, tries index 1, and
        // then index 0 if the lyric has a single verse.
        if (text.empty() && nVerseCount > 0) {
            pLyric->GetVerseText(nVerseCount - 1, text);
        }
        if (text.empty() && pLyric->GetVerseCount() == 1) {
            pLyric->GetVerseText(0, text);
        }
        if (!text.empty()) {
            static_cast<CEngraveLyric*>(p->Clone(pUndo, this))->SetText(pUndo, text);
        }
    }
    CTrack* pTrack = GetTrack();
    CEventStream* pStream = pTrack != nullptr ? pTrack->GetEventStream() : nullptr;
    CLocation here;
    GetLocation(here);
    for (CEngraveNote* n = pSource->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
        if ((bSkipMarked && n->IsTiedFromPrevious()) || (nVoice != 3 && nVoice != n->m_nVoice)) {
            continue;
        }
        // A slice holds one note of a pitch in any voice (a grace slice one in each voice):
        // a pitch the slice already holds is left out before its events are copied, so
        // that no event stays without its note.
        if (FindNote(n->GetPitch(), m_time.m_nGrace == 0 ? 3 : n->m_nVoice) != nullptr) {
            continue;
        }
        CEventNoteOn* pSourceOn = n->GetNoteOn();
        CEventNoteOn* pOn = nullptr;
        bool bFreshOn = false;
        // The map links a source event to its copy. Pieces of one tied note share a note-on, so a
        // later piece must find the copy made for the first one. For this the caller has to pass
        // the same map for all slices of one copy; without a map each piece clones its own events.
        if (pEventMap != nullptr) {
            const auto it = pEventMap->find(pSourceOn);
            if (it != pEventMap->end()) {
                pOn = static_cast<CEventNoteOn*>(it->second);
            }
        }
        if (pOn == nullptr) {
            pOn = static_cast<CEventNoteOn*>(pSourceOn->Clone(pUndo, pStream, nTickOffset));
            bFreshOn = true;
            if (pEventMap != nullptr) {
                (*pEventMap)[pSourceOn] = pOn;
            }
        }
        if (const CEventNoteOff* pSourceOff = pSourceOn->GetNoteOff()) {
            CEventNoteOff* pOff = nullptr;
            bool bFreshOff = false;
            if (pEventMap != nullptr) {
                const auto it = pEventMap->find(pSourceOff);
                if (it != pEventMap->end()) {
                    pOff = static_cast<CEventNoteOff*>(it->second);
                }
            }
            if (pOff == nullptr) {
                pOff = static_cast<CEventNoteOff*>(pSourceOff->Clone(pUndo, pStream, nTickOffset));
                bFreshOff = true;
                if (pEventMap != nullptr) {
                    (*pEventMap)[pSourceOff] = pOff;
                }
            }
            // Two fresh clones are not joined yet and must be paired here. An event taken from the
            // map belongs to a note copied before, and its pairing is left alone.
            if (bFreshOn && bFreshOff) {
                QV_ASSERT(pOn->GetNoteOff() == nullptr);
                QV_ASSERT(pOff->GetNoteOn() == nullptr);
                pOn->SaveUndoState(pUndo);
                pOff->SaveUndoState(pUndo);
                pOn->PairWith(pOff);
            }
        }
        auto* pCopy = new CEngraveNote(pUndo, this, n, pOn, !bCopyFlag, nTickOffset);
        // A copy must not sound beyond the limit: with the slice at 480, the limit at 960 and a
        // release at 1200, it is cut at 960. The limit has to lie after this slice, or nothing of
        // the note would be left.
        if (pCopy->m_release > limit) {
            QV_ASSERT(limit > here);
            pCopy->SetAsDurevadTimes(pUndo, limit, false);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The track's slice navigation

void CTrackMeasureSlice::CollectContinuations(CUndoManager* pUndo, CEngraveNotePairList* pPairs,
                                              CListTieReConnect* pTies) {
    // Breaking a chain changes the pieces' ties, so the continuing pieces are taken first.
    std::vector<CEngraveNote*> continuing;
    for (CEngraveNote* p = m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
        if (p->GetPreviousPiece() != nullptr) {
            continuing.push_back(p);
        }
    }
    if (continuing.empty()) {
        return;
    }
    CLocation here;
    GetLocation(here);
    const int nTick = GetConductor()->GetAbsoluteTicks(here);
    for (CEngraveNote* p : continuing) {
        // The pair and the tie are recorded before UntieAt, since afterwards the previous piece
        // can no longer be asked for. Both lists are optional, and the chain is broken either way.
        if (pPairs != nullptr) {
            pPairs->emplace_back(p->GetPreviousPiece(), p);
        }
        if (pTies != nullptr) {
            pTies->Add(nTick, GetTrack(), p->GetVoice(), p->GetPitch());
        }
        p->UntieAt(pUndo, nTick);
    }
}

void CTrack::SplitAtLocation(CUndoManager* pUndo, const CLocation& location,
                             CEngraveNotePairList* pPairs, CListTieReConnect* pTies) {
    // The conductor track and locations behind the last measure are left alone, so that splitting
    // adds no measures there.
    if (IsConductor() || location.m_nMeasure >= GetMeasureCount()) {
        return;
    }
    // Asking for the slice with both flags set first creates it and gives the notes sounding
    // through it a piece there. Only then can CollectContinuations cut these notes apart at this
    // location.
    if (CTrackMeasureSlice* pSlice = GetSlice(location, pUndo, true, true)) {
        pSlice->CollectContinuations(pUndo, pPairs, pTies);
    }
}

CTrackMeasureSlice* CTrack::GetSlice(const CLocation& location, CUndoManager* pUndo, bool bCreate,
                                     bool bSplitSustained) {
    return GetSliceAt(location.m_nMeasure, location.m_offset, pUndo, bCreate, bSplitSustained);
}

CTrackMeasureSlice* CTrack::GetSliceAt(int nMeasure, const TIMEVALUE& time, CUndoManager* pUndo,
                                       bool bCreate, bool bSplitSustained) {
    CTrackMeasure* pMeasure = GetMeasure(nMeasure, pUndo, bCreate);
    return pMeasure != nullptr ? pMeasure->FindOrCreateSlice(time, pUndo, bCreate, bSplitSustained)
                               : nullptr;
}

CTrackMeasureSliceVoice* CTrack::GetSliceVoice(int nMeasure, const TIMEVALUE& time, int nVoice,
                                               CUndoManager* pUndo, bool bCreate,
                                               bool bSplitSustained) {
    // bCreate applies to the measure, the slice and the voice alike. Without it, a gap at one of
    // these levels gives null and nothing is added.
    CTrackMeasureSlice* pSlice = GetSliceAt(nMeasure, time, pUndo, bCreate, bSplitSustained);
    return pSlice != nullptr ? pSlice->GetOrCreateSliceVoice(nVoice, pUndo, bCreate) : nullptr;
}

CTrackMeasureSlice* CTrack::GetNextSlice(CTrackMeasureSlice* pSlice) {
    if (pSlice->m_pLater != nullptr) {
        return pSlice->m_pLater;
    }
    // m_pLater ends with the measure, so the search goes on through the following ones. Measures
    // that are missing or hold no slice are skipped, and none is created.
    for (int i = pSlice->GetTrackMeasure()->GetMeasureIndex() + 1; i < GetMeasureCount(); ++i) {
        const CTrackMeasure* pMeasure = GetMeasure(i, nullptr, false);
        if (pMeasure != nullptr && pMeasure->GetEarliestSlice() != nullptr) {
            return pMeasure->GetEarliestSlice();
        }
    }
    return nullptr;
}

CTrackMeasureSlice* CTrack::GetPreviousSlice(CTrackMeasureSlice* pSlice) {
    if (pSlice->m_pEarlier != nullptr) {
        return pSlice->m_pEarlier;
    }
    for (int i = pSlice->GetTrackMeasure()->GetMeasureIndex() - 1; i >= 0; --i) {
        const CTrackMeasure* pMeasure = GetMeasure(i, nullptr, false);
        if (pMeasure != nullptr && pMeasure->GetLatestSlice() != nullptr) {
            return pMeasure->GetLatestSlice();
        }
    }
    return nullptr;
}

CTrackMeasureSlice* CTrack::GetSliceAtOrBefore(const CLocation& location) {
    const int nCount = GetMeasureCount();
    if (location.m_nMeasure < nCount) {
        if (const CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false)) {
            if (CTrackMeasureSlice* p = pMeasure->FindSliceAtOrBefore(location.m_offset)) {
                return p;
            }
        }
    }
    // The start is clamped for locations behind the end: with 4 measures and location measure 9 it
    // is min(9, 4) - 1 = 3, the last one. For a location in measure 2 without a match it is 1, as
    // measure 2 has already been searched.
    for (int i = std::min(location.m_nMeasure, nCount) - 1; i >= 0; --i) {
        const CTrackMeasure* pMeasure = GetMeasure(i, nullptr, false);
        if (pMeasure != nullptr && pMeasure->GetLatestSlice() != nullptr) {
            return pMeasure->GetLatestSlice();
        }
    }
    return nullptr;
}

CTrackMeasureSlice* CTrack::GetSliceAtOrAfter(const CLocation& location) {
    const int nCount = GetMeasureCount();
    if (location.m_nMeasure >= 0 && location.m_nMeasure < nCount) {
        if (const CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false)) {
            if (CTrackMeasureSlice* p = pMeasure->FindSliceAtOrAfter(location.m_offset)) {
                return p;
            }
        }
    }
    // A negative measure starts the search at 0, as max(-1 + 1, 0) shows. A location inside the
    // track goes on with the measure after its own.
    for (int i = std::max(location.m_nMeasure + 1, 0); i < nCount; ++i) {
        const CTrackMeasure* pMeasure = GetMeasure(i, nullptr, false);
        if (pMeasure != nullptr && pMeasure->GetEarliestSlice() != nullptr) {
            return pMeasure->GetEarliestSlice();
        }
    }
    return nullptr;
}

void CTrackMeasureSlice::MoveLyricTo(CUndoManager* pUndo, CTrackMeasureSlice* pOther) {
    auto* pLyric = static_cast<CEngraveLyric*>(FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)));
    // Moving a lyric to its own slice has to stop here, as the steps below delete the lyric before
    // they write the target.
    if (pLyric == nullptr || pOther == this) {
        return;
    }
    // The text is copied out first because the lyric that holds it is deleted on the next line.
    // Only this text moves on, and it replaces what a lyric already in the other slice had.
    const std::string text = pLyric->GetText();
    pLyric->Delete(pUndo, true);
    CEngraveLyric* pTarget = pOther->GetOrCreateEngraveLyric(pUndo, true);
    pTarget->PrepareChange(pUndo);
    pTarget->SetText(pUndo, text);
}

} // namespace QV
