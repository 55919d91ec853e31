/*
 * Turns a file's bytes into an identified record. identify_raw_format runs the stages in a fixed
 * order: defaults, head bytes, one container reader, clean-up of the names, rules by model, matrix
 * table, and finish_identification as the final judge. read_container returns no status, so a
 * reader that finds the file unusable shows it through what it leaves in the record, such as
 * emptied names or no loader. All stages share the one record and build on the fields set before
 * them.
 */
#include "rawdecoder/identify/format_identification.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/codec/byte_reader.h"

#include "rawdecoder/identify/camera_matrix_table.h"
#include "rawdecoder/identify/canon_crw_identification.h"
#include "rawdecoder/identify/container_detection.h"
#include "rawdecoder/identify/cr3_boxes.h"
#include "rawdecoder/identify/fuji_raf_header.h"
#include "rawdecoder/identify/model_rules.h"
#include "rawdecoder/identify/phaseone_header.h"
#include "rawdecoder/identify/raw_file_size_table.h"
#include "rawdecoder/identify/sinar_ia_header.h"
#include "rawdecoder/identify/text_header_raw.h"
#include "rawdecoder/identify/tiff_identification.h"
#include "rawdecoder/identify/x3f_container.h"
#include "rawdecoder/loaders/rgb_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/tiff/mrw_blocks.h"

