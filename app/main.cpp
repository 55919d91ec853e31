/*
 * Parses the command line and turns the resulting action into output and an exit status: usage and
 * version text go to standard output with status 0, while a bad command line puts its error and
 * the usage on standard error with status 2.
 */
#include <cstdio>

#include "app/command_line.h"

int main(int argc, char** argv) {
  CommandLine cl = parse_command_line(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::Help:
      std::fputs(command_line_usage().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("Ostravel Rezaruvav %s\n", OR_VERSION);
      return 0;
    case CommandLine::Action::Invalid:
      std::fprintf(stderr, "quillmark: %s\n%s", cl.error.c_str(), command_line_usage().c_str());
      return 2;
    default:
      break;
  }
  // The develop road (decoding, processing and export) is not built yet.
  std::fprintf(stderr,
               "quillmark: cannot develop images yet: raw decoding, processing and export are "
               "not built in this version.\n");
  return 1;
}
