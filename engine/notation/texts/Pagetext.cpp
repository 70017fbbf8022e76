/*
 * Shows the page texts of a score and edits them. The engraving holds the words, font, place and
 * choice of pages; a CPageText shows it on one page, so one engraving can have objects on several.
 * RebuildPageTexts makes a page's objects from the song's list, and Draw and GetLocalRect both
 * expand the field codes and measure the lines in the same way, so drawing and frame agree.
 * Setters write to the engraving with the undo manager. CPageTextPtr finds an object again after a
 * rebuild by its page index and engraving.
 */
#include "engine/notation/texts/Pagetext.h"

#include "engine/engrave/Enpgtext.h"
#include "engine/notation/drawing/durevadc.h"
#include "engine/notation/tree/Page.h"
#include "engine/notation/tree/Score.h"
#include "engine/song/Song.h"
#include "engine/song/Staffarr.h"
#include "engine/song/Trcklist.h"
#include "engine/song/fonts/Songfont.h"
#include "engine/song/measures/Conductr.h"
#include "engine/song/measures/Trckmeas.h"
#include "engine/song/music/Notedefs.h"
#include "engine/song/runtime/Engine.h"
#include "engine/song/tracks/Track.h"
#include "platform/gdi/DC.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#undef QV_ASSERT_SOURCE
#define QV_ASSERT_SOURCE "engine/notation/texts/Pagetext.cpp"

namespace QV {

namespace {

// The field codes in the order they are tried.
constexpr const char* kFieldCodes[] = {"<page>",     "<songtitle>", "<filename>",
                                       "<partname>", "<tempo>",     "<key>"};
// A code's index in the table is the nCode that GetFieldValue switches on, so a new or moved code
// needs the table, this count and the switch changed together.
constexpr int kFieldCodeCount = 6;

struct PageTextLine {
    std::string text;
    int nWidth = 0;
    int nHeight = 0;
    int nTop = 0;
};

// Gives one entry per line, with sizes unscaled so that they can be added to page coordinates.
// GetLocalRect and Draw must pass the same text and font, or the lines leave the frame.
std::vector<PageTextLine> MeasurePageTextLines(CDurevaDC* pDC, const std::string& text, int nFont) {
    std::vector<PageTextLine> lines;
    for (const std::string& line : CDurevaDC::SplitTextLines(text)) {
        RECT r{0, 0, 0, 0};
        pDC->MeasureTextLine(line, 0, 0, nFont, pDC->GetMusicFontSize(), 48, r);
        lines.push_back({line, pDC->UnscaleX(r.right - r.left), pDC->UnscaleY(r.bottom - r.top),
                         pDC->UnscaleY(r.top)});
    }
    return lines;
}

} // namespace

IMPLEMENT_DYNAMIC(CPageText, CNotationLinkedToEngrave)

CPageText::CPageText(CPage* pPage, CEngravePageText* pEngrave) : m_pPage(pPage) {
    LinkEngrave(pEngrave);
    QV_ASSERT(GetEngrave() == pEngrave);
    pPage->AddPageText(this);
}

// Drops the link but does not delete the engraving, unlike OnUnlink. RebuildPageTexts needs this:
// it deletes the objects and then makes new ones from the same engravings.
CPageText::~CPageText() {
    UnlinkEngrave(FALSE);
}

CNotationPtr* CPageText::CreateNotationPtr() {
    return new CPageTextPtr(this);
}

CNotation* CPageText::GetParent() const {
    return m_pPage;
}

void CPageText::SetEngrave(CEngrave* pEngrave) {
    QV_ASSERT(pEngrave == nullptr || pEngrave->IsKindOf(RUNTIME_CLASS(CEngravePageText)));
    m_pEngrave = static_cast<CEngravePageText*>(pEngrave);
}

CEngrave* CPageText::GetEngrave() const {
    return m_pEngrave;
}

// The page pointer is cleared before the page is told, hence the local copy. The object destroys
// itself at the end, so a caller must not touch it afterwards; the last three flags have no effect
// here.
void CPageText::Delete(BOOL bRemoveFromParent, BOOL, BOOL, BOOL) {
    if (bRemoveFromParent) {
        QV_ASSERT(m_pPage != nullptr);
        CPage* pPage = m_pPage;
        m_pPage = nullptr;
        pPage->RemovePageText(this, FALSE);
    }
    delete this;
}

// Removes the text as a whole, not just this page's view of it. The engraving is deleted last,
// once the objects on the other pages and this one's link are gone, so that none is left pointing
// at it. This object itself is not deleted here.
void CPageText::OnUnlink() {
    CScore* pScore = GetScore();
    CEngravePageText* pEngrave = m_pEngrave;
    if (pScore != nullptr) {
        pScore->Deselect(this);
    }
    if (pEngrave == nullptr) {
        return;
    }
    CUndoManager* pUndo = GetUndoManager();
    CSong* pSong = GetSong();
    // The engraving's objects on every other page go with it.
    if (pScore != nullptr) {
        for (int i = 0; i < pScore->GetPageCount(); ++i) {
            CPage* pPage = pScore->GetPage(i);
            // Collected first and deleted after the walk, because Delete takes an object out of
            // the page's list while ListPageTexts would still be going through it.
            std::vector<CNotation*> texts;
            pPage->ListPageTexts([&](CNotation* p) {
                if (p != this && p->GetEngrave() == pEngrave) {
                    texts.push_back(p);
                }
            });
            for (CNotation* p : texts) {
                p->Delete(TRUE, TRUE, FALSE, FALSE);
            }
        }
    }
    UnlinkEngrave(TRUE);
    if (pSong != nullptr) {
        pSong->SetPageTextsChanged(true);
    }
    pEngrave->Delete(pUndo, true);
}

// ---- The text

const char* CPageText::GetTextPointer() const {
    // Points into the engraving's own string, so the pointer holds only until that text changes or
    // the engraving is deleted.
    return m_pEngrave != nullptr ? m_pEngrave->m_text.c_str() : "";
}

void CPageText::GetText(std::string& out, int nExpanded) const {
    if (nExpanded != 0) {
        GetExpandedText(out);
    } else {
        out = GetTextPointer();
    }
}

void CPageText::SetText(const std::string& text) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetText(GetUndoManager(), text);
}

