#include "engine/standard_image_loading.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "color/icc_builders.h"
#include "engine/load_failure.h"
#include "engine/openexr_loading.h"
#include "engine/standard_image_profiles.h"
#include "rawdecoder/record/raw_status.h"

namespace {

constexpr uint32_t kRgbSamples = 3;
constexpr uint32_t kCmykInks = 4;
constexpr uint32_t kMaxExtraChannels = 7;
constexpr double kGrayGamma = 2.2;
constexpr double kLinearGamma = 1.0;
constexpr cmsUInt32Number kConversionFlags =
    cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE;

float halfToFloat(uint16_t half) {
  const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
  const uint32_t exponent = (half >> 10) & 0x1Fu;
  const uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0) {  // zero or subnormal: mantissa x 2^-24
    const float value = std::ldexp(static_cast<float>(mantissa), -24);
    return sign != 0 ? -value : value;
  }
  const uint32_t bits = exponent == 0x1F ? sign | 0x7F800000u | (mantissa << 13)
                                         : sign | ((exponent + 112) << 23) | (mantissa << 13);
  return std::bit_cast<float>(bits);
}

// Sample `index` of a row as a 16-bit value, for the layouts the loader converts.
uint16_t sample16(const DecodedImage& image, const uint8_t* row, uint64_t index) {
  if (image.bits_per_component == 8) return static_cast<uint16_t>(row[index] * 257u);
  if (image.bits_per_component == 16) {
    uint16_t value;
    std::memcpy(&value, row + index * 2, sizeof value);
    return image.floating ? floatSample16(halfToFloat(value)) : value;
  }
  float value;
  std::memcpy(&value, row + index * 4, sizeof value);
  return floatSample16(value);
}

bool convertible(const DecodedImage& image) {
  const uint32_t bits = image.bits_per_component;
  const bool depth = image.floating ? bits == 16 || bits == 32 : bits == 8 || bits == 16;
  if (!depth || image.components == 0) return false;
  // Little CMS takes float inks as percentages; the decoders give 0 to 1. Its layout has room
  // for at most seven extra channels.
  if (image.color_model == ImageColorModel::kCMYK)
    return !image.floating && image.components >= kCmykInks &&
           image.components <= kCmykInks + kMaxExtraChannels;
  if (image.components > 4) return false;
  return !(image.floating && bits == 16 && image.components == 2);
}

int32_t fail(_QVImageInfo* info) {
  info->error_code = status_code(kStandardImageUnloadable);
  return status_code(kLoadStepFailed);
}

// Little CMS's layout of the decoded samples: `channels` colour channels, the rest extra.
cmsUInt32Number lcmsFormat(const DecodedImage& image, cmsUInt32Number space, uint32_t channels) {
  return COLORSPACE_SH(space) | CHANNELS_SH(channels) | EXTRA_SH(image.components - channels) |
         BYTES_SH(image.bits_per_component / 8) | FLOAT_SH(image.floating ? 1 : 0);
}

// The image's own profile when it describes the decoded colour space.
IccProfileHandle embeddedProfile(const DecodedImage& image, uint32_t color_space) {
  if (image.icc.empty()) return nullptr;
  IccProfileHandle profile = icc_profile_create(image.icc);
  if (!profile || icc_profile_header(profile.get()).color_space != color_space) return nullptr;
  return profile;
}

// A transform from `source` (layout `in_format`) into `destination` (layout `out_format`);
// without `source` the Little CMS profile `fallback_source` is taken (and closed).
LcmsTransformHandle transformInto(const IccProfile* source, cmsHPROFILE fallback_source,
                                  cmsUInt32Number in_format, const IccProfile* destination,
                                  cmsUInt32Number out_format,
                                  cmsUInt32Number flags = kConversionFlags) {
  LcmsProfileHandle from =
      source != nullptr ? icc_profile_open(source, nullptr) : LcmsProfileHandle(fallback_source);
  LcmsProfileHandle to = icc_profile_open(destination, nullptr);
  if (!from || !to) return nullptr;
  return LcmsTransformHandle(cmsCreateTransform(from.get(), in_format, to.get(), out_format,
                                                INTENT_RELATIVE_COLORIMETRIC, flags));
}

