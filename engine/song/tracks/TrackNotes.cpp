// A track's operations on the notes, rests and lyrics of a range: the lyrics as text, the
// search for the track that the lyrics belong to and their move to nearby notes, closing
// short rests, removing inaudible notes, cutting notes at a location and turning notes
// into a tuplet; adding a note with its engraving and clearing a voice over a range.

#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/music/Utility.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace QV {

namespace {

// The slices of [from, to) in the existing measures, in order.
std::vector<CTrackMeasureSlice*> SlicesInRange(CTrack* pTrack, const CLocation& from,
                                               const CLocation& to) {
    std::vector<CTrackMeasureSlice*> slices;
    for (int i = from.m_nMeasure; i <= to.m_nMeasure && i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
        for (CTrackMeasureSlice* s = m != nullptr ? m->GetEarliestSlice() : nullptr; s != nullptr;
             s = s->GetLater()) {
            const CLocation here(i, s->GetTime());
            if (!(here < from) && here < to) {
                slices.push_back(s);
            }
        }
    }
    return slices;
}

// A slice at an ordinary time with its song tick.
struct TimedSlice {
    int nTick;
    CTrackMeasureSlice* pSlice;
};

// The slices of the track at ordinary times, in order, that the test accepts.
template <class Test> std::vector<TimedSlice> TimedSlices(CTrack* pTrack, const Test& accept) {
    const CConductor* pConductor = pTrack->GetConductor();
    std::vector<TimedSlice> slices;
    for (int i = 0; i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
        for (CTrackMeasureSlice* s = m != nullptr ? m->GetEarliestSlice() : nullptr; s != nullptr;
             s = s->GetLater()) {
            if (s->GetTime().IsOrdinary() && accept(s)) {
                slices.push_back({pConductor->GetAbsoluteTicks(CLocation(i, s->GetTime())), s});
            }
        }
    }
    return slices;
}

bool HasLyric(const CTrackMeasureSlice* pSlice) {
    return pSlice->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)) != nullptr;
}

// The notes that begin in the slice (tie continuations are not attacks).
int CountAttacks(const CTrackMeasureSlice* pSlice) {
    int n = 0;
    for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        if (p->GetPreviousPiece() == nullptr) {
            ++n;
        }
    }
    return n;
}

// How well the note slices meet the lyric slices: a lyric met by a slice where notes begin
// scores 720 shared among those notes; a lyric met only by tie continuations, and each
// lyric or note slice passed over, costs (a note slice after the last lyric less).
int ScoreLyricMatch(const std::vector<TimedSlice>& lyrics, const std::vector<TimedSlice>& notes,
                    int nTolerance) {
    constexpr int kMatch = 720;
    constexpr int kTrailingNote = 120;
    int nScore = 0;
    size_t l = 0;
    size_t n = 0;
    while (l < lyrics.size() && n < notes.size()) {
        const int L = lyrics[l].nTick;
        const int N = notes[n].nTick;
        if (N >= L - nTolerance && N <= L + nTolerance) {
            const int nAttacks = CountAttacks(notes[n].pSlice);
            nScore += nAttacks > 0 ? kMatch / nAttacks : -kMatch;
            ++l;
            ++n;
        } else if (N < L - nTolerance) {
            nScore -= kMatch;
            ++n;
        } else {
            // The lyric has no note near it.
            nScore -= kMatch;
            ++l;
        }
    }
    nScore -= kMatch * static_cast<int>(lyrics.size() - l);
    nScore -= kTrailingNote * static_cast<int>(notes.size() - n);
    return nScore;
}

} // namespace

CTrack* CTrack::FindTrackMatchingLyrics(int nTolerance) {
    const std::vector<TimedSlice> lyrics = TimedSlices(this, HasLyric);
    CTrack* pBest = nullptr;
    int nBest = INT_MIN;
    POSITION pos = nullptr;
    for (CTrack* t = m_pTrackList->GetFirstTrack(pos); t != nullptr;
         t = m_pTrackList->GetNextTrack(pos)) {
        if (t->IsConductor()) {
            continue;
        }
        const std::vector<TimedSlice> notes = TimedSlices(
            t, [](const CTrackMeasureSlice* s) { return s->GetFirstNote() != nullptr; });
        const int nScore = ScoreLyricMatch(lyrics, notes, nTolerance);
        if (nScore > nBest) {
            nBest = nScore;
            pBest = t;
        }
    }
    return pBest != nullptr ? pBest : this;
}

