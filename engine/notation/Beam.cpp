/*
 * Links a beam and its chords in both directions without owning the chords; whichever side is
 * destroyed first removes itself from the other.
 */
#include "engine/notation/Beam.h"

#include "engine/notation/Chord.h"
#include "engine/notation/Measure.h"
#include "engine/notation/NOTNPTR.h"

#include <algorithm>

namespace QV {

IMPLEMENT_DYNAMIC(CBeam, CNotation)

CBeam::CBeam(CMeasure* pMeasure) : m_pMeasure(pMeasure) {
    if (pMeasure != nullptr) {
        pMeasure->AddBeam(this);
    }
}

CBeam::~CBeam() {
    // A chord that outlives the beam would otherwise call RemoveChord on a deleted object from its
    // own destructor.
    for (CChord* p : m_chords) {
        p->m_pBeam = nullptr;
    }
}

CNotation* CBeam::GetParent() const {
    return m_pMeasure;
}

CNotationPtr* CBeam::CreateNotationPtr() {
    return new CBeamPtr(this);
}

void CBeam::AddChord(CChord* pChord) {
    m_chords.push_back(pChord);
    pChord->m_pBeam = this;
}

void CBeam::RemoveChord(CChord* pChord) {
    m_chords.erase(std::remove(m_chords.begin(), m_chords.end(), pChord), m_chords.end());
}

} // namespace QV
