// The note-head entries of the tie re-connection list: they read the notation tree's note
// heads, so they live with the notation library.
#include "engine/song/measures/TieRecon.h"

#include "engine/notation/elements/Notehead.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

namespace QV {

void CListTieReConnect::AddNoteHead(const CNoteHead* pHead) {
    CTrack* pTrack = pHead->GetStaffContext();
    const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
    if (pConductor != nullptr) {
        Add(pConductor->GetAbsoluteTicks(pHead->GetLocation()), pTrack, pHead->GetVoice(),
            pHead->GetPitch());
    }
}

void CListTieReConnect::AddTieChain(const CNoteHead* pHead) {
    for (const CNoteHead* p = pHead->GetLastOfTieChain(); p != nullptr;
         p = p->GetTiedFromNoteHead()) {
        if (p->GetTiedFromNoteHead() != nullptr) {
            AddNoteHead(p);
        }
    }
}

} // namespace QV
