// Barline engravings: the barline at the end of a conductor measure (its style and the
// layout flag that repagination reads for the measure after it), and the upbeat record
// that files below schema 435 carry with a conductor measure, read and dropped by the
// measure's loader.
#pragma once

#include "Undo/src/UndoState.h"
#include "engine/engrave/engrave.h"

namespace QV {

class CConductorMeasure;

// Barline styles that carry the repeat signs.
inline constexpr int kBarlineEndRepeat = 2; // also the final barline
inline constexpr int kBarlineStartRepeat = 3;
inline constexpr int kBarlineBothRepeats = 4;

// The undoable fields of CEngraveBarline.
struct CEngraveBarlineUndoState {
    int m_nStyle = 0;
    int m_bLayoutFlag = 0;
    int m_bSecondFlag = 0;
};

using CEngraveBarlineUndoSnapshot =
    CUndoStateSnapshot<CEngraveBarlineUndoState, CEngraveUndoSnapshot>;

class CEngraveBarline : public CEngrave, public CEngraveBarlineUndoState {
    DECLARE_SERIAL(CEngraveBarline)
public:
    CEngraveBarline() = default;
    // Owned by the measure, which takes it as its barline.
    CEngraveBarline(CUndoManager* pUndo, CConductorMeasure* pMeasure);
    // A copy of the style and flags for another measure.
    CEngraveBarline(CUndoManager* pUndo, const CEngraveBarline& source,
                    CConductorMeasure* pMeasure);

    // The engraving record, the style (a word); from schema 421 the two flags (a byte
    // each), else both 0.
    void Serialize(CArchive& ar) override;

    bool IsBarline() const override { return true; }
    void SetNotationObject(CNotation* pNotation) override { m_pNotation = pNotation; }
    CNotation* GetNotationObject() const override { return m_pNotation; }

    int GetStyle() const { return m_nStyle; }
    void SetStyle(CUndoManager* pUndo, int nStyle);

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    CNotation* m_pNotation = nullptr; // not stored, not undone
};

// The undoable fields of CEngraveUpbeat.
struct CEngraveUpbeatUndoState {
    int m_nFirstValue = 0;
    TIMEVALUE m_firstTime;
    int m_nSecondValue = 0;
    TIMEVALUE m_secondTime;
};

using CEngraveUpbeatUndoSnapshot =
    CUndoStateSnapshot<CEngraveUpbeatUndoState, CEngraveUndoSnapshot>;

// An upbeat record of old files (below schema 435): read and dropped. No code makes one.
class CEngraveUpbeat : public CEngrave, public CEngraveUpbeatUndoState {
    DECLARE_SERIAL(CEngraveUpbeat)
public:
    CEngraveUpbeat() = default;

    // The engraving record, a value (a word), a time, a value and a time.
    void Serialize(CArchive& ar) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;
};

} // namespace QV
