// The key signature and time signature cells at the start of one staff's measure. They
// are views of the song: the key lives in the track measures, the meter in the
// conductor's measures; the cells keep a copy for drawing and for their locators, and
// deleting one as an edit takes the change out of the song.
#pragma once

#include "engine/notation/tree/CELL.h"
#include "engine/notation/tree/NOTNPTR.h"
#include "engine/song/music/Notedefs.h"

namespace QV {

class CKeySig : public CCell {
    DECLARE_DYNAMIC(CKeySig)
public:
    static constexpr int kOrder = 30;
    CKeySig(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, const KEYSIG& key);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Key Signature"; }
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    // Measure 0 loses its accidentals; elsewhere the previous measure's key goes on.
    void OnUnlink() override;
    void Draw(CDurevaDC* pDC) override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    int GetRow() const override { return 10; }

    const KEYSIG& GetKey() const { return m_key; }
    const KEYSIG& GetPreviousKey() const { return m_previousKey; }
    void SetPreviousKey(const KEYSIG& key) { m_previousKey = key; }
    // The key whose naturals are drawn: the previous key when the track measure carries
    // the cancellation mark, else the key itself.
    KEYSIG GetShownPreviousKey() const;
    // The last measure from this one on whose track measure keeps this cell's key.
    int LastMeasureWithSameKey(bool bConcert) const;
    // Gives the key to this measure and to the following measures of the track that
    // share this cell's key, with the song's undo manager; the cancellation mark goes to
    // this measure (with bMark, not in measure 0) and to the first measure after the run.
    void ApplyKey(const KEYSIG& key, bool bMark);

private:
    KEYSIG m_key;
    KEYSIG m_previousKey;
};

class CMeter : public CCell {
    DECLARE_DYNAMIC(CMeter)
public:
    static constexpr int kOrder = 40;
    CMeter(int nMeasure, CSystem* pSystem, CMeasure* pMeasure, const METER& meter);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Meter"; }
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    // Outside measure 0, the measures that share this meter take the previous measure's
    // meter and beam grouping.
    void OnUnlink() override;
    void Draw(CDurevaDC* pDC) override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override { return GetLocalRect(pDC, FALSE); }
    int GetRow() const override { return 10; }

    const METER& GetMeter() const { return m_meter; }

private:
    METER m_meter;
};

// The locators of both: track and measure number.
class CSignaturePtr : public CNotationPtr {
public:
    CSignaturePtr(const CCell* pCell, const CRuntimeClass* pClass);
    CSignaturePtr(CScore* pScore, CTrack* pTrack, int nMeasure, const CRuntimeClass* pClass);
    CNotationPtr* Clone() const override { return new CSignaturePtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override { return m_pClass; }

    CTrack* m_pTrack = nullptr;
    int m_nMeasure = 0;
    const CRuntimeClass* m_pClass = nullptr;
};

} // namespace QV
