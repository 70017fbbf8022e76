// The web view's library is opened when the first web view is made, not when the program
// starts: a program that links only the web downloads has no web engine mapped until then.
#include "app/shell/pages/HtmlView.h"
#include "app/web/WebViewLoader.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#if QUILLORA_TEST_WEB_VIEW
namespace {

bool WebEngineMapped() {
    std::ifstream in("/proc/self/maps");
    const std::string maps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return maps.find("libQt6WebEngineCore") != std::string::npos;
}

TEST(WebViewLoading, TheWebEngineIsLoadedWithTheFirstWebView) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    // One application object for the whole program: the downloads' tests may have made it.
    if (QCoreApplication::instance() == nullptr)
        new QApplication(argc, argv);
    ASSERT_FALSE(WebEngineMapped());
    HtmlPageServices& services = GetHtmlPageServices();
    // The page services make web views from the start, through the loader.
    ASSERT_TRUE(services.makeWebView);
    ASSERT_TRUE(services.navigateWebView);
    EXPECT_FALSE(WebEngineMapped());
    std::unique_ptr<CView> view(services.makeWebView());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(WebEngineMapped());
    // The library's own services took the loader's place: the next view is made at once.
    std::unique_ptr<CView> second(services.makeWebView());
    EXPECT_NE(second, nullptr);
    EXPECT_NE(second.get(), view.get());
    EXPECT_TRUE(LoadWebViewLibrary());
}

} // namespace
#endif