void CPageText::SetFontIndex(int nIndex) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetFontIndex(GetUndoManager(), nIndex);
}

int CPageText::GetFontIndex() const {
    return ResolveTextFontIndex(this, m_pEngrave != nullptr ? m_pEngrave->m_nFontIndex : 0,
                                GetDefaultFontSlot());
}

const CFontDescription* CPageText::GetFontDescription() const {
    return GetTextFontDescription(this, GetFontIndex());
}

void CPageText::SetFontDescription(const CFontDescription* pDescription) {
    const int nIndex = FindOrAddTextFont(this, pDescription, GetUndoManager());
    if (nIndex >= 0) {
        SetFontIndex(nIndex);
    }
}

// A text placed at the right answers 1 like one at the left: right placement moves the whole
// block, and Draw still starts its lines at the block's left edge.
int CPageText::GetAlignment() const {
    return GetPlacement() != CEngravePageText::kAlignCentre ? 1 : 0;
}

void CPageText::GetTextOrigin(POINT* pOut, CDurevaDC* pDC) const {
    const RECT r = GetLocalRect(pDC, FALSE);
    const POINT a = m_pPage != nullptr ? m_pPage->GetAbsolutePosition() : POINT{0, 0};
    *pOut = POINT{r.left + a.x, r.top + a.y};
}

// Placement here means the engraving's alignment (left, right, centre or at a position). The
// engraving's own SetPlacement is something else: it takes the edges and the offsets from them, as
// in MoveBy.
void CPageText::SetPlacement(int nPlacement) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetAlignment(GetUndoManager(), nPlacement);
}

