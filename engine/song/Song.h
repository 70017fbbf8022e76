// The song: the data of one document, everything a score file stores, and the anchor
// through which every engine object reaches its undo manager, the application's
// callbacks and its neighbours.
//
// Commands. Every change runs between BeginTransaction (or a continuation) and
// EndTransaction. The end validates the track measures that the command modified and
// calls the application's after-command callback; when either throws CNotationException
// the command's transaction is undone and discarded, the callback runs again so that the
// views show the restored song, and the end answers 0. With undo recording off the end
// passes the failure on as a new CNotationException instead. A command begun here that
// leaves the song's score-file bytes and viewed range as they were (compared before the
// callback, while the views' workers are paused) leaves no undo step of its own and does
// not mark the song modified: one that made or deleted records is undone and discarded
// before the callback, so that every record it deleted is back for whoever held it, and the
// callback then tells the views of the records it took back; one that only saved states
// goes as it is after the callback, unless the callback made or deleted records (then it
// stays a step) (CUndoManager::EndTransactionAsNoStep). The step a command made keeps those
// bytes while it stays the newest: reopened by ContinueTransaction, it is judged at its end
// from the song before that command, and goes whole when it changed nothing.
//
// Setters record the song's state for undo first (when recording is on) and then store;
// the table of what follows each setter is in the setters themselves.
//
// Ownership: the song owns its track list (whose first track is the conductor), its
// named system-exclusive list, its arrangement list (and so the current arrangement), its
// page texts, its font table and its option records. Deleting a song deletes them.
#pragma once

#include "Undo/src/Undo.h"
#include "engine/song/events/EventListFilter.h"
#include "engine/song/music/Location.h"
#include "platform/core/Object.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace QV {

class CChordNameDisplayOptions;
class CConductor;
class CDurevaDC;
class CEngravePageTextList;
class CEngravingFilter;
class CListStaffArrangement;
class CMidiDevice;
class CMidiDeviceConfig;
class CNamedSysExList;
class CNoteDurationAdjustmentTable;
class CSongLocator;
class CPickupBeatsOptions;
class CSongFontManager;
class CScore;
class CStaffArrangement;
class CTrack;
class CTrackList;

// The title of a song that has none.
extern const char* const g_szSongTitlePlaceholder;

class CSong : public CObject, public CUndoObj {
    DECLARE_SERIAL(CSong)
public:
    // Called at the start of every transaction that is not a continuation, and before a
    // roll-back undoes an open one; the answer is not used.
    using BeforeCommandCallback = int (*)(CSong* pSong, void* pArgument);
    // Called at the end of every outermost command and after a roll-back; 0 when the
    // update of the views failed, which rolls the command back.
    using AfterCommandCallback = int (*)(CSong* pSong, void* pArgument, int nCommandArgument);

    // For loading: the defaults, the option records and an empty arrangement list;
    // recording off, no manager and no callbacks until the reader's caller sets them.
    CSong();
    // Creates the track list with its conductor, the named system-exclusive list, one
    // arrangement (current), the page texts, the font table (with the default fonts when
    // asked) and the option records. The creation of a song is never recorded.
    CSong(BeforeCommandCallback pBefore, AfterCommandCallback pAfter, void* pArgument,
          CUndoManager* pUndo, int nConstructionFlag, bool bDefaultFonts);
    ~CSong() override;

    // The song's record (schema 514): from 514 it ends with the table of the comments'
    // texts (WriteCommentTexts).
    void Serialize(CArchive& ar) override;

