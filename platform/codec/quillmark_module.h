#pragma once

#include <filesystem>

// Where the program finds its module `file_name`: installed, in <prefix>/<libdir>/quillmark beside
// the program's <prefix>/bin; a program of the build tree (the command, the tests) finds it at
// `built_path`, where the build put it.
std::filesystem::path quillmark_module_path(const char* file_name, const char* built_path);
