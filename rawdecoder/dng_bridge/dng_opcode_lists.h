#pragma once

#include <cstdint>

#include "platform/imaging/image_buffer.h"

// DNG opcode lists applied in place to the decoder's 16-bit buffers, and the rescale of a
// buffer's black-to-white range to 0..65535. Buffers are height rows of width pixels, packed
// (row bytes are not read): three interleaved samples a pixel for the RGB variants, one for
// the CFA variants. black and white are 16-bit levels.

enum class DngOpcodeStatus : int32_t {
  kDngOpcodeDone = 0,
  kDngOpcodeScratchFailure = -1,     // the scratch row could not be allocated
  kDngOpcodeToolkitFailure = -9999,  // bad list, bad area, or a failed opcode
};
using enum DngOpcodeStatus;

// The number a load stores and reports for an opcode step's status.
inline constexpr int32_t dng_opcode_status_code(DngOpcodeStatus status) {
  return static_cast<int32_t>(status);
}

// Applies opcode list `list_number` (1 to 3; the bytes as stored in the file) to the area
// rows top..bottom, columns left..right of the buffer. Lists 2 and 3 first rescale the whole
// buffer from black..white to 0..65535. Warp and vignette opcodes (identifiers 1 to 3) are
// left to the lens corrections. kDngOpcodeDone when done or nothing to do.
DngOpcodeStatus dng_apply_opcodes_rgb(const ImageBuffer& buffer, int32_t top, int32_t left,
                                      int32_t bottom, int32_t right, uint16_t black, uint16_t white,
                                      const uint8_t* opcodes, uint32_t length,
                                      uint32_t list_number);
DngOpcodeStatus dng_apply_opcodes_cfa(const ImageBuffer& buffer, int32_t top, int32_t left,
                                      int32_t bottom, int32_t right, uint16_t black, uint16_t white,
                                      const uint8_t* opcodes, uint32_t length,
                                      uint32_t list_number);

// Rescales the whole buffer (the area arguments are not used) so that black becomes 0 and
// white 65535, clipping and rounding to nearest. kDngOpcodeDone, or kDngOpcodeScratchFailure.
DngOpcodeStatus dng_normalize_rgb(const ImageBuffer& buffer, int32_t top, int32_t left,
                                  int32_t bottom, int32_t right, uint16_t black, uint16_t white);
DngOpcodeStatus dng_normalize_cfa(const ImageBuffer& buffer, int32_t top, int32_t left,
                                  int32_t bottom, int32_t right, uint16_t black, uint16_t white);
