// A measure column of a system: its time slices in time order, across every staff. It
// answers the x of any time inside the measure, which every object placed by time uses,
// and keeps the measure's collapsed-group state and horizontal extent.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"
#include "engine/notation/tree/Vertobj.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <string>
#include <vector>

namespace QV {

class CAdjustmentBarline;
class CBarline;
class CConductorMeasure;
class CEngraveAdjustmentBarline;
class CSpaceObject;
class CSystem;
class CVerticalMeasureLayoutObject;
class CVerticalSlice;

class CVerticalMeasure : public CNotation {
    DECLARE_DYNAMIC(CVerticalMeasure)
public:
    CVerticalMeasure(CSystem* pSystem, int nMeasure);
    explicit CVerticalMeasure(int nMeasure);
    ~CVerticalMeasure() override;

    CNotation* GetParent() const override;
    // (left x, 0); a measure of a collapsed group sits where the group's first measure
    // of the same system sits.
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // Through slices: the slices (in the walk's direction). A drawing walk lists nothing
    // in a column of a collapsed group but the group's last (which draws the group), nor in
    // one whose layout is not finished, and goes on after it.
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    // A column is never detached from its system this way: removeFromParent must be
    // clear. With children deleted (and nothing kept for reuse) its slices go with it.
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override;
    const char* GetTypeName() const override { return "Measure Column"; }
    CNotationPtr* CreateNotationPtr() override;
    // Appends " measure # " and the number.
    void AppendDescription(std::string& text) const;
    int GetMeasureNumber() const override { return m_nMeasure; }

    CSystem* GetSystem() const { return m_pSystem; }
    // The repagination worker moves a column into another system.
    void SetSystem(CSystem* pSystem, int nMeasure) {
        m_pSystem = pSystem;
        m_nMeasure = nMeasure;
    }

    // ---- Slices (sorted by time: start-of-measure objects first, the end last)
    // The slice at exactly the time, or null.
    CVerticalSlice* FindSlice(const TIMEVALUE& time) const;
    // The slice at the time; when there is none, a new one in its place when bCreate is
    // set, else null.
    CVerticalSlice* FindOrCreateSlice(const TIMEVALUE& time, BOOL bCreate = TRUE);
    // Unlinks the slice; a slice that still names this column is deleted too.
    void RemoveSlice(CVerticalSlice* pSlice, BOOL bKeepReused = FALSE);
    // The slice before (after) a slice of the column; null at the first (last).
    CVerticalSlice* GetSliceBefore(const CVerticalSlice* pSlice) const;
    CVerticalSlice* GetSliceAfter(const CVerticalSlice* pSlice) const;
    int GetSliceCount() const { return static_cast<int>(m_slices.size()); }
    CVerticalSlice* GetSlice(int i) const { return m_slices[static_cast<size_t>(i)]; }
    CVerticalSlice* GetFirstSlice() const { return m_slices.empty() ? nullptr : m_slices.front(); }
    CVerticalSlice* GetLastSlice() const { return m_slices.empty() ? nullptr : m_slices.back(); }
    CVerticalSlice* GetFirstOrdinarySlice() const;
    CVerticalSlice* GetLastOrdinarySlice() const;
    // Walking forwards: the last slice at or before the time and the first at or after
    // it (null when none).
    void FindSurroundingSlices(const TIMEVALUE& time, CVerticalSlice*& pAtOrBefore,
                               CVerticalSlice*& pAtOrAfter) const;
    // The next (previous) slice: without flags, in this column; with either flag, in the
    // whole score, passing over sentinel times with bOrdinaryOnly, and staying in this
    // column unless bAcrossMeasures (the first slice of another column is answered then).
    CVerticalSlice* GetAdjacentSlice(const CVerticalSlice* pSlice, BOOL bOrdinaryOnly,
                                     BOOL bAcrossMeasures) const;
    CVerticalSlice* GetPreviousAdjacentSlice(const CVerticalSlice* pSlice, BOOL bOrdinaryOnly,
                                             BOOL bAcrossMeasures) const;
    // The first slice earlier (later) than the time, in this column and then in the
    // columns before (after) it.
    CVerticalSlice* FindSliceBefore(const TIMEVALUE& time, BOOL bOrdinaryOnly) const;
    CVerticalSlice* FindSliceAfter(const TIMEVALUE& time, BOOL bOrdinaryOnly) const;
    // The neighbouring columns in the score, across systems and pages.
    CVerticalMeasure* GetNextVerticalMeasure() const;
    CVerticalMeasure* GetPreviousVerticalMeasure() const;

