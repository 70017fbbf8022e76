// A track: one part of a song. It keeps the performance as a time-ordered event stream,
// the notation of that performance as an array of track measures, and the MIDI and staff
// settings under which it is played and shown. Every track belongs to its song's track
// list, whose first track is the conductor (which derives from this class).
//
// Every setter records the track's state for undo first (under the manager it is given;
// null records nothing) and then stores. The muted flag, the port, the resolved device,
// the transcribed flag and the playback state are not part of the undo record: undo
// leaves them as they are.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/music/Location.h"
#include "engine/song/music/Notedefs.h"
#include "platform/core/Object.h"

#include <string>
#include <utility>
#include <vector>

namespace QV {

class CConductor;
class CEngraveNote;
class CEvent;
class CEngraveNote;
class CEventNoteOn;
class CEngraveOrnament;
class CEngravingFilter;
class CEventStream;
class CListTieReConnect;
class CMidiDevice;
class CMidiDeviceConfig;
class CScore;
class CSong;
class CTrackList;
class CTrackMeasure;
class CTrackMeasureArray;
class CTrackMeasureSlice;
class CTrackMeasureSliceVoice;
class CTranscriptionOptions;
struct CEditRangeOptions;

// Pairs of note pieces, the earlier piece first (also declared with the slices).
using CEngraveNotePairList = std::vector<std::pair<CEngraveNote*, CEngraveNote*>>;

// Channel 16 means none; a program of 128 or more means none.
inline constexpr int kNoChannel = 16;
inline constexpr int kDefaultDrumSymbol = 220;
// The display pitch of a track whose drum options were reset: no display pitch.
inline constexpr int kNoDisplayPitch = 128;

// What the MIDI runtime keeps of a track while it plays.
struct CTrackPlayState {
    int nLastBankSent = 129; // 129: nothing sent yet
    int nLastProgramSent = 129;
    int nDeviceValue = 0; // taken from the resolved device
    // Per pitch, the tick of the last note-off queued for it (-1: none).
    int noteOffTick[128];
    int nCurrentVolume = 96;
    // The key of the last key switch while the track is written to a MIDI file (-1: none).
    int nKeySwitch = -1;
    // Playback (the MIDI runtime): the channel automatic allocation gave the track (16
    // none), note-ons minus note-offs sent on it, the bank and program to send, the last
    // key-switch note (0 none), the controllers chased or sent, the chased RPN and NRPN
    // changes (one per parameter, the latest) and the last chased pitch bend.
    int nAllocatedChannel = kNoChannel;
    int nSoundingNotes = 0;
    int nBankToSend = 0;
    int nProgramToSend = 0;
    int nKeySwitchNote = 0;
    bool controllerSeen[128] = {};
    int controllerValue[128] = {};
    std::vector<CEvent*> chasedParameters;
    int nPitchBend = 0;

    CTrackPlayState() { ClearNoteOffs(); }
    void ClearNoteOffs() {
        for (int& t : noteOffTick) {
            t = -1;
        }
    }
};

class CTrack : public CObject, public CUndoObj {
    DECLARE_SERIAL(CTrack)
public:
    // For loading: the defaults, no stream and no measures (the record brings them).
    CTrack();
    CTrack(CUndoManager* pUndo, CTrackList* pTrackList, bool bAddInitialControllers);
    ~CTrack() override;

    void Serialize(CArchive& ar) override;

    // ---- Virtual operations
    // Records the track's state; for each flag, deletes the old stream (or measure array)
    // undoably and makes a new empty one.
    virtual void Reset(CUndoManager* pUndo, bool bNewEventStream, bool bNewMeasureArray);
    // Moves the notes of measures nFirst..nLast by the semitones and transposes their keys.
    virtual void Transpose(CUndoManager* pUndo, int nSemitones, int nFirst, int nLast);
    virtual bool IsConductor() const;
    // The event after pEvent, or the first event when pEvent is null.
    virtual CEvent* GetNextEvent(CEvent* pEvent) const;
    // The measure of the index; with bCreate, missing measures up to it are made.
    virtual CTrackMeasure* GetMeasure(int nIndex, CUndoManager* pUndo, bool bCreate);

