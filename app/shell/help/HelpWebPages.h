// The Help menu's web pages: the program's web site and its survey, opened in the built-in
// web view when the program has one and the browse option chooses it, else in the desktop's
// browser. The site's address is a machine setting ("WebSiteURL" beside "MidiFilesURL");
// without it the commands open nothing.
#pragma once

#include "platform/core/Types.h"

#include <string>

inline constexpr UINT ID_HELP_VISIT_WEB_SITE = 33867;
inline constexpr UINT ID_HELP_SURVEY = 33901;
// The survey's page on the web site.
inline constexpr const char* kSurveyPagePath = "/quilloratunewrightsurvey.htm";

// Opens a web address (http or https only: an address is never run as a program or a
// local file) in the desktop's browser; FALSE when refused or when nothing opened it.
BOOL OpenUrlInBrowser(const std::string& address);
// Whether the address is a web address with a host (http or https).
bool IsWebAddress(const std::string& address);
// The web site's address from the machine's settings, or empty.
std::string GetWebSiteAddress();
// The survey's address ("" without a web site).
std::string GetSurveyAddress();
// Tells the user that a page of the web site cannot open because no web site address is
// set, and where the setting goes.
void TellNoWebSiteAddress();