namespace {

// The Nucore header: data offset and raw size after the 10-byte signature.
void read_nucore_header(_QVImageInfo* info) {
  // The caller must set the model first, because the width rule below tests it.
  copy_text(info->metadata.make, "Nucore");
  info->order = kByteOrderIntel;
  ByteReader header = file_reader_at(info, 10, info->order);
  // Added to what the caller left there: read_bmq_header starts from 4096, so a stored offset of
  // 512 gives 4608.
  info->data_offset += header.u32();
  header.u32();
  info->geometry.raw_width = header.s32();
  info->geometry.raw_height = header.s32();
  // Of the two callers, the one that sets the model to BMQ can meet this; the other sets RAW.
  if (starts_with(info->metadata.model, "B") && info->geometry.raw_width == 2597) {
    info->geometry.raw_width = 2598;
    info->data_offset -= 4096;
  }
}

void read_bmq_header(_QVImageInfo* info) {
  info->data_offset = 4096;
  info->order = kByteOrderIntel;
  ByteReader signature = file_reader_at(info, 38, info->order);
  static constexpr uint32_t kSignature[4] = {2834, 2834, 0, 4096};
  for (uint32_t expected : kSignature) {
    // A mismatch leaves the record with the new data offset and byte order but without a model or
    // sizes.
    if (signature.u32() != expected) return;
  }
  copy_text(info->metadata.model, "BMQ");
  info->metadata.orientation = 3;
  read_nucore_header(info);
}

// The capture time is stored backwards, as "%d:%d:%d %d:%d:%d" read from its last byte.
void read_contax_header(_QVImageInfo* info) {
  copy_text(info->metadata.make, "Contax");
  copy_text(info->metadata.model, "N Digital");
  ByteReader backwards_date = file_reader_at(info, 33, info->order);
  char date[20] = {};
  // Byte 33 goes to date[18] and byte 51 to date[0]. date[19] stays zero and ends the string for
  // sscanf.
  for (int i = 18; i >= 0; --i) date[i] = static_cast<char>(backwards_date.u8());
  std::tm fields{};
  if (std::sscanf(date, "%d:%d:%d %d:%d:%d", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                  &fields.tm_hour, &fields.tm_min, &fields.tm_sec) == 6) {
    // std::tm counts years from 1900 and months from 0. timegm then reads the fields as UTC, so
    // the result does not depend on the machine's time zone.
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    const time_t time = timegm(&fields);
    if (time > 0) info->metadata.timestamp = time;
  }
  ByteReader levels = file_reader_at(info, 60, info->order);
  uint32_t balance[4];
  // Red is the first value over the second, blue the fourth over the third: 600, 400, 400, 520
  // give 1.5 and 1.3.
  for (uint32_t& value : balance) value = levels.u32();
  info->colour.camera_green = 1.0f;
  // A zero divisor leaves the multiplier unknown rather than infinite.
  if (balance[1] != 0) info->colour.camera_red = static_cast<float>(balance[0]) / balance[1];
  if (balance[2] != 0) info->colour.camera_blue = static_cast<float>(balance[3]) / balance[2];
}

void read_exif_jpeg(_QVImageInfo* info) {
  // The segment length at byte 4 counts itself but not the four bytes before it, so length + 4 is
  // the first byte after the segment: 1000 gives 1004.
  info->data_offset = file_reader_at(info, 4, info->order).u16() + 4;
  // 0xFF there starts another JPEG marker. Otherwise the TIFF structure is walked from byte 12,
  // after the length field and the six-byte Exif signature.
  if (file_reader_at(info, info->data_offset, info->order).u8() != 0xFF) {
    identify_tiff_raw(12, info);
  }
}

// After a TIFF walk: a Nikon file without CFA layout, or raw data that would start inside the
// TIFF header, is not a raw file.
void reject_unusable_tiff(_QVImageInfo* info) {
  // A DNG is exempt from both tests below.
  if (info->dng.is_dng) return;
  const bool nikon_without_cfa =
      starts_with(info->metadata.make, "NIKON") && info->filters == kFiltersUndecided;
  const bool data_in_header = info->data_offset <= 7 && !starts_with(info->metadata.make, "Hassel");
  if (nikon_without_cfa || data_in_header) {
    // Emptying the names is how the rejection is passed on; load_raw is not touched here.
    for (char* text : {info->metadata.make, info->metadata.model, info->metadata.full_make,
                       info->metadata.full_model})
      text[0] = '\0';
  }
}

// Runs the container reader the head names.
void read_container(_QVImageInfo* info, const uint8_t head[kHeadSize]) {
  const ContainerMatch match = detect_container(head, info->order);
  switch (match.container) {
    case RawContainer::kTiff:
      identify_tiff_raw(0, info);
      reject_unusable_tiff(info);
      return;
    case RawContainer::kExifJpeg:
      read_exif_jpeg(info);
      return;
    case RawContainer::kBmq:
      read_bmq_header(info);
      return;
    case RawContainer::kNucore:
      copy_text(info->metadata.model, "RAW");
      read_nucore_header(info);
      return;
    case RawContainer::kContax:
      read_contax_header(info);
      return;
    case RawContainer::kLogitech:
      copy_text(info->metadata.make, "Logitech");
      copy_text(info->metadata.model, "Fotoman Pixtura");
      return;
    case RawContainer::kCanonCr3:
      identify_canon_cr3(info, head);
      return;
    case RawContainer::kFujiRaf:
      identify_fuji_raf(info);
      return;
    case RawContainer::kCanonCiff:
      identify_canon_crw(info);
      return;
    case RawContainer::kSigmaX3f:
      identify_sigma_x3f(info);
      return;
    case RawContainer::kPhaseOne:
      // The TIFF walk runs before the Phase One header is read, so values from that header replace
      // those from the tags where both set the same field.
      if (match.marker_offset != 0) identify_tiff_raw(0, info);
      read_phase_one_header(info, match.marker_offset);
      return;
    case RawContainer::kMinoltaMrw:
      info->order = kByteOrderMotorola;
      read_mrw_blocks(info, 0, identify_tiff_raw);
      return;
    case RawContainer::kTextHeader:
      read_text_header_raw(info);
      return;
    case RawContainer::kSinarIa:
      read_sinar_ia_header(info);
      return;
    case RawContainer::kBySize:
      identify_by_file_size(info);
      return;
  }
}

// As-shot balance from the white patch, else from the camera multipliers.
void derive_as_shot_balance(_QVImageInfo* info) {
  // A balance the container reader has already supplied is kept.
  if (info->colour.camera_red != 0.0f && info->colour.camera_blue != 0.0f) return;
  float* pre_mul = info->colour.pre_mul;
  bool from_patch = false;
  if (info->colour.has_white_patch) {
    double count[4] = {}, sum[4] = {};
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        // The code repeats every 8 rows and 2 columns. With 0x94949494, row 1 and column 1 shift
        // by 6 and give 2.
        const int color = (info->filters >> (4 * row + 2 * (col & 1))) & 3;
        count[color] += 1;
        const int64_t level = int64_t{info->colour.white[row][col]} - info->levels.black;
        if (level > 0) sum[color] += static_cast<double>(level);
      }
    }
    // All four colour codes must have light above black. A pattern that uses just codes 0 to 2
    // leaves sum[3] at 0 and so goes on to the camera multipliers.
    from_patch = sum[0] != 0 && sum[1] != 0 && sum[2] != 0 && sum[3] != 0;
    if (from_patch) {
      // The inverse of the mean level above black, since a weaker channel needs a larger
      // multiplier.
      for (int c = 0; c < 4; ++c) pre_mul[c] = static_cast<float>(count[c] / sum[c]);
    }
  }
  if (!from_patch) {
    const bool camera_given = info->colour.cam_mul[0] != 0.0f && info->colour.cam_mul[1] != 0.0f;
    for (int c = 0; c < 4; ++c) pre_mul[c] = camera_given ? info->colour.cam_mul[c] : 0.0f;
  }
  // Without a second green the first one stands in, so 2.0, 1.0, 1.5, 0 with three colours gives
  // red 2 and blue 1.5.
  if (pre_mul[3] == 0.0f) pre_mul[3] = info->colors > 3 ? 1.0f : pre_mul[1];
  if (pre_mul[0] == 0.0f || pre_mul[1] == 0.0f || pre_mul[2] == 0.0f || pre_mul[3] == 0.0f) return;
  const float red = pre_mul[0] / pre_mul[1], blue = pre_mul[2] / pre_mul[3];
  // Multipliers far outside the float range would divide to infinity: keep them unknown.
  if (!std::isfinite(red) || !std::isfinite(blue)) return;
  info->colour.camera_red = red;
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = blue;
}

}  // namespace

