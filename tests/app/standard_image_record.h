#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/icc/icc_profile.h"
#include "rawdecoder/record/image_info.h"

namespace app_test {

// A cleared decoder record that releases what identification hung on it.
class StandardImageRecord {
 public:
  StandardImageRecord() { clear_image_info(&info); }
  ~StandardImageRecord() { release_image_info(&info); }
  StandardImageRecord(const StandardImageRecord&) = delete;
  StandardImageRecord& operator=(const StandardImageRecord&) = delete;

  std::string profile_name() const {
    return icc_profile_description(info.colour.embedded_icc_profile1).value_or("");
  }
  // A thumbnail pixel's red, green and blue.
  std::array<uint8_t, 3> thumbnail_pixel(int x, int y) const {
    const uint8_t* p = info.thumbnail.thumb_data + y * info.thumbnail.thumb_row_bytes + x * 3;
    return {p[0], p[1], p[2]};
  }

  _QVImageInfo info;
};

}  // namespace app_test
