// The score view's editing commands: the region, the clipboard, and the song, measure and
// staff commands, which the score menus carry and the active view handles.
#pragma once

#include "platform/ui/UiTypes.h"

// The region and the selection.
inline constexpr UINT ID_UNSELECT_REGION = 42306;
inline constexpr UINT ID_REGION_TO_NOTES = 42400;
inline constexpr UINT ID_REGION_TO_LYRICS = 42805;
inline constexpr UINT ID_REGION_TO_RESTS = 43902;
inline constexpr UINT ID_SELECTION_TO_STAVES = 42404;

// The clipboard (cut and clear are the framework's ids).
inline constexpr UINT ID_EDIT_COPY = 57634;
inline constexpr UINT ID_EDIT_PASTE = 57637;
inline constexpr UINT ID_COPY_GRAPH = 42411;
inline constexpr UINT ID_PASTE_GRAPH = 42410;
inline constexpr UINT ID_PASTE_TEMPO = 42991;
inline constexpr UINT ID_COPY_LYRICS = 42973;
inline constexpr UINT ID_PASTE_LYRICS = 42794;

// The staves.
inline constexpr UINT ID_HIDE_STAFF = 33053;
inline constexpr UINT ID_STAFF_MENU_SELECT = 42422;
inline constexpr UINT ID_STAFF_MENU_MUTE = 42423;
inline constexpr UINT ID_STAFF_MENU_SOLO = 42424;
inline constexpr UINT ID_STAFF_MENU_SETUP = 42425;

// Measures, staves and parts.
inline constexpr UINT ID_INSERT_MEASURES = 35254;
inline constexpr UINT ID_DELETE_MEASURES = 35253;
inline constexpr UINT ID_DELETE_STAFF = 42013;
inline constexpr UINT ID_CLONE_STAFF = 42830;
inline constexpr UINT ID_MERGE_STAVES = 41001;
inline constexpr UINT ID_SHOW_ALL_STAVES = 33896;
inline constexpr UINT ID_CLONE_PART = 43022;
inline constexpr UINT ID_SELECT_PART = 33895;
inline constexpr UINT ID_STAFF_PROPERTIES = 43042;
inline constexpr UINT ID_SHOW_INSTRUMENT_NAMES = 42021;
inline constexpr UINT ID_SHOW_STAFF_CONTROLS = 32777;
inline constexpr UINT ID_ADD_STAFF = 33048;
inline constexpr UINT ID_COPY_STAFF_SETTINGS = 43728;
inline constexpr UINT ID_PASTE_STAFF_SETTINGS = 43729;
inline constexpr UINT ID_DELETE_PART = 42829;
inline constexpr UINT ID_SELECT_REGION = 42791;
inline constexpr UINT ID_SELECT_REGION_2 = 42402;
inline constexpr UINT ID_RETRANSCRIBE = 32796;
inline constexpr UINT ID_COPY_LYRICS_BETWEEN_STAVES = 42934;
inline constexpr UINT ID_MULTI_STAFF_SETUP = 32785;
inline constexpr UINT ID_HIDE_EMPTY_STAVES = 35000;

class CCommandRouter;
class QMenu;

// The clipboard items of the score's Edit menu.
void AddScoreEditMenuItems(CCommandRouter& router, QMenu* pEdit);
// The score's "&Staff" and "&Part" menus and the staff display items of the View menu.
void AddScoreStaffMenuItems(CCommandRouter& router, QMenu* pStaff);
void AddScorePartMenuItems(CCommandRouter& router, QMenu* pPart);
void AddScoreStaffDisplayItems(CCommandRouter& router, QMenu* pView);
// The score's "&Region" menu: selecting and converting the region.
void AddScoreRegionMenuItems(CCommandRouter& router, QMenu* pRegion);
