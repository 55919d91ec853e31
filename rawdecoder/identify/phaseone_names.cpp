/*
 * Settles the name, the white balance and the edge trims of a digital back by matching its model
 * text against prefixes. The three entry points share the image record and must run in order:
 * naming turns spaced or absent models into the short forms the other two match, and the preset
 * step marks some backs achromatic, which the trim step tests first. Longer or more special names
 * stand before the shorter ones they begin with, because the first matching rule decides. The trim
 * step can also move margins and splits, so it must run only once per header.
 */
#include "rawdecoder/identify/phaseone_names.h"

#include <algorithm>
#include <string_view>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/camera_wb_preset_writer.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

struct Rename {
  std::string_view from;
  std::string_view to;
};

// Spaced names of the P backs, longest first: "P 45+" must not become "P45".
constexpr Rename kSpacedPlusModels[] = {{"P 65+", "P65+"}, {"P 40+", "P40+"}, {"P 45+", "P45+"},
                                        {"P 30+", "P30+"}, {"P 25+", "P25+"}, {"P 21+", "P21+"},
                                        {"P 20+", "P20+"}};
constexpr Rename kSpacedModels[] = {
    {"P 45", "P45"}, {"P 30", "P30"}, {"P 25", "P25"}, {"P 21", "P21"}, {"P 20", "P20"}};
constexpr Rename kSpacedHModels[] = {{"H 25", "H25"}, {"H 20", "H20"}, {"H 10", "H10"}};

struct HeightName {
  int32_t raw_height;
  std::string_view model;
};
// Used only when the model is empty. The raw height must match exactly: 4128 rows give "H20",
// while 4129 leave the model empty.
constexpr HeightName kUnnamedBacks[] = {
    {2060, "LightPhase"}, {2682, "H10"}, {4128, "H20"}, {5488, "H25"}};

// The first matching prefix replaces the whole text, not just the prefix: "P 45+ x" becomes
// "P45+". Zeroing the buffer first leaves the copied name terminated, provided each `to` is
// shorter than `model_size`. When nothing matches, the model is left alone and the result is
// false.
bool rename_first(char* model, std::span<const Rename> renames, size_t model_size) {
  for (const Rename& rename : renames) {
    if (!starts_with(model, rename.from)) continue;
    std::fill(model, model + model_size, '\0');
    std::copy(rename.to.begin(), rename.to.end(), model);
    return true;
  }
  return false;
}

bool starts_with_any_of(const char* text, std::initializer_list<std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](std::string_view prefix) { return starts_with(text, prefix); });
}

// The preset sets of the backs: tungsten, daylight, cloudy, fluorescent, flash, shade.
constexpr CameraWbPreset kSetA = {2750,
                                  {1.5f, 1, 3},
                                  5000,
                                  {2.75825f, 1, 1.3473f},
                                  {},
                                  {1, 1.04686f, 2.46859f},
                                  {2.607f, 1, 1.348f},
                                  {}};
constexpr CameraWbPreset kSetB = {2750,
                                  {1, 1.08f, 3.28f},
                                  5000,
                                  {1.3499f, 1, 1.78472f},
                                  {},
                                  {1, 1.08f, 3.82f},
                                  {1.43858f, 1, 1.73652f},
                                  {}};
constexpr CameraWbPreset kSetC = {
    2848, {1.35f, 1, 2.91f}, 5126, {1.71f, 1, 1.71f}, {}, {1.287f, 1, 3.34f}, {2.011f, 1, 1.5f},
    {}};
constexpr CameraWbPreset kSetD = {2750,
                                  {1.575f, 1, 2.537f},
                                  5000,
                                  {2.501f, 1, 1.228f},
                                  {},
                                  {1.63143f, 1, 2.14571f},
                                  {2.462f, 1, 1.319f},
                                  {}};
constexpr CameraWbPreset kSetE = {2750,
                                  {2.011f, 1, 2.54f},
                                  5000,
                                  {3.057f, 1, 1.364f},
                                  {},
                                  {2.05905f, 1, 2.19238f},
                                  {3.016f, 1, 1.462f},
                                  {}};
constexpr CameraWbPreset kSetF = {
    2700, {1, 1.14f, 2.61f}, 5500, {1.32f, 1, 1.46f}, {}, {1, 1.05f, 2.48f}, {1.27f, 1, 1.54f}, {}};
