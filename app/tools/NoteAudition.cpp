/*
 * Sounds notes for the editing tools at the playback volume: AuditionNote wraps one note in a list
 * for AuditionNotes, which gives the list to g_toolAudition when that is set and otherwise to one
 * shared player.
 */
#include "app/tools/NoteAudition.h"

#include "app/shell/program/QLApp.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/AppCallbacks.h"
#include "app/shell/services/AppMidiDevices.h"

#include <memory>

std::function<void(const std::vector<QV::CAuditionNote>&, int, int)> g_toolAudition;

namespace {

QV::CNoteAuditionPlayer& Player() {
    // Made at the first audition and then kept, so later auditions go through the same player.
    static QV::CNoteAuditionPlayer player(AppSendProc);
    return player;
}

} // namespace

int GetToolPlaybackVolume() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->m_nPlaybackVolume : 50;
}

void AuditionNotes(const std::vector<QV::CAuditionNote>& notes, int nDurationMs) {
    if (notes.empty())
        return;
    const int nVolume = GetToolPlaybackVolume();
    if (g_toolAudition) {
        g_toolAudition(notes, nVolume, nDurationMs);
        return;
    }
    QV::CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    if (pConfig == nullptr)
        return;
    QV::CNoteAuditionPlayer& player = Player();
    // Set before each audition, so a changed device configuration applies from the next note on.
    player.SetConfiguration(pConfig);
    player.PlayNoteHeads(notes, nVolume, nDurationMs);
}

void AuditionNote(QV::CTrack* pTrack, const QV::CLocation& location, int nPitch, int nVelocity,
                  int nDurationMs) {
    if (pTrack == nullptr)
        return;
    AuditionNotes({QV::CAuditionNote{pTrack, location, nPitch, nVelocity}}, nDurationMs);
}
