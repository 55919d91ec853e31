// The mirrored route on a chart mosaic whose crop touches masked sensor samples: the crop's
// outermost lines come out as their patches' colours, without a zipper, whatever the method
// and the processor count.
#include "demosaic/mirrored_demosaic.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dispatch/cpu_count.h"
#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/dng_image_data.h"
#include "rawdecoder/record/image_info.h"

namespace {

// A plane with masked columns on the left and masked rows on top, the image area beyond them
// reaching the plane's right and bottom edges.
constexpr int kPlaneWidth = 54, kPlaneHeight = 44;
constexpr int kMaskedColumns = 6, kMaskedRows = 4;
constexpr int kPatch = 8;  // chart patches are 8 x 8 pixels
constexpr uint16_t kMaskedLevel = 20;
constexpr int kRawWhite = 4095;

using Rgb = std::array<int, 3>;

// Patch colours in the image area, by position from the image area's origin.
Rgb patch_colour(int x, int y) {
  const int px = x / kPatch, py = y / kPatch;
  return {600 + 500 * ((px + 2 * py) % 5), 900 + 400 * ((3 * px + py) % 4),
          700 + 450 * ((px + py) % 6)};
}

// Where the crop lies: `inset` samples inside the image area on every side. A DNG names its
// image area by ActiveArea (`active_bottom` 0 meaning the plane's edge); other records by
// their crop.
struct Layout {
  bool dng;
  int inset;
  uint32_t active_bottom;
};

struct ChartRecord {
  explicit ChartRecord(Layout layout = {false, 0, 0})
      : inset(layout.inset),
        width(kPlaneWidth - kMaskedColumns - 2 * inset),
        height(kPlaneHeight - kMaskedRows - 2 * inset),
        cfa(size_t(kPlaneWidth) * kPlaneHeight) {
    for (int y = 0; y < kPlaneHeight; ++y) {
      for (int x = 0; x < kPlaneWidth; ++x) {
        uint16_t& sample = cfa[size_t(y) * kPlaneWidth + x];
        if (x < kMaskedColumns || y < kMaskedRows) {
          sample = kMaskedLevel;
          continue;
        }
        // RGGB: red at even rows and columns, blue at odd rows and columns.
        const int colour = (y % 2 == 0 && x % 2 == 0) ? 0 : (y % 2 == 1 && x % 2 == 1) ? 2 : 1;
        sample = uint16_t(patch_colour(x - kMaskedColumns, y - kMaskedRows)[size_t(colour)]);
      }
    }
    info.geometry.width = kPlaneWidth;
    info.geometry.height = kPlaneHeight;
    info.geometry.left_trim = kMaskedColumns + inset;
    info.geometry.top_trim = kMaskedRows + inset;
    info.geometry.right_trim = info.geometry.bottom_trim = inset;
    info.colors = 3;
    info.use_bag_interpolation = 1;
    info.filters = kF94;
    info.levels.final_maximum = kRawWhite;
    info.cfa_pix = cfa.data();
    info.cfa_pix_size = cfa.size() * sizeof(uint16_t);
    if (layout.dng) {
      info.dng.is_dng = 1;
      dng.active_area_top = kMaskedRows;
      dng.active_area_left = kMaskedColumns;
      dng.active_area_bottom = layout.active_bottom;
      info.dng.dng_img_data = &dng;
    }
  }

  // Demosaics by `code` on `cpus` processors; the crop as packed RGB.
  std::vector<uint16_t> develop(int code, int cpus) {
    const uint64_t grown =
        uint64_t(width + 2 * kMirroredMargin) * uint64_t(height + 2 * kMirroredMargin);
    std::vector<uint16_t> out(grown * 3);
    info.img_pix = out.data();
    info.img_pix_size = size_t(width) * height * 3 * sizeof(uint16_t);
    const dispatch::ScopedCpuCount count(cpus);
    EXPECT_EQ(demosaic_dispatch_mirrored(&info, code, out.data(), grown), 0) << code;
    out.resize(size_t(width) * height * 3);
    info.img_pix = nullptr;
    return out;
  }

  int channel(const std::vector<uint16_t>& image, int x, int y, int c) const {
    return image[(size_t(y) * width + x) * 3 + size_t(c)];
  }

