#pragma once

#include <cstdint>
#include <memory>
#include <span>

// An owned ICC profile: the bytes of a profile that Little CMS accepted. Records keep it as a
// raw IccProfile* and release it once with icc_profile_release.
struct IccProfile;

// Frees the profile; harmless on null.
void icc_profile_release(IccProfile* profile);

struct IccProfileDeleter {
  void operator()(IccProfile* profile) const noexcept { icc_profile_release(profile); }
};
using IccProfileHandle = std::unique_ptr<IccProfile, IccProfileDeleter>;

// Verifies `bytes` as an ICC profile and keeps a copy. A profile that fails verification is
// not made: the result is null (as it is when memory runs out).
IccProfileHandle icc_profile_create(std::span<const uint8_t> bytes);

// The profile's bytes, as given to icc_profile_create; empty for null.
std::span<const uint8_t> icc_profile_bytes(const IccProfile* profile);
