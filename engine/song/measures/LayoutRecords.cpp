/*
 * Stores, edits and undoes the layout records kept per measure and staff arrangement, and searches
 * or re-keys them across a whole song. A setter saves the record's undo state before it stores the
 * new value. The setters of a conductor measure's record then mark measures for engraving through
 * the owner link, which is stored with the record. The two song-wide functions walk the
 * conductor's measures first and the other tracks' measures after them, asking for measures and
 * records without creating any.
 */
#include "engine/song/measures/LayoutRecords.h"

#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

namespace QV {

// The cast keeps the low 16 bits, so a list must not exceed 65535 items: CLayout::Serialize writes
// every item whatever count is stored, and the reader goes by the count.
void WriteLayoutCount(CArchive& ar, int nCount) {
    ar << static_cast<WORD>(nCount);
}

// Lets the template in the header ask for the direction while CArchive is only forward-declared
// there.
bool IsStoringArchive(const CArchive& ar) {
    return ar.IsStoring();
}

int ReadLayoutCount(CArchive& ar) {
    WORD w = 0;
    ar >> w;
    return w;
}

// ---- CLayoutItem

IMPLEMENT_SERIAL(CLayoutItem, CObject, 513 | VERSIONABLE_SCHEMA)

void CLayoutItem::Serialize(CArchive& ar) {
    // The next link is left to CLayout::Serialize, which chains the items again in the order it
    // reads them.
    if (ar.IsStoring()) {
        ar << m_pKey;
    } else {
        ar >> m_pKey;
    }
}

void CLayoutItem::SetNext(CUndoManager* pUndo, CLayoutItem* pNext) {
    // Must come before the store, or the saved state would already hold the new link.
    SaveUndoState(pUndo);
    m_pNextItem = pNext;
}

CUndoSnapshot* CLayoutItem::CreateUndoSnapshot() {
    return new CLayoutItemUndoSnapshot;
}

// Saves into the snapshot or restores from it. The cast relies on pData coming from the matching
// CreateUndoSnapshot. Only the pointers are copied, not the objects behind them.
void CLayoutItem::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CLayoutItemUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pKey = m_pKey;
        p->m_pNextItem = m_pNextItem;
    } else {
        m_pKey = p->m_pKey;
        m_pNextItem = p->m_pNextItem;
    }
}

// ---- CConductorMeasureLayoutItem

IMPLEMENT_SERIAL(CConductorMeasureLayoutItem, CLayoutItem, 513 | VERSIONABLE_SCHEMA)

namespace {

// The flags are ints in memory but one byte in the record, so they are read through a BYTE to
// consume exactly what was written.
int ReadByteValue(CArchive& ar) {
    BYTE b = 0;
    ar >> b;
    return b;
}

} // namespace

// Both branches must keep the same field order and widths, since nothing in the record names its
// fields.
void CConductorMeasureLayoutItem::Serialize(CArchive& ar) {
    CLayoutItem::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_pOwner;
        SerializeInt16(ar, m_nSpacingPercent);
        SerializeInt16(ar, m_nSystemValue1);
        SerializeInt16(ar, m_nSystemValue2);
        ar << static_cast<BYTE>(m_bPageBreak);
        ar << static_cast<BYTE>(m_bSystemBreak);
        ar << static_cast<BYTE>(m_bKeepOnSystem);
        ar << static_cast<BYTE>(m_bFlagD);
        return;
    }
    ar >> m_pOwner;
    SerializeInt16(ar, m_nSpacingPercent);
    SerializeInt16(ar, m_nSystemValue1);
    SerializeInt16(ar, m_nSystemValue2);
    m_bPageBreak = ReadByteValue(ar);
    m_bSystemBreak = ReadByteValue(ar);
    m_bKeepOnSystem = ReadByteValue(ar);
    m_bFlagD = ReadByteValue(ar);
}

