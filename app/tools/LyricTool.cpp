/*
 * Adds, edits and moves sung text, where a lyric sits at a measure and offset on a staff and each
 * line of its text is a verse. A click adds or reopens a lyric, AdvanceLyric steps along the staff
 * and creates what is missing, and ShiftLyrics moves a verse over a range. m_nVerse picks the line
 * the editor opens on and the shift moves; m_lastLocation and m_pLastStaffContext remember the
 * last place added or visited. Re-engraving can leave a CLyric pointer stale, so lyrics are found
 * again by locator or position afterwards.
 */
#include "app/tools/LyricTool.h"

#include "app/tools/PaletteMgr.h"
#include "app/view/EditTextCtl.h"
#include "app/view/QLView.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/Lyric.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"

#include <algorithm>

using namespace QV;

namespace {

constexpr UINT ID_LYRIC_DELETE = 32861;
constexpr UINT ID_LYRIC_ADVANCE = 32862;
constexpr UINT ID_LYRIC_BACK = 32936;
constexpr UINT ID_LYRIC_SHIFT_LEFT = 42804;
constexpr UINT ID_LYRIC_SHIFT_RIGHT = 42803;
constexpr UINT ID_LYRIC_SHIFT_FOLLOWING_LEFT = 43878;
constexpr UINT ID_LYRIC_SHIFT_FOLLOWING_RIGHT = 43877;
constexpr UINT ID_LYRIC_SPACE_TIP = 43034;
constexpr UINT ID_LYRIC_HYPHEN = 43879;

// The lines of a lyric's text (one more than its line ends).
int LyricLineCount(CLyric* pLyric) {
    // IsLineEnd is handed the loop index itself and moves it onto the second half of a
    // two-character line end, so the pair counts once. "la\r\nlo" gives 2, an empty text still
    // gives 1, and "la\n" gives 2 with the last line empty.
    std::string text;
    pLyric->GetText(text, 0);
    int nLines = 1;
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
        if (CLyricTool::IsLineEnd(text, &i))
            ++nLines;
    }
    return nLines;
}

} // namespace

CLyricTool::CLyricTool(CMainFrame* pFrame) : CTextTool(pFrame) {
    OnCommand(ID_LYRIC_DELETE, [this] { DeleteSelection(); });
    OnUpdateCommandUI(ID_LYRIC_DELETE, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    auto needsLyric = [this](CCmdUI* ui) { ui->Enable(FirstSelectedLyric() != nullptr && !IsPlaying()); };
    OnCommand(ID_LYRIC_ADVANCE,
              [this] { AdvanceLyric(GetActiveView(), FirstSelectedLyric(), FALSE, TRUE); });
    OnUpdateCommandUI(ID_LYRIC_ADVANCE, needsLyric);
    OnCommand(ID_LYRIC_BACK,
              [this] { AdvanceLyric(GetActiveView(), FirstSelectedLyric(), TRUE, FALSE); });
    OnUpdateCommandUI(ID_LYRIC_BACK, needsLyric);
    OnCommand(ID_TEXT_FONT,
              [this] { ChangeTextFont(RUNTIME_CLASS(CLyric), 2, "Select Font for Lyric"); });
    OnCommand(ID_LYRIC_SHIFT_LEFT, [this] { ShiftSelectedLyrics(FALSE); });
    OnCommand(ID_LYRIC_SHIFT_RIGHT, [this] { ShiftSelectedLyrics(TRUE); });
    OnCommand(ID_LYRIC_SHIFT_FOLLOWING_LEFT, [this] { ShiftFollowingLyrics(FALSE); });
    OnCommand(ID_LYRIC_SHIFT_FOLLOWING_RIGHT, [this] { ShiftFollowingLyrics(TRUE); });
    for (UINT n : {ID_LYRIC_SHIFT_LEFT, ID_LYRIC_SHIFT_RIGHT, ID_LYRIC_SHIFT_FOLLOWING_LEFT,
                   ID_LYRIC_SHIFT_FOLLOWING_RIGHT})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
    OnCommand(ID_LYRIC_SPACE_TIP, [this] {
        ShowMessage("TIP: While you are entering lyrics, you can use the Space key\nto advance to "
                    "the next note.  If you want to enter a space character\nin the middle of a "
                    "lyric, then type Shift + Space.");
    });
    OnCommand(ID_LYRIC_HYPHEN, [this] { AddLyricHyphen(); });
    OnCommand(ID_CONTEXT_MENU, [this] { ShowContextMenu(); });
}

std::string CLyricTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&Lyric" : "Lyric";
}

void CLyricTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CLyric));
}

BOOL CLyricTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return FirstSelectedIs(pSelection, RUNTIME_CLASS(CLyric));
}

CLyric* CLyricTool::FirstSelectedLyric() const {
    return dynamic_cast<CLyric*>(GetFirstSelected());
}

