/*
 * Places text on score pages, chooses the pages that show it, and justifies, aligns and fills it
 * with field codes. The constructor binds each command to a handler and most of them to an enabler
 * that sets the check mark from the selected texts. In add mode a page set command only sets
 * m_nPageSet for the next click, while otherwise it rewrites the selected texts. Laying out pages
 * can replace the text objects, so adding, justifying and aligning find them again by engraving or
 * by locator instead of trusting old pointers. While the tool is active, a highlight flag sets
 * page texts apart from everything else on the pages.
 */
#include "app/tools/PageTextTool.h"

#include "app/shell/frames/MainFrm.h"
#include "app/shell/frames/StatusBar.h"
#include "app/view/EditTextCtl.h"
#include "app/view/QLView.h"
#include "engine/engrave/Enpgtext.h"
#include "engine/notation/drawing/AppDC.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/texts/Pagetext.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/notation/tree/Select.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "platform/gdi/DC.h"
#include "platform/ui/UiTypes.h"

#include <cstdio>
#include <memory>

using namespace QV;

namespace {

// The three flags say whether the text shows on the first page, on left pages and on right pages.
// The first page counts only under its own flag, so 0, 1, 1 leaves it out.
struct PageSetRow {
    UINT command;
    int first;
    int left;
    int right;
    const char* label;
};

// PageFitsPageSet expresses the same rules as a switch, so a new set needs both a row here and a
// case there.
constexpr PageSetRow kPageSets[] = {
    {ID_PAGES_ALL, 1, 1, 1, "Show Text on All Pages"},
    {ID_PAGES_BOTH, 0, 1, 1, "Show Text on Both L/R Pages"},
    {ID_PAGES_LEFT, 0, 1, 0, "Show Text on Left Pages Only"},
    {ID_PAGES_RIGHT, 0, 0, 1, "Show Text on Right Pages Only"},
    {ID_PAGES_FIRST, 1, 0, 0, "Show on First Page Only"},
};

// Null means that the id is no page set. Through GetPageSetFlags, OnUpdatePageTextState uses this
// to tell the page set commands from the justification commands.
const PageSetRow* FindPageSet(UINT nCommand) {
    for (const PageSetRow& row : kPageSets) {
        if (row.command == nCommand)
            return &row;
    }
    return nullptr;
}

} // namespace

CPageTextTool::CPageTextTool(CMainFrame* pFrame) : CTextTool(pFrame) {
    for (UINT n : {ID_FIELD_PAGE, ID_FIELD_PART, ID_FIELD_TITLE, ID_FIELD_FILE}) {
        // The id is captured by value because the handler runs long after the loop variable is
        // gone.
        OnCommand(n, [this, n] { InsertFieldCode(n); });
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdateFieldCode(ui); });
    }
    for (const PageSetRow& row : kPageSets) {
        const UINT n = row.command;
        OnCommand(n, [this, n] { OnPageSet(n); });
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdatePageSet(ui); });
    }
    // The numbers are placements, with right as 1 and centre as 2. OnUpdatePageTextState compares
    // against the same numbers, so the two places must agree.
    OnCommand(ID_JUSTIFY_LEFT, [this] { JustifyPageText("Left-Justify Page Text", 0); });
    OnCommand(ID_JUSTIFY_RIGHT, [this] { JustifyPageText("Right-Justify Page Text", 1); });
    OnCommand(ID_JUSTIFY_CENTRE, [this] { JustifyPageText("Center Page Text", 2); });
    for (UINT n : {ID_JUSTIFY_LEFT, ID_JUSTIFY_RIGHT, ID_JUSTIFY_CENTRE})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) { OnUpdatePageTextState(ui); });
    OnCommand(ID_TEXT_ALIGN_TOP,
              [this] { AlignPageTextEdges("Align Top Edge of Page Text", TRUE); });
    OnCommand(ID_TEXT_ALIGN_BOTTOM,
              [this] { AlignPageTextEdges("Align Bottom Edge of Page Text", FALSE); });
    for (UINT n : {ID_TEXT_ALIGN_TOP, ID_TEXT_ALIGN_BOTTOM})
        OnUpdateCommandUI(n, [this](CCmdUI* ui) {
            // Aligning needs one text as the reference and at least one other to move.
            ui->Enable(SelectedPageTexts().size() >= 2 && !IsPlaying());
        });
    OnCommand(ID_TEXT_FONT, [this] {
        ChangeTextFont(RUNTIME_CLASS(CPageText), 12, "Select Font for Page Text");
    });
}

