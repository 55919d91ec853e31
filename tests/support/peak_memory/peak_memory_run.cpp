// peak_memory_run REPORT PROGRAM [ARGUMENT...]: runs the program and writes the peak resident
// memory of its process, in bytes, to the file REPORT; exits with the program's status. Tests
// start it to measure a program: a process forked straight from a large test program would
// count that program's resident pages as its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace {
constexpr int kUsage = 2;
constexpr int kNotStarted = 127;
constexpr int kSignalled = 128;              // plus the signal's number, as shells report it
constexpr uint64_t kMaxRssUnitBytes = 1024;  // Linux counts ru_maxrss in kilobytes
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return kUsage;
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    _exit(kNotStarted);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return kNotStarted;
  std::ofstream(argv[1]) << static_cast<uint64_t>(usage.ru_maxrss) * kMaxRssUnitBytes << '\n';
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled + WTERMSIG(status);
}
