/*
 * Keeps one measure of a track as five linked lists (slices, zones, spanning objects, free texts
 * and clef changes) together with its clef, keys and layout records, and keeps the measures
 * themselves in an array. Edits relink a list and save the undo state of the objects whose links
 * they change before changing them, because the snapshots hold plain pointers. Reading from an
 * archive rebuilds most links from counted lists and then checks who holds each object. Undo,
 * loading and edits meet in one flag, m_bNeedsEngraving, which can also spread to a neighbouring
 * measure. The array appends measures in index order, each paired with the conductor's measure of
 * the same index.
 */
#include "engine/song/measures/Trckmeas.h"

#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/music/ArchiveLinks.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/engrave/GraceNoteGroup.h"
#include "engine/song/Song.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "platform/core/Archive.h"

#include <cstdlib>
#include <ostream>
#include <vector>

namespace QV {

// ---------------------------------------------------------------------------------------
// CTrackMeasure: construction, record, undo

IMPLEMENT_SERIAL(CTrackMeasure, CTrackPosition, 513 | VERSIONABLE_SCHEMA)

CTrackMeasure::CTrackMeasure() {
    // No first zone is made here, unlike in the constructor below, because Serialize fills the
    // zone list.
    m_nKeyMark = 0;
}

// The zone enters the measure's list from its own constructor, as the assertion checks, so a new
// measure starts with one zone at time zero. ValidateTuplets puts the same zone back when the list
// has become empty.
CTrackMeasure::CTrackMeasure(CUndoManager* pUndo, int nIndex, CTrackMeasureArray* pArray,
                             CConductorMeasure* pConductorMeasure)
    : CTrackPosition(pUndo), m_pOwnerArray(pArray), m_nMeasureIndex(nIndex),
      m_pConductorMeasure(pConductorMeasure) {
    auto* pZone = new CTrackMeasureZone(pUndo, this, g_tvZero, 0, 0);
    QV_ASSERT(m_pFirstZone == pZone);
}

CTrackMeasure::~CTrackMeasure() {
    // The contents and the layout are taken down here unless the measure is detached from undo.
    // OnUndoableDelete clears the same layout pointer, so whichever of the two runs first leaves
    // nothing for the other to delete.
    if (!IsDetachedFromUndo()) {
        DeleteContents(nullptr);
        if (m_pMeasureLayout != nullptr) {
            // The list goes with its records (deleting the list alone leaves them).
            CTrackMeasureLayout* p = m_pMeasureLayout;
            m_pMeasureLayout = nullptr;
            p->DeleteItems(nullptr);
            p->UndoableDelete(nullptr);
        }
    }
}

namespace {

// Writes a counted list of objects linked through a member.
template <class T, class NEXT> void WriteCountedList(CArchive& ar, T* pFirst, NEXT next) {
    // The count stands before the objects in the archive, so the list is walked twice. An empty
    // list is written as a lone 0, and three zones as a 3 followed by the three objects.
    DWORD nCount = 0;
    for (T* p = pFirst; p != nullptr; p = next(p)) {
        ++nCount;
    }
    ar << nCount;
    for (T* p = pFirst; p != nullptr; p = next(p)) {
        ar << p;
    }
}

// Reads a counted list and links its objects in the order read.
template <class T, class LINK> T* ReadCountedList(CArchive& ar, LINK link) {
    // The link function is called once per object with the object before it (null for the first),
    // then a last time with null and the final object so that it can close the chain. For an empty
    // list it is not called at all and the result is null.
    DWORD nCount = 0;
    ar >> nCount;
    // Two bytes are taken as the least an entry can occupy. With 10 bytes left, a count of 6
    // exceeds 10 / 2 = 5 and is refused before any object is read.
    if (nCount > ar.BytesRemaining() / 2) {
        throw CArchiveException(CArchiveException::endOfFile, "measure list count");
    }
    T* pFirst = nullptr;
    T* pLast = nullptr;
    CReadChain members("A measure list");
    for (DWORD i = 0; i < nCount; ++i) {
        T* p = nullptr;
        ar >> p;
        if (p == nullptr) {
            throw CArchiveException(CArchiveException::badIndex, "null entry in a measure list");
        }
        members.Add(p);
        link(p, pLast);
        if (pFirst == nullptr) {
            pFirst = p;
        }
        pLast = p;
    }
    // Closing the chain here overwrites a next link that the last object may have brought from its
    // own record.
    if (pLast != nullptr) {
        link(nullptr, pLast);
    }
    return pFirst;
}

} // namespace

// Storing writes the list heads as object references first and the counted lists after them;
// loading relies on exactly this order. A field added on one side has to be added at the same
// place on the other, behind a schema test so that older records still read.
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
        ar << m_pEarliestSlice << m_pLatestSlice << m_pFirstSpanningObject << m_pFirstFreeText;
        // The clef changes have no counted list further down. The reader follows the links that
        // come with the clef changes themselves and checks them.
        ar << m_pFirstZone << m_pFirstClefChange;
        SerializeInt16(ar, m_nSpacingAdjustment);
        WriteCountedList(ar, m_pFirstZone, [](CTrackMeasureZone* p) { return p->m_pNext; });
        WriteCountedList(ar, m_pEarliestSlice, [](CTrackMeasureSlice* p) { return p->m_pLater; });
        WriteCountedList(ar, m_pFirstSpanningObject,
                         [](CEngraveSpanningObject* p) { return p->m_pNextObject; });
        WriteCountedList(ar, m_pFirstFreeText, [](CEngraveFreeText* p) { return p->m_pNextText; });
        // The layout is written in place behind a presence byte, not as an object reference, so
        // the reader creates the object itself before calling its Serialize.
        ar << static_cast<BYTE>(m_pMeasureLayout != nullptr ? 1 : 0);
        if (m_pMeasureLayout != nullptr) {
            m_pMeasureLayout->Serialize(ar);
        }
        return;
    }
    // The schema decides which fields the record has. One of schema 405, for example, brings a
    // spacing adjustment but no free texts and no layout, and its key mark has to be worked out
    // from its second key.
    const UINT nSchema = ar.GetObjectSchema();
    if (nSchema < 401) {
        throw CArchiveException(CArchiveException::badSchema, "track measure older than 401");
    }
    CTrackPosition::Serialize(ar);
    if (m_pParent != nullptr) {
        // A measure belongs to its track's array, never to another track position.
        throw CArchiveException(CArchiveException::badIndex, "A track measure names a parent");
    }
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
        // Records before 499 carry no key mark, and their second key serves to derive it. Two
        // sharps or flats against two of another kind give 0; with no accidentals on both sides
        // the kinds are ignored and the result is 1.
        KEYSIG old;
        ReadKeySig(ar, old);
        const bool bSame = old.m_nAccidentals == m_concertKey.m_nAccidentals &&
                           (old.m_nAccidentals == 0 || old.m_nKind == m_concertKey.m_nKind);
        m_nKeyMark = bSame ? 1 : 0;
    }
    ar >> m_pEarliestSlice >> m_pLatestSlice >> m_pFirstSpanningObject;
    if (nSchema >= 408) {
        ar >> m_pFirstFreeText;
    }
    ar >> m_pFirstZone >> m_pFirstClefChange;
    // The heads as the record names them; the counted lists below must begin (and the
    // slices end) with them.
    const CTrackMeasureSlice* const pEarliestNamed = m_pEarliestSlice;
    const CTrackMeasureSlice* const pLatestNamed = m_pLatestSlice;
    const CEngraveSpanningObject* const pSpanningNamed = m_pFirstSpanningObject;
    const CEngraveFreeText* const pTextNamed = m_pFirstFreeText;
    const CTrackMeasureZone* const pZoneNamed = m_pFirstZone;
    CReadChain clefs("A measure's clef changes");
    const CTrackMidMeasureClef* pPrevClef = nullptr;
    for (const CTrackMidMeasureClef* p = m_pFirstClefChange; p != nullptr; p = p->m_pNext) {
        clefs.Add(p);
        RequireHeldBy(p->GetParent(), this, "A clef change");
        // Each clef change must name the one visited just before it as its previous, and the first
        // must name none. Otherwise a later removal would patch the wrong neighbour.
        if (p->m_pPrev != pPrevClef) {
            throw CArchiveException(CArchiveException::badIndex,
                                    "A clef change is out of its chain");
        }
        pPrevClef = p;
    }
    m_nSpacingAdjustment = 0;
    if (nSchema >= 405) {
        SerializeInt16(ar, m_nSpacingAdjustment);
    }
    // The head read above is replaced by the first object of the counted list, and both link
    // directions are set from the order in the archive. The three lists after this one are rebuilt
    // in the same way.
    m_pFirstZone =
        ReadCountedList<CTrackMeasureZone>(ar, [](CTrackMeasureZone* p, CTrackMeasureZone* pLast) {
            if (p == nullptr) {
                pLast->m_pNext = nullptr;
                return;
            }
            p->m_pPrev = pLast;
            if (pLast != nullptr) {
                pLast->m_pNext = p;
            }
        });
    // ReadCountedList returns the head alone, so the closing call of the link function hands out
    // the last slice through this variable. It stays null for a measure without slices, which
    // keeps both slice ends null together, as AddSlice requires.
    CTrackMeasureSlice* pLatest = nullptr;
    m_pEarliestSlice = ReadCountedList<CTrackMeasureSlice>(
        ar, [&pLatest](CTrackMeasureSlice* p, CTrackMeasureSlice* pLast) {
            if (p == nullptr) {
                pLast->m_pLater = nullptr;
                pLatest = pLast;
                return;
            }
            p->m_pEarlier = pLast;
            if (pLast != nullptr) {
                pLast->m_pLater = p;
            }
        });
    m_pLatestSlice = pLatest;
    m_pFirstSpanningObject = ReadCountedList<CEngraveSpanningObject>(
        ar, [](CEngraveSpanningObject* p, CEngraveSpanningObject* pLast) {
            if (p == nullptr) {
                pLast->m_pNextObject = nullptr;
                return;
            }
            p->m_pPrevObject = pLast;
            if (pLast != nullptr) {
                pLast->m_pNextObject = p;
            }
        });
    if (nSchema >= 408) {
        m_pFirstFreeText =
            ReadCountedList<CEngraveFreeText>(ar, [](CEngraveFreeText* p, CEngraveFreeText* pLast) {
                if (p == nullptr) {
                    pLast->m_pNextText = nullptr;
                    return;
                }
                p->m_pPrevText = pLast;
                if (pLast != nullptr) {
                    pLast->m_pNextText = p;
                }
            });
    }
    // Walks that start at a child climb its parent link to find the measure. An object listed here
    // but held elsewhere would lead them to another measure, so parents and owners are checked for
    // the rebuilt lists.
    for (const CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
        RequireHeldBy(p->GetParent(), this, "A zone");
    }
    for (const CTrackMeasureSlice* p = m_pEarliestSlice; p != nullptr; p = p->m_pLater) {
        RequireHeldBy(p->GetParent(), this, "A slice");
    }
    for (const CEngraveSpanningObject* p = m_pFirstSpanningObject; p != nullptr;
         p = p->m_pNextObject) {
        RequireHeldBy(p->GetOwner(), this, "A spanning object");
    }
    for (const CEngraveFreeText* p = m_pFirstFreeText; p != nullptr; p = p->m_pNextText) {
        RequireHeldBy(p->GetOwner(), this, "A free text");
    }
    // Below schema 408 the free-text head is not read and not rebuilt, so its two copies compare
    // equal and the test still holds for old records.
    if (pEarliestNamed != m_pEarliestSlice || pLatestNamed != m_pLatestSlice ||
        pSpanningNamed != m_pFirstSpanningObject || pTextNamed != m_pFirstFreeText ||
        pZoneNamed != m_pFirstZone) {
        throw CArchiveException(CArchiveException::badIndex,
                                "A track measure's lists do not begin where it says");
    }
    if (nSchema >= 461) {
        BYTE bLayout = 0;
        ar >> bLayout;
        if (bLayout != 0) {
            m_pMeasureLayout = new CTrackMeasureLayout(nullptr);
            m_pMeasureLayout->Serialize(ar);
        }
    }
    // The flag is not part of the record, so a loaded measure starts out waiting to be engraved.
    m_bNeedsEngraving = 1;
}