void CTrack::AttachLyricsToNearbyNotes(CUndoManager* pUndo, int nTicksBefore, int nTicksAfter) {
    const std::vector<TimedSlice> slices =
        TimedSlices(this, [](const CTrackMeasureSlice*) { return true; });
    const TimedSlice* pLyric = nullptr; // a lyric where no note begins
    const TimedSlice* pNotes = nullptr; // notes begin, no lyric
    for (const TimedSlice& s : slices) {
        const bool bLyric = HasLyric(s.pSlice);
        const bool bAttacks = CountAttacks(s.pSlice) > 0;
        if (bLyric && !bAttacks) {
            if (pNotes != nullptr && pNotes->nTick - nTicksBefore <= s.nTick &&
                s.nTick <= pNotes->nTick + nTicksAfter) {
                s.pSlice->MoveLyricTo(pUndo, pNotes->pSlice);
                pLyric = nullptr;
                pNotes = nullptr;
            } else {
                pLyric = &s;
                pNotes = nullptr;
            }
        } else if (bAttacks && !bLyric) {
            if (pLyric != nullptr && pLyric->nTick - nTicksBefore <= s.nTick &&
                s.nTick <= pLyric->nTick + nTicksAfter) {
                pLyric->pSlice->MoveLyricTo(pUndo, s.pSlice);
                pLyric = nullptr;
                pNotes = nullptr;
            } else {
                pNotes = &s;
                pLyric = nullptr;
            }
        } else {
            pLyric = nullptr;
            pNotes = nullptr;
        }
    }
}

void CTrack::GetLyricsAsText(std::string& text, const CLocation& from, const CLocation& to) {
    text.clear();
    const int nHighest = GetHighestLyricVerse(from, to);
    const std::vector<CTrackMeasureSlice*> slices = SlicesInRange(this, from, to);
    for (int v = 0; v <= nHighest; ++v) {
        if (v > 0) {
            text += "\r\n";
        }
        char head[32];
        std::snprintf(head, sizeof head, "Verse>> %i: ", v + 1);
        text += head;
        for (const CTrackMeasureSlice* s : slices) {
            const CEngraveNote* pTop = s->GetFirstNote();
            if (pTop == nullptr || pTop->GetVoice() == 2 || pTop->GetPreviousPiece() != nullptr) {
                continue;
            }
            std::string syllable;
            if (const auto* pLyric = static_cast<const CEngraveLyric*>(
                    s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)))) {
                pLyric->GetVerseText(v, syllable);
            }
            if (syllable.empty()) {
                text += "<> ";
            } else if (syllable.back() == '\\') {
                // a syllable that only marks a break writes nothing
            } else if (syllable.front() == '\\') {
                text += "\n" + syllable + " ";
            } else if (syllable.back() == '/') {
                text += syllable + "\n\n";
            } else if (syllable.front() == '/') {
                text += "\n\n" + syllable + " ";
            } else {
                text += syllable + " ";
            }
        }
    }
}

void CTrack::RemoveRestsInRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                                int nVoice, bool bLengthen, bool bCutContinuations,
                                int nThreshold) {
    CLocation start = from;
    for (CTrackMeasureSlice* s = GetSliceAtOrBefore(from); s != nullptr; s = GetPreviousSlice(s)) {
        if (s->GetFirstNote() != nullptr) {
            s->GetLocation(start);
            break;
        }
    }
    for (int i = start.m_nMeasure; i <= to.m_nMeasure && i < GetMeasureCount(); ++i) {
        CTrackMeasure* m = GetMeasure(i, pUndo, false);
        if (m == nullptr) {
            continue;
        }
        const TIMEVALUE a = i == start.m_nMeasure ? start.m_offset : g_tvZero;
        const TIMEVALUE b = i == to.m_nMeasure ? to.m_offset : m->GetLength();
        m->CloseShortRests(pUndo, a, b, nVoice, bLengthen, bCutContinuations, nThreshold);
    }
}

