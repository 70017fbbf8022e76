// A track's range operations: clearing a range, and copying a range of another track
// (events, measure content, engravings, ties) to a location of this one.

#include "engine/engrave/ornaments/OrnamentWalks.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/spanners/Enspan.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"
#include "engine/song/Song.h"
#include "engine/song/events/Event.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Trmsslvc.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/runtime/EngineHooks.h"

#include <algorithm>
#include <string>
#include <vector>

// Part of the track: its assertions report Track.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/song/tracks/Track.cpp"

namespace QV {

namespace {

// Past the end of a measure a range is cleared up to eight whole notes.
constexpr int kClearToEndTicks = 15360;

// One piece of a copied range: inside one source measure and one destination measure.
// Offsets are in ticks from the start of the piece's measure; an end may equal the
// measure's length.
struct CopySegment {
    int nSourceMeasure;
    int nSourceFrom;
    int nSourceTo;
    int nDestMeasure;
    int nDestFrom;
    int nDestTo;
};

// Cuts [a, b) of the source at every source barline and wherever the range moved by
// delta meets a destination barline.
std::vector<CopySegment> BuildCopySegments(const CConductor* pSource, const CConductor* pDest,
                                           int a, int b, int delta) {
    std::vector<CopySegment> segments;
    int s = a;
    while (s < b) {
        CLocation sl;
        pSource->TicksToLocation(s, sl);
        CLocation dl;
        pDest->TicksToLocation(s + delta, dl);
        const int nSourceStart = pSource->GetAbsoluteTicks(CLocation(sl.m_nMeasure, 0));
        const int nSourceEnd = pSource->GetAbsoluteTicks(CLocation(sl.m_nMeasure + 1, 0));
        const int nDestStart = pDest->GetAbsoluteTicks(CLocation(dl.m_nMeasure, 0));
        const int nDestEnd = pDest->GetAbsoluteTicks(CLocation(dl.m_nMeasure + 1, 0));
        const int e = std::min({b, nSourceEnd, nDestEnd - delta});
        QV_ASSERT(e > s);
        segments.push_back({sl.m_nMeasure, s - nSourceStart, e - nSourceStart, dl.m_nMeasure,
                            s + delta - nDestStart, e + delta - nDestStart});
        s = e;
    }
    return segments;
}

// Makes the slice at a range end and breaks there every note that sounds across it. A
// slice that is already there may lack a piece of a note of another voice that sounds
// across it: that note is split into it first, so that it ends at the range's end too.
// Answers whether the slice was not there before (the split made it).
bool SplitAtRangeEnd(CTrack* pTrack, CUndoManager* pUndo, const CLocation& location,
                     CEngraveNotePairList* pPairs) {
    if (pTrack->IsConductor() || location.m_nMeasure >= pTrack->GetMeasureCount()) {
        return false;
    }
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(location, pUndo, false, false);
    if (pSlice != nullptr) {
        pSlice->SplitSustainedNotes(pUndo);
    }
    pTrack->SplitAtLocation(pUndo, location, pPairs, nullptr);
    return pSlice == nullptr;
}

// The slice that a split or a copy made holds nothing when no note sounded across the
// split or the copied range held nothing there (an empty staff): it goes again, as the
// engraving takes away a slice that holds nothing, so that a copy, cut or clear that found
// nothing leaves the song as it was.
void DropEmptySlice(CTrack* pTrack, CUndoManager* pUndo, const CLocation& location) {
    CTrackMeasureSlice* pSlice = pTrack->GetSlice(location, pUndo, false, false);
    if (pSlice != nullptr && pSlice->IsEmpty()) {
        pSlice->Delete(pUndo, true);
    }
}

// The no-attack flag of each zone of the measures, as the engraving's tuplet validation
// gives it: the zones that a copy makes start without it, and an empty staff's zones have it.
void UpdateNoAttackFlags(CTrack* pTrack, CUndoManager* pUndo, int nFirst, int nLast) {
    for (int i = nFirst; i <= nLast; ++i) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(i, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureZone* p = pMeasure->GetFirstZone(); p != nullptr; p = p->GetNextZone()) {
            p->UpdateNoAttackFlag(pUndo);
        }
    }
}

// An event of the track's stream near the location, found through the notes engraved in
// its measure and the next one instead of a walk from the stream's start: the note-on of
// the first note there. Null when those measures hold no note.
CEvent* EventNear(CTrack* pTrack, const CLocation& location) {
    const int nEnd = std::min(pTrack->GetMeasureCount(), location.m_nMeasure + 2);
    for (int m = std::max(location.m_nMeasure, 0); m < nEnd; ++m) {
        CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
        for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice() : nullptr;
             s != nullptr; s = s->GetLater()) {
            for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
                CEventNoteOn* pOn = n->GetNoteOn();
                if (pOn != nullptr && pOn->GetStream() == pTrack->GetEventStream()) {
                    return pOn;
                }
            }
        }
    }
    return nullptr;
}

