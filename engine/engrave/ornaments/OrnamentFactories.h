// The ornament factories: one stateless factory per ornament family, kept for the whole
// run. A factory rewrites a plain note or chord into the ornament's performance
// (GeneratePerformance) and makes the engraving that shows it (CreateOrnament).
//
// Lengths are in ticks (480 a quarter note). The resolution is the length that the caller
// asks for each ornament note; the step is the length actually used.
//
// Every operation runs inside the caller's transaction and reports a refusal through the
// engine's last error (a code and a text) with a false or null answer; none throws. A
// generator can refuse after it has changed notes: the caller undoes its transaction.
#pragma once

#include "engine/song/music/Location.h"
#include "platform/core/Object.h"

class CUndoManager;

namespace QV {

class CEngraveOrnament;
class CScore;
class CTrack;
class CTrackMeasureSlice;

// The refusals, with the texts the user sees.
struct OrnamentRefusal {
    int nCode;
    const char* pszText; // null: the code alone
};
inline constexpr OrnamentRefusal kOrnamentNotInOneTuplet = {
    23194, "Start and end of ornament must be in same tuplet."};
inline constexpr OrnamentRefusal kArpeggioTooFewNotes = {
    13111, "Arpeggio must begin with at least three notes (that are not tied)."};
inline constexpr OrnamentRefusal kArpeggioTooShort = {
    17391, "Chord is too short to be arpeggiated at current ornament resolution."};
inline constexpr OrnamentRefusal kTurnAcrossTuplets = {
    19873, "The turn cannot span across different types of tuplets"};
inline constexpr OrnamentRefusal kArpeggioAcrossTuplets = {19873, nullptr};
inline constexpr OrnamentRefusal kTurnTooShort = {
    17398, "This note (excluding tied portion) is too short for a turn."};
inline constexpr OrnamentRefusal kTrillAcrossTuplets = {
    19872, "The trill cannot span across different types of tuplets"};
inline constexpr OrnamentRefusal kMordentAcrossTuplets = {19872, nullptr};
inline constexpr OrnamentRefusal kMordentTooShort = {
    17392, "This note (excluding tied portion) is too short for a mordent."};
inline constexpr OrnamentRefusal kTremoloTooFewNotes = {
    31921, "Not enough room for at least four tremelo notes. Try smaller ornament resolution."};
inline constexpr OrnamentRefusal kTremoloMixedTuplets = {
    14222, "Tremelo performance notes must have consistent tuplet type."};
inline constexpr OrnamentRefusal kTremoloPairNotFound = {
    18737, "To add tremelo pair, select two adjacent notes or chords."};
inline constexpr OrnamentRefusal kTremoloPairUnequal = {
    15721, "First and second chords of tremelo must be adjacent and have same duration."};
inline constexpr OrnamentRefusal kTremoloPairAcrossBarline = {
    23886, "The two note/chord tremelo cannot cross a barline. Rearrange note/chord pairs on "
           "before and after barline."};
inline constexpr OrnamentRefusal kTremoloPairMeasures = {
    15645, "Pair of tremelo notes must belong to same measure."};

inline constexpr OrnamentRefusal kGraceNoteNoRoom = {
    23122, "There is no room for a grace note before this note."};
inline constexpr OrnamentRefusal kGraceNoteTooShort = {
    23123, "This note (excluding tied portion) is too short for a grace note."};

// Sets the engine's last error to the refusal.
void SetOrnamentRefusal(const OrnamentRefusal& refusal);

class CEngraveOrnamentFactory {
public:
    virtual ~CEngraveOrnamentFactory() = default;

    // The engraving over the range, owned by the slice, with the code and accidentals set
    // (the factories of trills, turns and mordents move the neighbour notes to the
    // accidentals); null when refused.
    virtual CEngraveOrnament* CreateOrnament(CUndoManager* pUndo, CTrack* pTrack,
                                             CTrackMeasureSlice* pSlice, const CLocation& start,
                                             const CLocation& end, int nCode, int nUpper,
                                             int nLower, BOOL bSelect, CScore* pScore) = 0;
    // A bare engraving of the factory's class; null when the class has none for the code.
    virtual CEngraveOrnament* CreateEngraving(CUndoManager* pUndo, CTrackMeasureSlice* pSlice,
                                              const CLocation& start, const CLocation& end,
                                              int nCode) = 0;
    // Rewrites the note or chord at the location into the ornament's performance; on
    // success `end` holds the ornament's end.
    virtual BOOL GeneratePerformance(CUndoManager* pUndo, CTrack* pTrack, const CLocation& location,
                                     int nResolution, CLocation& end, int nCode) = 0;
    // The step to use for a requested resolution under a limit.
    virtual int ChooseResolution(int nRequested, int nLimit) const;
    // Whether GeneratePerformance lays the engraving over the notes it made itself (the
    // grace notes, whose group begins before the note that was converted).
    virtual bool EngravesWithPerformance() const { return false; }
    virtual int GetMaxResolution() const { return 120; }
};

// The factory of an ornament code (2 to 13), or null. For the grace notes (12 before the
// note, taking time from the note on its left; 13 on the note, taking time from it) the
// resolution is the grace note's length, and the grace note sounds the scale step above
// the converted note's highest.
CEngraveOrnamentFactory* GetOrnamentFactory(int nCode);
// The engraving class of an ornament code; the ornament base class for any other code.
const CRuntimeClass* GetOrnamentEngravingClass(int nCode);

} // namespace QV
