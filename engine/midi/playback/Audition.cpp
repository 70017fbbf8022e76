/*
 * Sounds single notes, sets of note heads or chords for a short time and then releases them. Each
 * play call first silences the previous notes, works out port, channel and sound with Resolve,
 * sends the messages and starts a one-shot timer whose callback sends the note-offs. The list of
 * sounding notes is shared with that callback and guarded by the lock, while the timer id is
 * exchanged atomically outside it.
 */
#include "engine/midi/playback/Audition.h"

#include "engine/midi/playback/Playback.h"
#include "engine/midi/config/Config.h"
#include "engine/song/events/EventProgramChange.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Utility.h"
#include "engine/song/tracks/Track.h"

namespace QV {

CNoteAuditionPlayer::CNoteAuditionPlayer(MidiSendCallback pSend) : m_pSend(pSend) {}

CNoteAuditionPlayer::~CNoteAuditionPlayer() {
    // The callback reaches this object through a raw pointer, so the timer has to be gone before
    // the members are destroyed.
    KillTimer();
}

void CNoteAuditionPlayer::Send(HMIDIOUT hOut, int nStatus, int nData1, int nData2) {
    SendShortMessage(m_pSend, hOut, nStatus, nData1, nData2);
}

// Sends a note-off for each recorded note, with the channel in the low four bits of the status:
// channel 9 gives 0x89. It takes the lock itself and may run on an empty list. The timer is not
// cancelled here.
void CNoteAuditionPlayer::ReleaseAll() {
    CSingleLock lock(&m_lock);
    for (const Sounding& s : m_sounding) {
        Send(s.hOut, 0x80 | s.nChannel, s.nNote, 0);
    }
    m_sounding.clear();
}

int CNoteAuditionPlayer::CountSounding() {
    CSingleLock lock(&m_lock);
    return static_cast<int>(m_sounding.size());
}

void CNoteAuditionPlayer::TimerProc(UINT uTimerID, UINT, DWORD_PTR dwUser, DWORD_PTR,
                                    DWORD_PTR) {
    auto* pThis = reinterpret_cast<CNoteAuditionPlayer*>(dwUser);
    pThis->ReleaseAll();
    // A one-shot timer is gone once it fired: its id is forgotten (unless a newer one was
    // set) only when the notes are released. Until then a kill of it waits for this call,
    // so that the player is never freed under it; after, the player is no longer touched.
    UINT nExpected = uTimerID;
    pThis->m_nTimerId.compare_exchange_strong(nExpected, 0);
}

void CNoteAuditionPlayer::KillTimer() {
    // Never under the lock: a kill waits for a callback in flight, which takes it.
    const UINT nId = m_nTimerId.exchange(0);
    if (nId != 0) {
        timeKillEvent(nId);
    }
}

void CNoteAuditionPlayer::StartTimer(int nDurationMs) {
    KillTimer();
    // Zero and negative durations become 1 ms. The same value is passed as both the delay and the
    // resolution of the timer.
    const UINT nDelay = static_cast<UINT>(nDurationMs > 0 ? nDurationMs : 1);
    m_nTimerId.store(timeSetEvent(nDelay, nDelay, &CNoteAuditionPlayer::TimerProc,
                                  reinterpret_cast<DWORD_PTR>(this), TIME_ONESHOT));
}

// Finds where and how a note on this track sounds at the location. False means the note cannot be
// played, and the output values must then not be used. With bTrackSound the bank and program stay
// those of the track, but key switches and channel switches up to the location still apply.
bool CNoteAuditionPlayer::Resolve(CTrack* pTrack, const CLocation& location, HMIDIOUT& hOut,
                                  int& nChannel, int& nKeySwitch, int& nBank, int& nProgram,
                                  bool bTrackSound) {
    // 2. The track's device in the configuration, its port opened.
    if (m_pConfig == nullptr || pTrack == nullptr || !pTrack->ResolveDevice(m_pConfig, true)) {
        return false;
    }
    CMidiDevice* pDevice = pTrack->GetDevice();
    hOut = pDevice != nullptr ? pDevice->m_hOutput : nullptr;
    if (hOut == nullptr) {
        return false;
    }
    // 3. The sound at the location: the last sound changes at or before it.
    const CConductor* pConductor = pTrack->GetConductor();
    // Without a conductor the location counts as tick 0, so only sound changes at the very start
    // are seen.
    const int nTick = pConductor != nullptr ? pConductor->GetAbsoluteTicks(location) : 0;
    nKeySwitch = 0;
    int nSoundChannel = kNoChannel;
    nBank = pTrack->GetBank();
    nProgram = pTrack->GetProgram();
    // Stops at the first event after the tick, which relies on the track returning its events in
    // time order. Later changes overwrite earlier ones, so the last of each kind wins.
    for (CEvent* e = pTrack->GetNextEvent(nullptr); e != nullptr && e->GetTime() <= nTick;
         e = pTrack->GetNextEvent(e)) {
        if (!e->IsKindOf(RUNTIME_CLASS(CEventInstrumentSoundChange))) {
            continue;
        }
        const auto* p = static_cast<const CEventInstrumentSoundChange*>(e);
        switch (p->GetKind()) {
        case CEventInstrumentSoundChange::kKeySwitch:
            nKeySwitch = p->GetKey();
            break;
        case CEventInstrumentSoundChange::kChannelSwitch:
            nSoundChannel = p->GetChannel();
            break;
        case CEventInstrumentSoundChange::kBankProgram:
            // 5. The bank and program of the last change that sets them.
            if (!bTrackSound) {
                // Keeps the low 16 bits only; a bank of -1 would become 65535.
                nBank = p->GetBank() & 0xFFFF;
                nProgram = p->GetProgram();
            }
            break;
        default:
            break;
        }
    }
    // 4. The channel: the sound change's, the track's, or the device's first playback
    // channel.
    nChannel = nSoundChannel != kNoChannel ? nSoundChannel : pTrack->GetChannel(0);
    if (nChannel == kNoChannel) {
        const BOOL* pChannels = m_pConfig->GetDeviceChannels(pDevice);
        if (pChannels == nullptr) {
            return false;
        }
        // Channel 0 is the fallback if the device has none of its 16 channels switched on.
        nChannel = 0;
        for (int c = 0; c < 16; ++c) {
            if (pChannels[c]) {
                nChannel = c;
                break;
            }
        }
    }
    // Keeps the channel within 0 to 15, so that it cannot spill into the message type when
    // combined with the status byte: 16 becomes 0.
    nChannel &= 15;
    return true;
}

void CNoteAuditionPlayer::PlayNote(CTrack* pTrack, const CLocation& location, int nNote,
                                   int nVelocity, int nVolumePercent, int nDurationMs) {
    PlayNoteHeads({CAuditionNote{pTrack, location, nNote, nVelocity}}, nVolumePercent,
                  nDurationMs);
}

// Resolves each note by itself, so the notes may come from different tracks and ports. A note that
// cannot be resolved is skipped and the rest still sound.
void CNoteAuditionPlayer::PlayNoteHeads(const std::vector<CAuditionNote>& notes,
                                        int nVolumePercent, int nDurationMs) {
    // Called before the block below, because it takes the same lock.
    ReleaseAll();
    bool bAny = false;
    {
        CSingleLock lock(&m_lock);
        for (const CAuditionNote& note : notes) {
            HMIDIOUT hOut = nullptr;
            int nChannel = 0, nKeySwitch = 0, nBank = 0, nProgram = 0;
            if (!Resolve(note.pTrack, note.location, hOut, nChannel, nKeySwitch, nBank,
                         nProgram, false)) {
                continue;
            }
            SendBankAndProgramChange(note.pTrack->GetDevice(), hOut, nBank, nChannel, nProgram,
                                     m_pSend);
            // A key switch is sent as a brief note-on and note-off ahead of the real note and is
            // not recorded as sounding, since it is already released.
            if (nKeySwitch > 0) {
                Send(hOut, 0x90 | nChannel, nKeySwitch, 64);
                Send(hOut, 0x80 | nChannel, nKeySwitch, 64);
            }
            // The pitch is recorded with the same mask as in the note-on, so the later note-off
            // matches: 130 is both played and released as 2.
            m_sounding.push_back({hOut, nChannel, note.nPitch & 127});
            Send(hOut, 0x90 | nChannel, note.nPitch & 127,
                 ScaleVelocity(note.nVelocity, nVolumePercent));
            bAny = true;
        }
    }
    // If no note could be played, there is nothing to release and no timer is started.
    if (bAny) {
        StartTimer(nDurationMs);
    }
}

// Plays all notes on one port and channel, taken from the first note's track and location; the
// tracks and locations of the others are ignored. Bank and program are the track's own, unlike in
// PlayNoteHeads. An empty chord only silences what was sounding.
void CNoteAuditionPlayer::PlayChord(const std::vector<CAuditionNote>& notes, int nVolumePercent,
                                    int nDurationMs) {
    ReleaseAll();
    if (notes.empty()) {
        return;
    }
    HMIDIOUT hOut = nullptr;
    int nChannel = 0, nKeySwitch = 0, nBank = 0, nProgram = 0;
    CTrack* pTrack = notes.front().pTrack;
    if (!Resolve(pTrack, notes.front().location, hOut, nChannel, nKeySwitch, nBank, nProgram,
                 true)) {
        return;
    }
    if (nKeySwitch > 0) {
        Send(hOut, 0x90 | nChannel, nKeySwitch, 64);
        Send(hOut, 0x80 | nChannel, nKeySwitch, 64);
    }
    SendBankAndProgramChange(pTrack->GetDevice(), hOut, nBank, nChannel, nProgram, m_pSend);
    {
        // The lock covers the whole chord, so a callback cannot release part of it while notes are
        // still being added.
        CSingleLock lock(&m_lock);
        for (const CAuditionNote& note : notes) {
            m_sounding.push_back({hOut, nChannel, note.nPitch & 127});
            Send(hOut, 0x90 | nChannel, note.nPitch & 127,
                 ScaleVelocity(note.nVelocity, nVolumePercent));
        }
    }
    StartTimer(nDurationMs);
}

} // namespace QV
