#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "rawdecoder/record/image_info.h"

namespace test_support {

// What the output holds where no method wrote.
inline constexpr uint16_t kUnwrittenSample = 0xABCD;

// A record as the image processor hands it to the demosaic dispatcher, with buffers of its
// own: the CFA plane, and an output of the trimmed size (empty when the trims leave nothing)
// holding kUnwrittenSample. Three colours, the 2x2 and X-Trans path; the caller sets the
// pattern and the levels. A copy has buffers of its own too.
struct DemosaicRecord {
  DemosaicRecord(std::vector<uint16_t> plane, int width, int height,
                 std::array<int, 4> trims /* left, right, top, bottom */)
      : cfa(std::move(plane)) {
    const int64_t pixels = std::max<int64_t>(int64_t{width - trims[0] - trims[1]}, 0) *
                           std::max<int64_t>(int64_t{height - trims[2] - trims[3]}, 0);
    out.assign(size_t(pixels * 3), kUnwrittenSample);
    info.geometry.width = width;
    info.geometry.height = height;
    info.geometry.left_trim = trims[0];
    info.geometry.right_trim = trims[1];
    info.geometry.top_trim = trims[2];
    info.geometry.bottom_trim = trims[3];
    info.colors = 3;
    info.use_bag_interpolation = 1;
    attach();
  }
  DemosaicRecord(const DemosaicRecord& other) : cfa(other.cfa), out(other.out), info(other.info) {
    attach();
  }
  DemosaicRecord& operator=(const DemosaicRecord&) = delete;

  bool untouched() const {
    return std::all_of(out.begin(), out.end(), [](uint16_t v) { return v == kUnwrittenSample; });
  }

  std::vector<uint16_t> cfa;
  std::vector<uint16_t> out;
  _QVImageInfo info{};

 private:
  void attach() {
    info.cfa_pix = cfa.data();
    info.cfa_pix_size = cfa.size() * 2;
    info.img_pix = out.data();
    info.img_pix_size = out.size() * 2;
  }
};

}  // namespace test_support
