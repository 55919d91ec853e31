// time_process: runs a program and appends its wall time, processor time (user + system) and
// peak resident memory to a file, as "WALL_S CPU_S PEAK_KIB". The batch bench's small files
// develop in tens of milliseconds, below the 10 ms steps of time(1), so the times come from the
// monotonic clock and wait4's rusage, both in microseconds.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/tool_main.h"

extern char** environ;

namespace {

constexpr const char* kUsage = "usage: time_process OUTPUT -- PROGRAM [ARGUMENT...]\n";

// The exit status of a program that did not run or did not end by itself.
constexpr int kProgramFailed = 127;

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

int time_process(const char* output, char** command) {
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (const int error = posix_spawnp(&child, command[0], nullptr, nullptr, command, environ)) {
    throw std::runtime_error(std::string(command[0]) + ": " + std::strerror(error));
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) throw std::runtime_error(std::string("wait4: ") + std::strerror(errno));
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

  std::FILE* file = std::fopen(output, "a");
  if (file == nullptr) throw std::runtime_error(std::string(output) + ": " + std::strerror(errno));
  std::fprintf(file, "%.6f %.6f %ld\n", wall.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime),
               usage.ru_maxrss);
  if (std::fclose(file) != 0) throw std::runtime_error(std::string(output) + ": not written");
  return WIFEXITED(status) ? WEXITSTATUS(status) : kProgramFailed;
}

}  // namespace

int main(int argc, char** argv) {
  return tool_support::run_tool("time_process", kUsage, argc, argv, [&] {
    if (argc < 4 || std::strcmp(argv[2], "--") != 0)
      throw tool_support::UsageError("expected an output file, -- and a program");
    return time_process(argv[1], argv + 3);
  });
}
