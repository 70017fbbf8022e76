// A note head: one note of a chord, showing the note's engraving record. Pitch, velocity,
// voice and the performed times are read through the engraving from the note's events; the
// head keeps only what the engraving passes decide for display (staff position, accidental,
// dots, column, ties, hidden). A continuation under a tie may have no engraving of its own
// and answers with the one of the nearest earlier note of its tie chain.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <string>

class CUndoManager;

namespace QV {

class CChord;
class CEngraveNote;
class CEngraveOrnament;
class CEventNoteOn;
class CNotationWindow;
class CPage;
class CTie;

// Accidental codes of a note head (GetAccidentalKind and IsAccidental in Notedefs.h).
enum AccidentalCode : int {
    kAccSharp = 1,
    kAccDoubleSharp = 2,
    kAccNatural = 3,
    kAccFlat = 4,
    kAccDoubleFlat = 5,
    kAccCautionary = 8,
    kAccNone = 16,
};

// The walk of HighlightTieChain.
struct TIEHIGHLIGHTINFO {
    DWORD dwMask = 0;
    BOOL bClear = FALSE;
    BOOL bInvalidate = FALSE;
    CDurevaDC* pDC = nullptr;
    CNotationWindow* pWnd = nullptr;
};

class CNoteHead : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(CNoteHead)
public:
    static constexpr int kShapeNotSet = 13107;
    static constexpr int kBarMargin = 320;
    static constexpr DWORD kBarLightGreen = 0x80FF80;
    static constexpr DWORD kBarLightBlue = 0xFFC0C0;
    static constexpr DWORD kBarWhite = 0xFFFFFF;
    static constexpr DWORD kBarYellow = 0x00FFFF;
    static constexpr DWORD kBarPaleOutline = 0x8080C0;
    static constexpr DWORD kBarRed = 0x0000FF;
    // A velocity of 128 would reach this far (logical units) up and to the right.
    static constexpr int kStalkReach = 192;

    CNoteHead() = default;
    // A head without engraving, of a pitch given (placeholders and tests); joins the chord.
    CNoteHead(CChord* pChord, int nPitch);
    // Links the note engraving both ways and joins the chord's note heads by pitch.
    CNoteHead(CChord* pChord, int nStaffPosition, int nPitch, CEngraveNote* pEngrave);
    ~CNoteHead() override;

    // ---- Notation slots
    CNotationPtr* CreateNotationPtr() override;
    const char* GetTypeName() const override { return "Note"; }
    CNotation* GetParent() const override;
    POINT GetOffset() const override { return m_offset; }
    // Extended: the head glyph alone; else the outline with the performance bar. A
    // rectangle set by hand stands for it while it is not empty.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void OnUnlink() override;
    void SetEngrave(CEngrave* pEngrave) override;
    // The own engraving, else the nearest one up the incoming ties.
    CEngrave* GetEngrave() const override;
    void Draw(CDurevaDC* pDC) override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    CEventNoteOn* GetPerformanceEvent() const;
    virtual BOOL HighlightTieChain(const TIEHIGHLIGHTINFO& info);

