// Standard MIDI File reading and writing.
//
// CMidiFile reads the chunks of a Standard MIDI File (also inside a RIFF "RMID" file) and
// hands every item to a virtual callback, with every time also rescaled to 480 ticks per
// quarter note; the importer overrides the callbacks to build a song. The writer produces
// the header chunk and one track chunk per track; a subclass overrides WriteTrack and
// PutChar, and the events write their own bytes through the Write... operations.
//
// Every failure raises QV::CNotationException through QV::ThrowNotationError with one of
// the codes below.
#pragma once

#include "platform/core/Types.h"

#include <cstddef>
#include <vector>

class CFile;

namespace QV {

class CMidiDeviceConfig;

// Error codes of the reader and the writer (the texts are in MidiFile.cpp).
enum EMidiFileError {
    kMidiErrEndNotFound = 902,      // the input ends inside a chunk
    kMidiErrBadTrackData = 903,     // more bytes than the chunk holds; a division of 0
    kMidiErrNoBeginning = 904,      // the input ends before four bytes
    kMidiErrRiffNotRmid = 905,      // "RIFF" without "RMID"
    kMidiErrRiffNoData = 906,       // "RMID" without "data"
    kMidiErrRiffNoMThd = 907,       // RIFF data that does not begin with "MThd"
    kMidiErrNoMThd = 908,           // no "MThd" found: the input is not a MIDI file
    kMidiErrNoContinuation = 909,   // a continued system-exclusive message not followed by 0xF7
    kMidiErrRunningStatus = 910,    // a data byte before any status
    kMidiErrUnexpectedByte = 911,   // a system status other than 0xF0, 0xF7, 0xFF
    kMidiErrNoPutChar = 912,        // writing without a byte output
    kMidiErrNoWriteTrack = 913,     // writing without a track writer
    kMidiErrNoGetChar = 914,        // reading without a byte input
    kMidiErrTimeTooLate = 915,      // an event later than the last tick a song holds
    kMidiErrChannelDataCount = 917, // a channel event with an impossible data count
    kMidiErrEventLength = 918,      // a meta or system-exclusive event with an impossible length
};

class CMidiFile {
public:
    CMidiFile();
    CMidiFile(const CMidiFile&) = delete;
    CMidiFile& operator=(const CMidiFile&) = delete;
    virtual ~CMidiFile();

    // ---- Reading: ReadHeader once, then ReadTrack until it answers 0.

    void ReadHeader();
    // 1 after a track, 0 when no further track chunk follows. Chunks of other kinds
    // before a track chunk are skipped by their length.
    int ReadTrack();

    // Makes the reader take its bytes from this block instead of GetChar. The block must
    // stay valid while reading; null returns to GetChar.
    void SetInputBuffer(const BYTE* pData, size_t nSize);

    // ---- Callbacks, in the order the reader knows them. The defaults do nothing unless
    // noted. Ticks are in m_nTick (480 per quarter) and m_nFileTick (the file's).

    // The next byte 0..255, or -1 at the end of the input. The default fails with 914.
    virtual int GetChar();
    virtual void Header(int format, int nTracks, int division);
    // fps as stored (24, 25, 29 or 30).
    virtual void HeaderSMPTE(int format, int nTracks, int fps, int ticksPerFrame);
    virtual void TrackStart();
    virtual void TrackEnd();
    // Dispatches to the operations below by the status's high nibble.
    virtual void ChannelMessage(int status, int data1, int data2);
    virtual void NoteOn(int channel, int pitch, int velocity); // velocity 0 as it is
    virtual void NoteOff(int channel, int pitch, int velocity);
    virtual void KeyPressure(int channel, int pitch, int pressure);
    virtual void ControlChange(int channel, int controller, int value);
    virtual void PitchBend(int channel, int low7, int high7);
    virtual void ProgramChange(int channel, int program);
    virtual void ChannelPressure(int channel, int pressure);
    // data begins with 0xF0; length counts it.
    virtual void SysEx(int length, const BYTE* data, int* pValue);
    // Setting *pPassOn hands the message on to OtherMeta (0x7F) with *pValue.
    virtual void SequencerSpecific(int length, const BYTE* data, BOOL* pPassOn, int* pValue);
    virtual void SequenceNumber(int number);
    // type 1..6; text is a zero-terminated copy of the event's data.
    virtual void Text(int type, const char* text);
    virtual void EndOfTrack();
    virtual void TimeSignature(int numerator, int denominatorPower, int clocksPerClick,
                               int thirtySecondsPerQuarter);
    // Never called by the reader.
    virtual void SmpteOffset(int hours, int minutes, int seconds, int frames, int subframes);
    virtual void Tempo(int microsecondsPerQuarter);
    // sharpsFlats as a signed byte (negative: flats).
    virtual void KeySignature(int sharpsFlats, int mode);
    // An 0xF7 escape that does not continue a system-exclusive message.
    virtual void Escape(int length, const BYTE* data);
    virtual void OtherMeta(int type, int length, const BYTE* data, int value);

