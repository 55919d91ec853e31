#pragma once

#include <filesystem>
#include <string>

// Opens `file` in `program`: an executable, given the file's path as its one argument, or a
// desktop entry (.desktop), started by its Exec line with the file in place of its field code.
// No shell reads either. False when the program is neither or does not start.
bool openFileWithProgram(const std::filesystem::path& file, const std::string& program);
