/*
 * Draws a sustain-pedal mark and converts marks to controller events and back. A mark reaching
 * over several systems is a chain of parts on one engraving record, which holds the style;
 * CreateNextPart sets the two flags that tell Draw which ends to leave open. Local y 0 is the
 * pedal line, and GetEndpoints gives the x ends for the box, the drawing and the handles.
 * ConvertPerformanceToMarks reads the track's events and writes engraving records, making no
 * CPedal itself.
 */
#include "engine/notation/elements/Pedal.h"

#include "engine/engrave/spanners/Enspan.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Staff.h"
#include "engine/notation/tree/System.h"
#include "engine/song/events/EventContinuous.h"
#include "engine/song/events/Evntstrm.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/GdiObjects.h"

#include <vector>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/elements/Pedal.cpp"

namespace QV {

IMPLEMENT_DYNAMIC(CPedal, CSpanningObject)

CPedal::CPedal(CSystem* pOwner, CSpanningObject* pPrevious, CEngravePedal* pEngrave)
    : CSpanningObject(pOwner, pPrevious, pEngrave) {
    QV_ASSERT(GetOwnerSystem() == pOwner);
    Attach();
}

// Needs a linked record: GetStyle tests for null first, while SetStyle and CreateNextPart count on
// it being there.
CEngravePedal* CPedal::GetPedalEngrave() const {
    QV_ASSERT(m_pEngrave != nullptr && m_pEngrave->IsKindOf(RUNTIME_CLASS(CEngravePedal)));
    return static_cast<CEngravePedal*>(m_pEngrave);
}

CNotationPtr* CPedal::CreateNotationPtr() {
    // A pedal mark is told apart by its track and start alone.
    return new CSpanningObjectPtr(this, RUNTIME_CLASS(CPedal), FALSE, TRUE);
}

// Over three systems the first part ends up with m_bContinues alone, the middle one with both
// flags and the last with m_bContinued alone.
CSpanningObject* CPedal::CreateNextPart(CDurevaDC* pDC, CSystem* pNext) {
    auto* pPart = new CPedal(pNext, this, GetPedalEngrave());
    pPart->SetSplitFractions(pNext, pDC);
    m_bContinues = TRUE;
    pPart->m_bContinued = TRUE;
    return pPart;
}

int CPedal::GetStyle() const {
    return m_pEngrave != nullptr ? GetPedalEngrave()->GetStyle() : 0;
}

void CPedal::SetStyle(CUndoManager* pUndo, int nStyle) {
    GetPedalEngrave()->SetStyle(pUndo, nStyle);
}

POINT CPedal::GetOffset() const {
    // A mark taken out of the song stands nowhere until the layout drops it.
    if (m_pEngrave == nullptr) {
        return POINT{0, 0};
    }
    const CStaff* pStaff = GetStartStaff();
    QV_ASSERT(pStaff != nullptr);
    return POINT{0, pStaff->GetY() + pStaff->GetRowOffset(14)};
}

RECT CPedal::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    if (m_pEngrave == nullptr || m_pOwner == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    if (GetStyle() == 1) {
        // The start sign's box, its top raised by 32.
        RECT r{0, 0, 0, 0};
        pDC->GetGlyphBox(x1, 32, kGlyphPedalDown, r);
        r.top -= 32;
        return r;
    }
    return RECT{x1, -48, x2, 10};
}

void CPedal::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr || m_pOwner == nullptr) {
        return;
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    CDC* pDevice = pDC->GetDC();
    const int nStyle = GetStyle();
    if (nStyle == 0) {
        pDC->SetMode(4);
        const int w = pDC->Metrics().stemThicknessLog;
        CPen pen(PS_SOLID, w, pDC->GetColorForFlags(&m_dwFlags));
        // RestoreDC below must take the pen out of the device context before the pen goes out of
        // scope, since GDI does not delete a selected object.
        const int nSaved = pDevice->SaveDC();
        pDevice->SelectObject(&pen);
        pDevice->MoveTo(x1, 0);
        pDevice->LineTo(x2, 0);
        if (!m_bContinued) {
            pDevice->MoveTo(x1, -48);
            pDevice->LineTo(x1, 0);
        }
        // The closing tick stands one pen width inside x2, so that its stroke, which spreads to
        // both sides of its path, stays left of the end.
        if (!m_bContinues) {
            pDevice->MoveTo(x2 - w, -48);
            pDevice->LineTo(x2 - w, 0);
        }
        pDevice->RestoreDC(nSaved);
    } else if (nStyle == 1) {
        if (!m_bContinued) {
            pDC->DrawText(x1, 32, kGlyphPedalDown, &m_dwFlags);
        }
        if (!m_bContinues) {
            pDC->DrawText(x2, 32, kGlyphPedalUp, &m_dwFlags);
        }
    }
    if ((m_dwFlags & kNotationSelected) != 0 && !pDevice->IsPrinting()) {
        for (int i = 0; i < 2; ++i) {
            POINT p{0, 0};
            if (GetHandlePoint(pDC, i, &p, nullptr)) {
                DrawHandles(pDC, p.x, p.y, TRUE, TRUE);
            }
        }
    }
}

