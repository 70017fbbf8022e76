// A tie from a note head to the next note of its pitch; owned by its staff measure.
#pragma once

#include "engine/notation/Notation.h"

namespace QV {

class CMeasure;
class CNoteHead;

class CTie : public CNotation {
    DECLARE_DYNAMIC(CTie)
public:
    // Joins the measure's ties and becomes the note head's outgoing tie.
    CTie(CMeasure* pMeasure, CNoteHead* pStart);
    ~CTie() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    const char* GetTypeName() const override { return "Tie"; }
    CNotationPtr* CreateNotationPtr() override;

    CNoteHead* GetStartNoteHead() const { return m_pStart; }
    CNoteHead* GetEndNoteHead() const { return m_pEnd; }
    void SetEndNoteHead(CNoteHead* pEnd) { m_pEnd = pEnd; }
    void DetachFromNoteHead() { m_pStart = nullptr; }

    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};

private:
    CMeasure* m_pMeasure;
    CNoteHead* m_pStart;
    CNoteHead* m_pEnd = nullptr;
};

} // namespace QV
