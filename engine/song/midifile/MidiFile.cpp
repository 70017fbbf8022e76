// Standard MIDI File reading and writing.
#include "engine/song/midifile/MidiFile.h"

#include "engine/song/runtime/Engine.h"
#include "platform/core/File.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace QV {

namespace {

// The texts of the reader's and the writer's errors.
struct SMidiErrorText {
    int code;
    const char* text;
};

// ErrorText looks these up by code, so the order is free and several codes may share a text. The
// text of kMidiErrUnexpectedByte is a printf format that BadByte fills in; GetErrorText returns it
// unfilled.
constexpr SMidiErrorText kErrorTexts[] = {
    {kMidiErrEndNotFound, "Normal end of MIDI file not found"},
    {kMidiErrBadTrackData, "Bad track data in MIDI file"},
    {kMidiErrNoBeginning, "Normal beginning of MIDI file not found"},
    {kMidiErrRiffNotRmid, "Normal beginning of MIDI file not found"},
    {kMidiErrRiffNoData, "Invalid RIFF-MIDI file header: missing 'data' chunk id"},
    {kMidiErrRiffNoMThd, "Invalid RIFF MIDI file header: missing MThd chunk id"},
    {kMidiErrNoMThd, "Invalid MIDI file header: missing MThd chunk id"},
    {kMidiErrNoContinuation, "MIDI file missing continuation of SysEx data"},
    {kMidiErrRunningStatus, "MIDI file contains unexpected running status"},
    {kMidiErrUnexpectedByte, "MIDI file contains unexpected byte: 0x%02x"},
    {kMidiErrNoPutChar, "Internal error: PutChar called without overriding WriteTrack()"},
    {kMidiErrNoWriteTrack, "Internal error: WriteTrack called without overriding WriteTrack()"},
    {kMidiErrNoGetChar, "internal error reading MIDI file"},
    {kMidiErrTimeTooLate, "MIDI file contains an event too late for a song"},
    {kMidiErrChannelDataCount, "internal error reading MIDI file"},
    {kMidiErrEventLength, "internal error reading MIDI file"},
};

// Answers null for a code that is not in the table. The calls to Error pass the result straight
// on, so a new code needs an entry above.
const char* ErrorText(int code) {
    for (const SMidiErrorText& e : kErrorTexts) {
        if (e.code == code) {
            return e.text;
        }
    }
    return nullptr;
}

// The song's resolution. RescaleTick converts the file's times to it.
constexpr int kTicksPerQuarter = 480;
constexpr int kMessageGrowBytes = 1024;
constexpr int kImpossibleCount = INT_MAX;
// The largest delta time of four bytes.
constexpr int kLargestDelta = 0x0FFFFFFF;

// Status bytes.
constexpr int kNoteOff = 0x80;
constexpr int kNoteOn = 0x90;
constexpr int kKeyPressure = 0xA0;
constexpr int kController = 0xB0;
constexpr int kProgram = 0xC0;
constexpr int kChannelPressure = 0xD0;
constexpr int kPitchBend = 0xE0;
constexpr int kSysEx = 0xF0;
// This value has two roles: as a status byte it starts an escape event or the continuation of a
// system-exclusive message, and as the last data byte it marks such a message as complete.
constexpr int kEscape = 0xF7;
constexpr int kMeta = 0xFF;

// Meta event types.
constexpr int kMetaSequenceNumber = 0x00;
constexpr int kMetaFirstText = 0x01;
// Text types above this one, such as 0x07, do not reach Text; DispatchMeta hands them to
// OtherMeta.
constexpr int kMetaLastText = 0x06;
constexpr int kMetaEndOfTrack = 0x2F;
constexpr int kMetaTempo = 0x51;
constexpr int kMetaTimeSignature = 0x58;
constexpr int kMetaKeySignature = 0x59;
constexpr int kMetaSequencerSpecific = 0x7F;

// Bank-select modes of a device.
constexpr int kBankModeNormal = 0;
constexpr int kBankModeController0 = 1;
constexpr int kBankModeController32 = 2;
constexpr int kBankModePatch100 = 3;
// The kind of key signature for which WriteKeySignature makes the accidental count negative.
constexpr int kKindFlats = 4;

bool SameId(const char id[4], const char* wanted) {
    // The id has no terminating zero, so exactly four bytes are compared.
    return std::memcmp(id, wanted, 4) == 0;
}

} // namespace

CMidiFile::CMidiFile() {
    m_message.reserve(kMessageGrowBytes);
}

CMidiFile::~CMidiFile() = default;

