/*
 * Turns a parsed Sony TIFF into a record ready for decoding: raw location, levels, trims, exposure
 * correction and loader. The model name drives almost every choice, so it is settled first; the
 * raw IFD is then chosen and the private block read. The first matching row of the main table
 * picks a loader, and for the interchangeable-lens families a second table refines it by
 * compression and by multi-shot or small-raw layout. The steps communicate only through the
 * record, and later ones overwrite the defaults of earlier ones.
 */
#include "rawdecoder/identify/sony_identification.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/dng_loaders.h"
#include "rawdecoder/loaders/libraw_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/loaders/sony_keystream.h"
#include "rawdecoder/loaders/sony_loaders.h"
#include "rawdecoder/loaders/sony_pixel_shift_merge.h"
#include "rawdecoder/makernotes/wb_presets.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/tiff_compression.h"
#include "rawdecoder/record/tiff_photometric.h"
#include "rawdecoder/tiff/sony_private_tags.h"

namespace {

// Links the numeric model id to the name that the rule tables compare; used when the file's own
// model text begins with "MODEL".
struct ModelId {
  uint16_t id;
  const char* name;
};

// clang-format off
constexpr ModelId kModelIds[] = {
    {0x132, "ILCE-7"}, {0x137, "ILCE-7R"}, {0x13E, "ILCE-7S"}, {0x154, "ILCE-7M2"},
    {0x155, "DSC-RX100M4"}, {0x156, "DSC-RX10M2"}, {0x158, "DSC-RX1RM2"}, {0x15A, "ILCE-QX1"},
    {0x15B, "ILCE-7RM2"}, {0x15E, "ILCE-7SM2"}, {0x163, "DSC-RX10M3"}, {0x164, "DSC-RX100M5"},
    {0x165, "ILCE-6300"}, {0x166, "ILCE-9"}, {0x168, "ILCE-6500"}, {0x16A, "ILCE-7RM3"},
    {0x16B, "ILCE-7M3"}, {0x16C, "DSC-RX0"}, {0x16D, "DSC-RX10M4"}, {0x16E, "DSC-RX100M6"},
    {0x171, "DSC-RX100M5A"}, {0x173, "ILCE-6400"}, {0x174, "DSC-RX0M2"}, {0x176, "DSC-RX100M7"},
    {0x177, "ILCE-7RM4"}, {0x178, "ILCE-9M2"}, {0x17A, "ILCE-6600"}, {0x17B, "ILCE-6100"},
    {0x17C, "ZV-1"}, {0x17D, "ILCE-7C"}, {0x17E, "ZV-E10"}, {0x17F, "ILCE-7SM3"},
    {0x180, "ILCE-1"}, {0x181, "ILME-FX3"}, {0x182, "ILCE-7RM3A"}, {0x183, "ILCE-7RM4A"},
    {0x184, "ILCE-7M4"}, {0x186, "ILCE-7RM5"}, {0x187, "ILME-FX30"}, {0x188, "ILCE-9M3"},
    {0x189, "ZV-E1"}, {0x18A, "ILCE-6700"}, {0x18B, "ZV-1M2"}, {0x18C, "ILCE-7CR"},
    {0x18D, "ILCE-7CM2"}, {0x18F, "ZV-E10M2"}, {0x190, "ILCE-1M2"}, {0x191, "DSC-RX1RM3"},
    {0x196, "ILME-FX2"}, {0x197, "ILCE-7M5"}, {0x19A, "ILCE-7RM6"}, {0x19B, "DSC-RX10M5"},
};
// clang-format on

constexpr int32_t kDefaultBlack = 512;
constexpr int32_t kDefaultMaximum = 16372;
constexpr int32_t kCompressionSonyLossy = 32766;
constexpr uint16_t kPhotometricSonyRaw = 32892;
constexpr uint16_t kYCbCrSamples = 3;
constexpr uint16_t kCompositeSamples = 4;
// All four crop values must reach this for the camera's crop to count as given.
constexpr int32_t kMinCameraCrop = 2;
constexpr int32_t kArw1ExtraRows = 8;

// A model name to compare: a prefix, or the whole name.
struct ModelName {
  std::string_view text;
  // As a prefix "DSC-RX10" would also match "DSC-RX100", so names that begin other names are
  // marked exact.
  bool exact = false;
};
constexpr ModelName exact(std::string_view text) { return {text, true}; }

bool name_matches(const char* model, const ModelName& name) {
  // The rows' arrays are longer than most of their lists, and the spare slots hold empty texts. An
  // empty prefix matches any model, so without this test the first row with a spare slot would
  // take every camera.
  if (name.text.empty()) return false;
  return name.exact ? std::string_view(model) == name.text : starts_with(model, name.text);
}

template <size_t N>
bool any_name_matches(const char* model, const std::array<ModelName, N>& names) {
  return std::any_of(names.begin(), names.end(),
                     [&](const ModelName& n) { return name_matches(model, n); });
}

// Exposure corrections by ISO speed, into camera_iso_exp.
enum class IsoRule : uint8_t {
  kNone,
  kA,               // ISO 50: -0.65, else 0.35
  kB,               // below 100: -0.66
  kC,               // up to 100: -0.66
  kD,               // exactly 50: -0.66
  kMinusQuarter,    // always -0.25
  kPlusQuarter,     // always 0.25
  kIso50MinusOne,   // ISO 50: -1.0
  kIso100MinusSix,  // ISO 100: -0.6
};

// Conditional rules leave camera_iso_exp alone when their condition fails, while kA and the two
// quarter rules write it every time. A speed of 0 counts as below 100, so kB and kC then apply
// -0.66.
void apply_iso_rule(_QVImageInfo* info, IsoRule rule) {
  const uint32_t iso = info->metadata.iso_speed[0];
  float& exp = info->levels.camera_iso_exp;
  switch (rule) {
    case IsoRule::kNone:
      return;
    case IsoRule::kA:
      exp = iso == 50 ? -0.65f : 0.35f;
      return;
    case IsoRule::kB:
      if (iso < 100) exp = -0.66f;
      return;
    case IsoRule::kC:
      if (iso <= 100) exp = -0.66f;
      return;
    case IsoRule::kD:
      if (iso == 50) exp = -0.66f;
      return;
    case IsoRule::kMinusQuarter:
      exp = -0.25f;
      return;
    case IsoRule::kPlusQuarter:
      exp = 0.25f;
      return;
    case IsoRule::kIso50MinusOne:
      if (iso == 50) exp = -1.0f;
      return;
    case IsoRule::kIso100MinusSix:
      if (iso == 100) exp = -0.6f;
      return;
  }
}

constexpr Trims kTrimsStay = {-1, -1, -1, -1};  // a row that leaves the trims as they are

// What the data's compression changes in the loader a row chose.
enum class ByCompression : uint8_t {
  kKeep,            // the row's loader stays
  kUnpackedOrGrid,  // 1: uncompressed 16-bit, 7: lossless-JPEG tiles
  kUnpacked,        // 1: uncompressed 16-bit
  kNoLossyCode,     // as kUnpackedOrGrid, and 32766 has no loader
  kLossyByLibRaw,   // as kUnpackedOrGrid, and 32766 goes to LibRaw with its own levels
};

// The special loaders a row of the ARW2 group tries first.
enum class SonySpecial : uint8_t { kNone, kComposite8, kComposite8Or32, kYcbcrComposite };

// One row of settings for a group of models. Names are prefixes unless marked exact, and the first
// matching row wins, so a row for a longer name must stand above the row for its beginning:
// "ILCE-7RM4" also begins with "ILCE-7R" and "ILCE-7".
struct GroupRule {
  std::array<ModelName, 12> models;
  // Exceptions to the prefixes: "ZV-E1" would also take in "ZV-E10" and "ZV-E10M2", which belong
  // to a later row.
  std::array<ModelName, 1> not_models{};
  Trims trims;
  // Lets the camera's own crop replace the fixed trims, if the record holds a usable one.
  bool crop_rule = false;
  ByCompression compression = ByCompression::kKeep;
  SonySpecial special = SonySpecial::kNone;
  IsoRule iso = IsoRule::kNone;
};

constexpr ByCompression kByComp = ByCompression::kUnpackedOrGrid;

// The ARW2 group's rows, first match.
// clang-format off
constexpr GroupRule kGroupRules[] = {
    {{{{"DSLR-A500"}}}, {}, {8, 8, 5, 5}},
    {{{{"XXX-"}}}, {}, {12, 36, 12, 12}, false, kByComp, SonySpecial::kNone, IsoRule::kD},
    {{{{"ILME-FX30"}, {"ILCE-7SM3"}, {"ILME-FX3"}, {"ZV-E1"}}}, {{{"ZV-E10"}}}, {8, 40, 8, 8},
     true, kByComp, SonySpecial::kNone, IsoRule::kA},
    {{{{"ILCE-7SM2"}, {"ILCE-7S"}}}, {}, {8, 40, 8, 8}, false, kByComp, SonySpecial::kNone,
     IsoRule::kA},
    {{{{"ILCE-9M3"}}}, {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kNone,
     IsoRule::kPlusQuarter},
    {{{{"ILCE-9"}}}, {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kNone, IsoRule::kA},
    {{{{"ILCE-7CM2"}, {"ILCE-7M4"}, {"ILME-FX2"}, {"ILCE-1"}}}, {}, {12, 36, 12, 12}, true,
     kByComp, SonySpecial::kComposite8Or32, IsoRule::kA},
    {{{{"ILCE-7CR"}, {"DSC-RX1RM3"}, {"ILX-LR1"}}}, {}, {12, 36, 12, 12}, true, kByComp,
     SonySpecial::kYcbcrComposite, IsoRule::kA},
    {{{{"ILCE-7M3"}, {"ILCE-7C"}}}, {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kComposite8,
     IsoRule::kA},
    {{{{"ILCE-7M5"}}}, {}, {12, 36, 12, 12}, true, ByCompression::kLossyByLibRaw,
     SonySpecial::kComposite8Or32, IsoRule::kA},
    {{{{"ILCE-7RM6"}}}, {}, {12, 36, 12, 12}, true, ByCompression::kNoLossyCode,
     SonySpecial::kYcbcrComposite, IsoRule::kA},
    {{{{"ILCE-7RM5"}}}, {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kYcbcrComposite,
     IsoRule::kA},
    {{{{"ILCE-7RM4"}}}, {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kComposite8Or32,
     IsoRule::kA},
    {{{{"ILCE-7RM3"}}}, {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kComposite8, IsoRule::kA},
    {{{{"ILCE-7RM2"}, {"ILCA-99M2"}}}, {}, {8, 40, 8, 8}, false, kByComp, SonySpecial::kNone,
     IsoRule::kA},
    {{{{"ILCE-7R"}}}, {}, {4, 28, 4, 4}, false, kByComp, SonySpecial::kNone, IsoRule::kA},
    {{{{"ILCE-7"}, {"ILCE-7M2"}}}, {}, {12, 36, 12, 12}, false, kByComp, SonySpecial::kNone,
     IsoRule::kA},
    {{{{"SLT-A99"}}}, {}, {14, 34, 12, 12}, false, kByComp, SonySpecial::kNone, IsoRule::kD},
    {{{{"ILCA-68"}}}, {}, {12, 36, 8, 8}, false, kByComp, SonySpecial::kNone, IsoRule::kD},
    {{{{"ILCA-77M2"}}}, {}, {12, 36, 12, 12}, false, kByComp, SonySpecial::kNone, IsoRule::kD},
    {{{{"SLT-A77"}, {"SLT-A65"}, {"NEX-7"}, {"ILCE-6000"}, {"ILCE-5100"}, {"ILCE-6300"},
       {"ILCE-6400"}, {"ILCE-6500"}, {"ILCE-6600"}, {"ILCE-6700"}, {"ILCE-6100"}, {"ZV-E10"}}},
     {}, {12, 36, 12, 12}, true, kByComp, SonySpecial::kNone, IsoRule::kD},
    {{{exact("ZV-1M2")}}, {}, {12, 20, 12, 12}, true, kByComp, SonySpecial::kNone, IsoRule::kB},
    {{{exact("ZV-1")}}, {}, {12, 20, 12, 12}, true, ByCompression::kUnpacked, SonySpecial::kNone,
     IsoRule::kB},
    {{{{"SLT-A37"}, {"SLT-A57"}, {"NEX-F3"}, {"NEX-5R"}, {"NEX-5T"}, {"NEX-6"}, {"NEX-3N"}}}, {},
     {8, 8, 6, 6}},
    {{{{"SLT-A58"}, {"ILCE-3000"}, {"ILCE-5000"}, {"ILCE-3500"}, {"ILCE-QX1"}}}, {},
     {8, 40, 12, 12}},
};
// clang-format on
constexpr Trims kGroupOtherTrims = {8, 8, 8, 8};

// How the main table's rows choose the loader.
enum class MainLoader : uint8_t {
  kNone,
  kArw1,  // DSLR-A100
  kArw2,
  kArw2Or12Bit,   // 8 bits: ARW2, else little-endian packed 12-bit with its own levels
  kGroup,         // the ARW2 group table
  kArw2Unpacked,  // compression 1: uncompressed 16-bit
  // ARW2, changed by the compression as under ByCompression::kNoLossyCode.
  kArw2NoLossyCode,
  kSrfF828,
  kSrfV3,
  kMaskedBlack,  // DSC-R1
};

// One row of the first table searched. The kGroup row keeps the default trims and ISO rule,
// because the group table supplies both.
struct MainRule {
  std::array<ModelName, 14> models;
  MainLoader loader;
  Trims trims = kTrimsStay;
  bool crop_rule = false;
  IsoRule iso = IsoRule::kNone;
};

constexpr Trims kCompactTrims = {12, 20, 12, 12};

// clang-format off
constexpr MainRule kMainRules[] = {
    {{{{"DSLR-A100"}}}, MainLoader::kArw1},
    {{{{"DSLR-A200"}, {"DSLR-A300"}, {"DSLR-A350"}, {"DSLR-A230"}, {"DSLR-A330"}, {"DSLR-A380"},
       {"DSLR-A290"}, {"DSLR-A390"}}}, MainLoader::kArw2, {12, 20, 12, 12}, false, IsoRule::kC},
    {{{{"DSLR-A700"}, {"DSLR-A900"}, {"DSLR-A850"}}}, MainLoader::kArw2Or12Bit, kTrimsStay, false,
     IsoRule::kIso100MinusSix},
    {{{{"ILCE"}, {"ILME"}, {"ILCA"}, {"ILX"}, {"DSC-RX1RM3"}, {"DSLR-A550"}, {"DSLR-A500"},
       {"DSLR-A450"}, {"NEX"}, {"DSLR-A560"}, {"DSLR-A580"}, {"SLT-A"}, {"XXX-"}, {"ZV-"}}},
     MainLoader::kGroup},
    {{{{"DSC-HX99"}, {"DSC-HX95"}, exact("DSC-RX100M7"), exact("DSC-RX10M4")}},
     MainLoader::kArw2Unpacked, kCompactTrims, true, IsoRule::kB},
    {{{exact("DSC-RX100M6"), {"DSC-RX100M5A"}}}, MainLoader::kArw2Unpacked, kCompactTrims, true,
     IsoRule::kC},
    {{{exact("DSC-RX10M5")}}, MainLoader::kArw2NoLossyCode, kCompactTrims, true, IsoRule::kB},
    {{{exact("DSC-RX100M5"), exact("DSC-RX100M4"), exact("DSC-RX100M3"), exact("DSC-RX100M2")}},
     MainLoader::kArw2, kCompactTrims, false, IsoRule::kC},
    {{{exact("DSC-RX100"), exact("DSC-RX10M2"), exact("DSC-RX10"), exact("DSC-HX300")}},
     MainLoader::kArw2, kCompactTrims, false, IsoRule::kB},
    {{{exact("DSC-RX10M3")}}, MainLoader::kArw2, {12, 16, 16, 12}, false, IsoRule::kB},
    {{{exact("DSC-RX0"), exact("DSC-RX0M2")}}, MainLoader::kArw2Unpacked, kCompactTrims, true,
     IsoRule::kMinusQuarter},
    {{{exact("DSC-RX1RM2")}}, MainLoader::kArw2Unpacked, {8, 40, 8, 8}, false, IsoRule::kA},
    {{{exact("DSC-RX1R")}}, MainLoader::kArw2, {12, 36, 12, 12}, false, IsoRule::kIso50MinusOne},
    {{{exact("DSC-RX1")}}, MainLoader::kArw2, {6, 42, 12, 12}, false, IsoRule::kIso50MinusOne},
    {{{exact("DSC-F828")}}, MainLoader::kSrfF828, {2, 2, 2, 2}},
    {{{exact("DSC-V3")}}, MainLoader::kSrfV3, {19, 19, 10, 10}},
    {{{exact("DSC-R1")}}, MainLoader::kMaskedBlack, {18, 18, 8, 8}},
};
// clang-format on

// Models whose raw IFD is found by scanning every IFD.
constexpr std::array<std::string_view, 12> kScannedFamilies = {
    "ILCE", "ILME", "ILCA", "DSC-RX1", "DSC-RX0", "DSLR",
    "ILX",  "SLT",  "NEX",  "ZV-",     "XXX-",    "DSC-HX9"};

// strncpy adds no terminating zero when the source fills the space, so the last byte is set by
// hand. Longer names are cut to kNameTextSize - 1 characters.
void copy_name(char (&to)[kNameTextSize], const char* from) {
  std::strncpy(to, from, kNameTextSize - 1);
  to[kNameTextSize - 1] = '\0';
}

// Replaces a "MODEL..." text by the name of its id, in both name fields; an unknown id leaves both
// as they are. Any other model text is kept and only fills an empty full_model.
void settle_model_name(_QVImageInfo* info) {
  if (starts_with(info->metadata.model, "MODEL")) {
    if (const char* name = sony_model_name(info->sony.sony_model_id)) {
      copy_name(info->metadata.model, name);
      copy_name(info->metadata.full_model, name);
    }
  } else if (info->metadata.full_model[0] == '\0') {
    copy_name(info->metadata.full_model, info->metadata.model);
  }
}

void take_raw_size(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->geometry.width = info->geometry.raw_width = ifd.width;
  info->geometry.height = info->geometry.raw_height = ifd.height;
}

// Accepts two kinds of IFD: a main image of three-sample YCbCr in lossless JPEG, which is how
// small raws are stored, and an image with a raw photometric that is not marked as reduced. A
// YCbCr image in another compression is refused.
bool qualifies_as_raw(const _TIFF_ImageData& ifd) {
  const bool ycbcr =
      ifd.subfile_type == kTiffSubfileMainImage && ifd.photometric == kPhotometricYCbCr &&
      ifd.compression == kCompressionLosslessJpeg && ifd.samples_per_pixel == kYCbCrSamples;
  const bool raw_photometric = ifd.photometric == kPhotometricCfa ||
                               ifd.photometric == kPhotometricLinearRaw ||
                               ifd.photometric == kPhotometricSonyRaw;
  return ycbcr || (ifd.subfile_type != kTiffSubfileReducedImage && raw_photometric);
}

void take_scanned_raw(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  // The tile offsets are read below, so both the count and the pointer must be valid, not just the
  // tile size.
  const bool tiled = ifd.tile_width != 0 && ifd.tile_height != 0 && ifd.tile_count > 0 &&
                     ifd.tile_offsets != nullptr;
  if (tiled) {
    info->data_offset = ifd.tile_offsets[0];
    copy_tile_tables(info, ifd);
  } else if (ifd.strip_count == 1 && ifd.strip_offsets != nullptr) {
    // Only a single strip sets the location here. An IFD with several strips and no tiles still
    // passes on its size and coding below.
    info->data_offset = ifd.strip_offsets[0];
    info->data_length = first_piece_length(ifd);
    copy_strip_tables(info, ifd);
  }
  take_raw_size(info, ifd);
  // These three values steer the later choice of loader: apply_compression_rule reads the
  // compression, apply_special the samples per pixel and kArw2Or12Bit the bit depth.
  info->tiff_data_compression = ifd.compression;
  info->bits_per_sample = ifd.bits_per_sample;
  info->samples_per_pixel = ifd.samples_per_pixel;
}

// Finds the raw image by one of three routes, depending on the model: the DSC-R1 by subfile type,
// the scanned families by qualifies_as_raw, and the remaining models by the size in the first IFD.
// The DSLR-A100 takes nothing from the IFDs here.
void choose_raw_ifd(_QVImageInfo* info) {
  const std::span<_TIFF_ImageData* const> records = tiff_ifd_records(info);
  if (std::string_view(info->metadata.model) == "DSC-R1") {
    for (const _TIFF_ImageData* ifd : records) {
      if (ifd->subfile_type == kTiffSubfileReducedImage) {
        info->thumbnail.thumb_offset = ifd->jpeg_offset;
        info->thumbnail.thumb_length = ifd->jpeg_length;
      } else if (ifd->subfile_type == kTiffSubfileMainImage && ifd->width > 0 && ifd->height > 0) {
        // Directories without NewSubfileType (the private IFD's among them) count as main
        // images here: only one with an image can be the raw one.
        info->geometry.raw_width = ifd->width;
        info->geometry.raw_height = ifd->height;
        info->data_offset = first_piece_offset(*ifd);
      }
    }
    return;
  }
  // This exit must stay ahead of the family test, because "DSLR" is one of the scanned prefixes
  // and would take in the A100.
  if (starts_with(info->metadata.model, "DSLR-A100")) return;
  // "DSC-RX1" as a prefix also covers the RX10 and RX100 lines, so among the table's compact
  // cameras it is models such as the DSC-HX300, DSC-F828 and DSC-V3 that are not scanned.
  const bool scanned =
      std::any_of(kScannedFamilies.begin(), kScannedFamilies.end(),
                  [&](std::string_view f) { return starts_with(info->metadata.model, f); });
  if (!scanned) {
    // The lines below use the first record and the span after it, so an empty list has to leave
    // here.
    if (records.empty()) return;
    info->geometry.raw_width = records[0]->width;
    info->geometry.raw_height = records[0]->height;
    for (const _TIFF_ImageData* ifd : records.subspan(1)) apply_jpeg_preview_rule(info, *ifd);
    return;
  }
  // Every IFD is visited without an early stop, so if several qualify, the last one sets the raw
  // size and coding. No IFD can be both raw and preview, since qualifies_as_raw refuses reduced
  // images.
  for (const _TIFF_ImageData* ifd : records) {
    if (qualifies_as_raw(*ifd)) take_scanned_raw(info, *ifd);
    if (ifd->subfile_type == kTiffSubfileReducedImage) apply_jpeg_preview_rule(info, *ifd);
  }
}

// The private block, descrambled in a copy, when it lies wholly inside the file.
void read_private_block(_QVImageInfo* info) {
  const std::span<const uint8_t> file = file_view(info);
  const int64_t offset = info->sony.sony_offset;
  const uint64_t length = info->sony.sony_length;
  // The order of the tests matters: the offset is checked for its sign before the cast and against
  // the file size before the subtraction, which therefore cannot wrap. In a 1000-byte file, offset
  // 900 with length 200 is refused because only 100 bytes are left.
  if (length == 0 || offset < 0 || uint64_t(offset) > file.size() ||
      length > file.size() - uint64_t(offset)) {
    return;
  }
  // The file view is read-only, and descrambling works in place, so it needs its own copy.
  std::vector<uint8_t> block(file.begin() + offset, file.begin() + offset + int64_t(length));
  SonyKeystream(info->sony.sony_key).descramble(block);
  // The negative base turns positions in the file into positions in the copy: for a block at
  // 50000, position 50120 becomes 120.
  read_memory_ifd(-offset, info, block);
}

// The camera's crop, when the maker data gave one, in place of the row's fixed trims.
void apply_trims(_QVImageInfo* info, const Trims& trims, bool crop_rule) {
  // Before the conversion at the end of this function, the right and bottom fields hold a width
  // and a height, not margins. A single value below 2 makes the whole crop unusable.
  const bool cropped = info->geometry.camera_crop_left_trim >= kMinCameraCrop &&
                       info->geometry.camera_crop_right_trim >= kMinCameraCrop &&
                       info->geometry.camera_crop_top_trim >= kMinCameraCrop &&
                       info->geometry.camera_crop_bottom_trim >= kMinCameraCrop;
  if (!crop_rule || !cropped) {
    set_trims(info, trims);
    return;
  }
  // With a usable crop, the image keeps margins of two pixels, and the right and bottom ones grow
  // to leave out what lies beyond the valid area.
  set_trims(info, {2, 2, 2, 2});
  const uint32_t valid_w = info->sony.sony_raw_valid_width,
                 valid_h = info->sony.sony_raw_valid_height;
  if (valid_w != 0 && int64_t(valid_w) < info->geometry.raw_width) {
    // For a raw width of 6048 and a valid width of 6024 this gives 22, so that 2 + 6024 + 22 =
    // 6048. A result of 2 or less leaves the margin at 2.
    const int64_t right = int64_t(info->geometry.raw_width) - valid_w - 2;
    if (right > 2) info->geometry.right_trim = static_cast<int32_t>(right);
  }
  if (valid_h != 0 && int64_t(valid_h) < info->geometry.raw_height) {
    const int64_t bottom = int64_t(info->geometry.raw_height) - valid_h - 2;
    if (bottom > 2) info->geometry.bottom_trim = static_cast<int32_t>(bottom);
  }
  // The right and bottom values hold the crop's width and height: they become margins.
  info->geometry.camera_crop_right_trim =
      info->geometry.raw_width -
      (info->geometry.camera_crop_right_trim + info->geometry.camera_crop_left_trim);
  // A raw height of 4024 with top 12 and crop height 4000 gives a bottom margin of 12. The fields
  // change meaning here, so this must run only once per file; a second pass would treat margins as
  // sizes.
  info->geometry.camera_crop_bottom_trim =
      info->geometry.raw_height -
      (info->geometry.camera_crop_bottom_trim + info->geometry.camera_crop_top_trim);
}

// Works on top of a loader already in the record: a compression without a branch below leaves that
// loader in place.
void apply_compression_rule(_QVImageInfo* info, ByCompression rule) {
  const int32_t compression = info->tiff_data_compression;
  if (rule == ByCompression::kKeep) return;
  if (compression == kCompressionNone) {
    info->load_raw = load_unpacked_16bit_raw;
  } else if (rule == ByCompression::kUnpacked) {
    // Leaves before the lossless-JPEG branch, so under kUnpacked only uncompressed data changes
    // the loader.
    return;
  } else if (compression == kCompressionLosslessJpeg) {
    info->load_raw = load_lossless_jpeg_tile_grid_raw;
  } else if (compression == kCompressionSonyLossy && rule == ByCompression::kNoLossyCode) {
    // Clears the ARW2 loader set earlier. identification_complete is not touched, so the camera
    // stays identified although its data have no loader.
    info->load_raw = nullptr;
  } else if (compression == kCompressionSonyLossy && rule == ByCompression::kLossyByLibRaw) {
    info->load_raw = load_sony_libraw_raw;
    // These levels replace the ones apply_sony_rules stored before the loader was chosen.
    info->levels.black = 1024;
    info->levels.maximum = 39002;
  }
}

// The presets that follow the balance the camera applied to a small raw.
constexpr WbPreset kBalancedPresets[] = {
    WbPreset::kTungsten, WbPreset::kDaylight, WbPreset::kCloudy, WbPreset::kFluorescent,
    WbPreset::kFlash,    WbPreset::kShade,    WbPreset::kAuto};

// The multipliers are used as divisors, so zero, negative and NaN values become 1.
float positive_or_one(float value) { return value > 0.0f ? value : 1.0f; }

// Small raws come balanced by the camera: the balance moves to the analog balance and the
// presets become relative to it.
void apply_ycbcr_balance(_QVImageInfo* info) {
  info->canon.canon_sraw_type = 1;
  info->no_cfa_used = 1;
  info->filters = kFiltersNone;
  // Points into the record, so the cleaned multipliers are also what later readers of
  // sony_sraw_mul find.
  float* mul = info->sony.sony_sraw_mul;
  for (int c = 0; c < 3; ++c) mul[c] = positive_or_one(mul[c]);
  // Taken after the cleaning above, so it is greater than zero.
  const float least = std::min({mul[0], mul[1], mul[2]});
  const WbPresetFields shot = wb_preset_fields(info, WbPreset::kAsShot);
  float* camera[3] = {shot.red, shot.green, shot.blue};
  float* analog[3] = {&info->colour.camera_analog_balance_red,
                      &info->colour.camera_analog_balance_green,
                      &info->colour.camera_analog_balance_blue};
  // With multipliers 2, 1 and 1.5 and an as-shot red of 3, the analog balance becomes 3 / 2 = 1.5,
  // k is 1.5 * 1 = 1.5 and the as-shot red becomes 1 / 2 = 0.5. A preset red of 3 becomes 1.5 / 3
  // = 0.5, the same as the as-shot value it equalled before.
  for (int c = 0; c < 3; ++c) {
    *analog[c] = *camera[c] / mul[c];
    // k needs the analog balance, which in turn needs the old as-shot value, so both are computed
    // before that value is overwritten.
    const float k = *analog[c] * least;
    *camera[c] = least / mul[c];
    // The as-shot entry is not in this list, since it has just been rewritten and must not be
    // converted again.
    for (WbPreset preset : kBalancedPresets) {
      const WbPresetFields fields = wb_preset_fields(info, preset);
      float* value = c == 0 ? fields.red : c == 1 ? fields.green : fields.blue;
      // An absent preset (0) stays absent rather than becoming infinite.
      if (*value != 0.0f) *value = k / *value;
    }
  }
}

// Small raws, and composites and sets of four shots (which load as full pixels).
bool apply_special(_QVImageInfo* info, SonySpecial special) {
  // Returning true means the loader is settled and the caller must skip the compression rule;
  // false leaves the record unchanged.
  if (special == SonySpecial::kNone) return false;
  // Only kYcbcrComposite rows accept small raws. If the data are not of that kind, the composite
  // and multi-shot tests below still apply.
  if (special == SonySpecial::kYcbcrComposite && info->samples_per_pixel == kYCbCrSamples &&
      info->tiff_data_compression == kCompressionLosslessJpeg) {
    info->load_raw = load_sony_ycbcr_ljpeg_raw;
    apply_ycbcr_balance(info);
    return true;
  }
  // Negative sizes are raised to 0 first, because the cast would turn them into huge counts.
  const uint64_t pixels = uint64_t(std::max(info->geometry.raw_width, 0)) *
                          uint64_t(std::max(info->geometry.raw_height, 0));
  // Four samples of two bytes make 8 bytes per pixel: a 6000 x 4000 frame has 24,000,000 pixels
  // and needs exactly 192,000,000 bytes. The length must match to the byte, so trailing padding
  // rules a file out.
  const bool composite8 = info->data_length == pixels * 8;
  // Rows marked kComposite8 do not accept the 32-byte layout, even when the length fits.
  const bool composite32 = special != SonySpecial::kComposite8 && info->data_length == pixels * 32;
  const bool composite =
      info->samples_per_pixel == kCompositeSamples && (composite8 || composite32);
  // Only 16-bit frames merge; other codings open as the single frame they are.
  const bool pixel_shift = info->sony.sony_is_multi_shot && info->do_combine_pixel_shift &&
                           info->data_length == pixels * 2;
  // A composite is recognised by its layout alone, whereas separate shots are merged only when
  // do_combine_pixel_shift asks for it. If neither holds, the file goes on as an ordinary single
  // frame.
  if (!composite && !pixel_shift) return false;
  info->load_raw = composite ? load_sony_arq_raw : load_sony_pixel_shift_merge_raw;
  info->dng.is_dng_full_image = 1;
  info->is_pixel_shift_merge = true;
  return true;
}

void apply_group_rules(_QVImageInfo* info) {
  // ARW2 is the starting point; the special and compression rules below replace it where the data
  // call for another loader.
  info->load_raw = load_sony_arw2_raw;
  const auto rule =
      std::find_if(std::begin(kGroupRules), std::end(kGroupRules), [&](const GroupRule& r) {
        return any_name_matches(info->metadata.model, r.models) &&
               !any_name_matches(info->metadata.model, r.not_models);
      });
  // A model of these families without a row, such as the DSLR-A550, stays with ARW2 and 8-pixel
  // trims. No compression or ISO rule applies to it.
  if (rule == std::end(kGroupRules)) {
    set_trims(info, kGroupOtherTrims);
    return;
  }
  apply_trims(info, rule->trims, rule->crop_rule);
  // The special layouts are tried first because they share compression codes with plain frames: a
  // small raw is lossless JPEG too, and the compression rule would send it to the tile loader.
  if (!apply_special(info, rule->special)) apply_compression_rule(info, rule->compression);
  apply_iso_rule(info, rule->iso);
}

// Runs after the default levels are in the record, so a branch that sets black or maximum
// overrides them and one that does not keeps them.
void apply_main_loader(_QVImageInfo* info, MainLoader loader) {
  switch (loader) {
    case MainLoader::kNone:
      return;
    case MainLoader::kArw1:
      info->load_raw = load_sony_arw1_raw;
      info->levels.black = 0;
      info->levels.maximum = 4095;
      // The data code eight rows more than the block header gives. A height nothing set yet
      // is the whole coded frame, as every other file's height is its raw height then.
      info->geometry.height = info->geometry.height == 0
                                  ? info->geometry.raw_height + kArw1ExtraRows
                                  : info->geometry.height + kArw1ExtraRows;
      // Must follow the line above, which may derive the height from the old raw height. With 2600
      // rows and no height yet, both end at 2608; in the other order the height would be 2616.
      info->geometry.raw_height += kArw1ExtraRows;
      return;
    case MainLoader::kArw2:
      info->load_raw = load_sony_arw2_raw;
      return;
    case MainLoader::kArw2Or12Bit:
      // In these models the bit depth separates the two codings: 8 bits per sample marks ARW2, and
      // any other depth is read as packed 12-bit with levels 128 and 4095.
      if (info->bits_per_sample == 8) {
        info->load_raw = load_sony_arw2_raw;
      } else {
        info->levels.black = 128;
        info->levels.maximum = 4095;
        info->load_raw = load_packed_12bit_le_raw;
      }
      return;
    case MainLoader::kGroup:
      // Also sets the trims and the ISO correction, which for other loaders come from the main
      // row.
      apply_group_rules(info);
      return;
    case MainLoader::kArw2Unpacked:
      info->load_raw = load_sony_arw2_raw;
      apply_compression_rule(info, ByCompression::kUnpacked);
      return;
    case MainLoader::kArw2NoLossyCode:
      info->load_raw = load_sony_arw2_raw;
      apply_compression_rule(info, ByCompression::kNoLossyCode);
      return;
    case MainLoader::kSrfF828:
      // Frame, data offset and levels are fixed for this model and replace whatever the IFDs and
      // the defaults gave.
      info->load_raw = load_sony_srf_raw;
      info->geometry.left_margin = 5;
      info->levels.maximum = 16368;
      info->data_offset = 862144;
      info->filters = 0x9C9C9C9C;
      info->geometry.height = 2460;
      info->geometry.width = 3288;
      info->colors = 4;
      info->levels.black = 491;
      return;
    // Unlike the F828 branch, this one sets neither the black level nor the data offset, so both
    // keep their earlier values.
    case MainLoader::kSrfV3:
      info->load_raw = load_sony_srf_raw;
      info->geometry.height = 2324;
      info->geometry.width = 3109;
      info->geometry.left_margin = 59;
      info->levels.maximum = 16368;
      return;
    case MainLoader::kMaskedBlack:
      info->load_raw = load_unpacked_16bit_mask_black_raw;
      // raw_width comes from the main-image IFD that choose_raw_ifd picked for this model; 60
      // columns of it are not part of the image.
      info->geometry.width = info->geometry.raw_width - 60;
      info->geometry.height = info->geometry.raw_height;
      info->order = kByteOrderMotorola;
      info->levels.maximum = 16383;
      // Replaces the default black level, which would otherwise be 512 when the file gives none.
      info->levels.black = 0;
      return;
  }
}

}  // namespace

// Searches the table from the start and returns null for an unknown id, which callers must test
// for. The text is a constant of the program, so nobody frees it.
const char* sony_model_name(uint16_t model_id) {
  for (const ModelId& row : kModelIds) {
    if (row.id == model_id) return row.name;
  }
  return nullptr;
}

void apply_sony_rules(_QVImageInfo* info) {
  // Has to come first: both the choice of the IFD and the table search compare the model text.
  settle_model_name(info);
  choose_raw_ifd(info);
  read_private_block(info);
  info->identification_complete = 1;
  // Read after the private block, so that levels stored while parsing it are taken into account.
  // Zero means not given and selects the default.
  info->levels.black = info->sony.sony_black != 0 ? info->sony.sony_black : kDefaultBlack;
  info->levels.maximum = info->sony.sony_white != 0 ? info->sony.sony_white : kDefaultMaximum;
  const auto rule = std::find_if(
      std::begin(kMainRules), std::end(kMainRules),
      [&](const MainRule& r) { return any_name_matches(info->metadata.model, r.models); });
  // No row means an unsupported model: the mark set above is taken back and the loader cleared,
  // while name, size and default levels stay in the record.
  if (rule == std::end(kMainRules)) {
    info->load_raw = nullptr;
    info->identification_complete = 0;
    return;
  }
  // The kGroup row carries kTrimsStay, so for those models apply_trims runs only inside
  // apply_group_rules and the crop fields are converted once.
  if (rule->trims != kTrimsStay) apply_trims(info, rule->trims, rule->crop_rule);
  apply_main_loader(info, rule->loader);
  // Does nothing after the group table, because the kGroup row has no ISO rule and so keeps the
  // correction the group row made.
  apply_iso_rule(info, rule->iso);
}
