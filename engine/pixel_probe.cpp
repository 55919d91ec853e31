#include "engine/pixel_probe.h"

#include <algorithm>
#include <cmath>

#include "develop/monochrome/monochrome_mixer.h"
#include "platform/imaging/sample_level.h"
#include "settings/black_and_white_types.h"

namespace {

constexpr int64_t kBytesPerPixel = 6;
// Far beyond any image, so a wild cursor position still converts to an integer safely.
constexpr double kPositionLimit = 1e12;

int64_t integerPart(double value) {
  return static_cast<int64_t>(std::clamp(value, -kPositionLimit, kPositionLimit));
}

// The integer part of a level, kept within 16 bits.
int64_t levelOf(float value) {
  return static_cast<int64_t>(std::clamp(value, 0.0f, kSampleLevelMax));
}

bool usable(const ProbeImage& image) {
  return image.pixels != nullptr && image.width > 0 && image.height > 0 &&
         image.row_bytes >= kBytesPerPixel * image.width;
}

// Bytes of the source, the bound every pixel index is checked against.
int64_t sourceBytes(const ProbePoint& point) { return point.image.row_bytes * point.image.height; }

// Whether the point lies right of or below its source: its index would wrap onto a pixel of
// the next row, far from the cursor.
bool beyondSource(const ProbePoint& point) {
  return integerPart(point.x + 0.5) >= point.image.width ||
         integerPart(point.y + 0.5) >= point.image.height;
}

// Multipliers that make the means neutral over the black level; a mean at or below black
// counts as 1.
WhiteBalanceAnswer neutralising(float red, float green, float blue, float black) {
  auto above = [&](float mean) { return mean > black ? mean - black : 1.0f; };
  const float g = above(green);
  return {g / above(red), 1.0f, g / above(blue)};
}

}  // namespace

std::optional<ProbePoint> locateProbePoint(const ProbeSources& sources, double x, double y,
                                             double backing_scale, ProbeRatioPrecision precision) {
  if (!(x >= 0)) x = 0;
  if (!(y >= 0)) y = 0;
  ProbePoint point;
  if (sources.visible.pixels != nullptr) {
    point.x = x * backing_scale - sources.visible_origin_x;
    point.y = y * backing_scale - sources.visible_origin_y;
    if (sources.view_scale < 1) {
      point.x *= sources.view_scale;
      point.y *= sources.view_scale;
    }
    if (backing_scale != 1)
      point.y -= std::min(sources.view_scale, 1.0f) * static_cast<double>(sources.source_height);
    point.image = sources.visible;
  } else if (sources.preview.pixels != nullptr && sources.source_width > 0 &&
             sources.source_height > 0) {
    const ProbeImage& preview = sources.preview;
    if (precision == ProbeRatioPrecision::Double) {
      point.x = x * (static_cast<double>(preview.width) / static_cast<double>(sources.source_width));
      point.y =
          y * (static_cast<double>(preview.height) / static_cast<double>(sources.source_height));
    } else {
      point.x = x * (static_cast<float>(preview.width) / static_cast<float>(sources.source_width));
      point.y =
          y * (static_cast<float>(preview.height) / static_cast<float>(sources.source_height));
    }
    point.image = preview;
  } else {
    return std::nullopt;
  }
  if (!usable(point.image) || !std::isfinite(point.x) || !std::isfinite(point.y))
    return std::nullopt;
  point.index = integerPart(point.x + 0.5) + point.image.width * integerPart(point.y + 0.5);
  return point;
}

bool probePixelInside(const ProbePoint& point) {
  return point.index >= 0 && kBytesPerPixel * point.index < sourceBytes(point) &&
         !beyondSource(point);
}

WhiteBalanceAnswer sampledWhiteBalance(const ProbePoint& point, int32_t sample_size,
                                         float black) {
  if (kBytesPerPixel * point.index >= sourceBytes(point) || beyondSource(point)) return {};
  const ProbeImage& image = point.image;
  const int64_t radius = sample_size / 2;
  uint64_t sums[3] = {0, 0, 0};
  for (int64_t i = -radius; i <= radius; ++i) {
    const int64_t row = std::clamp<int64_t>(integerPart(point.y + static_cast<double>(i) + 0.5), 0, image.height - 1);
    for (int64_t j = -radius; j <= radius; ++j) {
      const int64_t column =
          std::clamp<int64_t>(integerPart(point.x + static_cast<double>(j) + 0.5), 0, image.width - 1);
      const uint16_t* pixel = image.pixels + 3 * (row * image.width + column);
      for (int c = 0; c < 3; ++c) sums[c] += pixel[c];
    }
  }
  const auto count = static_cast<float>((2 * radius + 1) * (2 * radius + 1));
  return neutralising(static_cast<float>(sums[0]) / count, static_cast<float>(sums[1]) / count,
                      static_cast<float>(sums[2]) / count, black);
}

