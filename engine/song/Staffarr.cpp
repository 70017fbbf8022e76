#include "engine/song/Staffarr.h"

#include "engine/song/Conductr.h"
#include "engine/song/Song.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "platform/core/Archive.h"

#include <vector>

namespace QV {

// ---------------------------------------------------------------------------------------
// CStaffDescription

IMPLEMENT_SERIAL(CStaffDescription, CObject, 513 | VERSIONABLE_SCHEMA)

CStaffDescription::CStaffDescription() = default;

CStaffDescription::CStaffDescription(CUndoManager* pUndo, CStaffArrangement* pOwner, CTrack* pTrack)
    : CUndoObj(pUndo), m_pOwner(pOwner), m_pTrack(pTrack) {}

void CStaffDescription::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_pOwner;
        ar << m_pTrack;
        ar << static_cast<BYTE>(m_bPlay);
        ar << static_cast<BYTE>(m_bHidden);
        return;
    }
    ar >> m_pOwner;
    ar >> m_pTrack;
    BYTE b = 0;
    ar >> b;
    m_bPlay = b;
    ar >> b;
    m_bHidden = b;
}

void CStaffDescription::SetHidden(CUndoManager* pUndo, bool bHidden) {
    if ((m_bHidden != 0) == bHidden) {
        return;
    }
    SaveUndoState(pUndo);
    m_bHidden = bHidden ? 1 : 0;
    CSong* pSong = m_pTrack != nullptr ? m_pTrack->GetSong() : nullptr;
    if (pSong != nullptr) {
        pSong->SetLayoutChangedFrom(0);
        if (CConductor* pConductor = pSong->GetConductor()) {
            pConductor->SetAllMeasuresNeedEngraving();
        }
    }
}

CUndoSnapshot* CStaffDescription::CreateUndoSnapshot() {
    return new CStaffDescriptionUndoSnapshot;
}

void CStaffDescription::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CStaffDescriptionUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pOwner = m_pOwner;
        p->m_pTrack = m_pTrack;
        p->m_bPlay = m_bPlay;
        p->m_bHidden = m_bHidden;
    } else {
        m_pOwner = p->m_pOwner;
        m_pTrack = p->m_pTrack;
        m_bPlay = p->m_bPlay;
        m_bHidden = p->m_bHidden;
    }
}

// ---------------------------------------------------------------------------------------
// CStaffArrangement

IMPLEMENT_SERIAL(CStaffArrangement, CObject, 513 | VERSIONABLE_SCHEMA)

CStaffArrangement::CStaffArrangement() : m_pStaves(new CStaffList(nullptr)) {}

CStaffArrangement::CStaffArrangement(CUndoManager* pUndo, CListStaffArrangement* pList)
    : CUndoObj(pUndo), m_pStaves(new CStaffList(pUndo)) {
    if (pList != nullptr) {
        pList->Append(pUndo, this);
    }
}

CStaffArrangement::~CStaffArrangement() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

void CStaffArrangement::Serialize(CArchive& ar) {
    m_pStaves->Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_strName;
        ar << static_cast<BYTE>(m_bConcertPitch ? 1 : 0);
        for (int v : m_hiddenTypes.m_nHide) {
            ar << static_cast<DWORD>(v);
        }
        return;
    }
    ar >> m_strName;
    BYTE b = 0;
    ar >> b;
    m_bConcertPitch = b != 0;
    for (int& v : m_hiddenTypes.m_nHide) {
        DWORD d = 0;
        ar >> d;
        v = static_cast<int>(d);
    }
}

void CStaffArrangement::OnUndoableDelete(CUndoManager* pUndo) {
    if (m_pStaves == nullptr) {
        return;
    }
    while (!m_pStaves->IsEmpty()) {
        CStaffDescription* pStaff = m_pStaves->RemoveHead(pUndo);
        if (pStaff != nullptr) {
            pStaff->UndoableDelete(pUndo);
        }
    }
    CStaffList* pStaves = m_pStaves;
    if (pUndo == nullptr || !pUndo->IsRecording()) {
        m_pStaves = nullptr;
    }
    pStaves->UndoableDelete(pUndo);
}

