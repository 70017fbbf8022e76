// The drawn part of a slur, hairpin, octave line, pedal mark or shape on one system.
//
// A line is stored once, as a spanning engraving kept with the track measure where it
// starts; the notation tree holds one part per system that the line crosses. Each part
// knows which share of the line it draws (its start and end fractions: ticks from the
// line's start over the line's ticks), and all parts of a line hang in one chain behind
// the engraving, in system order. Parts are made while systems are laid out, on the
// repagination worker.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"

namespace QV {

class CEngraveSpanningObject;
class CScore;
class CSpanningObjectsCrossing;
class CStaff;
class CSystem;
class CTrack;
class CTrackMeasure;

class CSpanningObject : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CSpanningObject)
public:
    // A part of the engraving in the system, following the previous part (null for the
    // first part). The kinds of lines add the part to the system and link the engraving.
    CSpanningObject(CSystem* pOwner, CSpanningObject* pPrevious, CEngraveSpanningObject* pEngrave);
    ~CSpanningObject() override;

    // ---- Notation operations
    CNotation* GetParent() const override;
    CTrack* GetStaffContext() const override;
    // Parts draw in their system's coordinates unless their kind stands in a row.
    POINT GetOffset() const override { return POINT{0, 0}; }
    RECT GetAbsoluteRect(CDurevaDC* pDC) const override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    // The part joins the end of the engraving's chain; the first part stays the
    // engraving's notation object.
    void LinkEngrave(CEngrave* pEngrave) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    CNotation* GetOwnerObject() override;
    CNotation* GetNextPart() const override;
    // Walks the chain from the first part and answers the last part (the name is the
    // interface's).
    CNotation* GetFirstPart() override;
    void ModifyFlags(DWORD mask, BOOL bClear) override;
    BOOL DrawAll(CDurevaDC* pDC) override;
    int GetMeasureNumber() const override;
    int GetEndMeasureNumber() const override;

    // ---- Spanning operations of every kind of line
    // Moves the start to the track's measure at the location; the kinds move the
    // selection's locator too.
    virtual void SetStart(CTrack* pTrack, const CLocation& location, int nYOffset,
                          BOOL bKeepSelected);
    virtual int GetStartYOffset() const;
    virtual int GetEndYOffset() const;
    // The staff's cell row the part is stacked in; 0: none (it counts in the staff's
    // outlines when it starts and ends on one staff).
    virtual int GetCellRow() const { return 0; }
    // The part of the line in the next system.
    virtual CSpanningObject* CreateNextPart(CDurevaDC* pDC, CSystem* pNext);
    // Moves an end one measure earlier or later (answers 0, changing nothing but the undo
    // record, when there is no such measure).
    virtual int MoveEndToAdjacentMeasure(CUndoManager* pUndo, int nIgnored, BOOL bStart,
                                         BOOL bEarlier);

    // ---- Anchors (through the engraving)
    CEngraveSpanningObject* GetSpanningEngrave() const { return m_pEngrave; }
    CLocation GetStartLocation() const;
    CLocation GetEndLocation() const;
    CTrackMeasure* GetStartTrackMeasure() const;
    // The tracks the line starts and ends on (the stacking asks them).
    virtual CTrack* GetStartTrack() const;
    virtual CTrack* GetEndTrack() const;
    void SetEndTrack(CTrack* pTrack);
    CStaff* GetStartStaff() const;
    int GetStartXOffset() const;
    int GetEndXOffset() const;
    void SetStartXOffset(int n);
    void SetEndXOffset(int n);
    void SetStartYOffset(int n);
    void SetEndYOffset(int n);
    void SetEndLocation(const CLocation& location);
    void PrepareEngraveChange();

    // ---- Geometry (the owner system's coordinates)
    int GetStartY() const;
    int GetEndY() const;
    void GetEndpoints(CDurevaDC* pDC, int& x1, int& x2, int& y1, int& y2) const;
    BOOL IsMoreHorizontal(CDurevaDC* pDC) const;
    void SnapToAxis(BOOL bVertical);
    BOOL IsPartial() const;
    BOOL BeginsLine() const { return m_nStartNumerator == 0; }
    BOOL EndsLine() const { return m_nEndNumerator == m_nEndDenominator; }
    // The song ticks of the drawn ends: the ticks under the x of each anchor (its x offset
    // included) where the anchor's measure is laid out, else the anchor's own tick.
    void GetStartEndTicks(int& nStart, int& nEnd, CDurevaDC* pDC, CScore* pScore) const;
    // The share of the line inside the system: this part's fractions, and the previous
    // part's end. A line of no ticks is one whole part.
    void SetSplitFractions(CSystem* pSystem, CDurevaDC* pDC);
    // The fractions of a line drawn from tick s to tick e in a system from tick a to tick
    // b: start n1/d1, end n2/d2 (0/1 at the line's start, 1/1 at its end).
    static void ComputeSplitFractions(int s, int e, int a, int b, int& n1, int& d1, int& n2,
                                      int& d2);
    void GetFractions(int& a, int& b, int& c, int& d) const {
        a = m_nStartNumerator;
        b = m_nStartDenominator;
        c = m_nEndNumerator;
        d = m_nEndDenominator;
    }
    void SetFractions(int a, int b, int c, int d);

    CSpanningObject* GetPreviousPart() const { return m_pPrevious; }
    CSpanningObject* GetFollowingPart() const { return m_pFollowing; }
    CSpanningObject* GetLastLinkedPart() const;
    CSpanningObject* GetFirstPartByPrevious();
    CSpanningObject* GetLastPartByNext();
    CSystem* GetOwnerSystem() const { return m_pOwner; }

    // The part of the class on the track starting at the location whose start y offset is
    // nearest to the given one (the first found wins a tie), or null.
    static CSpanningObject* FindInSystem(CSystem* pSystem, CTrack* pTrack,
                                         const CLocation& start, int nYOffset,
                                         const CRuntimeClass* pClass);

    // The tools' command: a new line of the class (slur, hairpin, octave line, pedal mark or
    // shape) on the track at the location, at the height and start x offset, with its part
    // in the score's system of the measure, selected. Null without that system, and for a
    // pedal mark when one of the track already starts there. A new slur ends at the last
    // note of its measure after the start (without one at the start of the next measure)
    // and is fitted above (a negative height) or below.
    static CSpanningObject* CreateLine(CScore* pScore, const CRuntimeClass* pClass, CTrack* pTrack,
                                       const CLocation& location, int nHeight, int nStartXOffset,
                                       CDurevaDC* pDC);

    // ---- Made by the system layout, in this order for each system
    static void ContinueFromPreviousSystem(CSystem* pSystem, CDurevaDC* pDC, CSystem* pPrevious);
    // A layout that goes through its systems forwards gives its walk of the lines that
    // cross the barlines (null: the lines are collected here).
    static void CreateContinuingParts(CSystem* pSystem, CDurevaDC* pDC,
                                      CSpanningObjectsCrossing* pCrossing = nullptr);
    static void CreateAttachedObjects(CSystem* pSystem, CDurevaDC* pDC);
    // The part of a line's engraving owned by the system (the kind of line follows the
    // engraving's class); null for a class without a drawn line.
    static CSpanningObject* CreatePart(CEngraveSpanningObject* pEngrave, CSystem* pSystem,
                                       CDurevaDC* pDC);

    // The drag of an end handle (0 the start, 1 the end) of a line with two: the end moves
    // to the location under the page point on the start staff, with the point's x offset
    // (and height with bWithHeight); when the ends then swap, the drag goes on with the
    // other handle. Nothing changes without a page or a location.
    BOOL DragEndHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL bWithHeight);

