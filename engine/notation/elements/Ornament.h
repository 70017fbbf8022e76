// The sign of an ornament on its chord: a trill (with its wavy line, drawn again on each
// system it reaches), a turn, a mordent, or the wave of an arpeggio left of the chord. The
// ornament's notes are performed as real notes of the track; its engraving record owns
// them, and the engraving run makes these signs while it builds the measure's chords.
#pragma once

#include "engine/notation/tree/NOTNPTR.h"
#include "engine/notation/tree/Notation.h"

#include <vector>

class CUndoManager;

namespace QV {

class CChord;
class CEngraveOrnament;
class CLocation;
class CPlaybackQueue;
class CTrack;

class COrnament : public CNotationLinkedToEngrave {
    DECLARE_DYNAMIC(COrnament)
public:
    // Links the record and becomes the chord's ornament (either may be null: a sign placed
    // by hand).
    COrnament(CChord* pChord, CEngraveOrnament* pEngrave);
    COrnament() = default;
    ~COrnament() override;

    POINT GetOffset() const override { return POINT{0, 0}; }
    CNotation* GetParent() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void SetEngrave(CEngrave* pEngrave) override;
    CEngrave* GetEngrave() const override { return m_pEngrave; }
    const char* GetTypeName() const override { return "Ornament"; }
    void OnUnlink() override;
    CNotationPtr* CreateNotationPtr() override;

    // ---- Own operations
    virtual int GetToolOptionA() const { return 0; }
    virtual int GetToolOptionB() const { return 1; }
    // The music-font character of the sign (0: none).
    virtual int GetSymbolGlyph() const { return 0; }
    // The room between the chord's top and the sign.
    virtual int GetSymbolGap() const { return 32; }

    CChord* GetChord() const { return m_pChord; }
    CEngraveOrnament* GetOrnamentEngrave() const;
    int GetOrnamentCode() const;
    BOOL GetOrnamentAccidentals(BOOL& bShownAbove, BOOL& bShownBelow, int& nUpper,
                                int& nLower) const;
    void SetOrnamentAccidentals(CUndoManager* pUndo, int nUpper, int nLower, BOOL bRebuild);
    void GetStartLocation(CLocation& location) const;
    void GetEndLocation(CLocation& location, BOOL& bIncluded) const;
    // The top-left of the sign's ink, relative to the chord: at least half a staff space
    // above the top line, above the chord's top and above the arc of a tie on its first
    // note.
    POINT GetSymbolPosition(CDurevaDC* pDC) const;

    // The earliest start and latest end of the ornament's performance notes, in ticks of
    // the song (a sign without a record: the two fields below).
    virtual void GetPerformanceRange(int& nStart, int& nEnd) const;
    // Lights the sign over its performed range, moved by the tick offset, on the playback
    // queue of the track's staff; outside the lower voice the chord's first note head is lit
    // with it.
    void AddPlaybackHighlights(CPlaybackQueue* pQueue, CTrack* pTrack, int nTickOffset);
    // The sign goes with its performance notes: the ornamented note stays as one plain
    // note. The record removes itself (undoably), then the sign lets go of it.
    virtual void DeleteWithPerformance(CUndoManager* pUndo);

    int m_nPerformanceStart = 0;
    int m_nPerformanceEnd = 0;

protected:
    // The baseline the drawing context draws the glyph from, for the ink's top at y.
    int GlyphBaseline(CDurevaDC* pDC, int nGlyph, int y) const;

    CChord* m_pChord = nullptr;

private:
    CEngrave* m_pEngrave = nullptr;
};

class CTrill : public COrnament {
    DECLARE_DYNAMIC(CTrill)
public:
    CTrill(CChord* pChord, CEngraveOrnament* pEngrave);

    const char* GetTypeName() const override;
    int GetToolOptionA() const override { return 1; }
    int GetSymbolGlyph() const override { return 179; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    void Draw(CDurevaDC* pDC) override;

    BOOL HasWavyLine() const;
    void SetWavyLine(CUndoManager* pUndo, BOOL bWavy);
    // False at the chord where the trill starts; elsewhere whether the chord's measure is
    // the first of its system (the trill goes on there from the system before).
    BOOL IsContinuation() const;
    // Whether this chord draws the trill: its start, and the first chord of each later
    // system.
    BOOL IsDrawn() const;
    // The length drawn: to where the chord's sounding ends in its system, at least the
    // drawing context's shortest trill.
    int GetLength(CDurevaDC* pDC) const;

private:
    int UpperAccidental() const;
    // The parts the trill draws here: its wave, its sign and its accidental.
    void GetRects(CDurevaDC* pDC, std::vector<RECT>& rects) const;
};

class CMordent : public COrnament {
    DECLARE_DYNAMIC(CMordent)
public:
    CMordent(CChord* pChord, CEngraveOrnament* pEngrave);

    const char* GetTypeName() const override { return "Mordent"; }
    int GetToolOptionA() const override { return 1; }
    int GetSymbolGlyph() const override { return GetOrnamentCode() == 6 ? 181 : 182; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void Draw(CDurevaDC* pDC) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode);

    // The accidentals above and below the sign (16: none).
    void GetShownAccidentals(int& nAbove, int& nBelow) const;
};

class CTurn : public COrnament {
    DECLARE_DYNAMIC(CTurn)
public:
    CTurn(CChord* pChord, CEngraveOrnament* pEngrave);

    const char* GetTypeName() const override { return "Turn"; }
    int GetToolOptionA() const override { return 1; }
    int GetSymbolGlyph() const override { return 180; }
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL AccumulateSide(CAccumulateSide* pInfo) override;
    void Draw(CDurevaDC* pDC) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode);

    // How far a turn between notes (code 5) stands right of its chord: min(3 head widths,
    // the room to the chord's end less the glyph) when drawn, the max for kind-3 side
    // queries.
    int GetShift(CDurevaDC* pDC, bool bWidest) const;

private:
    void GetShownAccidentals(int& nAbove, int& nBelow) const;
};

class CArpeggio : public COrnament {
    DECLARE_DYNAMIC(CArpeggio)
public:
    CArpeggio(CChord* pChord, CEngraveOrnament* pEngrave);

    const char* GetTypeName() const override { return "Arpeggio"; }
    int GetToolOptionB() const override { return 0; }
    // The strip left of the chord's heads and accidentals that the wave fills.
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    void Draw(CDurevaDC* pDC) override;
    void SetOrnamentCode(CUndoManager* pUndo, int nCode);
};

// An ornament sign's locator: its chord's staff, measure, time and voice, and the sign's
// class; it finds nothing when the chord now carries a sign of another class.
class COrnamentPtr : public CChordPtr {
public:
    explicit COrnamentPtr(const COrnament* pOrnament);
    CNotationPtr* Clone() const override { return new COrnamentPtr(*this); }
    const CRuntimeClass* GetTargetClass() const override { return m_pClass; }

    const CRuntimeClass* m_pClass = nullptr;

protected:
    CNotation* Find() const override;
};

} // namespace QV