int CPageText::GetPlacement() const {
    return m_pEngrave != nullptr ? m_pEngrave->m_nAlignment : CEngravePageText::kAlignAtPosition;
}

void CPageText::SetContent(int bFirstPage, int bEvenPages, int bOddPages, int) {
    QV_ASSERT(m_pEngrave != nullptr);
    m_pEngrave->SetPages(GetUndoManager(), bFirstPage, bEvenPages, bOddPages);
}

// Even pages are the engraving's left pages, odd pages its right ones.
void CPageText::GetPages(int& bFirstPage, int& bEvenPages, int& bOddPages) const {
    QV_ASSERT(m_pEngrave != nullptr);
    bFirstPage = m_pEngrave->m_bFirstPage;
    bEvenPages = m_pEngrave->m_bLeftPages;
    bOddPages = m_pEngrave->m_bRightPages;
}

int CPageText::GetFromTopFlag() const {
    return m_pEngrave != nullptr ? m_pEngrave->m_bVerticalFromTop : 1;
}

// ---- Field codes

void CPageText::GetFieldCode(int nNumber, std::string& out) {
    // Numbers start at 1 here but at 0 in GetFieldValue: number 2 is "<songtitle>", whose value is
    // GetFieldValue(1). "<tempo>" and "<key>" have no number, so 5 and 6 give an empty string.
    out = nNumber >= 1 && nNumber <= 4 ? kFieldCodes[nNumber - 1] : "";
}

std::string CPageText::GetFieldValue(int nCode) const {
    CSong* pSong = GetSong();
    if (pSong == nullptr && m_pEngrave != nullptr) {
        pSong = m_pEngrave->m_pSong;
    }
    switch (nCode) {
    case 0: {
        if (m_pPage == nullptr) {
            return "";
        }
        const CStaffArrangement* pArrangement = pSong != nullptr ? pSong->GetStaffArrangement()
                                                                 : nullptr;
        // The arrangement's value is the number of the first page, read as a signed 16-bit number.
        // With a value of 5, the page of index 2 shows "7"; without an arrangement, counting
        // starts at 1.
        const int nFirst =
            pArrangement != nullptr ? static_cast<short>(pArrangement->GetPageValue()) : 1;
        return std::to_string(m_pPage->GetIndex() + nFirst);
    }
    case 1:
        if (pSong == nullptr) {
            return "";
        }
        if (pSong->GetTitle().empty() || pSong->GetTitle() == g_szSongTitlePlaceholder) {
            std::string path;
            pSong->GetFileName(path, true);
            return path;
        }
        return pSong->GetTitle();
    case 2: {
        if (pSong == nullptr) {
            return "";
        }
        std::string path;
        pSong->GetFileName(path, true);
        std::replace(path.begin(), path.end(), '\\', '/');
        return path;
    }
    case 3:
        return pSong != nullptr && pSong->GetStaffArrangement() != nullptr
                   ? pSong->GetStaffArrangement()->GetName()
                   : "";
    case 4: {
        if (pSong == nullptr || pSong->GetConductor() == nullptr) {
            return "";
        }
        CConductor* pConductor = pSong->GetConductor();
        METER meter;
        // Meter and tempo are both taken at the start of the song, so tempo changes further on do
        // not show.
        pConductor->GetMeter(meter, 0);
        bool bVaries = false;
        const int nTempo = pConductor->GetTempoInRange(CLocation(0, 0), CLocation(0, 0), bVaries);
        std::string text;
        meter.GetTempoBeatUnit(nTempo, text);
        return text;
    }
    case 5: {
        // The key of the first track's first measure.
        if (pSong == nullptr || pSong->GetTrackList() == nullptr) {
            return "";
        }
        POSITION pos = nullptr;
        for (CTrack* p = pSong->GetTrackList()->GetFirstTrack(pos); p != nullptr;
             p = pSong->GetTrackList()->GetNextTrack(pos)) {
            if (p->IsConductor()) {
                continue;
            }
            // Only the first track that is not the conductor is asked. If it has no first measure
            // the loop ends with an empty value instead of trying the next track.
            CTrackMeasure* pMeasure = p->GetMeasure(0, nullptr, false);
            if (pMeasure == nullptr) {
                break;
            }
            std::string text;
            pMeasure->GetConcertKey().FormatName(text, true);
            return text;
        }
        return "";
    }
    default:
        return "";
    }
}

