// The application's settings module: the getters and setters of every option, the loader
// that copies many of them into members at start-up, and the program's folders. The
// application object holds the module as its base, so the rest of the program reads the
// loaded members and calls the getters through it.
//
// Two stores: the per-user settings store, one section per group of options, in the file
// "Tunewright.conf" of the settings folder (platform/core/Paths.h); and the settings file
// "Brevix.ini" of the data folder. Both are profile files with the Windows profile rules
// (platform/core/Profile.h). Missing values take their defaults; a store that cannot be
// written leaves the values in memory and the program running.
#pragma once

#include "app/shell/settings/SettingsKeys.h"
#include "platform/core/Types.h"

#include <string>

namespace QV {
class CTranscriptionOptions;
class CNoteDurationAdjustmentTable;
} // namespace QV

// One song font as the settings keep it: the face (empty for the default face), the size
// in tenths of a point (0 when the font has no size of its own), the weight (400 or 700)
// and the italic flag.
struct CDefaultFontSetting {
    std::string face;
    int nSize = 0;
    int nWeight = 400;
    int bItalic = 0;
};

class CQLAppSettings {
public:
    CQLAppSettings();
    virtual ~CQLAppSettings();
    CQLAppSettings(const CQLAppSettings&) = delete;
    CQLAppSettings& operator=(const CQLAppSettings&) = delete;

    // ---- the stores
    // The per-user store's file and the settings file "Brevix.ini".
    const std::string& GetProfilePath() const { return m_strProfilePath; }
    std::string GetSettingsFilePath() const;

    // The per-user store. A value that is not a number reads as its leading digits.
    int GetProfileInt(const char* section, const char* key, int nDefault) const;
    BOOL WriteProfileInt(const char* section, const char* key, int nValue);
    std::string GetProfileString(const char* section, const char* key, const char* def) const;
    BOOL WriteProfileString(const char* section, const char* key, const std::string& value);

    // A key of the tables (SettingsKeys.h) with the table's default. Writing a key that the
    // loader copies into a member sets the member too. An unknown key reads as 0.
    int ReadSetting(const char* section, const char* key) const;
    BOOL WriteSetting(const char* section, const char* key, int nValue);
    std::string ReadStringSetting(const char* section, const char* key) const;
    BOOL WriteStringSetting(const char* section, const char* key, const std::string& value);

    // ---- start-up
    // Reads the loaded values into the members, in the start-up order, and gives the tempo
    // graph's range to new songs.
    void LoadSettings();

    // ---- folders (every folder comes without a trailing separator)
    // The folder of the program file, and that folder cut once more.
    void GetProgramFolder(std::string& folder) const;
    void GetParentFolder(std::string& folder) const;
    // The program file's own name.
    void GetProgramFileName(std::string& name) const;
    // Songs/Directory, or the data folder's "Songs" when the value is missing ("?").
    void GetSongsFolder(std::string& folder) const;
    BOOL WriteSongsFolder(const std::string& folder);
    // Songs/Templates, or the data folder's "Templates" when it is missing or empty.
    void GetTemplatesFolder(std::string& folder) const;
    BOOL WriteTemplatesFolder(const std::string& folder);
    void GetRecoverFolder(std::string& folder) const;
    void GetBookmarksFilePath(std::string& path) const;
    // "MidiDev.cfg" of the data folder. With bLookInParent, when that file does not exist,
    // the installation's copy beside the program's parent folder if it exists; else the
    // first path again.
    void GetDeviceConfigFilePath(std::string& path, BOOL bLookInParent) const;

    // ---- groups and named options
    void GetPracticeOptions(int& nRepeatCount, int& nInitialPause, int& nPauseBetweenLoops,
                            int& nStartTempoPercent, int& nStartEndPercent) const;
    void SetPracticeOptions(int nRepeatCount, int nInitialPause, int nPauseBetweenLoops,
                            int nStartTempoPercent, int nStartEndPercent);
    // The stored anticipation, or nDefault when there is none (the page-turn dialog passes
    // 480, a new song 0).
    int GetDefaultPageTurnAnticipation(int nDefault) const;
    void SetDefaultPageTurnAnticipation(int nTicks);

