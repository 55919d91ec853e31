#pragma once

#include <filesystem>
#include <optional>

// The window program's file name; the command-line program hands window mode to it, so that
// batch and info runs never load the desktop libraries.
inline constexpr const char* kWindowProgramName = "quillmark-window";

// The window program that belongs to the program at `program`: beside it in the build tree,
// else in the installed layout's libexec folder; none when neither is there.
std::optional<std::filesystem::path> windowProgramBeside(const std::filesystem::path& program);

// Replaces this process by the window program with the same arguments; returns only when that
// fails, with the reason on standard error, giving exit status 1.
int execWindowProgram(char** argv);
