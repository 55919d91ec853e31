// Writes kit-built seeds of the fuji_files fuzz target into the folder named: X-Trans and Bayer
// RAFs of the unpacked and packed codings in both byte orders, SuperCCD files of both row
// layouts and a compressed stand-in.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/fuji_raf_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace fuji_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const RafSpec& spec) {
    test_support::write_file_bytes(folder / name, write_raf(spec));
  };
  RafSpec spec;
  write("xtrans.raf", spec);
  spec.order = ByteOrder::big;
  spec.blacks = {1022, 1024, 1023, 1025};
  write("xtrans_mm.raf", spec);
  spec.order = ByteOrder::little;
  spec.xtrans = false;
  spec.model = "X-A1";
  spec.coding = RafCoding::kPacked12;
  write("packed12.raf", spec);
  spec.model = "GFX 50S";
  spec.coding = RafCoding::kUnpacked16;
  write("gfx.raf", spec);
  spec.model = "X-T4";
  spec.coding = RafCoding::kCompressed;
  spec.compression = 2;
  write("compressed.raf", spec);
  spec.compression = 0;
  spec.model = "FinePix E900";
  spec.coding = RafCoding::kRotated;
  write("superccd_full_rows.raf", spec);
  spec.fuji_layout = 1;
  write("superccd_half_rows.raf", spec);
  return 0;
}
