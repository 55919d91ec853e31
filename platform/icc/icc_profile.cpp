#include "platform/icc/icc_profile.h"

#include <atomic>
#include <limits>
#include <new>
#include <vector>

#include "platform/codec/byte_order.h"
#include "platform/foundation/utf8.h"
#include "platform/foundation/whole_file.h"
#include "platform/icc/icc_tag_directory.h"

struct IccProfile {
  std::vector<uint8_t> bytes;
  IccProfileHeader header;
  std::optional<std::string> description;
  std::atomic<int64_t> references{1};
};

namespace {

// Little CMS has opened the profile, so the 128-byte header is there.
IccProfileHeader read_header(std::span<const uint8_t> bytes) {
  IccProfileHeader header;
  header.version = load_u32(bytes.data() + 8, kByteOrderMotorola);
  header.device_class = load_u32(bytes.data() + 12, kByteOrderMotorola);
  header.color_space = load_u32(bytes.data() + 16, kByteOrderMotorola);
  header.pcs = load_u32(bytes.data() + 20, kByteOrderMotorola);
  header.flags = load_u32(bytes.data() + 44, kByteOrderMotorola);
  header.rendering_intent = load_u32(bytes.data() + 64, kByteOrderMotorola);
  for (size_t i = 0; i < header.profile_id.size(); ++i) header.profile_id[i] = bytes[84 + i];
  return header;
}

bool is_known_color_space(uint32_t signature) {
  static constexpr cmsColorSpaceSignature kKnown[] = {
      cmsSigXYZData,     cmsSigLabData,     cmsSigLuvData,     cmsSigYCbCrData,   cmsSigYxyData,
      cmsSigRgbData,     cmsSigGrayData,    cmsSigHsvData,     cmsSigHlsData,     cmsSigCmykData,
      cmsSigCmyData,     cmsSigMCH1Data,    cmsSigMCH2Data,    cmsSigMCH3Data,    cmsSigMCH4Data,
      cmsSigMCH5Data,    cmsSigMCH6Data,    cmsSigMCH7Data,    cmsSigMCH8Data,    cmsSigMCH9Data,
      cmsSigMCHAData,    cmsSigMCHBData,    cmsSigMCHCData,    cmsSigMCHDData,    cmsSigMCHEData,
      cmsSigMCHFData,    cmsSigNamedData,   cmsSig1colorData,  cmsSig2colorData,  cmsSig3colorData,
      cmsSig4colorData,  cmsSig5colorData,  cmsSig6colorData,  cmsSig7colorData,  cmsSig8colorData,
      cmsSig9colorData,  cmsSig10colorData, cmsSig11colorData, cmsSig12colorData, cmsSig13colorData,
      cmsSig14colorData, cmsSig15colorData, cmsSigLuvKData};
  for (cmsColorSpaceSignature known : kKnown) {
    if (signature == static_cast<uint32_t>(known)) return true;
  }
  return false;
}

bool is_known_class(uint32_t signature) {
  static constexpr cmsProfileClassSignature kKnown[] = {
      cmsSigInputClass,    cmsSigDisplayClass,    cmsSigOutputClass,    cmsSigLinkClass,
      cmsSigAbstractClass, cmsSigColorSpaceClass, cmsSigNamedColorClass};
  for (cmsProfileClassSignature known : kKnown) {
    if (signature == static_cast<uint32_t>(known)) return true;
  }
  return false;
}

// Colour transforms read these header fields as Little CMS's enums, so a value outside them
// must never reach one. Only a device link keeps a device space in its PCS field.
bool header_is_usable(const IccProfileHeader& header) {
  if (!is_known_class(header.device_class) || !is_known_color_space(header.color_space)) {
    return false;
  }
  if (header.device_class == static_cast<uint32_t>(cmsSigLinkClass)) {
    return is_known_color_space(header.pcs);
  }
  return header.pcs == static_cast<uint32_t>(cmsSigXYZData) ||
         header.pcs == static_cast<uint32_t>(cmsSigLabData);
}

std::optional<std::string> read_description(cmsHPROFILE profile, std::span<const uint8_t> bytes) {
  if (!cmsIsTag(profile, cmsSigProfileDescriptionTag)) return std::nullopt;
  if (!icc_description_fits_its_tag(bytes)) return std::nullopt;
  const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
  if (mlu == nullptr) return std::nullopt;
  const cmsUInt32Number size = cmsMLUgetWide(mlu, "en", "US", nullptr, 0);
  if (size < sizeof(wchar_t)) return std::nullopt;
  std::vector<wchar_t> wide(size / sizeof(wchar_t) + 1, L'\0');
  cmsMLUgetWide(mlu, "en", "US", wide.data(), static_cast<cmsUInt32Number>(size));
  std::string text;
  for (wchar_t c : wide) {
    if (c == L'\0') break;
    foundation::append_utf8(text, static_cast<char32_t>(c));
  }
  return text;
}

}  // namespace

IccProfileHandle icc_profile_create(std::span<const uint8_t> bytes) {
  // Little CMS parses the header and tag directory when it opens a profile from memory; a
  // profile it cannot open, or whose header names no class or colour space it knows, is not
  // kept.
  if (bytes.empty() || bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) return nullptr;
  LcmsProfileHandle parsed(
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (parsed == nullptr) return nullptr;
  try {
    auto profile = std::make_unique<IccProfile>();
    profile->bytes.assign(bytes.begin(), bytes.end());
    profile->header = read_header(bytes);
    if (!header_is_usable(profile->header)) return nullptr;
    profile->description = read_description(parsed.get(), bytes);
    return IccProfileHandle(profile.release());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

IccProfileHandle icc_profile_create_from_file(const std::filesystem::path& path) {
  const auto bytes = foundation::read_whole_file(path, kIccProfileMaxFileBytes);
  if (!bytes) return nullptr;
  return icc_profile_create(*bytes);
}

IccProfileHandle icc_profile_retain(const IccProfile* profile) {
  if (profile == nullptr) return nullptr;
  auto* shared = const_cast<IccProfile*>(profile);
  shared->references.fetch_add(1, std::memory_order_relaxed);
  return IccProfileHandle(shared);
}

IccProfileHandle icc_profile_create_from_lcms(cmsHPROFILE profile) {
  if (profile == nullptr) return nullptr;
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return nullptr;
  std::vector<uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return nullptr;
  return icc_profile_create(bytes);
}

IccProfileHandle icc_profile_create_srgb() {
  const LcmsProfileHandle srgb(cmsCreate_sRGBProfile());
  return icc_profile_create_from_lcms(srgb.get());
}

std::span<const uint8_t> icc_profile_bytes(const IccProfile* profile) {
  if (profile == nullptr) return {};
  return profile->bytes;
}

IccProfileHeader icc_profile_header(const IccProfile* profile) {
  if (profile == nullptr) return {};
  return profile->header;
}

std::optional<std::string> icc_profile_description(const IccProfile* profile) {
  if (profile == nullptr) return std::nullopt;
  return profile->description;
}

LcmsProfileHandle icc_profile_open(const IccProfile* profile, cmsContext context) {
  if (profile == nullptr) return nullptr;
  return LcmsProfileHandle(cmsOpenProfileFromMemTHR(
      context, profile->bytes.data(), static_cast<cmsUInt32Number>(profile->bytes.size())));
}

void icc_profile_release(IccProfile* profile) {
  if (profile == nullptr) return;
  if (profile->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete profile;
}