void CTrack::RemoveInaudibleNotes(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                                  bool bByDuration, int nMinDuration, bool bByVelocity,
                                  int nMinVelocity) {
    const CConductor* pConductor = GetConductor();
    std::vector<CEventNoteOn*> doomed;
    for (CTrackMeasureSlice* s : SlicesInRange(this, from, to)) {
        CLocation here;
        s->GetLocation(here);
        for (CEngraveNote* n = s->GetFirstNote(); n != nullptr; n = n->GetNextNote()) {
            if (n->GetPreviousPiece() != nullptr) {
                continue;
            }
            const int nDuration =
                pConductor->GetAbsoluteTicks(n->GetRelease()) - pConductor->GetAbsoluteTicks(here);
            if ((bByDuration && nDuration < nMinDuration) ||
                (bByVelocity && n->GetVelocity() < nMinVelocity)) {
                doomed.push_back(n->GetNoteOn());
            }
        }
    }
    // The whole note goes: its events and every piece.
    for (CEventNoteOn* pOn : doomed) {
        if (CEngraveNote* pFirst = pOn->GetEngraveNote()) {
            pFirst->DeleteNote(pUndo);
        }
    }
}

void CTrack::CutNotesAtLocation(CUndoManager* pUndo, const CLocation& location, int nVoice,
                                bool bAdjust, int& nShortest) {
    nShortest = 0;
    std::vector<CEngraveNote*> notes;
    CollectTiedNotes(location, notes);
    const int nCut = GetConductor()->GetAbsoluteTicks(location);
    const CSong* pSong = GetSong();
    const CNoteDurationAdjustmentTable* pAdjustments =
        pSong != nullptr ? pSong->GetDurationAdjustments() : nullptr;
    bool bAny = false;
    for (CEngraveNote* n : notes) {
        if (nVoice != 3 && n->GetVoice() != nVoice) {
            continue;
        }
        CEngraveNote* pFirst = n->GetFirstEngraving();
        pFirst->SetAsDurevadTimes(pUndo, location, false);
        const int nAttack = pFirst->GetAttackTick();
        int r = nCut - nAttack;
        if (r <= 0) {
            // Played at or after the cut though written before it: the note keeps the
            // length it is written with up to the cut, and never ends before it begins.
            r = nCut - GetConductor()->GetAbsoluteTicks(pFirst->GetLocation());
        }
        nShortest = bAny ? std::min(nShortest, r) : r;
        bAny = true;
        if (bAdjust && pAdjustments != nullptr) {
            r += pAdjustments->GetAdjustment(r);
        }
        pFirst->SetReleaseTime(pUndo, nAttack + r, true);
    }
}

