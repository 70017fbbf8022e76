// A beam over chords of one staff measure; owned by the measure.
#pragma once

#include "engine/notation/Notation.h"

#include <vector>

namespace QV {

class CChord;
class CMeasure;

class CBeam : public CNotation {
    DECLARE_DYNAMIC(CBeam)
public:
    explicit CBeam(CMeasure* pMeasure);
    ~CBeam() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    const char* GetTypeName() const override { return "Beam"; }
    CNotationPtr* CreateNotationPtr() override;

    // The chord joins the beam (and knows it).
    void AddChord(CChord* pChord);
    void RemoveChord(CChord* pChord);
    const std::vector<CChord*>& GetChords() const { return m_chords; }
    CMeasure* GetMeasure() const { return m_pMeasure; }

    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};

private:
    CMeasure* m_pMeasure;
    std::vector<CChord*> m_chords;
};

} // namespace QV
