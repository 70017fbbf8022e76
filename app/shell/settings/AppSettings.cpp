/*
 * Keeps the program's options in profile files and holds some of them as members for direct use.
 * ReadSetting and ReadStringSetting take their defaults from the key tables; WriteSetting stores a
 * value in the profile and, for a key in kLoadedSettings, in its member too. LoadSettings fills
 * those members and has to run before code relies on them, while many other options are read from
 * the profile at each call. Fonts, folders, auto-save and page setup add their own fallbacks on
 * top, and the last group of methods works on a second file, the one GetSettingsFilePath names.
 */
#include "app/shell/settings/AppSettings.h"

#include "app/shell/services/ShellHelpers.h"
#include "app/shell/settings/Registry.h"
#include "engine/notation/texts/ChrdName.h"
#include "engine/song/Song.h"
#include "engine/song/SongOptions.h"
#include "engine/song/music/Notedefs.h"
#include "engine/transcribe/ChordNameTranscription.h"
#include "engine/transcribe/TranscriptionOptions.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// These texts are what the user's profile contains, odd spellings included. Changing one means
// that values saved under the old name are no longer found.
constexpr const char* kSetup = "SetupOptions";
constexpr const char* kPractice = "Practice";
constexpr const char* kSongs = "Songs";
constexpr const char* kPageSetup = "PageSetupOptions";
constexpr const char* kPlayAlong = "PlayAlongSound";
constexpr const char* kChordNames = "ChordNames";
constexpr const char* kFontsIn10ths = "FontsPointSizeIn10ths";
constexpr const char* kFontsInPoints = "Fonts";
constexpr const char* kPlacements = "WindowAndToolBarPositions";
constexpr const char* kUnitsKey = "100th1000thInchesElseMillimeters";
// Passed as the default when the units are read, to tell a missing key from a stored 0 or 1.
constexpr int kUnitsSentinel = 52685;
constexpr DWORD kStringBufferSize = 4096;

// A key that the loader copies into a member, in the loader's order.
struct CLoadedSetting {
    const char* section;
    const char* key;
    int CQLAppSettings::*member;
};

// An entry here is enough to have its member loaded at start-up and kept up to date by
// WriteSetting. The default comes from the integer key table, not from this one.
const CLoadedSetting kLoadedSettings[] = {
    {kSetup, "ZoomPercentage", &CQLAppSettings::m_nZoomPercentage},
    {kSetup, "MinPixelsPerRulerMark", &CQLAppSettings::m_nMinPixelsPerRulerMark},
    {kSetup, "DoesEveryNthMeasureNumbering", &CQLAppSettings::m_bDoesEveryNthMeasureNumbering},
    {kSetup, "EveryNthMeasureNumbering", &CQLAppSettings::m_nEveryNthMeasureNumbering},
    {kSetup, "CollapseMultipleMeasureRests", &CQLAppSettings::m_bCollapseMultipleMeasureRests},
    {kSetup, "HideInstrumentNames", &CQLAppSettings::m_bHideInstrumentNames},
    {kSetup, "ShowInstNameWindowFirstSystem", &CQLAppSettings::m_bShowInstNameWindowFirstSystem},
    {kSetup, "ShowInstNameWindowSecondSystem", &CQLAppSettings::m_bShowInstNameWindowSecondSystem},
    {kSetup, "ShowInstNamePrintFirstSystem", &CQLAppSettings::m_bShowInstNamePrintFirstSystem},
    {kSetup, "ShowInstNamePrintSecondSystem", &CQLAppSettings::m_bShowInstNamePrintSecondSystem},
    {kSetup, "PlaybackNoteColor", &CQLAppSettings::m_crPlaybackNoteColor},
    {kSetup, "PlaybackCursorColor", &CQLAppSettings::m_crPlaybackCursorColor},
    {kSetup, "PlaybackLyricsColor", &CQLAppSettings::m_crPlaybackLyricsColor},
    {kPractice, "EnablePitchToCommand", &CQLAppSettings::m_bEnablePitchToCommand},
    {kPractice, "PitchToCommandTriggerKey", &CQLAppSettings::m_nPitchToCommandTriggerKey},
    {kSetup, "MinRestNotRemoved", &CQLAppSettings::m_nMinRestNotRemoved},
    {kSetup, "RemoveOverlappingNotes", &CQLAppSettings::m_bRemoveOverlappingNotes},
    {kSetup, "TranscribeSplitVoices", &CQLAppSettings::m_bTranscribeSplitVoices},
    {kSetup, "TranscribeGraceNotes", &CQLAppSettings::m_bTranscribeGraceNotes},
    {kSetup, "TranscribeTrills", &CQLAppSettings::m_bTranscribeTrills},
    {kSetup, "TranscribeTremelos", &CQLAppSettings::m_bTranscribeTremelos},
    {kSetup, "ShowMidiDisplayButtons", &CQLAppSettings::m_bShowMidiDisplayButtons},
    {"Browse", "UseInternalBrowser", &CQLAppSettings::m_bUseInternalBrowser},
    {kSetup, "AdditionalPickupBeats", &CQLAppSettings::m_nAdditionalPickupBeats},
    {kSetup, "CountPartialStartMeasure", &CQLAppSettings::m_bCountPartialStartMeasure},
    {kSetup, "FullMeasures", &CQLAppSettings::m_nFullMeasures},
    {kSetup, "CountHangoverBeats", &CQLAppSettings::m_bCountHangoverBeats},
    {kSetup, "AdditionalHangoverMeasures", &CQLAppSettings::m_nAdditionalHangoverMeasures},
    {kSetup, "PlayPickupBeatsBeforePlaybackOrRecordingEvenIfNoMetronome",
     &CQLAppSettings::m_bPlayPickupBeatsEvenIfNoMetronome},
    {kSetup, "PickupRecordingOnlyOrElseBothPlaybackAndRecording",
     &CQLAppSettings::m_bPickupRecordingOnly},
    {kSetup, "PickupMeasureCountForPractice", &CQLAppSettings::m_nPickupMeasureCountForPractice},
    {kSetup, "TempoGraphMin", &CQLAppSettings::m_nTempoGraphMin},
    {kSetup, "TempoGraphMax", &CQLAppSettings::m_nTempoGraphMax},
    {kSetup, "DragNotePitches", &CQLAppSettings::m_bDragNotePitches},
    {kSongs, "EnableAutoSave", &CQLAppSettings::m_bEnableAutoSave},
};

