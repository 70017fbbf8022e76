// Shared by every test program. Fontconfig keeps a block from parsing its configuration files that nothing frees; the
// leak checker of the sanitizer builds is told to leave it out.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