// The saved state still names the layout, so undoing the deletion can give it back to the measure.
// The save therefore has to come before the member is cleared.
void CTrackMeasure::OnUndoableDelete(CUndoManager* pUndo) {
    if (m_pMeasureLayout != nullptr) {
        SaveUndoState(pUndo);
        CTrackMeasureLayout* p = m_pMeasureLayout;
        m_pMeasureLayout = nullptr;
        p->DeleteItems(pUndo);
        p->UndoableDelete(pUndo);
    }
}

CUndoSnapshot* CTrackMeasure::CreateUndoSnapshot() {
    return new CTrackMeasureUndoSnapshot;
}

// Both branches must name the same members as the snapshot; a member missing from one of them
// would keep its edited value through an undo. For the lists the heads alone are exchanged, so the
// code that relinks slices or zones has to save those objects separately.
void CTrackMeasure::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CTrackPosition::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CTrackMeasureUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pOwnerArray = m_pOwnerArray;
        p->m_pConductorMeasure = m_pConductorMeasure;
        p->m_pFirstZone = m_pFirstZone;
        p->m_pEarliestSlice = m_pEarliestSlice;
        p->m_pLatestSlice = m_pLatestSlice;
        p->m_pFirstSpanningObject = m_pFirstSpanningObject;
        p->m_pFirstFreeText = m_pFirstFreeText;
        p->m_pFirstClefChange = m_pFirstClefChange;
        p->m_nClef = m_nClef;
        p->m_concertKey = m_concertKey;
        p->m_writtenKey = m_writtenKey;
        p->m_nKeyMark = m_nKeyMark;
        p->m_nSpacingAdjustment = m_nSpacingAdjustment;
        p->m_nMeasureIndex = m_nMeasureIndex;
        p->m_pMeasureLayout = m_pMeasureLayout;
    } else {
        m_pOwnerArray = p->m_pOwnerArray;
        m_pConductorMeasure = p->m_pConductorMeasure;
        m_pFirstZone = p->m_pFirstZone;
        m_pEarliestSlice = p->m_pEarliestSlice;
        m_pLatestSlice = p->m_pLatestSlice;
        m_pFirstSpanningObject = p->m_pFirstSpanningObject;
        m_pFirstFreeText = p->m_pFirstFreeText;
        m_pFirstClefChange = p->m_pFirstClefChange;
        m_nClef = p->m_nClef;
        m_concertKey = p->m_concertKey;
        m_writtenKey = p->m_writtenKey;
        m_nKeyMark = p->m_nKeyMark;
        m_nSpacingAdjustment = p->m_nSpacingAdjustment;
        m_nMeasureIndex = p->m_nMeasureIndex;
        m_pMeasureLayout = p->m_pMeasureLayout;
        // The engraving flag is not exchanged but raised, since what was engraved belongs to the
        // state just replaced.
        m_bNeedsEngraving = 1;
    }
}