// Section and key are compared without regard to case, as profile files treat them. Null means
// that the setting has no loaded member and lives in the profile alone.
const CLoadedSetting* FindLoaded(const char* section, const char* key) {
    for (const CLoadedSetting& s : kLoadedSettings) {
        if (::strcasecmp(s.section, section) == 0 && ::strcasecmp(s.key, key) == 0) {
            return &s;
        }
    }
    return nullptr;
}

// A key that the table does not know reads as 0 when the profile has no value for it.
int TableDefault(const char* section, const char* key) {
    const CIntSettingKey* k = FindIntSettingKey(section, key);
    return k != nullptr ? k->nDefault : 0;
}

std::string ProfileIntText(int nValue) {
    return std::to_string(nValue);
}

} // namespace

// The path is settled once, at construction; the profile methods below use it, so a later change
// of the configuration folder does not move the file.
CQLAppSettings::CQLAppSettings() : m_strProfilePath(GetConfigFolder() + "/Tunewright.conf") {}

CQLAppSettings::~CQLAppSettings() = default;

// Lies in the data folder, apart from the profile in the configuration folder, and is put together
// anew at each call.
std::string CQLAppSettings::GetSettingsFilePath() const {
    return GetDataFolder() + "/Brevix.ini";
}

int CQLAppSettings::GetProfileInt(const char* section, const char* key, int nDefault) const {
    return static_cast<int>(GetPrivateProfileInt(section, key, nDefault, m_strProfilePath.c_str()));
}

BOOL CQLAppSettings::WriteProfileInt(const char* section, const char* key, int nValue) {
    return WritePrivateProfileString(section, key, ProfileIntText(nValue).c_str(),
                                     m_strProfilePath.c_str());
}

std::string CQLAppSettings::GetProfileString(const char* section, const char* key,
                                             const char* def) const {
    // The buffer starts out filled with zeros, so it holds an ended string whatever the read puts
    // into it. A null default counts as an empty text.
    std::vector<char> buffer(kStringBufferSize);
    GetPrivateProfileString(section, key, def != nullptr ? def : "", buffer.data(),
                            kStringBufferSize, m_strProfilePath.c_str());
    return std::string(buffer.data());
}

BOOL CQLAppSettings::WriteProfileString(const char* section, const char* key,
                                        const std::string& value) {
    return WritePrivateProfileString(section, key, value.c_str(), m_strProfilePath.c_str());
}

int CQLAppSettings::ReadSetting(const char* section, const char* key) const {
    return GetProfileInt(section, key, TableDefault(section, key));
}

BOOL CQLAppSettings::WriteSetting(const char* section, const char* key, int nValue) {
    // The member changes before the profile is written and keeps the new value even if the write
    // fails; the result tells only about the write.
    if (const CLoadedSetting* loaded = FindLoaded(section, key)) {
        this->*(loaded->member) = nValue;
    }
    return WriteProfileInt(section, key, nValue);
}

std::string CQLAppSettings::ReadStringSetting(const char* section, const char* key) const {
    const CStringSettingKey* k = FindStringSettingKey(section, key);
    // A key missing from the string table has the empty text as its default.
    return GetProfileString(section, key, k != nullptr ? k->pszDefault : "");
}