std::string CPageTextTool::GetName(BOOL bWithAmpersand) {
    return bWithAmpersand ? "&PageText" : "Page Text";
}

void CPageTextTool::GetSelectableClasses(std::vector<const CRuntimeClass*>& list) {
    list.push_back(RUNTIME_CLASS(CPageText));
}

BOOL CPageTextTool::CanHandleSelection(QV::CSelectedNotationList* pSelection, UINT) {
    return FirstSelectedIs(pSelection, RUNTIME_CLASS(CPageText));
}

void CPageTextTool::GreyAllButPageTexts(CQLView* pView, BOOL bGrey) {
    CScore* pScore = pView != nullptr ? pView->GetScore() : nullptr;
    if (pScore == nullptr)
        return;
    // GetPage gives null past the last page, and that ends the loop.
    for (int i = 0; CPage* pPage = pScore->GetPage(i); ++i) {
        // The order matters: the whole page is switched first and the page texts are switched back
        // on after it. The other way round, the call for the page would take the texts along. When
        // bGrey is FALSE, this call alone restores everything.
        pPage->HighlightObjectAndDescendents(kNotationPrintSelection, bGrey ? FALSE : TRUE, TRUE,
                                             nullptr, nullptr, FALSE);
        if (bGrey) {
            pPage->ListPageTexts([](CNotation* p) {
                p->HighlightObjectAndDescendents(kNotationPrintSelection, TRUE, TRUE, nullptr,
                                                 nullptr, FALSE);
            });
        }
    }
    pView->InvalidateScore(TRUE);
}

BOOL CPageTextTool::Activate(CMainFrame* pFrame) {
    auto* pView = pFrame != nullptr ? dynamic_cast<CQLView*>(pFrame->GetActiveScoreView()) : nullptr;
    // If the active view is no CQLView the cast gives null and nothing is marked, so the tool can
    // be activated without a score view.
    GreyAllButPageTexts(pView, TRUE);
    return TRUE;
}

void CPageTextTool::Deactivate(CMainFrame* pFrame, BOOL) {
    // The other objects show normally again once the tool is left.
    auto* pView = pFrame != nullptr ? dynamic_cast<CQLView*>(pFrame->GetActiveScoreView()) : nullptr;
    GreyAllButPageTexts(pView, FALSE);
    m_pActiveView = nullptr;
}

// Page texts are placed against a page and not a staff, so the answer is no track and a default
// location. Both output pointers are written without a test and must be valid.
void CPageTextTool::GetTextObjectLocation(CNotation*, CTrack** ppStaffContext,
                                          CLocation* pLocation) {
    *ppStaffContext = nullptr;
    *pLocation = CLocation();
}

// Objects of other classes are left out. The pointers hold only until the pages are laid out
// again, so code that goes on working after that takes locators from them first.
std::vector<CPageText*> CPageTextTool::SelectedPageTexts() const {
    std::vector<CPageText*> list;
    if (QV::CSelectedNotationList* pSelection = GetSelection()) {
        for (CNotation* p : pSelection->GetSelectedObjects()) {
            if (auto* pText = dynamic_cast<CPageText*>(p))
                list.push_back(pText);
        }
    }
    return list;
}

// ---- Clicks

BOOL CPageTextTool::OnLButtonDown(CQLView* pView, UINT, int x, int y) {
    if (pView == nullptr)
        return FALSE;
    // Select mode edits the text under the click. Add mode first tries to move a selected text and
    // only then creates a new one and opens the editor on it.
    if (IsSelectMode())
        return BeginInPlaceEdit(x, y, pView);
    if (!IsAddMode())
        return FALSE;
    {
        // A press on a selected page text moves it rather than adding one there.
        CToolDCPtr dc(pView->CreateDurevaDC());
        if (!dc)
            return FALSE;
        // BeginObjectMove wants logical coordinates, whereas AddPageText converts x and y itself.
        // The converted point therefore stays in this block.
        POINT logical{x, y};
        dc->GetDC()->DPtoLP(&logical);
        if (pView->BeginObjectMove(dc.get(), logical.x, logical.y, nullptr))
            return TRUE;
    }
    if (!AddPageText(x, y, pView))
        return FALSE;
    // AddPageText leaves the new text as the selection, and that is how it is picked up here.
    CNotation* pNew = GetFirstSelected();
    if (pNew == nullptr || !pNew->IsTextObject())
        return FALSE;
    OpenEditor(pView, pNew, TRUE);
    return TRUE;
}

