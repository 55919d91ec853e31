#include "rawdecoder/identify/x3f_colour_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/imaging/matrix3.h"
#include "rawdecoder/identify/linear_input_profile.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"

namespace {

using Matrix = std::array<float, 9>;

// Adapts the master matrix.
constexpr Matrix kMasterAdaptation = {1.0502628f,  0.0270741f, -0.0232766f,
                                      0.0390591f,  0.9729635f, -0.0092654f,
                                      -0.0024111f, 0.0026556f, 0.9179398f};
// Linear sRGB to XYZ, adapted: the sunlight matrix's output space to XYZ.
constexpr Matrix kSunlightToXyz = {0.4384730f, 0.3921567f, 0.1693710f, 0.2228408f, 0.7086806f,
                                   0.0684779f, 0.0173167f, 0.1104504f, 0.8722331f};
constexpr Matrix kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The Bradford cone matrix, its inverse, and the cone response of D50.
constexpr Matrix kBradford = {0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f,
                              0.0367f, 0.0389f, -0.0685f, 1.0296f};
constexpr Matrix kBradfordInverse = {0.986993f, -0.147054f, 0.159963f, 0.432305f, 0.51836f,
                                     0.049291f, -0.008529f, 0.040043f, 0.968487f};
constexpr Matrix kD50Cones = {0.996215f, 0, 0, 0, 1.020431f, 0, 0, 0, 0.818335f};

constexpr float kSigmaDaylightTemperature = 5500;
constexpr float kSigmaTungstenTemperature = 2800;
constexpr int32_t kTrimShift = 4;

// ISO to exposure offset where the camera's rule gives one; other speeds keep the default.
struct SigmaIsoStep {
  uint32_t iso;
  float gain;
  float exposure;
};

struct GainTable {
  float default_gain;
  std::optional<float> default_exposure;  // none: left as it was
  std::span<const SigmaIsoStep> steps;
};

constexpr SigmaIsoStep kT1[] = {{50, 4, -0.5f}, {100, 4, 0},  {200, 4, 0},  {400, 4, 0},
                                {800, 4, 1},    {1600, 8, 2}, {3200, 16, 3}};
constexpr SigmaIsoStep kT2[] = {{50, 4, -1},  {100, 4, 0},   {200, 8, 1},  {400, 8, 2},
                                {800, 16, 3}, {1600, 16, 4}, {3200, 16, 5}};
constexpr SigmaIsoStep kT3[] = {{100, 4, 0},   {200, 8, 1},       {400, 8, 2},      {800, 16, 3},
                                {1600, 16, 4}, {3200, 32, 4.66f}, {6400, 32, 5.66f}};
constexpr SigmaIsoStep kT4[] = {
    {100, 4, 0},       {125, 4, 0.33f},   {160, 4, 0.66f},   {200, 8, 1},       {250, 8, 1.33f},
    {320, 8, 1.6f},    {400, 8, 2},       {500, 8, 2.33f},   {640, 8, 2.66f},   {800, 16, 3},
    {1000, 16, 3.33f}, {1250, 16, 3.66f}, {1600, 16, 4},     {2000, 16, 4.33f}, {2500, 16, 4.66f},
    {3200, 32, 4.66f}, {4000, 32, 5},     {5000, 32, 5.33f}, {6400, 32, 5.66f}};

// Multiplies the gains by the table's gain for the ISO and sets the exposure offset.
void apply_gain_table(_QVImageInfo* info, const GainTable& table) {
  const uint32_t iso = info->metadata.iso_speed[0];
  float gain = table.default_gain;
  std::optional<float> exposure = table.default_exposure;
  for (const SigmaIsoStep& step : table.steps) {
    if (step.iso == iso) {
      gain = step.gain;
      exposure = step.exposure;
    }
  }
  if (exposure) info->levels.camera_iso_exp = *exposure;
  for (float* g : {&info->sigma.sigma_dp_base_gain, &info->sigma.sigma_base_gainR,
                   &info->sigma.sigma_base_gainG, &info->sigma.sigma_base_gainB}) {
    *g *= gain;
  }
}

std::array<float, 3> base_gains(const _QVImageInfo* info) {
  return {info->sigma.sigma_base_gainR, info->sigma.sigma_base_gainG, info->sigma.sigma_base_gainB};
}

void set_levels(uint16_t (&levels)[3], uint16_t value) { std::fill_n(levels, 3, value); }

// Saturation per channel from a level times the base gain, capped at the 16-bit range.
void saturation_from(_QVImageInfo* info, const std::array<double, 3>& level) {
  const std::array<float, 3> gain = base_gains(info);
  for (int c = 0; c < 3; ++c) {
    info->sigma.foveon_full_sat[c] =
        static_cast<uint16_t>(std::clamp(std::trunc(level[c] * gain[c]), 0.0, 65535.0));
  }
}

void set_maximum(_QVImageInfo* info, int32_t maximum) {
  info->levels.maximum = maximum;
  info->levels.final_maximum = maximum;
}

int32_t smallest_saturation(const _QVImageInfo* info) {
  return *std::min_element(std::begin(info->sigma.foveon_full_sat),
                           std::end(info->sigma.foveon_full_sat));
}

int32_t largest_saturation(const _QVImageInfo* info) {
  return *std::max_element(std::begin(info->sigma.foveon_full_sat),
                           std::end(info->sigma.foveon_full_sat));
}

void clear_black(_QVImageInfo* info) {
  set_levels(info->sigma.foveon_black, 0);
  info->levels.black = 0;
  info->levels.final_black = 0;
}

void merrill_rule(_QVImageInfo* info) {
  info->sigma.sigma_monochromeV2 = true;
  info->sigma.sigma_highight_correct_on_load = true;
  info->sigma.is_sigma_sd1 = 1;
  const uint32_t iso = info->metadata.iso_speed[0];
  const double s = iso < 200 ? 2250 : iso < 800 ? 2549.375 : 2540;
  set_levels(info->sigma.foveon_max_out, iso < 200 ? 3600 : iso < 800 ? 4079 : 4064);
  set_levels(info->sigma.foveon_raw_sat, iso < 200 ? 3060 : iso < 800 ? 3752 : 3738);
  info->sigma.foveon_black[0] = info->sigma.foveon_black[1] = info->sigma.foveon_black[2] = 0;
  apply_gain_table(info, {4, std::nullopt, kT4});
  clear_black(info);
  saturation_from(info, {s, s, s});
  set_maximum(info, smallest_saturation(info));
}

// The SD15 group's and the DP1 / DP2's saturation: output range less black, times the gain.
void output_range_saturation(_QVImageInfo* info) {
  std::array<double, 3> range{};
  for (int c = 0; c < 3; ++c) {
    range[c] = double(info->sigma.foveon_max_out[c]) - double(info->sigma.foveon_black[c]);
  }
  saturation_from(info, range);
  set_maximum(info, largest_saturation(info));
}

struct HorizontalTrims {
  int32_t left, right;
};

void model_rules(_QVImageInfo* info, HorizontalTrims remembered) {
  const uint32_t iso = info->metadata.iso_speed[0];
  const auto restore_trims = [&] {
    info->geometry.left_trim = remembered.left;
    info->geometry.right_trim = remembered.right;
  };
  const char* model = info->metadata.model;
  if (starts_with(model, "SIGMA DP2 Merrill") || starts_with(model, "SIGMA DP1 Merrill") ||
      starts_with(model, "SIGMA DP3 Merrill")) {
    const char which = model[8];
    const bool low = iso < 200;
    info->levels.camera_base_exp = which == '1'   ? (low ? 0.2f : 0.4f)
                                   : which == '2' ? (low ? 0.0f : 0.17f)
                                                  : (low ? 0.3f : 0.5f);
    merrill_rule(info);
    restore_trims();
  } else if (starts_with(model, "SIGMA SD9") || starts_with(model, "SIGMA SD10")) {
    set_levels(info->sigma.foveon_black, 0);
    set_levels(info->sigma.foveon_full_sat, 7404);
    clear_black(info);
    set_maximum(info, 32760);
    info->levels.camera_base_exp = 0;
    info->levels.camera_iso_exp = iso == 200 ? 1 : iso == 400 ? 2 : iso == 800 ? 3 : 0;
    info->sigma.sigma_dp_base_gain = 1;
    restore_trims();
  } else if (starts_with(model, "SIGMA SD14")) {
    info->levels.camera_base_exp = 0;
    constexpr uint32_t kSpeeds[] = {100, 200, 400, 800, 1600};
    info->levels.camera_iso_exp = 0;
    for (size_t i = 0; i < std::size(kSpeeds); ++i) {
      if (iso == kSpeeds[i]) info->levels.camera_iso_exp = float(i + 1);
    }
    apply_gain_table(info, {2, std::nullopt, {}});
    const bool measured =
        std::none_of(std::begin(info->sigma.foveon_max_out), std::end(info->sigma.foveon_max_out),
                     [](uint16_t v) { return v == 0; });
    if (!measured) set_levels(info->sigma.foveon_raw_sat, 3055);
    const double l = *std::max_element(std::begin(info->sigma.foveon_raw_sat),
                                       std::end(info->sigma.foveon_raw_sat));
    saturation_from(info, {2 * l, 2 * l, 2 * l});
    set_maximum(info, 2 * smallest_saturation(info));
  } else if (starts_with(model, "SIGMA SD15") || starts_with(model, "SIGMA DP1X") ||
             starts_with(model, "SIGMA DP2X")) {
    apply_gain_table(info, {4, 2.0f, kT1});
    output_range_saturation(info);
    if (iso == 50 && starts_with(model, "SIGMA DP")) {
      info->levels.camera_iso_exp -= 0.5849625f;
      for (float* g : {&info->sigma.sigma_base_gainR, &info->sigma.sigma_base_gainG,
                       &info->sigma.sigma_base_gainB})
        *g *= 1.5f;
    }
    if (starts_with(model, "SIGMA SD15") || starts_with(model, "SIGMA DP1X")) {
      info->levels.camera_base_exp = 0.5f;
    }
  } else if (starts_with(model, "SIGMA DP1") || starts_with(model, "SIGMA DP2")) {
    apply_gain_table(info, {4, 2.0f, kT2});
    output_range_saturation(info);
    info->levels.camera_base_exp = 0;
  } else if (starts_with(model, "SIGMA SD1")) {
    info->sigma.is_sigma_sd1 = 1;
    set_levels(info->sigma.foveon_max_out, 4079);
    set_levels(info->sigma.foveon_raw_sat, 3752);
    apply_gain_table(info, {4, std::nullopt, kT3});
    clear_black(info);
    saturation_from(info, {2528.98, 2528.98, 2528.98});
    set_maximum(info, smallest_saturation(info));
    restore_trims();
  }
}

struct LabelPreset {
  std::string_view prefix;
  uint16_t light_source;
  float ColourFields::*red;
  float ColourFields::*green;
  float ColourFields::*blue;
};

constexpr uint16_t kLightUnchanged = 0xFFFF;
constexpr LabelPreset kLabelPresets[] = {
    {"Tung", 3, &ColourFields::tungsten_red, &ColourFields::tungsten_green,
     &ColourFields::tungsten_blue},
    {"Inca", 3, &ColourFields::tungsten_red, &ColourFields::tungsten_green,
     &ColourFields::tungsten_blue},
    {"Sunl", 1, &ColourFields::daylight_red, &ColourFields::daylight_green,
     &ColourFields::daylight_blue},
    {"Dayl", 1, &ColourFields::daylight_red, &ColourFields::daylight_green,
     &ColourFields::daylight_blue},
    {"Shad", 11, &ColourFields::shade_red, &ColourFields::shade_green, &ColourFields::shade_blue},
    {"Fluo", 2, &ColourFields::flourescent_red, &ColourFields::flourescent_green,
     &ColourFields::flourescent_blue},
    {"Over", 10, &ColourFields::cloudy_red, &ColourFields::cloudy_green,
     &ColourFields::cloudy_blue},
    {"Flas", 4, &ColourFields::flash_red, &ColourFields::flash_green, &ColourFields::flash_blue},
    {"Auto", kLightUnchanged, &ColourFields::auto_red, &ColourFields::auto_green,
     &ColourFields::auto_blue},
    {"Cust", kLightUnchanged, &ColourFields::custom_red, &ColourFields::custom_green,
     &ColourFields::custom_blue},
};

void as_shot_preset(_QVImageInfo* info, std::string_view label) {
  info->metadata.light_source = 0;
  info->metadata.white_balance = 1;
  for (const LabelPreset& p : kLabelPresets) {
    if (!label.starts_with(p.prefix)) continue;
    if (p.light_source != kLightUnchanged) info->metadata.light_source = p.light_source;
    if (p.prefix == "Auto") info->metadata.white_balance = 0;
    info->colour.camera_red = info->colour.*p.red;
    info->colour.camera_green = info->colour.*p.green;
    info->colour.camera_blue = info->colour.*p.blue;
    return;
  }
}

// An input profile with the rows of `primaries` as red, green and blue (XYZ), white D50, into
// `slot`; the slot keeps what it held when the profile cannot be built.
void store_profile(IccProfile*& slot, const char* name, const Matrix& primaries) {
  const auto row = [&](int r) {
    return cmsCIEXYZ{primaries[size_t(3 * r)], primaries[size_t(3 * r + 1)],
                     primaries[size_t(3 * r + 2)]};
  };
  if (IccProfileHandle profile =
          build_linear_input_profile(name, row(0), row(1), row(2), kInputProfileWhite))
    replace_profile(slot, std::move(profile));
}

// The two input profiles offered for Foveon images: the camera's extended gamut (its white
// adapted to D50) and the monochrome one, each after an identity matrix.
void embedded_profiles(_QVImageInfo* info) {
  Matrix cones{}, gamut{};
  mat3_multiply(kBradford.data(), kD50Cones.data(), cones.data());
  mat3_multiply(cones.data(), kBradfordInverse.data(), gamut.data());
  replace_padded_copy(info->colour.embedded_pre_profile_matrix1, std::span<const float>(kIdentity));
  store_profile(info->colour.embedded_icc_profile1, "Sigma Color+ Ext Gamut", gamut);
  replace_padded_copy(info->colour.embedded_pre_profile_matrix2, std::span<const float>(kIdentity));
  store_profile(info->colour.embedded_icc_profile2, "Sigma XDR Monochrome",
                {float(kInputProfileWhite.X), 0, 0, 0, float(kInputProfileWhite.Y), 0, 0, 0,
                 float(kInputProfileWhite.Z)});
}

bool camera_to_xyz(_QVImageInfo* info) {
  const float* sunlight = info->sigma.foveon_matrix_sunlight;
  if (!sunlight) {
    if (info->sigma.foveon_cam_to_XYZ && info->sigma.foveon_cam_to_XYZ_master) {
      mat3_multiply(info->sigma.foveon_cam_to_XYZ_master, kMasterAdaptation.data(),
                    info->sigma.foveon_cam_to_XYZ);
    }
    return true;
  }
  if (!info->sigma.foveon_cam_to_XYZ) {
    if (!replace_padded_copy(info->sigma.foveon_cam_to_XYZ, std::span<const float>(kIdentity)) ||
        !replace_padded_copy(info->sigma.foveon_cam_to_XYZ_master,
                             std::span<const float>(kIdentity))) {
      info->error_code = status_code(kStatusOutOfMemory);
      return false;
    }
  }
  mat3_multiply(sunlight, kSunlightToXyz.data(), info->sigma.foveon_cam_to_XYZ);
  mat3_scale_columns(info->sigma.foveon_cam_to_XYZ, info->colour.daylight_red,
                     info->colour.daylight_green, info->colour.daylight_blue);
  return true;
}

}  // namespace