    // ---- Barlines and spacers
    // The barline standing first in the slice at exactly the time, or null.
    CBarline* FindBarlineAt(const TIMEVALUE& time) const;
    // The barline a measure opens with: the previous column's end barline, or for the
    // system's first column its own start barline.
    CBarline* FindOpeningBarline() const;
    // Spacers reserve room before the clef and after the signatures.
    CSpaceObject* CreateStartSpacer();
    CSpaceObject* CreateEndSpacer();
    CSpaceObject* FindStartSpacer() const;
    CSpaceObject* FindEndSpacer() const;

    // ---- Layout marks: A shows a page break, a system break or a kept measure, B a kept
    // system. Made on demand when bCreate is set; owned by the column.
    CVerticalMeasureLayoutObject* GetLayoutObjectA(BOOL bCreate);
    CVerticalMeasureLayoutObject* GetLayoutObjectB(BOOL bCreate);
    // Forgets the object, whichever field holds it.
    void DetachLayoutObject(const CVerticalMeasureLayoutObject* pObject);

    // ---- Adjustment barlines, sorted by time and owned by the column
    // Before the first listed barline with a later time.
    void AddAdjustmentBarline(CAdjustmentBarline* pBarline);
    void RemoveAdjustmentBarline(CAdjustmentBarline* pBarline);
    CAdjustmentBarline* GetFirstAdjustmentBarline() const;
    CAdjustmentBarline* GetLastAdjustmentBarline() const;
    const std::vector<CAdjustmentBarline*>& GetAdjustmentBarlines() const { return m_adjustments; }
    // The first listed barline on a slice whose time is the time.
    CAdjustmentBarline* FindAdjustmentBarlineAt(const TIMEVALUE& time) const;
    // The conductor measure's record at the location, made when missing.
    CEngraveAdjustmentBarline* GetAdjustmentBarline(const CLocation& location);

    // ---- Collapsed multiple-measure rests
    // With bStaffMeasuresToo every staff measure of this measure gets the values as well.
    void SetCollapse(int nCount, int nLead, BOOL bStaffMeasuresToo);
    int GetCollapseCount() const { return m_nCollapseCount; }
    int GetGroupLead() const { return m_nGroupLead; }
    // FALSE outside a group; else the group's first measure and its count.
    BOOL GetCollapseInfo(int& nLead, int& nCount, CScore* pScore) const;
    BOOL IsInCollapsedGroup() const { return m_nGroupLead >= 0; }
    void SetMultiMeasureRest(int nCount, int nStart);
    int GetMultiMeasureRestCount() const { return m_nCollapseCount; }
    int GetMultiMeasureRestStart() const { return m_nGroupLead; }

    // ---- Geometry
    int GetLeftX() const { return m_nX; }
    int GetRightX() const { return m_nX + m_nWidth; }
    // Right x plus the origin's x; with the sentinel origin, the system's absolute x.
    int GetAbsoluteRightX(POINT origin = kSentinelOrigin) const;
    CConductorMeasure* GetConductorMeasure() const;
    int GetAbsoluteTicks(const TIMEVALUE& time) const;
    // The meter length the x of times runs to: the given conductor measure's, else this
    // measure's conductor measure's, else the column's own meter.
    TIMEVALUE GetMeterLength(const CConductorMeasure* pMeasure = nullptr) const;

    // ---- Horizontal spacing (set by the layout's StackHorizontally)
    // The sum of the slices' ideal spaces.
    int m_nIdealSum = 0;
    // Set by populating when some staff of the measure received a note.
    BOOL m_bPopulated = FALSE;

    // ---- x of a time (absolute)
    // Interpolated between the slices around the time; a negative time is time 0. The
    // flags are cleared.
    int InterpolateX(CDurevaDC* pDC, const TIMEVALUE& time, int* pBefore, int* pAfter,
                     const CConductorMeasure* pMeasure) const;
    // Song ticks: the flags tell whether the tick lies before the measure or beyond its
    // meter.
    int GetXForTime(CDurevaDC* pDC, int nTicks, int* pBefore, int* pAfter) const;
    // The slice at exactly the time gives its absolute left and right; otherwise both are
    // one x interpolated between ordinary slices (or the column's ends).
    void GetXAtTime(CDurevaDC* pDC, const TIMEVALUE& time, int* pLeft, int* pRight) const;

    // Like InterpolateX, between the ordinary slices that hold a chord (the note-entry
    // cursor).
    int GetChordXForTime(CDurevaDC* pDC, const TIMEVALUE& time) const;

