#include "app/view/QLView.h"
#include "Undo/src/Undotrns.h"
#include "app/view/EditTextCtl.h"
#include "app/view/PianoRollManager.h"
#include "app/view/PrinterPageSetup.h"
#include "app/view/ViewToolHooks.h"

#include "app/shell/documents/QLDoc.h"
#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "engine/layout/OwedEngraving.h"
#include "engine/midi/playback/Playback.h"
#include "engine/midi/playback/RecordPlayback.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/song/fonts/Font.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/notation/tree/System.h"
#include "engine/notation/tree/Vertmeas.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/engrave/Ennote.h"
#include "engine/notation/elements/Notehead.h"
#include "engine/song/Song.h"
#include "engine/song/SongRepeats.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/events/Evntnote.h"
#include "engine/song/measures/Branpass.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/gdi/Devices.h"
#include "platform/gdi/qt/PainterDevice.h"
#include "platform/sync/Sync.h"
#include "platform/ui/Document.h"
#include "platform/ui/FrameWnd.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <vector>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <utility>

using namespace QV;

namespace {

constexpr UINT_PTR kAutoSaveTimer = 103;
constexpr int kDrawingMode = 4;

// The drawing context of a paint: freed with the application's list.
struct ContextDeleter {
    void operator()(CDurevaDC* p) const { DeleteDurevaDC(p); }
};
using ContextPtr = std::unique_ptr<CDurevaDC, ContextDeleter>;

} // namespace

std::function<bool()> CQLView::s_isPlaying;
std::function<bool()> CQLView::s_isAddMode;

CQLView::CQLView() : CUndoObj(nullptr), m_surface(this) {
    if (CTunewrightApp* pApp = GetTheApp()) {
        m_nZoomPercent = pApp->m_nZoomPercentage;
        m_nRulerSpacing = pApp->m_nMinPixelsPerRulerMark;
    }
    m_nZoom = m_nZoomPercent * 64 / 100;
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The tools' hover feedback follows the mouse without a button held.
    setMouseTracking(true);
    m_pHBar = new QScrollBar(Qt::Horizontal, this);
    m_pVBar = new QScrollBar(Qt::Vertical, this);
    m_pHBar->hide();
    m_pVBar->hide();
    QObject::connect(m_pHBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_bSettingBars)
            ScrollTo(value, GetScrollPositions().y, TRUE);
    });
    QObject::connect(m_pVBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_bSettingBars)
            ScrollTo(GetScrollPositions().x, value, TRUE);
    });
    ConnectScrollBarActions();
    // The view takes the keyboard when it is clicked or tabbed to: its keys are its own.
    setFocusPolicy(Qt::StrongFocus);
    OnMessage(WM_VIEW_BEEP, [](WPARAM, LPARAM) {
        QApplication::beep();
        return LRESULT{0};
    });
    OnMessage(WM_VIEW_TAKE_FOCUS, [this](WPARAM, LPARAM) {
        setFocus();
        return LRESULT{0};
    });
    OnMessage(WM_DEFERRED_GO_TO_PAGE, [this](WPARAM wParam, LPARAM lParam) {
        GoToPage(static_cast<int>(wParam), static_cast<BOOL>(lParam), FALSE);
        return LRESULT{0};
    });
    OnMessage(WM_PREPARE_SING_ALONG, [this](WPARAM, LPARAM) {
        OnPrepareSingAlong();
        return LRESULT{0};
    });
    OnMessage(WM_BEGIN_HANDLE_DRAG, [this](WPARAM, LPARAM lParam) {
        if (!IsSongPlaying())
            BeginHandleDrag(POINT{static_cast<int16_t>(lParam & 0xFFFF),
                                  static_cast<int16_t>((lParam >> 16) & 0xFFFF)},
                            TRUE);
        else if (ViewToolHooks().onHandleDragEnd)
            ViewToolHooks().onHandleDragEnd(this); // declined: the tool's drag state ends
        return LRESULT{0};
    });
    OnMessage(WM_TRACK_MUTING_CHANGED, [this](WPARAM, LPARAM) {
        OnTrackMutingChanged();
        return LRESULT{0};
    });
    RegisterPageCommands();
    RegisterPrintCommands();
    RegisterSelectionCommands();
    RegisterClipboardCommands();
    RegisterStaffCommands();
    RegisterSongCommands();
    RegisterUndoStateCommands();
    RegisterDisplayOptionCommands();
    RegisterCleanupCommands();
    RegisterDialogCommands();
    // The repagination worker tells the main frame through a posted message.
    CScore::SetPostMessage([](void* pWindow, UINT nMessage, long long wParam, long long lParam) {
        ::PostMessage(static_cast<HWND>(pWindow), nMessage, static_cast<WPARAM>(wParam),
                      static_cast<LPARAM>(lParam));
    });
    InitPlayback();
    InitPracticeCommands();
}

CQLView::~CQLView() {
    // Without a frame's destruction before (a view of its own), the song goes now.
    CQLView::OnDestroy();
    ReleaseHandle();
}