BOOL CQLAppSettings::WriteStringSetting(const char* section, const char* key,
                                        const std::string& value) {
    return WriteProfileString(section, key, value);
}

// ---- start-up

void CQLAppSettings::LoadSettings() {
    m_nLowMemoryPercentage = ReadSetting(kSetup, "LowMemoryPercentage2");
    // 0 counts as not set: it is replaced by 95 and written back, so a stored 0 does not outlast a
    // start.
    if (m_nLowMemoryPercentage == 0) {
        m_nLowMemoryPercentage = 95;
        WriteProfileInt(kSetup, "LowMemoryPercentage2", 95);
    }
    LoadDefaultFonts();
    // Each member gets the stored value or its table default. The steps below that use members
    // depend on this loop having run.
    for (const CLoadedSetting& s : kLoadedSettings) {
        this->*(s.member) = ReadSetting(s.section, s.key);
    }
    // Has to follow the loop, which has just read the two limits.
    QV::CSong::SetTempoGraphDefaults(m_nTempoGraphMin, m_nTempoGraphMax);
    // The text of the chord names that name no chord, as the chord-name dialog last kept it:
    // the transcription of chord names from the part wizard writes it too.
    const std::string unknown = GetProfileString("ChordNames", "UnknownChordNameText", "");
    // An empty or missing text gives way to the engine's placeholder, so the engine is not handed
    // an empty one.
    QV::SetUnknownChordNameText(unknown.empty() ? QV::kChordNamePlaceholder : unknown);
    // Keeps the low byte, as SetPitchToCommandTriggerKey does when it writes: a stored 300 becomes
    // 44.
    m_nPitchToCommandTriggerKey = static_cast<BYTE>(m_nPitchToCommandTriggerKey);
    // Cleared first, so an address from an earlier load does not linger if the registry read
    // supplies none. ReadInitialWebPage uses the value as its default.
    m_strMidiFilesURL.clear();
    RegReadString(HKEY_LOCAL_MACHINE, "Software\\Quillora", "MidiFilesURL", m_strMidiFilesURL);
}

// ---- default fonts

CDefaultFontSetting CQLAppSettings::ParseDefaultFont(const std::string& text, bool bInPoints,
                                                     bool bSizesAreIn10ths, bool& bConverted) {
    bConverted = false;
    CDefaultFontSetting font;
    // The text is "face,size,bold,italic". The first comma ends the face, so a face name cannot
    // contain one.
    const auto comma = text.find(',');
    int nSize = 0;
    int nBold = 0;
    int nItalic = 0;
    // Without a comma or with fewer than three numbers the whole text is given up for 9-point
    // Times New Roman. bConverted stays false, so LoadDefaultFonts does not write this substitute
    // to the profile.
    if (comma == std::string::npos ||
        std::sscanf(text.c_str() + comma + 1, "%i,%i,%i", &nSize, &nBold, &nItalic) != 3) {
        font.face = "Times New Roman";
        font.nSize = 90;
        font.nWeight = 400;
        font.bItalic = 0;
        return font;
    }
    font.face = text.substr(0, comma);
    // The word "default" stands for an empty face name; FormatDefaultFont writes an empty face the
    // same way.
    if (font.face == "default") {
        font.face.clear();
    }
    // Only sizes from the points section are scaled, and only while the flag for tenths is off: a
    // size of 12 becomes 120. bConverted tells the caller to store the new text.
    if (bInPoints && !bSizesAreIn10ths) {
        nSize *= 10;
        bConverted = true;
    }
    font.nSize = nSize;
    font.nWeight = nBold > 0 ? 700 : 400;
    font.bItalic = nItalic;
    return font;
}

std::string CQLAppSettings::FormatDefaultFont(const CDefaultFontSetting& font) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s,%i,%i,%i",
                  font.face.empty() ? "default" : font.face.c_str(), font.nSize, font.nWeight,
                  font.bItalic);
    return buffer;
}

void CQLAppSettings::LoadDefaultFonts() {
    const bool bIn10ths = ReadSetting(kSetup, "PointSizesAreIn10ths") != 0;
    for (int slot = 0; slot < kDefaultFontSlots; ++slot) {
        const std::string key = "Type" + std::to_string(slot);
        std::string text = GetProfileString(kFontsIn10ths, key.c_str(), "??");
        bool bInPoints = false;
        if (text == "??") {
            text = GetProfileString(kFontsInPoints, key.c_str(), "??");
            if (text == "??") {
                text = kDefaultFontTexts[slot];
                WriteProfileString(kFontsIn10ths, key.c_str(), text);
            } else {
                bInPoints = true;
            }
        }
        bool bConverted = false;
        m_DefaultFonts[slot] = ParseDefaultFont(text, bInPoints, bIn10ths, bConverted);
        // The converted text goes to the section in tenths. That section is asked first, so the
        // next start does not multiply the size by ten again. A text from the points section that
        // needed no scaling is not copied.
        if (bConverted) {
            WriteProfileString(kFontsIn10ths, key.c_str(), FormatDefaultFont(m_DefaultFonts[slot]));
        }
    }
}

