#pragma once

#include <string>
#include <vector>

// Starts the application with its image window and opens `paths` (files and folders); with
// none, asks for files first. Returns the process's exit status.
int runWindowApplication(int argc, char** argv, const std::vector<std::string>& paths);
