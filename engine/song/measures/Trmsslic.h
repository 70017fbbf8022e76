// Slices: the points in time inside a track measure where something of the track stands.
//
// A slice holds the note engravings that begin or continue at its time (a chain ordered by
// pitch, highest first; a note of a pitch already present goes after the notes of that
// pitch), the other slice engravings in insertion order (lyrics, marks, ...), the ornament
// chain (newest first) and up to two slice voices: one place for voice 0 or 1 and one for
// voice 2. Within one voice no two notes of one pitch may stand in a slice (error 10700).
//
// The slices of a measure are linked both ways in time order; their times are unique in
// the measure (all three fields, the grace offset included).
#pragma once

#include "engine/song/events/Evntstrm.h"
#include "engine/song/music/Location.h"
#include "engine/song/measures/TRACKPOS.h"

#include <utility>
#include <vector>

class CUndoableObList;

namespace QV {

class CEngrave;
class CEngraveChordName;
class CEngraveGraceNoteGroup;
class CEngraveInstrumentSoundChange;
class CEngraveLyric;
class CEngraveNote;
class CEngraveOrnament;
class CEngraveSpelling;
class CEngraveTempo;
class CTrackMeasureSliceEngrave;
class CTrackMeasureSliceVoice;
class CTrackMeasureZone;

// The refusal of a second note of one pitch and voice in a slice (two blanks after
// "overlapping", as the program has always said it).
inline constexpr int kOverlappingNoteError = 10700;
inline constexpr const char* kOverlappingNoteText =
    "Cannot add note overlapping  another with the same pitch, voice, and track";

// Pairs of note pieces, the earlier piece first.
using CEngraveNotePairList = std::vector<std::pair<CEngraveNote*, CEngraveNote*>>;
class CListTieReConnect;

class CTrackMeasureSlice : public CTrackPosition {
    DECLARE_SERIAL(CTrackMeasureSlice)
public:
    // For the archive.
    CTrackMeasureSlice();
    // All links null; with a parent, the parent's AddChild takes the slice.
    CTrackMeasureSlice(CUndoManager* pUndo, const TIMEVALUE& time, CTrackPosition* pParent);
    // Frees the content unless the undo library took the slice over.
    ~CTrackMeasureSlice() override;

    // The position record, the engraving list (a reference from schema 424 on; before, the
    // list's own record inline), the time, the references to the two slice voices and to
    // the first and last note, each note's previous and next note, and the first ornament
    // (schema 474 on).
    void Serialize(CArchive& ar) override;

    // ---- Track-position operations
    // The parent, which must be a track measure.
    CTrackMeasure* GetTrackMeasure() override;
    // A slice voice goes to its place (which must be free).
    void AddChild(CUndoManager* pUndo, CTrackPosition* pChild) override;
    // AddEngravingTo with the overlap check.
    void AddEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    void DeleteContents(CUndoManager* pUndo) override;
    void RemoveChild(CUndoManager* pUndo, CTrackPosition* pChild) override;
    BOOL RemoveEngraving(CUndoManager* pUndo, CEngrave* pEngrave) override;
    BOOL FlushEngravings(BOOL bSkip, CTrackMeasure* pMeasure) override;
    // The time, the slice voices, the notes and the list engravings; not the ornaments.
    void ScaleTime(CUndoManager* pUndo, int nDivisor, int nMultiplier) override;

    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // ---- Engravings
    // A note joins the note chain, a slice engraving the list, an ornament the front of
    // the ornament chain; anything else is an error.
    void AddEngravingTo(CUndoManager* pUndo, CEngrave* pEngrave, bool bCheckOverlap);
    // Inserted before the first note of a lower pitch. With bCheckOverlap a note of the
    // same pitch and voice is refused with error 10700.
    void AddNote(CUndoManager* pUndo, CEngraveNote* pNote, bool bCheckOverlap);
    void RemoveOrnament(CUndoManager* pUndo, CEngraveOrnament* pOrnament);
    // A new note here (its note-on and note-off appended to the track's stream).
    CEngraveNote* AddNewNote(CUndoManager* pUndo, const CLocation& release, int nVoice, int nPitch,
                             int nAttackTicks, int nVelocity, int nReleaseTicks,
                             int nReleaseVelocity);