// ---- folders

void CQLAppSettings::GetProgramFolder(std::string& folder) const {
    // The leading :: is needed: without it the name would find this class's own method instead of
    // the global function.
    folder = ::GetProgramFolder();
}

void CQLAppSettings::GetParentFolder(std::string& folder) const {
    // A program in "/opt/quill/bin" gives "/opt/quill".
    folder = CutAtLastSeparator(::GetProgramFolder());
}

void CQLAppSettings::GetProgramFileName(std::string& name) const {
    char buffer[4096];
    // readlink does not end the text with a zero, so the string is built from the length it
    // returns. On failure that is -1, and the name comes out empty.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string path = n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    const auto slash = path.find_last_of("\\/");
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void CQLAppSettings::GetSongsFolder(std::string& folder) const {
    folder = ReadStringSetting(kSongs, "Directory");
    // "?" stands for no folder chosen. The substitute is worked out at each read and not stored,
    // so it follows the data folder.
    if (folder == "?") {
        folder = GetDataFolder() + "/Songs";
    }
}

BOOL CQLAppSettings::WriteSongsFolder(const std::string& folder) {
    return WriteStringSetting(kSongs, "Directory", folder);
}

void CQLAppSettings::GetTemplatesFolder(std::string& folder) const {
    folder = ReadStringSetting(kSongs, "Templates");
    // Here an empty text is the mark for no folder chosen, unlike the "?" of the songs folder.
    if (folder.empty()) {
        folder = GetDataFolder() + "/Templates";
    }
}

BOOL CQLAppSettings::WriteTemplatesFolder(const std::string& folder) {
    return WriteStringSetting(kSongs, "Templates", folder);
}

void CQLAppSettings::GetRecoverFolder(std::string& folder) const {
    // Backups are what a run leaves for the next one: they live in the state folder.
    folder = GetStateFolder() + "/Recover";
}

void CQLAppSettings::GetBookmarksFilePath(std::string& path) const {
    path = GetDataFolder() + "/bookmark.bmk";
}

void CQLAppSettings::GetDeviceConfigFilePath(std::string& path, BOOL bLookInParent) const {
    // The second place to look is the folder above the program, not the one above the data folder.
    // It matters only when bLookInParent is set and the data folder has no such file.
    path = DeviceConfigFilePath(GetDataFolder(), CutAtLastSeparator(::GetProgramFolder()),
                                bLookInParent != 0);
}

// ---- groups

void CQLAppSettings::GetPracticeOptions(int& nRepeatCount, int& nInitialPause,
                                        int& nPauseBetweenLoops, int& nStartTempoPercent,
                                        int& nStartEndPercent) const {
    // These five have no loaded members: each call goes to the profile, so a change by
    // SetPracticeOptions shows at the next read.
    nRepeatCount = ReadSetting(kPractice, "RepeatCount");
    nInitialPause = ReadSetting(kPractice, "InitialPause");
    nPauseBetweenLoops = ReadSetting(kPractice, "PauseBetweenLoops");
    nStartTempoPercent = ReadSetting(kPractice, "StartTempoPercent");
    nStartEndPercent = ReadSetting(kPractice, "StartEndPercent");
}

void CQLAppSettings::SetPracticeOptions(int nRepeatCount, int nInitialPause, int nPauseBetweenLoops,
                                        int nStartTempoPercent, int nStartEndPercent) {
    WriteSetting(kPractice, "RepeatCount", nRepeatCount);
    WriteSetting(kPractice, "InitialPause", nInitialPause);
    WriteSetting(kPractice, "PauseBetweenLoops", nPauseBetweenLoops);
    WriteSetting(kPractice, "StartTempoPercent", nStartTempoPercent);
    WriteSetting(kPractice, "StartEndPercent", nStartEndPercent);
}

int CQLAppSettings::GetDefaultPageTurnAnticipation(int nDefault) const {
    // The default comes from the caller instead of the key table, so a missing key answers
    // whatever the caller passed.
    return GetProfileInt(kPractice, "DefaultPageTurnAnticipation", nDefault);
}

void CQLAppSettings::SetDefaultPageTurnAnticipation(int nTicks) {
    WriteSetting(kPractice, "DefaultPageTurnAnticipation", nTicks);
}

void CQLAppSettings::GetPlaybackHighlightOptions(BOOL& bHighlightActiveNotes,
                                                 BOOL& bShowVerticalCursor, BOOL& bHighlightLyrics,
                                                 int& nTickLyricsAnticipation,
                                                 BOOL& bHighlightChordNames) const {
    // Read straight from the profile like the practice options, without a member to keep in step.
    bHighlightActiveNotes = ReadSetting(kSetup, "HighlightActiveNotes");
    bShowVerticalCursor = ReadSetting(kSetup, "ShowVerticalCursor");
    bHighlightLyrics = ReadSetting(kSetup, "HighlightLyrics");
    nTickLyricsAnticipation = ReadSetting(kSetup, "TickLyricsAnticipation");
    bHighlightChordNames = ReadSetting(kSetup, "HighlightChordNames");
}

void CQLAppSettings::SetPlaybackHighlightOptions(BOOL bHighlightActiveNotes,
                                                 BOOL bShowVerticalCursor, BOOL bHighlightLyrics,
                                                 int nTickLyricsAnticipation,
                                                 BOOL bHighlightChordNames) {
    WriteSetting(kSetup, "HighlightActiveNotes", bHighlightActiveNotes);
    WriteSetting(kSetup, "ShowVerticalCursor", bShowVerticalCursor);
    WriteSetting(kSetup, "HighlightLyrics", bHighlightLyrics);
    WriteSetting(kSetup, "TickLyricsAnticipation", nTickLyricsAnticipation);
    WriteSetting(kSetup, "HighlightChordNames", bHighlightChordNames);
}

void CQLAppSettings::GetHideEmptyStaves(BOOL& bHide, BOOL& bOption2) const {
    bHide = ReadSetting(kSetup, "HideEmptyStaves");
    bOption2 = ReadSetting(kSetup, "HideEmptyStavesOpt2");
}

void CQLAppSettings::WriteHideEmptyStaves(BOOL bHide, BOOL bOption2) {
    WriteSetting(kSetup, "HideEmptyStaves", bHide);
    WriteSetting(kSetup, "HideEmptyStavesOpt2", bOption2);
}

void CQLAppSettings::GetSpacingOptions(int& nStretchPercentage, int& nMinVertSpacing,
                                       int& nMaxVertSpacing) const {
    nStretchPercentage = ReadSetting(kSetup, "StretchPercentage");
    nMinVertSpacing = ReadSetting(kSetup, "MinVertSpacingBetweenStaves");
    nMaxVertSpacing = ReadSetting(kSetup, "MaxVertSpacingBetweenStaves");
}

void CQLAppSettings::SetSpacingOptions(int nStretchPercentage, int nMinVertSpacing,
                                       int nMaxVertSpacing) {
    WriteSetting(kSetup, "StretchPercentage", nStretchPercentage);
    WriteSetting(kSetup, "MinVertSpacingBetweenStaves", nMinVertSpacing);
    WriteSetting(kSetup, "MaxVertSpacingBetweenStaves", nMaxVertSpacing);
}

void CQLAppSettings::GetChordNameDisplay(int& nDim, int& nDim7, int& nHalfDim, int& nAug,
                                         int& nMaj7) const {
    nDim = ReadSetting(kChordNames, "DisplayDim");
    nDim7 = ReadSetting(kChordNames, "DisplayDim7");
    nHalfDim = ReadSetting(kChordNames, "DisplayHalfDim");
    nAug = ReadSetting(kChordNames, "DisplayAug");
    nMaj7 = ReadSetting(kChordNames, "DisplayMaj7");
}

void CQLAppSettings::SetChordNameDisplay(int nDim, int nDim7, int nHalfDim, int nAug, int nMaj7) {
    WriteSetting(kChordNames, "DisplayDim", nDim);
    WriteSetting(kChordNames, "DisplayDim7", nDim7);
    WriteSetting(kChordNames, "DisplayHalfDim", nHalfDim);
    WriteSetting(kChordNames, "DisplayAug", nAug);
    WriteSetting(kChordNames, "DisplayMaj7", nMaj7);
}

// ---- transcription

void CQLAppSettings::ReadRhythmStyle(std::string& name) const {
    name = ReadStringSetting("Transcription", "RhythmStyle");
}

BOOL CQLAppSettings::WriteRhythmStyle(const std::string& name) {
    return WriteStringSetting("Transcription", "RhythmStyle", name);
}

void CQLAppSettings::SetMinRestNotRemoved(int nTicks) {
    // Goes through WriteSetting, as the setters after it do, because the key is listed in
    // kLoadedSettings: member and profile change together. Assigning the member alone would lose
    // the change at the next start.
    WriteSetting(kSetup, "MinRestNotRemoved", nTicks);
}
void CQLAppSettings::SetRemoveOverlappingNotes(BOOL bOn) {
    WriteSetting(kSetup, "RemoveOverlappingNotes", bOn);
}
void CQLAppSettings::SetTranscribeSplitVoices(BOOL bOn) {
    WriteSetting(kSetup, "TranscribeSplitVoices", bOn);
}
void CQLAppSettings::SetTranscribeGraceNotes(BOOL bOn) {
    WriteSetting(kSetup, "TranscribeGraceNotes", bOn);
}
void CQLAppSettings::SetTranscribeTrills(BOOL bOn) {
    WriteSetting(kSetup, "TranscribeTrills", bOn);
}
void CQLAppSettings::SetTranscribeTremelos(BOOL bOn) {
    WriteSetting(kSetup, "TranscribeTremelos", bOn);
}

void CQLAppSettings::GetTranscriptionOptions(QV::CTranscriptionOptions& options) const {
    std::string style;
    // The style is the one option here read from the profile; the others come from the members, so
    // LoadSettings must have run before.
    ReadRhythmStyle(style);
    options.SetRhythmStyle(style);
    options.m_bSplitVoices = m_bTranscribeSplitVoices;
    options.m_bRemoveOverlappingNotes = m_bRemoveOverlappingNotes;
    options.m_nShortestRestKept = m_nMinRestNotRemoved;
    options.m_bTranscribeGraceNotes = m_bTranscribeGraceNotes;
    options.m_bTranscribeTrills = m_bTranscribeTrills;
    // Member and profile key are spelled "Tremelos", the engine's option "Tremolos". The key's
    // spelling has to stay, or stored values are lost.
    options.m_bTranscribeTremolos = m_bTranscribeTremelos;
}

// ---- other switches

void CQLAppSettings::SetDragNotePitches(BOOL bOn) {
    WriteSetting(kSetup, "DragNotePitches", bOn);
}
void CQLAppSettings::SetUseInternalBrowser(BOOL bOn) {
    WriteSetting("Browse", "UseInternalBrowser", bOn);
}
void CQLAppSettings::SetEnablePitchToCommand(BOOL bOn) {
    WriteSetting(kPractice, "EnablePitchToCommand", bOn);
}
void CQLAppSettings::SetPitchToCommandTriggerKey(int nPitch) {
    // The cast keeps the low byte before the value reaches both the member and the profile, so
    // they agree with what LoadSettings would make of it.
    WriteSetting(kPractice, "PitchToCommandTriggerKey", static_cast<BYTE>(nPitch));
}

// ---- auto-save

void CQLAppSettings::SetActiveViewAutoSaveTimer(int) {}

void CQLAppSettings::UpdateAutoSaveTimer() {
    // 0 stands for a switched-off auto-save; otherwise the interval in minutes is passed.
    SetActiveViewAutoSaveTimer(m_bEnableAutoSave ? GetAutoSaveFrequency() : 0);
}

void CQLAppSettings::SetEnableAutoSave(BOOL bOn) {
    // Must come first: WriteSetting updates m_bEnableAutoSave, which UpdateAutoSaveTimer then
    // reads.
    WriteSetting(kSongs, "EnableAutoSave", bOn);
    UpdateAutoSaveTimer();
}

int CQLAppSettings::GetAutoSaveFrequency() {
    // A negative member counts as not read yet, so the profile is asked on first need and the
    // value is kept from then on.
    if (m_nAutoSaveFrequency < 0) {
        m_nAutoSaveFrequency = ReadSetting(kSongs, "AutoSaveFrequencyInMinutes");
    }
    return m_nAutoSaveFrequency;
}

void CQLAppSettings::SetAutoSaveFrequency(int nMinutes) {
    // Set by hand, because this key is not in kLoadedSettings and WriteSetting would leave the
    // member alone. UpdateAutoSaveTimer would then still use the old interval.
    m_nAutoSaveFrequency = nMinutes;
    WriteSetting(kSongs, "AutoSaveFrequencyInMinutes", nMinutes);
    UpdateAutoSaveTimer();
}

// ---- page setup

BOOL CQLAppSettings::ReadLocaleMeasure(std::string& value) const {
    // The measurement category of the user's locale: 1 metric, 2 US.
    const char* locale = std::getenv("LC_ALL");
    // The order is the usual one for locale variables: LC_ALL overrides LC_MEASUREMENT, and LANG
    // is the last resort. A variable that is set but empty counts as absent.
    if (locale == nullptr || locale[0] == '\0') {
        locale = std::getenv("LC_MEASUREMENT");
    }
    if (locale == nullptr || locale[0] == '\0') {
        locale = std::getenv("LANG");
    }
    if (locale == nullptr || locale[0] == '\0') {
        return FALSE;
    }
    // A locale object of its own is made, so the locale of the running program is not changed. A
    // name the system does not know gives null and ends the attempt.
    locale_t loc = ::newlocale(LC_MEASUREMENT_MASK, locale, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        return FALSE;
    }
    const char* measure = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, loc);
    // The item is a single byte holding a number, not a digit as text. It is copied now because
    // the pointer is not valid after the locale is freed.
    const int kind = measure != nullptr ? measure[0] : 0;
    ::freelocale(loc);
    if (kind != 1 && kind != 2) {
        return FALSE;
    }
    // "0" is metric and "1" US, the form in which GetPageSetupUnits compares it.
    value = kind == 1 ? "0" : "1";
    return TRUE;
}

