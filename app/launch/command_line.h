#pragma once

#include <string>
#include <vector>

// The open requests of the command line: plain files, a batch run, or the info fields.
struct CommandLine {
  enum class Action { Open, Batch, Info, Help, Version, Invalid };
  Action action = Action::Open;
  std::string recipe;
  std::string output_dir;
  std::vector<std::string> files;
  std::string error;
};

CommandLine parse_command_line(int argc, const char* const* argv);
std::string command_line_usage();