void CTrack::ConvertNotesToTuplet(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& start,
                                  int nEndMeasure, const TIMEVALUE& end, int nCount, int nVoice,
                                  bool bLengthenNotes, bool bUseEngravedTimes) {
    using i64 = std::int64_t;
    CTrackMeasure* pMeasure = GetMeasure(nMeasure, pUndo, true);
    TIMEVALUE stop = end;
    if (nEndMeasure != nMeasure) {
        if (nEndMeasure != nMeasure + 1 || !end.IsZero()) {
            ThrowNotationError(kTupletAcrossBarlineError, kTupletAcrossBarlineText);
        }
        stop = pMeasure->GetLength();
    }
    METER meter;
    pMeasure->GetMeter(meter);
    const int nStart = start.GetTicks();
    const int nSpan = stop.GetTicks() - nStart;
    const int nLength = pMeasure->GetMeasureLengthTicks();
    if (nCount <= 0 || nSpan <= 0 ||
        !(nSpan == nLength || (nSpan < nLength && meter.IsOnBeatGrid(nSpan)))) {
        ThrowNotationError(kTupletOffBeatsError, kTupletOffBeatsText);
    }

    // The slices with notes of the voice, each with its offset from the start; the empty
    // slices of the range on the old grid go (a slice that holds notes of another voice, or
    // a text, stays).
    struct Record {
        CTrackMeasureSlice* pSlice;
        int nOffset;
        int nTarget;
        int nDistance;
        bool bAssigned;
    };
    std::vector<Record> records;
    for (CTrackMeasureSlice* s = pMeasure->FindSliceAtOrAfter(start); s != nullptr;) {
        CTrackMeasureSlice* pLater = s->GetLater();
        if (!(s->GetTime() < stop)) {
            break;
        }
        if (s->HasNotesInVoice(nVoice, false)) {
            TIMEVALUE time = s->GetTime();
            if (!bUseEngravedTimes) {
                s->GetMeanPerformedTime(time);
            }
            records.push_back({s, time.GetTicks() - nStart, 0, 0, false});
        } else if (s->GetTime().IsWhole128ths() && s->GetFirstNote() == nullptr &&
                   s->GetEngravingCount() == 0 && s->GetFirstOrnament() == nullptr) {
            s->Delete(pUndo, true);
        }
        s = pLater;
    }
    if (records.empty()) {
        ThrowNotationError(kTupletNoNotesError, kTupletNoNotesText);
    }

    // Snapping: the tuplet's grid first, then ever finer grids for the slices left over.
    const i64 nMinimumUnit = 120 / nCount;
    std::set<i64> taken;
    for (i64 nUnit = nSpan / nCount; nUnit >= nMinimumUnit && nUnit > 0; nUnit /= 2) {
        bool bLeft = false;
        for (Record& r : records) {
            if (r.bAssigned) {
                continue;
            }
            bLeft = true;
            const i64 q = r.nOffset >= 0 ? r.nOffset / nUnit : -((-r.nOffset + nUnit - 1) / nUnit);
            const i64 rest = r.nOffset - q * nUnit;
            const i64 nTarget =
                std::clamp<i64>(q * nUnit + (rest * 2 >= nUnit ? nUnit : 0), 0, nSpan - nUnit);
            r.nTarget = static_cast<int>(nTarget);
            r.nDistance = static_cast<int>(std::abs(nTarget - r.nOffset));
        }
        if (!bLeft) {
            break;
        }
        std::vector<Record*> order;
        for (Record& r : records) {
            order.push_back(&r);
        }
        std::stable_sort(order.begin(), order.end(), [](const Record* a, const Record* b) {
            if (a->bAssigned != b->bAssigned) {
                return !a->bAssigned;
            }
            return a->nDistance < b->nDistance;
        });
        for (Record* r : order) {
            if (!r->bAssigned && 2 * static_cast<i64>(r->nDistance) <= nUnit &&
                taken.count(r->nTarget) == 0) {
                r->bAssigned = true;
                taken.insert(r->nTarget);
            }
        }
    }

    pMeasure->SetZoneTuplet(pUndo, nVoice, nCount, start, stop, true, true);

    // The notes of the voice leave their slices first, so that a slice taking notes cannot
    // pass them on. A piece whose chain already has a piece at the new slice stays.
    std::vector<std::pair<CEngraveNote*, int>> moves;
    for (const Record& r : records) {
        if (!r.bAssigned || r.pSlice->GetTime() == TIMEVALUE(nStart + r.nTarget)) {
            continue;
        }
        const CTrackMeasureSlice* pTarget =
            pMeasure->FindOrCreateSlice(TIMEVALUE(nStart + r.nTarget), nullptr, false, false);
        CEngraveNote* pNext = nullptr;
        for (CEngraveNote* n = r.pSlice->GetFirstNote(); n != nullptr; n = pNext) {
            pNext = n->GetNextNote();
            if (n->GetVoice() != nVoice) {
                continue;
            }
            bool bChainThere = false;
            for (const CEngraveNote* t = pTarget != nullptr ? pTarget->GetFirstNote() : nullptr;
                 t != nullptr; t = t->GetNextNote()) {
                bChainThere = bChainThere || t->GetFirstEngraving() == n->GetFirstEngraving();
            }
            if (bChainThere) {
                continue;
            }
            n->LeaveSlice(pUndo);
            moves.emplace_back(n, nStart + r.nTarget);
        }
    }
    for (const auto& [pNote, nTicks] : moves) {
        pMeasure->FindOrCreateSlice(TIMEVALUE(nTicks), pUndo, true, false)
            ->AddEngraving(pUndo, pNote);
    }
    // A slice that its notes left goes like the empty slices above.
    for (const Record& r : records) {
        CTrackMeasureSlice* s = r.pSlice;
        if (s->GetFirstNote() == nullptr && s->GetEngravingCount() == 0 &&
            s->GetFirstOrnament() == nullptr && s->GetTime().IsWhole128ths()) {
            s->Delete(pUndo, true);
        }
    }
    for (CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr; z = z->GetNextZone()) {
        if (z->GetKind() == nVoice) {
            z->FitNoteEndsToZone(pUndo, start, stop);
        }
    }
    pMeasure->CloseShortRests(pUndo, start, stop, nVoice, bLengthenNotes, true, 1920);
    pMeasure->SetNeedsEngraving(true, true);
}

// ---- Adding a note with its engraving, clearing a voice's range

namespace {

// Whether a zone of one voice covers part of [from, to) of the measure.
bool HasOneVoicePart(const CTrackMeasure* pMeasure, const TIMEVALUE& from, const TIMEVALUE& to) {
    for (const CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr;
         z = z->GetNextZone()) {
        if (z->GetKind() == 0 && z->GetStart() < to && from < z->GetEndTime()) {
            return true;
        }
    }
    return false;
}

} // namespace

