#include "engine/preview_buffers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A width x height source whose every sample tells its own place.
struct Source {
  Source(uint64_t width, uint64_t height) : samples(width * height * 3) {
    for (uint64_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i);
    bitmap = rgb48Bitmap(samples.data(), width, height);
  }
  uint16_t at(uint64_t x, uint64_t y, uint64_t channel) const {
    return samples[(y * bitmap.width + x) * 3 + channel];
  }
  std::vector<uint16_t> samples;
  QVBitmap bitmap;
};

uint16_t sampleOf(const QVBitmap& image, uint64_t x, uint64_t y, uint64_t channel) {
  return static_cast<const uint16_t*>(image.data)[y * image.rowBytes / 2 + x * 3 + channel];
}

PostedViewState viewAtFullSize(const ViewRect& rect) {
  PostedViewState view;
  view.scale = 1;
  view.visSrcRect = rect;
  return view;
}

TEST(PreviewBuffers, AVisibleRectangleAtFullSizeIsCopiedAndPlaced) {
  const Source source(40, 30);
  PreviewBuffers buffers;
  ASSERT_EQ(buffers.cutVisible(source.bitmap, viewAtFullSize({10, 5, 8, 6})), 0);
  const QVBitmap& visible = buffers.visibleSource();
  ASSERT_NE(visible.data, nullptr);
  EXPECT_EQ(visible.width, 8u);
  EXPECT_EQ(visible.height, 6u);
  EXPECT_EQ(buffers.visibleDestination().width, 8u);
  EXPECT_EQ(buffers.visibleDestination().height, 6u);
  for (uint64_t y = 0; y < 6; ++y)
    for (uint64_t x = 0; x < 8; ++x)
      ASSERT_EQ(sampleOf(visible, x, y, 1), source.at(10 + x, 5 + y, 1)) << x << "," << y;
  EXPECT_EQ(buffers.visibleOriginX(), 10);
  EXPECT_EQ(buffers.visibleOriginY(), 5);
  EXPECT_DOUBLE_EQ(buffers.viewOffsetX(), 10);
  // The view measures upwards from the bottom: 30 rows less the 11 down to the rectangle's end.
  EXPECT_DOUBLE_EQ(buffers.viewOffsetY(), 19);
}

TEST(PreviewBuffers, AViewWithNothingToShowDropsTheVisibleImages) {
  const Source source(40, 30);
  PreviewBuffers buffers;
  ASSERT_EQ(buffers.cutVisible(source.bitmap, viewAtFullSize({0, 0, 8, 8})), 0);
  ASSERT_NE(buffers.visibleSource().data, nullptr);
  ASSERT_EQ(buffers.cutVisible(source.bitmap, PostedViewState{}), 0);
  EXPECT_EQ(buffers.visibleSource().data, nullptr);
  EXPECT_EQ(buffers.visibleDestination().data, nullptr);
  EXPECT_EQ(buffers.visibleSourceBlock(), nullptr);
}

TEST(PreviewBuffers, TheWholeImageKeepsItsBlocksForASourceOfTheSameSize) {
  const Source source(64, 48);
  PreviewBuffers buffers;
  ASSERT_EQ(buffers.cutWhole(source.bitmap), 0);
  const PreviewSize size = fullPreviewSize(64, 48);
  EXPECT_EQ(buffers.wholeSource().width, size.width);
  EXPECT_EQ(buffers.wholeDestination().height, size.height);
  const void* first = buffers.wholeSource().data;
  ASSERT_EQ(buffers.cutWhole(source.bitmap), 0);
  EXPECT_EQ(buffers.wholeSource().data, first);
  EXPECT_NE(buffers.wholeDestination().data, first);
}

// What the next pass must cut, after each event from a fresh set of buffers.
struct FlagCase {
  const char* name;
  void (*events)(PreviewBuffers&);
  bool whole, visible, visibleOnly;
};

TEST(PreviewBuffers, TheFlagsSayWhatTheNextPassCutsAndRenders) {
  const FlagCase cases[] = {
      {"fresh", [](PreviewBuffers&) {}, true, false, false},
      {"view moved before the first cut", [](PreviewBuffers& b) { b.viewChanged(); }, true, true,
       false},
      {"view moved after the whole cut",
       [](PreviewBuffers& b) {
         b.wholeCut();
         b.viewChanged();
       },
       false, true, true},
      {"pass done",
       [](PreviewBuffers& b) {
         b.wholeCut();
         b.viewChanged();
         b.visibleCut();
         b.passDone();
       },
       false, false, false},
      {"source changed",
       [](PreviewBuffers& b) {
         b.wholeCut();
         b.sourceChanged();
       },
       true, true, false},
      {"whole changed",
       [](PreviewBuffers& b) {
         b.wholeCut();
         b.wholeChanged();
       },
       true, false, false},
  };
  for (const FlagCase& c : cases) {
    PreviewBuffers buffers;
    c.events(buffers);
    EXPECT_EQ(buffers.wholeUpdateNeeded(), c.whole) << c.name;
    EXPECT_EQ(buffers.visibleUpdateNeeded(), c.visible) << c.name;
    EXPECT_EQ(buffers.visibleOnly(), c.visibleOnly) << c.name;
  }
}

}  // namespace
