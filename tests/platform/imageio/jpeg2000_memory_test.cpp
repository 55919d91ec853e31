// OpenJPEG's own memory is weighed from the main header before OpenJPEG allocates it: the
// records it builds for every tile and component, the precincts and code-blocks of a tile, and
// the samples of the components decoded, which are only those placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/imageio/image_source.h"
#include "tests/platform/imageio/jpeg2000_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/temp_file.h"

namespace jpeg2000_memory_test {
namespace {

namespace fs = std::filesystem;
using test_support::Jpeg2000EmptyLayout;

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint8_t kMiddleGrey = 128;

// 512 x 512 pixels of `count` 8-bit components.
Jpeg2000EmptyLayout components(size_t count) {
  Jpeg2000EmptyLayout layout;
  layout.width = layout.height = 512;
  layout.forms.resize(count);
  return layout;
}

TEST(Jpeg2000Memory, TheHeaderTellsWhatOpenJpegTakes) {
  const struct {
    const char* name;
    Jpeg2000EmptyLayout layout;
    uint64_t least;  // the decoder's memory the header declares lies in [least, most]
    uint64_t most;
    bool decodes;  // and the file decodes, to middle grey
  } cases[] = {
      // 256 tiles of 2048 components, each a sample of a 255 x 255 frame: a record for each
      // tile and component, though one tile holds every sample.
      {"tiles_by_components", test_support::jpeg2000_lone_samples_in_tiles(255, 16, 2048),
       256 * 2048 * uint64_t{1000}, 256 * 2048 * uint64_t{1200}, false},
      {"a_code_block_a_pixel", test_support::jpeg2000_code_block_a_pixel(1000, 1000), 400 * kMiB,
       700 * kMiB, false},
      // 257 components, three placed: three planes and the code-blocks of all.
      {"components_not_placed", components(257), 3 * kMiB, 16 * kMiB, true},
      {"plain", components(1), kMiB, 2 * kMiB, true},
  };
  test_support::ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / (std::string(c.name) + ".j2c");
    test_support::write_file_bytes(path, test_support::jpeg2000_empty_codestream(c.layout));
    const std::optional<ImageSourceProperties> properties = read_image_source_properties(path);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->width, c.layout.width);
    EXPECT_EQ(properties->height, c.layout.height);
    EXPECT_EQ(properties->color_model,
              c.layout.forms.size() >= 3 ? ImageColorModel::kRGB : ImageColorModel::kGray);
    EXPECT_GE(properties->decoder_bytes, c.least);
    EXPECT_LE(properties->decoder_bytes, c.most);
    if (!c.decodes) continue;
    ImageSourceProperties seen;
    const std::optional<DecodedImage> decoded = decode_image_source(path, &seen);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->components, std::min<size_t>(c.layout.forms.size(), 3));
    int wrong = 0;
    for (const uint8_t sample : decoded->pixels) wrong += sample != kMiddleGrey;
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace
}  // namespace jpeg2000_memory_test
