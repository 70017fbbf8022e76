// Tuplets: consecutive chords of one voice in one staff measure played in a ratio, shown
// with their number and, unless a beam already groups exactly them, a bracket. A tuplet is
// owned by its measure's tuplet list; its chords form a chain in time order.
//
// Where the bracket lies is computed by functions over plain values (the chords' stems,
// extents and beams), so that the tuplet and tests read the same rules.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"

#include <vector>

namespace QV {

class CChord;
class CMeasure;

// ---- Placement over values

// What the bracket reads of one chord. y values are logical, relative to the staff top.
struct TupletChordValues {
    int nStemX = 0;                       // logical stem x
    int nAbsoluteX = 0;                   // the chord's absolute x
    int nStem = 1;                        // 1 up, else down
    int nTop = 0, nBottom = 0;            // vertical extent with marks, not clamped
    int nExtraAbove = 0, nExtraBelow = 0; // how far the marks reach beyond notes and stem
    bool bHasHeads = true;
    int nFirstHeadStep = 0, nLastHeadStep = 0; // staff positions of the top and bottom head
    bool bAnyHeadInSecondColumn = false;
    bool bAnyHeadNotInSecondColumn = true;
    const void* pBeam = nullptr; // the chord's beam, null when unbeamed
    int nStemEnd = 0;            // the beam node's stem end, when beamed
};

// The bracket's ends in x: w is the note-head width.
int TupletBracketStartX(const TupletChordValues& first, bool bAbove, int w);
int TupletBracketEndX(const TupletChordValues& last, bool bAbove, int w);

struct TupletBracketY {
    int y1 = 0;
    int y2 = 0;
};

// The bracket line above (hooks down) or below the chords, from x1 to x2; h is half the
// number's height, nStaffBottom the y of the bottom staff line.
TupletBracketY ComputeTupletBracketAbove(const std::vector<TupletChordValues>& chords, int x1,
                                         int x2, bool bShown, int h);
TupletBracketY ComputeTupletBracketBelow(const std::vector<TupletChordValues>& chords, int x1,
                                         int x2, bool bShown, int h, int nStaffBottom);

// What the chords of a tuplet decide before drawing.
struct TupletPrepareValues {
    bool bHasBeam = false;
    int nStem = 1;
};
struct TupletSide {
    bool bShown = false;
    bool bAbove = true;
};
// nFirstLeftCount, nLastRightCount: the beam counts on the outer sides of the end chords.
TupletSide DecideTupletSide(const std::vector<TupletPrepareValues>& chords, int nFirstVoice,
                            int nFirstLeftCount, int nLastRightCount);

// ---- The tuplet

class CTuplet : public CNotation {
    DECLARE_DYNAMIC(CTuplet)
public:
    static constexpr int kHookLength = 64;
    // All geometry 0, style 1; joins the measure's tuplet list.
    CTuplet(CMeasure* pMeasure, const TIMEVALUE& start, int nNumber);
    ~CTuplet() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void Draw(CDurevaDC* pDC) override;
    const char* GetTypeName() const override { return "Tuplet"; }

    // Inserts the chord in the chain by its time.
    void AddChord(CChord* pChord);
    // A chord that goes leaves the chain (the tuplet keeps the others).
    void RemoveChord(CChord* pChord);
    CChord* GetFirstChord() const { return m_pFirstChord; }
    CChord* GetLastChord() const { return m_pLastChord; }
    std::vector<CChord*> GetChords() const;
    CMeasure* GetMeasure() const { return m_pMeasure; }
    void ForgetMeasure() { m_pMeasure = nullptr; }

    void Prepare(CDurevaDC* pDC);
    void ComputeGeometry(CDurevaDC* pDC);
    int GetStartX(CDurevaDC* pDC) const;
    int GetEndX(CDurevaDC* pDC) const;
    void ComputeBracketAbove(CDurevaDC* pDC);
    void ComputeBracketBelow(CDurevaDC* pDC);

    TIMEVALUE m_start;
    int m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;
    int m_nHookLength = 0;
    int m_nNumber = 0;
    int m_bAbove = 0;
    int m_bBracketShown = 0;
    int m_nStyle = 1;

private:
    std::vector<TupletChordValues> GatherChordValues(CDurevaDC* pDC) const;

    CMeasure* m_pMeasure;
    CChord* m_pFirstChord = nullptr;
    CChord* m_pLastChord = nullptr;
};

// The tuplets of a staff measure; destroying the list destroys every tuplet in it.
class CTupletList {
public:
    CTupletList() = default;
    ~CTupletList();
    CTupletList(const CTupletList&) = delete;
    CTupletList& operator=(const CTupletList&) = delete;
    void Add(CTuplet* pTuplet) { m_tuplets.push_back(pTuplet); }
    const std::vector<CTuplet*>& GetTuplets() const { return m_tuplets; }

private:
    std::vector<CTuplet*> m_tuplets;
};

// Decides, for every tuplet of the measure, whether its bracket is shown and on which side.
void PrepareMeasureTuplets(CMeasure* pMeasure, CDurevaDC* pDC);

} // namespace QV
