#pragma once

struct _QVImageInfo;

// The rules for Sinar backs in TIFF form: the main image as 16-bit samples inside 20-pixel
// margins, the back named by its width (with the ISO exposure of those that have one), the
// orientation taken from the preview's shape, and the first reduced image as the preview.
// Identification is left to the general camera rules.
void apply_sinar_back_rules(_QVImageInfo* info);
