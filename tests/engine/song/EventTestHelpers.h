// Helpers for the event-class tests: a MIDI-file writer into memory, the queued playback
// messages as (status, data1, data2) triples, records built by hand, and one event
// written and read back through an archive.
#pragma once

#include "SongBytes.h"

#include "engine/song/events/Event.h"
#include "engine/midi/playback/Playback.h"
#include "engine/song/midifile/MidiFile.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace QV::test::events {

// Writes into a byte vector.
class CaptureMidiFile : public CMidiFile {
public:
    int PutChar(int c) override {
        bytes.push_back(static_cast<BYTE>(c));
        return c;
    }
    std::vector<BYTE> bytes;
};

using Message = std::array<int, 3>;

// The MIDI messages of the queue, in order (other entries left out).
inline std::vector<Message> Messages(const CPlaybackContext& context) {
    std::vector<Message> messages;
    for (const auto& p : context.GetEntries()) {
        if (p->m_nKind == 0) {
            const DWORD m = p->GetMessage();
            messages.push_back({static_cast<int>(m & 0xFF), static_cast<int>((m >> 8) & 0xFF),
                                static_cast<int>((m >> 16) & 0xFF)});
        }
    }
    return messages;
}

// An object record written by hand: the class record, then the fields.
class Record {
public:
    Record(const char* className, WORD nSchema) {
        Word(0xFFFF);
        Word(nSchema);
        const std::string name = className;
        Word(static_cast<unsigned>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
    }
    Record& Byte(unsigned v) {
        bytes.push_back(static_cast<BYTE>(v));
        return *this;
    }
    Record& Word(unsigned v) {
        Byte(v & 0xFF);
        return Byte((v >> 8) & 0xFF);
    }
    Record& Dword(unsigned v) {
        Word(v & 0xFFFF);
        return Word(v >> 16);
    }
    Record& Text(const std::string& s) {
        Byte(static_cast<unsigned>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The event record: no stream, the time.
    Record& EventBase(unsigned nTime) {
        Word(0);
        return Dword(nTime);
    }
    Bytes bytes;
};

// The event written on its own and read back as a new object.
template <class T> std::unique_ptr<T> RoundTrip(const T& event) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&event);
        ar.Close();
    }
    return ReadRecord<T>(file.Detach());
}

// The transaction that Undo would apply.
inline std::string UndoName(CUndoManager& undo) {
    char name[64] = {0};
    undo.GetUndoDescription(name, sizeof name);
    return name;
}

} // namespace QV::test::events
