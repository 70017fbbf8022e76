// The track's ornament operations: laying ornament engravings over a range, turning a note
// or chord into an ornament's performance, and finding ornaments by location.
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/ornaments/OrnamentFactories.h"
#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>

namespace QV {

using namespace ornament;

namespace {

// The zones at the piece's start and one tick before the end agree: the same single-voice
// zone (or one of them missing), and likewise the upper-voice zone.
bool IsOneTupletRange(CTrack* pTrack, const CLocation& start, const CLocation& end) {
    if (start.m_nMeasure != end.m_nMeasure) {
        return false;
    }
    CTrackMeasure* pMeasure = pTrack->GetMeasure(start.m_nMeasure, nullptr, false);
    if (pMeasure == nullptr) {
        return true;
    }
    CTrackMeasureZone* pStart[3] = {nullptr, nullptr, nullptr};
    CTrackMeasureZone* pEnd[3] = {nullptr, nullptr, nullptr};
    pMeasure->GetZonesAt(start.m_offset, pStart[0], pStart[1], pStart[2]);
    // The end is exclusive, so the zones are looked up at the tick before it: a piece from 0 to
    // 480 is tested at 0 and 479. Offset 0 has no earlier tick in this measure and stays.
    const TIMEVALUE beforeEnd = end.m_offset.IsZero() ? end.m_offset : end.m_offset - 1;
    pMeasure->GetZonesAt(beforeEnd, pEnd[0], pEnd[1], pEnd[2]);
    for (int k = 0; k < 2; ++k) {
        // A zone missing on either side counts as agreement; two different zones mean that the
        // piece leaves its tuplet.
        if (pStart[k] != nullptr && pEnd[k] != nullptr && pStart[k] != pEnd[k]) {
            return false;
        }
    }
    return true;
}

BOOL AddOrnamentPiece(CUndoManager* pUndo, CTrack* pTrack, const CLocation& ornamentStart,
                      const CLocation& pieceStart, const CLocation& end, int nCode, int nUpper,
                      int nLower, BOOL bSelect, CScore* pScore,
                      std::vector<CEngraveOrnament*>* pPieces) {
    // One end off the 128th grid is enough to require a single tuplet range. This check and the
    // factory lookup come before the calls that take pUndo, so a refusal here adds nothing to the
    // track.
    if (!(pieceStart.m_offset.IsWhole128ths() && end.m_offset.IsWhole128ths()) &&
        !IsOneTupletRange(pTrack, pieceStart, end)) {
        SetOrnamentRefusal(kOrnamentNotInOneTuplet);
        return FALSE;
    }
    CEngraveOrnamentFactory* pFactory = GetOrnamentFactory(nCode);
    if (pFactory == nullptr) {
        return FALSE;
    }
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(pieceStart, pUndo, true, false);
    CEngraveOrnament* p = pFactory->CreateOrnament(pUndo, pTrack, pSlice, ornamentStart, end, nCode,
                                                   nUpper, nLower, bSelect, pScore);
    if (p == nullptr) {
        return FALSE;
    }
    if (pPieces != nullptr) {
        pPieces->push_back(p);
    }
    return TRUE;
}

} // namespace

BOOL CTrack::AddOrnament(CUndoManager* pUndo, const CLocation& ornamentStart,
                         const CLocation& pieceStart, const CLocation& end, int nCode, int nUpper,
                         int nLower, BOOL bSelect, CScore* pScore, BOOL bSinglePiece,
                         std::vector<CEngraveOrnament*>* pPieces) {
    // Tested before the transaction opens, so an unknown code returns without one.
    if (GetOrnamentFactory(nCode) == nullptr) {
        return FALSE;
    }
    if (bSinglePiece) {
        // A single piece works directly on the caller's undo manager, with no split and no
        // transaction here.
        return AddOrnamentPiece(pUndo, this, ornamentStart, pieceStart, end, nCode, nUpper, nLower,
                                bSelect, pScore, pPieces);
    }
    // One engraving per notation piece; a refused piece takes the pieces before it back.
    COrnamentTransaction transaction(pUndo, "Add Ornament");
    CLocation from = pieceStart;
    // With pieceStart at or past end no piece is laid, and the call still commits and returns
    // TRUE.
    while (from < end) {
        CLocation pieceEnd;
        int nOut1 = 0;
        int nOut2 = 0;
        // Without the layout's note splitter the piece runs to the end.
        pieceEnd = end;
        if (auto split = GetEngineHooks().engraveBeamsAndTies) {
            split(this, pieceEnd, from, end, 1, 0, nOut1, nOut2);
        }
        if (!AddOrnamentPiece(transaction.Manager(), this, ornamentStart, from, end, nCode, nUpper,
                              nLower, bSelect, pScore, pPieces)) {
            // The pointers name engravings that Abort takes back, so the list is emptied, along
            // with any entries the caller had put in before.
            if (pPieces != nullptr) {
                pPieces->clear();
            }
            transaction.Abort();
            return FALSE;
        }
        // A piece that ends on the barline ends at the next measure's start.
        if (const CConductor* pConductor = GetConductor()) {
            // The next piece starts from this value. In a measure of 1920 ticks, measure 3 at 1920
            // has to become measure 4 at 0, or the next piece would begin at the old measure's
            // closing offset.
            pConductor->TicksToLocation(pConductor->GetAbsoluteTicks(pieceEnd), pieceEnd);
        }
        // The walk has to move forward each time. A piece end not beyond from would repeat
        // forever, so the loop stops and keeps the pieces laid so far.
        if (!(pieceEnd > from)) {
            break;
        }
        from = pieceEnd;
    }
    transaction.Commit();
    return TRUE;
}

BOOL CTrack::MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(CUndoManager* pUndo,
                                                                    const CLocation& location,
                                                                    int nCode, int nUpper,
                                                                    int nLower, int nResolution,
                                                                    BOOL bSelect, CScore* pScore) {
    COrnamentTransaction transaction(pUndo,
                                     "MaybeConvertNoteOrChordAtLocationToOrnamentPerformance");
    CEngraveOrnamentFactory* pFactory = GetOrnamentFactory(nCode);
    if (pFactory == nullptr) {
        transaction.Abort();
        return FALSE;
    }
    BOOL bDone = FALSE;
    try {
        CLocation end;
        // The order matters: GeneratePerformance supplies the end that AddOrnament then needs. A
        // factory that engraves along with its performance skips AddOrnament. Both steps share one
        // transaction, so a refused engraving takes the generated performance back too.
        bDone = pFactory->GeneratePerformance(transaction.Manager(), this, location, nResolution,
                                              end, nCode) &&
                (pFactory->EngravesWithPerformance() ||
                 AddOrnament(transaction.Manager(), location, location, end, nCode, nUpper,
                             nLower, bSelect, pScore, FALSE, nullptr));
    } catch (const CNotationException&) {
        // The add-note service refused a note; its error stands as the reason.
        bDone = FALSE;
    }
    if (!bDone) {
        transaction.Abort();
        return FALSE;
    }
    transaction.Commit();
    return TRUE;
}

// ---------------------------------------------------------------------------------------
// Finding ornaments

CEngraveOrnament* CTrack::FindOrnamentCovering(const CLocation& location, BOOL bAtPrincipalOnly,
                                               const CRuntimeClass* pClass) {
    CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false);
    CEngraveOrnament* p =
        pMeasure != nullptr ? pMeasure->FindOrnamentAt(location.m_offset, false, pClass) : nullptr;
    if (bAtPrincipalOnly) {
        // At most two ornaments are compared, p and the next on its chain. If neither has its
        // principal at location the result is nullptr, without a look at the neighbouring
        // measures.
        for (CEngraveOrnament* q = p; q != nullptr; q = q->m_pNextOrnament) {
            CLocation principal;
            if (q->GetPrincipalLocation(principal) && principal == location) {
                return q;
            }
            if (q != p) {
                break;
            }
        }
        return nullptr;
    }
    if (p != nullptr) {
        return p;
    }
    // The neighbouring measures are asked about their barline, not about location, so what they
    // return is checked against the ornament's own range. The end itself counts only when
    // bIncluded is set.
    auto holds = [&](CEngraveOrnament* q) {
        CLocation start;
        CLocation end;
        BOOL bIncluded = FALSE;
        q->GetRange(start, end, bIncluded);
        return start <= location && (location < end || (bIncluded && location == end));
    };
    // Offset 0 is the same moment as the end of the previous measure, so that measure is asked at
    // its full length.
    if (location.m_offset.IsZero() && location.m_nMeasure > 0) {
        if (CTrackMeasure* pPrevious = GetMeasure(location.m_nMeasure - 1, nullptr, false)) {
            CEngraveOrnament* q = pPrevious->FindOrnamentAt(pPrevious->GetLength(), false, pClass);
            if (q != nullptr && holds(q)) {
                return q;
            }
        }
    }
    // An ornament chained at the start of the next measure may report a range that begins before
    // the barline and holds location.
    if (CTrackMeasure* pNext = GetMeasure(location.m_nMeasure + 1, nullptr, false)) {
        CEngraveOrnament* q = pNext->FindOrnamentAt(g_tvZero, false, pClass);
        if (q != nullptr && holds(q)) {
            return q;
        }
    }
    return nullptr;
}