int CQLAppSettings::GetPageSetupUnits() {
    int nUnits = GetProfileInt(kPageSetup, kUnitsKey, kUnitsSentinel);
    // A value other than the sentinel was stored, by the user's choice or by an earlier call, and
    // wins over the locale.
    if (nUnits != kUnitsSentinel) {
        return nUnits;
    }
    std::string measure;
    // The size test is true just for an empty text. Without a usable answer from the locale,
    // inches are taken.
    if (!ReadLocaleMeasure(measure) || measure.size() + 1 < 2) {
        nUnits = 1;
    } else {
        nUnits = measure == "0" ? 0 : 1;
    }
    // Stored at once, so the unit stays the same if the locale changes later.
    WriteProfileInt(kPageSetup, kUnitsKey, nUnits);
    return nUnits;
}

void CQLAppSettings::GetPageSetupOptions(int& nPaperSize, BOOL& bPortrait, int& nLeft, int& nRight,
                                         int& nTop, int& nBottom, int& nFirstPageTop, int& nGutter,
                                         BOOL& bOddPagesOnLeft, BOOL& bUseMidiFileDefault) {
    // On the first call this may write the units key, so even reading the page setup can change
    // the profile.
    const int nUnits = GetPageSetupUnits();
    // Values are cut to signed 16 bits, as SetPageSetupOptions cuts them on writing: 40000 would
    // come back as -25536.
    const auto read16 = [this](const char* key, int nDefault) {
        return static_cast<int>(
            static_cast<std::int16_t>(GetProfileInt(kPageSetup, key, nDefault)));
    };
    // Every default margin is half an inch, in the unit of the locale: thousandths of an
    // inch, or hundredths of a millimetre (12.7 mm), as the page reads them.
    constexpr int kDefaultMarginInches = 500;
    // This fills in only for margins missing from the profile. Stored margins are returned as they
    // stand, without conversion to the current unit.
    const int nMargin =
        nUnits != 0 ? kDefaultMarginInches : QV::ConvertLengthUnits(1, kDefaultMarginInches, 0);
    nPaperSize = read16("DevModePaperSize", 1);
    bPortrait = GetProfileInt(kPageSetup, "PortraitOrientation", 1);
    nLeft = read16("LeftMargin", nMargin);
    nRight = read16("RightMargin", nMargin);
    nTop = read16("TopMargin", nMargin);
    nBottom = read16("BottomMargin", nMargin);
    nFirstPageTop = read16("FirstPageTopMargin", nMargin);
    nGutter = read16("Gutter", 0);
    bOddPagesOnLeft = GetProfileInt(kPageSetup, "OddNumberPagesOnLeft", 1);
    bUseMidiFileDefault = GetProfileInt(kPageSetup, "UseMidiFileDefaultPageSetup", 1);
}

