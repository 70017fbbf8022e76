/*
 * Makes and finds the syllable cells of a track and steps from one place for a syllable to the
 * next. A cell stands on one slice and its words live in a linked lyric record, so writing a verse
 * goes through the cell to that record. FindNextLyricPosition joins the parts: it walks the slices
 * from a location, asks FindLyric for a cell already there, else tests the note heads and may call
 * CreateLyric. The location it moves can be passed back in for the next step.
 */
#include "engine/notation/texts/Lyric.h"

#include "engine/engrave/Entextc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/tree/Vertslic.h"
#include "engine/song/Song.h"
#include "engine/song/music/Location.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <vector>

namespace QV {

IMPLEMENT_DYNAMIC(CLyric, CTextCell)

CLyric::CLyric(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
               const TIMEVALUE& time, CEngraveLyric* pRecord)
    : CTextCell(pScore, pTrack, nMeasure, time) {
    if (pRecord == nullptr) {
        pRecord = pTrack->GetOrCreateEngraveLyric(nMeasure, time, pUndo, true);
    }
    LinkRecord(pRecord);
}

CEngraveLyric* CLyric::GetEngraveLyric() const {
    QV_ASSERT(m_pEngrave == nullptr || m_pEngrave->IsKindOf(RUNTIME_CLASS(CEngraveLyric)));
    return static_cast<CEngraveLyric*>(m_pEngrave);
}

// A null text is stored as an empty verse. The record is marked for engraving after the new text
// is in it; without a record the call does nothing.
void CLyric::SetVerseText(CUndoManager* pUndo, int nVerse, const char* pszText) {
    if (CEngraveLyric* p = GetEngraveLyric()) {
        p->SetVerseText(pUndo, nVerse, pszText != nullptr ? pszText : "");
        p->SetNeedsEngraving();
    }
}

CLyric* CreateLyric(CScore* pScore, CTrack* pTrack, const CLocation& location) {
    CSong* pSong = pScore->GetSong();
    CUndoManager* pUndo = pSong != nullptr ? pSong->GetRecordingManager() : nullptr;
    // The null record sends the constructor to GetOrCreateEngraveLyric, so a record that already
    // stands at this slice is linked again. Without a song the undo manager passed on is null.
    auto* pLyric = new CLyric(pUndo, pScore, pTrack, location.m_nMeasure, location.m_offset,
                              nullptr);
    pScore->SelectIfAllowed(pLyric);
    return pLyric;
}

CLyric* FindLyric(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time) {
    return static_cast<CLyric*>(CTextCell::FindTextCell(pScore, pTrack, nMeasure, time,
                                                        CLyric::kRow, RUNTIME_CLASS(CLyric)));
}

namespace {

// Whether a note head of the track at the slice can carry a syllable.
bool HasSingableNote(const CVerticalSlice* pSlice, const CTrack* pTrack, bool bSkipTiedNotes) {
    for (CVerticalObject* p = pSlice->GetFirstObject(); p != nullptr; p = p->m_pNextInSlice) {
        if (!p->IsChordCell()) {
            continue;
        }
        for (const CChord* pChord : static_cast<CChordCell*>(p)->GetChords()) {
            for (const CNoteHead* pHead : pChord->GetNoteHeads()) {
                // One fitting head is enough: with tied notes skipped, a chord of one tied and one
                // newly struck note still counts, since the second head has no incoming tie.
                if (pHead->GetStaffContext() == pTrack && pHead->GetVoice() != 2 &&
                    !(bSkipTiedNotes && pHead->GetIncomingTie() != nullptr)) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace

CLyric* FindNextLyricPosition(CScore* pScore, CTrack* pTrack, CLocation* pLocation,
                              const CLocation* pLimit, bool bBackward, bool bSkipTiedNotes,
                              bool bMoveLocation, bool bCreate) {
    // 1.
    CVerticalMeasure* pColumn = pScore->FindVerticalMeasure(pLocation->m_nMeasure);
    CVerticalSlice* pStart =
        pColumn != nullptr ? pColumn->FindOrCreateSlice(pLocation->m_offset, FALSE) : nullptr;
    if (pStart == nullptr) {
        return nullptr;
    }
    // 2.
    auto atOrAfterLimit = [&](const CVerticalSlice* p) {
        // The limit is exclusive, and a backward walk ignores it.
        return !bBackward && pLimit != nullptr && !(p->GetLocation() < *pLimit);
    };
    if (atOrAfterLimit(pStart)) {
        return nullptr;
    }
    // 3. The start's page, then at most one page further.
    CSystem* pSystem = pColumn->GetSystem();
    CPage* pPage = pSystem != nullptr ? pSystem->GetPage() : nullptr;
    QV_ASSERT(pPage != nullptr);
    const int nStep = bBackward ? -1 : 1;
    bool bStarted = false;
    for (int k = 0; k < 2; ++k) {
        const int nPage = pPage->GetIndex() + k * nStep;
        if (nPage < 0 || nPage >= pScore->GetPageCount()) {
            return nullptr;
        }
        std::vector<CVerticalSlice*> slices = SlicesOfPage(pScore->GetPage(nPage));
        if (bBackward) {
            std::reverse(slices.begin(), slices.end());
        }
        // On the next page the walk starts after its first (last) slice.
        size_t i = 0;
        // The walk begins one past the start slice. If the start is not in the page's list, i ends
        // beyond the size and the walk goes on to the next page.
        if (!bStarted) {
            while (i < slices.size() && slices[i] != pStart) {
                ++i;
            }
            ++i;
            bStarted = true;
        } else {
            i = 1;
        }
        for (; i < slices.size(); ++i) {
            CVerticalSlice* pSlice = slices[i];
            // 4.
            if (atOrAfterLimit(pSlice)) {
                return nullptr;
            }
            if (!pSlice->HasOrdinaryTime()) {
                continue;
            }
            const CLocation here = pSlice->GetLocation();
            // 5.
            if (CLyric* pLyric = FindLyric(pScore, pTrack, here.m_nMeasure, here.m_offset)) {
                if (bMoveLocation) {
                    *pLocation = here;
                }
                return pLyric;
            }
            // With neither flag set the call is a plain look at the next slice of ordinary time:
            // no lyric there means null, and later slices are not searched.
            if (!bMoveLocation && !bCreate) {
                return nullptr;
            }
            // 6. 7.
            if (HasSingableNote(pSlice, pTrack, bSkipTiedNotes)) {
                if (bMoveLocation) {
                    *pLocation = here;
                }
                // Without bCreate the answer is null even though a place was found, so the caller
                // can tell success only by the moved location.
                return bCreate ? CreateLyric(pScore, pTrack, here) : nullptr;
            }
        }
    }
    return nullptr;
}

} // namespace QV
