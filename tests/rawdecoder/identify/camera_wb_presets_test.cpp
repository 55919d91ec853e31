/*
 * Runs set_camera_wb_presets on records that hold little more than a make and a model, and
 * compares the twenty white balance preset fields with expected arrays. The fields are first
 * filled with a marker, so one comparison shows both what was written and what was left alone.
 * preset_fields fixes the order in which fields are filled, read back and listed in the expected
 * arrays, so all three must change together. A parameterised test covers the make and model rules,
 * and separate tests cover repeated calls, odd name buffers and the rest of the record.
 */
#include "rawdecoder/identify/camera_wb_presets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The twenty preset fields in the tables' column order: tungsten kelvin, tungsten R G B,
// daylight kelvin, daylight R G B, then cloudy, fluorescent, flash and shade R G B.
using Presets = std::array<float, 20>;

// None of the expected kelvins or multipliers is negative, so the marker cannot be mistaken for a
// written value. It is exactly representable, which lets it be compared with ==.
constexpr float U = -7.0f;  // what every field holds before the call: "not written"

// Position here gives the index in Presets: 0 and 4 are the kelvins, 11 is fluorescent red. The
// pointers lead into the caller's record and are good only while it lives.
std::array<float*, 20> preset_fields(_QVImageInfo& info) {
  return {&info.colour.tungsten_temperature,
          &info.colour.tungsten_red,
          &info.colour.tungsten_green,
          &info.colour.tungsten_blue,
          &info.colour.daylight_temperature,
          &info.colour.daylight_red,
          &info.colour.daylight_green,
          &info.colour.daylight_blue,
          &info.colour.cloudy_red,
          &info.colour.cloudy_green,
          &info.colour.cloudy_blue,
          &info.colour.flourescent_red,
          &info.colour.flourescent_green,
          &info.colour.flourescent_blue,
          &info.colour.flash_red,
          &info.colour.flash_green,
          &info.colour.flash_blue,
          &info.colour.shade_red,
          &info.colour.shade_green,
          &info.colour.shade_blue};
}

// strncpy stops one byte short of each buffer, so a name that fills it still ends in the zero left
// by make_unique's value-initialisation.
std::unique_ptr<_QVImageInfo> record(const std::string& make, const std::string& model) {
  auto info = std::make_unique<_QVImageInfo>();
  std::strncpy(info->metadata.make, make.c_str(), sizeof(info->metadata.make) - 1);
  std::strncpy(info->metadata.model, model.c_str(), sizeof(info->metadata.model) - 1);
  for (float* field : preset_fields(*info)) *field = U;
  return info;
}

// Copies the values out instead of keeping pointers, so a result taken before a second call still
// shows the state after the first.
Presets presets_of(_QVImageInfo& info) {
  Presets out;
  const auto fields = preset_fields(info);
  for (size_t i = 0; i < out.size(); ++i) out[i] = *fields[i];
  return out;
}

// Each call starts from a new record, so no case can see presets written by an earlier one.
Presets presets_for(const std::string& make, const std::string& model) {
  auto info = record(make, model);
  set_camera_wb_presets(info.get());
  return presets_of(*info);
}

constexpr Presets kUntouched = {U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U};
// Expected when the Nikon make matches but no row supplies multipliers: the two kelvins depend on
// the make alone, and the other eighteen fields keep the marker.
constexpr Presets kNikonTemperaturesOnly = {3000, U, U, U, 5200, U, U, U, U, U,
                                            U,    U, U, U, U,    U, U, U, U, U};

// A few rows of the built-in tables, as the camera makers' values read.
constexpr Presets kNikonD7500 = {
    3000,    1.23759f, 1, 2.24107f, 5200,    2.07998f, 1,        1.30329f, 2.26267f, 1,
    1.1825f, 1.65574f, 1, 1.87371f, 2.0304f, 1,        1.26322f, 2.38272f, 1,        1.09933f};
constexpr Presets kNikonD3000 = {3000,      1.148699f, 1,         2.387431f, 5200,
                                 1.79222f,  1,         1.37204f,  1.962084f, 1,
                                 1.254203f, 1.68412f,  1,         2.117266f, 1.948881f,
                                 1,         1.189369f, 2.277034f, 1,         1.091157f};
