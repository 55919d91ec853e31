/*
 * Finds the markers in a JPEG stream held in memory and edits the bytes around them in place. A
 * single walk lists the markers, and each lookup and edit rests on it; the edits of coded data
 * also need the range between the first scan header and the next marker that is not a restart.
 * Nothing is cached, so each call walks the stream afresh, and an offset found before an insertion
 * or removal may no longer hold after it. An edit that does not find its target returns false and
 * leaves the stream as it was.
 */
#include "tests/platform/imageio/jpeg_stream_edits.h"

#include <algorithm>

namespace test_support {
namespace {

constexpr uint8_t kJpegMarkerByte = 0xFF;
constexpr uint8_t kJpegStuffedZero = 0x00;
constexpr uint8_t kJpegSoi = 0xD8, kJpegEoi = 0xD9, kJpegSos = 0xDA;
constexpr uint8_t kJpegRst0 = 0xD0, kJpegRst7 = 0xD7, kJpegTem = 0x01;
constexpr size_t kJpegMarkerBytes = 2;

bool is_restart_code(uint8_t code) { return code >= kJpegRst0 && code <= kJpegRst7; }

// A marker without a segment of its own.
bool jpeg_marker_stands_alone(uint8_t code) {
  // No length field follows these codes. Reading one would take the next two bytes, coded data in
  // the case of a restart, for a length and jump over real content.
  return code == kJpegSoi || code == kJpegEoi || code == kJpegTem || is_restart_code(code);
}

// Where the bytes after the marker at `at` (and its segment) start.
size_t past_jpeg_marker(const std::vector<uint8_t>& stream, size_t at) {
  const size_t segment = at + kJpegMarkerBytes;
  // The caller guarantees that the code byte at + 1 exists. If the two length bytes are not both
  // there, the position right after the marker is returned instead of reading past the end.
  if (jpeg_marker_stands_alone(stream[at + 1]) || segment + 1 >= stream.size()) return segment;
  // The length is big-endian and counts its own two bytes, so it is added to where it starts: a
  // marker at 20 followed by 00 11 gives 22 + 17 = 39. A length that overruns the stream gives a
  // result beyond its end.
  return segment + ((size_t{stream[segment]} << 8) | stream[segment + 1]);
}

std::ptrdiff_t byte_offset(size_t at) { return static_cast<std::ptrdiff_t>(at); }

}  // namespace

std::vector<JpegMarker> jpeg_markers(const std::vector<uint8_t>& stream) {
  std::vector<JpegMarker> markers;
  size_t i = 0;
  while (i + 1 < stream.size()) {
    const uint8_t code = stream[i + 1];
    // In FF FF D9 the first FF is passed as fill, so the recorded position is that of the second,
    // next to its code.
    if (stream[i] != kJpegMarkerByte || code == kJpegMarkerByte) {
      ++i;  // coded data, stray bytes or fill before a marker
    } else if (code == kJpegStuffedZero) {
      i += kJpegMarkerBytes;
    } else {
      markers.push_back({i, code});
      // Jumping over the segment keeps FF bytes in its payload from being listed as markers. For a
      // scan header this lands on the coded data. Each step advances by at least one byte, so the
      // walk ends.
      i = past_jpeg_marker(stream, i);
    }
  }
  return markers;
}

std::optional<size_t> jpeg_marker_at(const std::vector<uint8_t>& stream, uint8_t code,
                                     unsigned occurrence) {
  // The count drops only on a matching code, as && tests that first: with occurrence 1, the first
  // match lowers it to 0 and the second is returned.
  for (const JpegMarker& marker : jpeg_markers(stream))
    if (marker.code == code && occurrence-- == 0) return marker.at;
  return std::nullopt;
}

std::optional<JpegScanData> jpeg_scan_data(const std::vector<uint8_t>& stream) {
  const auto scan = jpeg_marker_at(stream, kJpegSos);
  if (!scan) return std::nullopt;
  // Without a later marker the data run to the end of the stream, as in a cut file.
  JpegScanData data{past_jpeg_marker(stream, *scan), stream.size()};
  for (const JpegMarker& marker : jpeg_markers(stream))
    if (marker.at > data.begin && !is_restart_code(marker.code)) {
      data.end = marker.at;
      break;
    }
  // A scan header reaching the end of the stream or beyond leaves no coded data to edit.
  if (data.begin >= data.end) return std::nullopt;
  return data;
}

bool insert_at_jpeg_marker(std::vector<uint8_t>& stream, uint8_t code, unsigned occurrence,
                           bool after, const std::vector<uint8_t>& bytes) {
  const auto at = jpeg_marker_at(stream, code, occurrence);
  if (!at) return false;
  const size_t place = after ? past_jpeg_marker(stream, *at) : *at;
  // The place is clamped because a segment's declared length may overrun the stream; the bytes are
  // then appended.
  stream.insert(stream.begin() + byte_offset(std::min(place, stream.size())), bytes.begin(),
                bytes.end());
  return true;
}

bool remove_jpeg_marker(std::vector<uint8_t>& stream, uint8_t code, unsigned occurrence) {
  const auto at = jpeg_marker_at(stream, code, occurrence);
  if (!at) return false;
  stream.erase(stream.begin() + byte_offset(*at), stream.begin() + byte_offset(past_jpeg_marker(stream, *at)));
  return true;
}

bool recode_jpeg_marker(std::vector<uint8_t>& stream, uint8_t code, unsigned occurrence,
                        uint8_t new_code) {
  const auto at = jpeg_marker_at(stream, code, occurrence);
  if (!at) return false;
  // Just the code byte changes and the old segment stays. If the new code stands alone, later
  // walks search that segment for markers.
  stream[*at + 1] = new_code;
  return true;
}

bool cut_jpeg_scan_data(std::vector<uint8_t>& stream, double fraction,
                        const std::vector<uint8_t>& tail) {
  const auto data = jpeg_scan_data(stream);
  if (!data) return false;
  // The fraction, from 0 to 1, is of the coded data and not of the file: for data from 600 to
  // 1600, 0.25 keeps 850 bytes. Later scans and the end marker go too, so the tail must supply any
  // that are wanted.
  stream.resize(data->begin + static_cast<size_t>((data->end - data->begin) * fraction));
  stream.insert(stream.end(), tail.begin(), tail.end());
  return true;
}

bool overwrite_jpeg_scan_data(std::vector<uint8_t>& stream, double fraction,
                              const std::vector<uint8_t>& bytes) {
  const auto data = jpeg_scan_data(stream);
  if (!data) return false;
  const size_t at = data->begin + static_cast<size_t>((data->end - data->begin) * fraction);
  // The stream keeps its size and the markers behind the data stay intact: with data from 600 to
  // 1600 and fraction 0.5, 500 bytes fit and 501 are refused.
  if (bytes.size() > data->end - at) return false;
  std::copy(bytes.begin(), bytes.end(), stream.begin() + byte_offset(at));
  return true;
}

bool set_jpeg_scan_approximation(std::vector<uint8_t>& stream, uint8_t value) {
  const auto scan = jpeg_marker_at(stream, kJpegSos);
  if (!scan) return false;
  const size_t end = past_jpeg_marker(stream, *scan);
  // The byte to set is the last of the scan header, so the header must lie wholly within the
  // stream. A declared length of 0 is refused as well, since end - 1 would then be the marker's
  // own code.
  if (end > stream.size() || end <= *scan + kJpegMarkerBytes) return false;
  stream[end - 1] = value;
  return true;
}

}  // namespace test_support
