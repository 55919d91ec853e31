#pragma once

#include <functional>
#include <string>
#include <vector>

// Opens `files` in the image window; gives the process's exit status.
using WindowStart =
    std::function<int(int argc, char** argv, const std::vector<std::string>& files)>;

// The program's command line: help, version and bad usage answered at once, batch and info run
// without a window, and an open request handed to `startWindow`.
int runProgram(int argc, char** argv, const WindowStart& startWindow);
