/*
 * Turns a CRW heap into a record's loader, frame, colour pattern and trims. The heap is read
 * first, from the header length to the end of the file, and fixed rules for a few bodies then
 * overwrite parts of the frame. A heap without its directory ends identification with a refusal,
 * and a make other than Canon ends it before a loader is chosen.
 */
#include "rawdecoder/identify/canon_crw_identification.h"

#include <cstring>

#include "rawdecoder/identify/ciff_heap.h"
#include "rawdecoder/identify/image_trims.h"
#include "rawdecoder/loaders/canon_crw_loaders.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"

namespace {

constexpr uint32_t kFiltersPowerShot600 = 0xE1E4E1E4;
constexpr uint32_t kFiltersFourColour = 0xB4B4B4B4;

void set_size(_QVImageInfo* info, int32_t height, int32_t width, int32_t top, int32_t left) {
  info->geometry.height = height;
  info->geometry.width = width;
  info->geometry.top_margin = top;
  info->geometry.left_margin = left;
}

// Bodies whose heap does not describe the frame, or describes it wider than the image.
void apply_body_rules(_QVImageInfo* info) {
  const bool g1 = std::strcmp(info->metadata.model, "Canon PowerShot G1") == 0;
  if (std::strcmp(info->metadata.model, "Canon PowerShot 600") == 0) {
    set_size(info, 613, 854, 0, 0);
    info->geometry.raw_width = 896;
    info->colors = 4;
    info->filters = kFiltersPowerShot600;
    // Replaces the loader that identify_canon_crw has just set, which also exempts this body from
    // the check for raw data there.
    info->load_raw = load_canon_600_raw;
    set_trims(info, 11, 11, 2, 3);
  } else if (std::strcmp(info->metadata.model, "Canon PowerShot Pro90 IS") == 0) {
    info->geometry.width = 1896;
    info->colors = 4;
    info->filters = kFiltersFourColour;
    set_trims(info, 20, 20, 12, 12);
  } else if (info->geometry.raw_width == 3344) {
    set_size(info, 2472, 3288, 6, 4);
    set_trims(info, 12, 12, 12, 12);
  } else if (info->geometry.raw_width == 2144) {
    set_size(info, 1550, 2088, 8, 4);
    set_trims(info, 20, 20, 7, 7);
    // The raw width alone settles the frame; the model is needed just for the four-colour pattern.
    if (g1) {
      info->colors = 4;
      info->filters = kFiltersFourColour;
    }
  }
}

}  // namespace

void identify_canon_crw(_QVImageInfo* info) {
  constexpr const char* kFormat = "a Canon CRW file";
  // The byte order must already be in the record, since this read depends on it.
  const int64_t header_length = file_reader_at(info, 2, info->order).u32();
  info->data_offset = header_length;
  const CiffFindings found =
      read_ciff_heap(info, header_length, int64_t(file_view(info).size()) - header_length);
  // The directory is the heap's last part: without it the file's end is gone.
  if (!found.directory_read) {
    info->refusal = {RefusalReason::kTruncated, kFormat,
                     "whose directory, kept at its end, is cut off", 0};
    return;
  }
  if (std::strcmp(info->metadata.make, "Canon") != 0) return;
  // A whole directory without the data opens for its metadata; the load refuses it.
  info->load_raw = load_canon_crw_raw;
  // Has to follow the heap read: the rules test raw_width and overwrite the frame, so a later read
  // could undo them.
  apply_body_rules(info);
  if (info->load_raw != load_canon_crw_raw) return;
  if (found.raw_data_length == 0) {
    info->refusal = {RefusalReason::kNoImageData, kFormat, "whose directory names no raw data", 0};
  }
}
