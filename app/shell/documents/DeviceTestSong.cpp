/*
 * Builds the device test song in memory from the default song, adding the 4/4 measures and turning
 * the note table into notes on the first track that is not the conductor.
 */
#include "app/shell/documents/DeviceTestSong.h"

#include "engine/song/Trcklist.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/measures/Trmsslic.h"
#include "engine/song/music/Location.h"
#include "engine/song/tracks/Track.h"

#include <memory>

QV::CSong* CreateDeviceTestSong(QV::CSong::BeforeCommandCallback pBefore,
                                QV::CSong::AfterCommandCallback pAfter, void* pArgument,
                                CUndoManager* pUndo) {
    // The default song gives the page layout and the one track of a new song.
    std::unique_ptr<QV::CSong> song(QV::CSong::LoadDefaultSong(pBefore, pAfter, pArgument, pUndo));
    if (!song) {
        return nullptr;
    }
    // Undo is off while the song is built, so the building steps are not recorded; the earlier
    // state comes back at the end.
    const BOOL bOld = song->EnableUndo(FALSE);
    song->SetTitle(nullptr, "MIDI Device Test");
    QV::CConductor* pConductor = song->GetConductor();
    static constexpr QV::METER k4over4 = QV::METER::FromGroups(4, 0, 0, 0, 4);
    pConductor->AppendMeasures(nullptr, kDeviceTestMeasures, true, &k4over4, nullptr);
    QV::CTrackList* pTracks = song->GetTrackList();
    POSITION pos = nullptr;
    QV::CTrack* pTrack = pTracks->GetFirstTrack(pos);
    while (pTrack != nullptr && pTrack->IsConductor()) {
        pTrack = pTracks->GetNextTrack(pos);
    }
    // A default song with no track besides the conductor gets a new one here.
    if (pTrack == nullptr) {
        pTrack = pTracks->AddTrack(nullptr, true, nullptr, false);
    }
    pTrack->GetMeasure(kDeviceTestMeasures - 1, nullptr, true);
    for (const CDeviceTestNote& note : kDeviceTestNotes) {
        // The table counts ticks within a measure, the notes need absolute ticks. A chord note {1,
        // 0, 1920, 60} starts at 4 * 480 = 1920 and is released at 3840.
        const int nAttack = pConductor->GetAbsoluteTicks(QV::CLocation(note.nMeasure, note.nStart));
        QV::CLocation release;
        pConductor->TicksToLocation(nAttack + note.nLength, release);
        pTrack->GetMeasure(note.nMeasure, nullptr, false)
            ->FindOrCreateSlice(QV::TIMEVALUE(note.nStart), nullptr, true, false)
            ->AddNewNote(nullptr, release, 0, note.nPitch, nAttack, kDeviceTestVelocity,
                         nAttack + note.nLength, 64);
    }
    song->RewriteInitialVolumes(nullptr);
    song->SyncStaffArrangements(nullptr);
    song->EnableUndo(bOld);
    song->SetModified(false);
    song->ClearModifiedSinceAutoSave();
    // The caller owns the song from here; until now the unique_ptr would have deleted it if a step
    // had thrown.
    return song.release();
}
