#include "engine/notation/elements/Articult.h"

#include "engine/engrave/engrave.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/tree/NOTNPTR.h"

namespace QV {

IMPLEMENT_DYNAMIC(CArticulation, CNotationLinkedToEngrave)

CArticulation::CArticulation(CChord* pChord) : m_pChord(pChord) {
    if (pChord != nullptr) {
        pChord->SetArticulation(this);
    }
}

CArticulation::~CArticulation() {
    UnlinkEngrave(FALSE);
}

CNotation* CArticulation::GetParent() const {
    return m_pChord;
}

CNotationPtr* CArticulation::CreateNotationPtr() {
    return new CArticulationPtr(this);
}

} // namespace QV
