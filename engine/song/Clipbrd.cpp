/*
 * Moves music between a song and the clipboard by copying ranges track by track. Copy and Cut
 * share CutOrCopy, which empties the clipboard, rebuilds its measures and tracks, and wraps what
 * happens to the source in one transaction: a cut ends it, a copy undoes it. Paste goes the other
 * way, matching clipboard tracks to destination staves by order. The start offset and the tick
 * length kept by the last copy tell Paste where the material begins and whether there is any. A
 * CNotationException in either direction becomes the result 0. CopyTracksToSong instead replaces a
 * whole song's tracks.
 */
#include "engine/song/Clipbrd.h"

#include "engine/song/SongRecording.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "engine/song/tracks/TrackEdit.h"

#include <memory>
#include <vector>

namespace QV {

IMPLEMENT_DYNAMIC(CClipboard, CSong)

namespace {

// The tracks of the arrangement's staves (hidden ones included) from the first track on,
// up to the last one (only the first without a last); conductors are left out, they take
// part only through the conductor flag.
std::vector<CTrack*> ClipboardStaffTracks(const CStaffArrangement* pArrangement, CTrack* pFirst,
                                          CTrack* pLast) {
    // A null pFirst never starts the run, because staves without a track are skipped, so the list
    // stays empty and only the conductor's part can take effect. pLast ends the run only if it
    // stands at or after pFirst.
    std::vector<CTrack*> tracks;
    bool bStarted = false;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || !(bStarted || pTrack == pFirst)) {
            continue;
        }
        bStarted = true;
        if (!pTrack->IsConductor()) {
            tracks.push_back(pTrack);
        }
        // Tested after the conductor check, so a conductor given as first or last track still
        // starts or ends the run although it is not listed.
        if (pLast == nullptr || pTrack == pLast) {
            break;
        }
    }
    return tracks;
}

// The song of the command: the first track's, else that of a track of the arrangement.
CSong* ClipboardCommandSong(const CStaffArrangement* pArrangement, const CTrack* pFirst) {
    if (pFirst != nullptr) {
        return pFirst->GetSong();
    }
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        if (p->GetTrack() != nullptr && p->GetTrack()->GetSong() != nullptr) {
            return p->GetTrack()->GetSong();
        }
    }
    return nullptr;
}

} // namespace

CClipboard::CClipboard() : CSong(nullptr, nullptr, nullptr, nullptr, 1, true) {
    // Matches the null undo managers that the editing calls on the clipboard's own tracks are
    // given.
    EnableUndo(FALSE);
}

void CClipboard::Clear() {
    if (GetRecordingManager() != nullptr) {
        GetRecordingManager()->Clear();
    }
    // Staves go before the tracks they show. The conductor is still there after RemoveAllTracks
    // and is emptied by its own Reset.
    if (GetStaffArrangement() != nullptr) {
        GetStaffArrangement()->RemoveAllStaves(nullptr, false);
    }
    GetTrackList()->RemoveAllTracks(nullptr, true);
    GetTrackList()->GetConductor()->Reset(nullptr, true, true);
    m_start = CLocation();
    m_nLength = 0;
    m_bConductorMaterial = 0;
}

int CClipboard::Copy(const CEditRangeOptions* pFilter, const CLocation& from, const CLocation& to,
                     bool bConductor, CTrack* pFirst, CTrack* pLast,
                     CStaffArrangement* pArrangement) {
    return CutOrCopy(pFilter, false, from, to, bConductor, pFirst, pLast, pArrangement);
}

int CClipboard::Cut(const CEditRangeOptions* pFilter, const CLocation& from, const CLocation& to,
                    bool bConductor, CTrack* pFirst, CTrack* pLast,
                    CStaffArrangement* pArrangement) {
    return CutOrCopy(pFilter, true, from, to, bConductor, pFirst, pLast, pArrangement);
}