    // ---- The measure's ending settings (the conductor measure's, for the endings)
    void SetEnding(int nNumbers, int nLength, int nClosed, CUndoManager* pUndo);
    int GetEndingNumbers() const;
    int GetEndingLength() const;
    int GetEndingClosed() const;

    int m_nX = 0;
    int m_nWidth = 0;
    int m_nNaturalWidth = 0;
    // Room before the first slice for what its objects reach to the left (a note head
    // centred on the first beat), so that nothing stands over the barline before it.
    int m_nLeadIn = 0;
    int m_nStretchWeight = 0;
    int m_spacing[2] = {0, 0};
    BOOL m_bLayoutDone = TRUE;
    BOOL m_bRunFlag = FALSE;
    METER m_meter;
    METER m_beamGrouping;
    TIMEVALUE m_length;
    int m_breaks[2] = {0, 0};

private:
    // The group's first column when it lies earlier in the same system, else this.
    const CVerticalMeasure* GetGroupFirstInSystem() const;
    int AbsoluteX() const;

    CSystem* m_pSystem = nullptr;
    int m_nMeasure;
    int m_nCollapseCount = 0;
    int m_nGroupLead = -1;
    std::vector<CVerticalSlice*> m_slices;
    std::vector<CAdjustmentBarline*> m_adjustments;
    CVerticalMeasureLayoutObject* m_pLayoutA = nullptr;
    CVerticalMeasureLayoutObject* m_pLayoutB = nullptr;
};

// The mark of a layout decision on a column: a page break, a system break, a measure
// kept with the previous one, a system kept with the previous one.
class CVerticalMeasureLayoutObject : public CNotation {
    DECLARE_DYNAMIC(CVerticalMeasureLayoutObject)
public:
    enum Kind { kPageBreak = 1, kSystemBreak = 2, kKeepMeasure = 3, kKeepSystem = 4 };

    explicit CVerticalMeasureLayoutObject(CVerticalMeasure* pColumn, int nKind = 0)
        : m_pColumn(pColumn), m_nKind(nKind) {}

    CNotation* GetParent() const override;
    // Breaks span the system from its left edge: minus the column's x; keeps (0, 0).
    POINT GetOffset() const override;
    // With removeFromParent the column forgets the object first.
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    // Empty unless the score shows layout marks. Breaks: the label's height above the
    // line, as wide as the column; a kept measure: glyph 202 right by a staff step and up
    // 128; a kept system: glyphs 202 and 201 side by side.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // Only while the score shows layout marks: a break's label centred over the column
    // between two lines (dashed for a page break, dotted for a system break); a keep's
    // glyph.
    void Draw(CDurevaDC* pDC) override;
    const char* GetTypeName() const override { return "Layout Mark"; }
    int GetMeasureNumber() const override;
    CNotationPtr* CreateNotationPtr() override;
    // Deleting the mark clears the setting it shows on its conductor measure for the
    // song's current arrangement (undoably).
    void OnUnlink() override;

    CVerticalMeasure* GetColumn() const { return m_pColumn; }
    void ClearColumn() { m_pColumn = nullptr; }
    int GetKind() const { return m_nKind; }
    void SetKind(int nKind) { m_nKind = nKind; }

private:
    CVerticalMeasure* m_pColumn;
    int m_nKind;
};

// Measure columns: the measure number.
class CVerticalMeasurePtr : public CNotationPtr {
public:
    explicit CVerticalMeasurePtr(const CVerticalMeasure* pColumn);
    CNotationPtr* Clone() const override { return new CVerticalMeasurePtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nMeasure = 0;

protected:
    CNotation* Find() const override;
};

// Layout marks: the measure number and whether the mark is the column's second one (the
// kept system) or its first (a break or a kept measure).
class CVerticalMeasureLayoutObjectPtr : public CNotationPtr {
public:
    explicit CVerticalMeasureLayoutObjectPtr(const CVerticalMeasureLayoutObject* pMark);
    CNotationPtr* Clone() const override { return new CVerticalMeasureLayoutObjectPtr(*this); }
    CNotation* Resolve(BOOL bUseCache) override { return ResolveBy(bUseCache); }
    BOOL IsEqual(const CNotationPtr* pOther) const override;
    const CRuntimeClass* GetTargetClass() const override;

    int m_nMeasure = 0;
    BOOL m_bSecond = FALSE;

protected:
    CNotation* Find() const override;
};

} // namespace QV