CUndoSnapshot* CStaffArrangement::CreateUndoSnapshot() {
    return new CStaffArrangementUndoSnapshot;
}

void CStaffArrangement::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CStaffArrangementUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pNext = m_pNext;
        p->m_pPrev = m_pPrev;
        p->m_pParentList = m_pParentList;
        p->m_pStaves = m_pStaves;
        p->m_strName = m_strName;
        p->m_bConcertPitch = m_bConcertPitch;
        p->m_hiddenTypes = m_hiddenTypes;
    } else {
        m_pNext = p->m_pNext;
        m_pPrev = p->m_pPrev;
        m_pParentList = p->m_pParentList;
        m_pStaves = p->m_pStaves;
        m_strName = p->m_strName;
        m_bConcertPitch = p->m_bConcertPitch;
        m_hiddenTypes = p->m_hiddenTypes;
    }
}

CStaffDescription* CStaffArrangement::AddStaff(CUndoManager* pUndo, CTrack* pTrack, bool bAfter,
                                               CStaffDescription* pReference) {
    auto* pStaff = new CStaffDescription(pUndo, this, pTrack);
    POSITION position = pReference != nullptr ? m_pStaves->Find(pReference) : nullptr;
    if (position == nullptr) {
        m_pStaves->AddTail(pUndo, pStaff);
    } else if (bAfter) {
        m_pStaves->InsertAfter(pUndo, position, pStaff);
    } else {
        m_pStaves->InsertBefore(pUndo, position, pStaff);
    }
    if (CSong* pSong = pTrack != nullptr ? pTrack->GetSong() : nullptr) {
        pSong->SetStavesChanged();
    }
    return pStaff;
}

void CStaffArrangement::RemoveStaff(CUndoManager* pUndo, CStaffDescription* pStaff) {
    POSITION position = m_pStaves->Find(pStaff);
    if (position == nullptr) {
        return;
    }
    m_pStaves->RemoveAt(pUndo, position);
    CSong* pSong = pStaff->GetTrack() != nullptr ? pStaff->GetTrack()->GetSong() : nullptr;
    pStaff->UndoableDelete(pUndo);
    if (pSong != nullptr) {
        pSong->SetStavesChanged();
    }
}

CStaffDescription* CStaffArrangement::FindStaffOfTrack(const CTrack* pTrack) const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (p->GetTrack() == pTrack) {
            return p;
        }
    }
    return nullptr;
}

CStaffDescription* CStaffArrangement::GetFirstStaff(POSITION& position) const {
    position = m_pStaves != nullptr ? m_pStaves->GetHeadPosition() : nullptr;
    return GetNextStaff(position);
}

CStaffDescription* CStaffArrangement::GetNextStaff(POSITION& position) const {
    return position != nullptr ? m_pStaves->GetNext(position) : nullptr;
}

int CStaffArrangement::GetStaffCount() const {
    return m_pStaves != nullptr ? m_pStaves->GetCount() : 0;
}

bool CStaffArrangement::HasVisibleNonConductorStaff() const {
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr && !p->GetTrack()->IsConductor()) {
            return true;
        }
    }
    return false;
}

void CStaffArrangement::SyncWithTrackList(CUndoManager* pUndo, CTrackList* pTrackList,
                                          bool bCurrent) {
    POSITION pos = nullptr;
    CTrack* pPrevious = nullptr;
    for (CTrack* pTrack = pTrackList->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pTrackList->GetNextTrack(pos)) {
        if (FindStaffOfTrack(pTrack) == nullptr) {
            CStaffDescription* pAfter =
                pPrevious != nullptr ? FindStaffOfTrack(pPrevious) : nullptr;
            CStaffDescription* pStaff = AddStaff(pUndo, pTrack, true, pAfter);
            if (!bCurrent) {
                pStaff->SaveUndoState(pUndo);
                pStaff->m_bHidden = 1;
            }
            pTrack->SetAllMeasuresNeedEngraving();
        }
        pPrevious = pTrack;
    }
    std::vector<CStaffDescription*> stale;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (pTrackList->FindTrack(p->GetTrack()) == nullptr) {
            stale.push_back(p);
        }
    }
    for (CStaffDescription* p : stale) {
        RemoveStaff(pUndo, p);
    }
}

