// Lyric operations over a track: the highest verse of a range, pasting a text as syllables,
// copying lyrics from another track and shifting one verse by a note position.
#include "engine/engrave/Ennote.h"
#include "engine/engrave/Entextc.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <vector>

namespace QV {

namespace {

// Reads and writes lyrics slice by slice, with verses counted from 0. Pasting and copying first
// ask for the highest verse in the target range and write below it, so existing verses there are
// kept. Pasting places one syllable on each successive note position, copying keeps each lyric's
// place within its measure, and shifting passes one verse's syllables along from position to
// position. Range walks stop before the end location, except in the shift, which also writes to
// the first position beyond its range.
CLocation EnlyricSliceLocation(const CTrackMeasureSlice* pSlice) {
    CLocation location;
    pSlice->GetLocation(location);
    return location;
}

// A note position: the slice holds the first piece of a note (outside voice 2 when asked).
bool EnlyricIsNotePosition(const CTrackMeasureSlice* pSlice, bool bSkipVoice2) {
    for (const CEngraveNote* p = pSlice->GetFirstNote(); p != nullptr; p = p->GetNextNote()) {
        if (p->GetPreviousPiece() == nullptr && !(bSkipVoice2 && p->GetVoice() == 2)) {
            return true;
        }
    }
    return false;
}

// The first note position at or after the slice (the slice itself included) before to.
CTrackMeasureSlice* EnlyricNextPosition(CTrack* pTrack, CTrackMeasureSlice* pSlice,
                                        const CLocation& to) {
    for (; pSlice != nullptr; pSlice = pTrack->GetNextSlice(pSlice)) {
        if (!(EnlyricSliceLocation(pSlice) < to)) {
            return nullptr;
        }
        if (EnlyricIsNotePosition(pSlice, true)) {
            return pSlice;
        }
    }
    return nullptr;
}

// With a start index of 0, rfind can match only at the beginning, so the rest of the word is not
// searched.
bool EnlyricStartsWith(const std::string& word, const char* prefix) {
    return word.rfind(prefix, 0) == 0;
}

} // namespace

CEngraveLyric* CTrack::GetOrCreateEngraveLyric(int nMeasure, const TIMEVALUE& time,
                                               CUndoManager* pUndo, bool bCreate) {
    CTrackMeasureSlice* pSlice = GetSliceAt(nMeasure, time, pUndo, bCreate, false);
    return pSlice == nullptr ? nullptr : pSlice->GetOrCreateEngraveLyric(pUndo, bCreate);
}

// Returns -1 when the range has no lyric, so callers can add 1 to get the first free verse: 0 on
// an empty range, 2 where verses 0 and 1 exist.
int CTrack::GetHighestLyricVerse(const CLocation& from, const CLocation& to) {
    int nHighest = -1;
    for (CTrackMeasureSlice* p = GetSliceAtOrAfter(from); p != nullptr; p = GetNextSlice(p)) {
        if (!(EnlyricSliceLocation(p) < to)) {
            break;
        }
        if (const CEngraveLyric* pLyric = p->GetOrCreateEngraveLyric(nullptr, false)) {
            nHighest = std::max(nHighest, pLyric->GetVerseCount() - 1);
        }
    }
    return nHighest;
}

void CTrack::PasteLyricText(CUndoManager* pUndo, const std::string& text, const CLocation& from,
                            const CLocation& to) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word += c;
        }
    }
    // Text that does not end in whitespace leaves its last word here.
    if (!word.empty()) {
        words.push_back(word);
    }

    int nVerse = GetHighestLyricVerse(from, to) + 1;
    bool bMarkerSeen = false;
    CTrackMeasureSlice* pPosition = EnlyricNextPosition(this, GetSliceAtOrAfter(from), to);
    for (size_t i = 0; i < words.size(); ++i) {
        if (EnlyricStartsWith(words[i], "Verse>>")) {
            // The first marker keeps the starting verse and later ones advance it. With a starting
            // verse of 0, "Verse>> 1: la Verse>> 2: lo" puts "la" in verse 0 and "lo" in verse 1;
            // the written numbers are skipped, not read.
            if (bMarkerSeen) {
                ++nVerse;
            }
            bMarkerSeen = true;
            ++i; // the verse's number
            // Every verse starts again from the beginning of the range.
            pPosition = EnlyricNextPosition(this, GetSliceAtOrAfter(from), to);
            continue;
        }
        if (pPosition == nullptr) {
            continue; // past the range: dropped up to the next marker
        }
        // The "<>" that GetLyricsAsText writes for a note without a syllable becomes an empty
        // text, yet still uses up a position, which keeps later syllables on their notes.
        const std::string syllable = EnlyricStartsWith(words[i], "<>") ? std::string() : words[i];
        pPosition->GetOrCreateEngraveLyric(pUndo, true)->SetVerseText(pUndo, nVerse, syllable);
        pPosition = EnlyricNextPosition(this, GetNextSlice(pPosition), to);
    }
}

