#include "rawdecoder/identify/x3f_container.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "platform/codec/byte_reader.h"
#include "rawdecoder/identify/x3f_camf_block.h"
#include "rawdecoder/identify/x3f_camf_entries.h"
#include "rawdecoder/identify/x3f_colour_setup.h"
#include "rawdecoder/identify/x3f_properties.h"
#include "rawdecoder/loaders/foveon_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint64_t kHeaderBytes = 40;
constexpr uint64_t kHeaderColumnsOffset = 28;
constexpr uint64_t kRotationOffset = 36;
constexpr uint64_t kDirectoryHead = 12;
constexpr uint64_t kDirectoryEntry = 12;
constexpr uint64_t kImageHead = 28;
constexpr int64_t kSmallestPreview = 129;

enum ImageType : uint32_t { kRawImage = 1, kPreviewImage = 2, kRawImageAlternate = 3 };
enum ImageFormat : uint32_t { kRgbRows = 3, kJpeg = 18, kTrueCoding = 30 };

constexpr const char* kX3fFormat = "a Sigma X3F file";

struct Section {
  uint64_t offset;
  uint64_t length;
  char type[4];
  bool is(const char* name) const { return std::memcmp(type, name, 4) == 0; }
  uint64_t end() const { return offset + length; }
};

void set_orientation(_QVImageInfo* info, int32_t rotation) {
  info->geometry.flip = rotation;
  switch (rotation) {
    case 0:
      info->metadata.orientation = 1;
      break;
    case 90:
      info->metadata.orientation = 6;
      break;
    case 180:
      info->metadata.orientation = 3;
      break;
    case 270:
      info->metadata.orientation = 8;
      break;
    default:
      break;
  }
}

void clear_foveon_fields(_QVImageInfo* info) {
  info->data_offset = 0;
  release_block(info->sigma.foveon_bad_pixels);
  info->sigma.foveon_bad_pixels_count = 0;
  for (uint32_t* count :
       {&info->sigma.foveon_spatial_gains_colors, &info->sigma.foveon_spatial_gains_rowsR,
        &info->sigma.foveon_spatial_gains_colsR, &info->sigma.foveon_spatial_gains_rowsG,
        &info->sigma.foveon_spatial_gains_colsG, &info->sigma.foveon_spatial_gains_rowsB,
        &info->sigma.foveon_spatial_gains_colsB}) {
    *count = 0;
  }
  for (float** grid :
       {&info->sigma.foveon_spatial_gainsR, &info->sigma.foveon_spatial_gainsG,
        &info->sigma.foveon_spatial_gainsB, &info->sigma.foveon_spatial_gainsR_MOD,
        &info->sigma.foveon_spatial_gainsG_MOD, &info->sigma.foveon_spatial_gainsB_MOD}) {
    release_block(*grid);
  }
}

// The directory's sections, which may run past the file's end; none when the directory itself
// is not in the file.
std::optional<std::vector<Section>> read_directory(std::span<const uint8_t> file) {
  if (file.size() < kHeaderBytes + 4) return std::nullopt;
  ByteReader tail(file.data() + file.size() - 4, 4, kByteOrderIntel);
  const int64_t at = tail.s32();
  if (at < 0 || uint64_t(at) + kDirectoryHead > file.size()) return std::nullopt;
  ByteReader directory(file.data() + at, file.size() - uint64_t(at), kByteOrderIntel);
  char id[4];
  directory.read_bytes(id, 4);
  directory.u32();
  const int64_t count = directory.s32();
  if (std::memcmp(id, "SECd", 4) != 0 || count < 0 ||
      uint64_t(count) > directory.remaining() / kDirectoryEntry) {
    return std::nullopt;
  }
  std::vector<Section> sections(static_cast<size_t>(count));
  for (Section& s : sections) {
    s.offset = directory.u32();
    s.length = directory.u32();
    directory.read_bytes(s.type, 4);
  }
  return sections;
}

struct ParseState {
  int64_t kept_preview_width = 0;
  bool preview_taken = false;
  bool raw_without_pixels = false;  // a raw image section that holds its head alone
  std::optional<Section> camf;
  X3fShotLabels labels;
};

