// Enharmonic spelling: for every note head of one staff measure, the letter and accidental
// that show its pitch, its staff position, and which accidentals are drawn.
//
// The choice is a dynamic programme over the measure's chord cells in time order. Each
// cell offers a few candidate sets of key-relative spellings (from the transcription's
// spelling tables); each candidate is scored for how well its spellings sound together,
// how well they follow the previous cell's candidates and how well they fit the key's
// tonic triad, and the best chain is traced back. Scores are integers in fixed point with
// 4096 as 1.0. The scoring routines are in SPELLRTE.
#pragma once

#include "engine/song/music/Notedefs.h"
#include "engine/song/music/LOWNOTE.h"

#include <vector>

class CUndoManager;

namespace QV {

class CChordCell;
class CEngraveSpanningObject;
class CEngravingFilter;
class CMeasure;
class CNoteHead;
class CScore;
class CStaffArrangement;
class CTrack;

// A key-relative spelling: semitones above the tonic, letter offset from the tonic letter
// (0 the tonic letter .. 6 the seventh) and base accidental (ACC_SHARP, ACC_NATURAL or
// ACC_FLAT). Indexed by the spellings of LOWNOTE.h, named there as they are in C major.
struct KeySpelling {
    int nSemitones;
    int nLetterOffset;
    int nBaseAccidental;
};
extern const KeySpelling g_keySpellings[SPELLING_COUNT];

// The accidental that spells an absolute pitch class (row, C = 0) on a letter (column,
// C D E F G A B); 0 = no spelling.
extern const int g_scaleStepSpelling[12][7];

// The tonic pitch class of a sharp key and of a flat key by accidental count (0..7).
extern const int g_sharpKeyTonics[8];
extern const int g_flatKeyTonics[8];
// The letter (C = 0 .. B = 6) of a pitch class on the sharp side and on the flat side.
extern const int g_sharpSideLetters[12];
extern const int g_flatSideLetters[12];
// The place of each letter (C .. B) in the order of sharps and in the order of flats.
extern const int g_sharpOrderPlaces[7];
extern const int g_flatOrderPlaces[7];

// The reference set of the scoring: the tonic triad.
inline constexpr int g_tonicTriad[3] = {SP_C, SP_E, SP_G};

// The accidental a key signature gives a letter: ACC_NATURAL, or ACC_SHARP in a sharp key
// (ACC_FLAT in a flat key) for the letters it alters.
int GetKeyAccidentalOfLetter(const KEYSIG& key, int nLetter);

// Moves a spelled note one letter down (bDown: the staff position grows by one) or up,
// keeping its pitch; the letter follows from the clef. False, with nothing changed, when
// the result would need more than a double sharp or a double flat, or the accidental is
// not one of the five plain kinds.
BOOL RespellByLetter(int nClef, BOOL bDown, int& nStaffPosition, int& nAccidental);

// Spells the pitch on a scale step (0 the tonic letter .. 6) of the key: the accidental
// that spells its pitch class on that letter, and the staff position of the letter nearest
// the position passed in. False, with nothing changed, when no accidental spells it.
BOOL SpellScaleStep(int nPitch, int nScaleStep, const KEYSIG& key, int nClef, int& nAccidental,
                    int& nPosition);
// The scale step (0..6) of a staff position in the key under the clef.
int GetScaleStepOfPosition(int nPosition, const KEYSIG& key, int nClef);

// Whether music of these pitch-class weights (C = 0, each its sounding length) stands in
// the key's relative minor rather than in its major: the weights correlate better with
// the minor key profile on the relative minor's tonic than with the major profile on the
// key's tonic. No weight at all: major.
bool IsInRelativeMinor(const KEYSIG& key, const double (&weights)[12]);

class CSpellingSliceList;

// One chord cell of the measure that holds a chord with note heads: the pitch classes it
// sounds (counted from the tonic), its candidate spelling sets and their scores.
class CSpellingSlice : public PITCHSETSPELLING {
public:
    // A candidate as spelling indices in rising order, ended by SP_END.
    int m_nLists[4][13]{};
    int m_nScores[4]{};
    int m_nLinks[4]{};  // the best candidate of the previous record
    int m_nChosen = -1; // set by the trace-back
    CChordCell* m_pCell = nullptr;
    int m_nClef = CLEF_TREBLE;

    // Spells every note head of every chord of the cell from the candidate.
    void ApplySpelling(const CSpellingSliceList& list, int nCandidate);
};

// The records of one measure in time order, with the measure's key.
class CSpellingSliceList {
public:
    // The tonic and the two tables of absolute letters and accidentals of the 21 spellings.
    // bMinor: the music stands in the key's relative minor (see MakeCandidates).
    void SetKey(const KEYSIG& key, bool bMinor = false);
    bool IsMinor() const { return m_bMinor; }
    int GetTonicPitchClass() const { return m_nTonicPitchClass; }
    int GetTonicLetter() const { return m_nTonicLetter; }
    const KEYSIG& GetKey() const { return m_key; }
    int GetLetter(int nSpelling) const { return m_nLetters[nSpelling]; }
    int GetAccidental(int nSpelling) const { return m_nAccidentals[nSpelling]; }

