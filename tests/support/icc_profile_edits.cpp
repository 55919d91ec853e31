/*
 * Makes faulty ICC profiles by patching the bytes of Little CMS's built-in sRGB profile. The
 * profile is saved to memory, a tag is found through the table behind the header, and its numbers
 * or signature, or the header's intent, are overwritten in place. No edit moves a byte, so the
 * table's offsets and sizes still hold; truncated_profile cuts the end off instead.
 */
#include "tests/support/icc_profile_edits.h"

#include <lcms2.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace test_support {
namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;
constexpr size_t kIntentAt = 64;
// An XYZ tag's numbers follow its type signature and four reserved bytes.
constexpr size_t kXyzNumbersAt = 8;
constexpr size_t kXyzNumbersBytes = 12;
constexpr uint32_t kUnknownIntent = 0xBEEF;

uint32_t be32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

std::vector<uint8_t> srgb_bytes() { return saved_profile_bytes(cmsCreate_sRGBProfile()); }

// Where the tag-table entry of `signature` begins; 0 when there is none.
size_t tag_entry(const std::vector<uint8_t>& bytes, std::string_view signature) {
  const uint32_t count = be32(bytes, kHeaderBytes);
  for (size_t i = 0; i < count; ++i) {
    // The 4 skips the tag count: entry 2 begins at 128 + 4 + 24 = 156.
    const size_t entry = kHeaderBytes + 4 + i * kTagEntryBytes;
    if (std::memcmp(bytes.data() + entry, signature.data(), 4) == 0) return entry;
  }
  return 0;
}

uint8_t* xyz_numbers(std::vector<uint8_t>& bytes, std::string_view signature) {
  // An entry is signature, offset, size, so the offset lies 4 bytes in; it counts from the start
  // of the profile. The tag must be present.
  return bytes.data() + be32(bytes, tag_entry(bytes, signature) + 4) + kXyzNumbersAt;
}

void apply(std::vector<uint8_t>& bytes, ProfileFault fault) {
  switch (fault) {
    case ProfileFault::kZeroColorants:
      for (const std::string_view tag : {"rXYZ", "gXYZ", "bXYZ"})
        std::fill_n(xyz_numbers(bytes, tag), kXyzNumbersBytes, 0);
      break;
    case ProfileFault::kSingularColorants:
      // Two equal columns leave the colorant matrix without an inverse.
      std::memcpy(xyz_numbers(bytes, "rXYZ"), xyz_numbers(bytes, "gXYZ"), kXyzNumbersBytes);
      break;
    case ProfileFault::kNoWhitePoint:
      std::memcpy(bytes.data() + tag_entry(bytes, "wtpt"), "zzzz", 4);
      break;
    case ProfileFault::kUnknownIntent:
      for (size_t b = 0; b < 4; ++b)
        bytes[kIntentAt + b] = static_cast<uint8_t>(kUnknownIntent >> (24 - 8 * b));
      break;
    case ProfileFault::kBroken:
      // The parts touch separate bytes, so their order does not matter.
      for (const ProfileFault part : {ProfileFault::kZeroColorants, ProfileFault::kNoWhitePoint,
                                      ProfileFault::kUnknownIntent})
        apply(bytes, part);
      break;
  }
}

}  // namespace

std::vector<uint8_t> saved_profile_bytes(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size; the second one fills the bytes, and the profile
  // must stay open until then.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

std::vector<uint8_t> srgb_profile_with(ProfileFault fault) {
  std::vector<uint8_t> bytes = srgb_bytes();
  apply(bytes, fault);
  return bytes;
}

std::vector<uint8_t> truncated_profile(size_t bytes) {
  std::vector<uint8_t> whole = srgb_bytes();
  // The minimum keeps resize from padding the profile with zeros when more bytes are asked for
  // than it has.
  whole.resize(std::min(bytes, whole.size()));
  return whole;
}

}  // namespace test_support
