// The engraving a score still owes after its first layout. A long song's first layout
// engraves only the measures of its first screen, so that the first page shows at once;
// the repagination worker engraves the rest in parts once it has laid out those pages, and
// lays the score out again. Until the rest is engraved the song is not whole: whatever
// needs it whole (an undo step about to begin, saving, another layout of the song) finishes
// the rest on its own thread first.
#pragma once

#include "platform/core/Types.h"

namespace QV {

class CDurevaDC;
class CScore;
class CSong;

// How many measures past the layout mark the first layout engraves, and how many the
// worker engraves at a time (between two parts a command can stop it, a click on the view
// goes, and a paint takes the score). A part that took less than nQuickPartMs makes the
// next one twice as long, up to nLongestPart measures; one that took more than four times
// that halves the next, down to nPart. A part holds a click for as long as it takes (a
// few tens of milliseconds at 128 measures of a piano piece); parts of that size bring
// the last page no later than one part for the whole rest. Before the rest, the worker of
// a score in a view waits up to nFirstPaintWaitMs for the view to show a page of the
// first screen.
struct COwedEngravingSizes {
    int nFirstScreen = 48;
    int nPart = 128;
    int nLongestPart = 512;
    int nQuickPartMs = 10;
    int nFirstPaintWaitMs = 300;
};
COwedEngravingSizes GetOwedEngravingSizes();
// For tests and benchmarks; answers the sizes set before.
COwedEngravingSizes SetOwedEngravingSizes(const COwedEngravingSizes& sizes);

// Whether the view's first update of a long song engraves its first screen first and
// leaves the rest to the worker (off: the whole song before the first page). On unless
// set off: the first page comes in well under a tenth of a second at any length, and the
// last page about when the whole song at once brings it. Answers the setting before.
BOOL IsFirstScreenFirstOnOpen();
BOOL SetFirstScreenFirstOnOpen(BOOL bOn);

// The last measure the first layout of the score engraves: nViewLast when the whole range
// is engraved at once. A range is split only where that is sound: the score's first
// layout of a song with one view, no undo history (undone steps included) and no open
// transaction, every measure of the rest still to engrave, no octave line across the
// split, and multi-measure rests not collapsed.
int ChooseFirstScreenEnd(CSong* pSong, CScore* pScore, int nViewFirst, int nViewLast, int nMark);

// The score owes measures nNext to nLast of the range from nFirst, to be engraved with its
// own measuring context (owned from here on). The rest's measures are marked as needing
// engraving again (the run that engraved the first part marked every measure engraved).
void OweEngraving(CSong* pSong, CScore* pScore, int nFirst, int nNext, int nLast,
                  BOOL bLayoutOnly, CDurevaDC* pOwnDC);
BOOL OwesEngraving(CScore* pScore);
// Whether any score still owes engraving.
BOOL AnyScoreOwesEngraving();

// On the worker, once the first pages stand: engraves the owed parts, each under the
// score's lock while no page is being drawn. Answers TRUE when the score owes nothing any
// more, FALSE when a pause stopped it between parts (the rest stays owed).
BOOL EngraveOwedParts(CScore* pScore);

// On the calling thread: stops the workers of the song's scores that owe engraving and
// engraves what they owe (engraving only: the next layout lays the measures out). Nothing
// is recorded; a song that owes engraving has no undo history.
void FinishOwedEngraving(CSong* pSong);

// Takes the score's lock once no page of the score is being drawn.
void LockWithNoPageDrawn(CScore* pScore);

} // namespace QV