// Into 16-bit RGB.
LcmsTransformHandle rgb16Transform(const IccProfile* source, cmsHPROFILE fallback_source,
                                   cmsUInt32Number in_format, const IccProfile* destination) {
  return transformInto(source, fallback_source, in_format, destination, TYPE_RGB_16);
}

// Converts `height` rows of `width` pixels from `in` (layout `in_format`, rows `in_stride` bytes
// apart) into 16-bit RGB in `out`; in place when `in` is img_pix itself.
bool convertRows(const IccProfile* source, cmsHPROFILE fallback_source, cmsUInt32Number in_format,
                  const void* in, uint64_t in_stride, const IccProfile* destination, uint16_t* out,
                  uint64_t width, uint64_t height) {
  const LcmsTransformHandle transform =
      rgb16Transform(source, fallback_source, in_format, destination);
  if (!transform) return false;
  const uint64_t out_stride = width * kRgbSamples * sizeof(uint16_t);
  for (uint64_t y = 0; y < height; ++y)
    cmsDoTransform(transform.get(), static_cast<const uint8_t*>(in) + y * in_stride,
                   reinterpret_cast<uint8_t*>(out) + y * out_stride,
                   static_cast<cmsUInt32Number>(width));
  return true;
}

// Whether the profile is a matrix and three curves that are straight lines.
bool hasLinearCurves(const IccProfile* profile) {
  const LcmsProfileHandle opened = icc_profile_open(profile, nullptr);
  if (!opened || !cmsIsMatrixShaper(opened.get())) return false;
  for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(opened.get(), tag));
    if (curve == nullptr || !cmsIsToneCurveLinear(curve)) return false;
  }
  return true;
}

// Floating-point samples through `transform` (float RGB out, in the linear standard profile),
// scaled into the float headroom; false without a transform.
bool floatRowsIntoHeadroom(const DecodedImage& image, const LcmsTransformHandle& transform,
                           _QVImageInfo* info) {
  if (!transform) return false;
  const uint64_t width = image.width;
  std::vector<float> light(width * kRgbSamples);
  for (uint64_t y = 0; y < image.height; ++y) {
    cmsDoTransform(transform.get(), image.pixels.data() + y * image.row_bytes, light.data(),
                   static_cast<cmsUInt32Number>(width));
    uint16_t* out = info->img_pix + y * width * kRgbSamples;
    for (uint64_t i = 0; i < light.size(); ++i) out[i] = floatSample16(light[i]);
  }
  return true;
}

// Floating-point samples under a profile of their own, whose curve may not be linear: taken
// through the profile into the linear standard profile first, then scaled into the float headroom.
bool loadFloatRgbThroughProfile(const DecodedImage& image, const IccProfile* source,
                                _QVImageInfo* info) {
  if (!convertible(image)) return false;
  const IccProfileHandle destination = buildStandardImageProfile(kStandardImageProfileName);
  if (!destination) return false;
  // Float in and out: Little CMS then keeps values above 1 (the headroom) unclipped.
  return floatRowsIntoHeadroom(
      image,
      transformInto(source, nullptr, lcmsFormat(image, PT_RGB, kRgbSamples), destination.get(),
                    TYPE_RGB_FLT),
      info);
}

// A calibrated grey of `gamma` on the D50 white.
cmsHPROFILE calibratedGray(double gamma) {
  cmsCIExyY white;
  const cmsCIEXYZ white_xyz{0.9642, 1.0, 0.8249};
  cmsXYZ2xyY(&white, &white_xyz);
  LcmsToneCurveHandle curve(cmsBuildGamma(nullptr, gamma));
  return curve ? cmsCreateGrayProfile(&white, curve.get()) : nullptr;
}