// Tells whether a text with this page set would show on the current page. The page with index 0
// counts as the first page only, whichever side it lies on: it fits the "all" and "first" sets but
// neither side. A later left page fits "all", "both" and "left".
BOOL CPageTextTool::PageFitsPageSet(UINT nCommand) {
    CQLView* pView = GetActiveView();
    CPage* pPage = pView != nullptr ? pView->GetCurrentPage() : nullptr;
    if (pPage == nullptr)
        return FALSE;
    const bool bFirst = pPage->GetIndex() == 0;
    const bool bLeft = pPage->IsEvenPage() != FALSE;
    switch (nCommand) {
    case ID_PAGES_ALL:
        return TRUE;
    case ID_PAGES_BOTH:
        return !bFirst;
    case ID_PAGES_LEFT:
        return !bFirst && bLeft;
    case ID_PAGES_RIGHT:
        return !bFirst && !bLeft;
    case ID_PAGES_FIRST:
        return bFirst;
    default:
        return FALSE;
    }
}

// For an id that is no page set the outputs stay untouched, so callers give them starting values
// before the call.
BOOL CPageTextTool::GetPageSetFlags(UINT nCommand, int* pFirst, int* pLeft, int* pRight) {
    const PageSetRow* pRow = FindPageSet(nCommand);
    if (pRow == nullptr)
        return FALSE;
    *pFirst = pRow->first;
    *pLeft = pRow->left;
    *pRight = pRow->right;
    return TRUE;
}

// Creates the engraving for the text, lets the layout make the visible object from it, then looks
// that object up and selects it. TRUE means that the object was found, not just that the command
// ran.
BOOL CPageTextTool::AddPageText(int x, int y, CQLView* pView) {
    if (!pView->IsPageView()) {
        ShowMessage("Use the View menu Page View command before adding page text.");
        return FALSE;
    }
    UnselectEditedText();
    ClearScoreSelection(FALSE);
    CScore* pScore = pView->GetScore();
    CSong* pSong = pView->GetSong();
    CPage* pPage = pView->GetCurrentPage();
    if (pPage == nullptr || pScore == nullptr || pSong == nullptr)
        return FALSE;
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return FALSE;
    POINT point{x, y};
    dc->GetDC()->DPtoLP(&point);
    // The context was needed only to convert the point, so it is released before the layout work
    // starts.
    dc.reset();
    // Moves the point up by half a letter height, so that the line of text is centred on the click
    // instead of hanging below it.
    point.y -= HalfLetterMHeight(12);
    // Page texts are placed against the page's content area.
    const POINT origin = pPage->GetAbsolutePosition();
    const RECT& area = pPage->GetContentRect();
    const int nWidth = area.right - area.left;
    const int nHeight = area.bottom - area.top;
    const int px = point.x - origin.x;
    const int py = point.y - origin.y;
    // Each axis is measured from the nearer edge. With a content width of 600, px 100 gives
    // bFromLeft 1 and nX 100, while px 500 gives bFromLeft 0 and nX -100; offsets from the right
    // or bottom edge are negative in this way.
    const int bFromLeft = px < nWidth / 2 ? 1 : 0;
    const int bFromTop = py < nHeight / 2 ? 1 : 0;
    const int nX = bFromLeft ? px : px - nWidth;
    const int nY = bFromTop ? py : py - nHeight;
    // The page's index and side are examined next, so a repagination under way has to pause first.
    pScore->WaitForRepaginationPause();
    // A text whose set leaves out the current page would not appear on it after the layout, and
    // the lookup at the end would find nothing. The click is therefore refused with an explanation
    // before any command opens.
    if (!PageFitsPageSet(m_nPageSet)) {
        int nFirst = 0;
        int nLeft = 0;
        int nRight = 0;
        GetPageSetFlags(m_nPageSet, &nFirst, &nLeft, &nRight);
        char buffer[96];
        std::snprintf(buffer, sizeof buffer,
                      "The current page number %i does not match the settings for\n",
                      pPage->GetPageNumber());
        std::string text = buffer;
        // Remembers that a word has been written, so the next one is joined with "and". On the
        // first page the flags 0, 1, 1 give "left and right pages.", and on a right page 0, 1, 0
        // gives "left pages."
        bool bWord = false;
        if (nFirst) {
            text += "first ";
            bWord = true;
        }
        if (nLeft) {
            text += bWord ? "and left " : "left ";
            bWord = true;
        }
        if (nRight)
            text += bWord ? "and right " : "right ";
        text += "pages.\n\nSelect a one of the first/left/right page selection options.";
        ShowMessage(text);
        return FALSE;
    }
    if (!pView->BeginCommand("Add Page Text", kUndoKindPageText, FALSE, TRUE))
        return FALSE;
    CUndoManager* pUndo = pSong->GetRecordingManager();
    auto* pEngrave = new CEngravePageText(pUndo, pSong);
    // The flags go top first and then left, but the offsets go horizontal first and then vertical.
    // JustifyPageText follows the same order.
    pEngrave->SetPlacement(pUndo, bFromTop, bFromLeft, nX, nY);
    pEngrave->SetAlignment(pUndo, CEngravePageText::kAlignAtPosition);
    int nFirst = 1;
    int nLeft = 1;
    int nRight = 1;
    GetPageSetFlags(m_nPageSet, &nFirst, &nLeft, &nRight);
    pEngrave->SetPages(pUndo, nFirst, nLeft, nRight);
    // Undone, the page is laid out again and its page texts made anew.
    pSong->SetLayoutChangedFrom(pPage->GetFirstMeasure());
    // The layout may replace the page objects, so the page is remembered by index and fetched
    // again afterwards instead of using pPage.
    const int nPageIndex = pPage->GetIndex();
    pView->EndCommandAndReengraveNoView(-1, TRUE);
    // The layout puts the page texts on their pages.
    pScore->WaitForRepaginationPause();
    CNotation* pNew = nullptr;
    if (CPage* pNow = pScore->GetPage(nPageIndex)) {
        pNow->ListPageTexts([&](CNotation* p) {
            // The new text is recognised by the engraving it was made from, since the page may
            // hold other texts. The first match is kept.
            if (pNew == nullptr && p->GetEngrave() == pEngrave)
                pNew = p;
        });
    }
    if (pNew != nullptr) {
        SetEditedObject(pNew);
        // The selection takes a locator instead of the object itself. The unique_ptr frees it when
        // this block ends.
        std::unique_ptr<CNotationPtr> locator(pNew->CreateNotationPtr());
        pScore->ClearSelection(FALSE);
        pScore->SelectPtr(locator.get(), FALSE);
    }
    pView->CommitViewUndoState();
    pView->InvalidateScore(TRUE);
    return pNew != nullptr ? TRUE : FALSE;
}

