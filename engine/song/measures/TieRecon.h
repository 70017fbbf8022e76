// The tie re-connection list: the tied-to notes at a place where the notes are rebuilt,
// recorded by values that survive the rebuilding, and joined again afterwards with the
// note of their pitch and voice that ends where they start. The conductor's split, join
// and re-bar use it, so it belongs to the song; its note-head entries read the notation
// tree and are defined with it (engine/notation/TieReconHeads.cpp).
#pragma once

#include "engine/song/music/Location.h"

#include <vector>

class CUndoManager;

namespace QV {

class CNoteHead;
class CTrack;
class CTrackList;

// One tied-to note: where it starts (absolute ticks through the song's conductor), its
// track, voice (3 matches any voice) and pitch.
struct CTieReConnect {
    int nTick;
    CTrack* pTrack;
    int nVoice;
    int nPitch;
    bool operator==(const CTieReConnect&) const = default;
};

class CListTieReConnect {
public:
    using Record = CTieReConnect;

    // Appends a record unless an equal one is there.
    void Add(int nTick, CTrack* pTrack, int nVoice, int nPitch);
    // The note head's note: its track, the conductor ticks of its location, voice, pitch.
    void AddNoteHead(const CNoteHead* pHead);
    // Every note of the head's tie chain that is tied from an earlier one.
    void AddTieChain(const CNoteHead* pHead);
    // The tied-to notes at the location in every track but the conductor.
    void AddTiedNotesAtLocation(CTrackList* pTrackList, const CLocation& location);
    void AddTiedNotesInTrack(CTrack* pTrack, const CLocation& location);
    void ReplaceTrack(const CTrack* pOld, CTrack* pNew);
    void OffsetTicks(int nDelta);
    // Joins each recorded note with the note of its pitch and voice that ends where it
    // starts, in the command's transaction.
    void Reconnect(CUndoManager* pUndo);
    void RemoveAll() { m_records.clear(); }
    const std::vector<Record>& GetRecords() const { return m_records; }

private:
    std::vector<Record> m_records;
};

} // namespace QV