    // A record for a cell sounding the written pitches (at least one).
    CSpellingSlice& AddSlice(const std::vector<int>& pitches, CChordCell* pCell, int nClef);
    // With two or more records, a copy of the second-to-last one is appended and the
    // look-ahead flag set; with fewer the flag is cleared.
    void AddLookAhead();
    // The records made from a staff measure's chord cells; the octave line in force at the
    // end goes back through pOctave.
    void Build(CMeasure* pMeasure, CEngraveSpanningObject*& pOctave);

    // The candidate sets of every record. In the relative minor the four pitch classes that
    // are its raised degrees (a semitone below the major key's second, fourth, fifth and
    // sixth: in A minor C sharp, D sharp, F sharp and G sharp, in F minor A, B, D and E
    // natural) keep their sharp spelling, as the minor's chromatic scale writes them: the
    // leading tone and the raised sixth, fourth and third, never a flattened degree of the
    // major (F flat, C flat, B double flat in F minor).
    void MakeCandidates();
    void ExpandCandidates();
    void ScoreFirstSlice();
    void ScoreTransitions();
    void ScoreLastSlice();
    // Chooses each record's candidate from the last record back and applies it; the
    // look-ahead record only chooses the link into the real last record and is removed.
    void TraceBack();
    // The dynamic programme: candidates, scores and the trace-back.
    void Spell();

    // The letter and accidental of a written pitch under a candidate set: its default
    // spelling, or the alternative when the set lacks the default; the diatonic step
    // ((pitch / 12) * 7 + letter, a letter B below a C and a letter C above a B belonging
    // to the neighbouring octave).
    void SpellPitch(int nWrittenPitch, int nCandidateSet, int& nAccidental,
                    int& nDiatonicStep) const;

    // The note heads' own accidentals: a tied note's kept from the note it is tied from,
    // the key's accidental of the letter implied (with bKeyAccidentalsOnce, in the key's
    // form), a tied note's implied, a requested cautionary one in that form.
    void SetNoteAccidentals(BOOL bKeyAccidentalsOnce);
    // Which accidentals are drawn, through the measure from the key signature on.
    void SetMeasureAccidentals(BOOL bEasyNotesAccidentals);

    std::vector<CSpellingSlice> m_slices;
    BOOL m_bLookAhead = FALSE;

private:
    KEYSIG m_key;
    bool m_bMinor = false;
    int m_nTonicPitchClass = 0;
    int m_nTonicLetter = 0;
    int m_nLetters[SPELLING_COUNT]{};
    int m_nAccidentals[SPELLING_COUNT]{};
};

// The accidentals of a staff measure as it is read from left to right: what each letter on
// each diatonic step carries so far (76 steps). Starts from the key signature.
class CMeasureAccidentalState {
public:
    explicit CMeasureAccidentalState(const KEYSIG& key);
    // The code a note head of this accidental code on this step gets, the state updated.
    // bTiedOver: the head is tied from an earlier measure at the same staff position.
    int Take(int nStep, int nCode, bool bTiedOver);
    // Under the Easy-Notes accidental display: the state is not kept, a code equal to the
    // key's accidental of the step's letter takes the cautionary form (none for a natural).
    int TakeEasyNotes(int nStep, int nCode) const;

private:
    KEYSIG m_key;
    int m_nState[76];
};

// The user's spelling of a spelled note, kept in its note-head record: a scale step spells
// the written pitch on that step of the key in the clef, a direction moves the note one or
// two letters (the performed pitch kept). A note tied from a note of the same clef keeps
// that note's spelling instead. A spelling that cannot be applied (a scale step that has no
// accidental for the pitch, a direction past double sharp or flat) is cleared from the
// record when bClearUnusable is set and the undo manager records (never outside an undoable
// change).
void ApplyUserSpelling(CNoteHead* pHead, CUndoManager* pUndo, const KEYSIG& key, int nClef,
                       BOOL bClearUnusable);

// Spells one staff measure. The staff of the track must be in the arrangement and shown;
// the notation measure is found through the score. pOctave carries the octave-line
// engraving in force at the end of the previous measure in, and the one in force at the
// end of this one out.
void SpellMeasure(CUndoManager* pUndo, CScore* pScore, CStaffArrangement* pArrangement,
                  CTrack* pTrack, int nMeasure, CEngraveSpanningObject*& pOctave,
                  CEngravingFilter* pFilter);

} // namespace QV
