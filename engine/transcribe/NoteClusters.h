// Note onsets for transcription: the note-ons of a track (or of every track) in onset
// order with their times in milliseconds, and the clusters of onsets that a player meant
// to sound together. The rhythm quantiser gives each cluster its durevad place; the note
// placement, the tuplet zones pass and the duration pass turn the clusters into the note
// engravings of a track.
#pragma once

#include "engine/song/music/Location.h"

#include <vector>

class CUndoManager;

namespace QV {

struct METER;
class CBeatLink;
class CConductor;
class CDurationChain;
class CMapDurationChainToLinkLength;
class CEventNoteOn;
class CTrack;
class CTrackList;
class CTranscriptionOptions;

// The note-ons in onset order; the events are not owned. Each has a work note with its
// start and end in milliseconds.
class CTranscribeNoteArray {
public:
    // Every note-on of the track's stream that belongs to the track. With bUseTempo the
    // start and end are the note-on's and note-off's ticks in milliseconds over the
    // conductor's tempo map; without, the event times are milliseconds already.
    void FillFromTrack(CTrack* pTrack, CConductor* pConductor, bool bUseTempo);
    // The same for all tracks of the list (the conductor's stream too), merged into one
    // time order; of equal times the note-on offered first is taken first.
    void FillFromTrackList(CTrackList* pTrackList, CConductor* pConductor, bool bUseTempo);

    int GetSize() const { return static_cast<int>(m_notes.size()); }
    CEventNoteOn* GetAt(int i) const { return m_notes[i]; }
    // A merged note leaves an empty entry.
    void ClearAt(int i) { m_notes[i] = nullptr; }
    void RemoveAll() { m_notes.clear(); }
    void Add(CEventNoteOn* pNote) { m_notes.push_back(pNote); }

private:
    std::vector<CEventNoteOn*> m_notes;
};

// One onset cluster.
class CNoteCluster {
public:
    // The durevad place from the measure and the ticks into it, normalised against the
    // meter (a time at or past the measure's length moves into the following measures),
    // and the three tuplet fields.
    void SetDurevadLocation(int nMeasure, int nTicks, int nTupletKind, int nPlace, int nSpan,
                            const METER& meter);
    // Kind and span; the place stays.
    void SetTuplet(int nKind, int nSpan);
    void ClearPulseWeights();
    void SumPulseWeights();

    int m_nIndex = 0;  // its place in the array when it was added
    int m_nTick = 0;   // tick position
    int m_nTimeMs = 0; // its centre in milliseconds
    int m_nInterval =
        0; // milliseconds to the next cluster (at most 30000); last: average end - time
    int m_nFreeTempo1 = 0;
    int m_nFreeTempo2 = 0;
    int m_nFirstNote = 0;   // index of its first note in the note array
    int m_nNoteCount = 0;   // consecutive notes of the note array, at least 1
    CLocation m_location;   // durevad place
    int m_nTupletKind = 0;  // 0, 3 or 5
    int m_nTupletPlace = 0; // offset from the tuplet's start x kind / normal count
    int m_nTupletSpan = 0;  // ticks
    int m_nFreeTempo3 = 0;
    int m_nFreeTempo4 = 0;
    int m_nFreeTempo5 = 0;
    int m_nNextOnPath = -1; // next cluster of the chosen beat path
    int m_nPathCount = 0;
    // Pulse weights and their sum, the score the quantiser's boundary search prefers.
    int m_nWeights[4] = {};
    int m_nScore = 0;

