// The program's folders. Every path comes without a trailing separator.
#pragma once

#include <string>
#include <vector>

// The program's data folder: $XDG_DATA_HOME/Quillora, or ~/.local/share/Quillora when
// XDG_DATA_HOME is unset or not absolute. Created (with its parents) when missing.
std::string GetDataFolder();

// The program's settings folder: $XDG_CONFIG_HOME/Quillora, or ~/.config/Quillora when
// XDG_CONFIG_HOME is unset or not absolute. Created (with its parents) when missing.
std::string GetConfigFolder();

// The program's state folder (what it leaves for its next run, such as a crash report):
// $XDG_STATE_HOME/Quillora, or ~/.local/state/Quillora when XDG_STATE_HOME is unset or not
// absolute. Nothing is created: whoever writes there makes the folder.
std::string GetStateFolder();

// The system-wide settings folders, most important first: each absolute entry of
// $XDG_CONFIG_DIRS (or /etc/xdg when it is unset or empty) with "/Quillora" appended.
// Nothing is created.
std::vector<std::string> GetSystemConfigFolders();

// $TMPDIR, or /tmp.
std::string GetTempFolder();

// The folder that holds the running program file.
std::string GetProgramFolder();

// The read-only resources (res/): the "res" folder next to the program when it exists,
// else the source tree's res/ (for programs run from the build folder).
std::string GetResourceFolder();
