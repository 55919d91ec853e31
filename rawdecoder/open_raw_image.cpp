/*
 * Turns a raw file, or bytes already in memory, into a filled record without decoding pixels. The
 * path entries set the defaults and load the bytes, then meet the in-memory entry in
 * open_raw_bytes, which lends the bytes to the record for identification, crop, metadata and
 * thumbnail. The later steps run without that loan, and the closing check gets the bytes as an
 * argument. The caller must keep the bytes alive throughout; open_raw_image drops its own on
 * return.
 */
#include "rawdecoder/open_raw_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <optional>

#include "rawdecoder/embedded_thumbnail.h"
#include "rawdecoder/frame_data_check.h"
#include "rawdecoder/identify/format_identification.h"
#include "rawdecoder/open_steps.h"
#include "rawdecoder/record/file_bytes.h"
#include "rawdecoder/record/image_info.h"

namespace {

// A read-only descriptor on a regular file; -1 when there is none. Other kinds of file
// (folders, pipes, devices) are not raw files and could block or never end.
int open_regular_file(const char* path) {
  // O_NONBLOCK matters because the kind of file is known only after the open: a pipe without a
  // writer would otherwise stall right here.
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return -1;
  struct stat status;
  // Asking the descriptor and not the path tests the very file that was opened.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

int open_raw_bytes(std::span<const uint8_t> bytes, const char* companion_path, _QVImageInfo* info,
                   const RawCropRequest& crop, OpenedFile opened) {
  info->file_bytes = bytes.data();
  info->file_bytes_size = bytes.size();
  int result = status_code(kStatusNotIdentified);
  bool out_of_memory = false;
  try {
    result = identify_raw_format(info);
    // The crop comes before the metadata, since the crop factor is computed from the trimmed size.
    apply_raw_crop(info, crop, opened);
    if (result == kStatusSuccess && info->error_code == 0) {
      complete_exposure_metadata(info);
      extract_embedded_thumbnail(info, companion_path);
    }
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  // Reached after a bad_alloc too, so neither outcome leaves the record pointing into bytes it
  // does not own.
  info->file_bytes = nullptr;
  info->file_bytes_size = 0;
  if (out_of_memory) {
    info->error_code = status_code(kStatusOutOfMemory);
    return status_code(kStatusOutOfMemory);
  }
  floor_trims(info);
  // An unknown rotated width replaces even a successful result, which also skips the frame check
  // below.
  if (!compute_final_size(info, opened)) result = status_code(kStatusUnknownFujiRotatedWidth);
  set_interpolation_flag(info);
  apply_exposure_corrections(info, opened);
  place_companion_file_name(info, companion_path);
  if (result == kStatusSuccess) refuse_frame_beyond_data(info, bytes);
  return result;
}

int read_raw_file(const char* path, _QVImageInfo* info, std::optional<FileBytes>& file) {
  const int descriptor = open_regular_file(path);
  // A descriptor of -1 is passed on too, so that `file` holds an object whose status can be read
  // below.
  file.emplace(descriptor);
  if (descriptor >= 0) close(descriptor);
  if (file->status() == FileBytes::Status::kOutOfMemory) {
    info->error_code = status_code(kStatusOutOfMemory);
    return status_code(kStatusOutOfMemory);
  }
  if (descriptor < 0 || file->status() == FileBytes::Status::kReadShort) {
    info->error_code = status_code(kStatusCannotOpenFile);
    return status_code(kStatusCannotOpenFile);
  }
  return status_code(kStatusSuccess);
}

int open_raw_file(const char* path, _QVImageInfo* info, const RawCropRequest& crop,
                  std::optional<FileBytes>& file) {
  if (path == nullptr || info == nullptr) return status_code(kStatusUnusableInput);
  set_opening_defaults(info);
  const int read = read_raw_file(path, info, file);
  if (read != kStatusSuccess) {
    // The failed read left an object in `file`; the reset gives the caller an empty one.
    file.reset();
    return read;
  }
  return open_raw_bytes(file->bytes(), path, info, crop, OpenedFile::kPlain);
}

int open_raw_image(const char* path, _QVImageInfo* info, int crop_mode, bool teleconverter,
                   int left_trim, int right_trim, int top_trim, int bottom_trim) {
  std::optional<FileBytes> file;
  return open_raw_file(
      path, info, {crop_mode, teleconverter, left_trim, right_trim, top_trim, bottom_trim}, file);
}

int open_raw_image_on_bytes(std::span<const uint8_t> bytes, const char* path, _QVImageInfo* info,
                            int crop_mode, bool teleconverter, int left_trim, int right_trim,
                            int top_trim, int bottom_trim) {
  if (path == nullptr || info == nullptr) return status_code(kStatusUnusableInput);
  set_opening_defaults(info);
  return open_raw_bytes(bytes, path, info,
                        {crop_mode, teleconverter, left_trim, right_trim, top_trim, bottom_trim},
                        OpenedFile::kPlain);
}
