// The song's engraving run for one score: makes sure pages, systems, staves and measure
// columns exist for a range of measures, throws away the notation of every measure that
// needs engraving and builds it again through the engraving passes, in a fixed order.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Types.h"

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
                 void* pReserved, int* pnFirstRelayoutMeasure, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter);

void PrepareVerticalMeasure(CUndoManager* pUndo, CScore* pScore, CConductor* pConductor, int m,
                            CVerticalMeasure* pColumn, BOOL bBeyondLaidOut,
                            CEngravingFilter* pFilter);
void ClearMultiMeasureRests(CScore* pScore, int nFirst, int nLast);
void CollapseMultiMeasureRests(CScore* pScore, int nFirst, int nLast);
// Each chord of voices 0 to 2 of the measure's chord cells takes the clef in effect.
void AssignClefsToChords(CMeasure* pMeasure);

} // namespace QV
