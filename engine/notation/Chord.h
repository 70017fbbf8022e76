// Chords and rests: the objects of a voice at one moment of a staff measure. A chord owns
// its note heads (highest first), its articulation and its ornament, and carries the stem,
// flags, dots, beam and tuplet links and the tremolo of its notes.
#pragma once

#include "engine/notation/Notation.h"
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
class CTrackMeasureSlice;
class CTuplet;
class CVerticalMeasure;
class CVerticalSlice;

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
    void SetOrnament(COrnament* pOrnament, BOOL bKeepOld);
    COrnament* GetOrnament() const { return m_pOrnament; }
    CBeam* GetBeam() const { return m_pBeam; }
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
    void SetGraceGroupValues(int a, int b);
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
    // The chord that follows in the voice when it is a rest, else null.
    CChord* GetFollowingRest() const;
    // The pitch byte of every note head, top first.
    void AppendPitches(std::vector<BYTE>* pList) const;
    static void AddChildClasses(CNotationRuntimeClassList* pList);

    // ---- Drawing pieces
    void DrawLedgerLines(CDurevaDC* pDC);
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
    CBeam* m_pBeam = nullptr;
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
};

class CRest : public CChord {
    DECLARE_DYNAMIC(CRest)
public:
    CRest(CChordCell* pCell, int nVoice) : CChord(pCell, nVoice) {}
    BOOL IsRest() const override { return TRUE; }
    const char* GetTypeName() const override { return "Rest"; }
    CNotationPtr* CreateNotationPtr() override;
    CLocation GetEndLocation() const { return m_endLocation; }

    CLocation m_endLocation;
};

} // namespace QV