    // ---- Free-tempo fields (PULSE.cpp, DURCHAIN.cpp, METROLES.cpp)
    // The pulse cues behind the weights: ring length in milliseconds, the highest velocity
    // and its prominence, the lowest pitch and its prominence.
    int m_nRingLength = 0;
    int m_nHighestVelocity = 0;
    int m_nVelocityProminence = 0;
    int m_nLowestPitch = 0;
    int m_nLowNoteProminence = 0;
    // Duration chains that start here (owned), whose second-to-last element this is, and
    // in which this cluster has a successor.
    std::vector<CDurationChain*> m_startChains;
    std::vector<CDurationChain*> m_openChains;
    std::vector<CDurationChain*> m_throughChains;
    // Beat links ending here (owned, newest first), the best path's score and link, the
    // index the link from here leads to (0: none) and its length in ticks (0: inside a link).
    CBeatLink* m_pIncomingLinks = nullptr;
    int m_nPathScore = 0;
    CBeatLink* m_pBestLink = nullptr;
    int m_nNextBeat = 0;
    int m_nLinkTicks = 0;

    // Adds a link from the cluster over the chain, or raises the score of the link the
    // chain already brings here.
    void AddIncomingLink(CNoteCluster* pFrom, CDurationChain* pChain, int nScore);
    void DeleteIncomingLinks();
};

// The normal count of a tuplet of the kind (2 for a triplet, 4 for a quintuplet).
int TupletNormalCount(int nKind);

// The clusters of one transcription, owned, with the note array they index into.
class CNoteClusterArray {
public:
    explicit CNoteClusterArray(CConductor* pConductor);
    ~CNoteClusterArray();
    CNoteClusterArray(const CNoteClusterArray&) = delete;
    CNoteClusterArray& operator=(const CNoteClusterArray&) = delete;

    // ---- Gathering and clustering
    void FillFromTrack(CTrack* pTrack, bool bUseTempo);
    void FillFromTrackList(CTrackList* pTrackList, bool bUseTempo);
    // Groups the onsets into clusters; the array must be empty. A played performance's
    // spread attacks (within 150 ms and a third of the time to the earliest end) join the
    // cluster before them; the onsets of a written score only do in a rolled chord (first
    // to last less than a thirty-second), since every other stands at its own written time.
    void BuildClusters();
    void SetWrittenOnsets(bool bWritten) { m_bWrittenOnsets = bWritten; }
    // The tick of each cluster from its notes' event ticks, at least 15 after the one
    // before and on the 15-tick grid unless a multiple of 3 or 5. A cluster that would
    // stand more than a quarter note after its notes' ticks joins the cluster before.
    void AssignClusterTicks();
    // The average of the cluster's notes' ends in milliseconds.
    int AverageEndMs(const CNoteCluster* pCluster) const;

    // ---- Rhythm quantiser (Quantize.cpp)
    // Gives every cluster its durevad location and tuplet fields. The result is a cost.
    int QuantizeRhythm(CTranscriptionOptions* pOptions, CConductor* pConductor);

    // One block of the recursion: the boundaries (tick and cluster index, -1 for none),
    // the measure, the block's offset in it, its sub-offset inside the top-level block,
    // its length and the index cluster searches start from.
    struct BLOCK {
        int nLeftTick = 0;
        int nLeftCluster = -1;
        int nRightTick = 0;
        int nRightCluster = -1;
        int nMeasure = 0;
        int nOffset = 0;
        int nSubOffset = 0;
        int nStep = 0;
        int nSearchStart = 0;
    };
    // The best cluster near the target (-1 for none); with bAnyInWindow the whole search
    // window counts, else only a cluster within 32 ticks.
    int FindBoundaryCluster(int nTarget, int nStart, bool bAnyInWindow) const;
    int QuantizeBlock(const BLOCK& block, METER meter);
    // Up to four interior clusters into pFound; the count found, at most five.
    int FindInteriorClusters(const BLOCK& block, int* pFound) const;
    int SubdivideBlock(const BLOCK& block, METER meter);
    int PlaceOneNote(const BLOCK& block, int nCluster, METER meter);
    int PlaceTwoNotes(const BLOCK& block, const int* pClusters, METER meter);
    int PlaceThreeNotes(const BLOCK& block, const int* pClusters, int nDivisionCost, METER meter);
    int PlaceFourNotes(const BLOCK& block, const int* pClusters, int nDivisionCost, METER meter);

