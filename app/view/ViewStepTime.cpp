// Step-time entry: the chord of the keys played, entered at the step's place with the
// chosen note value when the last key goes up; each step moves the place on by the value.
#include "app/view/ViewStepTime.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/view/TunewrightView.h"
#include "engine/midi/Midisys.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/elements/CHRDCELL.h"
#include "engine/notation/elements/Chord.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/Measure.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/notation/tree/Staff.h"
#include "engine/song/Song.h"
#include "engine/song/measures/Cndrmeas.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/midi/MidiPorts.h"
#include "Undo/src/Undotrns.h"

#include <QCursor>
#include <QPoint>

#include <memory>

using namespace QV;

CStepTimeChord::CResult CStepTimeChord::OnMessage(DWORD dwMessage) {
    CResult result;
    const int nStatus = static_cast<int>(dwMessage & 0xF0);
    const int nKey = static_cast<int>((dwMessage >> 8) & 0x7F);
    const int nVelocity = static_cast<int>((dwMessage >> 16) & 0x7F);
    if (nStatus == 0x90 && nVelocity > 0) {
        if (nVelocity >= 20) {
            result.bEcho = true;
            m_echoed[nKey] = true;
        }
        m_held[nKey] = true;
        m_velocity[nKey] = static_cast<BYTE>(nVelocity);
        if (!m_down[nKey]) {
            m_down[nKey] = true;
            ++m_nDown;
        }
        return result;
    }
    if (nStatus != 0x80 && nStatus != 0x90)
        return result;
    if (m_echoed[nKey]) {
        result.bEcho = true;
        m_echoed[nKey] = false;
    }
    if (!m_down[nKey])
        return result; // a key that was not held
    m_down[nKey] = false;
    --m_nDown;
    result.bComplete = m_nDown == 0 && !IsEmpty();
    return result;
}

void CStepTimeChord::Reset() {
    m_held.fill(false);
    m_down.fill(false);
    m_velocity.fill(0);
    m_nDown = 0;
}

bool CStepTimeChord::IsEmpty() const {
    for (bool b : m_held)
        if (b)
            return false;
    return true;
}

std::function<BOOL(CTunewrightView*, CTrack*&, CLocation&, int&)>
    CTunewrightView::s_stepTimeHitTest;
std::function<int()> CTunewrightView::s_stepTimeDuration;
std::function<BOOL()> CTunewrightView::s_stepTimeSequential;
std::function<BOOL(int)> CTunewrightView::s_stepTimeAddSequential;

