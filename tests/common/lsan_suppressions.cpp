// Shared by every test program. Fontconfig keeps a block from parsing its configuration files that nothing frees; the
// leak checker of the sanitizer builds is told to leave it out. The web view's browser library
// keeps blocks of its own process-wide state until the process ends, the same way. When a
// web window looks up a site's name, the system resolver keeps a small answer block for the
// browser library's own thread, reached through frames the checker cannot name.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libQt6WebEngineCore.so\nleak:res_context_send\n";
}
