#include "app/launch/program_main.h"
#include "app/launch/window_program.h"

// The command: batch and info without the desktop libraries; the window is its own program.
int main(int argc, char** argv) {
  return runProgram(argc, argv, [](int, char** args, const std::vector<std::string>&) {
    return execWindowProgram(args);
  });
}
