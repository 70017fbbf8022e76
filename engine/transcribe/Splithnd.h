// Hand splitting: for every moment at which notes start in a keyboard track, how many of
// the notes sounding there, counted from the top, the right hand plays. A beam search over
// the whole track chooses the sequence of decisions with the lowest total cost under a
// model of keyboard playing: hand spans, hands crossing, leaps within a hand, and held
// notes that would change hands. SplitTrackIntoHands writes the result into two tracks.
#pragma once

#include <cstdint>
#include <vector>

class CUndoManager;

namespace QV {

class CTrack;

// The cost model and the search's bounds.
struct CHandSplitConstants {
    static constexpr int kLookBackMs = 2000;
    static constexpr int kSameHandFactor = 3500;
    static constexpr int kSameHandOffset = 9;
    static constexpr int kCrossHandFactor = 5000;
    static constexpr int kCrossHandClearance = 9;
    // A span of 13 or 14 semitones in one hand, and a wider one.
    static constexpr int kWideStretch = 400;
    static constexpr int kTooWideStretch = 50000;
    // Holding a note while striking, per hand.
    static constexpr int kHolding = 250;
    static constexpr int kAllToOtherHand = 150;
    static constexpr int kHeldNoteChangesHand = 10000;
    // The first slice is costed against a copy of itself so much earlier.
    static constexpr int kFirstSliceLeadMs = 1000;
    // The most notes given to the right hand from the top, and the beam's width.
    static constexpr int kMostTopNotes = 15;
    static constexpr int kSurvivors = 20;
};

struct CHandSplitNote {
    int nPitch = 60;
    bool bAttack = true; // false: the note started in an earlier slice and is held
};

// The notes sounding where notes start, from the highest to the lowest pitch.
struct CHandSplitSlice {
    int nTime = 0; // milliseconds
    std::vector<CHandSplitNote> notes;
};

// One way to divide a slice: the right hand takes the notes at or above nRightLow (none
// when it is 0), the left hand those at or below nLeftHigh (none when it is 0).
struct CHandSplitDecision {
    int nRightHigh = 0;
    int nRightLow = 0;
    int nLeftHigh = 0;
    int nLeftLow = 0;
    int nRight = 0;
    int nLeft = 0;
    int nRightAttacks = 0;
    int nLeftAttacks = 0;

    bool operator==(const CHandSplitDecision&) const = default;
};

// The decisions for a slice, in the search's order: all to the left hand, the top 1 to
// min(N - 1, 15) notes to the right hand, all to the right hand.
std::vector<CHandSplitDecision> HandSplitDecisions(const CHandSplitSlice& slice);

// The total cost of taking decisions[i] at slices[i] for every slice, as the search costs
// a path (the first slice against a copy of itself 1000 ms earlier).
std::int64_t HandSplitPathCost(const std::vector<CHandSplitSlice>& slices,
                               const std::vector<CHandSplitDecision>& decisions);

// The decision for every slice on the cheapest path the beam search finds; among equal
// costs the first made wins.
std::vector<CHandSplitDecision> SearchHandSplit(const std::vector<CHandSplitSlice>& slices);

// The command "Split Hands": a right-hand track (" RH") and a left-hand track (" LH")
// after the track, each with its events but the notes, its playback settings and the
// notes that a search over the whole track gives that hand; both are transcribed and
// keep the track's keys. The track is left as it was. Throws 10778 when the abort query
// stops a transcription.
int SplitTrackIntoHands(CTrack* pTrack, CUndoManager* pUndo, bool (*pAbort)(), CTrack** ppRight,
                        CTrack** ppLeft);

} // namespace QV
