// An articulation of a chord.
#pragma once

#include "engine/notation/tree/Notation.h"

namespace QV {

class CChord;

class CArticulation : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CArticulation)
public:
    // Becomes the chord's articulation.
    explicit CArticulation(CChord* pChord);
    ~CArticulation() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    void SetEngrave(CEngrave* pEngrave) override { m_pEngrave = pEngrave; }
    CEngrave* GetEngrave() const override { return m_pEngrave; }
    const char* GetTypeName() const override { return "Articulation"; }
    CNotationPtr* CreateNotationPtr() override;

    CChord* GetChord() const { return m_pChord; }

    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};

private:
    CChord* m_pChord;
    CEngrave* m_pEngrave = nullptr;
};

} // namespace QV