    // Reads a song from a loading archive, then sets the callbacks, the argument and the
    // manager and switches recording on.
    static CSong* ReadFromArchive(CArchive& ar, BeforeCommandCallback pBefore,
                                  AfterCommandCallback pAfter, void* pArgument,
                                  CUndoManager* pUndo);
    // Null when the file cannot be opened, is empty or cannot be read.
    static CSong* LoadFromFile(const std::string& path, BeforeCommandCallback pBefore,
                               AfterCommandCallback pAfter, void* pArgument, CUndoManager* pUndo);
    // The same over a block in memory; also clears the manager's history.
    static CSong* LoadFromMemory(const BYTE* pBlock, size_t nSize, BeforeCommandCallback pBefore,
                                 AfterCommandCallback pAfter, void* pArgument, CUndoManager* pUndo);
    // The built-in default song, opened in place of the file "MidiFileDefault.vqs".
    static CSong* LoadDefaultSong(BeforeCommandCallback pBefore, AfterCommandCallback pAfter,
                                  void* pArgument, CUndoManager* pUndo);
    // Whether a document asked to open this path opens the built-in default song instead.
    static bool IsDefaultSongPath(const std::string& path);
    // Writes the song with the archive's object writer, its object map sized for many
    // objects.
    void WriteToArchive(CArchive& ar) const;
    // Replaces the file at the path by the song: a temporary file in the same folder is
    // written, flushed to the disk and renamed over the old one. On failure the old file
    // is left as it was and error says why.
    bool SaveToFile(const std::string& path, std::string& error) const;
    // The bytes SaveToFile writes, made in memory; false (with the reason) when the song
    // cannot be written.
    bool SaveToBytes(std::vector<BYTE>& bytes, std::string& error) const;

    // ---- Upgrades of a song read from an older file (run by the reader)
    void UpgradePageLayoutFromOldFile();
    void UpgradeArrangementsFromOldFile();
    void UpgradeConcertPitchFromOldFile();
    void UpgradeInstrumentNamesFromOldFile();
    // Deletes (without undo) every text engraving of a measure and text cell of a slice
    // whose text holds only blanks and line breaks.
    void RemoveBlankTextEngravings();
    // Font slot 19 of every arrangement, which older records do not carry, takes the
    // index of "Times New Roman" in the font table.
    void UpgradeFontsFromOldFile();

    // ---- Undo
    void OnUndoableDelete(CUndoManager* pUndo) override;
    CUndoSnapshot* CreateUndoSnapshot() override;
    void ExchangeUndoData(BOOL bSave, CUndoSnapshot* pData) override;

    // Sets whether changes are recorded and answers the old value; switching it off
    // clears the manager's history.
    BOOL EnableUndo(BOOL bEnable);
    BOOL IsUndoEnabled() const { return m_bUndoEnabled; }
    CUndoManager* GetUndoManager() const { return m_pUndoManager; }
    // The manager while recording is on, else null: what setters record with.
    CUndoManager* GetRecordingManager() const { return m_bUndoEnabled ? m_pUndoManager : nullptr; }
    void SetCallbacks(BeforeCommandCallback pBefore, AfterCommandCallback pAfter, void* pArgument);
    void SetUndoManager(CUndoManager* pUndo) { m_pUndoManager = pUndo; }

    // ---- Commands
    void BeginTransaction(const char* pszName, int nKindId);
    // Continues the last finished transaction when it has the same kind id.
    void BeginOrContinueTransaction(const char* pszName, int nKindId);
    // Reopens the newest transaction ("Internal transaction" when there is none).
    void ContinueTransaction(CUndoTransaction* pTransaction);
    // 1 when committed, 0 when rolled back.
    int EndTransaction(int nCommandArgument, BOOL bMarkModified, int nIgnored = 0);
    void AbortTransaction(int nCommandArgument);

    // ---- Locators
    void RegisterLocator(CSongLocator* pLocator);
    void UnregisterLocator(CSongLocator* pLocator);
    void ClearScoreFlag(CScore* pScore);
    void DeleteAllLocators();
    CSongLocator* GetFirstLocator() const { return m_pFirstLocator; }