    // ---- Slice voices
    // Voice 0, 1 or 2. For 0 and 1 the one place holds either; with bCreate an object of
    // the other number is replaced. Answers the object only when its number is the voice.
    CTrackMeasureSliceVoice* GetOrCreateSliceVoice(int nVoice, CUndoManager* pUndo, bool bCreate);

    // ---- Text cells (engine/engrave): the slice's one engraving of the class; with bCreate
    // one is made when there is none.
    CEngraveLyric* GetOrCreateEngraveLyric(CUndoManager* pUndo, bool bCreate);
    CEngraveSpelling* GetOrCreateEngraveSpelling(CUndoManager* pUndo, bool bCreate);
    // A new one gets a new sound-change event at the slice's time.
    CEngraveInstrumentSoundChange* GetOrCreateEngraveInstrumentSoundChange(CUndoManager* pUndo,
                                                                           bool bCreate);
    CEngraveChordName* GetOrCreateEngraveChordName(CUndoManager* pUndo, bool bCreate);
    CEngraveTempo* GetOrCreateEngraveTempo(CUndoManager* pUndo, bool bCreate);
    // For voices 0 and 1, only when the voice fits the region at the slice.
    int GetRestMark(int nVoice);
    void SetRestMark(int nVoice, int nValue);

    // ---- Lookups
    void GetLocation(CLocation& location) const;
    const TIMEVALUE& GetTime() const { return m_time; }
    CTrackMeasureSlice* GetLater() const { return m_pLater; }
    CTrackMeasureSlice* GetEarlier() const { return m_pEarlier; }
    CEngraveNote* GetFirstNote() const { return m_pFirstNote; }
    CEngraveNote* GetLastNote() const { return m_pLastNote; }
    CEngraveOrnament* GetFirstOrnament() const { return m_pFirstOrnament; }
    CTrackMeasureSliceVoice* GetVoice01() const { return m_pVoice01; }
    CTrackMeasureSliceVoice* GetVoice2() const { return m_pVoice2; }
    // Iterate the engraving list (null when there is none or it is empty).
    CTrackMeasureSliceEngrave* GetFirstEngraving(POSITION& position) const;
    CTrackMeasureSliceEngrave* GetNextEngraving(POSITION& position) const;
    int GetEngravingCount() const;
    // The list itself, whatever it holds (for the checks of a read file).
    const CUndoableObList* GetEngravingList() const { return m_pEngravings; }
    // The first list engraving of exactly the class.
    CTrackMeasureSliceEngrave* FindEngravingOfClass(const CRuntimeClass* pClass) const;
    // The first note of the pitch and voice (3 = any), in chain order.
    CEngraveNote* FindNote(int nPitch, int nVoice) const;
    BOOL HasNotesInVoice(int nVoice, bool bSkipContinuations) const;
    // The same test, passing over notes whose display field (the incoming tie) is set.
    BOOL HasEngravingInVoice(int nVoice, bool bSkipMarked) const;
    BOOL HasEngravingInVoices(bool bVoice0, bool bVoice1, bool bVoice2, bool bSkipMarked) const;
    // Kind 0: a note of voice 1 or 2; kinds 1 and 2: a note of voice 0.
    BOOL HasNoteConflictingWithRegion(int nKind) const;
    // The number of notes; *pnUnchained those that do not continue a chain.
    int CountNotes(int* pnUnchained) const;
    CTrackMeasureZone* GetZone(int nKind) const;
    bool IsInTwoVoiceRegion() const;
    // The pitch at which a two-voice region divides this slice's notes.
    int GetVoiceSplitPitch(bool bA, bool bB) const;
    // From the later neighbour on, the first slice where the pitch and voice attack.
    CTrackMeasureSlice* FindNextAttack(int nPitch, int nVoice) const;
    // From this slice back, the first note of the pitch and voice that sounds past here.
    CEngraveNote* FindSoundingNote(int nPitch, int nVoice) const;
    bool IsVoiceSounding(int nVoice) const;
    void GetLatestNoteEnd(CLocation& location) const;
    // The mean performed attack of the notes without incoming tie, relative to the
    // measure's start; the slice's time without such notes.
    void GetMeanPerformedTime(TIMEVALUE& time) const;
    CEngraveGraceNoteGroup* GetGraceNoteGroup() const;
    CEngraveOrnament* FindOrnamentOfKind(const CRuntimeClass* pClass) const;
    bool IsEmpty() const;
    bool HasContent() const;
    void AssertOwner(CTrack* pTrack, int nMeasureIndex);

