/*
 * Copies runs of samples into successive rows of the tile buffer, keeping the row and column
 * between calls so that a run may end anywhere.
 */
#include "platform/dng/dng_tile_sample_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/dng/dng_tag_types.h"

void dng_tile_sample_writer::Append(const uint16_t* samples, uint64_t count) {
  while (count > 0 && fRow < fRows) {
    // Stops at the row's end: with rows of 10 and 7 already written, a run of 5 is split into 3
    // and 2.
    const uint64_t take = std::min(count, fRowSamples - fColumn);
    void* row =
        fOut.DirtyPixel(fOut.fArea.t + static_cast<int32_t>(fRow), fOut.fArea.l, fOut.fPlane);
    if (fOut.fPixelType == ttShort) {
      std::memcpy(static_cast<uint16_t*>(row) + fColumn, samples, take * sizeof(uint16_t));
    } else {
      uint8_t* bytes = static_cast<uint8_t*>(row) + fColumn;
      for (uint64_t i = 0; i < take; ++i) {
        bytes[i] = static_cast<uint8_t>(std::min<uint16_t>(samples[i], 255));
      }
    }
    samples += take;
    count -= take;
    fColumn += take;
    if (fColumn == fRowSamples) {
      fColumn = 0;
      ++fRow;
    }
  }
}