void CStaffArrangement::SetConcertPitch(CUndoManager* pUndo, BOOL bConcert) {
    SaveUndoState(pUndo);
    m_bConcertPitch = bConcert ? TRUE : FALSE;
    POSITION pos = nullptr;
    for (CStaffDescription* p = GetFirstStaff(pos); p != nullptr; p = GetNextStaff(pos)) {
        if (!p->IsHidden() && p->GetTrack() != nullptr && p->GetTrack()->GetTransposition() != 0) {
            p->GetTrack()->SetAllMeasuresNeedEngraving();
        }
    }
}

void CStaffArrangement::SetHiddenObjectTypes(CUndoManager* pUndo,
                                             const CHideTypesOfObjects& types) {
    SaveUndoState(pUndo);
    m_hiddenTypes = types;
}

// ---------------------------------------------------------------------------------------
// CListStaffArrangement

IMPLEMENT_SERIAL(CListStaffArrangement, CObject, 513 | VERSIONABLE_SCHEMA)

CListStaffArrangement::CListStaffArrangement() = default;

CListStaffArrangement::CListStaffArrangement(CUndoManager* pUndo) : CUndoObj(pUndo) {}

CListStaffArrangement::~CListStaffArrangement() {
    if (!IsDetachedFromUndo()) {
        OnUndoableDelete(nullptr);
    }
}

void CListStaffArrangement::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << static_cast<WORD>(m_nCount);
        ar << m_pFirst;
        ar << m_pLast;
        for (CStaffArrangement* p = m_pFirst; p != nullptr; p = p->m_pNext) {
            ar << p;
        }
        return;
    }
    WORD nCount = 0;
    ar >> nCount;
    CStaffArrangement* pFirst = nullptr;
    CStaffArrangement* pLast = nullptr;
    ar >> pFirst;
    ar >> pLast;
    CStaffArrangement* pPrev = nullptr;
    m_pFirst = nullptr;
    m_nCount = 0;
    for (WORD i = 0; i < nCount; ++i) {
        CStaffArrangement* p = nullptr;
        ar >> p;
        if (p == nullptr) {
            throw CArchiveException(CArchiveException::badIndex, "missing staff arrangement");
        }
        p->m_pParentList = this;
        p->m_pPrev = pPrev;
        p->m_pNext = nullptr;
        if (pPrev != nullptr) {
            pPrev->m_pNext = p;
        } else {
            m_pFirst = p;
        }
        pPrev = p;
        ++m_nCount;
    }
    m_pLast = pPrev;
}

void CListStaffArrangement::OnUndoableDelete(CUndoManager* pUndo) {
    SaveUndoState(pUndo);
    CStaffArrangement* p = m_pFirst;
    m_pFirst = nullptr;
    m_pLast = nullptr;
    m_nCount = 0;
    while (p != nullptr) {
        CStaffArrangement* pNext = p->m_pNext;
        p->UndoableDelete(pUndo);
        p = pNext;
    }
}

CUndoSnapshot* CListStaffArrangement::CreateUndoSnapshot() {
    return new CListStaffArrangementUndoSnapshot;
}

void CListStaffArrangement::ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) {
    auto* p = static_cast<CListStaffArrangementUndoSnapshot*>(pData);
    if (bSave) {
        p->m_pFirst = m_pFirst;
        p->m_pLast = m_pLast;
        p->m_nCount = m_nCount;
    } else {
        m_pFirst = p->m_pFirst;
        m_pLast = p->m_pLast;
        m_nCount = p->m_nCount;
    }
}

void CListStaffArrangement::Append(CUndoManager* pUndo, CStaffArrangement* pArrangement) {
    SaveUndoState(pUndo);
    pArrangement->SaveUndoState(pUndo);
    if (m_pLast != nullptr) {
        m_pLast->SaveUndoState(pUndo);
        m_pLast->m_pNext = pArrangement;
    } else {
        m_pFirst = pArrangement;
    }
    pArrangement->m_pPrev = m_pLast;
    pArrangement->m_pNext = nullptr;
    pArrangement->m_pParentList = this;
    m_pLast = pArrangement;
    ++m_nCount;
}

} // namespace QV
