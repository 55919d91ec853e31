// Writes kit-built seeds of the panasonic_files fuzz target into the folder named: an RW2 of
// every Panasonic format the decoder reads itself, in both byte orders.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/panasonic_rw2_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace panasonic_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const Rw2Spec& spec) {
    test_support::write_file_bytes(folder / name, write_rw2(spec));
  };
  Rw2Spec spec;
  write("classic_ii.rw2", spec);
  spec.order = ByteOrder::big;
  spec.model = "DC-GH5S";
  spec.coding = Rw2Coding::kPacked12;
  spec.raw_format = 5;
  spec.borders = {2, 2, 4, 20};
  write("packed12_mm.rw2", spec);
  spec.coding = Rw2Coding::kPacked14;
  spec.bits = 14;
  write("packed14_mm.rw2", spec);
  spec.order = ByteOrder::little;
  spec.model = "DC-S1";
  spec.coding = Rw2Coding::kFormat6;
  spec.raw_format = 6;
  spec.split = 0;
  write("format6.rw2", spec);
  return 0;
}
