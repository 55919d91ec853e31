/*
 * Supplies the native writers with bitmap checks, row access, pixel packing and the texts and
 * dates for their fields. A writer is expected to call usableExportBitmap first, because the row
 * helpers check neither pointers nor bounds.
 */
#include "export/writer_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstring>

#include "export/pending_file.h"
#include "export/writer_status.h"
#include "platform/foundation/program_version.h"


bool usableExportBitmap(const ImageBuffer& bitmap, int bits_per_pixel) {
  if (bits_per_pixel != 32 && bits_per_pixel != 48) return false;
  // The width limit has to be tested before the multiplication: at 6 bytes a pixel it keeps the
  // product within 64 bits. A width of 100 at 48 bits needs rows of at least 600 bytes; longer,
  // padded rows are fine.
  return bitmap.data != nullptr && bitmap.width > 0 && bitmap.height > 0 &&
         bitmap.width <= INT64_MAX / 6 && bitmap.row_bytes >= bitmap.width * (bits_per_pixel / 8);
}

int writerFailure(const PendingFile& file) {
  // An error of 0 means the file system reported nothing, so the failure belongs to the library or
  // to memory.
  return status_code(file.error() != 0 ? fileErrorStatus(file.error()) : kWriterImageFailed);
}

const uint8_t* bitmapRow(const ImageBuffer& bitmap, int64_t y) {
  return static_cast<const uint8_t*>(bitmap.data) + y * bitmap.row_bytes;
}

void packRgbRow(const uint8_t* argb, int64_t width, uint8_t* rgb) {
  for (int64_t x = 0; x < width; ++x) {
    rgb[0] = argb[1];
    rgb[1] = argb[2];
    rgb[2] = argb[3];
    argb += 4;
    rgb += 3;
  }
}

std::optional<std::string> trimmedRecordText(std::string_view view) {
  const char* blank = " \t\n\r\v\f";
  const size_t first = view.find_first_not_of(blank);
  if (first == std::string_view::npos) return std::nullopt;
  const size_t last = view.find_last_not_of(blank);
  // Once a first non-blank exists, a last one does too. For "  ab " they are 2 and 3, giving a
  // length of 2.
  return std::string(view.substr(first, last - first + 1));
}

std::string softwareText() { return std::string("Ostravel Rezaruvav ") + kProgramVersion; }

std::string hostComputerText() {
  struct utsname name {};
  if (::uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release;
}

std::optional<std::time_t> fileCreationTime(int fd) {
  struct statx info {};
  // AT_EMPTY_PATH makes statx describe the descriptor itself. The call can succeed without a birth
  // time, so the returned mask decides which field is valid.
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME | STATX_MTIME, &info) == 0) {
    if (info.stx_mask & STATX_BTIME) return static_cast<std::time_t>(info.stx_btime.tv_sec);
    return static_cast<std::time_t>(info.stx_mtime.tv_sec);
  }
  struct stat fallback {};
  if (::fstat(fd, &fallback) != 0) return std::nullopt;
  return fallback.st_mtime;
}

std::string exifDateText(std::time_t time) {
  std::tm parts{};
  // Nineteen characters and the final zero. A year of five digits does not fit, so strftime gives
  // 0 and the text is empty.
  char text[20] = {};
  if (::localtime_r(&time, &parts) == nullptr ||
      std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &parts) == 0) {
    return {};
  }
  return text;
}