int CClipboard::CutOrCopy(const CEditRangeOptions* pFilter, bool bCut, const CLocation& from,
                          const CLocation& to, bool bConductor, CTrack* pFirst, CTrack* pLast,
                          CStaffArrangement* pArrangement) {
    QV_ASSERT(pArrangement != nullptr);
    CSong* pSource = ClipboardCommandSong(pArrangement, pFirst);
    QV_ASSERT(pSource != nullptr);
    // The source's own manager when it records, else one for this call: what the copy does
    // to the source (its notes are split at the range's ends) is taken back through it.
    std::unique_ptr<CUndoManager> temporary;
    CUndoManager* pUndo = pSource->GetRecordingManager();
    if (pUndo == nullptr) {
        // Without a recording manager in the source, this one lives only until the return: a copy
        // can still be taken back, while a cut stays in the source but leaves no undo step.
        temporary = std::make_unique<CUndoManager>(TRUE);
        pUndo = temporary.get();
    }
    // Declared after the temporary manager, so the scope ends before that manager is destroyed.
    CSongRecordingScope recording(pSource, pUndo);
    Clear();
    pUndo->BeginTransaction(bCut ? "Cut to Clipboard" : "Copy to Clipboard", 0);
    try {
        // Clear removed every staff, the conductor's too, so it gets a new one before the tracks.
        GetStaffArrangement()->AddStaff(nullptr, GetConductor(), true, nullptr);
        CConductor* pSourceConductor = pSource->GetConductor();
        int nLast = to.m_nMeasure;
        // The end is exclusive: a range from measure 2 to the start of measure 5 takes the meters
        // of measures 2 to 4, while an end inside measure 5 takes that one as well.
        if (!(to.m_offset > g_tvZero)) {
            --nLast;
        }
        int nMeasures = 0;
        for (int m = from.m_nMeasure; m <= nLast; ++m) {
            METER meter;
            METER grouping;
            pSourceConductor->GetMeter(meter, m);
            pSourceConductor->GetBeamGrouping(grouping, m);
            GetConductor()->AddMeasures(nullptr, meter, grouping, ++nMeasures, false);
        }
        m_start = from;
        // Measured with the source's meters, and before a cut can clear anything in its conductor.
        m_nLength = pSourceConductor->GetAbsoluteTicks(to) - pSourceConductor->GetAbsoluteTicks(from);
        m_bConductorMaterial = 0;
        // Measure numbers start again at 0 but the offset inside the measure stays: a range from
        // measure 7, offset 480, lands at measure 0, offset 480.
        const CLocation destination(0, from.m_offset);
        if (bConductor) {
            m_bConductorMaterial = 1;
            GetConductor()->CopyRangeFrom(nullptr, pFilter, pSourceConductor, true, true, false, -1,
                                          from, to, destination, 0);
            if (bCut) {
                pSourceConductor->ClearRange(pUndo, pFilter, from, to, true);
            }
        }
        for (CTrack* pTrack : ClipboardStaffTracks(pArrangement, pFirst, pLast)) {
            CTrack* pCopy = GetTrackList()->AddTrack(nullptr, true, nullptr, false);
            GetStaffArrangement()->AddStaff(nullptr, pCopy, true, nullptr);
            if (nMeasures > 0) {
                pCopy->GetMeasure(nMeasures - 1, nullptr, true);
            }
            pCopy->CopySettingsFrom(nullptr, pTrack, false);
            // The notes' written ends move with them (the slice flag clear).
            pCopy->CopyRangeFrom(nullptr, pFilter, pTrack, false, true, false, -1, from, to,
                                 destination, 0);
            // Each track is cleared only after its own range has been copied.
            if (bCut) {
                pTrack->ClearRange(pUndo, pFilter, from, to, true);
            }
        }
    } catch (const CNotationException&) {
        // Takes back everything done to the source so far, including the tracks a cut has already
        // cleared.
        pUndo->UndoAndDiscardLastTransaction();
        return 0;
    }
    if (bCut) {
        pUndo->EndTransaction();
    } else {
        // The copy needed the transaction only to restore the source; discarding it leaves no undo
        // step behind.
        pUndo->UndoAndDiscardLastTransaction();
    }
    return 1;
}

