/*
 * Places, edits, moves and previews the marks that switch a track to another bank and program. A
 * click finds the staff and time, makes a mark and selects it, then takes the same dialog path as
 * a later edit, which works on the first selected mark rather than on a pointer passed in. The
 * click owns the command around a new mark, while an edit or a shift begins its own. The hover box
 * is made in two passes, measuring and then painting, which share the two text lines and the
 * feedback rectangle.
 */
#include "app/tools/SoundChangeTool.h"

#include "app/shell/services/AppMidiDevices.h"
#include "app/tools/TextToolRequests.h"
#include "app/view/QLView.h"
#include "engine/midi/config/Bank.h"
#include "engine/midi/config/Config.h"
#include "engine/midi/config/Device.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/InstSnd.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"

#include <QStyle>
#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace QV;

namespace {

constexpr UINT ID_SOUND_EDIT = 43724;
constexpr UINT ID_SOUND_EDIT_KEY = 42747;
constexpr UINT ID_SOUND_SHIFT_RIGHT = 43804;
constexpr UINT ID_SOUND_SHIFT_LEFT = 43805;

// Both integers are handed to snprintf even when the format has a single %i, which C allows
// because surplus arguments are ignored. Longer results are cut to 95 characters plus the
// terminator.
std::string Printf(const char* pszFormat, int a, int b = 0) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pszFormat, a, b);
    return buffer;
}

// The device is looked up by the name stored in the track. Without a current configuration or
// without a track the lookup is not tried and the result is null.
CMidiDevice* DeviceOfTrack(const CTrack* pTrack) {
    CMidiDeviceConfig* pConfig = GetCurrentMidiDeviceConfiguration();
    return pConfig != nullptr && pTrack != nullptr ? pConfig->FindDeviceByName(pTrack->GetDeviceName())
                                                   : nullptr;
}

} // namespace

CInstrumentSoundChangeTool::CInstrumentSoundChangeTool(CMainFrame* pFrame) : CTextTool(pFrame) {
    // These commands go through ShowContextMenu, which this class overrides to open the dialog on
    // the selected mark instead of a menu.
    for (UINT n : {ID_CONTEXT_MENU, ID_SOUND_EDIT, ID_SOUND_EDIT_KEY})
        OnCommand(n, [this] { ShowContextMenu(); });
    OnUpdateCommandUI(ID_SOUND_EDIT_KEY, [this](CCmdUI* ui) { OnUpdateDisableWhilePlaying(ui); });
    OnCommand(ID_TEXT_FONT, [this] { OnSoundChangeFont(); });
    OnCommand(ID_SOUND_SHIFT_RIGHT, [this] { ShiftSoundChange(TRUE); });
    OnCommand(ID_SOUND_SHIFT_LEFT, [this] { ShiftSoundChange(FALSE); });
    for (UINT n : {ID_SOUND_SHIFT_RIGHT, ID_SOUND_SHIFT_LEFT})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateNeedsSelection(ui); });
}

std::string CInstrumentSoundChangeTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&Instrument" : "Instrument Sound Change";
}

void CInstrumentSoundChangeTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CInstrumentSoundChange));
}

BOOL CInstrumentSoundChangeTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return FirstSelectedIs(pSelection, RUNTIME_CLASS(CInstrumentSoundChange));
}

BOOL CInstrumentSoundChangeTool::IsTypingText() {
    CSong* pSong = GetSong();
    return CTextTool::IsTypingText() && pSong != nullptr && pSong->AreObjectTypesHidden() ? TRUE
                                                                                          : FALSE;
}

const CKeyCommand* CInstrumentSoundChangeTool::GetKeyCommandTable(int* pCount) {
    static const CKeyCommand kTable[] = {{"0", 0}};
    // The count is written by hand and must change together with kTable. A caller that does not
    // want it may pass null.
    if (pCount != nullptr)
        *pCount = 1;
    return kTable;
}

void CInstrumentSoundChangeTool::OnSoundChangeFont() {
    ChangeTextFont(RUNTIME_CLASS(CInstrumentSoundChange), 17,
                   "Select Font for Instrument Sound Change");
}

