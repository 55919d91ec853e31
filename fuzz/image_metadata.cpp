// The standard-image metadata reader (EXIF, auxiliary, GPS and IPTC properties over Exiv2) on
// arbitrary bytes: an answer holds only the kinds of values its dictionaries promise.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/imageio/image_metadata.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check(const foundation::PlistValue& value) {
  using Type = foundation::PlistValue::Type;
  switch (value.type()) {
    case Type::Real:
      require(std::isfinite(*value.to_real()));
      return;
    case Type::Integer:
    case Type::String:
      return;
    case Type::Array:
      for (const foundation::PlistValue& element : *value.as_array()) check(element);
      return;
    default:
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto metadata = read_image_metadata(std::span<const uint8_t>(data, size));
  if (!metadata) return 0;
  for (const auto* dictionary :
       {&metadata->tiff, &metadata->exif, &metadata->exif_aux, &metadata->gps, &metadata->iptc})
    for (const auto& [key, value] : *dictionary) check(value);
  return 0;
}
