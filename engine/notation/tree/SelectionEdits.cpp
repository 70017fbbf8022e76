// The edits of the score's selection: the voice of the selected notes, tuplets made of
// the selected notes and rests or taken away, and the selection stepped to a neighbouring
// chord or note. What the selection covers is gathered per track (time range and pitch
// bounds) and handed to the track's own operations.
#include "engine/notation/tree/Score.h"
#include "Undo/src/Undotrns.h"
#include "engine/engrave/Ennote.h"
#include "engine/engrave/ornaments/EnOrnmnt.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/measures/TUPLETS.h"
#include "engine/song/measures/Zone.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <string>
#include <vector>

namespace QV {

namespace {

// The chord of a selected object: a chord or rest itself, a note head's chord.
const CChord* ChordOf(const CNotation* p) {
    // The note head test comes before the chord test, and any other object gives null, which
    // callers take as "not part of the music" and skip. A rest passes the second test, since CRest
    // is a kind of CChord.
    if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
        return static_cast<const CNoteHead*>(p)->GetChord();
    }
    if (p->IsKindOf(RUNTIME_CLASS(CChord))) {
        return static_cast<const CChord*>(p);
    }
    return nullptr;
}

} // namespace

// Gathers one track per call. The first selected object whose track is not in done fixes
// range.pTrack, later objects of that track widen the range, and the track is then pushed to done.
// Callers repeat the call with the same done vector until it answers FALSE; range is reset on
// entry, so nothing carries over between tracks.
BOOL CScore::GetNextTrackRange(std::vector<CTrack*>& done, STrackRange& range,
                               BOOL bChordEnds) const {
    range = STrackRange();
    if (m_pSelection == nullptr) {
        return FALSE;
    }
    for (CNotation* p : m_pSelection->GetSelectedObjects()) {
        const CChord* pChord = ChordOf(p);
        CTrack* pTrack = pChord != nullptr ? p->GetStaffContext() : nullptr;
        // Passes over objects without a chord or staff, tracks handled by earlier calls, and
        // tracks other than the one this call has settled on. The last kind is picked up by a
        // later call, because its track has not been entered in done.
        if (pTrack == nullptr ||
            std::find(done.begin(), done.end(), pTrack) != done.end() ||
            (range.pTrack != nullptr && pTrack != range.pTrack)) {
            continue;
        }
        CLocation start;
        CLocation end;
        if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            const auto* pHead = static_cast<const CNoteHead*>(p);
            start = pHead->GetLocationByValue();
            // A head normally reaches to where its engraving ends. With bChordEnds a grace note
            // takes its chord's offset location instead.
            end = bChordEnds && pChord->IsGrace() ? pChord->GetOffsetLocation()
                                                  : pHead->GetEngraveLocation();
            range.nLowest = std::min(range.nLowest, pHead->GetPitch());
            range.nHighest = std::max(range.nHighest, pHead->GetPitch());
        } else if (pChord->IsRest()) {
            // A rest has no pitch and so leaves nLowest and nHighest alone. A range made of rests
            // only keeps the values a fresh STrackRange starts with.
            start = pChord->GetLocationByValue();
            end = static_cast<const CRest*>(pChord)->GetEndLocation();
        } else {
            start = pChord->GetLocationByValue();
            end = pChord->GetOffsetLocation();
            // Without bChordEnds the range must cover the longest head of the chord, so the end
            // moves out to the furthest engraved end and never moves in before the chord's own
            // offset location.
            if (!bChordEnds) {
                for (const CNoteHead* h : pChord->GetNoteHeads()) {
                    end = std::max(end, h->GetEngraveLocation());
                }
            }
            for (const CNoteHead* h : pChord->GetNoteHeads()) {
                range.nLowest = std::min(range.nLowest, h->GetPitch());
                range.nHighest = std::max(range.nHighest, h->GetPitch());
            }
        }
        // A chord that carries an ornament covers the ornament's range.
        if (CEngraveOrnament* pOrnament = pTrack->FindOrnamentCovering(
                pChord->GetLocationByValue(), FALSE, nullptr)) {
            CLocation from;
            CLocation to;
            BOOL bIncluded = FALSE;
            pOrnament->GetRange(from, to, bIncluded);
            // Taking the minimum and maximum means the ornament can only widen the object's span.
            // Cutting through the ornament would leave the track operations with part of it.
            start = std::min(start, from);
            end = std::max(end, to);
        }
        if (range.pTrack == nullptr) {
            range.pTrack = pTrack;
            range.start = start;
            range.end = end;
        } else {
            range.start = std::min(range.start, start);
            range.end = std::max(range.end, end);
        }
    }
    if (range.pTrack == nullptr) {
        return FALSE;
    }
    done.push_back(range.pTrack);
    return TRUE;
}

