// Free texts and symbols: a block of text placed near a staff, anchored at a time inside
// one staff measure and offset from that point, so that it moves with the music. A symbol
// is a free text of one music-font character ("\NNN").
#pragma once

#include "engine/notation/texts/Textcell.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"

#include <string>

namespace QV {

class CEngraveFreeText;
class CLocation;
class CMeasure;
class CSymbol;

class CFreeText : public CNotationLinkedToEngrave, public CMIText {
    DECLARE_DYNAMIC(CFreeText)
public:
    // Links the engraving and joins the measure's free texts.
    CFreeText(CMeasure* pOwner, CEngraveFreeText* pEngrave);
    ~CFreeText() override;

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Free Text"; }
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // Moved by the amounts: to the time and offsets under the new point, in another measure
    // when the point lies there (both measures are engraved again); off every staff only
    // the offsets move.
    void MoveBy(int dx, int dy, CDurevaDC* pDC, int a, int b) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    int GetHandleCount() const override { return 1; }
    BOOL IsTextObject() const override { return TRUE; }
    CMIText* GetMIText() override { return this; }

    // ---- Text interface
    CNotation* GetNotationObject() const override { return const_cast<CFreeText*>(this); }
    BOOL GetOptionA() const override { return TRUE; }
    const char* GetTextPointer() const override;
    void SetText(const std::string& text) override;
    void SetFontIndex(int nIndex) override;
    int GetFontIndex() const override;
    int GetDefaultFontSlot() const override { return 13; }
    const CFontDescription* GetFontDescription() const override;
    void SetFontDescription(const CFontDescription* pDescription) override;
    // 2 at the measure's end, else 1.
    int GetAlignment() const override;
    void GetTextOrigin(POINT* pOut, CDurevaDC* pDC) const override;

    CEngraveFreeText* GetFreeTextEngrave() const { return m_pEngrave; }
    CMeasure* GetOwner() const { return m_pOwner; }
    // The anchor in the owner measure: the x of the time plus the x offset, the y offset.
    POINT GetAnchor(CDurevaDC* pDC) const;
    // Negative: no frame.
    int GetFrameMargin() const;

    // The free texts of the track measure's engravings that the staff measure lacks.
    static void CreateFreeTexts(CMeasure* pMeasure);
    // A new free text at the location of the track (its engraving made under the score's
    // undo manager), in the score's staff measure there, selected when the filter allows;
    // null, with nothing made, when the score shows no such measure.
    static CFreeText* CreateFreeText(CScore* pScore, CTrack* pTrack, const CLocation& location);

protected:
    CMeasure* m_pOwner = nullptr;
    CEngraveFreeText* m_pEngrave = nullptr;
};

class CSymbol : public CFreeText {
    DECLARE_DYNAMIC(CSymbol)
public:
    CSymbol(CMeasure* pOwner, CEngraveFreeText* pEngrave) : CFreeText(pOwner, pEngrave) {}
    const char* GetTypeName() const override { return "Symbol"; }
    BOOL GetOptionA() const override { return FALSE; }
    // The music font's face is kept whatever font is chosen.
    void SetFontDescription(const CFontDescription* pDescription) override;
    // The number after the backslash.
    int GetSymbol() const;
    // As CreateFreeText, a symbol: the music font's first character, in the font's slot 1.
    static CSymbol* CreateSymbol(CScore* pScore, CTrack* pTrack, const CLocation& location);
};

// A free text's locator: the track, the measure number and the engraving.
class CFreeTextPtr : public CNotationPtr {
public:
    explicit CFreeTextPtr(const CFreeText* pText);
    CNotationPtr* Clone() const override { return new CFreeTextPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override { return m_pClass; }

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    const CEngraveFreeText* m_pEngrave = nullptr;
    const CRuntimeClass* m_pClass = nullptr;

protected:
    CNotation* Find() const override;
};

} // namespace QV
