// The walks that the ornament code shares: the slices of a track over a range, their
// fresh notes (those that do not continue a tie), and the ticks of locations.
#pragma once

#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include "Undo/src/Undo.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace QV::ornament {

inline CLocation LocationOf(const CTrackMeasureSlice* pSlice) {
    CLocation location;
    pSlice->GetLocation(location);
    return location;
}

inline bool IsFresh(const CEngraveNote* pNote) {
    return pNote->GetPreviousPiece() == nullptr && !pNote->IsTiedFromPrevious();
}

// The slices of the track from the first at or after `from` while before `to` (or at `to`
// too with bIncludeTo), in time order. The walk is taken first, so that the caller may
// change notes as it goes. Only the measures of the range are looked at: a track without
// slices after the range (the conductor's) is not walked to its end.
inline std::vector<CTrackMeasureSlice*> SlicesInRange(CTrack* pTrack, const CLocation& from,
                                                      const CLocation& to, bool bIncludeTo) {
    std::vector<CTrackMeasureSlice*> slices;
    if (pTrack == nullptr) {
        return slices;
    }
    const int nLast = std::min(to.m_nMeasure, pTrack->GetMeasureCount() - 1);
    for (int m = std::max(from.m_nMeasure, 0); m <= nLast; ++m) {
        const CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater()) {
            const CLocation at = LocationOf(s);
            if (at > to || (at == to && !bIncludeTo)) {
                return slices;
            }
            if (at >= from) {
                slices.push_back(s);
            }
        }
    }
    return slices;
}

// The ornaments kept by the slices of the measures from `from`'s to the one after `to`'s
// (a piece may begin a measure before the range it covers ends), in slice order. The walk
// is taken first, so that the caller may change ornaments as it goes.
inline std::vector<CEngraveOrnament*> OrnamentsNear(CTrack* pTrack, const CLocation& from,
                                                    const CLocation& to) {
    std::vector<CEngraveOrnament*> ornaments;
    for (int m = std::max(from.m_nMeasure, 0); m <= to.m_nMeasure + 1; ++m) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr;
             s = s->GetLater()) {
            for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
                 p = p->m_pNextOrnament) {
                ornaments.push_back(p);
            }
        }
    }
    return ornaments;
}

// The notes of the slice, in chain order (highest first).
inline std::vector<CEngraveNote*> NotesOf(const CTrackMeasureSlice* pSlice) {
    std::vector<CEngraveNote*> notes;
    for (CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        notes.push_back(n);
    }
    return notes;
}

// A fresh note of voice 0 or 1.
inline bool HasFreshUpperNote(const CTrackMeasureSlice* pSlice) {
    for (const CEngraveNote* n = pSlice->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
        if (IsFresh(n) && n->GetVoice() != 2) {
            return true;
        }
    }
    return false;
}

// The length from the note's slice to its as-durevad release, in ticks.
inline int DurevadLength(const CConductor* pConductor, const CEngraveNote* pNote) {
    return pConductor->GetTicksBetween(pNote->GetLocation(), pNote->GetRelease());
}

// A transaction inside the caller's, undone and discarded unless committed: a command
// that refuses after changing notes leaves the song as it was. Without a recording
// manager it records in a manager of its own.
class COrnamentTransaction {
public:
    COrnamentTransaction(CUndoManager* pUndo, const char* pszName) {
        if (pUndo == nullptr || !pUndo->IsEnabled()) {
            m_temporary = std::make_unique<CUndoManager>(TRUE);
            pUndo = m_temporary.get();
        }
        m_pUndo = pUndo;
        m_pUndo->BeginTransaction(pszName);
    }
    COrnamentTransaction(const COrnamentTransaction&) = delete;
    COrnamentTransaction& operator=(const COrnamentTransaction&) = delete;
    ~COrnamentTransaction() {
        if (!m_bClosed) {
            m_pUndo->UndoAndDiscardLastTransaction();
        }
    }

    CUndoManager* Manager() const { return m_pUndo; }
    void Commit() {
        m_bClosed = true;
        m_pUndo->EndTransaction();
    }
    void Abort() {
        m_bClosed = true;
        m_pUndo->UndoAndDiscardLastTransaction();
    }

private:
    std::unique_ptr<CUndoManager> m_temporary;
    CUndoManager* m_pUndo = nullptr;
    bool m_bClosed = false;
};

} // namespace QV::ornament
