// Writes kit-built seeds of the sony_files fuzz target into the folder named: ARW2 and 16-bit
// files in both byte orders, lossless tiles, ARW1 data, a placeholder-model file, a pixel-shift
// frame, a four-shot composite, a small raw (Y Cb Cr in lossless-JPEG tiles) and a DSLR-A100 file
// (its block header behind DNGPrivateData).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace sony_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const ArwSpec& spec) {
    test_support::write_file_bytes(folder / name, write_arw(spec));
  };
  ArwSpec spec;
  write("arw2_ii.arw", spec);
  spec.coding = ArwCoding::kUncompressed;
  spec.order = ByteOrder::big;
  write("uncompressed_mm.arw", spec);
  spec.coding = ArwCoding::kLossless;
  spec.width = 32;
  spec.height = 16;
  write("lossless_tiles_mm.arw", spec);
  spec.coding = ArwCoding::kUncompressed;
  spec.model = "MODEL";
  spec.model_id = 0x184;
  spec.multi_shot = MultiShot{5, 4};
  write("pixel_shift_frame.arw", spec);
  spec.coding = ArwCoding::kFourShot;
  spec.multi_shot.reset();
  spec.model = "ILCE-7RM3";
  spec.model_id = 0;
  write("four_shot_mm.arq", spec);
  spec.coding = ArwCoding::kYcbcr;
  spec.model = "ILCE-7RM5";
  spec.width = 256;
  spec.height = 64;
  write("small_raw_mm.arw", spec);
  spec.width = 32;
  spec.height = 16;
  spec.coding = ArwCoding::kArw2;
  spec.order = ByteOrder::little;
  spec.model = "DSC-RX1RM2";
  spec.lens_tables = false;
  write("arw2_rx1.arw", spec);
  spec.coding = ArwCoding::kArw1;
  spec.model = "DSLR-A100";
  write("arw1.arw", spec);
  spec.width = 40;
  spec.height = 24;
  test_support::write_file_bytes(folder / "a100.arw", write_a100_arw(spec));
  return 0;
}
