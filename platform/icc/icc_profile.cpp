#include "platform/icc/icc_profile.h"

#include <limits>
#include <memory>
#include <new>
#include <vector>

#include <lcms2.h>

struct IccProfile {
  std::vector<uint8_t> bytes;
};

IccProfileHandle icc_profile_create(std::span<const uint8_t> bytes) {
  // Little CMS parses the header and tag directory when it opens a profile from memory; a
  // profile it cannot open is not kept.
  if (bytes.empty() || bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) return nullptr;
  cmsHPROFILE parsed =
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  if (parsed == nullptr) return nullptr;
  cmsCloseProfile(parsed);
  try {
    auto profile = std::make_unique<IccProfile>();
    profile->bytes.assign(bytes.begin(), bytes.end());
    return IccProfileHandle(profile.release());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::span<const uint8_t> icc_profile_bytes(const IccProfile* profile) {
  if (profile == nullptr) return {};
  return profile->bytes;
}

void icc_profile_release(IccProfile* profile) { delete profile; }
