/*
 * Pins the height heightForTag gives for tags 4041 to 4046, and 132 for the unlisted tag 0.
 */
#include "app/imagewindow/thumbnail_pane.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

TEST(ThumbnailPaneTest, EachSizeTagHasItsHeight) {
  const std::pair<int32_t, int> cases[] = {
      {4042, 112}, {4043, 132}, {4044, 164}, {4045, 96}, {4046, 256}, {4041, 132}, {0, 132}};
  for (const auto& [tag, height] : cases) EXPECT_EQ(thumbnail_pane::heightForTag(tag), height) << tag;
}

}  // namespace