// Bytes of a raw image's data before its first coded sample, by the coding its format names.
uint64_t coded_head_bytes(uint32_t format) {
  return format == kTrueCoding ? kFoveonTrueHeadBytes : kFoveonSdTableBytes;
}

// An image section: a preview, or the raw image. Of a section that runs past the file's end
// only a raw image's head is read, so that its data are named cut; such a preview is passed over.
// A whole raw image section that ends before its first coded sample was stripped of its pixels:
// it gives no data offset.
bool read_image_section(_QVImageInfo* info, const Section& s, std::span<const uint8_t> file,
                        ParseState* state) {
  if (s.length < kImageHead) return false;
  const bool whole = s.end() <= file.size();
  if (!whole && s.offset + kImageHead > file.size()) return true;
  ByteReader head(file.data() + s.offset + 8, kImageHead - 8, kByteOrderIntel);
  const uint32_t type = head.u32(), format = head.u32();
  const int32_t columns = head.s32(), rows = head.s32(), row_bytes = head.s32();
  const int64_t data = int64_t(s.offset + kImageHead);
  if (!whole && type == kPreviewImage) return true;
  if (type == kPreviewImage && (format == kRgbRows || format == kJpeg)) {
    if (state->preview_taken &&
        (columns >= state->kept_preview_width || columns < kSmallestPreview)) {
      return true;
    }
    if (columns < 0 || rows < 0 || row_bytes < 0 ||
        uint64_t(row_bytes) * uint64_t(rows) > s.length - kImageHead) {
      return false;
    }
    state->preview_taken = true;
    state->kept_preview_width = columns;
    info->thumbnail.thumb_offset = data;
    if (format == kRgbRows) {
      info->thumbnail.thumb_width = columns;
      info->thumbnail.thumb_height = rows;
      info->thumbnail.thumb_bps = 8;
      info->thumbnail.thumb_spp = 3;
      info->thumbnail.thumb_row_bytes = row_bytes;
    }
    info->thumbnail.thumb_length = static_cast<uint32_t>(uint64_t(row_bytes) * uint64_t(rows));
    return true;
  }
  if (type == kPreviewImage) return true;
  if (whole && s.length - kImageHead < coded_head_bytes(format)) {
    state->raw_without_pixels = true;
    return true;
  }
  info->geometry.raw_width = info->geometry.width = columns;
  info->geometry.raw_height = info->geometry.height = rows;
  info->data_offset = data;
  info->data_length = static_cast<uint32_t>(s.length - kImageHead);
  if ((type == kRawImage || type == kRawImageAlternate) && format == kTrueCoding) {
    info->load_raw = load_foveon_true_raw;
  }
  return true;
}

// Tables the file cannot hold: not an X3F file this program reads, whatever else it lacks.
void reject(_QVImageInfo* info) {
  info->data_offset = 0;
  info->load_raw = nullptr;
  info->refusal = {};
}

// A raw section smaller than the header's image is read at its own size and scaled up.
void medium_resolution_check(_QVImageInfo* info, int32_t columns, int32_t rows) {
  if (info->geometry.width >= columns && info->geometry.height >= rows) return;
  info->sigma.foveon_medium_resolution[0] = info->geometry.width;
  info->sigma.foveon_medium_resolution[1] = info->geometry.height;
  const int32_t trims[4] = {info->geometry.left_trim, info->geometry.top_trim,
                            info->geometry.right_trim, info->geometry.bottom_trim};
  std::memcpy(info->sigma.foveon_medium_resolution_trim, trims, sizeof trims);
  info->geometry.width = info->geometry.raw_width = columns;
  info->geometry.height = info->geometry.raw_height = rows;
  info->geometry.left_trim = info->geometry.right_trim = info->geometry.top_trim =
      info->geometry.bottom_trim = 0;
  if (info->load_raw == load_foveon_true_raw) info->load_raw = load_foveon_quattro_raw;
}

