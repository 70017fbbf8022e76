/*
 * Holds one staff's share of one measure: each row's cells as a list linked through m_pNextInRow,
 * plus the ties and beams the measure deletes itself. Its position and width are not stored here
 * but asked, by way of the staff and its system, of the vertical measure with the same number.
 * Cells come and go through AddCell and RemoveCell. The destructor only unhooks the cells still in
 * the rows, while DeleteNotation deletes them as well.
 */
#include "engine/notation/Measure.h"

#include "engine/notation/Beam.h"
#include "engine/notation/CHRDCELL.h"
#include "engine/notation/Chord.h"
#include "engine/notation/NOTNPTR.h"
#include "engine/notation/Staff.h"
#include "engine/notation/System.h"
#include "engine/notation/Tie.h"
#include "engine/notation/Vertmeas.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CMeasure, CNotation)

CMeasure::CMeasure(CStaff* pStaff, int nMeasure) : m_pStaff(pStaff), m_nMeasure(nMeasure) {}

CMeasure::~CMeasure() {
    // The cells belong to their slices; the beams and ties to the measure.
    for (CTie* p : m_ties) {
        delete p;
    }
    for (CBeam* p : m_beams) {
        delete p;
    }
    for (CCell*& p : m_rows) {
        // The link is read after ForgetMeasure returns, so that call has to leave the cell and its
        // m_pNextInRow in place.
        for (CCell* c = p; c != nullptr; c = c->m_pNextInRow) {
            c->ForgetMeasure();
        }
        p = nullptr;
    }
}

CNotation* CMeasure::GetParent() const {
    return m_pStaff;
}

CTrack* CMeasure::GetStaffContext() const {
    return m_pStaff != nullptr ? m_pStaff->GetTrack() : nullptr;
}

CVerticalMeasure* CMeasure::GetVerticalMeasure() const {
    CSystem* pSystem = m_pStaff != nullptr ? m_pStaff->GetSystem() : nullptr;
    return pSystem != nullptr ? pSystem->GetVerticalMeasure(m_nMeasure) : nullptr;
}

POINT CMeasure::GetOffset() const {
    CVerticalMeasure* p = GetVerticalMeasure();
    return POINT{p != nullptr ? p->GetLeftX() : 0, 0};
}

RECT CMeasure::GetLocalRect(CDurevaDC*, BOOL) const {
    CVerticalMeasure* p = GetVerticalMeasure();
    return RECT{0, 0, p != nullptr ? p->m_nWidth : 0, 256};
}

BOOL CMeasure::ListDescendents(CListDescendentInfo* pInfo) {
    if (!pInfo->m_bThroughSlices) {
        for (CCell* pRow : m_rows) {
            for (CCell* p = pRow; p != nullptr;) {
                // Read before the visit, so the walk can go on even when the visitor unlinks or
                // deletes the cell it is given.
                CCell* pNext = p->m_pNextInRow;
                if (!pInfo->Visit(p)) {
                    return FALSE;
                }
                p = pNext;
            }
        }
    }
    // Walking a copy keeps the iteration valid when a visitor takes its beam out of m_beams; the
    // ties below are handled the same way. A visitor must not delete one that is still to come.
    const std::vector<CBeam*> beams = m_beams;
    for (CBeam* p : beams) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    const std::vector<CTie*> ties = m_ties;
    for (CTie* p : ties) {
        if (!pInfo->Visit(p)) {
            return FALSE;
        }
    }
    return TRUE;
}

void CMeasure::Delete(BOOL, BOOL bDeleteChildren, BOOL, BOOL) {
    // With the links emptied first, the destructor finds no ties or beams to delete and no cells
    // to unhook.
    if (!bDeleteChildren) {
        ClearChildLinks();
    }
    delete this;
}

void CMeasure::ClearChildLinks() {
    std::fill(std::begin(m_rows), std::end(m_rows), nullptr);
    m_ties.clear();
    m_beams.clear();
}

CNotationPtr* CMeasure::CreateNotationPtr() {
    return new CMeasurePtr(this);
}

void CMeasure::AddCell(CCell* pCell) {
    const int nRow = pCell->GetRow();
    // pp addresses the link to rewrite, either the row's head or a cell's m_pNextInRow, so
    // inserting at the front needs no case of its own. The walk passes cells that are not later:
    // adding time 2 to a row of 1, 2, 3 stops at 3 and puts the new cell after the old 2. The row
    // is not checked and must be from 0 to 16.
    CCell** pp = &m_rows[nRow];
    while (*pp != nullptr && !(pCell->GetTime() < (*pp)->GetTime())) {
        pp = &(*pp)->m_pNextInRow;
    }
    pCell->m_pNextInRow = *pp;
    *pp = pCell;
}

void CMeasure::RemoveCell(CCell* pCell) {
    // Searches by pointer through the rows instead of asking the cell for its row, so the cell's
    // own answer does not matter. A cell found in no row is left untouched.
    for (CCell*& pRow : m_rows) {
        for (CCell** pp = &pRow; *pp != nullptr; pp = &(*pp)->m_pNextInRow) {
            if (*pp == pCell) {
                *pp = pCell->m_pNextInRow;
                pCell->m_pNextInRow = nullptr;
                return;
            }
        }
    }
}

void CMeasure::RemoveTie(CTie* pTie) {
    m_ties.erase(std::remove(m_ties.begin(), m_ties.end(), pTie), m_ties.end());
}

void CMeasure::RemoveBeam(CBeam* pBeam) {
    m_beams.erase(std::remove(m_beams.begin(), m_beams.end(), pBeam), m_beams.end());
}

void CMeasure::DeleteNotation() {
    for (CCell*& pRow : m_rows) {
        while (pRow != nullptr) {
            // The loop looks at the row's head again each time, so Delete must take the cell out
            // of the row or the loop would not end.
            pRow->Delete(TRUE, TRUE, FALSE, TRUE);
        }
    }
    // The list is moved out first, so a RemoveTie call made while the ties are deleted cannot
    // disturb this iteration.
    const std::vector<CTie*> ties = std::move(m_ties);
    m_ties.clear();
    for (CTie* p : ties) {
        delete p;
    }
    const std::vector<CBeam*> beams = std::move(m_beams);
    m_beams.clear();
    for (CBeam* p : beams) {
        delete p;
    }
}

BOOL CMeasure::IsEmpty() const {
    // Row 10 alone decides. Chords without note heads do not count, so a measure holding only
    // those is still empty.
    for (CCell* p = m_rows[10]; p != nullptr; p = p->m_pNextInRow) {
        if (!p->IsChordCell()) {
            continue;
        }
        for (CChord* pChord : static_cast<CChordCell*>(p)->GetChords()) {
            if (pChord->HasNoteHeads()) {
                return FALSE;
            }
        }
    }
    return TRUE;
}

} // namespace QV
