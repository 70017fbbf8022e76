// A tie from a note head to the next note head of its pitch. A tie between two measures
// has two parts, one in each measure's tie list; the first part carries the shape.
#pragma once

#include "engine/notation/tree/Notation.h"

namespace QV {

class CChord;
class CDurevaDC;
class CMeasure;
class CNoteHead;
class CNotationWindow;

// The tie's placement, in logical units.
struct TieGeometry {
    static constexpr int kOffsetAboveOdd = -83;   // above a note on a positive odd position
    static constexpr int kOffsetAbove = -76;      // above any other note
    static constexpr int kOffsetBelowOddLow = 19; // below a positive odd position of at most 7
    static constexpr int kOffsetBelow = 12;       // below any other note
    static constexpr int kFallbackAbove = -44;    // above, when the first placement collides
    static constexpr int kFallbackBelow = 0;      // below, when the first placement collides
    static constexpr int kStartClearance = 24;    // added to the start when the placement fits
    static constexpr int kSideClearance = 10;     // kept from side extents in the fallback
    static constexpr int kGraceShift = 64;        // a grace tie's first offset moves to the note
    static constexpr int kHeight = 40;            // bulge before the final growth
    static constexpr int kGraceHeight = 24;
    static constexpr int kHeightGrowth = 8;        // the final growth away from the notes
    static constexpr int kNeighbourClearance = 24; // between two ties of one chord
    static constexpr int kNeighbourShift = 32;     // moves a tie off its neighbour
    static constexpr int kFirstPieceEnd = 40;      // the first piece ends before the measure's end
    static constexpr int kSecondPieceLength = 192; // the second piece starts before the to-chord
    static constexpr int kMinimumRoom = 128;       // room after the stem for an outgoing tie
    static constexpr int kGraceMinimumRoom = 53;
    static constexpr int kSecondPartHeight = 64;    // a second part's height until directed
    static constexpr int kSignClearance = 16;       // a second piece keeps from the start's signs
    static constexpr int kShortestSecondPiece = 64; // a second piece moved after the signs
    static constexpr int kSecondPieceRoom = 128;    // the spacing keeps it between signs and chord
};

class CTie : public CNotation {
    DECLARE_DYNAMIC(CTie)
public:
    // The first part: the from head's outgoing tie in the from head's measure; the to
    // head's incoming tie when it is in the same measure, else a second part is made in
    // the to head's measure and is that.
    CTie(CNoteHead* pFrom, CNoteHead* pTo);
    // The second part of the first part's tie, in the to head's measure.
    explicit CTie(CTie* pFirstPart);
    // Leaves the note heads' links and the other part's link to this part; a first part
    // takes its second part with it (out of that part's measure), which would otherwise be
    // left a tie from nowhere in a measure that is not engraved again.
    ~CTie() override;

    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL HitTest(int x, int y, int dx, int dy, CDurevaDC* pDC, POINT parentOrigin) const override;
    BOOL IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                        POINT parentOrigin) const override;
    // Either part deletes the whole tie: both note heads' links are cleared, this part
    // leaves its measure when asked, the other part always.
    void Delete(BOOL bRemoveFromMeasure, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    // The user's untie: the to note is attacked again where it stands.
    void OnUnlink() override;
    void ModifyFlags(DWORD mask, BOOL bClear) override;
    void Draw(CDurevaDC* pDC) override;
    const char* GetTypeName() const override { return "Tie"; }
    CNotationPtr* CreateNotationPtr() override;

    CNoteHead* GetFromNoteHead() const { return m_pFrom; }
    CNoteHead* GetToNoteHead() const { return m_pTo; }
    CNoteHead* GetStartNoteHead() const { return m_pFrom; }
    CTie* GetFirstTiePart() const { return m_pFirstPart; }
    CTie* GetSecondTiePart() const { return m_pSecondPart; }
    BOOL IsSecondPart() const { return m_pFirstPart != nullptr; }
    // The measure of the from head (first part) or the to head (second part).
    CMeasure* GetMeasure() const;
    CNoteHead* GetEndNoteHead() const { return m_pTo; }
    // A note head that goes forgets this tie (both parts).
    void DetachFromNoteHead(const CNoteHead* pHead);
    void DetachFromNoteHead() { DetachFromNoteHead(m_pFrom); }
    // Only to forget the end note head (null).
    void SetEndNoteHead(CNoteHead* pEnd) {
        if (pEnd == nullptr) {
            DetachFromNoteHead(m_pTo);
        }
    }

    // Flags of both parts; with a context and a window each part's rectangle is
    // invalidated there.
    void SetHighlightAndInvalidate(DWORD mask, BOOL bClear, CDurevaDC* pDC, CNotationWindow* pWnd);
    // The user's arc direction, kept for the to note's pitch in the tie-direction record of
    // its slice; the from note's measure is engraved again.
    BOOL SetUserDirection(BOOL bUp);
    void ClearUserDirection();
    // FALSE when the user chose none.
    BOOL GetUserDirection(BOOL* pUp) const;
    // The signed height (negative above) for every part of the tie.
    void SetDirection(int nHeight);
    int GetHeight() const { return m_nHeight; }
    // Shapes the first part: its ends, offset and height, clear of what stands beside the
    // two chords and of the previous tie of the same chord.
    void ComputeShape(CDurevaDC* pDC, CTie* pPrevious);
    // Two pieces when the to head lies in another measure that is on another staff (the
    // next system) or starts with a clef, a key or a meter.
    BOOL IsDrawnInTwoPieces() const;
    // The room a chord keeps after its stem for the tie.
    int GetMinimumLength() const;
    // This tie from A to C becomes the tie from B to C; the new tie from A to B is answered.
    CTie* SplitAtNoteHead(CNoteHead* pHead);
    int GetDrawState(CDurevaDC* pDC) const;

    int m_nXStart = 0;  // from the from-chord's x
    int m_nXEnd = 0;    // from the to-chord's x
    int m_nYOffset = 0; // from the y of the from head's staff position
    int m_nHeight = 0;  // the bulge, negative above

    // The piece this part draws, relative to its measure: its ends, staff position and
    // the shape's height and offset. FALSE when the part draws nothing. With a context, a
    // second piece starts after the clef, key and meter its measure starts with (while that
    // leaves it a staff space), not through them.
    BOOL GetPiece(int& x1, int& x2, int& nPosition, int& nHeight, int& nYOffset,
                  CDurevaDC* pDC = nullptr) const;

    // The measure whose list holds this part (kept by the measure's AddTie and RemoveTie).
    CMeasure* GetListingMeasure() const { return m_pListedIn; }
    void SetListingMeasure(CMeasure* pMeasure) { m_pListedIn = pMeasure; }

private:
    const CTie* GetShapedPart() const { return m_pFirstPart != nullptr ? m_pFirstPart : this; }
    void Unlink();

    CNoteHead* m_pFrom = nullptr;
    CNoteHead* m_pTo = nullptr;
    CTie* m_pFirstPart = nullptr;  // set on a second part
    CTie* m_pSecondPart = nullptr; // set on a first part across measures
    CMeasure* m_pListedIn = nullptr;
};

} // namespace QV
