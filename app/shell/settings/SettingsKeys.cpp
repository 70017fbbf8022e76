/*
 * Holds constant tables of setting names and defaults, with two lookups over the per-user ones. A
 * caller passes a section and a key and gets a pointer to the table's own entry, from which it
 * takes the default. The Brevix tables have no lookup here and are reached through their arrays
 * and counts. Font texts are found by slot number, so their order is part of their meaning. The
 * lookups change nothing and need no set-up call.
 */
#include "app/shell/settings/SettingsKeys.h"

#include <strings.h>

// Section and key are the names a value is stored under, so after a rename a value saved under the
// old name is no longer found. A pair should occur once: FindIntSettingKey stops at the first
// match and would never return a later duplicate.
const CIntSettingKey kIntSettingKeys[] = {
    {"SetupOptions", "LowMemoryPercentage2", 0},
    {"SetupOptions", "PointSizesAreIn10ths", 0},
    {"SetupOptions", "ZoomPercentage", 100},
    {"SetupOptions", "MinPixelsPerRulerMark", 8},
    {"SetupOptions", "DoesEveryNthMeasureNumbering", 1},
    {"SetupOptions", "EveryNthMeasureNumbering", 5},
    {"SetupOptions", "CollapseMultipleMeasureRests", 0},
    {"SetupOptions", "HideInstrumentNames", 0},
    {"SetupOptions", "ShowInstNameWindowFirstSystem", 0},
    {"SetupOptions", "ShowInstNameWindowSecondSystem", 1},
    {"SetupOptions", "ShowInstNamePrintFirstSystem", 0},
    {"SetupOptions", "ShowInstNamePrintSecondSystem", 1},
    {"SetupOptions", "PlaybackNoteColor", 0x00FF00FF},
    {"SetupOptions", "PlaybackCursorColor", 0x00FF0000},
    {"SetupOptions", "PlaybackLyricsColor", 0x000000FF},
    {"SetupOptions", "MinRestNotRemoved", 7680},
    {"SetupOptions", "RemoveOverlappingNotes", 1},
    {"SetupOptions", "TranscribeSplitVoices", 1},
    {"SetupOptions", "TranscribeGraceNotes", 1},
    {"SetupOptions", "TranscribeTrills", 1},
    {"SetupOptions", "TranscribeTremelos", 1},
    {"SetupOptions", "ShowMidiDisplayButtons", 1},
    {"SetupOptions", "AdditionalPickupBeats", 0},
    {"SetupOptions", "CountPartialStartMeasure", 1},
    {"SetupOptions", "FullMeasures", 2},
    {"SetupOptions", "CountHangoverBeats", 1},
    {"SetupOptions", "AdditionalHangoverMeasures", 1},
    {"SetupOptions", "PlayPickupBeatsBeforePlaybackOrRecordingEvenIfNoMetronome", 1},
    {"SetupOptions", "PickupRecordingOnlyOrElseBothPlaybackAndRecording", 1},
    {"SetupOptions", "PickupMeasureCountForPractice", 1},
    {"SetupOptions", "TempoGraphMin", 20},
    {"SetupOptions", "TempoGraphMax", 240},
    {"SetupOptions", "DragNotePitches", 0},
    {"SetupOptions", "StretchPercentage", 100},
    {"SetupOptions", "MinVertSpacingBetweenStaves", 64},
    {"SetupOptions", "MaxVertSpacingBetweenStaves", 96},
    {"SetupOptions", "HideEmptyStaves", 1},
    {"SetupOptions", "HideEmptyStavesOpt2", 0},
    {"SetupOptions", "HearMetronomeDuringPlayback", 1},
    {"SetupOptions", "HearMetronomeDuringRecording", 1},
    {"SetupOptions", "HighlightActiveNotes", 1},
    {"SetupOptions", "ShowVerticalCursor", 1},
    {"SetupOptions", "HighlightLyrics", 1},
    {"SetupOptions", "TickLyricsAnticipation", 240},
    {"SetupOptions", "HighlightChordNames", 1},
    {"SetupOptions", "PlaySelectedNotes", 1},
    {"SetupOptions", "ShowKaraokeLineBreaks", 1},
    {"SetupOptions", "IndexExampleFeature", 0},
    {"SetupOptions", "FeatureExampleColorIndex", 0},
    {"SetupOptions", "ShowRuler", 1},
    {"Practice", "EnablePitchToCommand", 1},
    {"Practice", "PitchToCommandTriggerKey", 108},
    {"Practice", "DefaultPageTurnAnticipation", 480},
    {"Practice", "RepeatCount", 3},
    {"Practice", "InitialPause", 5},
    {"Practice", "PauseBetweenLoops", 4},
    {"Practice", "StartTempoPercent", 100},
    {"Practice", "StartEndPercent", 100},
    {"Songs", "EnableAutoSave", 1},
    {"Songs", "AutoSaveFrequencyInMinutes", 10},
    {"Browse", "UseInternalBrowser", 1},
    {"ChordNames", "DisplayDim", 0},
    {"ChordNames", "DisplayDim7", 0},
    {"ChordNames", "DisplayHalfDim", 0},
    {"ChordNames", "DisplayAug", 0},
    {"ChordNames", "DisplayMaj7", 0},
    // The margins' defaults here are those in inches; millimetres have their own.
    {"PageSetupOptions", "DevModePaperSize", 1},
    {"PageSetupOptions", "PortraitOrientation", 1},
    {"PageSetupOptions", "LeftMargin", 500},
    {"PageSetupOptions", "RightMargin", 500},
    {"PageSetupOptions", "TopMargin", 500},
    {"PageSetupOptions", "BottomMargin", 500},
    {"PageSetupOptions", "FirstPageTopMargin", 500},
    {"PageSetupOptions", "Gutter", 0},
    {"PageSetupOptions", "OddNumberPagesOnLeft", 1},
    {"PageSetupOptions", "UseMidiFileDefaultPageSetup", 1},
    {"PlayAlongSound", "Channel", 0},
    {"PlayAlongSound", "MidiProgram", 0},
    {"PlayAlongSound", "DrumSound", 0},
    {"ControlBarDockPosition", "MainToolBar", 59419},
    {"ControlBarDockPosition", "MainPalette", 59421},
};
// The header declares the array without a size, so other files cannot take its sizeof; the count
// is worked out here and follows the table when entries come or go.
const std::size_t kIntSettingKeyCount = sizeof kIntSettingKeys / sizeof kIntSettingKeys[0];

