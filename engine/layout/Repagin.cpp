#include "engine/layout/Repagin.h"

#include "engine/notation/Page.h"
#include "engine/notation/Score.h"
#include "engine/song/Song.h"

#include <algorithm>

namespace QV {

void RepaginateThreadProc(CRepaginateParams* pParams) {
    if (pParams == nullptr) {
        return;
    }
    CScore* pScore = pParams->pScore;
    delete pParams;
    if (pScore == nullptr) {
        return;
    }
    pScore->WorkerBegin();
    BOOL bCancelled = FALSE;
    try {
        for (int i = 0; i < pScore->GetPageCount(); ++i) {
            CPage* pPage = pScore->GetPage(i);
            // The page is left alone while it is being drawn.
            pScore->WorkerWaitUntilNotDrawn(pPage);
            pPage->SetNew(FALSE);
            if (i == 0) {
                pScore->WorkerFirstScreenDone();
            }
            if (pScore->WorkerShouldStop()) {
                bCancelled = TRUE;
                break;
            }
        }
    } catch (...) {
        // Whatever went wrong, the starter and every pause are released below.
    }
    pScore->WorkerEnd(bCancelled);
}

} // namespace QV