// Index 0 is the start, 1 the end; on FALSE pPoint is left as it was. A handle 20 high gets y =
// -(20 + 48) = -68, clear of the ticks' top at -48.
BOOL CPedal::GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL*) const {
    QV_ASSERT(nIndex >= 0 && nIndex <= 1);
    if ((nIndex == 0 && !BeginsLine()) || (nIndex == 1 && !EndsLine())) {
        return FALSE;
    }
    int x1 = 0;
    int x2 = 0;
    int y1 = 0;
    int y2 = 0;
    GetEndpoints(pDC, x1, x2, y1, y2);
    const SIZE s = HandleSize(pDC);
    *pPoint = nIndex == 0 ? POINT{x1 - s.cx, -(s.cy + 48)} : POINT{x2, -(s.cy + 48)};
    return TRUE;
}

void CPedal::CreatePerformance(CUndoManager* pUndo, CDurevaDC* pDC) {
    CTrack* pTrack = GetStaffContext();
    if (pTrack == nullptr) {
        return;
    }
    // The drawn ends, x offsets included, give the ticks.
    int nStart = 0;
    int nEnd = 0;
    GetStartEndTicks(nStart, nEnd, pDC, GetScore());
    // 127 and 0 lie on either side of kPressThreshold, so ConvertPerformanceToMarks reads the pair
    // back as a press and a release.
    CEventContinuous::Create(pUndo, RUNTIME_CLASS(CEventControlChange), kSustainController, pTrack,
                             nStart, 127, true);
    CEventContinuous::Create(pUndo, RUNTIME_CLASS(CEventControlChange), kSustainController, pTrack,
                             nEnd, 0, true);
}

// Pairs presses with releases in stream order. A press before from is passed over, and its release
// too, as nothing is pending then; a press still held at to gives no mark. Both breaks count on
// the events coming in time order.
int CPedal::ConvertPerformanceToMarks(CTrack* pTrack, CUndoManager* pUndo, const CLocation& from,
                                      const CLocation& to) {
    CEventStream* pStream = pTrack->GetEventStream();
    CConductor* pConductor = pTrack->GetConductor();
    if (pStream == nullptr || pConductor == nullptr) {
        return 0;
    }
    // The presses and releases are collected first: the marks change no events, but the
    // walk stays clear of anything the engraving does.
    struct Change {
        int nTick;
        bool bPress;
    };
    std::vector<Change> changes;
    for (CEvent* p = pStream->GetFirst(); p != nullptr; p = p->GetNext()) {
        if (!p->IsKindOf(RUNTIME_CLASS(CEventControlChange))) {
            continue;
        }
        const auto* pControl = static_cast<const CEventControlChange*>(p);
        if (pControl->m_nController == kSustainController) {
            changes.push_back({p->GetTime(), pControl->m_nValue >= kPressThreshold});
        }
    }
    int nMarks = 0;
    bool bPending = false;
    int nPressTick = 0;
    CLocation press;
    for (const Change& change : changes) {
        CLocation here;
        pConductor->TicksToLocation(change.nTick, here);
        if (change.bPress) {
            if (here >= to) {
                break;
            }
            // A further press before the release replaces the pending one: presses at 480 and 960
            // with a release at 1440 give a mark from 960, its length counted as 480.
            if (here >= from) {
                bPending = true;
                nPressTick = change.nTick;
                press = here;
            }
            continue;
        }
        if (!bPending) {
            continue;
        }
        if (here >= to) {
            break;
        }
        // The comparison is strict: 120 ticks give no mark, 121 do.
        if (change.nTick - nPressTick > kShortestPress) {
            CTrackMeasure* pMeasure = pTrack->GetMeasure(press.m_nMeasure, pUndo, true);
            if (pMeasure != nullptr) {
                CEngravePedal* pPedal =
                    CEngravePedal::FindOrCreate(pMeasure, press.m_offset, pUndo, true);
                pPedal->SetEnd(pUndo, here);
                ++nMarks;
            }
        }
        // Cleared after a press that was too short as well, so a second release in a row is
        // ignored.
        bPending = false;
    }
    return nMarks;
}

// Answers TRUE whether or not the end moved; a move is told through pMoved, which may be null.
BOOL CPedal::DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int,
                        int) {
    const BOOL bMoved = DragEndHandle(pDC, pInfo, x, y, FALSE);
    if (pMoved != nullptr) {
        *pMoved = bMoved;
    }
    return TRUE;
}

} // namespace QV