    // ---- Notes, zones and durations (TranscribeDurations.cpp)
    // Each note gets a note engraving in the slice of its cluster's location; a note of a
    // pitch already there joins that note.
    void PlaceNotes(CUndoManager* pUndo, CTrack* pTrack);
    // Each tuplet the quantiser found becomes the tuplet of a zone of its track measure.
    void MakeTupletZones(CUndoManager* pUndo, CTrack* pTrack);
    // Gives every note engraving of the track its as-durevad end, continuing sounding notes
    // at later onsets and barlines.
    void TranscribeDurations(CUndoManager* pUndo, CTrack* pTrack);

    // ---- Free tempo: pulse weights and meter (PULSE.cpp, METERCLC.cpp)
    // The four weights and their sum of every cluster; at least two clusters.
    void ComputePulseWeights();
    // The meter from the clusters' ticks and weights; shifts every tick so that the first
    // downbeat starts the second measure. With bHeedAccents, once the take is barred as
    // played, a bar of four plain beats whose first and third beats the player clearly
    // accents alike is two bars of 2/4.
    void InferMeter(METER& meter, bool bHeedAccents = false);
    // Halves or doubles every tick and link length when the beat of the meter then found
    // lies nearer to a beat of 700 ms (the dotted beat of 6/8 or 12/8 to 1050 ms), a meter
    // seldom written, or beats that no onset divides where the other octave in the same
    // meter has its divisions lighter than its beats, counting as further off: the first
    // link's length fixes the note values only up to an octave, and alone it keeps every
    // tempo between 83 and 166 a minute.
    void ChooseBeatOctave();
    // Bars the take as played once the meter is found (the ticks shifted so that every
    // barline is a multiple of its length): a beat link, or a run of up to four held ones
    // that ends on a barline, whose halving brings more weight onto the barlines of the two
    // measures after it is halved, so that beats held about twice as long at the end of a
    // phrase add nothing to its measure; failing that, in a meter of plain beats, a link
    // of three plain units (a half note held half as long again, sized as three quarters)
    // loses one when that brings the barlines more weight. The ticks follow.
    void BarHeldBeats(const METER& meter);

    // ---- Free tempo: duration chains (DURCHAIN.cpp)
    void BuildDurationChains();
    void ClearDurationChains();
    void AddChainLink(int nPrevious, int nMiddle, int nNext);
    void IndexChainLinks();

    // ---- Free tempo: beats and ticks (METROLES.cpp)
    void AssignBeatTicks();
    void BuildBeatLinks();
    void ScoreBestLinks();
    void AssignLinkLengths(CMapDurationChainToLinkLength& map, int nFirst, int nLast, int nTempo);
    void AssignTicksFromLinks();
    void RetimeEvents(CTrackList* pTrackList);
    void CreateTempoEvents(CConductor* pConductor);

    // ---- Access
    int GetSize() const { return static_cast<int>(m_clusters.size()); }
    CNoteCluster* GetAt(int i) const { return m_clusters[i]; }
    // Takes the cluster.
    CNoteCluster* Add(CNoteCluster* pCluster);
    CTranscribeNoteArray& GetNoteArray() { return m_notes; }
    const CTranscribeNoteArray& GetNoteArray() const { return m_notes; }
    CConductor* GetConductor() const { return m_pConductor; }
    CTranscriptionOptions* GetOptions() const { return m_pOptions; }

private:
    // Adds notes [first, last] as a cluster, or joins them to the last one.
    void AddCluster(int nFirst, int nLast);
    // Clusters notes [first, last], splitting at the largest gaps while the span is wide.
    void SplitGroup(int nFirst, int nLast);

    std::vector<CNoteCluster*> m_clusters; // owned
    CTranscribeNoteArray m_notes;
    CConductor* m_pConductor = nullptr;
    CTranscriptionOptions* m_pOptions = nullptr;
    bool m_bWrittenOnsets = false;
};

} // namespace QV