void CQLView::OnDestroy() {
    // The owner of this view's playback hears that it is over.
    if (HWND hOwner = std::exchange(m_hPlaybackNotifyWnd, nullptr))
        ::SendMessage(hOwner, WM_TEST_PLAYBACK_ENDED, 0,
                      reinterpret_cast<LPARAM>(std::exchange(m_pPlaybackCallerData, nullptr)));
    // The playback of this song ends with the view, and the controller forgets the song.
    if (QV::CRecordPlayback* pController = GetPlaybackController()) {
        QV::CSong* pSong = GetSong();
        QV::CPlaybackContext* pContext = pController->GetPlaybackContext();
        const QV::CTrackList* pTracks = pSong != nullptr ? pSong->GetTrackList() : nullptr;
        if (pContext != nullptr && pTracks != nullptr && pController->IsPlaying() &&
            pContext->GetTrackList() == pTracks)
            pController->Stop(TRUE);
        if (pContext != nullptr)
            pContext->ForgetSong(pTracks, m_pScore.get());
    }
    if (ViewToolHooks().onDestroy)
        ViewToolHooks().onDestroy(this);
    // The document deletes the song after the frame went and before the view does: the
    // editor lets go of the edited object's locator while the song still holds it.
    if (m_pTextEditor)
        m_pTextEditor->ForgetObject();
    if (CMainFrame* pFrame = GetTheApp() != nullptr ? GetTheApp()->GetMainFrame() : nullptr) {
        pFrame->ForgetScoreView(this);
        if (pFrame->GetForcedView() == this)
            pFrame->SetForcedView(nullptr);
    }
    if (GetTheApp() != nullptr)
        GetTheApp()->RemoveFromAutoSaveQueue(this);
    // Whether the staff margin buttons show is kept for the next views and runs.
    CStaffMarginControls::SaveSetting();
    if (m_pScore) {
        m_pScore->SetViewWindows(nullptr, nullptr);
        m_pScore->PauseRepagination();
    }
    if (CSong* pSong = GetSong()) {
        CUndoManager* pUndo = pSong->GetUndoManager();
        if (pUndo != nullptr && pUndo->GetListener() == this)
            pUndo->SetListener(nullptr);
    }
    FreeLayoutDC();
    // The transactions that recorded the view keep no pointer to it.
    ReleaseUndoAtoms();
    m_cursor.Forget(nullptr);
    m_pDrawnPage = nullptr;
    m_nCurrentPage = -1;
    m_bInitialised = FALSE;
    m_pScore.reset();
}

void CQLView::OnPrepareSingAlong() {
    CSong* pSong = GetSong();
    if (pSong == nullptr || IsSongPlaying())
        return;
    POSITION pos = nullptr;
    for (CTrack* pTrack = pSong->GetTrackList()->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = pSong->GetTrackList()->GetNextTrack(pos)) {
        if (pTrack->HasLyrics()) {
            OpenSingAlongPartWizard();
            return;
        }
    }
}

void CQLView::OnTrackMutingChanged() {
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pSong == nullptr || pArrangement == nullptr)
        return;
    // The muting follows the staves without an undo step of its own.
    const BOOL bUndoWas = pSong->EnableUndo(FALSE);
    pArrangement->UpdateTrackMuting(pSong->GetUndoManager());
    pSong->EnableUndo(bUndoWas);
    if (m_hOpenStaffSetup != nullptr)
        ::PostMessage(m_hOpenStaffSetup, WM_TRACK_MUTING_CHANGED, 0, 0);
}

void CQLView::FreeLayoutDC() {
    if (m_pLayoutDC != nullptr) {
        if (m_pScore)
            m_pScore->PauseRepagination();
        // Off the list of live contexts since it was made.
        delete m_pLayoutDC;
        m_pLayoutDC = nullptr;
    }
}

// ---- Save preparation

BOOL CQLView::PrepareForFileSave(BOOL bQuantize, BOOL bWriteOutRepeats) {
    auto* pDoc = dynamic_cast<CQLDoc*>(GetDocument());
    QV::CSong* pSong = GetSong();
    if ((!bQuantize && !bWriteOutRepeats) || pDoc == nullptr || pSong == nullptr)
        return FALSE;
    if (!BeginCommand("Prepare for File Save", 0, FALSE, TRUE))
        return FALSE;
    if (bQuantize) {
        pDoc->m_bPreparedForSave = TRUE;
        QuantizeToNotation(*pSong);
    }
    if (bWriteOutRepeats) {
        // The copy is only written out; it runs no command, so it needs no hooks.
        auto* pCopy = new QV::CSong(nullptr, nullptr, nullptr, nullptr, 1, true);
        const int nCutAt = QV::FindRepeatPastBranchLimit(pSong);
        if (pCopy->WriteOutRepeats(pSong) != 0) {
            pDoc->PutSubstituteSong(pCopy);
            // A repeat or jump past the song's limit for them is not written out: the user
            // hears where the written-out order stops.
            if (nCutAt >= 0) {
                GetUserMessages().MessageBox(
                    "Quillora wrote out the repeats only up to the repeat or jump to measure " +
                        std::to_string(nCutAt + 1) + ": a repeat or jump can go to one of the "
                        "first " + std::to_string(QV::kBranchSpecialTarget) +
                        " measures of a song only. The measures after it are saved once, in "
                        "order.",
                    MB_OK | MB_ICONEXCLAMATION);
            }
        } else {
            delete pCopy;
        }
    }
    if (!pDoc->m_bPreparedForSave && !pDoc->HasSubstituteSong()) {
        // Nothing to save differently: the command goes at once.
        EndCommand(TRUE);
        return FALSE;
    }
    return TRUE;
}

