// What the score view draws over its page besides the notation: the four margin buttons of
// each staff in the window view, the green arrow over the playback position and the arrows
// that point at the focus staff and the play-along staff.
#include "app/view/QLView.h"

#include "app/shell/program/TunewrightApp.h"
#include "app/view/DrawArrow.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Staffarr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <map>

using namespace QV;

namespace {

// Within this file the numbers serve only to pick the picture in MakeButtonPicture and to key the
// cache in ButtonPicture, so they must stay distinct from one another.
constexpr int kBitmapPlay = 160;
constexpr int kBitmapMuted = 161;
constexpr int kBitmapSolo = 164;
constexpr int kBitmapSoloed = 165;
constexpr int kBitmapPlayAlong = 1712;
constexpr int kBitmapSetup = 188;
constexpr int kBitmapSetupPressed = 189;
constexpr int kBitmapSelect = 166;
constexpr int kBitmapSelected = 167;

// A COLORREF holds red in its lowest byte and blue in its highest, the reverse of the usual RRGGBB
// notation, so 0x0000FF below is red.
constexpr COLORREF kGreen = 0x00FF00;
constexpr COLORREF kRed = 0x0000FF;

// The button pictures, drawn once: a raised face with the button's sign.
QImage MakeButtonPicture(int nBitmap) {
    // Only the face and its edges follow the button size. The signs below use fixed pixel
    // coordinates, reaching 13 across and 12 down, so a change of the two size constants means
    // redrawing them.
    const int W = CStaffMarginControls::kButtonWidth;
    const int H = CStaffMarginControls::kButtonHeight;
    QImage image(W, H, QImage::Format_RGB32);
    // The muted picture is not among the pressed ones: the red cross alone tells it from the
    // playing state, while the other switched-on states get the darker, sunken face.
    const bool bPressed = nBitmap == kBitmapSoloed || nBitmap == kBitmapPlayAlong ||
                          nBitmap == kBitmapSetupPressed || nBitmap == kBitmapSelected;
    image.fill(bPressed ? QColor(176, 176, 176) : QColor(224, 224, 224));
    QPainter painter(&image);
    // Light top and left edges with dark bottom and right ones make the face look raised; swapping
    // the two colours makes it look pushed in.
    painter.setPen(bPressed ? QColor(96, 96, 96) : QColor(255, 255, 255));
    painter.drawLine(0, 0, W - 1, 0);
    painter.drawLine(0, 0, 0, H - 1);
    painter.setPen(bPressed ? QColor(255, 255, 255) : QColor(96, 96, 96));
    painter.drawLine(W - 1, 0, W - 1, H - 1);
    painter.drawLine(0, H - 1, W - 1, H - 1);
    switch (nBitmap) {
    case kBitmapPlay:
    case kBitmapMuted: {
        // A loudspeaker, green while it sounds; crossed out in red while silent.
        const QPolygon speaker({QPoint(3, 5), QPoint(6, 5), QPoint(10, 2), QPoint(10, 12),
                                QPoint(6, 9), QPoint(3, 9)});
        painter.setPen(QColor(0, 0, 0));
        painter.setBrush(nBitmap == kBitmapPlay ? QColor(0, 176, 0) : QColor(160, 160, 160));
        painter.drawPolygon(speaker);
        if (nBitmap == kBitmapMuted) {
            painter.setPen(QPen(QColor(224, 0, 0), 2));
            painter.drawLine(2, 12, 13, 2);
        }
        break;
    }
    case kBitmapSolo:
    case kBitmapSoloed:
    case kBitmapPlayAlong: {
        // One figure alone: a head and shoulders; the play-along staff's in red.
        const QColor color = nBitmap == kBitmapSolo     ? QColor(64, 64, 64)
                             : nBitmap == kBitmapSoloed ? QColor(224, 160, 0)
                                                        : QColor(224, 0, 0);
        // Without an outline the shapes cover exactly their rectangles; a pen would make them a
        // pixel wider and higher.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRect(5, 2, 5, 5));
        painter.drawRect(QRect(4, 8, 7, 4));
        break;
    }
    case kBitmapSetup:
    case kBitmapSetupPressed:
        // Three sliders.
        painter.setPen(QColor(0, 0, 0));
        for (int i = 0; i < 3; ++i) {
            const int y = 4 + 3 * i;
            painter.drawLine(3, y, 12, y);
            // The knobs sit at different places: x is 7, 10 and 4 for the sliders at y 4, 7 and
            // 10. Each knob is 3 high, the same as the distance between sliders, so they touch but
            // do not overlap.
            painter.fillRect(QRect(4 + 3 * ((i + 1) % 3), y - 1, 2, 3), QColor(0, 0, 160));
        }
        break;
    case kBitmapSelect:
    case kBitmapSelected:
        // The staff's five lines in a frame, filled while the whole staff is selected.
        if (nBitmap == kBitmapSelected)
            painter.fillRect(QRect(3, 3, 10, 9), QColor(96, 128, 255));
        painter.setPen(QColor(0, 0, 0));
        // An outlined rectangle covers one pixel more each way than its size, so 9 by 8 here
        // frames exactly the 10 by 9 area filled above.
        painter.drawRect(QRect(3, 3, 9, 8));
        // The frame's top and bottom edges, at y 3 and 11, are the outer two staff lines; this
        // loop adds the three between them at 5, 7 and 9.
        for (int y = 5; y <= 9; y += 2)
            painter.drawLine(4, y, 11, y);
        break;
    default:
        break;
    }
    return image;
}

// Draws a picture on its first request and keeps it for the life of the program. The returned
// reference stays valid because a std::map does not move its entries when others are added. A
// number without a sign, such as 0, yields a plain raised face.
const QImage& ButtonPicture(int nBitmap) {
    static std::map<int, QImage> pictures;
    auto it = pictures.find(nBitmap);
    if (it == pictures.end())
        it = pictures.emplace(nBitmap, MakeButtonPicture(nBitmap)).first;
    return it->second;
}

// Returns null when the context does not draw through a Qt painter, in which case
// DrawStaffControls draws nothing.
QPainter* PainterOf(CDurevaDC* pDC) {
    auto* pDevice = dynamic_cast<CPainterDevice*>(pDC->GetDC()->GetSafeHdc());
    return pDevice != nullptr ? pDevice->Painter() : nullptr;
}

// The staff of the track in the system, when it is shown there.
CStaff* ShownStaff(CSystem* pSystem, CTrack* pTrack) {
    // Callers may pass a null track, as when no staff is focused or played along; it counts as not
    // shown, just like a hidden staff.
    if (pTrack == nullptr)
        return nullptr;
    CStaff* pStaff = pSystem->FindStaffForTrack(pTrack);
    return pStaff != nullptr && (pStaff->GetFlags() & kNotationHiddenMask) == 0 ? pStaff
                                                                               : nullptr;
}

} // namespace

