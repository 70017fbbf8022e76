// Chords and rests: the objects of a voice at one moment of a staff measure. A chord owns
// its note heads (highest first), its articulation and its ornament, and carries the stem,
// flags, dots, beam and tuplet links and the tremolo of its notes.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"

#include <string>
#include <vector>

namespace QV {

class CArticulation;
class CBeam;
class CBeamNode;
class CChordCell;
class CEngraveGraceNoteGroup;
class CMeasure;
class CNotationRuntimeClassList;
class CNotationWindow;
class CNoteHead;
class COrnament;
class CStaff;
class CTrack;
class CTrackMeasureSlice;
class CTuplet;
class CVerticalMeasure;
class CVerticalSlice;

// Invalidates the object's absolute rectangle, in device units grown by 1, in the window.
void InvalidateObject(const CNotation* pObject, CDurevaDC* pDC, CNotationWindow* pWnd);

class CChord : public CNotation {
    DECLARE_DYNAMIC(CChord)
public:
    // Kinds of chord.
    enum Kind {
        kKindNone = 0,
        kKindOrdinary = 1,
        kKindAfterGrace = 2,
        kKindGraceAfter = 3,
        kKindGraceBefore = 4
    };
    static constexpr int kDefaultNoteHeadKind = 4;
    static constexpr int kDefaultClef = 1377;
    static constexpr int kNoTremolo = 1;
    static constexpr int kTremoloStrokes = 10;
    static constexpr int kTremoloBetween = 11;
    static constexpr int kErrorIrregularCollapse = 18227;
    // A pitch outside the MIDI note range was asked for.
    static constexpr int kErrorPitchRange = 18228;

    // Voice 3 (any), no cell, no note heads.
    CChord();
    // Joins the head of the cell's chord list.
    CChord(CChordCell* pCell, int nVoice);
    ~CChord() override;

    // ---- Notation slots
    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Chord"; }
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    // The outline of the chord and its descendants; a rectangle set by hand (placeholders
    // built without engraving) stands for it while it is not empty.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    RECT GetAbsoluteRect(CDurevaDC* pDC) const override;
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void OnUnlink() override;
    void ClearChildLinks() override;
    void Draw(CDurevaDC* pDC) override;
    int GetMeasureNumber() const override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;

    // ---- Own virtual operations
    // Logical x of the stem relative to the measure (slice x plus the stem offset).
    virtual int GetStemX(CDurevaDC* pDC) const;
    // The same in zoomed units, each term zoomed and truncated on its own.
    virtual int GetZoomedStemX(CDurevaDC* pDC) const;
    virtual void GetVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, BOOL bWithArticulation,
                                   BOOL bWithFingering, int* pTop, int* pBottom, int* pExtraAbove,
                                   int* pExtraBelow) const;
    virtual BOOL IsRest() const { return FALSE; }
    // The chord's tie setting; values other than 0 and 1 are explicit.
    virtual int GetTieDirection(bool bInherit) const;

    // ---- Location and time
    CChordCell* GetCell() const { return m_pCell; }
    CMeasure* GetMeasure() const;
    CStaff* GetStaff() const;
    CVerticalSlice* GetSlice() const;
    CVerticalMeasure* GetVerticalMeasure() const;
    TIMEVALUE GetTime() const;
    // The measure number of the slice's vertical measure when -1 is given.
    void GetLocation(CLocation* pLocation, int nMeasureNumber = -1) const;
    CLocation GetLocation() const { return GetLocationByValue(); }
    CLocation GetLocationByValue() const;
    TIMEVALUE GetShiftedTime() const;
    CLocation GetShiftedLocation() const;
    // Where the chord's time ends: the location plus the span, in the measure's meter.
    CLocation GetOffsetLocation() const;
    // The track-measure slice at the chord's location (never made), or null.
    CTrackMeasureSlice* GetTrackMeasureSlice() const;
    int GetVoice() const { return m_nVoice; }

