#include "engine/foveon_develop.h"

#include <algorithm>
#include <cmath>

#include "develop/foveon/foveon_interpolation.h"
#include "engine/processing_codes.h"
#include "engine/processing_parameters.h"
#include "rawdecoder/record/image_info.h"

int foveonDevelop(_QVImageInfo* info, uint16_t* out, const ProcessingParameters& p) {
  const NoiseReductionStage& nr = p.noiseReduction;
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float* matrix = info->sigma.foveon_cam_to_XYZ ? info->sigma.foveon_cam_to_XYZ : kIdentity;
  FoveonNoiseArguments args;
  if (nr.nrType != 0) {
    args.early_strength = std::isfinite(nr.nrEarlyStage)
                              ? static_cast<int32_t>(std::clamp(nr.nrEarlyStage, -1e6f, 1e6f))
                              : 0;
    args.hot_dead_enabled = nr.nrHotDeadFilterEnabled;
    args.hot_threshold = nr.nrHotThreshold;
    args.dead_threshold = nr.nrDeadThreshold;
    args.pattern_filter = nr.nrPatternFilterEnabled;
  }
  if (p.usingSigmaMonochrome) {
    if (info->sigma.sigma_monochromeV2) {
      args.soft_look =
          p.demosaic.demosaicType == kDemosaicSigmaMonochromeAlternate || nr.nrSoftLookEnabled;
      return foveon_interpolate_mono_v2(info, out, matrix, args);
    }
    return foveon_interpolate_mono_v1(info, out, matrix, args);
  }
  args.soft_look = nr.nrType != 0 && nr.nrSoftLookEnabled;
  const float wb[3] = {info->colour.auto_red, info->colour.auto_green, info->colour.auto_blue};
  return foveon_interpolate_color(info, out, matrix, args, wb);
}
