// One staff's part of one measure column: its cells in seventeen rows (each in time
// order), and the beams, ties and tuplets it owns. It answers the musical context of the measure
// (clef, key, meter, octave lines), maps staff steps to pitches and times to x, and
// decides whether the measure begins with a clef and a key signature. Its descendants may
// lie outside its own rectangle.
#pragma once

#include "engine/notation/tree/Notation.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"

#include <vector>

class CUndoManager;

namespace QV {

class CBeam;
class CCell;
class CChord;
class CClef;
class CConductor;
class CConductorMeasure;
class CKeySig;
class CMeter;
class CStaff;
class CSystem;
class CRest;
class CTie;
class CTrackMeasure;
class CTuplet;
class CTupletList;
class CVerticalMeasure;
class CVerticalSlice;

// The pitch of a staff step (0 the top line, counting down; negative above the staff)
// under the clef and a key of the given accidental count and kind (1 sharps, else flats).
// The accidental output gets the key's kind when the key alters the step, else 16 (none).
// Clamped to 0..127. An unknown clef code fails the engine's assertion.
int PitchOfStaffPosition(int nClef, int nAccidentals, int nKind, int nStep, int* pAccidental);

class CMeasure : public CNotation {
    DECLARE_DYNAMIC(CMeasure)
public:
    static constexpr int kRowCount = 17;
    static constexpr int kStaffRow = 10;
    CMeasure(CStaff* pStaff, int nMeasure);
    ~CMeasure() override;

    CNotation* GetParent() const override;
    CTrack* GetStaffContext() const override;
    POINT GetOffset() const override;
    RECT GetLocalRect(CDurevaDC* pDC, BOOL bExtended) const override;
    BOOL IsPrintable() const override { return FALSE; }
    // Not through slices: the cells by row; always the beams, ties and tuplets it owns.
    BOOL ListDescendents(CListDescendentInfo* pInfo) override;
    void Delete(BOOL bRemoveFromParent, BOOL bDeleteChildren, BOOL bKeepReused,
                BOOL bNotify) override;
    void ClearChildLinks() override;
    // The staff lines, and the entry tool's grid ruler on the marked measure.
    void Draw(CDurevaDC* pDC) override;
    const char* GetTypeName() const override { return "Measure"; }
    int GetMeasureNumber() const override { return m_nMeasure; }
    CNotationPtr* CreateNotationPtr() override;

    CStaff* GetStaff() const { return m_pStaff; }
    // The repagination worker moves a staff measure onto a staff of another system.
    void SetStaff(CStaff* pStaff) { m_pStaff = pStaff; }
    CSystem* GetSystem() const;
    CVerticalMeasure* GetVerticalMeasure() const;

    // ---- Rows of cells
    // Keeps the row in time order; a new cell goes before the cells of its time.
    void AddCell(CCell* pCell);
    void RemoveCell(CCell* pCell);
    CCell* GetFirstCell(int nRow) const { return m_rows[nRow]; }
    // The first cell of the row at exactly the time (grace offset too) and of the class.
    // Row 1 searches the rows 1 to 16 in turn.
    CCell* FindCellAtTime(int nRow, const TIMEVALUE& time, const CRuntimeClass* pClass) const;
    CClef* FindStartClef() const;
    // The row-10 cell at the time with the grace offset of a clef change.
    CCell* FindRowTenCellAt(int nNumerator, int nDenominator) const;
    CKeySig* FindKeySigCell() const;
    // The chord of the voice in the row-10 chord cell at the time (the cell made with
    // bCreate); without one, with bCreate a new rest or chord, else null. With bLinkSlice the
    // new chord must find its track-measure slice.
    CChord* GetOrCreateChord(const TIMEVALUE& time, int nVoice, bool bRest, int nMeasure,
                             CSystem* pSystem, CUndoManager* pUndo, bool bCreate,
                             bool bLinkSlice);
    // The measure's chords give way to one whole-measure rest of voice 0 at the first beat;
    // the track measure becomes one voice over its whole length.
    CRest* CreateMeasureRest(CUndoManager* pUndo);
    CMeter* FindMeterCell() const;
    BOOL HasLyrics() const { return m_rows[13] != nullptr; }
    BOOL HasNoteChords() const;
    // An empty measure has no lyrics and no chord cell with note heads.
    BOOL IsEmpty() const;

    void AddTie(CTie* pTie);
    void RemoveTie(CTie* pTie);
    void AddBeam(CBeam* pBeam) { m_beams.push_back(pBeam); }
    void RemoveBeam(CBeam* pBeam);
    const std::vector<CTie*>& GetTies() const { return m_ties; }
    const std::vector<CBeam*>& GetBeams() const { return m_beams; }
    // The free texts anchored to the measure: they register themselves and the measure
    // deletes them with itself.
    void AddFreeText(CNotation* pText) { m_freeTexts.push_back(pText); }
    void RemoveFreeText(CNotation* pText);
    const std::vector<CNotation*>& GetFreeTexts() const { return m_freeTexts; }
    // The free text that shows the record, or null.
    CNotation* FindFreeTextOfEngrave(const CEngrave* pEngrave) const;
    // The tuplet list is made by the first tuplet; a tuplet stays until the measure goes.
    void AddTuplet(CTuplet* pTuplet);
    CTupletList* GetTupletList() const { return m_pTuplets; }
    // Every beam of the measure lays itself out (the system's layout calls it).
    void LayoutBeams(CDurevaDC* pDC);
    // Deletes the tuplets, cells, beams and ties: the measure's notation.
    void DeleteNotation();

