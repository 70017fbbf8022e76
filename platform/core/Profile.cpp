/*
 * Reads and changes INI files through an in-memory list of parsed lines that also keep their raw
 * text, so untouched lines go back as they were apart from their line ends. A read takes the
 * global mutex, gets a document from an open batch or from the disk, looks up the key and copies
 * the result out. A write takes the same mutex, edits the document and replaces the file, or only
 * marks the batch as changed if one is open. CProfileBatch objects for one path share a counted
 * entry in a static map; the first one loads the file and the last one saves it.
 */
#include "platform/core/Profile.h"

#include "platform/core/File.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writers read, change and replace the whole file: one at a time within the process.
std::mutex g_profileMutex;

// No line feed here: Load has already split the text at line feeds.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view s) {
    const auto last = s.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

// Done by hand so that the locale plays no part. Bytes outside A to Z pass unchanged, so accented
// or multi-byte letters match only when their bytes are identical.
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

struct Line {
    // Blank lines, comments and anything unparsed are other: their name and value stay empty and
    // only the text counts.
    enum Kind { other, section, key };
    std::string text; // as in the file, without the line end
    Kind kind = other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed and unquoted
};

// Works on views into text and copies name and value out of them, so text may be moved into the
// line only at the very end. The stored text is the line as given, with its blanks and quotes.
Line ParseLine(std::string text) {
    Line line;
    const std::string_view t = Trim(text);
    if (!t.empty() && t.front() == '[') {
        // The last bracket closes the name: "[a]b]" is the section "a]b", and text after the
        // bracket is ignored. Without a closing bracket the line stays other, even if it holds an
        // equals sign.
        const auto close = t.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = Line::section;
            line.name = Trim(t.substr(1, close - 1));
        }
    } else if (!t.empty() && t.front() != ';') {
        // The first equals sign splits the line, so "a=b=c" is the key "a" with the value "b=c".
        const auto eq = t.find('=');
        if (eq != std::string_view::npos) {
            line.kind = Line::key;
            line.name = Trim(t.substr(0, eq));
            std::string_view v = Trim(t.substr(eq + 1));
            // The length test keeps a lone quote character from counting as both ends of a pair.
            // One pair is removed, and blanks inside it survive because trimming came before.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
                v = v.substr(1, v.size() - 2);
            }
            line.value = v;
        }
    }
    line.text = std::move(text);
    return line;
}

struct Document {
    std::vector<Line> lines;
    // Used for every line when saving; Load changes it when the file's first line ends in CR LF.
    std::string eol = "\n";

    // Index of the first header of the section, or lines.size().
    std::size_t FindSection(std::string_view name) const {
        // The first match wins, so when a section name is repeated, lookups see only the first
        // block.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].kind == Line::section && EqualNoCase(lines[i].name, name)) {
                return i;
            }
        }
        return lines.size();
    }
    // The index after the last line of the section whose header is at index header.
    std::size_t SectionEnd(std::size_t header) const {
        // The header must be a real index. For the "not found" value lines.size() the result would
        // lie past the end, which is why callers test for that first.
        std::size_t i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::section) {
            ++i;
        }
        return i;
    }
    // The first line of the key in the section, or null.
    const Line* FindKey(std::string_view section, std::string_view key) const {
        // The pointer returned goes into lines: it holds only until the document changes or dies,
        // and for a batch's document only under the mutex.
        const std::size_t header = FindSection(section);
        if (header == lines.size()) {
            return nullptr;
        }
        const std::size_t end = SectionEnd(header);
        for (std::size_t i = header + 1; i < end; ++i) {
            if (lines[i].kind == Line::key && EqualNoCase(lines[i].name, key)) {
                return &lines[i];
            }
        }
        return nullptr;
    }
};

enum class LoadResult { ok, missing, failed };

// Fills a fresh document, and only after the whole file has been read, so a failure leaves it
// empty. A missing file is kept apart from a failed one because a writer may create the first but
// must not replace the second.
LoadResult Load(const char* path, Document& doc) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? LoadResult::missing : LoadResult::failed;
    }
    std::string data;
    char chunk[8192];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            // A signal interrupted the read before any data came; try again.
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return LoadResult::failed;
        }
        if (n == 0) {
            break;
        }
        data.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);

    bool first = true;
    std::size_t pos = 0;
    // A final line end adds no empty line: "a\n" gives one line. Without it, nl is set to the
    // size, so the last line is still taken and pos then ends the loop.
    while (pos < data.size()) {
        auto nl = data.find('\n', pos);
        if (nl == std::string::npos) {
            nl = data.size();
        }
        std::string text = data.substr(pos, nl - pos);
        if (!text.empty() && text.back() == '\r') {
            text.pop_back();
            // Only the first line decides the line ends for the whole file; a file with mixed ends
            // is saved with one kind throughout.
            if (first) {
                doc.eol = "\r\n";
            }
        }
        first = false;
        doc.lines.push_back(ParseLine(std::move(text)));
        pos = nl + 1;
    }
    return LoadResult::ok;
}