// A grey code's light as a 16-bit sample. Light that rounds to black from a code above black is
// kept one step above it: the darkest codes of a steep curve (an 8-bit 1 under gamma 2.2 is a
// third of a step) stay apart from black.
uint16_t greyCodeSample(float light, bool above_black) {
  if (!(light > 0.0f)) return 0;  // negatives and NaN
  const long sample = std::lround(std::min(double{light} * 65535.0, 65535.0));
  return static_cast<uint16_t>(above_black ? std::max(sample, 1L) : sample);
}

// The codes sample16 gives for the image's samples: every 8-bit code widened by `step`, or
// every 16-bit value.
struct SampleCodes {
  uint32_t count = 65536;
  uint32_t step = 1;
};

SampleCodes sampleCodes(const DecodedImage& image) {
  if (!image.floating && image.bits_per_component == 8) return {256, 257};
  return {};
}

// 16-bit grey under `source` (without it, `fallback_source`) into float RGB under `destination`,
// each code worked out through the whole transform: Little CMS would sample a grey transform at
// 49 levels, too few for a curve as steep near black as gamma 0.4's or one with a linear toe.
LcmsTransformHandle greyCodeTransform(const IccProfile* source, cmsHPROFILE fallback_source,
                                      const IccProfile* destination) {
  return transformInto(source, fallback_source, TYPE_GRAY_16, destination, TYPE_RGB_FLT,
                       kConversionFlags | cmsFLAGS_NOOPTIMIZE);
}

// What the grey code transform makes of every code: three values a code.
std::vector<float> everyGreyCodeThrough(const LcmsTransformHandle& transform,
                                        const SampleCodes& codes) {
  std::vector<uint16_t> grey(codes.count);
  for (uint32_t code = 0; code < codes.count; ++code)
    grey[code] = static_cast<uint16_t>(code * codes.step);
  std::vector<float> light(uint64_t{codes.count} * kRgbSamples);
  cmsDoTransform(transform.get(), grey.data(), light.data(), codes.count);
  return light;
}

// Integer grey into 16-bit RGB through a table of what each code the samples can hold becomes.
bool convertIntegerGrayRows(const DecodedImage& image, const IccProfile* source,
                            cmsHPROFILE fallback_source, const IccProfile* destination,
                            uint16_t* out) {
  const LcmsTransformHandle transform = greyCodeTransform(source, fallback_source, destination);
  const bool eight_bits = image.bits_per_component == 8;
  if (!transform || (!eight_bits && image.bits_per_component != 16)) return false;
  const SampleCodes codes = sampleCodes(image);
  const std::vector<float> light = everyGreyCodeThrough(transform, codes);
  std::vector<uint16_t> rgb(light.size());
  for (uint64_t i = 0; i < light.size(); ++i) rgb[i] = greyCodeSample(light[i], i >= kRgbSamples);
  for (uint64_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + y * image.row_bytes;
    uint16_t* developed = out + y * image.width * kRgbSamples;
    for (uint64_t x = 0; x < image.width; ++x) {
      const uint64_t code = sample16(image, row, x * image.components) / codes.step;
      std::copy_n(rgb.data() + code * kRgbSamples, kRgbSamples, developed + x * kRgbSamples);
    }
  }
  return true;
}

// RGB samples under a grey profile (a HEIF decoder gives RGB only): each channel is a code of the
// profile's one tone, whose light is that channel of the code's neutral in linear sRGB, from a
// table of every code as grey samples take theirs. `pixels` holds the samples as sample16 gives
// them and takes their light under `destination`.
bool convertRgbRowsUnderGrayProfile(const DecodedImage& image, const IccProfile* grey,
                                    const IccProfile* destination, uint16_t* pixels) {
  const IccProfileHandle linear = linearSrgbProfile();
  if (!linear) return false;
  const LcmsTransformHandle tone = greyCodeTransform(grey, nullptr, linear.get());
  const LcmsTransformHandle into =
      transformInto(linear.get(), nullptr, TYPE_RGB_FLT, destination, TYPE_RGB_FLT);
  if (!tone || !into) return false;
  const SampleCodes codes = sampleCodes(image);
  const std::vector<float> code_light = everyGreyCodeThrough(tone, codes);
  const uint64_t samples = uint64_t{image.width} * kRgbSamples;
  std::vector<float> light(samples);
  for (uint64_t y = 0; y < image.height; ++y) {
    uint16_t* row = pixels + y * samples;
    for (uint64_t i = 0; i < samples; ++i)
      light[i] = code_light[row[i] / codes.step * kRgbSamples + i % kRgbSamples];
    cmsDoTransform(into.get(), light.data(), light.data(), image.width);
    for (uint64_t i = 0; i < samples; ++i) row[i] = greyCodeSample(light[i], row[i] > 0);
  }
  return true;
}

