#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/codec/byte_reader.h"

// JPEG marker codes: the byte that follows 0xFF. Unscoped so that a byte read from a stream
// compares and switches against them directly.
enum JpegMarker : uint8_t {
  kJpegTem = 0x01,   // temporary use in arithmetic coding, no segment
  kJpegSof0 = 0xC0,  // baseline DCT frame
  kJpegSof1 = 0xC1,  // extended sequential DCT frame
  kJpegSof2 = 0xC2,
  kJpegSof3 = 0xC3,  // lossless frame
  kJpegDht = 0xC4,   // Huffman tables
  kJpegSof5 = 0xC5,
  kJpegSof6 = 0xC6,
  kJpegSof7 = 0xC7,
  kJpegJpg = 0xC8,  // reserved for extensions
  kJpegSof9 = 0xC9,
  kJpegSof10 = 0xCA,
  kJpegSof11 = 0xCB,
  kJpegDac = 0xCC,  // arithmetic coding conditioning
  kJpegSof13 = 0xCD,
  kJpegSof14 = 0xCE,
  kJpegSof15 = 0xCF,
  kJpegRst0 = 0xD0,  // restart markers, no segment
  kJpegRst1 = 0xD1,
  kJpegRst2 = 0xD2,
  kJpegRst3 = 0xD3,
  kJpegRst4 = 0xD4,
  kJpegRst5 = 0xD5,
  kJpegRst6 = 0xD6,
  kJpegRst7 = 0xD7,
  kJpegSoi = 0xD8,  // start of image
  kJpegEoi = 0xD9,  // end of image
  kJpegSos = 0xDA,  // start of scan
  kJpegDqt = 0xDB,  // quantisation tables
  kJpegDnl = 0xDC,  // number of lines, for a frame that declares none
  kJpegDri = 0xDD,  // restart interval
};

// The byte every marker code follows.
inline constexpr uint8_t kJpegMarkerPrefix = 0xFF;

// 0xFF then a zero byte: a stuffed 0xFF data byte. Words at or below it are no marker.
inline constexpr uint16_t kJpegStuffedZeroWord = kJpegMarkerPrefix << 8;

// A marker as the big-endian 16-bit word a stream holds, 0xFF then the code.
constexpr uint16_t jpeg_marker_word(JpegMarker marker) {
  return static_cast<uint16_t>(kJpegMarkerPrefix << 8 | marker);
}

// Whether `marker` opens a frame: SOF0 to SOF15, of which DHT, JPG and DAC take three codes.
constexpr bool is_jpeg_frame_marker(uint8_t marker) {
  return marker >= kJpegSof0 && marker <= kJpegSof15 && marker != kJpegDht && marker != kJpegJpg &&
         marker != kJpegDac;
}

// The marker of the stream's frame, found by walking its segments from the SOI; none when a scan,
// a byte that is no marker or the stream's end comes first.
inline std::optional<JpegMarker> jpeg_frame_marker(std::span<const uint8_t> stream) {
  ByteReader in(stream.data(), stream.size());
  if (in.u8() != kJpegMarkerPrefix || in.u8() != kJpegSoi) return std::nullopt;
  while (in.remaining() >= 4) {
    if (in.u8() != kJpegMarkerPrefix) return std::nullopt;
    const uint8_t marker = in.u8();
    if (is_jpeg_frame_marker(marker)) return static_cast<JpegMarker>(marker);
    if (marker == kJpegSos) return std::nullopt;
    in.skip(in.u16() - 2u);
  }
  return std::nullopt;
}