namespace {

CMainFrame* StepTimeFrame() {
    CTunewrightApp* pApp = GetTheApp();
    return pApp != nullptr ? pApp->GetMainFrame() : nullptr;
}

// A refused step: the engine's error in the frame's status.
void ShowStepTimeError() {
    if (CMainFrame* pFrame = StepTimeFrame())
        pFrame->ShowEngineError();
}

// Logical units right of a time for the pointer: the time 0 of a measure stands on its
// barline, which the hit test would give to the measure before.
constexpr int kPointerRightOfTime = 24;

// The height of a staff position (half a staff space), in logical units.
constexpr int kStaffPositionHeight = 32;

// The middle of the object's drawn rectangle, in logical units.
POINT StepPointerMiddle(const CNotation* pObject, CDurevaDC* pDC) {
    const RECT r = pObject->GetAbsoluteRect(pDC);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The top note head of the measure's chord cells, the first from the front (or from the
// back), skipping the cells of rests; null when the measure has no notes.
CNoteHead* StepTimeNoteOfMeasure(const CMeasure* pMeasure, bool bFromBack) {
    CNoteHead* pFound = nullptr;
    for (CCell* p = pMeasure->GetFirstCell(10); p != nullptr; p = p->m_pNextInRow) {
        if (!p->IsChordCell())
            continue;
        if (CNoteHead* pHead = static_cast<CChordCell*>(p)->GetTopNoteHead()) {
            pFound = pHead;
            if (!bFromBack)
                break;
        }
    }
    return pFound;
}

} // namespace

void CTunewrightView::SetStepTimePlace(CTrack* pTrack, const CLocation& location) {
    m_pStepTrack = pTrack;
    m_stepLocation = location;
}

int CTunewrightView::OnStepTimeNote(DWORD dwMessage) {
    // The keys belong to a staff setup dialog while one runs.
    if (IsStaffSetupRunning())
        return 0;
    // 1. The place: the note tool's under the mouse pointer, else the last step's.
    CTrack* pTrack = m_pStepTrack;
    CLocation location = m_stepLocation;
    int nVoice = m_nStepVoice;
    if (s_stepTimeHitTest && !s_stepTimeHitTest(this, pTrack, location, nVoice)) {
        pTrack = nullptr;
    }
    CSong* pSong = GetSong();
    if (pTrack == nullptr || pSong == nullptr || !m_pScore) {
        if (m_stepChord.GetDownCount() > 0)
            m_stepChord.Reset();
        return 0;
    }
    // 2, 3. The echo, and the keys held.
    const CStepTimeChord::CResult result = m_stepChord.OnMessage(dwMessage);
    if (result.bEcho) {
        HMIDIOUT hEcho = nullptr;
        int nChannel = 0;
        if (CRecordPlayback* pController = GetPlaybackController())
            pController->GetEchoPortAndChannel(hEcho, nChannel);
        if (hEcho != nullptr)
            midiOutShortMsg(hEcho, dwMessage);
    }
    if (!result.bComplete)
        return 0;
    // 4. The steps of one run merge into one undo step: a step right after another
    // continues its command.
    CUndoManager* pUndo = pSong->GetUndoManager();
    CUndoTransaction* pLast = pUndo != nullptr ? pUndo->GetLastTransaction() : nullptr;
    if (pLast != nullptr && pLast->GetKindId() == kStepTimeCommandKind) {
        if (IsSongPlaying()) {
            m_stepChord.Reset();
            return 0;
        }
        m_pScore->BeginCommandIfNew("Step-time Record", kStepTimeCommandKind);
        // With the mouse pointer where the last step put it, the chord that starts at the
        // place (the one that step selected) leaves the selection untouched: the notes
        // added now take its place.
        const QPoint now = QCursor::pos();
        if ((m_stepPointer.x != 0 || m_stepPointer.y != 0) && now.x() == m_stepPointer.x &&
            now.y() == m_stepPointer.y)
            UnlinkChordAtStep(pTrack, location, nVoice);
        // In the continued step, notes that an earlier step of the run made and this one
        // cuts or splits are freed at once (they are the run's own): the pages that show
        // them go first and are laid out anew.
        DropPagesForNewStaves();
    } else if (!BeginCommand("Step-time Record", kStepTimeCommandKind, FALSE, TRUE)) {
        m_stepChord.Reset();
        return 0;
    }
    // 5, 6. In sequential entry the note tool adds each note at its hit, lasting to the
    // next note of the voice; otherwise each lasts the chosen value.
    m_pScore->ClearSelection(FALSE);
    const int nDuration = s_stepTimeDuration ? s_stepTimeDuration() : 480;
    const bool bSequential =
        s_stepTimeSequential && s_stepTimeAddSequential && s_stepTimeSequential();
    int nNotes = 0;
    try {
        SetLastError(0, nullptr);
        for (int nKey = 0; nKey < 128; ++nKey) {
            if (!m_stepChord.IsHeld(nKey))
                continue;
            if (bSequential) {
                if (!s_stepTimeAddSequential(nKey))
                    ThrowNotationException();
            } else {
                pTrack->CreateNote(location, nDuration, 0, 0, nKey,
                                   m_stepChord.GetVelocity(nKey), false, false, nullptr);
            }
            ++nNotes;
        }
    } catch (const CNotationException&) {
        ShowStepTimeError();
        m_pScore->CloseCommand(-1);
        m_stepChord.Reset();
        return -1;
    }
    // 7.
    EndCommandAndReengrave(location.m_nMeasure + 1, TRUE, FALSE);
    // 8. The next step stands the note value further on, and the mouse pointer goes there.
    const int nTick = pSong->GetConductor()->GetAbsoluteTicks(location) + nDuration;
    pSong->GetConductor()->TicksToLocation(nTick, m_stepLocation);
    m_pStepTrack = pTrack;
    m_nStepVoice = nVoice;
    if (bSequential || !SelectChordAtStep(pTrack, m_stepLocation, nVoice) ||
        !MovePointerToSelection())
        MovePointerToStep(pTrack, location, m_stepLocation);
    // 9.
    m_stepChord.Reset();
    update();
    return nNotes;
}

void CTunewrightView::MovePointerToStep(CTrack* pTrack, const CLocation& from,
                                        const CLocation& to) {
    if (!m_pScore || pTrack == nullptr)
        return;
    // The step's page first.
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || to.m_nMeasure < pPage->GetFirstMeasure() ||
        to.m_nMeasure > pPage->GetLastMeasure()) {
        if (!GoToPageOfMeasure(to.m_nMeasure))
            return;
    }
    CStaff* pStaff = nullptr;
    CMeasure* pMeasure = nullptr;
    if (!m_pScore->FindStaffAndMeasure(pTrack, to.m_nMeasure, &pStaff, &pMeasure) ||
        pStaff == nullptr || pMeasure == nullptr)
        return;
    std::unique_ptr<CDurevaDC, void (*)(CDurevaDC*)> dc(CreateDurevaDC(), DeleteDurevaDC);
    if (!dc || dc->GetDC() == nullptr)
        return;
    CSong* pSong = GetSong();
    CConductorMeasure* pConductorMeasure =
        pSong != nullptr ? pSong->GetConductor()->GetConductorMeasure(to.m_nMeasure) : nullptr;
    // The pointer's height over the staff of the step it played, kept on the new staff.
    const QPoint now = mapFromGlobal(QCursor::pos());
    POINT pointer{now.x(), now.y()};
    dc->GetDC()->DPtoLP(&pointer);
    int nAbove = 0;
    CStaff* pFromStaff = nullptr;
    CMeasure* pFromMeasure = nullptr;
    if (m_pScore->FindStaffAndMeasure(pTrack, from.m_nMeasure, &pFromStaff, &pFromMeasure) &&
        pFromStaff != nullptr)
        nAbove = pointer.y - pFromStaff->GetAbsoluteY();
    POINT at{pMeasure->GetXOfTime(dc.get(), to.m_offset, pConductorMeasure) + kPointerRightOfTime,
             pStaff->GetAbsoluteY() + nAbove};
    dc->GetDC()->LPtoDP(&at);
    const QPoint global = mapToGlobal(QPoint(at.x, at.y));
    m_stepPointer = POINT{global.x(), global.y()};
    QCursor::setPos(global);
}

