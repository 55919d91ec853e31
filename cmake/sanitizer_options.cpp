// The sanitizer runtime's defaults for every test program, also when one is started by hand or
// by a stress run without the test script's options. GCC 12's leak checker takes a dynamic TLS
// block that its own allocator placed 16 bytes into a page for one carrying glibc's header, scans
// a bogus range and crashes the program at its exit; where a block lands depends on every
// allocation before it. Without the interception the blocks are still reached through the heap.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

// Blocks of system libraries that stay until the process ends and are not ours to release: the
// HEVC encoder behind libheif keeps process-wide tables, and fontconfig, first read by Qt's font
// database, loses an item of its parsed configuration (seen with a new user's empty cache).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libx265\nleak:libfontconfig\n";
}
