#include "platform/imageio/png_colour.h"

#include <lcms2.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/codec/byte_reader.h"
#include "platform/icc/chromaticity_profile.h"
#include "platform/icc/icc_profile.h"
#include "platform/icc/icc_profile_soundness.h"
#include "platform/icc/lcms_handles.h"

namespace image_source_formats {
namespace {

constexpr double kChunkUnit = 100000.0;
constexpr size_t kGammaBytes = 4;
constexpr size_t kChromaticityBytes = 32;
// Decoding exponents (1 / gamma) beyond these make no picture of the samples: nearly all black
// or nearly all white.
constexpr double kLeastDecodingExponent = 0.1, kGreatestDecodingExponent = 10;
// The gamma sRGB pictures carry for readers without the sRGB chunk (stored as 45455), and how
// near a gamma must be to be that one.
constexpr double kSrgbStandInGamma = 1 / 2.2, kStandInGammaTolerance = 1e-4;
constexpr Chromaticities kSrgbChromaticities = {0.64, 0.33, 0.30,   0.60,
                                                0.15, 0.06, 0.3127, 0.3290};
// Chromaticities this near sRGB's are sRGB's, as stored to five places.
constexpr double kSrgbChromaticityTolerance = 1e-3;

// The gAMA and cHRM chunks' values as stored, in units of 1/100000.
struct PngColourChunks {
  // gAMA: the exponent the samples were coded with from linear light.
  std::optional<uint32_t> gamma;
  // cHRM: x and y of the white, red, green and blue, in that order.
  std::optional<std::array<uint32_t, 8>> chromaticities;
  // An sRGB or iCCP chunk, either of which wins over them.
  bool srgb_or_profile = false;
};

// `typed` is a chunk's type and data, which its CRC covers.
void read_colour_chunk(std::span<const uint8_t> typed, uint32_t crc, PngColourChunks& chunks) {
  const std::string_view name(reinterpret_cast<const char*>(typed.data()), 4);
  const uint64_t size = typed.size() - 4;
  const bool gamma = name == "gAMA" && size == kGammaBytes && !chunks.gamma;
  const bool chromaticities =
      name == "cHRM" && size == kChromaticityBytes && !chunks.chromaticities;
  const bool srgb_or_profile = name == "sRGB" || name == "iCCP";
  if ((!gamma && !chromaticities && !srgb_or_profile) ||
      crc32_z(0, typed.data(), typed.size()) != crc)
    return;
  chunks.srgb_or_profile = chunks.srgb_or_profile || srgb_or_profile;
  if (srgb_or_profile) return;
  ByteReader in(typed.data() + 4, size);
  if (gamma) {
    chunks.gamma = in.u32();
    return;
  }
  std::array<uint32_t, 8> stored;
  for (uint32_t& value : stored) value = in.u32();
  chunks.chromaticities = stored;
}

// The chunks ahead of the palette and the image data, which the colour chunks must precede.
PngColourChunks colour_chunks(std::span<const uint8_t> file) {
  PngColourChunks chunks;
  for (uint64_t at = kPngSignatureBytes; at + kPngChunkFrameBytes <= file.size();) {
    ByteReader in(file.data() + at, file.size() - at);
    const uint64_t length = in.u32();
    if (length > file.size() - at - kPngChunkFrameBytes) break;
    const std::span<const uint8_t> typed = file.subspan(at + 4, 4 + length);
    const std::string_view name(reinterpret_cast<const char*>(typed.data()), 4);
    if (name == "IDAT" || name == "PLTE") break;
    in.skip(4 + length);
    read_colour_chunk(typed, in.u32(), chunks);
    at += kPngChunkFrameBytes + length;
  }
  return chunks;
}

std::optional<double> usable_gamma(const PngColourChunks& chunks) {
  if (!chunks.gamma || *chunks.gamma == 0) return std::nullopt;
  const double gamma = *chunks.gamma / kChunkUnit;
  if (1 / gamma < kLeastDecodingExponent || 1 / gamma > kGreatestDecodingExponent)
    return std::nullopt;
  return gamma;
}

// cHRM stores the white first; the primaries come first here.
Chromaticities chromaticities_of(const std::array<uint32_t, 8>& stored) {
  Chromaticities xy;
  for (size_t i = 0; i < 6; ++i) xy[i] = stored[2 + i] / kChunkUnit;
  xy[6] = stored[0] / kChunkUnit;
  xy[7] = stored[1] / kChunkUnit;
  return xy;
}

bool near_srgb(const Chromaticities& xy) {
  for (size_t i = 0; i < xy.size(); ++i)
    if (std::abs(xy[i] - kSrgbChromaticities[i]) > kSrgbChromaticityTolerance) return false;
  return true;
}

std::string description_of(std::optional<double> gamma, bool own_primaries) {
  char curve[32] = "sRGB curve";
  if (gamma) std::snprintf(curve, sizeof curve, "gamma %.5f", *gamma);
  return std::string("PNG colour: ") + curve +
         (own_primaries ? ", its own primaries" : ", sRGB primaries");
}

std::vector<uint8_t> bytes_of(const IccProfileHandle& profile) {
  const std::span<const uint8_t> bytes = icc_profile_bytes(profile.get());
  return {bytes.begin(), bytes.end()};
}

// A grey of `curve` on the D50 white; null when it makes no sound profile.
IccProfileHandle grey_profile(cmsToneCurve* curve, const std::string& description) {
  const LcmsProfileHandle profile(cmsCreateGrayProfile(cmsD50_xyY(), curve));
  const LcmsMluHandle text(cmsMLUalloc(nullptr, 1));
  if (!profile || !text || !cmsMLUsetASCII(text.get(), "en", "US", description.c_str()) ||
      !cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, text.get()))
    return nullptr;
  IccProfileHandle saved = icc_profile_create_from_lcms(profile.get());
  if (!saved || !icc_profile_describes_colours(icc_profile_bytes(saved.get()))) return nullptr;
  return saved;
}

}  // namespace

std::vector<uint8_t> png_colour_profile(std::span<const uint8_t> file, bool grey,
                                        bool& primaries_unusable) {
  const PngColourChunks chunks = colour_chunks(file);
  if (chunks.srgb_or_profile) return {};
  const std::optional<double> gamma = usable_gamma(chunks);
  const bool srgb_gamma = !gamma || std::abs(*gamma - kSrgbStandInGamma) <= kStandInGammaTolerance;
  const LcmsToneCurveHandle curve =
      gamma ? LcmsToneCurveHandle(cmsBuildGamma(nullptr, 1 / *gamma)) : srgb_tone_curve();
  if (!curve) return {};
  if (grey) return srgb_gamma ? std::vector<uint8_t>{}
                              : bytes_of(grey_profile(curve.get(), description_of(gamma, false)));
  std::optional<Chromaticities> own;
  if (chunks.chromaticities) own = chromaticities_of(*chunks.chromaticities);
  if (srgb_gamma && (!own || near_srgb(*own))) return {};
  IccProfileHandle profile =
      own ? chromaticity_profile(*own, curve.get(), description_of(gamma, true).c_str()) : nullptr;
  if (own && !profile) {
    primaries_unusable = true;
    if (srgb_gamma) return {};
  }
  if (!profile)
    profile = chromaticity_profile(kSrgbChromaticities, curve.get(),
                                   description_of(gamma, false).c_str());
  return bytes_of(profile);
}

}  // namespace image_source_formats
