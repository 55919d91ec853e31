#pragma once

#include <cstdint>
#include <optional>

#include "platform/codec/byte_reader.h"

// The size of the picture an HEVC or AV1 coded image item decodes to, as the parameter sets its
// decoder reads first declare it: those in the item's decoder configuration ('hvcC', 'av1C'),
// then any at the head of its coded data, before its first picture. A decoder makes pictures of
// that size whatever the item's 'ispe' declares.
namespace image_source_formats {

struct PictureSize {
  uint64_t width = 0;
  uint64_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Nullopt when the parameter sets do not tell: none is found, they disagree, or they are cut or
// of a form read only when decoding.
std::optional<PictureSize> hevc_coded_size(ByteReader configuration, ByteReader data);
std::optional<PictureSize> av1_coded_size(ByteReader configuration, ByteReader data);

}  // namespace image_source_formats