// Replaces the file at path by the document, safely (see ReplaceFileContent).
bool Save(const char* path, const Document& doc) {
    std::string data;
    for (const Line& line : doc.lines) {
        // The last line gets a line end too, even if the file had none there.
        data += line.text;
        data += doc.eol;
    }
    std::string reason;
    return ReplaceFileContent(path, std::vector<BYTE>(data.begin(), data.end()), reason, nullptr);
}

DWORD CopyText(std::string_view text, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // One byte is kept for the zero: "hello" with size 4 gives "hel" and the answer 3.
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    // An empty view may carry a null pointer, which memcpy must not be given.
    if (n > 0) {
        std::memcpy(buffer, text.data(), n);
    }
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// Names, each ended by a zero, and a second zero at the end.
DWORD CopyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // There is no room for two zeros, and size - 2 below would wrap around.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::size_t pos = 0;
    for (const std::string& name : names) {
        // The 2 stands for the name's own zero and the list's last one. With size 10, "alpha" fits
        // and leaves pos at 6; "beta" would need 12, so only "be" is copied, the two zeros go to 8
        // and 9, and the answer is 8.
        if (pos + name.size() + 2 > size) {
            // Cut: as much of the name as leaves room for the two zeros.
            const std::size_t room = size - 2 > pos ? size - 2 - pos : 0;
            const std::size_t n = std::min(room, name.size());
            std::memcpy(buffer + pos, name.data(), n);
            buffer[size - 2] = '\0';
            buffer[size - 1] = '\0';
            if (pos + n < size - 2) {
                buffer[pos + n] = '\0';
            }
            return size - 2;
        }
        std::memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '\0';
    }
    buffer[pos] = '\0';
    // An empty list still ends in two zeros; size is at least 2 here.
    if (pos == 0) {
        buffer[1] = '\0';
    }
    return static_cast<DWORD>(pos);
}

// Repeated sections are listed once, in file order and in the spelling met first: "[Main]" and a
// later "[main]" give "Main".
std::vector<std::string> SectionNames(const Document& doc) {
    std::vector<std::string> names;
    for (const Line& line : doc.lines) {
        if (line.kind != Line::section) {
            continue;
        }
        const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return EqualNoCase(n, line.name);
        });
        if (!seen) {
            names.push_back(line.name);
        }
    }
    return names;
}

// Looks only at the first block of the section, as FindKey does, so each name listed can also be
// read.
std::vector<std::string> KeyNames(const Document& doc, std::string_view section) {
    std::vector<std::string> names;
    const std::size_t header = doc.FindSection(section);
    if (header == doc.lines.size()) {
        return names;
    }
    const std::size_t end = doc.SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[i];
        if (line.kind != Line::key) {
            continue;
        }
        const bool seen = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return EqualNoCase(n, line.name);
        });
        if (!seen) {
            names.push_back(line.name);
        }
    }
    return names;
}

bool IsBlank(const Line& line) {
    return Trim(line.text).empty();
}

// Each change answers whether the document changed.
bool DeleteSection(Document& doc, std::string_view section) {
    bool changed = false;
    for (std::size_t header = doc.FindSection(section); header < doc.lines.size();
         header = doc.FindSection(section)) {
        const std::size_t end = doc.SectionEnd(header);
        doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(header),
                        doc.lines.begin() + static_cast<std::ptrdiff_t>(end));
        changed = true;
    }
    return changed;
}

bool DeleteKey(Document& doc, std::string_view section, std::string_view key) {
    const std::size_t header = doc.FindSection(section);
    if (header == doc.lines.size()) {
        return false;
    }
    const std::size_t end = doc.SectionEnd(header);
    const auto first = doc.lines.begin() + static_cast<std::ptrdiff_t>(header + 1);
    const auto last = doc.lines.begin() + static_cast<std::ptrdiff_t>(end);
    // All lines with this key go, not just the first, or a later duplicate would become the key's
    // value. remove_if moves the kept lines forward in their order, and the erase below cuts off
    // the rest.
    const auto kept = std::remove_if(first, last, [&](const Line& line) {
        return line.kind == Line::key && EqualNoCase(line.name, key);
    });
    if (kept == last) {
        return false;
    }
    doc.lines.erase(kept, last);
    return true;
}