// Marks the owner and its predecessor: for index 5, measures 5 and 4; for index 0, only measure 0.
// Without an owner the setters still store their value, but nothing is marked.
void CConductorMeasureLayoutItem::MarkOwner() {
    if (m_pOwner == nullptr) {
        return;
    }
    m_pOwner->SetNeedsEngraving(true, true);
    const int nIndex = m_pOwner->GetMeasureIndex();
    CTrackMeasureArray* pArray = m_pOwner->GetOwnerArray();
    if (nIndex >= 1 && pArray != nullptr && nIndex - 1 < pArray->GetSize()) {
        if (CTrackMeasure* pPrevious = pArray->GetAt(nIndex - 1)) {
            pPrevious->SetNeedsEngraving(true, true);
        }
    }
}

void CConductorMeasureLayoutItem::SetSpacingPercent(CUndoManager* pUndo, int nPercent) {
    SaveUndoState(pUndo);
    m_nSpacingPercent = nPercent;
    MarkOwner();
}

void CConductorMeasureLayoutItem::SetSystemValue1(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nSystemValue1 = nValue;
    MarkOwner();
}

void CConductorMeasureLayoutItem::SetSystemValue2(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nSystemValue2 = nValue;
    MarkOwner();
}

// One saved state covers all three breaks, so a single undo brings back the one that was cleared.
// Switching off clears no other break: with a system break set, SetPageBreak(0) leaves it in
// place.
void CConductorMeasureLayoutItem::SetPageBreak(CUndoManager* pUndo, int bOn) {
    SaveUndoState(pUndo);
    m_bPageBreak = bOn;
    if (bOn != 0) {
        m_bSystemBreak = 0;
        m_bKeepOnSystem = 0;
    }
    MarkOwner();
}

void CConductorMeasureLayoutItem::SetSystemBreak(CUndoManager* pUndo, int bOn) {
    SaveUndoState(pUndo);
    m_bSystemBreak = bOn;
    if (bOn != 0) {
        m_bPageBreak = 0;
        m_bKeepOnSystem = 0;
    }
    MarkOwner();
}

void CConductorMeasureLayoutItem::SetKeepOnSystem(CUndoManager* pUndo, int bOn) {
    SaveUndoState(pUndo);
    m_bKeepOnSystem = bOn;
    if (bOn != 0) {
        m_bPageBreak = 0;
        m_bSystemBreak = 0;
    }
    MarkOwner();
}

// Independent of the three breaks, so none of them is cleared.
void CConductorMeasureLayoutItem::SetFlagD(CUndoManager* pUndo, int bOn) {
    SaveUndoState(pUndo);
    m_bFlagD = bOn;
    MarkOwner();
}

BOOL CConductorMeasureLayoutItem::IsNonDefault() const {
    return m_nSpacingPercent != 100 || m_nSystemValue1 != 0 || m_nSystemValue2 != 0 ||
                   m_bPageBreak != 0 || m_bSystemBreak != 0 || m_bKeepOnSystem != 0 || m_bFlagD != 0
               ? TRUE
               : FALSE;
}

// The setters leave at most one break on, but Serialize takes the flags as stored. If several are
// set, the page break wins, then the system break.
int CConductorMeasureLayoutItem::GetBreakKind() const {
    if (m_bPageBreak != 0) {
        return kPageBreak;
    }
    if (m_bSystemBreak != 0) {
        return kSystemBreak;
    }
    if (m_bKeepOnSystem != 0) {
        return kKeepMeasure;
    }
    return kNoBreak;
}

IMPLEMENT_UNDO_STATE(CConductorMeasureLayoutItem, CLayoutItem,
                     CConductorMeasureLayoutItemUndoSnapshot)

// ---- CTrackMeasureLayoutItem

IMPLEMENT_SERIAL(CTrackMeasureLayoutItem, CLayoutItem, 513 | VERSIONABLE_SCHEMA)

void CTrackMeasureLayoutItem::Serialize(CArchive& ar) {
    CLayoutItem::Serialize(ar);
    SerializeInt16(ar, m_nValue);
}

