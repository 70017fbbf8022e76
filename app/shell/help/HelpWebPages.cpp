/*
 * Builds the addresses of the web site and its survey from a machine setting, and hands web
 * addresses to the desktop's browser. An empty address stands for a missing setting, which
 * TellNoWebSiteAddress explains to the user.
 */
#include "app/shell/help/HelpWebPages.h"

#include "app/shell/services/ShellContext.h"
#include "app/shell/settings/Registry.h"
#include "platform/core/Paths.h"
#include "platform/ui/UiTypes.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <vector>

bool IsWebAddress(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

BOOL OpenUrlInBrowser(const std::string& address) {
    // The check has to come before openUrl, which would also pass a local file or another scheme
    // to whatever program the desktop has for it.
    if (!IsWebAddress(address))
        return FALSE;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return QDesktopServices::openUrl(url) ? TRUE : FALSE;
}

std::string GetWebSiteAddress() {
    std::string address;
    // A failed read counts as no address, whatever the call left in the string.
    if (!RegReadString(HKEY_LOCAL_MACHINE, "Software\\Quillora", "WebSiteURL", address))
        address.clear();
    // The survey's path follows the address: one slash between them.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

void TellNoWebSiteAddress() {
    const std::vector<std::string> folders = GetSystemConfigFolders();
    const std::string file =
        (folders.empty() ? std::string("/etc/xdg/Quillora") : folders.front()) + "/LocalMachine.conf";
    GetUserMessages().MessageBox(
        "Quillora has no web site address, so this page cannot be opened.\n\nThe address is "
        "the \"WebSiteURL\" value of the [Software\\Quillora] section of " + file + ".",
        MB_OK | MB_ICONINFORMATION);
}

std::string GetSurveyAddress() {
    const std::string site = GetWebSiteAddress();
    // The page path brings its own slash, so a stored address ending in "//" still joins with
    // exactly one.
    return site.empty() ? std::string() : site + kSurveyPagePath;
}
