/*
 * Checks that a FrameStore ends up showing the newest frame, whatever order the conversions finish
 * in. A sequence number is taken from the store first and travels with the frame; offer() compares
 * it with the frame shown, and setDisplayImages() uses it to find out whether its frame is still
 * there. The visible part can be dropped on its own while the full image stays.
 */
#include "app/imagewindow/frame_store.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The image's width repeats the sequence number, so a test can tell that the pixels came with the
// frame and not just its number.
ShownFrame frameNumbered(uint64_t sequence) {
  ShownFrame frame;
  frame.sequence = sequence;
  auto image = std::make_shared<DisplayImage>();
  image->width = sequence;
  frame.full = image;
  return frame;
}

TEST(FrameStoreTest, AnOlderFrameNeverReplacesANewerOne) {
  FrameStore store;
  const uint64_t first = store.nextSequence();
  const uint64_t second = store.nextSequence();
  EXPECT_TRUE(store.offer(frameNumbered(second)));
  EXPECT_FALSE(store.offer(frameNumbered(first)));  // converted last, handed over first
  EXPECT_EQ(store.current().sequence, second);
  EXPECT_EQ(store.current().full->width, second);
}

TEST(FrameStoreTest, FramesFinishingInAnyOrderLeaveTheLastHandedOver) {
  FrameStore store;
  std::vector<uint64_t> sequences;
  // Numbers are handed out before any thread starts, so the last one is the highest and must win.
  for (int i = 0; i < 64; ++i) sequences.push_back(store.nextSequence());
  std::vector<std::thread> converters;
  // Later frames are offered first, by many threads at once.
  for (auto it = sequences.rbegin(); it != sequences.rend(); ++it)
    converters.emplace_back([&store, s = *it] { store.offer(frameNumbered(s)); });
  // All offers must be finished before the result is read; the threads also hold a reference to
  // the store.
  for (std::thread& t : converters) t.join();
  EXPECT_EQ(store.current().sequence, sequences.back());
}

TEST(FrameStoreTest, ARescaleDropsOnlyTheVisiblePart) {
  FrameStore store;
  ShownFrame frame = frameNumbered(store.nextSequence());
  frame.visible = std::make_shared<DisplayImage>();
  store.offer(frame);
  store.dropVisible();
  EXPECT_TRUE(store.current().full);
  EXPECT_FALSE(store.current().visible);
}

// The frame shown converted again for a new screen profile: it takes the new pixels only while
// it is still the one shown, and a visible part dropped by a rescale meanwhile stays dropped.
TEST(FrameStoreTest, NewDisplayPixelsReplaceOnlyTheFrameStillShown) {
  const auto full = std::make_shared<DisplayImage>();
  const auto visible = std::make_shared<DisplayImage>();
  // The first two flags say what happens between offering the frame and replacing its pixels; the
  // last three are the results expected.
  struct Case {
    const char* name;
    bool laterFrame, rescaled;
    bool kept, fullReplaced, visibleReplaced;
  } cases[] = {
      {"still shown", false, false, true, true, true},
      {"rescaled meanwhile", false, true, true, true, false},
      {"a later frame came", true, false, false, false, false},
  };
  for (const Case& c : cases) {
    FrameStore store;
    ShownFrame frame = frameNumbered(store.nextSequence());
    // The number is kept because it is what names the frame later, when another may have taken its
    // place.
    const uint64_t shown = frame.sequence;
    frame.visible = std::make_shared<DisplayImage>();
    store.offer(frame);
    if (c.rescaled) store.dropVisible();
    if (c.laterFrame) store.offer(frameNumbered(store.nextSequence()));
    EXPECT_EQ(store.setDisplayImages(shown, full, visible), c.kept) << c.name;
    // Compares pointers, not pixels: the images are empty, and only their identity shows whether
    // they were taken over.
    EXPECT_EQ(store.current().full == full, c.fullReplaced) << c.name;
    EXPECT_EQ(store.current().visible == visible, c.visibleReplaced) << c.name;
  }
}

}  // namespace

