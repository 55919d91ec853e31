#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/icc/icc_profile.h"

// The standard image (TIFF, JPEG, PNG, PSD, HEIF, JPEG XL) a document can be developed over:
// for a raw opened in its place the one recorded then, for a standard image the file itself.
// Type codes are those of StandardImageType.
struct StandardImageSource {
  // The channel depths a develop can be written back at.
  static constexpr uint32_t kEightBits = 8, kSixteenBits = 16;

  std::filesystem::path path;  // empty: none
  uint32_t type = 0;
  uint32_t depth = 0;  // bits per channel
  uint32_t dpi = 0;    // 0 when not recorded
  uint32_t tiffCompression = 1;
  std::shared_ptr<const IccProfile> colorSpace;  // null: none
};
