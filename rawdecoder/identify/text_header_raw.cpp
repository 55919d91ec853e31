/*
 * Turns a text header into a filled image record in two stages. The first walks the file line by
 * line and puts frame, thumbnail and exposure values straight into the record, while the header
 * length, date and crop wait in a small structure. The second runs when the lines are done: the
 * data offset needs both the header length and the thumbnail size, and the trims need the frame
 * size, whichever order the lines came in. Nothing is reported to the caller; a value that fails
 * its check is left out or becomes 0.
 */
#include "rawdecoder/identify/text_header_raw.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <span>
#include <string>
#include <string_view>

#include "rawdecoder/loaders/rollei_loaders.h"
#include "rawdecoder/record/camera_names.h"
#include "rawdecoder/record/file_view.h"
#include "rawdecoder/record/image_info.h"
#include "rawdecoder/record/record_heap.h"

namespace {

constexpr size_t kMaxLineLength = 255;
constexpr int kSmallSensorWidth = 2000;
constexpr int32_t kD30FlexWidth = 1316;

// Holds what cannot go into the record until the whole header is read. Date and time arrive on
// separate lines and count only when both flags are set; a crop of zeros means none was given.
struct HeaderValues {
  int64_t header_length = 0;
  std::tm date{};
  bool date_read = false, time_read = false;
  int cut[4] = {};  // left, top, right, bottom
};

// The decimal value times `denominator`, truncated, as a rational; nothing when it does not
// fit an unsigned 32-bit numerator.
void set_rational(uint32_t (&rational)[2], const std::string& value, uint32_t denominator) {
  const double scaled = std::trunc(std::strtod(value.c_str(), nullptr) * denominator);
  // Written as a negated range test so that NaN fails it too, along with negative and oversized
  // values; the rational then keeps what it had. With denominator 1000, "5.5" is stored as
  // 5500/1000.
  if (!(scaled >= 0 && scaled <= std::numeric_limits<uint32_t>::max())) return;
  rational[0] = static_cast<uint32_t>(scaled);
  rational[1] = denominator;
}

// Text without a number gives 0, and so does a number outside 32 bits: strtoll stops at the 64-bit
// limits on overflow, which the range test then turns away.
int32_t integer(const std::string& value) {
  const long long parsed = std::strtoll(value.c_str(), nullptr, 10);
  if (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(parsed);
}

// Takes the whole line because this key ends in a colon, not an equals sign. Red and blue are
// stored relative to green: "WhiteBalance: 300 200 400 0" gives 1.5, 1 and 2. The fourth number
// must be present although its value is not used.
void read_white_balance(_QVImageInfo* info, const std::string& line) {
  int red = 0, green = 0, blue = 0, unused = 0;
  // Unparsed numbers or a zero green leave the balance unknown.
  if (std::sscanf(line.c_str(), "WhiteBalance: %d %d %d %d", &red, &green, &blue, &unused) != 4 ||
      green == 0) {
    return;
  }
  info->colour.camera_red = static_cast<float>(red) / static_cast<float>(green);
  info->colour.camera_green = 1.0f;
  info->colour.camera_blue = static_cast<float>(blue) / static_cast<float>(green);
}

void read_line(_QVImageInfo* info, const std::string& line, HeaderValues& v) {
  // Without an equals sign the value is empty, so a numeric key on such a line reads as 0.
  const size_t equals = line.find('=');
  const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
  const char* text = line.c_str();
  if (starts_with(text, "HDR")) {
    v.header_length = integer(value);
  } else if (starts_with(text, "X  ")) {
    info->geometry.raw_width = integer(value);
  } else if (starts_with(text, "Y  ")) {
    info->geometry.raw_height = integer(value);
  } else if (starts_with(text, "TX ")) {
    info->thumbnail.thumb_width = integer(value);
  } else if (starts_with(text, "TY ")) {
    info->thumbnail.thumb_height = integer(value);
  } else if (starts_with(text, "DAT")) {
    v.date_read = std::sscanf(value.c_str(), "%d.%d.%d", &v.date.tm_mday, &v.date.tm_mon,
                              &v.date.tm_year) == 3;
  } else if (starts_with(text, "TIM")) {
    v.time_read = std::sscanf(value.c_str(), "%d:%d:%d", &v.date.tm_hour, &v.date.tm_min,
                              &v.date.tm_sec) == 3;
  } else if (starts_with(text, "BLKOFS")) {
    info->levels.black = integer(value);
  } else if (starts_with(text, "CUTRECT")) {
    // Parsed into a local array first, so that a line with fewer than four numbers leaves an
    // earlier crop whole.
    int cut[4];
    if (std::sscanf(value.c_str(), "%d %d %d %d", &cut[0], &cut[1], &cut[2], &cut[3]) == 4) {
      std::copy(cut, cut + 4, v.cut);
    }
  } else if (starts_with(text, "APT")) {
    set_rational(info->metadata.f_number, value, 1000);
  } else if (starts_with(text, "SPE")) {
    set_rational(info->metadata.exposure_time, value, 10000);
  } else if (starts_with(text, "FOCLEN")) {
    set_rational(info->metadata.focal_length, value, 1000);
  } else if (starts_with(text, "ORI")) {
    // Indexed by the header's code to give Exif orientations: code 1 becomes 6, a quarter turn.
    // Other codes leave the orientation as it was.
    static constexpr uint16_t kOrientations[] = {1, 6, 3, 8};
    const int32_t code = integer(value);
    if (code >= 0 && code < 4) info->metadata.orientation = kOrientations[code];
  } else if (starts_with(text, "WhiteBal")) {
    read_white_balance(info, line);
  }
}

// Lines of at most 255 characters up to one beginning "EOHD" (or the file's end).
HeaderValues read_header_lines(_QVImageInfo* info) {
  HeaderValues values;
  const std::span<const uint8_t> file = file_view(info);
  size_t pos = 0;
  while (pos < file.size()) {
    std::string line;
    // A longer line is cut at the limit and its remainder is read as the next line. Each pass
    // consumes at least one byte, if only the line feed, so the loop ends.
    while (pos < file.size() && file[pos] != '\n' && line.size() < kMaxLineLength) {
      line.push_back(static_cast<char>(file[pos++]));
    }
    if (pos < file.size() && file[pos] == '\n') ++pos;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (starts_with(line.c_str(), "EOHD")) break;
    read_line(info, line, values);
  }
  return values;
}

void set_capture_time(_QVImageInfo* info, HeaderValues& v) {
  if (!v.date_read || !v.time_read) return;
  // struct tm counts months from 0 and years from 1900, so 24.12.2001 becomes month 11, year 101.
  // This changes the values in place and must run only once. timegm applies no time zone, and a
  // result of 0 or less, its error value included, is not stored.
  v.date.tm_mon -= 1;
  v.date.tm_year -= 1900;
  const time_t time = timegm(&v.date);
  if (time > 0) info->metadata.timestamp = time;
}

}  // namespace

void read_text_header_raw(_QVImageInfo* info) {
  HeaderValues v = read_header_lines(info);
  set_capture_time(info, v);
  const int64_t thumb_pixels = int64_t{info->thumbnail.thumb_width} * info->thumbnail.thumb_height;
  // The thumbnail takes two bytes a pixel in the file: a 1024-byte header and a 320 by 240
  // thumbnail put the samples at 153600 + 1024 = 154624.
  info->data_offset = thumb_pixels * 2 + v.header_length;
  info->thumbnail.thumb_offset = v.header_length;
  copy_text(info->metadata.make, "Rollei");
  const bool d30 = info->geometry.raw_width == kD30FlexWidth;
  copy_text(info->metadata.model, d30 ? "d30 flex" : "d530 flex");
  copy_text(info->metadata.full_model, d30 ? "Rollei d30 flex" : "Rollei d530 flex");
  // Thumbnail sizes that cannot be stored leave the file without one.
  if (info->thumbnail.thumb_width > 0 && info->thumbnail.thumb_height > 0 &&
      thumb_pixels * 3 <= std::numeric_limits<uint32_t>::max()) {
    // Three bytes a pixel, matching the 8-bit, three-sample form set below, not the two bytes a
    // pixel skipped in the file.
    info->thumbnail.thumb_length = static_cast<uint32_t>(thumb_pixels * 3);
    info->thumbnail.thumb_row_bytes = info->thumbnail.thumb_width * 3;
  }
  info->thumbnail.thumb_bps = 8;
  info->thumbnail.thumb_spp = 3;
  // A crop reaching past the frame would give negative trims: it is ignored.
  if (v.cut[0] > 0 && v.cut[1] > 0 && v.cut[2] > 0 && v.cut[3] > 0 &&
      v.cut[2] <= info->geometry.raw_width && v.cut[3] <= info->geometry.raw_height) {
    info->geometry.left_trim = v.cut[0];
    info->geometry.top_trim = v.cut[1];
    // The crop gives right and bottom as positions, the record wants margins: a right edge of 1306
    // in a frame 1316 wide leaves a trim of 10.
    info->geometry.right_trim = info->geometry.raw_width - v.cut[2];
    info->geometry.bottom_trim = info->geometry.raw_height - v.cut[3];
  }
  info->filters = info->geometry.raw_width < kSmallSensorWidth ? 0x61616161 : 0x16161616;
  info->load_raw = load_rollei_raw;
  info->identification_complete = 1;
}
