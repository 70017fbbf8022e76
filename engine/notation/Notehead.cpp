/*
 * Joins a note head to its chord on construction and takes it out again on destruction, and
 * answers voice and location from that chord. The end location follows the linked engraving record
 * while there is one, and falls back to m_endLocation otherwise.
 */
#include "engine/notation/Notehead.h"

#include "engine/engrave/Ennote.h"
#include "engine/notation/Chord.h"
#include "engine/notation/NOTNPTR.h"
#include "engine/notation/Tie.h"
#include "engine/song/runtime/Engine.h"

namespace QV {

IMPLEMENT_DYNAMIC(CNoteHead, CNotationLinkedToEngrave)

CNoteHead::CNoteHead(CChord* pChord, int nPitch) : m_pChord(pChord), m_nPitch(nPitch) {
    if (pChord != nullptr) {
        pChord->AddNoteHead(this);
    }
}

CNoteHead::~CNoteHead() {
    // The record must not keep pointing at a note head that is gone.
    UnlinkEngrave(FALSE);
    // The measure deletes the ties it holds, so the head only detaches its outgoing one.
    if (m_pOutgoingTie != nullptr) {
        m_pOutgoingTie->DetachFromNoteHead();
    }
    if (m_pChord != nullptr) {
        m_pChord->RemoveNoteHead(this);
    }
}

CNotation* CNoteHead::GetParent() const {
    return m_pChord;
}

void CNoteHead::SetEngrave(CEngrave* pEngrave) {
    // The cast below does not check the type, so a record passed here must be a note's; null
    // clears the link.
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsNote());
    m_pEngrave = static_cast<CEngraveNote*>(pEngrave);
}

CEngrave* CNoteHead::GetEngrave() const {
    return m_pEngrave;
}

CNotationPtr* CNoteHead::CreateNotationPtr() {
    return new CNoteHeadPtr(this);
}

int CNoteHead::GetVoice() const {
    return m_pChord != nullptr ? m_pChord->GetVoice() : 0;
}

CLocation CNoteHead::GetLocation() const {
    return m_pChord != nullptr ? m_pChord->GetLocation() : CLocation();
}

CLocation CNoteHead::GetEndLocation() const {
    return m_pEngrave != nullptr ? m_pEngrave->GetRelease() : m_endLocation;
}

} // namespace QV
