// The natural photographs the quality benchmarks measure on.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_chart.h"

namespace bench {

inline constexpr const char* kSamplePhotos[] = {"astronaut", "chelsea", "coffee", "rocket"};

// The photographs from the folder given as the program's first argument, else from the
// samples' folder (OR_SAMPLES_DIR of the including program); throws what the reader throws.
inline std::vector<test_support::RgbImage> read_sample_photos(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(OR_SAMPLES_DIR) / "photos";
  std::vector<test_support::RgbImage> photos;
  for (const char* name : kSamplePhotos)
    photos.push_back(test_support::read_test_chart(folder / (std::string(name) + ".png")));
  return photos;
}

}  // namespace bench