BOOL CTunewrightView::MovePointerToSelection() {
    if (!m_pScore)
        return FALSE;
    CNotation* pObject = m_pScore->GetFirstSelected();
    if (pObject == nullptr)
        return FALSE;
    // The object's page first; the selection is asked again on it.
    const int nMeasure = pObject->GetMeasureNumber();
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr || nMeasure < pPage->GetFirstMeasure() ||
        nMeasure > pPage->GetLastMeasure()) {
        if (!GoToPageOfMeasure(nMeasure))
            return FALSE;
        pObject = m_pScore->GetFirstSelected();
        if (pObject == nullptr)
            return FALSE;
    }
    std::unique_ptr<CDurevaDC, void (*)(CDurevaDC*)> dc(CreateDurevaDC(), DeleteDurevaDC);
    if (!dc || dc->GetDC() == nullptr)
        return FALSE;
    POINT at = StepPointerMiddle(pObject, dc.get());
    auto* pChord = pObject->IsKindOf(RUNTIME_CLASS(CChord)) ? static_cast<CChord*>(pObject)
                                                             : nullptr;
    CMeasure* pMeasure = pChord != nullptr ? pChord->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure != nullptr ? pMeasure->GetStaff() : nullptr;
    if (pChord != nullptr && pMeasure != nullptr && pStaff != nullptr) {
        // A chord or rest stands at its time in the measure (the next step's hit test finds
        // that time there); a rest at the start of its measure (a whole-measure rest is
        // drawn in the middle) at the measure's time 0.
        const bool bRest = pChord->IsKindOf(RUNTIME_CLASS(CRest)) != FALSE;
        const bool bRestAtStart = bRest && pChord->GetTime().IsZero();
        CSong* pSong = GetSong();
        CConductorMeasure* pConductorMeasure =
            pSong != nullptr ? pSong->GetConductor()->GetConductorMeasure(nMeasure) : nullptr;
        at.x = pMeasure->GetXOfTime(dc.get(), bRestAtStart ? TIMEVALUE(0) : pChord->GetTime(),
                                    pConductorMeasure) +
               kPointerRightOfTime;
        // A chord at the height of its top note head; a rest at the start of its measure at
        // the height of the neighbouring note: the first of its measure, else the last of
        // the measure before (over the rest's staff).
        const CNoteHead* pHead = nullptr;
        if (!bRest) {
            for (const CNoteHead* p : pChord->GetNoteHeads())
                if (pHead == nullptr || p->GetStaffPosition() < pHead->GetStaffPosition())
                    pHead = p;
        } else if (bRestAtStart) {
            pHead = StepTimeNoteOfMeasure(pMeasure, false);
            CStaff* pBeforeStaff = nullptr;
            CMeasure* pBefore = nullptr;
            if (pHead == nullptr && nMeasure > 0 &&
                m_pScore->FindStaffAndMeasure(pChord->GetStaffContext(), nMeasure - 1,
                                              &pBeforeStaff, &pBefore) &&
                pBefore != nullptr)
                pHead = StepTimeNoteOfMeasure(pBefore, true);
        }
        if (pHead != nullptr)
            at.y = pStaff->GetAbsoluteY() + kStaffPositionHeight * pHead->GetStaffPosition();
    }
    dc->GetDC()->LPtoDP(&at);
    const QPoint global = mapToGlobal(QPoint(at.x, at.y));
    m_stepPointer = POINT{global.x(), global.y()};
    QCursor::setPos(global);
    return TRUE;
}

