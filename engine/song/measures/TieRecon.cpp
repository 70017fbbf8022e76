#include "engine/song/measures/TieRecon.h"

#include "engine/engrave/Ennote.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

namespace {

bool VoiceMatches(int nWanted, int nVoice) {
    return nWanted == 3 || nWanted == nVoice;
}

// The last piece of a note of the pitch and voice, other than the later note's own, that
// ends at the location; at a measure's start a note ending with the measure before counts
// too. The latest such piece, or null.
CEngraveNote* FindNoteEndingAt(CTrack* pTrack, const CLocation& location, int nPitch, int nVoice,
                               const CEngraveNote* pLater) {
    CEngraveNote* pFound = nullptr;
    auto search = [&](int nMeasure, const CLocation& end, bool bWholeMeasure) {
        const CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
        if (pMeasure == nullptr) {
            return;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            if (!bWholeMeasure && !(s->GetTime() < location.m_offset)) {
                break;
            }
            for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                if (n->GetPitch() == nPitch && VoiceMatches(nVoice, n->GetVoice()) &&
                    n->GetNextPiece() == nullptr && n->GetRelease() == end &&
                    n->GetNoteOn() != pLater->GetNoteOn()) {
                    pFound = n;
                }
            }
        }
    };
    if (location.m_offset.IsZero() && location.m_nMeasure > 0) {
        search(location.m_nMeasure - 1, location, true);
        if (const CTrackMeasure* pPrevious =
                pTrack->GetMeasure(location.m_nMeasure - 1, nullptr, false)) {
            search(location.m_nMeasure - 1,
                   CLocation(location.m_nMeasure - 1, pPrevious->GetLength()), true);
        }
    }
    search(location.m_nMeasure, location, false);
    return pFound;
}

} // namespace

void CListTieReConnect::Add(int nTick, CTrack* pTrack, int nVoice, int nPitch) {
    const Record record{nTick, pTrack, nVoice, nPitch};
    if (std::find(m_records.begin(), m_records.end(), record) == m_records.end()) {
        m_records.push_back(record);
    }
}

void CListTieReConnect::AddTiedNotesAtLocation(CTrackList* pTrackList, const CLocation& location) {
    if (pTrackList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CTrack* p = pTrackList->GetFirstTrack(pos); p != nullptr;
         p = pTrackList->GetNextTrack(pos)) {
        if (!p->IsConductor()) {
            AddTiedNotesInTrack(p, location);
        }
    }
}

void CListTieReConnect::AddTiedNotesInTrack(CTrack* pTrack, const CLocation& location) {
    const CConductor* pConductor = pTrack->GetConductor();
    const CTrackMeasureSlice* pSlice = pTrack->GetSlice(location, nullptr, false, false);
    if (pConductor == nullptr || pSlice == nullptr) {
        return;
    }
    int nTick = -1;
    for (const CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        if (n->IsTiedFromPrevious()) {
            if (nTick < 0) {
                nTick = pConductor->GetAbsoluteTicks(location);
            }
            Add(nTick, pTrack, n->GetVoice(), n->GetPitch());
        }
    }
}

void CListTieReConnect::ReplaceTrack(const CTrack* pOld, CTrack* pNew) {
    for (Record& record : m_records) {
        if (record.pTrack == pOld) {
            record.pTrack = pNew;
        }
    }
}

void CListTieReConnect::OffsetTicks(int nDelta) {
    for (Record& record : m_records) {
        record.nTick += nDelta;
    }
}

void CListTieReConnect::Reconnect(CUndoManager* pUndo) {
    const CTrack* pTrack = nullptr;
    const CConductor* pConductor = nullptr;
    int nTick = -1;
    CLocation location;
    for (const Record& record : m_records) {
        // 1. The location, through the track's conductor.
        if (record.pTrack != pTrack) {
            pTrack = record.pTrack;
            pConductor = pTrack->GetConductor();
            nTick = -1;
        }
        if (pConductor == nullptr) {
            continue;
        }
        if (record.nTick != nTick) {
            nTick = record.nTick;
            pConductor->TicksToLocation(nTick, location);
        }
        // 2. The later note.
        CEngraveNote* pLater = record.pTrack->FindNoteAt(location, record.nPitch, record.nVoice);
        if (pLater == nullptr) {
            continue;
        }
        if (CEngraveNote* pPrevious = pLater->GetPreviousPiece()) {
            // Still a piece of the earlier note. Inside one zone of its measure it is the
            // earlier piece's own continuation and goes, the note one piece again; at a
            // barline or a zone's start the tie stands.
            if (!pLater->IsTiedFromPrevious()) {
                pLater->SetTiedFromPrevious(pUndo, true);
            } else if (!location.m_offset.IsZero() &&
                       pPrevious->GetLocation().m_nMeasure == location.m_nMeasure &&
                       pPrevious->GetVoice() == pLater->GetVoice() &&
                       pPrevious->GetZone() == pLater->GetZone()) {
                CTrackMeasureSlice* pSlice = pLater->GetTrackMeasureSlice();
                pLater->Delete(pUndo, true);
                if (pSlice->IsEmpty()) {
                    pSlice->Delete(pUndo, true);
                }
            }
            continue;
        }
        if (pLater->IsTiedFromPrevious()) {
            continue;
        }
        // 3. The earlier note, ending where the later one starts.
        CEngraveNote* pEarlier =
            FindNoteEndingAt(record.pTrack, location, record.nPitch, record.nVoice, pLater);
        if (pEarlier == nullptr) {
            continue;
        }
        // 4. Across a barline or a zone's start the later note stays as a tied piece of the
        // earlier note; inside one zone the earlier note takes it over.
        if (location.m_offset.IsZero() || pEarlier->GetZone() != pLater->GetZone()) {
            pLater->JoinToPrevious(pUndo, pEarlier, false);
        } else {
            pEarlier->JoinWith(pUndo, pLater);
        }
    }
}

} // namespace QV