    // ---- Changes of notes
    // From the highest note: voice 1 before the first note of the pitch, that note voice 1
    // with bSplitNoteUpper (else 2), every later note voice 2.
    void SetVoicesAbovePitch(CUndoManager* pUndo, bool bSplitNoteUpper, int nPitch);
    void SetVoicesAboveNote(CUndoManager* pUndo, bool bSplitNoteUpper, CEngraveNote* pNote);
    void SetAllNotesVoice(CUndoManager* pUndo, int nVoice);
    // Continues here the notes of earlier slices that sound across this slice.
    void SplitSustainedNotes(CUndoManager* pUndo);
    // Breaks here every note chain that continues through this slice: each continuing
    // piece and the pieces after it become a note of their own from this slice's tick,
    // and the earlier part ends there. Before that, the pair (previous piece, this piece)
    // goes to the pair list and the place (tick, track, voice, pitch) to the tie register,
    // for either that is given.
    void CollectContinuations(CUndoManager* pUndo, CEngraveNotePairList* pPairs,
                              CListTieReConnect* pTies);
    // On the slice at time 0: continues here, or cuts at the barline, the notes of the
    // previous measure that sound past it.
    void ContinueNotesFrom(CUndoManager* pUndo, int nMeasureIndex, CTrackMeasure* pPrevious);
    // The slice's continuation pieces (notes that go on from an earlier piece) take the
    // voice a continuation takes in the region they stand in now, as ContinueNotesFrom and
    // SplitSustainedNotes choose it: for pieces made before the region came (a range copy
    // continues the notes into a measure before it copies that measure's zones).
    void MatchContinuationVoices(CUndoManager* pUndo);
    // This slice's lyric engraving (when it has one) goes, and the other slice's lyric
    // (made when missing) takes its text, every verse.
    void MoveLyricTo(CUndoManager* pUndo, CTrackMeasureSlice* pOther);
    // The track's range copy: slice voices, list engravings and notes of the source (its
    // events copied through the map), releases limited to the limit location.
    void CopyFrom(CUndoManager* pUndo, const CTrackMeasureSlice* pSource, bool bCopyFlag,
                  int nTickOffset, const CLocation& limit, CEventMap* pEventMap, int nVoice,
                  bool bSkipMarked, int nVerse, int nVerseCount);

    TIMEVALUE m_time;
    CTrackMeasureSlice* m_pLater = nullptr;
    CTrackMeasureSlice* m_pEarlier = nullptr;
    CTrackMeasureSliceVoice* m_pVoice01 = nullptr; // owned
    CTrackMeasureSliceVoice* m_pVoice2 = nullptr;  // owned
    CEngraveOrnament* m_pFirstOrnament = nullptr;  // owned
    CUndoableObList* m_pEngravings = nullptr;      // owned; its entries too
    CEngraveNote* m_pFirstNote = nullptr;          // owned, highest pitch
    CEngraveNote* m_pLastNote = nullptr;           // lowest pitch
    int m_nVoiceEndMask = 0;                       // not stored, not undone
};

class CTrackMeasureSliceUndoSnapshot : public CTrackPositionUndoSnapshot {
public:
    TIMEVALUE m_time;
    CTrackMeasureSlice* m_pLater = nullptr;
    CTrackMeasureSlice* m_pEarlier = nullptr;
    CTrackMeasureSliceVoice* m_pVoice01 = nullptr;
    CTrackMeasureSliceVoice* m_pVoice2 = nullptr;
    CEngraveOrnament* m_pFirstOrnament = nullptr;
    CUndoableObList* m_pEngravings = nullptr;
    CEngraveNote* m_pFirstNote = nullptr;
    CEngraveNote* m_pLastNote = nullptr;
};

} // namespace QV
