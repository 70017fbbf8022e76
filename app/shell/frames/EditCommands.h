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

class CCommandRouter;
class QMenu;

// The clipboard items of the score's Edit menu.
void AddScoreEditMenuItems(CCommandRouter& router, QMenu* pEdit);
// The score's "&Region" menu: selecting and converting the region.
void AddScoreRegionMenuItems(CCommandRouter& router, QMenu* pRegion);
