// The score view's playback commands, which the score documents' menu and the frame's
// accelerator table send and the active view handles.
#pragma once

#include "platform/core/Types.h"

inline constexpr UINT ID_PLAY_TOGGLE_BUTTON = 1001;
inline constexpr UINT ID_PLAY_FROM_SELECTION = 42403;
inline constexpr UINT ID_PLAY_STOP_BUTTON = 1784;
inline constexpr UINT ID_PLAY_FAST_FORWARD = 2002;
inline constexpr UINT ID_VIEW_FIRST_PAGE = 42750;
inline constexpr UINT ID_PLAY_REWIND = 32833;
inline constexpr UINT ID_PLAY_REWIND_BUTTON = 2001;
inline constexpr UINT ID_VIEW_LAST_PAGE = 34750;
inline constexpr UINT ID_VIEW_LAST_PAGE_PLAIN = 42751;
inline constexpr UINT ID_TEMPO_UP = 33872;
inline constexpr UINT ID_TEMPO_DOWN = 33873;
inline constexpr UINT ID_TEMPO_RESET = 33874;
inline constexpr UINT ID_VOLUME_UP = 33890;
inline constexpr UINT ID_VOLUME_DOWN = 33892;
inline constexpr UINT ID_VOLUME_RESET = 33893;
inline constexpr UINT ID_SET_PLAYBACK_POSITION = 35330;
inline constexpr UINT ID_SHOW_PLAYBACK_POSITION = 43051;
// Practice loops and the page turns' anticipation (the view's; start practice is
// ID_PRACTICE_START of the frame's commands).
inline constexpr UINT ID_PRACTICE_SETUP = 35357;
inline constexpr UINT ID_LOOP_AT_PREVIOUS_MARK = 35359;
inline constexpr UINT ID_LOOP_AT_NEXT_MARK = 35360;
inline constexpr UINT ID_ANTICIPATE_PAGE_TURNS = 43032;
