// An ornament sign on a chord.
#pragma once

#include "engine/notation/tree/Notation.h"

namespace QV {

class COrnament : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(COrnament)
public:
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return RECT{0, 0, 0, 0}; }
    ~COrnament() override { UnlinkEngrave(FALSE); }
    void SetEngrave(CEngrave* pEngrave) override { m_pEngrave = pEngrave; }
    CEngrave* GetEngrave() const override { return m_pEngrave; }
    const char* GetTypeName() const override { return "Ornament"; }

    // The earliest start and latest end of the ornament's performance notes.
    virtual void GetPerformanceRange(int& nStart, int& nEnd) const;

    int m_nPerformanceStart = 0;
    int m_nPerformanceEnd = 0;

private:
    CEngrave* m_pEngrave = nullptr;
};

} // namespace QV
