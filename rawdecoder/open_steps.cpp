/*
 * Works out what identification leaves open in the record: trims, exposure values, final size,
 * exposure offsets and the path of a companion file. The steps communicate through the record, so
 * their order counts. The crop settles the trims, the crop factor is measured over the trimmed
 * area, the floor then raises trims that are too small, and the final size is taken from what
 * remains. Metadata already present is kept, and a missing half of a pair is derived from the
 * other.
 */
#include "rawdecoder/open_steps.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rawdecoder/record/bayer_layouts.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"

namespace {

// The diagonal of a 36 x 24 mm frame, the reference of the crop factor.
constexpr double kFullFrameDiagonalMm = 43.26661530556787;

// Trims of crop mode 1 keep at least 128 pixels of each axis.
constexpr int64_t kUserTrimReserve = 64;

// NaN is sorted out first because std::clamp passes it through, and converting it to an integer is
// undefined. Infinities end at the limits, both of which a double holds exactly.
int32_t clamp_to_int32(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

uint32_t clamp_to_uint32(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<uint32_t>(std::clamp(value, 0.0, double(UINT32_MAX)));
}

// Rounds halves away from zero and clears the lowest bit.
int64_t even_rounded(double value) { return static_cast<int64_t>(std::round(value)) & ~int64_t{1}; }

// Width over height for a mode. An unlisted mode, such as 108, gets the present ratio back, and
// apply_aspect_crop then adds nothing: at height 4001 it computes (4001 - 4000) / 2 = 0.
double aspect_of_mode(int mode, double ratio) {
  switch (mode) {
    case 101:
      return 2.35;
    case 102:
      return 1.85;
    case 103:
      return 16.0 / 9.0;
    case 104:
      return 1.5;
    case 105:
      return 4.0 / 3.0;
    case 106:
      return 1.25;
    case 107:
      return 1.0;
    default:
      return ratio;
  }
}

// Sets all four trims from the recorded crop, whose corner counts from the camera crop's corner,
// not from the raw edge. With raw width 6000, camera trim 16, crop left 1000 and crop width 3000,
// left is 1016 and right 6000 - 4016 = 1984. On false no trim has changed, so apply_raw_crop can
// go on to the requested mode.
bool apply_teleconverter_crop(_QVImageInfo* info) {
  if (!info->fuji.fuji_digi_tc_active || !starts_with_any_case(info->metadata.make, "FUJI") ||
      info->fuji.fuji_digi_tc_crop_left == 0 || info->fuji.fuji_digi_tc_crop_top == 0) {
    return false;
  }
  const int64_t left =
      int64_t{info->fuji.fuji_digi_tc_crop_left} + info->geometry.camera_crop_left_trim;
  const int64_t right = info->geometry.raw_width - (left + info->fuji.fuji_digi_tc_crop_width);
  const int64_t top =
      int64_t{info->fuji.fuji_digi_tc_crop_top} + info->geometry.camera_crop_top_trim;
  const int64_t bottom = info->geometry.raw_height - (top + info->fuji.fuji_digi_tc_crop_height);
  if (right <= 0 || bottom <= 0) return false;
  // right and bottom are positive, so left and top lie inside the raw area.
  info->geometry.left_trim = static_cast<int32_t>(left);
  info->geometry.right_trim = static_cast<int32_t>(right);
  info->geometry.top_trim = static_cast<int32_t>(top);
  info->geometry.bottom_trim = static_cast<int32_t>(bottom);
  return true;
}

// Model "NX1": the near side of each axis is brought to 2 from the far side.
void move_near_trim_to_two(int32_t& near, int32_t& far) {
  // The sum of both trims stays the same, so the image shifts without shrinking: 1 and 3 become 2
  // and 2, as do 0 and 4. The limits on `far` keep it from falling below 2 in exchange.
  if (near == 1 && far >= 3) {
    near = 2;
    far -= 1;
  } else if (near == 0 && far >= 4) {
    near = 2;
    far -= 2;
  }
}

void apply_camera_crop(_QVImageInfo* info, OpenedFile opened) {
  info->geometry.top_trim = std::max(info->geometry.top_trim, info->geometry.camera_crop_top_trim);
  info->geometry.bottom_trim =
      std::max(info->geometry.bottom_trim, info->geometry.camera_crop_bottom_trim);
  info->geometry.left_trim =
      std::max(info->geometry.left_trim, info->geometry.camera_crop_left_trim);
  info->geometry.right_trim =
      std::max(info->geometry.right_trim, info->geometry.camera_crop_right_trim);
  if (opened == OpenedFile::kPlain && strcasecmp(info->metadata.model, "NX1") == 0) {
    move_near_trim_to_two(info->geometry.left_trim, info->geometry.right_trim);
    move_near_trim_to_two(info->geometry.top_trim, info->geometry.bottom_trim);
  }
}

// Cuts the already trimmed area further, equally on two opposite sides. Mode 103 on 6000 x 4000
// wants 16:9 against 1.5, so height goes: 6000 / 1.7778 is 3375, made even 3374, and top and
// bottom each gain 313. Mode 107 cuts width instead, 1000 on the left and on the right.
void apply_aspect_crop(_QVImageInfo* info, int mode) {
  const int64_t width =
      int64_t{info->geometry.raw_width} - info->geometry.left_trim - info->geometry.right_trim;
  const int64_t height =
      int64_t{info->geometry.raw_height} - info->geometry.top_trim - info->geometry.bottom_trim;
  // An empty area has no aspect to keep.
  if (width <= 0 || height <= 0) return;
  const double ratio = double(width) / double(height);
  const double target = aspect_of_mode(mode, ratio);
  if (target >= ratio) {
    const int64_t grow = (height - even_rounded(double(width) / target)) / 2;
    info->geometry.top_trim = static_cast<int32_t>(info->geometry.top_trim + grow);
    info->geometry.bottom_trim = static_cast<int32_t>(info->geometry.bottom_trim + grow);
  } else {
    const int64_t grow = (width - even_rounded(target * double(height))) / 2;
    info->geometry.left_trim = static_cast<int32_t>(info->geometry.left_trim + grow);
    info->geometry.right_trim = static_cast<int32_t>(info->geometry.right_trim + grow);
  }
}

// Length of the unit the focal plane resolution counts per: centimetre, millimetre, micrometre,
// and the inch for any other code, including an unset one.
double millimetres_per_unit(uint16_t units) {
  switch (units) {
    case 3:
      return 10.0;
    case 4:
      return 1.0;
    case 5:
      return 0.001;
    default:
      return 25.4;
  }
}

void complete_crop_factor(_QVImageInfo* info) {
  if (info->metadata.sensorFormatFactor != 0.0f) return;
  const uint32_t* xres = info->metadata.focal_plane_x_resolution;
  const uint32_t* yres = info->metadata.focal_plane_y_resolution;
  if (xres[1] != 0 && yres[1] != 0) {
    const double x = double(xres[0]) / xres[1], y = double(yres[0]) / yres[1];
    const double width =
        double(info->geometry.raw_width) - info->geometry.left_trim - info->geometry.right_trim;
    const double height =
        double(info->geometry.raw_height) - info->geometry.top_trim - info->geometry.bottom_trim;
    if (x > 0 && y > 0 && width > 0 && height > 0) {
      // Pixels divided by pixels per unit give the sensor's sides. An area of 6000 x 4000 at 250
      // per millimetre is 24 x 16 mm, diagonal 28.84, factor 1.5.
      const double diagonal = millimetres_per_unit(info->metadata.focal_plane_units) *
                              std::sqrt(std::pow(width / x, 2) + std::pow(height / y, 2));
      info->metadata.sensorFormatFactor = static_cast<float>(kFullFrameDiagonalMm / diagonal);
    }
    // Both denominators are set here, even if the values are unusable: a zero resolution or an
    // empty area leaves the factor 0 without trying the focal lengths, and
    // complete_exposure_metadata then derives no 35 mm length.
    return;
  }
  // Without a focal length the ratio would be infinite: no factor then.
  const uint32_t* focal = info->metadata.focal_length;
  if (focal[1] != 0 && focal[0] != 0 && info->metadata.focal_length35mm != 0) {
    info->metadata.sensorFormatFactor =
        static_cast<float>(info->metadata.focal_length35mm / (double(focal[0]) / focal[1]));
  } else {
    info->metadata.sensorFormatFactor = 1.0f;
  }
}

}  // namespace

void apply_raw_crop(_QVImageInfo* info, const RawCropRequest& request, OpenedFile opened) {
  // Rotated-layout and EXR-mode frames keep the trims they have, whatever is requested,
  // teleconverter crop included.
  if (info->fuji.fuji_width != 0 || info->fuji.fuji_exr_mode == 1) return;
  if (request.teleconverter && apply_teleconverter_crop(info)) return;
  // The given trims replace the recorded ones, while mode 0 and the aspect modes build on them.
  // Modes 2 to 100 and negative ones match no branch and change nothing.
  if (request.mode == 1) {
    // Half the width less 64 caps each side: at 6000 the cap is 2936, and two full trims leave
    // 128. Below 128 pixels the cap turns negative and so does the trim, until floor_trims raises
    // it.
    const int64_t width_cap = info->geometry.raw_width / 2 - kUserTrimReserve;
    const int64_t height_cap = info->geometry.raw_height / 2 - kUserTrimReserve;
    auto capped = [](int64_t trim, int64_t cap) {
      return static_cast<int32_t>(std::clamp<int64_t>(std::min(trim, cap), INT32_MIN, INT32_MAX));
    };
    info->geometry.left_trim = capped(request.left, width_cap);
    info->geometry.right_trim = capped(request.right, width_cap);
    info->geometry.top_trim = capped(request.top, height_cap);
    info->geometry.bottom_trim = capped(request.bottom, height_cap);
  } else if (request.mode == 0) {
    apply_camera_crop(info, opened);
  } else if (request.mode >= 101) {
    apply_aspect_crop(info, request.mode);
  }
}

void complete_exposure_metadata(_QVImageInfo* info) {
  complete_crop_factor(info);
  const uint32_t* focal = info->metadata.focal_length;
  if (info->metadata.focal_length35mm == 0 && focal[1] != 0 &&
      info->metadata.sensorFormatFactor != 0.0f) {
    // Truncation after adding 0.6 rounds up from a fraction of 0.4: 50 mm at factor 1.5 gives
    // 75.6, stored as 75, and 33 mm gives 50.1, stored as 50.
    const double length = double(focal[0]) / focal[1] * info->metadata.sensorFormatFactor + 0.6;
    info->metadata.focal_length35mm =
        static_cast<uint16_t>(std::clamp(length, 0.0, double(UINT16_MAX)));
  }
  // APEX: Tv = -log2(seconds), Av = 2 log2(f-number).
  if (info->metadata.shutter_speed[1] != 0 && info->metadata.exposure_time[1] == 0) {
    const double tv = double(info->metadata.shutter_speed[0]) / info->metadata.shutter_speed[1];
    // A Tv of 7 is 1/128 s, or 7.8 ms, stored as 8/1000.
    info->metadata.exposure_time[0] = clamp_to_uint32(std::trunc(std::exp2(-tv) * 1000.0 + 0.5));
    info->metadata.exposure_time[1] = 1000;
  } else if (info->metadata.shutter_speed[1] == 0 && info->metadata.exposure_time[1] != 0 &&
             info->metadata.exposure_time[0] != 0) {
    const double seconds =
        double(info->metadata.exposure_time[0]) / info->metadata.exposure_time[1];
    // 1/125 s gives 6.965784, stored in millionths as 6965784/1000000. The zero numerator ruled
    // out above would have an infinite logarithm.
    info->metadata.shutter_speed[0] = clamp_to_int32(std::trunc(-std::log2(seconds) * 1000000.0));
    info->metadata.shutter_speed[1] = 1000000;
  }
  if (info->metadata.aperture[1] != 0 && info->metadata.f_number[1] == 0) {
    const double av = double(info->metadata.aperture[0]) / info->metadata.aperture[1];
    info->metadata.f_number[0] = clamp_to_uint32(std::trunc(std::exp2(av / 2.0) * 1000.0 + 0.5));
    info->metadata.f_number[1] = 1000;
  } else if (info->metadata.aperture[1] == 0 && info->metadata.f_number[1] != 0 &&
             info->metadata.f_number[0] != 0) {
    const double av =
        2.0 * std::log2(double(info->metadata.f_number[0]) / info->metadata.f_number[1]);
    // The aperture is an unsigned rational: lenses faster than f/1 have no value for it.
    if (av >= 0) {
      // f/2.8 gives 2.97085, cut to 2970/1000.
      info->metadata.aperture[0] = clamp_to_uint32(std::trunc(av * 1000.0));
      info->metadata.aperture[1] = 1000;
    }
  }
}

void floor_trims(_QVImageInfo* info) {
  const bool full_image = info->dng.is_dng_full_image || info->sigma.is_foveon ||
                          info->canon.canon_sraw_type || info->phase_one.is_phase_one_achro ||
                          info->no_cfa_used;
  // A DNG's default crop is the file's own word on the image's size, and its Bayer mosaic is
  // demosaiced from the image area mirrored beyond its edges, so no samples are kept around it.
  const bool dng_bayer = info->dng.is_dng && is_2x2_bayer(info->filters);
  // The floor comes after the user's crop, so a request for 0 still ends at kDefaultTrim on
  // ordinary mosaics.
  const int32_t floor = full_image || dng_bayer ? 0 : kDefaultTrim;
  for (int32_t* trim : {&info->geometry.left_trim, &info->geometry.right_trim,
                        &info->geometry.top_trim, &info->geometry.bottom_trim}) {
    *trim = std::max(*trim, floor);
  }
}

bool compute_final_size(_QVImageInfo* info, OpenedFile opened) {
  struct FixedSize {
    int32_t width;
    int32_t final_height;
    int32_t final_width;
  };
  // Rows read width, output height, output width; the height comes before the width. Width 4292
  // with xmag and ymag 1 thus gives 3456 x 2592.
  static constexpr FixedSize kRotatedFujiSizes[] = {
      {2500, 1512, 2012}, {2524, 1524, 2034}, {3232, 1944, 2592}, {3583, 2016, 3024},
      {3584, 2016, 3024}, {3588, 2136, 2848}, {3592, 2136, 2848}, {4292, 2592, 3456},
      {4796, 2880, 3840}, {7680, 3856, 5504}};
  if (info->fuji.fuji_width != 0) {
    info->geometry.final_image_width = info->geometry.final_image_height = 0;
    for (const FixedSize& size : kRotatedFujiSizes) {
      if (size.width != info->geometry.width) continue;
      info->geometry.final_image_width =
          clamp_to_int32(std::trunc(size.final_width * info->geometry.xmag + 0.5));
      info->geometry.final_image_height =
          clamp_to_int32(std::trunc(size.final_height * info->geometry.ymag + 0.5));
      return true;
    }
    return false;
  }
  // A trimmed area that is empty gives an empty size, never a negative one.
  const double width =
      double(info->geometry.width) - info->geometry.left_trim - info->geometry.right_trim;
  const double height =
      double(info->geometry.height) - info->geometry.top_trim - info->geometry.bottom_trim;
  // Adding 0.5 before truncation rounds halves up: 2001 pixels at xmag 0.5 give 1001.
  info->geometry.final_image_width =
      std::max(0, clamp_to_int32(std::trunc(width * info->geometry.xmag + 0.5)));
  info->geometry.final_image_height =
      std::max(0, clamp_to_int32(std::trunc(height * info->geometry.ymag + 0.5)));
  if (opened == OpenedFile::kPackageMember) return true;
  const char* model = info->metadata.model;
  // X10 is compared whole because a prefix test would take in X100 as well; X-S10 is taken out of
  // the X-S1 prefix for the same reason.
  const bool fuji_final_size_model = std::strcmp(model, "X10") == 0 ||
                                     (starts_with(model, "X-S1") && !starts_with(model, "X-S10")) ||
                                     starts_with(model, "XF1");
  // The recorded size counts only when wider than the computed one, and then both dimensions are
  // taken together.
  if (fuji_final_size_model && info->fuji.fuji_final_img_width > info->geometry.final_image_width) {
    info->geometry.final_image_width = info->fuji.fuji_final_img_width;
    info->geometry.final_image_height = info->fuji.fuji_final_img_height;
    return true;
  }
  // From here only EXR mode overrides the size, and a model in neither list keeps the computed
  // one.
  if (info->fuji.fuji_exr_mode != 1) return true;
  static constexpr std::string_view kSmallExrModels[] = {"FinePix S200EXR", "FinePix S205EXR"};
  static constexpr std::string_view kLargeExrModels[] = {
      "FinePix F550EXR", "FinePix F600EXR", "FinePix HS20",    "FinePix F505EXR", "FinePix HS22",
      "FinePix F605EXR", "FinePix F770EXR", "FinePix HS30",    "FinePix F775EXR", "FinePix HS33",
      "FinePix HS35",    "FinePix HS50",    "FinePix F800EXR", "FinePix F900EXR"};
  auto matches = [model](const auto& names) {
    return std::any_of(std::begin(names), std::end(names),
                       [model](std::string_view name) { return starts_with(model, name); });
  };
  if (matches(kSmallExrModels)) {
    info->geometry.final_image_width = 4000;
    info->geometry.final_image_height = 3000;
  } else if (matches(kLargeExrModels)) {
    info->geometry.final_image_width = 4608;
    info->geometry.final_image_height = 3456;
  }
  return true;
}

void set_interpolation_flag(_QVImageInfo* info) {
  const uint32_t filters = info->filters;
  // The filters code alone does not decide: full-image DNG and Foveon data stay out even when it
  // names a Bayer layout.
  info->use_bag_interpolation = (is_2x2_bayer(filters) || filters == kFiltersXTrans) &&
                                !info->dng.is_dng_full_image && !info->sigma.is_foveon;
}

// Order matters: the maker rules set the ISO and highlight offsets, the DNG step takes these out
// of the base exposure, and the last Nikon step comes after that, so its quarter stop is not
// balanced. A D90 DNG at ISO 100 with base 0 and no highlight offset gets ISO offset -1, base +1,
// and finally ISO offset -0.75.
void apply_exposure_corrections(_QVImageInfo* info, OpenedFile opened) {
  const bool plain = opened == OpenedFile::kPlain;
  const uint32_t iso = info->metadata.iso_speed[0];
  const char* model = info->metadata.model;
  if (starts_with_any_case(info->metadata.make, "CANON")) {
    if (starts_with(model, "EOS-1D") || starts_with(model, "EOS 5D") ||
        (plain && starts_with(model, "EOS 6D"))) {
      std::optional<float> stops;
      // ISO 50, 64 and 80 land in the three bands: one, two thirds and one third of a stop below
      // 100. An ISO of 0 counts as the first band; from 100 up there is no correction.
      if (iso <= 59) {
        stops = -1.0f;
      } else if (iso <= 74) {
        stops = -0.6666f;
      } else if (iso <= 99) {
        stops = -0.3333f;
      }
      if (stops)
        info->levels.camera_iso_exp = plain ? info->levels.camera_iso_exp + *stops : *stops;
    }
    if (info->canon.canon_highlight_priority_mode != 0) info->levels.camera_edr_exp = 1.0f;
  }
  const bool nikon = starts_with_any_case(info->metadata.make, "NIKON");
  if (info->dng.is_dng) {
    if (nikon && model[0] == 'D') {
      // The prefix D3 used below also matches these three bodies, so a plain file has to name them
      // to leave them out.
      const bool small_body = plain && (starts_with(model, "D3000") ||
                                        starts_with(model, "D3100") || starts_with(model, "D3200"));
      // D3X goes first, as the D3 prefix below would catch it.
      if (starts_with(model, "D3X")) {
        if (iso < 100) info->levels.camera_iso_exp = -1.0f;
      } else if ((starts_with(model, "D3") || starts_with(model, "D700") ||
                  starts_with(model, "D90")) &&
                 !small_body) {
        if (iso < 120) {
          info->levels.camera_iso_exp = -1.0f;
        } else if (iso < 150) {
          info->levels.camera_iso_exp = -0.6666667f;
        } else if (iso < 160) {
          info->levels.camera_iso_exp = -0.5f;
        } else if (iso < 200) {
          info->levels.camera_iso_exp = -0.33333334f;
        }
      }
    }
    info->levels.camera_base_exp =
        info->levels.camera_base_exp - info->levels.camera_iso_exp - info->levels.camera_edr_exp;
  }
  // D300 as a prefix matches D3000 too, hence the exception for plain files. Files that are not
  // DNG reach this step as well, with whatever ISO offset the record already holds.
  if (info->levels.camera_iso_exp < 0.0f && nikon &&
      (starts_with(model, "D300") || starts_with(model, "D90")) &&
      !(plain && starts_with(model, "D3000"))) {
    info->levels.camera_iso_exp += 0.25f;
  }
}

void place_companion_file_name(_QVImageInfo* info, const char* path) {
  if (info->sinar_br_file_name == nullptr) return;
  // The name comes from the file: it must not lead out of the raw file's folder, and with no
  // folder to look in (a package member) it must not be looked for in the current one.
  const std::string_view name(info->sinar_br_file_name);
  if (path == nullptr || name.find('/') != std::string_view::npos || name == "." || name == "..") {
    release_block(info->sinar_br_file_name);
    return;
  }
  const std::string_view full(path);
  const size_t slash = full.rfind('/');
  // `joined` is a separate copy because replace_text writes to the same text it extends.
  // "/photos/a.raw" and "ref" give "/photos/ref"; a path without a slash adds no folder.
  std::string joined(slash == std::string_view::npos ? std::string_view()
                                                     : full.substr(0, slash + 1));
  joined += info->sinar_br_file_name;
  replace_text(info->sinar_br_file_name, joined);
}