// A measure can raise its own engraving flag at once. It does not need the undo-touched flag by
// which the base class passes the request upwards in a later walk.
void CTrackMeasure::OnUndoKindChanged(int) {
    m_bNeedsEngraving = 1;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: track-position operations

CTrack* CTrackMeasure::GetTrack() {
    // This override ends the base class's way up: a measure has no parent and finds its track
    // through the array that owns it. Without an array there is no track, and callers have to
    // expect null.
    return m_pOwnerArray != nullptr ? m_pOwnerArray->GetTrack() : nullptr;
}

// The child's run-time class picks the list, and a child of another class is ignored. AddSlice and
// InsertZone set the sibling links but not m_pParent, which the caller has to set.
void CTrackMeasure::AddChild(CUndoManager* pUndo, CTrackPosition* pChild) {
    if (pChild->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice))) {
        AddSlice(pUndo, static_cast<CTrackMeasureSlice*>(pChild));
    } else if (pChild->IsKindOf(RUNTIME_CLASS(CTrackMeasureZone))) {
        InsertZone(pUndo, static_cast<CTrackMeasureZone*>(pChild));
    } else if (pChild->IsKindOf(RUNTIME_CLASS(CTrackMidMeasureClef))) {
        AddMidMeasureClef(pUndo, static_cast<CTrackMidMeasureClef*>(pChild));
    }
}

// Delete and Detach of a child come in here. For slices and zones this unlinks without deleting,
// and leaves the child's own links and parent as they were.
void CTrackMeasure::RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild) {
    if (pChild->IsKindOf(RUNTIME_CLASS(CTrackMeasureSlice))) {
        RemoveSlice(pUndo, static_cast<CTrackMeasureSlice*>(pChild));
    } else if (pChild->IsKindOf(RUNTIME_CLASS(CTrackMidMeasureClef))) {
        RemoveMidMeasureClef(pUndo, static_cast<CTrackMidMeasureClef*>(pChild));
    } else if (pChild->IsKindOf(RUNTIME_CLASS(CTrackMeasureZone))) {
        RemoveZone(pUndo, static_cast<CTrackMeasureZone*>(pChild));
    }
}

// Both kinds are put at the head of their list, so these lists run from the latest added to the
// first and not by time. The old head is saved as well because its previous link changes.
void CTrackMeasure::AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    SaveUndoState(pUndo);
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveFreeText))) {
        auto* p = static_cast<CEngraveFreeText*>(pEngrave);
        p->SaveUndoState(pUndo);
        p->m_pPrevText = nullptr;
        p->m_pNextText = m_pFirstFreeText;
        if (m_pFirstFreeText != nullptr) {
            m_pFirstFreeText->SaveUndoState(pUndo);
            m_pFirstFreeText->m_pPrevText = p;
        }
        m_pFirstFreeText = p;
    } else if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveSpanningObject))) {
        auto* p = static_cast<CEngraveSpanningObject*>(pEngrave);
        p->SaveUndoState(pUndo);
        p->m_pPrevObject = nullptr;
        p->m_pNextObject = m_pFirstSpanningObject;
        if (m_pFirstSpanningObject != nullptr) {
            m_pFirstSpanningObject->SaveUndoState(pUndo);
            m_pFirstSpanningObject->m_pPrevObject = p;
        }
        m_pFirstSpanningObject = p;
    }
}

// Returns TRUE for the two classes kept here and FALSE for others. The caller must pass an object
// of this measure's list, since the assertions look at its previous link and do not search. The
// object keeps its own links; the neighbours alone are joined.
BOOL CTrackMeasure::RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) {
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveFreeText))) {
        auto* p = static_cast<CEngraveFreeText*>(pEngrave);
        SaveUndoState(pUndo);
        if (p == m_pFirstFreeText) {
            QV_ASSERT(p->m_pPrevText == nullptr);
            m_pFirstFreeText = p->m_pNextText;
        } else {
            QV_ASSERT(p->m_pPrevText != nullptr);
            p->m_pPrevText->SaveUndoState(pUndo);
            p->m_pPrevText->m_pNextText = p->m_pNextText;
        }
        if (p->m_pNextText != nullptr) {
            p->m_pNextText->SaveUndoState(pUndo);
            p->m_pNextText->m_pPrevText = p->m_pPrevText;
        }
        return TRUE;
    }
    if (pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveSpanningObject))) {
        auto* p = static_cast<CEngraveSpanningObject*>(pEngrave);
        SaveUndoState(pUndo);
        if (p == m_pFirstSpanningObject) {
            QV_ASSERT(p->m_pPrevObject == nullptr);
            m_pFirstSpanningObject = p->m_pNextObject;
        } else {
            QV_ASSERT(p->m_pPrevObject != nullptr);
            p->m_pPrevObject->SaveUndoState(pUndo);
            p->m_pPrevObject->m_pNextObject = p->m_pNextObject;
        }
        if (p->m_pNextObject != nullptr) {
            p->m_pNextObject->SaveUndoState(pUndo);
            p->m_pNextObject->m_pPrevObject = p->m_pPrevObject;
        }
        return TRUE;
    }
    return FALSE;
}

