/*
 * Ties a chord to its cell, note heads, articulation and beam. Construction with a cell enters the
 * chord in that cell's list; destruction takes it out of cell and beam and deletes its heads and
 * articulation. Heads stay in descending pitch, the order in which traversal and lookup meet them.
 */
#include "engine/notation/Chord.h"

#include "engine/notation/Articult.h"
#include "engine/notation/Beam.h"
#include "engine/notation/CHRDCELL.h"
#include "engine/notation/NOTNPTR.h"
#include "engine/notation/Notehead.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CChord, CNotation)
IMPLEMENT_DYNAMIC(CRest, CChord)

CChord::CChord(CChordCell* pCell, int nVoice) : m_pCell(pCell), m_nVoice(nVoice) {
    if (pCell != nullptr) {
        pCell->AddChord(this);
    }
}

CChord::~CChord() {
    // A chord that goes alone leaves its cell.
    if (m_pCell != nullptr) {
        m_pCell->RemoveChord(this);
    }
    // The member is emptied before the heads go, so a RemoveNoteHead call during deletion could
    // not disturb this loop.
    const std::vector<CNoteHead*> heads = std::move(m_heads);
    m_heads.clear();
    for (CNoteHead* p : heads) {
        delete p;
    }
    delete m_pArticulation;
    // A beam destroyed earlier has already set this pointer to null.
    if (m_pBeam != nullptr) {
        m_pBeam->RemoveChord(this);
    }
}

CNotation* CChord::GetParent() const {
    return m_pCell;
}

BOOL CChord::ListDescendents(CListDescendentInfo* pInfo) {
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    if (m_pArticulation != nullptr && !pInfo->Visit(m_pArticulation)) {
        return FALSE;
    }
    return TRUE;
}

// Forgets the children without deleting them; the destructor then finds none of them left to
// delete.
void CChord::ClearChildLinks() {
    m_heads.clear();
    m_pArticulation = nullptr;
}

void CChord::OnUnlink() {
    const std::vector<CNoteHead*> heads = m_heads;
    for (CNoteHead* p : heads) {
        p->OnUnlink();
    }
    CNotation::OnUnlink();
}

CNotationPtr* CChord::CreateNotationPtr() {
    return new CChordPtr(this);
}

CNotationPtr* CRest::CreateNotationPtr() {
    return new CRestPtr(this);
}

int CChord::GetTieDirection(bool) const {
    return m_nTieDirection;
}

CLocation CChord::GetLocation() const {
    return m_pCell != nullptr ? m_pCell->GetLocation() : CLocation();
}

void CChord::AddNoteHead(CNoteHead* pHead) {
    // Stops at the first lower pitch: with 67 and 60 present, 64 goes between them and a second 67
    // lands after the first.
    auto it = std::find_if(m_heads.begin(), m_heads.end(), [&](const CNoteHead* p) {
        return p->GetPitch() < pHead->GetPitch();
    });
    m_heads.insert(it, pHead);
}

void CChord::RemoveNoteHead(CNoteHead* pHead) {
    m_heads.erase(std::remove(m_heads.begin(), m_heads.end(), pHead), m_heads.end());
}

CNoteHead* CChord::FindNoteHead(int nPitch) const {
    // Among equal pitches the earliest added is returned.
    for (CNoteHead* p : m_heads) {
        if (p->GetPitch() == nPitch) {
            return p;
        }
    }
    return nullptr;
}

} // namespace QV
