// The note audition player: the editing tools sound the notes the user adds, selects or
// moves, each for a short time, on the track's own device, channel and sound, outside
// playback. A one-shot timer turns them off. Its id is kept: a new audition and the
// destructor kill a pending timer (waiting for a callback in flight), so no callback ever
// runs on a destroyed player.
#pragma once

#include "engine/midi/MidiMessages.h"
#include "engine/song/music/Location.h"
#include "platform/sync/Sync.h"

#include <atomic>
#include <vector>

namespace QV {

class CMidiDeviceConfig;
class CTrack;

// One note to sound: its track, where it stands, its pitch and velocity.
struct CAuditionNote {
    CTrack* pTrack = nullptr;
    CLocation location;
    int nPitch = 60;
    int nVelocity = 100;
};

class CNoteAuditionPlayer {
public:
    static constexpr int kToolDurationMs = 200;

    explicit CNoteAuditionPlayer(MidiSendCallback pSend);
    CNoteAuditionPlayer(const CNoteAuditionPlayer&) = delete;
    CNoteAuditionPlayer& operator=(const CNoteAuditionPlayer&) = delete;
    ~CNoteAuditionPlayer();

    void SetConfiguration(CMidiDeviceConfig* pConfig) { m_pConfig = pConfig; }
    void PlayNote(CTrack* pTrack, const CLocation& location, int nNote, int nVelocity,
                  int nVolumePercent, int nDurationMs);
    // The notes of one chord: the track's own bank and program, the key switch before
    // them, one timer for all.
    void PlayChord(const std::vector<CAuditionNote>& notes, int nVolumePercent, int nDurationMs);
    // Note heads of any tracks, each with its own sound.
    void PlayNoteHeads(const std::vector<CAuditionNote>& notes, int nVolumePercent,
                       int nDurationMs);
    // Note-offs for every sounding note.
    void ReleaseAll();
    int CountSounding();

private:
    struct Sounding {
        HMIDIOUT hOut = nullptr;
        int nChannel = 0;
        int nNote = 0;
    };
    // Steps 2 to 5 of sounding a note: false when it cannot sound.
    bool Resolve(CTrack* pTrack, const CLocation& location, HMIDIOUT& hOut, int& nChannel,
                 int& nKeySwitch, int& nBank, int& nProgram, bool bTrackSound);
    void Send(HMIDIOUT hOut, int nStatus, int nData1, int nData2);
    void StartTimer(int nDurationMs);
    void KillTimer();
    static void TimerProc(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1,
                          DWORD_PTR dw2);

    MidiSendCallback m_pSend = nullptr;
    CMidiDeviceConfig* m_pConfig = nullptr;
    CCriticalSection m_lock;
    std::vector<Sounding> m_sounding;
    std::atomic<UINT> m_nTimerId{0};
};

} // namespace QV
