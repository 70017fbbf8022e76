/*
 * Holds the per-track side of the song's measures: each measure carries an index, a link to the
 * matching conductor measure, a clef and two keys, and the array hands measures out by index and
 * appends them on request. Parts of a measure reach their track by climbing the parent chain to
 * the measure, then going through its owner array. Setters record undo state before they change a
 * field, and a restored snapshot marks the measure for engraving. Engraving need is shared state,
 * because a flag on the conductor measure counts for the track measures that refer to it.
 */
#include "engine/song/Trckmeas.h"

#include "engine/song/Archhelp.h"
#include "engine/song/Cndrmeas.h"
#include "engine/song/Conductr.h"
#include "engine/song/Engine.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "platform/core/Archive.h"

namespace QV {

// ---------------------------------------------------------------------------------------
// CTrackPosition

IMPLEMENT_SERIAL(CTrackPosition, CObject, 513 | VERSIONABLE_SCHEMA)

CTrackPosition::CTrackPosition() = default;

CTrackPosition::CTrackPosition(CUndoManager* pUndo) : CUndoObj(pUndo) {}

void CTrackPosition::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pParent;
    } else {
        ar >> m_pParent;
    }
}

// The contents go first, while the object is still linked to its parent. With bRemoveFromParent
// and a parent set, the parent's class must override RemoveChild, since the base version asserts.
void CTrackPosition::Delete(CUndoManager* pUndo, bool bRemoveFromParent) {
    DeleteContents(pUndo);
    if (bRemoveFromParent && m_pParent != nullptr) {
        m_pParent->RemoveChild(pUndo, this);
    }
    UndoableDelete(pUndo);
}

// Climbs until an object has no parent, so this works only while the chain is complete: the root
// has to be a CTrackMeasure, or the cast is wrong. A measure overrides this and returns itself.
CTrackMeasure* CTrackPosition::GetTrackMeasure() {
    CTrackPosition* p = this;
    while (p->m_pParent != nullptr) {
        p = p->m_pParent;
    }
    QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CTrackMeasure)));
    return static_cast<CTrackMeasure*>(p);
}

CTrack* CTrackPosition::GetTrack() {
    return GetTrackMeasure()->GetTrack();
}

CConductor* CTrackPosition::GetConductor() {
    CTrack* pTrack = GetTrack();
    return pTrack != nullptr ? pTrack->GetConductor() : nullptr;
}

// The base accepts no engravings or children; a subclass that holds them must override these
// methods.
void CTrackPosition::AddEngraving(CUndoManager*, CEngrave*) {
    QV_ASSERT(false);
}

BOOL CTrackPosition::RemoveEngraving(CUndoManager*, CEngrave*) {
    QV_ASSERT(false);
    return FALSE;
}

void CTrackPosition::RemoveChild(CUndoManager*, CTrackPosition*) {
    QV_ASSERT(false);
}

void CTrackPosition::DeleteContents(CUndoManager*) {}

CUndoSnapshot* CTrackPosition::CreateUndoSnapshot() {
    return new CTrackPositionUndoSnapshot;
}

// The cast is unchecked, so pData has to come from CreateUndoSnapshot of the same object.
// Subclasses call this first with a snapshot type derived from CTrackPositionUndoSnapshot.
void CTrackPosition::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CTrackPositionUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pParent = m_pParent;
    } else {
        m_pParent = p->m_pParent;
    }
}

void CTrackPosition::OnUndoKindChanged(int) {
    m_bUndoTouched = 1;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure

IMPLEMENT_SERIAL(CTrackMeasure, CTrackPosition, 513 | VERSIONABLE_SCHEMA)

CTrackMeasure::CTrackMeasure() = default;

CTrackMeasure::CTrackMeasure(CUndoManager* pUndo, int nIndex, CTrackMeasureArray* pArray,
                             CConductorMeasure* pConductorMeasure)
    : CTrackPosition(pUndo), m_pOwnerArray(pArray), m_nMeasureIndex(nIndex),
      m_pConductorMeasure(pConductorMeasure) {}

void CTrackMeasure::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        CTrackPosition::Serialize(ar);
        SerializeInt16(ar, m_nMeasureIndex);
        ar << m_pOwnerArray;
        ar << m_pConductorMeasure;
        WriteEnumAsWord(ar, m_nClef);
        WriteKeySig(ar, m_concertKey);
        WriteKeySig(ar, m_writtenKey);
        ar << static_cast<BYTE>(m_nKeyMark);
        return;
    }
    // Taken before the base record is read, because that reads another object from the archive;
    // the value is needed again for the 499 test below.
    const UINT nSchema = ar.GetObjectSchema();
    if (nSchema < 401) {
        throw CArchiveException(CArchiveException::badSchema, "track measure older than 401");
    }
    CTrackPosition::Serialize(ar);
    SerializeInt16(ar, m_nMeasureIndex);
    ar >> m_pOwnerArray;
    ar >> m_pConductorMeasure;
    ReadEnumAsWord(ar, m_nClef);
    ReadKeySig(ar, m_concertKey);
    if (nSchema >= 499) {
        ReadKeySig(ar, m_writtenKey);
        BYTE b = 0;
        ar >> b;
        m_nKeyMark = b;
    } else {
        // Schemas 401 to 498 hold a second key but no key mark, so the mark is derived by
        // comparing the two keys. Two keys with 0 accidentals match whatever their kinds and give
        // 1; counts of 2 and 3 give 0.
        KEYSIG old;
        ReadKeySig(ar, old);
        const bool bSame = old.m_nAccidentals == m_concertKey.m_nAccidentals &&
                           (old.m_nAccidentals == 0 || old.m_nKind == m_concertKey.m_nKind);
        m_nKeyMark = bSame ? 1 : 0;
    }
}