    // ---- Note heads (highest pitch first; equal pitches in insertion order)
    CNoteHead* GetFirstNoteHead() const { return m_heads.empty() ? nullptr : m_heads.front(); }
    CNoteHead* GetLastNoteHead() const { return m_heads.empty() ? nullptr : m_heads.back(); }
    int GetNoteHeadCount() const { return static_cast<int>(m_heads.size()); }
    void InsertNoteHead(CNoteHead* pHead, int nPitch);
    void AddNoteHead(CNoteHead* pHead);
    void RemoveNoteHead(CNoteHead* pHead);
    const std::vector<CNoteHead*>& GetNoteHeads() const { return m_heads; }
    BOOL HasNoteHeads() const { return !m_heads.empty(); }
    // The first note head whose pitch is the byte's.
    CNoteHead* FindNoteHeadByPitch(int nPitch) const;
    CNoteHead* FindNoteHead(int nPitch) const { return FindNoteHeadByPitch(nPitch); }
    // Not a rest, and some note head without an incoming tie.
    BOOL HasNewAttack() const;
    void DeleteNoteHeadEngravings();

    // ---- Links
    // Replaces (and deletes) an articulation.
    void AddArticulation(CArticulation* pArticulation);
    void SetArticulation(CArticulation* p) { m_pArticulation = p; }
    CArticulation* GetArticulation() const { return m_pArticulation; }
    // The marks of the articulation record of the chord's voice at its place (Articult.cpp):
    // a kind is added (made with its record when there is none; with two kinds the larger
    // code first, a third replacing the second), removed, or made the only one.
    void SetArticulation(int nKind, int nPlacementFlag);
    void RemoveArticulationKind(int nKind);
    void ReplaceArticulation(int nKind, int nPlacementFlag);
    void SetOrnament(COrnament* pOrnament, BOOL bKeepOld);
    COrnament* GetOrnament() const { return m_pOrnament; }
    // The beam of the beam node, or null.
    CBeam* GetBeam() const;
    CBeamNode* GetBeamNode() const { return m_pBeamNode; }
    CTuplet* GetTuplet() const { return m_pTuplet; }

    // ---- Values
    int GetSpan() const { return m_nSpan; }
    void SetTickOffset(int nSpan) { m_nSpan = nSpan; }
    // Sets the span so that the durevad duration becomes the one given.
    void SetTickOffsetFromDuration(int nDuration);
    // Span plus grace ticks after minus the grace shift: the written length.
    int GetDurevadDuration() const { return m_nSpan + m_nGraceTicksAfter - m_nGraceShift; }
    int GetDurationTicks() const { return GetDurevadDuration(); }
    int GetNoteValue() const { return m_nNoteValue; }
    void SetNoteValue(int nValue) { m_nNoteValue = nValue; }
    int GetFlagCount(BOOL bPerBeam) const;
    int GetStemDirection() const { return m_nStemDirection; }
    BOOL IsStemUp() const { return m_nStemDirection == 1; }
    // Also stores the direction in the grace-note group's record.
    void SetStemDirection(int nDirection);
    int GetGraceGroupValue() const;
    // Beam count and stem direction to the grace-note group's record.
    void SetGraceGroupValues(int nBeamCount, int nStemDirection);
    BOOL IsGrace() const { return m_nKind == kKindGraceAfter || m_nKind == kKindGraceBefore; }
    BOOL DrawsGraceSlash() const;
    int GetBeamNodeLeftCount() const;
    int GetBeamNodeRightCount() const;
    // The context's display state, state 4 resolved for the chord.
    int GetDisplayState(CDurevaDC* pDC) const;
    int GetTremoloKind(BOOL bFollowTies) const;
    // One line per note head, top first: letter and accidental.
    void FormatNoteNames(std::string* pText) const;
    // The stem end: the beam node's when beamed, else the chord's own.
    int GetStemEnd() const;
    // How far the stem may reach once its beam is laid out: the most extreme stem end of the
    // beam's chords (the chord's own end without a beam).
    int GetBeamReachOfStem() const;