    void GetPlaybackHighlightOptions(BOOL& bHighlightActiveNotes, BOOL& bShowVerticalCursor,
                                     BOOL& bHighlightLyrics, int& nTickLyricsAnticipation,
                                     BOOL& bHighlightChordNames) const;
    void SetPlaybackHighlightOptions(BOOL bHighlightActiveNotes, BOOL bShowVerticalCursor,
                                     BOOL bHighlightLyrics, int nTickLyricsAnticipation,
                                     BOOL bHighlightChordNames);

    void GetHideEmptyStaves(BOOL& bHide, BOOL& bOption2) const;
    void WriteHideEmptyStaves(BOOL bHide, BOOL bOption2);
    void GetSpacingOptions(int& nStretchPercentage, int& nMinVertSpacing,
                           int& nMaxVertSpacing) const;
    void SetSpacingOptions(int nStretchPercentage, int nMinVertSpacing, int nMaxVertSpacing);
    void GetChordNameDisplay(int& nDim, int& nDim7, int& nHalfDim, int& nAug, int& nMaj7) const;
    void SetChordNameDisplay(int nDim, int nDim7, int nHalfDim, int nAug, int nMaj7);

    void ReadRhythmStyle(std::string& name) const;
    BOOL WriteRhythmStyle(const std::string& name);
    void SetMinRestNotRemoved(int nTicks);
    void SetRemoveOverlappingNotes(BOOL bOn);
    void SetTranscribeSplitVoices(BOOL bOn);
    void SetTranscribeGraceNotes(BOOL bOn);
    void SetTranscribeTrills(BOOL bOn);
    void SetTranscribeTremelos(BOOL bOn);
    // The rhythm style by name, then the switches and the shortest rest from the members.
    void GetTranscriptionOptions(QV::CTranscriptionOptions& options) const;

    // The main toolbar's MIDI display buttons are always shown; the setter stores nothing.
    BOOL GetShowMidiDisplayButtons() const { return TRUE; }
    void SetShowMidiDisplayButtons(BOOL) {}

    void SetDragNotePitches(BOOL bOn);
    void SetUseInternalBrowser(BOOL bOn);
    void SetEnablePitchToCommand(BOOL bOn);
    // Kept as a byte.
    void SetPitchToCommandTriggerKey(int nPitch);

    // Auto-save: the setters store the value and set the active score view's timer to the
    // frequency when auto-save is on, to 0 when it is off.
    void SetEnableAutoSave(BOOL bOn);
    BOOL IsAutoSaveEnabled() const { return m_bEnableAutoSave; }
    int GetAutoSaveFrequency();
    void SetAutoSaveFrequency(int nMinutes);

    // "100th1000thInchesElseMillimeters": 1 inches, 0 millimetres. A stored value is used as
    // it is; else the locale decides and the result is written back.
    int GetPageSetupUnits();
    // The page setup with the defaults of the units; the 16-bit values come back as such.
    void GetPageSetupOptions(int& nPaperSize, BOOL& bPortrait, int& nLeft, int& nRight, int& nTop,
                             int& nBottom, int& nFirstPageTop, int& nGutter, BOOL& bOddPagesOnLeft,
                             BOOL& bUseMidiFileDefault);
    void SetPageSetupOptions(int nPaperSize, BOOL bPortrait, int nLeft, int nRight, int nTop,
                             int nBottom, int nFirstPageTop, int nGutter, BOOL bOddPagesOnLeft,
                             BOOL bUseMidiFileDefault);

    // The play-along sound; "?" in either text means the default output with its first bank.
    void GetPlayAlongSound(std::string& device, std::string& bank, int& nChannel, int& nProgram,
                           int& nDrumSound) const;
    void SetPlayAlongSound(const std::string& device, const std::string& bank, int nChannel,
                           int nProgram, int nDrumSound);

    // "WindowAndToolBarPositions": the placement text of a window, empty when none.
    void ReadWindowPlacementText(const char* windowName, std::string& text) const;
    BOOL WriteWindowPlacementText(const char* windowName, const std::string& text);

