#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Edits of a JPEG stream's bytes at its markers, as writers' padding and damage leave them.
namespace test_support {

// A marker of the stream: where its 0xFF is, and its code.
struct JpegMarker {
  size_t at = 0;
  uint8_t code = 0;
};

// The stream's markers in order, its scans' coded data stepped over (stuffed bytes and all).
std::vector<JpegMarker> jpeg_markers(const std::vector<uint8_t>& stream);

// Where the `occurrence`th marker of `code` (counted from 0) starts; nullopt without one.
std::optional<size_t> jpeg_marker_at(const std::vector<uint8_t>& stream, uint8_t code,
                                     unsigned occurrence = 0);

// The first scan's coded data, restart markers and all: from the end of its header to the
// first other marker.
struct JpegScanData {
  size_t begin = 0, end = 0;
};
std::optional<JpegScanData> jpeg_scan_data(const std::vector<uint8_t>& stream);

// `bytes` put before the `occurrence`th marker of `code`, or after it (after its segment, for a
// marker with one); false without one.
bool insert_at_jpeg_marker(std::vector<uint8_t>& stream, uint8_t code, unsigned occurrence,
                           bool after, const std::vector<uint8_t>& bytes);

// The `occurrence`th marker of `code` removed, or given `new_code`; false without one.
bool remove_jpeg_marker(std::vector<uint8_t>& stream, uint8_t code, unsigned occurrence);
bool recode_jpeg_marker(std::vector<uint8_t>& stream, uint8_t code, unsigned occurrence,
                        uint8_t new_code);

// The first scan's coded data cut `fraction` of the way through, `tail` put after them.
bool cut_jpeg_scan_data(std::vector<uint8_t>& stream, double fraction,
                        const std::vector<uint8_t>& tail);

// `bytes` written over the first scan's coded data `fraction` of the way through.
bool overwrite_jpeg_scan_data(std::vector<uint8_t>& stream, double fraction,
                              const std::vector<uint8_t>& bytes);

// The first scan header's successive-approximation byte (Ah and Al) set to `value`.
bool set_jpeg_scan_approximation(std::vector<uint8_t>& stream, uint8_t value);

}  // namespace test_support