  // Mean chroma alternation (R - G, B - G) along one column or row of the crop.
  double alternation(const std::vector<uint16_t>& image, bool column, int index) const {
    const int n = column ? height : width;
    auto chroma = [&](int i, int c) {
      const int x = column ? index : i, y = column ? i : index;
      return double(channel(image, x, y, c) - channel(image, x, y, 1));
    };
    double sum = 0;
    for (int i = 1; i + 1 < n; ++i) {
      for (int c : {0, 2})
        sum += std::fabs(chroma(i, c) - (chroma(i - 1, c) + chroma(i + 1, c)) / 2);
    }
    return sum / (2.0 * (n - 2));
  }

  int inset, width, height;
  std::vector<uint16_t> cfa;
  _DNG_ImageData dng{};
  _QVImageInfo info{};
};

// A pixel at least two pixels from its patch's border.
bool inside_patch(int x, int y) {
  auto clear = [](int u) { return u % kPatch >= 2 && u % kPatch < kPatch - 2; };
  return clear(x) && clear(y);
}

// The default method, a v3 and a v4 method.
constexpr int kCodes[] = {0, 310, 350};

// The crop touching the masked samples, a DNG's crop inside its ActiveArea (the samples
// between them are real neighbours), and a DNG whose ActiveArea runs past the plane: its rows
// then count from the plane's top, masked rows and all, so only the top edge may show them.
TEST(MirroredDemosaic, CropNearMaskedSamplesHasCleanEdges) {
  for (const Layout& layout :
       {Layout{false, 0, 0}, Layout{true, 3, 0}, Layout{true, 0, kPlaneHeight + 100}}) {
    for (int code : kCodes) {
      ChartRecord record(layout);
      ASSERT_TRUE(demosaics_mirrored(record.info));
      const std::vector<uint16_t> image = record.develop(code, 4);
      const std::string name = "code " + std::to_string(code) + " inset " +
                               std::to_string(layout.inset) + " bottom " +
                               std::to_string(layout.active_bottom);
      // Left, right, top and bottom lines: each pixel inside a patch is the patch's colour.
      for (int side = 0; side < 4; ++side) {
        if (layout.active_bottom != 0 && side == 2) continue;
        const bool column = side < 2;
        const int index = side == 1 ? record.width - 1 : side == 3 ? record.height - 1 : 0;
        const int n = column ? record.height : record.width;
        for (int i = 0; i < n; ++i) {
          const int x = column ? index : i, y = column ? i : index;
          const int ix = x + layout.inset, iy = y + layout.inset;  // in the image area
          if (!inside_patch(column ? kPatch / 2 : ix, column ? iy : kPatch / 2)) continue;
          const Rgb expected = patch_colour(ix, iy);
          for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(record.channel(image, x, y, c), expected[size_t(c)], 40)
                << name << " side " << side << " at " << x << "," << y << " channel " << c;
          }
        }
        double inside = 0;
        for (int k = 2; k <= 5; ++k) {
          const int line = side == 1 || side == 3 ? index - k : k;
          inside += record.alternation(image, column, line) / 4;
        }
        EXPECT_LE(record.alternation(image, column, index), 1.5 * inside) << name << " " << side;
      }
    }
  }
}

TEST(MirroredDemosaic, SameImageWhateverTheProcessorCount) {
  for (int code : kCodes) {
    ChartRecord one, eight;
    EXPECT_EQ(one.develop(code, 1), eight.develop(code, 8)) << code;
  }
}

TEST(MirroredDemosaic, RefusesWhatTheRouteDoesNotTake) {
  ChartRecord xtrans;
  xtrans.info.filters = kFiltersXTrans;
  EXPECT_FALSE(demosaics_mirrored(xtrans.info));
  ChartRecord thin;
  thin.info.geometry.left_trim = kPlaneWidth - 1;  // an image area one column wide
  EXPECT_FALSE(demosaics_mirrored(thin.info));
  ChartRecord small;
  std::vector<uint16_t> out(3);
  EXPECT_NE(demosaic_dispatch_mirrored(&small.info, 0, out.data(), 1), 0);
}

}  // namespace