const char* CMidiFile::GetErrorText(int code) {
    return ErrorText(code);
}

// Leaves by an exception. The reader depends on this: no caller checks for an error afterwards,
// and the default GetChar and PutChar have no value to return.
void CMidiFile::Error(int code, const char* text) {
    ThrowNotationError(code, text);
}

// The bytes are not copied, so the buffer must outlive the reading. With a null pointer the size
// counts as 0 and NextByte goes back to asking GetChar.
void CMidiFile::SetInputBuffer(const BYTE* pData, size_t nSize) {
    m_pInput = pData;
    m_nInputSize = pData ? nSize : 0;
    m_nInputPos = 0;
}

// ---------------------------------------------------------------- default callbacks

int CMidiFile::GetChar() {
    Error(kMidiErrNoGetChar, ErrorText(kMidiErrNoGetChar));
}

void CMidiFile::Header(int, int, int) {}
void CMidiFile::HeaderSMPTE(int, int, int, int) {}
void CMidiFile::TrackStart() {}
void CMidiFile::TrackEnd() {}

// Splits a raw message into its kind and channel: status 0x93 calls NoteOn for channel 3. A
// subclass that overrides this method gets the raw message instead, and the callbacks per kind run
// only if it calls them itself. A note-on with velocity 0 is passed on as a note-on.
void CMidiFile::ChannelMessage(int status, int data1, int data2) {
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
    case kNoteOff:
        NoteOff(channel, data1, data2);
        break;
    case kNoteOn:
        NoteOn(channel, data1, data2);
        break;
    case kKeyPressure:
        KeyPressure(channel, data1, data2);
        break;
    case kController:
        ControlChange(channel, data1, data2);
        break;
    case kProgram:
        ProgramChange(channel, data1);
        break;
    case kChannelPressure:
        ChannelPressure(channel, data1);
        break;
    case kPitchBend:
        PitchBend(channel, data1, data2);
        break;
    default:
        break;
    }
}

void CMidiFile::NoteOn(int, int, int) {}
void CMidiFile::NoteOff(int, int, int) {}
void CMidiFile::KeyPressure(int, int, int) {}
void CMidiFile::ControlChange(int, int, int) {}
void CMidiFile::PitchBend(int, int, int) {}
void CMidiFile::ProgramChange(int, int) {}
void CMidiFile::ChannelPressure(int, int) {}
void CMidiFile::SysEx(int, const BYTE*, int*) {}
void CMidiFile::SequencerSpecific(int, const BYTE*, BOOL*, int*) {}
void CMidiFile::SequenceNumber(int) {}
void CMidiFile::Text(int, const char*) {}
void CMidiFile::EndOfTrack() {}
void CMidiFile::TimeSignature(int, int, int, int) {}
void CMidiFile::SmpteOffset(int, int, int, int, int) {}
void CMidiFile::Tempo(int) {}
void CMidiFile::KeySignature(int, int) {}
void CMidiFile::Escape(int, const BYTE*) {}
void CMidiFile::OtherMeta(int, int, const BYTE*, int) {}

// A subclass that writes files must override this and PutChar; one that only reads can leave both
// as they are.
void CMidiFile::WriteTrack(int, CMidiDeviceConfig*) {
    Error(kMidiErrNoWriteTrack, ErrorText(kMidiErrNoWriteTrack));
}

int CMidiFile::PutChar(int) {
    Error(kMidiErrNoPutChar, ErrorText(kMidiErrNoPutChar));
}

// ---------------------------------------------------------------- reading: bytes

int CMidiFile::NextByte() {
    if (m_pInput) {
        // The end of the input is reported as -1 here, while ReadByte turns it into an error.
        // Bytes taken here are not counted against m_nBytesLeft, which is why chunk ids are read
        // this way: they stand outside any chunk's length.
        return m_nInputPos < m_nInputSize ? m_pInput[m_nInputPos++] : -1;
    }
    return GetChar();
}

bool CMidiFile::ReadChunkId(char id[4]) {
    for (int i = 0; i < 4; ++i) {
        const int c = NextByte();
        if (c < 0) {
            return false;
        }
        id[i] = static_cast<char>(c);
    }
    return true;
}

bool CMidiFile::ExpectChunkId(const char* wanted) {
    char id[4];
    return ReadChunkId(id) && SameId(id, wanted);
}