// `in_source_primaries`: the samples stay in the image's own primaries, which the record's input
// profile describes (Radiance pictures).
bool loadRgb(const DecodedImage& image, _QVImageInfo* info, bool in_source_primaries) {
  // Under straight-line curves the headroom's scale and the profile commute: such floats take
  // the integer road below, as they always did.
  if (image.floating && !in_source_primaries)
    if (const IccProfileHandle source = embeddedProfile(image, cmsSigRgbData);
        source && !hasLinearCurves(source.get()))
      return loadFloatRgbThroughProfile(image, source.get(), info);
  const uint64_t width = image.width, height = image.height;
  for (uint64_t y = 0; y < height; ++y)
    if (!standardImageRowToRgb16(image, y, info->img_pix + y * width * 3))
      return false;
  if (in_source_primaries) return true;
  const IccProfileHandle destination = buildStandardImageProfile(kStandardImageProfileName);
  if (!destination) return false;
  IccProfileHandle source = embeddedProfile(image, cmsSigRgbData);
  if (!source)
    if (const IccProfileHandle grey = embeddedProfile(image, cmsSigGrayData);
        grey && convertRgbRowsUnderGrayProfile(image, grey.get(), destination.get(), info->img_pix))
      return true;
  // Floating-point samples are linear light.
  if (!source) source = image.floating ? linearSrgbProfile() : icc_profile_create_srgb();
  if (!source) return false;
  return convertRows(source.get(), nullptr, TYPE_RGB_16, info->img_pix, width * 6,
                      destination.get(), info->img_pix, width, height);
}

// Grey without a profile is taken as gamma 2.2, or as linear light when its samples are floats.
bool loadGray(const DecodedImage& image, _QVImageInfo* info) {
  const IccProfileHandle source = embeddedProfile(image, cmsSigGrayData);
  const IccProfileHandle destination = buildStandardImageProfile(kStandardImageGrayProfileName);
  if (!destination) return false;
  // Float in and out, as floating-point RGB goes, so the headroom's scale applies to light.
  if (image.floating)
    return floatRowsIntoHeadroom(
        image,
        transformInto(source.get(), source ? nullptr : calibratedGray(kLinearGamma),
                      lcmsFormat(image, PT_GRAY, 1), destination.get(), TYPE_RGB_FLT),
        info);
  return convertIntegerGrayRows(image, source.get(), source ? nullptr : calibratedGray(kGrayGamma),
                                destination.get(), info->img_pix);
}

// CMYK without a profile is taken as plain device inks: each ink takes its share of the
// light off sRGB white, black from all three.
void deviceCmykRowToSrgb(const DecodedImage& image, const uint8_t* row, uint16_t* out) {
  for (uint64_t x = 0; x < image.width; ++x) {
    const uint64_t at = x * image.components;
    const double black = 1.0 - sample16(image, row, at + 3) / 65535.0;
    for (uint32_t c = 0; c < kRgbSamples; ++c) {
      const double ink = sample16(image, row, at + c) / 65535.0;
      out[x * 3 + c] = static_cast<uint16_t>(std::lround((1.0 - ink) * black * 65535.0));
    }
  }
}

