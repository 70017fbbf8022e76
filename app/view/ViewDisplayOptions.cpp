// The score view's display options: the kinds of objects shown, the music font size and
// the spacing, the measures viewed, easy-notes staves, refreshing the engraving, playing
// notes when they are selected and the layout marks.
#include "app/view/ViewDisplayOptions.h"

#include "app/view/QLView.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/MainToolBar.h"
#include "app/shell/frames/ScoreOptionCommands.h"
#include "app/shell/frames/StatusBar.h"
#include "app/shell/program/TunewrightApp.h"
#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/AppSettings.h"
#include "app/view/EditDialogs.h"
#include "app/view/ViewToolHooks.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/fonts/Font.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/music/Hidetype.h"
#include "engine/song/tracks/Track.h"
#include "platform/ui/CmdTarget.h"

#include <cstdio>
#include <string>

using namespace QV;

// Changes what the score view shows and how large and how widely spaced it is, and ties these
// changes to menu commands. The two step functions and ViewRangeItemText are plain calculations.
// The view's methods that change the song typically read the current value, begin a command, wait
// for repagination to pause, write the value to the song or its staff arrangement and have the
// notation updated and redrawn. The layout marks take another path: they begin no command and
// follow the palette in use. RegisterDisplayOptionCommands connects the handlers with their menu
// items.
int StepMusicFontSizeValue(int nSize, BOOL bUp) {
    // Growing goes by 10 below 110 and from there to the next multiple of 20: 100 gives 110, 110
    // gives (110 + 20) / 20 * 20 = 120 and 130 gives 140. There is no upper limit.
    if (bUp)
        return nSize < 110 ? nSize + 10 : (nSize + 20) / 20 * 20;
    // Stepping down stops here: a size of 60 or less comes back unchanged, which StepMusicFontSize
    // takes as nothing to write.
    if (nSize <= 60)
        return nSize;
    if (nSize < 130)
        return nSize - 10;
    // For sizes in tens this lands on a multiple of 20: 140 gives 120 + 0 = 120, and 150 gives 130
    // + 10 = 140.
    return (nSize - 20) + (nSize - 20) % 20;
}

int StepSpacingPercent(int nPercent, BOOL bUp, BOOL bLarge) {
    const int p = nPercent;
    if (bUp) {
        // 300 is the ceiling. Large steps cannot jump over it, because they stop at multiples of
        // 20: 290 gives 290 + (20 - 10) = 300.
        if (p >= 300)
            return p;
        if (!bLarge)
            return p + 1;
        // A large step goes to the next multiple of nStep, not over a fixed distance: 37 gives 40,
        // 40 gives 50, 75 gives 80 and 80 gives 100.
        const int nStep = p < 40 ? 5 : p < 80 ? 10 : 20;
        return p + (nStep - p % nStep);
    }
    // 25 is the lowest value that stepping down can reach; anything already below it is left
    // alone.
    if (p < 26)
        return p;
    if (!bLarge)
        return p - 1;
    // The bounds are set so that steps down mirror steps up: 80 goes down by 10 to 70, and 70 goes
    // up to 80 again. A value between two multiples falls only to the lower one, so 90 gives 80
    // and 100 gives 80 as well.
    const int nStep = p > 80 ? 20 : p > 41 ? 10 : 5;
    return p - (p % nStep == 0 ? nStep : p % nStep);
}

std::string ViewRangeItemText(int nFirst, int nLast, int nCount, int nFirstNumber) {
    // nFirst and nLast count from 0. Measures 0 to 7 of 32 read as 1 to 8 of 32 when the numbering
    // starts at 1. With nFirstNumber 5 they read as (5 to 12) of (5 to 36), the last number being
    // 32 + 5 - 1.
    char text[160];
    if (nFirstNumber == 1) {
        std::snprintf(text, sizeof text, "View Measures %i to %i of %i...\tqvm", nFirst + 1,
                      nLast + 1, nCount);
    } else {
        const int n = nFirstNumber;
        std::snprintf(text, sizeof text, "View Measures (%i to %i) of (%i to %i)...\tqvm",
                      nFirst + n, nLast + n, n, nCount + n - 1);
    }
    return text;
}