    // ---- Undo
    // Deletes the measure array and the event stream with the same manager.
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // ---- Queries
    CTrackList* GetTrackList() const { return m_pTrackList; }
    CConductor* GetConductor() const;
    CSong* GetSong() const;
    CEventStream* GetEventStream() const { return m_pEventStream; }
    CTrackMeasureArray* GetMeasureArray() const { return m_pMeasures; }
    int GetMeasureCount() const;
    // The end of the last measure; 0:0 when there is none.
    void GetEndLocation(CLocation& location) const;
    // The later of the last event's tick and the end of the measures.
    int GetEndTick() const;
    void GetEndTickLocation(CLocation& location) const;
    bool HasNoteEvents() const;
    // Notes carry no channel of their own: they play on the track's first channel. True,
    // with that channel, when the track has notes and a channel; else false and 200.
    bool GetCommonNoteChannel(int& nChannel) const;
    // The name of the device program that the bank and program select; false when none.
    bool GetProgramName(std::string& name) const;

    // ---- Measures
    // Renumbers the nCount track measures from nAt on by n (measures inserted or deleted).
    // The note releases and ornament places of the measures before nAt that lie past the
    // start of measure nAt move with the measures; after a deletion of -n measures those
    // inside the deleted block go to the start of measure nAt. Called before an insertion
    // and after a deletion.
    void ShiftMeasuresFrom(int nAt, int n, int nCount);
    // Only the first part of that: the places of the measures before nAt that lie past the
    // start of measure nAt. With no place lying more than nReach measures after its own
    // measure, only the nReach measures before nAt are looked at. Answers how many
    // measures past its own the farthest place moved now lies.
    int ShiftPlacesReachingInto(int nAt, int n, int nReach);
    void SetMeasuresModified(int nFirst, int nLast);
    void SetAllMeasuresNeedEngraving();
    void SetMeasuresNeedEngraving(int nFirst, int nLast);
    // Creates missing measures; every measure of the range gets the clef.
    void SetClefRange(CUndoManager* pUndo, int nFirst, int nLast, int nClef);
    // Set by a measure's modified mark; the end of the command validates and clears it.
    bool HasModifiedMeasures() const { return m_bHasModifiedMeasures != 0; }
    void SetHasModifiedMeasures(bool b) { m_bHasModifiedMeasures = b ? 1 : 0; }
    // Every measure index that both tracks have holds measures of the same meter.
    bool HasCompatibleMeasures(const CTrack* pSource) const;

    // ---- Slices: the navigation is defined with the slices' code.
    CTrackMeasureSlice* GetSlice(const CLocation& location, CUndoManager* pUndo, bool bCreate,
                                 bool bSplitSustained);
    CTrackMeasureSlice* GetSliceAt(int nMeasure, const TIMEVALUE& time, CUndoManager* pUndo,
                                   bool bCreate, bool bSplitSustained);
    CTrackMeasureSliceVoice* GetSliceVoice(int nMeasure, const TIMEVALUE& time, int nVoice,
                                           CUndoManager* pUndo, bool bCreate, bool bSplitSustained);
    CTrackMeasureSlice* GetNextSlice(CTrackMeasureSlice* pSlice);
    CTrackMeasureSlice* GetPreviousSlice(CTrackMeasureSlice* pSlice);
    CTrackMeasureSlice* GetSliceAtOrBefore(const CLocation& location);
    // On a non-conductor track, for a location in one of its measures: makes the slice
    // there (sustained notes split into it) and breaks the note chains that continue
    // through it, recording them for either list that is given.
    void SplitAtLocation(CUndoManager* pUndo, const CLocation& location,
                         CEngraveNotePairList* pPairs, CListTieReConnect* pTies);
    CTrackMeasureSlice* GetSliceAtOrAfter(const CLocation& location);
    // The tuplet count of the zone of the kind (3 = any) at the location; 0 without one.
    int GetTupletCountAt(const CLocation& location, int nKind);
    // The note engraving of the pitch and voice (3 = any) at the location; null when the
    // slice there does not exist (it is not made).
    CEngraveNote* FindNoteAt(const CLocation& location, int nPitch, int nVoice);

    // ---- Lyrics: the lyric events of the stream (transcription turns them into the
    // slices' lyric engravings).
    int CountLyrics() const;
    bool HasLyrics() const;
    // True also when the track has no lyric.
    bool AreAllLyricsAtStart() const;
    // The texts of the lyrics at tick 0 join the song's other information, each on a line
    // of its own; the lyrics are deleted.
    void MoveLeadingLyricsToSongText(CUndoManager* pUndo);

