#include "demosaic/demosaic_dispatch.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

#include "demosaic/band_driver.h"
#include "demosaic/demosaic_methods.h"
#include "demosaic/dual_pixel_merge.h"
#include "demosaic/exr_interleave.h"
#include "demosaic/hifi_bw_demosaic.h"
#include "demosaic/hifi_demosaic.h"
#include "demosaic/legacy_vng.h"
#include "demosaic/mono_sensor_demosaic.h"
#include "demosaic/supersampled_sharpen.h"
#include "demosaic/v2_demosaic.h"
#include "demosaic/v3_mono_demosaic.h"
#include "demosaic/v3_v4_demosaic.h"
#include "demosaic/xtrans_demosaic.h"
#include "platform/dispatch/cpu_count.h"

namespace {

int64_t trimmed_width(const _QVImageInfo& info) {
  return int64_t{info.geometry.width} - info.geometry.left_trim - info.geometry.right_trim;
}

int64_t trimmed_height(const _QVImageInfo& info) {
  return int64_t{info.geometry.height} - info.geometry.top_trim - info.geometry.bottom_trim;
}

// The plane and the output buffer (sizes in bytes) must hold what the main path reads and
// writes, and the trims must leave an image.
bool buffers_fit(const _QVImageInfo& info) {
  if (info.geometry.width <= 0 || info.geometry.height <= 0 || info.geometry.left_trim < 0 ||
      info.geometry.right_trim < 0 || info.geometry.top_trim < 0 || info.geometry.bottom_trim < 0) {
    return false;
  }
  const int64_t width = trimmed_width(info);
  const int64_t height = trimmed_height(info);
  if (width <= 0 || height <= 0) return false;
  const uint64_t plane_bytes = uint64_t(info.geometry.width) * uint64_t(info.geometry.height) * 2;
  const uint64_t output_bytes = uint64_t(width) * uint64_t(height) * 6;
  return info.cfa_pix_size >= plane_bytes && info.img_pix_size >= output_bytes;
}

// v2 clips its estimates to the 16-bit range, not to the file's white level.
constexpr uint16_t kV2WhiteLevel = 65535;

int thread_count() {
  return static_cast<int>(std::clamp<int64_t>(dispatch::active_cpu_count(), 1, INT_MAX));
}

// The white level as the 16-bit drivers take it; levels beyond the range saturate.
uint16_t white_level(int32_t final_maximum) {
  return static_cast<uint16_t>(std::clamp(final_maximum, 0, 65535));
}

using BayerDriver = int (*)(const uint16_t* cfa, int width, int height, int row_bytes,
                            uint16_t* out, int left_trim, int right_trim, int top_trim,
                            int bottom_trim, uint32_t filters, uint16_t white, int threads);
using BayerDriverWithBlack = int (*)(const uint16_t* cfa, int width, int height, int row_bytes,
                                     uint16_t* out, int left_trim, int right_trim, int top_trim,
                                     int bottom_trim, uint32_t filters, uint16_t black,
                                     uint16_t white, int threads);
using BayerDriverBlackLast = int (*)(const uint16_t* cfa, int width, int height, int row_bytes,
                                     uint16_t* out, int left_trim, int right_trim, int top_trim,
                                     int bottom_trim, uint32_t filters, uint16_t white,
                                     int threads, int black);

int row_bytes(const _QVImageInfo& info) {
  return static_cast<int>(std::min<int64_t>(int64_t{info.geometry.width} * 2, INT_MAX));
}

int call_driver(const _QVImageInfo& info, BayerDriver driver, const uint16_t* cfa, uint16_t white) {
  return driver(cfa, info.geometry.width, info.geometry.height, row_bytes(info), info.img_pix,
                info.geometry.left_trim, info.geometry.right_trim, info.geometry.top_trim,
                info.geometry.bottom_trim, info.filters, white, thread_count());
}

int call_driver(const _QVImageInfo& info, BayerDriver driver, const uint16_t* cfa) {
  return call_driver(info, driver, cfa, white_level(info.levels.final_maximum));
}

int call_driver(const _QVImageInfo& info, BayerDriverWithBlack driver, const uint16_t* cfa) {
  return driver(cfa, info.geometry.width, info.geometry.height, row_bytes(info), info.img_pix,
                info.geometry.left_trim, info.geometry.right_trim, info.geometry.top_trim,
                info.geometry.bottom_trim, info.filters, white_level(info.levels.final_black),
                white_level(info.levels.final_maximum), thread_count());
}

int call_driver(const _QVImageInfo& info, BayerDriverBlackLast driver, const uint16_t* cfa) {
  return driver(cfa, info.geometry.width, info.geometry.height, row_bytes(info), info.img_pix,
                info.geometry.left_trim, info.geometry.right_trim, info.geometry.top_trim,
                info.geometry.bottom_trim, info.filters, white_level(info.levels.final_maximum),
                thread_count(), info.levels.final_black);
}

// Runs the method's driver on `cfa`.
int run_bayer_driver(const _QVImageInfo& info, BayerMethod method, const uint16_t* cfa, int code) {
  switch (method) {
    case BayerMethod::kHifi:
      break;
    case BayerMethod::kV2:
      return call_driver(info, demosaic_v2, cfa, kV2WhiteLevel);
    case BayerMethod::kV3DetailPlus:
      return call_driver(info, demosaic_v3_detail_plus, cfa);
    case BayerMethod::kV3Standard:
      return call_driver(info, demosaic_v3_standard, cfa);
    case BayerMethod::kV3Smooth:
      return call_driver(info, demosaic_v3_smooth, cfa);
    case BayerMethod::kV3Ultimate:
      return call_driver(info, demosaic_v3_ultimate, cfa);
    case BayerMethod::kV4DetailPlus:
      return call_driver(info, demosaic_v4_detail_plus, cfa);
    case BayerMethod::kV4Smoother:
      return call_driver(info, demosaic_v4_smoother, cfa);
    case BayerMethod::kV3MonoDetailPlus:
      return call_driver(info, demosaic_v3_mono_detail_plus, cfa);
    case BayerMethod::kV3Mono:
      return call_driver(info, demosaic_v3_mono, cfa);
    case BayerMethod::kV3MonoSmooth:
      return call_driver(info, demosaic_v3_mono_smooth, cfa);
    case BayerMethod::kHifiBw:
      return demosaic_hifi_bw(cfa, info.geometry.width, info.geometry.height, row_bytes(info),
                              info.img_pix, info.geometry.left_trim, info.geometry.right_trim,
                              info.geometry.top_trim, info.geometry.bottom_trim, info.filters,
                              white_level(info.levels.final_maximum), thread_count(), code);
    case BayerMethod::kCopyMonoSensor:
      return call_driver(info, copy_mono_sensor, cfa);
    case BayerMethod::kCopyMonoSensorPlus:
      return call_driver(info, copy_mono_sensor_plus, cfa);
    case BayerMethod::kLegatoMono:
      return call_driver(info, demosaic_legato_mono, cfa);
  }
  return call_driver(info, demosaic_hifi, cfa);
}

int run_bayer(_QVImageInfo* info, int code) {
  const BayerRoute route = bayer_route_for_code(code);
  const demosaic_band_job area =
      make_band_job(info->geometry.width, info->geometry.height, info->geometry.left_trim,
                    info->geometry.right_trim, info->geometry.top_trim, info->geometry.bottom_trim,
                    info->filters);
  if (area.rows <= 0 || area.inner_width <= 0) return status_code(kStatusUnusableInput);
  const uint16_t* cfa = info->cfa_pix;
  std::vector<uint16_t> merged;  // the dynamic-range merge of both frames
  if (info->canon.data_offset_canon_dual_pixel > 0 && route.plane != DualPixelPlane::kMain) {
    // The dual-pixel frame has the main plane's size.
    if (!info->cfa_pix_canon_dual_pixel) return status_code(kStatusOutOfMemory);
    cfa = info->cfa_pix_canon_dual_pixel;
    if (route.plane == DualPixelPlane::kMerged) {
      merged = merge_dual_pixel_frames({info->cfa_pix, info->cfa_pix_canon_dual_pixel,
                                        info->geometry.width, info->geometry.height,
                                        white_level(info->levels.final_maximum),
                                        white_level(info->levels.final_black), info->filters});
      cfa = merged.data();
    }
  }
  if (run_bayer_driver(*info, route.method, cfa, code) != 0) return status_code(kStatusOutOfMemory);
  if (!merged.empty()) info->canon.using_canon_dual_pixel_edr = info->error_code == 0;
  // A supersampled composite is sharpened once demosaiced.
  if (info->olympus.isOlympusSupersampled &&
      call_driver(*info, sharpen_supersampled_rgb, cfa) != 0) {
    return status_code(kStatusOutOfMemory);
  }
  return status_code(kStatusSuccess);
}

// Images the 2x2 and X-Trans drivers do not take: Foveon, CFA-free and other patterns.
int run_legacy_path(_QVImageInfo* info, int code) {
  if (info->sigma.is_foveon != 0) {
    // The engine's own Foveon processing reads the code.
    if (!info->image) return status_code(kStatusOutOfMemory);
    info->demosaicType = code;
    return status_code(kStatusSuccess);
  }
  if (info->no_cfa_used != 0) return status_code(kStatusSuccess);
  if (!info->cfa_pix || !info->image) return status_code(kStatusOutOfMemory);
  // The image holds width x height pixels as the load buffers allocate it.
  if (info->geometry.width <= 0 || info->geometry.height <= 0 ||
      info->cfa_pix_size < uint64_t(info->geometry.width) * uint64_t(info->geometry.height) * 2) {
    return status_code(kStatusUnusableInput);
  }
  demosaic_legacy_vng(info);
  info->demosaicType = code;
  return status_code(kStatusSuccess);
}

int dispatch_record(_QVImageInfo* info, int code) {
  if (info->use_bag_interpolation == 0) return run_legacy_path(info, code);
  if (!info->cfa_pix || !info->img_pix) return status_code(kStatusOutOfMemory);
  if (!buffers_fit(*info)) return status_code(kStatusUnusableInput);
  int status = status_code(kStatusSuccess);
  if (info->fuji.is_fuji_xtrans) {
    status = demosaic_xtrans(info, xtrans_method_for_code(code));
  } else if (info->phase_one.is_phase_one_achro) {
    // An achromatic back's samples are grey already.
    call_driver(*info, copy_mono_sensor, info->cfa_pix);
  } else {
    status = run_bayer(info, code);
  }
  if (status != kStatusSuccess) return status;
  const ExrRowOrder order = exr_row_order(info->load_raw);
  if (order != ExrRowOrder::kNone) {
    status =
        interleave_exr_exposures(info->img_pix, trimmed_height(*info), 3 * trimmed_width(*info),
                                 info->geometry.top_trim, info->geometry.bottom_trim, order);
    if (status != kStatusSuccess) return status;
  }
  info->demosaicType = code;
  return status_code(kStatusSuccess);
}

}  // namespace

int demosaic_dispatch(_QVImageInfo* info, int code) {
  if (!info) return status_code(kStatusUnusableInput);
  info->demosaicType = -1;
  info->canon.using_canon_dual_pixel_edr = false;
  try {
    return dispatch_record(info, code);
  } catch (const std::exception&) {
    return status_code(kStatusOutOfMemory);  // only allocations throw here
  }
}
