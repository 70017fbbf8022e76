// An articulation of a chord: up to two marks (accents, staccato, tenuto, fermatas, ...)
// above or below it, shown from the articulation engraving of the chord's slice voice.
//
// Kinds: 0 staccato, 1 light accent, 2 tenuto, 3 medium accent, 4 strong accent,
// 5 harmonic, 6 snap pizzicato, 7 down bow, 8 up bow, 9 fermata, 10 square fermata,
// 99 none. With two kinds the first is the larger code; the second is drawn nearest the
// note.
#pragma once

#include "engine/notation/tree/Notation.h"

namespace QV {

class CChord;
class CEngraveArticulation;

class CArticulation : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CArticulation)
public:
    static constexpr int kFermata = 9;
    static constexpr int kSquareFermata = 10;

    // Becomes the chord's articulation; without a record its rectangle is m_rect (a
    // stand-in placed by hand).
    explicit CArticulation(CChord* pChord);
    // Shows the record, replacing (and deleting) an articulation the chord had.
    CArticulation(CChord* pChord, CEngraveArticulation* pRecord);
    ~CArticulation() override;

    // The object a record makes when its measure is engraved, or null: on a rest only a
    // fermata stands (another record is deleted, a fermata's second kind cleared).
    static CArticulation* CreateForRecord(CChord* pChord, CEngraveArticulation* pRecord,
                                          CUndoManager* pUndo);

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    void Draw(CDurevaDC* pDC) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override { return m_pEngrave; }
    const char* GetTypeName() const override { return "Articulation"; }
    CNotationPtr* CreateNotationPtr() override;

    CChord* GetChord() const { return m_pChord; }
    CEngraveArticulation* GetRecord() const;

    // The record's values (0 / 99 without a record); each setter records the record for
    // undo and marks its measure.
    int GetFirstKind() const;
    int GetSecondKind() const;
    int GetPlacementFlag() const;
    POINT GetRecordOffset() const;
    void SetFirstKind(int nKind);
    void SetSecondKind(int nKind);
    void SetPlacementFlag(int nFlag);
    void SetRecordOffset(int x, int y);

    BOOL IsAbove() const;
    // Where the marks stand, relative to the chord (y down): their top. A tie on the
    // mark's side of the chord pushes the mark away from the notes.
    void GetPosition(CDurevaDC* pDC, POINT* pPoint) const;
    // The curve's rectangle, relative to the chord, of the tie (incoming, else outgoing) of
    // the top note (above) or the bottom note (below); FALSE when there is none.
    BOOL GetTieRect(CDurevaDC* pDC, BOOL bAbove, RECT* pOut) const;

    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};

private:
    CChord* m_pChord;
    CEngrave* m_pEngrave = nullptr;
};

} // namespace QV
