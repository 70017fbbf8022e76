// The repagination worker: it lays out a score's pages behind the window, going through the
// worker's protocol with the score.
#pragma once

#include "platform/core/Types.h"

namespace QV {

class CDurevaDC;
class CScore;
class CStaffArrangement;

// What the layout entry hands to the repagination worker; the worker owns and deletes
// the block (not the drawing context in it).
struct CRepaginateParams {
    CScore* pScore = nullptr;
    CStaffArrangement* pArrangement = nullptr;
    // The caller's: the worker does not delete it, and takes its device context from it.
    CDurevaDC* pDC = nullptr;
    int nFirstPage = 0;
};

// The repagination worker, in its least form: it keeps the score's pages as the engraving
// run left them and goes through the worker's protocol with the score (WorkerBegin,
// waiting for a page being drawn, WorkerEnd). Every way out releases the starter and
// signals done.
void RepaginateThreadProc(CRepaginateParams* pParams);

} // namespace QV
