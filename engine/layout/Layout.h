// The layout's entry points below the passes: the measures' layout records (kept with the
// song, engine/song/measures/LayoutRecords.h), the note splitter of the beam and tie pass
// and the engraving passes that the song's engraving run calls.
#pragma once

#include "engine/song/measures/LayoutRecords.h"

namespace QV {

class CConductorMeasure;
class CLocation;
class CStaffArrangement;
class CTrack;

// The note splitter of the beam and tie pass (Beamtie.cpp): where the written part of a
// note (nFlagA non-zero) or rest running from `from` toward the limit ends, written into
// `end`: at the limit at the latest, no later than the barline, where a tuplet zone begins
// or where the written rhythm needs a tied continuation. Without a track measure at
// `from`, the limit. The out values are the written note value and dot count.
void EngraveBeamsAndTies(CTrack* pTrack, CLocation& end, const CLocation& from,
                         const CLocation& limit, int nFlagA, int nFlagB, int& nOutA, int& nOutB);

// ---------------------------------------------------------------------------------------
// The engraving passes that the song's engraving run calls, in the run's order. The
// passes themselves are the layout's; until they stand, the run calls them through this
// interface, whose default does nothing. Tests install a double that records the calls.

class CDurevaDC;
class CEngravingFilter;
class CMeasure;
class CScore;
class CStaff;
class CStaffDescription;
class CSystem;
class CTrack;
class CTrackMeasure;
class CConductor;
class CEngraveSpanningObject;

// The passes of one staff measure: stems, heads, rests, accidentals, dots and ties (Stems,
// NOTEHD, Restpos, Accidntl, DOTS).
enum class MeasurePass {
    ChooseBeamStemDirections,
    ChooseStemDirections,
    ChooseGraceStemDirections,
    SetNoteHeadKinds,
    SetNoteHeadSides,
    PlaceAccidentals,
    PlaceRests,
    ResolveVoiceCollisions,
    SetStemEnds,
    SetAccidentalOffsets,
    PlaceDots,
    PlaceTies,
};

// The measure passes in the order the run calls them.
inline constexpr MeasurePass kMeasurePassOrder[] = {
    MeasurePass::ChooseBeamStemDirections,
    MeasurePass::ChooseStemDirections,
    MeasurePass::ChooseGraceStemDirections,
    MeasurePass::SetNoteHeadKinds,
    MeasurePass::SetNoteHeadSides,
    MeasurePass::PlaceAccidentals,
    MeasurePass::PlaceRests,
    MeasurePass::ResolveVoiceCollisions,
    MeasurePass::SetStemEnds,
    MeasurePass::SetAccidentalOffsets,
    MeasurePass::PlaceDots,
    MeasurePass::PlaceTies,
};

// The pass's name, as its function is called.
const char* GetMeasurePassName(MeasurePass pass);

class CEngravingPasses {
public:
    virtual ~CEngravingPasses() = default;

    // The notation of every staff measure whose track measure needs engraving goes, and
    // so do the vertical objects of measures whose conductor measure needs it.
    virtual void ClearChangedMeasureNotation(CScore* pScore, int nFirst, int nLast);
    // Populating (Populate.h), then the chord spans and grace offsets (CHORDDUR.h).
    virtual void PopulateMeasure(CUndoManager* pUndo, BOOL bNoSongChange, CScore* pScore,
                                 CConductor* pConductor, CStaffDescription* pStaff,
                                 CTrack* pTrack, int nMeasure, BOOL bNewMeasure,
                                 CTrackMeasure* pTrackMeasure, CEngravingFilter* pFilter);
    virtual void SetChordDurations(CMeasure* pMeasure, CConductor* pConductor, int nMeasure,
                                   CEngravingFilter* pFilter);
    virtual void FinishChordGroups(CMeasure* pMeasure);
    // The beam and tie pass, then the user's beam groups (Beamtie.cpp).
    virtual void EngraveMeasureBeamsAndTies(CMeasure*, CUndoManager*, CConductor*, int, CStaff*,
                                            CSystem*, CEngravingFilter*);
    virtual void EngraveBeamGroups(CTrackMeasure*, CUndoManager*, CScore*, CTrack*, int);
    virtual CEngraveSpanningObject* FindOctaveLineInEffect(CTrack*, int) { return nullptr; }
    // The measure's clef changes again from its track measure's.
    virtual void RebuildClefs(CMeasure* pMeasure, CDurevaDC* pDC);
    // The spelling pass (SPELL.h); the octave line in force goes in and comes out.
    virtual void SpellMeasure(CUndoManager* pUndo, CScore* pScore, CStaffArrangement* pArrangement,
                              CTrack* pTrack, int nMeasure, CEngraveSpanningObject*& pOctave,
                              CEngravingFilter* pFilter);
    virtual void UpdateOrnamentAccidentals(CUndoManager*, CTrackMeasure*, CScore*) {}
    // The chord names' roots respelled from the notes under them (ChrdName.h).
    virtual void EngraveChordNames(CScore* pScore, CUndoManager* pUndo, int nFirst, int nLast);
    // The rests the user hid, per track measure (Restpos).
    virtual void ApplyHiddenRests(CTrackMeasure* pTrackMeasure, CTrack* pTrack, int nMeasure,
                                  CStaff* pStaff, CMeasure* pMeasure, CEngravingFilter* pFilter);
    // One of the passes of one staff measure (the run calls them in kMeasurePassOrder).
    virtual void RunMeasurePass(MeasurePass pass, CMeasure* pMeasure, CTrack* pTrack,
                                CDurevaDC* pDC);
    // The notation of the slices' engravings (marks, texts, articulations) on every
    // visible staff, in the measures from nFrom on.
    virtual void CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                              CStaffArrangement* pArrangement,
                                              CEngravingFilter* pFilter, int nFrom);
    // Each tuplet of the measure decides whether it shows a bracket, and its side.
    virtual void EngraveTupletBrackets(CMeasure* pMeasure, CDurevaDC* pDC);
    // Whether any slice of the conductor measure holds a rehearsal mark.
    virtual BOOL HasRehearsalMark(CConductorMeasure*) { return FALSE; }
};

// The passes the run calls: the installed ones, else the default.
CEngravingPasses& GetEngravingPasses();
// Installs passes (null: the default again); answers the ones installed before.
CEngravingPasses* SetEngravingPasses(CEngravingPasses* pPasses);

} // namespace QV
