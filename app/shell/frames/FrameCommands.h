// Command ids the main frame's menus and accelerator table send, where no other header of
// the shell holds them, and the frame's accelerator table.
#pragma once

#include "platform/ui/Accelerators.h"

#include <vector>

// The Edit menu's undo list: its placeholder and its two separators (the undo and redo
// items themselves are the score documents' 35100-35111 and 35200-35211).
inline constexpr UINT ID_EDIT_UNDO_PLACEHOLDER = 35299;
inline constexpr UINT ID_EDIT_UNDO_SEPARATOR = 35098;
inline constexpr UINT ID_EDIT_REDO_SEPARATOR = 35099;
inline constexpr int kUndoMenuItems = 12;

// Keys of the tools, the playback and the help that the accelerator table sends.
inline constexpr UINT ID_TEXT_BOLD = 42714;
inline constexpr UINT ID_TEXT_ITALIC = 42715;
inline constexpr UINT ID_TEXT_FONT = 42451;
inline constexpr UINT ID_TEXT_SMALLER = 42718;
inline constexpr UINT ID_TEXT_LARGER = 42719;
inline constexpr UINT ID_NOTE_TOOL_KEY = 32937;
inline constexpr UINT ID_SELECT_OBJECT_TOOL = 34148;
inline constexpr UINT ID_HEAR_METRONOME = 32830;
inline constexpr UINT ID_TURN_OFF_STUCK_NOTES = 33869;
inline constexpr UINT ID_RECORD_START_END = 32809;
inline constexpr UINT ID_RECORD_TWO_HANDS = 32832;
inline constexpr UINT ID_STEP_TIME_MODE = 42398;
inline constexpr UINT ID_PRACTICE_START = 35358;
inline constexpr UINT ID_ERROR_REPORTS_TOGGLE = 43717;
inline constexpr UINT ID_EDIT_NOTE_DURATION_TABLE = 42407;
inline constexpr UINT ID_SELECT_PLAY_ALONG_SOUND = 42007;
inline constexpr UINT ID_SHOW_GRAPH = 42710;
inline constexpr UINT ID_SHOW_VELOCITY = 41010;
inline constexpr UINT ID_SHOW_ATTACK_RELEASE = 41009;
inline constexpr UINT ID_STEP_TIME_QUICK = 42841;
inline constexpr UINT ID_PALETTE_SELECT_OBJECT = 41032;
inline constexpr UINT ID_PALETTE_ADD_OBJECT = 41036;

// Application commands of the Help and Window menus.
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_ASSOCIATE_FILES = 42025;
inline constexpr UINT ID_EDIT_BOOKMARKS = 33900;
inline constexpr UINT ID_WINDOW_NEXT_SONG = 35016;
inline constexpr UINT ID_ERROR_REPORT_HELP_PAGE = 43716;
inline constexpr UINT ID_CHECK_FOR_UPDATE = 43868;
inline constexpr UINT ID_USE_BUILT_IN_BROWSER = 43854;
// The Help menu's built-in pages: how to find MIDI files (2161), technical support (404).
inline constexpr UINT ID_HELP_FIND_MIDI_FILES = 42827;
inline constexpr UINT ID_HELP_TECHNICAL_SUPPORT = 33065;
// The MIDI files site in the web view, captioned "Browse the Internet" (typed "qbi").
inline constexpr UINT ID_BROWSE_INTERNET = 33897;
// The web view's commands on its window's menu: the page saved as a bookmark in the root
// folder (the folder chooser's items save into their folder), the initial web page.
inline constexpr UINT ID_WEB_SAVE_BOOKMARK = 40013;
inline constexpr UINT ID_WEB_INITIAL_PAGE = 35019;
inline constexpr UINT ID_RECOVER_AUTO_SAVED = 42849;
inline constexpr UINT ID_AUTO_SAVE_FREQUENCY = 42850;

// The accelerator table of the main frame's resources (id 128).
const std::vector<CAccelerator>& MainFrameAccelerators();