    // ---- Musical context
    // The track's measure of the number, looked up each time: the staff measure outlives the
    // track's measures when a command replaces them (New from clipboard, a deletion of
    // measures) and its page is laid out again after the history freed them.
    CTrackMeasure* GetTrackMeasure() const;
    int GetClef() const;
    int GetClefAt(const TIMEVALUE& time, bool bOrBefore) const;
    int GetClefAtEnd() const;
    // Written when the score shows transposed pitch, else concert.
    KEYSIG GetKeySignature() const;
    KEYSIG GetPreviousKeySignature() const;
    METER GetMeter() const;
    METER GetBeamMeter() const;
    int GetStartX() const;
    int GetEndX() const;
    // The transposition in semitones of the octave line over (this measure, time), 0 none.
    int GetOctaveShiftAt(const TIMEVALUE& time) const;
    BOOL IsFirstInSystem() const;

    // ---- Pitches and staff steps
    int GetPitchAtStaffPosition(const TIMEVALUE& time, int nStep, bool bOtherOctaves) const;
    int GetPitchWithAccidental(const TIMEVALUE& time, int nStep, int nAccidental) const;
    // The step class, relative to the key's tonic letter, of a diatonic step ((pitch / 12)
    // * 7 + letter) under the clef in effect at the time.
    int GetStepClassOfPitch(int nDiatonicStep, const TIMEVALUE& time) const;

    // ---- Geometry (absolute x unless said otherwise)
    int GetXOfTime(CDurevaDC* pDC, const TIMEVALUE& time, CConductorMeasure* pCM) const;
    int GetXOfTicks(CDurevaDC* pDC, int nTick, int* pBefore, int* pAfter) const;
    // The song tick at an x relative to the measure (null conductor: the score's).
    int GetTicksOfX(CDurevaDC* pDC, int x, CConductor* pConductor) const;
    // The absolute x of the times 0, step, 2 step, .. up to the length (both included).
    std::vector<int> GetGridXs(CDurevaDC* pDC, int nStep, int nLength) const;
    void FindSlicesAround(const TIMEVALUE& time, CVerticalSlice** ppBefore, TIMEVALUE* pTimeBefore,
                          CVerticalSlice** ppAfter, TIMEVALUE* pTimeAfter) const;
    CVerticalSlice* FindNearestSlice(int x, BOOL bOrdinaryOnly) const;

    // ---- Start-of-measure signatures
    BOOL ShouldShowClef(BOOL bAtSystemStart, CScore* pScore, CSystem* pSystem, int* pClef) const;
    BOOL ShouldShowKeySignature(BOOL bAtSystemStart, CScore* pScore, CSystem* pSystem, KEYSIG* pKey,
                                KEYSIG* pPrevious) const;
    BOOL UpdateStartClef(CScore* pScore, CSystem* pSystem, BOOL bAtSystemStart);
    BOOL UpdateKeySignature(CScore* pScore, CSystem* pSystem, BOOL bAtSystemStart);
    void RebuildMidMeasureClefs();

    // Spreads the need for engraving across measures joined by continued notes, then
    // rebuilds the staff measures that need it in [first, last].
    static void RefreshEngravedMeasures(CScore* pScore, int nFirst, int nLast);
    static void SpreadEngravingNeed(CScore* pScore);

    // Two keys are equal when their counts are, and for a non-zero count their kinds.
    static bool IsSameKey(const KEYSIG& a, const KEYSIG& b);

    // The entry tool's mark: only switches on the grid ruler.
    BOOL m_bMark = FALSE;
    int m_nMultiRestCount = 0;
    int m_nMultiRestStart = 0;

private:
    // The rows 0 to 16, each from its first cell, unless the walk goes through slices.
    BOOL VisitRows(CListDescendentInfo* pInfo);
    bool IsTrackDrum() const;
    BOOL CompareWithPrevious(const CMeasure* pPrevious, bool bKey, KEYSIG* pPrevKey) const;
    BOOL ShouldShow(BOOL bAtSystemStart, CScore* pScore, CSystem* pSystem, bool bKey,
                    KEYSIG* pPrevKey) const;

    CStaff* m_pStaff;
    int m_nMeasure;
    CCell* m_rows[kRowCount] = {};
    std::vector<CTie*> m_ties;
    std::vector<CBeam*> m_beams;
    std::vector<CNotation*> m_freeTexts;
    CTupletList* m_pTuplets = nullptr;
};

} // namespace QV