bool CopyLyricsBetweenTracks(CTrack* pTarget, CUndoManager* pUndo, CTrack* pSource,
                             int nFirstSourceMeasure, const CLocation& from, const CLocation& to) {
    // With a first source measure of 10 and a target starting in measure 4 the shift is 6, so a
    // lyric from source measure 12 goes to target measure 6.
    const int nShift = nFirstSourceMeasure - from.m_nMeasure;
    const CLocation sourceFrom(from.m_nMeasure + nShift, from.m_offset);
    const CLocation sourceTo(to.m_nMeasure + nShift, to.m_offset);
    // Taken once before the loop, since the copied verses would raise the result.
    const int nBase = pTarget->GetHighestLyricVerse(from, to) + 1;
    bool bFound = false;
    for (CTrackMeasureSlice* p = pSource->GetSliceAtOrAfter(sourceFrom); p != nullptr;
         p = pSource->GetNextSlice(p)) {
        const CLocation location = EnlyricSliceLocation(p);
        if (!(location < sourceTo)) {
            break;
        }
        const CEngraveLyric* pLyric = p->GetOrCreateEngraveLyric(nullptr, false);
        if (pLyric == nullptr) {
            continue;
        }
        bFound = true;
        const std::string sourceText = pLyric->GetText();
        CTrackMeasureSlice* pSlice = pTarget->GetSliceAt(location.m_nMeasure - nShift,
                                                         location.m_offset, pUndo, true, false);
        CEngraveLyric* pTargetLyric = pSlice->GetOrCreateEngraveLyric(pUndo, true);
        for (int v = 0; v < CountLyricVerses(sourceText); ++v) {
            pTargetLyric->CopyVerseText(pUndo, sourceText, v, nBase + v);
        }
    }
    return bFound;
}

void CTrack::ShiftLyricVerse(CUndoManager* pUndo, bool bForward, CLocation& from, CLocation& to,
                             int nVerse) {
    // Starts empty, so the first position visited loses its syllable in this verse. Going forward,
    // A B C becomes blank A B.
    std::string carried;
    int nPosition = 0;
    for (CTrackMeasureSlice* p = bForward ? GetSliceAtOrAfter(from) : GetSliceAtOrBefore(to);
         p != nullptr; p = bForward ? GetNextSlice(p) : GetPreviousSlice(p)) {
        if (!EnlyricIsNotePosition(p, false)) {
            continue;
        }
        const CLocation location = EnlyricSliceLocation(p);
        // A position exactly on the range's end still counts as inside. The first one past it
        // receives the carried syllable before the loop stops.
        const bool bBeyond = bForward ? to < location : location < from;
        CEngraveLyric* pLyric = p->GetOrCreateEngraveLyric(pUndo, true);
        // The text is copied before it is overwritten, because the next position needs the old
        // syllable and the lyric may be deleted below.
        const std::string remembered = pLyric->GetText();
        pLyric->CopyVerseText(pUndo, carried, nVerse, nVerse);
        pLyric->DeleteIfBlank(pUndo);
        carried = remembered;
        // The caller's range moves along with the syllables: its starting edge goes to the second
        // position visited, and its far edge to the position beyond the range, if there is one.
        if (++nPosition == 2) {
            (bForward ? from : to) = location;
        }
        if (bBeyond) {
            (bForward ? to : from) = location;
            break;
        }
    }
}

} // namespace QV
