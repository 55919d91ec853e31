// Writes kit-built seeds of the iiq_files fuzz target into the folder named: IIQ files of the
// three encodings in both byte orders, each with a calibration block holding every kind of
// entry, a Credo file without a TIFF part, and the bare block.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/phaseone_iiq_fixture.h"
#include "tests/support/temp_file.h"

namespace {

using namespace phaseone_fixtures;

// Builds one calibration block with `o` passed to the block and to each entry, so that a file's
// block and its entries agree on byte order.
std::vector<uint8_t> every_entry(ByteOrder o) {
  std::vector<uint32_t> splines(65, 0), gains(36, 10000);
  // Four runs of 16 rising values, each run one higher than the last: k = 0 gives 3000, k = 15
  // gives 48000, k = 16 gives 3001 and k = 63 gives 48003. The 65th word stays 0.
  for (uint32_t k = 0; k < 64; ++k) splines[k] = 3000 * (k % 16 + 1) + k / 16;
  for (uint32_t k = 0; k < 7; ++k) gains[k] = 8000 * (k + 1);
  gains[30] = 11000;
  const GainGrid grid{6, 3, 40, 24, 8, 8, std::vector<double>(5 * 3 * 2, 1.01)};
  return calibration_block(
      o, {defects_entry(o, {{20, 10, 129}, {30, 0, 131}, {21, 11, 129}}),
          grid_entry(o, 0x401, grid), grid_entry(o, 0x40B, grid), grid_entry(o, 0x410, grid),
          floats_entry(o, 0x419, {0, 0, 1, 0, 0.01f, 0, 0, 1, 0}),
          floats_entry(o, 0x41A, {0, 0.001f, 0, 0}),
          floats_entry(o, 0x41E, std::vector<float>(21, 0.5f)), words_entry(o, 0x41F, splines),
          words_entry(o, 0x431, gains),
          offset_table_entry(o, {2,
                                 2,
                                 1,
                                 2,
                                 5,
                                 {0.001f, 0.002f, 0, 0.003f, 0.001f, 0.001f},
                                 {500, 4000, 1000, 2000, 100, 9000}})});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  // Takes the spec by value, so the geometry and calibration set here never reach the caller's
  // spec.
  const auto write = [&](const std::string& name, IiqSpec spec) {
    spec.raw_width = 44;
    spec.width = 36;
    spec.raw_height = 16;
    spec.height = 12;
    spec.split_col = 24;
    spec.split_row = 9;
    // Rebuilt on each call because the block has to follow the byte order the caller has just
    // chosen.
    spec.calibration = every_entry(spec.order);
    test_support::write_file_bytes(folder / name, write_iiq(spec, iiq_samples(spec)));
  };
  // One spec is changed step by step, so whatever a step leaves alone carries over: credo.iiq
  // keeps the raw coding, format 1 and key of raw_keyed.iiq.
  IiqSpec spec;
  write("s_coded_ii.iiq", spec);
  spec.order = ByteOrder::big;
  spec.format = 9;
  write("s_coded_mm.iiq", spec);
  spec.coding = IiqCoding::kCompressed;
  spec.format = 5;
  write("c_coded_mm.iiq", spec);
  spec.order = ByteOrder::little;
  spec.format = 3;
  spec.column_black.assign(32, 7);
  write("c_coded_ii.iiq", spec);
  // Emptied so that the column blacks stay out of the raw files below.
  spec.column_black.clear();
  spec.coding = IiqCoding::kRaw;
  spec.format = 1;
  spec.key = {0x1234, 0x4321};
  write("raw_keyed.iiq", spec);
  spec.tiff_part = false;
  spec.model = "Credo 80";
  write("credo.iiq", spec);
  // With no IIQ header around it, this is meant for the target's fallback, which reads the whole
  // input as a calibration block from offset 0.
  test_support::write_file_bytes(folder / "block.bin", every_entry(ByteOrder::little));
  return 0;
}
