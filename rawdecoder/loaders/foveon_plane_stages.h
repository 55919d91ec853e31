#pragma once

#include <cstdint>

#include "rawdecoder/record/image_info.h"

// Three 16-bit planes of width x height, one after another without gaps.
struct FoveonPlanes {
  uint16_t* data;
  uint64_t width;
  uint64_t height;
  uint16_t* plane(int k) const { return data + uint64_t(k) * width * height; }
  uint64_t samples() const { return width * height; }
};

// The stages every Foveon loader runs over its decoded planes, in this order.

// Hot-pixel suppression, each plane in place, in fixed row bands (so any number of threads
// gives the same result): a pixel far above its brightest neighbours is pulled towards the
// weighted harmonic mean of its window. A band reads its neighbours' boundary rows as they
// were before the filter.
void foveon_hot_pixel_filter(const FoveonPlanes& planes);

// Wavelet noise reduction of the three planes with a strength chosen by the ISO speed.
void foveon_noise_reduction(const FoveonPlanes& planes, uint32_t iso);

// Black subtraction, the lens-shading grid of each plane resampled to the plane's size, and
// the plane's base gain. A cancel request stops it before the next plane (kLoaderCancelled).
void foveon_apply_spatial_gains(_QVImageInfo* info, const FoveonPlanes& planes,
                                const uint16_t black[3]);

// Scales the medium-resolution planes up into cfa_pix as three planes of width x height.
// False with error_code set when cfa_pix is too small (kLoaderOutputTooSmall), memory runs
// out (kStatusOutOfMemory) or the planes cannot be scaled (kLoaderDataError).
bool foveon_scale_up(_QVImageInfo* info, const FoveonPlanes& planes);

// Pulls saturated positions of the planes in cfa_pix (the trimmed size) towards the balanced
// mean of their channels. Balance factors that are zero or not finite are a data error and
// leave the planes alone.
void foveon_highlight_correction(_QVImageInfo* info);