    // The ruler's state lives in the per-user store ("SetupOptions", "ShowRuler") for both
    // the view options and the ruler command.
    BOOL GetShowRuler() const;
    void WriteShowRuler(BOOL bShow);

    // "DurationAdjustment": each row reads with the table's current entry as its default.
    void ReadDurationAdjustments(QV::CNoteDurationAdjustmentTable& table) const;
    void WriteDurationAdjustments(const QV::CNoteDurationAdjustmentTable& table);

    // The 19 default fonts (step 2 of the loader).
    void LoadDefaultFonts();
    // Parses "face,size,bold,italic" as the loader does; bInPoints marks a size in points.
    // A size converted to tenths sets bConverted.
    static CDefaultFontSetting ParseDefaultFont(const std::string& text, bool bInPoints,
                                                bool bSizesAreIn10ths, bool& bConverted);
    // "face,size,weight,italic" as the loader writes it back.
    static std::string FormatDefaultFont(const CDefaultFontSetting& font);

    // ---- "Brevix.ini"
    BOOL GetDisplayFirstTip() const;
    BOOL WriteDisplayFirstTip(BOOL bDisplay);
    BOOL GetUseEnumFontFamiliesEx() const;
    // The music font's character set.
    int GetNotationFontCharSet() const;
    void ReadInitialWebPage(std::string& address) const;
    BOOL WriteInitialWebPage(const std::string& address);

    // ---- loaded members (filled by LoadSettings, kept by the setters)
    int m_nLowMemoryPercentage = 95;
    int m_nZoomPercentage = 100;
    int m_nMinPixelsPerRulerMark = 8;
    int m_bDoesEveryNthMeasureNumbering = 1;
    int m_nEveryNthMeasureNumbering = 5;
    int m_bCollapseMultipleMeasureRests = 0;
    int m_bHideInstrumentNames = 0;
    int m_bShowInstNameWindowFirstSystem = 0;
    int m_bShowInstNameWindowSecondSystem = 1;
    int m_bShowInstNamePrintFirstSystem = 0;
    int m_bShowInstNamePrintSecondSystem = 1;
    int m_crPlaybackNoteColor = 0x00FF00FF;
    int m_crPlaybackCursorColor = 0x00FF0000;
    int m_crPlaybackLyricsColor = 0x000000FF;
    int m_bEnablePitchToCommand = 1;
    int m_nPitchToCommandTriggerKey = 108;
    int m_nMinRestNotRemoved = 7680;
    int m_bRemoveOverlappingNotes = 1;
    int m_bTranscribeSplitVoices = 1;
    int m_bTranscribeGraceNotes = 1;
    int m_bTranscribeTrills = 1;
    int m_bTranscribeTremelos = 1;
    int m_bShowMidiDisplayButtons = 1;
    int m_bUseInternalBrowser = 1;
    int m_nAdditionalPickupBeats = 0;
    int m_bCountPartialStartMeasure = 1;
    int m_nFullMeasures = 2;
    int m_bCountHangoverBeats = 1;
    int m_nAdditionalHangoverMeasures = 1;
    int m_bPlayPickupBeatsEvenIfNoMetronome = 1;
    int m_bPickupRecordingOnly = 1;
    int m_nPickupMeasureCountForPractice = 1;
    int m_nTempoGraphMin = 20;
    int m_nTempoGraphMax = 240;
    int m_bDragNotePitches = 0;
    int m_bEnableAutoSave = 1;
    std::string m_strMidiFilesURL;
    CDefaultFontSetting m_DefaultFonts[kDefaultFontSlots];

protected:
    // The active score view's auto-save timer (minutes, 0 off); nothing without a view.
    virtual void SetActiveViewAutoSaveTimer(int nMinutes);
    // The locale's measurement system as the text "0" (metric) or "1"; FALSE when unknown.
    virtual BOOL ReadLocaleMeasure(std::string& value) const;

private:
    void UpdateAutoSaveTimer();

    std::string m_strProfilePath;
    int m_nAutoSaveFrequency = -1; // read on first use
};
