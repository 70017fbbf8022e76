#include "app/shell/help/HelpWebPages.h"

#include "app/shell/settings/Registry.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

bool IsWebAddress(const std::string& address) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

BOOL OpenUrlInBrowser(const std::string& address) {
    if (!IsWebAddress(address))
        return FALSE;
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    return QDesktopServices::openUrl(url) ? TRUE : FALSE;
}

std::string GetWebSiteAddress() {
    std::string address;
    if (!RegReadString(HKEY_LOCAL_MACHINE, "Software\\Quillora", "WebSiteURL", address))
        address.clear();
    // The survey's path follows the address: one slash between them.
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::string GetSurveyAddress() {
    const std::string site = GetWebSiteAddress();
    return site.empty() ? std::string() : site + kSurveyPagePath;
}
