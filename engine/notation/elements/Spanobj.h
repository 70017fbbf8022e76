// The drawn segment of a slur, hairpin, octave line, pedal mark or shape on one system.
#pragma once

#include "engine/notation/tree/Notation.h"

namespace QV {

class CSpanningObject : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CSpanningObject)
public:
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return RECT{0, 0, 0, 0}; }
    ~CSpanningObject() override { UnlinkEngrave(FALSE); }
    void SetEngrave(CEngrave* pEngrave) override { m_pEngrave = pEngrave; }
    CEngrave* GetEngrave() const override { return m_pEngrave; }
    const char* GetTypeName() const override { return "Spanning object"; }
    // The cell row the segment is stacked in (0: none) and the tracks it starts and ends
    // on; the kinds of spanning objects answer their own.
    virtual int GetCellRow() const { return 0; }
    virtual CTrack* GetStartTrack() const { return nullptr; }
    virtual CTrack* GetEndTrack() const { return GetStartTrack(); }

private:
    CEngrave* m_pEngrave = nullptr;
};

} // namespace QV
