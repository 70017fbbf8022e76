// Writing a song as a Standard MIDI File: format 1, 480 ticks per quarter note, the
// conductor's track first (copyright, tempo, key and time signatures), then one track
// per staff of a staff arrangement.
//
// Every event writes its own bytes. What the writing needs of the song (lyric events
// from the lyric engravings, key-signature events from the measures' keys) is made
// inside a transaction that is undone afterwards, also when writing fails, so saving
// leaves the song as it was; a song without undo history is prepared under a manager
// of the writer's own.
#pragma once

#include "engine/song/midifile/MidiFile.h"

#include <vector>

class CFile;

namespace QV {

class CMidiDeviceConfig;
class CSong;
class CStaffArrangement;
class CTrack;
class CTrackList;
struct METER;

// Writes the song through the arrangement's staves. *pChannelShortage (when given) tells
// whether tracks without a channel had to share channel 1 because every other channel
// was taken. File errors raise the file layer's exceptions, engine errors the engine's.
void SaveMidiFile(CStaffArrangement* pArrangement, CSong* pSong, CFile* pFile,
                  CMidiDeviceConfig* pConfig, bool* pChannelShortage);

class CSaveMidiFile : public CMidiFile {
public:
    // Marks the channels held by the song's tracks as taken and clears the sent marks of
    // the named system-exclusive batches.
    CSaveMidiFile(CStaffArrangement* pArrangement, CSong* pSong, CFile* pFile);

    // The conductor's track and one per staff that does not show the conductor, each
    // staff once in the arrangement's order, hidden ones included.
    int GetTrackCount() const { return static_cast<int>(m_staffTracks.size()) + 1; }
    bool IsChannelShortage() const { return m_bChannelShortage; }

    int PutChar(int c) override;
    // Index 0: the conductor; index i: the track of the i-th staff.
    void WriteTrack(int index, CMidiDeviceConfig* pConfig) override;
    void WriteConductorTrack(CMidiDeviceConfig* pConfig);
    void WriteStaffTrack(CTrack* pTrack, CMidiDeviceConfig* pConfig);
    // The song's copyright (when it has one) as a copyright meta event at 0.
    void WriteCopyright();
    // A time signature meta event: the numerator, the denominator as its power of two (a
    // denominator that is no power of two as 0), 24 clocks per click, 8 32nds per quarter.
    void WriteTimeSignature(int tick, const METER& meter);

private:
    // The first free channel other than the drum channel, or channel 0 (and the shortage
    // flag) when none is left.
    int TakeFreeChannel();

    CStaffArrangement* m_pArrangement = nullptr;
    CSong* m_pSong = nullptr;
    CTrackList* m_pTrackList = nullptr;
    CFile* m_pFile = nullptr;
    bool m_bChannelInUse[16] = {};
    bool m_bChannelShortage = false;
    std::vector<CTrack*> m_staffTracks;
};

} // namespace QV
