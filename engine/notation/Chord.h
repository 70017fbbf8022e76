// Chords and rests: the objects of a voice at one moment of a staff measure. A chord owns
// its note heads (highest first) and its articulation.
#pragma once

#include "engine/notation/Notation.h"
#include "engine/song/music/Location.h"

#include <vector>

namespace QV {

class CArticulation;
class CBeam;
class CChordCell;
class CNoteHead;
class COrnament;
class CTrack;

class CChord : public CNotation {
    DECLARE_DYNAMIC(CChord)
public:
    CChord() = default;
    // Joins the cell's chord list.
    CChord(CChordCell* pCell, int nVoice);
    ~CChord() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC*, BOOL) const override { return m_rect; }
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void OnUnlink() override;
    void ClearChildLinks() override;
    const char* GetTypeName() const override { return "Chord"; }
    CNotationPtr* CreateNotationPtr() override;

    virtual BOOL IsRest() const { return FALSE; }
    // The chord's tie setting; values other than 0 and 1 are explicit.
    virtual int GetTieDirection(bool bInherit) const;

    CChordCell* GetCell() const { return m_pCell; }
    int GetVoice() const { return m_nVoice; }
    CLocation GetLocation() const;
    // Ticks of the chord's duration.
    int GetDurationTicks() const { return m_nDurationTicks; }
    // Kept highest pitch first.
    void AddNoteHead(CNoteHead* pHead);
    void RemoveNoteHead(CNoteHead* pHead);
    const std::vector<CNoteHead*>& GetNoteHeads() const { return m_heads; }
    BOOL HasNoteHeads() const { return !m_heads.empty(); }
    CNoteHead* FindNoteHead(int nPitch) const;
    void SetArticulation(CArticulation* p) { m_pArticulation = p; }

    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};
    int m_nDurationTicks = 0;
    int m_nTieDirection = 0;
    int m_nClef = 0;
    CBeam* m_pBeam = nullptr;
    CArticulation* m_pArticulation = nullptr;
    COrnament* m_pOrnament = nullptr;

protected:
    CChordCell* m_pCell = nullptr;
    int m_nVoice = 0;
    std::vector<CNoteHead*> m_heads;
};

class CRest : public CChord {
    DECLARE_DYNAMIC(CRest)
public:
    CRest(CChordCell* pCell, int nVoice) : CChord(pCell, nVoice) {}
    BOOL IsRest() const override { return TRUE; }
    const char* GetTypeName() const override { return "Rest"; }
    CNotationPtr* CreateNotationPtr() override;
    CLocation GetEndLocation() const { return m_endLocation; }

    // "Add Rest": the voice of the track falls silent for the ticks from the location on,
    // in one transaction (of the song's manager, else of a manager of its own). FALSE,
    // with everything as before, when the song refuses it.
    static BOOL AddRest(CTrack* pTrack, const CLocation& location, int nDurationTicks,
                        int nVoice);

    CLocation m_endLocation;
};

} // namespace QV
