// The song's engraving run for one score.
#pragma once

#include "Undo/src/Undo.h"
#include "platform/core/Types.h"

namespace QV {

class CConductor;
class CDurevaDC;
class CEngravingFilter;
class CMidiDeviceConfig;
class CScore;
class CSong;

// The engraving run over a range of measures of one score: answers 0 when the current
// staff arrangement shows no visible staff of a non-conductor track, else 1, and then
// marks every track measure of the song as engraved. *pnLayoutCount receives the count
// of measures the layout must reach.
BOOL EngraveSong(CUndoManager* pUndo, BOOL bLayoutOnly, CScore* pScore, CSong* pSong,
                 CConductor* pConductor, CMidiDeviceConfig* pDeviceConfig, CDurevaDC* pDC,
                 void* pReserved, int* pnLayoutCount, int nFirstMeasure, int nLastMeasure,
                 CEngravingFilter* pFilter);

} // namespace QV
