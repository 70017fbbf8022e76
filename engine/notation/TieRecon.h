// The tie re-connection list: the ties of notes across a place where the measure structure
// changes, recorded before the change and made again afterwards. The conductor's split,
// join and re-bar call it, so it is compiled into the song library.
#pragma once

#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

class CUndoManager;

namespace QV {

class CConductorMeasure;
class CEngraveBracketList;
class CTrack;
class CTrackList;

// Ties of notes across places where the measure structure changes: recorded before the
// change, made again between the notes that stand there afterwards.
class CListTieReConnect {
public:
    struct Record {
        int nTick;
        CTrack* pTrack;
        int nVoice;
        int nPitch;
        bool operator==(const Record&) const = default;
    };

    // The ties of every non-conductor track that cross the location.
    void RecordTies(CTrackList* pTrackList, const CLocation& location);
    void RecordTies(CTrack* pTrack, const CLocation& location);
    // Appends a record unless an equal one is there.
    void Add(int nTick, CTrack* pTrack, int nVoice, int nPitch);
    void Reconnect(CUndoManager* pUndo);
    const std::vector<Record>& GetRecords() const { return m_records; }

private:
    std::vector<Record> m_records;
};

} // namespace QV