// Grace-note groups and appoggiaturas keep the notes they are copied with.
constexpr int kGraceNoteGroupCode = 12;
constexpr int kAppoggiaturaCode = 13;

// The ornaments that begin in [from, to) of the source and end within it, copied to the
// track delta ticks later; one at from itself only when the copy moves.
void CopyOrnaments(CTrack* pTrack, CUndoManager* pUndo, CTrack* pSource, const CLocation& from,
                   const CLocation& to, int delta) {
    const CConductor* pSourceConductor = pSource->GetConductor();
    const CConductor* pConductor = pTrack->GetConductor();
    std::vector<CEngraveOrnament*> ornaments;
    for (CTrackMeasureSlice* s : ornament::SlicesInRange(pSource, from, to, false)) {
        for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr; p = p->m_pNextOrnament) {
            ornaments.push_back(p);
        }
    }
    for (CEngraveOrnament* p : ornaments) {
        if (p->IsContinuationPiece()) {
            continue;
        }
        CLocation start;
        CLocation end;
        BOOL bIncludesEnd = FALSE;
        p->GetRange(start, end, bIncludesEnd);
        if (to < end || start < from || (start == from && delta == 0)) {
            continue;
        }
        CLocation at;
        pConductor->TicksToLocation(pSourceConductor->GetAbsoluteTicks(start) + delta, at);
        p->CopyToTrack(pUndo, pTrack, at, to, delta);
    }
}

