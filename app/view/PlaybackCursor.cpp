/*
 * Draws a thin bar over the score at a song location and takes it away again by restoring saved
 * pixels. SetLocation and MoveToSelection only change the stored location; the screen changes when
 * Draw runs, which erases at the old device position and then paints at the new one. Position,
 * height and save-under belong together: they describe the bar last drawn and serve for erasing
 * only while m_bShown is true. After a repaint of the page, Forget must drop them.
 */
#include "app/view/PlaybackCursor.h"

#include "app/shell/program/TunewrightApp.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Conductr.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/qt/PainterDevice.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <memory>
#include <optional>

using namespace QV;

CPlaybackCursor::CPlaybackCursor(CQLView* pView) : m_pView(pView) {}

void CPlaybackCursor::CreateSaveUnder() {
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    // Without a screen 1080 is assumed, giving a limit of 8640 pixels and an image of 2 by 8641.
    // Draw cuts the bar to m_nMaxHeight so that the save-under can hold all of it.
    const int nVertRes = pScreen != nullptr ? pScreen->size().height() : 1080;
    m_nMaxHeight = 8 * nVertRes;
    m_saveUnder = QImage(2, m_nMaxHeight + 1, QImage::Format_RGB32);
    m_saveUnder.fill(Qt::white);
}

void CPlaybackCursor::SetLocation(const CLocation& location) {
    m_location = location;
    // Sentinels are resolved here so that later comparisons and GetXAtTime work with a real time
    // in the measure.
    if (m_location.m_offset.IsMeasureStartSentinel()) {
        m_location.m_offset = TIMEVALUE();
    } else if (m_location.m_offset.IsMeasureEndSentinel()) {
        METER meter;
        CSong* pSong = m_pView->GetSong();
        if (pSong != nullptr && pSong->GetConductor() != nullptr)
            pSong->GetConductor()->GetMeter(meter, m_location.m_nMeasure);
        m_location.m_offset = TIMEVALUE(meter);
    }
}

CLocation CPlaybackCursor::GetLocationForPlayback() const {
    CScore* pScore = m_pView->GetScore();
    if (pScore == nullptr)
        return m_location;
    // Only the returned copy is clamped; the stored location stays. With a first measure of 0, a
    // cursor at measure -1 starts playback at measure 0, offset 0.
    if (m_location.m_nMeasure < pScore->GetFirstMeasure())
        return CLocation(pScore->GetFirstMeasure(), 0);
    const CLocation& end = pScore->GetEndLocation();
    if (end.m_nMeasure < m_location.m_nMeasure ||
        (end.m_nMeasure == m_location.m_nMeasure && end.m_offset < m_location.m_offset))
        return end;
    return m_location;
}

void CPlaybackCursor::Forget(CPage* pPage) {
    // The save-under now holds pixels of an earlier painting; clearing the flag stops the next
    // Draw from putting them over the fresh one.
    m_bShown = FALSE;
    m_pPage = pPage;
}