void CQLView::QuantizeToNotation(QV::CSong& song) {
    QV::CConductor* pConductor = song.GetConductor();
    CUndoManager* pUndo = song.GetRecordingManager();
    if (pConductor == nullptr)
        return;
    struct Timing {
        QV::CEventNoteOn* pNote;
        int nAttack;
        int nRelease;
    };
    std::vector<Timing> timings;
    POSITION pos = nullptr;
    for (QV::CTrack* pTrack = song.GetTrackList()->GetFirstTrack(pos); pTrack != nullptr;
         pTrack = song.GetTrackList()->GetNextTrack(pos)) {
        if (pTrack->IsConductor())
            continue;
        for (QV::CEvent* pEvent = pTrack->GetNextEvent(nullptr); pEvent != nullptr;
             pEvent = pTrack->GetNextEvent(pEvent)) {
            if (!pEvent->IsNoteOn())
                continue;
            auto* pNote = static_cast<QV::CEventNoteOn*>(pEvent);
            QV::CEngraveNote* pFirst = pNote->GetEngraveNote();
            if (pFirst == nullptr || pNote->GetNoteOff() == nullptr)
                continue;
            pFirst = pFirst->GetFirstEngraving();
            QV::CNoteHead* pHead = pFirst->GetNoteHead();
            if (pHead != nullptr && pHead->m_bHiddenHead)
                continue;
            const int nAttack = pConductor->GetAbsoluteTicks(pFirst->GetLocation());
            const int nRelease =
                pConductor->GetAbsoluteTicks(pFirst->GetLastPiece()->GetRelease());
            if (nRelease > nAttack)
                timings.push_back({pNote, nAttack, nRelease});
        }
    }
    // Set after the walk: a note moved to its written place moves in its track's stream.
    for (const Timing& t : timings) {
        if (t.nAttack >= t.pNote->GetReleaseTime()) {
            t.pNote->SetReleaseTime(pUndo, t.nRelease, true);
            t.pNote->SetStartTime(pUndo, t.nAttack, true);
        } else {
            t.pNote->SetStartTime(pUndo, t.nAttack, true);
            t.pNote->SetReleaseTime(pUndo, t.nRelease, true);
        }
    }
}

// ---- Core

CSong* CQLView::GetSong() const {
    auto* pSource = dynamic_cast<CSongViewSource*>(GetDocument());
    return pSource != nullptr ? pSource->GetViewSong() : nullptr;
}

CStaffArrangement* CQLView::GetStaffArrangement() const {
    CSong* pSong = GetSong();
    return pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
}

CPage* CQLView::GetCurrentPage() const {
    if (!m_pScore || m_nCurrentPage == -1)
        return nullptr;
    return m_pScore->FindPageForMeasure(m_nCurrentPage);
}

bool CQLView::CurrentPageHolds(int nMeasure) const {
    if (!m_pScore)
        return false;
    CSingleLock lock(m_pScore->GetLock());
    const CPage* pPage = GetCurrentPage();
    return pPage != nullptr && nMeasure >= pPage->GetFirstMeasure() &&
           nMeasure <= pPage->GetLastMeasure();
}

CPageDrawingMark CQLView::MarkCurrentPage() const {
    return CPageDrawingMark(m_nCurrentPage != -1 ? m_pScore.get() : nullptr, m_nCurrentPage);
}

void CQLView::GetPageStatus(int& nCurrent, int& nCount) const {
    nCurrent = -1;
    nCount = -1;
    if (!m_pScore)
        return;
    if (CPage* pPage = GetCurrentPage())
        nCurrent = pPage->GetIndex();
    if (!m_pScore->IsRepaginating())
        nCount = m_pScore->GetPageCount();
}

void CQLView::InvalidateScore(BOOL) {
    m_pDrawnPage = nullptr;
    m_bPictureStale = true;
    update();
}

UINT CQLView::s_nAutoSaveMinuteMs = 60000;

void CQLView::SetAutoSaveTimer(int nMinutes, BOOL bKillFirst) {
    if (bKillFirst)
        KillTimer(kAutoSaveTimer);
    if (nMinutes > 0)
        SetTimer(kAutoSaveTimer, static_cast<UINT>(nMinutes) * s_nAutoSaveMinuteMs);
}

void CQLView::OnTimer(UINT_PTR nIDEvent) {
    if (OnPlaybackTimer(nIDEvent))
        return;
    if (nIDEvent == kPracticeTimer) {
        OnPracticeTimer();
        return;
    }
    if (nIDEvent == kAutoSaveTimer) {
        // A backup is due only when the song changed since the last one.
        CSong* pSong = GetSong();
        if (pSong != nullptr && pSong->IsModifiedSinceAutoSave() && GetTheApp() != nullptr)
            GetTheApp()->QueueAutoSave(this);
        return;
    }
    CView::OnTimer(nIDEvent);
}

