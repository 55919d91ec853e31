/*
 * Corrects names, levels, trims and preview orientation in the record of a DNG, mostly by matching
 * prefixes of its make and model against small tables. The make rules pick one branch by the first
 * prefix that fits, and the naming step fills make and model from the unique camera model when
 * both are empty. The functions share nothing but the record they edit in place. Several rules
 * read a name and then overwrite it, so the order of the copies inside them matters.
 */
#include "rawdecoder/identify/dng_camera_rules.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "rawdecoder/identify/hasselblad_identification.h"
#include "rawdecoder/identify/leaf_identification.h"
#include "rawdecoder/record/camera_names.h"

namespace {

struct FormatFactor {
  std::string_view model;
  float factor;
};

// Entries are prefixes and the first hit wins, so "X-T3" also covers a model such as "X-T30". An
// entry with another factor must stand before any shorter prefix that would catch its model.
constexpr FormatFactor kFujiFormatFactors[] = {
    {"X-E5", 1.5f},  {"X100VI", 1.5f},  {"X-T5", 1.5f},   {"X-H2", 1.5f},   {"X-T4", 1.5f},
    {"X-E4", 1.5f},  {"X-S10", 1.5f},   {"X-M5", 1.5f},   {"X-S20", 1.5f},  {"X-Pro3", 1.5f},
    {"X-T3", 1.5f},  {"X-H1", 1.5f},    {"X-Pro2", 1.5f}, {"X-T2", 1.5f},   {"X100F", 1.5f},
    {"X100V", 1.5f}, {"X-E3", 1.5f},    {"X100T", 1.5f},  {"X100S", 1.5f},  {"X-E2", 1.5f},
    {"X-T1", 1.5f},  {"X70", 1.5f},     {"X-E1", 1.5f},   {"X-Pro1", 1.5f}, {"X-M1", 1.5f},
    {"X30", 3.9f},   {"X20", 3.9f},     {"XQ1", 3.9f},    {"XQ2", 3.9f},    {"GFX100", 0.8f},
    {"GFX50", 0.8f}, {"GFX 100", 0.8f}, {"GFX 50", 0.8f},
};

// Phase One model names written with a blank after the letter ("P 45+" for "P45+").
constexpr std::string_view kSpacedPhaseOneModels[] = {
    "H 25",  "H 20",  "H 10", "P 65+", "P 40+", "P 45+", "P 30+", "P 25+",
    "P 21+", "P 20+", "P 45", "P 30",  "P 25",  "P 21",  "P 20",
};

struct EastmanName {
  std::string_view model_prefix;
  std::string_view full_model;
  std::string_view model;
};

constexpr EastmanName kEastmanNames[] = {
    {"KODAK EASYSHARE Z1015 IS", "Kodak Z1015 IS", "Z1015 IS"},
    {"KODAK EasyShare Z980", "Kodak Z980", "Z980"},
    {"KODAK EasyShare Z981", "Kodak Z981", "Z981"},
    {"KODAK P712", "Kodak P712", "P712"},
    {"KODAK P880", "Kodak P880", "P880"},
    {"KODAK P850", "Kodak P850", "P850"},
};

struct CanonSettingsName {
  uint32_t model_id;
  std::string_view name;
};

constexpr CanonSettingsName kCanonSettingsNames[] = {
    {0x80000170, "EOS 300D"}, {0x80000176, "EOS 450D"}, {0x80000189, "EOS 350D"},
    {0x80000236, "EOS 400D"}, {0x80000252, "EOS 500D"}, {0x80000254, "EOS 1000D"},
    {0x80000270, "EOS 550D"}, {0x80000286, "EOS 600D"}, {0x80000288, "EOS 1100D"},
    {0x80000301, "EOS 650D"}, {0x80000326, "EOS 700D"}, {0x80000346, "EOS 100D"},
    {0x80000347, "EOS 760D"}, {0x80000393, "EOS 750D"},
};

constexpr int32_t kSinarMaximum = 16383;
constexpr int32_t kImaconMaximum = 65535;
constexpr uint32_t kIsoUnset = 65535;

// Null when the record has no DNG block or the block has no name. The pointer leads into the
// record, so do not use it after the text has been replaced or released.
const char* unique_camera_model(const _QVImageInfo* info) {
  return info->dng.dng_img_data ? info->dng.dng_img_data->unique_camera_model : nullptr;
}

void set_unique_camera_model(_QVImageInfo* info, std::string_view text) {
  if (info->dng.dng_img_data != nullptr)
    replace_text(info->dng.dng_img_data->unique_camera_model, text);
}

// The text after the first `skip` characters (empty when it is shorter).
std::string_view text_after(const char* text, size_t skip) {
  const std::string_view whole(text);
  return whole.size() > skip ? whole.substr(skip) : std::string_view();
}

// Each doubling of ISO from 100 to 800 adds one to camera_iso_exp; at any other ISO the field
// keeps the value it had.
void apply_imacon_rules(_QVImageInfo* info) {
  info->levels.maximum = kImaconMaximum;
  info->levels.camera_base_exp = 0;
  switch (info->metadata.iso_speed[0]) {
    case 100:
      info->levels.camera_iso_exp = 1.0f;
      break;
    case 200:
      info->levels.camera_iso_exp = 2.0f;
      break;
    case 400:
      info->levels.camera_iso_exp = 3.0f;
      break;
    case 800:
      info->levels.camera_iso_exp = 4.0f;
      break;
    default:
      break;
  }
  const char* unique_model = unique_camera_model(info);
  if (unique_model != nullptr && unique_model[0] != '\0') {
    copy_text(info->metadata.full_model, unique_model);
    // The long name has to be in full_model before its block is released. The shorter "Hasselblad
    // ..." name takes its place further down.
    release_block(info->dng.dng_img_data->unique_camera_model);
  } else if (info->metadata.model[0] != '\0') {
    copy_text(info->metadata.full_model, info->metadata.model);
  }
  // Widened before multiplying so that the product cannot overflow 32 bits. From 30 million pixels
  // on, the division drops the remainder: 7216 x 5412 = 39,052,992 gives "39MP". Smaller images
  // get one of two fixed names, and exactly 20 million already counts as "22MP".
  const int64_t pixels = int64_t{info->geometry.width} * info->geometry.height;
  std::string model;
  if (pixels < 20'000'000) {
    model = "16MP";
  } else if (pixels < 30'000'000) {
    model = "22MP";
  } else {
    model = std::to_string(pixels / 1'000'000) + "MP";
  }
  copy_text(info->metadata.model, model);
  set_unique_camera_model(info, "Hasselblad " + model);
  if (info->geometry.raw_width < info->geometry.raw_height) info->thumbnail.thumb_orientation = 1;
}

// Phase One previews are stored upright for portrait raws; their orientation tag then misleads.
void apply_phase_one_preview_orientation(_QVImageInfo* info) {
  // Both tests are strict, so a square raw is handled as landscape and a square preview as
  // portrait. A landscape raw with a landscape preview matches no branch and keeps its tag.
  const bool portrait = info->geometry.raw_width < info->geometry.raw_height;
  const bool landscape_preview = info->thumbnail.thumb_height < info->thumbnail.thumb_width;
  uint16_t& orientation = info->thumbnail.thumb_orientation;
  if (portrait && landscape_preview) {
    if (orientation == 6) orientation = 1;
  } else if (portrait) {
    if (orientation == 3) orientation = 1;
  } else if (!landscape_preview) {
    if (orientation == 8 || orientation == 3) orientation = 1;
  }
}

void apply_phase_one_rules(_QVImageInfo* info) {
  for (std::string_view spaced : kSpacedPhaseOneModels) {
    if (starts_with(info->metadata.model, spaced)) {
      // Closes the gap at index 1: for "P 45+" the four bytes "45+" and terminator move one place
      // left, giving "P45+". Source and target overlap, which memmove allows and memcpy does not.
      // Each table entry is longer than two characters, so index 2 lies inside the text.
      std::memmove(info->metadata.model + 1, info->metadata.model + 2,
                   std::strlen(info->metadata.model + 2) + 1);
      break;
    }
  }
  apply_phase_one_preview_orientation(info);
}

void apply_leaf_dng_rules(_QVImageInfo* info) {
  info->levels.maximum = kLeafMaximum;
  set_unique_camera_model(info, std::string(info->metadata.make) + " " + info->metadata.model);
}

// Known widths are matched exactly first; the rest are split at 4080, so 4000 gives "Sinarback"
// and 6000 gives "eSpirit 65".
const char* sinar_model(int32_t raw_width) {
  switch (raw_width) {
    case 4992:
      return "eMotion 75";
    case 2672:
      return "Sinarback 43";
    case 4080:
      return "eMotion 54";
    case 4008:
      return "eMotion 22";
    default:
      return raw_width <= 4080 ? "Sinarback" : "eSpirit 65";
  }
}

void apply_sinar_rules(_QVImageInfo* info) {
  // The exposure offset is the number of stops the maximum lies above 16383: 65535 / 16383 is
  // about 4, so the offset is about 2. At or below 16383 camera_base_exp is left alone.
  if (info->levels.maximum > kSinarMaximum) {
    info->levels.camera_base_exp =
        static_cast<float>(std::log2(static_cast<double>(info->levels.maximum) / kSinarMaximum));
  }
  copy_text(info->metadata.model, sinar_model(info->geometry.raw_width));
  // A file without a unique name stays without one; an existing name follows the new model, so
  // this must come after the model is set.
  if (unique_camera_model(info) != nullptr) set_unique_camera_model(info, info->metadata.model);
}

void apply_eastman_rules(_QVImageInfo* info) {
  for (const EastmanName& name : kEastmanNames) {
    // The return ends the search once the model has been rewritten, since later entries would
    // otherwise be compared with the new name. A model that matches no entry keeps its names.
    if (starts_with_any_case(info->metadata.model, name.model_prefix)) {
      copy_text(info->metadata.full_model, name.full_model);
      copy_text(info->metadata.model, name.model);
      return;
    }
  }
}

void fix_unset_iso(_QVImageInfo* info) {
  // Only the marker value is replaced; any other ISO, 0 included, stays as read.
  if (info->metadata.iso_speed[0] == kIsoUnset) info->metadata.iso_speed[0] = 200;
}

void name_from_unique_camera_model(_QVImageInfo* info, const char* unique_model) {
  if (starts_with_any_case(unique_model, "Ikonoskop")) {
    copy_text(info->metadata.make, "Ikonoskop");
    copy_text(info->metadata.full_make, "Ikonoskop");
    copy_text(info->metadata.full_model, unique_model);
    // Skips the nine letters of "Ikonoskop" and the separator: "Ikonoskop A-Cam" gives "A-Cam".
    // The bare brand name leaves an empty model.
    copy_text(info->metadata.model, text_after(unique_model, 10));
    if (starts_with_any_case(unique_model, "Ikonoskop A-Cam")) {
      // The default borders apply only when left and top are both 0, so a trim already set on
      // either of these sides keeps all four values. The black level below is likewise filled in
      // only when it is 0.
      if (info->geometry.left_trim == 0 && info->geometry.top_trim == 0) {
        info->geometry.left_trim = info->geometry.right_trim = 64;
        info->geometry.top_trim = info->geometry.bottom_trim = 6;
      }
      if (info->levels.black == 0) info->levels.black = 122;
      fix_unset_iso(info);
    }
    return;
  }
  if (starts_with(unique_model, "Blackmagic")) {
    copy_text(info->metadata.make, "Blackmagic");
    copy_text(info->metadata.full_make, "Blackmagic");
    copy_text(info->metadata.full_model, unique_model);
    // Ten letters of "Blackmagic" plus one separator are skipped.
    copy_text(info->metadata.model, text_after(unique_model, 11));
    fix_unset_iso(info);
    return;
  }
  if (starts_with(unique_model, "Kine")) {
    copy_text(info->metadata.make, "Kinefinity");
    copy_text(info->metadata.full_make, "Kinefinity");
  } else {
    // With no known brand, full_make is not touched, and the whole unique name serves as both
    // model and full model.
    copy_text(info->metadata.make, "DNG");
  }
  copy_text(info->metadata.full_model, unique_model);
  copy_text(info->metadata.model, unique_model);
}

}  // namespace