    // ---- Owned objects
    CTrackList* GetTrackList() const { return m_pTrackList; }
    // The first track when it is the conductor, else null.
    CConductor* GetConductor() const;
    CNamedSysExList* GetNamedSysExList() const { return m_pNamedSysExList; }
    CStaffArrangement* GetStaffArrangement() const { return m_pCurrentArrangement; }
    CListStaffArrangement* GetArrangementList() const { return m_pArrangements; }
    CSongFontManager* GetFontManager() const { return m_pFontManager; }
    CEngravePageTextList* GetPageTexts() const { return m_pPageTexts; }
    CPickupBeatsOptions* GetPickupBeatsOptions() const { return m_pPickupBeats; }
    CNoteDurationAdjustmentTable* GetDurationAdjustments() const { return m_pDurationTable; }
    // The table, its offsets first recorded with the song's state so that the change that
    // follows undoes.
    CNoteDurationAdjustmentTable* PrepareDurationAdjustmentsChange(CUndoManager* pUndo);
    void GetChordNameDisplayOptions(CChordNameDisplayOptions& options) const;
    CEventListFilter& GetEventListFilter() { return m_eventListFilter; }

    // ---- Change flags
    bool AreTracksChanged() const { return m_bTracksChanged != 0; }
    void SetTracksChanged() { m_bTracksChanged = 1; }
    bool AreStavesChanged() const { return m_bStavesChanged != 0; }
    void SetStavesChanged() { m_bStavesChanged = 1; }
    bool ArePageTextsChanged() const { return m_bPageTextsChanged != 0; }
    void SetPageTextsChanged(bool b) { m_bPageTextsChanged = b ? 1 : 0; }
    int GetFirstChangedMeasure() const { return m_nFirstChangedMeasure; }
    bool IsLayoutChanged() const { return m_bLayoutChanged != 0; }
    // Widens the changed range to the measure (recording the song's state first).
    void SetLayoutChangedFrom(int nMeasure);
    bool IsModified() const { return m_bModified != 0; }
    bool IsModifiedSinceAutoSave() const { return m_bModifiedSinceAutoSave != 0; }
    void SetModified(bool b);
    void ClearModifiedSinceAutoSave() { m_bModifiedSinceAutoSave = 0; }
    // Set when a score of the song cleared its selection; the views read and clear it.
    bool IsSelectionChanged() const { return m_bSelectionChanged; }
    void SetSelectionChanged(bool b) { m_bSelectionChanged = b; }
    // The measure the first screen of the next layout start must reach: raised by every
    // request (the view, the engraving of spanners, the layout entry) and taken by the
    // start. The first raise after a start begins afresh, so that a start for an earlier
    // screen does not wait for the screen of a start before it.
    int GetLayoutHighWaterMark() const { return m_nLayoutHighWater; }
    void RaiseLayoutHighWaterMark(int nMeasure);
    int TakeLayoutHighWaterMark();
    int GetFileSchema() const { return m_nFileSchema; }
    int GetConstructionFlag() const { return m_nConstructionFlag; }

    // ---- Setters (each records the song's state first when recording is on)
    void SetMeasureNumbering(BOOL bShown, int nInterval);
    void SetFirstMeasureNumber(int nFirst);
    void SetCollapseMultipleMeasureRests(BOOL bCollapse);
    void SetTitle(CUndoManager* pUndo, const std::string& text);
    void SetCopyright(CUndoManager* pUndo, const std::string& text);
    void SetComposer(CUndoManager* pUndo, const std::string& text);
    void SetArranger(CUndoManager* pUndo, const std::string& text);
    void SetLyricist(CUndoManager* pUndo, const std::string& text);
    void SetCopyist(CUndoManager* pUndo, const std::string& text);
    void SetOtherInformation(CUndoManager* pUndo, const std::string& text);
    void SetViewRangeFirstMeasure(CUndoManager* pUndo, int nMeasure);
    void SetViewRangeLastMeasure(CUndoManager* pUndo, int nMeasure);
    void SetHideEmptyStaves(BOOL bHide);
    void SetShowAdjustmentBarlines(BOOL bShow);
    // Records only when an undo manager is given.
    void SetPageTurnAnticipation(CUndoManager* pUndo, int nValue);
    void SetTempoGraphRange(int nLow, int nHigh);
    void SetChordNameDisplayOptions(const CChordNameDisplayOptions& options);
    // Nothing when the arrangement is already current.
    void SetStaffArrangement(CUndoManager* pUndo, CStaffArrangement* pArrangement);
    void SetOldStaffSpacing(CUndoManager* pUndo, int nStaff, int nSystem);
    void SetNoteEntryVelocity(int nVelocity) {
        m_nNoteEntryVelocity = static_cast<BYTE>(nVelocity);
    }