unsigned CQLView::GetAutoSaveDocumentSerial() {
    auto* pDoc = dynamic_cast<CQLDoc*>(GetDocument());
    return pDoc != nullptr ? pDoc->GetDocumentSerial() : 0;
}

void CQLView::OnInitialUpdate() {
    CSong* pSong = GetSong();
    if (pSong == nullptr)
        return;
    CMainFrame* pFrame = GetTheApp() != nullptr ? GetTheApp()->GetMainFrame() : nullptr;
    if (ViewToolHooks().onInitialUpdateBegin)
        ViewToolHooks().onInitialUpdateBegin(this);
    if (pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->SetStatusText("Engraving the score . . .");
    // With the first screen first, the first layout runs with the song's own undo state: a
    // long song's first screen is engraved, laid out and shown at once, while the
    // repagination worker engraves and lays out the rest (the worker reads that state, so
    // it is not changed until the end of this update). Otherwise undo is off for the first
    // layout, which then engraves the whole song before the first page.
    const bool bFirstScreenFirst = IsFirstScreenFirstOnOpen() != FALSE;
    const BOOL bUndoWas = bFirstScreenFirst ? pSong->IsUndoEnabled() : pSong->EnableUndo(FALSE);
    m_pScore = std::make_unique<CScore>(pSong, nullptr);
    m_pScore->SetViewHook(&CQLView::ScoreCallback, this);
    m_bInitialised = TRUE;
    if (CMDIChildWnd* pChild = GetParentFrame())
        pChild->MDIMaximize();
    auto* pDoc = dynamic_cast<CQLDoc*>(GetDocument());
    const bool bFromMidi = pDoc != nullptr && pDoc->m_bFromMidi;
    // The view's hide-empty-staves option starts from the stored defaults; a song just made
    // from a MIDI file takes the stored choice of hiding empty staves too, unrecorded.
    {
        BOOL bHide = FALSE;
        BOOL bOption = FALSE;
        GetShellSettings().GetHideEmptyStaves(bHide, bOption);
        m_bHideEmptyStavesOption = bOption;
        if (bFromMidi && (bHide != FALSE) != (pSong->IsHideEmptyStaves() != FALSE)) {
            const BOOL bWas = pSong->EnableUndo(FALSE);
            pSong->SetHideEmptyStaves(bHide);
            pSong->EnableUndo(bWas);
        }
    }
    Relayout(-1, 0, 0);
    // A song just made from a MIDI file was never viewed: none of its staves is new to the
    // part (unrecorded; the engraving and the worker never read the marks).
    if (bFromMidi) {
        if (CStaffArrangement* pPart = GetStaffArrangement())
            pPart->ClearStaffMarks(nullptr);
    }
    if (pFrame != nullptr && pFrame->GetStatusBar() != nullptr)
        pFrame->GetStatusBar()->ShowDefaultText();
    if (pSong->IsUndoEnabled() != bUndoWas) {
        // The worker stops while undo is enabled again, and goes on from the pages it has
        // laid out.
        const BOOL bWorkerRan = m_pScore->IsRepaginating();
        m_pScore->PauseRepagination();
        pSong->EnableUndo(bUndoWas);
        if (bWorkerRan)
            Repaginate(TRUE);
    }
    if (CUndoManager* pUndo = pSong->GetUndoManager())
        pUndo->SetListener(this);
    m_cursor.CreateSaveUnder();
    m_cursor.SetLocation(CLocation(0, 0));
    ApplyPlayAlongSound();
    m_playbackPosition = CLocation();
    // The song is backed up every few minutes from now on.
    if (CTunewrightApp* pApp = GetTheApp()) {
        const int nMinutes = pApp->GetAutoSaveFrequency();
        if (nMinutes > 0)
            SetAutoSaveTimer(nMinutes, FALSE);
    }
    if (ViewToolHooks().onInitialUpdateEnd)
        ViewToolHooks().onInitialUpdateEnd(this);
}

void CQLView::focusInEvent(QFocusEvent* pEvent) {
    CView::focusInEvent(pEvent);
    if (!m_pScore)
        return;
    // Typing goes on in the open text editor.
    if (IsTextBeingEdited())
        m_pTextEditor->setFocus(Qt::OtherFocusReason);
    // The focus coming back from the frame (its window activated, a menu or popup closed)
    // changes nothing.
    const Qt::FocusReason reason = pEvent->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return;
    ApplyPlayAlongSound();
    CMainFrame* pFrame = GetTheApp() != nullptr ? GetTheApp()->GetMainFrame() : nullptr;
    if (pFrame == nullptr)
        return;
    pFrame->ShowScoreControls(TRUE);
    if (pFrame->GetLastActiveScoreView() == this)
        return;
    pFrame->SetLastActiveScoreView(this);
    if (ViewToolHooks().onBecameActive)
        ViewToolHooks().onBecameActive(this);
}

void CQLView::focusOutEvent(QFocusEvent* pEvent) {
    // The focus going to the view's own text editor is no loss of the view's focus.
    const bool bToEditor = m_pTextEditor && QApplication::focusWidget() == m_pTextEditor.get();
    if (m_pScore && !bToEditor && ViewToolHooks().onKillFocus)
        ViewToolHooks().onKillFocus(this);
    CView::focusOutEvent(pEvent);
}

void CQLView::OnUpdate(CView*, LPARAM lHint, CObject* pHint) {
    switch (lHint) {
    case 1:
        if (auto* p = dynamic_cast<CUpdateHintDoEngraving*>(pHint))
            Relayout(p->m_nMeasure, 0, 0);
        else
            Relayout(-1, 0, 0);
        break;
    case 2:
    case 3:
        Relayout(-1, 0, 0);
        break;
    case 4:
        Repaginate(FALSE);
        break;
    case 5:
        ReengraveAll();
        break;
    case 8:
    case 9:
        RefreshAfterUndo(lHint == 8);
        break;
    default:
        InvalidateScore(TRUE);
        break;
    }
}

// ---- The command protocol

BOOL CQLView::BeginCommand(const char* pszLabel, int nKind, BOOL bForce, BOOL bRefuseWhilePlaying) {
    // An open in-place edit ends (committed) before any other command.
    if (IsTextBeingEdited())
        m_pTextEditor->EndEditing(TRUE);
    if (bRefuseWhilePlaying && IsSongPlaying())
        return FALSE;
    const bool bAddMode = IsFrameInAddMode() != FALSE;
    if (bForce || bAddMode) {
        if (CUndoManager* pUndo = GetSong()->GetUndoManager())
            pUndo->SetListener(nullptr);
    }
    // The newest step before the command: a command taken back at its end leaves it the
    // newest, and the view's state is then not committed into it.
    const CUndoManager* pHistory = GetSong()->GetUndoManager();
    const CUndoTransaction* pLast = pHistory != nullptr ? pHistory->GetLastTransaction() : nullptr;
    m_nStepBeforeCommand = pLast != nullptr ? pLast->GetSerialNumber() : 0;
    m_pScore->BeginCommand(pszLabel, nKind);
    return TRUE;
}

int CQLView::EndCommandAndReengrave(int nFromMeasure, BOOL bFlag, BOOL bForce) {
    if (nFromMeasure < 0) {
        if (CPage* pPage = GetCurrentPage())
            nFromMeasure = pPage->GetLastMeasure();
    }
    const bool bAddMode = IsFrameInAddMode() != FALSE;
    if (bForce || bAddMode) {
        if (CUndoManager* pUndo = GetSong()->GetUndoManager()) {
            SaveUndoState(pUndo);
            pUndo->SetListener(this);
        }
    }
    return m_pScore->UpdateNotation(nFromMeasure, bFlag, 0);
}

int CQLView::EndCommandAndReengraveNoView(int nFromMeasure, BOOL bFlag) {
    return m_pScore->UpdateNotation(nFromMeasure, bFlag, 0);
}

BOOL CQLView::LastCommandLeftAStep() const {
    const CUndoManager* pUndo = GetSong()->GetUndoManager();
    return pUndo != nullptr && pUndo->GetLastTransaction() != nullptr &&
                   pUndo->GetLastTransaction()->GetSerialNumber() != m_nStepBeforeCommand
               ? TRUE
               : FALSE;
}

void CQLView::CommitViewUndoState() {
    CUndoManager* pUndo = GetSong()->GetUndoManager();
    if (!LastCommandLeftAStep())
        return;
    if (!pUndo->ReopenLastTransaction())
        return;
    SaveUndoState(pUndo);
    pUndo->SetListener(this);
    pUndo->EndTransaction(FALSE);
}

void CQLView::EndCommand(BOOL bForce) {
    const bool bAddMode = IsFrameInAddMode() != FALSE;
    if (bForce || bAddMode) {
        if (CUndoManager* pUndo = GetSong()->GetUndoManager())
            pUndo->SetListener(this);
    }
    m_pScore->CloseCommand(-1);
}

// ---- Drawing contexts

int CQLView::GetMusicFontSize() const {
    CSong* pSong = GetSong();
    if (pSong == nullptr || pSong->GetFontManager() == nullptr)
        return kDefaultMusicFontSize;
    CSongFontManager* pFonts = pSong->GetFontManager();
    const CFontDescription* pFont = pFonts->GetSlotDescription(GetStaffArrangement(), 1);
    if (pFont == nullptr || pFont->m_bInheritSize || pFont->m_nSize <= 0)
        pFont = pFonts->GetSlotDescription(GetStaffArrangement(), 0);
    return pFont != nullptr && pFont->m_nSize > 0 ? pFont->m_nSize : kDefaultMusicFontSize;
}

QV::CDurevaDC* CQLView::CreateDurevaDC() {
    // When it fails the application has shown the font warning and freed the DC.
    return MakeDurevaDC(m_surface.GetDC().release(), TRUE);
}

QV::CDurevaDC* CQLView::CreateMeasuringDurevaDC() {
    return MakeDurevaDC(m_surface.GetMeasuringDC().release(), TRUE);
}

QV::CDurevaDC* CQLView::MakeDurevaDC(CDC* pDC, BOOL bOwnsDC) {
    CDurevaDC* pContext =
        QV::CreateDurevaDC(pDC, GetMusicFontSize(), m_nZoom, m_nOriginX, m_nOriginY, bOwnsDC);
    if (pContext == nullptr)
        return nullptr;
    pContext->SetMode(kDrawingMode);
    pDC->SetViewportOrg(m_nOriginX, m_nOriginY);
    ApplyDisplayOptions(pContext);
    return pContext;
}

QV::CDurevaDC* CQLView::CreateDurevaDCForDC(CDC* pDC) {
    return MakeDurevaDC(pDC, FALSE);
}

QV::CDurevaDC* CQLView::CreateLayoutDurevaDC() {
    // The layout measures on a device of the screen's resolution and size that draws
    // nothing: the repagination worker keeps it while it runs, off this thread, so it must
    // not hold the window's pixels. Page view will lay out on the printer's page.
    const SIZE client = GetClientSize();
    return MakeDurevaDC(new CDC(new CMetricsDevice(96, 96, std::max<int>(client.cx, 1),
                                                   std::max<int>(client.cy, 1))),
                        TRUE);
}

int CQLView::NoteDisplayStateForPianoRoll(int nMode) {
    // Editing the written times draws the bars pale behind the notes, the performed times
    // over them, both behind; with no edit mode each note chooses (pale when its played
    // times were edited apart from its written ones).
    switch (nMode) {
    case CPianoRollMgr::kEditWritten:
        return 3;
    case CPianoRollMgr::kEditPerformed:
        return 2;
    case CPianoRollMgr::kEditBoth:
        return 1;
    default:
        return 4;
    }
}

void CQLView::ApplyDisplayOptions(QV::CDurevaDC* pDC) {
    if (pDC == nullptr)
        return;
    // While the piano roll is shown the notes' performed times are drawn as rectangles
    // over the staff; the loudness display draws each note's velocity.
    const CPianoRollMgr* pPianoRoll = GetPianoRollMgr();
    if (pPianoRoll != nullptr && pPianoRoll->IsShown())
        pDC->SetDisplayState(NoteDisplayStateForPianoRoll(pPianoRoll->GetMode()));
    const CViewToolHooks& hooks = ViewToolHooks();
    pDC->SetSecondViewFlag(hooks.showsLoudness && hooks.showsLoudness(this) ? 1 : 0);
}

// ---- Painting

void CQLView::DrawPage(CPage*, CDurevaDC*, const RECT*, int) {}

void CQLView::DrawPaper(CDC* pDC, CPage*, const RECT& clip) {
    const int nWidth = m_pScore ? m_pScore->GetPageWidth() : 0;
    const int nHeight = m_pScore ? m_pScore->GetPageHeight() : 0;
    if (nWidth <= 0 || nHeight <= 0)
        return;
    // The sheet of paper on the desk: the page's whole size, its margins left white as
    // they print, its edge drawn and a shadow below and to the right.
    // The page's own origin is the paper's corner (its content stands at its margins).
    const RECT paper{0, 0, nWidth, nHeight};
    // Device pixels in the logical units of the drawing.
    POINT unit[2] = {{0, 0}, {1, 1}};
    pDC->DPtoLP(unit, 2);
    const int px = std::max<int>(1, std::abs(unit[1].x - unit[0].x));
    const int py = std::max<int>(1, std::abs(unit[1].y - unit[0].y));
    CBrush desk(kPageViewDeskColour);
    pDC->FillRect(&clip, &desk);
    CBrush shadow(kPageViewShadowColour);
    const RECT shade{paper.left + 4 * px, paper.top + 4 * py, paper.right + 4 * px,
                     paper.bottom + 4 * py};
    pDC->FillRect(&shade, &shadow);
    CBrush edge(RGB(0, 0, 0));
    const RECT border{paper.left, paper.top, paper.right + px, paper.bottom + py};
    pDC->FillRect(&border, &edge);
    CBrush white(RGB(255, 255, 255));
    const RECT sheet{paper.left + px, paper.top + py, paper.right, paper.bottom};
    pDC->FillRect(&sheet, &white);
}

void CQLView::OnDraw(CDC* pDC) {
    // The selection an undo brought back, once its pages are laid out.
    if (!m_undoSelection.empty() && m_pScore != nullptr && !m_pScore->IsRepaginating())
        ReapplyUndoSelection(kReapplyLast);
    // The selected objects are drawn selected: an edit that engraved their measures again
    // made them anew, unmarked.
    if (m_pScore != nullptr && !m_pScore->IsRepaginating()) {
        if (CSelectedNotationList* pSelection = m_pScore->GetSelection())
            pSelection->ApplyHighlights(FALSE);
    }
    // The layout worker may be laying the pages out again: the page is marked for the
    // whole of its drawing, the margin's controls and the markers with the notation.
    const CPageDrawingMark mark = MarkCurrentPage();
    CPage* pPage = mark.GetPage();
    if (pPage == nullptr)
        return;
    const bool bPrinting = pDC->IsPrinting() != FALSE;
    // A printed page is clipped to the paper, the window to its client area.
    const SIZE client = bPrinting ? SIZE{pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES)}
                                  : GetClientSize();

    // The off-screen picture, at the window's logical coordinates.
    QImage picture;
    std::unique_ptr<CDC> pMemDC;
    if (!bPrinting) {
        picture =
            QImage(std::max<int>(client.cx, 1), std::max<int>(client.cy, 1), QImage::Format_RGB32);
        if (!picture.isNull())
            pMemDC = std::make_unique<CDC>(new CPainterDevice(&picture, 96, 96));
    }
    CDC* pTarget = pMemDC ? pMemDC.get() : pDC;
    const int nZoom = bPrinting ? 64 : m_nZoom;
    ContextPtr dc(
        QV::CreateDurevaDC(pTarget, GetMusicFontSize(), nZoom, m_nOriginX, m_nOriginY, FALSE));
    if (!dc)
        return;
    dc->SetMode(kDrawingMode);
    pTarget->SetViewportOrg(m_nOriginX, m_nOriginY);
    RECT clip{0, 0, client.cx, client.cy};
    pTarget->DPtoLP(&clip);
    if (!bPrinting) {
        CBrush white(RGB(255, 255, 255));
        pTarget->FillRect(&clip, &white);
        if (m_bPageView)
            DrawPaper(pTarget, pPage, clip);
    }
    ApplyDisplayOptions(dc.get());
    if (!bPrinting)
        DrawStaffControls(dc.get(), pPage);

    // The region's band lies behind the notation.
    if (!bPrinting)
        m_region.Draw(dc.get());
    const int nSaved = pTarget->SaveDC();
    DrawPage(pPage, dc.get(), &clip, 0);
    m_cursor.Forget(pPage);
    pTarget->RestoreDC(nSaved);
    // Over the page, outside any clipping the page's drawing left.
    if (!bPrinting)
        DrawPlaybackMarkers(dc.get(), pPage);
    dc.reset();
    if (pMemDC) {
        pMemDC.reset(); // the picture is complete
        auto* pDevice =
            dynamic_cast<CPainterDevice*>(reinterpret_cast<CDrawDevice*>(pDC->GetSafeHdc()));
        if (pDevice != nullptr && pDevice->Painter() != nullptr)
            pDevice->Painter()->drawImage(0, 0, picture);
    }
    m_pDrawnPage = pPage;
    // A worker that owes the rest of the engraving waits for this first page.
    m_pScore->GetShownEvent().Set();
}