// A negative value leaves the choice to the application's setting; 0 forces the markers off and a
// positive value forces them on.
int CQLView::s_nShowPlaybackPosition = -1;

BOOL CQLView::IsPlaybackPositionShown() {
    if (s_nShowPlaybackPosition >= 0)
        return s_nShowPlaybackPosition != 0;
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr && pApp->m_bShowPlaybackPosition;
}

int CQLView::GetStaffButtonBitmap(int nId, const CStaffDescription* pStaff) const {
    const CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pStaff == nullptr || pArrangement == nullptr)
        return 0;
    switch (nId) {
    case ID_STAFF_PLAY_MUTE:
        return pArrangement->IsStaffSilent(pStaff) ? kBitmapMuted : kBitmapPlay;
    case ID_STAFF_SOLO:
        // Solo takes precedence: a play-along staff that is also solo shows the solo picture.
        return pStaff->IsSolo() ? kBitmapSoloed
                                : (pStaff->IsPlayAlong() ? kBitmapPlayAlong : kBitmapSolo);
    case ID_STAFF_SETUP:
        // The null check keeps a staff without a track from matching an empty m_pSetupButtonTrack
        // and appearing pressed.
        return pStaff->GetTrack() != nullptr && pStaff->GetTrack() == m_pSetupButtonTrack
                   ? kBitmapSetupPressed
                   : kBitmapSetup;
    case ID_STAFF_SELECT:
        // Whole staves are selected through the range selection, which comes later.
        return IsStaffInWholeStaffRange(pStaff->GetTrack()) > 0 ? kBitmapSelected
                                                                : kBitmapSelect;
    default:
        return 0;
    }
}

void CQLView::DrawStaffControls(CDurevaDC* pDC, CPage* pPage) {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    CSystem* pSystem = pPage != nullptr ? pPage->GetFirstSystem() : nullptr;
    QPainter* pPainter = PainterOf(pDC);
    if (m_bPageView || !m_staffControls.IsShown() || pArrangement == nullptr ||
        pSystem == nullptr || pPainter == nullptr)
        return;
    const SIZE client = GetClientSize();
    const QRect visible(0, 0, client.cx, client.cy);
    // The button rectangles are device pixels of the picture.
    pPainter->save();
    // The page's scaling and scrolling must not apply to device pixels. The restore after the loop
    // brings them back for whatever is drawn next with this painter.
    pPainter->resetTransform();
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        CTrack* pTrack = p->GetTrack();
        if (p->IsHidden() || pTrack == nullptr || pTrack->IsConductor() ||
            ShownStaff(pSystem, pTrack) == nullptr)
            continue;
        // The loop relies on the button ids being consecutive, from play/mute up to select.
        for (int nId = ID_STAFF_PLAY_MUTE; nId <= ID_STAFF_SELECT; ++nId) {
            const RECT r = m_staffControls.GetButtonRect(nId, pDC, m_pScore.get(), pTrack, pSystem);
            const QRect target(r.left, r.top, r.right - r.left, r.bottom - r.top);
            if (target.intersects(visible))
                pPainter->drawImage(target, ButtonPicture(GetStaffButtonBitmap(nId, p)));
        }
    }
    pPainter->restore();
}

