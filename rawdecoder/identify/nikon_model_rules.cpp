/*
 * Fills in an image record's sensor settings from the model name or, for some cameras, from the
 * exact file size. apply_nikon_model_rules walks one if-chain and takes the first branch that
 * fits; the helpers above it hold rules that are shared or need several steps. Some files without
 * a timestamp are also probed by their data, and the outcome can rewrite the model text. The
 * result tells the caller whether a rule applied.
 */
#include <cstdlib>
#include <initializer_list>
#include <string_view>

#include "rawdecoder/identify/model_rule_settings.h"
#include "rawdecoder/identify/model_rules.h"
#include "rawdecoder/identify/shared_size_probes.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

// Shared by three file-size rules; each hands it to store_rgb_cam for four-colour data and then
// sets raw_color to 0.
constexpr float kMatrixA[12] = {-1.93628f, 1.800443f, -1.448486f, 2.584324f,
                                1.405365f, -0.524955f, -0.28909f, 0.40868f,
                                -1.204965f, 1.082304f, 2.941367f, -1.818705f};

void apply(_QVImageInfo* info, const ModelRuleSettings& settings) {
  apply_model_rule_settings(info, settings);
}

// Reached for the name "E2500" itself and for an "E2100" whose data fails the probe. Writing the
// name makes both end with the same model text.
void apply_e2500(_QVImageInfo* info) {
  copy_text(info->metadata.model, "E2500");
  apply(info, {.height = 1204, .width = 1616, .colors = 4, .filters = 0x4B4B4B4B,
               .trims = Trims{8, 8, 2, 2}});
}

void apply_dimage_z2(_QVImageInfo* info) {
  copy_text(info->metadata.make, "MINOLTA");
  copy_text(info->metadata.model, "DiMAGE Z2");
  apply(info, {.height = 1710, .width = 2288, .filters = 0x16161616,
               .loader = load_nikon_e2100_raw, .trims = Trims{8, 8, 3, 3}});
}

void apply_4771840_byte_rule(_QVImageInfo* info) {
  apply(info, {.height = 1540, .width = 2064, .colors = 4, .filters = 0xE1E1E1E1,
               .loader = load_packed_12bit_raw, .trims = Trims{8, 8, 2, 2}});
  // The probe runs only without a timestamp, so a file that has one keeps the model name it came
  // with.
  if (info->metadata.timestamp == 0 && is_e995_data(info)) copy_text(info->metadata.model, "E995");
  // The settings so far are enough for this model. Other files of this size go on to another
  // filter pattern, the matrix and multipliers; store_rgb_cam reads info->colors, so it must
  // follow the call that asks for 4 colours.
  if (std::string_view(info->metadata.model) == "E995") return;
  info->filters = 0xB4B4B4B4;
  store_rgb_cam(info, kMatrixA, info->colors);
  info->colour.raw_color = 0;
  apply(info, {.pre_mul = {1.196f, 1.246f, 1.018f, 0.0f}});
}

void apply_4775936_byte_rule(_QVImageInfo* info) {
  apply(info, {.height = 1542, .width = 2064, .loader = load_nikon_e2100_raw,
               .pre_mul = {1.818f, 0.0f, 1.618f, 0.0f}});
  // The tests below read the model text, so this naming step has to come first.
  if (info->metadata.timestamp == 0) name_4775936_byte_camera(info);
  constexpr int kFirstE3700Number = 3700;
  // atoi reads the digits after the E: "E3200" gives 3200 and takes this pattern, "E3700" does
  // not. Text without leading digits gives 0 and takes it as well.
  if (info->metadata.model[0] == 'E' && std::atoi(info->metadata.model + 1) < kFirstE3700Number) {
    info->filters = 0x49494949;
  }
  if (std::string_view(info->metadata.model) == "Optio 33WR") {
    apply(info, {.filters = 0x16161616, .pre_mul = {1.331f, 0.0f, 1.82f, 0.0f}});
  }
}

}  // namespace