    // ---- Lyric engravings (TrackLyrics.cpp)
    // The lyric engraving at the slice of the measure and time; with bCreate, the measure,
    // the slice and the engraving are made when missing.
    class CEngraveLyric* GetOrCreateEngraveLyric(int nMeasure, const TIMEVALUE& time,
                                                 CUndoManager* pUndo, bool bCreate);
    // The other text cells of the slice at the measure and time, in the same way
    // (engine/engrave/Entextc.cpp, EnSnd.cpp); a slice made for a sound change, a chord name
    // or a tempo splits the notes sustained across it.
    class CEngraveSpelling* GetOrCreateEngraveSpelling(int nMeasure, const TIMEVALUE& time,
                                                       CUndoManager* pUndo, bool bCreate);
    class CEngraveInstrumentSoundChange*
    GetOrCreateEngraveInstrumentSoundChange(int nMeasure, const TIMEVALUE& time,
                                            CUndoManager* pUndo, bool bCreate);
    class CEngraveChordName* GetOrCreateEngraveChordName(int nMeasure, const TIMEVALUE& time,
                                                         CUndoManager* pUndo, bool bCreate);
    class CEngraveTempo* GetOrCreateEngraveTempo(int nMeasure, const TIMEVALUE& time,
                                                 CUndoManager* pUndo, bool bCreate);
    // The articulation and the beam group of the slice voice at the measure, time and voice
    // (0, 1 or 2); with bCreate the measure, slice, voice and engraving are made when
    // missing. Null when there is no slice voice (ENARTICL.cpp, Enbeam.cpp).
    class CEngraveArticulation* GetEngraveArticulation(int nMeasure, const TIMEVALUE& time,
                                                       int nVoice, CUndoManager* pUndo,
                                                       bool bCreate);
    class CEngraveBeamGroup* GetEngraveBeamGroup(int nMeasure, const TIMEVALUE& time, int nVoice,
                                                 CUndoManager* pUndo, bool bCreate);
    // The highest verse index of the lyric engravings from from up to (not including) to;
    // -1 when there is none.
    int GetHighestLyricVerse(const CLocation& from, const CLocation& to);
    // Cuts the text into words at blanks, tabs and line ends and places them on the
    // successive note positions of the range, in the verse above the highest used there.
    // A word beginning with "Verse>>" starts again at from (the word after it is skipped);
    // every such marker but the first raises the verse. A word beginning with "<>" is an
    // empty syllable.
    void PasteLyricText(CUndoManager* pUndo, const std::string& text, const CLocation& from,
                        const CLocation& to);
    // Moves the syllables of one verse by one note position; from and to come back as the
    // range of positions that took a syllable.
    void ShiftLyricVerse(CUndoManager* pUndo, bool bForward, CLocation& from, CLocation& to,
                         int nVerse);

    // ---- Notes with their engravings (TrackNotes.cpp)
    // Adds one note as the transaction "Add Note" (of a temporary manager when the song
    // records no undo); refused with 14112 when it would disrupt a tuplet. An attack or
    // release of 0x40000000 is taken from the location. Answers the first piece.
    CEngraveNote* AddNoteWithEngraving(const CLocation& location, int nDuration, int nTupletA,
                                       int nTupletB, int nVoice, bool bCheckOrnament, int nPitch,
                                       int nVelocity, int nReleaseVelocity, int nAttackTicks,
                                       int nReleaseTicks, bool bShowInScore, CScore* pScore);
    // The zones over a new note's span [location, end) made ready for its voice, answering
    // the voice it takes: a note of the upper or lower voice makes the span two voices
    // where it is one; a note of the single voice where the measure has two at its start
    // takes the voice of its pitch there.
    int PrepareZonesForNote(CUndoManager* pUndo, const CLocation& location, const CLocation& end,
                            int nVoice, int nPitch);
    // Outside a tuplet zone of the voice, the zone the meter gives a tuplet of the length at
    // the location becomes that tuplet (nothing for tuplet 0).
    void MakeTupletZoneFor(CUndoManager* pUndo, CTrackMeasure* pMeasure,
                           const CLocation& location, int nDuration, int nTuplet, int nVoice);
    // The editing tools' way to add a note (engine/song/tracks/TrackNotes.cpp):
    // AddNoteWithEngraving at the location (performance times from it, release velocity 64), then the
    // notation-only flag, and with bDoubleRelease the written release twice the duration
    // after the attack. pScore, when given, selects the new note. Answers the first piece.
    CEngraveNote* CreateNote(const CLocation& location, int nDuration, int nTuplet, int nVoice,
                             int nPitch, int nVelocity, bool bNotationOnly, bool bDoubleRelease,
                             CScore* pScore);
    // Notes of the voice inside the range are deleted, notes reaching into it are cut at
    // from, notes starting in it and ending after it lose their part before to.
    void ClearVoiceRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                         int nVoice);