// Works out the arrows without drawing them. The shown setting governs all of them, the staff
// arrows included, whereas bWithPosition governs only the one over the playback position.
std::vector<CQLView::CMarker> CQLView::GetPlaybackMarkers(CDurevaDC* pDC, CPage* pPage,
                                                          BOOL bWithPosition) const {
    std::vector<CMarker> markers;
    if (!IsPlaybackPositionShown() || pPage == nullptr || !m_pScore)
        return markers;
    // The window's top in logical units: the staff the position marker stands over is the
    // first one in sight.
    POINT windowTop{0, 0};
    pDC->GetDC()->DPtoLP(&windowTop, 1);
    const CLocation& at = m_cursor.GetLocation();
    CVerticalMeasure* pColumn =
        bWithPosition && at.m_nMeasure >= 0 ? m_pScore->FindVerticalMeasure(at.m_nMeasure)
                                            : nullptr;
    CSystem* pColumnSystem = pColumn != nullptr ? pColumn->GetSystem() : nullptr;
    if (pColumnSystem != nullptr && pColumnSystem->GetPage() == pPage) {
        int nLeft = 0;
        int nRight = 0;
        pColumn->GetXAtTime(pDC, at.m_offset, &nLeft, &nRight);
        // The column's own top serves when no staff passes the test below, for example when all of
        // them start above the window.
        int y = pColumn->GetAbsoluteRect(pDC).top;
        for (int i = 0; i < pColumnSystem->GetStaffCount(); ++i) {
            CStaff* pStaff = pColumnSystem->GetStaff(i);
            const int nTop = pStaff->GetAbsolutePosition().y;
            // The conductor's staff draws no lines in the window: the marker stands over the
            // first staff the user sees.
            const CTrack* pTrack = pStaff->GetTrack();
            // With the window's top at 500 and staves at 300 and 700, the first is skipped and y
            // becomes 700, so the arrow spans 636 to 764.
            if ((pStaff->GetFlags() & kNotationHiddenMask) == 0 && nTop >= windowTop.y &&
                (pTrack == nullptr || !pTrack->IsConductor())) {
                y = nTop;
                break;
            }
        }
        markers.push_back({RECT{nLeft - 48, y - 64, nLeft + 48, y + 64}, kArrowDown, kGreen});
    }
    const CStaffArrangement* pArrangement = GetStaffArrangement();
    const CStaffDescription* pPlayAlong =
        pArrangement != nullptr ? pArrangement->GetPlayAlongStaff() : nullptr;
    CTrack* pPlayAlongTrack = pPlayAlong != nullptr ? pPlayAlong->GetTrack() : nullptr;
    // The staff arrows repeat in each system of the page that shows the staff, while the position
    // arrow appears only in the system holding the current measure.
    for (int s = 0; s < pPage->GetSystemCount(); ++s) {
        CSystem* pSystem = pPage->GetSystem(s);
        if (CStaff* pFocus = ShownStaff(pSystem, m_pFocusTrack)) {
            const POINT p = pFocus->GetAbsolutePosition();
            markers.push_back(
                {RECT{p.x - 224, p.y + 96, p.x - 96, p.y + 192}, kArrowRight, kGreen});
        }
        if (CStaff* pAlong = ShownStaff(pSystem, pPlayAlongTrack)) {
            const POINT p = pAlong->GetAbsolutePosition();
            // This arrow starts 8 units below the focus arrow's bottom edge (200 against 192), so
            // both remain readable when one staff has both roles.
            markers.push_back({RECT{p.x - 224, p.y + 200, p.x - 96, p.y + 296}, kArrowRight, kRed});
        }
    }
    return markers;
}

void CQLView::DrawPlaybackMarkers(CDurevaDC* pDC, CPage* pPage) {
    // While the song plays, the position arrow is left out and only the staff arrows are drawn.
    for (const CMarker& marker : GetPlaybackMarkers(pDC, pPage, !IsSongPlaying()))
        DrawArrow(pDC, marker.rect, marker.nDirection, 50, 40, 1, RGB(0, 0, 0), marker.fill,
                  TRUE);
}