// ---- Page sets

void CPageTextTool::OnPageSet(UINT nCommand) {
    if (IsAddMode()) {
        m_nPageSet = nCommand;
        return;
    }
    // This set has a path of its own because the view must end on the first page, while
    // ShowOnPages never chooses index 0.
    if (nCommand == ID_PAGES_FIRST) {
        ShowOnFirstPageOnly();
        return;
    }
    if (const PageSetRow* pRow = FindPageSet(nCommand))
        ShowOnPages(pRow->label, pRow->first, pRow->left, pRow->right);
}

void CPageTextTool::ShowOnPages(const char* pszLabel, int bFirst, int bLeft, int bRight) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    if (pView == nullptr || pScore == nullptr)
        return;
    CPage* pCurrent = pView->GetCurrentPage();
    // Without a current page p is 0, which also keeps the else branch, where pCurrent is
    // dereferenced, from running.
    const int p = pCurrent != nullptr ? pCurrent->GetIndex() : 0;
    // The index of the page the view ends on, also handed to each text. From the first page it is
    // 1. From a later page it stays if that side shows the text, and otherwise it moves to a
    // neighbour: index 5 goes back to 4, while 1 and 2 go forward to 2 and 3, so that the step
    // never lands on the first page.
    int t = p;
    if (p == 0) {
        t = 1;
    } else {
        // Left and right as the page itself counts them (its number, and the part's
        // odd-pages-on-left option).
        const bool bLeftPage = pCurrent->IsEvenPage() != FALSE;
        const bool bShown = bLeftPage ? bLeft != 0 : bRight != 0;
        if (!bShown)
            t = p >= 3 ? p - 1 : p + 1;
    }
    if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    for (CPageText* pText : SelectedPageTexts())
        pText->SetContent(bFirst, bLeft, bRight, t);
    pScore->UpdateNotation(-1, TRUE, 0);
    pView->GoToPage(t, TRUE, TRUE);
}

