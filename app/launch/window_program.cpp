#include "app/launch/window_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

std::optional<std::filesystem::path> windowProgramBeside(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  std::error_code ec;
  // The program sits in <build>/app or <prefix>/bin: the window program beside it in the build,
  // in <prefix>/libexec when installed (one folder below the prefix, where it finds the
  // resources as the program does).
  for (const std::filesystem::path& candidate :
       {folder / kWindowProgramName,
        folder.parent_path() / OR_INSTALLED_LIBEXEC_SUBDIR / kWindowProgramName}) {
    if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

int execWindowProgram(char** argv) {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto window = ec ? std::nullopt : windowProgramBeside(self);
  if (!window) {
    std::fprintf(stderr, "quillmark: the window program %s is not installed beside %s\n",
                 kWindowProgramName, self.c_str());
    return 1;
  }
  execv(window->c_str(), argv);
  std::fprintf(stderr, "quillmark: %s does not start: %s\n", window->c_str(), std::strerror(errno));
  return 1;
}
