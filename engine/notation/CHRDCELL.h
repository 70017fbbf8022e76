// The cell of a staff measure that holds its chords (and rests) of one moment, at most
// one per voice.
#pragma once

#include "engine/notation/CELL.h"

#include <vector>

namespace QV {

class CChord;

class CChordCell : public CCell {
    DECLARE_DYNAMIC(CChordCell)
public:
    CChordCell(int nMeasure, CSystem* pSystem, const TIMEVALUE& time, CMeasure* pMeasure);
    ~CChordCell() override;

    BOOL IsChordCell() const override { return TRUE; }
    int GetRow() const override { return 10; }
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void ClearChildLinks() override { m_chords.clear(); }
    const char* GetTypeName() const override { return "Chord Cell"; }

    // New chords go to the head of the list.
    void AddChord(CChord* pChord);
    void RemoveChord(CChord* pChord);
    CChord* GetChord(int nVoice) const;
    const std::vector<CChord*>& GetChords() const { return m_chords; }

private:
    std::vector<CChord*> m_chords;
};

} // namespace QV
