/*
 * Sends the parsed command line to its handler and turns the result into the exit status. Help,
 * version and usage errors are answered before any service starts, and an open request goes to the
 * caller's window function. Batch and info share one headless start and stop around their run.
 */
#include "app/launch/program_main.h"

#include <cstdio>

#include "app/document/info_command.h"
#include "app/launch/batch_command.h"
#include "app/launch/command_line.h"
#include "app/launch/headless_start.h"
#include "platform/foundation/program_version.h"
#include "platform/foundation/user_defaults.h"

int runProgram(int argc, char** argv, const WindowStart& startWindow) {
  CommandLine cl = parse_command_line(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::Help:
      std::fputs(command_line_usage().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::printf("Ostravel Rezaruvav %s\n", kProgramVersion);
      return 0;
    // Status 2 marks bad usage, apart from the 1 of a failed start.
    case CommandLine::Action::Invalid:
      std::fprintf(stderr, "quillmark: %s\n%s", cl.error.c_str(), command_line_usage().c_str());
      return 2;
    case CommandLine::Action::Open:
      return startWindow(argc, argv, cl.files);
    // Batch and Info are left, and both need the services below.
    default:
      break;
  }
  // A batch always writes metadata; the information of most raw files needs no XMP.
  auto services = startHeadlessApplication(cl.action == CommandLine::Action::Batch
                                               ? XmpToolkitStart::WithApplication
                                               : XmpToolkitStart::OnFirstUse);
  if (!services) return 1;
  int status = 0;
  if (cl.action == CommandLine::Action::Batch) {
    status = runBatchCommand(cl, services, stdout, stderr);
  } else {
    ImageReadOptions options = imageReadOptionsFromDefaults(foundation::UserDefaults::standard());
    // The fields come from the file's tags and headers.
    options.loadTimeThumbnail = false;
    status = runInfoCommand(cl.files, options, stdout, stderr);
  }
  // Comes after the command has returned, since its reads and writes may still need the XMP
  // toolkit.
  stopHeadlessApplication();
  return status;
}