// The tungsten and fluorescent triples start at 0.978 here, so code using the sets cannot count on
// 1 being the smallest value.
constexpr CameraWbPreset kSetG = {2700,
                                  {0.978f, 1.14f, 2.657f},
                                  5500,
                                  {1.291f, 1, 1.486f},
                                  {},
                                  {0.978f, 1.05f, 2.525f},
                                  {1.242f, 1, 1.568f},
                                  {}};
constexpr CameraWbPreset kSetH = {
    3000, {1.7f, 1, 2}, 4300, {2.15f, 1, 1.54f}, {}, {1.72f, 1, 2.23f}, {2.29f, 1, 1.32f}, {}};
constexpr CameraWbPreset kSetI = {
    3000, {1.84f, 1, 2.1f}, 4300, {2.35f, 1, 1.5f}, {}, {1.77f, 1, 2.39f}, {2.62f, 1, 1.25f}, {}};
constexpr CameraWbPreset kSetJ = {
    3000, {1.32f, 1, 2.05f}, 4450, {1.83f, 1, 1.42f}, {}, {1.24f, 1, 2.35f}, {2.06f, 1, 1.17f}, {}};
constexpr CameraWbPreset kSetK = {
    3000, {1.74f, 1, 1.94f}, 4500, {2.48f, 1, 1.31f}, {}, {1.71f, 1, 2.28f}, {2.76f, 1, 1.08f}, {}};
constexpr CameraWbPreset kSetL = {
    3000, {2.22f, 1, 2.15f}, 4400, {2.85f, 1, 1.47f}, {}, {1.97f, 1, 2.54f}, {3.11f, 1, 1.21f}, {}};
// Holds the same triples as kSetL; only the number before the daylight triple differs, 4450
// against 4400, so the two cannot be merged.
constexpr CameraWbPreset kSetM = {
    3000, {2.22f, 1, 2.15f}, 4450, {2.85f, 1, 1.47f}, {}, {1.97f, 1, 2.54f}, {3.11f, 1, 1.21f}, {}};
constexpr CameraWbPreset kSetN = {
    3000, {1.53f, 1, 1.94f}, 5050, {2.16f, 1, 1.31f}, {}, {1.54f, 1, 2.25f}, {2.46f, 1, 1.08f}, {}};
constexpr CameraWbPreset kSetO = {
    3000, {1.62f, 1, 2.13f}, 4400, {2.17f, 1, 1.52f}, {}, {1.61f, 1, 2.36f}, {2.41f, 1, 1.26f}, {}};
constexpr CameraWbPreset kSetP = {
    3000, {1.46f, 1, 2.1f}, 4250, {1.85f, 1, 1.57f}, {}, {1.4f, 1, 2.31f}, {2.04f, 1, 1.31f}, {}};
// From this set on, the cloudy and shade triples are filled too; sets A to P leave them empty.
// This one serves both "H10" and "LightPhase".
constexpr CameraWbPreset kSetQ = {2850,
                                  {1, 1.21883f, 2.03263f},
                                  5000,
                                  {1.26855f, 1, 1.1511f},
                                  {1.37239f, 1, 1.0665f},
                                  {1.2547f, 1, 1.60027f},
                                  {1.35599f, 1, 1.07928f},
                                  {1.49209f, 1.01049f, 1}};
constexpr CameraWbPreset kSetR = {2700,
                                  {1.30647f, 1, 1.64697f},
                                  5000,
                                  {2.09471f, 1, 1.20413f},
                                  {2.16679f, 1, 1.07388f},
                                  {2.10724f, 1, 2.09277f},
                                  {2.15673f, 1, 1.0933f},
                                  {2.31165f, 1.04215f, 1}};
constexpr CameraWbPreset kSetS = {2750,
                                  {1.67746f, 1, 1.32656f},
                                  5000,
                                  {2.66842f, 1, 1.00259f},
                                  {3.02636f, 1.09742f, 1},
                                  {2.68198f, 1, 1.4459f},
                                  {2.96818f, 1.08125f, 1},
                                  {3.39908f, 1.20383f, 1}};

// Pairs a model prefix with one of the sets above. The sets have static storage, so the pointers
// stay valid.
struct PresetRule {
  std::string_view model;
  const CameraWbPreset* preset;
};

// Tried in order after the IQ, Credo and achromatic families.
constexpr PresetRule kPlusRules[] = {
    {"P45+", &kSetH}, {"P30+", &kSetI}, {"P25+", &kSetJ}, {"P21+", &kSetK}};
