// Rehearsal marks: a short text in a box above the staff at a time of a measure, in row
// 2. Its text and font live in its engraving.
#pragma once

#include "engine/notation/texts/Textcell.h"

#include <vector>

namespace QV {

class CEngraveRehearsalMark;
class CLocation;

class CRehearsalMark : public CCell, public CMIText {
    DECLARE_DYNAMIC(CRehearsalMark)
public:
    static constexpr int kRow = 2;

    // Without an engraving, one is made on the track measure's slice.
    CRehearsalMark(CUndoManager* pUndo, CScore* pScore, CTrack* pTrack, int nMeasure,
                   const TIMEVALUE& time, CEngraveRehearsalMark* pEngrave);
    ~CRehearsalMark() override;

    // The rehearsal-mark tool's command: a new mark at the location, selected when allowed.
    static CRehearsalMark* Create(CScore* pScore, CTrack* pTrack, const CLocation& location);
    // The first mark below the root, in walk order, whose text is the text; or null.
    static CRehearsalMark* FindByText(CNotation* pRoot, const std::string& text);
    // Every mark below the root, in walk order.
    static void ListAll(CNotation* pRoot, std::vector<CRehearsalMark*>& list);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Rehearsal Mark"; }
    POINT GetOffset() const override;
    void Delete(BOOL bDetach, BOOL bDeleteChildren, BOOL bKeepReused, BOOL bNotify) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    // The drawing's rectangle (the cell's origin need not lie in it).
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL IsTextObject() const override { return TRUE; }
    CMIText* GetMIText() override { return this; }
    int GetRow() const override { return kRow; }

    // The box around the text, relative to the cell: the text's extent ("X" for an empty
    // text) grown by 36 on the sides and 24 above and below.
    RECT GetBoxRect(CDurevaDC* pDC) const;

    // ---- Text interface on the engraving
    CNotation* GetNotationObject() const override { return const_cast<CRehearsalMark*>(this); }
    const char* GetTextPointer() const override;
    void SetText(const std::string& text) override;
    void SetFontIndex(int nIndex) override;
    int GetFontIndex() const override;
    int GetDefaultFontSlot() const override { return 6; }
    const CFontDescription* GetFontDescription() const override;
    void SetFontDescription(const CFontDescription* pDescription) override;
    int GetAlignment() const override { return 1; }
    int GetMargin() const override { return 36; }
    BOOL GetOptionB() const override { return FALSE; }

    // The text's place relative to the cell's offset (not stored).
    int m_nOffsetX = 0;
    int m_nOffsetY = 0;

private:
    CEngraveRehearsalMark* m_pEngrave = nullptr;
};

} // namespace QV
