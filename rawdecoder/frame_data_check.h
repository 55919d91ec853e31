#pragma once

#include <cstdint>
#include <span>

struct _QVImageInfo;

// The last step of an opening, once the loader and the frame are chosen: a frame that the
// file's bytes (an EIP member's own) cannot hold at its coding's floor (coding_floors.h), or
// whose strip or tile tables cover only part of it, records the refusal, so that nothing is
// allocated for it. The refusal is a cut file when the raw data tables run past the file's end,
// else damage. A record refused already, or without a loader, is left as it is.
void refuse_frame_beyond_data(_QVImageInfo* info, std::span<const uint8_t> file);