// Both ends of the range are included, and positions are counted in the raw text. In "A<page>B"
// the positions are 0 for A, 1 for the code and 2 for B, so the range 1 to 1 gives just the page
// number. A skipped '<' still uses up a position: "a<b" shows "ab", with b at position 2.
void CPageText::ExpandText(BOOL bExpand, std::string& out, int nFirst, int nLast) const {
    out.clear();
    const std::string text = GetTextPointer();
    int nPosition = 0;
    for (std::size_t i = 0; i < text.size() && nPosition <= nLast; ++nPosition) {
        const bool bShown = nPosition >= nFirst;
        if (text[i] != '<') {
            if (bShown) {
                out += text[i];
            }
            ++i;
            continue;
        }
        int nCode = -1;
        for (int k = 0; k < kFieldCodeCount; ++k) {
            // compare stops at the end of the text, so a code cut short there, such as "<pag",
            // simply fails to match.
            if (text.compare(i, std::strlen(kFieldCodes[k]), kFieldCodes[k]) == 0) {
                nCode = k;
                break;
            }
        }
        if (nCode < 0) {
            // A '<' that starts no field code shows nothing.
            ++i;
            continue;
        }
        if (bShown) {
            // The value is appended and not scanned again, so a song title that itself contains
            // "<page>" shows those characters as they are.
            out += bExpand ? GetFieldValue(nCode) : std::string(kFieldCodes[nCode]);
        }
        i += std::strlen(kFieldCodes[nCode]);
    }
}

void CPageText::GetExpandedText(std::string& out) const {
    ExpandText(TRUE, out, 0, kLastShownPosition);
}

// Counts the chars after expansion, not positions: where "<page>" stands for page 12, that one
// position gives a length of 2.
int CPageText::GetExpandedLength(int nFrom, int nTo) const {
    std::string out;
    ExpandText(TRUE, out, nFrom, nTo);
    return static_cast<int>(out.size());
}

int CPageText::GetPositionCount() const {
    const std::string text = GetTextPointer();
    int nCount = 0;
    for (std::size_t i = 0; i < text.size(); ++nCount) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            i = close == std::string::npos ? text.size() : close + 1;
        } else {
            ++i;
        }
    }
    return nCount;
}

// ---- Placement and drawing