// Runs the add as one command: locate, create, select, ask for the sound, then keep or delete the
// mark. Until BeginCommand has succeeded the click returns FALSE; after that it counts as handled,
// even when the dialog is cancelled.
BOOL CInstrumentSoundChangeTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr || !IsAddMode())
        return FALSE;
    // The place is found at the click: a record kept from an older hover may name a
    // track that an undo took away since.
    {
        // The device context serves the hit test alone, so its block ends before the command
        // starts and the dialog opens.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!HitTest(x, y, pView, dc.get(), 0, 1, 1, 0, 0, 0, 0) || m_hit.pStaffContext == nullptr)
            return FALSE;
    }
    CScore* pScore = pView->GetScore();
    CSong* pSong = pView->GetSong();
    CTrack* pTrack = m_hit.pStaffContext;
    const CLocation location(m_hit.nMeasure, m_hit.time);
    ClearScoreSelection(FALSE);
    if (!pView->BeginCommand("Add Instrument Sound Change", 0, FALSE, TRUE))
        return FALSE;
    CInstrumentSoundChange* pChange = CreateInstrumentSoundChange(pScore, pTrack, location);
    // EditSoundChange takes its target from the selection, so the new mark must be the first
    // selected one before that call. The test leaves the selection alone when creation has already
    // put the mark there.
    if (pChange != nullptr && GetFirstSelected() != pChange) {
        pScore->ClearSelection(FALSE);
        pScore->SelectNotation(pChange, FALSE);
    }
    if (pChange != nullptr && EditSoundChange(TRUE)) {
        // A change at measure 0, offset 0 stands at the very start, so its sound also becomes the
        // track's own program. One at measure 0 with a later offset, or at measure 3, leaves the
        // track's setting alone. The values are read back from the mark because the dialog has
        // just altered them.
        if (location.m_nMeasure == 0 && location.m_offset == TIMEVALUE(0)) {
            int nBank = 0;
            int nProgram = 0;
            pChange->GetBankProgram(nBank, nProgram);
            pTrack->SetProgram(pSong->GetUndoManager(), DeviceOfTrack(pTrack), nBank, nProgram,
                               false);
        }
        pView->EndCommandAndReengrave(-1, TRUE, FALSE);
        return TRUE;
    }
    // Cancelled or refused: the new sound change leaves the score, and the command, undone,
    // takes its record away.
    if (pChange != nullptr)
        pScore->DeleteNotation(pChange);
    pView->EndCommand(FALSE);
    pView->InvalidateScore(TRUE);
    return TRUE;
}

CInstrumentSoundChange* CInstrumentSoundChangeTool::GetSelectedSoundChange(CTrack** ppTrack,
                                                                           CMidiDevice** ppDevice,
                                                                           BOOL bWarn) {
    // The two output pointers are written without a test and must not be null. A mark can be
    // returned together with a null device, so the caller has to test the device as well; bWarn
    // adds the message in just that case.
    auto* pChange = dynamic_cast<CInstrumentSoundChange*>(GetFirstSelected());
    *ppTrack = pChange != nullptr ? pChange->GetStaffContext() : nullptr;
    *ppDevice = DeviceOfTrack(*ppTrack);
    if (pChange != nullptr && *ppDevice == nullptr && bWarn)
        ShowMessage("An instrument sound for this staff cannot be added or edited, because this "
                    "staff is not assigned to a valid output device.  Please use the Staff Setup "
                    "command first to assign this staff to a valid device.");
    return pChange;
}