bool x3f_colour_setup(_QVImageInfo* info, const X3fGainFactors& f, bool metadata_read,
                      std::string_view white_balance_label) {
  if (metadata_read) embedded_profiles(info);
  if (!camera_to_xyz(info)) return false;
  info->sigma.sigma_base_gainR = f.sensor_adjustment[0] * f.temperature[0] * f.f_number[0];
  info->sigma.sigma_base_gainG = f.sensor_adjustment[1] * f.temperature[1] * f.f_number[1];
  info->sigma.sigma_base_gainB = f.sensor_adjustment[2] * f.temperature[2] * f.f_number[2];
  info->sigma.sigma_dp_base_gain = 1;
  info->levels.camera_base_exp = 0;
  const uint32_t iso = info->metadata.iso_speed[0];
  info->levels.camera_iso_exp = iso == 200    ? 1
                                : iso == 400  ? 2
                                : iso == 800  ? 3
                                : iso == 1600 ? 2
                                : iso == 3200 ? 3
                                              : 0;
  const HorizontalTrims remembered{info->geometry.left_trim, info->geometry.right_trim};
  info->geometry.left_trim -= kTrimShift;
  info->geometry.right_trim += kTrimShift;
  info->sigma.is_foveon = 1;
  info->sigma.is_sigma_sd1 = 0;
  info->sigma.sigma_new_style_processing = false;
  info->sigma.sigma_monochromeV2 = true;
  info->sigma.sigma_highight_correct_on_load = true;
  info->colour.daylight_temperature = kSigmaDaylightTemperature;
  info->colour.tungsten_temperature = kSigmaTungstenTemperature;
  model_rules(info, remembered);
  as_shot_preset(info, white_balance_label);
  return true;
}
