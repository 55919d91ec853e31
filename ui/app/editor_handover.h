#pragma once

#include <filesystem>
#include <string>

// Opens `file` in the program at `program` (an executable), the file's path its one argument;
// no shell reads either. False when the program is not an executable file or does not start.
bool openFileWithProgram(const std::filesystem::path& file, const std::string& program);