    // ---- Ornaments (engine/song/tracks/TrackOrnaments.cpp,
    //      TrackOrnamentDetection.cpp)
    // Lays an ornament engraving over notes that already are its performance: one
    // engraving per notation piece of the range (bSinglePiece: only the piece from
    // pieceStart). False, with the last error set, when refused; the track is then as it was.
    BOOL AddOrnament(CUndoManager* pUndo, const CLocation& ornamentStart,
                     const CLocation& pieceStart, const CLocation& end, int nCode, int nUpper,
                     int nLower, BOOL bSelect, CScore* pScore, BOOL bSinglePiece,
                     std::vector<CEngraveOrnament*>* pPieces);
    // Rewrites the note or chord at the location into the ornament's performance and lays
    // the engraving over it, as one transaction; on a refusal the track is as it was and the
    // last error tells why.
    BOOL MaybeConvertNoteOrChordAtLocationToOrnamentPerformance(CUndoManager* pUndo,
                                                                const CLocation& location,
                                                                int nCode, int nUpper, int nLower,
                                                                int nResolution, BOOL bSelect,
                                                                CScore* pScore);
    // The ornament that covers the location (with bAtPrincipalOnly, whose principal is
    // there), of the class when given.
    CEngraveOrnament* FindOrnamentCovering(const CLocation& location, BOOL bAtPrincipalOnly,
                                           const CRuntimeClass* pClass);
    CEngraveOrnament* FindOrnamentStartingAt(const CLocation& location,
                                             const CRuntimeClass* pClass);
    CEngraveOrnament* FindOrnamentEndingAt(const CLocation& location, const CRuntimeClass* pClass);
    // The first ornament overlapping [from, to) ([from, to] with bToIncluded). With a piece
    // list, the pieces are collected and the answer is null.
    CEngraveOrnament* FindOverlappingOrnament(const CLocation& from, const CLocation& to,
                                              BOOL bToIncluded, const CRuntimeClass* pClass,
                                              std::vector<CEngraveOrnament*>* pPieces);
    // Every ornament of the range is validated (with bConvert as repair) and, unless
    // bValidateOnly, removed with its continuation pieces.
    void RemoveOrnamentsInRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                                BOOL bValidateOnly, BOOL bConvert, BOOL bDeletePrincipal);
    // Lays trills, repeated tremolos and two-chord tremolos over runs of short notes.
    void DetectTrillsAndTremolos(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                                 BOOL bTrills, BOOL bTremolos);
    // The lowest and highest pitch of the ornaments of the range; false without ornaments.
    BOOL GetOrnamentPitchRange(const CLocation& from, const CLocation& to, int& nLowest,
                               int& nHighest);
    void RemoveOrnamentsAt(CUndoManager* pUndo, const CLocation& location, BOOL bConvert,
                           BOOL bDeletePrincipal);
    void RepairOrnamentsInRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to);

    // ---- Events
    // A note-on with its note-off, both appended to the stream; answers the note-on.
    CEventNoteOn* AddNote(CUndoManager* pUndo, int nTime, int nPitch, int nVelocity, int nOffTime,
                          int nOffVelocity);
    // ---- Key switches (TrackKeySwitches.cpp)
    // Moves each sound-change event to its playback time; a key switch then adds a
    // one-tick note of its pitch there (velocities 64).
    void WriteKeySwitchNotes(CUndoManager* pUndo);
    // Notes of pitches nLowPitch..nHighPitch at the slices from `from` up to `to` become
    // key-switch sound changes of that pitch at their slice.
    void ConvertKeySwitchNotes(CUndoManager* pUndo, int nLowPitch, int nHighPitch,
                               const CLocation& from, const CLocation& to);
    // Deletes the events of the class (or derived) whose sub-kind matches, from nFromTick
    // to nToTick, except pExcept; *pValue gets the last deleted one's value. pHint, an
    // event near nFromTick, only speeds up the search. True when any was deleted.
    bool DeleteMatchingEvents(CUndoManager* pUndo, const CRuntimeClass* pClass, int nSubKind,
                              int nFromTick, int nToTick, int* pValue, CEvent* pExcept,
                              CEvent* pHint);

    // ---- Setters
    const std::string& GetName() const { return m_strName; }
    const std::string& GetShortName() const { return m_strShortName; }
    const std::string& GetThirdName() const { return m_strThirdName; }
    const std::string& GetDeviceName() const { return m_strDeviceName; }
    int GetChannel(int nIndex = 0) const { return m_nChannel[nIndex]; }
    int GetStaffType() const { return m_nStaffType; }
    int GetBank() const { return m_nBank; }
    int GetProgram() const { return m_nProgram; }
    int GetPort() const { return m_nPort; }
    CMidiDevice* GetDevice() const { return m_pDevice; }
    int GetTransposition() const { return m_nTransposition; }
    bool IsPlayOnly() const { return m_bPlayOnly != 0; }
    bool IsMuted() const { return m_bMuted != 0; }
    bool IsHideWhenEmpty() const { return m_bHideWhenEmpty != 0; }
    bool IsDrum() const { return m_bDrum != 0; }
    bool IsKeepPitches() const { return m_bKeepPitches != 0; }
    int GetDisplayPitch() const { return m_nDisplayPitch; }
    int GetDrumSymbol() const { return m_nDrumSymbol; }
    bool IsUseDeviceDrumMap() const { return m_bUseDeviceDrumMap != 0; }
    // The hidden flag that files of schemas 431 to 456 kept with the track.
    int GetOldHiddenFlag() const { return m_nObsolete; }
    bool IsTranscribed() const { return m_bTranscribed != 0; }
    void SetTranscribed(bool b) { m_bTranscribed = b ? 1 : 0; }
    // The highlight flag: only while it is set do the notes queue notation highlights.
    bool IsHighlighting() const { return m_nRuntimeFlags[1] != 0; }
    void SetHighlighting(bool b) { m_nRuntimeFlags[1] = b ? 1 : 0; }

    void SetName(CUndoManager* pUndo, const std::string& name);
    void SetShortName(CUndoManager* pUndo, const std::string& name);
    void SetThirdName(CUndoManager* pUndo, const std::string& name);
    void SetChannel(CUndoManager* pUndo, int nChannel);
    void SetSecondaryChannels(CUndoManager* pUndo, int nSecond, int nThird);
    void SetDeviceName(CUndoManager* pUndo, const std::string& name);
    void SetStaffType(CUndoManager* pUndo, int nStaffType);
    void SetPlayOnly(CUndoManager* pUndo, bool bPlayOnly);
    void SetHideWhenEmpty(CUndoManager* pUndo, bool bHide);
    void SetDrumSymbol(CUndoManager* pUndo, int nSymbol);
    void SetUseDeviceDrumMap(CUndoManager* pUndo, bool bUse);
    // Marks the song as changed; undo leaves the flag as it is.
    void SetMuted(CUndoManager* pUndo, bool bMuted);
    void SetTransposition(CUndoManager* pUndo, int nSemitones);
    void SetProgram(CUndoManager* pUndo, CMidiDevice* pDevice, int nBank, int nProgram,
                    bool bApply);
    void SetPercussionOptions(CUndoManager* pUndo, bool bDrum, int nStaffType, bool bKeepPitches,
                              int nDisplayPitch);
    void ResetDrumOptions(CUndoManager* pUndo);
    void UpdateDrumSymbol(CUndoManager* pUndo);

    // ---- Settings copies
    void CopyPlaybackSettingsFrom(CUndoManager* pUndo, const CTrack* pSource, bool bResetChannels);
    void CopySettingsFrom(CUndoManager* pUndo, const CTrack* pSource, bool bResetChannels);
    // Copies the settings and the whole content of a track with compatible measures;
    // false when the measures differ or the source has none.
    bool CopyFrom(const CTrack* pSource);
    // ---- Range editing (TrackCopy.cpp)
    // Empties [from, to): the measures' content, and with options of kind 0 the events
    // (the state in force kept unless bDeleteEvents); options of kind 1 delete only the
    // events of their class. The sibling records with the song's manager and deletes the
    // events.
    void ClearRange(CUndoManager* pUndo, const CEditRangeOptions* pOptions, const CLocation& from,
                    const CLocation& to, bool bDeleteEvents);
    void ClearRange(const CEditRangeOptions* pOptions, const CLocation& from, const CLocation& to);
    // Copies [from, to) of the source (events, measure content, engravings) to the
    // destination location of this track. The source is split at both ends while it is
    // copied and tied again afterwards. bSliceFlag keeps the copied notes' releases as the
    // source has them; nVerse selects one lyric verse (-1: every verse); nMeasureOffset only
    // serves the refusal texts. Measures are appended when the destination needs more.
    void CopyRangeFrom(CUndoManager* pUndo, const CEditRangeOptions* pOptions, CTrack* pSource,
                       bool bSliceFlag, bool bCopyMeasureSettings, bool bCopyClefsAlways,
                       int nVerse, const CLocation& from, const CLocation& to,
                       const CLocation& destination, int nMeasureOffset);
    // Deletes note-ons without a note-off and note-offs without a note-on.
    void RemoveUnpairedNoteEvents(CUndoManager* pUndo);
    // Releases the beam groups of the measures, slices and slice voices of the range.
    void ReleaseBeamGroupsInRange(CUndoManager* pUndo, int nKind, const CLocation& from,
                                  const CLocation& to);

    // ---- Several tracks (TrackSplit.cpp)
    // This new track receives the events of the listed tracks and is transcribed anew.
    void MergeTracks(CUndoManager* pUndo, CTranscriptionOptions* pOptions,
                     const std::vector<CTrack*>& tracks);
    void MergeTracksPair(CUndoManager* pUndo, CTranscriptionOptions* pOptions, CTrack* pA,
                         CTrack* pB);
    // One new single-line drum track per pitch, before this track, in order of first use
    // (or the matching listed track); this track is unchanged. False without a device.
    bool SplitDrums(CUndoManager* pUndo, CMidiDeviceConfig* pConfig,
                    CTranscriptionOptions* pOptions, CTrack** ppFirst, CTrack** ppLast,
                    const std::vector<CTrack*>* pExisting);
    // A melody track (the top note of each slice) and an accompaniment track (the rest)
    // after this one; with bDropEmptyAccompaniment an accompaniment that lost nothing goes.
    bool SplitMelodyAndNonMelody(CUndoManager* pUndo, CTrack** ppMelody, CTrack** ppAccompaniment,
                                 bool bDropEmptyAccompaniment);

    // ---- Notes, rests, lyrics and searches over a range (TrackNotes.cpp)
    // One line per verse up to the highest of the range ("Verse>> %i: ", lines joined by
    // "\r\n"), with the syllable of each slice whose top note begins there ("<>" for none).
    void GetLyricsAsText(std::string& text, const CLocation& from, const CLocation& to);
    // The track of the list (the conductor aside) whose note slices best meet this track's
    // lyric slices within the tolerance in ticks: a lyric on a slice where one note begins
    // scores most, chords less, and each lyric or note slice left unmatched costs. The
    // first of equal scores wins; this track when no track scores.
    CTrack* FindTrackMatchingLyrics(int nTolerance);
    // A lyric on a slice where no note begins moves to the nearest slice in time order
    // where notes begin and no lyric stands, when that lies from nTicksBefore ticks before
    // to nTicksAfter ticks after the lyric; the transcription uses 120 and 120.
    void AttachLyricsToNearbyNotes(CUndoManager* pUndo, int nTicksBefore, int nTicksAfter);
    // Closes the short rests of the voice (3 = every voice), from the last slice with notes
    // at or before from up to to.
    void RemoveRestsInRange(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                            int nVoice, bool bLengthen, bool bCutContinuations, int nThreshold);
    // Deletes the notes beginning in [from, to) that are shorter than nMinDuration ticks
    // (with bByDuration) or softer than nMinVelocity (with bByVelocity).
    void RemoveInaudibleNotes(CUndoManager* pUndo, const CLocation& from, const CLocation& to,
                              bool bByDuration, int nMinDuration, bool bByVelocity,
                              int nMinVelocity);

    // The notes of the voice (3 = any) that sound across the location end there: the
    // notation at the location, the performance the same ticks after its attack (with
    // bAdjust lengthened by the song's duration adjustment). nShortest gets the shortest
    // of those spans before adjustment, 0 when no note was cut.
    void CutNotesAtLocation(CUndoManager* pUndo, const CLocation& location, int nVoice,
                            bool bAdjust, int& nShortest);
    // Makes [start, end) of the measure a tuplet of nCount in the voice and moves the
    // voice's slices onto its grid (nearest first, half a unit or more rounding up, finer
    // grids for those left over). The end may be the next measure's start. Refused with
    // 1200 across a barline, 1201 off the beats and 1202 without notes in the voice.
    void ConvertNotesToTuplet(CUndoManager* pUndo, int nMeasure, const TIMEVALUE& start,
                              int nEndMeasure, const TIMEVALUE& end, int nCount, int nVoice,
                              bool bLengthenNotes, bool bUseEngravedTimes);

    // ---- Note searches (TrackSearch.cpp); none changes the track. A voice of 3 is any.
    // The note of the pitch and voice whose release is the location (a barline matches as
    // the end of the measure before it too), from the slices before it in its measure.
    CEngraveNote* FindNoteEndingAt(const CLocation& location, int nPitch, int nVoice);
    // One note per pitch of those that sound across the location, from the slices of its
    // measure before it and the pieces at it that are tied from before; appended to the
    // array.
    void CollectTiedNotes(const CLocation& location, std::vector<CEngraveNote*>& notes);
    // The distinct pitches of the notes that begin before from and end after it; the array
    // must start empty.
    void CollectTiedPitches(const CLocation& from, const CLocation& to, std::vector<BYTE>& pitches);
    // Once per note, a piece of every note of the slices from from's measure up to to that
    // ends after from: its first piece, or the piece at the measure's start of a note that
    // began in an earlier measure.
    void CollectNotesInRange(const CLocation& from, const CLocation& to,
                             std::vector<CEngraveNote*>& notes);
    // The first slice after (before; with bIncludeLocation, at or after / at or before) the
    // location and before (after) the limit where a note of the voice begins. False, with
    // the limit, when there is none.
    bool FindNextNoteLocation(CLocation& result, const CLocation& location, bool bIncludeLocation,
                              const CLocation& limit, int nVoice);
    bool FindPreviousNoteLocation(CLocation& result, const CLocation& location,
                                  bool bIncludeLocation, const CLocation& limit, int nVoice);
    // The nearer of the next and the previous note (the next on equal distance), each side
    // searched in the voice and, failing that, in any voice. False, with the location, when
    // neither side has one.
    bool FindNearestNoteLocation(CLocation& result, const CLocation& location,
                                 const CLocation& limitBefore, const CLocation& limitAfter,
                                 int nVoice);
    // A slice of [from, to] (both ends included) holds a note of the voice; with
    // bSkipMarked, notes tied from before are passed over.
    bool HasNotesInRange(const CLocation& from, const CLocation& to, bool bSkipMarked, int nVoice);
    // A tuplet zone of the single or upper voice overlaps [from, to); nShortest gets the
    // shortest such zone in ticks (1920 when none).
    bool HasTupletInRange(const CLocation& from, const CLocation& to, int& nShortest);
    // The duration as the same note value under the tuplets of the single-voice and
    // upper-voice zones over the range; false when two zones ask for different values.
    bool AdaptDurationToTuplets(int& nDuration, const CLocation& from, const CLocation& to);
    // From the location, widened to the notes of the slice at or before it that sound
    // past it (first attack to release) and to the ornament that covers it.
    void GetNoteExtentAt(const CLocation& location, CLocation& start, CLocation& end);
    // One step of the note tools: the next (previous) grid point of the zone's unit (the
    // tuplet division, else nStep ticks) or, when earlier (later), the next attack or
    // release (previous attack or release) of the zone's voice in the measure. False when
    // the track has no measure or no zone there.
    bool AdvanceLocToNextOrPrevAttackOrRelease(const CLocation& location, int nPitch, int nKind,
                                               int nStep, bool bForward, CLocation& result);

    // ---- Notation (TrackNotation.cpp)
    // For the measures of the score's range (from nFrom on) that need engraving, the
    // notation objects of the slice engravings that the filter does not hide on the
    // track's staff; nothing when the score's arrangement has no staff of the track.
    void CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                      CEngravingFilter* pFilter, int nFrom = 0);
    // Before a page draws an event lane: remembers the track's last event of the class
    // (and, but for tempo, of the key; for key pressure of the pitch) at or before the
    // location, and its value (null and 0 when none).
    void PrepareEventLane(const CRuntimeClass* pClass, int nKey, const CLocation& location,
                          int nPitch = 0);
    CEvent* m_pLaneEvent = nullptr;
    int m_nLaneValue = 0;

    // ---- Device and playback
    bool ResolveDevice(CMidiDeviceConfig* pConfig, bool bOpen);
    void AssignDevice(CMidiDeviceConfig* pConfig, bool bResetChannels);
    bool PrepareForPlayback(CUndoManager* pUndo, CMidiDeviceConfig* pConfig);
    void EnsureBank(CUndoManager* pUndo, CMidiDeviceConfig* pConfig);
    void UseDrumChannel(CUndoManager* pUndo, CMidiDeviceConfig* pConfig);
    CTrackPlayState& GetPlayState() { return m_playState; }
    // Percent, 0 to 100; 50 leaves velocities and volume as they are. Kept across
    // playbacks, not stored.
    int GetPlaybackVolume() const { return m_nPlaybackVolume; }
    void SetPlaybackVolumeValue(int nPercent) { m_nPlaybackVolume = nPercent; }
    int GetChannelOverride() const { return m_nChannelOverride; }
    void SetChannelOverride(int nChannel) { m_nChannelOverride = nChannel; }
    // Playback values -1 and 0, the last bank and program from the track's, the note-offs
    // cleared, the volume the initial volume.
    void ResetPlaybackState();

    // ---- Initial controllers (volume 7, pan 10)
    // The first value at or before tick 7680 (96 for volume, 64 for pan when none).
    int GetInitialVolume(bool* pExists, bool* pConstant) const;
    int GetInitialPan(bool* pExists, bool* pConstant) const;
    void SetInitialVolume(CUndoManager* pUndo, int nValue);
    void SetInitialPan(CUndoManager* pUndo, int nValue);
    // Pan, then volume: a start event for each that is missing (63 and 96, or the value of
    // the first later event of that controller).
    void AddInitialControllerEvents(CUndoManager* pUndo);
    void AddInitialControllerEvent(CUndoManager* pUndo, int nController);

    // ---- Keys
    // The key (unless bConcert, first transposed by minus the transposition) in every
    // measure, key-change marks bMarkChanges on all but the first (whose mark is cleared);
    // every measure is marked for engraving.
    void SetKeySignatureInAllMeasures(CUndoManager* pUndo, int nAccidentals, int nKind,
                                      bool bMarkChanges, bool bConcert);
    // Every measure of the range whose key, in the form the current arrangement shows,
    // equals oldKey gets newKey in that form.
    void ReplaceKeyInRange(CUndoManager* pUndo, const KEYSIG& oldKey, const KEYSIG& newKey,
                           int nFirst, int nLast, bool bMarkNext);
    // Sets the key on every measure of the range, in the concert form when bConcert.
    void SetKeySignatureRange(int nFirst, int nLast, int nAccidentals, int nKind, bool bConcert,
                              bool bMarkChange);
    // For every measure of the source, this track's measure of that index (made when
    // missing) takes the source's sounding key, written key and key-change mark
    // (TrackCopy.cpp).
    void CopyKeySignaturesFrom(CUndoManager* pUndo, CTrack* pSource);