    // ---- Edits
    // "Change Pitch" on every note head; all or nothing.
    BOOL TransposeBy(int nSemitones);
    // The collapsed duration (0: none), and the chord tied to.
    int GetCollapsedTieDuration(CChord** ppTiedChord) const;
    BOOL CollapseTie();
    void InvalidateSliceVoice();
    int GetDurationOverride() const;
    void SetHighlight(DWORD mask, BOOL bClear, CDurevaDC* pDC, CNotationWindow* pWnd,
                      BOOL bInvalidate);
    void GetArticulationRect(RECT* pRect, CDurevaDC* pDC, BOOL bFromRecord) const;
    int GetTieRightExtent(CDurevaDC* pDC) const;
    // Each tie that starts at a head of the chord, as the horizontal profiles see it: a
    // segment over the head's height that reaches the tie's least length past the head's
    // right edge (the chord at dx, dy of the outline's origin).
    void AddTieReaches(CDurevaDC* pDC, CBlockRegion& outline, int dx, int dy) const;
    // The x (absolute) where the chord's time ends, with its tied notes unless
    // bOwnSpanOnly, kept inside the chord's system unless bAnyMeasure.
    int GetEndX(CDurevaDC* pDC, BOOL bOwnSpanOnly, BOOL bAnyMeasure) const;
    // The chord of the principal of the grace-note group of the chord's slice, or null.
    CChord* GetGracePrincipalChord() const;
    // A grace chord after its main chord: that chord and the group's start and end.
    BOOL GetGraceAfterContext(CChord** ppChord, CLocation* pStart, CLocation* pEnd) const;
    // The fingering cell at the chord's time in its measure, or null.
    CNotation* FindFingering() const;
    // The chord that follows in the voice when it is a rest, else null.
    CChord* GetFollowingRest() const;
    // The chord's notes are written on over the rests that follow it in its voice, one
    // rest after the other while the chord, from its start, stays within nMetricUnit ticks
    // (0: no limit); the rests beyond stay. Only the written times change: the notes sound
    // as they did. The end of the last rest taken goes to pRestsEnd; TRUE when a note was
    // lengthened.
    BOOL LengthenOverFollowingRests(int nMetricUnit, CLocation* pRestsEnd);
    // The pitch byte of every note head, top first.
    void AppendPitches(std::vector<BYTE>* pList) const;
    static void AddChildClasses(CNotationRuntimeClassList* pList);

    // ---- Drawing pieces
    void DrawLedgerLines(CDurevaDC* pDC);
    // The strokes of a tremolo on the chord's own stem, when its record is there.
    void DrawTremoloStrokes(CDurevaDC* pDC, const DWORD* pFlags);
    // The y (logical) the strokes of a tremolo on the chord's own stem are centred at; FALSE
    // when the chord draws none.
    BOOL GetTremoloStrokesY(CDurevaDC* pDC, int* pY) const;
    // The staff positions of the ledger lines, in drawing order.
    std::vector<int> GetLedgerLinePositions() const;
    // The union of the ledger lines' rectangles; FALSE when there are none.
    BOOL GetLedgerLinesRect(CDurevaDC* pDC, RECT* pRect) const;
    // The head x scaled by the horizontal zoom.
    int GetZoomedHeadX(CDurevaDC* pDC) const;

    // ---- Fields (set by the engraving passes)
    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};
    CTuplet* m_pTuplet = nullptr;
    CChord* m_pNextInTuplet = nullptr;
    CBeamNode* m_pBeamNode = nullptr;
    CArticulation* m_pArticulation = nullptr;
    COrnament* m_pOrnament = nullptr;
    int m_nStemDirection = 0;
    int m_nNoteHeadX = 0;
    int m_nStemEndY = 0;
    int m_nNoteHeadKind = kDefaultNoteHeadKind;
    int m_nDots = 0;
    int m_nNoteValue = 0;
    int m_nSpan = -1;
    int m_nGraceTicksAfter = 0;
    int m_nGraceShift = 0;
    int m_nKind = kKindNone;
    CEngraveGraceNoteGroup* m_pGraceGroup = nullptr;
    int m_nTremoloKind = kNoTremolo;
    int m_nBeamTieWord = 0; // read by the beam and tie pass
    int m_nSecondOfTremolo = 0;
    BYTE m_nTremoloStrokes = 0;
    int m_nClef = kDefaultClef;
    int m_nTieDirection = 0;

