/*
 * Places the four margin buttons beside each staff and finds the one under the mouse.
 * ComputeLayout picks an arrangement and stores the offsets, GetButtonRect adds them to a staff's
 * position in device pixels, and HitTest tries those rectangles staff by staff. ComputeLayout must
 * therefore run first, since the offsets are all zero until then. Whether the buttons show is held
 * per object and in one flag for the program, which is loaded from the settings on first use.
 */
#include "app/view/StaffMarginControls.h"

#include "app/shell/program/TunewrightApp.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

namespace {

constexpr const char* kSection = "ShowHide";
constexpr const char* kKey = "TrackControls";

// The program's flag: -1 until the first controls read it.
int g_nShown = -1;

} // namespace

using namespace QV;

CStaffMarginControls::CStaffMarginControls() {
    // Only the first object reads the settings; later ones copy the flag. The buttons are shown
    // when the setting is absent or there is no application object, and any nonzero value counts
    // as 1.
    if (g_nShown == -1) {
        CTunewrightApp* pApp = GetTheApp();
        g_nShown = pApp != nullptr ? (pApp->GetProfileInt(kSection, kKey, 1) != 0 ? 1 : 0) : 1;
    }
    m_bShown = g_nShown;
}

// Other existing objects keep their own m_bShown; only those constructed later take up the new
// value. Nothing is stored until SaveSetting.
void CStaffMarginControls::SetShown(BOOL bShown) {
    m_bShown = bShown ? TRUE : FALSE;
    g_nShown = m_bShown;
}

void CStaffMarginControls::SaveSetting() {
    // A flag still at -1 was never loaded, so writing it would replace the stored setting with a
    // meaningless value.
    if (CTunewrightApp* pApp = GetTheApp(); pApp != nullptr && g_nShown != -1)
        pApp->WriteProfileInt(kSection, kKey, g_nShown);
}

void CStaffMarginControls::ResetSetting() {
    g_nShown = -1;
}

void CStaffMarginControls::ComputeLayout(CDurevaDC* pDC, const CStaffArrangement* pArrangement) {
    const int W = kButtonWidth;
    const int H = kButtonHeight;
    // The square needs two button heights and 3 pixels, 33 in all. A staff space of 4 pixels gives
    // 28 and forces the row; 5 gives 35 and allows the square.
    bool bRow = 7 * pDC->Metrics().staffSpaceDev < 2 * H + 3;
    if (!bRow && pArrangement != nullptr) {
        POSITION pos = nullptr;
        for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
             p = pArrangement->GetNextStaff(pos)) {
            const CTrack* pTrack = p->GetTrack();
            // One single-line drum staff is enough to put every staff's buttons in a row.
            if (pTrack != nullptr && !pTrack->IsConductor() && pTrack->GetStaffType() == 1 &&
                pTrack->IsDrum()) {
                bRow = true;
                break;
            }
        }
    }
    m_bRowLayout = bRow;
    if (bRow) {
        // With 16-pixel buttons the row starts them at 3, 22, 41 and 60 and is 79 wide, a gap of 3
        // on every side.
        m_nTotalWidth = 4 * W + 15;
        m_offsets[0] = POINT{3, 0};
        m_offsets[1] = POINT{W + 6, 0};
        m_offsets[2] = POINT{2 * W + 9, 0};
        m_offsets[3] = POINT{3 * W + 12, 0};
    } else {
        // Buttons fill the left column first, then the right. The lower ones start at 9 * 15 / 8 =
        // 16, one pixel below the upper ones.
        m_nTotalWidth = 2 * W + 9;
        m_offsets[0] = POINT{3, 0};
        m_offsets[1] = POINT{3, 9 * H / 8};
        m_offsets[2] = POINT{W + 6, 0};
        m_offsets[3] = POINT{W + 6, 9 * H / 8};
    }
}

RECT CStaffMarginControls::GetButtonRect(int nId, CDurevaDC* pDC, CScore* pScore, CTrack* pTrack,
                                         CSystem* pSystem) const {
    // This range check also guards the index into m_offsets, so the four ids must stay consecutive
    // and in offset order.
    if (nId < ID_STAFF_PLAY_MUTE || nId > ID_STAFF_SELECT || pSystem == nullptr)
        return RECT{0, 0, 0, 0};
    CStaff* pStaff = pSystem->FindStaffForTrack(pTrack);
    if (pStaff == nullptr)
        return RECT{0, 0, 0, 0};
    POINT top = pStaff->GetAbsolutePosition();
    POINT zero{0, 0};
    pDC->GetDC()->LPtoDP(&top, 1);
    pDC->GetDC()->LPtoDP(&zero, 1);
    int nTop = 0;
    int margins[4] = {};
    int nGutter = 0;
    BOOL bMirror = FALSE;
    pScore->GetPageMarginsInPixels(pDC, FALSE, &nTop, margins, &nGutter, &bMirror);
    const POINT offset = m_offsets[nId - ID_STAFF_PLAY_MUTE];
    const int left = zero.x + margins[1] / 2 + offset.x;
    const int y = top.y + offset.y;
    return RECT{left, y, left + kButtonWidth, y + kButtonHeight};
}

BOOL CStaffMarginControls::HitTest(int x, int y, CDurevaDC* pDC, CScore* pScore,
                                   const CStaffArrangement* pArrangement, CSystem* pSystem,
                                   int* pId, CTrack** ppTrack, CStaff** ppStaff,
                                   RECT* pRect) const {
    if (pArrangement == nullptr || pSystem == nullptr)
        return FALSE;
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (pTrack == nullptr || pTrack->IsConductor())
            continue;
        CStaff* pStaff = pSystem->FindStaffForTrack(pTrack);
        if (pStaff == nullptr || (pStaff->GetFlags() & kNotationHiddenMask) != 0)
            continue;
        for (int nId = ID_STAFF_PLAY_MUTE; nId <= ID_STAFF_SELECT; ++nId) {
            const RECT r = GetButtonRect(nId, pDC, pScore, pTrack, pSystem);
            // Right and bottom edges are exclusive, so the empty rectangle of a missing button can
            // never be hit. The outputs are written only on a hit, and pRect alone may be null.
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                *pId = nId;
                *ppTrack = pTrack;
                *ppStaff = pStaff;
                if (pRect != nullptr)
                    *pRect = r;
                return TRUE;
            }
        }
    }
    return FALSE;
}
