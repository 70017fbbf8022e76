// File associations on the desktop: the program's desktop entry and its MIME package go
// into the user's own data folder, and xdg-mime makes the entry the default application
// of a file type in the user's own settings. Before the program takes a type over, the
// application that was the default is kept in the program's settings, so that the type can
// be given back to it.
//
// Every command runs from an argument vector, never through a shell; a kept application
// name is used only when it is a plain desktop-entry name.
#pragma once

#include "platform/core/Types.h"

#include <functional>
#include <string>
#include <vector>

// The program's desktop entry (its file type) and MIME type of score files.
inline constexpr const char* kDesktopEntryName = "quillora.desktop";
inline constexpr const char* kScoreMimeType = "application/x-quillora-score";
inline constexpr const char* kMidiMimeType = "audio/midi";
// Where the previous defaults are kept (the current user's settings).
inline constexpr const char* kPreviousAssociationsKey = "Software\\Quillora\\Tunewright";

// Runs a program with arguments (argv[0] is looked up on PATH) and collects its standard
// output; the exit status, or -1 when it could not be started.
using ProgramRunner = std::function<int(const std::vector<std::string>& argv, std::string& output)>;
int RunProgram(const std::vector<std::string>& argv, std::string& output);

// The MIME type of an extension (".mid", ".kar", ".rmi", ".vqs"), or "".
std::string MimeTypeOfExtension(const std::string& extension);
// Whether the text is a desktop-entry name that may be handed to xdg-mime.
bool IsPlainDesktopEntryName(const std::string& name);
// The desktop entry's Exec value for the program file: the path (quoted and escaped as the
// desktop-entry rules ask when it holds a reserved character), then the file argument.
std::string DesktopExecLine(const std::string& programPath);
// The desktop entry's text and the MIME package's text.
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();

class CFileAssociations {
public:
    explicit CFileAssociations(ProgramRunner runner = RunProgram);

    // The default application of the extension's type, "" when there is none.
    std::string QueryDefault(const std::string& extension);
    // TRUE when the default application of the extension's type is the program's entry
    // (compared exactly).
    BOOL IsAssociated(const std::string& extension);
    // Keeps the current default of the extension under the value name, unless it cannot be
    // read or is the program itself.
    void SavePreviousAssociation(const std::string& extension, const char* valueName);
    // Installs the desktop entry and the MIME package in the user's data folder.
    BOOL InstallDesktopEntry(const std::string& programPath);
    // Makes the program the extension's default.
    BOOL Associate(const std::string& extension);
    // Gives the extension back to the kept application (at least 2 characters and a plain
    // entry name): TRUE; else nothing changes (FALSE). The kept value stays.
    BOOL RestoreAssociation(const std::string& extension, const char* valueName);

private:
    ProgramRunner m_runner;
};