bool loadCmyk(const DecodedImage& image, _QVImageInfo* info) {
  if (!convertible(image)) return false;
  const IccProfileHandle destination = buildStandardImageProfile(kStandardImageCMYKProfileName);
  if (!destination) return false;
  if (const IccProfileHandle source = embeddedProfile(image, cmsSigCmykData))
    return convertRows(source.get(), nullptr, lcmsFormat(image, PT_CMYK, kCmykInks),
                        image.pixels.data(), image.row_bytes, destination.get(), info->img_pix,
                        image.width, image.height);
  for (uint64_t y = 0; y < image.height; ++y)
    deviceCmykRowToSrgb(image, image.pixels.data() + y * image.row_bytes,
                            info->img_pix + y * uint64_t{image.width} * 3);
  const IccProfileHandle srgb = icc_profile_create_srgb();
  return srgb &&
         convertRows(srgb.get(), nullptr, TYPE_RGB_16, info->img_pix, uint64_t{image.width} * 6,
                      destination.get(), info->img_pix, image.width, image.height);
}

// Lab through the image's own Lab profile or the Lab colour-space profile, one row of floats at
// a time.
bool loadLab(const DecodedImage& image, _QVImageInfo* info) {
  if (image.floating || image.components < kRgbSamples ||
      image.components > kRgbSamples + kMaxExtraChannels)
    return false;
  IccProfileHandle source = embeddedProfile(image, cmsSigLabData);
  if (!source && create_lab_v4_profile(&source) != 0) return false;
  const IccProfileHandle destination = buildStandardImageProfile(kStandardImageProfileName);
  if (!destination) return false;
  const LcmsTransformHandle transform =
      rgb16Transform(source.get(), nullptr, TYPE_Lab_FLT, destination.get());
  if (!transform) return false;
  std::vector<float> lab(uint64_t{image.width} * kRgbSamples);
  for (uint64_t y = 0; y < image.height; ++y) {
    standardImageLabRow(image, y, lab.data());
    cmsDoTransform(transform.get(), lab.data(), info->img_pix + y * uint64_t{image.width} * 3,
                   image.width);
  }
  return true;
}

// CIE L*a*b* on the D50 white to display-coded sRGB, for the thumbnail.
void labToSrgb16(const float* lab, uint16_t* out) {
  constexpr double kEpsilon = 216.0 / 24389.0, kKappa = 24389.0 / 27.0;
  const double fy = (lab[0] + 16.0) / 116.0, fx = fy + lab[1] / 500.0, fz = fy - lab[2] / 200.0;
  const auto inverse = [&](double f) {
    return f * f * f > kEpsilon ? f * f * f : (116.0 * f - 16.0) / kKappa;
  };
  const double xyz[3] = {0.9642 * inverse(fx),
                         lab[0] > kKappa * kEpsilon ? fy * fy * fy : lab[0] / kKappa,
                         0.8249 * inverse(fz)};
  // D50 XYZ to linear sRGB, the Bradford adaptation folded in.
  static constexpr double kToSrgb[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                           {-0.9787684, 1.9161415, 0.0334540},
                                           {0.0719453, -0.2289914, 1.4052427}};
  for (int c = 0; c < 3; ++c) {
    const double light = std::clamp(
        kToSrgb[c][0] * xyz[0] + kToSrgb[c][1] * xyz[1] + kToSrgb[c][2] * xyz[2], 0.0, 1.0);
    const double coded =
        light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    out[c] = static_cast<uint16_t>(std::lround(coded * 65535));
  }
}

}  // namespace

void standardImageLabRow(const DecodedImage& image, uint64_t y, float* out) {
  const uint8_t* row = image.pixels.data() + y * image.row_bytes;
  const bool sixteen = image.bits_per_component == 16;
  const double lightness_scale = 100.0 / (sixteen ? 65535.0 : 255.0);
  const double zero = sixteen ? 32768.0 : 128.0;
  const double step = sixteen ? 256.0 : 1.0;
  for (uint64_t x = 0; x < image.width; ++x) {
    const uint64_t at = x * image.components;
    const auto raw = [&](uint32_t c) -> double {
      if (!sixteen) return row[at + c];
      uint16_t value;
      std::memcpy(&value, row + (at + c) * 2, sizeof value);
      return value;
    };
    out[x * 3] = static_cast<float>(raw(0) * lightness_scale);
    out[x * 3 + 1] = static_cast<float>((raw(1) - zero) / step);
    out[x * 3 + 2] = static_cast<float>((raw(2) - zero) / step);
  }
}

