/*
 * Keeps the brackets over ranges of tracks as a singly linked list in a conductor measure. The
 * measure is the owner of both the list and the brackets; the list holds only the first bracket,
 * and each bracket holds the next one and a link back to its list. InsertBracket and RemoveBracket
 * change the chain. Since the chain is spread over several objects, a change must record the state
 * of the very object whose link it alters, or undo could not rebuild the chain.
 */
#include "engine/engrave/Enbrackt.h"

#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/ArchiveHelpers.h"
#include "engine/song/tracks/Track.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <vector>

namespace QV {

// ---- CEngraveBracket

IMPLEMENT_SERIAL(CEngraveBracket, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveBracket::CEngraveBracket(CUndoManager* pUndo, CTrack* pFirstTrack, CTrack* pLastTrack,
                                 int nKind, CEngraveBracketList* pList)
    : CEngrave(pUndo), m_pList(pList), m_nKind(nKind), m_pFirstTrack(pFirstTrack),
      m_pLastTrack(pLastTrack) {
    // A bracket's owner is the list's owner, the conductor measure set in the list's constructor;
    // the cast below depends on it.
    m_pOwner = pList->GetOwner();
    m_pOwner->AddEngraving(pUndo, this);
    static_cast<CConductorMeasure*>(m_pOwner)->InvalidateLayout(pUndo);
}

CEngraveBracket::CEngraveBracket(CUndoManager* pUndo, const CEngraveBracket& source,
                                 CEngraveBracketList* pList)
    : CEngrave(pUndo), m_pList(pList), m_nKind(source.m_nKind), m_pFirstTrack(source.m_pFirstTrack),
      m_pLastTrack(source.m_pLastTrack) {
    std::copy(std::begin(source.m_nAdjust), std::end(source.m_nAdjust), m_nAdjust);
    m_pOwner = pList->GetOwner();
    m_pOwner->AddEngraving(pUndo, this);
    static_cast<CConductorMeasure*>(m_pOwner)->InvalidateLayout(pUndo);
}

CEngraveBracket::~CEngraveBracket() {
    // OnUndoableDelete clears m_pList, so a bracket deleted that way is not unlinked a second time
    // here.
    if (!IsDetachedFromUndo() && m_pList != nullptr) {
        m_pList->RemoveBracket(nullptr, this);
        m_pList = nullptr;
    }
}

void CEngraveBracket::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        // The list writes its brackets and each bracket its list; this ends because CArchive
        // stores an object once and afterwards only a reference to it. m_pNext is not stored, as
        // the list rebuilds the chain on loading.
        ar << m_pList;
        WriteEnumAsWord(ar, m_nKind);
        ar << m_pFirstTrack;
        ar << m_pLastTrack;
        for (int v : m_nAdjust) {
            ar << static_cast<WORD>(v);
        }
        return;
    }
    ar >> m_pList;
    ReadEnumAsWord(ar, m_nKind);
    ar >> m_pFirstTrack;
    ar >> m_pLastTrack;
    for (int& v : m_nAdjust) {
        v = ReadWord(ar);
    }
}

void CEngraveBracket::OnUndoableDelete(CUndoManager* pUndo) {
    // Unlinking comes first, while m_pList is still set. RemoveBracket leaves this bracket's
    // m_pNext alone, so the state saved next holds both links and undo can put the bracket back in
    // its place.
    if (m_pList != nullptr) {
        m_pList->RemoveBracket(pUndo, this);
    }
    SaveUndoState(pUndo);
    m_pList = nullptr;
}

CUndoSnapshot* CEngraveBracket::CreateUndoSnapshot() {
    return new CEngraveBracketUndoSnapshot;
}

void CEngraveBracket::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveBracketUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pList = m_pList;
        // The chain link belongs to the undo state, because inserting or removing a neighbour can
        // change it.
        p->m_pNext = m_pNext;
        p->m_nKind = m_nKind;
        p->m_pFirstTrack = m_pFirstTrack;
        p->m_pLastTrack = m_pLastTrack;
        std::copy(std::begin(m_nAdjust), std::end(m_nAdjust), p->m_nAdjust);
    } else {
        m_pList = p->m_pList;
        m_pNext = p->m_pNext;
        m_nKind = p->m_nKind;
        m_pFirstTrack = p->m_pFirstTrack;
        m_pLastTrack = p->m_pLastTrack;
        std::copy(std::begin(p->m_nAdjust), std::end(p->m_nAdjust), m_nAdjust);
    }
}

// ---- CEngraveBracketList

IMPLEMENT_SERIAL(CEngraveBracketList, CEngrave, 513 | VERSIONABLE_SCHEMA)

CEngraveBracketList::CEngraveBracketList(CUndoManager* pUndo, CConductorMeasure* pMeasure)
    : CEngrave(pUndo) {
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
}

CEngraveBracketList::CEngraveBracketList(CUndoManager* pUndo, const CEngraveBracketList& source,
                                         CConductorMeasure* pMeasure)
    : CEngrave(pUndo) {
    m_pOwner = pMeasure;
    pMeasure->AddEngraving(pUndo, this);
    // Each copy is linked at the head, so the copies are made from the last bracket back:
    // the list keeps the source's order.
    std::vector<const CEngraveBracket*> brackets;
    for (const CEngraveBracket* p = source.m_pFirst; p != nullptr; p = p->m_pNext) {
        brackets.push_back(p);
    }
    for (auto it = brackets.rbegin(); it != brackets.rend(); ++it) {
        new CEngraveBracket(pUndo, **it, this);
    }
}