CEngraveOrnament* CTrack::FindOverlappingOrnament(const CLocation& from, const CLocation& to,
                                                  BOOL bToIncluded, const CRuntimeClass*,
                                                  std::vector<CEngraveOrnament*>* pPieces) {
    // Without a list the first match is returned. With one, the matches are appended and the
    // result is nullptr even when some were found, so the caller has to look at the list.
    for (CEngraveOrnament* p : OrnamentsNear(this, from, to)) {
        CLocation start;
        CLocation end;
        BOOL bIncluded = FALSE;
        p->GetRange(start, end, bIncluded);
        const bool bStartsBefore = start < to || (bToIncluded && start == to);
        const bool bEndsAfter = end > from || (bIncluded && end == to);
        if (bStartsBefore && bEndsAfter) {
            if (pPieces == nullptr) {
                return p;
            }
            pPieces->push_back(p);
        }
    }
    return nullptr;
}

CEngraveOrnament* CTrack::FindOrnamentStartingAt(const CLocation& location,
                                                 const CRuntimeClass* pClass) {
    // The range is a single point, so bToIncluded has to be TRUE: the strict start < to would turn
    // away an ornament that starts right at location.
    CEngraveOrnament* p = FindOverlappingOrnament(location, location, TRUE, pClass, nullptr);
    return p != nullptr && p->m_start == location ? p : nullptr;
}