// One entry per track, in the order in which the tracks first turn up in the selection. The loop
// ends because each successful call adds a new track to done, which bars it from the next call.
std::vector<CScore::STrackRange> CScore::CollectTrackRanges(BOOL bChordEnds) const {
    std::vector<STrackRange> ranges;
    std::vector<CTrack*> done;
    STrackRange range;
    while (GetNextTrackRange(done, range, bChordEnds)) {
        ranges.push_back(range);
    }
    return ranges;
}

// Records each selected note's track, location and pitch beside its pointer, so that LiveNote can
// find it again after edits have replaced the object. Duplicates are kept: a head selected both by
// itself and through its chord gives two entries.
std::vector<CScore::SelectedNote> CScore::CollectSelectedNotes() const {
    std::vector<SelectedNote> notes;
    for (CNotation* p : m_pSelection->GetSelectedObjects()) {
        std::vector<CNoteHead*> heads;
        if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            heads.push_back(static_cast<CNoteHead*>(p));
        } else if (p->IsKindOf(RUNTIME_CLASS(CChord)) && !static_cast<CChord*>(p)->IsRest()) {
            heads = static_cast<CChord*>(p)->GetNoteHeads();
        } else {
            QV_ASSERT(p->IsKindOf(RUNTIME_CLASS(CRest)));
            continue;
        }
        for (CNoteHead* h : heads) {
            // A head without an engraved note, or one whose note belongs to no slice, is left out,
            // since there is no track to look it up in later.
            CEngraveNote* pNote = h->GetEngraveNote();
            CTrackMeasureSlice* pSlice = pNote != nullptr ? pNote->GetTrackMeasureSlice() : nullptr;
            if (pSlice != nullptr) {
                notes.push_back({pNote, pSlice->GetTrack(), pNote->GetLocation(),
                                 pNote->GetPitch()});
            }
        }
    }
    return notes;
}

// Finds the note that now stands where n was recorded. The stored pointer is only compared with
// the notes of the slice and not dereferenced, because the note may have been deleted. The same
// object wins wherever it sits in the slice; otherwise the first note of equal pitch answers, and
// null means that neither is there.
CEngraveNote* CScore::LiveNote(const SelectedNote& n) {
    CTrackMeasureSlice* pSlice = n.pTrack->GetSlice(n.location, nullptr, false, false);
    if (pSlice == nullptr) {
        return nullptr;
    }
    CEngraveNote* pSamePitch = nullptr;
    for (CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        if (p == n.pNote) {
            return p;
        }
        if (pSamePitch == nullptr && p->GetPitch() == n.nPitch) {
            pSamePitch = p;
        }
    }
    return pSamePitch;
}

// Writes the new voice into the locators of the selected note heads, so that the selection looks
// for them in the voice they were moved to. Only entries that still resolve are reached, and
// chords and rests keep their locators unchanged.
void CScore::UpdateNoteHeadVoices(int nVoice) {
    for (CNotation* p : m_pSelection->GetSelectedObjects()) {
        CNotationPtr* pPtr = m_pSelection->FindNotation(p);
        if (pPtr != nullptr && p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            static_cast<CNoteHeadPtr*>(pPtr)->m_nVoice = nVoice;
            pPtr->ForgetRemembered();
        }
    }
}