protected:
    // The location under a page point on the start staff of the owner system (nearest
    // slice, ordinary times), with the point's x offset in it and its height from the
    // staff's top.
    BOOL FindDragLocation(CDurevaDC* pDC, int x, int y, CLocation& location, int& nXOffset,
                          int& nYInStaff) const;
    // Moves the start and keeps the selection on the line.
    void MoveStartSelected(CTrack* pTrack, const CLocation& location);
    // The steps every kind's constructor ends with: the part joins its system's list and
    // the engraving's chain.
    void Attach();
    // The line's own end x, clamped as every part is.
    void Clamp(int& x1, int& x2) const;
    // The handle's logical size.
    static SIZE HandleSize(CDurevaDC* pDC);

    CSystem* m_pOwner = nullptr;
    CSpanningObject* m_pPrevious = nullptr;
    CSpanningObject* m_pFollowing = nullptr;
    CEngraveSpanningObject* m_pEngrave = nullptr;
    int m_nStartNumerator = 0;
    int m_nStartDenominator = 1;
    int m_nEndNumerator = 1;
    int m_nEndDenominator = 1;
};

// A locator of a line's part: start track, start location and start y offset (the pedal
// mark's locator leaves the offset out).
class CSpanningObjectPtr : public CNotationPtr {
public:
    CSpanningObjectPtr(const CSpanningObject* pObject, const CRuntimeClass* pClass,
                       BOOL bWithOffset, BOOL bCached);
    CSpanningObjectPtr(CScore* pScore, CTrack* pTrack, const CLocation& location, int nYOffset,
                       const CRuntimeClass* pClass, BOOL bWithOffset, BOOL bCached);
    CNotationPtr* Clone() const override { return new CSpanningObjectPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override { return m_pClass; }

    CTrack* m_pTrack = nullptr;
    CLocation m_location;
    int m_nYOffset = 0;
    const CRuntimeClass* m_pClass = nullptr;
    BOOL m_bWithOffset = TRUE;
    BOOL m_bCached = TRUE;

protected:
    CNotation* Find() const override;
};

} // namespace QV
