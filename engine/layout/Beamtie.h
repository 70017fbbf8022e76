// The written rhythm of the beam and tie pass: how a duration at a place in a measure is
// written (note value, dots and the part a tied continuation carries) and where beams may
// span. Everything here is integer arithmetic on units of 1/256 of a whole note.
//
// Counts are on one scale for note values and beams: -2 whole, -1 half, 0 quarter,
// 1 eighth, 2 sixteenth, each further halving one more. From 1 on a count is the number of
// beams (or flags). A written form carries the count the chord wants towards the chord
// before (left) and the chord after (right); its note value is the larger of the two.
#pragma once

#include "platform/core/Types.h"

#include <algorithm>

class CUndoManager;

namespace QV {

struct METER;
class TIMEVALUE;
class CChord;
class CConductor;
class CEngravingFilter;
class CMeasure;
class CScore;
class CStaff;
class CSystem;
class CTrack;
class CTrackMeasure;

// 1920 ticks are 256 units; the conversions truncate toward zero.
inline constexpr int TicksToUnits(int ticks) {
    return ticks * 2 / 15;
}
inline constexpr int UnitsToTicks(int units) {
    return units * 15 / 2;
}
// The first tick whose unit is the given one (7.5 ticks to a unit, so every other unit
// starts half a tick late).
inline constexpr int FirstTickOfUnit(int units) {
    return (units * 15 + 1) / 2;
}

// One cell of the duration tables: left count, right count, dots and a remainder (units of
// a reference group, or steps in the eighths tables).
struct DURATIONRECORD {
    signed char m_nLeft;
    signed char m_nRight;
    BYTE m_nDots;
    short m_nRemainder;
};

// The duration tables. The whole-group tables are indexed [groups - 1][first group], the
// sixths tables [sixths - 1][start sixth], the eighths tables [steps - 1][start step]. The
// three-part whole-group table serves notes and rests alike.
extern const DURATIONRECORD g_simpleWholeGroupTable[4][4];
extern const DURATIONRECORD g_threePartWholeGroupTable[4][4];
extern const DURATIONRECORD g_noteSixthsTable[6][6];
extern const DURATIONRECORD g_restSixthsTable[6][6];
extern const DURATIONRECORD g_noteEighthsTable[8][8];
extern const DURATIONRECORD g_shortRestEighthsTable[8][8];
extern const DURATIONRECORD g_longRestEighthsTable[8][8];

// How a duration is written at a place: the two counts, the dots and the units that the
// written note does not cover.
struct WRITTENFORM {
    int m_nLeft = 0;
    int m_nRight = 0;
    int m_nDots = 0;
    int m_nRemainder = 0;

    int GetNoteValue() const { return std::max(m_nLeft, m_nRight); }
    bool operator==(const WRITTENFORM& other) const {
        return m_nLeft == other.m_nLeft && m_nRight == other.m_nRight && m_nDots == other.m_nDots &&
               m_nRemainder == other.m_nRemainder;
    }
};

// The beat groups of a meter: its numerator groups in order (at most four), each
// b x 256 / denominator units long.
struct BEATGROUPS {
    int m_nCount = 0;
    int m_nBeat = 0; // one beat: 256 / denominator units
    int m_beats[4] = {0, 0, 0, 0};
    int m_lengths[4] = {0, 0, 0, 0};
    bool m_bEqual = false; // all groups equal

    // The group that holds the position (units from the measure start), with the
    // position's offset in it; -1 when the position lies beyond the groups.
    int Locate(int nPosition, int& nOffset) const;
    int GetTotalLength() const;
};
BEATGROUPS GetBeatGroups(const METER& meter);

// Whether a beam may span from start to end (ticks over 1920) under the beam grouping.
// Only the strict form tests; the lenient form always allows.
BOOL CanBeamBetween(const TIMEVALUE& start, const TIMEVALUE& end, BOOL bStrict,
                    const METER& grouping);

// Whether a duration d from position p (units from the measure start) that crosses a
// quarter group may stay one half-note value under the meter's groups, a beat being
// nBeat units. Only groups of 64 or 128 units take part.
BOOL CanWriteAsHalf(const METER& groups, int nBeat, int p, int d);

// The eighths rules: the written form of d units from p units into a beat group.
WRITTENFORM WriteInEighths(int p, int d, BOOL bNote);

// The plain rules: the written form of a note or rest of d units from position p (units
// from the measure start) under the meter's groups. False when no group holds p.
BOOL WritePlain(const METER& meter, int p, int d, BOOL bNote, WRITTENFORM& form);

// The normal count a tuplet of n members is played in (n from 0 to 7).
int GetTupletNormalCount(int n);

// The tuplet-member rules for a tuplet of n members (3 or 5) over a zone of nZoneTicks:
// the written form of nTicks from nOffsetTicks into the zone. Its remainder is in written
// units; TupletUnitsToTicks gives it back as ticks.
WRITTENFORM WriteInTuplet(int n, int nZoneTicks, int nOffsetTicks, int nTicks, BOOL bNote);
int TupletUnitsToTicks(int n, int nUnits);

// The note value and dots of a fixed duration: the largest power of two of 128ths not
// above it gives the value (a whole note -2, a quarter 0), and each further half of the
// part before a dot, two at most (three parts). What that leaves, in ticks, is for a tied
// continuation.
void SetNoteValueFromTicks(CChord* pChord, int nTicks, int& nRemainder);

// The beam and tie pass of one staff measure: every chord of voices 0 to 2 gets its note
// value and dots, is split into tied chords where its duration must show a beat, and is
// beamed with its neighbours under the beam grouping. Grace chords are beamed by their
// groups, tuplet members by the tuplet rules (their tuplets are made here).
void EngraveMeasureBeams(CMeasure* pMeasure, CUndoManager* pUndo, CConductor* pConductor,
                         int nMeasure, CStaff* pStaff, CSystem* pSystem, CEngravingFilter* pFilter);

// The user's beam groups of the track measure applied to the beams the pass made: join,
// break, a shared count and fewer beams between two chords. A group that no longer fits
// its chords is deleted (only with an undo manager: without one the song stays as it is).
void ApplyUserBeamGroups(CTrackMeasure* pTrackMeasure, CUndoManager* pUndo, CScore* pScore,
                         CTrack* pTrack, int nMeasure);

} // namespace QV