// The refusal of a file whose sections run past its end (`needed` is the furthest end), or
// whose directory names no raw image or only one stripped of its pixels; a stub of any kind
// opens at the header's size.
void refuse_missing_image(_QVImageInfo* info, uint64_t needed, bool raw_without_pixels,
                          int32_t columns, int32_t rows) {
  if (needed > 0) {
    info->refusal = {RefusalReason::kTruncated, kX3fFormat, "whose sections run past its end",
                     needed};
  } else if (info->data_offset == 0) {
    info->refusal = {RefusalReason::kNoImageData, kX3fFormat,
                     raw_without_pixels ? "whose raw image section holds no pixel data"
                                        : "whose directory names no raw image",
                     0};
  }
  if (info->data_offset != 0 || columns <= 0 || rows <= 0) return;
  info->geometry.width = info->geometry.raw_width = columns;
  info->geometry.height = info->geometry.raw_height = rows;
}

}  // namespace

void x3f_parse_file(_QVImageInfo* info) {
  clear_foveon_fields(info);
  info->order = kByteOrderIntel;
  const std::span<const uint8_t> file = file_view(info);
  ByteReader header(file.data(), file.size(), kByteOrderIntel);
  header.seek(kRotationOffset);
  set_orientation(info, header.s32());
  header.seek(kHeaderColumnsOffset);
  const int32_t columns = header.s32(), rows = header.s32();
  const std::optional<std::vector<Section>> sections = read_directory(file);
  if (!sections) {
    info->refusal = {RefusalReason::kTruncated, kX3fFormat,
                     "whose directory, kept at its end, is cut off", 0};
    return;
  }
  ParseState state;
  uint64_t needed = 0;
  bool broken = false;
  for (const Section& s : *sections) {
    const bool whole = s.end() <= file.size();
    if (!whole) needed = std::max(needed, s.end());
    bool read = true;
    if (s.is("IMAG") || s.is("IMA2")) {
      read = read_image_section(info, s, file, &state);
    } else if (!whole) {
      continue;
    } else if (s.is("CAMF")) {
      state.camf = s;
    } else if (s.is("PROP")) {
      read = read_x3f_properties(file.subspan(s.offset, s.length), info, &state.labels);
    }
    broken |= !read;
  }
  refuse_missing_image(info, needed, state.raw_without_pixels, columns, rows);
  // A file stripped of its pixels keeps its previews' and metadata's heads without their data:
  // what it cannot hold is passed over, so that it is still named for its camera.
  const bool stripped =
      state.raw_without_pixels && info->refusal.reason == RefusalReason::kNoImageData;
  if (broken && !stripped) return reject(info);
  X3fGainFactors factors;
  bool metadata_read = false;
  if (state.camf) {
    const CamfBlock block = decode_camf_block(file.subspan(state.camf->offset, state.camf->length));
    if (block.result == CamfBlockResult::kBroken && !stripped) return reject(info);
    metadata_read = block.result == CamfBlockResult::kDecoded;
    if (metadata_read) factors = read_camf_entries(block.bytes, info);
  }
  if (!x3f_colour_setup(info, factors, metadata_read, state.labels.white_balance)) return;
  medium_resolution_check(info, columns, rows);
}

void identify_sigma_x3f(_QVImageInfo* info) {
  x3f_parse_file(info);
  // A file whose directory was read but whose pixels are refused opens for its fields at its
  // size, with its model's loader; the load refuses it.
  const bool refused = info->refusal.reason != RefusalReason::kNone && info->geometry.height > 0;
  if (info->data_offset != 0 || refused) {
    if (info->load_raw == nullptr) {
      if (std::strcmp(info->metadata.model, "SIGMA SD9") == 0 ||
          std::strcmp(info->metadata.model, "SIGMA SD10") == 0)
        info->load_raw = load_foveon_sd9_raw;
      else if (std::strcmp(info->metadata.model, "SIGMA SD14") == 0)
        info->load_raw = load_foveon_sd14_raw;
      else if (refused)
        info->load_raw = load_foveon_true_raw;
    }
    info->filters = kFiltersNone;
    info->use_bag_interpolation = 0;
    info->no_cfa_used = 1;
    info->sigma.is_foveon = 1;
  }
  info->identification_complete = 1;
}