void CQLView::PaintNow() {
    if (!m_bPictureStale || !m_pScore)
        return;
    m_bPictureStale = false;
    const SIZE client = GetClientSize();
    m_surface.Resize(client.cx, client.cy);
    // The bar is taken off first, so that it is not copied into the picture.
    m_cursor.Draw(TRUE, FALSE);
    std::unique_ptr<CDC> pDC = m_surface.GetDC();
    OnDraw(pDC.get());
}

void CQLView::paintEvent(QPaintEvent* pEvent) {
    if (m_pScore)
        PaintNow();
    QPainter painter(this);
    m_surface.Paint(painter, pEvent->rect() & QRect(0, 0, GetClientSize().cx, GetClientSize().cy));
}

void CQLView::resizeEvent(QResizeEvent*) {
    PlaceScrollBars();
    if (GetCurrentPage() != nullptr && m_bInitialised) {
        // A new size lays the score out again; the same size only shows the centre again.
        OnSizeChanged(TRUE);
    } else if (CPage* pPage = GetCurrentPage()) {
        ContextPtr dc(CreateDurevaDC());
        if (dc) {
            const POINT pos = GetScrollPositions();
            SetupScrollBars(dc.get(), pPage, dc->UnscaleX(pos.x), dc->UnscaleY(pos.y));
        }
    }
    InvalidateScore(TRUE);
}