    // ---- Accessors
    CChord* GetChord() const { return m_pChord; }
    CEngraveNote* GetEngraveNote() const;
    CEngraveNote* GetOwnEngraveNote() const { return m_pEngrave; }
    int GetPitch() const;
    int GetVelocity() const;
    void SetVelocity(int nVelocity);
    int GetReleaseVelocity() const;
    void SetReleaseVelocity(int nVelocity);
    int GetAttackTime() const;
    int GetReleaseTime() const;
    int GetVoice() const;
    // Where the note ends as written.
    CLocation GetEngraveLocation() const;
    // The note's release from its engraving record, else the one given.
    CLocation GetEndLocation() const;
    BOOL IsPerformedEdited() const;
    void SetPerformedEditedMark(CUndoManager* pUndo, BOOL bMark);
    CEngraveOrnament* FindOrnamentCoveringNote() const;
    // Pitch plus octave shift, less the displayed transposition, clamped to 0..127.
    int GetWrittenPitch() const;
    // Letter of the staff position under the chord's clef, and the accidental kind.
    void GetNoteName(char* pLetter, int* pAccidental) const;
    BOOL IsDisplacedInSecond() const;
    BOOL IsMelodyNote() const;
    void GetLocation(CLocation* pLocation) const;
    CLocation GetLocation() const { return GetLocationByValue(); }
    CLocation GetLocationByValue() const;
    CLocation GetShiftedLocation() const;
    CLocation GetTieChainEndLocation() const;
    int GetStaffPosition() const { return m_nStaffStep; }
    int GetAccidental() const { return m_nAccidental; }
    void SetAccidental(int nCode) { m_nAccidental = nCode; }
    void SetDotOffsets(int x, int y) {
        m_nDotX = x;
        m_nDotY = y;
    }
    void GetDotOffsets(int* pX, int* pY) const {
        *pX = m_nDotX;
        *pY = m_nDotY;
    }
    void SetAccidentalOffset(int x) { m_nAccidentalX = x; }
    void SetDotXOffset(int x) { m_nDotX = x; }
    void SetDotYOffset(int y) { m_nDotY = y; }
    int GetHeadShape() const;
    void SetHeadShape(int nShape);
    // The head glyph of the shape.
    BYTE GetHeadGlyph() const;
    // The cautionary form of the accidental when the record asks for it.
    void ApplyCautionaryAccidental();
    BOOL IsCautionaryAccidental() const;
    void SetCautionaryAccidental(BOOL bOn);
    // The user's spelling of the note on a scale step (0 the key's tonic letter .. 6), kept
    // by the note and the pieces of its note-on (undoable); the spelling pass applies it.
    void SetSpelling(int nScaleStep);
    void ClearSpelling();
    // The spelling kept, FALSE when none; bFixed for a scale step the user set, else an
    // enharmonic direction (+1 or -1 one letter, +2 or -2 two).
    BOOL GetSpelling(int* pnSpelling, BOOL* pbFixed) const;
    int GetDisplayState(CDurevaDC* pDC) const;
    // The bar of the performed times, relative to the chord's absolute position.
    BOOL GetPerformanceRect(CDurevaDC* pDC, RECT* pRect) const;
    // "pitch %i at %s in track %s"
    void FormatDescription(std::string* pText) const;
    void GetTiedDuration(BOOL bAsDurevad, int* pOwn, int* pBefore, int* pAfter) const;

    // ---- Pitch edits
    // "Change Pitch" around SetPitchInTransaction.
    BOOL ChangePitch(int nPitch, BOOL bWrittenPitch);
    // Refuses a pitch outside 0..127 (after the transposition for a written pitch) with
    // the engine's last error and nothing changed.
    BOOL SetPitchInTransaction(CUndoManager* pUndo, int nPitch, BOOL bWrittenPitch);

    // ---- Time, track and record edits (NoteHd2.cpp). Each is a transaction of its own
    // (merged into a running command); a refusal leaves the song as it was, with the
    // engine's last error set.
    static constexpr int kErrorGraceAttack = 2402;
    static constexpr int kErrorGraceAttackBefore = 2403;
    static constexpr int kErrorOrnamentFirst = 2404;
    static constexpr int kErrorDoubleTremolo = 2405;
    static constexpr int kErrorGraceToTrack = 2410;
    static constexpr int kErrorAttackPastRelease = 10100;
    // Grace notes, arpeggiated chords and double tremolos keep their attack and length.
    BOOL CanChangeAttackOrDuration() const;
    // The played attack (release) tick; the note becomes performed-edited.
    BOOL SetAsPerformedAttack(int nTick);
    BOOL SetAsPerformedRelease(int nTick);
    // Mode 0: the written length only; 1: the played release follows unless the note is
    // performed-edited; 2: both, and the mark is cleared.
    BOOL ChangeDuration(int nTicks, int nMode, BOOL bAddGraceShift);
    // The written attack moved by the shift, the written release by the delta; the note
    // is made again at its new place. Modes as ChangeDuration.
    BOOL ShiftAttack(int nShiftTicks, int nDurationDeltaTicks, int nMode, BOOL bRetimeFromNotation,
                     BOOL bCarryArticulation, BOOL bCarryLyric);
    // The notes of the tie chain, last first, made again in the track and taken out of this.
    BOOL MoveToTrack(CTrack* pTarget);
    BOOL SetFingerPosition(int nHorizontal, int nVertical);
    // One letter up (direction > 0) or down, two letters for 2 and -2: the staff position
    // and the accidental kind of the new spelling; FALSE when there is none.
    static BOOL RespellEnharmonic(int nPitch, int nDirection, int* pStaffPosition,
                                  int* pAccidental);

