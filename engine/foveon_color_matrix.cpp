#include "engine/foveon_color_matrix.h"

#include <cstring>

#include "engine/processing_codes.h"
#include "platform/imaging/matrix3.h"
#include "rawdecoder/record/image_info.h"

namespace {

using Mat = float[9];

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kBradfordCones[9] = {0.8951f, 0.2664f, -0.1614f, -0.7502f, 1.7135f,
                                     0.0367f, 0.0389f, -0.0685f, 1.0296f};
constexpr float kBradfordConesInverse[9] = {0.986993f, -0.147054f, 0.159963f, 0.432305f, 0.51836f,
                                            0.049291f, -0.008529f, 0.040043f, 0.968487f};
// Linear ProPhoto RGB to XYZ (D50).
constexpr float kProPhotoToXyz[9] = {0.797675f, 0.135192f, 0.031353f, 0.288040f, 0.711874f,
                                     0.000086f, 0.0f,      0.0f,      0.825210f};
// Linear sRGB to XYZ (D65) and back.
constexpr float kSrgbToXyz[9] = {0.412424f, 0.357579f, 0.180464f, 0.212656f, 0.715158f,
                                 0.072186f, 0.019332f, 0.119193f, 0.950444f};
constexpr float kXyzToSrgb[9] = {3.24071f,  -1.53726f, -0.498571f, -0.969258f, 1.87599f,
                                 0.041556f, 0.055635f, -0.203996f, 1.05707f};
// The white-balance matrices' white, and the adaptation from it to (1, 1, 1).
constexpr float kBalanceWhite[3] = {0.95f, 1.0f, 1.08f};
constexpr float kBalanceWhiteToUnit[9] = {1.0493065f,  0.0267002f, -0.021797f,
                                          0.0386519f,  0.9727698f, -0.0087868f,
                                          -0.0021041f, 0.0021321f, 0.9258026f};
constexpr float kCameraWhiteX = 0.950467f;
constexpr float kCameraWhiteZ = 1.0889693f;
constexpr float kMerrillWhiteY = 1.0197182f;
constexpr float kCameraWhiteY = 0.9999996f;
// The gains path scales red and blue towards the balance matrices' white.
constexpr double kGainsPathRed = 1.08;
constexpr double kGainsPathBlue = 0.95;

enum class Preset { None, Daylight, Cloudy, Tungsten, Fluorescent, Flash, Shade, Auto, Custom };

// EXIF light sources that name a preset.
constexpr uint16_t kLightCustom = 0;
constexpr uint16_t kLightDaylight = 1;
constexpr uint16_t kLightFluorescent = 2;
constexpr uint16_t kLightTungsten = 3;
constexpr uint16_t kLightFlash = 4;
constexpr uint16_t kLightCloudy = 10;
constexpr uint16_t kLightShade = 11;
constexpr uint16_t kExifWhiteBalanceAuto = 0;

struct PresetData {
  const float* matrix;
  const float* balance;  // white-balance matrix; none for auto and custom
  float gains[3];
};

Preset asShotPreset(const _QVImageInfo& info) {
  if (info.metadata.white_balance == kExifWhiteBalanceAuto) return Preset::Auto;
  switch (info.metadata.light_source) {
    case kLightCustom:
      return Preset::Custom;
    case kLightDaylight:
      return Preset::Daylight;
    case kLightFluorescent:
      return Preset::Fluorescent;
    case kLightTungsten:
      return Preset::Tungsten;
    case kLightFlash:
      return Preset::Flash;
    case kLightCloudy:
      return Preset::Cloudy;
    case kLightShade:
      return Preset::Shade;
    default:
      return Preset::None;
  }
}

Preset chosenPreset(const _QVImageInfo& info, int32_t white_balance_type) {
  switch (white_balance_type) {
    case kWhiteBalanceAsShot:
      return asShotPreset(info);
    case kWhiteBalanceAutomatic:
      return Preset::Auto;
    case kWhiteBalanceDaylight:
      return Preset::Daylight;
    case kWhiteBalanceCloudy:
      return Preset::Cloudy;
    case kWhiteBalanceTungsten:
      return Preset::Tungsten;
    case kWhiteBalanceFluorescent:
      return Preset::Fluorescent;
    case kWhiteBalanceFlash:
      return Preset::Flash;
    case kWhiteBalanceShade:
      return Preset::Shade;
    default:
      return Preset::None;
  }
}

PresetData presetData(const _QVImageInfo& i, Preset preset) {
  switch (preset) {
    case Preset::Daylight:
      return {i.sigma.foveon_matrix_sunlight,
              i.sigma.foveon_wb_matrix_sunlight,
              {i.colour.daylight_red, i.colour.daylight_green, i.colour.daylight_blue}};
    case Preset::Cloudy:
      return {i.sigma.foveon_matrix_overcast,
              i.sigma.foveon_wb_matrix_overcast,
              {i.colour.cloudy_red, i.colour.cloudy_green, i.colour.cloudy_blue}};
    case Preset::Tungsten:
      return {i.sigma.foveon_matrix_incandescent,
              i.sigma.foveon_wb_matrix_incandescent,
              {i.colour.tungsten_red, i.colour.tungsten_green, i.colour.tungsten_blue}};
    case Preset::Fluorescent:
      return {i.sigma.foveon_matrix_fluorescent,
              i.sigma.foveon_wb_matrix_fluorescent,
              {i.colour.flourescent_red, i.colour.flourescent_green, i.colour.flourescent_blue}};
    case Preset::Flash:
      return {i.sigma.foveon_matrix_flash,
              i.sigma.foveon_wb_matrix_flash,
              {i.colour.flash_red, i.colour.flash_green, i.colour.flash_blue}};
    case Preset::Shade:
      return {i.sigma.foveon_matrix_shade,
              i.sigma.foveon_wb_matrix_shade,
              {i.colour.shade_red, i.colour.shade_green, i.colour.shade_blue}};
    case Preset::Auto:
      return {i.sigma.foveon_matrix_auto,
              nullptr,
              {i.colour.auto_red, i.colour.auto_green, i.colour.auto_blue}};
    case Preset::Custom:
      return {i.sigma.foveon_matrix_custom,
              nullptr,
              {i.colour.custom_red, i.colour.custom_green, i.colour.custom_blue}};
    case Preset::None:
      break;
  }
  return {nullptr, nullptr, {0, 0, 0}};
}

// m = m, then `next` (next x m).
void then(float* m, const float* next) { mat3_multiply(m, next, m); }

void copy(float* out, const float* m) { std::memcpy(out, m, sizeof(Mat)); }

void diagonal(float* out, float a, float b, float c) {
  const float d[9] = {a, 0, 0, 0, b, 0, 0, 0, c};
  copy(out, d);
}

bool unitDiagonal(const float* m) { return m[0] == 1.0f && m[4] == 1.0f && m[8] == 1.0f; }

bool gainsPositive(const float* g) { return g[0] > 0 && g[1] > 0 && g[2] > 0; }

// The later cameras of the DP Merrill line have a camera white of their own.
float cameraWhiteY(const char* model) {
  for (const char* prefix : {"DP1 M", "DP2 M", "DP3 M"})
    if (std::strncmp(model, prefix, 5) == 0) return kMerrillWhiteY;
  return kCameraWhiteY;
}

// The camera's master matrices: C stands before a white-balance matrix, D before the scaled
// gains of auto and custom. Both stay the identity when the file has a sunlight colour matrix.
void masterMatrices(const _QVImageInfo& info, float q, float* c, float* d) {
  copy(c, kIdentity);
  copy(d, kIdentity);
  if (info.sigma.foveon_matrix_sunlight) return;
  const float* master =
      info.sigma.foveon_cam_to_XYZ_master ? info.sigma.foveon_cam_to_XYZ_master : kIdentity;
  copy(c, master);
  copy(d, master);
  const float* sunlight = info.sigma.foveon_wb_matrix_sunlight;
  if (sunlight && !unitDiagonal(master)) {
    Mat inverse;
    mat3_invert(sunlight, inverse);
    then(c, inverse);
    if (!unitDiagonal(c)) {
      Mat adaptation;
      mat3_bradford_adaptation(adaptation, 1, 1, 1, kCameraWhiteX, q, kCameraWhiteZ);
      then(d, sunlight);
      then(d, adaptation);
    }
  }
  then(d, kXyzToSrgb);
}

}  // namespace

