#pragma once

#include <cstdint>
#include <span>

// What libjpeg's warnings tell of the pixels it goes on to make, from their text alone (libtiff
// passes on no more of them).
namespace image_source_formats {

// The warning (a NUL-terminated text) says libjpeg's rows hold pixels lost or made up: its data
// ran out or broke off at a marker, a code matched none of its tables, a restart marker was lost,
// or a scan's decoder left more of its data unread than a writer pads with. Others leave every
// pixel as coded: bytes skipped between segments or a writer's padding, a bad ICC marker.
bool libjpeg_warning_reports_damage(const char* message);

// The warning is of bytes libjpeg skipped before a marker. libjpeg passes on only the first
// warning of a stream, so after it data that end early go unsaid.
bool libjpeg_warning_skips_bytes(const char* message);

// A whole JPEG stream ends with its end-of-image marker, or with no more than a writer's padding
// after it; a stream cut short has none there.
bool jpeg_stream_ends_whole(std::span<const uint8_t> stream);

}  // namespace image_source_formats
