// The song's engraving run for one score: makes sure pages, systems, staves and measure
// columns exist for a range of measures, throws away the notation of every measure that
// needs engraving and builds it again through the engraving passes, in a fixed order.
// Above it, the layout entry of the documents and views: the run over the song's view
// range, then the pagination of the score.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Types.h"

#include <functional>

namespace QV {

class CConductor;
class CDurevaDC;
class CEngravingFilter;
class CMeasure;
class CMidiDeviceConfig;
class CScore;
class CSong;
class CTrackMeasure;
class CVerticalMeasure;

// Answers 0 when the current staff arrangement shows no visible staff of a non-conductor
// track (nothing is engraved), else 1; then every track measure of the song is marked as
// engraved. *pnFirstRelayoutMeasure receives the first measure other than 0 whose layout
// the run invalidated (0 when none).
//
// Several views of one song each have their own score. The run clears the song's
// needs-engraving marks once its own score is rebuilt; what the other views of the song
// still had to rebuild is kept with each of them and marked again when their own run
// starts, so that every view is refreshed.
BOOL EngraveSong(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                 CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                 int* pnFirstRelayoutMeasure, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter);

// The same run over a range whose measures before nFrom are engraved and stay as they
// are (one view of the song, nothing of theirs changed since): the run's walks over
// measures and systems start at nFrom, the barline before it included, and only the
// measures from nFrom to nLastMeasure are marked as engraved, so that a long range is
// engraved in parts at the cost of the parts.
BOOL EngraveSongFrom(BOOL bLayoutOnly, CScore* pScore, CSong* pSong, CDurevaDC* pDC,
                     int* pnFirstRelayoutMeasure, int nFirstMeasure, int nFrom, int nLastMeasure);

// Marks every track measure of the song (the conductor's too) from nFrom to nTo as needing
// engraving or as engraved, unrecorded.
void MarkMeasuresToEngrave(CSong* pSong, int nFrom, int nTo, bool bNeedsEngraving);

void PrepareVerticalMeasure(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int m,
                            CVerticalMeasure* pColumn, BOOL bBeyondLaidOut,
                            CEngravingFilter* pFilter);
void ClearMultiMeasureRests(CScore* pScore, int nFirst, int nLast);
void CollapseMultiMeasureRests(CScore* pScore, int nFirst, int nLast);
// Each chord of voices 0 to 2 of the measure's chord cells takes the clef in effect.
void AssignClefsToChords(CMeasure* pMeasure);
// Deletes the notation of the staff measures whose track measures need engraving, and
// the vertical objects and end barlines of the measures whose conductor measures do.
void ClearChangedMeasureNotation(CSong* pSong, CScore* pScore, int nFirst, int nLast);

// What the layout entry passes through to the engraving run and the repagination worker.
struct CLayoutScoreArgs {
    CMidiDeviceConfig* pDeviceConfig = nullptr;
    CEngravingFilter* pFilter = nullptr;
    // Out: the first measure whose layout the engraving run invalidated (0 when none).
    int nFirstRelayoutMeasure = 0;
    // Handed to the score for its views.
    void* pViewWindows[2] = {nullptr, nullptr};
    // Handed to the repagination worker.
    int nFirstPage = 0;
    // The worker's layout values, as the view's starter hands them (Repaginate.h's block).
    int nPrintSelectionA = 0;
    int nPrintSelectionB = 0;
    BOOL bRelayoutAll = FALSE;
    int nSpaceNumerator = 0;
    int nSpaceDenominator = 1;
    int nFirstOnPageIndent = 0;
    int nStaffLayoutValue = 0;
    // Makes a measuring context equal to the one handed to the layout, for the layout to
    // keep. Given, a long song's first layout engraves the first screen's measures only
    // and the worker engraves the rest with that context (see OwedEngraving.h); not
    // given, the whole range is engraved at once.
    std::function<CDurevaDC*()> makeOwnContext;
};

// Engraves the song's view range into the score and starts the pagination of the score;
// 1, or 0 when the engraving gave up or the engine threw. When a pass throws on a measure,
// the measures before it are engraved and paginated all the same (their pages stay) and
// the answer is 0 with the engine's error of the failure. The drawing context stays the
// caller's on every path: the worker only borrows it, and the caller frees it (also on 0).
// A score that still owes engraving from its first layout, or another score of the song
// that does, finishes it first.
int LayOutScore(CSong* pSong, CScore* pScore, CDurevaDC* pDC, BOOL bLayoutOnly,
                CLayoutScoreArgs& args);

} // namespace QV