protected:
    void CreateEventStream(CUndoManager* pUndo);
    virtual void CreateMeasureArray(CUndoManager* pUndo);
    int GetInitialController(int nController, int nDefault, bool* pExists, bool* pConstant) const;
    void SetInitialController(CUndoManager* pUndo, int nController, int nValue);
    // The song's undo manager while it records, else null.
    CUndoManager* GetSongUndoManager() const;
    // The range clamped to the larger of this track's and the conductor's measure count.
    int ClampLastMeasure(int nLast) const;

    std::string m_strName;
    std::string m_strShortName;
    std::string m_strThirdName;
    int m_nStaffType = 5;
    std::string m_strDeviceName;
    int m_nChannel[3] = {kNoChannel, kNoChannel, kNoChannel};
    int m_nChannelOverride = -1;
    int m_nPlaybackStateA = 0;
    int m_nBank = 0;
    int m_nProgram = 0;
    int m_nPort = 0;
    CMidiDevice* m_pDevice = nullptr;
    CEventStream* m_pEventStream = nullptr;
    CTrackMeasureArray* m_pMeasures = nullptr;
    CTrackList* m_pTrackList = nullptr;
    int m_bTranscribed = 0;
    int m_bPlayOnly = 0;
    int m_bMuted = 0;
    int m_nTransposition = 0;
    int m_nObsolete = 0;
    int m_bHideWhenEmpty = 1;
    int m_bDrum = 0;
    int m_bKeepPitches = 0;
    BYTE m_nDisplayPitch = 60;
    int m_nDrumSymbol = kDefaultDrumSymbol;
    int m_bUseDeviceDrumMap = 1;
    int m_nRuntimeFlags[2] = {1, 1};
    CTrackPlayState m_playState;
    int m_nPlaybackVolume = 50;
    int m_bHasModifiedMeasures = 0;
};

class CTrackUndoSnapshot : public CUndoSnapshot {
public:
    std::string m_strName;
    std::string m_strShortName;
    std::string m_strThirdName;
    int m_nStaffType = 0;
    std::string m_strDeviceName;
    int m_nBank = 0;
    int m_nProgram = 0;
    int m_nChannel[3] = {0, 0, 0};
    CEventStream* m_pEventStream = nullptr;
    CTrackMeasureArray* m_pMeasures = nullptr;
    CTrackList* m_pTrackList = nullptr;
    int m_bPlayOnly = 0;
    int m_nTransposition = 0;
    int m_bHideWhenEmpty = 0;
    int m_bDrum = 0;
    int m_bKeepPitches = 0;
    BYTE m_nDisplayPitch = 0;
    int m_nDrumSymbol = 0;
    int m_bUseDeviceDrumMap = 0;
};

} // namespace QV