bool SetKey(Document& doc, std::string_view section, std::string_view key, std::string_view value) {
    const std::size_t header = doc.FindSection(section);
    if (header == doc.lines.size()) {
        // A blank line sets the new section apart, unless the file is empty or already ends in
        // one.
        if (!doc.lines.empty() && !IsBlank(doc.lines.back())) {
            doc.lines.push_back(ParseLine(std::string()));
        }
        doc.lines.push_back(ParseLine("[" + std::string(section) + "]"));
        doc.lines.push_back(ParseLine(std::string(key) + "=" + std::string(value)));
        return true;
    }
    const std::size_t end = doc.SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        Line& line = doc.lines[i];
        if (line.kind == Line::key && EqualNoCase(line.name, key)) {
            // Keeps the key's spelling from the file but drops the blanks around the equals sign:
            // "Size = 5" set to 6 becomes "Size=6". If the line already reads exactly like this,
            // nothing changed and the caller skips the write.
            std::string text = line.name + "=" + std::string(value);
            if (text == line.text) {
                return false;
            }
            // Parsed again rather than patched, so that reads from an open batch give the same
            // trimmed and unquoted value as a reload from the disk would.
            line = ParseLine(std::move(text));
            return true;
        }
    }
    // After the section's last line that is not blank, so that blank lines between
    // sections stay where they are.
    std::size_t at = end;
    // With the header at 4, a key at 5, a blank line at 6 and the next header at 7, at goes from 7
    // to 6 and the key lands before the blank line. The bound keeps it below its own header.
    while (at > header + 1 && IsBlank(doc.lines[at - 1])) {
        --at;
    }
    doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at),
                     ParseLine(std::string(key) + "=" + std::string(value)));
    return true;
}

// The files held in memory by open batches (CProfileBatch), by path, under the mutex.
struct Batch {
    Document doc;
    // The number of living CProfileBatch objects that share this entry.
    int nOpen = 0;
    bool bChanged = false;
    bool bUnreadable = false; // the file could not be read: it is never replaced
};

// Map entries stay in place while others come and go, so a Batch pointer holds until its own entry
// is erased. The path text is the key and is compared exactly: a batch is found only under the
// spelling it was opened with.
std::map<std::string, Batch>& Batches() {
    static std::map<std::string, Batch> batches;
    return batches;
}

Batch* FindBatch(const char* path) {
    auto& batches = Batches();
    // Saves building a string for the lookup in the usual case of no open batch.
    if (batches.empty()) {
        return nullptr;
    }
    const auto it = batches.find(path);
    return it != batches.end() ? &it->second : nullptr;
}

// The document of the file: the batch's copy while one is open, else read from the disk.
// Under the mutex.
LoadResult Read(const char* path, Document& doc, const Document*& pDoc) {
    // For a file that did not exist, a batch answers ok with an empty document where Load answers
    // missing; a lookup finds nothing either way. The caller's doc is only storage for the second
    // case, so pDoc must not outlive it or the lock.
    if (const Batch* pBatch = FindBatch(path)) {
        pDoc = &pBatch->doc;
        return pBatch->bUnreadable ? LoadResult::failed : LoadResult::ok;
    }
    pDoc = &doc;
    return Load(path, doc);
}

} // namespace

UINT GetPrivateProfileInt(const char* section, const char* key, int nDefault, const char* path) {
    if (section == nullptr || key == nullptr || path == nullptr) {
        return static_cast<UINT>(nDefault);
    }
    std::string value;
    {
        std::lock_guard lock(g_profileMutex);
        Document doc;
        const Document* pDoc = nullptr;
        if (Read(path, doc, pDoc) != LoadResult::ok) {
            return static_cast<UINT>(nDefault);
        }
        const Line* line = pDoc->FindKey(Trim(section), Trim(key));
        if (line == nullptr) {
            return static_cast<UINT>(nDefault);
        }
        // Copied while the lock is held: the line belongs to doc, which ends with this block, or
        // to a batch that another thread may change.
        value = line->value;
    }
    if (value.empty()) {
        return static_cast<UINT>(nDefault);
    }
    std::size_t i = 0;
    bool negative = false;
    if (value[0] == '-' || value[0] == '+') {
        negative = value[0] == '-';
        ++i;
    }
    UINT result = 0; // wraps like the 32-bit original
    // Stops at the first character that is no digit: "12px" gives 12, "abc" gives 0, and "-12"
    // gives 4294967284.
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        result = result * 10u + static_cast<UINT>(value[i] - '0');
    }
    return negative ? 0u - result : result;
}

UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int nDefault,
                          const std::string& path) {
    // Takes no lock itself: the mutex is not recursive, and the function called locks it.
    return GetPrivateProfileInt(section.c_str(), key.c_str(), nDefault, path.c_str());
}

DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                              DWORD size, const char* path) {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // Only trailing blanks are cut from the default; leading ones are kept.
    const std::string_view defText = TrimRight(def != nullptr ? def : "");
    std::lock_guard lock(g_profileMutex);
    Document doc;
    const Document* pDoc = &doc;
    if (path == nullptr || Read(path, doc, pDoc) != LoadResult::ok) {
        // A null path or a failed read counts as an empty file, so lists come out empty and a key
        // gives its default. pDoc may point to an unreadable batch's document and is set back to
        // the local one.
        doc.lines.clear();
        pDoc = &doc;
    }
    // Tested before the key: with a null section the key is not looked at.
    if (section == nullptr) {
        return CopyList(SectionNames(*pDoc), buffer, size);
    }
    if (key == nullptr) {
        return CopyList(KeyNames(*pDoc, Trim(section)), buffer, size);
    }
    const Line* line = pDoc->FindKey(Trim(section), Trim(key));
    return CopyText(line != nullptr ? std::string_view(line->value) : defText, buffer, size);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& def, const std::string& path) {
    char buffer[256];
    // An empty string is not null, so this form looks up an empty name instead of listing sections
    // or keys.
    const DWORD n = GetPrivateProfileString(section.c_str(), key.c_str(), def.c_str(), buffer,
                                            sizeof buffer, path.c_str());
    return std::string(buffer, n);
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* path) {
    if (section == nullptr || path == nullptr) {
        return FALSE;
    }
    std::lock_guard lock(g_profileMutex);
    Batch* pBatch = FindBatch(path);
    Document loaded;
    // A missing file passes with an empty document, so the first key set creates it.
    if (pBatch != nullptr ? pBatch->bUnreadable : Load(path, loaded) == LoadResult::failed) {
        return FALSE; // never replace a file that could not be read
    }
    Document& doc = pBatch != nullptr ? pBatch->doc : loaded;
    bool changed;
    if (key == nullptr) {
        changed = DeleteSection(doc, Trim(section));
    } else if (value == nullptr) {
        changed = DeleteKey(doc, Trim(section), Trim(key));
    } else {
        changed = SetKey(doc, Trim(section), Trim(key), value);
    }
    // Nothing to write, and still a success: the key already has this text, or what should be
    // deleted is not there.
    if (!changed) {
        return TRUE;
    }
    if (pBatch != nullptr) {
        // Success here means the copy in memory has changed; the disk is written when the last
        // batch closes.
        pBatch->bChanged = true;
        return TRUE;
    }
    return Save(path, doc) ? TRUE : FALSE;
}

BOOL WritePrivateProfileString(const std::string& section, const std::string& key,
                               const std::string& value, const std::string& path) {
    return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), path.c_str());
}

CProfileBatch::CProfileBatch(const std::string& path) : m_path(path) {
    std::lock_guard lock(g_profileMutex);
    Batch& batch = Batches()[m_path];
    // Only the first batch for the path loads the file. Later ones share its document, including
    // changes not yet saved; loading again would add the lines a second time.
    if (batch.nOpen++ == 0) {
        batch.bUnreadable = Load(m_path.c_str(), batch.doc) == LoadResult::failed;
    }
}

CProfileBatch::~CProfileBatch() {
    std::lock_guard lock(g_profileMutex);
    auto& batches = Batches();
    const auto it = batches.find(m_path);
    if (it == batches.end() || --it->second.nOpen > 0) {
        return;
    }
    // An unreadable file is not replaced here, because writes to such a batch are refused before
    // they can set bChanged.
    if (it->second.bChanged) {
        Save(m_path.c_str(), it->second.doc);
    }
    // Dropped even if the save failed, so the next batch or single call reads the file from the
    // disk again.
    batches.erase(it);
}
