#include <algorithm>
#include <vector>

#include "platform/imaging/planar_scale.h"
#include "platform/imaging/row_bands.h"
#include "rawdecoder/loaders/foveon_plane_stages.h"
#include "rawdecoder/loaders/foveon_sample.h"
#include "rawdecoder/loaders/loader_frame.h"

namespace {

struct Grid {
  const float* values;
  uint32_t rows, columns;
};

Grid grid_of(const _QVImageInfo* info, int k) {
  switch (k) {
    case 0:
      return {info->sigma.foveon_spatial_gainsR, info->sigma.foveon_spatial_gains_rowsR,
              info->sigma.foveon_spatial_gains_colsR};
    case 1:
      return {info->sigma.foveon_spatial_gainsG, info->sigma.foveon_spatial_gains_rowsG,
              info->sigma.foveon_spatial_gains_colsG};
    default:
      return {info->sigma.foveon_spatial_gainsB, info->sigma.foveon_spatial_gains_rowsB,
              info->sigma.foveon_spatial_gains_colsB};
  }
}

// A grid of all 1.0 changes nothing and is not used.
bool in_use(const Grid& g) {
  if (!g.values || g.rows == 0 || g.columns == 0) return false;
  const uint64_t cells = uint64_t{g.rows} * g.columns;
  return std::any_of(g.values, g.values + cells, [](float v) { return v != 1.0f; });
}

void apply_grid(uint16_t* plane, const float* gains, uint64_t samples, uint16_t black_level,
                float base_gain) {
  const float black = black_level;
  for (uint64_t i = 0; i < samples; ++i) {
    const uint16_t v = plane[i];
    plane[i] = v <= black_level ? 0 : foveon_sample(base_gain * ((float(v) - black) * gains[i]));
  }
}

void apply_gain(uint16_t* plane, uint64_t samples, uint16_t black, float base_gain) {
  if (base_gain == 1.0f) return;
  const auto offset = static_cast<float>((0.5 - double(black)) * base_gain);
  for (uint64_t i = 0; i < samples; ++i) {
    plane[i] = foveon_sample(base_gain * float(plane[i]) + offset);
  }
}

}  // namespace

void foveon_apply_spatial_gains(_QVImageInfo* info, const FoveonPlanes& planes,
                                const uint16_t black[3]) {
  const uint64_t w = planes.width, h = planes.height;
  if (w == 0 || h == 0) return;
  const float base_gain[3] = {info->sigma.sigma_base_gainR, info->sigma.sigma_base_gainG,
                              info->sigma.sigma_base_gainB};
  std::vector<float> resampled;
  for (int k = 0; k < 3; ++k) {
    if (loader_cancelled(info)) return;
    const Grid grid = grid_of(info, k);
    const bool use_grid = in_use(grid);
    if (use_grid) {
      resampled.resize(w * h);
      const ImageBuffer from{const_cast<float*>(grid.values), grid.rows, grid.columns,
                             int64_t{grid.columns} * 4};
      const ImageBuffer to{resampled.data(), int64_t(h), int64_t(w), int64_t(w) * 4};
      if (scale_planarf(from, to, false) != kImagingNoError) {
        info->error_code = status_code(kLoaderDataError);
        continue;
      }
    }
    uint16_t* plane = planes.plane(k);
    for_each_row_band(int64_t(h), [&](int64_t begin, int64_t end) {
      uint16_t* rows = plane + uint64_t(begin) * w;
      const uint64_t samples = uint64_t(end - begin) * w;
      if (use_grid) {
        apply_grid(rows, resampled.data() + uint64_t(begin) * w, samples, black[k], base_gain[k]);
      } else {
        apply_gain(rows, samples, black[k], base_gain[k]);
      }
    });
  }
}