// Matched against the text after the leading H, so "H25" is looked up as "25" and gets kSetS.
constexpr PresetRule kHRules[] = {{"10", &kSetQ}, {"20", &kSetR}, {"25", &kSetS}};
// Must be tried after the plus rules, or "P45+" would match "P45" here. "P20+" has no plus rule,
// so it takes kSetL through "P20".
constexpr PresetRule kPRules[] = {
    {"P20", &kSetL}, {"P25", &kSetM}, {"P21", &kSetN}, {"P30", &kSetO}, {"P45", &kSetP}};

// Gives null when no prefix matches; for the plus rules, back_preset then goes on to the H and P
// families.
const CameraWbPreset* first_rule(const char* text, std::span<const PresetRule> rules) {
  for (const PresetRule& rule : rules) {
    if (starts_with(text, rule.model)) return rule.preset;
  }
  return nullptr;
}

// Shared by the preset and trim steps. When the flag is set before set_phase_one_trims runs, that
// function sets zero trims.
void mark_achromatic(_QVImageInfo* info) {
  info->phase_one.is_phase_one_achro = true;
  info->samples_per_pixel = 1;
}

// Tries the families from special to general, and the order is part of the rule: "Credo 50" must
// come before "Credo", and the "Achro" and "Trichr" names before "IQ3 100MP", which they begin
// with. The achromatic branch also changes the record before returning null, so this is more than
// a lookup.
const CameraWbPreset* back_preset(_QVImageInfo* info) {
  const char* model = info->metadata.model;
  if (starts_with_any_of(model, {"Credo 50", "IQ3 50", "IQ1 50", "IQ350", "IQ250", "IQ150"})) {
    return &kSetA;
  }
  if (starts_with(model, "Credo")) return &kSetB;
  if (starts_with_any_of(model, {"IQ3 80", "IQ1 80", "IQ380", "IQ280", "IQ180"})) return &kSetC;
  if (starts_with_any_of(model,
                         {"IQ4 150MP Achro", "IQ3 100MP Achro", "IQ2 60MP Achro", "IQ260 Achro"})) {
    mark_achromatic(info);
    return nullptr;
  }
  if (starts_with_any_of(
          model, {"IQ4 100MP Trichr", "IQ4 100MP_NewCF", "IQ3 100MP Trichr", "IQ3 100MP_NewCF"})) {
    return &kSetD;
  }
  if (starts_with_any_of(model, {"IQ4 150MP", "IQ3 100MP"})) return &kSetE;
  if (starts_with_any_of(model, {"IQ3 60", "IQ1 60", "IQ360", "IQ260", "P65+", "IQ160"})) {
    return &kSetF;
  }
  if (starts_with_any_of(model, {"P40+", "IQ140"})) return &kSetG;
  if (const CameraWbPreset* plus = first_rule(model, kPlusRules)) return plus;
  if (model[0] == 'H') return first_rule(model + 1, kHRules);
  if (model[0] == 'P') return first_rule(model, kPRules);
  return starts_with(model, "LightPhase") ? &kSetQ : nullptr;
}

// Leaves the left and right trims at the 8 that set_phase_one_trims wrote beforehand.
void set_vertical_trims(_QVImageInfo* info, int32_t trim) {
  info->geometry.top_trim = trim;
  info->geometry.bottom_trim = trim;
}

// The IQ and newer P backs record their margins two pixels in from the usable area.
void widen_margins(_QVImageInfo* info) {
  // Both margins need room or neither moves: with left 1 and top 10, margins, splits and sizes
  // stay as read, though the trims below are still set.
  if (info->geometry.left_margin >= 2 && info->geometry.top_margin >= 2) {
    // The splits are relative to the margins, so they grow by what the margins lose: margin 12
    // with split 88 becomes 10 with 90, still raw column 100.
    info->geometry.left_margin -= 2;
    info->geometry.top_margin -= 2;
    // Hostile splits wrap rather than overflow.
    info->phase_one.ph1_split_col =
        static_cast<int32_t>(uint32_t(info->phase_one.ph1_split_col) + 2);
    info->phase_one.ph1_split_row =
        static_cast<int32_t>(uint32_t(info->phase_one.ph1_split_row) + 2);
    // Two pixels on each side make four, capped at what the raw image holds past the margin. With
    // raw height 1000, a top margin now 10 and height 988, the sum 992 is cut to 990. The 64-bit
    // arithmetic keeps a huge size from overflowing.
    info->geometry.height = static_cast<int32_t>(
        std::min<int64_t>(int64_t{info->geometry.height} + 4,
                          int64_t{info->geometry.raw_height} - info->geometry.top_margin));
    info->geometry.width = static_cast<int32_t>(
        std::min<int64_t>(int64_t{info->geometry.width} + 4,
                          int64_t{info->geometry.raw_width} - info->geometry.left_margin));
  }
  set_trims(info, 2, 2, 2, 2);
  if (!starts_with(info->metadata.model, "Credo")) info->levels.camera_base_exp = 0.33f;
}