// Marks nothing for engraving, as this record has no link to its measure. The value must fit a
// signed 16-bit word to survive storing.
void CTrackMeasureLayoutItem::SetValue(CUndoManager* pUndo, int nValue) {
    SaveUndoState(pUndo);
    m_nValue = nValue;
}

IMPLEMENT_UNDO_STATE(CTrackMeasureLayoutItem, CLayoutItem, CTrackMeasureLayoutItemUndoSnapshot)

// ---- Records of an arrangement

BOOL HasLayoutItems(CSong* pSong, CStaffArrangement* pKey) {
    CConductor* pConductor = pSong->GetConductor();
    for (int m = 0; pConductor != nullptr && m < pConductor->GetMeasureCount(); ++m) {
        auto* pMeasure = static_cast<CConductorMeasure*>(pConductor->GetMeasure(m, nullptr, false));
        CConductorMeasureLayoutItem* p =
            pMeasure != nullptr ? pMeasure->FindLayoutItem(pKey, false, nullptr) : nullptr;
        if (p != nullptr && p->IsNonDefault()) {
            return TRUE;
        }
    }
    // Without an arrangement there are no staves to walk, so only the conductor's records count.
    if (pKey == nullptr) {
        return FALSE;
    }
    POSITION pos = nullptr;
    for (CStaffDescription* pStaff = pKey->GetFirstStaff(pos); pStaff != nullptr;
         pStaff = pKey->GetNextStaff(pos)) {
        CTrack* pTrack = pStaff->GetTrack();
        // Values on a hidden staff do not count, and the conductor's measures were already
        // searched above.
        if (pStaff->IsHidden() || pTrack == nullptr || pTrack->IsConductor()) {
            continue;
        }
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            CTrackMeasureLayoutItem* p =
                pMeasure != nullptr ? pMeasure->GetLayoutItem(pKey, false, nullptr) : nullptr;
            if (p != nullptr && p->IsNonDefault()) {
                return TRUE;
            }
        }
    }
    return FALSE;
}

namespace {

// Saves undo state only for records that change. A null old key matches records without an
// arrangement.
template <class ITEM>
void ReKey(ITEM* pFirst, CStaffArrangement* pOldKey, CUndoManager* pUndo,
           CStaffArrangement* pNewKey) {
    for (ITEM* p = pFirst; p != nullptr; p = p->GetNext()) {
        if (p->m_pKey == pOldKey) {
            p->SaveUndoState(pUndo);
            p->m_pKey = pNewKey;
        }
    }
}

} // namespace

void ReplaceLayoutKey(CSong* pSong, CStaffArrangement* pOldKey, CUndoManager* pUndo,
                      CStaffArrangement* pNewKey) {
    CConductor* pConductor = pSong->GetConductor();
    for (int m = 0; pConductor != nullptr && m < pConductor->GetMeasureCount(); ++m) {
        auto* pMeasure = static_cast<CConductorMeasure*>(pConductor->GetMeasure(m, nullptr, false));
        if (CConductorMeasureLayout* pLayout =
                pMeasure != nullptr ? pMeasure->GetLayout(false, nullptr) : nullptr) {
            ReKey(pLayout->GetFirst(), pOldKey, pUndo, pNewKey);
        }
    }
    // Goes through the tracks rather than the arrangement's staves, so records of hidden staves
    // and of tracks without a staff are re-keyed too, unlike the search in HasLayoutItems.
    POSITION pos = nullptr;
    for (CTrack* pTrack = pSong->GetTrackList()->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pSong->GetTrackList()->GetNextTrack(pos)) {
        // The conductor's records hang on a different layout type and were re-keyed in the first
        // loop.
        if (pTrack->IsConductor()) {
            continue;
        }
        for (int m = 0; m < pTrack->GetMeasureCount(); ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            if (CTrackMeasureLayout* pLayout =
                    pMeasure != nullptr ? pMeasure->GetLayout(false, nullptr) : nullptr) {
                ReKey(pLayout->GetFirst(), pOldKey, pUndo, pNewKey);
            }
        }
    }
}

} // namespace QV