void CQLAppSettings::SetPageSetupOptions(int nPaperSize, BOOL bPortrait, int nLeft, int nRight,
                                         int nTop, int nBottom, int nFirstPageTop, int nGutter,
                                         BOOL bOddPagesOnLeft, BOOL bUseMidiFileDefault) {
    // Cuts to the same signed 16 bits that the reader applies, so a value reads back as it was
    // stored. The units key is not touched here.
    const auto write16 = [this](const char* key, int nValue) {
        WriteProfileInt(kPageSetup, key, static_cast<std::int16_t>(nValue));
    };
    write16("DevModePaperSize", nPaperSize);
    WriteProfileInt(kPageSetup, "PortraitOrientation", bPortrait);
    write16("LeftMargin", nLeft);
    write16("RightMargin", nRight);
    write16("TopMargin", nTop);
    write16("BottomMargin", nBottom);
    write16("FirstPageTopMargin", nFirstPageTop);
    write16("Gutter", nGutter);
    WriteProfileInt(kPageSetup, "OddNumberPagesOnLeft", bOddPagesOnLeft);
    WriteProfileInt(kPageSetup, "UseMidiFileDefaultPageSetup", bUseMidiFileDefault);
}

// ---- play-along sound, placements, ruler, duration adjustments

void CQLAppSettings::GetPlayAlongSound(std::string& device, std::string& bank, int& nChannel,
                                       int& nProgram, int& nDrumSound) const {
    device = ReadStringSetting(kPlayAlong, "MidiDevice");
    bank = ReadStringSetting(kPlayAlong, "BankName");
    nChannel = ReadSetting(kPlayAlong, "Channel");
    nProgram = ReadSetting(kPlayAlong, "MidiProgram");
    nDrumSound = ReadSetting(kPlayAlong, "DrumSound");
}