// The chunk's length is checked before the byte is taken, so reading past a chunk never
// consumes the id of the chunk that follows.
int CMidiFile::ReadByte() {
    if (m_nBytesLeft <= 0) {
        Error(kMidiErrBadTrackData, ErrorText(kMidiErrBadTrackData));
    }
    const int c = NextByte();
    if (c < 0) {
        Error(kMidiErrEndNotFound, ErrorText(kMidiErrEndNotFound));
    }
    --m_nBytesLeft;
    // Kept so that the system-exclusive readers can see whether a message ended with 0xF7.
    m_nLastByte = c;
    return c;
}

int CMidiFile::ReadVarLen(int* pByteCount) {
    return ReadVarLenFrom(ReadByte(), pByteCount);
}

// A variable-length quantity whose first byte c has been read. The value is kept modulo
// 2^32 however many bytes the file uses.
int CMidiFile::ReadVarLenFrom(int c, int* pByteCount) {
    // Each byte gives seven bits, highest first, and a set top bit means another byte follows. The
    // bytes 0x81 0x48 give (1 << 7) | 0x48 = 200. The count includes the first byte.
    DWORD value = static_cast<DWORD>(c & 0x7F);
    int count = 1;
    while (c & 0x80) {
        c = ReadByte();
        value = (value << 7) | static_cast<DWORD>(c & 0x7F);
        ++count;
    }
    if (pByteCount) {
        *pByteCount = count;
    }
    return static_cast<int>(value);
}

int CMidiFile::Read32() {
    DWORD value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<DWORD>(ReadByte());
    }
    return static_cast<int>(value);
}

int CMidiFile::Read32LE() {
    DWORD value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<DWORD>(ReadByte()) << (8 * i);
    }
    return static_cast<int>(value);
}

int CMidiFile::Read16() {
    // The high byte is read in a statement of its own because C++ does not fix the order in which
    // the operands of | are evaluated; two calls in one expression could swap the bytes.
    const int high = ReadByte();
    return (high << 8) | ReadByte();
}

// The one buffer serves each system-exclusive, escape and meta event in turn. A callback that
// wants to keep the bytes must copy them, since the next such event overwrites them and growth may
// move them.
void CMidiFile::AddMessageByte(int c) {
    if (m_message.size() == m_message.capacity()) {
        m_message.reserve(m_message.capacity() * 2 + kMessageGrowBytes);
    }
    m_message.push_back(static_cast<BYTE>(c));
}

void CMidiFile::BadByte(int c) {
    char text[64];
    std::snprintf(text, sizeof text, ErrorText(kMidiErrUnexpectedByte), c);
    Error(kMidiErrUnexpectedByte, text);
}

// ---------------------------------------------------------------- reading: header

void CMidiFile::ReadHeader() {
    char id[4];
    if (!ReadChunkId(id)) {
        Error(kMidiErrNoBeginning, ErrorText(kMidiErrNoBeginning));
    }
    if (SameId(id, "RIFF")) {
        // ReadByte refuses to read once m_nBytesLeft is used up, so a length field first needs an
        // allowance of its own four bytes. The same step comes before the other length fields read
        // with Read32 and Read32LE.
        m_nBytesLeft = 4;
        Read32LE(); // the RIFF size
        if (!ExpectChunkId("RMID")) {
            Error(kMidiErrRiffNotRmid, ErrorText(kMidiErrRiffNotRmid));
        }
        if (!ExpectChunkId("data")) {
            Error(kMidiErrRiffNoData, ErrorText(kMidiErrRiffNoData));
        }
        m_nBytesLeft = 4;
        m_nBytesLeft = Read32LE();
        if (!ExpectChunkId("MThd")) {
            Error(kMidiErrRiffNoMThd, ErrorText(kMidiErrRiffNoMThd));
        }
    } else {
        // Whatever precedes the header is passed over in steps of four bytes.
        while (!SameId(id, "MThd")) {
            if (!ReadChunkId(id)) {
                Error(kMidiErrNoMThd, ErrorText(kMidiErrNoMThd));
            }
        }
    }

    m_nBytesLeft = 4;
    // From here the header's own length limits the reading. A header shorter than its three 16-bit
    // fields ends in a bad track data error.
    m_nBytesLeft = Read32();
    const int format = Read16();
    const int nTracks = Read16();
    const int division = Read16();
    if (division & 0x8000) {
        // With the top bit set, the high byte is the negative frame rate and the low byte the
        // ticks per frame. A division of 0xE728 has the high byte 0xE7, which is -25 as a signed
        // value, so 25 frames per second with 0x28 = 40 ticks each.
        const int fps = -static_cast<int>(static_cast<signed char>(division >> 8));
        HeaderSMPTE(format, nTracks, fps, division & 0xFF);
    } else {
        if (division == 0) {
            // No time can be measured in a file without ticks per quarter note.
            Error(kMidiErrBadTrackData, ErrorText(kMidiErrBadTrackData));
        }
        Header(format, nTracks, division);
    }
    // A header may be longer than the fields known here. Its remaining bytes are skipped so that
    // the search for the first track starts at a chunk boundary.
    while (m_nBytesLeft > 0) {
        ReadByte();
    }
}

