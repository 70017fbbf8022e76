// The cell that shows a clef in one staff measure: at the start of the measure (in the
// start-of-measure slice before the key and time signatures) or as a change inside it
// (before everything else at its time). Its kind is the track's clef code; changing or
// deleting it as an edit changes the track measures.
#pragma once

#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/NOTNPTR.h"

namespace QV {

class CClef : public CCell {
    DECLARE_DYNAMIC(CClef)
public:
    static constexpr int kStartOrder = 20;
    static constexpr int kChangeGrace = -10001;

    // Time zero puts the clef in the start-of-measure slice; any other time is a change.
    CClef(int nMeasure, const TIMEVALUE& time, CSystem* pSystem, CMeasure* pMeasure, int nKind);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Clef"; }
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void OnUnlink() override;
    void Draw(CDurevaDC* pDC) override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    int GetRow() const override { return 10; }

    int GetClefKind() const { return m_nKind; }
    BOOL IsStartClef() const { return GetTime().IsStartSentinelOfOrder(kStartOrder); }
    // Full size only at the start of the first measure of its system.
    BOOL IsFullSize() const;
    // Changes the clef in the song: a start clef from this measure on up to the next
    // measure that starts with another clef; a change inside the measure in its record.
    void SetClefKind(int nKind);

private:
    int LineCount() const;
    int m_nKind;
};

class CClefPtr : public CNotationPtr {
public:
    explicit CClefPtr(const CClef* pClef);
    CClefPtr(CScore* pScore, CTrack* pTrack, int nMeasure, const TIMEVALUE& time);
    CNotationPtr* Clone() const override { return new CClefPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    TIMEVALUE m_time;
};

} // namespace QV
