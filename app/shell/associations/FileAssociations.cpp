/*
 * Writes the program's desktop entry and MIME package into the user's data folder, and asks or
 * changes the default application of a file type by running xdg-mime. An extension is first mapped
 * to a MIME type; the class then works on that type through m_runner and takes exit status zero as
 * success. SavePreviousAssociation has to run before Associate, because afterwards the current
 * default is the program itself and nothing would be kept. RestoreAssociation reads the same
 * settings value that SavePreviousAssociation wrote, so both need the same value name.
 */
#include "app/shell/associations/FileAssociations.h"

#include "app/shell/settings/Registry.h"
#include "platform/core/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace {

// A relative XDG_DATA_HOME is ignored, as the base directory rules accept only absolute paths; the
// folder below HOME is used instead.
std::string UserDataHome() {
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const char* user = std::getenv("HOME");
    return std::string(user != nullptr ? user : "") + "/.local/share";
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The text goes to a sibling file and the rename then replaces the target in one step, so a
    // failed write leaves the old file as it was.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Buffered output may fail only when it is flushed, so the stream is tested here, before
        // the rename. The inner block closes the file first.
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

} // namespace

int RunProgram(const std::vector<std::string>& argv, std::string& output) {
    output.clear();
    if (argv.empty())
        return -1;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end; the two original descriptors are
    // then no longer needed there.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The pointers borrow the strings of argv, which outlive the spawn call. The list must end
    // with a null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    char buffer[4096];
    // Reads until end of file, which comes only because the parent has closed its own write end.
    // The output is drained before waitpid: a child that fills the pipe would otherwise block
    // while the parent waits for it.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit status and gives -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Upper-case ASCII letters are folded first, so ".MID" works like ".mid". The three MIDI
// extensions share one type: changing the default for ".kar" also changes it for ".mid" and
// ".rmi".
std::string MimeTypeOfExtension(const std::string& extension) {
    std::string ext;
    for (char c : extension)
        ext += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == ".vqs")
        return kScoreMimeType;
    if (ext == ".mid" || ext == ".kar" || ext == ".rmi")
        return kMidiMimeType;
    return "";
}

// Accepts "player.desktop" but refuses ".desktop" alone, "a/b.desktop" and "-x.desktop". A leading
// '-' would be read by xdg-mime as an option, and a separator would make the name a path.
bool IsPlainDesktopEntryName(const std::string& name) {
    const std::string suffix = ".desktop";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    if (name[0] == '-' || name[0] == '.')
        return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string DesktopExecLine(const std::string& programPath) {
    // A path without reserved characters stands as it is (the form desktop tools read
    // best); any other is quoted. Inside double quotes a backslash escapes '"', '`', '$' and '\', and the file's
    // string escapes are undone before the quoting: each such backslash is written twice.
    // A literal '%' is doubled.
    const bool plain = !programPath.empty() &&
                       programPath.find_first_of(" \t\n\"'\\><~|&;$*?#()`=%") == std::string::npos;
    if (plain)
        return programPath + " %f";
    // For example /opt/my app/q becomes "/opt/my app/q" %f, with the quotes, because of the blank.
    // The %f stays outside the quotes, since a field code is not expanded inside them.
    std::string quoted = "\"";
    for (char c : programPath) {
        if (c == '\\') {
            quoted += "\\\\\\\\"; // four: the string escape of the quoting escape
            continue;
        }
        // Two backslashes go before the character: a$b is written as a\\$b, the string unescaping
        // leaves a\$b, and the unquoting gives a$b again.
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += "\"";
    return quoted + " %f";
}

std::string DesktopEntryText(const std::string& programPath) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillora\n"
           "GenericName=Music Notation\n"
           "Comment=Shows, plays and edits music as notation\n"
           "Exec=" +
           DesktopExecLine(programPath) +
           "\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Music;\n"
           "MimeType=" +
           std::string(kScoreMimeType) + ";" + kMidiMimeType + ";\n";
}

// The score type is spelled out here and must stay equal to kScoreMimeType, or the installed
// pattern and the default application would speak of different types. The audio/midi part adds
// only the *.rmi pattern to that type.
std::string MimePackageText() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <mime-type type=\"application/x-quillora-score\">\n"
           "    <comment>Quillora score</comment>\n"
           "    <glob pattern=\"*.vqs\"/>\n"
           "  </mime-type>\n"
           "  <mime-type type=\"audio/midi\">\n"
           "    <glob pattern=\"*.rmi\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

CFileAssociations::CFileAssociations(ProgramRunner runner) : m_runner(std::move(runner)) {}

std::string CFileAssociations::QueryDefault(const std::string& extension) {
    const std::string type = MimeTypeOfExtension(extension);
    if (type.empty())
        return "";
    std::string output;
    if (m_runner({"xdg-mime", "query", "default", type}, output) != 0)
        return "";
    // The tool ends its answer with a newline, which would make the exact comparison in
    // IsAssociated fail.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' '))
        output.pop_back();
    return output;
}

// A failed query or an unknown extension yields "", which differs from the entry name and so
// counts as not associated.
BOOL CFileAssociations::IsAssociated(const std::string& extension) {
    return QueryDefault(extension) == kDesktopEntryName;
}

void CFileAssociations::SavePreviousAssociation(const std::string& extension,
                                                const char* valueName) {
    const std::string current = QueryDefault(extension);
    // Skipping the program's own entry protects the value kept earlier: a second takeover would
    // otherwise replace the former application with the program itself.
    if (current.empty() || current == kDesktopEntryName)
        return;
    RegWriteString(HKEY_CURRENT_USER, kPreviousAssociationsKey, valueName, current.c_str());
}

BOOL CFileAssociations::InstallDesktopEntry(const std::string& programPath) {
    const std::filesystem::path data = UserDataHome();
    if (!WriteText(data / "applications" / kDesktopEntryName, DesktopEntryText(programPath)))
        return FALSE;
    if (!WriteText(data / "mime" / "packages" / "quillora.xml", MimePackageText()))
        return FALSE;
    std::string output;
    // The user's MIME database learns the score type (a missing tool is not fatal: the
    // default application still follows the type).
    m_runner({"update-mime-database", (data / "mime").string()}, output);
    return TRUE;
}

BOOL CFileAssociations::Associate(const std::string& extension) {
    const std::string type = MimeTypeOfExtension(extension);
    if (type.empty())
        return FALSE;
    std::string output;
    return m_runner({"xdg-mime", "default", kDesktopEntryName, type}, output) == 0;
}

BOOL CFileAssociations::RestoreAssociation(const std::string& extension, const char* valueName) {
    std::string kept;
    if (!RegReadString(HKEY_CURRENT_USER, kPreviousAssociationsKey, valueName, kept))
        return FALSE;
    // The kept name comes from the settings, where it may have been edited, so it is checked again
    // before it becomes an argument.
    if (kept.size() < 2 || !IsPlainDesktopEntryName(kept))
        return FALSE;
    const std::string type = MimeTypeOfExtension(extension);
    if (type.empty())
        return FALSE;
    std::string output;
    return m_runner({"xdg-mime", "default", kept, type}, output) == 0;
}