// With bNew TRUE the caller has already begun the command and will re-engrave or delete the mark,
// so nothing is begun, ended or updated here. With FALSE this method begins the command and
// updates the notation itself. A missing target, a cancelled dialog and a refused command give
// FALSE.
BOOL CInstrumentSoundChangeTool::EditSoundChange(BOOL bNew) {
    CTrack* pTrack = nullptr;
    CMidiDevice* pDevice = nullptr;
    CInstrumentSoundChange* pChange = GetSelectedSoundChange(&pTrack, &pDevice, TRUE);
    CQLView* pView = GetActiveView();
    if (pChange == nullptr || pTrack == nullptr || pDevice == nullptr || pView == nullptr)
        return FALSE;
    CSoundChangeRequest request;
    pChange->GetBankProgram(request.m_nBank, request.m_nProgram);
    pChange->GetChangeText(request.m_strText);
    request.m_pSong = GetSong();
    request.m_pTrack = pTrack;
    request.m_pDevice = pDevice;
    request.m_pConfig = GetCurrentMidiDeviceConfiguration();
    // The mark is remembered by a locator before the dialog and the command run, and looked up
    // again afterwards, so the old pointer is used again only if no locator could be made.
    std::unique_ptr<CNotationPtr> locator(pChange->CreateNotationPtr());
    if (request.DoModal() != IDOK)
        return FALSE;
    // The command begins after OK, so a cancelled edit leaves no command behind.
    if (!bNew && !pView->BeginCommand("Edit Instrument Sound Change", 0, FALSE, TRUE))
        return FALSE;
    pChange = locator != nullptr ? dynamic_cast<CInstrumentSoundChange*>(locator->Resolve(FALSE))
                                 : pChange;
    // If the mark cannot be found again, a command begun just above is ended here. For a new mark
    // that is left to OnLButtonDown, which holds the command.
    if (pChange == nullptr) {
        if (!bNew)
            pView->EndCommand(FALSE);
        return FALSE;
    }
    // The bank keeps its low 16 bits and the zero-based program is held to 0 to 127, so 130 is
    // passed on as 127 and -1 as 0.
    pChange->SetBankProgram(request.m_nBank & 0xFFFF, std::clamp(request.m_nProgram, 0, 127));
    pChange->SetChangeText(request.m_strText);
    if (!bNew)
        GetScore()->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

BOOL CInstrumentSoundChangeTool::ShiftSoundChange(BOOL bRight) {
    auto* pChange = dynamic_cast<CInstrumentSoundChange*>(GetFirstSelected());
    CQLView* pView = GetActiveView();
    if (pChange == nullptr || pView == nullptr)
        return FALSE;
    std::unique_ptr<CNotationPtr> locator(pChange->CreateNotationPtr());
    if (!pView->BeginCommand("Shift Instrument Sound Position", 0, FALSE, TRUE))
        return FALSE;
    pChange = dynamic_cast<CInstrumentSoundChange*>(locator->Resolve(FALSE));
    // The move is a copy followed by unlinking the original, in that order, so a failed copy
    // leaves the mark where it was. The notation is updated and TRUE returned in either case.
    if (pChange != nullptr && pChange->CopyToNeighbourSlice(bRight != FALSE))
        pChange->OnUnlink();
    GetScore()->UpdateNotation(-1, TRUE, 0);
    return TRUE;
}

BOOL CInstrumentSoundChangeTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift,
                                           BOOL bCtrl) {
    // Shift with an arrow is taken before the typing test, so it moves the mark whether or not
    // text is being typed.
    if ((nChar == VK_RIGHT || nChar == VK_LEFT) && bShift)
        return ShiftSoundChange(nChar == VK_RIGHT ? TRUE : FALSE);
    if (!IsTypingText())
        return FALSE;
    return CTextTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

// ---- Hover feedback

void CInstrumentSoundChangeTool::FormatHoverLines(const CMidiDevice* pDevice, int nBank,
                                                  int nProgram, std::string& first,
                                                  std::string& second) {
    first.clear();
    second.clear();
    // A bank the device knows is shown by name. Otherwise the number itself is shown, split into
    // two controller values when there is a device and the number is 128 or more: bank 130 gives
    // Ctrl0=1 and Ctrl32=2, as 130 = 1 * 128 + 2. Without a device it reads "Bank Select: 130".
    const CMidiBank* pBank = pDevice != nullptr ? pDevice->FindBank(nBank) : nullptr;
    if (pBank != nullptr) {
        std::string wording;
        pDevice->DescribeBankSelect(nBank, wording);
        first = pBank->m_strName + " (" + wording + ")";
        if (const CMidiProgram* pProgram = pBank->FindProgram(nProgram))
            second = pProgram->GetName() + Printf(" (%i)", nProgram + 1);
    } else if (pDevice != nullptr && nBank >= 128) {
        first = Printf("Bank Select: Ctrl0=%i Ctrl32=%i", nBank >> 7, nBank & 0x7F);
    } else {
        first = Printf("Bank Select: %i", nBank);
    }
    // The second line is still empty here when the bank or the program was not found. Programs
    // count from 0 inside and from 1 on screen, so program 0 reads "Patch: 1".
    if (second.empty())
        second = Printf("Patch: %i", nProgram + 1);
}

BOOL CInstrumentSoundChangeTool::DrawHoverFeedback(CQLView* pView, CDurevaDC* pDC, int x, int y,
                                                   BOOL) {
    // The caller's wish to hide the cursor is dropped; the base class gets FALSE.
    return CTextTool::DrawHoverFeedback(pView, pDC, x, y, FALSE);
}

// With bMeasureOnly the box is worked out and kept in m_feedbackRect; without it the box is
// painted there, so a measuring call must come first. Both passes look up the mark and build the
// texts anew. With no mark under the mouse the result is FALSE and the rectangle stays as it was.
BOOL CInstrumentSoundChangeTool::DrawFeedback(CQLView* pView, CDurevaDC* pDC, int x, int y,
                                              BOOL bMeasureOnly) {
    CPage* pPage = pView != nullptr ? pView->GetCurrentPage() : nullptr;
    CSong* pSong = pView != nullptr ? pView->GetSong() : nullptr;
    if (pPage == nullptr || pSong == nullptr)
        return FALSE;
    pDC->SetMode(4);
    POINT point{x, y};
    pDC->GetDC()->DPtoLP(&point);
    // The class passed to the search is what makes the static_cast valid.
    auto* pChange = static_cast<CInstrumentSoundChange*>(pPage->FindNotationAtAbsPoint(
        pDC, point.x, point.y, nullptr, RUNTIME_CLASS(CInstrumentSoundChange), TRUE));
    if (pChange == nullptr)
        return FALSE;
    int nBank = 0;
    int nProgram = 0;
    pChange->GetBankProgram(nBank, nProgram);
    FormatHoverLines(DeviceOfTrack(pChange->GetStaffContext()), nBank, nProgram, m_hoverFirst,
                     m_hoverSecond);
    // The font has to be selected before the extents are taken, because GetTextExtent measures
    // with the current font.
    if (CSongFontManager* pFonts = pSong->GetFontManager())
        pDC->SelectTextFont(pFonts->GetGdiFontForSlot(pSong->GetStaffArrangement(), 0));
    CDC* pCdc = pDC->GetDC();
    const SIZE first = m_hoverFirst.empty() ? SIZE{0, 0} : pCdc->GetTextExtent(m_hoverFirst);
    const SIZE second = pCdc->GetTextExtent(m_hoverSecond);
    if (bMeasureOnly) {
        const int nCursor = QApplication::style() != nullptr
                                ? QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize)
                                : 16;
        // The offset from the mouse is added in device pixels, before the conversion to logical
        // units: an icon size of 16 puts the corner 8 pixels right and down.
        POINT corner{x + nCursor / 2, y + nCursor / 2};
        pCdc->DPtoLP(&corner);
        RECT r{corner.x, corner.y, corner.x + std::max(first.cx, second.cx) + 64,
               corner.y + first.cy + second.cy + 64};
        const SIZE client = pView->GetClientSize();
        POINT limit{client.cx, client.cy};
        pCdc->DPtoLP(&limit);
        // A box that would cross the right or bottom edge is flipped to the other side of its
        // corner. With left 1000, width 500 and a limit of 1400, it moves by 564 and spans 436 to
        // 936, ending 64 units short of the corner.
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        if (r.right > limit.x)
            OffsetRect(&r, -(w + 64), 0);
        if (r.bottom > limit.y)
            OffsetRect(&r, 0, -(h + 64));
        m_feedbackRect = r;
        return TRUE;
    }
    // Measuring added 64 units to the text size and 32 are taken off here, so the yellow reaches
    // 32 units past the text on the right and below.
    RECT box = m_feedbackRect;
    box.right -= 32;
    box.bottom -= 32;
    const int nOldMode = pCdc->SetBkMode(TRANSPARENT);
    pCdc->FillSolidRect(&box, RGB(255, 255, 0));
    if (!m_hoverFirst.empty())
        pCdc->TextOut(m_feedbackRect.left, m_feedbackRect.top, m_hoverFirst);
    // An empty first line has height 0, which moves the second line up to the top of the box.
    pCdc->TextOut(m_feedbackRect.left, m_feedbackRect.top + first.cy, m_hoverSecond);
    pCdc->SetBkMode(nOldMode);
    return TRUE;
}
