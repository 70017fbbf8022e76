/*
 * Turns plain page texts into HTML and clicked link names into numbers. An information page goes
 * through BuildHtmlPage, which splits the text into lines, reads the substitutions and fills the
 * fixed pieces with Format, one table row for each five lines. The start page is ready HTML from a
 * file, and FillStartPage puts the recent files into it. On the way back, a link name becomes a
 * command number, a start page action or a recent file's index, so the names written into the HTML
 * must match the tables here exactly.
 */
#include "app/shell/pages/HtmlPages.h"

#include "platform/core/Paths.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

// The page's fixed pieces.
const char* const kPageHead =
    "<body bgcolor='#ffffff' text='#000000' link='#000066' alink='#0080ff'><div "
    "align='center'><p align='left'><font face='Verdana, Arial, Helvetica, sans-serif' "
    "size='9pt'><a href='Return'><b>Return</b></a></font></p><p><font face='Verdana, Arial, "
    "Helvetica, sans-serif'><b><font size='16pt' "
    "color='#000066'><center>%s</center></font></b></font></p>";
const char* const kPageIntroduction =
    "<p align='left'><font face='Verdana, Arial, Helvetica, sans-serif' "
    "size='10pt'>%s</font></p><br>";
const char* const kPageTableStart =
    "<table width='95%%' border='0' cellspacing='2' cellpadding='2'>";
// Takes five strings in this order: link name, image element, link name again, heading,
// description. The picture and the heading are two links with the same target. The second table
// row is an empty spacer.
const char* const kPageRow =
    "<tr><td width='22%%' valign='top'><table width='100%%' border='0' cellspacing='0' "
    "cellpadding='0'><tr><td width='35%%' align='center'><a href='%s'>%s</a></td><td "
    "width='65%%' align='center'><font face='Verdana, Arial, Helvetica, sans-serif' "
    "size='12pt'><a href='%s'><b>%s</b></a></font></td></tr></table></td><td "
    "width='3%%'>&nbsp;</td><td width='75%%'><font face='Verdana, Arial, Helvetica, "
    "sans-serif' size='9pt'>%s</font></td></tr><tr><td width='22%%'>&nbsp;</td><td "
    "width='3%%'>&nbsp;</td><td width='75%%'>&nbsp;</td></tr>";
const char* const kPageImage = "<img src='RES:%s' width='%i' height='%i'>";
const char* const kPageTableEnd = "</table>";

constexpr int kDefaultImageSize = 48;

const char* const kRecentFilesHead = "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;-- OR --<p>Select one of "
                                     "the following recently opened files:<p>";
const char* const kRecentFileLink = "<a href='OpenFile:%i'>%s</a>";
const char* const kRecentFileSeparator = "<p>";
const char* const kRecentFilesPlaceholder = "$MostRecentlyOpenedFiles";
const char* const kOpenFilePrefix = "OpenFile:";

// Measures with a first pass, then writes with a second. The size passed is one more than the
// string's length because the closing null goes into the terminator slot that std::string already
// has. A formatting error (negative count) gives an empty string. The arguments go through C
// varargs, so strings must be passed as c_str().
template <typename... Args>
std::string Format(const char* pszFormat, Args... args) {
    const int n = std::snprintf(nullptr, 0, pszFormat, args...);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, pszFormat, args...);
    return out;
}

// Keeps blank lines, since BuildHtmlPage finds its rows by counting lines. One '\r' is dropped
// from each line's end, because the files are read in binary mode and may have CR LF endings.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "$a.gif=x.gif$b.gif=y.gif" gives a.gif -> x.gif and b.gif -> y.gif. Text before the first '$' is
// skipped, and when a name comes twice the later value wins.
std::map<std::string, std::string> ParseSubstitutions(const std::string& text) {
    std::map<std::string, std::string> values;
    size_t start = text.find('$');
    while (start != std::string::npos) {
        const size_t end = text.find('$', start + 1);
        const std::string piece =
            text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        // Just the first '=' divides the piece, so a value may hold further ones. A closing '$'
        // leaves an empty piece, which has no '=' and ends the loop.
        const size_t equals = piece.find('=');
        if (equals == std::string::npos)
            break;
        values[piece.substr(0, equals)] = piece.substr(equals + 1);
        // The '$' that ends this piece also begins the next; after the last piece this is npos and
        // the loop stops.
        start = end;
    }
    return values;
}

