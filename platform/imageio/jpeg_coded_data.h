#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Whether a JPEG's coded data stop short of what its frame declares, told from its markers
// alone, without decoding: the file ends before its end-of-image marker (inside a segment or a
// scan), or a Huffman-coded scan holds fewer bytes than the fewest bits its blocks can be coded
// in (a frame declared larger than its data). Damage that is no cut is left to the decoder.
bool jpeg_data_stop_short(std::span<const uint8_t> bytes);

// A frame that declares no height, leaving it to the number-of-lines marker after its first
// scan: where the frame header's height field lies and the lines that marker gives.
struct JpegLinesFromMarker {
  uint64_t height_at = 0;
  uint16_t lines = 0;
};
// Nullopt for a frame that declares its height, and when no such marker follows its first scan.
std::optional<JpegLinesFromMarker> jpeg_lines_from_marker(std::span<const uint8_t> bytes);

// The first frame header's marker code (its process); nullopt before one is found.
std::optional<uint8_t> jpeg_first_frame_marker(std::span<const uint8_t> bytes);