uint16_t floatSample16(float value) {
  const float scaled = value * kFloatSampleScale;
  if (!(scaled > 0.0f)) return 0;  // negatives and NaN
  if (scaled >= 65535.0f) return 65535;
  return static_cast<uint16_t>(std::lround(scaled));
}

bool standardImageRowToRgb16(const DecodedImage& image, uint64_t y, uint16_t* out) {
  if (!convertible(image) || y >= image.height) return false;
  const uint8_t* row = image.pixels.data() + y * image.row_bytes;
  if (image.color_model == ImageColorModel::kCMYK) {
    deviceCmykRowToSrgb(image, row, out);
    return true;
  }
  if (image.color_model == ImageColorModel::kLab) {
    std::vector<float> lab(uint64_t{image.width} * kRgbSamples);
    standardImageLabRow(image, y, lab.data());
    for (uint64_t x = 0; x < image.width; ++x) labToSrgb16(lab.data() + x * 3, out + x * 3);
    return true;
  }
  const uint32_t components = image.components;
  const bool gray = components < kRgbSamples;
  for (uint64_t x = 0; x < image.width; ++x) {
    const uint64_t at = x * components;
    for (uint32_t c = 0; c < kRgbSamples; ++c)
      out[x * 3 + c] = sample16(image, row, gray ? at : at + c);
  }
  return true;
}

int32_t load_standard_image(const char* path, _QVImageInfo* info) {
  if (info == nullptr) return status_code(kLoadStepFailed);
  if (path == nullptr || path[0] == '\0') return fail(info);
  // The opening found the file cut short: no pixels are made up for what is missing.
  if (info->refusal.reason != RefusalReason::kNone) return fail(info);
  try {
    const ImageSourceType type = image_source_file_type(path);
    if (type == ImageSourceType::kOpenEXR) {
      info->levels.camera_edr_exp = kFloatSourceExposure;
      if (!load_exr_rgba_image(path, info)) return status_code(kLoadStepFailed);
      set_standard_image_wb_presets(info);
      return 0;
    }
    ImageSourceProperties seen;
    const std::optional<DecodedImage> image = decode_image_source(path, &seen);
    // A cut or damage only decoding meets, when the opening did not decode, refuses as there.
    if (const auto refusal = standardImageRefusal(seen)) {
      info->refusal = *refusal;
      return fail(info);
    }
    // The decoder's memory ran short: no fault of the file.
    if (!image && seen.decoder_out_of_memory) {
      info->error_code = status_code(kStatusOutOfMemory);
      return status_code(kStatusOutOfMemory);
    }
    // The record's size is what the engine sized img_pix by; a decoded image of another size
    // than the one identification found is not this record's image.
    if (!image || info->geometry.width <= 0 || info->geometry.height <= 0 ||
        image->width != static_cast<uint32_t>(info->geometry.width) ||
        image->height != static_cast<uint32_t>(info->geometry.height))
      return fail(info);
    const uint64_t needed = uint64_t{image->width} * image->height * 6;
    if (info->img_pix == nullptr || info->img_pix_size < needed) return fail(info);
    info->levels.camera_edr_exp = image->floating ? kFloatSourceExposure : 0.0f;
    bool loaded = false;
    switch (image->color_model) {
      case ImageColorModel::kRGB:
        loaded = loadRgb(*image, info, type == ImageSourceType::kRadiance);
        break;
      case ImageColorModel::kGray:
        loaded = loadGray(*image, info);
        break;
      case ImageColorModel::kCMYK:
        loaded = loadCmyk(*image, info);
        break;
      case ImageColorModel::kLab:
        loaded = loadLab(*image, info);
        break;
      case ImageColorModel::kUnsupported:
        break;
    }
    if (!loaded) return fail(info);
    set_standard_image_wb_presets(info);
    return 0;
  } catch (const std::bad_alloc&) {
    return fail(info);
  }
}