// ---------------------------------------------------------------- reading: tracks

// Skips up to count bytes of the input; false when the input ends first.
bool CMidiFile::SkipInput(DWORD count) {
    if (m_pInput) {
        // The position never passes the size, so the subtraction cannot wrap. Comparing with what
        // is left also avoids an overflow that adding count to the position could cause.
        const size_t left = m_nInputSize - m_nInputPos;
        if (count > left) {
            m_nInputPos = m_nInputSize;
            return false;
        }
        m_nInputPos += count;
        return true;
    }
    for (DWORD i = 0; i < count; ++i) {
        if (NextByte() < 0) {
            return false;
        }
    }
    return true;
}

// Reads up to the next "MTrk" id, skipping chunks of other kinds by their length. False
// when the input ends first.
bool CMidiFile::FindTrackChunk() {
    char id[4];
    for (;;) {
        if (!ReadChunkId(id)) {
            return false;
        }
        if (SameId(id, "MTrk")) {
            return true;
        }
        // The length is read with ReadChunkId because it takes four uncounted bytes and reports
        // the end of the input by false instead of an error. Trailing rubbish after the last track
        // therefore ends the search quietly.
        char length[4];
        if (!ReadChunkId(length)) {
            return false;
        }
        DWORD count = 0;
        for (char b : length) {
            // The cast to BYTE matters where char is signed: a byte of 0x80 or more would
            // otherwise be sign-extended and set all the higher bits of the count.
            count = (count << 8) | static_cast<BYTE>(b);
        }
        if (!SkipInput(count)) {
            return false;
        }
    }
}

int CMidiFile::ReadTrack() {
    // Running out of input between chunks is the normal end of the file. The answer 0 tells the
    // caller to stop, and no callback is made.
    if (!FindTrackChunk()) {
        return 0;
    }
    m_nBytesLeft = 4;
    const DWORD length = static_cast<DWORD>(Read32());
    if (length > static_cast<DWORD>(INT_MAX)) {
        // No input this reader takes holds a chunk that long: it ends inside the chunk.
        Error(kMidiErrEndNotFound, ErrorText(kMidiErrEndNotFound));
    }
    m_nBytesLeft = static_cast<int>(length);
    // Time, running status and an unfinished system-exclusive message belong to one track and must
    // not carry over. A running status of 0 and a pending status of -1 both mean none. All of this
    // is reset before TrackStart, so that the callback already sees tick 0.
    m_nFileTick = 0;
    m_nTick = 0;
    m_nRunningStatus = 0;
    m_nPendingStatus = -1;
    m_bContinuationPending = FALSE;
    TrackStart();

    // Only the chunk's length ends the loop. An end-of-track event is reported through EndOfTrack,
    // but events after it in the same chunk are still read.
    while (m_nBytesLeft > 0) {
        // An event begun by a status byte inside the one before has no delta time.
        if (m_nPendingStatus < 0) {
            int delta = 0;
            try {
                delta = ReadVarLen();
            } catch (const CNotationException&) {
                // A delta time cut off at the very end of the chunk ends the track quietly.
                if (m_nBytesLeft > 4) {
                    throw;
                }
                // Leaving the loop, not the method, lets TrackEnd run, so that the track is
                // finished like any other. The same holds for an input that ends up to four bytes
                // before the chunk's stated end.
                break;
            }
            m_nFileTick += static_cast<DWORD>(delta);
            RescaleTick();
        }
        ReadEvent();
    }
    // A status byte that was the very last byte of the chunk has no event to begin and is dropped.
    m_nPendingStatus = -1;

    TrackEnd();
    return 1;
}

// The file's time is summed in 64 bits; a time beyond the last tick a song holds ends the
// reading (the tracks read before stay).
void CMidiFile::RescaleTick() {
    QV_ASSERT(m_nDivision > 0);
    // The sum is scaled, not each delta, so rounding does not add up. At 1000 ticks per quarter
    // note, a thousand deltas of 1 give 1000 * 480 / 1000 = 480, whereas scaling each alone would
    // give 0. ReadHeader only passes the division to the callbacks, so m_nDivision must be set to
    // a positive value before the first delta time.
    const LONGLONG tick = m_nFileTick * kTicksPerQuarter / m_nDivision;
    if (tick > INT_MAX) {
        Error(kMidiErrTimeTooLate, ErrorText(kMidiErrTimeTooLate));
    }
    m_nTick = static_cast<int>(tick);
}

