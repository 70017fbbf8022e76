/*
 * Holds and owns the chords of one cell: a chord enters through its constructor, leaves through
 * its destructor, and is deleted with the cell if still listed.
 */
#include "engine/notation/CHRDCELL.h"

#include "engine/notation/Chord.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CChordCell, CCell)

CChordCell::CChordCell(int nMeasure, CSystem* pSystem, const TIMEVALUE& time, CMeasure* pMeasure)
    : CCell(pSystem, nMeasure, time, pMeasure) {
    // GetRow resolves to this class's 10 only after CCell's constructor has finished, so joining
    // waits until here.
    JoinRow();
}

CChordCell::~CChordCell() {
    // Each deleted chord calls RemoveChord on this cell, so the loop runs over a local vector
    // those calls cannot change.
    const std::vector<CChord*> chords = std::move(m_chords);
    m_chords.clear();
    for (CChord* p : chords) {
        delete p;
    }
}

BOOL CChordCell::ListDescendents(CListDescendentInfo* pInfo) {
    const std::vector<CChord*> chords = m_chords;
    for (CChord* p : chords) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    return TRUE;
}

RECT CChordCell::GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const {
    return CVerticalObject::GetLocalRect(pDC, bExtended);
}

void CChordCell::AddChord(CChord* pChord) {
    m_chords.insert(m_chords.begin(), pChord);
}

void CChordCell::RemoveChord(CChord* pChord) {
    m_chords.erase(std::remove(m_chords.begin(), m_chords.end(), pChord), m_chords.end());
}

CChord* CChordCell::GetChord(int nVoice) const {
    // Newest first, so of two chords in one voice the later added is found.
    for (CChord* p : m_chords) {
        if (p->GetVoice() == nVoice) {
            return p;
        }
    }
    return nullptr;
}

} // namespace QV