    // The four texts of an imported MIDI file; not recorded, not stored.
    void SetImportedInfo1(const std::string& text) { m_strImportedInfo[0] = text; }
    void SetImportedInfo2(const std::string& text) { m_strImportedInfo[1] = text; }
    void SetImportedInfo3(const std::string& text) { m_strImportedInfo[2] = text; }
    void SetImportedInfo4(const std::string& text) { m_strImportedInfo[3] = text; }
    const std::string& GetImportedInfo(int nIndex) const { return m_strImportedInfo[nIndex]; }
    void SetImportedKeySignature(int nKey1, int nKey2, BOOL bMajor);

    // ---- Getters
    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetCopyright() const { return m_strCopyright; }
    const std::string& GetComposer() const { return m_strComposer; }
    const std::string& GetArranger() const { return m_strArranger; }
    const std::string& GetLyricist() const { return m_strLyricist; }
    const std::string& GetCopyist() const { return m_strCopyist; }
    const std::string& GetOtherInformation() const { return m_strOtherInformation; }
    const std::string& GetPathName() const { return m_strPathName; }
    BOOL AreMeasureNumbersShown() const { return m_bMeasureNumbersShown; }
    int GetMeasureNumberInterval() const { return m_nMeasureNumberInterval; }
    int GetFirstMeasureNumber() const { return m_nFirstMeasureNumber; }
    BOOL IsCollapseMultipleMeasureRests() const { return m_bCollapseRests; }
    BOOL IsHideEmptyStaves() const { return m_bHideEmptyStaves; }
    BOOL IsShowAdjustmentBarlines() const { return m_bShowAdjustmentBarlines; }
    int GetViewRangeFirstMeasure() const { return m_nViewFirstMeasure; }
    int GetViewRangeLastMeasure() const { return m_nViewLastMeasure; }
    // The view range's last measure for the layout: a range still open at its end first
    // ends at the conductor's last measure (not undone).
    int SettleViewRangeLastMeasure();
    int GetPageTurnAnticipation() const { return m_nPageTurnAnticipation; }
    void GetTempoGraphRange(int& nLow, int& nHigh) const {
        nLow = m_nTempoGraphLow;
        nHigh = m_nTempoGraphHigh;
    }
    int GetNoteEntryVelocity() const { return m_nNoteEntryVelocity; }
    void GetOldStaffSpacing(int& nStaff, int& nSystem) const {
        nStaff = m_nOldSpacing[1];
        nSystem = m_nOldSpacing[0];
    }

    // The program's tempo-graph range for new songs (20 and 240 unless changed).
    static void SetTempoGraphDefaults(int nLow, int nHigh);

