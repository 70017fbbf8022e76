// Page texts: headers, footers and titles on the pages of a score. The text may hold the
// field codes "<page>", "<songtitle>", "<filename>", "<partname>", "<tempo>" and "<key>",
// expanded when it is shown; it is placed against the page's printable area and shown on
// the first page, the even pages and/or the odd pages.
#pragma once

#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"

#include <string>

class CUndoManager;

namespace QV {

class CEngravePageText;
class CPage;
class CSong;

class CPageText : public CNotationLinkedToEngrave, public CMIText {
    DECLARE_DYNAMIC(CPageText)
public:
    // Positions of the expanded text shown at most: text after position 1000 is cut.
    static constexpr int kLastShownPosition = 1000;

    // Links the engraving and joins the page.
    CPageText(CPage* pPage, CEngravePageText* pEngrave);
    ~CPageText() override;

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Page Text"; }
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // Moves the text; past the middle of the page it is measured from the other edge.
    void MoveBy(int dx, int dy, CDurevaDC* pDC, int a, int b) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void OnUnlink() override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 1; }
    BOOL IsTextObject() const override { return TRUE; }
    CMIText* GetMIText() override { return this; }

    // ---- Text interface
    CNotation* GetNotationObject() const override { return const_cast<CPageText*>(this); }
    // The raw text, or the expanded one with the flag.
    void GetText(std::string& out, int nExpanded) const override;
    const char* GetTextPointer() const override;
    void SetText(const std::string& text) override;
    void SetFontIndex(int nIndex) override;
    int GetFontIndex() const override;
    int GetDefaultFontSlot() const override { return 12; }
    const CFontDescription* GetFontDescription() const override;
    void SetFontDescription(const CFontDescription* pDescription) override;
    int GetAlignment() const override;
    void GetTextOrigin(POINT* pOut, CDurevaDC* pDC) const override;

    CEngravePageText* GetPageTextEngrave() const { return m_pEngrave; }
    CPage* GetPage() const { return m_pPage; }
    void SetPlacement(int nPlacement);
    int GetPlacement() const;
    void SetContent(int bFirstPage, int bEvenPages, int bOddPages, int nPageIndex);
    void GetPages(int& bFirstPage, int& bEvenPages, int& bOddPages) const;
    int GetFromTopFlag() const;

    // Walks the text from position nFirst to nLast: characters are one position each, a
    // field code is one position (its value with bExpand, else its code), a '<' that
    // starts none is skipped.
    void ExpandText(BOOL bExpand, std::string& out, int nFirst, int nLast) const;
    void GetExpandedText(std::string& out) const;
    int GetExpandedLength(int nFrom, int nTo) const;
    int GetPositionCount() const;
    // 1 "<page>", 2 "<songtitle>", 3 "<filename>", 4 "<partname>"; else empty.
    static void GetFieldCode(int nNumber, std::string& out);
    // The value of a field code on this page ("<page>" is empty off a page).
    std::string GetFieldValue(int nCode) const;

    // Whether the page shows the page text.
    static BOOL PageShows(const CPage* pPage, const CEngravePageText* pEngrave);
    // The page's page texts made anew from the song's page-text engravings it shows.
    static void RebuildPageTexts(CPage* pPage);

private:
    CPage* m_pPage = nullptr;
    CEngravePageText* m_pEngrave = nullptr;
};

// A song without page texts gets the usual ones: its title centred and its composer at
// the right on the first page, the page number from the second page on. A song that has
// page texts keeps them.
// The copyright of the song, when it has one, stands at the foot of the first page.
void AddTitlePageTexts(CSong* pSong, CUndoManager* pUndo);


// A page text's locator: the page index and the engraving.
class CPageTextPtr : public CNotationPtr {
public:
    explicit CPageTextPtr(const CPageText* pText);
    CNotationPtr* Clone() const override { return new CPageTextPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nPageIndex = 0;
    const CEngravePageText* m_pEngrave = nullptr;

protected:
    CNotation* Find() const override;
};

} // namespace QV
