#pragma once

#include <lcms2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Little CMS's sRGB profile with the faults a profile embedded in an image may carry, for the
// tests of what becomes of such a picture's colours.

namespace test_support {

enum class ProfileFault : uint8_t {
  kZeroColorants,      // rXYZ, gXYZ and bXYZ all zero
  kSingularColorants,  // red's colorant the same as green's
  kNoWhitePoint,       // the media white point's tag renamed away
  kUnknownIntent,      // a rendering intent past the four defined
  // All of the three above, as a faulty writer leaves them: zero colorants, no white point,
  // an unknown intent.
  kBroken,
};

std::vector<uint8_t> srgb_profile_with(ProfileFault fault);

// The bytes Little CMS saves of `profile`, which it closes.
std::vector<uint8_t> saved_profile_bytes(cmsHPROFILE profile);

// A profile of `bytes` bytes that is none: too short for a profile's header.
std::vector<uint8_t> truncated_profile(size_t bytes);

}  // namespace test_support
