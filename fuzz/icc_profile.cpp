// An ICC profile from arbitrary bytes: the handle, its header and description, and a colour
// transform from it to its own kind of output in both engines.
#include <cstddef>
#include <cstdint>
#include <span>

#include "color/profiles_list.h"
#include "fuzz/icc_transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IccProfileHandle profile = icc_profile_create(std::span<const uint8_t>(data, size));
  if (profile == nullptr) return 0;
  QVProfilesList::getProfileDescription(profile.get());
  icc_profile_header(profile.get());
  transform_one_pixel(profile.get());
  return 0;
}