// Order decides here. Names down to "D70" win over file size; the size tests win over later names,
// except that "E2100" and "E2500" are tested before the 4775936-byte rule. False means no branch
// fitted.
bool apply_nikon_model_rules(_QVImageInfo* info) {
  const std::string_view model(info->metadata.model);
  if (model == "D1") {
    // The factors multiply what is already stored, so running this rule twice on one record would
    // scale twice.
    info->colour.camera_red = static_cast<float>(info->colour.camera_red * 0.4857685009487666);
    info->colour.camera_blue = static_cast<float>(info->colour.camera_blue * 0.807570977917981);
    apply(info, {.trims = Trims{6, 6, 6, 6}});
  } else if (model == "D1H") {
    apply(info, {.filters = 0x16161616, .trims = Trims{6, 6, 6, 6},
                 .pre_mul = {2.301f, 0.0f, 1.129f, 0.0f}});
  } else if (model == "D1X") {
    info->geometry.ymag = 2.0;
    apply(info, {.width = 4024, .trims = Trims{4, 4, 8, 8}});
  } else if (model == "D100") {
    constexpr int32_t kNikonCompression = 34713;
    if (info->tiff_data_compression == kNikonCompression && info->load_raw == load_packed_12bit_raw) {
      // Taken from the width before it grows: a width of 3000 gives a raw width of 3006 and then a
      // width of 3003.
      info->geometry.raw_width = info->geometry.width + 6;
      info->geometry.width += 3;
    }
    constexpr uint32_t kHighIso = 400;
    // Strictly above: ISO 400 itself keeps its exposure value.
    if (info->metadata.iso_speed[0] > kHighIso) info->levels.camera_edr_exp = -1.0f;
    apply(info, {.maximum = 4095, .trims = Trims{16, 16, 12, 12}});
  } else if (model == "D2H") {
    apply(info, {.width = 2482, .left_margin = 6, .trims = Trims{9, 9, 8, 8}});
  } else if (model == "D70") {
    apply(info, {.maximum = 3923, .trims = Trims{16, 16, 7, 7}});
  } else if (file_size(info) == 4771840) {
    apply_4771840_byte_rule(info);
  } else if (file_size(info) == 2465792) {
    store_rgb_cam(info, kMatrixA, 4);
    info->colour.raw_color = 0;
    apply(info, {.height = 1203, .width = 1616, .raw_width = 2048, .colors = 4,
                 .filters = 0x4B4B4B4B, .loader = load_packed_10bit_interlaced_raw,
                 .maximum = 989, .trims = Trims{8, 8, 2, 2},
                 .pre_mul = {1.18193f, 0.0f, 1.16452f, 1.1725f}});
  } else if (file_size(info) == 1581060) {
    store_rgb_cam(info, kMatrixA, 4);
    info->colour.raw_color = 0;
    apply(info, {.height = 963, .width = 1287, .raw_width = 1632, .colors = 4,
                 .filters = 0x1E1E1E1E, .loader = load_packed_10bit_interlaced_raw,
                 .maximum = 1012, .pre_mul = {1.2085f, 1.0943f, 0.0f, 1.1103f}});
  } else if (model == "E2100") {
    if (info->metadata.timestamp == 0 && !is_e2100_data(info)) {
      apply_e2500(info);
    } else {
      apply(info, {.height = 1206, .width = 1616, .loader = load_nikon_e2100_raw,
                   .trims = Trims{8, 8, 3, 3}, .pre_mul = {1.945f, 0.0f, 1.04f, 0.0f}});
    }
  } else if (model == "E2500") {
    apply_e2500(info);
  } else if (file_size(info) == 4775936) {
    apply_4775936_byte_rule(info);
  } else if (model == "E4300") {
    // Here a positive probe changes the camera, while for "E2100" above a negative one does.
    if (info->metadata.timestamp == 0 && is_dimage_z2_data(info)) {
      apply_dimage_z2(info);
    } else {
      apply(info, {.height = 1710, .width = 2288, .filters = 0x16161616,
                   .pre_mul = {508.0f, 256.0f, 322.0f, 0.0f}});
    }
  } else if (model == "DiMAGE Z2") {
    apply_dimage_z2(info);
  } else if (model == "E4500") {
    apply(info, {.height = 1708, .width = 2288, .colors = 4, .filters = 0xB4B4B4B4,
                 .trims = Trims{8, 8, 2, 2}});
  } else if (model_is(info, {"E5000", "E5700"})) {
    apply(info, {.height = 1924, .width = 2576, .colors = 4, .filters = 0xB4B4B4B4,
                 .trims = Trims{8, 8, 2, 2}, .pre_mul = {1.3f, 1.3f, 0.0f, 1.148f}});
  } else if (model == "E5400") {
    apply(info, {.filters = 0x16161616, .trims = Trims{8, 8, 2, 2},
                 .pre_mul = {1.7f, 0.0f, 1.344f, 0.0f}});
  } else if (model_is(info, {"E8400", "E8700", "E8800"})) {
    apply(info, {.filters = 0x16161616, .trims = Trims{12, 12, 6, 6},
                 .pre_mul = {2.131f, 0.0f, 1.4f, 0.0f}});
  } else {
    return false;
  }
  return true;
}