WhiteBalanceAnswer pixelWhiteBalance(const ProbePoint& point, float black) {
  if (!probePixelInside(point)) return {};
  const uint16_t* pixel = point.image.pixels + 3 * point.index;
  return neutralising(pixel[0], pixel[1], pixel[2], black);
}

std::optional<std::array<uint16_t, 3>> toneCurveValues(const ProbePoint& point,
                                                         const ToneProbeLevels& levels) {
  if (!probePixelInside(point)) return std::nullopt;
  const uint16_t* pixel = point.image.pixels + 3 * point.index;
  const float e = levels.exposure, s = levels.source_max, b0 = levels.black;
  const std::array<float, 3>& m = levels.multipliers;
  const std::array<float, 9>& matrix = levels.matrix;
  const float k = kSampleLevelMax / (s - b0);
  std::array<float, 3> scaled;
  for (size_t c = 0; c < 3; ++c) scaled[c] = e * (m[c] * k) * (pixel[c] - b0);
  const float top = std::min(e * kSampleLevelMax, kSampleLevelMax);
  const bool identity = matrix == std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<float, 3> white = m;
  std::array<float, 3> v = scaled;
  if (!identity) {
    for (size_t j = 0; j < 3; ++j) {
      white[j] = m[0] * matrix[j] + m[1] * matrix[3 + j] + m[2] * matrix[6 + j];
    }
    for (float& value : scaled) value = std::clamp(value, 0.0f, top);
    for (size_t j = 0; j < 3; ++j)
      v[j] = scaled[0] * matrix[j] + scaled[1] * matrix[3 + j] + scaled[2] * matrix[6 + j];
  }
  // The kernel's blend of clipped green highlights towards a red-led grey.
  if (e < 1 && (white[1] < white[0] || white[1] < white[2])) {
    const int64_t p = levelOf(s * 0.75f + 0.5f);
    const int64_t q = levelOf(s * 0.08f + 0.5f);
    const float hh = (static_cast<float>(pixel[0]) + pixel[2]) / (2 * s);
    const float t = std::min(1.0f, (hh - 0.5f) * 1.725f);
    if (pixel[1] > p && v[1] < top && pixel[0] - q < pixel[1] && pixel[2] - q < pixel[1] &&
        hh > 0.5f) {
      const float grey = 0.9f * v[0] + 0.1f * v[2];
      if (v[1] < grey)
        for (float& value : v) value = (1 - t) * value + t * grey;
    }
  }
  std::array<uint16_t, 3> out;
  for (size_t c = 0; c < 3; ++c) {
    if (v[c] > top)
      out[c] = static_cast<uint16_t>(top + 0.5f);
    else if (v[c] < 0)
      out[c] = 0;
    else
      out[c] = static_cast<uint16_t>(v[c]);
  }
  return out;
}

std::optional<std::array<uint16_t, 3>> probePixel(const ProbePoint& point) {
  if (!probePixelInside(point)) return std::nullopt;
  const uint16_t* pixel = point.image.pixels + 3 * point.index;
  return std::array<uint16_t, 3>{pixel[0], pixel[1], pixel[2]};
}

std::array<uint16_t, 3> probeMonochrome(const std::array<uint16_t, 3>& pixel, int32_t type,
                                         const MonochromeMix& mix) {
  const auto [r, g, b] = pixel;
  uint16_t grey = 0;
  switch (type) {
    case kBwLightnessMixer:
      grey = monochrome_mix_pixel(r, g, b, {0.299f, 0.587f, 0.114f, 0.0f});
      break;
    case kBwGreyLightness: {
      const auto [low, high] = std::minmax({r, g, b});
      grey = static_cast<uint16_t>((static_cast<uint32_t>(low) + high) / 2);
      break;
    }
    case kBwLightnessMixerAlternate:
      grey = monochrome_mix_pixel(r, g, b, {0.3333f, 0.3333f, 0.3333f, 0.0f});
      break;
    case kBwChannelMixer:
      grey = monochrome_mix_pixel(r, g, b, mix);
      break;
    case kBwLinearMixer: {
      std::array<uint16_t, 3> one = pixel;
      bw_linear_mixer({one.data(), 1, 1, static_cast<int64_t>(sizeof one)}, mix);
      grey = one[0];
      break;
    }
    case kBwGammaMixer:
    case kBwGammaRatioMixer: {
      const float encodedGreen = monochrome_srgb_encode(g);
      const float ratio = encodedGreen > 0.0f
                              ? (mix.red * monochrome_srgb_encode(r) + mix.green * encodedGreen +
                                 mix.blue * monochrome_srgb_encode(b) + mix.constant) /
                                    encodedGreen
                              : 0.0f;
      grey = monochrome_truncate(static_cast<float>(g) * ratio + 0.5f);
      break;
    }
    default:
      return pixel;
  }
  return {grey, grey, grey};
}
