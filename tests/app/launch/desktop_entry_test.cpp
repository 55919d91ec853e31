// The desktop entry offers the program only for the types it opens: every standard type it
// lists opens as a document from a file of that type, and through the command's --info and
// --batch, and every raw type names an extension the program takes as a raw file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "app/base/openable_types.h"
#include "app/document/image_document.h"
#include "tests/app/quillmark_fixture.h"
#include "tests/platform/imageio/other_format_files.h"
#include "tests/platform/imageio/psd_radiance_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::SampleImage;

// Holds the desktop entry's MimeType list against two tables, one of standard types with a writer
// for a small file, one of raw types with an extension. The list is read from the first line
// starting with "MimeType=", whose 9 characters are cut off before the rest is split at
// semicolons, and empty pieces are dropped. A missing file or line gives an empty list, which the
// test refuses before its loop. Raw types are then checked by file name alone, while each standard
// type is written to disk, opened as a document, and run through --info and a develop.
std::vector<std::string> listed_mime_types() {
  std::ifstream entry(OR_DESKTOP_ENTRY);
  std::string line;
  while (std::getline(entry, line)) {
    if (!line.starts_with("MimeType=")) continue;
    std::vector<std::string> types;
    std::stringstream list(line.substr(9));
    for (std::string type; std::getline(list, type, ';');)
      if (!type.empty()) types.push_back(type);
    return types;
  }
  return {};
}

// The values rise by 9 a column and by 1 a channel, so the largest is 15 * 9 + 2 = 137, which fits
// in 8 bits without clipping.
SampleImage entry_image() {
  return test_support::make_sample_image(
      16, 8, 3, 8, false, [](uint32_t x, uint32_t, uint32_t c) { return x * 9.0 + c; });
}

class DesktopEntryTest : public app_test::QuillmarkTest {};

TEST_F(DesktopEntryTest, ListsOnlyTypesTheProgramOpens) {
  using Write = std::function<void(const fs::path&)>;
  // The returned writer keeps its own copy of the bytes, so it can still be called in the loop,
  // long after the temporary vector is gone.
  const auto bytes = [](std::vector<uint8_t> data) {
    return [data](const fs::path& p) { test_support::write_file_bytes(p, data); };
  };
  // Each type maps to the extension its test file gets and the function that writes it. HEIF and
  // HEIC share a writer and differ only in the extension.
  const std::map<std::string, std::pair<std::string, Write>> standard = {
      {"image/jpeg",
       {"jpg", [](const fs::path& p) { test_support::write_jpeg(p, entry_image()); }}},
      {"image/tiff",
       {"tif", [](const fs::path& p) { test_support::write_tiff(p, entry_image()); }}},
      {"image/png", {"png", [](const fs::path& p) { test_support::write_png(p, entry_image()); }}},
      {"image/heif",
       {"heif", [](const fs::path& p) { test_support::write_heif(p, {entry_image()}); }}},
      {"image/heic",
       {"heic", [](const fs::path& p) { test_support::write_heif(p, {entry_image()}); }}},
      {"image/avif",
       {"avif",
        [](const fs::path& p) {
          test_support::write_heif(p, {entry_image()}, 0, test_support::HeifCoding::kAv1);
        }}},
      {"image/jxl", {"jxl", [](const fs::path& p) { test_support::write_jxl(p, entry_image()); }}},
      {"image/x-exr",
       {"exr",
        [](const fs::path& p) {
          test_support::write_exr(p, 16, 8, [](int x, int, int) { return x / 8.0f; });
        }}},
      {"image/vnd.adobe.photoshop", {"psd", bytes(test_support::psd_bytes(entry_image()))}},
      {"image/vnd.radiance",
       {"hdr",
        bytes(test_support::radiance_bytes(16, 8, [](int x, int, int) { return x / 8.0f; }))}},
      {"image/gif", {"gif", [](const fs::path& p) { test_support::write_gif(p, entry_image()); }}},
      {"image/bmp", {"bmp", bytes(test_support::bmp_bytes(entry_image()))}},
      {"image/webp",
       {"webp", [](const fs::path& p) { test_support::write_webp(p, entry_image()); }}},
      {"image/jp2",
       {"jp2", [](const fs::path& p) { test_support::write_jpeg2000(p, entry_image()); }}},
  };
  // No files are made for these types; two of them share the extension raw.
  const std::map<std::string, std::string> raw = {
      {"image/x-adobe-dng", "dng"},     {"image/x-canon-cr2", "cr2"},
      {"image/x-canon-cr3", "cr3"},     {"image/x-canon-crw", "crw"},
      {"image/x-dcraw", "raw"},         {"image/x-fuji-raf", "raf"},
      {"image/x-kodak-dcr", "dcr"},     {"image/x-kodak-k25", "k25"},
      {"image/x-kodak-kdc", "kdc"},     {"image/x-minolta-mrw", "mrw"},
      {"image/x-nikon-nef", "nef"},     {"image/x-nikon-nrw", "nrw"},
      {"image/x-olympus-orf", "orf"},   {"image/x-panasonic-rw", "raw"},
      {"image/x-panasonic-rw2", "rw2"}, {"image/x-pentax-pef", "pef"},
      {"image/x-sigma-x3f", "x3f"},     {"image/x-sony-arw", "arw"},
      {"image/x-sony-sr2", "sr2"},      {"image/x-sony-srf", "srf"},
  };
  const fs::path& dir = root_;
  const std::vector<std::string> types = listed_mime_types();
  // With an empty list the loop below would check nothing and the test would pass.
  ASSERT_FALSE(types.empty());
  for (const std::string& type : types) {
    SCOPED_TRACE(type);
    if (const auto found = raw.find(type); found != raw.end()) {
      EXPECT_TRUE(isRawFileName("a." + found->second));
      continue;
    }
    const auto found = standard.find(type);
    // A type in neither table ends the test here, so a type added to the desktop entry needs a row
    // above. A row whose type is not listed goes unnoticed, because the loop follows the list.
    ASSERT_NE(found, standard.end()) << "listed, but no kind of file the program opens";
    const fs::path path = dir / ("entry." + found->second.first);
    found->second.second(path);
    EXPECT_TRUE(isOpenableFile(path));
    const auto document = QVImageDocument::initWithContentsOfURL(path, {});
    ASSERT_TRUE(document);
    EXPECT_EQ(document->imageSize().width, 16);
    const app_test::RunResult info = run({"--info", path.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("File Name: entry." + found->second.first), std::string::npos)
        << info.out;
    // On the first pass there is nothing to remove, which fs::remove accepts without an error. The
    // TIFF case's input is also called entry.tif, but it lies in root_ itself and is left alone.
    fs::remove(root_ / "out" / "entry.tif");  // each type's output under the same name
    const auto developed = developWithDefaultRecipe(path);
    ASSERT_TRUE(developed);
    // The developed picture must keep the full 16 x 8 of the written file, so a develop that trims
    // its edges fails here.
    EXPECT_EQ(developed->width, 16);
    EXPECT_EQ(developed->height, 8);
  }
}

}  // namespace
