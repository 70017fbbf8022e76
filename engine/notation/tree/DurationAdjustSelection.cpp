// The note-duration adjustment table over a score's selection: it reads the selected note
// heads of the notation tree, so it is defined with the notation library (the table itself
// is the song's, engine/song/SongOptions.cpp).
#include "engine/song/SongOptions.h"

#include "engine/engrave/Ennote.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"

#include <functional>

namespace QV {

namespace {

// Calls `visit` with each selected note head's first piece (a head whose note continues no
// tie), the duration its chord holds and the note's written end in ticks.
void ForEachSelectedFirstPiece(CSelectedNotationList* pSelection,
                               const std::function<void(CEngraveNote*, int, int)>& visit) {
    if (pSelection == nullptr) {
        return;
    }
    for (CNotation* pObject : pSelection->GetSelectedObjects()) {
        if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            continue;
        }
        auto* pHead = static_cast<CNoteHead*>(pObject);
        auto* pNote = static_cast<CEngraveNote*>(pHead->GetEngrave());
        if (pNote == nullptr || pNote->GetPreviousPiece() != nullptr ||
            pNote->GetNoteOn() == nullptr || pHead->GetChord() == nullptr) {
            continue;
        }
        const CTrack* pTrack = pNote->GetTrack();
        const CConductor* pConductor = pTrack != nullptr ? pTrack->GetConductor() : nullptr;
        if (pConductor != nullptr) {
            visit(pNote, pHead->GetChord()->GetDurationTicks(),
                  pConductor->GetAbsoluteTicks(pNote->GetRelease()));
        }
    }
}

} // namespace

void CNoteDurationAdjustmentTable::MeasureFromSelection(CSelectedNotationList* pSelection,
                                                        CNoteDurationAdjustmentTable* pOther) {
    long long sums[kRows] = {};
    int counts[kRows] = {};
    ForEachSelectedFirstPiece(pSelection, [&](CEngraveNote* pNote, int nDuration, int nEnd) {
        const int nRow = IndexOfDuration(nDuration);
        sums[nRow] += pNote->GetNoteOn()->GetReleaseTime() - nEnd;
        ++counts[nRow];
    });
    TakeMeans(sums, counts, m_nOffset, pOther != nullptr ? pOther->m_nOffset : nullptr);
}

void CNoteDurationAdjustmentTable::ApplyToSelection(CUndoManager* pUndo,
                                                    CSelectedNotationList* pSelection) const {
    ForEachSelectedFirstPiece(pSelection, [&](CEngraveNote* pNote, int nDuration, int nEnd) {
        pNote->GetNoteOn()->SetReleaseTime(pUndo, nEnd + GetAdjustment(nDuration), true);
    });
}

} // namespace QV
