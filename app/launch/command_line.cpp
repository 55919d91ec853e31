/*
 * Reads the arguments once from left to right into a CommandLine, then checks the combination when
 * the whole line is known. Help, version, an unknown option and a missing value return at once, so
 * nothing after them is read. Failures travel in the result itself, as the Invalid action with its
 * error text.
 */
#include "app/launch/command_line.h"

#include <string_view>

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Moves `i` past the value, which is taken as it stands even with a leading dash: `--batch
    // --info` makes "--info" the recipe.
    auto take_value = [&](std::string& into) {
      if (i + 1 >= argc) {
        cl.action = CommandLine::Action::Invalid;
        cl.error = std::string(arg) + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      cl.action = CommandLine::Action::Help;
      return cl;
    } else if (arg == "--version") {
      cl.action = CommandLine::Action::Version;
      return cl;
    } else if (arg == "--batch") {
      if (!take_value(cl.recipe)) return cl;
      cl.action = CommandLine::Action::Batch;
    } else if (arg == "--output") {
      if (!take_value(cl.output_dir)) return cl;
    } else if (arg == "--info") {
      cl.action = CommandLine::Action::Info;
    } else if (arg.size() > 1 && arg[0] == '-') {
      cl.action = CommandLine::Action::Invalid;
      cl.error = "unknown option " + std::string(arg);
      return cl;
    } else {
      cl.files.emplace_back(arg);
    }
  }
  // Checked after the loop because `--output` may come before `--batch`.
  if (!cl.output_dir.empty() && cl.action != CommandLine::Action::Batch) {
    cl.action = CommandLine::Action::Invalid;
    cl.error = "--output goes with --batch";
  } else if (cl.files.empty() &&
             (cl.action == CommandLine::Action::Batch || cl.action == CommandLine::Action::Info)) {
    cl.action = CommandLine::Action::Invalid;
    cl.error = "no files given";
  }
  return cl;
}

std::string command_line_usage() {
  return "usage: quillmark [FILE|FOLDER ...]\n"
         "       quillmark --batch RECIPE [--output DIR] FILE ...\n"
         "       quillmark --info FILE ...\n"
         "       quillmark --help | --version\n";
}
