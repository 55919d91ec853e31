/*
 * Fills the image record for Kodak raw files in two passes that share nothing but that record. The
 * TIFF pass renames some models, takes the raw image's position, size, compression and photometric
 * code from main-image directories, and a preview from reduced ones. The camera pass runs while
 * the record has no loader: it sets a default colour pattern, applies black levels, margins and
 * trims by model, picks a loader from the stored compression, and lets the DC-series rules
 * override size, offset and loader. The compression and photometric values must therefore be in
 * the record before the camera pass starts.
 */
#include "rawdecoder/identify/kodak_identification.h"

#include <cstdint>

#include <strings.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/identify/tiff_shared_rules.h"
#include "rawdecoder/loaders/kodak_loaders.h"
#include "rawdecoder/loaders/lossless_jpeg_loaders.h"
#include "rawdecoder/loaders/packed_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"
#include "rawdecoder/record/tiff_compression.h"
#include "rawdecoder/record/tiff_photometric.h"

namespace {

constexpr uint16_t kCompressionJpeg = 6;
constexpr uint16_t kCompressionKodak262 = 262;
constexpr uint16_t kCompressionPackBits = 32773;
constexpr uint16_t kCompressionKodak65000 = 65000;
// The DC40 and DC50 mark their RADC data so; the DC-series rules below choose its loader.
constexpr uint16_t kCompressionRadc = 32867;
constexpr uint16_t kPlanarSeparate = 2;

// Preview kinds the thumbnail step decodes.
constexpr int32_t kThumbRgb16 = 1;
constexpr int32_t kThumbYCbCrBlocks = 2;
constexpr int32_t kThumbRgbBlocks = 3;

// The default pattern for files the camera rules accept. Monochrome bodies, full-colour data and
// the DC2x rule replace it afterwards.
constexpr uint32_t kKodakFilters = 0x61616161;
constexpr uint32_t kDc2xFilters = 0x8D8D8D8D;

// A fallback start of the raw data: a main-image directory with strips, walked after the names are
// applied, overwrites it.
constexpr int64_t kEasyShareDataOffset = 86016;

// One renaming: a model that begins with the prefix, in any letter case, gets both names and, when
// it is not zero, the offset.
struct KodakName {
  std::string_view prefix;
  std::string_view full_model;
  std::string_view model;
  int64_t data_offset;  // 0: from the raw IFD
};

constexpr KodakName kKodakNames[] = {
    {"KODAK EASYSHARE Z1015 IS", "Kodak Z1015 IS", "Z1015 IS", kEasyShareDataOffset},
    {"KODAK EasyShare Z980", "Kodak Z980", "Z980", kEasyShareDataOffset},
    {"KODAK EasyShare Z981", "Kodak Z981", "Z981", kEasyShareDataOffset},
    {"KODAK P712", "Kodak P712", "P712", 0},
    {"KODAK P880", "Kodak P880", "P880", 0},
    {"KODAK P850", "Kodak P850", "P850", 0},
};

void apply_kodak_name(_QVImageInfo* info) {
  for (const KodakName& name : kKodakNames) {
    // Text after the listed prefix does not prevent a match, and the copies below drop it from the
    // names.
    if (!starts_with_any_case(info->metadata.model, name.prefix)) continue;
    copy_text(info->metadata.full_model, name.full_model);
    copy_text(info->metadata.model, name.model);
    if (name.data_offset != 0) info->data_offset = name.data_offset;
    return;
  }
}

// Called for each main-image directory with strips. The last one wins for offset, length,
// compression and photometric code, while the size comes from the first that has a width, or stays
// as it was if the record already had a raw width.
void take_raw_ifd(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  info->data_offset = first_piece_offset(ifd);
  info->data_length = raw_data_span(ifd);
  if (ifd.width != 0 && info->geometry.raw_width == 0) {
    info->geometry.raw_width = info->geometry.width = ifd.width;
    info->geometry.raw_height = info->geometry.height = ifd.height;
  }
  info->tiff_data_compression = ifd.compression;
  // Despite its name this field holds the photometric code, by which choose_loader tells the RGB,
  // YCbCr and CFA forms of compression 65000 apart.
  info->kodak.kodak_data_compression = ifd.photometric;
}

// A preview of 16-bit (or other wide) samples, or a difference-coded one: the first strip.
void take_coded_preview(_QVImageInfo* info, const _TIFF_ImageData& ifd, int32_t kind) {
  // A non-zero kind also marks a coded preview as taken: take_reduced_ifd tests it, so a later
  // coded preview cannot replace this one.
  info->kodak.kodak_thumb_type = kind;
  info->thumbnail.thumb_offset = first_piece_offset(ifd);
  info->thumbnail.thumb_length = first_piece_length(ifd);
  info->thumbnail.thumb_width = ifd.width;
  info->thumbnail.thumb_height = ifd.height;
  info->thumbnail.thumb_bps = ifd.bits_per_sample;
  info->thumbnail.thumb_spp = ifd.samples_per_pixel;
}

// An 8-bit RGB preview, interleaved or as three planes.
void take_stored_preview(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  // Without a height, the number of rows in a strip stands in for it.
  const int32_t height = ifd.height != 0 ? ifd.height : ifd.rows_per_strip;
  const uint32_t length = first_piece_length(ifd);
  const bool planar = ifd.planar_config == kPlanarSeparate;
  int32_t width = ifd.width;
  // Without a width the first strip's bytes give it; without a height too there is nothing to
  // divide by, and no preview.
  if (width == 0) {
    if (height <= 0) return;
    // Three bytes a pixel: a strip of 230400 bytes with 240 rows gives 230400 / 240 / 3 = 320
    // columns.
    width = static_cast<int32_t>(length / uint32_t(height) / 3);
  }
  // Three planes take three times the first strip; sizes that do not fit give no preview.
  const uint64_t layers = planar ? 3 : 1;
  // Computed in 64 bits so that tripling a large strip cannot wrap round before the range test
  // below.
  const uint64_t total_length = uint64_t{length} * layers;
  // Taken from the strip's bytes, not from the width. A planar strip of 76800 bytes with 240 rows
  // gives 320 bytes a row, times three planes = 960. Without a positive height the result is 0,
  // which also avoids the division.
  const uint64_t row_bytes = height > 0 ? uint64_t{length} / uint32_t(height) * layers : 0;
  if (total_length > UINT32_MAX || row_bytes > INT32_MAX) return;
  info->thumbnail.thumb_height = height;
  info->thumbnail.thumb_width = width;
  info->thumbnail.thumb_offset = first_piece_offset(ifd);
  info->thumbnail.thumb_length = static_cast<uint32_t>(total_length);
  info->thumbnail.thumb_row_bytes = static_cast<int32_t>(row_bytes);
  info->thumbnail.thumb_bps = ifd.bits_per_sample != 0 ? ifd.bits_per_sample : 8;
  info->thumbnail.thumb_spp = 3;
  if (planar) info->thumbnail.thumb_layers = 1;
  // Must come after the general values, because it overrides two of them: this body's preview has
  // one sample a pixel, in line with its monochrome entry in kDcsRules.
  if (starts_with(info->metadata.model, "DCS460A")) {
    info->thumbnail.thumb_spp = 1;
    info->thumbnail.thumb_layers = 0;
  }
}

void take_reduced_ifd(_QVImageInfo* info, const _TIFF_ImageData& ifd) {
  if (ifd.compression == kCompressionNone && ifd.bits_per_sample > 8) {
    // A wide-sample directory ends here even if a coded preview is already held; it does not go on
    // to the tests below.
    if (info->kodak.kodak_thumb_type != 0) return;
    take_coded_preview(info, ifd, kThumbRgb16);
    // Worked out in 64 bits before narrowing: 320 pixels of 3 samples at 16 bits take 320 * 16 * 3
    // / 8 = 1920 bytes a row.
    info->thumbnail.thumb_row_bytes =
        static_cast<int32_t>(int64_t{ifd.width} * ifd.bits_per_sample * ifd.samples_per_pixel / 8);
    return;
  }
  const bool has_strips = ifd.strip_count > 0 && ifd.strip_offsets != nullptr;
  // A planar directory may replace a preview already found; an interleaved one is considered here
  // only while no preview offset is recorded.
  if ((ifd.planar_config == kPlanarSeparate || info->thumbnail.thumb_offset == 0) && has_strips) {
    take_stored_preview(info, ifd);
  } else if (ifd.compression == kCompressionKodak65000 && info->kodak.kodak_thumb_type == 0) {
    take_coded_preview(info, ifd,
                       ifd.photometric == kPhotometricYCbCr ? kThumbYCbCrBlocks : kThumbRgbBlocks);
  }
}

// Black levels and geometry of the DCS bodies, by model; the first match wins.
struct DcsRule {
  std::string_view model;
  // True when the model need only begin with the text, false when it must equal it.
  bool prefix;
  int32_t black;      // -1: unchanged
  int32_t cut_width;  // columns cut at the left (left margin) and the right
  bool monochrome;
};

constexpr int32_t kKeep = -1;
// Exact comparison keeps DCS460 and DCS460A apart, which differ in the monochrome flag, so their
// order in the table does not matter.
constexpr DcsRule kDcsRules[] = {
    {"NC2000", true, kKeep, 2, false},   {"EOSDCS3B", false, kKeep, 2, false},
    {"EOSDCS1", false, kKeep, 2, false}, {"DCS315C", false, 8, 0, false},
    {"DCS330C", false, 8, 0, false},     {"DCS420", false, kKeep, 2, false},
    {"DCS460", false, kKeep, 2, false},  {"DCS460A", false, kKeep, 2, true},
    {"DCS520C", false, 180, 0, false},   {"DCS560C", false, 188, 0, false},
    {"DCS620C", false, 180, 0, false},   {"DCS620X", false, 185, 0, false},
    {"DCS660C", false, 214, 0, false},   {"DCS660M", false, 214, 0, true},
    {"DCS720X", false, kKeep, 0, false}, {"DCS760C", false, kKeep, 0, false},
    {"DCS760M", false, kKeep, 0, true},
};

bool model_is(const _QVImageInfo* info, const DcsRule& rule) {
  return rule.prefix ? starts_with(info->metadata.model, rule.model)
                     : info->metadata.model == rule.model;
}

bool contains(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

// A body found in the table ends the function, so the trims further down reach only models the
// table does not list.
void apply_model_rules(_QVImageInfo* info) {
  for (const DcsRule& rule : kDcsRules) {
    if (!model_is(info, rule)) continue;
    if (rule.black != kKeep) info->levels.black = rule.black;
    // A cut of 2 turns a width of 1536 into 1536 - 4 = 1532 with a left margin of 2. The raw width
    // is left alone, as the stored rows are still full length.
    if (rule.cut_width != 0) {
      // A width the cut would take below zero stays negative, which the loaders refuse.
      info->geometry.width = static_cast<int32_t>(
          std::max<int64_t>(int64_t{info->geometry.width} - 2 * rule.cut_width, -1));
      info->geometry.left_margin = rule.cut_width;
    }
    // Removes the default pattern that apply_kodak_camera_rules stored just before this call.
    if (rule.monochrome) {
      info->colors = 1;
      info->filters = kFiltersNone;
    }
    return;
  }
  if (std::string_view(info->metadata.model) == "ProBack" ||
      starts_with(info->metadata.model2, "PB645C") ||
      starts_with(info->metadata.model2, "PB645H") ||
      starts_with(info->metadata.model2, "PB645M")) {
    set_trims(info, 4, 4, 4, 4);
  } else if (strcasecmp(info->metadata.model, "DCS Pro 14n") == 0 ||
             strcasecmp(info->metadata.model, "DCS Pro 14nx") == 0) {
    set_trims(info, 8, 8, 6, 6);
  } else if (starts_with_any_case(info->metadata.model, "DCS Pro SLR")) {
    // Drops whatever follows the prefix, so the variants of this body share one name.
    copy_text(info->metadata.model, "DCS Pro SLR");
    set_trims(info, 8, 8, 6, 6);
  }
}

// An odd size grows to even; one already at the top of the range stays and fails the loader.
int32_t even_size(int32_t size) {
  // The remainder is compared with 0, not 1, because a negative odd size leaves -1.
  return size % 2 != 0 && size < std::numeric_limits<int32_t>::max() ? size + 1 : size;
}

// The RGB and YCbCr forms carry no mosaic, so the default pattern is cleared again. Sizes are
// rounded up here, after any cut made by the model rules.
void make_full_colour(_QVImageInfo* info) {
  info->geometry.height = even_size(info->geometry.height);
  info->geometry.width = even_size(info->geometry.width);
  info->filters = kFiltersNone;
  info->no_cfa_used = 1;
}

// The loader for the raw IFD's compression; false when the compression is not Kodak's.
bool choose_loader(_QVImageInfo* info) {
  switch (info->tiff_data_compression) {
    // TIFF defines no compression 0; it is handled like uncompressed data.
    case 0:
    case kCompressionNone:
      info->load_raw = load_eight_bit_curve_raw;
      return true;
    case kCompressionJpeg:
    case kCompressionLosslessJpeg:
      info->load_raw = load_lossless_jpeg_raw;
      return true;
    case kCompressionKodak262:
      info->load_raw = load_kodak_262_raw;
      return true;
    case kCompressionPackBits:
      info->load_raw = load_packed_12bit_rows_raw;
      return true;
    case kCompressionRadc:
      // True without a loader: the compression is accepted so that apply_dc_series_rules still
      // runs, and a model it does not know keeps a null loader.
      return true;
    case kCompressionKodak65000:
      if (info->kodak.kodak_data_compression == kPhotometricRgb) {
        info->load_raw = load_kodak_rgb_raw;
        make_full_colour(info);
      } else if (info->kodak.kodak_data_compression == kPhotometricYCbCr) {
        info->load_raw = load_kodak_ycbcr_raw;
        make_full_colour(info);
      } else if (info->kodak.kodak_data_compression == kPhotometricCfa) {
        info->load_raw = load_kodak_65000_raw;
      }
      // A photometric code other than the three above also ends here, with no loader set but the
      // compression accepted.
      return true;
    default:
      return false;
  }
}

void set_size(_QVImageInfo* info, int32_t height, int32_t width) {
  info->geometry.height = height;
  info->geometry.width = width;
}

// The frame the DC-series cameras store is the image itself.
void set_stored_frame(_QVImageInfo* info, int32_t height, int32_t width) {
  set_size(info, height, width);
  info->geometry.raw_height = height;
  info->geometry.raw_width = width;
}

constexpr uint64_t kDc2xSmallFileSize = 100000;
constexpr float kDc2xMatrix[3][4] = {
    {2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f}, {-0.25f, -1.75f, 0.75f, 2.25f}};

// The file's size tells two stored frames apart. The offset is added to, not set, so the caller
// must have the start of the data in place: for a DC25 the small frame begins at 15424 + 257 =
// 15681. Each step equals one raw row plus one byte, 256 + 1 or 512 + 1.
void apply_dc2x_rule(_QVImageInfo* info) {
  info->geometry.height = 242;
  if (info->file_bytes_size < kDc2xSmallFileSize) {
    info->geometry.raw_width = 256;
    info->geometry.width = 249;
    info->data_offset += 257;
  } else {
    info->geometry.raw_width = 512;
    info->geometry.width = 501;
    info->data_offset += 513;
  }
  // Four colours need the four-column matrix below and a multiplier for each; the first multiplier
  // keeps the record's value.
  info->colors = 4;
  info->filters = kDc2xFilters;
  std::memcpy(info->colour.rgb_cam, kDc2xMatrix, sizeof kDc2xMatrix);
  info->colour.raw_color = 0;
  info->colour.pre_mul[1] = 1.179f;
  info->colour.pre_mul[2] = 1.209f;
  info->colour.pre_mul[3] = 1.036f;
  info->load_raw = load_eight_bit_curve_raw;
}

constexpr int64_t kDc25DataOffset = 15424;
constexpr int64_t kDc40DataOffset = 1152;
constexpr int64_t kDc50DataOffset = 19712;
constexpr int32_t kRadcHeight = 512;
constexpr int32_t kRadcWidth = 768;
constexpr int32_t kDc120Height = 976;
constexpr int32_t kDc120Width = 848;
// The DC120 stores 848 columns of the 1280 x 960 picture it takes: its pixels are that much
// wider than high, which keeps the developed picture at 4:3.
constexpr double kDc120PixelAspect = 4.0 * kDc120Height / (3.0 * kDc120Width);

// Runs after choose_loader, so the loaders set here replace its choice. DC25 has to be tested
// before the DC2 prefix, which it also matches, or its fixed data offset would not be set. Models
// outside the series pass through unchanged.
void apply_dc_series_rules(_QVImageInfo* info) {
  if (contains(info->metadata.model, "DC25")) {
    copy_text(info->metadata.model, "DC25");
    info->data_offset = kDc25DataOffset;
    apply_dc2x_rule(info);
  } else if (starts_with(info->metadata.model, "DC2")) {
    apply_dc2x_rule(info);
  } else if (contains(info->metadata.model, "Digital Camera 40")) {
    copy_text(info->metadata.model, "DC40");
    set_stored_frame(info, kRadcHeight, kRadcWidth);
    info->data_offset = kDc40DataOffset;
    info->load_raw = load_kodak_radc_raw;
  } else if (contains(info->metadata.model, "DC50")) {
    copy_text(info->metadata.model, "DC50");
    set_stored_frame(info, kRadcHeight, kRadcWidth);
    info->data_offset = kDc50DataOffset;
    info->load_raw = load_kodak_radc_raw;
  } else if (contains(info->metadata.model, "DC120")) {
    copy_text(info->metadata.model, "DC120");
    set_stored_frame(info, kDc120Height, kDc120Width);
    // 4 * 976 / (3 * 848) is about 1.535, so 848 columns stretch to about 1301 beside 976 rows,
    // which is 4:3.
    info->geometry.xmag = kDc120PixelAspect;
    // The camera's JPEG-coded variant is not decoded.
    if (info->tiff_data_compression == kCompressionLosslessJpeg) {
      // Takes back the lossless-JPEG loader that choose_loader has already set for this
      // compression; the refusal carries the reason.
      info->load_raw = nullptr;
      info->refusal = {RefusalReason::kNoDecoder, "a Kodak DC120 KDC file",
                       "DC120 JPEG-coded images have no decoder", 0};
    } else {
      info->load_raw = load_kodak_dc120_raw;
    }
  }
}

}  // namespace

void apply_kodak_tiff_rules(_QVImageInfo* info) {
  apply_kodak_name(info);
  for (const _TIFF_ImageData* ifd : tiff_ifd_records(info)) {
    const bool has_strips = ifd->strip_count > 0 && ifd->strip_offsets != nullptr;
    // Tested before the subfile type, so a directory that points to an embedded JPEG is treated as
    // a preview even when it is marked as the main image.
    if (ifd->compression == kCompressionLosslessJpeg && ifd->jpeg_offset != 0 &&
        ifd->jpeg_length != 0) {
      apply_jpeg_preview_rule(info, *ifd);
    } else if (ifd->subfile_type == kTiffSubfileMainImage && has_strips) {
      take_raw_ifd(info, *ifd);
    } else if (ifd->subfile_type == kTiffSubfileReducedImage) {
      take_reduced_ifd(info, *ifd);
    }
  }
}

void apply_kodak_camera_rules(_QVImageInfo* info) {
  // A loader already present means the file has been settled elsewhere, so not even the pattern is
  // touched.
  if (!starts_with_any_case(info->metadata.make, "KODAK") || info->load_raw != nullptr) return;
  // Has to precede the next two calls, since both may replace the pattern.
  info->filters = kKodakFilters;
  apply_model_rules(info);
  // An unlisted compression stops before the DC-series rules, so a DC model with such a code gets
  // no loader either.
  if (!choose_loader(info)) {
    info->load_raw = nullptr;
    return;
  }
  apply_dc_series_rules(info);
}
