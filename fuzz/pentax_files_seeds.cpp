// Writes kit-built seeds of the pentax_files fuzz target into the folder named: PEFs of each
// coding and multi-shot kind, the multi-shot sets as lossless-JPEG DNGs, and SRWs of each
// Samsung coding.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/rawdecoder/pentax_dng_fixture.h"
#include "tests/rawdecoder/pentax_pef_fixture.h"
#include "tests/rawdecoder/samsung_srw_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  using namespace pentax_fixtures;
  const auto pef = [&](const std::string& name, const PefSpec& spec) {
    test_support::write_file_bytes(folder / name, write_pef(spec));
  };
  PefSpec spec;
  pef("compressed_mm.pef", spec);
  spec.order = ByteOrder::little;
  spec.bits = 12;
  pef("compressed_ii.pef", spec);
  spec.coding = PefCoding::kUnpacked16;
  pef("unpacked.pef", spec);
  spec.coding = PefCoding::kCompressed;
  spec.model = "PENTAX K-3";
  spec.width = 72;
  spec.height = 36;
  spec.multi_shot = MultiShot::kPixelShift;
  pef("pixel_shift.pef", spec);
  spec.multi_shot = MultiShot::kHdr;
  pef("hdr.pef", spec);
  spec.width = 24;
  spec.height = 10;
  test_support::write_file_bytes(folder / "hdr_ljpeg.dng", write_pentax_dng(spec));
  spec.multi_shot = MultiShot::kPixelShift;
  spec.order = ByteOrder::big;
  test_support::write_file_bytes(folder / "pixel_shift_ljpeg.dng", write_pentax_dng(spec));

  using samsung_fixtures::SrwCoding;
  samsung_fixtures::SrwSpec srw;
  for (const auto& [name, coding] :
       {std::pair{"v1.srw", SrwCoding::kV1}, std::pair{"v2.srw", SrwCoding::kV2},
        std::pair{"v3_header.srw", SrwCoding::kV3Header},
        std::pair{"v3_option.srw", SrwCoding::kV3OptionByte}}) {
    srw.coding = coding;
    test_support::write_file_bytes(folder / name, samsung_fixtures::write_srw(srw));
  }
  return 0;
}
