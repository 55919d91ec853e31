// Writes the kit-built seeds of the cr3_files fuzz target into the folder named: CR3 files with
// a sensor small enough for the load to run, with large and open-ended boxes, a big-endian maker
// note, timed metadata, an unknown model, a file type box without the ISO brand, a raw frame
// with its headers (whole, pruned, and cut inside the media data).
#include <string>
#include <utility>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/rawdecoder/canon_cr3_fixture.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  using namespace canon_fixtures;
  const auto folder = seed_folder(argc, argv);
  if (!folder) return 2;
  Cr3Spec small;
  small.sensor_width = 64;
  small.sensor_height = 48;
  small.image_left = 4;
  small.image_top = 2;
  std::vector<std::pair<std::string, Cr3Spec>> specs = {{"small", small}};
  Cr3Spec spec = small;
  spec.movie_size = BoxSize::kLarge;
  specs.emplace_back("large_movie_box", spec);
  spec = small;
  spec.movie_size = BoxSize::kToEnd;
  specs.emplace_back("open_ended_movie_box", spec);
  spec = small;
  spec.note_order = ByteOrder::big;
  specs.emplace_back("big_endian_note", spec);
  spec = small;
  spec.ctmd_records = {ctmd_record(9, {{0x927C, ctmd_maker_note(0x80000421)}}),
                       ctmd_record(3, {{0x0001, Bytes(8, 1)}})};
  specs.emplace_back("timed_metadata", spec);
  spec = small;
  spec.model_id = 0x80000001;
  specs.emplace_back("unknown_model", spec);
  spec = small;
  spec.brands = {"crx "};
  specs.emplace_back("no_iso_brand", spec);
  specs.emplace_back("full_size", Cr3Spec{});
  Cr3Spec coded = small;
  coded.raw_data = crx_frame_headers({1536, 1536});
  coded.raw_data.resize(coded.raw_data.size() + 3072, 0x5A);
  specs.emplace_back("coded_frame", coded);
  spec = coded;
  spec.raw_data.resize(spec.raw_data.size() - 2000);
  specs.emplace_back("pruned_frame", spec);
  for (const auto& [name, cr3] : specs) {
    test_support::write_file_bytes(*folder / (name + ".cr3"), write_cr3(cr3).bytes);
  }
  const Cr3File whole = write_cr3(coded);
  test_support::write_file_bytes(
      *folder / "cut_in_media_data.cr3",
      Bytes(whole.bytes.begin(), whole.bytes.begin() + long(whole.raw_offset) + 1000));
  return 0;
}
