#pragma once

#include <cstdint>
#include <optional>
#include <span>

// A JPEG stream decoded again in a libjpeg session of its own, every message libjpeg emits heard
// (JpegStreamHearing), for readers whose libjpeg session passes on fewer: libtiff's tells only
// the first warning of each stream.

// Where a stream's pixels were first lost or made up: the line its decoder was at, when that is
// one of the stream's lines (not past its last, as at its end).
struct JpegStreamLoss {
  std::optional<uint32_t> line;
};

// What decoding `stream` after the tables-only stream `tables` (none when empty) loses; nullopt
// when every MCU came whole from its data, or when its frame is wider than `most_width` or
// taller than `most_height` (the block that holds it), which is left to the reader to refuse.
std::optional<JpegStreamLoss> jpeg_stream_loss(std::span<const uint8_t> tables,
                                               std::span<const uint8_t> stream,
                                               uint32_t most_width, uint32_t most_height);

// The tables-only stream `tables` defines every table of it whole: padding before or between its
// segments and a missing end marker lose none.
bool jpeg_tables_whole(std::span<const uint8_t> tables);
