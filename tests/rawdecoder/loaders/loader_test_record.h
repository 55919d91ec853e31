#pragma once

#include <cstdint>
#include <vector>

#include "platform/codec/byte_order.h"
#include "rawdecoder/record/image_info.h"

namespace loader_tests {

inline constexpr uint16_t kUntouchedSample = 0xBEEF;  // output buffers before a load

// A record whose file_bytes are `bytes`, with an optional CFA buffer owned here; releases
// what the loaders hang on the record.
class LoaderRecord {
 public:
  explicit LoaderRecord(std::vector<uint8_t> bytes) : file_(std::move(bytes)) {
    clear_image_info(&info_);
    info_.file_bytes = file_.data();
    info_.file_bytes_size = file_.size();
    info_.order = kByteOrderIntel;
  }
  ~LoaderRecord() {
    info_.cfa_pix = nullptr;
    release_image_info(&info_);
  }
  LoaderRecord(const LoaderRecord&) = delete;
  LoaderRecord& operator=(const LoaderRecord&) = delete;

  // A stored frame that is also the image, and a CFA buffer of `capacity` samples (default:
  // exactly the image) filled with `fill`.
  void set_frame(int32_t width, int32_t height, int64_t capacity = -1,
                 uint16_t fill = kUntouchedSample) {
    info_.geometry.raw_width = info_.geometry.width = width;
    info_.geometry.raw_height = info_.geometry.height = height;
    cfa_.assign(capacity >= 0 ? uint64_t(capacity) : uint64_t(width) * uint64_t(height), fill);
    info_.cfa_pix = cfa_.data();
    info_.cfa_pix_size = cfa_.size() * sizeof(uint16_t);
  }

  _QVImageInfo* get() { return &info_; }
  _QVImageInfo* operator->() { return &info_; }
  const std::vector<uint16_t>& cfa() const { return cfa_; }

 private:
  std::vector<uint8_t> file_;
  std::vector<uint16_t> cfa_;
  _QVImageInfo info_;
};

}  // namespace loader_tests