CTrack* CTrackMeasure::GetTrack() {
    return m_pOwnerArray != nullptr ? m_pOwnerArray->GetTrack() : nullptr;
}

CUndoSnapshot* CTrackMeasure::CreateUndoSnapshot() {
    return new CTrackMeasureUndoSnapshot;
}

// Must cover the same fields in both directions. The modified mark is not among them, so undo
// leaves it as it is.
void CTrackMeasure::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackPosition::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CTrackMeasureUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pOwnerArray = m_pOwnerArray;
        p->m_pConductorMeasure = m_pConductorMeasure;
        p->m_nClef = m_nClef;
        p->m_concertKey = m_concertKey;
        p->m_writtenKey = m_writtenKey;
        p->m_nKeyMark = m_nKeyMark;
        p->m_nMeasureIndex = m_nMeasureIndex;
    } else {
        m_pOwnerArray = p->m_pOwnerArray;
        m_pConductorMeasure = p->m_pConductorMeasure;
        m_nClef = p->m_nClef;
        m_concertKey = p->m_concertKey;
        m_writtenKey = p->m_writtenKey;
        m_nKeyMark = p->m_nKeyMark;
        m_nMeasureIndex = p->m_nMeasureIndex;
        // The restored clef, keys or index may differ from what was last engraved.
        m_bNeedsEngraving = 1;
    }
}

void CTrackMeasure::OnUndoKindChanged(int) {
    m_bNeedsEngraving = 1;
}

// The track's mark is raised as well, so that a search for modified measures can start from the
// track. Without a track only the measure is marked.
void CTrackMeasure::SetModified() {
    m_bModified = 1;
    if (CTrack* pTrack = GetTrack()) {
        pTrack->SetHasModifiedMeasures(true);
    }
}

void CTrackMeasure::SetNeedsEngraving(bool bSet, bool bUndoable) {
    if (bSet && bUndoable) {
        CUndoManager* pUndo = GetUndoManager();
        // The flag is not part of the snapshot. Recording still matters, because restoring the
        // snapshot sets the flag and so gets the measure engraved again after an undo.
        if (pUndo != nullptr && pUndo->GetDepth() > 0) {
            SaveUndoState(pUndo);
        }
    }
    m_bNeedsEngraving = bSet ? 1 : 0;
}

// Clearing the measure's own flag is not enough to make this false while the conductor measure's
// flag is still set.
bool CTrackMeasure::NeedsEngraving() const {
    return m_bNeedsEngraving != 0 ||
           (m_pConductorMeasure != nullptr && m_pConductorMeasure->m_bNeedsEngraving != 0);
}

void CTrackMeasure::Validate(bool, bool) {}

void CTrackMeasure::SetClef(CUndoManager* pUndo, int nClef) {
    SaveUndoState(pUndo);
    m_nClef = nClef;
}

void CTrackMeasure::SetKey(CUndoManager* pUndo, int nAccidentals, int nKind, bool bConcert) {
    SaveUndoState(pUndo);
    const KEYSIG key(nAccidentals, nKind);
    if (!bConcert) {
        m_writtenKey = key;
        return;
    }
    // The concert form also overwrites the written key, so a written key that differs from the
    // derived one has to be set afterwards. A track transposition of 2 shifts the written key by
    // -2; with no track or a transposition of 0 both keys are equal.
    m_concertKey = key;
    KEYSIG written = key;
    const CTrack* pTrack = GetTrack();
    if (pTrack != nullptr && pTrack->GetTransposition() != 0) {
        written.Transpose(-pTrack->GetTransposition());
    }
    m_writtenKey = written;
}

