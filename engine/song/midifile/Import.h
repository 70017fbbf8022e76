// Reading a Standard MIDI File into a song.
//
// CImportMidiFile is the MIDI file reader specialised to build a song: it creates the
// tracks (one per track chunk; in a format-0 file one per channel, plus a "Lyrics" track
// for every lyric of the file), fills them through record event inserters, builds the
// conductor's measures from the time signatures, puts tempo, key-signature, marker and
// chord-name events into the conductor, takes the copyright and the track names, knows
// karaoke files and the XF texts and chords, and keeps every meta event it does not
// interpret as a pass-through event.
//
// The caller removes the song's tracks but the conductor, constructs the importer, calls
// ReadHeader, then ReadTrack until it answers 0, then Finish. Reading errors end the
// import with the reader's numbered errors; what was built stays in the song until the
// command around the import rolls back. Every change goes through the song's undoable
// operations, with the song's recording manager (none while recording is off).
#pragma once

#include "engine/song/midifile/MidiFile.h"
#include "engine/song/music/Notedefs.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CFile;
class CUndoManager;

namespace QV {

class CConductor;
class CEvent;
class CEventStream;
class CRecordEventInserter;
class CSong;
class CTempoContext;
class CTrack;
class CTrackList;
struct CPendingNotes;

// The text of a format-0 file's lyrics track.
extern const char* const g_szImportLyricsTrackName;

// The text of an XF chord: root byte (letter in the low 3 bits, accidental in the high
// nibble) and chord type byte.
std::string FormatXFChordName(int rootByte, int typeByte);

class CImportMidiFile : public CMidiFile {
public:
    // The conductor of the list's song is reset for the import. pPending is cleared when
    // each track is finished (it may be null). Without bImportMeters, time signatures are
    // ignored. bKaraoke: the file is known to be a karaoke file; the text
    // "@KMIDI KARAOKE FILE" also makes it one. The whole of pFile's remaining content is
    // read at once.
    CImportMidiFile(CFile* pFile, CTrackList* pTrackList, CPendingNotes* pPending,
                    BOOL bImportMeters, BOOL bKaraoke);
    ~CImportMidiFile() override;

    // Finishes every track of the list but the conductor: deletes the empty ones, closes
    // the lyrics, covers the last event with measures, deletes unended notes and names
    // the unnamed tracks.
    void Finish();
    void FinishTrack(CTrack* pTrack);
    // One more line of the song's other information.
    void AppendOtherInformation(CUndoManager* pUndo, const std::string& line);

    BOOL IsKaraoke() const { return m_bKaraoke; }
    int GetFormat() const { return m_nFormat; }

    // ---- The reader's callbacks
    int GetChar() override;
    int PutChar(int c) override;
    void Header(int format, int nTracks, int division) override;
    void HeaderSMPTE(int format, int nTracks, int fps, int ticksPerFrame) override;
    void TrackStart() override;
    void TrackEnd() override;
    void ChannelMessage(int status, int data1, int data2) override;
    void SysEx(int length, const BYTE* data, int* pValue) override;
    void SequencerSpecific(int length, const BYTE* data, BOOL* pPassOn, int* pValue) override;
    void Text(int type, const char* text) override;
    void TimeSignature(int numerator, int denominatorPower, int clocksPerClick,
                       int thirtySecondsPerQuarter) override;
    void Tempo(int microsecondsPerQuarter) override;
    void KeySignature(int sharpsFlats, int mode) override;
    void OtherMeta(int type, int length, const BYTE* data, int value) override;

private:
    CUndoManager* Undo() const;
    // A new track at the end of the list, without a name, with an inserter of its own.
    CTrack* AddImportTrack(CRecordEventInserter** ppInserter);
    CRecordEventInserter* InserterOf(CTrack* pTrack) const;
    // Format 0: the inserter of the channel's track, made with its track when missing.
    CRecordEventInserter* ChannelInserter(int channel);
    // The inserter that channel messages on the channel go to.
    CRecordEventInserter* InserterForChannel(int channel);
    // Measures of the current meter up to the last whole measure at or before the tick.
    void AppendMeasuresUpTo(int tick);
    // The time signatures read, in the order of the file, up to the last event of the
    // tracks: a time signature after every event makes no measures.
    void ApplyMeterChanges(int nLastEventTick);
    void AppendMeasures(int count);
    // Track programs follow the program changes of their channel. Each change is only
    // noted; a track takes the last one of its channel when it leaves the channel and when
    // the import finishes, so that a change never walks every track.
    void MoveTrackToChannel(CTrack* pTrack, int channel);
    void SettleProgram(CTrack* pTrack);
    void AddPassThrough(CTrack* pTrack, int type, const BYTE* data, int length);
    // A text that is no lyric, kept as it came so that it is written back.
    void KeepText(int tick, int type, const std::string& text);
    void AddLyric(int tick, const char* text);
    // The texts waiting after a karaoke header line, as lyrics (bHeader false) or as kept
    // texts of the header.
    void SettleHeaderCandidates(bool bHeader);
    void PlaceHeldTexts();
    void TakeXFInfo(const char* text, bool bHeader);
    void AddChordName(int rootByte, int typeByte);

    std::vector<BYTE> m_input; // the file's bytes
    CFile* m_pFile = nullptr;
    CSong* m_pSong = nullptr;
    CTrackList* m_pTrackList = nullptr;
    CRecordEventInserter* m_pChannelInserters[16] = {};
    CConductor* m_pConductor = nullptr;
    BOOL m_bImportMeters = FALSE;
    std::unique_ptr<CTempoContext> m_pTempoContext;
    METER m_currentMeter;
    METER m_currentGrouping;
    int m_nConductorEndTick = 0;
    int m_nConductorMeasureCount = 0;
    int m_nFormat = 1;
    CTrack* m_pCurrentTrack = nullptr;
    CEventStream* m_pConductorStream = nullptr;
    CPendingNotes* m_pPending = nullptr;
    int m_nProgramSerial = 0;            // the number of program changes read
    int m_channelProgram[16] = {};       // the last program change of each channel
    int m_channelProgramSerial[16] = {}; // and its number (0: none yet)
    // The number of program changes read when the track joined its channel.
    std::unordered_map<CTrack*, int> m_programJoined;
    BOOL m_bKaraoke = FALSE;
    CRecordEventInserter* m_pCurrentInserter = nullptr;
    CTrack* m_pLyricsTrack = nullptr;
    CEventStream* m_pLyricsStream = nullptr;
    CRecordEventInserter* m_pLyricsInserter = nullptr;
    CEvent* m_pAnchor = nullptr;
    bool m_bKeySeen = false;
    struct SMeterChange {
        int tick;
        METER meter;
    };
    std::vector<SMeterChange> m_meterChanges;
    // The text events of a single-track file that are no lyrics, until the track of its
    // music is known.
    struct SHeldText {
        int tick;
        std::string text;
        int type = 1; // a text event
    };
    std::vector<SHeldText> m_heldTexts;
    // A karaoke file's header is its "@" lines; a plain text at the time of the "@" line
    // before it, and followed by another one, stands among them (a remark such as the
    // song's duration) and is kept as a text, not sung. The texts since the last "@" line,
    // at its time, wait here until the next text tells which they are.
    std::vector<SHeldText> m_headerCandidates;
    bool m_bAfterHeaderLine = false;
    int m_nHeaderLineTick = 0;
    // Every inserter, by the track it fills.
    std::map<CTrack*, std::unique_ptr<CRecordEventInserter>> m_inserters;
};

} // namespace QV