void CPageTextTool::ShowOnFirstPageOnly() {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    // BeginCommand stands last in the condition so that it runs only when the view and the score
    // exist, and a return from here leaves no command open.
    if (pView == nullptr || pScore == nullptr ||
        !pView->BeginCommand("Show on First Page Only", 0, FALSE, TRUE))
        return;
    for (CPageText* pText : SelectedPageTexts())
        pText->SetContent(1, 0, 0, 0);
    pScore->UpdateNotation(-1, TRUE, 0);
    pView->GoToPage(0, TRUE, FALSE);
}

// Works as a toggle. If all selected texts already have the placement they are freed from it; if
// even one differs, all of them receive it. Under "Center Page Text", placements 2 and 2 are
// freed, while 2 and 0 both become 2.
void CPageTextTool::JustifyPageText(const char* pszLabel, int nJustification) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    CSong* pSong = GetSong();
    if (pView == nullptr || pScore == nullptr || pSong == nullptr)
        return;
    std::vector<CPageText*> texts = SelectedPageTexts();
    // Locators are taken before the command begins and resolved inside it, because the objects
    // behind the plain pointers may have been rebuilt by then.
    std::vector<std::unique_ptr<CNotationPtr>> locators;
    for (CPageText* p : texts)
        locators.emplace_back(p->CreateNotationPtr());
    // An empty selection must not count as "all match", which the loop alone would conclude.
    bool bAll = !texts.empty();
    for (CPageText* p : texts)
        bAll = bAll && p->GetPlacement() == nJustification;
    CToolDCPtr dc;
    if (bAll) {
        nJustification = CEngravePageText::kAlignAtPosition;
        // Only freeing a text needs a context, to measure where it stands.
        dc.reset(pView->CreateDurevaDC());
    }
    if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    CUndoManager* pUndo = pSong->GetRecordingManager();
    for (auto& locator : locators) {
        auto* p = dynamic_cast<CPageText*>(locator->Resolve(FALSE));
        // A text that cannot be found again, or that has no engraving, is skipped and the others
        // still change.
        if (p == nullptr || p->GetPageTextEngrave() == nullptr)
            continue;
        if (nJustification == CEngravePageText::kAlignAtPosition && dc) {
            // Freed: the text stays where it stands, measured from the top and left edges.
            const RECT r = p->GetLocalRect(dc.get(), FALSE);
            // The measured position has to be stored before the placement changes below, since the
            // rectangle is the one the text had under its old justification.
            p->GetPageTextEngrave()->SetPlacement(pUndo, 1, 1, r.left, r.top);
        }
        p->SetPlacement(nJustification);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// The first selected text is the reference and does not move. The others shift up or down until
// their top or bottom edges meet its edge, and their horizontal position stays.
void CPageTextTool::AlignPageTextEdges(const char* pszLabel, BOOL bTop) {
    CQLView* pView = GetActiveView();
    CScore* pScore = GetScore();
    auto* pReference = dynamic_cast<CPageText*>(GetFirstSelected());
    if (pView == nullptr || pScore == nullptr || pReference == nullptr)
        return;
    // The context stays open to the end of the method because both the measuring and MoveBy use
    // it.
    CToolDCPtr dc(pView->CreateDurevaDC());
    if (!dc)
        return;
    const RECT reference = pReference->CalcAbsoluteRect(dc.get());
    // Pairs each text's locator with its vertical distance. All distances are measured before
    // anything moves, and the locators find the texts again once the command is open.
    std::vector<std::pair<std::unique_ptr<CNotationPtr>, int>> moves;
    for (CPageText* p : SelectedPageTexts()) {
        if (p == pReference)
            continue;
        const RECT r = p->CalcAbsoluteRect(dc.get());
        int d = 0;
        // With the reference top at 100 and a text's top at 130 the distance is -30, which moves
        // the text up.
        if (bTop)
            d = reference.top - r.top;
        else
            d = reference.bottom - r.bottom;
        // Texts already level with the reference need no move and are not recorded.
        if (d != 0)
            moves.emplace_back(std::unique_ptr<CNotationPtr>(p->CreateNotationPtr()), d);
    }
    if (!pView->BeginCommand(pszLabel, 0, FALSE, TRUE))
        return;
    for (auto& move : moves) {
        if (CNotation* p = move.first->Resolve(FALSE))
            p->MoveBy(0, move.second, dc.get(), 0, 0);
    }
    pScore->UpdateNotation(-1, TRUE, 0);
}

// ---- Field codes

std::string CPageTextTool::GetFieldCodeOf(UINT nCommand) {
    // The code goes into the text literally. OnUpdateFieldCode searches for these same strings,
    // and OnSelectionChanged has "<songtitle>" written out, so changing a code means changing it
    // there too.
    switch (nCommand) {
    case ID_FIELD_PAGE:
        return "<page>";
    case ID_FIELD_TITLE:
        return "<songtitle>";
    case ID_FIELD_FILE:
        return "<filename>";
    case ID_FIELD_PART:
        return "<partname>";
    default:
        return std::string();
    }
}

void CPageTextTool::InsertFieldCode(UINT nCommand) {
    CQLView* pView = GetActiveView();
    // An open editor is not enough: it must be editing a page text, otherwise the code would end
    // up in some other kind of text.
    if (pView != nullptr && pView->IsTextBeingEdited() &&
        dynamic_cast<CPageText*>(pView->GetTextEditor().GetObject()) != nullptr) {
        pView->GetTextEditor().InsertText(GetFieldCodeOf(nCommand));
    } else {
        ShowMessage("Click on the page where you want to add page text, before clicking one of the "
                    "buttons for Title, Page Number, File Name, etc.");
    }
    if (nCommand != ID_FIELD_PART)
        return;
    CSong* pSong = GetSong();
    // The part name gets an extra check because an unnamed part makes its field show nothing,
    // which would look as if the command had failed.
    CStaffArrangement* pPart = pSong != nullptr ? pSong->GetStaffArrangement() : nullptr;
    if (pPart != nullptr && pPart->GetName().empty())
        ShowMessage("Warning: The current part has no name. Therefore, you will not see anything "
                    "displayed at the text cursor.  After you use the Edit Part Name command in "
                    "the Part menu to add the part name, you will see the part name displayed "
                    "where you added this page text.");
}

// Makes the same test for an open page text as InsertFieldCode, but answers FALSE where that
// method would show a message. A key that finds no page text being edited, or that is not in the
// table, is thus left to the caller.
BOOL CPageTextTool::InsertFieldOfKey(UINT nKey) {
    static const struct {
        UINT nKey;
        UINT nCommand;
    } kFieldKeys[] = {
        {'F', ID_FIELD_FILE}, {'I', ID_FIELD_PART}, {'P', ID_FIELD_PAGE}, {'T', ID_FIELD_TITLE}};
    CQLView* pView = GetActiveView();
    if (pView == nullptr || !pView->IsTextBeingEdited() ||
        dynamic_cast<CPageText*>(pView->GetTextEditor().GetObject()) == nullptr)
        return FALSE;
    for (const auto& k : kFieldKeys) {
        if (k.nKey == nKey) {
            InsertFieldCode(k.nCommand);
            return TRUE;
        }
    }
    return FALSE;
}

// ---- Keys and selection

BOOL CPageTextTool::OnKeyDown(CQLView* pView, UINT nChar, UINT nRepCnt, BOOL bShift, BOOL bCtrl) {
    // Arrow keys get the first chance, but only with something selected and no playback. A key
    // that moves nothing goes on to the shortcuts below.
    if (GetFirstSelected() != nullptr && !IsPlaying() &&
        MoveSelectionByArrowKey(pView, nChar, "Move Page Text", 407, RUNTIME_CLASS(CPageText)))
        return TRUE;
    if (bCtrl) {
        UINT nCommand = 0;
        // Shift separates two groups of shortcuts: Ctrl alone chooses page sets and centring, Ctrl
        // with Shift inserts field codes. A key found in neither leaves nCommand at 0 and reaches
        // the base class.
        if (!bShift) {
            switch (nChar) {
            case '1':
                nCommand = ID_PAGES_FIRST;
                break;
            case '2':
                nCommand = ID_PAGES_BOTH;
                break;
            case 'A':
                nCommand = ID_PAGES_ALL;
                break;
            case 'L':
                nCommand = ID_PAGES_LEFT;
                break;
            case 'R':
                nCommand = ID_PAGES_RIGHT;
                break;
            case 'M':
                // Centring is no page set, so it is done here directly instead of passing through
                // OnPageSet.
                JustifyPageText("Center Page Text", 2);
                return TRUE;
            default:
                break;
            }
            if (nCommand != 0) {
                OnPageSet(nCommand);
                return TRUE;
            }
        } else {
            switch (nChar) {
            case 'P':
                nCommand = ID_FIELD_PAGE;
                break;
            case 'T':
                nCommand = ID_FIELD_TITLE;
                break;
            case 'F':
                nCommand = ID_FIELD_FILE;
                break;
            default:
                break;
            }
            if (nCommand != 0) {
                InsertFieldCode(nCommand);
                return TRUE;
            }
        }
    }
    return CTextTool::OnKeyDown(pView, nChar, nRepCnt, bShift, bCtrl);
}

void CPageTextTool::OnSelectionChanged(CMainFrame* pFrame, BOOL bFlag) {
    // The field shows the song's title, which is changed elsewhere, so the status bar says where.
    // One text containing the code is enough, and the search stops there even if there is no
    // status bar to write to.
    for (CPageText* p : SelectedPageTexts()) {
        if (std::string(p->GetTextPointer()).find("<songtitle>") != std::string::npos) {
            if (CCustomStatusBar* pBar = m_pFrame != nullptr ? m_pFrame->GetStatusBar() : nullptr)
                pBar->SetStatusText("Use Song Title command in Score menu to update song title.");
            break;
        }
    }
    CTextTool::OnSelectionChanged(pFrame, bFlag);
}

// ---- Enablers

void CPageTextTool::OnUpdatePageSet(CCmdUI* pCmdUI) {
    // In add mode the buttons describe the next click: a set that AddPageText would refuse on the
    // current page is disabled. AddPageText still tests again, because the page can change after
    // the set was chosen.
    if (IsAddMode()) {
        pCmdUI->Enable(PageFitsPageSet(pCmdUI->m_nID));
        pCmdUI->SetCheck(pCmdUI->m_nID == m_nPageSet ? 1 : 0);
        return;
    }
    OnUpdatePageTextState(pCmdUI);
}

// Serves both the page set and the justification commands. The playback test comes first and the
// code after it only ever disables, so it cannot switch a command back on during playback.
void CPageTextTool::OnUpdatePageTextState(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    if (GetFirstSelected() == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const UINT nId = pCmdUI->m_nID;
    int nFirst = 0;
    int nLeft = 0;
    int nRight = 0;
    // The result decides what is compared below: the three page flags for a page set command, the
    // placement for a justification command.
    const BOOL bPageSet = GetPageSetFlags(nId, &nFirst, &nLeft, &nRight);
    int nMatch = 0;
    int nCount = 0;
    for (CPageText* p : SelectedPageTexts()) {
        ++nCount;
        bool bMatch = false;
        if (bPageSet) {
            int a = 0;
            int b = 0;
            int c = 0;
            p->GetPages(a, b, c);
            // All three flags must agree. A text shown on all pages (1, 1, 1) does not count as a
            // match for the left pages set (0, 1, 0).
            bMatch = a == nFirst && b == nLeft && c == nRight;
        } else {
            const int nWanted = nId == ID_JUSTIFY_LEFT ? 0 : nId == ID_JUSTIFY_RIGHT ? 1 : 2;
            bMatch = p->GetPlacement() == nWanted;
        }
        nMatch += bMatch ? 1 : 0;
    }
    // With three texts selected, two matches give 2, the mixed state, three give 1 and none gives
    // 0. A selection without page texts also gives 0.
    pCmdUI->SetCheck(nCount == 0 || nMatch == 0 ? 0 : nMatch == nCount ? 1 : 2);
}

void CPageTextTool::OnUpdateFieldCode(CCmdUI* pCmdUI) {
    OnUpdateDisableWhilePlaying(pCmdUI);
    // A new text has no content to look into yet, so in add mode the check mark is simply cleared.
    if (IsAddMode()) {
        pCmdUI->SetCheck(0);
        return;
    }
    if (GetFirstSelected() == nullptr) {
        pCmdUI->Enable(FALSE);
        return;
    }
    const std::string code = GetFieldCodeOf(pCmdUI->m_nID);
    bool bAny = false;
    // One text containing the code is enough for the check mark; unlike the page sets and
    // justifications, field codes have no mixed state.
    for (CPageText* p : SelectedPageTexts())
        bAny = bAny || std::string(p->GetTextPointer()).find(code) != std::string::npos;
    pCmdUI->SetCheck(bAny ? 1 : 0);
}
