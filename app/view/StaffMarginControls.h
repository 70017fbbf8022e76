// The four buttons each staff can carry in the left margin of the window view: play or
// mute, solo, staff setup and select the whole staff. This keeps whether they are shown
// (one value for the whole program, kept in the settings), their arrangement (a row of four
// or two columns of two) and offsets, each button's rectangle and the hit test.
#pragma once

#include "platform/gdi/GdiTypes.h"

namespace QV {
class CDurevaDC;
class CScore;
class CStaff;
class CStaffArrangement;
class CSystem;
class CTrack;
} // namespace QV

inline constexpr int ID_STAFF_PLAY_MUTE = 62214;
inline constexpr int ID_STAFF_SOLO = 62215;
inline constexpr int ID_STAFF_SETUP = 62216;
inline constexpr int ID_STAFF_SELECT = 62217;

class CStaffMarginControls {
public:
    // The size of the button pictures (device pixels).
    static constexpr int kButtonWidth = 16;
    static constexpr int kButtonHeight = 15;

    CStaffMarginControls();

    BOOL IsShown() const { return m_bShown; }
    // Sets this view's flag and the program's.
    void SetShown(BOOL bShown);
    // Writes the program's flag to the settings.
    static void SaveSetting();
    // Forgets the program's flag, so that the next controls read the settings again.
    static void ResetSetting();

    // Chooses the row or the square for the context's staff size and the arrangement.
    void ComputeLayout(QV::CDurevaDC* pDC, const QV::CStaffArrangement* pArrangement);
    BOOL IsRowLayout() const { return m_bRowLayout; }
    int GetTotalWidth() const { return m_nTotalWidth; }
    POINT GetOffset(int nButton) const { return m_offsets[nButton]; }

    // The button's rectangle in device pixels; empty for an id that names no button or a
    // track without a staff in the system.
    RECT GetButtonRect(int nId, QV::CDurevaDC* pDC, QV::CScore* pScore, QV::CTrack* pTrack,
                       QV::CSystem* pSystem) const;
    // The first button of the arrangement's shown staves holding the device point.
    BOOL HitTest(int x, int y, QV::CDurevaDC* pDC, QV::CScore* pScore,
                 const QV::CStaffArrangement* pArrangement, QV::CSystem* pSystem, int* pId,
                 QV::CTrack** ppTrack, QV::CStaff** ppStaff, RECT* pRect) const;

private:
    BOOL m_bShown = TRUE;
    BOOL m_bRowLayout = FALSE;
    int m_nTotalWidth = 0;
    POINT m_offsets[4] = {};
};