std::string ImageElement(const std::string& line, const std::map<std::string, std::string>& subs) {
    // A name without a substitution is used as it stands, minus its '$'. This branch reads no
    // size, so a substituted picture is 48 x 48.
    if (!line.empty() && line[0] == '$') {
        const auto it = subs.find(line.substr(1));
        const std::string name = it != subs.end() ? it->second : line.substr(1);
        return Format(kPageImage, name.c_str(), kDefaultImageSize, kDefaultImageSize);
    }
    std::string name = line;
    int cx = kDefaultImageSize;
    int cy = kDefaultImageSize;
    const size_t open = line.find('(');
    if (open != std::string::npos) {
        name = line.substr(0, open);
        int w = 0;
        int h = 0;
        // "Logo.gif(120,60)" gives the name Logo.gif at 120 x 60. Both numbers must be read for
        // the size to count; otherwise the default size stays, though the name is still cut at the
        // parenthesis.
        if (std::sscanf(line.c_str() + open + 1, "%i,%i)", &w, &h) == 2) {
            cx = w;
            cy = h;
        }
    }
    return Format(kPageImage, name.c_str(), cx, cy);
}

// A file that can't be opened reads as empty text, so callers see no difference between a missing
// and an empty file.
std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The position in this table is the value of StartPageAction. The null entry holds place 6, which
// the enumeration leaves out, so that GettingStarted stays at 7. Inserting or removing a name
// shifts the actions after it.
const char* const kStartPageLinks[] = {
    "SearchBrevitoneWebSiteForMidiFiles",
    "SearchSponsorWebSiteForMidiFiles",
    "VisitSpecialWebSite",
    "OpenMIDIOnComputer",
    "OpenBrevixFileOnComputer",
    "CreateNewSong",
    nullptr,
    "GettingStarted",
    "Help",
    "DeviceSetup",
    "VisitWebSite",
    "SetUpInternetBrowser",
    "Forum",
};

} // namespace

// Several names may share a command: Return, OK and Exit all close the page. The table is built on
// the first call and lives until the program ends, so the reference stays valid.
const std::vector<HtmlLinkCommand>& HtmlLinkCommands() {
    static const std::vector<HtmlLinkCommand> table = {
        {"Return", 35027},
        {"Forum", 43702},
        {"KnowledgeBase", 43703},
        {"UsersGuide", 32820},
        {"Web Site FAQ", 35025},
        {"SupportViaEmail", 35026},
        {"VisitOurWebSite", 35032},
        {"ReceiveProductAnnouncements", 35033},
        {"User's Guide", 43704},
        {"Survey", 35035},
        {"FindMidiFiles", 35037},
        {"OK", 35027},
        {"Exit", 35027},
        {"How to Send Automated Error Report", 43715},
        {"DownloadDbgHelpInfo", 43718},
        {"CheckForLatestUpdate", 43868},
        {"UseBuiltInBrowser", 43854},
        {"UseExternalBrowser", 43873},
        {"SetUpInternetBrowser", 43874},
        // No window handles it.
        {"LearnMore", 43869},
    };
    return table;
}

// The first matching row wins. An unknown name still gives a command, so a link missing from the
// table leads to the help contents.
UINT CommandFromLinkName(const std::string& linkName) {
    for (const HtmlLinkCommand& entry : HtmlLinkCommands()) {
        if (linkName == entry.pszLinkName)
            return entry.nCommand;
    }
    return ID_HTML_HELP_CONTENTS;
}