CEngraveOrnament* CTrack::FindOrnamentEndingAt(const CLocation& location,
                                               const CRuntimeClass* pClass) {
    if (location.IsZero()) {
        return nullptr;
    }
    const CConductor* pConductor = GetConductor();
    if (pConductor == nullptr) {
        return nullptr;
    }
    // Searching from one tick earlier is what finds an ornament that ends at location. For an end
    // of 480, end > from fails with from at 480 but holds with 479. The conductor takes the step,
    // so it can go back over a barline.
    const CLocation before = pConductor->AddTicksToLocation(location, -1);
    CEngraveOrnament* p = FindOverlappingOrnament(before, location, TRUE, pClass, nullptr);
    if (p == nullptr) {
        return nullptr;
    }
    CLocation end;
    BOOL bIncluded = FALSE;
    p->GetEndLocation(end, bIncluded);
    // The search can also return an ornament that runs on past location, so the end is compared
    // here.
    return end == location ? p : nullptr;
}

void CTrack::RemoveOrnamentsAt(CUndoManager* pUndo, const CLocation& location, BOOL bConvert,
                               BOOL bDeletePrincipal) {
    CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false);
    CEngraveOrnament* p =
        pMeasure != nullptr ? pMeasure->FindOrnamentAt(location.m_offset, false, nullptr) : nullptr;
    if (p == nullptr) {
        return;
    }
    // The list is complete before the first removal, since Remove may change the chain being
    // followed. p goes in without a range test; the others need a start before location and an end
    // at or after it.
    std::vector<CEngraveOrnament*> ornaments = {p};
    for (CEngraveOrnament* q = p->m_pNextOrnament; q != nullptr; q = q->m_pNextOrnament) {
        if (q->m_start < location && q->m_end >= location) {
            ornaments.push_back(q);
        }
    }
    for (CEngraveOrnament* q : ornaments) {
        q->Remove(pUndo, bConvert, TRUE, bDeletePrincipal);
    }
}

void CTrackMeasure::RemoveOrnamentsAcrossBarline(CUndoManager* pUndo) {
    // Collected over the whole measure first, so that no slice or chain is walked while ornaments
    // are being removed. RemoveIfAcrossBarline then decides for each ornament.
    std::vector<CEngraveOrnament*> ornaments;
    for (CTrackMeasureSlice* s = GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
        for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr; p = p->m_pNextOrnament) {
            ornaments.push_back(p);
        }
    }
    for (CEngraveOrnament* p : ornaments) {
        p->RemoveIfAcrossBarline(pUndo);
    }
}

} // namespace QV
