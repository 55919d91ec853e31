#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/icc/icc_profile.h"

// Camera colour matrices from maker notes, made into input profiles once the file is open (the
// profile builders sit above the decoder). Kept in the order the notes' tags come in, which is
// the order the profiles are built and replace each other in.
enum class MakerMatrixProfile : uint8_t {
  kOlympusRaw,        // main note 0x1011: "Olympus RAW Profile"
  kOlympusAdapted,    // image processing 0x0200: "Olympus ORF Profile 1" or "2"
  kOlympusUnadapted,  // image processing 0x020E: "Olympus ORF Profile 1A"
  kOlympusRawInfo,    // raw info 0x0240: "Olympus RAW Profile"
  kSamsungColour,     // 0xA030: "Samsung Color 1"
  kSamsungWideGamut,  // 0xA032: "Samsung Color 2 (wide gamut)"
  kCount,
};
struct MakerColourMatrix {
  bool present;
  bool adobe_rgb;  // the matrix maps camera RGB into Adobe RGB (1998), otherwise sRGB
  float m[9];      // row after row
};
inline constexpr size_t kMakerMatrixProfiles = static_cast<size_t>(MakerMatrixProfile::kCount);

// Camera colour: multipliers, camera-to-RGB matrix, the white patch, white balance as shot and
// the camera's presets (ratios, normally green 1), and the input profiles (owned IccProfile).
struct ColourFields {
  float cam_mul[4];
  float pre_mul[4];
  int32_t use_camera_rgb;
  int32_t raw_color;
  float rgb_cam[3][4];
  bool colorspaceIsAdobeRGB;
  int32_t has_white_patch;
  uint16_t white[8][8];
  float camera_red;
  float camera_green;
  float camera_blue;
  float tungsten_temperature;
  float tungsten_red;
  float tungsten_green;
  float tungsten_blue;
  float daylight_temperature;
  float daylight_red;
  float daylight_green;
  float daylight_blue;
  float cloudy_red;
  float cloudy_green;
  float cloudy_blue;
  float flourescent_red;
  float flourescent_green;
  float flourescent_blue;
  float flash_red;
  float flash_green;
  float flash_blue;
  float shade_red;
  float shade_green;
  float shade_blue;
  float auto_red;
  float auto_green;
  float auto_blue;
  float temperature_red;
  float temperature_green;
  float temperature_blue;
  float custom_red;
  float custom_green;
  float custom_blue;
  float bw_red;
  float bw_green;
  float bw_blue;
  float camera_analog_balance_red;
  float camera_analog_balance_green;
  float camera_analog_balance_blue;
  float* embedded_pre_profile_matrix1;
  uint8_t* embedded_icc_profile_data1;
  IccProfile* embedded_icc_profile1;
  float* embedded_pre_profile_matrix2;
  uint8_t* embedded_icc_profile_data2;
  IccProfile* embedded_icc_profile2;
  MakerColourMatrix maker_colour_matrices[kMakerMatrixProfiles];
};
