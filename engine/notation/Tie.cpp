/*
 * Links a tie to its measure and its starting note head on construction, and clears the head's
 * link again on destruction.
 */
#include "engine/notation/Tie.h"

#include "engine/notation/Measure.h"
#include "engine/notation/NOTNPTR.h"
#include "engine/notation/Notehead.h"

namespace QV {

IMPLEMENT_DYNAMIC(CTie, CNotation)

CTie::CTie(CMeasure* pMeasure, CNoteHead* pStart) : m_pMeasure(pMeasure), m_pStart(pStart) {
    if (pMeasure != nullptr) {
        pMeasure->AddTie(this);
    }
    if (pStart != nullptr) {
        pStart->SetOutgoingTie(this);
    }
}

CTie::~CTie() {
    // Null after DetachFromNoteHead, so a detached head is not called back.
    if (m_pStart != nullptr) {
        m_pStart->SetOutgoingTie(nullptr);
    }
}

CNotation* CTie::GetParent() const {
    return m_pMeasure;
}

CNotationPtr* CTie::CreateNotationPtr() {
    return new CTiePtr(this);
}

} // namespace QV
