// Stem directions and stem ends of the chords of one staff measure: beamed chords by the
// reaches of the whole beam, single chords by their own reaches, grace chords by their
// group's setting. Staff positions are staff steps down from the top line (4 the middle
// line).
//
// The reach of a stem is how far a stem of standard length passes the middle line, in
// staff steps: a stem is up when its up reach is the smaller one.
#pragma once

#include <vector>

namespace QV {

class CChord;
class CChordCell;
class CDurevaDC;
class CMeasure;

inline constexpr int kStemUp = 1;
inline constexpr int kStemDown = 2;
// The grace-note group's setting that leaves the direction to the engraving.
inline constexpr int kStemAutomatic = 3;

// Standard stem lengths by staff position: positions below nBelow get nLength (the first
// band that holds the position). Past the last band the length follows from the position.
struct StemLengthBand {
    int nBelow;
    int nLength;
};
// Standard stem lengths by flag count: no flag, one or two flags, and per flag beyond two
// (nPerFlag * flags + nExtra).
struct StemFlagLengths {
    int nNoFlag;
    int nOneOrTwoFlags;
    int nPerFlag;
    int nExtra;
};

// Up stems from the top note; past the last band the stem reaches the middle line.
extern const StemLengthBand g_upStemLengths[3];
extern const StemLengthBand g_graceUpStemLengths[3];
// Down stems from the bottom note; a note above kDownStemToMiddleLineAbove (a smaller
// position) reaches the middle line.
inline constexpr int kDownStemToMiddleLineAbove = -3;
extern const StemLengthBand g_downStemLengths[3];
extern const StemLengthBand g_graceDownStemLengths[3];
extern const StemFlagLengths g_stemFlagLengths;
extern const StemFlagLengths g_graceStemFlagLengths;

// The reaches of a chord with note heads (flags as its beam sees them; tremolo strokes
// lengthen the stem).
int GetUpStemReach(const CChord* pChord);
int GetDownStemReach(const CChord* pChord);

// The chord cells of the measure's staff row, in time order.
std::vector<CChordCell*> GetChordCells(const CMeasure* pMeasure);

// Every beam of the measure: voice 1 up, voice 2 down, else by the sums of the squared
// reaches of its chords (equal sums go down).
void ChooseBeamStemDirections(CMeasure* pMeasure, int nStaffLines);
// Every unbeamed chord with note heads: voice 1 up, voice 2 down, else by its reaches.
void ChooseStemDirections(CMeasure* pMeasure, int nStaffLines);
// Beams that begin with a grace chord, and unbeamed grace chords: the group's direction,
// or when it is automatic, down when the principal is in voice 2 and up otherwise.
void ChooseGraceStemDirections(CMeasure* pMeasure);
// The stem end y of every chord (the reach from the middle line, in units) and of every
// rest (the extreme of its glyph).
void SetStemEnds(CMeasure* pMeasure, CDurevaDC* pDC);

// Sets a chord's stem direction for display only: the engraving leaves the grace-note
// group's stored setting alone.
void SetChordStemDirection(CChord* pChord, int nDirection);

} // namespace QV
