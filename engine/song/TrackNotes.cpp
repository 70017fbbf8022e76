// A track's operations on the notes, rests and lyrics of a range: the lyrics as text,
// closing short rests and removing inaudible notes.

#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/Track.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"

#include <cstdio>
#include <vector>

namespace QV {

namespace {

// The slices of [from, to) in the existing measures, in order.
std::vector<CTrackMeasureSlice*> SlicesInRange(CTrack* pTrack, const CLocation& from,
                                               const CLocation& to) {
    std::vector<CTrackMeasureSlice*> slices;
    // The end measure is visited too, because the range may stop partway through it. When to is
    // measure 3 at offset 0, measure 3 is walked but none of its slices pass the test below.
    for (int i = from.m_nMeasure; i <= to.m_nMeasure && i < pTrack->GetMeasureCount(); ++i) {
        CTrackMeasure* m = pTrack->GetMeasure(i, nullptr, false);
        for (CTrackMeasureSlice* s = m != nullptr ? m->GetEarliestSlice() : nullptr; s != nullptr;
             s = s->GetLater()) {
            const CLocation here(i, s->GetTime());
            // The range is half open: a slice exactly at from is taken, and one exactly at to is
            // left out, so adjoining ranges never share a slice.
            if (!(here < from) && here < to) {
                slices.push_back(s);
            }
        }
    }
    return slices;
}

} // namespace

// Walks the same slices once for each verse, so every verse is written out in full before the next
// begins. Verses count from 0 in the code and from 1 in the headings. A negative highest verse
// leaves the text empty.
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
            // A first note that continues an earlier piece gets no entry, so a note written in
            // several pieces takes one syllable rather than a row of empty marks.
            if (pTop == nullptr || pTop->GetVoice() == 2 || pTop->GetPreviousPiece() != nullptr) {
                continue;
            }
            std::string syllable;
            if (const auto* pLyric = static_cast<const CEngraveLyric*>(
                    s->FindEngravingOfClass(RUNTIME_CLASS(CEngraveLyric)))) {
                pLyric->GetVerseText(v, syllable);
            }
            // The empty case has to come first, since back() and front() need at least one
            // character. It covers both a slice without a lyric and a lyric without text in this
            // verse.
            if (syllable.empty()) {
                text += "<> ";
            } else if (syllable.back() == '\\') {
                // a syllable that only marks a break writes nothing
            } else if (syllable.front() == '\\') {
                text += "\n" + syllable + " ";
            } else if (syllable.back() == '/') {
                // The trailing mark is tested before the leading one, so a lone "/" ends up here.
                // "la/" is written as "la/" and two newlines, with no blank after it.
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
    // Moves the start back to the nearest slice that holds a note, so rests between that note and
    // from fall inside the span handled. If no such slice exists, start stays at from.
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
        // Cuts the range into one span for each measure. From measure 2 to measure 4, measure 2
        // runs from the start offset to its length, measure 3 is covered whole, and measure 4 runs
        // from zero to the end offset.
        const TIMEVALUE a = i == start.m_nMeasure ? start.m_offset : g_tvZero;
        const TIMEVALUE b = i == to.m_nMeasure ? to.m_offset : m->GetLength();
        m->CloseShortRests(pUndo, a, b, nVoice, bLengthen, bCutContinuations, nThreshold);
    }
}

// Works in two passes: the first only collects the note events that fail a test, the second
// deletes. Deleting during the walk would change the slices and note chains being followed.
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
            // Both ends are converted to absolute ticks, so the difference also holds for a
            // release in a later measure.
            const int nDuration =
                pConductor->GetAbsoluteTicks(n->GetRelease()) - pConductor->GetAbsoluteTicks(here);
            // Failing either enabled test is enough. The limits are exclusive: with a minimum
            // velocity of 10, a note at 10 stays and one at 9 goes.
            if ((bByDuration && nDuration < nMinDuration) ||
                (bByVelocity && n->GetVelocity() < nMinVelocity)) {
                doomed.push_back(n->GetNoteOn());
            }
        }
    }
    // The whole note goes: its events and every piece.
    for (CEventNoteOn* pOn : doomed) {
        // The engraved note is looked up again from its event at this point, and an event that no
        // longer has one is skipped.
        if (CEngraveNote* pFirst = pOn->GetEngraveNote()) {
            pFirst->DeleteNote(pUndo);
        }
    }
}

} // namespace QV