    // ---- Ties
    CTie* GetOutgoingTie() const { return m_pOutgoingTie; }
    void SetOutgoingTie(CTie* pTie) { m_pOutgoingTie = pTie; }
    CTie* GetIncomingTie() const { return m_pIncomingTie; }
    void SetIncomingTie(CTie* pTie) { m_pIncomingTie = pTie; }
    CNoteHead* GetTiedFromNoteHead() const;
    CNoteHead* GetTiedToNoteHead() const;
    CNoteHead* GetFirstOfTieChain() const;
    CNoteHead* GetLastOfTieChain() const;
    CNoteHead* FindTieChainNoteAt(const CLocation& location) const;
    CTie* FindTieEndingAfter(const CLocation& location) const;
    void SetHighlightWithTies(DWORD mask, BOOL bClear, CDurevaDC* pDC, CNotationWindow* pWnd,
                              BOOL bInvalidate, BOOL bAlsoChord);
    void UnlinkEngraveNote();
    // "Add Tie": the other (earlier) note goes on into this one; the tie ending here is
    // selected in place of the two notes when ties may be selected.
    void AddTieTo(CNoteHead* pOther, BOOL bFlag);
    // Draws the notes of the chain (with their chords when asked) and its ties that lie on
    // the page, at their places.
    void DrawTieChainOnPage(CDurevaDC* pDC, CPage* pPage, BOOL bWithChord);
    // Whether the context shows velocity stalks.
    static BOOL ShowsVelocities(const CDurevaDC* pDC);
    // The stalk from the head's centre, velocity x 192 / 128 up and to the right.
    void GetVelocityStalk(CDurevaDC* pDC, POINT* pFrom, POINT* pTo) const;

    // ---- Fields (set by the engraving passes)
    POINT m_offset{0, 0};
    RECT m_rect{0, 0, 0, 0};
    CLocation m_endLocation;
    CChord* m_pChord = nullptr;
    int m_nStaffStep = 0; // staff position: half staff spaces below the top line
    int m_nAccidental = kAccNone;
    int m_nAccidentalX = 0;
    int m_nDotX = 0;
    int m_nDotY = 0;
    int m_bLeftColumn = 0;
    int m_nOctaveShift = 0;
    int m_bHiddenHead = 0;
    // While set, neither the note-on nor the note-off queues the note's release.
    int m_bHoldsRelease = 0;

private:
    // Both ties forget this head.
    void DetachTies();
    // The bar filled in the colour of the state and the flags, or its outline.
    void DrawPerformanceBar(CDurevaDC* pDC, const RECT& bar, int nState, BOOL bFill);
    void DrawVelocityStalk(CDurevaDC* pDC);

    int m_nPitch = 0;
    CEngraveNote* m_pEngrave = nullptr;
    CTie* m_pOutgoingTie = nullptr;
    CTie* m_pIncomingTie = nullptr;
};

// The letter of a staff position under a clef ('A'..'G'), ' ' for percussion and no clef.
char NoteLetterOfPosition(int nClef, int nStaffPosition);

} // namespace QV
