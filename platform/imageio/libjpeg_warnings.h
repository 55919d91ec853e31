#pragma once

// What libjpeg's messages tell from their text alone, as libtiff passes them on.
namespace image_source_formats {

// The warning (a NUL-terminated text) says libjpeg's rows hold pixels lost or made up: its data
// ran out or broke off at a marker, a code matched none of its tables, a restart marker was lost,
// or a scan's decoder left more of its data unread than a writer pads with. Others leave every
// pixel as coded: bytes skipped between segments or a writer's padding, a bad ICC marker.
bool libjpeg_warning_reports_damage(const char* message);

// The error says a stream uses a quantisation or Huffman table that nothing defined.
bool libjpeg_error_lacks_table(const char* message);

}  // namespace image_source_formats
