#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "rawdecoder/load_buffers.h"
#include "rawdecoder/load_raw_image.h"
#include "rawdecoder/open_raw_image.h"
#include "rawdecoder/record/image_info.h"

// A kit-made raw file opened and loaded by the decoder, as the image processor hands it to the
// demosaic dispatcher: with an RGB output of the trimmed size.
namespace kit_raw {

struct RecordDeleter {
  void operator()(_QVImageInfo* info) const {  // frees img_pix too
    release_load_buffers(info);
    reset_image_info(info);
    delete info;
  }
};
using RecordHandle = std::unique_ptr<_QVImageInfo, RecordDeleter>;

inline RecordHandle open_kit_raw(const std::filesystem::path& file) {
  RecordHandle info(new _QVImageInfo{});
  const std::string name = file.string();
  EXPECT_EQ(open_raw_image(name.c_str(), info.get(), 0, false, 0, 0, 0, 0), kStatusSuccess);
  EXPECT_EQ(prepare_load_buffers(info.get()), kStatusSuccess);
  EXPECT_EQ(load_raw_image(name.c_str(), info.get()), kStatusSuccess);
  _QVImageInfo& r = *info;
  const int64_t w = r.geometry.width - r.geometry.left_trim - r.geometry.right_trim;
  const int64_t h = r.geometry.height - r.geometry.top_trim - r.geometry.bottom_trim;
  if (r.img_pix == nullptr && w > 0 && h > 0) {
    r.img_pix_size = static_cast<uint64_t>(w * h * 3) * sizeof(uint16_t);
    r.img_pix = static_cast<uint16_t*>(std::calloc(1, r.img_pix_size));
  }
  return info;
}

}  // namespace kit_raw