namespace {

// The palettes of the pages: the page texts' and the page layout's.
constexpr UINT kPageTextPalette = 1609;
// OnPaletteChanged turns the layout marks on for this palette; IsLayoutPaletteShown tests for the
// other one.
constexpr UINT kPageLayoutPalette = 1785;

// The hide and show toggles: the kind of objects and the undo labels.
struct HiddenTypeToggle {
    UINT nID;
    // The index into CHideTypesOfObjects::m_nHide, where a value other than 0 hides the kind.
    int nType;
    const char* pszHide;
    const char* pszShow;
};

// RegisterDisplayOptionCommands makes both the toggle and its check mark from each row, so a
// further kind needs no registration code of its own.
constexpr HiddenTypeToggle kHiddenTypeToggles[] = {
    {ID_SHOW_LYRICS, CHideTypesOfObjects::kLyrics, "Hide Lyrics", "Show Lyrics"},
    {ID_SHOW_CHORD_NAMES, CHideTypesOfObjects::kChordNames, "Hide Chord Names", "Show Chord Names"},
    {ID_SHOW_REHEARSAL_MARKS, CHideTypesOfObjects::kRehearsalMarks, "Hide RehearsalMarks",
     "Show RehearsalMarks"},
    {ID_SHOW_SOUND_CHANGES, CHideTypesOfObjects::kSoundChanges, "Hide InstrumentSoundChanges",
     "Show InstrumentSoundChanges"},
    {ID_SHOW_ORNAMENTS, CHideTypesOfObjects::kOrnaments, "Hide Ornaments", "Show Ornaments"},
    {ID_SHOW_BRACKETS, CHideTypesOfObjects::kBrackets, "Hide Brackets", "Show Brackets"},
};

// The part's music font: slot 0, else the part's default font, else the default size.
CFontDescription MusicFontOf(const CSongFontManager* pFonts, const CStaffArrangement* pPart) {
    // The caller gets a copy and may change its size without touching the manager's description.
    const CFontDescription* pFont = pFonts != nullptr ? pFonts->GetSlotDescription(pPart, 0) : nullptr;
    if (pFont == nullptr && pFonts != nullptr)
        pFont = pFonts->GetObjectFont(pPart);
    if (pFont != nullptr && pFont->m_nSize > 0)
        return *pFont;
    // A font found without a positive size keeps its other attributes; only the size is replaced.
    CFontDescription font = pFont != nullptr ? *pFont : CFontDescription();
    font.SetSize(kDefaultMusicFontSize);
    return font;
}

// The main toolbar's tempo percent box, null without a main frame.
CMainToolBar* TempoPercentBar() {
    // Each link of this chain may be missing, so callers have to expect null.
    CTunewrightApp* pApp = GetTheApp();
    CMainFrame* pFrame = pApp != nullptr ? pApp->GetMainFrame() : nullptr;
    CToolBarMgr* pBars = pFrame != nullptr ? pFrame->GetToolBarMgr() : nullptr;
    return pBars != nullptr ? &pBars->GetMainToolBar() : nullptr;
}

} // namespace