int CTrack::PrepareZonesForNote(CUndoManager* pUndo, const CLocation& location,
                                const CLocation& end, int nVoice, int nPitch) {
    if (nVoice == 0) {
        // The single voice where the measure has two is the voice of the pitch there.
        const CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, nullptr, false);
        if (pMeasure == nullptr || !pMeasure->IsTwoVoiceRegionAt(location.m_offset)) {
            return 0;
        }
        const CTrackMeasureZone* pZone = pMeasure->GetZoneForVoice(nPitch, location.m_offset, true);
        return pZone != nullptr ? pZone->GetKind() : 1;
    }
    // The upper or lower voice: the note's span becomes two voices where it is one, the
    // notes there taking the side of the note's pitch (the other voice rests where it has
    // none), and the notes sounding across the span's ends continue there.
    const bool bEndsAtMeasureStart = end.m_offset.IsZero() && end.m_offset.m_nGrace == 0;
    const int nLastMeasure = end.m_nMeasure - (bEndsAtMeasureStart ? 1 : 0);
    for (int m = location.m_nMeasure; m <= nLastMeasure; ++m) {
        CTrackMeasure* pMeasure = GetMeasure(m, pUndo, true);
        TIMEVALUE from = m == location.m_nMeasure ? location.m_offset : TIMEVALUE(0);
        TIMEVALUE to = m == end.m_nMeasure ? end.m_offset : pMeasure->GetLength();
        if (!(from < to) || !HasOneVoicePart(pMeasure, from, to)) {
            continue;
        }
        pMeasure->ExpandRangeToTuplets(from, to);
        // The pieces made at the ends are of the one voice yet: those inside the span take
        // their side with the notes there.
        for (const TIMEVALUE& t : {from, to}) {
            if (!t.IsZero() && t < pMeasure->GetLength()) {
                pMeasure->FindOrCreateSlice(t, pUndo, true, false)->SplitSustainedNotes(pUndo);
            }
        }
        pMeasure->SetVoiceRegion(pUndo, from, to, nVoice == 1, nPitch, true, true, 0, true, true);
    }
    return nVoice;
}

void CTrack::MakeTupletZoneFor(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                               const CLocation& location, int nDuration, int nTuplet,
                               int nVoice) {
    if (nTuplet == 0) {
        return;
    }
    CTrackMeasureZone* pZone = pMeasure->FindZone(nVoice, location.m_offset);
    if (pZone != nullptr && pZone->HasTuplet()) {
        return;
    }
    METER meter = g_meter4over4;
    GetConductor()->GetMeter(meter, location.m_nMeasure);
    TUPLETSPAN span;
    span.position = location.m_offset;
    span.nLength = nDuration;
    span.nTuplet = nTuplet;
    if (FindTupletSpan(meter, span)) {
        TIMEVALUE spanEnd = span.spanStart;
        spanEnd += TIMEVALUE(span.nSpanLength);
        pMeasure->SetZoneTuplet(pUndo, nVoice, nTuplet, span.spanStart, spanEnd, true, false);
    }
}

