#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace test_support {

// Real camera files live beside the project; tests that need them skip when absent.
inline std::filesystem::path samples_dir() { return std::filesystem::path(OR_SAMPLES_DIR); }

inline std::filesystem::path sample_path(const std::string& relative) {
  return samples_dir() / relative;
}

// The preferences folder of this test process: test programs run side by side, and one that
// changes a preference must not change it under another.
inline std::filesystem::path process_config_dir() {
  return std::filesystem::temp_directory_path() /
         ("app_tests_config_" + std::to_string(::getpid()));
}

}  // namespace test_support

#define OR_REQUIRE_SAMPLE(path_var, relative)                                 \
  const std::filesystem::path path_var = test_support::sample_path(relative); \
  if (!std::filesystem::exists(path_var))                                     \
  GTEST_SKIP() << "sample file not available: " << path_var.string()
