#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "develop/render_stage.h"

// One stage of a fused pass (develop/render_stage.h).
using BandStage = PixelPass;

// Rows per band for packed rows of `width` pixels: a band's pixels stay in the processor's
// cache while every stage of the pass runs over them.
uint64_t cacheBandRows(uint64_t width);

// Runs `stages` in order over each band of rows of a packed interleaved image, the bands
// spread over the shared pool. The first stage reads `in`, the others the output; a band
// starts only while `keepGoing` answers true.
void runBandPass(uint64_t width, uint64_t height, const uint16_t* in, uint16_t* out,
                   const std::vector<BandStage>& stages, const std::function<bool()>& keepGoing);
