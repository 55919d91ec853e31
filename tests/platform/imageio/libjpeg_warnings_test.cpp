// libjpeg's warnings as libtiff passes them on, text alone: only those after which pixels are
// lost or made up are damage.
#include "platform/imageio/libjpeg_warnings.h"

#include <gtest/gtest.h>

namespace {

using image_source_formats::libjpeg_warning_reports_damage;

TEST(LibjpegWarnings, OnlyPixelsLostOrMadeUpAreDamage) {
  const struct {
    const char* message;
    bool damage;
  } cases[] = {
      {"Premature end of JPEG file", true},
      {"Corrupt JPEG data: premature end of data segment", true},
      {"Corrupt JPEG data: bad Huffman code", true},
      {"Corrupt JPEG data: bad arithmetic code", true},
      {"Corrupt JPEG data: found marker 0xd9 instead of RST3", true},
      // A scan's decoder that left hundreds of its bytes unread lost its place in them.
      {"Corrupt JPEG data: 836 extraneous bytes before marker 0xd9", true},
      {"Corrupt JPEG data: 40 extraneous bytes before marker 0xd5", true},
      // A writer's padding before the end of a scan's data, and bytes between segments.
      {"Corrupt JPEG data: 2 extraneous bytes before marker 0xd9", false},
      {"Corrupt JPEG data: 16 extraneous bytes before marker 0xd0", false},
      {"Corrupt JPEG data: 2 extraneous bytes before marker 0xc0", false},
      {"Corrupt JPEG data: 400 extraneous bytes before marker 0xc4", false},
      {"Corrupt JPEG data: bad ICC marker", false},
      {"Unknown Adobe color transform code 7", false},
      {"Invalid SOS parameters for sequential JPEG", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(libjpeg_warning_reports_damage(c.message), c.damage);
  }
}

}  // namespace