void CTrackMeasure::DeleteContents(CUndoManager* pUndo) {
    // One save covers all five list heads, as they are in the measure's snapshot.
    SaveUndoState(pUndo);
    // Each list is taken first, so that deleting its objects leaves the measure alone.
    CTrackMeasureSlice* pSlice = m_pLatestSlice;
    m_pEarliestSlice = nullptr;
    m_pLatestSlice = nullptr;
    while (pSlice != nullptr) {
        // The neighbour is read first, because after Delete the slice's own links can't be counted
        // on. The loops below do the same with their next pointers.
        CTrackMeasureSlice* pEarlier = pSlice->m_pEarlier;
        pSlice->Delete(pUndo, false);
        pSlice = pEarlier;
    }
    CTrackMeasureZone* pZone = m_pFirstZone;
    m_pFirstZone = nullptr;
    while (pZone != nullptr) {
        CTrackMeasureZone* pNext = pZone->m_pNext;
        pZone->Delete(pUndo, false);
        pZone = pNext;
    }
    CEngraveSpanningObject* pObject = m_pFirstSpanningObject;
    m_pFirstSpanningObject = nullptr;
    while (pObject != nullptr) {
        CEngraveSpanningObject* pNext = pObject->m_pNextObject;
        pObject->Delete(pUndo, false);
        pObject = pNext;
    }
    CEngraveFreeText* pText = m_pFirstFreeText;
    m_pFirstFreeText = nullptr;
    while (pText != nullptr) {
        CEngraveFreeText* pNext = pText->m_pNextText;
        pText->Delete(pUndo, false);
        pText = pNext;
    }
    CTrackMidMeasureClef* pClef = m_pFirstClefChange;
    m_pFirstClefChange = nullptr;
    while (pClef != nullptr) {
        CTrackMidMeasureClef* pNext = pClef->m_pNext;
        pClef->Delete(pUndo, false);
        pClef = pNext;
    }
}

// With bSkip the walk reaches the slices and stops there. Without it, every list is visited, and
// children touched by undo put their request to pMeasure, which is this measure when the call
// comes from FlushEngravingsIfClean.
BOOL CTrackMeasure::FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) {
    CTrackPosition::FlushEngravings(bSkip, pMeasure);
    for (CTrackMeasureSlice* p = m_pEarliestSlice; p != nullptr; p = p->m_pLater) {
        p->FlushEngravings(bSkip, pMeasure);
    }
    if (bSkip) {
        return TRUE;
    }
    for (CTrackMeasureZone* p = m_pFirstZone; p != nullptr; p = p->m_pNext) {
        p->FlushEngravings(bSkip, pMeasure);
    }
    for (CEngraveSpanningObject* p = m_pFirstSpanningObject; p != nullptr; p = p->m_pNextObject) {
        p->FlushPendingEngraving(pMeasure);
    }
    for (CEngraveFreeText* p = m_pFirstFreeText; p != nullptr; p = p->m_pNextText) {
        p->FlushPendingEngraving(pMeasure);
    }
    for (CTrackMidMeasureClef* p = m_pFirstClefChange; p != nullptr; p = p->m_pNext) {
        p->FlushEngravings(bSkip, pMeasure);
    }
    return TRUE;
}

// The divisor comes before the multiplier: 2 and 1 bring a time of 1/2 to 1/4. Idle tuplets are
// dropped first, so that their zones are merged before the remaining ones are scaled.
void CTrackMeasure::ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) {
    SaveUndoState(pUndo);
    ValidateTuplets(pUndo, false);
    CTrackMeasureSlice* p = m_pEarliestSlice;
    while (p != nullptr) {
        // Read before the slice is handled, because a slice without engravings in any voice is
        // deleted and not scaled.
        CTrackMeasureSlice* pLater = p->m_pLater;
        if (p->HasEngravingInVoice(3, true)) {
            p->ScaleTime(pUndo, nDivisor, nMultiplier);
        } else {
            p->Delete(pUndo, true);
        }
        p = pLater;
    }
    for (CTrackMeasureZone* pZone = m_pFirstZone; pZone != nullptr; pZone = pZone->m_pNext) {
        pZone->ScaleTime(pUndo, nDivisor, nMultiplier);
    }
    for (CEngraveFreeText* pText = m_pFirstFreeText; pText != nullptr; pText = pText->m_pNextText) {
        pText->ScaleTime(pUndo, nDivisor, nMultiplier);
    }
}