void CPlaybackCursor::Draw(BOOL bEraseOld, BOOL bDrawNew) {
    if (m_bSuspended || m_pView->GetCurrentPage() == nullptr)
        return;
    CScore* pScore = m_pView->GetScore();
    // The bar's old place is kept with it: only a new bar looks up the pages, which the
    // layout worker may be changing meanwhile. The new bar's page is found and marked as
    // being drawn under the score's lock, as a paint marks its page, so that the worker
    // waits before it changes that page while the bar reads its column there.
    std::optional<CPageDrawingMark> mark;
    if (bDrawNew)
        mark.emplace(pScore, m_location.m_nMeasure);
    CPage* pPage = mark && mark->GetPage() != nullptr && mark->GetPage()->GetSystemCount() > 0
                       ? mark->GetPage()
                       : nullptr;
    if (m_saveUnder.isNull())
        CreateSaveUnder();
    struct ContextDeleter {
        void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
    };
    // The deleter hands the context back on each of the early returns below as well as at the end.
    std::unique_ptr<CDurevaDC, ContextDeleter> dc(m_pView->CreateDurevaDC());
    if (!dc)
        return;
    auto* pDevice = dynamic_cast<CPainterDevice*>(dc->GetDC()->GetSafeHdc());
    QPainter* pPainter = pDevice != nullptr ? pDevice->Painter() : nullptr;
    if (pPainter == nullptr)
        return;
    const QImage& window = m_pView->Surface().Image();
    // The painter works in device pixels whatever the context's mapping.
    pPainter->save();
    pPainter->resetTransform();
    // Erasing comes before the new pixels are saved; where the two places overlap, the old bar
    // would otherwise be saved as if it were notation.
    if (bEraseOld && m_bShown) {
        pPainter->drawImage(m_nX, m_nY, m_saveUnder, 0, 0, 2, m_nHeight);
        m_bShown = FALSE;
    }
    // Without bDrawNew pPage is null, so no column is found and the call ends as an erase only.
    CSystem* pSystem = pPage != nullptr && m_location.m_nMeasure >= 0
                           ? pPage->FindSystemForMeasure(m_location.m_nMeasure)
                           : nullptr;
    CVerticalMeasure* pColumn =
        pSystem != nullptr ? pSystem->GetVerticalMeasure(m_location.m_nMeasure) : nullptr;
    if (pColumn != nullptr) {
        RECT r = pColumn->GetAbsoluteRect(dc.get());
        int nLeft = 0;
        int nRight = 0;
        pColumn->GetXAtTime(dc.get(), m_location.m_offset, &nLeft, &nRight);
        POINT at{nLeft, r.top};
        dc->GetDC()->LPtoDP(&r);
        dc->GetDC()->LPtoDP(&at, 1);
        // The mapping may turn the rectangle over, hence the smaller edge and the absolute height:
        // edges 500 and 200 give top 200 and height 300.
        m_nY = std::min(r.top, r.bottom);
        m_nHeight = std::min<int>(std::abs(r.bottom - r.top), m_nMaxHeight);
        m_nX = at.x;
        // Parts of the bar outside the window image copy nothing; white keeps pixels of the former
        // place from remaining there.
        m_saveUnder.fill(Qt::white);
        {
            QPainter save(&m_saveUnder);
            save.drawImage(0, 0, window, m_nX, m_nY, 2, m_nHeight);
        }
        // COLORREF keeps red in the lowest byte, so this default is pure blue, used when there is
        // no application object.
        COLORREF color = 0x00FF0000;
        if (CTunewrightApp* pApp = GetTheApp())
            color = static_cast<COLORREF>(pApp->m_crPlaybackCursorColor);
        pPainter->fillRect(m_nX, m_nY, 2, m_nHeight,
                           QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
        m_bShown = TRUE;
        m_pPage = pPage;
    }
    pPainter->restore();
}

void CPlaybackCursor::MoveToSelection(BOOL) {
    CScore* pScore = m_pView->GetScore();
    CSelectedNotationList* pSelection = pScore != nullptr ? pScore->GetSelection() : nullptr;
    if (pSelection == nullptr)
        return;
    bool bFound = false;
    CLocation earliest;
    for (CNotation* p : pSelection->GetSelectedObjects()) {
        const CChord* pChord = p->IsKindOf(RUNTIME_CLASS(CChord))
                                   ? static_cast<const CChord*>(p)
                                   : (p->IsKindOf(RUNTIME_CLASS(CNoteHead))
                                          ? static_cast<const CNoteHead*>(p)->GetChord()
                                          : nullptr);
        if (pChord == nullptr)
            continue;
        const CLocation at = pChord->GetLocation();
        // The first chord is taken whatever its place, since the default location is no real
        // candidate. Measure and offset pairs (5, 0), (3, 2) and (3, 1) leave (3, 1).
        if (!bFound || at.m_nMeasure < earliest.m_nMeasure ||
            (at.m_nMeasure == earliest.m_nMeasure && at.m_offset < earliest.m_offset)) {
            earliest = at;
            bFound = true;
        }
    }
    if (bFound)
        SetLocation(earliest);
}
