// LeakSanitizer reads this at start in every test program: fontconfig keeps its caches for the
// life of the process, which any test that draws text (a page, a PDF) would report as a leak.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n";
}