RECT CPageText::GetLocalRect(CDurevaDC* pDC, BOOL) const {
    QV_ASSERT(m_pEngrave != nullptr);
    QV_ASSERT(m_pPage != nullptr);
    if (pDC == nullptr || GetStaffArrangement() == nullptr) {
        return RECT{0, 0, 0, 0};
    }
    const int nFont = GetGdiFont();
    if (nFont < 0) {
        return RECT{0, 0, 0, 0};
    }
    std::string text;
    GetExpandedText(text);
    int w = 0;
    int h = 0;
    for (const PageTextLine& line : MeasurePageTextLines(pDC, text, nFont)) {
        w = std::max(w, line.nWidth);
        h += line.nHeight;
    }
    const RECT& area = m_pPage->GetContentRect();
    const int nWidth = area.right - area.left;
    const int nHeight = area.bottom - area.top;
    int l = 0;
    // The placement decides the left edge of the block. In an area 1000 wide, a text 200 wide
    // starts at 800 when right and at 400 when centred, and the stored x is ignored. At a
    // position, x counts from the left edge or, with the flag off, from the right one: -300 gives
    // 700.
    switch (GetPlacement()) {
    case CEngravePageText::kAlignLeft:
        l = 0;
        break;
    case CEngravePageText::kAlignRight:
        l = nWidth - w;
        break;
    case CEngravePageText::kAlignCentre:
        l = (nWidth - w) / 2;
        break;
    default:
        l = m_pEngrave->m_bHorizontalFromLeft != 0 ? m_pEngrave->m_nX : m_pEngrave->m_nX + nWidth;
        break;
    }
    // Measured from the bottom, a negative y lies inside the printable area and a positive one
    // below it.
    int t = m_pEngrave->m_bVerticalFromTop != 0 ? m_pEngrave->m_nY : nHeight + m_pEngrave->m_nY;
    // On paper a text stands on the page: one that would reach past the page's top or
    // bottom edge (its height measured from the page's own top, a margin above the
    // printable area) stands at that edge instead of being cut off. Its stored place stays.
    const CScore* pScore = m_pPage->GetPageScore();
    // All values are relative to the printable area, so the paper's top is at -area.top. With a
    // page height of 3000 and area.top 200 the bottom is 2800, and a text 100 high at 2750 moves
    // up to 2700. The top is tested last, so a text taller than the page keeps its beginning in
    // sight.
    if (pScore != nullptr && pScore->IsPageView() && pScore->GetPageHeight() > 0) {
        const int nPageBottom = pScore->GetPageHeight() - area.top;
        if (t + h > nPageBottom) {
            t = nPageBottom - h;
        }
        if (t < -area.top) {
            t = -area.top;
        }
    }
    return RECT{l, t, l + w, t + h};
}

void CPageText::Draw(CDurevaDC* pDC) {
    if (IsHidden() || m_pEngrave == nullptr) {
        return;
    }
    QV_ASSERT(m_pPage != nullptr);
    // RebuildPageTexts makes the same test when it creates objects. Repeating it here keeps an
    // object from drawing when its page choice has changed since then.
    if (!PageShows(m_pPage, m_pEngrave)) {
        return;
    }
    std::string text;
    GetExpandedText(text);
    const int nFont = GetGdiFont();
    if (text.empty() || nFont < 0) {
        return;
    }
    const RECT r = GetLocalRect(pDC, FALSE);
    const int w = r.right - r.left;
    DWORD flags = GetFlags();
    // Takes the selection out of the local flags alone, so paper shows no highlight while the text
    // stays selected on screen.
    if ((flags & kNotationSelected) != 0 && pDC->GetDC()->IsPrinting()) {
        flags &= ~static_cast<DWORD>(kNotationSelected);
    }
    int y = r.top;
    for (const PageTextLine& line : MeasurePageTextLines(pDC, text, nFont)) {
        // Lines are centred one by one within the block: in a block 400 wide, a line of 300 starts
        // 50 further in.
        const int x = r.left + (GetPlacement() == CEngravePageText::kAlignCentre
                                    ? (w - line.nWidth) / 2
                                    : 0);
        pDC->DrawMultiLineText(x, y, line.text, nFont, pDC->GetMusicFontSize(), flags);
        y += line.nHeight;
    }
    if ((GetFlags() & kNotationSelected) != 0 && !pDC->GetDC()->IsPrinting()) {
        POINT p{0, 0};
        BOOL bFlag = FALSE;
        if (GetHandlePoint(pDC, 0, &p, &bFlag)) {
            DrawHandles(pDC, p.x, p.y, TRUE, TRUE);
        }
    }
}

void CPageText::MoveBy(int dx, int dy, CDurevaDC*, int, int) {
    QV_ASSERT(m_pEngrave != nullptr);
    const CScore* pScore = GetScore();
    const int nPageHeight = pScore != nullptr ? pScore->GetPageHeight() : 0;
    int bFromTop = m_pEngrave->m_bVerticalFromTop;
    const int x = m_pEngrave->m_nX + dx;
    int y = m_pEngrave->m_nY + dy;
    // Past the middle of the page the text is measured from the nearer edge.
    if (bFromTop != 0 && y > nPageHeight / 2) {
        y -= nPageHeight;
        bFromTop = 0;
    } else if (bFromTop == 0 && y < -nPageHeight / 2) {
        y += nPageHeight;
        bFromTop = 1;
    }
    // A move can change the vertical edge but not the horizontal one, whose flag is passed back as
    // it was.
    m_pEngrave->SetPlacement(GetUndoManager(), bFromTop, m_pEngrave->m_bHorizontalFromLeft, x, y);
}

