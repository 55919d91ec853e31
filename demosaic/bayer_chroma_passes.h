#pragma once

#include "demosaic/band_driver.h"

// The chroma passes of the v3 and v4 Bayer methods, run once the green plane is complete.
// Sites less than two positions inside the working area take plain rules from the raw
// samples. No pass reads what it writes, so bands and sites may run in any order.

// The opposite chroma at red and blue sites, from the four diagonal samples and greens.
void bayer_pass_chroma_at_rb(const demosaic_band_job* job);
// Red and blue at green sites, from the four axis neighbours and the green differences.
void bayer_pass_chroma_at_green(const demosaic_band_job* job);
// Red and blue sites re-estimate their own colour (v3 methods): the sample and the diagonal
// estimates, weighted by closeness, with a green correction.
void v3_pass_chroma_refine(const demosaic_band_job* job);
// The same for the v4 methods: the sample blended with the axis means by directional costs.
void v4_pass_chroma_refine(const demosaic_band_job* job);