// On TRUE the position rests on the last character of the line end, so the caller's own increment
// lands on the next line. "\r\n" and "\n\r" each count as one end, but "\n\n" as two, which keeps
// an empty verse in the middle. A position outside the text gives FALSE.
BOOL CLyricTool::IsLineEnd(const std::string& text, int* pPosition) {
    const int i = *pPosition;
    if (i < 0 || i >= static_cast<int>(text.size()))
        return FALSE;
    const char c = text[static_cast<size_t>(i)];
    if (c != '\r' && c != '\n')
        return FALSE;
    if (i + 1 < static_cast<int>(text.size())) {
        const char d = text[static_cast<size_t>(i) + 1];
        if ((c == '\r' && d == '\n') || (c == '\n' && d == '\r'))
            ++*pPosition;
    }
    return TRUE;
}

BOOL CLyricTool::OnEnterKey() {
    if (GetFirstSelected() == nullptr)
        return FALSE;
    UnselectEditedText();
    return TRUE;
}

void CLyricTool::OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) {
    CTextTool::OnSelectionChanged(pFrame, bFlag);
    ForgetEditedObject();
}

BOOL CLyricTool::UnselectEditedText() {
    if (CQLView* pView = GetActiveView())
        pView->EndTextEditing();
    if (auto* pLyric = dynamic_cast<CLyric*>(GetEditedObject())) {
        // Trimming may rewrite or unlink the lyric, so the locator is made beforehand and the
        // object looked up again afterwards. If it survives with too few lines for the chosen
        // verse, the verse drops to its last line: with m_nVerse 2, "la\n\n" is trimmed to one
        // line and m_nVerse becomes 0.
        std::unique_ptr<CNotationPtr> locator(pLyric->CreateNotationPtr());
        TrimLyricLineEnds(pLyric);
        if (auto* pStill = dynamic_cast<CLyric*>(locator->Resolve(FALSE))) {
            const int nLines = LyricLineCount(pStill);
            if (nLines <= m_nVerse)
                m_nVerse = nLines - 1;
        }
    }
    return CTextTool::UnselectEditedText();
}

// Only line ends at the very end go; a leading one stays, because in "\nla" it holds the empty
// first verse and keeps "la" in the second. A text without trailing ends returns before a command
// opens, and one made of nothing else removes the lyric.
void CLyricTool::TrimLyricLineEnds(CLyric* pLyric) {
    CScore* pScore = GetScore();
    if (pLyric == nullptr || pScore == nullptr)
        return;
    std::string text;
    pLyric->GetText(text, 0);
    const size_t nLength = text.size();
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    if (text.size() == nLength)
        return;
    // Read while the lyric is still linked, since it may be removed before UpdateNotation needs
    // the number.
    const int nMeasure = pLyric->GetMeasureNumber();
    if (!BeginTextCommand(pLyric, "Edit", kUndoKindLyrics))
        return;
    if (!text.empty()) {
        pLyric->SetText(text);
    } else {
        pLyric->OnUnlink();
        ForgetEditedObject();
    }
    pScore->UpdateNotation(nMeasure, TRUE, 0);
}

BOOL CLyricTool::BeginTextCommand(CNotation* pObject, const char* pszLabel, int nKind) {
    // The lyric tool's last place changes only when it adds a lyric or goes to one.
    const CLocation location = m_lastLocation;
    CTrack* pStaffContext = m_pLastStaffContext;
    const BOOL bResult = CTextTool::BeginTextCommand(pObject, pszLabel, nKind);
    StoreLastEdited(pStaffContext, location);
    return bResult;
}