// A data byte has its top bit clear. A byte with that bit set is taken as the status of a new
// event: it is saved for ReadEvent, and -1 tells the caller to give up the current one. In 90 3C
// 91 40 7F the first note is dropped, and 91 40 7F is read next at the same tick.
int CMidiFile::ReadDataByte() {
    const int c = ReadByte();
    if (c & 0x80) {
        m_nPendingStatus = c;
        return -1;
    }
    return c;
}

void CMidiFile::ReadEvent() {
    int c = m_nPendingStatus;
    if (c >= 0) {
        m_nPendingStatus = -1;
    } else {
        c = ReadByte();
    }
    // Once a system-exclusive message is left open, the next event must be its continuation. Delta
    // times between the pieces are still read and counted.
    if (m_bContinuationPending && c != kEscape) {
        Error(kMidiErrNoContinuation, ErrorText(kMidiErrNoContinuation));
    }
    int status = c;
    // A byte below 0x80 in the place of a status means the previous status applies again and this
    // byte is already the first data byte. After 90 3C 40, an event of 3E 40 is another note-on,
    // for pitch 0x3E.
    const bool running = c <= 0x7F;
    if (running) {
        if (m_nRunningStatus == 0) {
            Error(kMidiErrRunningStatus, ErrorText(kMidiErrRunningStatus));
        }
        status = m_nRunningStatus;
    }
    // Meta events and system-exclusive messages leave the running status as it is.
    if (status != kMeta && status != kSysEx) {
        m_nRunningStatus = status;
    }

    if (status < kSysEx) {
        const int kind = status & 0xF0;
        const int data1 = running ? c : ReadDataByte();
        if (data1 < 0) {
            return;
        }
        // Program changes and channel pressure carry one data byte. Asking for a second would take
        // the first byte of the next delta time.
        const int data2 = (kind != kProgram && kind != kChannelPressure) ? ReadDataByte() : 0;
        if (data2 < 0) {
            return;
        }
        ChannelMessage(status, data1, data2);
        return;
    }
    switch (status) {
    case kSysEx:
        ReadSysExEvent();
        break;
    case kEscape:
        // Under running status the data byte already read is the first byte of the length.
        ReadEscapeEvent(running ? c : -1);
        break;
    case kMeta:
        ReadMetaEvent();
        break;
    default:
        BadByte(status);
    }
}

// The length of a system-exclusive, escape or meta event; firstByte is its first byte
// when already read, else -1. A length beyond the rest of the chunk is bad track data
// (so no length from the file makes the reader wait on or store more than the chunk).
int CMidiFile::ReadEventLength(int firstByte) {
    const int length = firstByte < 0 ? ReadVarLen() : ReadVarLenFrom(firstByte, nullptr);
    // The length bytes have been read by now, so m_nBytesLeft covers only what can follow them.
    // The test for a negative value is needed because lengths are kept modulo 2^32 and may come
    // out negative as an int.
    if (length < 0 || length > m_nBytesLeft) {
        Error(kMidiErrBadTrackData, ErrorText(kMidiErrBadTrackData));
    }
    return length;
}

void CMidiFile::ReadSysExEvent() {
    const int length = ReadEventLength(-1);
    m_message.clear();
    // The status byte is stored as part of the message, so SysEx receives one byte more than the
    // length in the file.
    AddMessageByte(kSysEx);
    for (int i = 0; i < length; ++i) {
        AddMessageByte(ReadByte());
    }
    // A message that does not end with 0xF7 stays in the buffer until ReadEscapeEvent completes
    // it, or is delivered as it is when continuations are not allowed. With a length of 0 the last
    // byte read is the length itself, which is below 0x80 and so counts as no end.
    if (m_nLastByte != kEscape && m_bContinuationAllowed) {
        m_bContinuationPending = TRUE;
    } else {
        DeliverSysEx();
    }
}

