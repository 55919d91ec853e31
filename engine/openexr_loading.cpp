#include "engine/openexr_loading.h"

#include <ImfChromaticities.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfThreading.h>

#include <cmath>
#include <exception>
#include <optional>
#include <vector>

#include "engine/standard_image_loading.h"
#include "platform/imageio/image_source.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr double kFocusScale = 1000;
constexpr double kExposureScale = 10000;
constexpr double kShutterScale = 100;
constexpr double kFNumberScale = 100;
constexpr double kApertureScale = 1000;
constexpr size_t kCaptureDateBytes = 19;

// `value` truncated toward zero when it is a number that fits the field; header values are
// the file's to choose.
std::optional<uint32_t> unsigned_field(double value) {
  if (!std::isfinite(value) || value < 0 || value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}
std::optional<int32_t> signed_field(double value) {
  if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

void store_rational(uint32_t (&field)[2], std::optional<uint32_t> numerator, double scale) {
  if (!numerator) return;
  field[0] = *numerator;
  field[1] = static_cast<uint32_t>(scale);
}

void read_capture_attributes(const Imf::Header& header, _QVImageInfo* info) {
  if (Imf::hasOwner(header)) replace_text(info->artist, Imf::owner(header));
  if (Imf::hasComments(header)) replace_text(info->user_comment, Imf::comments(header));
  if (Imf::hasCapDate(header)) copy_text(info->date_time, Imf::capDate(header).substr(0, kCaptureDateBytes));
  if (Imf::hasFocus(header))
    store_rational(info->subj_distance, unsigned_field(Imf::focus(header) * kFocusScale),
                   kFocusScale);
  if (Imf::hasExpTime(header)) {
    const std::optional<uint32_t> a = unsigned_field(Imf::expTime(header) * kExposureScale);
    store_rational(info->exposure_time, a, kExposureScale);
    if (a && *a > 0) {
      if (const auto shutter = signed_field(-std::log2(*a / kExposureScale) * kShutterScale)) {
        info->shutter_speed[0] = *shutter;
        info->shutter_speed[1] = static_cast<int32_t>(kShutterScale);
      }
    }
  }
  if (Imf::hasAperture(header)) {
    const std::optional<uint32_t> b = unsigned_field(Imf::aperture(header) * kFNumberScale);
    store_rational(info->f_number, b, kFNumberScale);
    if (b && *b > 0)
      store_rational(info->aperture,
                     unsigned_field(2 * std::log2(*b / kFNumberScale) * kApertureScale),
                     kApertureScale);
  }
  if (Imf::hasIsoSpeed(header))
    if (const auto iso = unsigned_field(Imf::isoSpeed(header))) info->iso_speed[0] = *iso;
}

// The data window's size, when it is a usable one.
std::optional<std::pair<int64_t, int64_t>> window_size(const Imath::Box2i& window) {
  const int64_t width = int64_t{window.max.x} - window.min.x + 1;
  const int64_t height = int64_t{window.max.y} - window.min.y + 1;
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return std::nullopt;
  return std::pair{width, height};
}

}  // namespace

ExrColorants exr_colorants(const ExrChromaticities& c) {
  const Imf::Chromaticities chromaticities({c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]},
                                           {c[6], c[7]});
  ExrColorants colorants{};
  try {
    const Imath::M44f matrix = Imf::RGBtoXYZ(chromaticities, 1.0f);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column) colorants[row * 3 + column] = matrix[row][column];
  } catch (const std::exception&) {
    // A degenerate set (a white or primary with y 0, primaries on a line) has no colorants.
  }
  const float x = c[6], y = c[7];
  if (y == 0) {
    colorants[9] = 0, colorants[10] = 1, colorants[11] = 0;
  } else {
    colorants[9] = x / y, colorants[10] = 1, colorants[11] = (1 - x - y) / y;
  }
  return colorants;
}

void read_exr_primaries(const char* path, _QVImageInfo* info, ExrChromaticities& chromaticities,
                        ExrColorants& colorants) {
  colorants = exr_colorants(chromaticities);
  try {
    Imf::RgbaInputFile input(path, Imf::globalThreadCount());
    const Imf::Header header = input.header();
    if (Imf::hasChromaticities(header)) {
      const Imf::Chromaticities file = Imf::chromaticities(header);
      chromaticities = {file.red.x,   file.red.y,  file.green.x, file.green.y,
                        file.blue.x,  file.blue.y, file.white.x, file.white.y};
    }
    if (Imf::hasAdoptedNeutral(header)) {
      chromaticities[6] = Imf::adoptedNeutral(header).x;
      chromaticities[7] = Imf::adoptedNeutral(header).y;
    }
    colorants = exr_colorants(chromaticities);
    if (const auto size = window_size(header.dataWindow())) {
      if (size->first != info->width || size->second != info->height) {
        info->raw_width = info->width = static_cast<int32_t>(size->first);
        info->raw_height = info->height = static_cast<int32_t>(size->second);
      }
    }
    read_capture_attributes(header, info);
  } catch (const std::exception&) {
    // What was read so far stays.
  }
}

bool load_exr_rgba_image(const char* path, _QVImageInfo* info) {
  try {
    Imf::RgbaInputFile input(path, Imf::globalThreadCount());
    const Imath::Box2i window = input.dataWindow();
    const auto size = window_size(window);
    if (!size || size->first != info->width || size->second != info->height) return false;
    const auto width = static_cast<uint64_t>(size->first);
    const auto height = static_cast<uint64_t>(size->second);
    if (info->img_pix == nullptr || info->img_pix_size / 6 / width < height ||
        width * height > kMaxDecodedImageBytes / sizeof(Imf::Rgba))
      return false;
    std::vector<Imf::Rgba> pixels(width * height);
    // The library addresses the buffer by data-window coordinates.
    const int64_t origin = -int64_t{window.min.x} - int64_t{window.min.y} * size->first;
    input.setFrameBuffer(pixels.data() + origin, 1, width);
    input.readPixels(window.min.y, window.max.y);
    uint16_t* out = info->img_pix;
    for (const Imf::Rgba& pixel : pixels) {
      *out++ = float_sample16(pixel.r);
      *out++ = float_sample16(pixel.g);
      *out++ = float_sample16(pixel.b);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