    // ---- Song-wide operations
    void GetMeasureNumberRange(int& nFirst, int& nLast) const;
    // The title, or the path when the title is the placeholder.
    std::string GetTitleOrFileName() const;
    // With bDropExtension, a path of at least five characters whose fourth-last is '.'
    // loses its last four.
    void SetPathName(const std::string& path, bool bDropExtension);
    void GetFileName(std::string& text, bool bFullPath) const;
    void InvalidateAllTrackMeasures(bool bNeedsEngraving, CUndoManager* pUndo);
    void InvalidateLayout(CUndoManager* pUndo);
    // Measures first..last (clamped to the conductor's) give way to the other song's
    // measure structure: as many measures as it has, run by run of equal meter and beam
    // grouping, the tracks shifted. With the song's undo manager while undo is enabled.
    void ReplaceMeasures(int nFirst, int nLast, const CSong* pOther);
    bool AnyMeasureNeedsEngraving() const;
    bool AnyMeasureNeedsLayout() const;
    void SyncStaffArrangements(CUndoManager* pUndo);
    // Fills this new, empty song with the source's measures in playing order, every repeat,
    // ending and jump unrolled; each segment starts with the tempo in force there and takes
    // the lyric verse of its highest pass. The source is left as it was. 1, or 0 when the
    // engine refused on the way (SongRepeats.cpp).
    int WriteOutRepeats(CSong* pSource);
    void SetConcertPitch(CUndoManager* pUndo, BOOL bConcert);
    // The instrument-sound-change word of the current arrangement's hidden types.
    BOOL AreObjectTypesHidden() const;
    // The lowest channel 0..15 that no track uses (only tracks of the device, when a
    // device name is given); 0 when all 16 are used.
    int FindFreeChannel(int& nChannel, const char* pszDeviceName) const;
    bool HasPlayableTrackWithNotes(bool bSkipPlayOnly) const;
    void HideStavesWithoutNotes(CUndoManager* pUndo);
    void TransposeAsHeardPitches(CUndoManager* pUndo, int nSemitones);
    void UpdateTrackInstruments(CUndoManager* pUndo, CMidiDeviceConfig* pConfig);
    void ConnectTracksToDevices(CMidiDeviceConfig* pConfig, bool bAssignChannels);
    void SetKeySignatureAllTracks(CUndoManager* pUndo, int nAccidentals, int nKind, bool bConcert);
    void SetKeySignatureRangeAllTracks(int nFirst, int nLast, int nAccidentals, int nKind,
                                       bool bConcert, bool bMarkChange);
    // The first track and its position, skipping the conductor when asked.
    CTrack* GetFirstTrackPosition(POSITION& position, bool bSkipConductor) const;
    void RewriteInitialVolumes(CUndoManager* pUndo);
    void SetDeviceNameAllTracks(CUndoManager* pUndo, const std::string& name);
    void ResetMidiDevices(bool bKeepLevels);
    void ResetAllControllersOnDevices();
    void GetLastTickLocation(CLocation& location) const;
    bool HasPageTexts() const;

    // Converts the margins of the arrangement, or of every arrangement when none is given,
    // to the units; arrangements already in those units are left alone.
    void SetMarginUnits(CUndoManager* pUndo, int nUnits, CStaffArrangement* pArrangement);
    // A marked slice is one whose slice voices carry a rest mark. From the last measure
    // down to nLowest, the first measure in which a non-conductor track measure has a
    // marked slice; nLowest - 1 when none.
    int FindLastMeasureWithMarkedSlice(int nLowest) const;
    bool RangeHasMarkedSlices(int nFirst, int nLast) const;
    // Measure k of the other song has the meter of measure nFirst + k, for every measure
    // of the range (past this song's end its last meter counts); false when the other song
    // has no measure or fewer than the range.
    bool MetersMatch(int nFirst, int nLast, const CSong* pOther) const;
    // Replaces measures nFirst..nLast (with their content) by measures of the other song's
    // meters and beam groupings, as many as it has, one insertion per run of equal meter
    // and grouping; recorded with the song's manager. Nothing when the other song has no
    // measure.
    void CopyMetersFrom(int nFirst, int nLast, const CSong* pOther);

    // Appends a copy of each page text of the other song (fonts translated into this
    // song's font table), then sets the page-texts-changed flag.
    void CopyPageTextsFrom(CUndoManager* pUndo, const CSong* pOther);
    // ---- Defined with the notation tree (song2).
    // For every visible staff of the arrangement, the notation of its track's slices (in
    // the score's measures from nFrom on).
    void CreateSliceEngravingNotation(CUndoManager* pUndo, CScore* pScore,
                                      CStaffArrangement* pArrangement, CEngravingFilter* pFilter,
                                      int nFrom = 0);

private:
    // The song record's fields from the page-text list on (rows 4 to 31 of the record),
    // the upgrades, then the event-list filter, the batches and the last field.
    void ReadRecord(CArchive& ar, int nSchema);
    void RunUpgrades(int nSchema);
    void AdoptStrayBatches();
    void CreateOptionRecords();
    // Records the song's state when recording is on.
    void SaveState(CUndoManager* pUndo);
    // Marks every track measure of every track for engraving.
    void MarkAllTrackMeasures();
    void SetText(CUndoManager* pUndo, std::string& field, const std::string& text);
    void ClearChangeFlags();
    // Clears the modified marks of every track's measures; with bValidate each marked
    // measure is checked first (a failure throws and leaves the later marks set).
    void SettleModifiedMeasures(bool bValidate);
    // Whether the open outermost command this song began left its score-file bytes and its
    // viewed range as they were when it began.
    bool IsUnchangedSinceCommandOpened() const;
    // Drops the bytes kept when the command began.
    void ForgetCommandOpeningBytes();
    void CollectDevices(std::vector<CMidiDevice*>& devices) const;

