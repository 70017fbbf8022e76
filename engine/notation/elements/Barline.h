// Barlines and the segments of ending brackets. A barline is a vertical object in the
// slice of a barline time of a measure column: it draws one line through the staves of
// its system, in groups, and the measure number above it. An ending segment is the part
// of a numbered ending bracket that lies in one system; the system's first staff owns
// the segments, which are built again from the conductor's ending instructions with the
// system.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Vertobj.h"

#include <vector>

namespace QV {

class CAdjustmentBarlineCount;
class CConductor;
class CEngraveAdjustmentBarline;
class CEngraveBarline;
class CStaff;

// Barline kinds.
enum BarlineKind : int {
    kBarSingle = 0,
    kBarDouble = 1,
    kBarEnd = 2,
    kBarStart = 3,
    kBarEndAndStart = 4,
    kBarDotted = 5,
    kBarDashed = 6,
    kBarNone = 7,
    kBarAdjustment = 8,
};

// What a barline needs of one staff of its system to draw through it.
struct BarlineStaff {
    BOOL bHidden = FALSE;
    BOOL bGroupStart = TRUE;
    BOOL bGroupEnd = TRUE;
    int nTop = 0;    // the barline's top on this staff
    int nBottom = 0; // and its bottom
    int nLines = 5;
    int nMiddleY = 0; // the y of the middle line
};

// One run of staves drawn as one barline: indexes into the staff list.
struct BarlineGroup {
    int nFirst = 0;
    int nLast = 0;
};

class CBarline : public CVerticalObject {
    DECLARE_DYNAMIC(CBarline)
public:
    static constexpr int kMaxGroupStaves = 127;

    // On the slice of the time in the measure's column, linked to the record.
    CBarline(CSystem* pSystem, int nMeasure, const TIMEVALUE& time, CEngraveBarline* pRecord);
    ~CBarline() override;

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Barline"; }
    POINT GetOffset() const override { return POINT{m_nXOffset, 0}; }
    void LinkEngrave(CEngrave* pEngrave) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void SetHiddenWithDescendents(CDurevaDC*, CNotationWindow*) override {}
    void Draw(CDurevaDC* pDC) override;
    RECT GetDrawingRect(CDurevaDC* pDC) const override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;

    // The spacing handle (only while the score shows layout handles; none on a start
    // barline): dragging it sideways stretches or squeezes the measure.
    int HasHandles() const override;
    int GetHandleCount() const override { return HasHandles(); }
    BOOL GetHandlePoint(CDurevaDC* pDC, int nIndex, POINT* pPoint, BOOL* pFlag) const override;
    BOOL DragHandle(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo, int x, int y, BOOL* pMoved, int a,
                    int b) override;
    // Turns the dragged offset into the measure's spacing percent; the offset returns to 0.
    void OnHandleMoved(CDurevaDC* pDC, HANDLEDRAGINFO* pInfo) override;
    // With layout handles shown, only the handle square hits.
    BOOL IntersectsRect(CDurevaDC* pDC, BOOL bExtended, const RECT& rect,
                        POINT parentOrigin) const override;
    // The measure's spacing percent is 100 (also without a conductor measure).
    BOOL IsSpacingDefault() const;
    void ResetSpacing();

    int GetKind() const { return m_nKind; }
    // A start (or end and start) barline closing its system's last measure shows only
    // its end: the repeat starts in the next system.
    int GetEffectiveKind() const;
    void SetKind(int nKind);
    // The kind shown by a barline that has no record of its own (the repeat barline that
    // opens a system after its clef and key); the song is not changed.
    void SetShownKind(int nKind) { m_nKind = nKind; }
    // Whether a measure number shows at the barline; draws it or measures it.
    BOOL DrawMeasureNumber(CDurevaDC* pDC, BOOL bDraw, RECT* pOut = nullptr);
    // The number shown at this barline, or -1: the pure rule of DrawMeasureNumber.
    int GetShownMeasureNumber() const;

    // The staves as the barline sees them, from the system's first music staff.
    std::vector<BarlineStaff> CollectStaves(CDurevaDC* pDC) const;
    static std::vector<BarlineStaff> CollectSystemStaves(const CSystem* pSystem, CDurevaDC* pDC);
    // The groups of staves the barline is drawn in (hidden staves left out). A start-time
    // barline draws every staff as one group; a group holds at most 127 staves.
    static std::vector<BarlineGroup> GroupStaves(const std::vector<BarlineStaff>& staves,
                                                 BOOL bStartTime);