void CMidiFile::ReadEscapeEvent(int firstLengthByte) {
    const int length = ReadEventLength(firstLengthByte);
    // While a message is open its earlier pieces must stay, and the new bytes are appended to
    // them. Otherwise this is an escape event of its own, and the buffer starts empty.
    if (!m_bContinuationPending) {
        m_message.clear();
    }
    for (int i = 0; i < length; ++i) {
        AddMessageByte(ReadByte());
    }
    if (!m_bContinuationPending) {
        Escape(length, m_message.data());
    } else if (m_nLastByte == kEscape) {
        DeliverSysEx();
    }
}

void CMidiFile::DeliverSysEx() {
    // Cleared before the callback, so that ReadEvent accepts events of other kinds again.
    m_bContinuationPending = FALSE;
    int value = 0;
    SysEx(static_cast<int>(m_message.size()), m_message.data(), &value);
}

void CMidiFile::ReadMetaEvent() {
    const int type = ReadByte();
    const int length = ReadEventLength(-1);
    m_message.clear();
    for (int i = 0; i < length; ++i) {
        AddMessageByte(ReadByte());
    }
    DispatchMeta(type);
}

// Meta events shorter than their standard length are ignored.
void CMidiFile::DispatchMeta(int type) {
    const BYTE* d = m_message.data();
    const int n = static_cast<int>(m_message.size());
    switch (type) {
    case kMetaSequenceNumber:
        if (n >= 2) {
            SequenceNumber((d[0] << 8) | d[1]);
        }
        break;
    case kMetaEndOfTrack:
        EndOfTrack();
        break;
    case kMetaTempo:
        if (n >= 3) {
            // The value is 24 bits, high byte first: 07 A1 20 gives 500000 microseconds per
            // quarter note.
            Tempo((d[0] << 16) | (d[1] << 8) | d[2]);
        }
        break;
    case kMetaTimeSignature:
        if (n >= 4) {
            TimeSignature(d[0], d[1], d[2], d[3]);
        }
        break;
    case kMetaKeySignature:
        if (n >= 2) {
            // The count of accidentals is signed, negative for flats: the byte 0xFD means three
            // flats and is passed as -3.
            KeySignature(static_cast<signed char>(d[0]), d[1]);
        }
        break;
    case kMetaSequencerSpecific: {
        // The event is dropped unless the callback sets this flag. The default callback does not,
        // so OtherMeta sees such events only at a subclass's wish.
        BOOL passOn = FALSE;
        int value = 0;
        SequencerSpecific(n, d, &passOn, &value);
        if (passOn) {
            OtherMeta(kMetaSequencerSpecific, n, d, value);
        }
        break;
    }
    default:
        if (type >= kMetaFirstText && type <= kMetaLastText) {
            // The bytes in the buffer have no terminator, so a string is built to supply one. The
            // callback gets a C string, for which a zero byte inside the text is the end.
            const std::string text(reinterpret_cast<const char*>(d), static_cast<size_t>(n));
            Text(type, text.c_str());
        } else {
            OtherMeta(type, n, d, 0);
        }
        break;
    }
}

// ---------------------------------------------------------------- writing: file and chunks

void CMidiFile::PutByte(int c) {
    PutChar(c & 0xFF);
    // WriteTrackChunk takes the chunk's length from this counter, so bytes of a track must go
    // through here and not directly through PutChar.
    ++m_nBytesWritten;
}

void CMidiFile::Write32(DWORD value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        PutByte(static_cast<int>((value >> shift) & 0xFF));
    }
}

void CMidiFile::Write16(int value) {
    PutByte((value >> 8) & 0xFF);
    PutByte(value & 0xFF);
}

void CMidiFile::WriteVarLen(DWORD value) {
    // A 32-bit value needs up to five groups of seven bits. They are collected lowest first and
    // written highest first, with the top bit set on all but the last: 480 becomes the groups 0x60
    // and 3, written as 0x83 0x60.
    BYTE groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<BYTE>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) {
        PutByte(groups[--n] | 0x80);
    }
    PutByte(groups[0]);
}

void CMidiFile::WriteHeaderChunk(int format, int nTracks, int division) {
    for (char c : {'M', 'T', 'h', 'd'}) {
        PutByte(c);
    }
    // The length of the three 16-bit fields that follow.
    Write32(6);
    Write16(format);
    Write16(nTracks);
    Write16(division);
}

void CMidiFile::WriteFile(int format, int nTracks, int division, CFile* pFile,
                          CMidiDeviceConfig* pConfig) {
    WriteHeaderChunk(format, nTracks, division);
    for (int i = 0; i < nTracks; ++i) {
        WriteTrackChunk(i, pFile, pConfig);
    }
}