CChord* CTunewrightView::FindChordAtStep(CTrack* pTrack, const CLocation& location,
                                         int nVoice) const {
    if (!m_pScore || pTrack == nullptr)
        return nullptr;
    CChord* pChord = m_pScore->FindChord(pTrack, location.m_nMeasure, location.m_offset, nVoice);
    for (int v = 0; pChord == nullptr && v < 4; ++v)
        pChord = m_pScore->FindChord(pTrack, location.m_nMeasure, location.m_offset, v);
    return pChord;
}

void CTunewrightView::UnlinkChordAtStep(CTrack* pTrack, const CLocation& location, int nVoice) {
    CChord* pChord = FindChordAtStep(pTrack, location, nVoice);
    CSelectedNotationList* pSelection = m_pScore ? m_pScore->GetSelection() : nullptr;
    if (pChord == nullptr || pSelection == nullptr)
        return;
    if (pChord->IsKindOf(RUNTIME_CLASS(CRest))) {
        CRestPtr ptr(pChord);
        pSelection->RemovePtr(&ptr);
    } else {
        CChordPtr ptr(pChord);
        pSelection->RemovePtr(&ptr);
    }
}

BOOL CTunewrightView::SelectChordAtStep(CTrack* pTrack, const CLocation& location, int nVoice) {
    CChord* pChord = FindChordAtStep(pTrack, location, nVoice);
    if (pChord == nullptr)
        return FALSE;
    if (pChord->IsKindOf(RUNTIME_CLASS(CRest))) {
        CRestPtr ptr(pChord);
        m_pScore->SelectPtr(&ptr, FALSE);
    } else {
        CChordPtr ptr(pChord);
        m_pScore->SelectPtr(&ptr, FALSE);
    }
    return TRUE;
}
