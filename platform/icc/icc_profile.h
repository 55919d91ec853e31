#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/icc/lcms_handles.h"

// An ICC profile that Little CMS accepted: its bytes, its header fields and its description.
// Profiles are immutable and reference counted, so one profile may sit in several slots and
// be read from any thread. Records keep a raw IccProfile* (one reference) and give it back
// with icc_profile_release; everything else holds an IccProfileHandle.
struct IccProfile;

// Gives back one reference; the last one frees the profile. Harmless on null.
void icc_profile_release(IccProfile* profile);

struct IccProfileDeleter {
  void operator()(IccProfile* profile) const noexcept { icc_profile_release(profile); }
};
using IccProfileHandle = std::unique_ptr<IccProfile, IccProfileDeleter>;

// Verifies `bytes` as an ICC profile and keeps a copy. A profile that fails verification is
// not made: the result is null (as it is when memory runs out).
IccProfileHandle icc_profile_create(std::span<const uint8_t> bytes);

// The profile stored in a file; null when the file cannot be read, is larger than
// kIccProfileMaxFileBytes or is no profile.
IccProfileHandle icc_profile_create_from_file(const std::filesystem::path& path);
inline constexpr uint64_t kIccProfileMaxFileBytes = 64ull << 20;  // far above any real profile

// One more reference to the same profile (null for null).
IccProfileHandle icc_profile_retain(const IccProfile* profile);

// A profile Little CMS holds in memory, saved and verified; null when it cannot be saved.
IccProfileHandle icc_profile_create_from_lcms(cmsHPROFILE profile);

// Little CMS's own sRGB profile, made afresh; the stand-by where a chain has no profile.
IccProfileHandle icc_profile_create_srgb();

// The profile's bytes, as given to icc_profile_create; empty for null.
std::span<const uint8_t> icc_profile_bytes(const IccProfile* profile);

// Header fields, in host order (signatures as Little CMS's enums read them).
struct IccProfileHeader {
  uint32_t device_class = 0;  // 'scnr', 'mntr', 'prtr', 'link', 'spac', 'abst', 'nmcl'
  uint32_t color_space = 0;   // 'RGB ', 'CMYK', 'Lab ', ...
  uint32_t pcs = 0;           // 'XYZ ' or 'Lab '; a device link's output space
  uint32_t rendering_intent = 0;
  uint32_t flags = 0;
  uint32_t version = 0;  // encoded: 0x04300000 for 4.3
  std::array<uint8_t, 16> profile_id{};
};

// All zero for null.
IccProfileHeader icc_profile_header(const IccProfile* profile);

// The 'desc' text (English, US, else the profile's first language) as UTF-8; nullopt for
// null or when the profile has no description.
std::optional<std::string> icc_profile_description(const IccProfile* profile);

// A Little CMS handle on the profile's bytes in `context`, for the caller alone (Little CMS
// handles are not shared between threads); null for null or when it cannot be opened.
LcmsProfileHandle icc_profile_open(const IccProfile* profile, cmsContext context);
