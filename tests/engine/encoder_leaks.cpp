// libx265, which writes the HEIC files of the loading tests, keeps blocks until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265\n"; }
