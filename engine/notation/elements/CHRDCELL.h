// The cell of a staff measure that holds its chords (and rests) of one moment, at most
// one per voice, in row 10. New chords go to the head of its list, so the list runs in
// reverse order of creation, not in voice order.
#pragma once

#include "engine/notation/tree/CELL.h"

#include <vector>

namespace QV {

class CChord;
class CLyric;
class CNoteHead;

class CChordCell : public CCell {
    DECLARE_DYNAMIC(CChordCell)
public:
    // Fails the engine's assertion when the slice holds a chord cell of the measure.
    CChordCell(int nMeasure, CSystem* pSystem, const TIMEVALUE& time, CMeasure* pMeasure);
    ~CChordCell() override;

    BOOL IsChordCell() const override { return TRUE; }
    // Horizontal spacing (the reach the system's stacking asks the objects for): a
    // whole-measure rest in a column that has notes takes no room of its own; otherwise as
    // a cell, with the ties that leave the cell reaching their least length past their heads.
    int GetRequiredX(CDurevaDC* pDC, const CBlockRegion& profile) const override;
    void AddRightReach(CDurevaDC* pDC, CBlockRegion& profile) const override;
    int GetRow() const override { return 10; }
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // The chords add their own outlines.
    BOOL AccumulateSide(CAccumulateSide*) override { return TRUE; }
    void ClearChildLinks() override { m_chords.clear(); }
    const char* GetTypeName() const override { return "Chord Cell"; }

    void AddChord(CChord* pChord);
    void RemoveChord(CChord* pChord);
    // 3: the first chord of the list (the one made last).
    CChord* GetChord(int nVoice) const;
    CChord* FindChordOfVoice(int nVoice) const;
    const std::vector<CChord*>& GetChords() const { return m_chords; }
    void GetChordsByVoice(CChord** ppVoice0, CChord** ppVoice1, CChord** ppVoice2,
                          BOOL bIncludeRests) const;
    int GetMaxTieRightExtent(CDurevaDC* pDC) const;
    BOOL HasNoteHeadsInVoices(BOOL bUntiedOnly, BOOL bVoice0, BOOL bVoice1, BOOL bVoice2) const;
    void GetVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, int* pTop, int* pBottom) const;
    CNoteHead* GetTopNoteHead() const;
    CNoteHead* FindNoteHeadAtPosition(int nPosition) const;
    CLyric* GetLyric() const;

private:
    std::vector<CChord*> m_chords;
};

// The note heads of a cell in voice order: voice 0 alone, else voice 1 then voice 2.
class CChordCellNoteIterator {
public:
    CNoteHead* First(const CChordCell* pCell, BOOL bSkipTied);
    CNoteHead* Next();

private:
    CChord* m_chords[3] = {};
    CNoteHead* m_pCurrent = nullptr;
    int m_nVoiceIndex = 0;
    int m_nHeadIndex = 0;
    BOOL m_bSkipTied = FALSE;
};

} // namespace QV