    CTrackList* m_pTrackList = nullptr;
    CNamedSysExList* m_pNamedSysExList = nullptr;
    CStaffArrangement* m_pCurrentArrangement = nullptr;
    CListStaffArrangement* m_pArrangements = nullptr;
    CSongFontManager* m_pFontManager = nullptr;
    CEngravePageTextList* m_pPageTexts = nullptr;
    int m_nConstructionFlag = 1;
    int m_bOldShowInstrumentNames = 0;
    int m_nOldInstrumentNameValues[4] = {0, 1, 0, 1};
    CSongLocator* m_pFirstLocator = nullptr;
    // Guards the chain of locators: the repagination worker clears their cached objects
    // while the window's thread makes and deletes locators. Recursive, since deleting every
    // locator unregisters each.
    std::recursive_mutex m_locatorMutex;
    BeforeCommandCallback m_pBeforeCommand = nullptr;
    AfterCommandCallback m_pAfterCommand = nullptr;
    void* m_pCallbackArgument = nullptr;
    int m_bTracksChanged = 0;
    int m_bStavesChanged = 0;
    int m_nFirstChangedMeasure = 2147483647;
    int m_bLayoutChanged = 0;
    // The score-file bytes of the song, and the viewed range of measures (which the file
    // does not keep), when the open outermost command began, for its end to tell whether it
    // changed anything (kept only for a command this song began, and after its end while
    // its step stays the newest, for the command that reopens the step).
    std::vector<BYTE> m_commandOpeningBytes;
    std::uint64_t m_nCommandOpeningTransaction = 0; // the command's transaction
    int m_nCommandOpeningViewFirst = 0;
    int m_nCommandOpeningViewLast = 0;
    bool m_bCommandOpeningBytesKept = false;
    int m_bThirdChanged = 0;
    BOOL m_bUndoEnabled = FALSE;
    CUndoManager* m_pUndoManager = nullptr;
    BOOL m_bMeasureNumbersShown = FALSE;
    int m_nMeasureNumberInterval = 0;
    int m_nFirstMeasureNumber = 1;
    BOOL m_bCollapseRests = FALSE;
    int m_bPageTextsChanged = 0;
    int m_nOldSpacing[2] = {96, 64}; // system, staff
    int m_nOldHorizontalSpacing = 100;
    std::string m_strPathName;
    std::string m_strTitle;
    std::string m_strCopyright;
    std::string m_strComposer;
    std::string m_strArranger;
    std::string m_strLyricist;
    std::string m_strCopyist;
    std::string m_strOtherInformation;
    int m_bModified = 0;
    int m_bModifiedSinceAutoSave = 0;
    int m_bOldConcertPitch = 0;
    BOOL m_bHideEmptyStaves = TRUE;
    BOOL m_bShowAdjustmentBarlines = TRUE;
    int m_nViewFirstMeasure = 0;
    int m_nViewLastMeasure = 2147483647;
    int m_nPageTurnAnticipation = 0;
    int m_nLayoutHighWater = -1;
    bool m_bLayoutHighWaterTaken = false;
    bool m_bSelectionChanged = false;
    CChordNameDisplayOptions* m_pChordNameOptions = nullptr;
    CPickupBeatsOptions* m_pPickupBeats = nullptr;
    CNoteDurationAdjustmentTable* m_pDurationTable = nullptr;
    BYTE m_nNoteEntryVelocity = 64;
    std::string m_strImportedInfo[4];
    int m_nImportedKey[3] = {0, 0, 0};
    int m_nFlagByte = 0;
    int m_nTempoGraphLow = 20;
    int m_nTempoGraphHigh = 240;
    CEventListFilter m_eventListFilter;
    int m_nFileSchema = 0;
};

} // namespace QV
