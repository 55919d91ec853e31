#pragma once

#include "demosaic/band_driver.h"

// The v4 passes that make the green plane: a first estimate at red and blue sites that
// chooses between the axes by colour-ratio and gradient costs, a pull of that estimate
// towards the diagonals, and a re-estimate of the green sites. The Detail+ and Smoother
// members differ only in their constants. The last two work in place from the top down.

// First passes, over every site of the band.
void v4_pass_green(const demosaic_band_job* job);           // Detail+
void v4_pass_green_smoother(const demosaic_band_job* job);  // Smoother
// Red and blue sites of the inner area; both methods.
void v4_pass_green_diagonal(const demosaic_band_job* job);
// Green sites of the inner area.
void v4_pass_green_site(const demosaic_band_job* job);           // Detail+
void v4_pass_green_site_smoother(const demosaic_band_job* job);  // Smoother