std::string BuildHtmlPage(const std::string& pageText, const std::string& substitutions) {
    const std::vector<std::string> lines = SplitLines(pageText);
    const auto subs = ParseSubstitutions(substitutions);
    // Gives null past the end, so short texts need no separate length checks. The pointers go into
    // lines, which must stay unchanged while they are used.
    auto line = [&lines](size_t i) -> const std::string* {
        return i < lines.size() ? &lines[i] : nullptr;
    };
    // An empty text still gives a whole page, with an empty title, an empty introduction and no
    // rows. The texts go in as HTML, unescaped.
    const std::string title = line(0) != nullptr ? *line(0) : std::string();
    const std::string intro = line(1) != nullptr ? *line(1) : std::string();
    std::string html = Format(kPageHead, title.c_str());
    html += Format(kPageIntroduction, intro.c_str());
    // The piece has no argument; its "%%" still become "%".
    html += Format(kPageTableStart, "");
    // Each row: a blank line, then its four lines.
    for (size_t i = 2; i < lines.size(); i += 5) {
        const std::string* link = line(i + 1);
        const std::string* image = line(i + 2);
        const std::string* heading = line(i + 3);
        const std::string* description = line(i + 4);
        if (link == nullptr || image == nullptr || heading == nullptr || description == nullptr)
            break;
        const std::string img = ImageElement(*image, subs);
        html += Format(kPageRow, link->c_str(), img.c_str(), link->c_str(), heading->c_str(),
                       description->c_str());
    }
    html += kPageTableEnd;
    return html;
}

std::string GetPageImageFolder() {
    return GetResourceFolder() + "/pages/images";
}

std::string LoadHtmlViewText(UINT nPageId) {
    return ReadTextFile(GetResourceFolder() + "/pages/htmlview-" + std::to_string(nPageId) +
                        ".txt");
}

std::string LoadFrontPanelText(UINT nPageId) {
    return ReadTextFile(GetResourceFolder() + "/pages/frontpanel-" + std::to_string(nPageId) +
                        ".htm");
}

// Works through the input once, so the '&' of an entity just written isn't escaped again. Text
// that is already escaped would be: "&amp;" becomes "&amp;amp;".
std::string EscapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FillStartPage(const std::string& pageText, const std::vector<std::string>& recent) {
    std::string list;
    const int n = std::min(static_cast<int>(recent.size()), kStartPageRecentFiles);
    if (n > 0) {
        list = kRecentFilesHead;
        for (int i = 0; i < n; ++i) {
            std::string shown;
            for (char c : EscapeHtml(recent[static_cast<size_t>(i)])) {
                shown += c;
                if (c == '\\')
                    shown += ' ';
            }
            if (i > 0)
                list += kRecentFileSeparator;
            list += Format(kRecentFileLink, i, shown.c_str());
        }
    }
    std::string page = pageText;
    const std::string placeholder = kRecentFilesPlaceholder;
    // The search goes on behind the inserted list. Starting again at the same place would find a
    // placeholder contained in a file's path and replace it without end.
    for (size_t at = page.find(placeholder); at != std::string::npos;
         at = page.find(placeholder, at + list.size()))
        page.replace(at, placeholder.size(), list);
    return page;
}

int StartPageActionFromLinkName(const std::string& linkName) {
    int i = 0;
    for (const char* pszName : kStartPageLinks) {
        // The null test comes first because a string must not be compared with a null pointer. The
        // empty place is still counted below.
        if (pszName != nullptr && linkName == pszName)
            return i;
        ++i;
    }
    return -1;
}

int RecentFileFromLinkName(const std::string& linkName) {
    const std::string prefix = kOpenFilePrefix;
    // A name shorter than the prefix compares as different, so the pointer arithmetic below stays
    // within the string.
    if (linkName.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int n = -1;
    // "OpenFile:3" gives 3; "OpenFile:" and "OpenFile:-2" give -1. There is no upper limit here,
    // so the caller must check the number against its list.
    if (std::sscanf(linkName.c_str() + prefix.size(), "%i", &n) != 1 || n < 0)
        return -1;
    return n;
}