// TRUE means a lyric at the clicked place is now the selected and edited object; m_bNewObject
// tells whether it was just made. Drum staves take no lyrics, and a point that hits nothing gives
// FALSE.
BOOL CLyricTool::AddTextObject(int x, int y, CQLView* pView) {
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0))
        return FALSE;
    dc.reset();
    CTrack* pTrack = m_hit.pStaffContext;
    CSong* pSong = GetSong();
    CScore* pScore = GetScore();
    if (pTrack == nullptr || pSong == nullptr || pScore == nullptr || pTrack->IsDrum())
        return FALSE;
    if (m_hit.nStaffPosition < 0) {
        // Above the staff: the lyric belongs to the staff above the point.
        CStaffArrangement* pArrangement = pSong->GetStaffArrangement();
        CTrack* pNext = pArrangement != nullptr
                            ? pArrangement->GetAdjacentTrack(pTrack, true, true, false)
                            : nullptr;
        // Drum staves on the way are passed over. With no other staff left above, the click is
        // refused rather than given to the staff below the point.
        while (pNext != nullptr && pNext->IsDrum())
            pNext = pArrangement->GetAdjacentTrack(pNext, true, true, false);
        if (pNext == nullptr)
            return FALSE;
        pTrack = pNext;
    }
    // Must come before SetEditedObject below replaces the earlier lyric, or its trailing line ends
    // would stay in the score.
    if (auto* pEarlier = dynamic_cast<CLyric*>(GetEditedObject()))
        TrimLyricLineEnds(pEarlier);
    const CLocation location(m_hit.nMeasure, m_hit.time);
    ClearScoreSelection(FALSE);
    // A lyric that stands there already is opened, not made again.
    if (CLyric* pOld = FindLyric(pScore, pTrack, location.m_nMeasure, location.m_offset)) {
        std::string text;
        pOld->GetText(text, 0);
        if (!text.empty()) {
            m_lastLocation = location;
            m_pLastStaffContext = pTrack;
            SelectOnly(pOld);
            SetEditedObject(pOld);
            m_bNewObject = FALSE;
            return TRUE;
        }
    }
    if (!pView->BeginCommand("Add Lyric", kUndoKindLyrics, FALSE, TRUE))
        return FALSE;
    m_lastLocation = location;
    m_pLastStaffContext = pTrack;
    CLyric* pLyric = CreateLyric(pScore, pTrack, location);
    // The pointer from CreateLyric is not used past the re-engraving. The locator is tried first,
    // and the search by track, measure and offset is the fallback.
    std::unique_ptr<CNotationPtr> locator(pLyric != nullptr ? pLyric->CreateNotationPtr() : nullptr);
    pView->EndCommandAndReengrave(location.m_nMeasure, TRUE, FALSE);
    pLyric = locator != nullptr ? dynamic_cast<CLyric*>(locator->Resolve(FALSE)) : nullptr;
    if (pLyric == nullptr)
        pLyric = FindLyric(pScore, pTrack, location.m_nMeasure, location.m_offset);
    if (pLyric == nullptr)
        return FALSE;
    SelectOnly(pLyric);
    SetEditedObject(pLyric);
    m_bNewObject = TRUE;
    return TRUE;
}

BOOL CLyricTool::BeginInPlaceEdit(int x, int y, CQLView* pView) {
    CNotation* pLyric = SelectedObjectAt(
        pView, x, y, [](CNotation* p) { return dynamic_cast<CLyric*>(p) != nullptr; });
    if (pLyric != nullptr)
        return OpenEditor(pView, pLyric, FALSE, m_nVerse);
    pView->EndTextEditing();
    return FALSE;
}

BOOL CLyricTool::AdvanceLyric(CQLView* pView, CLyric* pLyric, BOOL bBackward, BOOL bOpenEditor) {
    CScore* pScore = GetScore();
    if (pView == nullptr || pLyric == nullptr || pScore == nullptr)
        return FALSE;
    // Staff and location are copied before the editor closes, because closing it may change the
    // lyric; pLyric is not used again after this.
    CTrack* pTrack = pLyric->GetStaffContext();
    CLocation location = pLyric->GetLocation();
    pView->EndTextEditing();
    pScore->WaitForRepaginationPause();
    const CLocation from = location;
    // The search moves location itself and returns the lyric standing there, or null when the
    // place is empty. An unchanged location means there is nowhere further to go, and nothing is
    // created.
    CLyric* pNext = FindNextLyricPosition(pScore, pTrack, &location, nullptr, bBackward != FALSE,
                                          true, true, false);
    if (location == from)
        return FALSE;
    BOOL bNew = FALSE;
    if (pNext == nullptr) {
        // An empty place gets a new lyric in either direction, so plain stepping with the arrow
        // keys can add to the score.
        if (!pView->BeginCommand("Add Lyric", kUndoKindLyrics, FALSE, TRUE))
            return FALSE;
        CreateLyric(pScore, pTrack, location);
        pView->EndCommandAndReengrave(location.m_nMeasure, TRUE, FALSE);
        pNext = FindLyric(pScore, pTrack, location.m_nMeasure, location.m_offset);
        bNew = TRUE;
    }
    if (pNext == nullptr)
        return FALSE;
    SelectOnly(pNext);
    SetEditedObject(pNext);
    m_lastLocation = location;
    m_pLastStaffContext = pTrack;
    pView->ShowPageOfMeasure(location.m_nMeasure);
    if (bOpenEditor) {
        pNext = FindLyric(pScore, pTrack, location.m_nMeasure, location.m_offset);
        if (pNext != nullptr)
            OpenEditor(pView, pNext, bNew, m_nVerse);
    }
    return TRUE;
}

