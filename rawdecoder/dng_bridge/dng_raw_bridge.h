#pragma once

#include <cstdint>
#include <span>

// Reads the stage-1 image (the raw samples as stored, decompressed) of the DNG whose bytes are
// `file` (byte 0 is the file's first) through the DNG toolkit into a 16-bit buffer: three
// samples a pixel (`dng_read_rgb_image`) or one (`dng_read_cfa_image`), `height` rows of
// `width` pixels, `row_bytes` apart. The DNG white level is written to `white_level` as soon as
// the stage-1 image is found.
//
// Samples are copied as they are (8-bit ones are not stretched), except that 32-bit integer
// samples above a white level of 65535 and floating-point samples whose white level is below
// 1024 or above 65535 are scaled by 65535 / white; values outside 0..65535 saturate. When
// given, `sample_white` receives the level that white has in the destination: the white
// level, or 65535 where the samples were scaled.

inline constexpr int kDngBridgeNotDng = -9741;        // the toolkit does not take the file
inline constexpr int kDngBridgeSizeMismatch = -9742;  // the stage-1 image has another size
inline constexpr int kDngBridgeNoRawImage = -9750;    // no stage-1 image
inline constexpr int kDngBridgeToolkitError = -9799;  // any toolkit failure while reading

// A one-plane source fills R, G and B alike; a two-plane source cannot fill three samples and
// fails with kDngBridgeToolkitError.
int dng_read_rgb_image(std::span<const uint8_t> file, uint16_t* destination, int32_t width,
                       int32_t height, int64_t row_bytes, uint32_t* white_level,
                       uint32_t* sample_white = nullptr);
// Plane 0 of the source.
int dng_read_cfa_image(std::span<const uint8_t> file, uint16_t* destination, int32_t width,
                       int32_t height, int64_t row_bytes, uint32_t* white_level,
                       uint32_t* sample_white = nullptr);
