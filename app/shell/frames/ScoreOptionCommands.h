// The score view's commands of pitches, display options, clean-up and splitting, which the
// score menus carry and the active view handles.
#pragma once

#include "platform/ui/UiTypes.h"

// Pitches and the part's name.
inline constexpr UINT ID_TRANSPOSE_ACTUAL_PITCHES = 42034;
inline constexpr UINT ID_TRANSPOSE_INSTRUMENT_KEY = 42035;
inline constexpr UINT ID_SHOW_CONCERT_PITCHES = 42836;
inline constexpr UINT ID_SHOW_TRANSPOSED_PITCHES = 42837;
inline constexpr UINT ID_EDIT_PART_NAME = 42757;

// Display options.
inline constexpr UINT ID_SHOW_LYRICS = 32816;
inline constexpr UINT ID_SHOW_CHORD_NAMES = 35047;
inline constexpr UINT ID_SHOW_REHEARSAL_MARKS = 35362;
inline constexpr UINT ID_SHOW_SOUND_CHANGES = 42745;
inline constexpr UINT ID_SHOW_ORNAMENTS = 42874;
inline constexpr UINT ID_SHOW_BRACKETS = 43049;
inline constexpr UINT ID_SHOW_ADJUSTMENT_BARLINES = 43896;
inline constexpr UINT ID_HIDE_TYPES_OF_OBJECTS = 42793;
inline constexpr UINT ID_TRANSCRIBE_CHORD_NAMES = 35045;
inline constexpr UINT ID_REMOVE_CHORD_NAMES = 35046;
inline constexpr UINT ID_FONT_SIZE_AND_SPACING = 35365;
inline constexpr UINT ID_FONT_SIZE_UP = 43012;
inline constexpr UINT ID_FONT_SIZE_DOWN = 43011;
inline constexpr UINT ID_SPACING_UP_LARGE = 43018;
inline constexpr UINT ID_SPACING_DOWN_LARGE = 43019;
inline constexpr UINT ID_SPACING_UP_SMALL = 43020;
inline constexpr UINT ID_SPACING_DOWN_SMALL = 43021;
inline constexpr UINT ID_TEXT_FONTS = 42392;
inline constexpr UINT ID_VIEW_MEASURE_RANGE = 35364;
inline constexpr UINT ID_EASY_NOTES = 43028;
inline constexpr UINT ID_REFRESH_PAGE = 42988;
inline constexpr UINT ID_REFRESH_SCORE = 42989;
inline constexpr UINT ID_KEEP_ADJUSTED_TEMPO = 42992;
inline constexpr UINT ID_PLAY_SELECTED_NOTES = 35363;
// The font size and spacing dialog's answer that opens the text fonts next.
inline constexpr UINT ID_FONT_SIZE_THEN_TEXT_FONTS = 42941;

// Clean-up and splitting.
inline constexpr UINT ID_REMOVE_RESTS = 42361;
inline constexpr UINT ID_REMOVE_RESTS_16TH = 42364;
inline constexpr UINT ID_REMOVE_RESTS_8TH = 42365;
inline constexpr UINT ID_REMOVE_RESTS_QUARTER = 42366;
inline constexpr UINT ID_REMOVE_RESTS_HALF = 42815;
inline constexpr UINT ID_REMOVE_OVERLAPS = 42362;
inline constexpr UINT ID_REMOVE_RESTS_AND_OVERLAPS = 42363;
inline constexpr UINT ID_REMOVE_SILENT_NOTES = 42385;
inline constexpr UINT ID_FILTER_NOTES = 42814;
inline constexpr UINT ID_FILTER_MELODY = 42822;
inline constexpr UINT ID_FILTER_ACCOMPANIMENT = 42818;
inline constexpr UINT ID_FILTER_UPPER_VOICE = 42819;
inline constexpr UINT ID_FILTER_LOWER_VOICE = 42820;
inline constexpr UINT ID_SPLIT_HANDS = 32787;
inline constexpr UINT ID_SPLIT_DRUMS = 42756;
inline constexpr UINT ID_SPLIT_MELODY = 43026;

class CCommandRouter;
class QMenu;

// The pitch and part name items of the "P&art" menu.
void AddScorePitchMenuItems(CCommandRouter& router, QMenu* pPart);
// The display options of the View menu.
void AddScoreDisplayOptionItems(CCommandRouter& router, QMenu* pView);
// The clean-up menu, and the split items of the "&Staff" menu.
void AddScoreCleanupMenuItems(CCommandRouter& router, QMenu* pCleanup);
void AddScoreSplitMenuItems(CCommandRouter& router, QMenu* pStaff);
