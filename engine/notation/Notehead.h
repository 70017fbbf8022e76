// A note head: one note of a chord, showing the note's engraving record.
#pragma once

#include "engine/notation/Notation.h"
#include "engine/song/music/Location.h"

namespace QV {

class CChord;
class CEngraveNote;
class CTie;

class CNoteHead : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CNoteHead)
public:
    CNoteHead() = default;
    // Joins the chord's note heads.
    CNoteHead(CChord* pChord, int nPitch);
    ~CNoteHead() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    const char* GetTypeName() const override { return "Note"; }
    CNotationPtr* CreateNotationPtr() override;

    CChord* GetChord() const { return m_pChord; }
    int GetPitch() const { return m_nPitch; }
    int GetVoice() const;
    CLocation GetLocation() const;
    // The note's release from its engraving record, else the one given.
    CLocation GetEndLocation() const;
    CTie* GetOutgoingTie() const { return m_pOutgoingTie; }
    void SetOutgoingTie(CTie* pTie) { m_pOutgoingTie = pTie; }

    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};
    CLocation m_endLocation;
    CChord* m_pChord = nullptr;
    int m_nStaffStep = 0; // staff steps below the top line
    // While set, neither the note-on nor the note-off queues the note's release.
    int m_bHoldsRelease = 0;

private:
    int m_nPitch = 0;
    CEngraveNote* m_pEngrave = nullptr;
    CTie* m_pOutgoingTie = nullptr;
};

} // namespace QV
