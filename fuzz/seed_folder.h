// The seed writers' command line: one folder to write the seeds into.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>

// The folder named by the one argument, created if missing; nothing (after printing the usage)
// when the arguments are wrong.
inline std::optional<std::filesystem::path> seed_folder(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return std::nullopt;
  }
  std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  return folder;
}