// ---- Scrolling

int CQLView::ScrollBarExtent() {
    return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

SIZE CQLView::GetFullClientSize() const {
    return SIZE{width(), height()};
}

SIZE CQLView::GetClientSize() const {
    const int e = ScrollBarExtent();
    return SIZE{std::max(0, width() - (m_bVScroll ? e : 0)),
                std::max(0, height() - (m_bHScroll ? e : 0))};
}

SIZE CQLView::GetLayoutWindowSize() const {
    if (m_bPageView) {
        // The printer's page of the part's paper and orientation, at the view's zoom.
        const SIZE paper = GetPrinterPageSetupMgr().GetPageSizeForSong(GetSong());
        return SIZE{paper.cx * m_nZoom / 64, paper.cy * m_nZoom / 64};
    }
    const int e = ScrollBarExtent();
    return SIZE{std::max(0, width() - e), std::max(0, height() - e)};
}

POINT CQLView::GetScrollPositions() const {
    return POINT{m_bHScroll ? m_pHBar->value() : 0, m_bVScroll ? m_pVBar->value() : 0};
}

void CQLView::GetScrollSteps(int steps[4]) const {
    steps[0] = m_nHLine;
    steps[1] = m_nHPage;
    steps[2] = m_nVLine;
    steps[3] = m_nVPage;
}

void CQLView::PlaceScrollBars() {
    const int e = ScrollBarExtent();
    const SIZE client = GetClientSize();
    m_pHBar->setGeometry(0, height() - e, client.cx, e);
    m_pVBar->setGeometry(width() - e, 0, e, client.cy);
    // The surface takes the new size when it is next painted: a context made on it may be
    // open now.
    m_bPictureStale = true;
}

void CQLView::SetupScrollBars(CDurevaDC* pDC, CPage* pPage, int x, int y) {
    const POINT offset = pPage->GetOffset();
    const int cx = pDC->ScaleX(m_pScore->GetPageWidth() + offset.x);
    // Outside page view a page grows by the systems that do not fit in the window's height:
    // the bar reaches their bottom.
    const int overflow = m_bPageView ? 0 : std::max(0, pPage->GetOverflow());
    m_nRoomAbovePage = RoomAbovePage(pDC, pPage);
    const int cy =
        pDC->ScaleY(m_pScore->GetPageHeight() + overflow + offset.y) + m_nRoomAbovePage;
    const int px = pDC->ScaleX(x);
    const int py = pDC->ScaleY(y);
    const SIZE client = GetFullClientSize();
    const int e = ScrollBarExtent();

    bool bH = false;
    bool bV = false;
    if (cx - 1 > client.cx || cy - 1 > client.cy) {
        bH = cx - 1 > client.cx - e;
        bV = cy - 1 > client.cy - e;
        if (bH && !bV)
            bH = cx > client.cx;
        else if (bV && !bH)
            bV = cy > client.cy;
    }
    m_bHScroll = bH;
    m_bVScroll = bV;
    m_bSettingBars = true;
    m_pHBar->setVisible(bH);
    m_pVBar->setVisible(bV);
    if (bH) {
        const int page = client.cx - (bV ? e : 0);
        const int pos = std::clamp(px, 0, std::max(0, cx - page));
        m_pHBar->setRange(0, std::max(0, cx - page));
        m_pHBar->setPageStep(page);
        m_pHBar->setValue(pos);
        m_nOriginX = -pos;
        m_nHPage = std::min(cx, page * 9 / 10);
        m_nHLine = m_nHPage / 10;
        m_pHBar->setSingleStep(std::max(1, m_nHLine));
    } else {
        m_nOriginX = 0;
    }
    if (bV) {
        const int page = client.cy - (bH ? e : 0);
        const int pos = std::clamp(py, 0, std::max(0, cy - page));
        m_pVBar->setRange(0, std::max(0, cy - page));
        m_pVBar->setPageStep(page);
        m_pVBar->setValue(pos);
        m_nOriginY = m_nRoomAbovePage - pos;
        m_nVPage = std::max(24, std::min(cy, page * 9 / 10));
        m_nVLine = std::max(6, m_nVPage / 5);
        m_pVBar->setSingleStep(m_nVLine);
    } else {
        m_nOriginY = m_nRoomAbovePage;
    }
    m_bSettingBars = false;
    PlaceScrollBars();
}

void CQLView::ScrollTo(int x, int y, BOOL bScrollWindow) {
    x = m_bHScroll ? std::clamp(x, 0, m_pHBar->maximum()) : 0;
    y = m_bVScroll ? std::clamp(y, 0, m_pVBar->maximum()) : 0;
    const POINT old = GetScrollPositions();
    m_bSettingBars = true;
    if (m_bHScroll)
        m_pHBar->setValue(x);
    if (m_bVScroll)
        m_pVBar->setValue(y);
    m_bSettingBars = false;
    if (bScrollWindow && (old.x != x || old.y != y)) {
        const BOOL bShown = m_cursor.IsShown();
        m_cursor.Draw(TRUE, FALSE);
        m_surface.Scroll(old.x - x, old.y - y);
        m_nOriginX = -x;
        m_nOriginY = m_nRoomAbovePage - y;
        if (bShown)
            m_cursor.Draw(FALSE, TRUE);
        // The uncovered part is painted again with the whole picture.
        m_bPictureStale = true;
        m_pDrawnPage = nullptr;
        update();
    }
    m_nOriginX = -x;
    m_nOriginY = m_nRoomAbovePage - y;
}

void CQLView::ScrollToLogical(int x, int y, CDurevaDC* pDC) {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr)
        return;
    if (pDC != nullptr) {
        SetupScrollBars(pDC, pPage, x, y);
        return;
    }
    ContextPtr dc(CreateDurevaDC());
    if (dc)
        SetupScrollBars(dc.get(), pPage, x, y);
}

void CQLView::ShowMeasure(int nMeasure) {
    CPage* pPage = GetCurrentPage();
    if (pPage == nullptr)
        return;
    ContextPtr dc(CreateDurevaDC());
    if (!dc)
        return;
    int x = 0;
    int y = 0;
    if (nMeasure == -1) {
        const POINT pos = GetScrollPositions();
        x = dc->UnscaleX(pos.x);
        y = dc->UnscaleY(pos.y);
    } else if (CSystem* pSystem = pPage->FindSystemForMeasure(nMeasure)) {
        // The middle of the measure unless it starts its system; the system's top unless it
        // is the page's first.
        CVerticalMeasure* pColumn = pSystem->GetVerticalMeasure(nMeasure);
        if (pColumn != nullptr && nMeasure != pSystem->GetFirstMeasure()) {
            const RECT r = pColumn->GetAbsoluteRect(dc.get());
            x = (r.left + r.right) / 2;
        }
        if (pSystem != pPage->GetFirstSystem())
            y = pSystem->GetOffset().y;
    }
    SetupScrollBars(dc.get(), pPage, x, y);
    dc.reset();
    InvalidateScore(TRUE);
}