namespace {

void SeekExactly(CFile* pFile, ULONGLONG position) {
    if (pFile->Seek(static_cast<LONGLONG>(position), CFile::begin) != position) {
        throw CFileException(CFileException::badSeek, pFile->GetFilePath(), 0,
                             "Cannot move to a position in the file " + pFile->GetFilePath());
    }
}

} // namespace

void CMidiFile::WriteTrackChunk(int index, CFile* pFile, CMidiDeviceConfig* pConfig) {
    QV_ASSERT(pFile != nullptr);
    // PutChar must write to this same file, because the position taken here is where the chunk's
    // header is rewritten once its length is known.
    const ULONGLONG start = pFile->GetPosition();
    for (char c : {'M', 'T', 'r', 'k'}) {
        PutByte(c);
    }
    Write32(0); // patched below
    // Reset after the eight header bytes, which the chunk's length does not include. The previous
    // tick starts at 0 again because the delta times of each track count from its beginning.
    m_nBytesWritten = 0;
    m_nPrevWriteTick = 0;

    WriteTrack(index, pConfig);

    // The end-of-track event is added here with a delta time of 0, so WriteTrack must not write
    // one itself.
    PutByte(0x00);
    PutByte(kMeta);
    PutByte(kMetaEndOfTrack);
    PutByte(0x00);

    // Taken before the header is written again, since those bytes run through the same counter.
    const DWORD length = static_cast<DWORD>(m_nBytesWritten);
    const ULONGLONG end = pFile->GetPosition();
    SeekExactly(pFile, start);
    for (char c : {'M', 'T', 'r', 'k'}) {
        PutByte(c);
    }
    Write32(length);
    // Back to the end of the chunk, or the next track would overwrite this one.
    SeekExactly(pFile, end);
}

// ---------------------------------------------------------------- writing: events

// Writes the delta time of an event at tick. Times never run backwards in a track: an
// event before the previous one is written with a delta of 0. A delta time has at most
// four bytes: a longer pause is bridged by empty text events.
void CMidiFile::WriteDelta(int tick) {
    if (tick < 0) {
        tick = 0;
    }
    // The previous tick moves only forwards. After an event at 960, one at 900 is written with
    // delta 0 and the mark stays at 960, so a following event at 1000 gets 40 and still lands on
    // its right time.
    int delta = 0;
    if (tick > m_nPrevWriteTick) {
        delta = tick - m_nPrevWriteTick;
        m_nPrevWriteTick = tick;
    }
    // Each filler event uses up the largest delta. A pause of 0x10000000 ticks is written as one
    // empty text after 0x0FFFFFFF ticks, followed by the real event with a delta of 1.
    while (delta > kLargestDelta) {
        WriteVarLen(kLargestDelta);
        PutByte(kMeta);
        PutByte(kMetaFirstText);
        PutByte(0);
        delta -= kLargestDelta;
    }
    WriteVarLen(static_cast<DWORD>(delta));
}

void CMidiFile::WriteChannelEvent(int tick, int status, int channel, const BYTE* data, int count) {
    // Checked before anything is written, so that a bad count leaves no half-written event behind.
    // The status byte is written for each event; running status is not used.
    if (count < 0 || count >= kImpossibleCount) {
        Error(kMidiErrChannelDataCount, ErrorText(kMidiErrChannelDataCount));
    }
    WriteDelta(tick);
    PutByte(status | channel);
    for (int i = 0; i < count; ++i) {
        PutByte(data[i]);
    }
}

void CMidiFile::WriteNoteOn(int tick, int channel, int pitch, int velocity) {
    const BYTE data[2] = {static_cast<BYTE>(pitch), static_cast<BYTE>(velocity)};
    WriteChannelEvent(tick, kNoteOn, channel, data, 2);
}

void CMidiFile::WriteNoteOff(int tick, int channel, int pitch, int velocity) {
    const BYTE data[2] = {static_cast<BYTE>(pitch), static_cast<BYTE>(velocity)};
    WriteChannelEvent(tick, kNoteOff, channel, data, 2);
}

// The numbers are only cut to a byte here. The caller keeps them in 0 to 127, because a higher
// byte would be read back as a status.
void CMidiFile::WriteController(int tick, int channel, int controller, int value) {
    const BYTE data[2] = {static_cast<BYTE>(controller), static_cast<BYTE>(value)};
    WriteChannelEvent(tick, kController, channel, data, 2);
}

void CMidiFile::WriteControllerPair(int tick, int channel, int controller1, int controller2,
                                    int value1, int value2) {
    // Both events have the same tick, so the second gets a delta of 0 and the order of the calls
    // is the order in the file.
    WriteController(tick, channel, controller1, value1);
    WriteController(tick, channel, controller2, value2);
}

