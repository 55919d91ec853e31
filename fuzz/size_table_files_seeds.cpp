// Writes kit-built seeds of the size_table_files fuzz target into the folder named: a Rollei
// text-header file, Sinar IA files of both sample sizes, the start of a size-table file and a
// bare-loader input for each older camera's loader.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rawdecoder/older_camera_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace older_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    test_support::write_file_bytes(folder / name, bytes);
  };
  RolleiSpec rollei;
  rollei.width = 16;
  rollei.height = 8;
  rollei.extra_lines = {"CUTRECT=1 1 15 7", "WhiteBalance: 3 2 5 1", "DAT=1.2.2003", "TIM=1:2:3"};
  write("rollei.rdc", write_rollei(rollei, kit_samples(16 * 8, 10, 1)));
  SinarIaSpec sinar;
  sinar.width = 8;
  sinar.height = 6;
  write("sinar16.ia", write_sinar_ia(sinar, std::vector<uint8_t>(8 * 6 * 2, 0x41)));
  write("sinar8.ia", write_sinar_ia(sinar, std::vector<uint8_t>(8 * 6, 0x41)));
  // Odd first byte: a size-table file (row chosen by the second byte) starting with the rest.
  for (uint8_t row : {11, 42, 46, 52}) {
    std::vector<uint8_t> input(4096, 0x55);
    input[0] = 1;
    input[1] = row;
    write("size_row_" + std::to_string(row), input);
  }
  // Even first byte: one loader (second byte) on a small frame.
  for (uint8_t loader = 0; loader < 10; ++loader) {
    std::vector<uint16_t> samples = kit_samples(2048, 8, loader);
    std::vector<uint8_t> input(samples.begin(), samples.end());
    input[0] = 0;
    input[1] = loader;
    input[2] = 15;
    input[3] = 7;
    input[4] = 15;
    input[5] = 7;
    input[6] = 0;
    write("loader_" + std::to_string(loader), input);
  }
  return 0;
}
