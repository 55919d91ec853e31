#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// One stage of a fused pass: `pixels` interleaved 16-bit RGB pixels from `in` to `out` (the
// same memory for every stage but the first). A stage works pixel by pixel, so the pass gives
// the same image however the rows are cut.
using BandStage = std::function<void(const uint16_t* in, uint16_t* out, uint64_t pixels)>;

// Rows per band for packed rows of `width` pixels: a band's pixels stay in the processor's
// cache while every stage of the pass runs over them.
uint64_t cache_band_rows(uint64_t width);

// Runs `stages` in order over each band of rows of a packed interleaved image, the bands
// spread over the shared pool. The first stage reads `in`, the others the output; a band
// starts only while `keepGoing` answers true.
void run_band_pass(uint64_t width, uint64_t height, const uint16_t* in, uint16_t* out,
                   const std::vector<BandStage>& stages, const std::function<bool()>& keepGoing);