    BOOL m_bDotsBefore = FALSE;
    BOOL m_bDotsAfter = FALSE;
    int m_nXOffset = 0;

private:
    BOOL IsEndOfSystem() const;
    BOOL ShowsHandle() const;
    CEngraveBarline* m_pRecord = nullptr;
    int m_nKind = 0;
};

class CBarlinePtr : public CNotationPtr {
public:
    explicit CBarlinePtr(const CBarline* pBarline);
    CNotationPtr* Clone() const override { return new CBarlinePtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nMeasure = 0;
    TIMEVALUE m_time;
};

// A barline the user placed while fitting the measure grid to a performance: drawn red
// through the system with its ordinal number. Its column lists and owns it.
class CAdjustmentBarline : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CAdjustmentBarline)
public:
    // Linked to the record and added to the column's list.
    CAdjustmentBarline(CVerticalMeasure* pOwner, CEngraveAdjustmentBarline* pRecord, int nNumber);
    ~CAdjustmentBarline() override;

    const char* GetTypeName() const override { return "Barline"; }
    CNotationPtr* CreateNotationPtr() override;
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return POINT{m_nX, 0}; }
    // The single barline's rectangle through the system's shown staves, a staff space
    // wider on each side.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // With removeFromParent the column drops it first.
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override;
    void LinkEngrave(CEngrave* pEngrave) override;
    void Draw(CDurevaDC* pDC) override;
    int GetMeasureNumber() const override;

    TIMEVALUE GetTime() const;
    CVerticalMeasure* GetOwner() const { return m_pOwner; }
    void ClearOwner() { m_pOwner = nullptr; }
    int GetNumber() const { return m_nNumber; }

    // x inside the column, set by the system's layout.
    int m_nX = 0;

    // The meter and beam grouping in effect here: the barline's own when it has one, else
    // (bNearestOnly) the previous barline's in the column, else the measure's.
    void GetEffectiveMeters(METER& meter, METER& beams, BOOL bNearestOnly) const;

    // Every column of the system shows each adjustment its conductor measure records,
    // numbered in the song's order; then each takes its x. A layout that goes through its
    // systems forwards gives its count of the adjustments before them (null: counted here).
    static void UpdateAdjustmentBarlines(CSystem* pSystem, CDurevaDC* pDC,
                                         CAdjustmentBarlineCount* pCount = nullptr);

private:
    CEngraveAdjustmentBarline* m_pRecord = nullptr;
    CVerticalMeasure* m_pOwner;
    int m_nNumber;
};

// The number of adjustment barlines the conductor records in the measures before one,
// counted on from the measure asked for before: asked in rising order, each measure is
// counted once. A measure before the last one asked for, or another conductor, counts
// again from the first measure.
class CAdjustmentBarlineCount {
public:
    int Before(CConductor* pConductor, int nMeasure);

private:
    CConductor* m_pConductor = nullptr;
    int m_nMeasures = 0;
    int m_nCount = 0;
};

// The locator of an adjustment barline: its measure and its time there.
class CAdjustmentBarlinePtr : public CNotationPtr {
public:
    explicit CAdjustmentBarlinePtr(const CAdjustmentBarline* pBarline);
    CNotationPtr* Clone() const override { return new CAdjustmentBarlinePtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nMeasure = 0;
    TIMEVALUE m_time;
};

// One segment of an ending bracket in a system.
struct EndingSegment {
    int nNumbers = 0; // bit i: labelled i + 1; 0 continues an ending of an earlier system
    int nFirst = 0;
    int nLast = 0;
    BOOL bOpen = FALSE; // no right hook

    friend bool operator==(const EndingSegment&, const EndingSegment&) = default;
};

class CEnding : public CNotation {
    DECLARE_DYNAMIC(CEnding)
public:
    explicit CEnding(CStaff* pStaff);

    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Ending"; }
    // With removeFromParent the staff drops the ending first.
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    CNotation* GetParent() const override;
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    int GetMeasureNumber() const override { return m_segment.nFirst; }
    int GetEndMeasureNumber() const override { return m_segment.nLast; }
    void Draw(CDurevaDC* pDC) override;
    // The top band and the bracket's bottom outline (the top and bottom sides only).
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    // Takes the ending instruction out of the song.
    void OnUnlink() override;
    // Deselects the ending and answers the length of the ending instruction at its first
    // measure.
    int GetEndingLength();

    // The segments of the measures [first, last] of a system from the conductor's ending
    // instructions, continuing an ending begun before the first measure.
    static std::vector<EndingSegment> ComputeSegments(CConductor* pConductor, int nFirst,
                                                      int nLast);
    // Replaces the staff's endings by the segments of its system.
    static void BuildEndings(CStaff* pStaff);
    // The endings of the system's first staff.
    static void BuildSystemEndings(CSystem* pSystem);
    // The label: the numbers of the set bits in increasing order joined by ", ".
    static std::string FormatNumbers(int nNumbers);

    CStaff* m_pStaff;
    EndingSegment m_segment;
};

class CEndingPtr : public CNotationPtr {
public:
    explicit CEndingPtr(const CEnding* pEnding);
    CNotationPtr* Clone() const override { return new CEndingPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override;
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nFirstMeasure = 0;
};

} // namespace QV