// ---- Pages

BOOL CPageText::PageShows(const CPage* pPage, const CEngravePageText* pEngrave) {
    return pPage->ChooseByPageParity(pEngrave->m_bFirstPage, pEngrave->m_bLeftPages,
                                     pEngrave->m_bRightPages) != 0;
}

// Pointers to the page's old CPageText objects are invalid after this call; hold a CPageTextPtr
// across it instead. The engravings are kept and only read. Without a song or a list the page ends
// up with no page texts.
void CPageText::RebuildPageTexts(CPage* pPage) {
    // The page's own objects go first; then one for every page text the page shows.
    std::vector<CPageText*> old;
    pPage->ListPageTexts([&](CNotation* p) {
        if (p->IsKindOf(RUNTIME_CLASS(CPageText))) {
            old.push_back(static_cast<CPageText*>(p));
        }
    });
    for (CPageText* p : old) {
        p->Delete(TRUE, TRUE, FALSE, FALSE);
    }
    CScore* pScore = pPage->GetPageScore();
    CSong* pSong = pScore != nullptr ? pScore->GetSong() : nullptr;
    CEngravePageTextList* pList = pSong != nullptr ? pSong->GetPageTexts() : nullptr;
    if (pList == nullptr) {
        return;
    }
    POSITION pos = nullptr;
    for (CEngravePageText* p = pList->GetFirst(pos); p != nullptr; p = pList->GetNext(pos)) {
        if (PageShows(pPage, p)) {
            new CPageText(pPage, p);
        }
    }
}

// ---- The usual page texts

