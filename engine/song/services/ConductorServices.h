// What the conductor and its measures use of the notation elements: the list that records
// ties across a change of the measure structure. This is its least form; the notation
// elements complete it under the same name. The barline, adjustment-barline and bracket
// records are the engraving records' (included here for the conductor's code).
#pragma once

#include "engine/engrave/EnAdjBar.h"
#include "engine/engrave/Enbarlne.h"
#include "engine/engrave/Enbrackt.h"
#include "engine/song/services/EngraveServices.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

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