int CClipboard::Paste(const CEditRangeOptions* pFilter, const CLocation& from, const CLocation& to,
                      bool bConductor, CTrack* pFirst, CTrack* pLast,
                      CStaffArrangement* pArrangement) {
    // A length of 0 is what Clear leaves, so an empty clipboard stops here before the destination
    // is touched.
    if (m_nLength <= 0) {
        return 0;
    }
    QV_ASSERT(pArrangement != nullptr);
    CSong* pDestination = ClipboardCommandSong(pArrangement, pFirst);
    QV_ASSERT(pDestination != nullptr);
    CUndoManager* pUndo = pDestination->GetRecordingManager();
    // A destination that does not record is pasted into directly, and the transaction calls are
    // skipped.
    if (pUndo != nullptr) {
        pUndo->BeginTransaction("Paste from Clipboard", 0);
    }
    try {
        // The clipboard's material, cut to the length of the destination range.
        const CConductor* pDestConductor = pDestination->GetConductor();
        const CLocation clipStart(0, m_start.m_offset);
        CLocation clipEnd;
        // The destination range sets how much is taken, whatever the copied length was. With the
        // clip's start at tick 480 and a destination range of 3840 ticks, the material ends at
        // tick 4320, which the clipboard's own conductor turns into a location.
        GetConductor()->TicksToLocation(GetConductor()->GetAbsoluteTicks(clipStart) +
                                            pDestConductor->GetAbsoluteTicks(to) -
                                            pDestConductor->GetAbsoluteTicks(from),
                                        clipEnd);
        const auto paste = [&](CTrack* pTarget, CTrack* pClip) {
            // The old content goes first, since the copy is written to the same range.
            pTarget->ClearRange(pUndo, pFilter, from, to, true);
            pTarget->CopyRangeFrom(pUndo, pFilter, pClip, false, true, false, -1, clipStart,
                                   clipEnd, from, from.m_nMeasure);
            // The first measure wholly after the range: an end at measure 6, offset 0, gives 6,
            // and an end at measure 6, offset 480, gives 7. It is not asked to be made when the
            // track has no such measure.
            const int nAfter = to.m_nMeasure + (to.m_offset.IsZero() ? 0 : 1);
            if (CTrackMeasure* pMeasure = pTarget->GetMeasure(nAfter, pUndo, false)) {
                pMeasure->SetKeyFlag(pUndo, 1);
            }
        };
        std::vector<CTrack*> clipTracks;
        POSITION pos = GetTrackList()->GetHeadPosition();
        while (pos != nullptr) {
            CTrack* pTrack = GetTrackList()->GetNext(pos);
            if (!pTrack->IsConductor()) {
                clipTracks.push_back(pTrack);
            }
        }
        // Needs both conductor material in the clipboard and the caller's wish. It runs before the
        // staves, and the clip's end is already fixed by then.
        if (m_bConductorMaterial != 0 && bConductor) {
            paste(pDestination->GetConductor(), GetConductor());
        }
        size_t i = 0;
        for (CTrack* pTarget : ClipboardStaffTracks(pArrangement, pFirst, pLast)) {
            // Surplus destination staves keep their content, neither cleared nor filled; surplus
            // clipboard tracks are left unused.
            if (i == clipTracks.size()) {
                break;
            }
            paste(pTarget, clipTracks[i++]);
        }
    } catch (const CNotationException&) {
        if (pUndo != nullptr) {
            pUndo->UndoAndDiscardLastTransaction();
        }
        return 0;
    }
    if (pUndo != nullptr) {
        pUndo->EndTransaction();
    }
    return 1;
}

bool CClipboard::HasNoTracks() const {
    // The conductor is in the track list and counts as one.
    return GetTrackList()->GetCount() <= 1;
}

int CClipboard::CopyTracksToSong(CSong* pSong) const {
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // No staff may outlive its track: the arrangements get staves for the new tracks below.
    for (CStaffArrangement* p = pSong->GetArrangementList()->GetFirst(); p != nullptr;
         p = p->GetNextArrangement()) {
        p->RemoveAllStaves(pUndo, true);
    }
    pSong->GetTrackList()->RemoveAllTracks(pUndo, true);
    // The song keeps its own conductor object and only takes over the content, which is why the
    // loop below skips the clipboard's conductor.
    pSong->GetConductor()->CopyFrom(GetConductor());
    POSITION pos = GetTrackList()->GetHeadPosition();
    while (pos != nullptr) {
        const CTrack* pTrack = GetTrackList()->GetNext(pos);
        if (pTrack->IsConductor()) {
            continue;
        }
        CTrack* pCopy = pSong->GetTrackList()->AddTrack(pUndo, true, nullptr, false);
        pCopy->CopyFrom(pTrack);
        pCopy->CopySettingsFrom(pUndo, pTrack, false);
    }
    // Runs last, when all the new tracks exist.
    pSong->SyncStaffArrangements(pUndo);
    return 1;
}

} // namespace QV