// Strings sit apart from integers even within one section: "Songs" and "PlayAlongSound" have
// entries in both tables, so a full walk of those sections must read both.
const CStringSettingKey kStringSettingKeys[] = {
    {"Songs", "Directory", "?"},
    {"Songs", "Templates", ""},
    {"Songs", "DefaultSongTemplate", "Piano"},
    {"Transcription", "RhythmStyle", "?"},
    {"PlayAlongSound", "MidiDevice", "?"},
    {"PlayAlongSound", "BankName", "?"},
};
const std::size_t kStringSettingKeyCount = sizeof kStringSettingKeys / sizeof kStringSettingKeys[0];

// The section "SetupOptions" also occurs in kIntSettingKeys, but these keys belong to the settings
// file. FindIntSettingKey does not look here, so asking it for "DisplayFirstTip" gives null.
const CIntSettingKey kBrevixIntKeys[] = {
    {"SetupOptions", "DisplayFirstTip", 1},
    {"NotationFont", "UseEnumFontFamilesEx", 1},
    {"NotationFont", "SetCharSetAccordingToOperatingSystem", 1},
    {"NotationFont", "CharSet", 2},
};
const std::size_t kBrevixIntKeyCount = sizeof kBrevixIntKeys / sizeof kBrevixIntKeys[0];

// The default of "InitialWebPage" is the MIDI files web address, which is not fixed.
const CStringSettingKey kBrevixStringKeys[] = {
    {"Browse", "InitialWebPage", nullptr},
};
// The table's single entry has a null pszDefault, so code that walks it must test the default
// before using it as a string.
const std::size_t kBrevixStringKeyCount = sizeof kBrevixStringKeys / sizeof kBrevixStringKeys[0];

// Slot 16 has no face field of its own in the original table (only "0,1,1"); it takes an
// empty face with those numbers, like its neighbours.
const char* const kDefaultFontTexts[kDefaultFontSlots] = {
    "Times New Roman,100,0,0", // 0
    "Sonorix,0,0,0",           // 1
    "Arial,0,1,0",             // 2
    ",0,0,0",                  // 3
    ",0,1,0",                  // 4
    ",0,1,0",                  // 5
    ",0,0,0",                  // 6
    ",0,0,0",                  // 7
    "Sonorix,120,0,0",         // 8
    ",120,1,1",                // 9
    ",0,1,0",                  // 10
    ",0,1,0",                  // 11
    ",0,0,0",                  // 12
    ",0,0,0",                  // 13
    ",0,1,0",                  // 14
    ",0,1,0",                  // 15
    ",0,1,1",                  // 16
    "Times New Roman,10,0,0",  // 17
    "",                        // 18
};

// Two doubling rows are interleaved, 30, 60, 120 up to 1920 and 40, 80, 160 up to 1280, so from
// the third entry on a length is twice the one two places before it.
const int kDurationAdjustmentTicks[kDurationAdjustmentLengths] = {
    30, 40, 60, 80, 120, 160, 240, 320, 480, 640, 960, 1280, 1920};

// Walks the table from the top and compares both names without regard to case, so "setupoptions"
// with "zoompercentage" finds the entry whose default is 100. Both arguments must be real strings,
// since strcasecmp does not take null. The result points into the constant table, stays valid for
// the whole run and must not be freed.
const CIntSettingKey* FindIntSettingKey(const char* section, const char* key) {
    for (const CIntSettingKey& k : kIntSettingKeys) {
        if (::strcasecmp(k.section, section) == 0 && ::strcasecmp(k.key, key) == 0) {
            return &k;
        }
    }
    return nullptr;
}

// Searches the strings alone, so "Songs" with "EnableAutoSave" gives null here. Null means an
// unknown key, whereas "Songs" with "Templates" gives an entry whose default is empty.
const CStringSettingKey* FindStringSettingKey(const char* section, const char* key) {
    for (const CStringSettingKey& k : kStringSettingKeys) {
        if (::strcasecmp(k.section, section) == 0 && ::strcasecmp(k.key, key) == 0) {
            return &k;
        }
    }
    return nullptr;
}