void CQLView::KeepAdjustedTempo() {
    if (!BeginCommand("Save Adjusted Tempo", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CMainToolBar* pBar = TempoPercentBar();
    // Without a toolbar, 100 stands for an unadjusted tempo and nothing is changed. At 80 percent
    // the factor passed to ChangeTempo is 100.0 / 80 = 1.25. A percent of 0 or less is kept out of
    // the division. The value has to be read before the box is stepped below.
    const int nPercent = pBar != nullptr ? pBar->GetTempoPercent(TRUE) : 100;
    // Every tempo of the song takes the percent played at: its value divided by the
    // percent's factor.
    if (nPercent > 0 && nPercent != 100)
        GetSong()->GetConductor()->ChangeTempo(100.0 / nPercent, 0, kNoTickLimit, 0);
    if (pBar != nullptr)
        pBar->StepTempoPercent(2);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
    GetUserMessages().SetStatusText("Adjusted tempo saved");
}

void CQLView::ToggleHiddenType(int nType, const char* pszHide, const char* pszShow) {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    CHideTypesOfObjects types;
    pArrangement->GetHiddenObjectTypes(types);
    // The direction comes from the current state, so one command both hides and shows. It must be
    // known before BeginCommand, whose label names it. Until SetHiddenObjectTypes the flip exists
    // only in the local copy, so a refused command changes nothing.
    const BOOL bHide = types.m_nHide[nType] == 0 ? TRUE : FALSE;
    types.m_nHide[nType] = bHide ? 1 : 0;
    if (!BeginCommand(bHide ? pszHide : pszShow))
        return;
    m_pScore->WaitForRepaginationPause();
    pArrangement->SetHiddenObjectTypes(GetSong()->GetRecordingManager(), types);
    EndCommandAndReengrave(-1, TRUE, FALSE);
    InvalidateScore(FALSE);
}

void CQLView::ToggleAdjustmentBarlines() {
    CSong* pSong = GetSong();
    // This flag belongs to the song, while the hidden types belong to the staff arrangement. It
    // says that the barlines are shown, so a set flag means that this call hides them.
    const BOOL bHide = pSong->IsShowAdjustmentBarlines();
    if (!BeginCommand(bHide ? "Hide Adjustment Barlines" : "Show Adjustment Barlines", 0, FALSE,
                      TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    pSong->SetShowAdjustmentBarlines(!bHide);
    EndCommandAndReengrave(-1, TRUE, FALSE);
    InvalidateScore(FALSE);
}

BOOL CQLView::AreOrnamentsShown() const {
    // The array stores what is hidden, so 0 means shown.
    return GetStaffArrangement()->GetHiddenObjectTypes().m_nHide[CHideTypesOfObjects::kOrnaments] ==
                   0
               ? TRUE
               : FALSE;
}

void CQLView::StepMusicFontSize(BOOL bUp) {
    CSong* pSong = GetSong();
    CSongFontManager* pFonts = pSong->GetFontManager();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pFonts == nullptr)
        return;
    // The step starts from the size the notation is drawn at.
    CFontDescription font = MusicFontOf(pFonts, pArrangement);
    const int nOld = GetMusicFontSize();
    if (!BeginCommand(bUp ? "Increase Font Size" : "Decrease Font Size"))
        return;
    m_pScore->WaitForRepaginationPause();
    const int nSize = StepMusicFontSizeValue(nOld, bUp);
    // At the lower limit the size comes back unchanged and no font is written, though the notation
    // is still updated.
    if (nSize != nOld) {
        font.SetSize(nSize);
        SetMusicFont(pArrangement, font);
    }
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

// Call this inside a command, since the changes go to the song's recording manager. Slots 0 and 1
// are written before ApplyToAllSlots, so that it works from their new fonts. OnFontSizeAndSpacing
// counts on slot 1 being reset here.
void CQLView::SetMusicFont(CStaffArrangement* pPart, const CFontDescription& font) {
    CSong* pSong = GetSong();
    CSongFontManager* pFonts = pSong->GetFontManager();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    pFonts->SetFont(pUndo, pPart, 0, font);
    // The first text slot takes its size from the music font again.
    if (const CFontDescription* pFirst = pFonts->GetSlotDescription(pPart, 1)) {
        if (!pFirst->m_bInheritSize) {
            // The manager hands out its description as const, so the size is set to 0, for
            // inheriting, in a copy that is then stored.
            CFontDescription first(*pFirst);
            first.SetSize(0);
            pFonts->SetFont(pUndo, pPart, 1, first);
        }
    }
    pFonts->ApplyToAllSlots(pUndo, pPart);
    pSong->InvalidateLayout(pUndo);
}

void CQLView::StepHorizontalSpacing(BOOL bUp, BOOL bLarge) {
    CStaffArrangement* pArrangement = GetStaffArrangement();
    const int nOld = pArrangement->GetHorizontalSpacingPercent();
    if (!BeginCommand(bUp ? "Increase Horizontal Spacing" : "Decrease Horizontal Spacing"))
        return;
    m_pScore->WaitForRepaginationPause();
    // At either limit the old value comes back. Nothing is recorded then, and the status bar names
    // the same percent twice.
    const int nNew = StepSpacingPercent(nOld, bUp, bLarge);
    if (nNew != nOld)
        pArrangement->SetHorizontalSpacingPercent(GetSong()->GetRecordingManager(), nNew);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
    char text[80];
    std::snprintf(text, sizeof text, "Spacing changed from %i%c to %i%c", nOld, '%', nNew, '%');
    GetUserMessages().SetStatusText(text);
}

void CQLView::OnFontSizeAndSpacing() {
    CSong* pSong = GetSong();
    CSongFontManager* pFonts = pSong->GetFontManager();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    if (pFonts == nullptr)
        return;
    const CFontDescription font = MusicFontOf(pFonts, pArrangement);
    CFontSizeAndSpacingRequest dlg;
    dlg.m_pSong = pSong;
    dlg.m_pArrangement = pArrangement;
    dlg.m_strFace = font.m_strFace;
    dlg.m_nFontSize = font.m_nSize;
    dlg.m_nSpacingPercent = pArrangement->GetHorizontalSpacingPercent();
    pArrangement->GetStaffAndSystemSpacing(dlg.m_nStaffSpacing, dlg.m_nSystemSpacing);
    pArrangement->GetMaxStaffAndSystemSpacing(dlg.m_nMaxStaffSpacing, dlg.m_nMaxSystemSpacing);
    const int nAnswer = dlg.DoModal();
    // Both answers apply the settings, and the second also leads on to the text fonts. Any other
    // answer returns before a command is begun.
    if (nAnswer != IDOK && nAnswer != static_cast<int>(ID_FONT_SIZE_THEN_TEXT_FONTS))
        return;
    if (!BeginCommand("Set Font Size and Spacing"))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    // With no parts chosen in the dialog, the settings go to the part in view.
    if (dlg.m_parts.empty())
        dlg.m_parts.push_back(pArrangement);
    for (CStaffArrangement* pPart : dlg.m_parts) {
        CFontDescription music = MusicFontOf(pFonts, pPart);
        // This is the size that the text fonts are scaled from: for the part in view the size it
        // is drawn at, for another part the size in its font.
        const int nOldSize = pPart == pArrangement ? GetMusicFontSize() : music.m_nSize;
        music.SetSize(dlg.m_nFontSize);
        // The text fonts of their own size keep their size in proportion to the music's.
        std::vector<std::pair<int, CFontDescription>> scaled;
        // Slot 0 is the music font itself, so the walk starts at 1. The new sizes are collected
        // before SetMusicFont, which may rewrite the very slots they are worked out from. An old
        // size of 0 or less skips the scaling and so the division by it.
        for (int nSlot = 1; dlg.m_bScaleTextFonts && nSlot < CStaffArrangement::kFontSlotCount &&
                            nOldSize > 0;
             ++nSlot) {
            const CFontDescription* pText = pFonts->GetSlotDescription(pPart, nSlot);
            // A slot that inherits its size follows the music font without help, and one without a
            // positive size gives nothing to scale.
            if (pText == nullptr || pText->m_bInheritSize || pText->m_nSize <= 0)
                continue;
            CFontDescription text(*pText);
            // Multiplying before dividing keeps the proportion in whole numbers: with the music
            // going from 100 to 120, a text of 50 becomes 6000 / 100 = 60. Fractions are dropped,
            // so 33 becomes 39.
            text.SetSize(pText->m_nSize * dlg.m_nFontSize / nOldSize);
            scaled.emplace_back(nSlot, text);
        }
        SetMusicFont(pPart, music);
        for (const auto& [nSlot, text] : scaled) {
            // Slot 1 is left out because SetMusicFont has just made it inherit its size. The
            // others are written after that call, so that its ApplyToAllSlots cannot overwrite
            // them.
            if (nSlot != 1)
                pFonts->SetFont(pUndo, pPart, nSlot, text);
        }
        pPart->SetHorizontalSpacingPercent(pUndo, dlg.m_nSpacingPercent);
        pPart->SetStaffAndSystemSpacing(pUndo, dlg.m_nStaffSpacing, dlg.m_nSystemSpacing);
    }
    pSong->InvalidateLayout(pUndo);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
    // The command is posted, not called, so the text fonts open only after this handler has
    // returned.
    if (nAnswer == static_cast<int>(ID_FONT_SIZE_THEN_TEXT_FONTS))
        PostMessage(WM_COMMAND, ID_TEXT_FONTS, 0);
}

void CQLView::OnTextFonts() {
    // This handler begins no command itself. It hands the dialog the view, the score and the song,
    // and only repaints on OK.
    CTextFontsRequest dlg(this, m_pScore.get(), GetSong());
    if (dlg.DoModal() == IDOK)
        InvalidateScore(FALSE);
}

void CQLView::OnHideTypesOfObjects() {
    CHideTypesRequest dlg(GetStaffArrangement(), this);
    const int nAnswer = dlg.DoModal();
    // This answer closes the dialog and asks for another command, which is posted to run after
    // this handler. It repaints too, like any answer but cancel.
    if (nAnswer == static_cast<int>(ID_TRANSCRIBE_CHORD_NAMES))
        PostMessage(WM_COMMAND, ID_TRANSCRIBE_CHORD_NAMES, 0);
    if (nAnswer != IDCANCEL)
        InvalidateScore(FALSE);
}

void CQLView::OnViewMeasureRange() {
    CViewMeasureRangeRequest dlg(m_pScore.get());
    CSong* pSong = GetSong();
    dlg.m_nFirst = pSong->GetViewRangeFirstMeasure();
    dlg.m_nLast = pSong->GetViewRangeLastMeasure();
    if (dlg.DoModal() != IDOK)
        return;
    const int nCount = pSong->GetConductor()->GetMeasureCount();
    // The measures count from 0 with both ends included, so with 32 measures the last one allowed
    // is 31. A reversed or out-of-range choice is dropped without a message, before a command is
    // begun.
    if (dlg.m_nFirst < 0 || dlg.m_nLast < dlg.m_nFirst || dlg.m_nLast >= nCount)
        return;
    if (!BeginCommand("View Range of Measures", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    // The selection is cleared before the range changes, so that nothing stays selected in
    // measures that drop out of view.
    ClearSelection(TRUE);
    CUndoManager* pUndo = pSong->GetRecordingManager();
    pSong->SetViewRangeFirstMeasure(pUndo, dlg.m_nFirst);
    pSong->SetViewRangeLastMeasure(pUndo, dlg.m_nLast);
    pSong->InvalidateLayout(pUndo);
    m_pScore->UpdateNotation(dlg.m_nFirst, TRUE, 0);
    // The old playback position could lie outside the new range, so it moves to the start of the
    // first measure viewed.
    SetPlaybackPosition(CLocation(pSong->GetViewRangeFirstMeasure(), TIMEVALUE(0)));
    InvalidateScore(FALSE);
}

void CQLView::OnEasyNotes() {
    CSong* pSong = GetSong();
    CStaffArrangement* pArrangement = GetStaffArrangement();
    CEasyNotesRequest dlg(pSong, pArrangement);
    if (dlg.DoModal() != IDOK)
        return;
    if (!BeginCommand("Set Easy Notes Staff(s)", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    CUndoManager* pUndo = pSong->GetRecordingManager();
    POSITION pos = nullptr;
    for (CStaffDescription* p = pArrangement->GetFirstStaff(pos); p != nullptr;
         p = pArrangement->GetNextStaff(pos)) {
        // The dialog's list is the complete new choice, so the options are first switched off on
        // the staves and then on again for the chosen tracks; a staff no longer chosen would
        // otherwise keep them. Options already at 0 are not written, so the undo manager gets no
        // needless change.
        if (p->GetEasyNotesOption1() != 0)
            p->SetEasyNotesOption1(pUndo, 0);
        if (p->GetEasyNotesOption2() != 0)
            p->SetEasyNotesOption2(pUndo, 0);
    }
    for (CTrack* pTrack : dlg.m_tracks) {
        CStaffDescription* pStaff = pArrangement->FindStaffOfTrack(pTrack);
        // A track without a staff in this arrangement is passed over entirely, so its key
        // signatures stay as they are.
        if (pStaff == nullptr)
            continue;
        pStaff->SetEasyNotesOption1(pUndo, 1);
        pStaff->SetEasyNotesOption2(pUndo, 1);
        pTrack->SetKeySignatureInAllMeasures(pUndo, 0, dlg.m_nKeyKind, false, false);
    }
    pSong->InvalidateLayout(pUndo);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::RefreshCurrentPage() {
    CWaitCursor wait;
    CPage* pPage = GetCurrentPage();
    // Without a current page there is no range of measures to mark, so the whole score is
    // refreshed, under that command's own label.
    if (pPage == nullptr) {
        RefreshEntireScore();
        return;
    }
    // The range is taken from the page before the command begins, so the page object is not needed
    // once the layout is redone.
    const int nFirst = pPage->GetFirstMeasure();
    const int nLast = pPage->GetLastMeasure();
    if (!BeginCommand("Refresh Current Page", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    // Only this page's measures are marked, but in all tracks. The marking comes before Relayout
    // and UpdateNotation, so that they find it.
    GetSong()->GetConductor()->SetMeasuresNeedEngravingInAllTracks(nFirst, nLast);
    Relayout(1000000, 0, TRUE);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::RefreshEntireScore() {
    CWaitCursor wait;
    if (!BeginCommand("Refresh Entire Score", 0, FALSE, TRUE))
        return;
    m_pScore->WaitForRepaginationPause();
    // The steps are those of RefreshCurrentPage, with all measures marked instead of one page's.
    GetSong()->GetConductor()->SetAllMeasuresNeedEngraving();
    Relayout(1000000, 0, TRUE);
    m_pScore->UpdateNotation(-1, TRUE, 0);
    InvalidateScore(FALSE);
}

void CQLView::SetLayoutMarkMode(BOOL bMode) {
    // The two are compared as truth values, since a BOOL can hold numbers other than 0 and 1. An
    // unchanged mode ends here and spares the walk over the whole score.
    if ((m_bLayoutMarkMode != FALSE) == (bMode != FALSE))
        return;
    m_bLayoutMarkMode = bMode ? TRUE : FALSE;
    ApplyLayoutMarks();
}

void CQLView::ApplyLayoutMarks() {
    if (m_pScore == nullptr)
        return;
    // Off in window view every object loses the mark; otherwise every object has it, and
    // in page view with the marks off the page texts lose it again.
    const BOOL bClear = !m_bLayoutMarkMode && !m_bPageView ? TRUE : FALSE;
    m_pScore->HighlightObjectAndDescendents(kNotationPrintSelection, bClear, TRUE, nullptr,
                                            nullptr, FALSE);
    // This pass has to follow the one over the whole score, which would otherwise mark the page
    // texts again. The TRUE after the flag removes the mark, as bClear does above.
    if (!m_bLayoutMarkMode && m_bPageView) {
        for (int i = 0; i < m_pScore->GetPageCount(); ++i) {
            if (CPage* pPage = m_pScore->GetPage(i)) {
                pPage->ListPageTexts([](CNotation* pText) {
                    pText->HighlightObjectAndDescendents(kNotationPrintSelection, TRUE, TRUE,
                                                         nullptr, nullptr, FALSE);
                });
            }
        }
    }
    InvalidateScore(FALSE);
}

BOOL CQLView::IsLayoutPaletteShown() const {
    const CViewToolHooks& hooks = ViewToolHooks();
    // The answer is TRUE for the page texts' palette, not for the one that turns the layout marks
    // on, and FALSE without a hook. The cast is there because this method is const and the hook is
    // given a view it may change.
    return hooks.currentPalette &&
                   hooks.currentPalette(const_cast<CQLView*>(this)) == kPageTextPalette
               ? TRUE
               : FALSE;
}

void CQLView::OnPaletteChanged() {
    const CViewToolHooks& hooks = ViewToolHooks();
    // Without a hook the palette counts as 0, which matches neither constant, so the marks go off.
    const UINT nPalette = hooks.currentPalette ? hooks.currentPalette(this) : 0;
    SetLayoutMarkMode(nPalette == kPageLayoutPalette ? TRUE : FALSE);
    // SetLayoutMarkMode does nothing when the mode is unchanged, but this part still runs whenever
    // the marks are off. It comes after that call because ApplyLayoutMarks leaves marks set in
    // page view.
    if (!m_bLayoutMarkMode && m_pScore != nullptr) {
        // Without the marks every page is drawn plain again, in page view too.
        for (int i = 0; i < m_pScore->GetPageCount(); ++i) {
            if (CPage* pPage = m_pScore->GetPage(i))
                pPage->SetPrintSelection(FALSE, FALSE);
        }
    }
    InvalidateScore(TRUE);
}

void CQLView::RegisterDisplayOptionCommands() {
    // Both lambdas hold their own copy of the row. The check mark is the reverse of the stored
    // flag: it is set while the kind is shown.
    for (const HiddenTypeToggle& toggle : kHiddenTypeToggles) {
        OnCommand(toggle.nID, [this, toggle] {
            ToggleHiddenType(toggle.nType, toggle.pszHide, toggle.pszShow);
        });
        OnUpdateCommandUI(toggle.nID, [this, toggle](CCmdUI* pCmdUI) {
            pCmdUI->SetCheck(GetStaffArrangement()->GetHiddenObjectTypes().m_nHide[toggle.nType] == 0
                                 ? 1
                                 : 0);
            // Like every command that changes the song, greyed while it plays.
            pCmdUI->Enable(!IsSongPlaying());
        });
    }
    OnCommand(ID_SHOW_ADJUSTMENT_BARLINES, [this] { ToggleAdjustmentBarlines(); });
    OnUpdateCommandUI(ID_SHOW_ADJUSTMENT_BARLINES, [this](CCmdUI* pCmdUI) {
        pCmdUI->SetCheck(GetSong()->IsShowAdjustmentBarlines() ? 1 : 0);
        pCmdUI->Enable(!IsSongPlaying());
    });
    OnCommand(ID_HIDE_TYPES_OF_OBJECTS, [this] { OnHideTypesOfObjects(); });
    OnUpdateCommandUI(ID_HIDE_TYPES_OF_OBJECTS, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(CHideTypesRequest::IsAvailable());
    });
    OnCommand(ID_FONT_SIZE_AND_SPACING, [this] { OnFontSizeAndSpacing(); });
    OnUpdateCommandUI(ID_FONT_SIZE_AND_SPACING, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(CFontSizeAndSpacingRequest::IsAvailable());
    });
    OnCommand(ID_FONT_SIZE_UP, [this] { StepMusicFontSize(TRUE); });
    OnCommand(ID_FONT_SIZE_DOWN, [this] { StepMusicFontSize(FALSE); });
    OnCommand(ID_SPACING_UP_LARGE, [this] { StepHorizontalSpacing(TRUE, TRUE); });
    OnCommand(ID_SPACING_DOWN_LARGE, [this] { StepHorizontalSpacing(FALSE, TRUE); });
    OnCommand(ID_SPACING_UP_SMALL, [this] { StepHorizontalSpacing(TRUE, FALSE); });
    OnCommand(ID_SPACING_DOWN_SMALL, [this] { StepHorizontalSpacing(FALSE, FALSE); });
    OnCommand(ID_TEXT_FONTS, [this] { OnTextFonts(); });
    OnUpdateCommandUI(ID_TEXT_FONTS, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(CTextFontsRequest::IsAvailable());
    });
    OnCommand(ID_VIEW_MEASURE_RANGE, [this] { OnViewMeasureRange(); });
    OnUpdateCommandUI(ID_VIEW_MEASURE_RANGE, [this](CCmdUI* pCmdUI) {
        CSong* pSong = GetSong();
        // The item's text is built again at each update, so it follows changes to the viewed
        // range, the measure count and the first measure number.
        pCmdUI->SetText(ViewRangeItemText(pSong->GetViewRangeFirstMeasure(),
                                          pSong->GetViewRangeLastMeasure(),
                                          pSong->GetConductor()->GetMeasureCount(),
                                          pSong->GetFirstMeasureNumber()));
        pCmdUI->Enable(!IsSongPlaying() && CViewMeasureRangeRequest::IsAvailable());
    });
    OnCommand(ID_EASY_NOTES, [this] { OnEasyNotes(); });
    OnUpdateCommandUI(ID_EASY_NOTES, [](CCmdUI* pCmdUI) {
        pCmdUI->Enable(!IsSongPlaying() && CEasyNotesRequest::IsAvailable());
    });
    OnCommand(ID_REFRESH_PAGE, [this] { RefreshCurrentPage(); });
    OnCommand(ID_REFRESH_SCORE, [this] { RefreshEntireScore(); });
    for (const UINT nID : {ID_REFRESH_PAGE, ID_REFRESH_SCORE})
        OnUpdateCommandUI(nID, [](CCmdUI* pCmdUI) { pCmdUI->Enable(!IsSongPlaying()); });
    OnCommand(ID_KEEP_ADJUSTED_TEMPO, [this] { KeepAdjustedTempo(); });
    OnUpdateCommandUI(ID_KEEP_ADJUSTED_TEMPO,
                      [](CCmdUI* pCmdUI) { pCmdUI->Enable(!IsSongPlaying()); });
    // The setting is read once, at registration. From then on the member holds the state, and each
    // toggle writes it back at once, so that the next registration finds the last choice.
    m_bPlayNotesWhenSelected =
        GetShellSettings().ReadSetting("SetupOptions", "PlaySelectedNotes") != 0 ? TRUE : FALSE;
    OnCommand(ID_PLAY_SELECTED_NOTES, [this] {
        m_bPlayNotesWhenSelected = !m_bPlayNotesWhenSelected;
        GetShellSettings().WriteSetting("SetupOptions", "PlaySelectedNotes",
                                        m_bPlayNotesWhenSelected);
    });
    OnUpdateCommandUI(ID_PLAY_SELECTED_NOTES, [this](CCmdUI* pCmdUI) {
        pCmdUI->SetCheck(m_bPlayNotesWhenSelected ? 1 : 0);
    });
}
