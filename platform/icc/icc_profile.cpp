#include "platform/icc/icc_profile.h"

#include <atomic>
#include <limits>
#include <new>
#include <vector>

#include "platform/foundation/whole_file.h"

struct IccProfile {
  std::vector<uint8_t> bytes;
  IccProfileHeader header;
  std::optional<std::string> description;
  std::atomic<int64_t> references{1};
};

namespace {

uint32_t big_endian_u32(std::span<const uint8_t> bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

// Little CMS has opened the profile, so the 128-byte header is there.
IccProfileHeader read_header(std::span<const uint8_t> bytes) {
  IccProfileHeader header;
  header.version = big_endian_u32(bytes, 8);
  header.device_class = big_endian_u32(bytes, 12);
  header.color_space = big_endian_u32(bytes, 16);
  header.pcs = big_endian_u32(bytes, 20);
  header.flags = big_endian_u32(bytes, 44);
  header.rendering_intent = big_endian_u32(bytes, 64);
  for (size_t i = 0; i < header.profile_id.size(); ++i) header.profile_id[i] = bytes[84 + i];
  return header;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += "\xEF\xBF\xBD";  // not a code point: the replacement character
  }
}

std::optional<std::string> read_description(cmsHPROFILE profile) {
  if (!cmsIsTag(profile, cmsSigProfileDescriptionTag)) return std::nullopt;
  const auto* mlu = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
  if (mlu == nullptr) return std::nullopt;
  const cmsUInt32Number size = cmsMLUgetWide(mlu, "en", "US", nullptr, 0);
  if (size < sizeof(wchar_t)) return std::nullopt;
  std::vector<wchar_t> wide(size / sizeof(wchar_t) + 1, L'\0');
  cmsMLUgetWide(mlu, "en", "US", wide.data(), static_cast<cmsUInt32Number>(size));
  std::string text;
  for (wchar_t c : wide) {
    if (c == L'\0') break;
    append_utf8(text, static_cast<char32_t>(c));
  }
  return text;
}

}  // namespace

IccProfileHandle icc_profile_create(std::span<const uint8_t> bytes) {
  // Little CMS parses the header and tag directory when it opens a profile from memory; a
  // profile it cannot open is not kept.
  if (bytes.empty() || bytes.size() > std::numeric_limits<cmsUInt32Number>::max()) return nullptr;
  LcmsProfileHandle parsed(
      cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (parsed == nullptr) return nullptr;
  try {
    auto profile = std::make_unique<IccProfile>();
    profile->bytes.assign(bytes.begin(), bytes.end());
    profile->header = read_header(bytes);
    profile->description = read_description(parsed.get());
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

IccProfileHandle icc_profile_create_srgb() {
  LcmsProfileHandle srgb(cmsCreate_sRGBProfile());
  if (srgb == nullptr) return nullptr;
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(srgb.get(), nullptr, &size) || size == 0) return nullptr;
  std::vector<uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(srgb.get(), bytes.data(), &size)) return nullptr;
  return icc_profile_create(bytes);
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