BOOL CLyricTool::OnKeyDown(CQLView* pView, UINT nChar, UINT, BOOL bShift, BOOL bCtrl) {
    if (IsPlaying() || GetFirstSelected() == nullptr)
        return FALSE;
    if (nChar == VK_ESCAPE || nChar == VK_RETURN) {
        // Noted before UnselectEditedText closes the editor. The first Escape or Enter only ends
        // the editing; the next one, with no editor open, clears the selection and goes back to
        // the main palette.
        const BOOL bWasOpen = pView != nullptr && pView->IsTextBeingEdited();
        UnselectEditedText();
        if (bWasOpen)
            return TRUE;
        ClearScoreSelection(FALSE);
        if (CPaletteMgr* pPalette = GetPaletteMgr())
            pPalette->SwitchToPalette(IDR_MAIN_PALETTE, 0, 0);
        if (pView != nullptr)
            pView->InvalidateScore(TRUE);
        return TRUE;
    }
    CLyric* pLyric = FirstSelectedLyric();
    // Keys act only on a lyric of the page in view, so a selection left behind on another page is
    // not changed unseen.
    if (pLyric == nullptr || pView == nullptr ||
        pLyric->FindAncestor(RUNTIME_CLASS(CPage)) != pView->GetCurrentPage())
        return FALSE;
    switch (nChar) {
    case VK_TAB:
        return AdvanceLyric(pView, pLyric, bShift, TRUE);
    case VK_LEFT:
    case VK_RIGHT: {
        const BOOL bRight = nChar == VK_RIGHT ? TRUE : FALSE;
        // Plain arrows step without opening the editor. With Shift they move the text instead, and
        // Ctrl extends that to the end of the song.
        if (!bShift)
            return AdvanceLyric(pView, pLyric, bRight ? FALSE : TRUE, FALSE);
        ShiftLyrics(bRight, bCtrl);
        return TRUE;
    }
    case VK_UP:
        ChangeVerse(FALSE);
        return TRUE;
    case VK_DOWN:
        ChangeVerse(TRUE);
        return TRUE;
    default:
        return FALSE;
    }
}

// Keeps m_nVerse from going below 0 or past the selected lyric's last line: on a lyric of two
// lines, going down from 1 stays at 1. Without a selected lyric going down changes nothing, while
// going up still works.
void CLyricTool::ChangeVerse(BOOL bDown) {
    if (bDown) {
        if (CLyric* pLyric = FirstSelectedLyric())
            m_nVerse = std::min(m_nVerse + 1, LyricLineCount(pLyric) - 1);
    } else {
        m_nVerse = std::max(m_nVerse - 1, 0);
    }
    if (CQLView* pView = GetActiveView())
        pView->InvalidateScore(TRUE);
}

void CLyricTool::ShiftSelectedLyrics(BOOL bRight) {
    ShiftLyrics(bRight, FALSE);
}

void CLyricTool::ShiftFollowingLyrics(BOOL bRight) {
    ShiftLyrics(bRight, TRUE);
}

void CLyricTool::ShiftLyrics(BOOL bRight, BOOL bFollowing) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    CLyric* pFirst = FirstSelectedLyric();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr || pFirst == nullptr)
        return;
    CTrack* pTrack = pFirst->GetStaffContext();
    CLocation from = pFirst->GetLocation();
    CLocation to = from;
    // Widens the range until it spans the selected lyrics, so places between them are included
    // even if not selected. Lyrics in measures 5, 3 and 8 give 3 to 8.
    for (CNotation* p : pScore->GetSelection()->GetSelectedObjects()) {
        if (auto* pLyric = dynamic_cast<CLyric*>(p)) {
            const CLocation at = pLyric->GetLocation();
            if (at < from)
                from = at;
            if (to < at)
                to = at;
        }
    }
    // The end becomes the last measure, counted from 0: 12 measures give 11. The max keeps an
    // empty song from giving -1.
    if (bFollowing)
        to = CLocation(std::max(0, pSong->GetConductor()->GetMeasureCount() - 1), TIMEVALUE(1920 * 16));
    // The range is already copied, so the selection can go before the shift changes the lyrics. It
    // is cleared even when the command is then refused.
    pScore->ClearSelection(FALSE);
    if (!pView->BeginCommand(bRight ? "Shift Lyrics Right" : "Shift Lyrics Left", 0, FALSE, TRUE))
        return;
    pTrack->ShiftLyricVerse(pSong->GetRecordingManager(), bRight != FALSE, from, to, m_nVerse);
    pScore->UpdateNotation(-1, TRUE, 0);
}

// Needs an open editor because the split happens at its caret; without one the user only gets the
// tip.
void CLyricTool::AddLyricHyphen() {
    CQLView* pView = GetActiveView();
    if (pView == nullptr || !pView->IsTextBeingEdited()) {
        ShowMessage("TIP: While you are entering lyrics, you can type Ctrl + dash (-)to add a "
                    "hyphen character (-) at the current cursor position in the lyric, and "
                    "automatically move the characters at the right (typically the second "
                    "syllable of a word) to the next note.");
        return;
    }
    pView->GetTextEditor().HyphenateAtCaret();
}
