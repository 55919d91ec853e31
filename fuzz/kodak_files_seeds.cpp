// Writes kit-built seeds of the kodak_files fuzz target into the folder named: one small
// Kodak file per coding, MRW files of both sample layouts, MRW headers inside TIFF files of
// both byte orders, and a Fotoman Pixtura file (RADC data).
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/kodak_kdc_fixture.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/pixtura_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace kodak_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const KdcSpec& spec) {
    test_support::write_file_bytes(folder / name, make_kdc(spec).bytes);
  };
  write("eight_bit.kdc", KdcSpec{.coding = KodakCoding::kEightBit, .model = "DCS420"});
  write("huffman_262.kdc", KdcSpec{.coding = KodakCoding::kHuffman262, .height = 40});
  write("blocks_cfa.kdc", KdcSpec{.coding = KodakCoding::kBlocksCfa, .order = ByteOrder::little});
  write("blocks_packed.kdc", KdcSpec{.coding = KodakCoding::kBlocksPacked});
  write("blocks_rgb.kdc", KdcSpec{.coding = KodakCoding::kBlocksRgb});
  minolta_fixtures::MrwSpec mrw;
  test_support::write_file_bytes(
      folder / "words.mrw", minolta_fixtures::write_mrw(mrw, minolta_fixtures::mrw_samples(mrw)));
  mrw.model = "DiMAGE A1";
  mrw.packed = true;
  test_support::write_file_bytes(
      folder / "packed.mrw", minolta_fixtures::write_mrw(mrw, minolta_fixtures::mrw_samples(mrw)));
  for (const ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    test_support::write_file_bytes(
        folder / (order == ByteOrder::little ? "mrw_in_tiff_ii.tif" : "mrw_in_tiff_mm.tif"),
        minolta_fixtures::write_mrw_in_tiff(mrw, minolta_fixtures::mrw_samples(mrw), order));
  }
  test_support::write_file_bytes(folder / "pixtura.raw", pixtura_fixtures::write_pixtura());
  return 0;
}