namespace {

// A tuplet changes voice whole: an end of the range inside a tuplet zone (of any voice)
// moves out to that zone's start or end, so that no tuplet is cut into a shorter one.
void WidenOverTuplets(const CTrackMeasure* pMeasure, TIMEVALUE& from, TIMEVALUE& to) {
    // Repeats until a whole pass moves nothing, because widening over one zone can land inside
    // another already passed. With zones 250 to 600 and then 0 to 300, a range of 100 to 200
    // becomes 0 to 300 in the first pass and 0 to 600 in the second; the third changes nothing.
    for (bool bWidened = true; bWidened;) {
        bWidened = false;
        for (const CTrackMeasureZone* z = pMeasure->GetFirstZone(); z != nullptr;
             z = z->GetNextZone()) {
            if (!z->HasTuplet()) {
                continue;
            }
            const TIMEVALUE start = z->GetStart();
            const TIMEVALUE end = z->GetEndTime();
            // Both comparisons are strict, so an end lying exactly on a zone's border stays put.
            // Since from only moves down and to only moves up, the loop must come to rest.
            if (start < from && from < end) {
                from = start;
                bWidened = true;
            }
            if (start < to && to < end) {
                to = end;
                bWidened = true;
            }
        }
    }
}

// A measure that holds no note and no rest a voice asks for: its engraving makes it one
// voice with its measure rest (unless its meter is never shown), whatever voices it has.
bool EngravesAsMeasureRest(CTrackMeasure* pMeasure, const CConductor* pConductor, int nMeasure) {
    const CConductorMeasure* pCm =
        pConductor != nullptr ? pConductor->GetConductorMeasure(nMeasure) : nullptr;
    if (pCm == nullptr || pCm->GetMeterOption() == CConductorMeasure::kMeterNeverShown) {
        return false;
    }
    // One note or one rest mark in any of the three voices is enough to answer false. A measure
    // without slices falls through and answers true.
    for (CTrackMeasureSlice* p = pMeasure->GetEarliestSlice(); p != nullptr; p = p->GetLater()) {
        if (p->GetFirstNote() != nullptr || p->GetRestMark(0) != 0 || p->GetRestMark(1) != 0 ||
            p->GetRestMark(2) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

// Runs as one undo transaction: per track it deals with ornaments, then reassigns the voices
// measure by measure, then sets the selected notes themselves, and last the locators. A
// CNotationException on the way aborts the transaction and answers FALSE, so no half-changed track
// remains.
BOOL CScore::ChangeVoice(int nVoice) {
    QV_ASSERT(m_pSelection != nullptr && GetSelectionCount() > 0);
    QV_ASSERT(nVoice >= 0 && nVoice <= 2);
    CUndoManager* pUndo = m_pSong->GetRecordingManager();
    // The selected notes, taken before anything changes: turning an ornament into plain
    // notes deletes the notes it drew, and a deleted note keeps the state its undo gives
    // back, so it must not be changed; its plain note at the same place and pitch is.
    std::vector<SelectedNote> notes;
    // For voice 0 the list stays empty and the later loop over the notes does nothing, as
    // SetSingleVoiceRegion does the whole work there.
    if (nVoice != 0) {
        notes = CollectSelectedNotes();
    }
    m_pSong->BeginTransaction("Change Voice", 0);
    try {
        for (const STrackRange& r : CollectTrackRanges(TRUE)) {
            if (nVoice == 2) {
                if (r.pTrack->FindOverlappingOrnament(r.start, r.end, FALSE, nullptr, nullptr) !=
                    nullptr) {
                    ThrowNotationError(26118,
                                       "An ornamented note cannot be reassigned to lower voice.");
                }
            } else {
                // The ornaments of the range become the notes they stand for, one by one
                // (a conversion may take continuation pieces with it).
                for (int nLeft = 1000; nLeft > 0; --nLeft) {
                    // The search starts afresh each round, because the conversion before it may
                    // have removed more than one ornament. The limit of 1000 rounds keeps the loop
                    // finite even if a conversion leaves its ornament in place.
                    CEngraveOrnament* pOrnament =
                        r.pTrack->FindOverlappingOrnament(r.start, r.end, FALSE, nullptr, nullptr);
                    if (pOrnament == nullptr) {
                        break;
                    }
                    pOrnament->ConvertToNormalNotes(pUndo);
                }
            }
            // The split pitch is chosen so that every selected note falls on the side asked for.
            // With 60 and 67 selected, voice 1 splits at 60 and voice 2 at 67; unselected notes
            // between them go along.
            const int nSplit = nVoice == 2 ? r.nHighest : r.nLowest;
            // An end at offset 0 belongs to the measure before it. A range from measure 4 to the
            // start of measure 5 gives 4 as the last measure, and since 4 is not the end measure,
            // its upper bound below is the full measure length.
            const int nLastMeasure =
                r.end.m_offset.GetTicks() == 0 ? r.end.m_nMeasure - 1 : r.end.m_nMeasure;
            for (int m = r.start.m_nMeasure; m <= nLastMeasure; ++m) {
                CTrackMeasure* pMeasure = r.pTrack->GetMeasure(m, pUndo, true);
                TIMEVALUE from = m == r.start.m_nMeasure ? r.start.m_offset : TIMEVALUE(0);
                TIMEVALUE to = m == r.end.m_nMeasure ? r.end.m_offset : pMeasure->GetLength();
                // The rest of an empty measure stays the measure's rest in any voice.
                if (!(from < to) ||
                    (nVoice != 0 && EngravesAsMeasureRest(pMeasure, m_pConductor, m))) {
                    continue;
                }
                // Must come after the test for an empty range and before either voice operation,
                // so that both receive whole tuplets.
                WidenOverTuplets(pMeasure, from, to);
                if (nVoice == 0) {
                    pMeasure->SetSingleVoiceRegion(pUndo, from, to, true, 0);
                } else {
                    // Voice 1 keeps the notes from the lowest selected pitch up; voice 2
                    // takes those up to the highest.
                    pMeasure->SetVoiceRegion(pUndo, from, to, nVoice == 1, nSplit, true, true, 0,
                                             true, true);
                }
            }
            // The maximum keeps the span valid when the range is empty at a barline: with start
            // and end both at measure 5, offset 0, nLastMeasure is 4, yet measure 5 is the one
            // marked.
            r.pTrack->SetMeasuresModified(r.start.m_nMeasure,
                                          std::max(r.start.m_nMeasure, nLastMeasure));
        }
        // Runs after all tracks are done, so LiveNote sees the notes as the ornament conversions
        // and region changes left them. A note that can no longer be found is passed over.
        for (const SelectedNote& n : notes) {
            if (CEngraveNote* pNote = LiveNote(n)) {
                pNote->SetVoice(pUndo, nVoice);
            }
        }
        UpdateNoteHeadVoices(nVoice);
    } catch (const CNotationException&) {
        m_pSong->AbortTransaction(0);
        return FALSE;
    }
    return m_pSong->EndTransaction(0, TRUE) == 1;
}

// Takes the tuplet away from the zone under each selected object. The zone is looked up anew every
// time, so a second note of the same tuplet finds a zone without one and is skipped. The answer is
// TRUE even when no tuplet was found, and the selection is cleared in either case.
BOOL CScore::RemoveTuplets(CUndoManager* pUndo) {
    for (CNotation* p : m_pSelection->GetSelectedObjects()) {
        const CNotation* pAt = p;
        if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            // A tied continuation stands for the note that began the chain, so track, place and
            // voice are all read from that first head and the zone searched is the one where the
            // note starts.
            pAt = static_cast<CNoteHead*>(p)->GetFirstOfTieChain();
        }
        const CChord* pChord = ChordOf(pAt);
        CTrack* pTrack = pAt->GetStaffContext();
        if (pChord == nullptr || pTrack == nullptr) {
            continue;
        }
        const CLocation at = pAt->IsKindOf(RUNTIME_CLASS(CNoteHead))
                                 ? static_cast<const CNoteHead*>(pAt)->GetLocationByValue()
                                 : pChord->GetLocationByValue();
        const int nVoice = pAt->IsKindOf(RUNTIME_CLASS(CNoteHead))
                               ? static_cast<const CNoteHead*>(pAt)->GetVoice()
                               : pChord->GetVoice();
        CTrackMeasure* pMeasure = pTrack->GetMeasure(at.m_nMeasure, nullptr, false);
        CTrackMeasureZone* pZone =
            pMeasure != nullptr ? pMeasure->FindZone(nVoice, at.m_offset) : nullptr;
        if (pZone != nullptr && pZone->HasTuplet()) {
            pZone->RemoveTupletAndMerge(pUndo, false);
        }
    }
    ClearSelection(FALSE);
    return TRUE;
}

namespace {

// A refusal of the tuplet: the code for note heads or for rests and chords, and the text.
BOOL RefuseTuplet(int nCode, const char* pszText) {
    // Leaves the code and text as the last error and answers FALSE, so each check of CreateTuplet
    // can refuse in a single return statement.
    SetLastError(nCode, pszText);
    return FALSE;
}

// The rest of the voice in the cell before (after) the given one, when it lies inside the
// zone; null otherwise.
CChord* AdjacentRestInZone(CChordCell* pCell, int nVoice, const CTrackMeasureZone* pZone,
                           const CConductor* pConductor, int nMeasure) {
    if (pCell == nullptr) {
        return nullptr;
    }
    // Indexed by voice, so nVoice must be 0, 1 or 2. A null or a sounding chord in that voice's
    // place stops the widening on this side.
    CChord* chords[3] = {nullptr, nullptr, nullptr};
    pCell->GetChordsByVoice(&chords[0], &chords[1], &chords[2], TRUE);
    CChord* pChord = chords[nVoice];
    if (pChord == nullptr || !pChord->IsRest()) {
        return nullptr;
    }
    const CLocation start = pChord->GetLocationByValue();
    const CLocation end = static_cast<CRest*>(pChord)->GetEndLocation();
    const CLocation zoneStart(nMeasure, pZone->GetStart());
    const CLocation zoneEnd(nMeasure, pZone->GetEndTime());
    (void)pConductor;
    // The zone's borders count as inside: a rest may begin exactly at the zone's start and end
    // exactly at its end.
    return zoneStart <= start && end <= zoneEnd ? pChord : nullptr;
}

} // namespace

// First checks that the selected objects share one track, measure and voice and gathers their
// joint time span. It then tries to convert that span, and while it does not fit, stretches it
// over neighbouring rests. Each refusal comes before the track is changed and leaves the selection
// as it was.
BOOL CScore::CreateTuplet(CUndoManager* pUndo, int nTupletNumber, int nOption) {
    const std::vector<CNotation*> selected = m_pSelection->GetSelectedObjects();
    // A score file keeps triplets and quintuplets only.
    if (selected.empty() || (nTupletNumber != 3 && nTupletNumber != 5)) {
        return RefuseTuplet(1306, "Selected notes cannot be grouped into tuplet.");
    }
    CTrack* pTrack = nullptr;
    int nMeasure = -1;
    int nVoice = -1;
    // Stays at -1 until the first selected chord or rest sets it to 0 or 1. Note heads neither set
    // nor check it.
    int bInTuplet = -1;
    CLocation spanStart;
    CLocation spanEnd;
    for (CNotation* p : selected) {
        const BOOL bHead = p->IsKindOf(RUNTIME_CLASS(CNoteHead));
        const CChord* pChord = ChordOf(p);
        if (pChord == nullptr) {
            continue;
        }
        CLocation start;
        CLocation end;
        int nObjectVoice = 0;
        if (bHead) {
            const auto* pHead = static_cast<const CNoteHead*>(p);
            const CNoteHead* pFirst = pHead->GetFirstOfTieChain();
            // The start is that of the first head in the tie chain, so selecting a continuation
            // covers the note from its beginning. If the chain began in another measure, that
            // measure is the one compared below.
            start = pFirst->GetLocationByValue();
            const CNoteHead* pTo = pHead->GetTiedToNoteHead();
            // A continuation answers with the engraving of an earlier piece: it ends no
            // sooner than its own chord.
            end = pTo != nullptr ? pTo->GetLocationByValue()
                                 : std::max(pHead->GetEngraveLocation(), pChord->GetOffsetLocation());
            nObjectVoice = pHead->GetVoice();
        } else {
            start = pChord->GetLocationByValue();
            end = pChord->IsRest() ? static_cast<const CRest*>(pChord)->GetEndLocation()
                                   : pChord->GetOffsetLocation();
            nObjectVoice = pChord->GetVoice();
        }
        CTrack* pObjectTrack = p->GetStaffContext();
        // The first object with a chord sets the track, measure and voice that the others are held
        // to. It then runs through the same checks itself, which matters for the barline test.
        if (pTrack == nullptr) {
            pTrack = pObjectTrack;
            nMeasure = start.m_nMeasure;
            nVoice = nObjectVoice;
            spanStart = start;
            spanEnd = end;
        }
        if (pObjectTrack != pTrack) {
            return RefuseTuplet(bHead ? 1300 : 1310,
                                "Cannot create tuplet for notes and rests in different tracks.");
        }
        if (start.m_nMeasure != nMeasure) {
            return RefuseTuplet(bHead ? 1301 : 1311,
                                "Cannot create tuplet for notes and rests in different measures.");
        }
        if (nObjectVoice != nVoice) {
            return RefuseTuplet(bHead ? 1302 : 1312,
                                "Cannot create tuplet for notes and rests in different voices.");
        }
        if (!bHead) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
            const CTrackMeasureZone* pZone =
                pMeasure != nullptr ? pMeasure->FindZone(nVoice, start.m_offset) : nullptr;
            const int bZoneTuplet = pZone != nullptr && pZone->HasTuplet() ? 1 : 0;
            if (bInTuplet < 0) {
                bInTuplet = bZoneTuplet;
            } else if (bInTuplet != bZoneTuplet) {
                return RefuseTuplet(
                    1313, "Cannot convert mixture of tuplets and non-tuplets into new tuplet.");
            }
        }
        // An end on the barline itself is written as offset 0 of the next measure and is allowed.
        // For measure 4, an end at measure 5 offset 0 passes, while measure 5 offset 120 is
        // refused.
        if (end.m_nMeasure != nMeasure &&
            !(end.m_nMeasure == nMeasure + 1 && end.m_offset.GetTicks() == 0)) {
            return RefuseTuplet(1304, "Cannot create tuplet that crosses barline.");
        }
        spanStart = std::min(spanStart, start);
        spanEnd = std::max(spanEnd, end);
    }
    if (pTrack == nullptr) {
        return RefuseTuplet(1306, "Selected notes cannot be grouped into tuplet.");
    }
    CTrackMeasure* pMeasure = pTrack->GetMeasure(nMeasure, nullptr, false);
    CTrackMeasureZone* pZone =
        pMeasure != nullptr ? pMeasure->FindZone(nVoice, spanStart.m_offset) : nullptr;
    if (pZone == nullptr) {
        return RefuseTuplet(1306, "Selected notes cannot be grouped into tuplet.");
    }
    METER meter;
    m_pConductor->GetMeter(meter, nMeasure);
    // TRUE here means that the selected heads and rests start at two or more different places. It
    // is read before the conversion, while the selected objects are still the ones in the tree.
    const BOOL bOneTime = SelectsOneTime();
    int nObjects = static_cast<int>(selected.size());
    for (;;) {
        // The length is taken from absolute ticks because the end may be offset 0 of the next
        // measure, where subtracting the two offsets would give a wrong length.
        const int nLength = m_pConductor->GetAbsoluteTicks(spanEnd) -
                            m_pConductor->GetAbsoluteTicks(spanStart);
        // A tuplet needs at least two objects, so a single selected note always has to take in a
        // rest first. nObjects grows by one with each rest added below.
        if (nObjects > 1 && nLength > 0 &&
            spanStart.m_offset.IsMetricallyAligned(nLength, 0, 0, meter)) {
            (void)nOption;
            pTrack->ConvertNotesToTuplet(pUndo, nMeasure, spanStart.m_offset, spanEnd.m_nMeasure,
                                         spanEnd.m_offset, nTupletNumber, nVoice, false, false);
            if (!bOneTime) {
                // The zone is looked up again because the conversion may have put another in place
                // of pZone. The retiming is done only when all selected heads and rests began at
                // the same location.
                if (CTrackMeasureZone* pNew = pMeasure->FindZone(nVoice, spanStart.m_offset)) {
                    pNew->RetimeNotes(pUndo, kTupletCheckSubdivision);
                }
            }
            ClearSelection(FALSE);
            return TRUE;
        }
        // Widen over one rest of the voice before or after the span, inside the zone.
        CChord* pBefore = nullptr;
        CChord* pAfter = nullptr;
        CMeasure* pStaffMeasure = GetStaffMeasure(pTrack, nMeasure);
        if (pStaffMeasure != nullptr) {
            CCell* pAt = nullptr;
            CCell* pAtEnd = nullptr;
            // The whole row is walked, so pAt ends as the last chord cell before the span, while
            // pAtEnd must stand exactly at its end. When the span ends at the next measure's
            // offset 0 there is no pAtEnd, and only the side before can grow.
            for (CCell* c = pStaffMeasure->GetFirstCell(CMeasure::kStaffRow); c != nullptr;
                 c = c->m_pNextInRow) {
                if (!c->IsChordCell()) {
                    continue;
                }
                if (c->GetTime() < spanStart.m_offset) {
                    pAt = c;
                }
                if (spanEnd.m_nMeasure == nMeasure && c->GetTime() == spanEnd.m_offset) {
                    pAtEnd = c;
                }
            }
            pBefore = AdjacentRestInZone(static_cast<CChordCell*>(pAt), nVoice, pZone,
                                         m_pConductor, nMeasure);
            pAfter = AdjacentRestInZone(static_cast<CChordCell*>(pAtEnd), nVoice, pZone,
                                        m_pConductor, nMeasure);
        }
        if (pBefore == nullptr && pAfter == nullptr) {
            return RefuseTuplet(1306, "Selected notes cannot be grouped into tuplet.");
        }
        // How many ticks each side would add to the span; a side without a rest counts 0 and is
        // excluded by the null tests below.
        const int nAfterGrowth =
            pAfter != nullptr ? m_pConductor->GetAbsoluteTicks(static_cast<CRest*>(pAfter)->GetEndLocation()) -
                                    m_pConductor->GetAbsoluteTicks(spanEnd)
                              : 0;
        const int nBeforeGrowth =
            pBefore != nullptr ? m_pConductor->GetAbsoluteTicks(spanStart) -
                                     m_pConductor->GetAbsoluteTicks(pBefore->GetLocationByValue())
                               : 0;
        // The smaller growth wins, and a tie goes to the rest after. With 480 ticks after and 240
        // before, the span starts earlier; with 240 on both sides it ends later. In the else
        // branch pBefore is set, because the case of both being null has already been refused.
        if (pAfter != nullptr && (pBefore == nullptr || nAfterGrowth <= nBeforeGrowth)) {
            spanEnd = static_cast<CRest*>(pAfter)->GetEndLocation();
        } else {
            spanStart = pBefore->GetLocationByValue();
        }
        ++nObjects;
    }
}

// Answers TRUE as soon as two selected heads or rests start at different locations, and FALSE when
// they all share one or there are none. Chords that are not rests are passed over.
BOOL CScore::SelectsOneTime() const {
    BOOL bFirst = TRUE;
    CLocation first;
    for (CNotation* p : m_pSelection->GetSelectedObjects()) {
        CLocation at;
        if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
            at = static_cast<CNoteHead*>(p)->GetLocationByValue();
        } else if (p->IsKindOf(RUNTIME_CLASS(CRest))) {
            at = static_cast<CRest*>(p)->GetLocationByValue();
        } else {
            continue;
        }
        if (bFirst) {
            first = at;
            bFirst = FALSE;
        } else if (!(at == first)) {
            return TRUE;
        }
    }
    return FALSE;
}

// Steps from the first selected object to the neighbouring chord of the same voice and track. The
// target is found before the selection is cleared, so a FALSE answer leaves both the selection and
// the caller's variables untouched.
BOOL CScore::MoveSelectionToAdjacentChord(BOOL bForward, BOOL bSkipRests, CLocation* pLocation,
                                          CTrack** ppTrack, BOOL* pIsChord) {
    CNotation* pFirst = GetFirstSelected();
    if (pFirst == nullptr) {
        return FALSE;
    }
    const CChord* pFrom = ChordOf(pFirst);
    if (pFrom == nullptr) {
        return FALSE;
    }
    // A head answers with its own voice; the chord's voice is used only when the chord or rest
    // itself is selected.
    const int nVoice = pFirst->IsKindOf(RUNTIME_CLASS(CNoteHead))
                           ? static_cast<CNoteHead*>(pFirst)->GetVoice()
                           : pFrom->GetVoice();
    CTrack* pTrack = pFirst->GetStaffContext();
    CChord* pTo = FindAdjacentChord(pFrom->GetLocationByValue(), pTrack, bForward, nVoice, FALSE,
                                    bSkipRests);
    if (pTo == nullptr) {
        return FALSE;
    }
    ClearSelection(FALSE);
    if (pTo->IsRest()) {
        SelectNotation(pTo, FALSE);
    } else {
        for (CNoteHead* h : pTo->GetNoteHeads()) {
            // A head with an incoming tie continues an earlier note, so only heads that begin a
            // note are selected.
            if (h->GetIncomingTie() == nullptr) {
                SelectNotation(h, FALSE);
            }
        }
    }
    // Each answer is given only where the caller asks for it.
    if (pIsChord != nullptr) {
        *pIsChord = pTo->IsRest() ? FALSE : TRUE;
    }
    if (pLocation != nullptr) {
        *pLocation = pTo->GetLocationByValue();
    }
    if (ppTrack != nullptr) {
        *ppTrack = pTrack;
    }
    return TRUE;
}

// Moves the selection one place along the cell's notes, crossing from one voice to the next. With
// 72 and 67 in voice 0 and 60 in voice 1, the lower neighbour of 67 is 60. At either end of the
// list the same head is selected again and the answer is still TRUE, but any other selected
// objects are dropped.
BOOL CScore::SelectNeighbourNoteInChord(BOOL bLower) {
    CNotation* pFirst = GetFirstSelected();
    if (pFirst == nullptr || !pFirst->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
        return FALSE;
    }
    auto* pHead = static_cast<CNoteHead*>(pFirst);
    const CChord* pChord = pHead->GetChord();
    const CChordCell* pCell = pChord != nullptr ? pChord->GetCell() : nullptr;
    // The cell's notes in order: voices 0, 1 and 2, each highest first.
    std::vector<CNoteHead*> notes;
    if (pCell != nullptr) {
        CChord* chords[3] = {nullptr, nullptr, nullptr};
        const_cast<CChordCell*>(pCell)->GetChordsByVoice(&chords[0], &chords[1], &chords[2], TRUE);
        for (CChord* c : chords) {
            if (c != nullptr && !c->IsRest()) {
                notes.insert(notes.end(), c->GetNoteHeads().begin(), c->GetNoteHeads().end());
            }
        }
    }
    auto it = std::find(notes.begin(), notes.end(), pHead);
    CNoteHead* pTarget = pHead;
    if (it != notes.end()) {
        if (bLower && it + 1 != notes.end()) {
            pTarget = *(it + 1);
        } else if (!bLower && it != notes.begin()) {
            pTarget = *(it - 1);
        }
    }
    ClearSelection(FALSE);
    SelectNotation(pTarget, FALSE);
    return TRUE;
}

// ---- Selecting by regions

namespace {

CLocation LocationOf(const CNotation* p) {
    if (p->IsKindOf(RUNTIME_CLASS(CNoteHead))) {
        return static_cast<const CNoteHead*>(p)->GetLocationByValue();
    }
    if (p->IsKindOf(RUNTIME_CLASS(CChord))) {
        return static_cast<const CChord*>(p)->GetLocationByValue();
    }
    // This cast is unchecked, so whatever is neither a note head nor a chord must be a
    // CVerticalObject. The callers here ask only for note heads, rests and lyrics.
    return static_cast<const CVerticalObject*>(p)->GetLocation();
}

// Every object of exactly the class in the score, in tree order.
std::vector<CNotation*> ObjectsOfClass(CScore* pScore, const CRuntimeClass* pClass) {
    // The search is finished before the caller selects anything, so selecting cannot disturb the
    // iterator.
    std::vector<CNotation*> objects;
    CDescendentIterator it;
    for (CNotation* p = pScore->FindFirstDescendent(&it, pClass, TRUE, TRUE, TRUE); p != nullptr;
         p = pScore->FindNextDescendent(&it)) {
        objects.push_back(p);
    }
    return objects;
}

void SelectInRegions(CScore* pScore, const CSelectionRegionList& regions,
                     const CRuntimeClass* pClass) {
    // The old selection goes first, so an empty region list leaves nothing selected. The objects
    // are then gathered once and tested against every region.
    pScore->ClearSelection(FALSE);
    const std::vector<CNotation*> objects = ObjectsOfClass(pScore, pClass);
    for (int i = 0; i < regions.GetCount(); ++i) {
        const CSelectionRegion& region = regions.Get(i);
        for (CNotation* p : objects) {
            if (p->GetStaffContext() != region.pTrack) {
                continue;
            }
            const CLocation at = LocationOf(p);
            // The region includes its start but not its end: from measure 2 to the start of
            // measure 3, an object at measure 2 offset 0 is taken and one at measure 3 offset 0 is
            // not. Adjoining regions therefore never share an object.
            if (!(at < region.start) && at < region.end) {
                pScore->SelectNotation(p, FALSE);
            }
        }
    }
}

} // namespace

void CScore::SelectNoteHeadsInRegions(const CSelectionRegionList& regions) {
    SelectInRegions(this, regions, RUNTIME_CLASS(CNoteHead));
}

void CScore::SelectRestsInRegions(const CSelectionRegionList& regions) {
    SelectInRegions(this, regions, RUNTIME_CLASS(CRest));
}

void CScore::SelectLyricsInRegions(const CSelectionRegionList& regions) {
    SelectInRegions(this, regions, RUNTIME_CLASS(CLyric));
}

// Adds to the present selection instead of replacing it, unlike the region functions above.
void CScore::SelectLyricsInRange(CTrack* pTrack, const CLocation& from, const CLocation& to) {
    for (CNotation* p : ObjectsOfClass(this, RUNTIME_CLASS(CLyric))) {
        const CLocation at = LocationOf(p);
        // Both ends count here, so a lyric standing exactly at to is selected as well, and from
        // equal to to picks the lyrics at that one place.
        if (p->GetStaffContext() == pTrack && !(at < from) && !(to < at)) {
            CCellAtTimePtr lyric(p, RUNTIME_CLASS(CLyric), CLyric::kRow);
            SelectPtr(&lyric, FALSE);
        }
    }
}

} // namespace QV
