#include "rawdecoder/open_raw_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "rawdecoder/embedded_thumbnail.h"
#include "rawdecoder/format_identification.h"
#include "rawdecoder/image_info.h"
#include "rawdecoder/open_steps.h"

namespace {

// A read-only stream on a regular file; null when there is none. Other kinds of file (folders,
// pipes, devices) are not raw files and could block or never end.
FILE* open_raw_stream(const char* path) {
  const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return nullptr;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return nullptr;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
  FILE* stream = fdopen(descriptor, "rb");
  if (stream == nullptr) close(descriptor);
  return stream;
}

void close_raw_stream(_QVImageInfo* info) {
  if (info->ifp == nullptr) return;
  funlockfile(info->ifp);
  std::fclose(info->ifp);
  info->ifp = nullptr;
}

void let_go_of_stream(_QVImageInfo* info) {
  if (info->ifp == nullptr) return;
  funlockfile(info->ifp);
  info->ifp = nullptr;
}

// Identifies the file on info->ifp and completes the record; `release` ends the record's use
// of the stream once nothing more is read from it.
int open_on_stream(const char* path, _QVImageInfo* info, const RawCropRequest& crop,
                   void (*release)(_QVImageInfo*)) {
  flockfile(info->ifp);
  try {
    int result = identify_raw_format(info);
    apply_raw_crop(info, crop);
    if (result == kStatusSuccess && info->error_code == 0) {
      complete_exposure_metadata(info);
      extract_embedded_thumbnail(info, path);
    }
    release(info);
    floor_trims(info);
    if (!compute_final_size(info)) result = kStatusUnknownFujiRotatedWidth;
    set_interpolation_flag(info);
    apply_exposure_corrections(info);
    place_companion_file_name(info, path);
    return result;
  } catch (const std::bad_alloc&) {
    release(info);
    info->error_code = kStatusOutOfMemory;
    return kStatusOutOfMemory;
  }
}

}  // namespace

int open_raw_image(const char* path, _QVImageInfo* info, int crop_mode, bool teleconverter,
                   int left_trim, int right_trim, int top_trim, int bottom_trim) {
  if (path == nullptr || info == nullptr) return kStatusUnusableInput;
  set_opening_defaults(info);
  info->ifp = open_raw_stream(path);
  if (info->ifp == nullptr) {
    info->error_code = kStatusCannotOpenFile;
    return kStatusCannotOpenFile;
  }
  return open_on_stream(path, info,
                        {crop_mode, teleconverter, left_trim, right_trim, top_trim, bottom_trim},
                        close_raw_stream);
}

int open_raw_image_on_stream(FILE* stream, const char* path, _QVImageInfo* info, int crop_mode,
                             bool teleconverter, int left_trim, int right_trim, int top_trim,
                             int bottom_trim) {
  if (stream == nullptr || path == nullptr || info == nullptr) return kStatusUnusableInput;
  set_opening_defaults(info);
  info->ifp = stream;
  return open_on_stream(path, info,
                        {crop_mode, teleconverter, left_trim, right_trim, top_trim, bottom_trim},
                        let_go_of_stream);
}