void CTrackMeasure::DumpTrace(std::ostream& out) const {
    out << "  measure no " << m_nMeasureIndex << '\n';
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: slices

CTrackMeasureSlice* CTrackMeasure::FindOrCreateSlice(const TIMEVALUE& time, CUndoManager* pUndo,
                                                     bool bCreate, bool bSplitSustained) {
    // The search runs back from the latest slice and stops at the first one not after the time. A
    // slice already at that time is returned as it is, whatever bCreate and bSplitSustained say,
    // so a time has one slice at most.
    CTrackMeasureSlice* p = m_pLatestSlice;
    while (p != nullptr && p->m_time > time) {
        p = p->m_pEarlier;
    }
    if (p != nullptr && p->m_time == time) {
        return p;
    }
    if (!bCreate) {
        return nullptr;
    }
    auto* pSlice = new CTrackMeasureSlice(pUndo, time, nullptr);
    AddSlice(pUndo, pSlice);
    // The parent is set before SplitSustainedNotes runs: a slice without it could not climb to its
    // measure, and GetTrackMeasure would fail its assertion.
    pSlice->m_pParent = this;
    if (bSplitSustained) {
        pSlice->SplitSustainedNotes(pUndo);
    }
    return pSlice;
}

// Keeps the slices in strictly rising time order. With slices at 0, 1/4 and 1/2, a new one at 3/8
// stops the backward walk at 1/4 and goes in before 1/2. A slice with a time already present fails
// the assertion.
void CTrackMeasure::AddSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice) {
    SaveUndoState(pUndo);
    CTrackMeasureSlice* pAt = m_pLatestSlice;
    while (pAt != nullptr && pAt->m_time > pSlice->m_time) {
        pAt = pAt->m_pEarlier;
    }
    // Both ends are null or neither is; in an empty measure the new slice becomes both.
    if (m_pEarliestSlice == nullptr || m_pLatestSlice == nullptr) {
        QV_ASSERT(m_pEarliestSlice == nullptr && m_pLatestSlice == nullptr);
        m_pEarliestSlice = pSlice;
        m_pLatestSlice = pSlice;
        return;
    }
    // No slice at or before the new time means that it goes in front, so the head changes and the
    // tail stays.
    if (pAt == nullptr) {
        m_pEarliestSlice->SaveUndoState(pUndo);
        m_pEarliestSlice->m_pEarlier = pSlice;
        pSlice->SaveUndoState(pUndo);
        QV_ASSERT(pSlice->m_pEarlier == nullptr);
        pSlice->m_pLater = m_pEarliestSlice;
        m_pEarliestSlice = pSlice;
        return;
    }
    QV_ASSERT(pAt->m_time < pSlice->m_time);
    CTrackMeasureSlice* pLater = pAt->m_pLater;
    // Being last, the new slice becomes the tail, and it must arrive without a later link of its
    // own.
    if (pLater == nullptr) {
        QV_ASSERT(pAt == m_pLatestSlice);
        pAt->SaveUndoState(pUndo);
        pAt->m_pLater = pSlice;
        pSlice->SaveUndoState(pUndo);
        pSlice->m_pEarlier = pAt;
        QV_ASSERT(pSlice->m_pLater == nullptr);
        m_pLatestSlice = pSlice;
        return;
    }
    // Between two slices neither end of the list moves, but three objects change links, and each
    // is saved before its own change.
    QV_ASSERT(pLater->m_time > pSlice->m_time);
    pSlice->SaveUndoState(pUndo);
    pSlice->m_pEarlier = pAt;
    pSlice->m_pLater = pLater;
    pLater->SaveUndoState(pUndo);
    pLater->m_pEarlier = pSlice;
    pAt->SaveUndoState(pUndo);
    pAt->m_pLater = pSlice;
}

// Handles the head, the tail and the middle separately, saving the neighbours that get a new link.
// The removed slice keeps its links, so a loop should read its neighbour before removing it.
void CTrackMeasure::RemoveSlice(CUndoManager* pUndo, CTrackMeasureSlice* pSlice) {
    SaveUndoState(pUndo);
    CTrackMeasureSlice* pEarlier = pSlice->m_pEarlier;
    CTrackMeasureSlice* pLater = pSlice->m_pLater;
    if (pSlice == m_pEarliestSlice) {
        m_pEarliestSlice = pLater;
        // The slice was the only one, so both ends go to null together and no neighbour needs
        // patching.
        if (pSlice == m_pLatestSlice) {
            m_pLatestSlice = nullptr;
            m_pEarliestSlice = nullptr;
            QV_ASSERT(pLater == nullptr);
            return;
        }
        QV_ASSERT(pLater != nullptr);
        pLater->SaveUndoState(pUndo);
        pLater->m_pEarlier = nullptr;
        return;
    }
    if (pSlice == m_pLatestSlice) {
        QV_ASSERT(pEarlier != nullptr);
        m_pLatestSlice = pEarlier;
        pEarlier->SaveUndoState(pUndo);
        pEarlier->m_pLater = nullptr;
        return;
    }
    QV_ASSERT(pEarlier != nullptr && pLater != nullptr);
    pEarlier->SaveUndoState(pUndo);
    pEarlier->m_pLater = pLater;
    pLater->SaveUndoState(pUndo);
    pLater->m_pEarlier = pEarlier;
}

// Null when the measure is empty or starts later than the time. With slices at 0 and 1/2, a time
// of 1/4 gives the one at 0 here and the one at 1/2 from FindSliceAtOrAfter.
CTrackMeasureSlice* CTrackMeasure::FindSliceAtOrBefore(const TIMEVALUE& time) const {
    CTrackMeasureSlice* p = m_pLatestSlice;
    while (p != nullptr && p->m_time > time) {
        p = p->m_pEarlier;
    }
    return p;
}

// Starting at the earliest slice, the walk passes those before the time, so null means that
// nothing is left at or after it. The tuplet checks begin their zone walks with this.
CTrackMeasureSlice* CTrackMeasure::FindSliceAtOrAfter(const TIMEVALUE& time) const {
    CTrackMeasureSlice* p = m_pEarliestSlice;
    while (p != nullptr && p->m_time < time) {
        p = p->m_pLater;
    }
    return p;
}

void CTrackMeasure::DeleteSlicesWithoutNotes(CUndoManager* pUndo) {
    CTrackMeasureSlice* p = m_pEarliestSlice;
    while (p != nullptr) {
        CTrackMeasureSlice* pLater = p->m_pLater;
        // The note list alone decides; a slice that holds an ornament but no note goes too.
        if (p->m_pFirstNote == nullptr) {
            p->Delete(pUndo, true);
        }
        p = pLater;
    }
}

void CTrackMeasure::GetLatestNoteEnd(CLocation& location) const {
    // The measure's own start is the floor, so a measure without notes answers with that. Whole
    // locations are compared, not offsets, so a note released in a later measure wins over one
    // that ends here.
    location = CLocation(m_nMeasureIndex, g_tvZero);
    for (CTrackMeasureSlice* p = m_pEarliestSlice; p != nullptr; p = p->m_pLater) {
        CLocation end;
        p->GetLatestNoteEnd(end);
        if (end > location) {
            location = end;
        }
    }
}