void CQLAppSettings::SetPlayAlongSound(const std::string& device, const std::string& bank,
                                       int nChannel, int nProgram, int nDrumSound) {
    WriteStringSetting(kPlayAlong, "MidiDevice", device);
    WriteStringSetting(kPlayAlong, "BankName", bank);
    WriteSetting(kPlayAlong, "Channel", nChannel);
    WriteSetting(kPlayAlong, "MidiProgram", nProgram);
    WriteSetting(kPlayAlong, "DrumSound", nDrumSound);
}

void CQLAppSettings::ReadWindowPlacementText(const char* windowName, std::string& text) const {
    // Empty for a window whose placement was not saved yet; callers have to expect that.
    text = GetProfileString(kPlacements, windowName, "");
}

BOOL CQLAppSettings::WriteWindowPlacementText(const char* windowName, const std::string& text) {
    return WriteProfileString(kPlacements, windowName, text);
}

BOOL CQLAppSettings::GetShowRuler() const {
    return ReadSetting(kSetup, "ShowRuler");
}

void CQLAppSettings::WriteShowRuler(BOOL bShow) {
    WriteSetting(kSetup, "ShowRuler", bShow);
}

void CQLAppSettings::ReadDurationAdjustments(QV::CNoteDurationAdjustmentTable& table) const {
    for (int row = 0; row < kDurationAdjustmentLengths; ++row) {
        const int nTicks = kDurationAdjustmentTicks[row];
        // The table's present value serves as the default, so a missing key leaves that length as
        // it was.
        const int nValue =
            GetProfileInt(QV::CNoteDurationAdjustmentTable::kProfileSection,
                          QV::CNoteDurationAdjustmentTable::GetProfileKey(row).c_str(),
                          table.GetAdjustment(nTicks));
        table.SetAdjustment(nTicks, nValue, nullptr);
    }
}

