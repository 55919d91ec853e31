// Writes kit-built seeds of the olympus_files fuzz target into the folder named: compressed
// ORFs in both byte orders (one with per-channel black levels, a sensor frame and a shading
// table), a packed 12-bit ORF, a C-series ORF and a few rows of a high-resolution shot (12-bit
// pairs with a pad byte every ten samples).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/olympus_orf_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace olympus_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const OrfSpec& spec) {
    test_support::write_file_bytes(folder / name, write_orf(spec));
  };
  OrfSpec spec;
  write("compressed_ii.orf", spec);
  spec.order = ByteOrder::big;
  spec.black_levels = {256, 250, 250, 260};
  spec.frame = {2, 2, 20, 4};
  spec.shading = {1024, 1030, 1050, 1090, 1150, 1240, 1370};
  write("compressed_mm.orf", spec);
  spec.order = ByteOrder::little;
  spec.coding = OrfCoding::kPacked12;
  spec.model = "XZ-2";
  write("packed12.orf", spec);
  spec.coding = OrfCoding::kCSeries;
  spec.model = "C5050Z";
  spec.height = 7;
  write("cseries.orf", spec);
  spec.coding = OrfCoding::kHighRes12;
  spec.model = "E-M5MarkII";
  spec.width = 9280;
  spec.height = 4;
  write("high_res.orf", spec);
  return 0;
}