constexpr Presets kNikonD5000 = {3000,      1.179825f, 1,         2.098799f, 5200,
                                 1.798812f, 1,         1.309891f, 1.924939f, 1,
                                 1.19132f,  1.645553f, 1,         1.937669f, 1.974997f,
                                 1,         1.152607f, 2.178109f, 1,         1.06053f};
constexpr Presets kNikonD50 = {3000,      1.292374f, 1,         2.44368f,  5200,
                               2.147135f, 1,         1.419662f, 2.292254f, 1,
                               1.268915f, 1.939293f, 1,         2.153666f, 2.409259f,
                               1,         1.30179f,  2.671337f, 1,         1.12659f};
constexpr Presets kNikonD700 = {3000,      1.166693f, 1,         2.319227f, 5200,
                                1.815411f, 1,         1.356992f, 1.952085f, 1,
                                1.219598f, 1.68825f,  1,         2.102526f, 2.037534f,
                                1,         1.172887f, 2.24598f,  1,         1.084575f};
constexpr Presets kNikonD4 = {3000,     1.26244f, 1,        2.44994f, 5200,     2.22022f, 1,
                              1.37825f, 2.42837f, 1,        1.24138f, 1.73894f, 1,        2.03248f,
                              2.15621f, 1,        1.33085f, 2.5719f,  1,        1.14649f};

// The smallest multiplier of each written light is 1, and it need not be green: tungsten has red
// at 1 and green at 1.219. The row has no flash values, so indices 14 to 16 keep the marker.
constexpr Presets kOlympusE10 = {3000,    1,       1.219f, 3.5524f, 5300,    1.4531f, 1,
                                 1.5781f, 1.6016f, 1,      1.3984f, 1.4063f, 1,       2.4922f,
                                 U,       U,       U,      1.7266f, 1,       1.2734f};
// Here shade is scaled to blue, giving 2.1057, 1.0407, 1, while tungsten is scaled to red. A
// mix-up of columns would therefore show.
constexpr Presets kOlympusE1 = {3000,    1,       1.0323f, 2.1694f, 5300,    1.6719f, 1,
                                1.2109f, 1.8047f, 1,       1.1094f, 2.0547f, 1,       1.7813f,
                                U,       U,       U,       2.1057f, 1.0407f, 1};
// Unlike the other Olympus rows here this one also carries flash values, so all twenty fields are
// written.
constexpr Presets kOlympusEP = {3000,      1.089844f, 1,         2.53125f,  5300,
                                1.851562f, 1,         1.359375f, 2.054688f, 1,
                                1.222656f, 1.71875f,  1,         1.929688f, 2.039062f,
                                1,         1.21875f,  2.242188f, 1,         1.054688f};
constexpr Presets kOlympusE3 = {3000,      1.0625f,   1, 2.859375f, 5300,      1.84375f, 1,
                                1.488281f, 2.027344f, 1, 1.34375f,  1.707031f, 1,        2.222656f,
                                U,         U,         U, 2.21875f,  1,         1.15625f};
constexpr Presets kOlympusCompact = {3000,    1.1172f, 1, 2.9453f, 5300,    2.0391f, 1,
                                     1.4688f, 2.1133f, 1, 1.3594f, 1.8398f, 1,       2.043f,
                                     U,       U,       U, 2.5078f, 1,       1.1133f};

constexpr Presets kLeicaM8 = {2500,  1.16f, 1, 2.03f, 5200,  2.01f, 1,     1.27f, 2.14f, 1,
                              1.17f, 1.66f, 1, 2.07f, 2.16f, 1,     1.18f, 2.2f,  1,     1.11f};
// The tungsten kelvin is 2800 against 2500 for the row above, so within this make the temperatures
// come from the row and not from the make as they do for Nikon.
constexpr Presets kLeicaR = {2800,       1,          1.0688187f, 2.5244646f, 5200,
                             1.4172398f, 1,          1.2691264f, 1.4897012f, 1,
                             1.1419963f, 1.0272669f, 1,          2.0873642f, 1.5218818f,
                             1,          1.0883641f, 1.5476502f, 1,          1.0389006f};