void CQLAppSettings::WriteDurationAdjustments(const QV::CNoteDurationAdjustmentTable& table) {
    for (int row = 0; row < kDurationAdjustmentLengths; ++row) {
        // The key is made from the row but the value is looked up by length in ticks. Reordering
        // kDurationAdjustmentTicks would therefore attach saved values to other lengths.
        WriteProfileInt(QV::CNoteDurationAdjustmentTable::kProfileSection,
                        QV::CNoteDurationAdjustmentTable::GetProfileKey(row).c_str(),
                        table.GetAdjustment(kDurationAdjustmentTicks[row]));
    }
}

// ---- "Brevix.ini"

BOOL CQLAppSettings::GetDisplayFirstTip() const {
    // A missing file or key answers 1, so the tip is shown until it is switched off.
    return static_cast<int>(
        GetPrivateProfileInt("SetupOptions", "DisplayFirstTip", 1, GetSettingsFilePath().c_str()));
}

BOOL CQLAppSettings::WriteDisplayFirstTip(BOOL bDisplay) {
    // Any non-zero value is stored as "1".
    return WritePrivateProfileString("SetupOptions", "DisplayFirstTip", bDisplay ? "1" : "0",
                                     GetSettingsFilePath().c_str());
}

BOOL CQLAppSettings::GetUseEnumFontFamiliesEx() const {
    return static_cast<int>(GetPrivateProfileInt("NotationFont", "UseEnumFontFamilesEx", 1,
                                                 GetSettingsFilePath().c_str()));
}

int CQLAppSettings::GetNotationFontCharSet() const {
    const std::string path = GetSettingsFilePath();
    // "CharSet" is consulted only when this switch is stored as 0. With neither key present the
    // answer is 1; the 2 below applies when the switch is 0 and "CharSet" is missing.
    if (GetPrivateProfileInt("NotationFont", "SetCharSetAccordingToOperatingSystem", 1,
                             path.c_str()) != 0) {
        // The program counts as the newer system family.
        return 1;
    }
    return static_cast<int>(GetPrivateProfileInt("NotationFont", "CharSet", 2, path.c_str()));
}

void CQLAppSettings::ReadInitialWebPage(std::string& address) const {
    char buffer[512];
    // Without a stored page the address that LoadSettings took from the registry is used. Called
    // before LoadSettings, it has no such address to fall back on.
    GetPrivateProfileString("Browse", "InitialWebPage", m_strMidiFilesURL.c_str(), buffer,
                            sizeof buffer, GetSettingsFilePath().c_str());
    address = buffer;
}

BOOL CQLAppSettings::WriteInitialWebPage(const std::string& address) {
    // From now on the stored address takes the place of the registry's, which serves only as the
    // default.
    return WritePrivateProfileString("Browse", "InitialWebPage", address.c_str(),
                                     GetSettingsFilePath().c_str());
}
