// The program's built-in HTML pages: the information pages (built from short page texts of
// the resources) and the start page, and the commands their links run.
//
// A page text: the title, the introduction (may hold HTML), then rows, each after one blank
// line, of four lines: the link name, the image, the heading and the description. The image
// line is an image name, optionally followed by "(width,height)"; without the size the image
// is 48 x 48. A name beginning with '$' is replaced by the page's substitution for it.
#pragma once

#include "platform/core/Types.h"

#include <string>
#include <vector>

// The built-in pages.
inline constexpr UINT kTechnicalSupportPage = 404;
inline constexpr UINT kFindMidiFilesPage = 2161;
inline constexpr UINT kErrorReportPage = 2163;
inline constexpr UINT kLatestUpdatePage = 2174;
inline constexpr UINT kBrowserChoicePage = 2181;
// The start page.
inline constexpr UINT kStartPage = 2178;

// The commands of the pages' links.
inline constexpr UINT ID_HTML_PAGE_CLOSE = 35027;
inline constexpr UINT ID_HTML_FORUM = 43702;
inline constexpr UINT ID_HTML_KNOWLEDGE_BASE = 43703;
inline constexpr UINT ID_HTML_USERS_GUIDE = 43704;
inline constexpr UINT ID_HTML_FEEDBACK_FORM = 43705;
inline constexpr UINT ID_HTML_FEEDBACK_FORM_2 = 43706;
inline constexpr UINT ID_HTML_RELEASE_NOTES = 43707;
inline constexpr UINT ID_HTML_ERROR_REPORT_HELP = 43715;
inline constexpr UINT ID_HTML_DOWNLOAD_ERROR_HELP = 43718;
inline constexpr UINT ID_HTML_FAQ = 35025;
inline constexpr UINT ID_HTML_SUPPORT_VIA_EMAIL = 35026;
inline constexpr UINT ID_HTML_VISIT_WEB_SITE = 35032;
inline constexpr UINT ID_HTML_ANNOUNCEMENTS = 35033;
inline constexpr UINT ID_HTML_SURVEY = 35035;
inline constexpr UINT ID_HTML_FIND_MIDI_FILES = 35037;
inline constexpr UINT ID_HTML_CHECK_FOR_UPDATE = 43868;
inline constexpr UINT ID_HTML_LEARN_MORE = 43869;
inline constexpr UINT ID_HTML_USE_BUILT_IN_BROWSER = 43854;
inline constexpr UINT ID_HTML_USE_EXTERNAL_BROWSER = 43873;
inline constexpr UINT ID_HTML_SET_UP_BROWSER = 43874;
// A link name that no row of the table has: the help contents.
inline constexpr UINT ID_HTML_HELP_CONTENTS = 32820;
// The next document window.
inline constexpr UINT ID_HTML_NEXT_WINDOW = 35016;

struct HtmlLinkCommand {
    const char* pszLinkName;
    UINT nCommand;
};
// The link names of the information pages and their commands, in table order.
const std::vector<HtmlLinkCommand>& HtmlLinkCommands();
// The command of a link name (names compare case-sensitively); 32820 for any other name.
UINT CommandFromLinkName(const std::string& linkName);

// The HTML of a page text. The substitutions: '$'-separated "name=value" pairs after a
// first piece that is not one; a piece without '=' ends them.
std::string BuildHtmlPage(const std::string& pageText, const std::string& substitutions);

// The page text of a built-in page (res/pages/htmlview-<id>.txt), or empty.
std::string LoadHtmlViewText(UINT nPageId);
// The start page's HTML before its recent files are put in (res/pages/frontpanel-<id>.htm).
std::string LoadFrontPanelText(UINT nPageId);
// The folder of the pages' images ("RES:" names).
std::string GetPageImageFolder();

// The start page: "$MostRecentlyOpenedFiles" replaced by the first five recent files as
// "OpenFile:<index>" links (each path HTML-escaped and with a space after each backslash),
// or by nothing when there is none.
std::string FillStartPage(const std::string& pageText, const std::vector<std::string>& recent);
inline constexpr int kStartPageRecentFiles = 5;
// Escapes '&', '<', '>', '"' and '\'' for HTML text.
std::string EscapeHtml(const std::string& text);

// The start page's link actions: the position of the name in the table (-1: none).
enum class StartPageAction {
    SearchMidiFiles = 0,
    SearchSponsorMidiFiles = 1,
    VisitSpecialWebSite = 2,
    OpenMidiOnComputer = 3,
    OpenScoreOnComputer = 4,
    CreateNewSong = 5,
    GettingStarted = 7,
    Help = 8,
    DeviceSetup = 9,
    VisitWebSite = 10,
    SetUpInternetBrowser = 11,
    Forum = 12,
};
int StartPageActionFromLinkName(const std::string& linkName);
// "OpenFile:<n>": the number, or -1 for another name.
int RecentFileFromLinkName(const std::string& linkName);
