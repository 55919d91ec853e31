#pragma once

#include "demosaic/band_driver.h"

// The v3 passes that make the green plane. The first passes visit every site of their band:
// a green site keeps its sample as green; a red or blue site keeps its sample in its own
// channel and gets a green estimate. The refinements re-estimate the green sites two sites
// clear of the working area's edges, once every site has a green. The work plane
// (`demosaic_band_job::work`) is the smoothed and deconvolved plane of the v3 drivers,
// scaled to about 1.12 / white.

// From the raw samples: the four directional estimates weighted by their gradients.
void v3_pass_green_raw(const demosaic_band_job* job);
// Weights and corrections from the work plane.
void v3_pass_green_work(const demosaic_band_job* job);
// Work-plane weights; a third of the work-plane correction, two thirds of the raw one.
void v3_pass_green_blend(const demosaic_band_job* job);
// In place from the top down: the greens of the row above as this pass left them.
void v3_pass_green_refine(const demosaic_band_job* job);
// Weights from the work plane; reads only greens this pass does not write.
void v3_pass_green_refine_work(const demosaic_band_job* job);
