#include "rawdecoder/loaders/foveon_plane_stages.h"

#include <cmath>
#include <vector>

#include "denoise/noise_reduction_rgb.h"
#include "platform/imaging/planar_scale.h"
#include "rawdecoder/loaders/foveon_sample.h"
#include "rawdecoder/loaders/loader_frame.h"

namespace {

constexpr int32_t kGaussianNoise = 0;
constexpr int32_t kGammaEncoded = 2;
constexpr float kSampleScale = 65535.0f;

struct IsoStrength {
  uint32_t up_to;
  float strength;
};

constexpr IsoStrength kStrengths[] = {
    {200, 0.000256351574f},  {280, 0.00028070496f},   {400, 0.000308903633f},
    {560, 0.000343511085f},  {800, 0.000384527346f},  {1100, 0.000433234149f},
    {1600, 0.000490913226f}, {2200, 0.000558846397f},
};
constexpr float kHighestStrength = 0.00064087892f;

float strength_for(uint32_t iso) {
  for (const IsoStrength& s : kStrengths) {
    if (iso <= s.up_to) return s.strength;
  }
  return kHighestStrength;
}

}  // namespace

void foveon_noise_reduction(const FoveonPlanes& planes, uint32_t iso) {
  const auto w = int64_t(planes.width), h = int64_t(planes.height);
  const ImageBuffer image{planes.data, h, w, w * 2};
  const ImageBuffer work{nullptr, h, w, w * 4};
  // Without memory the planes stay as decoded; the image is still usable.
  tv_denoise_rgb16(image, kGaussianNoise, work, work, kGammaEncoded, true, 0.0f,
                   strength_for(iso));
}

bool foveon_scale_up(_QVImageInfo* info, const FoveonPlanes& planes) {
  const std::optional<uint64_t> target =
      sample_count({info->geometry.width, info->geometry.height});
  if (!target || !buffer_holds(info->cfa_pix, info->cfa_pix_size, *target * 3)) {
    info->error_code = status_code(kLoaderOutputTooSmall);
    return false;
  }
  const auto w = int64_t(info->geometry.width), h = int64_t(info->geometry.height);
  std::vector<float> from, to;
  try {
    from.resize(planes.samples());
    to.resize(*target);
  } catch (const std::bad_alloc&) {
    info->error_code = status_code(kStatusOutOfMemory);
    return false;
  }
  const ImageBuffer source{from.data(), int64_t(planes.height), int64_t(planes.width),
                           int64_t(planes.width) * 4};
  const ImageBuffer destination{to.data(), h, w, w * 4};
  for (int k = 0; k < 3; ++k) {
    const uint16_t* plane = planes.plane(k);
    for (uint64_t i = 0; i < planes.samples(); ++i) from[i] = float(plane[i]) / kSampleScale;
    if (scale_planarf(source, destination, false) != kImagingNoError) {
      info->error_code = status_code(kLoaderDataError);
      return false;
    }
    uint16_t* out = info->cfa_pix + uint64_t(k) * *target;
    for (uint64_t i = 0; i < *target; ++i) {
      out[i] = foveon_sample(std::nearbyint(to[i] * kSampleScale));
    }
  }
  return true;
}
