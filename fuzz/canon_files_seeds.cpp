// Writes kit-built seeds of the canon_files fuzz target into the folder named: CR2 files in both
// byte orders and with a dual-pixel frame, a CR3 file with timed metadata, and bare CR2 and
// sRAW streams.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/canon_cr3_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  using namespace canon_fixtures;
  const std::filesystem::path folder(argv[1]);
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    test_support::write_file_bytes(folder / name, bytes);
  };
  Cr2Spec spec;
  write("stream.bin", cr2_stream(spec, cr2_picture(spec)));
  write("sraw_422.bin", sraw_stream(SrawFrame{.width = 8, .height = 4}));
  write("sraw_420.bin", sraw_stream(SrawFrame{.width = 8, .height = 6, .luma_rows = 2}));
  spec.order = ByteOrder::big;
  write("cr2_mm.cr2", write_canon_cr2(spec, cr2_picture(spec)));
  spec.order = ByteOrder::little;
  spec.color_data = false;
  spec.image_area = {12, 2, 23, 5};
  write("cr2_margin.cr2", write_canon_cr2(spec, cr2_picture(spec)));
  spec.model_id = 0x80000349;
  spec.dual_pixel = true;
  write("cr2_dual_pixel.cr2", write_canon_cr2(spec, cr2_picture(spec)));
  Cr3Spec cr3;
  cr3.ctmd_records = {ctmd_record(9, {{0x927C, ctmd_maker_note(0x80000421)}})};
  write("timed_metadata.cr3", write_cr3(cr3).bytes);
  return 0;
}
