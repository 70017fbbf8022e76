// The score view's answers to the main toolbar: the space bar on the bar, and the location
// whose tempo the bar's display shows.
#include "app/view/QLView.h"

#include "engine/notation/tree/Score.h"
#include "engine/song/music/Location.h"

void CQLView::TogglePlaybackFromBar() {
    TogglePlayback(FALSE, FALSE);
}

BOOL CQLView::GetToolBarLocation(QV::CLocation& location) const {
    QV::CScore* pScore = GetScore();
    if (pScore == nullptr)
        return FALSE;
    location = pScore->GetCurrentLocation(FALSE);
    return TRUE;
}