void CTrackMeasure::SetKeyMark(CUndoManager* pUndo, int nMark) {
    SaveUndoState(pUndo);
    m_nKeyMark = nMark;
}

bool CTrackMeasure::HasSameMeter(const CTrackMeasure* pOther) const {
    if (m_pConductorMeasure == nullptr || pOther->m_pConductorMeasure == nullptr) {
        return true;
    }
    return IsSameMeter(m_pConductorMeasure->GetMeter(), pOther->m_pConductorMeasure->GetMeter());
}

// Changes only the stored number, not the slot in the array. The caller has to keep both in step
// when measures are inserted or removed.
void CTrackMeasure::ShiftMeasureIndex(CUndoManager* pUndo, int nDelta) {
    SaveUndoState(pUndo);
    m_nMeasureIndex += nDelta;
}

CUndoManager* CTrackMeasure::GetUndoManager() {
    const CTrack* pTrack = GetTrack();
    const CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr;
    return pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasureArray

IMPLEMENT_SERIAL(CTrackMeasureArray, CUndoableObArray, 513 | VERSIONABLE_SCHEMA)

CTrackMeasureArray::CTrackMeasureArray() = default;

CTrackMeasureArray::CTrackMeasureArray(CUndoManager* pUndo, CTrack* pTrack)
    : CUndoableTypedPtrArray(pUndo), m_pTrack(pTrack) {}

// Without an undo record to keep them, the measures are deleted here with a null undo manager.
// Virtual calls in a destructor stop at this class, so an override in a derived array would not
// run.
CTrackMeasureArray::~CTrackMeasureArray() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

void CTrackMeasureArray::Serialize(CArchive& ar) {
    CUndoableObArray::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pTrack;
    } else {
        ar >> m_pTrack;
    }
}

CTrackMeasure* CTrackMeasureArray::CreateMeasure(CUndoManager* pUndo, int nIndex) {
    CConductorMeasure* pConductorMeasure = nullptr;
    if (m_pTrack != nullptr) {
        if (CConductor* pConductor = m_pTrack->GetConductor()) {
            // Asks the conductor to create its measure when it is missing, so lengthening a track
            // can lengthen the conductor too. The cast relies on the conductor's array making only
            // conductor measures.
            pConductorMeasure =
                static_cast<CConductorMeasure*>(pConductor->GetMeasure(nIndex, pUndo, true));
        }
    }
    return new CTrackMeasure(pUndo, nIndex, this, pConductorMeasure);
}

// A negative index gives null even with bCreate. With 3 measures, asking for index 5 with bCreate
// appends 3, 4 and 5 and returns the last; without it the result is null and nothing changes.
CTrackMeasure* CTrackMeasureArray::GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate) {
    if (nIndex < 0) {
        return nullptr;
    }
    if (nIndex < GetSize()) {
        return GetAt(nIndex);
    }
    if (!bCreate) {
        return nullptr;
    }
    int nClef = CLEF_TREBLE;
    KEYSIG key(0, 0);
    // An empty array, or one whose last slot is null, leaves the treble clef and a key without
    // accidentals as the starting values.
    if (GetSize() > 0 && GetAt(GetSize() - 1) != nullptr) {
        const CTrackMeasure* pLast = GetAt(GetSize() - 1);
        nClef = pLast->GetClef();
        key = pLast->GetConcertKey();
    }
    for (int i = GetSize(); i <= nIndex; ++i) {
        CTrackMeasure* pMeasure = CreateMeasure(pUndo, i);
        pMeasure->SetClef(pUndo, nClef);
        pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, true);
        pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, false);
        // Here i equals the current size, so each insertion appends and the slot number matches
        // the index given to the measure.
        InsertAt(pUndo, i, pMeasure, 1);
    }
    return GetAt(nIndex);
}

// Compares pointers and ignores the stored measure index, so the result is right even while
// indexes are being shifted.
int CTrackMeasureArray::IndexOf(const CTrackMeasure* pMeasure) const {
    for (int i = 0; i < GetSize(); ++i) {
        if (GetAt(i) == pMeasure) {
            return i;
        }
    }
    QV_ASSERT(false);
    return -1;
}

void CTrackMeasureArray::OnUndoableDelete(CUndoManager* pUndo) {
    for (int i = 0; i < GetSize(); ++i) {
        CTrackMeasure* pMeasure = GetAt(i);
        if (pMeasure == nullptr) {
            continue;
        }
        // The slot is emptied before the measure is deleted, so the array never points to a
        // deleted measure. The number of slots stays the same.
        SetAt(pUndo, i, nullptr);
        pMeasure->Delete(pUndo, true);
    }
}

} // namespace QV
