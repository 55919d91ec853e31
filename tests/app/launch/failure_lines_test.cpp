// Files that do not develop through the program: a missing file, a cut copy of each maker's raw
// and a file of no known format each get one line on stderr naming the file and the reason, and
// the run fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/quillmark_fixture.h"
#include "tests/rawdecoder/canon_cr2_fixture.h"
#include "tests/rawdecoder/nikon_nef_fixture.h"
#include "tests/rawdecoder/sony_arw_fixture.h"
#include "tests/support/temp_file.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiff_builder.h"

namespace {

namespace fs = std::filesystem;

using app_test::RunResult;

// 24117248 as "24,117,248".
std::string withThousands(uintmax_t value) {
  std::string digits = std::to_string(value);
  for (auto at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

std::string escaped(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class FailureLinesTest : public app_test::QuillmarkTest {
 protected:
  // The whole file's first `keep` parts of `of`, under root_ as `name`.
  fs::path writeCut(const std::string& name, const std::vector<uint8_t>& whole, size_t keep,
                    size_t of) {
    const std::vector<uint8_t> cut(
        whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * keep / of));
    const fs::path path = root_ / name;
    test_support::write_file_bytes(path, cut);
    return path;
  }

  // Both commands on `file`: exit 1 and stderr one line, matching each pattern.
  void expectOneLine(const fs::path& file, const std::string& infoPattern,
                     const std::string& batchPattern) {
    const RunResult info = run({"--info", file.string()});
    EXPECT_EQ(info.status, 1) << info.err;
    EXPECT_TRUE(std::regex_match(info.err, std::regex(infoPattern))) << info.err << infoPattern;
    const RunResult batch = run(
        {"--batch", "TIFF 16 bits/channel", file.string(), "--output", (root_ / "out").string()});
    EXPECT_EQ(batch.status, 1) << batch.out << batch.err;
    EXPECT_TRUE(std::regex_match(batch.err, std::regex(batchPattern))) << batch.err << batchPattern;
    EXPECT_TRUE(fs::is_empty(root_ / "out")) << batch.out;
  }
};

std::vector<uint8_t> kitCr2() {
  canon_fixtures::Cr2Spec spec;
  spec.raw_width = 96;
  spec.raw_height = 64;
  spec.slices = {1, 48, 48};
  spec.image_area = {0, 0, 95, 63};
  return canon_fixtures::write_canon_cr2(spec, canon_fixtures::cr2_picture(spec));
}

std::vector<uint8_t> kitNef() {
  nikon_fixtures::NefSpec spec;
  spec.coding = nikon_fixtures::NefCoding::kUnpacked16;
  spec.width = 96;
  spec.height = 64;
  return nikon_fixtures::write_nef(spec);
}

std::vector<uint8_t> kitArw() {
  sony_fixtures::ArwSpec spec;
  spec.coding = sony_fixtures::ArwCoding::kUncompressed;
  spec.width = 96;
  spec.height = 64;
  return sony_fixtures::write_arw(spec);
}

// Cut within its raw data, each maker's file is named with where its data ends and where the
// file does; the batch adds the loader's message and code.
TEST_F(FailureLinesTest, ACutRawOfEachMakerSaysWhereItsDataStops) {
  OR_REQUIRE_SAMPLE(dng, "colorchart.dng");
  const struct {
    const char* name;
    std::function<std::vector<uint8_t>()> whole;
  } makers[] = {
      {"cut.cr2", kitCr2},
      {"cut.nef", kitNef},
      {"cut.arw", kitArw},
      {"cut.dng", [&] { return test_support::read_file_bytes(dng); }},
  };
  for (const auto& maker : makers) {
    SCOPED_TRACE(maker.name);
    const fs::path file = writeCut(maker.name, maker.whole(), 3, 4);
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string reason = "the file is truncated: the raw data ends at byte " +
                               withThousands(fs::file_size(file)) +
                               " of the [0-9,]+ (the strips need|the tiles need|it needs)";
    expectOneLine(file, named + reason + "\n",
                  named + "Loading of image file failed: " + reason + " \\(Error -?[0-9]+\\)\\.\n");
  }
}

// An 8-bit RGB TIFF of 40 x 30 pixels in three strips, its directory before its data, as
// cameras and many writers lay it out.
std::vector<uint8_t> directoryFirstTiff(int64_t claimedWidth = 40) {
  using test_support::TiffType;
  test_support::TiffBuilder tiff;
  test_support::TiffIfd& ifd = tiff.add_ifd();
  ifd.set(TiffTag::kImageWidth, TiffType::u32, {claimedWidth});
  ifd.set(TiffTag::kImageLength, TiffType::u32, {30});
  ifd.set(TiffTag::kBitsPerSample, TiffType::u16, {8, 8, 8});
  ifd.set(TiffTag::kCompression, TiffType::u16, {1});
  ifd.set(TiffTag::kPhotometricInterpretation, TiffType::u16, {2});
  ifd.set(TiffTag::kSamplesPerPixel, TiffType::u16, {3});
  ifd.set(TiffTag::kRowsPerStrip, TiffType::u32, {10});
  ifd.set_strips(std::vector<std::vector<uint8_t>>(3, std::vector<uint8_t>(40 * 10 * 3, 0x80)));
  return tiff.bytes();
}

// A standard TIFF cut short, and one whose width claims more than its strips hold, are refused
// with the words a cut raw gets, at once.
TEST_F(FailureLinesTest, ACutOrOverclaimingTiffSaysWhereItsDataStops) {
  const fs::path cut = writeCut("cut.tif", directoryFirstTiff(), 3, 4);
  const fs::path wide = root_ / "wide.tif";
  test_support::write_file_bytes(wide, directoryFirstTiff(65535));
  for (const fs::path& file : {cut, wide}) {
    SCOPED_TRACE(file.filename().string());
    const std::string named = "quillmark: " + escaped(file.string()) + ": ";
    const std::string reason = "the file is truncated: the raw data ends at byte " +
                               withThousands(fs::file_size(file)) + " of the [0-9,]+ it needs";
    expectOneLine(file, named + reason + "\n",
                  named + "Loading of image file failed: " + reason + " \\(Error -?[0-9]+\\)\\.\n");
  }
}

TEST_F(FailureLinesTest, AMissingFileAndAnUnknownFormatAreNamed) {
  const fs::path missing = root_ / "missing.cr2";
  expectOneLine(missing, "quillmark: " + escaped(missing.string()) + ": no such file\n",
                "quillmark: " + escaped(missing.string()) + ": no such file or folder\n");
  const fs::path unknown = root_ / "unknown.nef";
  test_support::write_file_bytes(unknown, std::vector<uint8_t>(4096, 0x5A));
  const std::string notRead = "the file is not an image or raw format this program reads\n";
  expectOneLine(unknown, "quillmark: " + escaped(unknown.string()) + ": " + notRead,
                "quillmark: " + escaped(unknown.string()) + ": skipped: " + notRead);
}

}  // namespace