namespace {

// A text shown as written: a '<' would start a field code, so it goes, and with it the
// '>' that closes it ("Name <name@example.org>" shows "Name name@example.org").
std::string WithoutFieldCodes(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One flag is enough, as nesting is not counted: "a<<b>>c" gives "ab>c". A '>' with no '<'
    // before it stays, and an unclosed '<' is dropped alone.
    bool bOpen = false;
    for (char c : text) {
        if (c == '<') {
            bOpen = true;
        } else if (c == '>' && bOpen) {
            bOpen = false;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string TrimmedPageText(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The page texts' places, in logical units (a staff space is 64) from the edge of the
// printable area: the texts of the top stand in the top margin a staff space above the
// music, the copyright in the bottom margin a staff space below it, so none meets the
// music and none runs to the paper's edge.
constexpr int kTitleY = -320;
constexpr int kComposerY = -120;
constexpr int kPageNumberY = -200;
constexpr int kCopyrightY = 64;
// The title's font: the page texts' face at twice their size, bold.
constexpr int kTitleSize = 180;
constexpr int kTitleWeight = 700;

} // namespace

// Makes engravings only; the objects on the pages appear when RebuildPageTexts runs for them.
void AddTitlePageTexts(CSong* pSong, CUndoManager* pUndo) {
    if (pSong == nullptr || pSong->GetPageTexts() == nullptr || pSong->HasPageTexts()) {
        return;
    }
    auto add = [&](const std::string& text, int nAlignment, int bFromTop, int y, int bFirst,
                   int bOthers) {
        auto* p = new CEngravePageText(pUndo, pSong);
        p->SetText(pUndo, text);
        p->SetAlignment(pUndo, nAlignment);
        // The x of 0 from the left has no effect on these texts, since GetLocalRect ignores it for
        // left, right and centred placement. The same bOthers serves even and odd pages.
        p->SetPlacement(pUndo, bFromTop, 1, 0, y);
        p->SetPages(pUndo, bFirst, bOthers, bOthers);
        return p;
    };
    // Stored as a field code and not as the title itself, so a later change of the song's title
    // shows without editing this text.
    CEngravePageText* pTitle = add("<songtitle>", CEngravePageText::kAlignCentre, 1, kTitleY, 1, 0);
    if (CSongFontManager* pFonts = pSong->GetFontManager()) {
        const CFontDescription title(nullptr, 20, "Times New Roman", kTitleSize, kTitleWeight,
                                     FALSE);
        const int nIndex = pFonts->FindOrAddFont(title, TRUE, pUndo);
        // With no usable index the title is still added and keeps the font its engraving was made
        // with.
        if (nIndex > 0 && nIndex != CSongFontManager::kNoSongFont) {
            pTitle->SetFontIndex(pUndo, nIndex);
        }
    }
    const std::string composer = WithoutFieldCodes(pSong->GetComposer());
    if (!composer.empty()) {
        add(composer, CEngravePageText::kAlignRight, 1, kComposerY, 1, 0);
    }
    add("<page>", CEngravePageText::kAlignCentre, 1, kPageNumberY, 0, 1);
    const std::string copyright = WithoutFieldCodes(TrimmedPageText(pSong->GetCopyright()));
    if (!copyright.empty()) {
        add(copyright, CEngravePageText::kAlignCentre, 0, kCopyrightY, 1, 0);
    }
}

// ---- Locator

CPageTextPtr::CPageTextPtr(const CPageText* pText)
    : CNotationPtr(pText),
      m_nPageIndex(pText->GetPage() != nullptr ? pText->GetPage()->GetIndex() : 0),
      m_pEngrave(pText->GetPageTextEngrave()) {}

const CRuntimeClass* CPageTextPtr::GetTargetClass() const {
    return RUNTIME_CLASS(CPageText);
}

// The target classes are compared first because the cast below is valid only for another page text
// locator.
BOOL CPageTextPtr::IsEqual(const CNotationPtr* pOther) const {
    if (pOther->GetTargetClass() != GetTargetClass()) {
        return FALSE;
    }
    const auto* p = static_cast<const CPageTextPtr*>(pOther);
    return p->m_nPageIndex == m_nPageIndex && p->m_pEngrave == m_pEngrave;
}

// The engraving's address is compared but not read, so the lookup works with whichever object now
// shows it on that page. It gives null when the page is gone or no longer holds an object for the
// engraving.
CNotation* CPageTextPtr::Find() const {
    CPage* pPage = m_pScore->GetPage(m_nPageIndex);
    if (pPage == nullptr) {
        return nullptr;
    }
    CNotation* pFound = nullptr;
    pPage->ListPageTexts([&](CNotation* p) {
        if (pFound == nullptr && p->GetEngrave() == m_pEngrave) {
            pFound = p;
        }
    });
    QV_ASSERT(pFound == nullptr || pFound->IsKindOf(RUNTIME_CLASS(CPageText)));
    return pFound;
}

// Returns null before anything is recorded when there is no page or song. The engraving gets its
// place before the object is built on it. An object is made for this page alone; other pages get
// theirs through RebuildPageTexts.
CPageText* CScore::AddPageText(CPage* pPage, int bFromTop, int bFromLeft, int /*nUnused*/,
                               int nFlag1, int nFlag2, int nValue, int x, int y) {
    if (pPage == nullptr || m_pSong == nullptr) {
        return nullptr;
    }
    CUndoManager* pUndo = GetUndoManager();
    auto* pEngrave = new CEngravePageText(pUndo, m_pSong);
    pEngrave->SetPlacement(pUndo, bFromTop, bFromLeft, x, y);
    pEngrave->SetCreationFlags(pUndo, nFlag1, nFlag2);
    pEngrave->SetCreationValue(pUndo, nValue);
    auto* pText = new CPageText(pPage, pEngrave);
    SelectIfAllowed(pText);
    // The pages from this one on are laid out again (an undo takes the text away).
    m_pSong->SetLayoutChangedFrom(pPage->GetFirstMeasure());
    return pText;
}

} // namespace QV
