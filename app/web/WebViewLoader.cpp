#include "app/web/WebViewLoader.h"

#include "app/shell/pages/HtmlView.h"
#include "app/shell/services/ShellContext.h"
#include "platform/ui/View.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <unistd.h>

#include <string>

namespace {

constexpr const char* kWebViewLibraryName = "libapp_web_view.so";

BOOL NavigateWebViewAfterLoading(CView* pView, const std::string& address) {
    HtmlPageServices& services = GetHtmlPageServices();
    using Navigate = BOOL (*)(CView*, const std::string&);
    if (!LoadWebViewLibrary() || services.navigateWebView.target<Navigate>() != nullptr)
        return FALSE;
    return services.navigateWebView(pView, address);
}

CView* MakeWebViewAfterLoading() {
    HtmlPageServices& services = GetHtmlPageServices();
    using Make = CView* (*)();
    if (!LoadWebViewLibrary() || services.makeWebView.target<Make>() != nullptr)
        return nullptr;
    return services.makeWebView();
}

// A program that links the web view's library has its services already; one that does not
// gets the loading ones, when the library is there to load.
struct CWebViewLoaderRegistrar {
    CWebViewLoaderRegistrar() {
        HtmlPageServices& services = GetHtmlPageServices();
        if (services.makeWebView || ::access(WebViewLibraryPath().c_str(), R_OK) != 0)
            return;
        services.makeWebView = &MakeWebViewAfterLoading;
        services.navigateWebView = &NavigateWebViewAfterLoading;
    }
} s_webViewLoaderRegistrar;

} // namespace

std::string WebViewLibraryPath() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&WebViewLibraryPath), &info) == 0 ||
        info.dli_fname == nullptr)
        return kWebViewLibraryName;
    std::string path = info.dli_fname;
    const std::size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
           kWebViewLibraryName;
}

bool LoadWebViewLibrary() {
    static void* s_pLibrary = nullptr;
    static bool s_bTried = false;
    if (!s_bTried) {
        s_bTried = true;
        // The web engine asks for OpenGL contexts shared between windows, which a program
        // that starts it after its application object sets first.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        s_pLibrary = ::dlopen(WebViewLibraryPath().c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (s_pLibrary == nullptr) {
            const char* error = ::dlerror();
            GetUserMessages().SetStatusText(
                std::string("Quillora cannot start its web browser: ") +
                (error != nullptr ? error : "its library cannot be loaded."));
        }
    }
    return s_pLibrary != nullptr;
}