// Leaf rows carry no kelvins and no cloudy or shade values; only tungsten, daylight, fluorescent
// and flash multipliers are written, twelve fields in all.
constexpr Presets kLeafAptusII5 = {U,          1, 1.3790404f, 2.531757f, U, 1.0588121f, 1,
                                   1.2584883f, U, U,          U,         1, 1.1670465f, 2.1687849f,
                                   1.0714146f, 1, 1.3094877f, U,         U, U};
// Flash repeats the daylight multipliers, 1.3015689, 1, 1.4722314. In the row above the two lights
// differ, which tells their columns apart.
constexpr Presets kLeafAptusII8 = {U,          1, 1.1347032f, 2.6906419f, U, 1.3015689f, 1,
                                   1.4722314f, U, U,          U,          1, 1.0518992f, 2.684261f,
                                   1.3015689f, 1, 1.4722314f, U,          U, U};

// Only the two kelvins stay unwritten. Cloudy and flash share the multipliers 2.247785, 1,
// 1.64094.
constexpr Presets kEpsonRD1 = {U,         1.328617f, 1,         3.145135f, U,
                               2.139156f, 1,         1.750336f, 2.247785f, 1,
                               1.64094f,  2.423263f, 1,         2.693877f, 2.247785f,
                               1,         1.64094f,  2.565316f, 1,         1.401636f};
// Green is the fixed 1 in this row even where another channel is smaller: tungsten red is 0.87975.
// Code that reads the presets cannot count on 1 being the minimum.
constexpr Presets kMamiyaZD = {
    3200,     0.87975f, 1, 1.7641f, 5200,     1.19646f, 1,        1.32986f,   1.2785699f, 1,
    1.23487f, 1.0557f,  1, 1.4927f, 1.23165f, 1,        1.28915f, 1.4075999f, 1,          1.11274f};

constexpr Presets kPhaseOneH10 = {2850,      1,         1.21883f,  2.03263f,  5000,
                                  1.268546f, 1,         1.1511f,   1.372391f, 1,
                                  1.066502f, 1.254695f, 1,         1.600265f, 1.355993f,
                                  1,         1.079283f, 1.492092f, 1.010492f, 1};
// Both kelvins are written, but cloudy (8 to 10) and shade (17 to 19) keep the marker.
constexpr Presets kPhaseOneP20 = {2550, 2.16f, 1, 1.9f, 4400,  2.94f, 1,     1.2f, U, U,
                                  U,    1.8f,  1, 2.3f, 2.82f, 1,     1.21f, U,    U, U};

// Cloudy and shade blue fall below green, to 0.949951 and 0.809937, so multipliers under 1 must
// pass through unchanged.
constexpr Presets kPentaxK10D = {2800,      1,         1,         2.559937f, 5000,
                                 1.660156f, 1,         1.069946f, 1.777344f, 1,
                                 0.949951f, 1.597656f, 1,         1.48999f,  1.664062f,
                                 1,         1.049927f, 1.96875f,  1,         0.809937f};
constexpr Presets kSonyA100 = {2800,      1.058594f, 1,         3.800781f, 5500,
                               1.714844f, 1,         1.796875f, 1.820312f, 1,
                               1.585938f, 1.695312f, 1,         2.96875f,  1.828125f,
                               1,         1.703125f, 2.002344f, 1,         1.459062f};
// Shade equals that of the row above, so the other lights and not shade tell the two Sony rows
// apart.
constexpr Presets kSonyA700 = {2800,      1.335938f, 1,         2.625f,    5500,
                               2.089844f, 1,         1.503906f, 2.238281f, 1,
                               1.382812f, 1.867188f, 1,         2.175781f, 2.261719f,
                               1,         1.332031f, 2.002344f, 1,         1.459062f};

