// Writes the kit-built seed files of the open_raw_image fuzz target into the folder named.
#include <filesystem>
#include <vector>

#include "fuzz/seed_folder.h"
#include "tests/rawdecoder/minolta_mrw_fixture.h"
#include "tests/rawdecoder/plain_tiff_raw.h"
#include "tests/support/fax_g4_page.h"
#include "tests/support/synthetic_dng.h"
#include "tests/support/temp_file.h"

int main(int argc, char** argv) {
  using test_support::ByteOrder;
  const std::optional<std::filesystem::path> out = seed_folder(argc, argv);
  if (!out) return 2;
  const std::filesystem::path& folder = *out;
  test_support::RgbImage chart{4, 4, 255, std::vector<uint16_t>(4 * 4 * 3, 128)};
  for (ByteOrder order : {ByteOrder::little, ByteOrder::big}) {
    const char* suffix = order == ByteOrder::little ? "ii" : "mm";
    const std::vector<uint8_t> tiff = raw_fixtures::plain_tiff_raw(order);
    test_support::write_file_bytes(folder / (std::string("plain_") + suffix + ".tif"), tiff);
    // The same TIFF inside a JPEG's Exif segment.
    std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x40, 'E', 'x', 'i', 'f', 0, 0};
    jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
    test_support::write_file_bytes(folder / (std::string("exif_") + suffix + ".jpg"), jpeg);
    test_support::SyntheticDngOptions options;
    options.order = order;
    options.black = 64;
    options.white = 4095;
    test_support::write_file_bytes(folder / (std::string("synthetic_") + suffix + ".dng"),
                                   test_support::write_synthetic_dng(chart, options));
    // An MRW block header inside the TIFF structure (tag 0x7250).
    minolta_fixtures::MrwSpec mrw;
    test_support::write_file_bytes(
        folder / (std::string("mrw_in_tiff_") + suffix + ".tif"),
        minolta_fixtures::write_mrw_in_tiff(mrw, minolta_fixtures::mrw_samples(mrw), order));
  }
  // A scanner's document under a camera maker's name: a fax page and a JPEG photo page.
  test_support::write_file_bytes(
      folder / "kodak_document.tif",
      test_support::fax_document_tiff(
          {.make = "Kodak", .last_page = test_support::DocumentLastPage::kJpegYCbCr}));
  return 0;
}