BOOL CTrackMeasure::HasNoteInVoiceBetween(int nVoice, const TIMEVALUE& from,
                                          const TIMEVALUE& to) const {
    // The walk begins with the slice at or before the start time, so a note that began earlier can
    // count as well; the end time is excluded. With slices at 0 and 1/2, asking from 1/4 to 1/2
    // tests the slice at 0 and not the one at 1/2.
    CTrackMeasureSlice* p = FindSliceAtOrBefore(from);
    if (p == nullptr) {
        p = m_pEarliestSlice;
    }
    for (; p != nullptr && p->m_time < to; p = p->m_pLater) {
        if (p->HasNotesInVoice(nVoice, false)) {
            return TRUE;
        }
    }
    return FALSE;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: the zone list

void CTrackMeasure::InsertZone(CUndoManager* pUndo, CTrackMeasureZone* pZone) {
    CTrackMeasureZone* pPrev = nullptr;
    CTrackMeasureZone* p = m_pFirstZone;
    // Zones are ordered by start, and at the same start the new one goes behind those of other
    // kinds but before the first of kind 2. With zones of kind 0 and kind 2 both at 0, a new zone
    // of kind 1 at 0 lands between them.
    while (p != nullptr &&
           (p->m_start < pZone->m_start || (p->m_start == pZone->m_start && p->m_nKind != 2))) {
        pPrev = p;
        p = p->m_pNext;
    }
    pZone->SaveUndoState(pUndo);
    pZone->m_pPrev = pPrev;
    pZone->m_pNext = p;
    if (p != nullptr) {
        p->SaveUndoState(pUndo);
        p->m_pPrev = pZone;
    }
    // The measure's own state changes only when its head does, so it is saved in that case alone.
    if (pPrev != nullptr) {
        pPrev->SaveUndoState(pUndo);
        pPrev->m_pNext = pZone;
    } else {
        SaveUndoState(pUndo);
        m_pFirstZone = pZone;
    }
}

// Unlinks without filling the gap in time that the zone leaves. Removing the last zone leaves the
// list empty until ValidateTuplets adds a new one.
void CTrackMeasure::RemoveZone(CUndoManager* pUndo, CTrackMeasureZone* pZone) {
    CTrackMeasureZone* pPrev = pZone->m_pPrev;
    CTrackMeasureZone* pNext = pZone->m_pNext;
    if (pNext != nullptr) {
        pNext->SaveUndoState(pUndo);
        pNext->m_pPrev = pPrev;
    }
    if (pZone == m_pFirstZone) {
        SaveUndoState(pUndo);
        m_pFirstZone = pNext;
        return;
    }
    QV_ASSERT(pPrev != nullptr);
    pPrev->SaveUndoState(pUndo);
    pPrev->m_pNext = pNext;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: ornaments

namespace {

// Returns the first match in slice order, not the closest or shortest one. An ornament from 0 to
// 1/4 holds 1/8, and holds 1/4 itself only if it includes its end. A null class accepts ornaments
// of any kind.
CEngraveOrnament* FindOrnamentHolding(const CTrackMeasure* pMeasure, const CLocation& at,
                                      bool bAtStartOnly, const CRuntimeClass* pClass) {
    for (CTrackMeasureSlice* pSlice = pMeasure->GetEarliestSlice(); pSlice != nullptr;
         pSlice = pSlice->m_pLater) {
        for (CEngraveOrnament* p = pSlice->m_pFirstOrnament; p != nullptr; p = p->m_pNextOrnament) {
            if (pClass != nullptr && !p->IsKindOf(pClass)) {
                continue;
            }
            const bool bHolds =
                p->m_start <= at && (at < p->m_end || (p->IncludesEnd() && at == p->m_end));
            if (bHolds && (!bAtStartOnly || p->m_start == at)) {
                return p;
            }
        }
    }
    return nullptr;
}

} // namespace

CEngraveOrnament* CTrackMeasure::FindOrnamentAt(const TIMEVALUE& time, bool bAtStartOnly,
                                                const CRuntimeClass* pClass) {
    const CLocation at(m_nMeasureIndex, time);
    if (CEngraveOrnament* p = FindOrnamentHolding(this, at, bAtStartOnly, pClass)) {
        return p;
    }
    // At time zero the search ends with this measure's own slices.
    if (time.IsZero()) {
        return nullptr;
    }
    // An ornament kept by the next measure's slices can begin before the barline. So the one
    // holding that measure's start is looked up and accepted if it has begun by the time asked
    // for: one starting at 3/4 of this measure is found for 7/8 but not for 1/2.
    const CTrackMeasure* pNext = GetNextMeasure();
    if (pNext == nullptr) {
        return nullptr;
    }
    CEngraveOrnament* p =
        FindOrnamentHolding(pNext, CLocation(m_nMeasureIndex + 1, g_tvZero), false, pClass);
    return p != nullptr && p->m_start <= at ? p : nullptr;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: meter and neighbours

bool CTrackMeasure::HasSameMeter(const CTrackMeasure* pOther) const {
    // Without a conductor measure on either side there is nothing to compare, and the meters count
    // as equal.
    if (m_pConductorMeasure == nullptr || pOther->m_pConductorMeasure == nullptr) {
        return true;
    }
    return IsSameMeter(m_pConductorMeasure->GetMeter(), pOther->m_pConductorMeasure->GetMeter());
}

void CTrackMeasure::GetMeter(METER& meter) const {
    // The 4/4 fallback gives GetLength and GetMeasureLengthTicks a length even for a measure that
    // has no conductor measure.
    meter = m_pConductorMeasure != nullptr ? m_pConductorMeasure->GetMeter() : g_meter4over4;
}

TIMEVALUE CTrackMeasure::GetLength() const {
    METER meter;
    GetMeter(meter);
    return meter.GetLength();
}

int CTrackMeasure::GetMeasureLengthTicks() const {
    METER meter;
    GetMeter(meter);
    return meter.GetLengthTicks();
}

CTrackMeasure* CTrackMeasure::GetNextMeasure() const {
    // Asks without creating, so the last measure gets null and the array does not grow from a
    // lookup.
    return m_pOwnerArray != nullptr ? m_pOwnerArray->GetMeasure(m_nMeasureIndex + 1, nullptr, false)
                                    : nullptr;
}

CEngraveSpanningObject*
CTrackMeasure::FindAttachedObjectOfClass(const CRuntimeClass* pClass) const {
    for (CEngraveSpanningObject* p = m_pFirstSpanningObject; p != nullptr; p = p->m_pNextObject) {
        // Derived classes do not match here, whereas FindAttachedObjectNear accepts them.
        if (p->IsExactly(pClass)) {
            return p;
        }
    }
    return nullptr;
}

// Among the spanning objects of the class (or derived) attached at exactly the time, the
// one whose start height is closest to the value; the first of equally close ones.
CEngraveSpanningObject* CTrackMeasure::FindAttachedObjectNear(const CRuntimeClass* pClass,
                                                              const TIMEVALUE& time,
                                                              int nValue) const {
    CEngraveSpanningObject* pBest = nullptr;
    // Starts above the distances expected, so that the first candidate replaces it; an object
    // 100000 or more away would not be chosen. For a value of 6, heights 4 and 10 give distances 2
    // and 4, and the object at 4 is returned.
    int nBest = 100000;
    for (CEngraveSpanningObject* p = m_pFirstSpanningObject; p != nullptr; p = p->m_pNextObject) {
        if (!p->IsKindOf(pClass) || p->m_startTime != time) {
            continue;
        }
        const int nDistance = std::abs(p->m_nStartHeight - nValue);
        if (nDistance < nBest) {
            nBest = nDistance;
            pBest = p;
        }
    }
    return pBest;
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: flags

void CTrackMeasure::SetModified() {
    // The track is told too, so that the change can be seen there without walking its measures.
    m_bModified = 1;
    if (CTrack* pTrack = GetTrack()) {
        pTrack->SetHasModifiedMeasures(true);
    }
}

// Clearing the flag, or setting it without undo, touches this measure alone. An undoable request
// saves the old state if a transaction is open and then looks at both neighbours. Their flags are
// set directly and not through this method, so the request spreads one measure each way and no
// further.
void CTrackMeasure::SetNeedsEngraving(bool bSet, bool bUndoable) {
    CUndoManager* pUndo = nullptr;
    if (bSet && bUndoable) {
        pUndo = GetUndoManager();
        if (pUndo != nullptr && pUndo->GetDepth() > 0) {
            SaveUndoState(pUndo);
        }
    }
    m_bNeedsEngraving = bSet ? 1 : 0;
    if (!bSet || pUndo == nullptr) {
        return;
    }
    // A grace-note group across the barline is engraved with its principal's measure.
    CTrack* pTrack = GetTrack();
    if (pTrack == nullptr) {
        return;
    }
    CTrackMeasure* pNext = pTrack->GetMeasure(m_nMeasureIndex + 1, nullptr, false);
    // A neighbour already waiting to be engraved is left alone, which avoids a needless undo
    // record.
    if (pNext != nullptr && pNext->m_bNeedsEngraving == 0 && pUndo->GetDepth() > 0) {
        CTrackMeasureSlice* pSlice = pNext->FindOrCreateSlice(g_tvZero, nullptr, false, false);
        CEngraveGraceNoteGroup* pGroup = pSlice != nullptr ? pSlice->GetGraceNoteGroup() : nullptr;
        // The group sits at the next measure's first time but begins in this measure or earlier.
        // If this is measure 4 and the group starts in 4, measure 5 is marked as well.
        if (pGroup != nullptr && pGroup->m_start.m_nMeasure <= m_nMeasureIndex) {
            pNext->SaveUndoState(pUndo);
            pNext->m_bNeedsEngraving = 1;
        }
    }
    if (m_nMeasureIndex > 0) {
        CTrackMeasure* pPrev = pTrack->GetMeasure(m_nMeasureIndex - 1, nullptr, false);
        if (pPrev != nullptr && pPrev->m_bNeedsEngraving == 0) {
            // For the measure before, the group to look at stands at this measure's own start. The
            // lookup does not create a slice, so a measure with nothing at time zero leaves its
            // neighbour unmarked.
            CTrackMeasureSlice* pSlice = FindOrCreateSlice(g_tvZero, nullptr, false, false);
            CEngraveGraceNoteGroup* pGroup =
                pSlice != nullptr ? pSlice->GetGraceNoteGroup() : nullptr;
            if (pGroup != nullptr && !pGroup->IsAppoggiatura()) {
                pPrev->SaveUndoState(pUndo);
                pPrev->m_bNeedsEngraving = 1;
            }
        }
    }
}

// The conductor's measure can ask for engraving on behalf of the measures tied to it, so
// m_bNeedsEngraving alone does not give the answer.
bool CTrackMeasure::NeedsEngraving() const {
    return m_bNeedsEngraving != 0 ||
           (m_pConductorMeasure != nullptr && m_pConductorMeasure->m_bNeedsEngraving != 0);
}

// The walk lets parts touched by undo raise the measure's flag. When the flag is already up the
// walk is left out, and the parts keep their marks for a later one.
void CTrackMeasure::FlushEngravingsIfClean() {
    if (m_bNeedsEngraving == 0) {
        FlushEngravings(FALSE, this);
    }
}

// The adjustment is part of the undo snapshot, so the state is saved before the value changes.
void CTrackMeasure::SetSpacingAdjustment(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nSpacingAdjustment = nValue;
    SetNeedsEngraving(true, true);
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: layout

CTrackMeasureLayout* CTrackMeasure::GetLayout(bool bCreate, CUndoManager* pUndo) {
    // Saved before the pointer is set, so undo returns the measure to having no layout. Without
    // bCreate the result may be null.
    if (m_pMeasureLayout == nullptr && bCreate) {
        SaveUndoState(pUndo);
        m_pMeasureLayout = new CTrackMeasureLayout(pUndo);
    }
    return m_pMeasureLayout;
}

// Finds the record for one staff arrangement, comparing keys by address. The search comes before
// the creation, so this method adds no second record for the same key.
CTrackMeasureLayoutItem* CTrackMeasure::GetLayoutItem(CStaffArrangement* pKey, bool bCreate,
                                                      CUndoManager* pUndo) {
    CTrackMeasureLayout* pLayout = GetLayout(bCreate, pUndo);
    if (pLayout == nullptr) {
        return nullptr;
    }
    for (CTrackMeasureLayoutItem* p = pLayout->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (p->GetKey() == pKey) {
            return p;
        }
    }
    if (!bCreate) {
        return nullptr;
    }
    auto* pItem = new CTrackMeasureLayoutItem(pUndo, pKey);
    // The new record takes over the rest of the list before it becomes the head; in the other
    // order the old head would be lost.
    pItem->SetNext(pUndo, pLayout->GetFirst());
    pLayout->SetFirst(pUndo, pItem);
    return pItem;
}

// No layout, no record and a record holding 0 all give 0, so callers can't tell them apart.
int CTrackMeasure::GetLayoutItemValue(CStaffArrangement* pKey) const {
    if (m_pMeasureLayout == nullptr) {
        return 0;
    }
    for (CTrackMeasureLayoutItem* p = m_pMeasureLayout->GetFirst(); p != nullptr;
         p = p->GetNext()) {
        if (p->GetKey() == pKey) {
            return p->m_nValue;
        }
    }
    return 0;
}

void CTrackMeasure::SetLayoutItemValue(CUndoManager* pUndo, CStaffArrangement* pKey, int nValue) {
    CTrackMeasureLayoutItem* pItem = GetLayoutItem(pKey, false, pUndo);
    // A value of 0 is not worth a new record, as a missing one already reads as 0. An existing
    // record is set to 0 and stays in the list.
    if (pItem == nullptr && nValue != 0) {
        pItem = GetLayoutItem(pKey, true, GetUndoManager());
    }
    if (pItem == nullptr) {
        return;
    }
    pItem->SetValue(pUndo, nValue);
    SetNeedsEngraving(true, true);
}

// The list is linked one way, so a record that is not the head needs a search for the one before
// it. If that finds nothing, the record belongs elsewhere and is neither deleted nor followed by a
// new engraving.
void CTrackMeasure::DeleteLayoutItem(CUndoManager* pUndo, CTrackMeasureLayoutItem* pItem) {
    if (m_pMeasureLayout == nullptr) {
        return;
    }
    if (m_pMeasureLayout->GetFirst() == pItem) {
        m_pMeasureLayout->SetFirst(pUndo, pItem->GetNext());
    } else {
        CTrackMeasureLayoutItem* p = m_pMeasureLayout->GetFirst();
        while (p != nullptr && p->GetNext() != pItem) {
            p = p->GetNext();
        }
        if (p == nullptr) {
            return;
        }
        p->SetNext(pUndo, pItem->GetNext());
    }
    pItem->UndoableDelete(pUndo);
    SetNeedsEngraving(true, true);
}

// ---------------------------------------------------------------------------------------
// CTrackMeasure: index, structure changes, validation, clef and keys

void CTrackMeasure::ShiftMeasureIndex(CUndoManager* pUndo, int nDelta, bool) {
    // The measure's own spanning objects move whole: their start with the index, their
    // end and control locations by the delta.
    SaveUndoState(pUndo);
    m_nMeasureIndex += nDelta;
    for (CTrackMeasureSlice* pSlice = m_pEarliestSlice; pSlice != nullptr;
         pSlice = pSlice->m_pLater) {
        for (CEngraveNote* p = pSlice->m_pFirstNote; p != nullptr; p = p->m_pNextNote) {
            p->SaveUndoState(pUndo);
            // A release names its measure by number and has to follow the index. With a delta of
            // 1, a note of measure 4 released in measure 5 is then released in 6, and its length
            // is unchanged.
            p->m_release.m_nMeasure += nDelta;
        }
        for (CEngraveOrnament* p = pSlice->m_pFirstOrnament; p != nullptr; p = p->m_pNextOrnament) {
            p->ShiftMeasures(pUndo, nDelta);
        }
    }
    for (CEngraveSpanningObject* p = m_pFirstSpanningObject; p != nullptr; p = p->m_pNextObject) {
        p->ShiftMeasures(pUndo, nDelta, 0);
    }
}

// ---------------------------------------------------------------------------------------
// CTrackMeasureArray

IMPLEMENT_SERIAL(CTrackMeasureArray, CUndoableObArray, 513 | VERSIONABLE_SCHEMA)

CTrackMeasureArray::CTrackMeasureArray() = default;

CTrackMeasureArray::CTrackMeasureArray(CUndoManager* pUndo, CTrack* pTrack)
    : CUndoableTypedPtrArray(pUndo), m_pTrack(pTrack) {}

// Takes the measures down with the array unless it is detached from undo.
CTrackMeasureArray::~CTrackMeasureArray() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

// The measures come before the track in the record. Empty places are allowed and skipped, and each
// measure present must name this array as its owner, since its way to the track goes through that
// link.
void CTrackMeasureArray::Serialize(CArchive& ar) {
    CUndoableObArray::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pTrack;
        return;
    }
    CReadChain measures("A measure array");
    for (int i = 0; i < GetSize(); ++i) {
        if (const CTrackMeasure* p = GetAt(i)) {
            measures.Add(p);
            RequireHeldBy(p->GetOwnerArray(), this, "A track measure");
        }
    }
    ar >> m_pTrack;
}

// Asks the conductor for the measure of the same index and lets it create one, so the two stay
// paired. Without a track or conductor the link is null and the measure falls back to 4/4. The
// result is not yet in the array; GetMeasure inserts it.
CTrackMeasure* CTrackMeasureArray::CreateMeasure(CUndoManager* pUndo, int nIndex) {
    CConductorMeasure* pConductorMeasure = nullptr;
    if (m_pTrack != nullptr) {
        if (CConductor* pConductor = m_pTrack->GetConductor()) {
            pConductorMeasure =
                static_cast<CConductorMeasure*>(pConductor->GetMeasure(nIndex, pUndo, true));
        }
    }
    return new CTrackMeasure(pUndo, nIndex, this, pConductorMeasure);
}

// A negative index gives null, and so does one past the end unless bCreate is set. Creating fills
// the whole gap: with 3 measures and index 5, measures 3, 4 and 5 are made.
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
    // An empty array starts in treble clef without accidentals. Otherwise the clef is taken at the
    // last measure's end, so a clef change inside that measure carries on into the new ones.
    int nClef = CLEF_TREBLE;
    KEYSIG key(0, 0);
    // The written key continues the last measure's too: on a transposing track it is not
    // the concert key.
    KEYSIG written(0, 0);
    if (GetSize() > 0 && GetAt(GetSize() - 1) != nullptr) {
        const CTrackMeasure* pLast = GetAt(GetSize() - 1);
        nClef = pLast->GetClefAtEnd();
        key = pLast->GetConcertKey();
        written = pLast->GetWrittenKey();
    }
    // The conductor grows to the new last measure at once, not a measure at a time: each
    // of its growths moves the song's final barline, which looks back over its measures.
    if (m_pTrack != nullptr && !m_pTrack->IsConductor()) {
        // This is skipped when the track is the conductor itself, whose own array is the one
        // growing.
        if (CConductor* pConductor = m_pTrack->GetConductor())
            pConductor->GetMeasure(nIndex, pUndo, true);
    }
    // Rising order makes each index equal the array's size at that moment, so a measure's stored
    // index and its place agree.
    for (int i = GetSize(); i <= nIndex; ++i) {
        CTrackMeasure* pMeasure = CreateMeasure(pUndo, i);
        pMeasure->SetClef(pUndo, nClef);
        // The last argument tells the two keys apart: true for the concert key, false for the
        // written one.
        pMeasure->SetKey(pUndo, key.m_nAccidentals, key.m_nKind, true);
        pMeasure->SetKey(pUndo, written.m_nAccidentals, written.m_nKind, false);
        InsertAt(pUndo, i, pMeasure, 1);
    }
    return GetAt(nIndex);
}

// Compares addresses and does not use the measure's stored index. A measure that is not in the
// array fails the assertion, and -1 follows.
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
        // The place is emptied before the measure is deleted, so the array does not keep pointing
        // to it. The array keeps its size, which is why the loops here and in Serialize allow for
        // null places.
        SetAt(pUndo, i, nullptr);
        pMeasure->Delete(pUndo, true);
    }
}

} // namespace QV
