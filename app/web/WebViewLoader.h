// The web view's library (app_web_view, with the web engine) is not linked into the
// program: the web engine and the OpenGL it starts are loaded when the first web view
// opens. Until then the page services make and navigate web views through this loader.
#pragma once

#include <string>

// The file of the web view's library, beside this library's own file.
std::string WebViewLibraryPath();
// Loads the web view's library once (it installs the page services of its views); false
// when it cannot be loaded.
bool LoadWebViewLibrary();