CEngraveNote* CTrack::AddNoteWithEngraving(const CLocation& location, int nDuration, int nTupletA,
                                           int, int nVoice, bool, int nPitch, int nVelocity,
                                           int nReleaseVelocity, int nAttackTicks,
                                           int nReleaseTicks, bool bShowInScore, CScore* pScore) {
    // No ornament asks for its new notes in the lower voice, so the ornament check keeps
    // the voice as it is.
    CSong* pSong = GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    std::unique_ptr<CUndoManager> temporary;
    if (pUndo == nullptr) {
        temporary = std::make_unique<CUndoManager>(TRUE);
        pUndo = temporary.get();
    }
    pUndo->BeginTransaction("Add Note");
    CEngraveNote* pNote = nullptr;
    try {
        CConductor* pConductor = GetConductor();
        QV_ASSERT(pConductor != nullptr);
        CTrackMeasure* pMeasure = GetMeasure(location.m_nMeasure, pUndo, true);
        const CLocation end = pConductor->AddTicksToLocation(location, nDuration);
        nVoice = PrepareZonesForNote(pUndo, location, end, nVoice, nPitch);
        CTrackMeasureZone* pZone = pMeasure->FindZone(nVoice, location.m_offset);
        if (pZone != nullptr && pZone->HasTuplet() &&
            !(nTupletA == pZone->GetTupletCount() &&
              pZone->IsAlignedToTuplet(location.m_offset, 4))) {
            if (!pZone->DropIdleTuplet(pUndo, pMeasure, location.m_nMeasure, false) &&
                !pZone->IsHiddenTuplet()) {
                ThrowNotationError(kTupletDisruptedError, kTupletDisruptedText);
            }
        }
        MakeTupletZoneFor(pUndo, pMeasure, location, nDuration, nTupletA, nVoice);
        if (nAttackTicks == kTicksFromLocation) {
            nAttackTicks = pConductor->GetAbsoluteTicks(location);
        }
        if (nReleaseTicks == kTicksFromLocation) {
            nReleaseTicks = pConductor->GetAbsoluteTicks(end);
        }
        CTrackMeasureSlice* pSlice =
            pMeasure->FindOrCreateSlice(location.m_offset, pUndo, true, true);
        pNote = pSlice->AddNewNote(pUndo, end, nVoice, nPitch, nAttackTicks, nVelocity,
                                   nReleaseTicks, nReleaseVelocity);
        pNote->InsertIntoMeasure(pUndo);
        // A note ending at a measure's start ends in the measure before.
        const bool bEndsAtMeasureStart = end.m_offset.IsZero() && end.m_offset.m_nGrace == 0;
        const int nLastMeasure = end.m_nMeasure - (bEndsAtMeasureStart ? 1 : 0);
        for (int m = location.m_nMeasure; m <= nLastMeasure; ++m) {
            CTrackMeasure* p = GetMeasure(m, pUndo, true);
            for (CTrackMeasureSlice* s = p->GetEarliestSlice(); s != nullptr; s = s->m_pLater) {
                const CLocation at(m, s->m_time);
                if (at >= location && at < end) {
                    s->SetRestMark(nVoice, 0);
                }
            }
            p->MergeRedundantZones(pUndo);
            p->DeleteVoiceEngravingsInRange(pUndo, TIMEVALUE(0), p->GetLength());
            p->SetModified();
        }
        if (bShowInScore) {
            // The new note head joins the score's selection once scores select notes.
            QV_ASSERT(pScore != nullptr);
        }
    } catch (...) {
        pUndo->UndoAndDiscardLastTransaction();
        throw;
    }
    pUndo->EndTransaction();
    return pNote;
}

void CTrack::ClearVoiceRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                             int nVoice) {
    CConductor* pConductor = GetConductor();
    QV_ASSERT(pConductor != nullptr);
    std::vector<CEventNoteOn*> notes;
    for (int m = from.m_nMeasure; m <= to.m_nMeasure; ++m) {
        CTrackMeasure* pMeasure = GetMeasure(m, nullptr, false);
        if (pMeasure == nullptr) {
            continue;
        }
        for (CTrackMeasureSlice* s = pMeasure->GetEarliestSlice(); s != nullptr; s = s->m_pLater) {
            for (CEngraveNote* n = s->m_pFirstNote; n != nullptr; n = n->m_pNextNote) {
                if ((nVoice == 3 || n->GetVoice() == nVoice) && n->GetEvent() != nullptr &&
                    std::find(notes.begin(), notes.end(), n->GetNoteOn()) == notes.end()) {
                    notes.push_back(n->GetNoteOn());
                }
            }
        }
    }
    for (CEventNoteOn* pOn : notes) {
        CEngraveNote* pFirst = pOn->GetEngraveNote();
        if (pFirst == nullptr) {
            continue;
        }
        const CLocation attack = pFirst->GetLocation();
        const CLocation release = pFirst->GetRelease();
        if (attack >= from && release <= to) {
            pFirst->DeleteNote(pUndo);
        } else if (attack < from && release > from) {
            pFirst->SetAsDurevadTimes(pUndo, from, false);
            pFirst->SetReleaseTime(pUndo, pConductor->GetAbsoluteTicks(from), true);
        } else if (attack >= from && attack < to && release > to) {
            const int nTo = pConductor->GetAbsoluteTicks(to);
            CEngraveNote* pPiece = pFirst;
            while (pPiece->GetNextPiece() != nullptr &&
                   !(pPiece->GetNextPiece()->GetLocation() > to)) {
                pPiece = pPiece->GetNextPiece();
            }
            pPiece->SplitAt(pUndo, to, nTo, nTo);
            pFirst->DeleteNote(pUndo);
        }
    }
}

} // namespace QV