int finish_identification(_QVImageInfo* info) {
  // A file a converter wrote is no camera raw, unless its pixels are read as the finished
  // RGB they are.
  if (info->tiff_software_not_raw && info->load_raw != load_interleaved_rgb_raw) {
    // The loader is cleared along with the failed status, so nothing can go on to load the file.
    info->load_raw = nullptr;
    return status_code(kStatusNotIdentified);
  }
  // Nor is a TIFF that holds standard pages alone, whatever maker its names give.
  if (info->tiff_holds_no_raw_data) {
    info->load_raw = nullptr;
    return status_code(kStatusNotIdentified);
  }
  if (info->load_raw == nullptr || info->geometry.height == 0)
    return status_code(kStatusNotIdentified);
  // In these layouts the pixels need no CFA code, so a missing one is no reason to refuse the
  // file.
  const bool full_colour = info->dng.is_dng_full_image || info->sigma.is_foveon ||
                           info->no_cfa_used || info->canon.canon_sraw_type;
  if (info->filters == kFiltersNone && !full_colour) {
    info->load_raw = nullptr;
    return status_code(kStatusNotIdentified);
  }
  derive_as_shot_balance(info);
  // Readers may leave the raw size at 0, which here means the same as the visible size.
  if (info->geometry.raw_height == 0) info->geometry.raw_height = info->geometry.height;
  if (info->geometry.raw_width == 0) info->geometry.raw_width = info->geometry.width;
  if (info->colour.use_camera_rgb && info->colors == 3) info->colour.raw_color |= 1;
  return status_code(kStatusSuccess);
}

int identify_raw_format(_QVImageInfo* info) {
  // Must run before anything is read, as every later stage adds to or tests these fields.
  set_identification_defaults(info);
  uint8_t head[kHeadSize];
  file_reader_at(info, 0, kByteOrderMotorola).read_bytes(head, kHeadSize);
  // The first two bytes as a TIFF byte-order mark ("II" or "MM"), whatever the container.
  info->order = static_cast<int16_t>(ByteReader(head, kHeadSize, kByteOrderMotorola).u16());
  read_container(info, head);
  // A false result ends identification before any model rule runs.
  if (!settle_camera_names(info)) return status_code(kStatusNotIdentified);
  normalise_make(info->metadata.make);
  clean_up_camera_names(info);
  apply_model_rules(info, head);
  apply_camera_matrix_table(info);
  return finish_identification(info);
}