// "P40" and "P65" do not get here, as the caller widens them first. Prefixes cover the plus models
// too, so "P45+" gets the trims of "P45".
void set_p_back_trims(_QVImageInfo* info) {
  const char* model = info->metadata.model;
  if (starts_with(model, "P20")) {
    set_vertical_trims(info, 7);
  } else if (starts_with(model, "P21")) {
    set_trims(info, 9, 9, 10, 10);
  } else if (starts_with(model, "P25")) {
    set_vertical_trims(info, 10);
  } else if (starts_with(model, "P30") || starts_with(model, "P45")) {
    set_trims(info, 15, 15, 16, 16);
  } else {
    set_vertical_trims(info, 8);
  }
}

// Called for names starting with "H2". "H10" takes the caller's last branch, which sets the same
// vertical 8 as the last branch here.
void set_h_back_trims(_QVImageInfo* info) {
  if (starts_with(info->metadata.model, "H20")) {
    set_vertical_trims(info, 7);
  } else if (starts_with(info->metadata.model, "H25")) {
    set_vertical_trims(info, 10);
  } else {
    set_vertical_trims(info, 8);
  }
}

}  // namespace

// Needs raw_height already read, since a back without a model text is named by it. The make can be
// chosen before the renaming because no rename table touches a "Credo" name.
void name_phase_one_back(_QVImageInfo* info) {
  copy_text(info->metadata.make, starts_with(info->metadata.model, "Credo") ? "Leaf" : "Phase One");
  if (!rename_first(info->metadata.model, kSpacedPlusModels, sizeof info->metadata.model)) {
    rename_first(info->metadata.model, kSpacedModels, sizeof info->metadata.model);
  }
  if (info->metadata.model[0] == '\0') {
    for (const HeightName& back : kUnnamedBacks) {
      if (info->geometry.raw_height == back.raw_height) copy_text(info->metadata.model, back.model);
    }
  }
  rename_first(info->metadata.model, kSpacedHModels, sizeof info->metadata.model);
}

// The lookup also does the achromatic marking, so it must run even for backs without a set; a null
// result writes no presets.
void set_phase_one_wb_presets(_QVImageInfo* info) {
  if (const CameraWbPreset* preset = back_preset(info)) write_camera_wb_preset(*preset, info);
}

// The achromatic flag is tested first, so IQ backs marked by the preset step get zero trims and
// keep their margins. The listed IQ names must precede the general 'I' test, which would widen
// them, and "P40" and "P65" the general 'P' test. An empty or unknown model ends with 8 on all
// sides.
void set_phase_one_trims(_QVImageInfo* info) {
  const char* model = info->metadata.model;
  info->geometry.left_trim = 8;
  info->geometry.right_trim = 8;
  if (info->phase_one.is_phase_one_achro) {
    set_trims(info, 0, 0, 0, 0);
  } else if (starts_with_any_of(model, {"IQ3 100", "IQ3100", "IQ3 50", "IQ2 50", "IQ1 50", "IQ350",
                                        "IQ250", "IQ150"})) {
    set_trims(info, 2, 2, 2, 2);
  } else if (model[0] == 'I' || starts_with_any_of(model, {"P40", "P65", "Credo"})) {
    widen_margins(info);
  } else if (starts_with(model, "ACHROMATIC")) {
    // The preset step does not mark this name, so the flag is still clear on the first call; on a
    // second call the first branch would set zero trims instead.
    set_trims(info, 15, 15, 16, 16);
    mark_achromatic(info);
  } else if (model[0] == 'P') {
    set_p_back_trims(info);
  } else if (starts_with(model, "H2")) {
    set_h_back_trims(info);
  } else {
    set_vertical_trims(info, 8);
  }
}