    // ---- Writing

    // Writes the header chunk, then WriteTrackChunk for each index 0 .. nTracks - 1. The
    // bytes go out through PutChar; pFile is where they land, used to patch the lengths.
    void WriteFile(int format, int nTracks, int division, CFile* pFile, CMidiDeviceConfig* pConfig);
    void WriteTrackChunk(int index, CFile* pFile, CMidiDeviceConfig* pConfig);

    // Writes the events of one track. The default fails with 913.
    virtual void WriteTrack(int index, CMidiDeviceConfig* pConfig);
    // Writes one byte. The default fails with 912.
    virtual int PutChar(int c);

    // Event writers; each tick is in 480ths of a quarter. A negative tick counts as 0, and
    // an event before the previous one of the track is written at the previous one's time.
    void WriteNoteOn(int tick, int channel, int pitch, int velocity);
    void WriteNoteOff(int tick, int channel, int pitch, int velocity);
    void WriteController(int tick, int channel, int controller, int value);
    void WriteControllerPair(int tick, int channel, int controller1, int controller2, int value1,
                             int value2);
    void WritePitchBend(int tick, int channel, int low7, int high7);
    void WriteProgram(int tick, int channel, int program);
    // bankMode: a device's bank-select mode, 0 normal (controllers 0 and 32), 1 controller 0
    // only, 2 controller 32 only, 3 bank chosen by a program from 100 to 127, 4 none. The
    // bank select is written when bank differs from unchangedBank.
    void WriteProgramChange(int tick, int channel, int bankMode, int unchangedBank, int bank,
                            int program);
    void WriteTempo(int tick, int microsecondsPerQuarter);
    // kind 4 means flats; the mode byte is always 0.
    void WriteKeySignature(int tick, int accidentalCount, int kind);
    void WriteMetaEvent(int tick, int type, const BYTE* data, int length);
    // message holds its own leading 0xF0.
    void WriteSysEx(int tick, const BYTE* message, int length);

    // Lower level.
    void WriteChannelEvent(int tick, int status, int channel, const BYTE* data, int count);
    void WriteVarLen(DWORD value);
    void Write32(DWORD value);
    void Write16(int value);
    void PutByte(int c);
    void WriteHeaderChunk(int format, int nTracks, int division);

    // The text of one of the reader's or the writer's errors; null for another code.
    static const char* GetErrorText(int code);

protected:
    // Reading helpers.
    bool ReadChunkId(char id[4]);
    bool ExpectChunkId(const char* id);
    int ReadByte();
    int ReadVarLen(int* pByteCount = nullptr);
    int Read32();
    int Read32LE();
    int Read16();
    void DispatchMeta(int type);
    void DeliverSysEx();
    [[noreturn]] void BadByte(int c);
    void AddMessageByte(int c);
    [[noreturn]] void Error(int code, const char* text);

    BOOL m_bContinuationAllowed = FALSE; // an F0 message without F7 is continued by F7 packets
    int m_nDivision = 480;               // ticks per quarter note of the file
    LONGLONG m_nFileTick = 0;            // the current event's time in file ticks
    int m_nTick = 0;                     // the same at 480 per quarter note
    int m_nBytesLeft = 0;                // in the current chunk (reading)
    int m_nBytesWritten = 0;             // into the current track chunk (writing)
    std::vector<BYTE> m_message;         // data of the current system-exclusive or meta event
    int m_nPrevWriteTick = 0;            // of the last event written in the current track

private:
    int NextByte();
    bool FindTrackChunk();
    bool SkipInput(DWORD count);
    int ReadVarLenFrom(int c, int* pByteCount);
    int ReadEventLength(int c);
    // A data byte of a channel message, or -1 when the byte is a status byte: the message
    // ends there, and the byte begins the next event (at the same time).
    int ReadDataByte();
    void ReadEvent();
    void ReadSysExEvent();
    void ReadEscapeEvent(int firstLengthByte);
    void ReadMetaEvent();
    void RescaleTick();
    void WriteDelta(int tick);

    int m_nRunningStatus = 0;
    int m_nPendingStatus = -1; // a status byte met inside a channel message, or -1
    BOOL m_bContinuationPending = FALSE;
    int m_nLastByte = -1; // the last byte that ReadByte answered
    const BYTE* m_pInput = nullptr;
    size_t m_nInputSize = 0;
    size_t m_nInputPos = 0;
};

} // namespace QV
