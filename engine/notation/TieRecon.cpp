/*
 * Carries ties across a change of the measure structure. RecordTies walks the note events of a
 * track and stores tick, track, voice and pitch for each engraved piece tied from the one before
 * it at the given location. After the change, Reconnect turns each tick back into a location and
 * sets the tie flag on the piece now standing there. The track pointers are held as they are, so
 * the tracks must outlive the records' use.
 */
#include "engine/notation/TieRecon.h"

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/engrave/Ennote.h"

#include "engine/song/music/Archhelp.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/Track.h"
#include "engine/song/Trcklist.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <vector>

namespace QV {

namespace {

} // namespace

// ---- CListTieReConnect

void CListTieReConnect::RecordTies(CTrackList* pTrackList, const CLocation& location) {
    if (pTrackList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            RecordTies(p, location);
        }
    }
}

void CListTieReConnect::RecordTies(CTrack* pTrack, const CLocation& location) {
    const CConductor* pConductor = pTrack->GetConductor();
    const CEventStream* pStream = pTrack->GetEventStream();
    if (pConductor == nullptr || pStream == nullptr) {
        return;
    }
    // The tick is kept rather than the location, because Reconnect must find the same moment under
    // the new measures.
    const int nTick = pConductor->GetAbsoluteTicks(location);
    for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsNoteOn()) {
            continue;
        }
        auto* pOn = static_cast<CEventNoteOn*>(p);
        for (CEngraveNote* pPiece = pOn->GetEngraveNote(); pPiece != nullptr;
             pPiece = pPiece->GetNextPiece()) {
            if (pPiece->IsTiedFromPrevious() && pPiece->GetLocation().IsSameTime(location)) {
                Add(nTick, pTrack, pPiece->GetVoice(), pOn->GetPitch());
            }
        }
    }
}

void CListTieReConnect::Add(int nTick, CTrack* pTrack, int nVoice, int nPitch) {
    const Record record{nTick, pTrack, nVoice, nPitch};
    // Two notes of one pitch and voice give equal records; one is enough, as Reconnect checks
    // every note of that pitch.
    if (std::find(m_records.begin(), m_records.end(), record) == m_records.end()) {
        m_records.push_back(record);
    }
}

void CListTieReConnect::Reconnect(CUndoManager* pUndo) {
    for (const Record& record : m_records) {
        const CConductor* pConductor = record.pTrack->GetConductor();
        const CEventStream* pStream = record.pTrack->GetEventStream();
        if (pConductor == nullptr || pStream == nullptr) {
            continue;
        }
        CLocation location;
        pConductor->TicksToLocation(record.nTick, location);
        for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
            if (!p->IsNoteOn() || static_cast<CEventNoteOn*>(p)->GetPitch() != record.nPitch) {
                continue;
            }
            const CEngraveNote* pFirst = static_cast<CEventNoteOn*>(p)->GetEngraveNote();
            CEngraveNote* pPiece = pFirst != nullptr ? pFirst->FindEngravingAt(location) : nullptr;
            // A note's first piece has no earlier piece to be tied from, so only a later piece of
            // the same voice qualifies. One already tied is passed over and makes no call with the
            // undo manager.
            if (pPiece != nullptr && pPiece != pFirst && pPiece->GetVoice() == record.nVoice &&
                !pPiece->IsTiedFromPrevious()) {
                pPiece->SetTiedFromPrevious(pUndo, true);
            }
        }
    }
}

} // namespace QV
