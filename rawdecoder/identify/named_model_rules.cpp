/*
 * Holds the last part of the model-rule chain, split into three functions that are tried in order
 * until one reports a match. Each is a sequence of tests on model, make, file header or file size,
 * and the first that holds ends the search, so the order of the branches decides between
 * overlapping tests. Rules that merely store constants sit in tables searched by exact model name;
 * rules that depend on file size, compression or values already in the record have functions of
 * their own. Whatever a rule does not set keeps its earlier value.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "platform/codec/byte_order.h"
#include "rawdecoder/identify/kodak_identification.h"
#include "rawdecoder/identify/model_rule_settings.h"
#include "rawdecoder/identify/model_rules.h"
#include "rawdecoder/identify/shared_size_probes.h"
#include "rawdecoder/loaders/casio_loaders.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/minolta_loaders.h"
#include "rawdecoder/loaders/nikon_loaders.h"
#include "rawdecoder/loaders/olympus_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/loaders/row_loader_checks.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "rawdecoder/loaders/two_field_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr uint32_t kFilters61 = 0x61616161;
constexpr uint32_t kFilters16 = 0x16161616;
constexpr uint32_t kFilters49 = 0x49494949;
// 15 * 1024 * 1024 bytes. Olympus E-300 and E-500 files above this size are read as 16-bit
// samples.
constexpr int32_t kOlympusLargeFile = 15728640;

// The Fotoman Pixtura's camera colours to sRGB, row by row.
constexpr float kMatrixC[12] = {1.893f,  -0.418f, -0.476f, -0.495f, 1.773f, -0.278f,
                                -1.017f, -0.655f, 2.672f,  0.0f,    0.0f,   0.0f};

// A model name, compared in full and with its letter case, and what to store when it matches.
struct ModelRule {
  std::string_view model;
  ModelRuleSettings settings;
};

// Bodies named by their model alone whose rule only stores settings; the chain tries them
// where the first of them stands.
const ModelRule kPlainModelsFromRd175[] = {
    {"RD175",
     {.height = 986,
      .width = 1534,
      .filters = kFilters61,
      .loader = load_minolta_rd175_raw,
      .data_offset = 513}},
    {"Digital Camera KD-400Z",
     {.height = 1712,
      .width = 2312,
      .raw_width = 2336,
      .loader = load_unpacked_16bit_raw,
      .maximum = 991,
      .data_offset = 4034,
      .order = kByteOrderMotorola}},
    {"Digital Camera KD-510Z",
     {.height = 1956,
      .width = 2607,
      .raw_width = 2624,
      .filters = kFilters61,
      .loader = load_unpacked_16bit_raw,
      .maximum = 991,
      .data_offset = 4046,
      .order = kByteOrderMotorola}},
};

// A multiplier of 0 means "leave alone": {1.98, 0, 1.57, 0} changes the first and third
// multipliers and keeps the other two.
const ModelRule kPlainModelsFromOptioS4[] = {
    {"Optio S4",
     {.height = 1737,
      .width = 2324,
      .raw_width = 3520,
      .loader = load_packed_12bit_rows_raw,
      .maximum = 3962,
      .pre_mul = {1.98f, 0.0f, 1.57f, 0.0f}}},
    {"Optio 750Z",
     {.height = 2302,
      .width = 3072,
      .raw_height = 2302,
      .raw_width = 3072,
      .loader = load_nikon_e2100_raw,
      .maximum = 4095,
      .trims = Trims{8, 8, 3, 3}}},
    {"KAI-0340",
     {.height = 477,
      .width = 640,
      .loader = load_unpacked_16bit_raw,
      .data_offset = 3840,
      .order = kByteOrderIntel,
      .pre_mul = {1.561f, 0.0f, 2.454f, 0.0f}}},
    {"531C",
     {.height = 1200,
      .width = 1600,
      .filters = kFilters49,
      .loader = load_unpacked_16bit_raw,
      .pre_mul = {0.0f, 1.218f, 0.0f, 0.0f}}},
    {"F-145C", {.height = 1040, .width = 1392, .loader = load_eight_bit_raw}},
    {"F-201C", {.height = 1200, .width = 1600, .loader = load_eight_bit_raw}},
};

const ModelRule kPlainModelsFromF810C[] = {
    {"F-810C",
     {.height = 2469, .width = 3272, .loader = load_unpacked_16bit_raw, .maximum = 0xFFF0}},
};

const ModelRule kPlainModelsFrom2010[] = {
    {"2010",
     {.height = 1207,
      .width = 1608,
      .filters = kFilters16,
      .loader = load_unpacked_16bit_raw,
      .maximum = 1023,
      .data_offset = 3212,
      .order = kByteOrderIntel}},
};

// No sizes are given, so both bodies keep the geometry already in the record. Names are compared
// whole, so E-10 is not caught by the E-1 entry.
const ModelRule kPlainModelsFromE1[] = {
    {"E-1",
     {.filters = kFilters61, .loader = load_unpacked_16bit_raw, .maximum = 0xFFF0, .black = 1024}},
    {"E-10", {.loader = load_unpacked_16bit_raw, .maximum = 0xFFF0, .black = 2048}},
};

const ModelRule kPlainModelsFromC770UZ[] = {
    {"C770UZ",
     {.height = 1718, .width = 2304, .filters = kFilters16, .loader = load_nikon_e2100_raw}},
};

// Entries give only what must change: DSC-R1 sets a width but no height, and the height found
// earlier stays.
const ModelRule kPlainModelsFromNDigital[] = {
    {"N Digital",
     {.height = 2047,
      .width = 3072,
      .filters = kFilters61,
      .loader = load_packed_12bit_rows_raw,
      .maximum = 3870,
      .data_offset = 6656,
      .trims = Trims{16, 16, 20, 19}}},
    {"DSC-F828",
     {.height = 2460,
      .width = 3288,
      .left_margin = 5,
      .colors = 4,
      .filters = 0x9C9C9C9C,
      .loader = load_sony_srf_raw,
      .maximum = 0x3FF0,
      .black = 491,
      .data_offset = 862144,
      .trims = Trims{2, 2, 2, 2}}},
    {"DSC-V3",
     {.height = 2324,
      .width = 3109,
      .left_margin = 59,
      .loader = load_sony_srf_raw,
      .maximum = 0x3FF0,
      .data_offset = 787392,
      .trims = Trims{19, 19, 10, 10}}},
    {"DSC-R1",
     {.width = 3925,
      .loader = load_unpacked_16bit_raw,
      .black = 512,
      .order = kByteOrderMotorola,
      .trims = Trims{19, 18, 10, 10}}},
};

const ModelRule kPlainModelsFromPcCam600[] = {
    {"PC-CAM 600",
     {.height = 768,
      .width = 1024,
      .filters = kFilters49,
      .loader = load_eight_bit_raw,
      .data_offset = 1024,
      .pre_mul = {1.14f, 0.0f, 2.73f, 0.0f}}},
    {"QV-2000UX",
     {.height = 1208, .width = 1632, .loader = load_eight_bit_raw, .data_offset = 3264}},
};

// Casio bodies after the 3217760-byte rule, up to the 9313536-byte one.
const ModelRule kCasioModels[] = {
    {"QV-4000",
     {.height = 1700, .width = 2260, .loader = load_unpacked_16bit_raw, .maximum = 0xFFFF}},
    {"QV-5700", {.height = 1924, .width = 2576, .loader = load_casio_qv5700_raw}},
    {"QV-R51",
     {.height = 1926,
      .width = 2576,
      .raw_width = 3904,
      .loader = load_packed_12bit_rows_raw,
      .pre_mul = {1.34f, 0.0f, 1.672f, 0.0f}}},
    {"EX-S100",
     {.height = 1544,
      .width = 2058,
      .raw_width = 3136,
      .loader = load_packed_12bit_rows_raw,
      .pre_mul = {1.631f, 0.0f, 1.106f, 0.0f}}},
    {"EX-Z50",
     {.height = 1931,
      .width = 2570,
      .raw_width = 3904,
      .loader = load_packed_12bit_rows_raw,
      .pre_mul = {2.529f, 0.0f, 1.185f, 0.0f}}},
    {"EX-Z55",
     {.height = 1960,
      .width = 2570,
      .raw_width = 3904,
      .loader = load_packed_12bit_rows_raw,
      .pre_mul = {1.52f, 0.0f, 1.316f, 0.0f}}},
    {"EX-P505",
     {.height = 1928,
      .width = 2568,
      .raw_width = 3852,
      .loader = load_packed_12bit_rows_raw,
      .pre_mul = {2.07f, 0.0f, 1.88f, 0.0f}}},
};

// Searched after the 9313536-byte rule, so a file of exactly that size takes that rule even if its
// model is EX-P700.
const ModelRule kPlainModelsFromExP700[] = {
    {"EX-P700",
     {.height = 2318,
      .width = 3082,
      .raw_width = 4672,
      .loader = load_packed_12bit_rows_raw,
      .pre_mul = {1.758f, 0.0f, 1.504f, 0.0f}}},
};

// The table's length is deduced from the array. A miss leaves the record untouched, so the caller
// can go on to its next branch; a hit has already stored the settings by the time this returns
// true.
template <size_t N>
bool apply_named(_QVImageInfo* info, const ModelRule (&rules)[N]) {
  const std::string_view model(info->metadata.model);
  for (const ModelRule& rule : rules) {
    if (rule.model != model) continue;
    apply_model_rule_settings(info, rule.settings);
    return true;
  }
  return false;
}

bool begins_with_any(const char* text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (starts_with(text, prefix)) return true;
  }
  return false;
}

bool equals_any_case(const char* text, std::string_view word) {
  // The length test turns a prefix comparison into a whole-word one: "Minolta" equals MINOLTA,
  // while "Minolta Co." does not.
  return std::strlen(text) == word.size() && starts_with_any_case(text, word);
}

// An MRW file stores the sensor's whole rows one after another, 16 or packed 12 bits a sample
// as its loader reads them: the frame's bytes, so that a file ending inside them is named
// truncated.
uint32_t mrw_frame_bytes(const _QVImageInfo* info) {
  // An unknown frame gives length 0, and the test keeps negative sizes out of the unsigned product
  // below.
  if (info->geometry.raw_width <= 0 || info->geometry.raw_height <= 0) return 0;
  const uint64_t samples = uint64_t(info->geometry.raw_width) * uint64_t(info->geometry.raw_height);
  // Depends on the loader, so it must be chosen before this function is called. A 3000 x 2000
  // frame takes 9000000 bytes packed at 12 bits and 12000000 at 16.
  const uint64_t bits = info->load_raw == load_packed_12bit_rows_raw ? 12 : 16;
  // A frame too large for 32 bits is held at the maximum; wrapping round would give a small, wrong
  // length.
  return static_cast<uint32_t>(std::min<uint64_t>(packed_bytes(samples, bits), UINT32_MAX));
}

// Starts from 16-bit samples with maximum 4095 and lets each model family replace what differs.
// The DiMAGE G branch returns early and keeps the data length it found; all other paths reach the
// last line, which measures the frame by the loader chosen by then.
void apply_minolta_block(_QVImageInfo* info) {
  info->load_raw = load_unpacked_16bit_raw;
  info->levels.maximum = 4095;
  char* model = info->metadata.model;
  if (starts_with(model, "DiMAGE A")) {
    if (std::string_view(model) == "DiMAGE A200") info->filters = kFilters49;
    info->load_raw = load_packed_12bit_rows_raw;
    // The character after "DiMAGE A": names beginning with A1 get 3979, while A2 and A200 stay at
    // 4095.
    info->levels.maximum = model[8] == '1' ? 3979 : 4095;
  } else if (begins_with_any(model, {"DYNAX", "MAXXUM"})) {
    // The digit follows the word and a space, at index 6 in "DYNAX 7D" and 7 in "MAXXUM 7D"; both
    // become "DYNAX 7D". It is read before the name is overwritten, because model points into the
    // record itself.
    const char digit = starts_with(model, "DYNAX") ? model[6] : model[7];
    char name[kNameTextSize];
    std::snprintf(name, sizeof name, "DYNAX %cD", digit);
    copy_text(info->metadata.model, name);
    info->load_raw = load_packed_12bit_rows_raw;
  } else if (starts_with(model, "ALPHA")) {
    // An S after the word and its separator means the 5D; any other character gives the 7D.
    copy_text(info->metadata.model, model[6] == 'S' ? "DYNAX 5D" : "DYNAX 7D");
    info->load_raw = load_packed_12bit_rows_raw;
  } else if (starts_with(model, "DiMAGE G")) {
    // The character after "DiMAGE G" selects the frame size. One that sorts above '6' keeps the
    // size already in the record.
    const char version = model[8];
    if (version == '4') {
      apply_model_rule_settings(info, {.height = 1716, .width = 2304});
    } else if (version == '6') {
      apply_model_rule_settings(info, {.height = 2136, .width = 2848});
    } else if (version < '6') {
      apply_model_rule_settings(info, {.height = 1956, .width = 2607, .raw_width = 2624});
    }
    // Added to the offset found earlier, so the rule needs that offset in place and must run once
    // per record.
    info->data_offset += 14;
    apply_model_rule_settings(info, {.filters = kFilters61,
                                       .loader = load_unpacked_16bit_raw,
                                       .maximum = 991,
                                       .order = kByteOrderMotorola});
    return;
  }
  info->data_length = mrw_frame_bytes(info);
}

void apply_pentax_ist_d(_QVImageInfo* info) {
  // The bare name means 16-bit samples; a longer name that begins the same way is read as packed
  // 12-bit rows.
  info->load_raw = std::string_view(info->metadata.model) == "*ist D" ? load_unpacked_16bit_raw
                                                                      : load_packed_12bit_rows_raw;
  // Index 6 is the first character after "*ist D": the terminator for the bare name, S for a name
  // such as "*ist DS", whose image is two rows shorter.
  if (info->metadata.model[6] == 'S') info->geometry.height -= 2;
}

void apply_optio_s(_QVImageInfo* info) {
  // 2064 * 1540 = 3178560, so a file of this size holds exactly one byte for each pixel. Other
  // sizes are read as packed 12-bit rows.
  if (file_size(info) == 3178560) {
    // Scales the recorded balance in place; a second run would multiply it again.
    info->colour.camera_red *= 4;
    info->colour.camera_blue *= 4;
    apply_model_rule_settings(info, {.height = 1540,
                                       .width = 2064,
                                       .loader = load_eight_bit_raw,
                                       .pre_mul = {1.391f, 0.0f, 1.188f, 0.0f}});
  } else {
    apply_model_rule_settings(info, {.height = 1544,
                                       .width = 2068,
                                       .raw_width = 3136,
                                       .loader = load_packed_12bit_rows_raw,
                                       .maximum = 3964,
                                       .pre_mul = {1.137f, 0.0f, 1.453f, 0.0f}});
  }
}

// Size-dependent sample widths: small files hold bytes, large ones 16-bit words.
void apply_byte_or_word_samples(_QVImageInfo* info, uint64_t word_files_from) {
  // A file exactly at the limit counts as 16-bit.
  info->load_raw = file_size(info) < word_files_from ? load_eight_bit_raw : load_unpacked_16bit_raw;
}

// Stores one camera's settings first, then probes the samples' byte order. Big-endian samples mean
// a different camera, so offset, size, white level and names are corrected on top of those
// settings.
void apply_3320af(_QVImageInfo* info) {
  apply_model_rule_settings(info, {.height = 1536,
                                     .width = 2048,
                                     .raw_width = 2048,
                                     .filters = kFilters61,
                                     .loader = load_unpacked_16bit_raw,
                                     .maximum = 1023,
                                     .pre_mul = {1.717f, 0.0f, 1.138f, 0.0f}});
  // 0x300000 is 3145728 = 2048 * 1536, the number of samples in the frame and so about half of its
  // bytes at 16 bits.
  constexpr int64_t kSampleProbe = 0x300000;
  info->order = guess_word_order(info, kSampleProbe);
  if (info->order != kByteOrderMotorola) return;
  info->data_offset = 65592;
  // Relative to the 1536 x 2048 stored above: the size becomes 1520 rows by 2020 columns and the
  // name built from it "2020x1520". The name has to be formatted after both subtractions.
  info->geometry.height -= 16;
  info->geometry.width -= 28;
  info->levels.maximum = 62912;
  copy_text(info->metadata.make, "ISG");
  char name[kNameTextSize];
  std::snprintf(name, sizeof name, "%dx%d", info->geometry.width, info->geometry.height);
  copy_text(info->metadata.model, name);
}

void apply_sinar_8bps(_QVImageInfo* info) {
  copy_text(info->metadata.model, "Sinar");
  // An 8BPS header holds the height at byte 14 and the width right after it. Each read moves the
  // reader on, so the two reads must stay in this order.
  ByteReader size = file_reader_at(info, 14, info->order);
  info->geometry.height = size.s32();
  info->geometry.width = size.s32();
  apply_model_rule_settings(info, {.filters = kFilters61,
                                     .loader = load_unpacked_16bit_raw,
                                     .maximum = 0x3FFF,
                                     .black = 50,
                                     .data_offset = 68});
}

void apply_creo_leaf(_QVImageInfo* info) {
  constexpr int32_t kTiledJpegCompression = 99;
  // The pattern in the record decides: with one, the data is a mosaic, stored as JPEG tiles for
  // compression 99 or else as 16-bit samples; without one, it is read as full RGB.
  if (info->filters != 0) {
    info->load_raw = info->tiff_data_compression == kTiledJpegCompression
                         ? load_lossless_jpeg_tiled_raw
                         : load_unpacked_16bit_raw;
    info->levels.maximum = 0x3FFF;
    return;
  }
  info->load_raw = load_banded_rgb_16bit_raw;
  info->levels.maximum = 0xFFFF;
  info->no_cfa_used = 1;
  copy_text(info->metadata.model, "Volare");
  copy_text(info->metadata.full_model, "Volare");
}

// The narrower width applies to both kinds of file. Large files then swap the loader and bring the
// black level to the 4095 scale: a black of 1024 becomes 1024 >> 4 = 64.
void apply_olympus_e300(_QVImageInfo* info) {
  info->geometry.width -= 20;
  info->load_raw = load_olympus_e300_raw;
  if (file_size(info) > uint64_t{kOlympusLargeFile}) {
    info->load_raw = load_unpacked_16bit_raw;
    info->levels.maximum = 4095;
    info->levels.black >>= 4;
  }
}

void apply_olympus_cseries(_QVImageInfo* info) {
  info->load_raw = load_olympus_cseries_raw;
  // Divides the level found earlier by 16, so 1024 becomes 64; applying it twice would lose the
  // level.
  info->levels.black >>= 4;
  if (model_is(info, {"C5050Z", "C8080WZ"})) info->filters = kFilters16;
  if (model_is(info, {"SP500UZ"})) info->filters = kFilters49;
}

void apply_nucore(_QVImageInfo* info) {
  info->filters = kFilters61;
  info->load_raw = load_unpacked_16bit_raw;
  // Other widths keep the plain settings above. A frame 2598 columns wide has its pattern and
  // loader replaced and gets an orientation as well.
  if (info->geometry.width != 2598) return;
  info->filters = kFilters16;
  info->load_raw = load_half_interleaved_16bit_raw;
  info->metadata.orientation = 2;
}

// Tries the first group of rules. The empty branches are deliberate: apply_named has stored the
// settings inside the condition, and its true result ends the chain. The table with RD175 comes
// before the MINOLTA test, so a listed body of that make is not taken by the general Minolta
// block.
bool apply_rules_to_optio(_QVImageInfo* info, const uint8_t head[kHeadSize]) {
  if (starts_with(info->metadata.model, "R-D1")) {
    constexpr int32_t kEpsonCompression = 34713;
    info->tiff_data_compression = kEpsonCompression;
    info->load_raw = load_packed_12bit_raw;
  } else if (apply_named(info, kPlainModelsFromRd175)) {
  } else if (equals_any_case(info->metadata.make, "MINOLTA")) {
    apply_minolta_block(info);
  } else if (starts_with(info->metadata.model, "*ist D")) {
    apply_pentax_ist_d(info);
  } else if (std::string_view(info->metadata.model) == "Optio S") {
    apply_optio_s(info);
  } else if (apply_named(info, kPlainModelsFromOptioS4)) {
  } else if (std::string_view(info->metadata.model) == "F-510C") {
    apply_model_rule_settings(info, {.height = 1958, .width = 2588, .maximum = 0xFFF0});
    // At 1958 x 2588 a frame takes 5067304 bytes with one byte a sample and 10134608 with two, so
    // 7500000 lies between the two kinds of file.
    apply_byte_or_word_samples(info, 7500000);
  } else if (apply_named(info, kPlainModelsFromF810C)) {
  } else if (std::string_view(info->metadata.model) == "XCD-SX910CR") {
    apply_model_rule_settings(
        info,
        {.height = 1024, .width = 1375, .raw_width = 1376, .filters = kFilters49, .maximum = 1023});
    // 1024 rows of 1376 take 1409024 bytes with byte samples and 2818048 with words; the limit
    // falls between them.
    apply_byte_or_word_samples(info, 2000000);
  } else if (apply_named(info, kPlainModelsFrom2010)) {
  } else if (std::string_view(info->metadata.model) == "A782") {
    apply_model_rule_settings(
        info, {.height = 3000, .width = 2208, .filters = kFilters61, .maximum = 0xFFC0});
    // 3000 x 2208 gives 6624000 bytes for byte samples and 13248000 for words, on either side of
    // the limit.
    apply_byte_or_word_samples(info, 10000000);
  } else if (std::string_view(info->metadata.model) == "3320AF") {
    apply_3320af(info);
  } else if (std::string_view(info->metadata.model) == "Ixpress") {
    // Sizes come from the raw frame already in the record, less the 6 rows and 6 columns of the
    // top and left margins: a raw width of 4096 gives 4090. The raw size must therefore be known
    // before this rule runs.
    apply_model_rule_settings(info, {.height = info->geometry.raw_height - 6,
                                       .width = info->geometry.raw_width - 6,
                                       .top_margin = 6,
                                       .left_margin = 6,
                                       .filters = kFilters16,
                                       .loader = load_unpacked_16bit_full_raw,
                                       .maximum = 0xFFFF,
                                       .trims = Trims{2, 2, 2, 2},
                                       .pre_mul = {1.963f, 0.0f, 1.43f, 0.0f}});
  } else if (std::string_view(info->metadata.make) == "Sinar" &&
             std::memcmp(head, "8BPS", 4) == 0) {
    apply_sinar_8bps(info);
  } else {
    return false;
  }
  return true;
}

// Tries the second group, in which narrow tests stand before wide ones: named Olympus models
// before the OLYMPUS make, and the P and Z models before the KODAK make.
bool apply_rules_from_creo(_QVImageInfo* info) {
  if (begins_with_any(info->metadata.make, {"Creo", "Leaf"})) {
    apply_creo_leaf(info);
  } else if (apply_named(info, kPlainModelsFromE1)) {
  } else if (starts_with(info->metadata.model, "E-20")) {
    apply_model_rule_settings(
        info, {.loader = load_unpacked_16bit_raw, .maximum = 0xFFC0, .black = 2560});
  } else if (model_is(info, {"E-300", "E-500"})) {
    apply_olympus_e300(info);
  } else if (apply_named(info, kPlainModelsFromC770UZ)) {
  } else if (std::string_view(info->metadata.make) == "OLYMPUS") {
    // Reached by bodies of this make that none of the model tests above has claimed.
    apply_olympus_cseries(info);
  } else if (apply_named(info, kPlainModelsFromNDigital)) {
  } else if (begins_with_any(info->metadata.model,
                             {"P850", "P880", "P712", "Z1015", "Z980", "Z981"})) {
    // These bodies get the packed 12-bit loader whatever loader the record held before; the Z981
    // also needs its pattern set.
    if (starts_with(info->metadata.model, "Z981")) info->filters = kFilters61;
    info->levels.maximum = 4095;
    info->load_raw = load_packed_12bit_rows_raw;
  } else if (equals_any_case(info->metadata.make, "KODAK") && info->load_raw == nullptr) {
    // Counts as a match even if the Kodak rules find no loader, so the chain ends here and the
    // later file-size rules are not tried on such a file.
    apply_kodak_camera_rules(info);
  } else if (std::string_view(info->metadata.model) == "Fotoman Pixtura") {
    apply_model_rule_settings(info, {.height = 512,
                                       .width = 768,
                                       .filters = kFilters61,
                                       .loader = load_kodak_radc_raw,
                                       .data_offset = 3632});
    // With three colours, the nine leading values fill three columns of each row and the zeros at
    // the end of the table are not read.
    store_rgb_cam(info, kMatrixC, info->colors);
    info->colour.raw_color = 0;
  } else {
    return false;
  }
  return true;
}

// Tries the last group, where two rules go by file size alone. Models in the first table are
// tested before either size, and the Casio models before the second.
bool apply_rules_from_pc_cam(_QVImageInfo* info) {
  if (apply_named(info, kPlainModelsFromPcCam600)) {
  } else if (file_size(info) == 3217760) {
    // 3217760 = 2080 * 1547, which fits rows of 2080 samples at one byte each.
    apply_model_rule_settings(
        info, {.height = 1546, .width = 2070, .raw_width = 2080, .loader = load_eight_bit_raw});
  } else if (apply_named(info, kCasioModels)) {
  } else if (file_size(info) == 9313536) {
    // 9313536 = 4288 * 2172, and 2844 samples of 12 bits need 4266 bytes, so the raw width here
    // fits a row counted in bytes.
    apply_model_rule_settings(info, {.height = 2142,
                                       .width = 2844,
                                       .raw_width = 4288,
                                       .loader = load_packed_12bit_rows_raw,
                                       .pre_mul = {1.797f, 0.0f, 1.219f, 0.0f}});
  } else if (apply_named(info, kPlainModelsFromExP700)) {
  } else if (std::string_view(info->metadata.make) == "Nucore") {
    apply_nucore(info);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// The || operators stop at the first group that applies, so no more than one group's rules change
// the record. False means that no rule in this part matched.
bool apply_named_model_rules(_QVImageInfo* info, const uint8_t head[kHeadSize]) {
  return apply_rules_to_optio(info, head) || apply_rules_from_creo(info) ||
         apply_rules_from_pc_cam(info);
}
