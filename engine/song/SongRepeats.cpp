// Writing out repeats: a song that plays straight through.

#include "engine/song/Song.h"
#include "engine/song/SongRepeats.h"

#include "engine/song/SongRecording.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/EVNTTMPO.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace QV {

// Fills this song from pSource and answers 1, or 0 when a CNotationException stops the work. This
// song is changed with null undo managers, so after a 0 whatever was already written stays in it.
int CSong::WriteOutRepeats(CSong* pSource) {
    // What the copies do to the source (notes split at the segment ends) is recorded in a
    // preparation step and always taken back.
    std::unique_ptr<CUndoManager> temporary;
    CUndoManager* pUndo = pSource->GetRecordingManager();
    if (pUndo == nullptr) {
        temporary = std::make_unique<CUndoManager>(TRUE);
        pUndo = temporary.get();
    }
    // The scope is declared after the temporary manager and is therefore destroyed first: its
    // destructor still needs that manager to switch recording off before the source gets its own
    // back.
    CSongRecordingScope recording(pSource, pUndo);
    pUndo->BeginTransaction("Preparation for Write Out Repeats", 0);
    int nResult = 1;
    try {
        CConductor* pSourceConductor = pSource->GetConductor();
        // Counts for each source measure how often it has been written so far.
        std::vector<int> passes(std::max(pSourceConductor->GetMeasureCount(), 0), 0);
        if (m_pCurrentArrangement == nullptr) {
            m_pCurrentArrangement = new CStaffArrangement(nullptr, m_pArrangements);
        }
        m_pCurrentArrangement->RemoveAllStaves(nullptr, false);
        // The conductor gets its staff here, once and first, which is why the loop below adds
        // staves only for the other tracks.
        m_pCurrentArrangement->AddStaff(nullptr, GetConductor(), true, nullptr);

        std::vector<std::pair<CTrack*, CTrack*>> tracks;
        const CStaffArrangement* pSourceArrangement = pSource->GetStaffArrangement();
        POSITION pos = nullptr;
        for (CStaffDescription* p = pSourceArrangement != nullptr
                                        ? pSourceArrangement->GetFirstStaff(pos)
                                        : nullptr;
             p != nullptr; p = pSourceArrangement->GetNextStaff(pos)) {
            CTrack* pFrom = p->GetTrack();
            if (pFrom == nullptr) {
                continue;
            }
            CTrack* pTo = pFrom->IsConductor()
                              ? GetConductor()
                              : m_pTrackList->AddTrack(nullptr, true, nullptr, false);
            tracks.emplace_back(pFrom, pTo);
            pTo->CopyPlaybackSettingsFrom(nullptr, pFrom, false);
            if (pFrom->IsConductor()) {
                pTo->SetName(nullptr, "Tempo Track");
                pTo->SetShortName(nullptr, "Tempo");
            } else {
                pTo->SetName(nullptr, pFrom->GetName());
                pTo->SetShortName(nullptr, pFrom->GetShortName());
                m_pCurrentArrangement->AddStaff(nullptr, pTo, true, nullptr);
            }
        }

        CPlaySegmentList list;
        pSourceConductor->UnrollBranchInstructions(list, 0);
        std::vector<std::pair<int, int>> segments;
        for (const CPlaySegment& s : list.m_segments) {
            segments.emplace_back(s.nFirst, s.nLast);
        }
        // The list leaves the final stretch open, so it is closed here, from the last target to
        // the end of the song. In a song of 8 measures whose first 4 repeat, the segments are
        // (0,3) and (0,7).
        segments.emplace_back(list.m_nLastTarget, pSourceConductor->GetMeasureCount() - 1);

        // The segments up to the first that starts at a special target of playback. One
        // that starts at a measure past the limit of branch targets was reached by a target
        // that playback reads as its own code: the unrolling stops there, and the measures
        // after the last segment written follow once, in order.
        const int nSourceCount = pSourceConductor->GetMeasureCount();
        std::vector<std::pair<int, int>> order;
        int nNextSource = 0;
        for (const auto& [nFirst, nLast] : segments) {
            if (nFirst >= kBranchSpecialTarget && nFirst < nSourceCount) {
                if (nNextSource < nSourceCount) {
                    order.emplace_back(nNextSource, nSourceCount - 1);
                }
                break;
            }
            // A start at or above the limit that gets this far is also outside the song, so it
            // names no measure. It ends the order without a tail, as an empty segment does.
            if (nFirst >= kBranchSpecialTarget || nFirst > nLast) {
                break;
            }
            order.emplace_back(nFirst, nLast);
            nNextSource = nLast + 1;
        }

        CConductor* pConductor = GetConductor();
        int o = 0;
        for (const auto& [nFirst, nLast] : order) {
            const CLocation destination(o, g_tvZero);
            int p = -1;
            int nStart = 0;
            int nEnd = 0;
            // The tempo in force at the segment's source start is set again at its destination.
            // Otherwise a jump back would go on in the tempo the previous segment ended with.
            const int nTempo = pSourceConductor->FindTempoEvent(
                pSourceConductor->GetAbsoluteTicks(CLocation(nFirst, g_tvZero)), false, nStart,
                nEnd);
            new CEventTempo(nullptr, pConductor->GetEventStream(),
                            pConductor->GetAbsoluteTicks(destination), nTempo, true);
            for (int m = nFirst; m <= nLast; ++m) {
                // o counts the measures written, across all segments. In the example of 8 measures
                // it is 4 after the first segment and 12 after the second, which starts at
                // destination measure 4.
                ++o;
                METER meter;
                METER grouping;
                pSourceConductor->GetMeter(meter, m);
                pSourceConductor->GetBeamGrouping(grouping, m);
                pConductor->AddMeasures(nullptr, meter, grouping, o, false);
                if (m >= 0 && m < static_cast<int>(passes.size())) {
                    // The whole segment is copied under one pass, the highest count among its
                    // measures. In the second segment of the example measures 0 to 3 reach 2 and
                    // measures 4 to 7 reach 1, so p is 2 and the copy gets the zero-based pass 1.
                    p = std::max(p, ++passes[m]);
                }
            }
            // Copying waits until the conductor has all measures of the segment. The end location
            // is the start of the measure after nLast, so the last measure is copied whole.
            for (const auto& [pFrom, pTo] : tracks) {
                if (!pTo->IsConductor()) {
                    pTo->GetMeasure(o - 1, nullptr, true);
                }
                pTo->CopyRangeFrom(nullptr, nullptr, pFrom, false, true, false, p - 1,
                                   CLocation(nFirst, g_tvZero), CLocation(nLast + 1, g_tvZero),
                                   destination, nFirst);
            }
        }
    } catch (const CNotationException&) {
        nResult = 0;
    }
    // Reached after success and after a caught exception alike. It must run before the recording
    // scope ends, because ending it can clear the history needed here.
    pUndo->UndoAndDiscardLastTransaction();
    return nResult;
}

// Looks at the branches in measure order and answers the target of the first one past the limit,
// which need not be the lowest such target. A missing song or conductor gives -1.
int FindRepeatPastBranchLimit(CSong* pSong) {
    CConductor* pConductor = pSong != nullptr ? pSong->GetConductor() : nullptr;
    if (pConductor == nullptr) {
        return -1;
    }
    const int nCount = pConductor->GetMeasureCount();
    for (int m = 0; m < nCount; ++m) {
        for (const CBranchInstruction* p =
                 pConductor->GetConductorMeasure(m)->GetBranchChain(kBranchEffective);
             p != nullptr; p = p->GetNext()) {
            const int nTarget = p->GetTarget();
            // A target of m + 1 is the normal step to the next measure, not a jump, and a target
            // of nCount or more is no measure of this song.
            if (nTarget != m + 1 && nTarget >= kBranchSpecialTarget && nTarget < nCount) {
                return nTarget;
            }
        }
    }
    return -1;
}

} // namespace QV