void CEngraveBracketList::Serialize(CArchive& ar) {
    CEngrave::Serialize(ar);
    if (ar.IsStoring()) {
        // The count must match the pointers written below, because loading reads exactly that
        // many.
        ar << static_cast<WORD>(GetCount());
        for (CEngraveBracket* p = m_pFirst; p != nullptr; p = p->m_pNext) {
            ar << p;
        }
        return;
    }
    const int nSchema = GetEngraveRecordSchema(ar);
    // From schema 449 the count is a plain word; before, it is in CArchive's own count format,
    // which can be longer than a word.
    const DWORD nCount = nSchema >= 449 ? ReadWord(ar) : ar.ReadCount();
    // Read brackets are appended in the stored order, without undo records.
    CEngraveBracket* pLast = nullptr;
    for (DWORD i = 0; i < nCount; ++i) {
        CEngraveBracket* p = nullptr;
        ar >> p;
        if (p == nullptr) {
            // pLast stays where it is, so stored references A, null, B load as the chain A, B.
            continue;
        }
        p->m_pNext = nullptr;
        if (pLast == nullptr) {
            m_pFirst = p;
        } else {
            pLast->m_pNext = p;
        }
        pLast = p;
    }
}

int CEngraveBracketList::GetCount() const {
    int n = 0;
    for (const CEngraveBracket* p = m_pFirst; p != nullptr; p = p->m_pNext) {
        ++n;
    }
    return n;
}

void CEngraveBracketList::InsertBracket(CUndoManager* pUndo, CEngraveBracket* pBracket,
                                        bool bAtHead) {
    if (pBracket->m_pList != this) {
        pBracket->SaveUndoState(pUndo);
        pBracket->m_pList = this;
    }
    if (bAtHead) {
        // The head changes, so the list is recorded; the bracket is recorded too when it takes the
        // old head as its next.
        SaveUndoState(pUndo);
        if (m_pFirst != nullptr) {
            pBracket->SaveUndoState(pUndo);
            pBracket->m_pNext = m_pFirst;
        }
        m_pFirst = pBracket;
        return;
    }
    if (m_pFirst == nullptr) {
        SaveUndoState(pUndo);
        m_pFirst = pBracket;
        return;
    }
    CEngraveBracket* pLast = m_pFirst;
    while (pLast->m_pNext != nullptr) {
        pLast = pLast->m_pNext;
    }
    // Appending here changes the last bracket's link and not the head, so the list itself needs no
    // record.
    pLast->SaveUndoState(pUndo);
    pLast->m_pNext = pBracket;
}

void CEngraveBracketList::RemoveBracket(CUndoManager* pUndo, CEngraveBracket* pBracket) {
    if (m_pFirst == pBracket) {
        SaveUndoState(pUndo);
        m_pFirst = pBracket->m_pNext;
        return;
    }
    // With A, B, C, removing B makes A point to C and records A only; B keeps its link to C. A
    // bracket that is not in the chain changes nothing.
    for (CEngraveBracket* p = m_pFirst; p != nullptr; p = p->m_pNext) {
        if (p->m_pNext == pBracket) {
            p->SaveUndoState(pUndo);
            p->m_pNext = pBracket->m_pNext;
            return;
        }
    }
}

CEngraveBracket* CEngraveBracketList::CreateBracket(CUndoManager* pUndo, CTrack* pFirstTrack,
                                                    CTrack* pLastTrack, int nKind) {
    return new CEngraveBracket(pUndo, pFirstTrack, pLastTrack, nKind, this);
}

CEngraveBracket* CEngraveBracketList::AddBracket(CConductor* pConductor, CUndoManager* pUndo,
                                                 CTrack* pFirstTrack, CTrack* pLastTrack,
                                                 int nKind) {
    return pConductor->GetEngraveBracketList(0, pUndo, true)
        ->CreateBracket(pUndo, pFirstTrack, pLastTrack, nKind);
}

void CEngraveBracketList::OnUndoableDelete(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    CEngraveBracket* p = m_pFirst;
    m_pFirst = nullptr;
    while (p != nullptr) {
        // Read before the deletion, because p may be gone after it.
        CEngraveBracket* pNext = p->m_pNext;
        p->SaveUndoState(pUndo);
        // With the list link null, the bracket's own OnUndoableDelete skips RemoveBracket; the
        // state saved just before still holds the link for undo.
        p->m_pList = nullptr;
        p->UndoableDelete(pUndo);
        p = pNext;
    }
}

CUndoSnapshot* CEngraveBracketList::CreateUndoSnapshot() {
    return new CEngraveBracketListUndoSnapshot;
}

void CEngraveBracketList::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    CEngrave::ExchangeUndoData(bSave, pData);
    auto* p = static_cast<CEngraveBracketListUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pFirst = m_pFirst;
    } else {
        // Only the head is restored here; each bracket brings back its m_pNext from its own
        // snapshot.
        m_pFirst = p->m_pFirst;
    }
}

} // namespace QV