// Over the measures nFirst..nLast: the continuation pieces of the ornaments go, and every
// ornament but grace-note groups and appoggiaturas is laid anew over its range, one piece
// per notation piece. Refused with the factory's error, or with 13282 when it gave none.
void TieOrnamentNotes(CTrack* pTrack, CUndoManager* pUndo, int nFirst, int nLast) {
    const auto ornamentsOf = [&] {
        std::vector<CEngraveOrnament*> ornaments;
        for (int m = std::max(nFirst, 0); m <= nLast; ++m) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(m, nullptr, false);
            for (CTrackMeasureSlice* s = pMeasure != nullptr ? pMeasure->GetEarliestSlice()
                                                             : nullptr;
                 s != nullptr; s = s->GetLater()) {
                for (CEngraveOrnament* p = s->GetFirstOrnament(); p != nullptr;
                     p = p->m_pNextOrnament) {
                    ornaments.push_back(p);
                }
            }
        }
        return ornaments;
    };
    for (CEngraveOrnament* p : ornamentsOf()) {
        if (p->IsContinuationPiece()) {
            p->Delete(pUndo, true);
        }
    }
    const CConductor* pConductor = pTrack->GetConductor();
    for (CEngraveOrnament* p : ornamentsOf()) {
        const int nCode = p->GetOrnamentCode();
        if (nCode == kGraceNoteGroupCode || nCode == kAppoggiaturaCode) {
            continue;
        }
        CLocation start;
        CLocation end;
        BOOL bIncludesEnd = FALSE;
        p->GetRange(start, end, bIncludesEnd);
        CLocation pieceEnd;
        int nOutA = 0;
        int nOutB = 0;
        // Without the layout's note splitter the piece runs to the end.
        pieceEnd = end;
        if (auto split = GetEngineHooks().engraveBeamsAndTies) {
            split(pTrack, pieceEnd, start, end, 1, 0, nOutA, nOutB);
        }
        BOOL bUpperOnly = FALSE;
        BOOL bLowerOnly = FALSE;
        int nUpper = ACC_NONE;
        int nLower = ACC_NONE;
        p->GetOrnamentAccidentals(bUpperOnly, bLowerOnly, nUpper, nLower);
        p->Delete(pUndo, true);
        ClearLastError();
        if (!pTrack->AddOrnament(pUndo, start, start, end, nCode, nUpper, nLower, FALSE, nullptr,
                                 FALSE, nullptr)) {
            std::string text;
            const int nError = GetLastError(&text);
            if (nError != 0) {
                ThrowNotationError(nError, text.c_str());
            }
            std::string where;
            pConductor->FormatLocation(where, start, "measure %i beat %i tick %i");
            ThrowNotationError(kOrnamentTieError, (kOrnamentTieText + where).c_str());
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Clearing

void CTrack::ClearRange(const CEditRangeOptions* pOptions, const CLocation& from,
                        const CLocation& to) {
    ClearRange(GetSongUndoManager(), pOptions, from, to, true);
}

void CTrack::ClearRange(CUndoManager* pUndo, const CEditRangeOptions* pOptions,
                        const CLocation& from, const CLocation& to, bool bDeleteEvents) {
    const CConductor* pConductor = GetConductor();
    QV_ASSERT(pConductor != nullptr);
    const int a = pConductor->GetAbsoluteTicks(from);
    const int b = pConductor->GetAbsoluteTicks(to);
    if (pOptions != nullptr && pOptions->nKind == 1) {
        m_pEventStream->DeleteEventsOfKindInRange(pUndo, pOptions->pClass, pOptions->nSubKind, a,
                                                  b);
        if (pOptions->pClass != nullptr) {
            return;
        }
    }
    SplitAtRangeEnd(this, pUndo, from, nullptr);
    const bool bEndSliceMade = SplitAtRangeEnd(this, pUndo, to, nullptr);
    const int nLast = std::min(to.m_nMeasure, GetMeasureCount() - 1);
    for (int i = from.m_nMeasure; i <= nLast; ++i) {
        CTrackMeasure* pMeasure = GetMeasure(i, pUndo, false);
        if (pMeasure == nullptr) {
            continue;
        }
        const TIMEVALUE start = i == from.m_nMeasure ? from.m_offset : g_tvZero;
        const TIMEVALUE end = i == to.m_nMeasure ? to.m_offset : TIMEVALUE(kClearToEndTicks);
        pMeasure->ClearRange(pUndo, start, end);
    }
    if (bEndSliceMade) {
        DropEmptySlice(this, pUndo, to);
    }
    if (pOptions != nullptr && pOptions->nKind == 0) {
        // Without bDeleteEvents the state in force (controllers, programs, ...) stays, at a.
        m_pEventStream->DeleteRange(pUndo, a, b, false, !bDeleteEvents);
    }
    // The ornaments of the range go; those reaching into it are validated again.
    RemoveOrnamentsInRange(pUndo, from, to, FALSE, FALSE, FALSE);
}

// ---------------------------------------------------------------------------------------
// Copying

void CTrack::CopyRangeFrom(CUndoManager* pUndo, const CEditRangeOptions* pOptions, CTrack* pSource,
                           bool bSliceFlag, bool bCopyMeasureSettings, bool bCopyClefsAlways,
                           int nVerse, const CLocation& from, const CLocation& to,
                           const CLocation& destination, int nMeasureOffset) {
    if (pOptions != nullptr && pOptions->nKind == 1) {
        // One class of events only: its values are drawn at the destination unchanged.
        const CConductor* pSourceConductor = pSource->GetConductor();
        const int a = pSourceConductor->GetAbsoluteTicks(from);
        const int b = pSourceConductor->GetAbsoluteTicks(to);
        const int d = GetConductor()->GetAbsoluteTicks(destination);
        m_pEventStream->DrawContinuousValues(pUndo, pOptions->pClass, pOptions->nSubKind,
                                             pSource->m_pEventStream, a, b, d, d + (b - a), 0, 0,
                                             0, true);
        return;
    }
    QV_ASSERT(to > from);
    QV_ASSERT(from.m_offset.IsOrdinary() && to.m_offset.IsOrdinary() &&
              destination.m_offset.IsOrdinary());
    CConductor* pConductor = GetConductor();
    const CConductor* pSourceConductor = pSource->GetConductor();
    QV_ASSERT(pConductor != nullptr && pSourceConductor != nullptr);
    // The source is split at both ends while it is copied and tied again afterwards; in
    // another song its changes belong to that song's history.
    CUndoManager* pSourceUndo =
        pSource->GetSong() == GetSong() ? pUndo : pSource->GetSongUndoManager();

    // 3. The ticks, and the measures that the destination needs.
    const int a = pSourceConductor->GetAbsoluteTicks(from);
    const int b = pSourceConductor->GetAbsoluteTicks(to);
    const int d = pConductor->GetAbsoluteTicks(destination);
    const int delta = d - a;
    CLocation destEnd;
    pConductor->TicksToLocation(d + (b - a), destEnd);
    if (IsConductor()) {
        CLocation songEnd;
        pConductor->GetEndLocation(songEnd);
        destEnd = std::min(destEnd, songEnd);
    } else {
        const int nNeeded = destEnd.m_nMeasure + (destEnd.m_offset.IsZero() ? 0 : 1);
        const int nCount = pConductor->GetMeasureCount();
        if (nNeeded > nCount) {
            METER meter;
            pConductor->GetLastMeter(meter);
            METER grouping;
            if (nCount > 0) {
                pConductor->GetBeamGrouping(grouping, nCount - 1);
            }
            pConductor->AppendMeasures(pUndo, nNeeded - nCount, true, &meter,
                                       nCount > 0 ? &grouping : nullptr);
        }
    }
    const int nDestEndTick = std::min(d + (b - a), pConductor->GetAbsoluteTicks(destEnd));

    // 4. The source is split at both ends.
    CEngraveNotePairList split;
    const bool bSourceFromSliceMade = SplitAtRangeEnd(pSource, pSourceUndo, from, &split);
    const bool bSourceToSliceMade = SplitAtRangeEnd(pSource, pSourceUndo, to, &split);

    // 5. The events; a note-off at the range's end closes a note of the range.
    CEventMap map;
    m_pEventStream->CopyRange(pUndo, pSource->m_pEventStream, false, a, b + 1, d, &map,
                              EventNear(pSource, from));
    // The copies, and of them the notes of the source with notation (a track that plays
    // only, or one not yet transcribed, keeps its notes as they are; the others follow
    // their engravings below): sorted, looked up by halving.
    std::vector<const CEvent*> copies;
    std::vector<const CEvent*> engravedCopies;
    copies.reserve(map.size());
    for (const auto& [pSourceEvent, pCopy] : map) {
        copies.push_back(pCopy);
        if (pSourceEvent->IsNoteOn() &&
            static_cast<const CEventNoteOn*>(pSourceEvent)->GetEngraveNote() != nullptr) {
            engravedCopies.push_back(pCopy);
        }
    }
    std::sort(copies.begin(), copies.end());
    std::sort(engravedCopies.begin(), engravedCopies.end());
    const auto holds = [](const std::vector<const CEvent*>& sorted, const CEvent* p) {
        return std::binary_search(sorted.begin(), sorted.end(), p);
    };

    // The destination's slices at the range's start and at the starts of its later
    // measures that the copy is to make (step 7 makes those of the later measures).
    const int nLastMeasure = destEnd.m_nMeasure - (destEnd.m_offset.IsZero() ? 1 : 0);
    std::vector<CLocation> madeSlices;
    if (!IsConductor()) {
        for (int i = destination.m_nMeasure; i <= nLastMeasure; ++i) {
            const CLocation start =
                i == destination.m_nMeasure ? destination : CLocation(i, g_tvZero);
            if (GetSlice(start, nullptr, false, false) == nullptr) {
                madeSlices.push_back(start);
            }
        }
    }

    // 6. The measure content, segment by segment.
    const std::vector<CopySegment> segments =
        BuildCopySegments(pSourceConductor, pConductor, a, std::min(b, nDestEndTick - delta), delta);
    for (const CopySegment& seg : segments) {
        // A range that runs past the source's last measure (a paste into a longer range
        // than the clipboard holds) has nothing more to copy: the source is not extended.
        CTrackMeasure* pFrom = pSource->GetMeasure(seg.nSourceMeasure, nullptr, false);
        CTrackMeasure* pTo = GetMeasure(seg.nDestMeasure, pUndo, true);
        if (pFrom == nullptr) {
            pTo->ContinueNotesFromPreviousMeasure(pUndo);
            continue;
        }
        if (bCopyMeasureSettings && (bCopyClefsAlways || seg.nDestFrom == 0)) {
            pTo->CopyClefAndKeys(pUndo, pFrom);
        }
        // The notes of the range that cross into this measure continue at its start before
        // their later pieces arrive here, which keeps each chain in time order.
        if (seg.nDestFrom == 0 && seg.nDestMeasure > destination.m_nMeasure) {
            pTo->ContinueNotesFromPreviousMeasure(pUndo);
        }
        pTo->CopyRangeFrom(pUndo, pFrom, bSliceFlag, TIMEVALUE(seg.nSourceFrom),
                           TIMEVALUE(seg.nSourceTo), TIMEVALUE(seg.nDestFrom),
                           TIMEVALUE(seg.nDestTo), nMeasureOffset, delta, &map, nVerse);
        pTo->ContinueNotesFromPreviousMeasure(pUndo);
    }

    // 7. Every later destination measure of the range starts with a slice.
    for (int i = destination.m_nMeasure + 1; i <= nLastMeasure; ++i) {
        GetSliceAt(i, g_tvZero, pUndo, true, false);
    }

    // 8. Copied notes whose notation was not copied go. The copies lie in [d, d + b - a]:
    // only that part of the stream is walked, so that a long song's many copies (writing
    // out repeats) cost what they copy.
    const int nCopiesEnd = d + (b - a) + 1;
    CEvent* pNearCopies = EventNear(this, destination);
    std::vector<CEvent*> doomed;
    for (CEvent* p = m_pEventStream->FindFirstAtOrAfter(d, pNearCopies);
         p != nullptr && p->GetTime() < nCopiesEnd; p = p->GetNext()) {
        if (!holds(copies, p)) {
            continue;
        }
        if (p->IsNoteOn()) {
            if (holds(engravedCopies, p) &&
                static_cast<CEventNoteOn*>(p)->GetEngraveNote() == nullptr) {
                doomed.push_back(p);
            }
        } else if (p->IsNoteOff() && static_cast<CEventNoteOff*>(p)->GetNoteOn() == nullptr) {
            doomed.push_back(p);
        }
    }
    for (CEvent* p : doomed) {
        p->Delete(pUndo);
    }

    // 9. The source's notes split at the ends are one note again.
    for (const auto& [pEarlier, pLater] : split) {
        pLater->JoinToPrevious(pSourceUndo, pEarlier, false);
    }
    if (bSourceFromSliceMade) {
        DropEmptySlice(pSource, pSourceUndo, from);
    }
    if (bSourceToSliceMade) {
        DropEmptySlice(pSource, pSourceUndo, to);
    }
    if (pSource->m_pEventStream == m_pEventStream) {
        RemoveUnpairedNoteEvents(pUndo);
    } else {
        m_pEventStream->DeleteUnpairedNotes(pUndo, d, nCopiesEnd, EventNear(this, destination));
    }

    // 10. The ornaments of the range, made again over the copied notes.
    CopyOrnaments(this, pUndo, pSource, from, to, delta);
    TieOrnamentNotes(this, pUndo, destination.m_nMeasure, nLastMeasure);

    // 11. The spanning objects that lie wholly inside [from, to] go along, shifted.
    CopySpanningObjects(this, pUndo, pSource, from, to, delta);

    // 12. The slices that the copy made and that hold nothing (the source's range held
    // nothing there) go again, and the zones it made know whether a note starts in them.
    for (const CLocation& location : madeSlices) {
        DropEmptySlice(this, pUndo, location);
    }
    UpdateNoAttackFlags(this, pUndo, destination.m_nMeasure, nLastMeasure);
}

void CTrack::RemoveUnpairedNoteEvents(CUndoManager* pUndo) {
    m_pEventStream->DeleteUnpairedNotes(pUndo);
}

void CTrack::ReleaseBeamGroupsInRange(CUndoManager* pUndo, int nKind, const CLocation& from,
                                      const CLocation& to) {
    const int nLast = std::min(to.m_nMeasure, GetMeasureCount() - 1);
    for (int i = from.m_nMeasure; i <= nLast; ++i) {
        CTrackMeasure* pMeasure = GetMeasure(i, pUndo, false);
        if (pMeasure == nullptr) {
            continue;
        }
        pMeasure->ReleaseBeamGroup(pUndo, nKind);
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->GetLater()) {
            CLocation here(i, s->GetTime());
            if (here < from || !(here < to)) {
                continue;
            }
            s->ReleaseBeamGroup(pUndo, nKind);
            if (CTrackMeasureSliceVoice* v = s->GetVoice01()) {
                v->ReleaseBeamGroup(pUndo, nKind);
            }
            if (CTrackMeasureSliceVoice* v = s->GetVoice2()) {
                v->ReleaseBeamGroup(pUndo, nKind);
            }
        }
    }
}

void CTrack::CopyKeySignaturesFrom(CUndoManager* pUndo, CTrack* pSource) {
    for (int i = 0; i < pSource->GetMeasureCount(); ++i) {
        const CTrackMeasure* pFrom = pSource->GetMeasure(i, nullptr, false);
        if (pFrom == nullptr) {
            continue;
        }
        CTrackMeasure* pTo = GetMeasure(i, pUndo, true);
        const KEYSIG concert = pFrom->GetConcertKey();
        const KEYSIG written = pFrom->GetWrittenKey();
        pTo->SetKey(pUndo, concert.m_nAccidentals, concert.m_nKind, true);
        pTo->SetKey(pUndo, written.m_nAccidentals, written.m_nKind, false);
        pTo->SetKeyFlag(pUndo, pFrom->GetKeyMark());
    }
}

} // namespace QV

// The files compiled after this one in a unity build report their own names.
#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE __FILE__
