// Writes kit-built seeds of the maker_notes fuzz target into the folder named: Canon files whose
// EXIF IFD carries a maker note, Canon notes standing as a file's first IFD, and such notes with
// a lens-correction block of every layout.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/rawdecoder/makernotes/canon_lens_fixture.h"
#include "tests/support/temp_file.h"
#include "tests/support/tiff_builder.h"

namespace {

using test_support::ByteOrder;
using test_support::TiffIfd;
using test_support::TiffType;

std::vector<int64_t> ramp(uint32_t count, int64_t first) {
  std::vector<int64_t> values(count);
  for (uint32_t i = 0; i < count; ++i) values[i] = first + i;
  return values;
}

void fill_canon_note(TiffIfd& note) {
  note.set(0x0001, TiffType::u16, ramp(47, 0));
  note.set(0x0002, TiffType::u16, {1, 1, 878, 587});
  note.set(0x0004, TiffType::u16, {0, 0, 0, 0, 0, 0, 0, 3});
  note.set_ascii(0x0007, "Firmware Version 1.0.4");
  note.set_ascii(0x0009, "Owner");
  note.set(0x000C, TiffType::u32, {0x12345678});
  note.set(0x0010, TiffType::u32, {0x80000516});
  note.set_ascii(0x0095, "EF50mm f/1.8 II");
  note.set(0x0099, TiffType::u32, {0x00010002, 1, 1, 24, 1, 0x0203, 1, 1});
  note.set(0x00A4, TiffType::u16, ramp(219, 100));
  note.set(0x00E0, TiffType::u16, {0, 5568, 3708, 0, 0, 300, 50, 5467, 3697, 1, 2, 3, 4});
  note.set(0x4001, TiffType::u16, ramp(1816, 2000));
  note.set(0x4016, TiffType::u32, {0, 0, 0, 0, 0, 1, 1});
  note.set(0x4018, TiffType::u32, {28, 0, 0, 1});
  note.set(0x4021, TiffType::u32, {16, 1, 0, 0});
}

void write_seeds(const std::filesystem::path& folder, ByteOrder order) {
  const std::string suffix = order == ByteOrder::little ? "_ii" : "_mm";

  test_support::TiffBuilder file(order);
  TiffIfd& ifd0 = file.add_ifd();
  ifd0.set_ascii(0x010F, "Canon");
  ifd0.set_ascii(0x0110, "Canon EOS 40D");
  TiffIfd& exif = ifd0.exif_ifd();
  exif.set_rationals(0x829A, {{1, 250}});
  exif.set_rationals(0x829D, {{56, 10}});
  exif.set(0x8827, TiffType::u16, {400});
  exif.set_ascii(0x9003, "2020:01:02 03:04:05");
  const std::string comment("UNICODE\0\xFF\xFEH\0i\0", 14);
  exif.set_bytes(0x9286, TiffType::undefined, std::vector<uint8_t>(comment.begin(), comment.end()));
  exif.set_ascii(0xA434, "EF24-105mm f/4L IS USM");
  exif.add_child(0xA005).set_ascii(0x0001, "R03");
  test_support::MakerNoteLayout layout;
  layout.order = order;
  fill_canon_note(exif.set_maker_note_ifd(layout));
  test_support::write_file_bytes(folder / ("canon_exif" + suffix + ".tif"), file.bytes());

  test_support::TiffBuilder note(order);
  fill_canon_note(note.add_ifd());
  test_support::write_file_bytes(folder / ("canon_note" + suffix + ".tif"), note.bytes());
}

// A lens-correction block of each layout, with the model that chooses it.
struct LensSeed {
  std::string name;
  uint32_t model;
  std::vector<uint8_t> block;
};

std::vector<LensSeed> lens_seeds(ByteOrder order) {
  using namespace canon_lens_fixtures;
  const ColumnShapes six = {{6, 4095, 4095.0}, {6, 4095, 4095.0}, {6, 4095, 4095.0}};
  const ColumnShapes fifteen = {{15, 4095, 4095.0}, {15, 4095, 4095.0}, {15, 4095, 4095.0}};
  const ColumnShapes counted = {{9, 3000, 3000.0}, {7, 4095, 4095.0}, {8, 4095, 4095.0}};
  LensBlockWriter shifted_4 = counted_block(1500, order, 4, 4, false, counted);
  shifted_4.u16(22, 128);
  LensBlockWriter shifted_356 = counted_block(1500, order, 356, 358, false, counted);
  shifted_356.u16(374, 128);
  return {
      {"66", 0x80000001,
       distortion_only_block(order, 1000, {1000, 1001, 1003, 1006, 1010, 1015, 1021}).bytes()},
      {"472", 0x80000001, interleaved_block(order).bytes()},
      {"1012", 0x80000001, delta_block(kDelta1012, order, 20).bytes()},
      {"968", 0x80000001, delta_block(kDelta968, order, 20).bytes()},
      {"1004", 0x80000001, delta_block(kDelta1004, order, 0).bytes()},
      {"452", 0x80000401, short_column_block(452, order, 452, false, six).bytes()},
      {"456_long", 0x80000497, short_column_block(456, order, 452, true, fifteen).bytes()},
      {"612", 0x412, short_column_block(612, order, 612, false, six).bytes()},
      {"1334_805", 0x805, counted_block(1334, order, 0, 0, false, counted).bytes()},
      {"1334_six", 0x80000300, counted_block(1334, order, 0, 0, true, six).bytes()},
      {"632_412", 0x412, counted_block(632, order, 0, 0, true, six).bytes()},
      {"1100_a", 0x80000421, counted_block(1100, order, 0, 0, false, counted).bytes()},
      {"1500_a_4", 0x40000227, shifted_4.bytes()},
      {"1500_a_356", 0x80000543, shifted_356.bytes()},
      {"1334_a_compact", 0x80000421, counted_block(1334, order, 0, 0, true, six).bytes()},
      {"1100_b_497", 0x80000497, counted_block(1100, order, 0, 0, false, counted).bytes()},
  };
}

void write_lens_seeds(const std::filesystem::path& folder, ByteOrder order) {
  const std::string suffix = order == ByteOrder::little ? "_ii" : "_mm";
  for (const LensSeed& seed : lens_seeds(order)) {
    test_support::TiffBuilder note(order);
    TiffIfd& ifd = note.add_ifd();
    ifd.set(0x0010, TiffType::u32, {seed.model});
    ifd.set(0x00E0, TiffType::u16, {0, 6080, 4056, 0, 0, 40, 28, 6039, 4027, 0, 0, 0, 0});
    ifd.set_bytes(0x4015, TiffType::undefined, seed.block);
    test_support::write_file_bytes(folder / ("canon_lens_" + seed.name + suffix + ".tif"),
                                   note.bytes());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    write_seeds(folder, order);
    write_lens_seeds(folder, order);
  }
  return 0;
}