void CMidiFile::WritePitchBend(int tick, int channel, int low7, int high7) {
    const BYTE data[2] = {static_cast<BYTE>(low7), static_cast<BYTE>(high7)};
    WriteChannelEvent(tick, kPitchBend, channel, data, 2);
}

void CMidiFile::WriteProgram(int tick, int channel, int program) {
    const BYTE data[1] = {static_cast<BYTE>(program)};
    WriteChannelEvent(tick, kProgram, channel, data, 1);
}

void CMidiFile::WriteProgramChange(int tick, int channel, int bankMode, int unchangedBank, int bank,
                                   int program) {
    // Only 16 bits of the bank count. An unchangedBank outside 0 to 65535, such as -1, matches no
    // bank, so the bank is then written in any case. The bank goes out before the program because
    // a device applies it with the next program change.
    const int bank16 = bank & 0xFFFF;
    if (bank16 != unchangedBank) {
        switch (bankMode) {
        case kBankModeNormal:
            // Both controllers, so that a bank below 128 still reaches the device.
            if (bank16 >= 128) {
                // The bank is split into two 7-bit parts: bank 300 sends 300 / 128 = 2 on
                // controller 0 and 300 % 128 = 44 on controller 32.
                WriteControllerPair(tick, channel, 0, 32, (bank16 / 128) & 0x7F, bank16 % 128);
            } else if (bank16 > 0) {
                WriteControllerPair(tick, channel, 0, 32, 0, bank16);
            } else {
                WriteController(tick, channel, 0, 0);
            }
            break;
        case kBankModeController0:
            WriteController(tick, channel, 0, bank16 & 0x7F);
            break;
        case kBankModeController32:
            WriteController(tick, channel, 32, bank16 % 128);
            break;
        case kBankModePatch100: {
            const int patch = bank16 & 0xFF;
            // In this mode the bank is chosen by a program change of its own, sent before the real
            // one. Numbers 100 to 127 are sent as they are and others become 100: bank 105 sends
            // 105, bank 5 sends 100.
            WriteProgram(tick, channel, patch >= 100 && patch <= 127 ? patch : 100);
            break;
        }
        default:
            break;
        }
    }
    WriteProgram(tick, channel, program);
}

void CMidiFile::WriteMetaEvent(int tick, int type, const BYTE* data, int length) {
    if (length < 0 || length >= kImpossibleCount) {
        Error(kMidiErrEventLength, ErrorText(kMidiErrEventLength));
    }
    WriteDelta(tick);
    PutByte(kMeta);
    PutByte(type);
    WriteVarLen(static_cast<DWORD>(length));
    for (int i = 0; i < length; ++i) {
        PutByte(data[i]);
    }
}

void CMidiFile::WriteTempo(int tick, int microsecondsPerQuarter) {
    // Three bytes, high byte first, so the value must fit in 24 bits; higher bits are cut off.
    // 500000 is written as 07 A1 20.
    const BYTE data[3] = {static_cast<BYTE>(microsecondsPerQuarter >> 16),
                          static_cast<BYTE>(microsecondsPerQuarter >> 8),
                          static_cast<BYTE>(microsecondsPerQuarter)};
    WriteMetaEvent(tick, kMetaTempo, data, 3);
}

void CMidiFile::WriteKeySignature(int tick, int accidentalCount, int kind) {
    const int sf = kind == kKindFlats ? -accidentalCount : accidentalCount;
    // Three flats are written as -3, the byte 0xFD. The second byte, the mode, is written as 0,
    // which stands for major.
    const BYTE data[2] = {static_cast<BYTE>(static_cast<signed char>(sf)), 0};
    WriteMetaEvent(tick, kMetaKeySignature, data, 2);
}

// The message holds its leading 0xF0, so a message needs at least that byte.
void CMidiFile::WriteSysEx(int tick, const BYTE* message, int length) {
    if (length < 1 || length - 1 >= kImpossibleCount) {
        Error(kMidiErrEventLength, ErrorText(kMidiErrEventLength));
    }
    WriteDelta(tick);
    PutByte(kSysEx);
    // The leading 0xF0 goes out as the status byte and is not part of the length: a message of 6
    // bytes is written with a length of 5, and the loop starts at its second byte.
    WriteVarLen(static_cast<DWORD>(length - 1));
    for (int i = 1; i < length; ++i) {
        PutByte(message[i]);
    }
}

} // namespace QV
