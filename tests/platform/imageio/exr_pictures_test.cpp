// The pictures OpenEXR files hold beyond plain RGB channels: deep samples composited front to
// back, of scan lines, tiles or the first of several parts, with depth or in stored order; the
// first layer of R, G and B channels; a file with no such channels, or of a compression a later
// library added, refused for what it is.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/codec/exr_library.h"
#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/exr_layout_files.h"
#include "tests/platform/imageio/standard_image_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace {

namespace fs = std::filesystem;
using test_support::ExrFileLayout;

constexpr int kExrWidth = 37, kExrHeight = 21;

void collect_exr_row(void* context, const float* rgb) {
  auto* rows = static_cast<std::vector<float>*>(context);
  rows->insert(rows->end(), rgb, rgb + kExrWidth * 3);
}

// The file's picture through the OpenEXR module, as the develop reads it.
std::vector<float> exr_picture(const fs::path& path) {
  std::vector<float> rows;
  const ExrLibrary* exr = exr_library();
  EXPECT_NE(exr, nullptr);
  if (exr == nullptr) return rows;
  EXPECT_EQ(exr->read_rgb_rows(path.c_str(), kExrWidth, kExrHeight, uint64_t{1} << 30,
                               collect_exr_row, &rows),
            ExrRowsRead::kRead);
  return rows;
}

// The deep layouts' pixel composited: each sample of alpha 1/2 lets half of what lies behind it
// through, so the k-th nearest weighs 1/2^k; the nearest is the last stored with depth, the first
// without.
float deep_composited(int x, int y, int c, bool by_depth) {
  const int n = 1 + (x + y) % 3;
  float sum = 0, through = 1;
  for (int k = 0; k < n; ++k, through /= 2) {
    const int stored = by_depth ? n - 1 - k : k;
    sum += through * test_support::exr_layout_value(x, y, c) * float(stored + 1) / 2;
  }
  return sum;
}

TEST(ExrPictures, DeepSamplesAreCompositedFrontToBack) {
  test_support::ScratchDir dir;
  const struct {
    const char* name;
    ExrFileLayout layout;
    bool by_depth;
  } cases[] = {
      {"lines.exr", ExrFileLayout::kDeepScanLines, true},
      {"tiles.exr", ExrFileLayout::kDeepTiles, true},
      {"nodepth.exr", ExrFileLayout::kDeepScanLinesWithoutDepth, false},
      {"parts.exr", ExrFileLayout::kDeepThenFlat, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_exr_layout(path, c.layout, kExrWidth, kExrHeight);
    const auto properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->width, uint32_t{kExrWidth});
    EXPECT_EQ(properties->height, uint32_t{kExrHeight});
    EXPECT_FALSE(image_source_refusal(path));
    const std::vector<float> rows = exr_picture(path);
    ASSERT_EQ(rows.size(), size_t{kExrWidth} * kExrHeight * 3);
    for (int y = 0; y < kExrHeight; ++y)
      for (int x = 0; x < kExrWidth; ++x)
        for (int k = 0; k < 3; ++k) {
          const float expected = deep_composited(x, y, k, c.by_depth);
          // Half floats hold 11 significant bits.
          ASSERT_NEAR(rows[(size_t(y) * kExrWidth + x) * 3 + k], expected, expected / 512 + 1e-3f)
              << x << "," << y << "," << k;
        }
  }
}

TEST(ExrPictures, TheFirstRgbLayerIsReadAndAFileWithoutOneIsNamed) {
  test_support::ScratchDir dir;
  const struct {
    const char* name;
    std::vector<std::string> channels;
    int red;  // the index of the red channel read; -1 when none is
  } cases[] = {
      {"layer.exr", {"Livello 1.B", "Livello 1.G", "Livello 1.R"}, 2},
      // Sorted by name, "Livello 1" comes before "Zeta"; a layer without blue is none.
      {"layers.exr",
       {"Alfa.G", "Alfa.R", "Livello 1.B", "Livello 1.G", "Livello 1.R", "Zeta.B", "Zeta.G",
        "Zeta.R"},
       4},
      {"depth.exr", {"depth.Z"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    test_support::write_exr_channels(path, kExrWidth, kExrHeight, c.channels);
    if (c.red < 0) {
      EXPECT_FALSE(read_image_source_properties(path));
      const auto refusal = image_source_refusal(path);
      ASSERT_TRUE(refusal);
      EXPECT_EQ(refusal->defect, ImageSourceDefect::kFormNotDecoded);
      ASSERT_NE(refusal->undecoded_form, nullptr);
      EXPECT_EQ(std::string(refusal->undecoded_form),
                "an OpenEXR file without R, G and B channels");
      continue;
    }
    EXPECT_TRUE(read_image_source_properties(path));
    const std::vector<float> rows = exr_picture(path);
    ASSERT_EQ(rows.size(), size_t{kExrWidth} * kExrHeight * 3);
    // Blue, green and red lie at red - 2, red - 1 and red in the sorted list.
    for (int y = 0; y < kExrHeight; ++y)
      for (int x = 0; x < kExrWidth; ++x)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(rows[(size_t(y) * kExrWidth + x) * 3 + k],
                    test_support::exr_layout_value(x, y, c.red - k))
              << x << "," << y << "," << k;
  }
}

// A compression code past those OpenEXR here reads (10 is a later library's HTJ2K) names the
// form; the file is not called damaged.
TEST(ExrPictures, ACompressionOfALaterLibraryIsNamed) {
  test_support::ScratchDir dir;
  const fs::path written = dir / "written.exr", later = dir / "later.exr";
  test_support::write_exr(written, kExrWidth, kExrHeight, [](int, int, int) { return 0.5f; });
  std::vector<uint8_t> bytes = test_support::read_file_bytes(written);
  // The attribute's name and type, its value's size (4 bytes), then the value.
  const std::string attribute("compression\0compression\0", 24);
  const auto at = std::search(bytes.begin(), bytes.end(), attribute.begin(), attribute.end());
  ASSERT_LT(at + 24 + 4, bytes.end());
  at[24 + 4] = 10;
  test_support::write_file_bytes(later, bytes);
  EXPECT_FALSE(read_image_source_properties(later));
  const auto refusal = image_source_refusal(later);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->type, ImageSourceType::kOpenEXR);
  EXPECT_FALSE(refusal->truncated);
  EXPECT_EQ(refusal->defect, ImageSourceDefect::kFormNotDecoded);
  ASSERT_NE(refusal->undecoded_form, nullptr);
  EXPECT_EQ(std::string(refusal->undecoded_form),
            "an OpenEXR file of a compression this program does not decode");
}

}  // namespace
