#pragma once

struct _QVImageInfo;

// DNG loaders that read the raw data through the DNG toolkit (Deflate, lossless JPEG that the
// tile loaders do not take, lossy JPEG, JPEG XL, and uncompressed layouts the direct loaders
// do not take), then run the DNG level sequence. A toolkit failure sets kDngMissingInput.

// Full-colour data into img_pix (three samples a pixel, a one-plane image copied to all three),
// with the white-level equalisation.
void load_dng_sdk_rgb_raw(_QVImageInfo* info);
// Mosaic data into cfa_pix (plane 0 of the raw image).
void load_dng_sdk_cfa_raw(_QVImageInfo* info);