// The expected array covers all twenty fields, so a case that should leave some of them alone must
// say so with the marker.
struct WbCase {
  const char* make;
  const char* model;
  Presets expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WbCase. Without it a failing case would be shown as raw bytes instead of make and model.
void PrintTo(const WbCase& c, std::ostream* os) {
  *os << '"' << c.make << "\" / \"" << c.model << '"';
}

class CameraWbPresets : public ::testing::TestWithParam<WbCase> {};

// Floats are compared exactly. That works because the values are expected to be stored as they
// stand in the tables; any arithmetic on the way could change the last bit.
TEST_P(CameraWbPresets, WritesTheMatchingRow) {
  EXPECT_EQ(presets_for(GetParam().make, GetParam().model), GetParam().expected);
}

// Many of these names begin with another row's name, so the order of the search decides the
// result. "NIKON D600" starts with "NIKON D60" but must get the D7500 values, and "NIKON D500"
// starts with "NIKON D50" but must get no multipliers. A new row needs the same care about shorter
// names it would be caught by.
INSTANTIATE_TEST_SUITE_P(
    Nikon, CameraWbPresets,
    ::testing::Values(
        WbCase{"NIKON CORPORATION", "NIKON D7500", kNikonD7500},
        WbCase{"NIKON CORPORATION", "nikon z 6_2", kNikonD7500},  // any case
        WbCase{"NIKON CORPORATION", "NIKON D600", kNikonD7500},   // before "NIKON D60"
        WbCase{"NIKON CORPORATION", "NIKON D60", kNikonD3000},
        WbCase{"NIKON CORPORATION", "NIKON D5000", kNikonD5000},  // before "NIKON D500" and "D50"
        WbCase{"NIKON CORPORATION", "NIKON D500", kNikonTemperaturesOnly},
        WbCase{"NIKON CORPORATION", "Nikon D500", kNikonTemperaturesOnly},
        WbCase{"NIKON CORPORATION", "NIKON D50", kNikonD50},
        WbCase{"NIKON CORPORATION", "nikon d5", kNikonTemperaturesOnly},
        WbCase{"NIKON CORPORATION", "NIKON D3", kNikonD700},  // after the longer D3 names
        WbCase{"NIKON CORPORATION", "NIKON Df", kNikonD4},    // last row
        WbCase{"NIKON CORPORATION", "nikon d7000", kNikonTemperaturesOnly},  // case-sensitive
        WbCase{"NIKON CORPORATION", "COOLPIX P7800", kNikonTemperaturesOnly},
        WbCase{"NIKON CORPORATION", "NIKON D", kNikonTemperaturesOnly},  // shorter than any name
        WbCase{"Nikon", "NIKON D7500", kUntouched}),                     // make is case-sensitive
    [](const auto& param_info) { return std::to_string(param_info.index); });

TEST(CameraWbPresetsNikon, NinetyAndFiveThousandDifferOnlyInFluorescentRed) {
  Presets d90 = presets_for("NIKON CORPORATION", "NIKON D90");
  // Index 11 is fluorescent red. The two cameras differ there by one in the sixth decimal,
  // 1.645552 against 1.645553, which is still several float steps, so == tells them apart. Once it
  // is replaced, the other nineteen values must match as they are.
  EXPECT_EQ(d90[11], 1.645552f);
  d90[11] = 1.645553f;
  EXPECT_EQ(d90, kNikonD5000);
}

TEST(CameraWbPresetsNikon, UnnamedModelKeepsItsMultipliers) {
  auto info = record("NIKON CORPORATION", "E990");
  // A multiplier that is already in the record, and not the marker, has to survive a call that
  // writes only the kelvins.
  info->colour.daylight_red = 2.5f;
  set_camera_wb_presets(info.get());
  EXPECT_EQ(info->colour.tungsten_temperature, 3000);
  EXPECT_EQ(info->colour.daylight_temperature, 5200);
  EXPECT_EQ(info->colour.daylight_red, 2.5f);
  EXPECT_EQ(info->colour.shade_red, U);
}

// Prefixes matter here too: "E-10" must not end at "E-1", nor "E-30" at "E-3". The generator at
// the end names cases by index, since GoogleTest allows only letters, digits and underscores in
// test names and these models hold spaces and hyphens.
INSTANTIATE_TEST_SUITE_P(
    Olympus, CameraWbPresets,
    ::testing::Values(WbCase{"OLYMPUS IMAGING CORP.", "E-10", kOlympusE10},
                      WbCase{"OLYMPUS IMAGING CORP.", "E-1", kOlympusE1},
                      WbCase{"OLYMPUS CORPORATION", "E-30", kOlympusEP},  // not the "E-3" row
                      WbCase{"OLYMPUS CORPORATION", "E-3", kOlympusE3},
                      WbCase{"OLYMPUS CORPORATION", "E-5", kOlympusE3},
                      WbCase{"OM Digital Solutions", "OM-1", kOlympusEP},
                      WbCase{"OM DIGITAL SOLUTIONS", "E-PL10", kOlympusEP},  // make in any case
                      WbCase{"OLYMPUS OPTICAL CO.,LTD", "C5050Z", kOlympusCompact},
                      WbCase{"OLYMPUS IMAGING CORP.", "SP570UZ", kOlympusCompact},
                      WbCase{"OLYMPUS IMAGING CORP.", "C", kOlympusCompact},  // last rule
                      WbCase{"OLYMPUS IMAGING CORP.", "SH-2", kUntouched},
                      WbCase{"OLYMPUS IMAGING CORP.", "XZ-1", kUntouched},
                      WbCase{"OLYMPUS IMAGING CORP.", "e-10", kUntouched},
                      // A make block without a matching model does not fall through.
                      WbCase{"OLYMPUS IMAGING CORP.", "MAMIYA ZD", kUntouched}),
    [](const auto& param_info) { return std::to_string(param_info.index); });

// A model name that works elsewhere gives nothing under a make with rules of its own: "PENTAX
// K10D" stays unwritten for Leica, as "MAMIYA ZD" does for Epson. With an empty make the Mamiya
// model is matched by itself, in either case.
INSTANTIATE_TEST_SUITE_P(
    LeicaLeafEpsonMamiya, CameraWbPresets,
    ::testing::Values(
        WbCase{"Leica Camera AG", "M8 Digital Camera", kLeicaM8},
        WbCase{"LEICA", "R9 - Digital Back DMR", kLeicaR}, WbCase{"Leica Camera AG", "R8", kLeicaR},
        WbCase{"Leica Camera AG", "M9 Digital Camera", kUntouched},
        WbCase{"Leica Camera AG", "m8", kUntouched},
        WbCase{"Leica Camera AG", "PENTAX K10D", kUntouched},
        WbCase{"Leica Camera AG", "DSLR-A100", kUntouched},
        WbCase{"Leaf", "Aptus-II 5", kLeafAptusII5},  // first rule
        WbCase{"Leaf", "Aptus-II 10R", kLeafAptusII8},
        WbCase{"Leaf", "Valeo 22", kLeafAptusII5},  // last rule
        WbCase{"LEAF", "Aptus-II 5", kUntouched}, WbCase{"SEIKO EPSON CORP.", "R-D1s", kEpsonRD1},
        WbCase{"EPSON", "R-D1", kEpsonRD1}, WbCase{"SEIKO EPSON CORP.", "R-D2", kUntouched},
        WbCase{"SEIKO EPSON CORP.", "MAMIYA ZD", kUntouched},
        WbCase{"Mamiya-OP Co.,Ltd.", "MAMIYA ZD", kMamiyaZD}, WbCase{"", "mamiya zd", kMamiyaZD},
        WbCase{"Phase One", "MAMIYA ZD", kMamiyaZD},  // ahead of the Phase One rules
        WbCase{"Canon", "Canon EOS 5D", kUntouched}),
    [](const auto& param_info) { return std::to_string(param_info.index); });

// "PENTAX K10D" gets its row under its own make but not under Phase One, whose rules end the
// search even when none of them fits. The Samsung and K-x names lead to the same values as the
// K10D.
INSTANTIATE_TEST_SUITE_P(
    PhaseOneAndModelOnly, CameraWbPresets,
    ::testing::Values(
        WbCase{"Phase One", "H10", kPhaseOneH10}, WbCase{"Phase One", "P25+", kPhaseOneP20},
        WbCase{"Phase One", "LightPhase", kPhaseOneH10},  // last rule
        WbCase{"Phase One", "IQ180", kUntouched}, WbCase{"Phase One", "PENTAX K10D", kUntouched},
        WbCase{"PENTAX Corporation", "PENTAX K10D", kPentaxK10D},
        WbCase{"SAMSUNG TECHWIN", "samsung gx10", kPentaxK10D},
        WbCase{"PENTAX", "pentax k-x", kPentaxK10D}, WbCase{"SONY", "DSLR-A100", kSonyA100},
        WbCase{"SONY", "DSLR-A700", kSonyA700},  // last rule
        WbCase{"SONY", "DSLR-A900", kUntouched}, WbCase{"SONY", "ILCE-7M3", kUntouched}),
    [](const auto& param_info) { return std::to_string(param_info.index); });

TEST(CameraWbPresetsRecord, FailedDngWithClearedNamesGetsNothing) {
  // After a failed DNG identification only the first byte of make and model is cleared.
  for (const auto& [make, model] :
       {std::pair{"NIKON CORPORATION", "NIKON D90"}, std::pair{"Leica", "M8"},
        std::pair{"Mamiya", "MAMIYA ZD"}, std::pair{"PENTAX", "PENTAX K10D"}}) {
    auto info = record(make, model);
    // The rest of the old name stays in the buffer behind the zero, for example "IKON
    // CORPORATION". A comparison that ran on past the terminator could still find a model there
    // and write presets.
    info->metadata.make[0] = 0;
    info->metadata.model[0] = 0;
    set_camera_wb_presets(info.get());
    EXPECT_EQ(presets_of(*info), kUntouched) << make << " / " << model;
  }
}

TEST(CameraWbPresetsRecord, CallingTwiceLeavesTheSameValues) {
  auto info = record("OLYMPUS IMAGING CORP.", "E-1");
  set_camera_wb_presets(info.get());
  // A copy of the values, so the second call cannot alter what it is compared with.
  const Presets once = presets_of(*info);
  set_camera_wb_presets(info.get());
  EXPECT_EQ(presets_of(*info), once);
  EXPECT_EQ(once, kOlympusE1);
}

TEST(CameraWbPresetsRecord, TouchesNothingButThePresets) {
  auto info = record("NIKON CORPORATION", "NIKON D7500");
  // Nonzero values in neighbouring colour fields, so that clearing them by mistake would show in
  // the comparison.
  info->colour.camera_red = 1.5f;
  info->colour.auto_red = 2.5f;
  auto before = std::make_unique<_QVImageInfo>();
  // memcpy also carries over padding bytes, which an assignment need not do; the memcmp over the
  // whole record below depends on them being equal.
  std::memcpy(before.get(), info.get(), sizeof(_QVImageInfo));
  set_camera_wb_presets(info.get());
  // The presets are meant to differ, so they are set to 0 in both records. Any difference that
  // remains lies outside the twenty fields.
  for (float* field : preset_fields(*before)) *field = 0;
  for (float* field : preset_fields(*info)) *field = 0;
  EXPECT_EQ(std::memcmp(before.get(), info.get(), sizeof(_QVImageInfo)), 0);
}

TEST(CameraWbPresetsRecord, UnterminatedNamesAreComparedWithinTheirBuffers) {
  auto info = record("", "");
  // Neither buffer holds a zero byte after this, so a search that relied on a terminator would run
  // into the fields behind it. The make still begins with OLYMPUS and the model with C, which is
  // enough for the compact camera row.
  std::memset(info->metadata.make, 'X', sizeof(info->metadata.make));
  std::memcpy(info->metadata.make, "OLYMPUS", 7);
  std::memset(info->metadata.model, 'C', sizeof(info->metadata.model));
  set_camera_wb_presets(info.get());
  EXPECT_EQ(presets_of(*info), kOlympusCompact);
  // A null record must be accepted; returning without a crash is the whole check.
  set_camera_wb_presets(nullptr);
}

}  // namespace
