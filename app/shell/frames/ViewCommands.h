// The score view's page, zoom and ruler commands, which the main frame's score menu
// carries and the active view handles.
#pragma once

#include "platform/core/Types.h"

inline constexpr UINT ID_VIEW_NEXT_PAGE = 33049;
inline constexpr UINT ID_VIEW_PREVIOUS_PAGE = 33050;
inline constexpr UINT ID_VIEW_GO_TO_PAGE = 35246;
inline constexpr UINT ID_VIEW_GO_TO_MEASURE = 35255;
inline constexpr UINT ID_VIEW_GO_TO_REHEARSAL_MARK = 38004;
inline constexpr UINT ID_VIEW_GO_TO_MENU = 43720;
inline constexpr UINT ID_VIEW_PAGE_VIEW = 32773;
inline constexpr UINT ID_VIEW_WINDOW_VIEW = 32774;
inline constexpr UINT ID_VIEW_TOGGLE_PAGE_VIEW = 33878;
inline constexpr UINT ID_VIEW_ZOOM_IN = 32778;
inline constexpr UINT ID_VIEW_ZOOM_IN_KEY = 1002;
inline constexpr UINT ID_VIEW_ZOOM_OUT = 32779;
inline constexpr UINT ID_VIEW_ZOOM_OUT_KEY = 1005;
inline constexpr UINT ID_VIEW_NO_ZOOM = 33876;
inline constexpr UINT ID_VIEW_ZOOM_PERCENTAGE = 32780;
inline constexpr UINT ID_RULER_SPACING_INCREASE = 42877;
inline constexpr UINT ID_RULER_SPACING_DECREASE = 42878;
inline constexpr UINT ID_RULER_SPACING_DEFAULT = 42879;
inline constexpr UINT ID_RULER_SPACING_SPECIFY = 42880;

// Printing and the page setup (the score menu's File menu).
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr UINT ID_PRINT_PARTS = 43046;