void mat3_bradford_adaptation(float* out, float xs, float ys, float zs, float xd, float yd,
                              float zd) {
  const float* k = kBradfordCones;
  Mat scaled;
  for (int r = 0; r < 3; ++r) {
    const float source = k[3 * r] * xs + k[3 * r + 1] * ys + k[3 * r + 2] * zs;
    const float destination = k[3 * r] * xd + k[3 * r + 1] * yd + k[3 * r + 2] * zd;
    const float gain = destination / source;
    for (int c = 0; c < 3; ++c) scaled[3 * r + c] = gain * k[3 * r + c];
  }
  mat3_multiply(scaled, kBradfordConesInverse, out);
}

Matrix3 foveonColorMatrix(const _QVImageInfo& info, const ProcessingParameters& p) {
  Matrix3 kernel{1, 0, 0, 0, 1, 0, 0, 0, 1};
  if (p.usingSigmaMonochrome) return kernel;
  const bool embedded = p.usingEmbeddedProfile;
  Mat pro_photo_inverse;
  mat3_invert(kProPhotoToXyz, pro_photo_inverse);
  const float* pp = kProPhotoToXyz;
  const float target[3] = {embedded ? 1.0f : pp[0] + pp[1] + pp[2],
                           embedded ? 1.0f : pp[3] + pp[4] + pp[5],
                           embedded ? 1.0f : pp[6] + pp[7] + pp[8]};
  const float q = cameraWhiteY(info.metadata.model);
  Mat c, d;
  masterMatrices(info, q, c, d);

  const Preset preset = chosenPreset(info, p.whiteBalance.whiteBalanceType);
  const PresetData data = presetData(info, preset);
  const bool gains = gainsPositive(data.gains);
  Mat m, step;
  mat3_invert(info.sigma.foveon_cam_to_XYZ ? info.sigma.foveon_cam_to_XYZ : kIdentity, m);
  const auto to_target = [&](float xs, float ys, float zs) {
    mat3_bradford_adaptation(step, xs, ys, zs, target[0], target[1], target[2]);
    then(m, step);
  };
  if (data.matrix && gains) {
    diagonal(step, data.gains[0], data.gains[1], data.gains[2]);
    then(m, step);
    then(m, data.matrix);
    then(m, kSrgbToXyz);
    to_target(kCameraWhiteX, q, kCameraWhiteZ);
  } else if ((preset == Preset::Auto || preset == Preset::Custom) && gains) {
    then(m, d);
    diagonal(step, static_cast<float>(kGainsPathRed * data.gains[0]), data.gains[1],
             static_cast<float>(kGainsPathBlue * data.gains[2]));
    then(m, step);
    then(m, kSrgbToXyz);
    to_target(kCameraWhiteX, q, kCameraWhiteZ);
  } else if (data.balance) {
    then(m, c);
    then(m, data.balance);
    if (embedded) {
      then(m, kBalanceWhiteToUnit);
    } else {
      to_target(kBalanceWhite[0], kBalanceWhite[1], kBalanceWhite[2]);
    }
  } else {
    diagonal(m, p.redMultiplier, p.greenMultiplier, p.blueMultiplier);
    if (!embedded) to_target(1, 1, 1);
  }
  if (!embedded) then(m, pro_photo_inverse);
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) kernel[size_t(3 * col + r)] = m[3 * r + col];
  return kernel;
}

void foveonCoreSettings(core_strip_job& job, const _QVImageInfo& info,
                          const ProcessingParameters& p) {
  job.matrix = foveonColorMatrix(info, p);
  for (float& multiplier : job.multipliers) multiplier = 1.0f;
  job.foveon = 1;
  if (p.usingSigmaMonochrome) job.highlightCorrection = 0;
}
