// Writes kit-built seeds of the nikon_files fuzz target into the folder named: a NEF of every
// coding, in both byte orders for the Huffman codings, a D1-like NEF of packed rows in many strips
// and a bare maker note, and Coolscan scans of 8 and 16 bits.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace nikon_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const NefSpec& spec) {
    test_support::write_file_bytes(folder / name, write_nef(spec));
  };
  NefSpec spec;
  write("lossless_ii.nef", spec);
  spec.order = ByteOrder::big;
  spec.bits = 12;
  write("lossless12_mm.nef", spec);
  spec.coding = NefCoding::kLossySplit;
  spec.curve.assign(257, 0);
  for (size_t i = 0; i < spec.curve.size(); ++i) spec.curve[i] = uint16_t(i * 16);
  spec.split_row = 3;
  write("lossy_split_mm.nef", spec);
  spec.order = ByteOrder::little;
  spec.coding = NefCoding::kFixedTree;
  spec.model = "NIKON D70";
  spec.curve.assign(700, 0);
  for (size_t i = 0; i < spec.curve.size(); ++i) spec.curve[i] = uint16_t(i * 3);
  write("fixed_tree.nef", spec);
  spec.model = "NIKON D850";
  spec.coding = NefCoding::kPacked12Pad;
  spec.width = 20;
  write("packed12_pad.nef", spec);
  spec.coding = NefCoding::kPacked12;
  write("packed12.nef", spec);
  spec.coding = NefCoding::kUnpacked16;
  spec.bits = 14;
  write("unpacked16.nef", spec);
  spec.coding = NefCoding::kSmallRaw;
  write("small_raw.nef", spec);
  NefSpec d1 = d1_spec();
  d1.width = 24;
  d1.height = 22;
  d1.rows_per_strip = 4;
  d1.strips_at.reset();
  write("d1_strips_mm.nef", d1);
  ScanSpec scan;
  test_support::write_file_bytes(folder / "coolscan16_ii.tif", write_coolscan_tiff(scan));
  scan.bits = 8;
  scan.order = ByteOrder::big;
  test_support::write_file_bytes(folder / "coolscan8_mm.tif", write_coolscan_tiff(scan));
  return 0;
}