void apply_dng_fuji_format(_QVImageInfo* info) {
  for (const FormatFactor& format : kFujiFormatFactors) {
    if (starts_with_any_case(info->metadata.model, format.model)) {
      info->metadata.sensorFormatFactor = format.factor;
      break;
    }
  }
  // These resets apply to every model passed in, whether or not the table had a factor for it.
  info->fuji.fuji_width = 0;
  info->geometry.top_margin = 0;
}

void apply_dng_make_rules(_QVImageInfo* info) {
  const char* make = info->metadata.make;
  if (starts_with(make, "Imacon")) {
    apply_imacon_rules(info);
  } else if (starts_with(make, "Hasselblad")) {
    // The order of the tests decides overlapping cases. "Credo" is looked for in the model and
    // before the Leaf makes, so a Credo whose make is "Leaf" gets the Phase One rules and not the
    // Leaf maximum.
    apply_hasselblad_dng_rules(info);
  } else if (starts_with(make, "Phase") || starts_with(info->metadata.model, "Credo")) {
    apply_phase_one_rules(info);
  } else if (starts_with(make, "Leaf") || starts_with(make, "Creo") ||
             starts_with(make, "Mamiya")) {
    apply_leaf_dng_rules(info);
  } else if (starts_with_any_case(make, "Sinar")) {
    apply_sinar_rules(info);
  } else if (starts_with(make, "EASTMAN")) {
    apply_eastman_rules(info);
  } else if (starts_with(make, "SEITZ")) {
    info->thumbnail.thumb_orientation = 1;
  }
}

void apply_dng_camera_names(_QVImageInfo* info) {
  const char* unique_model = unique_camera_model(info);
  // One non-empty name is enough to keep both, so a file that gives only a model keeps its empty
  // make.
  if (info->metadata.make[0] == '\0' && info->metadata.model[0] == '\0' &&
      unique_model != nullptr) {
    name_from_unique_camera_model(info, unique_model);
  }
  for (const CanonSettingsName& name : kCanonSettingsNames) {
    // Identifiers are compared whole and are distinct in the table, so at most one entry applies;
    // otherwise model_for_settings keeps its value.
    if (info->canon.canon_model_id == name.model_id) {
      replace_text(info->metadata.model_for_settings, name.name);
      break;
    }
  }
}
