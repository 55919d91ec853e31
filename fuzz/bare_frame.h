#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rawdecoder/record/image_info.h"

// A loader's frame on bare fuzz input: the input lent as the file's bytes, a small even frame
// sized by its first two bytes, and a CFA plane for it. The plane is detached again before
// the record is released.
class BareFrame {
 public:
  BareFrame(_QVImageInfo* info, const std::vector<uint8_t>& bytes) : info_(info) {
    info->file_bytes = bytes.data();
    info->file_bytes_size = bytes.size();
    info->geometry.raw_width = info->geometry.width = 2 + (bytes[0] % 64) * 2;
    info->geometry.raw_height = info->geometry.height = 2 + (bytes[1] % 16) * 2;
    cfa_.resize(size_t(info->geometry.raw_width) * size_t(info->geometry.raw_height));
    info->cfa_pix = cfa_.data();
    info->cfa_pix_size = cfa_.size() * sizeof(uint16_t);
  }
  ~BareFrame() {
    info_->cfa_pix = nullptr;
    info_->file_bytes = nullptr;
  }
  BareFrame(const BareFrame&) = delete;
  BareFrame& operator=(const BareFrame&) = delete;

 private:
  _QVImageInfo* info_;
  std::vector<uint16_t> cfa_;
};
