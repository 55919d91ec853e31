// Writes kit-built seeds of the maker_notes fuzz target into the folder named: Canon files whose
// EXIF IFD carries a maker note, and Canon notes standing as a file's first IFD.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/seed_folder.h"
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

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;
  write_seeds(folder, ByteOrder::little);
  write_seeds(folder, ByteOrder::big);
  return 0;
}
