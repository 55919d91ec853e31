// Writes seeds of the vc5_stream fuzz target into the folder named: hand-built streams (known
// coefficients, several sizes) and the VC-5 streams of the real GoPro files named after it,
// from their "VC-5" word on.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rawdecoder/loaders/vc5_stream_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [GPR...]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  vc5_fixtures::StreamSpec spec;
  spec.coefficients = {{0, 7, 1, 1}, {1, 2, 3, -4}, {2, 9, 30, 200}, {3, 4, 5, -255}};
  test_support::write_file_bytes(folder / "known.vc5", vc5_fixtures::write_stream(spec));
  spec.width = 70;
  spec.height = 54;
  spec.prescale = 0;
  test_support::write_file_bytes(folder / "odd_levels.vc5", vc5_fixtures::write_stream(spec));
  const std::vector<uint8_t> start = {'V', 'C', '-', '5'};
  for (int i = 2; i < argc; ++i) {
    const std::vector<uint8_t> file = test_support::read_file_bytes(argv[i]);
    const auto at = std::search(file.begin(), file.end(), start.begin(), start.end());
    if (at == file.end()) continue;
    test_support::write_file_bytes(folder / (std::filesystem::path(argv[i]).stem().string() + ".vc5"),
                                   std::vector<uint8_t>(at, file.end()));
  }
  return 0;
}