protected:
    CChordCell* m_pCell = nullptr;
    int m_nVoice = 3;
    std::vector<CNoteHead*> m_heads;

private:
    void InitFields();
    // The hook of the chord's tuplet bracket beside the chord, added to a left or right side.
    void AddTupletHook(CAccumulateSide* pInfo) const;
    // A head where a tie starts: its rectangle and the x the tie reaches at its least length.
    struct TieStart {
        RECT head;
        int nReach;
    };
    std::vector<TieStart> GetTieStarts(CDurevaDC* pDC) const;
};

// A rest: a chord without note heads, with a staff position and, for a rest that fills
// its measure, the whole-measure flag (drawn centred, or as the multi-measure rest of a
// collapsed group).
class CRest : public CChord {
    DECLARE_DYNAMIC(CRest)
public:
    // Whole-measure flag only.
    CRest() = default;
    // The staff type less 2, three positions higher for voice 1 and lower for voice 2.
    CRest(CChordCell* pCell, int nVoice);

    BOOL IsRest() const override { return TRUE; }
    const char* GetTypeName() const override { return "Rest"; }
    CNotationPtr* CreateNotationPtr() override;
    // Empty for a hidden rest.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    // Lengthens the notes of the chord before it over the rest, then as a chord.
    void OnUnlink() override;
    void Draw(CDurevaDC* pDC) override;
    // The glyph's rectangle, unless hidden or a whole-measure rest.
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;

    // The rest glyph's rectangle (the whole rest's for a whole-measure rest when bWhole).
    RECT GetRestRect(CDurevaDC* pDC, BOOL bWhole) const;
    // The rest's top and bottom; with bClampToStaff at least the staff's.
    void GetRestVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, int& nTop, int& nBottom) const;
    // The glyph's top and bottom (a tuplet's bracket and a mark keep clear of them), with
    // bClampToStaff at least the staff's; nothing reaches beyond them.
    void GetVerticalExtent(CDurevaDC* pDC, BOOL bClampToStaff, BOOL bWithArticulation,
                           BOOL bWithFingering, int* pTop, int* pBottom, int* pExtraAbove,
                           int* pExtraBelow) const override;
    // "Hide Rest" and "Unhide Rest": the hidden-rest value of the rest's slice voice (made
    // when missing), undoably; FALSE when there is no slice voice to hold it.
    BOOL SetHidden(BOOL bHidden);
    // The slice voice's hidden-rest value (0 without a slice voice; none is made).
    BOOL IsHidden() const;
    // Where the silence ends: the location plus the span, possibly in a later measure.
    CLocation GetEndLocation() const;
    // The left edge of a whole-measure rest drawn centred, relative to the rest's x.
    int GetCentredOffset(CDurevaDC* pDC) const;

    // "Add Rest": the voice of the track falls silent for the ticks from the location on,
    // in one transaction (of the song's manager, else of a manager of its own). FALSE,
    // with everything as before, when the song refuses it. A tuplet rest makes its zone
    // that tuplet where the voice has none there.
    static BOOL AddRest(CTrack* pTrack, const CLocation& location, int nDurationTicks, int nVoice,
                        int nTuplet = 0);

    int m_nStaffPosition = 0;
    int m_bWholeMeasure = 0;
    CLocation m_endLocation; // where no measure is known (hand-built trees)

private:
    // A collapsed multi-measure rest's bar ends (left and right x) and the x of its count
    // text, from the staff measure's origin; FALSE without a measure.
    BOOL GetMultiMeasureRestBar(CDurevaDC* pDC, int& nLeft, int& nRight) const;
    // The group's measure count that the rest shows above the staff.
    int GetMultiMeasureRestCount() const;
    void DrawMultiMeasureRest(CDurevaDC* pDC) const;
};

} // namespace QV
